// The small dialogs and menus on screen: GTK's message, input and file
// dialogs and menus, run when the test driver has queued no answer.
#include "NativeDialogs.h"

#include <gtk/gtk.h>

#include <cctype>

#include "qelui/gtk/Testing.h"
#include "qelui/gtk/View.h"
#include "qelui/ui/Dialog.h"
#include "qelui/ui/Window.h"

namespace qelui::gtk {
namespace {

namespace dialogs = qelui::dialogs;
using qelui::ui::UI_Node;
using zereviz::UTF16String;

// GTK takes UTF-8, the model holds UTF-16. The result is a temporary, so a `.c_str()` taken from
// it in a call lives only until that full expression ends; keep the string in a variable if the
// pointer is needed longer.
std::string Utf8(const UTF16String& text) { return zereviz::utility::UTF16to8(text); }

// A null node, a node outside a window and a window the view has not shown all end in null, which
// GTK accepts as a dialog without a parent.
GtkWindow* ParentWindow(UI_Node* node)
{
    qelui::ui::OS_Window* window = node != nullptr ? node->UI_GetWindow() : nullptr;
    GtkWidget* toplevel = window != nullptr ? GetWidget(*window) : nullptr;
    return toplevel != nullptr ? GTK_WINDOW(toplevel) : nullptr;
}

// Set only while `Menu` below waits for a choice, and null otherwise; `ShownMenu` hands it to
// tests. It is a borrowed pointer: `Menu` destroys the widget itself.
GtkWidget* gMenu = nullptr;

// The patterns of an extension text such as "mov;mp4", "*.jpg" or "*":
// each extension in both cases, as GTK's patterns are case-sensitive.
std::vector<std::string> Patterns(const std::string& extensions)
{
    // "mov;*.jpg" gives *.mov, *.MOV, *.jpg, *.JPG. An extension without letters, such as "001",
    // gives one pattern, as both cases are equal.
    std::vector<std::string> out;
    std::string word;
    auto flush = [&] {
        // Strips the leading stars and dots, so "*.jpg", ".jpg" and "jpg" all become "jpg". A bare
        // "*" or "*.*" shrinks to nothing here and adds no pattern.
        while (!word.empty() && (word.front() == '*' || word.front() == '.'))
            word.erase(word.begin());
        if (!word.empty()) {
            std::string lower = word, upper = word;
            for (char& c : lower)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            for (char& c : upper)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            out.push_back("*." + lower);
            if (upper != lower)
                out.push_back("*." + upper);
        }
        word.clear();
    };
    bool any = false;
    for (char c : extensions) {
        if (c == ';' || c == ',' || c == ' ') {
            // The wildcard test has to come before `flush`, which strips the stars and clears the
            // word. The same pair follows the loop, because the last word has no separator after
            // it.
            any = any || word == "*" || word == "*.*";
            flush();
        } else {
            word += c;
        }
    }
    any = any || word == "*" || word == "*.*";
    flush();
    // One wildcard makes the other patterns pointless, so "mov;*" becomes just "*". An empty text
    // ends here as well, so the filter matches all names rather than none.
    if (any || out.empty())
        out = {"*"};
    return out;
}

// Holds no state of its own: results travel through the reference arguments. The message, input
// and file dialogs and the menu each block in a nested GLib loop until the user is done, so timers
// and other handlers can run during the call. Cancelling an input box, file dialog or menu still
// returns true, with the outcome in the arguments; only `MessageBox` can return false.
class GtkViewHooks final : public qelui::ui::ViewHooks {
public:
    // The qualified name is needed: an unqualified `UpdateNow` would find this member and call
    // itself without end.
    void UpdateNow(qelui::ui::OS_Window& window) override { qelui::gtk::UpdateNow(window); }

    void ModalTurn(qelui::ui::OS_Dialog& dialog) override
    {
        // One turn of a modal dialog, which does not wait for an answer. The dialog is shown and
        // brought up to the model first, so the events handled below meet current widgets. With
        // FALSE an iteration never blocks, and control returns once nothing is pending.
        Show(dialog);
        Sync();
        while (g_main_context_pending(nullptr))
            g_main_context_iteration(nullptr, FALSE);
    }

    bool MessageBox(const UTF16String& title, const UTF16String& text, uint32_t buttons, uint32_t defaultButton,
                    int32_t icon, UI_Node* parent, uint32_t& answer) override
    {
        const GtkMessageType type = icon == dialogs::kIconQuestion  ? GTK_MESSAGE_QUESTION
                                    : icon == dialogs::kIconWarning ? GTK_MESSAGE_WARNING
                                    : icon == dialogs::kIconStop    ? GTK_MESSAGE_ERROR
                                                                    : GTK_MESSAGE_OTHER;
        // The text goes through "%s" because GTK treats this argument as a printf format; a
        // percent sign in the message would otherwise be read as a conversion.
        GtkWidget* box = gtk_message_dialog_new(ParentWindow(parent), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                                Utf8(text).c_str());
        gtk_window_set_title(GTK_WINDOW(box), Utf8(title).c_str());
        // The button's own value is its response.
        const std::pair<uint32_t, const char*> kButtons[] = {{dialogs::kButtonYes, "_Yes"},
                                                             {dialogs::kButtonNo, "_No"},
                                                             {dialogs::kButtonOK, "_OK"},
                                                             {dialogs::kButtonCancel, "_Cancel"}};
        // Buttons appear in the order of the table, not of their bits. The values serve as
        // positive response ids, which keeps them apart from GTK's own responses, all negative.
        for (auto [button, label] : kButtons)
            if (buttons & button)
                gtk_dialog_add_button(GTK_DIALOG(box), label, gint(button));
        gtk_dialog_set_default_response(GTK_DIALOG(box), gint(defaultButton));
        const gint response = gtk_dialog_run(GTK_DIALOG(box));
        gtk_widget_destroy(box);
        // Closing the box gives a negative response such as GTK_RESPONSE_DELETE_EVENT (-4). With
        // Yes and No offered that becomes No; with only OK offered the method returns false and
        // leaves `answer` untouched.
        if (response <= 0 || (uint32_t(response) & buttons) == 0) {
            // Closed without a button: Cancel when there is one, else No.
            if (buttons & dialogs::kButtonCancel)
                answer = dialogs::kButtonCancel;
            else if (buttons & dialogs::kButtonNo)
                answer = dialogs::kButtonNo;
            else
                return false;
            return true;
        }
        answer = uint32_t(response);
        return true;
    }

    bool InputBox(const UTF16String& title, const UTF16String& label, UI_Node* parent, bool& confirmed,
                  UTF16String& text) override
    {
        GtkWidget* dialog =
            gtk_dialog_new_with_buttons(Utf8(title).c_str(), ParentWindow(parent), GTK_DIALOG_MODAL, "_Cancel",
                                        GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
        // Together with `activates_default` on the entry below, this makes the Enter key confirm
        // the dialog.
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
        gtk_container_set_border_width(GTK_CONTAINER(content), 8);
        gtk_box_set_spacing(GTK_BOX(content), 6);
        gtk_box_pack_start(GTK_BOX(content), gtk_label_new(Utf8(label).c_str()), FALSE, FALSE, 0);
        GtkWidget* entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(entry), Utf8(text).c_str());
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        gtk_box_pack_start(GTK_BOX(content), entry, FALSE, FALSE, 0);
        gtk_widget_show_all(dialog);
        const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
        confirmed = response == GTK_RESPONSE_OK;
        // The entry owns the string it returns, so it is converted before the dialog is destroyed.
        // Without OK, `text` keeps what the caller passed in.
        if (confirmed)
            text = zereviz::utility::UTF8to16(gtk_entry_get_text(GTK_ENTRY(entry)));
        gtk_widget_destroy(dialog);
        return true;
    }

    bool FileDialog(const qelui::ui::FileDialogRequest& request, int32_t& response, std::vector<UTF16String>& paths,
                    int32_t& filter) override
    {
        using Kind = dialogs::OS_FileDialogBase::Kind;
        const GtkFileChooserAction action = request.kind == Kind::SaveAs   ? GTK_FILE_CHOOSER_ACTION_SAVE
                                            : request.kind == Kind::Folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                           : GTK_FILE_CHOOSER_ACTION_OPEN;
        const char* accept = request.kind == Kind::SaveAs   ? "_Save"
                             : request.kind == Kind::Folder ? "_Select"
                                                            : "_Open";
        GtkWidget* dialog =
            gtk_file_chooser_dialog_new(Utf8(request.title).c_str(), ParentWindow(request.parent), action, "_Cancel",
                                        GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        if (!request.directory.empty())
            gtk_file_chooser_set_current_folder(chooser, Utf8(request.directory).c_str());
        if (request.kind == Kind::SaveAs) {
            gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
            if (!request.defaultName.empty())
                gtk_file_chooser_set_current_name(chooser, Utf8(request.defaultName).c_str());
        }
        // Several files can be picked only when opening, and only if the request's option bit asks
        // for it; the save and folder kinds keep GTK's single selection.
        if (request.kind == Kind::Open)
            gtk_file_chooser_set_select_multiple(chooser, (request.options & dialogs::kFileDialogAllowMultiple) != 0);
        // Kept in the order of `request.filters`, so that an index means the same filter in the
        // request, in this list and in the `filter` result.
        std::vector<GtkFileFilter*> filters;
        for (const auto& info : request.filters) {
            GtkFileFilter* f = gtk_file_filter_new();
            gtk_file_filter_set_name(f, Utf8(info.description).c_str());
            for (const std::string& pattern : Patterns(Utf8(info.extensions)))
                gtk_file_filter_add_pattern(f, pattern.c_str());
            gtk_file_chooser_add_filter(chooser, f); // the chooser holds it
            filters.push_back(f);
        }
        // A negative index or one past the end selects nothing here, and GTK's own choice of
        // filter stands.
        if (request.selectedFilter >= 0 && size_t(request.selectedFilter) < filters.size())
            gtk_file_chooser_set_filter(chooser, filters[size_t(request.selectedFilter)]);
        const gint answer = gtk_dialog_run(GTK_DIALOG(dialog));
        response = answer == GTK_RESPONSE_ACCEPT ? dialogs::kFileDialogConfirmed : 0;
        // Cleared before the answer is looked at, so a cancelled dialog leaves no paths from the
        // caller behind, while `filter` keeps its old value.
        paths.clear();
        if (response == dialogs::kFileDialogConfirmed) {
            // The caller owns both the list and its strings: each name is freed once converted,
            // then the list nodes.
            GSList* names = gtk_file_chooser_get_filenames(chooser);
            for (GSList* n = names; n != nullptr; n = n->next) {
                paths.push_back(zereviz::utility::UTF8to16(static_cast<const char*>(n->data)));
                g_free(n->data);
            }
            g_slist_free(names);
            GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser);
            // The chosen filter is found by pointer, which works while the dialog still holds the
            // filters, so this precedes the destroy. If none matches, for example with no filters
            // at all, `filter` is unchanged.
            for (size_t i = 0; i < filters.size(); ++i)
                if (filters[i] == chosen)
                    filter = int32_t(i);
        }
        gtk_widget_destroy(dialog);
        return true;
    }

    bool Menu(const qelui::utility::OS_Menu& menu, UI_Node* node, const qelui::ui::Rect& at, bool popup,
              int32_t& command) override
    {
        GtkWindow* parent = ParentWindow(node);
        GdkWindow* gdkParent = parent != nullptr ? gtk_widget_get_window(GTK_WIDGET(parent)) : nullptr;
        // Zero stands for nothing chosen. It is set before the menu is built, because the items
        // write straight into this variable when activated.
        command = 0;
        GtkWidget* shown = Build(menu, command);
        bool done = false;
        g_signal_connect(shown, "deactivate",
                         G_CALLBACK(+[](GtkMenuShell*, gpointer flag) { *static_cast<bool*>(flag) = true; }), &done);
        // The event that opens the menu: the one being handled, else a press
        // of the pointer now (a menu needs one to take the pointer).
        GdkEvent* trigger = gtk_get_current_event();
        // `gtk_get_current_event` returns a copy or null. The event made here needs its own
        // reference on the window, since `gdk_event_free` below drops one, and it names the seat's
        // pointer as the device to grab.
        if (trigger == nullptr && gdkParent != nullptr) {
            trigger = gdk_event_new(GDK_BUTTON_PRESS);
            trigger->button.window = GDK_WINDOW(g_object_ref(gdkParent));
            trigger->button.button = 3;
            trigger->button.time = GDK_CURRENT_TIME;
            gdk_event_set_device(trigger,
                                 gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gdkParent))));
        }
        if (gdkParent != nullptr) {
            // Window coordinates of the model are the content's; the
            // content sits at the toplevel's origin.
            const GdkRectangle rect{int(at.left), int(at.top), std::max(1, int(at.width)), std::max(1, int(at.height))};
            // With `popup` the menu hangs below the rectangle, otherwise it covers it from the top
            // left corner. For a rectangle at 10,20 of size 80x24 the menu's corner goes to 10,44
            // or to 10,20, unless GTK moves it to fit the screen.
            gtk_menu_popup_at_rect(GTK_MENU(shown), gdkParent, &rect,
                                   popup ? GDK_GRAVITY_SOUTH_WEST : GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                                   trigger);
        } else {
            gtk_menu_popup_at_pointer(GTK_MENU(shown), trigger);
        }
        if (trigger != nullptr)
            gdk_event_free(trigger);
        gMenu = shown;
        // Shown at once, or never (no pointer to grab): then nothing is chosen.
        while (!done && gtk_widget_get_visible(shown))
            g_main_context_iteration(nullptr, TRUE);
        gMenu = nullptr;
        // Must happen before returning: the "deactivate" handler holds the address of the local
        // `done`, and the items hold that of the caller's `command`.
        gtk_widget_destroy(shown);
        return true;
    }

private:
    // Builds one level and calls itself for sub-menus, passing the same `command` down, so an item
    // at any depth writes to the one result. Items that open a sub-menu carry no command.
    static GtkWidget* Build(const qelui::utility::OS_Menu& menu, int32_t& command)
    {
        GtkWidget* shell = gtk_menu_new();
        for (const auto& item : menu.GetItems()) {
            GtkWidget* w = nullptr;
            if (item.separator) {
                w = gtk_separator_menu_item_new();
            } else if (item.subMenu) {
                w = gtk_menu_item_new_with_label(Utf8(item.text).c_str());
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), Build(*item.subMenu, command));
            } else {
                w = item.checked ? gtk_check_menu_item_new_with_label(Utf8(item.text).c_str())
                                 : gtk_menu_item_new_with_label(Utf8(item.text).c_str());
                // Done before the handler is connected, because setting a check item active emits
                // "activate"; in the other order, building the menu would already store this
                // item's command as the choice.
                if (item.checked)
                    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), TRUE);
                g_object_set_data(G_OBJECT(w), "qvt-command", GINT_TO_POINTER(item.command));
                g_signal_connect(w, "activate", G_CALLBACK(+[](GtkMenuItem* mi, gpointer out) {
                                     *static_cast<int32_t*>(out) =
                                         GPOINTER_TO_INT(g_object_get_data(G_OBJECT(mi), "qvt-command"));
                                 }),
                                 &command);
            }
            gtk_widget_set_sensitive(w, item.enabled);
            gtk_menu_shell_append(GTK_MENU_SHELL(shell), w);
        }
        // For a GtkMenu this shows the items but not the menu itself. It becomes visible only by
        // popping up, which the wait loop in `Menu` relies on to notice a menu that never opened.
        gtk_widget_show_all(shell);
        return shell;
    }
};

} // namespace

qelui::ui::ViewHooks& ViewHooksForGtk()
{
    // Created on the first call and kept until the program ends, so the returned reference stays
    // valid for whoever stores it.
    static GtkViewHooks hooks;
    return hooks;
}

namespace testing {
GtkWidget* ShownMenu() { return gMenu; }
} // namespace testing

} // namespace qelui::gtk

#include "qelui/gtk/View.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "QDR/UILoop.h"
#include "qelui/controls/Controls.h"
#include "qelui/controls/HotText.h"
#include "qelui/paintrig/CairoSurface.h"
#include "qelui/paintrig/Geometry.h"
#include "qelui/paintrig/PangoText.h"
#include "qelui/ui/Dialog.h"
#include "qelui/ui/NodeManager.h"
#include "qelui/ui/Theme.h"

namespace qelui::gtk {
namespace {

using qelui::ui::OS_Dialog;
using qelui::ui::OS_Window;
using qelui::ui::UI_Node;
using qelui::ui::UI_NodeRef;
namespace controls = qelui::controls;

struct Entry {
    UI_NodeRef node;
    GtkWidget* widget = nullptr;
    std::vector<gulong> handlers;
    paintrig::Rect placed{-1, -1, -1, -1};
};

struct Shown {
    qelui::ui::NodeRef<OS_Window> window;
    GtkWidget* toplevel = nullptr;
    GtkWidget* fixed = nullptr;
    std::vector<std::unique_ptr<Entry>> entries;
    // The model window's invalidation count at the last redraw request.
    size_t invalidates = 0;
};

std::vector<std::unique_ptr<Shown>>& Windows()
{
    static auto* windows = new std::vector<std::unique_ptr<Shown>>;
    return *windows;
}

std::string Utf8(const zereviz::UTF16String& text) { return zereviz::utility::UTF16to8(text); }

// Containers place their children; they need no widget of their own.
bool IsContainer(const UI_Node& node)
{
    if (node.UI_SupportsPaintrig())
        return false;
    const std::string kind = node.UI_GetClassName();
    return kind == "UI_SubView" || kind == "UI_LayoutView" || kind == "UI_ArrangementView" ||
           kind == "UI_TransformSubView" || kind == "OS_Window" || kind == "OS_Dialog";
}

paintrig::Rect GlobalFrame(UI_Node& node)
{
    return paintrig::MapRect(node.UI_GetSelfToSpecificParentMatrix(nullptr), node.UI_GetLocalRectF(false));
}

// Runs a user action, then the model's settling and the widgets' catch-up.
template <class F>
void AsUser(F&& action)
{
    action();
    if (auto* m = qelui::ui::UI_NodeManager::Get(false))
        m->RunUntilIdle();
    Sync();
}

void OnClicked(GtkButton*, gpointer data)
{
    auto* e = static_cast<Entry*>(data);
    const UI_NodeRef keep = e->node;
    AsUser([&] { static_cast<controls::UI_Button&>(*keep).UserClick(); });
}

void OnToggled(GtkToggleButton* button, gpointer data)
{
    auto* e = static_cast<Entry*>(data);
    const UI_NodeRef keep = e->node;
    auto& box = static_cast<controls::UI_Checkbox&>(*keep);
    const bool active = gtk_toggle_button_get_active(button);
    // A radio button switched off by its group is the model's business.
    if (dynamic_cast<controls::UI_RadioButton*>(&box) != nullptr && !active)
        return;
    if (box.IsChecked() != active)
        AsUser([&] { box.UserClick(); });
}

void OnComboChanged(GtkComboBox* combo, gpointer data)
{
    auto* e = static_cast<Entry*>(data);
    const UI_NodeRef keep = e->node;
    const int index = gtk_combo_box_get_active(combo);
    if (index >= 0)
        AsUser([&] { static_cast<controls::UI_Popup&>(*keep).UserSelect(size_t(index)); });
}

void OnRangeChanged(GtkRange* range, gpointer data)
{
    auto* e = static_cast<Entry*>(data);
    const UI_NodeRef keep = e->node;
    const double value = gtk_range_get_value(range);
    AsUser([&] { static_cast<controls::UI_Slider&>(*keep).UserDrag({value}); });
}

void OnEntryActivate(GtkEntry* entry, gpointer data)
{
    auto* e = static_cast<Entry*>(data);
    const UI_NodeRef keep = e->node;
    const zereviz::UTF16String text = zereviz::utility::UTF8to16(gtk_entry_get_text(entry));
    AsUser([&] {
        auto& edit = static_cast<controls::UI_TextEdit&>(*keep);
        edit.SelectAll();
        edit.UserType(text);
        edit.UserCommit();
    });
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data)
{
    auto* e = static_cast<Entry*>(data);
    const UI_NodeRef keep = e->node;
    auto surface = paintrig::Make<paintrig::CairoSurface>(cr);
    auto draw = paintrig::Make<paintrig::Paintrig>(paintrig::Make<paintrig::Supplier>(),
                                                   paintrig::Ref<paintrig::SurfaceInterface>(surface));
    keep->UI_Draw(*draw);
    surface->TrailingCall();
    return TRUE;
}

gboolean OnPointer(GtkWidget*, GdkEvent* event, gpointer data)
{
    auto* e = static_cast<Entry*>(data);
    const UI_NodeRef keep = e->node;
    OS_Window* window = keep->UI_GetWindow();
    if (window == nullptr)
        return FALSE;
    double x = 0, y = 0;
    gdk_event_get_coords(event, &x, &y);
    const qelui::ui::Point global = keep->UI_LocalToGlobalF({float(x), float(y)});
    using qelui::ui::MouseAction;
    MouseAction action = MouseAction::Move;
    int32_t button = 1;
    switch (event->type) {
    case GDK_BUTTON_PRESS:
        action = MouseAction::Press, button = int32_t(event->button.button);
        break;
    case GDK_BUTTON_RELEASE:
        action = MouseAction::Release, button = int32_t(event->button.button);
        break;
    case GDK_MOTION_NOTIFY:
        action = (event->motion.state & GDK_BUTTON1_MASK) ? MouseAction::Drag : MouseAction::Move;
        break;
    default:
        return FALSE;
    }
    AsUser([&] { window->DispatchMouseEvent(qelui::ui::MouseEvent(action, global, button, 0)); });
    return TRUE;
}

// GDK key values to the toolkit's key codes.
struct KeyMapping {
    guint gdk;
    qelui::ui::KeyboardCode code;
};
constexpr KeyMapping kKeys[] = {
    {GDK_KEY_space, qelui::ui::KeyboardCode::Space},     {GDK_KEY_Return, qelui::ui::KeyboardCode::Return},
    {GDK_KEY_KP_Enter, qelui::ui::KeyboardCode::Return}, {GDK_KEY_Escape, qelui::ui::KeyboardCode::Escape},
    {GDK_KEY_Tab, qelui::ui::KeyboardCode::Tab},         {GDK_KEY_BackSpace, qelui::ui::KeyboardCode::Backspace},
    {GDK_KEY_Delete, qelui::ui::KeyboardCode::Delete},   {GDK_KEY_F2, qelui::ui::KeyboardCode::F2},
    {GDK_KEY_Home, qelui::ui::KeyboardCode::Home},       {GDK_KEY_End, qelui::ui::KeyboardCode::End},
    {GDK_KEY_Left, qelui::ui::KeyboardCode::Left},       {GDK_KEY_Right, qelui::ui::KeyboardCode::Right},
    {GDK_KEY_Up, qelui::ui::KeyboardCode::Up},           {GDK_KEY_Down, qelui::ui::KeyboardCode::Down},
};

void AddEntry(Shown& shown, UI_Node& node);

void MakeWidget(Shown& shown, UI_Node& node)
{
    auto e = std::make_unique<Entry>();
    e->node = UI_NodeRef(&node);
    Entry* raw = e.get();
    GtkWidget* w = nullptr;
    auto connect = [&](const char* signal, GCallback callback) {
        raw->handlers.push_back(g_signal_connect(w, signal, callback, raw));
    };
    if (auto* radio = dynamic_cast<controls::UI_RadioButton*>(&node)) {
        // Buttons of one model group share a GTK group.
        GtkRadioButton* sibling = nullptr;
        for (auto& other : shown.entries)
            if (auto* r = dynamic_cast<controls::UI_RadioButton*>(other->node.get()))
                if (r->GetGroup() != nullptr && r->GetGroup() == radio->GetGroup())
                    sibling = GTK_RADIO_BUTTON(other->widget);
        w = gtk_radio_button_new_with_label_from_widget(sibling, Utf8(radio->GetText()).c_str());
        connect("toggled", G_CALLBACK(OnToggled));
    } else if (auto* check = dynamic_cast<controls::UI_Checkbox*>(&node)) {
        w = gtk_check_button_new_with_label(Utf8(check->GetText()).c_str());
        connect("toggled", G_CALLBACK(OnToggled));
    } else if (auto* text = dynamic_cast<controls::UI_TextButton*>(&node)) {
        w = gtk_button_new_with_label(Utf8(text->GetText()).c_str());
        connect("clicked", G_CALLBACK(OnClicked));
    } else if (auto* popup = dynamic_cast<controls::UI_Popup*>(&node)) {
        w = gtk_combo_box_text_new();
        for (const auto& item : popup->GetItems())
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w), Utf8(item.text).c_str());
        connect("changed", G_CALLBACK(OnComboChanged));
    } else if (auto* label = dynamic_cast<controls::UI_StaticText*>(&node)) {
        // An outline box's caption is its frame's label.
        if (dynamic_cast<controls::UI_OutlineBox*>(node.UI_GetParentNode()) != nullptr)
            return;
        w = gtk_label_new(Utf8(label->GetValue()).c_str());
        gtk_label_set_xalign(GTK_LABEL(w), label->GetAlignment() == 1 ? 0.5f : label->GetAlignment() == 2 ? 1 : 0);
    } else if (auto* number = dynamic_cast<controls::UI_NumberEdit*>(&node)) {
        w = gtk_spin_button_new_with_range(number->GetMinimum(), number->GetMaximum(), 1);
    } else if (auto* edit = dynamic_cast<controls::UI_TextEdit*>(&node)) {
        w = gtk_entry_new();
        gtk_entry_set_visibility(GTK_ENTRY(w), (edit->GetOptions() & 0x20) == 0);
        connect("activate", G_CALLBACK(OnEntryActivate));
    } else if (auto* slider = dynamic_cast<controls::UI_Slider*>(&node)) {
        const auto [low, high] = slider->GetExtent();
        w = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, low, high, std::max(1e-6, (high - low) / 100));
        gtk_scale_set_draw_value(GTK_SCALE(w), FALSE);
        connect("value-changed", G_CALLBACK(OnRangeChanged));
    } else if (dynamic_cast<controls::UI_ProgressBar*>(&node) != nullptr) {
        w = gtk_progress_bar_new();
    } else if (auto* box = dynamic_cast<controls::UI_OutlineBox*>(&node)) {
        const controls::UI_StaticText* caption = box->GetCaption();
        w = gtk_frame_new(caption != nullptr ? Utf8(caption->GetValue()).c_str() : nullptr);
    } else if (dynamic_cast<controls::UI_Divider*>(&node) != nullptr) {
        const paintrig::Rect b = node.UI_GetLocalRectF(false);
        w = gtk_separator_new(b.width >= b.height ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL);
    } else if (!IsContainer(node)) {
        // A node that draws itself: its own drawing on a Cairo surface.
        w = gtk_drawing_area_new();
        gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                     GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
        connect("draw", G_CALLBACK(OnDraw));
        connect("button-press-event", G_CALLBACK(OnPointer));
        connect("button-release-event", G_CALLBACK(OnPointer));
        connect("motion-notify-event", G_CALLBACK(OnPointer));
    }
    if (w == nullptr)
        return;
    raw->widget = w;
    gtk_fixed_put(GTK_FIXED(shown.fixed), w, 0, 0);
    shown.entries.push_back(std::move(e));
}

void AddEntry(Shown& shown, UI_Node& node)
{
    if (&node != shown.window.get())
        MakeWidget(shown, node);
    for (size_t i = 0; i < node.UI_GetChildCount(); ++i)
        AddEntry(shown, *node.UI_GetChild(i));
}

void Block(Entry& e, bool block)
{
    for (gulong h : e.handlers)
        block ? g_signal_handler_block(e.widget, h) : g_signal_handler_unblock(e.widget, h);
}

void SyncEntry(Entry& e, bool redraw)
{
    UI_Node& node = *e.node;
    GtkWidget* w = e.widget;
    const bool visible = node.UI_IsVisible();
    if (gtk_widget_get_visible(w) != visible)
        gtk_widget_set_visible(w, visible);
    const paintrig::Rect f = GlobalFrame(node);
    if (!(f == e.placed)) {
        e.placed = f;
        gtk_fixed_move(GTK_FIXED(gtk_widget_get_parent(w)), w, int(std::lround(f.left)), int(std::lround(f.top)));
        gtk_widget_set_size_request(w, std::max(1, int(std::lround(f.width))), std::max(1, int(std::lround(f.height))));
    }
    if (gtk_widget_get_sensitive(w) == node.IsDisabled())
        gtk_widget_set_sensitive(w, !node.IsDisabled());
    Block(e, true);
    if (auto* check = dynamic_cast<controls::UI_Checkbox*>(&node)) {
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)) != check->IsChecked())
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), check->IsChecked());
    } else if (auto* popup = dynamic_cast<controls::UI_Popup*>(&node)) {
        if (gtk_combo_box_get_active(GTK_COMBO_BOX(w)) != popup->GetSelectedIndex())
            gtk_combo_box_set_active(GTK_COMBO_BOX(w), popup->GetSelectedIndex());
    } else if (auto* slider = dynamic_cast<controls::UI_Slider*>(&node)) {
        if (gtk_range_get_value(GTK_RANGE(w)) != slider->GetValue())
            gtk_range_set_value(GTK_RANGE(w), slider->GetValue());
    } else if (auto* number = dynamic_cast<controls::UI_NumberEdit*>(&node)) {
        if (gtk_spin_button_get_value(GTK_SPIN_BUTTON(w)) != number->GetValue())
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), number->GetValue());
    } else if (auto* edit = dynamic_cast<controls::UI_TextEdit*>(&node)) {
        const std::string text = Utf8(edit->GetValue());
        if (text != gtk_entry_get_text(GTK_ENTRY(w)))
            gtk_entry_set_text(GTK_ENTRY(w), text.c_str());
    } else if (auto* label = dynamic_cast<controls::UI_StaticText*>(&node)) {
        const std::string text = Utf8(label->GetValue());
        if (text != gtk_label_get_text(GTK_LABEL(w)))
            gtk_label_set_text(GTK_LABEL(w), text.c_str());
    } else if (auto* progress = dynamic_cast<controls::UI_ProgressBar*>(&node)) {
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w), std::clamp(progress->GetFraction(), 0.0, 1.0));
    } else if (GTK_IS_DRAWING_AREA(w) && redraw) {
        gtk_widget_queue_draw(w);
    }
    Block(e, false);
}

Shown* Find(const OS_Window& window)
{
    for (auto& s : Windows())
        if (s->window.get() == &window)
            return s.get();
    return nullptr;
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data)
{
    auto* shown = static_cast<Shown*>(data);
    const auto keep = shown->window;
    for (const KeyMapping& k : kKeys)
        if (k.gdk == event->keyval) {
            uint32_t modifiers = 0;
            if (event->state & GDK_SHIFT_MASK)
                modifiers |= 0x1;
            if (event->state & GDK_CONTROL_MASK)
                modifiers |= 0x4;
            if (event->state & GDK_MOD1_MASK)
                modifiers |= 0x10;
            const int32_t kind = event->type == GDK_KEY_PRESS ? qelui::ui::kKeyDown : qelui::ui::kKeyUp;
            AsUser([&] { keep->DispatchKeyboardEvent(qelui::ui::KeyboardEvent{kind, k.code, modifiers, 0}); });
            return FALSE;
        }
    return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* shown = static_cast<Shown*>(data);
    const auto keep = shown->window;
    AsUser([&] { keep->CloseBoxClicked(); });
    return TRUE; // the model decides whether the window goes
}

} // namespace

GtkWidget* Show(OS_Window& window)
{
    if (Shown* s = Find(window))
        return s->toplevel;
    // A window on screen is an open window of the model.
    if (!window.IsOpen())
        window.Open();
    auto shown = std::make_unique<Shown>();
    shown->window = qelui::ui::NodeRef<OS_Window>(&window);
    const bool dialog = dynamic_cast<OS_Dialog*>(&window) != nullptr;
    shown->toplevel = dialog ? gtk_dialog_new() : gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(shown->toplevel), Utf8(window.UI_GetTitle()).c_str());
    gtk_window_set_resizable(GTK_WINDOW(shown->toplevel), FALSE);
    shown->fixed = gtk_fixed_new();
    const paintrig::Rect b = window.UI_GetLocalRectF(false);
    gtk_widget_set_size_request(shown->fixed, std::max(1, int(std::lround(b.width))),
                                std::max(1, int(std::lround(b.height))));
    if (dialog) {
        GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(shown->toplevel));
        gtk_container_set_border_width(GTK_CONTAINER(shown->toplevel), 0);
        gtk_container_set_border_width(GTK_CONTAINER(content), 0);
        gtk_box_set_spacing(GTK_BOX(content), 0);
        gtk_box_pack_start(GTK_BOX(content), shown->fixed, TRUE, TRUE, 0);
    } else {
        gtk_container_add(GTK_CONTAINER(shown->toplevel), shown->fixed);
    }
    Shown* raw = shown.get();
    g_signal_connect(shown->toplevel, "key-press-event", G_CALLBACK(OnKey), raw);
    g_signal_connect(shown->toplevel, "key-release-event", G_CALLBACK(OnKey), raw);
    g_signal_connect(shown->toplevel, "delete-event", G_CALLBACK(OnDelete), raw);
    AddEntry(*shown, window);
    Windows().push_back(std::move(shown));
    gtk_widget_show_all(raw->toplevel);
    if (dialog) {
        // The model's own buttons answer; GTK's empty action area would
        // only take room under the content.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_widget_hide(gtk_dialog_get_action_area(GTK_DIALOG(raw->toplevel)));
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    Sync();
    return raw->toplevel;
}

void Hide(OS_Window& window)
{
    auto& all = Windows();
    for (auto it = all.begin(); it != all.end(); ++it)
        if ((*it)->window.get() == &window) {
            std::unique_ptr<Shown> gone = std::move(*it);
            all.erase(it);
            gtk_widget_destroy(gone->toplevel);
            return;
        }
}

GtkWidget* GetWidget(const UI_Node& node)
{
    for (auto& s : Windows()) {
        if (s->window.get() == &node)
            return s->toplevel;
        for (auto& e : s->entries)
            if (e->node.get() == &node)
                return e->widget;
    }
    return nullptr;
}

void Sync()
{
    // A window the model closed goes away on screen.
    std::vector<OS_Window*> closed;
    for (auto& s : Windows())
        if (!s->window->IsOpen())
            closed.push_back(s->window.get());
    for (OS_Window* w : closed)
        Hide(*w);
    for (auto& s : Windows()) {
        // Drawing areas redraw when the model invalidated something.
        const bool redraw = s->window->GetInvalidateCount() != s->invalidates;
        s->invalidates = s->window->GetInvalidateCount();
        for (auto& e : s->entries)
            SyncEntry(*e, redraw);
    }
}

} // namespace qelui::gtk

namespace qelui::view {
namespace {

ViewKind gCurrent = ViewKind::Headless;
bool gStarted = false;
GMainLoop* gLoop = nullptr;
std::shared_ptr<paintrig::ScopedPangoTextMetrics> gMetrics;

// Delivers the UI loop's posted calls, its idle passes and the model's
// timers from GLib's loop; Post wakes the loop through the wake hook.
struct LoopSource {
    GSource source;
    gint64 lastIdle;
};

constexpr gint64 kPassMicroseconds = 10'000;

gboolean Prepare(GSource* source, gint* timeout)
{
    auto* s = reinterpret_cast<LoopSource*>(source);
    const gint64 wait = kPassMicroseconds - (g_get_monotonic_time() - s->lastIdle);
    *timeout = int(std::max<gint64>(0, wait / 1000));
    return QDR::UILoop::PendingCount() > 0 || wait <= 0;
}

gboolean Check(GSource* source)
{
    auto* s = reinterpret_cast<LoopSource*>(source);
    return QDR::UILoop::PendingCount() > 0 || g_get_monotonic_time() - s->lastIdle >= kPassMicroseconds;
}

gboolean Dispatch(GSource* source, GSourceFunc, gpointer)
{
    auto* s = reinterpret_cast<LoopSource*>(source);
    QDR::UILoop::DeliverPosted();
    if (g_get_monotonic_time() - s->lastIdle >= kPassMicroseconds) {
        s->lastIdle = g_get_monotonic_time();
        QDR::UILoop::RunIdlePass();
        if (auto* m = qelui::ui::UI_NodeManager::Get(false))
            m->FireDueTimers();
    }
    qelui::gtk::Sync();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs kLoopFuncs = {Prepare, Check, Dispatch, nullptr, nullptr, nullptr};

void RunModalInGtk(qelui::ui::OS_Dialog& dialog)
{
    const qelui::ui::UI_NodeRef keep(&dialog);
    qelui::gtk::Show(dialog);
    // A nested loop: posted calls and timers keep running while it waits.
    while (!dialog.IsClosed())
        g_main_context_iteration(nullptr, TRUE);
    qelui::gtk::Hide(dialog);
}

} // namespace

ViewKind Start(ViewKind wanted, bool headlessApplication, std::string* why)
{
    if (gStarted)
        return gCurrent;
    gStarted = true;
    if (wanted == ViewKind::Headless)
        return gCurrent;
    if (headlessApplication) {
        if (why)
            *why = "the application is headless: running the headless UI model";
        return gCurrent;
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        if (why)
            *why = "no display: running the headless UI model";
        return gCurrent;
    }
    gCurrent = ViewKind::Gtk;
    // Texts measure in the font the windows draw.
    gMetrics = std::make_shared<paintrig::ScopedPangoTextMetrics>();
    // The model's frames hold: widgets may be smaller than the theme's
    // minimums, so that each one's allocation is its frame.
    // The window background is the model's, as the snapshots draw it.
    const paintrig::Color back = qelui::ui::GetColor(qelui::ui::kColorWindowBackground);
    const paintrig::Color ink = qelui::ui::GetColor(qelui::ui::kColorText);
    auto rgb = [](paintrig::Color c) {
        return "rgb(" + std::to_string(int(std::lround(c.red * 255))) + "," +
               std::to_string(int(std::lround(c.green * 255))) + "," + std::to_string(int(std::lround(c.blue * 255))) +
               ")";
    };
    const std::string rules =
        "* { min-height: 0; min-width: 0; }"
        " button, entry, spinbutton, combobox button { padding-top: 0; padding-bottom: 0; }"
        " checkbutton, radiobutton { padding: 0; margin: 0; }"
        " scale { padding-top: 0; padding-bottom: 0; margin: 0; }"
        " window, dialog, .background { background-color: " + rgb(back) + "; background-image: none; }"
        " label { color: " + rgb(ink) + "; }"
        // Buttons take the model's flat face, so both renderings agree.
        " button { background-color: rgb(204,204,204); background-image: none; box-shadow: none;"
        " border-color: " + rgb(qelui::ui::GetColor(qelui::ui::kColorControlFrame)) + "; }"
        " button label { color: rgb(0,0,0); }";
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, rules.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    GtkSettings* settings = gtk_settings_get_default();
    if (settings != nullptr)
        g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    GSource* source = g_source_new(&kLoopFuncs, sizeof(LoopSource));
    reinterpret_cast<LoopSource*>(source)->lastIdle = g_get_monotonic_time();
    g_source_attach(source, nullptr);
    g_source_unref(source);
    QDR::UILoop::SetWakeHook([] { g_main_context_wakeup(nullptr); });
    qelui::ui::OS_Dialog::SetModalRunner(RunModalInGtk);
    return gCurrent;
}

ViewKind Current() { return gCurrent; }

void RunLoop()
{
    if (gCurrent != ViewKind::Gtk) {
        QDR::UILoop::Run();
        return;
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GMainLoop* outer = std::exchange(gLoop, loop);
    g_main_loop_run(loop);
    gLoop = outer;
    g_main_loop_unref(loop);
}

void QuitLoop()
{
    if (gCurrent != ViewKind::Gtk) {
        QDR::UILoop::Quit();
        return;
    }
    // Any thread may ask; the loop itself stops on its own thread.
    g_idle_add(
        [](gpointer) -> gboolean {
            if (gLoop != nullptr)
                g_main_loop_quit(gLoop);
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

} // namespace qelui::view

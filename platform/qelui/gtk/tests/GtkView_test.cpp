#include "qelui/gtk/Testing.h"
#include "qelui/gtk/View.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "QDR/UILoop.h"
#include "qelcore/Threads.h"
#include "qelui/controls/Controls.h"
#include "qelui/controls/HotText.h"
#include "qelui/controls/MultiColumnTree.h"
#include "qelui/controls/Views.h"
#include "qelui/dialogs/Dialogs.h"
#include "qelui/dialogs/ProgressDialog.h"
#include "qelui/utility/Menu.h"
#include "qelui/render/Render.h"
#include "qelui/ui/Dialog.h"
#include "qelui/ui/Layout.h"
#include "qelui/ui/NodeManager.h"
#include "qelui/utility/ResourceManager.h"
#include "ScreenshotSupport.h"
// Last: X11 names its macros as other headers name their types.
#include <gdk/gdkx.h>

using namespace qelui::ui;
namespace controls = qelui::controls;

namespace {

// A sub-view that draws itself: a gradient and an image.
class Preview final : public UI_SubView {
public:
    using UI_SubView::UI_SubView;
    bool UI_SupportsPaintrig() const override { return true; }
    void UI_Draw(paintrig::Paintrig& draw) override
    {
        const Rect b = UI_GetLocalRectF(false);
        paintrig::Path all;
        all.AddRect(b);
        draw.GetSurface()->FillLinearGradient(all, {1, 0, 0, 1}, {0, 0, 1, 1}, {0, 0}, {b.width, b.height});
        std::vector<uint8_t> pixels(16 * 16 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4)
            pixels[i] = 0, pixels[i + 1] = uint8_t(i / 4 % 16 * 16), pixels[i + 2] = 40, pixels[i + 3] = 255;
        draw.GetSurface()->DrawImage(paintrig::Image(16, 16, paintrig::kPixelLayoutBGRA, std::move(pixels)), {20, 20},
                                     1);
    }
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class GtkViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_EQ(qelui::view::Start(qelui::view::ViewKind::Gtk, false, &why), qelui::view::ViewKind::Gtk) << why;
    }

    // The test dialog built from its layout; every notification counted.
    struct Built {
        NodeRef<OS_Dialog> dialog;
        std::map<std::string, UI_NodeRef> nodes;
    };
    Built BuildDialog()
    {
        UI_NodeBuilder builder(paintrig::Make<paintrig::Supplier>(), [](const std::string& kind, const LayoutElement&) {
            return kind == "Preview" ? UI_NodeRef(new Preview("preview")) : UI_NodeRef();
        });
        UI_NodeRef root = builder.BuildArchive(ReadFile(std::string(QVT_QELUI_GTK_TESTS) + "/Dialog.xml"));
        Built b;
        b.dialog = NodeRef<OS_Dialog>(new OS_Dialog(u"View test"));
        b.dialog->UI_SetLocalRectF(root->UI_GetLocalRectF());
        b.dialog->ChildPushBack(root);
        b.nodes = builder.GetNamedNodes();
        b.dialog->SetButtons(b.nodes.at("ok").get(), b.nodes.at("cancel").get());
        for (const char* id : {"check", "popup", "slider", "ok", "cancel"})
            static_cast<controls::UI_ControlView&>(*b.nodes.at(id))
                .NotifyWhenChanged([this, id](const controls::ChangedMessage&) { mNotified.push_back(id); });
        return b;
    }
    std::vector<std::string> mNotified;
};

using qelui::gtk::testing::Differ;
using qelui::gtk::testing::WritePng;

} // namespace

// Every kind the dialog holds becomes its matching widget, from one table.
TEST_F(GtkViewTest, EachKindGetsItsWidget)
{
    Built b = BuildDialog();
    qelui::gtk::Show(*b.dialog);
    const std::pair<const char*, GType> table[] = {
        {"check", GTK_TYPE_CHECK_BUTTON}, {"popup", GTK_TYPE_COMBO_BOX_TEXT}, {"slider", GTK_TYPE_SCALE},
        {"label", GTK_TYPE_LABEL},        {"preview", GTK_TYPE_DRAWING_AREA}, {"ok", GTK_TYPE_BUTTON},
        {"cancel", GTK_TYPE_BUTTON},
    };
    for (auto [id, type] : table) {
        GtkWidget* w = qelui::gtk::GetWidget(*b.nodes.at(id));
        ASSERT_NE(w, nullptr) << id;
        EXPECT_EQ(G_OBJECT_TYPE(w), type) << id << " is a " << G_OBJECT_TYPE_NAME(w);
    }
    EXPECT_TRUE(GTK_IS_DIALOG(qelui::gtk::GetWidget(*b.dialog)));
    qelui::gtk::Hide(*b.dialog);
}

// Values set by the program reach the widgets and never come back as
// user changes; the widgets sit at their model frames; the drawing agrees
// with the headless rendering.
TEST_F(GtkViewTest, ModelValuesShowAndScreenshotMatchesRendering)
{
    Built b = BuildDialog();
    qelui::gtk::Show(*b.dialog);
    static_cast<controls::UI_Checkbox&>(*b.nodes.at("check")).SetValue(1);
    static_cast<controls::UI_Popup&>(*b.nodes.at("popup")).SetSelectedIndex(2);
    static_cast<controls::UI_Slider&>(*b.nodes.at("slider")).SetValue(7);
    qelui::gtk::testing::Flush();
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(qelui::gtk::GetWidget(*b.nodes.at("check")))));
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(qelui::gtk::GetWidget(*b.nodes.at("popup")))), 2);
    EXPECT_DOUBLE_EQ(gtk_range_get_value(GTK_RANGE(qelui::gtk::GetWidget(*b.nodes.at("slider")))), 7);
    EXPECT_TRUE(mNotified.empty()) << mNotified.front();

    const auto shot = qelui::gtk::testing::CaptureWindow(*b.dialog);
    UI_Node& root = *b.nodes.at("root");
    const auto rendered = qelui::render::RenderToImage(root);
    ASSERT_EQ(shot.width, rendered.width);
    ASSERT_EQ(shot.height, rendered.height);
    for (const char* id : {"check", "popup", "slider", "label", "preview", "ok", "cancel"}) {
        GtkAllocation a;
        gtk_widget_get_allocation(qelui::gtk::GetWidget(*b.nodes.at(id)), &a);
        const Rect f = b.nodes.at(id)->UI_GetLocalRectF();
        EXPECT_NEAR(a.x, f.left, 1) << id;
        EXPECT_NEAR(a.y, f.top, 1) << id;
        EXPECT_NEAR(a.width, f.width, 1) << id;
        EXPECT_NEAR(a.height, f.height, 1) << id;
    }
    const Rect p = b.nodes.at("preview")->UI_GetLocalRectF();
    size_t close = 0, total = 0, nearAll = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const int d = Differ(shot.At(x, y), rendered.At(x, y));
            nearAll += d <= 24;
            if (x >= p.left && x < p.left + p.width && y >= p.top && y < p.top + p.height) {
                ++total;
                close += d <= 2;
            }
        }
    const double inPreview = double(close) / double(total);
    const double overall = double(nearAll) / double(shot.width * shot.height);
    EXPECT_GE(inPreview, 0.995);
    EXPECT_GE(overall, 0.90);
    if (inPreview < 0.995 || overall < 0.90) {
        qelui::render::RenderedImage diff = shot;
        for (size_t i = 0; i < diff.pixels.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                diff.pixels[i + c] =
                    uint8_t(std::min(255, 8 * std::abs(int(shot.pixels[i + c]) - int(rendered.pixels[i + c]))));
        WritePng(shot, "gtk-view-screenshot.png");
        WritePng(rendered, "gtk-view-rendered.png");
        WritePng(diff, "gtk-view-difference.png");
    }
    qelui::gtk::Hide(*b.dialog);
}

// A real pointer click on OK ends the modal run with 1, the button's
// notification run once; a worker's posted call and a 0.2 s timer both
// run during the run.
TEST_F(GtkViewTest, ModalRunEndsOnARealClickAndKeepsDelivering)
{
    Built b = BuildDialog();
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> posted{false};
    Clock::time_point postedAt, ranAt;
    bool timerFired = false;
    struct TimerNode final : UI_SubView {
        using UI_SubView::UI_SubView;
        std::function<void()> fire;
        bool UI_DoTimerNotify(int32_t) override
        {
            fire();
            return true;
        }
    };
    NodeRef<TimerNode> timer(new TimerNode("timer"));
    b.dialog->ChildPushBack(UI_NodeRef(timer.get()));
    std::thread worker;
    GtkWidget* okWidget = nullptr;
    timer->fire = [&] {
        if (timerFired)
            return;
        timerFired = true;
        // The worker posts once the run is under way; the call clicks OK
        // for real, at the button's centre.
        worker = std::thread([&] {
            postedAt = Clock::now();
            QDR::UILoop::Post([&] {
                ranAt = Clock::now();
                posted = true;
                okWidget = qelui::gtk::GetWidget(*b.nodes.at("ok"));
                // A pointer press and release at the button's centre, on the
                // input window the button receives its pointer events in.
                GtkAllocation a;
                gtk_widget_get_allocation(okWidget, &a);
                GdkWindow* target = nullptr;
                GList* children = gdk_window_peek_children(gtk_widget_get_window(okWidget));
                for (GList* c = children; c != nullptr; c = c->next) {
                    gpointer owner = nullptr;
                    gdk_window_get_user_data(GDK_WINDOW(c->data), &owner);
                    if (owner == okWidget)
                        target = GDK_WINDOW(c->data);
                }
                ASSERT_NE(target, nullptr);
                for (GdkEventType type : {GDK_ENTER_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
                    GdkEvent* event = gdk_event_new(type);
                    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(target));
                    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
                    const int centreX = a.width / 2, centreY = a.height / 2; // on a whole pixel
                    if (type == GDK_ENTER_NOTIFY) {
                        event->crossing.window = GDK_WINDOW(g_object_ref(target));
                        event->crossing.x = centreX, event->crossing.y = centreY;
                        event->crossing.mode = GDK_CROSSING_NORMAL;
                        event->crossing.detail = GDK_NOTIFY_ANCESTOR;
                    } else {
                        event->button.window = GDK_WINDOW(g_object_ref(target));
                        event->button.x = centreX, event->button.y = centreY;
                        event->button.button = 1;
                        event->button.time = GDK_CURRENT_TIME;
                    }
                    gtk_main_do_event(event);
                    gdk_event_free(event);
                }
            });
        });
    };
    const auto started = Clock::now();
    timer->UI_InstallTimer(0.2);
    const int32_t response = b.dialog->RunModal();
    if (worker.joinable())
        worker.join();
    EXPECT_EQ(response, 1);
    EXPECT_TRUE(timerFired);
    ASSERT_TRUE(posted);
    // The worker's call ran inside the modal run, after it was posted (no
    // bound on how soon: the machine may be loaded).
    EXPECT_NE(ranAt, Clock::time_point{});
    EXPECT_GE(ranAt, postedAt);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(postedAt - started).count(), 190);
    EXPECT_EQ(std::count(mNotified.begin(), mNotified.end(), "ok"), 1);
    EXPECT_EQ(qelui::gtk::GetWidget(*b.dialog), nullptr) << "the closed dialog's window is gone";
}

namespace {

template <class T>
T* Add(UI_Node& parent, T* node, Rect frame)
{
    node->UI_SetLocalRectF(frame);
    parent.ChildPushBack(UI_NodeRef(node));
    return node;
}

// The toplevel GTK window shown now whose type is `type`, or null.
GtkWidget* ShownToplevel(GType type)
{
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w != nullptr; w = w->next)
        if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, type) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
            found = GTK_WIDGET(w->data);
    g_list_free(all);
    return found;
}

} // namespace

// One node of every kind, and the GTK type the view makes for each.
TEST_F(GtkViewTest, EveryKindMapsToItsWidgetType)
{
    using namespace qelui::controls;
    NodeRef<OS_Window> window(new OS_Window("all"));
    window->UI_SetLocalRectF(Rect{0, 0, 640, 480});
    auto* list = Add(*window, new UI_ListBox("list"), {400, 10, 200, 80});
    UI_ListBoxItemPtr item(new UI_ListBoxItem());
    UI_NodeRef row(new UI_SubView("row"));
    row->UI_SetLocalRectF(Rect{0, 0, 200, 20});
    item->SetRow(row);
    list->InsertItem(item, 0);
    auto* well = Add(*window, new UI_TabWell("well"), {10, 300, 200, 22});
    well->AddTab(-1, u"Only");
    auto* tabs = Add(*window, new UI_TabContainer("tabs"), {220, 300, 200, 100});
    tabs->AddTab(u"First", UI_NodeRef(new UI_SubView("page")));
    auto* scroll = Add(*window, new UI_ScrollView(kScrollVertical, "scroll"), {430, 300, 100, 100});
    Add(*scroll->GetContentView(), new UI_TextButton("inScroll", u"Deep"), {0, 300, 80, 20});
    const std::pair<UI_Node*, const char*> table[] = {
        {Add(*window, new UI_TextButton("text", u"Go"), {10, 10, 80, 24}), "GtkButton"},
        {Add(*window, new UI_Checkbox("check", u"On"), {10, 40, 80, 16}), "GtkCheckButton"},
        {Add(*window, new UI_RadioButton("radio", u"R"), {10, 60, 80, 16}), "GtkRadioButton"},
        {Add(*window, new UI_Popup("popup"), {10, 80, 80, 20}), "GtkComboBoxText"},
        {Add(*window, new UI_StaticText("static", u"Label"), {10, 110, 80, 16}), "GtkLabel"},
        {Add(*window, new UI_TextEdit("edit"), {10, 130, 80, 20}), "GtkEntry"},
        {Add(*window, new UI_NumberEdit("number"), {10, 160, 80, 20}), "GtkSpinButton"},
        {Add(*window, new UI_HotTextNumber("hot"), {10, 190, 80, 20}), "GtkDrawingArea"},
        {Add(*window, new UI_Slider("slider"), {10, 220, 80, 16}), "GtkScale"},
        {Add(*window, new UI_ProgressBar("progress"), {10, 240, 80, 10}), "GtkProgressBar"},
        {Add(*window, new UI_OutlineBox("box", u"Box"), {100, 10, 120, 60}), "GtkFrame"},
        {Add(*window, new UI_Divider("divider"), {100, 80, 120, 1}), "GtkSeparator"},
        {Add(*window, new UI_SplitterView(kSplitSideBySide, 0.5f, 6, "split"), {100, 90, 120, 60}), "GtkPaned"},
        {Add(*window, new UI_MultiColumnTree(2, 21, "tree"), {230, 10, 160, 120}), "GtkScrolledWindow"},
        {Add(*window, new UI_PictureButton("picture"), {230, 140, 24, 24}), "GtkButton"},
        {Add(*window, new UI_DisclosureTriangleButton("disclosure"), {260, 140, 16, 16}), "GtkToggleButton"},
        {Add(*window, new UI_LinkButton("link"), {280, 140, 24, 24}), "GtkLinkButton"},
        {Add(*window, new UI_SearchBox("search"), {230, 170, 120, 22}), "GtkSearchEntry"},
        {Add(*window, new Preview("drawn"), {230, 200, 60, 40}), "GtkDrawingArea"},
        {list, "GtkListBox"},
        {row.get(), "GtkListBoxRow"},
        {well, "GtkNotebook"},
        {tabs, "GtkNotebook"},
        {scroll, "GtkScrolledWindow"},
    };
    qelui::gtk::Show(*window);
    for (auto [node, type] : table) {
        GtkWidget* w = qelui::gtk::GetWidget(*node);
        ASSERT_NE(w, nullptr) << node->UI_GetIdentifier();
        EXPECT_STREQ(G_OBJECT_TYPE_NAME(w), type) << node->UI_GetIdentifier();
    }
    // A tab container's well is its notebook's tabs; a scroll view's
    // content lies inside the scrolled window, at its content position.
    EXPECT_EQ(qelui::gtk::GetWidget(*tabs->GetTabWell()), nullptr);
    GtkWidget* deep = qelui::gtk::GetWidget(*window->UI_FindNode("inScroll"));
    ASSERT_NE(deep, nullptr);
    EXPECT_TRUE(gtk_widget_is_ancestor(deep, qelui::gtk::GetWidget(*scroll)));
    qelui::gtk::testing::Flush();
    GtkAllocation a;
    gtk_widget_get_allocation(deep, &a);
    EXPECT_EQ(a.y, 300);
    qelui::gtk::Hide(*window);
}

// Tabs, the splitter, the scroll view and the list follow the program's
// changes without a user notification, and a user's change in GTK reaches
// the model.
TEST_F(GtkViewTest, ContainersFollowTheModelBothWays)
{
    using namespace qelui::controls;
    NodeRef<OS_Window> window(new OS_Window("containers"));
    window->UI_SetLocalRectF(Rect{0, 0, 600, 400});
    auto* tabs = Add(*window, new UI_TabContainer("tabs"), {10, 10, 280, 150});
    tabs->AddTab(u"First", UI_NodeRef(new UI_SubView("one")));
    tabs->AddTab(u"Second", UI_NodeRef(new UI_SubView("two")));
    tabs->SelectTab(0);
    auto* split = Add(*window, new UI_SplitterView(kSplitSideBySide, 0.25f, 6, "split"), {300, 10, 206, 150});
    auto* scroll = Add(*window, new UI_ScrollView(kScrollVertical, "scroll"), {10, 180, 200, 100});
    Add(*scroll->GetContentView(), new UI_TextButton("deep", u"Deep"), {0, 380, 80, 20});
    scroll->UpdateScrollView();
    auto* list = Add(*window, new UI_ListBox("list"), {300, 180, 200, 90});
    for (int i = 0; i < 3; ++i) {
        UI_ListBoxItemPtr item(new UI_ListBoxItem());
        UI_NodeRef row(new UI_SubView("row" + std::to_string(i)));
        row->UI_SetLocalRectF(Rect{0, 0, 200, 24});
        item->SetRow(row);
        list->InsertItem(item, size_t(i));
    }
    int listChanges = 0;
    list->NotifyWhenChanged([&](const ChangedMessage&) { ++listChanges; });
    qelui::gtk::Show(*window);
    qelui::gtk::testing::Flush();

    GtkNotebook* notebook = GTK_NOTEBOOK(qelui::gtk::GetWidget(*tabs));
    ASSERT_EQ(gtk_notebook_get_n_pages(notebook), 2);
    EXPECT_STREQ(gtk_notebook_get_tab_label_text(notebook, gtk_notebook_get_nth_page(notebook, 1)), "Second");
    tabs->SelectTab(1);
    qelui::gtk::testing::Flush();
    EXPECT_EQ(gtk_notebook_get_current_page(notebook), 1);
    gtk_notebook_set_current_page(notebook, 0); // as the user
    EXPECT_EQ(tabs->GetSelectedTab(), 0);

    GtkPaned* paned = GTK_PANED(qelui::gtk::GetWidget(*split));
    EXPECT_EQ(gtk_paned_get_position(paned), int(split->GetBarRect().left));
    gtk_paned_set_position(paned, 100); // as the user
    EXPECT_NEAR(split->GetBarRect().left, 100, 1);
    EXPECT_EQ(qelui::gtk::testing::PointerGrabbed(), false) << "the drag's capture ended";

    GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(qelui::gtk::GetWidget(*scroll)));
    scroll->ScrollTo({0, 150});
    qelui::gtk::testing::Flush();
    EXPECT_DOUBLE_EQ(gtk_adjustment_get_value(v), 150);
    gtk_adjustment_set_value(v, 60); // as the user
    EXPECT_FLOAT_EQ(scroll->GetScrollPosition().y, 60);

    GtkListBox* box = GTK_LIST_BOX(qelui::gtk::GetWidget(*list));
    list->SelectItem(1);
    qelui::gtk::testing::Flush();
    ASSERT_NE(gtk_list_box_get_selected_row(box), nullptr);
    EXPECT_EQ(gtk_list_box_row_get_index(gtk_list_box_get_selected_row(box)), 1);
    EXPECT_EQ(listChanges, 0);
    gtk_list_box_select_row(box, gtk_list_box_get_row_at_index(box, 2)); // as the user
    EXPECT_EQ(list->GetSelectedIndex(), 2);
    EXPECT_EQ(listChanges, 1);
    qelui::gtk::Hide(*window);
}

// With nothing queued, the small dialogs and menus are GTK's: a message
// box answered No, a file dialog showing its filters (opened from a posted
// call, so the run nests inside the loop's own dispatch), an input box and
// a context menu.
TEST_F(GtkViewTest, SmallDialogsAndMenusAreGtks)
{
    namespace dlg = qelui::dialogs;
    QDR::UILoop::Post([] {
        GtkWidget* box = ShownToplevel(GTK_TYPE_MESSAGE_DIALOG);
        ASSERT_NE(box, nullptr);
        gchar* text = nullptr;
        g_object_get(box, "text", &text, nullptr);
        EXPECT_STREQ(text, "Replace it?");
        g_free(text);
        EXPECT_TRUE(gtk_widget_has_default(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), dlg::kButtonNo)));
        EXPECT_NE(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), dlg::kButtonYes), nullptr);
        EXPECT_EQ(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), dlg::kButtonCancel), nullptr);
        gtk_dialog_response(GTK_DIALOG(box), dlg::kButtonNo);
    });
    EXPECT_EQ(dlg::messagebox::Messagebox(nullptr, u"Title", u"Replace it?", dlg::kButtonYes | dlg::kButtonNo,
                                          dlg::kButtonNo, dlg::kIconQuestion, nullptr),
              dlg::kButtonNo);

    std::vector<std::string> filterNames;
    int32_t fileResponse = -1;
    QDR::UILoop::Post([&] {
        QDR::UILoop::Post([&] {
            GtkWidget* chooser = ShownToplevel(GTK_TYPE_FILE_CHOOSER_DIALOG);
            ASSERT_NE(chooser, nullptr);
            GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
            for (GSList* f = filters; f != nullptr; f = f->next)
                filterNames.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
            g_slist_free(filters);
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        });
        dlg::OS_FileOpenDialog open(nullptr, {{u"Movies (*.mov)", u"mov;mp4", u"mov"}, {u"All files", u"*", u""}}, 0,
                                    0);
        fileResponse = open.RunModal();
        qelui::view::QuitLoop();
    });
    qelui::view::RunLoop();
    EXPECT_EQ(fileResponse, 0);
    EXPECT_EQ(filterNames, (std::vector<std::string>{"Movies (*.mov)", "All files"}));

    QDR::UILoop::Post([] {
        GtkWidget* dialog = ShownToplevel(GTK_TYPE_DIALOG);
        ASSERT_NE(dialog, nullptr);
        GtkWidget* entry = nullptr;
        GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))));
        for (GList* c = children; c != nullptr; c = c->next)
            if (GTK_IS_ENTRY(c->data))
                entry = GTK_WIDGET(c->data);
        g_list_free(children);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "old");
        gtk_entry_set_text(GTK_ENTRY(entry), "new name");
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    });
    zereviz::UTF16String text = u"old";
    EXPECT_TRUE(dlg::SimpleInputBox(nullptr, u"Rename", u"Name:", text, 0, nullptr));
    EXPECT_EQ(text, u"new name");

    NodeRef<OS_Window> window(new OS_Window("menuOwner"));
    window->UI_SetLocalRectF(Rect{0, 0, 200, 100});
    qelui::gtk::Show(*window);
    qelui::gtk::testing::Flush();
    auto menu = qelui::utility::CreateOSMenu();
    menu->AppendItem(u"Open", 7);
    menu->AppendItem(u"Gone", 8, false, false);
    bool disabledShown = false;
    QDR::UILoop::Post([&] {
        GtkWidget* shown = qelui::gtk::testing::ShownMenu();
        ASSERT_NE(shown, nullptr);
        GList* items = gtk_container_get_children(GTK_CONTAINER(shown));
        ASSERT_EQ(g_list_length(items), 2u);
        disabledShown = !gtk_widget_get_sensitive(GTK_WIDGET(g_list_nth_data(items, 1)));
        gtk_menu_shell_activate_item(GTK_MENU_SHELL(shown), GTK_WIDGET(g_list_nth_data(items, 0)), TRUE);
        g_list_free(items);
    });
    EXPECT_EQ(UI_DoContextMenu(menu, window.get(), {20, 20}), 7);
    EXPECT_TRUE(disabledShown);
    qelui::gtk::Hide(*window);
}

// A caller-driven progress dialog shows as a GTK dialog at each modal turn,
// with its bar and a Cancel button the user can press; it goes when ended.
TEST_F(GtkViewTest, ProgressDialogShowsAndCancels)
{
    NodeRef<qelui::dialogs::UI_ProgressDialog> held(
        new qelui::dialogs::UI_ProgressDialog(paintrig::Make<paintrig::Supplier>(), u"Working", u"Step", nullptr));
    auto& progress = *held;
    progress.BeginModal();
    progress.SetProgress(25, 100, u"A quarter");
    progress.ModalTurn();
    GtkWidget* shown = qelui::gtk::GetWidget(progress);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(GTK_IS_DIALOG(shown));
    GtkWidget* bar = qelui::gtk::GetWidget(*progress.GetProgressBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar)), 0.25);
    GtkWidget* cancel = qelui::gtk::GetWidget(*progress.UI_FindNode(qelui::dialogs::kProgressCancelIdentifier));
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(progress.WasCancelled());
    gtk_button_clicked(GTK_BUTTON(cancel));
    EXPECT_TRUE(progress.WasCancelled());
    progress.EndModal();
    qelui::gtk::testing::Flush();
    EXPECT_EQ(qelui::gtk::GetWidget(progress), nullptr);
}

// The model's cursor shows on the window (a standard one by name, a library
// one from its picture), an input capture grabs the pointer until it ends,
// and UI_UpdateNow draws before it returns.
TEST_F(GtkViewTest, CursorsGrabsAndDrawingNow)
{
    struct Counting final : UI_SubView {
        using UI_SubView::UI_SubView;
        bool UI_SupportsPaintrig() const override { return true; }
        void UI_Draw(paintrig::Paintrig&) override { ++draws; }
        int draws = 0;
    };
    NodeRef<OS_Window> window(new OS_Window("cursors"));
    window->UI_SetLocalRectF(Rect{0, 0, 200, 100});
    auto* counting = Add(*window, new Counting("counting"), {10, 10, 50, 50});
    qelui::gtk::Show(*window);
    qelui::gtk::testing::CaptureWindow(*window);
    UI_NodeManager* manager = UI_NodeManager::Get(false);

    manager->GetResourceManager()->DisplayCursor(kCursorIBeam);
    qelui::gtk::Sync();
    EXPECT_EQ(qelui::gtk::testing::CursorName(*window), "text");
    GdkCursor* cursor = gdk_window_get_cursor(gtk_widget_get_window(qelui::gtk::GetWidget(*window)));
    ASSERT_NE(cursor, nullptr);
    std::vector<uint8_t> picture(4 * 4 * 4, 0xFF);
    manager->RecordCursor(22000, nullptr, CursorImage{4, 4, {1, 2}}, picture);
    qelui::gtk::Sync();
    EXPECT_EQ(qelui::gtk::testing::CursorName(*window), "picture");
    cursor = gdk_window_get_cursor(gtk_widget_get_window(qelui::gtk::GetWidget(*window)));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(gdk_cursor_get_cursor_type(cursor), GDK_CURSOR_IS_PIXMAP);
    manager->GetResourceManager()->DisplayCursor(kCursorArrow);
    qelui::gtk::Sync();

    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    struct Holding final : InputCapture {
        using InputCapture::InputCapture;
        bool HandleMouseEvent(const MouseEvent&) override { return true; }
    };
    manager->BeginInputCapture(std::make_unique<Holding>(UI_NodeRef(counting), MouseEvent()));
    qelui::gtk::Sync();
    EXPECT_TRUE(qelui::gtk::testing::PointerGrabbed());
    EXPECT_TRUE(gdk_display_device_is_grabbed(gdk_display_get_default(), gdk_seat_get_pointer(seat)));
    manager->EndInputCapture(false);
    qelui::gtk::testing::Flush();
    gdk_display_sync(gdk_display_get_default());
    qelui::gtk::testing::Flush();
    EXPECT_FALSE(qelui::gtk::testing::PointerGrabbed());
    EXPECT_FALSE(gdk_display_device_is_grabbed(gdk_display_get_default(), gdk_seat_get_pointer(seat)));

    const int before = counting->draws;
    counting->UI_Invalidate();
    counting->UI_UpdateNow();
    EXPECT_GT(counting->draws, before) << "drawn before UI_UpdateNow returned, with no loop turn";
    qelui::gtk::Hide(*window);
}

namespace {

// A scroll view that draws a block at a content position itself.
class DrawnScroll final : public controls::UI_ScrollView {
public:
    DrawnScroll() : UI_ScrollView(controls::kScrollVertical, "drawnScroll") {}
    bool UI_SupportsPaintrig() const override { return true; }
    void UI_Draw(paintrig::Paintrig& draw) override
    {
        draw.GetSurface()->PushState();
        draw.GetSurface()->Transform(GetContentView()->UI_GetLocalToParentMatrix());
        draw.GetSurface()->PaintRect({1, 0, 0, 1}, Rect{20, 20, 60, 30});
        draw.GetSurface()->PopState();
        UI_ScrollView::UI_Draw(draw);
    }
};

// A scroll view's own drawing shows under its content's widgets.
TEST_F(GtkViewTest, DrawnScrollViewShowsUnderItsContent)
{
    NodeRef<OS_Window> window(new OS_Window("drawn"));
    window->UI_SetLocalRectF(Rect{0, 0, 400, 300});
    auto* scroll = Add(*window, new DrawnScroll(), {10, 10, 200, 100});
    Add(*scroll->GetContentView(), new controls::UI_TextButton("over", u"Over"), {50, 25, 60, 20});
    scroll->UpdateScrollView();
    qelui::gtk::Show(*window);
    qelui::gtk::testing::Flush();
    auto red = [](const qelui::render::RenderedImage& shot, int x, int y) {
        const uint8_t* p = shot.At(x, y);
        return p[2] > 200 && p[1] < 40 && p[0] < 40;
    };
    const auto shot = qelui::gtk::testing::CaptureWindow(*window);
    // The block at (10 + 20, 10 + 20), 60 x 30; the button's widget over it.
    EXPECT_TRUE(red(shot, 35, 35));
    EXPECT_TRUE(red(shot, 85, 55));
    EXPECT_FALSE(red(shot, 25, 35));
    EXPECT_FALSE(red(shot, 35, 65));
    EXPECT_FALSE(red(shot, 80, 45)) << "the button lies over the drawing";
    qelui::gtk::Hide(*window);
}

} // namespace

namespace {

// A widget's frame in the window's content, as the model's frames are.
Rect AllocationInContent(GtkWidget* widget, const OS_Window& window)
{
    GtkWidget* content = qelui::gtk::testing::WidgetFor(window);
    content = content != nullptr && GTK_IS_BIN(content) ? gtk_bin_get_child(GTK_BIN(content)) : content;
    if (content != nullptr && GTK_IS_BOX(content)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(content));
        content = GTK_WIDGET(g_list_last(children)->data);
        g_list_free(children);
    }
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(widget, content, 0, 0, &x, &y);
    return {float(x), float(y), float(a.width), float(a.height)};
}

} // namespace

// Rows and their cell controls come and go with the tree's rows: a row that
// becomes visible gets its controls' widgets at their model frames, a row
// removed or scrolled away takes them along.
TEST_F(GtkViewTest, RowCellsComeAndGoWithTheRows)
{
    using namespace qelui::controls;
    NodeRef<OS_Window> window(new OS_Window("rows"));
    window->UI_SetLocalRectF(Rect{0, 0, 400, 200});
    auto* tree = Add(*window, new UI_MultiColumnTree(2, 21, "tree"), {10, 10, 300, 110});
    std::vector<UI_Node*> buttons;
    tree->SetRowVisibilityChangedCallback([&buttons](const UI_MultiColumnTreeRowPtr& row) {
        if (!row->IsVisible() || row->GetCellView(1)->UI_GetChildCount() > 0)
            return;
        auto* button = Add(*row->GetCellView(1), new UI_TextButton("cell", u"Set"), {2, 1, 60, 18});
        buttons.push_back(button);
    });
    qelui::gtk::Show(*window);
    qelui::gtk::testing::Flush();
    EXPECT_TRUE(buttons.empty());

    for (int i = 0; i < 8; ++i)
        tree->AppendRow(UI_MultiColumnTreeRowPtr(new UI_MultiColumnTreeRow()));
    // Laid out and drawn.
    qelui::gtk::testing::CaptureWindow(*window);
    ASSERT_FALSE(buttons.empty());
    size_t shown = 0;
    for (UI_Node* button : buttons) {
        GtkWidget* w = qelui::gtk::testing::WidgetFor(*button);
        if (button->UI_GetWindow() == nullptr) {
            EXPECT_EQ(w, nullptr);
            continue;
        }
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(G_OBJECT_TYPE_NAME(w), "GtkButton");
        EXPECT_TRUE(gtk_widget_get_mapped(w));
        const Rect model =
            paintrig::MapRect(button->UI_GetSelfToSpecificParentMatrix(window.get()), button->UI_GetLocalRectF(false));
        const Rect gtk = AllocationInContent(w, *window);
        EXPECT_NEAR(gtk.left, model.left, 1);
        EXPECT_NEAR(gtk.top, model.top, 1);
        EXPECT_NEAR(gtk.width, model.width, 1);
        EXPECT_NEAR(gtk.height, model.height, 1);
        ++shown;
    }
    EXPECT_GT(shown, 0u);

    // The first row goes: its button's widget goes with it.
    UI_NodeRef first(buttons.front());
    ASSERT_TRUE(tree->RemoveRow(tree->GetRow(0).get()));
    qelui::gtk::testing::Flush();
    EXPECT_EQ(first->UI_GetWindow(), nullptr);
    EXPECT_EQ(qelui::gtk::testing::WidgetFor(*first), nullptr);
    qelui::gtk::Hide(*window);
}

// Rows added by a burst of posted calls, each scrolling its row into view
// and updating the window now (as the queue adds its rows): while calls
// still wait, the update is left to the loop's turn that delivers them, so
// rows that only scroll through get no widgets; the last one draws at once,
// and the model never draws the window itself.
TEST_F(GtkViewTest, UpdateNowInABurstLeavesTheWidgetsToItsEnd)
{
    using namespace qelui::controls;
    NodeRef<OS_Window> window(new OS_Window("burst"));
    window->UI_SetLocalRectF(Rect{0, 0, 400, 200});
    auto* tree = Add(*window, new UI_MultiColumnTree(2, 21, "tree"), {10, 10, 300, 110});
    std::vector<UI_NodeRef> buttons;
    tree->SetRowVisibilityChangedCallback([&buttons](const UI_MultiColumnTreeRowPtr& row) {
        if (!row->IsVisible() || row->GetCellView(1)->UI_GetChildCount() > 0)
            return;
        buttons.emplace_back(Add(*row->GetCellView(1), new UI_TextButton("cell", u"Set"), {2, 1, 60, 18}));
    });
    qelui::gtk::Show(*window);
    qelui::gtk::testing::Flush();
    const size_t updates = window->GetUpdateCount();
    constexpr int kRows = 200;
    // For each call: whether the newest row's button had a widget once the
    // window was updated.
    std::vector<bool> hadWidget;
    for (int i = 0; i < kRows; ++i)
        QDR::UILoop::Post([&] {
            UI_MultiColumnTreeRowPtr row(new UI_MultiColumnTreeRow());
            tree->AppendRow(row);
            tree->ScrollRowIntoView(row.get());
            window->UI_Invalidate();
            window->UI_UpdateNow();
            UI_Node* newest = row->GetCellView(1)->UI_GetChild(0);
            hadWidget.push_back(newest != nullptr && qelui::gtk::testing::WidgetFor(*newest) != nullptr);
        });
    qelui::gtk::testing::Flush();
    ASSERT_EQ(hadWidget.size(), size_t(kRows));
    EXPECT_EQ(std::count(hadWidget.begin(), hadWidget.end() - 1, true), 0) << "rows scrolled through got widgets";
    EXPECT_TRUE(hadWidget.back()) << "the last update did not bring the window up to date";
    EXPECT_EQ(window->GetUpdateCount(), updates) << "the model drew the window itself";
    // Every row in view at the end has its button on screen, at its row.
    qelui::gtk::testing::CaptureWindow(*window);
    size_t shown = 0;
    for (const UI_NodeRef& button : buttons) {
        GtkWidget* w = qelui::gtk::testing::WidgetFor(*button);
        if (button->UI_GetWindow() == nullptr) {
            EXPECT_EQ(w, nullptr);
            continue;
        }
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(gtk_widget_get_mapped(w));
        const Rect model =
            paintrig::MapRect(button->UI_GetSelfToSpecificParentMatrix(window.get()), button->UI_GetLocalRectF(false));
        EXPECT_NEAR(AllocationInContent(w, *window).top, model.top, 1);
        ++shown;
    }
    EXPECT_GE(shown, 4u);
    qelui::gtk::Hide(*window);
}

// The application's menu as the window's menu bar: items send their
// commands, are enabled as the command query rules when their menu opens,
// and follow the model's removals and insertions; the content keeps its
// frames below the bar.
TEST_F(GtkViewTest, MenuBarSendsCommandsAndFollowsTheModel)
{
    using namespace qelui::controls;
    NodeRef<OS_Window> window(new OS_Window("menus"));
    window->UI_SetLocalRectF(Rect{0, 0, 300, 120});
    auto* button = Add(*window, new UI_TextButton("go", u"Go"), {20, 30, 80, 24});
    auto file = qelui::utility::CreateOSMenu();
    file->AppendItem(u"Add...", 50001);
    file->AppendSeparator();
    file->AppendItem(u"Start Queue", 50003);
    file->AppendItem(u"Stop Current File", 50004);
    auto edit = qelui::utility::CreateOSMenu();
    edit->AppendItem(u"Undo", 50043, false, false);
    auto menu = qelui::utility::CreateOSMenu();
    menu->AppendSubMenu(u"File", file);
    menu->AppendSubMenu(u"Edit", edit);
    std::vector<int32_t> sent;
    std::map<int32_t, bool> rules = {{50004, false}};
    qelui::gtk::SetMenuBar(
        *window, menu, [&sent](int32_t command) { sent.push_back(command); },
        [&rules](int32_t command, bool& enabled) {
            auto it = rules.find(command);
            if (it == rules.end())
                return false;
            enabled = it->second;
            return true;
        });
    qelui::gtk::Show(*window);
    qelui::gtk::testing::CaptureWindow(*window);
    ASSERT_NE(qelui::gtk::MenuBarOf(*window), nullptr);

    using Entries = std::vector<std::string>;
    EXPECT_EQ(qelui::gtk::testing::MenuEntries(*window, 0),
              (Entries{"Add...:50001", "-", "Start Queue:50003", "Stop Current File:50004"}));
    EXPECT_EQ(qelui::gtk::testing::MenuEntries(*window, 1), (Entries{"Undo:50043 (off)"}));
    qelui::gtk::testing::OpenMenu(*window, 0);
    EXPECT_EQ(qelui::gtk::testing::MenuEntries(*window, 0)[3], "Stop Current File:50004 (off)")
        << "the query rules when the menu opens";
    qelui::gtk::testing::CloseMenus(*window);
    EXPECT_TRUE(qelui::gtk::testing::ChooseMenuItem(*window, 50003));
    EXPECT_FALSE(qelui::gtk::testing::ChooseMenuItem(*window, 50004));
    EXPECT_FALSE(qelui::gtk::testing::ChooseMenuItem(*window, 50043));
    EXPECT_EQ(sent, std::vector<int32_t>{50003});

    // Start Queue swapped for Stop Queue in place, as a running queue has it.
    file->RemoveItem(2);
    qelui::utility::OS_MenuItem stop;
    stop.text = u"Stop Queue";
    stop.command = 50127;
    file->InsertItem(2, stop);
    rules[50004] = true;
    qelui::gtk::testing::Flush();
    qelui::gtk::testing::OpenMenu(*window, 0);
    EXPECT_EQ(qelui::gtk::testing::MenuEntries(*window, 0),
              (Entries{"Add...:50001", "-", "Stop Queue:50127", "Stop Current File:50004"}));
    qelui::gtk::testing::CloseMenus(*window);
    EXPECT_TRUE(qelui::gtk::testing::ChooseMenuItem(*window, 50127));
    EXPECT_EQ(sent, (std::vector<int32_t>{50003, 50127}));

    // A button's text follows the model (the queue's Start and Stop button).
    button->SetText(u"Stop Queue");
    qelui::gtk::testing::Flush();
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(qelui::gtk::testing::WidgetFor(*button))), "Stop Queue");

    // Below the bar the content keeps the model's frames.
    GtkAllocation content;
    gtk_widget_get_allocation(qelui::gtk::ContentOf(*window), &content);
    EXPECT_EQ(content.width, 300);
    EXPECT_EQ(content.height, 120);
    const Rect frame = AllocationInContent(qelui::gtk::testing::WidgetFor(*button), *window);
    EXPECT_NEAR(frame.left, 20, 1);
    EXPECT_NEAR(frame.top, 30, 1);
    qelui::gtk::Hide(*window);
    EXPECT_EQ(qelui::gtk::MenuBarOf(*window), nullptr);
}

#include "RealInput.h"
#include "qelui/dialogs/PagedDialog.h"

namespace {

using qelui::gtk::testing::OnUi;
using qelui::gtk::testing::PlacedPoint;
using qelui::gtk::testing::RealInput;
using qelui::gtk::testing::ScreenPointOf;
using qelui::gtk::testing::WaitOnUi;

// Runs the test's script on a thread of its own, with real input, while
// the UI thread runs `run` (a modal run, or the loop until the script
// ends). `end` runs on the UI thread once the script is over, however it
// ended, so the run never outlives it.
void WithRealInput(const std::function<void(RealInput&)>& script, const std::function<void()>& run,
                   const std::function<void()>& end)
{
    std::atomic<bool> over{false};
    std::thread driver([&] {
        try {
            RealInput input;
            script(input);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        OnUi([&] {
            end();
            return 0;
        });
        over = true;
    });
    run();
    // The script may still look after the run ended: the loop keeps going.
    while (!over)
        g_main_context_iteration(nullptr, TRUE);
    driver.join();
}

// Runs the loop until the script ends.
void WithRealInput(const std::function<void(RealInput&)>& script)
{
    WithRealInput(
        script, [] { qelui::view::RunLoop(); }, [] { qelui::view::QuitLoop(); });
}

void CollectWidgets(GtkWidget* widget, GType type, std::vector<GtkWidget*>& out)
{
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type))
        out.push_back(widget);
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c != nullptr; c = c->next)
            CollectWidgets(GTK_WIDGET(c->data), type, out);
        g_list_free(children);
    }
}

class CheckPage final : public qelui::dialogs::UI_PageBase {
public:
    CheckPage(uint32_t id, const std::u16string& title, std::vector<std::string>& events)
        : UI_PageBase(id, title), mEvents(events), mName(zereviz::utility::UTF16to8(title))
    {
        mRoot->UI_SetLocalRectF({0, 0, 260, 120});
        mCheck = new controls::UI_Checkbox(mName + "-check", title + u" switch");
        mCheck->UI_SetLocalRectF({10, 10, 200, 20});
        mRoot->ChildPushBack(UI_NodeRef(mCheck));
    }
    UI_NodeRef GetRoot() override { return mRoot; }
    void Accept() override { mEvents.push_back(mName + " accept " + std::to_string(mCheck->GetValue())); }
    void Cancel() override { mEvents.push_back(mName + " cancel"); }
    controls::UI_Checkbox* mCheck;

private:
    std::vector<std::string>& mEvents;
    std::string mName;
    UI_NodeRef mRoot{new UI_SubView("pageRoot")};
};

} // namespace

// A paged dialog on screen: the list's rows show the page titles (a row
// that is a static text), a real click on a row shows its page, a click on
// its check box and on OK end the run with the pages' accepts.
TEST_F(GtkViewTest, PagedDialogShowsTitlesAndTakesRealClicks)
{
    std::vector<std::string> events;
    NodeRef<qelui::dialogs::UI_PagedDialog> dialog(new qelui::dialogs::UI_PagedDialog({}, u"Preferences", nullptr));
    NodeRef<CheckPage> general(new CheckPage(1, u"General", events)), media(new CheckPage(2, u"Media", events));
    dialog->AddPage(qelui::dialogs::UI_PageBasePtr(general.get()));
    dialog->AddPage(qelui::dialogs::UI_PageBasePtr(media.get()));
    dialog->UpdateDialogSizes();
    dialog->SetActivePage(1);
    std::vector<std::string> titles;
    int32_t response = -1;
    WithRealInput(
        [&](RealInput& input) {
            ASSERT_TRUE(WaitOnUi([&] { return qelui::gtk::testing::IsMapped(*dialog); }));
            titles = OnUi([&] {
                std::vector<GtkWidget*> labels;
                CollectWidgets(qelui::gtk::GetWidget(*dialog->GetPageList()), GTK_TYPE_LABEL, labels);
                std::vector<std::string> texts;
                for (GtkWidget* l : labels)
                    if (gtk_widget_get_mapped(l))
                        texts.emplace_back(gtk_label_get_text(GTK_LABEL(l)));
                return texts;
            });
            input.Click(
                PlacedPoint([&] { return qelui::gtk::GetWidget(*dialog->GetPageList()->GetItem(1)->GetRow()); }));
            ASSERT_TRUE(WaitOnUi([&] { return dialog->GetActivePageIndex() == 1; }));
            input.Click(PlacedPoint([&] { return qelui::gtk::GetWidget(*media->mCheck); }, 6));
            EXPECT_TRUE(WaitOnUi([&] { return media->mCheck->GetValue() != 0; }));
            std::vector<GtkWidget*> buttons;
            input.Click(OnUi([&] {
                CollectWidgets(qelui::gtk::GetWidget(*dialog), GTK_TYPE_BUTTON, buttons);
                for (GtkWidget* b : buttons)
                    if (GTK_IS_BUTTON(b) && gtk_button_get_label(GTK_BUTTON(b)) != nullptr &&
                        std::string(gtk_button_get_label(GTK_BUTTON(b))) == "OK")
                        return ScreenPointOf(b);
                throw std::runtime_error("no OK button");
            }));
            EXPECT_TRUE(WaitOnUi([&] { return dialog->IsClosed(); }));
        },
        [&] { response = dialog->RunModalAndProcessResponse(true); },
        [&] {
            if (!dialog->IsClosed())
                dialog->PostClose();
        });
    EXPECT_EQ(titles, (std::vector<std::string>{"General", "Media"}));
    EXPECT_EQ(response, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"General accept 0", "Media accept 1"}));
}

// Typed with real keys: the entry keeps what is typed through the loop's
// catch-ups, the model hears each edit (begin, then one per edit) before
// Return commits; a number edit takes its typed number on leaving it.
TEST_F(GtkViewTest, TypedTextStaysAndTheModelHearsEachEdit)
{
    NodeRef<OS_Window> window(new OS_Window("typing"));
    window->UI_SetLocalRectF(Rect{40, 40, 320, 120});
    auto* name = Add(*window, new controls::UI_TextEdit("name"), {10, 10, 200, 24});
    name->SetValue(u"Copy of Preset");
    auto* number = Add(*window, new controls::UI_NumberEdit("number"), {10, 50, 120, 24});
    number->SetMinMax(0, 1000);
    number->SetNumberFormat(controls::kNumberInteger);
    number->SetValue(5);
    std::vector<int32_t> kinds;
    int changes = 0;
    name->NotifyWhenChangedInteractively(
        [&](const controls::UI_InteractiveControlChangedMessage& m) { kinds.push_back(m.GetChangeMessage()); });
    name->NotifyWhenChanged([&](const controls::ChangedMessage&) { ++changes; });
    qelui::gtk::Show(*window);
    std::string shownWhileTyping, modelWhileTyping;
    WithRealInput([&](RealInput& input) {
        ASSERT_TRUE(WaitOnUi([&] { return qelui::gtk::testing::IsMapped(*window); }));
        input.Click(PlacedPoint([&] { return qelui::gtk::GetWidget(*name); }));
        // Select all with the keyboard, then type over it.
        input.Key(XK_a, false, true);
        input.Type("My preset");
        // Once the model has heard it all, many catch-ups of the view later
        // the typed text is still there.
        WaitOnUi([&] { return zereviz::utility::UTF16to8(name->GetValue()) == "My preset"; });
        for (int pass = 0; pass < 20; ++pass)
            OnUi([] {
                qelui::gtk::testing::Flush();
                return 0;
            });
        OnUi([&] {
            shownWhileTyping = gtk_entry_get_text(GTK_ENTRY(qelui::gtk::GetWidget(*name)));
            modelWhileTyping = zereviz::utility::UTF16to8(name->GetValue());
            return 0;
        });
        input.Key(XK_Return);
        ASSERT_TRUE(WaitOnUi([&] { return changes == 1; }));
        // The number typed, then the focus moved away.
        input.Click(OnUi([&] { return ScreenPointOf(qelui::gtk::GetWidget(*number)); }));
        input.Key(XK_a, false, true);
        input.Type("250");
        input.Click(OnUi([&] { return ScreenPointOf(qelui::gtk::GetWidget(*name)); }));
        EXPECT_TRUE(WaitOnUi([&] { return number->GetValue() == 250; })) << number->GetValue();
    });
    EXPECT_EQ(shownWhileTyping, "My preset");
    EXPECT_EQ(modelWhileTyping, "My preset");
    EXPECT_EQ(zereviz::utility::UTF16to8(name->GetValue()), "My preset");
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.front(), controls::kChangeBegin);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), controls::kChangeContinue) >= 9, true)
        << "one edit per typed character";
    EXPECT_EQ(kinds.back(), controls::kChangeFinish);
    EXPECT_EQ(changes, 1);
    // A value the program sets while nobody types shows at once.
    name->SetValue(u"Set by the program");
    qelui::gtk::testing::Flush();
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(qelui::gtk::GetWidget(*name))), "Set by the program");
    qelui::gtk::Hide(*window);
}

// A pop-up's rows follow the model's items whenever they change: new items,
// a separator drawn as one, a disabled item that cannot be chosen, and the
// model's selection.
TEST_F(GtkViewTest, PopupRowsFollowTheModel)
{
    NodeRef<OS_Window> window(new OS_Window("popups"));
    window->UI_SetLocalRectF(Rect{0, 0, 300, 80});
    auto* popup = Add(*window, new controls::UI_Popup("preset"), {10, 10, 200, 24});
    popup->AddItem(u"Custom");
    popup->AddSeparator();
    popup->AddItem(u"Edit Export Settings...");
    popup->SetSelectedIndex(0);
    qelui::gtk::Show(*window);
    qelui::gtk::testing::Flush();
    GtkComboBox* combo = GTK_COMBO_BOX(qelui::gtk::GetWidget(*popup));
    auto rows = [&] {
        std::vector<std::string> out;
        GtkTreeModel* model = gtk_combo_box_get_model(combo);
        GtkTreeIter it;
        for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
            gchar* text = nullptr;
            gboolean sensitive = FALSE, separator = FALSE;
            gtk_tree_model_get(model, &it, 0, &text, 2, &sensitive, 3, &separator, -1);
            out.push_back(separator ? "-" : std::string(text != nullptr ? text : "") + (sensitive ? "" : " (off)"));
            g_free(text);
        }
        return out;
    };
    using Rows = std::vector<std::string>;
    EXPECT_EQ(rows(), (Rows{"Custom", "-", "Edit Export Settings..."}));
    EXPECT_EQ(gtk_combo_box_get_active(combo), 0);

    // A preset saved: the model's items change after the widget was made.
    popup->SetItems({{u"Custom", 0, true, false},
                     {u"", 1, false, true},
                     {u"My preset", 2, false, false},
                     {u"Edit Export Settings...", 3, false, false}});
    popup->SetSelectedIndex(2);
    qelui::gtk::testing::Flush();
    EXPECT_EQ(rows(), (Rows{"Custom (off)", "-", "My preset", "Edit Export Settings..."}));
    EXPECT_EQ(gtk_combo_box_get_active(combo), 2);

    // Chosen with real clicks in the pop-up's menu: the disabled item is
    // off and takes no click, the enabled one is chosen.
    int changes = 0;
    popup->NotifyWhenChanged([&](const controls::ChangedMessage&) { ++changes; });
    auto shownMenuItems = [&] {
        std::vector<GtkWidget*> items;
        GList* all = gtk_window_list_toplevels();
        for (GList* w = all; w != nullptr; w = w->next)
            if (gtk_widget_get_mapped(GTK_WIDGET(w->data)) && GTK_WIDGET(w->data) != qelui::gtk::GetWidget(*window))
                CollectWidgets(GTK_WIDGET(w->data), GTK_TYPE_MENU_ITEM, items);
        g_list_free(all);
        return items;
    };
    std::vector<std::string> menu;
    WithRealInput([&](RealInput& input) {
        ASSERT_TRUE(WaitOnUi([&] { return qelui::gtk::testing::IsMapped(*window); }));
        for (const char* choose : {"Custom", "Edit Export Settings..."}) {
            input.Click(PlacedPoint([&] { return GTK_WIDGET(combo); }));
            ASSERT_TRUE(WaitOnUi([&] { return shownMenuItems().size() == 4; }));
            menu = OnUi([&] {
                std::vector<std::string> out;
                for (GtkWidget* item : shownMenuItems()) {
                    std::vector<GtkWidget*> views;
                    CollectWidgets(item, GTK_TYPE_CELL_VIEW, views);
                    std::string text = "-";
                    if (!GTK_IS_SEPARATOR_MENU_ITEM(item) && !views.empty()) {
                        GtkTreePath* path = gtk_cell_view_get_displayed_row(GTK_CELL_VIEW(views.front()));
                        GtkTreeIter it;
                        gchar* t = nullptr;
                        if (path != nullptr && gtk_tree_model_get_iter(gtk_combo_box_get_model(combo), &it, path))
                            gtk_tree_model_get(gtk_combo_box_get_model(combo), &it, 0, &t, -1);
                        text = t != nullptr ? t : "";
                        g_free(t);
                        if (path != nullptr)
                            gtk_tree_path_free(path);
                    }
                    // GTK's separator items are never sensitive.
                    out.push_back(text + (text == "-" || gtk_widget_get_sensitive(item) ? "" : " (off)"));
                }
                return out;
            });
            const std::string wanted = choose;
            input.Click(OnUi([&] {
                for (GtkWidget* item : shownMenuItems()) {
                    std::vector<GtkWidget*> views;
                    CollectWidgets(item, GTK_TYPE_CELL_VIEW, views);
                    GtkTreePath* path =
                        views.empty() ? nullptr : gtk_cell_view_get_displayed_row(GTK_CELL_VIEW(views.front()));
                    const int index = path != nullptr ? gtk_tree_path_get_indices(path)[0] : -1;
                    if (path != nullptr)
                        gtk_tree_path_free(path);
                    if (index == popup->FindStringExact(zereviz::utility::UTF8to16(wanted)))
                        return ScreenPointOf(item);
                }
                throw std::runtime_error("no menu item " + wanted);
            }));
            if (wanted == "Custom") {
                // An item that is off keeps the menu open; Escape closes it.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                EXPECT_EQ(OnUi([&] { return popup->GetSelectedIndex(); }), 2);
                input.Key(XK_Escape);
                ASSERT_TRUE(WaitOnUi([&] { return shownMenuItems().empty(); }));
            } else {
                EXPECT_TRUE(WaitOnUi([&] { return popup->GetSelectedIndex() == 3; }));
            }
        }
    });
    EXPECT_EQ(menu, (Rows{"Custom (off)", "-", "My preset", "Edit Export Settings..."}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(gtk_combo_box_get_active(combo), 3);
    popup->DeleteAllItems();
    qelui::gtk::testing::Flush();
    EXPECT_EQ(rows(), Rows{});
    EXPECT_EQ(gtk_combo_box_get_active(combo), -1);
    qelui::gtk::Hide(*window);
}

// The widgets draw in the font the model measures with: a label's and a
// button's text on screen are as wide as the model measures them, at the
// default size and at a node's own size.
TEST_F(GtkViewTest, WidgetsDrawInTheFontTheModelMeasures)
{
    NodeRef<OS_Window> window(new OS_Window("fonts"));
    window->UI_SetLocalRectF(Rect{0, 0, 400, 130});
    auto* plain = Add(*window, new controls::UI_StaticText("plain", u"Start Queue"), {10, 10, 300, 20});
    auto* small = Add(*window, new controls::UI_StaticText("small", u"Message Settings"), {10, 40, 300, 20});
    small->UI_SetFontSize(11);
    // A long text: advances rounded to whole pixels would add up here.
    auto* longer = Add(*window, new controls::UI_StaticText("long", u"Start queue automatically when idle for:"),
                       {10, 96, 380, 20});
    auto* button = Add(*window, new controls::UI_TextButton("button", u"Settings..."), {10, 70, 200, 24});
    qelui::gtk::Show(*window);
    qelui::gtk::testing::Flush();
    auto shownWidth = [](GtkWidget* label) {
        int width = 0, height = 0;
        pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(label)), &width, &height);
        return width;
    };
    for (controls::UI_StaticText* text : {plain, small, longer}) {
        SCOPED_TRACE(text->UI_GetIdentifier());
        EXPECT_NEAR(shownWidth(qelui::gtk::GetWidget(*text)), text->GetTextWidth(), 1.0);
    }
    GtkWidget* buttonLabel = gtk_bin_get_child(GTK_BIN(qelui::gtk::GetWidget(*button)));
    ASSERT_TRUE(GTK_IS_LABEL(buttonLabel));
    controls::UI_StaticText same("same", u"Settings...");
    EXPECT_NEAR(shownWidth(buttonLabel), same.GetTextWidth(), 1.0);
    qelui::gtk::Hide(*window);
}

// A disclosure triangle keeps to its small frame, so it does not cover the
// first letters of the heading beside it.
TEST_F(GtkViewTest, DisclosureTriangleKeepsToItsFrame)
{
    NodeRef<OS_Window> window(new OS_Window("triangles"));
    window->UI_SetLocalRectF(Rect{0, 0, 300, 60});
    auto* closed = Add(*window, new controls::UI_DisclosureTriangleButton("closed"), {20, 16.5f, 14, 14});
    auto* open = Add(*window, new controls::UI_DisclosureTriangleButton("open"), {20, 36.5f, 14, 14});
    open->SetValue(1);
    Add(*window, new controls::UI_StaticText("heading", u"Export Settings"), {36, 14, 200, 18});
    qelui::gtk::Show(*window);
    qelui::gtk::testing::Flush();
    for (controls::UI_DisclosureTriangleButton* triangle : {closed, open}) {
        SCOPED_TRACE(triangle->UI_GetIdentifier());
        GtkAllocation a;
        gtk_widget_get_allocation(qelui::gtk::GetWidget(*triangle), &a);
        EXPECT_EQ(a.x, 20);
        EXPECT_LE(a.x + a.width, 34) << "the triangle reaches into the heading";
        EXPECT_LE(a.height, 15);
    }
    qelui::gtk::Hide(*window);
}

namespace {

// A node that draws itself and records the modifiers of each press.
class PressRecorder final : public UI_SubView {
public:
    using UI_SubView::UI_SubView;
    bool UI_SupportsPaintrig() const override { return true; }
    void UI_Draw(paintrig::Paintrig&) override {}
    bool UI_DoMouseEvent(UI_Node*, const MouseEvent& event) override
    {
        if (event.IsAction(MouseAction::Press))
            presses.push_back(event.GetModifiers());
        return true;
    }
    std::vector<uint32_t> presses;
};

} // namespace

// Real clicks on a node that draws itself (a hot text, the queue's cells)
// carry the modifiers held: none, the shortcut modifier, shift, the
// alternative modifier, the control flag (the Super key).
TEST_F(GtkViewTest, PointerEventsCarryTheModifiers)
{
    NodeRef<OS_Window> window(new OS_Window("modifiers"));
    window->UI_SetLocalRectF(Rect{20, 20, 200, 100});
    auto* target = Add(*window, new PressRecorder("target"), {10, 10, 120, 40});
    qelui::gtk::Show(*window);
    WithRealInput([&](RealInput& input) {
        const auto at = PlacedPoint([&] { return qelui::gtk::GetWidget(*target); });
        input.Click(at);
        for (KeySym held : {XK_Control_L, XK_Shift_L, XK_Alt_L, XK_Super_L})
            input.ClickHolding(at, held);
        EXPECT_TRUE(WaitOnUi([&] { return target->presses.size() == 5; }));
    });
    EXPECT_EQ(target->presses, (std::vector<uint32_t>{0, 0x4, 0x1, 0x10, 0x2}));
    qelui::gtk::Hide(*window);
}

// A hot-text button clicked with the Super key held tells its listeners the
// control flag (0x2), as the queue's preset text needs to edit one output
// only; a plain click tells none.
TEST_F(GtkViewTest, HotTextModifierClickCarriesTheControlFlag)
{
    NodeRef<OS_Window> window(new OS_Window("hot click"));
    window->UI_SetLocalRectF(Rect{20, 20, 240, 80});
    auto* hot = Add(*window, new controls::UI_HotTextButton("preset"), {10, 10, 150, 20});
    hot->SetText(u"Match Source");
    std::vector<uint32_t> clicks;
    hot->NotifyWhenChanged([&](const controls::ChangedMessage& message) {
        if (auto* button = dynamic_cast<const controls::UI_ButtonChangedMessage*>(&message))
            clicks.push_back(button->GetModKeys());
    });
    qelui::gtk::Show(*window);
    WithRealInput([&](RealInput& input) {
        const auto at = PlacedPoint([&] { return qelui::gtk::GetWidget(*hot); });
        input.Click(at);
        input.ClickHolding(at, XK_Super_L);
        EXPECT_TRUE(WaitOnUi([&] { return clicks.size() == 2; }));
    });
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0] & 0x2, 0u);
    EXPECT_EQ(clicks[1] & 0x2, 0x2u);
    qelui::gtk::Hide(*window);
}

namespace {

// Whether a picture holds ink (pixels far from its darkest and lightest
// mean) in a rectangle.
int InkIn(const qelui::render::RenderedImage& shot, const Rect& r, const uint8_t* background)
{
    int ink = 0;
    for (int y = int(r.top); y < int(r.top + r.height) && y < shot.height; ++y)
        for (int x = int(r.left); x < int(r.left + r.width) && x < shot.width; ++x)
            ink += Differ(shot.At(x, y), background) > 40;
    return ink;
}

} // namespace

// A hot-text number draws its text (no spin box); a real click opens its
// in-place editor with the keyboard in it, typed digits and Return set the
// value; a real drag to the right steps the value up, one step per 4 px.
TEST_F(GtkViewTest, HotTextDrawsItsTextAndTakesRealClicksDragsAndTyping)
{
    NodeRef<OS_Window> window(new OS_Window("hot number"));
    window->UI_SetLocalRectF(Rect{20, 20, 240, 80});
    auto* hot = Add(*window, new controls::UI_HotTextNumber("hot"), {10, 10, 120, 20});
    hot->SetMaxValue(1000);
    hot->SetValue(5);
    std::vector<int32_t> kinds;
    int changes = 0;
    hot->NotifyWhenChangedInteractively(
        [&](const controls::UI_InteractiveControlChangedMessage& m) { kinds.push_back(m.GetChangeMessage()); });
    hot->NotifyWhenChanged([&](const controls::ChangedMessage&) { ++changes; });
    qelui::gtk::Show(*window);
    ASSERT_STREQ(G_OBJECT_TYPE_NAME(qelui::gtk::GetWidget(*hot)), "GtkDrawingArea");
    const auto shot = qelui::gtk::testing::CaptureWindow(*window);
    const uint8_t* background = shot.At(5, 5);
    EXPECT_GT(InkIn(shot, {10, 10, 40, 20}, background), 5) << "the value is drawn as text";

    WithRealInput([&](RealInput& input) {
        const auto at = PlacedPoint([&] { return qelui::gtk::GetWidget(*hot); }, 10, 10);
        input.Click(at);
        ASSERT_TRUE(WaitOnUi([&] {
            controls::UI_TextEdit* edit = hot->GetInPlaceEdit();
            GtkWidget* w = edit != nullptr ? qelui::gtk::GetWidget(*edit) : nullptr;
            return w != nullptr && GTK_IS_ENTRY(w) && gtk_widget_has_focus(w);
        })) << "the in-place editor takes the keyboard";
        input.Key(XK_a, false, true); // select all, as a person would
        input.Type("42");
        input.Key(XK_Return);
        EXPECT_TRUE(WaitOnUi([&] { return hot->GetValue() == 42.0 && !hot->IsEditingInPlace(); }));
        // Once the editor is gone, a drag of 40 px to the right: ten steps.
        EXPECT_TRUE(WaitOnUi([&] { return hot->GetInPlaceEdit() == nullptr; }));
        kinds.clear();
        input.Drag(at, {at.x + 40, at.y}, 1, 10);
        EXPECT_TRUE(WaitOnUi([&] { return !kinds.empty() && kinds.back() == 2; }));
    });
    EXPECT_EQ(hot->GetValue(), 52.0);
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front(), 0);
    EXPECT_EQ(kinds.back(), 2);
    EXPECT_GE(changes, 2);
    qelui::gtk::Hide(*window);
}

namespace {

// A node that draws a face of its own under its children.
class Panel final : public UI_SubView {
public:
    using UI_SubView::UI_SubView;
    bool UI_SupportsPaintrig() const override { return true; }
    void UI_Draw(paintrig::Paintrig& draw) override
    {
        draw.GetSurface()->PaintRect({0.2f, 0.25f, 0.3f, 1}, UI_GetLocalRectF(false));
        UI_SubView::UI_Draw(draw);
    }
};

// One control's own rendering, cropped to its ink: where it differs from
// the background the rendering is made over.
struct TextTemplate {
    qelui::render::RenderedImage image;
    std::vector<std::pair<int, int>> ink, clear;
};

TextTemplate TemplateOf(UI_Node& node)
{
    const qelui::render::RenderedImage r = qelui::render::RenderToImage(node);
    const uint8_t* back = r.At(0, 0);
    int left = r.width, top = r.height, right = -1, bottom = -1;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            if (Differ(r.At(x, y), back) > 40) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    TextTemplate t;
    if (right < 0)
        return t;
    left = std::max(0, left - 1), top = std::max(0, top - 1);
    right = std::min(r.width - 1, right + 1), bottom = std::min(r.height - 1, bottom + 1);
    t.image.width = right - left + 1;
    t.image.height = bottom - top + 1;
    t.image.pixels.resize(size_t(t.image.width) * size_t(t.image.height) * 4);
    for (int y = 0; y < t.image.height; ++y)
        for (int x = 0; x < t.image.width; ++x) {
            const uint8_t* p = r.At(left + x, top + y);
            std::copy(p, p + 4, t.image.pixels.begin() + (ptrdiff_t(y) * t.image.width + x) * 4);
            const int d = Differ(p, back);
            if (d > 60)
                t.ink.emplace_back(x, y);
            else if (d < 8)
                t.clear.emplace_back(x, y);
        }
    return t;
}

// The places where the template's text shows in the picture: its ink at
// the same colours (nine in ten pixels) with the gaps between the strokes
// showing something else (more than half of them); places a pixel or two
// apart count once.
std::vector<std::pair<int, int>> FindText(const qelui::render::RenderedImage& shot, const TextTemplate& t)
{
    std::vector<std::pair<int, int>> found;
    if (t.ink.empty())
        return found;
    const size_t inkMisses = t.ink.size() / 10;
    for (int y = 0; y + t.image.height <= shot.height; ++y)
        for (int x = 0; x + t.image.width <= shot.width; ++x) {
            size_t misses = 0;
            for (auto [ix, iy] : t.ink)
                if (Differ(shot.At(x + ix, y + iy), t.image.At(ix, iy)) > 40 && ++misses > inkMisses)
                    break;
            if (misses > inkMisses)
                continue;
            size_t inked = 0;
            for (auto [cx, cy] : t.clear)
                inked += Differ(shot.At(x + cx, y + cy), t.image.At(t.ink[0].first, t.ink[0].second)) <= 40;
            if (inked * 2 > t.clear.size())
                continue;
            const bool near = std::any_of(found.begin(), found.end(), [&](const std::pair<int, int>& f) {
                return std::abs(f.first - x) <= 2 && std::abs(f.second - y) <= 2;
            });
            if (!near)
                found.emplace_back(x, y);
        }
    return found;
}

} // namespace

// Drawn once: on the real screen every text shows at one place only (a
// label, a text inside a view that draws itself, the rows' texts and a row's
// hot text, each found by its own rendering); rows out of view show none;
// after scrolling half a row, the header looks as it did with no rows at
// all, on screen and in the model's own rendering.
TEST_F(GtkViewTest, EveryTextShowsOnceAndNoRowCoversTheHeader)
{
    using namespace qelui::controls;
    NodeRef<OS_Window> window(new OS_Window("drawn once"));
    window->UI_SetLocalRectF(Rect{0, 0, 420, 260});
    // Frames taller than their text, as the window's are: a widget centres its
    // text where the model's drawing puts it at the top, so a text drawn by
    // both shows at two places.
    auto* label = Add(*window, new UI_StaticText("label", u"Queue Summary"), {10, 4, 150, 26});
    auto* panel = Add(*window, new Panel("panel"), {200, 4, 200, 26});
    auto* inside = Add(*panel, new UI_StaticText("inside", u"Inside Panel"), {8, 0, 150, 26});
    auto* tree = Add(*window, new UI_MultiColumnTree(2, 21, "tree"), {10, 40, 380, 150});
    // An outline box's caption and a label inside it.
    auto* box = Add(*window, new UI_OutlineBox("box", u"Cache Files"), {10, 196, 400, 60});
    box->GetCaption()->UI_SetLocalRectF(Rect{10, 0, 120, 14});
    auto* boxed = Add(*box, new UI_StaticText("boxed", u"Location:"), {10, 20, 150, 26});
    zereviz::utility::RefPtr<UI_MultiColumnTreeHeaderRow> header(new UI_MultiColumnTreeHeaderRow());
    header->AppendColumn(u"Format", 190);
    header->AppendColumn(u"Output", 190);
    tree->SetHeaderRow(header);
    const std::vector<std::u16string> names = {u"Alpha", u"Bravo", u"Cedar", u"Delta", u"Ember",
                                               u"Fjord", u"Gamut", u"Haze",  u"Ivory", u"Jolt"};
    std::map<std::u16string, UI_NodeRef> cellTexts;
    UI_NodeRef hotText;
    tree->SetRowVisibilityChangedCallback([&](const UI_MultiColumnTreeRowPtr& row) {
        const int32_t index = tree->GetRowIndex(row.get());
        if (!row->IsVisible() || index < 0 || row->GetCellView(0)->UI_GetChildCount() > 0)
            return;
        const std::u16string& name = names[size_t(index)];
        cellTexts[name] = UI_NodeRef(Add(*row->GetCellView(0), new UI_StaticText("cell", name), {4, 0, 150, 21}));
        if (index == 1) {
            auto* hot = Add(*row->GetCellView(1), new UI_HotTextButton("hot"), {4, 1, 150, 19});
            hot->SetText(u"Output Path");
            hotText = UI_NodeRef(hot);
        }
    });
    qelui::gtk::Show(*window);
    const auto empty = qelui::gtk::testing::CaptureWindow(*window);
    const auto emptyModel = qelui::render::RenderToImage(*window);
    for (size_t i = 0; i < names.size(); ++i)
        tree->AppendRow(UI_MultiColumnTreeRowPtr(new UI_MultiColumnTreeRow()));
    qelui::gtk::testing::CaptureWindow(*window);
    const auto shot = qelui::gtk::testing::CaptureWindow(*window);

    std::vector<std::pair<std::string, UI_Node*>> once = {
        {"label", label}, {"inside", inside}, {"caption", box->GetCaption()}, {"label in a box", boxed}};
    for (size_t i = 0; i < 6; ++i)
        once.emplace_back(zereviz::utility::UTF16to8(names[i]), cellTexts.at(names[i]).get());
    ASSERT_TRUE(hotText);
    once.emplace_back("hot text", hotText.get());
    bool failed = false;
    for (auto& [name, node] : once) {
        const TextTemplate t = TemplateOf(*node);
        ASSERT_FALSE(t.ink.empty()) << name;
        const auto places = FindText(shot, t);
        EXPECT_EQ(places.size(), 1u) << name << " shows " << places.size() << " times";
        failed = failed || places.size() != 1;
    }
    // Rows below the view have no controls; their texts show nowhere.
    for (size_t i = 7; i < names.size(); ++i)
        EXPECT_EQ(cellTexts.count(names[i]), 0u) << zereviz::utility::UTF16to8(names[i]);

    // Half a row scrolled away: the header strip is untouched.
    tree->SetScrollPosition(10);
    qelui::gtk::testing::CaptureWindow(*window);
    const auto scrolled = qelui::gtk::testing::CaptureWindow(*window);
    const auto scrolledModel = qelui::render::RenderToImage(*window);
    const Rect t = tree->UI_GetLocalRectF();
    auto headerDiffers = [&](const qelui::render::RenderedImage& before, const qelui::render::RenderedImage& after) {
        int differ = 0;
        for (int y = int(t.top); y < int(t.top + kTreeHeaderHeight); ++y)
            for (int x = int(t.left); x < int(t.left + t.width); ++x)
                differ += Differ(before.At(x, y), after.At(x, y)) > 8;
        return differ;
    };
    EXPECT_EQ(headerDiffers(empty, scrolled), 0) << "on screen";
    EXPECT_EQ(headerDiffers(emptyModel, scrolledModel), 0) << "in the model's rendering";
    if (failed || headerDiffers(empty, scrolled) != 0) {
        WritePng(shot, "gtk-view-drawn-once.png");
        WritePng(scrolled, "gtk-view-drawn-once-scrolled.png");
    }
    qelui::gtk::Hide(*window);
}

// Another program's drag (XDND) dropped on a tree: the tree's drop support
// hears enter, over and drop at the drop point, with the files of a URI
// list, or of plain text (absolute paths and file URIs, one a line; other
// lines passed over).
TEST_F(GtkViewTest, FilesDroppedByAnotherProgramReachTheTree)
{
    using namespace qelui::controls;
    const std::string folder = std::filesystem::temp_directory_path() / "qvt drops";
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> files;
    } cases[] = {
        {{folder + "/one.wav", folder + "/two b.wav"}, {folder + "/one.wav", folder + "/two b.wav"}},
        {{"--text", "relative/three.wav", "http://example.org/four.wav", folder + "/five.wav",
          "file://" + folder + "/six%20c.wav"},
         {folder + "/five.wav", folder + "/six c.wav"}},
    };
    for (const Case& c : cases) {
        NodeRef<OS_Window> window(new OS_Window("drops"));
        window->UI_SetLocalRectF(Rect{200, 200, 400, 200});
        auto* tree = Add(*window, new UI_MultiColumnTree(2, 21, "tree"), {10, 10, 300, 150});
        std::vector<int32_t> actions;
        std::vector<std::string> files;
        qelui::ui::Point dropAt{-1, -1};
        tree->SetDropSupportCallback(
            [&](int32_t action, qelui::ui::Point at, const qelui::datatransfer::OS_ReceiveData& data, uint32_t) {
                actions.push_back(action);
                if (action == qelui::datatransfer::kDrop) {
                    dropAt = at;
                    for (const auto& f : data.GetFiles())
                        files.push_back(zereviz::utility::UTF16to8(f));
                }
                return data.HasType(qelui::datatransfer::kFilesType) ? qelui::datatransfer::kDropEffectCopy
                                                                     : qelui::datatransfer::kDropEffectNone;
            });
        qelui::gtk::Show(*window);
        std::vector<std::string> argv{QVT_DRAG_SOURCE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string sent;
        WithRealInput([&](RealInput& input) {
            qelui::gtk::testing::ChildProgram source(argv);
            const qelui::gtk::testing::ScreenPoint from = qelui::gtk::testing::StartDragSource(source);
            input.DragAcross(from, PlacedPoint([&] { return qelui::gtk::testing::WidgetFor(*tree); }, 100, 60));
            sent = source.WaitForLine("sent ");
            source.WaitForLine("end");
            WaitOnUi([&] { return !files.empty(); });
        });
        EXPECT_EQ(files, c.files) << sent;
        EXPECT_EQ(actions, (std::vector<int32_t>{qelui::datatransfer::kDropEnter, qelui::datatransfer::kDropOver,
                                                 qelui::datatransfer::kDrop}));
        EXPECT_NEAR(dropAt.x, 100, 1);
        EXPECT_NEAR(dropAt.y, 60, 1);
        qelui::gtk::Hide(*window);
    }
}

// A quit asked while the toolkit always has drawing to do (a frame that
// takes longer than the frame rate, as a big window on a busy machine
// gives) still ends the loop; the busy source is ended by a watchdog only
// if the quit waited behind it.
TEST_F(GtkViewTest, QuitEndsTheLoopWhileTheToolkitKeepsDrawing)
{
    std::atomic<bool> busy{true};
    const guint drawing = g_idle_add_full(
        GDK_PRIORITY_REDRAW,
        [](gpointer data) -> gboolean {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return static_cast<std::atomic<bool>*>(data)->load() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        &busy, nullptr);
    ASSERT_NE(drawing, 0u);
    QDR::UILoop::Post([] { qelui::view::QuitLoop(); });
    std::atomic<bool> returned{false}, watchdog{false};
    std::thread guard([&] {
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             !returned && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!returned) {
            watchdog = true;
            busy = false;
            g_main_context_wakeup(nullptr);
        }
    });
    qelui::view::RunLoop();
    returned = true;
    guard.join();
    busy = false;
    EXPECT_FALSE(watchdog) << "the quit waited until the drawing stopped";
    // Whatever is left of the busy source goes before the next test.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// A window hidden leaves the screen at once, as another X client sees it,
// even when the program runs no loop after it (the last window hidden
// before a long shut-down).
TEST_F(GtkViewTest, AHiddenWindowLeavesTheScreenWithoutTheLoop)
{
    NodeRef<OS_Window> window(new OS_Window("leaving"));
    window->UI_SetTitle(u"Leaving window");
    window->UI_SetLocalRectF(Rect{10, 10, 200, 100});
    GtkWidget* top = qelui::gtk::Show(*window);
    ASSERT_NE(top, nullptr);
    qelui::gtk::testing::Flush();
    const Window id = GDK_WINDOW_XID(gtk_widget_get_window(top));
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    auto viewable = [&] {
        XWindowAttributes a{};
        XSync(other, False);
        return XGetWindowAttributes(other, id, &a) != 0 && a.map_state == IsViewable;
    };
    auto waitFor = [&](auto done) {
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             std::chrono::steady_clock::now() < end;) {
            if (done())
                return true;
            g_main_context_iteration(nullptr, FALSE);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    };
    ASSERT_TRUE(waitFor(viewable)) << "the window never showed";
    qelui::gtk::Hide(*window);
    // No loop from here on: only what the hide sent reaches the server.
    bool gone = false;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !gone && std::chrono::steady_clock::now() < end;) {
        gone = !viewable();
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(other);
    EXPECT_TRUE(gone) << "the hidden window stayed on screen";
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// A call another thread gives the main thread's executor runs while the
// view's loop waits for input, without any input coming.
TEST_F(GtkViewTest, MainThreadCallsRunWhileTheLoopWaits)
{
    auto main = zereviz::threads::RegisterCurrentThreadAsMainThread();
    ASSERT_TRUE(main);
    std::atomic<bool> ran{false};
    std::thread other([&] {
        main->CallAsync([&] {
            ran = true;
            qelui::view::QuitLoop();
        });
    });
    other.join();
    std::atomic<bool> returned{false}, watchdog{false};
    std::thread guard([&] {
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             !returned && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!returned) {
            watchdog = true;
            QDR::UILoop::Post([] { qelui::view::QuitLoop(); });
        }
    });
    qelui::view::RunLoop();
    returned = true;
    guard.join();
    EXPECT_TRUE(ran) << "the main thread's call never ran";
    EXPECT_FALSE(watchdog) << "the loop waited for input before running it";
    // What the test registered goes with it.
    main->RunPendingCalls();
    zereviz::threads::UnregisterMainThread();
}

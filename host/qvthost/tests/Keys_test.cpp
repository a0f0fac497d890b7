// The queue window's keys as a person presses them, with real X input
// (XTest key presses and clicks) while the host's loop runs, without and
// with a window manager (QVT_TEST_WM names one): F1 reaches the help, and
// Tab and Shift+Tab walk every control of the window and of its dialogs
// in reading order, each one showing its focus ring.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Application.h"
#include "BatchUI.h"
#include "BuiltInSources.h"
#include "HostHome.h"
#include "QDR/ClassFactory.h"
#include "QDR/UILoop.h"
#include "QueueRows.h"
#include "DesktopOpener.h"
#include "RealInput.h"
#include "Startup.h"
#include "Windowed.h"
#include "WindowTestSteps.h"
#include "appground/Preferences.h"
#include "batch/BatchConstants.h"
#include "batch/BatchFactory.h"
#include "batch/BatchModel.h"
#include "qelui/gtk/Testing.h"
#include "qelui/gtk/View.h"
// Last: X11 names its macros as other headers name their types.
#include "ScreenPixels.h"
#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using qelui::gtk::testing::ChildProgram;
using qelui::gtk::testing::OnUi;
using qelui::gtk::testing::PlacedPoint;
using qelui::gtk::testing::RealInput;
using qelui::gtk::testing::WaitOnUi;
using zereviz::utility::UTF8to16;

class Keys : public qvthost_test::HostHome {
protected:
    void SetUp() override
    {
        HostHome::SetUp();
        for (const char* plugin : {QVTHOST_WAVIN, QVTHOST_WAVOUT})
            fs::copy_file(plugin, mHome / "plugins" / fs::path(plugin).filename());
        fs::create_directories(mHome / "media");
        ASSERT_NO_FATAL_FAILURE(qvthost_test::StartWindowManager(mWindowManager));
    }
    void TearDown() override
    {
        if (mStartup) {
            EXPECT_TRUE(mStartup->Stop()) << mReport.str();
        }
        mStartup.reset();
        mWindowManager.reset();
        HostHome::TearDown();
    }

    // A saved queue of two short WAV sources, each with one WAV output.
    void SaveQueue(const Zq::IExporterModuleRef& wavOut)
    {
        const std::string tone = qvthost::MakeToneWav(0.1, 44100, 2);
        auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
        ASSERT_TRUE(factory);
        QVTBatch::IBatchRef queue = factory->GetBatch();
        for (int n = 0; n < 2; ++n) {
            const fs::path source = mHome / "media" / ("tone" + std::to_string(n) + ".wav");
            std::ofstream(source, std::ios::binary) << tone;
            QVTBatch::IBatchItemGroupRef group;
            ASSERT_GE(factory->CreateBatchItemGroup(UTF8to16(source.string()), group), 0);
            const std::string output = (mHome / ("out" + std::to_string(n) + ".wav")).string();
            auto item = factory->CreateBatchItem(group, wavOut, UTF8to16(output), {}, {}, 0, {}, {});
            ASSERT_TRUE(item);
            group->Add(item);
            queue->Add(group);
        }
        ASSERT_GE(queue->Save(qvthost::ChooseQueueFile(std::nullopt)), 0);
        while (queue->GetBatchItemGrCount() > 0)
            queue->RemoveAt(0);
        QDR::UILoop::DeliverPosted();
    }

    // The host started with the GTK view, with a saved queue of two rows
    // when asked; it stops when the test ends.
    void StartHost(bool withQueue)
    {
        ASSERT_NO_FATAL_FAILURE(qvthost_test::StartHostWithView(mStartup, mReport));
        Zq::IExporterModuleRef wavOut = qvthost_test::WaveformExporter();
        ASSERT_TRUE(wavOut) << "WavOut is not loaded";
        auto& prefs = QVT::foundation::CPreferences::GetInstance();
        prefs.SetBoolValue("StartWhenIdle", false);
        prefs.SetBoolValue("RemoveOnExit", false);
        if (withQueue) {
            ASSERT_NO_FATAL_FAILURE(SaveQueue(wavOut));
        }
        mRows = withQueue ? 2 : 0;
    }

    // The queue window (the host started with two rows when it is not yet);
    // `script` runs with real input while the window's loop runs, then
    // File > Quit. `ran` gets the report so far.
    void RunWindow(const std::function<void(RealInput&, qelui::ui::OS_Window&, QVT::Frontend::BatchUI&)>& script,
                   std::string* ran = nullptr)
    {
        if (!mStartup) {
            ASSERT_NO_FATAL_FAILURE(StartHost(true));
        }
        const size_t rows = mRows;
        ASSERT_NO_FATAL_FAILURE(qvthost_test::RunQueueWindow(
            mReport, {}, [&](RealInput& input, qelui::ui::OS_Window& window, QVT::Frontend::BatchUI& view) {
                if (!WaitOnUi([&] { return view.CountRows(false) == rows; }))
                    throw std::runtime_error("the window and its rows never showed");
                // Under a window manager the window takes the keyboard once
                // it is active (a click on a quiet label makes it so): input
                // sent before that goes to whatever had it.
                if (mWindowManager)
                    input.Click(PlacedPoint([&] {
                        return qvthost_test::Labelled(gtk_widget_get_toplevel(qelui::gtk::MenuBarOf(window)),
                                                      GTK_TYPE_LABEL, "Elapsed Queue Time:");
                    }));
                if (mWindowManager && !WaitOnUi([&] {
                        GtkWidget* bar = qelui::gtk::MenuBarOf(window);
                        return bar != nullptr && gtk_window_is_active(GTK_WINDOW(gtk_widget_get_toplevel(bar)));
                    }))
                    throw std::runtime_error("the window manager never gave the window the keyboard");
                script(input, window, view);
                mRows = OnUi([&] { return view.CountRows(false); });
            }));
        EXPECT_NE(mReport.str().find("qvthost: the window was closed\n"), std::string::npos) << mReport.str();
        if (ran != nullptr)
            *ran = mReport.str();
    }

    std::ostringstream mReport;
    std::optional<qvthost::Startup> mStartup;
    size_t mRows = 0;
    std::optional<ChildProgram> mWindowManager;
};

// The first row's source text: a click there puts the keyboard in the list.
qelui::gtk::testing::ScreenPoint FirstRow(QVT::Frontend::BatchUI& view)
{
    return PlacedPoint([&] {
        auto* row = dynamic_cast<QVT::Frontend::BatchItem*>(view.GetItemRow(0));
        return row != nullptr ? qelui::gtk::testing::WidgetFor(*row->GetSourceText()) : nullptr;
    });
}

// F1, as the Help menu shows it, opens the product's help page in the
// desktop's opener (a script here that writes down what it was given).
TEST_F(Keys, F1OpensTheHelp)
{
    const fs::path bin = mHome / "bin", opened = mHome / "opened.txt";
    const std::string path = qvthost_test::PutRecordingOpenerOnPath(bin, opened);
    std::string shown;
    bool helpOpened = false, helpError = true;
    RunWindow([&](RealInput& input, qelui::ui::OS_Window& window, QVT::Frontend::BatchUI& view) {
        shown = OnUi([&] {
            std::vector<GtkWidget*> items;
            qvthost_test::Collect(qelui::gtk::MenuBarOf(window), GTK_TYPE_MENU_ITEM, items);
            std::string key;
            for (GtkWidget* item : items)
                if (qvthost_test::LabelOf(item) == "Help" && gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)) == nullptr)
                    if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
                        label != nullptr && GTK_IS_ACCEL_LABEL(label)) {
                        guint k = 0;
                        GdkModifierType mods = GdkModifierType(0);
                        gtk_accel_label_get_accel(GTK_ACCEL_LABEL(label), &k, &mods);
                        gchar* name = gtk_accelerator_get_label(k, mods);
                        key = name;
                        g_free(name);
                    }
            return key;
        });
        // From a control of the window, as a person who tabbed there.
        input.Click(FirstRow(view));
        input.Key(XK_Tab);
        input.Key(XK_F1);
        helpOpened = WaitOnUi([&] { return fs::exists(opened); }, std::chrono::seconds(60));
        helpError = OnUi([] { return qvthost_test::ShownWindowTitled("Help Error") != nullptr; });
    });
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(shown, "F1") << "the Help item does not show F1";
    EXPECT_TRUE(helpOpened) << "F1 did not open the help";
    EXPECT_FALSE(helpError) << "F1 showed a help error";
    std::ifstream in(opened);
    std::string page;
    std::getline(in, page);
    EXPECT_EQ(fs::path(page).filename(), "QVTHelp.html") << page;
}

// A menu of the bar opened by a click (again if the first was taken by
// something else), then its item clicked.
void OpenMenuItem(RealInput& input, qelui::ui::OS_Window& window, const std::string& menu, const std::string& item)
{
    GtkWidget* bar = OnUi([&] { return qelui::gtk::MenuBarOf(window); });
    auto itemShown = [&] {
        GtkWidget* w = qvthost_test::Labelled(bar, GTK_TYPE_MENU_ITEM, item);
        return w != nullptr && qelui::gtk::testing::IsPlaced(w);
    };
    for (int attempt = 0; attempt < 3 && !OnUi(itemShown); ++attempt) {
        input.Click(PlacedPoint([&] { return qvthost_test::Labelled(bar, GTK_TYPE_MENU_ITEM, menu); }));
        WaitOnUi(itemShown, std::chrono::seconds(10));
    }
    input.Click(PlacedPoint([&] { return qvthost_test::Labelled(bar, GTK_TYPE_MENU_ITEM, item); }));
}

// The focused widget of the shown toplevel around `inside` (on the UI thread).
GtkWidget* FocusOf(GtkWidget* inside)
{
    GtkWidget* top = inside != nullptr ? gtk_widget_get_toplevel(inside) : nullptr;
    return top != nullptr && GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
}

// What the focus is on, as a person reads it: a button by its label, a
// row's pop-up by its column and row.
std::string Named(QVT::Frontend::BatchUI& view, GtkWidget* focus)
{
    if (focus == nullptr)
        return "(nothing)";
    GtkWidget* combo = gtk_widget_get_ancestor(focus, GTK_TYPE_COMBO_BOX);
    for (size_t r = 0; r < view.CountRows(false); ++r)
        if (auto* row = dynamic_cast<QVT::Frontend::BatchItem*>(view.GetItemRow(r))) {
            if (combo != nullptr && combo == qelui::gtk::testing::WidgetFor(*row->GetFormatPopup()))
                return "format " + std::to_string(r);
            if (combo != nullptr && combo == qelui::gtk::testing::WidgetFor(*row->GetPresetPopup()))
                return "preset " + std::to_string(r);
            // The clickable texts beside them.
            if (focus == qelui::gtk::testing::WidgetFor(*row->GetPresetHotText()))
                return "preset text " + std::to_string(r);
            if (focus == qelui::gtk::testing::WidgetFor(*row->GetOutputHotText()))
                return "output " + std::to_string(r);
        }
    if (GTK_IS_DRAWING_AREA(focus) && gtk_widget_is_ancestor(focus, qelui::gtk::testing::WidgetFor(view)))
        return "list";
    const std::string label = qvthost_test::LabelOf(focus);
    return label.empty() ? std::string(G_OBJECT_TYPE_NAME(focus)) : label;
}

// The titles of the toolkit's windows that have the keyboard (on the UI thread).
std::string ActiveWindows()
{
    std::string titles;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w != nullptr; w = w->next)
        if (gtk_window_is_active(GTK_WINDOW(w->data))) {
            const gchar* title = gtk_window_get_title(GTK_WINDOW(w->data));
            titles += (titles.empty() ? "\"" : ", \"") + std::string(title != nullptr ? title : "") + "\"";
        }
    g_list_free(all);
    return titles.empty() ? "none" : titles;
}

// A walk of Tab presses, each of which must move the focus. A Tab takes
// milliseconds; the bounds are for a machine many times oversubscribed, and
// a focus that stays fails the walk at once, naming the step, where the
// focus stayed and which window has the keyboard, well inside the test's
// own limit.
class TabWalk {
public:
    // `where` tells, on the UI thread, where the focus is.
    explicit TabWalk(std::function<std::string()> where) : mWhere(std::move(where)) {}
    // Tab (Shift+Tab when `back`); where the focus went.
    std::string Press(RealInput& input, bool back)
    {
        ++mStep;
        const std::string before = OnUi(mWhere);
        if (std::chrono::steady_clock::now() > mEnd)
            throw std::runtime_error("the Tab walk took over " + std::to_string(kWalk.count()) + " s by step " +
                                     std::to_string(mStep) + ", on " + before);
        input.Key(XK_Tab, back);
        if (!WaitOnUi([&] { return mWhere() != before; }, kStep))
            throw std::runtime_error(std::string(back ? "Shift+Tab" : "Tab") + " at step " + std::to_string(mStep) +
                                     " left the focus on " + before + " for " + std::to_string(kStep.count()) +
                                     " s; the keyboard is with " + OnUi(ActiveWindows));
        return OnUi(mWhere);
    }

private:
    static constexpr std::chrono::seconds kStep{20}, kWalk{150};
    std::function<std::string()> mWhere;
    const std::chrono::steady_clock::time_point mEnd = std::chrono::steady_clock::now() + kWalk;
    int mStep = 0;
};

// The focus ring's pixels (its dark blue) inside a widget's box on the screen.
int RingPixels(Display* display, const GdkRectangle& box)
{
    const std::vector<uint32_t> pixels = qvthost_test::ScreenPixelsIn(display, box.x, box.y, box.width, box.height);
    return int(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) {
        const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
        return r < 40 && g > 30 && g < 100 && b > 120 && b < 200;
    }));
}

GdkRectangle ScreenBox(GtkWidget* widget)
{
    const auto at = qelui::gtk::testing::ScreenPointOf(widget, 0, 0);
    return GdkRectangle{at.x, at.y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
}

// Tab walks the window's controls in reading order (the list's rows and
// their pop-ups first, then the buttons beside it from the top; Pause is
// off while nothing runs), round and round; Shift+Tab walks back. Each
// control shows the focus ring while it has the keyboard, and only then.
TEST_F(Keys, TabWalksTheWindowInReadingOrderWithAFocusRing)
{
    const std::vector<std::string> order = {"list",     "format 0",  "preset 0",      "preset text 0", "output 0",
                                            "format 1", "preset 1",  "preset text 1", "output 1",      "Start Queue",
                                            "Add...",   "Duplicate", "Remove",        "Settings..."};
    std::vector<std::string> forward, backward;
    int ringOn = 0, ringOff = -1;
    RunWindow([&](RealInput& input, qelui::ui::OS_Window&, QVT::Frontend::BatchUI& view) {
        GtkWidget* tree = OnUi([&] { return qelui::gtk::testing::WidgetFor(view); });
        input.Click(FirstRow(view));
        auto focused = [&] { return OnUi([&] { return Named(view, FocusOf(tree)); }); };
        TabWalk walk([&] { return Named(view, FocusOf(tree)); });
        // Round twice, from wherever the click left the keyboard.
        for (size_t i = 0; i < 2 * order.size(); ++i)
            forward.push_back(walk.Press(input, false));
        for (size_t i = 0; i < order.size(); ++i)
            backward.push_back(walk.Press(input, true));
        // The ring: on Start Queue once it has the keyboard, gone once it
        // has passed on.
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            throw std::runtime_error("no X display to read the ring from");
        GtkWidget* start =
            OnUi([&] { return qvthost_test::Labelled(gtk_widget_get_toplevel(tree), GTK_TYPE_BUTTON, "Start Queue"); });
        for (int i = 0; i < int(order.size()) && focused() != "Start Queue"; ++i)
            input.Key(XK_Tab);
        const GdkRectangle box = OnUi([&] { return ScreenBox(start); });
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             ringOn < 40 && std::chrono::steady_clock::now() < end;) {
            ringOn = RingPixels(display, box);
            if (ringOn < 40)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        input.Key(XK_Tab);
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             ringOff != 0 && std::chrono::steady_clock::now() < end;) {
            ringOff = RingPixels(display, box);
            if (ringOff != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        XCloseDisplay(display);
    });
    // Forward: the reading order, from where the first Tab went, twice.
    ASSERT_EQ(forward.size(), 2 * order.size());
    const auto first = std::find(order.begin(), order.end(), forward.front());
    ASSERT_NE(first, order.end()) << "the first Tab went to " << forward.front();
    std::vector<std::string> expected;
    for (size_t i = 0; i < 2 * order.size(); ++i)
        expected.push_back(order[(size_t(first - order.begin()) + i) % order.size()]);
    EXPECT_EQ(forward, expected);
    // Backward from the last one reached: the same order the other way.
    std::vector<std::string> back;
    const size_t last = size_t(std::find(order.begin(), order.end(), forward.back()) - order.begin());
    for (size_t i = 1; i <= order.size(); ++i)
        back.push_back(order[(last + 2 * order.size() - i) % order.size()]);
    EXPECT_EQ(backward, back);
    EXPECT_GE(ringOn, 40) << "no focus ring on Start Queue";
    EXPECT_EQ(ringOff, 0) << "the ring stayed on Start Queue after the focus moved on";
}

// The Preferences dialog: Tab walks each control of the page shown in
// reading order and reaches OK and Cancel; Shift+Tab comes back.
TEST_F(Keys, TabWalksThePreferencesInReadingOrder)
{
    struct Stop {
        std::string name;
        int x = 0, y = 0;
        bool inPage = false;
    };
    std::vector<Stop> cycle;
    std::vector<std::string> expectedControls;
    bool backOnFirst = false;
    RunWindow([&](RealInput& input, qelui::ui::OS_Window& window, QVT::Frontend::BatchUI&) {
        OpenMenuItem(input, window, "File", "Preferences...");
        if (!WaitOnUi([] {
                GtkWidget* d = qvthost_test::ShownWindowTitled("Preferences");
                return d != nullptr && gtk_window_is_active(GTK_WINDOW(d));
            }))
            throw std::runtime_error("File > Preferences... opened no active dialog");
        GtkWidget* dialog = OnUi([] { return qvthost_test::ShownWindowTitled("Preferences"); });
        // The keyboard's controls, which the walk visits.
        auto takesKeys = [](GtkWidget* w) {
            return gtk_widget_get_can_focus(w) && gtk_widget_is_sensitive(w) && gtk_widget_get_mapped(w) &&
                   !GTK_IS_SCROLLED_WINDOW(w) && !GTK_IS_LIST_BOX_ROW(w) && !GTK_IS_LIST_BOX(w);
        };
        // Laid out before the walk: on a busy machine the dialog can have
        // the keyboard while it is still at its first, empty size, its
        // controls not yet where they stay.
        if (!WaitOnUi([&] {
                std::vector<GtkWidget*> all;
                qvthost_test::Collect(dialog, GTK_TYPE_WIDGET, all);
                size_t placed = 0;
                for (GtkWidget* w : all)
                    if (takesKeys(w)) {
                        if (!qelui::gtk::testing::IsPlaced(w))
                            return false;
                        ++placed;
                    }
                return placed > 0;
            }))
            throw std::runtime_error("the Preferences dialog's controls were never laid out");
        // The page's controls: every widget that takes the keyboard right
        // of the page list (GtkListBox), by their label or kind.
        auto describe = [&](GtkWidget* f) {
            Stop s;
            if (f == nullptr)
                return s;
            GtkWidget* control = gtk_widget_get_ancestor(f, GTK_TYPE_COMBO_BOX);
            control = control != nullptr ? control : f;
            s.name = qvthost_test::LabelOf(control);
            if (s.name.empty())
                s.name = G_OBJECT_TYPE_NAME(control);
            const auto at = qelui::gtk::testing::ScreenPointOf(control, 0, 0);
            s.x = at.x, s.y = at.y;
            s.inPage = gtk_widget_get_ancestor(f, GTK_TYPE_LIST_BOX) == nullptr && s.name != "OK" && s.name != "Cancel";
            return s;
        };
        expectedControls = OnUi([&] {
            std::vector<std::string> names;
            std::vector<GtkWidget*> all;
            qvthost_test::Collect(dialog, GTK_TYPE_WIDGET, all);
            for (GtkWidget* w : all)
                if (takesKeys(w))
                    names.push_back(describe(w).name);
            return names;
        });
        // Round once, until the first control comes again.
        TabWalk walk([&] {
            const Stop now = describe(FocusOf(dialog));
            return now.name + " (" + std::to_string(now.x) + "," + std::to_string(now.y) + ")";
        });
        auto step = [&](bool back) {
            walk.Press(input, back);
            return OnUi([&] { return describe(FocusOf(dialog)); });
        };
        for (int i = 0; i < 40; ++i) {
            const Stop s = step(false);
            if (!cycle.empty() && s.name == cycle.front().name && s.x == cycle.front().x && s.y == cycle.front().y)
                break;
            cycle.push_back(s);
        }
        // One back and one on: the same control again.
        const Stop last = cycle.empty() ? Stop{} : cycle.back();
        const Stop back = step(true);
        backOnFirst = back.name == last.name && back.x == last.x && back.y == last.y;
        input.Key(XK_Escape);
        if (!WaitOnUi([] { return qvthost_test::ShownWindowTitled("Preferences") == nullptr; }))
            input.Click(PlacedPoint([&] { return qvthost_test::Labelled(dialog, GTK_TYPE_BUTTON, "Cancel"); }));
        WaitOnUi([] { return qvthost_test::ShownWindowTitled("Preferences") == nullptr; });
    });
    std::vector<std::string> visited;
    visited.reserve(cycle.size());
    for (const Stop& s : cycle)
        visited.push_back(s.name);
    for (const std::string& name : expectedControls)
        EXPECT_NE(std::find(visited.begin(), visited.end(), name), visited.end()) << name << " is never reached";
    EXPECT_NE(std::find(visited.begin(), visited.end(), "OK"), visited.end());
    EXPECT_NE(std::find(visited.begin(), visited.end(), "Cancel"), visited.end());
    // The page's controls one after the other, from the top and from the left.
    std::vector<std::pair<int, int>> page;
    std::string names;
    for (const Stop& s : cycle) {
        names += s.name + " (" + std::to_string(s.x) + "," + std::to_string(s.y) + ") ";
        if (s.inPage)
            page.emplace_back(s.y, s.x);
    }
    EXPECT_GE(page.size(), 3u) << names;
    // Reading order: rows from the top; within a row (a label's control
    // beside it, a few pixels off), from the left.
    for (size_t i = 1; i < page.size(); ++i)
        EXPECT_TRUE(page[i].first > page[i - 1].first + 4 ||
                    (std::abs(page[i].first - page[i - 1].first) <= 4 && page[i].second > page[i - 1].second))
            << "out of reading order at stop " << i << ": " << names;
    EXPECT_TRUE(backOnFirst) << "Shift+Tab did not come back: " << names;
}

// The sizes top-level windows had when they were first mapped, as another
// X client sees them: the window itself, or under a window manager the
// frame it put around it.
class MapWatch {
public:
    MapWatch() : mDisplay(XOpenDisplay(nullptr))
    {
        if (mDisplay == nullptr)
            throw std::runtime_error("no X display");
        XSelectInput(mDisplay, DefaultRootWindow(mDisplay), SubstructureNotifyMask);
        XSync(mDisplay, False);
    }
    ~MapWatch() { XCloseDisplay(mDisplay); }
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    // The size the root's child holding `w` had when first mapped (0 x 0
    // when it was not seen mapped), and its size now.
    std::pair<std::array<int, 2>, std::array<int, 2>> Sizes(::Window w)
    {
        XSync(mDisplay, False);
        while (XPending(mDisplay) > 0) {
            XEvent e;
            XNextEvent(mDisplay, &e);
            if (e.type == CreateNotify)
                mLast[e.xcreatewindow.window] = {e.xcreatewindow.width, e.xcreatewindow.height};
            else if (e.type == ConfigureNotify)
                mLast[e.xconfigure.window] = {e.xconfigure.width, e.xconfigure.height};
            else if (e.type == MapNotify && mFirst.count(e.xmap.window) == 0)
                mFirst[e.xmap.window] = mLast[e.xmap.window];
        }
        ::Window top = w;
        for (;;) {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(mDisplay, top, &root, &parent, &children, &count))
                break;
            if (children != nullptr)
                XFree(children);
            if (parent == root || parent == 0)
                break;
            top = parent;
        }
        XWindowAttributes a{};
        XGetWindowAttributes(mDisplay, top, &a);
        const auto first = mFirst.find(top);
        return {first != mFirst.end() ? first->second : std::array<int, 2>{0, 0}, {a.width, a.height}};
    }

private:
    Display* mDisplay;
    std::map<::Window, std::array<int, 2>> mLast, mFirst;
};

// A dialog comes on screen at the size it keeps, not first as a small
// empty window that grows once its content is laid out.
TEST_F(Keys, ADialogIsMappedAtTheSizeItKeeps)
{
    std::array<int, 2> first{}, now{};
    RunWindow([&](RealInput& input, qelui::ui::OS_Window& window, QVT::Frontend::BatchUI&) {
        MapWatch watch;
        OpenMenuItem(input, window, "File", "Preferences...");
        if (!WaitOnUi([] {
                GtkWidget* d = qvthost_test::ShownWindowTitled("Preferences");
                return d != nullptr && qvthost_test::Labelled(d, GTK_TYPE_BUTTON, "OK") != nullptr &&
                       qelui::gtk::testing::IsPlaced(qvthost_test::Labelled(d, GTK_TYPE_BUTTON, "OK"));
            }))
            throw std::runtime_error("File > Preferences... opened no dialog");
        const auto xid = OnUi([] {
            return static_cast<::Window>(
                GDK_WINDOW_XID(gtk_widget_get_window(qvthost_test::ShownWindowTitled("Preferences"))));
        });
        // Mapped once; under a window manager, framed once it is managed.
        WaitOnUi([&] {
            const auto sizes = watch.Sizes(xid);
            first = sizes.first, now = sizes.second;
            return first[0] > 0;
        });
        input.Click(PlacedPoint([] {
            return qvthost_test::Labelled(qvthost_test::ShownWindowTitled("Preferences"), GTK_TYPE_BUTTON, "Cancel");
        }));
        if (!WaitOnUi([] { return qvthost_test::ShownWindowTitled("Preferences") == nullptr; }))
            throw std::runtime_error("Cancel did not close the dialog");
    });
    EXPECT_GT(first[0], 0) << "the dialog was never seen mapped";
    EXPECT_EQ(first, now) << "the dialog was mapped at " << first[0] << " x " << first[1] << ", then shown at "
                          << now[0] << " x " << now[1];
}

// Under a desktop in German (LANGUAGE names it, the locale is C.UTF-8, as
// the run pins it) with German chosen in the preferences: only English
// texts are installed, so the window and the toolkit's own file chooser
// are in English, not half in German, and the report says why.
TEST_F(Keys, TheFileChooserIsInTheWindowsLanguageUnderAGermanDesktop)
{
    const char* was = std::getenv("LANGUAGE");
    const std::string before = was != nullptr ? was : "";
    setenv("LANGUAGE", "de", 1);
    QVT::foundation::CPreferences::GetInstance().SetIntValue("LanguagePrefKey", 4);
    std::vector<std::string> texts;
    std::string ran;
    RunWindow(
        [&](RealInput& input, qelui::ui::OS_Window& window, QVT::Frontend::BatchUI&) {
            GtkWidget* top = OnUi([&] { return gtk_widget_get_toplevel(qelui::gtk::MenuBarOf(window)); });
            input.Click(PlacedPoint([&] { return qvthost_test::Labelled(top, GTK_TYPE_BUTTON, "Add..."); }));
            auto chooser = [] {
                GtkWidget* found = nullptr;
                GList* all = gtk_window_list_toplevels();
                for (GList* w = all; w != nullptr; w = w->next)
                    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
                        found = GTK_WIDGET(w->data);
                g_list_free(all);
                return found;
            };
            if (!WaitOnUi([&] { return chooser() != nullptr; }))
                throw std::runtime_error("Add... opened no file chooser");
            // Its texts once its places and columns are filled in.
            WaitOnUi([&] {
                std::vector<GtkWidget*> labels;
                qvthost_test::Collect(chooser(), GTK_TYPE_LABEL, labels);
                return labels.size() > 10;
            });
            texts = OnUi([&] {
                std::vector<std::string> all;
                std::vector<GtkWidget*> widgets;
                qvthost_test::Collect(chooser(), GTK_TYPE_LABEL, widgets);
                all.reserve(widgets.size());
                for (GtkWidget* w : widgets)
                    all.push_back(gtk_label_get_text(GTK_LABEL(w)));
                widgets.clear();
                qvthost_test::Collect(chooser(), GTK_TYPE_TREE_VIEW, widgets);
                for (GtkWidget* w : widgets)
                    for (guint i = 0; i < gtk_tree_view_get_n_columns(GTK_TREE_VIEW(w)); ++i)
                        if (const gchar* t =
                                gtk_tree_view_column_get_title(gtk_tree_view_get_column(GTK_TREE_VIEW(w), int(i))))
                            all.push_back(t);
                return all;
            });
            input.Key(XK_Escape);
            if (!WaitOnUi([&] { return chooser() == nullptr; }))
                throw std::runtime_error("Escape left the file chooser open");
        },
        &ran);
    if (was != nullptr)
        setenv("LANGUAGE", before.c_str(), 1);
    else
        unsetenv("LANGUAGE");
    std::string all;
    for (const std::string& t : texts)
        all += '"' + t + "\" ";
    for (const char* english : {"Cancel", "Modified"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), english), texts.end()) << english << " is missing: " << all;
    for (const char* german : {"Abbrechen", "Geändert", "Größe", "Andere Orte", "Zuletzt verwendet", "Öffnen"})
        EXPECT_EQ(std::find(texts.begin(), texts.end(), german), texts.end()) << german << " shows: " << all;
    EXPECT_NE(
        ran.find("qvthost: the language chosen in the preferences has no texts installed; the window is in English"),
        std::string::npos)
        << ran;
}

// The context menu shown now (a mapped pop-up menu), or null (on the UI thread).
GtkWidget* ShownContextMenu()
{
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w != nullptr; w = w->next)
        if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(w->data));
            child != nullptr && GTK_IS_MENU(child) && gtk_widget_get_mapped(GTK_WIDGET(w->data)) &&
            gtk_menu_get_attach_widget(GTK_MENU(child)) == nullptr)
            found = child;
    g_list_free(all);
    return found;
}

// A right click on a row opens the row's menu wherever on the row it lands:
// on its source text, its status text, or the row's ground between its
// cells; Escape closes it, and the row clicked is the one selected.
TEST_F(Keys, ARightClickOnARowOpensItsMenuWhereverItLands)
{
    struct Place {
        std::string name;
        std::function<qelui::gtk::testing::ScreenPoint(QVT::Frontend::BatchUI&)> at;
    };
    auto text = [](auto get) {
        return [get](QVT::Frontend::BatchUI& view) {
            return PlacedPoint([&] {
                auto* row = dynamic_cast<QVT::Frontend::BatchItem*>(view.GetItemRow(1));
                return row != nullptr && get(*row) != nullptr ? qelui::gtk::testing::WidgetFor(*get(*row)) : nullptr;
            });
        };
    };
    const std::vector<Place> places = {
        {"the source text", text([](QVT::Frontend::BatchItem& r) { return r.GetSourceText(); })},
        {"the status text", text([](QVT::Frontend::BatchItem& r) { return r.GetStatusText(); })},
        // The second row's ground, 3 px into the source column.
        {"the row's ground", [](QVT::Frontend::BatchUI& view) {
             GtkWidget* tree = OnUi([&] { return qelui::gtk::testing::WidgetFor(view); });
             const qelui::ui::Rect cell = OnUi([&] { return view.GetItemRow(1)->GetCellRect(0); });
             return OnUi([&] {
                 return qelui::gtk::testing::ScreenPointOf(tree, int(cell.left) + 3, int(cell.top + cell.height / 2));
             });
         }}};
    std::vector<std::string> opened, selected;
    RunWindow([&](RealInput& input, qelui::ui::OS_Window&, QVT::Frontend::BatchUI& view) {
        for (const Place& place : places) {
            // The first row chosen first, so the click must choose the second.
            input.Click(FirstRow(view));
            if (!WaitOnUi([&] { return view.GetItemRow(0)->IsSelected(); }))
                throw std::runtime_error("a click did not choose the first row");
            input.Click(place.at(view), 3);
            if (WaitOnUi([] { return ShownContextMenu() != nullptr; }, std::chrono::seconds(20)))
                opened.push_back(place.name);
            if (OnUi([&] { return view.GetItemRow(1)->IsSelected() && !view.GetItemRow(0)->IsSelected(); }))
                selected.push_back(place.name);
            if (OnUi([] { return ShownContextMenu() != nullptr; })) {
                input.Key(XK_Escape);
                if (!WaitOnUi([] { return ShownContextMenu() == nullptr; }))
                    throw std::runtime_error("Escape left the row's menu open");
            }
        }
    });
    std::vector<std::string> all;
    all.reserve(places.size());
    for (const Place& place : places)
        all.push_back(place.name);
    EXPECT_EQ(opened, all) << "the places whose right click opened the row's menu";
    EXPECT_EQ(selected, all) << "the places whose right click chose the row";
}

// Tab until `name` has the keyboard (at most a round of `stops`); false
// when it never does.
bool TabTo(RealInput& input, QVT::Frontend::BatchUI& view, GtkWidget* tree, const std::string& name, int stops = 20)
{
    for (int i = 0; i < stops; ++i) {
        if (OnUi([&] { return Named(view, FocusOf(tree)); }) == name)
            return true;
        const std::string before = OnUi([&] { return Named(view, FocusOf(tree)); });
        input.Key(XK_Tab);
        if (!WaitOnUi([&] { return Named(view, FocusOf(tree)) != before; }, std::chrono::seconds(20)))
            throw std::runtime_error("Tab did not move the keyboard on from " + before);
    }
    return OnUi([&] { return Named(view, FocusOf(tree)); }) == name;
}

// A click on a row gives the list the keyboard, whatever had it before (a
// row's format pop-up here): Down then chooses the next row and changes
// no pop-up.
TEST_F(Keys, AClickOnARowPutsTheArrowsInTheList)
{
    std::string focusAfterClick;
    int formatBefore = -1, formatAfter = -2;
    bool secondChosen = false, firstLeft = false;
    RunWindow([&](RealInput& input, qelui::ui::OS_Window&, QVT::Frontend::BatchUI& view) {
        GtkWidget* tree = OnUi([&] { return qelui::gtk::testing::WidgetFor(view); });
        auto* row = OnUi([&] { return dynamic_cast<QVT::Frontend::BatchItem*>(view.GetItemRow(0)); });
        if (row == nullptr)
            throw std::runtime_error("no first row");
        if (!TabTo(input, view, tree, "format 0"))
            throw std::runtime_error("Tab never reached the first row's format pop-up");
        formatBefore = OnUi([&] { return row->GetFormatPopup()->GetSelectedIndex(); });
        input.Click(FirstRow(view));
        WaitOnUi([&] { return Named(view, FocusOf(tree)) == "list"; }, std::chrono::seconds(20));
        focusAfterClick = OnUi([&] { return Named(view, FocusOf(tree)); });
        WaitOnUi([&] { return view.GetItemRow(0)->IsSelected(); });
        input.Key(XK_Down);
        secondChosen = WaitOnUi([&] { return view.GetItemRow(1)->IsSelected(); }, std::chrono::seconds(20));
        firstLeft = OnUi([&] { return !view.GetItemRow(0)->IsSelected(); });
        formatAfter = OnUi([&] { return row->GetFormatPopup()->GetSelectedIndex(); });
    });
    EXPECT_EQ(focusAfterClick, "list") << "the click on the row left the keyboard elsewhere";
    EXPECT_TRUE(secondChosen && firstLeft) << "Down did not choose the next row";
    EXPECT_EQ(formatAfter, formatBefore) << "Down changed the first row's format";
}

// A row's clickable texts are Tab stops: the preset text shows the focus
// ring while it has the keyboard, and Space opens what its click opens
// (the export settings).
TEST_F(Keys, AClickableTextIsATabStopThatSpaceClicks)
{
    int ring = 0;
    bool opened = false;
    RunWindow([&](RealInput& input, qelui::ui::OS_Window&, QVT::Frontend::BatchUI& view) {
        GtkWidget* tree = OnUi([&] { return qelui::gtk::testing::WidgetFor(view); });
        input.Click(FirstRow(view));
        if (!TabTo(input, view, tree, "preset text 0"))
            throw std::runtime_error("Tab never reached the first row's preset text");
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            throw std::runtime_error("no X display to read the ring from");
        const GdkRectangle box = OnUi([&] { return ScreenBox(FocusOf(tree)); });
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             ring < 40 && std::chrono::steady_clock::now() < end;) {
            ring = RingPixels(display, box);
            if (ring < 40)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        XCloseDisplay(display);
        input.Key(XK_space);
        opened = WaitOnUi([] { return qvthost_test::ShownWindowTitled("Export Settings") != nullptr; },
                          std::chrono::seconds(60));
        if (opened) {
            input.Click(PlacedPoint([] {
                return qvthost_test::Labelled(qvthost_test::ShownWindowTitled("Export Settings"), GTK_TYPE_BUTTON,
                                              "Cancel");
            }));
            if (!WaitOnUi([] { return qvthost_test::ShownWindowTitled("Export Settings") == nullptr; }))
                throw std::runtime_error("Cancel did not close the export settings");
        }
    });
    EXPECT_GE(ring, 40) << "no focus ring on the preset text";
    EXPECT_TRUE(opened) << "Space on the preset text opened no export settings";
}

} // namespace

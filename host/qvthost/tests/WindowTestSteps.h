// Steps the on-screen window tests share: the host started as its main
// starts it with the GTK view, the WAV exporter found, GLib's loop run.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Application.h"
#include "BatchUI.h"
#include "Plugins.h"
#include "QDR/ClassFactory.h"
#include "QDR/UILoop.h"
#include "RealInput.h"
#include "Startup.h"
#include "Windowed.h"
#include "batch/BatchFactory.h"
#include "qelui/gtk/Testing.h"
#include "qelui/gtk/View.h"
#include "qelcore/String.h"
#include "transcodecore/SkyloomManager.h"
#include "writerhost/ExporterModule.h"
// (X11 names its macros as other headers name their types.)
#include <X11/Xatom.h>

namespace qvthost_test {

// Every widget of `type` under `widget`, menus' submenus included.
inline void Collect(GtkWidget* widget, GType type, std::vector<GtkWidget*>& out)
{
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type))
        out.push_back(widget);
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c != nullptr; c = c->next)
            Collect(GTK_WIDGET(c->data), type, out);
        g_list_free(children);
    }
    if (GTK_IS_MENU_ITEM(widget))
        if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)))
            Collect(sub, type, out);
}

// The shown toplevel with that title, or null.
inline GtkWidget* ShownWindowTitled(const std::string& title)
{
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w != nullptr; w = w->next) {
        const gchar* t = gtk_window_get_title(GTK_WINDOW(w->data));
        if (t != nullptr && title == t && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
            found = GTK_WIDGET(w->data);
    }
    g_list_free(all);
    return found;
}

inline std::string LabelOf(GtkWidget* widget)
{
    if (GTK_IS_MENU_ITEM(widget)) {
        const gchar* l = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
        return l != nullptr ? l : "";
    }
    if (GTK_IS_BUTTON(widget)) {
        const gchar* l = gtk_button_get_label(GTK_BUTTON(widget));
        return l != nullptr ? l : "";
    }
    if (GTK_IS_LABEL(widget))
        return gtk_label_get_text(GTK_LABEL(widget));
    return "";
}

// The shown combo box under `root` whose active item reads `text`.
inline GtkWidget* ComboShowing(GtkWidget* root, const std::string& text)
{
    if (root == nullptr)
        return nullptr;
    std::vector<GtkWidget*> combos;
    Collect(root, GTK_TYPE_COMBO_BOX_TEXT, combos);
    for (GtkWidget* c : combos) {
        gchar* active = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(c));
        const bool match = active != nullptr && text == active && gtk_widget_get_mapped(c);
        g_free(active);
        if (match)
            return c;
    }
    return nullptr;
}

// The widget of the type with the label under `root`, or null.
inline GtkWidget* Labelled(GtkWidget* root, GType type, const std::string& label)
{
    if (root == nullptr)
        return nullptr;
    std::vector<GtkWidget*> all;
    Collect(root, type, all);
    for (GtkWidget* w : all)
        if (LabelOf(w) == label)
            return w;
    return nullptr;
}

// The list row of a paged dialog whose label is `title`.
inline GtkWidget* PageRow(GtkWidget* dialog, const std::string& title)
{
    GtkWidget* label = Labelled(dialog, GTK_TYPE_LABEL, title);
    while (label != nullptr && !GTK_IS_LIST_BOX_ROW(label))
        label = gtk_widget_get_parent(label);
    return label;
}

// The titles of a paged dialog's rows, in order (on the UI thread).
inline std::vector<std::string> PageTitles(GtkWidget* dialog)
{
    std::vector<std::string> titles;
    std::vector<GtkWidget*> rows;
    Collect(dialog, GTK_TYPE_LIST_BOX_ROW, rows);
    for (GtkWidget* row : rows) {
        std::vector<GtkWidget*> labels;
        Collect(row, GTK_TYPE_LABEL, labels);
        titles.push_back(labels.empty() ? "" : LabelOf(labels.front()));
    }
    return titles;
}

// Clicks the row of each page of the shown Preferences dialog and waits
// until it is selected, then calls `shown` with the page's title.
inline void ClickEachPreferencesPage(qelui::gtk::testing::RealInput& input, const std::vector<std::string>& pages,
                                     const std::function<void(const std::string&)>& shown = {})
{
    using namespace qelui::gtk::testing;
    for (const std::string& title : pages) {
        input.Click(PlacedPoint([&] { return PageRow(ShownWindowTitled("Preferences"), title); }));
        EXPECT_TRUE(WaitOnUi([&] {
            GtkWidget* row = PageRow(ShownWindowTitled("Preferences"), title);
            return row != nullptr && gtk_list_box_row_is_selected(GTK_LIST_BOX_ROW(row));
        })) << title;
        if (shown)
            shown(title);
    }
}

// A shown toplevel whose title is none of `known`, or null.
inline GtkWidget* OtherShownWindow(const std::vector<std::string>& known)
{
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w != nullptr; w = w->next) {
        const gchar* t = gtk_window_get_title(GTK_WINDOW(w->data));
        if (t != nullptr && *t != '\0' && gtk_widget_get_mapped(GTK_WIDGET(w->data)) &&
            std::find(known.begin(), known.end(), t) == known.end())
            found = GTK_WIDGET(w->data);
    }
    g_list_free(all);
    return found;
}

// The metadata page's New buttons (a new export template, a new
// preservation rule): the first or the second, null until both are shown.
inline GtkWidget* PreferencesNewButton(size_t which)
{
    std::vector<GtkWidget*> buttons;
    Collect(ShownWindowTitled("Preferences"), GTK_TYPE_BUTTON, buttons);
    std::vector<GtkWidget*> named;
    for (GtkWidget* b : buttons)
        if (LabelOf(b) == "New" && gtk_widget_get_mapped(b))
            named.push_back(b);
    return named.size() == 2 ? named[which] : nullptr;
}

// File > Preferences... clicked in the window's menu bar, until the dialog shows.
inline void OpenPreferences(qelui::gtk::testing::RealInput& input, qelui::ui::OS_Window& window)
{
    using namespace qelui::gtk::testing;
    GtkWidget* bar = OnUi([&] { return qelui::gtk::MenuBarOf(window); });
    input.Click(PlacedPoint([&] { return Labelled(bar, GTK_TYPE_MENU_ITEM, "File"); }));
    input.Click(PlacedPoint([&] { return Labelled(bar, GTK_TYPE_MENU_ITEM, "Preferences..."); }));
    if (!WaitOnUi([] { return ShownWindowTitled("Preferences") != nullptr; }))
        throw std::runtime_error("File > Preferences... opened no dialog");
}

// A window manager when the run asks for one (QVT_TEST_WM names it); it
// manages the screen once it names its window on the root window (an
// earlier manager of the same server left its name there: it goes first).
inline void StartWindowManager(std::optional<qelui::gtk::testing::ChildProgram>& wm)
{
    const char* program = std::getenv("QVT_TEST_WM");
    if (program == nullptr || *program == '\0')
        return;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    auto named = [&] {
        Atom type;
        int format;
        unsigned long items = 0, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                           &after, &data);
        ::Window w = 0;
        if (data != nullptr) {
            if (items > 0)
                w = *reinterpret_cast<::Window*>(data);
            XFree(data);
        }
        return w;
    };
    // An earlier manager's name goes first (a new one may even get its id).
    XDeleteProperty(display, DefaultRootWindow(display), check);
    XSync(display, False);
    wm.emplace(std::vector<std::string>{program});
    bool running = false;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !running && std::chrono::steady_clock::now() < end;) {
        running = named() != 0;
        if (!running)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(display);
    ASSERT_TRUE(running) << program << " did not start";
}

// The GTK view, the libraries and the plug-ins of the home's folder, in
// the host's own order; `startup` lives in the caller so it stops last.
inline void StartHostWithView(std::optional<qvthost::Startup>& startup, std::ostringstream& report)
{
    std::string why;
    ASSERT_EQ(qelui::view::Start(qelui::view::ViewKind::Gtk, false, &why), qelui::view::ViewKind::Gtk) << why;
    qvthost::UsePluginFolder(qvthost::ChoosePluginFolder(std::nullopt));
    startup.emplace(report);
    ASSERT_TRUE(startup->Start(qvthost::LibrarySteps(report))) << report.str();
    qvthost::LoadPlugins();
}

// The loaded WAV exporter; null when it is not loaded.
inline Zq::IExporterModuleRef WaveformExporter()
{
    Zq::IExporterModuleRef wavOut;
    for (const auto& module : Zq::GetExporterModuleList())
        if (module && zereviz::utility::UTF16to8(module->GetName()).find("Waveform") != std::string::npos)
            wavOut = module;
    return wavOut;
}

// As StartHostWithView, with the WAV exporter loaded (given in `wavOut`).
inline void StartHostWithWaveform(std::optional<qvthost::Startup>& startup, std::ostringstream& report,
                                  Zq::IExporterModuleRef& wavOut)
{
    ASSERT_NO_FATAL_FAILURE(StartHostWithView(startup, report));
    wavOut = WaveformExporter();
    ASSERT_TRUE(wavOut) << "WavOut is not loaded\n" << report.str();
}

// The model node with the id in a shown window (a dialog's control), or
// null; and its widget (on the UI thread).
inline qelui::ui::UI_Node* ShownNode(const std::string& id)
{
    for (qelui::ui::OS_Window* w : qelui::gtk::testing::ShownWindows())
        if (qelui::ui::UI_Node* node = w->UI_FindNode(id))
            return node;
    return nullptr;
}

inline GtkWidget* ShownWidget(const std::string& id)
{
    qelui::ui::UI_Node* node = ShownNode(id);
    return node != nullptr ? qelui::gtk::testing::WidgetFor(*node) : nullptr;
}

// A group for `source` put in the queue, with one output of `exporter` at
// the format's own preset.
inline void QueueSource(const std::string& source, const Zq::IExporterModuleRef& exporter)
{
    auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
    ASSERT_TRUE(factory);
    QVTBatch::IBatchItemGroupRef group;
    ASSERT_GE(factory->CreateBatchItemGroup(zereviz::utility::UTF8to16(source), group), 0);
    TranscodeCore::SkyloomProject project;
    auto item = factory->CreateBatchItem(group, exporter, {}, {}, project, 0, zereviz::utility::Guid(), {});
    ASSERT_TRUE(item && item->GetPreset());
    group->Add(item);
    factory->GetBatch()->Add(group);
}

// Runs GLib's loop (posted calls, idle passes, events) until `done` holds;
// a watchdog, not a time limit on the test.
inline bool PumpUntil(const std::function<bool()>& done, int rounds = 60000)
{
    for (int round = 0; round < rounds; ++round) {
        qelui::gtk::testing::Flush();
        if (done())
            return true;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Runs `script` with real input on a thread of its own while the host's
// loop runs; the script ends the run (Quit). A step that throws fails the
// test and closes the window, so the run still ends.
inline void DriveWindow(qvthost::QueueWindowRun& run, qelui::ui::OS_Window& window,
                        const std::function<void(qelui::gtk::testing::RealInput&)>& script)
{
    using namespace qelui::gtk::testing;
    std::atomic<bool> over{false};
    std::thread driver([&] {
        try {
            RealInput input;
            script(input);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            QDR::UILoop::Post([&window] { ClickCloseBox(window); });
        }
        over = true;
    });
    run.Run();
    while (!over)
        g_main_context_iteration(nullptr, TRUE);
    driver.join();
}

// As DriveWindow, then quits from the File menu and closes the run.
inline void DriveThenQuit(qvthost::QueueWindowRun& run, qelui::ui::OS_Window& window,
                          const std::function<void(qelui::gtk::testing::RealInput&)>& script)
{
    using namespace qelui::gtk::testing;
    DriveWindow(run, window, [&](RealInput& input) {
        script(input);
        GtkWidget* bar = OnUi([&] { return qelui::gtk::MenuBarOf(window); });
        input.Click(PlacedPoint([&] { return Labelled(bar, GTK_TYPE_MENU_ITEM, "File"); }));
        input.Click(PlacedPoint([&] { return Labelled(bar, GTK_TYPE_MENU_ITEM, "Quit"); }));
    });
    run.Close();
}

// True once a pop-up's menu is open (shown, with the keyboard); call on
// the UI thread.
inline bool PopupOpen(GtkWidget* combo)
{
    gboolean shown = FALSE;
    if (combo != nullptr && GTK_IS_COMBO_BOX(combo))
        g_object_get(combo, "popup-shown", &shown, nullptr);
    return shown != FALSE;
}

// The queue window on the running host, with its list.
struct QueueWindow {
    explicit QueueWindow(std::ostream& report) : run(app, {}, report) {}
    // False when the window or its list could not be made.
    bool Open()
    {
        if (!run.Open())
            return false;
        window = &app.GetMainWindow();
        view = dynamic_cast<QVT::Frontend::BatchUI*>(window->UI_FindNode("BatchTree"));
        return view != nullptr;
    }
    qvthost::HostApplication app;
    qvthost::QueueWindowRun run;
    qelui::ui::OS_Window* window = nullptr;
    QVT::Frontend::BatchUI* view = nullptr;
};

// Opens the queue window on the running host, lets `before` work on its
// list (fill the queue, say) before the loop runs, then runs `script` with
// real input once the window is on screen (DriveThenQuit: File > Quit
// after it, the close box when a step throws).
inline void RunQueueWindow(
    std::ostringstream& report, const std::function<void(QVT::Frontend::BatchUI&)>& before,
    const std::function<void(qelui::gtk::testing::RealInput&, qelui::ui::OS_Window&, QVT::Frontend::BatchUI&)>& script)
{
    QueueWindow shown(report);
    ASSERT_TRUE(shown.Open()) << report.str();
    qelui::ui::OS_Window& window = *shown.window;
    QVT::Frontend::BatchUI* view = shown.view;
    qvthost::QueueWindowRun& run = shown.run;
    if (before) {
        ASSERT_NO_FATAL_FAILURE(before(*view));
    }
    DriveThenQuit(run, window, [&](qelui::gtk::testing::RealInput& input) {
        if (!qelui::gtk::testing::WaitOnUi([&] { return qelui::gtk::testing::IsMapped(window); }))
            throw std::runtime_error("the window never showed");
        script(input, window, *view);
    });
}

} // namespace qvthost_test

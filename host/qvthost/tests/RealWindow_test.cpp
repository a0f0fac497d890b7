// The queue window as a user meets it, driven with real X input (XTest
// pointer clicks and key presses through the X server) while the host's
// loop runs: a saved queue of two sources restored on screen before any
// click, File > Preferences opened from the menu bar, a setting changed and
// kept with OK, changed again and dropped with Cancel, and Quit; files
// dragged in from another program; the window resized by another client.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Application.h"
#include "BatchUI.h"
#include "BuiltInSources.h"
#include "HostHome.h"
#include "Plugins.h"
#include "QDR/ClassFactory.h"
#include "QDR/UILoop.h"
#include "QueueRows.h"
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
#include "writerhost/ExporterModule.h"
// Last: X11 names its macros as other headers name their types.
#include <gdk/gdkx.h>

namespace {

namespace fs = std::filesystem;
using qelui::gtk::testing::ChildProgram;
using qelui::gtk::testing::IsPlaced;
using qelui::gtk::testing::OnUi;
using qelui::gtk::testing::PlacedPoint;
using qelui::gtk::testing::RealInput;
using qelui::gtk::testing::WaitOnUi;
using zereviz::utility::UTF16to8;
using zereviz::utility::UTF8to16;

using qvthost_test::Collect;
using qvthost_test::Labelled;
using qvthost_test::LabelOf;
using qvthost_test::PageRow;
using qvthost_test::ShownWindowTitled;

class RealWindow : public qvthost_test::HostHome {
protected:
    void SetUp() override
    {
        HostHome::SetUp();
        for (const char* plugin : {QVTHOST_WAVIN, QVTHOST_WAVOUT})
            fs::copy_file(plugin, mHome / "plugins" / fs::path(plugin).filename());
        fs::create_directories(mHome / "media");
        for (const char* name : {"first.wav", "second.wav"})
            std::ofstream(mHome / "media" / name, std::ios::binary) << qvthost::MakeToneWav(1.0, 44100, 2);
    }

    // A saved queue of the two sources, each with one WAV output, at the
    // queue file the windowed run restores.
    void SaveQueueOfTwo(const Zq::IExporterModuleRef& wavOut)
    {
        auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
        ASSERT_TRUE(factory);
        QVTBatch::IBatchRef queue = factory->GetBatch();
        for (const char* name : {"first.wav", "second.wav"}) {
            QVTBatch::IBatchItemGroupRef group;
            ASSERT_GE(factory->CreateBatchItemGroup(UTF8to16((mHome / "media" / name).string()), group), 0);
            const std::string output = (mHome / ("out-" + std::string(name))).string();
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

    // Opens the queue window, runs `script` with real input on a thread of
    // its own while the host's loop runs, then quits from the File menu.
    void RunWindow(std::ostringstream& report, const std::function<void(RealInput&, qelui::ui::OS_Window&,
                                                                        QVT::Frontend::BatchUI&)>& script)
    {
        qvthost::HostApplication app;
        qvthost::QueueWindowRun run(app, {}, report);
        ASSERT_TRUE(run.Open()) << report.str();
        qelui::ui::OS_Window& window = app.GetMainWindow();
        auto* view = dynamic_cast<QVT::Frontend::BatchUI*>(window.UI_FindNode("BatchTree"));
        ASSERT_NE(view, nullptr);
        qvthost_test::DriveThenQuit(run, window, [&](RealInput& input) {
            if (!WaitOnUi([&] { return qelui::gtk::testing::IsMapped(window); }))
                throw std::runtime_error("the window never showed");
            script(input, window, *view);
        });
    }
};

// The file names of the source rows the window shows; call on the UI thread.
std::vector<std::string> ShownSources(QVT::Frontend::BatchUI& view)
{
    std::vector<std::string> texts;
    for (size_t i = 0; i < view.CountRows(false); ++i)
        if (auto* row = dynamic_cast<QVT::Frontend::BatchItem*>(view.GetItemRow(i))) {
            GtkWidget* source = qelui::gtk::testing::WidgetFor(*row->GetSourceText());
            if (source != nullptr && gtk_widget_get_mapped(source))
                texts.push_back(fs::path(gtk_label_get_text(GTK_LABEL(source))).filename().string());
        }
    return texts;
}

std::vector<float> ColumnWidths(QVT::Frontend::BatchUI& view)
{
    std::vector<float> widths;
    for (size_t i = 0; i < view.GetHeader()->CountColumns(); ++i)
        widths.push_back(view.GetHeader()->GetColumnWidth(i));
    return widths;
}

float Sum(const std::vector<float>& values)
{
    float sum = 0;
    for (float v : values)
        sum += v;
    return sum;
}

// Files dragged from another program onto the queue become rows: two as a
// URI list, then one as a plain-text path; each drop is heard once.
TEST_F(RealWindow, FilesDraggedFromAnotherProgramBecomeRows)
{
    std::ostringstream report;
    std::optional<qvthost::Startup> startup;
    ASSERT_NO_FATAL_FAILURE(qvthost_test::StartHostWithView(startup, report));
    QVT::foundation::CPreferences::GetInstance().SetBoolValue("StartWhenIdle", false);
    std::ofstream(mHome / "media" / "third.wav", std::ios::binary) << qvthost::MakeToneWav(1.0, 44100, 2);
    const std::string media = (mHome / "media").string();

    std::vector<std::string> afterFirst, afterSecond;
    std::string firstSent, secondSent;
    ASSERT_NO_FATAL_FAILURE(RunWindow(report, [&](RealInput& input, qelui::ui::OS_Window&,
                                                  QVT::Frontend::BatchUI& view) {
        auto dropOnQueue = [&](const std::vector<std::string>& argv, size_t rows, std::string& sent) {
            ChildProgram source(argv);
            const qelui::gtk::testing::ScreenPoint from = qelui::gtk::testing::StartDragSource(source);
            input.DragAcross(from, PlacedPoint([&] { return qelui::gtk::testing::WidgetFor(view); }));
            sent = source.WaitForLine("sent ");
            source.WaitForLine("end");
            WaitOnUi([&] { return ShownSources(view).size() >= rows; });
            return OnUi([&] { return ShownSources(view); });
        };
        afterFirst = dropOnQueue({QVTHOST_DRAG_SOURCE, media + "/first.wav", media + "/second.wav"}, 2, firstSent);
        afterSecond = dropOnQueue({QVTHOST_DRAG_SOURCE, "--text", media + "/third.wav"}, 3, secondSent);
    }));
    EXPECT_EQ(firstSent, "sent text/uri-list");
    EXPECT_EQ(afterFirst, (std::vector<std::string>{"first.wav", "second.wav"})) << report.str();
    EXPECT_EQ(secondSent.rfind("sent ", 0), 0u);
    EXPECT_EQ(afterSecond, (std::vector<std::string>{"first.wav", "second.wav", "third.wav"})) << report.str();
    EXPECT_TRUE(startup->Stop()) << report.str();
}

// The window resized by another X client: the queue view takes the new
// width and its columns spread over it; a size below the layout's is not
// given to the model; the frame the window had is the one stored.
TEST_F(RealWindow, ColumnsFollowAResizedWindow)
{
    std::ostringstream report;
    std::optional<qvthost::Startup> startup;
    ASSERT_NO_FATAL_FAILURE(qvthost_test::StartHostWithView(startup, report));
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    prefs.SetBoolValue("StartWhenIdle", false);
    prefs.SetWindowPos(100, 100, 909, 735);
    Zq::IExporterModuleRef wavOut = qvthost_test::WaveformExporter();
    ASSERT_TRUE(wavOut) << "WavOut is not loaded";
    ASSERT_NO_FATAL_FAILURE(SaveQueueOfTwo(wavOut));

    // Every cell of the shown rows lies under its column.
    auto cellsUnderColumns = [](QVT::Frontend::BatchUI& view) {
        size_t cells = 0;
        for (size_t i = 0; i < view.CountRows(false); ++i) {
            auto row = view.GetRow(i);
            if (!row->IsVisible())
                continue;
            for (size_t c = 0; c < view.CountColumns(); ++c) {
                if (!(row->GetCellView(c)->UI_GetLocalRectF(true) == row->GetCellRect(c)))
                    return size_t(0);
                ++cells;
            }
        }
        return cells;
    };
    size_t cellsWider = 0;
    float treeBefore = 0, treeWider = 0, treeNarrow = 0, onScreenWider = 0;
    std::vector<float> before, wider, narrow;
    qelui::ui::Rect frameWider, frameNarrow;
    ASSERT_NO_FATAL_FAILURE(RunWindow(report, [&](RealInput& input, qelui::ui::OS_Window& window,
                                                  QVT::Frontend::BatchUI& view) {
        PlacedPoint([&] { return qelui::gtk::testing::WidgetFor(view); });
        const unsigned long xid = OnUi([&] {
            return static_cast<unsigned long>(GDK_WINDOW_XID(gtk_widget_get_window(qelui::gtk::GetWidget(window))));
        });
        auto treeWidth = [&] { return view.UI_GetLocalRectF(false).width; };
        OnUi([&] { treeBefore = treeWidth(), before = ColumnWidths(view); return 0; });
        const int barHeight = OnUi([&] { return gtk_widget_get_allocated_height(qelui::gtk::MenuBarOf(window)); });

        input.ResizeWindow(xid, 809 + 200, 635 + 100 + barHeight);
        WaitOnUi([&] { return window.UI_GetLocalRectF(false).width == 1009 && treeWidth() == treeBefore + 200; });
        // Let the widgets catch up with the model, then read both.
        WaitOnUi([&] {
            GtkWidget* tree = qelui::gtk::testing::WidgetFor(view);
            return gtk_widget_get_allocated_width(tree) == int(treeWidth());
        });
        OnUi([&] {
            treeWider = treeWidth(), wider = ColumnWidths(view), frameWider = window.UI_GetLocalRectF(true);
            onScreenWider = float(gtk_widget_get_allocated_width(qelui::gtk::testing::WidgetFor(view)));
            cellsWider = cellsUnderColumns(view);
            return 0;
        });

        input.ResizeWindow(xid, 500, 400);
        WaitOnUi([&] { return window.UI_GetLocalRectF(false).width < 1009; });
        OnUi([&] { treeNarrow = treeWidth(), narrow = ColumnWidths(view), frameNarrow = window.UI_GetLocalRectF(true); return 0; });
    }));
    ASSERT_EQ(before.size(), wider.size());
    // (At the layout's width the Status column is held at its minimum of 70.)
    EXPECT_EQ(treeWider, treeBefore + 200);
    EXPECT_EQ(onScreenWider, treeWider);
    EXPECT_EQ(Sum(wider), treeWider) << "the columns fill the wider view";
    EXPECT_GT(wider.front(), before.front()) << "Source Name takes a share of the new room";
    EXPECT_GE(cellsWider, 2 * wider.size()) << "a shown row's cell is not under its column";
    EXPECT_EQ(frameWider.width, 1009);
    EXPECT_EQ(frameWider.height, 735);
    // Below the minimum the model keeps the layout's size.
    EXPECT_EQ(frameNarrow.width, 809);
    EXPECT_EQ(frameNarrow.height, 635);
    EXPECT_EQ(treeNarrow, treeBefore);
    EXPECT_EQ(narrow, before);
    int left = 0, top = 0, right = 0, bottom = 0;
    EXPECT_TRUE(prefs.GetWindowPos(left, top, right, bottom));
    EXPECT_EQ(right - left, 809);
    EXPECT_EQ(bottom - top, 635);
    EXPECT_TRUE(startup->Stop()) << report.str();
}

TEST_F(RealWindow, RestoredQueueShowsAndPreferencesKeepOkAndDropCancel)
{
    std::ostringstream report;
    std::optional<qvthost::Startup> startup;
    ASSERT_NO_FATAL_FAILURE(qvthost_test::StartHostWithView(startup, report));
    Zq::IExporterModuleRef wavOut = qvthost_test::WaveformExporter();
    ASSERT_TRUE(wavOut) << "WavOut is not loaded";
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    prefs.SetBoolValue("StartWhenIdle", false);
    prefs.SetBoolValue("DisplayPreview", true);
    ASSERT_NO_FATAL_FAILURE(SaveQueueOfTwo(wavOut));

    {
        qvthost::HostApplication app;
        qvthost::QueueWindowRun run(app, {}, report);
        ASSERT_TRUE(run.Open()) << report.str();
        qelui::ui::OS_Window& window = app.GetMainWindow();
        auto* view = dynamic_cast<QVT::Frontend::BatchUI*>(window.UI_FindNode("BatchTree"));
        ASSERT_NE(view, nullptr);
        EXPECT_NE(report.str().find("restored (2 groups)"), std::string::npos) << report.str();

        std::vector<std::string> restored, pages;
        bool shownBeforeOk = true, shownAfterOk = false, shownAfterCancel = true;
        std::atomic<bool> over{false};
        std::thread driver([&] {
            try {
                RealInput input;
                // 1. Before any click: both restored rows, with their sources
                // on screen.
                EXPECT_TRUE(WaitOnUi([&] { return qelui::gtk::testing::IsMapped(window); }));
                restored = OnUi([&] {
                    std::vector<std::string> texts;
                    for (size_t i = 0; i < view->CountRows(false); ++i)
                        if (auto* row = dynamic_cast<QVT::Frontend::BatchItem*>(view->GetItemRow(i))) {
                            GtkWidget* source = qelui::gtk::testing::WidgetFor(*row->GetSourceText());
                            if (source != nullptr && gtk_widget_get_mapped(source))
                                texts.push_back(fs::path(gtk_label_get_text(GTK_LABEL(source))).filename().string());
                        }
                    return texts;
                });

                auto openPreferences = [&] {
                    GtkWidget* bar = OnUi([&] { return qelui::gtk::MenuBarOf(window); });
                    input.Click(PlacedPoint([&] { return Labelled(bar, GTK_TYPE_MENU_ITEM, "File"); }));
                    input.Click(PlacedPoint([&] { return Labelled(bar, GTK_TYPE_MENU_ITEM, "Preferences..."); }));
                    if (!WaitOnUi([] { return ShownWindowTitled("Preferences") != nullptr; }))
                        throw std::runtime_error("File > Preferences... opened no dialog");
                };
                auto previewCheck = [] {
                    return Labelled(ShownWindowTitled("Preferences"), GTK_TYPE_CHECK_BUTTON, "Preview while encoding");
                };
                auto press = [&](const std::string& button) {
                    input.Click(PlacedPoint(
                        [&] { return Labelled(ShownWindowTitled("Preferences"), GTK_TYPE_BUTTON, button); }));
                    if (!WaitOnUi([] { return ShownWindowTitled("Preferences") == nullptr; }))
                        throw std::runtime_error(button + " did not close the dialog");
                };

                // 2. Every page shows when its row is clicked; the General
                // page's preview switch turned off, then OK.
                openPreferences();
                pages = OnUi([] { return qvthost_test::PageTitles(ShownWindowTitled("Preferences")); });
                qvthost_test::ClickEachPreferencesPage(input, pages);
                input.Click(PlacedPoint([&] { return PageRow(ShownWindowTitled("Preferences"), "General"); }));
                shownBeforeOk = OnUi([&] { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(previewCheck())); });
                input.Click(PlacedPoint(previewCheck, 6));
                EXPECT_TRUE(WaitOnUi([&] { return !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(previewCheck())); }));
                press("OK");

                // 3. Reopened: the switch shows what OK kept; turned on
                // again and dropped with Cancel.
                openPreferences();
                shownAfterOk = OnUi([&] {
                    GtkWidget* check = previewCheck();
                    return check == nullptr || gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check));
                });
                input.Click(PlacedPoint(previewCheck, 6));
                EXPECT_TRUE(WaitOnUi([&] { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(previewCheck())); }));
                press("Cancel");
                openPreferences();
                shownAfterCancel = OnUi([&] { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(previewCheck())); });
                press("Cancel");

                // 4. File > Quit ends the run.
                GtkWidget* bar = OnUi([&] { return qelui::gtk::MenuBarOf(window); });
                input.Click(PlacedPoint([&] { return Labelled(bar, GTK_TYPE_MENU_ITEM, "File"); }));
                input.Click(PlacedPoint([&] { return Labelled(bar, GTK_TYPE_MENU_ITEM, "Quit"); }));
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                // Whatever is open closes, so the run ends.
                QDR::UILoop::Post([&window] { qelui::gtk::testing::ClickCloseBox(window); });
            }
            over = true;
        });
        run.Run();
        while (!over)
            g_main_context_iteration(nullptr, TRUE);
        driver.join();
        EXPECT_NE(report.str().find("qvthost: the window was closed\n"), std::string::npos) << report.str();
        run.Close();

        EXPECT_EQ(restored, (std::vector<std::string>{"first.wav", "second.wav"}));
        ASSERT_GE(pages.size(), 4u);
        EXPECT_EQ(pages.front(), "General");
        EXPECT_TRUE(shownBeforeOk) << "the stored switch shows on";
        EXPECT_FALSE(shownAfterOk) << "OK kept the switch off";
        EXPECT_FALSE(shownAfterCancel) << "Cancel dropped the change";
        bool preview = true;
        EXPECT_TRUE(prefs.GetBoolValue("DisplayPreview", preview));
        EXPECT_FALSE(preview);
    }
    EXPECT_TRUE(startup->Stop()) << report.str();
}

} // namespace

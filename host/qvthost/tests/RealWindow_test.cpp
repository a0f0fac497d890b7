// The queue window as a user meets it, driven with real X input (XTest
// pointer clicks and key presses through the X server) while the host's
// loop runs: a saved queue of two sources restored on screen before any
// click, File > Preferences opened from the menu bar, a setting changed and
// kept with OK, changed again and dropped with Cancel, and Quit; files
// dragged in from another program; the window resized by another client.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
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
#include "qelui/ui/Theme.h"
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
    void RunWindow(std::ostringstream& report,
                   const std::function<void(RealInput&, qelui::ui::OS_Window&, QVT::Frontend::BatchUI&)>& script)
    {
        qvthost_test::RunQueueWindow(report, {}, script);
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

// A picture of the whole screen as the X server holds it (on the UI thread).
struct ScreenShot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    qelui::paintrig::Color At(int x, int y) const
    {
        const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return qelui::paintrig::Color{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1};
    }
};

ScreenShot ShootScreen()
{
    GdkWindow* root = gdk_get_default_root_window();
    ScreenShot shot;
    shot.width = gdk_window_get_width(root);
    shot.height = gdk_window_get_height(root);
    GdkPixbuf* p = gdk_pixbuf_get_from_window(root, 0, 0, shot.width, shot.height);
    if (p == nullptr)
        return {};
    shot.rgb.resize(size_t(shot.width) * size_t(shot.height) * 3);
    const int channels = gdk_pixbuf_get_n_channels(p), stride = gdk_pixbuf_get_rowstride(p);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const guchar* i = gdk_pixbuf_get_pixels(p) + y * stride + x * channels;
            std::copy(i, i + 3, &shot.rgb[(size_t(y) * size_t(shot.width) + size_t(x)) * 3]);
        }
    g_object_unref(p);
    return shot;
}

// A widget's box on the screen (on the UI thread).
GdkRectangle ScreenBox(GtkWidget* widget)
{
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int x = 0, y = 0, ox = 0, oy = 0;
    gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    return GdkRectangle{ox + x, oy + y, gtk_widget_get_allocated_width(widget),
                        gtk_widget_get_allocated_height(widget)};
}

// The ground of a text's box (its most common colour) and the contrast of
// its ink: the third strongest pixel against that ground, so a stray pixel
// of a neighbour never counts.
struct Reading {
    qelui::paintrig::Color ground, ink;
    float contrast = 0;
};

Reading ReadText(const ScreenShot& shot, GdkRectangle box)
{
    std::map<uint32_t, int> counts;
    const int left = std::max(0, box.x), top = std::max(0, box.y);
    const int right = std::min(shot.width, box.x + box.width), bottom = std::min(shot.height, box.y + box.height);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const uint8_t* p = &shot.rgb[(size_t(y) * size_t(shot.width) + size_t(x)) * 3];
            ++counts[uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]];
        }
    Reading r;
    if (counts.empty())
        return r;
    const uint32_t mode =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    r.ground = qelui::paintrig::Color{(mode >> 16) / 255.0f, ((mode >> 8) & 255) / 255.0f, (mode & 255) / 255.0f, 1};
    std::vector<std::pair<float, qelui::paintrig::Color>> strongest;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const qelui::paintrig::Color c = shot.At(x, y);
            strongest.push_back({qelui::ui::ContrastRatio(c, r.ground), c});
        }
    std::sort(strongest.begin(), strongest.end(), [](auto& a, auto& b) { return a.first > b.first; });
    const auto& third = strongest[std::min<size_t>(2, strongest.size() - 1)];
    r.contrast = third.first;
    r.ink = third.second;
    return r;
}

std::string Describe(const Reading& r)
{
    auto rgb = [](qelui::paintrig::Color c) {
        return "(" + std::to_string(int(std::lround(c.red * 255))) + "," +
               std::to_string(int(std::lround(c.green * 255))) + "," + std::to_string(int(std::lround(c.blue * 255))) +
               ")";
    };
    std::ostringstream out;
    out << rgb(r.ink) << " on " << rgb(r.ground) << " at " << r.contrast << ":1";
    return out.str();
}

// The screen once two pictures in a row agree: whatever was opening has drawn.
ScreenShot SettledScreen()
{
    ScreenShot before = OnUi([] { return ShootScreen(); });
    for (int round = 0; round < 200; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ScreenShot now = OnUi([] { return ShootScreen(); });
        if (now.rgb == before.rgb)
            return now;
        before = std::move(now);
    }
    return before;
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
    ASSERT_NO_FATAL_FAILURE(
        RunWindow(report, [&](RealInput& input, qelui::ui::OS_Window&, QVT::Frontend::BatchUI& view) {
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
    ASSERT_NO_FATAL_FAILURE(
        RunWindow(report, [&](RealInput& input, qelui::ui::OS_Window& window, QVT::Frontend::BatchUI& view) {
            PlacedPoint([&] { return qelui::gtk::testing::WidgetFor(view); });
            const unsigned long xid = OnUi([&] {
                return static_cast<unsigned long>(GDK_WINDOW_XID(gtk_widget_get_window(qelui::gtk::GetWidget(window))));
            });
            auto treeWidth = [&] { return view.UI_GetLocalRectF(false).width; };
            OnUi([&] {
                treeBefore = treeWidth(), before = ColumnWidths(view);
                return 0;
            });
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
            OnUi([&] {
                treeNarrow = treeWidth(), narrow = ColumnWidths(view), frameNarrow = window.UI_GetLocalRectF(true);
                return 0;
            });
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
    Zq::IExporterModuleRef wavOut;
    ASSERT_NO_FATAL_FAILURE(qvthost_test::StartHostWithWaveform(startup, report, wavOut));
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    prefs.SetBoolValue("StartWhenIdle", false);
    prefs.SetBoolValue("DisplayPreview", true);
    ASSERT_NO_FATAL_FAILURE(SaveQueueOfTwo(wavOut));

    {
        qvthost_test::QueueWindow shown(report);
        ASSERT_TRUE(shown.Open()) << report.str();
        qelui::ui::OS_Window& window = *shown.window;
        QVT::Frontend::BatchUI* view = shown.view;
        EXPECT_NE(report.str().find("restored (2 groups)"), std::string::npos) << report.str();

        std::vector<std::string> restored, pages;
        bool shownBeforeOk = true, shownAfterOk = false, shownAfterCancel = true;
        qvthost_test::DriveThenQuit(shown.run, window, [&](RealInput& input) {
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

            auto openPreferences = [&] { qvthost_test::OpenPreferences(input, window); };
            auto previewCheck = [] {
                return Labelled(ShownWindowTitled("Preferences"), GTK_TYPE_CHECK_BUTTON, "Preview while encoding");
            };
            auto press = [&](const std::string& button) {
                input.Click(
                    PlacedPoint([&] { return Labelled(ShownWindowTitled("Preferences"), GTK_TYPE_BUTTON, button); }));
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
        });
        EXPECT_NE(report.str().find("qvthost: the window was closed\n"), std::string::npos) << report.str();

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

// Read from the screen's pixels: every label of the window and of each
// Preferences page, each item of
// the Edit menu opened with a real click (enabled and disabled alike), and
// a row selected with a real click read at 4.5:1 or more on their grounds;
// disabled items differ from enabled ones; the selected row's ground
// differs plainly from the other rows'; the focus shows as a ring.
TEST_F(RealWindow, TextsReadAndTheSelectionShows)
{
    std::ostringstream report;
    std::optional<qvthost::Startup> startup;
    Zq::IExporterModuleRef wavOut;
    ASSERT_NO_FATAL_FAILURE(qvthost_test::StartHostWithWaveform(startup, report, wavOut));
    QVT::foundation::CPreferences::GetInstance().SetBoolValue("StartWhenIdle", false);
    ASSERT_NO_FATAL_FAILURE(SaveQueueOfTwo(wavOut));

    std::vector<std::string> faint;
    std::vector<Reading> enabledItems, disabledItems;
    std::optional<Reading> selected, other;
    bool rowSelected = false, ringed = false;
    std::string ringName;
    int ringPixels = 0, ringPerimeter = 0;
    RunWindow(report, [&](RealInput& input, qelui::ui::OS_Window& window, QVT::Frontend::BatchUI& view) {
        auto sourceLabel = [&](size_t i) -> GtkWidget* {
            auto* row =
                i < view.CountRows(false) ? dynamic_cast<QVT::Frontend::BatchItem*>(view.GetItemRow(i)) : nullptr;
            return row != nullptr ? qelui::gtk::testing::WidgetFor(*row->GetSourceText()) : nullptr;
        };
        // 1. A row selected with a real click.
        input.Click(PlacedPoint([&] { return sourceLabel(0); }, 4));
        rowSelected = WaitOnUi([&] { return view.GetItemRow(0) != nullptr && view.GetItemRow(0)->IsSelected(); });
        // 2. Every label shown in the window.
        const ScreenShot shot = SettledScreen();
        OnUi([&] {
            std::vector<GtkWidget*> labels;
            Collect(gtk_widget_get_toplevel(qelui::gtk::MenuBarOf(window)), GTK_TYPE_LABEL, labels);
            for (GtkWidget* label : labels) {
                const std::string text = gtk_label_get_text(GTK_LABEL(label));
                if (!gtk_widget_is_drawable(label) || text.find_first_not_of(' ') == std::string::npos)
                    continue;
                const Reading r = ReadText(shot, ScreenBox(label));
                if (r.contrast < 4.5f)
                    faint.push_back("\"" + text + "\" " + Describe(r));
            }
            selected = ReadText(shot, ScreenBox(sourceLabel(0)));
            other = ReadText(shot, ScreenBox(sourceLabel(1)));
            return 0;
        });
        // 3. Tab moves the focus: the control it leaves loses a ring that
        // changed its pixels by 3:1 or more along at least its perimeter.
        auto focused = [&] {
            GtkWidget* top = gtk_widget_get_toplevel(qelui::gtk::MenuBarOf(window));
            return gtk_window_get_focus(GTK_WINDOW(top));
        };
        input.Key(XK_Tab);
        ringed = WaitOnUi([&] { return focused() != nullptr && GTK_IS_BUTTON(focused()); });
        if (ringed) {
            GtkWidget* first = OnUi(focused);
            const ScreenShot with = SettledScreen();
            input.Key(XK_Tab);
            ringed = WaitOnUi([&] { return focused() != first; });
            const ScreenShot without = SettledScreen();
            OnUi([&] {
                const GdkRectangle box = ScreenBox(first);
                ringName = LabelOf(first);
                ringPerimeter = 2 * (box.width + box.height);
                for (int y = std::max(0, box.y); y < std::min(with.height, box.y + box.height); ++y)
                    for (int x = std::max(0, box.x); x < std::min(with.width, box.x + box.width); ++x)
                        ringPixels += qelui::ui::ContrastRatio(with.At(x, y), without.At(x, y)) >= 3.0f;
                return 0;
            });
        }
        // 4. Every page of File > Preferences..., each shown with a real click.
        GtkWidget* menus = OnUi([&] { return qelui::gtk::MenuBarOf(window); });
        input.Click(PlacedPoint([&] { return Labelled(menus, GTK_TYPE_MENU_ITEM, "File"); }));
        input.Click(PlacedPoint([&] { return Labelled(menus, GTK_TYPE_MENU_ITEM, "Preferences..."); }));
        if (!WaitOnUi([] { return ShownWindowTitled("Preferences") != nullptr; }))
            throw std::runtime_error("File > Preferences... opened no dialog");
        const auto pages = OnUi([] { return qvthost_test::PageTitles(ShownWindowTitled("Preferences")); });
        qvthost_test::ClickEachPreferencesPage(input, pages, [&](const std::string& page) {
            const ScreenShot dialog = SettledScreen();
            OnUi([&] {
                std::vector<GtkWidget*> labels;
                Collect(ShownWindowTitled("Preferences"), GTK_TYPE_LABEL, labels);
                for (GtkWidget* label : labels) {
                    const std::string text = gtk_label_get_text(GTK_LABEL(label));
                    if (!gtk_widget_is_drawable(label) || text.find_first_not_of(' ') == std::string::npos)
                        continue;
                    const Reading r = ReadText(dialog, ScreenBox(label));
                    if (r.contrast < 4.5f)
                        faint.push_back(page + ": \"" + text + "\" " + Describe(r));
                }
                return 0;
            });
        });
        input.Click(PlacedPoint([&] { return Labelled(ShownWindowTitled("Preferences"), GTK_TYPE_BUTTON, "Cancel"); }));
        if (!WaitOnUi([] { return ShownWindowTitled("Preferences") == nullptr; }))
            throw std::runtime_error("Cancel did not close Preferences");
        // 5. The Edit menu opened with a real click; nothing is done yet, so
        // Undo and Redo are disabled.
        GtkWidget* bar = OnUi([&] { return qelui::gtk::MenuBarOf(window); });
        input.Click(PlacedPoint([&] { return Labelled(bar, GTK_TYPE_MENU_ITEM, "Edit"); }));
        PlacedPoint([&] { return Labelled(bar, GTK_TYPE_MENU_ITEM, "Undo"); });
        const ScreenShot menu = SettledScreen();
        OnUi([&] {
            GtkWidget* edit = Labelled(bar, GTK_TYPE_MENU_ITEM, "Edit");
            std::vector<GtkWidget*> items;
            Collect(gtk_menu_item_get_submenu(GTK_MENU_ITEM(edit)), GTK_TYPE_MENU_ITEM, items);
            for (GtkWidget* item : items) {
                GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
                if (label == nullptr || !GTK_IS_LABEL(label) || !gtk_widget_is_drawable(label) ||
                    (gtk_widget_get_state_flags(item) & GTK_STATE_FLAG_PRELIGHT) != 0)
                    continue;
                const Reading r = ReadText(menu, ScreenBox(label));
                (gtk_widget_is_sensitive(item) ? enabledItems : disabledItems).push_back(r);
                if (r.contrast < 4.5f)
                    faint.push_back("menu item \"" + LabelOf(item) + "\" " + Describe(r));
            }
            return 0;
        });
        input.Key(XK_Escape);
        input.Key(XK_Escape);
    });
    EXPECT_TRUE(faint.empty()) << ::testing::PrintToString(faint);
    ASSERT_TRUE(rowSelected) << "the click selected no row";
    ASSERT_TRUE(selected && other);
    EXPECT_GE(selected->contrast, 4.5f) << Describe(*selected);
    // The selected row's ground stands apart from the others' by luminance
    // and by colour.
    EXPECT_GE(qelui::ui::ContrastRatio(selected->ground, other->ground), 1.4f)
        << Describe(*selected) << " / " << Describe(*other);
    const float apart = std::max({std::abs(selected->ground.red - other->ground.red),
                                  std::abs(selected->ground.green - other->ground.green),
                                  std::abs(selected->ground.blue - other->ground.blue)});
    EXPECT_GE(apart, 0.2f) << Describe(*selected) << " / " << Describe(*other);
    EXPECT_TRUE(ringed) << "Tab put the focus on no button, or left it there";
    EXPECT_GE(ringPixels, ringPerimeter) << "the focus ring of \"" << ringName << "\"";
    ASSERT_FALSE(enabledItems.empty());
    ASSERT_GE(disabledItems.size(), 2u) << "Undo and Redo show disabled";
    // Disabled items are visibly paler than enabled ones.
    for (const Reading& on : enabledItems)
        for (const Reading& off : disabledItems)
            EXPECT_GE(qelui::ui::ContrastRatio(on.ink, off.ink), 2.0f) << Describe(on) << " / " << Describe(off);
    EXPECT_TRUE(startup->Stop()) << report.str();
}

} // namespace

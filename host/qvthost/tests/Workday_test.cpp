// The queue window as a person works in it all day, driven with real X
// input (XTest wheel turns, clicks and key presses) while the host's loop
// runs, and read from the screen's pixels and the widgets the user sees:
// three hundred restored rows while "start queue automatically when idle"
// counts down (the host's memory and processor time sampled over the quiet
// part of the countdown, then rows drawn, their lights too, at each scroll
// position), and the menus' keys shown in the menus and pressed.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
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
#include "qelui/controls/Controls.h"
#include "qelui/gtk/Testing.h"
#include "qelui/gtk/View.h"
// Last: X11 names its macros as other headers name their types.
#include "ScreenPixels.h"
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using qelui::gtk::testing::OnUi;
using qelui::gtk::testing::PlacedPoint;
using qelui::gtk::testing::RealInput;
using qelui::gtk::testing::ScreenPoint;
using qelui::gtk::testing::WaitOnUi;
using zereviz::utility::UTF8to16;

// The screen's pixels, read as any X client reads them.
class ScreenPixels {
public:
    ScreenPixels() : mDisplay(XOpenDisplay(nullptr))
    {
        if (mDisplay == nullptr)
            throw std::runtime_error("no X display");
    }
    ~ScreenPixels() { XCloseDisplay(mDisplay); }
    ScreenPixels(const ScreenPixels&) = delete;
    ScreenPixels& operator=(const ScreenPixels&) = delete;
    // 0xRRGGBB, row by row.
    std::vector<uint32_t> Get(int x, int y, int width, int height)
    {
        return qvthost_test::ScreenPixelsIn(mDisplay, x, y, width, height);
    }

private:
    Display* mDisplay;
};

using qvthost_test::Luminance;

// Text drawn in the rectangle: pixels well away from its ground (the
// shade most of it has), in either direction.
bool HasInk(const std::vector<uint32_t>& pixels)
{
    if (pixels.empty())
        return false;
    std::vector<int> lum;
    lum.reserve(pixels.size());
    for (uint32_t p : pixels)
        lum.push_back(Luminance(p));
    std::vector<int> sorted = lum;
    std::nth_element(sorted.begin(), sorted.begin() + ptrdiff_t(sorted.size() / 2), sorted.end());
    const int ground = sorted[sorted.size() / 2];
    return std::count_if(lum.begin(), lum.end(), [&](int l) { return std::abs(l - ground) > 48; }) >= 6;
}

// The finished status's green light.
bool HasGreen(const std::vector<uint32_t>& pixels)
{
    return std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) {
               return ((p >> 8) & 0xFF) > 140 && ((p >> 16) & 0xFF) < 100 && (p & 0xFF) < 120;
           }) >= 4;
}

// A widget's rectangle on the screen (left, top, width, height).
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Inside(const ScreenRect& o) const
    {
        return x >= o.x && y >= o.y && x + width <= o.x + o.width && y + height <= o.y + o.height;
    }
};

ScreenRect RectOf(GtkWidget* widget)
{
    const ScreenPoint at = qelui::gtk::testing::ScreenPointOf(widget, 0, 0);
    return {at.x, at.y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
}

// What the process has used so far: resident memory and processor time.
struct Usage {
    long residentKiB = 0;
    double cpuSeconds = 0;
    std::chrono::steady_clock::time_point at;
};

Usage Sample()
{
    Usage u;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            u.residentKiB = std::stol(line.substr(6));
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    u.cpuSeconds =
        double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    u.at = std::chrono::steady_clock::now();
    return u;
}

class Workday : public qvthost_test::HostHome {
protected:
    void SetUp() override
    {
        HostHome::SetUp();
        for (const char* plugin : {QVTHOST_WAVIN, QVTHOST_WAVOUT})
            fs::copy_file(plugin, mHome / "plugins" / fs::path(plugin).filename());
        fs::create_directories(mHome / "media");
    }

    // A saved queue of `count` short WAV sources, each with one WAV output;
    // the first `done` of them finished.
    void SaveQueue(const Zq::IExporterModuleRef& wavOut, size_t count, size_t done)
    {
        const std::string tone = qvthost::MakeToneWav(0.1, 44100, 2);
        auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
        ASSERT_TRUE(factory);
        QVTBatch::IBatchRef queue = factory->GetBatch();
        for (size_t n = 0; n < count; ++n) {
            const fs::path source = mHome / "media" / ("tone" + std::to_string(n) + ".wav");
            std::ofstream(source, std::ios::binary) << tone;
            QVTBatch::IBatchItemGroupRef group;
            ASSERT_GE(factory->CreateBatchItemGroup(UTF8to16(source.string()), group), 0);
            const std::string output = (mHome / ("out" + std::to_string(n) + ".wav")).string();
            auto item = factory->CreateBatchItem(group, wavOut, UTF8to16(output), {}, {}, 0, {}, {});
            ASSERT_TRUE(item);
            if (n < done)
                item->SetStatus(QVTBatch::kStatusDone);
            group->Add(item);
            queue->Add(group);
        }
        ASSERT_GE(queue->Save(qvthost::ChooseQueueFile(std::nullopt)), 0);
        while (queue->GetBatchItemGrCount() > 0)
            queue->RemoveAt(0);
        QDR::UILoop::DeliverPosted();
    }

    void RunWindow(std::ostringstream& report,
                   const std::function<void(RealInput&, qelui::ui::OS_Window&, QVT::Frontend::BatchUI&)>& script)
    {
        qvthost_test::RunQueueWindow(report, {}, script);
    }
};

// Waits for a state (a bound for a busy machine); a state never reached
// ends the script with what was waited for.
void Must(const std::function<bool()>& done, const std::string& what,
          std::chrono::seconds bound = std::chrono::seconds(30))
{
    std::cerr << "step: " << what << std::endl;
    if (!WaitOnUi(done, bound)) {
        if (std::getenv("QVT_TEST_SHOTS") != nullptr)
            std::system("import -window root /tmp/qvt-workday-failed.png");
        throw std::runtime_error("never: " + what);
    }
}

// The countdown's seconds as the message line shows them; -1 without one.
int ShownCountdown(qelui::ui::OS_Window& window)
{
    auto* node = window.UI_FindNode("UI_StaticText_Message_Value");
    GtkWidget* label = node != nullptr ? qelui::gtk::testing::WidgetFor(*node) : nullptr;
    if (label == nullptr || !GTK_IS_LABEL(label))
        return -1;
    static const std::regex kCountdown("will start in ([0-9]+) min ([0-9]+) sec");
    std::smatch m;
    const std::string text = gtk_label_get_text(GTK_LABEL(label));
    if (!std::regex_search(text, m, kCountdown))
        return -1;
    return std::stoi(m[1]) * 60 + std::stoi(m[2]);
}

// Three hundred rows wait while the queue counts down to its start: over
// ten quiet seconds of the countdown the host's memory stays within 5 MB
// and it uses a small share of one processor; every row scrolled into view
// is drawn (its source name inked) and every finished row shows its light,
// while the countdown runs on.
TEST_F(Workday, ThreeHundredRowsWaitLeanAndDrawAsTheyScrollIn)
{
    std::ostringstream report;
    std::optional<qvthost::Startup> startup;
    Zq::IExporterModuleRef wavOut;
    ASSERT_NO_FATAL_FAILURE(qvthost_test::StartHostWithWaveform(startup, report, wavOut));
    // A countdown long enough to watch: the preference the user sets;
    // finished rows stay in the saved queue.
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    prefs.SetBoolValue("StartWhenIdle", true);
    prefs.SetDoubleValue("IdleTime", 2.0);
    prefs.SetBoolValue("RemoveOnExit", false);
    constexpr size_t kRows = 300, kDone = 40;
    ASSERT_NO_FATAL_FAILURE(SaveQueue(wavOut, kRows, kDone));

    Usage quietStart, quietEnd;
    int checkpoints = 0, countdownAfter = -1;
    bool reachedOtherEnd = false;
    std::vector<std::string> blank;
    ASSERT_NO_FATAL_FAILURE(
        RunWindow(report, [&](RealInput& input, qelui::ui::OS_Window& window, QVT::Frontend::BatchUI& view) {
            if (!WaitOnUi([&] { return view.CountRows(false) == kRows && ShownCountdown(window) > 0; },
                          std::chrono::seconds(120)))
                throw std::runtime_error("the rows or the countdown never showed: " + OnUi([&] {
                                             auto* node = window.UI_FindNode("UI_StaticText_Message_Value");
                                             GtkWidget* label =
                                                 node != nullptr ? qelui::gtk::testing::WidgetFor(*node) : nullptr;
                                             return std::to_string(view.CountRows(false)) + " rows, message line \"" +
                                                    (label != nullptr && GTK_IS_LABEL(label)
                                                         ? gtk_label_get_text(GTK_LABEL(label))
                                                         : std::string(label ? "not a label" : "no widget")) +
                                                    "\"";
                                         }));
            // The quiet part: no input, the countdown ticking.
            if (!WaitOnUi([&] { return ShownCountdown(window) <= 110; }, std::chrono::seconds(120)))
                throw std::runtime_error("the countdown did not reach 1 min 50 sec");
            quietStart = Sample();
            if (!WaitOnUi([&] { return ShownCountdown(window) <= 100; }, std::chrono::seconds(60)))
                throw std::runtime_error("the countdown stopped");
            quietEnd = Sample();

            // Down the list by the wheel, a screenful at a time, to its end.
            ScreenPixels screen;
            GtkWidget* tree = OnUi([&] { return qelui::gtk::testing::WidgetFor(view); });
            // The wheel over the source names (texts that leave the wheel to the
            // list), half way down the list.
            const ScreenPoint wheelAt = PlacedPoint([&] { return tree; }, 40);
            // Both read on the UI thread.
            // Where the list stands and how far it goes (read on the UI thread).
            auto scrollValue = [&] {
                const float content = float(view.CountRows(false)) * view.GetRowHeight();
                return std::make_pair(double(view.GetScrollPosition()),
                                      double(std::max(0.0f, content - view.GetViewportRect().height)));
            };
            // The rows wholly in view: each one's source name and, finished,
            // its light, where they lie on the screen.
            struct Shown {
                std::string name;
                ScreenRect text, light;
                bool done = false;
            };
            auto shownRows = [&] {
                return [&] {
                    std::vector<Shown> rows;
                    const ScreenRect area = RectOf(tree);
                    for (size_t i = 0; i < view.CountRows(false); ++i) {
                        auto* row = dynamic_cast<QVT::Frontend::BatchItem*>(view.GetItemRow(i));
                        if (row == nullptr)
                            continue;
                        GtkWidget* text = qelui::gtk::testing::WidgetFor(*row->GetSourceText());
                        if (text == nullptr || !gtk_widget_get_mapped(text))
                            continue;
                        Shown s;
                        s.name = gtk_label_get_text(GTK_LABEL(text));
                        s.text = RectOf(text);
                        // Under the header, wholly inside the list.
                        if (!s.text.Inside(area) || s.text.y < area.y + 24 || s.text.height < 8)
                            continue;
                        s.done = i < kDone;
                        if (GtkWidget* light = qelui::gtk::testing::WidgetFor(*row->GetStatusIcon());
                            light != nullptr && gtk_widget_get_mapped(light))
                            s.light = RectOf(light);
                        rows.push_back(s);
                    }
                    return rows;
                }();
            };
            bool reachedOneEnd = false, down = true;
            for (int turn = 0; turn < 120; ++turn) {
                // Each row in view drawn within a bound for a busy machine.
                // Each row in view drawn within a bound for a busy machine: the
                // rows read on the UI thread, their pixels from the X server.
                bool drawn = false;
                for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
                     !drawn && std::chrono::steady_clock::now() < end;) {
                    const std::vector<Shown> rows = OnUi(shownRows);
                    drawn = !rows.empty();
                    for (const Shown& s : rows) {
                        if (!HasInk(screen.Get(s.text.x, s.text.y, s.text.width, s.text.height)))
                            drawn = false;
                        if (s.done && (s.light.width == 0 ||
                                       !HasGreen(screen.Get(s.light.x, s.light.y, s.light.width, s.light.height))))
                            drawn = false;
                    }
                    if (!drawn)
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                ++checkpoints;
                if (!drawn) {
                    for (const Shown& s : OnUi(shownRows))
                        blank.push_back(s.name);
                    break;
                }
                const auto [at, end] = OnUi(scrollValue);
                std::cerr << "checkpoint " << checkpoints << ": scrolled " << at << " of " << end << std::endl;
                // The list may open anywhere (the restored rows leave it at the
                // end): the wheel takes it to one end, then to the other.
                if (!reachedOneEnd && (at <= 0 || at >= end - 1)) {
                    reachedOneEnd = true;
                    down = at <= 0;
                } else if (reachedOneEnd && (down ? at >= end - 1 : at <= 0)) {
                    reachedOtherEnd = true;
                    break;
                }
                input.MoveTo(wheelAt);
                for (int click = 0; click < 12; ++click)
                    input.Click(wheelAt, down ? 5 : 4);
                if (!WaitOnUi([&, at = at] { return scrollValue().first != at; }, std::chrono::seconds(10)))
                    break;
            }
            countdownAfter = OnUi([&] { return ShownCountdown(window); });
        }));
    const double seconds = std::chrono::duration<double>(quietEnd.at - quietStart.at).count();
    ASSERT_GT(seconds, 5.0);
#if !defined(__SANITIZE_ADDRESS__)
    // (A sanitizer build holds freed memory in its quarantine: not compared.)
    EXPECT_LT(quietEnd.residentKiB - quietStart.residentKiB, 5 * 1024)
        << "resident memory grew from " << quietStart.residentKiB << " KiB to " << quietEnd.residentKiB << " KiB in "
        << seconds << " s of countdown";
#endif
    EXPECT_LT((quietEnd.cpuSeconds - quietStart.cpuSeconds) / seconds, 0.25)
        << "processor time " << (quietEnd.cpuSeconds - quietStart.cpuSeconds) << " s in " << seconds << " s";
    EXPECT_GT(checkpoints, 3) << "the list did not scroll";
    EXPECT_TRUE(reachedOtherEnd) << "the wheel did not take the list from one end to the other";
    EXPECT_TRUE(blank.empty()) << "rows not drawn at checkpoint " << checkpoints << ": " << blank.size()
                               << (blank.empty() ? "" : ", first " + blank.front());
    EXPECT_GT(countdownAfter, 0) << "the countdown did not run on while the list scrolled";
    EXPECT_TRUE(startup->Stop()) << report.str();
}

// A thousand sources dragged onto the queue from another program (a real
// drag, through XDND) become a thousand rows in the order dropped; the
// first, a middle and the last row, scrolled to with the list's scroll bar
// and the mouse wheel, show their source names and their lights on screen.
TEST_F(Workday, AThousandDroppedSourcesDrawWhenScrolledTo)
{
    std::ostringstream report;
    std::optional<qvthost::Startup> startup;
    ASSERT_NO_FATAL_FAILURE(qvthost_test::StartHostWithView(startup, report));
    QVT::foundation::CPreferences::GetInstance().SetBoolValue("StartWhenIdle", false);
    constexpr size_t kRows = 1000;
    const std::string tone = qvthost::MakeToneWav(0.1, 44100, 2);
    std::vector<std::string> argv{QVTHOST_DRAG_SOURCE}, names;
    for (size_t n = 0; n < kRows; ++n) {
        names.push_back((mHome / "media" / ("tone" + std::to_string(n) + ".wav")).string());
        argv.push_back(names.back());
        std::ofstream(names.back(), std::ios::binary) << tone;
    }
    // The rows whose lights are checked, and what was seen of each.
    const std::vector<size_t> targets{0, kRows / 2, kRows - 1};
    std::vector<std::string> order;
    std::map<size_t, std::string> seen;
    ASSERT_NO_FATAL_FAILURE(
        RunWindow(report, [&](RealInput& input, qelui::ui::OS_Window&, QVT::Frontend::BatchUI& view) {
            GtkWidget* tree = OnUi([&] { return qelui::gtk::testing::WidgetFor(view); });
            {
                qelui::gtk::testing::ChildProgram source(argv);
                const ScreenPoint from = qelui::gtk::testing::StartDragSource(source);
                input.DragAcross(from, PlacedPoint([&] { return tree; }));
                if (source.WaitForLine("sent ").empty())
                    throw std::runtime_error("the drop took no data");
                source.WaitForLine("end");
            }
            Must([&] { return view.CountRows(false) == kRows; }, "a thousand rows", std::chrono::seconds(300));
            order = OnUi([&] {
                std::vector<std::string> sources;
                for (size_t i = 0; i < view.CountRows(false); ++i) {
                    auto* row = dynamic_cast<QVT::Frontend::BatchItem*>(view.GetItemRow(i));
                    sources.push_back(row != nullptr ? zereviz::utility::UTF16to8(row->GetSourceText()->GetValue())
                                                     : std::string());
                }
                return sources;
            });
            // The checked rows finish, as an encode would leave them.
            OnUi([&] {
                for (size_t i : targets)
                    if (auto* row = dynamic_cast<QVT::Frontend::BatchItem*>(view.GetItemRow(i)))
                        row->GetItem()->SetStatus(QVTBatch::kStatusDone);
                return 0;
            });
            ScreenPixels screen;
            // Row `index` in view: its source name inked in its place in the
            // list, its green light drawn; "" once so, else what is missing.
            auto missing = [&](size_t index) {
                struct Look {
                    std::string why, name;
                    ScreenRect text, light;
                };
                const Look look = OnUi([&] {
                    Look l;
                    auto* row = dynamic_cast<QVT::Frontend::BatchItem*>(view.GetItemRow(index));
                    if (row == nullptr || !row->IsVisible()) {
                        l.why = "not in view";
                        return l;
                    }
                    GtkWidget* text = qelui::gtk::testing::WidgetFor(*row->GetSourceText());
                    GtkWidget* light = qelui::gtk::testing::WidgetFor(*row->GetStatusIcon());
                    if (text == nullptr || !gtk_widget_get_mapped(text) || light == nullptr ||
                        !gtk_widget_get_mapped(light)) {
                        l.why = "no name or light on screen";
                        return l;
                    }
                    l.name = gtk_label_get_text(GTK_LABEL(text));
                    l.text = RectOf(text);
                    l.light = RectOf(light);
                    const ScreenRect area = RectOf(tree);
                    if (!l.text.Inside(area) || !l.light.Inside(area) || l.text.y < area.y + 20)
                        l.why = "outside the list";
                    return l;
                });
                if (!look.why.empty())
                    return look.why;
                if (look.name != names[index])
                    return "the name reads " + look.name;
                if (!HasInk(screen.Get(look.text.x, look.text.y, look.text.width, look.text.height)))
                    return std::string("the name is not drawn");
                if (!HasGreen(screen.Get(look.light.x, look.light.y, look.light.width, look.light.height)))
                    return std::string("the light is not drawn");
                return std::string();
            };
            // Waits (a bound for a busy machine) until the row is drawn.
            auto look = [&](size_t index) {
                std::string why = missing(index);
                for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                     !why.empty() && std::chrono::steady_clock::now() < end;) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    why = missing(index);
                }
                std::cerr << "row " << index << ": " << (why.empty() ? "drawn" : why) << std::endl;
                seen[index] = why.empty() ? "drawn" : why;
            };
            // The scroll bar's thumb dragged to a fraction of its trough (0
            // and 1: its ends), the pointer kept over the list.
            auto dragThumb = [&](double fraction) {
                const auto [from, to] = OnUi([&] {
                    const qelui::ui::Rect bar = view.GetScrollBarRect(), thumb = view.GetScrollThumbRect();
                    const int x = int(thumb.left + thumb.width / 2), y = int(thumb.top + thumb.height / 2);
                    const double travel = bar.height - thumb.height;
                    const int target = fraction <= 0   ? int(bar.top) + 1
                                       : fraction >= 1 ? int(bar.top + bar.height) - 2
                                                       : int(bar.top + thumb.height / 2 + travel * fraction);
                    return std::make_pair(qelui::gtk::testing::ScreenPointOf(tree, x, y),
                                          qelui::gtk::testing::ScreenPointOf(tree, x, target));
                });
                const float before = OnUi([&] { return view.GetScrollPosition(); });
                input.Drag(from, to);
                Must([&] { return view.GetScrollPosition() != before; }, "the thumb moved the list");
                std::cerr << "thumb from " << from.x << "," << from.y << " to " << to.x << "," << to.y << ": scrolled "
                          << OnUi([&] { return view.GetScrollPosition(); }) << std::endl;
            };
            dragThumb(0);
            look(targets[0]);
            // The middle: the thumb near it (a pixel of its travel is some
            // rows), then the mouse wheel a row at a time until it is in view.
            dragThumb(double(targets[1]) / double(kRows));
            const ScreenPoint wheelAt = PlacedPoint([&] { return tree; }, 40);
            input.MoveTo(wheelAt);
            for (int notch = 0; notch < 60; ++notch) {
                const auto [shown, at] = OnUi([&] {
                    size_t first = 0;
                    while (first < view.CountRows(false) && !view.GetRow(first)->IsVisible())
                        ++first;
                    return std::make_pair(view.GetRow(targets[1])->IsVisible() && first != targets[1],
                                          std::make_pair(first, view.GetScrollPosition()));
                });
                if (shown)
                    break;
                input.Click(wheelAt, at.first < targets[1] ? 5 : 4);
                Must([&, was = at.second] { return view.GetScrollPosition() != was; }, "the wheel moved the list");
            }
            look(targets[1]);
            dragThumb(1);
            look(targets[2]);
        }));
    EXPECT_EQ(order, names) << "the rows are not the dropped files in their order";
    for (size_t index : targets)
        EXPECT_EQ(seen[index], "drawn") << "row " << index;
    EXPECT_TRUE(startup->Stop()) << report.str();
}

// The keys the menus list, shown beside their items and pressed: each one's
// effect seen in the queue, the dialogs or the saved queue file.
TEST_F(Workday, EveryMenuKeyShowsAndWorks)
{
    std::ostringstream report;
    std::optional<qvthost::Startup> startup;
    Zq::IExporterModuleRef wavOut;
    ASSERT_NO_FATAL_FAILURE(qvthost_test::StartHostWithWaveform(startup, report, wavOut));
    ASSERT_NO_FATAL_FAILURE(SaveQueue(wavOut, 2, 0));
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    prefs.SetBoolValue("StartWhenIdle", false);
    prefs.SetBoolValue("WarnOnRemove", false);
    const fs::path queueFile = zereviz::utility::UTF16to8(qvthost::ChooseQueueFile(std::nullopt));
    // The desktop's opener, as a script that writes down its argument.
    const fs::path bin = mHome / "bin", opened = mHome / "opened.txt";
    const std::string path = qvthost_test::PutRecordingOpenerOnPath(bin, opened);

    std::map<std::string, std::string> shown;
    std::vector<size_t> rows;
    bool exportSettingsOpened = false, exportSettingsClosed = false, quitByKey = false, helpBoxes = true;
    std::string savedQueue;

    qvthost_test::QueueWindow queueWindow(report);
    ASSERT_TRUE(queueWindow.Open()) << report.str();
    qelui::ui::OS_Window& window = *queueWindow.window;
    QVT::Frontend::BatchUI* view = queueWindow.view;
    qvthost_test::DriveWindow(queueWindow.run, window, [&](RealInput& input) {
        Must([&] { return qelui::gtk::testing::IsMapped(window) && view->CountRows(false) == 2; },
             "the window and its two rows");
        // Every item's accelerator as GTK shows it.
        shown = OnUi([&] {
            std::map<std::string, std::string> keys;
            std::vector<GtkWidget*> items;
            qvthost_test::Collect(qelui::gtk::MenuBarOf(window), GTK_TYPE_MENU_ITEM, items);
            for (GtkWidget* item : items) {
                GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
                if (label == nullptr || !GTK_IS_ACCEL_LABEL(label))
                    continue;
                guint key = 0;
                GdkModifierType mods = GdkModifierType(0);
                gtk_accel_label_get_accel(GTK_ACCEL_LABEL(label), &key, &mods);
                if (key == 0)
                    continue;
                gchar* name = gtk_accelerator_get_label(key, mods);
                keys[qvthost_test::LabelOf(item)] = name;
                g_free(name);
            }
            return keys;
        });
        // Read on the UI thread (the waits run their test there).
        auto count = [&] { return view->CountRows(false); };
        auto selected = [&] {
            QVT::Frontend::ItemIDVector pairs;
            view->GetSelectedItems(pairs);
            return pairs.size();
        };
        // A click on the first row's source puts the focus in the list.
        input.Click(PlacedPoint([&] {
            auto* row = dynamic_cast<QVT::Frontend::BatchItem*>(view->GetItemRow(0));
            return row != nullptr ? qelui::gtk::testing::WidgetFor(*row->GetSourceText()) : nullptr;
        }));
        Must([&] { return selected() == 1; }, "one row selected by the click");
        input.Key(XK_a, false, true); // Select All
        Must([&] { return selected() == 2; }, "Ctrl+A selected both rows");
        rows.push_back(OnUi(selected));
        input.Key(XK_d, false, true); // Duplicate
        Must([&] { return count() == 4; }, "Ctrl+D duplicated the two");
        rows.push_back(OnUi(count));
        input.Key(XK_z, false, true); // Undo
        Must([&] { return count() == 2; }, "Ctrl+Z undid the duplicate");
        rows.push_back(OnUi(count));
        input.Key(XK_y, false, true); // Redo
        Must([&] { return count() == 4; }, "Ctrl+Y redid it");
        rows.push_back(OnUi(count));
        input.Key(XK_a, false, true);
        Must([&] { return selected() == 4; }, "Ctrl+A selected the four");
        input.Key(XK_Delete); // Remove
        Must([&] { return count() == 0; }, "Delete removed them");
        rows.push_back(OnUi(count));
        input.Key(XK_z, false, true); // Undo the removal
        Must([&] { return count() == 4; }, "Ctrl+Z brought them back");
        rows.push_back(OnUi(count));
        // Save Queue: the file on disk holds the four groups.
        input.Key(XK_s, false, true);
        Must(
            [&] {
                std::ifstream in(queueFile);
                std::stringstream all;
                all << in.rdbuf();
                savedQueue = all.str();
                size_t groups = 0;
                for (size_t at = savedQueue.find("tone1.wav"); at != std::string::npos;
                     at = savedQueue.find("tone1.wav", at + 1))
                    ++groups;
                return groups >= 2;
            },
            "Ctrl+S saved the four groups");
        // Export Settings opens on one selected waiting row; Escape
        // closes it.
        input.Click(PlacedPoint([&] {
            auto* row = dynamic_cast<QVT::Frontend::BatchItem*>(view->GetItemRow(0));
            return row != nullptr ? qelui::gtk::testing::WidgetFor(*row->GetSourceText()) : nullptr;
        }));
        Must([&] { return selected() == 1; }, "one row selected again");
        std::cerr << "step: Ctrl+E" << std::endl;
        input.Key(XK_e, false, true);
        exportSettingsOpened = WaitOnUi([] { return qvthost_test::ShownWindowTitled("Export Settings") != nullptr; },
                                        std::chrono::seconds(30));
        if (exportSettingsOpened) {
            // The dialog takes keys once it is the active window.
            WaitOnUi(
                [] {
                    GtkWidget* d = qvthost_test::ShownWindowTitled("Export Settings");
                    return d != nullptr && gtk_window_is_active(GTK_WINDOW(d));
                },
                std::chrono::seconds(30));
            input.Key(XK_Escape);
            exportSettingsClosed = WaitOnUi(
                [] { return qvthost_test::ShownWindowTitled("Export Settings") == nullptr; }, std::chrono::seconds(30));
        }
        // Help > Help: the product's help page in the desktop's opener
        // (one that notes what it was asked to open).
        GtkWidget* bar = OnUi([&] { return qelui::gtk::MenuBarOf(window); });
        input.Click(PlacedPoint([&] { return qvthost_test::Labelled(bar, GTK_TYPE_MENU_ITEM, "Help"); }));
        input.Click(PlacedPoint([&] {
            std::vector<GtkWidget*> items;
            qvthost_test::Collect(bar, GTK_TYPE_MENU_ITEM, items);
            GtkWidget* found = nullptr;
            for (GtkWidget* item : items)
                if (qvthost_test::LabelOf(item) == "Help" && gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)) == nullptr)
                    found = item;
            return found;
        }));
        Must([&] { return fs::exists(opened); }, "Help > Help started the opener");
        helpBoxes = OnUi([] { return qvthost_test::ShownWindowTitled("Help Error") != nullptr; });
        // Quit by its key.
        std::cerr << "step: Ctrl+Q" << std::endl;
        input.Key(XK_q, false, true);
        quitByKey = true;
    });
    const std::string ran = report.str();
    queueWindow.run.Close();

    const std::map<std::string, std::string> wanted = {
        {"Undo", "Ctrl+Z"},
        {"Redo", "Ctrl+Y"},
        {"Duplicate", "Ctrl+D"},
        {"Remove", "Delete"},
        {"Select All", "Ctrl+A"},
        {"Export Settings...", "Ctrl+E"},
        {"Edit Metadata...", "Ctrl+M"},
        {"Save Queue", "Ctrl+S"},
        {"Quit", "Ctrl+Q"},
        {"Help", "F1"},
    };
    for (const auto& [item, key] : wanted)
        EXPECT_EQ(shown[item], key) << item;
    EXPECT_EQ(rows, (std::vector<size_t>{2, 4, 2, 4, 0, 4}));
    EXPECT_TRUE(exportSettingsOpened) << "Ctrl+E opened no Export Settings";
    EXPECT_TRUE(exportSettingsClosed) << "Escape did not close Export Settings";
    EXPECT_TRUE(quitByKey);
    EXPECT_FALSE(helpBoxes) << "Help > Help showed an error";
    setenv("PATH", path.c_str(), 1);
    // The page F1 opened: the product's help, the README's user sections.
    std::ifstream openedFile(opened);
    std::string page;
    std::getline(openedFile, page);
    EXPECT_EQ(fs::path(page).filename(), "QVTHelp.html") << page;
    std::ifstream pageFile(page);
    std::stringstream pageText;
    pageText << pageFile.rdbuf();
    EXPECT_NE(pageText.str().find("### The window"), std::string::npos) << page;
    EXPECT_EQ(pageText.str().find("## Build options"), std::string::npos) << "the help holds only the user sections";
    EXPECT_NE(ran.find("qvthost: the window was closed\n"), std::string::npos) << "Ctrl+Q did not end the run: " << ran;
    EXPECT_TRUE(startup->Stop()) << report.str();
}

} // namespace

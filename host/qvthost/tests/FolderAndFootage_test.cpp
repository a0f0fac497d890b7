// Watch folders and Interpret Footage in the queue window on screen, driven
// with real X input (XTest clicks and key presses) while the host's loop
// runs. A watch folder added through File > Add Watch Folder... and then
// deleted, put back, made read-only and writable again from outside: its
// row's status text (in the view and in the screen's pixels) and the log
// lines follow each change. A movie made by ffmpeg given another frame
// rate and a conformed pixel aspect of 2.0 in Interpret Footage, then
// encoded: ffprobe reads the rate, the length and the scaled picture back,
// beside an untouched copy of the same movie.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Application.h"
#include "BatchUI.h"
#include "HostHome.h"
#include "ProcessText.h"
#include "QDR/ClassFactory.h"
#include "QueueRows.h"
#include "RealInput.h"
#include "Startup.h"
#include "Windowed.h"
#include "WindowTestSteps.h"
#include "appground/LogFile.h"
#include "appground/Preferences.h"
#include "batch/BatchConstants.h"
#include "batch/BatchFactory.h"
#include "batch/BatchModel.h"
#include "dropscanner/DropScannerMessages.h"
#include "qelui/gtk/Testing.h"
#include "qelui/gtk/View.h"
#include "writerhost/ExporterModule.h"
// Last: X11 names its macros as other headers name their types.
#include "ScreenPixels.h"
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
namespace ds = QVT::QVTDropScanner;
using qelui::gtk::testing::OnUi;
using qelui::gtk::testing::PlacedPoint;
using qelui::gtk::testing::RealInput;
using qelui::gtk::testing::WaitOnUi;
using qvthost_test::Labelled;
using qvthost_test::ShownWindowTitled;
using zereviz::utility::UTF16to8;
using zereviz::utility::UTF8to16;

using qvthost_test::Output;
using qvthost_test::Read;

// A log file: UTF-16 (little-endian) after its byte-order mark.
std::string ReadLog(const fs::path& file)
{
    std::string bytes = Read(file);
    if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE')
        return bytes;
    zereviz::UTF16String text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    return UTF16to8(text);
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A folder nobody may write, root included: the immutable flag where the
// process is root (its permissions would not stop it), else no write bits.
bool MakeReadOnly(const fs::path& folder)
{
    if (::geteuid() == 0)
        return std::system(("chattr +i '" + folder.string() + "' 2>/dev/null").c_str()) == 0;
    return ::chmod(folder.c_str(), 0555) == 0;
}

bool MakeWritable(const fs::path& folder)
{
    if (::geteuid() == 0)
        return std::system(("chattr -i '" + folder.string() + "' 2>/dev/null").c_str()) == 0;
    return ::chmod(folder.c_str(), 0755) == 0;
}

class FolderAndFootage : public qvthost_test::HostHome {
protected:
    void SetUp() override
    {
        HostHome::SetUp();
        // The build's program folder, where the build installs the presets.
        ::setenv("QVT_APP_DIR", QVTHOST_APP_DIR, 1);
        fs::create_directories(mHome / "media");
        ASSERT_NO_FATAL_FAILURE(qvthost_test::StartWindowManager(mWindowManager));
    }
    void TearDown() override
    {
        mWindowManager.reset();
        if (!mReadOnly.empty() && fs::exists(mReadOnly))
            MakeWritable(mReadOnly);
        ::unsetenv("QVT_APP_DIR");
        HostHome::TearDown();
    }
    void UsePlugins(std::initializer_list<const char*> plugins)
    {
        for (const char* plugin : plugins)
            fs::copy_file(plugin, mHome / "plugins" / fs::path(plugin).filename());
    }
    // Opens the queue window, lets `before` fill the queue, runs `script`
    // with real input on a thread of its own while the host's loop runs,
    // then quits from the File menu.
    void RunWindow(std::ostringstream& report, const std::function<void(QVT::Frontend::BatchUI&)>& before,
                   const std::function<void(RealInput&, qelui::ui::OS_Window&, QVT::Frontend::BatchUI&)>& script)
    {
        qvthost_test::RunQueueWindow(report, before, script);
    }
    // A folder the test may leave read-only; TearDown makes it writable.
    fs::path mReadOnly;
    std::optional<qelui::gtk::testing::ChildProgram> mWindowManager;
};

// Waits for a state (a bound for a busy machine); a state never reached
// ends the script with what was waited for.
void Must(const std::function<bool()>& done, const std::string& what,
          std::chrono::seconds bound = std::chrono::seconds(60))
{
    if (!WaitOnUi(done, bound))
        throw std::runtime_error("never reached: " + what);
}

// Where to click a widget once it is on screen; a widget never placed ends
// the script naming it.
qelui::gtk::testing::ScreenPoint Placed(const std::string& what, const std::function<GtkWidget*()>& find, int x = -1,
                                        int y = -1)
{
    try {
        return PlacedPoint(find, x, y);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(what + ": " + e.what());
    }
}

// Chooses a menu bar item by its title and then the item by its label.
void ChooseFromMenu(RealInput& input, qelui::ui::OS_Window& window, const std::string& menu, const std::string& item)
{
    GtkWidget* bar = OnUi([&] { return qelui::gtk::MenuBarOf(window); });
    // Again when the first click only made the window active (under a
    // window manager), until the item shows.
    auto itemShown = [&] {
        GtkWidget* entry = Labelled(bar, GTK_TYPE_MENU_ITEM, item);
        return entry != nullptr && qelui::gtk::testing::IsPlaced(entry);
    };
    for (int attempt = 0; attempt < 3 && !OnUi(itemShown); ++attempt) {
        input.Click(Placed("the menu " + menu, [&] { return Labelled(bar, GTK_TYPE_MENU_ITEM, menu); }));
        WaitOnUi(itemShown, std::chrono::seconds(30));
    }
    input.Click(Placed(menu + " > " + item + " (enabled)", [&] {
        GtkWidget* entry = Labelled(bar, GTK_TYPE_MENU_ITEM, item);
        return entry != nullptr && gtk_widget_is_sensitive(entry) ? entry : nullptr;
    }));
}

// The shown file chooser, or null.
GtkWidget* ShownChooser()
{
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w != nullptr; w = w->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
            found = GTK_WIDGET(w->data);
    g_list_free(all);
    return found;
}

// File > Add Watch Folder..., then the chooser's Select once it shows the
// folder it was opened in (the preference's).
void SelectWatchFolder(RealInput& input, qelui::ui::OS_Window& window, const fs::path& folder)
{
    ChooseFromMenu(input, window, "File", "Add Watch Folder...");
    Must([] { return ShownChooser() != nullptr; }, "a folder chooser");
    Must(
        [&] {
            gchar* at = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(ShownChooser()));
            const bool there = at != nullptr && fs::path(at) == folder;
            g_free(at);
            return there;
        },
        "the chooser in " + folder.string());
    // Again when a click came before the chooser took it (under a window
    // manager, on a busy machine), until the chooser has closed.
    auto select = [] { return Labelled(ShownChooser(), GTK_TYPE_BUTTON, "_Select"); };
    for (int attempt = 0; attempt < 3; ++attempt) {
        Must([&] { return ShownChooser() == nullptr || qelui::gtk::testing::IsPlaced(select()); },
             "the chooser's Select on screen");
        const auto at = OnUi([&] {
            return ShownChooser() != nullptr ? std::optional(qelui::gtk::testing::ScreenPointOf(select()))
                                             : std::nullopt;
        });
        if (!at)
            return;
        input.Click(*at);
        if (WaitOnUi([] { return ShownChooser() == nullptr; }, std::chrono::seconds(20)))
            return;
    }
}

// The view's first watch-folder row, or null (on the UI thread).
QVT::Frontend::DropScanner* FolderRow(QVT::Frontend::BatchUI& view)
{
    for (size_t i = 0; i < view.CountRows(false); ++i)
        if (auto* row = dynamic_cast<QVT::Frontend::DropScanner*>(view.GetItemRow(i)))
            return row;
    return nullptr;
}

// Where a label's text is drawn on the screen, by its own layout: the
// left and right edge of its ink (on the UI thread).
struct InkSpan {
    int left = 0, right = 0, top = 0, bottom = 0;
};

InkSpan LayoutInk(GtkWidget* label)
{
    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label));
    int lx = 0, ly = 0, ox = 0, oy = 0;
    gtk_label_get_layout_offsets(GTK_LABEL(label), &lx, &ly);
    gdk_window_get_origin(gtk_widget_get_window(label), &ox, &oy);
    PangoRectangle ink{};
    pango_layout_get_pixel_extents(layout, &ink, nullptr);
    return {ox + lx + ink.x, ox + lx + ink.x + ink.width - 1, oy + ly + ink.y, oy + ly + ink.y + ink.height - 1};
}

// The columns of the screen's band (the label's ink rows, a little wider
// than its box) that hold ink: pixels well away from the band's ground.
std::optional<std::pair<int, int>> ScreenInk(const InkSpan& span, int margin)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return std::nullopt;
    const int x = span.left - margin, width = span.right - span.left + 1 + 2 * margin;
    const int height = span.bottom - span.top + 1;
    const std::vector<uint32_t> pixels = qvthost_test::ScreenPixelsIn(display, x, span.top, width, height);
    XCloseDisplay(display);
    if (pixels.size() != size_t(width) * size_t(height))
        return std::nullopt;
    std::map<int, int> counts;
    for (uint32_t p : pixels)
        ++counts[qvthost_test::Luminance(p)];
    const int ground =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    int first = -1, last = -1;
    for (int c = 0; c < width; ++c)
        for (int r = 0; r < height; ++r)
            if (std::abs(qvthost_test::Luminance(pixels[size_t(r) * size_t(width) + size_t(c)]) - ground) > 48) {
                if (first < 0)
                    first = c;
                last = c;
                break;
            }
    if (first < 0)
        return std::pair<int, int>{0, -1};
    return std::pair<int, int>{x + first, x + last};
}

// Add Watch Folder... with the chooser's Select on the folder it opens in;
// then, from outside, the folder deleted, put back, made read-only and
// writable again. Each change shows in the row's status (the model's text,
// the GTK label's, and the label's own layout where the pixels have ink)
// and puts a line naming the folder and the reason in the encoding log
// (the two refusals in the error log too).
TEST_F(FolderAndFootage, AWatchFolderThatGoesOrCannotBeWrittenIsShownAndLogged)
{
    UsePlugins({QVTHOST_WAVIN, QVTHOST_WAVOUT});
    const fs::path watched = mHome / "watched";
    fs::create_directories(watched);
    std::ostringstream report;
    std::optional<qvthost::Startup> startup;
    ASSERT_NO_FATAL_FAILURE(qvthost_test::StartHostWithView(startup, report));
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    prefs.SetBoolValue("StartWhenIdle", false);
    prefs.SetStringValue("DefaultDropScannerPath", UTF8to16(watched.string()));

    struct Change {
        const char* what;
        std::function<bool()> make;
        int32_t state;
        // The row's status text; empty: the one it had at first.
        std::string status;
        // In the log line after the folder's name.
        std::string reason;
        bool error;
    };
    const std::vector<Change> changes = {
        {"deleted", [&] { return fs::remove_all(watched) > 0; }, ds::kFolderMissing, "Folder missing",
         " is missing; nothing is added from it until it is back.", true},
        {"put back", [&] { return fs::create_directory(watched); }, ds::kFolderUsable, "", " is watched again.", false},
        {"read-only",
         [&] {
             mReadOnly = watched;
             return MakeReadOnly(watched);
         },
         ds::kFolderNotWritable, "Folder not writable", " cannot be written; nothing is added from it until it can.",
         true},
        {"writable again", [&] { return MakeWritable(watched); }, ds::kFolderUsable, "", " is watched again.", false},
    };

    std::string firstStatus, encodingLog, errorLog;
    std::vector<std::string> shown, inked;
    std::vector<int32_t> states;
    ASSERT_NO_FATAL_FAILURE(
        RunWindow(report, {}, [&](RealInput& input, qelui::ui::OS_Window& window, QVT::Frontend::BatchUI& view) {
            SelectWatchFolder(input, window, watched);
            Must([] { return ShownChooser() == nullptr; }, "the chooser closed");
            Must(
                [&] {
                    QVT::Frontend::DropScanner* row = FolderRow(view);
                    return row != nullptr && qelui::gtk::testing::WidgetFor(*row->GetStatusText()) != nullptr &&
                           gtk_widget_get_mapped(qelui::gtk::testing::WidgetFor(*row->GetStatusText()));
                },
                "the watch folder's row");
            auto label = [&] { return qelui::gtk::testing::WidgetFor(*FolderRow(view)->GetStatusText()); };
            firstStatus = OnUi([&] { return Trimmed(gtk_label_get_text(GTK_LABEL(label()))); });
            const auto logs = OnUi([] {
                QVT::foundation::LogFile* log = QVT::foundation::LogFile::GetInstance();
                return std::pair<std::string, std::string>{UTF16to8(log->GetLogFilePath()),
                                                           UTF16to8(log->GetErrorLogFilePath())};
            });
            for (const Change& c : changes) {
                if (!c.make())
                    throw std::runtime_error(std::string("the folder could not be ") + c.what);
                const std::string status = c.status.empty() ? firstStatus : c.status;
                Must(
                    [&] {
                        QVT::Frontend::DropScanner* row = FolderRow(view);
                        return row != nullptr && row->GetFolderState() == c.state &&
                               Trimmed(UTF16to8(row->GetStatusText()->GetValue())) == status &&
                               Trimmed(gtk_label_get_text(GTK_LABEL(label()))) == status;
                    },
                    std::string("the row's status after the folder was ") + c.what);
                states.push_back(OnUi([&] { return FolderRow(view)->GetFolderState(); }));
                shown.push_back(OnUi([&] { return Trimmed(gtk_label_get_text(GTK_LABEL(label()))); }));
                // The pixels: ink exactly where the label's layout puts its
                // text now, once the row is drawn again.
                bool drawn = false;
                for (int round = 0; round < 600 && !drawn; ++round) {
                    const InkSpan span = OnUi([&] {
                        qelui::gtk::testing::Flush();
                        return LayoutInk(label());
                    });
                    const auto ink = ScreenInk(span, 6);
                    drawn = ink && std::abs(ink->first - span.left) <= 1 && std::abs(ink->second - span.right) <= 1;
                    if (!drawn)
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                inked.push_back(drawn ? shown.back() : "(not drawn)");
                // The log line names the folder and why.
                // (The folder as the list keeps it: with its last slash.)
                const std::string line = "Watch folder " + (watched / "").string() + c.reason;
                if (!WaitOnUi([&] { return ReadLog(logs.first).find(line) != std::string::npos; }))
                    throw std::runtime_error("no line \"" + line + "\" in " + logs.first + ":\n" + ReadLog(logs.first));
                if (c.error)
                    Must([&] { return ReadLog(logs.second).find(line) != std::string::npos; },
                         "the error log line \"" + line + "\"");
            }
            encodingLog = ReadLog(logs.first);
            errorLog = ReadLog(logs.second);
        }));
    EXPECT_FALSE(firstStatus.empty());
    EXPECT_NE(firstStatus, "Folder missing");
    EXPECT_EQ(states,
              (std::vector<int32_t>{ds::kFolderMissing, ds::kFolderUsable, ds::kFolderNotWritable, ds::kFolderUsable}));
    EXPECT_EQ(shown, (std::vector<std::string>{"Folder missing", firstStatus, "Folder not writable", firstStatus}));
    EXPECT_EQ(inked, shown) << "the row's pixels do not show its status";
    // One line a change: a state seen by several scans is told once.
    auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    const std::string name = "Watch folder " + (watched / "").string();
    EXPECT_EQ(count(encodingLog, name + " is missing"), 1u) << encodingLog;
    EXPECT_EQ(count(encodingLog, name + " cannot be written"), 1u) << encodingLog;
    EXPECT_EQ(count(encodingLog, name + " is watched again"), 2u) << encodingLog;
    EXPECT_EQ(count(errorLog, name + " is watched again"), 0u) << errorLog;
    EXPECT_TRUE(startup->Stop()) << report.str();
}

// The texts of a shown window's labels, one a line (on the UI thread).
std::string LabelTexts(GtkWidget* window)
{
    std::vector<GtkWidget*> labels;
    qvthost_test::Collect(window, GTK_TYPE_LABEL, labels);
    std::string all;
    for (GtkWidget* l : labels)
        all += std::string(gtk_label_get_text(GTK_LABEL(l))) + "\n";
    return all;
}

// Add Watch Folder... on a folder whose outputs or moved sources could not
// be written: a read-only folder, and one where a plain file stands in the
// place of its Output or Source subfolder (which holds for root too). Each
// is refused in a box naming the folder and the system's reason, the same
// line is in the error log, and no watch-folder row is added.
TEST_F(FolderAndFootage, AddWatchFolderRefusesAFolderWhoseOutputsCannotBeWritten)
{
    UsePlugins({QVTHOST_WAVIN, QVTHOST_WAVOUT});
    struct Case {
        const char* name;
        // Makes the folder unfit; false: this machine cannot (said, passed over).
        std::function<bool(const fs::path&)> spoil;
        // The subfolder at fault (none: the folder itself) and the error.
        const char* sub;
        int error;
    };
    const std::vector<Case> cases = {
        {"read-only",
         [&](const fs::path& f) {
             mReadOnly = f;
             return MakeReadOnly(f);
         },
         "", ::geteuid() == 0 ? EPERM : EACCES},
        {"output-is-a-file", [](const fs::path& f) { return bool(std::ofstream(f / "Output") << "x"); }, "Output",
         ENOTDIR},
        {"source-is-a-file", [](const fs::path& f) { return bool(std::ofstream(f / "Source") << "x"); }, "Source",
         ENOTDIR},
    };
    std::vector<fs::path> folders;
    for (const Case& c : cases) {
        folders.push_back(mHome / c.name);
        fs::create_directories(folders.back());
    }
    std::ostringstream report;
    std::optional<qvthost::Startup> startup;
    ASSERT_NO_FATAL_FAILURE(qvthost_test::StartHostWithView(startup, report));
    QVT::foundation::CPreferences::GetInstance().SetBoolValue("StartWhenIdle", false);

    std::vector<std::string> boxes, skipped;
    std::string errorLog;
    size_t folderRows = 0;
    ASSERT_NO_FATAL_FAILURE(
        RunWindow(report, {}, [&](RealInput& input, qelui::ui::OS_Window& window, QVT::Frontend::BatchUI& view) {
            const std::string errorLogPath =
                OnUi([] { return UTF16to8(QVT::foundation::LogFile::GetInstance()->GetErrorLogFilePath()); });
            for (size_t i = 0; i < cases.size(); ++i) {
                const fs::path& folder = folders[i];
                if (!cases[i].spoil(folder)) {
                    skipped.push_back(cases[i].name);
                    boxes.emplace_back();
                    continue;
                }
                OnUi([&] {
                    QVT::foundation::CPreferences::GetInstance().SetStringValue("DefaultDropScannerPath",
                                                                                UTF8to16(folder.string()));
                    return true;
                });
                SelectWatchFolder(input, window, folder);
                Must([] { return ShownWindowTitled("Watch Folder Error") != nullptr; },
                     std::string("a refusal of the ") + cases[i].name + " folder");
                const auto ok = [] {
                    return Labelled(ShownWindowTitled("Watch Folder Error"), GTK_TYPE_BUTTON, "_OK");
                };
                Placed("the refusal's OK", ok);
                boxes.push_back(OnUi([] { return LabelTexts(ShownWindowTitled("Watch Folder Error")); }));
                // Again when the box was not yet active under a window manager.
                for (int attempt = 0; attempt < 3 && OnUi([] { return ShownWindowTitled("Watch Folder Error"); });
                     ++attempt) {
                    const auto at = OnUi([&] {
                        return qelui::gtk::testing::IsPlaced(ok())
                                   ? std::optional(qelui::gtk::testing::ScreenPointOf(ok()))
                                   : std::nullopt;
                    });
                    if (at)
                        input.Click(*at);
                    WaitOnUi([] { return ShownWindowTitled("Watch Folder Error") == nullptr; },
                             std::chrono::seconds(20));
                }
                Must([] { return ShownWindowTitled("Watch Folder Error") == nullptr; }, "the refusal closed");
                const std::string line = "The folder " + (folder / "").string() + " cannot be watched";
                Must([&] { return ReadLog(errorLogPath).find(line) != std::string::npos; },
                     "the error log line \"" + line + "\"");
                if (i == 0 && !mReadOnly.empty())
                    MakeWritable(mReadOnly);
            }
            errorLog = ReadLog(errorLogPath);
            folderRows = OnUi([&] { return FolderRow(view) != nullptr ? size_t(1) : size_t(0); });
        }));
    for (size_t i = 0; i < cases.size(); ++i) {
        if (std::find(skipped.begin(), skipped.end(), cases[i].name) != skipped.end()) {
            std::cout << "passed over: the " << cases[i].name << " folder (this machine cannot make it so)\n";
            continue;
        }
        const std::string why = std::string(" (") + std::strerror(cases[i].error) + ").";
        const std::string reason =
            *cases[i].sub == '\0'
                ? "its outputs cannot be written in it" + why
                : "its subfolder " + (folders[i] / cases[i].sub / "").string() + " cannot be made or written" + why;
        const std::string refusal = "The folder " + (folders[i] / "").string() + " cannot be watched: " + reason;
        EXPECT_NE(boxes[i].find(refusal), std::string::npos) << cases[i].name << ": the box reads\n" << boxes[i];
        EXPECT_NE(errorLog.find(refusal), std::string::npos) << cases[i].name << ": the error log reads\n" << errorLog;
    }
    EXPECT_EQ(folderRows, 0u) << "a refused folder was added";
    EXPECT_TRUE(startup->Stop()) << report.str();
}

using qvthost_test::ShownNode;
using qvthost_test::ShownWidget;

// What of the shown dialog's controls lies over another or past its model
// frame (the boxes its widgets have on screen), or nothing (on the UI thread).
std::string Overlaps(const std::string& title)
{
    struct Placed {
        std::string id;
        GdkRectangle box;
    };
    std::vector<Placed> placed;
    std::string found;
    std::function<void(qelui::ui::UI_Node&)> walk = [&](qelui::ui::UI_Node& node) {
        GtkWidget* w = qelui::gtk::testing::WidgetFor(node);
        if (w != nullptr && !node.UI_GetIdentifier().empty() && node.UI_GetChildCount() == 0 &&
            gtk_widget_get_mapped(w)) {
            int x = 0, y = 0;
            gtk_widget_translate_coordinates(w, gtk_widget_get_toplevel(w), 0, 0, &x, &y);
            const GdkRectangle box{x, y, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w)};
            const qelui::ui::Rect frame = node.UI_GetLocalRectF(false);
            if (box.width > int(std::lround(frame.width)) + 1)
                found += std::string(node.UI_GetIdentifier()) + " is " + std::to_string(box.width) +
                         " px wide in a frame of " + std::to_string(int(std::lround(frame.width))) + "; ";
            for (const Placed& other : placed) {
                GdkRectangle both;
                if (gdk_rectangle_intersect(&box, &other.box, &both))
                    found += std::string(node.UI_GetIdentifier()) + " and " + other.id + " overlap by " +
                             std::to_string(both.width) + "x" + std::to_string(both.height) + "; ";
            }
            placed.push_back({std::string(node.UI_GetIdentifier()), box});
        }
        for (size_t i = 0; i < node.UI_GetChildCount(); ++i)
            walk(*node.UI_GetChild(i));
    };
    for (qelui::ui::OS_Window* w : qelui::gtk::testing::ShownWindows())
        if (GtkWidget* top = qelui::gtk::testing::WidgetFor(*w);
            top != nullptr && ShownWindowTitled(title) == gtk_widget_get_toplevel(top))
            walk(*w);
    return found;
}

// What ffprobe reads of a movie: its picture's size and rate, its frames,
// and the box of the picture that is not black (cropdetect over its frames,
// the last frame's box).
struct Probed {
    int width = 0, height = 0, frames = 0, shownWidth = 0, shownHeight = 0;
    std::string rate, aspect;
    double seconds = 0;
};

Probed Probe(const fs::path& movie)
{
    Probed p;
    std::istringstream stream(Output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                     "stream=width,height,r_frame_rate,sample_aspect_ratio,nb_read_frames:format="
                                     "duration -of default=noprint_wrappers=1 '" +
                                     movie.string() + "'"));
    for (std::string line; std::getline(stream, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "width")
            p.width = std::atoi(value.c_str());
        else if (key == "height")
            p.height = std::atoi(value.c_str());
        else if (key == "r_frame_rate")
            p.rate = value;
        else if (key == "sample_aspect_ratio")
            p.aspect = value;
        else if (key == "nb_read_frames")
            p.frames = std::atoi(value.c_str());
        else if (key == "duration")
            p.seconds = std::atof(value.c_str());
    }
    std::istringstream boxes(Output("ffprobe -v error -f lavfi -i 'movie=" + movie.string() +
                                    ",format=gray,cropdetect=limit=24:round=2' -show_entries "
                                    "frame_tags=lavfi.cropdetect.w,lavfi.cropdetect.h -of csv=p=0"));
    for (std::string line; std::getline(boxes, line);)
        if (std::sscanf(line.c_str(), "%d,%d", &p.shownWidth, &p.shownHeight) != 2)
            p.shownWidth = p.shownHeight = 0;
    return p;
}

// Two copies of one movie made by ffmpeg (320 x 240 square pixels, 25 fps,
// 2 s of flat grey) go to the uncompressed AVI format's first preset (720 x
// 480 square pixels, 29.97 fps, scaled to fit). The first one's row is
// clicked and Edit > Interpret Footage... opened: "Assume this frame rate"
// with 50 typed, "Conform to" with "Anamorphic 2:1 (2.0)" chosen from its
// list by the keys, OK; then File > Start Queue. ffprobe reads both outputs:
// the rate and size of the preset, the interpreted one half as long (50
// frames at 50 fps) and letterboxed as a picture twice as wide (720 x 270),
// the other two seconds long and pillarboxed at 4:3 (640 x 480).
TEST_F(FolderAndFootage, InterpretFootageReachesTheEncodedOutput)
{
    if (std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0)
        GTEST_FAIL() << "ffmpeg and ffprobe are missing: install the Debian package ffmpeg";
    UsePlugins({QVTHOST_MPEGIN, QVTHOST_RAWAVIOUT});
    const fs::path interpreted = mHome / "media" / "interpreted.mp4", plain = mHome / "media" / "plain.mp4";
    for (const fs::path& movie : {interpreted, plain})
        ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i color=c=0xB4B4B4:size=320x240:rate=25:duration=2 "
                               "-vf format=yuv420p -c:v libx264 -preset ultrafast -qp 0 '" +
                               movie.string() + "'")
                                  .c_str()),
                  0);
    std::ostringstream report;
    std::optional<qvthost::Startup> startup;
    ASSERT_NO_FATAL_FAILURE(qvthost_test::StartHostWithView(startup, report));
    QVT::foundation::CPreferences::GetInstance().SetBoolValue("StartWhenIdle", false);
    Zq::IExporterModuleRef avi;
    for (const auto& module : Zq::GetExporterModuleList())
        if (module && UTF16to8(module->GetName()) == "Uncompressed Microsoft AVI")
            avi = module;
    ASSERT_TRUE(avi) << "RawAviOut is not loaded\n" << report.str();

    std::vector<QVTBatch::IBatchItemRef> items;
    const fs::path outputs[] = {mHome / "interpreted.avi", mHome / "plain.avi"};
    std::string dialogRate, overlaps = "(not looked at)";
    ASSERT_NO_FATAL_FAILURE(RunWindow(
        report,
        [&](QVT::Frontend::BatchUI& view) {
            auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
            ASSERT_TRUE(factory);
            for (size_t n = 0; n < 2; ++n) {
                QVTBatch::IBatchItemGroupRef group;
                ASSERT_GE(factory->CreateBatchItemGroup(UTF8to16((n == 0 ? interpreted : plain).string()), group), 0)
                    << report.str();
                auto item = factory->CreateBatchItem(group, avi, UTF8to16(outputs[n].string()), {}, {}, 0, {}, {});
                ASSERT_TRUE(item && item->GetPreset());
                group->Add(item);
                factory->GetBatch()->Add(group);
                items.push_back(item);
            }
            ASSERT_TRUE(qvthost_test::PumpUntil([&] { return view.CountRows(false) == 2; }, 30000));
        },
        [&](RealInput& input, qelui::ui::OS_Window& window, QVT::Frontend::BatchUI& view) {
            // The first row alone selected, by a click on its source.
            auto firstSource = [&] {
                auto* row = dynamic_cast<QVT::Frontend::BatchItem*>(view.GetItemRow(0));
                return row != nullptr ? qelui::gtk::testing::WidgetFor(*row->GetSourceText()) : nullptr;
            };
            input.Click(Placed("the first row's source", firstSource));
            Must([&] { return view.GetItemRow(0)->IsSelected() && !view.GetItemRow(1)->IsSelected(); },
                 "the first row selected");
            // The menu takes its items' states as it opens: the source is
            // one to interpret once its media is read.
            Must([&] { return view.CanInterpretFootage(); }, "the selected source interpretable",
                 std::chrono::seconds(120));
            ChooseFromMenu(input, window, "Edit", "Interpret Footage...");
            Must([] { return ShownWindowTitled("Interpret Footage") != nullptr; }, "the Interpret Footage dialog");
            // "Assume this frame rate:" 50.
            input.Click(Placed(
                "Assume this frame rate", [] { return ShownWidget("assumeFrameRateRadioButton"); }, 6));
            Must(
                [] {
                    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ShownWidget("assumeFrameRateRadioButton")));
                },
                "Assume this frame rate chosen");
            Must([] { return gtk_widget_is_sensitive(ShownWidget("assumeFrameRateNumericTextEdit")); },
                 "the rate field enabled");
            // Each control of the dialog in its own frame, none over another
            // ("fps" beside the rate field's arrows).
            overlaps = OnUi([] { return Overlaps("Interpret Footage"); });
            input.Click(Placed(
                "the rate field", [] { return ShownWidget("assumeFrameRateNumericTextEdit"); }, 10));
            input.Key(XK_a, false, true);
            input.Type("50");
            input.Key(XK_Tab);
            Must(
                [] {
                    auto* edit =
                        dynamic_cast<qelui::controls::UI_NumberEdit*>(ShownNode("assumeFrameRateNumericTextEdit"));
                    return edit != nullptr && edit->GetValue() == 50;
                },
                "the rate field at 50");
            // "Conform to:" Anamorphic 2:1 (2.0), five below Square Pixels.
            input.Click(Placed(
                "Conform to", [] { return ShownWidget("conformToRadioButton"); }, 6));
            Must([] { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ShownWidget("conformToRadioButton"))); },
                 "Conform to chosen");
            Must([] { return gtk_widget_is_sensitive(ShownWidget("conformToPopup")); }, "the aspect pop-up enabled");
            input.Click(Placed("the aspect pop-up", [] { return ShownWidget("conformToPopup"); }));
            Must(
                [] {
                    gboolean shown = FALSE;
                    g_object_get(ShownWidget("conformToPopup"), "popup-shown", &shown, nullptr);
                    return shown == TRUE;
                },
                "the aspect pop-up's list");
            for (int i = 0; i < 5; ++i)
                input.Key(XK_Down);
            input.Key(XK_Return);
            const std::string anamorphic = "Anamorphic 2:1 (2.0)";
            Must(
                [&] {
                    return qvthost_test::ComboShowing(ShownWindowTitled("Interpret Footage"), anamorphic) != nullptr;
                },
                "the aspect pop-up showing " + anamorphic);
            dialogRate = OnUi([] {
                return std::string(gtk_entry_get_text(GTK_ENTRY(ShownWidget("assumeFrameRateNumericTextEdit"))));
            });
            input.Click(Placed("OK", [] { return ShownWidget("okButton"); }));
            Must([] { return ShownWindowTitled("Interpret Footage") == nullptr; }, "the dialog closed by OK");
            ChooseFromMenu(input, window, "File", "Start Queue");
            Must(
                [&] {
                    return std::all_of(items.begin(), items.end(), [](const QVTBatch::IBatchItemRef& item) {
                        return item->GetStatus() == QVTBatch::kStatusDone ||
                               item->GetStatus() == QVTBatch::kStatusFailed;
                    });
                },
                "both outputs encoded", std::chrono::seconds(300));
            // The queue stopped: the File menu is built anew with Start
            // Queue in place of Stop Queue (a menu open then would close).
            Must(
                [&] {
                    const std::vector<std::string> file = qelui::gtk::testing::MenuEntries(window, 0);
                    return std::find(file.begin(), file.end(), "Start Queue:50003") != file.end();
                },
                "Start Queue back in the File menu");
        }));
    ASSERT_EQ(items.size(), 2u);
    for (const auto& item : items)
        EXPECT_EQ(item->GetStatus(), QVTBatch::kStatusDone) << report.str();
    EXPECT_EQ(overlaps, "") << "in the Interpret Footage dialog";
    EXPECT_EQ(dialogRate.substr(0, 2), "50") << dialogRate;
    struct Expected {
        double seconds;
        int frames, shownWidth, shownHeight;
    };
    // 50 frames at 50 fps: 1 s, 30 frames at 29.97; 2 s: 60 frames.
    const Expected expected[] = {{1.0, 30, 720, 270}, {2.0, 60, 640, 480}};
    for (size_t n = 0; n < 2; ++n) {
        const Probed p = Probe(outputs[n]);
        SCOPED_TRACE(outputs[n].filename().string());
        EXPECT_EQ(p.width, 720);
        EXPECT_EQ(p.height, 480);
        EXPECT_EQ(p.rate, "30000/1001");
        EXPECT_NEAR(p.frames, expected[n].frames, 1);
        EXPECT_NEAR(p.seconds, expected[n].seconds, 0.05);
        EXPECT_NEAR(p.shownWidth, expected[n].shownWidth, 4);
        EXPECT_NEAR(p.shownHeight, expected[n].shownHeight, 4);
        EXPECT_TRUE(p.aspect.empty() || p.aspect == "1:1" || p.aspect == "0:1" || p.aspect == "N/A") << p.aspect;
    }
    EXPECT_TRUE(startup->Stop()) << report.str();
}

} // namespace

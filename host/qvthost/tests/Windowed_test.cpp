// The host's windowed run under a virtual X server: the queue window in the
// main window on screen, ended by the window's close box or by Quit, with
// the window's frame stored in the preferences file and the queue saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <sstream>
#include <string>

#include "Application.h"
#include "HostHome.h"
#include "QDR/UILoop.h"
#include "Startup.h"
#include "Windowed.h"
#include "appground/PreferenceKeys.h"
#include "qelcore/PropList.h"
#include "qelui/gtk/Testing.h"
#include "qelui/gtk/View.h"

namespace {

using WindowedRun = qvthost_test::HostHome;

// One way of ending the run: `name` labels failures through SCOPED_TRACE, and `end` is called from
// inside the running loop, once the window is on screen.
struct EndCase {
    const char* name;
    std::function<void(qvthost::HostApplication&)> end;
};

// Either way of ending the run leaves the frame where the window stood and
// the queue at "Batch Save Location".
TEST_F(WindowedRun, CloseBoxOrQuitEndsTheRunAndStoresTheFrame)
{
    ASSERT_EQ(qelui::view::Start(qelui::view::ViewKind::Gtk, false), qelui::view::ViewKind::Gtk)
        << "the test runs under a virtual X server";
    const EndCase cases[] = {
        {"close box", [](qvthost::HostApplication& app) { qelui::gtk::testing::ClickCloseBox(app.GetMainWindow()); }},
        {"Quit from the menu bar",
         [](qvthost::HostApplication& app) {
             EXPECT_TRUE(qelui::gtk::testing::ChooseMenuItem(app.GetMainWindow(), 50007));
         }},
    };
    // Moves the window by 10 more on each pass, so the second pass expects a left edge of 50 where
    // the first expected 40. Both passes share one home directory, so a frame left over from the
    // first cannot satisfy the second.
    int shift = 0;
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        shift += 10;
        std::ostringstream report;
        qvthost::Startup startup(report);
        ASSERT_TRUE(startup.Start(qvthost::LibrarySteps(report))) << report.str();
        // Declared outside the block because the path is asked for while the host is up but
        // checked after the application is gone and `Stop` has run.
        std::string queueFile;
        {
            qvthost::HostApplication app;
            auto& window = app.GetMainWindow();
            EXPECT_EQ(zereviz::utility::UTF16to8(window.UI_GetTitle()), "Tollan Reelmill");
            // Where the user left it.
            window.UI_SetLocalRectF({float(30 + shift), float(40 + shift), 809, 635});
            // `ended` makes the callback act only once, however often the loop calls it before the
            // run is over.
            bool ended = false, shownWithQueue = false;
            std::string fileMenu;
            // Must be registered before `RunQueueWindow`, which holds this thread until the run
            // ends. The callback captures locals by reference, so it is removed before they go out
            // of scope.
            const auto idle = QDR::UILoop::AddIdleCallback([&] {
                if (!ended && qelui::gtk::testing::IsMapped(window)) {
                    ended = true;
                    // Read while the window is still up; after the run the same count is expected
                    // to be 0.
                    shownWithQueue = app.GetContentView().UI_GetChildCount() == 1;
                    const auto file = qelui::gtk::testing::MenuEntries(window, 0);
                    // Joins the entries into one string, each followed by a bar, so a single
                    // comparison checks labels, command numbers, separators and order together.
                    fileMenu = std::accumulate(file.begin(), file.end(), std::string(),
                                               [](std::string a, const std::string& b) {
                                                   a += b;
                                                   a += '|';
                                                   return a;
                                               });
                    // Comes last because it ends the run, and the readings above need the window
                    // still open.
                    c.end(app);
                }
                return false;
            });
            const bool ran = qvthost::RunQueueWindow(app, {}, report);
            QDR::UILoop::RemoveIdleCallback(idle);
            EXPECT_TRUE(ran) << report.str();
            EXPECT_TRUE(ended);
            EXPECT_TRUE(shownWithQueue) << "the queue window sits in the content view";
            EXPECT_EQ(fileMenu, "Add Source...:50001|Add Watch Folder...:50008|-|Save Queue:50002|Start Queue:50003|"
                                "Stop Current File:50004|-|Show Log:50005|Show Errors:50006|-|Preferences...:50052|-|"
                                "Quit:50007|");
            EXPECT_NE(report.str().find("qvthost: the window was closed\n"), std::string::npos) << report.str();
            EXPECT_EQ(app.GetContentView().UI_GetChildCount(), 0u);
            queueFile = zereviz::utility::UTF16to8(qvthost::ChooseQueueFile(std::nullopt));
        }
        EXPECT_TRUE(startup.Stop()) << report.str();

        EXPECT_TRUE(std::filesystem::exists(queueFile)) << queueFile;
        EXPECT_EQ(std::filesystem::path(queueFile).filename(), "Queue.xml");
        zereviz::proplist::PropList saved;
        zereviz::proplist::utils::LoadPropList(zereviz::utility::UTF8to16((mHome / "prefs" / "QVTPrefs.xml").string()),
                                               saved);
        namespace keys = QVT::foundation::prefs;
        const auto* section = saved.FindSubList(keys::kAppSection);
        // A missing outer section also yields null here, so the one assertion below covers both
        // levels.
        const auto* frame = section != nullptr ? section->FindSubList(keys::kWindowPosSection) : nullptr;
        ASSERT_NE(frame, nullptr) << "no window frame in QVTPrefs.xml";
        // None of the expected edges is zero, so a value that is never filled in fails the
        // comparisons.
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        frame->GetValue(keys::kLeft, left);
        frame->GetValue(keys::kTop, top);
        frame->GetValue(keys::kRight, right);
        frame->GetValue(keys::kBottom, bottom);
        EXPECT_EQ(left, 30 + shift);
        EXPECT_EQ(top, 40 + shift);
        // The rectangle was set as left, top, width and height, but the preferences hold edges: on
        // the first pass right is 40 + 809 = 849 and bottom is 50 + 635 = 685.
        EXPECT_EQ(right, 30 + shift + 809);
        EXPECT_EQ(bottom, 40 + shift + 635);
    }
}

// A queue file the reader refuses is kept aside whole before the window,
// which saves its queue at the end, writes a new one in its place.
TEST_F(WindowedRun, RefusedQueueFileIsKeptAside)
{
    ASSERT_EQ(qelui::view::Start(qelui::view::ViewKind::Gtk, false), qelui::view::ViewKind::Gtk)
        << "the test runs under a virtual X server";
    const std::filesystem::path queueFile = mHome / "Queue.xml";
    // Breaks off inside an attribute, after a valid start, so it can't be parsed as complete XML.
    const std::string damaged = "<?xml version=\"1.0\"?><PropertyTree formatVersion=\"1\"><Object key=";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the host starts.
    std::ofstream(queueFile, std::ios::binary) << damaged;
    std::ostringstream report;
    qvthost::Startup startup(report);
    ASSERT_TRUE(startup.Start(qvthost::LibrarySteps(report))) << report.str();
    {
        qvthost::HostApplication app;
        // A refused queue file must not fail the run: it still returns true, and the refusal
        // appears only in the report.
        EXPECT_TRUE(qvthost::RunQueueWindow(app, {queueFile.string(), 200, {}}, report)) << report.str();
    }
    EXPECT_TRUE(startup.Stop()) << report.str();
    // The suffix is appended to the whole name, giving `Queue.xml.damaged`.
    const std::filesystem::path kept = queueFile.string() + ".damaged";
    EXPECT_NE(report.str().find("qvthost: the queue file " + queueFile.string() +
                                " cannot be restored: not well-formed XML, or truncated; kept as " + kept.string()),
              std::string::npos)
        << report.str();
    std::ifstream in(kept, std::ios::binary);
    // Compares every byte, read in binary mode; a missing or shortened copy gives a different
    // string and fails.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
    EXPECT_TRUE(std::filesystem::exists(queueFile)) << "the window saved its queue in its place";
}

} // namespace

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "QDR/OperationMessages.h"
#include "QDR/Station.h"
#include "QDR/UILoop.h"
#include "HostHome.h"
#include "IngestHost/IngestHost.h"
#include "Job.h"
#include "Startup.h"

#include "HoneybellSupport/HoneybellSupport.h"
#include "qelui/paintrig/PaintrigSuites.h"
#include "sdk/PrivateDialogSuite.h"
#include "batch/FileMediaCreator.h"
#include "plugloader/PlugLoader.h"
#include "soundkit/SoundKit.h"

namespace {

using qvthost::LibraryStep;
using qvthost::Startup;

LibraryStep Step(const char* name, std::string& trace, bool failStart = false)
{
    return {name,
            [name, &trace, failStart] {
                if (failStart)
                    throw std::runtime_error("cannot start");
                trace += std::string("+") + name;
                return std::string();
            },
            [name, &trace] {
                trace += std::string("-") + name;
                return std::string();
            }};
}

// Steps start in order and stop in reverse; a failed start stops the steps
// already started and starts none after it.
TEST(Startup, StartsInOrderAndStopsInReverse)
{
    std::string trace;
    std::ostringstream report;
    {
        Startup startup(report);
        ASSERT_TRUE(startup.Start({Step("a", trace), Step("b", trace), Step("c", trace)}));
        EXPECT_EQ(startup.StartedNames(), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_TRUE(startup.Stop());
        EXPECT_TRUE(startup.StartedNames().empty());
    }
    EXPECT_EQ(trace, "+a+b+c-c-b-a");

    trace.clear();
    Startup failing(report);
    EXPECT_FALSE(failing.Start({Step("a", trace), Step("b", trace, true), Step("c", trace)}));
    EXPECT_EQ(trace, "+a-a");
    EXPECT_NE(report.str().find("qvthost: failed to start b: cannot start"), std::string::npos);
}

using RealSteps = qvthost_test::HostHome;

// The libraries start bottom up and stop in reverse; the foundation's stop
// leaves the preferences file.
TEST_F(RealSteps, LibrariesStartInOrderAndSavePreferences)
{
    std::ostringstream report;
    Startup startup(report);
    ASSERT_TRUE(startup.Start(qvthost::LibrarySteps(report))) << report.str();
    EXPECT_EQ(startup.StartedNames(),
              (std::vector<std::string>{"qelcore", "QDRFoundation", "QDRMessaging", "FramewellUI", "Batch"}));
    // What a plug-in acquires through its basic suite: the toolkit's drawing
    // tables and the host's dialog suite.
    HBBasicSuite* basic = Zq::HoneybellSupport::SDKCallback_GetHBBasicSuite();
    for (const char* name : {kPaintrigDrawSuite, kPaintrigSupplierSuite, kPaintrigSurfaceSuite, kPaintrigPathSuite,
                             kPrivateDialogSuiteName}) {
        const void* table = nullptr;
        EXPECT_EQ(basic->AcquireSuite(name, 1, &table), kHBNoError) << name;
        EXPECT_NE(table, nullptr) << name;
        basic->ReleaseSuite(name, 1);
    }
    const void* surface = nullptr;
    basic->AcquireSuite(kPaintrigSurfaceSuite, 1, &surface);
    EXPECT_EQ(surface, &paintrig::GetSurfaceSuite());
    basic->ReleaseSuite(kPaintrigSurfaceSuite, 1);
    EXPECT_TRUE(startup.Stop());
    const std::string text = report.str();
    EXPECT_LT(text.find("importers unloaded"), text.find("stopped Batch")) << text;
    EXPECT_LT(text.find("stopped Batch"), text.find("stopped FramewellUI")) << text;
    EXPECT_TRUE(std::filesystem::exists(mHome / "prefs" / "QVTPrefs.xml"));
}

// Importers share the plug-in loader's records while it runs, and the
// importer host stops (shutting its importers down) before those records
// are freed; afterwards nothing is left started.
TEST_F(RealSteps, ImportersShareTheLoaderRecordsUntilTheyStop)
{
    std::ostringstream report;
    Startup startup(report);
    ASSERT_TRUE(startup.Start(qvthost::LibrarySteps(report))) << report.str();
    ASSERT_NE(Zq::GetPluginSuitePtr(), nullptr);
    EXPECT_EQ(IngestHost::GetImporterSuites(), Zq::GetPluginSuitePtr());
    EXPECT_NE(report.str().find("headless: no audio driver host"), std::string::npos) << report.str();
    EXPECT_TRUE(startup.Stop());
    EXPECT_EQ(Zq::GetPluginSuitePtr(), nullptr);
    EXPECT_NE(IngestHost::GetImporterSuites(), nullptr);
    EXPECT_EQ(IngestHost::GetInitializeCount(), 0);
    EXPECT_EQ(Zq::SoundKit::GetStartCount(), 0);
}

// A run that loads the test importer, opens a clip through a file media
// creator and shuts down leaves nothing started (and nothing for the
// sanitizer build to find).
TEST_F(RealSteps, OpensAClipAndShutsDown)
{
    std::ostringstream report;
    Startup startup(report);
    ASSERT_TRUE(startup.Start(qvthost::LibrarySteps(report))) << report.str();
    ASSERT_EQ(IngestHost::LoadImporter(zereviz::utility::UTF8to16(QVTHOST_TEST_IMPORTER)), QDR::kSuccess);
    const std::filesystem::path clip = mHome / "clip.tstclip";
    std::ofstream(clip) << "QVTTESTCLIP\nwidth=32\nheight=24\nrate=25/1\nframes=5\naudiorate=48000\n";
    {
        QDR::InterfaceRef<QVTBatch::FileMediaCreator> creator(new QVTBatch::FileMediaCreator);
        ASSERT_EQ(creator->SetSourceFilePath(zereviz::utility::UTF8to16(clip.string())), 0);
        std::u16string video, audio;
        creator->GetSummaries(video, audio);
        EXPECT_NE(zereviz::utility::UTF16to8(video).find("32x24"), std::string::npos)
            << zereviz::utility::UTF16to8(video);
    }
    EXPECT_TRUE(startup.Stop());
    EXPECT_EQ(IngestHost::GetInitializeCount(), 0);
    EXPECT_EQ(Zq::SoundKit::GetStartCount(), 0);
}

// The default job writes its two sources and reports the summaries that a
// file media creator gives of them with the WAV and TIFF importers.
TEST_F(RealSteps, DefaultJobReportsItsSources)
{
    ::setenv("QVT_USER_DOCS_DIR", (mHome / "docs").c_str(), 1);
    std::ostringstream report;
    Startup startup(report);
    ASSERT_TRUE(startup.Start(qvthost::LibrarySteps(report))) << report.str();
    for (const char* importer : {QVTHOST_WAVIN, QVTHOST_TIFFIN})
        ASSERT_EQ(IngestHost::LoadImporter(zereviz::utility::UTF8to16(importer)), QDR::kSuccess) << importer;
    ASSERT_TRUE(qvthost::RunDefaultJob(report)) << report.str();
    EXPECT_TRUE(startup.Stop());
    const std::string text = report.str();
    EXPECT_TRUE(std::filesystem::exists(mHome / "docs" / "QVT Jobs" / "Job 1" / "tone.wav")) << text;
    EXPECT_TRUE(std::filesystem::exists(mHome / "docs" / "QVT Jobs" / "Job 1" / "bars.tif")) << text;
    EXPECT_NE(text.find("tone.wav\nqvthost:   No Video"), std::string::npos) << text;
    EXPECT_NE(text.find("44100 Hz, Mono"), std::string::npos) << text;
    EXPECT_NE(text.find("bars.tif\nqvthost:   720x480"), std::string::npos) << text;
    EXPECT_EQ(text.find("not opened"), std::string::npos) << text;
    ::unsetenv("QVT_USER_DOCS_DIR");
}

TEST_F(RealSteps, ReportsStatusTextPostedForTheAboutDialog)
{
    std::ostringstream report;
    Startup startup(report);
    ASSERT_TRUE(startup.Start(qvthost::LibrarySteps(report)));
    QDR::StationUtils::PostMessageToUIThread(QDR::kStation_AboutDialog, QDR::SetStatusTextMessage(u"Loading a.klx"),
                                             false);
    QDR::UILoop::RunUntilIdle();
    EXPECT_TRUE(startup.Stop());
    EXPECT_NE(report.str().find("qvthost: status: Loading a.klx\n"), std::string::npos) << report.str();
}

} // namespace

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "QDR/OperationMessages.h"
#include "QDR/Station.h"
#include "QDR/UILoop.h"
#include "Startup.h"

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

// The host prints the status lines that libraries post for the start-up
// screen.
// The real steps run in a home folder of their own, with the preferences
// folder chosen by its variable.
class RealSteps : public testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        mHome = std::filesystem::temp_directory_path() / ("qvthost-" + std::to_string(random()));
        std::filesystem::create_directories(mHome);
        ::setenv("QVT_HOME", mHome.c_str(), 1);
        ::setenv("QVT_PREFS_DIR", (mHome / "prefs").c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("QVT_PREFS_DIR");
        std::error_code ec;
        std::filesystem::remove_all(mHome, ec);
    }
    std::filesystem::path mHome;
};

// The media layer starts before the application foundation and stops after
// it; the foundation's stop leaves the preferences file.
TEST_F(RealSteps, FoundationsStartInOrderAndSavePreferences)
{
    std::ostringstream report;
    Startup startup(report);
    ASSERT_TRUE(startup.Start(qvthost::LibrarySteps(report))) << report.str();
    EXPECT_EQ(startup.StartedNames(),
              (std::vector<std::string>{"qelcore", "QDRFoundation", "QDRMessaging", "HoneybellSupport", "ZqFoundation", "AppGround"}));
    EXPECT_TRUE(startup.Stop());
    const std::string text = report.str();
    EXPECT_LT(text.find("stopped AppGround"), text.find("stopped ZqFoundation")) << text;
    EXPECT_TRUE(std::filesystem::exists(mHome / "prefs" / "QVTPrefs.xml"));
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

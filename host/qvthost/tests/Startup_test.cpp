#include <gtest/gtest.h>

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
TEST(Startup, ReportsStatusTextPostedForTheAboutDialog)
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

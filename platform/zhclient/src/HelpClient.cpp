#include "zhclient/HelpClient.h"

#include <mutex>

namespace {
std::mutex gMutex;
// No help content ships here: the client starts, and every page fails.
int32_t gInitialize = 0;
int32_t gDisplay = 1;
zhclient::testing::Calls gCalls;
} // namespace

int32_t InitializeTollanHelpClient(const std::string& productID, const std::string& language, int32_t flags)
{
    std::lock_guard lock(gMutex);
    gCalls.productID = productID;
    gCalls.language = language;
    gCalls.flags = flags;
    ++gCalls.initializeCount;
    return gInitialize;
}

int32_t DisplayTollanHelpClientPage(const std::string& pageKey)
{
    std::lock_guard lock(gMutex);
    gCalls.pageKey = pageKey;
    ++gCalls.displayCount;
    return gDisplay;
}

namespace zhclient::testing {
void SetAnswers(int32_t initialize, int32_t displayPage)
{
    std::lock_guard lock(gMutex);
    gInitialize = initialize;
    gDisplay = displayPage;
}
void ResetAnswers()
{
    std::lock_guard lock(gMutex);
    gInitialize = 0;
    gDisplay = 1;
    gCalls = {};
}
Calls GetCalls()
{
    std::lock_guard lock(gMutex);
    return gCalls;
}
} // namespace zhclient::testing

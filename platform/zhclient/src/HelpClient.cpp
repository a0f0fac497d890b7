#include "zhclient/HelpClient.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <thread>

extern char** environ;

namespace {
std::mutex gMutex;
// Fixed answers a test set; without them the client shows the help page.
bool gFixed = false;
int32_t gInitialize = 0;
int32_t gDisplay = 1;
zhclient::testing::Calls gCalls;

// The product's help: the page the build writes beside the programs
// (bin/Help), found from this library's own place (lib/).
std::string HelpPage()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DisplayTollanHelpClientPage), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::string dir = info.dli_fname;
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
    for (const std::string& candidate : {dir + "/../bin/Help/QVTHelp.html", dir + "/Help/QVTHelp.html"}) {
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return candidate;
    }
    return {};
}

// The desktop's opener shows the page; its path is its one argument, so no
// shell sees it. The opener is reaped on a thread of its own.
bool ShowPage(const std::string& page)
{
    std::string opener = "xdg-open";
    char* argv[] = {opener.data(), const_cast<char*>(page.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}
} // namespace

int32_t InitializeTollanHelpClient(const std::string& productID, const std::string& language, int32_t flags)
{
    std::lock_guard lock(gMutex);
    gCalls.productID = productID;
    gCalls.language = language;
    gCalls.flags = flags;
    ++gCalls.initializeCount;
    return gFixed ? gInitialize : 0;
}

int32_t DisplayTollanHelpClientPage(const std::string& pageKey)
{
    {
        std::lock_guard lock(gMutex);
        gCalls.pageKey = pageKey;
        ++gCalls.displayCount;
        if (gFixed)
            return gDisplay;
    }
    // Every key opens the one page: the help has no pages of its own yet.
    const std::string page = HelpPage();
    return !page.empty() && ShowPage(page) ? 0 : 1;
}

namespace zhclient::testing {
void SetAnswers(int32_t initialize, int32_t displayPage)
{
    std::lock_guard lock(gMutex);
    gFixed = true;
    gInitialize = initialize;
    gDisplay = displayPage;
}
void ResetAnswers()
{
    std::lock_guard lock(gMutex);
    gFixed = false;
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

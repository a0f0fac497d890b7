#include "Win32/Executable.h"

#include <unistd.h>

#include <climits>
#include <mutex>

namespace Win32 {

namespace {
std::mutex gMutex;
std::string gTestPath;
} // namespace

std::string GetExecutablePath()
{
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (!gTestPath.empty())
            return gTestPath;
    }
    char buffer[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0)
        return {};
    return std::string(buffer, size_t(n));
}

namespace testing {
void SetExecutablePathForTesting(const std::string& path)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gTestPath = path;
}
} // namespace testing

} // namespace Win32

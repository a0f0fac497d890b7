// Debug texts: kept for tests, shown on standard error when asked for.
#include "Win32/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace Win32 {

namespace {
constexpr size_t kKept = 256;
std::mutex gMutex;
std::deque<std::string>& Kept()
{
    static std::deque<std::string>* kept = new std::deque<std::string>;
    return *kept;
}
} // namespace

void OutputDebugStringA(const char* text)
{
    if (!text)
        return;
    const char* show = std::getenv("QVT_DEBUG_OUTPUT");
    if (show && *show)
        std::fputs(text, stderr);
    std::lock_guard<std::mutex> lock(gMutex);
    Kept().push_back(text);
    if (Kept().size() > kKept)
        Kept().pop_front();
}

namespace testing {
std::vector<std::string> TakeDebugOutput()
{
    std::lock_guard<std::mutex> lock(gMutex);
    std::vector<std::string> out(Kept().begin(), Kept().end());
    Kept().clear();
    return out;
}
} // namespace testing

} // namespace Win32

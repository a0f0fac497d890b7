#include "Win32/Foreground.h"

#include <mutex>

namespace Win32 {

namespace {
std::mutex gMutex;
std::vector<uint32_t> gAllowances;
} // namespace

bool AllowSetForegroundWindow(uint32_t processId)
{
    std::lock_guard lock(gMutex);
    gAllowances.push_back(processId);
    return true;
}

std::vector<uint32_t> testing::ForegroundAllowances()
{
    std::lock_guard lock(gMutex);
    return gAllowances;
}

} // namespace Win32

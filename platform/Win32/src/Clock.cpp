#include "Win32/Clock.h"

#include <atomic>
#include <ctime>

namespace Win32 {
namespace {
std::atomic<int64_t> gShiftMs{0};
std::atomic<bool> gFrozen{false};
std::atomic<int64_t> gFrozenMs{0};
// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kEpochDelta100ns = 116444736000000000ULL;
} // namespace

uint64_t GetSystemTimeAsFileTime()
{
    int64_t t;
    if (gFrozen.load()) {
        t = gFrozenMs.load() * 10000;
    } else {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        t = int64_t(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
    }
    t += gShiftMs.load() * 10000;
    return uint64_t(t) + kEpochDelta100ns;
}

void ShiftClockForTesting(int64_t milliseconds) { gShiftMs.fetch_add(milliseconds); }

void FreezeClockForTesting(int64_t millisecondsSince1970)
{
    gFrozenMs.store(millisecondsSince1970);
    gFrozen.store(true);
}

void ResetClockForTesting()
{
    gFrozen.store(false);
    gShiftMs.store(0);
}

} // namespace Win32

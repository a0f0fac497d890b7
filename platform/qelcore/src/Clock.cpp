/*
 * Serves monotonic time readings, either from the steady clock or from replacement clocks that
 * testing::InstallClocks puts in place. Each read asks Installed first and falls back to the
 * steady clock when nothing is installed or the matching function is empty, so a set may replace
 * just one reading.
 */
#include "qelcore/Clock.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace zereviz::clock {

namespace {
using Monotonic = std::chrono::steady_clock;

std::mutex sLock;
std::shared_ptr<const testing::Clocks> sInstalled;
// Set only while something is installed, so the plain reads take no lock.
std::atomic<bool> sAnyInstalled{false};

std::shared_ptr<const testing::Clocks> Installed()
{
    if (!sAnyInstalled.load(std::memory_order_acquire))
        return nullptr;
    // The shared pointer returned keeps the set alive while its function runs outside the lock,
    // even if another is installed meanwhile.
    std::lock_guard<std::mutex> lock(sLock);
    return sInstalled;
}
} // namespace

bool QueryPerformanceCounter(int64_t& out)
{
    if (auto clocks = Installed(); clocks && clocks->counter)
        return clocks->counter(out);
    out = int64_t(Monotonic::now().time_since_epoch().count());
    return true;
}

bool QueryPerformanceFrequency(int64_t& out)
{
    if (auto clocks = Installed(); clocks && clocks->frequency)
        return clocks->frequency(out);
    out = int64_t(Monotonic::period::den / Monotonic::period::num);
    return true;
}

uint32_t GetTickCount()
{
    if (auto clocks = Installed(); clocks && clocks->tickCount)
        return clocks->tickCount();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Monotonic::now().time_since_epoch());
    // Wraps to 0 after 2^32 ms, about 49.7 days, so elapsed time needs unsigned subtraction.
    return uint32_t(uint64_t(ms.count()));
}

namespace testing {
void InstallClocks(const Clocks& clocks)
{
    const bool any = clocks.counter || clocks.frequency || clocks.tickCount;
    std::lock_guard<std::mutex> lock(sLock);
    sInstalled = any ? std::make_shared<const Clocks>(clocks) : nullptr;
    sAnyInstalled.store(any, std::memory_order_release);
}
} // namespace testing

} // namespace zereviz::clock

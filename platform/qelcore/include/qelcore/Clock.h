// The two monotonic clocks of timing code: a high-resolution counter with
// its frequency, and a millisecond tick count of 32 bits that wraps about
// every 49.7 days. Both read the same monotonic clock; tests replace them.
#pragma once

#include <cstdint>
#include <functional>

namespace zereviz::clock {

// The counter's current value; false when there is no counter.
bool QueryPerformanceCounter(int64_t& out);
// Counts per second; false when there is no counter.
bool QueryPerformanceFrequency(int64_t& out);
// Milliseconds of the monotonic clock, kept to their low 32 bits.
uint32_t GetTickCount();

namespace testing {
struct Clocks {
    std::function<bool(int64_t&)> counter;
    std::function<bool(int64_t&)> frequency;
    std::function<uint32_t()> tickCount;
};
// Replaces each clock that is given; an empty function puts back the
// monotonic clock for that one.
void InstallClocks(const Clocks& clocks);
} // namespace testing

} // namespace zereviz::clock

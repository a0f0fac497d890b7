/*
 * Checks that the performance counter and the tick count follow one clock, and that test clocks
 * can stand in for the system's one by one. The second test ends by putting the system clocks
 * back, as installed ones would stay for later tests in the process.
 */
#include "qelcore/Clock.h"

#include <gtest/gtest.h>

namespace clk = zereviz::clock;

namespace {
// Whole milliseconds of a counter value, as the tick count keeps them.
uint32_t CounterMs(int64_t count, int64_t frequency)
{
    // Whole seconds and the remainder are scaled apart, so that count times 1000 cannot overflow.
    // At a frequency of 1000, a count of 2500 gives 2000 + 500.
    return uint32_t(uint64_t(count / frequency) * 1000u + uint64_t(count % frequency) * 1000u / uint64_t(frequency));
}
} // namespace

TEST(Clock, CounterAndTickCountReadTheSameMonotonicClock)
{
    int64_t frequency = 0;
    ASSERT_TRUE(clk::QueryPerformanceFrequency(frequency));
    ASSERT_GT(frequency, 0);
    for (int i = 0; i < 1000; ++i) {
        int64_t before = 0, after = 0;
        ASSERT_TRUE(clk::QueryPerformanceCounter(before));
        const uint32_t ticks = clk::GetTickCount();
        ASSERT_TRUE(clk::QueryPerformanceCounter(after));
        ASSERT_LE(before, after);
        // The tick count read between the two counter reads lies between
        // them, also across a wrap of its 32 bits.
        const uint32_t low = CounterMs(before, frequency), high = CounterMs(after, frequency);
        // Unsigned differences survive the wrap: low 0xFFFFFFF0, ticks 2 and high 5 give 18 <= 21.
        EXPECT_LE(uint32_t(ticks - low), uint32_t(high - low)) << ticks << " " << low << " " << high;
    }
}

TEST(Clock, InstalledClocksReplaceEachOneGivenAndEmptyPutsBackTheSystem)
{
    // An empty slot leaves that clock with the system.
    clk::testing::InstallClocks({{}, {}, [] { return 0xFFFFFFF0u; }});
    EXPECT_EQ(clk::GetTickCount(), 0xFFFFFFF0u);
    int64_t frequency = 0, count = -1;
    EXPECT_TRUE(clk::QueryPerformanceFrequency(frequency)); // not replaced
    EXPECT_GT(frequency, 0);
    EXPECT_TRUE(clk::QueryPerformanceCounter(count));
    EXPECT_GE(count, 0);

    clk::testing::InstallClocks({[](int64_t&) { return false; },
                                 [](int64_t& out) {
                                     out = 0;
                                     return false;
                                 },
                                 {}});
    // A replacement's failure must reach the caller.
    EXPECT_FALSE(clk::QueryPerformanceCounter(count));
    EXPECT_FALSE(clk::QueryPerformanceFrequency(frequency));

    clk::testing::InstallClocks({});
    EXPECT_TRUE(clk::QueryPerformanceCounter(count));
    EXPECT_TRUE(clk::QueryPerformanceFrequency(frequency));
    EXPECT_GT(frequency, 0);
}

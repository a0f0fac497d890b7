// The timer's choice between its two clocks, with clocks set by the test.
#include <gtest/gtest.h>

#include "P2In/Timer.h"

namespace {
int64_t gCounter = 0;
bool gCounterOk = true;
int64_t gFrequency = 1000;
uint32_t gTicks = 0;
bool Counter(int64_t& v)
{
    v = gCounter;
    return gCounterOk;
}
int64_t Frequency() { return gFrequency; }
uint32_t Ticks() { return gTicks; }
const P2In::TimerClocks kTest{&Counter, &Frequency, &Ticks};

double Measure(int64_t counterDelta, uint32_t tickDelta, bool counterOk = true, int64_t frequency = 1000)
{
    gCounterOk = counterOk;
    gFrequency = frequency;
    gCounter = 5000;
    gTicks = 0xfffffff0u; // the tick count wraps in between
    P2In::Timer t(kTest);
    t.Start();
    gCounter += counterDelta;
    gTicks += tickDelta;
    t.Stop();
    return t.ElapsedSeconds();
}
} // namespace

TEST(P2Timer, CounterUnlessItDisagreesWithTheTicks)
{
    EXPECT_DOUBLE_EQ(Measure(1234, 1200), 1.234);      // within half a second: the counter
    EXPECT_DOUBLE_EQ(Measure(5000, 1000), 1.0);        // 4 s apart: the ticks
    EXPECT_DOUBLE_EQ(Measure(1234, 1200, false), 1.2); // no counter: the ticks
    EXPECT_DOUBLE_EQ(Measure(2, 500, true, 0), 0.5);   // frequency 0 counts as 1: 2 s vs 0.5 s
    EXPECT_DOUBLE_EQ(Measure(-300, 0), 0.0);           // never negative
    P2In::Timer running(kTest);
    running.Start();
    EXPECT_EQ(running.ElapsedSeconds(), 0.0) << "asked only when stopped";
    P2In::Timer real;
    real.Start();
    real.Stop();
    EXPECT_GE(real.ElapsedMilliSeconds(), 0.0);
}

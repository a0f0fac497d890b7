/*
 * Measures the time between Start and Stop with two clocks, a fine counter and a millisecond tick
 * count, and uses the ticks when the counter fails or disagrees. ElapsedSeconds gives 0 until Stop
 * has been called.
 */
#include "P2In/Timer.h"

#include <chrono>
#include <cmath>

namespace P2In {

namespace {
bool Counter(int64_t& value)
{
    value = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
    return true;
}
int64_t Frequency() { return 1000000; }
uint32_t Ticks()
{
    return uint32_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}
const TimerClocks kMonotonic{&Counter, &Frequency, &Ticks};
} // namespace

const TimerClocks& MonotonicClocks() { return kMonotonic; }

void Timer::Start()
{
    mStopped = false;
    mCounterOk = mClocks.counter(mCounterStart);
    mTickStart = mClocks.ticks();
}

void Timer::Stop()
{
    // The counter is read first, so a failed Start does not skip it.
    mCounterOk = mClocks.counter(mCounterStop) && mCounterOk;
    mTickStop = mClocks.ticks();
    mStopped = true;
}

double Timer::ElapsedSeconds()
{
    if (!mStopped)
        return 0.0;
    if (!mFrequencyAsked) {
        mFrequency = mClocks.frequency();
        mFrequencyAsked = true;
    }
    const double frequency = mFrequency > 0 ? double(mFrequency) : 1.0;
    // Unsigned subtraction survives one wrap of the tick count: 0xFFFFFF00 to 0x00000100 is 512
    // ms.
    const double byTicks = double(uint32_t(mTickStop - mTickStart)) / 1000.0;
    double seconds = double(mCounterStop - mCounterStart) / frequency;
    // For example, 7.0 s by counter against 6.2 s by ticks yields 6.2.
    if (!mCounterOk || std::fabs(seconds - byTicks) > 0.5)
        seconds = byTicks;
    return seconds < 0 ? 0.0 : seconds;
}

} // namespace P2In

/*
 * Measures elapsed seconds with two clocks, the performance counter and the tick count, and takes
 * the counter's figure only while both agree within half a second. Reset looks up the counter's
 * frequency, Start marks the beginning, and GetElapsedSeconds reads a running watch live and a
 * stopped one up to its Stop.
 */
#include "Stopwatch.h"

#include <cmath>

#include "qelcore/Clock.h"

namespace QVT::Frontend {

void Stopwatch::Reset()
{
    // With both ends at 0 and the watch stopped, the elapsed time is 0 until Start.
    mStartCounter = mStopCounter = 0;
    mStartTick = mStopTick = 0;
    mStopped = true;
    if (mFrequency == 0) {
        int64_t frequency = 0;
        mFrequencyValid = zereviz::clock::QueryPerformanceFrequency(frequency) && frequency > 0;
        mFrequency = static_cast<double>(frequency);
    }
}

void Stopwatch::Start()
{
    int64_t counter = 0;
    zereviz::clock::QueryPerformanceCounter(counter);
    mStartCounter = counter;
    mStartTick = zereviz::clock::GetTickCount();
    mStopped = false;
}

void Stopwatch::Stop()
{
    int64_t counter = 0;
    zereviz::clock::QueryPerformanceCounter(counter);
    mStopCounter = counter;
    mStopTick = zereviz::clock::GetTickCount();
    mStopped = true;
}

double Stopwatch::GetElapsedSeconds() const
{
    int64_t endCounter = mStopCounter;
    uint32_t endTick = mStopTick;
    if (!mStopped) {
        zereviz::clock::QueryPerformanceCounter(endCounter);
        endTick = zereviz::clock::GetTickCount();
    }
    // Unsigned arithmetic keeps the tick difference right across the wrap.
    const double tickSeconds = static_cast<uint32_t>(endTick - mStartTick) / 1000.0;
    double seconds = tickSeconds;
    if (mFrequencyValid && mFrequency > 0) {
        const double counterSeconds = static_cast<double>(endCounter - mStartCounter) / mFrequency;
        // Counter 3.2 against ticks 3.0 gives 3.2; counter 9.0 against ticks 3.0 gives 3.0.
        if (std::fabs(counterSeconds - tickSeconds) <= 0.5)
            seconds = counterSeconds;
    }
    return seconds < 0 ? 0 : seconds;
}

} // namespace QVT::Frontend

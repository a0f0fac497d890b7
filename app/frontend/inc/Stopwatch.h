// The front end's elapsed-time value: a high-resolution counter checked
// against the 32-bit millisecond tick count, so that a counter that drifts
// gives way to the tick time.
#pragma once

#include <cstdint>

namespace QVT::Frontend {

class Stopwatch {
public:
    Stopwatch() { Reset(); }

    // Counters and ticks to 0, stopped; reads the frequency while it is 0.
    void Reset();
    void Start();
    void Stop();
    // The counter's time when it is within half a second of the tick
    // time, else the tick time; never below 0.
    double GetElapsedSeconds() const;
    double GetElapsedMilliseconds() const { return GetElapsedSeconds() * 1000.0; }
    bool IsStopped() const { return mStopped; }

private:
    int64_t mStartCounter = 0;
    int64_t mStopCounter = 0;
    bool mStopped = true;
    double mFrequency = 0;
    uint32_t mStartTick = 0;
    uint32_t mStopTick = 0;
    bool mFrequencyValid = false;
};

} // namespace QVT::Frontend

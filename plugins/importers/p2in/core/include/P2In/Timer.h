// The importer's timer: a counter and a tick count read at start and stop;
// the counter's time is used unless it is unavailable or differs from the
// ticks' by more than half a second.
#pragma once

#include <cstdint>

namespace P2In {

struct TimerClocks {
    // False when the counter cannot be read.
    bool (*counter)(int64_t& value);
    int64_t (*frequency)();
    uint32_t (*ticks)(); // milliseconds
};
// Both from the platform's monotonic clock.
const TimerClocks& MonotonicClocks();

class Timer {
public:
    explicit Timer(const TimerClocks& clocks = MonotonicClocks()) : mClocks(clocks) {}
    void Start();
    void Stop();
    // Seconds; asked only when stopped (0 otherwise); never negative.
    double ElapsedSeconds();
    double ElapsedMilliSeconds() { return ElapsedSeconds() * 1000.0; }

private:
    const TimerClocks& mClocks;
    int64_t mCounterStart = 0, mCounterStop = 0;
    bool mCounterOk = true;
    uint32_t mTickStart = 0, mTickStop = 0;
    bool mStopped = false;
    int64_t mFrequency = 0;
    bool mFrequencyAsked = false;
};

} // namespace P2In

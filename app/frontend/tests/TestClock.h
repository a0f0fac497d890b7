// A test clock for the front end's stopwatches: the counter in
// microseconds and the tick count in milliseconds, moved by the test only
// (the counter may drift from the tick count).
#pragma once

#include <cmath>
#include <cstdint>

#include "qelcore/Clock.h"

namespace qstest {

struct TestClock {
    int64_t counter = 0;
    uint32_t tick = 0;
    TestClock()
    {
        zereviz::clock::testing::InstallClocks({
            [this](int64_t& out) {
                out = counter;
                return true;
            },
            [](int64_t& out) {
                out = 1000000;
                return true;
            },
            [this] { return tick; },
        });
    }
    ~TestClock() { zereviz::clock::testing::InstallClocks({}); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;
    void Advance(double seconds, double drift = 0)
    {
        counter += std::llround((seconds + drift) * 1e6);
        tick += static_cast<uint32_t>(std::lround(seconds * 1000));
    }
};

} // namespace qstest

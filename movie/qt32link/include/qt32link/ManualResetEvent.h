// The event the client's constructor waits on for each start-up reply.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace QT32Link {

class ManualResetEvent {
public:
    ManualResetEvent() = default;
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;
    // Releases every waiter first, so none stays blocked.
    ~ManualResetEvent();

    // Sets the flag; only the call that changes it wakes the waiters.
    void Set();
    void Reset();
    // True at once when set; false at once for 0 ms; otherwise waits until
    // the next Set, without limit for -1, and answers false only when the
    // time ran out.
    bool Wait(int32_t milliseconds);
    // Threads inside Wait now (for tests).
    uint32_t WaitersForTesting();

private:
    std::atomic<int32_t> mFlag{0};
    std::mutex mMutex;
    std::condition_variable mCondition;
    uint64_t mGeneration = 0;
    uint32_t mWaiters = 0;
};

} // namespace QT32Link

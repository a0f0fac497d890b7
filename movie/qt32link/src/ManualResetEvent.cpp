#include "qt32link/ManualResetEvent.h"

#include <chrono>

namespace QT32Link {

ManualResetEvent::~ManualResetEvent()
{
    Set();
    // A waiter woken here still needs the mutex to leave its wait.
    std::unique_lock lock(mMutex);
    mCondition.wait(lock, [this] { return mWaiters == 0; });
}

void ManualResetEvent::Set()
{
    int32_t expected = 0;
    if (!mFlag.compare_exchange_strong(expected, 1))
        return;
    std::lock_guard lock(mMutex);
    if (mWaiters > 0) {
        ++mGeneration;
        mCondition.notify_all();
    }
}

uint32_t ManualResetEvent::WaitersForTesting()
{
    std::lock_guard lock(mMutex);
    return mWaiters;
}

void ManualResetEvent::Reset() { mFlag.exchange(0); }

bool ManualResetEvent::Wait(int32_t milliseconds)
{
    if (mFlag.load() == 1)
        return true;
    if (milliseconds == 0)
        return false;
    std::unique_lock lock(mMutex);
    // Set may have run between the check and the lock.
    if (mFlag.load() == 1)
        return true;
    const uint64_t generation = mGeneration;
    ++mWaiters;
    bool woken = true;
    if (milliseconds < 0) {
        mCondition.wait(lock, [&] { return mGeneration != generation; });
    } else {
        woken = mCondition.wait_for(lock, std::chrono::microseconds(int64_t(milliseconds) * 1000),
                                    [&] { return mGeneration != generation; });
    }
    if (--mWaiters == 0)
        mCondition.notify_all();
    return woken;
}

} // namespace QT32Link

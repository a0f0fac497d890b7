// A rendezvous of a fixed number of parties: Wait returns in each only
// after all of them have called it. Usable once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace QDR {

class SyncPoint {
public:
    explicit SyncPoint(uint32_t parties) : mRemaining(parties ? parties : 1) {}
    SyncPoint(const SyncPoint&) = delete;
    SyncPoint& operator=(const SyncPoint&) = delete;

    void Wait()
    {
        std::unique_lock lock(mMutex);
        if (mRemaining > 0 && --mRemaining == 0) {
            mCondition.notify_all();
            return;
        }
        mCondition.wait(lock, [this] { return mRemaining == 0; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    uint32_t mRemaining;
};

} // namespace QDR

// A caller's bounded wait for a completion that runs on another thread and
// may come after the caller has given up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace QT32Link {

class ServerWait {
public:
    // In the completion: runs `deliver` (which may write into the caller's
    // variables) and wakes the caller; does nothing once the caller has
    // given up or after the first delivery.
    template <class F>
    void Deliver(F&& deliver)
    {
        std::lock_guard lock(mMutex);
        if (mGivenUp || mDelivered)
            return;
        deliver();
        mDelivered = true;
        mChanged.notify_all();
    }
    // In the caller: true once delivered; false after `limit`, and any later
    // delivery is dropped, so nothing writes into a caller that has gone.
    bool Await(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mMutex);
        if (mChanged.wait_for(lock, limit, [this] { return mDelivered; }))
            return true;
        mGivenUp = true;
        return false;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mDelivered = false;
    bool mGivenUp = false;
};

} // namespace QT32Link

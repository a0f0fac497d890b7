// A waitable event with the two reset kinds the engine uses.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace asiooverwave {

class Event {
public:
    explicit Event(bool autoReset = true) : mAutoReset(autoReset) {}
    void Set()
    {
        std::lock_guard l(mMutex);
        mSignalled = true;
        mCv.notify_all();
    }
    void Reset()
    {
        std::lock_guard l(mMutex);
        mSignalled = false;
    }
    // Negative milliseconds: no limit. False on time-out.
    bool Wait(int milliseconds)
    {
        std::unique_lock l(mMutex);
        auto ready = [&] { return mSignalled; };
        if (milliseconds < 0)
            mCv.wait(l, ready);
        else if (!mCv.wait_for(l, std::chrono::milliseconds(milliseconds), ready))
            return false;
        if (mAutoReset)
            mSignalled = false;
        return true;
    }

private:
    std::mutex mMutex;
    std::condition_variable mCv;
    bool mSignalled = false;
    bool mAutoReset;
};

} // namespace asiooverwave

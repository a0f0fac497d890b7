/*
 * Counts idle passes through a callback registered with the UI loop and broadcasts when the count
 * runs out. Start refills the count and adds the callback if none is there; OnIdle counts down
 * and, on the last pass, removes the callback before broadcasting. Both share State under its
 * mutex, which is released before calls into the loop or the stations.
 */
#include "QDR/IdleCountdownTimer.h"

#include <mutex>

#include "QDR/UILoop.h"

namespace QDR {

// Shared with the idle callback, so a pass that is firing when the timer is
// destroyed still has what it needs.
struct IdleCountdownTimer::State {
    mutable std::mutex mutex;
    StationID station;
    uint32_t duration = 0;
    uint32_t remaining = 0;
    bool running = false;
    // 0 means no callback, all bits set means a Start is still adding one, and other values are
    // the loop's ID.
    UILoop::IdleCallbackID idleID = 0;
};

IdleCountdownTimer::IdleCountdownTimer() : mState(std::make_shared<State>())
{
    mState->station = StationRegistry::RegisterUniqueStation();
}

IdleCountdownTimer::~IdleCountdownTimer()
{
    Stop();
    StationRegistry::DisposeStation(mState->station);
}

void IdleCountdownTimer::SetDuration(uint32_t idlePasses)
{
    std::lock_guard lock(mState->mutex);
    mState->duration = idlePasses;
}

uint32_t IdleCountdownTimer::GetDuration() const
{
    std::lock_guard lock(mState->mutex);
    return mState->duration;
}

void IdleCountdownTimer::Start()
{
    bool needCallback;
    {
        std::lock_guard lock(mState->mutex);
        mState->remaining = mState->duration;
        mState->running = true;
        needCallback = mState->idleID == 0;
        // Claimed now so that two Starts racing add one callback.
        if (needCallback)
            mState->idleID = ~UILoop::IdleCallbackID(0);
    }
    if (!needCallback)
        return;
    // Held weakly, so a registered callback does not by itself keep the state alive.
    std::weak_ptr<State> weak = mState;
    UILoop::IdleCallbackID id = UILoop::AddIdleCallback([weak] {
        auto state = weak.lock();
        return state ? OnIdle(state) : false;
    });
    bool stale;
    {
        std::lock_guard lock(mState->mutex);
        // After a Stop, another Start may have stored its own ID meanwhile, which makes this
        // callback surplus.
        stale = !mState->running || mState->idleID != ~UILoop::IdleCallbackID(0);
        if (!stale)
            mState->idleID = id;
    }
    // Stopped while the callback was being added.
    if (stale)
        UILoop::RemoveIdleCallback(id);
}

void IdleCountdownTimer::Stop()
{
    UILoop::IdleCallbackID id;
    {
        std::lock_guard lock(mState->mutex);
        mState->running = false;
        id = mState->idleID;
        mState->idleID = 0;
    }
    if (id != 0 && id != ~UILoop::IdleCallbackID(0))
        UILoop::RemoveIdleCallback(id);
}

bool IdleCountdownTimer::IsRunning() const
{
    std::lock_guard lock(mState->mutex);
    return mState->running;
}

const StationID& IdleCountdownTimer::GetStationID() const { return mState->station; }

bool IdleCountdownTimer::OnIdle(const std::shared_ptr<State>& state)
{
    UILoop::IdleCallbackID id;
    {
        std::lock_guard lock(state->mutex);
        if (!state->running)
            return false;
        // A duration of 3 leaves 2, then 1, and fires on the third pass; 0 and 1 both fire on the
        // first.
        if (state->remaining > 1) {
            --state->remaining;
            return true;
        }
        state->running = false;
        state->remaining = 0;
        id = state->idleID;
        state->idleID = 0;
    }
    UILoop::RemoveIdleCallback(id);
    // Runs unlocked and with idleID already 0, so a listener can call Start again from its
    // handler.
    StationUtils::BroadcastMessage(state->station, IdleCountdownTimerMessage(state->station));
    return false;
}

} // namespace QDR

// A countdown over the UI loop's idle passes: once armed, it broadcasts an
// IdleCountdownTimerMessage on its own station after the given number of
// idle passes, from the UI thread. Arming it again starts the count anew,
// so a burst of changes gives one message once things are quiet.
#pragma once

#include <cstdint>
#include <memory>

#include "QDR/Message.h"
#include "QDR/Station.h"

namespace QDR {

// Carries the station of the timer that ran out.
class IdleCountdownTimerMessage : public MessageImpl<IdleCountdownTimerMessage> {
public:
    explicit IdleCountdownTimerMessage(StationID timerStation) : mTimerStation(std::move(timerStation)) {}
    const StationID& GetTimerStationID() const noexcept { return mTimerStation; }

private:
    StationID mTimerStation;
};

class IdleCountdownTimer {
public:
    // Registers the timer's unique station.
    IdleCountdownTimer();
    // Stops the timer and disposes of its station.
    ~IdleCountdownTimer();
    IdleCountdownTimer(const IdleCountdownTimer&) = delete;
    IdleCountdownTimer& operator=(const IdleCountdownTimer&) = delete;

    // The duration in idle passes of the UI loop; 0 means the next pass.
    void SetDuration(uint32_t idlePasses);
    uint32_t GetDuration() const;

    // Arms the timer, or starts its count again; any thread.
    void Start();
    void Stop();
    bool IsRunning() const;

    const StationID& GetStationID() const;

private:
    struct State;
    // One idle pass: counts down, and fires on reaching zero.
    static bool OnIdle(const std::shared_ptr<State>& state);

    std::shared_ptr<State> mState;
};

} // namespace QDR

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "QDR/IdleCountdownTimer.h"
#include "QDR/Station.h"
#include "QDR/UILoop.h"
#include "TestSupport.h"

namespace {

using namespace QDR;

using IdleCountdownTimerTest = qdrtest::MessagingTest;

struct TimerListener : Listener {
    int fired = 0;
    StationID from;
    std::thread::id thread;
    void HandleMessage(const Message& m) override
    {
        if (!IdleCountdownTimerMessage::Matches(m))
            return;
        ++fired;
        from = static_cast<const IdleCountdownTimerMessage&>(m).GetTimerStationID();
        thread = std::this_thread::get_id();
    }
};

// Idle passes until the message goes out.
int PassesUntilFired(TimerListener& listener, int limit = 100)
{
    for (int pass = 1; pass <= limit; ++pass) {
        UILoop::RunIdlePass();
        if (listener.fired)
            return pass;
    }
    return -1;
}

// The message goes out on the timer's station after its duration in idle
// passes (0 and 1 both mean the next pass), once.
TEST_F(IdleCountdownTimerTest, FiresAfterItsDuration)
{
    struct Case {
        uint32_t duration;
        int passes;
    };
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{3, 3}, Case{10, 10}}) {
        IdleCountdownTimer timer;
        TimerListener listener;
        StationUtils::AddListener(timer.GetStationID(), &listener);
        timer.SetDuration(c.duration);
        EXPECT_EQ(timer.GetDuration(), c.duration);
        timer.Start();
        EXPECT_TRUE(timer.IsRunning());
        EXPECT_EQ(PassesUntilFired(listener), c.passes) << c.duration;
        EXPECT_EQ(listener.from, timer.GetStationID());
        EXPECT_FALSE(timer.IsRunning());
        UILoop::RunUntilIdle();
        EXPECT_EQ(listener.fired, 1);
    }
}

// Arming again starts the count anew; Stop cancels it.
TEST_F(IdleCountdownTimerTest, RestartAndStop)
{
    IdleCountdownTimer timer;
    TimerListener listener;
    StationUtils::AddListener(timer.GetStationID(), &listener);
    timer.SetDuration(3);
    timer.Start();
    UILoop::RunIdlePass();
    UILoop::RunIdlePass();
    timer.Start();
    EXPECT_EQ(PassesUntilFired(listener), 3);

    listener.fired = 0;
    timer.Start();
    timer.Stop();
    EXPECT_EQ(PassesUntilFired(listener, 10), -1);

    timer.Start(); // usable again after a stop
    EXPECT_EQ(PassesUntilFired(listener), 3);
}

// Pumping the loop until idle runs an armed timer out; a timer armed on
// another thread fires on the loop's thread.
TEST_F(IdleCountdownTimerTest, FiresOnTheLoopThread)
{
    IdleCountdownTimer timer;
    TimerListener listener;
    StationUtils::AddListener(timer.GetStationID(), &listener);
    timer.SetDuration(10);
    std::thread([&] { timer.Start(); }).join();
    UILoop::RunUntilIdle();
    EXPECT_EQ(listener.fired, 1);
    EXPECT_EQ(listener.thread, std::this_thread::get_id());
}

// The station lives as long as the timer; an armed timer that is destroyed
// sends nothing.
TEST_F(IdleCountdownTimerTest, DestroyedTimerDisposesItsStation)
{
    TimerListener listener;
    StationID station;
    {
        IdleCountdownTimer timer;
        station = timer.GetStationID();
        EXPECT_TRUE(StationRegistry::IsRegistered(station));
        StationUtils::AddListener(station, &listener);
        timer.SetDuration(2);
        timer.Start();
        UILoop::RunIdlePass();
    }
    EXPECT_FALSE(StationRegistry::IsRegistered(station));
    UILoop::RunUntilIdle();
    EXPECT_EQ(listener.fired, 0);
}

// A listener may destroy the timer while handling its message.
TEST_F(IdleCountdownTimerTest, ListenerMayDestroyTheTimer)
{
    struct Owner : Listener {
        std::unique_ptr<IdleCountdownTimer> timer = std::make_unique<IdleCountdownTimer>();
        void HandleMessage(const Message&) override { timer.reset(); }
    } owner;
    StationUtils::AddListener(owner.timer->GetStationID(), &owner);
    owner.timer->Start();
    UILoop::RunUntilIdle();
    EXPECT_EQ(owner.timer, nullptr);
}

} // namespace

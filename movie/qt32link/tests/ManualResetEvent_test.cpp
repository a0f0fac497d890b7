// The start-up event: set, reset, timed and untimed waits, and its end
// releasing a waiter.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "qt32link/ManualResetEvent.h"

namespace {

using QT32Link::ManualResetEvent;

TEST(ManualResetEvent, SetResetAndWaits)
{
    ManualResetEvent e;
    EXPECT_FALSE(e.Wait(0));  // reset: no wait at all
    EXPECT_FALSE(e.Wait(20)); // a timed wait that runs out
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.Wait(-1));
    e.Set(); // a second Set changes nothing
    EXPECT_TRUE(e.Wait(0));
    e.Reset();
    EXPECT_FALSE(e.Wait(0));
}

// A waiter without limit is woken by Set; a second Set wakes nobody new.
TEST(ManualResetEvent, SetWakesTheWaiter)
{
    ManualResetEvent e;
    std::atomic<int> woken{0};
    std::thread waiter([&] {
        if (e.Wait(-1))
            ++woken;
    });
    e.Set();
    waiter.join();
    EXPECT_EQ(woken.load(), 1);
    e.Set();
    EXPECT_EQ(woken.load(), 1);
}

// Destroying the event releases a thread still waiting on it.
TEST(ManualResetEvent, DestroyingReleasesAWaiter)
{
    auto e = std::make_unique<ManualResetEvent>();
    ManualResetEvent* event = e.get();
    std::atomic<bool> released{false};
    std::thread waiter([&] {
        event->Wait(-1);
        released = true;
    });
    while (event->WaitersForTesting() == 0)
        std::this_thread::yield();
    e.reset(); // waits for the waiter to leave
    waiter.join();
    EXPECT_TRUE(released);
}

} // namespace

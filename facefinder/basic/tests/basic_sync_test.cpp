// Semaphores, the condition's timed-wait protocol, once-only calls and the
// clock of the basic library.
#include "basic_condition.h"
#include "basic_once.h"
#include "basic_semaphore.h"
#include "basic_thread.h"
#include "basic_time.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

TEST(BasicSemaphore, SecondWaiterSleepsUntilRelease)
{
    basic::semaphore s(1);
    s.wait();
    std::atomic<bool> passed{false};
    std::thread t([&] {
        s.wait();
        passed = true;
    });
    while (s.value() != -1)
        std::this_thread::yield();
    EXPECT_FALSE(passed);
    s.release();
    t.join();
    EXPECT_TRUE(passed);
    s.release();
    s.release();
    EXPECT_EQ(s.value(), 2);
}

TEST(BasicSemaphore, TimedWaits)
{
    basic::timed_semaphore s(1);
    EXPECT_TRUE(s.try_wait());
    EXPECT_FALSE(s.try_wait());
    // A passed deadline polls once.
    EXPECT_FALSE(s.timed_wait(basic::now() - basic::to_ticks(1.0)));
    const std::int64_t t0 = basic::now();
    EXPECT_FALSE(s.timed_wait(basic::deadline_in(0.03)));
    EXPECT_GE(basic::to_seconds(basic::now() - t0), 0.025);
    s.release();
    EXPECT_TRUE(s.timed_wait(basic::deadline_in(5.0)));
}

TEST(BasicSemaphoreDeathTest, NegativeCountEndsTheProcess)
{
    EXPECT_DEATH(basic::semaphore(-1), "basic::assure_failed\\(_value >= 0");
    EXPECT_DEATH(basic::timed_semaphore(-1), "basic::assure_failed\\(value >= 0");
}

TEST(BasicClock, MonotonicTicks)
{
    EXPECT_EQ(basic::seconds_per_tick(), 1e-9);
    EXPECT_EQ(basic::to_ticks(1.5), 1500000000);
    EXPECT_DOUBLE_EQ(basic::to_seconds(250000000), 0.25);
    std::int64_t last = basic::now();
    for (int i = 0; i < 100; ++i) {
        const std::int64_t t = basic::now();
        EXPECT_GE(t, last);
        last = t;
    }
    const std::int64_t t0 = basic::now();
    basic::sleep_until(basic::deadline_in(0.02));
    EXPECT_GE(basic::to_seconds(basic::now() - t0), 0.019);
    EXPECT_EQ(basic::wait_milliseconds(basic::now() - 5), 0);
    // Long waits do not wrap.
    EXPECT_GT(basic::wait_milliseconds(basic::deadline_in(4e6)), 3999999000LL);
}

TEST(BasicProcessors, Counts)
{
    EXPECT_GE(basic::usable_processor_count(), 1u);
    EXPECT_GE(basic::processor_count(), basic::usable_processor_count());
    EXPECT_EQ(basic::spin_count, basic::usable_processor_count() == 1 ? 0u : 1024u);
    const basic::affinity_mask before = basic::thread_affinity();
    EXPECT_NE(before, 0u);
    EXPECT_EQ(before & ~basic::process_affinity(), 0u);
}

// A waiter that times out with no batch leaving only lowers the queue count.
TEST(BasicCondition, TimeOutWithoutNotification)
{
    basic::mutex m;
    basic::condition c;
    m.lock();
    c.begin_wait();
    EXPECT_EQ(c.queued(), 1u);
    m.unlock();
    const bool signaled = c.waiter().timed_wait(basic::deadline_in(0.01));
    c.end_wait(signaled);
    m.lock();
    m.unlock();
    EXPECT_FALSE(signaled);
    EXPECT_EQ(c.queued(), 0u);
    EXPECT_EQ(c.released(), 0u);
}

// notify_all wakes every registered waiter; a picked waiter that timed out
// still takes its unit, so a later waiter needs a notification of its own.
TEST(BasicCondition, NotifyAllAndLateTimeout)
{
    basic::mutex m;
    basic::condition c;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    waiters.reserve(3);
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            m.lock();
            c.begin_wait();
            m.unlock();
            const bool s = c.waiter().timed_wait(basic::deadline_in(10.0));
            c.end_wait(s);
            if (s)
                ++woken;
        });
    while (c.queued() != 3)
        std::this_thread::yield();
    c.notify_all();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken, 3);
    EXPECT_EQ(c.released(), 0u);

    // Picked, but the wait itself ended with a time-out.
    c.begin_wait();
    c.notify_one();
    EXPECT_EQ(c.released(), 1u);
    c.end_wait(false);
    EXPECT_EQ(c.released(), 0u);
    EXPECT_FALSE(c.waiter().try_wait()); // the unit was taken
    c.begin_wait();
    const bool late = c.waiter().timed_wait(basic::deadline_in(0.01));
    c.end_wait(late);
    EXPECT_FALSE(late);
    c.notify_one(); // no waiter: nothing happens
    EXPECT_EQ(c.released(), 0u);
}

// Waiters that register, time out and leave while others are notified, all at
// once. Each thread takes the condition's gate and its lock in one order, so
// the run ends; a deadlock ends the child through the watchdog instead.
void churnCondition()
{
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::minutes(2));
        std::fputs("condition deadlocked\n", stderr);
        std::_Exit(3);
    }).detach();
    basic::mutex m;
    basic::condition c;
    std::atomic<bool> stop{false};
    std::vector<std::thread> waiters;
    waiters.reserve(8);
    for (int w = 0; w < 8; ++w)
        waiters.emplace_back([&, w] {
            for (int i = 0; i < 20000; ++i) {
                m.lock();
                c.begin_wait();
                m.unlock();
                const bool s = c.waiter().timed_wait(basic::deadline_in(((i + w) % 3) * 0.0001));
                c.end_wait(s);
            }
        });
    std::thread notifier([&] {
        for (int i = 0; !stop; ++i) {
            m.lock();
            if (i % 2)
                c.notify_one();
            else
                c.notify_all();
            m.unlock();
            std::this_thread::yield();
        }
    });
    for (auto& t : waiters)
        t.join();
    stop = true;
    notifier.join();
    const bool balanced = c.queued() == 0 && c.released() == 0;
    std::_Exit(balanced ? 0 : 4);
}

TEST(BasicConditionDeathTest, WaitersAndNotifiersNeverDeadlock)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(churnCondition(), ::testing::ExitedWithCode(0), "");
}

// Spins until `done` holds; false after a minute, so that a lost wake-up
// fails the test instead of hanging it.
template <class F>
bool eventually(F done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// notify_one wakes exactly one of the registered waiters, each notification
// one more; with no waiter left it posts nothing, and the gate is open for
// the next waiter.
TEST(BasicCondition, FastConditionNotifyOne)
{
    basic::fast_condition c;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    auto wait = [&] {
        c.begin_wait();
        c.waiter().wait();
        c.end_wait();
        ++woken;
    };
    // Whatever fails, every waiter is released before the threads are joined.
    struct Release {
        basic::fast_condition& c;
        std::atomic<int>& woken;
        std::vector<std::thread>& threads;
        ~Release()
        {
            while (woken < static_cast<int>(threads.size())) {
                c.notify_all();
                std::this_thread::yield();
            }
            for (auto& t : threads)
                t.join();
        }
    } release{c, woken, waiters};
    waiters.emplace_back(wait);
    waiters.emplace_back(wait);
    // Both are registered and asleep on the waiter semaphore.
    ASSERT_TRUE(eventually([&] { return c.waiter().value() == -2; }));
    EXPECT_EQ(woken, 0);
    c.notify_one();
    ASSERT_TRUE(eventually([&] { return woken == 1; }));
    EXPECT_EQ(c.waiter().value(), -1) << "one unit posted, the other waiter still asleep";
    c.notify_one();
    ASSERT_TRUE(eventually([&] { return woken == 2; }));
    c.notify_one();
    EXPECT_EQ(c.waiter().value(), 0) << "no waiter: nothing posted";
    waiters.emplace_back(wait);
    ASSERT_TRUE(eventually([&] { return c.waiter().value() == -1; })) << "the gate stayed closed";
    c.notify_one();
    ASSERT_TRUE(eventually([&] { return woken == 3; }));
}

std::atomic<int> gOnceCalls{0};
void slowOnce()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ++gOnceCalls;
}

// Two threads with one flag: the function runs once, the second caller
// returns after the first has set the flag.
TEST(BasicOnce, RunsOnceAcrossThreads)
{
    static basic::once_flag flag;
    std::atomic<int> seenAfter{0};
    auto call = [&] {
        basic::call_once(&slowOnce, &flag);
        seenAfter += gOnceCalls.load();
    };
    std::thread a(call), b(call);
    a.join();
    b.join();
    EXPECT_EQ(gOnceCalls, 1);
    EXPECT_EQ(seenAfter, 2);
    basic::call_once(&slowOnce, &flag);
    EXPECT_EQ(gOnceCalls, 1);
}

void throwingOnce() { throw 1; }

TEST(BasicOnceDeathTest, ExceptionEndsTheProcess)
{
    static basic::once_flag flag;
    EXPECT_DEATH(basic::call_once(&throwingOnce, &flag), "unexpected exception");
}

TEST(BasicThreadSpecific, PerThreadValues)
{
    basic::thread_specific_ptr p;
    int a = 1, b = 2;
    EXPECT_EQ(p.get(), nullptr);
    p.set(&a);
    std::thread t([&] {
        EXPECT_EQ(p.get(), nullptr);
        p.set(&b);
        EXPECT_EQ(p.get(), &b);
    });
    t.join();
    EXPECT_EQ(p.get(), &a);
}

} // namespace

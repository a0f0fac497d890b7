#include "qelcore/Threads.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sched.h>

#include "qelcore/Debug.h"

using namespace zereviz;
using namespace zereviz::threads;
using namespace std::chrono_literals;

namespace {

size_t AllowedProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return std::max(1u, std::thread::hardware_concurrency());
    return static_cast<size_t>(CPU_COUNT(&set));
}

// Counts how many calls run at once. Each call waits until the expected
// number run together (or every call has started), so reaching the limit is
// observed rather than left to chance; `patience` only bounds a broken
// executor's wait, except where the expected number must not come.
struct ConcurrencyProbe {
    std::atomic<int> current{0};
    std::atomic<int> peak{0};
    std::atomic<int> done{0};
    std::atomic<int> started{0};
    int expected;
    int total;
    std::chrono::milliseconds patience;
    ConcurrencyProbe(int e, int t, std::chrono::milliseconds p = 60s) : expected(e), total(t), patience(p) {}
    Function Call()
    {
        return [this] {
            ++started;
            int now = ++current;
            int seen = peak.load();
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            auto deadline = std::chrono::steady_clock::now() + patience;
            while (current.load() < expected && started.load() < total && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(100us);
            --current;
            ++done;
        };
    }
};

// A sub-executor never runs more calls at once than its limit, and does
// reach it when its parent has threads to spare.
TEST(Executors, SubExecutorKeepsItsThreadLimit)
{
    auto parent = CreateAsyncThreadedExecutor(u"parent", 6);
    for (int limit : {1, 2, 4}) {
        auto sub = CreateSubExecutor(parent, static_cast<size_t>(limit));
        ASSERT_TRUE(sub);
        EXPECT_EQ(sub->GetThreadLimit(), static_cast<size_t>(limit));
        ConcurrencyProbe probe(limit, 4 * limit);
        for (int i = 0; i < 4 * limit; ++i)
            ASSERT_TRUE(sub->CallAsync(probe.Call(), 0));
        ASSERT_TRUE(sub->WaitUntilIdle(10s)) << "limit " << limit;
        EXPECT_EQ(probe.done.load(), 4 * limit);
        EXPECT_EQ(probe.peak.load(), limit) << "limit " << limit;
    }
    EXPECT_EQ(CreateSubExecutor(parent, 100)->GetThreadLimit(), 6u) << "bounded by the parent";
    EXPECT_EQ(CreateSubExecutor(nullptr, 1), nullptr);
}

// Two sub-executors of one parent each keep their own limit.
TEST(Executors, SiblingSubExecutorsLimitedApart)
{
    auto parent = CreateAsyncThreadedExecutor(u"parent", 4);
    auto a = CreateSubExecutor(parent, 1);
    auto b = CreateSubExecutor(parent, 2);
    ConcurrencyProbe pa(1, 6), pb(2, 6);
    for (int i = 0; i < 6; ++i) {
        a->CallAsync(pa.Call());
        b->CallAsync(pb.Call());
    }
    ASSERT_TRUE(a->WaitUntilIdle(10s));
    ASSERT_TRUE(b->WaitUntilIdle(10s));
    EXPECT_EQ(pa.peak.load(), 1);
    EXPECT_EQ(pb.peak.load(), 2);
}

// The CPU-bound handle runs as many calls as there are processors; the
// I/O-bound one at least as many.
TEST(Executors, CPUAndIOBoundLimits)
{
    const size_t processors = AllowedProcessors();
    auto cpu = CreateCPUBoundExecutor();
    auto io = CreateIOBoundExecutor();
    EXPECT_EQ(cpu->GetThreadLimit(), processors);
    EXPECT_GE(io->GetThreadLimit(), processors);
    const int n = static_cast<int>(std::min<size_t>(processors, 4));
    ConcurrencyProbe probe(n, 2 * n);
    for (int i = 0; i < 2 * n; ++i)
        cpu->CallAsync(probe.Call(), 0);
    ASSERT_TRUE(cpu->WaitUntilIdle(10s));
    EXPECT_GE(probe.peak.load(), n);
    EXPECT_LE(probe.peak.load(), static_cast<int>(processors));
}

// A process started on fewer processors than the machine has (taskset)
// sizes its CPU-bound pool and handles to those it may run on. Each case
// runs in a fresh child process, so the pools are made after the mask is set.
TEST(Executors, CPUBoundLimitFollowsTheAffinityMask)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed))
            cpus.push_back(c);
    for (size_t count : {size_t(1), size_t(2)}) {
        if (cpus.size() < count)
            continue;
        EXPECT_EXIT(
            {
                cpu_set_t set;
                CPU_ZERO(&set);
                for (size_t i = 0; i < count; ++i)
                    CPU_SET(cpus[i], &set);
                if (::sched_setaffinity(0, sizeof set, &set) != 0)
                    std::_Exit(2);
                auto cpu = CreateCPUBoundExecutor();
                if (cpu->GetThreadLimit() != count)
                    std::_Exit(3);
                // One more call than allowed is waited for, briefly: it must not come.
                const int n = static_cast<int>(count);
                ConcurrencyProbe probe(n + 1, 2 * (n + 1), 200ms);
                for (int i = 0; i < 2 * (n + 1); ++i)
                    cpu->CallAsync(probe.Call(), 0);
                if (!cpu->WaitUntilIdle(10s))
                    std::_Exit(4);
                std::_Exit(probe.peak.load() == n ? 0 : 5);
            },
            ::testing::ExitedWithCode(0), "")
            << count << " processors";
    }
}

// A single-threaded executor runs its calls one by one, in order, on one
// thread.
TEST(Executors, SingleThreadedRunsInOrderOnOneThread)
{
    for (const auto& executor : {CreateAsyncThreadedExecutor(u"one", 1, 3, {}, {}),
                                 CreateAsyncEventLoopExecutor(u"DropScanner Callback Executor", 3, {}, {}),
                                 BorrowTemporarySingleThreadedExecutor()}) {
        std::vector<int> order;
        std::mutex mutex;
        std::vector<ThreadID> ids;
        ConcurrencyProbe probe(1, 20);
        for (int i = 0; i < 20; ++i)
            executor->CallAsync([&, i, call = probe.Call()] {
                call();
                std::lock_guard lock(mutex);
                order.push_back(i);
                ids.push_back(GetCurrentThreadID());
            });
        ASSERT_TRUE(executor->WaitUntilIdle(10s));
        EXPECT_EQ(probe.peak.load(), 1);
        ASSERT_EQ(order.size(), 20u);
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(order[i], i);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), ids.front()), 20);
        EXPECT_NE(ids.front(), GetCurrentThreadID());
    }
}

// Thread hooks run on the worker, before and after its calls.
TEST(Executors, ThreadHooksRunOnWorker)
{
    std::atomic<int> started{0}, ended{0};
    ThreadID hookThread = 0, callThread = 0;
    {
        auto executor = CreateAsyncThreadedExecutor(
            u"hooks", 1, 3,
            [&] {
                hookThread = GetCurrentThreadID();
                ++started;
            },
            [&] { ++ended; });
        executor->CallAsync([&] { callThread = GetCurrentThreadID(); });
        ASSERT_TRUE(executor->WaitUntilIdle(10s));
    }
    EXPECT_EQ(started.load(), 1);
    EXPECT_EQ(ended.load(), 1);
    EXPECT_EQ(hookThread, callThread);
}

// Cancelling drops queued and delayed calls; a delayed call does not run
// early.
TEST(Executors, CancelAndDelay)
{
    auto executor = CreateAsyncThreadedExecutor(u"x", 1);
    std::atomic<bool> release{false};
    std::atomic<int> ran{0};
    executor->CallAsync([&] {
        while (!release)
            std::this_thread::sleep_for(100us);
    });
    executor->CallAsync([&] { ++ran; });
    executor->CallAsyncDelayed([&] { ++ran; }, 30);
    executor->CancelPendingCalls();
    release = true;
    ASSERT_TRUE(executor->WaitUntilIdle(10s));
    std::this_thread::sleep_for(60ms);
    ASSERT_TRUE(executor->WaitUntilIdle(10s));
    EXPECT_EQ(ran.load(), 0);

    auto start = std::chrono::steady_clock::now();
    std::atomic<bool> delayedRan{false};
    std::chrono::steady_clock::time_point when;
    executor->CallAsyncDelayed(
        [&] {
            when = std::chrono::steady_clock::now();
            delayedRan = true;
        },
        20);
    for (int i = 0; i < 2000 && !delayedRan; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(delayedRan);
    EXPECT_GE(when - start, 20ms);
}

// A cancelled delayed call lets go of what it holds at once, not when it
// would have fallen due; calls given after the cancel still run.
TEST(Executors, CancelReleasesADelayedCallsCaptures)
{
    auto executor = CreateAsyncThreadedExecutor(u"x", 1);
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    executor->CallAsyncDelayed([held] { (void)held; }, 60000);
    held.reset();
    ASSERT_FALSE(watch.expired());
    executor->CancelPendingCalls();
    EXPECT_TRUE(watch.expired());
    std::atomic<bool> ran{false};
    executor->CallAsyncDelayed([&] { ran = true; }, 1);
    for (int i = 0; i < 5000 && !ran; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(ran);
}

// Dropping the last pointer drops the waiting calls; a running one ends.
TEST(Executors, DestroyedExecutorDropsWaitingCalls)
{
    std::atomic<int> ran{0};
    std::atomic<bool> started{false};
    {
        auto executor = CreateAsyncThreadedExecutor(u"x", 1);
        executor->CallAsync([&] {
            started = true;
            std::this_thread::sleep_for(20ms);
            ++ran;
        });
        while (!started)
            std::this_thread::sleep_for(100us);
        for (int i = 0; i < 5; ++i)
            executor->CallAsync([&] { ++ran; });
        auto sub = CreateSubExecutor(executor, 1);
        sub->CallAsyncDelayed([&] { ++ran; }, 1);
    }
    EXPECT_EQ(ran.load(), 1);
}

// A call may hold the last pointer to its own executor.
TEST(Executors, CallMayReleaseItsOwnExecutor)
{
    std::atomic<bool> done{false};
    auto executor = CreateAsyncThreadedExecutor(u"self", 1);
    executor->CallAsync([keep = executor, &done]() mutable {
        keep.reset();
        done = true;
    });
    executor.reset();
    for (int i = 0; i < 5000 && !done; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(done);
}

// A throwing call is reported and the worker goes on.
TEST(Executors, ThrowingCallDoesNotStopWorker)
{
    std::string traced;
    std::mutex mutex;
    debug::SetTraceSink([&](std::string_view t) {
        std::lock_guard lock(mutex);
        traced += t;
    });
    auto executor = CreateAsyncThreadedExecutor(u"thrower", 1);
    std::atomic<bool> after{false};
    executor->CallAsync([] { throw std::runtime_error("boom"); });
    executor->CallAsync([&] { after = true; });
    ASSERT_TRUE(executor->WaitUntilIdle(10s));
    debug::SetTraceSink(nullptr);
    EXPECT_TRUE(after);
    EXPECT_NE(traced.find("boom"), std::string::npos);
}

// Lent executors come back for reuse once idle.
TEST(Executors, BorrowedExecutorIsReused)
{
    auto first = BorrowTemporarySingleThreadedExecutor();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetThreadLimit(), 1u);
    auto second = BorrowTemporarySingleThreadedExecutor();
    EXPECT_NE(first, second);
    ReturnTemporarySingleThreadedExecutor(first);
    EXPECT_EQ(BorrowTemporarySingleThreadedExecutor(), first);
    ReturnTemporarySingleThreadedExecutor(CreateCPUBoundExecutor()); // not a lent one: ignored
    ReturnTemporarySingleThreadedExecutor(nullptr);
}

// The main thread's loop runs posted calls only when pumped, on the
// pumping thread; other threads may post to it.
TEST(EventLoop, MainThreadLoopRunsOnlyWhenPumped)
{
    auto loop = RegisterCurrentThreadAsMainThread();
    ASSERT_TRUE(loop);
    EXPECT_EQ(RegisterCurrentThreadAsMainThread(), loop);
    EXPECT_EQ(GetRegisteredMainThread(), loop);
    EXPECT_TRUE(IsMainThread());
    std::atomic<int> wakes{0};
    loop->SetWakeCallback([&] { ++wakes; });
    std::vector<ThreadID> ran;
    std::thread poster([&] {
        EXPECT_FALSE(IsMainThread());
        loop->CallAsync([&] { ran.push_back(GetCurrentThreadID()); });
    });
    poster.join();
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(wakes.load(), 1);
    // A call that requeues itself waits for the next pump.
    std::function<void()> again = [&] {
        ran.push_back(GetCurrentThreadID());
        loop->CallAsync(again);
    };
    loop->CallAsync(again);
    EXPECT_EQ(loop->RunPendingCalls(), 2u);
    EXPECT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0], GetCurrentThreadID());
    loop->CancelPendingCalls();
    EXPECT_EQ(loop->RunPendingCalls(), 0u);
    loop->CallAsyncDelayed([&] { ran.push_back(0); }, 10);
    EXPECT_EQ(loop->RunPendingCalls(), 0u);
    EXPECT_EQ(loop->WaitAndRunPendingCalls(5s), 1u);
    loop->SetWakeCallback(nullptr);
    UnregisterMainThread();
    EXPECT_FALSE(GetRegisteredMainThread());
    EXPECT_FALSE(IsMainThread());
}

// A two-party rendezvous lets neither side go on alone, and can be reused.
TEST(SyncPointTest, TwoPartiesMeet)
{
    SyncPoint point(2);
    std::atomic<int> passed{0};
    for (int round = 0; round < 3; ++round) {
        std::thread other([&] {
            point.Wait();
            ++passed;
        });
        std::this_thread::sleep_for(5ms);
        EXPECT_EQ(passed.load(), round) << "the other side waits";
        point.Wait();
        other.join();
        EXPECT_EQ(passed.load(), round + 1);
    }
    EXPECT_FALSE(point.WaitFor(5ms));
    std::thread other([&] { point.Wait(); });
    point.Wait();
    other.join();
}

// Rounds in quick succession (the parties mostly spin rather than sleep):
// no party leaves a round before every party has reached it.
TEST(SyncPointTest, QuickRoundsStayInStep)
{
    constexpr int kParties = 3, kRounds = 2000;
    SyncPoint point(kParties);
    std::atomic<int> reached[kParties] = {};
    std::atomic<int> early{0};
    auto party = [&](int me) {
        for (int round = 1; round <= kRounds; ++round) {
            reached[me].store(round);
            point.Wait();
            for (int other = 0; other < kParties; ++other)
                early += reached[other].load() < round;
        }
    };
    std::thread a(party, 1), b(party, 2);
    party(0);
    a.join();
    b.join();
    EXPECT_EQ(early.load(), 0);
}

// A wait for none returns only once every hold, on any thread, is gone; a
// bounded one gives up while one lives.
TEST(JobCountTest, WaitsUntilEveryHoldIsGone)
{
    JobCount count;
    EXPECT_EQ(count.Running(), 0u);
    EXPECT_TRUE(count.WaitForNone(0ms));
    auto first = std::make_unique<JobCount::Hold>(count);
    auto second = std::make_unique<JobCount::Hold>(count);
    EXPECT_EQ(count.Running(), 2u);
    EXPECT_FALSE(count.WaitForNone(5ms));
    std::atomic<bool> released{false};
    std::thread job([&] {
        first.reset();
        released = true;
        second.reset();
    });
    count.WaitForNone();
    EXPECT_TRUE(released.load());
    EXPECT_EQ(count.Running(), 0u);
    job.join();
}

} // namespace

// Kernel threads, pooled workers and user threads.
#include "basic_allocator.h"
#include "basic_thread.h"
#include "basic_time.h"

#include <atomic>
#include <gtest/gtest.h>

namespace {

// A job that a test can keep running at will: run() yields for as long as hold is true and only
// then counts itself. Both flags are atomic because the test thread touches them while the worker
// runs.
struct Counter : basic::thread_function {
    std::atomic<int> runs{0};
    std::atomic<bool> hold{false};
    basic::detail::thread_function_base* seenOn = nullptr;
    void run(int* status) override
    {
        EXPECT_EQ(*status, 0);
        while (hold)
            basic::yield();
        ++runs;
    }
};

TEST(BasicThreadBase, StartJoinAndPolls)
{
    // With hold set the job cannot finish, so both early joins must fail however the threads are
    // scheduled. Once joined, the same object can be started again.
    Counter c;
    c.hold = true;
    basic::thread_base t(0);
    t.set_function(&c);
    t.start();
    EXPECT_FALSE(t.try_join());
    EXPECT_FALSE(t.timed_join(basic::deadline_in(0.01)));
    c.hold = false;
    EXPECT_TRUE(t.timed_join(basic::deadline_in(10.0)));
    EXPECT_EQ(c.runs, 1);
    t.start();
    t.join();
    EXPECT_EQ(c.runs, 2);
}

TEST(BasicThreadBaseDeathTest, DoubleStartEndsTheProcess)
{
    // hold keeps the first job unfinished, so the second start always meets a thread that is still
    // running.
    EXPECT_DEATH(
        {
            Counter c;
            c.hold = true;
            basic::thread_base t(0);
            t.set_function(&c);
            t.start();
            t.start();
        },
        "_thread == 0 && _function != 0");
}

// Start, join, start again: the second start reuses the returned worker.
TEST(BasicThread, ReusesPooledWorker)
{
    auto& pool = basic::detail::thread_pool::instance();
    Counter c;
    basic::thread t(0x80000);
    t.set_function(&c);
    t.start();
    t.join();
    // The pool is shared by the whole process, so the later sizes are compared with this reading
    // and not with fixed numbers.
    const std::size_t idle = pool.size();
    EXPECT_GE(idle, 1u);
    t.start();
    EXPECT_EQ(pool.size(), idle - 1);
    t.join();
    EXPECT_EQ(pool.size(), idle);
    EXPECT_EQ(c.runs, 2);
}

TEST(BasicThread, TryJoinKeepsRunningJob)
{
    Counter c;
    c.hold = true;
    basic::thread t(0x80000);
    t.set_function(&c);
    t.start();
    EXPECT_FALSE(t.try_join());
    EXPECT_FALSE(t.timed_join(basic::deadline_in(0.01)));
    // A failed poll or timed join must leave the job attached, or the join below would have
    // nothing to wait for.
    EXPECT_TRUE(t.joinable());
    c.hold = false;
    t.join();
    EXPECT_FALSE(t.joinable());
}

// The pool serves a request of at most a worker's stack and more than a
// quarter of it, the most recently returned first.
TEST(BasicPool, StackSizeRule)
{
    basic::detail::thread_pool pool;
    auto* big = pool.acquire(4 << 20);
    pool.release(big);
    auto* w = pool.acquire(512 << 10);
    EXPECT_NE(w, big); // 4 MiB is not below 4 x 512 KiB
    pool.release(w);
    EXPECT_EQ(pool.size(), 2u);
    EXPECT_EQ(pool.acquire(512 << 10), w);
    // 2 MiB is more than a quarter of 4 MiB, so the big worker that was too large for 512 KiB
    // serves this request.
    EXPECT_EQ(pool.acquire(2 << 20), big);
    pool.release(big);
    pool.release(w);

    basic::detail::thread_pool other;
    auto* mib = other.acquire(1 << 20);
    other.release(mib);
    auto* two = other.acquire(2 << 20); // never the smaller worker
    EXPECT_NE(two, mib);
    // The 2 MiB worker is still out, and 512 KiB is above a quarter of 1 MiB, so the idle worker
    // fits.
    EXPECT_EQ(other.acquire(512 << 10), mib);
    other.release(two);
    other.release(mib);
    // Equal sizes: the most recently returned comes first.
    basic::detail::thread_pool third;
    // Both are taken before either is returned, which forces two distinct workers of one size.
    auto* a = third.acquire(1 << 20);
    auto* b = third.acquire(1 << 20);
    EXPECT_NE(a, b);
    third.release(a);
    third.release(b);
    EXPECT_EQ(third.acquire(1 << 20), b);
    third.release(b);
}

TEST(BasicPool, LevelGeneratorIsMinimalStandard)
{
    basic::detail::thread_pool::level_source r;
    EXPECT_EQ(r.next(), 16807);
    EXPECT_EQ(r.next(), 282475249);
    EXPECT_EQ(r.next(), 1622650073);
    // Three values are already drawn, so 9997 more make the seed the 10000th value.
    for (int i = 3; i < 10000; ++i)
        r.next();
    EXPECT_EQ(r.seed, 1043618065);
}

TEST(BasicThreadDeathTest, Misuse)
{
    EXPECT_DEATH(
        {
            basic::thread t(0);
            t.join();
        },
        "!_acquired");
    EXPECT_DEATH(
        {
            basic::thread t(0);
            t.start();
        },
        "_acquired && _function != 0");
    // The thread lives on the heap so that delete runs its destructor while the job is held and
    // not yet joined.
    EXPECT_DEATH(
        {
            Counter c;
            c.hold = true;
            auto* t = new basic::thread(0);
            t->set_function(&c);
            t->start();
            delete t;
        },
        "_acquired");
}

struct Thrower : basic::thread_function {
    void run(int*) override { throw 1; }
};

TEST(BasicThreadDeathTest, ThrowingJobEndsTheProcess)
{
    // The join keeps the child from finishing the statement before the worker has thrown.
    EXPECT_DEATH(
        {
            Thrower f;
            basic::thread t(0);
            t.set_function(&f);
            t.start();
            t.join();
        },
        "unexpected exception");
}

// Every kernel thread owns an active allocator while it runs a job.
TEST(BasicThread, JobsRunWithTheirOwnActiveAllocator)
{
    // The fields can be plain because the test reads them only after join().
    struct Probe : basic::thread_function {
        basic::allocator* seen = nullptr;
        bool active = false;
        void run(int*) override
        {
            seen = basic::allocator_group::current();
            active = seen->activated();
        }
    } probe;
    basic::thread t(0x80000);
    t.set_function(&probe);
    t.start();
    t.join();
    // An assertion that leaves the test, since the checks below dereference the pointer.
    ASSERT_NE(probe.seen, nullptr);
    EXPECT_TRUE(probe.active);
    EXPECT_NE(probe.seen, basic::allocator_group::current());
    EXPECT_FALSE(probe.seen->activated()); // idle in the pool
}

} // namespace

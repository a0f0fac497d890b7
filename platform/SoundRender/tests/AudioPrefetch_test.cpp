#include "SR/AudioPrefetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace SR;

namespace {
// Holds the prefetch thread inside a request until released.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, open = false;
    void Hold()
    {
        std::unique_lock lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return open; });
    }
    void WaitEntered()
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return entered; });
    }
    void Open()
    {
        std::lock_guard lock(m);
        open = true;
        cv.notify_all();
    }
};
} // namespace

// Requests run one after another in the order they were queued.
TEST(AudioPrefetch, RunsRequestsInOrder)
{
    std::vector<int> order;
    std::mutex m;
    std::vector<std::shared_ptr<PrefetchRequest>> requests;
    requests.reserve(5);
    for (int i = 0; i < 5; ++i)
        requests.push_back(AudioPrefetch::QueuePrefetchRequest([&, i] {
            std::lock_guard lock(m);
            order.push_back(i);
        }));
    for (auto& r : requests)
        EXPECT_TRUE(r->Wait());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(requests[4]->GetState(), PrefetchRequest::State::Done);
}

// Cancelling drops what has not started; the running request finishes.
TEST(AudioPrefetch, CancelDropsPendingRequests)
{
    Gate gate;
    std::atomic<int> ran{0};
    auto running = AudioPrefetch::QueuePrefetchRequest([&] {
        gate.Hold();
        ++ran;
    });
    gate.WaitEntered();
    auto a = AudioPrefetch::QueuePrefetchRequest([&] { ++ran; });
    auto b = AudioPrefetch::QueuePrefetchRequest([&] { ++ran; });
    EXPECT_EQ(AudioPrefetch::GetPendingPrefetchRequestCount(), 2u);
    AudioPrefetch::CancelAllPendingPrefetchRequests();
    EXPECT_EQ(AudioPrefetch::GetPendingPrefetchRequestCount(), 0u);
    EXPECT_FALSE(a->Wait());
    EXPECT_EQ(b->GetState(), PrefetchRequest::State::Cancelled);
    gate.Open();
    EXPECT_TRUE(running->Wait());
    EXPECT_EQ(ran.load(), 1);
}

// A failing request is reported, and a request that waits for a later one
// from inside the prefetch thread does not dead-lock.
TEST(AudioPrefetch, FailuresAndWaitsFromInside)
{
    auto bad = AudioPrefetch::QueuePrefetchRequest([] { throw std::runtime_error("disk gone"); });
    EXPECT_FALSE(bad->Wait());
    EXPECT_EQ(bad->GetState(), PrefetchRequest::State::Failed);

    Gate gate;
    std::shared_ptr<PrefetchRequest> inner;
    bool innerRan = false, innerOk = false;
    auto outer = AudioPrefetch::QueuePrefetchRequest([&] {
        gate.Hold();
        innerOk = inner->Wait();
    });
    gate.WaitEntered();
    inner = AudioPrefetch::QueuePrefetchRequest([&] { innerRan = true; });
    gate.Open();
    EXPECT_TRUE(outer->Wait());
    EXPECT_TRUE(innerRan);
    EXPECT_TRUE(innerOk);
}

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "QDR/ObjectImpl.h"
#include "QDR/ThreadedWorkQueue.h"

namespace {

using namespace QDR;

// A request that runs a function and counts the live requests.
class FunctionRequest : public ObjectImpl<FunctionRequest, IThreadedQueueRequest> {
public:
    explicit FunctionRequest(std::function<void()> f) : mFunction(std::move(f)) { ++sLive; }
    ~FunctionRequest() override { --sLive; }
    void Run() override { mFunction(); }
    static inline std::atomic<int> sLive{0};

private:
    std::function<void()> mFunction;
};

InterfaceRef<IThreadedQueueRequest> MakeRequest(std::function<void()> f)
{
    return MakeObject<FunctionRequest>(std::move(f));
}

Result Start(const InterfaceRef<ThreadedWorkQueue>& queue)
{
    return queue->Initialize(3, 0, "QDRMessagingTest::WorkerQ", "TestWorkerQ");
}

// Requests run once each, in queue order, on one thread that is not the
// caller's; requests queued before the queue starts wait for it.
TEST(ThreadedWorkQueue, RunsRequestsInOrderOnItsOwnThread)
{
    auto queue = ThreadedWorkQueue::Create();
    std::mutex m;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::promise<void> done;
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(queue->QueueRequest(MakeRequest([&, i] {
            std::lock_guard lock(m);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        })),
                  kSuccess);
    EXPECT_EQ(queue->GetPendingCount(), 20u);
    EXPECT_FALSE(queue->IsRunning());
    ASSERT_EQ(Start(queue), kSuccess);
    queue->QueueRequest(MakeRequest([&] { done.set_value(); }));
    done.get_future().wait();
    queue->Stop();

    std::vector<int> expected;
    expected.reserve(20);
    for (int i = 0; i < 20; ++i)
        expected.push_back(i);
    EXPECT_EQ(order, expected);
    for (auto id : threads) {
        EXPECT_EQ(id, threads[0]);
        EXPECT_NE(id, std::this_thread::get_id());
    }
    EXPECT_EQ(FunctionRequest::sLive.load(), 0);
}

// Stop lets the running request finish, drops (and releases) the waiting
// ones, and refuses new ones.
TEST(ThreadedWorkQueue, StopFinishesTheRunningRequestAndDropsTheRest)
{
    auto queue = ThreadedWorkQueue::Create();
    ASSERT_EQ(Start(queue), kSuccess);
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> firstFinished{false};
    std::atomic<int> laterRan{0};
    queue->QueueRequest(MakeRequest([&] {
        entered.set_value();
        released.wait();
        firstFinished = true;
    }));
    for (int i = 0; i < 3; ++i)
        queue->QueueRequest(MakeRequest([&] { ++laterRan; }));
    entered.get_future().wait();

    std::thread stopper([&] { queue->Stop(); });
    // Stop marks the queue stopped before it waits for the running request.
    while (queue->IsRunning())
        std::this_thread::yield();
    release.set_value();
    stopper.join();
    EXPECT_TRUE(firstFinished.load());
    EXPECT_EQ(laterRan.load(), 0);
    EXPECT_EQ(FunctionRequest::sLive.load(), 0);
    EXPECT_FALSE(queue->IsRunning());

    auto late = MakeRequest([&] { ++laterRan; });
    EXPECT_EQ(queue->QueueRequest(late), kResultWorkQueueStopped);
    EXPECT_EQ(static_cast<FunctionRequest*>(late.Get())->GetRefCount(), 1u);
    EXPECT_EQ(Start(queue), kResultWorkQueueStopped);
    queue->Stop(); // again: nothing to do
}

TEST(ThreadedWorkQueue, RefusesBadCalls)
{
    auto queue = ThreadedWorkQueue::Create();
    EXPECT_EQ(queue->QueueRequest(InterfaceRef<IThreadedQueueRequest>()), kResultWorkQueueNullRequest);
    ASSERT_EQ(Start(queue), kSuccess);
    EXPECT_EQ(Start(queue), kResultWorkQueueStopped);
    EXPECT_TRUE(queue->IsRunning());
}

// A request that throws is reported; the queue carries on.
TEST(ThreadedWorkQueue, ThrowingRequestDoesNotEndTheQueue)
{
    auto queue = ThreadedWorkQueue::Create();
    ASSERT_EQ(Start(queue), kSuccess);
    std::promise<void> done;
    queue->QueueRequest(MakeRequest([] { throw std::runtime_error("request failed"); }));
    queue->QueueRequest(MakeRequest([&] { done.set_value(); }));
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// A request may stop its own queue, or drop the last reference to it.
TEST(ThreadedWorkQueue, RequestMayStopOrReleaseItsOwnQueue)
{
    for (bool releaseLast : {false, true}) {
        auto queue = ThreadedWorkQueue::Create();
        ASSERT_EQ(Start(queue), kSuccess);
        std::promise<void> done;
        auto holder = std::make_shared<InterfaceRef<ThreadedWorkQueue>>(queue);
        queue->QueueRequest(MakeRequest([holder, &done, releaseLast] {
            if (releaseLast)
                holder->Reset();
            else
                (*holder)->Stop();
            done.set_value();
        }));
        if (releaseLast)
            queue.Reset(); // the request now holds the last reference
        done.get_future().wait();
        if (!releaseLast) {
            EXPECT_FALSE(queue->IsRunning());
            queue->Stop();
        }
    }
}

// The destructor stops a running queue.
TEST(ThreadedWorkQueue, LastReleaseStopsTheQueue)
{
    std::promise<void> entered;
    {
        auto queue = ThreadedWorkQueue::Create();
        ASSERT_EQ(Start(queue), kSuccess);
        queue->QueueRequest(MakeRequest([&] { entered.set_value(); }));
        entered.get_future().wait();
    }
    EXPECT_EQ(FunctionRequest::sLive.load(), 0);
}

} // namespace

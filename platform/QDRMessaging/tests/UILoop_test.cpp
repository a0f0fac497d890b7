#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "QDR/Station.h"
#include "QDR/UILoop.h"
#include "TestSupport.h"
#include "ThreadState.h"
#include "qelcore/Threads.h"

namespace {

using namespace QDR;
using qdrtest::NumberMessage;
using qdrtest::RecordingListener;

using UILoopTest = qdrtest::MessagingTest;

// Calls for the main thread run only when the loop is pumped, in posting
// order together with posted messages.
TEST_F(UILoopTest, MainThreadCallsAndMessagesShareOneQueue)
{
    StationID station = StationRegistry::RegisterUniqueStation();
    std::string trace;
    struct Tracer : Listener {
        std::string* trace;
        void HandleMessage(const Message& m) override
        {
            *trace += "m" + std::to_string(static_cast<const NumberMessage&>(m).value);
        }
    } tracer;
    tracer.trace = &trace;
    StationUtils::AddListener(station, &tracer);

    AsyncCallFromMainThread([&] { trace += "a"; });
    StationUtils::PostMessageToUIThread(station, NumberMessage(1), false);
    std::thread([&] { AsyncCallFromMainThread([&] { trace += "b"; }); }).join();
    EXPECT_EQ(trace, "");
    EXPECT_EQ(UILoop::PendingCount(), 3u);

    EXPECT_TRUE(UILoop::PumpOnce());
    EXPECT_EQ(trace, "a");
    EXPECT_EQ(UILoop::RunUntilIdle(), 2u);
    EXPECT_EQ(trace, "am1b");
    StationRegistry::DisposeStation(station);
}

// A call that throws is reported and counted; the calls after it still run.
TEST_F(UILoopTest, ThrowingCallDoesNotStopTheLoop)
{
    size_t before = UILoop::EscapedExceptionCount();
    bool ranAfter = false;
    AsyncCallFromMainThread([] { throw std::runtime_error("posted call failed"); });
    AsyncCallFromMainThread([&] { ranAfter = true; });
    UILoop::RunUntilIdle();
    EXPECT_TRUE(ranAfter);
    EXPECT_EQ(UILoop::EscapedExceptionCount(), before + 1);
}

// Idle callbacks run after the posted calls; one that wants more is called
// again until it is done; a removed one is not called again.
TEST_F(UILoopTest, IdleCallbacks)
{
    std::string trace;
    int passesLeft = 3;
    auto busy = UILoop::AddIdleCallback([&] {
        trace += "i";
        return --passesLeft > 0;
    });
    auto quiet = UILoop::AddIdleCallback([&] {
        trace += "q";
        return false;
    });
    AsyncCallFromMainThread([&] { trace += "p"; });
    UILoop::RunUntilIdle();
    EXPECT_EQ(trace, "piqiqiq");

    UILoop::RemoveIdleCallback(busy);
    trace.clear();
    UILoop::RunIdlePass();
    EXPECT_EQ(trace, "q");
    UILoop::RemoveIdleCallback(quiet);
    UILoop::RemoveIdleCallback(quiet); // unknown now: nothing happens
    trace.clear();
    UILoop::RunIdlePass();
    EXPECT_EQ(trace, "");
}

TEST_F(UILoopTest, IdleCallbackMayRemoveItself)
{
    int calls = 0;
    UILoop::IdleCallbackID id = 0;
    id = UILoop::AddIdleCallback([&] {
        ++calls;
        UILoop::RemoveIdleCallback(id);
        return true;
    });
    UILoop::RunUntilIdle();
    UILoop::RunIdlePass();
    EXPECT_EQ(calls, 1);
}

// The shut-down flush delivers what is posted, and what is posted while it
// delivers.
TEST_F(UILoopTest, FlushDeliversEverythingPosted)
{
    StationID station = StationRegistry::RegisterUniqueStation();
    RecordingListener l;
    StationUtils::AddListener(station, &l);
    StationUtils::PostMessageToUIThread(station, NumberMessage(1), false);
    AsyncCallFromMainThread([&] { StationUtils::PostMessageToUIThread(station, NumberMessage(2), false); });
    StationUtils::FlushPostedMessagesOnUIThread();
    EXPECT_EQ(l.Values(), (std::vector<int>{1, 2}));
    EXPECT_EQ(UILoop::PendingCount(), 0u);
    StationRegistry::DisposeStation(station);
}

// The host's loop: Quit from a posted call ends Run; RunFor delivers what
// another thread posts and returns when its time is up.
TEST_F(UILoopTest, RunUntilQuitAndRunFor)
{
    bool ran = false;
    AsyncCallFromMainThread([&] {
        ran = true;
        UILoop::Quit();
    });
    UILoop::Run();
    EXPECT_TRUE(ran);

    int delivered = 0;
    std::thread poster([&] { AsyncCallFromMainThread([&] { ++delivered; }); });
    poster.join();
    auto start = std::chrono::steady_clock::now();
    UILoop::RunFor(std::chrono::milliseconds(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_EQ(delivered, 1);
}

} // namespace

namespace {

// Calls given to the core library's main-thread executor run in the same
// loop, on the registered main thread.
TEST_F(UILoopTest, RunsTheMainThreadExecutor)
{
    auto executor = zereviz::threads::RegisterCurrentThreadAsMainThread();
    std::string trace;
    std::thread([&] {
        executor->CallAsync([&] { trace += "e"; });
        QDR::AsyncCallFromMainThread([&] { trace += "p"; });
    }).join();
    EXPECT_EQ(trace, "");
    QDR::UILoop::RunUntilIdle();
    EXPECT_EQ(trace, "pe");

    // The loop wakes for a call given while it waits.
    std::atomic<bool> ran{false};
    const pid_t loop = ::gettid();
    std::thread giver([&] {
        EXPECT_TRUE(qvttest::WaitUntilAsleep(loop)) << "the loop never waited";
        executor->CallAsync([&] {
            ran = true;
            QDR::UILoop::Quit();
        });
    });
    QDR::UILoop::Run();
    giver.join();
    EXPECT_TRUE(ran.load());
    zereviz::threads::UnregisterMainThread();
}

} // namespace

// A call posted from a worker thread calls the wake hook on that thread,
// after the call is queued; a removed hook is called no more.
TEST_F(UILoopTest, PostCallsTheWakeHookAfterQueueing)
{
    UILoop::RunUntilIdle();
    std::atomic<int> wakes{0};
    std::atomic<size_t> pendingAtWake{0};
    std::thread::id wokeOn;
    UILoop::SetWakeHook([&] {
        pendingAtWake = UILoop::PendingCount();
        wokeOn = std::this_thread::get_id();
        ++wakes;
    });
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        UILoop::Post([] {});
    });
    worker.join();
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_EQ(pendingAtWake.load(), 1u);
    EXPECT_EQ(wokeOn, workerId);
    UILoop::SetWakeHook(nullptr);
    UILoop::Post([] {});
    EXPECT_EQ(wakes.load(), 1);
    UILoop::RunUntilIdle();
}

// The UI thread's event loop: calls and messages posted to the UI thread
// wait here until the loop runs, and idle callbacks run whenever the loop
// has delivered everything. The host runs it; tests pump it by hand. Run,
// RunFor and RunUntilIdle also run the calls given to the core library's
// main-thread executor when they run on the registered main thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace QDR {

class UILoop {
public:
    using Task = std::function<void()>;
    // Answers true while it wants another idle pass soon (work is left).
    using IdleCallback = std::function<bool()>;
    using IdleCallbackID = uint64_t;

    // Queues a call for the UI thread; any thread may post. Calls run in
    // posting order.
    static void Post(Task task);

    // Runs the oldest posted call; false when none was waiting.
    static bool PumpOnce();
    // Runs every posted call, including those posted meanwhile, then the
    // idle callbacks, and repeats until nothing is posted and no idle
    // callback wants more. Answers the number of posted calls run.
    static size_t RunUntilIdle();
    // Runs the posted calls only (no idle pass), including those posted
    // meanwhile; answers how many ran.
    static size_t DeliverPosted();
    // One pass over the idle callbacks; true when one of them wants more.
    static bool RunIdlePass();
    // Runs the calls given to the core library's main-thread executor that
    // are ready, when called on that thread (another loop that runs the UI
    // thread calls it on each turn); answers how many ran.
    static size_t RunMainThreadCalls();

    // The host's loop: posted calls as they come, an idle pass after each
    // batch and at least every idle interval, until Quit or the time is up.
    static void Run();
    static void RunFor(std::chrono::milliseconds duration);
    // Makes Run / RunFor return after the call in progress; any thread.
    static void Quit();

    static size_t PendingCount();

    // Called by Post, from the posting thread, after the call is queued, so
    // another loop that runs the UI thread (a windowed view's) wakes at
    // once. Null removes it; answers the hook it replaced.
    using WakeHook = std::function<void()>;
    static WakeHook SetWakeHook(WakeHook hook);

    // Idle callbacks run on the loop's thread only. Removal waits while the
    // callback runs on another thread; once it returns the callback is not
    // called again.
    static IdleCallbackID AddIdleCallback(IdleCallback callback);
    static void RemoveIdleCallback(IdleCallbackID id);

    // Posted calls and idle callbacks that ended in an exception: the loop
    // reports each on stderr and carries on; the host turns a non-zero count
    // into a failing exit code.
    static size_t EscapedExceptionCount();

    // Time between idle passes while nothing is posted, and while an idle
    // callback wants more.
    static constexpr std::chrono::milliseconds kIdleInterval{50};
    static constexpr std::chrono::milliseconds kBusyIdleInterval{5};
};

// Runs the call later on the UI thread, when its loop runs.
void AsyncCallFromMainThread(std::function<void()> call);

} // namespace QDR

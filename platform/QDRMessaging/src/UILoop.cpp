/*
 * Keeps a process-wide queue of posted calls and a set of idle callbacks, and runs them on
 * whichever thread pumps the loop. A round delivers the posted calls, then runs the main-thread
 * executor's calls if this is its thread, then makes one idle pass. Run and RunFor repeat such
 * rounds and sleep in between until something is posted, the executor signals, Quit is called or
 * an interval ends. The state's main mutex is released before posted calls and idle callbacks run,
 * so these may use the loop themselves.
 */
#include "QDR/UILoop.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "qelcore/Threads.h"

namespace QDR {

namespace {

struct IdleEntry {
    UILoop::IdleCallback callback;
    bool removed = false;
};

struct LoopState {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<UILoop::Task> posted;
    bool quit = false;
    // Set by the main-thread executor when a call for it is ready.
    bool executorReady = false;
    std::weak_ptr<zereviz::threads::AsyncEventLoopAdaptor> wakingExecutor;

    std::map<UILoop::IdleCallbackID, std::shared_ptr<IdleEntry>> idle;
    // Starts at 1 because AddIdleCallback returns 0 for an empty callback; removing ID 0 then
    // finds nothing.
    UILoop::IdleCallbackID nextIdleID = 1;
    // Held while an idle callback runs, so that removal from another thread
    // waits for it; re-entrant for removal from inside a callback.
    std::recursive_mutex idleRunning;

    std::atomic<size_t> escaped{0};
    // Guarded by its own mutex: it runs outside the queue's lock.
    std::mutex wakeHookMutex;
    // Shared so that Post can go on calling a hook outside the lock while SetWakeHook replaces it.
    std::shared_ptr<const UILoop::WakeHook> wakeHook;
};

// Never destroyed: posted calls may still be queued when the process ends,
// and their captures may belong to libraries already unloaded.
LoopState& State()
{
    static LoopState* sState = new LoopState;
    return *sState;
}

void ReportEscaped(const char* what, const char* kind)
{
    State().escaped.fetch_add(1, std::memory_order_relaxed);
    std::fprintf(stderr, "QDR::UILoop: %s ended in an exception: %s\n", kind, what);
}

// Runs one call; an exception is reported, never thrown into the loop.
void RunGuarded(const UILoop::Task& task)
{
    try {
        task();
    } catch (const std::exception& e) {
        ReportEscaped(e.what(), "a posted call");
    } catch (...) {
        ReportEscaped("unknown exception", "a posted call");
    }
}

bool TakeOne(UILoop::Task& out)
{
    LoopState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.posted.empty())
        return false;
    out = std::move(s.posted.front());
    s.posted.pop_front();
    return true;
}

// Calls given to the core library's main-thread executor run in this loop
// too, when the loop runs on that thread.
size_t RunMainThreadExecutor()
{
    namespace threads = zereviz::threads;
    auto executor = threads::GetRegisteredMainThread();
    if (!executor || executor->GetOwnerThread() != threads::GetCurrentThreadID())
        return 0;
    LoopState& s = State();
    {
        std::lock_guard lock(s.mutex);
        // Cleared before the pending calls run: a wake that arrives meanwhile sets it again, and
        // the loop's next wait ends at once.
        s.executorReady = false;
        // The wake callback is installed once per executor, and again when a different one has
        // been registered since.
        if (s.wakingExecutor.lock() != executor) {
            s.wakingExecutor = executor;
            executor->SetWakeCallback([] {
                LoopState& st = State();
                {
                    std::lock_guard l(st.mutex);
                    st.executorReady = true;
                }
                st.wake.notify_all();
            });
        }
    }
    return executor->RunPendingCalls();
}

} // namespace

// The wake hook runs on the posting thread, after the call is queued and with neither mutex held.
void UILoop::Post(Task task)
{
    if (!task)
        return;
    LoopState& s = State();
    {
        std::lock_guard lock(s.mutex);
        s.posted.push_back(std::move(task));
    }
    s.wake.notify_all();
    std::shared_ptr<const WakeHook> hook;
    {
        std::lock_guard lock(s.wakeHookMutex);
        hook = s.wakeHook;
    }
    if (hook && *hook)
        (*hook)();
}

UILoop::WakeHook UILoop::SetWakeHook(WakeHook hook)
{
    LoopState& s = State();
    std::shared_ptr<const WakeHook> next = hook ? std::make_shared<const WakeHook>(std::move(hook)) : nullptr;
    std::lock_guard lock(s.wakeHookMutex);
    std::shared_ptr<const WakeHook> previous = std::exchange(s.wakeHook, std::move(next));
    return previous ? *previous : WakeHook{};
}

bool UILoop::PumpOnce()
{
    Task task;
    if (!TakeOne(task))
        return false;
    RunGuarded(task);
    return true;
}

// Also runs calls that are posted while it works, so it ends only when it finds the queue empty.
size_t UILoop::DeliverPosted()
{
    size_t count = 0;
    while (PumpOnce())
        ++count;
    return count;
}

bool UILoop::RunIdlePass()
{
    LoopState& s = State();
    // Working from a copy lets callbacks add and remove entries. The map is ordered by ID, so
    // callbacks run in the order they were added, and one added during a pass first runs in the
    // next.
    std::vector<std::shared_ptr<IdleEntry>> entries;
    {
        std::lock_guard lock(s.mutex);
        entries.reserve(s.idle.size());
        for (auto& [id, entry] : s.idle)
            entries.push_back(entry);
    }
    bool wantsMore = false;
    for (auto& entry : entries) {
        // Taken before the removed check and kept through the call: a remover on another thread
        // either has its mark seen here or waits until the callback is done.
        std::lock_guard running(s.idleRunning);
        {
            std::lock_guard lock(s.mutex);
            if (entry->removed)
                continue;
        }
        try {
            // The call stands left of the operator, so it is made even when an earlier callback
            // already wanted more.
            wantsMore = entry->callback() || wantsMore;
        } catch (const std::exception& e) {
            ReportEscaped(e.what(), "an idle callback");
        } catch (...) {
            ReportEscaped("unknown exception", "an idle callback");
        }
    }
    return wantsMore;
}

size_t UILoop::RunMainThreadCalls() { return RunMainThreadExecutor(); }

size_t UILoop::RunUntilIdle()
{
    // A callback that always wants more would keep this going for ever; a
    // test that pumps must end.
    constexpr int kMaxRounds = 100000;
    size_t count = 0;
    for (int round = 0; round < kMaxRounds; ++round) {
        count += DeliverPosted();
        size_t executorCalls = RunMainThreadExecutor();
        bool wantsMore = RunIdlePass();
        // The queue is looked at again because executor calls and idle callbacks may post. If one
        // posted call runs and an idle callback then posts another, PendingCount is 1, a second
        // round runs it and the result is 2. Executor calls are not part of that result.
        if (!wantsMore && executorCalls == 0 && PendingCount() == 0)
            break;
    }
    return count;
}

namespace {

void RunLoop(std::chrono::steady_clock::time_point deadline)
{
    LoopState& s = State();
    for (;;) {
        UILoop::DeliverPosted();
        RunMainThreadExecutor();
        bool wantsMore = UILoop::RunIdlePass();

        std::unique_lock lock(s.mutex);
        // Checked after a full round and cleared on the way out: a Quit made before Run still lets
        // one round go by, and it does not end a later run as well.
        if (s.quit) {
            s.quit = false;
            return;
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return;
        auto wait = wantsMore ? UILoop::kBusyIdleInterval : UILoop::kIdleInterval;
        // Run passes the largest time point as its deadline, so there the interval decides;
        // RunFor's last sleep is cut short at its deadline.
        auto until = std::min(deadline, now + wait);
        // The condition is tested under the mutex before sleeping, so a call posted since
        // DeliverPosted above does not have to wait for the interval to end.
        s.wake.wait_until(lock, until, [&] { return s.quit || s.executorReady || !s.posted.empty(); });
    }
}

} // namespace

void UILoop::Run() { RunLoop(std::chrono::steady_clock::time_point::max()); }

void UILoop::RunFor(std::chrono::milliseconds duration) { RunLoop(std::chrono::steady_clock::now() + duration); }

void UILoop::Quit()
{
    LoopState& s = State();
    {
        std::lock_guard lock(s.mutex);
        s.quit = true;
    }
    s.wake.notify_all();
}

size_t UILoop::PendingCount()
{
    LoopState& s = State();
    std::lock_guard lock(s.mutex);
    return s.posted.size();
}

UILoop::IdleCallbackID UILoop::AddIdleCallback(IdleCallback callback)
{
    if (!callback)
        return 0;
    LoopState& s = State();
    std::lock_guard lock(s.mutex);
    IdleCallbackID id = s.nextIdleID++;
    auto entry = std::make_shared<IdleEntry>();
    entry->callback = std::move(callback);
    s.idle.emplace(id, std::move(entry));
    return id;
}

void UILoop::RemoveIdleCallback(IdleCallbackID id)
{
    LoopState& s = State();
    std::shared_ptr<IdleEntry> entry;
    {
        // This lock ends before idleRunning is taken. RunIdlePass takes the mutex while holding
        // idleRunning, so holding them here in the opposite order could deadlock.
        std::lock_guard lock(s.mutex);
        auto it = s.idle.find(id);
        if (it == s.idle.end())
            return;
        entry = std::move(it->second);
        entry->removed = true;
        s.idle.erase(it);
    }
    // Wait out a pass that is calling it on another thread.
    std::lock_guard running(s.idleRunning);
}

size_t UILoop::EscapedExceptionCount() { return State().escaped.load(std::memory_order_relaxed); }

void AsyncCallFromMainThread(std::function<void()> call) { UILoop::Post(std::move(call)); }

} // namespace QDR

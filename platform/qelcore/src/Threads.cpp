/*
 * Queues calls and runs them on worker threads or on the thread that pumps an event loop.
 * CallAsync leads straight to an executor's Enqueue; a delayed call first waits with one shared
 * timer thread, which enqueues it when due unless the executor is gone or has since cancelled.
 * Sub-executors have a queue but no threads: they post runners to a parent, which is how the CPU
 * and I/O handles share two process-wide pools. Each queue and its counts sit behind a mutex that
 * is released while a call runs, because calls may come back in. SyncPoint and JobCount stand
 * apart as plain waiting aids.
 */
#include "qelcore/Threads.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include "qelcore/Debug.h"

namespace zereviz::threads {

using Clock = std::chrono::steady_clock;

ThreadID GetCurrentThreadID()
{
    // The kernel is asked once per thread and the answer kept, so the owner checks in IsMainThread
    // and EventLoop cost no system call after the first.
    thread_local ThreadID id = static_cast<ThreadID>(::gettid());
    return id;
}

AsyncExecutor::~AsyncExecutor() = default;

namespace {

// A call that throws must not take its worker thread down with it.
void RunGuarded(const Function& call, const UTF16String& executorName)
{
    // Callers retake their lock and lower their running or active counts after this returns; an
    // exception passing through would skip that.
    try {
        call();
    } catch (const std::exception& e) {
        debug::Trace(debug::FormatTraceLine("qelcore", 1,
                                            "Unhandled exception in a call of executor \"" +
                                                utility::UTF16to8(executorName) + "\": " + e.what()));
    } catch (...) {
        debug::Trace(debug::FormatTraceLine(
            "qelcore", 1, "Unhandled exception in a call of executor \"" + utility::UTF16to8(executorName) + "\""));
    }
}

// Every executor queues its calls through Enqueue; delayed calls reach it
// through the timer service, tagged with the generation at which they were
// given so that CancelPendingCalls can drop them too.
class ExecutorBase {
public:
    virtual ~ExecutorBase() = default;
    virtual bool Enqueue(Function call) = 0;
    // Runs on the timer thread when a delayed call falls due. A generation other than the current
    // one means that CancelPendingCalls came after the call was given, so the call is refused.
    bool EnqueueIfCurrent(uint64_t generation, Function call)
    {
        if (generation != mGeneration.load())
            return false;
        return Enqueue(std::move(call));
    }
    std::atomic<uint64_t> mGeneration{0};
};

// One thread that turns delayed calls into queued ones when they fall due.
class TimerService {
public:
    static TimerService& Get()
    {
        // Kept for the life of the process: its thread may still be
        // sleeping when statics are torn down.
        static TimerService* sService = new TimerService;
        return *sService;
    }

    // The target is held weakly: a pending call does not keep its executor alive and is dropped if
    // the executor is gone by then. Calls due at the same instant stay in the order given, since a
    // multimap inserts an equal key after those present.
    void Schedule(Clock::time_point due, std::weak_ptr<ExecutorBase> target, uint64_t generation, Function call)
    {
        std::lock_guard lock(mMutex);
        mEntries.emplace(due, Entry{std::move(target), generation, std::move(call)});
        // The thread starts with the first delayed call. Loop begins by taking mMutex, so it
        // cannot look at the entries before this one is in.
        if (!mThread.joinable())
            mThread = std::thread([this] { Loop(); });
        // The new entry may be due before the one Loop is sleeping for, so Loop has to wake and
        // look at the front again.
        mChanged.notify_one();
    }

    // Takes out the calls given to `target` before `generation`, so what
    // they hold goes now rather than when they would have fallen due.
    void Drop(const std::weak_ptr<ExecutorBase>& target, uint64_t generation)
    {
        std::vector<Function> dropped;
        {
            std::lock_guard lock(mMutex);
            for (auto it = mEntries.begin(); it != mEntries.end();) {
                const Entry& e = it->second;
                // If neither pointer orders before the other, both share one control block and so
                // name the same executor; this works even after the executor has expired. When a
                // cancel raises the generation to 5, an entry given at 4 goes, while one given at
                // 5 stays.
                if (!e.target.owner_before(target) && !target.owner_before(e.target) && e.generation < generation) {
                    dropped.push_back(std::move(it->second.call));
                    it = mEntries.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // Released outside the lock: a call's captures may schedule again.
        dropped.clear();
    }

private:
    struct Entry {
        std::weak_ptr<ExecutorBase> target;
        uint64_t generation;
        Function call;
    };

    // Sleeps until the earliest entry is due, hands it over and starts again. Every wake-up goes
    // back to the top, since a new entry, a Drop or a spurious wake may have changed what is at
    // the front.
    void Loop()
    {
        std::unique_lock lock(mMutex);
        for (;;) {
            if (mEntries.empty()) {
                mChanged.wait(lock);
                continue;
            }
            auto first = mEntries.begin();
            // A copy: the wait reads its deadline again after waking, when
            // Drop may have taken the entry out.
            const Clock::time_point due = first->first;
            if (due > Clock::now()) {
                mChanged.wait_until(lock, due);
                continue;
            }
            Entry entry = std::move(first->second);
            mEntries.erase(first);
            // Enqueue takes the executor's own lock and may run an event loop's wake callback,
            // which could schedule another call, so mMutex must be free here.
            lock.unlock();
            if (auto target = entry.target.lock())
                target->EnqueueIfCurrent(entry.generation, std::move(entry.call));
            // If the target was gone, the call is still in the entry. Clearing it now destroys its
            // captures before the lock is retaken; a capture that schedules from its destructor
            // would otherwise deadlock on mMutex.
            entry = Entry{};
            lock.lock();
        }
    }

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::multimap<Clock::time_point, Entry> mEntries;
    std::thread mThread;
};

// Adds delay and cancellation to an executor interface, while the derived class supplies Enqueue
// and DropQueued. Objects must be owned by a shared_ptr, as the factories below arrange, because
// shared_from_this throws otherwise.
template <class Base>
class ExecutorImpl : public Base, public ExecutorBase, public std::enable_shared_from_this<ExecutorImpl<Base>> {
public:
    bool CallAsync(Function call, int) override
    {
        if (!call)
            return false;
        return Enqueue(std::move(call));
    }

    // For a delayed call, true means that the timer took it, not that it will run: the executor
    // may be gone, cancelled or refusing calls at the due time, and the caller is not told. With
    // no delay the result is that of Enqueue.
    bool CallAsyncDelayed(Function call, uint32_t delayMs, int flags) override
    {
        if (delayMs == 0)
            return CallAsync(std::move(call), flags);
        if (!call)
            return false;
        TimerService::Get().Schedule(Clock::now() + std::chrono::milliseconds(delayMs),
                                     std::weak_ptr<ExecutorBase>(this->shared_from_this()), mGeneration.load(),
                                     std::move(call));
        return true;
    }

    void CancelPendingCalls() override
    {
        // The generation goes up first. From then on EnqueueIfCurrent turns away earlier delayed
        // calls, even one that the timer has already taken out of its entries, where Drop cannot
        // find it. Calls already running are left to finish.
        const uint64_t generation = ++mGeneration;
        DropQueued();
        TimerService::Get().Drop(std::weak_ptr<ExecutorBase>(this->weak_from_this().lock()), generation);
    }

protected:
    virtual void DropQueued() = 0;
};

// ---- worker-thread pool ------------------------------------------------------

class ThreadPool final : public ExecutorImpl<AsyncThreadedExecutor> {
public:
    // Threads start as calls arrive, up to the limit: a pool sized for the
    // machine costs a process that asks little of it no idle threads (each
    // one's stack counts against the address-space limit).
    ThreadPool(UTF16String name, size_t threads, ThreadHook onStart, ThreadHook onEnd)
        : mName(std::move(name)), mLimit(std::max<size_t>(threads, 1)), mOnStart(std::move(onStart)),
          mOnEnd(std::move(onEnd)), mState(std::make_shared<State>())
    {
        // Workers name the executor in trace lines and may outlive the pool, so they read this
        // copy and not mName.
        mState->name = mName;
    }

    // Queued calls are dropped unrun, but calls in progress on other threads are waited for, so
    // this can block for as long as the longest of them takes.
    ~ThreadPool() override
    {
        std::deque<Function> dropped;
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mState->mutex);
            mState->stop = true;
            dropped.swap(mState->queue);
            // Moved out so that the threads can be joined without the lock, which each worker
            // needs in order to see the stop flag and leave.
            threads.swap(mThreads);
            mState->changed.notify_all();
        }
        dropped.clear();
        // The last holder may be one of our own calls; that worker cannot
        // join itself and ends on its own.
        for (std::thread& t : threads) {
            if (t.get_id() == std::this_thread::get_id())
                t.detach();
            else
                t.join();
        }
    }

    bool Enqueue(Function call) override
    {
        std::lock_guard lock(mState->mutex);
        if (mState->stop)
            return false;
        mState->queue.push_back(std::move(call));
        // Waiting workers are compared with queued calls because calls can arrive faster than
        // workers wake. With one worker waiting, a first call needs no new thread; a second call
        // before that worker wakes makes two queued against one waiting and starts another, if the
        // limit allows.
        if (mState->waiting < mState->queue.size() && mThreads.size() < mLimit) {
            try {
                StartThread();
            } catch (const std::system_error&) {
                // Out of threads: the workers there are run it; with none
                // the call is refused.
                if (mThreads.empty()) {
                    // The lock has been held since the push, so the last element is still this
                    // call.
                    mState->queue.pop_back();
                    return false;
                }
            }
        }
        mState->changed.notify_one();
        return true;
    }

    UTF16String GetName() const override { return mName; }
    size_t GetThreadLimit() const override { return mLimit; }

    // A call leaves the queue before it runs, so idle needs both an empty queue and a running
    // count of zero. A call of this pool that waits here counts itself as running and can only
    // time out.
    bool WaitUntilIdle(std::chrono::milliseconds timeout) override
    {
        std::unique_lock lock(mState->mutex);
        return mState->idle.wait_for(lock, timeout, [&] { return mState->queue.empty() && mState->running == 0; });
    }

    bool IsIdle() const
    {
        std::lock_guard lock(mState->mutex);
        return mState->queue.empty() && mState->running == 0;
    }

private:
    // Shared between the pool and its workers, so that a detached worker still has a live mutex
    // and queue after the pool is destroyed.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::condition_variable idle;
        std::deque<Function> queue;
        size_t running = 0;
        size_t waiting = 0; // workers waiting for a call
        bool stop = false;
        UTF16String name;
    };

    // Under the state's lock.
    void StartThread()
    {
        // The thread captures copies of the state and the hooks, never the pool, which a detached
        // worker can outlive. Both hooks run on the worker itself: one before it takes its first
        // call, the other after stop has ended Work.
        mThreads.emplace_back([state = mState, onStart = mOnStart, onEnd = mOnEnd] {
            if (onStart)
                RunGuarded(onStart, state->name);
            Work(*state);
            if (onEnd)
                RunGuarded(onEnd, state->name);
        });
    }

    static void Work(State& state)
    {
        std::unique_lock lock(state.mutex);
        for (;;) {
            ++state.waiting;
            state.changed.wait(lock, [&] { return state.stop || !state.queue.empty(); });
            --state.waiting;
            // Tested before the queue is touched: the destructor has emptied it by now, and
            // front() on an empty deque is undefined.
            if (state.stop)
                return;
            Function call = std::move(state.queue.front());
            state.queue.pop_front();
            // Raised in the same locked section as the pop, so WaitUntilIdle cannot see an empty
            // queue and a zero count while this call is still to run.
            ++state.running;
            lock.unlock();
            RunGuarded(call, state.name);
            call = nullptr; // captured state goes outside the lock
            lock.lock();
            --state.running;
            if (state.queue.empty() && state.running == 0)
                state.idle.notify_all();
        }
    }

    void DropQueued() override
    {
        // Declared before the lock and so destroyed after it is released; captures that call back
        // into the pool then find the mutex free.
        std::deque<Function> dropped;
        std::lock_guard lock(mState->mutex);
        dropped.swap(mState->queue);
        // With no call running, no worker will come past to announce that the pool is idle, so it
        // is done here.
        if (mState->running == 0)
            mState->idle.notify_all();
    }

    UTF16String mName;
    size_t mLimit;
    ThreadHook mOnStart, mOnEnd;
    std::shared_ptr<State> mState;
    std::vector<std::thread> mThreads; // under the state's lock
};

// ---- sub-executor --------------------------------------------------------------

class SubExecutor final : public ExecutorImpl<AsyncThreadedExecutor> {
public:
    // A limit of 0 becomes 1; with 0, Enqueue would take calls and never post a runner for them.
    SubExecutor(AsyncExecutorPtr parent, size_t limit, UTF16String name)
        : mParent(std::move(parent)), mLimit(std::max<size_t>(limit, 1)), mName(std::move(name))
    {
    }

    // The call is queued first, then a runner is posted if fewer than mLimit are active. With a
    // limit of 2, the first two calls post a runner each; a third that comes while both are active
    // only joins the queue.
    bool Enqueue(Function call) override
    {
        std::unique_lock lock(mMutex);
        mQueue.push_back(std::move(call));
        if (mActive >= mLimit)
            return true;
        ++mActive;
        lock.unlock();
        if (PostRunner())
            return true;
        // The parent takes no more calls: what is queued here may never run.
        lock.lock();
        --mActive;
        NotifyIfIdle();
        return false;
    }

    UTF16String GetName() const override { return mName; }
    // The parent's limit caps this one: 8 asked for over a parent of 4 gives 4.
    size_t GetThreadLimit() const override { return std::min(mLimit, mParent->GetThreadLimit()); }

    // A posted runner counts as active even before the parent starts it, so this also waits for
    // runners that are still queued there.
    bool WaitUntilIdle(std::chrono::milliseconds timeout) override
    {
        std::unique_lock lock(mMutex);
        return mIdle.wait_for(lock, timeout, [&] { return mQueue.empty() && mActive == 0; });
    }

private:
    // Tells the sub-executor when a runner it posted is dropped unrun (its
    // parent cancelled it), so the slot is not lost.
    struct RunnerToken {
        // Weak, so that a runner waiting in the parent does not keep the sub-executor alive. Once
        // that is gone, so is its queue, and there is nothing left to drain.
        std::weak_ptr<SubExecutor> owner;
        bool ran = false;
        ~RunnerToken()
        {
            if (!ran)
                if (auto self = owner.lock())
                    self->RunnerLost();
        }
    };

    bool PostRunner()
    {
        // Shared so that copies of the runner have one token between them, whose destructor runs
        // once, when the last copy goes.
        auto token = std::make_shared<RunnerToken>();
        token->owner = std::static_pointer_cast<SubExecutor>(shared_from_this());
        return mParent->CallAsync([token] {
            token->ran = true;
            // This pointer keeps the sub-executor alive for the whole drain, even if one of the
            // calls lets go of the last outside reference.
            if (auto self = token->owner.lock())
                self->Drain();
        });
    }

    // Runs calls until the queue is empty, not one per runner, so a single post to the parent can
    // serve many calls. It occupies one of the parent's threads for that time.
    void Drain()
    {
        std::unique_lock lock(mMutex);
        while (!mQueue.empty()) {
            Function call = std::move(mQueue.front());
            mQueue.pop_front();
            lock.unlock();
            RunGuarded(call, mName);
            call = nullptr;
            lock.lock();
        }
        // Lowered in the same locked section that found the queue empty. An Enqueue either came
        // before, and its call was taken by the loop, or comes after and finds this slot free for
        // a new runner.
        --mActive;
        NotifyIfIdle();
    }

    void RunnerLost()
    {
        std::lock_guard lock(mMutex);
        --mActive;
        NotifyIfIdle();
    }

    void NotifyIfIdle()
    {
        if (mQueue.empty() && mActive == 0)
            mIdle.notify_all();
    }

    void DropQueued() override
    {
        // Outlives the lock below, so the calls are destroyed with mMutex free.
        std::deque<Function> dropped;
        std::lock_guard lock(mMutex);
        dropped.swap(mQueue);
        NotifyIfIdle();
    }

    AsyncExecutorPtr mParent;
    size_t mLimit;
    UTF16String mName;
    std::mutex mMutex;
    std::condition_variable mIdle;
    std::deque<Function> mQueue;
    size_t mActive = 0;
};

// ---- pumped event loop ------------------------------------------------------------

class EventLoop final : public ExecutorImpl<AsyncEventLoopAdaptor> {
public:
    explicit EventLoop(ThreadID owner) : mOwner(owner) {}

    bool Enqueue(Function call) override
    {
        Function wake;
        {
            std::lock_guard lock(mMutex);
            mQueue.push_back(std::move(call));
            // Copied under the lock but called outside it, because the callback may use the loop
            // and SetWakeCallback may replace it meanwhile.
            wake = mWake;
        }
        // Threads waiting for a call and threads waiting for idle share mChanged; waking just one
        // could pick the wrong kind.
        mChanged.notify_all();
        if (wake)
            wake();
        return true;
    }

    UTF16String GetName() const override { return u"Main Thread Event Loop"; }
    size_t GetThreadLimit() const override { return 1; }

    size_t RunPendingCalls() override
    {
        size_t count;
        {
            std::lock_guard lock(mMutex);
            // Only as many calls as are queued now will run, so calls that queue more cannot keep
            // the pump from returning. With 3 queued and the first adding another, 3 run and 1 is
            // left.
            count = mQueue.size();
        }
        size_t ran = 0;
        std::unique_lock lock(mMutex);
        // The queue can run out before the count does, if a call cancels the pending ones or pumps
        // the loop itself.
        while (ran < count && !mQueue.empty()) {
            Function call = std::move(mQueue.front());
            mQueue.pop_front();
            // A count and not a flag, since a call may pump the loop again from inside.
            ++mRunning;
            lock.unlock();
            RunGuarded(call, GetName());
            call = nullptr;
            lock.lock();
            --mRunning;
            ++ran;
        }
        if (mQueue.empty() && mRunning == 0)
            mChanged.notify_all();
        return ran;
    }

    size_t WaitAndRunPendingCalls(std::chrono::milliseconds timeout) override
    {
        {
            std::unique_lock lock(mMutex);
            // A timeout needs no case of its own: with the queue still empty, RunPendingCalls
            // returns 0.
            mChanged.wait_for(lock, timeout, [&] { return !mQueue.empty(); });
        }
        return RunPendingCalls();
    }

    bool WaitUntilIdle(std::chrono::milliseconds timeout) override
    {
        auto deadline = Clock::now() + timeout;
        if (GetCurrentThreadID() == mOwner) {
            // Nobody else pumps this loop: pump it here.
            for (;;) {
                // The pass comes before the look at the deadline, so a timeout of zero still pumps
                // once. A pass that has begun is not cut short when the deadline goes by.
                RunPendingCalls();
                std::lock_guard lock(mMutex);
                if (mQueue.empty())
                    return true;
                if (Clock::now() >= deadline)
                    return false;
            }
        }
        std::unique_lock lock(mMutex);
        return mChanged.wait_until(lock, deadline, [&] { return mQueue.empty() && mRunning == 0; });
    }

    // An Enqueue that has already copied the old callback may still call it after this returns, so
    // what it uses must live a little longer.
    void SetWakeCallback(Function wake) override
    {
        std::lock_guard lock(mMutex);
        mWake = std::move(wake);
    }

    ThreadID GetOwnerThread() const override { return mOwner; }

private:
    void DropQueued() override
    {
        std::deque<Function> dropped;
        std::lock_guard lock(mMutex);
        dropped.swap(mQueue);
        // An emptied queue may be just what another thread in WaitUntilIdle is waiting for.
        mChanged.notify_all();
    }

    ThreadID mOwner;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<Function> mQueue;
    size_t mRunning = 0;
    Function mWake;
};

std::mutex sMainMutex;
std::shared_ptr<EventLoop> sMainLoop;

// The processors this process may run on (a process started under an
// affinity mask gets no more threads than it has processors).
size_t ProcessorCount()
{
    // The call fails if the kernel's mask does not fit in cpu_set_t. The standard library's count
    // then serves, raised to at least 1 because it may be 0 when unknown.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return size_t(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// The process-wide pools behind the CPU- and I/O-bound handles. Kept for the
// life of the process.
std::shared_ptr<ThreadPool>& CPUPool()
{
    // The size is taken once, at first use, so a later change of affinity does not alter it. The
    // pointer is never deleted, so process exit does not wait in ~ThreadPool for calls in
    // progress.
    static auto* sPool = new std::shared_ptr<ThreadPool>(
        std::make_shared<ThreadPool>(u"CPU Bound Pool", ProcessorCount(), nullptr, nullptr));
    return *sPool;
}

std::shared_ptr<ThreadPool>& IOPool()
{
    // Calls that wait for I/O hold a thread without using a processor, hence more threads than
    // processors: 1 processor gives 4, 8 give 16.
    static auto* sPool = new std::shared_ptr<ThreadPool>(
        std::make_shared<ThreadPool>(u"IO Bound Pool", std::max<size_t>(4, 2 * ProcessorCount()), nullptr, nullptr));
    return *sPool;
}

// Lent single-threaded executors come back here when returned.
constexpr size_t kMaxIdleLent = 8;
// Taken before a pool's own mutex, which IsIdle locks; taking them in the other order elsewhere
// could deadlock.
std::mutex sLentMutex;
std::vector<std::shared_ptr<ThreadPool>>* sReturned = new std::vector<std::shared_ptr<ThreadPool>>;

} // namespace

// Asking again from the same thread gives the same loop. A call from another thread puts a new
// loop in its place; holders of the old one keep it, but IsMainThread follows the new one.
std::shared_ptr<AsyncEventLoopAdaptor> RegisterCurrentThreadAsMainThread()
{
    std::lock_guard lock(sMainMutex);
    if (!sMainLoop || sMainLoop->GetOwnerThread() != GetCurrentThreadID())
        sMainLoop = std::make_shared<EventLoop>(GetCurrentThreadID());
    return sMainLoop;
}

std::shared_ptr<AsyncEventLoopAdaptor> GetRegisteredMainThread()
{
    std::lock_guard lock(sMainMutex);
    return sMainLoop;
}

bool IsMainThread()
{
    std::lock_guard lock(sMainMutex);
    return sMainLoop && sMainLoop->GetOwnerThread() == GetCurrentThreadID();
}

void UnregisterMainThread()
{
    // Declared before the lock, so the loop is released after it. Calls still queued there may
    // hold objects whose destructors ask IsMainThread, which takes sMainMutex.
    std::shared_ptr<EventLoop> old;
    std::lock_guard lock(sMainMutex);
    old.swap(sMainLoop);
}

AsyncThreadedExecutorPtr CreateCPUBoundExecutor()
{
    // Each handle is a sub-executor of its own over the shared pool, so cancelling or waiting on
    // one leaves the calls of the others alone.
    return std::make_shared<SubExecutor>(CPUPool(), ProcessorCount(), u"CPU Bound Executor");
}

AsyncThreadedExecutorPtr CreateIOBoundExecutor()
{
    return std::make_shared<SubExecutor>(IOPool(), IOPool()->GetThreadLimit(), u"IO Bound Executor");
}

AsyncThreadedExecutorPtr CreateSubExecutor(const AsyncExecutorPtr& parent, size_t threadLimit)
{
    if (!parent)
        return nullptr;
    return std::make_shared<SubExecutor>(parent, threadLimit, parent->GetName() + u" (sub)");
}

AsyncThreadedExecutorPtr CreateAsyncThreadedExecutor(const UTF16String& name, size_t threadCount, int /*priority*/,
                                                     ThreadHook onThreadStart, ThreadHook onThreadEnd)
{
    // A thread count of 0 gives one thread, and the priority has no effect.
    return std::make_shared<ThreadPool>(name, threadCount, std::move(onThreadStart), std::move(onThreadEnd));
}

AsyncThreadedExecutorPtr CreateAsyncEventLoopExecutor(const UTF16String& name, int /*priority*/,
                                                      ThreadHook onThreadStart, ThreadHook onThreadEnd)
{
    // One thread taking calls from the front of one queue runs them one at a time, in the order
    // they were queued.
    return std::make_shared<ThreadPool>(name, 1, std::move(onThreadStart), std::move(onThreadEnd));
}

AsyncThreadedExecutorPtr BorrowTemporarySingleThreadedExecutor()
{
    {
        std::lock_guard lock(sLentMutex);
        // A returned executor may still be finishing its last job; lend only
        // an idle one so jobs of two borrowers never queue behind each other.
        for (auto it = sReturned->begin(); it != sReturned->end(); ++it) {
            if ((*it)->IsIdle()) {
                auto executor = *it;
                sReturned->erase(it);
                return executor;
            }
        }
    }
    // Also reached when executors have been returned but all are still busy; those stay listed for
    // a later borrower.
    return std::make_shared<ThreadPool>(u"Temporary Single Threaded Executor", 1, nullptr, nullptr);
}

void ReturnTemporarySingleThreadedExecutor(const AsyncThreadedExecutorPtr& executor)
{
    auto pool = std::dynamic_pointer_cast<ThreadPool>(executor);
    // Null, other executor types and pools with more than one thread are not taken back.
    if (!pool || pool->GetThreadLimit() != 1)
        return;
    std::lock_guard lock(sLentMutex);
    // Listed twice, an executor could be lent to two borrowers at once.
    if (std::find(sReturned->begin(), sReturned->end(), pool) != sReturned->end())
        return;
    // When the list is full the executor is not kept, and its thread ends once the last holder
    // lets go.
    if (sReturned->size() < kMaxIdleLent)
        sReturned->push_back(std::move(pool));
}

// ---- SyncPoint ---------------------------------------------------------------

SyncPoint::SyncPoint(size_t parties) : mParties(std::max<size_t>(parties, 1)) {}

// A barrier that can be used again: the last party to arrive resets the count and raises the
// generation, and the others wait for the generation to change. They cannot watch mArrived, which
// parties of the next round may already have raised again.
void SyncPoint::Wait()
{
    std::unique_lock lock(mMutex);
    const uint64_t generation = mGeneration.load(std::memory_order_relaxed);
    if (++mArrived == mParties) {
        mArrived = 0;
        // Pairs with the acquire load in the spin, which holds no mutex: a party that leaves that
        // way still sees what the others wrote before they arrived.
        mGeneration.fetch_add(1, std::memory_order_release);
        mChanged.notify_all();
        return;
    }
    // The other party is often a moment away (a reply on its way back):
    // a short spin spares both threads a sleep and a wake-up.
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    for (int i = 1;; ++i) {
        if (mGeneration.load(std::memory_order_acquire) != generation)
            return;
        // The clock is read on every 64th turn only, which keeps the other turns down to a load
        // and a pause.
        if (i % 64 == 0 && std::chrono::steady_clock::now() > until)
            break;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    lock.lock();
    // The generation may have changed between the last look and the relock. The predicate is
    // tested before sleeping, so that change is not missed.
    mChanged.wait(lock, [&] { return mGeneration.load(std::memory_order_relaxed) != generation; });
}

bool SyncPoint::WaitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mMutex);
    const uint64_t generation = mGeneration.load(std::memory_order_relaxed);
    if (++mArrived == mParties) {
        mArrived = 0;
        mGeneration.fetch_add(1, std::memory_order_release);
        mChanged.notify_all();
        return true;
    }
    if (mChanged.wait_for(lock, timeout, [&] { return mGeneration.load(std::memory_order_relaxed) != generation; }))
        return true;
    // A party that gives up takes its arrival back. With 2 parties, A raises the count to 1 and
    // times out, back to 0; B then makes it 1 and waits, where a leftover arrival would have let B
    // through alone.
    --mArrived;
    return false;
}

// ---- JobCount ---------------------------------------------------------------

JobCount::Hold::Hold(JobCount& count) : mCount(count)
{
    // The Hold keeps a reference, so the JobCount must outlive it.
    std::lock_guard<std::mutex> lock(mCount.mMutex);
    ++mCount.mRunning;
}

JobCount::Hold::~Hold()
{
    std::lock_guard<std::mutex> lock(mCount.mMutex);
    // Notified under the lock: a waiter that goes on to destroy the JobCount cannot leave its wait
    // before this thread is done with mEnded.
    if (--mCount.mRunning == 0)
        mCount.mEnded.notify_all();
}

size_t JobCount::Running()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRunning;
}

void JobCount::WaitForNone()
{
    std::unique_lock<std::mutex> lock(mMutex);
    // Returns at once when nothing is running. A Hold taken just after is not covered, so a caller
    // that needs a lasting end must first stop new jobs.
    mEnded.wait(lock, [&] { return mRunning == 0; });
}

bool JobCount::WaitForNone(std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> lock(mMutex);
    return mEnded.wait_for(lock, bound, [&] { return mRunning == 0; });
}

} // namespace zereviz::threads

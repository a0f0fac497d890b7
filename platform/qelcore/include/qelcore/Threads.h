// Threads and executors. An executor runs calls given to it later, on
// threads it owns or borrows; all are held by shared pointer. Dropping the
// last pointer to an executor drops the calls still waiting in it (a call
// already running finishes).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "qelcore/String.h"

namespace zereviz::threads {

using ThreadID = uint32_t;
// The system's ID of the calling thread.
ThreadID GetCurrentThreadID();

using Function = std::function<void()>;

class AsyncExecutor {
public:
    virtual ~AsyncExecutor();
    // Queues a call; false when the executor no longer takes calls. The
    // flags are reserved (pass 0). Calls given from one thread start in the
    // order given.
    virtual bool CallAsync(Function call, int flags = 0) = 0;
    // Queues a call to start no earlier than delayMs from now.
    virtual bool CallAsyncDelayed(Function call, uint32_t delayMs, int flags = 0) = 0;
    virtual UTF16String GetName() const = 0;
    // The most calls that run at once.
    virtual size_t GetThreadLimit() const = 0;
    // Waits until nothing is queued or running (delayed calls not yet due
    // do not count); false on time-out. Not to be called from a call of the
    // same executor.
    virtual bool WaitUntilIdle(std::chrono::milliseconds timeout) = 0;
    // Drops every call not yet started, delayed ones too.
    virtual void CancelPendingCalls() = 0;
};
using Executor = AsyncExecutor;
using AsyncExecutorPtr = std::shared_ptr<AsyncExecutor>;

// An executor whose calls run on worker threads.
class AsyncThreadedExecutor : public AsyncExecutor {};
using AsyncThreadedExecutorPtr = std::shared_ptr<AsyncThreadedExecutor>;

// An executor whose calls run on one thread that its owner pumps (the UI
// thread's event loop). Wake is called, from any thread, when a call
// becomes ready, so a loop that sleeps can wake up and pump.
class AsyncEventLoopAdaptor : public AsyncExecutor {
public:
    // Runs the calls that were ready when it was called (calls they queue
    // wait for the next pump, so a call that requeues itself cannot hold the
    // loop); returns how many ran. Only on the owning thread.
    virtual size_t RunPendingCalls() = 0;
    // Waits up to timeout for a call to become due, then runs what is due.
    virtual size_t WaitAndRunPendingCalls(std::chrono::milliseconds timeout) = 0;
    virtual void SetWakeCallback(Function wake) = 0;
    virtual ThreadID GetOwnerThread() const = 0;
};
using AsyncEventLoopAdaptorPtr = std::shared_ptr<AsyncEventLoopAdaptor>;

// Makes the calling thread the process's main thread and returns its event
// loop; the same loop on every call from that thread.
std::shared_ptr<AsyncEventLoopAdaptor> RegisterCurrentThreadAsMainThread();
// The main thread's event loop, or empty when no thread registered.
std::shared_ptr<AsyncEventLoopAdaptor> GetRegisteredMainThread();
bool IsMainThread();
// Forgets the main thread's loop (the host's last step); holders of the
// loop keep it alive.
void UnregisterMainThread();

// A handle on the process's pool of CPU-bound workers (one per processor).
AsyncThreadedExecutorPtr CreateCPUBoundExecutor();
// A handle on the pool for calls that mostly wait on I/O (more workers).
AsyncThreadedExecutorPtr CreateIOBoundExecutor();
// Runs calls on `parent`'s threads, at most threadLimit at a time (at
// least 1). Empty when parent is empty.
AsyncThreadedExecutorPtr CreateSubExecutor(const AsyncExecutorPtr& parent, size_t threadLimit);

using ThreadHook = std::function<void()>;
// An executor with threads of its own. The priority is accepted for the
// callers' sake; threads run at the normal priority. The hooks run on each
// worker when it starts and ends.
AsyncThreadedExecutorPtr CreateAsyncThreadedExecutor(const UTF16String& name, size_t threadCount = 1, int priority = 0,
                                                     ThreadHook onThreadStart = {}, ThreadHook onThreadEnd = {});
// A single thread running an event loop: its calls never overlap.
AsyncThreadedExecutorPtr CreateAsyncEventLoopExecutor(const UTF16String& name, int priority = 0,
                                                      ThreadHook onThreadStart = {}, ThreadHook onThreadEnd = {});

// A single-threaded executor lent for one job; give it back when done. An
// executor not given back is simply dropped by its holder.
AsyncThreadedExecutorPtr BorrowTemporarySingleThreadedExecutor();
void ReturnTemporarySingleThreadedExecutor(const AsyncThreadedExecutorPtr& executor);

// A rendezvous: Wait returns in every party once `parties` threads have
// called it; then it can be used again.
class SyncPoint {
public:
    explicit SyncPoint(size_t parties);
    SyncPoint(const SyncPoint&) = delete;
    SyncPoint& operator=(const SyncPoint&) = delete;
    void Wait();
    // As Wait, giving up after timeout; false then (the party is withdrawn).
    bool WaitFor(std::chrono::milliseconds timeout);

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    size_t mParties;
    size_t mArrived = 0;
    // Changed under the lock; read without it while a party spins.
    std::atomic<uint64_t> mGeneration{0};
};

// Jobs handed to other threads, counted until each has ended: whoever stops
// what the jobs call into waits until none is left. A Hold counts one job
// for as long as it lives.
class JobCount {
public:
    class Hold {
    public:
        explicit Hold(JobCount& count);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        JobCount& mCount;
    };
    JobCount() = default;
    JobCount(const JobCount&) = delete;
    JobCount& operator=(const JobCount&) = delete;
    size_t Running();
    void WaitForNone();
    // As WaitForNone, giving up after `bound`; false then.
    bool WaitForNone(std::chrono::milliseconds bound);

private:
    std::mutex mMutex;
    std::condition_variable mEnded;
    size_t mRunning = 0;
};

} // namespace zereviz::threads

namespace qelcore {
namespace threads = ::zereviz::threads;
}

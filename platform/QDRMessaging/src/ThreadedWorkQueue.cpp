/*
 * Runs queued requests one after another on a single worker thread. The queue object and its
 * worker share a core that holds the mutex, the pending list and a state that moves only forward,
 * from new to running to stopped. Requests may be queued before Initialize and wait there until it
 * starts the worker. Stop drops the requests not yet begun and lets the current one finish.
 */
#include "QDR/ThreadedWorkQueue.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "QDR/ObjectImpl.h"

namespace QDR {

namespace {

// What the worker thread shares with the queue object. The thread keeps it
// alive, so the object may go (even from inside a request) while the thread
// is still finishing.
struct QueueCore {
    enum class State { kNew, kRunning, kStopped };

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<InterfaceRef<IThreadedQueueRequest>> pending;
    State state = State::kNew;
    std::string name;
};

// An exception leaving the thread's function would end the process through std::terminate, so it
// is reported here and the worker goes on. The name can be read without the mutex because it is
// set before the thread starts and not changed afterwards.
void RunRequest(QueueCore& core, IThreadedQueueRequest& request)
{
    try {
        request.Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "QDR::ThreadedWorkQueue %s: a request ended in an exception: %s\n", core.name.c_str(),
                     e.what());
    } catch (...) {
        std::fprintf(stderr, "QDR::ThreadedWorkQueue %s: a request ended in an unknown exception\n", core.name.c_str());
    }
}

void WorkerMain(std::shared_ptr<QueueCore> core)
{
    for (;;) {
        InterfaceRef<IThreadedQueueRequest> request;
        {
            std::unique_lock lock(core->mutex);
            core->wake.wait(lock, [&] { return core->state == QueueCore::State::kStopped || !core->pending.empty(); });
            if (core->state == QueueCore::State::kStopped)
                return;
            request = std::move(core->pending.front());
            core->pending.pop_front();
        }
        // Runs without the mutex, so a request may queue more work or stop its own queue.
        RunRequest(*core, *request.Get());
    }
}

class ThreadedWorkQueueImpl : public ObjectImpl<ThreadedWorkQueueImpl, ThreadedWorkQueue> {
public:
    ~ThreadedWorkQueueImpl() override { Stop(); }

    Result Initialize(int32_t, uint32_t, std::string_view name, std::string_view shortName) override
    {
        std::lock_guard lock(mCore->mutex);
        // A queue starts once; a second Initialize gets the same result code as a stopped queue.
        if (mCore->state != QueueCore::State::kNew)
            return kResultWorkQueueStopped;
        mCore->name = std::string(name);
        mCore->state = QueueCore::State::kRunning;
        mWorker = std::thread(WorkerMain, mCore);
        // Thread names are limited to 15 bytes.
        std::string threadName(shortName.empty() ? name : shortName);
        threadName.resize(std::min<size_t>(threadName.size(), 15));
        // Still under the mutex, so a Stop on another thread cannot move the handle away first.
        pthread_setname_np(mWorker.native_handle(), threadName.c_str());
        return kSuccess;
    }

    Result QueueRequest(const InterfaceRef<IThreadedQueueRequest>& request) override
    {
        if (!request)
            return kResultWorkQueueNullRequest;
        {
            std::lock_guard lock(mCore->mutex);
            if (mCore->state == QueueCore::State::kStopped)
                return kResultWorkQueueStopped;
            mCore->pending.push_back(request);
        }
        mCore->wake.notify_one();
        return kSuccess;
    }

    // May be called again: a later call, the destructor's included, finds no joinable worker. From
    // another thread the join lasts until the current request returns, so the caller must hold no
    // lock which that request needs.
    void Stop() override
    {
        std::deque<InterfaceRef<IThreadedQueueRequest>> dropped;
        std::thread worker;
        {
            std::lock_guard lock(mCore->mutex);
            mCore->state = QueueCore::State::kStopped;
            dropped.swap(mCore->pending);
            // Moved out so that the join happens without the mutex, which the worker needs in
            // order to see the stop.
            worker = std::move(mWorker);
        }
        mCore->wake.notify_all();
        if (worker.joinable()) {
            // From the worker itself (a request stopping its own queue) the
            // thread cannot be joined; it ends after the current request.
            if (worker.get_id() == std::this_thread::get_id())
                worker.detach();
            else
                worker.join();
        }
        // The dropped requests are released here, outside the lock.
    }

    bool IsRunning() override
    {
        std::lock_guard lock(mCore->mutex);
        return mCore->state == QueueCore::State::kRunning;
    }

    // The request being run has already left the list and is not counted.
    size_t GetPendingCount() override
    {
        std::lock_guard lock(mCore->mutex);
        return mCore->pending.size();
    }

private:
    std::shared_ptr<QueueCore> mCore = std::make_shared<QueueCore>();
    std::thread mWorker;
};

} // namespace

InterfaceRef<ThreadedWorkQueue> ThreadedWorkQueue::Create() { return MakeObject<ThreadedWorkQueueImpl>(); }

} // namespace QDR

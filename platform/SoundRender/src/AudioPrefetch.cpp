/*
 * Runs queued work on a single worker thread, which the first request starts and the queue's
 * destructor joins. Add appends to the list and wakes Loop, which hands the oldest request to
 * RunLocked; Wait sleeps until its request's state is final. One mutex guards the list and the
 * states of all requests, and is let go while work runs.
 */
#include "SR/AudioPrefetch.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace SR {

// Once the request is queued, both fields are read and written under the queue's mutex.
struct PrefetchRequest::Shared {
    std::function<void()> work;
    State state = State::Pending;
};

namespace {

class Queue {
public:
    static Queue& Get()
    {
        static Queue q;
        return q;
    }

    ~Queue()
    {
        {
            std::lock_guard lock(mMutex);
            mStopping = true;
            // This empties the list and Add refuses anything later, so the join waits at most for
            // the request now running.
            CancelLocked();
        }
        mWake.notify_all();
        if (mWorker.joinable())
            mWorker.join();
    }

    std::shared_ptr<PrefetchRequest::Shared> Add(std::function<void()> work)
    {
        auto r = std::make_shared<PrefetchRequest::Shared>();
        r->work = std::move(work);
        {
            std::lock_guard lock(mMutex);
            if (mStopping) {
                r->state = PrefetchRequest::State::Cancelled;
                return r;
            }
            mPending.push_back(r);
            if (!mWorker.joinable())
                mWorker = std::thread([this] { Loop(); });
        }
        mWake.notify_all();
        return r;
    }

    void CancelAll()
    {
        {
            std::lock_guard lock(mMutex);
            CancelLocked();
        }
        mDone.notify_all();
    }

    size_t PendingCount()
    {
        std::lock_guard lock(mMutex);
        return mPending.size();
    }

    bool Wait(const std::shared_ptr<PrefetchRequest::Shared>& r)
    {
        std::unique_lock lock(mMutex);
        if (r->state == PrefetchRequest::State::Pending && std::this_thread::get_id() == mWorker.get_id()) {
            // A request waiting for another from inside the worker would
            // wait for ever; run it here instead.
            std::erase(mPending, r);
            // Off the list first, or Loop would run it a second time. Its state is final on
            // return, so the wait below ends at once.
            RunLocked(r, lock);
        }
        mDone.wait(lock, [&] {
            return r->state != PrefetchRequest::State::Pending && r->state != PrefetchRequest::State::Running;
        });
        return r->state == PrefetchRequest::State::Done;
    }

    PrefetchRequest::State StateOf(const std::shared_ptr<PrefetchRequest::Shared>& r)
    {
        std::lock_guard lock(mMutex);
        return r->state;
    }

private:
    void CancelLocked()
    {
        // A running request has already left the list, so it is not touched.
        for (auto& r : mPending) {
            r->state = PrefetchRequest::State::Cancelled;
            r->work = nullptr;
        }
        mPending.clear();
    }

    // Expects the lock held and the request off the list, and returns with the lock held again.
    // The work runs unlocked, so it may itself queue, cancel or wait for other requests. An empty
    // function counts as done.
    void RunLocked(const std::shared_ptr<PrefetchRequest::Shared>& r, std::unique_lock<std::mutex>& lock)
    {
        r->state = PrefetchRequest::State::Running;
        auto work = std::move(r->work);
        lock.unlock();
        bool ok = true;
        try {
            if (work)
                work();
        } catch (...) {
            // Reading ahead is only a help: a failure leaves the render
            // call to read the media itself.
            ok = false;
        }
        lock.lock();
        r->state = ok ? PrefetchRequest::State::Done : PrefetchRequest::State::Failed;
        // Requests share mDone, so every waiter is woken and checks its own request's state.
        mDone.notify_all();
    }

    void Loop()
    {
        std::unique_lock lock(mMutex);
        for (;;) {
            mWake.wait(lock, [&] { return mStopping || !mPending.empty(); });
            // The wait ends with an empty list only when the queue is stopping.
            if (mPending.empty())
                return;
            auto r = mPending.front();
            mPending.pop_front();
            RunLocked(r, lock);
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake, mDone;
    std::deque<std::shared_ptr<PrefetchRequest::Shared>> mPending;
    std::thread mWorker;
    bool mStopping = false;
};

} // namespace

bool PrefetchRequest::Wait() { return Queue::Get().Wait(mShared); }

PrefetchRequest::State PrefetchRequest::GetState() const { return Queue::Get().StateOf(mShared); }

std::shared_ptr<PrefetchRequest> AudioPrefetch::QueuePrefetchRequest(std::function<void()> inWork)
{
    return std::make_shared<PrefetchRequest>(Queue::Get().Add(std::move(inWork)));
}

void AudioPrefetch::CancelAllPendingPrefetchRequests() { Queue::Get().CancelAll(); }

size_t AudioPrefetch::GetPendingPrefetchRequestCount() { return Queue::Get().PendingCount(); }

} // namespace SR

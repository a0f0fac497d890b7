// The work items and their watched worker, start and stop, the fills and
// the streaming thread.
#include <cmath>

#include "KLX/KLX.h"
#include "WaveEngine.h"
#include "WorkItems.h"
#include "Win32/System.h"
#include "qelcore/Clock.h"

namespace asiooverwave {

// Scales the limit of 3 at 48000 with the rate and rounds to the nearest whole number: 88200 gives
// 288600 / 48000 = 6, 96000 also gives 6, and 192000 gives 12. Lower rates stay at 3.
int32_t QueueLimit(int32_t rate) { return rate >= 48000 ? (3 * rate + 24000) / 48000 : 3; }

int32_t HalfPeriodMilliseconds(int32_t frames, int32_t rate)
{
    const double period = rate > 0 ? double(frames) / double(rate) : 0.0;
    // 512 frames at 48000 last 10.67 ms, cut to 10 and halved to 5. 64 frames last 1.33 ms and
    // would halve to 0, so the result is held at 1 to keep the streaming thread from asking for a
    // zero wait.
    const int32_t half = int32_t(period * 1000.0) >> 1;
    return half < 1 ? 1 : half;
}

double WaveEngine::ClockSeconds()
{
    // The frequency is read once, on the first call. If it can't be had, the counter is taken as
    // nanoseconds.
    static const double frequency = [] {
        int64_t f = 0;
        return zereviz::clock::QueryPerformanceFrequency(f) && f > 0 ? double(f) : 1e9;
    }();
    int64_t c = 0;
    zereviz::clock::QueryPerformanceCounter(c);
    return double(c) / frequency;
}

// ---- the worker -------------------------------------------------------------

namespace {

// Runs items one at a time from the front of the list. An item stays in the list while it runs, so
// an empty list means that nothing is waiting or in progress; WaitAll relies on this. The lock is
// not held during Run, so items can be posted meanwhile.
void WorkLoop(const std::shared_ptr<WorkQueue>& q, const std::shared_ptr<WorkerToken>& token)
{
    while (!q->stop.load()) {
        q->workQueued.Wait(-1);
        if (q->stop.load())
            break;
        q->lastResult = true;
        for (;;) {
            WorkItem* item = nullptr;
            {
                std::lock_guard l(q->lock);
                if (q->list.empty())
                    break;
                item = q->list.front().get();
                // Set under the lock, so WaitAll can tell whether the front item is really being
                // run.
                token->running = item;
            }
            const bool result = item->Run();
            std::unique_ptr<WorkItem> done;
            {
                std::lock_guard l(q->lock);
                token->running = nullptr;
                if (token->abandoned) {
                    // The watchdog gave up on this worker: the item is ours
                    // alone now, and the list belongs to the next worker.
                    done = std::move(token->orphan);
                } else {
                    q->lastResult = result;
                    // The front is still the item just run: Post adds at the back, and only the
                    // watchdog takes from the front, which sets abandoned.
                    done = std::move(q->list.front());
                    q->list.pop_front();
                }
            }
            // The item is destroyed outside the lock, so its destructor can't hold up Post or
            // WaitAll.
            done.reset();
            // Reading the flag without the lock is sound here: running is null by now, and WaitAll
            // sets the flag only while running matches the front item.
            if (token->abandoned)
                return;
            q->itemDone.Set();
        }
    }
    std::deque<std::unique_ptr<WorkItem>> left;
    {
        std::lock_guard l(q->lock);
        // Items still queued at the stop are destroyed without being run.
        left.swap(q->list);
    }
    left.clear();
    // DestroyInstance waits for this event. An abandoned worker returns above and doesn't set it,
    // so it speaks for the current worker.
    q->workerEnded.Set();
}

} // namespace

void WaveEngine::StartWorker()
{
    // Each worker gets a token of its own, so giving up on one doesn't mark its successor.
    mWorkerToken = std::make_shared<WorkerToken>();
    // The thread holds its own copies of both shared pointers. mWorker must not be joinable at
    // this point, since assigning over a joinable std::thread ends the process; WaitAll therefore
    // detaches first.
    mWorker = std::thread(WorkLoop, mQueue, mWorkerToken);
    mHaveWorker = true;
}

void WaveEngine::Post(std::unique_ptr<WorkItem> item)
{
    if (!item)
        return;
    // An inline item runs on the caller's thread at once, ahead of anything still queued.
    if (item->RunsInline()) {
        mQueue->lastResult = item->Run();
        return;
    }
    {
        std::lock_guard l(mQueue->lock);
        mQueue->list.push_back(std::move(item));
        mQueue->workQueued.Set();
    }
    // The first queued item starts the worker. The event was set before that, so the new thread
    // finds it signalled.
    if (!mHaveWorker)
        StartWorker();
}

// Blocks until the list is empty. The time limit applies to each wait for a finished item, not to
// the batch: three items of 4 seconds each pass, while one that runs beyond 5 seconds can be given
// up. The result reflects the latest outcome seen and doesn't tell whether an earlier item failed.
bool WaveEngine::WaitAll()
{
    bool result = mQueue->lastResult.load();
    std::unique_lock l(mQueue->lock);
    while (!mQueue->list.empty()) {
        // The reset happens under the lock with an item still listed. The worker needs the same
        // lock to remove that item and signals afterwards, so its signal can't be lost. A late
        // signal from an earlier item only causes another look at the list.
        mQueue->itemDone.Reset();
        l.unlock();
        const bool came = mQueue->itemDone.Wait(kItemTimeoutMs);
        if (!came) {
            bool reset = false;
            bool timedOut = false;
            {
                std::lock_guard g(mQueue->lock);
                // Only the item the worker is still inside times out; one
                // that finished just now lets the wait go on.
                if (!mQueue->list.empty() && mWorkerToken && mWorkerToken->running == mQueue->list.front().get()) {
                    std::unique_ptr<WorkItem> item = std::move(mQueue->list.front());
                    mQueue->list.pop_front();
                    // OnTimeout runs with the queue lock held, so it must not post work or wait
                    // for it; the lock is not recursive.
                    reset = item->OnTimeout();
                    mWorkerToken->abandoned = true;
                    // The hung call is still using the item, so it is handed over rather than
                    // destroyed. Both token fields change under one lock, so the worker sees them
                    // together.
                    mWorkerToken->orphan = std::move(item);
                    timedOut = true;
                }
            }
            if (timedOut) {
                // The host is called after the queue lock has been released.
                if (reset)
                    SendMessage(kAsioResetRequest, 0, nullptr, nullptr);
                // The hung worker is left behind, never cancelled.
                mWorker.detach();
                mHaveWorker = false;
                result = false;
                StartWorker();
                // Items queued behind the hung one run on the new worker.
                mQueue->workQueued.Set();
            } else {
                result = mQueue->lastResult.load();
            }
        } else {
            result = mQueue->lastResult.load();
            if (!mHaveWorker)
                StartWorker();
        }
        l.lock();
    }
    return result;
}

void WaveEngine::NotifyBufferDone(int32_t deviceIndex, bool isInput)
{
    if (deviceIndex == mMasterDevice.load() && isInput == mMasterIsInput.load()) {
        // The count keeps completions apart that arrive before the thread wakes, which the event
        // alone would merge. With an input master, each one becomes a buffer switch. Other devices
        // are ignored, so just one device sets the pace.
        ++mMasterPending;
        mWake.Set();
    }
}

// ---- start and stop ---------------------------------------------------------

bool WaveEngine::Start()
{
    mBufferIndex = 1;
    mMasterPending = 0;
    mSwitchCount = 0;
    int32_t firstInput = -1, firstOutput = -1;
    // In headless mode no device is opened, both indices stay at -1 and the timer drives the
    // switches.
    if (!KLX::GetIsHeadless()) {
        const int32_t rate = SampleRate();
        for (const Run& run : mRuns) {
            if (run.isInput) {
                if (auto d = InputDevice(run.deviceIndex))
                    Post(std::make_unique<WorkItemOpenInput>(d, rate, SampleType(true), d->ChannelCount(),
                                                             mBufferFrames.load()));
            } else if (auto d = OutputDevice(run.deviceIndex)) {
                Post(std::make_unique<WorkItemOpenOutput>(d, rate, SampleType(false), d->ChannelCount(),
                                                          mBufferFrames.load()));
            }
        }
        // The devices have to be through opening before they are filled and activated.
        WaitAll();
        const ASIOCallbacks* c = mCallbacks.load();
        if (c && c->bufferSwitch) {
            // The host handles half 0 here, before activation, so the FillBuffers call that
            // follows hands the outputs their first data. Switches made later by the streaming
            // thread continue with half 1.
            mSwitchCount = 1;
            mBufferIndex = 0;
            c->bufferSwitch(0, ASIOFalse);
        }
        FillBuffers();
        for (const Run& run : mRuns) {
            if (run.isInput) {
                if (auto d = InputDevice(run.deviceIndex)) {
                    Post(std::make_unique<WorkItemActivateInput>(d, true, false));
                    if (firstInput < 0)
                        firstInput = run.deviceIndex;
                }
            } else if (auto d = OutputDevice(run.deviceIndex)) {
                Post(std::make_unique<WorkItemActivateOutput>(d, true, false));
                if (firstOutput < 0)
                    firstOutput = run.deviceIndex;
            }
        }
        WaitAll();
    }
    mMasterIsInput = false;
    mTimerMode = false;
    // An output is preferred as master, then an input, then the timer. Runs are sorted, so the
    // master is the existing device with the lowest index in its direction.
    if (firstOutput >= 0) {
        mMasterDevice = firstOutput;
    } else if (firstInput >= 0) {
        mMasterDevice = firstInput;
        mMasterIsInput = true;
    } else {
        mMasterDevice = -1;
        mTimerMode = true;
    }
    {
        // The streaming thread tests mRunning under this lock, so it acts on the master and mode
        // chosen above.
        QDR::CriticalSectionLock l(mStreamLock);
        mRunning = true;
    }
    if (mTimerMode.load())
        mStartTime = ClockSeconds();
    // The streaming thread sleeps without limit while stopped. A master
    // device that returned its prefill before it became the master (a
    // device without a clock does) woke nobody, so the thread is woken here
    // in every mode.
    mWake.Set();
    return true;
}

bool WaveEngine::Stop()
{
    // The flag falls first, then taking and dropping the lock waits out a streaming pass in
    // progress. Otherwise devices could be deactivated in the middle of a fill.
    mRunning = false;
    {
        QDR::CriticalSectionLock l(mStreamLock);
    }
    // The first pass posts a deactivation for each device with the last argument false; only then
    // does the second post them again with true.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Run& run : mRuns) {
            if (run.isInput) {
                if (auto d = InputDevice(run.deviceIndex))
                    Post(std::make_unique<WorkItemActivateInput>(d, false, pass == 1));
            } else if (auto d = OutputDevice(run.deviceIndex)) {
                Post(std::make_unique<WorkItemActivateOutput>(d, false, pass == 1));
            }
        }
    }
    WaitAll();
    return true;
}

// ---- fills and the streaming thread -------------------------------------------

bool WaveEngine::FillBuffers()
{
    for (size_t r = 0; r < mRuns.size() && r < mFillHalves.size(); ++r) {
        const Run& run = mRuns[r];
        std::vector<Half>& halves = mFillHalves[r];
        for (size_t k = 0; k < run.entries.size() && k < halves.size(); ++k) {
            const BufferEntry& e = mEntries[run.entries[k]];
            const size_t b = size_t(e.bufferIndex);
            // Picks the half last given to the host. A buffer without memory gives null data.
            halves[k].data = b < mDoubleBuffers.size() ? mDoubleBuffers[b]->Half(mBufferIndex) : nullptr;
            halves[k].channel = e.ref.channel;
        }
        if (run.isInput) {
            if (auto d = InputDevice(run.deviceIndex)) {
                WorkItemFillInput item(d, halves);
                // Fill items run directly on the calling thread, not through Post; the final
                // WaitAll covers whatever is in the queue.
                mQueue->lastResult = item.Run();
            }
        } else if (auto d = OutputDevice(run.deviceIndex)) {
            // An output with 30 or more blocks queued gets no more for now, so a device slower
            // than the master can't pile up data without end.
            if (d->QueuedCount() >= kOutputSkipThreshold)
                continue;
            WorkItemFillOutput item(d, halves);
            mQueue->lastResult = item.Run();
        }
    }
    return WaitAll();
}

void WaveEngine::Switch()
{
    const ASIOCallbacks* c = mCallbacks.load();
    if (!c || !c->bufferSwitch)
        return;
    ++mSwitchCount;
    // Alternates between the halves: 1 becomes 0, and 0 becomes -1 & 1 = 1. The index is set
    // before the host call so that a following FillBuffers uses the same half.
    mBufferIndex = (mBufferIndex - 1) & 1;
    c->bufferSwitch(mBufferIndex, ASIOFalse);
}

void WaveEngine::StreamLoop()
{
    // Real-time scheduling when the system grants it; normal priority else.
    Win32::SetCurrentThreadTimeCritical();
    bool burstFailed = false;
    while (!mStreamStop.load()) {
        const int32_t rate = SampleRate();
        const int32_t bufferFrames = mBufferFrames.load();
        const double period = rate > 0 ? double(bufferFrames) / double(rate) : 0.0;
        const int32_t halfPeriod = HalfPeriodMilliseconds(bufferFrames, rate);
        // While running, the thread wakes at least about twice per buffer period even if no device
        // signals, which the timer mode depends on.
        mWake.Wait(mRunning.load() ? halfPeriod : -1);
        if (mStreamStop.load())
            break;
        // Held for the whole pass, host calls included. mRunning is tested again afterwards
        // because Stop may have cleared it during the wait.
        QDR::CriticalSectionLock lock(mStreamLock);
        if (!mRunning.load())
            continue;
        const ASIOCallbacks* c = mCallbacks.load();
        const bool haveSwitch = c && c->bufferSwitch;
        if (mTimerMode.load()) {
            // Counts the switches due since the start, so a late wake-up is caught up and errors
            // don't add up. The 0.2 lets a switch come a fifth of a period early: with 2048 frames
            // at 48000 the period is 42.67 ms, and after 35 ms the sum is 1.02, so one is due.
            const int32_t due = int32_t((ClockSeconds() - mStartTime) / period + 0.2);
            // haveSwitch belongs in the condition because Switch doesn't count without a callback,
            // and the loop would not end.
            while (mSwitchCount.load() < due && !mStreamStop.load() && haveSwitch)
                Switch();
        } else if (mMasterIsInput.load()) {
            while (!mStreamStop.load() && mRunning.load()) {
                // Takes all pending completions at once; those that arrive during the fills are
                // picked up by the next turn.
                const int32_t n = mMasterPending.exchange(0);
                if (n < 1)
                    break;
                for (int32_t k = 0; k < n && mRunning.load(); ++k) {
                    Switch();
                    FillBuffers();
                }
            }
        } else {
            int32_t i = 0;
            const double t0 = ClockSeconds();
            while (!mStreamStop.load() && mRunning.load()) {
                ++i;
                // Catches a master whose queue doesn't fill, for instance one that is gone and
                // reads as 0. After 80 turns the pace must not exceed twice real time: at 512
                // frames and 48000, turn 81 fails if less than 432 ms have passed.
                if (i > kBurstSwitches && 0.5 * i * period > ClockSeconds() - t0) {
                    burstFailed = true;
                    break;
                }
                auto master = OutputDevice(mMasterDevice.load());
                const int32_t q = master ? master->QueuedCount() : 0;
                // Refills until the queue exceeds the limit, so at 48000 until 4 blocks are
                // queued. The queue length decides here, not the completion count, which is simply
                // cleared.
                if (q > QueueLimit(rate) || !mRunning.load()) {
                    mMasterPending.exchange(0);
                    break;
                }
                Switch();
                FillBuffers();
            }
        }
        if (burstFailed)
            break;
    }
    // After a failed burst the thread is over and Start doesn't create another, so the host is
    // asked for a reset. mStreamLock is already released then, as its scope is one turn of the
    // loop.
    mStreamEnded = true;
    if (burstFailed)
        SendMessage(kAsioResetRequest, 0, nullptr, nullptr);
}

} // namespace asiooverwave

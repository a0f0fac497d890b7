/*
 * Runs frame decodes on the host's worker threads so that finished frames are already in the cache
 * when wanted. Enqueue stores a copy of a request and asks the threaded work suite for a run; the
 * suite calls Work, whose Step takes the oldest pending request and hands it to Execute. The
 * pending list is guarded by mQueueLock, while mIdle and a generation counter let FlushClip wait
 * for running work. The object is reference counted, and each accepted run holds one reference
 * until Work ends.
 */
#include "DecodeQueue.h"

#include "QDR/Exceptions.h"

namespace P2In {

namespace {
std::atomic<const CwlThreadedWorkSuite2*> gWorkSuite{nullptr};
}

P2DecodeQueue* CreateDecodeQueue(const CwlThreadedWorkSuite2* suite)
{
    auto* queue = new (std::nothrow) P2DecodeQueue;
    if (!queue)
        throw QDR::NullInterfaceException();
    // The first non-null suite wins: the exchange succeeds only while the pointer is still null,
    // so later queues share the suite already stored.
    const CwlThreadedWorkSuite2* expected = nullptr;
    gWorkSuite.compare_exchange_strong(expected, suite);
    if (const CwlThreadedWorkSuite2* s = gWorkSuite.load(); s && s->RegisterForThreadedWork)
        s->RegisterForThreadedWork(&P2DecodeQueue::Work, queue, &queue->mRegistration);
    return queue;
}

uint32_t P2DecodeQueue::Release()
{
    // fetch_sub returns the count before the subtraction, so a previous value of 1 gives 0 here
    // and deletes the object.
    const uint32_t left = mCount.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

QDR::Result P2DecodeQueue::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return QDR::kResultNotSupported;
    if (iid == kIID || iid == QDR::QDRUnknown::kIID) {
        AddRef();
        *out = this;
        return QDR::kSuccess;
    }
    *out = nullptr;
    return QDR::kResultNotSupported;
}

P2DecodeQueue* P2DecodeQueue::Self()
{
    AddRef();
    return this;
}

P2DecodeQueue::~P2DecodeQueue()
{
    if (const CwlThreadedWorkSuite2* s = gWorkSuite.load(); s && s->UnregisterForThreadedWork && mRegistration)
        s->UnregisterForThreadedWork(mRegistration);
    mRegistration = 0;
    MarkIdle();
}

void P2DecodeQueue::Enqueue(const P2FrameRequest& request)
{
    {
        QDR::CriticalSectionLock g(mQueueLock);
        mPending.push_back(std::make_unique<P2FrameRequest>(request));
    }
    const CwlThreadedWorkSuite2* s = gWorkSuite.load();
    if (s && s->QueueThreadedWork) {
        // The reference is taken before queueing because a worker may run Work, including its
        // Release, before QueueThreadedWork returns.
        AddRef();
        if (s->QueueThreadedWork(mRegistration) != 0)
            Release(); // no run will give it back
    }
}

void P2DecodeQueue::CancelRequest(const P2FrameRequest& request)
{
    QDR::CriticalSectionLock g(mQueueLock);
    // Removes only the first match, so a duplicate request stays queued. The run already scheduled
    // still happens and may find the list empty.
    for (auto it = mPending.begin(); it != mPending.end(); ++it) {
        const P2FrameRequest& r = **it;
        if (r.segment && request.segment && r.segment->videoSource == request.segment->videoSource &&
            r.frame == request.frame) {
            mPending.erase(it);
            return;
        }
    }
}

void P2DecodeQueue::FlushClip(const DataSourceRef& videoSource)
{
    {
        QDR::CriticalSectionLock g(mQueueLock);
        for (auto it = mPending.begin(); it != mPending.end();) {
            if ((*it)->segment && (*it)->segment->videoSource == videoSource)
                it = mPending.erase(it);
            else
                ++it;
        }
    }
    // Pending requests for the clip are gone, but one taken earlier may still be decoding; mIdle
    // does not say for which clip.
    if (mIdle.load() != 0)
        return;
    std::unique_lock<std::mutex> lock(mIdleMutex);
    if (mIdle.load() != 0)
        return;
    ++mIdleWaiters;
    const uint32_t generation = mIdleGeneration;
    // Waits for a change of generation rather than for mIdle, since another Step could set mIdle
    // back to 0 before this thread wakes.
    mIdleCondition.wait(lock, [&] { return mIdleGeneration != generation; });
    --mIdleWaiters;
}

void P2DecodeQueue::Work(void* instance)
{
    auto* queue = static_cast<P2DecodeQueue*>(instance);
    queue->Step();
    // This may delete the queue, so nothing may touch it afterwards.
    queue->Release();
}

void P2DecodeQueue::Step()
{
    // 1.
    for (uint8_t v = mIdle.load(); !mIdle.compare_exchange_weak(v, 0);) {
    }
    // 2.
    std::unique_ptr<P2FrameRequest> request;
    {
        QDR::CriticalSectionLock g(mQueueLock);
        if (!mPending.empty()) {
            // Moving the request out under the lock lets the decode run without blocking Enqueue;
            // from here CancelRequest can no longer find it.
            request = std::move(mPending.front());
            mPending.pop_front();
        }
    }
    // 3.
    if (request) {
        try {
            Execute(*request);
        } catch (...) {
            // A worker reports nothing: the frame is simply not cached.
        }
    }
    // 4.
    MarkIdle();
}

void P2DecodeQueue::MarkIdle()
{
    uint8_t busy = 0;
    // Only the change from 0 to 1 goes on to wake waiters; a call when already idle does nothing.
    if (!mIdle.compare_exchange_strong(busy, 1))
        return;
    std::lock_guard<std::mutex> lock(mIdleMutex);
    if (mIdleWaiters > 0) {
        ++mIdleGeneration;
        mIdleCondition.notify_all();
    }
}

void P2DecodeQueue::Execute(const P2FrameRequest& r)
{
    if (!r.segment || !r.cache || !r.creator || !r.vovi)
        return;
    // 1.
    const CwlVOviCacheFormat wanted{r.width, r.height, r.pixelFormat};
    CwlVOviHandle cached = nullptr;
    // A frame already in the cache needs no decode; the handle from the lookup is disposed of at
    // once.
    if (r.cache->FindFrame(r.fileKey, r.streamIndex, r.frame, 1, &wanted, &cached, 0, 0) >= 0) {
        if (cached)
            r.vovi->DisposeFrame(cached);
        return;
    }
    FrameFacts facts;
    facts.creator = r.creator;
    facts.vovi = r.vovi;
    facts.frameBytes = r.frameBytes;
    facts.kind = r.kind;
    facts.pixelFormat = r.pixelFormat;
    facts.fieldsDoubled = r.fieldsDoubled;
    facts.aspectNum = r.aspectNum;
    facts.aspectDen = r.aspectDen;
    facts.decoder = r.decoder;
    // With doubled fields the clip's start is halved to match r.frame: firstFrame 100 and frame 57
    // give 57 - 50 = 7.
    const int64_t inSegment = r.frame - (r.fieldsDoubled ? r.segment->clip.firstFrame / 2 : r.segment->clip.firstFrame);
    void* out = nullptr;
    int32_t result;
    {
        // Held through a pointer because clipLock is optional; the scope ends it before the cache
        // is updated.
        std::unique_ptr<QDR::CriticalSectionLock> hold;
        if (r.clipLock)
            hold = std::make_unique<QDR::CriticalSectionLock>(*r.clipLock);
        if (r.decoder)
            result = DecodeIntraFrame(facts, *r.segment, inSegment, &out, r.fullSize);
        else
            result = DeliverDvFrame(facts, *r.segment, inSegment, &out, r.width, r.height, r.pixelFormat);
    }
    if (result == 0 && out) {
        r.cache->AddFrame(r.fileKey, r.streamIndex, out, r.frame, 0, 0);
        r.vovi->DisposeFrame(out);
    }
}

} // namespace P2In

// The export video renderer and the preview frame renderer.
#include <condition_variable>
#include <mutex>

#include "QDR/ObjectImpl.h"
#include "Render.h"
#include "Renderers.h"
#include "qelcore/Threads.h"

namespace Zq {

using qelmediatypes::FrameRate;
using qelmediatypes::TickTime;

namespace {

// One executor serves every FrameRenderer in the process. The static local is built on the first
// call, and the language makes that construction thread-safe, so RequestFrame needs no lock around
// it.
zereviz::threads::AsyncThreadedExecutorPtr RenderExecutor()
{
    static zereviz::threads::AsyncThreadedExecutorPtr sExecutor = zereviz::threads::CreateCPUBoundExecutor();
    return sExecutor;
}

// Keeps a source, a rate and a per-frame callback, and renders on the caller's thread through
// RenderSource. SetSequence and SetVideoSegments fill the same three fields, so the later call
// replaces the earlier one whole. mLock covers only the fields and is never held while a frame is
// rendered or the callback runs.
class ExportVideoRenderer : public QDR::ObjectImpl<ExportVideoRenderer, IExportVideoRenderer> {
public:
    void SetSequence(BE::ISequenceRef sequence, FrameRate rate, FrameCallback onFrame) override
    {
        std::lock_guard<std::mutex> g(mLock);
        // The sequence is stored as a plain object reference, so one field holds either kind of
        // source. A null sequence leaves the source empty.
        mSource = ObjectRef(sequence ? static_cast<QDR::QDRUnknown*>(sequence.Get()) : nullptr);
        mRate = rate;
        mOnFrame = std::move(onFrame);
    }
    void SetVideoSegments(ObjectRef segments, FrameRate rate, FrameCallback onFrame) override
    {
        std::lock_guard<std::mutex> g(mLock);
        mSource = std::move(segments);
        mRate = rate;
        mOnFrame = std::move(onFrame);
    }
    void Reserved6() override {}
    void SetRenderOption(int32_t kind, bool on, uint32_t value) override
    {
        std::lock_guard<std::mutex> g(mLock);
        mOptionKind = kind;
        mOptionOn = on;
        mOptionValue = value;
    }
    void SetRenderFlag(bool on) override
    {
        std::lock_guard<std::mutex> g(mLock);
        mFlag = on;
    }
    void Reserved9() override {}
    void Reserved10() override {}
    void Reserved11() override {}
    void Reserved12() override {}
    void Reserved13() override {}
    void Reserved14() override {}
    void Reserved15() override {}
    // Starts the count again from zero. After this call, two successful RenderFrame calls and one
    // failed one make GetRendererQueryAnswer return 2.
    void BeginRendererQuery() override
    {
        std::lock_guard<std::mutex> g(mLock);
        mQuery = true;
        mQueryFrames = 0;
    }
    bool HasRendererQueryAnswer() override
    {
        std::lock_guard<std::mutex> g(mLock);
        // True only once a query was begun and at least one frame has rendered since then.
        return mQuery && mQueryFrames > 0;
    }
    int32_t GetRendererQueryAnswer() override
    {
        std::lock_guard<std::mutex> g(mLock);
        return mQueryFrames;
    }
    QDR::Result RenderFrame(TickTime time, const RenderRequest& request, VideoFrameRef& out) override
    {
        // Source, rate and callback are copied under one lock, so a setter running at the same
        // time affects the next frame and cannot mix old and new values in this one.
        ObjectRef source;
        FrameRate rate;
        FrameCallback onFrame;
        {
            std::lock_guard<std::mutex> g(mLock);
            source = mSource;
            rate = mRate;
            onFrame = mOnFrame;
        }
        const QDR::Result r = render::RenderSource(source, time, rate, request, out);
        // A failed render returns before the count and the callback, so both see successful frames
        // only.
        if (r < 0)
            return r;
        {
            std::lock_guard<std::mutex> g(mLock);
            if (mQuery)
                ++mQueryFrames;
        }
        // Runs on the calling thread with mLock released. The mutex is not recursive, so a
        // callback that used a setter or getter of this renderer would deadlock if the lock were
        // still held.
        if (onFrame)
            onFrame(out, time);
        return r;
    }
    FrameRate GetFrameRate() override
    {
        std::lock_guard<std::mutex> g(mLock);
        return mRate;
    }

private:
    std::mutex mLock;
    ObjectRef mSource;
    FrameRate mRate;
    FrameCallback mOnFrame;
    int32_t mOptionKind = 0;
    bool mOptionOn = false, mFlag = false, mQuery = false;
    uint32_t mOptionValue = 0;
    int32_t mQueryFrames = 0;
};

// One request of the frame renderer, shared by the caller and the worker:
// whichever comes second decides who answers.
struct Pending {
    // Guards the fields below. The worker sets done and reads deferred in one locked step, and the
    // caller tests done and sets deferred in another, so exactly one of them delivers the answer.
    std::mutex lock;
    std::condition_variable cv;
    bool done = false, deferred = false;
    QDR::Result result = 0;
    VideoFrameRef frame;
};

// Renders on the shared executor while the caller waits for a limited time. The setters store
// state that RequestFrame copies for each request, so changing the rectangle, quality, field type
// or client does not touch requests already queued.
class FrameRenderer : public QDR::ObjectImpl<FrameRenderer, IFrameRenderer> {
public:
    void BeginRequest() override {}
    void SetFrameRect(const BE::FrameRect& rect, qelmediatypes::PixelAspectRatio par) override
    {
        std::lock_guard<std::mutex> g(mLock);
        mRect = rect;
        mPar = par;
    }
    void SetRenderQuality(int32_t quality) override
    {
        std::lock_guard<std::mutex> g(mLock);
        mQuality = quality;
    }
    void SetFieldType(qelmediatypes::FieldType field) override
    {
        std::lock_guard<std::mutex> g(mLock);
        mField = field;
    }
    void SetFieldProcessing(int32_t mode) override
    {
        std::lock_guard<std::mutex> g(mLock);
        mFieldProcessing = mode;
    }
    void SetClient(IRenderFrameClientRef client) override
    {
        std::lock_guard<std::mutex> g(mLock);
        mClient = std::move(client);
    }
    void Reserved8() override {}
    void Reserved9() override {}
    void Reserved10() override {}
    void Reserved11() override {}
    void Reserved12() override {}
    void Reserved14() override {}
    void Reserved16() override {}
    void Reserved18() override {}
    void Reserved19() override {}
    void Reserved21() override {}
    void SetOptionA(int32_t value) override
    {
        std::lock_guard<std::mutex> g(mLock);
        mOptionA = value;
    }
    void SetOptionB(int32_t value) override
    {
        std::lock_guard<std::mutex> g(mLock);
        mOptionB = value;
    }
    int32_t GetFieldProcessing() override
    {
        std::lock_guard<std::mutex> g(mLock);
        return mFieldProcessing;
    }
    qelmediatypes::FieldType GetFieldType() override
    {
        std::lock_guard<std::mutex> g(mLock);
        return mField;
    }
    int32_t GetOptionA() override
    {
        std::lock_guard<std::mutex> g(mLock);
        return mOptionA;
    }
    int32_t GetOptionB() override
    {
        std::lock_guard<std::mutex> g(mLock);
        return mOptionB;
    }
    // Queues the render and then waits. A negative waitMs waits until the frame is done, and 0
    // only looks whether it already is. With waitMs 50, a frame ready after 30 ms comes back in
    // outFrame, while one that takes 80 ms sets outDeferred and reaches the client later with the
    // same context.
    QDR::Result RequestFrame(TickTime time, const FrameRate& rate, ObjectRef source,
                             const std::vector<qelmediatypes::PixelFormat>& formats, int32_t, int32_t waitMs,
                             void* context, VideoFrameRef& outFrame, bool& outDeferred) override
    {
        // Both outputs are reset first, so each early return leaves no frame and no promise of
        // one.
        outFrame = nullptr;
        outDeferred = false;
        if (!source)
            return kResultNothingToRender;
        RenderRequest req;
        IRenderFrameClientRef client;
        {
            std::lock_guard<std::mutex> g(mLock);
            req.width = mRect.Width();
            req.height = mRect.Height();
            req.pixelAspectRatio = mPar;
            req.quality = mQuality;
            // Field types outside 0 to 2 are rendered as 0, though GetFieldType still returns the
            // value that was set.
            req.fieldType = mField < 0 || mField > 2 ? 0 : mField;
            client = mClient;
        }
        req.pixelFormats = formats;
        auto pending = std::make_shared<Pending>();
        // Everything is captured by value. The caller may have returned before the worker runs, so
        // the shared Pending and the references to source and client must keep their objects
        // alive.
        const bool queued = RenderExecutor()->CallAsync([pending, time, rate, source, req, client, context] {
            VideoFrameRef frame;
            const QDR::Result r = render::RenderSource(source, time, rate, req, frame);
            bool answerLater;
            {
                std::lock_guard<std::mutex> g(pending->lock);
                pending->done = true;
                pending->result = r;
                pending->frame = frame;
                // Copied out under the lock so that the client can be called after it is released.
                answerLater = pending->deferred;
                pending->cv.notify_all();
            }
            if (answerLater && client) {
                // A success code without a frame is reported to the client as a failure.
                if (r >= 0 && frame)
                    client->FrameReady(context, ObjectRef(), time, frame);
                else
                    client->RequestFailed(context);
            }
        });
        if (!queued)
            return kResultBadRenderRequest;
        std::unique_lock<std::mutex> l(pending->lock);
        // The predicate is checked before sleeping and after each wake-up, so a worker that
        // finished early or a spurious wake-up does no harm. Both waits return with the lock held
        // again.
        if (waitMs < 0)
            pending->cv.wait(l, [&] { return pending->done; });
        else
            pending->cv.wait_for(l, std::chrono::milliseconds(waitMs), [&] { return pending->done; });
        // From here to the setting of deferred the lock stays held, so the worker cannot finish
        // between the test and the promise.
        if (pending->done) {
            if (pending->result < 0)
                return pending->result;
            outFrame = pending->frame;
            return QDR::kSuccess;
        }
        // With deferred left false, the worker still completes the render, but its result is
        // dropped.
        if (!client)
            return kResultBadRenderRequest; // nobody could be told later
        pending->deferred = true;
        outDeferred = true;
        return QDR::kSuccess;
    }

private:
    std::mutex mLock;
    BE::FrameRect mRect;
    qelmediatypes::PixelAspectRatio mPar;
    int32_t mQuality = 3, mFieldProcessing = 0, mOptionA = 0, mOptionB = 0;
    qelmediatypes::FieldType mField = 0;
    IRenderFrameClientRef mClient;
};

} // namespace

namespace detail {
void CreateExportVideoRenderer(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    // The local reference holds the new object while its primary unknown is handed to the caller.
    QDR::InterfaceRef<ExportVideoRenderer> r(new ExportVideoRenderer);
    out = ObjectRef(r->PrimaryUnknown());
}
void CreateFrameRenderer(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    QDR::InterfaceRef<FrameRenderer> r(new FrameRenderer);
    out = ObjectRef(r->PrimaryUnknown());
}
IExportVideoRendererRef NewExportVideoRenderer() { return IExportVideoRendererRef(new ExportVideoRenderer); }
} // namespace detail

} // namespace Zq

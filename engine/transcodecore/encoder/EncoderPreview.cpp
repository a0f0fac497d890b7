// The encoder preview: asynchronous frames through the preview frame
// renderer, delivered on the main thread, and the scaled copy of the
// export session's current frame.
#include "transcodecore/EncoderPreview.h"

#include <cmath>

#include "FrameKit/FrameKit.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/UILoop.h"

namespace TranscodeCore {

using qelmediatypes::TickTime;

namespace {

// One asynchronous request: whoever ends it frees it.
struct RequestContext {
    PreviewFrameCallback callback;
};

template <class T>
T& Need(T& ref)
{
    if (!ref)
        throw QDR::NullInterfaceException();
    return ref;
}

// The frame reference travels with the call and goes when it has run.
void PostToMainThread(PreviewFrameCallback callback, TickTime time, FK::VideoFrameRef frame)
{
    QDR::AsyncCallFromMainThread(
        [callback = std::move(callback), time, frame = std::move(frame)]() { callback(time, frame); });
}

void DeliverFrame(void* context, TickTime time, FK::VideoFrameRef frame)
{
    if (!context)
        return;
    auto* request = static_cast<RequestContext*>(context);
    PostToMainThread(request->callback, time, std::move(frame));
    delete request;
}

void DropRequest(void* context) { delete static_cast<RequestContext*>(context); }

class RendererClient : public QDR::ObjectImpl<RendererClient, Zq::IRenderFrameClient> {
public:
    void FrameReady(void* context, Zq::ObjectRef, TickTime time, FK::VideoFrameRef frame) override
    {
        DeliverFrame(context, time, std::move(frame));
    }
    void RequestAbandoned(void* context) override { DropRequest(context); }
    void RequestFailed(void* context) override { DropRequest(context); }
};

QDR::InterfaceRef<BE::IVideoSegmentProvider> VideoTrackGroup(BE::ISequenceRef& sequence)
{
    auto group = QDR::QueryInterfaceRef<BE::IVideoSegmentProvider>(
        Need(sequence)->GetTrackGroup(BE::kMediaType_Video).Get_NoThrow());
    return Need(group);
}

} // namespace

EncoderPreview::EncoderPreview()
    : mRenderer(QDR::CreateClassInstanceRef<Zq::IFrameRenderer>(Zq::kFrameRendererClassID)),
      mClient(QDR::MakeObject<RendererClient>())
{
}

EncoderPreview::~EncoderPreview()
{
    mRenderer = nullptr;
    mExportSession = nullptr;
    mSequence = nullptr;
}

void EncoderPreview::Initialize(BE::ISequenceRef sequence, Zq::IExporterRef exportSession)
{
    mSequence = std::move(sequence);
    mExportSession = std::move(exportSession);
    mFrameRect = VideoTrackGroup(mSequence)->GetFrameRect();
}

qelmediatypes::FrameRate EncoderPreview::GetFrameRate() { return Need(mSequence)->GetVideoFrameRate(); }
qelmediatypes::PixelAspectRatio EncoderPreview::GetPixelAspectRatio() { return Need(mSequence)->GetPixelAspectRatio(); }
qelmediatypes::FieldType EncoderPreview::GetFieldType() { return Need(mSequence)->GetFieldType(); }

void EncoderPreview::RequestFrame(TickTime time, PreviewFrameCallback callback)
{
    Need(mRenderer)->BeginRequest();
    BE::ISequenceRef sequence = mSequence;
    auto group = VideoTrackGroup(sequence);
    mRenderer->SetFrameRect(mFrameRect, group->GetPixelAspectRatio());
    mRenderer->SetFieldProcessing(1);
    mRenderer->SetFieldType(sequence->GetFieldType());
    mRenderer->SetRenderQuality(2);
    mRenderer->SetClient(mClient);

    auto* context = new RequestContext{callback};
    FK::VideoFrameRef frame;
    bool deferred = false;
    const QDR::Result result =
        mRenderer->RequestFrame(time, sequence->GetVideoFrameRate(), Zq::ObjectRef(group.Get_NoThrow()),
                                {Kvx::kPixelFormat_BGRA_4444_8u}, 0, 1000, context, frame, deferred);
    if (frame)
        DeliverFrame(context, time, std::move(frame));
    else if (result < 0)
        // A refused request is never answered through the client.
        DropRequest(context);
}

FrameBufferRef EncoderPreview::GetPreviewFrame(const BE::FrameRect& rect,
                                               qelmediatypes::PixelAspectRatio pixelAspectRatio)
{
    QDR::InterfaceRef<QDR::QDRUnknown> held;
    Need(mExportSession)->GetPreviewFrame(held);
    auto frame = QDR::QueryInterfaceRef<Kvx::IVideoFrame>(held.Get_NoThrow());
    if (!frame)
        return {};
    const Kvx::FrameRect bounds = frame->GetBounds();
    const float p = float(frame->GetPixelAspectRatio().ToDouble());
    const float w = float(bounds.Width());
    const float h = float(bounds.Height());
    const float d = w * p;
    float th = float(rect.Height());
    float tw = d * th / h;
    if (tw > float(rect.Width())) {
        tw = float(rect.Width());
        th = tw * h / d;
    }
    // A frame without area gives no sizes to make a frame of.
    if (!(std::isfinite(tw) && std::isfinite(th)) || tw < 1.0f || th < 1.0f || tw > 65535.0f || th > 65535.0f)
        return {};
    FK::VideoFrameRef scaled;
    if (FK::CreateVideoFrame(scaled, Kvx::kPixelFormat_BGRA_4444_8u, int32_t(tw), int32_t(th), pixelAspectRatio, true,
                             false) < 0 ||
        !scaled)
        return {};
    if (FK::FrameKitManipulators::CopyFrame(frame, scaled, 2) < 0)
        return {};
    return QDR::QueryInterfaceRef<Kvx::IFrameBuffer>(scaled.Get_NoThrow());
}

void EncoderPreview::FrameReady(void* context, Zq::ObjectRef, TickTime time, FK::VideoFrameRef frame)
{
    DeliverFrame(context, time, std::move(frame));
}
void EncoderPreview::RequestAbandoned(void* context) { DropRequest(context); }
void EncoderPreview::RequestFailed(void* context) { DropRequest(context); }

} // namespace TranscodeCore

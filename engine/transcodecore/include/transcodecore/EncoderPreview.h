// The encoder preview: frames of one sequence for the user interface, asked
// of the preview frame renderer and handed to the caller on the main
// thread, and a scaled copy of the frame the export session holds.
#pragma once

#include <functional>

#include "QDR/ObjectImpl.h"
#include "VisionRender/VisionRender.h"
#include "transcodecore/EngineConstants.h"
#include "writerhost/Exporter.h"

namespace TranscodeCore {

// Called on the main thread with the time asked for and its frame.
using PreviewFrameCallback = std::function<void(qelmediatypes::TickTime, FK::VideoFrameRef)>;
using FrameBufferRef = QDR::InterfaceRef<Kvx::IFrameBuffer>;

class IEncoderPreview : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IEncoderPreview;
    virtual BE::FrameRect GetFrameRect() = 0;                          // 4
    virtual qelmediatypes::FrameRate GetFrameRate() = 0;               // 5
    virtual qelmediatypes::PixelAspectRatio GetPixelAspectRatio() = 0; // 6
    // The sequence's field type: its accessor after the two above.
    virtual qelmediatypes::FieldType GetFieldType() = 0;                                        // 7
    virtual void RequestFrame(qelmediatypes::TickTime time, PreviewFrameCallback callback) = 0; // 8
    // A new frame fitted into rect, or null.
    virtual FrameBufferRef GetPreviewFrame(const BE::FrameRect& rect,
                                           qelmediatypes::PixelAspectRatio pixelAspectRatio) = 0; // 9
    virtual QDR::InterfaceRef<IEncoderPreview> GetSelfReference() = 0;                            // 10
    virtual void Initialize(BE::ISequenceRef sequence, Zq::IExporterRef exportSession) = 0;       // 11
};
using IEncoderPreviewRef = QDR::InterfaceRef<IEncoderPreview>;

class TRANSCODECORE_EXPORT EncoderPreview
    : public QDR::ObjectImpl<EncoderPreview, IEncoderPreview, Zq::IRenderFrameClient, QDR::IWeakReferenceCapable> {
public:
    EncoderPreview();

    BE::FrameRect GetFrameRect() override { return mFrameRect; }
    qelmediatypes::FrameRate GetFrameRate() override;
    qelmediatypes::PixelAspectRatio GetPixelAspectRatio() override;
    qelmediatypes::FieldType GetFieldType() override;
    void RequestFrame(qelmediatypes::TickTime time, PreviewFrameCallback callback) override;
    FrameBufferRef GetPreviewFrame(const BE::FrameRect& rect,
                                   qelmediatypes::PixelAspectRatio pixelAspectRatio) override;
    QDR::InterfaceRef<IEncoderPreview> GetSelfReference() override { return IEncoderPreviewRef(this); }
    void Initialize(BE::ISequenceRef sequence, Zq::IExporterRef exportSession) override;

    // Zq::IRenderFrameClient
    void FrameReady(void* context, Zq::ObjectRef reserved, qelmediatypes::TickTime time,
                    FK::VideoFrameRef frame) override;
    void RequestAbandoned(void* context) override;
    void RequestFailed(void* context) override;

protected:
    ~EncoderPreview() override;

private:
    BE::ISequenceRef mSequence;
    Zq::IExporterRef mExportSession;
    Zq::IFrameRendererRef mRenderer;
    BE::FrameRect mFrameRect;
    // What the renderer calls back: the same answers as this object's own
    // client face, without a reference back to the preview (the renderer
    // keeps its client, and the preview keeps the renderer).
    Zq::IRenderFrameClientRef mClient;
};

} // namespace TranscodeCore

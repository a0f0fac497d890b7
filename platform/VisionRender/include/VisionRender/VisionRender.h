// The video renderer library: renders frames of sequences (and of the
// video segments of a track group or clip) from the media model, for
// exports (the export video renderer and the Sequence Render Suite), for
// previews (the frame renderer), and makes bitmap media of single frames.
// It also names the match names of the built-in effects and converts clip
// audio in rate and channels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BE/Sequence.h"
#include "FrameKit/FrameKit.h"
#include "Kvx/GuidLiteral.h"
#include "sdk/HostMediaSuites.h"

namespace Zq {

// Match names of the built-in effects.
inline constexpr char kMatchnameMotion[] = "KF.KSTV Motion";
inline constexpr char kMatchnameOpacity[] = "KF.KSTV Opacity";
inline constexpr char kMatchnameProcamp[] = "KF.KSTV ProcAmp";
inline constexpr char kVelmarMatchName[] = "KF.KSTV Velmar";

inline constexpr QDR::CLSID kVideoRendererClassID = Kvx::detail::MakeGuid("347D9FBB-E192-4BC5-8975-402DCE72C2CC");
inline constexpr QDR::IID kIID_IExportVideoRenderer = Kvx::detail::MakeGuid("6DE16D8C-0F0C-4CC0-AFE5-8D9AB18DF536");
inline constexpr QDR::CLSID kFrameRendererClassID = Kvx::detail::MakeGuid("6593E8B4-4082-48a4-A816-D02043C80893");
inline constexpr QDR::IID kIID_IFrameRenderer = Kvx::detail::MakeGuid("C2608A2C-265D-494A-9106-AA8E794703BD");
inline constexpr QDR::IID kIID_IRenderFrameClient = Kvx::detail::MakeGuid("2ACAACC3-000F-4E80-9949-B7F58E3ACC32");
// The export session's face through which renderers are made for it.
inline constexpr QDR::IID kIID_IVideoRenderContainer = Kvx::detail::MakeGuid("639A008D-0EFC-46F9-8609-1D5673379003");

using VideoFrameRef = FK::VideoFrameRef;
using ObjectRef = QDR::InterfaceRef<QDR::QDRUnknown>;

// Results of rendering.
inline constexpr QDR::Result kResultNothingToRender = int32_t(0xA0120001);  // no sequence or segments
inline constexpr QDR::Result kResultBadRenderRequest = int32_t(0xA0120002); // size or formats unusable
inline constexpr QDR::Result kResultSourceFailed = int32_t(0xA0120003);     // the importer gave no frame

// The last frame render of this process that failed: the step that failed
// ("importing the frame", "the effect <match name>", "the pixel
// conversion"), the source file where one is known, and the step's result.
// An export clears it when it starts and reads it when it fails, so that its
// message says where the render failed.
struct RenderFailure {
    std::string step;
    zereviz::UTF16String file;
    QDR::Result result = 0;
};
void ClearLastRenderFailure();
bool GetLastRenderFailure(RenderFailure& out);

// What one render delivers.
struct RenderRequest {
    std::vector<qelmediatypes::PixelFormat> pixelFormats; // accepted, best first; empty: 8-bit BGRA
    int32_t width = 0, height = 0;                        // 0: the sequence's own size
    qelmediatypes::PixelAspectRatio pixelAspectRatio;
    int32_t quality = 3;
    qelmediatypes::FieldType fieldType = qelmediatypes::kFieldType_Progressive;
};

// Called with each frame an export renderer delivers and its time.
using FrameCallback = std::function<void(VideoFrameRef, qelmediatypes::TickTime)>;

// The video renderer an export session makes (kVideoRendererClassID).
class IExportVideoRenderer : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IExportVideoRenderer;
    virtual void SetSequence(BE::ISequenceRef sequence, qelmediatypes::FrameRate rate, FrameCallback onFrame) = 0; // 4
    virtual void SetVideoSegments(ObjectRef segments, qelmediatypes::FrameRate rate, FrameCallback onFrame) = 0;   // 5
    virtual void Reserved6() = 0;                                                                                  // 6
    // Kept for the session's values; they do not change the pictures.
    virtual void SetRenderOption(int32_t kind, bool on, uint32_t value) = 0; // 7
    virtual void SetRenderFlag(bool on) = 0;                                 // 8
    virtual void Reserved9() = 0;
    virtual void Reserved10() = 0;
    virtual void Reserved11() = 0;
    virtual void Reserved12() = 0;
    virtual void Reserved13() = 0;
    virtual void Reserved14() = 0;
    virtual void Reserved15() = 0;
    // The renderer query: begun, then whether it has an answer, then the
    // answer (the number of frames rendered since it began).
    virtual void BeginRendererQuery() = 0;        // 16
    virtual bool HasRendererQueryAnswer() = 0;    // 17
    virtual int32_t GetRendererQueryAnswer() = 0; // 18
    // One frame at a sequence time.
    virtual QDR::Result RenderFrame(qelmediatypes::TickTime time, const RenderRequest& request,
                                    VideoFrameRef& out) = 0; // 19
    virtual qelmediatypes::FrameRate GetFrameRate() = 0;     // 20
};
using IExportVideoRendererRef = QDR::InterfaceRef<IExportVideoRenderer>;

// The export session's face through which the Sequence Render Suite makes
// and releases renderers for it. Declared once here: every session that
// answers kIID_IVideoRenderContainer implements this class.
class IVideoRenderContainer : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IVideoRenderContainer;
    virtual void CreateFrameRenderer(ObjectRef& out, const qelmediatypes::FrameRate& rate) = 0; // 4
    virtual void ReleaseFrameRenderer(ObjectRef renderer) = 0;                                  // 5
};

// How a preview frame renderer answers a request that it did not finish
// at once. Called on the renderer's threads.
class IRenderFrameClient : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IRenderFrameClient;
    virtual void FrameReady(void* context, ObjectRef reserved, qelmediatypes::TickTime time,
                            VideoFrameRef frame) = 0; // 4
    // The request is given back unfinished: abandoned, or failed.
    virtual void RequestAbandoned(void* context) = 0; // 5
    virtual void RequestFailed(void* context) = 0;    // 6
};
using IRenderFrameClientRef = QDR::InterfaceRef<IRenderFrameClient>;

// The preview frame renderer (kFrameRendererClassID). A request is answered
// at once when the frame is done within the request's wait (in ms), else
// later through the client.
class IFrameRenderer : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IFrameRenderer;
    // The frame of `source` (a sequence, the video segments of a track
    // group, a clip or a video source) at `time`. 0 with outFrame set when
    // answered at once; 0 with outFrame empty when the client will be
    // called with `context`; negative on failure (the client is not called).
    virtual QDR::Result RequestFrame(qelmediatypes::TickTime time, const qelmediatypes::FrameRate& rate,
                                     ObjectRef source, const std::vector<qelmediatypes::PixelFormat>& pixelFormats,
                                     int32_t priority, int32_t waitMilliseconds, void* context, VideoFrameRef& outFrame,
                                     bool& outDeferred) = 0; // 4
    // Made before each request: drops what an earlier one left.
    virtual void BeginRequest() = 0;                          // 5
    virtual void SetRenderQuality(int32_t quality) = 0;       // 6
    virtual void SetClient(IRenderFrameClientRef client) = 0; // 7
    virtual void Reserved8() = 0;
    virtual void Reserved9() = 0;
    virtual void Reserved10() = 0;
    virtual void Reserved11() = 0;
    virtual void Reserved12() = 0;
    // The field processing (deinterlace) mode.
    virtual void SetFieldProcessing(int32_t mode) = 0; // 13
    virtual void Reserved14() = 0;
    virtual void SetFrameRect(const BE::FrameRect& rect, qelmediatypes::PixelAspectRatio pixelAspect) = 0; // 15
    virtual void Reserved16() = 0;
    virtual void SetFieldType(qelmediatypes::FieldType field) = 0; // 17
    virtual void Reserved18() = 0;
    virtual void Reserved19() = 0;
    // Two options kept for their callers; they do not change the pictures.
    virtual void SetOptionA(int32_t value) = 0; // 20
    virtual void Reserved21() = 0;
    virtual void SetOptionB(int32_t value) = 0; // 22
    // What the renderer was given (callers' checks).
    virtual int32_t GetFieldProcessing() = 0;            // 23
    virtual qelmediatypes::FieldType GetFieldType() = 0; // 24
    virtual int32_t GetOptionA() = 0;                    // 25
    virtual int32_t GetOptionB() = 0;                    // 26
};
using IFrameRendererRef = QDR::InterfaceRef<IFrameRenderer>;

namespace VisionRender {
// Counted: the first Initialize registers the two renderer classes and the
// Sequence Render Suite; the last Shutdown removes the classes.
int Initialize();
int Shutdown();
int GetInitializeCount();

// Turns the exporter IDs of the Sequence Render Suite into their export
// sessions. By default the plug-in loader's callback-instance map when it
// is linked into the process; tests and hosts may set their own.
using ExporterResolver = std::function<ObjectRef(int32_t)>;
void SetExporterResolver(ExporterResolver resolver);

const SequenceRenderSuite3* GetSequenceRenderSuite();

// One frame of a sequence, rendered now (what the renderers use).
QDR::Result RenderSequenceFrame(const BE::ISequenceRef& sequence, qelmediatypes::TickTime time,
                                const RenderRequest& request, VideoFrameRef& out);
} // namespace VisionRender

// Frames for the times of a bitmap media; without one the media shows its
// frame at every time.
struct BitmapMediaCallbacks {
    std::function<VideoFrameRef(qelmediatypes::TickTime)> frameAtTime;
};

// Media information of one still frame, for a sequence built on it. Empty
// for an empty frame.
BE::Deprecated::IMediaInfoRef CreateBitmapMedia(const VideoFrameRef& frame, const BitmapMediaCallbacks* callbacks,
                                                const zereviz::UTF16String& name);

// Reads a media's audio at another rate and channel count: rate through
// SoundRender's resampler (high quality, delay compensated, so output
// frame 0 is source frame 0), channels through its channel mixes (mono
// spreads to both front channels at full level). Reads that follow each
// other continue the filter; any other position starts it again.
class ClipAudioReader {
public:
    ClipAudioReader(BE::IAudioSourceRef source, qelmediatypes::FrameRate outRate, uint32_t outChannels);
    ~ClipAudioReader();
    // `frames` output frames from output frame `position` into `channels`.
    QDR::Result Read(int64_t position, uint32_t frames, float* const* channels);

private:
    struct State;
    std::unique_ptr<State> mState;
};

} // namespace Zq

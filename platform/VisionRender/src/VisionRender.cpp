// Start-up and shut-down, bitmap media and the clip audio reader.
#include "VisionRender/VisionRender.h"

#include <mutex>

#include "HoneybellSupport/HoneybellSupport.h"
#include "QDR/ClassFactory.h"
#include "QDR/ObjectImpl.h"
#include "Render.h"
#include "Renderers.h"
#include "SR/AudioStreamConverter.h"

#ifdef QVT_VISIONRENDER_HAVE_PLUGLOADER
#include "plugloader/CallbackInstanceID.h"
#endif

namespace Zq {

using qelmediatypes::FrameRate;
using qelmediatypes::TickTime;

namespace VisionRender {

namespace {
// Held through the whole of Initialize and Shutdown, not just the counting, so a second caller
// cannot return while the first is still registering the classes.
std::mutex sInitLock;
int sInitCount = 0;
} // namespace

int Initialize()
{
    std::lock_guard<std::mutex> g(sInitLock);
    // Only the step from 0 to 1 registers. Two Initialize calls leave the count at 2 with one
    // registration, and it then takes two Shutdown calls to undo it.
    if (sInitCount++ == 0) {
        QDR::ClassFactory::RegisterQDRClass(kVideoRendererClassID, "kVideoRendererClassID", "Zq::ExportVideoRenderer",
                                            &detail::CreateExportVideoRenderer, &QDR::QDRGetClassCategories);
        QDR::ClassFactory::RegisterQDRClass(kFrameRendererClassID, "kFrameRendererClassID", "Zq::FrameRenderer",
                                            &detail::CreateFrameRenderer, &QDR::QDRGetClassCategories);
        HoneybellSupport::RegisterSuite(kFwlSequenceRenderSuite, kFwlSequenceRenderSuiteVersion,
                                        GetSequenceRenderSuite());
#ifdef QVT_VISIONRENDER_HAVE_PLUGLOADER
        // Compiled only when the plug-in loader is part of the build; the resolver turns a
        // callback instance ID into the object it stands for.
        SetExporterResolver([](int32_t id) { return GetRefFromCallbackInstanceID(id); });
#endif
    }
    return 0;
}

int Shutdown()
{
    std::lock_guard<std::mutex> g(sInitLock);
    // A surplus Shutdown is ignored. If the count went to -1, the next Initialize would not see 0
    // and would skip the registration.
    if (sInitCount == 0)
        return 0;
    if (--sInitCount == 0) {
        QDR::ClassFactory::UnregisterQDRClass(kVideoRendererClassID);
        QDR::ClassFactory::UnregisterQDRClass(kFrameRendererClassID);
    }
    return 0;
}

int GetInitializeCount()
{
    std::lock_guard<std::mutex> g(sInitLock);
    return sInitCount;
}

QDR::Result RenderSequenceFrame(const BE::ISequenceRef& sequence, TickTime time, const RenderRequest& request,
                                VideoFrameRef& out)
{
    // Must come before the call below, which reads the frame rate through the sequence. The
    // caller's frame is left untouched on this path.
    if (!sequence)
        return kResultNothingToRender;
    // The sequence goes in as a plain object together with its own video frame rate, so the
    // renderer gets a rate to go with the time.
    return render::RenderSource(ObjectRef(static_cast<QDR::QDRUnknown*>(sequence.Get())), time,
                                sequence->GetVideoFrameRate(), request, out);
}

} // namespace VisionRender

namespace {

// One still frame as an importer instance and its media information.
class BitmapMedia : public QDR::ObjectImpl<BitmapMedia, BE::IImporterInstance, BE::Deprecated::IMediaInfo> {
public:
    // The frame must not be null: the methods below use it unchecked, and CreateBitmapMedia has
    // tested it beforehand.
    BitmapMedia(VideoFrameRef frame, BitmapMediaCallbacks callbacks, zereviz::UTF16String name)
        : mFrame(std::move(frame)), mCallbacks(std::move(callbacks)), mName(std::move(name))
    {
    }
    uint32_t GetStreamCount() override { return 1; }
    BE::MediaType GetStreamMediaType(uint32_t stream) override
    {
        return stream == 0 ? BE::kMediaType_Video : QDR::GUID{};
    }
    QDR::Result GetVideoInfo(uint32_t stream, BE::VideoStreamInfo& out) override
    {
        if (stream != 0)
            return BE::Deprecated::MediaFactory::kResultBadStream;
        // Only the size is taken from the frame's bounds. Bounds running from (10, 10) to (26, 18)
        // are reported as (0, 0, 16, 8).
        const Kvx::FrameRect b = mFrame->GetBounds();
        out.frameRate = qelmediatypes::kFrameRate_Zero;
        out.bounds = BE::FrameRect(0, 0, b.Width(), b.Height());
        out.pixelAspectRatio = mFrame->GetPixelAspectRatio();
        out.fieldType = mFrame->GetFieldType();
        // A still lasts a second in the clip made of it.
        out.duration = TickTime(1.0);
        out.isStill = true;
        out.hasAlpha = mFrame->GetAlphaChannel() != qelmediatypes::kAlphaChannel_None;
        return QDR::kSuccess;
    }
    QDR::Result GetAudioInfo(uint32_t, BE::AudioStreamInfo&) override
    {
        return BE::Deprecated::MediaFactory::kResultBadStream;
    }
    QDR::Result GetVideoFrame(uint32_t stream, TickTime time, VideoFrameRef& out) override
    {
        if (stream != 0)
            return BE::Deprecated::MediaFactory::kResultBadStream;
        // The callback is asked first and may decline by returning a null frame, in which case the
        // stored still answers. A request on stream 0 therefore succeeds either way.
        if (mCallbacks.frameAtTime) {
            if (VideoFrameRef f = mCallbacks.frameAtTime(time)) {
                out = f;
                return QDR::kSuccess;
            }
        }
        // This hands out the stored frame itself, not a copy, so a caller that wrote into it would
        // change the still for later requests.
        out = mFrame;
        return QDR::kSuccess;
    }
    QDR::Result GetAudioSamples(uint32_t, TickTime, uint32_t, float* const*) override
    {
        return BE::Deprecated::MediaFactory::kResultBadStream;
    }
    zereviz::UTF16String GetPath() override { return mName; }
    // The same object plays both roles, so the importer instance is just another reference to it.
    BE::IImporterInstanceRef GetImporterInstance() override { return BE::IImporterInstanceRef(this); }
    bool IsPending() override { return false; }

private:
    VideoFrameRef mFrame;
    BitmapMediaCallbacks mCallbacks;
    zereviz::UTF16String mName;
};

} // namespace

BE::Deprecated::IMediaInfoRef CreateBitmapMedia(const VideoFrameRef& frame, const BitmapMediaCallbacks* callbacks,
                                                const zereviz::UTF16String& name)
{
    // The null test has to come first, as the size tests read through the frame. Empty or inverted
    // bounds also give a null result, which callers must check.
    if (!frame || frame->GetBounds().Width() <= 0 || frame->GetBounds().Height() <= 0)
        return BE::Deprecated::IMediaInfoRef();
    // The callbacks are copied, so the caller's structure need not outlive this call; a null
    // pointer becomes an empty set. The local reference keeps the new object alive until the
    // returned one holds it.
    QDR::InterfaceRef<BitmapMedia> m(new BitmapMedia(frame, callbacks ? *callbacks : BitmapMediaCallbacks(), name));
    return BE::Deprecated::IMediaInfoRef(static_cast<BE::Deprecated::IMediaInfo*>(m.Get()));
}

// Doubles as the source the converter pulls from: Read passes this object to the converter, which
// calls back into ReadSource for its input.
struct ClipAudioReader::State : SR::AudioStreamSource {
    BE::IAudioSourceRef source;
    FrameRate sourceRate, outRate;
    uint32_t outChannels = 0;
    // Stays false when there is no source or the converter refuses the formats; Read then fails
    // without touching either.
    bool ready = false;
    SR::AudioStreamConverter converter;

    QDR::Result ReadSource(int64_t first, uint32_t frames, float* const* channels) override
    {
        // The position counts samples at the source's rate, not the output's: 22050 at 44100 Hz is
        // half a second.
        return source->GetSamples(TickTime(first, sourceRate), frames, channels);
    }
};

ClipAudioReader::ClipAudioReader(BE::IAudioSourceRef source, FrameRate outRate, uint32_t outChannels)
    : mState(std::make_unique<State>())
{
    mState->source = std::move(source);
    mState->outRate = outRate;
    mState->outChannels = outChannels;
    if (mState->source) {
        mState->sourceRate = mState->source->GetFrameRate();
        mState->ready = mState->converter.Initialize(
                            mState->sourceRate, uint32_t(Kvx::GetNumberOfChannels(mState->source->GetChannelType())),
                            outRate, outChannels, qelmediatypes::kRenderQuality_High, 4096) >= 0;
    }
}

// Defined here because State is complete only in this file, and destroying the pointer to it needs
// the full type.
ClipAudioReader::~ClipAudioReader() = default;

QDR::Result ClipAudioReader::Read(int64_t position, uint32_t frames, float* const* channels)
{
    State& s = *mState;
    if (!s.ready || !channels || position < 0)
        return kResultBadRenderRequest;
    // The shell is set over the caller's channel buffers, so the converted samples land there
    // directly.
    SR::AudioBufferShell out(s.outChannels);
    if (!out.SetChannels(channels, frames))
        return kResultBadRenderRequest;
    // The position counts samples at the output rate: 24000 at 48000 Hz is half a second in,
    // whatever the source's rate.
    const QDR::Result r = s.converter.Read(s, position, out);
    // Only the invalid-argument result is translated to this module's own code; other results,
    // failures from the source included, pass through as they are.
    return r == QDR::kResultInvalidArgument ? kResultBadRenderRequest : r;
}

} // namespace Zq

// Media over importer instances, their video and audio sources, clips and
// master clips.
#include <mutex>

#include "AudioImpl.h"
#include "MediaImpl.h"
#include "QDR/PathUtils.h"

namespace BE {
namespace detail {
namespace {

using qelmediatypes::TickTime;

// A video source is also the segments an export of the media reads, with
// the data lock that export takes.
class VideoSource : public QDR::ObjectImpl<VideoSource, IVideoSource, IVideoSegmentProvider, ExecutorFace,
                                           IVideoStreamInterpretation, IFrameRateInterpretation> {
public:
    // The fallback rate stands in when the stream reports none, and from then on counts as the
    // file's own rate: GetOriginalFrameRate and GetFileFrameRate return it too. A still image
    // keeps its missing rate.
    VideoSource(IImporterInstanceRef importer, uint32_t stream, VideoStreamInfo info, FrameRate fallback)
        : mImporter(std::move(importer)), mStream(stream), mInfo(info)
    {
        if (mInfo.frameRate.GetTicksPerFrame() <= 0 && !mInfo.isStill)
            mInfo.frameRate = fallback;
    }

    // An explicit override wins over pulldown removal, and both win over the file's rate.
    FrameRate GetFrameRate() override
    {
        if (mOverrideRate)
            return mRate;
        // Removing pulldown turns five frames into four, so each lasts 5/4 as long: 1000 ticks per
        // frame become 1250. Multiplying before dividing keeps the precision. A missing rate is
        // skipped, as there is nothing to scale.
        if (mRemovePulldown && mInfo.frameRate.GetTicksPerFrame() > 0)
            return FrameRate::Create(mInfo.frameRate.GetTicksPerFrame() * 5 / 4);
        return mInfo.frameRate;
    }
    FrameRate GetOriginalFrameRate() override { return mInfo.frameRate; }
    FrameRect GetFrameBounds() override { return mInfo.bounds; }
    FrameRect GetFrameRect() override { return mInfo.bounds; }
    qelmediatypes::PixelAspectRatio GetPixelAspectRatio() override
    {
        // The file's value is left as it is, so switching the override off brings it back.
        return mOverridePAR ? mPAR : mInfo.pixelAspectRatio;
    }
    qelmediatypes::FieldType GetFieldType() override { return mOverrideField ? mField : mInfo.fieldType; }
    // The frames stay; a new rate stretches the time they take.
    TickTime GetDuration() override
    {
        // The duration is counted in whole original frames and laid out again at the current rate:
        // 100000 ticks at 1000 per frame are 100 frames, which take 125000 ticks at 1250. Part of
        // a frame is dropped, as 100500 also gives 100.
        const int64_t original = mInfo.frameRate.GetTicksPerFrame();
        const int64_t now = GetFrameRate().GetTicksPerFrame();
        // Without two usable rates there is nothing to divide by, as with a still. Equal rates
        // return early too, so an unchanged source keeps its exact duration, part frames included.
        if (original <= 0 || now <= 0 || original == now)
            return mInfo.duration;
        return TickTime::TicksToTime(mInfo.duration.GetTicks() / original * now);
    }
    bool IsStill() override { return mInfo.isStill; }
    bool IsStillSequence() override { return mInfo.isStillSequence; }
    bool GetRemovePulldown() override { return mRemovePulldown; }
    bool GetIgnoreAlpha() override { return mIgnoreAlpha; }
    bool GetInvertAlpha() override { return mInvertAlpha; }

    IActionRef CreateSetRemovePulldownAction(bool on) override { return Setter(&VideoSource::mRemovePulldown, on); }
    // The flag and the rate travel in one action, so a single undo restores both. The rate is
    // stored even when the flag is off, but then has no effect on GetFrameRate.
    IActionRef CreateSetFrameRateAction(bool override, FrameRate rate) override
    {
        return Pair(&VideoSource::mOverrideRate, override, &VideoSource::mRate, rate);
    }
    IActionRef CreateSetPixelAspectRatioAction(bool override, qelmediatypes::PixelAspectRatio par) override
    {
        return Pair(&VideoSource::mOverridePAR, override, &VideoSource::mPAR, par);
    }
    IActionRef CreateSetFieldTypeAction(bool override, qelmediatypes::FieldType fieldType) override
    {
        return Pair(&VideoSource::mOverrideField, override, &VideoSource::mField, fieldType);
    }
    IActionRef CreateSetIgnoreAlphaAction(bool on) override { return Setter(&VideoSource::mIgnoreAlpha, on); }
    IActionRef CreateSetInvertAlphaAction(bool on) override { return Setter(&VideoSource::mInvertAlpha, on); }
    // The time goes to the importer as given and its result comes back unchanged. The alpha, field
    // and aspect settings are not applied here; the reader has to query them.
    QDR::Result GetFrame(TickTime time, VideoFrameRef& out) override
    {
        return mImporter->GetVideoFrame(mStream, time, out);
    }

    bool IsPixelAspectRatioOverridden() override { return mOverridePAR; }
    qelmediatypes::PixelAspectRatio GetFilePixelAspectRatio() override { return mInfo.pixelAspectRatio; }
    // This is the stored override whether or not it is in force; IsPixelAspectRatioOverridden
    // tells which. The field type and frame rate pairs below work the same way.
    qelmediatypes::PixelAspectRatio GetOverridingPixelAspectRatio() override { return mPAR; }
    bool IsFieldTypeOverridden() override { return mOverrideField; }
    qelmediatypes::FieldType GetFileFieldType() override { return mInfo.fieldType; }
    qelmediatypes::FieldType GetOverridingFieldType() override { return mField; }
    bool IsPulldownRemoved() override { return mRemovePulldown; }
    bool IsPulldownRemovable() override { return mInfo.pulldownRemovable; }
    bool IsAlphaIgnored() override { return mIgnoreAlpha; }
    bool IsAlphaInverted() override { return mInvertAlpha; }

    bool IsFrameRateOverridden() override { return mOverrideRate; }
    FrameRate GetFileFrameRate() override { return mInfo.frameRate; }
    FrameRate GetOverridingFrameRate() override { return mRate; }

    bool HasProxies() const { return mInfo.hasProxies; }

private:
    // Builds an undoable action for any single member, named by a member pointer. The reference it
    // captures keeps the source alive as long as the action.
    template <class T>
    IActionRef Setter(T VideoSource::*member, T value)
    {
        QDR::InterfaceRef<VideoSource> self(this);
        return MakeSetAction<T>([self, member] { return (*self).*member; },
                                [self, member](const T& v) { (*self).*member = v; }, value);
    }
    // Reads and writes the flag and its value as one pair, so undo cannot restore one without the
    // other.
    template <class T>
    IActionRef Pair(bool VideoSource::*flag, bool on, T VideoSource::*member, T value)
    {
        QDR::InterfaceRef<VideoSource> self(this);
        using P = std::pair<bool, T>;
        return MakeSetAction<P>([self, flag, member] { return P((*self).*flag, (*self).*member); },
                                [self, flag, member](const P& v) {
                                    (*self).*flag = v.first;
                                    (*self).*member = v.second;
                                },
                                P(on, value));
    }

    IImporterInstanceRef mImporter;
    uint32_t mStream;
    VideoStreamInfo mInfo;
    // These start switched off, so a new source reports what its stream says until an action
    // changes it.
    bool mRemovePulldown = false, mIgnoreAlpha = false, mInvertAlpha = false;
    bool mOverrideRate = false, mOverridePAR = false, mOverrideField = false;
    FrameRate mRate;
    qelmediatypes::PixelAspectRatio mPAR;
    qelmediatypes::FieldType mField = 0;
};

// An audio source is also the audio generator an export of the media
// reads.
class AudioSource : public QDR::ObjectImpl<AudioSource, IAudioSource, IAudioGenerator, ExecutorFace> {
public:
    AudioSource(IImporterInstanceRef importer, uint32_t stream, AudioStreamInfo info)
        : mImporter(std::move(importer)), mStream(stream), mInfo(info)
    {
    }
    // For audio the frame rate is the sample rate. An override changes only what is reported here;
    // GetDuration keeps the stream's own length.
    FrameRate GetFrameRate() override { return mOverride ? mRate : mInfo.sampleRate; }
    Kvx::AudioChannelType GetChannelType() override { return mInfo.channelType; }
    TickTime GetDuration() override { return mInfo.duration; }
    QDR::InterfaceRef<IAudioRenderable> GetAudioRenderable() override
    {
#if BE_HAVE_SOUNDRENDER
        // The cast is needed because the class has several interface bases. The renderable is
        // built over this source, not over a copy.
        return CreateSourceRenderable(IAudioSourceRef(static_cast<IAudioSource*>(this)));
#else
        return {}; // built without the audio renderer library
#endif
    }
    // As with the video source, flag and rate are changed and undone together.
    IActionRef CreateSetFrameRateAction(bool override, FrameRate rate) override
    {
        QDR::InterfaceRef<AudioSource> self(this);
        using P = std::pair<bool, FrameRate>;
        return MakeSetAction<P>([self] { return P(self->mOverride, self->mRate); },
                                [self](const P& v) {
                                    self->mOverride = v.first;
                                    self->mRate = v.second;
                                },
                                P(override, rate));
    }
    // Start, frame count and channel buffers are passed on as they are, so the caller must supply
    // buffers that hold the requested number of frames per channel.
    QDR::Result GetSamples(TickTime start, uint32_t frames, float* const* channels) override
    {
        return mImporter->GetAudioSamples(mStream, start, frames, channels);
    }

private:
    IImporterInstanceRef mImporter;
    uint32_t mStream;
    AudioStreamInfo mInfo;
    bool mOverride = false;
    FrameRate mRate;
};

// Ties one stream of a file to its source. CreateFileMedia fills in a video or an audio source,
// not both, and guarantees that mInfo is set, which the path, pending and importer calls rely on.
class Media : public QDR::ObjectImpl<Media, IMedia, Deprecated::IMedia> {
public:
    Media(Deprecated::IMediaInfoRef info, uint32_t stream, MediaType type, IVideoSourceRef video, IAudioSourceRef audio,
          Kvx::BinaryData xmp)
        : mInfo(std::move(info)), mStream(stream), mType(type), mVideo(std::move(video)), mAudio(std::move(audio)),
          mXMP(std::move(xmp))
    {
    }
    TickTime GetDuration() override
    {
        // The video source answers first, so an override of its frame rate shows up in the length
        // of the media. Without any source the duration is zero.
        return mVideo ? mVideo->GetDuration() : mAudio ? mAudio->GetDuration() : qelmediatypes::kTime_Zero;
    }
    zereviz::UTF16String GetPath() override { return mInfo->GetPath(); }
    Deprecated::IMediaInfoRef GetMediaInfo() override { return mInfo; }
    uint32_t GetStreamIndex() override { return mStream; }
    MediaType GetMediaType() override { return mType; }
    IVideoSourceRef GetVideoSource() override { return mVideo; }
    IAudioSourceRef GetAudioSource() override { return mAudio; }
    // The result is empty unless the type is video or audio and a source of that type exists.
    // Callers query the returned object for the interface they need.
    ObjectRef GetSource(MediaType type) override
    {
        if (type == kMediaType_Video && mVideo)
            return ObjectRef(static_cast<QDR::QDRUnknown*>(mVideo.Get()));
        if (type == kMediaType_Audio && mAudio)
            return ObjectRef(static_cast<QDR::QDRUnknown*>(mAudio.Get()));
        return {};
    }
    bool IsPending() override { return mInfo->IsPending(); }
    const Kvx::BinaryData& GetXMP() override { return mXMP; }
    IImporterInstanceRef GetImporterInstance() override { return mInfo->GetImporterInstance(); }
    TickTime GetStartTime() override { return mStartTime; }

    ObjectRef GetStream(MediaType type) override { return GetSource(type); }
    // A still sequence is also marked as still but plays over time, so it does not count as a
    // still image and its frame rate can be changed.
    bool IsStillImage() override { return mVideo && mVideo->IsStill() && !mVideo->IsStillSequence(); }
    bool IsFrameRateChangeable() override { return mVideo && !IsStillImage(); }
    TickTime GetMediaDuration() override { return GetDuration(); }

    // Open because CreateFileMedia sets it after construction. It stays zero for audio.
    TickTime mStartTime = qelmediatypes::kTime_Zero;

private:
    Deprecated::IMediaInfoRef mInfo;
    uint32_t mStream;
    MediaType mType;
    IVideoSourceRef mVideo;
    IAudioSourceRef mAudio;
    Kvx::BinaryData mXMP;
};

} // namespace

// ---- clips

IMasterClipRef Clip::GetMasterClip()
{
    // Empty when the clip has no owner, so callers must check even for a clip they got from a
    // master clip earlier.
    return mOwner ? IMasterClipRef(static_cast<IMasterClip*>(mOwner)) : IMasterClipRef();
}

// The clip's own media decides. A clip without media takes the end time of its owner's sequence,
// which is how clips over a sequence get their length, and without either it is zero.
TickTime Clip::GetDuration()
{
    if (mMedia)
        return mMedia->GetDuration();
    if (mOwner && mOwner->Sequence())
        return mOwner->Sequence()->GetEndTime();
    return qelmediatypes::kTime_Zero;
}

// Only the flag on this clip changes; the other clips of the same master clip keep theirs.
IActionRef Clip::CreateSetFrameBlendingAction(bool on)
{
    QDR::InterfaceRef<Clip> self(this);
    return MakeSetAction<bool>([self] { return self->mFrameBlending; }, [self](bool v) { self->mFrameBlending = v; },
                               on);
}

IActionRef Clip::CreateSetScaleToFrameSizeAction(bool on)
{
    QDR::InterfaceRef<Clip> self(this);
    return MakeSetAction<bool>([self] { return self->mScaleToFrameSize; },
                               [self](bool v) { self->mScaleToFrameSize = v; }, on);
}

// A clip has no markers of its own here: all clips of one master clip answer with the owner's
// list.
IMarkersRef Clip::GetMarkers() { return mOwner ? mOwner->GetMarkers() : IMarkersRef(); }

// Only the VideoSource class knows about proxies, so a clip without media, with audio only or with
// another kind of video source answers false.
bool Clip::HasProxies()
{
    auto* video = mMedia ? dynamic_cast<VideoSource*>(mMedia->GetVideoSource().Get_NoThrow()) : nullptr;
    return video && video->HasProxies();
}

// Makes one clip for each media that is present. Empty entries stay in mMedia but get no clip, so
// a position in the media list need not match a position among the clips.
MasterClip::MasterClip(std::vector<IMediaRef> media, int32_t timeDisplay)
    : mMedia(std::move(media)), mTimeDisplay(timeDisplay)
{
    for (const IMediaRef& m : mMedia) {
        if (!m)
            continue;
        // The first media that yields a file name gives the clip its name; later ones do not
        // change it.
        if (mName.empty())
            mName = QDR::PathUtils::GetFullFilePart(m->GetPath());
        mClips.push_back(QDR::MakeObject<Clip>(this, m->GetMediaType(), m));
    }
}

// The sequence must not be empty, because its name and time display are read at once;
// CreateMasterClip checks this beforehand.
MasterClip::MasterClip(ISequenceRef sequence, ISourceFactoryRef factory)
    : mSequence(std::move(sequence)), mSourceFactory(std::move(factory))
{
    mName = mSequence->GetName();
    mTimeDisplay = mSequence->GetTimeDisplay();
    // Exactly one video and one audio clip, both without media, so that Clip::GetDuration falls
    // through to the sequence.
    mClips.push_back(QDR::MakeObject<Clip>(this, kMediaType_Video, IMediaRef()));
    mClips.push_back(QDR::MakeObject<Clip>(this, kMediaType_Audio, IMediaRef()));
}

MasterClip::~MasterClip()
{
    // A clip handed out by GetClip can outlive its master clip. The clips refer back to this
    // object, so they are detached before it goes away.
    for (auto& c : mClips)
        c->Detach();
}

IActionRef MasterClip::CreateSetNameAction(const zereviz::UTF16String& name)
{
    QDR::InterfaceRef<MasterClip> self(this);
    return MakeSetAction<zereviz::UTF16String>([self] { return self->mName; },
                                               [self](const zereviz::UTF16String& v) { self->mName = v; }, name);
}

// Each comparison adds 1 or 0, so the sum is the number of clips of that type.
uint32_t MasterClip::GetClipCount(MediaType type)
{
    uint32_t n = 0;
    for (auto& c : mClips)
        n += c->GetMediaType() == type;
    return n;
}

// The index counts only clips of the given type, because the decrement runs only after the type
// matched. With video, audio, audio and audio index 1, the first audio clip lowers it to 0 and the
// second is returned. An index too high gives an empty reference.
IClipRef MasterClip::GetClip(MediaType type, uint32_t index)
{
    for (auto& c : mClips)
        if (c->GetMediaType() == type && index-- == 0)
            return IClipRef(static_cast<IClip*>(c.Get()));
    return {};
}

// The longest clip decides, and a master clip without clips has zero duration.
TickTime MasterClip::GetDuration()
{
    TickTime d = qelmediatypes::kTime_Zero;
    for (auto& c : mClips)
        d = std::max(d, c->GetDuration());
    return d;
}

MasterClip* AsMasterClip(const IMasterClipRef& clip) { return dynamic_cast<MasterClip*>(clip.Get_NoThrow()); }

} // namespace detail

namespace MasterClipFactory {
IMasterClipRef CreateMasterClip(const std::vector<IMediaRef>& media, int32_t timeDisplay)
{
    return IMasterClipRef(static_cast<IMasterClip*>(new detail::MasterClip(media, timeDisplay)));
}
// An empty sequence gives an empty result instead of a master clip, since the constructor reads
// from the sequence straight away.
IMasterClipRef CreateMasterClip(const ISequenceRef& sequence, ISourceFactoryRef sourceFactory)
{
    if (!sequence)
        return {};
    return IMasterClipRef(static_cast<IMasterClip*>(new detail::MasterClip(sequence, std::move(sourceFactory))));
}
} // namespace MasterClipFactory

namespace MasterClipUtils {
IMediaRef GetDeprecatedMedia(const IMasterClipRef& clip, uint32_t index)
{
    return clip ? clip->GetMedia(index) : IMediaRef();
}
// Empty for an empty clip, for one made from media and for another implementation of the
// interface.
ISequenceRef GetSequence(const IMasterClipRef& clip)
{
    detail::MasterClip* impl = detail::AsMasterClip(clip);
    return impl ? impl->Sequence() : ISequenceRef();
}
// 0 means no clip, 2 a clip over a sequence and 1 everything else, which includes master clips of
// another class because GetSequence finds nothing in them.
int32_t GetContentType(const IMasterClipRef& clip)
{
    if (!clip)
        return 0;
    return GetSequence(clip) ? 2 : 1;
}
// Uses only the first clip of the type. The result is empty when there is none or when it does not
// offer IContent.
IContentRef GetContent(const IMasterClipRef& clip, MediaType type)
{
    IClipRef one = clip ? clip->GetClip(type, 0) : IClipRef();
    return one ? QDR::QueryInterfaceRef<IContent>(one) : IContentRef();
}
} // namespace MasterClipUtils

namespace Deprecated::MediaFactory {
// Builds media for one stream of an imported file. The unnamed parameters have no effect, and the
// rate serves only as the fallback for a video stream that reports none.
QDR::Result CreateFileMedia(const IMediaInfoRef& info, const Kvx::BinaryData& xmp,
                            const std::map<zereviz::UTF16String, zereviz::UTF16String>&, FrameRate rate, bool, bool,
                            int32_t, int32_t streamIndex, IMediaRef& outMedia)
{
    // Cleared first, so every failure below leaves the caller with an empty reference and not an
    // old one.
    outMedia = nullptr;
    if (!info)
        return QDR::kResultInvalidArgument;
    IImporterInstanceRef importer = info->GetImporterInstance();
    if (!importer)
        return kResultNoImporter;
    // The sign is tested before the conversion to unsigned, which would turn -1 into a very large
    // index.
    if (streamIndex < 0 || uint32_t(streamIndex) >= importer->GetStreamCount())
        return kResultBadStream;
    const uint32_t stream = uint32_t(streamIndex);
    const MediaType type = importer->GetStreamMediaType(stream);
    IVideoSourceRef video;
    IAudioSourceRef audio;
    TickTime start = qelmediatypes::kTime_Zero;
    if (type == kMediaType_Video) {
        VideoStreamInfo vi;
        // Negative results are failures and go back to the caller as they are; zero and positive
        // ones let the work go on.
        if (const QDR::Result r = importer->GetVideoInfo(stream, vi); r < 0)
            return r;
        // The start time comes only from video information, so audio media starts at zero.
        start = vi.startTime;
        video = IVideoSourceRef(static_cast<IVideoSource*>(new detail::VideoSource(importer, stream, vi, rate)));
    } else if (type == kMediaType_Audio) {
        AudioStreamInfo ai;
        if (const QDR::Result r = importer->GetAudioInfo(stream, ai); r < 0)
            return r;
        audio = IAudioSourceRef(static_cast<IAudioSource*>(new detail::AudioSource(importer, stream, ai)));
    } else {
        // A stream that is neither video nor audio is refused the same way as an index out of
        // range.
        return kResultBadStream;
    }
    auto media = QDR::MakeObject<detail::Media>(info, stream, type, video, audio, xmp);
    // Set before the reference is given out, so no caller sees the media with a provisional start
    // time.
    media->mStartTime = start;
    outMedia = IMediaRef(media.Get());
    return QDR::kSuccess;
}
} // namespace Deprecated::MediaFactory

} // namespace BE

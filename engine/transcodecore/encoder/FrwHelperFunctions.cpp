// Sources into media information, master clips and sequences; footage
// interpretation, the drop-frame test and frame rounding.
#include "transcodecore/MediaHelpers.h"

#include <cmath>

#include "BE/Action.h"
#include "BE/Backend.h"
#include "IngestHost/ImporterFactory.h"
#include "IngestHost/SourceMetadata.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "qelcore/Error.h"
#include "qelcore/Localizer.h"
#include "transcodecore/FootageOverrideSettings.h"

namespace TranscodeCore {

using qelmediatypes::FrameRate;
using qelmediatypes::TickTime;

namespace {

constexpr char kSourceFile[] = "FrwHelperFunctions";

// These defaults are what both import routes of CreateMediaInfoFromPath pass on.
// CreateProxySequenceForMasterClip has its own set, with 48000 audio instead of 32000, so a change
// here does not reach new sequences.
const FrameRate kDefaultVideoRate = qelmediatypes::kFrameRate_VideoNTSC;
const FrameRate kDefaultAudioRate = qelmediatypes::kFrameRate_Audio32000;
const BE::FrameRect kDefaultFrameRect(0, 0, 720, 480);
const qelmediatypes::PixelAspectRatio kDefaultPixelAspect = qelmediatypes::kPixelAspectRatio_DVNTSC;

template <class T, class U>
QDR::InterfaceRef<T> Require(const QDR::InterfaceRef<U>& from)
{
    // For interfaces the caller cannot do without. Where an absent interface is a normal case, the
    // code calls QueryInterfaceRef itself and tests the result.
    auto out = QDR::QueryInterfaceRef<T>(from.Get_NoThrow());
    if (!out)
        throw QDR::NullInterfaceException();
    return out;
}

BE::ISourceFactoryRef NewSourceFactory()
{
    return QDR::CreateClassInstanceRef<BE::ISourceFactory>(kSourceFactoryClassID);
}

BE::ICompoundActionRef NewCompoundAction()
{
    auto compound = QDR::CreateClassInstanceRef<BE::ICompoundAction>(BE::kCompoundActionClassID);
    if (!compound)
        throw QDR::NullInterfaceException();
    return compound;
}

// The first media of the clip of that type.
BE::IMediaRef MediaOfType(const BE::IMasterClipRef& clip, BE::MediaType type)
{
    // The number of media is never asked for: the first empty reference marks the end. An empty
    // result therefore means that no media of this type came before it.
    for (uint32_t i = 0;; ++i) {
        BE::IMediaRef media = BE::MasterClipUtils::GetDeprecatedMedia(clip, i);
        if (!media)
            return {};
        if (media->GetMediaType() == type)
            return media;
    }
}

// The Backend preferences' still-image rate, when one is set.
bool StillImageDefaultRate(FrameRate& out)
{
    // On either false return, out is untouched. Callers pass in a zero rate and depend on that to
    // see whether a preference replaced it.
    auto prefs = QDR::QueryInterfaceRef<BE::IPropertyMap>(BE::GetBackend().Get_NoThrow());
    if (!prefs)
        return false;
    BE::SerializeableValue<int64_t> ticks;
    if (!prefs->GetValue(BE::kPrefsStillImagesDefaultFramerate, ticks))
        return false;
    out = FrameRate::Create(ticks.GetValue());
    return true;
}

void PrepareAudioStream(const BE::IMediaRef& media, const Kvx::BinaryData&)
{
    // CreateFileMedia may report success and still give no media. This check turns that into an
    // exception before the empty reference can reach the clip's media list.
    if (!media)
        throw QDR::NullInterfaceException();
    // The importer host reads audio at random access: its importer
    // instances have no stream to start, so nothing follows the check.
    BE::IAudioSourceRef audio = media->GetAudioSource();
    BE::IImporterInstanceRef source = media->GetImporterInstance();
    (void)audio;
    (void)source;
}

bool IsSyntheticMediaPath(const zereviz::UTF16String& path)
{
    // When the service cannot be created the answer is false, so the path is treated as an
    // ordinary file. This asks the importer about a path, while IsSyntheticFileName only compares
    // the prefix.
    auto synthetic = QDR::CreateClassInstanceRef<Zq::ISyntheticImporter>(kImporterServiceClassID);
    return synthetic && synthetic->IsSyntheticMediaPath(path);
}

// The fallback is used when GetValue reports that it has no value for the key; a stored false is
// returned as false.
bool ReadBool(BE::IPropertyMap& map, const BE::Key& key, bool fallback)
{
    BE::SerializeableValue<bool> v;
    return map.GetValue(key, v) ? v.GetValue() : fallback;
}

bool IsTimecodeDisplay(int32_t display)
{
    // A range test on the constants' numeric order: whatever is numbered between the two ends
    // counts as timecode. The frame count display is ruled out by name, wherever its number falls.
    return display >= qelmediatypes::kTimeDisplay_24Timecode && display <= qelmediatypes::kTimeDisplay_23976Timecode &&
           display != qelmediatypes::kTimeDisplay_Frames;
}

} // namespace

// ---- the tokenizer ------------------------------------------------------------------

NextToken::NextToken(zereviz::UTF16String source, zereviz::UTF16String delimiters, bool skipEmpty)
    : mSource(std::move(source)), mDelimiters(std::move(delimiters)), mSkipEmpty(skipEmpty)
{
    // An empty source starts out finished, so the first call already returns an empty token.
    if (mSource.empty())
        mPosition = kNone;
}

zereviz::UTF16String NextToken::operator()()
{
    // Once finished, each further call returns an empty string. Without mSkipEmpty that looks the
    // same as an empty field in the middle, so callers have to know how many fields they expect.
    if (mPosition == kNone)
        return {};
    const size_t end = mSource.find_first_of(mDelimiters, mPosition);
    if (end == zereviz::UTF16String::npos) {
        zereviz::UTF16String token = mSource.substr(mPosition);
        mPosition = kNone;
        return token;
    }
    zereviz::UTF16String token = mSource.substr(mPosition, end - mPosition);
    mPosition = end + 1;
    // Skips the run of delimiters after a token: "a::b" gives "a", "b" with mSkipEmpty and "a",
    // "", "b" without. A delimiter at the very start is not covered, so ":a" yields an empty token
    // first in both modes.
    if (mSkipEmpty)
        while (mPosition < mSource.size() && mDelimiters.find(mSource[mPosition]) != zereviz::UTF16String::npos)
            ++mPosition;
    // A trailing delimiter adds no empty token at the end: for "a:" the position moves to 2, the
    // size of the string, and the tokenizer is finished after "a".
    if (mPosition >= mSource.size())
        mPosition = kNone;
    return token;
}

// ---- sources ----------------------------------------------------------------------------

bool IsSyntheticFileName(const zereviz::UTF16String& name)
{
    // Matches only at the start of the name and is case-sensitive. A name that consists of the
    // prefix alone also passes.
    return name.size() >= kSyntheticImporterPrefix.size() &&
           name.compare(0, kSyntheticImporterPrefix.size(), kSyntheticImporterPrefix) == 0;
}

QDR::Result CreateMediaInfoFromPath(const zereviz::UTF16String& name, Kvx::BinaryData& outXMP,
                                    PropertyTextMap& outProperties, BE::Deprecated::IMediaInfoRef& outInfo)
{
    // The factory is not tested at once, because the two routes need different interfaces. The
    // synthetic route checks the one it queries for, the file route checks the factory itself.
    auto factory = QDR::CreateClassInstanceRef<Zq::IImporterFactory>(kImporterServiceClassID);
    if (IsSyntheticFileName(name)) {
        // The fields after the first colon become the arguments: "Synthetic:A:B" gives first = "A"
        // and second = "B". With "Synthetic:A" second is empty, and that is passed on as it is.
        NextToken next(name, u":", true);
        next(); // "Synthetic"
        const zereviz::UTF16String first = next();
        const zereviz::UTF16String second = next();
        auto synthetic = QDR::QueryInterfaceRef<Zq::ISyntheticImporter>(factory.Get_NoThrow());
        if (!synthetic)
            throw QDR::NullInterfaceException();
        return synthetic->CreateSyntheticMediaInfo(first, second, kDefaultVideoRate, kDefaultAudioRate,
                                                   kDefaultFrameRect, kDefaultPixelAspect, outXMP, outProperties,
                                                   outInfo, u"dummy");
    }
    if (!factory)
        throw QDR::NullInterfaceException();
    bool pending = false;
    return factory->OpenFile(name, kDefaultVideoRate, kDefaultAudioRate, kDefaultFrameRect, kDefaultPixelAspect, false,
                             pending, outInfo, outXMP, outProperties, true);
}

QDR::Result ReadXMPDataFromFilePath(const zereviz::UTF16String& path, Kvx::BinaryData& outXMP)
{
    Kvx::BinaryData packet;
    PropertyTextMap properties;
    BE::Deprecated::IMediaInfoRef info;
    // Opening the file fills packet, which GetXMP then takes as its source. The properties are
    // needed only for the call and are dropped.
    const QDR::Result r = CreateMediaInfoFromPath(path, packet, properties, info);
    if (r < 0)
        return r;
    // Media information without the XMP interface is not an error: the result of opening is
    // returned and outXMP stays as the caller passed it.
    if (auto xmp = QDR::QueryInterfaceRef<BE::IMediaInfoXMP>(info.Get_NoThrow()))
        return xmp->GetXMP(packet, 0, 0, outXMP);
    return r;
}

QDR::Result CreateMasterClipFromMediaInfo(const BE::Deprecated::IMediaInfoRef& info, const Kvx::BinaryData& xmp,
                                          BE::IMasterClipRef& outClip)
{
    QDR::Result result = QDR::kSuccess;
    std::vector<BE::IMediaRef> media;
    bool allEmpty = true;
    const PropertyTextMap noProperties;
    // Each stream becomes one media of the clip. A stream that cannot be opened is skipped, so the
    // others still get their turn. The caller must pass a non-empty info.
    for (uint32_t stream = 0; stream < info->GetStreamCount(); ++stream) {
        BE::IMediaRef one;
        result = BE::Deprecated::MediaFactory::CreateFileMedia(
            info, xmp, noProperties, qelmediatypes::kFrameRate_VideoNTSC, false, false, -1, int32_t(stream), one);
        if (result < 0)
            continue;
        PrepareAudioStream(one, xmp);
        media.push_back(one);
        // One stream with a length settles it: durations of 0, 0 and 5 clear the flag at the
        // third, and it is never set again.
        if (allEmpty)
            allEmpty = one->GetDuration() == qelmediatypes::kTime_Zero;
    }
    // Also reached when there are no streams or none could be opened, since the flag starts as
    // true. Those cases report kResultNoContent, not the stream's own error.
    if (allEmpty)
        return kResultNoContent;
    if (result >= 0)
        outClip = BE::MasterClipFactory::CreateMasterClip(media, qelmediatypes::kTimeDisplay_Frames);
    return result;
}

QDR::Result CreateMasterClipFromFilePath(const zereviz::UTF16String& path, BE::IMasterClipRef& outClip)
{
    Kvx::BinaryData packet;
    PropertyTextMap properties;
    BE::Deprecated::IMediaInfoRef info;
    const QDR::Result r = CreateMediaInfoFromPath(path, packet, properties, info);
    if (r < 0)
        return r;
    return CreateMasterClipFromMediaInfo(info, packet, outClip);
}

QDR::Result CreateSequenceFromMediaInfo(const BE::Deprecated::IMediaInfoRef& info, const Kvx::BinaryData& xmp,
                                        BE::ISequenceRef& outSequence, BE::IMasterClipRef& outClip,
                                        const QDR::InterfaceRef<FootageOverrideSettings>& overrides,
                                        qelmediatypes::FieldType fieldType)
{
    // Cleared first, so that after a failed clip creation the caller does not find an older clip
    // here. Once a clip exists it stays in outClip, even if building the sequence fails
    // afterwards.
    outClip = nullptr;
    QDR::Result result = CreateMasterClipFromMediaInfo(info, xmp, outClip);
    if (result >= 0 && outClip) {
        // The overrides must go in before the sequence is made: CreateProxySequenceForMasterClip
        // takes frame rate, pixel aspect and field type from the clip's video source, which these
        // settings change.
        if (overrides)
            SetInterpretFootageSettings(outClip, overrides->mOverrideFrameRate, overrides->mFrameRate,
                                        overrides->mOverridePixelAspectRatio, overrides->mPixelAspectRatio,
                                        overrides->mOverrideFieldType, overrides->mFieldType, overrides->mIgnoreAlpha,
                                        overrides->mInvertAlpha, overrides->mRemovePulldown);
        outSequence = CreateProxySequenceForMasterClip(outClip, fieldType);
        if (!outSequence) {
            result = kResultOperationFailed;
        } else {
            result = AddMasterClipToSequence(outClip, outSequence);
            // A sequence that did not get its clip is dropped, not handed out half-built.
            if (result < 0)
                outSequence = nullptr;
        }
    }
    // Ensures that a success code never comes back with an empty outSequence, for instance when
    // clip creation succeeded but produced no clip.
    if (!outSequence && result >= 0)
        result = kResultOperationFailed;
    return result;
}

QDR::Result CreateSequenceFromMediaInfo(const BE::Deprecated::IMediaInfoRef& info, const Kvx::BinaryData& xmp,
                                        BE::ISequenceRef& outSequence)
{
    BE::IMasterClipRef clip;
    // kFieldType_Any states no preference, so a source that reports no definite field type ends up
    // progressive.
    return CreateSequenceFromMediaInfo(info, xmp, outSequence, clip, nullptr, qelmediatypes::kFieldType_Any);
}

BE::ISequenceRef CreateProxySequenceForMasterClip(const BE::IMasterClipRef& clip, qelmediatypes::FieldType fieldType)
{
    zereviz::config::CheckInputContract(bool(clip), "inMasterClip != NULL", kSourceFile, 295);
    // A clip that already has a sequence gets that one back, and fieldType and everything below
    // are ignored.
    if (BE::ISequenceRef own = BE::MasterClipUtils::GetSequence(clip))
        return own;

    // Starting values for whatever the clip lacks. An audio-only clip gets a 720 by 480 NTSC
    // sequence with the lower field first, and a silent one gets stereo at 48000.
    FrameRate videoRate = qelmediatypes::kFrameRate_VideoNTSC;
    BE::FrameRect rect(0, 0, 720, 480);
    qelmediatypes::PixelAspectRatio pixelAspect = qelmediatypes::kPixelAspectRatio_DVNTSC;
    qelmediatypes::FieldType field = qelmediatypes::kFieldType_LowerFirst;
    FrameRate audioRate = qelmediatypes::kFrameRate_Audio48000;
    Kvx::AudioChannelType channelType = Kvx::kAudioChannelType_Stereo;
    Kvx::AudioChannelType originalChannelType = Kvx::kAudioChannelType_Stereo;

    if (clip->HasMedia(BE::kMediaType_Video)) {
        BE::IMediaRef media = MediaOfType(clip, BE::kMediaType_Video);
        if (!media)
            throw QDR::NullInterfaceException();
        BE::IVideoSourceRef video = media->GetVideoSource();
        if (!video)
            throw QDR::NullInterfaceException();
        videoRate = video->GetFrameRate();
        // A zero rate means that the source has no rate of its own, as with a still image, so the
        // preference steps in.
        if (videoRate == qelmediatypes::kFrameRate_Zero)
            StillImageDefaultRate(videoRate);
        rect = video->GetFrameBounds();
        pixelAspect = video->GetPixelAspectRatio();
        field = video->GetFieldType();
        // The caller's field type counts only when the source says kFieldType_Any: with
        // kFieldType_LowerFirst passed in, the sequence becomes lower first, and with
        // kFieldType_Any progressive. An invalid type becomes progressive whatever was passed, and
        // a definite one is kept.
        if (field == qelmediatypes::kFieldType_Any)
            field = fieldType == qelmediatypes::kFieldType_Any ? qelmediatypes::kFieldType_Progressive : fieldType;
        else if (field == qelmediatypes::kFieldType_Invalid)
            field = qelmediatypes::kFieldType_Progressive;
    }
    if (clip->HasMedia(BE::kMediaType_Audio)) {
        BE::IMediaRef media = MediaOfType(clip, BE::kMediaType_Audio);
        if (!media)
            throw QDR::NullInterfaceException();
        // A missing audio source is tolerated here, unlike a missing video source above: the
        // stereo defaults simply stay.
        if (BE::IAudioSourceRef audio = media->GetAudioSource()) {
            audioRate = audio->GetFrameRate();
            originalChannelType = audio->GetChannelType();
            channelType = originalChannelType;
            if (channelType == Kvx::kAudioChannelType_Mono)
                channelType = Kvx::kAudioChannelType_Stereo;
            else if (channelType == Kvx::kAudioChannelType_16Channel)
                channelType = Kvx::kAudioChannelType_51;
        }
    }

    BE::ISequenceRef sequence = BE::SequenceFactory::CreateSequence(
        clip->GetName(), videoRate, rect, pixelAspect, field, audioRate, channelType, NewSourceFactory(), {}, false);
    auto properties = Require<BE::IPropertyMap>(sequence);
    // Records the layout from before the mapping, since the sequence itself no longer shows it: a
    // mono clip gives a stereo sequence with mono stored under this key.
    UInt32Storage::Set(*properties, kSeqOrigMasterTrackChannelType, uint32_t(originalChannelType));
    properties->CompleteWrite(true);
    return sequence;
}

QDR::Result AddMasterClipToSequence(const BE::IMasterClipRef& clip, const BE::ISequenceRef& sequence)
{
    zereviz::config::CheckInputContract(bool(clip), "inMasterClip != NULL", kSourceFile, 422);
    zereviz::config::CheckInputContract(bool(sequence), "inSequence != NULL", kSourceFile, 423);
    // The edits are collected in one compound action and nothing is carried out until
    // ExecuteAction, so an exception while preparing leaves the sequence unchanged.
    BE::ICompoundActionRef compound = NewCompoundAction();
    auto editing = Require<BE::ISequenceEditing>(sequence);

    // Both a video and an audio track are added, whichever media the clip has. They take their
    // rates and channel type from the sequence, not from the clip.
    BE::ITrackRef video = BE::TrackFactory::CreateVideoClipTrack(sequence->GetVideoFrameRate());
    compound->AddAction(editing->CreateAddTrackAction(video));
    BE::ITrackRef audio = BE::TrackFactory::CreateAudioClipTrack(sequence->GetAudioChannelType(),
                                                                 sequence->GetAudioFrameRate(), NewSourceFactory());
    compound->AddAction(editing->CreateAddTrackAction(audio));
    BE::ITrackItemSelectionRef selection =
        BE::TrackItemSelectionFactory::CreateSelection(clip, sequence->GetVideoFrameRate(), NewSourceFactory(), false);
    if (!selection)
        throw QDR::NullInterfaceException();
    // Queued after the two tracks, so that they exist by the time the clip is inserted at time
    // zero.
    compound->AddAction(editing->CreateInsertSelectionAction(selection, qelmediatypes::kTime_Zero, {}, {}, false, false,
                                                             false, BE::kMediaType_Video));
    auto executor = Require<BE::IActionExecutor>(sequence);
    executor->ExecuteAction(Require<BE::IAction>(compound), false, false);
    return QDR::kSuccess;
}

namespace {
bool SequenceHas(const BE::ISequenceRef& sequence, BE::MediaType type)
{
    if (!sequence)
        return false;
    std::vector<BE::ITrackRef> videoTracks, audioTracks;
    if (BE::ITrackGroupRef group = sequence->GetTrackGroup(BE::kMediaType_Video))
        group->GetTracks(videoTracks);
    if (BE::ITrackGroupRef group = sequence->GetTrackGroup(BE::kMediaType_Audio))
        group->GetTracks(audioTracks);
    // A sequence with no tracks of either type answers true for video and for audio alike. If only
    // the requested type lacks tracks, the loop has nothing to visit and the answer is false.
    if (videoTracks.empty() && audioTracks.empty())
        return true;
    for (const BE::ITrackRef& track : type == BE::kMediaType_Video ? videoTracks : audioTracks) {
        std::vector<BE::ITrackItemRef> items;
        track->GetTrackItems(BE::kTrackItemList_All, items);
        // A track with a single item does not count as having content. Two tracks with one item
        // each give false; one item and two items give true.
        if (items.size() > 1)
            return true;
    }
    return false;
}
} // namespace

bool SequenceHasVideo(const BE::ISequenceRef& sequence) { return SequenceHas(sequence, BE::kMediaType_Video); }
bool SequenceHasAudio(const BE::ISequenceRef& sequence) { return SequenceHas(sequence, BE::kMediaType_Audio); }

// ---- footage interpretation -------------------------------------------------------------

QDR::Result SetInterpretFootageSettings(const BE::IMasterClipRef& clip, bool overrideFrameRate, FrameRate frameRate,
                                        bool overridePixelAspect, qelmediatypes::PixelAspectRatio pixelAspect,
                                        bool overrideFieldType, qelmediatypes::FieldType fieldType, bool ignoreAlpha,
                                        bool invertAlpha, bool removePulldown)
{
    // Looked up only to reject a clip without any media before actions are created.
    BE::IMediaRef first = BE::MasterClipUtils::GetDeprecatedMedia(clip, 0);
    if (!first)
        throw QDR::NullInterfaceException();
    BE::ICompoundActionRef compound = NewCompoundAction();
    // The original rate is the first video stream's, which need not be the
    // clip's first stream (a container may list its audio first).
    const BE::IMediaRef videoMedia = MediaOfType(clip, BE::kMediaType_Video);
    // A clip without video media throws here, even if only the audio would be affected, because
    // the audio rates below are scaled against the video rate.
    BE::IVideoSourceRef firstVideo = videoMedia ? videoMedia->GetVideoSource() : BE::IVideoSourceRef();
    if (!firstVideo)
        throw QDR::NullInterfaceException();
    // The base for scaling the audio. Pulldown removal keeps four frames of five: turning it on
    // takes 30 to 24, turning it off takes 24 back to 30, and an unchanged setting leaves the rate
    // alone.
    double original = firstVideo->GetOriginalFrameRate().GetValue();
    // The original rate is adjusted once, for the change of pulldown removal.
    if (removePulldown != firstVideo->GetRemovePulldown())
        original = removePulldown ? original * 4.0 / 5.0 : original * 5.0 / 4.0;

    // Goes through all media of the clip, so each video stream gets the same settings. The actions
    // run only at the end, so the rates read in this loop are those from before the change.
    for (uint32_t i = 0;; ++i) {
        BE::IMediaRef media = BE::MasterClipUtils::GetDeprecatedMedia(clip, i);
        if (!media)
            break;
        if (BE::IVideoSourceRef video = media->GetVideoSource()) {
            compound->AddAction(video->CreateSetRemovePulldownAction(removePulldown));
            // The action is added even when the override is off. The flag travels with the value,
            // here and for pixel aspect and field type, so an earlier override can be withdrawn
            // too.
            compound->AddAction(video->CreateSetFrameRateAction(overrideFrameRate, frameRate));
            compound->AddAction(video->CreateSetPixelAspectRatioAction(overridePixelAspect, pixelAspect));
            compound->AddAction(video->CreateSetFieldTypeAction(overrideFieldType, fieldType));
            compound->AddAction(video->CreateSetIgnoreAlphaAction(ignoreAlpha));
            compound->AddAction(video->CreateSetInvertAlphaAction(invertAlpha));
        }
        if (BE::IAudioSourceRef audio = media->GetAudioSource()) {
            const double audioRate = audio->GetFrameRate().GetValue();
            // Audio changes speed in step with the picture: 48000 audio on a 30 frame source set
            // to 24 gives 24 * 48000 / 30 = 38400. If pulldown removal has already brought
            // original to 24, the result stays 48000. Without a usable original rate the audio
            // keeps its own, which also avoids a division by zero.
            const double value = original > 0.0 ? frameRate.GetValue() * audioRate / original : audioRate;
            compound->AddAction(audio->CreateSetFrameRateAction(overrideFrameRate, FrameRate(value)));
        }
    }

    // These properties accompany the action when it is executed. The ActionID is a fixed string
    // that must not be localized, while the description is looked up as display text.
    auto properties = QDR::CreateClassInstanceRef<BE::IPropertyMap>(BE::kPropertyMapClassID);
    if (!properties)
        throw QDR::NullInterfaceException();
    properties->SetValue(
        QDR::ImmutableString::CreateStatic("QVT.TranscodeCore.ActionID"),
        BE::SerializeableValue<zereviz::UTF16String>(u"QVT.TranscodeCore.ClipActions.ModifyMasterClip"), false);
    properties->CompleteWrite(true);
    properties->SetValue(QDR::ImmutableString::CreateStatic("QVT.TranscodeCore.Description"),
                         BE::SerializeableValue<zereviz::UTF16String>(zereviz::config::Localize(
                             "$$$/QVT/TranscodeCore/MasterInterpretFootageAction=Interpret Footage")),
                         false);
    properties->CompleteWrite(true);
    auto action = Require<BE::IAction>(compound);
    auto executor = Require<BE::IActionExecutor>(clip);
    // The clip itself is the executor, and its result is passed to the caller unchanged.
    return executor->ExecuteActionWithProperties(action, properties);
}

// Asks the sources in order of precedence: synthetic media and stills use the clip's property,
// then comes the importer's metadata, then the clip's time display, and last the frame rate. The
// first that applies decides. Without usable video the answer is true.
bool IsDropFrame(const BE::IMasterClipRef& clip)
{
    zereviz::config::CheckInputContract(bool(clip), "inMasterClip != NULL", kSourceFile, 784);
    if (!clip->HasMedia(BE::kMediaType_Video))
        return true;
    BE::IMediaRef media = MediaOfType(clip, BE::kMediaType_Video);
    if (!media)
        return true;
    BE::IVideoSourceRef video = media->GetVideoSource();
    if (!video)
        return true;

    FrameRate rate = video->GetFrameRate();
    // StillImageDefaultRate fills in rate when a preference is set. Otherwise a
    // default-constructed rate takes the place of zero for the comparison below.
    if (rate == qelmediatypes::kFrameRate_Zero && !StillImageDefaultRate(rate))
        rate = FrameRate();
    const bool ntsc = rate == qelmediatypes::kFrameRate_VideoNTSC || rate == qelmediatypes::kFrameRate_VideoNTSC_HD;

    // The property map is fetched here but tested only in the two branches that read it, so other
    // clips may do without one.
    BE::IClipRef videoClip = clip->GetClip(BE::kMediaType_Video, 0);
    auto properties = QDR::QueryInterfaceRef<BE::IPropertyMap>(videoClip.Get_NoThrow());
    // The pending test comes first, so the path of a media that is still pending is never asked
    // for.
    if (!media->IsPending() && IsSyntheticMediaPath(media->GetPath())) {
        if (!properties)
            throw QDR::NullInterfaceException();
        return ReadBool(*properties, BE::kPrefsSyntheticMediaDefaultIsDropFrame, ntsc);
    }
    // For a still, the stored property decides, and the rate is only the fallback when the key has
    // no value.
    if (video->IsStill() || video->IsStillSequence()) {
        if (!properties)
            throw QDR::NullInterfaceException();
        return ReadBool(*properties, BE::kPrefsStillImagesDefaultIsDropFrame, ntsc);
    }
    // What the importer reports outranks the display setting: once the metadata interface is
    // present, neither display nor rate is consulted.
    BE::IImporterInstanceRef source = media->GetImporterInstance();
    if (auto metadata = QDR::QueryInterfaceRef<Zq::ISourceMetadata>(source.Get_NoThrow()))
        return metadata->IsDropFrame();
    // Only a timecode display says drop or non-drop; a frame count says
    // nothing, and the rate decides.
    const int32_t display = clip->GetTimeDisplay();
    // A timecode display settles the matter even against the rate: an NTSC clip shown in a
    // non-drop timecode returns false.
    if (IsTimecodeDisplay(display))
        return display == qelmediatypes::kTimeDisplay_2997DropTimecode ||
               display == qelmediatypes::kTimeDisplay_5994DropTimecode;
    return ntsc;
}

TickTime RoundTimeToFrame(const TickTime& time, const FrameRate& rate)
{
    const int64_t tpf = rate.GetTicksPerFrame();
    // A rate without ticks has no frame grid, so the time comes back unrounded and the division
    // below is avoided.
    if (tpf == 0)
        return time;
    const double frames = double(time.GetTicks()) / double(tpf);
    const double sign = frames > 0.0 ? 1.0 : -1.0;
    // The cast cuts toward zero, so adding half a frame in the direction of the sign rounds halves
    // away from zero. With 100 ticks per frame, 249 gives 2.99, cut to 2, so 200; 250 gives 3.0,
    // so 300; -250 gives -300. Zero takes the negative sign, but -0.5 is cut to 0.
    const int64_t n = int64_t(frames + sign * 0.5);
    return TickTime::TicksToTime(n * tpf);
}

} // namespace TranscodeCore

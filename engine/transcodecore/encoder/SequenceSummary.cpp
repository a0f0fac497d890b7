// The one-line video and audio summaries of a sequence.
#include "transcodecore/MediaHelpers.h"

#include <cmath>

#include "QDR/Exceptions.h"
#include "qelcore/Localizer.h"
#include "qelmediatypes/Timecode.h"

namespace TranscodeCore {

using zereviz::config::Localize;
using zereviz::utility::NumberToString;

// Builds two display lines for a sequence, one for the picture and one for the sound.
// GetSequenceSummary asks which media the sequence has, turns each property into localized text
// through the small converters here, and joins the pieces with kSummarySeparator. The strings grow
// by appending, so the order of the blocks is the order of the text: picture and sound details,
// then duration, then a placeholder for a line still empty. Nothing is kept between calls.
zereviz::UTF16String FieldTypeToString(qelmediatypes::FieldType fieldType)
{
    switch (fieldType) {
    case qelmediatypes::kFieldType_Progressive:
        return Localize("$$$/Batch/FileMediaCreator/FieldTypeProgressive=Progressive");
    case qelmediatypes::kFieldType_UpperFirst: return Localize("$$$/Batch/FileMediaCreator/FieldTypeUpper=Upper");
    case qelmediatypes::kFieldType_LowerFirst: return Localize("$$$/Batch/FileMediaCreator/FieldTypeLower=Lower");
    default: return Localize("$$$/Batch/FileMediaCreator/FieldTypeUnknown=Unknown");
    }
}

zereviz::UTF16String ChannelTypeToString(Kvx::AudioChannelType channelType)
{
    switch (channelType) {
    case Kvx::kAudioChannelType_Mono: return Localize("$$$/Batch/FileMediaCreator/ChannelTypeMono=Mono");
    case Kvx::kAudioChannelType_Stereo: return Localize("$$$/Batch/FileMediaCreator/ChannelTypeStereo=Stereo");
    case Kvx::kAudioChannelType_51: return Localize("$$$/Batch/FileMediaCreator/ChannelType5Dot1=5.1");
    case Kvx::kAudioChannelType_16Channel:
        return Localize("$$$/Batch/FileMediaCreator/ChannelType16Channel=16 Channel");
    // An unlisted layout gives empty text, where FieldTypeToString has a word for that case.
    default: return {};
    }
}

namespace {
// The rate as the summaries show it: whole rates without decimals, others
// with two ("29.97").
zereviz::UTF16String RateText(double fps)
{
    const double whole = std::round(fps);
    // The tolerance absorbs rounding in the division behind the rate: 24.0002 prints as 24, while
    // 30000/1001 is about 0.03 away from 30 and prints as 29.97.
    if (std::fabs(fps - whole) < 0.0005)
        return NumberToString(whole, 0);
    return NumberToString(fps, 2);
}
} // namespace

void GetSequenceSummary(const BE::ISequenceRef& sequence, qelmediatypes::TimeDisplay display,
                        zereviz::UTF16String& videoSummary, zereviz::UTF16String& audioSummary, bool brief)
{
    const bool hasVideo = SequenceHasVideo(sequence);
    const bool hasAudio = SequenceHasAudio(sequence);
    if (hasVideo) {
        const BE::FrameRect rect = sequence->GetFrameRect();
        const zereviz::UTF16String size =
            Localize("$$$/Batch/FileMediaCreator/FrameSize=@0x@1", {NumberToString(int32_t(rect.right - rect.left)),
                                                                    NumberToString(int32_t(rect.bottom - rect.top))});
        const zereviz::UTF16String aspect = u"(" + sequence->GetPixelAspectRatio().GetDisplayString() + u")";
        videoSummary = size + u" " + aspect;
        // Brief text drops the frame rate here and the duration further down; size, aspect and
        // field order stay.
        if (!brief)
            videoSummary += kSummarySeparator + RateText(sequence->GetVideoFrameRate().GetValue()) + u" " +
                            Localize("$$$/Batch/FileMediaCreator/fps=fps");
        videoSummary += kSummarySeparator + FieldTypeToString(sequence->GetFieldType());
    }
    if (hasAudio) {
        const zereviz::UTF16String rate = NumberToString(sequence->GetAudioFrameRate().GetValue(), 0) +
                                          Localize("$$$/Batch/FileMediaCreator/SampleRateSuffixHz= Hz");
        uint32_t channels = uint32_t(sequence->GetAudioChannelType());
        auto properties = QDR::QueryInterfaceRef<BE::IPropertyMap>(sequence.Get_NoThrow());
        if (!properties)
            throw QDR::NullInterfaceException();
        // channels already holds the sequence's own type when this lookup runs, and the lookup's
        // result is not checked: whatever channels holds afterwards picks the label.
        UInt32Storage::Get(*properties, kSeqOrigMasterTrackChannelType, channels);
        audioSummary = rate + kSummarySeparator + ChannelTypeToString(Kvx::AudioChannelType(channels));
    }
    const qelmediatypes::TickTime end = sequence->GetEndTime();
    qelmediatypes::FrameRate timing = hasVideo ? sequence->GetVideoFrameRate() : sequence->GetAudioFrameRate();
    // Milliseconds display needs a finer time base than the picture's frames. Without video the
    // audio rate stays in place.
    if (display == qelmediatypes::kTimeDisplay_Milliseconds && hasVideo)
        timing = qelmediatypes::kFrameRate_Video1000;
    const zereviz::UTF16String duration = QDR::Timecode(end, timing, display).GetString();
    if (!brief) {
        // The duration is shown once, on the video line when there is a picture and otherwise on
        // the audio line.
        if (hasVideo)
            videoSummary += kSummarySeparator + duration;
        else
            audioSummary += kSummarySeparator + duration;
    }
    // Neither string is cleared on entry, so the placeholders depend on the caller passing in
    // empty strings.
    if (videoSummary.empty())
        videoSummary = Localize("$$$/QVT/TranscodeCore/NoVideo=No Video");
    if (audioSummary.empty())
        audioSummary = Localize("$$$/QVT/TranscodeCore/NoAudio=No Audio");
}

} // namespace TranscodeCore

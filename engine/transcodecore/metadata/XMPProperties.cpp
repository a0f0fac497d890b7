/*
 * Carries media properties between the engine and the dynamic-media part of an XMP packet. Start
 * timecodes are stored as a format and a value that only make sense together, so both are derived
 * from one display mode, and reading needs both. PropagateInternalPropertiesToXMP handles video,
 * audio and timecode as separate groups, so that a failure in one does not stop the next, and
 * stores the packet once at the end. The functions parse the packet outside their try blocks, so
 * an exception from parsing reaches the caller.
 */
#include "transcodecore/XMPHelpers.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "qelmediatypes/Timecode.h"
#include "XMPInternal.h"

namespace TranscodeCore {

namespace {

constexpr char kStartTimecode[] = "startTimecode";
constexpr char kAltTimecode[] = "altTimecode";
constexpr char kTimeFormat[] = "timeFormat";
constexpr char kTimeValue[] = "timeValue";

// A structure counts as present only with both fields, since the value cannot be turned into a
// time without its format.
bool HasBothFields(const XMPMeta& xmp, const char* structure)
{
    return xmp.DoesStructFieldExist(kXMP_NS_DM, structure, kXMP_NS_DM, kTimeFormat) &&
           xmp.DoesStructFieldExist(kXMP_NS_DM, structure, kXMP_NS_DM, kTimeValue);
}

void WriteStartTimecode(XMPMeta& xmp, qelmediatypes::TickTime time, qelmediatypes::TimeDisplay mode)
{
    // The frame rate comes from the display mode and not from the media, which matches
    // GetStartTimeCode: it derives the rate from the stored format in the same way, so the text is
    // read back at the rate it was written with.
    const qelmediatypes::FrameRate rate =
        qelmediatypes::GetFrameRateForTimeDisplay(mode, qelmediatypes::kFrameRate_VideoNTSC);
    const QDR::Timecode timecode(time, rate, mode);
    xmp.SetStructField(kXMP_NS_DM, kStartTimecode, kXMP_NS_DM, kTimeFormat,
                       zereviz::utility::UTF16to8(GetTimecodeFormatForDisplayMode(mode)));
    xmp.SetStructField(kXMP_NS_DM, kStartTimecode, kXMP_NS_DM, kTimeValue,
                       zereviz::utility::UTF16to8(timecode.GetString()));
}

// NaN has no truncation: it gives 0; values past the 32-bit range stop at its ends.
int32_t TruncateSampleRate(double rate)
{
    if (std::isnan(rate))
        return 0;
    // The range is checked before the cast because converting an out-of-range double to an integer
    // is undefined in C++. So 44100.7 gives 44100, and 3000000000.0 gives 2147483647.
    if (rate >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (rate <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(rate);
}

// Compares for equality with a fixed list, with no tolerance. The caller derives a display mode
// from the rate only when it is listed here.
bool IsStandardRate(const qelmediatypes::FrameRate& rate)
{
    using namespace qelmediatypes;
    for (const FrameRate& standard :
         {kFrameRate_VideoNTSC, kFrameRate_VideoPAL, kFrameRate_VideoNTSC_HD, kFrameRate_VideoPAL_HD,
          kFrameRate_Video30, kFrameRate_Video60, kFrameRate_Film24, kFrameRate_23976, kFrameRate_Audio22050,
          kFrameRate_Audio32000, kFrameRate_Audio44100, kFrameRate_Audio48000, kFrameRate_Audio88200,
          kFrameRate_Audio96000, kFrameRate_Audio192000})
        if (rate == standard)
            return true;
    return false;
}

} // namespace

// The result tells which timecode was chosen, not whether one was found. It is false for an empty
// packet or when altTimecode is used, and true otherwise, even if the packet has no timecode and
// time stays zero.
bool GetStartTimeCode(Kvx::BinaryData& packet, qelmediatypes::TickTime& time)
{
    if (packet.empty()) {
        time = qelmediatypes::kTime_Zero;
        return false;
    }
    const XMPMeta xmp = ParsePacket(packet);
    time = qelmediatypes::kTime_Zero;
    const char* structure = kStartTimecode;
    bool result = true;
    try {
        if (HasBothFields(xmp, kAltTimecode)) {
            std::string value;
            xmp.GetStructField(kXMP_NS_DM, kAltTimecode, kXMP_NS_DM, kTimeValue, &value, nullptr);
            // An altTimecode with an empty value is passed over, and startTimecode is used
            // instead.
            if (!value.empty()) {
                structure = kAltTimecode;
                result = false;
            }
        }
        if (HasBothFields(xmp, structure)) {
            std::string format;
            std::string value;
            xmp.GetStructField(kXMP_NS_DM, structure, kXMP_NS_DM, kTimeFormat, &format, nullptr);
            const qelmediatypes::TimeDisplay mode = GetDisplayModeForTimecodeFormat(zereviz::utility::UTF8to16(format));
            const qelmediatypes::FrameRate rate =
                qelmediatypes::GetFrameRateForTimeDisplay(mode, qelmediatypes::kFrameRate_VideoNTSC);
            xmp.GetStructField(kXMP_NS_DM, structure, kXMP_NS_DM, kTimeValue, &value, nullptr);
            // time is assigned only here, after all fields are read, so an exception on the way
            // leaves it at zero.
            time = QDR::Timecode::StringToTime(zereviz::utility::UTF8to16(value), rate, mode, false);
        }
    } catch (...) {
        // What was read so far stands.
    }
    return result;
}

void SetStartTimeCode(Kvx::BinaryData& packet, qelmediatypes::TickTime time, qelmediatypes::TimeDisplay mode)
{
    XMPMeta xmp = ParsePacket(packet);
    try {
        // The mode is normalised first, so modes 200, 201 and 999 are written as 102. The packet
        // is stored only once both timecode fields are set.
        WriteStartTimecode(xmp, time, NormalizeDisplayMode(mode));
        StorePacket(xmp, packet);
    } catch (...) {
        // The blob keeps its bytes.
    }
}

// With both has-flags false, a default object passed to PropagateInternalPropertiesToXMP removes
// the video and audio properties from the packet instead of writing the placeholder values set
// here.
InternalXMPProperties::InternalXMPProperties()
    : mWidth(0), mHeight(0), mFrameRate(qelmediatypes::kFrameRate_Zero),
      mPixelAspectRatio(qelmediatypes::kPixelAspectRatio_DVNTSC), mFieldOrder(0xFFFFFFFF), mAudioSampleRate(0.0),
      mAudioSampleType(Kvx::AudioSampleType(0xFFFFFFFF)), mAudioChannelType(Kvx::AudioChannelType(0xFFFFFFFF)),
      mOutputValue(0), mHasVideo(false), mHasAudio(false), mStartTime(qelmediatypes::kTime_Invalid)
{
}

void PropagateInternalPropertiesToXMP(Kvx::BinaryData& packet, bool valid, InternalXMPProperties& properties)
{
    XMPMeta xmp = ParsePacket(packet);

    // A group that does not apply is deleted rather than left alone, so that values from an
    // earlier state of the packet do not describe media without that track. With valid false, both
    // the video and the audio groups go.
    if (properties.mHasVideo && valid) {
        try {
            xmp.SetStructField(kXMP_NS_DM, "videoFrameSize", kXMP_NS_XMP_Dimensions, "w",
                               std::to_string(properties.mWidth));
            xmp.SetStructField(kXMP_NS_DM, "videoFrameSize", kXMP_NS_XMP_Dimensions, "h",
                               std::to_string(properties.mHeight));
            xmp.SetStructField(kXMP_NS_DM, "videoFrameSize", kXMP_NS_XMP_Dimensions, "unit", "pixel");
            xmp.SetProperty_Float(kXMP_NS_DM, "videoFrameRate", properties.mFrameRate.GetValue());
            xmp.SetProperty(kXMP_NS_DM, "videoFieldOrder",
                            zereviz::utility::UTF16to8(ConvertFieldOrderToString(properties.mFieldOrder)));
            const qelmediatypes::PixelAspectRatio& par = properties.mPixelAspectRatio;
            // With a zero denominator no ratio is written, and one already in the packet stays.
            if (par.GetDenominator() != 0) {
                // Two 32-bit numbers of at most 11 characters each, the slash and the terminator
                // need 24 bytes, so 32 hold any ratio, such as 10/11.
                char text[32];
                std::snprintf(text, sizeof text, "%d/%d", int(par.GetNumerator()), int(par.GetDenominator()));
                xmp.SetProperty(kXMP_NS_DM, "videoPixelAspectRatio", text);
            }
        } catch (...) {
            // The rest of the video group is skipped.
        }
    } else {
        for (const char* name : {"videoFrameSize", "videoFrameRate", "videoFieldOrder", "videoPixelAspectRatio"})
            xmp.DeleteProperty(kXMP_NS_DM, name);
    }

    if (properties.mHasAudio && valid) {
        try {
            xmp.SetProperty(kXMP_NS_DM, "audioSampleRate",
                            std::to_string(TruncateSampleRate(properties.mAudioSampleRate)));
            xmp.SetProperty(kXMP_NS_DM, "audioSampleType",
                            zereviz::utility::UTF16to8(ConvertSampleSizeToString(properties.mAudioSampleType)));
            xmp.SetProperty(kXMP_NS_DM, "audioChannelType",
                            zereviz::utility::UTF16to8(ConvertChannelToString(properties.mAudioChannelType)));
        } catch (...) {
            // The rest of the audio group is skipped.
        }
    } else {
        for (const char* name : {"audioSampleRate", "audioSampleType", "audioChannelType"})
            xmp.DeleteProperty(kXMP_NS_DM, name);
    }

    try {
        // The timecode is written even when valid is false; valid decides only whether the mode
        // may follow the media. Drop-frame 29.97 stays in place for any rate that IsStandardRate
        // does not list.
        qelmediatypes::TimeDisplay mode = qelmediatypes::kTimeDisplay_2997DropTimecode;
        if (valid) {
            // Without video the audio sample rate serves as the frame rate, so a 48000 Hz file
            // counts time in samples.
            const qelmediatypes::FrameRate rate =
                properties.mHasVideo ? properties.mFrameRate : qelmediatypes::FrameRate(properties.mAudioSampleRate);
            if (IsStandardRate(rate))
                mode = NormalizeDisplayMode(qelmediatypes::GetTimeDisplayForFrameRate(rate, true, true));
        }
        WriteStartTimecode(xmp, properties.mStartTime, mode);
        xmp.SetProperty(kXMP_NS_DC, "format", zereviz::utility::UTF16to8(properties.mFormat));
    } catch (...) {
        // The timecode and format group is skipped.
    }

    StorePacket(xmp, packet);
}

} // namespace TranscodeCore

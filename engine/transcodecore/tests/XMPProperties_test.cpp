// Start timecode and internal properties in XMP.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MetadataTestSupport.h"
#include "qelmediatypes/Timecode.h"
#include "transcodecore/XMPHelpers.h"

namespace {

using namespace TranscodeCore;
using mdtest::Packet;
using mdtest::Property;
using qelmediatypes::TickTime;

// An absent field leaves value empty, so comparing with an empty string also covers a structure
// that was not written.
std::string Timecode(const XMPMeta& xmp, const char* structure, const char* field)
{
    std::string value;
    xmp.GetStructField(kXMP_NS_DM, structure, kXMP_NS_DM, field, &value, nullptr);
    return value;
}

std::string TimecodeBody(const char* structure, const char* format, const char* value)
{
    return std::string("<xmpDM:") + structure + " rdf:parseType=\"Resource\"><xmpDM:timeFormat>" + format +
           "</xmpDM:timeFormat><xmpDM:timeValue>" + value + "</xmpDM:timeValue></xmpDM:" + structure + ">";
}

// The return value does not say whether a timecode was found. It is false for an empty packet and
// when altTimecode supplies the time, and true when startTimecode supplies it or when neither
// structure exists, with time set to zero in that last case.
TEST(StartTimecode, ReadingChoosesTheStructureAndResult)
{
    // A nonzero time going in shows that the zero coming out was written by the call.
    TickTime time = TickTime::TicksToTime(5);
    Kvx::BinaryData empty;
    EXPECT_FALSE(GetStartTimeCode(empty, time));
    EXPECT_EQ(time, qelmediatypes::kTime_Zero);

    const TickTime oneSecond = TickTime::TicksToTime(qelmediatypes::kTicksPerSecond);
    // The two structures disagree, 2 seconds against 1, so the result tells which was read:
    // altTimecode goes first.
    Kvx::BinaryData alt = Packet(mdtest::Wrap(TimecodeBody("startTimecode", "25Timecode", "00:00:02:00") +
                                              TimecodeBody("altTimecode", "25Timecode", "00:00:01:00")));
    EXPECT_FALSE(GetStartTimeCode(alt, time));
    EXPECT_EQ(time, oneSecond);

    // An altTimecode with an empty value is passed over in favour of startTimecode.
    Kvx::BinaryData emptyAlt = Packet(mdtest::Wrap(TimecodeBody("startTimecode", "25Timecode", "00:00:01:00") +
                                                   TimecodeBody("altTimecode", "25Timecode", "")));
    EXPECT_TRUE(GetStartTimeCode(emptyAlt, time));
    EXPECT_EQ(time, oneSecond);

    time = oneSecond;
    Kvx::BinaryData neither = Packet(mdtest::Wrap("<dc:format>x</dc:format>"));
    EXPECT_TRUE(GetStartTimeCode(neither, time));
    EXPECT_EQ(time, qelmediatypes::kTime_Zero);
}

// Timecode text names whole frames, so the round trip is exact for times on a frame boundary; each
// tick count below is a multiple of perFrame. Mode 109 is left out because it writes no format
// text.
TEST(StartTimecode, WritingThenReadingGivesTheSameFrameExactTime)
{
    using namespace qelmediatypes;
    for (TimeDisplay mode : {100, 101, 102, 103, 104, 105, 106, 107, 108, 110}) {
        const FrameRate rate = GetFrameRateForTimeDisplay(mode, kFrameRate_VideoNTSC);
        const int64_t perFrame = rate.GetTicksPerFrame();
        // The division drops the part of a frame: at 29.97 an hour holds 107892.1 frames, and hour
        // becomes 107892 of them.
        const int64_t hour = kTicksPerSecond * 3600 / perFrame * perFrame;
        // Frame 1800 is one minute and two frames into 29.97 drop-frame: just past a dropped label.
        for (int64_t ticks : {int64_t(0), hour, 1800 * perFrame}) {
            Kvx::BinaryData packet;
            SetStartTimeCode(packet, TickTime::TicksToTime(ticks), mode);
            ASSERT_TRUE(mdtest::IsWellFormed(packet)) << mode;
            EXPECT_EQ(Timecode(mdtest::Parse(packet), "startTimecode", "timeFormat"),
                      zereviz::utility::UTF16to8(GetTimecodeFormatForDisplayMode(mode)));
            TickTime back;
            EXPECT_TRUE(GetStartTimeCode(packet, back));
            EXPECT_EQ(back.GetTicks(), ticks) << "mode " << mode << " ticks " << ticks;
        }
    }
}

TEST(StartTimecode, WritingNormalisesModesAndKeepsBytesOnAParseError)
{
    const TickTime minute = TickTime::TicksToTime(qelmediatypes::kTicksPerSecond * 60);
    // These modes all end up as 29.97 drop-frame, and the value text is the one mode 102 produces,
    // so format and value agree.
    for (qelmediatypes::TimeDisplay mode : {200, 201, 999}) {
        Kvx::BinaryData packet;
        SetStartTimeCode(packet, minute, mode);
        const XMPMeta xmp = mdtest::Parse(packet);
        EXPECT_EQ(Timecode(xmp, "startTimecode", "timeFormat"), "2997DropTimecode") << mode;
        EXPECT_EQ(
            Timecode(xmp, "startTimecode", "timeValue"),
            zereviz::utility::UTF16to8(QDR::Timecode(minute, qelmediatypes::kFrameRate_VideoNTSC, 102).GetString()));
    }
    Kvx::BinaryData frames;
    SetStartTimeCode(frames, minute, 109);
    EXPECT_EQ(Timecode(mdtest::Parse(frames), "startTimecode", "timeFormat"), "");

    Kvx::BinaryData notXMP = Packet("this is not xmp");
    const Kvx::BinaryData before = notXMP;
    // The old packet is parsed before it is replaced, so on XMP_Error the caller still has the
    // original bytes. Reading throws on the same input.
    EXPECT_THROW(SetStartTimeCode(notXMP, minute, 102), XMP_Error);
    EXPECT_EQ(notXMP, before);
    TickTime time;
    EXPECT_THROW(GetStartTimeCode(notXMP, time), XMP_Error);
}

// These are the values PropagateInternalPropertiesToXMP meets when a caller fills in nothing. The
// start time is kTime_Invalid rather than zero, since zero is a real start.
TEST(InternalProperties, DefaultsOfTheRecord)
{
    const InternalXMPProperties p;
    EXPECT_EQ(p.mWidth, 0);
    EXPECT_EQ(p.mHeight, 0);
    EXPECT_EQ(p.mFrameRate, qelmediatypes::kFrameRate_Zero);
    EXPECT_EQ(p.mPixelAspectRatio, qelmediatypes::kPixelAspectRatio_DVNTSC);
    EXPECT_EQ(p.mFieldOrder, 0xFFFFFFFFu);
    EXPECT_EQ(p.mAudioSampleRate, 0.0);
    EXPECT_EQ(uint32_t(p.mAudioSampleType), 0xFFFFFFFFu);
    EXPECT_EQ(uint32_t(p.mAudioChannelType), 0xFFFFFFFFu);
    EXPECT_EQ(p.mOutputValue, 0u);
    EXPECT_TRUE(p.mFormat.empty());
    EXPECT_FALSE(p.mHasVideo);
    EXPECT_FALSE(p.mHasAudio);
    EXPECT_EQ(p.mStartTime, qelmediatypes::kTime_Invalid);
}

class InternalPropertiesXMP : public ::testing::Test {
protected:
    // Fills each group, so a test can change one field of its copy. The sample rate's fraction and
    // the accented letter exercise truncation and the conversion to UTF-8.
    static InternalXMPProperties Full()
    {
        InternalXMPProperties p;
        p.mWidth = 1920;
        p.mHeight = -1080; // signed fields are written as they stand
        p.mFrameRate = qelmediatypes::kFrameRate_VideoPAL;
        p.mPixelAspectRatio = {1, 1};
        p.mFieldOrder = 1;
        p.mAudioSampleRate = 44100.7;
        p.mAudioSampleType = 3;
        p.mAudioChannelType = 1;
        p.mFormat = u"H.264 \u00e9";
        p.mHasVideo = true;
        p.mHasAudio = true;
        p.mStartTime = qelmediatypes::kTime_Zero;
        return p;
    }
    // packet is taken by value, so a caller can start several runs from one earlier result. EXPECT
    // is used because ASSERT needs a function returning void.
    static Kvx::BinaryData Propagate(Kvx::BinaryData packet, bool valid, InternalXMPProperties p)
    {
        PropagateInternalPropertiesToXMP(packet, valid, p);
        EXPECT_TRUE(mdtest::IsWellFormed(packet));
        return packet;
    }
};

// The stored text is derived from the record's numbers: field order 1 reads Upper, sample type 3
// reads 16Int, channel type 1 reads Stereo, and the PAL rate gives both 25 and 25Timecode.
TEST_F(InternalPropertiesXMP, WritesEveryGroup)
{
    const XMPMeta xmp = mdtest::Parse(Propagate({}, true, Full()));
    EXPECT_EQ(Property(xmp, kXMP_NS_DM, "xmpDM:videoFrameSize/stDim:w"), "1920");
    EXPECT_EQ(Property(xmp, kXMP_NS_DM, "xmpDM:videoFrameSize/stDim:h"), "-1080");
    EXPECT_EQ(Property(xmp, kXMP_NS_DM, "xmpDM:videoFrameSize/stDim:unit"), "pixel");
    EXPECT_EQ(Property(xmp, kXMP_NS_DM, "videoFrameRate"), "25");
    EXPECT_EQ(Property(xmp, kXMP_NS_DM, "videoFieldOrder"), "Upper");
    EXPECT_EQ(Property(xmp, kXMP_NS_DM, "videoPixelAspectRatio"), "1/1");
    EXPECT_EQ(Property(xmp, kXMP_NS_DM, "audioSampleRate"), "44100");
    EXPECT_EQ(Property(xmp, kXMP_NS_DM, "audioSampleType"), "16Int");
    EXPECT_EQ(Property(xmp, kXMP_NS_DM, "audioChannelType"), "Stereo");
    EXPECT_EQ(Timecode(xmp, "startTimecode", "timeFormat"), "25Timecode");
    EXPECT_EQ(Timecode(xmp, "startTimecode", "timeValue"), "00:00:00:00");
    EXPECT_EQ(Property(xmp, kXMP_NS_DC, "format"), "H.264 \xc3\xa9");
}

TEST_F(InternalPropertiesXMP, InvalidOrAbsentGroupsAreDeleted)
{
    const Kvx::BinaryData full = Propagate({}, true, Full());
    for (bool valid : {false, true}) {
        // Two ways of having no groups: a full record flagged invalid, and a valid record with
        // neither video nor audio. Each run starts from a packet that holds the groups, so absence
        // means deletion.
        InternalXMPProperties p = valid ? InternalXMPProperties() : Full();
        const XMPMeta xmp = mdtest::Parse(Propagate(full, valid, p));
        for (const char* name : {"videoFrameSize", "videoFrameRate", "videoFieldOrder", "videoPixelAspectRatio",
                                 "audioSampleRate", "audioSampleType", "audioChannelType"})
            EXPECT_FALSE(xmp.DoesPropertyExist(kXMP_NS_DM, name)) << name << " valid " << valid;
        // The timecode is still written. Without a usable video or audio rate it falls back to
        // 29.97 drop-frame, even though the invalid record carries the PAL rate.
        EXPECT_EQ(Timecode(xmp, "startTimecode", "timeFormat"), "2997DropTimecode");
        EXPECT_EQ(Timecode(xmp, "startTimecode", "timeValue"),
                  zereviz::utility::UTF16to8(
                      QDR::Timecode(p.mStartTime, qelmediatypes::kFrameRate_VideoNTSC, 102).GetString()));
        EXPECT_TRUE(xmp.DoesPropertyExist(kXMP_NS_DC, "format"));
        // An empty format overwrites the old text, but the property stays.
        EXPECT_EQ(Property(xmp, kXMP_NS_DC, "format"), valid ? "" : "H.264 \xc3\xa9");
    }
}

TEST_F(InternalPropertiesXMP, TimecodeModeFollowsStandardRatesOnly)
{
    InternalXMPProperties audio;
    audio.mHasAudio = true;
    audio.mAudioSampleRate = 48000;
    audio.mStartTime = qelmediatypes::kTime_Zero;
    // With audio alone the sample rate serves as the frame rate from which the mode is chosen, and
    // the mode is normalised before its format is looked up.
    const qelmediatypes::TimeDisplay expected = NormalizeDisplayMode(
        qelmediatypes::GetTimeDisplayForFrameRate(qelmediatypes::kFrameRate_Audio48000, true, true));
    EXPECT_EQ(Timecode(mdtest::Parse(Propagate({}, true, audio)), "startTimecode", "timeFormat"),
              zereviz::utility::UTF16to8(GetTimecodeFormatForDisplayMode(expected)));

    InternalXMPProperties video;
    video.mHasVideo = true;
    video.mFrameRate = qelmediatypes::FrameRate(12.0);
    EXPECT_EQ(Timecode(mdtest::Parse(Propagate({}, true, video)), "startTimecode", "timeFormat"), "2997DropTimecode");
}

// A ratio of 4/0 is not written, and the earlier 1/1 stays. The new width in the same call shows
// that other properties are still updated.
TEST_F(InternalPropertiesXMP, ZeroDenominatorKeepsTheOldAspectRatio)
{
    const Kvx::BinaryData first = Propagate({}, true, Full());
    InternalXMPProperties p = Full();
    p.mPixelAspectRatio = {4, 0};
    p.mWidth = 640;
    const XMPMeta xmp = mdtest::Parse(Propagate(first, true, p));
    EXPECT_EQ(Property(xmp, kXMP_NS_DM, "videoPixelAspectRatio"), "1/1");
    EXPECT_EQ(Property(xmp, kXMP_NS_DM, "xmpDM:videoFrameSize/stDim:w"), "640");
}

// The fraction is cut, not rounded: 44100.7 gives 44100. NaN gives 0, and values beyond a signed
// 32-bit integer stop at its limits; a bare cast of such doubles would be undefined.
TEST_F(InternalPropertiesXMP, SampleRatesTruncateAndSaturate)
{
    const struct {
        double rate;
        const char* text;
    } cases[] = {
        {44100.7, "44100"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {1e12, "2147483647"},
        {-1e12, "-2147483648"},
    };
    for (const auto& c : cases) {
        InternalXMPProperties p = Full();
        p.mAudioSampleRate = c.rate;
        EXPECT_EQ(Property(mdtest::Parse(Propagate({}, true, p)), kXMP_NS_DM, "audioSampleRate"), c.text) << c.rate;
    }
}

TEST_F(InternalPropertiesXMP, APacketThatDoesNotParseKeepsItsBytes)
{
    Kvx::BinaryData packet = Packet("<not xmp");
    const Kvx::BinaryData before = packet;
    InternalXMPProperties p = Full();
    EXPECT_THROW(PropagateInternalPropertiesToXMP(packet, true, p), XMP_Error);
    EXPECT_EQ(packet, before);
}

} // namespace

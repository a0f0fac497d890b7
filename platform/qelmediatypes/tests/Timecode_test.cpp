#include <gtest/gtest.h>

#include "qelcore/String.h"
#include "qelmediatypes/Timecode.h"

using namespace qelmediatypes;
using QDR::Timecode;

namespace {

struct TextCase {
    TimeDisplay display;
    FrameRate rate;
    int64_t frame;
    const char16_t* text;
};

// Frame numbers and their text, both ways.
const TextCase kCases[] = {
    // 29.97 drop-frame: labels ;00 and ;01 are skipped each minute but every tenth.
    {102, kFrameRate_VideoNTSC, 0, u"00;00;00;00"},
    {102, kFrameRate_VideoNTSC, 1799, u"00;00;59;29"},
    {102, kFrameRate_VideoNTSC, 1800, u"00;01;00;02"},
    {102, kFrameRate_VideoNTSC, 3598, u"00;02;00;02"},
    {102, kFrameRate_VideoNTSC, 17981, u"00;09;59;29"},
    {102, kFrameRate_VideoNTSC, 17982, u"00;10;00;00"},
    {102, kFrameRate_VideoNTSC, 107892, u"01;00;00;00"},
    // 29.97 non-drop runs slow against the clock.
    {103, kFrameRate_VideoNTSC, 107892, u"00:59:56:12"},
    // 59.94 drop-frame skips four labels.
    {106, kFrameRate_VideoNTSC_HD, 3600, u"00;01;00;04"},
    {101, kFrameRate_VideoPAL, 0, u"00:00:00:00"},
    {101, kFrameRate_VideoPAL, 24, u"00:00:00:24"},
    {101, kFrameRate_VideoPAL, 25, u"00:00:01:00"},
    {101, kFrameRate_VideoPAL, 90000, u"01:00:00:00"},
    {101, kFrameRate_VideoPAL, -26, u"-00:00:01:01"},
    {110, kFrameRate_23976, 23, u"00:00:00:23"},
    {110, kFrameRate_23976, 24, u"00:00:01:00"},
    {110, kFrameRate_23976, 86400, u"01:00:00:00"},
    {109, kFrameRate_VideoPAL, 1234, u"1234"},
    {200, kFrameRate_Audio48000, 48000, u"48000"},
};

} // namespace

TEST(Timecode, TextBothWays)
{
    for (const TextCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.display << " frame " << c.frame);
        const TickTime t(c.frame, c.rate);
        EXPECT_EQ(Timecode(t, c.rate, c.display).GetString(), c.text);
        EXPECT_EQ(Timecode::StringToTime(c.text, c.rate, c.display, true), t);
        Timecode parsed(kTime_Zero, c.rate, c.display);
        EXPECT_TRUE(parsed.SetTime(c.text));
        EXPECT_EQ(parsed.GetTime(), t);
    }
}

// A timecode display counts in its own frames whatever rate the time was
// measured in: two seconds of 48 kHz audio read two seconds, both ways.
TEST(Timecode, TimecodeDisplaysCountInTheirOwnFrames)
{
    const TickTime two(2.0);
    EXPECT_EQ(Timecode(two, kFrameRate_Audio48000, 102).GetString(), u"00;00;01;29"); // 59.94 frames
    EXPECT_EQ(Timecode(two, kFrameRate_Audio48000, 101).GetString(), u"00:00:02:00");
    EXPECT_EQ(Timecode::StringToTime(u"00:00:02:00", kFrameRate_Audio48000, 101, true), two);
    // Frame and sample counts still count in the rate given.
    EXPECT_EQ(Timecode(two, kFrameRate_Audio48000, 200).GetString(), u"96000");
}

// Times inside a frame show as that frame.
TEST(Timecode, MidFrameTimeShowsItsFrame)
{
    const TickTime t = TickTime(1800, kFrameRate_VideoNTSC) + TickTime::TicksToTime(1000);
    EXPECT_EQ(Timecode(t, kFrameRate_VideoNTSC, 102).GetString(), u"00;01;00;02");
}

TEST(Timecode, MillisecondsDisplay)
{
    const TickTime t = TickTime(3661.25);
    EXPECT_EQ(Timecode(t, kFrameRate_VideoPAL, 201).GetString(), u"01:01:01.250");
    EXPECT_EQ(Timecode::StringToTime(u"01:01:01.250", kFrameRate_VideoPAL, 201, true), t);
}

TEST(Timecode, ParsingIsLenientUnlessStrict)
{
    const FrameRate pal = kFrameRate_VideoPAL;
    struct Case {
        const char16_t* text;
        int64_t frame; // lenient result
        bool strictRefuses;
    };
    const Case cases[] = {
        {u"5:10", 135, false}, // fewer fields read from the right
        {u"10", 10, false},           {u" +00:00:01:00 ", 25, false},
        {u"00:00:00:30", 30, true}, // frames past the rate carry
        {u"00:00:75:00", 1875, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << zereviz::utility::UTF16to8(c.text));
        EXPECT_EQ(Timecode::StringToTime(c.text, pal, 101, false), TickTime(c.frame, pal));
        const TickTime strict = Timecode::StringToTime(c.text, pal, 101, true);
        EXPECT_EQ(strict == kTime_Invalid, c.strictRefuses);
    }
    // A drop-frame label that does not exist means the next one that does.
    EXPECT_EQ(Timecode::StringToTime(u"00;01;00;00", kFrameRate_VideoNTSC, 102, false),
              TickTime(1800, kFrameRate_VideoNTSC));
    EXPECT_EQ(Timecode::StringToTime(u"00;01;00;00", kFrameRate_VideoNTSC, 102, true), kTime_Invalid);
}

TEST(Timecode, UnreadableTextIsInvalid)
{
    for (const char16_t* bad : {u"", u"-", u"1:2:3:4:5", u"00::01", u"ab:cd", u"1x", u"12:", u"1234567890"}) {
        SCOPED_TRACE(zereviz::utility::UTF16to8(bad));
        EXPECT_EQ(Timecode::StringToTime(bad, kFrameRate_VideoPAL, 101, false), kTime_Invalid);
        Timecode tc(TickTime(1.0), kFrameRate_VideoPAL, 101);
        EXPECT_FALSE(tc.SetTime(bad));
        EXPECT_EQ(tc.GetTime(), kTime_Invalid);
    }
    EXPECT_EQ(Timecode::StringToTime(u"1:00", kFrameRate_VideoPAL, 109, false), kTime_Invalid);
    EXPECT_EQ(Timecode(kTime_Invalid, kFrameRate_VideoPAL, 101).GetString(), u"");
    EXPECT_EQ(Timecode(TickTime(1.0), kFrameRate_Zero, 101).GetString(), u"");
}

/*
 * Exercises tick times, frame rates, the mapping between rates and displays, and the pixel
 * format's property word. A table of rates with expected tick counts drives the frame conversions,
 * and the remaining tests cover edges: negative times, saturation, zero and unusable rates, and
 * inexact matches. Expected values are mostly literals, so changing the tick rate, a display
 * number or a bit position makes these tests fail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qelmediatypes/MediaTypes.h"

using namespace qelmediatypes;

namespace {

// ticksPerFrame is compared exactly, while fps, which need not be a whole number, is compared as a
// double.
struct RateCase {
    const char* name;
    FrameRate rate;
    int64_t ticksPerFrame;
    double fps;
};

// Each count is the ticks in a second divided by the rate: 24 * 10584000000 and 25 * 10160640000
// both give 254016000000. The NTSC rates come out whole too, as 254016000000 * 1001 / 30000 =
// 8475667200.
const RateCase kRates[] = {
    {"23.976", kFrameRate_23976, 10594584000, 24000.0 / 1001},
    {"24", kFrameRate_Film24, 10584000000, 24},
    {"25", kFrameRate_VideoPAL, 10160640000, 25},
    {"29.97", kFrameRate_VideoNTSC, 8475667200, 30000.0 / 1001},
    {"30", kFrameRate_Video30, 8467200000, 30},
    {"50", kFrameRate_VideoPAL_HD, 5080320000, 50},
    {"59.94", kFrameRate_VideoNTSC_HD, 4237833600, 60000.0 / 1001},
    {"60", kFrameRate_Video60, 4233600000, 60},
    {"12.5", kFrameRate_Video12_5, 20321280000, 12.5},
    {"22050", kFrameRate_Audio22050, 11520000, 22050},
    {"44100", kFrameRate_Audio44100, 5760000, 44100},
    {"48000", kFrameRate_Audio48000, 5292000, 48000},
    {"96000", kFrameRate_Audio96000, 2646000, 96000},
    {"192000", kFrameRate_Audio192000, 1323000, 192000},
};

} // namespace

// Every named rate has an exact tick count per frame, and frame <-> time
// conversions round-trip, with times inside a frame belonging to it.
TEST(TickTime, FrameArithmeticAcrossRates)
{
    for (const RateCase& c : kRates) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rate.GetTicksPerFrame(), c.ticksPerFrame);
        EXPECT_DOUBLE_EQ(c.rate.GetValue(), c.fps);
        EXPECT_EQ(FrameRate::Create(c.ticksPerFrame), c.rate);

        // 1799 is the last frame before 29.97 drop-frame first skips labels, 107892 is one hour of
        // it, and -3 checks rounding below zero.
        for (int64_t frame : {int64_t(0), int64_t(1), int64_t(1799), int64_t(107892), int64_t(-3)}) {
            const TickTime t(frame, c.rate);
            EXPECT_EQ(t.GetTicks(), frame * c.ticksPerFrame);
            EXPECT_EQ(t.ToFrame64(c.rate), frame);
            // One tick before the next frame is still this frame.
            EXPECT_EQ((t + TickTime::TicksToTime(c.ticksPerFrame - 1)).ToFrame64(c.rate), frame);
            // Aligning the last tick of a frame must return the frame's start, for the negative
            // frame as well.
            EXPECT_EQ((t + TickTime::TicksToTime(c.ticksPerFrame - 1)).AlignToFrame(c.rate), t);
            // AddFrames changes the object it is called on, so a copy is moved and t stays as it
            // was.
            TickTime moved = t;
            moved.AddFrames(5, c.rate);
            EXPECT_EQ(moved.ToFrame64(c.rate), frame + 5);
        }
        // One second holds the rate's frames (rounded down for NTSC rates).
        EXPECT_EQ(TickTime(1.0).ToFrame64(c.rate), int64_t(c.fps));
    }
}

// A time before zero belongs to the frame below it, not to frame 0.
TEST(TickTime, NegativeTimesRoundDown)
{
    // One tick before zero lies in frame -1; plain integer division would give 0.
    EXPECT_EQ(TickTime::TicksToTime(-1).ToFrame64(kFrameRate_VideoPAL), -1);
    EXPECT_EQ(TickTime::TicksToTime(-1).ToFrame32(kFrameRate_VideoPAL), -1);
}

TEST(TickTime, SecondsAndOperators)
{
    EXPECT_EQ(TickTime(5.0).GetTicks(), 5 * kTicksPerSecond);
    EXPECT_DOUBLE_EQ(TickTime(0.25).GetSeconds(), 0.25);
    const TickTime a = TickTime(2.0), b = TickTime(0.5);
    EXPECT_EQ((a + b).GetTicks(), 2 * kTicksPerSecond + kTicksPerSecond / 2);
    EXPECT_EQ((a - b).GetTicks(), kTicksPerSecond * 3 / 2);
    // Dividing a time by a time gives a plain count, while dividing by a number gives a time.
    EXPECT_EQ(a / b, 4);
    EXPECT_EQ((b * 4), a);
    EXPECT_EQ(a / 2, TickTime(1.0));
    EXPECT_LT(b, a);
    // The invalid time sorts below every valid one, so a comparison with kTime_Zero alone treats
    // it as negative.
    EXPECT_LT(kTime_Invalid, kTime_Min);
    EXPECT_LT(kTime_Min, kTime_Zero);
    EXPECT_GT(kTime_Max, a);
    EXPECT_EQ(TickTime(), kTime_Zero);
}

// Overflow saturates instead of wrapping round to the other end.
TEST(TickTime, ArithmeticSaturates)
{
    EXPECT_EQ(kTime_Max + TickTime(1.0), kTime_Max);
    EXPECT_EQ(kTime_Min - TickTime(1.0), kTime_Invalid); // the lowest value
    EXPECT_EQ(kTime_Max * 2, kTime_Max);
    // The two zero divisors differ: a zero number gives the invalid time, but a zero time gives
    // the count 0, as a count has no invalid value.
    EXPECT_EQ(TickTime(1.0) / 0, kTime_Invalid);
    EXPECT_EQ(TickTime(1.0) / kTime_Zero, 0);
    TickTime t = kTime_Max;
    t.AddFrames(10, kFrameRate_Film24);
    EXPECT_EQ(t, kTime_Max);
    // The highest time is about 1.7 trillion frames at 48 kHz, far past 32 bits, so the result is
    // clamped, not cut.
    EXPECT_EQ(kTime_Max.ToFrame32(kFrameRate_Audio48000), std::numeric_limits<int32_t>::max());
}

TEST(FrameRate, FromDoubleAndOrdering)
{
    // Built from a double: the nearest whole tick count.
    EXPECT_EQ(FrameRate(24.0), kFrameRate_Film24);
    EXPECT_EQ(FrameRate(48000.0), kFrameRate_Audio48000);
    // 29.97 is not 30000/1001: it rounds to 8475675676 ticks per frame instead of 8475667200, and
    // equality compares whole ticks.
    EXPECT_NE(FrameRate(29.97), kFrameRate_VideoNTSC);
    EXPECT_EQ(FrameRate(30000.0 / 1001), kFrameRate_VideoNTSC);
    // Zero, negative, NaN and infinite input all leave the zero rate, which later conversions
    // check for before dividing.
    for (double bad : {0.0, -25.0, double(std::nan("")), double(INFINITY)})
        EXPECT_EQ(FrameRate(bad), kFrameRate_Zero) << bad;
    EXPECT_EQ(FrameRate::Create(-5), kFrameRate_Zero);
    EXPECT_EQ(kFrameRate_Zero.GetValue(), 0.0);
    EXPECT_EQ(TickTime(1.0).ToFrame64(kFrameRate_Zero), 0);

    // Rates order by frames per second, the reverse of their tick counts; the zero rate has 0
    // ticks yet sorts lowest.
    EXPECT_GT(kFrameRate_VideoPAL, kFrameRate_Film24);
    EXPECT_GT(kFrameRate_Film24, kFrameRate_23976);
    EXPECT_GT(kFrameRate_23976, kFrameRate_Zero);
    EXPECT_LT(kFrameRate_Zero, kFrameRate_Video1);
}

TEST(TimeDisplay, RatesAndDisplaysMatch)
{
    struct Case {
        TimeDisplay display;
        FrameRate rate;
    };
    // Displays are written as numbers to pin the constants' values. These pairs map both ways with
    // the default flags, which choose drop-frame at the NTSC rates.
    const Case cases[] = {
        {100, kFrameRate_Film24},  {101, kFrameRate_VideoPAL},    {102, kFrameRate_VideoNTSC},
        {104, kFrameRate_Video30}, {105, kFrameRate_VideoPAL_HD}, {106, kFrameRate_VideoNTSC_HD},
        {108, kFrameRate_Video60}, {110, kFrameRate_23976},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFrameRateForTimeDisplay(c.display, kFrameRate_Zero), c.rate) << c.display;
        EXPECT_EQ(GetTimeDisplayForFrameRate(c.rate), c.display) << c.display;
    }
    // 103 shares its rate with 102, so it cannot join the two-way table; the way back needs
    // dropFrame set to false.
    EXPECT_EQ(GetFrameRateForTimeDisplay(103, kFrameRate_Zero), kFrameRate_VideoNTSC);
    EXPECT_EQ(GetFrameRateForTimeDisplay(999, kFrameRate_VideoPAL), kFrameRate_VideoPAL);
    EXPECT_EQ(GetFrameRateForTimeDisplay(109, kFrameRate_Film24), kFrameRate_Film24);
    EXPECT_EQ(GetTimeDisplayForFrameRate(kFrameRate_VideoNTSC, false), 103);
    EXPECT_EQ(GetTimeDisplayForFrameRate(kFrameRate_VideoNTSC_HD, false), 107);
    // Audio rates show as samples by default, and as milliseconds when the last argument is false.
    EXPECT_EQ(GetTimeDisplayForFrameRate(kFrameRate_Audio48000), 200);
    EXPECT_EQ(GetTimeDisplayForFrameRate(kFrameRate_Audio48000, true, false), 201);
    EXPECT_EQ(GetTimeDisplayForFrameRate(FrameRate(29.97)), 999);
}

// The property word sits in the second 32-bit word and its groups read back.
TEST(PixelFormat, PropertyWord)
{
    PixelFormatProperties p;
    // Set takes a shift, a width in bits and a value, and returns the object so that calls chain.
    p.Set(PixelFormatProperties::kColorSpaceShift, 1, 1)
        .Set(PixelFormatProperties::kBitDepthShift, 3, PixelFormatProperties::kBitDepth32)
        .Set(PixelFormatProperties::kCompressionShift, 4, 15);
    EXPECT_TRUE(p.IsYUV());
    EXPECT_TRUE(p.IsFloat32());
    // Color space takes bit 0, bit depth the three bits from 1, and compression the four bits from
    // 13.
    EXPECT_EQ(p.GetBits(), 0x1u | (5u << 1) | (15u << 13));
    const PixelFormat f(MakeFourCC('V', 'U', 'Y', 'A'), p);
    EXPECT_EQ(f.GetValue() >> 32, p.GetBits());
    EXPECT_EQ(PixelFormat::FromValue(f.GetValue()), f);
    // A value too wide for its group is masked, leaving its neighbours alone.
    p.Set(PixelFormatProperties::kStorageShift, 1, 3);
    // The value 3 was given to a one-bit group, so its upper bit is discarded and the depth still
    // reads 5.
    EXPECT_EQ(p.GetBitDepth(), 5u);
}

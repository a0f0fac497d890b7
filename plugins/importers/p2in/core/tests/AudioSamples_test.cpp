// The sample conversions and a video segment's audio length.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "P2In/AudioSamples.h"

// Codes 1 and 2 are signed and offset 8-bit samples, 3 to 5 little-endian integers of 16, 24 and
// 32 bits, 6 and 7 float and double, and 8 to 11 big-endian forms. Integers are divided by half
// their range: 0xC0 in code 2 is (192 - 128) / 128 = 0.5.
TEST(P2AudioSamples, ElevenConversions)
{
    float f32 = 0.25f;
    uint8_t f32le[4], f32be[4];
    std::memcpy(f32le, &f32, 4);
    // Reversing the bytes gives big-endian order only on a little-endian host.
    for (int i = 0; i < 4; ++i)
        f32be[i] = f32le[3 - i];
    double d = -0.5;
    uint8_t f64[8];
    std::memcpy(f64, &d, 8);
    struct Case {
        int code;
        std::vector<uint8_t> bytes;
        float value;
    } cases[] = {
        {1, {0x80}, -1.0f},
        {1, {0x40}, 0.5f},
        {2, {0x00}, -1.0f},
        {2, {0xC0}, 0.5f},
        {3, {0x00, 0x80}, -1.0f},
        {3, {0x00, 0x40}, 0.5f},
        {4, {0x00, 0x00, 0x80}, -1.0f},
        {4, {0x00, 0x00, 0x40}, 0.5f},
        {5, {0x00, 0x00, 0x00, 0x80}, -1.0f},
        {5, {0x00, 0x00, 0x00, 0x40}, 0.5f},
        {6, {f32le[0], f32le[1], f32le[2], f32le[3]}, 0.25f},
        {7, std::vector<uint8_t>(f64, f64 + 8), -0.5f},
        {8, {0x80, 0x00}, -1.0f},
        {8, {0x40, 0x00}, 0.5f},
        {9, {0x80, 0x00, 0x00}, -1.0f},
        {9, {0xC0, 0x00, 0x00}, -0.5f},
        {10, {0x40, 0x00, 0x00, 0x00}, 0.5f},
        {11, {f32be[0], f32be[1], f32be[2], f32be[3]}, 0.25f},
    };
    for (const auto& c : cases) {
        // 99 lies outside the expected values, so an output left unwritten fails the comparison.
        float out = 99.0f;
        ASSERT_TRUE(P2In::ConvertSamples(c.code, c.bytes.data(), 1, &out)) << c.code;
        EXPECT_FLOAT_EQ(out, c.value) << "code " << c.code;
    }
    float out[2];
    // Two samples in one call check the step between samples: 0x7FFF and 0x0001.
    const uint8_t two[] = {0xff, 0x7f, 0x01, 0x00};
    ASSERT_TRUE(P2In::ConvertSamples(3, two, 2, out));
    EXPECT_FLOAT_EQ(out[0], 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(out[1], 1.0f / 32768.0f);
    // Codes just outside 1 to 11 must be refused.
    EXPECT_FALSE(P2In::ConvertSamples(12, two, 1, out));
    EXPECT_FALSE(P2In::ConvertSamples(0, two, 1, out));
}

// A 300-frame segment at 30000/1001 lasts 10.01 s: 480480 sample frames, not
// the 480000 of whole seconds; whole-second segments are unchanged.
TEST(P2AudioSamples, VideoSegmentAudioLengthIsNotCutToWholeSeconds)
{
    EXPECT_EQ(P2In::SegmentAudioLimit(30000, 1001, 300, 48000), 480480u);
    EXPECT_EQ(P2In::SegmentAudioLimit(25, 1, 250, 48000), 480000u);
    EXPECT_EQ(P2In::SegmentAudioLimit(60000, 1001, 1, 48000), 800u); // 800.8, truncated once
    // The product is about 1.03e17, which needs 64-bit arithmetic throughout.
    EXPECT_EQ(P2In::SegmentAudioLimit(30000, 1001, 1u << 31, 48000), uint64_t(1001) * (1u << 31) * 48000 / 30000);
    // A zero rate must give 0, not a division by zero.
    EXPECT_EQ(P2In::SegmentAudioLimit(0, 1, 10, 48000), 0u);
}

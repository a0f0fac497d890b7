/*
 * Drives the MP3 encoder through its calls in the order Open, Prepare, Encode, Close, and checks
 * what each reports. EncodeTone feeds a sine in the sizes the encoder requests, then keeps calling
 * with no input until it is drained. The tests cover the chosen output format, the shape of a
 * finished stream and refused arguments.
 */
#include "Mp3Encoder/Mp3Encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Encodes `frames` frames of a tone; answers the stream's bytes.
std::vector<uint8_t> EncodeTone(mp3::Encoder* e, int32_t block, int32_t channels, int64_t frames)
{
    std::vector<uint8_t> out;
    std::vector<float> input(static_cast<size_t>(block));
    uint8_t buffer[16384];
    int64_t done = 0;
    int32_t request = block;
    for (;;) {
        // Counts are samples over all channels. With 44100 stereo frames and requests of 2304, 38
        // full blocks leave 648 samples, then 0, which turns the call into a flush. A request must
        // not exceed block, the size of input.
        const int64_t want = std::min<int64_t>(request > 0 ? request : block, (frames - done) * channels);
        for (int64_t i = 0; i < want; ++i) {
            const int64_t frame = done + i / channels; // the same sample on every channel
            input[size_t(i)] = float(0.5 * std::sin(double(frame) * 0.05));
        }
        int32_t left = int32_t(want);
        int32_t bytes = 0;
        // EXPECT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(mp3::Encode(e, input.data(), &left, &request, sizeof(buffer), buffer, &bytes), mp3::kOk);
        EXPECT_EQ(left, 0);
        out.insert(out.end(), buffer, buffer + bytes);
        done += want / channels;
        // No output alone does not end the loop: the encoder may still be collecting input.
        if (want == 0 && bytes == 0)
            break;
    }
    return out;
}

TEST(Mp3Encoder, BlockSizesAndOutputFormats)
{
    // The block follows the output rate, not the input's: 1152 samples per channel at 44100 Hz,
    // but 576 for the 44100 Hz, 18 kbps row, which comes out at 16000 Hz.
    const struct {
        int32_t rate, kbps, channels, quality;
        int32_t block, outRate, outKbps;
    } cases[] = {
        {44100, 128, 2, 0, 2304, 44100, 128}, {44100, 320, 2, 1, 2304, 44100, 320}, {48000, 64, 1, 0, 1152, 48000, 64},
        {22050, 16, 1, 0, 576, 22050, 16},    {44100, 18, 1, 0, 576, 16000, 16},    {44100, 20, 2, 0, 1152, 8000, 16},
        {24000, 160, 2, 1, 1152, 24000, 160}, {8000, 8, 1, 0, 576, 8000, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.kbps << " kbps " << c.channels << " ch");
        mp3::Encoder* e = nullptr;
        // Open takes bits per second, while GetOutputFormat answers in kbps.
        ASSERT_EQ(mp3::Open(&e, c.rate, c.kbps * 1000, c.channels, c.quality, 0), mp3::kOk);
        int32_t block = 0;
        ASSERT_EQ(mp3::Prepare(e, &block), mp3::kOk);
        int32_t rate = 0, kbps = 0;
        ASSERT_EQ(mp3::GetOutputFormat(e, &rate, &kbps), mp3::kOk);
        EXPECT_EQ(rate, c.outRate);
        EXPECT_EQ(kbps, c.outKbps);
        EXPECT_EQ(block, c.block);
        mp3::Close(e);
    }
}

// A stream of constant bit rate starts with a frame sync (no tag in front)
// and, once flushed, the encoder produces nothing more.
TEST(Mp3Encoder, StreamStartsWithAFrameAndFlushesOnce)
{
    mp3::Encoder* e = nullptr;
    ASSERT_EQ(mp3::Open(&e, 44100, 128000, 2, 0, 0), mp3::kOk);
    int32_t block = 0;
    ASSERT_EQ(mp3::Prepare(e, &block), mp3::kOk);
    // One second of sound, so about 16000 bytes; the size check allows three frames either way.
    const std::vector<uint8_t> stream = EncodeTone(e, block, 2, 44100);
    ASSERT_GT(stream.size(), 4u);
    EXPECT_EQ(stream[0], 0xFF);
    EXPECT_EQ(stream[1] & 0xE0, 0xE0);
    // 128 kbps at 44.1 kHz: 417 or 418 bytes per 1152 frames.
    EXPECT_NEAR(double(stream.size()), 44100.0 / 1152.0 * 417.96, 3 * 418.0);
    uint8_t buffer[16384];
    // Starting values that differ from the expected ones show that Encode wrote both.
    int32_t left = 0, request = 0, bytes = -1;
    EXPECT_EQ(mp3::Encode(e, nullptr, &left, &request, sizeof(buffer), buffer, &bytes), mp3::kOk);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(request, block);
    mp3::Close(e);
}

TEST(Mp3Encoder, RefusesBadArguments)
{
    // A non-null start value proves that a refused Open clears the pointer.
    mp3::Encoder* e = reinterpret_cast<mp3::Encoder*>(1);
    EXPECT_EQ(mp3::Open(&e, 44100, 128000, 6, 0, 0), mp3::kErrBadParameter);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(mp3::Open(&e, 44100, 128000, 2, 0, 1), mp3::kErrBadParameter);
    EXPECT_EQ(mp3::Open(&e, 0, 128000, 2, 0, 0), mp3::kErrBadParameter);
    EXPECT_EQ(mp3::Open(&e, 44100, 128000, 2, 2, 0), mp3::kErrBadParameter);
    EXPECT_EQ(mp3::NearestBitRate(18), 16);
    // 20 is midway between the standard rates 16 and 24; the lower one is expected.
    EXPECT_EQ(mp3::NearestBitRate(20), 16);
    EXPECT_EQ(mp3::NearestBitRate(1000), 320);
}

} // namespace

/*
 * Checks the conversion from per-channel floats to interleaved bytes, mostly through a handler
 * object and once through the static Convert. The handler tests that convert follow one order:
 * construct, allocate, fill the channel buffers, convert, then read the interleaved buffer, whose
 * pointer lasts only until the next allocation or release. Expected results are literal bytes or
 * values, except in the long stereo run, which recomputes each sample in double precision and
 * compares it with the converted output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "AudioExportHandler.h"

namespace {

// Uses channel type 1, so the interleaved buffer is just the encoded samples in a row and
// ConvertAs takes its general loop, not the stereo branch. The bytes are returned as a copy
// because the handler frees its buffers when it goes out of scope.
std::vector<uint8_t> Encode(int32_t sampleType, const std::vector<float>& samples)
{
    AudioExportHandler h(1, sampleType, 48000.0);
    // Must come before the memcpy: GetChannelBuffers is null until the buffers are allocated.
    h.AllocateBuffers(uint32_t(samples.size()));
    std::memcpy(h.GetChannelBuffers()[0], samples.data(), samples.size() * sizeof(float));
    h.ConvertToInterleaved(uint32_t(samples.size()));
    const uint8_t* b = h.GetInterleavedBuffer();
    return std::vector<uint8_t>(b, b + samples.size() * size_t(h.GetSampleSize()));
}

struct EncodingCase {
    int32_t sampleType;
    std::vector<float> samples;
    std::vector<uint8_t> bytes;
};

// Each encoding byte for byte, in both byte orders, at the ends of its range.
TEST(AudioExportHandler, EncodesEachSampleTypeByteForByte)
{
    // Worked examples: type 1 turns 0.5 into 64 + 128 = 192 = 0xC0, while type 2 turns -0.5 into
    // -64, also 0xC0. Type 4 scales 0.5 to 2^30 and shifts right by 8, giving 0x400000, stored as
    // 00 00 40. In the truncation row, 0.99999 * 32768 = 32767.67 is already past the top and
    // becomes 32767.
    const EncodingCase cases[] = {
        {1, {-1.0f, 0.0f, 1.0f, 0.5f}, {0x00, 0x80, 0xFF, 0xC0}},
        {2, {-1.0f, 0.0f, 1.0f, -0.5f}, {0x80, 0x00, 0x7F, 0xC0}},
        {3, {1.0f, 0.5f, -1.0f}, {0xFF, 0x7F, 0x00, 0x40, 0x00, 0x80}},
        {8, {1.0f, 0.5f, -1.0f}, {0x7F, 0xFF, 0x40, 0x00, 0x80, 0x00}},
        {4, {0.5f, 1.0f, -1.0f}, {0x00, 0x00, 0x40, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}},
        {9, {0.5f, 1.0f, -1.0f}, {0x40, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0x80, 0x00, 0x00}},
        {5, {1.0f, -1.0f}, {0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80}},
        {10, {1.0f, 0.25f}, {0x7F, 0xFF, 0xFF, 0xFF, 0x20, 0x00, 0x00, 0x00}},
        // Floats keep their bits, past +1 included (1.5 = 0x3FC00000).
        {6, {1.5f}, {0x00, 0x00, 0xC0, 0x3F}},
        {11, {1.5f}, {0x3F, 0xC0, 0x00, 0x00}},
        // Truncation toward zero: -0.00001 * 32768 = -0.33 gives 0.
        {3, {-0.00001f, 0.99999f}, {0x00, 0x00, 0xFF, 0x7F}},
        {1, {-0.004f}, {0x80}},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "sample type " << c.sampleType);
        EXPECT_EQ(Encode(c.sampleType, c.samples), c.bytes);
    }
}

// Stereo 16-bit, long enough for the eight-frame path and its tail: every
// sample as the per-sample rule gives it (truncated toward zero, NaN and
// everything from 32767 up at 32767, below -32768 at -32768).
TEST(AudioExportHandler, StereoShortsMatchThePerSampleRule)
{
    const float specials[] = {0.0f,
                              -0.0f,
                              1.0f,
                              -1.0f,
                              1.5f,
                              -1.5f,
                              0.99999f,
                              -0.99999f,
                              -0.00001f,
                              0.00001f,
                              32767.0f / 32768,
                              -32768.0f / 32768,
                              std::nanf(""),
                              INFINITY,
                              -INFINITY,
                              1e30f,
                              -1e30f,
                              1e-40f,
                              -1e-40f,
                              0.5f};
    // 1003 = 125 * 8 + 3, so with SSE2 the last three frames fall to the per-sample loop. Without
    // SSE2, StereoShorts answers 0 and that loop does all the frames.
    constexpr uint32_t kFrames = 1003;
    AudioExportHandler h(2, 3, 48000.0);
    h.AllocateBuffers(kFrames);
    uint32_t seed = 11;
    for (uint32_t i = 0; i < kFrames; ++i)
        for (int c = 0; c < 2; ++c) {
            // A fixed seed and wrapping unsigned arithmetic give the same samples on every run.
            // Dividing by 1.5e9 spreads them over about -1.43 to 1.43, so both clamps are reached.
            seed = seed * 1664525u + 1013904223u;
            // Counts samples across both channels in a cycle of 60: the first 20 are the specials,
            // the other 40 generated. A cycle lasts 30 frames, not a multiple of eight, so a
            // special value does not stay in one vector lane.
            const size_t k = (i * 2 + size_t(c)) % (std::size(specials) * 3);
            h.GetChannelBuffers()[c][i] = k < std::size(specials) ? specials[k] : float(int32_t(seed)) / 1.5e9f;
        }
    h.ConvertToInterleaved(kFrames);
    const uint8_t* b = h.GetInterleavedBuffer();
    for (uint32_t i = 0; i < kFrames; ++i)
        for (int c = 0; c < 2; ++c) {
            const double v = double(h.GetChannelBuffers()[c][i]) * 32768.0;
            // The negated comparison is what catches NaN, for which v < 32767.0 is false; written
            // as v >= 32767.0, NaN would reach the integer cast, which is undefined for it.
            const int32_t expected = !(v < 32767.0) ? 32767 : v < -32768.0 ? -32768 : int32_t(v);
            // Low byte first, two bytes per sample: frame 3, channel 1 starts at byte (3 * 2 + 1)
            // * 2 = 14. The cast to int16_t restores the sign, so 0x8000 reads as -32768.
            const auto got = int16_t(uint16_t(b[(i * 2 + uint32_t(c)) * 2] | (b[(i * 2 + uint32_t(c)) * 2 + 1] << 8)));
            ASSERT_EQ(got, expected) << "frame " << i << " channel " << c << " value " << h.GetChannelBuffers()[c][i];
        }
}

// Sizes and channel counts from the codes; an unknown sample type fails the
// contract before anything is allocated.
TEST(AudioExportHandler, SizesChannelsAndTheContract)
{
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {2, 1}, {3, 2}, {4, 3},  {5, 4},  {6, 4},
                                                 {7, 0}, {8, 2}, {9, 3}, {10, 4}, {11, 4}, {12, 0}};
    for (auto [type, size] : sizes)
        EXPECT_EQ(AudioExportHandler::SampleSizeForType(type), size) << type;
    // The constructor's contract covers only the sample size, so channel types 4 and 0 still
    // construct and report zero channels.
    const std::pair<int32_t, int32_t> channels[] = {{1, 1}, {2, 2}, {3, 6}, {4, 0}, {0, 0}};
    for (auto [type, count] : channels)
        EXPECT_EQ(AudioExportHandler(type, 3, 44100.0).GetChannelCount(), count) << type;

    // Channel type 2 is valid here, which leaves the sample type as the cause of the throw.
    for (int32_t bad : {7, 0, 12})
        EXPECT_THROW(AudioExportHandler(2, bad, 44100.0), std::exception) << bad;
}

// Frame-interleaved output in channel-map order.
TEST(AudioExportHandler, ChannelMapsChooseTheSourceOfEachOutputChannel)
{
    AudioExportHandler stereo(2, 3, 48000.0);
    stereo.AllocateBuffers(2);
    float** ch = stereo.GetChannelBuffers();
    ch[0][0] = 0.25f, ch[0][1] = 0.5f;   // L0 L1
    ch[1][0] = -0.25f, ch[1][1] = -0.5f; // R0 R1
    // Reads the output as native int16_t, which matches type 3 only on a little-endian host.
    auto samples16 = [](const AudioExportHandler& h, size_t n) {
        std::vector<int16_t> v(n);
        std::memcpy(v.data(), h.GetInterleavedBuffer(), n * 2);
        return v;
    };
    stereo.ConvertToInterleaved(2);
    EXPECT_EQ(samples16(stereo, 4), (std::vector<int16_t>{8192, -8192, 16384, -16384}));
    // Changing the map leaves the buffers alone; the next conversion reads the same floats and
    // overwrites the interleaved bytes.
    stereo.SetChannelMap({1, 0});
    stereo.ConvertToInterleaved(2);
    EXPECT_EQ(samples16(stereo, 4), (std::vector<int16_t>{-8192, 8192, -16384, 16384}));

    // 5.1 in the file order of its channel mask: 0, 1, 4, 5, 2, 3.
    AudioExportHandler surround(3, 6, 48000.0);
    surround.AllocateBuffers(1);
    for (int c = 0; c < 6; ++c)
        surround.GetChannelBuffers()[c][0] = float(c + 1) / 10.0f;
    // Output channel 2 now reads buffer 4, which holds 0.5. Type 6 copies the bits, so the floats
    // can be compared exactly.
    surround.SetChannelMap({0, 1, 4, 5, 2, 3});
    surround.ConvertToInterleaved(1);
    float out[6];
    std::memcpy(out, surround.GetInterleavedBuffer(), sizeof(out));
    const float expected[6] = {0.1f, 0.2f, 0.5f, 0.6f, 0.3f, 0.4f};
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ(out[j], expected[j]) << j;
}

// Zero frames write nothing; a second allocation replaces the first buffers
// with ones of the new size; more frames than allocated are not converted.
TEST(AudioExportHandler, BufferLifecycle)
{
    AudioExportHandler h(2, 3, 44100.0);
    EXPECT_EQ(h.GetBufferFrames(), 0u);
    uint8_t* first = h.AllocateBuffers(4);
    // 4 frames * 2 channels * 2 bytes = 16. The non-zero fill makes a stray write visible, since
    // fresh buffers are already zero.
    std::memset(first, 0xAB, 16);
    h.ConvertToInterleaved(0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(first[i], 0xAB);

    // Frees the first buffers, so `first` must not be read from here on.
    uint8_t* second = h.AllocateBuffers(8);
    EXPECT_EQ(h.GetBufferFrames(), 8u);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(second[i], 0) << "the new interleaved buffer starts cleared";
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8; ++i)
            h.GetChannelBuffers()[c][i] = 1.0f;
    std::memset(second, 0, 32);
    // The request is cut to the 8 allocated frames; without that limit the conversion would run
    // past the ends of the buffers.
    h.ConvertToInterleaved(100);
    for (int i = 0; i < 32; i += 2)
        EXPECT_EQ(second[i] | second[i + 1] << 8, 0x7FFF) << i;

    // Clears the pointers as well as freeing them, so the destructor's own release finds nothing
    // left to free.
    h.ReleaseBuffers();
    EXPECT_EQ(h.GetBufferFrames(), 0u);
    EXPECT_EQ(h.GetInterleavedBuffer(), nullptr);
    EXPECT_EQ(h.GetChannelBuffers(), nullptr);
}

// The exporters' conversion face: a separate map and sample type; type 7
// writes nothing.
TEST(AudioExportHandler, StaticConversionFace)
{
    float left[2] = {0.5f, -1.0f}, right[2] = {1.0f, 0.0f};
    float* buffers[2] = {left, right};
    // Frame 0 is right 1.0 (7F FF) then left 0.5 (40 00); frame 1 is right 0.0 (00 00) then left
    // -1.0 (80 00).
    const int32_t swap[2] = {1, 0};
    uint8_t out[8];
    std::memset(out, 0xEE, sizeof(out));
    AudioExportHandler::Convert(2, 8, 2, swap, buffers, out);
    const uint8_t expected[8] = {0x7F, 0xFF, 0x40, 0x00, 0x00, 0x00, 0x80, 0x00};
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);
    std::memset(out, 0xEE, sizeof(out));
    // Unlike the constructor, Convert does not raise for a type without a size: it returns before
    // touching the output.
    AudioExportHandler::Convert(2, 7, 2, swap, buffers, out);
    for (uint8_t b : out)
        EXPECT_EQ(b, 0xEE);
}

} // namespace

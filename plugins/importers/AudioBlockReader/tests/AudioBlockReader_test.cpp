// The block reader over an in-memory source: converters, blocks, channel
// maps, silence past the end and sequential restarts; and the helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "importers/AudioBlockReader.h"
#include "importers/ImporterCommon.h"

namespace {

using importers::AudioBlockReader;

// The in-memory file behind the reader. `reads` counts callback calls, which shows whether a block
// was reused, and a nonzero `fail` is returned in place of data.
struct Source {
    std::vector<uint8_t> bytes;
    int reads = 0;
    int32_t fail = 0;
};

// Follows the AudioReadFunc contract, including short reads: it delivers what lies between the
// asked frame and the end of `bytes`, and reports 0 frames with success when nothing does.
int32_t ReadSource(void* ctx, AudioBlockReader& r, int64_t first, uint32_t wanted, uint8_t* raw, uint32_t* got)
{
    auto* s = static_cast<Source*>(ctx);
    ++s->reads;
    if (s->fail)
        return s->fail;
    const size_t fb = r.FrameBytes();
    const size_t from = size_t(first) * fb;
    const size_t n = from >= s->bytes.size() ? 0 : std::min(s->bytes.size() - from, size_t(wanted) * fb);
    std::memcpy(raw, s->bytes.data() + from, n);
    *got = uint32_t(n / fb);
    return 0;
}

// A 16-bit little-endian source whose sample (frame f, channel c) is f * 8 + c.
void MakeReader(AudioBlockReader& r, Source& s, uint32_t channels, uint64_t frames, uint32_t blockBytes)
{
    s.bytes.clear();
    for (uint64_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c) {
            // Multiplying by 8 leaves the low three bits for the channel, so up to 8 channels
            // carry distinct values within a frame: frame 3, channel 7 is 31.
            const int16_t v = int16_t(f * 8 + c);
            s.bytes.push_back(uint8_t(v));
            s.bytes.push_back(uint8_t(uint16_t(v) >> 8));
        }
    r.totalFrames = frames;
    r.bytesPerSample = 2;
    r.converter = importers::kConvert16LE;
    // Channels and sample size must be set before SetUpBlocks, which derives the frame size from
    // them.
    r.SetUpChannels(channels, channels);
    ASSERT_TRUE(r.SetUpBlocks(blockBytes));
    r.SetReadFunction(&ReadSource, &s);
}

// The value the reader should deliver for frame f, channel c, built by the same rule as
// MakeReader's source and scaled to float.
float Sample(int64_t f, int c) { return float(int16_t(f * 8 + c)) / 32768.0f; }

// One sample through each converter, with values a float holds exactly, so the comparison can be
// exact.
TEST(AudioBlockReader, Converters)
{
    struct Case {
        int32_t type;
        std::vector<uint8_t> raw;
        float want;
    };
    float f = 0.25f, fbe;
    uint8_t fb[4];
    std::memcpy(fb, &f, 4);
    // After the two swaps fb holds 0.25 in big-endian order on a little-endian machine; the
    // little-endian case lists the same bytes backwards.
    std::swap(fb[0], fb[3]);
    std::swap(fb[1], fb[2]);
    std::memcpy(&fbe, fb, 4);
    double d = -0.5;
    std::vector<uint8_t> draw(8);
    std::memcpy(draw.data(), &d, 8);
    const Case cases[] = {
        {importers::kConvertSigned8, {0x80}, -1.0f},
        {importers::kConvertSigned8, {0x40}, 0.5f},
        {importers::kConvertUnsigned8, {0x00}, -1.0f},
        {importers::kConvertUnsigned8, {0xC0}, 0.5f},
        {importers::kConvert16LE, {0x00, 0x80}, -1.0f},
        {importers::kConvert16LE, {0x00, 0x40}, 0.5f},
        {importers::kConvert16BE, {0x40, 0x00}, 0.5f},
        {importers::kConvert24LE, {0x00, 0x00, 0xC0}, -0.5f},
        {importers::kConvert24BE, {0xC0, 0x00, 0x00}, -0.5f},
        {importers::kConvert24LE, {0x01, 0x00, 0x00}, 256.0f / 2147483648.0f},
        {importers::kConvert32LE, {0x00, 0x00, 0x00, 0x40}, 0.5f},
        {importers::kConvert32BE, {0x80, 0x00, 0x00, 0x00}, -1.0f},
        {importers::kConvertFloatLE, {fb[3], fb[2], fb[1], fb[0]}, 0.25f},
        {importers::kConvertFloatBE, {fb[0], fb[1], fb[2], fb[3]}, 0.25f},
        {importers::kConvertDoubleLE, draw, -0.5f},
    };
    (void)fbe;
    for (const Case& c : cases) {
        // Convert may swap bytes in place, so it gets a copy and the const case stays unchanged.
        std::vector<uint8_t> raw = c.raw;
        // No case expects 99, so a converter that wrote nothing would be noticed.
        float out = 99.0f;
        AudioBlockReader::Convert(c.type, raw.data(), 1, &out);
        EXPECT_EQ(out, c.want) << "type " << c.type;
    }
    // The big-endian float is swapped in the raw buffer as well.
    std::vector<uint8_t> raw = {fb[0], fb[1], fb[2], fb[3]};
    float out;
    AudioBlockReader::Convert(importers::kConvertFloatBE, raw.data(), 1, &out);
    float back;
    std::memcpy(&back, raw.data(), 4);
    EXPECT_EQ(back, 0.25f);
}

// The 16-, 24- and 32-bit loops against the plain formula (divide in
// double, one rounding), over lengths that leave every tail length.
TEST(AudioBlockReader, WideConvertersMatchTheDoubleFormula)
{
    // A fixed seed gives the same bytes on every run, so a failing sample index can be reproduced.
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    // Past the groups of eight in the 16-bit loop these lengths leave 1, 5, 3, 2 and 7 samples;
    // past the groups of four in the 24-bit loop, 1, 1, 3, 2 and 3.
    for (const size_t samples : {size_t(1), size_t(5), size_t(4099), size_t(65538), size_t(65543)}) {
        std::vector<uint8_t> raw16(samples * 2), raw24(samples * 3), raw32(samples * 4);
        // Takes the top byte because the low bits of a generator that wraps at a power of two
        // repeat quickly.
        for (uint8_t& b : raw16)
            b = uint8_t(next() >> 24);
        for (uint8_t& b : raw24)
            b = uint8_t(next() >> 24);
        for (uint8_t& b : raw32)
            b = uint8_t(next() >> 24);
        // Extremes at the start: the most negative and most positive values.
        raw16[0] = 0x00, raw16[1] = 0x80;
        raw24[0] = 0x00, raw24[1] = 0x00, raw24[2] = 0x80;
        // 0x7FFFFFFF needs more bits than a float has and rounds up to 2147483648, so the result
        // is exactly 1.0 by either formula.
        raw32[0] = 0xFF, raw32[1] = 0xFF, raw32[2] = 0xFF, raw32[3] = 0x7F;
        std::vector<float> out16(samples), out24(samples), out32(samples);
        AudioBlockReader::Convert(importers::kConvert16LE, raw16.data(), samples, out16.data());
        AudioBlockReader::Convert(importers::kConvert24LE, raw24.data(), samples, out24.data());
        AudioBlockReader::Convert(importers::kConvert32LE, raw32.data(), samples, out32.data());
        for (size_t i = 0; i < samples; ++i) {
            const int16_t v16 = int16_t(uint16_t(raw16[2 * i] | raw16[2 * i + 1] << 8));
            ASSERT_EQ(out16[i], float(double(v16) / 32768.0)) << "16-bit sample " << i << " of " << samples;
            const uint8_t* a = &raw24[3 * i];
            // Rebuilds the sample byte by byte, independently of the word loads and masks under
            // test.
            const int32_t v24 = int32_t(uint32_t(a[0]) << 8 | uint32_t(a[1]) << 16 | uint32_t(a[2]) << 24);
            ASSERT_EQ(out24[i], float(double(v24) / 2147483648.0)) << "24-bit sample " << i << " of " << samples;
            const uint8_t* b = &raw32[4 * i];
            const int32_t v32 =
                int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
            ASSERT_EQ(out32[i], float(double(v32) / 2147483648.0)) << "32-bit sample " << i << " of " << samples;
        }
    }
}

// Walks one reader through a read over three blocks, one cut by the end, one exactly at the end
// and one beyond it.
TEST(AudioBlockReader, ReadSpanningBlocksAndSilencePastTheEnd)
{
    AudioBlockReader r;
    Source s;
    // 64-byte blocks of 2 channels: 16 frames per block; 50 frames, not a
    // whole number of blocks.
    MakeReader(r, s, 2, 50, 64);
    EXPECT_EQ(r.framesPerBlock, 16u);
    // Filled with 9, a value no sample takes, so frames left unwritten would show.
    std::vector<float> l(30, 9.0f), rr(30, 9.0f);
    float* out[2] = {l.data(), rr.data()};
    // Frames 10 to 15 come from the first block, 16 to 31 from the second and 32 to 39 from the
    // third.
    ASSERT_EQ(r.Read(10, 30, out), 0);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(l[i], Sample(10 + i, 0)) << i;
        EXPECT_EQ(rr[i], Sample(10 + i, 1)) << i;
    }
    EXPECT_EQ(r.lastPosition, 40);
    // 10 frames before the end, 30 asked: 10 samples then zeros.
    std::fill(l.begin(), l.end(), 9.0f);
    // The held block covers 40 to 47; the refill at 48 asks for just the 2 frames left before the
    // end.
    ASSERT_EQ(r.Read(40, 30, out), 0);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(l[i], i < 10 ? Sample(40 + i, 0) : 0.0f) << i;
    // The position stops at 50, the last real frame plus one, although 30 samples were written.
    EXPECT_EQ(r.lastPosition, 50);
    // At the end: all silence; past it: 1.
    ASSERT_EQ(r.Read(50, 5, out), 0);
    EXPECT_EQ(l[0], 0.0f);
    // 51 lies beyond the 50 frames, so it is refused where 50 was still accepted.
    EXPECT_EQ(r.Read(51, 5, out), 1);
}

TEST(AudioBlockReader, BlockIsReusedAndErrorsPassOn)
{
    AudioBlockReader r;
    Source s;
    MakeReader(r, s, 1, 100, 64); // 32 frames per block
    std::vector<float> buf(8);
    float* out[1] = {buf.data()};
    ASSERT_EQ(r.Read(0, 8, out), 0);
    ASSERT_EQ(r.Read(8, 8, out), 0);
    // Both reads fall within frames 0 to 31, so one callback call served them.
    EXPECT_EQ(s.reads, 1);
    EXPECT_EQ(buf[0], Sample(8, 0));
    // A negative position continues where the last read ended.
    ASSERT_EQ(r.Read(-1, 8, out), 0);
    // The read before covered 8 to 15, so -1 resumes at frame 16.
    EXPECT_EQ(buf[0], Sample(16, 0));

    s.fail = 7;
    // Frame 40 is outside the held block, which forces a refill and lets the source's error come
    // back unchanged.
    EXPECT_EQ(r.Read(40, 8, out), 7);
    s.fail = 0;
    s.bytes.resize(50 * 2); // the source is shorter than it claims
    // totalFrames still claims 100, so frame 60 passes the range check; the source then succeeds
    // with 0 frames, which Read turns into 38.
    EXPECT_EQ(r.Read(60, 8, out), 38);
}

// Changes the routing on one reader without setting its blocks up again. All 10 frames fit in the
// first block, so the later reads reuse its interleaved samples.
TEST(AudioBlockReader, ChannelSetUps)
{
    AudioBlockReader r;
    Source s;
    MakeReader(r, s, 8, 10, 4096);
    EXPECT_EQ(r.outputChannels, 6u); // at most six outputs
    std::vector<std::vector<float>> bufs(6, std::vector<float>(4));
    float* out[6];
    for (int c = 0; c < 6; ++c)
        out[c] = bufs[c].data();
    ASSERT_EQ(r.Read(2, 4, out), 0);
    // The read began at frame 2, so index 1 holds frame 3.
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(bufs[c][1], Sample(3, c)) << c;

    r.SetUpMonoStream(7);
    EXPECT_EQ(r.outputChannels, 1u);
    ASSERT_EQ(r.Read(2, 4, out), 0);
    // Source channel 7 is beyond the six default outputs but can still be chosen by the map.
    EXPECT_EQ(bufs[0][1], Sample(3, 7));

    r.SetChannelMap({1, -1, 0});
    EXPECT_EQ(r.outputChannels, 3u);
    // Refilled with 9 so that the zero expected for map entry -1 must have been written by this
    // read.
    bufs[1].assign(4, 9.0f);
    ASSERT_EQ(r.Read(2, 4, out), 0);
    EXPECT_EQ(bufs[0][0], Sample(2, 1));
    EXPECT_EQ(bufs[1][0], 0.0f);
    EXPECT_EQ(bufs[2][0], Sample(2, 0));
}

TEST(AudioBlockReader, SequentialReaderRestartsAtZero)
{
    AudioBlockReader r;
    Source s;
    MakeReader(r, s, 1, 100, 64);
    r.accessKind = importers::kAudioAccessSequential;
    std::vector<float> buf(5);
    float* out[1] = {buf.data()};
    ASSERT_EQ(r.Read(0, 5, out), 0);
    ASSERT_EQ(r.Read(50, 5, out), 0); // other positions continue
    // The asked position 50 is ignored; the first read ended at 5, so frame 5 comes next.
    EXPECT_EQ(buf[0], Sample(5, 0));
    // Zero is the one position a sequential reader obeys.
    ASSERT_EQ(r.Read(0, 5, out), 0);
    EXPECT_EQ(buf[0], Sample(0, 0));
}

TEST(AudioBlockReader, RefusesFrameSizesNoBlockHolds)
{
    AudioBlockReader r;
    // No channels make a frame of 0 bytes, which must be refused before the block size is divided
    // by it; a sample size of 0 does the same below.
    r.SetUpChannels(0, 0);
    EXPECT_FALSE(r.SetUpBlocks(32768));
    r.SetUpChannels(2, 2);
    r.bytesPerSample = 0;
    EXPECT_FALSE(r.SetUpBlocks(32768));
}

TEST(ImporterCommon, NarrowTextsAreCutAtACharacterBoundary)
{
    struct Case {
        const char* text;
        size_t capacity;
        const char* want;
    };
    const Case cases[] = {
        {"abc", 8, "abc"},
        {"abcdef", 4, "abc"},
        {"ab\xC3\xA9", 4, "ab"}, // é would need bytes 2 and 3
        {"a\xE2\x82\xAC"
         "b",
         5, "a\xE2\x82\xAC"},
        {"", 1, ""},
    };
    // In the case with capacity 5, four bytes are kept and the next one, 'b', starts a character,
    // so the three-byte character before it survives whole.
    for (const Case& c : cases) {
        char field[16];
        // The 16 bytes exceed the largest capacity, 8, so the byte just past the field can be
        // checked for its 'x'.
        std::memset(field, 'x', sizeof field);
        importers::CopyNarrowText(field, c.capacity, c.text);
        EXPECT_STREQ(field, c.want) << c.text;
        EXPECT_EQ(field[c.capacity], 'x'); // nothing past the field
    }
}

TEST(ImporterCommon, ExtendedRate)
{
    // The exponent 0x400E is 16398, or 15 without the bias. 0xAC44 is 44100, and as the top half
    // of a significand worth 44100 / 32768 it gives 44100 after scaling by 2^15.
    const uint8_t r44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(importers::DecodeExtendedRate(r44100), 44100.0);
    const uint8_t r48000[10] = {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(importers::DecodeExtendedRate(r48000), 48000.0);
    // The top bit sets the sign, the exponent 0x4000 gives 2^1 and the significand is 1, hence -2.
    const uint8_t neg[10] = {0xC0, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(importers::DecodeExtendedRate(neg), -2.0);
}

} // namespace

// The importer audio sample buffer: channels, buffer sizes, conversions,
// positions and the reader's refills.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "importers/SampleConverter.h"

using importers::SampleConverter;

namespace {

// A source of `frames` frames whose sample (f, c) is f * 16 + c, as 16-bit
// little-endian; the reader delivers from the position asked.
struct CountingSource {
    int64_t frames = 0;
    uint32_t reads = 0;
    static int32_t Read(void* context, SampleConverter& conv, int64_t position, uint32_t wanted, uint8_t* dest,
                        uint32_t* delivered)
    {
        auto* self = static_cast<CountingSource*>(context);
        ++self->reads;
        const int64_t n = std::max<int64_t>(0, std::min<int64_t>(wanted, self->frames - position));
        for (int64_t f = 0; f < n; ++f)
            for (uint32_t c = 0; c < conv.sourceChannels; ++c) {
                const int16_t v = int16_t((position + f) * 16 + c);
                std::memcpy(dest + (f * conv.sourceChannels + c) * 2, &v, 2);
            }
        *delivered = uint32_t(n);
        return 0;
    }
};

float Expected(int64_t frame, uint32_t channel) { return float(int16_t(frame * 16 + channel)) / 32768.0f; }

} // namespace

// Buffer sizes follow the raw bytes, the channels and the sample width.
TEST(SampleConverter, SizesAndDefaults)
{
    SampleConverter conv(6);
    EXPECT_EQ(conv.currentPosition, -1);
    EXPECT_EQ(conv.bytesPerSample, 2u);
    EXPECT_EQ(conv.sampleType, 3);
    EXPECT_EQ(conv.restartFlags, 0u);
    conv.SetChannels(2, 2);
    conv.SizeBuffers(32768);
    EXPECT_EQ(conv.FramesPerBuffer(), 8192u);
    EXPECT_EQ(conv.floatBuffer.size(), 16384u);
    EXPECT_EQ(conv.bufferStart, 0x7FFFFFFF);
    EXPECT_EQ(conv.framesInBuffer, 8192u);
    conv.SetChannels(6, 6);
    conv.SizeBuffers(32768);
    EXPECT_EQ(conv.FramesPerBuffer(), 2730u);
    conv.SetChannels(8, 8);
    EXPECT_EQ(conv.outputChannels, 6u);
}

// Channels delivered: the first six of eight, one chosen channel, and
// silence for a chosen channel the source does not have.
TEST(SampleConverter, ChannelSelection)
{
    struct Case {
        uint32_t source;
        int32_t selected;              // -1: all
        std::vector<int32_t> expected; // source channel per output, -1 silent
    } cases[] = {{8, -1, {0, 1, 2, 3, 4, 5}}, {6, 3, {3}}, {6, 7, {-1}}, {6, -5, {-1}}, {2, -1, {0, 1}}};
    for (const Case& c : cases) {
        SampleConverter conv(6);
        CountingSource src{100};
        conv.SetChannels(c.source, c.source);
        if (c.selected != -1)
            conv.SelectSourceChannel(c.selected);
        conv.SizeBuffers(4096);
        conv.readFrames = &CountingSource::Read;
        ASSERT_EQ(conv.Refill(10, &src), 0);
        ASSERT_EQ(conv.outputChannels, c.expected.size());
        std::vector<std::vector<float>> out(conv.outputChannels, std::vector<float>(5, 9.0f));
        std::vector<float*> ptrs;
        ptrs.reserve(out.size());
        for (auto& o : out)
            ptrs.push_back(o.data());
        int64_t pos = 12, remaining = 5, written = 0;
        conv.CopyOut(ptrs.data(), pos, remaining, written);
        EXPECT_EQ(pos, 17);
        EXPECT_EQ(remaining, 0);
        EXPECT_EQ(written, 5);
        for (size_t o = 0; o < out.size(); ++o)
            for (int64_t j = 0; j < 5; ++j)
                EXPECT_EQ(out[o][j], c.expected[o] < 0 ? 0.0f : Expected(12 + j, uint32_t(c.expected[o])))
                    << c.source << " channels, output " << o;
    }
}

// Every conversion code on known bytes; 12, 14 and unknown codes leave the
// float buffer as it was.
TEST(SampleConverter, Conversions)
{
    struct Case {
        int32_t code;
        std::vector<uint8_t> bytes;
        std::vector<float> expected;
    } cases[] = {
        {1, {0x80, 0x7F, 0x00, 0xFF}, {-1.0f, 127.0f / 128, 0.0f, -1.0f / 128}},
        {2, {0x80, 0x00, 0xFF, 0x01}, {0.0f, -1.0f, 127.0f / 128, -127.0f / 128}},
        {3, {0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00, 0xFF, 0xFF}, {-1.0f, 32767.0f / 32768, 1.0f / 32768, -1.0f / 32768}},
        {4,
         {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF},
         {-1.0f, 1.0f - std::ldexp(1.0f, -23), std::ldexp(1.0f, -23), -std::ldexp(1.0f, -23)}},
        {5, {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40}, {-1.0f, 0.5f}},
        {6, {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xBF}, {1.0f, -0.5f}},
        {7, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0xD0, 0xBF}, {1.0f, -0.25f}},
        {8, {0x80, 0x00, 0x40, 0x00}, {-1.0f, 0.5f}},
        {9, {0x80, 0x00, 0x00, 0x7F, 0xFF, 0xFF}, {-1.0f, 1.0f - std::ldexp(1.0f, -23)}},
        {10, {0x80, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00}, {-1.0f, -0.5f}},
        {11, {0x3F, 0x80, 0x00, 0x00, 0xBF, 0x00, 0x00, 0x00}, {1.0f, -0.5f}},
        {12, {1, 2, 3, 4}, {7.0f, 7.0f}},
        {14, {1, 2, 3, 4}, {7.0f, 7.0f}},
        {99, {1, 2, 3, 4}, {7.0f, 7.0f}},
    };
    for (const Case& c : cases) {
        SampleConverter conv(2);
        conv.SetChannels(1, 1);
        conv.rawBuffer = c.bytes;
        conv.floatBuffer.assign(c.expected.size(), 7.0f);
        conv.sampleType = c.code;
        conv.Convert(c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(conv.floatBuffer[i], c.expected[i]) << "code " << c.code << " sample " << i;
        if (c.code == 11) { // the swap is written back
            EXPECT_EQ(conv.rawBuffer[3], 0x3F);
        }
    }
}

// Sample types by kind and width; an unknown combination keeps the code.
TEST(SampleConverter, SelectSampleType)
{
    struct Case {
        int32_t kind;
        uint32_t bytes;
        int32_t code;
    } cases[] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}, {1, 4, 6}, {1, 8, 7}, {0, 8, 14}, {1, 2, 14}, {2, 4, 14}};
    for (const Case& c : cases) {
        SampleConverter conv(2);
        conv.sampleType = 9;
        conv.bytesPerSample = c.bytes;
        EXPECT_EQ(conv.SelectSampleType(c.kind), c.code) << c.kind << "/" << c.bytes;
        EXPECT_EQ(conv.sampleType, c.code == 14 ? 9 : c.code);
    }
}

// Sequential sources restart only at 0; random-access ones take the
// position, negative positions continue.
TEST(SampleConverter, ResolvePosition)
{
    SampleConverter conv(2);
    conv.restartFlags = 1;
    conv.currentPosition = 1000;
    bool restart = true;
    EXPECT_EQ(conv.ResolvePosition(500, restart), 1000);
    EXPECT_FALSE(restart);
    EXPECT_EQ(conv.ResolvePosition(0, restart), 0);
    EXPECT_TRUE(restart);
    EXPECT_EQ(conv.currentPosition, 0);
    conv.restartFlags = 0;
    conv.currentPosition = 77;
    EXPECT_EQ(conv.ResolvePosition(500, restart), 500);
    EXPECT_FALSE(restart);
    EXPECT_EQ(conv.ResolvePosition(-1, restart), 77);
}

// Refills read whole buffers; requests inside the buffered span read
// nothing more; an empty read answers 38; a reader's error is passed on.
TEST(SampleConverter, RefillAndCopyOut)
{
    SampleConverter conv(2);
    CountingSource src{1000};
    conv.SetChannels(2, 2);
    conv.SizeBuffers(400); // 100 frames
    conv.readFrames = &CountingSource::Read;
    std::vector<float> l(250), r(250);
    float* outs[] = {l.data(), r.data()};
    int64_t pos = 0, remaining = 250, written = 0;
    conv.CopyOut(outs, pos, remaining, written);
    EXPECT_EQ(written, 0) << "an empty buffer copies nothing";
    while (remaining > 0) {
        ASSERT_EQ(conv.Refill(pos, &src), 0);
        conv.CopyOut(outs, pos, remaining, written);
    }
    EXPECT_EQ(src.reads, 3u);
    for (int64_t f = 0; f < 250; ++f) {
        ASSERT_EQ(l[f], Expected(f, 0)) << f;
        ASSERT_EQ(r[f], Expected(f, 1)) << f;
    }
    EXPECT_EQ(conv.Refill(1000, &src), SampleConverter::kNoFrames);
    conv.readFrames = [](void*, SampleConverter&, int64_t, uint32_t, uint8_t*, uint32_t* d) {
        *d = 5;
        return -1;
    };
    EXPECT_EQ(conv.Refill(0, &src), -1);
}

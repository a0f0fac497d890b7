#include "SR/AudioBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

using namespace SR;

namespace {
void Ramp(AudioBuffer& b, float base = 0.0f)
{
    for (uint32_t c = 0; c < b.GetChannelCount(); ++c)
        for (uint32_t f = 0; f < b.GetFrameCapacity(); ++f)
            b.GetChannel(c)[f] = base + float(c * 1000 + f);
}
} // namespace

// Init gives zeroed, aligned channels whose frame count is the capacity;
// the frame count never exceeds the capacity.
TEST(AudioBuffer, InitAlignsClearsAndClampsFrameCount)
{
    for (uint32_t align : {16u, 32u, 64u}) {
        AudioBuffer b(align, true);
        b.Init(3, 37);
        ASSERT_EQ(b.GetChannelCount(), 3u);
        EXPECT_EQ(b.GetFrameCapacity(), 37u);
        EXPECT_EQ(b.GetFrameCount(), 37u);
        for (uint32_t c = 0; c < 3; ++c) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b.GetChannel(c)) % align, 0u) << "align " << align;
            for (uint32_t f = 0; f < 37; ++f)
                EXPECT_EQ(b.GetChannel(c)[f], 0.0f);
        }
        EXPECT_EQ(b.GetChannel(3), nullptr);
        b.SetFrameCount(1000);
        EXPECT_EQ(b.GetFrameCount(), 37u);
        b.SetFrameCount(5);
        EXPECT_EQ(b.GetFrameCount(), 5u);
    }
    AudioBuffer empty;
    empty.Init(2, 0);
    EXPECT_EQ(empty.GetFrameCount(), 0u);
    EXPECT_THROW(empty.Init(0xFFFFFFFFu, 0xFFFFFFFFu), std::length_error);
}

// Reverse and Clear act on the current frames only.
TEST(AudioBuffer, ReverseAndClearUseCurrentFrames)
{
    AudioBuffer b;
    b.Init(2, 6);
    Ramp(b);
    b.SetFrameCount(4);
    b.Reverse();
    EXPECT_EQ(std::vector<float>(b.GetChannel(1), b.GetChannel(1) + 6),
              (std::vector<float>{1003, 1002, 1001, 1000, 1004, 1005}));
    b.ClearFrames(3, 100);
    EXPECT_EQ(std::vector<float>(b.GetChannel(0), b.GetChannel(0) + 6), (std::vector<float>{3, 2, 1, 0, 0, 0}));
    b.Clear();
    EXPECT_EQ(b.GetChannel(0)[0], 0.0f);
}

// A window writes through to its parent, stops at the parent's end and
// shows no more channels than the parent has.
TEST(AudioSubBuffer, WindowWritesParentAndStaysInside)
{
    AudioBuffer parent;
    parent.Init(2, 10);
    AudioSubBuffer w(6);
    w.SetBuffer(parent, 7, 8);
    EXPECT_EQ(w.GetChannelCount(), 2u);
    EXPECT_EQ(w.GetFrameCapacity(), 3u);
    EXPECT_EQ(w.GetFrameCount(), 3u);
    w.GetChannel(1)[2] = 5.0f;
    EXPECT_EQ(parent.GetChannel(1)[9], 5.0f);
    w.SetBuffer(parent, 12, 4);
    EXPECT_EQ(w.GetFrameCount(), 0u);
}

// Stepping a window over a shell in blocks of 2048, as the plug-in audio
// renderer does, covers every frame exactly once (2048, 2048, 1).
TEST(AudioSubBuffer, AdvanceWalksTheParentInBlocks)
{
    std::vector<float> l(4097, -1.0f), r(4097, -1.0f);
    float* arrays[] = {l.data(), r.data()};
    AudioBufferShell shell(2);
    ASSERT_TRUE(shell.SetChannels(arrays, 4097));
    AudioSubBuffer w(2);
    w.SetBuffer(shell, 0, 0);
    std::vector<uint32_t> blocks;
    uint32_t left = 4097;
    float mark = 0.0f;
    while (left > 0) {
        const uint32_t n = std::min(left, 2048u);
        w.SetFrameCount(n);
        blocks.push_back(w.GetFrameCount());
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t f = 0; f < w.GetFrameCount(); ++f)
                w.GetChannel(c)[f] = mark;
        mark += 1.0f;
        w.Advance(n);
        left -= n;
    }
    EXPECT_EQ(blocks, (std::vector<uint32_t>{2048, 2048, 1}));
    EXPECT_EQ(l[0], 0.0f);
    EXPECT_EQ(l[2047], 0.0f);
    EXPECT_EQ(r[2048], 1.0f);
    EXPECT_EQ(r[4096], 2.0f);
    EXPECT_EQ(w.GetFrameCapacity(), 0u);
    EXPECT_EQ(w.GetFrameCount(), 0u);
}

// A one-channel window over one part of a ring channel, as the device feeds
// its meters.
TEST(AudioSubBuffer, WindowOverOneChannelOfARing)
{
    AudioBuffer ring;
    ring.Init(2, 8 * 4);
    Ramp(ring);
    AudioBufferChannel channel(ring, 1);
    EXPECT_EQ(channel.GetFrameCount(), 32u);
    AudioSubBuffer part(1);
    part.SetChannel(0, channel, 3 * 4, 4);
    ASSERT_EQ(part.GetChannelCount(), 1u);
    ASSERT_EQ(part.GetFrameCount(), 4u);
    EXPECT_EQ(part.GetChannel(0)[0], 1012.0f);
    EXPECT_EQ(part.GetChannel(0)[3], 1015.0f);
    // A channel of the window that was never placed keeps it empty.
    AudioSubBuffer two(2);
    two.SetChannel(0, channel, 0, 4);
    EXPECT_EQ(two.GetFrameCount(), 0u);
}

// A shell never points at a null array: a bad table leaves it empty.
TEST(AudioBufferShell, RefusesNullArrays)
{
    std::vector<float> a(8, 1.0f);
    float* good[] = {a.data(), a.data()};
    float* bad[] = {a.data(), nullptr};
    AudioBufferShell shell(2);
    EXPECT_TRUE(shell.SetChannels(good, 8));
    EXPECT_EQ(shell.GetFrameCount(), 8u);
    EXPECT_FALSE(shell.SetChannels(bad, 8));
    EXPECT_EQ(shell.GetFrameCount(), 0u);
    EXPECT_EQ(shell.GetFrameCapacity(), 0u);
    EXPECT_FALSE(shell.SetChannels(nullptr, 8));
    EXPECT_EQ(shell.GetFrameCount(), 0u);
}

// A buffer shared by counted references lives until the last one goes.
TEST(AudioBuffer, CountedReferencesKeepItAlive)
{
    AudioBufferRef a(new AudioBuffer(16, true));
    a->Init(1, 4);
    AudioBufferRef b = a;
    EXPECT_EQ(a->GetRefCount(), 2);
    a = AudioBufferRef();
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(b->GetFrameCount(), 4u);
}

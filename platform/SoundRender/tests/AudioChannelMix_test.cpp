#include "SR/AudioChannelMix.h"

#include <gtest/gtest.h>

#include <vector>

using namespace SR;

namespace {

constexpr float h = 0.70710678f; // -3 dB

struct Case {
    uint32_t src, dst;
    // gains[j][i]: source channel i in destination channel j.
    std::vector<std::vector<float>> gains;
};

// The gain of every source channel in every destination channel, measured
// by feeding one channel at a time.
std::vector<std::vector<float>> Measure(uint32_t S, uint32_t D)
{
    auto mix = AudioChannelMix::GetMixFunctionByChannels(S, D);
    std::vector<std::vector<float>> g(D, std::vector<float>(S));
    for (uint32_t i = 0; i < S; ++i) {
        AudioBuffer s, d;
        s.Init(S, 4);
        d.Init(D, 4);
        for (uint32_t f = 0; f < 4; ++f)
            s.GetChannel(i)[f] = 1.0f;
        for (uint32_t j = 0; j < D; ++j)
            d.GetChannel(j)[0] = 99.0f; // must be overwritten
        mix(s, d);
        for (uint32_t j = 0; j < D; ++j)
            g[j][i] = d.GetChannel(j)[0];
    }
    return g;
}

} // namespace

// The written mix rules, one table per pair of channel counts the mixers use.
TEST(AudioChannelMix, RulesByChannelCounts)
{
    // 5.1 order: L R Ls Rs C LFE.
    const std::vector<Case> cases = {
        {2, 2, {{1, 0}, {0, 1}}},
        {1, 2, {{1}, {1}}},
        {1, 6, {{1}, {1}, {0}, {0}, {0}, {0}}},
        {2, 1, {{0.5f, 0.5f}}},
        {6, 2, {{1, 0, h, 0, h, 0}, {0, 1, 0, h, h, 0}}},
        {6, 1, {{0.5f, 0.5f, 0.5f * h, 0.5f * h, h, 0}}},
        {2, 6, {{1, 0}, {0, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {16,
         2,
         {{0.125f, 0, 0.125f, 0, 0.125f, 0, 0.125f, 0, 0.125f, 0, 0.125f, 0, 0.125f, 0, 0.125f, 0},
          {0, 0.125f, 0, 0.125f, 0, 0.125f, 0, 0.125f, 0, 0.125f, 0, 0.125f, 0, 0.125f, 0, 0.125f}}},
    };
    for (const auto& c : cases) {
        const auto g = Measure(c.src, c.dst);
        for (uint32_t j = 0; j < c.dst; ++j)
            for (uint32_t i = 0; i < c.src; ++i)
                EXPECT_NEAR(g[j][i], c.gains[j][i], 1e-6)
                    << c.src << " to " << c.dst << ": source " << i << " in destination " << j;
    }
}

// Folding 16 channels: destination j averages the sources i with i mod D == j.
TEST(AudioChannelMix, SixteenFoldsByChannelNumber)
{
    for (uint32_t D : {8u, 6u, 1u}) {
        const auto g = Measure(16, D);
        for (uint32_t j = 0; j < D; ++j) {
            const uint32_t count = (16 - j + D - 1) / D; // inputs that fold into output j
            const float members = float(count);
            for (uint32_t i = 0; i < 16; ++i)
                EXPECT_NEAR(g[j][i], i % D == j ? 1.0f / members : 0.0f, 1e-6) << "16 to " << D;
        }
    }
}

// Only the smaller frame count is mixed; a channel the source buffer lacks
// is silence; no destination channels means nothing happens.
TEST(AudioChannelMix, FrameCountsAndMissingChannels)
{
    AudioBuffer s, d;
    s.Init(4, 8); // given to the 5.1 rule: no centre, no LFE
    d.Init(2, 8);
    for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t f = 0; f < 8; ++f)
            s.GetChannel(c)[f] = 1.0f;
    d.GetChannel(0)[5] = 7.0f;
    s.SetFrameCount(5);
    AudioChannelMix::GetMixFunctionByChannels(6, 2)(s, d);
    EXPECT_NEAR(d.GetChannel(0)[0], 1.0f + h, 1e-6);
    EXPECT_EQ(d.GetChannel(0)[5], 7.0f);

    AudioChannelMix::GetMixFunctionByChannels(0, 2)(s, d);
    EXPECT_EQ(d.GetChannel(1)[0], 0.0f);
    AudioBuffer none;
    none.Init(0, 8);
    AudioChannelMix::GetMixFunctionByChannels(2, 0)(d, none);
}

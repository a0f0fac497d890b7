#include "SR/AudioChannelMix.h"

#include <algorithm>
#include <cstring>

namespace SR {

namespace {

constexpr float kMinus3dB = 0.70710678f;

uint32_t Frames(const AudioBuffer& s, const AudioBuffer& d) { return std::min(s.GetFrameCount(), d.GetFrameCount()); }

// d = sum of gain_i * s_i over the listed sources (missing ones are silent).
// Up to three sources are summed in one pass, so the common folds read each
// input once and write the output once; the loops vectorise. The output
// never shares memory with an input.
void Weighted(float* __restrict d, uint32_t n, const float* const* src, const float* gains, uint32_t count)
{
    const float* in[8];
    float g[8];
    uint32_t active = 0;
    for (uint32_t i = 0; i < count && active < 8; ++i) {
        if (src[i] && gains[i] != 0.0f) {
            in[active] = src[i];
            g[active] = gains[i];
            ++active;
        }
    }
    switch (active) {
    case 0: std::fill_n(d, n, 0.0f); return;
    case 1: {
        const float* __restrict a = in[0];
        const float ga = g[0];
        for (uint32_t f = 0; f < n; ++f)
            d[f] = ga * a[f];
        return;
    }
    case 2: {
        const float* __restrict a = in[0];
        const float* __restrict b = in[1];
        const float ga = g[0], gb = g[1];
        for (uint32_t f = 0; f < n; ++f)
            d[f] = ga * a[f] + gb * b[f];
        return;
    }
    default: {
        const float* __restrict a = in[0];
        const float* __restrict b = in[1];
        const float* __restrict c = in[2];
        const float ga = g[0], gb = g[1], gc = g[2];
        for (uint32_t f = 0; f < n; ++f)
            d[f] = ga * a[f] + gb * b[f] + gc * c[f];
        for (uint32_t i = 3; i < active; ++i) {
            const float* __restrict s = in[i];
            const float gi = g[i];
            for (uint32_t f = 0; f < n; ++f)
                d[f] += gi * s[f];
        }
        return;
    }
    }
}

void CopyOrSilence(float* d, const float* s, uint32_t n)
{
    if (!d)
        return;
    if (s)
        std::memmove(d, s, n * sizeof(float));
    else
        std::fill_n(d, n, 0.0f);
}

// n to n, and fewer into more: the channels that both have are copied, the
// destination's others become silent.
void MixCopy(const AudioBuffer& s, AudioBuffer& d)
{
    const uint32_t n = Frames(s, d);
    for (uint32_t c = 0; c < d.GetChannelCount(); ++c)
        CopyOrSilence(d.GetChannel(c), s.GetChannel(c), n);
}

// Mono spreads to both front channels at full level; any further channel
// of the destination is silent.
void MixMonoSpread(const AudioBuffer& s, AudioBuffer& d)
{
    const uint32_t n = Frames(s, d);
    for (uint32_t c = 0; c < d.GetChannelCount(); ++c)
        CopyOrSilence(d.GetChannel(c), c < 2 ? s.GetChannel(0) : nullptr, n);
}

void Mix51ToStereo(const AudioBuffer& s, AudioBuffer& d)
{
    const uint32_t n = Frames(s, d);
    using namespace Channel51;
    for (uint32_t side = 0; side < 2 && side < d.GetChannelCount(); ++side) {
        if (!d.GetChannel(side))
            continue;
        const float* src[3] = {s.GetChannel(side), s.GetChannel(kCenter), s.GetChannel(kLeftSurround + side)};
        const float gains[3] = {1.0f, kMinus3dB, kMinus3dB};
        Weighted(d.GetChannel(side), n, src, gains, 3);
    }
}

void Mix51ToMono(const AudioBuffer& s, AudioBuffer& d)
{
    if (d.GetChannelCount() == 0 || !d.GetChannel(0))
        return;
    using namespace Channel51;
    const float* src[5] = {s.GetChannel(kLeft), s.GetChannel(kRight), s.GetChannel(kCenter),
                           s.GetChannel(kLeftSurround), s.GetChannel(kRightSurround)};
    const float gains[5] = {0.5f, 0.5f, kMinus3dB, 0.5f * kMinus3dB, 0.5f * kMinus3dB};
    Weighted(d.GetChannel(0), Frames(s, d), src, gains, 5);
}

// More into fewer: destination channel j is the mean of the source
// channels i with i mod D == j (stereo pairs stay pairs, 2 to 1 averages).
void MixFold(const AudioBuffer& s, AudioBuffer& d)
{
    const uint32_t n = Frames(s, d);
    const uint32_t S = s.GetChannelCount(), D = d.GetChannelCount();
    for (uint32_t j = 0; j < D; ++j) {
        float* out = d.GetChannel(j);
        if (!out)
            continue;
        if (j >= S) {
            std::fill_n(out, n, 0.0f);
            continue;
        }
        const uint32_t members = (S - j + D - 1) / D;
        const float g = 1.0f / float(members);
        std::fill_n(out, n, 0.0f);
        for (uint32_t i = j; i < S; i += D) {
            const float* in = s.GetChannel(i);
            if (!in)
                continue;
            for (uint32_t f = 0; f < n; ++f)
                out[f] += g * in[f];
        }
    }
}

void MixSilence(const AudioBuffer& s, AudioBuffer& d) { d.ClearFrames(0, Frames(s, d)); }

void MixNothing(const AudioBuffer&, AudioBuffer&) {}

} // namespace

AudioChannelMix::MixFunction AudioChannelMix::GetMixFunctionByChannels(uint32_t inSource, uint32_t inDest)
{
    if (inDest == 0)
        return &MixNothing;
    if (inSource == 0)
        return &MixSilence;
    if (inSource == 1 && inDest >= 2)
        return &MixMonoSpread;
    if (inSource <= inDest)
        return &MixCopy;
    if (inSource == 6 && inDest == 2)
        return &Mix51ToStereo;
    if (inSource == 6 && inDest == 1)
        return &Mix51ToMono;
    return &MixFold;
}

} // namespace SR

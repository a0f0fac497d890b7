#include "SR/AudioResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace SR;
using qelmediatypes::FrameRate;
using qelmediatypes::kFrameRate_Audio44100;
using qelmediatypes::kFrameRate_Audio48000;

namespace {

using Signal = std::vector<float>;

Signal Sine(double hz, double rate, size_t frames, double amplitude = 0.9, double delaySeconds = 0.0)
{
    Signal s(frames);
    for (size_t i = 0; i < frames; ++i)
        s[i] = float(amplitude * std::sin(2 * M_PI * hz * (double(i) / rate - delaySeconds)));
    return s;
}

// Streams `in` through the resampler in output blocks chosen by `block`.
Signal Stream(IAudioResampler& r, const Signal& in, size_t outCount, const std::function<uint32_t(size_t)>& block)
{
    Signal out;
    AudioBuffer src, dst;
    size_t used = 0;
    for (size_t call = 0; out.size() < outCount; ++call) {
        const uint32_t n = uint32_t(std::min<size_t>(block(call), outCount - out.size()));
        const uint32_t need = r.GetSourceFramesNeeded(n);
        src.Init(1, need);
        for (uint32_t i = 0; i < need; ++i)
            src.GetChannel(0)[i] = used + i < in.size() ? in[used + i] : 0.0f;
        used += need;
        dst.Init(1, n);
        EXPECT_EQ(r.Process(src, dst, need, n), n);
        out.insert(out.end(), dst.GetChannel(0), dst.GetChannel(0) + n);
    }
    return out;
}

double SnrDb(const Signal& ref, const Signal& got, size_t from, size_t to)
{
    double sig = 0, err = 0;
    for (size_t i = from; i < to; ++i) {
        sig += double(ref[i]) * ref[i];
        err += (double(got[i]) - ref[i]) * (double(got[i]) - ref[i]);
    }
    return 10 * std::log10(sig / std::max(err, 1e-300));
}

QDR::InterfaceRef<IAudioResampler> Make(FrameRate from, FrameRate to, int quality = 4, uint32_t channels = 1,
                                        bool compensate = true)
{
    auto r = AudioResamplerFactory::CreateAudioResampler(quality);
    EXPECT_EQ(r->Initialize(from, to, channels, compensate), QDR::kSuccess);
    return r;
}

} // namespace

// A 1 kHz sine taken from 44.1 kHz to 48 kHz and back, in uneven blocks,
// matches the original within -90 dB once the filter has warmed up.
TEST(AudioResampler, SineThereAndBackWithin90dB)
{
    const size_t N = 44100;
    const Signal in = Sine(1000, 44100, N);
    auto up = Make(kFrameRate_Audio44100, kFrameRate_Audio48000);
    const Signal mid = Stream(*up, in, N * 48000 / 44100, [](size_t c) { return uint32_t(1 + c * 37 % 1500); });
    auto down = Make(kFrameRate_Audio48000, kFrameRate_Audio44100);
    const Signal back = Stream(*down, mid, N - 1000, [](size_t c) { return uint32_t(1 + c * 53 % 900); });
    const size_t warmUp = up->GetFilterLength() + down->GetFilterLength();
    EXPECT_GE(SnrDb(in, back, warmUp, back.size()), 90.0);
}

// Each conversion on its own lands on the ideal sine at the new rate: exact
// phases (44.1 <-> 48 kHz, 8 -> 44.1 kHz) and interpolated ones (a rate
// with no short ratio), at the two qualities the mixers use.
TEST(AudioResampler, OutputIsTheSineAtTheNewRate)
{
    struct Case {
        double from, to;
        int quality;
        double minDb;
    };
    const Case cases[] = {
        {44100, 48000, 4, 95},        {48000, 44100, 4, 95}, {8000, 44100, 4, 95},
        {44100, 48000 / 1.37, 4, 90}, {48000, 44100, 3, 80}, {44100, 96000, 5, 110},
    };
    for (const auto& c : cases) {
        const size_t n = size_t(c.to);
        const Signal in = Sine(997, c.from, size_t(c.from) + 200);
        auto r = Make(FrameRate(c.from), FrameRate(c.to), c.quality);
        const Signal out = Stream(*r, in, n, [](size_t) { return 1024u; });
        const Signal ideal = Sine(997, FrameRate(c.to).GetValue(), n, 0.9);
        // The source rate of FrameRate(c.from) is exact for these rates.
        EXPECT_GE(SnrDb(ideal, out, r->GetFilterLength() * 2, n), c.minDb) << c.from << " to " << c.to;
    }
}

// A band-limited converter removes what lies above the new Nyquist
// frequency instead of folding it back (26 kHz at 48 kHz would alias to
// 18.1 kHz at 44.1 kHz).
TEST(AudioResampler, RemovesWhatWouldAlias)
{
    const Signal in = Sine(26000, 96000, 96000 + 500);
    auto r = Make(qelmediatypes::kFrameRate_Audio96000, kFrameRate_Audio44100);
    const Signal out = Stream(*r, in, 44100, [](size_t) { return 4096u; });
    double e = 0;
    for (size_t i = 500; i < out.size(); ++i)
        e += double(out[i]) * out[i];
    const double rmsDb = 10 * std::log10(e / double(out.size() - 500) / (0.9 * 0.9 / 2));
    EXPECT_LT(rmsDb, -80.0);
}

// Without delay compensation the output lags by half the filter length.
TEST(AudioResampler, DelayModeLagsByHalfTheFilter)
{
    auto r = Make(kFrameRate_Audio44100, kFrameRate_Audio48000, 4, 1, false);
    const Signal in = Sine(1000, 44100, 44100);
    const Signal out = Stream(*r, in, 40000, [](size_t) { return 777u; });
    const auto half = r->GetFilterLength() / 2; // whole frames
    const double lag = double(half) / 44100.0;
    EXPECT_GE(SnrDb(Sine(1000, 48000, 40000, 0.9, lag), out, 200, out.size()), 90.0);
    // Each block then needs only its own span.
    EXPECT_LE(r->GetSourceFramesNeeded(1000), 1000u * 147 / 160 + 1);
}

// The position is an exact fraction: after a long run the frames consumed
// are exactly those the outputs reach, and the block size changes nothing.
TEST(AudioResampler, NoDriftAndBlockSizeDoesNotMatter)
{
    auto a = Make(kFrameRate_Audio44100, kFrameRate_Audio48000);
    auto b = Make(kFrameRate_Audio44100, kFrameRate_Audio48000);
    const Signal in = Sine(440, 44100, 441000);
    size_t usedA = 0;
    const size_t outs = 480000;
    const Signal oa = Stream(*a, in, outs, [](size_t) { return 4096u; });
    const Signal ob = Stream(*b, in, outs, [](size_t c) { return uint32_t(1 + c % 13); });
    for (size_t i = 0; i < outs; ++i)
        ASSERT_NEAR(oa[i], ob[i], 2e-6f) << i;
    // Consumed = the last output's source frame + the look-ahead, exactly.
    AudioBuffer src, dst;
    auto c = Make(kFrameRate_Audio44100, kFrameRate_Audio48000);
    for (size_t made = 0; made < outs; made += 1000) {
        const uint32_t need = c->GetSourceFramesNeeded(1000);
        src.Init(1, need);
        dst.Init(1, 1000);
        c->Process(src, dst, need, 1000);
        usedA += need;
    }
    EXPECT_EQ(usedA, (outs - 1) * 147 / 160 + c->GetFilterLength() / 2 + 1);
}

// Short input: what can be made is made, the rest is silent, and the next
// block goes on from there, so no source frame is skipped.
TEST(AudioResampler, ShortInputResumesWhereItStopped)
{
    const Signal in = Sine(1000, 48000, 48000);
    auto ref = Make(kFrameRate_Audio48000, kFrameRate_Audio44100);
    const Signal expected = Stream(*ref, in, 2000, [](size_t) { return 1000u; });

    auto r = Make(kFrameRate_Audio48000, kFrameRate_Audio44100);
    AudioBuffer src, dst;
    Signal got;
    size_t used = 0;
    auto feed = [&](uint32_t frames, uint32_t outs) {
        src.Init(1, std::max(frames, 1u));
        src.SetFrameCount(frames);
        std::copy(in.begin() + std::ptrdiff_t(used), in.begin() + std::ptrdiff_t(used + frames), src.GetChannel(0));
        used += frames;
        dst.Init(1, outs);
        const uint32_t made = r->Process(src, dst, frames, outs);
        for (uint32_t i = made; i < outs; ++i)
            EXPECT_EQ(dst.GetChannel(0)[i], 0.0f);
        got.insert(got.end(), dst.GetChannel(0), dst.GetChannel(0) + made);
        return made;
    };
    const uint32_t need = r->GetSourceFramesNeeded(1000);
    const uint32_t made = feed(need - 50, 1000);
    EXPECT_LT(made, 1000u);
    EXPECT_GT(made, 900u);
    while (got.size() < 2000) {
        const uint32_t n = uint32_t(2000 - got.size());
        feed(r->GetSourceFramesNeeded(n), n);
    }
    for (size_t i = 0; i < 2000; ++i)
        ASSERT_NEAR(got[i], expected[i], 2e-6f) << i;
}

// Channels convert independently; a channel the source lacks is silence and
// one the destination lacks is skipped.
TEST(AudioResampler, ChannelsAreIndependent)
{
    auto r = Make(kFrameRate_Audio48000, kFrameRate_Audio44100, 4, 3);
    AudioBuffer src, dst;
    const uint32_t need = r->GetSourceFramesNeeded(500);
    src.Init(2, need);
    const Signal s = Sine(700, 48000, need);
    for (uint32_t i = 0; i < need; ++i) {
        src.GetChannel(0)[i] = s[i];
        src.GetChannel(1)[i] = -2.0f * s[i];
    }
    dst.Init(3, 500);
    dst.GetChannel(2)[10] = 5.0f;
    ASSERT_EQ(r->Process(src, dst, need, 500), 500u);
    for (uint32_t i = 0; i < 500; ++i) {
        ASSERT_NEAR(dst.GetChannel(1)[i], -2.0f * dst.GetChannel(0)[i], 1e-5f);
        ASSERT_EQ(dst.GetChannel(2)[i], 0.0f);
    }
    AudioBuffer narrow;
    narrow.Init(1, 500);
    EXPECT_EQ(r->Process(src, narrow, 0, 500), 0u); // no new input: nothing made
}

// Bad set-ups are refused and leave a resampler that only writes silence.
TEST(AudioResampler, RefusesZeroRatesAndNoChannels)
{
    auto r = AudioResamplerFactory::CreateAudioResampler(99); // clamped to the best quality
    EXPECT_LT(r->Initialize(qelmediatypes::kFrameRate_Zero, kFrameRate_Audio48000, 2, true), 0);
    EXPECT_LT(r->Initialize(kFrameRate_Audio48000, kFrameRate_Audio44100, 0, true), 0);
    EXPECT_EQ(r->GetSourceFramesNeeded(100), 0u);
    AudioBuffer src, dst;
    src.Init(1, 10);
    dst.Init(1, 10);
    dst.GetChannel(0)[3] = 1.0f;
    EXPECT_EQ(r->Process(src, dst, 10, 10), 0u);
    EXPECT_EQ(dst.GetChannel(0)[3], 0.0f);
    EXPECT_LT(r->SetRates(kFrameRate_Audio48000, kFrameRate_Audio44100), 0);
}

// Changing the rates mid-stream, as a speed change does, keeps the stream
// going: twice the speed halves the period of a tone.
TEST(AudioResampler, RateChangeMidStream)
{
    auto r = Make(kFrameRate_Audio48000, kFrameRate_Audio48000, 3, 1, false);
    const Signal in = Sine(1000, 48000, 48000 * 3);
    size_t used = 0;
    AudioBuffer src, dst;
    auto block = [&](uint32_t n) {
        const uint32_t need = r->GetSourceFramesNeeded(n);
        src.Init(1, std::max(need, 1u));
        std::copy(in.begin() + std::ptrdiff_t(used), in.begin() + std::ptrdiff_t(used + need), src.GetChannel(0));
        used += need;
        dst.Init(1, n);
        EXPECT_EQ(r->Process(src, dst, need, n), n);
        return Signal(dst.GetChannel(0), dst.GetChannel(0) + n);
    };
    block(4800);
    ASSERT_EQ(r->SetRates(kFrameRate_Audio48000, FrameRate(24000.0) /* 48 kHz at speed 2 */), 0);
    EXPECT_EQ(r->GetDestinationRate(), FrameRate(24000.0));
    EXPECT_EQ(r->GetSourceRate(), kFrameRate_Audio48000);
    block(2400); // let the longer filter settle
    const Signal fast = block(4800);
    int crossings = 0;
    for (size_t i = 1; i < fast.size(); ++i)
        crossings += (fast[i - 1] < 0) != (fast[i] < 0);
    EXPECT_NEAR(crossings, 2 * 2 * 100, 2); // 2 kHz heard for 0.1 s of output
}

// The vector loops make outputs in groups (4 or 8, each channel pair
// sharing the coefficients, the groups reading one window of source
// frames, calls of two cycles or more making the groups of stretches whole
// cycles apart together); blocks of fewer than 4 outputs take them one at
// a time. Both give the same samples on every channel: rates whose groups
// lie within 4, 8 or more source frames, one phase, interpolated phases,
// and channel counts with and without a lone channel.
TEST(AudioResampler, GroupedOutputsMatchOutputsOneAtATime)
{
    struct Case {
        double from, to;
        uint32_t channels;
    };
    const Case cases[] = {
        {44100, 48000, 1}, {44100, 48000, 2}, {48000, 44100, 1}, {48000, 44100, 3}, {48000, 48000, 1},
        {48000, 24000, 2}, {48000, 24000, 1}, {96000, 44100, 6}, {96000, 22050, 1}, {44100, 48001, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to << ", " << c.channels << " channels");
        std::vector<Signal> in(c.channels, Signal(size_t(c.from) / 4));
        uint32_t seed = 12345;
        for (auto& ch : in)
            for (float& v : ch) {
                seed = seed * 1664525u + 1013904223u;
                v = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23) * 0.9f;
            }
        const size_t outs = size_t(c.to) / 5;
        auto run = [&](const std::function<uint32_t(size_t)>& block) {
            auto r = Make(FrameRate(c.from), FrameRate(c.to), 4, c.channels);
            std::vector<Signal> out(c.channels);
            AudioBuffer src, dst;
            size_t used = 0;
            for (size_t call = 0; out[0].size() < outs; ++call) {
                const uint32_t n = uint32_t(std::min<size_t>(block(call), outs - out[0].size()));
                const uint32_t need = r->GetSourceFramesNeeded(n);
                src.Init(c.channels, std::max(need, 1u));
                for (uint32_t ch = 0; ch < c.channels; ++ch)
                    for (uint32_t i = 0; i < need; ++i)
                        src.GetChannel(ch)[i] = used + i < in[ch].size() ? in[ch][used + i] : 0.0f;
                used += need;
                dst.Init(c.channels, n);
                EXPECT_EQ(r->Process(src, dst, need, n), n);
                for (uint32_t ch = 0; ch < c.channels; ++ch)
                    out[ch].insert(out[ch].end(), dst.GetChannel(ch), dst.GetChannel(ch) + n);
            }
            return out;
        };
        const auto single = run([](size_t call) { return uint32_t(1 + call % 3); });
        // Calls of about 1000 outputs, and calls of 300 to 1000, which hold
        // one to three whole cycles with every count of outputs left over.
        const std::function<uint32_t(size_t)> blocks[] = {
            [](size_t call) { return uint32_t(1000 + call % 29); },
            [](size_t call) { return uint32_t(300 + call * 97 % 700); },
        };
        for (const auto& block : blocks) {
            const auto grouped = run(block);
            for (uint32_t ch = 0; ch < c.channels; ++ch)
                for (size_t i = 0; i < outs; ++i)
                    ASSERT_NEAR(grouped[ch][i], single[ch][i], 2e-6f) << "channel " << ch << " frame " << i;
        }
    }
}

// One bad source frame (not a number) spoils only the outputs near it (the
// filter's reach, and the 8 frames more that a group's shared window reads
// with zero weight), however the calls fall: nothing left over from an
// earlier call is read again. The bad frame takes every place among the
// calls' ends of a few calls.
TEST(AudioResampler, BadSourceFrameSpoilsOnlyTheOutputsNearIt)
{
    const size_t frames = 5000, outs = 4500;
    for (uint32_t channels : {1u, 2u}) {
        for (size_t bad = 3000; bad < 3500; ++bad) {
            SCOPED_TRACE(::testing::Message() << channels << " channels, bad frame " << bad);
            auto r = Make(kFrameRate_Audio44100, kFrameRate_Audio48000, 4, channels);
            Signal in = Sine(440, 44100, frames);
            in[bad] = std::nanf("");
            std::vector<Signal> out(channels);
            AudioBuffer src, dst;
            size_t used = 0;
            for (size_t call = 0; out[0].size() < outs; ++call) {
                const uint32_t n = uint32_t(500 + call % 7);
                const uint32_t need = r->GetSourceFramesNeeded(n);
                src.Init(channels, std::max(need, 1u));
                for (uint32_t c = 0; c < channels; ++c)
                    for (uint32_t i = 0; i < need; ++i)
                        src.GetChannel(c)[i] = used + i < frames ? in[used + i] : 0.0f;
                used += need;
                dst.Init(channels, n);
                ASSERT_EQ(r->Process(src, dst, need, n), n);
                for (uint32_t c = 0; c < channels; ++c)
                    out[c].insert(out[c].end(), dst.GetChannel(c), dst.GetChannel(c) + n);
            }
            const double reach = r->GetFilterLength() / 2.0 + 9;
            size_t spoilt = 0;
            for (uint32_t c = 0; c < channels; ++c)
                for (size_t i = 0; i < out[c].size(); ++i) {
                    const double at = double(i) * 44100.0 / 48000.0; // the output's source position
                    spoilt += !std::isfinite(out[c][i]);
                    if (std::fabs(at - double(bad)) > reach) {
                        ASSERT_TRUE(std::isfinite(out[c][i])) << "channel " << c << " output " << i;
                    }
                }
            ASSERT_GT(spoilt, 0u);
        }
    }
}

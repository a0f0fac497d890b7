// The export mixer over one hour of audio from a trivial renderable, on one
// core: 5.1 at 48 kHz into stereo (down-mix only) and stereo at 44.1 kHz
// into 48 kHz (resampling). The "x_realtime" counter is how many times
// faster than real time it ran (targets: above 2000 without resampling,
// above 200 with it).
#include <algorithm>
#include <chrono>
#include <cstdio>

#include <benchmark/benchmark.h>

#include "QDR/ObjectImpl.h"
#include "soundkit/CompilerMixer.h"

namespace {

using qelmediatypes::FrameRate;
using qelmediatypes::TickTime;

// Measures Zq::CompilerMixer pulling an hour of output in blocks, with a source that costs almost
// nothing. MixOneHour wraps a ConstantRenderable in a mixer; the renderable creates
// ConstantRenderer objects on request, and these fill each buffer with fixed levels. The two
// benchmarks differ only in channel layout and sample rates, so their speeds show the cost of
// down-mixing and of resampling.
class ConstantRenderer : public QDR::ObjectImpl<ConstantRenderer, SR::IAudioRenderer> {
public:
    explicit ConstantRenderer(uint32_t channels) : mChannels(channels) {}
    QDR::InterfaceRef<SR::IAudioRenderContext> GetRenderContext() override { return {}; }
    uint32_t GetChannelCount() override { return mChannels; }
    void Start() override {}
    QDR::Result Prefetch(const SR::TimeRange&, bool) override { return 0; }
    QDR::Result Render(TickTime, SR::AudioBuffer& b, bool) override
    {
        const uint32_t n = b.GetFrameCount();
        // Each channel has its own level: 0.125 for the first, 0.25 for the second, 0.75 for a
        // sixth. Channels without memory are skipped.
        for (uint32_t c = 0; c < b.GetChannelCount(); ++c)
            if (float* ch = b.GetChannel(c))
                std::fill_n(ch, n, 0.125f * float(c + 1));
        return 0;
    }

private:
    uint32_t mChannels;
};

// Describes the source by channel type and rate alone. The renderer it creates gets its channel
// count from that same type, so the two agree.
class ConstantRenderable : public QDR::ObjectImpl<ConstantRenderable, BE::IAudioRenderable> {
public:
    ConstantRenderable(Kvx::AudioChannelType type, FrameRate rate) : mType(type), mRate(rate) {}
    Kvx::AudioChannelType GetChannelType() override { return mType; }
    FrameRate GetSampleRate() override { return mRate; }
    void FillSourceMap(int32_t, BE::AudioSourceMap&, QDR::InterfaceRef<Kvx::IAbort>) override {}
    QDR::Result CreateRenderer(QDR::InterfaceRef<SR::IAudioRenderContext>,
                               QDR::InterfaceRef<SR::IAudioRenderer>& out) override
    {
        out = QDR::MakeObject<ConstantRenderer>(uint32_t(Kvx::GetNumberOfChannels(mType)));
        return 0;
    }
    uint32_t GetPreRollFrames() override { return 0; }

private:
    Kvx::AudioChannelType mType;
    FrameRate mRate;
};

void MixOneHour(benchmark::State& state, const char* name, Kvx::AudioChannelType sourceType, FrameRate sourceRate,
                FrameRate outRate)
{
    constexpr uint32_t kBlock = 4096;
    const double seconds = 3600.0;
    // Counted in output frames, whatever the source rate: 3600 s at 48,000 gives 172,800,000.
    const uint64_t total = uint64_t(seconds * outRate.GetValue());
    double elapsed = 0.0;
    for ([[maybe_unused]] auto _ : state) {
        auto renderable = QDR::MakeObject<ConstantRenderable>(sourceType, sourceRate);
        // A new mixer for each iteration, built and started before the clock is read, so its
        // set-up is not in `elapsed`.
        Zq::CompilerMixer mixer(renderable, outRate, Kvx::kAudioChannelType_Stereo, TickTime());
        mixer.Start(kBlock, nullptr, QDR::ImmutableString());
        SR::AudioBuffer out(16, true);
        out.Init(2, kBlock);
        const auto start = std::chrono::steady_clock::now();
        for (uint64_t done = 0; done < total; done += kBlock) {
            // The last block is cut to what is left: 172,800,000 frames are 42,187 full blocks of
            // 4096 and one of 2048.
            out.SetFrameCount(uint32_t(std::min<uint64_t>(kBlock, total - done)));
            mixer.GetNextBuffer(out);
            // Uses a sample of each block, so the compiler can't treat the output as unused.
            benchmark::DoNotOptimize(out.GetChannel(0)[0]);
        }
        elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Seconds of audio made per second spent: one iteration that takes 1.8 s gives 2000.
    const double factor = seconds * double(state.iterations()) / elapsed;
    state.counters["x_realtime"] = factor;
    std::printf("%s: %.0fx faster than real time\n", name, factor);
}

void BM_FiveOne48kToStereo(benchmark::State& state)
{
    MixOneHour(state, "5.1 48 kHz into stereo", Kvx::kAudioChannelType_51, qelmediatypes::kFrameRate_Audio48000,
               qelmediatypes::kFrameRate_Audio48000);
}
void BM_Stereo44kTo48k(benchmark::State& state)
{
    MixOneHour(state, "stereo 44.1 kHz into 48 kHz", Kvx::kAudioChannelType_Stereo,
               qelmediatypes::kFrameRate_Audio44100, qelmediatypes::kFrameRate_Audio48000);
}

// One iteration is already a whole hour of audio. The time the library prints also covers building
// the mixer, which x_realtime leaves out.
BENCHMARK(BM_FiveOne48kToStereo)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Stereo44kTo48k)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();

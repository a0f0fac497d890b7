// The resampler against libswresample on the same streams, with both set to
// the same windowed-sinc design: Kaiser window, beta 10, cutoff 0.91 of the
// lower Nyquist frequency, exact rational phases (160 for 44.1 <-> 48 kHz),
// no phase interpolation. swresample's filter_size 32 (counted relative to
// the cutoff) makes filters whose impulse response spans 34 source frames
// going up and 40 going down (measured with a lone impulse); the resampler
// at render quality 4 uses 32 and 40 taps. Both convert planar float in
// calls of 1024 output frames, one second of audio per iteration.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "LibavCpuCap.h"
#include "PixelRender/CpuCap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "SR/AudioResampler.h"

namespace {

using qelmediatypes::FrameRate;

constexpr uint32_t kBlock = 1024; // output frames per call

FrameRate Rate(int hz) { return FrameRate(double(hz)); }

std::vector<std::vector<float>> Signal(int channels, int frames, int rate)
{
    std::vector<std::vector<float>> s(channels, std::vector<float>(frames));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            s[c][i] = float(0.5 * std::sin(2 * M_PI * (440.0 * (c + 1)) * i / rate) +
                            0.3 * std::sin(2 * M_PI * 7000.0 * i / rate));
    return s;
}

void BM_SR(benchmark::State& state)
{
    const int inRate = int(state.range(0)), outRate = int(state.range(1)), channels = int(state.range(2));
    auto r = SR::AudioResamplerFactory::CreateAudioResampler(qelmediatypes::kRenderQuality_High);
    r->Initialize(Rate(inRate), Rate(outRate), channels, true);
    auto sig = Signal(channels, 2 * inRate + 4096, inRate);
    SR::AudioBuffer in(16, false), out(16, false);
    in.Init(channels, 8192);
    out.Init(channels, kBlock);
    size_t pos = 0;
    int64_t frames = 0;
    for ([[maybe_unused]] auto _ : state) {
        int made = 0;
        while (made < outRate) {
            const uint32_t need = r->GetSourceFramesNeeded(kBlock);
            if (pos + need > sig[0].size() - 1)
                pos = 0;
            // Point the input at the signal instead of copying it.
            SR::AudioBufferShell shell(channels);
            std::vector<float*> arrays(channels);
            for (int c = 0; c < channels; ++c)
                arrays[c] = sig[c].data() + pos;
            shell.SetChannels(arrays.data(), need);
            pos += need;
            r->Process(shell, out, need, kBlock);
            made += kBlock;
        }
        frames += made;
        benchmark::DoNotOptimize(out.GetChannel(0)[0]);
    }
    state.SetItemsProcessed(frames);
    state.counters["taps"] = r->GetFilterLength();
}

void BM_swr(benchmark::State& state)
{
    const int inRate = int(state.range(0)), outRate = int(state.range(1)), channels = int(state.range(2));
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLTP, outRate, &layout, AV_SAMPLE_FMT_FLTP, inRate, 0, nullptr);
    av_opt_set_int(swr, "filter_type", SWR_FILTER_TYPE_KAISER, 0);
    av_opt_set_double(swr, "kaiser_beta", 10.0, 0);
    av_opt_set_double(swr, "cutoff", 0.91, 0);
    av_opt_set_int(swr, "filter_size", 32, 0);
    av_opt_set_int(swr, "phase_shift", 10, 0);
    av_opt_set_int(swr, "linear_interp", 0, 0);
    av_opt_set_int(swr, "exact_rational", 1, 0);
    if (swr_init(swr) < 0) {
        state.SkipWithError("swr_init failed");
        return;
    }
    auto sig = Signal(channels, 2 * inRate + 4096, inRate);
    std::vector<std::vector<float>> outBuf(channels, std::vector<float>(kBlock * 2));
    std::vector<uint8_t*> outPtr(channels);
    std::vector<const uint8_t*> inPtr(channels);
    for (int c = 0; c < channels; ++c)
        outPtr[c] = reinterpret_cast<uint8_t*>(outBuf[c].data());
    // The same block size in source frames as the resampler asks for.
    const int inBlock = int(int64_t(kBlock) * inRate / outRate);
    size_t pos = 0;
    int64_t frames = 0;
    for ([[maybe_unused]] auto _ : state) {
        int made = 0;
        while (made < outRate) {
            if (pos + inBlock > sig[0].size() - 1)
                pos = 0;
            for (int c = 0; c < channels; ++c)
                inPtr[c] = reinterpret_cast<const uint8_t*>(sig[c].data() + pos);
            pos += inBlock;
            const int n = swr_convert(swr, outPtr.data(), kBlock * 2, inPtr.data(), inBlock);
            made += n > 0 ? n : 0;
            if (n <= 0 && inBlock == 0)
                break;
        }
        frames += made;
        benchmark::DoNotOptimize(outBuf[0][0]);
    }
    state.SetItemsProcessed(frames);
    swr_free(&swr);
    av_channel_layout_uninit(&layout);
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Each pair of rates at each channel count, named in:44100/out:48000/ch:1.
void Cases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"in", "out", "ch"});
    for (int ch : {1, 2, 6})
        for (auto [in, out] : {std::pair{44100, 48000}, std::pair{48000, 44100}})
            b->Args({in, out, ch});
}

// Registered by the library's own macros, which hand each run to the
// library at start-up. The ratio compares the fastest repetition of each,
// which is the least disturbed by other load on the machine.
BENCHMARK(BM_SR)->Apply(Cases)->ComputeStatistics("min", Min)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_swr)->Apply(Cases)->ComputeStatistics("min", Min)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Nine repetitions of every run in random order, so that each pair is
    // timed over the same stretch of machine load.
    std::vector<char*> cli = qvtbench::WithRepetitions(argc, argv, 9);
    int count = int(cli.size());
    benchmark::Initialize(&count, cli.data());
    qvtbench::CapLibavToOurCpu();
    qvtbench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nswresample time / SoundRender time, fastest repetitions (above 1: SoundRender is faster)\n");
    // The reporter keeps each run's fastest repetition under the run's name.
    for (auto& [name, t] : reporter.times) {
        if (name.rfind("BM_SR/", 0) != 0)
            continue;
        auto other = reporter.times.find("BM_swr/" + name.substr(6));
        if (other != reporter.times.end() && t > 0)
            std::printf("  %-28s %.2fx\n", name.substr(6, name.find("/repeats") - 6).c_str(), other->second / t);
    }
    benchmark::Shutdown();
    return 0;
}

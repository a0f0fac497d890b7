// One fill round of the audio driver (interleaving the host's output
// halves into a device buffer and de-interleaving a recorded buffer into
// the input halves) beside a plain copy of the same bytes; target: at most
// twice the copy. Then the streaming thread's processor time per second of
// audio at 48 kHz with 256-frame buffers over a paced null device.
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "AsioOverWave.h"
#include "BenchSupport.h"
#include "KLX/KLX.h"
#include "WaveDevices.h"

namespace {

using asiooverwave::Half;

// Measures the driver's buffer work in two ways. The benchmarks each build a Round and move the
// same number of bytes out and back, one through the driver's interleaving and one through memcpy;
// main then pairs their times by name and checks the ratio. StreamingCpu runs a real driver
// instead, whose buffer switches call OnSwitch, and that callback leaves its count and processor
// times in the shared atomics for reading after the stop.
struct Round {
    std::vector<std::vector<char>> outs, ins;
    std::vector<Half> outHalves, inHalves;
    std::vector<char> block;
    Round(int32_t channels, int32_t bytes, int32_t frames)
        : outs(size_t(channels), std::vector<char>(size_t(frames * bytes), 1)),
          ins(size_t(channels), std::vector<char>(size_t(frames * bytes), 0)),
          block(size_t(channels * frames * bytes), 2)
    {
        for (int32_t c = 0; c < channels; ++c) {
            // The halves point into outs and ins, so those vectors must not be resized, nor the
            // Round copied, while the halves are in use.
            outHalves.push_back({outs[size_t(c)].data(), c});
            inHalves.push_back({ins[size_t(c)].data(), c});
        }
    }
};

// Arguments: channels, bytes per sample (2: 16-bit, 4: float), frames.
void BM_FillRound(benchmark::State& state)
{
    const auto channels = int32_t(state.range(0)), bytes = int32_t(state.range(1)), frames = int32_t(state.range(2));
    Round r(channels, bytes, frames);
    for ([[maybe_unused]] auto _ : state) {
        asiooverwave::InterleaveHalves(r.outHalves, r.block.data(), channels, frames, bytes);
        asiooverwave::DeinterleaveHalves(r.inHalves, r.block.data(), channels, frames, bytes);
        // Makes the compiler treat the written buffers as observed, so it cannot drop the copies.
        benchmark::ClobberMemory();
    }
    // The factor 2 counts both directions: 2 channels of 256 frames at 2 bytes are 1024 bytes each
    // way, 2048 per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * channels * frames * bytes);
}

void BM_PlainCopy(benchmark::State& state)
{
    const auto channels = int32_t(state.range(0)), bytes = int32_t(state.range(1)), frames = int32_t(state.range(2));
    Round r(channels, bytes, frames);
    // The bytes of one channel. The copy lays channels end to end in the block, so it moves the
    // same amount without interleaving.
    const size_t half = size_t(frames) * size_t(bytes);
    for ([[maybe_unused]] auto _ : state) {
        for (int32_t c = 0; c < channels; ++c)
            std::memcpy(r.block.data() + size_t(c) * half, r.outs[size_t(c)].data(), half);
        for (int32_t c = 0; c < channels; ++c)
            std::memcpy(r.ins[size_t(c)].data(), r.block.data() + size_t(c) * half, half);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * channels * frames * bytes);
}

void Args(benchmark::internal::Benchmark* b)
{
    // Eight combinations. The argument order becomes part of each benchmark's name, such as
    // /2/4/256, which main rebuilds to find the times.
    for (int64_t channels : {2, 8})
        for (int64_t bytes : {2, 4})
            for (int64_t frames : {256, 2048})
                b->Args({channels, bytes, frames});
}
BENCHMARK(BM_FillRound)->Apply(Args);
BENCHMARK(BM_PlainCopy)->Apply(Args);

// The host of the streaming run: the processor time of the streaming
// thread, read at its first and latest buffer switch.
std::atomic<int64_t> sFirstCpu{-1}, sLastCpu{0};
std::atomic<int64_t> sSwitches{0};

int64_t ThreadCpuNanoseconds()
{
    timespec t{};
    // This clock covers the calling thread only, so it has to be read inside the callback.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void OnSwitch(int32_t, ASIOBool)
{
    // The first switch (the prefill) runs on the thread that starts.
    if (sSwitches++ == 0)
        return;
    const int64_t now = ThreadCpuNanoseconds();
    // Reset in each call because a failed exchange overwrites it. The exchange succeeds only while
    // sFirstCpu is still -1, so the first reading is kept and later switches move only sLastCpu.
    int64_t none = -1;
    sFirstCpu.compare_exchange_strong(none, now);
    sLastCpu = now;
}
int32_t OnMessage(int32_t, int32_t, void*, void*) { return 0; }

void StreamingCpu()
{
    const auto dir = qvtbench::MakeScratchDir("aow_bench");
    const std::string list = (dir / "devices").string();
    // The temporary stream closes at the end of this statement, so the list is fully written
    // before the driver is opened.
    std::ofstream(list) << "output\n name Bench\n pcm null\n channels 2\n pacing nominal\n";
    setenv("QVT_WAVE_DEVICES", list.c_str(), 1);
    KLX::SetIsHeadless(false);
    ASIOCallbacks callbacks{&OnSwitch, nullptr, &OnMessage, nullptr};
    IASIO* driver = GetDriverInstance(u"bench", &callbacks);
    if (!driver) {
        std::printf("streaming thread: driver did not open\n");
        return;
    }
    // Two output buffers, channels 0 and 1, matching the two channels of the device listed above.
    std::vector<ASIOBufferInfo> infos = {{ASIOFalse, 0, {}}, {ASIOFalse, 1, {}}};
    driver->createBuffers(infos.data(), 2, 256, &callbacks);
    const int seconds = qvtbench::EnvSeconds("QVT_BENCH_SECONDS", 2);
    driver->start();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    driver->stop();
    driver->disposeBuffers();
    driver->Release();
    // Two switches are left out: the prefill, and the one that took the first reading. 377
    // switches leave 375 intervals of 256 frames, which is 2 seconds at 48 kHz.
    const double audioSeconds = double(sSwitches.load() - 2) * 256.0 / 48000.0;
    const double cpuMs = double(sLastCpu.load() - sFirstCpu.load()) / 1e6;
    // With two switches or fewer there is no interval to divide by, so no figure is printed.
    if (audioSeconds > 0)
        std::printf("streaming thread: %.3f ms of processor time per second of audio (%lld switches)\n",
                    cpuMs / audioSeconds, static_cast<long long>(sSwitches.load()));
    unsetenv("QVT_WAVE_DEVICES");
    if (!qvtbench::KeepDir())
        std::filesystem::remove_all(dir);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args = qvtbench::WithRepetitions(argc, argv, 7);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    qvtbench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool ok = true;
    for (int channels : {2, 8})
        for (int bytes : {2, 4})
            for (int frames : {256, 2048}) {
                // The order channels, bytes, frames and the values looped over must match Args, or
                // the names will not be found.
                const std::string args =
                    "/" + std::to_string(channels) + "/" + std::to_string(bytes) + "/" + std::to_string(frames);
                const double ratio = reporter.Ratio("BM_FillRound" + args, "BM_PlainCopy" + args);
                // A pair without a positive ratio is passed over and does not affect the verdict.
                // Once one ratio exceeds 2, ok stays false.
                if (ratio > 0) {
                    std::printf("fill round %s: %.2f x the plain copy (target at most 2)\n", args.c_str(), ratio);
                    ok = ok && ratio <= 2.0;
                }
            }
    std::printf("%s\n", ok ? "fill rounds within target" : "fill rounds over target");
    // Runs after the benchmarks, so the streaming thread does not disturb their timing.
    StreamingCpu();
    benchmark::Shutdown();
    return 0;
}

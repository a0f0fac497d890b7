// Taking a 1920 x 1080 32-bit frame into a preview window of that frame
// size, with a positive and a negative stride, against a plain memcpy of
// the same bytes; the ratio to the copy is printed (target: at most 1.3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "tunedeck/PreviewWindow.h"

namespace {

// A row is 1920 * 4 = 7,680 bytes and the frame 7,680 * 1080 = 8,294,400 bytes, with no padding
// between rows.
constexpr int32_t kWidth = 1920, kHeight = 1080, kRowBytes = kWidth * 4;
constexpr size_t kBytes = size_t(kRowBytes) * kHeight;

// Built once, on the first call, and shared by every measurement, so all of them read the same
// bytes.
std::vector<uint8_t>& Source()
{
    static std::vector<uint8_t> s = [] {
        std::vector<uint8_t> v(kBytes);
        // The cast keeps the low 8 bits: i = 9 gives 279, stored as 23. As 31 is odd, each run of
        // 256 bytes holds every value once.
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = uint8_t(i * 31);
        return v;
    }();
    return s;
}

// The caller owns the reference added here and must give it back with Release. Size and depth are
// set to match the frames passed later.
QVTUI::QVTPreviewWindow* MakeWindow()
{
    auto* w = new QVTUI::QVTPreviewWindow(nullptr, {});
    w->AddRef();
    w->SetFrameSize(kWidth, kHeight);
    w->SetBitsPerPixel(32);
    return w;
}

void TakeFrame(benchmark::State& st, bool negative)
{
    QVTUI::QVTPreviewWindow* w = MakeWindow();
    // A negative stride starts at the last row in memory, offset 8,294,400 - 7,680 = 8,286,720,
    // and steps back 7,680 bytes a row, so the 1080th row ends up at offset 0. Both directions
    // cover exactly the same buffer.
    const uint8_t* first = Source().data() + (negative ? kBytes - kRowBytes : 0);
    const int32_t stride = negative ? -kRowBytes : kRowBytes;
    for ([[maybe_unused]] auto _ : st)
        benchmark::DoNotOptimize(w->SetFrameData(first, stride, kBytes, Kvx::kPixelFormat_BGRA_4444_8u));
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kBytes));
    w->Release();
}

void PlainCopy(benchmark::State& st)
{
    std::vector<uint8_t> to(kBytes);
    for ([[maybe_unused]] auto _ : st) {
        std::memcpy(to.data(), Source().data(), kBytes);
        // Together with the clobber this makes the copied bytes count as used; without them the
        // compiler could drop the memcpy.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kBytes));
}

BENCHMARK(PlainCopy)->Name("SetFrameData_1080p/memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TakeFrame, positive, false)
    ->Name("SetFrameData_1080p/positive_stride")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TakeFrame, negative, true)->Name("SetFrameData_1080p/negative_stride")->Unit(benchmark::kMillisecond);

// The same three measured side by side in this run, for the ratio.
double Seconds(const std::function<void()>& f, int rounds)
{
    // One untimed call first, so one-time costs such as building Source() or first touching the
    // destination's pages stay out of the average.
    f();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    QVTUI::QVTPreviewWindow* w = MakeWindow();
    std::vector<uint8_t> to(kBytes);
    const int rounds = 50;
    // The divisor of both ratios, measured just before them in the same process.
    const double copy = Seconds(
        [&] {
            std::memcpy(to.data(), Source().data(), kBytes);
            benchmark::DoNotOptimize(to.data());
        },
        rounds);
    const double positive =
        Seconds([&] { w->SetFrameData(Source().data(), kRowBytes, kBytes, Kvx::kPixelFormat_BGRA_4444_8u); }, rounds);
    const double negative = Seconds(
        [&] {
            w->SetFrameData(Source().data() + kBytes - kRowBytes, -kRowBytes, kBytes, Kvx::kPixelFormat_BGRA_4444_8u);
        },
        rounds);
    w->Release();
    // The target is only printed: the exit code is 0 whatever the ratios are.
    std::printf("SetFrameData / memcpy: positive stride %.3f, negative stride %.3f (target at most 1.3)\n",
                positive / copy, negative / copy);
    return 0;
}

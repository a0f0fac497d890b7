// A scaled whole-frame copy through FrameKit (frame look-up, rectangle
// checks, then PixelRender) against libswscale (SWS_AREA, single thread)
// on the same 1920 x 1080 to 1280 x 720 BGRA reduction.
#include <random>
#include <vector>

#include "FrameKit/FrameKit.h"
#include "SwsCompare.h"

namespace {

// Times FrameKit's copy alone: both frames are allocated and the source is filled before the loop
// starts.
void CopyRect(benchmark::State& st)
{
    FK::VideoFrameRef a, b;
    FK::CreateVideoFrame(a, Kvx::kPixelFormat_BGRA_4444_8u, 1920, 1080, {}, false, false);
    FK::CreateVideoFrame(b, Kvx::kPixelFormat_BGRA_4444_8u, 1280, 720, {}, false, false);
    // The default-constructed algorithm with a fixed seed gives the same noise on every run, so
    // timings of separate runs compare like with like.
    std::mt19937 rng(1);
    auto* p = static_cast<uint8_t*>(a->GetPixels());
    for (uint64_t i = 0; i < a->GetBufferSize(); ++i)
        p[i] = uint8_t(rng());
    for ([[maybe_unused]] auto _ : st)
        benchmark::DoNotOptimize(FK::VideoFrameManipulators::CopyRect(a, a->GetBounds(), b, b->GetBounds(), 4, 3));
}

void Sws(benchmark::State& st)
{
    SwsContext* ctx =
        sws_getContext(1920, 1080, AV_PIX_FMT_BGRA, 1280, 720, AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr, nullptr);
    std::vector<uint8_t> s(size_t(1920) * 1080 * 4, 7), d(size_t(1280) * 720 * 4);
    // BGRA is packed, so only plane 0 is used; its strides are 1920 * 4 = 7680 bytes in and 1280 *
    // 4 = 5120 out.
    const uint8_t* sp[4] = {s.data(), nullptr, nullptr, nullptr};
    uint8_t* dp[4] = {d.data(), nullptr, nullptr, nullptr};
    const int ss[4] = {1920 * 4, 0, 0, 0}, ds[4] = {1280 * 4, 0, 0, 0};
    for ([[maybe_unused]] auto _ : st)
        benchmark::DoNotOptimize(sws_scale(ctx, sp, ss, 0, 1080, dp, ds));
    sws_freeContext(ctx);
}

// The reporter cuts the name at "/PixelRender" and looks up the same prefix with "/swscale"; if
// the prefixes differ, no ratio is printed.
BENCHMARK(CopyRect)->Name("CopyRect_1080_to_720/PixelRender")->Unit(benchmark::kMillisecond);
BENCHMARK(Sws)->Name("CopyRect_1080_to_720/swscale")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return benchcmp::Main(argc, argv); }

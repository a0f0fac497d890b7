// PixelRender against libswscale on 1920 x 1080 frames, single-threaded on
// both sides. libswscale runs with SWS_BILINEAR for the conversions and
// SWS_AREA for the reduction (our quality 4 reduces by area average), BT.601
// video range (its default), the same as ours.
#include <cstdint>
#include <random>
#include <vector>

#include "PixelRender/PixelRender.h"
#include "SwsCompare.h"

namespace {

constexpr int W = 1920, H = 1080;

std::vector<uint8_t> Noise(size_t n)
{
    std::vector<uint8_t> v(n);
    std::mt19937 rng(42);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

void Ours(benchmark::State& st, PixelRenderPixelFormat from, PixelRenderPixelFormat to, int dw, int dh)
{
    auto src = Noise(size_t(PXR_GetBufferSize(from, W, H)));
    if (PXR_IsYUV(from)) // legal YUV, not noise, so both sides do real work
        PXR_Convert(Noise(size_t(W) * H * 4).data(), W * 4, kPXR_BGRA_8u, src.data(), PXR_GetRowBytes(from, W), from,
                    W, H, 4);
    std::vector<uint8_t> dst(size_t(PXR_GetBufferSize(to, dw, dh)));
    for (auto _ : st) {
        const int32_t r = PXR_ScaleConvert(src.data(), PXR_GetRowBytes(from, W), W, H, from, 0, dst.data(),
                                           PXR_GetRowBytes(to, dw), dw, dh, to, 0, 4);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * W * H);
}

void Sws(benchmark::State& st, AVPixelFormat from, AVPixelFormat to, int dw, int dh, int flags)
{
    SwsContext* ctx = sws_getContext(W, H, from, dw, dh, to, flags, nullptr, nullptr, nullptr);
    if (!ctx) {
        st.SkipWithError("no swscale context");
        return;
    }
    auto planeBytes = [](AVPixelFormat f, int w, int h, uint8_t* planes[4], int strides[4], std::vector<uint8_t>& buf) {
        std::fill(planes, planes + 4, nullptr);
        std::fill(strides, strides + 4, 0);
        if (f == AV_PIX_FMT_YUV420P) {
            buf.resize(size_t(w) * h * 3 / 2);
            planes[0] = buf.data(), planes[1] = buf.data() + w * h, planes[2] = planes[1] + w * h / 4;
            strides[0] = w, strides[1] = strides[2] = w / 2;
        } else {
            const int bpp = f == AV_PIX_FMT_UYVY422 ? 2 : 4;
            buf.resize(size_t(w) * h * bpp);
            planes[0] = buf.data();
            strides[0] = w * bpp;
        }
    };
    std::vector<uint8_t> sbuf, dbuf;
    uint8_t *sp[4], *dp[4];
    int ss[4], ds[4];
    planeBytes(from, W, H, sp, ss, sbuf);
    planeBytes(to, dw, dh, dp, ds, dbuf);
    sbuf = Noise(sbuf.size());
    for (auto _ : st) {
        const int r = sws_scale(ctx, sp, ss, 0, H, dp, ds);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * W * H);
    sws_freeContext(ctx);
}

#define PAIR(name, pf, pt, af, at, dw, dh, flags)                                                                     \
    BENCHMARK_CAPTURE(Ours, name, pf, pt, dw, dh)->Name(#name "/PixelRender")->Unit(benchmark::kMillisecond);          \
    BENCHMARK_CAPTURE(Sws, name, af, at, dw, dh, flags)->Name(#name "/swscale")->Unit(benchmark::kMillisecond);

PAIR(BGRA_to_UYVY, kPXR_BGRA_8u, kPXR_UYVY_8u, AV_PIX_FMT_BGRA, AV_PIX_FMT_UYVY422, W, H, SWS_BILINEAR)
PAIR(UYVY_to_BGRA, kPXR_UYVY_8u, kPXR_BGRA_8u, AV_PIX_FMT_UYVY422, AV_PIX_FMT_BGRA, W, H, SWS_BILINEAR)
PAIR(BGRA_to_YUV420P, kPXR_BGRA_8u, kPXR_YV12_8u, AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV420P, W, H, SWS_BILINEAR)
PAIR(YUV420P_to_BGRA, kPXR_YV12_8u, kPXR_BGRA_8u, AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA, W, H, SWS_BILINEAR)
PAIR(Scale_BGRA_1080_to_720, kPXR_BGRA_8u, kPXR_BGRA_8u, AV_PIX_FMT_BGRA, AV_PIX_FMT_BGRA, 1280, 720, SWS_AREA)

// Formats libswscale of this distribution lacks: timed alone.
BENCHMARK_CAPTURE(Ours, BGRA_to_V210, kPXR_BGRA_8u, kPXR_V210, W, H)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, V210_to_BGRA, kPXR_V210, kPXR_BGRA_8u, W, H)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, BGRA_to_BGRA32f, kPXR_BGRA_8u, kPXR_BGRA_32f, W, H)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, BGRA32f_to_UYVY, kPXR_BGRA_32f, kPXR_UYVY_8u, W, H)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return benchcmp::Main(argc, argv); }

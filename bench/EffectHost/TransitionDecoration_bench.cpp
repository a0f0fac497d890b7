// The decorated transition pass's pixel work on 1920 x 1080 8-bit BGRA
// frames, each beside an anchor: one border pass beside ImageMagick's 3 x 3
// edge morphology, one smoothing pass beside its 3 x 3 convolution (both
// targets 1.0 x; ImageMagick on one thread, only its operation timed), and
// saving, forcing and restoring the alpha beside two copies of the frame
// (target 2.0 x); and the frames per second of a decorated transition
// render through the recording transition. The mask is half covered, so the edge runs down the
// middle; it is put back before each timed pass.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <magick/MagickCore.h>

#include "BenchSupport.h"
#include "FrameKit/FrameKit.h"
#include "Memory/Memory.h"
#include "effecthost/EffectHost.h"
#include "effecthost/TransitionDecoration.h"
#include "effecthost/VideoTransitionModule.h"
#include "plugloader/PlugLoader.h"
#include "plugloader/Plugin.h"
#include "qelcore/String.h"

namespace {

constexpr int32_t W = 1920, H = 1080;

struct Frame {
    Frame()
    {
        FK::CreateVideoFrame(frame, Kvx::kPixelFormat_BGRA_4444_8u, W, H, qelmediatypes::kPixelAspectRatio_Square, true,
                             true);
        handle = FK::NewVOviFromVideoFrame(frame);
        std::mt19937 rng(7);
        auto* p = static_cast<uint8_t*>(voviGetPixels(handle));
        const int32_t stride = voviGetRowbytes(handle);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W * 4; ++x)
                p[ptrdiff_t(y) * stride + x] = uint8_t(rng());
        mask = CwlNewPtr(uint32_t(W * H));
        HalfMask(mask);
    }
    ~Frame()
    {
        CwlDisposePtr(mask);
        FK::DisposeVOviFromVideoFrame(handle);
    }
    static void HalfMask(CwlPtr m)
    {
        for (int32_t y = 0; y < H; ++y) {
            std::memset(m + ptrdiff_t(y) * W, 255, W / 2);
            std::memset(m + ptrdiff_t(y) * W + W / 2, 0, W - W / 2);
        }
    }
    FK::VideoFrameRef frame;
    VOviHandle handle = nullptr;
    CwlPtr mask = nullptr;
};

struct Magick {
    Magick()
    {
        static bool started = [] {
            MagickCoreGenesis(nullptr, MagickFalse);
            SetMagickResourceLimit(ThreadResource, 1);
            return true;
        }();
        (void)started;
        std::vector<uint8_t> pixels(size_t(W) * H * 4);
        std::mt19937 rng(7);
        for (uint8_t& b : pixels)
            b = uint8_t(rng());
        e = AcquireExceptionInfo();
        image = ConstituteImage(W, H, "BGRA", CharPixel, pixels.data(), e);
    }
    ~Magick()
    {
        DestroyImage(image);
        DestroyExceptionInfo(e);
    }
    ExceptionInfo* e;
    Image* image;
};

void OurBorder(benchmark::State& st)
{
    Frame f;
    for ([[maybe_unused]] auto _ : st) {
        st.PauseTiming();
        Frame::HalfMask(f.mask);
        st.ResumeTiming();
        Zq::DrawBorder(f.handle, f.mask, 1.0f, 1.0f, 1.0f, 1);
    }
}
void MagickEdge(benchmark::State& st)
{
    Magick m;
    KernelInfo* kernel = AcquireKernelInfo("Square:1");
    for ([[maybe_unused]] auto _ : st)
        DestroyImage(MorphologyImage(m.image, EdgeMorphology, 1, kernel, m.e));
    DestroyKernelInfo(kernel);
}

void OurSmooth(benchmark::State& st)
{
    Frame f;
    for ([[maybe_unused]] auto _ : st) {
        st.PauseTiming();
        Frame::HalfMask(f.mask);
        st.ResumeTiming();
        Zq::SmoothEdges(f.handle, f.mask, 1);
    }
}
void MagickConvolve(benchmark::State& st)
{
    Magick m;
    const double k[9] = {0, 0.125, 0, 0.125, 0.5, 0.125, 0, 0.125, 0};
    for ([[maybe_unused]] auto _ : st)
        DestroyImage(ConvolveImage(m.image, 3, k, m.e));
}

void OurAlphaTrio(benchmark::State& st)
{
    // As a transition renders frame after frame: the saved alpha's block
    // is kept and reused.
    Frame f;
    Zq::DecorationScratch scratch;
    for ([[maybe_unused]] auto _ : st) {
        Zq::SaveAlphaInto(f.handle, scratch.alpha1);
        Zq::FillAlpha(f.handle, true);
        Zq::RestoreAlpha(scratch.alpha1, f.handle);
    }
}
void TwoCopies(benchmark::State& st)
{
    std::vector<uint8_t> a(size_t(W) * H * 4, 3), b(a.size());
    for ([[maybe_unused]] auto _ : st) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
        std::memcpy(a.data(), b.data(), a.size());
        benchmark::ClobberMemory();
    }
}

// A decorated render (border 5, anti-aliasing 4) of 1920 x 1080 frames
// through the recording transition, which answers 0 and draws nothing.
void DecoratedRender(benchmark::State& st)
{
    ::unsetenv("CWLEFFECT_LOG");
    ::unsetenv("CWLEFFECT_SCRIPT");
    Zq::PlugLoader::Initialize();
    Zq::EffectHost::Initialize();
    {
        auto factory = Zq::GetVideoTransitionFactory();
        auto impl = Zq::CreatePluginForFile(zereviz::utility::UTF8to16(CWLEFFECT_FIXTURE));
        QDR::InterfaceRef<Zq::IPluginModule> out;
        uint32_t status = 0;
        factory->LoadModule(out, QDR::InterfaceRef<Zq::IPlugin>(static_cast<Zq::IPlugin*>(impl.Get())), 0, &status);
        auto module = QDR::QueryInterfaceRef<Zq::VideoTransitionModule>(out);
        Frame a, b, d;
        Zq::DecorationScratch scratch;
        TransitionRecord r;
        Zq::InitTransitionRecord(r, 1);
        const Kvx::FrameRect rect{0, 0, W, H};
        const qelmediatypes::FrameRate rate(25.0);
        if (!module)
            st.SkipWithError("no transition module");
        for ([[maybe_unused]] auto _ : st)
            if (module)
                benchmark::DoNotOptimize(
                    module->Render(&r, a.frame, b.frame, d.frame, 5.0f, 0xFFFFFF, 4, &rect, 1, 2, rate, &scratch));
        st.counters["fps"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
    }
    Zq::EffectHost::Shutdown();
    Zq::PlugLoader::Shutdown();
}

// Registered by the library's own macros, which hand each run to the
// library at start-up.
BENCHMARK(OurBorder)->Name("Border/1pass")->Unit(benchmark::kMillisecond);
BENCHMARK(MagickEdge)->Name("MagickEdge/3x3")->Unit(benchmark::kMillisecond);
BENCHMARK(OurSmooth)->Name("Smooth/1pass")->Unit(benchmark::kMillisecond);
BENCHMARK(MagickConvolve)->Name("MagickConvolve/3x3")->Unit(benchmark::kMillisecond);
BENCHMARK(OurAlphaTrio)->Name("AlphaTrio")->Unit(benchmark::kMillisecond);
BENCHMARK(TwoCopies)->Name("TwoCopies")->Unit(benchmark::kMillisecond);
BENCHMARK(DecoratedRender)->Name("DecoratedRender")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    qvtbench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    struct Ratio {
        const char *ours, *theirs;
        double target;
    };
    for (const Ratio& r : {Ratio{"Border/1pass", "MagickEdge/3x3", 1.0},
                           Ratio{"Smooth/1pass", "MagickConvolve/3x3", 1.0}, Ratio{"AlphaTrio", "TwoCopies", 2.0}}) {
        const double v = reporter.Ratio(r.ours, r.theirs);
        if (v > 0)
            std::printf("%-14s / %-20s ratio %.2f (target %.1f)\n", r.ours, r.theirs, v, r.target);
    }
    benchmark::Shutdown();
    return 0;
}

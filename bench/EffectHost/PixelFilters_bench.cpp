// The effect host's filtering services on 1920 x 1080 worlds beside their
// anchors in the same run: blur_gaussian at sigma 1, 5 and 20 against
// ImageMagick's separable Gaussian (BlurImage), convolve with 3 x 3 and
// 5 x 5 kernels against ConvolveImage, the directional blur at 30 degrees
// and length 40 against MotionBlurImage (targets 1.0 x; ImageMagick on one
// thread, only its operation timed), and the high-quality copy of a
// sub-rectangle (the host scaler) to 960 x 540 and 2880 x 1620 against
// libswscale's area and bilinear scalers (1.0 x: our time at most theirs),
// with the whole-world copy through PixelRender printed beside it.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <magick/MagickCore.h>
extern "C" {
#include <libswscale/swscale.h>
}

#include "BenchSupport.h"
#include "FrameKit/FrameKit.h"
#include "effecthost/KFInData.h"
#include "effecthost/KFPixelServices.h"

namespace {

// Times the effect host's filters against library anchors and prints one ratio per pair. Each
// benchmark function builds its worlds, kernels and scaler contexts before its loop, so the loop
// holds the filter or anchor call and, for ImageMagick, the freeing of the result. The registered
// names tie the two sides together: the reporter is handed the runs first, and main then asks it
// for ratios by those same names. The noise comes from fixed seeds, so repeated runs start from
// the same pixels.
constexpr int W = 1920, H = 1080;

// An ARGB world over its own tightly packed pixels. world.data points into the pixels vector of
// the same object, so a copied World would still refer to the first one's buffer. Alpha is 255
// throughout, which makes premultiplied and straight colours equal at the start.
struct World {
    World(int w = W, int h = H) : pixels(size_t(w) * size_t(h))
    {
        std::mt19937 rng(3);
        for (auto& p : pixels)
            p = {255, uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        std::memset(&world, 0, sizeof(world));
        world.data = pixels.data();
        world.width = w;
        world.height = h;
        world.rowbytes = w * 4;
    }
    std::vector<PF_Pixel> pixels;
    PF_LayerDef world;
};

// Holds the same noise as a default World, so both sides filter the same picture. The local World
// can go when the constructor ends because ConstituteImage copies the pixels into the image.
struct Magick {
    Magick()
    {
        // A function static: the library is started and limited to one thread once per process,
        // however many Magick objects are built.
        static bool started = [] {
            MagickCoreGenesis(nullptr, MagickFalse);
            SetMagickResourceLimit(ThreadResource, 1);
            return true;
        }();
        (void)started;
        World w;
        e = AcquireExceptionInfo();
        image = ConstituteImage(W, H, "ARGB", CharPixel, w.pixels.data(), e);
    }
    ~Magick()
    {
        DestroyImage(image);
        DestroyExceptionInfo(e);
    }
    ExceptionInfo* e;
    Image* image;
};

// The blur takes a radius, derived here as 2.71 times sigma: sigma 5 gives 13.55 and sigma 20
// gives 54.2. A single world is passed and the loop does not refill it, so an iteration starts
// from whatever the one before left there.
void OurBlur(benchmark::State& st, double sigma)
{
    Zq::BuildPixelTables();
    World w;
    Zq::KFInData data;
    PF_InData* in = data.GetInData();
    in->quality = 1;
    PF_OutData out{};
    for ([[maybe_unused]] auto _ : st)
        Zq::BlurGaussianPremultiplied(in, &out, sigma * 2.71, nullptr, 0x6F, &w.world);
}
// Radius 0 lets ImageMagick pick the kernel width from sigma. The source image is not changed, so
// each iteration blurs the same pixels; the new image it returns must be freed each time.
void MagickBlur(benchmark::State& st, double sigma)
{
    Magick m;
    for ([[maybe_unused]] auto _ : st)
        DestroyImage(BlurImage(m.image, 0, sigma, m.e));
}

// Builds a square kernel that falls by 30 per step of horizontal plus vertical distance from the
// centre. Size 3 gives 255 in the centre, 225 at the sides and 195 in the corners, 1935 in total.
// At size 5 the corners are 4 steps away and still 135, so the sum stays positive. The size must
// be odd for size / 2 to be the true centre.
std::vector<int32_t> Kernel(int size)
{
    std::vector<int32_t> k(size_t(size) * size_t(size));
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i)
            k[size_t(j) * size + i] = 255 - 30 * (std::abs(i - size / 2) + std::abs(j - size / 2));
    return k;
}
// Passes the same integer kernel in all four kernel arguments, without normalising it.
void OurConvolve(benchmark::State& st, int size)
{
    Zq::BuildPixelTables();
    World src, dst;
    const std::vector<int32_t> k = Kernel(size);
    for ([[maybe_unused]] auto _ : st)
        Zq::Convolve(nullptr, &src.world, nullptr, 2, size, k.data(), k.data(), k.data(), k.data(), &dst.world);
}
void MagickConvolve(benchmark::State& st, int size)
{
    Magick m;
    const std::vector<int32_t> k = Kernel(size);
    std::vector<double> kd(k.begin(), k.end());
    // ConvolveImage gets weights that sum to 1, which keeps the picture's brightness: the 3 x 3
    // centre becomes 255 / 1935, about 0.132. This happens before the loop and is not timed.
    double sum = 0;
    for (double v : kd)
        sum += v;
    for (double& v : kd)
        v /= sum;
    for ([[maybe_unused]] auto _ : st)
        DestroyImage(ConvolveImage(m.image, size_t(size), kd.data(), m.e));
}

// A world whose pixels live in a video frame, which the destructor releases through the data
// pointer. Rows are therefore walked by rowbytes, which may be larger than W * 4.
struct FkWorld {
    FkWorld()
    {
        std::memset(&world, 0, sizeof(world));
        FK::NewPF_WorldWithNewFrameKit(W, H, Kvx::kPixelFormat_ARGB_4444_8u, {1, 1}, &world);
        std::mt19937 rng(5);
        for (int y = 0; y < H; ++y) {
            auto* row = static_cast<uint8_t*>(world.data) + ptrdiff_t(y) * world.rowbytes;
            // Byte 0 of each four is alpha and is made opaque; the other three are noise.
            for (int x = 0; x < W * 4; ++x)
                row[x] = (x & 3) == 0 ? 255 : uint8_t(rng());
        }
    }
    ~FkWorld() { FK::DisposePF_WorldFromFrameKit(world.data); }
    PF_LayerDef world;
};
void OurDirectional(benchmark::State& st)
{
    Zq::BuildPixelTables();
    FkWorld src, dst;
    for ([[maybe_unused]] auto _ : st)
        Zq::BlurSuiteDirectional(nullptr, 0, 1, 1, 40, 30, &src.world, &dst.world);
}
// The length of 40 is turned into a sigma of 20, with radius 0 leaving the kernel width to
// ImageMagick; the angle is 30 as in OurDirectional.
void MagickMotion(benchmark::State& st)
{
    Magick m;
    for ([[maybe_unused]] auto _ : st)
        DestroyImage(MotionBlurImage(m.image, 0, 40 / 2.0, 30, m.e));
}

void OurCopy(benchmark::State& st, int dw, int dh, bool whole)
{
    Zq::BuildPixelTables();
    World src, dst(dw, dh);
    // One column short of the full width, so the rectangle is a real part of the world and not the
    // whole of it. A null rectangle asks for the whole world instead.
    const PF_Rect part{0, 0, W - 1, H};
    for ([[maybe_unused]] auto _ : st)
        Zq::CopyHighPremultiplied(nullptr, &src.world, &dst.world, whole ? nullptr : &part, nullptr);
}
// Scales the same 1919 columns as OurCopy's part. The stride still spans the full 1920 pixels, or
// 7680 bytes, so the last column of each row is stepped over.
void SwsCopy(benchmark::State& st, int dw, int dh, int flags)
{
    World src, dst(dw, dh);
    SwsContext* c =
        sws_getContext(W - 1, H, AV_PIX_FMT_ARGB, dw, dh, AV_PIX_FMT_ARGB, flags, nullptr, nullptr, nullptr);
    const uint8_t* s[1] = {reinterpret_cast<const uint8_t*>(src.pixels.data())};
    const int ss[1] = {W * 4};
    uint8_t* d[1] = {reinterpret_cast<uint8_t*>(dst.pixels.data())};
    const int ds[1] = {dw * 4};
    for ([[maybe_unused]] auto _ : st)
        sws_scale(c, s, ss, 0, H, d, ds);
    sws_freeContext(c);
}

// Registered by the library's own macros, which hand each run to the
// library at start-up.
#define QVT_PIXEL_BENCH(fn, name, ...) BENCHMARK_CAPTURE(fn, _, __VA_ARGS__)->Name(name)->Unit(benchmark::kMillisecond)
// These names are also the keys of the ratio table in main, so renaming one here means renaming it
// there.
QVT_PIXEL_BENCH(OurBlur, "Blur/1", 1.0);
QVT_PIXEL_BENCH(MagickBlur, "MagickBlur/1", 1.0);
QVT_PIXEL_BENCH(OurBlur, "Blur/5", 5.0);
QVT_PIXEL_BENCH(MagickBlur, "MagickBlur/5", 5.0);
QVT_PIXEL_BENCH(OurBlur, "Blur/20", 20.0);
QVT_PIXEL_BENCH(MagickBlur, "MagickBlur/20", 20.0);
QVT_PIXEL_BENCH(OurConvolve, "Convolve/3", 3);
QVT_PIXEL_BENCH(MagickConvolve, "MagickConvolve/3", 3);
QVT_PIXEL_BENCH(OurConvolve, "Convolve/5", 5);
QVT_PIXEL_BENCH(MagickConvolve, "MagickConvolve/5", 5);
BENCHMARK(OurDirectional)->Name("Directional30x40")->Unit(benchmark::kMillisecond);
BENCHMARK(MagickMotion)->Name("MagickMotion30x40")->Unit(benchmark::kMillisecond);
// The last argument of OurCopy chooses the whole world (true) or the part (false). Halving is set
// against the area scaler and enlarging by 1.5 against the bilinear one.
QVT_PIXEL_BENCH(OurCopy, "CopyPart/960x540", 960, 540, false);
QVT_PIXEL_BENCH(SwsCopy, "SwsArea/960x540", 960, 540, SWS_AREA);
QVT_PIXEL_BENCH(OurCopy, "CopyWhole/960x540", 960, 540, true);
QVT_PIXEL_BENCH(OurCopy, "CopyPart/2880x1620", 2880, 1620, false);
QVT_PIXEL_BENCH(SwsCopy, "SwsBilinear/2880x1620", 2880, 1620, SWS_BILINEAR);
QVT_PIXEL_BENCH(OurCopy, "CopyWhole/2880x1620", 2880, 1620, true);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    struct Ratio {
        std::string ours, theirs;
        // Zero means there is no target: the ratio is printed for information only.
        double target;
    };
    const std::vector<Ratio> ratios = {
        {"Blur/1", "MagickBlur/1", 1.0},
        {"Blur/5", "MagickBlur/5", 1.0},
        {"Blur/20", "MagickBlur/20", 1.0},
        {"Convolve/3", "MagickConvolve/3", 1.0},
        {"Convolve/5", "MagickConvolve/5", 1.0},
        {"Directional30x40", "MagickMotion30x40", 1.0},
        {"CopyPart/960x540", "SwsArea/960x540", 1.0},
        {"CopyWhole/960x540", "SwsArea/960x540", 0},
        {"CopyPart/2880x1620", "SwsBilinear/2880x1620", 1.0},
        {"CopyWhole/2880x1620", "SwsBilinear/2880x1620", 0},
    };
    qvtbench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Ratio& r : ratios) {
        const double v = reporter.Ratio(r.ours, r.theirs);
        // A pair without a positive ratio prints no line.
        if (v <= 0)
            continue;
        if (r.target > 0)
            std::printf("%-20s / %-22s ratio %.2f (target %.1f)\n", r.ours.c_str(), r.theirs.c_str(), v, r.target);
        else
            std::printf("%-20s / %-22s ratio %.2f (shown beside)\n", r.ours.c_str(), r.theirs.c_str(), v);
    }
    benchmark::Shutdown();
    return 0;
}

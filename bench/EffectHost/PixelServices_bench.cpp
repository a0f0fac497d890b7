// The effect host's pixel services on 1920 x 1080 worlds, each beside its
// anchor in the same run: transfer modes against pixman's blend operators
// (targets: 2.0 x for the separable modes, 1.0 x for the HSL modes, 1.2 x
// memcpy for mode 0), fill against pixman_fill (1.2 x), a 10 degree
// transform against pixman's bilinear affine composite (3.0 x), and the
// iteration with an empty pixel function (time per pixel, no anchor).
// Ratios (ours / anchor) are printed after the runs.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <pixman.h>

#include "BenchSupport.h"
#include "effecthost/KFPixelServices.h"

namespace {

// Times the host's pixel services against pixman or memcpy and prints each ratio beside its
// target. World feeds the host's functions and Pix feeds pixman's, both filled with seeded noise
// before the timed loops. Most benchmarks are registered at run time in main, which also records
// each pair's names and target; after the run it looks the ratios up by name. Registration must
// therefore come before RunSpecifiedBenchmarks, and the ratio loop after it.
constexpr int W = 1920, H = 1080;

// A full-size world over its own pixels, with random alpha as well as random colour, so blends
// meet varied coverage. The vector is built by its member initialiser before the constructor body
// takes its address. world.data points into this object's vector, so a copied World would still
// refer to the first one's buffer. The seed is fixed: a source and a destination start out
// identical.
struct World {
    World()
    {
        std::mt19937 rng(7);
        for (auto& p : pixels)
            p = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        std::memset(&world, 0, sizeof(world));
        world.data = pixels.data();
        world.width = W;
        world.height = H;
        world.rowbytes = W * 4;
    }
    std::vector<PF_Pixel> pixels = std::vector<PF_Pixel>(size_t(W) * H);
    PF_LayerDef world;
};

// Pixman's counterpart of World. The image uses the bits vector directly without copying it, so
// the vector must outlive the image; the destructor body drops the image before the members are
// destroyed. The stride given here is in bytes.
struct Pix {
    Pix()
    {
        std::mt19937 rng(9);
        for (auto& v : bits)
            v = rng();
        image = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, bits.data(), W * 4);
    }
    ~Pix() { pixman_image_unref(image); }
    std::vector<uint32_t> bits = std::vector<uint32_t>(size_t(W) * H);
    pixman_image_t* image;
};

// Composites the whole source over the whole destination in the given mode. The destination is not
// restored between iterations, so each one blends onto the last result; Theirs works the same way.
void Ours(benchmark::State& st, int mode, int opacity)
{
    Zq::BuildPixelTables();
    World src, dst;
    PF_CompositeMode m{mode, 0, uint8_t(opacity), 0, 0};
    const PF_Rect r{0, 0, W, H};
    for ([[maybe_unused]] auto _ : st)
        Zq::TransferRectangle(nullptr, 1, 0, 0, &r, &src.world, &m, nullptr, 0, 0, &dst.world);
}

void Theirs(benchmark::State& st, pixman_op_t op, int opacity)
{
    Pix src, dst;
    // Pixman colours have 16 bits per channel, and multiplying by 257 spreads 8 bits over them
    // exactly: 255 becomes 65535 and 128 becomes 32896 (0x8080). Only the mask's alpha matters, so
    // its colour stays 0.
    pixman_color_t c{0, 0, 0, uint16_t(opacity * 257)};
    // Full opacity needs no mask, so pixman is not charged for applying one that would change
    // nothing.
    pixman_image_t* mask = opacity == 255 ? nullptr : pixman_image_create_solid_fill(&c);
    for ([[maybe_unused]] auto _ : st)
        pixman_image_composite32(op, src.image, mask, dst.image, 0, 0, 0, 0, 0, 0, W, H);
    if (mask)
        pixman_image_unref(mask);
}

// Ties a host transfer mode to the pixman operator it is measured against and to the highest
// accepted ratio of their times.
struct Pair {
    int mode;
    pixman_op_t op;
    double target;
};
// An operator may anchor more than one mode: difference serves 12 and 26, colour dodge 23 and 27,
// colour burn 24 and 28. Main runs each entry at two opacities, so a new row adds four benchmarks
// and two ratios.
const Pair kPairs[] = {
    {4, PIXMAN_OP_ADD, 2.0},         {5, PIXMAN_OP_MULTIPLY, 2.0},        {6, PIXMAN_OP_SCREEN, 2.0},
    {7, PIXMAN_OP_OVERLAY, 2.0},     {8, PIXMAN_OP_SOFT_LIGHT, 2.0},      {9, PIXMAN_OP_HARD_LIGHT, 2.0},
    {10, PIXMAN_OP_DARKEN, 2.0},     {11, PIXMAN_OP_LIGHTEN, 2.0},        {12, PIXMAN_OP_DIFFERENCE, 2.0},
    {21, PIXMAN_OP_OVER, 2.0},       {23, PIXMAN_OP_COLOR_DODGE, 2.0},    {24, PIXMAN_OP_COLOR_BURN, 2.0},
    {25, PIXMAN_OP_EXCLUSION, 2.0},  {26, PIXMAN_OP_DIFFERENCE, 2.0},     {27, PIXMAN_OP_COLOR_DODGE, 2.0},
    {28, PIXMAN_OP_COLOR_BURN, 2.0}, {13, PIXMAN_OP_HSL_HUE, 1.0},        {14, PIXMAN_OP_HSL_SATURATION, 1.0},
    {15, PIXMAN_OP_HSL_COLOR, 1.0},  {16, PIXMAN_OP_HSL_LUMINOSITY, 1.0},
};

void CopyMode(benchmark::State& st) { Ours(st, 0, 255); }
void Memcpy(benchmark::State& st)
{
    World src, dst;
    for ([[maybe_unused]] auto _ : st) {
        std::memcpy(dst.pixels.data(), src.pixels.data(), src.pixels.size() * 4);
        // Nothing reads the destination, so this keeps the compiler from dropping the copy.
        benchmark::ClobberMemory();
    }
}

void OurFill(benchmark::State& st)
{
    Zq::BuildPixelTables();
    World w;
    const PF_Pixel c{255, 10, 20, 30};
    for ([[maybe_unused]] auto _ : st)
        Zq::Fill(nullptr, &c, nullptr, &w.world);
}
void PixmanFill(benchmark::State& st)
{
    Pix p;
    // The filler is OurFill's colour packed as ARGB: 255, 10, 20, 30 is FF, 0A, 14, 1E. The stride
    // here counts 32-bit words, hence W and not W * 4.
    for ([[maybe_unused]] auto _ : st)
        pixman_fill(p.bits.data(), W, 32, 0, 0, W, H, 0xFF0A141E);
}

void OurTransform(benchmark::State& st)
{
    Zq::BuildPixelTables();
    World src, dst;
    const double a = 10 * M_PI / 180;
    PF_FloatMatrix m{};
    // The offset sits in the last row, so points multiply from the left: x' = x cos a - y sin a +
    // 100 and y' = x sin a + y cos a - 50. The point (1000, 0) lands near (1084.8, 123.6).
    // PixmanTransform builds the transposed matrix for the same mapping, and the two must be
    // changed together.
    m.mat[0][0] = std::cos(a), m.mat[0][1] = std::sin(a), m.mat[1][0] = -std::sin(a), m.mat[1][1] = std::cos(a);
    m.mat[2][0] = 100, m.mat[2][1] = -50, m.mat[2][2] = 1;
    PF_CompositeMode mode{0, 0, 255, 0, 0};
    const PF_Rect r{0, 0, W, H};
    for ([[maybe_unused]] auto _ : st)
        Zq::TransformWorld(nullptr, 1, 0, 0, &src.world, &mode, nullptr, &m, 1, 1, &r, &dst.world);
}
void PixmanTransform(benchmark::State& st)
{
    Pix src, dst;
    const double a = 10 * M_PI / 180;
    pixman_transform_t t;
    // pixman maps destination to source: the inverse of the rotation.
    pixman_f_transform_t f, inv;
    pixman_f_transform_init_identity(&f);
    f.m[0][0] = std::cos(a), f.m[0][1] = -std::sin(a), f.m[0][2] = 100;
    f.m[1][0] = std::sin(a), f.m[1][1] = std::cos(a), f.m[1][2] = -50;
    // Inverted in floating point first, and only then rounded to pixman's fixed-point matrix.
    pixman_f_transform_invert(&inv, &f);
    pixman_transform_from_pixman_f_transform(&t, &inv);
    pixman_image_set_transform(src.image, &t);
    // Without this pixman would sample the nearest pixel, which is cheaper and no match for a
    // bilinear transform.
    pixman_image_set_filter(src.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for ([[maybe_unused]] auto _ : st)
        pixman_image_composite32(PIXMAN_OP_SRC, src.image, nullptr, dst.image, 0, 0, 0, 0, 0, 0, W, H);
}

// Touches neither pixel, so IterateEmpty measures the cost of walking the world and calling a
// function.
PF_Err Empty(void*, int32_t, int32_t, PF_Pixel*, PF_Pixel*) { return PF_Err_NONE; }
void IterateEmpty(benchmark::State& st)
{
    Zq::BuildPixelTables();
    World dst;
    for ([[maybe_unused]] auto _ : st)
        Zq::Iterate(nullptr, 0, 0, nullptr, nullptr, nullptr, &Empty, &dst.world);
    // Rate plus invert yields time divided by pixels, in seconds: 5 ms per iteration over
    // 2,073,600 pixels gives about 2.4e-9.
    st.counters["ns_per_pixel"] =
        benchmark::Counter(double(st.iterations()) * W * H, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // ratios and targets run in parallel: entry i of one belongs to entry i of the other, so each
    // push to one needs a push to the other.
    std::vector<std::pair<std::string, std::string>> ratios;
    std::vector<double> targets;
    for (const Pair& p : kPairs)
        for (int opacity : {255, 128}) {
            const std::string ours = "Mode" + std::to_string(p.mode) + "/" + std::to_string(opacity);
            const std::string theirs = "Pixman" + std::to_string(p.mode) + "/" + std::to_string(opacity);
            // Captured by value because the lambda runs later, inside RunSpecifiedBenchmarks, when
            // the loop variables are gone.
            benchmark::RegisterBenchmark(ours.c_str(), [=](benchmark::State& st) {
                Ours(st, p.mode, opacity);
            })->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(theirs.c_str(), [=](benchmark::State& st) {
                Theirs(st, p.op, opacity);
            })->Unit(benchmark::kMillisecond);
            ratios.push_back({ours, theirs});
            targets.push_back(p.target);
        }
    // Mode 22 has no row in kPairs, so it is timed without an anchor and adds no ratio.
    for (int opacity : {255, 128})
        benchmark::RegisterBenchmark(("Mode22/" + std::to_string(opacity)).c_str(), [=](benchmark::State& st) {
            Ours(st, 22, opacity);
        })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Mode0", &CopyMode)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Memcpy", &Memcpy)->Unit(benchmark::kMillisecond);
    ratios.push_back({"Mode0", "Memcpy"});
    targets.push_back(1.2);
    benchmark::RegisterBenchmark("Fill", &OurFill)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PixmanFill", &PixmanFill)->Unit(benchmark::kMillisecond);
    ratios.push_back({"Fill", "PixmanFill"});
    targets.push_back(1.2);
    benchmark::RegisterBenchmark("Transform10", &OurTransform)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PixmanBilinear10", &PixmanTransform)->Unit(benchmark::kMillisecond);
    ratios.push_back({"Transform10", "PixmanBilinear10"});
    targets.push_back(3.0);
    benchmark::RegisterBenchmark("IterateEmpty", &IterateEmpty)->Unit(benchmark::kMillisecond);
    qvtbench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (size_t i = 0; i < ratios.size(); ++i) {
        const double r = reporter.Ratio(ratios[i].first, ratios[i].second);
        // Only pairs with a positive ratio are printed.
        if (r > 0)
            std::printf("%-16s / %-18s ratio %.2f (target %.1f)\n", ratios[i].first.c_str(), ratios[i].second.c_str(),
                        r, targets[i]);
    }
    benchmark::Shutdown();
    return 0;
}

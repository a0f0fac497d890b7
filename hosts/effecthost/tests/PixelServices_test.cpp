// The pixel services: shared tables, world operations, the callback lookup,
// colour functions, string lists, sampling, copy, transfer modes, the world
// transform and blurring.
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Memory/Memory.h"
#include "PixelRender/PixelRender.h"
#include "QDR/Module.h"
#include "effecthost/KFInData.h"
#include "effecthost/KFPixelServices.h"
#include "effecthost/ResourceModule.h"
#include "PixelSupport.h"

#include <gtest/gtest.h>

namespace {
using namespace Zq;
using pxtest::FkWorld;
using pxtest::MemWorld;
using pxtest::Same;

class PixelTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(BuildPixelTables(), PF_Err_NONE); }
};

// ---- Tables.
// The multiply and divide tables' fixed rows and the noise range.
TEST_F(PixelTest, TablesHoldTheirRules)
{
    for (uint32_t c = 0; c < 256; ++c) {
        EXPECT_EQ(Mul(255, c), c);
        EXPECT_EQ(Div(255, c), c);
        if (c > 0) {
            EXPECT_EQ(Div(0, c), 255);
        }
    }
    EXPECT_EQ(Div(0, 0), 0);
    for (int i = 0; i < 16384; ++i)
        ASSERT_LE(gPixelNoise[i], 127) << i;
}

// The query writes the selector and answers 4 without tables, the full
// addresses with them.
TEST_F(PixelTest, HostQueryBeforeAndAfterTheTables)
{
    ReleasePixelTables();
    PF_HostQueryValue v;
    std::memset(&v, 0xAB, sizeof(v));
    EXPECT_EQ(HostQuery(nullptr, 3, &v), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(reinterpret_cast<intptr_t>(v.address), 3);
    ASSERT_EQ(BuildPixelTables(), PF_Err_NONE);
    EXPECT_EQ(HostQuery(nullptr, 2, &v), PF_Err_NONE);
    EXPECT_EQ(v.address, gPixelMul);
    EXPECT_EQ(HostQuery(nullptr, 3, &v), PF_Err_NONE);
    EXPECT_EQ(v.address, gPixelDiv);
    EXPECT_EQ(HostQuery(nullptr, 5, &v), PF_Err_NONE);
    EXPECT_EQ(v.address, gPixelSine);
    EXPECT_EQ(HostQuery(nullptr, 1, &v), PF_Err_NONE);
    EXPECT_EQ(v.id, kHostQueryIdentity);
}

// ---- World operations.
// Premultiplying and back keeps opaque pixels and zeroes transparent ones.
TEST_F(PixelTest, PremultiplyRoundTrip)
{
    MemWorld w(4, 2, {255, 10, 200, 30});
    w.At(1, 1) = {0, 40, 50, 60};
    EXPECT_EQ(Premultiply(nullptr, 1, &w.world), PF_Err_NONE);
    EXPECT_EQ(Premultiply(nullptr, 0, &w.world), PF_Err_NONE);
    EXPECT_TRUE(Same(w.At(0, 0), {255, 10, 200, 30}));
    EXPECT_TRUE(Same(w.At(1, 1), {0, 0, 0, 0}));
}

// A reversed rectangle fills the normalised area; one reaching outside
// fills only inside (FrameKit worlds, the format looked up).
TEST_F(PixelTest, FillNormalisesAndClips)
{
    FkWorld w(8, 6);
    ASSERT_TRUE(w.ok);
    const PF_Pixel c{255, 1, 2, 3};
    const PF_Rect reversed{5, 4, 1, 2};
    EXPECT_EQ(Fill(nullptr, &c, &reversed, &w.world), PF_Err_NONE);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(Same(w.At(x, y), c), x >= 1 && x < 5 && y >= 2 && y < 4) << x << "," << y;
    const PF_Rect outside{-100, 5, 1000, 1000};
    const PF_Pixel d{255, 9, 9, 9};
    EXPECT_EQ(Fill(nullptr, &d, &outside, &w.world), PF_Err_NONE);
    for (int x = 0; x < 8; ++x)
        EXPECT_TRUE(Same(w.At(x, 5), d));
    EXPECT_EQ(Fill(nullptr, &d, nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);
}

// Half way between opaque black and white is grey 128 in both forms;
// worlds of other shapes are refused.
TEST_F(PixelTest, BlendHalfWayAndShapes)
{
    MemWorld black(3, 2, {255, 0, 0, 0}), white(3, 2, {255, 255, 255, 255}), out(3, 2);
    for (auto blend : {&BlendPremultiplied, &BlendStraight}) {
        EXPECT_EQ(blend(nullptr, &black.world, &white.world, 0x8000, &out.world), PF_Err_NONE);
        EXPECT_TRUE(Same(out.At(2, 1), {255, 128, 128, 128}));
        MemWorld small(2, 2);
        EXPECT_EQ(blend(nullptr, &black.world, &small.world, 0x8000, &out.world), PF_Err_BAD_CALLBACK_PARAM);
    }
}

struct Calls {
    std::vector<std::pair<int, int>> at;
    int nullInputs = 0;
};
PF_Err Record(void* refcon, int32_t x, int32_t y, PF_Pixel* in, PF_Pixel*)
{
    auto* c = static_cast<Calls*>(refcon);
    c->at.push_back({x, y});
    if (!in)
        ++c->nullInputs;
    return PF_Err_NONE;
}
int gProgressCalls = 0;
PF_Err CancelAtTwo(PF_ProgPtr, ...) { return ++gProgressCalls >= 2 ? PF_Interrupt_CANCEL : 0; }

// The iteration's area rules, the origin form without a source and a
// cancelling progress answer.
TEST_F(PixelTest, IterationAreaOriginAndCancel)
{
    MemWorld dst(4, 3);
    Calls c;
    const PF_Rect negative{-2, 0, 2, 1};
    EXPECT_EQ(Iterate(nullptr, 0, 0, nullptr, &negative, &c, &Record, &dst.world), PF_Err_NONE);
    ASSERT_EQ(c.at.size(), 2u);
    EXPECT_EQ(c.at[0].first, 0);
    c = {};
    const PF_Rect below{0, 10, 4, 12};
    EXPECT_EQ(Iterate(nullptr, 0, 0, nullptr, &below, &c, &Record, &dst.world), PF_Err_NONE);
    EXPECT_TRUE(c.at.empty());
    c = {};
    const PF_Point origin{1, 1};
    EXPECT_EQ(IterateWithOrigin(nullptr, 0, 0, nullptr, nullptr, &origin, &c, &Record, &dst.world), PF_Err_NONE);
    EXPECT_EQ(c.at.size(), 12u);
    EXPECT_EQ(c.nullInputs, 12);
    KFInData data;
    PF_InData* in = data.GetInData();
    in->inter.reserved4 = &CancelAtTwo;
    gProgressCalls = 0;
    c = {};
    EXPECT_EQ(Iterate(in, 0, 3, nullptr, nullptr, &c, &Record, &dst.world), PF_Interrupt_CANCEL);
    EXPECT_EQ(c.at.size(), 8u);
    EXPECT_EQ(Iterate(in, 0, 3, nullptr, nullptr, &c, nullptr, &dst.world), PF_Err_BAD_CALLBACK_PARAM);
}

// A 3-tap horizontal kernel of 255s averages three neighbours, two at the
// left edge (darker); the normalise flag divides by the sum; without
// clamping the low byte is stored.
TEST_F(PixelTest, ConvolveHorizontal)
{
    MemWorld src(4, 1, {90, 90, 90, 90}), dst(4, 1);
    const int32_t k[3] = {255, 255, 255};
    EXPECT_EQ(Convolve(nullptr, &src.world, nullptr, 1, 3, k, k, k, k, &dst.world), PF_Err_NONE);
    EXPECT_EQ(dst.At(1, 0).red, 90);
    EXPECT_EQ(dst.At(0, 0).red, 60);
    const int32_t two[3] = {2, 2, 2};
    EXPECT_EQ(Convolve(nullptr, &src.world, nullptr, 1 | 2, 3, two, two, two, two, &dst.world), PF_Err_NONE);
    EXPECT_EQ(dst.At(0, 0).red, 60);
    EXPECT_EQ(dst.At(1, 0).red, 90);
    const int32_t big[3] = {0, 1020, 0};
    // 90 * 1020 / 765 = 120; with the normalise flag 90 * 1020 / 1020.
    EXPECT_EQ(Convolve(nullptr, &src.world, nullptr, 1 | 4, 3, big, big, big, big, &dst.world), PF_Err_NONE);
    EXPECT_EQ(dst.At(1, 0).red, 120);
    const int32_t huge[3] = {0, 255 * 5, 0};
    MemWorld bright(4, 1, {200, 200, 200, 200});
    EXPECT_EQ(Convolve(nullptr, &bright.world, nullptr, 1 | 4, 3, huge, huge, huge, huge, &dst.world), PF_Err_NONE);
    EXPECT_EQ(dst.At(1, 0).red, uint8_t((200 * 5 * 255 / 765) & 0xFF));
    EXPECT_EQ(Convolve(nullptr, &bright.world, nullptr, 1, 3, huge, huge, huge, huge, &dst.world), PF_Err_NONE);
    EXPECT_EQ(dst.At(1, 0).red, 255);
    EXPECT_EQ(Convolve(nullptr, &src.world, nullptr, 1, 4, k, k, k, k, &dst.world), PF_Err_BAD_CALLBACK_PARAM);
}

// Taps outside a smaller source count as outside the picture.
TEST_F(PixelTest, ConvolveStaysInsideTheSource)
{
    MemWorld src(2, 1, {90, 90, 90, 90}), dst(4, 1, {1, 1, 1, 1});
    const int32_t k[3] = {255, 255, 255};
    EXPECT_EQ(Convolve(nullptr, &src.world, nullptr, 1, 3, k, k, k, k, &dst.world), PF_Err_NONE);
    EXPECT_EQ(dst.At(1, 0).red, 60);
    EXPECT_EQ(dst.At(3, 0).red, 0);
}

// ---- Callbacks.
TEST_F(PixelTest, ColourFunctions)
{
    PF_HLS_Pixel hls;
    const PF_Pixel red{255, 255, 0, 0}, grey{255, 100, 100, 100};
    RgbToHls(nullptr, &red, &hls);
    EXPECT_EQ(hls[0], 0);
    EXPECT_EQ(hls[1], 32768);
    EXPECT_EQ(hls[2], 65536);
    RgbToHls(nullptr, &grey, &hls);
    EXPECT_EQ(hls[0], 0);
    EXPECT_EQ(hls[2], 0);
    PF_HLS_Pixel flat = {123, 32768, 0};
    PF_Pixel out{77, 0, 0, 0};
    HlsToRgb(nullptr, &flat, &out);
    EXPECT_TRUE(Same(out, {77, 128, 128, 128}));
    // The premultiplied form uses the out pixel's own alpha and keeps it.
    out = {128, 0, 0, 0};
    HlsToRgbPremultiplied(nullptr, &flat, &out);
    EXPECT_TRUE(Same(out, {128, Mul(128, 128), Mul(128, 128), Mul(128, 128)}));
    PF_YIQ_Pixel white = {65536, 0, 0};
    out = {64, 0, 0, 0};
    YiqToRgbPremultiplied(nullptr, &white, &out);
    EXPECT_TRUE(Same(out, {64, 64, 64, 64}));
    EXPECT_DOUBLE_EQ(KernelFalloff(1.0), 1 - (1 - std::exp(-2.378)) * 1.102);
    EXPECT_EQ(KernelFalloff(1.0001), 0.0);
    EXPECT_EQ(FixedDivide(1, 0), int32_t(0x80000000u));
    EXPECT_EQ(FixedDivide(-65536, 131072), -32768);
}

// Unknown numbers answer 515 and null; a null out pointer 516.
TEST_F(PixelTest, FindCallbackNumbers)
{
    for (int32_t n : {0, 4, 30, -6}) {
        void* f = reinterpret_cast<void*>(1);
        EXPECT_EQ(FindCallback(nullptr, 1, 0, n, &f), PF_Err_NOT_IMPLEMENTED) << n;
        EXPECT_EQ(f, nullptr);
    }
    EXPECT_EQ(FindCallback(nullptr, 1, 0, 7, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    void* f = nullptr;
    EXPECT_EQ(FindCallback(nullptr, 1, 1, 7, &f), PF_Err_NONE);
    EXPECT_EQ(f, reinterpret_cast<void*>(&BlendStraight));
    EXPECT_EQ(FindCallback(nullptr, 0, 0, 9, &f), PF_Err_NONE);
    EXPECT_EQ(f, reinterpret_cast<void*>(&CopyLow));
    EXPECT_EQ(PlatformData(nullptr, 3, &f), PF_Err_BAD_CALLBACK_PARAM);
    char path[8] = "x";
    EXPECT_EQ(PlatformData(nullptr, 1, path), PF_Err_NONE);
    EXPECT_STREQ(path, "x");
}

// A collection that answers one "LSTR" resource.
class FakeResources : public QDR::ResourceCollection {
public:
    explicit FakeResources(std::string bytes) : mBytes(std::move(bytes)) {}
    const void* LoadResource(uint32_t id, const zereviz::UTF16String& type, uint32_t& size) const override
    {
        if (id != 7 || type != u"LSTR") {
            size = 0;
            return nullptr;
        }
        size = uint32_t(mBytes.size());
        return mBytes.data();
    }

private:
    std::string mBytes;
};

// Defaults, the resource's strings, a short resource and the handle's
// layout of one address per string.
TEST_F(PixelTest, StringLists)
{
    const char* defaults[] = {"one", "two", "three", PF_STRING_LIST_END};
    PF_Handle h = nullptr;
    ASSERT_EQ(LoadStringList(defaults, 0, 0, 0, &h), PF_Err_NONE);
    EXPECT_EQ(CwlGetHandleSize(reinterpret_cast<CwlHandle>(h)), 3 * sizeof(char*));
    EXPECT_STREQ(GetListString(h, 2), "three");
    EXPECT_STREQ(GetListString(h, 3), "[?]");
    EXPECT_STREQ(GetListString(nullptr, 0), "[?]");
    EXPECT_EQ(DisposeStringList(h), PF_Err_NONE);

    void* const sentinel = reinterpret_cast<void*>(0x4321);
    FakeResources full(std::string("abcUno\0Dos\0Tres\0", 16)), shortOne(std::string("abcSolo", 7));
    {
        ThreadResourceModuleScope scope(sentinel, &full);
        ASSERT_EQ(LoadStringList(defaults, 7, 0, 0, &h), PF_Err_NONE);
        EXPECT_STREQ(GetListString(h, 0), "Uno");
        EXPECT_STREQ(GetListString(h, 2), "Tres");
        DisposeStringList(h);
    }
    {
        // An unterminated last string is not read past the resource.
        ThreadResourceModuleScope scope(sentinel, &shortOne);
        ASSERT_EQ(LoadStringList(defaults, 7, 0, 0, &h), PF_Err_NONE);
        EXPECT_STREQ(GetListString(h, 0), "one");
        EXPECT_STREQ(GetListString(h, 1), "two");
        DisposeStringList(h);
    }
    FakeResources partial(std::string("abcUno\0", 7));
    ThreadResourceModuleScope scope(sentinel, &partial);
    ASSERT_EQ(LoadStringList(defaults, 7, 0, 0, &h), PF_Err_NONE);
    EXPECT_STREQ(GetListString(h, 0), "Uno");
    EXPECT_STREQ(GetListString(h, 1), "two");
    DisposeStringList(h);
}

// ---- Sampling and copy.
TEST_F(PixelTest, SamplersAtIntegersAndHalfWay)
{
    MemWorld w(2, 1);
    w.At(0, 0) = {255, 255, 0, 0};
    w.At(1, 0) = {0, 0, 0, 0};
    PF_SampPB pb{};
    pb.src = &w.world;
    pb.x_radius = pb.y_radius = 65536;
    using Sampler = PF_Err (*)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, PF_Pixel*);
    for (Sampler s : {&SampleNearest, &SampleBilinearPremultiplied, &SampleBilinearStraight, &SampleAreaStraight,
                      &SampleAreaPremultiplied}) {
        PF_Pixel out;
        PF_SampPB small = pb;
        small.x_radius = small.y_radius = 16384;
        EXPECT_EQ(s(nullptr, 0, 0, &small, &out), PF_Err_NONE);
        EXPECT_TRUE(Same(out, {255, 255, 0, 0}));
        EXPECT_EQ(s(nullptr, 0, 0, nullptr, &out), PF_Err_BAD_CALLBACK_PARAM);
    }
    PF_Pixel out;
    SampleBilinearStraight(nullptr, 32768, 0, &pb, &out);
    EXPECT_TRUE(Same(out, {128, 255, 0, 0}));
    SampleBilinearPremultiplied(nullptr, 32768, 0, &pb, &out);
    EXPECT_EQ(out.alpha, 128);
}

// Halving a 100 x 100 rectangle averages 2 x 2 boxes; equal rectangles copy
// rows.
TEST_F(PixelTest, CopyScalesAndCopiesRows)
{
    MemWorld src(100, 100), dst(50, 50), same(100, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            src.At(x, y) = {255, uint8_t(x * 2), uint8_t(y), uint8_t((x * y) & 0xFF)};
    const PF_Rect all{0, 0, 100, 100};
    const PF_Rect half{0, 0, 50, 50};
    MemWorld wide(60, 60);
    EXPECT_EQ(CopyHighStraight(nullptr, &src.world, &wide.world, &all, &half), PF_Err_NONE);
    for (int y = 0; y < 50; y += 7)
        for (int x = 0; x < 50; x += 7) {
            int g = 0;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i)
                    g += src.At(2 * x + i, 2 * y + j).green;
            EXPECT_NEAR(wide.At(x, y).green, g / 4.0, 0.5) << x << "," << y;
        }
    EXPECT_EQ(CopyHostLow(nullptr, &src.world, &same.world, nullptr, nullptr), PF_Err_NONE);
    EXPECT_EQ(std::memcmp(src.pixels.data(), same.pixels.data(), src.pixels.size() * 4), 0);
    EXPECT_EQ(CopyLow(nullptr, nullptr, &dst.world, nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(CopyHighStraight(nullptr, nullptr, &dst.world, nullptr, nullptr), 3);
}

using Sampler = PF_Err (*)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, PF_Pixel*);

// Copies `part` of `src` into `dr` of a w x h destination of 9s, in the
// straight and the premultiplied form, and checks every destination pixel:
// inside `dr` the form's sampler at that pixel's centre, outside it 9s.
void CheckCopyAgainstSampler(MemWorld& src, const PF_Rect& part, const PF_Rect& dr, int w, int h,
                             Sampler straightSampler, Sampler premultipliedSampler)
{
    for (bool straight : {false, true}) {
        MemWorld dst(w, h, {9, 9, 9, 9});
        ASSERT_EQ((straight ? CopyHighStraight : CopyHighPremultiplied)(nullptr, &src.world, &dst.world, &part, &dr),
                  PF_Err_NONE);
        const int32_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
        const PF_Fixed stepX = PF_Fixed((int64_t(part.right - part.left) << 16) / dw);
        const PF_Fixed stepY = PF_Fixed((int64_t(part.bottom - part.top) << 16) / dh);
        PF_SampPB pb{};
        pb.src = &src.world;
        pb.x_radius = stepX / 2;
        pb.y_radius = stepY / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                PF_Pixel expected{9, 9, 9, 9};
                if (x >= dr.left && x < dr.right && y >= dr.top && y < dr.bottom) {
                    const PF_Fixed sx = PF_Fixed(part.left * 65536 + stepX / 2 - 32768 + (x - dr.left) * stepX);
                    const PF_Fixed sy = PF_Fixed(part.top * 65536 + stepY / 2 - 32768 + (y - dr.top) * stepY);
                    (straight ? straightSampler : premultipliedSampler)(nullptr, sx, sy, &pb, &expected);
                }
                ASSERT_TRUE(Same(dst.At(x, y), expected)) << straight << " " << dr.left << "," << dr.top << ","
                                                          << dr.right << "," << dr.bottom << " at " << x << "," << y;
            }
    }
}

// A reduced copy of a part gives at every pixel what the area sampler gives
// at that pixel's centre, in both forms, also where the destination
// rectangle hangs over the world's edges.
TEST_F(PixelTest, ReducedCopyEqualsTheAreaSamplerAtEveryPixel)
{
    std::mt19937 rng(5);
    MemWorld src(97, 61);
    for (auto& p : src.pixels)
        p = {uint8_t(rng() % 3 == 0 ? 0 : rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    // A clear corner whose colours are not 0: its samples are all clear.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            src.At(x, y).alpha = 0;
    struct Case {
        PF_Rect part, dr;
    };
    // Reduced on both axes; hanging over; reaching the source's edges,
    // with one axis enlarged (taps outside the source at the top, the
    // left and the right); more taps than the sampler keeps inline.
    const Case cases[] = {
        {{3, 2, 96, 59}, {0, 0, 40, 23}},   {{3, 2, 96, 59}, {-5, -3, 30, 11}},  {{0, 0, 97, 61}, {0, 0, 33, 20}},
        {{0, 0, 97, 61}, {0, 0, 20, 90}},   {{0, 0, 97, 61}, {-150, 0, 50, 10}}, {{0, 0, 97, 61}, {0, 0, 130, 13}},
        {{0, 0, 97, 61}, {0, -70, 20, 20}}, {{0, 0, 95, 61}, {0, 0, 48, 20}},    {{3, 2, 96, 59}, {0, 0, 1, 2}},
        {{1, 0, 97, 61}, {2, 3, 9, 5}},
    };
    for (const auto& [part, dr] : cases)
        ASSERT_NO_FATAL_FAILURE(
            CheckCopyAgainstSampler(src, part, dr, 34, 20, SampleAreaStraight, SampleAreaPremultiplied));
}

// An enlarged copy is the bilinear sampler at each destination pixel's
// centre, in both forms: inside the source, at its last row and column
// (the rectangle reaches them) and where the destination hangs over.
TEST_F(PixelTest, EnlargedCopyEqualsTheBilinearSamplerAtEveryPixel)
{
    std::mt19937 rng(7);
    MemWorld src(47, 31);
    for (auto& p : src.pixels)
        p = {uint8_t(rng() % 3 == 0 ? 0 : rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    // Every fourth pixel equal to its right neighbour, for the sampler's
    // shortcut of four equal neighbours.
    for (size_t i = 0; i + 1 < src.pixels.size(); i += 4)
        src.pixels[i + 1] = src.pixels[i];
    const PF_Rect part{3, 2, 47, 31};
    for (const PF_Rect dr : {PF_Rect{0, 0, 88, 58}, PF_Rect{-5, -3, 131, 87}})
        ASSERT_NO_FATAL_FAILURE(
            CheckCopyAgainstSampler(src, part, dr, 90, 60, SampleBilinearStraight, SampleBilinearPremultiplied));
}

// Behind an opaque destination nothing changes; partly outside, only the
// inside is written (the sanitizer sees the rest).
TEST_F(PixelTest, CompositeRectangle)
{
    MemWorld src(4, 4, {255, 9, 9, 9}), opaque(4, 4, {255, 1, 2, 3}), clear(4, 4);
    const PF_Rect r{0, 0, 4, 4};
    for (auto f : {&CompositeRectStraight, &CompositeRectPremultiplied}) {
        EXPECT_EQ(f(nullptr, &r, 255, &src.world, 0, 0, 0, 0, &opaque.world), PF_Err_NONE);
        EXPECT_TRUE(Same(opaque.At(3, 3), {255, 1, 2, 3}));
        EXPECT_EQ(f(nullptr, &r, 255, &src.world, 2, 2, 0, 0, &clear.world), PF_Err_NONE);
        EXPECT_TRUE(Same(clear.At(3, 3), {255, 9, 9, 9}));
        EXPECT_TRUE(Same(clear.At(1, 1), {0, 0, 0, 0}));
        EXPECT_EQ(f(nullptr, nullptr, 255, &src.world, 0, 0, 0, 0, &clear.world), PF_Err_BAD_CALLBACK_PARAM);
    }
}

// ---- Transfer modes.
// The luminance and soft-light table rules.
TEST(TransferTables, Rules)
{
    const uint8_t *r = TransferLumTable(0), *g = TransferLumTable(1), *b = TransferLumTable(2);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(r[i] + g[i] + b[i], i == 216 ? 217 : i) << i;
    EXPECT_EQ(r[255], 77);
    EXPECT_EQ(g[255], 150);
    EXPECT_EQ(b[255], 28);
    const uint8_t* hi = TransferSoftTable(true);
    EXPECT_EQ(hi[0], 0);
    EXPECT_EQ(hi[1], 3);
    EXPECT_EQ(hi[2], 6);
    EXPECT_EQ(hi[64], 63);
    EXPECT_EQ(hi[128], 52);
    EXPECT_EQ(hi[255], 0);
    const uint8_t* lo = TransferSoftTable(false);
    EXPECT_EQ(lo[0], 0);
    EXPECT_EQ(lo[255], 0);
    EXPECT_EQ(lo[127], 64);
}

PF_Err Transfer(int32_t mode, uint8_t opacity, const MemWorld& src, MemWorld& dst, const PF_MaskWorld* mask = nullptr,
                uint32_t seed = 0, uint8_t rgbOnly = 0, int32_t field = 0)
{
    PF_CompositeMode m{mode, seed, opacity, rgbOnly, 0};
    const PF_Rect r{0, 0, src.world.width, src.world.height};
    return TransferRectangle(nullptr, 1, 0, field, &r, &src.world, &m, mask, 0, 0,
                             const_cast<PF_LayerDef*>(&dst.world));
}

// Independent per-pixel forms of some modes over a full-coverage source.
TEST_F(PixelTest, TransferModesAgainstFormulas)
{
    const PF_Pixel s{255, 200, 60, 128}, d{255, 100, 180, 20};
    struct Case {
        int32_t mode;
        PF_Pixel expected;
    };
    auto sep = [&](auto f) {
        return PF_Pixel{255, uint8_t(f(s.red, d.red)), uint8_t(f(s.green, d.green)), uint8_t(f(s.blue, d.blue))};
    };
    const Case cases[] = {
        {0, s},
        {1, d},
        {2, s},
        {4, sep([](int a, int b) { return std::min(255, a + b); })},
        {5, sep([](int a, int b) { return (a * b + 127) / 255; })},
        {6, sep([](int a, int b) { return 255 - ((255 - a) * (255 - b) + 127) / 255; })},
        {10, sep([](int a, int b) { return std::min(a, b); })},
        {11, sep([](int a, int b) { return std::max(a, b); })},
        {12, sep([](int a, int b) { return std::abs(a - b); })},
        {26, sep([](int a, int b) { return std::abs(a - b); })},
    };
    for (const Case& c : cases) {
        MemWorld src(3, 2, s), dst(3, 2, d);
        ASSERT_EQ(Transfer(c.mode, 255, src, dst), PF_Err_NONE) << c.mode;
        EXPECT_TRUE(Same(dst.At(2, 1), c.expected)) << "mode " << c.mode << ": " << int(dst.At(2, 1).red) << ","
                                                    << int(dst.At(2, 1).green) << "," << int(dst.At(2, 1).blue);
    }
    // Opacity 0: copy writes the colours with alpha 0; the separable modes
    // leave an opaque destination alone.
    MemWorld src(3, 2, s), dst(3, 2, d);
    ASSERT_EQ(Transfer(0, 0, src, dst), PF_Err_NONE);
    EXPECT_TRUE(Same(dst.At(0, 0), {0, s.red, s.green, s.blue}));
    for (int mode = 4; mode <= 12; ++mode) {
        MemWorld opaque(3, 2, d);
        ASSERT_EQ(Transfer(mode, 0, src, opaque), PF_Err_NONE);
        EXPECT_TRUE(Same(opaque.At(1, 1), d)) << mode;
    }
    // Colour-only keeps every destination alpha.
    for (int mode : {2, 4, 5, 6, 7, 8, 9, 13, 14, 15, 16, 21, 22, 23, 24, 25}) {
        MemWorld half(3, 2, {90, 100, 180, 20});
        ASSERT_EQ(Transfer(mode, 255, src, half, nullptr, 0, 1), PF_Err_NONE);
        EXPECT_EQ(half.At(1, 1).alpha, 90) << mode;
    }
}

TEST_F(PixelTest, TransferRefusalsFieldsAndWideRows)
{
    MemWorld src(4, 4, {255, 1, 2, 3}), dst(4, 4);
    EXPECT_EQ(Transfer(29, 255, src, dst), 5);
    MemWorld maskWorld(4, 4, {255, 0, 0, 0});
    PF_MaskWorld mask{};
    mask.mask = maskWorld.world;
    mask.offset = {1, 0};
    EXPECT_EQ(Transfer(0, 255, src, dst, &mask), 1);
    MemWorld smallMask(2, 2);
    mask.mask = smallMask.world;
    mask.offset = {0, 0};
    EXPECT_EQ(Transfer(0, 255, src, dst, &mask), 1);
    EXPECT_EQ(TransferRectangle(nullptr, 1, 0, 0, nullptr, &src.world, nullptr, nullptr, 0, 0, &dst.world),
              PF_Err_BAD_CALLBACK_PARAM);
    MemWorld fielded(4, 4);
    ASSERT_EQ(Transfer(0, 255, src, fielded, nullptr, 0, 0, 1), PF_Err_NONE);
    EXPECT_EQ(fielded.At(0, 0).alpha, 255);
    EXPECT_EQ(fielded.At(0, 1).alpha, 0);
    for (int32_t width : {10000, 40000}) {
        MemWorld wideSrc(width, 2, {255, 7, 8, 9}), wideDst(width, 2, {255, 0, 0, 0});
        ASSERT_EQ(Transfer(4, 255, wideSrc, wideDst), PF_Err_NONE);
        EXPECT_TRUE(Same(wideDst.At(width - 1, 1), {255, 7, 8, 9}));
    }
    // Clipped at the right and bottom: only the overlap is drawn.
    MemWorld big(6, 6, {255, 5, 5, 5}), target(4, 4);
    PF_CompositeMode m{0, 0, 255, 0, 0};
    const PF_Rect r{0, 0, 6, 6};
    ASSERT_EQ(TransferRectangle(nullptr, 1, 0, 0, &r, &big.world, &m, nullptr, 2, 2, &target.world), PF_Err_NONE);
    EXPECT_EQ(target.At(3, 3).alpha, 255);
    EXPECT_EQ(target.At(1, 1).alpha, 0);
}

// A transfer within one world whose destination lies a few pixels right of
// its source reads each source pixel as the row has left it, as a transfer
// done one column at a time (the plain path) does, for every overlap.
TEST_F(PixelTest, OverlappingTransferReadsWhatTheRowWrote)
{
    const int32_t w = 48, h = 2;
    MemWorld start(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            start.At(x, y) = PF_Pixel{uint8_t(40 + 5 * x), uint8_t(7 * x + y), uint8_t(200 - 3 * x), uint8_t(11 * x)};
    for (const int32_t mode : {4, 21})
        for (const uint8_t opacity : {uint8_t(255), uint8_t(150)})
            for (const int32_t shift : {1, 3, 7, 8, 9, 23, 24}) {
                SCOPED_TRACE(std::to_string(mode) + " opacity " + std::to_string(opacity) + " shift " +
                             std::to_string(shift));
                PF_CompositeMode m{mode, 0, opacity, 0, 0};
                MemWorld whole(w, h), columns(w, h);
                whole.pixels = columns.pixels = start.pixels;
                const PF_Rect r{0, 0, w - shift, h};
                ASSERT_EQ(TransferRectangle(nullptr, 1, 0, 0, &r, &whole.world, &m, nullptr, shift, 0, &whole.world),
                          PF_Err_NONE);
                for (int32_t x = 0; x < w - shift; ++x) {
                    const PF_Rect c{x, 0, x + 1, h};
                    ASSERT_EQ(TransferRectangle(nullptr, 1, 0, 0, &c, &columns.world, &m, nullptr, shift + x, 0,
                                                &columns.world),
                              PF_Err_NONE);
                }
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x)
                        ASSERT_TRUE(Same(whole.At(x, y), columns.At(x, y))) << x << "," << y;
            }
}

// The same seed gives the same pattern; about half at coverage 128; modes
// 17 and 18 clear the alpha outside the rectangle.
TEST_F(PixelTest, DissolveAndAlphaModes)
{
    MemWorld src(64, 64, {128, 255, 255, 255}), a(64, 64, {0, 0, 0, 0}), b(64, 64, {0, 0, 0, 0});
    ASSERT_EQ(Transfer(3, 255, src, a, nullptr, 1234), PF_Err_NONE);
    ASSERT_EQ(Transfer(3, 255, src, b, nullptr, 1234), PF_Err_NONE);
    EXPECT_EQ(std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * 4), 0);
    int taken = 0;
    for (const PF_Pixel& p : a.pixels)
        taken += p.alpha == 255;
    EXPECT_GT(taken, 64 * 64 * 4 / 10);
    EXPECT_LT(taken, 64 * 64 * 6 / 10);
    for (int mode : {17, 18}) {
        MemWorld small(2, 2, {255, 255, 255, 255}), dst(4, 4, {200, 1, 1, 1});
        ASSERT_EQ(Transfer(mode, 255, small, dst), PF_Err_NONE);
        EXPECT_EQ(dst.At(3, 3).alpha, 0) << mode;
        EXPECT_EQ(dst.At(1, 1).alpha, 200) << mode;
    }
}

// ---- Transform.
PF_FloatMatrix Matrix(double a, double b, double c, double d, double tx, double ty)
{
    PF_FloatMatrix m{};
    m.mat[0][0] = a, m.mat[0][1] = b, m.mat[1][0] = c, m.mat[1][1] = d, m.mat[2][0] = tx, m.mat[2][1] = ty;
    m.mat[2][2] = 1;
    return m;
}

TEST_F(PixelTest, TransformCases)
{
    MemWorld src(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            src.At(x, y) = {255, uint8_t(x * 16), uint8_t(y * 16), 7};
    PF_CompositeMode m{0, 0, 255, 0, 0};
    const PF_Rect r{2, 2, 10, 10};
    const PF_FloatMatrix id = Matrix(1, 0, 0, 1, 0, 0);
    MemWorld a(16, 16), b(16, 16);
    ASSERT_EQ(TransformWorld(nullptr, 1, 0, 0, &src.world, &m, nullptr, &id, 1, 1, &r, &a.world), PF_Err_NONE);
    OwnedTransferBuffers buffers;
    ASSERT_TRUE(buffers.Make(16));
    ASSERT_EQ(TransferRect(nullptr, 1, 0, 0, &r, &src.world, &m, nullptr, 2, 2, &b.world, buffers.view), 0);
    EXPECT_EQ(std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * 4), 0);

    // Half a pixel across, sampled bilinearly: neither shifted nor blurred.
    const PF_FloatMatrix half = Matrix(1, 0, 0, 1, 10.5, 0);
    const PF_Rect all{0, 0, 40, 16};
    MemWorld wide(40, 16);
    ASSERT_EQ(TransformWorld(nullptr, 1, 0, 0, &src.world, &m, nullptr, &half, 1, 1, &all, &wide.world), 0);
    EXPECT_EQ(wide.At(15, 5).red, (16 * 4 + 16 * 5 + 1) / 2);

    const PF_FloatMatrix singular = Matrix(1, 2, 2, 4, 0, 0);
    EXPECT_EQ(TransformWorld(nullptr, 1, 0, 0, &src.world, &m, nullptr, &singular, 1, 1, &all, &wide.world), 6);
    const PF_FloatMatrix away = Matrix(1, 0, 0, 1, 500, 0);
    EXPECT_EQ(TransformWorld(nullptr, 1, 0, 0, &src.world, &m, nullptr, &away, 1, 1, &all, &wide.world), 0);
    EXPECT_EQ(TransformWorld(nullptr, 1, 0, 0, &src.world, &m, nullptr, nullptr, 1, 1, &all, &wide.world),
              PF_Err_BAD_CALLBACK_PARAM);

    // Two equal matrices: no motion blur; two different: sixteen samples.
    const PF_FloatMatrix pair[2] = {Matrix(1, 0, 0, 1, 0.25, 0), Matrix(1, 0, 0, 1, 0.25, 0)};
    MemWorld still(16, 16), moved(16, 16), single(16, 16);
    ASSERT_EQ(TransformWorld(nullptr, 1, 0, 0, &src.world, &m, nullptr, pair, 2, 1, &r, &still.world), 0);
    ASSERT_EQ(TransformWorld(nullptr, 1, 0, 0, &src.world, &m, nullptr, pair, 1, 1, &r, &single.world), 0);
    EXPECT_EQ(std::memcmp(still.pixels.data(), single.pixels.data(), still.pixels.size() * 4), 0);
    const PF_FloatMatrix path[2] = {Matrix(1, 0, 0, 1, 0, 0), Matrix(1, 0, 0, 1, 4, 0)};
    ASSERT_EQ(TransformWorld(nullptr, 1, 0, 0, &src.world, &m, nullptr, path, 2, 1, &r, &moved.world), 0);
    EXPECT_NE(moved.At(6, 5).red, still.At(6, 5).red);
    EXPECT_LT(moved.At(6, 5).red, src.At(6, 5).red);

    // A projective matrix is sampled through its affine part.
    PF_FloatMatrix projective = id;
    projective.mat[0][2] = 0.001;
    MemWorld p(16, 16);
    ASSERT_EQ(TransformWorld(nullptr, 1, 0, 0, &src.world, &m, nullptr, &projective, 1, 1, &r, &p.world), 0);
    EXPECT_TRUE(Same(p.At(5, 5), src.At(5, 5)));
}

// ---- Blur.
TEST_F(PixelTest, GaussianKernel)
{
    int32_t d = 0, k[25];
    ASSERT_EQ(MakeGaussianKernel(nullptr, 2.0, 1, 1.0, &d, k), PF_Err_NONE);
    EXPECT_EQ(d, 5);
    EXPECT_EQ(k[2], 255);
    EXPECT_EQ(k[0], k[4]);
    EXPECT_EQ(k[1], k[3]);
    EXPECT_LT(k[0], k[1]);
    EXPECT_EQ(MakeGaussianKernel(nullptr, -1.0, 1, 1.0, &d, k), PF_Err_BAD_CALLBACK_PARAM);
}

TEST_F(PixelTest, BlurGaussianPaths)
{
    KFInData data;
    PF_InData* in = data.GetInData();
    in->quality = 1;
    PF_OutData out{};
    MemWorld flat(9, 7, {255, 40, 80, 120});
    ASSERT_EQ(BlurGaussianPremultiplied(in, &out, 2.0, nullptr, 0x6F, &flat.world), PF_Err_NONE);
    for (const PF_Pixel& p : flat.pixels)
        ASSERT_TRUE(Same(p, {255, 40, 80, 120}));
    MemWorld bars(9, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            bars.At(x, y) = {255, uint8_t(x * 20), 50, 60};
    MemWorld before = bars;
    before.world.data = before.pixels.data();
    ASSERT_EQ(BlurGaussianPremultiplied(in, &out, 0.0, nullptr, 0x6F, &bars.world), PF_Err_NONE);
    EXPECT_EQ(std::memcmp(bars.pixels.data(), before.pixels.data(), bars.pixels.size() * 4), 0);
    // Only red selected: green keeps its values.
    ASSERT_EQ(BlurGaussianPremultiplied(in, &out, 2.0, nullptr, 0x60 | 2, &bars.world), PF_Err_NONE);
    EXPECT_NE(bars.At(0, 3).red, 0);
    EXPECT_EQ(bars.At(0, 3).green, 50);
    EXPECT_EQ(BlurGaussianPremultiplied(in, &out, -1.0, nullptr, 0x6F, &bars.world), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(BlurGaussianPremultiplied(in, &out, std::nan(""), nullptr, 0x6F, &bars.world), PF_Err_BAD_CALLBACK_PARAM);
    // Each failed allocation of the kernel path answers 4 with its message;
    // before the scratch line nothing is blurred.
    struct Failure {
        uint32_t from;
        const char* message;
    } failures[] = {{1, "Couldn't allocate Gaussian kernel"},
                    {2, "Couldn't allocate Gaussian kernel"},
                    {3, "Couldn't allocate Gaussian lookup table"},
                    {4, "Couldn't allocate scratch scanline"}};
    for (const Failure& f : failures) {
        PF_OutData failed{};
        MemWorld kept = bars;
        kept.world.data = kept.pixels.data();
        CwlTestFailAllocationsFrom(f.from);
        const PF_Err e = BlurGaussianPremultiplied(in, &failed, 1.0, nullptr, 0x6F, &kept.world);
        CwlTestFailAllocationsFrom(0);
        EXPECT_EQ(e, PF_Err_OUT_OF_MEMORY) << f.from;
        EXPECT_STREQ(failed.return_msg, f.message);
        EXPECT_TRUE(failed.out_flags & 0x100);
        EXPECT_EQ(std::memcmp(kept.pixels.data(), bars.pixels.data(), bars.pixels.size() * 4), 0);
    }
    // Quality 0 turns radius 2 into a box blur of one pass.
    in->quality = 0;
    CwlTestFailAllocationsFrom(1);
    PF_OutData box{};
    EXPECT_EQ(BlurGaussianPremultiplied(in, &box, 2.0, nullptr, 0x6F, &bars.world), PF_Err_OUT_OF_MEMORY);
    CwlTestFailAllocationsFrom(0);
    EXPECT_STREQ(box.return_msg, "");
}

TEST_F(PixelTest, BlurSuite)
{
    FkWorld src(20, 20), dst(20, 20);
    ASSERT_TRUE(src.ok && dst.ok);
    // The host's ARGB worlds are outside the Gaussian slot's format list.
    EXPECT_EQ(BlurSuiteGaussian(nullptr, &src.world, 2, 2, 0, 0, 0, 0, &dst.world), PF_Err_UNRECOGNIZED_PARAM_TYPE);
    int32_t ex = 0, ey = 0;
    BlurSuiteExtent(2, 1, 0, 10, &ex, &ey);
    EXPECT_EQ(ex, 0);
    EXPECT_EQ(ey, 10);
    BlurSuiteExtent(2, 1, 30, 10, &ex, &ey);
    EXPECT_EQ(ex, 10);
    EXPECT_EQ(ey, 9);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            src.At(x, y) = {255, uint8_t((x * 37 + y * 11) & 0xFF), uint8_t(y * 12), uint8_t(x * 12)};
    // Angle 0 blurs only vertically, as PixelRender does alone.
    ASSERT_EQ(BlurSuiteDirectional(nullptr, 0, 1, 1, 5, 0, &src.world, &dst.world), PF_Err_NONE);
    std::vector<PF_Pixel> expected(400);
    PXR_GaussianBlur(src.world.data, src.world.rowbytes, 20, 20, 0x1004, expected.data(), 80, 20, 20, 0x1004, 5, 5, 1,
                     0, 2, 4);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_TRUE(Same(dst.At(x, y), expected[size_t(y) * 20 + size_t(x)]))
                << x << "," << y << " " << int(dst.At(x, y).red) << " vs "
                << int(expected[size_t(y) * 20 + size_t(x)].red) << " rb " << dst.world.rowbytes << " "
                << src.world.rowbytes;
    FkWorld untouched(20, 20);
    ASSERT_EQ(BlurSuiteDirectional(nullptr, 0, 1, 1, 0, 30, &src.world, &untouched.world), PF_Err_NONE);
    EXPECT_TRUE(Same(untouched.At(5, 5), {0, 0, 0, 0}));
    FK::SetNewWorldFailsForTest(true);
    const PF_Err e = BlurSuiteDirectional(nullptr, 0, 1, 1, 5, 30, &src.world, &untouched.world);
    FK::SetNewWorldFailsForTest(false);
    EXPECT_EQ(e, PF_Err_OUT_OF_MEMORY);
    EXPECT_TRUE(Same(untouched.At(5, 5), {0, 0, 0, 0}));
    // At 30 degrees the sheared blur still writes the picture.
    ASSERT_EQ(BlurSuiteDirectional(nullptr, 0, 1, 1, 5, 30, &src.world, &untouched.world), PF_Err_NONE);
    EXPECT_NE(untouched.At(10, 10).alpha, 0);
}

} // namespace

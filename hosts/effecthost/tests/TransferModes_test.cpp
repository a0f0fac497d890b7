// Every transfer mode against per-pixel formulas written here from the
// modes' rules: opacities 0, 128 and 255, colour-only, no mask and mask
// kinds 0 to 3, fields 1 and 2, and a rectangle clipped at the right and
// bottom of the destination.
#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "PixelSupport.h"
#include "effecthost/KFPixelServices.h"

#include <gtest/gtest.h>

namespace {
using pxtest::MemWorld;
using P = PF_Pixel;

// Product of two bytes over 255, rounded to nearest: mul(128, 128) is (16384 + 127) / 255 = 64. A
// factor of 255 returns the other factor unchanged. Both arguments must be non-negative.
int mul(int a, int c) { return (a * c + 127) / 255; }
// Inverse of mul, c * 255 / a rounded, so dv(128, 64) is 16384 / 128 = 128. Zero over zero is 0;
// any other zero divisor, or c above a, saturates at 255.
int dv(int a, int c)
{
    if (a == 0 && c == 0)
        return 0;
    return (a == 0 || c > a) ? 255 : (a / 2 + 255 * c) / a;
}
// Branches on the sign of the step so that mul gets no negative product, which integer division
// would round differently.
int lerp(int d, int t, int k) { return t >= d ? d + mul(t - d, k) : d - mul(d - t, k); }
// Reads the service's own tables, so they must be built first, and these tests check how the
// tables are used but not what they hold. Callers that need a byte mask the sum with 0xFF.
int lum(const P& p)
{
    return Zq::TransferLumTable(0)[p.red] + Zq::TransferLumTable(1)[p.green] + Zq::TransferLumTable(2)[p.blue];
}

// Mattes: 1 black, 2 white, 3 grey.
int premul(int matte, int a, int c)
{
    // At alpha 0 every colour lands on the matte itself: 0, 255 or 128. For grey with alpha 128,
    // 192 becomes mul(128, 64) + 128 = 160.
    switch (matte) {
    case 1: return mul(a, c);
    case 2: return 255 - mul(a, 255 - c);
    default: return c > 127 ? mul(a, c - 128) + 128 : mul(255 - a, 128 - c) + c;
    }
}
// Undoes premul up to rounding; with grey and alpha 128, 160 gives dv(128, 32) + 128 = 64 + 128 =
// 192 again. Results past either end are held at 255 or 0.
int unpremul(int matte, int a, int c)
{
    switch (matte) {
    case 1: return dv(a, c);
    case 2: return 255 - dv(a, 255 - c);
    default:
        if (c >= 128) {
            const int v = dv(a, c - 128);
            return v < 127 ? v + 128 : 255;
        }
        const int v = dv(a, 128 - c);
        return v < 128 ? 128 - v : 0;
    }
}

struct ModeCase {
    int op;
    bool rgbOnly;
    bool hasMask;
    int m; // the mask alpha after its kind's conversion
};

void Behind(const ModeCase& c, const P& s, P& d)
{
    if (d.alpha == 255)
        return;
    const unsigned sa = c.hasMask ? unsigned(mul(s.alpha, c.m)) : s.alpha;
    if (d.alpha == 0) {
        d = {uint8_t(c.rgbOnly ? 0 : mul(c.op, int(sa))), s.red, s.green, s.blue};
        return;
    }
    // Scaling the weights by 255 * 255 avoids rounding alpha and opacity early. Their sum is at
    // most 255 * 65025, and times a colour of 255 that is 4228250625, which still fits 32 unsigned
    // bits. It cannot be zero here, because a destination alpha of 0 has returned above.
    const unsigned w1 = d.alpha * 65025u, w2 = (255u - d.alpha) * sa * unsigned(c.op), t = w1 + w2;
    d.red = uint8_t((d.red * w1 + s.red * w2) / t);
    d.green = uint8_t((d.green * w1 + s.green * w2) / t);
    d.blue = uint8_t((d.blue * w1 + s.blue * w2) / t);
    if (!c.rgbOnly)
        d.alpha = uint8_t(t / 65025u);
}

// The separable formula of a mode for one channel.
int Channel(int mode, int s, int d, int k)
{
    // k is the source's strength after opacity, alpha and mask; at 0 each formula returns d. Modes
    // 12 and 26, 23 and 27, and 24 and 28 share a formula.
    switch (mode) {
    case 4: return k == 0 ? d : std::min(255, d + (k == 255 ? s : mul(k, s)));
    case 5: return k == 255 ? mul(s, d) : d - mul(k, mul(255 - s, d));
    case 6: return k == 255 ? 255 - mul(255 - s, 255 - d) : d + mul(k, mul(s, 255 - d));
    case 7: {
        const int t = d < 128 ? mul(s, 2 * d) : 255 - mul(255 - s, (2 * (255 - d)) % 256);
        return k == 255 ? t : lerp(d, t, k);
    }
    case 8:
    case 9: {
        const int base = mode == 8 ? (s < 128 ? Zq::TransferSoftTable(false)[d] : Zq::TransferSoftTable(true)[d])
                                   : (s < 128 ? d : 255 - d);
        // The two halves meet at s = 128, where 2 * s - 256 is 0 and d stays as it is. In mode 9
        // with d = 0, s = 255 gives 0 + mul(254, 255) = 254.
        int term = s < 128 ? mul(255 - 2 * s, base) : mul(2 * s - 256, base);
        if (k != 255)
            term = mul(term, k);
        return s < 128 ? d - term : d + term;
    }
    case 10: return s < d ? d - mul(d - s, k) : d;
    case 11: return s > d ? d + mul(s - d, k) : d;
    case 12:
    case 26: return k == 0 ? d : std::abs((k == 255 ? s : mul(k, s)) - d);
    case 23:
    case 27: return dv(255 - mul(s, k), d);
    case 24:
    case 28: return 255 - dv(255 - mul(k, 255 - s), 255 - d);
    case 25: {
        const int p = mul(s, d);
        return s < 2 * p ? uint8_t(d - mul(k, (2 * p - s) % 256)) : uint8_t(d + mul(k, (s - 2 * p) % 256));
    }
    }
    return d;
}

struct C3 {
    int c[3];
};
int Lum3(const C3& v)
{
    P p{255, uint8_t(std::clamp(v.c[0], 0, 255)), uint8_t(std::clamp(v.c[1], 0, 255)),
        uint8_t(std::clamp(v.c[2], 0, 255))};
    return lum(p);
}
// Shifts all three components by the same amount, then pulls them towards l if one leaves the byte
// range. With l = 50, shifted components of -50 and 150 become 50 - 100 * 50 / 100 = 0 and 50 +
// 100 * 50 / 100 = 100.
C3 SetLum(C3 v, int l)
{
    const int d = l - Lum3(v);
    for (int& x : v.c)
        x += d;
    // Both extremes are taken after the shift and before either correction; l != n and x != l keep
    // the divisors from being zero.
    const int n = std::min({v.c[0], v.c[1], v.c[2]}), x = std::max({v.c[0], v.c[1], v.c[2]});
    if (n < 0 && l != n)
        for (int& c : v.c)
            c = l + (c - l) * l / (l - n);
    if (x > 255 && x != l)
        for (int& c : v.c)
            c = l + (c - l) * (255 - l) / (x - l);
    return v;
}
int Sat3(const C3& v) { return std::max({v.c[0], v.c[1], v.c[2]}) - std::min({v.c[0], v.c[1], v.c[2]}); }
// Stretches the spread between the smallest and largest component to s, with the smallest at 0:
// {200, 100, 50} with s = 60 becomes {60, 20, 0}. Equal components have no spread to stretch and
// become all 0.
C3 SetSat(C3 v, int s)
{
    int idx[3] = {0, 1, 2};
    std::stable_sort(idx, idx + 3, [&](int a, int b) { return v.c[a] > v.c[b]; });
    int& hi = v.c[idx[0]];
    int& mid = v.c[idx[1]];
    int& lo = v.c[idx[2]];
    if (hi > lo) {
        // Needs the old hi and lo, so it comes before both are overwritten.
        mid = (mid - lo) * s / (hi - lo);
        hi = s;
    } else {
        mid = hi = 0;
    }
    lo = 0;
    return v;
}

// Expected result for one pixel: prepare the destination, run the mode, then for matted modes
// merge the alphas and divide the matte back out. state is the row's random state, read and
// changed by mode 3 alone, so pixels must be passed in the order they are drawn.
P Reference(int mode, const ModeCase& c, const P& s, P d, uint32_t& state)
{
    static const int kMatte[29] = {0, 0, 0, 0, 1, 2, 1, 3, 3, 3, 2, 1, 1, 0, 0,
                                   0, 0, 0, 0, 0, 0, 1, 0, 1, 2, 1, 1, 1, 2};
    const bool premulFirst = kMatte[mode] != 0;
    const bool behindFirst = mode >= 13 && mode <= 16;
    // Colour-only restores the saved alpha at the end for these modes. Modes 0, 1 and 3 handle
    // colour-only themselves, and 17 to 20 change alpha regardless of it.
    const bool keepAlpha = premulFirst || behindFirst || mode == 2 || mode == 22;
    const int saved = d.alpha;
    // Rounded after each factor, opacity first and the mask last: 128, 128 and a mask of 128 give
    // 64 and then 32.
    int k = mul(c.op, s.alpha);
    if (c.hasMask)
        k = mul(k, c.m);
    // In place against black, a transparent pixel becomes all zero.
    if (premulFirst && kMatte[mode] == 1 && d.alpha == 0) {
        d = {0, 0, 0, 0};
    } else if (premulFirst) {
        const int a = d.alpha;
        d = {d.alpha, uint8_t(premul(kMatte[mode], a, d.red)), uint8_t(premul(kMatte[mode], a, d.green)),
             uint8_t(premul(kMatte[mode], a, d.blue))};
    } else if (behindFirst) {
        // Fills a partly transparent destination from behind first, so the colour formulas see a
        // blended colour, and for a transparent pixel the source's own.
        Behind(c, s, d);
    }
    switch (mode) {
    case 0:
        if (c.rgbOnly)
            d = {d.alpha, s.red, s.green, s.blue};
        else
            d = {uint8_t(k), s.red, s.green, s.blue};
        break;
    case 1: Behind(c, s, d); break;
    case 2:
        if (k == 0)
            break;
        // The general formula would lose colour here: alpha 1 and red 100 over a transparent pixel
        // give mul(100, 1) = 0 and so red 0, while the copy keeps 100.
        if (k == 255 || (!c.hasMask && c.op == 255 && d.alpha == 0)) {
            d = s;
            break;
        }
        if (d.alpha == 255) {
            d.red = uint8_t(lerp(d.red, s.red, k)), d.green = uint8_t(lerp(d.green, s.green, k)),
            d.blue = uint8_t(lerp(d.blue, s.blue, k));
            break;
        }
        {
            // Coverage of both layers: k = 128 over alpha 128 gives 255 - mul(127, 127) = 192.
            // Colours are mixed with the destination premultiplied and then divided by this alpha,
            // which is at least 1 because k is not 0.
            const int a = 255 - mul(255 - k, 255 - d.alpha);
            auto ch = [&](int dc, int sc) { return uint8_t(dv(a, lerp(mul(d.alpha, dc), sc, k))); };
            d = {uint8_t(a), ch(d.red, s.red), ch(d.green, s.green), ch(d.blue, s.blue)};
        }
        break;
    case 3: {
        bool take = k >= 255;
        if (k > 0 && !take) {
            state = 48271u * (state % 44488u) + 3399u * (state / 44488u);
            if (state == 0)
                state = 2147483647u;
            // With k = 128 the source wins for 129 of the 256 byte values.
            take = ((state >> 7) & 0xFF) <= unsigned(k);
        }
        if (k > 0 && take)
            d = {c.rgbOnly ? d.alpha : uint8_t(255), s.red, s.green, s.blue};
        // Runs even for a pixel that drew no number; skipping it there would change the outcomes
        // of the pixels after it.
        ++state;
        break;
    }
    case 13:
    case 14:
    case 15:
    case 16: {
        // Both colours are read after Behind has run, so cd is the filled destination. Mode 13
        // takes the hue from the source, 14 the saturation, 15 hue and saturation, 16 the
        // luminosity.
        const C3 cs{{s.red, s.green, s.blue}}, cd{{d.red, d.green, d.blue}};
        const C3 r = mode == 13   ? SetLum(SetSat(cs, Sat3(cd)), Lum3(cd))
                     : mode == 14 ? SetLum(SetSat(cd, Sat3(cs)), Lum3(cd))
                     : mode == 15 ? SetLum(cs, Lum3(cd))
                                  : SetLum(cd, Lum3(cs));
        auto apply = [&](int dc, int rc) {
            rc = std::clamp(rc, 0, 255);
            return uint8_t(dc >= rc ? rc + mul(255 - k, dc - rc) : rc - mul(255 - k, rc - dc));
        };
        d.red = apply(d.red, r.c[0]), d.green = apply(d.green, r.c[1]), d.blue = apply(d.blue, r.c[2]);
        break;
    }
    case 17:
    case 18:
    case 19:
    case 20: {
        if ((mode == 19 || mode == 20) && c.op == 0)
            break;
        // x is the coverage, weighted by luminosity in 18 and 20. Modes 17 and 18 keep that share
        // of the alpha, while 19 and 20 cut it away: x = 64 on alpha 200 leaves 50 or 150. Colours
        // are not touched.
        int x = c.op == 255 ? s.alpha : mul(c.op, s.alpha);
        if (mode == 18 || mode == 20)
            x = mul(x, lum(s) & 0xFF);
        if (c.hasMask)
            x = mul(x, c.m);
        if (mode <= 18 && x < 255)
            d.alpha = uint8_t(mul(x, d.alpha));
        if (mode >= 19 && x > 0)
            d.alpha = uint8_t(mul(255 - x, d.alpha));
        break;
    }
    case 21: {
        auto sc = [&](int b) { return c.hasMask ? mul(mul(c.op, b), c.m) : mul(c.op, b); };
        // The source's colours are taken as already multiplied by alpha: they are scaled by
        // opacity and mask, not by s.alpha.
        const int t = 255 - sc(s.alpha);
        d.red = uint8_t(std::min(255, mul(t, d.red) + sc(s.red)));
        d.green = uint8_t(std::min(255, mul(t, d.green) + sc(s.green)));
        d.blue = uint8_t(std::min(255, mul(t, d.blue) + sc(s.blue)));
        break;
    }
    case 22: {
        int a = mul(c.op, s.alpha);
        int x[3] = {mul(a, mul(c.op, s.red)), mul(a, mul(c.op, s.green)), mul(a, mul(c.op, s.blue))};
        if (c.hasMask) {
            a = mul(a, c.m);
            for (int& v : x)
                v = mul(v, c.m);
        }
        // The destination gives way so that the sum is at most 255: alpha 200 plus 100 lowers 200
        // to 155. The colours below are weighted with this lowered alpha, before a is added to it.
        if (d.alpha + a > 255)
            d.alpha = uint8_t(255 - a);
        if (a > 0) {
            const int c0 = mul(d.red, d.alpha) + x[0], c1 = mul(d.green, d.alpha) + x[1],
                      c2 = mul(d.blue, d.alpha) + x[2];
            d.alpha = uint8_t(d.alpha + a);
            d.red = uint8_t(dv(d.alpha, c0)), d.green = uint8_t(dv(d.alpha, c1)), d.blue = uint8_t(dv(d.alpha, c2));
        }
        break;
    }
    default:
        d.red = uint8_t(Channel(mode, s.red, d.red, k));
        d.green = uint8_t(Channel(mode, s.green, d.green, k));
        d.blue = uint8_t(Channel(mode, s.blue, d.blue, k));
        break;
    }
    if (premulFirst) {
        // Merged before unpremul, which must divide by the new alpha. A pixel that stays
        // transparent comes out as its matte: 0, 255 or 128 in each channel.
        if (c.op != 0) {
            int x = c.op == 255 ? s.alpha : mul(c.op, s.alpha);
            if (c.hasMask)
                x = mul(x, c.m);
            d.alpha = uint8_t(255 - mul(255 - x, 255 - d.alpha));
        }
        const int a = d.alpha;
        if (kMatte[mode] == 1 && a == 0)
            d = {0, 0, 0, 0};
        else
            d = {d.alpha, uint8_t(unpremul(kMatte[mode], a, d.red)), uint8_t(unpremul(kMatte[mode], a, d.green)),
                 uint8_t(unpremul(kMatte[mode], a, d.blue))};
    }
    // Comes after the division, so colour-only differs from a full transfer in the alpha alone and
    // gives the same colours.
    if (keepAlpha && c.rgbOnly)
        d.alpha = uint8_t(saved);
    return d;
}

class TransferModesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Zq::BuildPixelTables(), PF_Err_NONE); }
};

// The source (5 x 4) lands at (2, 1) of a 6 x 4 destination: clipped at
// the right and the bottom.
TEST_F(TransferModesTest, EveryModeMatchesItsFormula)
{
    std::mt19937 rng(2024);
    auto px = [&] {
        // About a quarter of the alphas are 0 and a quarter 255, since many formulas branch there;
        // the fixed seed repeats the same pixels in each run.
        const int a = int(rng() % 4);
        return P{uint8_t(a == 0 ? 0 : a == 1 ? 255 : rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    };
    MemWorld src(5, 4), dst0(6, 4), mask(6, 4);
    for (auto& p : src.pixels)
        p = px();
    for (auto& p : dst0.pixels)
        p = px();
    for (auto& p : mask.pixels)
        p = px();
    const PF_Rect srcRect{0, 0, 5, 4};
    for (int mode = 0; mode < Zq::kTransferModeCount; ++mode)
        for (int op : {0, 128, 255})
            for (int rgbOnly : {0, 1})
                for (int kind : {-1, 0, 1, 2, 3})
                    for (int field : {0, 1, 2}) {
                        // Fields run only without a mask and without colour-only, which leaves 12
                        // combinations for each mode and opacity: 2 * 5 without a field and one
                        // for each field.
                        if (field != 0 && (kind != -1 || rgbOnly))
                            continue;
                        MemWorld dst = dst0;
                        // The copied world still points at dst0's pixels; without this the
                        // transfer would overwrite the input of later cases.
                        dst.world.data = dst.pixels.data();
                        PF_MaskWorld mw{};
                        mw.mask = mask.world;
                        mw.what_is_mask = kind;
                        const uint32_t seed = 99;
                        PF_CompositeMode m{mode, seed, uint8_t(op), uint8_t(rgbOnly), 0};
                        ASSERT_EQ(Zq::TransferRectangle(nullptr, 1, 0, field, &srcRect, &src.world, &m,
                                                        kind >= 0 ? &mw : nullptr, 2, 1, &dst.world),
                                  PF_Err_NONE);
                        uint32_t rowSeed = seed + 2;
                        for (int y = 0; y < 4; ++y) {
                            // Rows 0 and 1 start at 101, row 2 at 101 + 12281 = 12382 and row 3 at
                            // 12382 + 24562 = 36944. Rows that the field leaves out advance
                            // rowSeed too.
                            uint32_t state = rowSeed;
                            const bool drawn = field == 1 ? y % 2 == 0 : field == 2 ? y % 2 == 1 : true;
                            for (int x = 0; x < 6; ++x) {
                                P expected = dst0.At(x, y);
                                if (drawn && x >= 2 && y >= 1) {
                                    const P mp = mask.At(x, y);
                                    const int conv = kind == 1   ? 255 - mp.alpha
                                                     : kind == 2 ? mul(mp.alpha, lum(mp) & 0xFF)
                                                     : kind == 3 ? 255 - mul(mp.alpha, lum(mp) & 0xFF)
                                                                 : mp.alpha;
                                    const ModeCase c{op, rgbOnly != 0, kind >= 0, conv};
                                    expected = Reference(mode, c, src.At(x - 2, y - 1), expected, state);
                                } else if ((mode == 17 || mode == 18) && !(x >= 2 && y >= 1)) {
                                    // These modes clear the alpha outside the source rectangle,
                                    // even in rows the field leaves out; the colours stay.
                                    expected.alpha = 0;
                                }
                                const P got = dst.At(x, y);
                                ASSERT_TRUE(pxtest::Same(got, expected))
                                    << "mode " << mode << " opacity " << op << " colour-only " << rgbOnly << " mask "
                                    << kind << " field " << field << " at " << x << "," << y << ": got "
                                    << int(got.alpha) << "," << int(got.red) << "," << int(got.green) << ","
                                    << int(got.blue) << " expected " << int(expected.alpha) << "," << int(expected.red)
                                    << "," << int(expected.green) << "," << int(expected.blue);
                            }
                            if (y >= 1)
                                rowSeed += uint32_t(y) * 12281u;
                        }
                    }
}

// Rows long enough for the eight-pixel vector forms, with a tail: every
// destination (alpha, red) pair against the formulas, for the modes that
// have a vector form.
TEST_F(TransferModesTest, LongRowsOfTheVectorModesMatchTheirFormulas)
{
    // 1029 is 128 * 8 + 5, which leaves a tail of five pixels, and 1029 * 64 = 65856 covers the
    // 65536 pairs of alpha and red.
    constexpr int kW = 1029, kH = 64;
    std::mt19937 rng(77);
    auto level = [&] {
        const int pick = int(rng() % 6);
        return uint8_t(pick == 0 ? 0 : pick == 1 ? 255 : rng());
    };
    MemWorld src(kW, kH), dst0(kW, kH), mask(kW, kH);
    for (size_t i = 0; i < dst0.pixels.size(); ++i) {
        dst0.pixels[i] = {uint8_t(i >> 8), uint8_t(i), uint8_t(rng()), level()};
        src.pixels[i] = {level(), uint8_t(rng()), level(), uint8_t(rng())};
        mask.pixels[i] = {level(), 0, 0, 0};
    }
    const PF_Rect all{0, 0, kW, kH};
    for (int mode : {4, 21})
        for (int op : {0, 1, 128, 254, 255})
            for (int rgbOnly : {0, 1})
                for (bool masked : {false, true}) {
                    MemWorld dst = dst0;
                    dst.world.data = dst.pixels.data();
                    PF_MaskWorld mw{};
                    mw.mask = mask.world;
                    const PF_CompositeMode m{mode, 0, uint8_t(op), uint8_t(rgbOnly), 0};
                    ASSERT_EQ(Zq::TransferRectangle(nullptr, 1, 0, 0, &all, &src.world, &m, masked ? &mw : nullptr, 0,
                                                    0, &dst.world),
                              PF_Err_NONE);
                    // Reports at most three pixels for each combination and goes on to the next.
                    int wrong = 0;
                    for (size_t i = 0; i < dst.pixels.size() && wrong < 3; ++i) {
                        uint32_t state = 0;
                        const ModeCase c{op, rgbOnly != 0, masked, mask.pixels[i].alpha};
                        const P expected = Reference(mode, c, src.pixels[i], dst0.pixels[i], state);
                        if (!pxtest::Same(dst.pixels[i], expected)) {
                            ++wrong;
                            const P got = dst.pixels[i];
                            ADD_FAILURE()
                                << "mode " << mode << " opacity " << op << " colour-only " << rgbOnly << " mask "
                                << masked << " pixel " << i << ": got " << int(got.alpha) << "," << int(got.red) << ","
                                << int(got.green) << "," << int(got.blue) << " expected " << int(expected.alpha) << ","
                                << int(expected.red) << "," << int(expected.green) << "," << int(expected.blue);
                        }
                    }
                }
}

} // namespace

namespace {

// Mode 4 at full opacity without a mask has a form of its own: every pair
// of destination and source alphas, with each colour channel taking every
// value against one alpha pair (a source alpha of 0 gives every product
// of the destination, so every quotient below the alpha), against the
// formulas; colour-only for every 17th destination alpha.
TEST_F(TransferModesTest, OpaqueAddMatchesItsFormulaForEveryAlphaPair)
{
    MemWorld src(65536, 1), dst(65536, 1);
    const PF_Rect all{0, 0, 65536, 1};
    for (int rgbOnly : {0, 1})
        for (int da = 0; da < 256; da += rgbOnly ? 17 : 1) {
            for (int j = 0; j < 65536; ++j) {
                // Source alpha in the high byte and a running value in the low one; 37 and 101 are
                // odd, so their products modulo 256 still reach each byte value once.
                const int sa = j >> 8, v = j & 255;
                dst.pixels[size_t(j)] = {uint8_t(da), uint8_t(v), uint8_t(255 - v), uint8_t(v * 37)};
                src.pixels[size_t(j)] = {uint8_t(sa), uint8_t(v * 101 + 7), uint8_t(v), uint8_t(255 - v)};
            }
            const std::vector<P> before = dst.pixels;
            const PF_CompositeMode m{4, 0, 255, uint8_t(rgbOnly), 0};
            ASSERT_EQ(Zq::TransferRectangle(nullptr, 1, 0, 0, &all, &src.world, &m, nullptr, 0, 0, &dst.world),
                      PF_Err_NONE);
            for (size_t i = 0; i < before.size(); ++i) {
                uint32_t state = 0;
                const ModeCase c{255, rgbOnly != 0, false, 255};
                const P expected = Reference(4, c, src.pixels[i], before[i], state);
                const P got = dst.pixels[i];
                ASSERT_TRUE(pxtest::Same(got, expected))
                    << "colour-only " << rgbOnly << " destination " << int(before[i].alpha) << "," << int(before[i].red)
                    << "," << int(before[i].green) << "," << int(before[i].blue) << " source "
                    << int(src.pixels[i].alpha) << "," << int(src.pixels[i].red) << "," << int(src.pixels[i].green)
                    << "," << int(src.pixels[i].blue) << ": got " << int(got.alpha) << "," << int(got.red) << ","
                    << int(got.green) << "," << int(got.blue) << " expected " << int(expected.alpha) << ","
                    << int(expected.red) << "," << int(expected.green) << "," << int(expected.blue);
            }
        }
}

} // namespace

namespace {

// A source row that lies a few pixels behind the destination in the same
// row: from eight pixels behind on, every pixel reads the source as the
// pixels before it left it, as one pixel at a time would.
TEST_F(TransferModesTest, ASourceBehindTheDestinationInTheSameRowReadsWhatWasWritten)
{
    constexpr int kW = 301;
    std::mt19937 rng(5);
    MemWorld row0(kW, 1);
    for (auto& p : row0.pixels)
        p = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    for (int shift : {8, 12, 15, 16, 20, 23, 24})
        for (int rgbOnly : {0, 1}) {
            MemWorld row = row0;
            row.world.data = row.pixels.data();
            // Shortened by the shift so the transfer ends at the row's last pixel: with shift 8,
            // 293 pixels land at 8 to 300.
            const PF_Rect srcRect{0, 0, kW - shift, 1};
            const PF_CompositeMode m{4, 0, 255, uint8_t(rgbOnly), 0};
            ASSERT_EQ(Zq::TransferRectangle(nullptr, 1, 0, 0, &srcRect, &row.world, &m, nullptr, shift, 0, &row.world),
                      PF_Err_NONE);
            std::vector<P> expected = row0.pixels;
            // Must go upwards: with shift 8, pixel 16 reads pixel 8 after that was rewritten from
            // pixel 0, and going down would read the original.
            for (int x = 0; x + shift < kW; ++x) {
                uint32_t state = 0;
                const ModeCase c{255, rgbOnly != 0, false, 255};
                expected[size_t(x) + size_t(shift)] =
                    Reference(4, c, expected[size_t(x)], expected[size_t(x) + size_t(shift)], state);
            }
            for (int x = 0; x < kW; ++x)
                ASSERT_TRUE(pxtest::Same(row.pixels[size_t(x)], expected[size_t(x)]))
                    << "shift " << shift << " colour-only " << rgbOnly << " at " << x;
        }
}

} // namespace

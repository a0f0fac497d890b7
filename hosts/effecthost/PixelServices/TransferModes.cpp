// The 29 transfer modes over rows of straight 8-bit ARGB pixels, the row
// compositor and the rectangle transfer.
#include "effecthost/KFPixelServices.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "effecthost/CallGuard.h"
#include "TransferModesVector.h"

namespace Zq {
namespace {

// The tables turn per-pixel floating-point maths into byte lookups. lumR, lumG and lumB hold each
// channel's weighted share of luminance, and softLo and softHi hold the curves that the dark and
// light halves of SoftLightRow multiply by. White sums to 77 + 150 + 28 = 255, so adding three
// shares stays within a byte.
struct TransferTables {
    uint8_t lumR[256], lumG[256], lumB[256], softLo[256], softHi[256];
    TransferTables()
    {
        for (int i = 0; i < 256; ++i) {
            // Red and green are rounded on their own: level 100 gives 30 and 59, which leaves 11
            // for blue.
            const int r = int(std::floor(0.30 * i + 0.5));
            const int g = int(std::floor(0.59 * i + 0.5));
            lumR[i] = uint8_t(r);
            lumG[i] = uint8_t(g);
            // Blue takes the rest, so the shares add up to the level; 216
            // keeps the one level of excess its table always had.
            lumB[i] = uint8_t(i - r - g + (i == 216 ? 1 : 0));
            // This is d(1 - d) on a 0 to 255 scale, rounded to nearest. It never exceeds i, so
            // SoftLightRow can subtract it from d without wrapping.
            softLo[i] = uint8_t(std::floor(i * (255.0 - i) / 255.0 + 0.5));
            const double x = i / 255.0;
            // A cubic replaces the square root for dark levels, where the root is steep. The cubic
            // branch rounds to nearest while the root branch truncates, so level 64 gives 63 from
            // about 63.75. Changing either rounding changes soft light output.
            if (x <= 0.25)
                softHi[i] = uint8_t(std::floor(255.0 * ((((16.0 * x - 12.0) * x + 4.0) * x) - x) + 0.5));
            else
                softHi[i] = uint8_t(std::floor(255.0 * (std::sqrt(x) - x)));
        }
    }
};
// Built when the library loads, so the per-pixel lookups need no guard.
const TransferTables kTables;
inline const TransferTables& Tables() { return kTables; }

inline uint8_t LumByte(const PF_Pixel& p)
{
    const TransferTables& t = Tables();
    return uint8_t(t.lumR[p.red] + t.lumG[p.green] + t.lumB[p.blue]);
}

inline uint8_t Lerp(uint8_t d, uint8_t t, uint8_t k)
{
    // The two branches keep the difference handed to Mul non-negative whichever way the channel
    // moves.
    return t >= d ? uint8_t(d + Mul(t - d, k)) : uint8_t(d - Mul(d - t, k));
}

// Coverage is the combined weight of opacity, source alpha and mask alpha; a null mask counts as
// full coverage. FusedRow multiplies in the same order, so both paths reach the same byte.
inline uint8_t Coverage(const PF_CompositeMode* m, const PF_Pixel& s, const PF_Pixel* mask, int32_t i)
{
    uint8_t k = Mul(m->opacity, s.alpha);
    if (mask)
        k = Mul(k, mask[i].alpha);
    return k;
}

// Rows that fail this test make the row functions return 1 before they write a pixel.
bool BadRows(const PF_Pixel* src, const PF_Pixel* dst) { return !src || !dst || src == dst; }

// Rows of the separable modes: f(s, d, k) per colour channel, alpha left.
template <class F>
PF_Err SeparableRow(int32_t count, const PF_CompositeMode* m, const PF_Pixel* src, const PF_Pixel* mask, PF_Pixel* dst,
                    F f)
{
    if (BadRows(src, dst))
        return 1;
    for (int32_t i = 0; i < count; ++i) {
        const PF_Pixel s = src[i];
        const uint8_t k = Coverage(m, s, mask, i);
        PF_Pixel& d = dst[i];
        d.red = f(s.red, d.red, k);
        d.green = f(s.green, d.green, k);
        d.blue = f(s.blue, d.blue, k);
    }
    return PF_Err_NONE;
}

PF_Err CopyRow(PF_ProgPtr, int32_t count, const PF_CompositeMode* m, const PF_Pixel* src, const PF_Pixel* mask,
               PF_Pixel* dst)
{
    if (BadRows(src, dst))
        return 1;
    // With rgb_only the colours are copied at full strength and neither opacity nor mask has a
    // say; the destination keeps its alpha. Otherwise the colours are still copied unblended and
    // coverage becomes the new alpha.
    if (m->rgb_only) {
        for (int32_t i = 0; i < count; ++i)
            dst[i] = {dst[i].alpha, src[i].red, src[i].green, src[i].blue};
    } else if (m->opacity == 255 && !mask) {
        // Four bytes per pixel are moved in one block. Unlike the memmove in TransferRect, memcpy
        // requires that the two rows do not overlap.
        std::memcpy(dst, src, size_t(count) * 4);
    } else {
        for (int32_t i = 0; i < count; ++i)
            dst[i] = {Coverage(m, src[i], mask, i), src[i].red, src[i].green, src[i].blue};
    }
    return PF_Err_NONE;
}

[[gnu::always_inline]] inline void BehindPixel(const PF_CompositeMode* m, const PF_Pixel& s, const PF_Pixel* maskPixel,
                                               PF_Pixel& d)
{
    // An opaque destination hides anything placed behind it.
    if (d.alpha == 255)
        return;
    const uint32_t op = m->opacity;
    const uint32_t sa = maskPixel ? Mul(s.alpha, maskPixel->alpha) : s.alpha;
    // An empty destination has no colour to mix, so the source colour is taken whole. Under
    // rgb_only its alpha stays 0. Returning here also means the weights below never add up to
    // zero.
    if (d.alpha == 0) {
        d = {m->rgb_only ? uint8_t(0) : Mul(op, sa), s.red, s.green, s.blue};
        return;
    }
    // Weights are in units of 255 * 255 = 65025, which delays the division to the end. With
    // destination alpha 128 and a full source, w1 is 128 units and w2 is 127, so t is 255 units
    // and the new alpha is 255. The largest sum below is 255 * 255 * 65025 = 4228250625, which
    // still fits in 32 unsigned bits.
    const uint32_t w1 = d.alpha * 65025u, w2 = (255u - d.alpha) * sa * op, t = w1 + w2;
    d.red = uint8_t((d.red * w1 + s.red * w2) / t);
    d.green = uint8_t((d.green * w1 + s.green * w2) / t);
    d.blue = uint8_t((d.blue * w1 + s.blue * w2) / t);
    if (!m->rgb_only)
        d.alpha = uint8_t(t / 65025u);
}

PF_Err BehindRow(PF_ProgPtr, int32_t count, const PF_CompositeMode* m, const PF_Pixel* src, const PF_Pixel* mask,
                 PF_Pixel* dst)
{
    for (int32_t i = 0; i < count; ++i)
        BehindPixel(m, src[i], mask ? mask + i : nullptr, dst[i]);
    return PF_Err_NONE;
}

// This row ignores rgb_only. Its kModes entry sets keepAlpha, so CompositeTransferRow puts the old
// alpha back afterwards; a caller using the row function alone has to do that itself.
PF_Err InFrontRow(PF_ProgPtr, int32_t count, const PF_CompositeMode* m, const PF_Pixel* src, const PF_Pixel* mask,
                  PF_Pixel* dst)
{
    if (BadRows(src, dst))
        return 1;
    // Only without mask and at full opacity does the source alpha already equal the coverage,
    // which lets a pixel over an empty destination be copied unchanged.
    const bool plain = !mask && m->opacity == 255;
    for (int32_t i = 0; i < count; ++i) {
        const PF_Pixel s = src[i];
        PF_Pixel& d = dst[i];
        const uint8_t k = Coverage(m, s, mask, i);
        if (k == 0)
            continue;
        if (k == 255 || (plain && d.alpha == 0)) {
            d = s;
            continue;
        }
        // An opaque destination stays opaque, so the colours can be blended directly without
        // premultiplying and dividing.
        if (d.alpha == 255) {
            d.red = Lerp(d.red, s.red, k);
            d.green = Lerp(d.green, s.green, k);
            d.blue = Lerp(d.blue, s.blue, k);
            continue;
        }
        // The new alpha is the union of both coverages: 128 over 128 gives about 192. Each
        // destination channel is premultiplied, moved towards the source by k and divided by the
        // new alpha. The zero-coverage skip above keeps that alpha from being zero.
        const uint8_t a = uint8_t(255 - Mul(255 - k, 255 - d.alpha));
        auto ch = [&](uint8_t dc, uint8_t sc) {
            const uint8_t p = Mul(d.alpha, dc);
            return Div(a, Lerp(p, sc, k));
        };
        d = {a, ch(d.red, s.red), ch(d.green, s.green), ch(d.blue, s.blue)};
    }
    return PF_Err_NONE;
}

PF_Err DissolveRow(PF_ProgPtr, int32_t count, const PF_CompositeMode* m, const PF_Pixel* src, const PF_Pixel* mask,
                   PF_Pixel* dst)
{
    if (BadRows(src, dst))
        return 1;
    uint32_t state = m->rand_seed;
    // The state goes up by one for every pixel, including skipped ones, and the generator runs on
    // top of that only for partly covered pixels. The pattern along a row therefore depends on the
    // coverage of the pixels to its left.
    for (int32_t i = 0; i < count; ++i, ++state) {
        const PF_Pixel s = src[i];
        const uint8_t k = Coverage(m, s, mask, i);
        if (k == 0)
            continue;
        bool take = k >= 255;
        if (!take) {
            state = DissolveNext(state);
            // Eight bits of the state act as a threshold from 0 to 255. With k = 128, 129 of the
            // 256 values pass.
            take = uint8_t(state >> 7) <= k;
        }
        // A chosen pixel replaces the destination completely and becomes opaque unless rgb_only
        // keeps its alpha; partial coverage shows up as the density of chosen pixels.
        if (take)
            dst[i] = {m->rgb_only ? dst[i].alpha : uint8_t(255), s.red, s.green, s.blue};
    }
    return PF_Err_NONE;
}

// Each use defines two things: a struct whose static Apply does one channel, and a row function
// that runs it through SeparableRow. The struct exists so that FusedSeparable can take the same
// arithmetic as a template argument. Commas in a body must sit inside parentheses, because braces
// do not stop the preprocessor from splitting arguments.
#define SEPARABLE(name, body)                                                                                    \
    struct name##Op {                                                                                            \
        static inline uint8_t Apply(uint8_t s, uint8_t d, uint8_t k) body                                        \
    };                                                                                                           \
    PF_Err name(PF_ProgPtr, int32_t count, const PF_CompositeMode* m, const PF_Pixel* src, const PF_Pixel* mask, \
                PF_Pixel* dst)                                                                                   \
    {                                                                                                            \
        return SeparableRow(count, m, src, mask, dst, &name##Op::Apply);                                         \
    }

// Apply receives source, destination and coverage and returns the new destination channel. Here
// the covered source is added and clamped: 200 + 100 at full coverage gives 255. Several of these
// bodies treat k == 255 apart to save a multiplication.
SEPARABLE(AddRow, {
    if (k == 0)
        return d;
    return uint8_t(std::min(255, d + (k == 255 ? s : Mul(k, s))));
})
SEPARABLE(MultiplyRow, {
    if (k == 255)
        return Mul(s, d);
    return uint8_t(d - Mul(k, Mul(255 - s, d)));
})
SEPARABLE(ScreenRow, {
    if (k == 255)
        return uint8_t(255 - Mul(255 - s, 255 - d));
    return uint8_t(d + Mul(k, Mul(s, 255 - d)));
})
SEPARABLE(OverlayRow, {
    const uint8_t t = d < 128 ? Mul(s, 2 * d) : uint8_t(255 - Mul(255 - s, (2 * (255 - d)) & 0xFF));
    return k == 255 ? t : Lerp(d, t, k);
})
SEPARABLE(SoftLightRow, {
    const TransferTables& tt = Tables();
    if (s < 128) {
        // For s below 128 the factor runs from 255 down to 1 and darkens; from 128 up, 2 * s - 256
        // runs from 0 to 254 and lightens. A source level of 128 therefore leaves the destination
        // as it is.
        uint8_t term = Mul(255 - 2 * s, tt.softLo[d]);
        if (k != 255)
            term = Mul(term, k);
        return uint8_t(d - term);
    }
    uint8_t term = Mul(2 * s - 256, tt.softHi[d]);
    if (k != 255)
        term = Mul(term, k);
    return uint8_t(d + term);
})
SEPARABLE(HardLightRow, {
    if (s < 128) {
        // The split is the same as in SoftLightRow, but the destination itself, or its distance to
        // 255, takes the place of the curves. Subtracting at most d, or adding at most 255 - d,
        // keeps the result within a byte.
        uint8_t term = Mul(255 - 2 * s, d);
        if (k != 255)
            term = Mul(term, k);
        return uint8_t(d - term);
    }
    uint8_t term = Mul(2 * s - 256, 255 - d);
    if (k != 255)
        term = Mul(term, k);
    return uint8_t(d + term);
})
SEPARABLE(DarkenRow, { return s < d ? uint8_t(d - Mul(d - s, k)) : d; })
SEPARABLE(LightenRow, { return s > d ? uint8_t(d + Mul(s - d, k)) : d; })
SEPARABLE(DifferenceRow, {
    if (k == 0)
        return d;
    const int t = k == 255 ? s : Mul(k, s);
    return uint8_t(std::abs(t - d));
})
SEPARABLE(ColourDodgeRow, { return Div(255 - Mul(s, k), d); })
SEPARABLE(ColourBurnRow, { return uint8_t(255 - Div(255 - Mul(k, 255 - s), 255 - d)); })
SEPARABLE(ExclusionRow, {
    const int p = Mul(s, d);
    if (s < 2 * p)
        return uint8_t(d - Mul(k, (2 * p - s) & 0xFF));
    return uint8_t(d + Mul(k, (s - 2 * p) & 0xFF));
})
#undef SEPARABLE

// The premultiplied modes in one pass per pixel: premultiply against the
// matte, the mode, the alpha merge and the unpremultiply, with the same
// arithmetic as the separate row steps.
template <int kMatte>
inline uint8_t MattePremultiply(uint8_t a, uint8_t c)
{
    // The matte is the colour a pixel fades to as its alpha falls: at alpha 0, kMatte 1 gives 0,
    // kMatte 2 gives 255 and kMatte 3 gives 128.
    if (kMatte == 1)
        return Mul(a, c);
    if (kMatte == 2)
        return uint8_t(255 - Mul(a, 255 - c));
    // Both sides measure the distance from 128. The upper side shrinks that distance by alpha,
    // while the lower side adds the uncovered part of it back to c, so no negative number arises.
    return c > 127 ? uint8_t(Mul(a, c - 128) + 128) : uint8_t(Mul(255 - a, 128 - c) + c);
}
template <int kMatte>
inline uint8_t MatteUnpremultiply(uint8_t a, uint8_t c)
{
    if (kMatte == 1)
        return Div(a, c);
    if (kMatte == 2)
        return uint8_t(255 - Div(a, 255 - c));
    // The distance from 128 is scaled back up and then limited, since the upper side has room for
    // 127 steps and the lower for 128. A distance of 127 or more above gives 255, and 128 or more
    // below gives 0.
    if (c >= 128) {
        const uint8_t v = Div(a, c - 128);
        return v < 127 ? uint8_t(v + 128) : uint8_t(255);
    }
    const uint8_t v = Div(a, 128 - c);
    return v < 128 ? uint8_t(128 - v) : uint8_t(0);
}

// The op receives a straight source and a premultiplied destination, and changes only the colours
// of d; alpha is merged after it. Opacity and mask are passed beside k for ops that must not
// weight by source alpha. Neither row is checked here, so CompositeTransferRow tests both pointers
// before calling.
template <int kMatte, class PixelOp>
void FusedRow(int32_t count, const PF_CompositeMode* m, const PF_Pixel* src, const PF_Pixel* mask, PF_Pixel* dst,
              bool keep, PixelOp op)
{
    const uint8_t op8 = m->opacity;
    for (int32_t i = 0; i < count; ++i) {
        const PF_Pixel s = src[i];
        PF_Pixel d = dst[i];
        // The merge below overwrites d.alpha, so the original has to be taken first.
        const uint8_t saved = d.alpha;
        if (kMatte == 1 && d.alpha == 0) {
            d = {0, 0, 0, 0};
        } else {
            d.red = MattePremultiply<kMatte>(d.alpha, d.red);
            d.green = MattePremultiply<kMatte>(d.alpha, d.green);
            d.blue = MattePremultiply<kMatte>(d.alpha, d.blue);
        }
        const uint8_t mk = mask ? mask[i].alpha : 255;
        uint8_t k = Mul(op8, s.alpha);
        if (mask)
            k = Mul(k, mk);
        op(s, d, k, op8, mask != nullptr, mk);
        // This is the arithmetic of ScreenAlphaRow, including its early exit at zero opacity. It
        // must come after premultiplying, which needs the old alpha, and before unpremultiplying,
        // which divides by the merged one.
        if (op8 != 0) {
            uint8_t x = op8 == 255 ? s.alpha : Mul(op8, s.alpha);
            if (mask)
                x = Mul(x, mk);
            d.alpha = uint8_t(255 - Mul(255 - x, 255 - d.alpha));
        }
        // With a black matte a fully transparent pixel has no colour to recover, so it becomes all
        // zero and the division by zero alpha is skipped.
        if (kMatte == 1 && d.alpha == 0) {
            d = {0, 0, 0, 0};
        } else {
            d.red = MatteUnpremultiply<kMatte>(d.alpha, d.red);
            d.green = MatteUnpremultiply<kMatte>(d.alpha, d.green);
            d.blue = MatteUnpremultiply<kMatte>(d.alpha, d.blue);
        }
        // The old alpha goes back only now, because the colours had to be divided by the merged
        // alpha.
        if (keep)
            d.alpha = saved;
        dst[i] = d;
    }
}

// The adapter runs a per-channel Apply on all three colours. It ignores the last three arguments
// because k already combines opacity, source alpha and mask.
template <int kMatte, class Op>
void FusedSeparable(int32_t count, const PF_CompositeMode* m, const PF_Pixel* src, const PF_Pixel* mask, PF_Pixel* dst,
                    bool keep)
{
    FusedRow<kMatte>(count, m, src, mask, dst, keep,
                     [](const PF_Pixel& s, PF_Pixel& d, uint8_t k, uint8_t, bool, uint8_t) {
                         d.red = Op::Apply(s.red, d.red, k);
                         d.green = Op::Apply(s.green, d.green, k);
                         d.blue = Op::Apply(s.blue, d.blue, k);
                     });
}

void FusedAdditivePremultiplied(int32_t count, const PF_CompositeMode* m, const PF_Pixel* src, const PF_Pixel* mask,
                                PF_Pixel* dst, bool keep)
{
    FusedRow<1>(count, m, src, mask, dst, keep,
                [](const PF_Pixel& s0, PF_Pixel& d, uint8_t, uint8_t op8, bool masked, uint8_t mk) {
                    // Source colours are taken as already multiplied by their alpha, so they are
                    // scaled by opacity and mask only. That is why k is not used here.
                    auto scale = [&](uint8_t b) {
                        const uint8_t v = Mul(op8, b);
                        return masked ? Mul(v, mk) : v;
                    };
                    const uint8_t t = uint8_t(255 - scale(s0.alpha));
                    d.red = uint8_t(std::min(255, Mul(t, d.red) + scale(s0.red)));
                    d.green = uint8_t(std::min(255, Mul(t, d.green) + scale(s0.green)));
                    d.blue = uint8_t(std::min(255, Mul(t, d.blue) + scale(s0.blue)));
                });
}

// The black-matte modes that have a vector form: the vector rows first,
// the table path for the rest of the row.
template <int kMode, FusedTransferRowFunc kScalar>
void FusedBlackMatte(int32_t count, const PF_CompositeMode* m, const PF_Pixel* src, const PF_Pixel* mask, PF_Pixel* dst,
                     bool keep)
{
    // The vector routine returns how many pixels it finished from the left, and the scalar row
    // continues from there. A null mask must stay null, since null plus an offset would be taken
    // for a real mask.
    const int32_t done = FusedBlackMatteVector(kMode, count, m, src, mask, dst, keep);
    kScalar(count - done, m, src + done, mask ? mask + done : nullptr, dst + done, keep);
}

// The non-separable modes in signed 16-bit integers.
struct C3 {
    // The order is red, green, blue. Signed 16 bits are needed because SetLum shifts channels by
    // up to 255 either way, which can take them from -255 to 510 before clipping.
    int16_t c[3];
};
[[gnu::always_inline]] inline int16_t Lum(const C3& v)
{
    const TransferTables& t = Tables();
    auto idx = [](int16_t x) { return uint8_t(std::clamp<int>(x, 0, 255)); };
    return int16_t(t.lumR[idx(v.c[0])] + t.lumG[idx(v.c[1])] + t.lumB[idx(v.c[2])]);
}
[[gnu::always_inline]] inline C3 SetLum(C3 v, int16_t l)
{
    // Adding one offset to all three channels changes the luminance but keeps the differences
    // between them.
    const int16_t d = int16_t(l - Lum(v));
    for (int16_t& x : v.c)
        x = int16_t(x + d);
    // The extremes are measured once, before either clip. Channels arrive at most 255 apart, so a
    // colour cannot be both below 0 and above 255, and at most one of the clips runs.
    const int n = std::min({v.c[0], v.c[1], v.c[2]}), x = std::max({v.c[0], v.c[1], v.c[2]});
    // Channels are pulled towards l until the lowest reaches 0. With l = 30, (-20, 52, 48) becomes
    // (0, 43, 40). The products are computed as int, so they do not overflow 16 bits.
    if (n < 0 && l != n)
        for (int16_t& c : v.c)
            c = int16_t(l + (c - l) * l / (l - n));
    // The same pull from the other side brings the highest channel down to 255.
    if (x > 255 && x != l)
        for (int16_t& c : v.c)
            c = int16_t(l + (c - l) * (255 - l) / (x - l));
    return v;
}
[[gnu::always_inline]] inline int16_t Sat(const C3& v)
{
    return int16_t(std::max({v.c[0], v.c[1], v.c[2]}) - std::min({v.c[0], v.c[1], v.c[2]}));
}
[[gnu::always_inline]] inline C3 SetSat(C3 v, int16_t s)
{
    // The loop finds the positions of the largest and smallest channel; on a tie the earlier one
    // stays.
    int hi = 0, lo = 0;
    for (int i = 1; i < 3; ++i) {
        if (v.c[i] > v.c[hi])
            hi = i;
        if (v.c[i] < v.c[lo])
            lo = i;
    }
    // Both indices agree only when all channels are equal. Moving lo to a neighbour keeps the
    // three positions distinct, so that mid below is a valid index.
    if (hi == lo)
        lo = (hi + 1) % 3;
    const int mid = 3 - hi - lo;
    if (v.c[hi] > v.c[lo]) {
        // The middle channel keeps its relative place between the extremes: (200, 50, 100) with s
        // = 75 gives (75, 0, 25). It must be computed before hi and lo are overwritten.
        v.c[mid] = int16_t((v.c[mid] - v.c[lo]) * s / (v.c[hi] - v.c[lo]));
        v.c[hi] = s;
    } else {
        // A grey has no spread to stretch and would divide by zero, so it becomes black; SetLum
        // then lifts it to a grey of the wanted luminance.
        v.c[mid] = v.c[hi] = 0;
    }
    v.c[lo] = 0;
    return v;
}
[[gnu::always_inline]] inline C3 Of(const PF_Pixel& p) { return {{int16_t(p.red), int16_t(p.green), int16_t(p.blue)}}; }

template <int kMode>
inline void NonSeparablePixel(const PF_Pixel& s, PF_Pixel& d, uint8_t k)
{
    const C3 cs = Of(s), cd = Of(d);
    C3 r;
    // Mode 13 gives the source colour the saturation and luminance of the destination. Mode 14
    // gives the destination the source saturation at its own luminance. Mode 15 gives the source
    // colour the destination luminance, and the remaining case gives the destination the source
    // luminance.
    if (kMode == 13)
        r = SetLum(SetSat(cs, Sat(cd)), Lum(cd));
    else if (kMode == 14)
        r = SetLum(SetSat(cd, Sat(cs)), Lum(cd));
    else if (kMode == 15)
        r = SetLum(cs, Lum(cd));
    else
        r = SetLum(cd, Lum(cs));
    // The blend starts from the result and moves back towards the destination by 255 - k, so full
    // coverage gives the result and zero coverage leaves the destination.
    auto apply = [&](uint8_t dc, int16_t rc) {
        const uint8_t t = uint8_t(std::clamp<int>(rc, 0, 255));
        return dc >= t ? uint8_t(t + Mul(255 - k, dc - t)) : uint8_t(t - Mul(255 - k, t - dc));
    };
    d.red = apply(d.red, r.c[0]);
    d.green = apply(d.green, r.c[1]);
    d.blue = apply(d.blue, r.c[2]);
}

template <int kMode>
PF_Err NonSeparableRow(PF_ProgPtr, int32_t count, const PF_CompositeMode* m, const PF_Pixel* src, const PF_Pixel* mask,
                       PF_Pixel* dst)
{
    if (BadRows(src, dst))
        return 1;
    for (int32_t i = 0; i < count; ++i)
        NonSeparablePixel<kMode>(src[i], dst[i], Coverage(m, src[i], mask, i));
    return PF_Err_NONE;
}

// Behind first, then the mode, in one pass per pixel.
template <int kMode>
void FusedNonSeparable(int32_t count, const PF_CompositeMode* m, const PF_Pixel* src, const PF_Pixel* mask,
                       PF_Pixel* dst, bool keep)
{
    for (int32_t i = 0; i < count; ++i) {
        const PF_Pixel s = src[i];
        PF_Pixel d = dst[i];
        const uint8_t saved = d.alpha;
        // Filling in behind first gives transparent pixels a colour for the mode to work on. It
        // runs on a local copy after the alpha is saved, so keep can undo its effect on alpha.
        BehindPixel(m, s, mask ? mask + i : nullptr, d);
        NonSeparablePixel<kMode>(s, d, Coverage(m, s, mask, i));
        if (keep)
            d.alpha = saved;
        dst[i] = d;
    }
}

// These four variants change destination alpha only. The source alpha, weighted by luminance if
// asked, multiplies it directly, or as 255 - x when inverted.
template <bool kLuminance, bool kInverted>
PF_Err AlphaRow(PF_ProgPtr, int32_t count, const PF_CompositeMode* m, const PF_Pixel* src, const PF_Pixel* mask,
                PF_Pixel* dst)
{
    if (BadRows(src, dst))
        return 1;
    // At zero opacity the inverted form changes nothing. The normal form has no such shortcut,
    // because there zero opacity must bring the destination alpha down to 0.
    if (kInverted && m->opacity == 0)
        return PF_Err_NONE;
    for (int32_t i = 0; i < count; ++i) {
        const PF_Pixel s = src[i];
        uint8_t x = m->opacity == 255 ? s.alpha : Mul(m->opacity, s.alpha);
        if (kLuminance)
            x = Mul(x, LumByte(s));
        if (mask)
            x = Mul(x, mask[i].alpha);
        if (kInverted) {
            if (x > 0)
                dst[i].alpha = Mul(255 - x, dst[i].alpha);
        } else if (x < 255) {
            dst[i].alpha = Mul(x, dst[i].alpha);
        }
    }
    return PF_Err_NONE;
}

// The destination is expected to be premultiplied on black, which CompositeTransferRow does before
// the call. FusedAdditivePremultiplied repeats this arithmetic and has to be changed along with
// it.
PF_Err AdditivePremultipliedRow(PF_ProgPtr, int32_t count, const PF_CompositeMode* m, const PF_Pixel* src,
                                const PF_Pixel* mask, PF_Pixel* dst)
{
    if (BadRows(src, dst))
        return 1;
    for (int32_t i = 0; i < count; ++i) {
        PF_Pixel s = src[i];
        auto scale = [&](uint8_t b) {
            uint8_t v = Mul(m->opacity, b);
            return mask ? Mul(v, mask[i].alpha) : v;
        };
        s = {scale(s.alpha), scale(s.red), scale(s.green), scale(s.blue)};
        const uint8_t t = uint8_t(255 - s.alpha);
        PF_Pixel& d = dst[i];
        // The clamp is needed because source colours are not tied to the source alpha: alpha 128
        // with red 200 over a full red destination would come to about 327.
        d.red = uint8_t(std::min(255, Mul(t, d.red) + s.red));
        d.green = uint8_t(std::min(255, Mul(t, d.green) + s.green));
        d.blue = uint8_t(std::min(255, Mul(t, d.blue) + s.blue));
    }
    return PF_Err_NONE;
}

PF_Err AlphaAddRow(PF_ProgPtr, int32_t count, const PF_CompositeMode* m, const PF_Pixel* src, const PF_Pixel* mask,
                   PF_Pixel* dst)
{
    if (BadRows(src, dst))
        return 1;
    for (int32_t i = 0; i < count; ++i) {
        const PF_Pixel s = src[i];
        uint8_t a = Mul(m->opacity, s.alpha);
        uint8_t x[3] = {Mul(a, Mul(m->opacity, s.red)), Mul(a, Mul(m->opacity, s.green)),
                        Mul(a, Mul(m->opacity, s.blue))};
        if (mask) {
            const uint8_t mm = mask[i].alpha;
            a = Mul(a, mm);
            for (uint8_t& v : x)
                v = Mul(v, mm);
        }
        PF_Pixel& d = dst[i];
        // When the two alphas add up to more than 255, the destination gives way: 200 and 100
        // become 155 and 100, exactly 255.
        if (d.alpha + a > 255)
            d.alpha = uint8_t(255 - a);
        if (a == 0)
            continue;
        // The premultiplied sums must use the destination alpha from before the addition, and the
        // divisions after it must use the total. Moving the alpha update changes the colours.
        const uint8_t c0 = uint8_t(Mul(d.red, d.alpha) + x[0]);
        const uint8_t c1 = uint8_t(Mul(d.green, d.alpha) + x[1]);
        const uint8_t c2 = uint8_t(Mul(d.blue, d.alpha) + x[2]);
        d.alpha = uint8_t(d.alpha + a);
        d.red = Div(d.alpha, c0);
        d.green = Div(d.alpha, c1);
        d.blue = Div(d.alpha, c2);
    }
    return PF_Err_NONE;
}

// A row describes one mode in two forms: the steps that CompositeTransferRow runs one by one, and
// fused, which does the same work in one pass. Modes with a null fused pointer go through the
// steps.
struct ModeRow {
    TransferRowFunc row;
    int matte; // 0 none, 1 black, 2 white, 3 grey
    // behindFirst is looked at only if premultiplyFirst is false, and keepAlpha takes effect only
    // together with rgb_only. A row that sets premultiplyFirst also needs a non-zero matte, or its
    // premultiply pointer would be null.
    bool premultiplyFirst, behindFirst, keepAlpha, mergeAlpha;
    FusedTransferRowFunc fused = nullptr;
};

// The index is the xfer value, so the order is fixed. The numbers in the template arguments, such
// as 13 to 16, 4 and 21, must equal the positions of their rows, and TransferRect also tests for
// 17 and 18 directly.
const ModeRow kModes[kTransferModeCount] = {
    {&CopyRow, 0, false, false, false, false},
    {&BehindRow, 0, false, false, false, false},
    {&InFrontRow, 0, false, false, true, false},
    {&DissolveRow, 0, false, false, false, false},
    {&AddRow, 1, true, false, true, true, &FusedBlackMatte<4, &FusedSeparable<1, AddRowOp>>},
    {&MultiplyRow, 2, true, false, true, true, &FusedSeparable<2, MultiplyRowOp>},
    {&ScreenRow, 1, true, false, true, true, &FusedSeparable<1, ScreenRowOp>},
    {&OverlayRow, 3, true, false, true, true, &FusedSeparable<3, OverlayRowOp>},
    {&SoftLightRow, 3, true, false, true, true, &FusedSeparable<3, SoftLightRowOp>},
    {&HardLightRow, 3, true, false, true, true, &FusedSeparable<3, HardLightRowOp>},
    {&DarkenRow, 2, true, false, true, true, &FusedSeparable<2, DarkenRowOp>},
    {&LightenRow, 1, true, false, true, true, &FusedSeparable<1, LightenRowOp>},
    {&DifferenceRow, 1, true, false, true, true, &FusedSeparable<1, DifferenceRowOp>},
    {&NonSeparableRow<13>, 0, false, true, true, false, &FusedNonSeparable<13>},
    {&NonSeparableRow<14>, 0, false, true, true, false, &FusedNonSeparable<14>},
    {&NonSeparableRow<15>, 0, false, true, true, false, &FusedNonSeparable<15>},
    {&NonSeparableRow<16>, 0, false, true, true, false, &FusedNonSeparable<16>},
    {&AlphaRow<false, false>, 0, false, false, false, false},
    {&AlphaRow<true, false>, 0, false, false, false, false},
    {&AlphaRow<false, true>, 0, false, false, false, false},
    {&AlphaRow<true, true>, 0, false, false, false, false},
    {&AdditivePremultipliedRow, 1, true, false, true, true, &FusedBlackMatte<21, &FusedAdditivePremultiplied>},
    {&AlphaAddRow, 0, false, false, true, false},
    {&ColourDodgeRow, 1, true, false, true, true, &FusedSeparable<1, ColourDodgeRowOp>},
    {&ColourBurnRow, 2, true, false, true, true, &FusedSeparable<2, ColourBurnRowOp>},
    {&ExclusionRow, 1, true, false, true, true, &FusedSeparable<1, ExclusionRowOp>},
    {&DifferenceRow, 1, true, false, true, true, &FusedSeparable<1, DifferenceRowOp>},
    {&ColourDodgeRow, 1, true, false, true, true, &FusedSeparable<1, ColourDodgeRowOp>},
    {&ColourBurnRow, 2, true, false, true, true, &FusedSeparable<2, ColourBurnRowOp>},
};

// The first rectangle is narrowed in place even when the result is false. Right and bottom are
// exclusive, so rectangles that only touch count as empty.
bool Intersect(PF_Rect& a, const PF_Rect& b)
{
    a.left = std::max(a.left, b.left);
    a.top = std::max(a.top, b.top);
    a.right = std::min(a.right, b.right);
    a.bottom = std::min(a.bottom, b.bottom);
    return a.right > a.left && a.bottom > a.top;
}
} // namespace

const uint8_t* TransferLumTable(int channel)
{
    const TransferTables& t = Tables();
    // Any channel other than 0 or 1 selects blue. The pointer refers to the shared table, which
    // the caller must not free.
    return channel == 0 ? t.lumR : channel == 1 ? t.lumG : t.lumB;
}

const uint8_t* TransferSoftTable(bool high) { return high ? Tables().softHi : Tables().softLo; }

uint32_t DissolveNext(uint32_t state)
{
    // Splitting the state by 44488 keeps the sum within 32 bits: the two products together reach
    // at most 2475578235. State 1 gives 48271. Zero would map to itself, so it is replaced.
    state = 48271u * (state % 44488u) + 3399u * (state / 44488u);
    return state == 0 ? 2147483647u : state;
}

PF_Err GetTransferModeRowFunction(const PF_CompositeMode* mode, TransferRowFunc* out)
{
    // The range test protects the table lookup. PrepareTransferMode relies on it as well, since it
    // indexes kModes only after this function succeeds.
    if (!mode || mode->xfer < 0 || mode->xfer >= kTransferModeCount)
        return 5;
    *out = kModes[mode->xfer].row;
    return PF_Err_NONE;
}

PF_Err PrepareTransferMode(const PF_CompositeMode* mode, TransferModeRecord* out)
{
    *out = TransferModeRecord{};
    if (PF_Err e = GetTransferModeRowFunction(mode, &out->row))
        return e;
    const ModeRow& r = kModes[mode->xfer];
    out->premultiplyFirst = r.premultiplyFirst;
    out->behindFirst = r.behindFirst;
    out->keepAlpha = r.keepAlpha;
    out->mergeAlpha = r.mergeAlpha;
    out->fused = r.fused;
    // Modes with matte 0 leave both pointers as the reset set them, and CompositeTransferRow does
    // not call them because premultiplyFirst is false for those modes.
    switch (r.matte) {
    case 1: out->premultiply = &PremultiplyBlackRow, out->unpremultiply = &UnpremultiplyBlackRow; break;
    case 2: out->premultiply = &PremultiplyWhiteRow, out->unpremultiply = &UnpremultiplyWhiteRow; break;
    case 3: out->premultiply = &PremultiplyGreyRow, out->unpremultiply = &UnpremultiplyGreyRow; break;
    default: break;
    }
    return PF_Err_NONE;
}

PF_Err ScreenAlphaRow(PF_ProgPtr, int32_t count, const PF_Pixel* src, uint8_t opacity, const PF_Pixel* mask,
                      PF_Pixel* dst)
{
    if (!src || !dst)
        return 1;
    if (opacity == 0)
        return PF_Err_NONE;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t x = opacity == 255 ? src[i].alpha : Mul(opacity, src[i].alpha);
        if (mask)
            x = Mul(x, mask[i].alpha);
        // Alpha grows as the union of both coverages, so it never falls and an opaque destination
        // stays opaque. Colours are left alone.
        dst[i].alpha = uint8_t(255 - Mul(255 - x, 255 - dst[i].alpha));
    }
    return PF_Err_NONE;
}

PF_Err MaskRowToAlpha(int32_t count, const PF_Pixel* mask, int32_t kind, PF_Pixel* out)
{
    for (int32_t i = 0; i < count; ++i) {
        const PF_Pixel m = mask[i];
        // Kind 1 inverts the mask alpha, kind 2 weights it by the mask's luminance, and kind 3
        // inverts that product. Only the alpha of out is written; its colours keep whatever the
        // buffer held.
        switch (kind) {
        case 1: out[i].alpha = uint8_t(255 - m.alpha); break;
        case 2: out[i].alpha = Mul(m.alpha, LumByte(m)); break;
        case 3: out[i].alpha = uint8_t(255 - Mul(m.alpha, LumByte(m))); break;
        default: break;
        }
    }
    return PF_Err_NONE;
}

PF_Err CompositeTransferRow(const TransferModeRecord* r, PF_ProgPtr e, int32_t count, uint8_t* alphaSave,
                            const PF_CompositeMode* mode, const PF_Pixel* src, const PF_Pixel* mask, PF_Pixel* dst)
{
    const bool keep = r->keepAlpha && mode->rgb_only;
    // The fused functions do not check their rows, so null or identical rows take the path below,
    // where the row functions test them.
    if (r->fused && src && dst && src != dst) {
        r->fused(count, mode, src, mask, dst, keep);
        return PF_Err_NONE;
    }
    // The copy has to be made before any step touches alpha, and alphaSave needs room for count
    // bytes.
    if (keep)
        for (int32_t i = 0; i < count; ++i)
            alphaSave[i] = dst[i].alpha;
    PF_Err err = PF_Err_NONE;
    if (r->premultiplyFirst)
        err = r->premultiply(e, count, nullptr, dst);
    else if (r->behindFirst)
        err = BehindRow(e, count, mode, src, mask, dst);
    if (!err)
        err = r->row(e, count, mode, src, mask, dst);
    // The merge sits between the mode and the unpremultiply because the colours must be divided by
    // the merged alpha, not the old one. Each step runs only if those before it succeeded.
    if (!err && r->mergeAlpha)
        err = ScreenAlphaRow(e, count, src, mode->opacity, mask, dst);
    if (!err && r->premultiplyFirst)
        err = r->unpremultiply(e, count, nullptr, dst);
    if (!err && keep)
        for (int32_t i = 0; i < count; ++i)
            dst[i].alpha = alphaSave[i];
    return err;
}

bool ClipTransferRects(const PF_LayerDef* src, const PF_LayerDef* dst, const PF_Rect& srcRect, int32_t dstX,
                       int32_t dstY, PF_Rect* outDst, PF_Rect* outSrc)
{
    PF_Rect s = srcRect;
    if (!Intersect(s, {0, 0, src->width, src->height}))
        return false;
    // The offset comes from the unclipped rectangle, so cutting the source does not move the
    // picture. A source rectangle of 0 to 100 placed at x = -30 in a destination 50 wide ends up
    // as destination 0 to 50 and source 30 to 80.
    const int32_t dx = dstX - srcRect.left, dy = dstY - srcRect.top;
    PF_Rect d{s.left + dx, s.top + dy, s.right + dx, s.bottom + dy};
    if (!Intersect(d, {0, 0, dst->width, dst->height}))
        return false;
    *outDst = d;
    *outSrc = {d.left - dx, d.top - dy, d.right - dx, d.bottom - dy};
    return true;
}

PF_Err ClearAlphaRect(PF_LayerDef* world, const PF_Rect* rect)
{
    if (!world || !world->data)
        return PF_Err_BAD_CALLBACK_PARAM;
    PF_Rect r = rect ? *rect : PF_Rect{0, 0, world->width, world->height};
    // A null rectangle means the whole world, and one that lies outside it is a success with
    // nothing to clear.
    if (!Intersect(r, {0, 0, world->width, world->height}))
        return PF_Err_NONE;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        PF_Pixel* row = WorldRow(world, y);
        for (int32_t x = r.left; x < r.right; ++x)
            row[x].alpha = 0;
    }
    return PF_Err_NONE;
}

PF_Err ClearAlphaOutsideRect(PF_ProgPtr, const PF_Rect* rect, PF_LayerDef* world)
{
    if (!rect || !world)
        return PF_Err_BAD_CALLBACK_PARAM;
    const int32_t w = world->width, h = world->height;
    const PF_Rect& r = *rect;
    // The eight regions are the corners and edges around the rectangle and do not overlap. Those
    // that are empty, as when the rectangle touches a border, are dropped by the clipping in
    // ClearAlphaRect.
    const PF_Rect regions[8] = {
        {0, 0, r.left, r.top},          {r.left, 0, r.right, r.top},   {r.right, 0, w, r.top},
        {0, r.top, r.left, r.bottom},   {r.right, r.top, w, r.bottom}, {0, r.bottom, r.left, h},
        {r.left, r.bottom, r.right, h}, {r.right, r.bottom, w, h},
    };
    for (const PF_Rect& region : regions)
        if (PF_Err e = ClearAlphaRect(world, &region))
            return e;
    return PF_Err_NONE;
}

PF_Err TransferRect(PF_ProgPtr e, int32_t, int32_t, int32_t field, const PF_Rect* srcRect, const PF_LayerDef* src,
                    const PF_CompositeMode* mode, const PF_MaskWorld* mask, int32_t dstX, int32_t dstY,
                    PF_LayerDef* dst, TransferBuffers& buffers)
{
    // The copy lets each row get its own seed without changing the caller's mode.
    PF_CompositeMode local = *mode;
    PF_Rect d, s;
    if (!ClipTransferRects(src, dst, *srcRect, dstX, dstY, &d, &s))
        return PF_Err_NONE;
    TransferModeRecord record;
    if (PF_Err err = PrepareTransferMode(&local, &record))
        return err;
    const PF_Pixel* maskRow = nullptr;
    if (mask) {
        // The mask is addressed with destination coordinates, so it must have the destination's
        // size and no offset.
        if (mask->offset.h != 0 || mask->offset.v != 0 || mask->mask.width != dst->width ||
            mask->mask.height != dst->height || !mask->mask.data)
            return 1;
        maskRow = WorldRow(&mask->mask, d.top) + d.left;
    }
    const int32_t width = d.right - d.left;
    // The mask and alpha buffers hold one row each, so a wider row would run past their end.
    if (width > buffers.capacity)
        return PF_Err_OUT_OF_MEMORY;
    // These two modes multiply destination alpha by source coverage. Outside the transferred area
    // that coverage counts as none, so the alpha there is cleared. The inverted modes 19 and 20
    // leave it unchanged.
    if (mode->xfer == 17 || mode->xfer == 18)
        if (PF_Err err = ClearAlphaOutsideRect(e, &d, dst))
            return err;
    // A plain copy of whole, contiguous rows is one block move.
    if (mode->xfer == 0 && mode->opacity == 255 && !mask && !mode->rgb_only && field != 1 && field != 2 &&
        d.left == 0 && s.left == 0 && width == dst->width && width == src->width && dst->rowbytes == width * 4 &&
        src->rowbytes == width * 4) {
        // memmove is used so that source and destination rows may overlap, as when both belong to
        // the same image.
        std::memmove(WorldRow(dst, d.top), WorldRow(src, s.top), size_t(width) * 4 * size_t(d.bottom - d.top));
        return PF_Err_NONE;
    }
    uint32_t seed = mode->rand_seed + uint32_t(d.left);
    PF_Err result = PF_Err_NONE;
    for (int32_t y = d.top; y < d.bottom && result == PF_Err_NONE; ++y) {
        const PF_Pixel* srow = WorldRow(src, s.top + (y - d.top)) + s.left;
        PF_Pixel* drow = WorldRow(dst, y) + d.left;
        const PF_Pixel* mrow = maskRow;
        if (maskRow && mask->what_is_mask != 0) {
            MaskRowToAlpha(width, maskRow, mask->what_is_mask, buffers.maskRow);
            mrow = buffers.maskRow;
        }
        // Field 1 draws even destination rows and field 2 odd ones, counted from the top of the
        // destination and not of the clipped area. Other values draw every row.
        const bool drawn = field == 1 ? (y & 1) == 0 : field == 2 ? (y & 1) == 1 : true;
        if (drawn) {
            local.rand_seed = seed;
            result = CompositeTransferRow(&record, e, width, buffers.alphaSave, &local, srow, mrow, drow);
        }
        // The seed and the mask row advance for undrawn rows too, so a row gets the same seed and
        // mask line whichever field is drawn.
        seed += uint32_t(y) * 12281u;
        if (maskRow)
            maskRow =
                reinterpret_cast<const PF_Pixel*>(reinterpret_cast<const uint8_t*>(maskRow) + mask->mask.rowbytes);
    }
    return result;
}

PF_Err TransferRectangle(PF_ProgPtr e, int32_t quality, int32_t modeFlags, int32_t field, const PF_Rect* srcRect,
                         const PF_LayerDef* src, const PF_CompositeMode* mode, const PF_MaskWorld* mask, int32_t dstX,
                         int32_t dstY, PF_LayerDef* dst)
{
    if (!srcRect || !src || !src->data || !mode || !dst || !dst->data)
        return PF_Err_BAD_CALLBACK_PARAM;
    OwnedTransferBuffers buffers;
    // The clipped width cannot exceed either image, so buffers sized for the wider one always
    // suffice; the 1 avoids a request for zero pixels.
    if (!buffers.Make(std::max({1, dst->width, src->width})))
        return PF_Err_OUT_OF_MEMORY;
    return TransferRect(e, quality, modeFlags, field, srcRect, src, mode, mask, dstX, dstY, dst, buffers.view);
}

} // namespace Zq

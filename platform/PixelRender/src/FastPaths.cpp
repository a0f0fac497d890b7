// Integer converters for the 8-bit pairs that frames take most often. They
// follow the float codecs' arithmetic in fixed point, so both paths agree
// to within one code value.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Formats.h"
#include "Hot.h"
#include "V210Rows.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace pxr {
namespace {

// Chooses a fixed-point conversion for a pair of pictures and runs it over a range of rows.
// FastKind classifies the pair and fills in the byte orders; HasFastPath only asks for that
// answer, while FastConvert acts on it and returns false when there is no fast path. Packed 4:2:2
// becomes RGB by way of luma bytes and chroma at sixteen times its code, and 8-bit RGB becomes
// 8-bit YUV by way of luma bytes and pair-summed chroma. The matrices are integers with 16
// fraction bits, built once at static initialisation.
RgbToYuv MakeRgbToYuv(bool bt709)
{
    const Matrix m = MatrixFor(bt709);
    const double s = 65536.0;
    RgbToYuv c;
    const int32_t ytot = int32_t(std::lround(219.0 / 255.0 * s));
    c.yr = int32_t(std::lround(219.0 / 255.0 * m.kr * s));
    c.yg = int32_t(std::lround(219.0 / 255.0 * m.kg * s));
    // Blue takes what red and green leave of the total, so rounding cannot shift white: ytot is
    // 56284, and (56284 * 255 + (16 << 16) + (1 << 15)) >> 16 is 235.
    c.yb = ytot - c.yr - c.yg;
    // Cb is (B - Y) / (2 (1 - kb)) and Cr is (R - Y) / (2 (1 - kr)); the 0.5 here is that halving,
    // and 224 / 255 the chroma range.
    const double k = 224.0 / 255.0 * 0.5;
    c.ur = int32_t(std::lround(-k * m.kr / (1 - m.kb) * s));
    c.ug = int32_t(std::lround(-k * m.kg / (1 - m.kb) * s));
    // Made from the other two so that the three sum to exactly zero, as do Cr's below: equal R, G
    // and B then cancel and a grey lands on code 128 with no tint.
    c.ub = -(c.ur + c.ug);
    c.vg = int32_t(std::lround(-k * m.kg / (1 - m.kr) * s));
    c.vb = int32_t(std::lround(-k * m.kb / (1 - m.kr) * s));
    c.vr = -(c.vg + c.vb);
    return c;
}

YuvToRgb MakeYuvToRgb(bool bt709)
{
    const Matrix m = MatrixFor(bt709);
    const double s = 65536.0, k = 255.0 / 224.0;
    YuvToRgb c;
    c.cy = int32_t(std::lround(255.0 / 219.0 * s));
    c.crv = int32_t(std::lround(k * 2 * (1 - m.kr) * s));
    c.cbu = int32_t(std::lround(k * 2 * (1 - m.kb) * s));
    // The two green factors are kept positive; the rows subtract them, or negate them first.
    c.cgu = int32_t(std::lround(k * 2 * (1 - m.kb) * m.kb / m.kg * s));
    c.cgv = int32_t(std::lround(k * 2 * (1 - m.kr) * m.kr / m.kg * s));
    return c;
}

// Code that runs during another file's static initialisation must not count on these being filled
// yet.
const RgbToYuv kRgb601 = MakeRgbToYuv(false), kRgb709 = MakeRgbToYuv(true);
const YuvToRgb kYuv601 = MakeYuvToRgb(false), kYuv709 = MakeYuvToRgb(true);

inline uint8_t Sat8(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Gives the byte place of each channel in a four-byte pixel. An alpha place of -1 marks a padding
// byte: ShuffleRow reads it as 255 and writes it as 255. For other layouts it answers false and
// leaves the order as it was.
bool RgbOrderOf(Layout l, RgbOrder& o)
{
    switch (l) {
    case Layout::BGRA: o = {2, 1, 0, 3}; return true;
    case Layout::BGRX: o = {2, 1, 0, -1}; return true;
    case Layout::ARGB: o = {1, 2, 3, 0}; return true;
    default: return false;
    }
}

PXR_HOT_BODY void ShuffleRowBody(const uint8_t* __restrict s, uint8_t* __restrict d, int32_t w, RgbOrder so,
                                 RgbOrder dox)
{
    // Both with alpha and each byte moving to the mirrored place (BGRA and
    // ARGB): one byte swap per pixel, eight pixels at a time as shifts and
    // masks of 32-bit lanes (one register in the AVX2 clone, two in SSE2).
    if (so.a >= 0 && dox.a >= 0 && dox.r == 3 - so.r && dox.g == 3 - so.g && dox.b == 3 - so.b && dox.a == 3 - so.a) {
        using Lanes = uint32_t __attribute__((vector_size(32)));
        int32_t x = 0;
        for (; x + 8 <= w; x += 8) {
            Lanes v;
            // Copied through memcpy because rows may start at any address, while the vector type
            // by itself promises 32-byte alignment.
            std::memcpy(&v, s + x * 4, sizeof v);
            // Reverses the bytes of each lane, so 0x11223344 becomes 0x44332211, just as the byte
            // swap in the tail loop does.
            v = (v << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24);
            std::memcpy(d + x * 4, &v, sizeof v);
        }
        for (; x < w; ++x) {
            uint32_t v;
            std::memcpy(&v, s + x * 4, 4);
            v = __builtin_bswap32(v);
            std::memcpy(d + x * 4, &v, 4);
        }
        return;
    }
    for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = s + x * 4;
        uint8_t* q = d + x * 4;
        const uint8_t r = p[so.r], g = p[so.g], b = p[so.b];
        const uint8_t a = so.a >= 0 ? p[so.a] : 255;
        q[dox.r] = r;
        q[dox.g] = g;
        q[dox.b] = b;
        // A destination without alpha still has its fourth byte written, at place 3, so no pixel
        // byte is left as it was.
        q[dox.a >= 0 ? dox.a : 3] = dox.a >= 0 ? a : 255;
    }
}
PXR_HOT_ROW(ShuffleRow)

// Luma of every pixel and the chroma of each pair, pair-summed.
PXR_HOT_BODY void RgbRowToYuv422Body(const uint8_t* __restrict s, int32_t w, RgbOrder o, const RgbToYuv& c,
                                     uint8_t* __restrict yrow, int32_t* __restrict cbs, int32_t* __restrict crs)
{
    for (int32_t x = 0; x < w; ++x) {
        const int32_t r = s[x * 4 + o.r], g = s[x * 4 + o.g], b = s[x * 4 + o.b];
        yrow[x] = uint8_t((c.yr * r + c.yg * g + c.yb * b + (16 << 16) + (1 << 15)) >> 16);
    }
    const int32_t n = w / 2;
    for (int32_t k = 0; k < n; ++k) {
        const uint8_t* p = s + k * 8;
        // Sums, not averages, so no half is lost to early rounding. The chroma therefore carries
        // one extra bit, which the packing step removes by shifting 17 instead of 16.
        const int32_t r = p[o.r] + p[4 + o.r], g = p[o.g] + p[4 + o.g], b = p[o.b] + p[4 + o.b];
        cbs[k] = c.ur * r + c.ug * g + c.ub * b;
        crs[k] = c.vr * r + c.vg * g + c.vb * b;
    }
    if (w & 1) {
        const uint8_t* p = s + (w - 1) * 4;
        // The lone last pixel of an odd row counts twice, which gives its sum the same scale as a
        // full pair's.
        const int32_t r = 2 * p[o.r], g = 2 * p[o.g], b = 2 * p[o.b];
        cbs[n] = c.ur * r + c.ug * g + c.ub * b;
        crs[n] = c.vr * r + c.vg * g + c.vb * b;
    }
}
PXR_HOT_ROW(RgbRowToYuv422)

PXR_HOT_BODY void PackYuv422Body(const uint8_t* __restrict yrow, const int32_t* __restrict cbs,
                                 const int32_t* __restrict crs, int32_t w, bool yuy2, uint8_t* __restrict d)
{
    const int32_t n = (w + 1) / 2;
    // The 128 offset and one half, both at 17 fraction bits. A grey pair sums to 0 and gives
    // exactly 128; a pure blue pair gives about 28784 * 510, which comes out as 240.
    const int32_t bias = (128 << 17) + (1 << 16);
    for (int32_t k = 0; k < n; ++k) {
        const uint8_t u = Sat8((cbs[k] + bias) >> 17), v = Sat8((crs[k] + bias) >> 17);
        // In an odd row the last pair has no second pixel, so the index is held at w - 1 and the
        // last luma is stored twice.
        const uint8_t y0 = yrow[2 * k], y1 = yrow[std::min(2 * k + 1, w - 1)];
        uint8_t* q = d + k * 4;
        if (yuy2) {
            q[0] = y0, q[1] = u, q[2] = y1, q[3] = v;
        } else {
            q[0] = u, q[1] = y0, q[2] = v, q[3] = y1;
        }
    }
}
PXR_HOT_ROW(PackYuv422)

// Chroma at sixteen times its code, interpolated at 1/4 and 3/4 between
// the pair centres (or repeated).
PXR_HOT_BODY void UpsampleChromaBody(const int16_t* __restrict c, int32_t n, int32_t w, bool interpolate, int32_t scale,
                                     int16_t* __restrict out)
{
    if (!interpolate || n < 2) {
        // The scale says how far the input is already multiplied: with scale 1 a code of 100
        // becomes 1600, and with scale 4 an input of 400 becomes the same 1600.
        const int16_t m = int16_t(16 / scale);
        for (int32_t k = 0; k < w / 2; ++k) {
            out[2 * k] = int16_t(c[k] * m);
            out[2 * k + 1] = int16_t(c[k] * m);
        }
        if (w & 1)
            out[w - 1] = int16_t(c[n - 1] * m);
        return;
    }
    const int16_t m = int16_t(4 / scale); // scale 1 or 4: bring the result to x16
    auto at = [&](int32_t x) {
        const int32_t k = std::min(x >> 1, n - 1);
        // Even pixels lean on the pair before and odd pixels on the pair after, and at the row's
        // ends a sample becomes its own neighbour. With c = 100, 120, scale 1 and w = 4 the output
        // is 1600, 1680, 1840, 1920.
        const int32_t nb = (x & 1) ? std::min(k + 1, n - 1) : std::max(k - 1, 0);
        return int16_t((3 * c[k] + c[nb]) * m);
    };
    // Interpolation needs two samples, and with n = (w + 1) / 2 that means at least three pixels,
    // so both of these exist.
    out[0] = at(0);
    out[1] = at(1);
    // Inner pairs need no clamping, so the loop vectorises.
    for (int32_t k = 1; k < n - 1; ++k) {
        out[2 * k] = int16_t((3 * c[k] + c[k - 1]) * m);
        out[2 * k + 1] = int16_t((3 * c[k] + c[k + 1]) * m);
    }
    // The last pair goes back through the clamped form, and stops after one pixel when the width
    // is odd.
    for (int32_t x = std::max(2, 2 * (n - 1)); x < w; ++x)
        out[x] = at(x);
}
PXR_HOT_ROW(UpsampleChroma)

template <int R, int G, int B, int A>
PXR_HOT_BODY void YuvToRgbRowTBody(const uint8_t* __restrict yrow, const int16_t* __restrict cb16,
                                   const int16_t* __restrict cr16, int32_t w, const YuvToRgb c, uint8_t* __restrict d)
{
    const int32_t rnd = 1 << 19;
    // Chroma arrives times 16, so luma's factor is multiplied by 16 as well and the sums have 20
    // fraction bits. Luma 235 with neutral chroma gives (16 * 76309 * 219 + (1 << 19)) >> 20 =
    // 255, and luma 16 gives 0.
    const int32_t cy = 16 * c.cy, crv = c.crv, cgu = c.cgu, cgv = c.cgv, cbu = c.cbu;
    // Whole pixels as one word each (memory order, little-endian), which
    // vectorises far better than four byte stores.
    uint32_t* __restrict out = reinterpret_cast<uint32_t*>(d);
    for (int32_t x = 0; x < w; ++x) {
        const int32_t yy = cy * (int32_t(yrow[x]) - 16) + rnd;
        // 2048 is the neutral code 128 at sixteen times its value.
        const int32_t u = cb16[x] - 2048, v = cr16[x] - 2048;
        int32_t r = (yy + crv * v) >> 20, g = (yy - cgu * u - cgv * v) >> 20, b = (yy + cbu * u) >> 20;
        r = r < 0 ? 0 : (r > 255 ? 255 : r);
        g = g < 0 ? 0 : (g > 255 ? 255 : g);
        b = b < 0 ? 0 : (b > 255 ? 255 : b);
        // The template arguments are byte places, so each channel is shifted by eight times its
        // place. Alpha is 255 throughout, which lets BGRA and BGRX share one instance.
        out[x] = uint32_t(r) << (8 * R) | uint32_t(g) << (8 * G) | uint32_t(b) << (8 * B) | 255u << (8 * A);
    }
}
template <int R, int G, int B, int A, class... P>
inline void YuvToRgbRowT(P... p)
{
    ::pxr::Hot<&YuvToRgbRowTBody<R, G, B, A>>::Run(p...);
}

#ifdef __SSE2__
// The row above in SSE2 for processors without AVX2, whose plain build
// has no 32-bit multiply. Each multiplier k is split as hi 2^16 + lo (lo
// fitting 16 bits), so k x is (hi x) << 16 plus lo x from a 16-bit pair
// multiply-add: the same 32-bit sums (they wrap alike), so the same bytes.
// Returns the pixels done.
template <bool Argb>
int32_t YuvToRgbRowSse2(const uint8_t* __restrict yrow, const int16_t* __restrict cb16, const int16_t* __restrict cr16,
                        int32_t w, const YuvToRgb& c, uint8_t* __restrict d)
{
    struct Split {
        int16_t hi, lo;
    };
    auto split = [](int32_t k) {
        // Adding 32768 first rounds hi to the nearest, which keeps lo within a signed 16-bit
        // value. A factor of 104597 splits into hi 2 and lo -26475; a plain shift would leave lo
        // at 39061, too large for int16_t.
        const int32_t hi = (k + 32768) >> 16;
        return Split{int16_t(hi), int16_t(k - hi * 65536)};
    };
    // The green factors are negated before the split so that every channel is a plain sum and can
    // share the same closing step.
    const Split y = split(c.cy), rv = split(c.crv), gu = split(-c.cgu), gv = split(-c.cgv), bu = split(c.cbu);
    auto pair = [](int16_t a, int16_t b) { return _mm_set1_epi32(int32_t(uint16_t(a)) | int32_t(uint16_t(b)) << 16); };
    const __m128i yr = pair(y.lo, rv.lo), yb = pair(y.lo, bu.lo), yg = pair(y.lo, gu.lo), g2 = pair(gv.lo, 0);
    const __m128i yhi = _mm_set1_epi16(y.hi), rhi = _mm_set1_epi16(rv.hi), guhi = _mm_set1_epi16(gu.hi),
                  gvhi = _mm_set1_epi16(gv.hi), bhi = _mm_set1_epi16(bu.hi);
    const __m128i z = _mm_setzero_si128(), k16 = _mm_set1_epi16(16), k2048 = _mm_set1_epi16(2048),
                  rnd = _mm_set1_epi32(1 << 19), alpha = _mm_set1_epi8(-1);
    // (hi sum << 16) + lo sums + rounding, >> 20, for 8 pixels as 16-bit.
    auto channel = [&](__m128i hi, __m128i loLo, __m128i loHi) {
        // Interleaving with zero below puts hi in the upper half of each 32-bit lane, which is the
        // shift by 16. If the 16-bit hi sum wraps, it loses only bits that the 32-bit sum would
        // drop too.
        const __m128i a = _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(z, hi), loLo), rnd);
        const __m128i b = _mm_add_epi32(_mm_add_epi32(_mm_unpackhi_epi16(z, hi), loHi), rnd);
        return _mm_packs_epi32(_mm_srai_epi32(a, 20), _mm_srai_epi32(b, 20));
    };
    auto eight = [&](const uint8_t* yp, const int16_t* cbp, const int16_t* crp, __m128i& r, __m128i& g, __m128i& b) {
        // Luma less 16 is multiplied by 16 here, in the samples, which is why cy is split without
        // the factor of 16 that the plain row gives it. The largest value, 239 * 16 = 3824, fits
        // 16 bits.
        const __m128i a = _mm_slli_epi16(
            _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yp)), z), k16), 4);
        const __m128i u = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cbp)), k2048);
        const __m128i v = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(crp)), k2048);
        const __m128i ay = _mm_mullo_epi16(a, yhi);
        const __m128i av0 = _mm_unpacklo_epi16(a, v), av1 = _mm_unpackhi_epi16(a, v);
        const __m128i au0 = _mm_unpacklo_epi16(a, u), au1 = _mm_unpackhi_epi16(a, u);
        // Green needs three products but a multiply-add takes two, so v is paired with zero for
        // the third.
        const __m128i v0 = _mm_unpacklo_epi16(v, z), v1 = _mm_unpackhi_epi16(v, z);
        r = channel(_mm_add_epi16(ay, _mm_mullo_epi16(v, rhi)), _mm_madd_epi16(av0, yr), _mm_madd_epi16(av1, yr));
        b = channel(_mm_add_epi16(ay, _mm_mullo_epi16(u, bhi)), _mm_madd_epi16(au0, yb), _mm_madd_epi16(au1, yb));
        g = channel(_mm_add_epi16(_mm_add_epi16(ay, _mm_mullo_epi16(u, guhi)), _mm_mullo_epi16(v, gvhi)),
                    _mm_add_epi32(_mm_madd_epi16(au0, yg), _mm_madd_epi16(v0, g2)),
                    _mm_add_epi32(_mm_madd_epi16(au1, yg), _mm_madd_epi16(v1, g2)));
    };
    int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        __m128i r0, g0, b0, r1, g1, b1;
        eight(yrow + x, cb16 + x, cr16 + x, r0, g0, b0);
        eight(yrow + x + 8, cb16 + x + 8, cr16 + x + 8, r1, g1, b1);
        // Unsigned saturation does the clamping to 0..255 that the plain row does with
        // comparisons.
        const __m128i r = _mm_packus_epi16(r0, r1), g = _mm_packus_epi16(g0, g1), b = _mm_packus_epi16(b0, b1);
        __m128i lo0, hi0, lo1, hi1;
        if constexpr (Argb) {
            // Bytes are paired first (A with R, G with B), then the 16-bit pairs are interleaved,
            // which leaves A R G B in memory. The other branch builds B G R A the same way.
            lo0 = _mm_unpacklo_epi8(alpha, r), hi0 = _mm_unpackhi_epi8(alpha, r);
            lo1 = _mm_unpacklo_epi8(g, b), hi1 = _mm_unpackhi_epi8(g, b);
        } else {
            lo0 = _mm_unpacklo_epi8(b, g), hi0 = _mm_unpackhi_epi8(b, g);
            lo1 = _mm_unpacklo_epi8(r, alpha), hi1 = _mm_unpackhi_epi8(r, alpha);
        }
        __m128i* out = reinterpret_cast<__m128i*>(d + 4 * x);
        _mm_storeu_si128(out, _mm_unpacklo_epi16(lo0, lo1));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(lo0, lo1));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(hi0, hi1));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(hi0, hi1));
    }
    // A multiple of sixteen, or 0 for a narrower row; the caller carries on from this pixel.
    return x;
}
#endif

void YuvToRgbRow(const uint8_t* yrow, const int16_t* cb16, const int16_t* cr16, int32_t w, const YuvToRgb& c,
                 RgbOrder o, uint8_t* d)
{
    int32_t x = 0;
#ifdef __SSE2__
    // With AVX2, x stays 0 and the template row does the full width. Otherwise that row finishes
    // what SSE2 left, fewer than sixteen pixels, with every pointer moved on by the same x.
    if (!HotAvx2())
        x = o.r == 1 ? YuvToRgbRowSse2<true>(yrow, cb16, cr16, w, c, d)
                     : YuvToRgbRowSse2<false>(yrow, cb16, cr16, w, c, d);
#endif
    if (o.r == 1) // ARGB
        YuvToRgbRowT<1, 2, 3, 0>(yrow + x, cb16 + x, cr16 + x, w - x, c, d + 4 * x);
    else
        YuvToRgbRowT<2, 1, 0, 3>(yrow + x, cb16 + x, cr16 + x, w - x, c, d + 4 * x);
}

// Chroma at sixteen times its code, each sample repeated over the 2^CX
// pixels of its block.
template <int CX>
PXR_HOT_BODY void SpreadChroma16Body(const uint8_t* __restrict c, int32_t w, int16_t* __restrict out)
{
    // Only complete blocks are counted, and a cut-off last block is filled by the loop after. With
    // CX = 2 and w = 10, two blocks are whole and pixels 8 and 9 read sample 2, so c must hold the
    // partial block's sample as well.
    const int32_t whole = w >> CX;
    for (int32_t k = 0; k < whole; ++k)
        for (int32_t j = 0; j < (1 << CX); ++j)
            out[(k << CX) + j] = int16_t(c[k] * 16);
    for (int32_t x = whole << CX; x < w; ++x)
        out[x] = int16_t(c[x >> CX] * 16);
}
template <int CX, class... P>
inline void SpreadChroma16(P... p)
{
    ::pxr::Hot<&SpreadChroma16Body<CX>>::Run(p...);
}

PXR_HOT_BODY void UnpackYuv422Body(const uint8_t* __restrict s, int32_t w, bool yuy2, uint8_t* __restrict yrow,
                                   int16_t* __restrict cb, int16_t* __restrict cr)
{
    const int32_t n = (w + 1) / 2;
    const int yo = yuy2 ? 0 : 1, uo = yuy2 ? 1 : 0, vo = yuy2 ? 3 : 2;
    for (int32_t k = 0; k < w / 2; ++k) {
        yrow[2 * k] = s[k * 4 + yo];
        yrow[2 * k + 1] = s[k * 4 + yo + 2];
    }
    // An odd row's last group has one wanted luma; storing its second would run past the w bytes
    // of yrow. Its chroma is still needed, so the chroma loop runs to n.
    if (w & 1)
        yrow[w - 1] = s[(n - 1) * 4 + yo];
    for (int32_t k = 0; k < n; ++k) {
        cb[k] = s[k * 4 + uo];
        cr[k] = s[k * 4 + vo];
    }
}
PXR_HOT_ROW(UnpackYuv422)

bool IsPacked422(Layout l) { return l == Layout::UYVY || l == Layout::YUY2; }

enum class Fast { None, Shuffle, RgbTo422, RgbToV210, V210ToRgb, Yuv422ToRgb, Yuv422ToV210, RgbTo420, Planar420ToRgb };

// One 8-bit 4:2:2 row as the 10-bit codes of a v210 row: every code times
// four (the float path's (c - 16) / 219 * 876 + 64 to the code), the last
// pixel and pair repeated to fill the last group.
PXR_HOT_BODY void Yuv422CodesBody(const uint8_t* __restrict s, int32_t w, bool yuy2, int32_t groups,
                                  uint16_t* __restrict y10, uint16_t* __restrict cb10, uint16_t* __restrict cr10)
{
    const int32_t n = (w + 1) / 2;
    // A pair is one word: UYVY holds Cb Y0 Cr Y1 in its bytes, YUY2 Y0 Cb Y1 Cr.
    const int cs = yuy2 ? 8 : 0, ys = yuy2 ? 0 : 8;
    for (int32_t k = 0; k < n; ++k) {
        uint32_t v;
        std::memcpy(&v, s + 4 * size_t(k), 4);
        cb10[k] = uint16_t(((v >> cs) & 0xFF) << 2);
        cr10[k] = uint16_t(((v >> (cs + 16)) & 0xFF) << 2);
        // Both luma codes sit 16 bits apart, so one mask and one shift widen the two together: 235
        // becomes 940, which stays inside its own half.
        const uint32_t luma = ((v >> ys) & 0x00FF00FFu) << 2;
        // An odd row also writes y10[w] here. There is room, because groups * 6 is even and so
        // exceeds an odd w, and the fill loop below then replaces it with the last real pixel.
        std::memcpy(y10 + 2 * size_t(k), &luma, 4);
    }
    for (int32_t x = w; x < groups * 6; ++x)
        y10[x] = y10[w - 1];
    for (int32_t k = n; k < groups * 3; ++k) {
        cb10[k] = cb10[n - 1];
        cr10[k] = cr10[n - 1];
    }
}
PXR_HOT_ROW(Yuv422Codes)

Fast FastKind(const Picture& src, const Picture& dst, RgbOrder& so, RgbOrder& dox)
{
    const bool srgb = RgbOrderOf(src.info.layout, so), drgb = RgbOrderOf(dst.info.layout, dox);
    // Tested ahead of the depth check because v210 is described as 10-bit, which that check would
    // turn away.
    if (src.info.layout == Layout::V210 && drgb && dst.info.depth == Depth::U8)
        return Fast::V210ToRgb;
    // The 16-bit and float formats use the same BGRA and ARGB layouts, so layout alone cannot tell
    // them apart; past this point the source is known to be 8-bit.
    if (src.info.depth != Depth::U8 || (dst.info.depth != Depth::U8 && dst.info.layout != Layout::V210))
        return Fast::None;
    if (srgb && drgb)
        return Fast::Shuffle;
    if (srgb && IsPacked422(dst.info.layout))
        return Fast::RgbTo422;
    if (srgb && dst.info.layout == Layout::V210)
        return Fast::RgbToV210;
    if (IsPacked422(src.info.layout) && drgb)
        return Fast::Yuv422ToRgb;
    // Same matrix: the chroma pairs go across as they are.
    if (IsPacked422(src.info.layout) && dst.info.layout == Layout::V210 && src.info.bt709 == dst.info.bt709)
        return Fast::Yuv422ToV210;
    // Interlaced chroma takes its two rows from the same field, while this kernel joins rows 2j
    // and 2j + 1, so such pictures are left to the other path.
    if (srgb && dst.info.layout == Layout::Planar420 && !dst.info.interlacedChroma)
        return Fast::RgbTo420;
    if (src.info.layout == Layout::Planar420 && drgb)
        return Fast::Planar420ToRgb;
    return Fast::None;
}

} // namespace

// Chroma is repeated over 2^chromaShift pixels, never interpolated, and a shift other than 0 or 1
// is handled as 2. The caller lends cb16 and cr16, each with room for w values.
void PlanarBlockRowToBgra(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int32_t chromaShift, int32_t w,
                          bool bt709, int16_t* cb16, int16_t* cr16, uint8_t* dst)
{
    switch (chromaShift) {
    case 0:
        SpreadChroma16<0>(cb, w, cb16);
        SpreadChroma16<0>(cr, w, cr16);
        break;
    case 1:
        SpreadChroma16<1>(cb, w, cb16);
        SpreadChroma16<1>(cr, w, cr16);
        break;
    default:
        SpreadChroma16<2>(cb, w, cb16);
        SpreadChroma16<2>(cr, w, cr16);
        break;
    }
    YuvToRgbRowT<2, 1, 0, 3>(y, cb16, cr16, w, bt709 ? kYuv709 : kYuv601, dst);
}

const RgbToYuv& RgbToYuvFor(bool bt709) { return bt709 ? kRgb709 : kRgb601; }
const YuvToRgb& YuvToRgbFor(bool bt709) { return bt709 ? kYuv709 : kYuv601; }

bool HasFastPath(const Picture& src, const Picture& dst)
{
    RgbOrder so{}, dox{};
    return FastKind(src, dst, so, dox) != Fast::None;
}

// Converts rows y0 up to but not including y1. The size is read from src alone, so dst must match
// it. A quality of 3 or more asks for interpolated chroma where the source is subsampled. When the
// answer is false, no row has been written.
bool FastConvert(const Picture& src, const Picture& dst, int32_t quality, int32_t y0, int32_t y1)
{
    RgbOrder so{}, dox{};
    const Fast kind = FastKind(src, dst, so, dox);
    const int32_t w = src.width, h = src.height;
    const int32_t n = (w + 1) / 2;
    switch (kind) {
    case Fast::None: return false;
    case Fast::Shuffle:
        for (int32_t y = y0; y < y1; ++y)
            ShuffleRow(src.Row(y), dst.Row(y), w, so, dox);
        return true;
    case Fast::RgbTo422: {
        // The matrix comes from the YUV side of the pair: the destination here, the source in the
        // cases that produce RGB.
        const RgbToYuv& c = dst.info.bt709 ? kRgb709 : kRgb601;
        std::vector<uint8_t> yrow(w);
        std::vector<int32_t> cbs(n), crs(n);
        for (int32_t y = y0; y < y1; ++y) {
            RgbRowToYuv422(src.Row(y), w, so, c, yrow.data(), cbs.data(), crs.data());
            PackYuv422(yrow.data(), cbs.data(), crs.data(), w, dst.info.layout == Layout::YUY2, dst.Row(y));
        }
        return true;
    }
    case Fast::RgbToV210: {
        const RgbToYuv& c = dst.info.bt709 ? kRgb709 : kRgb601;
        v210::Scratch t(w);
        const int32_t total = PXR_GetRowBytes(kPXR_V210, w);
        const v210::Rows rows = v210::Best();
        // An empty range must not reach the call, which starts from row y0 of both pictures and
        // takes all the rows in one go.
        if (y1 > y0)
            v210::FromRgbRows(rows, src.Row(y0), src.rowBytes, w, so, c, dst.Row(y0), dst.rowBytes, total, y1 - y0, t);
        return true;
    }
    case Fast::V210ToRgb: {
        const YuvToRgb& c = src.info.bt709 ? kYuv709 : kYuv601;
        v210::Scratch t(w);
        const v210::Rows rows = v210::Best();
        for (int32_t y = y0; y < y1; ++y)
            v210::ToRgb(rows, src.Row(y), w, quality >= 3, c, dox, dst.Row(y), t);
        return true;
    }
    case Fast::Yuv422ToRgb: {
        const YuvToRgb& c = src.info.bt709 ? kYuv709 : kYuv601;
        std::vector<uint8_t> yrow(w);
        std::vector<int16_t> cb(n), cr(n), cb16(w), cr16(w);
        for (int32_t y = y0; y < y1; ++y) {
            UnpackYuv422(src.Row(y), w, src.info.layout == Layout::YUY2, yrow.data(), cb.data(), cr.data());
            UpsampleChroma(cb.data(), n, w, quality >= 3, 1, cb16.data());
            UpsampleChroma(cr.data(), n, w, quality >= 3, 1, cr16.data());
            YuvToRgbRow(yrow.data(), cb16.data(), cr16.data(), w, c, dox, dst.Row(y));
        }
        return true;
    }
    case Fast::Yuv422ToV210: {
        // Six pixels take 16 bytes, but v210 rows are padded further, and that padding is cleared
        // after each row. For w = 50 there are 9 groups and 144 bytes used out of 256, so 112
        // bytes are zeroed.
        const int32_t groups = (w + 5) / 6, used = groups * 16, total = PXR_GetRowBytes(kPXR_V210, w);
        std::vector<uint16_t> y10(size_t(groups) * 6), cb10(size_t(groups) * 3), cr10(size_t(groups) * 3);
        v210::Scratch t(w);
        const v210::Rows rows = v210::Best();
        const bool yuy2 = src.info.layout == Layout::YUY2;
        for (int32_t y = y0; y < y1; ++y) {
            uint8_t* d = dst.Row(y);
            Yuv422Codes(src.Row(y), w, yuy2, groups, y10.data(), cb10.data(), cr10.data());
            v210::Pack(rows, y10.data(), cb10.data(), cr10.data(), groups, d, t);
            if (total > used)
                std::memset(d + used, 0, size_t(total - used));
        }
        return true;
    }
    case Fast::RgbTo420: {
        const RgbToYuv& c = dst.info.bt709 ? kRgb709 : kRgb601;
        const Planes pl = PlanarPlanes(dst.base, dst.rowBytes, h);
        std::vector<int32_t> cb0(n), cr0(n), cb1(n), cr1(n);
        // Each chroma sample sums two pixels across and two rows down, four in all, hence two bits
        // more than the coefficients' 16 and a shift of 18.
        const int32_t bias = (128 << 18) + (1 << 17);
        // Rows start even, so each chroma row's two rows are in one range.
        for (int32_t j = y0 / 2; j < (y1 + 1) / 2; ++j) {
            const int32_t r0 = 2 * j, r1 = std::min(r0 + 1, h - 1);
            RgbRowToYuv422(src.Row(r0), w, so, c, pl.p[0] + ptrdiff_t(r0) * pl.rb[0], cb0.data(), cr0.data());
            // In a picture of odd height the last row has no partner. Its sums are copied instead,
            // which counts the row twice and keeps the shift of 18 right.
            if (r1 != r0)
                RgbRowToYuv422(src.Row(r1), w, so, c, pl.p[0] + ptrdiff_t(r1) * pl.rb[0], cb1.data(), cr1.data());
            else
                cb1 = cb0, cr1 = cr0;
            uint8_t* u = pl.p[1] + ptrdiff_t(j) * pl.rb[1];
            uint8_t* v = pl.p[2] + ptrdiff_t(j) * pl.rb[2];
            for (int32_t k = 0; k < n; ++k) {
                u[k] = Sat8((cb0[k] + cb1[k] + bias) >> 18);
                v[k] = Sat8((cr0[k] + cr1[k] + bias) >> 18);
            }
        }
        return true;
    }
    case Fast::Planar420ToRgb: Planar420ToRgb(src, dst, quality >= 3, y0, y1); return true;
    }
    return false;
}

} // namespace pxr

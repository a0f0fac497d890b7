#include "V210Rows.h"

#include "PixelRender/CpuCap.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PXR_V210_X86 1
#endif

namespace pxr::v210 {
namespace {

// ---- The arithmetic both forms share.

inline uint32_t Clamp10(int32_t v) { return uint32_t(v < 0 ? 0 : (v > 1023 ? 1023 : v)); }
inline uint8_t Clamp8(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline uint8_t Clamp8(int64_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Luma's offset and rounding at the LumaForm's scale.
constexpr int32_t kLumaBias = (64 << kLumaShift) + (1 << (kLumaShift - 1));
constexpr int32_t kChromaBias = (512 << 17) + (1 << 16);

inline uint32_t LumaCode(const LumaForm& f, int32_t r, int32_t g, int32_t b)
{
    return Clamp10((f.k1 * (f.cb * b + f.cg * g) + f.k2 * (f.cr * r + f.cf * kLumaFill)) >> kLumaShift);
}

// Whether the form's codes stay within 10 bits for every colour (the
// vector rows do not clamp).
inline bool InRange(const LumaForm& f)
{
    return int64_t(f.k1) * 255 * (f.cb + f.cg) + int64_t(f.k2) * (255 * f.cr + kLumaFill * f.cf) < int64_t(1024)
                                                                                                       << kLumaShift;
}

// The library's two matrices' forms are fitted once; other weights once
// per scratch.
const LumaForm& LumaOf(const RgbToYuv& c, Scratch& t)
{
    const int32_t key[3] = {c.yr, c.yg, c.yb};
    if (t.lumaKnown && std::memcmp(key, t.lumaKey, sizeof key) == 0)
        return t.luma;
    static const LumaForm library[2] = {LumaFormFor(RgbToYuvFor(false)), LumaFormFor(RgbToYuvFor(true))};
    bool found = false;
    for (int i = 0; i < 2 && !found; ++i) {
        const RgbToYuv& m = RgbToYuvFor(i == 1);
        if (m.yr == c.yr && m.yg == c.yg && m.yb == c.yb)
            t.luma = library[i], found = true;
    }
    if (!found)
        t.luma = LumaFormFor(c);
    std::memcpy(t.lumaKey, key, sizeof key);
    t.lumaKnown = true;
    return t.luma;
}
// r, g and b are sums over the pair.
inline uint32_t CbCode(const RgbToYuv& c, int32_t r, int32_t g, int32_t b)
{
    return Clamp10((4 * (c.ur * r + c.ug * g + c.ub * b) + kChromaBias) >> 17);
}
inline uint32_t CrCode(const RgbToYuv& c, int32_t r, int32_t g, int32_t b)
{
    return Clamp10((4 * (c.vr * r + c.vg * g + c.vb * b) + kChromaBias) >> 17);
}

// One pixel from its 10-bit luma and chroma at four times its 10-bit code
// (sixteen times an 8-bit one).
inline void RgbPixel(const YuvToRgb& c, int32_t y10, int32_t cb4, int32_t cr4, RgbOrder o, uint8_t* q)
{
    // In 64 bits: this form also serves matrices too large for the 16-bit
    // one, whose sums pass 32 bits.
    const int64_t yy = 4 * int64_t(c.cy) * (y10 - 64) + (1 << 19);
    const int64_t u = cb4 - 2048, v = cr4 - 2048;
    q[o.r] = Clamp8((yy + c.crv * v) >> 20);
    q[o.g] = Clamp8((yy - c.cgu * u - c.cgv * v) >> 20);
    q[o.b] = Clamp8((yy + c.cbu * u) >> 20);
    q[o.a >= 0 ? o.a : 3] = 255;
}

// v210 to 8-bit RGB in 16-bit steps, so that vector rows take sixteen
// pixels an instruction: each channel is summed at S = 2^16 / m times the
// output step, luma as its code times 16 (no multiply: m, cy / 64 rounded,
// is its weight), and the sum times m over 2^16, floored, is the byte.
// Blue's and red's terms are made per pair, each code times 16 times its
// multiplier over 2^15, rounded, and interpolated like the codes, so that
// the vector rows keep terms rather than codes; green's is blue's and red's
// times its own multipliers over theirs. m near 1192 for the library's
// matrices (S about 55) leaves the sums within a tenth of a code value of
// the exact matrix's. Matrices whose terms would not fit, or whose m would
// make the step coarse, take RgbPixel.
struct Rgb16 {
    int32_t bias, kr, kb, gr, gb, m;
    bool fits;
};

inline int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

Rgb16 Rgb16For(const YuvToRgb& c)
{
    Rgb16 k{};
    // m at least 255, so that it also packs to an opaque alpha, and at
    // most 2^16 / 7 (at coarser steps the chroma terms' rounding grows).
    constexpr int64_t kMinM = 255, kMaxM = 9362;
    const int64_t m = FloorDiv(int64_t(c.cy) + 32, 64);
    if (m < kMinM || m > kMaxM || c.crv == 0 || c.cbu == 0)
        return k;
    // Blue's and red's multipliers are 128 c / m rounded; green's are its
    // weights over theirs at 2^15; the bias holds the luma offset, the
    // final rounding's half step, and centres the error of m's own
    // rounding on code 512: (112 cy + 2^15) / m - 2^13, rounded.
    const auto at = [m](int64_t v) { return FloorDiv(256 * v + m, 2 * m); };
    const auto over = [](int64_t a, int64_t b) { return -FloorDiv(65536 * a + b, 2 * b); };
    const int64_t b = FloorDiv(2 * (112 * int64_t(c.cy) + 32768) + m, 2 * m) - 8192;
    const int64_t kr = at(c.crv), kb = at(c.cbu), gb = over(c.cgu, c.cbu), gr = over(c.cgv, c.crv);
    // Blue's and red's terms are at most their multipliers in size, green's
    // at most its two products with theirs over 2^15 and their roundings;
    // luma at most 16 * 1023.
    const int64_t green = (std::llabs(kb) * std::llabs(gb) + std::llabs(kr) * std::llabs(gr)) / 32768 + 2;
    const int64_t chroma = std::max<int64_t>({std::llabs(kr), std::llabs(kb), green});
    k.fits = std::max({std::llabs(kr), std::llabs(kb), std::llabs(gb), std::llabs(gr)}) <= 32767 &&
             16 * 1023 + b + chroma <= 32767 && b - chroma >= -32768;
    if (k.fits)
        k.bias = int32_t(b), k.kr = int32_t(kr), k.kb = int32_t(kb), k.gr = int32_t(gr), k.gb = int32_t(gb),
        k.m = int32_t(m);
    return k;
}

// The library's two matrices' terms are made once, not on every row.
Rgb16 Rgb16Of(const YuvToRgb& c)
{
    static const Rgb16 k601 = Rgb16For(YuvToRgbFor(false)), k709 = Rgb16For(YuvToRgbFor(true));
    return &c == &YuvToRgbFor(false) ? k601 : &c == &YuvToRgbFor(true) ? k709 : Rgb16For(c);
}

inline int32_t MulHrs(int32_t a, int32_t m) { return (a * m + (1 << 14)) >> 15; }

// A pair's blue or red term in the 16-bit form: its code times 16 times the
// multiplier over 2^15, rounded.
inline int32_t PairTerm(int32_t code, int32_t k) { return MulHrs(16 * code, k); }

// One pixel in the 16-bit form: luma's 10-bit code, blue's and red's terms
// interpolated (three of the nearest pair's and one of its neighbour's, less
// the multiplier for the codes' offset).
inline void RgbPixel16(const Rgb16& k, int32_t y10, int32_t tb, int32_t tr, RgbOrder o, uint8_t* q)
{
    const int32_t base = 16 * y10 + k.bias;
    q[o.r] = Clamp8((base + tr) * k.m >> 16);
    q[o.g] = Clamp8((base + MulHrs(tb, k.gb) + MulHrs(tr, k.gr)) * k.m >> 16);
    q[o.b] = Clamp8((base + tb) * k.m >> 16);
    q[o.a >= 0 ? o.a : 3] = 255;
}

// The pair of pixel x (at most the last, n - 1) and its neighbour towards
// x's side, as 3 * nearest + neighbour.
inline int32_t Upsampled(const uint16_t* c, int32_t n, int32_t x, bool interpolate)
{
    const int32_t k = std::min(x >> 1, n - 1);
    const int32_t nb = !interpolate ? k : (x & 1) ? std::min(k + 1, n - 1) : std::max(k - 1, 0);
    return 3 * c[k] + c[nb];
}

inline void PackGroup(const uint32_t* y, const uint32_t* u, const uint32_t* v, uint8_t* d)
{
    const uint32_t words[4] = {u[0] | y[0] << 10 | v[0] << 20, y[1] | u[1] << 10 | y[2] << 20,
                               v[1] | y[3] << 10 | u[2] << 20, y[4] | v[2] << 10 | y[5] << 20};
    std::memcpy(d, words, 16);
}

inline void UnpackGroup(const uint8_t* s, uint16_t* y, uint16_t* cb, uint16_t* cr)
{
    uint32_t w[4];
    std::memcpy(w, s, 16);
    auto f = [&](int i, int sh) { return uint16_t((w[i] >> sh) & 0x3FF); };
    cb[0] = f(0, 0), y[0] = f(0, 10), cr[0] = f(0, 20);
    y[1] = f(1, 0), cb[1] = f(1, 10), y[2] = f(1, 20);
    cr[1] = f(2, 0), y[3] = f(2, 10), cb[2] = f(2, 20);
    y[4] = f(3, 0), cr[2] = f(3, 10), y[5] = f(3, 20);
}

void ZeroRest(uint8_t* d, int32_t groups, int32_t rowTotal)
{
    if (rowTotal > groups * 16)
        std::memset(d + groups * 16, 0, size_t(rowTotal - groups * 16));
}

// ---- Plain rows.

// The codes of a row whose channel places are known when the library is
// built, in loops the compiler makes vector loops of: every pixel's luma,
// then each whole pair's chroma, then an odd row's last pixel paired with
// itself. Each product is of 16-bit values (the luma form's brackets and
// multipliers, the pair sums and chroma weights that fit), which the
// baseline x86-64 processor multiplies in vectors; the sums are LumaCode's
// and CbCode's.
struct Weights16 {
    int16_t ur, ug, ub, vr, vg, vb;
};
template <int R, int G, int B>
void RgbCodes(const uint8_t* s, int32_t w, const Weights16& c, const LumaForm& f, uint32_t* yv, uint32_t* cb,
              uint32_t* cr)
{
    const int16_t lb = int16_t(f.cb), lg = int16_t(f.cg), lr = int16_t(f.cr), k1 = int16_t(f.k1), k2 = int16_t(f.k2);
    const int16_t fill = int16_t(f.cf * kLumaFill);
    for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = s + x * 4;
        const int16_t bg = int16_t(lb * p[B] + lg * p[G]), rf = int16_t(lr * p[R] + fill);
        yv[x] = Clamp10((int32_t(bg) * k1 + int32_t(rf) * k2) >> kLumaShift);
    }
    const auto chroma = [](int16_t r, int16_t g, int16_t b, int16_t wr, int16_t wg, int16_t wb) {
        return Clamp10((4 * (int32_t(r) * wr + int32_t(g) * wg + int32_t(b) * wb) + kChromaBias) >> 17);
    };
    const int32_t whole = w / 2;
    for (int32_t k = 0; k < whole; ++k) {
        const uint8_t* p = s + k * 8;
        const int16_t r = int16_t(p[R] + p[4 + R]), g = int16_t(p[G] + p[4 + G]), b = int16_t(p[B] + p[4 + B]);
        cb[k] = chroma(r, g, b, c.ur, c.ug, c.ub);
        cr[k] = chroma(r, g, b, c.vr, c.vg, c.vb);
    }
    if (w % 2) {
        const uint8_t* p = s + whole * 8;
        const int16_t r = int16_t(2 * p[R]), g = int16_t(2 * p[G]), b = int16_t(2 * p[B]);
        cb[whole] = chroma(r, g, b, c.ur, c.ug, c.ub);
        cr[whole] = chroma(r, g, b, c.vr, c.vg, c.vb);
    }
}

void FromRgbPlain(const uint8_t* s, int32_t w, RgbOrder o, const RgbToYuv& c, uint8_t* d, int32_t rowTotal, Scratch& t)
{
    uint32_t* yv = t.ya.data();
    uint32_t* cb = t.cba.data();
    uint32_t* cr = t.cra.data();
    const LumaForm& f = LumaOf(c, t);
    const int32_t n = (w + 1) / 2, groups = (w + 5) / 6;
    const auto narrow = [](int32_t v) { return v == int16_t(v); };
    const bool weights16 = narrow(c.ur) && narrow(c.ug) && narrow(c.ub) && narrow(c.vr) && narrow(c.vg) && narrow(c.vb);
    const Weights16 c16{int16_t(c.ur), int16_t(c.ug), int16_t(c.ub), int16_t(c.vr), int16_t(c.vg), int16_t(c.vb)};
    if (weights16 && o.r == 2 && o.g == 1 && o.b == 0)
        RgbCodes<2, 1, 0>(s, w, c16, f, yv, cb, cr);
    else if (weights16 && o.r == 1 && o.g == 2 && o.b == 3)
        RgbCodes<1, 2, 3>(s, w, c16, f, yv, cb, cr);
    else {
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = s + x * 4;
            yv[x] = LumaCode(f, p[o.r], p[o.g], p[o.b]);
        }
        for (int32_t k = 0; k < n; ++k) {
            const uint8_t* p = s + k * 8;
            const uint8_t* q = 2 * k + 1 < w ? p + 4 : p;
            const int32_t r = p[o.r] + q[o.r], g = p[o.g] + q[o.g], b = p[o.b] + q[o.b];
            cb[k] = CbCode(c, r, g, b);
            cr[k] = CrCode(c, r, g, b);
        }
    }
    for (int32_t x = w; x < groups * 6; ++x)
        yv[x] = yv[w - 1];
    for (int32_t k = n; k < groups * 3; ++k)
        cb[k] = cb[n - 1], cr[k] = cr[n - 1];
    for (int32_t g = 0; g < groups; ++g)
        PackGroup(yv + g * 6, cb + g * 3, cr + g * 3, d + g * 16);
    ZeroRest(d, groups, rowTotal);
}

// Unpacked codes: luma in a, chroma in b and c from their second place.
void UnpackPlain(const uint8_t* s, int32_t w, Scratch& t)
{
    const int32_t groups = (w + 5) / 6;
    for (int32_t g = 0; g < groups; ++g)
        UnpackGroup(s + g * 16, t.a.data() + g * 6, t.b.data() + 1 + g * 3, t.c.data() + 1 + g * 3);
}

// One row's lumas into y in pixel order and its pairs' Cb and Cr codes side
// by side into c. On x86-64 (whose baseline has SSE2) two groups a step:
// the groups' even and odd words apart, each field of them masked out
// (lumas Y0 Y3 from the even words, Y1 Y4 and Y2 Y5 from the odd ones; Cb0
// Cr1, Cr0 Cb2 and Cb1 Cr2 likewise), and each three rows of fields
// interleaved into the order of the samples. The compiler makes no vector
// loop of six and three stores a group.
void UnpackCodes(const uint8_t* s, int32_t groups, uint16_t* y, uint16_t* c)
{
    int32_t g = 0;
#ifdef __SSE2__
    // Rows a, b, c of four 10-bit codes (in 32-bit lanes) as the words
    // a0 b0 c0 a1 b1 c1 a2 b2 c2 a3 b3 c3.
    const auto interleave3 = [](__m128i a, __m128i b, __m128i c, uint16_t* out) {
        const __m128 ab0 = _mm_castsi128_ps(_mm_unpacklo_epi32(a, b)), ab2 = _mm_castsi128_ps(_mm_unpackhi_epi32(a, b));
        const __m128 ca0 = _mm_castsi128_ps(_mm_unpacklo_epi32(c, a)), ca2 = _mm_castsi128_ps(_mm_unpackhi_epi32(c, a));
        const __m128 bc0 = _mm_castsi128_ps(_mm_unpacklo_epi32(b, c)), bc2 = _mm_castsi128_ps(_mm_unpackhi_epi32(b, c));
        const __m128i o0 = _mm_castps_si128(_mm_shuffle_ps(ab0, ca0, _MM_SHUFFLE(3, 0, 1, 0))); // a0 b0 c0 a1
        const __m128i o1 = _mm_castps_si128(_mm_shuffle_ps(bc0, ab2, _MM_SHUFFLE(1, 0, 3, 2))); // b1 c1 a2 b2
        const __m128i o2 = _mm_castps_si128(_mm_shuffle_ps(ca2, bc2, _MM_SHUFFLE(3, 2, 3, 0))); // c2 a3 b3 c3
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(o0, o1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8), _mm_packs_epi32(o2, o2));
    };
    const __m128i field = _mm_set1_epi32(0x3FF);
    for (; g + 2 <= groups; g += 2) {
        const __m128 g0 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * g)));
        const __m128 g1 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * g + 16)));
        const __m128i e = _mm_castps_si128(_mm_shuffle_ps(g0, g1, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i o = _mm_castps_si128(_mm_shuffle_ps(g0, g1, _MM_SHUFFLE(3, 1, 3, 1)));
        interleave3(_mm_and_si128(_mm_srli_epi32(e, 10), field), _mm_and_si128(o, field),
                    _mm_and_si128(_mm_srli_epi32(o, 20), field), y + 6 * g);
        interleave3(_mm_and_si128(e, field), _mm_and_si128(_mm_srli_epi32(e, 20), field),
                    _mm_and_si128(_mm_srli_epi32(o, 10), field), c + 6 * g);
    }
#endif
    for (; g < groups; ++g) {
        uint16_t cb[3], cr[3];
        UnpackGroup(s + 16 * g, y + 6 * g, cb, cr);
        for (int i = 0; i < 3; ++i)
            c[6 * g + 2 * i] = cb[i], c[6 * g + 2 * i + 1] = cr[i];
    }
}

// The 16-bit form's pixels with the channels at places known when the
// library is built, in loops the compiler makes vector loops of on any
// processor: each pair's terms, then each pixel's terms from its pair and
// the neighbour towards it, then the pixels, in 16-bit values as the
// vector rows keep them (the sums fit 16 bits, so the bytes are
// RgbPixel16's).
template <int R, int G, int B, int A>
void ToRgb16Plain(const uint8_t* s, int32_t w, bool interpolate, const Rgb16& k, uint8_t* d, Scratch& t)
{
    const int32_t n = (w + 1) / 2, groups = (w + 5) / 6;
    // The lumas and pairs' codes, then each pair's blue and red terms, with
    // pair -1 and pair n repeating the row's ends.
    uint16_t* y = t.a.data();
    uint16_t* codes = t.cc.data();
    UnpackCodes(s, groups, y, codes);
    int16_t* pb = t.tb.data() + 1;
    int16_t* pr = t.tr.data() + 1;
    // Every step in 16-bit lanes (the baseline x86-64 processor has no
    // 32-bit vector multiply): a product's rounded high part from its high
    // and low halves, (2^16 hi + lo + 2^14) >> 15 = 2 hi + ((lo >> 14) + 1) >> 1.
    const auto high = [](int16_t a, int16_t k) { return int16_t(int32_t(a) * k >> 16); };
    const auto rounded = [high](int16_t a, int16_t k) {
        const uint16_t lo = uint16_t(a * k);
        return int16_t(2 * high(a, k) + uint16_t(uint16_t(lo >> 14) + 1) / 2u);
    };
    const int16_t kb = int16_t(k.kb), kr = int16_t(k.kr);
    for (int32_t p = 0; p < n; ++p) {
        // PairTerm: the code times 16 times the multiplier over 2^15, rounded.
        pb[p] = rounded(int16_t(16 * codes[2 * p]), kb), pr[p] = rounded(int16_t(16 * codes[2 * p + 1]), kr);
    }
    pb[-1] = pb[0], pr[-1] = pr[0], pb[n] = pb[n - 1], pr[n] = pr[n - 1];
    // Each pixel's: three of its pair's and one of the neighbour's (or four
    // of its pair's), less the multiplier for the codes' offset.
    int16_t* xb = t.xb.data();
    int16_t* xr = t.xr.data();
    const int16_t weight = interpolate ? 3 : 4, side = interpolate ? 1 : 0;
    for (int32_t p = 0; p < n; ++p) {
        const int16_t b = int16_t(weight * pb[p] - kb), r = int16_t(weight * pr[p] - kr);
        xb[2 * p] = int16_t(b + side * pb[p - 1]), xb[2 * p + 1] = int16_t(b + side * pb[p + 1]);
        xr[2 * p] = int16_t(r + side * pr[p - 1]), xr[2 * p + 1] = int16_t(r + side * pr[p + 1]);
    }
    const int16_t bias = int16_t(k.bias), m = int16_t(k.m), gb = int16_t(k.gb), gr = int16_t(k.gr);
    const auto byte = [high, m](int16_t sum) {
        return uint16_t(std::max<int16_t>(std::min<int16_t>(high(sum, m), 255), 0));
    };
    for (int32_t x = 0; x < w; ++x) {
        const int16_t base = int16_t(16 * y[x] + bias), b = xb[x], r = xr[x];
        uint16_t c[4];
        c[R] = byte(int16_t(base + r));
        c[G] = byte(int16_t(base + rounded(b, gb) + rounded(r, gr)));
        c[B] = byte(int16_t(base + b));
        c[A] = 255;
        // Stored as one word (the compiler makes no vector loop of four
        // byte stores).
        if constexpr (std::endian::native == std::endian::little) {
            const uint32_t v = uint32_t(uint16_t(c[0] | c[1] << 8)) | uint32_t(uint16_t(c[2] | c[3] << 8)) << 16;
            std::memcpy(d + 4 * x, &v, 4);
        } else {
            const uint8_t bytes[4] = {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3])};
            std::memcpy(d + 4 * x, bytes, 4);
        }
    }
}

void ToRgbPlain(const uint8_t* s, int32_t w, bool interpolate, const YuvToRgb& c, RgbOrder o, uint8_t* d, Scratch& t)
{
    const Rgb16 k = Rgb16Of(c);
    if (k.fits && w > 0 && o.r == 2 && o.g == 1 && o.b == 0 && (o.a == 3 || o.a == -1))
        return ToRgb16Plain<2, 1, 0, 3>(s, w, interpolate, k, d, t);
    if (k.fits && w > 0 && o.r == 1 && o.g == 2 && o.b == 3 && o.a == 0)
        return ToRgb16Plain<1, 2, 3, 0>(s, w, interpolate, k, d, t);
    UnpackPlain(s, w, t);
    const int32_t n = (w + 1) / 2;
    const uint16_t* cb = t.b.data() + 1;
    const uint16_t* cr = t.c.data() + 1;
    if (k.fits) {
        for (int32_t x = 0; x < w; ++x) {
            const int32_t p = std::min(x >> 1, n - 1);
            const int32_t nb = !interpolate ? p : (x & 1) ? std::min(p + 1, n - 1) : std::max(p - 1, 0);
            RgbPixel16(k, t.a[x], 3 * PairTerm(cb[p], k.kb) + PairTerm(cb[nb], k.kb) - k.kb,
                       3 * PairTerm(cr[p], k.kr) + PairTerm(cr[nb], k.kr) - k.kr, o, d + 4 * x);
        }
        return;
    }
    for (int32_t x = 0; x < w; ++x)
        RgbPixel(c, t.a[x], Upsampled(cb, n, x, interpolate), Upsampled(cr, n, x, interpolate), o, d + 4 * x);
}

void PackPlain(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, int32_t groups, uint8_t* d)
{
    for (int32_t g = 0; g < groups; ++g) {
        uint32_t yy[6], u[3], v[3];
        for (int i = 0; i < 6; ++i)
            yy[i] = y[g * 6 + i];
        for (int i = 0; i < 3; ++i)
            u[i] = cb[g * 3 + i], v[i] = cr[g * 3 + i];
        PackGroup(yy, u, v, d + g * 16);
    }
}

#ifdef PXR_V210_X86
// ---- Vector rows. Codes go through a row of 16-bit samples in v210 order
// (Cb Y Cr Y per pair, which is the order of the samples in the words), so
// that packing is three samples to a word with no regard to their kind.

inline int64_t Quad(int32_t a, int32_t b, int32_t c, int32_t d)
{
    return int64_t(uint64_t(uint16_t(a)) | uint64_t(uint16_t(b)) << 16 | uint64_t(uint16_t(c)) << 32 |
                   uint64_t(uint16_t(d)) << 48);
}

#define PXR_VEC_BITS 256
#define PXR_VEC_NS avx2
#define PXR_VEC_TARGET "avx2"
#include "V210Vector.inc"
#undef PXR_VEC_BITS
#undef PXR_VEC_NS
#undef PXR_VEC_TARGET
#define PXR_VEC_BITS 512
#define PXR_VEC_NS avx512
#define PXR_VEC_TARGET "avx2,avx512f,avx512bw,avx512vnni"
#include "V210Vector.inc"
#undef PXR_VEC_BITS
#undef PXR_VEC_NS
#undef PXR_VEC_TARGET
#include "V210ToRgbAvx2.inc"
#include "V210ToRgbAvx512.inc"
#include "RgbToV210Avx2.inc"

// Rows of codes into a sample row, then packed.
__attribute__((target("avx2"))) void PackAvx2(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, int32_t groups,
                                              uint8_t* d, Scratch& t)
{
    const int32_t pairs = groups * 3;
    uint16_t* st = t.a.data();
    int32_t k = 0;
    for (; k + 8 <= pairs; k += 8) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + k));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + k));
        const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 2 * k));
        const __m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 2 * k + 8));
        const __m128i c0 = _mm_unpacklo_epi16(u, v), c1 = _mm_unpackhi_epi16(u, v);
        __m128i* o = reinterpret_cast<__m128i*>(st + 4 * k);
        _mm_storeu_si128(o, _mm_unpacklo_epi16(c0, y0));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(c0, y0));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(c1, y1));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(c1, y1));
    }
    for (; k < pairs; ++k) {
        st[4 * k] = cb[k], st[4 * k + 1] = y[2 * k], st[4 * k + 2] = cr[k], st[4 * k + 3] = y[2 * k + 1];
    }
    avx2::PackStream(st, groups, d);
}

struct Cpu {
    bool avx2, avx512, vbmi;
};
Cpu DetectCpu()
{
    __builtin_cpu_init();
    const bool avx2 = qvt::CpuAllows(qvt::CpuLevel::Avx2), avx512 = qvt::CpuAllows(qvt::CpuLevel::Avx512);
    return {avx2 && __builtin_cpu_supports("avx2") != 0,
            avx512 && __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
                __builtin_cpu_supports("avx512vnni") != 0,
            avx512 && __builtin_cpu_supports("avx512vbmi") != 0};
}
const Cpu kCpu = DetectCpu();
#endif

} // namespace

// Blue and green first: of each green weight cg, the multiplier either
// side of the ideal and the blue weight nearest under it, keeping the one
// whose errors over the colours span least. Then red: its weight, the
// multiplier either side and the fill weight either side of what centres
// the errors, keeping the one whose largest error is least. The byte sums
// stay within 16 bits (cb + cg <= 128, 255 cr + 128 cf <= 32767), and every
// weight and multiplier is at least 0 (1 for cg, cr and the multipliers).
LumaForm LumaFormFor(const RgbToYuv& c)
{
    // The matrix's weights at 2^16 times 8-bit luma, at the form's scale.
    constexpr int64_t scale = 4 << (kLumaShift - 16);
    const int64_t wb = scale * c.yb, wg = scale * c.yg, wr = scale * c.yr;
    LumaForm f{};
    int64_t lo1 = 0, hi1 = 0, width = INT64_MAX;
    for (int32_t cg = 1; cg <= 127; ++cg)
        for (const int64_t q : {wg / cg, wg / cg + 1}) {
            const int64_t k = std::clamp<int64_t>(q, 1, 32767);
            const int64_t cb = std::clamp<int64_t>((wb + k / 2) / k, 0, 128 - cg);
            const int64_t eb = 255 * (k * cb - wb), eg = 255 * (k * cg - wg);
            const int64_t lo = std::min<int64_t>(eb, 0) + std::min<int64_t>(eg, 0);
            const int64_t hi = std::max<int64_t>(eb, 0) + std::max<int64_t>(eg, 0);
            if (hi - lo < width)
                width = hi - lo, lo1 = lo, hi1 = hi, f.cb = int32_t(cb), f.cg = cg, f.k1 = int32_t(k);
        }
    int64_t worst = INT64_MAX;
    for (int32_t cr = 1; cr <= 127; ++cr)
        for (const int64_t q : {wr / cr, wr / cr + 1}) {
            const int64_t k = std::clamp<int64_t>(q, 1, 32767);
            const int64_t er = 255 * (k * cr - wr);
            const int64_t lo = lo1 + std::min<int64_t>(er, 0), hi = hi1 + std::max<int64_t>(er, 0);
            const int64_t room = std::min<int64_t>(127, (32767 - 255 * cr) / kLumaFill);
            const int64_t centre = (2 * kLumaBias - lo - hi) / (2 * k * kLumaFill);
            for (const int64_t cf : {centre, centre + 1}) {
                const int64_t fill = std::clamp<int64_t>(cf, 0, room);
                const int64_t e0 = k * fill * kLumaFill - kLumaBias;
                const int64_t m = std::max(std::llabs(lo + e0), std::llabs(hi + e0));
                if (m < worst)
                    worst = m, f.cr = cr, f.cf = int32_t(fill), f.k2 = int32_t(k);
            }
        }
    return f;
}

Scratch::Scratch(int32_t width)
{
    const size_t groups = size_t(width + 5) / 6;
    // Room for a v210 sample row (or a luma row) and chroma rows with
    // their outside pairs, plus what the vector stores write past them.
    a.resize(groups * 12 + 16);
    b.resize(groups * 3 + 16);
    c.resize(groups * 3 + 16);
    ya.resize(groups * 6);
    cba.resize(groups * 3);
    cra.resize(groups * 3);
    cc.resize(groups * 6 + 16 + 48);
    tb.resize(groups * 3 + 2);
    tr.resize(groups * 3 + 2);
    xb.resize(groups * 6);
    xr.resize(groups * 6);
}

bool Supported(Rows rows)
{
#ifdef PXR_V210_X86
    return rows == Rows::Plain || (rows == Rows::Avx2 && kCpu.avx2) || (rows == Rows::Avx512 && kCpu.avx512);
#else
    return rows == Rows::Plain;
#endif
}

Rows Best() { return Supported(Rows::Avx512) ? Rows::Avx512 : Supported(Rows::Avx2) ? Rows::Avx2 : Rows::Plain; }

void FromRgb(Rows rows, const uint8_t* s, int32_t w, RgbOrder o, const RgbToYuv& c, uint8_t* d, int32_t rowTotal,
             Scratch& t)
{
    FromRgbRows(rows, s, 0, w, o, c, d, 0, rowTotal, 1, t);
}

void FromRgbRows(Rows rows, const uint8_t* s, ptrdiff_t sStep, int32_t w, RgbOrder o, const RgbToYuv& c, uint8_t* d,
                 ptrdiff_t dStep, int32_t rowTotal, int32_t count, Scratch& t)
{
#ifdef PXR_V210_X86
    // AVX-512 processors take the AVX2 rows, two steps at a time where they
    // have VBMI's byte permutes. The vector rows do not clamp: weights whose
    // codes could leave 10 bits take the plain row.
    if ((rows == Rows::Avx2 || rows == Rows::Avx512) && Supported(rows) && kCpu.avx2 && InRange(LumaOf(c, t)))
        return fused::FromRgbRows(s, sStep, w, o, c, d, dStep, rowTotal, count, t, rows == Rows::Avx512 && kCpu.vbmi);
#endif
    for (int32_t i = 0; i < count; ++i)
        FromRgbPlain(s + i * sStep, w, o, c, d + i * dStep, rowTotal, t);
}

void ToRgb(Rows rows, const uint8_t* s, int32_t w, bool interpolate, const YuvToRgb& c, RgbOrder o, uint8_t* d,
           Scratch& t)
{
#ifdef PXR_V210_X86
    // The 16-bit rows give the plain row's bytes; AVX-512 processors
    // without VBMI take the AVX2 row.
    if (rows == Rows::Avx512 && kCpu.avx512 && kCpu.vbmi)
        return avx512row::ToRgb16(s, w, interpolate, c, o, d, t);
    if (rows != Rows::Plain && kCpu.avx2)
        return avx2::ToRgb16(s, w, interpolate, c, o, d, t);
#endif
    ToRgbPlain(s, w, interpolate, c, o, d, t);
}

void Unpack(Rows rows, const uint8_t* s, int32_t w, Scratch& t)
{
#ifdef PXR_V210_X86
    if (rows == Rows::Avx512 && kCpu.avx512)
        return avx512::UnpackRow(s, w, t);
    if (rows == Rows::Avx2 && kCpu.avx2)
        return avx2::UnpackRow(s, w, t);
#endif
    UnpackPlain(s, w, t);
}

void Pack(Rows rows, const uint16_t* y, const uint16_t* cb, const uint16_t* cr, int32_t groups, uint8_t* d, Scratch& t)
{
#ifdef PXR_V210_X86
    // The float path's packing is a small part of its work: AVX2 serves
    // both vector kinds.
    if (rows != Rows::Plain && kCpu.avx2)
        return PackAvx2(y, cb, cr, groups, d, t);
#endif
    (void)t;
    PackPlain(y, cb, cr, groups, d);
}

} // namespace pxr::v210

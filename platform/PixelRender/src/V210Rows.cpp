#include "V210Rows.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PXR_V210_X86 1
#define PXR_AVX2 __attribute__((target("avx2")))
#endif

namespace pxr::v210 {
namespace {

// ---- The arithmetic both forms share.

inline uint32_t Clamp10(int32_t v) { return uint32_t(v < 0 ? 0 : (v > 1023 ? 1023 : v)); }
inline uint8_t Clamp8(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

constexpr int32_t kLumaBias = (64 << 16) + (1 << 15);
constexpr int32_t kChromaBias = (512 << 17) + (1 << 16);

inline uint32_t LumaCode(const RgbToYuv& c, int32_t r, int32_t g, int32_t b)
{
    return Clamp10((4 * (c.yr * r + c.yg * g + c.yb * b) + kLumaBias) >> 16);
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
    const int32_t yy = 4 * c.cy * (y10 - 64) + (1 << 19);
    const int32_t u = cb4 - 2048, v = cr4 - 2048;
    q[o.r] = Clamp8((yy + c.crv * v) >> 20);
    q[o.g] = Clamp8((yy - c.cgu * u - c.cgv * v) >> 20);
    q[o.b] = Clamp8((yy + c.cbu * u) >> 20);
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

void FromRgbPlain(const uint8_t* s, int32_t w, RgbOrder o, const RgbToYuv& c, uint8_t* d, int32_t rowTotal,
                  Scratch& t)
{
    uint32_t* yv = t.ya.data();
    uint32_t* cb = t.cba.data();
    uint32_t* cr = t.cra.data();
    for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = s + x * 4;
        yv[x] = LumaCode(c, p[o.r], p[o.g], p[o.b]);
    }
    const int32_t n = (w + 1) / 2, groups = (w + 5) / 6;
    for (int32_t k = 0; k < n; ++k) {
        const uint8_t* p = s + k * 8;
        const uint8_t* q = 2 * k + 1 < w ? p + 4 : p;
        const int32_t r = p[o.r] + q[o.r], g = p[o.g] + q[o.g], b = p[o.b] + q[o.b];
        cb[k] = CbCode(c, r, g, b);
        cr[k] = CrCode(c, r, g, b);
    }
    for (int32_t x = w; x < groups * 6; ++x)
        yv[x] = yv[w - 1];
    for (int32_t k = n; k < groups * 3; ++k)
        cb[k] = cb[n - 1], cr[k] = cr[n - 1];
    for (int32_t g = 0; g < groups; ++g)
        PackGroup(yv + g * 6, cb + g * 3, cr + g * 3, d + g * 16);
    ZeroRest(d, groups, rowTotal);
}

// Unpacked codes: luma in a, chroma in b and c from their second place,
// each chroma row with its first and last pair repeated once outside it.
void UnpackPlain(const uint8_t* s, int32_t w, Scratch& t)
{
    const int32_t groups = (w + 5) / 6;
    for (int32_t g = 0; g < groups; ++g)
        UnpackGroup(s + g * 16, t.a.data() + g * 6, t.b.data() + 1 + g * 3, t.c.data() + 1 + g * 3);
}

void PadChroma(int32_t w, Scratch& t)
{
    const int32_t n = (w + 1) / 2;
    for (std::vector<uint16_t>* c : {&t.b, &t.c}) {
        (*c)[0] = (*c)[1];
        (*c)[size_t(n) + 1] = (*c)[size_t(n)];
    }
}

void ToRgbPlain(const uint8_t* s, int32_t w, bool interpolate, const YuvToRgb& c, RgbOrder o, uint8_t* d, Scratch& t)
{
    UnpackPlain(s, w, t);
    const int32_t n = (w + 1) / 2;
    const uint16_t* cb = t.b.data() + 1;
    const uint16_t* cr = t.c.data() + 1;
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
// ---- AVX2 rows. Codes go through a row of 16-bit samples in v210 order
// (Cb Y Cr Y per pair, which is the order of the samples in the words), so
// that packing is three samples to a word with no regard to their kind.

inline int64_t Quad(int32_t a, int32_t b, int32_t c, int32_t d)
{
    return int64_t(uint64_t(uint16_t(a)) | uint64_t(uint16_t(b)) << 16 | uint64_t(uint16_t(c)) << 32 |
                   uint64_t(uint16_t(d)) << 48);
}

PXR_AVX2 inline __m256i Bytes(const int8_t (&b)[32]) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)); }

// Twelve samples from s, at s and s + 4, into four words; lane by lane.
PXR_AVX2 inline __m256i Words(__m256i a, __m256i b)
{
    constexpr int8_t Z = -128;
    // (s0, s1) pairs: samples 0-1, 3-4, 6-7 of a, 5-6 of b (samples 9-10).
    const __m256i xa = _mm256_setr_epi8(0, 1, 2, 3, 6, 7, 8, 9, 12, 13, 14, 15, Z, Z, Z, Z, 0, 1, 2, 3, 6, 7, 8, 9, 12,
                                        13, 14, 15, Z, Z, Z, Z);
    const __m256i xb = _mm256_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 10, 11, 12, 13, Z, Z, Z, Z, Z, Z, Z, Z, Z,
                                        Z, Z, Z, 10, 11, 12, 13);
    // s2 in the high half: samples 2, 5 of a, 4, 7 of b (samples 8, 11).
    const __m256i za = _mm256_setr_epi8(Z, Z, 4, 5, Z, Z, 10, 11, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 4, 5, Z, Z, 10, 11, Z,
                                        Z, Z, Z, Z, Z, Z, Z);
    const __m256i zb = _mm256_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 8, 9, Z, Z, 14, 15, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z,
                                        8, 9, Z, Z, 14, 15);
    const __m256i x = _mm256_or_si256(_mm256_shuffle_epi8(a, xa), _mm256_shuffle_epi8(b, xb));
    const __m256i z = _mm256_or_si256(_mm256_shuffle_epi8(a, za), _mm256_shuffle_epi8(b, zb));
    return _mm256_or_si256(_mm256_madd_epi16(x, _mm256_set1_epi32(1 << 26 | 1)), _mm256_slli_epi32(z, 4));
}

PXR_AVX2 inline __m256i Two(const uint16_t* lo, const uint16_t* hi)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}

// Samples in v210 order (groups * 12, readable to 8 past) to groups.
PXR_AVX2 void PackStreamAvx2(const uint16_t* st, int32_t groups, uint8_t* d)
{
    int32_t g = 0;
    for (; g + 2 <= groups; g += 2) {
        const uint16_t* p = st + 12 * g;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 16 * g), Words(Two(p, p + 12), Two(p + 4, p + 16)));
    }
    if (g < groups) {
        const uint16_t* p = st + 12 * g;
        const __m256i w = Words(Two(p, p), Two(p + 4, p + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * g), _mm256_castsi256_si128(w));
    }
}

// Byte shuffles of four pixels per lane into 16-bit words: each entry of
// the pattern names the pixel (0-3) and the channel place (0-3) of a word.
struct WordPick {
    int pixel, place;
};
PXR_AVX2 inline __m256i Picks(const WordPick (&w)[8])
{
    int8_t b[32];
    for (int lane = 0; lane < 2; ++lane)
        for (int i = 0; i < 8; ++i) {
            b[lane * 16 + 2 * i] = w[i].place < 0 ? int8_t(-128) : int8_t(4 * w[i].pixel + w[i].place);
            b[lane * 16 + 2 * i + 1] = -128;
        }
    return Bytes(b);
}

// Luma is (B, G) and (R, G) words of each pixel against (yb, part of yg)
// and (yr, the rest of yg), green's weight being above 16 bits; chroma is
// the pair's two samples of a channel against that channel's Cb weight
// twice and its Cr weight twice, so every multiply-add gives whole sums
// and no horizontal adds are needed. The plain form's clamps never act for
// 8-bit input under either matrix (luma stays in 64-940, chroma in 64-960),
// so there are none here.
PXR_AVX2 void FromRgbAvx2(const uint8_t* s, int32_t w, RgbOrder o, const RgbToYuv& c, uint8_t* d, int32_t rowTotal,
                          Scratch& t)
{
    const int32_t n = (w + 1) / 2, groups = (w + 5) / 6;
    uint16_t* st = t.a.data();
    const __m256i pBG = Picks({{0, o.b}, {0, o.g}, {1, o.b}, {1, o.g}, {2, o.b}, {2, o.g}, {3, o.b}, {3, o.g}});
    const __m256i pRG = Picks({{0, o.r}, {0, o.g}, {1, o.r}, {1, o.g}, {2, o.r}, {2, o.g}, {3, o.r}, {3, o.g}});
    const __m256i pB = Picks({{0, o.b}, {1, o.b}, {0, o.b}, {1, o.b}, {2, o.b}, {3, o.b}, {2, o.b}, {3, o.b}});
    const __m256i pG = Picks({{0, o.g}, {1, o.g}, {0, o.g}, {1, o.g}, {2, o.g}, {3, o.g}, {2, o.g}, {3, o.g}});
    const __m256i pR = Picks({{0, o.r}, {1, o.r}, {0, o.r}, {1, o.r}, {2, o.r}, {3, o.r}, {2, o.r}, {3, o.r}});
    const int32_t half = c.yg / 2;
    const __m256i kBG = _mm256_set1_epi32(int32_t(uint32_t(uint16_t(c.yb)) | uint32_t(uint16_t(c.yg - half)) << 16));
    const __m256i kRG = _mm256_set1_epi32(int32_t(uint32_t(uint16_t(c.yr)) | uint32_t(uint16_t(half)) << 16));
    const __m256i kB = _mm256_set1_epi64x(Quad(c.ub, c.ub, c.vb, c.vb));
    const __m256i kG = _mm256_set1_epi64x(Quad(c.ug, c.ug, c.vg, c.vg));
    const __m256i kR = _mm256_set1_epi64x(Quad(c.ur, c.ur, c.vr, c.vr));
    const __m256i yBias = _mm256_set1_epi32(kLumaBias), cBias = _mm256_set1_epi32(kChromaBias);
    // (Cb Cr Cb Cr Y Y Y Y) per lane to (Cb Y Cr Y Cb Y Cr Y).
    const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10,
                                           11, 4, 5, 12, 13, 6, 7, 14, 15);
    int32_t x = 0;
    for (; x + 8 <= w; x += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
        __m256i ys = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, pBG), kBG),
                                      _mm256_madd_epi16(_mm256_shuffle_epi8(v, pRG), kRG));
        __m256i cs = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, pB), kB),
                                                       _mm256_madd_epi16(_mm256_shuffle_epi8(v, pG), kG)),
                                      _mm256_madd_epi16(_mm256_shuffle_epi8(v, pR), kR)); // Cb Cr Cb Cr
        ys = _mm256_srai_epi32(_mm256_add_epi32(_mm256_slli_epi32(ys, 2), yBias), 16);
        cs = _mm256_srai_epi32(_mm256_add_epi32(_mm256_slli_epi32(cs, 2), cBias), 17);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(st + 2 * x),
                            _mm256_shuffle_epi8(_mm256_packus_epi32(cs, ys), order));
    }
    // The rest of the row and the last group's filling, one at a time.
    for (int32_t i = x; i < w; ++i) {
        const uint8_t* p = s + i * 4;
        st[2 * i + 1] = uint16_t(LumaCode(c, p[o.r], p[o.g], p[o.b]));
    }
    for (int32_t k = x / 2; k < n; ++k) {
        const uint8_t* p = s + k * 8;
        const uint8_t* q = 2 * k + 1 < w ? p + 4 : p;
        const int32_t r = p[o.r] + q[o.r], g = p[o.g] + q[o.g], b = p[o.b] + q[o.b];
        st[4 * k] = uint16_t(CbCode(c, r, g, b));
        st[4 * k + 2] = uint16_t(CrCode(c, r, g, b));
    }
    for (int32_t i = w; i < groups * 6; ++i)
        st[2 * i + 1] = st[2 * w - 1];
    for (int32_t k = n; k < groups * 3; ++k)
        st[4 * k] = st[4 * n - 4], st[4 * k + 2] = st[4 * n - 2];
    PackStreamAvx2(st, groups, d);
    ZeroRest(d, groups, rowTotal);
}

PXR_AVX2 void PackAvx2(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, int32_t groups, uint8_t* d,
                       Scratch& t)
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
    PackStreamAvx2(st, groups, d);
}

// Two groups per register, one per lane: the three samples of each word
// apart, then luma and chroma picked out of them.
PXR_AVX2 inline void UnpackLanes(__m256i w, __m256i& yv, __m256i& cv)
{
    constexpr int8_t Z = -128;
    const __m256i m = _mm256_set1_epi32(0x3FF);
    const __m256i s0 = _mm256_and_si256(w, m), s1 = _mm256_and_si256(_mm256_srli_epi32(w, 10), m),
                  s2 = _mm256_and_si256(_mm256_srli_epi32(w, 20), m);
    const __m256i t01 = _mm256_packus_epi32(s0, s1); // s0 of the four words, then s1
    const __m256i t2 = _mm256_packus_epi32(s2, s2);
    // Y: s1 of word 0, s0 and s2 of word 1, s1 of word 2, s0 and s2 of word 3.
    const __m256i y01 = _mm256_setr_epi8(8, 9, 2, 3, Z, Z, 12, 13, 6, 7, Z, Z, Z, Z, Z, Z, 8, 9, 2, 3, Z, Z, 12, 13, 6,
                                         7, Z, Z, Z, Z, Z, Z);
    const __m256i y2 = _mm256_setr_epi8(Z, Z, Z, Z, 2, 3, Z, Z, Z, Z, 6, 7, Z, Z, Z, Z, Z, Z, Z, Z, 2, 3, Z, Z, Z, Z,
                                        6, 7, Z, Z, Z, Z);
    // Cb: s0 of word 0, s1 of word 1, s2 of word 2; Cr: s2 of word 0, s0 of
    // word 2, s1 of word 3; Cb in the low half, Cr in the high one.
    const __m256i c01 = _mm256_setr_epi8(0, 1, 10, 11, Z, Z, Z, Z, Z, Z, 4, 5, 14, 15, Z, Z, 0, 1, 10, 11, Z, Z, Z, Z,
                                         Z, Z, 4, 5, 14, 15, Z, Z);
    const __m256i c2 = _mm256_setr_epi8(Z, Z, Z, Z, 4, 5, Z, Z, 0, 1, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 4, 5, Z, Z, 0, 1,
                                        Z, Z, Z, Z, Z, Z);
    yv = _mm256_or_si256(_mm256_shuffle_epi8(t01, y01), _mm256_shuffle_epi8(t2, y2));
    cv = _mm256_or_si256(_mm256_shuffle_epi8(t01, c01), _mm256_shuffle_epi8(t2, c2));
}

// Each store writes a little past its group; the next group's store
// overwrites that, and the rows have room for the last one's.
PXR_AVX2 inline void StoreGroup(__m128i yv, __m128i cv, uint16_t* y, uint16_t* cb, uint16_t* cr)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y), yv);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cb), cv);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cr), _mm_unpackhi_epi64(cv, cv));
}

PXR_AVX2 void UnpackAvx2(const uint8_t* s, int32_t w, Scratch& t)
{
    const int32_t groups = (w + 5) / 6;
    uint16_t* y = t.a.data();
    uint16_t* cb = t.b.data() + 1;
    uint16_t* cr = t.c.data() + 1;
    int32_t g = 0;
    for (; g + 2 <= groups; g += 2) {
        __m256i yv, cv;
        UnpackLanes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16 * g)), yv, cv);
        StoreGroup(_mm256_castsi256_si128(yv), _mm256_castsi256_si128(cv), y + 6 * g, cb + 3 * g, cr + 3 * g);
        StoreGroup(_mm256_extracti128_si256(yv, 1), _mm256_extracti128_si256(cv, 1), y + 6 * g + 6, cb + 3 * g + 3,
                   cr + 3 * g + 3);
    }
    if (g < groups) {
        const __m128i one = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * g));
        __m256i yv, cv;
        UnpackLanes(_mm256_castsi128_si256(one), yv, cv);
        StoreGroup(_mm256_castsi256_si128(yv), _mm256_castsi256_si128(cv), y + 6 * g, cb + 3 * g, cr + 3 * g);
    }
}

// Four pairs of chroma upsampled over their eight pixels, less the 2048
// offset, as 32-bit lanes.
PXR_AVX2 inline __m256i Chroma8(const uint16_t* c, bool interpolate)
{
    const __m128i mid = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c));
    const __m128i three = _mm_add_epi16(mid, _mm_add_epi16(mid, mid));
    const __m128i left = interpolate ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c - 1)) : mid;
    const __m128i right = interpolate ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + 1)) : mid;
    const __m128i up = _mm_unpacklo_epi16(_mm_add_epi16(three, left), _mm_add_epi16(three, right));
    return _mm256_cvtepi16_epi32(_mm_sub_epi16(up, _mm_set1_epi16(2048)));
}

PXR_AVX2 void ToRgbAvx2(const uint8_t* s, int32_t w, bool interpolate, const YuvToRgb& c, RgbOrder o, uint8_t* d,
                        Scratch& t)
{
    UnpackAvx2(s, w, t);
    PadChroma(w, t);
    const int32_t n = (w + 1) / 2;
    const uint16_t* y = t.a.data();
    const uint16_t* cb = t.b.data() + 1;
    const uint16_t* cr = t.c.data() + 1;
    // (B B B B G G G G R R R R A A A A) per lane to the pixels' places.
    int8_t placeOf[32];
    const int ch[4] = {o.b, o.g, o.r, o.a >= 0 ? o.a : 3};
    for (int lane = 0; lane < 2; ++lane)
        for (int k = 0; k < 4; ++k)
            for (int p = 0; p < 4; ++p)
                placeOf[lane * 16 + 4 * p + ch[k]] = int8_t(4 * k + p);
    const __m256i place = Bytes(placeOf);
    const __m256i cy = _mm256_set1_epi32(4 * c.cy), crv = _mm256_set1_epi32(c.crv), cgu = _mm256_set1_epi32(c.cgu),
                  cgv = _mm256_set1_epi32(c.cgv), cbu = _mm256_set1_epi32(c.cbu);
    const __m256i off = _mm256_set1_epi32(64), rnd = _mm256_set1_epi32(1 << 19), opaque = _mm256_set1_epi32(255);
    int32_t x = 0;
    for (; x + 8 <= w; x += 8) {
        const __m256i l = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x)));
        const __m256i yy = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(l, off), cy), rnd);
        const __m256i u = Chroma8(cb + x / 2, interpolate), v = Chroma8(cr + x / 2, interpolate);
        const __m256i r = _mm256_srai_epi32(_mm256_add_epi32(yy, _mm256_mullo_epi32(crv, v)), 20);
        const __m256i g = _mm256_srai_epi32(
            _mm256_sub_epi32(_mm256_sub_epi32(yy, _mm256_mullo_epi32(cgu, u)), _mm256_mullo_epi32(cgv, v)), 20);
        const __m256i b = _mm256_srai_epi32(_mm256_add_epi32(yy, _mm256_mullo_epi32(cbu, u)), 20);
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_packs_epi32(b, g), _mm256_packs_epi32(r, opaque)); // clamps to 0..255
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x), _mm256_shuffle_epi8(bytes, place));
    }
    for (; x < w; ++x)
        RgbPixel(c, y[x], Upsampled(cb, n, x, interpolate), Upsampled(cr, n, x, interpolate), o, d + 4 * x);
}

bool DetectAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}
const bool kAvx2 = DetectAvx2();
#endif

} // namespace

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
}

bool HasVectorRows()
{
#ifdef PXR_V210_X86
    return kAvx2;
#else
    return false;
#endif
}

Rows Best() { return HasVectorRows() ? Rows::Vector : Rows::Plain; }

void FromRgb(Rows rows, const uint8_t* s, int32_t w, RgbOrder o, const RgbToYuv& c, uint8_t* d, int32_t rowTotal,
             Scratch& t)
{
#ifdef PXR_V210_X86
    if (rows == Rows::Vector && kAvx2)
        return FromRgbAvx2(s, w, o, c, d, rowTotal, t);
#endif
    FromRgbPlain(s, w, o, c, d, rowTotal, t);
}

void ToRgb(Rows rows, const uint8_t* s, int32_t w, bool interpolate, const YuvToRgb& c, RgbOrder o, uint8_t* d,
           Scratch& t)
{
#ifdef PXR_V210_X86
    if (rows == Rows::Vector && kAvx2)
        return ToRgbAvx2(s, w, interpolate, c, o, d, t);
#endif
    ToRgbPlain(s, w, interpolate, c, o, d, t);
}

void Pack(Rows rows, const uint16_t* y, const uint16_t* cb, const uint16_t* cr, int32_t groups, uint8_t* d,
          Scratch& t)
{
#ifdef PXR_V210_X86
    if (rows == Rows::Vector && kAvx2)
        return PackAvx2(y, cb, cr, groups, d, t);
#endif
    (void)t;
    PackPlain(y, cb, cr, groups, d);
}

} // namespace pxr::v210

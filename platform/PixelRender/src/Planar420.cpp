// Planar 4:2:0 to 8-bit RGB in 16-bit fixed point.
//
// Output rows go in pairs (2j+1, 2j+2), which lie between chroma rows j
// and j+1 and take them weighted 3:1 and 1:3. Each chroma row's colour
// terms (what U and V add to R, G and B, already upsampled across) are
// worked out once, in the same sweep as the first pair that needs them,
// and kept for the next pair: two rows of terms (one, each block's read
// before it is replaced, in the AVX-512 rows) are all the state. Terms
// are kept at 8 times their code value and sums at 32 times, which keeps
// every value inside 16 bits and within a fifth of a code value of the
// float path.
//
// The portable rows are plain loops; on x86 an AVX2 or AVX-512 version of
// the same arithmetic, giving the same bytes, is chosen at run time.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "Planar420.h"
#include "PixelRender/CpuCap.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PXR_X86 1
#endif
#ifdef __SSE2__
#define PXR_SSE2 1
#endif

namespace pxr {
namespace {

// Multipliers are multiples of 4 so that the chroma offset (h32 - 16384)
// can be folded into the bias exactly.
struct Coeffs {
    int32_t ky;             // luma: (y * ky) >> 8 is 32 y 255 / 219; the offset is in the biases
    int32_t rv, gu, gv, bu; // chroma: (h * k) >> 16, h = 128 times the upsampled code
    int32_t br, bg, bb;     // offsets of the R, G and B terms
};

Coeffs MakeCoeffs(bool bt709)
{
    const Matrix m = MatrixFor(bt709);
    const double k = 255.0 / 224.0;
    auto q = [](double v) { return int32_t(4 * std::lround(v * 1024)); };
    Coeffs c;
    c.ky = int32_t(std::lround(255.0 / 219.0 * 32 * 256));
    c.rv = q(k * 2 * (1 - m.kr));
    c.gu = q(k * 2 * (1 - m.kb) * m.kb / m.kg);
    c.gv = q(k * 2 * (1 - m.kr) * m.kr / m.kg);
    c.bu = q(k * 2 * (1 - m.kb));
    // Per term: -(32 * 16 * 255 / 219) / 4 for the luma offset, +4 for
    // rounding, and about half a unit for each truncated product.
    const int32_t base = -144;
    c.br = base - c.rv / 4;
    c.bg = base + 1 + c.gu / 4 + c.gv / 4;
    c.bb = base - c.bu / 4;
    return c;
}

const Coeffs kCoeffs601 = MakeCoeffs(false), kCoeffs709 = MakeCoeffs(true);

// ---- Portable rows: terms in three plain arrays of the row's width.

// c is a padded chroma row: c[-1] and c[n...] repeat the edge samples.
// Every value fits 16 bits (h below 2^15, the multipliers too), so the
// loops run in 16-bit lanes: (h * k) >> 16 is the high half of a product,
// and the pixels of a pair take their neighbours without a branch.
void TermsPortable(const uint8_t* __restrict u, const uint8_t* __restrict v, int32_t w, bool interp, const Coeffs& k,
                   int16_t* __restrict t, [[maybe_unused]] bool sse2)
{
    int16_t* __restrict tr = t;
    int16_t* __restrict tg = t + w;
    int16_t* __restrict tb = t + 2 * w;
    const int16_t rv = int16_t(k.rv), gu = int16_t(k.gu), gv = int16_t(k.gv), bu = int16_t(k.bu);
    const int16_t br = int16_t(k.br), bg = int16_t(k.bg), bb = int16_t(k.bb);
    // Pixel x's samples: its own (c = x / 2) and, interpolating, the one
    // before (even x) or after (odd x), at 96 and 32 (128 alone otherwise).
    const int32_t near = interp ? 1 : 0, pairs = w / 2;
    const uint8_t* __restrict ub = u - near;
    const uint8_t* __restrict ua = u + near;
    const uint8_t* __restrict vb = v - near;
    const uint8_t* __restrict va = v + near;
    int32_t c0 = 0;
#ifdef PXR_SSE2
    // Eight pairs at a time, the even and odd pixels' terms interleaved.
    if (sse2) {
        const __m128i z = _mm_setzero_si128();
        const __m128i k96 = _mm_set1_epi16(96), k32 = _mm_set1_epi16(32);
        const __m128i mrv = _mm_set1_epi16(rv), mgu = _mm_set1_epi16(gu), mgv = _mm_set1_epi16(gv),
                      mbu = _mm_set1_epi16(bu);
        const __m128i mbr = _mm_set1_epi16(br), mbg = _mm_set1_epi16(bg), mbb = _mm_set1_epi16(bb);
        auto ld = [&](const uint8_t* p) {
            return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), z);
        };
        auto st = [](int16_t* p, __m128i even, __m128i odd) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi16(even, odd));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), _mm_unpackhi_epi16(even, odd));
        };
        for (; c0 + 8 <= pairs; c0 += 8) {
            const __m128i cu = _mm_mullo_epi16(ld(u + c0), k96), cv = _mm_mullo_epi16(ld(v + c0), k96);
            const __m128i hu0 = _mm_add_epi16(cu, _mm_mullo_epi16(ld(ub + c0), k32));
            const __m128i hv0 = _mm_add_epi16(cv, _mm_mullo_epi16(ld(vb + c0), k32));
            const __m128i hu1 = _mm_add_epi16(cu, _mm_mullo_epi16(ld(ua + c0), k32));
            const __m128i hv1 = _mm_add_epi16(cv, _mm_mullo_epi16(ld(va + c0), k32));
            st(tr + 2 * c0, _mm_add_epi16(_mm_mulhi_epi16(hv0, mrv), mbr),
               _mm_add_epi16(_mm_mulhi_epi16(hv1, mrv), mbr));
            st(tg + 2 * c0, _mm_sub_epi16(_mm_sub_epi16(mbg, _mm_mulhi_epi16(hu0, mgu)), _mm_mulhi_epi16(hv0, mgv)),
               _mm_sub_epi16(_mm_sub_epi16(mbg, _mm_mulhi_epi16(hu1, mgu)), _mm_mulhi_epi16(hv1, mgv)));
            st(tb + 2 * c0, _mm_add_epi16(_mm_mulhi_epi16(hu0, mbu), mbb),
               _mm_add_epi16(_mm_mulhi_epi16(hu1, mbu), mbb));
        }
    }
#endif
    for (int32_t c = c0; c < pairs; ++c) {
        const int32_t cu = 96 * u[c], cv = 96 * v[c];
        const int16_t hu0 = int16_t(cu + 32 * ub[c]), hv0 = int16_t(cv + 32 * vb[c]);
        const int16_t hu1 = int16_t(cu + 32 * ua[c]), hv1 = int16_t(cv + 32 * va[c]);
        tr[2 * c] = int16_t(int16_t((int32_t(hv0) * rv) >> 16) + br);
        tr[2 * c + 1] = int16_t(int16_t((int32_t(hv1) * rv) >> 16) + br);
        tg[2 * c] = int16_t(bg - int16_t((int32_t(hu0) * gu) >> 16) - int16_t((int32_t(hv0) * gv) >> 16));
        tg[2 * c + 1] = int16_t(bg - int16_t((int32_t(hu1) * gu) >> 16) - int16_t((int32_t(hv1) * gv) >> 16));
        tb[2 * c] = int16_t(int16_t((int32_t(hu0) * bu) >> 16) + bb);
        tb[2 * c + 1] = int16_t(int16_t((int32_t(hu1) * bu) >> 16) + bb);
    }
    if (w & 1) {
        const int32_t c = pairs, x = w - 1;
        const int16_t hu = int16_t(96 * u[c] + 32 * ub[c]), hv = int16_t(96 * v[c] + 32 * vb[c]);
        tr[x] = int16_t(int16_t((int32_t(hv) * rv) >> 16) + br);
        tg[x] = int16_t(bg - int16_t((int32_t(hu) * gu) >> 16) - int16_t((int32_t(hv) * gv) >> 16));
        tb[x] = int16_t(int16_t((int32_t(hu) * bu) >> 16) + bb);
    }
}

// One output row from the terms of the chroma rows above (a) and below
// (b): the upper row of the pair weighs a 3 to 1, the lower b.
template <bool Argb, bool Interp, bool Lower>
void RowPortable(const uint8_t* __restrict y, const int16_t* __restrict a, const int16_t* __restrict b, int32_t w,
                 const Coeffs& k, uint8_t* __restrict d, int32_t from = 0)
{
    constexpr int R = Argb ? 1 : 2, G = Argb ? 2 : 1, B = Argb ? 3 : 0, A = Argb ? 0 : 3;
    // (y * ky) >> 8 as the high half of (y * 128) * (2 ky).
    const int16_t ky2 = int16_t(2 * k.ky);
    auto mix = [](int16_t ta, int16_t tb) {
        return int16_t(Interp ? (Lower ? ta + 3 * tb : 3 * ta + tb) : 4 * (Lower ? tb : ta));
    };
    auto clip = [](int16_t v) {
        const int16_t s = int16_t(v >> 5);
        return uint8_t(s < 0 ? 0 : s > 255 ? 255 : s);
    };
    for (int32_t x = from; x < w; ++x) {
        const int16_t l = int16_t((int32_t(int16_t(y[x] << 7)) * ky2) >> 16);
        const uint32_t r = clip(int16_t(l + mix(a[x], b[x])));
        const uint32_t g = clip(int16_t(l + mix(a[w + x], b[w + x])));
        const uint32_t bl = clip(int16_t(l + mix(a[2 * w + x], b[2 * w + x])));
        const uint32_t px = r << (8 * R) | g << (8 * G) | bl << (8 * B) | 255u << (8 * A);
        std::memcpy(d + 4 * x, &px, 4);
    }
}

// Output rows from the terms of the chroma rows above (a) and below (b).
#ifdef PXR_SSE2
// The rows above in SSE2, which every x86-64 processor has: sixteen pixels
// of both rows a step, the same 16-bit operations (3a + b and a + 3b as
// a + b plus twice the one; sums wrap alike in any order), so the same
// bytes. Returns the pixels done.
template <bool Argb, bool Interp>
int32_t StepSse2(const uint8_t* __restrict y0, const uint8_t* __restrict y1, const int16_t* __restrict a,
                 const int16_t* __restrict b, int32_t w, const Coeffs& k, uint8_t* __restrict d0,
                 uint8_t* __restrict d1)
{
    const __m128i z = _mm_setzero_si128(), ky = _mm_set1_epi16(int16_t(k.ky)), alpha = _mm_set1_epi8(-1);
    auto ld = [](const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    // Upper and lower row's mix of the terms of 8 pixels.
    auto mix = [](__m128i ta, __m128i tb, __m128i& up, __m128i& lo) {
        if constexpr (Interp) {
            const __m128i s = _mm_add_epi16(ta, tb);
            up = _mm_add_epi16(s, _mm_add_epi16(ta, ta));
            lo = _mm_add_epi16(s, _mm_add_epi16(tb, tb));
        } else {
            up = _mm_slli_epi16(ta, 2);
            lo = _mm_slli_epi16(tb, 2);
        }
    };
    // Luma of 16 pixels: the unsigned high halves of (y << 8) times ky, the
    // same values as the plain rows' (y << 7) times 2 ky with no shift.
    auto luma = [&](const uint8_t* y, __m128i& lLo, __m128i& lHi) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
        lLo = _mm_mulhi_epu16(_mm_unpacklo_epi8(z, v), ky);
        lHi = _mm_mulhi_epu16(_mm_unpackhi_epi8(z, v), ky);
    };
    auto put = [&](uint8_t* d, __m128i r, __m128i g, __m128i bl) {
        __m128i p0, p1, p2, p3;
        if constexpr (Argb) {
            const __m128i ar0 = _mm_unpacklo_epi8(alpha, r), ar1 = _mm_unpackhi_epi8(alpha, r);
            const __m128i gb0 = _mm_unpacklo_epi8(g, bl), gb1 = _mm_unpackhi_epi8(g, bl);
            p0 = _mm_unpacklo_epi16(ar0, gb0), p1 = _mm_unpackhi_epi16(ar0, gb0);
            p2 = _mm_unpacklo_epi16(ar1, gb1), p3 = _mm_unpackhi_epi16(ar1, gb1);
        } else {
            const __m128i bg0 = _mm_unpacklo_epi8(bl, g), bg1 = _mm_unpackhi_epi8(bl, g);
            const __m128i ra0 = _mm_unpacklo_epi8(r, alpha), ra1 = _mm_unpackhi_epi8(r, alpha);
            p0 = _mm_unpacklo_epi16(bg0, ra0), p1 = _mm_unpackhi_epi16(bg0, ra0);
            p2 = _mm_unpacklo_epi16(bg1, ra1), p3 = _mm_unpackhi_epi16(bg1, ra1);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), p0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), p1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), p2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 48), p3);
    };
    auto chan = [](__m128i l, __m128i m) { return _mm_srai_epi16(_mm_add_epi16(l, m), 5); };
    int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        __m128i l0a, l0b, l1a, l1b;
        luma(y0 + x, l0a, l0b);
        luma(y1 + x, l1a, l1b);
        __m128i out[2][3];
        for (int c = 0; c < 3; ++c) {
            __m128i ua, la, ub2, lb2;
            mix(ld(a + c * w + x), ld(b + c * w + x), ua, la);
            mix(ld(a + c * w + x + 8), ld(b + c * w + x + 8), ub2, lb2);
            out[0][c] = _mm_packus_epi16(chan(l0a, ua), chan(l0b, ub2));
            out[1][c] = _mm_packus_epi16(chan(l1a, la), chan(l1b, lb2));
        }
        put(d0 + 4 * x, out[0][0], out[0][1], out[0][2]);
        put(d1 + 4 * x, out[1][0], out[1][1], out[1][2]);
    }
    return x;
}
#endif

template <bool Argb, bool Interp, bool Sse2>
void StepPortable(const uint8_t* y0, const uint8_t* y1, const int16_t* a, const int16_t* b, int32_t w, const Coeffs& k,
                  uint8_t* d0, uint8_t* d1)
{
    int32_t x = 0;
#ifdef PXR_SSE2
    if constexpr (Sse2) {
        x = StepSse2<Argb, Interp>(y0, y1, a, b, w, k, d0, d1);
        if (x == w)
            return;
    }
#endif
    // The rest of the row: the terms' rows keep their width apart.
    RowPortable<Argb, Interp, false>(y0, a, b, w, k, d0, x);
    RowPortable<Argb, Interp, true>(y1, a, b, w, k, d1, x);
}

#ifdef PXR_X86
// ---- SIMD rows. A block is 8 pixels per 128-bit lane: R, G and B terms of
// 16-bit lanes in an order that lets the final byte interleave store
// straight to memory (lane i holds pixels 4i..4i+3 and 4L+4i..4L+4i+3, L
// lanes; the AVX-512 rows keep their pixels in order instead). Each step
// handles two blocks of two rows: it works out the lower chroma row's
// terms, stores them for the next pair, and reads the upper row's from the
// last pair.

// Chroma byte index (from c[k0 - 1]) of pixel p's nearest and next sample.
constexpr int PairIndex(int p, bool interp, bool second)
{
    const int c = p >> 1;
    if (!second || !interp)
        return c + 1;
    return (p & 1) ? c + 2 : c;
}

// Pixel of element e of lane i in a block of lanes lanes.
constexpr int PixelOf(int lanes, int i, int e) { return e < 4 ? 4 * i + e : 4 * lanes + 4 * i + (e - 4); }

template <int Lanes>
constexpr void PairIndices(bool interp, int8_t* idx)
{
    for (int i = 0; i < Lanes; ++i)
        for (int e = 0; e < 8; ++e) {
            const int p = PixelOf(Lanes, i, e);
            // AVX2 shuffles within each lane of one broadcast window; AVX-512
            // permutes across the whole window.
            idx[16 * i + 2 * e] = int8_t(PairIndex(p, interp, false));
            idx[16 * i + 2 * e + 1] = int8_t(PairIndex(p, interp, true));
        }
}

#define PXR_AVX2 __attribute__((target("avx2")))

// steps vector steps that read chroma from u and v.
struct ChromaRun {
    const uint8_t* u;
    const uint8_t* v;
    int32_t steps;
};

struct Avx2Consts {
    __m256i shuf, wts, rv, gu, gv, bu, br, bg, bb, ky, luma;
};

// The AVX2 rows' byte picks, made when the library is built: the chroma
// samples of a whole step when chroma is repeated (below), the chroma
// pairs of a block when it is interpolated, then the luma picks.
struct alignas(32) Picks2 {
    int8_t b[3][32];
};
constexpr Picks2 MakePicks2()
{
    Picks2 r{};
    // A step's 16 samples as c << 8, lane i's word w holding sample
    // 4 (w / 2) + 2 i + w % 2: the low and high halves of each lane,
    // doubled by unpacks, are then the two blocks' samples in their pixel
    // order.
    for (int i = 0; i < 2; ++i)
        for (int w = 0; w < 8; ++w) {
            r.b[0][16 * i + 2 * w] = -128;
            r.b[0][16 * i + 2 * w + 1] = int8_t(4 * (w / 2) + 2 * i + w % 2);
        }
    PairIndices<2>(true, r.b[1]);
    // 16 luma bytes in both lanes to y << 8 in the block's pixel order.
    for (int i = 0; i < 2; ++i)
        for (int e = 0; e < 8; ++e) {
            r.b[2][16 * i + 2 * e] = -128;
            r.b[2][16 * i + 2 * e + 1] = int8_t(PixelOf(2, i, e));
        }
    return r;
}
constexpr Picks2 kPicks2 = MakePicks2();

// With chroma repeated the samples come as c << 8, twice 128 c, so the
// chroma multipliers are halved (they are multiples of 4) and taken as
// unsigned: the same products, and no weighted add.
PXR_AVX2 Avx2Consts MakeAvx2(bool interp, const Coeffs& k)
{
    const int d = interp ? 1 : 2;
    return {_mm256_load_si256(reinterpret_cast<const __m256i*>(kPicks2.b[interp ? 1 : 0])),
            _mm256_set1_epi16(int16_t(96 | 32 << 8)),
            _mm256_set1_epi16(int16_t(k.rv / d)),
            _mm256_set1_epi16(int16_t(k.gu / d)),
            _mm256_set1_epi16(int16_t(k.gv / d)),
            _mm256_set1_epi16(int16_t(k.bu / d)),
            _mm256_set1_epi16(int16_t(k.br)),
            _mm256_set1_epi16(int16_t(k.bg)),
            _mm256_set1_epi16(int16_t(k.bb)),
            _mm256_set1_epi16(int16_t(k.ky)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(kPicks2.b[2]))};
}

PXR_AVX2 inline __m256i Ld2(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
PXR_AVX2 inline void St2(int16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Chroma at 128 times its code: a block's pixels from c[k0 - 1] when
// interpolated.
PXR_AVX2 inline __m256i Up2(const uint8_t* c, const Avx2Consts& q)
{
    const __m256i s = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)));
    return _mm256_maddubs_epi16(_mm256_shuffle_epi8(s, q.shuf), q.wts);
}

// A step's 16 chroma samples from c[k0] as c << 8, for chroma repeated.
PXR_AVX2 inline __m256i Repeated2(const uint8_t* c, const Avx2Consts& q)
{
    const __m256i s = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)));
    return _mm256_shuffle_epi8(s, q.shuf);
}

// One block's luma from its 16 bytes, scaled as the terms are.
PXR_AVX2 inline __m256i Luma2(const uint8_t* y, const Avx2Consts& q)
{
    const __m256i s = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)));
    return _mm256_mulhi_epu16(_mm256_shuffle_epi8(s, q.luma), q.ky);
}

// A sum at 32 times its code value to the code. A shift needs no constant:
// the register the multiplier by 2^11 took keeps one of the rows' constants
// that were otherwise read from memory at each use, and the loads count
// more here than the shuffle ports' load.
PXR_AVX2 inline __m256i Out2(__m256i s) { return _mm256_srai_epi16(s, 5); }

// Streamed past the caches (to aligned rows) when the picture is too large
// to stay in them.
template <bool Stream>
PXR_AVX2 inline void Put2(uint8_t* d, __m256i v)
{
    if (Stream)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(d), v);
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v);
}

// Both rows' sums (upper u, lower l) to 16 pixels of each row. Each pack
// takes one channel of both rows and alpha needs none, which makes three
// packs where a row at a time takes four. With k (2^11 in each lane) the
// sums are brought down as the high halves of products with it, the same
// values as the shift: the rows with chroma repeated have the shuffle
// ports full and the multipliers half idle.
template <bool Argb, bool Stream>
PXR_AVX2 inline void StoreRows2(__m256i ur, __m256i ug, __m256i ub, __m256i lr, __m256i lg, __m256i lb, uint8_t* d0,
                                uint8_t* d1, const __m256i* k = nullptr)
{
    const __m256i ff = _mm256_set1_epi8(-1);
    auto out = [k](__m256i v) PXR_AVX2 { return k ? _mm256_mulhi_epi16(v, *k) : Out2(v); };
    const __m256i r = _mm256_packus_epi16(out(ur), out(lr)), g = _mm256_packus_epi16(out(ug), out(lg)),
                  b = _mm256_packus_epi16(out(ub), out(lb));
    // Byte pairs in memory order: first and second pair of the upper row
    // (p0, q0) and of the lower row (p1, q1).
    __m256i p0, q0, p1, q1;
    if (Argb) {
        p0 = _mm256_unpacklo_epi8(ff, r), p1 = _mm256_unpackhi_epi8(ff, r);
        q0 = _mm256_unpacklo_epi8(g, b), q1 = _mm256_unpackhi_epi8(g, b);
    } else {
        p0 = _mm256_unpacklo_epi8(b, g), p1 = _mm256_unpackhi_epi8(b, g);
        q0 = _mm256_unpacklo_epi8(r, ff), q1 = _mm256_unpackhi_epi8(r, ff);
    }
    Put2<Stream>(d0, _mm256_unpacklo_epi16(p0, q0));
    Put2<Stream>(d0 + 32, _mm256_unpackhi_epi16(p0, q0));
    Put2<Stream>(d1, _mm256_unpacklo_epi16(p1, q1));
    Put2<Stream>(d1 + 32, _mm256_unpackhi_epi16(p1, q1));
}

template <bool Argb, bool Interp, bool Stream>
PXR_AVX2 inline void Block2(__m256i l0, __m256i l1, __m256i hu, __m256i hv, const int16_t* a, int16_t* b,
                            const Avx2Consts& q, uint8_t* d0, uint8_t* d1)
{
    const __m256i nr = _mm256_add_epi16(_mm256_mulhi_epi16(hv, q.rv), q.br);
    const __m256i ng =
        _mm256_sub_epi16(_mm256_sub_epi16(q.bg, _mm256_mulhi_epi16(hu, q.gu)), _mm256_mulhi_epi16(hv, q.gv));
    const __m256i nb = _mm256_add_epi16(_mm256_mulhi_epi16(hu, q.bu), q.bb);
    St2(b, nr);
    St2(b + 16, ng);
    St2(b + 32, nb);
    const __m256i ar = Ld2(a), ag = Ld2(a + 16), ab = Ld2(a + 32);
    __m256i ur, ug, ub, lr, lg, lb;
    if (Interp) {
        // 3a + n and a + 3n with the three as a multiply, which the
        // compiler would turn into a shift and an add: the multiplier's
        // ports have room, the shuffle ports (shifts too) have none.
        __m256i three = _mm256_set1_epi16(3);
        asm("" : "+x"(three));
        ur = _mm256_add_epi16(_mm256_add_epi16(l0, nr), _mm256_mullo_epi16(ar, three));
        ug = _mm256_add_epi16(_mm256_add_epi16(l0, ng), _mm256_mullo_epi16(ag, three));
        ub = _mm256_add_epi16(_mm256_add_epi16(l0, nb), _mm256_mullo_epi16(ab, three));
        lr = _mm256_add_epi16(_mm256_add_epi16(l1, ar), _mm256_mullo_epi16(nr, three));
        lg = _mm256_add_epi16(_mm256_add_epi16(l1, ag), _mm256_mullo_epi16(ng, three));
        lb = _mm256_add_epi16(_mm256_add_epi16(l1, ab), _mm256_mullo_epi16(nb, three));
    } else {
        ur = _mm256_add_epi16(l0, _mm256_slli_epi16(ar, 2)), ug = _mm256_add_epi16(l0, _mm256_slli_epi16(ag, 2)),
        ub = _mm256_add_epi16(l0, _mm256_slli_epi16(ab, 2));
        lr = _mm256_add_epi16(l1, _mm256_slli_epi16(nr, 2)), lg = _mm256_add_epi16(l1, _mm256_slli_epi16(ng, 2)),
        lb = _mm256_add_epi16(l1, _mm256_slli_epi16(nb, 2));
    }
    StoreRows2<Argb, Stream>(ur, ug, ub, lr, lg, lb, d0, d1);
}

// One step of two blocks, the first block's chroma (hu, hv) upsampled
// already; all but the last step of a run upsample the next one's.
template <bool Argb, bool Interp, bool Stream, bool Last>
PXR_AVX2 inline void Step2(const uint8_t* ya, const uint8_t* yb, const uint8_t* u, const uint8_t* v, __m256i& hu,
                           __m256i& hv, const int16_t* a, int16_t* b, const Avx2Consts& q, uint8_t* d0, uint8_t* d1)
{
    const __m256i hu1 = Up2(u + 7, q), hv1 = Up2(v + 7, q);
    Block2<Argb, Interp, Stream>(Luma2(ya, q), Luma2(yb, q), hu, hv, a, b, q, d0, d1);
    if (!Last)
        hu = Up2(u + 15, q), hv = Up2(v + 15, q);
    Block2<Argb, Interp, Stream>(Luma2(ya + 16, q), Luma2(yb + 16, q), hu1, hv1, a + 48, b + 48, q, d0 + 64, d1 + 64);
}

// One step with chroma repeated, both rows from one chroma row (u and v,
// the step's own samples): each pixel pair shares its sample, so the
// step's 16 samples are upsampled and made into terms once, not once per
// pixel, and each term doubled into its two pixels by an unpack. The rows
// weigh the terms by 4 alone, so the terms are taken times 4, and they
// stay in registers: no row of terms.
template <bool Argb, bool Stream>
PXR_AVX2 inline void StepRepeat2(const uint8_t* ya, const uint8_t* yb, const uint8_t* u, const uint8_t* v,
                                 const Avx2Consts& q, uint8_t* d0, uint8_t* d1)
{
    const __m256i hu = Repeated2(u, q), hv = Repeated2(v, q);
    const __m256i nr = _mm256_slli_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(hv, q.rv), q.br), 2);
    const __m256i ng = _mm256_slli_epi16(
        _mm256_sub_epi16(_mm256_sub_epi16(q.bg, _mm256_mulhi_epu16(hu, q.gu)), _mm256_mulhi_epu16(hv, q.gv)), 2);
    const __m256i nb = _mm256_slli_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(hu, q.bu), q.bb), 2);
    const __m256i n[2][3] = {
        {_mm256_unpacklo_epi16(nr, nr), _mm256_unpacklo_epi16(ng, ng), _mm256_unpacklo_epi16(nb, nb)},
        {_mm256_unpackhi_epi16(nr, nr), _mm256_unpackhi_epi16(ng, ng), _mm256_unpackhi_epi16(nb, nb)}};
    __m256i k = _mm256_set1_epi16(2048);
    asm("" : "+x"(k)); // one register, not a load at each use
    for (int h = 0; h < 2; ++h) {
        const __m256i l0 = Luma2(ya + 16 * h, q), l1 = Luma2(yb + 16 * h, q);
        StoreRows2<Argb, Stream>(_mm256_add_epi16(l0, n[h][0]), _mm256_add_epi16(l0, n[h][1]),
                                 _mm256_add_epi16(l0, n[h][2]), _mm256_add_epi16(l1, n[h][0]),
                                 _mm256_add_epi16(l1, n[h][1]), _mm256_add_epi16(l1, n[h][2]), d0 + 64 * h, d1 + 64 * h,
                                 &k);
    }
}

// Steps of 32 pixels of two rows, in runs that each read chroma from a
// place of their own; a and b may be the same row of terms (chroma
// repeated takes none: both rows are of one chroma row, see Converter).
// One call a row pair: the constants are set up once.
template <bool Argb, bool Interp, bool Stream>
PXR_AVX2 void StepAvx2(const uint8_t* y0, const uint8_t* y1, const ChromaRun* runs, int32_t count, const int16_t* a,
                       int16_t* b, const Coeffs& k, uint8_t* d0, uint8_t* d1)
{
    const Avx2Consts q = MakeAvx2(Interp, k);
    if constexpr (!Interp) {
        for (const ChromaRun* r = runs; r < runs + count; ++r)
            for (int32_t s = 0; s < r->steps; ++s, y0 += 32, y1 += 32, d0 += 128, d1 += 128)
                StepRepeat2<Argb, Stream>(y0, y1, r->u + 16 * s, r->v + 16 * s, q, d0, d1);
        return;
    }
    for (const ChromaRun* r = runs; r < runs + count; ++r) {
        const uint8_t* u = r->u;
        const uint8_t* v = r->v;
        const int32_t steps = r->steps;
        if (steps <= 0)
            continue;
        // Each block's chroma is upsampled a block ahead of its sums, so
        // that its multiplies overlap the block before.
        __m256i hu = Up2(u - 1, q), hv = Up2(v - 1, q);
        int32_t s = 0;
        for (; s + 1 < steps; ++s, a += 96, b += 96, u += 16, v += 16, d0 += 128, d1 += 128)
            Step2<Argb, Interp, Stream, false>(y0 + 32 * s, y1 + 32 * s, u, v, hu, hv, a, b, q, d0, d1);
        Step2<Argb, Interp, Stream, true>(y0 + 32 * s, y1 + 32 * s, u, v, hu, hv, a, b, q, d0, d1);
        a += 96, b += 96, d0 += 128, d1 += 128;
        y0 += 32 * steps, y1 += 32 * steps;
    }
}

// Masked forms throughout: the plain ones trip a false warning in g++ 12.
#define PXR_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// The AVX-512 rows keep a block's 32 pixels in order, one to a 16-bit
// lane, and a step is two blocks. Their byte picks, made when the library
// is built: the chroma pairs of each interpolation, a step's luma bytes to
// y << 8 of either block, and the packed sums to each order's pixels.
struct alignas(64) Picks4 {
    int8_t pair[2][64];
    int8_t luma[2][64];
    uint8_t out[2][2][2][64]; // [argb][row][half of the block]
};
constexpr Picks4 MakePicks4()
{
    Picks4 r{};
    for (int i = 0; i < 2; ++i)
        for (int p = 0; p < 32; ++p) {
            r.pair[i][2 * p] = int8_t(PairIndex(p, i == 1, false));
            r.pair[i][2 * p + 1] = int8_t(PairIndex(p, i == 1, true));
            r.luma[i][2 * p] = 0;
            r.luma[i][2 * p + 1] = int8_t(32 * i + p);
        }
    // The sums pack to (B0, G0), (R0, B1) and (G1, R1), row 0 the upper:
    // the upper row's pixels pick from the first two packs, the lower
    // row's from the last two. Where the pick keeps its own byte, that is
    // the alpha, 255.
    for (int argb = 0; argb < 2; ++argb)
        for (int row = 0; row < 2; ++row)
            for (int half = 0; half < 2; ++half)
                for (int e = 0; e < 64; ++e) {
                    const int p = 16 * half + e / 4, c = e % 4;
                    const int ch = argb ? (c == 0 ? 3 : 3 - c) : c; // 0 B, 1 G, 2 R, 3 alpha
                    uint8_t pick = 255;
                    if (ch < 3) {
                        const int w = 3 * row + ch; // of B0 G0 R0 B1 G1 R1
                        pick = uint8_t(64 * (w / 2 - row) + 16 * (p / 8) + 8 * (w % 2) + p % 8);
                    }
                    r.out[argb][row][half][e] = pick;
                }
    return r;
}
constexpr Picks4 kPicks4 = MakePicks4();

struct Avx512Consts {
    __m512i pair, wts, rv, gu, gv, bu, br, bg, bb, ky, luma0, luma1, out00, out01, out10, out11;
};

PXR_AVX512 inline __m512i Ld512(const void* p) { return _mm512_load_si512(p); }

template <bool Argb>
PXR_AVX512 Avx512Consts MakeAvx512(bool interp, const Coeffs& k)
{
    const auto& o = kPicks4.out[Argb ? 1 : 0];
    return {Ld512(kPicks4.pair[interp ? 1 : 0]),
            _mm512_set1_epi16(int16_t(96 | 32 << 8)),
            _mm512_set1_epi16(int16_t(k.rv)),
            _mm512_set1_epi16(int16_t(k.gu)),
            _mm512_set1_epi16(int16_t(k.gv)),
            _mm512_set1_epi16(int16_t(k.bu)),
            _mm512_set1_epi16(int16_t(k.br)),
            _mm512_set1_epi16(int16_t(k.bg)),
            _mm512_set1_epi16(int16_t(k.bb)),
            _mm512_set1_epi16(int16_t(k.ky)),
            Ld512(kPicks4.luma[0]),
            Ld512(kPicks4.luma[1]),
            Ld512(o[0][0]),
            Ld512(o[0][1]),
            Ld512(o[1][0]),
            Ld512(o[1][1])};
}

PXR_AVX512 inline __m512i Ld4(const int16_t* p) { return _mm512_loadu_si512(p); }

PXR_AVX512 inline __m512i Up4(const uint8_t* c, const Avx512Consts& q)
{
    // A 32-byte load: the picks take none of the upper half.
    const __m512i s = _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c)));
    return _mm512_maddubs_epi16(_mm512_maskz_permutexvar_epi8(~0ull, q.pair, s), q.wts);
}

// One block's luma, scaled as the terms are, from a step's 64 bytes.
PXR_AVX512 inline __m512i Luma4(__m512i y, __m512i pick, const Avx512Consts& q)
{
    return _mm512_mulhi_epu16(_mm512_maskz_permutexvar_epi8(0xAAAAAAAAAAAAAAAAull, pick, y), q.ky);
}

PXR_AVX512 inline __m512i Out4(__m512i s) { return _mm512_srai_epi16(s, 5); }

template <bool Stream>
PXR_AVX512 inline void Put4(uint8_t* d, __m512i v)
{
    if (Stream)
        _mm512_stream_si512(reinterpret_cast<__m512i*>(d), v);
    else
        _mm512_storeu_si512(d, v);
}

// Both rows' sums (upper u, lower l) to 32 pixels of each row: three packs
// and one two-table pick for each 16 pixels, which also sets the alpha.
template <bool Argb, bool Stream>
PXR_AVX512 inline void Store4(__m512i ub, __m512i ug, __m512i ur, __m512i lb, __m512i lg, __m512i lr,
                              const Avx512Consts& q, uint8_t* d0, uint8_t* d1)
{
    constexpr __mmask64 rgb = Argb ? 0xEEEEEEEEEEEEEEEEull : 0x7777777777777777ull;
    const __m512i p0 = _mm512_packus_epi16(Out4(ub), Out4(ug)), p1 = _mm512_packus_epi16(Out4(ur), Out4(lb)),
                  p2 = _mm512_packus_epi16(Out4(lg), Out4(lr));
    Put4<Stream>(d0, _mm512_mask2_permutex2var_epi8(p0, q.out00, rgb, p1));
    Put4<Stream>(d0 + 64, _mm512_mask2_permutex2var_epi8(p0, q.out01, rgb, p1));
    Put4<Stream>(d1, _mm512_mask2_permutex2var_epi8(p1, q.out10, rgb, p2));
    Put4<Stream>(d1 + 64, _mm512_mask2_permutex2var_epi8(p1, q.out11, rgb, p2));
}

// Luma l, x and three times t.
PXR_AVX512 inline __m512i Sum4(__m512i l, __m512i x, __m512i t, __m512i three)
{
    return _mm512_add_epi16(_mm512_add_epi16(l, x), _mm512_mullo_epi16(t, three));
}
PXR_AVX512 inline __m512i Four4(__m512i l, __m512i t) { return _mm512_add_epi16(l, _mm512_slli_epi16(t, 2)); }

// a is the upper chroma row's terms, which the lower row's replace in place
// (one row of terms stays in the first level cache beside the rows being
// written, where two did not); without a (Fresh), both rows take the new
// terms.
template <bool Argb, bool Interp, bool Stream, bool Fresh>
PXR_AVX512 inline void Block4(__m512i l0, __m512i l1, __m512i hu, __m512i hv, int16_t* a, const Avx512Consts& q,
                              uint8_t* d0, uint8_t* d1)
{
    const __m512i nr = _mm512_add_epi16(_mm512_mulhi_epi16(hv, q.rv), q.br);
    const __m512i ng =
        _mm512_sub_epi16(_mm512_sub_epi16(q.bg, _mm512_mulhi_epi16(hu, q.gu)), _mm512_mulhi_epi16(hv, q.gv));
    const __m512i nb = _mm512_add_epi16(_mm512_mulhi_epi16(hu, q.bu), q.bb);
    const __m512i ar = Fresh ? nr : Ld4(a), ag = Fresh ? ng : Ld4(a + 32), ab = Fresh ? nb : Ld4(a + 64);
    _mm512_storeu_si512(a, nr);
    _mm512_storeu_si512(a + 32, ng);
    _mm512_storeu_si512(a + 64, nb);
    if (Interp) {
        // 3a + n and a + 3n with the three as a multiply, which the
        // compiler would turn into a shift and an add: the multipliers
        // have room, the other ports none.
        __m512i three = _mm512_set1_epi16(3);
        asm("" : "+v"(three));
        Store4<Argb, Stream>(Sum4(l0, nb, ab, three), Sum4(l0, ng, ag, three), Sum4(l0, nr, ar, three),
                             Sum4(l1, ab, nb, three), Sum4(l1, ag, ng, three), Sum4(l1, ar, nr, three), q, d0, d1);
    } else {
        Store4<Argb, Stream>(Four4(l0, ab), Four4(l0, ag), Four4(l0, ar), Four4(l1, nb), Four4(l1, ng), Four4(l1, nr),
                             q, d0, d1);
    }
}

template <bool Argb, bool Interp, bool Stream, bool Fresh>
PXR_AVX512 inline void Run512(const uint8_t* y0, const uint8_t* y1, const ChromaRun* runs, int32_t count, int16_t* a,
                              const Avx512Consts& q, uint8_t* d0, uint8_t* d1)
{
    for (const ChromaRun* r = runs; r < runs + count; ++r) {
        const uint8_t* u = r->u;
        const uint8_t* v = r->v;
        const int32_t steps = r->steps;
        if (steps <= 0)
            continue;
        // Each block's chroma is upsampled a block ahead of its sums.
        __m512i hu = Up4(u - 1, q), hv = Up4(v - 1, q);
        for (int32_t s = 0; s < steps; ++s, a += 192, u += 32, v += 32, d0 += 256, d1 += 256) {
            const __m512i ya = _mm512_loadu_si512(y0 + 64 * s), yb = _mm512_loadu_si512(y1 + 64 * s);
            const __m512i hu1 = Up4(u + 15, q), hv1 = Up4(v + 15, q);
            Block4<Argb, Interp, Stream, Fresh>(Luma4(ya, q.luma0, q), Luma4(yb, q.luma0, q), hu, hv, a, q, d0, d1);
            if (s + 1 < steps)
                hu = Up4(u + 31, q), hv = Up4(v + 31, q);
            Block4<Argb, Interp, Stream, Fresh>(Luma4(ya, q.luma1, q), Luma4(yb, q.luma1, q), hu1, hv1, a + 96, q,
                                                d0 + 128, d1 + 128);
        }
        y0 += 64 * steps, y1 += 64 * steps;
    }
}

// Steps of 64 pixels of two rows, in runs as StepAvx2's, with one row of
// terms: a is null when the upper row is the lower one (b's terms for both).
template <bool Argb, bool Interp, bool Stream>
PXR_AVX512 void StepAvx512(const uint8_t* y0, const uint8_t* y1, const ChromaRun* runs, int32_t count, const int16_t* a,
                           int16_t* b, const Coeffs& k, uint8_t* d0, uint8_t* d1)
{
    const Avx512Consts q = MakeAvx512<Argb>(Interp, k);
    if (a)
        Run512<Argb, Interp, Stream, false>(y0, y1, runs, count, b, q, d0, d1);
    else
        Run512<Argb, Interp, Stream, true>(y0, y1, runs, count, b, q, d0, d1);
}

using StepFn = void (*)(const uint8_t*, const uint8_t*, const ChromaRun*, int32_t, const int16_t*, int16_t*,
                        const Coeffs&, uint8_t*, uint8_t*);

int PickLanes()
{
    __builtin_cpu_init();
    if (qvt::CpuAllows(qvt::CpuLevel::Avx512) && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi"))
        return 4;
    return qvt::CpuAllows(qvt::CpuLevel::Avx2) && __builtin_cpu_supports("avx2") ? 2 : 0;
}
const int kLanes = PickLanes();

template <bool Stream>
StepFn PickStepOf(int lanes, bool argb, bool interp)
{
    if (lanes == 4)
        return argb ? (interp ? StepAvx512<true, true, Stream> : StepAvx512<true, false, Stream>)
                    : (interp ? StepAvx512<false, true, Stream> : StepAvx512<false, false, Stream>);
    return argb ? (interp ? StepAvx2<true, true, Stream> : StepAvx2<true, false, Stream>)
                : (interp ? StepAvx2<false, true, Stream> : StepAvx2<false, false, Stream>);
}

StepFn PickStep(int lanes, bool argb, bool interp, bool stream)
{
    return stream ? PickStepOf<true>(lanes, argb, interp) : PickStepOf<false>(lanes, argb, interp);
}
#endif

// Pictures larger than this are written past the caches: they would not
// stay in them anyway, and streaming saves reading each line before it is
// written. Smaller ones (a 1080p frame of 8 MB) stay in a server's last
// level cache, where plain stores are faster.
constexpr int64_t kStreamBytes = int64_t(16) << 20;
// On the AVX-512 processor measured (one last level cache for all its
// cores), a 1080p frame streamed came out sooner at every load seen, so
// the AVX-512 rows stream from a quarter of the size.
constexpr int64_t kStreamBytes512 = int64_t(4) << 20;

// Where one progressive 4:2:0 picture (or one field of a per-field one)
// lies: its luma, chroma and output rows with their steps.
struct PlanarView {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    ptrdiff_t yStep, cStep;
    uint8_t* d;
    ptrdiff_t dStep;
    int32_t w, h, ch;
};

// One 4:2:0 conversion: buffers sized once, two rows of terms in turn.
class Converter {
public:
    // large: the whole picture is too large to stay in the caches.
    // lanes: 0 for the plain rows, else the vector rows' 128-bit lanes.
    Converter(const PlanarView& view, bool bt709, bool argb, bool interp, [[maybe_unused]] bool large,
              [[maybe_unused]] int lanes, bool sse2)
        : mV(view), mInterp(interp), mK(bt709 ? kCoeffs709 : kCoeffs601), mArgb(argb), mSse2(sse2), mW(view.w),
          mN((view.w + 1) / 2), mCh(view.ch)
    {
#ifdef PXR_X86
        mLanes = lanes;
        if (mLanes) {
            const uintptr_t align = mLanes == 4 ? 64 : 32;
            mStream = large && reinterpret_cast<uintptr_t>(view.d) % align == 0 &&
                      uintptr_t(view.dStep < 0 ? -view.dStep : view.dStep) % align == 0;
            mStep = PickStep(mLanes, mArgb, mInterp, mStream);
        }
        mRepeat = mLanes == 2 && !mInterp;
#endif
        // SIMD rows run in steps of two blocks; the last step goes through
        // scratch rows when the width is not a whole number of steps.
        const int32_t step = 16 * std::max(mLanes, 1);
        const int32_t steps = (mW + step - 1) / step;
        mRowTerms = mRepeat ? 0 : mLanes ? size_t(steps) * 48 * mLanes : size_t(3) * mW;
        // On 64-byte boundaries: the vector rows load and store whole
        // registers of terms, and a register across two cache lines costs
        // two.
        mTerms.resize((mLanes == 4 ? 1 : 2) * mRowTerms + 32);
        mTermRows = mTerms.data() + (64 - reinterpret_cast<uintptr_t>(mTerms.data()) % 64) % 64 / sizeof(int16_t);
        // Padded chroma: one sample before and enough after for the widest
        // read of the last step, and 16 bytes more a row for PadEnds' fill.
        mPadded = size_t(steps) * step / 2 + 72;
        mChroma.resize(2 * mPadded + 32);
        if (mLanes) {
            mLuma.resize(2 * size_t(step));
            mOutRows = Aligned(mOut, 2 * size_t(step) * 4);
        }
    }

    // Output rows [begin, end), each a multiple of two or the height.
    void Run(int32_t begin, int32_t end)
    {
        const int32_t stop = Stop(end);
        for (int32_t j = Start(begin); More(j, stop); ++j)
            Pair(j);
        Finish();
    }

    // Run in pieces, so that two fields can be written a row pair each in
    // turn: Start gives the first pair of rows [begin, end), Stop what
    // More compares with, Pair writes one.
    //
    // Pair j is rows 2j+1 and 2j+2, between chroma rows j and j+1, and row
    // 0 goes alone; with chroma repeated on the AVX2 rows pair j is rows 2j
    // and 2j+1 instead, which both take chroma row j alone, so that no row
    // of terms is kept from one pair to the next.
    int32_t Start(int32_t begin)
    {
        if (mRepeat)
            return begin / 2;
        begin = PairAligned(begin);
        int32_t j;
        if (begin == 0) {
            // Row 0 takes chroma row 0 alone (both term rows the same).
            Step(0, 0, 0, Luma(0), Luma(0), Out(0), Out(0));
            j = 0;
        } else {
            // The terms of the chroma row above the first pair, worked out
            // with two throw-away output rows.
            j = (begin - 1) / 2;
            const size_t row = (size_t(mW) * 4 + 63) / 64 * 64;
            uint8_t* scratch = Aligned(mPrime, 2 * row);
            Step(std::min(j, mCh - 1), j & 1, j & 1, Luma(begin), Luma(begin), scratch, scratch + row);
        }
        return j;
    }

    int32_t Stop(int32_t end) const { return mRepeat ? end : PairAligned(end); }
    bool More(int32_t j, int32_t stop) const { return 2 * j + (mRepeat ? 0 : 1) < stop; }

    void Pair(int32_t j)
    {
        if (mRepeat) {
            const bool single = 2 * j + 1 >= mV.h;
            const uint8_t* y0 = Luma(2 * j);
            Step(std::min(j, mCh - 1), 0, 0, y0, single ? y0 : Luma(2 * j + 1), Out(2 * j),
                 single ? Out(2 * j) : Out(2 * j + 1));
            return;
        }
        // A last even row lies below the last chroma row: both weights
        // fall on it.
        const bool single = 2 * j + 2 >= mV.h;
        const uint8_t* y0 = Luma(2 * j + 1);
        Step(std::min(j + 1, mCh - 1), j & 1, (j + 1) & 1, y0, single ? y0 : Luma(2 * j + 2), Out(2 * j + 1),
             single ? Out(2 * j + 1) : Out(2 * j + 2));
    }

    void Finish()
    {
#ifdef PXR_X86
        if (mStream)
            _mm_sfence(); // streamed lines are seen before the caller goes on
#endif
    }

private:
    // The pair-aligned form of a range's first or last row (a multiple of
    // two or the height).
    int32_t PairAligned(int32_t row) const { return row == 0 || row >= mV.h ? std::min(row, mV.h) : row + 1; }

    // Scratch output rows on 64-byte boundaries: streamed rows go there too.
    static uint8_t* Aligned(std::vector<uint8_t>& v, size_t bytes)
    {
        v.resize(bytes + 63);
        const uintptr_t p = reinterpret_cast<uintptr_t>(v.data());
        return v.data() + ((64 - p % 64) % 64);
    }

    const uint8_t* Luma(int32_t y) const { return mV.y + ptrdiff_t(y) * mV.yStep; }
    uint8_t* Out(int32_t y) const { return mV.d + ptrdiff_t(y) * mV.dStep; }

    // Works out chroma row r's terms into slot to and writes the two rows
    // between it and the terms in slot from.
    void Step(int32_t r, int from, int to, const uint8_t* y0, const uint8_t* y1, uint8_t* d0, uint8_t* d1)
    {
        // The AVX-512 rows keep one row of terms, replaced in place.
        const bool one = mLanes == 4;
        const int16_t* a = mTermRows + (one ? 0 : size_t(from) * mRowTerms);
        int16_t* b = mTermRows + (one ? 0 : size_t(to) * mRowTerms);
        if (one && from == to)
            a = nullptr;
        uint8_t* u = mChroma.data() + 1;
        uint8_t* v = u + mPadded + 16;
        const uint8_t* su = mV.u + ptrdiff_t(r) * mV.cStep;
        const uint8_t* sv = mV.v + ptrdiff_t(r) * mV.cStep;
#ifdef PXR_X86
        if (mLanes) {
            const int32_t step = 16 * mLanes, whole = mW / step, rest = mW - whole * step, half = step / 2;
            // Steps other than the first and the last read chroma only
            // inside the row, so they take it from the picture; the padded
            // copy needs only the ends the other steps read.
            const int32_t inner = whole >= 3 ? whole - 2 : 0;
            if (inner) {
                const int32_t last = whole - 1;
                // The last steps pick no sample past (whole + 2) * half.
                PadEnds(su, u, 2 * half, last * half - 1, size_t(whole + 2) * half);
                PadEnds(sv, v, 2 * half, last * half - 1, size_t(whole + 2) * half);
                const ChromaRun runs[3] = {
                    {u, v, 1}, {su + half, sv + half, inner}, {u + last * half, v + last * half, 1}};
                mStep(y0, y1, runs, 3, a, b, mK, d0, d1);
            } else {
                Pad(su, u);
                Pad(sv, v);
                const ChromaRun run{u, v, whole};
                mStep(y0, y1, &run, 1, a, b, mK, d0, d1);
            }
            if (rest) {
                const size_t terms = mRowTerms ? size_t(whole) * 48 * mLanes : 0, chroma = size_t(whole) * step / 2;
                uint8_t* l0 = mLuma.data();
                uint8_t* l1 = l0 + step;
                std::memcpy(l0, y0 + whole * step, size_t(rest));
                std::memcpy(l1, y1 + whole * step, size_t(rest));
                uint8_t* o = mOutRows;
                const ChromaRun run{u + chroma, v + chroma, 1};
                mStep(l0, l1, &run, 1, a ? a + terms : nullptr, b + terms, mK, o, o + 4 * step);
                std::memcpy(d0 + 4 * whole * step, o, 4 * size_t(rest));
                std::memcpy(d1 + 4 * whole * step, o + 4 * step, 4 * size_t(rest));
            }
            return;
        }
#endif
        Pad(su, u);
        Pad(sv, v);
        TermsPortable(u, v, mW, mInterp, mK, b, mSse2);
        auto fn = mSse2 ? (mArgb ? (mInterp ? StepPortable<true, true, true> : StepPortable<true, false, true>)
                                 : (mInterp ? StepPortable<false, true, true> : StepPortable<false, false, true>))
                        : (mArgb ? (mInterp ? StepPortable<true, true, false> : StepPortable<true, false, false>)
                                 : (mInterp ? StepPortable<false, true, false> : StepPortable<false, false, false>));
        fn(y0, y1, a, b, mW, mK, d0, d1);
    }

    void Pad(const uint8_t* src, uint8_t* c) const
    {
        std::memcpy(c, src, size_t(mN));
        c[-1] = src[0];
        std::memset(c + mN, src[mN - 1], mPadded - 1 - size_t(mN));
    }

    // The padded row's samples before head and from tail on, with the
    // outside samples up to end, in 16-byte moves rather than calls: this
    // runs for every row pair. head is a multiple of 16 and at most the
    // row's samples, which are at least 16; the copy from the end may take
    // a few samples before tail, and the fill may pass end by up to 15
    // bytes (the padded rows have room).
    void PadEnds(const uint8_t* src, uint8_t* c, int32_t head, int32_t tail, size_t end) const
    {
        for (int32_t i = 0; i < head; i += 16)
            std::memcpy(c + i, src + i, 16);
        for (int32_t i = mN - 16;; i -= 16) {
            std::memcpy(c + i, src + i, 16);
            if (i <= tail)
                break;
        }
        c[-1] = src[0];
        uint8_t edge[16];
        std::memset(edge, src[mN - 1], 16);
        for (size_t i = size_t(mN); i < std::min(end, mPadded - 1); i += 16)
            std::memcpy(c + i, edge, 16);
    }

    const PlanarView mV;
    const bool mInterp;
    const Coeffs& mK;
    const bool mArgb;
    const bool mSse2;
    const int32_t mW, mN, mCh;
    int mLanes = 0;
    bool mStream = false;
    bool mRepeat = false; // rows paired as (2j, 2j+1), no rows of terms
#ifdef PXR_X86
    StepFn mStep = nullptr;
#endif
    size_t mRowTerms = 0, mPadded = 0;
    std::vector<int16_t> mTerms;
    int16_t* mTermRows = nullptr;
    std::vector<uint8_t> mChroma, mLuma, mOut, mPrime;
    uint8_t* mOutRows = nullptr;
};

int LanesOf(planar420::Rows rows)
{
    return rows == planar420::Rows::Avx512 ? 4 : rows == planar420::Rows::Avx2 ? 2 : 0;
}

} // namespace

namespace planar420 {

bool Supported(Rows rows)
{
    if (rows == Rows::Sse2) {
#ifdef PXR_SSE2
        return true;
#else
        return false;
#endif
    }
#ifdef PXR_X86
    // A processor with the AVX-512 rows has AVX2 too.
    return LanesOf(rows) <= kLanes;
#else
    return rows == Rows::Plain;
#endif
}

void ToRgb(const Picture& src, const Picture& dst, bool interpolate, int32_t begin, int32_t end, Rows rows, bool stream)
{
    const int lanes = LanesOf(rows);
    const bool sse2 = rows == Rows::Sse2;
    const Planes pl = PlanarPlanes(src.base, src.rowBytes, src.height);
    const int32_t ch = (src.height + 1) / 2;
    const bool bt709 = src.info.bt709, argb = dst.info.layout == Layout::ARGB;
    const bool large = stream && int64_t(src.width) * 4 * src.height >= (lanes == 4 ? kStreamBytes512 : kStreamBytes);
    if (!src.info.interlacedChroma) {
        const PlanarView view{pl.p[0],  pl.p[1],      pl.p[2],   pl.rb[0],   pl.rb[1],
                              dst.base, dst.rowBytes, src.width, src.height, ch};
        Converter(view, bt709, argb, interpolate, large, lanes, sse2).Run(begin, end);
        return;
    }
    // Chroma sited per field: each field is a progressive picture of its
    // own rows and the chroma rows of its parity (a field without chroma
    // rows of its own takes the first field's).
    // The two fields go a row pair each in turn, so that the picture is
    // read and written once from top to bottom rather than twice.
    std::optional<Converter> cv[2];
    int32_t j[2] = {}, stop[2] = {};
    for (int32_t f = 0; f < 2 && f < src.height; ++f) {
        const int32_t rows = (src.height - f + 1) / 2;
        const int32_t own = (ch - f + 1) / 2;
        const int32_t c0 = own > 0 ? f : 0;
        const PlanarView view{pl.p[0] + ptrdiff_t(f) * pl.rb[0],
                              pl.p[1] + ptrdiff_t(c0) * pl.rb[1],
                              pl.p[2] + ptrdiff_t(c0) * pl.rb[2],
                              2 * ptrdiff_t(pl.rb[0]),
                              2 * ptrdiff_t(pl.rb[1]),
                              dst.base + ptrdiff_t(f) * dst.rowBytes,
                              2 * ptrdiff_t(dst.rowBytes),
                              src.width,
                              rows,
                              std::max(own, 1)};
        // Picture rows [begin, end), multiples of four, are field rows
        // [begin / 2, end / 2).
        const int32_t fb = std::min(begin / 2, rows), fe = end >= src.height ? rows : std::min(end / 2, rows);
        if (fb < fe) {
            cv[f].emplace(view, bt709, argb, interpolate, large, lanes, sse2);
            j[f] = cv[f]->Start(fb);
            stop[f] = cv[f]->Stop(fe);
        }
    }
    for (bool more = true; more;) {
        more = false;
        for (int f = 0; f < 2; ++f)
            if (cv[f] && cv[f]->More(j[f], stop[f])) {
                cv[f]->Pair(j[f]++);
                more = true;
            }
    }
    for (auto& c : cv)
        if (c)
            c->Finish();
}

} // namespace planar420

void Planar420ToRgb(const Picture& src, const Picture& dst, bool interpolate, int32_t begin, int32_t end, bool stream)
{
    using planar420::Rows;
    const Rows rows = planar420::Supported(Rows::Avx512) ? Rows::Avx512
                      : planar420::Supported(Rows::Avx2) ? Rows::Avx2
                      : planar420::Supported(Rows::Sse2) ? Rows::Sse2
                                                         : Rows::Plain;
    planar420::ToRgb(src, dst, interpolate, begin, end, rows, stream);
}

} // namespace pxr

// Inverse transform, block reconstruction, block copies and the prediction
// edge filter, plus the process-wide dispatch table.
#include <algorithm>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Vp6Internal.h"

namespace vp6 {

namespace {

// Cn is 65536 * cos(n * pi / 16), rounded: C4 is 65536 * 0.70711 = 46341. C1 to C5 are above 32767
// and don't fit a signed 16-bit lane, so MulHi treats them apart.
constexpr int C1 = 64277, C2 = 60547, C3 = 54491, C4 = 46341, C5 = 36410, C6 = 25080, C7 = 12785;

inline int16_t S(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }
// The shift floors, so M(-1, C7) is -1 and not 0. The product fits 32 bits even for -32768 * C1.
inline int16_t M(int16_t x, int c) { return static_cast<int16_t>((static_cast<int32_t>(x) * c) >> 16); }
// 2y + d formed as s(s(y + y) + d).
inline int16_t Twice(int16_t y, int16_t d) { return S(S(y + y) + d); }

// One 8-point inverse pass, in place, over elements that lie step apart. A sum p + q is built as
// 2q + (p - q) through Twice, so where values saturate is part of the result; TransformLanes keeps
// the same order and must change together with this. With x0 = 16 and the rest zero, f and e are
// (16 * 46341) >> 16 = 11, and all eight outputs are 11 without rounding.
[[maybe_unused]] void Transform(int16_t* x, int step, bool round)
{
    const int16_t x0 = x[0], x1 = x[step], x2 = x[2 * step], x3 = x[3 * step], x4 = x[4 * step], x5 = x[5 * step],
                  x6 = x[6 * step], x7 = x[7 * step];
    const int16_t c = S(M(x3, C3) + M(x5, C5));
    const int16_t d = S(M(x5, C3) - M(x3, C5));
    const int16_t b = S(M(x1, C7) - M(x7, C1));
    const int16_t a = S(M(x1, C1) + M(x7, C7));
    const int16_t amc = S(a - c);
    const int16_t cd = Twice(c, amc);
    const int16_t bmd = S(b - d);
    const int16_t dd = Twice(d, bmd);
    const int16_t h = S(M(x2, C6) - M(x6, C2));
    const int16_t g = S(M(x6, C6) + M(x2, C2));
    const int16_t bd = M(bmd, C4);
    const int16_t bdd = S(bd - h);
    const int16_t ad = M(amc, C4);
    const int16_t e04 = S(x0 - x4);
    const int16_t s04 = Twice(x4, e04);
    const int16_t hd = Twice(h, bdd);
    const int16_t f = M(e04, C4);
    const int16_t fd = S(f - ad);
    const int16_t add = Twice(ad, fd);
    const int16_t e = M(s04, C4);
    const int16_t ed = S(e - g);
    const int16_t gd = Twice(g, ed);
    const int r = round ? 8 : 0;
    auto diff = [&](int16_t p, int16_t q) {
        int16_t v = S(p - q);
        return round ? S(v + r) : v;
    };
    // The difference goes first because the sum is made from it: out1 = 2 * hd + (add - hd + 8) =
    // add + hd + 8, so the rounding term added in diff reaches both outputs of a pair.
    const int16_t out2 = diff(add, hd);
    const int16_t out1 = Twice(hd, out2);
    const int16_t out4 = diff(ed, dd);
    const int16_t out3 = Twice(dd, out4);
    const int16_t out6 = diff(fd, bdd);
    const int16_t out5 = Twice(bdd, out6);
    const int16_t out7 = diff(gd, cd);
    const int16_t out0 = Twice(cd, out7);
    x[0] = out0;
    x[step] = out1;
    x[2 * step] = out2;
    x[3 * step] = out3;
    x[4 * step] = out4;
    x[5 * step] = out5;
    x[6 * step] = out6;
    x[7 * step] = out7;
}

#if defined(__SSE2__)
// The same passes over eight rows or columns at once: one 16-bit lane per
// line, saturating adds and subtracts where the scalar form saturates.
// (x * c) >> 16 for a factor of 32768 or more is the signed high product
// with c - 65536, plus x.
inline __m128i MulHi(__m128i x, int c)
{
    // Adding x back is exact, since 65536 * x shifts down to x itself. For x = 100 and C1: (100 *
    // -1259) >> 16 = -2, plus 100 is 98, the same as (100 * 64277) >> 16.
    if (c >= 32768)
        return _mm_add_epi16(_mm_mulhi_epi16(x, _mm_set1_epi16(static_cast<int16_t>(c - 65536))), x);
    return _mm_mulhi_epi16(x, _mm_set1_epi16(static_cast<int16_t>(c)));
}
inline __m128i Twice(__m128i y, __m128i d) { return _mm_adds_epi16(_mm_adds_epi16(y, y), d); }

void TransformLanes(__m128i* x, bool round)
{
    const __m128i c = _mm_adds_epi16(MulHi(x[3], C3), MulHi(x[5], C5));
    const __m128i d = _mm_subs_epi16(MulHi(x[5], C3), MulHi(x[3], C5));
    const __m128i b = _mm_subs_epi16(MulHi(x[1], C7), MulHi(x[7], C1));
    const __m128i a = _mm_adds_epi16(MulHi(x[1], C1), MulHi(x[7], C7));
    const __m128i amc = _mm_subs_epi16(a, c);
    const __m128i cd = Twice(c, amc);
    const __m128i bmd = _mm_subs_epi16(b, d);
    const __m128i dd = Twice(d, bmd);
    const __m128i h = _mm_subs_epi16(MulHi(x[2], C6), MulHi(x[6], C2));
    const __m128i g = _mm_adds_epi16(MulHi(x[6], C6), MulHi(x[2], C2));
    const __m128i bd = MulHi(bmd, C4);
    const __m128i bdd = _mm_subs_epi16(bd, h);
    const __m128i ad = MulHi(amc, C4);
    const __m128i e04 = _mm_subs_epi16(x[0], x[4]);
    const __m128i s04 = Twice(x[4], e04);
    const __m128i hd = Twice(h, bdd);
    const __m128i f = MulHi(e04, C4);
    const __m128i fd = _mm_subs_epi16(f, ad);
    const __m128i add = Twice(ad, fd);
    const __m128i e = MulHi(s04, C4);
    const __m128i ed = _mm_subs_epi16(e, g);
    const __m128i gd = Twice(g, ed);
    const __m128i eight = _mm_set1_epi16(8);
    auto diff = [&](__m128i p, __m128i q) {
        const __m128i v = _mm_subs_epi16(p, q);
        return round ? _mm_adds_epi16(v, eight) : v;
    };
    x[2] = diff(add, hd);
    x[1] = Twice(hd, x[2]);
    x[4] = diff(ed, dd);
    x[3] = Twice(dd, x[4]);
    x[6] = diff(fd, bdd);
    x[5] = Twice(bdd, x[6]);
    x[7] = diff(gd, cd);
    x[0] = Twice(cd, x[7]);
}

// Swaps rows and columns by interleaving 16-bit, then 32-bit, then 64-bit units: b0 gathers the
// first elements of rows 0 to 3, b4 those of rows 4 to 7, and together they form the new r[0].
inline void Transpose(__m128i* r)
{
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}
#endif

// Both passes over a raster block, the result shifted down by 4.
void TransformBlock(int16_t* block, int16_t* residual)
{
#if defined(__SSE2__)
    __m128i r[8];
    for (int i = 0; i < 8; ++i)
        r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
    // TransformLanes combines whole registers, so the row pass needs the block turned first. The
    // second transpose sets up the column pass and also restores raster order, so the store needs
    // no third one. Truncation between the passes makes rows before columns part of the result.
    Transpose(r); // lane = row
    TransformLanes(r, false);
    Transpose(r); // lane = column
    TransformLanes(r, true);
    for (int i = 0; i < 8; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(residual + 8 * i), _mm_srai_epi16(r[i], 4));
#else
    for (int row = 0; row < 8; ++row)
        Transform(block + 8 * row, 1, false);
    // The rounding 8 is half of the 16 that the shift by 4 divides by. A lone DC of 64 becomes 45
    // after the rows, 31 + 8 = 39 after the columns, and 39 >> 4 = 2.
    for (int col = 0; col < 8; ++col)
        Transform(block + col, 8, true);
    for (int i = 0; i < 64; ++i)
        residual[i] = static_cast<int16_t>(block[i] >> 4);
#endif
}

// Dequantises the listed zigzag positions into a raster block and runs both
// passes; every other position must be zero.
template <size_t N>
void Restricted(int16_t* coefficients, const int16_t* factors, int16_t* residual, const uint8_t (&positions)[N])
{
    alignas(16) int16_t block[64] = {};
    // Coefficients and factors are both indexed by zigzag position, and kZigzag gives the raster
    // place. The product is cut to its low 16 bits and may wrap.
    for (uint8_t k : positions)
        block[tables::kZigzag[k]] = static_cast<int16_t>(static_cast<int32_t>(coefficients[k]) * factors[k]);
    TransformBlock(block, residual);
    // All 64 are cleared, listed or not, so the buffer can be filled for the next block without a
    // reset.
    std::memset(coefficients, 0, 64 * sizeof(int16_t));
}

constexpr uint8_t kAll[64] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                              22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
                              44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
// In the usual 8 x 8 zigzag order these sixteen positions form the top left 4 x 4 corner. Position
// 10 lies outside it, so a coefficient there would be dropped and cleared.
constexpr uint8_t kFirst10[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 17, 18, 24};
constexpr uint8_t kFirst3[3] = {0, 1, 2};

inline uint8_t Clamp255(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

} // namespace

void Vp6IdctFull(int16_t* coefficients, const int16_t* factors, int16_t* residual)
{
    Restricted(coefficients, factors, residual, kAll);
}

void Vp6IdctFirst10(int16_t* coefficients, const int16_t* factors, int16_t* residual)
{
    Restricted(coefficients, factors, residual, kFirst10);
}

void Vp6IdctFirst3(int16_t* coefficients, const int16_t* factors, int16_t* residual)
{
    Restricted(coefficients, factors, residual, kFirst3);
}

// Gives all 64 residuals one value without running the passes; (p + 15) >> 5 stands for their
// combined scaling. Coefficient 4 with factor 16 gives p = 64 and 79 >> 5 = 2, as TransformBlock
// does for a DC of 64.
void Vp6IdctDcOnly(int16_t* coefficients, const int16_t* factors, int16_t* residual)
{
    int16_t v = 0;
    if (coefficients[0] != 0) {
        const int32_t p = static_cast<int32_t>(coefficients[0]) * factors[0];
        v = static_cast<int16_t>((p + 15) >> 5);
    }
    // The whole block, so a stray value can never reach the next block.
    std::memset(coefficients, 0, 64 * sizeof(int16_t));
    for (int i = 0; i < 64; ++i)
        residual[i] = v;
}

void Vp6ReconIntra(uint8_t* dst, const int16_t* residual, int stride)
{
    for (int y = 0; y < 8; ++y, dst += stride, residual += 8)
        for (int x = 0; x < 8; ++x)
            dst[x] = Clamp255(residual[x] + 128);
}

// The sum saturates here but wraps in Vp6ReconFromPrediction. The two agree for residuals from
// TransformBlock, which lie within -2048 to 2047 after its shift.
void Vp6ReconFromReference(uint8_t* dst, const uint8_t* ref, const int16_t* residual, int stride)
{
    for (int y = 0; y < 8; ++y, dst += stride, ref += stride, residual += 8)
        for (int x = 0; x < 8; ++x)
            dst[x] = Clamp255(S(ref[x] + residual[x]));
}

void Vp6ReconFromPrediction(const uint8_t* prediction, const int16_t* residual, uint8_t* dst, int stride)
{
#if defined(__SSE2__)
    // A wrapping 16-bit add, then the saturating pack is the clamp.
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < 8; y += 2, dst += 2 * stride, prediction += 16, residual += 16) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prediction));
        const __m128i lo =
            _mm_add_epi16(_mm_unpacklo_epi8(p, zero), _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual)));
        const __m128i hi =
            _mm_add_epi16(_mm_unpackhi_epi8(p, zero), _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual + 8)));
        const __m128i out = _mm_packus_epi16(lo, hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), out);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + stride), _mm_srli_si128(out, 8));
    }
#else
    for (int y = 0; y < 8; ++y, dst += stride, prediction += 8, residual += 8)
        for (int x = 0; x < 8; ++x)
            dst[x] = Clamp255(static_cast<int16_t>(static_cast<uint16_t>(prediction[x] + residual[x])));
#endif
}

void Vp6CopyBlockToPacked(const uint8_t* src, uint8_t* prediction, int stride)
{
    for (int y = 0; y < 8; ++y, src += stride, prediction += 8)
        std::memcpy(prediction, src, 8);
}

void Vp6CopyPredictionWindow(const uint8_t* src, uint8_t* window, int stride)
{
    for (int y = 0; y < 12; ++y, src += stride, window += 16)
        std::memcpy(window, src, 12);
}

void Vp6CopyBlock(const uint8_t* src, uint8_t* dst, int stride)
{
    for (int y = 0; y < 8; ++y, src += stride, dst += stride)
        std::memcpy(dst, src, 8);
}

namespace {
// Smooths one line across the edge between p0 and q0; p1 and q1 are only read. The correction
// grows with |v| up to t, then falls to zero at 2t, so strong edges stay. With t = 4 and pixels
// 100, 100 | 108, 108, v = 20 >> 3 = 2, giving 102 and 106. Against 140, 140, v is 10 and nothing
// changes.
void EdgeLine(int t, uint8_t& p1, uint8_t& p0, uint8_t& q0, uint8_t& q1)
{
    const int v = (p1 - q1 + 3 * (q0 - p0) + 4) >> 3;
    const int mag = std::max(0, t - std::abs(std::abs(v) - t));
    const int f = v < 0 ? -mag : mag;
    p0 = Clamp255(p0 + f);
    q0 = Clamp255(q0 - f);
}
} // namespace

// p is the first pixel right of the edge, so two pixels before it and one after it must be
// readable in 12 rows. The mask keeps the table index within 0 to 63.
void Vp6PredictionEdgeFilterVertical(int q, uint8_t* p, int stride)
{
    const int t = tables::kPredictionEdgeLimit[q & 63];
    for (int i = 0; i < 12; ++i, p += stride)
        EdgeLine(t, p[-2], p[-1], p[0], p[1]);
}

void Vp6PredictionEdgeFilterHorizontal(int q, uint8_t* p, int stride)
{
    const int t = tables::kPredictionEdgeLimit[q & 63];
    for (int i = 0; i < 12; ++i, ++p)
        EdgeLine(t, p[-2 * stride], p[-stride], p[0], p[stride]);
}

void Vp6EndBlockOps() {}

// The first call fills the table while call_once makes concurrent callers wait; afterwards it is
// only read.
const Dispatch& GetDispatch()
{
    static Dispatch dispatch;
    static std::once_flag once;
    std::call_once(once, [] {
        // Index 0 or 1 picks the DC form, 2 and 3 the three-position form, 4 to 10 the
        // sixteen-position form, the rest the full one. Too small an index would lose
        // coefficients.
        for (int n = 0; n <= 64; ++n)
            dispatch.idct[n] = n <= 1 ? Vp6IdctDcOnly : n <= 3 ? Vp6IdctFirst3 : n <= 10 ? Vp6IdctFirst10 : Vp6IdctFull;
        // The table is offset by 256, so clamp[256 + v] serves v from -256 to 511: clamp[256 +
        // 300] is 255.
        for (int i = 0; i < 768; ++i)
            dispatch.clamp[i] = Clamp255(i - 256);
        for (int q = 0; q < 64; ++q)
            dispatch.flatLimit[q] = static_cast<int16_t>(tables::kDcQuant[q] / 2 + 2);
    });
    return dispatch;
}

} // namespace vp6

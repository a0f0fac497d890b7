/*
 * Encodes RGB lines as a baseline JPEG file whose Huffman tables are fitted to the picture. Start
 * checks the settings, builds the tables and sizes the buffers; WriteRow converts one line at a
 * time, and each full row of MCUs goes through the DCT and the quantiser into a coefficient store,
 * with its symbols counted on the way. Because the tables depend on the counts of the whole
 * picture, no coefficient is written before the last line, when Finish writes tables and data.
 * AVX2 forms of the heavy steps are chosen at run time, and referencePaths selects the plain ones.
 */
#include "JpegEncoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace jpeg {

// Zigzag position to natural index, row * 8 + column: position 2 is index 8, the first column of
// the second row.
const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                             41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                             30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

namespace {

// Natural index -> zigzag position.
const std::array<uint8_t, 64> kNaturalToZigzag = [] {
    // Inverting kZigzag here, rather than writing a second table, keeps the two in step.
    std::array<uint8_t, 64> inverse{};
    for (int k = 0; k < 64; ++k)
        inverse[kZigzag[k]] = uint8_t(k);
    return inverse;
}();

// Expands a table written as leading values and a run of 103 or 12.
std::array<uint8_t, 64> Table(std::initializer_list<uint8_t> head, uint8_t fill)
{
    // The values are listed in zigzag order, and head may hold 64 at most, since the loop below
    // does not check.
    std::array<uint8_t, 64> t{};
    size_t i = 0;
    for (uint8_t v : head)
        t[i++] = v;
    for (; i < 64; ++i)
        t[i] = fill;
    return t;
}

// The base tables are in zigzag order and are scaled by the quality before use. The value after
// the list fills the remaining high frequencies.
const std::array<uint8_t, 64> kNormalLuma =
    Table({16, 11, 11, 11, 12, 11, 16, 12, 12, 16, 23, 15, 13, 15, 23, 27, 20, 16, 16, 20, 27, 31, 25, 25, 27, 25, 25,
           31, 40, 31, 35, 34, 34, 35, 31, 40, 40, 47, 49, 52, 49, 47, 40, 63, 63, 68, 68, 63, 63, 92, 90, 90, 90, 92},
          103);
const std::array<uint8_t, 64> kAlternateLuma =
    Table({16, 11, 11, 17, 12, 17, 27, 16, 16, 27, 34, 26, 21, 26, 34, 42, 35, 34, 34, 35, 42, 56, 48, 48, 48,
           48, 48, 56, 72, 59, 59, 59, 59, 59, 59, 72, 76, 72, 72, 72, 72, 72, 76, 88, 88, 88, 88, 88, 88},
          103);
// Used when chroma has the full resolution, whether or not the alternate tables are chosen.
const std::array<uint8_t, 64> kChroma444 = Table({17, 18, 18, 32, 29, 32, 60, 40, 40, 60, 88, 70, 58, 70, 88}, 103);
const std::array<uint8_t, 64> kNormalChroma420 =
    Table({17, 15, 15, 17, 19, 17, 21, 18, 18, 21, 27, 22, 26, 22, 27, 34, 27, 29, 29, 27, 34, 50, 34, 34, 37, 34, 34,
           50, 64, 46, 40, 40, 40, 40, 46, 64, 57, 61, 52, 52, 52, 61, 57, 70, 70, 64, 64, 70, 70, 88, 88, 84, 88, 88},
          103);
const std::array<uint8_t, 64> kAlternateChroma420 =
    Table({17, 17, 17, 22, 19, 22, 35, 22, 22, 35, 49,  35, 29, 35, 49, 64, 49, 39,
           39, 49, 64, 88, 64, 60, 48, 60, 64, 88, 103, 88, 80, 76, 76, 80, 88},
          103);
// Limits of the step reduction in ScaleTable: a step above its floor is not reduced below it. The
// first entry, 255, lies above the caps that ChooseQuality gives, so with those the DC step is
// never reduced.
const std::array<uint8_t, 64> kLumaFloor =
    Table({255, 120, 120, 112, 110, 112, 95, 68, 68, 95, 66, 47, 47, 47, 66, 39, 28, 28,
           28,  28,  39,  34,  23,  23,  23, 23, 23, 34, 17, 12, 12, 12, 12, 12, 12, 17},
          12);
const std::array<uint8_t, 64> kChromaFloor =
    Table({255, 59, 59, 52, 38, 52, 34, 24, 24, 34, 20, 14, 14, 14, 20, 20, 14, 14,
           14,  14, 20, 17, 12, 12, 12, 12, 12, 17, 17, 12, 12, 12, 12, 12, 12, 17},
          12);
// The smallest step at each zigzag position for which Start keeps the coefficients as bytes; a
// single step below its minimum moves the whole component to 16 bits.
const uint8_t kByteMinimum[64] = {9, 8, 8, 8, 7, 8, 8, 7, 7, 8, 9, 7, 7, 7, 9, 8, 8, 7, 7, 8, 8, 8,
                                  7, 8, 7, 8, 7, 8, 8, 7, 7, 8, 8, 7, 7, 8, 7, 7, 7, 9, 7, 7, 7, 7,
                                  7, 8, 8, 7, 7, 7, 8, 7, 8, 7, 8, 7, 7, 8, 7, 7, 7, 7, 7, 7};

// Derives from one base table the steps that go into the file, the dead zone and the divisors. The
// dead zone comes from the step before the reduction and the divisor from the step after it, so a
// finer step does not bring more small coefficients to life.
void ScaleTable(const std::array<uint8_t, 64>& base, const std::array<uint8_t, 64>& floor, float s, int32_t cap,
                float reduction, QuantTable& out)
{
    for (int k = 0; k < 64; ++k) {
        const float b = float(base[size_t(k)]);
        // Above scale 1 the DC step grows at half the rate: 16 at scale 1.5 becomes 16 + 4 = 20
        // instead of 24.
        int32_t c = (k == 0 && s > 1.0f) ? int32_t(b) + int32_t(std::lround((s - 1.0f) * b * 0.5f))
                                         : int32_t(std::lround(b * s));
        // The lower limit matters at high quality, where 16 * 0.025 rounds to 0 and a step of 0
        // would later be divided by.
        c = std::clamp(c, 1, cap);
        const int32_t f = floor[size_t(k)];
        // With a floor of 12 and a reduction of 0.5, a step of 85 becomes 43, a step of 13 stops
        // at 12, and a step of 10 stays as it is.
        const int32_t q = c <= f ? c : std::max(f, int32_t(std::lround(float(c) * reduction)));
        out.steps[size_t(k)] = uint16_t(q);
        out.cutoffs[size_t(k)] = c;
        const int32_t scale = DctScale(kZigzag[k]);
        // The DCT leaves its output scaled by a factor that depends on the position, and
        // multiplying it in here spares a scaling step per coefficient. One quantiser step is 2 *
        // divisor in these units, so the threshold is half of the unreduced step.
        out.thresholds[size_t(k)] = int64_t(c) * scale;
        out.divisors[size_t(k)] = int64_t(q) * scale;
    }
}

// The number of bits in the magnitude, which JPEG calls the category: 0 gives 0, -1 gives 1, 5
// gives 3.
int SizeOf(int32_t v) { return int(std::bit_width(uint32_t(v < 0 ? -v : v))); }

// Reciprocals for the quantiser's division by 2 d (see QuantTable).
void BuildReciprocals(QuantTable& q)
{
    // Stays true only if every divisor fits the reciprocal method; otherwise the function returns
    // early and StoreBlock divides in 64 bits. StoreBlock tests this flag before narrow, which the
    // early return leaves unset.
    q.exact = true;
    for (size_t k = 0; k < 64; ++k) {
        const int64_t d = q.divisors[k];
        if (d < 1 || d >= (int64_t(1) << 31)) {
            q.exact = false;
            return;
        }
        // This is 2^64 / (2 d) rounded up. For n below 2^32 the error it adds to n / (2 d) is
        // under 2^-32, too little to reach the next whole number, so the high half of the product
        // is the exact quotient.
        q.reciprocals[k] = UINT64_MAX / uint64_t(2 * d) + 1;
        // The vector quantiser works in natural order and multiplies 32-bit halves, so its copies
        // are reordered and split here; the plain copies stay in zigzag order.
        q.reciprocalHigh[kZigzag[k]] = uint32_t(q.reciprocals[k] >> 32);
        q.reciprocalLow[kZigzag[k]] = uint32_t(q.reciprocals[k]);
        q.narrowDivisors[kZigzag[k]] = uint32_t(d);
    }
    q.narrow = true;
    for (size_t k = 0; k < 64; ++k) {
        const int64_t t = q.thresholds[k];
        // The limits are strict because the vector compares compute t + 1 and -t - 1 in 32 bits,
        // and neither may overflow.
        q.narrow = q.narrow && t > -int64_t(INT32_MAX) && t < int64_t(INT32_MAX);
        q.narrowThresholds[k] = int32_t(std::clamp<int64_t>(t, -INT32_MAX, INT32_MAX));
        q.naturalThresholds[kZigzag[k]] = q.narrowThresholds[k];
    }
}

// Bit k set where zigzag coefficient k (1..63) is outside its dead zone:
// x >= t or x < -t.
uint64_t OutsideDeadZone(const int32_t* zigzagged, const int32_t* thresholds)
{
    uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi32(1);
    for (int k = 0; k < 64; k += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zigzagged + k));
        // An aligned load: the thresholds must lie on a 16-byte boundary, while the coefficients
        // may lie anywhere.
        const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(thresholds + k));
        const __m128i below = _mm_sub_epi32(_mm_setzero_si128(), _mm_add_epi32(t, one)); // -t - 1
        // Inside: -t - 1 < x < t.
        const __m128i inside = _mm_and_si128(_mm_cmpgt_epi32(t, x), _mm_cmpgt_epi32(x, below));
        // The sign mask gives one bit for each of the four lanes; it is inverted, cut to four bits
        // and moved to its place.
        mask |= uint64_t(~_mm_movemask_ps(_mm_castsi128_ps(inside)) & 15) << k;
    }
#else
    for (int k = 0; k < 64; ++k)
        if (zigzagged[k] >= thresholds[k] || zigzagged[k] < -thresholds[k])
            mask |= uint64_t(1) << k;
#endif
    // The DC is quantised without a dead zone, so its bit is cleared and the caller handles
    // position 0 apart.
    return mask & ~uint64_t(1);
}

} // namespace

// Maps a quality of 1 to 100, in steps of ten, to a table scale, a cap on the steps and the chroma
// sampling. Values outside the range are clamped: 0 acts as 1, and 75 picks index 7, scale 0.25.
QualityChoice ChooseQuality(int32_t quality)
{
    static const float kScales[11] = {1.5f, 1.3f, 1.0f, 0.76f, 0.5f, 0.65f, 0.4f, 0.25f, 0.15f, 0.075f, 0.025f};
    const int i = std::clamp(quality, 1, 100) / 10;
    QualityChoice q{};
    q.scale = kScales[i];
    q.cap = i == 0 ? 94 : i == 1 ? 90 : 85;
    // Holds for indexes 0 to 5, so a quality below 60 halves the chroma in both directions and 60
    // or more keeps it whole.
    const bool subsample = q.scale >= 0.5f;
    q.sampling[0] = subsample ? 2 : 1;
    q.sampling[1] = q.sampling[2] = 1;
    // The comparison is made in double, where the float 1.3 is about 1.29999995 and so falls
    // short; just the scale 1.5, a quality below 10, selects the alternate tables.
    q.alternate = double(q.scale) >= 1.3 ? 18 : 0;
    return q;
}

// The scale that the DCT leaves on the coefficient at natural index z, times 2^18. The DC shows
// how it fits: the transform gives 2^19 times the true value, and one step is 2 * divisor = 2^19 *
// step.
int32_t DctScale(int z)
{
    // The formula would round to 111468 at row 6, column 5. Its mirror place, row 5, column 6,
    // does take the formula, so the two differ by one.
    if (z == 6 * 8 + 5)
        return 111467;
    auto a = [](int n) { return n == 0 ? 1.0 : std::sqrt(2.0) * std::cos(n * M_PI / 16.0); };
    return int32_t(std::lround(262144.0 * a(z / 8) * a(z % 8)));
}

void BuildQuantTables(const Settings& s, QuantTable& luma, QuantTable& chroma)
{
    const bool alternate = s.alternate != 0;
    // A luma sampling of 1 is taken to mean that chroma is not reduced.
    const bool full = s.sampling[0] == 1;
    ScaleTable(alternate ? kAlternateLuma : kNormalLuma, kLumaFloor, s.scale, s.cap, s.reduction, luma);
    ScaleTable(full        ? kChroma444
               : alternate ? kAlternateChroma420
                           : kNormalChroma420,
               kChromaFloor, s.scale, s.cap, s.reduction, chroma);
}

namespace {

// One row of the transform, in place, with outputs scaled up by 256. The sums and differences are
// all taken before the first write to x, which is what makes working in place possible. The vector
// form repeats these lines, so a change here has to be made there too.
void RowPass(int32_t* x)
{
    const int32_t s07 = x[0] + x[7], s16 = x[1] + x[6], s25 = x[2] + x[5], s34 = x[3] + x[4];
    const int32_t d07 = x[0] - x[7], d16 = x[1] - x[6], d25 = x[2] - x[5], d34 = x[3] - x[4];
    const int32_t e = s07 - s34, t = s16 - s25 + e, P = d16 + d07, Q = d34 + d25, R = d25 + d16;
    // The constants are cosine factors times 256: 181 / 256 is about 0.7071.
    const int32_t z = 181 * t;
    // The shifts add fractions of a constant: 98 - 1/32 is 97.97, or 0.3827 of 256. Regrouping the
    // terms would change how they round and so the coefficients.
    const int32_t A = 98 * (P - Q) - ((P - Q) >> 5);
    const int32_t B = 138 * Q + ((17 * Q) >> 5) - A;
    const int32_t W = 181 * R;
    // 335 - 1/2 = 334.5, which is 1.3066 times 256.
    const int32_t C = 335 * P - (P >> 1) - A;
    const int32_t d = d07 * 256;
    x[0] = (s07 + s16 + s25 + s34) * 256;
    x[4] = (s07 + s34 - s16 - s25) * 256;
    x[2] = e * 256 + z;
    x[6] = e * 256 - z;
    x[3] = d - W - B;
    x[5] = d - W + B;
    x[1] = d + W + C;
    x[7] = d + W - C;
}

// Multiplies by about 0.7071 with shifts and additions: 256 gives 320, then 320 + 42 = 362, halved
// to 181.
int32_t Half(int32_t v) { return (v + (v >> 2) + ((v + (v >> 2) + (v >> 4)) >> 3)) >> 1; }

// The same butterfly down one column, with entries 8 apart. The input already carries the factor
// 256 of the row pass, so shifts stand in for the multiplications and nothing is scaled up again.
void ColumnPass(int32_t* x)
{
    int32_t c[8];
    for (int i = 0; i < 8; ++i)
        c[i] = x[i * 8];
    const int32_t s07 = c[0] + c[7], s16 = c[1] + c[6], s25 = c[2] + c[5], s34 = c[3] + c[4];
    const int32_t d07 = c[0] - c[7], d16 = c[1] - c[6], d25 = c[2] - c[5], d34 = c[3] - c[4];
    const int32_t e = s07 - s34, t = s16 - s25 + e, P = d16 + d07, Q = d34 + d25, R = d25 + d16;
    // The shifts build the factors of the row pass: 3/8 + 63/8192 is about 0.3827.
    const int32_t A = ((P - Q - ((P - Q) >> 6)) >> 7) + ((P - Q - ((P - Q) >> 2)) >> 1);
    const int32_t B = Q + (Q >> 4);
    const int32_t C = ((B + ((Q + (B >> 2)) >> 6)) >> 1) - A;
    const int32_t W = Half(R);
    // 1 + 1/16 + 1/4 - 3/512 is about 1.3066.
    const int32_t D = P + (P >> 4) + (P >> 2) - ((P - (P >> 2)) >> 7) - A;
    x[0 * 8] = s07 + s16 + s25 + s34;
    x[4 * 8] = s07 + s34 - s16 - s25;
    x[2 * 8] = e + Half(t);
    x[6 * 8] = e - Half(t);
    x[3 * 8] = d07 - W - C;
    x[5 * 8] = d07 - W + C;
    x[1 * 8] = d07 + W + D;
    x[7 * 8] = d07 + W - D;
}

// Rows must come before columns: the row pass scales up and the column pass rounds, so the other
// order would give other numbers.
void ScalarDct(int32_t block[64])
{
    for (int r = 0; r < 8; ++r)
        RowPass(block + r * 8);
    for (int c = 0; c < 8; ++c)
        ColumnPass(block + c);
    // Subtracts the level shift of 128 once from the DC instead of from each sample: 64 samples *
    // 128 * 256 (sample scale) * 256 (row pass) = 2^29. Before it, the largest DC is 255 * 64 *
    // 65536 = 1069547520, which fits in 32 bits.
    block[0] -= int32_t(1) << 29;
}

#if defined(__x86_64__) && defined(__GNUC__)
// clang takes no target pragma: it gives the functions of the region the
// attribute instead.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
// Eight 32-bit lanes with the integer operations the passes use; the
// shifts are arithmetic, as the scalar passes' are.
struct V8 {
    __m256i v;
};
// These operators let the vector passes be written line for line like the scalar ones.
inline V8 operator+(V8 a, V8 b) { return {_mm256_add_epi32(a.v, b.v)}; }
inline V8 operator-(V8 a, V8 b) { return {_mm256_sub_epi32(a.v, b.v)}; }
inline V8 operator*(int32_t k, V8 a) { return {_mm256_mullo_epi32(_mm256_set1_epi32(k), a.v)}; }
inline V8 operator*(V8 a, int32_t k) { return k * a; }
inline V8 operator>>(V8 a, int n) { return {_mm256_srai_epi32(a.v, n)}; }

// Transposes the 8 x 8 values in three rounds: pairs of 32-bit values, then pairs of 64-bit
// values, then the 128-bit halves. The first two rounds work inside each half, which is why the
// last one is needed.
inline void Transpose(V8 r[8])
{
    const __m256i t0 = _mm256_unpacklo_epi32(r[0].v, r[1].v), t1 = _mm256_unpackhi_epi32(r[0].v, r[1].v);
    const __m256i t2 = _mm256_unpacklo_epi32(r[2].v, r[3].v), t3 = _mm256_unpackhi_epi32(r[2].v, r[3].v);
    const __m256i t4 = _mm256_unpacklo_epi32(r[4].v, r[5].v), t5 = _mm256_unpackhi_epi32(r[4].v, r[5].v);
    const __m256i t6 = _mm256_unpacklo_epi32(r[6].v, r[7].v), t7 = _mm256_unpackhi_epi32(r[6].v, r[7].v);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
    r[0].v = _mm256_permute2x128_si256(u0, u4, 0x20), r[4].v = _mm256_permute2x128_si256(u0, u4, 0x31);
    r[1].v = _mm256_permute2x128_si256(u1, u5, 0x20), r[5].v = _mm256_permute2x128_si256(u1, u5, 0x31);
    r[2].v = _mm256_permute2x128_si256(u2, u6, 0x20), r[6].v = _mm256_permute2x128_si256(u2, u6, 0x31);
    r[3].v = _mm256_permute2x128_si256(u3, u7, 0x20), r[7].v = _mm256_permute2x128_si256(u3, u7, 0x31);
}

inline V8 HalfV(V8 v) { return (v + (v >> 2) + ((v + (v >> 2) + (v >> 4)) >> 3)) >> 1; }

// The passes of RowPass and ColumnPass on eight rows or columns at once.
// Reads the eight rows from `source` (rows `stride` apart), writes `block`.
__attribute__((noinline)) void Avx2DctFrom(const int32_t* source, ptrdiff_t stride, int32_t block[64])
{
    // The block is held in registers as a whole before anything is stored, so source and block may
    // be the same array, as in ForwardDct.
    V8 x[8];
    for (int i = 0; i < 8; ++i)
        x[i].v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + stride * i));
    // A loaded register holds one row, but a pass combines the samples within a row; after the
    // transposition, lane r of x[j] is sample j of row r and one pass handles eight rows.
    Transpose(x); // x[j]: sample j of each row
    {
        const V8 s07 = x[0] + x[7], s16 = x[1] + x[6], s25 = x[2] + x[5], s34 = x[3] + x[4];
        const V8 d07 = x[0] - x[7], d16 = x[1] - x[6], d25 = x[2] - x[5], d34 = x[3] - x[4];
        const V8 e = s07 - s34, t = s16 - s25 + e, P = d16 + d07, Q = d34 + d25, R = d25 + d16;
        const V8 z = 181 * t;
        const V8 A = 98 * (P - Q) - ((P - Q) >> 5);
        const V8 B = 138 * Q + ((17 * Q) >> 5) - A;
        const V8 W = 181 * R;
        const V8 C = 335 * P - (P >> 1) - A;
        const V8 d = d07 * 256;
        x[0] = (s07 + s16 + s25 + s34) * 256;
        x[4] = (s07 + s34 - s16 - s25) * 256;
        x[2] = e * 256 + z;
        x[6] = e * 256 - z;
        x[3] = d - W - B;
        x[5] = d - W + B;
        x[1] = d + W + C;
        x[7] = d + W - C;
    }
    // Back to one register per row. Each lane is now a column, so the column pass needs no
    // transposition of its own.
    Transpose(x); // x[i]: row i
    {
        const V8 s07 = x[0] + x[7], s16 = x[1] + x[6], s25 = x[2] + x[5], s34 = x[3] + x[4];
        const V8 d07 = x[0] - x[7], d16 = x[1] - x[6], d25 = x[2] - x[5], d34 = x[3] - x[4];
        const V8 e = s07 - s34, t = s16 - s25 + e, P = d16 + d07, Q = d34 + d25, R = d25 + d16;
        const V8 A = ((P - Q - ((P - Q) >> 6)) >> 7) + ((P - Q - ((P - Q) >> 2)) >> 1);
        const V8 B = Q + (Q >> 4);
        const V8 C = ((B + ((Q + (B >> 2)) >> 6)) >> 1) - A;
        const V8 W = HalfV(R);
        const V8 D = P + (P >> 4) + (P >> 2) - ((P - (P >> 2)) >> 7) - A;
        x[0] = s07 + s16 + s25 + s34;
        x[4] = s07 + s34 - s16 - s25;
        x[2] = e + HalfV(t);
        x[6] = e - HalfV(t);
        x[3] = d07 - W - C;
        x[5] = d07 - W + C;
        x[1] = d07 + W + D;
        x[7] = d07 + W - D;
    }
    for (int i = 0; i < 8; ++i)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + 8 * i), x[i].v);
    // The level shift of ScalarDct; both forms have to include it.
    block[0] -= int32_t(1) << 29;
}

// Eight RGB pixels from 24 bytes (reading 28) as dwords R | G << 8 | B << 16.
inline __m256i LoadPixels(const uint8_t* rgb)
{
    // The second load starts at byte 12, so each 128-bit half begins with four whole pixels; the
    // byte shuffle cannot move bytes from one half to the other.
    const __m256i bytes = _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 12)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb)));
    // An index of -1 writes a zero, so the top byte of each pixel is 0 and blue can later be taken
    // by a shift without a mask.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                            -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm256_shuffle_epi8(bytes, spread);
}

inline __m256i Luma(__m256i r, __m256i g, __m256i b)
{
    // Each product is rounded on its own, as the entries of the luma tables are. Adding first and
    // rounding once could differ from the table path by one.
    const __m256i half = _mm256_set1_epi32(512);
    const __m256i tr = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(r, _mm256_set1_epi32(78381)), half), 10);
    const __m256i tg = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(g, _mm256_set1_epi32(153879)), half), 10);
    const __m256i tb = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(b, _mm256_set1_epi32(29884)), half), 10);
    return _mm256_add_epi32(_mm256_add_epi32(tr, tg), tb);
}

// (base - k x) >> 10
inline __m256i Part(int32_t base, int32_t k, __m256i x)
{
    return _mm256_srai_epi32(_mm256_sub_epi32(_mm256_set1_epi32(base), _mm256_mullo_epi32(x, _mm256_set1_epi32(k))),
                             10);
}

// Sums of neighbouring values of a then b, in order.
inline __m256i PairSums(__m256i a, __m256i b) { return _mm256_permute4x64_epi64(_mm256_hadd_epi32(a, b), 0xD8); }

// ConvertLine's table sums, computed: every table entry is its formula,
// and the operands of the shifts are never negative. Converts pixels
// [0, count) of the line while their loads stay inside `available` bytes;
// answers the count done (a multiple of 16).
__attribute__((noinline)) int Avx2Convert(const uint8_t* rgb, int count, size_t available, bool pairs, int32_t kr,
                                          int32_t kg, int32_t kgr, int32_t kb, int32_t mul, int32_t* y, int32_t* cb,
                                          int32_t* cr)
{
    // Red and green need this mask after the shift because the higher colours are still above
    // them.
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    // The sums of the packed chroma tables, but with Cb and Cr in registers of their own.
    auto chroma = [&](__m256i r, __m256i g, __m256i b, int32_t* outCb, int32_t* outCr) {
        const __m256i m = _mm256_set1_epi32(mul);
        const __m256i vb =
            _mm256_add_epi32(_mm256_add_epi32(Part(11338240, kr, r), Part(22217216, kg, g)), _mm256_mullo_epi32(b, m));
        const __m256i vr =
            _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(r, m), Part(28049920, kgr, g)), Part(5505536, kb, b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(outCb), vb);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(outCr), vr);
    };
    int x = 0;
    // The second load starts 24 bytes on and reads 28, so a step needs 3 x + 52 bytes. For a width
    // of 16 the buffer has 19 * 3 = 57, enough for one step; pixels left over go to the scalar
    // loop of the caller.
    for (; x + 16 <= count && 3 * size_t(x) + 48 + 4 <= available; x += 16) {
        const __m256i p0 = LoadPixels(rgb + 3 * x), p1 = LoadPixels(rgb + 3 * x + 24);
        const __m256i r0 = _mm256_and_si256(p0, byteMask), r1 = _mm256_and_si256(p1, byteMask);
        const __m256i g0 = _mm256_and_si256(_mm256_srli_epi32(p0, 8), byteMask);
        const __m256i g1 = _mm256_and_si256(_mm256_srli_epi32(p1, 8), byteMask);
        const __m256i b0 = _mm256_srli_epi32(p0, 16), b1 = _mm256_srli_epi32(p1, 16);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + x), Luma(r0, g0, b0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + x + 8), Luma(r1, g1, b1));
        // Sixteen pixels then give eight chroma values, hence the index x / 2.
        if (pairs) {
            // Sums of neighbouring pixels, in order.
            chroma(PairSums(r0, r1), PairSums(g0, g1), PairSums(b0, b1), cb + x / 2, cr + x / 2);
        } else {
            chroma(r0, g0, b0, cb + x, cr + x);
            chroma(r1, g1, b1, cb + x + 8, cr + x + 8);
        }
    }
    return x;
}

// The quantiser of StoreBlock, eight coefficients at a time in natural
// order: `natural` gets the quantised values (0 inside the dead zone, the
// DC always quantised); answers the natural positions outside the dead
// zone (the DC's bit clear).
// n = |x| + d < 2^32, so (n * r) >> 64 comes out exactly from the two
// 32 x 32 products of n with the halves of r.
__attribute__((noinline)) uint64_t Avx2Quantise(const int32_t* coefficients, const QuantTable& q, int32_t* natural)
{
    uint64_t outsideMask = 0;
    const __m256i one = _mm256_set1_epi32(1);
    for (int k = 0; k < 64; k += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coefficients + k));
        const __m256i t = _mm256_load_si256(reinterpret_cast<const __m256i*>(q.naturalThresholds.data() + k));
        // There is no compare for greater or equal, so x >= -t is tested as x > -t - 1.
        const __m256i below = _mm256_sub_epi32(_mm256_setzero_si256(), _mm256_add_epi32(t, one));
        __m256i outside = _mm256_andnot_si256(_mm256_and_si256(_mm256_cmpgt_epi32(t, x), _mm256_cmpgt_epi32(x, below)),
                                              _mm256_set1_epi32(-1));
        outsideMask |= uint64_t(uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(outside)))) << k;
        // Lets the DC through the final mask; the answer was taken before this, so its bit there
        // does not depend on it.
        if (k == 0)
            outside = _mm256_or_si256(outside, _mm256_setr_epi32(-1, 0, 0, 0, 0, 0, 0, 0));
        // The sum may pass 2^31, which does no harm because the multiplications below read it as
        // unsigned.
        const __m256i n = _mm256_add_epi32(
            _mm256_abs_epi32(x), _mm256_load_si256(reinterpret_cast<const __m256i*>(q.narrowDivisors.data() + k)));
        const __m256i rh = _mm256_load_si256(reinterpret_cast<const __m256i*>(q.reciprocalHigh.data() + k));
        const __m256i rl = _mm256_load_si256(reinterpret_cast<const __m256i*>(q.reciprocalLow.data() + k));
        // Even lanes, then odd lanes (moved down).
        const __m256i evenLow = _mm256_srli_epi64(_mm256_mul_epu32(n, rl), 32);
        const __m256i even = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epu32(n, rh), evenLow), 32);
        // Moves the odd lanes down to where the multiply reads them.
        const __m256i no = _mm256_srli_epi64(n, 32), rho = _mm256_srli_epi64(rh, 32), rlo = _mm256_srli_epi64(rl, 32);
        const __m256i oddLow = _mm256_srli_epi64(_mm256_mul_epu32(no, rlo), 32);
        const __m256i odd = _mm256_add_epi64(_mm256_mul_epu32(no, rho), oddLow); // quotient in the high half
        // The even quotients were shifted into the low halves and the odd ones stay in the high
        // halves, so a blend puts the eight in order.
        const __m256i quotient = _mm256_blend_epi32(even, odd, 0xAA);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(natural + k),
                            _mm256_and_si256(_mm256_sign_epi32(quotient, x), outside));
    }
    return outsideMask & ~uint64_t(1);
}
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#define JPEG_HAVE_AVX2_DCT 1
#endif

} // namespace

bool HasFastDct()
{
#if JPEG_HAVE_AVX2_DCT
    // Asked once per process, since the answer is needed for every block and line.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

// Transforms a block in place, with the vector form when the processor has it and the caller does
// not ask for the reference. Both apply the same steps, shifts and level shift.
void ForwardDct(int32_t block[64], bool reference)
{
#if JPEG_HAVE_AVX2_DCT
    if (!reference && HasFastDct())
        return Avx2DctFrom(block, 8, block);
#endif
    (void)reference;
    ScalarDct(block);
}

// Builds code lengths of at most 16 bits from symbol counts by merging the two rarest groups again
// and again. For counts 3, 0, 1, symbol 0 gets length 1 and symbol 2 length 2; the second code of
// length 2 belongs to the pseudo-symbol and is left out. Symbols with a count of 0 get no code,
// and counts that are all 0 give an empty table.
HuffmanSpec OptimalTable(const std::vector<uint64_t>& counts)
{
    const int n = int(counts.size());
    std::vector<uint64_t> freq(counts);
    freq.push_back(1); // the pseudo-symbol: no code of 1-bits only
    // Each merged group is a chain through others, ended by -1; freq keeps the group's total at
    // the head of the chain.
    std::vector<int> size(size_t(n + 1), 0), others(size_t(n + 1), -1);
    for (;;) {
        int v1 = -1, v2 = -1;
        // Scanning down with a strict comparison makes the highest index win a tie, so the
        // pseudo-symbol, the last one, is merged first among equals.
        for (int i = n; i >= 0; --i)
            if (freq[size_t(i)] > 0 && (v1 < 0 || freq[size_t(i)] < freq[size_t(v1)]))
                v1 = i;
        for (int i = n; i >= 0; --i)
            if (i != v1 && freq[size_t(i)] > 0 && (v2 < 0 || freq[size_t(i)] < freq[size_t(v2)]))
                v2 = i;
        // One group is left, so the tree is complete.
        if (v2 < 0)
            break;
        // Halving rounds up, so a count of 1 stays 1 and no symbol in use drops out of the tree.
        if (freq[size_t(v2)] > (uint64_t(1) << 31))
            for (uint64_t& f : freq)
                f = (f + 1) / 2;
        freq[size_t(v2)] += freq[size_t(v1)];
        freq[size_t(v1)] = 0;
        int i = v2;
        for (;;) {
            // Joining two groups puts every member one level deeper. The first walk ends at the
            // tail of the chain of v2, where the chain of v1 is then hung on.
            ++size[size_t(i)];
            if (others[size_t(i)] < 0)
                break;
            i = others[size_t(i)];
        }
        others[size_t(i)] = v1;
        for (i = v1; i >= 0; i = others[size_t(i)])
            ++size[size_t(i)];
    }
    // With n + 1 symbols a code can be as long as n bits, so there must be room for lengths far
    // above 16.
    std::vector<int> bits(size_t(n + 40), 0);
    int longest = 0;
    for (int i = 0; i <= n; ++i)
        if (size[size_t(i)] > 0) {
            ++bits[size_t(size[size_t(i)])];
            longest = std::max(longest, size[size_t(i)]);
        }
    // Shortens codes over 16 bits two at a time. One of the pair takes over their common prefix,
    // one bit shorter; the other joins a code of length j, and both become length j + 1. The
    // number of codes and the code space in use stay the same.
    for (int i = longest; i > 16; --i) {
        while (bits[size_t(i)] > 0) {
            int j = i - 2;
            while (bits[size_t(j)] == 0)
                --j;
            bits[size_t(i)] -= 2;
            bits[size_t(i - 1)] += 1;
            bits[size_t(j) + 1] += 2;
            bits[size_t(j)] -= 1;
        }
    }
    // Takes the pseudo-symbol out again by dropping one code of the greatest length, which leaves
    // the code of all 1-bits unused.
    int i = std::min(longest, 16);
    while (i > 0 && bits[size_t(i)] == 0)
        --i;
    if (i > 0)
        --bits[size_t(i)];
    HuffmanSpec spec;
    for (int len = 1; len <= 16; ++len)
        spec.bits[size_t(len)] = uint8_t(bits[size_t(len)]);
    // Ordered by the lengths from before the limit, then by index. The limit changes how many
    // codes each length has but not this order, so rarer symbols still get the longer codes.
    for (int len = 1; len <= longest; ++len)
        for (int s = 0; s < n; ++s)
            if (size[size_t(s)] == len)
                spec.indexes.push_back(uint16_t(s));
    return spec;
}

// --- sink ---

JpegSink::JpegSink(QDR::File* file) : mFile(file), mBuffer(kBufferSize) {}

// Buffers one byte and passes the buffer on as soon as it is full.
void JpegSink::PutByte(uint8_t b)
{
    mBuffer[mCount++] = b;
    if (mCount == kBufferSize)
        Flush();
}

// Puts the word out high byte first, with a 0 after each 0xFF, so that a decoder does not take
// coded data for a marker. Four bytes in can become eight.
void JpegSink::PutStuffedBytes(uint32_t word)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint8_t byte = uint8_t(word >> shift);
        PutByte(byte);
        if (byte == 0xFF)
            PutByte(0);
    }
}

// Copies in pieces that fit the space left, so a block may be larger than the buffer. Nothing is
// stuffed: it is meant for headers and tables.
void JpegSink::PutBlock(const uint8_t* data, size_t count)
{
    while (count > 0) {
        const size_t n = std::min(count, kBufferSize - mCount);
        std::memcpy(mBuffer.data() + mCount, data, n);
        mCount += n;
        data += n;
        count -= n;
        if (mCount == kBufferSize)
            Flush();
    }
}

// Hands the buffer to the file. A failed or short write just sets the error, and the position
// moves on as if it had worked; callers learn of it through Error, which Finish checks at the end.
void JpegSink::Flush()
{
    if (!mWriteMode || mCount == 0)
        return;
    uint32_t written = 0;
    if (!mFile || mFile->Write(mBuffer.data(), uint32_t(mCount), &written) != QDR::kSuccess || written != mCount)
        mError = -1;
    mStart += int64_t(mCount);
    mCount = 0;
}

bool JpegSink::Seek(int64_t offset, int32_t origin)
{
    // Bytes still in the buffer belong to the old position and must go out before the file pointer
    // moves.
    Flush();
    if (origin != QDR::File::kFromBegin && origin != QDR::File::kFromCurrent && origin != QDR::File::kFromEnd) {
        mError = -30500;
        return false;
    }
    // The position is read back from the file, since an offset from the current place or the end
    // does not tell it directly.
    if (!mFile || mFile->SetFilePointer(offset, origin) != QDR::kSuccess ||
        mFile->GetFilePointer(mStart) != QDR::kSuccess) {
        mError = -1;
        return false;
    }
    return true;
}

// --- encoder ---

std::unique_ptr<JpegEncoder> JpegEncoder::Create() { return std::unique_ptr<JpegEncoder>(new JpegEncoder()); }

// Checks the settings, derives the tables and sizes all buffers for one picture. Bad settings
// throw before mStarted is set. The quantiser tables have to come before their reciprocals, and
// the sampling maxima before the MCU counts and buffer sizes.
void JpegEncoder::Start()
{
    Settings& s = settings;
    // The frame header stores width and height in 16 bits each, hence the limit of 65535.
    if (!s.sink || s.width <= 0 || s.height <= 0 || s.width > 65535 || s.height > 65535 || s.components != 3)
        throw EncoderError("bad image");
    int blocks = 0;
    for (int c = 0; c < 3; ++c) {
        if (s.sampling[c] < 1 || s.sampling[c] > 4)
            throw EncoderError("sampling factor outside 1..4");
        // Sampling factors apply in both directions, so 2, 1, 1 makes 4 + 1 + 1 = 6 blocks. The
        // format allows 10 in one interleaved MCU.
        blocks += s.sampling[c] * s.sampling[c];
    }
    if (blocks > 10)
        throw EncoderError("more than 10 blocks per MCU");
    if (s.colourTransform != 0 && s.colourTransform != 1)
        throw EncoderError("colour transform");
    BuildQuantTables(s, mLuma, mChroma);
    BuildReciprocals(mLuma);
    BuildReciprocals(mChroma);
    mHmax = mVmax = 1;
    for (int c = 0; c < 3; ++c)
        mHmax = std::max(mHmax, s.sampling[c]), mVmax = std::max(mVmax, s.sampling[c]);
    // Rounded up to whole MCUs: with a factor of 2, a height of 1080 takes (1080 + 15) / 16 = 68
    // rows.
    mMcusWide = (s.width + 8 * mHmax - 1) / (8 * mHmax);
    mMcusHigh = (s.height + 8 * mVmax - 1) / (8 * mVmax);
    const size_t mcus = size_t(mMcusWide) * size_t(mMcusHigh);
    for (int c = 0; c < 3; ++c) {
        Component& k = mComp[c];
        k.h = k.v = s.sampling[c];
        k.table = c == 0 ? 0 : 1;
        k.planeWidth = mMcusWide * k.h * 8;
        // A plane holds the samples of one MCU row, not of the picture, and is used again for the
        // next row.
        k.plane.assign(size_t(k.planeWidth) * size_t(8 * k.v), 0);
        const QuantTable& q = c == 0 ? mLuma : mChroma;
        bool bytes = true;
        for (int i = 0; i < 64; ++i)
            bytes = bytes && q.steps[size_t(i)] >= kByteMinimum[i];
        mStoreBytes[c] = bytes ? 65 : 130;
        // Each block takes 65 places: 64 values in zigzag order and, in place 64, the last
        // position outside the dead zone.
        const size_t count = mcus * size_t(k.h * k.v) * 65;
        if (bytes)
            k.store8.assign(count, 0);
        else
            k.store16.assign(count, 0);
        // One mask of non-zero positions for each block. The reference path scans the stored
        // values instead and leaves this empty.
        k.nonZero.assign(s.referencePaths ? 0 : count / 65, 0);
        k.storedBlocks = 0;
    }
    // Fixed-point colour tables (values x 256).
    mTR.resize(256), mTG.resize(256), mTB.resize(256);
    // The constants are the weights 0.299, 0.587 and 0.114 times 2^18. For white the three entries
    // are 19519 + 38319 + 7442 = 65280, exactly 255 * 256.
    for (int x = 0; x < 256; ++x) {
        mTR[size_t(x)] = (78381 * x + 512) >> 10;
        mTG[size_t(x)] = (153879 * x + 512) >> 10;
        mTB[size_t(x)] = (29884 * x + 512) >> 10;
    }
    // With 2 to 1 chroma the tables are indexed by the sum of two neighbouring pixels, 0 to 510,
    // which averages them without a step of its own. The factors are then half as large: 64 for
    // 128, 22117 for 44233.
    mPairTables = s.chromaAveraging && mComp[1].h == 1 && mHmax == 2;
    const int entries = mPairTables ? 511 : 256;
    const int64_t kr = mPairTables ? 22117 : 44233, kg = mPairTables ? 43419 : 86839;
    const int64_t kgr = mPairTables ? 54878 : 109756, kb = mPairTables ? 10658 : 21316;
    const int64_t mul = mPairTables ? 64 : 128;
    mCR.resize(size_t(entries)), mCG.resize(size_t(entries)), mCB.resize(size_t(entries));
    for (int64_t x = 0; x < entries; ++x) {
        // Each entry holds a part of Cb in the upper 16 bits and a part of Cr in the lower. The
        // parts are never negative and a full Cr sum stays at or below 65408, so nothing carries
        // over into Cb. The bases add up to the centre, 128 * 256 = 32768, plus a half in each for
        // rounding: grey 128 gives 5543 + 10841 + 16384 = 32768.
        mCR[size_t(x)] = uint32_t(((11338240 - kr * x) / 1024) << 16 | (x * mul));
        mCG[size_t(x)] = uint32_t(((22217216 - kg * x) / 1024) << 16 | ((28049920 - kgr * x) / 1024));
        mCB[size_t(x)] = uint32_t((x * mul) << 16 | ((5505536 - kb * x) / 1024));
    }
    mPrevChroma[0].assign(size_t(mComp[1].planeWidth), 0);
    mPrevChroma[1].assign(size_t(mComp[2].planeWidth), 0);
    // Room for three pixels past the line: rounding the width up to a sampling factor of at most 4
    // reads that many copies of the last one.
    mInput.assign(size_t(s.width + 3) * 3, 0);
    for (int t = 0; t < 2; ++t) {
        // DC symbols are the sizes 0 to 11. AC counts are indexed by size * 16 + run, and 10 * 16
        // + 15 = 175 is the last index.
        mDcCounts[t].assign(12, 0);
        mAcCounts[t].assign(176, 0);
    }
    mLine = mLineInMcu = mMcuRowsDone = 0;
    std::fill(std::begin(mCountPrediction), std::end(mCountPrediction), 0);
    mBitBuffer = 0;
    mBitCount = 0;
    mStarted = true;
    mHeadersWritten = mDone = false;
}

// Writes what can be known before the picture is complete: the start marker, application segments,
// quantiser tables and frame header. The Huffman tables and the scan header follow in Finish.
void JpegEncoder::WriteHeaders()
{
    JpegSink& o = *settings.sink;
    auto put16 = [&o](int v) {
        o.PutByte(uint8_t(v >> 8));
        o.PutByte(uint8_t(v));
    };
    o.PutByte(0xFF), o.PutByte(0xD8);
    // The segments go out as they are, so their bytes must include the marker and the length.
    for (JpegAppSegment* a = settings.appList; a; a = a->next)
        o.PutBlock(a->bytes.data(), a->bytes.size());
    if (settings.app14) {
        // The APP14 convention's identifier, version 100, the two flag
        // words and the transform.
        const uint8_t app14[16] = {0xFF, 0xEE, 0x00, 0x0E, 0x41, 0x64, 0x6F, 0x62,
                                   0x65, 0x00, 0x64, 0xC0, 0x00, 0x00, 0x00, uint8_t(settings.colourTransform)};
        o.PutBlock(app14, sizeof(app14));
    }
    o.PutByte(0xFF), o.PutByte(0xDB);
    // Both tables share one segment: 2 length bytes + 2 * (1 + 64) = 132. The steps are already in
    // the zigzag order the format asks for.
    put16(132);
    for (int t = 0; t < 2; ++t) {
        o.PutByte(uint8_t(t));
        for (int k = 0; k < 64; ++k)
            o.PutByte(uint8_t((t == 0 ? mLuma : mChroma).steps[size_t(k)]));
    }
    o.PutByte(0xFF), o.PutByte(0xC0);
    // 8 bytes and 3 for each of the three components make 17.
    put16(17);
    o.PutByte(8);
    put16(settings.height);
    put16(settings.width);
    o.PutByte(3);
    for (int c = 0; c < 3; ++c) {
        o.PutByte(uint8_t(c + 1));
        o.PutByte(uint8_t(mComp[c].h * 16 + mComp[c].v));
        o.PutByte(uint8_t(mComp[c].table));
    }
    mHeadersWritten = true;
}

// Converts one RGB line into the planes of the current MCU row, at the resolution of each
// component. Samples are kept times 256. The line must already be extended by copies of its last
// pixel, which WriteRow sees to.
void JpegEncoder::ConvertLine(const uint8_t* rgb, int lineInMcu)
{
    const int width = settings.width;
    // With a factor of 2, a width of 17 is handled as 18, so that the last pair of pixels is
    // complete.
    const int rounded = (width + mHmax - 1) / mHmax * mHmax;
    Component& y = mComp[0];
    int32_t* yRow = y.plane.data() + size_t(lineInMcu * mComp[0].v / mVmax) * size_t(y.planeWidth);
    // The pair tables give one value for two pixels; otherwise the width follows from the sampling
    // factors.
    const int chromaWidth = mPairTables ? rounded / 2 : rounded * mComp[1].h / mHmax;
    std::vector<int32_t> cb(static_cast<size_t>(chromaWidth)), cr(static_cast<size_t>(chromaWidth));
    // Pixels the vector form converted (luma and chroma).
    int done = 0;
#if JPEG_HAVE_AVX2_DCT
    const bool plainChroma = mHmax == 1 && mComp[1].h == 1;
    // The vector form covers pair averaging and chroma at full resolution. Other samplings leave
    // done at 0, and the loops below convert the whole line.
    if (!settings.referencePaths && HasFastDct() && (mPairTables || plainChroma)) {
        const int64_t kr = mPairTables ? 22117 : 44233, kg = mPairTables ? 43419 : 86839;
        const int64_t kgr = mPairTables ? 54878 : 109756, kb = mPairTables ? 10658 : 21316;
        done = Avx2Convert(rgb, rounded, mInput.size(), mPairTables, int32_t(kr), int32_t(kg), int32_t(kgr),
                           int32_t(kb), mPairTables ? 64 : 128, yRow, cb.data(), cr.data());
    }
#endif
    for (int x = done; x < rounded; ++x) {
        const uint8_t* p = rgb + 3 * size_t(x);
        yRow[x] = mTR[p[0]] + mTG[p[1]] + mTB[p[2]];
    }
    // Completes the last block of a row when the samples end inside it: 18 valid samples leave 2
    // in the third block. Whole blocks are left alone.
    auto fillRow = [](int32_t* row, int valid) {
        const int bx = (valid - 1) / 8;
        const int n = valid - 8 * bx;
        if (n < 8)
            FillPartial(row + 8 * bx, n);
    };
    fillRow(yRow, rounded);

    // Continues where the vector form stopped, counted in chroma values.
    for (int i = mPairTables ? done / 2 : done; i < chromaWidth; ++i) {
        uint32_t sum;
        if (mPairTables) {
            const uint8_t* p = rgb + 6 * size_t(i);
            sum = mCR[size_t(p[0] + p[3])] + mCG[size_t(p[1] + p[4])] + mCB[size_t(p[2] + p[5])];
        } else {
            // Without the pair tables no averaging takes place across the line: with factors 2 and
            // 1, pixels 0, 2, 4 and so on are taken.
            const uint8_t* p = rgb + 3 * size_t(i * mHmax / mComp[1].h);
            sum = mCR[p[0]] + mCG[p[1]] + mCB[p[2]];
        }
        cb[size_t(i)] = int32_t(sum >> 16);
        cr[size_t(i)] = int32_t(sum & 0xFFFF);
    }
    // Two picture lines then share one chroma line and are averaged.
    const bool pairLines = mVmax == 2 && mComp[1].v == 1;
    for (int c = 1; c < 3; ++c) {
        std::vector<int32_t>& values = c == 1 ? cb : cr;
        Component& k = mComp[c];
        int32_t* row = k.plane.data() + size_t(lineInMcu * k.v / mVmax) * size_t(k.planeWidth);
        // The even line is kept for the average and also put into the plane; the odd line then
        // overwrites it with the rounded mean. Both come to the same row because lineInMcu * 1 / 2
        // drops the remainder.
        if (pairLines && (lineInMcu & 1) == 0) {
            std::copy(values.begin(), values.end(), mPrevChroma[c - 1].begin());
            std::copy(values.begin(), values.end(), row);
        } else if (pairLines) {
            for (int i = 0; i < chromaWidth; ++i)
                row[i] = (mPrevChroma[c - 1][size_t(i)] + values[size_t(i)] + 1) >> 1;
        } else {
            std::copy(values.begin(), values.end(), row);
        }
        fillRow(row, chromaWidth);
    }
}

// Quantises one block, appends it to the component's store and, except on the reference path,
// counts its symbols. There are three ways to the result: AVX2, reciprocals one value at a time,
// and plain 64-bit division when the tables do not fit the other two or the reference is asked
// for. Blocks have to arrive in the order in which they will be written, since the store and the
// DC prediction both go by it.
void JpegEncoder::StoreBlock(Component& c, const int32_t* coefficients, const QuantTable& q)
{
    int32_t out[65] = {};
    uint64_t candidates = 0; // the positions 1..last that may be non-zero
#if JPEG_HAVE_AVX2_DCT
    if (q.exact && q.narrow && !settings.referencePaths && HasFastDct()) {
        alignas(32) int32_t natural[64];
        // Bits here are natural positions, so the loop below turns each into its zigzag position;
        // the bits are not visited in zigzag order, which is why outside and nonZero are collected
        // as masks.
        const uint64_t outsideNatural = Avx2Quantise(coefficients, q, natural);
        // The store starts zeroed and each block's place is written once:
        // only the values outside the dead zone are put, in zigzag order.
        const size_t at = c.storedBlocks++ * 65;
        const bool bytes = !c.store8.empty();
        uint64_t outside = 0, nonZero = 0;
        out[0] = natural[0];
        for (uint64_t m = outsideNatural; m != 0; m &= m - 1) {
            const int j = std::countr_zero(m);
            const int k = kNaturalToZigzag[j];
            const int32_t v = natural[j];
            out[k] = v;
            outside |= uint64_t(1) << k;
            // Counted as the store will give it back. A value that narrows to 0 is written as 0,
            // so it must not be in the mask, or the symbol counts and the written data would
            // disagree.
            const int32_t kept = bytes ? int32_t(int8_t(v)) : int32_t(int16_t(v));
            if (kept != 0) {
                nonZero |= uint64_t(1) << k;
                if (bytes)
                    c.store8[at + size_t(k)] = int8_t(v);
                else
                    c.store16[at + size_t(k)] = int16_t(v);
            }
        }
        // The highest bit set: with positions 1 and 5 outside there are 58 leading zeros, and 63 -
        // 58 = 5. No bits set gives 0, a block with a DC alone.
        out[64] = outside ? 63 - std::countl_zero(outside) : 0;
        if (bytes) {
            c.store8[at] = int8_t(out[0]);
            c.store8[at + 64] = int8_t(out[64]);
        } else {
            c.store16[at] = int16_t(out[0]);
            c.store16[at + 64] = int16_t(out[64]);
        }
        if (settings.storedBlock)
            settings.storedBlock(int(&c - mComp), out);
        CountNonZero(c, out, nonZero);
        return;
    }
#endif
    if (q.exact && q.narrow && !settings.referencePaths) {
        // |x| <= 2^31 and d < 2^31, so |x| + d < 2^32: the reciprocal gives
        // the division exactly.
        auto quantise = [&q](int32_t x, size_t k) {
            const uint64_t a = x < 0 ? uint64_t(-int64_t(x)) : uint64_t(x);
            const uint64_t n = a + uint64_t(q.divisors[k]);
            // The high 64 bits of the product are n / (2 d); 128-bit arithmetic is needed to hold
            // it.
            const int32_t v = int32_t((static_cast<unsigned __int128>(n) * q.reciprocals[k]) >> 64);
            return x < 0 ? -v : v;
        };
        alignas(16) int32_t zigzagged[64];
        for (int k = 0; k < 64; ++k)
            zigzagged[k] = coefficients[kZigzag[k]];
        out[0] = quantise(zigzagged[0], 0);
        const uint64_t outside = OutsideDeadZone(zigzagged, q.narrowThresholds.data());
        for (uint64_t m = outside; m != 0; m &= m - 1) {
            const int k = std::countr_zero(m);
            out[k] = quantise(zigzagged[k], size_t(k));
        }
        out[64] = outside ? 63 - std::countl_zero(outside) : 0;
        candidates = outside;
    } else {
        // Rounds to the nearest step of size 2 d, with halves going away from zero. For d = 10, 9
        // gives 0, 10 gives 1, 29 gives 1 and 30 gives 2.
        auto quantise = [](int64_t x, int64_t d) {
            const int64_t a = x < 0 ? -x : x;
            const int64_t v = (a + d) / (2 * d);
            return int32_t(x < 0 ? -v : v);
        };
        out[0] = quantise(coefficients[0], q.divisors[0]);
        int last = 0;
        // Searching from the top finds the end of the block, so the loop below can stop there.
        for (int k = 63; k >= 1; --k) {
            const int64_t x = coefficients[kZigzag[k]];
            if (x >= q.thresholds[size_t(k)] || x < -q.thresholds[size_t(k)]) {
                last = k;
                break;
            }
        }
        for (int k = 1; k <= last; ++k) {
            const int64_t x = coefficients[kZigzag[k]];
            if (x >= q.thresholds[size_t(k)] || x < -q.thresholds[size_t(k)])
                out[k] = quantise(x, q.divisors[size_t(k)]);
        }
        out[64] = last;
        // Sets bits 1 to last: for 5 the shift by 58 leaves 0x3F, and without the DC bit 0x3E.
        // Positions inside the dead zone are among them; CountBlock drops those by their value of
        // 0.
        candidates = last ? (~uint64_t(0) >> (63 - last)) & ~uint64_t(1) : 0;
    }
    if (settings.storedBlock)
        settings.storedBlock(int(&c - mComp), out);
    // Unlike the vector path, this one writes all 65 places, zeros included.
    const size_t at = c.storedBlocks++ * 65;
    if (!c.store8.empty())
        for (int i = 0; i < 65; ++i)
            c.store8[at + size_t(i)] = int8_t(out[i]);
    else
        for (int i = 0; i < 65; ++i)
            c.store16[at + size_t(i)] = int16_t(out[i]);
    // The plain form counts in a pass over the store of its own.
    if (!settings.referencePaths)
        CountBlock(c, out, candidates);
}

// The symbol counts of one block as stored, while it is at hand.
void JpegEncoder::CountBlock(Component& c, const int32_t* out, uint64_t candidates)
{
    const bool bytes = !c.store8.empty();
    // The value as it will come back from the store, so that the counts match what is written
    // later.
    auto stored = [bytes](int32_t v) { return bytes ? int32_t(int8_t(v)) : int32_t(int16_t(v)); };
    const size_t index = size_t(&c - mComp);
    const int32_t dc = stored(out[0]);
    // DC values are coded as differences from the block before in the same component. Each
    // component has its own prediction, while Cb and Cr add to the same counts because they share
    // a table.
    ++mDcCounts[c.table][size_t(SizeOf(dc - mCountPrediction[index]))];
    mCountPrediction[index] = dc;
    uint64_t* ac = mAcCounts[c.table].data();
    const int last = out[64];
    int previous = 0;
    uint64_t nonZero = 0;
    for (uint64_t m = candidates; m != 0; m &= m - 1) {
        const int k = std::countr_zero(m);
        const int32_t v = stored(out[k]);
        if (v == 0)
            continue;
        nonZero |= uint64_t(1) << k;
        // The zeros between this value and the one before. For a step from position 0 to 20 the
        // run is 19: one symbol for 16 zeros and then a run of 3.
        const int run = k - previous - 1;
        ac[15] += uint64_t(run >> 4);
        // The index is size * 16 + run, the halves of the JPEG symbol exchanged; index 15 is
        // therefore the symbol for 16 zeros. Finish changes them back.
        ++ac[SizeOf(v) * 16 + (run & 15)];
        previous = k;
    }
    // StoreBlock has already advanced the block count, so this block is the one before it. The
    // writer later walks this mask instead of the 63 places.
    c.nonZero[c.storedBlocks - 1] = nonZero;
    // A block that ends before position 63 needs an end-of-block symbol, which has index 0.
    if (last < 63)
        ++ac[0];
}

// CountBlock for a block whose stored non-zero positions are known.
void JpegEncoder::CountNonZero(Component& c, const int32_t* out, uint64_t nonZero)
{
    const bool bytes = !c.store8.empty();
    auto stored = [bytes](int32_t v) { return bytes ? int32_t(int8_t(v)) : int32_t(int16_t(v)); };
    const size_t index = size_t(&c - mComp);
    const int32_t dc = stored(out[0]);
    ++mDcCounts[c.table][size_t(SizeOf(dc - mCountPrediction[index]))];
    mCountPrediction[index] = dc;
    uint64_t* ac = mAcCounts[c.table].data();
    int previous = 0;
    for (uint64_t m = nonZero; m != 0; m &= m - 1) {
        const int k = std::countr_zero(m);
        const int run = k - previous - 1;
        ac[15] += uint64_t(run >> 4);
        ++ac[SizeOf(stored(out[k])) * 16 + (run & 15)];
        previous = k;
    }
    c.nonZero[c.storedBlocks - 1] = nonZero;
    if (out[64] < 63)
        ++ac[0];
}

// Completes the planes after the last line that arrived, then transforms and stores the blocks of
// one MCU row. lines is less than a full MCU only at the bottom of the picture.
void JpegEncoder::FlushMcuRow(int lines)
{
    for (int c = 0; c < 3; ++c) {
        Component& k = mComp[c];
        // The lines this component received. With 6 picture lines and factors 2 and 1, luma has 6
        // and each chroma plane 3.
        const int valid = lines * k.v / mVmax;
        for (int br = 0; br < k.v; ++br) {
            // The valid lines of this row of blocks; in that example luma has 6 in the first row
            // and -2, none, in the second.
            const int n = valid - 8 * br;
            int32_t* rows = k.plane.data() + size_t(8 * br) * size_t(k.planeWidth);
            if (n <= 0) // no line of this MCU row reached these blocks
                std::fill(rows, rows + size_t(8) * size_t(k.planeWidth), 0);
            if (n >= 8 || n <= 0)
                continue;
            // The same filling as at the right edge, but down the columns, with the plane's width
            // as the distance between samples.
            for (int x = 0; x < k.planeWidth; ++x)
                FillPartial(rows + size_t(x), n, k.planeWidth);
        }
    }
    const bool fast = !settings.referencePaths && HasFastDct();
    // MCU by MCU, component by component, then block rows and columns: the order of an interleaved
    // scan. The writer reads the stores straight through and depends on it.
    for (int mx = 0; mx < mMcusWide; ++mx)
        for (int c = 0; c < 3; ++c) {
            Component& k = mComp[c];
            for (int by = 0; by < k.v; ++by)
                for (int bx = 0; bx < k.h; ++bx) {
                    int32_t block[64];
                    const int x0 = (mx * k.h + bx) * 8;
                    const int32_t* source = k.plane.data() + size_t(by * 8) * size_t(k.planeWidth) + size_t(x0);
#if JPEG_HAVE_AVX2_DCT
                    if (fast) {
                        Avx2DctFrom(source, k.planeWidth, block);
                        StoreBlock(k, block, c == 0 ? mLuma : mChroma);
                        continue;
                    }
#endif
                    for (int r = 0; r < 8; ++r)
                        for (int col = 0; col < 8; ++col)
                            block[r * 8 + col] = source[size_t(r) * size_t(k.planeWidth) + size_t(col)];
                    ForwardDct(block, settings.referencePaths);
                    StoreBlock(k, block, c == 0 ? mLuma : mChroma);
                }
        }
    // Every line of the next MCU row overwrites its columns, and the
    // columns past the picture's last block are never written: the plane
    // is not cleared (rows no line reaches are cleared above).
    ++mMcuRowsDone;
}

// Takes the line in the input buffer. Returns 0 while more lines are expected and -1 after the
// last one, and also -1 when the encoder has not been started or is done. The last line also
// writes the coded data, so that call can throw.
int32_t JpegEncoder::WriteRow()
{
    if (!mStarted || mDone)
        return -1;
    // The headers wait for the first line, so application segments added after Start still get in.
    if (!mHeadersWritten)
        WriteHeaders();
    uint8_t* line = mInput.data();
    // Repeats the last pixel three times for the width that ConvertLine rounds up.
    const size_t last = size_t(settings.width - 1) * 3;
    for (int i = 1; i <= 3; ++i)
        std::memcpy(line + last + 3 * size_t(i), line + last, 3);
    ConvertLine(line, mLineInMcu);
    ++mLine;
    ++mLineInMcu;
    if (mLine == settings.height) {
        // Complete a vertical chroma pair with the last line again.
        while (mLineInMcu % mVmax != 0) {
            ConvertLine(line, mLineInMcu);
            ++mLineInMcu;
        }
        FlushMcuRow(mLineInMcu);
        Finish();
        return -1;
    }
    // A full MCU row has come in, so the planes can be emptied and filled from the top.
    if (mLineInMcu == 8 * mVmax) {
        FlushMcuRow(mLineInMcu);
        mLineInMcu = 0;
    }
    return 0;
}

// Appends the low size bits of code, high bit first, and sends out whole bytes with 0 stuffed
// after 0xFF. At most 7 bits stay behind. A size of 0, as for a DC difference of 0, adds nothing.
void JpegEncoder::PutBits(uint32_t code, int size)
{
    if (size == 0)
        return;
    // The mask matters for negative values, which arrive with all their upper bits set.
    mBitBuffer = (mBitBuffer << size) | (code & ((1u << size) - 1));
    mBitCount += size;
    while (mBitCount >= 8) {
        const uint8_t byte = uint8_t(mBitBuffer >> (mBitCount - 8));
        settings.sink->PutByte(byte);
        if (byte == 0xFF)
            settings.sink->PutByte(0);
        mBitCount -= 8;
    }
    mBitBuffer &= (1u << mBitCount) - 1;
}

// WriteFast can leave up to 31 bits waiting; this sends the whole bytes among them, so that fewer
// than 8 remain for the padding in Finish.
void JpegEncoder::EmitWholeBytes()
{
    while (mBitCount >= 8) {
        const uint8_t byte = uint8_t(mBitBuffer >> (mBitCount - 8));
        settings.sink->PutByte(byte);
        if (byte == 0xFF)
            settings.sink->PutByte(0);
        mBitCount -= 8;
    }
    mBitBuffer &= (uint64_t(1) << mBitCount) - 1;
}

namespace {
// Picks the store that matches T, so that WriteFast is built once for each width and does not test
// it per value.
template <class T>
const T* StoreOf(const std::vector<int8_t>& store8, const std::vector<int16_t>& store16)
{
    if constexpr (std::is_same_v<T, int8_t>)
        return store8.data();
    else
        return store16.data();
}
// The low `size` bits of a value (size 0 to 16).
inline uint32_t Low(int32_t v, int size) { return uint32_t(v) & ((1u << size) - 1); }
} // namespace

// Writes one component's blocks of one MCU. next and prediction belong to the caller and run on
// from MCU to MCU. The bits have to be the same as those CountAndWrite gives through PutBits.
template <class T>
void JpegEncoder::WriteFast(const Component& k, size_t& next, int32_t& prediction)
{
    const T* store = StoreOf<T>(k.store8, k.store16);
    const int t = k.table;
    const uint32_t* acCode = mAcCode[t];
    const uint8_t* acSize = mAcSize[t];
    // Bits gather until 32 are pending (a code of at most 32 bits always
    // fits) and go out four bytes at a time, as PutBits would give them; the
    // bit buffer stays in registers for the blocks of the call.
    uint64_t buffer = mBitBuffer;
    int count = mBitCount;
    JpegSink& sink = *settings.sink;
    auto put = [&](uint32_t bits, int size) {
        buffer = (buffer << size) | bits;
        count += size;
        // At most 31 bits are waiting before a call and at most 32 are added, so 63 bits fit in
        // the buffer.
        if (count >= 32) {
            count -= 32;
            sink.PutStuffedWord(uint32_t(buffer >> count));
            buffer &= (uint64_t(1) << count) - 1;
        }
    };
    for (int b = 0, blocks = k.h * k.v; b < blocks; ++b) {
        const T* v = store + next++ * 65;
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): the 8-bit store holds signed coefficients
        const int32_t dc = v[0];
        const int32_t diff = dc - prediction;
        prediction = dc;
        const int s = SizeOf(diff);
        const int dcSize = mDcSize[t][s];
        // The code and its extra bits go out together. A negative difference is sent as its value
        // minus one, cut to s bits: 3 is 11 and -3 is 00, both of size 2.
        put(Low(int32_t(mDcCode[t][s]), dcSize) << s | Low(diff < 0 ? diff - 1 : diff, s), dcSize + s);
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): the 8-bit store holds signed coefficients
        const int last = v[64];
        int previous = 0;
        // Visits the non-zero positions in rising order, which is zigzag order, and skips the
        // zeros without reading them.
        for (uint64_t m = k.nonZero[next - 1]; m != 0; m &= m - 1) {
            const int i = std::countr_zero(m);
            // NOLINTNEXTLINE(bugprone-signed-char-misuse): the 8-bit store holds signed coefficients
            const int32_t x = v[i];
            int run = i - previous - 1;
            previous = i;
            // A symbol can carry a run of 15 at most; longer runs first give symbol 0xF0 for each
            // 16 zeros.
            for (; run > 15; run -= 16)
                put(Low(int32_t(acCode[0xF0]), acSize[0xF0]), acSize[0xF0]);
            const int sz = SizeOf(x);
            const int symbol = run * 16 + sz;
            put(Low(int32_t(acCode[symbol]), acSize[symbol]) << sz | Low(x < 0 ? x - 1 : x, sz), acSize[symbol] + sz);
        }
        if (last < 63)
            put(Low(int32_t(acCode[0]), acSize[0]), acSize[0]);
    }
    mBitBuffer = buffer;
    mBitCount = count;
}

// Walks the stored blocks in scan order, either counting symbols or writing them. Using one loop
// for both keeps the two in agreement: a symbol that was written but never counted would have no
// code.
void JpegEncoder::CountAndWrite(bool write)
{
    // The predictions start from 0, as the counters do in Start, so both passes code the same
    // differences.
    int32_t prediction[3] = {0, 0, 0};
    size_t next[3] = {0, 0, 0};
    const size_t mcus = size_t(mMcusWide) * size_t(mMcusHigh);
    // Writing has a faster form; the loop below serves the reference path, for counting as well as
    // writing.
    if (write && !settings.referencePaths) {
        for (size_t m = 0; m < mcus; ++m)
            for (int c = 0; c < 3; ++c) {
                const Component& k = mComp[c];
                if (!k.store8.empty())
                    WriteFast<int8_t>(k, next[c], prediction[c]);
                else
                    WriteFast<int16_t>(k, next[c], prediction[c]);
            }
        return;
    }
    for (size_t m = 0; m < mcus; ++m)
        for (int c = 0; c < 3; ++c) {
            Component& k = mComp[c];
            const int t = k.table;
            for (int b = 0; b < k.h * k.v; ++b) {
                const size_t at = next[c]++ * 65;
                auto value = [&](int i) {
                    return k.store8.empty() ? int32_t(k.store16[at + size_t(i)]) : int32_t(k.store8[at + size_t(i)]);
                };
                const int32_t dc = value(0);
                const int32_t diff = dc - prediction[c];
                prediction[c] = dc;
                const int s = SizeOf(diff);
                if (write) {
                    PutBits(mDcCode[t][s], mDcSize[t][s]);
                    PutBits(uint32_t(diff < 0 ? diff - 1 : diff), s);
                } else {
                    ++mDcCounts[t][size_t(s)];
                }
                const int last = value(64);
                int run = 0;
                // Stops at the last position outside the dead zone; the zeros after it are covered
                // by the end-of-block symbol.
                for (int i = 1; i <= last; ++i) {
                    const int32_t v = value(i);
                    if (v == 0) {
                        ++run;
                        continue;
                    }
                    while (run > 15) {
                        if (write)
                            PutBits(mAcCode[t][0xF0], mAcSize[t][0xF0]);
                        else
                            ++mAcCounts[t][15];
                        run -= 16;
                    }
                    const int sz = SizeOf(v);
                    if (write) {
                        const int symbol = run * 16 + sz;
                        PutBits(mAcCode[t][symbol], mAcSize[t][symbol]);
                        PutBits(uint32_t(v < 0 ? v - 1 : v), sz);
                    } else {
                        ++mAcCounts[t][size_t(sz) * 16 + size_t(run)];
                    }
                    run = 0;
                }
                if (last < 63) {
                    if (write)
                        PutBits(mAcCode[t][0], mAcSize[t][0]);
                    else
                        ++mAcCounts[t][0];
                }
            }
        }
}

// Builds the four Huffman tables from the counts, writes them with the scan header and the coded
// data, closes the file and frees the stores. It runs once, from WriteRow after the last line.
void JpegEncoder::Finish()
{
    // The other paths counted each block as it was stored; counting here too would double the
    // numbers.
    if (settings.referencePaths)
        CountAndWrite(false);
    JpegSink& o = *settings.sink;
    std::vector<uint8_t> dht;
    // Adds one table to the segment and fills in the codes and sizes that the writer looks up by
    // symbol.
    auto table = [&](const std::vector<uint64_t>& counts, bool ac, int number, uint32_t* codes, uint8_t* sizes) {
        const HuffmanSpec spec = OptimalTable(counts);
        size_t total = 0;
        for (int len = 1; len <= 16; ++len)
            total += spec.bits[size_t(len)];
        // A baseline AC table holds at most 10 sizes * 16 runs + 2 = 162 values, a DC table 12.
        if (total != spec.indexes.size() || total > (ac ? 162u : 12u))
            throw EncoderError("Huffman table holds too many values");
        dht.push_back(uint8_t((ac ? 0x10 : 0) | number));
        for (int len = 1; len <= 16; ++len)
            dht.push_back(spec.bits[size_t(len)]);
        // Codes of one length count upwards, and going to the next length appends a 0 bit. With
        // one code of length 1 and one of length 2 they are 0 and 10. A decoder rebuilds the same
        // codes from the lengths alone.
        uint32_t code = 0;
        size_t k = 0;
        for (int len = 1; len <= 16; ++len) {
            for (int i = 0; i < spec.bits[size_t(len)]; ++i, ++k) {
                const int index = spec.indexes[k];
                // Turns a count index into a JPEG symbol by exchanging its halves: size 2 and run
                // 3 is index 0x23 and symbol 0x32; index 15 becomes 0xF0.
                const int symbol = ac ? ((index & 15) << 4) | (index >> 4) : index;
                dht.push_back(uint8_t(symbol));
                codes[symbol] = code++;
                sizes[symbol] = uint8_t(len);
            }
            // More than 2^len codes of this length would mean that the lengths do not form a
            // prefix code.
            if (code > (1u << len))
                throw EncoderError("Huffman code space over-committed");
            code <<= 1;
        }
    };
    for (int t = 0; t < 2; ++t) {
        // A symbol without a code keeps size 0, so nothing from an earlier picture is left over.
        std::fill(std::begin(mDcSize[t]), std::end(mDcSize[t]), 0);
        std::fill(std::begin(mAcSize[t]), std::end(mAcSize[t]), 0);
    }
    table(mDcCounts[0], false, 0, mDcCode[0], mDcSize[0]);
    table(mDcCounts[1], false, 1, mDcCode[1], mDcSize[1]);
    table(mAcCounts[0], true, 0, mAcCode[0], mAcSize[0]);
    table(mAcCounts[1], true, 1, mAcCode[1], mAcSize[1]);
    o.PutByte(0xFF), o.PutByte(0xC4);
    // The length field counts its own two bytes.
    o.PutByte(uint8_t((dht.size() + 2) >> 8)), o.PutByte(uint8_t(dht.size() + 2));
    o.PutBlock(dht.data(), dht.size());
    // The table choice in these bytes must agree with the table numbers set in Start: 0 for the
    // first component, 1 for the other two.
    const uint8_t sos[14] = {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00};
    o.PutBlock(sos, sizeof(sos));
    CountAndWrite(true);
    EmitWholeBytes();
    // Fills the last byte with 1-bits: 3 bits waiting get 5 ones, 0x1F. PutBits stuffs a 0 if that
    // makes the byte 0xFF.
    if (mBitCount > 0)
        PutBits((1u << (8 - mBitCount)) - 1, 8 - mBitCount);
    o.PutByte(0xFF), o.PutByte(0xD9);
    o.Flush();
    mDone = true;
    // Swapping with an empty vector gives the memory back, which clear would not do. The stores
    // hold the whole picture and are not needed any more.
    for (Component& k : mComp) {
        std::vector<int8_t>().swap(k.store8);
        std::vector<int16_t>().swap(k.store16);
        std::vector<uint64_t>().swap(k.nonZero);
    }
    // Write errors gather in the sink while the data goes out and are reported once here. The
    // encoder is already marked done, so a further WriteRow just returns -1.
    if (o.Error() != 0)
        throw EncoderError("the output could not be written");
}

// Frees the buffers and the application segments. The encoder owns the segments once they are in
// the list, so they must have been made with new. Afterwards WriteRow answers -1 until Start runs
// again.
void JpegEncoder::Release()
{
    for (Component& k : mComp) {
        std::vector<int32_t>().swap(k.plane);
        std::vector<int8_t>().swap(k.store8);
        std::vector<int16_t>().swap(k.store16);
        std::vector<uint64_t>().swap(k.nonZero);
    }
    mStarted = false;
    for (JpegAppSegment* a = settings.appList; a;) {
        // The link is read before the segment that holds it is deleted.
        JpegAppSegment* next = a->next;
        delete a;
        a = next;
    }
    // Without this, a second Release would delete the same segments again.
    settings.appList = nullptr;
}

} // namespace jpeg

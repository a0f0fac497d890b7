// 4:2:0 to 32-bit BGRA: the packed-arithmetic form (processors with SSE)
// and the table-driven form, with the alpha rules.
#include <algorithm>
#include <atomic>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// Needs GCC or Clang because PackedSpanAvx2 relies on their target attribute and ProcessorHasAvx2
// on __builtin_cpu_supports. The AVX2 code is built in without a global compiler flag and picked
// at run time.
#define VP6_COLOUR_AVX2 1
#endif

#include "vp6/Vp6Testing.h"
#include "Vp6Internal.h"

namespace vp6 {

namespace {
std::atomic<bool> gForceTables{false};

bool ProcessorHasSse()
{
#if defined(__x86_64__) || defined(__SSE__) || defined(_M_X64)
    return true;
#else
    return false;
#endif
}

inline int Sat16(int v) { return std::clamp(v, -32768, 32767); }
inline uint8_t Clamp255(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

struct Bgr {
    uint8_t b, g, r;
};

// The packed form's arithmetic for one pixel.
Bgr PackedPixel(int Y, int U, int V)
{
    // Fixed point in 1/64 steps: 74 plus the half from y >> 1 is 74.5 / 64, about 255 / 219. The
    // constants 129, 25, 52 and 102 equal ub, uu, vg and vr as Make derives them for matrix 0 in
    // limited range, and they apply here whatever the converter holds. For Y = 235 and neutral
    // chroma, y = 219, t = 16206 + 109 = 16315, and 16315 >> 6 = 254.
    const int y = Sat16(Y - 16);
    const int t = Sat16(static_cast<int16_t>(y * 74) + (y >> 1));
    const int u = U - 128, v = V - 128;
    return {Clamp255(Sat16(u * 129 + t) >> 6), Clamp255(Sat16(t - Sat16(u * 25 + v * 52)) >> 6),
            Clamp255(Sat16(v * 102 + t) >> 6)};
}

// The 32-bit integer formula of the odd last column and row.
Bgr IntegerPixel(const ColourConverter& cc, int Y, int U, int V)
{
    // gain carries one more fraction bit than the chroma factors (149 for 74.5), hence the
    // halving. Dividing by 64 truncates towards zero where the packed shift floors, but that
    // differs on negative values alone, which clamp to 0 anyway. In limited range Y = 235 gives
    // 219 * 149 / 2 = 16315, the same t as in PackedPixel.
    const int f = (Y - cc.offset) * cc.gain / 2;
    const int u = U - 128, v = V - 128;
    return {Clamp255((f + u * cc.ub) / 64), Clamp255((f - u * cc.uu - v * cc.vg) / 64), Clamp255((f + v * cc.vr) / 64)};
}

Bgr TablePixel(const ColourConverter& cc, int Y, int U, int V)
{
    const int l = cc.lumaTable[Y];
    return {Clamp255(l + cc.bTable[U]), Clamp255(l + cc.guTable[U] + cc.gvTable[V]), Clamp255(l + cc.rTable[V])};
}

// Without alpha the pixel is opaque. With it, colour is capped at alpha and not multiplied by it,
// which keeps the premultiplied rule that no channel exceeds alpha: at alpha 128 a channel of 200
// becomes 128 and one of 50 stays 50.
inline void Put(uint8_t* out, Bgr c, const uint8_t* alpha)
{
    if (!alpha) {
        out[0] = c.b;
        out[1] = c.g;
        out[2] = c.r;
        out[3] = 255;
        return;
    }
    const uint8_t a = *alpha;
    if (a == 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    out[0] = std::min(c.b, a);
    out[1] = std::min(c.g, a);
    out[2] = std::min(c.r, a);
    out[3] = a;
}

#if defined(__SSE2__)
// The packed form over 16 pixels of two rows that share one chroma row:
// 16-bit lanes, saturating adds, arithmetic shifts, a saturating pack for
// the clamp; the same arithmetic as `PackedPixel`.
struct PackedRows {
    const uint8_t* y[2];
    // Null for an opaque picture; Convert sets it for all rows in use or for none.
    const uint8_t* a[2];
    uint8_t* out[2];
    int rows;
};

inline void StoreBgra(uint8_t* out, __m128i b, __m128i g, __m128i r, __m128i a)
{
    const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
    const __m128i raLo = _mm_unpacklo_epi8(r, a), raHi = _mm_unpackhi_epi8(r, a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bgLo, raLo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(bgLo, raLo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_unpacklo_epi16(bgHi, raHi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), _mm_unpackhi_epi16(bgHi, raHi));
}

// Columns [from, to) in steps of 16 (to - from a multiple of 16).
void PackedSpan(const PackedRows& rows, const uint8_t* u, const uint8_t* v, int from, int to)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i c16 = _mm_set1_epi16(16), c128 = _mm_set1_epi16(128);
    const __m128i c74 = _mm_set1_epi16(74), c129 = _mm_set1_epi16(129), c102 = _mm_set1_epi16(102);
    const __m128i c25 = _mm_set1_epi16(25), c52 = _mm_set1_epi16(52);
    const __m128i opaque = _mm_set1_epi8(-1);
    for (int x = from; x < to; x += 16) {
        const __m128i uu =
            _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2)), zero), c128);
        const __m128i vv =
            _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2)), zero), c128);
        // The low 16 bits of the products suffice: the largest magnitude, 128 * 129 = 16512, fits
        // a lane. These terms sit outside the row loop because both rows share them.
        const __m128i ub = _mm_mullo_epi16(uu, c129), vr = _mm_mullo_epi16(vv, c102);
        const __m128i ug = _mm_adds_epi16(_mm_mullo_epi16(uu, c25), _mm_mullo_epi16(vv, c52));
        // Each chroma lane serves two neighbouring pixels.
        const __m128i ubLo = _mm_unpacklo_epi16(ub, ub), ubHi = _mm_unpackhi_epi16(ub, ub);
        const __m128i vrLo = _mm_unpacklo_epi16(vr, vr), vrHi = _mm_unpackhi_epi16(vr, vr);
        const __m128i ugLo = _mm_unpacklo_epi16(ug, ug), ugHi = _mm_unpackhi_epi16(ug, ug);
        for (int k = 0; k < rows.rows; ++k) {
            const __m128i Y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.y[k] + x));
            const __m128i yLo = _mm_subs_epi16(_mm_unpacklo_epi8(Y, zero), c16);
            const __m128i yHi = _mm_subs_epi16(_mm_unpackhi_epi8(Y, zero), c16);
            const __m128i tLo = _mm_adds_epi16(_mm_mullo_epi16(yLo, c74), _mm_srai_epi16(yLo, 1));
            const __m128i tHi = _mm_adds_epi16(_mm_mullo_epi16(yHi, c74), _mm_srai_epi16(yHi, 1));
            // Sums saturate before the shift, as in PackedPixel: U = 255 and Y = 255 make 127 *
            // 129 + 17805 = 34188, which is held at 32767 and still packs to 255.
            __m128i b = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(ubLo, tLo), 6),
                                         _mm_srai_epi16(_mm_adds_epi16(ubHi, tHi), 6));
            __m128i g = _mm_packus_epi16(_mm_srai_epi16(_mm_subs_epi16(tLo, ugLo), 6),
                                         _mm_srai_epi16(_mm_subs_epi16(tHi, ugHi), 6));
            __m128i r = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(vrLo, tLo), 6),
                                         _mm_srai_epi16(_mm_adds_epi16(vrHi, tHi), 6));
            __m128i a = opaque;
            if (rows.a[k]) {
                // min(channel, a) makes a zero alpha four zero bytes.
                a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.a[k] + x));
                b = _mm_min_epu8(b, a);
                g = _mm_min_epu8(g, a);
                r = _mm_min_epu8(r, a);
            }
            StoreBgra(rows.out[k] + 4 * x, b, g, r, a);
        }
    }
}
#endif

#if defined(VP6_COLOUR_AVX2)
// The same arithmetic over 32 pixels on processors with AVX2. Lanes run in
// two 128-bit halves, so the packed bytes come out in quarter order
// (0-7, 16-23 | 8-15, 24-31); the alpha load is put in that order too, and
// the final cross-half permutes restore the picture order.
__attribute__((target("avx2"))) int PackedSpanAvx2(const PackedRows& rows, const uint8_t* u, const uint8_t* v,
                                                   int width)
{
    const __m256i c16 = _mm256_set1_epi16(16), c128 = _mm256_set1_epi16(128);
    const __m256i c74 = _mm256_set1_epi16(74), c129 = _mm256_set1_epi16(129), c102 = _mm256_set1_epi16(102);
    const __m256i c25 = _mm256_set1_epi16(25), c52 = _mm256_set1_epi16(52);
    const __m256i opaque = _mm256_set1_epi8(-1);
    int x = 0;
    // The return value is the first column not converted, from which PackedSpan goes on. A width
    // of 48 covers columns 0 to 31 and returns 32; below 32 nothing is done and 0 comes back.
    for (; x + 32 <= width; x += 32) {
        const __m256i uu =
            _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x / 2))), c128);
        const __m256i vv =
            _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x / 2))), c128);
        const __m256i ub = _mm256_mullo_epi16(uu, c129), vr = _mm256_mullo_epi16(vv, c102);
        const __m256i ug = _mm256_adds_epi16(_mm256_mullo_epi16(uu, c25), _mm256_mullo_epi16(vv, c52));
        // Each chroma lane doubled, pixels 0-15 and 16-31.
        const __m256i ubA = _mm256_unpacklo_epi16(ub, ub), ubB = _mm256_unpackhi_epi16(ub, ub);
        const __m256i vrA = _mm256_unpacklo_epi16(vr, vr), vrB = _mm256_unpackhi_epi16(vr, vr);
        const __m256i ugA = _mm256_unpacklo_epi16(ug, ug), ugB = _mm256_unpackhi_epi16(ug, ug);
        // Unpacking works inside each 128-bit half, so ubA holds pixels 0-7 | 16-23 and ubB 8-15 |
        // 24-31. Selector 0x20 joins the low halves into pixels 0-15, 0x31 the high halves into
        // 16-31.
        const __m256i ubLo = _mm256_permute2x128_si256(ubA, ubB, 0x20),
                      ubHi = _mm256_permute2x128_si256(ubA, ubB, 0x31);
        const __m256i vrLo = _mm256_permute2x128_si256(vrA, vrB, 0x20),
                      vrHi = _mm256_permute2x128_si256(vrA, vrB, 0x31);
        const __m256i ugLo = _mm256_permute2x128_si256(ugA, ugB, 0x20),
                      ugHi = _mm256_permute2x128_si256(ugA, ugB, 0x31);
        for (int k = 0; k < rows.rows; ++k) {
            const uint8_t* yr = rows.y[k] + x;
            const __m256i yLo =
                _mm256_subs_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(yr))), c16);
            const __m256i yHi = _mm256_subs_epi16(
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(yr + 16))), c16);
            const __m256i tLo = _mm256_adds_epi16(_mm256_mullo_epi16(yLo, c74), _mm256_srai_epi16(yLo, 1));
            const __m256i tHi = _mm256_adds_epi16(_mm256_mullo_epi16(yHi, c74), _mm256_srai_epi16(yHi, 1));
            __m256i b = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_adds_epi16(ubLo, tLo), 6),
                                            _mm256_srai_epi16(_mm256_adds_epi16(ubHi, tHi), 6));
            __m256i g = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_subs_epi16(tLo, ugLo), 6),
                                            _mm256_srai_epi16(_mm256_subs_epi16(tHi, ugHi), 6));
            __m256i r = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_adds_epi16(vrLo, tLo), 6),
                                            _mm256_srai_epi16(_mm256_adds_epi16(vrHi, tHi), 6));
            __m256i a = opaque;
            if (rows.a[k]) {
                // 0xD8 orders the quarters 0, 2, 1, 3, so alpha byte n lines up with packed colour
                // byte n in the minimum and the interleave.
                a = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows.a[k] + x)), 0xD8);
                b = _mm256_min_epu8(b, a);
                g = _mm256_min_epu8(g, a);
                r = _mm256_min_epu8(r, a);
            }
            const __m256i bgLo = _mm256_unpacklo_epi8(b, g), bgHi = _mm256_unpackhi_epi8(b, g);
            const __m256i raLo = _mm256_unpacklo_epi8(r, a), raHi = _mm256_unpackhi_epi8(r, a);
            // Pixels 0-3 | 8-11, 4-7 | 12-15, 16-19 | 24-27, 20-23 | 28-31.
            const __m256i p0 = _mm256_unpacklo_epi16(bgLo, raLo), p1 = _mm256_unpackhi_epi16(bgLo, raLo);
            const __m256i p2 = _mm256_unpacklo_epi16(bgHi, raHi), p3 = _mm256_unpackhi_epi16(bgHi, raHi);
            __m256i* out = reinterpret_cast<__m256i*>(rows.out[k] + 4 * x);
            _mm256_storeu_si256(out, _mm256_permute2x128_si256(p0, p1, 0x20));
            _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(p0, p1, 0x31));
            _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(p2, p3, 0x20));
            _mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
        }
    }
    return x;
}

bool ProcessorHasAvx2()
{
    // A static local, so the processor is asked once and later calls, one per row pair, reuse the
    // answer.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

int FloorDiv256(double v)
{
    // The fraction is cut first, then the quotient is floored, which plain integer division would
    // not do below zero: -300 gives -(555 / 256) = -2, where -300 / 256 is -1. With the 128 that
    // Make adds, the result is rounded to the nearest level.
    const long t = static_cast<long>(std::trunc(v));
    return static_cast<int>(t >= 0 ? t / 256 : -((-t + 255) / 256));
}
} // namespace

void UseTableColourConversion(bool on) { gForceTables = on; }

bool ColourUsesTables() { return gForceTables || !ProcessorHasSse(); }

// Fills three forms of one conversion: real factors, fixed-point integers for IntegerPixel and
// whole-level tables for TablePixel. It must run before Convert, which uses the values as it finds
// them.
void ColourConverter::Make(int matrix, bool fullRange)
{
    static constexpr double kKr[4] = {0.299, 0.2126, 0.212, 0.3};
    static constexpr double kKb[4] = {0.114, 0.0722, 0.087, 0.11};
    const int m = std::clamp(matrix, 0, 3);
    const double kr = kKr[m], kb = kKb[m], kg = 1 - kr - kb;
    // Limited range spreads 219 luma steps and 224 chroma steps over 255; full range needs no
    // stretch.
    const double g = fullRange ? 1.0 : 255.0 / 219.0;
    const double c = fullRange ? 1.0 : 255.0 / 224.0;
    offset = fullRange ? 0 : 16;
    gReal = g;
    vrReal = c * (2 - 2 * kr);
    ubReal = c * (2 - 2 * kb);
    vgReal = c * kr * (2 - 2 * kr) / kg;
    uuReal = c * kb * (2 - 2 * kb) / kg;
    // Adding 0.5 before trunc rounds these positive values to the nearest integer. Matrix 0 in
    // limited range has vrReal = 255 / 224 * 1.402 = 1.596, so vr = trunc(102.15 + 0.5) = 102.
    gain = static_cast<int>(std::trunc(128 * g + 0.5));
    vr = static_cast<int>(std::trunc(64 * vrReal + 0.5));
    ub = static_cast<int>(std::trunc(64 * ubReal + 0.5));
    vg = static_cast<int>(std::trunc(64 * vgReal + 0.5));
    uu = static_cast<int>(std::trunc(64 * uuReal + 0.5));
    for (int i = 0; i < 256; ++i) {
        // Inputs are clamped before scaling, so the table is flat below 16 and above 235. In
        // limited range 16 maps to 0 and 235 to 255, one more than the 254 of the packed form.
        lumaTable[i] = FloorDiv256(256 * g * (std::clamp(i, 16, 235) - offset) + 128);
        const int cv = std::clamp(i - 128, -112, 112);
        bTable[i] = FloorDiv256(256 * cv * ubReal + 128);
        guTable[i] = FloorDiv256(-256 * cv * uuReal + 128);
        gvTable[i] = FloorDiv256(-256 * cv * vgReal + 128);
        rTable[i] = FloorDiv256(256 * cv * vrReal + 128);
    }
}

// Returns 0 when done and 50, with nothing written, for a target kind other than 3 or a null plane
// or destination; alpha may be null. Odd sizes need chroma planes rounded up, since column x reads
// chroma x / 2: width 53 reads up to index 26.
int Convert(const ColourConverter& cc, const uint8_t* y, const uint8_t* u, const uint8_t* v, const uint8_t* alpha,
            int yStride, int cStride, int aStride, int width, int height, const Vp6OutputTarget& target)
{
    if (target.kind != 3)
        return 50;
    if (!target.firstRow || !y || !u || !v)
        return 50;
    // A picture larger than the target is cropped at its right and bottom; a zero size runs no
    // loop and returns 0.
    width = std::min(width, target.width);
    height = std::min(height, target.height);
    // Read once, so a switch of gForceTables midway can't mix two forms in one picture.
    const bool tables = ColourUsesTables();
    const int evenW = width & ~1, evenH = height & ~1;
#if defined(__SSE2__)
    if (!tables) {
        // Width 53 gives evenW 52 and span 48: in paired rows, columns 0 to 47 go through the
        // spans, 48 to 51 through PackedPixel and 52 through IntegerPixel.
        const int span = evenW & ~15;
        for (int row = 0; row < height; row += 2) {
            // False just for an odd last row: with height 5, evenH is 4 and row 4 stands alone,
            // handled pixel by pixel from column 0.
            const bool pair = row + 1 < evenH;
            const int count = pair ? 2 : 1;
            const uint8_t* ur = u + static_cast<ptrdiff_t>(row / 2) * cStride;
            const uint8_t* vr = v + static_cast<ptrdiff_t>(row / 2) * cStride;
            PackedRows rows{};
            rows.rows = count;
            for (int k = 0; k < count; ++k) {
                rows.y[k] = y + static_cast<ptrdiff_t>(row + k) * yStride;
                rows.a[k] = alpha ? alpha + static_cast<ptrdiff_t>(row + k) * aStride : nullptr;
                // The offset is computed in ptrdiff_t, so a large picture doesn't overflow int,
                // and a negative rowStep walks down in memory from firstRow.
                rows.out[k] = target.firstRow + static_cast<ptrdiff_t>(row + k) * target.rowStep;
            }
            if (pair) {
                int done = 0;
#if defined(VP6_COLOUR_AVX2)
                if (ProcessorHasAvx2())
                    done = PackedSpanAvx2(rows, ur, vr, span);
#endif
                // Finishes what the AVX2 span left, at most one step of 16; without AVX2, done is
                // 0 and this covers the whole span.
                PackedSpan(rows, ur, vr, done, span);
            }
            for (int k = 0; k < count; ++k) {
                // The even columns past the last whole step, the odd last
                // column and the odd last row pixel by pixel.
                const int from = pair ? span : 0;
                for (int x = from; x < width; ++x) {
                    const Bgr c = x >= evenW || row + k >= evenH ? IntegerPixel(cc, rows.y[k][x], ur[x / 2], vr[x / 2])
                                                                 : PackedPixel(rows.y[k][x], ur[x / 2], vr[x / 2]);
                    Put(rows.out[k] + 4 * x, c, rows.a[k] ? rows.a[k] + x : nullptr);
                }
            }
        }
        return 0;
    }
#endif
    // Reached by the table form, and by the packed form in builds without SSE2, which then works
    // one pixel at a time.
    for (int row = 0; row < height; ++row) {
        // The table form alone honours flip: picture row 0 then goes to output row height - 1,
        // counted in the cropped height.
        const int outRow = tables && target.flip ? height - 1 - row : row;
        uint8_t* out = target.firstRow + static_cast<ptrdiff_t>(outRow) * target.rowStep;
        const uint8_t* yr = y + static_cast<ptrdiff_t>(row) * yStride;
        const uint8_t* ur = u + static_cast<ptrdiff_t>(row / 2) * cStride;
        const uint8_t* vr = v + static_cast<ptrdiff_t>(row / 2) * cStride;
        const uint8_t* ar = alpha ? alpha + static_cast<ptrdiff_t>(row) * aStride : nullptr;
        for (int x = 0; x < width; ++x) {
            Bgr c;
            if (tables)
                c = TablePixel(cc, yr[x], ur[x / 2], vr[x / 2]);
            else if (x >= evenW || row >= evenH)
                c = IntegerPixel(cc, yr[x], ur[x / 2], vr[x / 2]);
            else
                c = PackedPixel(yr[x], ur[x / 2], vr[x / 2]);
            Put(out + 4 * x, c, ar ? ar + x : nullptr);
        }
    }
    return 0;
}

} // namespace vp6

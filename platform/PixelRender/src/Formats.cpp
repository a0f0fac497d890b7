#include "Formats.h"
#include "Hot.h"
#include "V210Rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace pxr {

// Float pictures this large are written past the caches.
constexpr int64_t kStreamBytes = int64_t(4) << 20;

bool Describe(PixelRenderPixelFormat f, FormatInfo& o)
{
    switch (f) {
    case kPXR_BGRA_8u: o = {Layout::BGRA, Depth::U8, false, false, false, 4, true}; return true;
    case kPXR_ARGB_8u: o = {Layout::ARGB, Depth::U8, false, false, false, 4, true}; return true;
    case kPXR_BGRX_8u: o = {Layout::BGRX, Depth::U8, false, false, false, 4, false}; return true;
    case kPXR_BGRA_16u: o = {Layout::BGRA, Depth::U16, false, false, false, 8, true}; return true;
    case kPXR_ARGB_16u: o = {Layout::ARGB, Depth::U16, false, false, false, 8, true}; return true;
    case kPXR_BGRA_32f: o = {Layout::BGRA, Depth::F32, false, false, false, 16, true}; return true;
    case kPXR_ARGB_32f: o = {Layout::ARGB, Depth::F32, false, false, false, 16, true}; return true;
    case kPXR_VUYA_8u: o = {Layout::VUYA, Depth::U8, true, false, false, 4, true}; return true;
    case kPXR_VUYA_8u_709:
    case kPXR_VUYA_8u_709_Alt: o = {Layout::VUYA, Depth::U8, true, true, false, 4, true}; return true;
    case kPXR_VUYA_16u: o = {Layout::VUYA, Depth::U16, true, false, false, 8, true}; return true;
    case kPXR_VUYA_32f: o = {Layout::VUYA, Depth::F32, true, false, false, 16, true}; return true;
    case kPXR_VUYA_32f_709: o = {Layout::VUYA, Depth::F32, true, true, false, 16, true}; return true;
    case kPXR_UYVY_8u: o = {Layout::UYVY, Depth::U8, true, false, false, 2, false}; return true;
    case kPXR_UYVY_8u_709: o = {Layout::UYVY, Depth::U8, true, true, false, 2, false}; return true;
    case kPXR_YUY2_8u: o = {Layout::YUY2, Depth::U8, true, false, false, 2, false}; return true;
    case kPXR_YUY2_8u_709: o = {Layout::YUY2, Depth::U8, true, true, false, 2, false}; return true;
    case kPXR_V210: o = {Layout::V210, Depth::U10, true, false, false, 0, false}; return true;
    case kPXR_V210_709: o = {Layout::V210, Depth::U10, true, true, false, 0, false}; return true;
    case kPXR_YV12_8u: o = {Layout::Planar420, Depth::U8, true, false, false, 0, false}; return true;
    case kPXR_YV12_8u_709: o = {Layout::Planar420, Depth::U8, true, true, false, 0, false}; return true;
    case kPXR_YVI2_8u: o = {Layout::Planar420, Depth::U8, true, false, true, 0, false}; return true;
    case kPXR_YVI7_8u: o = {Layout::Planar420, Depth::U8, true, true, true, 0, false}; return true;
    default: return false;
    }
}

Planes PlanarPlanes(uint8_t* base, int32_t rowBytes, int32_t height)
{
    Planes pl;
    const int32_t crb = (rowBytes + 1) / 2;
    const int32_t ch = (height + 1) / 2;
    pl.p[0] = base;
    pl.p[1] = base + ptrdiff_t(rowBytes) * height;
    pl.p[2] = pl.p[1] + ptrdiff_t(crb) * ch;
    pl.rb[0] = rowBytes;
    pl.rb[1] = pl.rb[2] = crb;
    return pl;
}

namespace {

inline float Clamp01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }
// RoundClamp's answers, clamped in float first so the loops vectorise.
inline int32_t RoundClampV(float v, float hi)
{
    v = v > 0.f ? v + 0.5f : 0.f;
    return int32_t(v < hi ? v : hi);
}
inline int RoundClamp(float v, int hi)
{
    if (!(v > 0.f))
        return 0;
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): v is positive here, and this is the pixel loop's rounding
    const int r = int(v + 0.5f);
    return r > hi ? hi : r;
}

// The YUV to RGB and RGB to YUV matrices in float.
struct FromYuv {
    float rv, bu, gu, gv;
};
struct ToYuv {
    float kr, kg, kb, su, sv;
};
FromYuv FromYuvOf(bool bt709)
{
    const Matrix m = MatrixFor(bt709);
    return {float(2 * (1 - m.kr)), float(2 * (1 - m.kb)), float(-2 * (1 - m.kb) * m.kb / m.kg),
            float(-2 * (1 - m.kr) * m.kr / m.kg)};
}

// Quantisation of normalised YUV values.
inline float Y8(float y) { return 16.f + 219.f * y; }
inline float C8(float c) { return 128.f + 224.f * c; }
inline float Y8n(float v) { return (v - 16.f) / 219.f; }
inline float C8n(float v) { return (v - 128.f) / 224.f; }
inline float Y10n(float v) { return (v - 64.f) / 876.f; }
inline float C10n(float v) { return (v - 512.f) / 896.f; }

// Quotients by the codecs' divisors without dividing: x hi + x lo, hi the
// divisor's reciprocal to ten bits (so x hi is exact for every code and
// quarter code that is divided) and lo the rest. For all of those this is
// the correctly rounded quotient, the division's own answer, and the
// tests go through each one.
struct Reciprocal {
    float hi, lo;
};
Reciprocal ReciprocalOf(float divisor)
{
    const double r = 1.0 / double(divisor);
    int e;
    std::frexp(r, &e);
    const double scale = std::ldexp(1.0, 10 - e);
    const float hi = float(std::nearbyint(r * scale) / scale);
    return {hi, float(r - double(hi))};
}
const Reciprocal k219 = ReciprocalOf(219.f), k224 = ReciprocalOf(224.f);
inline float Quotient(float x, Reciprocal r) { return x * r.hi + x * r.lo; }
// Y8n and C8n of codes and quarter codes.
inline float Y8q(float v) { return Quotient(v - 16.f, k219); }
inline float C8q(float v) { return Quotient(v - 128.f, k224); }

// Channel indices in memory of (c0, c1, c2, alpha) where c0..c2 are R, G, B
// or Y, Cb, Cr.
struct Order {
    int c0, c1, c2, a;
};
inline Order OrderOf(Layout l)
{
    switch (l) {
    case Layout::BGRA:
    case Layout::BGRX: return {2, 1, 0, 3};
    case Layout::ARGB: return {1, 2, 3, 0};
    case Layout::VUYA: return {2, 1, 0, 3}; // Y at 2, Cb (U) at 1, Cr (V) at 0
    default: return {0, 1, 2, 3};
    }
}

float DecodeChannel(float v, Depth d, bool yuv, int channel)
{
    switch (d) {
    case Depth::U8:
        if (!yuv || channel == 3)
            return v / 255.f;
        return channel == 0 ? Y8n(v) : C8n(v);
    case Depth::U16:
        if (!yuv || channel == 3)
            return v / 32768.f;
        return channel == 0 ? Y8n(v * 255.f / 32768.f) : C8n(v * 255.f / 32768.f);
    default: return v;
    }
}

#if defined(__x86_64__) || defined(__i386__)
#define PXR_AVX2 __attribute__((target("avx2")))

// AVX2 rows of the interleaved float codecs: two pixels of four channels
// per register (one pixel per 128-bit lane, so channel reordering is one
// in-lane permute), with the same operations per channel as the plain
// loops, so both give the same values.
const bool kAvx2 = [] {
    __builtin_cpu_init();
    return qvt::CpuAllows(qvt::CpuLevel::Avx2) && __builtin_cpu_supports("avx2") != 0;
}();

// dst[k] = v[I_k] in each pixel.
template <int I0, int I1, int I2, int I3>
PXR_AVX2 inline __m256 Pick(__m256 v)
{
    return _mm256_permute_ps(v, _MM_SHUFFLE(I3, I2, I1, I0));
}

// The inverse order: channel k goes to place I_k of its pixel.
template <int I0, int I1, int I2, int I3>
struct Inverse {
    static constexpr int At(int j) { return I0 == j ? 0 : I1 == j ? 1 : I2 == j ? 2 : 3; }
    static constexpr int J0 = At(0), J1 = At(1), J2 = At(2), J3 = At(3);
};

PXR_AVX2 inline __m256 Pattern(const float* c)
{
    return _mm256_setr_ps(c[0], c[1], c[2], c[3], c[0], c[1], c[2], c[3]);
}

template <int I0, int I1, int I2, int I3>
PXR_AVX2 void DecodeRow8Avx2(const uint8_t* __restrict row, int32_t w, const float* __restrict off,
                             const float* __restrict div, bool opaque, float* __restrict dst, int32_t& done)
{
    float his[4], los[4];
    for (int k = 0; k < 4; ++k) {
        const Reciprocal r = ReciprocalOf(div[k]);
        his[k] = r.hi, los[k] = r.lo;
    }
    const __m256 o = Pattern(off), hi = Pattern(his), lo = Pattern(los), one = _mm256_set1_ps(1.f);
    int32_t x = 0;
    for (; x + 2 <= w; x += 2) {
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x * 4));
        __m256 v = _mm256_sub_ps(Pick<I0, I1, I2, I3>(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(b))), o);
        v = _mm256_add_ps(_mm256_mul_ps(v, hi), _mm256_mul_ps(v, lo));
        if (opaque)
            v = _mm256_blend_ps(v, one, 0x88);
        _mm256_storeu_ps(dst + x * 4, v);
    }
    done = x;
}

template <int I0, int I1, int I2, int I3>
PXR_AVX2 void DecodeRow32fAvx2(const uint8_t* __restrict row, int32_t w, float* __restrict dst, int32_t& done)
{
    int32_t x = 0;
    for (; x + 2 <= w; x += 2)
        _mm256_storeu_ps(dst + x * 4,
                         Pick<I0, I1, I2, I3>(_mm256_loadu_ps(reinterpret_cast<const float*>(row + x * 16))));
    done = x;
}

// Two pixels' 8-bit codes in memory order, as 32-bit lanes.
template <int I0, int I1, int I2, int I3>
PXR_AVX2 inline __m256i Codes8(__m256 v, __m256 m, __m256 a, bool opaque)
{
    using N = Inverse<I0, I1, I2, I3>;
    const __m256 top = _mm256_set1_ps(255.f);
    __m256 c = _mm256_add_ps(a, _mm256_mul_ps(m, v));
    // RoundClampV lane by lane: NaN and negatives to 0, then at most 255.
    c = _mm256_and_ps(_mm256_cmp_ps(c, _mm256_setzero_ps(), _CMP_GT_OQ), _mm256_add_ps(c, _mm256_set1_ps(0.5f)));
    c = _mm256_min_ps(c, top);
    if (opaque)
        c = _mm256_blend_ps(c, top, 0x88);
    return _mm256_cvttps_epi32(Pick<N::J0, N::J1, N::J2, N::J3>(c));
}

template <int I0, int I1, int I2, int I3>
PXR_AVX2 void EncodeRow8Avx2(const float* __restrict src, int32_t w, const float* __restrict mul,
                             const float* __restrict add, bool opaque, uint8_t* __restrict row, int32_t& done)
{
    const __m256 m = Pattern(mul), a = Pattern(add);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    auto codes = [&](const float* p) PXR_AVX2 { return Codes8<I0, I1, I2, I3>(_mm256_loadu_ps(p), m, a, opaque); };
    int32_t x = 0;
    for (; x + 8 <= w; x += 8) {
        const float* p = src + x * 4;
        // Pixels 0 and 1, 2 and 3 ... packed per lane, then put in order.
        const __m256i lo = _mm256_packs_epi32(codes(p), codes(p + 8));
        const __m256i hi = _mm256_packs_epi32(codes(p + 16), codes(p + 24));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(lo, hi), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x * 4), bytes);
    }
    done = x;
}

template <int I0, int I1, int I2, int I3>
PXR_AVX2 void EncodeRow32fAvx2(const float* __restrict src, int32_t w, uint8_t* __restrict row, bool stream,
                               int32_t& done)
{
    using N = Inverse<I0, I1, I2, I3>;
    int32_t x = 0;
    if (stream && reinterpret_cast<uintptr_t>(row) % 32 == 0)
        for (; x + 2 <= w; x += 2)
            _mm256_stream_ps(reinterpret_cast<float*>(row + x * 16),
                             Pick<N::J0, N::J1, N::J2, N::J3>(_mm256_loadu_ps(src + x * 4)));
    for (; x + 2 <= w; x += 2)
        _mm256_storeu_ps(reinterpret_cast<float*>(row + x * 16),
                         Pick<N::J0, N::J1, N::J2, N::J3>(_mm256_loadu_ps(src + x * 4)));
    done = x;
}
#define PXR_AVX512 __attribute__((target("avx2,avx512f")))
const bool kAvx512 = [] {
    __builtin_cpu_init();
    return qvt::CpuAllows(qvt::CpuLevel::Avx512) && __builtin_cpu_supports("avx512f") != 0;
}();

// Within each 128-bit lane, element e of vector b becomes element b of
// vector e: sixteen pixels of four floats to four vectors of one place
// each and back. The pixels come out in the order 0 4 8 12 1 5 9 13 ...,
// which is the order 8-bit pixels are put in (and taken back from) by
// one lane permute.
PXR_AVX512 inline void Transpose(__m512 (&v)[4])
{
    // The masked forms: GCC 12's plain ones start from an undefined register.
    const __m512 t0 = _mm512_maskz_unpacklo_ps(0xFFFF, v[0], v[1]), t1 = _mm512_maskz_unpackhi_ps(0xFFFF, v[0], v[1]);
    const __m512 t2 = _mm512_maskz_unpacklo_ps(0xFFFF, v[2], v[3]), t3 = _mm512_maskz_unpackhi_ps(0xFFFF, v[2], v[3]);
    const __m512d a = _mm512_castps_pd(t0), b = _mm512_castps_pd(t1), c = _mm512_castps_pd(t2),
                  e = _mm512_castps_pd(t3);
    v[0] = _mm512_castpd_ps(_mm512_maskz_unpacklo_pd(0xFF, a, c));
    v[1] = _mm512_castpd_ps(_mm512_maskz_unpackhi_pd(0xFF, a, c));
    v[2] = _mm512_castpd_ps(_mm512_maskz_unpacklo_pd(0xFF, b, e));
    v[3] = _mm512_castpd_ps(_mm512_maskz_unpackhi_pd(0xFF, b, e));
}
// Within each 128-bit lane, element e of vector b becomes element b of
// vector e: eight pixels of four floats (two a register) to four vectors
// of one place each, the pixels in the order 0 2 4 6 1 3 5 7, and back.
PXR_AVX2 inline void Transpose8(__m256 (&v)[4])
{
    const __m256 t0 = _mm256_unpacklo_ps(v[0], v[1]), t1 = _mm256_unpackhi_ps(v[0], v[1]);
    const __m256 t2 = _mm256_unpacklo_ps(v[2], v[3]), t3 = _mm256_unpackhi_ps(v[2], v[3]);
    const __m256d a = _mm256_castps_pd(t0), b = _mm256_castps_pd(t1), c = _mm256_castps_pd(t2),
                  e = _mm256_castps_pd(t3);
    v[0] = _mm256_castpd_ps(_mm256_unpacklo_pd(a, c));
    v[1] = _mm256_castpd_ps(_mm256_unpackhi_pd(a, c));
    v[2] = _mm256_castpd_ps(_mm256_unpacklo_pd(b, e));
    v[3] = _mm256_castpd_ps(_mm256_unpackhi_pd(b, e));
}

PXR_AVX512 inline __m512i TransposedOrder()
{
    return _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
}

#define PXR_HAVE_AVX2_ROWS 1
#endif

// 8-bit channels as (code - offset) / divisor, the arithmetic of
// DecodeChannel.
template <int I0, int I1, int I2, int I3>
void DecodeRow8(const uint8_t* __restrict row, int32_t w, const float* __restrict off, const float* __restrict div,
                bool opaque, float* __restrict dst)
{
    int32_t x = 0;
#ifdef PXR_HAVE_AVX2_ROWS
    if (kAvx2)
        DecodeRow8Avx2<I0, I1, I2, I3>(row, w, off, div, opaque, dst, x);
#endif
    for (; x < w; ++x) {
        const uint8_t* p = row + x * 4;
        dst[x * 4 + 0] = (float(p[I0]) - off[0]) / div[0];
        dst[x * 4 + 1] = (float(p[I1]) - off[1]) / div[1];
        dst[x * 4 + 2] = (float(p[I2]) - off[2]) / div[2];
        dst[x * 4 + 3] = opaque ? 1.f : (float(p[I3]) - off[3]) / div[3];
    }
}

template <int I0, int I1, int I2, int I3>
void DecodeRow32f(const uint8_t* __restrict row, int32_t w, float* __restrict dst)
{
    int32_t x = 0;
#ifdef PXR_HAVE_AVX2_ROWS
    if (kAvx2)
        DecodeRow32fAvx2<I0, I1, I2, I3>(row, w, dst, x);
#endif
    for (; x < w; ++x) {
        float p[4];
        std::memcpy(p, row + x * 16, 16);
        dst[x * 4 + 0] = p[I0];
        dst[x * 4 + 1] = p[I1];
        dst[x * 4 + 2] = p[I2];
        dst[x * 4 + 3] = p[I3];
    }
}

void DecodeInterleaved(const Picture& pic, float* out)
{
    const Order o = OrderOf(pic.info.layout);
    const int idx[4] = {o.c0, o.c1, o.c2, o.a};
    const bool argbOrder = o.c0 == 1;
    const bool opaque = pic.info.layout == Layout::BGRX;
    if (pic.info.depth == Depth::U8) {
        const bool yuv = pic.info.yuv;
        const float off[4] = {yuv ? 16.f : 0.f, yuv ? 128.f : 0.f, yuv ? 128.f : 0.f, 0.f};
        const float div[4] = {yuv ? 219.f : 255.f, yuv ? 224.f : 255.f, yuv ? 224.f : 255.f, 255.f};
        for (int32_t y = 0; y < pic.height; ++y) {
            float* dst = out + size_t(y) * pic.width * 4;
            if (argbOrder)
                DecodeRow8<1, 2, 3, 0>(pic.Row(y), pic.width, off, div, opaque, dst);
            else
                DecodeRow8<2, 1, 0, 3>(pic.Row(y), pic.width, off, div, opaque, dst);
        }
        return;
    }
    if (pic.info.depth == Depth::F32) {
        for (int32_t y = 0; y < pic.height; ++y) {
            float* dst = out + size_t(y) * pic.width * 4;
            if (argbOrder)
                DecodeRow32f<1, 2, 3, 0>(pic.Row(y), pic.width, dst);
            else
                DecodeRow32f<2, 1, 0, 3>(pic.Row(y), pic.width, dst);
        }
        return;
    }
    for (int32_t y = 0; y < pic.height; ++y) {
        const uint8_t* row = pic.Row(y);
        float* dst = out + size_t(y) * pic.width * 4;
        for (int32_t x = 0; x < pic.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                float v;
                if (pic.info.depth == Depth::U16) {
                    uint16_t s;
                    std::memcpy(&s, row + x * 8 + idx[c] * 2, 2);
                    v = s;
                } else
                    std::memcpy(&v, row + x * 16 + idx[c] * 4, 4);
                dst[x * 4 + c] = DecodeChannel(v, pic.info.depth, pic.info.yuv, c);
            }
            if (opaque)
                dst[x * 4 + 3] = 1.f;
        }
    }
}

// Chroma sited between two luma samples, interpolated at 1/4 and 3/4.
inline float Upsample(const float* c, int32_t n, int32_t x, bool interpolate)
{
    const int32_t k = x >> 1;
    if (!interpolate || n < 2)
        return c[std::min(k, n - 1)];
    const int32_t kk = std::min(k, n - 1);
    const int32_t nb = (x & 1) ? std::min(kk + 1, n - 1) : std::max(kk - 1, 0);
    return 0.75f * c[kk] + 0.25f * c[nb];
}

// A row of chroma upsampled across, Upsample's arithmetic with the inner
// samples taken without clamping.
PXR_HOT_BODY void UpsampleRowBody(const float* __restrict c, int32_t n, int32_t w, bool interpolate,
                                  float* __restrict out)
{
    if (!interpolate || n < 2) {
        for (int32_t x = 0; x < w; ++x)
            out[x] = c[std::min(x >> 1, n - 1)];
        return;
    }
    const int32_t inner = std::min(w, 2 * (n - 1));
    int32_t x = 0;
    for (; x < std::min(2, w); ++x)
        out[x] = Upsample(c, n, x, true);
    for (int32_t k = 1; 2 * k + 1 < inner; ++k) {
        out[2 * k] = 0.75f * c[k] + 0.25f * c[k - 1];
        out[2 * k + 1] = 0.75f * c[k] + 0.25f * c[k + 1];
    }
    for (x = std::max(x, inner); x < w; ++x)
        out[x] = Upsample(c, n, x, true);
}
PXR_HOT_ROW(UpsampleRow)

#ifdef PXR_HAVE_AVX2_ROWS
// Eight pixels of four channel rows to eight (c0, c1, c2, c3) pixels.
PXR_AVX2 int32_t InterleaveAvx2(const float* a, const float* b, const float* c, float d, int32_t w, float* dst,
                                bool stream)
{
    auto put = [stream](float* o, __m256 v) PXR_AVX2 { stream ? _mm256_stream_ps(o, v) : _mm256_storeu_ps(o, v); };
    const __m256 dd = _mm256_set1_ps(d);
    int32_t x = 0;
    for (; x + 8 <= w; x += 8) {
        const __m256 va = _mm256_loadu_ps(a + x), vb = _mm256_loadu_ps(b + x), vc = _mm256_loadu_ps(c + x);
        const __m256 t0 = _mm256_unpacklo_ps(va, vb), t1 = _mm256_unpackhi_ps(va, vb);
        const __m256 t2 = _mm256_unpacklo_ps(vc, dd), t3 = _mm256_unpackhi_ps(vc, dd);
        const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
        const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
        float* o = dst + x * 4;
        put(o, _mm256_permute2f128_ps(u0, u1, 0x20));
        put(o + 8, _mm256_permute2f128_ps(u2, u3, 0x20));
        put(o + 16, _mm256_permute2f128_ps(u0, u1, 0x31));
        put(o + 24, _mm256_permute2f128_ps(u2, u3, 0x31));
    }
    return x;
}
#endif

// Three channel rows and a constant fourth channel as pixels.
void Interleave(const float* __restrict a, const float* __restrict b, const float* __restrict c, float d, int32_t w,
                float* __restrict dst, [[maybe_unused]] bool stream = false)
{
    int32_t x = 0;
#ifdef PXR_HAVE_AVX2_ROWS
    if (kAvx2)
        x = InterleaveAvx2(a, b, c, d, w, dst, stream && reinterpret_cast<uintptr_t>(dst) % 32 == 0);
#endif
    for (; x < w; ++x) {
        dst[x * 4 + 0] = a[x];
        dst[x * 4 + 1] = b[x];
        dst[x * 4 + 2] = c[x];
        dst[x * 4 + 3] = d;
    }
}

// Rows of luma and upsampled chroma as (Y, Cb, Cr, 1) pixels, or, when an
// RGB picture is wanted, as (R, G, B, 1) by TransformSpace's arithmetic
// (worked out here on whole rows, which vectorises far better).
struct YuvRows {
    std::vector<float> y, cb, cr;
    explicit YuvRows(int32_t w) : y(size_t(w) + 8), cb(size_t(w)), cr(size_t(w)) {}
};

PXR_HOT_BODY void RgbOfRowsBody(float* __restrict y, float* __restrict cb, float* __restrict cr, int32_t w, FromYuv c)
{
    for (int32_t x = 0; x < w; ++x) {
        const float Y = y[x], U = cb[x], V = cr[x];
        y[x] = Y + c.rv * V;
        cb[x] = Y + c.gu * U + c.gv * V;
        cr[x] = Y + c.bu * U;
    }
}
PXR_HOT_ROW(RgbOfRows)

// Where decoded rows go: rows of float pixels, in the float path's order
// (c0, c1, c2, a) or, straight into a BGRA or VUYA float picture, in its
// order (c2, c1, c0, a), perhaps written past the caches.
struct FloatRows {
    uint8_t* base;
    ptrdiff_t step; // bytes
    bool pictureOrder, stream;
    float* Row(int32_t y) const { return reinterpret_cast<float*>(base + ptrdiff_t(y) * step); }
};

#ifdef PXR_HAVE_AVX2_ROWS
// (Y, Cb, Cr) made (R, G, B) by RgbOfRows' arithmetic, with the matrix's
// four factors.
PXR_AVX512 inline void ToRgb512(__m512& c0, __m512& c1, __m512& c2, __m512 rv, __m512 gu, __m512 gv, __m512 bu)
{
    const __m512 Y = c0, U = c1, V = c2;
    c0 = _mm512_add_ps(Y, _mm512_mul_ps(rv, V));
    c1 = _mm512_add_ps(_mm512_add_ps(Y, _mm512_mul_ps(gu, U)), _mm512_mul_ps(gv, V));
    c2 = _mm512_add_ps(Y, _mm512_mul_ps(bu, U));
}

// Sixteen transposed pixels stored from `out`, streamed or not.
PXR_AVX512 inline void Store512(float* out, const __m512 (&v)[4], bool stream)
{
    for (int j = 0; j < 4; ++j) {
        if (stream)
            _mm512_stream_ps(out + 16 * j, v[j]);
        else
            _mm512_storeu_ps(out + 16 * j, v[j]);
    }
}

// RgbOfRows and Interleave in one pass, sixteen pixels at a time, into a
// picture's order (c2, c1, c0, 1): answers the pixels done.
PXR_AVX512 int32_t EmitRows512(const float* y, const float* cb, const float* cr, int32_t w, const FromYuv* toRgb,
                               float* out, bool stream)
{
    const __m512i order = TransposedOrder();
    const __m512 one = _mm512_set1_ps(1.f);
    const FromYuv c = toRgb ? *toRgb : FromYuv{};
    const __m512 rv = _mm512_set1_ps(c.rv), gu = _mm512_set1_ps(c.gu), gv = _mm512_set1_ps(c.gv),
                 bu = _mm512_set1_ps(c.bu);
    stream = stream && reinterpret_cast<uintptr_t>(out) % 64 == 0;
    int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        __m512 c0 = _mm512_loadu_ps(y + x), c1 = _mm512_loadu_ps(cb + x), c2 = _mm512_loadu_ps(cr + x);
        if (toRgb)
            ToRgb512(c0, c1, c2, rv, gu, gv, bu);
        __m512 v[4] = {_mm512_maskz_permutexvar_ps(0xFFFF, order, c2), _mm512_maskz_permutexvar_ps(0xFFFF, order, c1),
                       _mm512_maskz_permutexvar_ps(0xFFFF, order, c0), one};
        Transpose(v);
        Store512(out + x * 4, v, stream);
    }
    return x;
}
#endif

#ifdef PXR_HAVE_AVX2_ROWS
// Eight pixels' (Y, Cb, Cr) made (R, G, B) by RgbOfRows' arithmetic when
// there is a matrix, then (c2, c1, c0, 1) interleaved in each lane: the
// pairs the float rows store.
struct MatrixLanes {
    __m256 rv, gu, gv, bu;
};
struct PixelPairs {
    __m256 t0, t1, t2, t3;
};
PXR_AVX2 inline MatrixLanes MatrixLanesOf(const FromYuv& c)
{
    return {_mm256_set1_ps(c.rv), _mm256_set1_ps(c.gu), _mm256_set1_ps(c.gv), _mm256_set1_ps(c.bu)};
}
PXR_AVX2 inline PixelPairs PicturePairs(const MatrixLanes* m, __m256 c0, __m256 c1, __m256 c2)
{
    if (m) {
        const __m256 Y = c0, U = c1, V = c2;
        c0 = _mm256_add_ps(Y, _mm256_mul_ps(m->rv, V));
        c1 = _mm256_add_ps(_mm256_add_ps(Y, _mm256_mul_ps(m->gu, U)), _mm256_mul_ps(m->gv, V));
        c2 = _mm256_add_ps(Y, _mm256_mul_ps(m->bu, U));
    }
    const __m256 one = _mm256_set1_ps(1.f);
    return {_mm256_unpacklo_ps(c2, c1), _mm256_unpackhi_ps(c2, c1), _mm256_unpacklo_ps(c0, one),
            _mm256_unpackhi_ps(c0, one)};
}

// RgbOfRows and Interleave in one pass, eight pixels at a time, into a
// picture's order (c2, c1, c0, 1): answers the pixels done.
PXR_AVX2 int32_t EmitRowsAvx2(const float* y, const float* cb, const float* cr, int32_t w, const FromYuv* toRgb,
                              float* out, bool stream)
{
    const MatrixLanes m = MatrixLanesOf(toRgb ? *toRgb : FromYuv{});
    stream = stream && reinterpret_cast<uintptr_t>(out) % 32 == 0;
    auto put = [stream](float* o, __m256 v) PXR_AVX2 { stream ? _mm256_stream_ps(o, v) : _mm256_storeu_ps(o, v); };
    int32_t x = 0;
    for (; x + 8 <= w; x += 8) {
        // InterleaveAvx2's shuffles of (c2, c1, c0, 1).
        const auto [t0, t1, t2, t3] = PicturePairs(toRgb ? &m : nullptr, _mm256_loadu_ps(y + x),
                                                   _mm256_loadu_ps(cb + x), _mm256_loadu_ps(cr + x));
        const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
        const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
        float* o = out + x * 4;
        put(o, _mm256_permute2f128_ps(u0, u1, 0x20));
        put(o + 8, _mm256_permute2f128_ps(u2, u3, 0x20));
        put(o + 16, _mm256_permute2f128_ps(u0, u1, 0x31));
        put(o + 24, _mm256_permute2f128_ps(u2, u3, 0x31));
    }
    return x;
}
#endif

void EmitRows(YuvRows& r, int32_t w, const FromYuv* toRgb, const FloatRows& out, int32_t y)
{
    int32_t x = 0;
#ifdef PXR_HAVE_AVX2_ROWS
    if (kAvx512 && out.pictureOrder)
        x = EmitRows512(r.y.data(), r.cb.data(), r.cr.data(), w, toRgb, out.Row(y), out.stream);
    else if (kAvx2 && out.pictureOrder)
        x = EmitRowsAvx2(r.y.data(), r.cb.data(), r.cr.data(), w, toRgb, out.Row(y), out.stream);
    if (x == w)
        return;
#endif
    if (toRgb)
        RgbOfRows(r.y.data() + x, r.cb.data() + x, r.cr.data() + x, w - x, *toRgb);
    if (out.pictureOrder)
        Interleave(r.cr.data() + x, r.cb.data() + x, r.y.data() + x, 1.f, w - x, out.Row(y) + 4 * x, out.stream);
    else
        Interleave(r.y.data(), r.cb.data(), r.cr.data(), 1.f, w, out.Row(y));
}

// Normalised values of every 10-bit code, worked out once with the
// codecs' own division.
struct Codes10 {
    float y[1024], c[1024];
    Codes10()
    {
        for (int i = 0; i < 1024; ++i)
            y[i] = Y10n(float(i)), c[i] = C10n(float(i));
    }
};
const Codes10 kCodes10;

#ifdef PXR_HAVE_AVX2_ROWS
// (code - offset) / divisor of 10-bit codes, the tables' own arithmetic.
PXR_AVX2 int32_t CodesToFloatAvx2(const uint16_t* c, int32_t n, float offset, float divisor, float* out)
{
    const Reciprocal r = ReciprocalOf(divisor);
    const __m256 o = _mm256_set1_ps(offset), hi = _mm256_set1_ps(r.hi), lo = _mm256_set1_ps(r.lo);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i)));
        const __m256 x = _mm256_sub_ps(_mm256_cvtepi32_ps(v), o);
        _mm256_storeu_ps(out + i, _mm256_add_ps(_mm256_mul_ps(x, hi), _mm256_mul_ps(x, lo)));
    }
    return i;
}
#endif

void CodesToFloat(const uint16_t* c, int32_t n, const float* table, float offset, float divisor, float* out)
{
    int32_t i = 0;
#ifdef PXR_HAVE_AVX2_ROWS
    if (kAvx2)
        i = CodesToFloatAvx2(c, n, offset, divisor, out);
#endif
    (void)offset, (void)divisor;
    for (; i < n; ++i)
        out[i] = table[c[i]];
}

// v210 groups of six pixels through the v210 rows' unpacking, the padding
// samples of the last group into the rows' spare room.
void UnpackV210Rows(const uint8_t* row, int32_t w, v210::Scratch& t, float* yv, float* cb, float* cr)
{
    const int32_t groups = (w + 5) / 6;
    v210::Unpack(v210::Best(), row, w, t);
    CodesToFloat(t.a.data(), groups * 6, kCodes10.y, 64.f, 876.f, yv);
    CodesToFloat(t.b.data() + 1, groups * 3, kCodes10.c, 512.f, 896.f, cb);
    CodesToFloat(t.c.data() + 1, groups * 3, kCodes10.c, 512.f, 896.f, cr);
}

#ifdef PXR_HAVE_AVX2_ROWS
// UnpackPacked422's arithmetic on sixteen pairs at a time: answers the
// pairs done.
PXR_AVX512 int32_t UnpackPacked422Wide(const uint8_t* __restrict row, int32_t n, bool yuy2, float* __restrict yv,
                                       float* __restrict cb, float* __restrict cr)
{
    const int yo = yuy2 ? 0 : 8, uo = yuy2 ? 8 : 0, vo = yuy2 ? 24 : 16;
    const __m512i byte = _mm512_set1_epi32(0xFF);
    const __m512 y16 = _mm512_set1_ps(16.f), c128 = _mm512_set1_ps(128.f);
    const __m512 yhi = _mm512_set1_ps(k219.hi), ylo = _mm512_set1_ps(k219.lo), chi = _mm512_set1_ps(k224.hi),
                 clo = _mm512_set1_ps(k224.lo);
    const __m512i first = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i second = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    auto sample = [&](__m512i words, int shift, __m512 off, __m512 hi, __m512 lo) PXR_AVX512 {
        const __m512i b = _mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, words, unsigned(shift)), byte);
        const __m512 x = _mm512_sub_ps(_mm512_maskz_cvtepi32_ps(0xFFFF, b), off);
        return _mm512_add_ps(_mm512_mul_ps(x, hi), _mm512_mul_ps(x, lo));
    };
    int32_t k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m512i words = _mm512_loadu_si512(row + k * 4);
        const __m512 y0 = sample(words, yo, y16, yhi, ylo), y1 = sample(words, yo + 16, y16, yhi, ylo);
        _mm512_storeu_ps(yv + 2 * k, _mm512_permutex2var_ps(y0, first, y1));
        _mm512_storeu_ps(yv + 2 * k + 16, _mm512_permutex2var_ps(y0, second, y1));
        _mm512_storeu_ps(cb + k, sample(words, uo, c128, chi, clo));
        _mm512_storeu_ps(cr + k, sample(words, vo, c128, chi, clo));
    }
    return k;
}

// The same on eight pairs at a time.
PXR_AVX2 int32_t UnpackPacked422Avx2(const uint8_t* __restrict row, int32_t n, bool yuy2, float* __restrict yv,
                                     float* __restrict cb, float* __restrict cr)
{
    const int yo = yuy2 ? 0 : 8, uo = yuy2 ? 8 : 0, vo = yuy2 ? 24 : 16;
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256 y16 = _mm256_set1_ps(16.f), c128 = _mm256_set1_ps(128.f);
    const __m256 yhi = _mm256_set1_ps(k219.hi), ylo = _mm256_set1_ps(k219.lo), chi = _mm256_set1_ps(k224.hi),
                 clo = _mm256_set1_ps(k224.lo);
    auto sample = [&](__m256i words, int shift, __m256 off, __m256 hi, __m256 lo) PXR_AVX2 {
        const __m256i b = _mm256_and_si256(_mm256_srl_epi32(words, _mm_cvtsi32_si128(shift)), byte);
        const __m256 x = _mm256_sub_ps(_mm256_cvtepi32_ps(b), off);
        return _mm256_add_ps(_mm256_mul_ps(x, hi), _mm256_mul_ps(x, lo));
    };
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + k * 4));
        const __m256 y0 = sample(words, yo, y16, yhi, ylo), y1 = sample(words, yo + 16, y16, yhi, ylo);
        const __m256 lo = _mm256_unpacklo_ps(y0, y1), hi = _mm256_unpackhi_ps(y0, y1); // pairs 0-1 4-5, 2-3 6-7
        _mm256_storeu_ps(yv + 2 * k, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(yv + 2 * k + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
        _mm256_storeu_ps(cb + k, sample(words, uo, c128, chi, clo));
        _mm256_storeu_ps(cr + k, sample(words, vo, c128, chi, clo));
    }
    return k;
}
#endif

PXR_HOT_BODY void UnpackPacked422Body(const uint8_t* __restrict row, int32_t w, bool yuy2, float* __restrict yv,
                                      float* __restrict cb, float* __restrict cr)
{
    const int32_t n = (w + 1) / 2;
    const int yo = yuy2 ? 0 : 1, uo = yuy2 ? 1 : 0, vo = yuy2 ? 3 : 2;
    int32_t k0 = 0;
#ifdef PXR_HAVE_AVX2_ROWS
    if (kAvx512)
        k0 = UnpackPacked422Wide(row, n, yuy2, yv, cb, cr);
    else if (kAvx2)
        k0 = UnpackPacked422Avx2(row, n, yuy2, yv, cb, cr);
#endif
    for (int32_t k = k0; k < n; ++k) {
        const uint8_t* p = row + k * 4;
        yv[2 * k] = Y8q(p[yo]);
        yv[2 * k + 1] = Y8q(p[yo + 2]); // past the last pixel of an odd row: spare room
        cb[k] = C8q(p[uo]);
        cr[k] = C8q(p[vo]);
    }
}
PXR_HOT_ROW(UnpackPacked422)

#ifdef PXR_HAVE_AVX2_ROWS
// (codes - off) times a two-part reciprocal, as the codecs make floats.
PXR_AVX512 inline __m512 Quotient16(__m512i codes, __m512 off, __m512 hi, __m512 lo)
{
    const __m512 x = _mm512_sub_ps(_mm512_maskz_cvtepi32_ps(0xFFFF, codes), off);
    return _mm512_add_ps(_mm512_mul_ps(x, hi), _mm512_mul_ps(x, lo));
}

// UnpackPacked422, the interpolating UpsampleRow and EmitRows512 of one
// UYVY or YUY2 row in one pass, sixteen pixels a step from pixel 4 to the
// row's end, with the same operations per value. A step takes the pairs
// from the one before its first pixel's own: each pixel's own sample and
// its neighbour are picked from their floats, and near the row's end the
// picks are held to the last pair (as Upsample clamps them) and the
// pixels past the row are not stored.
template <bool Yuy2>
PXR_AVX512 void Emit422Row512(const uint8_t* __restrict row, int32_t w, const FromYuv* toRgb, float* out, bool stream)
{
    constexpr unsigned y0s = Yuy2 ? 0 : 8, y1s = Yuy2 ? 16 : 24, us = Yuy2 ? 8 : 0, vs = Yuy2 ? 24 : 16;
    const int32_t n = (w + 1) / 2;
    const FromYuv c = toRgb ? *toRgb : FromYuv{};
    const __m512 rv = _mm512_set1_ps(c.rv), gu = _mm512_set1_ps(c.gu), gv = _mm512_set1_ps(c.gv),
                 bu = _mm512_set1_ps(c.bu), one = _mm512_set1_ps(1.f);
    const __m512 y16 = _mm512_set1_ps(16.f), c128 = _mm512_set1_ps(128.f), near = _mm512_set1_ps(0.75f),
                 far = _mm512_set1_ps(0.25f);
    const __m512 yhi = _mm512_set1_ps(k219.hi), ylo = _mm512_set1_ps(k219.lo), chi = _mm512_set1_ps(k224.hi),
                 clo = _mm512_set1_ps(k224.lo);
    const __m512i byte = _mm512_set1_epi32(0xFF);
    // Transpose's order (place 4 l + j holds pixel i = 4 j + l), counted
    // from the pair before pixel 0's: pixel i's own pair i / 2 + 1, its
    // chroma neighbour i / 2 (even i) or i / 2 + 2, its luma's shift.
    const __m512i own = _mm512_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7, 2, 4, 6, 8, 2, 4, 6, 8);
    const __m512i side = _mm512_setr_epi32(0, 2, 4, 6, 2, 4, 6, 8, 1, 3, 5, 7, 3, 5, 7, 9);
    const __m512i shifts =
        _mm512_setr_epi32(y0s, y0s, y0s, y0s, y1s, y1s, y1s, y1s, y0s, y0s, y0s, y0s, y1s, y1s, y1s, y1s);
    stream = stream && reinterpret_cast<uintptr_t>(out) % 64 == 0;
    auto chroma = [&](const __m512i& words, __m512& u, __m512& v) PXR_AVX512 {
        u = Quotient16(_mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, words, us), byte), c128, chi, clo);
        v = Quotient16(_mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, words, vs), byte), c128, chi, clo);
    };
    // Sixteen pixels from pixel x: their luma words' codes, their own
    // samples' and neighbours' chroma (weights 3 : 1), the matrix, the
    // transpose and the stores (all of them, or those inside the row).
    auto put = [&](int32_t x, const __m512i& lumaWords, const __m512& u0, const __m512& u1, const __m512& v0,
                   const __m512& v1, bool whole) PXR_AVX512 {
        const __m512i codes = _mm512_and_si512(_mm512_maskz_srlv_epi32(0xFFFF, lumaWords, shifts), byte);
        __m512 c0 = Quotient16(codes, y16, yhi, ylo);
        __m512 c1 = _mm512_add_ps(_mm512_mul_ps(near, u0), _mm512_mul_ps(far, u1));
        __m512 c2 = _mm512_add_ps(_mm512_mul_ps(near, v0), _mm512_mul_ps(far, v1));
        if (toRgb)
            ToRgb512(c0, c1, c2, rv, gu, gv, bu);
        __m512 px[4] = {c2, c1, c0, one};
        Transpose(px);
        for (int j = 0; j < 4; ++j) {
            float* to = out + (x + 4 * j) * 4;
            if (!whole) {
                const int32_t valid = std::clamp(w - x - 4 * j, 0, 4);
                _mm512_mask_storeu_ps(to, __mmask16((1u << (4 * valid)) - 1), px[j]);
            } else if (stream) {
                _mm512_stream_ps(to, px[j]);
            } else {
                _mm512_storeu_ps(to, px[j]);
            }
        }
    };
    int32_t x = 4;
    // Two steps at a time while the next sixteen pairs lie in the row: the
    // chroma floats of each sixteen pairs serve the step whose pairs start
    // with them and, with the first two of the next sixteen, the one after.
    if (x + 32 <= w && x / 2 + 31 <= n) {
        const __m512i own8 = _mm512_add_epi32(own, _mm512_set1_epi32(8)),
                      side8 = _mm512_add_epi32(side, _mm512_set1_epi32(8));
        __m512i words = _mm512_loadu_si512(row + 4 * (x / 2 - 1));
        __m512 u, v;
        chroma(words, u, v);
        for (; x + 32 <= w && x / 2 + 31 <= n; x += 32) {
            const uint8_t* at = row + 4 * (x / 2 - 1);
            // The source 4 KiB on is asked for now: between the streamed
            // stores the processor's own prefetching falls behind.
            _mm_prefetch(reinterpret_cast<const char*>(at + 4096), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(at + 4096 + 64), _MM_HINT_T0);
            const __m512i next = _mm512_loadu_si512(at + 64);
            __m512 un, vn;
            chroma(next, un, vn);
            put(x, _mm512_maskz_permutexvar_epi32(0xFFFF, own, words), _mm512_maskz_permutexvar_ps(0xFFFF, own, u),
                _mm512_maskz_permutexvar_ps(0xFFFF, side, u), _mm512_maskz_permutexvar_ps(0xFFFF, own, v),
                _mm512_maskz_permutexvar_ps(0xFFFF, side, v), true);
            put(x + 16, _mm512_maskz_permutex2var_epi32(0xFFFF, words, own8, next),
                _mm512_maskz_permutex2var_ps(0xFFFF, u, own8, un), _mm512_maskz_permutex2var_ps(0xFFFF, u, side8, un),
                _mm512_maskz_permutex2var_ps(0xFFFF, v, own8, vn), _mm512_maskz_permutex2var_ps(0xFFFF, v, side8, vn),
                true);
            words = next, u = un, v = vn;
        }
    }
    // The rest a step at a time, the last steps' picks held to the last
    // pair.
    for (; x < w; x += 16) {
        const int32_t b = x / 2 - 1, left = n - b; // pairs from b to the row's end
        _mm_prefetch(reinterpret_cast<const char*>(row + 4 * b + 4096), _MM_HINT_T0);
        const bool whole = left >= 10 && x + 16 <= w;
        const __m512i words =
            _mm512_maskz_loadu_epi32(whole ? 0x3FF : __mmask16((1u << std::min(left, 10)) - 1), row + 4 * b);
        __m512i o = own, e = side;
        if (!whole) {
            const __m512i last = _mm512_set1_epi32(left - 1);
            o = _mm512_maskz_min_epi32(0xFFFF, o, last), e = _mm512_maskz_min_epi32(0xFFFF, e, last);
        }
        __m512 u, v;
        chroma(words, u, v);
        put(x, _mm512_maskz_permutexvar_epi32(0xFFFF, own, words), _mm512_maskz_permutexvar_ps(0xFFFF, o, u),
            _mm512_maskz_permutexvar_ps(0xFFFF, e, u), _mm512_maskz_permutexvar_ps(0xFFFF, o, v),
            _mm512_maskz_permutexvar_ps(0xFFFF, e, v), whole);
    }
}
#endif

#ifdef PXR_HAVE_AVX2_ROWS
// UnpackPacked422, the interpolating UpsampleRow and EmitRowsAvx2 of one
// UYVY or YUY2 row in one pass, eight pixels (four pairs) a step, with the
// same operations per value: no rows of floats are written and read back.
// A step's channels hold its even pixels in the low lane and its odd ones
// in the high lane, so that Transpose8 leaves two neighbouring pixels in
// each register. Each pair's chroma is made once, Cb in the low lane and
// Cr in the high one, with its 3/4 and 1/4 parts; a pixel's chroma is its
// own pair's 3/4 plus its neighbour's 1/4 (the pair before for even
// pixels, after for odd ones), brought from the steps either side by byte
// aligns and lane picks. The row's first step and its last ones read
// their pairs from a copy with the end pairs repeated outside, as Upsample
// clamps them. Answers the pixels done (whole steps from pixel 0); the
// caller does the rest.
PXR_AVX2 int32_t Emit422RowAvx2(const uint8_t* __restrict row, int32_t w, bool yuy2, const FromYuv* toRgb, float* out,
                                bool stream)
{
    const int32_t n = (w + 1) / 2;
    if (w < 16 || n < 12)
        return 0;
    const int yo = yuy2 ? 0 : 1, uo = yuy2 ? 1 : 0, vo = yuy2 ? 3 : 2;
    const MatrixLanes m = MatrixLanesOf(toRgb ? *toRgb : FromYuv{});
    const __m256 one = _mm256_set1_ps(1.f), near = _mm256_set1_ps(0.75f), far = _mm256_set1_ps(0.25f);
    // The codes' offsets and reciprocals: luma's in both lanes, chroma's
    // for Cb and Cr alike.
    const __m256 y16 = _mm256_set1_ps(16.f), c128 = _mm256_set1_ps(128.f);
    const __m256 yhi = _mm256_set1_ps(k219.hi), ylo = _mm256_set1_ps(k219.lo), chi = _mm256_set1_ps(k224.hi),
                 clo = _mm256_set1_ps(k224.lo);
    // Byte picks of four pairs into the low byte of each 32-bit lane: the
    // even pixels' luma in the low half and the odd pixels' in the high
    // half; Cb in the low half and Cr in the high half.
    alignas(32) int8_t picks[2][32];
    const int from[2][2] = {{yo, yo + 2}, {uo, vo}};
    for (int k = 0; k < 2; ++k)
        for (int b = 0; b < 32; ++b)
            picks[k][b] = b % 4 ? int8_t(-128) : int8_t(from[k][b / 16] + b % 16);
    const __m256i lumaPick = _mm256_load_si256(reinterpret_cast<const __m256i*>(picks[0])),
                  chromaPick = _mm256_load_si256(reinterpret_cast<const __m256i*>(picks[1]));
    auto quotient = [&](__m256i codes, __m256 off, __m256 hi, __m256 lo) PXR_AVX2 {
        const __m256 x = _mm256_sub_ps(_mm256_cvtepi32_ps(codes), off);
        return _mm256_add_ps(_mm256_mul_ps(x, hi), _mm256_mul_ps(x, lo));
    };
    auto pairsAt = [&](const uint8_t* at) PXR_AVX2 {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
    };
    auto chromaOf = [&](__m256i pairs)
                        PXR_AVX2 { return quotient(_mm256_shuffle_epi8(pairs, chromaPick), c128, chi, clo); };
    auto lumaOf = [&](__m256i pairs) PXR_AVX2 { return quotient(_mm256_shuffle_epi8(pairs, lumaPick), y16, yhi, ylo); };
    stream = stream && reinterpret_cast<uintptr_t>(out) % 32 == 0;
    // The eight pixels from x: their luma, their own pairs' 3/4 parts, and
    // the 1/4 parts of the pairs before, their own and after.
    auto emit = [&](int32_t x, __m256 c0, __m256 ownPart, __m256 farBefore, __m256 farPart, __m256 farNext) PXR_AVX2 {
        // (before 3, 0, 1, 2) and (1, 2, 3, next 0) of each channel.
        const __m256 evens =
            _mm256_castsi256_ps(_mm256_alignr_epi8(_mm256_castps_si256(farPart), _mm256_castps_si256(farBefore), 12));
        const __m256 odds =
            _mm256_castsi256_ps(_mm256_alignr_epi8(_mm256_castps_si256(farNext), _mm256_castps_si256(farPart), 4));
        const __m256 c1 =
            _mm256_add_ps(_mm256_permute2f128_ps(ownPart, ownPart, 0x00), _mm256_permute2f128_ps(evens, odds, 0x20));
        const __m256 c2 =
            _mm256_add_ps(_mm256_permute2f128_ps(ownPart, ownPart, 0x11), _mm256_permute2f128_ps(evens, odds, 0x31));
        __m256 px[4];
        if (toRgb) {
            px[0] = _mm256_add_ps(c0, _mm256_mul_ps(m.bu, c1));
            px[1] = _mm256_add_ps(_mm256_add_ps(c0, _mm256_mul_ps(m.gu, c1)), _mm256_mul_ps(m.gv, c2));
            px[2] = _mm256_add_ps(c0, _mm256_mul_ps(m.rv, c2));
        } else {
            px[0] = c2, px[1] = c1, px[2] = c0;
        }
        px[3] = one;
        Transpose8(px);
        float* o = out + x * 4;
        for (int j = 0; j < 4; ++j) {
            if (stream)
                _mm256_stream_ps(o + 8 * j, px[j]);
            else
                _mm256_storeu_ps(o + 8 * j, px[j]);
        }
    };
    // A step on its own from twelve pairs: the four before its own, its
    // own and the four after.
    auto single = [&](int32_t x, const uint8_t* pairs12) PXR_AVX2 {
        const __m256i own = pairsAt(pairs12 + 16);
        const __m256 c = chromaOf(own);
        emit(x, lumaOf(own), _mm256_mul_ps(near, c), _mm256_mul_ps(far, chromaOf(pairsAt(pairs12))),
             _mm256_mul_ps(far, c), _mm256_mul_ps(far, chromaOf(pairsAt(pairs12 + 32))));
    };
    // Pairs k - 4 .. k + 7 of the row, those outside it repeating its end
    // pairs.
    alignas(16) uint8_t ends[48];
    auto copyPairs = [&](int32_t k) {
        for (int32_t i = 0; i < 12; ++i)
            std::memcpy(ends + 4 * i, row + 4 * std::clamp(k - 4 + i, 0, n - 1), 4);
    };
    copyPairs(0);
    single(0, ends);
    // Each value's work starts a step or two before the step that stores
    // it, so that few of a step's operations wait on long chains: the
    // chroma of the pairs two steps on and the luma of the next step are
    // made in this one. Chroma kept: the 1/4 parts of the step before,
    // this one and the next, the 3/4 parts of this one and the next.
    __m256i nextPairs = pairsAt(row + 32);
    __m256 c = chromaOf(pairsAt(row + 16));
    __m256 ownPart = _mm256_mul_ps(near, c), farPart = _mm256_mul_ps(far, c);
    __m256 farBefore = _mm256_mul_ps(far, chromaOf(pairsAt(row)));
    c = chromaOf(nextPairs);
    __m256 ownNext = _mm256_mul_ps(near, c), farNext = _mm256_mul_ps(far, c);
    __m256 luma = lumaOf(pairsAt(row + 16));
    int32_t x = 8;
    for (; x + 8 <= w && x / 2 + 8 <= n; x += 8) {
        // The pairs two steps on, where the row has them; where it does
        // not, the step after this one is not made here either, and any
        // pairs will do.
        const __m256i laterPairs = pairsAt(row + 4 * (x / 2 + 12 <= n ? x / 2 + 8 : x / 2 + 4));
        const __m256 cl = chromaOf(laterPairs);
        const __m256 ownLater = _mm256_mul_ps(near, cl), farLater = _mm256_mul_ps(far, cl);
        const __m256 lumaNext = lumaOf(nextPairs);
        emit(x, luma, ownPart, farBefore, farPart, farNext);
        nextPairs = laterPairs, luma = lumaNext;
        farBefore = farPart, farPart = farNext, ownPart = ownNext, farNext = farLater, ownNext = ownLater;
    }
    for (; x + 8 <= w; x += 8) {
        copyPairs(x / 2);
        single(x, ends);
    }
    return x;
}

// Pixels x0 .. x1 of a UYVY or YUY2 row into a float picture's row, each
// by the passes' arithmetic (UnpackPacked422, Upsample, RgbOfRows,
// Interleave) on its own.
void Emit422Pixels(const uint8_t* row, int32_t w, bool yuy2, const FromYuv* toRgb, float* out, int32_t x0, int32_t x1)
{
    const int32_t n = (w + 1) / 2;
    const int yo = yuy2 ? 0 : 1, uo = yuy2 ? 1 : 0, vo = yuy2 ? 3 : 2;
    for (int32_t x = x0; x < x1; ++x) {
        const int32_t k = std::min(x >> 1, n - 1);
        const int32_t nb = n < 2 ? k : (x & 1) ? std::min(k + 1, n - 1) : std::max(k - 1, 0);
        const float Y = Y8q(row[4 * k + yo + 2 * (x & 1)]);
        float U = C8q(row[4 * k + uo]), V = C8q(row[4 * k + vo]);
        if (n >= 2) {
            U = 0.75f * U + 0.25f * C8q(row[4 * nb + uo]);
            V = 0.75f * V + 0.25f * C8q(row[4 * nb + vo]);
        }
        float* p = out + 4 * x;
        if (toRgb) {
            p[0] = Y + toRgb->bu * U;
            p[1] = Y + toRgb->gu * U + toRgb->gv * V;
            p[2] = Y + toRgb->rv * V;
        } else {
            p[0] = V, p[1] = U, p[2] = Y;
        }
        p[3] = 1.f;
    }
}
#endif

void DecodeYuv422(const Picture& pic, const FloatRows& out, int32_t quality, const FromYuv* toRgb)
{
    const int32_t n = (pic.width + 1) / 2;
    std::vector<float> cb(n + 3), cr(n + 3);
    YuvRows rows(pic.width);
    const bool yuy2 = pic.info.layout == Layout::YUY2;
    v210::Scratch unpacking(pic.info.layout == Layout::V210 ? pic.width : 0);
    for (int32_t y = 0; y < pic.height; ++y) {
        const uint8_t* row = pic.Row(y);
#ifdef PXR_HAVE_AVX2_ROWS
        // Straight into a float picture in one pass on AVX-512 processors,
        // the first four pixels through the passes below.
        if (kAvx512 && out.pictureOrder && quality >= 3 && pic.info.layout != Layout::V210) {
            const int32_t head = std::min(pic.width, 4);
            UnpackPacked422(row, std::min(pic.width, 6), yuy2, rows.y.data(), cb.data(), cr.data());
            for (int32_t x = 0; x < head; ++x) {
                rows.cb[x] = Upsample(cb.data(), n, x, true);
                rows.cr[x] = Upsample(cr.data(), n, x, true);
            }
            if (toRgb)
                RgbOfRows(rows.y.data(), rows.cb.data(), rows.cr.data(), head, *toRgb);
            Interleave(rows.cr.data(), rows.cb.data(), rows.y.data(), 1.f, head, out.Row(y), out.stream);
            if (yuy2)
                Emit422Row512<true>(row, pic.width, toRgb, out.Row(y), out.stream);
            else
                Emit422Row512<false>(row, pic.width, toRgb, out.Row(y), out.stream);
            continue;
        }
        // The same in eight-pixel steps on AVX2 processors.
        if (!kAvx512 && kAvx2 && out.pictureOrder && quality >= 3 && pic.info.layout != Layout::V210 &&
            pic.width >= 16) {
            float* o = out.Row(y);
            const int32_t done = Emit422RowAvx2(row, pic.width, yuy2, toRgb, o, out.stream);
            Emit422Pixels(row, pic.width, yuy2, toRgb, o, done, pic.width);
            continue;
        }
#endif
        if (pic.info.layout == Layout::V210)
            UnpackV210Rows(row, pic.width, unpacking, rows.y.data(), cb.data(), cr.data());
        else
            UnpackPacked422(row, pic.width, yuy2, rows.y.data(), cb.data(), cr.data());
        UpsampleRow(cb.data(), n, pic.width, quality >= 3, rows.cb.data());
        UpsampleRow(cr.data(), n, pic.width, quality >= 3, rows.cr.data());
        EmitRows(rows, pic.width, toRgb, out, y);
    }
}

// The chroma row of a 4:2:0 picture that covers luma row y, and its
// neighbour towards y's side, for progressive or per-field siting.
void ChromaRowsFor(int32_t y, int32_t chromaRows, bool interlaced, int32_t& row, int32_t& neighbour)
{
    if (!interlaced) {
        row = std::min(y >> 1, chromaRows - 1);
        neighbour = (y & 1) ? row + 1 : row - 1;
    } else {
        const int32_t f = y & 1, m = (y >> 1) >> 1;
        row = std::min(2 * m + f, chromaRows - 1);
        if (((row & 1) != f) && row > 0)
            row -= 1;
        neighbour = ((y >> 1) & 1) ? row + 2 : row - 2;
    }
    if (neighbour < 0 || neighbour >= chromaRows || ((neighbour & 1) != (row & 1) && interlaced))
        neighbour = row;
}

// C8q(0.75 a + 0.25 b): the blend is (3 a + b) / 4 exactly, so it is made
// in integers and converted once, and the quarter goes into the
// reciprocal's parts, which scales each product exactly.
PXR_HOT_BODY void BlendChromaBody(const uint8_t* __restrict a, const uint8_t* __restrict b, int32_t n,
                                  float* __restrict out)
{
    const float hi = 0.25f * k224.hi, lo = 0.25f * k224.lo;
    for (int32_t k = 0; k < n; ++k) {
        const float t = float(3 * int32_t(a[k]) + int32_t(b[k]) - 512);
        out[k] = t * hi + t * lo;
    }
}
PXR_HOT_ROW(BlendChroma)

#ifdef PXR_HAVE_AVX2_ROWS
PXR_AVX512 inline __m512 Floats16(const uint8_t* p)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm512_maskz_cvtepi32_ps(0xFFFF, _mm512_maskz_cvtepu8_epi32(0xFFFF, bytes));
}

// BlendChroma sixteen samples at a time: answers the samples done.
PXR_AVX512 int32_t BlendChroma512(const uint8_t* __restrict a, const uint8_t* __restrict b, int32_t n,
                                  float* __restrict out)
{
    const __m512 near = _mm512_set1_ps(0.75f), far = _mm512_set1_ps(0.25f), c128 = _mm512_set1_ps(128.f);
    const __m512 hi = _mm512_set1_ps(k224.hi), lo = _mm512_set1_ps(k224.lo);
    int32_t k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m512 v = _mm512_add_ps(_mm512_mul_ps(near, Floats16(a + k)), _mm512_mul_ps(far, Floats16(b + k)));
        const __m512 x = _mm512_sub_ps(v, c128);
        _mm512_storeu_ps(out + k, _mm512_add_ps(_mm512_mul_ps(x, hi), _mm512_mul_ps(x, lo)));
    }
    return k;
}
#endif

PXR_HOT_BODY void LumaRow8Body(const uint8_t* __restrict yr, int32_t w, float* __restrict out)
{
    for (int32_t x = 0; x < w; ++x)
        out[x] = Y8q(yr[x]);
}
PXR_HOT_ROW(LumaRow8)

#ifdef PXR_HAVE_AVX2_ROWS
// EmitPlanarRowAvx2's steps sixteen pixels at a time, from pixel x while
// x + 16 <= end: answers the pixel reached. Each channel is made in
// Transpose's order (luma bytes and chroma samples picked so), so that
// after the transpose each register is four neighbouring pixels.
PXR_AVX512 int32_t EmitPlanar512(const uint8_t* yr, const float* cb, const float* cr, int32_t x, int32_t end,
                                 const FromYuv* toRgb, float* out, bool stream)
{
    const FromYuv c = toRgb ? *toRgb : FromYuv{};
    const __m512 rv = _mm512_set1_ps(c.rv), gu = _mm512_set1_ps(c.gu), gv = _mm512_set1_ps(c.gv),
                 bu = _mm512_set1_ps(c.bu), one = _mm512_set1_ps(1.f);
    const __m512 y16 = _mm512_set1_ps(16.f), yhi = _mm512_set1_ps(k219.hi), ylo = _mm512_set1_ps(k219.lo);
    const __m512 near = _mm512_set1_ps(0.75f), far = _mm512_set1_ps(0.25f);
    const __m128i lumaPick = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    // Place 4 l + j holds pixel i = 4 j + l; from samples x / 2 - 1 on, its
    // own sample is i / 2 + 1 and its neighbour i / 2 (even i) or i / 2 + 2.
    const __m512i own = _mm512_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7, 2, 4, 6, 8, 2, 4, 6, 8);
    const __m512i side = _mm512_setr_epi32(0, 2, 4, 6, 2, 4, 6, 8, 1, 3, 5, 7, 3, 5, 7, 9);
    stream = stream && reinterpret_cast<uintptr_t>(out) % 64 == 0;
    auto up = [&](const float* s) PXR_AVX512 {
        // Ten samples: the masked load reads nothing past them.
        const __m512 l = _mm512_maskz_loadu_ps(0x3FF, s + x / 2 - 1);
        return _mm512_add_ps(_mm512_mul_ps(near, _mm512_maskz_permutexvar_ps(0xFFFF, own, l)),
                             _mm512_mul_ps(far, _mm512_maskz_permutexvar_ps(0xFFFF, side, l)));
    };
    for (; x + 16 <= end; x += 16) {
        const __m128i yb = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(yr + x)), lumaPick);
        const __m512 t = _mm512_sub_ps(_mm512_maskz_cvtepi32_ps(0xFFFF, _mm512_maskz_cvtepu8_epi32(0xFFFF, yb)), y16);
        __m512 c0 = _mm512_add_ps(_mm512_mul_ps(t, yhi), _mm512_mul_ps(t, ylo)), c1 = up(cb), c2 = up(cr);
        if (toRgb)
            ToRgb512(c0, c1, c2, rv, gu, gv, bu);
        __m512 v[4] = {c2, c1, c0, one};
        Transpose(v);
        Store512(out + x * 4, v, stream);
    }
    return x;
}

// LumaRow8, the interpolating UpsampleRow and EmitRowsAvx2 of one 4:2:0 row
// in one pass, eight pixels at a time, from the luma bytes and the blended
// chroma rows (n samples each): with no rows of floats between the passes,
// the pixels are worked out between the streamed stores rather than apart
// from them. The same operations per value as the separate passes; the
// pixels near either end, whose chroma neighbours are clamped, go through
// those passes' own arithmetic. AVX-512 processors take the middle of the
// row sixteen pixels a step.
PXR_AVX2 void EmitPlanarRowAvx2(const uint8_t* yr, const float* cb, const float* cr, int32_t n, int32_t w,
                                const FromYuv* toRgb, YuvRows& rows, float* out, bool stream)
{
    // Whole groups of eight from pixel 8 on whose chroma loads (samples
    // x / 2 - 3 to x / 2 + 6) stay inside the row.
    const int32_t end = std::max(8, std::min(w, 2 * n - 6) / 8 * 8);
    auto edge = [&](int32_t x0, int32_t x1) {
        for (int32_t x = x0; x < x1; ++x) {
            rows.y[x] = Y8q(yr[x]);
            rows.cb[x] = Upsample(cb, n, x, true);
            rows.cr[x] = Upsample(cr, n, x, true);
        }
        if (toRgb)
            RgbOfRows(rows.y.data() + x0, rows.cb.data() + x0, rows.cr.data() + x0, x1 - x0, *toRgb);
        Interleave(rows.cr.data() + x0, rows.cb.data() + x0, rows.y.data() + x0, 1.f, x1 - x0, out + 4 * x0, stream);
    };
    edge(0, std::min(w, 8));
    const MatrixLanes m = MatrixLanesOf(toRgb ? *toRgb : FromYuv{});
    const __m256 y16 = _mm256_set1_ps(16.f), yhi = _mm256_set1_ps(k219.hi), ylo = _mm256_set1_ps(k219.lo);
    const __m256 near = _mm256_set1_ps(0.75f), far = _mm256_set1_ps(0.25f);
    // The even pixels of a group in the low lane and the odd ones in the
    // high lane, so that each pixel pair after the transpose is one store.
    // Pixel pair i of the group (k = x / 2) has its own sample k + i in
    // both lanes and its neighbour k + i - 1 (even) or k + i + 1 (odd): a
    // broadcast and a blend of two loads, no permutes (those take the
    // shuffle ports about twice as long as a blend).
    const __m256i lumaPick = _mm256_setr_epi8(0, -1, -1, -1, 2, -1, -1, -1, 4, -1, -1, -1, 6, -1, -1, -1, 1, -1, -1, -1,
                                              3, -1, -1, -1, 5, -1, -1, -1, 7, -1, -1, -1);
    const bool put32 = stream && reinterpret_cast<uintptr_t>(out) % 32 == 0;
    auto put = [put32](float* o, __m256 v) PXR_AVX2 { put32 ? _mm256_stream_ps(o, v) : _mm256_storeu_ps(o, v); };
    auto up = [&](const float* s, int32_t x) PXR_AVX2 {
        const float* c = s + (x >> 1);
        const __m256 own = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(c));
        const __m256 side = _mm256_blend_ps(_mm256_loadu_ps(c - 1), _mm256_loadu_ps(c - 3), 0xF0);
        return _mm256_add_ps(_mm256_mul_ps(near, own), _mm256_mul_ps(far, side));
    };
    const int32_t from = kAvx512 ? EmitPlanar512(yr, cb, cr, 8, std::min(w, 2 * n - 2), toRgb, out, stream) : 8;
    for (int32_t x = from; x < end; x += 8) {
        const __m256i yb = _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yr + x)));
        const __m256 t = _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(yb, lumaPick)), y16);
        const __m256 c0 = _mm256_add_ps(_mm256_mul_ps(t, yhi), _mm256_mul_ps(t, ylo));
        // (c2, c1, c0, 1) transposed in each lane: pixels 2i and 2i + 1.
        const auto [t0, t1, t2, t3] = PicturePairs(toRgb ? &m : nullptr, c0, up(cb, x), up(cr, x));
        float* o = out + x * 4;
        put(o, _mm256_shuffle_ps(t0, t2, 0x44));
        put(o + 8, _mm256_shuffle_ps(t0, t2, 0xEE));
        put(o + 16, _mm256_shuffle_ps(t1, t3, 0x44));
        put(o + 24, _mm256_shuffle_ps(t1, t3, 0xEE));
    }
    if (std::max(from, end) < w)
        edge(std::max(from, end), w);
}
#endif

void DecodePlanar(const Picture& pic, const FloatRows& out, int32_t quality, int32_t y0, int32_t y1,
                  const FromYuv* toRgb)
{
    const Planes pl = PlanarPlanes(pic.base, pic.rowBytes, pic.height);
    const int32_t cw = (pic.width + 1) / 2, ch = (pic.height + 1) / 2;
    std::vector<float> cb(cw), cr(cw);
    YuvRows rows(pic.width);
    for (int32_t y = y0; y < y1; ++y) {
        int32_t r, nb;
        ChromaRowsFor(y, ch, pic.info.interlacedChroma, r, nb);
        if (quality < 3)
            nb = r;
        for (int c = 1; c < 3; ++c) {
            const uint8_t* a = pl.p[c] + ptrdiff_t(r) * pl.rb[c];
            const uint8_t* b = pl.p[c] + ptrdiff_t(nb) * pl.rb[c];
            float* to = c == 1 ? cb.data() : cr.data();
            int32_t k = 0;
#ifdef PXR_HAVE_AVX2_ROWS
            if (kAvx512)
                k = BlendChroma512(a, b, cw, to);
#endif
            BlendChroma(a + k, b + k, cw - k, to + k);
        }
#ifdef PXR_HAVE_AVX2_ROWS
        // Straight into a float picture (sixteen pixels a step on AVX-512
        // processors).
        if (kAvx2 && out.pictureOrder && quality >= 3 && cw >= 2) {
            EmitPlanarRowAvx2(pl.p[0] + ptrdiff_t(y) * pl.rb[0], cb.data(), cr.data(), cw, pic.width, toRgb, rows,
                              out.Row(y - y0), out.stream);
            continue;
        }
#endif
        LumaRow8(pl.p[0] + ptrdiff_t(y) * pl.rb[0], pic.width, rows.y.data());
        UpsampleRow(cb.data(), cw, pic.width, quality >= 3, rows.cb.data());
        UpsampleRow(cr.data(), cw, pic.width, quality >= 3, rows.cr.data());
        EmitRows(rows, pic.width, toRgb, out, y - y0);
    }
}

// 8-bit codes as mul * value + add, the arithmetic of the general loop
// (for RGB, 255 * Clamp01(v) rounds and clamps to the same code).
template <int I0, int I1, int I2, int I3>
void EncodeRow8(const float* __restrict src, int32_t w, const float* __restrict mul, const float* __restrict add,
                bool opaque, uint8_t* __restrict row)
{
    int32_t x = 0;
#ifdef PXR_HAVE_AVX2_ROWS
    if (kAvx2)
        EncodeRow8Avx2<I0, I1, I2, I3>(src, w, mul, add, opaque, row, x);
#endif
    for (; x < w; ++x) {
        uint8_t* p = row + x * 4;
        p[I0] = uint8_t(RoundClampV(add[0] + mul[0] * src[x * 4 + 0], 255.f));
        p[I1] = uint8_t(RoundClampV(add[1] + mul[1] * src[x * 4 + 1], 255.f));
        p[I2] = uint8_t(RoundClampV(add[2] + mul[2] * src[x * 4 + 2], 255.f));
        p[I3] = opaque ? uint8_t(255) : uint8_t(RoundClampV(add[3] + mul[3] * src[x * 4 + 3], 255.f));
    }
}

template <int I0, int I1, int I2, int I3>
void EncodeRow32f(const float* __restrict src, int32_t w, uint8_t* __restrict row, [[maybe_unused]] bool stream)
{
    int32_t x = 0;
#ifdef PXR_HAVE_AVX2_ROWS
    if (kAvx2)
        EncodeRow32fAvx2<I0, I1, I2, I3>(src, w, row, stream, x);
#endif
    for (; x < w; ++x) {
        float p[4];
        p[I0] = src[x * 4 + 0];
        p[I1] = src[x * 4 + 1];
        p[I2] = src[x * 4 + 2];
        p[I3] = src[x * 4 + 3];
        std::memcpy(row + x * 16, p, 16);
    }
}

// stream: the picture is too large to stay in the caches, so its float
// rows are written past them (saving the read of each line before it is
// written).
void EncodeInterleaved(const Picture& pic, const float* in, bool stream)
{
    const Order o = OrderOf(pic.info.layout);
    const int idx[4] = {o.c0, o.c1, o.c2, o.a};
    const bool yuv = pic.info.yuv;
    const bool argbOrder = o.c0 == 1;
    if (pic.info.depth == Depth::U8) {
        // 0 + 255 v: the product alone, as 255 * Clamp01(v) is.
        const float mul[4] = {yuv ? 219.f : 255.f, yuv ? 224.f : 255.f, yuv ? 224.f : 255.f, 255.f};
        const float add[4] = {yuv ? 16.f : 0.f, yuv ? 128.f : 0.f, yuv ? 128.f : 0.f, 0.f};
        const bool opaque = pic.info.layout == Layout::BGRX;
        for (int32_t y = 0; y < pic.height; ++y) {
            const float* src = in + size_t(y) * pic.width * 4;
            if (argbOrder)
                EncodeRow8<1, 2, 3, 0>(src, pic.width, mul, add, opaque, pic.Row(y));
            else
                EncodeRow8<2, 1, 0, 3>(src, pic.width, mul, add, opaque, pic.Row(y));
        }
        return;
    }
    if (pic.info.depth == Depth::F32) {
        for (int32_t y = 0; y < pic.height; ++y) {
            const float* src = in + size_t(y) * pic.width * 4;
            if (argbOrder)
                EncodeRow32f<1, 2, 3, 0>(src, pic.width, pic.Row(y), stream);
            else
                EncodeRow32f<2, 1, 0, 3>(src, pic.width, pic.Row(y), stream);
        }
#ifdef PXR_HAVE_AVX2_ROWS
        if (stream)
            _mm_sfence(); // streamed rows are seen before the caller goes on
#endif
        return;
    }
    for (int32_t y = 0; y < pic.height; ++y) {
        uint8_t* row = pic.Row(y);
        const float* src = in + size_t(y) * pic.width * 4;
        for (int32_t x = 0; x < pic.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                const float v = src[x * 4 + c];
                if (pic.info.depth == Depth::F32) {
                    std::memcpy(row + x * 16 + idx[c] * 4, &v, 4);
                    continue;
                }
                float code; // in 8-bit units
                if (!yuv || c == 3)
                    code = (pic.info.layout == Layout::BGRX && c == 3) ? 255.f : 255.f * Clamp01(v);
                else
                    code = c == 0 ? Y8(v) : C8(v);
                const uint16_t q = uint16_t(RoundClamp(code * 32768.f / 255.f, 32768));
                std::memcpy(row + x * 8 + idx[c] * 2, &q, 2);
            }
        }
    }
}

#ifdef PXR_HAVE_AVX2_ROWS
// Eight (c0, c1, c2, c3) pixels to rows of their first three channels.
PXR_AVX2 int32_t DeinterleaveAvx2(const float* src, int32_t w, float* a, float* b, float* c)
{
    int32_t x = 0;
    for (; x + 8 <= w; x += 8) {
        const float* p = src + x * 4;
        const __m256 o0 = _mm256_loadu_ps(p), o1 = _mm256_loadu_ps(p + 8), o2 = _mm256_loadu_ps(p + 16),
                     o3 = _mm256_loadu_ps(p + 24);
        const __m256 u0 = _mm256_permute2f128_ps(o0, o2, 0x20), u1 = _mm256_permute2f128_ps(o0, o2, 0x31);
        const __m256 u2 = _mm256_permute2f128_ps(o1, o3, 0x20), u3 = _mm256_permute2f128_ps(o1, o3, 0x31);
        const __m256 t0 = _mm256_unpacklo_ps(u0, u1), t1 = _mm256_unpackhi_ps(u0, u1);
        const __m256 t2 = _mm256_unpacklo_ps(u2, u3), t3 = _mm256_unpackhi_ps(u2, u3);
        _mm256_storeu_ps(a + x, _mm256_shuffle_ps(t0, t2, 0x44));
        _mm256_storeu_ps(b + x, _mm256_shuffle_ps(t0, t2, 0xEE));
        _mm256_storeu_ps(c + x, _mm256_shuffle_ps(t1, t3, 0x44));
    }
    return x;
}
#endif

ToYuv ToYuvOf(bool bt709)
{
    const Matrix m = MatrixFor(bt709);
    return {float(m.kr), float(m.kg), float(m.kb), float(0.5 / (1 - m.kb)), float(0.5 / (1 - m.kr))};
}

// RGB rows to YUV rows in place, TransformSpace's arithmetic on whole rows.
PXR_HOT_BODY void YuvOfRowsBody(float* __restrict r, float* __restrict g, float* __restrict b, int32_t w, ToYuv c)
{
    for (int32_t x = 0; x < w; ++x) {
        const float R = r[x], G = g[x], B = b[x];
        const float Y = c.kr * R + c.kg * G + c.kb * B;
        r[x] = Y;
        g[x] = (B - Y) * c.su;
        b[x] = (R - Y) * c.sv;
    }
}
PXR_HOT_ROW(YuvOfRows)

// Rows of float pixels as rows of Y, Cb and Cr (from RGB when asked), each
// w floats with room for a v210 group's padding after them.
// A chunk's rows are reused from chunk to chunk on each thread (fresh ones
// would be cleared and, being large, mapped anew every time); whole
// pictures being scaled have rows of their own.
constexpr size_t kReusedChannelFloats = size_t(8) * 3 * (8192 + 8);
struct Channels {
    int32_t w, stride;
    std::vector<float> own;
    float* v;
    Channels(int32_t width, int32_t rows) : w(width), stride(width + 8)
    {
        const size_t need = size_t(stride) * 3 * rows;
        thread_local std::vector<float> reused;
        if (need <= kReusedChannelFloats) {
            if (reused.size() < need)
                reused.resize(need);
            v = reused.data();
        } else {
            own.resize(need);
            v = own.data();
        }
    }
    float* Row(int32_t row, int c) { return v + (size_t(row) * 3 + c) * stride; }
};

// Rows of pixels (at in, step bytes apart) as channel rows: in the float
// path's order (c0, c1, c2, a), or in a BGRA or VUYA float picture's own
// (c2, c1, c0, a).
void SplitRows(const uint8_t* in, ptrdiff_t step, bool pictureOrder, int32_t rows, bool fromRgb, bool bt709,
               Channels& ch)
{
    const ToYuv m = ToYuvOf(bt709);
    for (int32_t r = 0; r < rows; ++r) {
        const float* src = reinterpret_cast<const float*>(in + ptrdiff_t(r) * step);
        float* a = ch.Row(r, pictureOrder ? 2 : 0);
        float* b = ch.Row(r, 1);
        float* c = ch.Row(r, pictureOrder ? 0 : 2);
        int32_t x = 0;
#ifdef PXR_HAVE_AVX2_ROWS
        if (kAvx2)
            x = DeinterleaveAvx2(src, ch.w, a, b, c);
#endif
        for (; x < ch.w; ++x) {
            a[x] = src[x * 4];
            b[x] = src[x * 4 + 1];
            c[x] = src[x * 4 + 2];
        }
        if (fromRgb)
            YuvOfRows(ch.Row(r, 0), ch.Row(r, 1), ch.Row(r, 2), ch.w, m);
    }
}

// Chroma of each pair (an odd row's last pixel pairs with itself).
PXR_HOT_BODY void PairChromaBody(const float* __restrict c, int32_t w, float* __restrict out)
{
    const int32_t pairs = w / 2;
    for (int32_t k = 0; k < pairs; ++k)
        out[k] = 0.5f * (c[2 * k] + c[2 * k + 1]);
    if (w & 1)
        out[pairs] = 0.5f * (c[w - 1] + c[w - 1]);
}
PXR_HOT_ROW(PairChroma)

#ifdef PXR_HAVE_AVX2_ROWS
// RoundClampV(add + mul v, top) of eight values, lane by lane.
PXR_AVX2 inline __m256i CodesOf8(const float* v, __m256 add, __m256 mul, __m256 top)
{
    __m256 c = _mm256_add_ps(add, _mm256_mul_ps(mul, _mm256_loadu_ps(v)));
    c = _mm256_and_ps(_mm256_cmp_ps(c, _mm256_setzero_ps(), _CMP_GT_OQ), _mm256_add_ps(c, _mm256_set1_ps(0.5f)));
    return _mm256_cvttps_epi32(_mm256_min_ps(c, top));
}

PXR_AVX2 int32_t Codes8Avx2(const float* v, int32_t n, float add, float mul, uint8_t* out)
{
    const __m256 a = _mm256_set1_ps(add), m = _mm256_set1_ps(mul), top = _mm256_set1_ps(255.f);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i lo = _mm256_packs_epi32(CodesOf8(v + i, a, m, top), CodesOf8(v + i + 8, a, m, top));
        const __m256i hi = _mm256_packs_epi32(CodesOf8(v + i + 16, a, m, top), CodesOf8(v + i + 24, a, m, top));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_permutevar8x32_epi32(_mm256_packus_epi16(lo, hi), order));
    }
    return i;
}

PXR_AVX2 int32_t Codes10Avx2(const float* v, int32_t n, float add, float mul, uint16_t* out)
{
    const __m256 a = _mm256_set1_ps(add), m = _mm256_set1_ps(mul), top = _mm256_set1_ps(1023.f);
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i w = _mm256_packus_epi32(CodesOf8(v + i, a, m, top), CodesOf8(v + i + 8, a, m, top));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(w, 0xD8));
    }
    return i;
}
#endif

void Codes8(const float* __restrict v, int32_t n, float add, float mul, uint8_t* __restrict out)
{
    int32_t i = 0;
#ifdef PXR_HAVE_AVX2_ROWS
    if (kAvx2)
        i = Codes8Avx2(v, n, add, mul, out);
#endif
    for (; i < n; ++i)
        out[i] = uint8_t(RoundClampV(add + mul * v[i], 255.f));
}

void Codes10Of(const float* __restrict v, int32_t n, float add, float mul, uint16_t* __restrict out)
{
    int32_t i = 0;
#ifdef PXR_HAVE_AVX2_ROWS
    if (kAvx2)
        i = Codes10Avx2(v, n, add, mul, out);
#endif
    for (; i < n; ++i)
        out[i] = uint16_t(RoundClampV(add + mul * v[i], 1023.f));
}

PXR_HOT_BODY void PackPairsBody(const uint8_t* __restrict y, const uint8_t* __restrict u, const uint8_t* __restrict v,
                                int32_t pairs, bool yuy2, uint8_t* __restrict d)
{
    if (yuy2)
        for (int32_t k = 0; k < pairs; ++k) {
            d[4 * k] = y[2 * k], d[4 * k + 1] = u[k], d[4 * k + 2] = y[2 * k + 1], d[4 * k + 3] = v[k];
        }
    else
        for (int32_t k = 0; k < pairs; ++k) {
            d[4 * k] = u[k], d[4 * k + 1] = y[2 * k], d[4 * k + 2] = v[k], d[4 * k + 3] = y[2 * k + 1];
        }
}
PXR_HOT_ROW(PackPairs)

#ifdef PXR_HAVE_AVX2_ROWS
// CodesOf8's rounding of sixteen values.
PXR_AVX512 inline __m512i Codes16(__m512 v, __m512 add, __m512 mul)
{
    __m512 c = _mm512_add_ps(add, _mm512_mul_ps(mul, v));
    c = _mm512_maskz_add_ps(_mm512_cmp_ps_mask(c, _mm512_setzero_ps(), _CMP_GT_OQ), c, _mm512_set1_ps(0.5f));
    return _mm512_maskz_cvttps_epi32(0xFFFF, _mm512_maskz_min_ps(0xFFFF, c, _mm512_set1_ps(255.f)));
}

// The Y, Cb and Cr of sixteen pixels of a float BGRA or VUYA picture
// (SplitRows' and YuvOfRows' arithmetic), in Transpose's order.
PXR_AVX512 inline void YuvOf16(const uint8_t* s, bool fromRgb, const ToYuv& m, __m512& y, __m512& u, __m512& v)
{
    // The pixels 4 KiB on are asked for now, and those 16 KiB on into the
    // outer caches: the processor's own prefetching alone falls behind
    // these rows. (Asking past the end of the picture is harmless:
    // prefetches never fault.)
    for (int j = 0; j < 4; ++j) {
        _mm_prefetch(reinterpret_cast<const char*>(s + 4096 + 64 * j), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(s + 16384 + 64 * j), _MM_HINT_T2);
    }
    __m512 p[4];
    for (int j = 0; j < 4; ++j)
        p[j] = _mm512_loadu_ps(s + 64 * j);
    Transpose(p);
    if (!fromRgb) {
        y = p[2], u = p[1], v = p[0];
        return;
    }
    const __m512 R = p[2], G = p[1], B = p[0];
    y = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(m.kr), R), _mm512_mul_ps(_mm512_set1_ps(m.kg), G)),
                      _mm512_mul_ps(_mm512_set1_ps(m.kb), B));
    u = _mm512_mul_ps(_mm512_sub_ps(B, y), _mm512_set1_ps(m.su));
    v = _mm512_mul_ps(_mm512_sub_ps(R, y), _mm512_set1_ps(m.sv));
}

// In Transpose's order the 128-bit lanes hold pixels 4e, 4e + 1, 4e + 2
// and 4e + 3: swapping neighbouring lanes brings each pixel's partner.
PXR_AVX512 inline __m512 Partner(__m512 v) { return _mm512_maskz_shuffle_f32x4(0xFFFF, v, v, _MM_SHUFFLE(2, 3, 0, 1)); }
PXR_AVX512 inline __m512i Partner(__m512i v)
{
    return _mm512_maskz_shuffle_i32x4(0xFFFF, v, v, _MM_SHUFFLE(2, 3, 0, 1));
}

// In Transpose's order lanes 0 and 1 (2 and 3) hold the two pixels of
// pairs: each pair's first pixel's Cb and Cr in one register, Cr in lanes 1
// and 3, and its second pixel's in another, so that Cb and Cr go through
// the chroma sums and the rounding together.
PXR_AVX512 inline __m512 FirstsOfPairs(__m512 u, __m512 v) { return _mm512_mask_blend_ps(0xF0F0, u, Partner(v)); }
PXR_AVX512 inline __m512 SecondsOfPairs(__m512 u, __m512 v) { return _mm512_mask_blend_ps(0xF0F0, Partner(u), v); }

// Rows of a float BGRA or VUYA picture straight to UYVY or YUY2, sixteen
// pixels at a time with EncodeYuv422's arithmetic: answers the pixels
// done.
PXR_AVX512 int32_t Encode422Row512(const uint8_t* __restrict s, int32_t w, bool fromRgb, const ToYuv& m, bool yuy2,
                                   uint8_t* __restrict d)
{
    const __m512 half = _mm512_set1_ps(0.5f), y16 = _mm512_set1_ps(16.f), y219 = _mm512_set1_ps(219.f),
                 c128 = _mm512_set1_ps(128.f), c224 = _mm512_set1_ps(224.f);
    // The pairs' words sit in lanes 0 (pairs 0, 2, 4, 6) and 2 (1, 3, 5, 7).
    const __m512i pairs = _mm512_setr_epi32(0, 8, 1, 9, 2, 10, 3, 11, 0, 0, 0, 0, 0, 0, 0, 0);
    int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        __m512 y, u, v;
        YuvOf16(s + x * 16, fromRgb, m, y, u, v);
        const __m512i yc = Codes16(y, y16, y219), yn = Partner(yc);
        const __m512i uc = Codes16(_mm512_mul_ps(half, _mm512_add_ps(u, Partner(u))), c128, c224);
        const __m512i vc = Codes16(_mm512_mul_ps(half, _mm512_add_ps(v, Partner(v))), c128, c224);
        const __m512i a = yuy2 ? yc : uc, b = yuy2 ? uc : yc, c = yuy2 ? yn : vc, e = yuy2 ? vc : yn;
        const __m512i words = _mm512_or_si512(
            _mm512_or_si512(a, _mm512_maskz_slli_epi32(0xFFFF, b, 8)),
            _mm512_or_si512(_mm512_maskz_slli_epi32(0xFFFF, c, 16), _mm512_maskz_slli_epi32(0xFFFF, e, 24)));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(d + x * 2),
            _mm512_maskz_extracti64x4_epi64(0xF, _mm512_maskz_permutexvar_epi32(0xFFFF, pairs, words), 0));
    }
    return x;
}

// Codes16's arithmetic on eight values.
PXR_AVX2 inline __m256i CodesOf8(__m256 v, __m256 add, __m256 mul)
{
    __m256 c = _mm256_add_ps(add, _mm256_mul_ps(mul, v));
    c = _mm256_and_ps(_mm256_cmp_ps(c, _mm256_setzero_ps(), _CMP_GT_OQ), _mm256_add_ps(c, _mm256_set1_ps(0.5f)));
    return _mm256_cvttps_epi32(_mm256_min_ps(c, _mm256_set1_ps(255.f)));
}

// YuvOf16 on eight pixels, in Transpose8's order: pixels 0 2 4 6 in the
// low 128-bit lane and their partners 1 3 5 7 in the high one.
PXR_AVX2 inline void YuvOf8(const uint8_t* s, bool fromRgb, const ToYuv& m, __m256& y, __m256& u, __m256& v)
{
    _mm_prefetch(reinterpret_cast<const char*>(s + 4096), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(s + 4096 + 64), _MM_HINT_T0);
    __m256 p[4];
    for (int j = 0; j < 4; ++j)
        p[j] = _mm256_loadu_ps(reinterpret_cast<const float*>(s + 32 * j));
    Transpose8(p);
    if (!fromRgb) {
        y = p[2], u = p[1], v = p[0];
        return;
    }
    const __m256 R = p[2], G = p[1], B = p[0];
    y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(m.kr), R), _mm256_mul_ps(_mm256_set1_ps(m.kg), G)),
                      _mm256_mul_ps(_mm256_set1_ps(m.kb), B));
    u = _mm256_mul_ps(_mm256_sub_ps(B, y), _mm256_set1_ps(m.su));
    v = _mm256_mul_ps(_mm256_sub_ps(R, y), _mm256_set1_ps(m.sv));
}

// Encode422Row512 eight pixels at a time: answers the pixels done.
PXR_AVX2 int32_t Encode422RowAvx2(const uint8_t* __restrict s, int32_t w, bool fromRgb, const ToYuv& m, bool yuy2,
                                  uint8_t* __restrict d)
{
    const __m256 half = _mm256_set1_ps(0.5f), y16 = _mm256_set1_ps(16.f), y219 = _mm256_set1_ps(219.f),
                 c128 = _mm256_set1_ps(128.f), c224 = _mm256_set1_ps(224.f);
    int32_t x = 0;
    if (w < 8)
        return x;
    // Each step's pixels are loaded and made YUV a step ahead of their
    // codes, so that few of a step's operations wait on the long chain
    // from the loads.
    __m256 yn, un, vn;
    YuvOf8(s, fromRgb, m, yn, un, vn);
    for (; x + 8 <= w; x += 8) {
        const __m256 y = yn, u = un, v = vn;
        if (x + 16 <= w)
            YuvOf8(s + (x + 8) * 16, fromRgb, m, yn, un, vn);
        // Luma: the pairs' first pixels in the low lane, their second in
        // the high one. Chroma: each pair's two Cb in the low lane and
        // two Cr in the high one, summed at once and made codes in one
        // register.
        const __m256i yc = CodesOf8(y, y16, y219);
        const __m256 sums = _mm256_add_ps(_mm256_permute2f128_ps(u, v, 0x20), _mm256_permute2f128_ps(u, v, 0x31));
        const __m256i cc = CodesOf8(_mm256_mul_ps(half, sums), c128, c224);
        // (first byte, second byte) of each pair's two halves, then the
        // high lane's beside the low one's.
        const __m256i halves =
            yuy2 ? _mm256_or_si256(yc, _mm256_slli_epi32(cc, 8)) : _mm256_or_si256(cc, _mm256_slli_epi32(yc, 8));
        const __m128i words =
            _mm_or_si128(_mm256_castsi256_si128(halves), _mm256_extracti128_si256(_mm256_slli_epi32(halves, 16), 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x * 2), words);
    }
    return x;
}
#endif

void EncodeYuv422(const Picture& pic, Channels& chs)
{
    const int32_t w = pic.width, n = (w + 1) / 2;
    std::vector<float> cb(n + 3), cr(n + 3);
    std::vector<uint8_t> yc(size_t(w) + 1), uc(n), vc(n);
    std::vector<uint16_t> y10(size_t(w) + 6), u10(n + 3), v10(n + 3);
    v210::Scratch packing(pic.info.layout == Layout::V210 ? w : 0);
    for (int32_t y = 0; y < pic.height; ++y) {
        float* yv = chs.Row(y, 0);
        PairChroma(chs.Row(y, 1), w, cb.data());
        PairChroma(chs.Row(y, 2), w, cr.data());
        uint8_t* row = pic.Row(y);
        if (pic.info.layout == Layout::V210) {
            const int32_t groups = (w + 5) / 6;
            for (int32_t x = w; x < groups * 6; ++x)
                yv[x] = yv[w - 1];
            for (int32_t k = n; k < groups * 3; ++k) {
                cb[k] = cb[n - 1];
                cr[k] = cr[n - 1];
            }
            Codes10Of(yv, groups * 6, 64.f, 876.f, y10.data());
            Codes10Of(cb.data(), groups * 3, 512.f, 896.f, u10.data());
            Codes10Of(cr.data(), groups * 3, 512.f, 896.f, v10.data());
            v210::Pack(v210::Best(), y10.data(), u10.data(), v10.data(), groups, row, packing);
            const int32_t used = groups * 16, total = PXR_GetRowBytes(kPXR_V210, w);
            if (total > used)
                std::memset(row + used, 0, size_t(total - used));
            continue;
        }
        Codes8(yv, w, 16.f, 219.f, yc.data());
        yc[w] = yc[w - 1]; // an odd row's last pair repeats its pixel
        Codes8(cb.data(), n, 128.f, 224.f, uc.data());
        Codes8(cr.data(), n, 128.f, 224.f, vc.data());
        PackPairs(yc.data(), uc.data(), vc.data(), n, pic.info.layout == Layout::YUY2, row);
    }
}

// The chroma of 2 x 2 blocks of two rows (an odd row's last column pairs
// with itself).
PXR_HOT_BODY void QuadChromaBody(const float* __restrict a, const float* __restrict b, int32_t w, float* __restrict out)
{
    for (int32_t k = 0; k < w / 2; ++k)
        out[k] = 0.25f * (a[2 * k] + a[2 * k + 1] + b[2 * k] + b[2 * k + 1]);
    if (w & 1)
        out[w / 2] = 0.25f * (a[w - 1] + a[w - 1] + b[w - 1] + b[w - 1]);
}
PXR_HOT_ROW(QuadChroma)

// The two rows whose 2 x 2 blocks make chroma row j.
void ChromaSources(const Picture& pic, int32_t j, int32_t& r0, int32_t& r1)
{
    if (!pic.info.interlacedChroma) {
        r0 = 2 * j;
        r1 = 2 * j + 1;
    } else {
        const int32_t f = j & 1, m = j >> 1;
        r0 = 4 * m + f;
        r1 = r0 + 2;
    }
    r0 = std::min(r0, pic.height - 1);
    r1 = r1 < pic.height ? r1 : r0;
}

#ifdef PXR_HAVE_AVX2_ROWS
// EncodePlanar straight from a float BGRA or VUYA picture, sixteen
// pixels at a time with its arithmetic: answers the pixels of each row
// done.
PXR_AVX512 int32_t EncodePlanar512(const Picture& src, const Picture& pic, int32_t y0, int32_t y1)
{
    const Planes pl = PlanarPlanes(pic.base, pic.rowBytes, pic.height);
    const int32_t w = pic.width / 16 * 16, ch = (pic.height + 1) / 2;
    const bool fromRgb = !src.info.yuv;
    const ToYuv m = ToYuvOf(pic.info.bt709);
    const __m512 y16 = _mm512_set1_ps(16.f), y219 = _mm512_set1_ps(219.f), c128 = _mm512_set1_ps(128.f),
                 c224 = _mm512_set1_ps(224.f), quarter = _mm512_set1_ps(0.25f);
    const __m512i order = TransposedOrder();
    // Cb of pairs 0 2 4 6 | Cr 0 2 4 6 | Cb 1 3 5 7 | Cr 1 3 5 7 in pair
    // order, Cb's eight before Cr's.
    const __m512i pairs = _mm512_setr_epi32(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    auto luma = [&](__m512 yv, uint8_t* out) PXR_AVX512 {
        const __m512i codes = _mm512_maskz_permutexvar_epi32(0xFFFF, order, Codes16(yv, y16, y219));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_maskz_cvtepi32_epi8(0xFFFF, codes));
    };
    // Each chroma row with its two rows' luma, one row after the other so
    // the source is read in order (the first row's pair sums kept between);
    // the rows no chroma row starts from (the last of an odd field) after.
    std::vector<float> sums(static_cast<size_t>(w));
    std::vector<uint8_t> covered(size_t(y1 - y0), 0);
    const int32_t jEnd = y1 >= pic.height ? ch : y1 / 2;
    for (int32_t j = y0 / 2; j < jEnd; ++j) {
        int32_t r0, r1;
        ChromaSources(pic, j, r0, r1);
        covered[size_t(r0 - y0)] = covered[size_t(r1 - y0)] = 1;
        const uint8_t* s0 = src.Row(r0);
        const uint8_t* s1 = src.Row(r1);
        uint8_t* l0 = pl.p[0] + ptrdiff_t(r0) * pl.rb[0];
        uint8_t* l1 = pl.p[0] + ptrdiff_t(r1) * pl.rb[0];
        uint8_t* cb = pl.p[1] + ptrdiff_t(j) * pl.rb[1];
        uint8_t* cr = pl.p[2] + ptrdiff_t(j) * pl.rb[2];
        float* sum = sums.data();
        for (int32_t x = 0; x < w; x += 16) {
            __m512 yv, u, v;
            YuvOf16(s0 + x * 16, fromRgb, m, yv, u, v);
            luma(yv, l0 + x);
            _mm512_storeu_ps(sum + x, _mm512_add_ps(FirstsOfPairs(u, v), SecondsOfPairs(u, v)));
        }
        for (int32_t x = 0; x < w; x += 16) {
            __m512 yv, u, v;
            YuvOf16(s1 + x * 16, fromRgb, m, yv, u, v);
            luma(yv, l1 + x);
            // QuadChroma's sum, term by term in its order.
            const __m512 t =
                _mm512_add_ps(_mm512_add_ps(_mm512_loadu_ps(sum + x), FirstsOfPairs(u, v)), SecondsOfPairs(u, v));
            const __m512i c = Codes16(_mm512_mul_ps(quarter, t), c128, c224);
            const __m128i bytes = _mm512_maskz_cvtepi32_epi8(0xFFFF, _mm512_maskz_permutexvar_epi32(0xFFFF, pairs, c));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + x / 2), bytes);
            _mm_storeh_pi(reinterpret_cast<__m64*>(cr + x / 2), _mm_castsi128_ps(bytes));
        }
    }
    for (int32_t y = y0; y < y1; ++y) {
        if (covered[size_t(y - y0)])
            continue;
        const uint8_t* s0 = src.Row(y);
        uint8_t* l0 = pl.p[0] + ptrdiff_t(y) * pl.rb[0];
        for (int32_t x = 0; x < w; x += 16) {
            __m512 yv, u, v;
            YuvOf16(s0 + x * 16, fromRgb, m, yv, u, v);
            luma(yv, l0 + x);
        }
    }
    return w;
}

// Codes of 0..255 as the low four bytes of each lane (in Transpose8's
// order, pixels 0 2 4 6, then 1 3 5 7).
PXR_AVX2 inline __m256i LowBytes(__m256i codes)
{
    const __m256i w16 = _mm256_packus_epi32(codes, codes);
    return _mm256_packus_epi16(w16, w16);
}

// EncodePlanar512 eight pixels at a time.
PXR_AVX2 int32_t EncodePlanarAvx2(const Picture& src, const Picture& pic, int32_t y0, int32_t y1)
{
    const Planes pl = PlanarPlanes(pic.base, pic.rowBytes, pic.height);
    const int32_t w = pic.width / 8 * 8, ch = (pic.height + 1) / 2;
    const bool fromRgb = !src.info.yuv;
    const ToYuv m = ToYuvOf(pic.info.bt709);
    const __m256 y16 = _mm256_set1_ps(16.f), y219 = _mm256_set1_ps(219.f), c128 = _mm256_set1_ps(128.f),
                 c224 = _mm256_set1_ps(224.f), quarter = _mm256_set1_ps(0.25f);
    auto luma = [&](__m256 yv, uint8_t* out) PXR_AVX2 {
        const __m256i b = LowBytes(CodesOf8(yv, y16, y219));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                         _mm_unpacklo_epi8(_mm256_castsi256_si128(b), _mm256_extracti128_si256(b, 1)));
    };
    // Cb and Cr of the pairs' first pixels in one register (Cb in the low
    // lane) and of their second pixels in another, as EncodePlanar512 has
    // them: QuadChroma's sum, term by term in its order, and the rounding
    // of both at once.
    auto quad = [&](__m256 first, __m256 u, __m256 v, uint8_t* cb, uint8_t* cr) PXR_AVX2 {
        const __m256 t =
            _mm256_add_ps(_mm256_add_ps(first, _mm256_permute2f128_ps(u, v, 0x20)), _mm256_permute2f128_ps(u, v, 0x31));
        const __m256i c = LowBytes(CodesOf8(_mm256_mul_ps(quarter, t), c128, c224));
        const int32_t b4 = _mm_cvtsi128_si32(_mm256_castsi256_si128(c));
        const int32_t r4 = _mm_cvtsi128_si32(_mm256_extracti128_si256(c, 1));
        std::memcpy(cb, &b4, 4);
        std::memcpy(cr, &r4, 4);
    };
    // EncodePlanar512's order of rows.
    std::vector<float> sums(static_cast<size_t>(w));
    std::vector<uint8_t> covered(size_t(y1 - y0), 0);
    const int32_t jEnd = y1 >= pic.height ? ch : y1 / 2;
    for (int32_t j = y0 / 2; j < jEnd; ++j) {
        int32_t r0, r1;
        ChromaSources(pic, j, r0, r1);
        covered[size_t(r0 - y0)] = covered[size_t(r1 - y0)] = 1;
        const uint8_t* s0 = src.Row(r0);
        const uint8_t* s1 = src.Row(r1);
        uint8_t* l0 = pl.p[0] + ptrdiff_t(r0) * pl.rb[0];
        uint8_t* l1 = pl.p[0] + ptrdiff_t(r1) * pl.rb[0];
        uint8_t* cb = pl.p[1] + ptrdiff_t(j) * pl.rb[1];
        uint8_t* cr = pl.p[2] + ptrdiff_t(j) * pl.rb[2];
        float* sum = sums.data();
        if (w == 0)
            continue;
        // Each step's pixels are loaded and made YUV a step ahead of their
        // codes, so that few of a step's operations wait on the long chain
        // from the loads.
        __m256 yn, un, vn;
        YuvOf8(s0, fromRgb, m, yn, un, vn);
        for (int32_t x = 0; x < w; x += 8) {
            const __m256 yv = yn, u = un, v = vn;
            if (x + 8 < w)
                YuvOf8(s0 + (x + 8) * 16, fromRgb, m, yn, un, vn);
            luma(yv, l0 + x);
            const __m256 firsts = _mm256_permute2f128_ps(u, v, 0x20), seconds = _mm256_permute2f128_ps(u, v, 0x31);
            _mm256_storeu_ps(sum + x, _mm256_add_ps(firsts, seconds));
        }
        YuvOf8(s1, fromRgb, m, yn, un, vn);
        for (int32_t x = 0; x < w; x += 8) {
            const __m256 yv = yn, u = un, v = vn;
            if (x + 8 < w)
                YuvOf8(s1 + (x + 8) * 16, fromRgb, m, yn, un, vn);
            luma(yv, l1 + x);
            quad(_mm256_loadu_ps(sum + x), u, v, cb + x / 2, cr + x / 2);
        }
    }
    for (int32_t y = y0; y < y1; ++y) {
        if (covered[size_t(y - y0)])
            continue;
        for (int32_t x = 0; x < w; x += 8) {
            __m256 yv, u, v;
            YuvOf8(src.Row(y) + x * 16, fromRgb, m, yv, u, v);
            luma(yv, pl.p[0] + ptrdiff_t(y) * pl.rb[0] + x);
        }
    }
    return w;
}
#endif

// Rows [y0, y1) with y0 a multiple of four: the chroma rows whose first
// row lies in the range, from channel rows that start with row y0 and
// column x0 (even).
void EncodePlanar(const Picture& pic, Channels& chs, int32_t y0, int32_t y1, int32_t x0 = 0)
{
    const Planes pl = PlanarPlanes(pic.base, pic.rowBytes, pic.height);
    const int32_t w = pic.width - x0, cw = (w + 1) / 2, ch = (pic.height + 1) / 2;
    for (int32_t y = y0; y < y1; ++y)
        Codes8(chs.Row(y - y0, 0), w, 16.f, 219.f, pl.p[0] + ptrdiff_t(y) * pl.rb[0] + x0);
    std::vector<float> q(cw);
    const int32_t jEnd = y1 >= pic.height ? ch : y1 / 2;
    for (int32_t j = y0 / 2; j < jEnd; ++j) {
        int32_t r0, r1;
        ChromaSources(pic, j, r0, r1);
        for (int c = 1; c < 3; ++c) {
            QuadChroma(chs.Row(r0 - y0, c), chs.Row(r1 - y0, c), w, q.data());
            Codes8(q.data(), cw, 128.f, 224.f, pl.p[c] + ptrdiff_t(j) * pl.rb[c] + x0 / 2);
        }
    }
}

// Rows [y0, y1) of a packed picture as a picture of their own.
Picture RowsOf(const Picture& pic, int32_t y0, int32_t y1)
{
    Picture p = pic;
    p.base = pic.Row(y0);
    p.height = y1 - y0;
    return p;
}

} // namespace

bool DecodesInto(const FormatInfo& s, const FormatInfo& d)
{
    const bool yuvSource = s.layout == Layout::UYVY || s.layout == Layout::YUY2 || s.layout == Layout::V210 ||
                           s.layout == Layout::Planar420;
    const bool floatPicture = d.depth == Depth::F32 && (d.layout == Layout::BGRA || d.layout == Layout::VUYA);
    return yuvSource && floatPicture && (!d.yuv || d.bt709 == s.bt709);
}

void DecodeRowsInto(const Picture& pic, const Picture& dst, int32_t quality, int32_t y0, int32_t y1)
{
    const FromYuv m = FromYuvOf(pic.info.bt709);
    const FromYuv* rgb = dst.info.yuv ? nullptr : &m;
    const FloatRows rows{dst.Row(y0), dst.rowBytes, true,
                         int64_t(dst.width) * dst.height * 16 >= kStreamBytes && dst.rowBytes % 32 == 0};
    if (pic.info.layout == Layout::Planar420)
        DecodePlanar(pic, rows, quality, y0, y1, rgb);
    else
        DecodeYuv422(RowsOf(pic, y0, y1), rows, quality, rgb);
#ifdef PXR_HAVE_AVX2_ROWS
    if (rows.stream)
        _mm_sfence(); // streamed rows are seen before the caller goes on
#endif
}

bool DecodeRows(const Picture& pic, float* out, int32_t quality, int32_t y0, int32_t y1, bool toRgb)
{
    const FloatRows rows{reinterpret_cast<uint8_t*>(out), ptrdiff_t(pic.width) * 16, false, false};
    const FromYuv m = FromYuvOf(pic.info.bt709);
    const FromYuv* rgb = toRgb && pic.info.yuv ? &m : nullptr;
    switch (pic.info.layout) {
    case Layout::UYVY:
    case Layout::YUY2:
    case Layout::V210: DecodeYuv422(RowsOf(pic, y0, y1), rows, quality, rgb); return rgb != nullptr;
    case Layout::Planar420: DecodePlanar(pic, rows, quality, y0, y1, rgb); return rgb != nullptr;
    default: DecodeInterleaved(RowsOf(pic, y0, y1), out); return false;
    }
}

bool EncodesFromRgb(const FormatInfo& f)
{
    return f.layout == Layout::UYVY || f.layout == Layout::YUY2 || f.layout == Layout::V210 ||
           f.layout == Layout::Planar420;
}

void EncodeRows(const Picture& pic, const float* in, int32_t y0, int32_t y1, bool fromRgb)
{
    if (!EncodesFromRgb(pic.info)) {
        const bool large = int64_t(pic.width) * pic.height * pic.info.bytesPerPixel >= kStreamBytes;
        EncodeInterleaved(RowsOf(pic, y0, y1), in, large);
        return;
    }
    Channels chs(pic.width, y1 - y0);
    SplitRows(reinterpret_cast<const uint8_t*>(in), ptrdiff_t(pic.width) * 16, false, y1 - y0, fromRgb, pic.info.bt709,
              chs);
    if (pic.info.layout == Layout::Planar420)
        EncodePlanar(pic, chs, y0, y1);
    else
        EncodeYuv422(RowsOf(pic, y0, y1), chs);
}

bool EncodesFrom(const FormatInfo& s, const FormatInfo& d)
{
    const bool floatPicture = s.depth == Depth::F32 && (s.layout == Layout::BGRA || s.layout == Layout::VUYA);
    return floatPicture && d.yuv && EncodesFromRgb(d) && (!s.yuv || s.bt709 == d.bt709);
}

void EncodeRowsFrom(const Picture& src, const Picture& pic, int32_t y0, int32_t y1)
{
    int32_t done = 0;
#ifdef PXR_HAVE_AVX2_ROWS
    if (EncodesInOnePass(src.info, pic.info)) {
        if (pic.info.layout == Layout::Planar420) {
            done = kAvx512 ? EncodePlanar512(src, pic, y0, y1) : EncodePlanarAvx2(src, pic, y0, y1);
        } else {
            const ToYuv m = ToYuvOf(pic.info.bt709);
            const bool yuy2 = pic.info.layout == Layout::YUY2;
            for (int32_t y = y0; y < y1; ++y)
                done = kAvx512 ? Encode422Row512(src.Row(y), pic.width, !src.info.yuv, m, yuy2, pic.Row(y))
                               : Encode422RowAvx2(src.Row(y), pic.width, !src.info.yuv, m, yuy2, pic.Row(y));
        }
    }
#endif
    if (done == pic.width)
        return;
    // The rest of each row, from an even column on.
    const int32_t w = pic.width - done;
    Channels chs(w, y1 - y0);
    SplitRows(src.Row(y0) + ptrdiff_t(done) * 16, src.rowBytes, true, y1 - y0, !src.info.yuv, pic.info.bt709, chs);
    if (pic.info.layout == Layout::Planar420) {
        EncodePlanar(pic, chs, y0, y1, done);
        return;
    }
    Picture rp = RowsOf(pic, y0, y1);
    rp.base += ptrdiff_t(done) * 2;
    rp.width = w;
    EncodeYuv422(rp, chs);
}

bool EncodesInOnePass(const FormatInfo& s, const FormatInfo& d)
{
#ifdef PXR_HAVE_AVX2_ROWS
    return kAvx2 && EncodesFrom(s, d) &&
           (d.layout == Layout::UYVY || d.layout == Layout::YUY2 || d.layout == Layout::Planar420);
#else
    (void)s, (void)d;
    return false;
#endif
}

void DecodePicture(const Picture& pic, float* out, int32_t quality)
{
    DecodeRows(pic, out, quality, 0, pic.height, false);
}

void EncodePicture(const Picture& pic, const float* in) { EncodeRows(pic, in, 0, pic.height, false); }

namespace {

#ifdef PXR_HAVE_AVX2_ROWS
// Two pixels per register: each output channel worked out in every lane
// from broadcast inputs, with the plain loop's operations, then the lanes
// of each channel picked.
PXR_AVX2 size_t FromYuvAvx2(float* px, size_t count, const FromYuv& c)
{
    const __m256 rv = _mm256_set1_ps(c.rv), bu = _mm256_set1_ps(c.bu), gu = _mm256_set1_ps(c.gu),
                 gv = _mm256_set1_ps(c.gv);
    size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m256 p = _mm256_loadu_ps(px + i * 4);
        const __m256 Y = _mm256_permute_ps(p, 0x00), U = _mm256_permute_ps(p, 0x55), V = _mm256_permute_ps(p, 0xAA);
        const __m256 r = _mm256_add_ps(Y, _mm256_mul_ps(rv, V));
        const __m256 g = _mm256_add_ps(_mm256_add_ps(Y, _mm256_mul_ps(gu, U)), _mm256_mul_ps(gv, V));
        const __m256 b = _mm256_add_ps(Y, _mm256_mul_ps(bu, U));
        _mm256_storeu_ps(px + i * 4, _mm256_blend_ps(_mm256_blend_ps(_mm256_blend_ps(r, g, 0x22), b, 0x44), p, 0x88));
    }
    return i;
}

PXR_AVX2 size_t ToYuvAvx2(float* px, size_t count, const ToYuv& c)
{
    const __m256 kr = _mm256_set1_ps(c.kr), kg = _mm256_set1_ps(c.kg), kb = _mm256_set1_ps(c.kb),
                 su = _mm256_set1_ps(c.su), sv = _mm256_set1_ps(c.sv);
    size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m256 p = _mm256_loadu_ps(px + i * 4);
        const __m256 R = _mm256_permute_ps(p, 0x00), G = _mm256_permute_ps(p, 0x55), B = _mm256_permute_ps(p, 0xAA);
        const __m256 y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(kr, R), _mm256_mul_ps(kg, G)), _mm256_mul_ps(kb, B));
        const __m256 u = _mm256_mul_ps(_mm256_sub_ps(B, y), su);
        const __m256 v = _mm256_mul_ps(_mm256_sub_ps(R, y), sv);
        _mm256_storeu_ps(px + i * 4, _mm256_blend_ps(_mm256_blend_ps(_mm256_blend_ps(y, u, 0x22), v, 0x44), p, 0x88));
    }
    return i;
}
#endif

} // namespace

void TransformSpace(float* px, size_t count, const FormatInfo& from, const FormatInfo& to)
{
    if (from.yuv == to.yuv && (!from.yuv || from.bt709 == to.bt709))
        return;
    if (from.yuv) {
        const FromYuv c = FromYuvOf(from.bt709);
        size_t i = 0;
#ifdef PXR_HAVE_AVX2_ROWS
        if (kAvx2)
            i = FromYuvAvx2(px, count, c);
#endif
        for (; i < count; ++i) {
            float* p = px + i * 4;
            const float Y = p[0], U = p[1], V = p[2];
            p[0] = Y + c.rv * V;
            p[1] = Y + c.gu * U + c.gv * V;
            p[2] = Y + c.bu * U;
        }
    }
    if (to.yuv) {
        const ToYuv c = ToYuvOf(to.bt709);
        size_t i = 0;
#ifdef PXR_HAVE_AVX2_ROWS
        if (kAvx2)
            i = ToYuvAvx2(px, count, c);
#endif
        for (; i < count; ++i) {
            float* p = px + i * 4;
            const float R = p[0], G = p[1], B = p[2];
            const float Y = c.kr * R + c.kg * G + c.kb * B;
            p[0] = Y;
            p[1] = (B - Y) * c.su;
            p[2] = (R - Y) * c.sv;
        }
    }
}

#ifdef PXR_HAVE_AVX2_ROWS
namespace {

// What the separate passes of an interleaved conversion do to each pixel.
struct Passes {
    bool srcFloat, dstFloat, opaqueIn, opaqueOut, fromYuv, toYuv, stream;
    float off[4], hi[4], lo[4], mul[4], add[4]; // hi and lo: the divisors' reciprocals
    FromYuv from;
    ToYuv to;
};

// The passes' constants in registers, made once per row: the loops store
// through byte pointers, which the compiler must assume may reach the
// Passes they were read from.
struct PassRegs {
    __m256 off, hi, lo, rv, gu, gv, bu, kr, kg, kb, su, sv;
};
PXR_AVX2 inline PassRegs RegsOf(const Passes& q)
{
    return {Pattern(q.off),
            Pattern(q.hi),
            Pattern(q.lo),
            _mm256_set1_ps(q.from.rv),
            _mm256_set1_ps(q.from.gu),
            _mm256_set1_ps(q.from.gv),
            _mm256_set1_ps(q.from.bu),
            _mm256_set1_ps(q.to.kr),
            _mm256_set1_ps(q.to.kg),
            _mm256_set1_ps(q.to.kb),
            _mm256_set1_ps(q.to.su),
            _mm256_set1_ps(q.to.sv)};
}

// One register of two pixels from its canonical (c0, c1, c2, a) floats
// through the colour matrices, as FromYuvAvx2 and ToYuvAvx2 do.
PXR_AVX2 inline __m256 Transform(__m256 p, bool fromYuv, bool toYuv, const PassRegs& k)
{
    if (fromYuv) {
        const __m256 Y = _mm256_permute_ps(p, 0x00), U = _mm256_permute_ps(p, 0x55), V = _mm256_permute_ps(p, 0xAA);
        const __m256 r = _mm256_add_ps(Y, _mm256_mul_ps(k.rv, V));
        const __m256 g = _mm256_add_ps(_mm256_add_ps(Y, _mm256_mul_ps(k.gu, U)), _mm256_mul_ps(k.gv, V));
        const __m256 b = _mm256_add_ps(Y, _mm256_mul_ps(k.bu, U));
        p = _mm256_blend_ps(_mm256_blend_ps(_mm256_blend_ps(r, g, 0x22), b, 0x44), p, 0x88);
    }
    if (toYuv) {
        const __m256 R = _mm256_permute_ps(p, 0x00), G = _mm256_permute_ps(p, 0x55), B = _mm256_permute_ps(p, 0xAA);
        const __m256 y =
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(k.kr, R), _mm256_mul_ps(k.kg, G)), _mm256_mul_ps(k.kb, B));
        const __m256 u = _mm256_mul_ps(_mm256_sub_ps(B, y), k.su);
        const __m256 v = _mm256_mul_ps(_mm256_sub_ps(R, y), k.sv);
        p = _mm256_blend_ps(_mm256_blend_ps(_mm256_blend_ps(y, u, 0x22), v, 0x44), p, 0x88);
    }
    return p;
}

// Two pixels of a row decoded to canonical floats, as DecodeRow8Avx2 and
// DecodeRow32fAvx2 do.
template <int I0, int I1, int I2, int I3>
PXR_AVX2 inline __m256 Decoded(const uint8_t* row, int32_t x, bool srcFloat, bool opaqueIn, const PassRegs& k)
{
    if (srcFloat)
        return Pick<I0, I1, I2, I3>(_mm256_loadu_ps(reinterpret_cast<const float*>(row + x * 16)));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x * 4));
    __m256 v = _mm256_sub_ps(Pick<I0, I1, I2, I3>(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(b))), k.off);
    v = _mm256_add_ps(_mm256_mul_ps(v, k.hi), _mm256_mul_ps(v, k.lo));
    if (opaqueIn)
        v = _mm256_blend_ps(v, _mm256_set1_ps(1.f), 0x88);
    return v;
}

// Rows of eight pixels at a time, each register decoded, transformed and
// encoded in turn.
template <int I0, int I1, int I2, int I3, int J0, int J1, int J2, int J3>
PXR_AVX2 void FusedRow(const uint8_t* __restrict s, int32_t x0, int32_t w, const Passes& q, uint8_t* __restrict d)
{
    using N = Inverse<J0, J1, J2, J3>;
    const PassRegs k = RegsOf(q);
    const __m256 m = Pattern(q.mul), a = Pattern(q.add);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const bool stream = q.stream && reinterpret_cast<uintptr_t>(d) % 32 == 0;
    const bool srcFloat = q.srcFloat, dstFloat = q.dstFloat, opaqueIn = q.opaqueIn, opaqueOut = q.opaqueOut;
    const bool fromYuv = q.fromYuv, toYuv = q.toYuv;
    for (int32_t x = x0; x + 8 <= w; x += 8) {
        __m256 p[4];
        for (int j = 0; j < 4; ++j)
            p[j] = Transform(Decoded<I0, I1, I2, I3>(s, x + 2 * j, srcFloat, opaqueIn, k), fromYuv, toYuv, k);
        if (dstFloat) {
            for (int j = 0; j < 4; ++j) {
                float* o = reinterpret_cast<float*>(d + (x + 2 * j) * 16);
                const __m256 v = Pick<N::J0, N::J1, N::J2, N::J3>(p[j]);
                if (stream)
                    _mm256_stream_ps(o, v);
                else
                    _mm256_storeu_ps(o, v);
            }
            continue;
        }
        auto codes = [&](int j) PXR_AVX2 { return Codes8<J0, J1, J2, J3>(p[j], m, a, opaqueOut); };
        const __m256i lo = _mm256_packs_epi32(codes(0), codes(1)), hi = _mm256_packs_epi32(codes(2), codes(3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x * 4),
                            _mm256_permutevar8x32_epi32(_mm256_packus_epi16(lo, hi), order));
    }
}

// Eight pixels at a time with every channel in a register of its own, so
// that the colour matrices work on whole registers: the same operations
// per channel as FusedRow's, so the same values (with ZeroOff, for 8-bit
// sources whose codes have no offset, nothing is subtracted: x - 0 is x).
// Answers the pixels done.
template <int I0, int I1, int I2, int I3, int J0, int J1, int J2, int J3, bool ZeroOff, bool Ahead, bool SrcFloat,
          bool DstFloat>
PXR_AVX2 int32_t FusedRowPlanar(const uint8_t* __restrict s, int32_t w, const Passes& q, uint8_t* __restrict d)
{
    using N = Inverse<J0, J1, J2, J3>;
    constexpr int I[4] = {I0, I1, I2, I3};              // the source place of each canonical channel
    constexpr int J[4] = {J0, J1, J2, J3};              // the destination place of each
    constexpr int NJ[4] = {N::J0, N::J1, N::J2, N::J3}; // the channel at each destination place
    __m256 off[4], hi[4], lo[4], mul[4], add[4];
    for (int k = 0; k < 4; ++k) {
        off[k] = _mm256_set1_ps(q.off[k]), hi[k] = _mm256_set1_ps(q.hi[k]), lo[k] = _mm256_set1_ps(q.lo[k]);
        mul[k] = _mm256_set1_ps(q.mul[k]), add[k] = _mm256_set1_ps(q.add[k]);
    }
    const __m256 rv = _mm256_set1_ps(q.from.rv), gu = _mm256_set1_ps(q.from.gu), gv = _mm256_set1_ps(q.from.gv),
                 bu = _mm256_set1_ps(q.from.bu);
    const __m256 kr = _mm256_set1_ps(q.to.kr), kg = _mm256_set1_ps(q.to.kg), kb = _mm256_set1_ps(q.to.kb),
                 su = _mm256_set1_ps(q.to.su), sv = _mm256_set1_ps(q.to.sv);
    const __m256 one = _mm256_set1_ps(1.f), top = _mm256_set1_ps(255.f), half = _mm256_set1_ps(0.5f);
    // 8-bit pixels to (and from) the transposed order.
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7), back = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const bool stream = q.stream && reinterpret_cast<uintptr_t>(d) % 32 == 0;
    // The kinds as constants only in the rows that decode in place (there
    // they shorten the loop; in the others GCC then orders the work so
    // that less of it overlaps).
    const bool srcFloat = Ahead ? q.srcFloat : SrcFloat, dstFloat = Ahead ? q.dstFloat : DstFloat;
    const bool opaqueIn = q.opaqueIn, opaqueOut = q.opaqueOut;
    const bool fromYuv = q.fromYuv, toYuv = q.toYuv;
    struct Pixels {
        __m256 c[4];
    };
    // A step's pixels decoded to canonical floats.
    auto decode = [&](int32_t x) PXR_AVX2 {
        Pixels p;
        __m256* c = p.c;
        if (srcFloat) {
            // The float source 4 KiB on is asked for now: the processor's
            // own prefetching keeps too little of it in flight.
            _mm_prefetch(reinterpret_cast<const char*>(s + x * 16 + 4096), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(s + x * 16 + 4096 + 64), _MM_HINT_T0);
            __m256 v[4];
            for (int j = 0; j < 4; ++j)
                v[j] = _mm256_loadu_ps(reinterpret_cast<const float*>(s + (x + 2 * j) * 16));
            Transpose8(v);
            for (int k = 0; k < 4; ++k)
                c[k] = v[I[k]];
        } else {
            const __m256i v =
                _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x * 4)), order);
            for (int k = 0; k < 4; ++k) {
                // Byte I[k] of each pixel by one pick (a mask for the low byte).
                const int32_t at = int32_t(0x80808000u) + I[k];
                const __m256i b = I[k] == 0 ? _mm256_and_si256(v, byte)
                                            : _mm256_shuffle_epi8(v, _mm256_setr_epi32(at, at + 4, at + 8, at + 12, at,
                                                                                       at + 4, at + 8, at + 12));
                const __m256 t = ZeroOff ? _mm256_cvtepi32_ps(b) : _mm256_sub_ps(_mm256_cvtepi32_ps(b), off[k]);
                c[k] = _mm256_add_ps(_mm256_mul_ps(t, hi[k]), _mm256_mul_ps(t, lo[k]));
            }
            if (opaqueIn)
                c[3] = one;
        }
        return p;
    };
    int32_t x = 0;
    if (w < 8)
        return x;
    // Where there is a colour matrix or an encoding, each step's pixels
    // are decoded a step ahead of them and the stores, so that few of a
    // step's operations wait on the long chain from the loads (a plain
    // move into float gains nothing by it).
    Pixels next = decode(0);
    for (; x + 8 <= w; x += 8) {
        Pixels p = Ahead ? next : decode(x);
        __m256* c = p.c;
        if (Ahead && x + 16 <= w)
            next = decode(x + 8);
        if (fromYuv) {
            const __m256 Y = c[0], U = c[1], V = c[2];
            c[0] = _mm256_add_ps(Y, _mm256_mul_ps(rv, V));
            c[1] = _mm256_add_ps(_mm256_add_ps(Y, _mm256_mul_ps(gu, U)), _mm256_mul_ps(gv, V));
            c[2] = _mm256_add_ps(Y, _mm256_mul_ps(bu, U));
        }
        if (toYuv) {
            const __m256 R = c[0], G = c[1], B = c[2];
            const __m256 y =
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(kr, R), _mm256_mul_ps(kg, G)), _mm256_mul_ps(kb, B));
            c[0] = y;
            c[1] = _mm256_mul_ps(_mm256_sub_ps(B, y), su);
            c[2] = _mm256_mul_ps(_mm256_sub_ps(R, y), sv);
        }
        if (dstFloat) {
            __m256 v[4];
            for (int j = 0; j < 4; ++j)
                v[j] = c[NJ[j]];
            Transpose8(v);
            for (int j = 0; j < 4; ++j) {
                float* o = reinterpret_cast<float*>(d + (x + 2 * j) * 16);
                if (stream)
                    _mm256_stream_ps(o, v[j]);
                else
                    _mm256_storeu_ps(o, v[j]);
            }
            continue;
        }
        // Codes8's rounding and clamping, channel by channel.
        __m256i out = _mm256_setzero_si256();
        for (int k = 0; k < 4; ++k) {
            __m256 v = _mm256_add_ps(add[k], _mm256_mul_ps(mul[k], c[k]));
            v = _mm256_and_ps(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GT_OQ), _mm256_add_ps(v, half));
            v = _mm256_min_ps(v, top);
            if (k == 3 && opaqueOut)
                v = top;
            out = _mm256_or_si256(out, _mm256_slli_epi32(_mm256_cvttps_epi32(v), 8 * J[k]));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x * 4), _mm256_permutevar8x32_epi32(out, back));
    }
    return x;
}

// Sixteen pixels at a time with every channel in a register of its own:
// the same operations per channel as FusedRow's, so the same values.
// Answers the pixels done.
template <int I0, int I1, int I2, int I3, int J0, int J1, int J2, int J3>
PXR_AVX512 int32_t FusedRow512(const uint8_t* __restrict s, int32_t w, const Passes& q, uint8_t* __restrict d)
{
    using N = Inverse<J0, J1, J2, J3>;
    constexpr int I[4] = {I0, I1, I2, I3};              // the source place of each canonical channel
    constexpr int J[4] = {J0, J1, J2, J3};              // the destination place of each
    constexpr int NJ[4] = {N::J0, N::J1, N::J2, N::J3}; // the channel at each destination place
    __m512 off[4], hi[4], lo[4], mul[4], add[4];
    for (int k = 0; k < 4; ++k) {
        off[k] = _mm512_set1_ps(q.off[k]), hi[k] = _mm512_set1_ps(q.hi[k]), lo[k] = _mm512_set1_ps(q.lo[k]);
        mul[k] = _mm512_set1_ps(q.mul[k]), add[k] = _mm512_set1_ps(q.add[k]);
    }
    const __m512 rv = _mm512_set1_ps(q.from.rv), gu = _mm512_set1_ps(q.from.gu), gv = _mm512_set1_ps(q.from.gv),
                 bu = _mm512_set1_ps(q.from.bu);
    const __m512 kr = _mm512_set1_ps(q.to.kr), kg = _mm512_set1_ps(q.to.kg), kb = _mm512_set1_ps(q.to.kb),
                 su = _mm512_set1_ps(q.to.su), sv = _mm512_set1_ps(q.to.sv);
    const __m512 one = _mm512_set1_ps(1.f), top = _mm512_set1_ps(255.f), half = _mm512_set1_ps(0.5f);
    const __m512i order = TransposedOrder(), byte = _mm512_set1_epi32(0xFF);
    const bool stream = q.stream && reinterpret_cast<uintptr_t>(d) % 64 == 0;
    const bool srcFloat = q.srcFloat, dstFloat = q.dstFloat, opaqueIn = q.opaqueIn, opaqueOut = q.opaqueOut;
    const bool fromYuv = q.fromYuv, toYuv = q.toYuv;
    int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        __m512 c[4];
        if (srcFloat) {
            __m512 v[4];
            for (int j = 0; j < 4; ++j)
                v[j] = _mm512_loadu_ps(s + (x + 4 * j) * 16);
            Transpose(v);
            for (int k = 0; k < 4; ++k)
                c[k] = v[I[k]];
        } else {
            const __m512i v = _mm512_maskz_permutexvar_epi32(0xFFFF, order, _mm512_loadu_si512(s + x * 4));
            for (int k = 0; k < 4; ++k) {
                const __m512i b = _mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, v, 8 * I[k]), byte);
                const __m512 t = _mm512_sub_ps(_mm512_maskz_cvtepi32_ps(0xFFFF, b), off[k]);
                c[k] = _mm512_add_ps(_mm512_mul_ps(t, hi[k]), _mm512_mul_ps(t, lo[k]));
            }
            if (opaqueIn)
                c[3] = one;
        }
        if (fromYuv) {
            const __m512 Y = c[0], U = c[1], V = c[2];
            c[0] = _mm512_add_ps(Y, _mm512_mul_ps(rv, V));
            c[1] = _mm512_add_ps(_mm512_add_ps(Y, _mm512_mul_ps(gu, U)), _mm512_mul_ps(gv, V));
            c[2] = _mm512_add_ps(Y, _mm512_mul_ps(bu, U));
        }
        if (toYuv) {
            const __m512 R = c[0], G = c[1], B = c[2];
            const __m512 y =
                _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(kr, R), _mm512_mul_ps(kg, G)), _mm512_mul_ps(kb, B));
            c[0] = y;
            c[1] = _mm512_mul_ps(_mm512_sub_ps(B, y), su);
            c[2] = _mm512_mul_ps(_mm512_sub_ps(R, y), sv);
        }
        if (dstFloat) {
            __m512 v[4];
            for (int j = 0; j < 4; ++j)
                v[j] = c[NJ[j]];
            Transpose(v);
            for (int j = 0; j < 4; ++j) {
                float* o = reinterpret_cast<float*>(d + (x + 4 * j) * 16);
                if (stream)
                    _mm512_stream_ps(o, v[j]);
                else
                    _mm512_storeu_ps(o, v[j]);
            }
            continue;
        }
        // Codes8's rounding and clamping, channel by channel.
        __m512i out = _mm512_setzero_si512();
        for (int k = 0; k < 4; ++k) {
            __m512 v = _mm512_add_ps(add[k], _mm512_mul_ps(mul[k], c[k]));
            v = _mm512_maskz_add_ps(_mm512_cmp_ps_mask(v, _mm512_setzero_ps(), _CMP_GT_OQ), v, half);
            v = _mm512_maskz_min_ps(0xFFFF, v, top);
            if (k == 3 && opaqueOut)
                v = top;
            out = _mm512_or_si512(out, _mm512_maskz_slli_epi32(0xFFFF, _mm512_maskz_cvttps_epi32(0xFFFF, v), 8 * J[k]));
        }
        _mm512_storeu_si512(d + x * 4, _mm512_maskz_permutexvar_epi32(0xFFFF, order, out));
    }
    return x;
}

} // namespace

int32_t FusedInterleavedRows(const Picture& s, const Picture& d, int32_t y0, int32_t y1)
{
    auto interleaved = [](const FormatInfo& f) {
        return f.layout == Layout::BGRA || f.layout == Layout::ARGB || f.layout == Layout::BGRX ||
               f.layout == Layout::VUYA;
    };
    const FormatInfo &fs = s.info, &fd = d.info;
    if (!kAvx2 || !interleaved(fs) || !interleaved(fd) || (fs.depth != Depth::F32 && fs.depth != Depth::U8) ||
        (fd.depth != Depth::F32 && fd.depth != Depth::U8) || (fs.depth == Depth::U8 && fd.depth == Depth::U8))
        return 0;
    Passes q{};
    q.srcFloat = fs.depth == Depth::F32;
    q.dstFloat = fd.depth == Depth::F32;
    q.opaqueIn = fs.layout == Layout::BGRX;
    q.opaqueOut = fd.layout == Layout::BGRX;
    // TransformSpace's choice of matrices.
    const bool same = fs.yuv == fd.yuv && (!fs.yuv || fs.bt709 == fd.bt709);
    q.fromYuv = !same && fs.yuv;
    q.toYuv = !same && fd.yuv;
    q.from = FromYuvOf(fs.bt709);
    q.to = ToYuvOf(fd.bt709);
    // DecodeInterleaved's and EncodeInterleaved's constants.
    const bool sy = fs.yuv, dy = fd.yuv;
    const float off[4] = {sy ? 16.f : 0.f, sy ? 128.f : 0.f, sy ? 128.f : 0.f, 0.f};
    const float div[4] = {sy ? 219.f : 255.f, sy ? 224.f : 255.f, sy ? 224.f : 255.f, 255.f};
    const float mul[4] = {dy ? 219.f : 255.f, dy ? 224.f : 255.f, dy ? 224.f : 255.f, 255.f};
    const float add[4] = {dy ? 16.f : 0.f, dy ? 128.f : 0.f, dy ? 128.f : 0.f, 0.f};
    std::memcpy(q.off, off, sizeof off);
    for (int k = 0; k < 4; ++k) {
        const Reciprocal r = ReciprocalOf(div[k]);
        q.hi[k] = r.hi, q.lo[k] = r.lo;
    }
    std::memcpy(q.mul, mul, sizeof mul), std::memcpy(q.add, add, sizeof add);
    q.stream = q.dstFloat && int64_t(d.width) * d.height * 16 >= kStreamBytes;
    const bool sArgb = OrderOf(fs.layout).c0 == 1, dArgb = OrderOf(fd.layout).c0 == 1;
    using Row = void (*)(const uint8_t*, int32_t, int32_t, const Passes&, uint8_t*);
    const Row row = sArgb ? (dArgb ? FusedRow<1, 2, 3, 0, 1, 2, 3, 0> : FusedRow<1, 2, 3, 0, 2, 1, 0, 3>)
                          : (dArgb ? FusedRow<2, 1, 0, 3, 1, 2, 3, 0> : FusedRow<2, 1, 0, 3, 2, 1, 0, 3>);
    using WideRow = int32_t (*)(const uint8_t*, int32_t, const Passes&, uint8_t*);
    const WideRow wide = !kAvx512 ? nullptr
                         : sArgb  ? (dArgb ? FusedRow512<1, 2, 3, 0, 1, 2, 3, 0> : FusedRow512<1, 2, 3, 0, 2, 1, 0, 3>)
                                  : (dArgb ? FusedRow512<2, 1, 0, 3, 1, 2, 3, 0> : FusedRow512<2, 1, 0, 3, 2, 1, 0, 3>);
    const bool zeroOff = !q.srcFloat && q.off[0] == 0.f && q.off[1] == 0.f && q.off[2] == 0.f && q.off[3] == 0.f;
    const bool ahead = q.fromYuv || q.toYuv || !q.dstFloat;
    // Without AVX-512, the channel-per-register rows.
    WideRow planar = nullptr;
    if (!wide) {
        // The kinds of rows that decode in place as constants (the others
        // ignore SrcFloat and DstFloat).
        auto pick = [&](auto zero, auto early, auto src, auto dst) {
            constexpr bool Z = decltype(zero)::value, A = decltype(early)::value, S = decltype(src)::value,
                           D = decltype(dst)::value;
            return sArgb ? (dArgb ? FusedRowPlanar<1, 2, 3, 0, 1, 2, 3, 0, Z, A, S, D>
                                  : FusedRowPlanar<1, 2, 3, 0, 2, 1, 0, 3, Z, A, S, D>)
                         : (dArgb ? FusedRowPlanar<2, 1, 0, 3, 1, 2, 3, 0, Z, A, S, D>
                                  : FusedRowPlanar<2, 1, 0, 3, 2, 1, 0, 3, Z, A, S, D>);
        };
        using T = std::true_type;
        using F = std::false_type;
        if (ahead)
            planar = zeroOff ? pick(T{}, T{}, F{}, F{}) : pick(F{}, T{}, F{}, F{});
        else if (!q.srcFloat) // 8-bit into float
            planar = zeroOff ? pick(T{}, F{}, F{}, T{}) : pick(F{}, F{}, F{}, T{});
        else // float into float
            planar = pick(F{}, F{}, T{}, T{});
    }
    for (int32_t y = y0; y < y1; ++y) {
        // The wide rows' tail of eight goes through the AVX2 rows.
        const int32_t done = wide     ? wide(s.Row(y), s.width, q, d.Row(y))
                             : planar ? planar(s.Row(y), s.width, q, d.Row(y))
                                      : 0;
        row(s.Row(y), done, s.width, q, d.Row(y));
    }
    if (q.stream)
        _mm_sfence(); // streamed rows are seen before the caller goes on
    return s.width / 8 * 8;
}
#else
int32_t FusedInterleavedRows(const Picture&, const Picture&, int32_t, int32_t) { return 0; }
#endif

} // namespace pxr

using namespace pxr;

extern "C" {

int32_t PXR_GetRowBytes(PixelRenderPixelFormat format, int32_t width)
{
    FormatInfo info;
    if (!Describe(format, info) || width < 0)
        return 0;
    if (info.layout == Layout::V210)
        return ((width + 47) / 48) * 128;
    if (info.layout == Layout::Planar420)
        return width;
    if (info.bytesPerPixel == 2)
        return ((width + 1) / 2) * 4;
    return width * info.bytesPerPixel;
}

int64_t PXR_GetBufferSize(PixelRenderPixelFormat format, int32_t width, int32_t height)
{
    FormatInfo info;
    if (!Describe(format, info) || width < 0 || height < 0)
        return 0;
    const int64_t rb = PXR_GetRowBytes(format, width);
    if (info.layout == Layout::Planar420)
        return rb * height + 2 * ((rb + 1) / 2) * ((height + 1) / 2);
    return rb * height;
}

int32_t PXR_GetBytesPerPixel(PixelRenderPixelFormat format)
{
    FormatInfo info;
    if (!Describe(format, info) || info.bytesPerPixel == 2)
        return 0;
    return info.bytesPerPixel;
}

int32_t PXR_IsFormatSupported(PixelRenderPixelFormat format)
{
    FormatInfo info;
    return Describe(format, info) ? 1 : 0;
}

int32_t PXR_IsYUV(PixelRenderPixelFormat format)
{
    FormatInfo info;
    return Describe(format, info) && info.yuv ? 1 : 0;
}

int32_t PXR_IsOriginBottomLeft(PixelRenderPixelFormat) { return 1; }

} // extern "C"

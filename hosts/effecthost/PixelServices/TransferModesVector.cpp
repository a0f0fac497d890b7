// Eight pixels at a time in float lanes. Every operand is an integer of at
// most 16 bits, so each product below is a couple of roundings from exact,
// far less than its distance to the next integer; a bias of 1/512 before
// the floor then gives exactly the integer the product table gives. The
// quotients have a rule of their own (at the unpremultiply).
#include "TransferModesVector.h"

#include "PixelRender/CpuCap.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QVT_TRANSFER_VECTOR 1
#endif

namespace Zq {

#if QVT_TRANSFER_VECTOR
namespace {

// clang takes no target pragma: it gives the functions of the region the
// attribute instead.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

inline __m256 Floor(__m256 x) { return _mm256_floor_ps(x); }

// The product table's (a c + 127) / 255 with a taken as a / 255 once (a
// factor shared by several products): one multiply-add and a floor, exact
// for every pair of levels.
inline __m256 Scaled(__m256 a) { return _mm256_mul_ps(a, _mm256_set1_ps(1.f / 255.f)); }
inline __m256 MulScaled(__m256 c, __m256 scaledA)
{
    return Floor(_mm256_fmadd_ps(c, scaledA, _mm256_set1_ps(127.f / 255.f + 1.f / 512.f)));
}

// One byte of each pixel, widened to its lane.
template <int kByte>
inline __m256 Channel(__m256i v)
{
    constexpr char z = char(0x80);
    const __m256i pick = _mm256_setr_epi8(kByte, z, z, z, kByte + 4, z, z, z, kByte + 8, z, z, z, kByte + 12, z, z, z,
                                          kByte, z, z, z, kByte + 4, z, z, z, kByte + 8, z, z, z, kByte + 12, z, z, z);
    return _mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, pick));
}

// Eight pixels' alpha, red, green and blue lanes to their bytes, each
// capped to 0..255 by the saturating packs.
inline __m256i PackPixels(__m256i a, __m256i r, __m256i g, __m256i b)
{
    // Bytes a0-3 r0-3 g0-3 b0-3 of each half back into pixel order.
    const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9,
                                           13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm256_shuffle_epi8(_mm256_packus_epi16(_mm256_packs_epi32(a, r), _mm256_packs_epi32(g, b)), order);
}

template <int kMode, bool kOpaque, bool kMasked>
int32_t BlackMatteRows(int32_t count, uint8_t opacity, const PF_Pixel* src, const PF_Pixel* mask, PF_Pixel* dst,
                       bool keep)
{
    const __m256 c255 = _mm256_set1_ps(255.f), opScaled = Scaled(_mm256_set1_ps(float(opacity)));
    const __m256 one = _mm256_set1_ps(1.f), roundUp = _mm256_set1_ps(0.5f + 1.f / 1024.f);
    auto step = [&](int32_t i) {
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256 da = Channel<0>(dv), daScaled = Scaled(da);
        // Premultiply against black: a zero alpha gives zero colours. The
        // sums below stay unclamped: the unpremultiply gives 255 for any
        // colour above the alpha, as the clamped sum would.
        const __m256 pr = MulScaled(Channel<1>(dv), daScaled), pg = MulScaled(Channel<2>(dv), daScaled),
                     pb = MulScaled(Channel<3>(dv), daScaled);
        __m256 mkScaled = one;
        if (kMasked)
            mkScaled = Scaled(Channel<0>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + i))));
        auto scale = [&](__m256 b) {
            if (!kOpaque)
                b = MulScaled(b, opScaled);
            return kMasked ? MulScaled(b, mkScaled) : b;
        };
        const __m256 k = scale(Channel<0>(sv));
        __m256 r, g, b;
        if (kMode == 4) {
            const __m256 kScaled = Scaled(k);
            r = _mm256_add_ps(pr, MulScaled(Channel<1>(sv), kScaled));
            g = _mm256_add_ps(pg, MulScaled(Channel<2>(sv), kScaled));
            b = _mm256_add_ps(pb, MulScaled(Channel<3>(sv), kScaled));
        } else {
            const __m256 tScaled = Scaled(_mm256_sub_ps(c255, k));
            r = _mm256_add_ps(MulScaled(pr, tScaled), scale(Channel<1>(sv)));
            g = _mm256_add_ps(MulScaled(pg, tScaled), scale(Channel<2>(sv)));
            b = _mm256_add_ps(MulScaled(pb, tScaled), scale(Channel<3>(sv)));
        }
        // The alpha merge: 255 - (255 - k)(255 - da) / 255 in the table's
        // rounding is k + da - k da / 255.
        const __m256 a = _mm256_sub_ps(_mm256_add_ps(k, da), MulScaled(k, daScaled));
        // The unpremultiply, (255 c + a / 2) / a with a / 2 rounded down,
        // is the floor of 255 c / a + 1 / 2 (for an odd a no multiple of a
        // lies between the two numerators), which is an integer or 1 / 510
        // or more below the next one; the bias of 1 / 1024 covers the reciprocal
        // estimate (within 1.5 / 4096) after one Newton step on any
        // processor. A colour above the alpha reaches 255 or more, which
        // the saturating packs cap at 255; a zero alpha gives a NaN
        // reciprocal (0 times infinity), which converts to the lowest
        // integer and packs to 0.
        const __m256 estimate = _mm256_rcp_ps(a);
        const __m256 inv = _mm256_mul_ps(estimate, _mm256_fnmadd_ps(a, estimate, _mm256_set1_ps(2.f)));
        const __m256 u = _mm256_mul_ps(inv, c255);
        auto unpremultiply = [&](__m256 c) { return _mm256_cvttps_epi32(_mm256_fmadd_ps(c, u, roundUp)); };
        const __m256i outAlpha = _mm256_cvtps_epi32(keep ? da : a);
        return PackPixels(outAlpha, unpremultiply(r), unpremultiply(g), unpremultiply(b));
    };
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), step(i));
    return i;
}

// Mode 4 at full opacity without a mask, chosen once per call: the coverage
// is the source alpha, so the two premultiplies and the merged alpha are
// plain 8-bit products, done in 16-bit lanes two channels a pixel to a
// dword ((a c + 128) * 257 >> 16 is the table's (a c + 127) / 255). The
// destination's alpha lane is multiplied by 255 and the source's by
// 255 - da, so one saturating byte add gives min(255, p + q) in the colour
// lanes and da + sa (255 - da) / 255, the merged alpha, in the alpha lane.
// Only the unpremultiply runs in float lanes.
inline __m256i Mul16(__m256i a, __m256i c)
{
    return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(a, c), _mm256_set1_epi16(128)),
                              _mm256_set1_epi16(257));
}

template <bool kKeep>
int32_t AddOpaqueRows(int32_t count, const PF_Pixel* src, PF_Pixel* dst)
{
    constexpr char z = char(0x80);
    const __m256i alphaBytes = _mm256_set1_epi32(0xFF), evenBytes = _mm256_set1_epi16(0xFF);
    const __m256i lowWords = _mm256_set1_epi32(0xFFFF);
    const __m256i alphaPair = _mm256_setr_epi8(0, z, 0, z, 4, z, 4, z, 8, z, 8, z, 12, z, 12, z, 0, z, 0, z, 4, z, 4, z,
                                               8, z, 8, z, 12, z, 12, z);
    const __m256 numerator = _mm256_set1_ps(255.f / 65536.f), roundUp = _mm256_set1_ps(0.5f + 1.f / 1024.f);
    const __m256 roundUpGreen = _mm256_set1_ps(0.5f + 1.f / 1024.f - 255.f / 65536.f);
    struct Sums {
        __m256i dv, cAG, cRB;
    };
    auto sums = [&](int32_t i) {
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        // (alpha, green) from the even bytes, (red, blue) from the odd ones.
        const __m256i dAG = _mm256_and_si256(dv, evenBytes), dRB = _mm256_srli_epi16(dv, 8);
        const __m256i sAG = _mm256_and_si256(sv, evenBytes), sRB = _mm256_srli_epi16(sv, 8);
        const __m256i da2 = _mm256_shuffle_epi8(dv, alphaPair), sa2 = _mm256_shuffle_epi8(sv, alphaPair);
        const __m256i pAG = Mul16(da2, _mm256_or_si256(dAG, alphaBytes));
        const __m256i qAG = Mul16(sa2, _mm256_blend_epi16(sAG, _mm256_xor_si256(dAG, alphaBytes), 0x55));
        return Sums{dv, _mm256_adds_epu8(pAG, qAG), _mm256_adds_epu8(Mul16(da2, dRB), Mul16(sa2, sRB))};
    };
    // The unpremultiply as in the general rows, with 255 / a correctly
    // rounded by the divide: a zero alpha (whose sums are 0) gives 0 times
    // infinity, a NaN, which converts to the lowest integer and packs to 0.
    // Each colour enters its float in the high word (c 65536, exact), so the
    // quotient is taken as 255 / 65536 / a; green keeps the alpha word below
    // it, which adds a 255 / 65536 that its bias takes back.
    auto scale = [&](const Sums& g) {
        return _mm256_div_ps(numerator, _mm256_cvtepi32_ps(_mm256_and_si256(g.cAG, lowWords)));
    };
    auto finish = [&](const Sums& g, __m256 u) {
        const __m256i ai = _mm256_and_si256(g.cAG, lowWords);
        auto unpremultiply = [&](__m256i c, __m256 bias) {
            return _mm256_cvttps_epi32(_mm256_fmadd_ps(_mm256_cvtepi32_ps(c), u, bias));
        };
        const __m256i outAlpha = kKeep ? _mm256_and_si256(g.dv, alphaBytes) : ai;
        return PackPixels(outAlpha, unpremultiply(_mm256_slli_epi32(g.cRB, 16), roundUp),
                          unpremultiply(g.cAG, roundUpGreen),
                          unpremultiply(_mm256_andnot_si256(lowWords, g.cRB), roundUp));
    };
    auto store = [&](int32_t i, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), v); };
    // Three groups in flight: the sums two groups ahead and the divide one
    // group ahead of the store, so that the divide's long latency and the
    // products' overlap the finishing of the current group. A source row up
    // to 24 pixels behind the destination in the same row would then be
    // read before it is written, so such rows take one group at a time.
    const uintptr_t s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
    int32_t i = 0;
    if (count >= 24 && (s >= d || d - s >= 24 * sizeof(PF_Pixel))) {
        Sums g0 = sums(0), g1 = sums(8);
        __m256 u0 = scale(g0);
        for (; i + 24 <= count; i += 8) {
            const Sums g2 = sums(i + 16);
            const __m256 u1 = scale(g1);
            store(i, finish(g0, u0));
            g0 = g1, g1 = g2, u0 = u1;
        }
        store(i, finish(g0, u0));
        store(i + 8, finish(g1, scale(g1)));
        i += 16;
    }
    for (; i + 8 <= count; i += 8) {
        const Sums g = sums(i);
        store(i, finish(g, scale(g)));
    }
    return i;
}

template <int kMode>
int32_t BlackMatteRowsFor(int32_t count, uint8_t opacity, const PF_Pixel* src, const PF_Pixel* mask, PF_Pixel* dst,
                          bool keep)
{
    if (kMode == 4 && opacity == 255 && !mask)
        return keep ? AddOpaqueRows<true>(count, src, dst) : AddOpaqueRows<false>(count, src, dst);
    if (opacity == 255)
        return mask ? BlackMatteRows<kMode, true, true>(count, opacity, src, mask, dst, keep)
                    : BlackMatteRows<kMode, true, false>(count, opacity, src, mask, dst, keep);
    return mask ? BlackMatteRows<kMode, false, true>(count, opacity, src, mask, dst, keep)
                : BlackMatteRows<kMode, false, false>(count, opacity, src, mask, dst, keep);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool HasVectorUnit()
{
    static const bool has =
        qvt::CpuAllows(qvt::CpuLevel::Avx2) && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}

} // namespace
#endif

int32_t FusedBlackMatteVector(int mode, int32_t count, const PF_CompositeMode* m, const PF_Pixel* src,
                              const PF_Pixel* mask, PF_Pixel* dst, bool keep)
{
#if QVT_TRANSFER_VECTOR
    if (count < 8 || !HasVectorUnit())
        return 0;
    // A source under eight pixels behind its destination in the same row
    // would be read a group at a time before the pixels the row has just
    // written there: such rows take the plain path.
    const uintptr_t s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
    if (d > s && d - s < 8 * sizeof(PF_Pixel))
        return 0;
    if (mode == 4)
        return BlackMatteRowsFor<4>(count, m->opacity, src, mask, dst, keep);
    if (mode == 21)
        return BlackMatteRowsFor<21>(count, m->opacity, src, mask, dst, keep);
#else
    (void)mode, (void)count, (void)m, (void)src, (void)mask, (void)dst, (void)keep;
#endif
    return 0;
}

} // namespace Zq

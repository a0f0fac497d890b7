// Interleaving kernels of the fills for the widths hosts use most (2 and 8
// channels of 16 or 32 bits): AVX2 when the processor has it, else SSE2,
// with plain loops for the rest of a buffer and for other widths.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace asiooverwave::kernels {

template <class T, int N>
inline void InterleavePlain(const T* const* in, T* out, int32_t from, int32_t frames)
{
    for (int32_t j = from; j < frames; ++j)
        for (int c = 0; c < N; ++c)
            out[j * N + c] = in[c][j];
}

template <class T, int N>
inline void DeinterleavePlain(const T* in, T* const* out, int32_t from, int32_t frames)
{
    for (int32_t j = from; j < frames; ++j)
        for (int c = 0; c < N; ++c)
            out[c][j] = in[j * N + c];
}

#if defined(__SSE2__)
inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Eight rows of eight 16-bit values, transposed in place.
inline void Transpose8x16(__m128i* r)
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

inline void Transpose4x32(__m128i* r)
{
    __m128 a = _mm_castsi128_ps(r[0]), b = _mm_castsi128_ps(r[1]), c = _mm_castsi128_ps(r[2]),
           d = _mm_castsi128_ps(r[3]);
    _MM_TRANSPOSE4_PS(a, b, c, d);
    r[0] = _mm_castps_si128(a);
    r[1] = _mm_castps_si128(b);
    r[2] = _mm_castps_si128(c);
    r[3] = _mm_castps_si128(d);
}
#endif


#if defined(__x86_64__) || defined(__i386__)
#define AOW_HAVE_AVX2_KERNELS 1
#include <immintrin.h>

// The same kernels on 256-bit registers, for processors that have AVX2
// (asked once at run time). Unpacks work within 128-bit lanes, so the
// lanes are put back in order before storing.
#define AOW_AVX2 __attribute__((target("avx2")))

AOW_AVX2 inline __m256i Load8(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
AOW_AVX2 inline void Store8(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

AOW_AVX2 inline void Transpose8x16Lanes(__m256i* r)
{
    const __m256i a0 = _mm256_unpacklo_epi16(r[0], r[1]), a1 = _mm256_unpackhi_epi16(r[0], r[1]);
    const __m256i a2 = _mm256_unpacklo_epi16(r[2], r[3]), a3 = _mm256_unpackhi_epi16(r[2], r[3]);
    const __m256i a4 = _mm256_unpacklo_epi16(r[4], r[5]), a5 = _mm256_unpackhi_epi16(r[4], r[5]);
    const __m256i a6 = _mm256_unpacklo_epi16(r[6], r[7]), a7 = _mm256_unpackhi_epi16(r[6], r[7]);
    const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
    const __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
    const __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
    const __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
    r[0] = _mm256_unpacklo_epi64(b0, b4);
    r[1] = _mm256_unpackhi_epi64(b0, b4);
    r[2] = _mm256_unpacklo_epi64(b1, b5);
    r[3] = _mm256_unpackhi_epi64(b1, b5);
    r[4] = _mm256_unpacklo_epi64(b2, b6);
    r[5] = _mm256_unpackhi_epi64(b2, b6);
    r[6] = _mm256_unpacklo_epi64(b3, b7);
    r[7] = _mm256_unpackhi_epi64(b3, b7);
}

// Eight rows of eight 32-bit values, transposed in place.
AOW_AVX2 inline void Transpose8x32(__m256i* r)
{
    const __m256i a0 = _mm256_unpacklo_epi32(r[0], r[1]), a1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i a2 = _mm256_unpacklo_epi32(r[2], r[3]), a3 = _mm256_unpackhi_epi32(r[2], r[3]);
    const __m256i a4 = _mm256_unpacklo_epi32(r[4], r[5]), a5 = _mm256_unpackhi_epi32(r[4], r[5]);
    const __m256i a6 = _mm256_unpacklo_epi32(r[6], r[7]), a7 = _mm256_unpackhi_epi32(r[6], r[7]);
    const __m256i b0 = _mm256_unpacklo_epi64(a0, a2), b1 = _mm256_unpackhi_epi64(a0, a2);
    const __m256i b2 = _mm256_unpacklo_epi64(a1, a3), b3 = _mm256_unpackhi_epi64(a1, a3);
    const __m256i b4 = _mm256_unpacklo_epi64(a4, a6), b5 = _mm256_unpackhi_epi64(a4, a6);
    const __m256i b6 = _mm256_unpacklo_epi64(a5, a7), b7 = _mm256_unpackhi_epi64(a5, a7);
    r[0] = _mm256_permute2x128_si256(b0, b4, 0x20);
    r[1] = _mm256_permute2x128_si256(b1, b5, 0x20);
    r[2] = _mm256_permute2x128_si256(b2, b6, 0x20);
    r[3] = _mm256_permute2x128_si256(b3, b7, 0x20);
    r[4] = _mm256_permute2x128_si256(b0, b4, 0x31);
    r[5] = _mm256_permute2x128_si256(b1, b5, 0x31);
    r[6] = _mm256_permute2x128_si256(b2, b6, 0x31);
    r[7] = _mm256_permute2x128_si256(b3, b7, 0x31);
}

// Frames done by the 256-bit loop; the caller does the rest.
template <class T, int N>
AOW_AVX2 int32_t InterleaveAvx2(const T* const* in, T* out, int32_t frames)
{
    int32_t j = 0;
    if constexpr (sizeof(T) == 2 && N == 2) {
        for (; j + 16 <= frames; j += 16) {
            const __m256i l = Load8(in[0] + j), r = Load8(in[1] + j);
            const __m256i lo = _mm256_unpacklo_epi16(l, r), hi = _mm256_unpackhi_epi16(l, r);
            Store8(out + 2 * j, _mm256_permute2x128_si256(lo, hi, 0x20));
            Store8(out + 2 * j + 16, _mm256_permute2x128_si256(lo, hi, 0x31));
        }
    } else if constexpr (sizeof(T) == 4 && N == 2) {
        for (; j + 8 <= frames; j += 8) {
            const __m256i l = Load8(in[0] + j), r = Load8(in[1] + j);
            const __m256i lo = _mm256_unpacklo_epi32(l, r), hi = _mm256_unpackhi_epi32(l, r);
            Store8(out + 2 * j, _mm256_permute2x128_si256(lo, hi, 0x20));
            Store8(out + 2 * j + 8, _mm256_permute2x128_si256(lo, hi, 0x31));
        }
    } else if constexpr (sizeof(T) == 2 && N == 8) {
        for (; j + 16 <= frames; j += 16) {
            __m256i r[8];
            for (int c = 0; c < 8; ++c)
                r[c] = Load8(in[c] + j);
            Transpose8x16Lanes(r); // r[k]: frame k (low lane) and frame k + 8 (high lane)
            for (int k = 0; k < 8; k += 2) {
                Store8(out + 8 * (j + k), _mm256_permute2x128_si256(r[k], r[k + 1], 0x20));
                Store8(out + 8 * (j + k + 8), _mm256_permute2x128_si256(r[k], r[k + 1], 0x31));
            }
        }
    } else if constexpr (sizeof(T) == 4 && N == 8) {
        for (; j + 8 <= frames; j += 8) {
            __m256i r[8];
            for (int c = 0; c < 8; ++c)
                r[c] = Load8(in[c] + j);
            Transpose8x32(r);
            for (int k = 0; k < 8; ++k)
                Store8(out + 8 * (j + k), r[k]);
        }
    }
    return j;
}

template <class T, int N>
AOW_AVX2 int32_t DeinterleaveAvx2(const T* in, T* const* out, int32_t frames)
{
    int32_t j = 0;
    if constexpr (sizeof(T) == 2 && N == 2) {
        for (; j + 16 <= frames; j += 16) {
            const __m256i a = Load8(in + 2 * j), b = Load8(in + 2 * j + 16);
            const __m256i la = _mm256_srai_epi32(_mm256_slli_epi32(a, 16), 16);
            const __m256i lb = _mm256_srai_epi32(_mm256_slli_epi32(b, 16), 16);
            const __m256i ra = _mm256_srai_epi32(a, 16), rb = _mm256_srai_epi32(b, 16);
            // Packs work per lane: put the four quarters back in order.
            Store8(out[0] + j, _mm256_permute4x64_epi64(_mm256_packs_epi32(la, lb), 0xD8));
            Store8(out[1] + j, _mm256_permute4x64_epi64(_mm256_packs_epi32(ra, rb), 0xD8));
        }
    } else if constexpr (sizeof(T) == 4 && N == 2) {
        for (; j + 8 <= frames; j += 8) {
            const __m256 a = _mm256_castsi256_ps(Load8(in + 2 * j)), b = _mm256_castsi256_ps(Load8(in + 2 * j + 8));
            const __m256 l = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
            const __m256 r = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
            Store8(out[0] + j, _mm256_permute4x64_epi64(_mm256_castps_si256(l), 0xD8));
            Store8(out[1] + j, _mm256_permute4x64_epi64(_mm256_castps_si256(r), 0xD8));
        }
    } else if constexpr (sizeof(T) == 2 && N == 8) {
        for (; j + 16 <= frames; j += 16) {
            // Lane k of r[k]: frames k and k + 8 side by side.
            __m256i r[8];
            for (int k = 0; k < 8; ++k)
                r[k] = _mm256_inserti128_si256(
                    _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * (j + k)))),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * (j + k + 8))), 1);
            Transpose8x16Lanes(r);
            for (int c = 0; c < 8; ++c)
                Store8(out[c] + j, r[c]);
        }
    } else if constexpr (sizeof(T) == 4 && N == 8) {
        for (; j + 8 <= frames; j += 8) {
            __m256i r[8];
            for (int k = 0; k < 8; ++k)
                r[k] = Load8(in + 8 * (j + k));
            Transpose8x32(r);
            for (int c = 0; c < 8; ++c)
                Store8(out[c] + j, r[c]);
        }
    }
    return j;
}

// Asked once when the library loads.
inline const bool kHaveAvx2 = [] {
    __builtin_cpu_init();
    return bool(__builtin_cpu_supports("avx2"));
}();
#endif

// The widest kernels the fills may use: 1 (AVX2 where the processor has
// it), 0 (SSE2 and the plain loops). Tests lower it to reach both forms.
inline int gWidestKernels = 1;
#if defined(AOW_HAVE_AVX2_KERNELS)
inline bool HaveAvx2() { return kHaveAvx2 && gWidestKernels >= 1; }
#endif

template <class T, int N>
inline void Interleave(const T* const* in, T* out, int32_t frames)
{
    int32_t j = 0;
#if defined(AOW_HAVE_AVX2_KERNELS)
    if ((N == 2 || N == 8) && HaveAvx2())
        j = InterleaveAvx2<T, N>(in, out, frames);
#endif
#if defined(__SSE2__)
    if constexpr (sizeof(T) == 2 && N == 2) {
        for (; j + 8 <= frames; j += 8) {
            const __m128i l = Load(in[0] + j), r = Load(in[1] + j);
            Store(out + 2 * j, _mm_unpacklo_epi16(l, r));
            Store(out + 2 * j + 8, _mm_unpackhi_epi16(l, r));
        }
    } else if constexpr (sizeof(T) == 4 && N == 2) {
        for (; j + 4 <= frames; j += 4) {
            const __m128i l = Load(in[0] + j), r = Load(in[1] + j);
            Store(out + 2 * j, _mm_unpacklo_epi32(l, r));
            Store(out + 2 * j + 4, _mm_unpackhi_epi32(l, r));
        }
    } else if constexpr (sizeof(T) == 2 && N == 8) {
        for (; j + 8 <= frames; j += 8) {
            __m128i r[8];
            for (int c = 0; c < 8; ++c)
                r[c] = Load(in[c] + j);
            Transpose8x16(r);
            for (int k = 0; k < 8; ++k)
                Store(out + 8 * (j + k), r[k]);
        }
    } else if constexpr (sizeof(T) == 4 && N == 8) {
        for (; j + 4 <= frames; j += 4) {
            __m128i lo[4], hi[4];
            for (int c = 0; c < 4; ++c) {
                lo[c] = Load(in[c] + j);
                hi[c] = Load(in[c + 4] + j);
            }
            Transpose4x32(lo);
            Transpose4x32(hi);
            for (int k = 0; k < 4; ++k) {
                Store(out + 8 * (j + k), lo[k]);
                Store(out + 8 * (j + k) + 4, hi[k]);
            }
        }
    }
#endif
    InterleavePlain<T, N>(in, out, j, frames);
}

template <class T, int N>
inline void Deinterleave(const T* in, T* const* out, int32_t frames)
{
    int32_t j = 0;
#if defined(AOW_HAVE_AVX2_KERNELS)
    if ((N == 2 || N == 8) && HaveAvx2())
        j = DeinterleaveAvx2<T, N>(in, out, frames);
#endif
#if defined(__SSE2__)
    if constexpr (sizeof(T) == 2 && N == 2) {
        for (; j + 8 <= frames; j += 8) {
            const __m128i a = Load(in + 2 * j), b = Load(in + 2 * j + 8);
            const __m128i la = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16), lb = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
            Store(out[0] + j, _mm_packs_epi32(la, lb));
            Store(out[1] + j, _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16)));
        }
    } else if constexpr (sizeof(T) == 4 && N == 2) {
        for (; j + 4 <= frames; j += 4) {
            const __m128 a = _mm_castsi128_ps(Load(in + 2 * j)), b = _mm_castsi128_ps(Load(in + 2 * j + 4));
            Store(out[0] + j, _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))));
            Store(out[1] + j, _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
        }
    } else if constexpr (sizeof(T) == 2 && N == 8) {
        for (; j + 8 <= frames; j += 8) {
            __m128i r[8];
            for (int k = 0; k < 8; ++k)
                r[k] = Load(in + 8 * (j + k));
            Transpose8x16(r);
            for (int c = 0; c < 8; ++c)
                Store(out[c] + j, r[c]);
        }
    } else if constexpr (sizeof(T) == 4 && N == 8) {
        for (; j + 4 <= frames; j += 4) {
            __m128i lo[4], hi[4];
            for (int k = 0; k < 4; ++k) {
                lo[k] = Load(in + 8 * (j + k));
                hi[k] = Load(in + 8 * (j + k) + 4);
            }
            Transpose4x32(lo);
            Transpose4x32(hi);
            for (int c = 0; c < 4; ++c) {
                Store(out[c] + j, lo[c]);
                Store(out[c + 4] + j, hi[c]);
            }
        }
    }
#endif
    DeinterleavePlain<T, N>(in, out, j, frames);
}

} // namespace asiooverwave::kernels

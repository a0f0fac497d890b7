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

// From frame j, the frames done by the 256-bit loop; the caller does the
// rest.
template <class T, int N>
AOW_AVX2 int32_t InterleaveAvx2(const T* const* in, T* out, int32_t j, int32_t frames)
{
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
AOW_AVX2 int32_t DeinterleaveAvx2(const T* in, T* const* out, int32_t j, int32_t frames)
{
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

// The kernels on 512-bit registers, for processors with AVX-512BW. Two
// channels take one two-source permute per register written. For eight,
// a block (32 frames of 16 bits, 16 of 32 bits) is an 8 x 8 transpose in
// three steps of two-register shuffles, under half the shuffles of the
// 256-bit form: only the middle step crosses 128-bit lanes (a permute by a
// table); the outer ones are in-lane unpacks. Bits below: f the frame
// within the block, c the channel.
#define AOW_AVX512 __attribute__((target("avx2,avx512f,avx512bw")))
// The compiler's 512-bit intrinsics start from an undefined register that
// it then reports as maybe uninitialised; nothing here reads it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The index register of a two-source permute of elements of type I.
template <class I>
struct alignas(64) PermuteTable {
    I i[64 / sizeof(I)];
};

// Two channels of elements T, E to a register: the interleaved half h
// (frames h E / 2 to (h + 1) E / 2 - 1) of (left, right); and its inverse,
// channel c from two registers of interleaved frames.
template <class T>
constexpr PermuteTable<T> Interleave2Table(int h)
{
    constexpr int E = 64 / sizeof(T);
    PermuteTable<T> t{};
    for (int k = 0; k < E; ++k)
        t.i[k] = T((k & 1) * E + h * E / 2 + k / 2);
    return t;
}
template <class T>
constexpr PermuteTable<T> Deinterleave2Table(int c)
{
    constexpr int E = 64 / sizeof(T);
    PermuteTable<T> t{};
    for (int k = 0; k < E; ++k)
        t.i[k] = T(2 * k + c);
    return t;
}
template <class T>
inline constexpr PermuteTable<T> kInterleave2[2] = {Interleave2Table<T>(0), Interleave2Table<T>(1)};
template <class T>
inline constexpr PermuteTable<T> kDeinterleave2[2] = {Deinterleave2Table<T>(0), Deinterleave2Table<T>(1)};

// 16-bit interleave, middle step: from the (c1 = 0, c1 = 1) pair, whose
// dword d is (f4 f3 f1 f0), the half f3 = s, dword d = (f1 f0 f4 c1).
constexpr PermuteTable<int32_t> Interleave16Table(int s)
{
    PermuteTable<int32_t> t{};
    for (int d = 0; d < 16; ++d) {
        const int c1 = d & 1, f4 = (d >> 1) & 1, f0 = (d >> 2) & 1, f1 = (d >> 3) & 1;
        t.i[d] = 16 * c1 + 8 * f4 + 4 * s + 2 * f1 + f0;
    }
    return t;
}
// Its inverse: from the (f3 = 0, f3 = 1) pair, the half c1 = s.
constexpr PermuteTable<int32_t> Deinterleave16Table(int s)
{
    PermuteTable<int32_t> t{};
    for (int d = 0; d < 16; ++d) {
        const int f0 = d & 1, f1 = (d >> 1) & 1, f3 = (d >> 2) & 1, f4 = (d >> 3) & 1;
        t.i[d] = 16 * f3 + 8 * f1 + 4 * f0 + 2 * f4 + s;
    }
    return t;
}
// 32-bit interleave, middle step on qwords (the low eight entries): from
// the (c2 = 0, c2 = 1) pair, whose qword q is (f3 f2 f0), the half f3 = s,
// qword q = (f0 c2 f2).
constexpr PermuteTable<int32_t> Interleave32Table(int s)
{
    PermuteTable<int32_t> t{};
    for (int q = 0; q < 8; ++q) {
        const int f2 = q & 1, c2 = (q >> 1) & 1, f0 = (q >> 2) & 1;
        t.i[2 * q] = 8 * c2 + 4 * s + 2 * f2 + f0;
    }
    return t;
}
// Its inverse: from the (f3 = 0, f3 = 1) pair, the half c2 = s.
constexpr PermuteTable<int32_t> Deinterleave32Table(int s)
{
    PermuteTable<int32_t> t{};
    for (int q = 0; q < 8; ++q) {
        const int f0 = q & 1, f2 = (q >> 1) & 1, f3 = (q >> 2) & 1;
        t.i[2 * q] = 8 * f3 + 4 * f0 + 2 * s + f2;
    }
    return t;
}
inline constexpr PermuteTable<int32_t> kInterleave16[2] = {Interleave16Table(0), Interleave16Table(1)};
inline constexpr PermuteTable<int32_t> kDeinterleave16[2] = {Deinterleave16Table(0), Deinterleave16Table(1)};
inline constexpr PermuteTable<int32_t> kInterleave32[2] = {Interleave32Table(0), Interleave32Table(1)};
inline constexpr PermuteTable<int32_t> kDeinterleave32[2] = {Deinterleave32Table(0), Deinterleave32Table(1)};

AOW_AVX512 inline __m512i Load16(const void* p) { return _mm512_loadu_si512(p); }
AOW_AVX512 inline void Store16(void* p, __m512i v) { _mm512_storeu_si512(p, v); }
template <class I>
AOW_AVX512 inline __m512i Table(const PermuteTable<I>& t)
{
    return _mm512_load_si512(t.i);
}
template <class T>
AOW_AVX512 inline __m512i Permute2(__m512i a, __m512i index, __m512i b)
{
    if constexpr (sizeof(T) == 2)
        return _mm512_permutex2var_epi16(a, index, b);
    else
        return _mm512_permutex2var_epi32(a, index, b);
}

// Frames done by the 512-bit loops; the caller does the rest.
template <class T>
AOW_AVX512 int32_t Interleave2Avx512(const T* const* channels, T* out, int32_t frames)
{
    constexpr int32_t E = 64 / sizeof(T);
    const T* left = channels[0];
    const T* right = channels[1];
    const __m512i lo = Table(kInterleave2<T>[0]), hi = Table(kInterleave2<T>[1]);
    int32_t j = 0;
    for (; j + E <= frames; j += E) {
        const __m512i x = Load16(left + j), y = Load16(right + j);
        Store16(out + 2 * j, Permute2<T>(x, lo, y));
        Store16(out + 2 * j + E, Permute2<T>(x, hi, y));
    }
    return j;
}

template <class T>
AOW_AVX512 int32_t Deinterleave2Avx512(const T* in, T* const* channels, int32_t frames)
{
    constexpr int32_t E = 64 / sizeof(T);
    T* left = channels[0];
    T* right = channels[1];
    const __m512i l = Table(kDeinterleave2<T>[0]), r = Table(kDeinterleave2<T>[1]);
    int32_t j = 0;
    for (; j + E <= frames; j += E) {
        const __m512i x = Load16(in + 2 * j), y = Load16(in + 2 * j + E);
        Store16(left + j, Permute2<T>(x, l, y));
        Store16(right + j, Permute2<T>(x, r, y));
    }
    return j;
}

// The channel pointers are copied so that they stay in registers (the
// stores could otherwise alias them).
template <class T>
AOW_AVX512 int32_t Interleave8Avx512(const T* const* channels, T* out, int32_t frames)
{
    const T* in[8];
    for (int c = 0; c < 8; ++c)
        in[c] = channels[c];
    int32_t j = 0;
    if constexpr (sizeof(T) == 2) {
        const __m512i s0 = Table(kInterleave16[0]), s1 = Table(kInterleave16[1]);
        for (; j + 32 <= frames; j += 32) {
            // a[2 * (c >> 1) + f2]: channels c, c + 1 word by word.
            __m512i a[8];
            for (int c = 0; c < 8; c += 2) {
                const __m512i x = Load16(in[c] + j), y = Load16(in[c + 1] + j);
                a[c] = _mm512_unpacklo_epi16(x, y);
                a[c + 1] = _mm512_unpackhi_epi16(x, y);
            }
            // b[4 * c2 + 2 * f3 + f2]
            __m512i b[8];
            for (int c2 = 0; c2 < 2; ++c2)
                for (int f2 = 0; f2 < 2; ++f2) {
                    const __m512i x = a[4 * c2 + f2], y = a[4 * c2 + 2 + f2];
                    b[4 * c2 + f2] = _mm512_permutex2var_epi32(x, s0, y);
                    b[4 * c2 + 2 + f2] = _mm512_permutex2var_epi32(x, s1, y);
                }
            // Frames 4m to 4m + 3, m = (f4 f3 f2).
            for (int m = 0; m < 4; ++m) {
                Store16(out + 8 * (j + 4 * m), _mm512_unpacklo_epi64(b[m], b[4 + m]));
                Store16(out + 8 * (j + 4 * (m + 4)), _mm512_unpackhi_epi64(b[m], b[4 + m]));
            }
        }
    } else {
        const __m512i s0 = Table(kInterleave32[0]), s1 = Table(kInterleave32[1]);
        for (; j + 16 <= frames; j += 16) {
            // a[2 * (c >> 1) + f1]
            __m512i a[8];
            for (int c = 0; c < 8; c += 2) {
                const __m512i x = Load16(in[c] + j), y = Load16(in[c + 1] + j);
                a[c] = _mm512_unpacklo_epi32(x, y);
                a[c + 1] = _mm512_unpackhi_epi32(x, y);
            }
            // b[4 * f3 + 2 * c1 + f1]
            __m512i b[8];
            for (int c1 = 0; c1 < 2; ++c1)
                for (int f1 = 0; f1 < 2; ++f1) {
                    const __m512i x = a[2 * c1 + f1], y = a[4 + 2 * c1 + f1];
                    b[2 * c1 + f1] = _mm512_permutex2var_epi64(x, s0, y);
                    b[4 + 2 * c1 + f1] = _mm512_permutex2var_epi64(x, s1, y);
                }
            // Frames 2m and 2m + 1, m = (f3 f2 f1).
            for (int f3 = 0; f3 < 2; ++f3)
                for (int f1 = 0; f1 < 2; ++f1) {
                    const __m512i x = b[4 * f3 + f1], y = b[4 * f3 + 2 + f1];
                    Store16(out + 8 * (j + 2 * (4 * f3 + f1)), _mm512_unpacklo_epi64(x, y));
                    Store16(out + 8 * (j + 2 * (4 * f3 + 2 + f1)), _mm512_unpackhi_epi64(x, y));
                }
        }
    }
    return j;
}

template <class T>
AOW_AVX512 int32_t Deinterleave8Avx512(const T* in, T* const* channels, int32_t frames)
{
    T* out[8];
    for (int c = 0; c < 8; ++c)
        out[c] = channels[c];
    int32_t j = 0;
    if constexpr (sizeof(T) == 2) {
        const __m512i s0 = Table(kDeinterleave16[0]), s1 = Table(kDeinterleave16[1]);
        const __m512i low = _mm512_set1_epi32(0xFFFF);
        for (; j + 32 <= frames; j += 32) {
            // Frames 4m to 4m + 3 in o[m]; b[4 * c2 + 2 * f3 + f2].
            __m512i b[8];
            for (int m = 0; m < 4; ++m) {
                const __m512i x = Load16(in + 8 * (j + 4 * m)), y = Load16(in + 8 * (j + 4 * (m + 4)));
                b[m] = _mm512_unpacklo_epi64(x, y);
                b[4 + m] = _mm512_unpackhi_epi64(x, y);
            }
            // a[4 * c2 + 2 * c1 + f2]: dword (f4 f3 f1 f0) holds channels
            // (c, c + 1) of one frame.
            __m512i a[8];
            for (int c2 = 0; c2 < 2; ++c2)
                for (int f2 = 0; f2 < 2; ++f2) {
                    const __m512i x = b[4 * c2 + f2], y = b[4 * c2 + 2 + f2];
                    a[4 * c2 + f2] = _mm512_permutex2var_epi32(x, s0, y);
                    a[4 * c2 + 2 + f2] = _mm512_permutex2var_epi32(x, s1, y);
                }
            // Even and odd words of the f2 pair, packed lane by lane.
            for (int c = 0; c < 8; c += 2) {
                const __m512i x = a[c], y = a[c + 1];
                Store16(out[c] + j, _mm512_packus_epi32(_mm512_and_si512(x, low), _mm512_and_si512(y, low)));
                Store16(out[c + 1] + j, _mm512_packus_epi32(_mm512_srli_epi32(x, 16), _mm512_srli_epi32(y, 16)));
            }
        }
    } else {
        const __m512i s0 = Table(kDeinterleave32[0]), s1 = Table(kDeinterleave32[1]);
        for (; j + 16 <= frames; j += 16) {
            // Frames 2m and 2m + 1 in o[m], m = (f3 f2 f1); b[4 * f3 + 2 * c1 + f1].
            __m512i b[8];
            for (int f3 = 0; f3 < 2; ++f3)
                for (int f1 = 0; f1 < 2; ++f1) {
                    const __m512i x = Load16(in + 8 * (j + 2 * (4 * f3 + f1)));
                    const __m512i y = Load16(in + 8 * (j + 2 * (4 * f3 + 2 + f1)));
                    b[4 * f3 + f1] = _mm512_unpacklo_epi64(x, y);
                    b[4 * f3 + 2 + f1] = _mm512_unpackhi_epi64(x, y);
                }
            // a[4 * c2 + 2 * c1 + f1]: qword (f3 f2 f0) holds channels
            // (c, c + 1) of one frame.
            __m512i a[8];
            for (int c1 = 0; c1 < 2; ++c1)
                for (int f1 = 0; f1 < 2; ++f1) {
                    const __m512i x = b[2 * c1 + f1], y = b[4 + 2 * c1 + f1];
                    a[2 * c1 + f1] = _mm512_permutex2var_epi64(x, s0, y);
                    a[4 + 2 * c1 + f1] = _mm512_permutex2var_epi64(x, s1, y);
                }
            for (int c = 0; c < 8; c += 2) {
                const __m512 x = _mm512_castsi512_ps(a[c]), y = _mm512_castsi512_ps(a[c + 1]);
                Store16(out[c] + j, _mm512_castps_si512(_mm512_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0))));
                Store16(out[c + 1] + j, _mm512_castps_si512(_mm512_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1))));
            }
        }
    }
    return j;
}
#pragma GCC diagnostic pop

// Asked once when the library loads.
inline const bool kHaveAvx2 = [] {
    __builtin_cpu_init();
    return bool(__builtin_cpu_supports("avx2"));
}();
inline const bool kHaveAvx512 = [] {
    __builtin_cpu_init();
    return bool(__builtin_cpu_supports("avx512f")) && bool(__builtin_cpu_supports("avx512bw"));
}();
#endif

// The widest kernels the fills may use: 2 (AVX-512 where the processor
// has it), 1 (AVX2), 0 (SSE2 and the plain loops). Tests
// lower it to reach every form.
inline int gWidestKernels = 2;
#if defined(AOW_HAVE_AVX2_KERNELS)
inline bool HaveAvx2() { return kHaveAvx2 && gWidestKernels >= 1; }
inline bool HaveAvx512() { return kHaveAvx512 && gWidestKernels >= 2; }
#endif

template <class T, int N>
inline void Interleave(const T* const* in, T* out, int32_t frames)
{
    int32_t j = 0;
#if defined(AOW_HAVE_AVX2_KERNELS)
    if constexpr (N == 2 || N == 8)
        if (HaveAvx512())
            j = N == 2 ? Interleave2Avx512<T>(in, out, frames) : Interleave8Avx512<T>(in, out, frames);
    if ((N == 2 || N == 8) && HaveAvx2())
        j = InterleaveAvx2<T, N>(in, out, j, frames);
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
    if constexpr (N == 2 || N == 8)
        if (HaveAvx512())
            j = N == 2 ? Deinterleave2Avx512<T>(in, out, frames) : Deinterleave8Avx512<T>(in, out, frames);
    if ((N == 2 || N == 8) && HaveAvx2())
        j = DeinterleaveAvx2<T, N>(in, out, j, frames);
#endif
#if defined(__SSE2__)
    if constexpr (sizeof(T) == 2 && N == 2) {
        for (; j + 8 <= frames; j += 8) {
            const __m128i a = Load(in + 2 * j), b = Load(in + 2 * j + 8);
            const __m128i la = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                          lb = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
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

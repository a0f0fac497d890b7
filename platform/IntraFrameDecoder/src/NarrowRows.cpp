/*
 * Turns rows of 10-bit samples into bytes, either plane by plane or packed as U Y V Y. Narrow10
 * and PackUyvy10 pick a form from the Rows value and the processor features found at start-up. The
 * vector forms work in whole blocks and pass the rest of the row down to a narrower form, ending
 * in the plain loop, so row widths need not be multiples of a block.
 */
#include "NarrowRows.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define IFD_X86 1
#endif

namespace ifd {
namespace {

// The sum is made in int, so 65535 doesn't wrap. 513 gives 128, 514 gives 129, and 1023 would give
// 256, which the min holds at 255.
inline uint8_t One(uint16_t s) { return uint8_t(std::min(255, (s + 2) >> 2)); }

void Narrow10Plain(const uint16_t* s, int n, uint8_t* d)
{
    for (int x = 0; x < n; ++x)
        d[x] = One(s[x]);
}

void PackUyvy10Plain(const uint16_t* y, const uint16_t* u, const uint16_t* v, int w, uint8_t* d)
{
    // Works in pairs that share one Cb and one Cr sample; the last pixel of an odd width is not
    // written.
    for (int x = 0; x + 2 <= w; x += 2) {
        d[2 * x + 0] = One(u[x / 2]);
        d[2 * x + 1] = One(y[x]);
        d[2 * x + 2] = One(v[x / 2]);
        d[2 * x + 3] = One(y[x + 1]);
    }
}

#ifdef IFD_X86
// The saturating add keeps the plain form's answer for samples near the
// top of 16 bits; the pack saturates at 255 as its min does.
void Narrow10Sse2(const uint16_t* s, int n, uint8_t* d)
{
    const __m128i two = _mm_set1_epi16(2);
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m128i a =
            _mm_srli_epi16(_mm_adds_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x)), two), 2);
        const __m128i b =
            _mm_srli_epi16(_mm_adds_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x + 8)), two), 2);
        // The pack reads its words as signed, but after the shift they are at most 16383, so large
        // samples become 255 and not 0.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(a, b));
    }
    // Takes the last 0 to 15 samples, so the loop never reads or writes past the row.
    Narrow10Plain(s + x, n - x, d + x);
}

void PackUyvy10Sse2(const uint16_t* y, const uint16_t* u, const uint16_t* v, int w, uint8_t* d)
{
    const __m128i two = _mm_set1_epi16(2);
    auto narrow = [&](__m128i a) { return _mm_srli_epi16(_mm_adds_epu16(a, two), 2); };
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        const __m128i luma = narrow(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x)));
        // Eight pixels need four Cb samples, and the 64-bit load reads just those, staying inside
        // the half-width row.
        const __m128i cb = narrow(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2)));
        const __m128i cr = narrow(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2)));
        const __m128i chroma = _mm_unpacklo_epi16(cb, cr); // u0 v0 u1 v1 ...
        // Interleaving chroma with luma gives u0 y0 v0 y1, the output order, while the samples are
        // still 16 bits wide.
        const __m128i lo = _mm_unpacklo_epi16(chroma, luma);
        const __m128i hi = _mm_unpackhi_epi16(chroma, luma);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * x), _mm_packus_epi16(lo, hi));
    }
    PackUyvy10Plain(y + x, u + x / 2, v + x / 2, w - x, d + 2 * x);
}

// Lets the compiler use AVX2 in the marked functions alone. They may run only after the processor
// check in the dispatchers below.
#define IFD_AVX2 __attribute__((target("avx2")))

IFD_AVX2 inline __m256i Narrow256(__m256i a)
{
    return _mm256_srli_epi16(_mm256_adds_epu16(a, _mm256_set1_epi16(2)), 2);
}

IFD_AVX2 void Narrow10Avx2(const uint16_t* s, int n, uint8_t* d)
{
    int x = 0;
    for (; x + 32 <= n; x += 32) {
        const __m256i a = Narrow256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x)));
        const __m256i b = Narrow256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x + 16)));
        // The pack works per 128-bit lane: put the quarters back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
    }
    // A 720-sample chroma row takes 22 steps of 32 here and leaves 16 samples, one step of the
    // SSE2 form.
    Narrow10Sse2(s + x, n - x, d + x);
}

// 16 pixels a step: the chroma pairs of pixels 0-7 in the low lane and of
// 8-15 in the high lane line up with the luma lanes, so the lane-wise
// unpacks and pack give the bytes in order.
IFD_AVX2 void PackUyvy10Avx2(const uint16_t* y, const uint16_t* u, const uint16_t* v, int w, uint8_t* d)
{
    // As the wide form: rows on 32-byte boundaries are stored past the caches.
    const bool stream = (reinterpret_cast<uintptr_t>(d) & 31) == 0;
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m256i luma = Narrow256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + x)));
        // Cb goes in the low half and Cr in the high half, so one call narrows both.
        const __m256i cbcr = Narrow256(_mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x / 2)),
                                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x / 2))));
        const __m128i cb = _mm256_castsi256_si128(cbcr), cr = _mm256_extracti128_si256(cbcr, 1);
        const __m256i chroma = _mm256_set_m128i(_mm_unpackhi_epi16(cb, cr), _mm_unpacklo_epi16(cb, cr));
        const __m256i out =
            _mm256_packus_epi16(_mm256_unpacklo_epi16(chroma, luma), _mm256_unpackhi_epi16(chroma, luma));
        // A streaming store needs an aligned address. Each step writes 32 bytes, so a row that
        // starts aligned stays aligned.
        if (stream)
            _mm256_stream_si256(reinterpret_cast<__m256i*>(d + 2 * x), out);
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * x), out);
    }
    // Streaming stores are weakly ordered; the fence puts them before later writes, such as one
    // telling another thread that the picture is ready.
    if (stream)
        _mm_sfence();
    PackUyvy10Sse2(y + x, u + x / 2, v + x / 2, w - x, d + 2 * x);
}

// The masked forms: GCC 12's plain ones start from an undefined register.
#define IFD_AVX512 __attribute__((target("avx2,avx512f,avx512bw")))

IFD_AVX512 inline __m512i Narrow512(__m512i a)
{
    return _mm512_srli_epi16(_mm512_adds_epu16(a, _mm512_set1_epi16(2)), 2);
}

IFD_AVX512 void Narrow10Avx512(const uint16_t* s, int n, uint8_t* d)
{
    int x = 0;
    // The conversion narrows 32 words to 32 bytes in order, limiting them to 255, so no reordering
    // is needed as in the AVX2 form.
    for (; x + 32 <= n; x += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x),
                            _mm512_maskz_cvtusepi16_epi8(0xFFFFFFFF, Narrow512(_mm512_loadu_si512(s + x))));
    Narrow10Sse2(s + x, n - x, d + x);
}

// Word picks of U Y V Y for 16 pixels from luma (words 0-31 of the first
// register) and chroma (Cb in words 0-15 and Cr in 16-31 of the second).
struct alignas(64) Picks {
    // The 64-byte alignment is required by the aligned load in PackUyvy10Avx512.
    int16_t w[32];
};
// `first` is the first pixel of the 16 covered. For 16 and k = 0 the pair is 8, giving picks 40,
// 16, 56 and 17: Cb 8, luma 16, Cr 8 and luma 17.
constexpr Picks UyvyPicks(int first)
{
    Picks p{};
    for (int k = 0; k < 8; ++k) {
        const int pair = first / 2 + k;
        p.w[4 * k + 0] = int16_t(32 + pair);
        p.w[4 * k + 1] = int16_t(2 * pair);
        p.w[4 * k + 2] = int16_t(48 + pair);
        p.w[4 * k + 3] = int16_t(2 * pair + 1);
    }
    return p;
}

IFD_AVX512 void PackUyvy10Avx512(const uint16_t* y, const uint16_t* u, const uint16_t* v, int w, uint8_t* d)
{
    static constexpr Picks lo = UyvyPicks(0), hi = UyvyPicks(16);
    const __m512i pl = _mm512_load_si512(lo.w), ph = _mm512_load_si512(hi.w);
    // Lines on 64-byte boundaries (a frame's rows) are stored past the
    // caches: the picture is read later, by whoever takes the frame.
    const bool stream = (reinterpret_cast<uintptr_t>(d) & 63) == 0;
    int x = 0;
    for (; x + 32 <= w; x += 32) {
        const __m512i luma = Narrow512(_mm512_loadu_si512(y + x));
        // The masked load reads 16 Cb words and leaves the upper half zero; mask 0xF0 then fills
        // that half with the 16 Cr words.
        const __m512i chroma =
            Narrow512(_mm512_mask_broadcast_i64x4(_mm512_maskz_loadu_epi16(0xFFFF, u + x / 2), 0xF0,
                                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + x / 2))));
        // Picks below 32 take a word from luma and those from 32 up take one from chroma, so a
        // single permute builds 16 finished pixels.
        const __m256i a = _mm512_maskz_cvtusepi16_epi8(0xFFFFFFFF, _mm512_permutex2var_epi16(luma, pl, chroma));
        const __m256i b = _mm512_maskz_cvtusepi16_epi8(0xFFFFFFFF, _mm512_permutex2var_epi16(luma, ph, chroma));
        if (stream) {
            _mm512_stream_si512(reinterpret_cast<__m512i*>(d + 2 * x),
                                _mm512_mask_broadcast_i64x4(_mm512_maskz_broadcast_i64x4(0x0F, a), 0xF0, b));
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * x), a);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * x + 32), b);
        }
    }
    if (stream)
        _mm_sfence();
    PackUyvy10Sse2(y + x, u + x / 2, v + x / 2, w - x, d + 2 * x);
}

struct Cpu {
    bool avx512;
    bool avx2;
};
Cpu DetectCpu()
{
    // Needed because kCpu is filled during static initialization, possibly before the compiler's
    // runtime has set up its feature data.
    __builtin_cpu_init();
    return {__builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0,
            __builtin_cpu_supports("avx2") != 0};
}
// Set once, before main. Static initializers in other files that run earlier would see both flags
// as false.
const Cpu kCpu = DetectCpu();
#endif

} // namespace

// Sse2 gets no processor check on x86: its functions carry no target attribute, so the build
// itself must already allow SSE2.
bool Supported(Rows rows)
{
#ifdef IFD_X86
    return rows == Rows::Plain || rows == Rows::Sse2 || (rows == Rows::Avx512 && kCpu.avx512) ||
           (rows == Rows::Avx2 && kCpu.avx2);
#else
    return rows == Rows::Plain;
#endif
}

// The order of preference is written out here because the enum's order is not a ranking: Avx512
// stands before Avx2.
Rows Best()
{
    return Supported(Rows::Avx512) ? Rows::Avx512
           : Supported(Rows::Avx2) ? Rows::Avx2
           : Supported(Rows::Sse2) ? Rows::Sse2
                                   : Rows::Plain;
}

// Checks the processor again, so asking for a form it lacks can't run unsupported instructions.
// Avx512 without support drops to Sse2, not to Avx2; builds for other processors ignore `rows`.
void Narrow10(Rows rows, const uint16_t* s, int n, uint8_t* d)
{
#ifdef IFD_X86
    if (rows == Rows::Avx512 && kCpu.avx512)
        return Narrow10Avx512(s, n, d);
    if (rows == Rows::Avx2 && kCpu.avx2)
        return Narrow10Avx2(s, n, d);
    if (rows != Rows::Plain)
        return Narrow10Sse2(s, n, d);
#endif
    Narrow10Plain(s, n, d);
}

// Falls back in the same way as Narrow10. The three source rows must not overlap the output, since
// whole blocks are read and written at a time.
void PackUyvy10(Rows rows, const uint16_t* y, const uint16_t* u, const uint16_t* v, int w, uint8_t* d)
{
#ifdef IFD_X86
    if (rows == Rows::Avx512 && kCpu.avx512)
        return PackUyvy10Avx512(y, u, v, w, d);
    if (rows == Rows::Avx2 && kCpu.avx2)
        return PackUyvy10Avx2(y, u, v, w, d);
    if (rows != Rows::Plain)
        return PackUyvy10Sse2(y, u, v, w, d);
#endif
    PackUyvy10Plain(y, u, v, w, d);
}

} // namespace ifd

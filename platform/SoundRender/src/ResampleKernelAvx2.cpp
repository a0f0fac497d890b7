// Compiled with -mavx2 -mfma; called only where the processor has both.
// Several output frames are made together: independent accumulator chains
// keep the FMA units busy, one transposing reduction gives their sums in a
// single store, and channel pairs share each coefficient load.
#include "ResampleKernel.h"

#if defined(SR_NO_AVX2)

namespace SR::detail {
// Keeps the symbol defined for ChooseKernel, which names it on x86, and passes the job to the
// baseline loop.
int64_t RunKernelAvx2(KernelJob& job) { return RunKernelGeneric(job); }
} // namespace SR::detail

#else

#include <immintrin.h>

namespace SR::detail {

namespace {

// The four sums of a0..a3, in that order. Single-step shuffles and adds
// rather than horizontal adds, which take several steps each here.
inline __m128 Reduce4(__m256 a0, __m256 a1, __m256 a2, __m256 a3)
{
    // Within each 128-bit lane the unpacks pair elements 0 and 1 with 2 and 3, so s01 holds
    // a0[0]+a0[2], a1[0]+a1[2], a0[1]+a0[3], a1[1]+a1[3]. The shuffles below then bring the two
    // halves of each sum together.
    const __m256 s01 = _mm256_add_ps(_mm256_unpacklo_ps(a0, a1), _mm256_unpackhi_ps(a0, a1));
    const __m256 s23 = _mm256_add_ps(_mm256_unpacklo_ps(a2, a3), _mm256_unpackhi_ps(a2, a3));
    const __m256 s = _mm256_add_ps(_mm256_shuffle_ps(s01, s23, _MM_SHUFFLE(1, 0, 1, 0)),
                                   _mm256_shuffle_ps(s01, s23, _MM_SHUFFLE(3, 2, 3, 2)));
    // Each lane holds four partial sums in the order a0 to a3; adding the lanes completes them.
    return _mm_add_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1));
}

inline __m256 Reduce8(__m256 a0, __m256 a1, __m256 a2, __m256 a3, __m256 a4, __m256 a5, __m256 a6, __m256 a7)
{
    const __m256 s0123 = _mm256_hadd_ps(_mm256_hadd_ps(a0, a1), _mm256_hadd_ps(a2, a3));
    const __m256 s4567 = _mm256_hadd_ps(_mm256_hadd_ps(a4, a5), _mm256_hadd_ps(a6, a7));
    return _mm256_add_ps(_mm256_permute2f128_ps(s0123, s4567, 0x20), _mm256_permute2f128_ps(s0123, s4567, 0x31));
}

// One output of one channel, for what the grouped loops leave over. T must be a multiple of 8 and
// row 32-byte aligned; x may have any alignment, because the window start moves by single source
// frames.
inline float Dot(const float* row, const float* x, uint32_t T)
{
    __m256 a = _mm256_setzero_ps();
    for (uint32_t k = 0; k < T; k += 8)
        a = _mm256_fmadd_ps(_mm256_load_ps(row + k), _mm256_loadu_ps(x + k), a);
    __m128 s = _mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    s = _mm_add_ss(s, _mm_movehdup_ps(s));
    return _mm_cvtss_f32(s);
}

// Eight outputs of one channel; rows[i] = row + i * stride.
template <uint32_t kTaps, class Off>
inline void Mono8(const float* row, size_t stride, const float* x, const Off* offs, uint32_t taps, float* out)
{
    // A non-zero kTaps makes the loop length a compile-time constant; 0 means the length comes
    // from the argument. The other templates here use the same convention.
    const uint32_t T = kTaps ? kTaps : taps;
    // Neighbouring outputs start at different source frames, so each needs its own window pointer.
    // Two outputs may share an offset when the rate goes up.
    const float *x0 = x + offs[0], *x1 = x + offs[1], *x2 = x + offs[2], *x3 = x + offs[3];
    const float *x4 = x + offs[4], *x5 = x + offs[5], *x6 = x + offs[6], *x7 = x + offs[7];
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
#pragma GCC unroll 16
    for (uint32_t k = 0; k < T; k += 8) {
        const float* r = row + k;
        a0 = _mm256_fmadd_ps(_mm256_load_ps(r), _mm256_loadu_ps(x0 + k), a0);
        a1 = _mm256_fmadd_ps(_mm256_load_ps(r + stride), _mm256_loadu_ps(x1 + k), a1);
        a2 = _mm256_fmadd_ps(_mm256_load_ps(r + 2 * stride), _mm256_loadu_ps(x2 + k), a2);
        a3 = _mm256_fmadd_ps(_mm256_load_ps(r + 3 * stride), _mm256_loadu_ps(x3 + k), a3);
        a4 = _mm256_fmadd_ps(_mm256_load_ps(r + 4 * stride), _mm256_loadu_ps(x4 + k), a4);
        a5 = _mm256_fmadd_ps(_mm256_load_ps(r + 5 * stride), _mm256_loadu_ps(x5 + k), a5);
        a6 = _mm256_fmadd_ps(_mm256_load_ps(r + 6 * stride), _mm256_loadu_ps(x6 + k), a6);
        a7 = _mm256_fmadd_ps(_mm256_load_ps(r + 7 * stride), _mm256_loadu_ps(x7 + k), a7);
    }
    _mm256_storeu_ps(out, Reduce8(a0, a1, a2, a3, a4, a5, a6, a7));
}

// Four outputs of one or two channels; the rows may lie anywhere.
template <uint32_t kTaps, bool kPair, class Off>
inline void Group4(const float* const* rows, const Off* offs, const float* in0, const float* in1, uint32_t taps,
                   float* out0, float* out1)
{
    const uint32_t T = kTaps ? kTaps : taps;
    const float *x0 = in0 + offs[0], *x1 = in0 + offs[1], *x2 = in0 + offs[2], *x3 = in0 + offs[3];
    // Formed even without a pair, which is why Channels4 then passes the first channel's pointer a
    // second time.
    const float *y0 = in1 + offs[0], *y1 = in1 + offs[1], *y2 = in1 + offs[2], *y3 = in1 + offs[3];
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    __m256 b0 = a0, b1 = a0, b2 = a0, b3 = a0;
#pragma GCC unroll 16
    for (uint32_t k = 0; k < T; k += 8) {
        // The coefficients depend on the output's phase and not on the channel, so one load serves
        // both channels.
        const __m256 r0 = _mm256_load_ps(rows[0] + k), r1 = _mm256_load_ps(rows[1] + k);
        const __m256 r2 = _mm256_load_ps(rows[2] + k), r3 = _mm256_load_ps(rows[3] + k);
        a0 = _mm256_fmadd_ps(r0, _mm256_loadu_ps(x0 + k), a0);
        a1 = _mm256_fmadd_ps(r1, _mm256_loadu_ps(x1 + k), a1);
        a2 = _mm256_fmadd_ps(r2, _mm256_loadu_ps(x2 + k), a2);
        a3 = _mm256_fmadd_ps(r3, _mm256_loadu_ps(x3 + k), a3);
        if constexpr (kPair) {
            b0 = _mm256_fmadd_ps(r0, _mm256_loadu_ps(y0 + k), b0);
            b1 = _mm256_fmadd_ps(r1, _mm256_loadu_ps(y1 + k), b1);
            b2 = _mm256_fmadd_ps(r2, _mm256_loadu_ps(y2 + k), b2);
            b3 = _mm256_fmadd_ps(r3, _mm256_loadu_ps(y3 + k), b3);
        }
    }
    _mm_storeu_ps(out0, Reduce4(a0, a1, a2, a3));
    if constexpr (kPair)
        _mm_storeu_ps(out1, Reduce4(b0, b1, b2, b3));
}

// Four outputs of one or two channels from one window of W (taps + 8)
// source frames at x (and y), through their shared-window rows.
template <uint32_t W, bool kPair>
inline void Window4(const float* rows, uint32_t width, const float* x, const float* y, float* out0, float* out1)
{
    // T is both the loop length and the distance between rows, so it must equal the taps + 8 with
    // which the table was laid out. The whole width is read, up to 8 frames past the last weighted
    // one, and the input must be readable that far.
    const uint32_t T = W ? W : width;
    const float *r0 = rows, *r1 = rows + T, *r2 = rows + 2 * T, *r3 = rows + 3 * T;
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    __m256 b0 = a0, b1 = a0, b2 = a0, b3 = a0;
    // A pair is simply two windows under the same rows: two channels, or two stretches of one
    // channel lying whole cycles apart.
    if constexpr (kPair) {
#pragma GCC unroll 16
        for (uint32_t k = 0; k < T; k += 8) {
            const __m256 c0 = _mm256_load_ps(r0 + k), c1 = _mm256_load_ps(r1 + k);
            const __m256 c2 = _mm256_load_ps(r2 + k), c3 = _mm256_load_ps(r3 + k);
            const __m256 u = _mm256_loadu_ps(x + k), v = _mm256_loadu_ps(y + k);
            a0 = _mm256_fmadd_ps(c0, u, a0);
            a1 = _mm256_fmadd_ps(c1, u, a1);
            a2 = _mm256_fmadd_ps(c2, u, a2);
            a3 = _mm256_fmadd_ps(c3, u, a3);
            b0 = _mm256_fmadd_ps(c0, v, b0);
            b1 = _mm256_fmadd_ps(c1, v, b1);
            b2 = _mm256_fmadd_ps(c2, v, b2);
            b3 = _mm256_fmadd_ps(c3, v, b3);
        }
        _mm_storeu_ps(out0, Reduce4(a0, a1, a2, a3));
        _mm_storeu_ps(out1, Reduce4(b0, b1, b2, b3));
    } else {
        // One channel: two sums per output, so that the additions overlap.
        uint32_t k = 0;
#pragma GCC unroll 16
        for (; k + 16 <= T; k += 16) {
            const __m256 u = _mm256_loadu_ps(x + k), v = _mm256_loadu_ps(x + k + 8);
            a0 = _mm256_fmadd_ps(_mm256_load_ps(r0 + k), u, a0);
            a1 = _mm256_fmadd_ps(_mm256_load_ps(r1 + k), u, a1);
            a2 = _mm256_fmadd_ps(_mm256_load_ps(r2 + k), u, a2);
            a3 = _mm256_fmadd_ps(_mm256_load_ps(r3 + k), u, a3);
            b0 = _mm256_fmadd_ps(_mm256_load_ps(r0 + k + 8), v, b0);
            b1 = _mm256_fmadd_ps(_mm256_load_ps(r1 + k + 8), v, b1);
            b2 = _mm256_fmadd_ps(_mm256_load_ps(r2 + k + 8), v, b2);
            b3 = _mm256_fmadd_ps(_mm256_load_ps(r3 + k + 8), v, b3);
        }
        // The width is a multiple of 8, so at most one vector remains: 40 floats make two rounds
        // of 16 and one of 8 here.
        if (k < T) {
            const __m256 u = _mm256_loadu_ps(x + k);
            a0 = _mm256_fmadd_ps(_mm256_load_ps(r0 + k), u, a0);
            a1 = _mm256_fmadd_ps(_mm256_load_ps(r1 + k), u, a1);
            a2 = _mm256_fmadd_ps(_mm256_load_ps(r2 + k), u, a2);
            a3 = _mm256_fmadd_ps(_mm256_load_ps(r3 + k), u, a3);
        }
        _mm_storeu_ps(
            out0, Reduce4(_mm256_add_ps(a0, b0), _mm256_add_ps(a1, b1), _mm256_add_ps(a2, b2), _mm256_add_ps(a3, b3)));
        (void)y;
        (void)out1;
    }
}

// Three groups of 4 outputs of one channel, `shift` source frames and
// `gap` outputs apart, through the same rows: twelve sums in flight.
template <uint32_t W>
inline void Window4x3(const float* rows, uint32_t width, const float* x, int64_t shift, float* out, uint32_t gap)
{
    const uint32_t T = W ? W : width;
    const float *r0 = rows, *r1 = rows + T, *r2 = rows + 2 * T, *r3 = rows + 3 * T;
    // Whole cycles apart, the windows meet the same phases, which is what lets one set of rows
    // serve all three.
    const float *y = x + shift, *z = x + 2 * shift;
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    __m256 b0 = a0, b1 = a0, b2 = a0, b3 = a0;
    __m256 c0 = a0, c1 = a0, c2 = a0, c3 = a0;
#pragma GCC unroll 16
    for (uint32_t k = 0; k < T; k += 8) {
        const __m256 u = _mm256_loadu_ps(x + k), v = _mm256_loadu_ps(y + k), w = _mm256_loadu_ps(z + k);
        // Reloaded for each row on purpose: twelve sums, three windows and this one register make
        // 16, all the vector registers AVX2 has in 64-bit mode.
        __m256 r = _mm256_load_ps(r0 + k);
        a0 = _mm256_fmadd_ps(r, u, a0);
        b0 = _mm256_fmadd_ps(r, v, b0);
        c0 = _mm256_fmadd_ps(r, w, c0);
        r = _mm256_load_ps(r1 + k);
        a1 = _mm256_fmadd_ps(r, u, a1);
        b1 = _mm256_fmadd_ps(r, v, b1);
        c1 = _mm256_fmadd_ps(r, w, c1);
        r = _mm256_load_ps(r2 + k);
        a2 = _mm256_fmadd_ps(r, u, a2);
        b2 = _mm256_fmadd_ps(r, v, b2);
        c2 = _mm256_fmadd_ps(r, w, c2);
        r = _mm256_load_ps(r3 + k);
        a3 = _mm256_fmadd_ps(r, u, a3);
        b3 = _mm256_fmadd_ps(r, v, b3);
        c3 = _mm256_fmadd_ps(r, w, c3);
    }
    _mm_storeu_ps(out, Reduce4(a0, a1, a2, a3));
    _mm_storeu_ps(out + gap, Reduce4(b0, b1, b2, b3));
    _mm_storeu_ps(out + 2 * size_t(gap), Reduce4(c0, c1, c2, c3));
}

// Eight outputs of one channel as two groups of 4, each through its own
// window: eight sums in flight, one reduction for all.
template <uint32_t W>
inline void MonoWindows8(const float* rowsA, const float* rowsB, uint32_t width, const float* x, const float* y,
                         float* out)
{
    // Unlike the pair in Window4, the two groups follow each other in the cycle, so each has its
    // own rows as well as its own window.
    const uint32_t T = W ? W : width;
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
#pragma GCC unroll 16
    for (uint32_t k = 0; k < T; k += 8) {
        const __m256 u = _mm256_loadu_ps(x + k), v = _mm256_loadu_ps(y + k);
        a0 = _mm256_fmadd_ps(_mm256_load_ps(rowsA + k), u, a0);
        a1 = _mm256_fmadd_ps(_mm256_load_ps(rowsA + T + k), u, a1);
        a2 = _mm256_fmadd_ps(_mm256_load_ps(rowsA + 2 * T + k), u, a2);
        a3 = _mm256_fmadd_ps(_mm256_load_ps(rowsA + 3 * T + k), u, a3);
        b0 = _mm256_fmadd_ps(_mm256_load_ps(rowsB + k), v, b0);
        b1 = _mm256_fmadd_ps(_mm256_load_ps(rowsB + T + k), v, b1);
        b2 = _mm256_fmadd_ps(_mm256_load_ps(rowsB + 2 * T + k), v, b2);
        b3 = _mm256_fmadd_ps(_mm256_load_ps(rowsB + 3 * T + k), v, b3);
    }
    _mm256_storeu_ps(out, Reduce8(a0, a1, a2, a3, b0, b1, b2, b3));
}

// The groups of 4 outputs through the shared-window rows; answers how many
// outputs were made, `s` and `adv` moved on past them.
template <uint32_t W>
uint32_t RunWindows(KernelJob& j, uint32_t& s, int64_t& adv)
{
    const uint32_t width = j.taps + 8;
    uint32_t o = 0;
    // Stretches of L outputs a whole number of cycles apart meet the same
    // rows: their groups are made together, so that each row load serves
    // them all (one channel would otherwise stream the rows, past the
    // first-level cache, once per output). One channel takes three
    // stretches, so that twelve sums are in flight.
    const uint32_t ways = j.channels == 1 && j.count >= 3 * j.den ? 3 : 2;
    // Zero when the count is under two cycles, and the block is skipped. With den = 160 and 1000
    // outputs of one channel, ways is 3, cycles is 2 and L is 320: 960 outputs are made here and
    // 40 are left for the loops below.
    if (const uint32_t cycles = j.count / (ways * j.den)) {
        const uint32_t L = cycles * j.den;
        // Source frames between the starts of two stretches. At 147 source frames per cycle of 160
        // outputs, two cycles give 294.
        const int64_t shift = int64_t(cycles * j.cycleAdv);
        for (; o + 4 <= L; o += 4) {
            const float* rows = j.groupRows + size_t(s) * 4 * width;
            if (ways == 3)
                Window4x3<W>(rows, width, j.in[0] + adv, shift, j.out[0] + o, L);
            else
                for (uint32_t c = 0; c < j.channels; ++c)
                    Window4<W, true>(rows, width, j.in[c] + adv, j.in[c] + adv + shift, j.out[c] + o, j.out[c] + o + L);
            // Entry 4 is the offset of the fifth output, which is how far these four move the
            // position on.
            adv += j.groupOffs[size_t(s) * 9 + 4];
            s += 4;
            // A loop and not a single test, because den may be below 4: with den = 1, s goes from
            // 4 back to 0 in four rounds.
            while (s >= j.den)
                s -= j.den;
        }
        // The last few outputs of every stretch but the last one at a time;
        // the last goes on from where its groups ended.
        for (uint32_t w = 0; w + 1 < ways; ++w) {
            // Each stretch is a whole number of cycles long, so its leftover outputs start at the
            // same place s; only the source position differs, by w * shift. With L = 147 the
            // groups end at output 144, and 144 to 146 of each earlier stretch are made here.
            uint32_t t = s;
            int64_t at = adv + int64_t(w) * shift;
            for (uint32_t i = o + w * L; i < (w + 1) * L; ++i) {
                const float* row = j.cycleRows + size_t(t) * j.taps;
                for (uint32_t c = 0; c < j.channels; ++c)
                    j.out[c][i] = Dot(row, j.in[c] + at, j.taps);
                at += j.advInc[t];
                if (++t == j.den)
                    t = 0;
            }
        }
        // Moves to the same point in the last stretch, whose groups are already stored; s stays as
        // it is because whole cycles were skipped. With two stretches of 147, o goes from 144 to
        // 291.
        o += (ways - 1) * L;
        adv += int64_t(ways - 1) * shift;
    }
    if (j.channels == 1) {
        for (; o + 8 <= j.count; o += 8) {
            // Place in the cycle of the second group of 4. It has to be wrapped, since groupRows
            // holds den places and no repeats past the end.
            uint32_t t = s + 4;
            while (t >= j.den)
                t -= j.den;
            // The second window starts where the first group's four outputs leave the position.
            const int64_t half = j.groupOffs[size_t(s) * 9 + 4];
            MonoWindows8<W>(j.groupRows + size_t(s) * 4 * width, j.groupRows + size_t(t) * 4 * width, width,
                            j.in[0] + adv, j.in[0] + adv + half, j.out[0] + o);
            adv += half + j.groupOffs[size_t(t) * 9 + 4];
            s = t + 4;
            while (s >= j.den)
                s -= j.den;
        }
    }
    for (; o + 4 <= j.count; o += 4) {
        const float* rows = j.groupRows + size_t(s) * 4 * width;
        uint32_t c = 0;
        for (; c + 1 < j.channels; c += 2)
            Window4<W, true>(rows, width, j.in[c] + adv, j.in[c + 1] + adv, j.out[c] + o, j.out[c + 1] + o);
        if (c < j.channels)
            Window4<W, false>(rows, width, j.in[c] + adv, nullptr, j.out[c] + o, nullptr);
        adv += j.groupOffs[size_t(s) * 9 + 4];
        s += 4;
        while (s >= j.den) // no division in the loop
            s -= j.den;
    }
    // Fewer than 4 outputs can remain, and RunExact finishes them one at a time from the updated s
    // and adv.
    return o;
}

// `adv` is added to every input pointer; offs are relative to it.
template <uint32_t kTaps, class Off>
inline void Channels4(const KernelJob& j, const float* const* rows, int64_t adv, const Off* offs, uint32_t o)
{
    // Channels go two at a time to share the coefficient loads; an odd last one goes alone, so 3
    // channels make one pair and one single.
    uint32_t c = 0;
    for (; c + 1 < j.channels; c += 2)
        Group4<kTaps, true>(rows, offs, j.in[c] + adv, j.in[c + 1] + adv, j.taps, j.out[c] + o, j.out[c + 1] + o);
    if (c < j.channels)
        Group4<kTaps, false>(rows, offs, j.in[c] + adv, j.in[c] + adv, j.taps, j.out[c] + o, nullptr);
}

// Makes the outputs of an exact-phase job, in groups as long as they fit and then singly. s is the
// place in the cycle and adv the source frames moved since the first output; both must advance
// together, or rows and windows no longer match.
template <uint32_t kTaps>
int64_t RunExact(KernelJob& j)
{
    const uint32_t T = kTaps ? kTaps : j.taps;
    uint32_t s = j.cycle;
    int64_t adv = 0;
    uint32_t o = 0;
    if (j.groupRows) {
        o = RunWindows < kTaps ? kTaps + 8 : 0 > (j, s, adv);
    } else if (j.channels == 1) {
        // Taken when the shared-window table was not built, because 4 outputs reach more than 8
        // frames or the table would pass its size limit. At 64 taps a place takes 4 * 72 * 4 =
        // 1152 bytes, so 910 phases still fit in 1 MiB and 911 do not. Rows s to s + 7 need no
        // wrapping thanks to the 8 repeated ones.
        for (; o + 8 <= j.count; o += 8) {
            const uint32_t* g = j.groupOffs + size_t(s) * 9;
            Mono8<kTaps>(j.cycleRows + size_t(s) * T, T, j.in[0] + adv, g, T, j.out[0] + o);
            adv += g[8];
            s += 8;
            while (s >= j.den) // no division in the loop
                s -= j.den;
        }
    } else {
        for (; o + 4 <= j.count; o += 4) {
            const uint32_t* g = j.groupOffs + size_t(s) * 9;
            const float* rows[4];
            // s + i may run past den - 1, up to den + 2, and lands in the repeated rows.
            for (int i = 0; i < 4; ++i)
                rows[i] = j.cycleRows + size_t(s + i) * T;
            Channels4<kTaps>(j, rows, adv, g, o);
            adv += g[4];
            s += 4;
            while (s >= j.den)
                s -= j.den;
        }
    }
    // The last outputs singly. s grows by one per output, so comparing with den is enough to wrap
    // it.
    for (; o < j.count; ++o) {
        const float* row = j.cycleRows + size_t(s) * T;
        for (uint32_t c = 0; c < j.channels; ++c)
            j.out[c][o] = Dot(row, j.in[c] + adv, T);
        adv += j.advInc[s];
        if (++s == j.den)
            s = 0;
    }
    // Handed back so that the caller can recover the fraction as cycle * stepFrac mod den and the
    // next call resumes in phase.
    j.cycle = s;
    return adv;
}

// Position of an interpolated-phase job: adv whole source frames past the first output's window,
// plus frac / fracDen of a frame. Row reads the position and Step moves it, so Row has to come
// first for each output.
struct Cursor {
    uint64_t frac;
    int64_t adv;
    const KernelJob& j;
    // Blends the two nearest phase rows into `slot`.
    const float* Row(float* slot) const
    {
        // The position on the phase table: with 1024 phases, fracDen 4096 and frac 1030 it is
        // 257.5, so rows 257 and 258 are blended half and half.
        const double ph = double(frac) * j.phaseScale;
        uint32_t r = uint32_t(ph);
        // Rounding could lift a fraction just under 1 to the phase count itself. Staying one row
        // back keeps r + 1 inside the phases + 1 rows, and the weight then becomes 1.
        if (r >= j.phases)
            r = j.phases - 1;
        const __m256 w = _mm256_set1_ps(float(ph - double(r)));
        const float* r0 = j.rows + size_t(r) * j.taps;
        const float* r1 = r0 + j.taps;
        for (uint32_t k = 0; k < j.taps; k += 8) {
            const __m256 a = _mm256_load_ps(r0 + k);
            // Computes a + w * (b - a) for the two rows. The store is an aligned one, so slot must
            // lie on a 32-byte boundary.
            _mm256_store_ps(slot + k, _mm256_fmadd_ps(w, _mm256_sub_ps(_mm256_load_ps(r1 + k), a), a));
        }
        return slot;
    }
    void Step()
    {
        frac += j.stepFrac;
        adv += int64_t(j.stepInt);
        // frac and stepFrac are both below fracDen, so their sum is below twice that and one
        // subtraction is enough.
        if (frac >= j.fracDen) {
            frac -= j.fracDen;
            ++adv;
        }
    }
};

// Here a row must be blended for each output before use. That happens once per output, and all
// channels then share the result.
int64_t RunInterpolated(KernelJob& j)
{
    const uint32_t T = j.taps;
    Cursor cur{j.frac, 0, j};
    uint32_t o = 0;
    for (; o + 4 <= j.count; o += 4) {
        const float* rows[4];
        int64_t offs[4];
        for (int i = 0; i < 4; ++i) {
            // Each of the four rows gets its own part of scratch, because Group4 reads them all at
            // the same time.
            rows[i] = cur.Row(j.scratch + size_t(i) * T);
            offs[i] = cur.adv;
            cur.Step();
        }
        // The offsets already count from the start of the job, so the extra advance is 0; RunExact
        // instead passes offsets relative to its group.
        Channels4<0>(j, rows, int64_t(0), offs, o);
    }
    for (; o < j.count; ++o) {
        const float* row = cur.Row(j.scratch);
        for (uint32_t c = 0; c < j.channels; ++c)
            j.out[c][o] = Dot(row, j.in[c] + cur.adv, T);
        cur.Step();
    }
    // Only the fraction goes back through the job; the whole frames are the return value, which
    // the caller adds to its position.
    j.frac = cur.frac;
    return cur.adv;
}

} // namespace

int64_t RunKernelAvx2(KernelJob& j)
{
    // Tested first because the two modes fill different fields of the job: the cycle tables for
    // exact phases, rows and scratch for interpolated ones.
    if (!j.exact)
        return RunInterpolated(j);
    // These lengths get loops of fixed size; any other, such as the 8 taps of draft quality when
    // the rate goes up, takes the run-time length. Down-sampling stretches the filter: from 48000
    // to 44100 Hz, 16 half taps become 17.4, rounded up to 20, hence 40 taps.
    switch (j.taps) {
    case 16: return RunExact<16>(j);
    case 24: return RunExact<24>(j);
    case 32: return RunExact<32>(j);
    case 40: return RunExact<40>(j);
    case 48: return RunExact<48>(j);
    case 64: return RunExact<64>(j);
    case 72: return RunExact<72>(j);
    default: return RunExact<0>(j);
    }
}

} // namespace SR::detail

#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#include <sys/mman.h>
#endif

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "Formats.h"
#include "Hot.h"

using namespace pxr;

namespace {

// Normalised Gaussian taps for |x| <= ceil(3.5 sigma).
std::vector<float> GaussianTaps(double sigma)
{
    const int32_t r = std::max(1, int32_t(std::ceil(3.5 * sigma)));
    std::vector<float> t(2 * r + 1);
    double sum = 0;
    for (int32_t i = -r; i <= r; ++i)
        sum += t[i + r] = float(std::exp(-0.5 * i * i / (sigma * sigma)));
    for (auto& v : t)
        v = float(v / sum);
    return t;
}

// One line of n pixels (4 floats each, `stride` floats apart). Samples
// beyond [lo, hi] are the edge sample when `repeat`, zero otherwise.
void BlurLine(float* line, int32_t n, ptrdiff_t stride, const std::vector<float>& taps, bool repeat,
              std::vector<float>& tmp)
{
    const int32_t r = int32_t(taps.size() / 2);
    tmp.assign(size_t(n + 2 * r) * 4, 0.f);
    for (int32_t i = 0; i < n; ++i)
        std::memcpy(&tmp[size_t(i + r) * 4], line + i * stride, 16);
    if (repeat)
        for (int32_t i = 0; i < r; ++i) {
            std::memcpy(&tmp[size_t(i) * 4], &tmp[size_t(r) * 4], 16);
            std::memcpy(&tmp[size_t(n + r + i) * 4], &tmp[size_t(n + r - 1) * 4], 16);
        }
    for (int32_t i = 0; i < n; ++i) {
        float acc[4] = {0, 0, 0, 0};
        const float* p = &tmp[size_t(i) * 4];
        for (size_t k = 0; k < taps.size(); ++k)
            for (int c = 0; c < 4; ++c)
                acc[c] += taps[k] * p[k * 4 + c];
        std::memcpy(line + i * stride, acc, 16);
    }
}

inline int32_t BoxRadius(double sigma, int32_t passes)
{
    if (!(sigma > 0))
        return 0;
    return int32_t(std::lround((std::sqrt(12.0 * sigma * sigma / passes + 1.0) - 1.0) / 2.0));
}

// Box of radius r along one line of 4-byte pixels, in place through `copy`.
PXR_HOT_BODY void BoxLineBody(uint8_t* line, int32_t n, ptrdiff_t step, int32_t r, int32_t channels, bool normalise,
                              uint8_t* copy)
{
    for (int32_t i = 0; i < n; ++i)
        std::memcpy(copy + i * 4, line + i * step, 4);
    for (int c = 0; c < 4; ++c) {
        if (!(channels & (1 << c)))
            continue;
        int32_t sum = 0;
        for (int32_t i = 0; i <= std::min(r, n - 1); ++i)
            sum += copy[i * 4 + c];
        for (int32_t i = 0; i < n; ++i) {
            const int32_t lo = std::max(i - r, 0), hi = std::min(i + r, n - 1);
            const int32_t div = normalise ? hi - lo + 1 : 2 * r + 1;
            line[i * step + c] = uint8_t((sum + div / 2) / div);
            if (i + r + 1 < n)
                sum += copy[(i + r + 1) * 4 + c];
            if (i - r >= 0)
                sum -= copy[(i - r) * 4 + c];
        }
    }
}
PXR_HOT_ROW(BoxLine)

std::atomic<int32_t> gBlurThreads{0};
// Blurs running now: frames rendered side by side share the processors.
std::atomic<int32_t> gBlursRunning{0};

// The processors this process may run on (its affinity), not the machine's.
int32_t UsableProcessors()
{
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
#endif
    return int32_t(std::max(1u, std::thread::hardware_concurrency()));
}

// A processor's share per running blur, at most 8: a blur beside others
// (each frame in flight renders its own) runs on its caller's thread alone.
int32_t BlurThreads()
{
    const int32_t set = gBlurThreads.load();
    if (set > 0)
        return set;
    static const int32_t processors = UsableProcessors();
    const int32_t running = std::max(1, gBlursRunning.load());
    return std::clamp(processors / running, 1, 8);
}

// Counts a blur as running while it lives.
class RunningBlur {
public:
    RunningBlur() { gBlursRunning.fetch_add(1); }
    ~RunningBlur() { gBlursRunning.fetch_sub(1); }
    RunningBlur(const RunningBlur&) = delete;
    RunningBlur& operator=(const RunningBlur&) = delete;
};

// Runs body(begin, end) over [0, count) split among the blur's threads.
template <class F>
void Split(int32_t count, int32_t minChunk, F body)
{
    const int32_t threads = std::max(1, std::min(BlurThreads(), count / std::max(1, minChunk)));
    if (threads <= 1) {
        body(0, count);
        return;
    }
    std::vector<std::thread> pool;
    pool.reserve(size_t(threads - 1));
    const int32_t chunk = (count + threads - 1) / threads;
    for (int32_t t = 1; t < threads; ++t) {
        const int32_t b = t * chunk, e = std::min(count, b + chunk);
        if (b < e)
            pool.emplace_back([=] { body(b, e); });
    }
    body(0, std::min(count, chunk));
    for (auto& th : pool)
        th.join();
}

// Eight floats, split into halves where the processor has no AVX; the
// helpers are always inlined, so no vector crosses a call.
// Left in force to the end of the file: GCC notes vector returns there.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef float V8 __attribute__((vector_size(32)));

// Loaded through an unaligned alias rather than returned from a function:
// the default clone has no AVX, and a 32-byte vector returned or passed by
// value would change the calling convention there.
typedef float V8Unaligned __attribute__((vector_size(32), aligned(4), may_alias));
#define Load8(p) V8(*reinterpret_cast<const V8Unaligned*>(p))
__attribute__((always_inline)) inline void Store8(float* p, const V8& v) { std::memcpy(p, &v, sizeof v); }

// out[i] for 32 floats from i: the symmetric taps of `at(k)` (the lines or
// the points k taps away), with the sums kept in registers.
template <class At>
__attribute__((always_inline)) inline void Tile32(At at, float* out, const float* taps, int32_t radius)
{
    const float* mid = at(0);
    const V8 c = V8{} + taps[radius];
    V8 a0 = c * Load8(mid), a1 = c * Load8(mid + 8), a2 = c * Load8(mid + 16), a3 = c * Load8(mid + 24);
    for (int32_t k = 1; k <= radius; ++k) {
        const V8 w = V8{} + taps[radius + k];
        const float* lo = at(-k);
        const float* hi = at(k);
        a0 += w * (Load8(lo) + Load8(hi));
        a1 += w * (Load8(lo + 8) + Load8(hi + 8));
        a2 += w * (Load8(lo + 16) + Load8(hi + 16));
        a3 += w * (Load8(lo + 24) + Load8(hi + 24));
    }
    Store8(out, a0);
    Store8(out + 8, a1);
    Store8(out + 16, a2);
    Store8(out + 24, a3);
}

// One line: out[i] = sum over k of taps[k] * in[i + 4k], the taps
// symmetric about the middle one, 4 floats per pixel. `in` holds `radius`
// pixels before and after the line and room for a whole last tile.
PXR_HOT_BODY void ConvolveLineBody(const float* in, float* out, int32_t floats, const float* taps, int32_t radius)
{
    const float* mid = in + 4 * radius;
    for (int32_t i = 0; i < floats; i += 32)
        Tile32([&](int32_t k) { return mid + i + 4 * k; }, out + i, taps, radius);
}
PXR_HOT_ROW(ConvolveLine)

// acc[i] = sum over k of taps[k] * rows[k][i], symmetric taps; `floats` a
// multiple of 32.
PXR_HOT_BODY void ConvolveRowsBody(const float* const* rows, float* acc, int32_t floats, const float* taps,
                                   int32_t radius)
{
    for (int32_t i = 0; i < floats; i += 32)
        Tile32([&](int32_t k) { return rows[radius + k] + i; }, acc + i, taps, radius);
}
PXR_HOT_ROW(ConvolveRows)
// Deriche's fourth-order recursive Gaussian: a causal and an anticausal
// filter of four poles each, whose sum has the kernel's shape at a cost
// that does not depend on sigma. In float it stays within 6e-4 (summed over
// the kernel) of the true Gaussian for these sigmas, a third of a code value
// at most; below them the taps are as cheap, above them float loses the
// poles.
constexpr double kRecursiveMinSigma = 4.0, kRecursiveMaxSigma = 32.0;

bool UsesRecursive(double sigma) { return sigma >= kRecursiveMinSigma && sigma <= kRecursiveMaxSigma; }

struct Recursive {
    float n[4];         // causal: n0 x[i] + ... + n3 x[i-3]
    float m[4];         // anticausal: m1 x[i+1] + ... + m4 x[i+4]
    float d[4];         // both: - d1 y[i-/+1] - ... - d4 y[i-/+4]
    float gainN, gainM; // each side's output for a constant input of 1
};

Recursive RecursiveCoefficients(double sigma)
{
    using C = std::complex<double>;
    // h(x) = sum of Re(alpha exp(-lambda x / sigma)) approximates exp(-x^2 / 2 sigma^2) for x >= 0.
    const C alpha[2] = {C(1.6797292232361107, 3.7348298269103580), C(-0.6802783501806897, -0.2598300478959625)};
    const C lambda[2] = {C(1.7831906544515104, 0.6318113174569493), C(1.7228297663338028, 1.9969276832487770)};
    C a[4], p[4];
    for (int k = 0; k < 2; ++k) {
        a[2 * k] = alpha[k] / 2.0;
        a[2 * k + 1] = std::conj(a[2 * k]);
        p[2 * k] = std::exp(-lambda[k] / sigma);
        p[2 * k + 1] = std::conj(p[2 * k]);
    }
    // The causal part sum_j a_j / (1 - p_j z^-1) over one denominator.
    C den[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    for (int j = 0; j < 4; ++j)
        for (int i = 4; i >= 1; --i)
            den[i] -= p[j] * den[i - 1];
    C num[4] = {0.0, 0.0, 0.0, 0.0};
    for (int j = 0; j < 4; ++j) {
        C q[4] = {1.0, 0.0, 0.0, 0.0};
        for (int i = 0; i < 4; ++i)
            if (i != j)
                for (int t = 3; t >= 1; --t)
                    q[t] -= p[i] * q[t - 1];
        for (int t = 0; t < 4; ++t)
            num[t] += a[j] * q[t];
    }
    double n[4], d[4], m[4];
    for (int i = 0; i < 4; ++i) {
        n[i] = num[i].real();
        d[i] = den[i + 1].real();
    }
    // The anticausal part is the mirror image without the middle sample.
    for (int i = 1; i <= 3; ++i)
        m[i - 1] = n[i] - d[i - 1] * n[0];
    m[3] = -d[3] * n[0];
    double sn = 0, sm = 0, sd = 1;
    for (int i = 0; i < 4; ++i) {
        sn += n[i];
        sm += m[i];
        sd += d[i];
    }
    const double gain = (sn + sm) / sd; // normalised to a sum of 1
    Recursive r;
    for (int i = 0; i < 4; ++i) {
        r.n[i] = float(n[i] / gain);
        r.m[i] = float(m[i] / gain);
        r.d[i] = float(d[i]);
    }
    r.gainN = float(sn / gain / sd);
    r.gainM = float(sm / gain / sd);
    return r;
}

// Lines along which the recursive filter runs are kept in pairs, pixel by
// pixel: 4 floats of the first line, then the same pixel's 4 floats of the
// second, so one 8-float vector holds both lines' pixel and no step shuffles.
constexpr int32_t kPairFloats = 8;

// Past this many sigmas beyond the last sample that is not zero, a sum of
// either side from 8-bit samples stays under a hundredth of a code value:
// it narrows and rounds to zero, and is not worked out.
constexpr double kTailSigmas = 7.0;

inline int32_t TailReach(double sigma) { return int32_t(std::ceil(kTailSigmas * sigma)) + 4; }

// Where lines may hold samples other than zero: pixels [from, to); the sums
// run `reach` pixels past either end, and are zero beyond. A span of the
// whole line (edges repeated) is worked out everywhere.
struct Span {
    int32_t from, to, reach;
};

// One pair of lines of n pixels: `in` holds 4 pixels before and after them
// (the edge pixel or zero; zero where the span leaves a gap), `out` gets the
// blurred pixels.
PXR_HOT_BODY void RecursivePairBody(const float* in, float* out, int32_t n, const Recursive& f, Span s)
{
    constexpr int32_t P = kPairFloats;
    const float* a = in + 4 * P;
    const int32_t from = std::clamp(s.from, 0, n), to = std::clamp(s.to, from, n);
    const int32_t causalEnd = std::min(n, to + s.reach), antiEnd = std::max(0, from - s.reach);
    for (int32_t i = 0; i < from; ++i)
        Store8(out + P * i, V8{});
    for (int32_t i = causalEnd; i < n; ++i)
        Store8(out + P * i, V8{});
    const V8 n0 = V8{} + f.n[0], n1 = V8{} + f.n[1], n2 = V8{} + f.n[2], n3 = V8{} + f.n[3];
    const V8 d1 = V8{} + f.d[0], d2 = V8{} + f.d[1], d3 = V8{} + f.d[2], d4 = V8{} + f.d[3];
    V8 y1 = from == 0 ? Load8(a - P) * f.gainN : V8{}, y2 = y1, y3 = y1, y4 = y1;
    for (int32_t i = from; i < causalEnd; ++i) {
        const float* p = a + P * i;
        const V8 t = n0 * Load8(p) + n1 * Load8(p - P) + n2 * Load8(p - 2 * P) + n3 * Load8(p - 3 * P) - d2 * y2 -
                     d3 * y3 - d4 * y4;
        const V8 y = t - d1 * y1;
        Store8(out + P * i, y);
        y4 = y3;
        y3 = y2;
        y2 = y1;
        y1 = y;
    }
    const V8 m1 = V8{} + f.m[0], m2 = V8{} + f.m[1], m3 = V8{} + f.m[2], m4 = V8{} + f.m[3];
    y1 = to == n ? Load8(a + P * n) * f.gainM : V8{};
    y2 = y3 = y4 = y1;
    for (int32_t i = to - 1; i >= antiEnd; --i) {
        const float* p = a + P * i;
        const V8 t = m1 * Load8(p + P) + m2 * Load8(p + 2 * P) + m3 * Load8(p + 3 * P) + m4 * Load8(p + 4 * P) -
                     d2 * y2 - d3 * y3 - d4 * y4;
        const V8 y = t - d1 * y1;
        Store8(out + P * i, Load8(out + P * i) + y);
        y4 = y3;
        y3 = y2;
        y2 = y1;
        y1 = y;
    }
}
PXR_HOT_ROW(RecursivePair)

// RecursivePair over two pairs whose steps interleave: the same arithmetic,
// with one pair's sums in flight while the other's wait; `s` covers both.
PXR_HOT_BODY void RecursivePairsBody(const float* inA, const float* inB, float* outA, float* outB, int32_t n,
                                     const Recursive& f, Span s)
{
    constexpr int32_t P = kPairFloats;
    const float *a = inA + 4 * P, *b = inB + 4 * P;
    const int32_t from = std::clamp(s.from, 0, n), to = std::clamp(s.to, from, n);
    const int32_t causalEnd = std::min(n, to + s.reach), antiEnd = std::max(0, from - s.reach);
    for (int32_t i = 0; i < from; ++i) {
        Store8(outA + P * i, V8{});
        Store8(outB + P * i, V8{});
    }
    for (int32_t i = causalEnd; i < n; ++i) {
        Store8(outA + P * i, V8{});
        Store8(outB + P * i, V8{});
    }
    const V8 n0 = V8{} + f.n[0], n1 = V8{} + f.n[1], n2 = V8{} + f.n[2], n3 = V8{} + f.n[3];
    const V8 d1 = V8{} + f.d[0], d2 = V8{} + f.d[1], d3 = V8{} + f.d[2], d4 = V8{} + f.d[3];
    V8 y1 = from == 0 ? Load8(a - P) * f.gainN : V8{}, y2 = y1, y3 = y1, y4 = y1;
    V8 z1 = from == 0 ? Load8(b - P) * f.gainN : V8{}, z2 = z1, z3 = z1, z4 = z1;
    for (int32_t i = from; i < causalEnd; ++i) {
        const float *p = a + P * i, *q = b + P * i;
        const V8 t = n0 * Load8(p) + n1 * Load8(p - P) + n2 * Load8(p - 2 * P) + n3 * Load8(p - 3 * P) - d2 * y2 -
                     d3 * y3 - d4 * y4;
        const V8 s0 = n0 * Load8(q) + n1 * Load8(q - P) + n2 * Load8(q - 2 * P) + n3 * Load8(q - 3 * P) - d2 * z2 -
                      d3 * z3 - d4 * z4;
        const V8 y = t - d1 * y1, z = s0 - d1 * z1;
        Store8(outA + P * i, y);
        Store8(outB + P * i, z);
        y4 = y3;
        y3 = y2;
        y2 = y1;
        y1 = y;
        z4 = z3;
        z3 = z2;
        z2 = z1;
        z1 = z;
    }
    const V8 m1 = V8{} + f.m[0], m2 = V8{} + f.m[1], m3 = V8{} + f.m[2], m4 = V8{} + f.m[3];
    y1 = to == n ? Load8(a + P * n) * f.gainM : V8{};
    y2 = y3 = y4 = y1;
    z1 = to == n ? Load8(b + P * n) * f.gainM : V8{};
    z2 = z3 = z4 = z1;
    for (int32_t i = to - 1; i >= antiEnd; --i) {
        const float *p = a + P * i, *q = b + P * i;
        const V8 t = m1 * Load8(p + P) + m2 * Load8(p + 2 * P) + m3 * Load8(p + 3 * P) + m4 * Load8(p + 4 * P) -
                     d2 * y2 - d3 * y3 - d4 * y4;
        const V8 s0 = m1 * Load8(q + P) + m2 * Load8(q + 2 * P) + m3 * Load8(q + 3 * P) + m4 * Load8(q + 4 * P) -
                      d2 * z2 - d3 * z3 - d4 * z4;
        const V8 y = t - d1 * y1, z = s0 - d1 * z1;
        Store8(outA + P * i, Load8(outA + P * i) + y);
        Store8(outB + P * i, Load8(outB + P * i) + z);
        y4 = y3;
        y3 = y2;
        y2 = y1;
        y1 = y;
        z4 = z3;
        z3 = z2;
        z2 = z1;
        z1 = z;
    }
}
PXR_HOT_ROW(RecursivePairs)

// kStripFloats sums as bytes: the same bytes as StoreBytes (a truncation
// past 0 or 255 saturates in the packs as the clamp does there).
constexpr int32_t kStripFloats = 64;
__attribute__((always_inline)) inline void StoreStripBytes(const float* in, uint8_t* out)
{
#if defined(__SSE2__)
    const __m128 half = _mm_set1_ps(0.5f);
    for (int32_t i = 0; i < kStripFloats; i += 16) {
        const __m128i a = _mm_cvttps_epi32(_mm_add_ps(_mm_load_ps(in + i), half));
        const __m128i b = _mm_cvttps_epi32(_mm_add_ps(_mm_load_ps(in + i + 4), half));
        const __m128i c = _mm_cvttps_epi32(_mm_add_ps(_mm_load_ps(in + i + 8), half));
        const __m128i d = _mm_cvttps_epi32(_mm_add_ps(_mm_load_ps(in + i + 12), half));
        _mm_store_si128(reinterpret_cast<__m128i*>(out + i),
                        _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
    }
#else
    for (int32_t i = 0; i < kStripFloats; ++i)
        out[i] = uint8_t(int32_t(std::min(std::max(in[i] + 0.5f, 0.f), 255.f)));
#endif
}

// Lines kept for the recursive pass down the columns: kLineScale to a code
// value, in 16 bits. The scale is a power of two, so the floats come back
// exactly as stored; a blurred line stays well inside -512..512 code values.
constexpr float kLineScale = 64.f;
inline void NarrowLine(const float* in, int16_t* out)
{
#if defined(__SSE2__)
    // The same as below: the pack saturates as the clamp does.
    const __m128 scale = _mm_set1_ps(kLineScale), half = _mm_set1_ps(0.5f);
    for (int32_t i = 0; i < kStripFloats; i += 8) {
        const __m128i a = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(in + i), scale), half));
        const __m128i b = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(in + i + 4), scale), half));
        // Streamed past the caches: the lines are read again only after the
        // whole picture, and a store that misses would read the line first.
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
    }
#else
    for (int32_t i = 0; i < kStripFloats; ++i)
        out[i] = int16_t(int32_t(std::min(std::max(in[i] * kLineScale + 0.5f, -32768.f), 32767.f)));
#endif
}

// One strip line (kStripFloats / 4 pixels) of each of two lines kept as a
// pair, narrowed as NarrowLine does; `outB` null for a lone line.
inline void NarrowPair(const float* in, int16_t* outA, int16_t* outB)
{
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(kLineScale), half = _mm_set1_ps(0.5f);
    auto fixed = [&](const float* p) { return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(p), scale), half)); };
    for (int32_t i = 0; i < kStripFloats; i += 8) {
        const float* p = in + 2 * i;
        _mm_stream_si128(reinterpret_cast<__m128i*>(outA + i), _mm_packs_epi32(fixed(p), fixed(p + 8)));
        if (outB)
            _mm_stream_si128(reinterpret_cast<__m128i*>(outB + i), _mm_packs_epi32(fixed(p + 4), fixed(p + 12)));
    }
#else
    for (int32_t i = 0; i < kStripFloats; ++i) {
        const float* p = in + (i / 4) * 8 + i % 4;
        outA[i] = int16_t(int32_t(std::min(std::max(p[0] * kLineScale + 0.5f, -32768.f), 32767.f)));
        if (outB)
            outB[i] = int16_t(int32_t(std::min(std::max(p[4] * kLineScale + 0.5f, -32768.f), 32767.f)));
    }
#endif
}

// An opaque picture's lines keep colour only, each strip line as three
// planes of kStripFloats / 4 values (blue, green, red): the alpha of every
// line is the same and is made from the blur of the picture's outline.
constexpr int32_t kStripPixels = kStripFloats / 4;
constexpr int32_t kPlanesFloats = 3 * kStripPixels;

// NarrowPair into planes: the same values, colour, and each line's alpha
// into its own line where one is given. Answers whether any colour value
// is not zero.
inline bool NarrowPairPlanes(const float* in, int16_t* outA, int16_t* outB, int16_t* alphaA, int16_t* alphaB)
{
#if defined(__SSE2__)
    __m128i colour = _mm_setzero_si128();
    const __m128 scale = _mm_set1_ps(kLineScale), half = _mm_set1_ps(0.5f);
    auto fixed = [&](const float* p) { return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(p), scale), half)); };
    for (int32_t side = 0; side < 2; ++side) {
        int16_t* out = side ? outB : outA;
        if (!out)
            continue;
        // Four pixels (b g r a each) to b0..b3 g0..g3 and r0..r3 a0..a3.
        __m128i bg[4], ra[4];
        for (int32_t g = 0; g < 4; ++g) {
            const float* p = in + size_t(4 * g) * kPairFloats + 4 * side;
            const __m128i q01 = _mm_packs_epi32(fixed(p), fixed(p + kPairFloats));
            const __m128i q23 = _mm_packs_epi32(fixed(p + 2 * kPairFloats), fixed(p + 3 * kPairFloats));
            const __m128i lo = _mm_unpacklo_epi16(q01, q23), hi = _mm_unpackhi_epi16(q01, q23);
            bg[g] = _mm_unpacklo_epi16(lo, hi);
            ra[g] = _mm_unpackhi_epi16(lo, hi);
        }
        __m128i* o = reinterpret_cast<__m128i*>(out);
        const __m128i planes[6] = {_mm_unpacklo_epi64(bg[0], bg[1]), _mm_unpacklo_epi64(bg[2], bg[3]),
                                   _mm_unpackhi_epi64(bg[0], bg[1]), _mm_unpackhi_epi64(bg[2], bg[3]),
                                   _mm_unpacklo_epi64(ra[0], ra[1]), _mm_unpacklo_epi64(ra[2], ra[3])};
        for (int32_t k = 0; k < 6; ++k) {
            _mm_stream_si128(o + k, planes[k]);
            colour = _mm_or_si128(colour, planes[k]);
        }
        if (int16_t* alpha = side ? alphaB : alphaA) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(alpha), _mm_unpackhi_epi64(ra[0], ra[1]));
            _mm_stream_si128(reinterpret_cast<__m128i*>(alpha) + 1, _mm_unpackhi_epi64(ra[2], ra[3]));
        }
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(colour, _mm_setzero_si128())) != 0xFFFF;
#else
    bool colour = false;
    for (int32_t side = 0; side < 2; ++side) {
        int16_t* out = side ? outB : outA;
        if (!out)
            continue;
        int16_t* alpha = side ? alphaB : alphaA;
        for (int32_t i = 0; i < kStripPixels; ++i)
            for (int32_t c = 0; c < 4; ++c) {
                const float v = in[size_t(i) * kPairFloats + 4 * side + c] * kLineScale + 0.5f;
                const int16_t fixed = int16_t(int32_t(std::min(std::max(v, -32768.f), 32767.f)));
                if (c < 3) {
                    out[c * kStripPixels + i] = fixed;
                    colour = colour || fixed != 0;
                } else if (alpha) {
                    alpha[i] = fixed;
                }
            }
    }
    return colour;
#endif
}

#if defined(__SSE2__)
// StraightPixel (below) for four pixels, the same bytes, with no division
// per value: floor(n / a) is the truncation of (2n + 1) / 2a, which lies at
// least 1/2a from an integer, while a product with the rounded 1 / 2a (n
// below 2^16) is off by under 1/100a. Alpha 0 gives an infinite quotient,
// which the packs turn into colour 0; past 255 they saturate as the clamp
// does.
__attribute__((always_inline)) inline __m128i StraightQuotients(__m128i v)
{
    const __m128i a = _mm_srli_epi32(v, 24);
    const __m128 half = _mm_div_ps(_mm_set1_ps(0.5f), _mm_cvtepi32_ps(a));
    const __m128i odd = _mm_or_si128(a, _mm_set1_epi32(1)); // 2 (a / 2) + 1
    auto quotient = [&](int shift) {
        const __m128i c = _mm_and_si128(_mm_srli_epi32(v, shift), _mm_set1_epi32(0xFF));
        const __m128i n = _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(c, 9), _mm_slli_epi32(c, 1)), odd);
        return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(n), half));
    };
    // Blue, red, green, alpha planes of four bytes, then back to pixels.
    const __m128i planes =
        _mm_packus_epi16(_mm_packs_epi32(quotient(0), quotient(16)), _mm_packs_epi32(quotient(8), a));
    const __m128i pairs = _mm_unpacklo_epi8(planes, _mm_srli_si128(planes, 8));
    return _mm_unpacklo_epi16(pairs, _mm_srli_si128(pairs, 8));
}

// Four pixels made straight in a register, as StraightenRow makes them:
// opaque ones as they are, four clear ones colour 0 without the quotients.
__attribute__((always_inline)) inline __m128i StraightInRegister(__m128i v)
{
    const __m128i alphas = _mm_set1_epi32(int32_t(0xFF000000u)), zero = _mm_setzero_si128();
    const __m128i a = _mm_and_si128(v, alphas);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, alphas)) == 0xFFFF)
        return v;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF)
        return zero;
    return StraightQuotients(v);
}
#endif

void StraightenRow(uint8_t* row, int32_t n);

// kStripPixels pixels from three planes of sums and the alpha `across`
// times `down` (or the bytes `alpha`), as bytes: each value as
// StoreStripBytes stores it, made straight as StraightenRow makes it where
// `straight` (in registers: the bytes stored and read again at once would
// wait for the stores).
__attribute__((always_inline)) inline void StorePlanesBytes(const float* in, const float* across, float down,
                                                            const uint8_t* alpha, uint8_t* out, bool straight = false)
{
    static_assert(kStripPixels == 16, "four pixels of sixteen bytes");
#if defined(__SSE2__)
    const __m128 half = _mm_set1_ps(0.5f), times = _mm_set1_ps(down);
    auto bytes = [&](const float* p, bool alpha) {
        __m128i v[4];
        for (int32_t i = 0; i < 4; ++i) {
            const __m128 x = _mm_load_ps(p + 4 * i);
            v[i] = _mm_cvttps_epi32(_mm_add_ps(alpha ? _mm_mul_ps(x, times) : x, half));
        }
        return _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
    };
    const __m128i b = bytes(in, false), g = bytes(in + 16, false), r = bytes(in + 32, false);
    const __m128i a = alpha ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha)) : bytes(across, true);
    const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
    const __m128i raLo = _mm_unpacklo_epi8(r, a), raHi = _mm_unpackhi_epi8(r, a);
    __m128i px[4] = {_mm_unpacklo_epi16(bgLo, raLo), _mm_unpackhi_epi16(bgLo, raLo), _mm_unpacklo_epi16(bgHi, raHi),
                     _mm_unpackhi_epi16(bgHi, raHi)};
    __m128i* o = reinterpret_cast<__m128i*>(out);
    for (int32_t i = 0; i < 4; ++i)
        _mm_storeu_si128(o + i, straight ? StraightInRegister(px[i]) : px[i]);
#else
    auto byte = [](float v) { return uint8_t(int32_t(std::min(std::max(v + 0.5f, 0.f), 255.f))); };
    for (int32_t i = 0; i < kStripPixels; ++i) {
        for (int32_t c = 0; c < 3; ++c)
            out[4 * i + c] = byte(in[c * kStripPixels + i]);
        out[4 * i + 3] = alpha ? alpha[i] : byte(across[i] * down);
    }
    if (straight)
        StraightenRow(out, kStripPixels);
#endif
}

// kStripPixels sums of one plane as bytes, as StoreStripBytes stores them.
__attribute__((always_inline)) inline void StorePlaneBytes(const float* in, uint8_t* out)
{
#if defined(__SSE2__)
    const __m128 half = _mm_set1_ps(0.5f);
    __m128i v[4];
    for (int32_t i = 0; i < 4; ++i)
        v[i] = _mm_cvttps_epi32(_mm_add_ps(_mm_load_ps(in + 4 * i), half));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3])));
#else
    for (int32_t i = 0; i < kStripPixels; ++i)
        out[i] = uint8_t(int32_t(std::min(std::max(in[i] + 0.5f, 0.f), 255.f)));
#endif
}

// Straight colour again in place: each colour of a pixel with alpha a
// below 255 becomes (255 c + a / 2) / a rounded down and kept within 255,
// 0 under alpha 0.
inline void StraightPixel(uint8_t* px)
{
    const uint32_t a = px[3];
    if (a == 255)
        return;
    for (int c = 0; c < 3; ++c)
        px[c] = a == 0 ? 0 : uint8_t(std::min<uint32_t>(255, (px[c] * 255u + a / 2) / a));
}

#if defined(__SSE2__)
inline void StraightFour(uint8_t* px)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px),
                     StraightQuotients(_mm_loadu_si128(reinterpret_cast<const __m128i*>(px))));
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// StraightFour for eight pixels (each half of the register as there).
__attribute__((target("avx2"), always_inline)) inline __m256i QuotientEight(__m256i v, int shift, __m256 half,
                                                                            __m256i odd)
{
    const __m256i c = _mm256_and_si256(_mm256_srli_epi32(v, shift), _mm256_set1_epi32(0xFF));
    const __m256i n = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(c, 9), _mm256_slli_epi32(c, 1)), odd);
    return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(n), half));
}

// The whole groups of eight pixels of a row; answers where they end.
__attribute__((target("avx2"))) int32_t StraightRowAvx2(uint8_t* row, int32_t width)
{
    const __m256i ones = _mm256_set1_epi8(-1);
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        uint8_t* px = row + 4 * x;
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px));
        if ((uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, ones))) & 0x88888888u) == 0x88888888u)
            continue; // opaque pixels are their own straight form
        const uint32_t clear = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
        if ((clear & 0x88888888u) == 0x88888888u) {
            // Alpha 0 has colour 0, as below, without the quotients.
            if (clear != 0xFFFFFFFFu)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(px), _mm256_setzero_si256());
            continue;
        }
        const __m256i a = _mm256_srli_epi32(v, 24);
        const __m256 half = _mm256_div_ps(_mm256_set1_ps(0.5f), _mm256_cvtepi32_ps(a));
        const __m256i odd = _mm256_or_si256(a, _mm256_set1_epi32(1));
        const __m256i planes =
            _mm256_packus_epi16(_mm256_packs_epi32(QuotientEight(v, 0, half, odd), QuotientEight(v, 16, half, odd)),
                                _mm256_packs_epi32(QuotientEight(v, 8, half, odd), a));
        const __m256i pairs = _mm256_unpacklo_epi8(planes, _mm256_srli_si256(planes, 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(px), _mm256_unpacklo_epi16(pairs, _mm256_srli_si256(pairs, 8)));
    }
    return x;
}

#endif

// A BGRA line of premultiplied colour made straight, four pixels at a time
// where they are not all opaque; four clear ones take colour 0 without the
// quotients (most of a blurred crop's outside).
void StraightenRow(uint8_t* row, int32_t n)
{
    int32_t x = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (HotAvx2())
        x = StraightRowAvx2(row, n);
#endif
#if defined(__SSE2__)
    const __m128i alphas = _mm_set1_epi32(int32_t(0xFF000000u)), zero = _mm_setzero_si128();
    for (; x + 4 <= n; x += 4) {
        uint8_t* px = row + 4 * size_t(x);
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
        const __m128i a = _mm_and_si128(v, alphas);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, alphas)) == 0xFFFF)
            continue;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF) {
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)) != 0xFFFF)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(px), zero);
            continue;
        }
        StraightFour(px);
    }
#endif
    for (; x < n; ++x)
        StraightPixel(row + 4 * size_t(x));
}

// Steps between claiming an output line for writing and storing there.
constexpr int32_t kClaimAhead = 8;

// In kLineScale steps: the filter's coefficients take the scale, which
// gives the same products as scaling each sample (a power of two).
template <int32_t S = kStripFloats>
__attribute__((always_inline)) inline void WidenLine(const int16_t* in, float* out)
{
    for (int32_t i = 0; i < S; ++i)
        out[i] = float(in[i]);
}

// The same down the `count` lines of one strip of kStripFloats floats, a
// whole strip line per step, so that every sum of a step is independent
// of the others: rows[k] is line k - 4 (the lines before and after are the
// edge line or zeros), in 16 bits, widened into a ring of 4 lines as they
// are reached (`ring` holds 8: 4 for the lines, 4 for the anticausal
// sums). The causal sums go to `causal` (4 lines of start values first);
// the sum of both is stored as bytes, the first `n` of line k at
// out + k * outStep.
// With S = kPlanesFloats the strip holds colour planes (see
// NarrowPairPlanes) and the alpha of row k is the 16 bytes from
// alpha + 16 k, or across[i] * down[k] without them; with S = kStripPixels
// it holds one plane, stored as bytes. Rows before `lead` and from `tail`
// on read zero lines, and so do the 4 before and after the strip there:
// the causal sums before `lead` and the anticausal ones from `tail` are 0
// and are not worked out.
template <int32_t S>
__attribute__((always_inline)) inline void
RecursiveStripT(const int16_t* const* rows, float* causal, float* ring, int32_t count, const Recursive& f, uint8_t* out,
                ptrdiff_t outStep, int32_t n, const float* across, const float* down, const uint8_t* alpha,
                int32_t lead, int32_t tail, int32_t reach, bool straightOut = false)
{
    // The causal sums from `reach` rows past `tail` on and the anticausal
    // ones `reach` rows before `lead` narrow to zero (see kTailSigmas).
    const int32_t causalEnd = std::min(count, tail + reach), antiEnd = std::max(0, lead - reach);
    const int16_t* const* x = rows + 4;
    float* const lines = ring;        // line k at slot k & 3
    float* const anti = ring + 4 * S; // anticausal line k at slot k & 3
    auto line = [&](int32_t k) { return lines + (k & 3) * S; };
    const V8 d1 = V8{} + f.d[0], d2 = V8{} + f.d[1], d3 = V8{} + f.d[2], d4 = V8{} + f.d[3];
    {
        constexpr float u = 1.f / kLineScale;
        const V8 n0 = V8{} + f.n[0] * u, n1 = V8{} + f.n[1] * u, n2 = V8{} + f.n[2] * u, n3 = V8{} + f.n[3] * u;
        for (int32_t k = lead - 3; k <= lead - 1; ++k)
            WidenLine<S>(x[k], line(k));
        if (lead > 0) {
            std::memset(causal, 0, size_t(lead + 4) * S * sizeof(float));
        } else {
            for (int32_t i = 0; i < S; i += 8) {
                const V8 start = Load8(line(-1) + i) * (f.gainN * u);
                for (int32_t k = 0; k < 4; ++k)
                    Store8(causal + k * S + i, start);
            }
        }
        if (causalEnd < count)
            std::memset(causal + size_t(causalEnd + 4) * S, 0, size_t(count - causalEnd) * S * sizeof(float));
        for (int32_t k = lead; k < causalEnd; ++k) {
            WidenLine<S>(x[k], line(k));
            const float *x0 = line(k), *x1 = line(k - 1), *x2 = line(k - 2), *x3 = line(k - 3);
            float* y = causal + size_t(k + 4) * S;
            for (int32_t i = 0; i < S; i += 8) {
                const V8 t = n0 * Load8(x0 + i) + n1 * Load8(x1 + i) + n2 * Load8(x2 + i) + n3 * Load8(x3 + i) -
                             d2 * Load8(y - 2 * S + i) - d3 * Load8(y - 3 * S + i) - d4 * Load8(y - 4 * S + i);
                Store8(y + i, t - d1 * Load8(y - S + i));
            }
        }
    }
    constexpr float u = 1.f / kLineScale;
    const V8 m1 = V8{} + f.m[0] * u, m2 = V8{} + f.m[1] * u, m3 = V8{} + f.m[2] * u, m4 = V8{} + f.m[3] * u;
    for (int32_t k = count; k <= count + 3; ++k)
        WidenLine<S>(x[k], line(k));
    for (int32_t i = 0; i < S; i += 8) {
        const V8 start = Load8(line(count) + i) * (f.gainM * u);
        for (int32_t k = 0; k < 4; ++k)
            Store8(anti + k * S + i, start);
    }
    alignas(32) float sum[S];
    for (int32_t k = count - 1; k >= 0; --k) {
        const float* c = causal + size_t(k + 4) * S;
        alignas(32) uint8_t bytes[kStripFloats];
        // Inlined into each build of the rows: a call would run the baseline build.
        auto store = [&](const float* sums) __attribute__((always_inline))
        {
            if constexpr (S == kStripFloats)
                StoreStripBytes(sums, bytes);
            else if constexpr (S == kPlanesFloats) {
                StorePlanesBytes(sums, across, alpha ? 0.f : down[k],
                                 alpha ? alpha + size_t(k) * kStripPixels : nullptr, bytes, straightOut);
            } else
                StorePlaneBytes(sums, bytes);
            if (n == kStripFloats)
                std::memcpy(out + k * outStep, bytes, size_t(kStripFloats));
            else
                std::memcpy(out + k * outStep, bytes, size_t(n));
        };
        // The output line a few steps on is claimed for writing now: its
        // cache lines would otherwise be read in while the step waits.
        if (k >= kClaimAhead) {
            uint8_t* ahead = out + (k - kClaimAhead) * outStep;
            __builtin_prefetch(ahead, 1);
            __builtin_prefetch(ahead + n - 1, 1);
        }
        if (k >= tail || k < antiEnd) {
            // The lines in the ring and the anticausal sums stay zeros;
            // before antiEnd the sums are taken as zeros.
            store(c);
            continue;
        }
        // Lines k + 1 .. k + 4 are in the ring; line k takes the place of
        // line k + 4 once this step is done.
        const float *x1 = line(k + 1), *x2 = line(k + 2), *x3 = line(k + 3), *x4 = line(k + 4);
        const float *a1 = anti + ((k + 1) & 3) * S, *a2 = anti + ((k + 2) & 3) * S, *a3 = anti + ((k + 3) & 3) * S;
        float* a = anti + (k & 3) * S;
        for (int32_t i = 0; i < S; i += 8) {
            const V8 t = m1 * Load8(x1 + i) + m2 * Load8(x2 + i) + m3 * Load8(x3 + i) + m4 * Load8(x4 + i) -
                         d2 * Load8(a2 + i) - d3 * Load8(a3 + i) - d4 * Load8(a + i);
            const V8 y = t - d1 * Load8(a1 + i);
            Store8(a + i, y);
            Store8(sum + i, Load8(c + i) + y);
        }
        store(sum);
        WidenLine<S>(x[k], line(k));
    }
}
PXR_HOT_BODY void RecursiveStripBody(const int16_t* const* rows, float* causal, float* ring, int32_t count,
                                     const Recursive& f, uint8_t* out, ptrdiff_t outStep, int32_t n, int32_t lead,
                                     int32_t tail, int32_t reach)
{
    RecursiveStripT<kStripFloats>(rows, causal, ring, count, f, out, outStep, n, nullptr, nullptr, nullptr, lead, tail,
                                  reach);
}
PXR_HOT_ROW(RecursiveStrip)

PXR_HOT_BODY void RecursivePlanesBody(const int16_t* const* rows, float* causal, float* ring, int32_t count,
                                      const Recursive& f, uint8_t* out, ptrdiff_t outStep, int32_t n,
                                      const float* across, const float* down, const uint8_t* alpha, int32_t lead,
                                      int32_t tail, int32_t reach, bool straightOut)
{
    RecursiveStripT<kPlanesFloats>(rows, causal, ring, count, f, out, outStep, n, across, down, alpha, lead, tail,
                                   reach, straightOut);
}
PXR_HOT_ROW(RecursivePlanes)

// One plane of kStripPixels values down the strip, as bytes to out + 16 k.
PXR_HOT_BODY void RecursivePlaneBody(const int16_t* const* rows, float* causal, float* ring, int32_t count,
                                     const Recursive& f, uint8_t* out, int32_t lead, int32_t tail, int32_t reach)
{
    RecursiveStripT<kStripPixels>(rows, causal, ring, count, f, out, kStripPixels, kStripPixels, nullptr, nullptr,
                                  nullptr, lead, tail, reach);
}
PXR_HOT_ROW(RecursivePlane)

PXR_HOT_BODY void StoreBytesBody(const float* in, uint8_t* out, int32_t n)
{
    // Clamped first, so the truncation is a plain conversion the compiler
    // vectorises; the same bytes as rounding the clamped value.
    for (int32_t i = 0; i < n; ++i)
        out[i] = uint8_t(int32_t(std::min(std::max(in[i] + 0.5f, 0.f), 255.f)));
}
PXR_HOT_ROW(StoreBytes)

// The float picture between the two passes, every float of it written by
// the first. Blocks are kept for the next blurs, one for each blur that ran
// at once (frames in flight blur side by side): a fresh one of a frame's
// size costs more in page faults, clearing and unmapping than the blur. No
// thread-local storage, as a module that can be unloaded leaves none.
class LinesBlock {
public:
    explicit LinesBlock(size_t bytes)
    {
        {
            std::lock_guard<std::mutex> g(Idle().lock);
            auto& kept = Idle().blocks;
            // The smallest kept block that holds these lines.
            auto best = kept.end();
            for (auto it = kept.begin(); it != kept.end(); ++it)
                if (it->bytes >= bytes && (best == kept.end() || it->bytes < best->bytes))
                    best = it;
            if (best != kept.end()) {
                mBlock = std::move(best->block);
                mBytes = best->bytes;
                Idle().total -= mBytes;
                kept.erase(best);
            }
        }
        if (!mBlock) {
            mBlock = Allocate(bytes);
            mBytes = mBlock ? bytes : 0;
        }
    }
    ~LinesBlock()
    {
        if (!mBlock || mBytes > kKeptBytes)
            return;
        std::lock_guard<std::mutex> g(Idle().lock);
        auto& kept = Idle().blocks;
        // Past the bound the smallest go first: they are the cheapest to make again.
        while (!kept.empty() && Idle().total + mBytes > kKeptBytes) {
            auto smallest = std::min_element(kept.begin(), kept.end(),
                                             [](const Kept::One& a, const Kept::One& b) { return a.bytes < b.bytes; });
            if (smallest->bytes > mBytes)
                return;
            Idle().total -= smallest->bytes;
            kept.erase(smallest);
        }
        Idle().total += mBytes;
        kept.push_back({std::move(mBlock), mBytes});
    }
    LinesBlock(const LinesBlock&) = delete;
    LinesBlock& operator=(const LinesBlock&) = delete;
    void* data() const { return mBlock.get(); }

private:
    static constexpr size_t kKeptBytes = size_t(256) << 20;
    struct Free {
        void operator()(unsigned char* p) const { std::free(p); }
    };
    using Block = std::unique_ptr<unsigned char[], Free>;
    // In whole huge pages where the system gives them: the passes write and
    // read the block in strips far apart, a page each.
    static Block Allocate(size_t bytes)
    {
        constexpr size_t kHuge = size_t(2) << 20;
        if (bytes < kHuge)
            return Block(static_cast<unsigned char*>(std::malloc(bytes)));
        const size_t whole = (bytes + kHuge - 1) / kHuge * kHuge;
        Block b(static_cast<unsigned char*>(std::aligned_alloc(kHuge, whole)));
#if defined(MADV_HUGEPAGE)
        if (b)
            ::madvise(b.get(), whole, MADV_HUGEPAGE);
#endif
        return b;
    }
    struct Kept {
        struct One {
            Block block;
            size_t bytes = 0;
        };
        std::mutex lock;
        std::vector<One> blocks;
        size_t total = 0;
    };
    // Lives as long as the process.
    static Kept& Idle()
    {
        static auto* kept = new Kept;
        return *kept;
    }
    Block mBlock;
    size_t mBytes = 0;
};

// The recursive filter down one column of `count` values, `at(k)` for k
// from -4 to count + 3, as the strips' pass computes each value.
template <class At>
std::vector<float> RecursiveColumn(At at, int32_t count, const Recursive& f)
{
    std::vector<float> c(size_t(count) + 4), a(size_t(count) + 4);
    const float* d = f.d;
    std::fill_n(c.begin(), 4, at(-1) * f.gainN);
    for (int32_t k = 0; k < count; ++k) {
        float* y = &c[size_t(k) + 4];
        const float t = f.n[0] * at(k) + f.n[1] * at(k - 1) + f.n[2] * at(k - 2) + f.n[3] * at(k - 3) - d[1] * y[-2] -
                        d[2] * y[-3] - d[3] * y[-4];
        *y = t - d[0] * y[-1];
    }
    std::fill(a.begin() + count, a.end(), at(count) * f.gainM);
    for (int32_t k = count - 1; k >= 0; --k) {
        float* y = &a[size_t(k)];
        const float t = f.m[0] * at(k + 1) + f.m[1] * at(k + 2) + f.m[2] * at(k + 3) + f.m[3] * at(k + 4) -
                        d[1] * y[2] - d[2] * y[3] - d[3] * y[4];
        *y = t - d[0] * y[1];
    }
    std::vector<float> out(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k)
        out[size_t(k)] = c[size_t(k) + 4] + a[size_t(k)];
    return out;
}

// Whether every pixel of a BGRA line of straight colour is its own
// premultiplied form: opaque, or no colour at all. Eight pixels a step
// where they are all opaque or all zero (a crop's sides).
bool OwnPremultipliedRow(const uint8_t* row, int32_t n)
{
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i ones = _mm_set1_epi8(-1), zero = _mm_setzero_si128();
    for (; x + 8 <= n; x += 8) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * size_t(x)));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * size_t(x) + 16));
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(lo, hi), ones)) & 0x8888) == 0x8888)
            continue;
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(lo, hi), zero)) == 0xFFFF)
            continue;
        for (int32_t i = x; i < x + 8; ++i)
            if (row[4 * i + 3] != 255 && (row[4 * i] | row[4 * i + 1] | row[4 * i + 2]) != 0)
                return false;
    }
#endif
    for (; x < n; ++x)
        if (row[4 * x + 3] != 255 && (row[4 * x] | row[4 * x + 1] | row[4 * x + 2]) != 0)
            return false;
    return true;
}

// A BGRA line of straight colour weighed by its alpha: (c a + 127) / 255,
// the alpha as it is.
void PremultiplyRow(const uint8_t* row, uint8_t* out, int32_t n)
{
    for (int32_t x = 0; x < n; ++x) {
        const uint32_t a = row[4 * x + 3];
        for (int c = 0; c < 3; ++c)
            out[4 * x + c] = uint8_t((row[4 * x + c] * a + 127) / 255);
        out[4 * x + 3] = uint8_t(a);
    }
}

// The first pixel of a line that is not all zero bytes and the end of the
// last, eight bytes at a time from either end; (n, 0) for a zero line.
std::pair<int32_t, int32_t> NonZeroPixels(const uint8_t* row, int32_t n)
{
    auto zero = [&](int32_t x) {
        uint32_t v;
        std::memcpy(&v, row + 4 * size_t(x), 4);
        return v == 0;
    };
    auto zeroPair = [&](int32_t x) {
        uint64_t v;
        std::memcpy(&v, row + 4 * size_t(x), 8);
        return v == 0;
    };
    int32_t first = 0;
    while (first + 2 <= n && zeroPair(first))
        first += 2;
    while (first < n && zero(first))
        ++first;
    if (first == n)
        return {n, 0};
    int32_t end = n;
    while (end - 2 > first && zeroPair(end - 2))
        end -= 2;
    while (end > first && zero(end - 1))
        --end;
    return {first, end};
}

// The 8-bit RGB orders, blurred in their own code values: the same taps
// and the same arithmetic as the float path (channels are independent and
// 0 is transparent black), lines and then columns, split across threads.
// Answers false where the general path has to serve.
bool Blur8(const Picture& s, const Picture& d, double sigmaX, double sigmaY, bool repeat, int32_t axisFlags,
           bool alphaLast, bool straight, bool straightOut, bool& straightened)
{
    const int32_t sw = s.width, sh = s.height, dw = d.width, dh = d.height;
    if (dw < sw || dh < sh)
        return false;
    const int32_t ox = (dw - sw) / 2, oy = (dh - sh) / 2;
    const bool across = (axisFlags & 1) && sigmaX > 0, down = (axisFlags & 2) && sigmaY > 0;
    const bool recursiveX = across && UsesRecursive(sigmaX), recursiveY = down && UsesRecursive(sigmaY);
    const std::vector<float> tx = across && !recursiveX ? GaussianTaps(sigmaX) : std::vector<float>{1.f};
    const std::vector<float> ty = down && !recursiveY ? GaussianTaps(sigmaY) : std::vector<float>{1.f};
    const Recursive fx = recursiveX ? RecursiveCoefficients(sigmaX) : Recursive{};
    const Recursive fy = recursiveY ? RecursiveCoefficients(sigmaY) : Recursive{};
    // The recursive filters read 4 samples beyond each end.
    const int32_t rx = recursiveX ? 4 : int32_t(tx.size() / 2), ry = recursiveY ? 4 : int32_t(ty.size() / 2);
    const int32_t floats = dw * 4;
    // The source lines across the destination's width, blurred along lines,
    // kept in strips of columns (each strip's lines one after another), so
    // that the pass down the columns reads memory in order.
    constexpr int32_t kStrip = kStripFloats;
    const int32_t strips = (floats + kStrip - 1) / kStrip;
    // For the recursive pass down the columns, as fixed point in 16 bits
    // (kLineScale to a code value): half the memory to write and read again,
    // and within 1/128 of a code value.
    const bool narrow = recursiveY;
    // Blurred both ways, BGRA keeps its colour between the passes in planes
    // and the alpha of lines that are not opaque in lines of their own: an
    // opaque line's alpha is the same as every other's, and where every
    // line is opaque the output's alpha is the blur of the outline along
    // lines times its blur down columns.
    const bool planes = recursiveX && recursiveY && alphaLast;
    // Colour in planes is made straight as each strip line is stored.
    straightened = straightOut && planes;
    const int32_t stripValues = planes ? kPlanesFloats : kStrip;
    // Lines whose bytes are all zero (a cropped or transparent band) blur
    // to zeros along lines: the recursive pass skips them and the pass down
    // the columns reads zero lines there. With planes, the alpha of a line
    // is the pattern's (the alpha of the first line that is not clear), all
    // zero, or its own: where every line has one of the first two the
    // output's alpha is the pattern blurred along lines times the lines
    // that have it blurred down the columns, and the alpha of no line is
    // kept.
    enum : uint8_t { kOwnAlpha = 0, kPatternAlpha = 1, kClearAlpha = 2 };
    std::vector<uint8_t> lineZero(static_cast<size_t>(sh), 0), lineAlpha(static_cast<size_t>(sh), kOwnAlpha);
    const uint8_t* pattern = nullptr; // the pattern line's pixels
    if (recursiveX) {
        constexpr uint64_t kAlphas = 0xFF000000FF000000ull;
        const int32_t pairs = sw / 2;
        auto word = [](const uint8_t* p) {
            uint64_t v;
            std::memcpy(&v, p, 8);
            return v;
        };
        auto alphaOf = [&](const uint8_t* row, int32_t x) { return uint64_t(row[4 * x + 3]); };
        auto alphaClear = [&](const uint8_t* row) {
            uint64_t any = 0;
            for (int32_t i = 0; i < pairs; ++i)
                any |= word(row + 8 * size_t(i));
            if (sw & 1)
                any |= alphaOf(row, sw - 1) << 24;
            return (any & kAlphas) == 0;
        };
        if (planes)
            for (int32_t j = 0; j < sh && !pattern; ++j)
                if (!alphaClear(s.Row(j)))
                    pattern = s.Row(j);
        Split(sh, 64, [&](int32_t begin, int32_t end) {
            for (int32_t j = begin; j < end; ++j) {
                const uint8_t* row = s.Row(j);
                uint64_t any = 0, differs = 0;
                for (int32_t i = 0; i < pairs; ++i) {
                    const uint64_t v = word(row + 8 * size_t(i));
                    any |= v;
                    if (pattern)
                        differs |= v ^ word(pattern + 8 * size_t(i));
                }
                if (sw & 1) {
                    uint32_t last;
                    std::memcpy(&last, row + 4 * size_t(sw - 1), 4);
                    any |= last;
                    if (pattern)
                        differs |= (alphaOf(row, sw - 1) ^ alphaOf(pattern, sw - 1)) << 24;
                }
                lineZero[size_t(j)] = any == 0;
                if (planes)
                    lineAlpha[size_t(j)] = (any & kAlphas) == 0                  ? kClearAlpha
                                           : pattern && (differs & kAlphas) == 0 ? kPatternAlpha
                                                                                 : kOwnAlpha;
            }
        });
    }
    auto keepsAlpha = [&](int32_t j) { return lineAlpha[size_t(j)] == kOwnAlpha; };
    // Only the lines that are not zero are kept between the passes, and the
    // alpha only of those that have their own: rank[j] is line j's place
    // among them, alphaRank[j] among those with their own alpha.
    std::vector<int32_t> rank(static_cast<size_t>(sh)), alphaRank(static_cast<size_t>(sh));
    int32_t kept = 0, keptAlpha = 0;
    for (int32_t j = 0; j < sh; ++j) {
        rank[size_t(j)] = kept;
        alphaRank[size_t(j)] = keptAlpha;
        kept += !lineZero[size_t(j)];
        keptAlpha += planes && keepsAlpha(j);
    }
    const size_t blockBytes =
        narrow ? (size_t(strips) * kept * stripValues + size_t(strips) * keptAlpha * kStripPixels) * sizeof(int16_t)
               : size_t(strips) * kept * kStrip * sizeof(float);
    LinesBlock block(std::max<size_t>(blockBytes, 64));
    if (!block.data())
        return false;
    float* const lines = static_cast<float*>(block.data());
    int16_t* const narrowLines = static_cast<int16_t*>(block.data());
    auto stripLine = [&](int32_t strip, int32_t j) {
        return lines + (size_t(strip) * kept + size_t(rank[size_t(j)])) * kStrip;
    };
    auto narrowLine = [&](int32_t strip, int32_t j) {
        return narrowLines + (size_t(strip) * kept + size_t(rank[size_t(j)])) * stripValues;
    };
    int16_t* const alphaLines = narrowLines + size_t(strips) * kept * stripValues;
    auto alphaLine = [&](int32_t strip, int32_t j) {
        return alphaLines + (size_t(strip) * keptAlpha + size_t(alphaRank[size_t(j)])) * kStripPixels;
    };
    // Strips with no colour in any line (beyond a cropped picture's blurred
    // edges): where the alpha is the pattern's product, their output is
    // that alpha over zero colour, the bytes the pass down the columns
    // would store.
    std::vector<uint8_t> stripColour(planes ? size_t(strips) : 0, 0);
    std::mutex colourLock;
    Split(sh, 8, [&](int32_t begin, int32_t end) {
        // Room for the taps on both sides of the last whole tile; for the
        // recursive filter two pairs of lines, 4 pixels on either side.
        std::vector<float> padded, blurred[4], pairIn[2], pairOut[2];
        std::vector<uint8_t> colour(planes ? size_t(strips) : 0, 0);
        if (recursiveX) {
            for (int k = 0; k < 2; ++k) {
                pairIn[k].assign(size_t(dw + 8) * kPairFloats, 0.f);
                // Past the last pixel: zeros, which the pass down the
                // columns reads but never stores.
                pairOut[k].assign(size_t(strips) * kStrip * 2, 0.f);
            }
        } else {
            padded.assign(size_t(strips) * kStrip + size_t(8 * rx) + 32, 0.f);
        }
        if (!recursiveX || !narrow)
            for (auto& line : blurred)
                line.assign(size_t(strips) * kStrip, 0.f);
        // Line j across the destination: the source's pixels in one run,
        // then the edge pixel or zero on either side of it; `step` floats
        // from one pixel to the next.
        // Answers whether the line's last bytes are all 255.
        std::vector<uint8_t> weighedRow(straight ? size_t(sw) * 4 : 0);
        auto prepare = [&](int32_t j, float* at0, int32_t step) {
            const uint8_t* row = s.Row(j);
            if (straight && !OwnPremultipliedRow(row, sw)) {
                PremultiplyRow(row, weighedRow.data(), sw);
                row = weighedRow.data();
            }
            uint32_t all = ~0u;
            const int32_t in0 = std::max(-rx, ox), in1 = std::min(dw + rx, ox + sw);
            const uint8_t* from = row + size_t(in0 - ox) * 4;
            if (step == 4) {
                float* to = at0 + ptrdiff_t(in0) * 4;
                for (int32_t i = 0; i < (in1 - in0) * 4; ++i)
                    to[i] = from[i];
            } else {
                int32_t x = in0;
#if defined(__SSE2__)
                // Four pixels a step, and their alpha bytes kept for the
                // answer.
                const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi8(-1);
                __m128i four = ones;
                for (; x + 4 <= in1; x += 4, from += 16) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
                    four = _mm_and_si128(four, v);
                    const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
                    float* to = at0 + ptrdiff_t(x) * step;
                    _mm_storeu_ps(to, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)));
                    _mm_storeu_ps(to + step, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)));
                    _mm_storeu_ps(to + 2 * step, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)));
                    _mm_storeu_ps(to + 3 * step, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)));
                }
                if ((_mm_movemask_epi8(_mm_cmpeq_epi8(four, ones)) & 0x8888) != 0x8888)
                    all = 0;
#endif
                for (; x < in1; ++x, from += 4) {
                    float* to = at0 + ptrdiff_t(x) * step;
#if defined(__SSE2__)
                    int32_t word;
                    std::memcpy(&word, from, 4);
                    all &= uint32_t(word);
                    const __m128i zero = _mm_setzero_si128();
                    const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
                    _mm_storeu_ps(to, _mm_cvtepi32_ps(v));
#else
                    for (int c = 0; c < 4; ++c)
                        to[c] = from[c];
                    all &= ~0u >> 8 | uint32_t(from[3]) << 24;
#endif
                }
            }
            auto fill = [&](int32_t x0, int32_t x1, const uint8_t* edge) {
                for (int32_t x = x0; x < x1; ++x)
                    for (int c = 0; c < 4; ++c)
                        at0[ptrdiff_t(x) * step + c] = repeat ? float(edge[c]) : 0.f;
            };
            fill(-rx, in0, row);
            fill(in1, dw + rx, row + size_t(sw - 1) * 4);
            return step != 4 && all >> 24 == 0xFF;
        };
        auto keep = [&](int32_t j, const std::vector<float>& line) {
            if (narrow) {
                for (int32_t strip = 0; strip < strips; ++strip)
                    NarrowLine(&line[size_t(strip) * kStrip], narrowLine(strip, j));
                return;
            }
            for (int32_t strip = 0; strip < strips; ++strip)
                std::memcpy(stripLine(strip, j), &line[size_t(strip) * kStrip], kStrip * sizeof(float));
        };
        for (int32_t j = begin; j < end;) {
            if (!recursiveX) {
                prepare(j, &padded[size_t(rx) * 4], 4);
                ConvolveLine(padded.data(), blurred[0].data(), strips * kStrip, tx.data(), rx);
                keep(j, blurred[0]);
                ++j;
                continue;
            }
            if (lineZero[size_t(j)]) {
                ++j;
                continue;
            }
            // Line j + k in half k % 2 of pair k / 2; a lone line is its own
            // partner. Lines that are not zero follow one another.
            int32_t run = 1;
            while (run < 4 && j + run < end && !lineZero[size_t(j) + size_t(run)])
                ++run;
            const int32_t lines = run == 4 ? 4 : run >= 2 ? 2 : 1;
            auto half = [&](int32_t k) { return &pairIn[k / 2][4 * kPairFloats + 4 * (k % 2)]; };
            for (int32_t k = 0; k < lines; ++k)
                prepare(j + k, half(k), kPairFloats);
            if (lines == 1)
                prepare(j, half(1), kPairFloats);
            // The next lines are read in while these are blurred.
            for (int32_t k = lines; k < 2 * lines && j + k < end; ++k) {
                const uint8_t* row = s.Row(j + k);
                for (int32_t x = 0; x < sw * 4; x += 64)
                    __builtin_prefetch(row + x);
            }
            // Beyond the lines' pixels that are not zero (a crop's black
            // sides) the sums start and end as zeros.
            Span span{0, dw, dw};
            if (!repeat) {
                span = {dw, 0, TailReach(sigmaX)};
                for (int32_t k = 0; k < lines; ++k) {
                    const auto [first, end] = NonZeroPixels(s.Row(j + k), sw);
                    span.from = std::min(span.from, first + ox);
                    span.to = std::max(span.to, end + ox);
                }
            }
            if (lines == 4)
                RecursivePairs(pairIn[0].data(), pairIn[1].data(), pairOut[0].data(), pairOut[1].data(), dw, fx, span);
            else
                RecursivePair(pairIn[0].data(), pairOut[0].data(), dw, fx, span);
            if (narrow) {
                // A strip's lines j .. j + lines - 1 lie one after another.
                for (int32_t strip = 0; strip < strips; ++strip)
                    for (int32_t k = 0; k < lines; k += 2) {
                        const float* from = &pairOut[k / 2][size_t(strip) * kStrip * 2];
                        int16_t* b = k + 1 < lines ? narrowLine(strip, j + k + 1) : nullptr;
                        if (planes)
                            colour[size_t(strip)] |=
                                NarrowPairPlanes(from, narrowLine(strip, j + k), b,
                                                 keepsAlpha(j + k) ? alphaLine(strip, j + k) : nullptr,
                                                 b && keepsAlpha(j + k + 1) ? alphaLine(strip, j + k + 1) : nullptr);
                        else
                            NarrowPair(from, narrowLine(strip, j + k), b);
                    }
            } else {
                for (int32_t k = 0; k < lines; ++k) {
                    const float* from = &pairOut[k / 2][size_t(4 * (k % 2))];
                    for (int32_t x = 0; x < dw; ++x)
                        std::memcpy(&blurred[k][size_t(x) * 4], from + size_t(x) * kPairFloats, 16);
                    keep(j + k, blurred[k]);
                }
            }
            j += lines;
        }
#if defined(__SSE2__)
        _mm_sfence(); // the streamed lines are seen by the threads of the next pass
#endif
        if (planes) {
            std::lock_guard<std::mutex> g(colourLock);
            for (size_t strip = 0; strip < colour.size(); ++strip)
                stripColour[strip] |= colour[strip];
        }
    });
    const std::vector<float> zeros(size_t(kStrip), 0.f);
    const std::vector<int16_t> narrowZeros(size_t(kStrip), 0);
    // The pattern's alpha blurred along a line (laid out as the lines were
    // made, its edge repeated or zero beyond it) and the lines that have it
    // blurred down a column.
    std::vector<float> alphaAcross, alphaDown;
    std::vector<int16_t> opaqueAlpha; // the pattern's alpha as the lines keep it
    const bool separable =
        planes && std::none_of(lineAlpha.begin(), lineAlpha.end(), [](uint8_t a) { return a == kOwnAlpha; });
    if (planes) {
        std::vector<float> line(size_t(dw + 8) * kPairFloats), blurredLine(size_t(dw) * kPairFloats);
        for (int32_t x = -4; x < dw + 4; ++x) {
            int32_t i = x - ox;
            if (repeat)
                i = std::clamp(i, 0, sw - 1);
            const float a = pattern && i >= 0 && i < sw ? float(pattern[4 * size_t(i) + 3]) : 0.f;
            std::fill_n(&line[size_t(x + 4) * kPairFloats], kPairFloats, a);
        }
        RecursivePair(line.data(), blurredLine.data(), dw, fx, Span{0, dw, dw});
        alphaAcross.assign(size_t(strips) * kStripPixels, 0.f);
        for (int32_t x = 0; x < dw; ++x)
            alphaAcross[size_t(x)] = blurredLine[size_t(x) * kPairFloats + 3];
        alphaDown = RecursiveColumn(
            [&](int32_t y) {
                int32_t j = y - oy;
                if (repeat)
                    j = std::clamp(j, 0, sh - 1);
                return j >= 0 && j < sh && lineAlpha[size_t(j)] == kPatternAlpha ? 1.f : 0.f;
            },
            dh, fy);
        if (!separable) {
            // Narrowed as NarrowPairPlanes narrows it: the same int16 as the
            // alpha of any line with the pattern.
            opaqueAlpha.assign(size_t(strips) * kStripPixels, 0);
            for (int32_t x = 0; x < dw; ++x) {
                const float v = alphaAcross[size_t(x)] * kLineScale + 0.5f;
                opaqueAlpha[size_t(x)] = int16_t(int32_t(std::min(std::max(v, -32768.f), 32767.f)));
            }
        }
    }
    // Outside the picture's rows the lines down the columns are zeros
    // unless the edges repeat, and so are the zero lines at its top and
    // bottom.
    int32_t zeroTop = 0, zeroBottom = 0;
    while (zeroTop < sh && lineZero[size_t(zeroTop)])
        ++zeroTop;
    while (zeroBottom < sh - zeroTop && lineZero[size_t(sh - 1 - zeroBottom)])
        ++zeroBottom;
    const int32_t lead = repeat ? 0 : std::clamp(oy + zeroTop, 0, dh);
    const int32_t tail = repeat ? dh : std::max(lead, std::clamp(oy + sh - zeroBottom, 0, dh));
    const int32_t reachY = repeat || !recursiveY ? dh : TailReach(sigmaY);
    Split(strips, 1, [&](int32_t begin, int32_t end) {
        std::vector<const float*> rows(size_t(2 * ry + 1));
        std::vector<float> acc(static_cast<size_t>(kStrip));
        std::vector<const int16_t*> column, alphaColumn;
        std::vector<uint8_t> alphaBytes;
        if (planes && !separable) {
            alphaColumn.resize(size_t(dh) + 8);
            alphaBytes.resize(size_t(dh) * kStripPixels);
        }
        std::vector<float> causal, ring;
        if (recursiveY) {
            column.resize(size_t(dh) + 8);
            causal.resize(size_t(dh + 4) * kStrip);
            ring.resize(size_t(8) * kStrip);
        }
        for (int32_t strip = begin; strip < end; ++strip) {
            const int32_t first = strip * kStrip, n = std::min(kStrip, floats - first);
            if (recursiveY) {
                for (int32_t y = -4; y < dh + 4; ++y) {
                    int32_t j = y - oy;
                    if (repeat)
                        j = std::clamp(j, 0, sh - 1);
                    const int32_t at = y + 4;
                    column[size_t(at)] =
                        j >= 0 && j < sh && !lineZero[size_t(j)] ? narrowLine(strip, j) : narrowZeros.data();
                }
                if (separable && !stripColour[size_t(strip)]) {
                    alignas(16) const float noColour[kPlanesFloats] = {};
                    alignas(16) uint8_t bytes[kStripFloats];
                    for (int32_t k = 0; k < dh; ++k) {
                        StorePlanesBytes(noColour, &alphaAcross[size_t(strip) * kStripPixels], alphaDown[size_t(k)],
                                         nullptr, bytes);
                        uint8_t* to = d.Row(0) + first + ptrdiff_t(k) * d.rowBytes;
                        if (n == kStripFloats)
                            std::memcpy(to, bytes, size_t(kStripFloats)); // one store, not a call
                        else
                            std::memcpy(to, bytes, size_t(n));
                    }
                    continue;
                }
                if (planes && !separable) {
                    for (int32_t y = -4; y < dh + 4; ++y) {
                        int32_t j = y - oy;
                        if (repeat)
                            j = std::clamp(j, 0, sh - 1);
                        const int16_t* line = narrowZeros.data();
                        if (j >= 0 && j < sh)
                            line = lineAlpha[size_t(j)] == kPatternAlpha ? &opaqueAlpha[size_t(strip) * kStripPixels]
                                   : lineAlpha[size_t(j)] == kClearAlpha ? narrowZeros.data()
                                                                         : alphaLine(strip, j);
                        const int32_t at = y + 4;
                        alphaColumn[size_t(at)] = line;
                    }
                    RecursivePlane(alphaColumn.data(), causal.data(), ring.data(), dh, fy, alphaBytes.data(), lead,
                                   tail, reachY);
                }
                if (planes)
                    RecursivePlanes(column.data(), causal.data(), ring.data(), dh, fy, d.Row(0) + first,
                                    ptrdiff_t(d.rowBytes), n, &alphaAcross[size_t(strip) * kStripPixels],
                                    alphaDown.data(), separable ? nullptr : alphaBytes.data(), lead, tail, reachY,
                                    straightOut);
                else
                    RecursiveStrip(column.data(), causal.data(), ring.data(), dh, fy, d.Row(0) + first,
                                   ptrdiff_t(d.rowBytes), n, lead, tail, reachY);
                continue;
            }
            for (int32_t y = 0; y < dh; ++y) {
                for (int32_t k = -ry; k <= ry; ++k) {
                    int32_t j = y - oy + k;
                    if (repeat)
                        j = std::clamp(j, 0, sh - 1);
                    const int32_t at = k + ry;
                    rows[size_t(at)] = j >= 0 && j < sh && !lineZero[size_t(j)] ? stripLine(strip, j) : zeros.data();
                }
                ConvolveRows(rows.data(), acc.data(), kStrip, ty.data(), ry);
                StoreBytes(acc.data(), d.Row(y) + first, n);
            }
        }
    });
    return true;
}

} // namespace

extern "C" {

void PXR_SetThreadCount(int32_t threads) { gBlurThreads.store(threads > 0 ? threads : 0); }

int32_t PXR_GaussianBlur(const void* src, int32_t srcRowBytes, int32_t srcWidth, int32_t srcHeight,
                         PixelRenderPixelFormat srcFormat, void* dst, int32_t dstRowBytes, int32_t dstWidth,
                         int32_t dstHeight, PixelRenderPixelFormat dstFormat, double sigmaX, double sigmaY,
                         int32_t repeatEdges, int32_t, int32_t axisFlags, int32_t)
{
    Picture s, d;
    if (!src || !dst || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return kPXR_ErrBadArgument;
    if (!Describe(srcFormat, s.info) || !Describe(dstFormat, d.info))
        return kPXR_ErrUnsupportedFormat;
    if (s.info.bytesPerPixel < 4 || d.info.bytesPerPixel < 4)
        return kPXR_ErrUnsupportedFormat;
    const int32_t sm = srcRowBytes < 0 ? -srcRowBytes : srcRowBytes, dm = dstRowBytes < 0 ? -dstRowBytes : dstRowBytes;
    if (sm < srcWidth * s.info.bytesPerPixel || dm < dstWidth * d.info.bytesPerPixel)
        return kPXR_ErrBadArgument;
    s = {static_cast<uint8_t*>(const_cast<void*>(src)), srcRowBytes, srcWidth, srcHeight, s.info};
    d = {static_cast<uint8_t*>(dst), dstRowBytes, dstWidth, dstHeight, d.info};
    const RunningBlur running;
    const bool straight = (axisFlags & kPXR_BlurStraightSource) != 0;
    const bool straightOut = (axisFlags & kPXR_BlurStraightResult) != 0;
    if ((straight || straightOut) && (srcFormat != kPXR_BGRA_8u || dstFormat != kPXR_BGRA_8u))
        return kPXR_ErrUnsupportedFormat;
    bool straightened = false;
    auto straighten = [&] {
        if (straightOut && !straightened)
            for (int32_t y = 0; y < dstHeight; ++y)
                StraightenRow(d.Row(y), dstWidth);
    };
    if (srcFormat == dstFormat && (srcFormat == kPXR_BGRA_8u || srcFormat == kPXR_ARGB_8u) &&
        Blur8(s, d, sigmaX, sigmaY, repeatEdges != 0, axisFlags, srcFormat == kPXR_BGRA_8u, straight, straightOut,
              straightened)) {
        straighten();
        return kPXR_NoErr;
    }
    straightened = false;
    // Elsewhere the straight source is weighed into a copy first.
    std::vector<uint8_t> weighed;
    if (straight) {
        try {
            weighed.resize(size_t(srcWidth) * srcHeight * 4);
        } catch (const std::bad_alloc&) {
            return kPXR_ErrNoMemory;
        }
        for (int32_t y = 0; y < srcHeight; ++y)
            PremultiplyRow(s.Row(y), weighed.data() + size_t(y) * srcWidth * 4, srcWidth);
        s = {weighed.data(), srcWidth * 4, srcWidth, srcHeight, s.info};
    }
    std::vector<float> a, img;
    try {
        a.resize(size_t(srcWidth) * srcHeight * 4);
        img.assign(size_t(dstWidth) * dstHeight * 4, 0.f);
    } catch (const std::bad_alloc&) {
        return kPXR_ErrNoMemory;
    }
    DecodePicture(s, a.data(), 4);
    TransformSpace(a.data(), a.size() / 4, s.info, d.info);
    // The source sits centred in the destination.
    const int32_t ox = (dstWidth - srcWidth) / 2, oy = (dstHeight - srcHeight) / 2;
    const int32_t x0 = std::max(0, ox), y0 = std::max(0, oy);
    const int32_t x1 = std::min(dstWidth, ox + srcWidth), y1 = std::min(dstHeight, oy + srcHeight);
    if (x0 >= x1 || y0 >= y1)
        return kPXR_ErrBadArgument;
    for (int32_t y = 0; y < dstHeight; ++y) {
        const int32_t sy = repeatEdges ? std::clamp(y - oy, 0, srcHeight - 1) : y - oy;
        if (sy < 0 || sy >= srcHeight)
            continue;
        for (int32_t x = 0; x < dstWidth; ++x) {
            const int32_t sx = repeatEdges ? std::clamp(x - ox, 0, srcWidth - 1) : x - ox;
            if (sx >= 0 && sx < srcWidth)
                std::memcpy(&img[(size_t(y) * dstWidth + x) * 4], &a[(size_t(sy) * srcWidth + sx) * 4], 16);
        }
    }
    std::vector<float> tmp;
    if ((axisFlags & 1) && sigmaX > 0) {
        const auto taps = GaussianTaps(sigmaX);
        for (int32_t y = 0; y < dstHeight; ++y)
            BlurLine(&img[size_t(y) * dstWidth * 4], dstWidth, 4, taps, repeatEdges != 0, tmp);
    }
    if ((axisFlags & 2) && sigmaY > 0) {
        const auto taps = GaussianTaps(sigmaY);
        for (int32_t x = 0; x < dstWidth; ++x)
            BlurLine(&img[size_t(x) * 4], dstHeight, ptrdiff_t(dstWidth) * 4, taps, repeatEdges != 0, tmp);
    }
    EncodePicture(d, img.data());
    straighten();
    return kPXR_NoErr;
}

int32_t PXR_BoxBlur(int32_t passes, double sigma1, double sigma2, double sigma3, int32_t flags, void* scratch,
                    void* data, int32_t rowBytes, int32_t width, int32_t height)
{
    if (!data || width <= 0 || height <= 0 || passes < 1 || passes > 3)
        return kPXR_ErrBadArgument;
    const int32_t mag = rowBytes < 0 ? -rowBytes : rowBytes;
    if (mag < width * 4)
        return kPXR_ErrBadArgument;
    const bool columns = (flags & 0x80) != 0;
    const int32_t n = columns ? height : width, lines = columns ? width : height;
    std::vector<uint8_t> own;
    uint8_t* copy = static_cast<uint8_t*>(scratch);
    if (!copy) {
        own.resize(size_t(std::max(width, height)) * 4);
        copy = own.data();
    }
    const double sig[3] = {sigma1, sigma2, sigma3};
    auto* base = static_cast<uint8_t*>(data);
    for (int32_t p = 0; p < passes; ++p) {
        const int32_t r = BoxRadius(sig[p], passes);
        if (r <= 0)
            continue;
        for (int32_t l = 0; l < lines; ++l) {
            uint8_t* line = columns ? base + ptrdiff_t(l) * 4 : base + ptrdiff_t(l) * rowBytes;
            BoxLine(line, n, columns ? rowBytes : 4, r, flags & 0xF, (flags & 0x10) != 0, copy);
        }
    }
    return kPXR_NoErr;
}

} // extern "C"

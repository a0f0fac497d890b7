#include "Scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Formats.h"
#include "Hot.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace pxr {

Filter BuildFilter(int32_t srcN, int32_t dstN, int32_t quality)
{
    Filter f;
    const double s = double(srcN) / dstN;
    if (quality < 2)
        f.maxTaps = 1;
    else if (dstN >= srcN)
        f.maxTaps = 2;
    else
        f.maxTaps = int32_t(std::ceil(s)) + 1;
    f.start.resize(dstN);
    f.count.resize(dstN);
    f.weights.assign(size_t(dstN) * f.maxTaps, 0.f);
    for (int32_t i = 0; i < dstN; ++i) {
        float* w = &f.weights[size_t(i) * f.maxTaps];
        if (quality < 2) {
            f.start[i] = std::min(int32_t((i + 0.5) * s), srcN - 1);
            f.count[i] = 1;
            w[0] = 1.f;
        } else if (dstN >= srcN) {
            const double c = (i + 0.5) * s - 0.5;
            int32_t i0 = int32_t(std::floor(c));
            double fr = c - i0;
            if (i0 < 0)
                i0 = 0, fr = 0;
            if (i0 >= srcN - 1)
                i0 = srcN - 1, fr = 0;
            f.start[i] = i0;
            f.count[i] = fr > 0 ? 2 : 1;
            w[0] = float(1 - fr);
            w[1] = float(fr);
        } else {
            const double a = i * s, b = std::min((i + 1) * s, double(srcN));
            const int32_t i0 = int32_t(std::floor(a));
            const int32_t i1 = std::min(int32_t(std::ceil(b)), srcN);
            f.start[i] = i0;
            f.count[i] = i1 - i0;
            for (int32_t k = i0; k < i1; ++k)
                w[k - i0] = float((std::min(b, k + 1.0) - std::max(a, double(k))) / (b - a));
        }
    }
    return f;
}

void ScaleFloat(const float* src, int32_t sw, int32_t sh, float* dst, int32_t dw, int32_t dh, int32_t quality)
{
    const Filter fx = BuildFilter(sw, dw, quality), fy = BuildFilter(sh, dh, quality);
    std::vector<float> tmp(size_t(dw) * sh * 4);
    for (int32_t y = 0; y < sh; ++y) {
        const float* s = src + size_t(y) * sw * 4;
        float* t = tmp.data() + size_t(y) * dw * 4;
        for (int32_t x = 0; x < dw; ++x) {
            float acc[4] = {0, 0, 0, 0};
            const float* w = &fx.weights[size_t(x) * fx.maxTaps];
            for (int32_t k = 0; k < fx.count[x]; ++k)
                for (int c = 0; c < 4; ++c)
                    acc[c] += w[k] * s[(fx.start[x] + k) * 4 + c];
            std::memcpy(t + x * 4, acc, sizeof acc);
        }
    }
    for (int32_t y = 0; y < dh; ++y) {
        float* d = dst + size_t(y) * dw * 4;
        std::fill(d, d + size_t(dw) * 4, 0.f);
        const float* w = &fy.weights[size_t(y) * fy.maxTaps];
        for (int32_t k = 0; k < fy.count[y]; ++k) {
            const float* t = tmp.data() + size_t(fy.start[y] + k) * dw * 4;
            for (int32_t i = 0; i < dw * 4; ++i)
                d[i] += w[k] * t[i];
        }
    }
}

namespace {

// Integer weights summing to 1 << 14.
struct IntFilter {
    std::vector<int32_t> start, count;
    std::vector<int16_t> weights;
    int32_t maxTaps;
};

IntFilter ToInt(const Filter& f)
{
    IntFilter g{f.start, f.count, std::vector<int16_t>(f.weights.size()), f.maxTaps};
    for (size_t i = 0; i < f.start.size(); ++i) {
        int32_t sum = 0, big = 0;
        for (int32_t k = 0; k < f.count[i]; ++k) {
            const int16_t v = int16_t(std::lround(f.weights[i * f.maxTaps + k] * 16384.0));
            g.weights[i * f.maxTaps + k] = v;
            sum += v;
            if (v > g.weights[i * f.maxTaps + big])
                big = k;
        }
        g.weights[i * f.maxTaps + big] = int16_t(g.weights[i * f.maxTaps + big] + (16384 - sum));
    }
    return g;
}

// Source lines combined down into one line at 64 times the code. Each
// product is truncated on its own, which keeps it in 16-bit lanes; the
// loss is under a tenth of a code value.
PXR_HOT_BODY void CombineDownBody(const uint8_t* const* rows, const int16_t* w, int32_t taps, int32_t n,
                                  uint16_t* __restrict out)
{
    auto term = [](uint8_t v, uint16_t weight) { return uint16_t((uint32_t(v << 8) * weight) >> 16); };
    if (taps == 1) {
        const uint8_t* __restrict a = rows[0];
        for (int32_t i = 0; i < n; ++i)
            out[i] = uint16_t(a[i] << 6);
        return;
    }
    if (taps == 2) {
        const uint8_t* __restrict a = rows[0];
        const uint8_t* __restrict b = rows[1];
        const uint16_t wa = uint16_t(w[0]), wb = uint16_t(w[1]);
        for (int32_t i = 0; i < n; ++i)
            out[i] = uint16_t(term(a[i], wa) + term(b[i], wb));
        return;
    }
    if (taps == 3) {
        const uint8_t* __restrict a = rows[0];
        const uint8_t* __restrict b = rows[1];
        const uint8_t* __restrict c = rows[2];
        const uint16_t wa = uint16_t(w[0]), wb = uint16_t(w[1]), wc = uint16_t(w[2]);
        for (int32_t i = 0; i < n; ++i)
            out[i] = uint16_t(term(a[i], wa) + term(b[i], wb) + term(c[i], wc));
        return;
    }
    for (int32_t i = 0; i < n; ++i)
        out[i] = term(rows[0][i], uint16_t(w[0]));
    for (int32_t k = 1; k < taps; ++k) {
        const uint8_t* __restrict r = rows[k];
        const uint16_t wk = uint16_t(w[k]);
        for (int32_t i = 0; i < n; ++i)
            out[i] = uint16_t(out[i] + term(r[i], wk));
    }
}
PXR_HOT_ROW(CombineDown)

// Across weights for a combined line: taps rounded up to an even count,
// zero past each output's own.
struct AcrossFilter {
    std::vector<int32_t> start;
    std::vector<int16_t> weights; // taps per output
    int32_t taps;
};

AcrossFilter MakeAcross(const IntFilter& f)
{
    const int32_t used = *std::max_element(f.count.begin(), f.count.end());
    AcrossFilter a{f.start, std::vector<int16_t>(f.start.size() * size_t(used + (used & 1)), 0), used + (used & 1)};
    for (size_t x = 0; x < f.start.size(); ++x)
        for (int32_t k = 0; k < f.count[x]; ++k)
            a.weights[x * a.taps + k] = f.weights[x * f.maxTaps + k];
    return a;
}

// Outputs [from, to) of one line; the line has taps pixels of slack.
void AcrossPortable(const uint16_t* __restrict s, const AcrossFilter& f, int32_t from, int32_t to,
                    uint8_t* __restrict d)
{
    for (int32_t x = from; x < to; ++x) {
        const uint16_t* p = s + f.start[x] * 4;
        const int16_t* w = &f.weights[size_t(x) * f.taps];
        int32_t acc[4] = {1 << 19, 1 << 19, 1 << 19, 1 << 19};
        for (int32_t k = 0; k < f.taps; ++k)
            for (int c = 0; c < 4; ++c)
                acc[c] += w[k] * p[k * 4 + c];
        for (int c = 0; c < 4; ++c)
            d[x * 4 + c] = uint8_t(std::min(acc[c] >> 20, 255));
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Eight outputs per step: output q and q + 4 share a vector, each lane
// multiplying a pair of input pixels by a pair of weights (channels
// interleaved so one multiply-add sums a pair per channel).
class AcrossAvx2 {
public:
    explicit AcrossAvx2(const AcrossFilter& f) : mF(f), mGroups(int32_t(f.start.size()) / 8)
    {
        const int32_t pairs = f.taps / 2;
        mWeights.resize(size_t(mGroups) * pairs * 4 * 8);
        for (int32_t g = 0; g < mGroups; ++g)
            for (int32_t j = 0; j < pairs; ++j)
                for (int q = 0; q < 4; ++q)
                    for (int lane = 0; lane < 2; ++lane) {
                        const int32_t x = 8 * g + q + 4 * lane;
                        const uint16_t w0 = uint16_t(f.weights[size_t(x) * f.taps + 2 * j]);
                        const uint16_t w1 = uint16_t(f.weights[size_t(x) * f.taps + 2 * j + 1]);
                        int32_t* v = &mWeights[((size_t(g) * 4 + q) * pairs + j) * 8 + lane * 4];
                        std::fill(v, v + 4, int32_t(uint32_t(w0) | uint32_t(w1) << 16));
                    }
    }
    int32_t Whole() const { return 8 * mGroups; }
    __attribute__((target("avx2"))) void Run(const uint16_t* s, uint8_t* d) const
    {
        const int32_t pairs = mF.taps / 2;
        const __m256i inter = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3,
                                               10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
        const __m256i round = _mm256_set1_epi32(1 << 19);
        const int32_t* start = mF.start.data();
        const __m256i* w = reinterpret_cast<const __m256i*>(mWeights.data());
        for (int32_t g = 0; g < mGroups; ++g, start += 8, d += 32) {
            __m256i acc[4];
            for (int q = 0; q < 4; ++q) {
                const uint16_t* a = s + start[q] * 4;
                const uint16_t* b = s + start[q + 4] * 4;
                acc[q] = round;
                for (int32_t j = 0; j < pairs; ++j, ++w) {
                    const __m256i v = _mm256_inserti128_si256(
                        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8 * j))),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8 * j)), 1);
                    acc[q] = _mm256_add_epi32(acc[q],
                                              _mm256_madd_epi16(_mm256_shuffle_epi8(v, inter), _mm256_loadu_si256(w)));
                }
            }
            const __m256i lo = _mm256_packs_epi32(_mm256_srai_epi32(acc[0], 20), _mm256_srai_epi32(acc[1], 20));
            const __m256i hi = _mm256_packs_epi32(_mm256_srai_epi32(acc[2], 20), _mm256_srai_epi32(acc[3], 20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_packus_epi16(lo, hi));
        }
    }

private:
    const AcrossFilter& mF;
    const int32_t mGroups;
    std::vector<int32_t> mWeights;
};

bool HasAvx2()
{
    __builtin_cpu_init();
    return qvt::CpuAllows(qvt::CpuLevel::Avx2) && __builtin_cpu_supports("avx2");
}
const bool kHasAvx2 = HasAvx2();
#endif

} // namespace

namespace {

// The source rows an output row is made from.
class RowWindow {
public:
    virtual ~RowWindow() = default;
    // Rows [from, to) made ready; the first of them, the rest a step apart.
    virtual const uint8_t* Rows(int32_t from, int32_t to) = 0;
    virtual ptrdiff_t Step() const = 0;
};

class PictureRows : public RowWindow {
public:
    explicit PictureRows(const Picture& p) : mP(p) {}
    const uint8_t* Rows(int32_t from, int32_t) override { return mP.Row(from); }
    ptrdiff_t Step() const override { return mP.rowBytes; }

private:
    const Picture& mP;
};

// A 4:2:0 picture converted into four-byte rows a band at a time. The
// converter takes ranges of rows from multiples of four; its row pairs
// (2j+1, 2j+2) share chroma rows, so a range [a, b) past the top may leave
// row a to the range before it and write row b too (rows a, a + 1 and b,
// b + 1 with chroma per field, each field paired so). A band therefore
// starts two rows or more above the first row it must give, and the rows
// kept for the next output rows (with the two after them) move to the
// front before the next band.
class PlanarBands : public RowWindow {
public:
    static constexpr int32_t kBand = 32;
    PlanarBands(const Picture& src, const FormatInfo& out, int32_t maxTaps, bool interpolate,
                std::vector<uint8_t>& buffer)
        : mSrc(src), mInterp(interpolate), mRowBytes(ptrdiff_t(src.width) * 4), mBuffer(buffer)
    {
        mBand.info = out;
        mBand.width = src.width;
        mBand.height = src.height;
        mBand.rowBytes = int32_t(mRowBytes);
        const size_t capacity = size_t(std::max(kBand, maxTaps + 5) + 6);
        if (mBuffer.size() < capacity * size_t(mRowBytes))
            mBuffer.resize(capacity * size_t(mRowBytes));
    }
    const uint8_t* Rows(int32_t from, int32_t to) override
    {
        if (from < mFirst || to > mEnd) {
            const int32_t first = from >= 2 ? (from - 2) / 4 * 4 : 0;
            const bool keep = from >= mFirst && first < mEnd;
            if (keep && first > mFirst)
                std::memmove(mBuffer.data(), Row(first),
                             size_t(std::min(mEnd + 2, mSrc.height) - first) * size_t(mRowBytes));
            const int32_t begin = keep ? mEnd : first;
            const int32_t end = std::min(mSrc.height, (std::max(to, first + kBand) + 3) / 4 * 4);
            mFirst = first;
            mEnd = end;
            // The band picture's rows lie at their picture row less first.
            Picture band = mBand;
            band.base = mBuffer.data() - ptrdiff_t(first) * mRowBytes;
            Planar420ToRgb(mSrc, band, mInterp, begin, end, false);
        }
        return Row(from);
    }
    ptrdiff_t Step() const override { return mRowBytes; }

private:
    uint8_t* Row(int32_t y) { return mBuffer.data() + ptrdiff_t(y - mFirst) * mRowBytes; }

    const Picture& mSrc;
    const bool mInterp;
    const ptrdiff_t mRowBytes;
    std::vector<uint8_t>& mBuffer;
    Picture mBand{};
    int32_t mFirst = 0, mEnd = 0; // rows [mFirst, mEnd) are in the buffer
};

bool ScaleRows(RowWindow& window, int32_t srcWidth, const IntFilter& fy, const Picture& dst, int32_t quality)
{
    const AcrossFilter fx = MakeAcross(ToInt(BuildFilter(srcWidth, dst.width, quality)));
    std::vector<uint16_t> line((size_t(srcWidth) + fx.taps) * 4, 0);
    std::vector<const uint8_t*> rows(fy.maxTaps);
#if defined(__x86_64__) || defined(__i386__)
    const AcrossAvx2 simd(fx);
    const int32_t whole = kHasAvx2 ? simd.Whole() : 0;
#else
    const int32_t whole = 0;
#endif
    const ptrdiff_t step = window.Step();
    for (int32_t y = 0; y < dst.height; ++y) {
        const uint8_t* first = window.Rows(fy.start[y], fy.start[y] + fy.count[y]);
        for (int32_t k = 0; k < fy.count[y]; ++k)
            rows[k] = first + ptrdiff_t(k) * step;
        CombineDown(rows.data(), &fy.weights[size_t(y) * fy.maxTaps], fy.count[y], srcWidth * 4, line.data());
#if defined(__x86_64__) || defined(__i386__)
        if (whole)
            simd.Run(line.data(), dst.Row(y));
#endif
        AcrossPortable(line.data(), fx, whole, dst.width, dst.Row(y));
    }
    return true;
}

} // namespace

bool FastScale(const Picture& src, const Picture& dst, int32_t quality)
{
    if (src.info.depth != Depth::U8 || dst.info.depth != Depth::U8 || src.info.bytesPerPixel != 4 ||
        dst.info.bytesPerPixel != 4 || src.info.layout != dst.info.layout || src.info.bt709 != dst.info.bt709)
        return false;
    const IntFilter fy = ToInt(BuildFilter(src.height, dst.height, quality));
    PictureRows window(src);
    return ScaleRows(window, src.width, fy, dst, quality);
}

bool FastScalePlanar420(const Picture& src, const Picture& dst, int32_t quality)
{
    if (src.info.layout != Layout::Planar420 || src.info.depth != Depth::U8 || dst.info.depth != Depth::U8 ||
        dst.info.bytesPerPixel != 4 || !HasFastPath(src, dst))
        return false;
    const IntFilter fy = ToInt(BuildFilter(src.height, dst.height, quality));
    // Kept by the thread for its next frame: a band of a 1080-line frame is
    // a quarter of a megabyte.
    thread_local std::vector<uint8_t> buffer;
    PlanarBands window(src, dst.info, fy.maxTaps, quality >= 3, buffer);
    ScaleRows(window, src.width, fy, dst, quality);
    // A very large source does not keep its band buffer.
    if (buffer.size() > (size_t(16) << 20))
        std::vector<uint8_t>().swap(buffer);
    return true;
}

} // namespace pxr

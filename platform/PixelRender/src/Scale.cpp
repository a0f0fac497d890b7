#include "Scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Formats.h"

#define PXR_HOT __attribute__((target_clones("avx2", "default")))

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

// One source line scaled across, kept with six fraction bits.
PXR_HOT void ScaleLine(const uint8_t* __restrict s, int32_t dw, const IntFilter& f, uint16_t* __restrict out)
{
    for (int32_t x = 0; x < dw; ++x) {
        const uint8_t* p = s + f.start[x] * 4;
        const int16_t* w = &f.weights[size_t(x) * f.maxTaps];
        int32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
        for (int32_t k = 0; k < f.count[x]; ++k) {
            a0 += w[k] * p[k * 4 + 0];
            a1 += w[k] * p[k * 4 + 1];
            a2 += w[k] * p[k * 4 + 2];
            a3 += w[k] * p[k * 4 + 3];
        }
        out[x * 4 + 0] = uint16_t((a0 + 128) >> 8);
        out[x * 4 + 1] = uint16_t((a1 + 128) >> 8);
        out[x * 4 + 2] = uint16_t((a2 + 128) >> 8);
        out[x * 4 + 3] = uint16_t((a3 + 128) >> 8);
    }
}

PXR_HOT void CombineLines(const uint16_t* const* lines, const int16_t* w, int32_t taps, int32_t n,
                          uint8_t* __restrict d)
{
    if (taps == 1) {
        const uint16_t* a = lines[0];
        for (int32_t i = 0; i < n; ++i)
            d[i] = uint8_t((a[i] + 32) >> 6);
        return;
    }
    if (taps == 2) {
        const uint16_t* __restrict a = lines[0];
        const uint16_t* __restrict b = lines[1];
        const int32_t wa = w[0], wb = w[1];
        for (int32_t i = 0; i < n; ++i)
            d[i] = uint8_t((wa * a[i] + wb * b[i] + (1 << 19)) >> 20);
        return;
    }
    if (taps == 3) {
        const uint16_t* __restrict a = lines[0];
        const uint16_t* __restrict b = lines[1];
        const uint16_t* __restrict c = lines[2];
        const int32_t wa = w[0], wb = w[1], wc = w[2];
        for (int32_t i = 0; i < n; ++i)
            d[i] = uint8_t((wa * a[i] + wb * b[i] + wc * c[i] + (1 << 19)) >> 20);
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        int32_t acc = 1 << 19;
        for (int32_t k = 0; k < taps; ++k)
            acc += w[k] * lines[k][i];
        d[i] = uint8_t(std::min(acc >> 20, 255));
    }
}

} // namespace

bool FastScale(const Picture& src, const Picture& dst, int32_t quality)
{
    if (src.info.depth != Depth::U8 || dst.info.depth != Depth::U8 || src.info.bytesPerPixel != 4 ||
        dst.info.bytesPerPixel != 4 || src.info.layout != dst.info.layout || src.info.bt709 != dst.info.bt709)
        return false;
    const IntFilter fx = ToInt(BuildFilter(src.width, dst.width, quality));
    const IntFilter fy = ToInt(BuildFilter(src.height, dst.height, quality));
    const int32_t ring = fy.maxTaps + 1;
    std::vector<uint16_t> lines(size_t(ring) * dst.width * 4);
    std::vector<int32_t> held(ring, -1);
    std::vector<const uint16_t*> ptrs(fy.maxTaps);
    for (int32_t y = 0; y < dst.height; ++y) {
        for (int32_t k = 0; k < fy.count[y]; ++k) {
            const int32_t sy = fy.start[y] + k;
            const int32_t slot = sy % ring;
            uint16_t* line = lines.data() + size_t(slot) * dst.width * 4;
            if (held[slot] != sy) {
                ScaleLine(src.Row(sy), dst.width, fx, line);
                held[slot] = sy;
            }
            ptrs[k] = line;
        }
        CombineLines(ptrs.data(), &fy.weights[size_t(y) * fy.maxTaps], fy.count[y], dst.width * 4, dst.Row(y));
    }
    return true;
}

} // namespace pxr

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Formats.h"

// Clone resolvers run while libraries are relocated, before the thread
// sanitizer has started, so its builds use the default form only.
#if defined(__SANITIZE_THREAD__)
#define PXR_HOT
#else
#define PXR_HOT __attribute__((target_clones("avx2", "default")))
#endif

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
PXR_HOT void BoxLine(uint8_t* line, int32_t n, ptrdiff_t step, int32_t r, int32_t channels, bool normalise,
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

} // namespace

extern "C" {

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

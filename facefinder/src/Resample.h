// Affine resampling of any input layout into an interleaved 8-bit image,
// and the rotated crops built on it.
#pragma once

#include "Core.h"
#include "FaceFinder/FaceFinder.h"
#include <vector>

namespace FaceFinder {

// (x, y) maps to (a x + c y + e, b x + d y + f).
struct AffineMatrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    RealPoint apply(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
};

struct RealRect {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// Interleaved 8-bit image; planar sources land in plane order.
struct Image8 {
    Image8() = default;
    Image8(int w, int h, int ch) : width(w), height(h), channels(ch), data(static_cast<std::size_t>(w) * h * ch, 0) {}
    std::uint8_t* pixel(int x, int y) { return data.data() + (static_cast<std::size_t>(y) * width + x) * channels; }
    const std::uint8_t* pixel(int x, int y) const
    {
        return data.data() + (static_cast<std::size_t>(y) * width + x) * channels;
    }
    int width = 0;
    int height = 0;
    int channels = 1;
    std::vector<std::uint8_t> data;
};

enum SamplingMethod { kNearest = 0, kBilinear = 1, kBicubic = 2 };

// Channels a crop of this view has: 1, 3 or 4.
int cropChannels(const InputImageView& view);

bool invertAffine(const AffineMatrix& m, AffineMatrix& inverse);
// The cubic B-spline through the process-wide 1000-entry table.
double bicubicKernel(double t);
// Throws "not invertible" or "unsupported sampling method"; the destination
// is then untouched.
void resampleAffine(const InputImageView& src, Image8& dst, const AffineMatrix& m, const std::uint8_t* fill,
                    int method);
void extractRotatedRegion(const InputImageView& src, Image8& dst, const RealRect& rect, double angle, int method);
void extractRotatedRegion(const InputImageView& src, Image8& dst, const IntRect& rect, double angle, int method);

} // namespace FaceFinder

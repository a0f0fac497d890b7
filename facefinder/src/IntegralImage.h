// Summed-area tables of a gray image and the Haar features evaluated on them.
#pragma once

#include "Core.h"
#include "FaceFinder/FaceFinder.h"
#include "ScaleDomain.h"
#include <cstddef>
#include <vector>

namespace FaceFinder {

// Tables with one row and column more than the image. An object can be rebuilt for another image;
// storage of the right length is kept.
class CTIntegralImage : public AFRefCounted {
public:
    void build(const InputImageView& view);
    // One 8-bit channel of an interleaved image.
    void buildFromChannel(std::int32_t width, std::int32_t height, std::ptrdiff_t rowStep, std::ptrdiff_t pixelStep,
                          const std::uint8_t* first);
    // Table dimensions, not image dimensions: a 640 x 480 image gives 641 x 481. The x value is
    // the stride to use with evaluateFeature.
    IntPoint size() const { return {_cols, _rows}; }

    // Element (x, y) at y * (W + 1) + x.
    std::vector<std::uint32_t> sum;
    // Squares are summed in doubles because they soon outgrow 32 bits: at 255 * 255 = 65025 per
    // white pixel, about 66,000 pixels are enough.
    std::vector<double> sumSq;

    // Rectangle sums of w x h pixels at (x, y).
    std::uint32_t rectSum(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) const;
    double rectSumSq(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) const;

    // grayAt(y) returns a reader for row y, and that reader returns the gray value at a given x.
    template <class GrayAt>
    void buildWith(std::int32_t width, std::int32_t height, GrayAt grayAt);

private:
    void reshape(std::int32_t width, std::int32_t height);
    std::int32_t _cols = 0;
    std::int32_t _rows = 0;
};

// Gray value rules shared by the integral image and the tests.
inline std::uint32_t luminance(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    // The weights add up to 16384, or 2^14, so gray input keeps its value: 255 for all three gives
    // 255 again. Adding 8192 rounds to nearest.
    return (4915 * r + 9667 * g + 1802 * b + 8192) >> 14;
}
inline std::uint32_t mul8(std::uint32_t c, std::uint32_t a)
{
    // Product of two 8-bit values divided by 255 with rounding, without a division. 255 and 255
    // give 255; 100 and 128 give 12928, then (12928 + 50) >> 8 = 50.
    std::uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
}

// A feature in window units as it stands in the model. The defaults are deliberately unusable: the
// rectangle is inside out, and type -1 matches no shape.
struct FeatureParams {
    float alpha = -1.0f;
    float threshold = -1.0f;
    std::int32_t parity = 0;
    IntRect bounds{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};
    std::int32_t type = -1;
    float rejectT = -1.0f;

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
};

// A feature at one scale, reduced to a grid of corners. Columns are x0 and x0 + colOffset[j], rows
// are rowY[r] from the window's top, and rowPattern[r] selects the weights. At most six rows and
// six columns fit.
struct CompiledFeature {
    std::int32_t x0 = 0;
    float alpha = 0.0f;
    float scaledThreshold = 0.0f;
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    std::int32_t colOffset[5] = {};
    std::int32_t rowY[6] = {};
    std::int32_t rowPattern[6] = {};
};

constexpr int kRowPatternCount = 22;
extern const int kRowPatternN[kRowPatternCount + 1];
extern const int kRowPatternW[kRowPatternCount + 1][6];

// Returns false when a check failed (the notice has been written); such a
// feature must not be evaluated.
bool compileFeature(CompiledFeature& out, float alpha, float threshold, IntRect bounds, std::int32_t type,
                    std::int32_t parity, const CTRestrictedBounds& scaleContext, std::int32_t quarterTurns,
                    IntPoint winSize);
// Changes f in place, also when it returns false, so a failed feature has to be discarded. width
// is the window width at the feature's scale.
bool mirrorFeature(CompiledFeature& f, std::int32_t width);
int findRowPattern(int n, const int* weights);
std::int32_t evaluateFeature(const CompiledFeature& f, const std::uint32_t* origin, std::int32_t stride);

using PatternSumFn = std::int32_t (*)(const std::uint32_t* c, const std::int32_t* off);
using PatternSumRunFn = void (*)(const std::int32_t* links, std::int32_t count, std::int32_t step,
                                 const std::uint32_t* c, std::int32_t* out, const std::int32_t* off);
extern const PatternSumFn patternSum[kRowPatternCount];
extern const PatternSumRunFn patternSumRun[kRowPatternCount];
extern const PatternSumRunFn patternSumRunAdd[kRowPatternCount];

// Index of the type in the view variant, 0 to 7.
inline int viewType(const InputImageView& v) { return static_cast<int>(v.index()); }
std::ptrdiff_t viewWidth(const InputImageView& v);
std::ptrdiff_t viewHeight(const InputImageView& v);

template <class GrayAt>
void CTIntegralImage::buildWith(std::int32_t width, std::int32_t height, GrayAt grayAt)
{
    // Sizes the storage first: the pointers below would dangle if the vectors were reallocated
    // after they were taken.
    reshape(width, height);
    const std::int32_t stride = width + 1;
    std::uint32_t* s = sum.data();
    double* q = sumSq.data();
    for (std::int32_t i = 1; i <= height; ++i) {
        std::uint32_t* row = s + static_cast<std::ptrdiff_t>(i) * stride;
        std::uint32_t* up = row - stride;
        double* qrow = q + static_cast<std::ptrdiff_t>(i) * stride;
        double* qup = qrow - stride;
        // Column 0 is written for each row because reused storage may hold old sums there.
        row[0] = 0;
        qrow[0] = 0.0;
        auto gray = grayAt(i - 1);
        for (std::int32_t j = 0; j < width; ++j) {
            const std::uint32_t v = gray(j);
            // Pixel plus the sums above and to the left, minus the part counted twice. An
            // intermediate wrap past 32 bits cancels out.
            row[j + 1] = v + up[j + 1] + row[j] - up[j];
            qrow[j + 1] = static_cast<double>(static_cast<std::int32_t>(v * v)) - qup[j] + qup[j + 1] + qrow[j];
        }
    }
}

} // namespace FaceFinder

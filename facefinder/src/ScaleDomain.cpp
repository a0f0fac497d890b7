/*
 * Builds the scale lists of a search, converts window sizes and rectangles from scale 1 to a
 * chosen scale, and spaces the windows. A sampling function needs its scale domain, and whatever
 * its getStep reads, set before buildProgressTable runs, since the table is not refreshed by later
 * changes. The last two functions stand apart and grow and shift a rectangle in proportion to its
 * own size.
 */
#include "ScaleDomain.h"

#include <algorithm>
#include <cmath>

namespace FaceFinder {

CScaleDomain::CScaleDomain()
{
    const double ratio = std::pow(2.0, 0.2);
    double f = 1.0;
    for (int i = 0; i <= 20; ++i) {
        scales.push_back(f);
        f *= ratio;
    }
}

CScaleDomain::CScaleDomain(double step, std::uint64_t count) : numScales(count), scaleStep(step)
{
    double f = 1.0;
    for (std::uint64_t i = 0; i < count; ++i) {
        scales.push_back(f);
        f *= step;
    }
}

CScaleDomain::CScaleDomain(double factor) { scales.push_back(factor * 0.25); }

// The scales must ascend for the binary search. A tie takes the larger scale. With scales 1 and
// 1.25 and f 1.1, n is 1, 0.15 exceeds 0.1, and the result is 0.
std::size_t CScaleDomain::nearestScaleIndex(double f) const
{
    if (scales.empty())
        return 0;
    std::size_t n = static_cast<std::size_t>(std::lower_bound(scales.begin(), scales.end(), f) - scales.begin());
    if (n >= scales.size())
        return scales.size() - 1;
    if (n == 0)
        return 0;
    return (scales[n] - f) > (f - scales[n - 1]) ? n - 1 : n;
}

IntPoint CTRestrictedBounds::scaledSize(IntPoint size) const
{
    const double s = scale();
    return {roundHalfAway(size.x * s), roundHalfAway(size.y * s)};
}

IntPoint CTRestrictedBounds::scaledExtent(IntPoint size) const
{
    const double s = scale();
    return {roundUp(size.x * s), roundUp(size.y * s)};
}

// Edges are rounded, not the width, so rectangles sharing an edge still share it. At scale 1.25, x
// from 2 to 4 becomes 3 to 5.
IntRect CTRestrictedBounds::scaledRect(IntRect r) const
{
    const double s = scale();
    return {roundHalfAway(r.xMin * s), roundHalfAway(r.yMin * s), roundHalfAway(r.xMax * s), roundHalfAway(r.yMax * s)};
}

IntRect CTRestrictedBounds::windowRect() const
{
    IntPoint s = scaledSize(winSize);
    return {position.x, position.y, position.x + s.x, position.y + s.y};
}

RealPoint CSamplingFn::getNormalizedStep() const { raise("bad type"); }
IntPoint CSamplingFn::getSamplingDepth() const { raise("bad type"); }

IntPoint CExhaustiveSamplingFn::getStep(const CTRestrictedBounds&) const { return {1, 1}; }

IntPoint CFixedSamplingFn::getStep(const CTRestrictedBounds& w) const
{
    const double s = w.scale();
    IntPoint step{roundHalfAway(normalizedStep.x * s), roundHalfAway(normalizedStep.y * s)};
    // A step of 0 would divide by zero in buildProgressTable.
    step.x = std::max(step.x, 1);
    step.y = std::max(step.y, 1);
    return step;
}

IntPoint CAdaptiveSamplingFn::getStep(const CTRestrictedBounds& w) const
{
    const double s = w.scale();
    auto one = [s](std::int32_t size, std::int32_t depth) {
        if (depth == 0 || size == 0)
            return 1;
        // Size 640, depth 80 and scale 1.25 give a step of 10.
        return std::max(roundHalfAway(static_cast<double>(size) / depth * s), 1);
    };
    return {one(imageSize.x, samplingDepth.x), one(imageSize.y, samplingDepth.y)};
}

// Entry k ends as the share of window positions at scale k and after, counted on a nominal 1000 x
// 1000 image. The extra last entry stays 0 and starts the backward sum.
void CSamplingFn::buildProgressTable()
{
    const CScaleDomain& d = deref(scaleDomain);
    const std::size_t n = d.scales.size();
    progressTable.assign(n + 1, 0.0);
    for (std::size_t k = n; k-- > 0;) {
        CTRestrictedBounds w(d, k);
        IntPoint step = getStep(w);
        IntPoint e = w.scaledExtent(winSize);
        std::int64_t spanX = 1000 - static_cast<std::int64_t>(e.x);
        std::int64_t spanY = 1000 - static_cast<std::int64_t>(e.y);
        double count = 0.0;
        if (spanX >= 0 && spanY >= 0) {
            // Whole window positions along each axis.
            const std::int64_t positions = (spanY / step.y + 1) * (spanX / step.x + 1);
            count = static_cast<double>(positions);
        }
        progressTable[k] = count + progressTable[k + 1];
    }
    // If no window fits at any scale, the table stays all 0.
    if (progressTable[0] != 0.0) {
        const double inv = 1.0 / progressTable[0];
        for (double& v : progressTable)
            v *= inv;
    }
}

Ref<CSamplingFn> makeSamplingFn(int type, IntPoint winSize)
{
    switch (type) {
    case 0: return Ref<CSamplingFn>(new CExhaustiveSamplingFn(winSize));
    case 1: return Ref<CSamplingFn>(new CFixedSamplingFn(winSize));
    case 2: return Ref<CSamplingFn>(new CAdaptiveSamplingFn(winSize));
    default: return {};
    }
}

// Each side moves out by zoom times the size, then the whole rectangle shifts. For (0, 0, 22, 22),
// zoom 0.4 and t.y -0.3333333, dy is 9 and ty is -7, so y runs from -16 to 24.
IntRect mapToOutputRect(const IntRect& r, double zoom, RealPoint t)
{
    const std::int32_t w = r.xMax - r.xMin;
    const std::int32_t h = r.yMax - r.yMin;
    const std::int32_t dx = roundHalfAway(w * zoom);
    const std::int32_t dy = roundHalfAway(h * zoom);
    const std::int32_t tx = roundHalfAway(w * t.x);
    const std::int32_t ty = roundHalfAway(h * t.y);
    return {r.xMin - dx + tx, r.yMin - dy + ty, r.xMax + dx + tx, r.yMax + dy + ty};
}

// Only exact window sizes match; others keep zoom 0.4 without a shift.
void defaultOutputMapping(IntPoint win, double& zoom, RealPoint& translation)
{
    zoom = 0.4;
    translation = {0.0, 0.0};
    if (win.x == 22 && win.y == 22) {
        zoom = 0.4;
        translation = {0.0, -0.3333333};
    } else if (win.x == 24 && win.y == 32) {
        zoom = 0.5;
    } else if (win.x == 32 && win.y == 32) {
        zoom = 0.3;
    }
}

} // namespace FaceFinder

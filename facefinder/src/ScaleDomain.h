// Scale lists, window records and the sampling functions that space the
// windows of a search.
#pragma once

#include "Core.h"
#include <cstddef>
#include <vector>

namespace FaceFinder {

class CScaleDomain : public AFRefCounted {
public:
    // 21 factors from 1 to 16, 2^0.2 apart.
    CScaleDomain();
    CScaleDomain(double scaleStep, std::uint64_t numScales);
    // A single factor of factor / 4; only used to seed work records.
    explicit CScaleDomain(double factor);

    std::size_t nearestScaleIndex(double factor) const;

    std::vector<double> scales;
    std::uint64_t numScales = 0;
    double scaleStep = 0.0;
};

// One window: a copy of the domain, the scale, the window size at scale 1
// and the top-left position in integral-image pixels.
struct CTRestrictedBounds {
    CTRestrictedBounds() : domain(0.0) {}
    CTRestrictedBounds(const CScaleDomain& d, std::uint64_t index, IntPoint win = {}, IntPoint pos = {})
        : domain(d), scaleIndex(index), winSize(win), position(pos)
    {
    }

    double scale() const { return domain.scales[scaleIndex]; }
    IntPoint scaledSize(IntPoint size) const;
    IntPoint scaledExtent(IntPoint size) const;
    IntRect scaledRect(IntRect r) const;
    IntRect windowRect() const;

    CScaleDomain domain;
    std::uint64_t scaleIndex = 0;
    IntPoint winSize;
    IntPoint position;
};

class CSamplingFn : public AFRefCounted {
public:
    explicit CSamplingFn(IntPoint win) : winSize(win) {}
    virtual void setImageSize(IntPoint size) { imageSize = size; }
    virtual int getType() const = 0;
    virtual RealPoint getNormalizedStep() const;
    virtual IntPoint getSamplingDepth() const;
    virtual IntPoint getStep(const CTRestrictedBounds& window) const = 0;
    void buildProgressTable();

    IntPoint winSize;
    Ref<CScaleDomain> scaleDomain;
    IntPoint imageSize;
    std::vector<double> progressTable;
};

class CExhaustiveSamplingFn : public CSamplingFn {
public:
    using CSamplingFn::CSamplingFn;
    int getType() const override { return 0; }
    IntPoint getStep(const CTRestrictedBounds& window) const override;
};

class CFixedSamplingFn : public CSamplingFn {
public:
    using CSamplingFn::CSamplingFn;
    int getType() const override { return 1; }
    RealPoint getNormalizedStep() const override { return normalizedStep; }
    IntPoint getStep(const CTRestrictedBounds& window) const override;
    RealPoint normalizedStep;
};

class CAdaptiveSamplingFn : public CSamplingFn {
public:
    using CSamplingFn::CSamplingFn;
    int getType() const override { return 2; }
    IntPoint getSamplingDepth() const override { return samplingDepth; }
    IntPoint getStep(const CTRestrictedBounds& window) const override;
    IntPoint samplingDepth;
};

// 0 exhaustive, 1 fixed, 2 adaptive; none for other types.
Ref<CSamplingFn> makeSamplingFn(int type, IntPoint winSize);

IntRect mapToOutputRect(const IntRect& r, double outputZoom, RealPoint outputTranslation);
void defaultOutputMapping(IntPoint winSize, double& outputZoom, RealPoint& outputTranslation);

} // namespace FaceFinder

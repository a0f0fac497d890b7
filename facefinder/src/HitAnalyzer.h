// Refinement of a found object: a coarse-to-fine position search at its own
// scale, then rotated and zoomed views of its surroundings.
#pragma once

#include "Classifier.h"
#include "Hits.h"
#include "IntegralImage.h"

namespace FaceFinder {

class CHitAnalyzer {
public:
    void setClassifier(const Ref<CTIntegralClassifier>& c)
    {
        classifier = c;
        active = true;
    }
    void refineHit(const InputImageView& view, const CTIntegralImage& image, Hit& hit, IntPoint step) const;
    void refinePosition(const CTIntegralImage& image, Hit& hit, const CTRestrictedBounds& window, IntPoint step) const;
    bool searchRotatedZoomed(const InputImageView& view, double angle, double zoom, Hit& hit) const;

    // Offsets of the coarse-to-fine rounds for a sampling step: (8, 8) gives
    // 2, 1, 1; (1, 1) none.
    static std::vector<IntPoint> positionOffsets(IntPoint step);
    // Angles and zooms in the order the views are tried, (0, 1) left out.
    std::vector<std::pair<double, double>> viewOrder() const;

    Ref<CTIntegralClassifier> classifier;
    double rotAngle = 0.0;
    double scaleStep = 0.0;
    std::int32_t numRotSteps = 0;
    std::int32_t numScaleSteps = 0;
    bool active = false;
    IntPoint rotContext{5, 5};

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
};

} // namespace FaceFinder

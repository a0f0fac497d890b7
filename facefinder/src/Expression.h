// Eyes-open rating of a found face by a small cascade of its own.
#pragma once

#include "Classifier.h"
#include "Hits.h"

namespace FaceFinder {

class CExpressionAnalyzer {
public:
    // 0 without a classifier or for a face too small for its window.
    double eyesOpenScore(const InputImageView& view, const Hit& hit) const;

    Ref<CTIntegralClassifier> eyesOpenClassifier;
    IntPoint winSize;
    IntPoint eyeClassifierWinSize;

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
};

} // namespace FaceFinder

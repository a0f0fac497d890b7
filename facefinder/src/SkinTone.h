// Skin-tone test of a classifier: chromaticity at sample points of the
// classifier window, turned into log-likelihoods and summed.
#pragma once

#include "Core.h"
#include "FaceFinder/FaceFinder.h"
#include "Hits.h"
#include <vector>

namespace FaceFinder {

struct CSkinToneSample {
    IntPoint p;
    RealPoint mean;
    RealPoint std;
    float step = 0.0f;
    std::vector<float> logLikelihood;

    // Table value for a pixel of red, green and blue.
    float logLikelihoodAt(std::uint32_t r, std::uint32_t g, std::uint32_t b) const;

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
};

class CSkinToneAnalyzer {
public:
    // 0 without samples or with weight 0; crop failures propagate.
    float skinScore(const InputImageView& view, const Hit& hit) const;

    std::vector<CSkinToneSample> skinSamples;
    IntPoint winSize;
    std::int32_t numToDiscard = 0;
    double offset = 0.0;
    double weight = 0.0;

    template <class Archive>
    void serialize(Archive& ar, unsigned version);
};

} // namespace FaceFinder

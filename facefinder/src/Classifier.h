// The soft cascade of Haar features: variance gate, single-window and run
// evaluation, and the body of the parallel row search.
#pragma once

#include "Core.h"
#include "ForkJoinOrder.h"
#include "IntegralImage.h"
#include "ScaleDomain.h"
#include "SkinTone.h"
#include <boost/function.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include <vector>

namespace FaceFinder {

using HitCallback = boost::function<void(float, const CTRestrictedBounds&, int)>;

struct SearchState {
    CScaleDomain domain{0.0};
    std::uint64_t scaleIndex = 0;
    const CTIntegralImage* integralImage = nullptr;
    IntPoint step;
    float acceptT = 0.0f;
    HitCallback hitCallback;
    std::int32_t classifierIndex = -1;
};

struct RawHit {
    float score = 0.0f;
    CTRestrictedBounds window;
    std::int32_t classifierIndex = 0;
};

constexpr int kMaxRun = 899;

class CTIntegralClassifier : public AFRefCounted {
public:
    CTIntegralClassifier() = default;
    // The copy shares the domain and leaves featureParams empty.
    CTIntegralClassifier(const CTIntegralClassifier& other);

    std::size_t numFeatures() const { return featuresByScale.empty() ? 0 : featuresByScale[0].size(); }
    void resizeFeatures(std::size_t n);
    // False when a check failed; the model is then refused.
    bool compileFeatureParams(std::size_t index, float alpha, float threshold, IntRect bounds, std::int32_t type,
                              std::int32_t parity, std::int32_t quarterTurns, float rejectT);
    // Compiles featureParams at every scale of scaleDomain.
    bool compile(std::int32_t quarterTurns = 0);
    bool mirror();

    double windowVariance(const CTIntegralImage& image, const CTRestrictedBounds& window, double& mean) const;
    bool evaluateWindow(const CTIntegralImage& image, const CTRestrictedBounds& window, float& score) const;
    void evaluateRow(IntPoint start, std::int32_t count, const SearchState& state, std::vector<RawHit>& hits) const;

    Ref<CScaleDomain> scaleDomain;
    std::vector<float> rejectT;
    std::vector<std::vector<CompiledFeature>> featuresByScale;
    double minStdDevSqrd = 0.0;
    IntPoint winSize;
    RealPoint samplingStepAdjustment;
    RealPoint logisticFit; // x: intercept a, y: slope b
    double outputZoom = 0.0;
    RealPoint outputTranslation;
    float acceptT = 0.0f;
    float objectT = 0.0f;
    std::vector<FeatureParams> featureParams;
    CSkinToneAnalyzer skinToneAnalyzer;
};

// Of two adjacent live windows the higher score survives (the later on a
// tie); a winner is not compared with the window after its loser. Writes the
// surviving window numbers in order and returns their count.
std::int32_t thinRun(const std::int32_t* links, std::int32_t count, const float* score, std::int32_t* kept);

// windowLinks of a run from a live mask, as the variance gate builds them.
inline void buildLinks(const bool* live, std::int32_t count, std::int32_t* links)
{
    std::int32_t last = -1;
    for (std::int32_t k = 0; k < count; ++k)
        if (live[k]) {
            if (last < 0)
                links[0] = k + 1;
            else
                links[last + 1] = k - last;
            last = k;
        }
    if (last < 0)
        links[0] = count + 1;
    else
        links[last + 1] = count - last;
}

inline IntRect mapToOutputRect(const IntRect& r, const CTIntegralClassifier& c)
{
    return mapToOutputRect(r, c.outputZoom, c.outputTranslation);
}

struct EvaluateSequenceReduceBody {
    EvaluateSequenceReduceBody(const CTIntegralClassifier* c, IntPoint o, std::int32_t n, const SearchState* s)
        : classifier(c), origin(o), cols(n), state(s)
    {
    }
    // A worker's copy: the other body is taken before any of it is read.
    EvaluateSequenceReduceBody(EvaluateSequenceReduceBody& other, tbb::split)
        : EvaluateSequenceReduceBody(ForkJoinOrder::taken(other))
    {
        ForkJoinOrder::handOn(this);
    }
    void operator()(const tbb::blocked_range<int>& range);
    void join(EvaluateSequenceReduceBody& right);

    // First, so that it is made before and ends after the rest: TBB reuses a
    // body's memory for another on another thread.
    ForkJoinOrder::Place place;
    std::vector<RawHit> hits;
    const CTIntegralClassifier* classifier;
    IntPoint origin;
    std::int32_t cols;
    const SearchState* state;

private:
    explicit EvaluateSequenceReduceBody(const EvaluateSequenceReduceBody* from)
        : classifier(from->classifier), origin(from->origin), cols(from->cols), state(from->state)
    {
    }
};

} // namespace FaceFinder

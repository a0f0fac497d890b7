// The window search over one image and the walk over a stream of images.
#pragma once

#include "Classifier.h"
#include "DataStream.h"
#include "IntegralImage.h"
#include "ScaleDomain.h"
#include <boost/function.hpp>
#include <vector>

namespace FaceFinder {

using ProgressFn = boost::function<bool(double)>;

// Parallel row evaluation: on for thread counts other than 0 and 1.
bool parallelEvaluation();
void setParallelEvaluation(bool on);
// Makes the task arena once; a later call keeps the first one. Negative
// counts mean every core.
void ensureTaskScheduler(int threadCount);
void endTaskScheduler();
bool hasTaskScheduler();

class CImageSearch {
public:
    struct SearchInterruptedException {};

    void init(const Ref<CTIntegralClassifier>& classifier, const Ref<CSamplingFn>& samplingFn);
    void addClassifier(const Ref<CTIntegralClassifier>& classifier);
    void setImage(const InputImageView& view);
    void setProgressCallback(const ProgressFn& fn, int interval);
    void searchCurrentImage(HitCallback hitCallback);
    void searchScale(SearchState& state, const CTRestrictedBounds& window, IntPoint step, IntPoint start);

    std::vector<Ref<CTIntegralClassifier>> classifiers;
    Ref<CTIntegralImage> integralImage;
    Ref<CSamplingFn> samplingFn;
    ProgressFn progress;
    int progressInterval = 0;

    // Windows visited since the last progress report, for the whole library.
    static std::int32_t windowCounter;
};

class CImageListSearch : public AFRefCounted {
public:
    void init(const Ref<CTIntegralClassifier>& classifier, const Ref<CSamplingFn>& samplingFn);
    void setProgressCallback(const ProgressFn& fn, int interval);
    bool imageProgress(double fraction);
    void nextImage();
    void searchImages(HitCallback hitFn);
    void endSearch();

    const InputImageView& currentView() const;
    int currentImageId() const;

    ProgressFn progress;
    boost::function<void()> endImage;
    bool done = true;
    std::uint64_t imageCount = 0;
    std::uint64_t imageIndex = 0;
    Ref<ImageStream> stream;
    CImageSearch search;
};

} // namespace FaceFinder

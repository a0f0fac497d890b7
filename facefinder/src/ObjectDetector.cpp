#include "ObjectDetector.h"
#include "ExceptionUtils.h"

#include <boost/bind/bind.hpp>
#include <exception>
#include <set>

namespace FaceFinder {

using ExceptionUtils::reportException;
using namespace boost::placeholders;

CObjectDetector::CObjectDetector() { hitAnalyzer.rotContext = {5, 5}; }

void CObjectDetector::bindEndImage() { imageListSearch.endImage = boost::bind(&CObjectDetector::finishImage, this); }

void CObjectDetector::setImageStream(const Ref<ImageStream>& stream)
{
    hitSet.reset();
    imageListSearch.stream = stream;
    imageListSearch.imageCount = stream ? stream->count() : 0;
}

void CObjectDetector::apply()
{
    try {
        if (imageListSearch.stream) {
            imageListSearch.stream->reset();
            imageListSearch.imageIndex = ~std::uint64_t(0);
            imageListSearch.nextImage();
            imageListSearch.searchImages(boost::bind(&CObjectDetector::processHit, this, _1, _2, _3));
        } else {
            imageListSearch.done = true;
        }
    } catch (...) {
        reportException(static_cast<unsigned>(imageListSearch.currentImageId()), "CObjectDetector::apply", false);
    }
    imageListSearch.endSearch();
}

void CObjectDetector::processHit(float score, const CTRestrictedBounds& window, int classifierIndex)
{
    try {
        Hit hit;
        hit.imageId = imageListSearch.currentImageId();
        hit.box = window.windowRect();
        hit.angle = 0.0;
        hit.score = score;
        hit.classifierIndex = classifierIndex;
        hit.id = -1;
        Hit* stored = hitSet.insert(hit);
        if (!stored)
            return;
        stored->eyesOpenScore =
            static_cast<float>(expressionAnalyzer.eyesOpenScore(imageListSearch.currentView(), *stored));
    } catch (...) {
        reportException(static_cast<unsigned>(imageListSearch.currentImageId()), "hit processing", true);
    }
}

std::exception_ptr CObjectDetector::analyzeObjectsCollecting(const InputImageView& view)
{
    if (view.index() >= 8)
        raise("bad type");
    CImageSearch& search = imageListSearch.search;
    const CTIntegralClassifier& c0 = deref(search.classifiers.at(0));
    const CScaleDomain& d0 = deref(c0.scaleDomain);
    CSamplingFn& fn = deref(search.samplingFn);
    const CTIntegralImage& image = deref(search.integralImage);
    const bool gray = viewType(view) == 0;
    std::exception_ptr firstFailure;
    std::vector<Hit> improved;
    for (const Hit& o : hitSet.objectsOf(imageListSearch.currentImageId())) {
        if (o.angle != 0.0 || o.skinScore != 0.0f)
            continue;
        // One object's failure leaves that object as it was; the others are
        // still refined and reported, and the failure is passed on after.
        try {
            Hit h = o;
            const std::size_t s = d0.nearestScaleIndex(static_cast<double>(h.box.xMax - h.box.xMin) / c0.winSize.x);
            CTRestrictedBounds ctx(d0, s);
            hitAnalyzer.setClassifier(search.classifiers.at(static_cast<std::size_t>(o.classifierIndex)));
            const IntPoint step = fn.getStep(ctx);
            hitAnalyzer.refineHit(view, image, h, step);
            if (!gray) {
                const CTIntegralClassifier& c =
                    deref(search.classifiers.at(static_cast<std::size_t>(h.classifierIndex)));
                h.skinScore = c.skinToneAnalyzer.skinScore(view, h);
                h.score += h.skinScore;
            }
            if (h.score > o.score)
                improved.push_back(h);
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    for (const Hit& h : improved) {
        Hit* stored = hitSet.insert(h);
        if (stored)
            stored->eyesOpenScore = static_cast<float>(expressionAnalyzer.eyesOpenScore(view, *stored));
    }
    return firstFailure;
}

void CObjectDetector::analyzeObjects(const InputImageView& view)
{
    if (std::exception_ptr failure = analyzeObjectsCollecting(view))
        std::rethrow_exception(failure);
}

void CObjectDetector::finishImage()
{
    const InputImageView& view = imageListSearch.currentView();
    const int imageId = imageListSearch.currentImageId();
    CImageSearch& search = imageListSearch.search;
    std::exception_ptr failure = analyzeObjectsCollecting(view);

    if (doScaleFocus) {
        const CTIntegralClassifier& c0 = deref(search.classifiers.at(0));
        const CScaleDomain& d0 = deref(c0.scaleDomain);
        std::set<std::size_t> focus;
        for (const Hit& o : hitSet.objectsOf(imageId)) {
            const CTIntegralClassifier& c = deref(search.classifiers.at(static_cast<std::size_t>(o.classifierIndex)));
            if (!(o.score > c.objectT))
                continue;
            const std::size_t s = d0.nearestScaleIndex(static_cast<double>(o.box.xMax - o.box.xMin) / c0.winSize.x);
            focus.insert(s);
            if (s + 1 < d0.scales.size())
                focus.insert(s + 1);
        }
        if (!focus.empty()) {
            CSamplingFn& fn = deref(search.samplingFn);
            for (std::size_t s : focus) {
                CTRestrictedBounds ctx(d0, s);
                const IntPoint step = fn.getStep(ctx);
                if (step.x == 1 || step.y == 1)
                    continue;
                SearchState state;
                state.integralImage = &deref(search.integralImage);
                state.hitCallback = boost::bind(&CObjectDetector::processHit, this, _1, _2, _3);
                search.searchScale(state, ctx, step, {roundHalfAway(step.x / 2.0), roundHalfAway(step.y / 2.0)});
            }
            std::exception_ptr again = analyzeObjectsCollecting(view);
            if (!failure)
                failure = again;
        }
    }

    if (reportObject) {
        for (const Hit& o : hitSet.objectsOf(imageId)) {
            const CTIntegralClassifier& c = deref(search.classifiers.at(static_cast<std::size_t>(o.classifierIndex)));
            if (o.score > c.objectT)
                reportObject(o);
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace FaceFinder

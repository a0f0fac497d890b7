/*
 * Slides a window over an image at each scale, from the largest down, and hands the hits to a
 * callback; a second class repeats this over a stream of images. setImage must come before
 * searchCurrentImage, since it builds the integral image and gives the sampling function the image
 * size. searchScale fills one SearchState per classifier, evaluates rows in order or through TBB,
 * and reports hits after the grid is done. The parallel switch, the task arena and the window
 * counter are shared by all searches in the process.
 */
#include "ImageSearch.h"
#include "ExceptionUtils.h"

#include <boost/bind/bind.hpp>
#include <memory>
#include <utility>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

namespace FaceFinder {

using ExceptionUtils::reportException;

namespace {

bool gParallel = false;
std::unique_ptr<tbb::task_arena> gArena;

} // namespace

bool parallelEvaluation() { return gParallel; }
void setParallelEvaluation(bool on) { gParallel = on; }

void ensureTaskScheduler(int threadCount)
{
    if (gArena)
        return;
    // Any negative count becomes TBB's automatic setting. The unary plus turns both arms into
    // plain ints, so the conditional has one type.
    gArena = std::make_unique<tbb::task_arena>(threadCount < 0 ? +tbb::task_arena::automatic : +threadCount);
}

void endTaskScheduler() { gArena.reset(); }
bool hasTaskScheduler() { return static_cast<bool>(gArena); }

std::int32_t CImageSearch::windowCounter = 0;

void CImageSearch::init(const Ref<CTIntegralClassifier>& classifier, const Ref<CSamplingFn>& fn)
{
    classifiers.clear();
    // Checked here because a null entry would otherwise surface only during a search.
    if (!classifier)
        raise("Dereferencing NULL");
    classifiers.push_back(classifier);
    samplingFn = fn;
}

void CImageSearch::addClassifier(const Ref<CTIntegralClassifier>& classifier) { classifiers.push_back(classifier); }

void CImageSearch::setImage(const InputImageView& view)
{
    // A fresh object is made rather than refilling the old one, so another holder of the previous
    // reference keeps its tables intact.
    integralImage = Ref<CTIntegralImage>(new CTIntegralImage());
    integralImage->build(view);
    deref(samplingFn)
        .setImageSize({static_cast<std::int32_t>(viewWidth(view)), static_cast<std::int32_t>(viewHeight(view))});
}

void CImageSearch::setProgressCallback(const ProgressFn& fn, int interval)
{
    progress = fn;
    progressInterval = interval;
}

void CImageSearch::searchCurrentImage(HitCallback hitCallback)
{
    if (!integralImage)
        raise("Dereferencing NULL");
    // The state borrows the integral image by raw pointer; the member reference keeps it alive for
    // the length of the search.
    SearchState state;
    state.integralImage = integralImage.get();
    state.hitCallback = std::move(hitCallback);
    try {
        CSamplingFn& fn = deref(samplingFn);
        CTRestrictedBounds window(deref(fn.scaleDomain), 0);
        if (window.domain.scales.empty())
            return;
        // The index is unsigned, so the loop tests for 0 before it decrements; a condition of >= 0
        // would always hold. With three scales the order is 2, 1, 0.
        window.scaleIndex = window.domain.scales.size() - 1;
        for (;;) {
            const IntPoint step = fn.getStep(window);
            searchScale(state, window, step, {0, 0});
            if (window.scaleIndex == 0)
                break;
            --window.scaleIndex;
        }
    } catch (...) {
        // Also receives the SearchInterruptedException that searchScale throws when the progress
        // callback returns false.
        reportException(0xFFFFFFFFu, "CImageSearch::searchCurrentImage", true);
    }
}

void CImageSearch::searchScale(SearchState& state, const CTRestrictedBounds& window, IntPoint step, IntPoint start)
{
    CSamplingFn& fn = deref(samplingFn);
    std::vector<RawHit> hits;
    for (std::size_t k = 0; k < classifiers.size(); ++k) {
        const CTIntegralClassifier& c = deref(classifiers[k]);
        const IntPoint e = window.scaledExtent(c.winSize);
        // The furthest top-left corner at which the scaled window still fits. It is inclusive: 0
        // means exactly one position.
        const IntPoint last{fn.imageSize.x - e.x, fn.imageSize.y - e.y};
        if (last.x < 0 || last.y < 0)
            return;
        const std::int32_t xs = roundHalfAway(step.x * c.samplingStepAdjustment.x);
        const std::int32_t ys = roundHalfAway(step.y * c.samplingStepAdjustment.y);
        // A zero spacing has no valid grid; models that give one are refused.
        if (xs < 1 || ys < 1)
            continue;
        // These fields differ per classifier, so they are set anew on each turn before any row is
        // evaluated.
        state.acceptT = c.acceptT;
        state.domain = window.domain;
        state.scaleIndex = window.scaleIndex;
        state.step = {xs, ys};
        state.classifierIndex = static_cast<std::int32_t>(k);
        // A grid starts with a usable counter: a value that wrapped below zero, or that passed the
        // interval while no callback was set, goes back to 0.
        if (windowCounter < 0 || windowCounter >= progressInterval)
            windowCounter = 0;
        // Counts both ends of the range: start 0, last 10 and spacing 4 give 10 / 4 + 1 = 3
        // windows, at 0, 4 and 8.
        const std::int32_t cols = start.x <= last.x ? (last.x - start.x) / xs + 1 : 0;
        const std::int32_t rows = start.y <= last.y ? (last.y - start.y) / ys + 1 : 0;
        hits.clear();
        // The quotient is one less than the row count, so the parallel path needs at least four
        // rows.
        if (parallelEvaluation() && start.y <= last.y && (last.y - start.y) / ys > 2) {
            EvaluateSequenceReduceBody body(&c, start, cols, &state);
            ForkJoinOrder::handOn(&body);
            auto work = [&] {
                tbb::task_group_context context;
                tbb::parallel_reduce(tbb::blocked_range<int>(0, rows, 2), body, tbb::auto_partitioner(), context);
            };
            // Inside the arena the work is held to the arena's thread count; without one it runs
            // under TBB's default.
            if (gArena)
                gArena->execute(work);
            else
                work();
            ForkJoinOrder::take(&body);
            hits.swap(body.hits);
        } else {
            for (std::int32_t y = start.y; y <= last.y; y += ys) {
                // Added as unsigned, because signed overflow would be undefined behaviour.
                windowCounter = static_cast<std::int32_t>(static_cast<std::uint32_t>(windowCounter) +
                                                          static_cast<std::uint32_t>(cols));
                if (windowCounter >= progressInterval && progress) {
                    if (!progress(fn.progressTable.at(state.scaleIndex)))
                        throw SearchInterruptedException();
                    windowCounter = 0;
                }
                std::int32_t x = start.x;
                // A row is cut into runs of at most kMaxRun windows. The last run takes what
                // remains, and x moves on by the same number of windows as n drops.
                for (std::int32_t n = cols; n > 0; n -= kMaxRun, x += kMaxRun * xs)
                    c.evaluateRow({x, y}, std::min(n, kMaxRun), state, hits);
            }
        }
        // Both paths end here with their hits collected, so the callback runs on the calling
        // thread and not inside the parallel work.
        for (const RawHit& h : hits) {
            if (!state.hitCallback)
                throw boost::bad_function_call();
            state.hitCallback(h.score, h.window, h.classifierIndex);
        }
    }
}

void CImageListSearch::init(const Ref<CTIntegralClassifier>& classifier, const Ref<CSamplingFn>& fn)
{
    search.init(classifier, fn);
}

void CImageListSearch::setProgressCallback(const ProgressFn& fn, int interval)
{
    // An empty function is ignored and an earlier callback stays in force.
    if (fn.empty())
        return;
    progress = fn;
    // The bound function holds this raw pointer, so the object must stay where it is while the
    // search can still report.
    search.setProgressCallback(boost::bind(&CImageListSearch::imageProgress, this, boost::placeholders::_1), interval);
}

bool CImageListSearch::imageProgress(double fraction)
{
    // False interrupts the search, and the early return also avoids a division by zero below.
    if (imageCount == 0)
        return false;
    if (progress.empty())
        return true;
    // One image covers at most 95 % of its share. With imageIndex 1, imageCount 4 and fraction 0.5
    // the result is (1 + 0.475) / 4 = 0.369.
    return progress((static_cast<double>(imageIndex) + 0.95 * fraction) / static_cast<double>(imageCount));
}

const InputImageView& CImageListSearch::currentView() const
{
    static const InputImageView none;
    return stream ? stream->current.first : none;
}

int CImageListSearch::currentImageId() const { return stream ? stream->current.second : 0; }

void CImageListSearch::nextImage()
{
    for (;;) {
        try {
            ++imageIndex;
            // A missing stream counts as finished, so the search ends through endSearch in that
            // case too.
            done = !stream || !stream->next();
            if (done) {
                endSearch();
                return;
            }
            const InputImageView& v = currentView();
            // An image of size 0 x 0 is passed over, but it still advances imageIndex.
            if (viewWidth(v) == 0 && viewHeight(v) == 0)
                continue;
            search.setImage(v);
            return;
        } catch (...) {
            reportException(static_cast<unsigned>(currentImageId()), "next image loop", true);
        }
    }
}

void CImageListSearch::searchImages(HitCallback hitFn)
{
    // Searches first and advances afterwards, so the first image must have been loaded by
    // nextImage. As done starts out true, nothing runs without that call.
    while (!done) {
        search.searchCurrentImage(hitFn);
        if (endImage) {
            try {
                // Runs before nextImage, while currentView and currentImageId still describe the
                // image just searched.
                endImage();
            } catch (...) {
                reportException(static_cast<unsigned>(currentImageId()), "endImage callback", true);
            }
        }
        nextImage();
    }
    hitFn.clear();
}

void CImageListSearch::endSearch()
{
    if (!progress)
        return;
    try {
        // The search is over, so the callback's answer is ignored.
        progress(1.0);
    } catch (...) {
        reportException(0xFFFFFFFFu, "CImageListSearch::endSearch", false);
    }
}

} // namespace FaceFinder

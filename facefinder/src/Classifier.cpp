/*
 * Compiles a boosted cascade of features for each scale and scores image windows with it on
 * integral images. scaleDomain and featureParams must be set before compile(), which fills the
 * per-scale features and the reject thresholds that both evaluators read. evaluateWindow scores
 * one window; evaluateRow carries a whole run of windows through the cascade together, unlinking
 * those that fall behind, and appends the survivors as hits. The reduce body at the end feeds rows
 * to evaluateRow in parallel and merges the hits.
 */
#include "Classifier.h"
#include "ExceptionUtils.h"

#include <algorithm>
#include <cmath>

namespace FaceFinder {

// A copy starts a count of its own, so the base is not copied.
CTIntegralClassifier::CTIntegralClassifier(const CTIntegralClassifier& o) // NOLINT(bugprone-copy-constructor-init)
    : AFRefCounted(), scaleDomain(o.scaleDomain), rejectT(o.rejectT), featuresByScale(o.featuresByScale),
      minStdDevSqrd(o.minStdDevSqrd), winSize(o.winSize), samplingStepAdjustment(o.samplingStepAdjustment),
      logisticFit(o.logisticFit), outputZoom(o.outputZoom), outputTranslation(o.outputTranslation), acceptT(o.acceptT),
      objectT(o.objectT), skinToneAnalyzer(o.skinToneAnalyzer)
{
}

// numFeatures() looks only at the first scale, so every list and rejectT must keep the same
// length.
void CTIntegralClassifier::resizeFeatures(std::size_t n)
{
    for (auto& list : featuresByScale)
        list.resize(n);
    rejectT.resize(n, 0.0f);
}

bool CTIntegralClassifier::compileFeatureParams(std::size_t index, float alpha, float threshold, IntRect bounds,
                                                std::int32_t type, std::int32_t parity, std::int32_t quarterTurns,
                                                float reject)
{
    // With no scales numFeatures() is 0, so any index is refused here.
    if (index >= numFeatures() || index >= rejectT.size()) {
        ExceptionUtils::reportCheckFailure();
        return false;
    }
    const CScaleDomain& d = deref(scaleDomain);
    bool ok = true;
    for (std::size_t i = 0; i < featuresByScale.size() && i < d.scales.size(); ++i) {
        CTRestrictedBounds ctx(d, i);
        // The call stands before && ok so that the remaining scales are still compiled after one
        // has failed.
        ok = compileFeature(featuresByScale[i][index], alpha, threshold, bounds, type, parity, ctx, quarterTurns,
                            winSize) &&
             ok;
    }
    rejectT[index] = reject;
    return ok;
}

// Rebuilds everything from featureParams. A copied classifier has none, so compiling it would
// leave it without features, and evaluateWindow would then pass any window that clears the
// variance gate.
bool CTIntegralClassifier::compile(std::int32_t quarterTurns)
{
    const CScaleDomain& d = deref(scaleDomain);
    featuresByScale.assign(d.scales.size(), {});
    resizeFeatures(featureParams.size());
    bool ok = true;
    for (std::size_t i = 0; i < featureParams.size(); ++i) {
        const FeatureParams& f = featureParams[i];
        ok = compileFeatureParams(i, f.alpha, f.threshold, f.bounds, f.type, f.parity, quarterTurns, f.rejectT) && ok;
    }
    return ok;
}

// Changes the compiled features in place. A later compile() would rebuild them unmirrored while
// the skin samples stayed mirrored.
bool CTIntegralClassifier::mirror()
{
    const CScaleDomain& d = deref(scaleDomain);
    const std::size_t n = numFeatures();
    bool ok = true;
    for (std::size_t i = 0; i < featuresByScale.size() && i < d.scales.size(); ++i) {
        const std::int32_t width = roundHalfAway(winSize.x * d.scales[i]);
        for (std::size_t k = 0; k < n; ++k)
            ok = mirrorFeature(featuresByScale[i][k], width) && ok;
    }
    // The last column becomes the first: in a window 20 wide, x = 3 moves to 16.
    for (auto& s : skinToneAnalyzer.skinSamples)
        s.p.x = skinToneAnalyzer.winSize.x - s.p.x - 1;
    return ok;
}

// Mean of the squares minus the square of the mean. Two pixels 1 and 3 give s1 = 4 and s2 = 10, so
// the mean is 2 and the variance 5 - 4 = 1.
double CTIntegralClassifier::windowVariance(const CTIntegralImage& image, const CTRestrictedBounds& window,
                                            double& mean) const
{
    const IntPoint sz = window.scaledSize(window.winSize);
    const float inv = 1.0f / static_cast<float>(sz.x * sz.y);
    const std::uint32_t s1 = image.rectSum(window.position.x, window.position.y, sz.x, sz.y);
    const double s2 = image.rectSumSq(window.position.x, window.position.y, sz.x, sz.y);
    mean = static_cast<double>(s1) * static_cast<double>(inv);
    const double var = s2 * static_cast<double>(inv) - mean * mean;
    // Rounding can push a flat window slightly below zero, and the caller takes a square root.
    return var > 0.0 ? var : 0.0;
}

// Votes are summed in blocks and rejectT is consulted only at block ends. With 12 features the
// checks follow features 5, 9, 10 and 11. A rejected window leaves score at 0.
bool CTIntegralClassifier::evaluateWindow(const CTIntegralImage& image, const CTRestrictedBounds& window,
                                          float& score) const
{
    score = 0.0f;
    double mean;
    const float var = static_cast<float>(windowVariance(image, window, mean));
    if (static_cast<double>(var) < minStdDevSqrd)
        return false;
    const std::size_t n = numFeatures();
    if (n == 0)
        return true;
    const float sigma = std::sqrt(var);
    const std::vector<CompiledFeature>& feats = featuresByScale[window.scaleIndex];
    const std::int32_t stride = image.size().x;
    const std::uint32_t* origin =
        image.sum.data() + static_cast<std::ptrdiff_t>(window.position.y) * stride + window.position.x;
    // The threshold is scaled by the window's deviation instead of normalising the pixels, so
    // contrast cancels out.
    auto vote = [&](std::size_t i) {
        const CompiledFeature& f = feats[i];
        return static_cast<float>(evaluateFeature(f, origin, stride)) > sigma * f.scaledThreshold ? f.alpha : 0.0f;
    };
    const std::vector<float>& r = rejectT;
    float s;
    std::size_t i;
    if (n >= 6) {
        // Float sums depend on order; adding these six differently could tip a window that lies
        // near its reject threshold.
        s = vote(5);
        for (int k = 4; k >= 0; --k)
            s += vote(static_cast<std::size_t>(k));
        i = 6;
    } else {
        s = vote(0);
        i = 1;
    }
    if (r[i - 1] > s)
        return false;
    while (i + 4 < n) {
        s += vote(i);
        s += vote(i + 1);
        s += vote(i + 2);
        s += vote(i + 3);
        i += 4;
        if (r[i - 1] > s)
            return false;
    }
    while (i < n) {
        s += vote(i);
        i += 1;
        if (r[i - 1] > s)
            return false;
    }
    // Logistic curve with slope y and intercept x: a sum of 2 with slope 1 and intercept -2 gives
    // 0.5.
    score = static_cast<float>(1.0 / (1.0 + std::exp(-(s * logisticFit.y + logisticFit.x))));
    return true;
}

void CTIntegralClassifier::evaluateRow(IntPoint start, std::int32_t count, const SearchState& state,
                                       std::vector<RawHit>& hits) const
{
    if (count <= 0)
        return;
    // The arrays below hold kMaxRun windows. Any beyond that are not evaluated, so the caller must
    // split longer rows.
    if (count > kMaxRun)
        count = kMaxRun;
    const CTIntegralImage& image = *state.integralImage;
    const double s = state.domain.scales[state.scaleIndex];
    const std::int32_t w = roundHalfAway(winSize.x * s), h = roundHalfAway(winSize.y * s);
    const float inv = 1.0f / static_cast<float>(w * h);
    const std::int32_t step = state.step.x;

    // A linked list of live windows: links[0] - 1 is the first, links[k + 1] the distance from k
    // to the next. With windows 1 and 3 live out of 5, links[0], links[2] and links[4] are all 2,
    // and the walk goes 1, 3, 5 and ends. Entries of dead windows stay unset and must not be read.
    std::int32_t links[kMaxRun + 1];
    float sigma[kMaxRun];
    std::int32_t sums[kMaxRun];
    float score[kMaxRun];

    std::int32_t last = -1;
    for (std::int32_t k = 0; k < count; ++k) {
        score[k] = 0.0f;
        const std::int32_t x = start.x + k * step;
        const std::uint32_t s1 = image.rectSum(x, start.y, w, h);
        const float m = static_cast<float>(s1) * inv;
        const double s2 = image.rectSumSq(x, start.y, w, h);
        const float var = static_cast<float>(s2 * static_cast<double>(inv) - static_cast<double>(m * m));
        if (static_cast<double>(var) >= minStdDevSqrd) {
            sigma[k] = std::sqrt(var);
            if (last < 0)
                links[0] = k + 1;
            else
                links[last + 1] = k - last;
            last = k;
        }
    }
    if (last < 0)
        links[0] = count + 1;
    else
        links[last + 1] = count - last;

    const std::vector<CompiledFeature>& feats = featuresByScale[state.scaleIndex];
    const std::int32_t stride = image.size().x;
    const std::uint32_t* base = image.sum.data() + start.x;
    for (std::size_t i = 0; i < feats.size() && links[0] - 1 < count; ++i) {
        const CompiledFeature& f = feats[i];
        // Capping the bar at acceptT means a window that has already reached acceptT is not
        // dropped by a stricter stage.
        const float bar = std::min(rejectT[i], state.acceptT);
        // The first pattern row sets the sums and the others add to them, so this call must come
        // first.
        patternSumRun[f.rowPattern[0]](links, count, step,
                                       base + static_cast<std::ptrdiff_t>(start.y + f.rowY[0]) * stride + f.x0, sums,
                                       f.colOffset);
        for (std::int32_t r = 1; r < f.rows; ++r)
            patternSumRunAdd[f.rowPattern[r]](links, count, step,
                                              base + static_cast<std::ptrdiff_t>(start.y + f.rowY[r]) * stride + f.x0,
                                              sums, f.colOffset);
        std::int32_t prev = -1;
        for (std::int32_t k = links[0] - 1; k < count;) {
            const std::int32_t next = k + links[k + 1];
            if (static_cast<float>(sums[k]) > sigma[k] * f.scaledThreshold) {
                score[k] += f.alpha;
                prev = k;
            } else if (bar > 0.0f && score[k] < bar) {
                // Unlinks window k by adding its distance to the link before it. Dropping window 1
                // from the example above makes links[0] 4, so the walk starts at 3. prev stays
                // put, so several drops in a row gather in one link.
                links[prev < 0 ? 0 : prev + 1] += links[k + 1];
            } else {
                prev = k;
            }
            k = next;
        }
    }

    std::int32_t kept[kMaxRun];
    const std::int32_t n = thinRun(links, count, score, kept);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t k = kept[i];
        RawHit hit;
        hit.score = static_cast<float>(1.0 / (1.0 + std::exp(-(score[k] * logisticFit.y + logisticFit.x))));
        hit.window = CTRestrictedBounds(state.domain, state.scaleIndex, winSize, {start.x + k * step, start.y});
        hit.classifierIndex = state.classifierIndex;
        hits.push_back(std::move(hit));
    }
}

// Scores 5, 7, 6 keep only window 1; scores 9, 5, 7 keep 0 and 2, since 2 is never compared with
// 0.
std::int32_t thinRun(const std::int32_t* links, std::int32_t count, const float* score, std::int32_t* kept)
{
    std::int32_t n = 0;
    for (std::int32_t k = links[0] - 1; k < count;) {
        const std::int32_t next = k + links[k + 1];
        // A gap or the end of the run follows, so this window has no neighbour left to compete
        // with.
        if (next != k + 1 || next >= count) {
            kept[n++] = k;
            k = next;
        } else if (score[k] > score[k + 1]) {
            kept[n++] = k;
            k = next + links[next + 1];
        } else {
            k = next;
        }
    }
    return n;
}

// TBB may hand one body several ranges, so hits are appended and never cleared. A row of 2000
// windows goes out as runs of 899, 899 and 202, and thinning does not reach across their borders.
void EvaluateSequenceReduceBody::operator()(const tbb::blocked_range<int>& range)
{
    ForkJoinOrder::take(this);
    for (int r = range.begin(); r < range.end(); ++r) {
        const std::int32_t y = origin.y + r * state->step.y;
        std::int32_t x = origin.x;
        for (std::int32_t n = cols; n > 0; n -= kMaxRun, x += kMaxRun * state->step.x)
            classifier->evaluateRow({x, y}, std::min(n, kMaxRun), *state, hits);
    }
    ForkJoinOrder::handOn(this);
}

void EvaluateSequenceReduceBody::join(EvaluateSequenceReduceBody& right)
{
    // Both bodies may have been worked on last by other threads; the caller
    // takes this one back after the run.
    ForkJoinOrder::take(&right);
    ForkJoinOrder::take(this);
    // The right body covers the rows after this one's, so appending keeps the hits in row order
    // however TBB split the range.
    hits.insert(hits.end(), std::make_move_iterator(right.hits.begin()), std::make_move_iterator(right.hits.end()));
    ForkJoinOrder::handOn(this);
}

} // namespace FaceFinder

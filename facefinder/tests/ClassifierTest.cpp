// The cascade: variance gate, checkpoints, run evaluation with thinning, and
// parallel row evaluation equal to sequential.
#include "TestSupport.h"

#include <set>
#include <tbb/task_arena.h>

namespace fft {
namespace {

// Noise with plenty of variance everywhere.
Picture noise(int w, int h, unsigned seed = 3)
{
    Gray g(w, h);
    unsigned s = seed;
    for (auto& v : g.px) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<std::uint8_t>(s >> 24);
    }
    return Picture::gray(g);
}

// A feature that always fires (threshold far below any sum) or never does.
TFeature always(float alpha, float rejectT) { return {alpha, -1e6f, 1, {0, 0, 24, 24}, 0, rejectT}; }
TFeature never(float alpha, float rejectT) { return {alpha, 1e6f, 1, {0, 0, 24, 24}, 0, rejectT}; }

// The single-window evaluation checks its thresholds only after feature 5 (or
// 0), after every fourth feature while four more follow, and after each of
// the rest: a threshold of 100 rejects exactly at those features.
TEST(Cascade, CheckpointSchedule)
{
    Picture p = noise(24, 24);
    auto ii = integral(p.view(0));
    Ref<CScaleDomain> d(new CScaleDomain(1.0, 1));
    struct Case {
        int n;
        std::set<int> checked;
    } cases[] = {{3, {0, 1, 2}}, {10, {5, 6, 7, 8, 9}}, {11, {5, 9, 10}}, {6, {5}}};
    for (const Case& c : cases)
        for (int k = 0; k < c.n; ++k) {
            std::vector<TFeature> f(c.n, always(1.0f, 0.0f));
            f[k].rejectT = 100.0f;
            auto cl = makeClassifier(f, d);
            cl->minStdDevSqrd = 0.0;
            float score = -1.0f;
            const bool accepted = cl->evaluateWindow(*ii, CTRestrictedBounds(*d, 0, {24, 24}), score);
            EXPECT_EQ(accepted, !c.checked.count(k)) << "N " << c.n << " threshold at " << k;
            if (!accepted) {
                EXPECT_EQ(score, 0.0f);
            }
        }
}

// Scores: the logistic fit of the final score; no features accept with 0.
TEST(Cascade, AcceptedScoreIsLogisticOfVotes)
{
    Picture p = noise(24, 24);
    auto ii = integral(p.view(0));
    Ref<CScaleDomain> d(new CScaleDomain(1.0, 1));
    auto cl = makeClassifier({always(0.25f, 0.0f), always(0.25f, 0.0f), never(5.0f, 0.0f)}, d);
    cl->logisticFit = {-155.5, 300.0};
    float score = 0.0f;
    ASSERT_TRUE(cl->evaluateWindow(*ii, CTRestrictedBounds(*d, 0, {24, 24}), score));
    EXPECT_NEAR(score, 1.0 / (1.0 + std::exp(5.5)), 1e-6);
    auto empty = makeClassifier({}, d);
    EXPECT_TRUE(empty->evaluateWindow(*ii, CTRestrictedBounds(*d, 0, {24, 24}), score));
    EXPECT_EQ(score, 0.0f);
}

// A flat window has variance 0: rejected once minStdDevSqrd > 0, evaluated
// with minStdDevSqrd 0.
TEST(Cascade, VarianceGate)
{
    Gray g(24, 24, 90);
    Picture p = Picture::gray(g);
    auto ii = integral(p.view(0));
    Ref<CScaleDomain> d(new CScaleDomain(1.0, 1));
    auto cl = makeClassifier({always(1.0f, 0.0f)}, d);
    float score;
    cl->minStdDevSqrd = 0.001;
    EXPECT_FALSE(cl->evaluateWindow(*ii, CTRestrictedBounds(*d, 0, {24, 24}), score));
    cl->minStdDevSqrd = 0.0;
    EXPECT_TRUE(cl->evaluateWindow(*ii, CTRestrictedBounds(*d, 0, {24, 24}), score));
    double mean;
    EXPECT_EQ(cl->windowVariance(*ii, CTRestrictedBounds(*d, 0, {24, 24}), mean), 0.0);
    EXPECT_NEAR(mean, 90.0, 1e-4);
}

// Thinning of adjacent accepted windows.
TEST(Cascade, ThinningOfNeighbours)
{
    struct Case {
        std::vector<float> score;
        std::vector<bool> live;
        std::vector<int> kept;
    } cases[] = {
        {{1, 2, 3}, {true, true, true}, {2}},
        {{3, 2, 1}, {true, true, true}, {0, 2}},
        {{2, 2}, {true, true}, {1}},
        {{5, 1, 9}, {true, false, true}, {0, 2}},
        {{1, 1, 1}, {false, false, false}, {}},
        {{4, 3, 2, 1}, {true, true, true, true}, {0, 2}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.score.size());
        bool live[8];
        for (int k = 0; k < n; ++k)
            live[k] = c.live[k];
        std::int32_t links[9], kept[8];
        buildLinks(live, n, links);
        const int m = thinRun(links, n, c.score.data(), kept);
        EXPECT_EQ(std::vector<int>(kept, kept + m), c.kept);
    }
}

// The run evaluation's bar is min(rejectT, acceptT); a firing feature never
// removes its window; no live window means no hit.
TEST(Cascade, RunEvaluationBar)
{
    Picture p = noise(40, 24);
    auto ii = integral(p.view(0));
    Ref<CScaleDomain> d(new CScaleDomain(1.0, 1));
    struct Case {
        const char* what;
        std::vector<TFeature> f;
        float acceptT;
        std::size_t hits;
    } cases[] = {
        {"below the reject bar", {never(1.0f, 0.8f)}, 10.0f, 0},
        {"acceptT lowers the bar", {always(0.6f, 0.8f)}, 0.5f, 1},
        {"fired is kept below rejectT", {always(0.3f, 0.8f)}, 10.0f, 1},
        {"bar at or below 0 removes nothing", {never(1.0f, 0.0f)}, 10.0f, 1},
    };
    for (const Case& c : cases) {
        auto cl = makeClassifier(c.f, d);
        SearchState st;
        st.domain = *d;
        st.integralImage = ii.get();
        st.step = {1, 1};
        st.acceptT = c.acceptT;
        std::vector<RawHit> hits;
        cl->evaluateRow({0, 0}, 17, st, hits);
        // Equal scores thin to the last window of the run.
        EXPECT_EQ(hits.size(), c.hits) << c.what;
        if (!hits.empty()) {
            EXPECT_EQ(hits[0].window.position.x, 16) << c.what;
        }
    }
    Gray flat(40, 24, 5);
    Picture pf = Picture::gray(flat);
    auto iflat = integral(pf.view(0));
    auto cl = makeClassifier({always(1.0f, 0.0f)}, d);
    SearchState st;
    st.domain = *d;
    st.integralImage = iflat.get();
    st.step = {1, 1};
    std::vector<RawHit> hits;
    cl->evaluateRow({0, 0}, 17, st, hits);
    EXPECT_TRUE(hits.empty());
}

// Mirroring works per scale width and moves skin samples.
TEST(Cascade, MirrorPerScale)
{
    Ref<CScaleDomain> d(new CScaleDomain(1.25, 2));
    auto cl = makeClassifier({{1.0f, 0.5f, 1, {0, 0, 4, 2}, 0, 0.0f}}, d);
    cl->skinToneAnalyzer.winSize = cl->winSize;
    cl->skinToneAnalyzer.skinSamples.push_back({{0, 3}, {}, {1, 1}, 1.0f, {0.0f}});
    CTIntegralClassifier twin(*cl);
    EXPECT_TRUE(twin.featureParams.empty());
    EXPECT_EQ(twin.scaleDomain.get(), d.get());
    ASSERT_TRUE(twin.mirror());
    EXPECT_EQ(twin.featuresByScale[0][0].x0, 24 - 4);
    EXPECT_EQ(twin.featuresByScale[1][0].x0, 30 - 5);
    EXPECT_EQ(twin.skinToneAnalyzer.skinSamples[0].p.x, 23);
}

std::vector<std::tuple<float, int, int, std::uint64_t, int>> searchAll(CImageSearch& s)
{
    std::vector<std::tuple<float, int, int, std::uint64_t, int>> got;
    s.searchCurrentImage([&got](float score, const CTRestrictedBounds& w, int k) {
        got.emplace_back(score, w.position.x, w.position.y, w.scaleIndex, k);
    });
    return got;
}

// Rows evaluated in parallel by 1, 2 or all threads give the sequential hits
// in the same order.
TEST(Cascade, ParallelRowsEqualSequential)
{
    Gray g = background(300, 220);
    drawFace(g, 30, 30, 24);
    drawFace(g, 150, 60, 38);
    drawFace(g, 200, 120, 30);
    Picture p = Picture::gray(g);
    Ref<CScaleDomain> d(new CScaleDomain(1.25, 6));
    Ref<CSamplingFn> fn = makeSamplingFn(0, {24, 24});
    fn->scaleDomain = d;
    fn->buildProgressTable();
    // A loose cascade so that many windows survive to be ordered.
    auto features = faceFeatures();
    for (auto& f : features)
        f.rejectT = 0.0f;
    auto c = makeClassifier(features, d);
    c->minStdDevSqrd = 0.0;
    CImageSearch s;
    s.init(c, fn);
    s.addClassifier(Ref<CTIntegralClassifier>(new CTIntegralClassifier(*c)));
    s.setImage(p.view(0));
    setParallelEvaluation(false);
    const auto reference = searchAll(s);
    ASSERT_GT(reference.size(), 100u);
    setParallelEvaluation(true);
    for (int threads : {1, 2, tbb::task_arena::automatic}) {
        tbb::task_arena arena(threads);
        std::vector<std::tuple<float, int, int, std::uint64_t, int>> got;
        arena.execute([&] { got = searchAll(s); });
        EXPECT_EQ(got, reference) << "threads " << threads;
    }
    setParallelEvaluation(false);
}

} // namespace
} // namespace fft

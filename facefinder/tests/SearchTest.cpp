// Scale domains, sampling functions, the output mapping, and the search over
// one image: scale order, skipped scales, step spacing, runs and progress.
#include "TestSupport.h"

#include <utility>

namespace fft {
namespace {

TEST(ScaleDomain, ListsAndNearestIndex)
{
    CScaleDomain def;
    ASSERT_EQ(def.scales.size(), 21u);
    EXPECT_EQ(def.scales.front(), 1.0);
    EXPECT_NEAR(def.scales.back(), 16.0, 1e-9);
    // The default list is not built from a step and a count, so both stay zero.
    EXPECT_EQ(def.numScales, 0u);
    EXPECT_EQ(def.scaleStep, 0.0);
    CScaleDomain d(1.25, 3);
    EXPECT_EQ(d.scales, (std::vector<double>{1.0, 1.25, 1.5625}));
    EXPECT_EQ(CScaleDomain(1.25, 0).scales.size(), 0u);
    // The one-argument form makes a single scale, which is not the argument itself.
    EXPECT_EQ(CScaleDomain(8.0).scales, std::vector<double>{2.0});
    // Factors outside the list go to its ends. 1.125 lies exactly between 1.0 and 1.25, and the
    // tie goes to the larger scale.
    const std::pair<double, std::size_t> cases[] = {{1.25, 1}, {0.5, 0}, {9.0, 2}, {1.125, 1}, {1.1, 0}, {1.5, 2}};
    for (auto [f, i] : cases)
        EXPECT_EQ(d.nearestScaleIndex(f), i) << f;
}

TEST(ScaleDomain, WindowSizes)
{
    CScaleDomain d(1.1, 2);
    // Scale index 1 is 1.1, so 24 px become 26.4: the size rounds to 26, the extent goes up to 27.
    // The rectangle uses the size, 3 + 26 = 29 and 4 + 26 = 30.
    CTRestrictedBounds w(d, 1, {24, 24}, {3, 4});
    EXPECT_EQ(w.scaledSize({24, 24}), (IntPoint{26, 26}));
    EXPECT_EQ(w.scaledExtent({24, 24}), (IntPoint{27, 27}));
    EXPECT_EQ(w.windowRect(), (IntRect{3, 4, 29, 30}));
    EXPECT_EQ(CTRestrictedBounds(d, 0).scaledExtent({24, 24}), (IntPoint{24, 24}));
}

TEST(SamplingFn, StepsPerType)
{
    CScaleDomain d(5.0, 2);
    CScaleDomain d2(2.0, 2);
    auto fixed = makeSamplingFn(1, {24, 24});
    static_cast<CFixedSamplingFn&>(*fixed).normalizedStep = {0.3, 0.3};
    // 0.3 x 1 rounds to 0 and is raised to 1, since a step of 0 would not advance; 0.3 x 5 = 1.5
    // rounds to 2.
    EXPECT_EQ(fixed->getStep(CTRestrictedBounds(d, 0)), (IntPoint{1, 1}));
    EXPECT_EQ(fixed->getStep(CTRestrictedBounds(d, 1)), (IntPoint{2, 2}));
    auto adaptive = makeSamplingFn(2, {24, 24});
    static_cast<CAdaptiveSamplingFn&>(*adaptive).samplingDepth = {64, 48};
    // Before an image size is known the adaptive step is 1. With 640 x 480 it is 640 / 64 = 480 /
    // 48 = 10 px, times the scale of 2.
    EXPECT_EQ(adaptive->getStep(CTRestrictedBounds(d2, 1)), (IntPoint{1, 1}));
    adaptive->setImageSize({640, 480});
    EXPECT_EQ(adaptive->getStep(CTRestrictedBounds(d2, 1)), (IntPoint{20, 20}));
    auto exhaustive = makeSamplingFn(0, {24, 24});
    EXPECT_EQ(exhaustive->getStep(CTRestrictedBounds(d, 1)), (IntPoint{1, 1}));
    // An unknown type gives an empty reference, not an exception.
    EXPECT_FALSE(makeSamplingFn(3, {24, 24}));
    EXPECT_EQ(adaptive->getSamplingDepth(), (IntPoint{64, 48}));
    try {
        fixed->getSamplingDepth();
        // Reached only when the getter does not throw. The try block is there to check the text,
        // which EXPECT_THROW cannot do.
        ADD_FAILURE() << "no error";
    } catch (const char* e) {
        EXPECT_STREQ(e, "bad type");
    }
    EXPECT_THROW(adaptive->getNormalizedStep(), const char*);
}

TEST(SamplingFn, ProgressTable)
{
    auto fn = makeSamplingFn(0, {24, 24});
    fn->scaleDomain = Ref<CScaleDomain>(new CScaleDomain(1.0, 1));
    fn->buildProgressTable();
    EXPECT_EQ(fn->progressTable, (std::vector<double>{1.0, 0.0}));
    fn->scaleDomain = Ref<CScaleDomain>(new CScaleDomain(2.0, 2));
    fn->buildProgressTable();
    // Window positions per axis in a 1000 x 1000 image: 1000 - 48 + 1 = 953 at scale 2 and 1000 -
    // 24 + 1 = 977 at scale 1. The larger scale is searched first, so entry 1 is its share of the
    // work, about 0.488, and entry 0 is 1.0.
    const double big = 953.0 * 953.0, small = 977.0 * 977.0;
    ASSERT_EQ(fn->progressTable.size(), 3u);
    EXPECT_DOUBLE_EQ(fn->progressTable[1], big / (big + small));
}

TEST(OutputMapping, Examples)
{
    double zoom;
    RealPoint t;
    defaultOutputMapping({22, 22}, zoom, t);
    // The 100 px box grows by 0.4 x 100 = 40 on each side, to 10..190, and then moves up by a
    // third of its height: y runs from -23 to 157. The result is not clipped to the image.
    EXPECT_EQ(mapToOutputRect({50, 50, 150, 150}, zoom, t), (IntRect{10, -23, 190, 157}));
    EXPECT_EQ(mapToOutputRect({100, 100, 124, 124}, 0.4, {0, -0.3333333}), (IntRect{90, 82, 134, 126}));
    const std::tuple<IntPoint, double, RealPoint> defaults[] = {
        {{22, 22}, 0.4, {0, -0.3333333}}, {{24, 32}, 0.5, {0, 0}}, {{32, 32}, 0.3, {0, 0}}, {{20, 20}, 0.4, {0, 0}}};
    for (const auto& [win, z, tr] : defaults) {
        defaultOutputMapping(win, zoom, t);
        EXPECT_EQ(zoom, z);
        EXPECT_EQ(t, tr);
    }
}

// A search set up by hand over a featureless classifier: every window that
// passes the gate is a raw hit, thinned to the last of each run.
struct Rig {
    // The search is given just a view of this picture, so the two live in one object; declared
    // first, the picture is destroyed last.
    Picture picture;
    Ref<CScaleDomain> domain;
    Ref<CSamplingFn> fn;
    CImageSearch search;
    std::vector<std::tuple<std::uint64_t, int, int, int>> calls; // scale, classifier, x, y

    Rig(int w, int h, std::vector<double> scales, int classifiers = 1, IntPoint step = {1, 1})
        : picture(noisePicture(w, h)), domain(new CScaleDomain(1.0, 1))
    {
        // The constructor's list is a placeholder. The real scales must be in place before the
        // progress table and the classifiers are built from the domain.
        domain->scales = std::move(scales);
        // A step of (1, 1) uses exhaustive sampling, any other the fixed step.
        fn = makeSamplingFn(step == IntPoint{1, 1} ? 0 : 1, {24, 24});
        if (fn->getType() == 1)
            static_cast<CFixedSamplingFn&>(*fn).normalizedStep = {double(step.x), double(step.y)};
        fn->scaleDomain = domain;
        fn->buildProgressTable();
        for (int k = 0; k < classifiers; ++k) {
            auto c = makeClassifier({}, domain);
            // Opens the variance gate, so that the contrast of the picture does not decide which
            // windows pass.
            c->minStdDevSqrd = 0.0;
            if (k == 0)
                search.init(c, fn);
            else
                search.addClassifier(c);
        }
        search.setImage(picture.view(0));
    }
    static Picture noisePicture(int w, int h)
    {
        Gray g(w, h);
        // A fixed pattern, equal on every run, whose neighbouring pixels differ.
        for (int i = 0; i < w * h; ++i)
            g.px[i] = static_cast<std::uint8_t>((i * 37) % 251);
        return Picture::gray(g);
    }
    void run()
    {
        search.searchCurrentImage([this](float, const CTRestrictedBounds& w, int k) {
            calls.emplace_back(w.scaleIndex, k, w.position.x, w.position.y);
        });
    }
};

// Scales from the largest down, classifiers in list order at each scale; a
// scale too large for the image is skipped for every classifier.
TEST(ImageSearch, ScaleAndClassifierOrder)
{
    // The largest window is 24 x 1.5625 = 37.5 px and still fits 40, so all three scales are
    // searched.
    Rig rig(40, 40, {1.0, 1.25, 1.5625}, 3);
    rig.run();
    std::vector<std::pair<std::uint64_t, int>> order;
    // Collapses neighbouring calls with the same scale and classifier; a pair that came back later
    // would show up as an extra entry.
    for (auto& [s, k, x, y] : rig.calls)
        if (order.empty() || order.back() != std::make_pair(s, k))
            order.emplace_back(s, k);
    const std::vector<std::pair<std::uint64_t, int>> expected = {{2, 0}, {2, 1}, {2, 2}, {1, 0}, {1, 1},
                                                                 {1, 2}, {0, 0}, {0, 1}, {0, 2}};
    EXPECT_EQ(order, expected);

    // At 1.25 the window needs 30 px and is skipped; at 1.0 exactly one position is left.
    Rig fit(24, 24, {1.0, 1.25});
    fit.run();
    ASSERT_EQ(fit.calls.size(), 1u);
    EXPECT_EQ(fit.calls[0], std::make_tuple(std::uint64_t(0), 0, 0, 0));
}

// Windows 5 px apart for step 3 with adjustment 1.5; rows of 2000 windows go
// in runs of 899, 899 and 202 that are thinned separately.
TEST(ImageSearch, StepSpacingAndRuns)
{
    // Ten positions across, x = 0 to 45, and rows at y = 0, 3 and 6. The step in x is 3 x 1.5 =
    // 4.5, rounded to 5.
    Rig rig(24 + 5 * 9, 24 + 3 * 2, {1.0}, 1, {3, 3});
    // Set after the rig is built: the adjustment takes effect when the search runs.
    rig.search.classifiers[0]->samplingStepAdjustment = {1.5, 1.0};
    rig.run();
    std::vector<std::pair<int, int>> got;
    for (auto& [s, k, x, y] : rig.calls)
        got.emplace_back(x, y);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{45, 0}, {45, 3}, {45, 6}}));

    Rig wide(24 + 1999, 24, {1.0});
    wide.run();
    got.clear();
    for (auto& [s, k, x, y] : wide.calls)
        got.emplace_back(x, y);
    // The last window of each run, counted from 0: 899 - 1, 2 x 899 - 1 and 2000 - 1.
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{898, 0}, {1797, 0}, {1999, 0}}));
}

// Progress every fourth row of 30 windows with an interval of 100, at the
// table entry of the scale; a false answer ends the image's search there.
TEST(ImageSearch, ProgressScheduleAndStop)
{
    Rig rig(24 + 29, 24 + 9, {1.0});
    std::vector<double> values;
    rig.search.setProgressCallback(
        [&values](double v) {
            values.push_back(v);
            return true;
        },
        100);
    // The counter is static and carries over between searches; what is left from another test
    // would move the reports.
    CImageSearch::windowCounter = 0;
    rig.run();
    // Four rows make 120 windows, the first row end past 100, so reports follow rows 4 and 8; the
    // last two rows add just 60.
    EXPECT_EQ(values, (std::vector<double>{1.0, 1.0}));
    EXPECT_EQ(rig.calls.size(), 10u);

    Rig stop(24 + 29, 24 + 9, {1.0, 1.1});
    int reports = 0;
    stop.search.setProgressCallback(
        [&reports](double) {
            ++reports;
            return false;
        },
        100);
    CImageSearch::windowCounter = 0;
    ExceptionUtils::ErrorHook saved = ExceptionUtils::errorHook;
    // The hook is a lambda without captures, so what it records has to be static; clear() covers
    // repeated runs in one process.
    static std::vector<std::pair<std::string, int>> seen;
    seen.clear();
    ExceptionUtils::errorHook = [](unsigned id, const char* place, int kind) {
        seen.emplace_back(place, kind);
        EXPECT_EQ(id, 0xFFFFFFFFu);
        return true;
    };
    stop.run();
    // The hook is global and must be put back, or later tests would record into this list.
    ExceptionUtils::errorHook = saved;
    EXPECT_EQ(reports, 1);
    // Four rows had been searched, yet none of their hits is delivered, and the smaller scale is
    // not started.
    EXPECT_TRUE(stop.calls.empty());
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"CImageSearch::searchCurrentImage", 5}}));
}

// With the parallel switch on, a scale of enough rows reports no progress.
TEST(ImageSearch, ParallelScalesReportNoProgress)
{
    Rig rig(24 + 29, 24 + 9, {1.0});
    int calls = 0;
    rig.search.setProgressCallback(
        [&calls](double) {
            ++calls;
            return true;
        },
        1);
    // A global switch, turned off again right after the run because the other tests count on
    // serial progress reports.
    setParallelEvaluation(true);
    rig.run();
    setParallelEvaluation(false);
    EXPECT_EQ(calls, 0);
    // The same ten hits, one per row, as in the serial search of this picture.
    EXPECT_EQ(rig.calls.size(), 10u);
}

} // namespace
} // namespace fft

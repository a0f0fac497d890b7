// Skin-tone and eyes-open scores, the refinement's offsets and view order,
// and a failing refinement that spares the other objects.
#include "Expression.h"
#include "HitAnalyzer.h"
#include "Resample.h"
#include "TestSupport.h"

namespace fft {
namespace {

Hit boxHit(IntRect box, float score = 0.5f)
{
    Hit h;
    h.box = box;
    h.score = score;
    return h;
}

// One colour over the whole picture; `type` picks the layout.
Picture solid(int type, std::vector<int> px, int w = 40, int h = 40)
{
    const int channels = static_cast<int>(px.size());
    const bool planar = type >= 5;
    return Picture::make(w, h, channels, planar, [&](int, int, int c) { return px[c]; });
}

CSkinToneAnalyzer analyzer(std::vector<CSkinToneSample> samples, int discard = 0, double offset = 0, double weight = 1)
{
    CSkinToneAnalyzer a;
    a.winSize = {24, 24};
    a.skinSamples = std::move(samples);
    a.numToDiscard = discard;
    a.offset = offset;
    a.weight = weight;
    return a;
}

CSkinToneSample sample(IntPoint p, RealPoint mean, RealPoint sd, float step, std::vector<float> table)
{
    return {p, mean, sd, step, std::move(table)};
}

TEST(SkinTone, ScoreCases)
{
    const RealPoint skin{0.4, 0.35};
    Picture warm = solid(1, {200, 175, 125}); // r 0.4, g 0.35
    const Hit h = boxHit({8, 8, 32, 32});
    auto near = sample({12, 12}, skin, {0.05, 0.05}, 0.5f, {2.0f, 1.0f, -1.0f});
    EXPECT_FLOAT_EQ(analyzer({near}).skinScore(warm.view(1), h), 2.0f);
    // Weight 0 switches the test off; no samples too.
    EXPECT_EQ(analyzer({near}, 0, 0, 0).skinScore(warm.view(1), h), 0.0f);
    EXPECT_EQ(analyzer({}).skinScore(warm.view(1), h), 0.0f);
    // Discarding every sample leaves offset x weight.
    EXPECT_FLOAT_EQ(analyzer({near, near}, 2, 0.5, 3.0).skinScore(warm.view(1), h), 1.5f);
    // Far from the mean, or a zero spread: the last table entry.
    auto far = sample({12, 12}, {0.1, 0.1}, {0.05, 0.05}, 0.5f, {2.0f, 1.0f, -1.0f});
    EXPECT_FLOAT_EQ(analyzer({far}).skinScore(warm.view(1), h), -1.0f);
    auto flat = sample({12, 12}, skin, {0.0, 0.05}, 0.5f, {2.0f, 1.0f, -1.0f});
    EXPECT_FLOAT_EQ(analyzer({flat}).skinScore(warm.view(1), h), -1.0f);
    // A black pixel gives -1000 and is the first one dropped.
    Picture black = solid(1, {0, 0, 0});
    EXPECT_FLOAT_EQ(analyzer({near}).skinScore(black.view(1), h), -1000.0f);
    EXPECT_FLOAT_EQ(analyzer({near, near}, 1).skinScore(black.view(1), h), -1000.0f);
    // The same picture as BGR and RGB scores the same; planar too.
    Picture bgr = solid(2, {125, 175, 200});
    EXPECT_FLOAT_EQ(analyzer({near}).skinScore(bgr.view(2), h), 2.0f);
    Picture planar = solid(5, {200, 175, 125});
    EXPECT_FLOAT_EQ(analyzer({near}).skinScore(planar.view(5), h), 2.0f);
    // RGBA with alpha 0 reads as black.
    Picture clear = solid(3, {200, 175, 125, 0});
    EXPECT_FLOAT_EQ(analyzer({near}).skinScore(clear.view(3), h), -1000.0f);
    // CMYK converts to red, green and blue before the table.
    Picture cmyk = solid(4, {255 - 200, 255 - 175, 255 - 125, 0});
    EXPECT_FLOAT_EQ(analyzer({near}).skinScore(cmyk.view(4), h), 2.0f);
}

TEST(SkinTone, TableBins)
{
    auto s = sample({0, 0}, {0.4, 0.35}, {0.1, 0.1}, 0.5f, {5, 4, 3, 2, 1, 0});
    // r 0.55: d = (1.5, 0), t = 2.25 / 0.5 = 4.5, bin 4
    EXPECT_EQ(s.logLikelihoodAt(550, 350, 100), 1.0f);
    // r 0.65: t = 12.5, past the table: the last entry
    EXPECT_EQ(s.logLikelihoodAt(650, 350, 0), 0.0f);
    EXPECT_EQ(s.logLikelihoodAt(400, 350, 250), 5.0f);
    EXPECT_EQ(s.logLikelihoodAt(0, 0, 0), -1000.0f);
}

Ref<CTIntegralClassifier> eyesClassifier(float threshold, RealPoint fit, float rejectT = 0.5f)
{
    Ref<CScaleDomain> d(new CScaleDomain(1.0, 1));
    auto c = makeClassifier({{1.0f, threshold, 1, {0, 0, 16, 4}, 0, rejectT}}, d, {16, 4});
    c->minStdDevSqrd = 0.0;
    c->logisticFit = fit;
    return c;
}

TEST(EyesOpen, ScoreCases)
{
    Gray g = background(100, 100);
    drawFace(g, 30, 30, 40);
    Picture p = Picture::gray(g);
    CExpressionAnalyzer e;
    const Hit face = boxHit({30, 30, 70, 70});
    EXPECT_EQ(e.eyesOpenScore(p.view(0), face), 0.0); // no classifier
    // Every placement accepted without a logistic fit: 0.5 each.
    e.eyesOpenClassifier = eyesClassifier(-1e6f, {0, 0});
    EXPECT_NEAR(e.eyesOpenScore(p.view(0), face), 0.5 * 15 / 15 - 0.015, 1e-9);
    // Too small for the window: 0, not -0.015 (16 / 0.848 = 18.9 pixels).
    EXPECT_EQ(e.eyesOpenScore(p.view(0), boxHit({30, 30, 48, 48})), 0.0);
    EXPECT_NE(e.eyesOpenScore(p.view(0), boxHit({30, 30, 49, 49})), 0.0);
    // Nothing accepted: -0.015.
    e.eyesOpenClassifier = eyesClassifier(1e6f, {0, 0});
    EXPECT_NEAR(e.eyesOpenScore(p.view(0), face), -0.015, 1e-12);
    // Near the border the band reaches outside; the score is still computed.
    e.eyesOpenClassifier = eyesClassifier(-1e6f, {0, 0});
    const double border = e.eyesOpenScore(p.view(0), boxHit({-10, -10, 30, 30}));
    EXPECT_GT(border, -0.015);
    EXPECT_LT(border, 0.485); // placements over the flat fill are rejected
}

// The colour member reads the first stored channel: the same picture as RGB
// and as BGR can differ.
TEST(EyesOpen, FirstStoredChannel)
{
    Picture rgb = Picture::make(100, 100, 3, false, [](int x, int, int c) { return c == 0 ? (x % 7) * 30 : 100; });
    Picture bgr = Picture::make(100, 100, 3, false, [](int x, int, int c) { return c == 2 ? (x % 7) * 30 : 100; });
    CExpressionAnalyzer e;
    e.eyesOpenClassifier = eyesClassifier(-1e6f, {0, 0}); // fires wherever there is contrast
    e.eyesOpenClassifier->minStdDevSqrd = 1.0;
    const Hit h = boxHit({25, 25, 75, 75});
    EXPECT_NEAR(e.eyesOpenScore(rgb.view(1), h), 0.485, 1e-9);
    EXPECT_EQ(e.eyesOpenScore(bgr.view(2), h), -0.015); // blue (first in BGR) is flat
}

TEST(HitAnalyzer, PositionOffsetsAndViewOrder)
{
    using V = std::vector<IntPoint>;
    EXPECT_EQ(CHitAnalyzer::positionOffsets({8, 8}), (V{{2, 2}, {1, 1}, {1, 1}}));
    EXPECT_EQ(CHitAnalyzer::positionOffsets({1, 1}), V{});
    EXPECT_EQ(CHitAnalyzer::positionOffsets({2, 8}), (V{{1, 2}})); // then (1, 4) gives (0, 1)
    CHitAnalyzer h;
    h.rotAngle = 30 * 0.017453292519943295;
    h.numRotSteps = 2;
    h.scaleStep = 0.1;
    h.numScaleSteps = 1;
    const auto order = h.viewOrder();
    ASSERT_EQ(order.size(), 14u);
    const double deg = 0.017453292519943295;
    EXPECT_NEAR(order[0].first, -30 * deg, 1e-12);
    EXPECT_NEAR(order[0].second, 0.9, 1e-12);
    EXPECT_NEAR(order[1].second, 1.0, 1e-12);
    EXPECT_NEAR(order[2].second, 1.1, 1e-12);
    EXPECT_NEAR(order[3].first, -15 * deg, 1e-12);
    EXPECT_NEAR(order[6].first, 0.0, 1e-12);  // angle 0, zoom 0.9
    EXPECT_NEAR(order[7].second, 1.1, 1e-12); // (0, 1) left out
    EXPECT_NEAR(order[13].first, 30 * deg, 1e-12);
    h.numRotSteps = 0;
    h.numScaleSteps = 0;
    EXPECT_TRUE(h.viewOrder().empty());
}

struct RefineRig {
    Ref<CScaleDomain> d{new CScaleDomain(1.25, 4)};
    Ref<CTIntegralClassifier> c;
    RefineRig()
    {
        auto f = faceFeatures();
        for (auto& x : f)
            x.rejectT = -100.0f; // graded: every feature counts
        c = makeClassifier(f, d);
        c->logisticFit = {-6.0, 1.0};
    }
};

// Inactive: unchanged. Position search only: moves onto the face, angle 0.
// A turned face is met by a turned view.
TEST(HitAnalyzer, Refinement)
{
    RefineRig rig;
    Gray g = background(120, 120);
    drawFace(g, 41, 42, 30);
    Picture p = Picture::gray(g);
    auto ii = integral(p.view(0));
    CHitAnalyzer h;
    Hit hit = boxHit({38, 38, 68, 68}, 0.1f);
    h.refineHit(p.view(0), *ii, hit, {8, 8});
    EXPECT_EQ(hit.box, (IntRect{38, 38, 68, 68}));
    h.setClassifier(rig.c);
    h.refineHit(p.view(0), *ii, hit, {8, 8});
    EXPECT_EQ(hit.angle, 0.0);
    EXPECT_GT(hit.score, 0.8f);
    EXPECT_LE(std::abs(hit.box.xMin - 41) + std::abs(hit.box.yMin - 42), 3);

    Gray turned = background(120, 120);
    drawFace(turned, 40, 40, 30, 0.35);
    Picture pt = Picture::gray(turned);
    auto it = integral(pt.view(0));
    h.rotAngle = 0.4;
    h.numRotSteps = 2;
    Hit t = boxHit({40, 40, 70, 70}, 0.05f);
    h.refineHit(pt.view(0), *it, t, {4, 4});
    EXPECT_NEAR(t.angle, -0.4, 1e-12);
    EXPECT_GT(t.score, 0.8f);
    EXPECT_EQ(t.box.width(), 30);
    // Near the image edge no candidate past the image is evaluated.
    Hit edge = boxHit({0, 0, 30, 30}, 0.0f);
    h.refineHit(pt.view(0), *it, edge, {8, 8});
    EXPECT_GE(edge.box.xMin, -30);
}

// A zoom of 0 cannot be inverted: the notice, then "not invertible".
TEST(HitAnalyzer, ZeroZoomFails)
{
    RefineRig rig;
    Picture p = Picture::gray(background(80, 80));
    CHitAnalyzer h;
    h.setClassifier(rig.c);
    Hit hit = boxHit({10, 10, 34, 34});
    testing::internal::CaptureStderr();
    try {
        h.searchRotatedZoomed(p.view(0), 0.0, 0.0, hit);
        ADD_FAILURE();
    } catch (const char* e) {
        EXPECT_STREQ(e, "not invertible");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error! Press space to continue...\n");
}

// One object whose refinement fails is left as it was; the others are still
// refined and reported, and the failure comes out of the end-of-image step.
TEST(ObjectPass, FailingRefinementSparesOthers)
{
    RefineRig rig;
    Ref<CObjectDetector> det(new CObjectDetector());
    Ref<CSamplingFn> fn = makeSamplingFn(1, {24, 24});
    static_cast<CFixedSamplingFn&>(*fn).normalizedStep = {8.0, 8.0};
    fn->scaleDomain = rig.d;
    fn->buildProgressTable();
    det->imageListSearch.init(rig.c, fn);
    Ref<CTIntegralClassifier> broken(new CTIntegralClassifier(*rig.c));
    broken->scaleDomain.reset();
    det->imageListSearch.search.addClassifier(broken);
    det->hitAnalyzer.setClassifier(rig.c);
    Gray g = background(160, 100);
    drawFace(g, 20, 20, 30);
    drawFace(g, 100, 20, 30);
    Picture p = Picture::gray(g);
    det->imageListSearch.search.setImage(p.view(0));
    Hit a = boxHit({18, 18, 48, 48}, 0.3f);
    Hit b = boxHit({98, 18, 128, 48}, 0.6f);
    b.classifierIndex = 1;
    det->hitSet.insert(a);
    det->hitSet.insert(b);
    std::vector<Hit> reported;
    det->reportObject = [&reported](const Hit& h) { reported.push_back(h); };
    EXPECT_THROW(det->finishImage(), const char*);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].classifierIndex, 1); // unrefined, kept its place
    EXPECT_EQ(reported[0].box, b.box);
    EXPECT_EQ(reported[1].classifierIndex, 0);
    EXPECT_GT(reported[1].score, 0.3f); // refined copy replaced it
    EXPECT_EQ(reported[1].id, 3);
}

// Gray images get no skin score; colour ones add it to the score.
TEST(ObjectPass, SkinScoreOnlyOnColour)
{
    RefineRig rig;
    rig.c->skinToneAnalyzer = analyzer({sample({12, 12}, {0.39, 0.33}, {0.05, 0.05}, 1.0f, {0.25f})}, 0, 0, 1);
    Ref<CObjectDetector> det(new CObjectDetector());
    Ref<CSamplingFn> fn = makeSamplingFn(0, {24, 24});
    fn->scaleDomain = rig.d;
    fn->buildProgressTable();
    det->imageListSearch.init(rig.c, fn);
    Gray g = background(100, 100);
    drawFace(g, 30, 30, 24);
    for (bool colourImage : {false, true}) {
        Picture p = colourImage ? colour(g, true) : Picture::gray(g);
        det->hitSet.reset();
        det->imageListSearch.search.setImage(p.view(colourImage ? 1 : 0));
        det->hitSet.insert(boxHit({30, 30, 54, 54}, 0.9f));
        det->analyzeObjects(p.view(colourImage ? 1 : 0));
        const Hit& o = det->hitSet.objectsOf(0).front();
        EXPECT_EQ(o.skinScore, colourImage ? 0.25f : 0.0f);
        EXPECT_FLOAT_EQ(o.score, colourImage ? 0.9f + 0.25f : 0.9f);
    }
}

} // namespace
} // namespace fft

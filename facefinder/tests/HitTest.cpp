// Objects from raw hits: the overlap rule, suppression with ties, ids, and
// the end-of-image report threshold.
#include "TestSupport.h"

namespace fft {
namespace {

TEST(HitSet, OverlapRule)
{
    struct Case {
        IntRect a, b;
        bool overlap;
    } cases[] = {
        {{0, 0, 20, 20}, {15, 0, 35, 20}, false}, // centre sums differ by 30 = 1.5 x 20
        {{0, 0, 20, 20}, {14, 0, 34, 20}, true},  // differ by 28
        {{0, 0, 20, 20}, {0, 15, 20, 35}, false},   {{0, 0, 20, 20}, {14, 14, 34, 34}, true},
        {{0, 0, 20, 20}, {14, 15, 34, 35}, false},  // vertical test fails
        {{0, 0, 10, 10}, {-10, -10, 30, 30}, true}, // the larger box sets the bar
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boxesOverlap(c.a, c.b), c.overlap) << c.b.xMin << "," << c.b.yMin;
        EXPECT_EQ(boxesOverlap(c.b, c.a), c.overlap);
    }
    // A centre-sum difference of 29 still overlaps.
    EXPECT_TRUE(boxesOverlap({0, 0, 20, 20}, {14, 0, 35, 20}));
}

Hit hitAt(int image, int x, int y, float score, int size = 20)
{
    Hit h;
    h.imageId = image;
    h.box = {x, y, x + size, y + size};
    h.score = score;
    return h;
}

// Ties go to the newcomer, which gets a new id; a stronger overlapping object
// suppresses a newcomer even if it also overlaps weaker ones; ids grow over
// all images until the set is reset.
TEST(HitSet, SuppressionTiesAndIds)
{
    HitSet set;
    Hit* a = set.insert(hitAt(1, 0, 0, 0.5f));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->id, 1);
    Hit* b = set.insert(hitAt(1, 2, 2, 0.5f));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->id, 2);
    ASSERT_EQ(set.objectsOf(1).size(), 1u);
    EXPECT_EQ(set.objectsOf(1).front().id, 2);

    EXPECT_FALSE(set.insert(hitAt(1, 16, 0, 0.4f))); // centre sums 28 apart: overlaps the stronger b
    ASSERT_EQ(set.objectsOf(1).size(), 1u);
    EXPECT_TRUE(set.insert(hitAt(1, 40, 0, 0.3f))); // apart from b
    EXPECT_TRUE(set.insert(hitAt(1, 60, 0, 0.9f))); // apart from both
    // Overlaps the 0.3 one and the 0.9 one: the 0.9 one wins, the 0.3 one stays.
    EXPECT_FALSE(set.insert(hitAt(1, 50, 0, 0.6f)));
    EXPECT_EQ(set.objectsOf(1).size(), 3u);

    Hit* other = set.insert(hitAt(7, 0, 0, 0.1f));
    ASSERT_TRUE(other);
    EXPECT_GT(other->id, 4);
    EXPECT_TRUE(set.objectsOf(3).empty());
    set.reset();
    EXPECT_TRUE(set.objectsOf(1).empty());
    EXPECT_EQ(set.insert(hitAt(1, 0, 0, 0.5f))->id, 1);
}

// A newcomer that overlaps several weaker objects replaces all of them.
TEST(HitSet, NewcomerReplacesEveryWeakerOverlap)
{
    HitSet set;
    set.insert(hitAt(0, 0, 0, 0.2f));
    set.insert(hitAt(0, 25, 0, 0.3f));
    Hit* h = set.insert(hitAt(0, 12, 0, 0.4f));
    ASSERT_TRUE(h);
    ASSERT_EQ(set.objectsOf(0).size(), 1u);
    EXPECT_EQ(set.objectsOf(0).front().id, 3);
}

// A detector set up by hand whose end-of-image step reports objects above
// objectT only, in list order.
TEST(FinishImage, ReportsOnlyAboveObjectT)
{
    Ref<CObjectDetector> det(new CObjectDetector());
    Ref<CScaleDomain> d(new CScaleDomain(1.25, 3));
    auto c = makeClassifier(faceFeatures(), d);
    c->objectT = 0.5f;
    Ref<CSamplingFn> fn = makeSamplingFn(0, {24, 24});
    fn->scaleDomain = d;
    fn->buildProgressTable();
    det->imageListSearch.init(c, fn);
    Gray g = background(64, 64);
    Picture p = Picture::gray(g);
    det->imageListSearch.search.setImage(p.view(0));
    std::vector<int> reported;
    det->reportObject = [&reported](const Hit& h) { reported.push_back(h.id); };
    det->hitSet.insert(hitAt(0, 0, 0, 0.5f)); // equal: not reported
    det->hitSet.insert(hitAt(0, 40, 0, 0.51f));
    det->hitSet.insert(hitAt(0, 0, 40, 0.9f));
    det->hitSet.insert(hitAt(5, 0, 40, 0.9f)); // another image
    det->finishImage();
    EXPECT_EQ(reported, (std::vector<int>{2, 3}));
}

// The scale focus searches the scales of strong objects again on a grid
// shifted by half a step; scales whose step is 1 are not searched again.
TEST(FinishImage, ScaleFocusSearchesShiftedGrid)
{
    Gray g = background(100, 100);
    drawFace(g, 42, 42, 24);
    Picture p = Picture::gray(g);
    for (int type : {1, 0}) {
        for (bool focus : {false, true}) {
            Ref<CObjectDetector> det(new CObjectDetector());
            Ref<CScaleDomain> d(new CScaleDomain(1.25, 3));
            auto c = makeClassifier(faceFeatures(), d);
            c->logisticFit = {-6.0, 1.0};
            Ref<CSamplingFn> fn = makeSamplingFn(type, {24, 24});
            if (type == 1)
                static_cast<CFixedSamplingFn&>(*fn).normalizedStep = {4.0, 4.0};
            fn->scaleDomain = d;
            fn->buildProgressTable();
            det->imageListSearch.init(c, fn);
            det->doScaleFocus = focus;
            det->imageListSearch.search.setImage(p.view(0));
            det->hitSet.insert(hitAt(0, 40, 40, 0.6f, 24));
            std::vector<IntRect> reported;
            det->reportObject = [&reported](const Hit& h) { reported.push_back(h.box); };
            det->finishImage();
            ASSERT_EQ(reported.size(), 1u);
            const bool searchedAgain = focus && type == 1;
            EXPECT_EQ(reported[0], searchedAgain ? (IntRect{42, 42, 66, 66}) : (IntRect{40, 40, 64, 64}))
                << "focus " << focus << " type " << type;
        }
    }
}

} // namespace
} // namespace fft

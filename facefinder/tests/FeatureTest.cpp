// Integral images, gray values per layout, and feature compilation.
#include "TestSupport.h"

#include <iterator>
#include <tuple>
#include <vector>

namespace fft {
namespace {

// The 2 x 2 example: rows (1, 2) and (3, 4).
TEST(IntegralImage, TwoByTwoTables)
{
    Gray g(2, 2);
    g.at(0, 0) = 1, g.at(1, 0) = 2, g.at(0, 1) = 3, g.at(1, 1) = 4;
    Picture p = Picture::gray(g);
    auto ii = integral(p.view(0));
    EXPECT_EQ(ii->size(), (IntPoint{3, 3}));
    const std::vector<std::uint32_t> sum = {0, 0, 0, 0, 1, 3, 0, 4, 10};
    EXPECT_EQ(ii->sum, sum);
    EXPECT_EQ(ii->sumSq[8], 30.0);
    EXPECT_EQ(ii->sumSq[4], 1.0);
}

// Gray value of one pixel of each layout.
TEST(IntegralImage, GrayValuePerLayout)
{
    struct Case {
        int type, channels;
        bool planar;
        std::vector<int> px;
        std::uint32_t gray;
    } cases[] = {
        {1, 3, false, {255, 255, 255}, 255}, {1, 3, false, {255, 0, 0}, 76},      {2, 3, false, {0, 0, 255}, 76},
        {3, 4, false, {255, 0, 0, 0}, 0},    {3, 4, false, {255, 0, 0, 255}, 76}, {4, 4, false, {0, 0, 0, 0}, 255},
        {4, 4, false, {0, 0, 0, 255}, 0},    {5, 3, true, {255, 0, 0}, 76},       {6, 4, true, {255, 0, 0, 255}, 76},
        {7, 4, true, {0, 0, 0, 0}, 255},
    };
    for (const Case& c : cases) {
        Picture p = Picture::make(1, 1, c.channels, c.planar, [&](int, int, int ch) { return c.px[ch]; });
        auto ii = integral(p.view(c.type));
        EXPECT_EQ(ii->sum[3], c.gray) << "type " << c.type;
    }
}

TEST(IntegralImage, BuildFromChannelUsesThatChannel)
{
    Picture p = Picture::make(2, 1, 3, false, [](int x, int, int ch) { return ch == 0 ? 10 + x : 99; });
    CTIntegralImage ii;
    ii.buildFromChannel(2, 1, 6, 3, p.data.data());
    EXPECT_EQ(ii.sum[5], 21u);
}

struct CompileCase {
    const char* what;
    int type;
    IntRect bounds;
    double scale;
    int turns;
    std::vector<int> columns; // x0 then x0 + colOffset
    std::vector<int> rowY;
    std::vector<int> patterns;
    float scaledThreshold;
};

// The compilation examples: corner columns, rows, patterns and the threshold.
TEST(Feature, CompileExamples)
{
    const CompileCase cases[] = {
        {"type 0", 0, {0, 0, 4, 2}, 1.0, 0, {0, 2, 4}, {0, 2}, {5, 4}, 4.0f},
        {"odd width", 0, {0, 0, 5, 2}, 1.0, 0, {0, 2, 3, 5}, {0, 2}, {6, 7}, 4.0f},
        {"type 2", 2, {0, 0, 7, 1}, 1.0, 0, {0, 2, 4, 5, 7}, {0, 1}, {15, 14}, 4.0f},
        {"type 3", 3, {0, 0, 4, 4}, 1.0, 0, {0, 2, 4}, {0, 2, 4}, {5, 16, 5}, 8.0f},
        {"scale 1.5", 0, {0, 0, 4, 2}, 1.5, 0, {0, 3, 6}, {0, 3}, {5, 4}, 9.0f},
    };
    for (const auto& c : cases) {
        CScaleDomain d(1.0, 1);
        d.scales[0] = c.scale;
        CompiledFeature f;
        ASSERT_TRUE(compileFeature(f, 1.0f, 0.5f, c.bounds, c.type, 1, CTRestrictedBounds(d, 0), c.turns, {24, 24}))
            << c.what;
        std::vector<int> cols = {f.x0};
        for (int j = 0; j + 1 < f.cols; ++j)
            cols.push_back(f.x0 + f.colOffset[j]);
        EXPECT_EQ(cols, c.columns) << c.what;
        EXPECT_EQ(std::vector<int>(f.rowY, f.rowY + f.rows), c.rowY) << c.what;
        EXPECT_EQ(std::vector<int>(f.rowPattern, f.rowPattern + f.rows), c.patterns) << c.what;
        EXPECT_EQ(f.scaledThreshold, c.scaledThreshold) << c.what;
    }
}

auto Fields(const CompiledFeature& f)
{
    return std::make_tuple(f.x0, f.alpha, f.scaledThreshold, f.rows, f.cols,
                           std::vector<std::int32_t>(std::begin(f.colOffset), std::end(f.colOffset)),
                           std::vector<std::int32_t>(std::begin(f.rowY), std::end(f.rowY)),
                           std::vector<std::int32_t>(std::begin(f.rowPattern), std::end(f.rowPattern)));
}

// A quarter turn of type 0 gives type 1 on the turned rectangle; a second
// turn gives type 0 again with parity and threshold negated.
TEST(Feature, QuarterTurns)
{
    CScaleDomain d(1.0, 1);
    CompiledFeature turned, direct;
    ASSERT_TRUE(compileFeature(turned, 1.0f, 0.5f, {2, 4, 10, 20}, 0, 1, CTRestrictedBounds(d, 0), 1, {24, 24}));
    ASSERT_TRUE(compileFeature(direct, 1.0f, 0.5f, {4, 2, 20, 10}, 1, 1, CTRestrictedBounds(d, 0), 0, {24, 24}));
    EXPECT_EQ(Fields(turned), Fields(direct));
    ASSERT_TRUE(compileFeature(turned, 1.0f, 0.5f, {2, 4, 10, 20}, 0, 1, CTRestrictedBounds(d, 0), 2, {24, 24}));
    ASSERT_TRUE(compileFeature(direct, 1.0f, -0.5f, {14, 4, 22, 20}, 0, -1, CTRestrictedBounds(d, 0), 0, {24, 24}));
    EXPECT_EQ(Fields(turned), Fields(direct));
}

TEST(Feature, MirrorSwapsPatternsAndMovesColumns)
{
    CScaleDomain d(1.0, 1);
    CompiledFeature f;
    ASSERT_TRUE(compileFeature(f, 1.0f, 0.5f, {0, 0, 4, 2}, 0, 1, CTRestrictedBounds(d, 0), 0, {24, 24}));
    CompiledFeature m = f;
    ASSERT_TRUE(mirrorFeature(m, 4));
    EXPECT_EQ(m.x0, 0);
    EXPECT_EQ(m.colOffset[0], 2);
    EXPECT_EQ(m.colOffset[1], 4);
    EXPECT_EQ(m.rowPattern[0], 4);
    EXPECT_EQ(m.rowPattern[1], 5);
    m = f;
    ASSERT_TRUE(mirrorFeature(m, 10));
    EXPECT_EQ(m.x0, 6);
    // An asymmetric column layout is reversed: 0,2,3,5 stays 0,2,3,5 in
    // width 5, 1,3,4,6 in width 6.
    ASSERT_TRUE(compileFeature(f, 1.0f, 0.5f, {0, 0, 5, 2}, 0, 1, CTRestrictedBounds(d, 0), 0, {24, 24}));
    m = f;
    ASSERT_TRUE(mirrorFeature(m, 6));
    EXPECT_EQ(m.x0, 1);
    EXPECT_EQ(m.colOffset[0], 2);
    EXPECT_EQ(m.colOffset[1], 3);
    EXPECT_EQ(m.colOffset[2], 5);
    // A mirror that would start left of the window is a failed check.
    m = f;
    EXPECT_FALSE(mirrorFeature(m, 4));
}

TEST(Feature, FindRowPattern)
{
    const int a[] = {1, -2, 1}, b[] = {1, 1}, c[] = {-1, 1, 2, -3, 1};
    EXPECT_EQ(findRowPattern(3, a), 5);
    EXPECT_EQ(findRowPattern(5, c), 21);
    testing::internal::CaptureStderr();
    EXPECT_EQ(findRowPattern(2, b), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error! Press space to continue...\n");
}

// Every row pattern's reversed negation is in the table.
TEST(Feature, PatternTableClosedUnderMirroring)
{
    for (int k = 0; k < kRowPatternCount; ++k) {
        int w[6];
        const int n = kRowPatternN[k];
        for (int i = 0; i < n; ++i)
            w[i] = -kRowPatternW[k][n - 1 - i];
        EXPECT_GE(findRowPattern(n, w), 0) << k;
    }
}

// Features of every kind with even sizes sum to 0 on a constant image; a sum
// can be negative.
TEST(Feature, EvaluateOnConstantAndStepImages)
{
    Gray flat(24, 24, 77);
    Picture pf = Picture::gray(flat);
    auto ii = integral(pf.view(0));
    CScaleDomain d(1.0, 1);
    for (int type = 0; type < 5; ++type) {
        CompiledFeature f;
        ASSERT_TRUE(compileFeature(f, 1.0f, 0.5f, {0, 0, 12, 12}, type, 1, CTRestrictedBounds(d, 0), 0, {24, 24}));
        EXPECT_EQ(evaluateFeature(f, ii->sum.data(), ii->size().x), 0) << type;
    }
    Gray step(4, 2, 0);
    step.at(2, 0) = step.at(3, 0) = step.at(2, 1) = step.at(3, 1) = 10;
    Picture ps = Picture::gray(step);
    auto is = integral(ps.view(0));
    CompiledFeature f;
    ASSERT_TRUE(compileFeature(f, 1.0f, 0.5f, {0, 0, 4, 2}, 0, 1, CTRestrictedBounds(d, 0), 0, {24, 24}));
    EXPECT_EQ(evaluateFeature(f, is->sum.data(), is->size().x), -40);
}

// Run routines visit only live windows and leave the others untouched.
TEST(Feature, RunRoutinesSkipRemovedWindows)
{
    Gray g(12, 1);
    for (int x = 0; x < 12; ++x)
        g.at(x, 0) = static_cast<std::uint8_t>(x * x);
    Picture p = Picture::gray(g);
    auto ii = integral(p.view(0));
    const bool live[5] = {true, false, true, true, false};
    std::int32_t links[6];
    buildLinks(live, 5, links);
    std::int32_t out[5] = {-7, -7, -7, -7, -7};
    const std::int32_t off[5] = {2};
    const std::uint32_t* row1 = ii->sum.data() + ii->size().x;
    patternSumRun[0](links, 5, 2, row1, out, off);
    for (int k = 0; k < 5; ++k) {
        if (!live[k]) {
            EXPECT_EQ(out[k], -7);
            continue;
        }
        EXPECT_EQ(out[k], patternSum[0](row1 + 2 * k, off)) << k;
    }
    patternSumRunAdd[0](links, 5, 2, row1, out, off);
    EXPECT_EQ(out[2], 2 * patternSum[0](row1 + 4, off));
}

} // namespace
} // namespace fft

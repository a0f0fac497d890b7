// Deblocking, smoothing, the level-1 loop filter, noise and the level choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "Vp6Internal.h"

using namespace vp6;

namespace {

// A plane with eight border rows and columns around it.
struct Area {
    // Eight border columns, 32 picture columns and eight more border columns make 48. With 48 rows
    // as well, x and y may run from -8 to 39.
    static constexpr int kStride = 48;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kStride * 48, 0);
    uint8_t* origin() { return bytes.data() + 8 * kStride + 8; }
    // There is no bounds check. Negative coordinates down to -8 land in the border: at(-8, -8) is
    // the first byte of the buffer.
    uint8_t& at(int x, int y) { return origin()[y * kStride + x]; }
};

// Sets q before the bounding table is built, because the processor is the sole argument the
// builder gets. A later change of pp.q would need the table built again.
PostProcessor Prepared(int q)
{
    PostProcessor pp;
    pp.q = q;
    Vp6PrepareBoundingTable(pp);
    return pp;
}

// Puts a step from 100 to 120 exactly on the edge at row 8 and checks four rows on either side. At
// q 0 the step becomes a ramp over those rows, at q 40 just rows 7 and 8 move by 5 each, and at q
// 62 the step stays as it was.
TEST(Vp6Deblock, AStepAcrossTheStripEdgeByQuantizer)
{
    struct Case {
        int q;
        std::vector<int> rows; // rows 4 to 11 around the edge at row 8
    };
    const Case cases[] = {
        {0, {100, 103, 105, 108, 113, 115, 118, 120}},
        {40, {100, 100, 100, 105, 115, 120, 120, 120}},
        {62, {100, 100, 100, 100, 120, 120, 120, 120}},
    };
    for (const Case& c : cases) {
        Area dec, post;
        // Two blocks are filtered, which is columns 0 to 15; eight more columns on either side
        // hold the same step, so reads beyond the blocks meet matching data.
        for (int y = -8; y < 32; ++y)
            for (int x = -8; x < 24; ++x)
                dec.at(x, y) = y < 8 ? 100 : 120;
        // The filtered plane starts as a copy of the decoded one, so a row that the filter leaves
        // alone compares equal to the input.
        post = dec;
        PostProcessor pp = Prepared(c.q);
        // One entry per block for each side of the edge. Both sides are constant, so zero is
        // expected even though there is a step of 20 on the edge itself.
        int32_t upper[2] = {}, lower[2] = {};
        // The pointers name row 8, the first row below the edge; the filter also reaches back to
        // the rows above it.
        Vp6DeblockStripEdges(pp, dec.origin() + 8 * Area::kStride, post.origin() + 8 * Area::kStride, Area::kStride, 2,
                             upper, lower, tables::kFlatLimit[c.q]);
        for (int x = 0; x < 16; ++x)
            for (int i = 0; i < 8; ++i)
                ASSERT_EQ(post.at(x, 4 + i), c.rows[i]) << "q " << c.q << " column " << x << " row " << 4 + i;
        EXPECT_EQ(upper[0], 0);
        EXPECT_EQ(lower[1], 0);
    }
}

TEST(Vp6Deblock, AFlatAreaPassesUnchanged)
{
    Area dec, post;
    // The fill covers the border too, so no step exists anywhere in the buffer, and the final
    // comparison also catches a stray write outside the blocks.
    std::fill(dec.bytes.begin(), dec.bytes.end(), uint8_t{77});
    post = dec;
    PostProcessor pp = Prepared(0);
    // The activity outputs may be null when the caller does not want them. The limit of 25 is the
    // flat limit at q 0: 47 / 2 + 2 with integer division.
    Vp6DeblockStripEdges(pp, dec.origin() + 8 * Area::kStride, post.origin() + 8 * Area::kStride, Area::kStride, 3,
                         nullptr, nullptr, 25);
    Vp6DeblockLastRows(pp, dec.origin() + 8 * Area::kStride, post.origin() + 8 * Area::kStride, Area::kStride, 3, 25);
    EXPECT_EQ(dec.bytes, post.bytes);
}

TEST(Vp6Deblock, ThresholdsOfTheStripAndTheLastRowsAtQ10)
{
    // A line whose left side sums to `s`, flat across the edge at column 8:
    // smoothing moves x1, the correction leaves the line alone.
    struct Case {
        int s;
        bool strip, last;
    };
    // The values sit on and just past each limit at q 10. The strip pass still smooths a sum of 16
    // but not 17, while the last-row pass smooths 48 but not 49.
    for (const Case& c : {Case{16, true, true}, Case{17, false, true}, Case{48, false, true}, Case{49, false, false}}) {
        Area dec;
        for (int y = -8; y < 24; ++y)
            for (int x = -8; x < 24; ++x) {
                // The step lies between columns 3 and 4, away from the block edge at column 8. For
                // s = 16 the line reads 100 up to column 3 and 116 from column 4 on.
                dec.at(x, y) = static_cast<uint8_t>(x <= 3 ? 100 : 100 + c.s);
                // The same along columns for the horizontal edge at row 8.
            }
        Area post = dec;
        PostProcessor pp = Prepared(10);
        Vp6DeblockLastRows(pp, dec.origin() + 8 * Area::kStride, post.origin() + 8 * Area::kStride, Area::kStride, 2,
                           tables::kFlatLimit[10]);
        // Column 4 is the first sample after the step, the one that smoothing moves. Whether it
        // changed therefore tells whether the sum was accepted.
        EXPECT_EQ(post.at(4, 8) != dec.at(4, 8), c.last) << c.s;

        // The same pattern turned by 90 degrees: the step lies between rows 3 and 4, the filtered
        // edge is at row 8, and row 4 shows the result.
        Area colDec;
        for (int y = -8; y < 24; ++y)
            for (int x = -8; x < 24; ++x)
                colDec.at(x, y) = static_cast<uint8_t>(y <= 3 ? 100 : 100 + c.s);
        Area colPost = colDec;
        Vp6DeblockStripEdges(pp, colDec.origin() + 8 * Area::kStride, colPost.origin() + 8 * Area::kStride,
                             Area::kStride, 2, nullptr, nullptr, tables::kFlatLimit[10]);
        EXPECT_EQ(colPost.at(0, 4) != colDec.at(0, 4), c.strip) << c.s;
    }
}

struct Frames {
    std::unique_ptr<Context> ctx = std::make_unique<Context>();
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not permit. A failed setup is reported, but the test carries on.
    explicit Frames(int w, int h) { EXPECT_TRUE(SetupSize(*ctx, w, h)); }
    FrameBuffer& dec() { return ctx->frames[0]; }
    FrameBuffer& post() { return ctx->post; }
};

// The four 8 × 8 quadrants hold 100 and 120 above, 110 and 130 below, so both a horizontal and a
// vertical edge pass through the middle.
TEST(Vp6Deblock, TheLastStripsRowsAreRecomputedFromTheDecodedSamples)
{
    Frames f(16, 16);
    FrameBuffer& d = f.dec();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            d.y[y * d.yStride + x] = static_cast<uint8_t>((y < 8 ? 100 : 110) + (x < 8 ? 0 : 20));
    // The borders have to be extended after the samples are written, since they are made from the
    // picture's content.
    d.ExtendBorders(false);
    f.ctx->pp.q = 0;
    // The strips run from top to bottom. The edge at row 8 lies between them, and the second call
    // handles the last eight rows of the 16-row picture.
    Vp6DeblockStrip(*f.ctx, d, f.post(), 0, 0);
    Vp6DeblockStrip(*f.ctx, d, f.post(), 0, 1);
    const uint8_t* row8 = f.post().y + 8 * f.post().yStride;
    // The horizontal pass left 106 in column 4 (100 above, 110 below); the
    // last rows' smoothing writes all eight samples from the decoded
    // 110 | 130 step.
    EXPECT_EQ(row8[4], 110);
    // These are the offsets of the q 0 ramp in the step test: 100 to 120 gave 100, 103 and finally
    // 120, so 110 to 130 gives 110, 113 and finally 130 in columns 4 to 11.
    EXPECT_EQ(row8[5], 113);
    EXPECT_EQ(row8[11], 130);
}

TEST(Vp6Smooth, WeightsAtQuantizerZero)
{
    struct Case {
        bool strong;
        int d, weight;
    };
    // The weight falls as the difference d grows. The strong form goes below zero and stops at
    // -12, the value of kSharpenWeight[0]; a negative weight sharpens instead of smoothing.
    for (const Case& c : {Case{true, 0, 27}, Case{true, 20, 21}, Case{true, 50, 0}, Case{true, 106, -12},
                          Case{true, 200, -12}, Case{false, 0, 24}, Case{false, 10, 21}}) {
        EXPECT_EQ(SmoothWeight(c.strong, c.d, 0), c.weight) << c.strong << " " << c.d;
    }
    for (int q = 59; q < 64; ++q)
        for (int d : {0, 5, 100, 255}) {
            EXPECT_EQ(SmoothWeight(true, d, q), 0);
            EXPECT_EQ(SmoothWeight(false, d, q), 0);
        }
}

// A fixed seed makes the bytes repeatable, but the standard library decides how the distribution
// maps them, so the tests compare with computed results and not with stored bytes. The
// distribution works on int because the standard does not allow uint8_t there.
std::vector<uint8_t> Noisy(int stride, int rows, int seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> v(stride * rows);
    for (auto& b : v)
        b = static_cast<uint8_t>(byte(rng));
    return v;
}

TEST(Vp6Smooth, HighQuantizersAndFlatBlocksStayUnchanged)
{
    std::vector<uint8_t> a = Noisy(16, 16, 3);
    std::vector<uint8_t> b = a;
    // Source and destination are the same block at (4, 4), which leaves four samples of noise
    // around it. At q 60 and 63 the weights are zero, so the noise must survive untouched.
    Vp6SmoothBlockStrong(b.data() + 4 * 16 + 4, b.data() + 4 * 16 + 4, 16, 60);
    Vp6SmoothBlockWeak(b.data() + 4 * 16 + 4, b.data() + 4 * 16 + 4, 16, 63);
    EXPECT_EQ(a, b);
    // At q 0 the weights are not zero, but averaging equal samples must return the same value;
    // rounding may not drift. Offset 68 is again row 4, column 4.
    std::vector<uint8_t> flat(256, 90), copy = flat;
    Vp6SmoothBlockStrong(flat.data() + 68, flat.data() + 68, 16, 0);
    EXPECT_EQ(flat, copy);
}

TEST(Vp6Smooth, ActivitySelectsCopyWeakOrStrong)
{
    enum Kind { Copy, Weak, Strong, Strong3 };
    struct Case {
        int level;
        int activity, right;
        Kind kind;
    };
    // Pairs around each limit at q 5: 384 copies and 385 smooths weakly, 2304 is still weak and
    // 2305 strong. Three strong passes need level 4 and a right neighbour above 5760.
    const Case cases[] = {{3, 384, 0, Copy},      {3, 385, 0, Weak},        {3, 2304, 0, Weak},
                          {3, 2305, 0, Strong},   {4, 3000, 6000, Strong3}, {3, 3000, 6000, Strong},
                          {4, 3000, 5760, Strong}};
    for (const Case& c : cases) {
        Frames f(32, 16);
        FrameBuffer& p = f.post();
        const std::vector<uint8_t> pattern = Noisy(p.yStride, 24, c.activity);
        // The noise starts four rows above the picture and covers 24 rows, so the samples around
        // block 0 are noise as well.
        uint8_t* top = p.y - 4 * p.yStride;
        std::copy(pattern.begin(), pattern.end(), top);
        std::vector<uint8_t> expected(pattern);
        // The expected copy keeps the picture's stride and the same four-row offset, so the block
        // functions see the same neighbours in both buffers.
        uint8_t* eBlock = expected.data() + (p.y - top);
        const int q = 5;
        switch (c.kind) {
        case Copy: break;
        case Weak: Vp6SmoothBlockWeak(eBlock, eBlock, p.yStride, q); break;
        case Strong3:
            // Two passes here and a third through the fallthrough; each works on the result of the
            // one before.
            Vp6SmoothBlockStrong(eBlock, eBlock, p.yStride, q);
            Vp6SmoothBlockStrong(eBlock, eBlock, p.yStride, q);
            [[fallthrough]];
        case Strong: Vp6SmoothBlockStrong(eBlock, eBlock, p.yStride, q); break;
        }
        PostProcessor& pp = f.ctx->pp;
        pp.level = c.level;
        pp.q = q;
        // The other blocks get zero activity, so just blocks 0 and 1 can influence the choice.
        std::fill(pp.activity.begin(), pp.activity.end(), 0);
        pp.activity[0] = c.activity;
        pp.activity[1] = c.right;
        // Block 1 (the neighbour) is smoothed too; compare block 0 only.
        Vp6SmoothStrip(*f.ctx, p, p, 0, 0);
        // The expected block was computed beside an unsmoothed block 1, so this holds only if the
        // strip smooths block 0 before it changes its right neighbour in place.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(p.y[y * p.yStride + x], eBlock[y * p.yStride + x])
                    << "activity " << c.activity << " level " << c.level << " at " << x << "," << y;
    }
}

TEST(Vp6LoopFilter, EdgeLinesAtTheirLimits)
{
    struct Case {
        int q;
        std::array<uint8_t, 4> in, out; // p1 p0 q0 q1
    };
    // In the first two cases p0 rises by 2 and q0 falls by 2, which shrinks the step from 6 to 2.
    const Case cases[] = {
        {0, {100, 100, 106, 106}, {101, 102, 104, 105}},  // flat: v = 2, p1 and q1 move by 1
        {0, {105, 100, 106, 106}, {105, 102, 104, 106}},  // rough: p1 − q1 in v, p1 and q1 stay
        {62, {100, 100, 106, 106}, {100, 100, 106, 106}}, // T = 0
        {0, {0, 255, 0, 255}, {0, 255, 0, 255}},          // differences of ±255 count as flat
    };
    for (const Case& c : cases) {
        PostProcessor pp;
        pp.q = c.q;
        // The same four samples are tried across columns and then across rows, since both
        // directions must give equal results.
        for (int dir = 0; dir < 2; ++dir) {
            uint8_t a[8 * 8] = {};
            for (int i = 0; i < 8; ++i)
                for (int k = 0; k < 4; ++k)
                    (dir == 0 ? a[8 * i + 2 + k] : a[8 * (2 + k) + i]) = c.in[k];
            // The two functions take different pointers: the vertical one gets p1, two samples
            // before the edge at column 4, and the horizontal one gets q0, the first sample below
            // the edge at row 4.
            if (dir == 0)
                Vp6PostEdgeFilterVertical(pp, a + 2, 8);
            else
                Vp6PostEdgeFilterHorizontal(pp, a + 4 * 8, 8);
            for (int i = 0; i < 8; ++i)
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(dir == 0 ? a[8 * i + 2 + k] : a[8 * (2 + k) + i], c.out[k]) << c.q << " " << k;
        }
    }
}

TEST(Vp6LoopFilter, OneBlockWideOrHighPlanesFilterOneDirection)
{
    // Chroma of 16 × 32 is one block wide; chroma of 32 × 16 one block high.
    struct Case {
        int w, h;
        bool changesAcrossRows, changesAcrossColumns;
    };
    for (const Case& c : {Case{16, 32, true, false}, Case{32, 16, false, true}}) {
        Frames f(c.w, c.h);
        FrameBuffer& d = f.dec();
        // A step of 6 at column 8 and at row 8 is one the filter changes at q 0. A plane eight
        // samples wide or high simply has no such step in that direction.
        for (int y = 0; y < d.cHeight; ++y)
            for (int x = 0; x < d.cWidth; ++x)
                d.u[y * d.cStride + x] = static_cast<uint8_t>(100 + (x >= 8 ? 6 : 0) + (y >= 8 ? 6 : 0));
        f.ctx->pp.q = 0;
        Vp6PostLoopFilterFrame(*f.ctx, d, f.post());
        const FrameBuffer& p = f.post();
        // Row 7 and column 7 hold the last sample before a possible edge, and both exist even in a
        // plane of one block.
        const bool rows = p.u[7 * p.cStride] != d.u[7 * d.cStride];
        const bool cols = p.u[7] != d.u[7];
        EXPECT_EQ(rows, c.changesAcrossRows) << c.w;
        EXPECT_EQ(cols, c.changesAcrossColumns) << c.w;
    }
}

TEST(Vp6Noise, GeneratorsAndThePoolAtQuantizerZero)
{
    // The generators keep their state between calls, so it is reset here and again at the end; the
    // order of the tests then does not matter.
    ResetRandomForTesting();
    // The product is about 1.1e11 and needs the 64-bit literal; in 32 bits it would overflow
    // before the remainder is taken.
    const int64_t first = (16807LL * 6636643) % 2147483647;
    EXPECT_EQ(Vp6RandomForTable(), first);
    EXPECT_EQ(Vp6RandomForTable(), (16807 * first) % 2147483647);
    EXPECT_EQ(Vp6RandomForRows(), first); // its own state
    const std::vector<int8_t> pool = NoisePool(0);
    // The pool is sorted and symmetric around zero: 100 negative values, 57 zeros and 100 positive
    // values, 257 in all.
    const int counts[11] = {1, 5, 14, 31, 49, 57, 49, 31, 14, 5, 1};
    size_t at = 0;
    for (int v = -5; v <= 5; ++v)
        for (int i = 0; i < counts[v + 5]; ++i, ++at)
            ASSERT_EQ(pool.at(at), v);
    EXPECT_EQ(pool.size(), 257u);
    ResetRandomForTesting();
}

TEST(Vp6LevelChoice, FromGivenTimes)
{
    struct Case {
        int budget;
        double last, average;
        // Extra seconds by level, with index 0 standing for no post-processing.
        std::array<double, 5> post;
        int level, chosen;
        double averageAfter;
    };
    // For a budget of 70 the limits are 30, 28 and 26 percent of it in milliseconds: 21, 19.6 and
    // 18.2. In the last case 17.5 + 0.1 stays below 18.2 and 17.5 + 1 does not, so level 1 is
    // chosen.
    const Case cases[] = {
        {0, 0.050, 0.050, {0, 0, 0, 0, 0}, 3, 3, 0.050},                   // a zero budget keeps the level
        {70, 0.025, 0.010, {0, 0, 0, 0, 0}, 2, 0, 0.025},                  // over 21 ms: the average restarts
        {70, 0.0205, 0.005, {0, 0.001, 0, 0, 0}, 0, 0, 0.0205},            // 21.5 ms with P1
        {70, 0.019, 0.019, {0, 0, 0, 0, 0}, 3, 3, 0.019},                  // inside 18.2 to 19.6 ms
        {70, 0.005, 0.005, {0, 0.001, 0.002, 0.003, 0.004}, 0, 4, 0.005},  // room for level 4
        {70, 0.010, 0.010, {0, 0.001, 0.002, 0.006, 0.0085}, 0, 3, 0.010}, // 10 + 8.5 is not below 18.2
        {70, 0.0175, 0.0175, {0, 0.0001, 0.001, 0.001, 0.001}, 0, 1, 0.0175},
    };
    for (const Case& c : cases) {
        // The average is passed by reference and may be restarted, so each case works on its own
        // copy.
        double average = c.average;
        EXPECT_EQ(ChoosePostLevel(c.budget, c.last, average, c.post.data(), c.level), c.chosen) << c.last;
        EXPECT_DOUBLE_EQ(average, c.averageAfter);
    }
}

} // namespace

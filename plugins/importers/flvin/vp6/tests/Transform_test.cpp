// The inverse transform, block reconstruction and the prediction edge filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "Vp6Internal.h"

using namespace vp6;

namespace {

// The transforms are expected to hand the coefficient block back zeroed, not just to fill the
// residual; the tests check that side effect with this.
bool AllZero(const int16_t* v)
{
    return std::all_of(v, v + 64, [](int16_t x) { return x == 0; });
}

TEST(Vp6Idct, DcCasesOfTheFullAndTheDcOnlyRule)
{
    // Only position 0 is set, so each of the 64 residuals must have the same value. The dcOnly
    // column agrees with (product + 15) >> 5: −2031 gives −2016 >> 5 = −63, where the full
    // transform gives −64, and 90000 stays unwrapped and gives 2812.
    struct Case {
        int16_t coefficient, factor;
        int full, dcOnly;
    };
    const Case cases[] = {
        {0, 100, 0, 0},
        {-2031, 1, -64, -63},
        {300, 300, 764, 2812}, // the full transform wraps 90000 to 24464
        {1024, 1, 32, 32},
    };
    for (const Case& c : cases) {
        for (int variant = 0; variant < 2; ++variant) {
            int16_t coef[64] = {}, factors[64], residual[64];
            std::fill(factors, factors + 64, c.factor);
            coef[0] = c.coefficient;
            (variant ? Vp6IdctDcOnly : Vp6IdctFull)(coef, factors, residual);
            const int expected = variant ? c.dcOnly : c.full;
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(residual[i], expected) << c.coefficient << " variant " << variant;
            EXPECT_TRUE(AllZero(coef));
        }
    }
}

TEST(Vp6Idct, DispatchByCountPicksTheVariant)
{
    // The table is indexed by a coefficient count up to and including 64, so it needs at least 65
    // entries. The checks sit on the edges of the ranges: 1, 3, 4, 10, 11 and 64.
    const Dispatch& d = GetDispatch();
    EXPECT_EQ(d.idct[0], Vp6IdctDcOnly);
    EXPECT_EQ(d.idct[1], Vp6IdctDcOnly);
    EXPECT_EQ(d.idct[3], Vp6IdctFirst3);
    EXPECT_EQ(d.idct[4], Vp6IdctFirst10);
    EXPECT_EQ(d.idct[10], Vp6IdctFirst10);
    EXPECT_EQ(d.idct[11], Vp6IdctFull);
    EXPECT_EQ(d.idct[64], Vp6IdctFull);
}

TEST(Vp6Idct, ReducedVariantsEqualTheFullTransformWithinTheirArea)
{
    // The fixed seed makes a failing round repeatable. Products reach 300 × 400 = 120000, beyond
    // 16 bits, so the reduced variants must also wrap as the full transform does.
    std::mt19937 rng(51);
    std::uniform_int_distribution<int> value(-300, 300), factor(1, 400);
    const struct {
        void (*fn)(int16_t*, const int16_t*, int16_t*);
        // Positions that may be non-zero for the variant; the others stay zero in both blocks.
        std::vector<int> positions;
    } variants[] = {{Vp6IdctFirst3, {0, 1, 2}},
                    {Vp6IdctFirst10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 17, 18, 24}}};
    for (const auto& v : variants) {
        for (int round = 0; round < 200; ++round) {
            int16_t a[64] = {}, b[64] = {}, factors[64], ra[64], rb[64];
            for (int i = 0; i < 64; ++i)
                factors[i] = static_cast<int16_t>(factor(rng));
            // Two copies are needed because each transform clears the block it is given.
            for (int p : v.positions)
                a[p] = b[p] = static_cast<int16_t>(value(rng));
            v.fn(a, factors, ra);
            Vp6IdctFull(b, factors, rb);
            ASSERT_TRUE(std::equal(ra, ra + 64, rb)) << round;
            EXPECT_TRUE(AllZero(a));
            EXPECT_TRUE(AllZero(b));
        }
    }
}

TEST(Vp6Recon, SamplesSaturateAsStated)
{
    struct Case {
        int residual;
        int intra;
    };
    // Intra samples are the residual plus 128, clamped: −200 gives −72 and so 0, while 300 gives
    // 428 and so 255.
    for (const Case& c : {Case{0, 128}, Case{-200, 0}, Case{300, 255}}) {
        int16_t res[64];
        std::fill(res, res + 64, static_cast<int16_t>(c.residual));
        // The stride is twice the block width, so a write past column 7 lands in out[8] and is
        // seen.
        uint8_t out[8 * 16] = {};
        Vp6ReconIntra(out, res, 16);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(out[16 * y + x], c.intra);
        EXPECT_EQ(out[8], 0); // outside the block
    }
    int16_t res[64];
    std::fill(res, res + 64, int16_t{10});
    uint8_t ref[64], out[64];
    std::fill(ref, ref + 64, uint8_t{250});
    // 250 + 10 = 260 saturates to 255.
    Vp6ReconFromReference(out, ref, res, 8);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[63], 255);
    // From a prediction the sum wraps at 16 bits before the clamp.
    std::fill(res, res + 64, int16_t{32767});
    std::fill(ref, ref + 64, uint8_t{10});
    // The output comes third here but first in the call above. 10 + 32767 = 32777 wraps to −32759,
    // which clamps to 0 and not to 255.
    Vp6ReconFromPrediction(ref, res, out, 8);
    EXPECT_EQ(out[0], 0);
}

// One line across the boundary: p1 p0 | q0 q1.
struct EdgeCase {
    int q;
    uint8_t p1, p0, q0, q1;
    uint8_t p0After, q0After;
};

// In these cases a v within T moves both samples by v towards each other, a larger one by 2T −
// |v|, and from 2T on nothing moves. With T 2, v = 3 gives 4 − 3 = 1.
TEST(Vp6PredictionEdgeFilter, MovesTheBoundarySamplesByTheLimitedValue)
{
    // v = (p1 − q1 + 3(q0 − p0) + 4) >> 3.
    const EdgeCase cases[] = {
        {63, 100, 100, 108, 100, 101, 107}, // v = 3 at T 2: ±1
        {63, 100, 100, 110, 110, 101, 109}, // v = (−10 + 30 + 4) >> 3 = 3: ±1
        {63, 100, 100, 111, 100, 100, 111}, // v = 4 = 2T: unchanged
        {0, 100, 100, 120, 120, 105, 115},  // v = (−20 + 60 + 4) >> 3 = 5 ≤ 14: moved by v
        {0, 100, 100, 90, 90, 98, 92},      // v = (10 − 30 + 4) >> 3 = −2
    };
    for (const EdgeCase& c : cases) {
        for (int dir = 0; dir < 2; ++dir) {
            uint8_t w[12 * 16] = {};
            // Vertical boundary at column 4, horizontal at row 4.
            for (int i = 0; i < 12; ++i) {
                // k runs across the boundary and i along it, so one set of cases serves both
                // directions.
                auto at = [&](int k) -> uint8_t& { return dir == 0 ? w[16 * i + k] : w[16 * k + i]; };
                at(2) = c.p1;
                at(3) = c.p0;
                at(4) = c.q0;
                at(5) = c.q1;
            }
            // The filter is handed the first sample behind the boundary, q0, and reads back to p1
            // from there.
            if (dir == 0)
                Vp6PredictionEdgeFilterVertical(c.q, w + 4, 16);
            else
                Vp6PredictionEdgeFilterHorizontal(c.q, w + 4 * 16, 16);
            for (int i = 0; i < 12; ++i) {
                auto at = [&](int k) { return dir == 0 ? w[16 * i + k] : w[16 * k + i]; };
                ASSERT_EQ(at(3), c.p0After) << int(c.q0) << " dir " << dir;
                ASSERT_EQ(at(4), c.q0After);
                // The outer samples feed v but must not change themselves.
                ASSERT_EQ(at(2), c.p1);
                ASSERT_EQ(at(5), c.q1);
            }
        }
    }
}

} // namespace

/*
 * Checks pixel aspect ratios in two groups: equality and order over a table of pairs, then
 * conversion, reduction, text and validity. Ratios with a zero term are markers and run through
 * both groups, since they must neither equal ordinary ratios nor cause a division by zero.
 */
#include <gtest/gtest.h>

#include "qelmediatypes/PixelAspectRatio.h"

using namespace qelmediatypes;

// Ratios compare by the shape they describe, not by their terms.
TEST(PixelAspectRatio, ComparesAsRatios)
{
    struct Case {
        PixelAspectRatio a, b;
        bool equal, less;
    };
    // In the row near the limit the cross products differ by exactly one, so a comparison through
    // doubles would lose the order. A row with both flags false, such as the two wide ratios,
    // means the first is greater or the pair has no order.
    const Case cases[] = {
        {{10, 11}, {20, 22}, true, false},
        {{1, 1}, {7, 7}, true, false},
        {kPixelAspectRatio_DVNTSC, kPixelAspectRatio_Square, false, true},
        {kPixelAspectRatio_DVPALWide, kPixelAspectRatio_DVNTSCWide, false, false},
        {kPixelAspectRatio_Square, kPixelAspectRatio_Anamorphic, false, true},
        // Terms near the 32-bit limit must not overflow the cross products.
        {{4000000000u, 3999999999u}, {3999999999u, 3999999998u}, false, true},
        // The markers match only themselves.
        {kPixelAspectRatio_Any, kPixelAspectRatio_Square, false, false},
        {kPixelAspectRatio_Any, {2, 0}, false, false},
        {kPixelAspectRatio_Unknown, {0, 5}, true, false},
        {kPixelAspectRatio_Unknown, kPixelAspectRatio_Any, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.GetNumerator() << ":" << c.a.GetDenominator() << " vs "
                                        << c.b.GetNumerator() << ":" << c.b.GetDenominator());
        EXPECT_EQ(c.a == c.b, c.equal);
        // Equality is checked both ways round, so it must be symmetric.
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(c.a < c.b, c.less);
    }
}

TEST(PixelAspectRatio, ValuesAndText)
{
    EXPECT_DOUBLE_EQ(kPixelAspectRatio_DVNTSC.ToDouble(), 10.0 / 11.0);
    EXPECT_EQ(kPixelAspectRatio_Any.ToDouble(), 0.0);
    EXPECT_EQ(PixelAspectRatio(20, 22).Reduced().GetNumerator(), 10u);
    // Zero terms come back unreduced, because their greatest common divisor is 0.
    EXPECT_EQ(PixelAspectRatio(0, 0).Reduced().GetDenominator(), 0u);
    EXPECT_EQ(kPixelAspectRatio_DVNTSC.GetDisplayString(), u"0.9091");
    EXPECT_EQ(PixelAspectRatio(), kPixelAspectRatio_Square);
    EXPECT_FALSE(kPixelAspectRatio_Unknown.IsValid());
    EXPECT_TRUE(kPixelAspectRatio_HDAnamorphic1080.IsValid());
}

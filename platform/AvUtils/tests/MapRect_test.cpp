#include "AvUtils/AvUtils.h"

#include <gtest/gtest.h>

// Mapping scales and moves each edge from the source rectangle's space into
// the destination's; an empty source axis is left alone.
TEST(MapRect, Cases)
{
    struct Case {
        AvRect rect, src, dst, expected;
    } cases[] = {
        {{1, 2, 3, 4}, {0, 0, 10, 10}, {0, 0, 10, 10}, {1, 2, 3, 4}},             // same space
        {{0, 16, 100, 32}, {0, 0, 100, 50}, {0, 0, 200, 100}, {0, 32, 200, 64}},  // rows of a doubled image
        {{0, 0, 10, 10}, {0, 0, 10, 10}, {100, 50, 110, 60}, {100, 50, 110, 60}}, // moved
        {{5, 5, 15, 15}, {5, 5, 15, 15}, {0, 0, 3, 3}, {0, 0, 3, 3}},             // shrunk
        {{1, 1, 2, 2}, {0, 0, 3, 3}, {0, 0, 2, 2}, {0, 0, 1, 1}},                 // truncation
        {{-1, 0, 1, 1}, {0, 0, 2, 2}, {0, 0, 3, 3}, {-2, 0, 1, 1}},               // below zero floors
        {{1, 2, 3, 4}, {5, 0, 5, 10}, {0, 0, 100, 100}, {1, 20, 3, 40}},          // empty x axis
        {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 2000000000, 2000000000}, {0, 0, 2000000000, 2000000000}}, // no overflow
    };
    for (const Case& c : cases) {
        AvRect r = c.rect;
        MapRect(&r, &c.src, &c.dst);
        EXPECT_EQ(r.left, c.expected.left) << c.rect.left << "," << c.rect.top;
        EXPECT_EQ(r.top, c.expected.top) << c.rect.left << "," << c.rect.top;
        EXPECT_EQ(r.right, c.expected.right) << c.rect.left << "," << c.rect.top;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.rect.left << "," << c.rect.top;
    }
    AvRect r{1, 2, 3, 4};
    MapRect(&r, nullptr, &r);
    MapRect(nullptr, &r, &r);
    EXPECT_EQ(r.right, 3);
}

#include <gtest/gtest.h>

#include <vector>

#include "AvUtils/AvUtils.h"

namespace {

// Rows padded to 4 bytes at every depth; nothing for empty or negative widths.
TEST(Pixels, CalcRowBytes)
{
    const struct {
        int32_t width, depth, bytes;
    } cases[] = {{1, 24, 4}, {2, 24, 8}, {3, 24, 12}, {4, 24, 12}, {5, 24, 16}, {1, 32, 4},      {3, 8, 4},
                 {1, 1, 4},  {33, 1, 8}, {0, 24, 0},  {-4, 24, 0}, {7, 0, 0},   {1920, 24, 5760}};
    for (const auto& c : cases)
        EXPECT_EQ(CalcRowBytes(c.width, c.depth), c.bytes) << c.width << " x " << c.depth;
}

// B, G, R kept in order, alpha dropped, nothing written past the last pixel.
TEST(Pixels, DepthCon32To24)
{
    const uint8_t bgra[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<uint8_t> out(12, 0xEE);
    DepthCon32To24(bgra, out.data(), 3, 1, 0, 0);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 5, 6, 7, 9, 10, 11, 0xEE, 0xEE, 0xEE}));
    DepthCon32To24(bgra, out.data(), 0, 1, 0, 0);
    EXPECT_EQ(out[0], 1);
}

} // namespace

#include <gtest/gtest.h>

#include <vector>

#include "FrameKit/Vovi.h"

namespace {
struct Bits {
    std::vector<uint8_t> px;
    FK_Bitmap bm;
    Bits(int32_t w, int32_t h) : px(size_t(w) * h * 4, 0), bm{px.data(), w * 4, {0, 0, w, h}} {}
    uint8_t* At(int32_t x, int32_t y) { return px.data() + (size_t(y) * bm.bounds.right + x) * 4; }
};
} // namespace

// A picture of few colours gets those colours back as its palette.
TEST(FrameKitLegacy, HistogramPaletteAndReduce)
{
    Bits img(8, 2);
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 2; ++y) {
            uint8_t* p = img.At(x, y);
            p[0] = colours[x % 4][0], p[1] = colours[x % 4][1], p[2] = colours[x % 4][2], p[3] = 255;
        }
    std::vector<uint32_t> hist(0x20000 / 4, 0);
    ASSERT_EQ(0, Histogram32Hist(img.px.data(), 8, 2, 32, hist.data()));
    EXPECT_EQ(4u, hist[(31u << 10)]); // red: 4 pixels
    std::vector<uint8_t> inverse(0x8000);
    FK_PaletteHandle pal = HistogramToPalette(hist.data(), inverse.data(), 256, 0);
    ASSERT_TRUE(pal);
    ASSERT_EQ(4, FK_GetPaletteEntryCount(pal));
    std::vector<FK_PaletteEntry> entries(4);
    ASSERT_EQ(4, FK_GetPaletteEntries(pal, 0, 4, entries.data()));
    std::vector<uint8_t> idx(16);
    ReducePixelsHist(img.px.data(), idx.data(), inverse.data(), pal, 32, 8, 8, 2);
    for (int x = 0; x < 8; ++x) {
        const FK_PaletteEntry& e = entries[idx[size_t(x)]];
        EXPECT_EQ(colours[x % 4][2], e.red) << x;
        EXPECT_EQ(colours[x % 4][1], e.green) << x;
        EXPECT_EQ(colours[x % 4][0], e.blue) << x;
    }
    FK_DisposePalette(pal);
    EXPECT_FALSE(HistogramToPalette(hist.data(), inverse.data(), 0, 0));
    EXPECT_NE(0, Histogram32Hist(nullptr, 8, 2, 32, hist.data()));
}

// A picture that is mostly one flat colour with a red ramp across the
// rest: the palette spends its entries where the error is, so the flat
// colour keeps its bin and the ramp's error stays low.
TEST(FrameKitLegacy, PaletteFollowsTheError)
{
    Bits img(256, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 256; ++x) {
            uint8_t* p = img.At(x, y);
            if (y < 18)
                p[0] = 0, p[1] = 0, p[2] = 128; // flat, in the ramp's middle
            else
                p[0] = 0, p[1] = 0, p[2] = uint8_t(x);
            p[3] = 255;
        }
    std::vector<uint32_t> hist(0x20000 / 4, 0);
    ASSERT_EQ(0, Histogram32Hist(img.px.data(), 256, 20, 256 * 4, hist.data()));
    std::vector<uint8_t> inverse(0x8000);
    FK_PaletteHandle pal = HistogramToPalette(hist.data(), inverse.data(), 8, 0);
    ASSERT_TRUE(pal);
    std::vector<FK_PaletteEntry> entries(8);
    ASSERT_EQ(8, FK_GetPaletteEntries(pal, 0, 8, entries.data()));
    std::vector<uint8_t> idx(size_t(256) * 20);
    ReducePixelsHist(img.px.data(), idx.data(), inverse.data(), pal, 256 * 4, 256, 256, 20);
    double rampError = 0;
    for (int x = 0; x < 256; ++x) {
        const FK_PaletteEntry& e = entries[idx[size_t(19) * 256 + size_t(x)]];
        rampError += double(e.red - x) * double(e.red - x) + double(e.green) * e.green + double(e.blue) * e.blue;
    }
    rampError /= 256;
    // Splitting by count alone spends entries beside the flat colour (about
    // 112 here); by squared error and refined, under 100.
    EXPECT_LT(rampError, 105.0) << rampError;
    const FK_PaletteEntry& flat = entries[idx[0]];
    EXPECT_NEAR(flat.red, 128, 4); // within the 5-5-5 bin of the colour
    EXPECT_EQ(flat.green, 0);
    EXPECT_EQ(flat.blue, 0);
    FK_DisposePalette(pal);
}

// Stretch, quadrilateral maps, index maps and convolution.
TEST(FrameKitLegacy, BitmapRoutines)
{
    Bits src(4, 4), dst(8, 8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            std::fill(src.At(x, y), src.At(x, y) + 4, uint8_t(10 * (y * 4 + x)));
    const FK_Rect sr{0, 0, 4, 4}, dr{0, 0, 8, 8};
    ASSERT_EQ(0, bn_StretchBits(&src.bm, &sr, &dst.bm, &dr, 0));
    EXPECT_EQ(src.At(1, 2)[0], dst.At(3, 5)[0]);
    // The identity quadrilateral reproduces the picture.
    Bits same(4, 4);
    const FK_Point quad[4] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    ASSERT_EQ(0, bn_DistortPolygon(&src.bm, &sr, &same.bm, quad));
    EXPECT_EQ(src.px, same.px);
    const FK_Point fixed[4] = {{0, 0}, {4 << 16, 0}, {4 << 16, 4 << 16}, {0, 4 << 16}};
    Bits same2(4, 4);
    ASSERT_EQ(0, bn_FixedToFixed(&src.bm, fixed, &same2.bm, fixed));
    EXPECT_EQ(src.px, same2.px);
    // A mirrored quadrilateral flips left and right.
    Bits mirror(4, 4);
    const FK_Point flipped[4] = {{4, 0}, {0, 0}, {0, 4}, {4, 4}};
    ASSERT_EQ(0, bn_MapPolygon(&src.bm, quad, &mirror.bm, flipped));
    EXPECT_EQ(src.At(0, 1)[0], mirror.At(3, 1)[0]);

    std::vector<uint8_t> tables(1024);
    for (int c = 0; c < 4; ++c)
        for (int v = 0; v < 256; ++v)
            tables[size_t(c) * 256 + size_t(v)] = uint8_t(255 - v);
    Bits inv(4, 4);
    ASSERT_EQ(0, bn_DoIndexMap(&src.bm, &inv.bm, &sr, tables.data()));
    EXPECT_EQ(255 - src.At(2, 2)[1], inv.At(2, 2)[1]);

    const int32_t box[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    Bits conv(4, 4);
    ASSERT_EQ(0, DoConvolve(&src.bm, &conv.bm, &sr, box, 3, 9, 0));
    EXPECT_EQ((0 + 10 + 20 + 40 + 50 + 60 + 80 + 90 + 100) / 9, conv.At(1, 1)[0]);
    EXPECT_NE(0, DoConvolve(&src.bm, &conv.bm, &sr, box, 2, 9, 0));
}

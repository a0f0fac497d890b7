#include <gtest/gtest.h>

#include <cmath>

#include "TestImages.h"

using namespace pxrtest;

// An impulse blurred along lines gives the normalised Gaussian kernel.
TEST(PixelRenderBlur, GaussianImpulseGivesKernel)
{
    const int32_t w = 41;
    Buffer img(kPXR_BGRA_32f, w, 3);
    const float one[4] = {1, 1, 1, 1};
    std::memcpy(img.Row(1) + 20 * 16, one, 16);
    for (double sigma : {1.0, 2.5}) {
        Buffer out(kPXR_BGRA_32f, w, 3);
        ASSERT_EQ(0, PXR_GaussianBlur(img.data(), img.rowBytes, w, 3, kPXR_BGRA_32f, out.data(), out.rowBytes, w, 3,
                                      kPXR_BGRA_32f, sigma, sigma, 0, 0, 1, 4));
        double sum = 0;
        const int r = int(std::ceil(3.5 * sigma));
        for (int i = -r; i <= r; ++i)
            sum += std::exp(-0.5 * i * i / (sigma * sigma));
        for (int32_t x = 0; x < w; ++x) {
            const int i = x - 20;
            const double k = std::abs(i) <= r ? std::exp(-0.5 * i * i / (sigma * sigma)) / sum : 0.0;
            EXPECT_NEAR(PixelF(out, x, 1, 0), k, 1e-6) << "sigma " << sigma << " offset " << i;
            EXPECT_EQ(0.f, PixelF(out, x, 0, 0)); // only lines were blurred
        }
    }
}

// A larger destination gets the source centred with transparent margins,
// or the edge pixels repeated when asked; a flat picture stays flat then.
TEST(PixelRenderBlur, GaussianMarginsAndEdges)
{
    Buffer src(kPXR_BGRA_8u, 4, 4), big(kPXR_BGRA_8u, 10, 8);
    std::fill(src.bytes.begin(), src.bytes.end(), 200);
    ASSERT_EQ(0, PXR_GaussianBlur(src.data(), src.rowBytes, 4, 4, kPXR_BGRA_8u, big.data(), big.rowBytes, 10, 8,
                                  kPXR_BGRA_8u, 1.0, 1.0, 0, 0, 0, 4));
    EXPECT_EQ(0, big.Row(1)[2 * 4]);
    EXPECT_EQ(200, big.Row(2)[3 * 4]);
    EXPECT_EQ(200, big.Row(5)[6 * 4]);
    EXPECT_EQ(0, big.Row(6)[7 * 4]);
    ASSERT_EQ(0, PXR_GaussianBlur(src.data(), src.rowBytes, 4, 4, kPXR_BGRA_8u, big.data(), big.rowBytes, 10, 8,
                                  kPXR_BGRA_8u, 2.0, 2.0, 1, 0, 3, 4));
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t i = 0; i < 40; ++i)
            ASSERT_EQ(200, big.Row(y)[i]) << y << " " << i;
}

// One box pass of radius 2 spreads an impulse evenly over five pixels.
TEST(PixelRenderBlur, BoxImpulseGivesBox)
{
    Buffer img(kPXR_BGRA_8u, 11, 11);
    img.Row(5)[5 * 4 + 1] = 255;
    std::vector<uint8_t> scratch(12 * 11);
    const double sigma = std::sqrt(2.0); // box width 5
    ASSERT_EQ(0, PXR_BoxBlur(1, sigma, sigma, sigma, 0x2, scratch.data(), img.data(), img.rowBytes, 11, 11));
    for (int32_t x = 0; x < 11; ++x)
        EXPECT_EQ(std::abs(x - 5) <= 2 ? 51 : 0, img.Row(5)[x * 4 + 1]) << x;
    ASSERT_EQ(0, PXR_BoxBlur(1, sigma, sigma, sigma, 0x82, scratch.data(), img.data(), img.rowBytes, 11, 11));
    EXPECT_EQ(10, img.Row(3)[3 * 4 + 1]); // 255 / 25, rounded
    EXPECT_EQ(0, img.Row(2)[5 * 4 + 1]);
    // Channels not selected stay as they were.
    EXPECT_EQ(0, img.Row(5)[4 * 4 + 0]);
}

// At the edges the box divides by the taps inside the picture when asked.
TEST(PixelRenderBlur, BoxNormalisesAtEdges)
{
    Buffer img(kPXR_BGRA_8u, 6, 1);
    std::fill(img.bytes.begin(), img.bytes.begin() + 24, 90);
    Buffer plain = img;
    const double sigma = std::sqrt(2.0);
    ASSERT_EQ(0, PXR_BoxBlur(1, sigma, 0, 0, 0x1F, nullptr, img.data(), img.rowBytes, 6, 1));
    EXPECT_EQ(90, img.data()[0]);
    ASSERT_EQ(0, PXR_BoxBlur(1, sigma, 0, 0, 0x0F, nullptr, plain.data(), plain.rowBytes, 6, 1));
    EXPECT_EQ(54, plain.data()[0]); // three of five taps inside
    EXPECT_EQ(kPXR_ErrBadArgument, PXR_BoxBlur(4, 1, 1, 1, 0xF, nullptr, img.data(), img.rowBytes, 6, 1));
}

// The 8-bit BGRA blur (its own vectorised, threaded passes) stays within one
// code value of the general float path, taken here through 16-bit BGRA of
// the same picture: every direction, edges repeated or not, a larger
// destination, several threads, and in place.
TEST(PixelRenderBlur, EightBitPathMatchesTheGeneralPath)
{
    const int32_t w = 57, h = 43;
    const Buffer src = RandomBGRA(w, h, 7);
    Buffer wide(kPXR_BGRA_16u, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t i = 0; i < w * 4; ++i) {
            const uint16_t v = uint16_t(std::lround(src.bytes[size_t(y) * src.rowBytes + i] * 32768.0 / 255.0));
            std::memcpy(wide.Row(y) + i * 2, &v, 2);
        }
    struct Case {
        double sx, sy;
        int32_t repeat, flags, dw, dh, threads;
    };
    const Case cases[] = {
        {3.0, 2.0, 0, 3, w, h, 1},      {3.0, 2.0, 1, 3, w, h, 4},     {2.5, 0, 0, 1, w + 20, h, 3},
        {0, 4.0, 1, 2, w, h + 30, 2},   {1.5, 1.5, 0, 3, w + 11, h + 9, 0}, {2.0, 2.0, 0, 0, w + 6, h + 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sx << "," << c.sy << " repeat " << c.repeat << " flags " << c.flags
                                          << " " << c.dw << "x" << c.dh << " threads " << c.threads);
        PXR_SetThreadCount(c.threads);
        Buffer fast(kPXR_BGRA_8u, c.dw, c.dh), general(kPXR_BGRA_16u, c.dw, c.dh);
        ASSERT_EQ(0, PXR_GaussianBlur(src.data(), src.rowBytes, w, h, kPXR_BGRA_8u, fast.data(), fast.rowBytes, c.dw,
                                      c.dh, kPXR_BGRA_8u, c.sx, c.sy, c.repeat, 0, c.flags, 4));
        ASSERT_EQ(0, PXR_GaussianBlur(wide.data(), wide.rowBytes, w, h, kPXR_BGRA_16u, general.data(),
                                      general.rowBytes, c.dw, c.dh, kPXR_BGRA_16u, c.sx, c.sy, c.repeat, 0, c.flags, 4));
        for (int32_t y = 0; y < c.dh; ++y)
            for (int32_t i = 0; i < c.dw * 4; ++i) {
                uint16_t v;
                std::memcpy(&v, general.Row(y) + i * 2, 2);
                const int expected = int(std::lround(v * 255.0 / 32768.0));
                ASSERT_LE(std::abs(int(fast.Row(y)[i]) - expected), 1) << "line " << y << " byte " << i;
            }
    }
    PXR_SetThreadCount(0);
    // In place: the same buffer as source and destination.
    Buffer inPlace = src, apart(kPXR_BGRA_8u, w, h);
    ASSERT_EQ(0, PXR_GaussianBlur(src.data(), src.rowBytes, w, h, kPXR_BGRA_8u, apart.data(), apart.rowBytes, w, h,
                                  kPXR_BGRA_8u, 2.0, 2.0, 1, 0, 3, 4));
    ASSERT_EQ(0, PXR_GaussianBlur(inPlace.data(), inPlace.rowBytes, w, h, kPXR_BGRA_8u, inPlace.data(),
                                  inPlace.rowBytes, w, h, kPXR_BGRA_8u, 2.0, 2.0, 1, 0, 3, 4));
    for (int32_t y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(inPlace.Row(y), apart.Row(y), size_t(w) * 4), 0) << "line " << y;
}

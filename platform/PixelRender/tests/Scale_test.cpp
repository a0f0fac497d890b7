#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "TestImages.h"

using namespace pxrtest;

namespace {
int32_t Scale(const Buffer& s, Buffer& d, int32_t quality)
{
    return PXR_ScaleConvert(s.data(), s.rowBytes, s.width, s.height, s.format, 0, d.data(), d.rowBytes, d.width,
                            d.height, d.format, 0, quality);
}
} // namespace

// Halving averages each 2 x 2 block; doubling at nearest repeats pixels.
TEST(PixelRenderScale, KnownPatternGivesExpectedPixels)
{
    const Buffer src = RandomBGRA(8, 6, 11);
    for (PixelRenderPixelFormat f : {kPXR_BGRA_8u, kPXR_BGRA_32f}) {
        Buffer s(f, 8, 6), half(f, 4, 3), back(kPXR_BGRA_8u, 4, 3);
        ASSERT_EQ(0, Convert(src, s));
        ASSERT_EQ(0, Scale(s, half, 4));
        ASSERT_EQ(0, Convert(half, back));
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x)
                for (int c = 0; c < 4; ++c) {
                    int sum = 0;
                    for (int k = 0; k < 4; ++k)
                        sum += src.bytes[size_t(2 * y + k / 2) * src.rowBytes + (2 * x + k % 2) * 4 + c];
                    EXPECT_NEAR(back.Row(y)[x * 4 + c], sum / 4.0, 0.51) << "format " << f << " at " << x << "," << y;
                }
    }
    Buffer twice(kPXR_BGRA_8u, 16, 12);
    ASSERT_EQ(0, Scale(src, twice, 0));
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(0, std::memcmp(twice.Row(y) + x * 4, src.bytes.data() + (y / 2) * src.rowBytes + (x / 2) * 4, 4));
}

// Enlarging a ramp bilinearly keeps it a ramp between the edge pixels.
TEST(PixelRenderScale, BilinearEnlargementInterpolates)
{
    Buffer s(kPXR_BGRA_8u, 2, 1), d(kPXR_BGRA_8u, 4, 1);
    const uint8_t px[8] = {0, 0, 0, 255, 200, 100, 40, 255};
    std::memcpy(s.data(), px, 8);
    ASSERT_EQ(0, Scale(s, d, 4));
    // Output centres at 0.25, 0.75 of the two inputs: weights 1, 0.75, 0.25, 0.
    const int expected[4] = {0, 50, 150, 200};
    for (int x = 0; x < 4; ++x)
        EXPECT_NEAR(d.data()[x * 4], expected[x], 1) << x;
}

// Scaling across formats converts as well; flags are reserved.
TEST(PixelRenderScale, ConvertsWhileScalingAndRefusesFlags)
{
    Buffer s(kPXR_BGRA_8u, 8, 8), d(kPXR_UYVY_8u, 4, 4);
    std::fill(s.bytes.begin(), s.bytes.end(), 255);
    ASSERT_EQ(0, Scale(s, d, 3));
    EXPECT_EQ(235, d.data()[1]);
    EXPECT_EQ(128, d.data()[0]);
    EXPECT_EQ(kPXR_ErrBadArgument, PXR_ScaleConvert(s.data(), s.rowBytes, 8, 8, kPXR_BGRA_8u, 1, d.data(), d.rowBytes,
                                                    4, 4, kPXR_UYVY_8u, 0, 3));
}

// The integer scaler against the float one, reducing and enlarging at
// widths that leave partial vector steps: within one code value.
TEST(PixelRenderScale, IntegerScalerMatchesFloatScaler)
{
    const int32_t cases[][4] = {{37, 11, 13, 5}, {64, 48, 21, 17}, {333, 20, 64, 7}, {9, 7, 27, 15}, {50, 10, 49, 9}};
    for (const auto& c : cases)
        for (int32_t quality : {0, 2, 4}) {
            const Buffer src = RandomBGRA(c[0], c[1], uint32_t(c[0] + c[2]));
            Buffer fast(kPXR_BGRA_8u, c[2], c[3]), f32(kPXR_BGRA_32f, c[0], c[1]), g32(kPXR_BGRA_32f, c[2], c[3]),
                slow(kPXR_BGRA_8u, c[2], c[3]);
            ASSERT_EQ(0, Scale(src, fast, quality));
            ASSERT_EQ(0, Convert(src, f32));
            ASSERT_EQ(0, Scale(f32, g32, quality));
            ASSERT_EQ(0, Convert(g32, slow));
            for (size_t i = 0; i < size_t(c[2]) * c[3] * 4; ++i)
                ASSERT_NEAR(fast.bytes[i], slow.bytes[i], 1)
                    << c[0] << "x" << c[1] << " to " << c[2] << "x" << c[3] << " quality " << quality << " byte " << i;
        }
}

// A decoded 4:2:0 picture fitted into BGRA at another size (converted at
// its own size, then the integer scaler) against the floating-point way:
// within two code values, in both matrices, reducing and enlarging.
TEST(PixelRenderScale, Planar420IntoBgraMatchesTheFloatWay)
{
    const int32_t cases[][4] = {{64, 36, 40, 30}, {96, 54, 37, 21}, {32, 18, 70, 40}};
    for (const PixelRenderPixelFormat format : {kPXR_YV12_8u, kPXR_YV12_8u_709})
        for (const auto& c : cases)
            for (int32_t quality : {2, 4}) {
                // Smooth colours inside the gamut, as a picture has them.
                Buffer rgb(kPXR_BGRA_8u, c[0], c[1]), src(format, c[0], c[1]);
                for (int32_t y = 0; y < c[1]; ++y)
                    for (int32_t x = 0; x < c[0]; ++x) {
                        uint8_t* p = rgb.Row(y) + 4 * x;
                        p[0] = uint8_t(40 + 170 * x / c[0]);
                        p[1] = uint8_t(200 - 150 * y / c[1]);
                        p[2] = uint8_t(60 + 120 * ((x + y) % 16) / 16);
                        p[3] = 255;
                    }
                ASSERT_EQ(0, Convert(rgb, src));
                Buffer fast(kPXR_BGRA_8u, c[2], c[3]), f32(kPXR_BGRA_32f, c[2], c[3]), slow(kPXR_BGRA_8u, c[2], c[3]);
                ASSERT_EQ(0, Scale(src, fast, quality));
                ASSERT_EQ(0, Scale(src, f32, quality));
                ASSERT_EQ(0, Convert(f32, slow));
                for (size_t i = 0; i < size_t(c[2]) * c[3] * 4; ++i)
                    ASSERT_NEAR(fast.bytes[i], slow.bytes[i], 2) << c[0] << "x" << c[1] << " to " << c[2] << "x" << c[3]
                                                                 << " quality " << quality << " byte " << i;
            }
}

// 8-bit 4:2:0 into four-byte pixels at another size is converted a band of
// rows at a time as it is scaled: the bytes are those of the whole picture
// converted at its size and then scaled, for chroma per frame and per
// field, heights that end inside a band or a chroma block, every quality,
// reductions that need more rows than a band holds, enlargements, and
// more frames on the same thread (its band buffer reused).
TEST(PixelRenderScale, Planar420InBandsGivesTheBytesOfTheWholePicture)
{
    const int32_t cases[][4] = {{64, 36, 40, 30}, {1920, 1080, 720, 480}, {720, 483, 1280, 719}, {320, 1001, 100, 7},
                                {96, 54, 37, 21}, {32, 18, 70, 40},       {18, 6, 9, 3}};
    for (const PixelRenderPixelFormat format : {kPXR_YV12_8u, kPXR_YV12_8u_709, kPXR_YVI2_8u, kPXR_YVI7_8u})
        for (const PixelRenderPixelFormat to : {kPXR_BGRA_8u, kPXR_ARGB_8u})
            for (const auto& c : cases)
                for (int32_t quality : {1, 2, 4}) {
                    Buffer src(format, c[0], c[1]);
                    std::mt19937 rng{uint32_t(c[0] * 7 + c[1] + quality)};
                    for (auto& b : src.bytes)
                        b = uint8_t(rng());
                    Buffer same(to, c[0], c[1]), want(to, c[2], c[3]), got(to, c[2], c[3]);
                    ASSERT_EQ(0, Convert(src, same, quality));
                    ASSERT_EQ(0, Scale(same, want, quality));
                    ASSERT_EQ(0, Scale(src, got, quality));
                    for (int32_t y = 0; y < c[3]; ++y)
                        ASSERT_EQ(0, std::memcmp(want.Row(y), got.Row(y), size_t(c[2]) * 4))
                            << "format " << format << " into " << to << ", " << c[0] << "x" << c[1] << " to " << c[2]
                            << "x" << c[3] << " quality " << quality << " row " << y;
                }
}

// Affine resampling with the three sampling methods, and rotated crops.
#include "Resample.h"
#include "TestSupport.h"

namespace fft {
namespace {

const std::uint8_t kFill[4] = {127, 127, 127, 127};

Picture ramp(int w, int h)
{
    return Picture::make(w, h, 1, false, [](int x, int y, int) { return 10 * y + x; });
}

std::string errorOf(auto f)
{
    try {
        f();
    } catch (const char* e) {
        return e;
    }
    return "";
}

TEST(Resample, Inversion)
{
    AffineMatrix inv;
    EXPECT_TRUE(invertAffine(AffineMatrix{}, inv));
    EXPECT_EQ(inv.a, 1.0);
    AffineMatrix m{2, 0, 0, 4, 6, 8};
    ASSERT_TRUE(invertAffine(m, inv));
    const RealPoint p = inv.apply(m.apply(3, 5).x, m.apply(3, 5).y);
    EXPECT_DOUBLE_EQ(p.x, 3);
    EXPECT_DOUBLE_EQ(p.y, 5);
    EXPECT_FALSE(invertAffine(AffineMatrix{1, 2, 2, 4, 0, 0}, inv));
    EXPECT_FALSE(invertAffine(AffineMatrix{0, 0, 0, 0, 0, 0}, inv));
    EXPECT_TRUE(invertAffine(AffineMatrix{1e-100, 0, 0, 1e-100, 0, 0}, inv));
}

TEST(Resample, Failures)
{
    Picture src = ramp(8, 8);
    Image8 dst(4, 4, 1);
    dst.data.assign(16, 9);
    EXPECT_EQ(errorOf([&] {
                  resampleAffine(src.view(0), dst, AffineMatrix{1, 2, 2, 4, 0, 0}, kFill, 2);
              }),
              "not invertible");
    EXPECT_EQ(errorOf([&] { resampleAffine(src.view(0), dst, AffineMatrix{}, kFill, 3); }),
              "unsupported sampling method");
    EXPECT_EQ(dst.data, std::vector<std::uint8_t>(16, 9));
}

// A constant 255 image comes out 254 almost everywhere with the cubic
// B-spline, in the interior and at the border.
TEST(Resample, BicubicOfConstantImage)
{
    Picture src = Picture::make(12, 12, 1, false, [](int, int, int) { return 255; });
    Image8 dst(12, 12, 1);
    resampleAffine(src.view(0), dst, AffineMatrix{}, kFill, kBicubic);
    // Full windows truncate the slightly short weight sum; cut windows at
    // the border are normalised by their own weight sum.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const int v = dst.pixel(x, y)[0];
            if (x >= 1 && x <= 9 && y >= 1 && y <= 9)
                EXPECT_EQ(v, 254) << x << "," << y;
            else
                EXPECT_TRUE(v == 254 || v == 255) << x << "," << y;
        }
}

TEST(Resample, KernelWeights)
{
    EXPECT_NEAR(bicubicKernel(-1.0), 0.1647, 0.003);
    EXPECT_NEAR(bicubicKernel(0.0), 0.6667, 0.001);
    EXPECT_NEAR(bicubicKernel(1.0), 0.1687, 0.003);
    EXPECT_NEAR(bicubicKernel(1.9999), 0.0, 1e-6);
    double sum = 0;
    for (double t : {-1.0, 0.0, 1.0, 2.0 - 1e-9})
        sum += bicubicKernel(t);
    EXPECT_LT(sum, 1.0);
}

TEST(Resample, BilinearAndNearestEdges)
{
    Picture src = ramp(5, 4);
    Image8 dst(5, 4, 1);
    resampleAffine(src.view(0), dst, AffineMatrix{}, kFill, kBilinear);
    EXPECT_EQ(dst.pixel(3, 2)[0], 23);
    EXPECT_EQ(dst.pixel(4, 1)[0], 127); // last column
    EXPECT_EQ(dst.pixel(1, 3)[0], 127); // last row
    Image8 one(1, 1, 1);
    resampleAffine(src.view(0), one, AffineMatrix{1, 0, 0, 1, 0.5, 0}, kFill, kNearest); // samples x = -0.5
    EXPECT_EQ(one.data[0], 127);
    resampleAffine(src.view(0), one, AffineMatrix{1, 0, 0, 1, -0.49, 0}, kFill, kNearest); // x = 0.49
    EXPECT_EQ(one.data[0], 0);
    resampleAffine(src.view(0), one, AffineMatrix{0.5, 0, 0, 0.5, 0, 0}, kFill, kBilinear); // x = y = 0
    EXPECT_EQ(one.data[0], 0);
}

TEST(Resample, CropsAndLayouts)
{
    Picture src = ramp(40, 40);
    Image8 dst(20, 20, 1);
    extractRotatedRegion(src.view(0), dst, IntRect{10, 10, 30, 30}, 0.0, kNearest);
    for (int v = 0; v < 20; v += 7)
        for (int u = 0; u < 20; u += 5)
            EXPECT_EQ(dst.pixel(u, v)[0], src.data[(10 + v) * 40 + 10 + u]) << u << "," << v;
    // Outside the source: all fill.
    extractRotatedRegion(src.view(0), dst, RealRect{500, 500, 520, 520}, 0.3, kBicubic);
    EXPECT_EQ(dst.data, std::vector<std::uint8_t>(400, 127));
    // An empty rectangle has no scale: fill, and no error.
    dst.data.assign(400, 1);
    EXPECT_NO_THROW(extractRotatedRegion(src.view(0), dst, IntRect{10, 10, 10, 30}, 0.0, kBicubic));
    EXPECT_EQ(dst.data, std::vector<std::uint8_t>(400, 127));
    // Planar sources land interleaved in plane order; BGR keeps its order.
    Picture planar = Picture::make(4, 4, 4, true, [](int, int, int c) { return 10 * (c + 1); });
    Image8 four(2, 2, 4);
    resampleAffine(planar.view(6), four, AffineMatrix{}, kFill, kNearest);
    EXPECT_EQ(std::vector<std::uint8_t>(four.data.begin(), four.data.begin() + 4),
              (std::vector<std::uint8_t>{10, 20, 30, 40}));
    Picture bgr = Picture::make(4, 4, 3, false, [](int, int, int c) { return 10 * (c + 1); });
    Image8 three(2, 2, 3);
    resampleAffine(bgr.view(2), three, AffineMatrix{}, kFill, kNearest);
    EXPECT_EQ(std::vector<std::uint8_t>(three.data.begin(), three.data.begin() + 3),
              (std::vector<std::uint8_t>{10, 20, 30}));
    // A quarter turn maps the destination's x axis onto the source's -y.
    Image8 turned(20, 20, 1);
    extractRotatedRegion(src.view(0), turned, IntRect{10, 10, 30, 30}, 3.14159265358979 / 2, kNearest);
    EXPECT_EQ(turned.pixel(15, 10)[0], src.data[(20 - 5) * 40 + 20]);
}

} // namespace
} // namespace fft

// The blur and the transform checked against outside libraries: the kernel
// and three-pass box blurs against ImageMagick's Gaussian blur of the same
// sigma (PSNR of at least 30 dB), the single-pass box blur against a box
// filter of its width computed here (within one level), and a 10 degree
// rotation against pixman's bilinear affine composite (PSNR of at least
// 40 dB away from the edges).
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <magick/MagickCore.h>
#include <pixman.h>

#include "effecthost/KFInData.h"
#include "effecthost/KFPixelServices.h"
#include "PixelSupport.h"

#include <gtest/gtest.h>

namespace {
using pxtest::MemWorld;

// Every image, buffer and loop in these tests uses this one size, so pixel (x, y) is at y * W + x
// throughout.
constexpr int W = 96, H = 72;

// A smooth picture with some edges: gradients, a disc and stripes.
MemWorld TestImage()
{
    MemWorld w(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool disc = (x - 40) * (x - 40) + (y - 30) * (y - 30) < 300;
            w.At(x, y) = {255, uint8_t(disc ? 230 : x * 2), uint8_t(((x / 8) & 1) ? 200 : 40), uint8_t(y * 3)};
        }
    return w;
}

// Compares red, green and blue and leaves alpha out. The margin drops that many pixels on each
// side and has to stay below H / 2, or nothing is left to divide by.
double Psnr(const MemWorld& a, const std::vector<uint8_t>& rgb, int margin)
{
    double sum = 0;
    int n = 0;
    for (int y = margin; y < H - margin; ++y)
        for (int x = margin; x < W - margin; ++x) {
            const PF_Pixel& p = a.pixels[size_t(y) * W + size_t(x)];
            const uint8_t* q = &rgb[(size_t(y) * W + size_t(x)) * 3];
            const double d[3] = {double(p.red) - q[0], double(p.green) - q[1], double(p.blue) - q[2]};
            sum += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            n += 3;
        }
    const double mse = sum / n;
    // Equal pictures would make the ratio infinite, so they get 99 instead. For scale, 30 dB is a
    // mean square error of about 65, or 8 levels; 40 dB is about 6.5, or 2.5 levels.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::vector<uint8_t> MagickBlur(const MemWorld& src, double sigma)
{
    // A static initialiser runs once per process, so the library is started on the first call only
    // and limited to one thread.
    static bool started = [] {
        MagickCoreGenesis(nullptr, MagickFalse);
        SetMagickResourceLimit(ThreadResource, 1);
        return true;
    }();
    (void)started;
    std::vector<uint8_t> rgb(size_t(W) * H * 3);
    for (size_t i = 0; i < src.pixels.size(); ++i) {
        rgb[i * 3] = src.pixels[i].red;
        rgb[i * 3 + 1] = src.pixels[i].green;
        rgb[i * 3 + 2] = src.pixels[i].blue;
    }
    ExceptionInfo* e = AcquireExceptionInfo();
    Image* image = ConstituteImage(W, H, "RGB", CharPixel, rgb.data(), e);
    // A radius of 0 lets ImageMagick choose the kernel width from sigma, so the reference isn't
    // cut short by a width set here.
    Image* blurred = BlurImage(image, 0, sigma, e);
    // The result is written into the buffer that held the source. That works because
    // ConstituteImage has already copied the pixels into its own image.
    ExportImagePixels(blurred, 0, 0, W, H, "RGB", CharPixel, rgb.data(), e);
    DestroyImage(blurred);
    DestroyImage(image);
    DestroyExceptionInfo(e);
    return rgb;
}

// Blurs the world in place, so a caller that needs the source afterwards has to keep its own copy.
// The quality is passed through the input record and the radius as an argument.
PF_Err Blur(int32_t quality, double radius, MemWorld& w)
{
    Zq::KFInData data;
    PF_InData* in = data.GetInData();
    in->quality = quality;
    PF_OutData out{};
    return Zq::BlurGaussianPremultiplied(in, &out, radius, nullptr, 0x6F, &w.world);
}

class OutsideChecks : public ::testing::Test {
protected:
    // Runs before each test of this fixture; if the tables can't be built, the failed ASSERT keeps
    // the test body from running.
    void SetUp() override { ASSERT_EQ(Zq::BuildPixelTables(), PF_Err_NONE); }
};

// The kernel path (sigma 1 at quality 1) and the three-pass box path
// (sigma 5) stay within 30 dB of a true Gaussian.
TEST_F(OutsideChecks, GaussianBlursNearImageMagick)
{
    struct Case {
        double sigma;
    } cases[] = {{1.0}, {5.0}};
    for (const Case& c : cases) {
        MemWorld ours = TestImage();
        // Taken before our own blur, which overwrites the picture.
        const std::vector<uint8_t> theirs = MagickBlur(ours, c.sigma);
        // The blur takes a radius, not a sigma, and the two are matched by a factor of 2.71: sigma
        // 1 becomes radius 2.71 and sigma 5 becomes 13.55.
        ASSERT_EQ(Blur(1, c.sigma * 2.71, ours), PF_Err_NONE);
        EXPECT_GE(Psnr(ours, theirs, 0), 30.0) << "sigma " << c.sigma;
    }
}

// Quality 0 and radius 2 take one box pass of width 3 (radius 1), columns
// then lines, edges renormalised.
TEST_F(OutsideChecks, SinglePassBoxEqualsABoxFilter)
{
    MemWorld ours = TestImage();
    const MemWorld src = TestImage();
    ASSERT_EQ(Blur(0, 2.0, ours), PF_Err_NONE);
    const int r = 1;
    // The first pass is kept as doubles, so the reference is never rounded. The one level allowed
    // below is then for rounding in the tested blur alone.
    std::vector<double> mid(size_t(W) * H * 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                double s = 0;
                int n = 0;
                for (int j = std::max(0, y - r); j <= std::min(H - 1, y + r); ++j, ++n) {
                    const PF_Pixel& p = src.pixels[size_t(j) * W + size_t(x)];
                    s += c == 0 ? p.red : c == 1 ? p.green : p.blue;
                }
                mid[(size_t(y) * W + size_t(x)) * 3 + size_t(c)] = s / n;
            }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                double s = 0;
                int n = 0;
                for (int i = std::max(0, x - r); i <= std::min(W - 1, x + r); ++i, ++n)
                    s += mid[(size_t(y) * W + size_t(i)) * 3 + size_t(c)];
                const PF_Pixel& p = ours.pixels[size_t(y) * W + size_t(x)];
                const int got = c == 0 ? p.red : c == 1 ? p.green : p.blue;
                ASSERT_LE(std::fabs(got - s / n), 1.0) << x << "," << y << " channel " << c;
            }
}

// A 10 degree rotation at high quality against pixman's bilinear filter.
TEST_F(OutsideChecks, RotationNearPixmanBilinear)
{
    const MemWorld src = TestImage();
    MemWorld ours(W, H);
    const double a = 10 * M_PI / 180, tx = 12.5, ty = -6.25;
    PF_FloatMatrix m{};
    // The matrix is for row vectors, with the translation in the last row: x' = cos * x - sin * y
    // + 12.5 and y' = sin * x + cos * y - 6.25. The point (0, 0) goes to (12.5, -6.25).
    m.mat[0][0] = std::cos(a), m.mat[0][1] = std::sin(a), m.mat[1][0] = -std::sin(a), m.mat[1][1] = std::cos(a);
    m.mat[2][0] = tx, m.mat[2][1] = ty, m.mat[2][2] = 1;
    PF_CompositeMode mode{0, 0, 255, 0, 0};
    const PF_Rect all{0, 0, W, H};
    ASSERT_EQ(Zq::TransformWorld(nullptr, 1, 0, 0, &src.world, &mode, nullptr, &m, 1, 1, &all, &ours.world), 0);

    std::vector<uint32_t> in(size_t(W) * H), out(size_t(W) * H, 0);
    for (size_t i = 0; i < in.size(); ++i) {
        const PF_Pixel& p = src.pixels[i];
        in[i] = uint32_t(p.alpha) << 24 | uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | p.blue;
    }
    // The pixman images use these vectors directly, so both vectors have to outlive them.
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, in.data(), W * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, out.data(), W * 4);
    pixman_f_transform_t f, inv;
    pixman_f_transform_init_identity(&f);
    // Pixman uses column vectors, so the rotation is transposed and the translation goes into the
    // last column. The last row stays as the identity set it.
    f.m[0][0] = m.mat[0][0], f.m[0][1] = m.mat[1][0], f.m[0][2] = tx;
    f.m[1][0] = m.mat[0][1], f.m[1][1] = m.mat[1][1], f.m[1][2] = ty;
    // Pixman's transform leads from a destination pixel back to its source point, so it's given
    // the inverse of the forward matrix.
    ASSERT_TRUE(pixman_f_transform_invert(&inv, &f));
    pixman_transform_t t;
    pixman_transform_from_pixman_f_transform(&t, &inv);
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, W, H);
    pixman_image_unref(s);
    pixman_image_unref(d);

    // Only destination pixels whose source point lies well inside.
    double sum = 0;
    int n = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The half added to x and y takes the pixel's centre. Points within 3 pixels of the
            // source's border are left out, because there the result depends on how each side
            // treats what lies outside the picture.
            const double px = inv.m[0][0] * (x + 0.5) + inv.m[0][1] * (y + 0.5) + inv.m[0][2];
            const double py = inv.m[1][0] * (x + 0.5) + inv.m[1][1] * (y + 0.5) + inv.m[1][2];
            if (px < 3 || py < 3 || px > W - 3 || py > H - 3)
                continue;
            const PF_Pixel& p = ours.pixels[size_t(y) * W + size_t(x)];
            const uint32_t q = out[size_t(y) * W + size_t(x)];
            const double dd[3] = {double(p.red) - ((q >> 16) & 0xFF), double(p.green) - ((q >> 8) & 0xFF),
                                  double(p.blue) - (q & 0xFF)};
            sum += dd[0] * dd[0] + dd[1] * dd[1] + dd[2] * dd[2];
            n += 3;
        }
    // n grows by 3 per pixel, so this asks for more than 2304 of the 6912 pixels, a third of the
    // picture. Without it, a transform that left few pixels to compare could still pass.
    ASSERT_GT(n, W * H);
    const double mse = sum / n;
    const double psnr = mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
    EXPECT_GE(psnr, 40.0);
}

} // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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
        {3.0, 2.0, 0, 3, w, h, 1},    {3.0, 2.0, 1, 3, w, h, 4},          {2.5, 0, 0, 1, w + 20, h, 3},
        {0, 4.0, 1, 2, w, h + 30, 2}, {1.5, 1.5, 0, 3, w + 11, h + 9, 0}, {2.0, 2.0, 0, 0, w + 6, h + 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sx << "," << c.sy << " repeat " << c.repeat << " flags " << c.flags
                                          << " " << c.dw << "x" << c.dh << " threads " << c.threads);
        PXR_SetThreadCount(c.threads);
        Buffer fast(kPXR_BGRA_8u, c.dw, c.dh), general(kPXR_BGRA_16u, c.dw, c.dh);
        ASSERT_EQ(0, PXR_GaussianBlur(src.data(), src.rowBytes, w, h, kPXR_BGRA_8u, fast.data(), fast.rowBytes, c.dw,
                                      c.dh, kPXR_BGRA_8u, c.sx, c.sy, c.repeat, 0, c.flags, 4));
        ASSERT_EQ(0, PXR_GaussianBlur(wide.data(), wide.rowBytes, w, h, kPXR_BGRA_16u, general.data(), general.rowBytes,
                                      c.dw, c.dh, kPXR_BGRA_16u, c.sx, c.sy, c.repeat, 0, c.flags, 4));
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

namespace {

// The blur in double with the whole Gaussian (taps to 6 sigma): the
// source centred in the destination, outside it zero or the edge pixels.
std::vector<double> TrueGaussian(const Buffer& src, int32_t dw, int32_t dh, double sx, double sy, bool repeat,
                                 int32_t flags)
{
    const int32_t sw = src.width, sh = src.height, ox = (dw - sw) / 2, oy = (dh - sh) / 2;
    auto kernel = [](double sigma) {
        std::vector<double> k{1.0};
        if (sigma > 0) {
            const int32_t r = int32_t(std::ceil(6 * sigma));
            k.assign(2 * size_t(r) + 1, 0.0);
            double sum = 0;
            for (size_t n = 0; n < k.size(); ++n) {
                const double i = double(n) - r;
                sum += k[n] = std::exp(-0.5 * i * i / (sigma * sigma));
            }
            for (double& v : k)
                v /= sum;
        }
        return k;
    };
    const std::vector<double> kx = kernel(flags & 1 ? sx : 0), ky = kernel(flags & 2 ? sy : 0);
    const int32_t rx = int32_t(kx.size() / 2), ry = int32_t(ky.size() / 2);
    // Along the source lines, across the destination's width.
    std::vector<double> lines(size_t(dw) * sh * 4, 0.0);
    for (int32_t j = 0; j < sh; ++j)
        for (int32_t x = 0; x < dw; ++x)
            for (int32_t n = 0; n <= 2 * rx; ++n) {
                int32_t at = x - ox + n - rx;
                if (repeat)
                    at = std::clamp(at, 0, sw - 1);
                else if (at < 0 || at >= sw)
                    continue;
                for (int c = 0; c < 4; ++c)
                    lines[(size_t(j) * dw + x) * 4 + c] +=
                        kx[size_t(n)] * src.bytes[size_t(j) * src.rowBytes + at * 4 + c];
            }
    std::vector<double> out(size_t(dw) * dh * 4, 0.0);
    for (int32_t y = 0; y < dh; ++y)
        for (int32_t n = 0; n <= 2 * ry; ++n) {
            int32_t j = y - oy + n - ry;
            if (repeat)
                j = std::clamp(j, 0, sh - 1);
            else if (j < 0 || j >= sh)
                continue;
            for (size_t f = 0; f < size_t(dw) * 4; ++f)
                out[size_t(y) * dw * 4 + f] += ky[size_t(n)] * lines[size_t(j) * dw * 4 + f];
        }
    return out;
}

Buffer Stripes(int32_t w, int32_t h)
{
    Buffer b(kPXR_BGRA_8u, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = b.Row(y) + x * 4;
            p[0] = uint8_t(x * 255 / w);
            p[1] = ((x / 16 + y / 16) & 1) ? 220 : 30;
            p[2] = uint8_t(y * 255 / h);
            p[3] = 255;
        }
    return b;
}

// Opaque white on transparent black, the edge off the middle both ways.
Buffer Quadrant(int32_t w, int32_t h)
{
    Buffer b(kPXR_BGRA_8u, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (x >= w / 3 && y >= h / 3)
                std::fill_n(b.Row(y) + x * 4, 4, uint8_t(255));
    return b;
}

// Stripes cropped by a transparent black frame (lines of zeros above and
// below, zero pixels on either side); `banded` adds a band of zero lines
// through the middle and a line of half alpha under it, `black` makes the
// picture's left half opaque black (columns of alpha with no colour).
Buffer Framed(int32_t w, int32_t h, bool banded, bool black = false)
{
    Buffer b = Stripes(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = b.Row(y) + x * 4;
            const bool outside = y < h / 5 || y >= h - h / 6 || x < w / 7 || x >= w - w / 5;
            const bool band = banded && y >= h / 2 - 3 && y < h / 2 + 2;
            if (outside || band)
                std::fill_n(p, 4, uint8_t(0));
            else if (black && x < w / 2)
                std::fill_n(p, 3, uint8_t(0));
            else if (banded && y == h / 2 + 2)
                for (int c = 0; c < 4; ++c)
                    p[c] = uint8_t(p[c] / 2 + (c == 3 ? 1 : 0));
        }
    return b;
}

} // namespace

// Every sigma, the recursive ones as the taps, keeps the 8-bit blur within
// one code value of the true Gaussian: noise, a hard corner and stripes,
// stripes cropped by a transparent frame (with zero lines between), edges
// repeated or transparent around them, one direction or both, pictures
// smaller than the kernel, several threads; and at a peak signal-to-noise
// ratio of rounding to whole code values.
TEST(PixelRenderBlur, EightBitBlurStaysWithinOneCodeValueOfTheTrueGaussian)
{
    enum Image { kNoise, kCorner, kStripes, kFramed, kBanded, kBlackLeft };
    struct Case {
        Image image;
        int32_t w, h;
        double sx, sy;
        int32_t repeat, flags, margin, threads;
    };
    const Case cases[] = {
        {kNoise, 61, 47, 4.0, 4.0, 0, 3, 17, 1},
        {kNoise, 61, 47, 10.0, 10.0, 1, 3, 0, 4},
        {kCorner, 90, 70, 10.0, 10.0, 0, 3, 38, 8},
        {kCorner, 90, 70, 10.0, 10.0, 1, 3, 0, 3},
        {kStripes, 130, 66, 5.5, 11.0, 0, 3, 42, 2},
        {kStripes, 130, 66, 17.3, 17.3, 1, 3, 0, 5},
        {kCorner, 40, 33, 32.0, 32.0, 0, 3, 115, 2},
        {kCorner, 40, 33, 32.0, 32.0, 1, 3, 0, 1},
        {kStripes, 70, 50, 10.0, 2.0, 0, 3, 38, 3},
        {kStripes, 70, 50, 3.0, 12.0, 1, 3, 0, 2},
        {kCorner, 50, 40, 8.0, 8.0, 0, 1, 31, 2},
        {kNoise, 50, 40, 8.0, 8.0, 1, 2, 0, 2},
        {kNoise, 7, 5, 20.0, 20.0, 1, 3, 0, 1},
        {kCorner, 3, 90, 4.0, 25.0, 0, 3, 91, 2},
        {kFramed, 96, 70, 10.0, 10.0, 0, 3, 38, 1},
        {kFramed, 96, 70, 10.0, 10.0, 1, 3, 0, 3},
        {kFramed, 75, 64, 6.0, 14.0, 0, 3, 52, 4},
        {kFramed, 75, 64, 10.0, 10.0, 0, 1, 38, 2},
        {kBanded, 96, 70, 10.0, 10.0, 0, 3, 38, 2},
        {kBanded, 96, 70, 8.0, 5.0, 1, 3, 0, 5},
        {kBlackLeft, 300, 40, 4.0, 4.0, 0, 3, 17, 2},
        {kBlackLeft, 300, 40, 5.0, 5.0, 1, 3, 0, 1},
        // Zero sides and bands wider than the sums' reach both ways.
        {kFramed, 240, 240, 4.0, 4.0, 0, 3, 40, 2},
        {kBanded, 260, 250, 4.5, 4.0, 0, 3, 36, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "image " << c.image << " " << c.w << "x" << c.h << " sigma " << c.sx << ","
                                          << c.sy << " repeat " << c.repeat << " flags " << c.flags << " margin "
                                          << c.margin << " threads " << c.threads);
        const Buffer src = c.image == kNoise     ? RandomBGRA(c.w, c.h, 11)
                           : c.image == kCorner  ? Quadrant(c.w, c.h)
                           : c.image == kStripes ? Stripes(c.w, c.h)
                                                 : Framed(c.w, c.h, c.image == kBanded, c.image == kBlackLeft);
        const int32_t dw = c.w + ((c.flags & 1) ? 2 * c.margin : 0), dh = c.h + ((c.flags & 2) ? 2 * c.margin : 0);
        Buffer out(kPXR_BGRA_8u, dw, dh);
        PXR_SetThreadCount(c.threads);
        ASSERT_EQ(0, PXR_GaussianBlur(src.data(), src.rowBytes, c.w, c.h, kPXR_BGRA_8u, out.data(), out.rowBytes, dw,
                                      dh, kPXR_BGRA_8u, c.sx, c.sy, c.repeat, 0, c.flags, 4));
        const std::vector<double> expected = TrueGaussian(src, dw, dh, c.sx, c.sy, c.repeat != 0, c.flags);
        double worst = 0, squares = 0;
        for (int32_t y = 0; y < dh; ++y)
            for (int32_t i = 0; i < dw * 4; ++i) {
                const double e = out.Row(y)[i] - expected[size_t(y) * dw * 4 + i];
                worst = std::max(worst, std::fabs(e));
                squares += e * e;
            }
        EXPECT_LE(worst, 1.0);
        // Rounding alone gives about 59 dB; a bias of one code value over
        // the picture would give 48.
        const double psnr = 10 * std::log10(255.0 * 255.0 * dw * dh * 4 / std::max(squares, 1e-9));
        EXPECT_GE(psnr, 55.0);
    }
    PXR_SetThreadCount(0);
}

// The recursive passes take lines two at a time and a lone line where a
// thread's share ends: however the lines fall among threads, every byte is
// the same.
TEST(PixelRenderBlur, RecursiveBlurIsTheSameOnAnyThreadCount)
{
    struct Case {
        int32_t w, h;
        double sx, sy;
        int32_t repeat, flags, margin;
        bool opaque, framed;
    };
    const Case cases[] = {
        {97, 61, 10.0, 10.0, 0, 3, 38, false, false}, {96, 64, 6.0, 4.5, 1, 3, 0, false, false},
        {45, 33, 12.0, 0, 0, 1, 45, false, false},    {31, 17, 5.0, 9.0, 1, 3, 0, false, false},
        {97, 61, 10.0, 10.0, 0, 3, 38, true, false},  {31, 17, 5.0, 9.0, 1, 3, 0, true, false},
        {97, 61, 10.0, 10.0, 0, 3, 38, false, true},  {53, 47, 6.0, 9.0, 1, 3, 0, false, true},
        {300, 40, 4.0, 4.0, 0, 3, 17, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " sigma " << c.sx << "," << c.sy << " repeat "
                                          << c.repeat << " opaque " << c.opaque << " framed " << c.framed);
        Buffer src = c.framed ? Framed(c.w, c.h, true, c.w > 200) : RandomBGRA(c.w, c.h, uint32_t(c.w * c.h));
        if (c.opaque)
            for (size_t i = 3; i < src.bytes.size(); i += 4)
                src.bytes[i] = 255;
        const int32_t dw = c.w + ((c.flags & 1) ? 2 * c.margin : 0), dh = c.h + ((c.flags & 2) ? 2 * c.margin : 0);
        std::vector<uint8_t> first;
        for (int32_t threads : {1, 2, 3, 5, 8}) {
            Buffer out(kPXR_BGRA_8u, dw, dh);
            PXR_SetThreadCount(threads);
            ASSERT_EQ(0, PXR_GaussianBlur(src.data(), src.rowBytes, c.w, c.h, kPXR_BGRA_8u, out.data(), out.rowBytes,
                                          dw, dh, kPXR_BGRA_8u, c.sx, c.sy, c.repeat, 0, c.flags, 4));
            if (first.empty())
                first = out.bytes;
            EXPECT_EQ(out.bytes, first) << threads << " threads";
        }
    }
    PXR_SetThreadCount(0);
}

// BGRA keeps its colour between the passes in planes, and the alpha only
// of lines that are not opaque; an opaque picture makes its alpha from the
// blur of its outline. Read as ARGB, the same bytes are blurred four
// channels alike: the colour must come out the same in every byte, and
// the alpha too unless every line is opaque, then within one code value.
TEST(PixelRenderBlur, BgraMatchesTheSameBytesBlurredAsArgb)
{
    enum Alpha { kOpaque, kSomeLines, kRandom };
    struct Case {
        Alpha alpha;
        int32_t w, h;
        double sx, sy;
        int32_t repeat, margin, threads;
    };
    const Case cases[] = {
        {kOpaque, 97, 61, 10.0, 10.0, 0, 38, 1}, {kOpaque, 40, 90, 4.0, 25.0, 0, 91, 3},
        {kOpaque, 33, 7, 20.0, 6.0, 1, 0, 2},    {kOpaque, 130, 66, 5.5, 11.0, 0, 42, 8},
        {kOpaque, 16, 16, 32.0, 32.0, 1, 0, 1},  {kSomeLines, 97, 61, 10.0, 10.0, 0, 38, 3},
        {kSomeLines, 50, 43, 6.0, 9.0, 1, 0, 1}, {kRandom, 61, 37, 8.0, 5.0, 0, 30, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "alpha " << c.alpha << " " << c.w << "x" << c.h << " sigma " << c.sx << ","
                                          << c.sy << " repeat " << c.repeat << " threads " << c.threads);
        Buffer bgra = RandomBGRA(c.w, c.h, uint32_t(c.w + 7 * c.h));
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                uint8_t& a = bgra.Row(y)[4 * x + 3];
                // Some lines opaque but for their last pixel.
                if (c.alpha == kOpaque || (c.alpha == kSomeLines && y % 10 < 5 && (y % 10 != 4 || x + 1 < c.w)))
                    a = 255;
            }
        // The same bytes with alpha first: blue, green, red read as A, R, G
        // and the alpha as B.
        const int32_t dw = c.w + 2 * c.margin, dh = c.h + 2 * c.margin;
        Buffer lines(kPXR_BGRA_8u, dw, dh), channels(kPXR_BGRA_8u, dw, dh);
        PXR_SetThreadCount(c.threads);
        ASSERT_EQ(0, PXR_GaussianBlur(bgra.data(), bgra.rowBytes, c.w, c.h, kPXR_BGRA_8u, lines.data(), lines.rowBytes,
                                      dw, dh, kPXR_BGRA_8u, c.sx, c.sy, c.repeat, 0, 3, 4));
        ASSERT_EQ(0, PXR_GaussianBlur(bgra.data(), bgra.rowBytes, c.w, c.h, kPXR_ARGB_8u, channels.data(),
                                      channels.rowBytes, dw, dh, kPXR_ARGB_8u, c.sx, c.sy, c.repeat, 0, 3, 4));
        int32_t colourDiffers = 0, worstAlpha = 0;
        for (int32_t y = 0; y < dh; ++y)
            for (int32_t x = 0; x < dw; ++x) {
                const uint8_t* p = lines.Row(y) + 4 * x;
                const uint8_t* q = channels.Row(y) + 4 * x;
                colourDiffers += p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
                worstAlpha = std::max(worstAlpha, std::abs(int32_t(p[3]) - int32_t(q[3])));
            }
        EXPECT_EQ(colourDiffers, 0);
        EXPECT_LE(worstAlpha, c.alpha == kOpaque ? 1 : 0);
    }
    PXR_SetThreadCount(0);
}

// A straight source weighed by its alpha as it is read gives the bytes of
// its premultiplied copy blurred, and a straight result those bytes with
// each colour divided by its alpha: lines opaque, clear, with colour under
// alpha 0 and of every alpha; the recursive and the tapped sums, edges
// repeated or not, a smaller destination (the general path); a source of
// another format is refused.
TEST(PixelRenderBlur, StraightSourceAndResultAreThePremultipliedCopyBlurred)
{
    struct Case {
        int32_t w, h;
        double sx, sy;
        int32_t repeat, flags, dw, dh, threads;
    };
    const Case cases[] = {
        {97, 61, 10.0, 10.0, 0, 3, 173, 137, 1}, {97, 61, 10.0, 10.0, 0, 3, 173, 137, 4},
        {64, 40, 6.0, 9.0, 1, 3, 64, 40, 2},     {57, 43, 2.0, 1.5, 0, 3, 69, 51, 3},
        {57, 43, 2.5, 0, 1, 1, 57, 43, 1},       {40, 30, 5.0, 5.0, 0, 3, 30, 20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " sigma " << c.sx << "," << c.sy << " repeat "
                                          << c.repeat << " flags " << c.flags << " " << c.dw << "x" << c.dh);
        Buffer straight = RandomBGRA(c.w, c.h, uint32_t(3 * c.w + c.h));
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                uint8_t* p = straight.Row(y) + 4 * x;
                if (y % 4 == 0)
                    p[3] = 255; // opaque lines
                else if (y % 4 == 1)
                    std::fill_n(p, 3, uint8_t(0)); // no colour, any alpha
                else if (y % 8 == 2)
                    p[3] = 0; // colour under alpha 0
            }
        Buffer weighed = straight;
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                uint8_t* p = weighed.Row(y) + 4 * x;
                for (int k = 0; k < 3; ++k)
                    p[k] = uint8_t((p[k] * p[3] + 127) / 255);
            }
        PXR_SetThreadCount(c.threads);
        Buffer fromStraight(kPXR_BGRA_8u, c.dw, c.dh), fromCopy(kPXR_BGRA_8u, c.dw, c.dh);
        ASSERT_EQ(0, PXR_GaussianBlur(straight.data(), straight.rowBytes, c.w, c.h, kPXR_BGRA_8u, fromStraight.data(),
                                      fromStraight.rowBytes, c.dw, c.dh, kPXR_BGRA_8u, c.sx, c.sy, c.repeat, 0,
                                      c.flags | kPXR_BlurStraightSource, 4));
        ASSERT_EQ(0,
                  PXR_GaussianBlur(weighed.data(), weighed.rowBytes, c.w, c.h, kPXR_BGRA_8u, fromCopy.data(),
                                   fromCopy.rowBytes, c.dw, c.dh, kPXR_BGRA_8u, c.sx, c.sy, c.repeat, 0, c.flags, 4));
        EXPECT_EQ(fromStraight.bytes, fromCopy.bytes);
        for (int32_t y = 0; y < c.dh; ++y)
            for (int32_t x = 0; x < c.dw; ++x) {
                uint8_t* p = fromCopy.Row(y) + 4 * x;
                const uint32_t a = p[3];
                for (int k = 0; k < 3 && a < 255; ++k)
                    p[k] = a == 0 ? 0 : uint8_t(std::min<uint32_t>(255, (p[k] * 255u + a / 2) / a));
            }
        ASSERT_EQ(0, PXR_GaussianBlur(straight.data(), straight.rowBytes, c.w, c.h, kPXR_BGRA_8u, fromStraight.data(),
                                      fromStraight.rowBytes, c.dw, c.dh, kPXR_BGRA_8u, c.sx, c.sy, c.repeat, 0,
                                      c.flags | kPXR_BlurStraightSource | kPXR_BlurStraightResult, 4));
        EXPECT_EQ(fromStraight.bytes, fromCopy.bytes) << "straight result";
    }
    PXR_SetThreadCount(0);
    Buffer src = RandomBGRA(8, 8, 1), out(kPXR_BGRA_8u, 8, 8);
    EXPECT_EQ(kPXR_ErrUnsupportedFormat,
              PXR_GaussianBlur(src.data(), src.rowBytes, 8, 8, kPXR_ARGB_8u, out.data(), out.rowBytes, 8, 8,
                               kPXR_ARGB_8u, 4.0, 4.0, 0, 0, 3 | kPXR_BlurStraightSource, 4));
}

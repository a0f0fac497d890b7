// The Gaussian blur effect against ImageMagick's Gaussian blur of the same
// sigma (its -gaussian-blur 0x10 with edge virtual pixels): within 2 code
// values everywhere with repeated edges, and in the interior (more than
// 4 sigma from the edges) without them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <magick/MagickCore.h>

#include "RecordingHost.h"

namespace {

using fxtest::RecordingHost;
using fxtest::TestWorld;

// Each side has to exceed 82 so that the margin of 41 in the test below leaves an interior: here
// 78 columns by 38 rows.
constexpr int32_t W = 160, H = 120;

// An opaque test card: colour bars, a gradient, a disc and fine stripes.
TestWorld Card()
{
    TestWorld w(W, H);
    const uint8_t bars[7][3] = {{192, 192, 192}, {0, 192, 192}, {192, 192, 0}, {0, 192, 0},
                                {192, 0, 192},   {0, 0, 192},   {192, 0, 0}};
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            uint8_t* p = w.Pixel(x, y);
            if (y < 40) {
                // The product comes before the division, so x from 0 to 159 gives bars 0 to 6; at
                // x = 159 it is 1113 / 160 = 6, the last row of the table.
                const uint8_t* b = bars[x * 7 / W];
                p[0] = b[0], p[1] = b[1], p[2] = b[2];
            } else if (y < 80) {
                // The squared radius of 300 is about 17 pixels, so the disc stays within the
                // middle band, in rows 43 to 77.
                const bool disc = (x - 50) * (x - 50) + (y - 60) * (y - 60) < 300;
                p[0] = uint8_t(x * 255 / (W - 1));
                p[1] = disc ? 240 : 30;
                p[2] = uint8_t(255 - x * 255 / (W - 1));
            } else {
                const uint8_t v = ((x / 3) & 1) ? 235 : 16;
                p[0] = p[1] = p[2] = v;
            }
            p[3] = 255;
        }
    return w;
}

// ImageMagick's blur of the card, BGRA top line first.
std::vector<uint8_t> Reference(TestWorld& card, double sigma)
{
    // The static's initialiser runs once per process, so later calls reuse the started library and
    // its limit of one thread.
    static const bool started = [] {
        MagickCoreGenesis(nullptr, MagickFalse);
        SetMagickResourceLimit(ThreadResource, 1);
        return true;
    }();
    (void)started;
    std::vector<uint8_t> out(size_t(W) * H * 4);
    ExceptionInfo* e = AcquireExceptionInfo();
    // This takes the bytes as W * 4 per row without padding, so the card must be stored that way,
    // top line first.
    Image* image = ConstituteImage(W, H, "BGRA", CharPixel, card.bytes.data(), e);
    EXPECT_NE(image, nullptr);
    // The blur reads this setting for samples beyond the border, so it has to be set before the
    // call below.
    SetImageVirtualPixelMethod(image, EdgeVirtualPixelMethod);
    // Radius 0 lets ImageMagick choose the kernel size from sigma.
    Image* blurred = GaussianBlurImage(image, 0, sigma, e);
    EXPECT_NE(blurred, nullptr);
    ExportImagePixels(blurred, 0, 0, W, H, "BGRA", CharPixel, out.data(), e);
    DestroyImage(blurred);
    DestroyImage(image);
    DestroyExceptionInfo(e);
    return out;
}

TEST(GaussSoftenOutside, MatchesImageMagick)
{
    TestWorld card = Card();
    const std::vector<uint8_t> reference = Reference(card, 10);
    for (bool repeat : {true, false}) {
        SCOPED_TRACE(repeat ? "repeated edges" : "transparent outside");
        RecordingHost host("GaussSoften.kfx");
        host.in.width = W;
        host.in.height = H;
        host.SetUpEffect();
        PF_ParamDef** params = host.Params();
        // Blurriness is 3.5 times sigma: 35 / 3.5 = 10, the sigma given to Reference.
        params[1]->u.fs_d.value = 35; // sigma 10
        params[2]->u.pd.value = 1;
        params[3]->u.bd.value = repeat ? 1 : 0;
        params[0]->u.ld = card.def;
        // Frame set-up must run before the render, since the output's size and origin are taken
        // from its answer.
        ASSERT_EQ(host.Call(PF_Cmd_FRAME_SETUP, params), PF_Err_NONE);
        const int32_t ox = host.out.origin.h, oy = host.out.origin.v;
        // With repeated edges frame set-up leaves width and height at 0, meaning the layer's own
        // size, so the test supplies W and H itself.
        TestWorld output(repeat ? W : host.out.width, repeat ? H : host.out.height);
        ASSERT_EQ(host.Call(PF_Cmd_RENDER, params, &output.def), PF_Err_NONE);
        const int32_t margin = repeat ? 0 : 41; // more than 4 sigma
        int worst = 0;
        for (int32_t y = margin; y < H - margin; ++y)
            for (int32_t x = margin; x < W - margin; ++x)
                for (int c = 0; c < 3; ++c) {
                    // The origin moves a card position into the enlarged output; with repeated
                    // edges it is 0, so one formula serves both passes. Alpha is not compared.
                    const int ours = output.Pixel(x + ox, y + oy)[c];
                    const int theirs = reference[(size_t(y) * W + size_t(x)) * 4 + size_t(c)];
                    worst = std::max(worst, std::abs(ours - theirs));
                    ASSERT_LE(std::abs(ours - theirs), 2) << x << "," << y << " channel " << c;
                }
        EXPECT_LE(worst, 2);
    }
}

} // namespace

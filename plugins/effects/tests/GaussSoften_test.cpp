// The Gaussian blur effect: its parameters and formats, the frame set-up's
// margins and origin, the directions it blurs and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "PixelRender/PixelRender.h"

#include "RecordingHost.h"

namespace {

using fxtest::Code;
using fxtest::RecordingHost;
using fxtest::TestWorld;

enum { kBlurriness = 1, kDimensions = 2, kRepeat = 3 };

class GaussSoftenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.SetUpEffect();
        params = host.Params();
    }
    void Set(double blur, int32_t dims, bool repeat)
    {
        params[kBlurriness]->u.fs_d.value = blur;
        params[kDimensions]->u.pd.value = dims;
        params[kRepeat]->u.bd.value = repeat ? 1 : 0;
    }

    RecordingHost host{"GaussSoften.kfx"};
    PF_ParamDef** params = nullptr;
};

TEST_F(GaussSoftenTest, ParameterSetup)
{
    ASSERT_EQ(host.added.size(), 3u);
    EXPECT_EQ(host.out.num_params, 4);
    EXPECT_STREQ(host.added[0].name, "Blurriness");
    EXPECT_EQ(host.added[0].param_type, PF_Param_FLOAT_SLIDER);
    EXPECT_FLOAT_EQ(host.added[0].u.fs_d.valid_max, 30000.0f);
    EXPECT_FLOAT_EQ(host.added[0].u.fs_d.slider_max, 50.0f);
    EXPECT_EQ(host.added[0].u.fs_d.precision, 1);
    EXPECT_STREQ(host.added[1].name, "Blur Dimensions");
    EXPECT_EQ(host.added[1].param_type, PF_Param_POPUP);
    EXPECT_EQ(host.added[1].u.pd.num_choices, 3);
    EXPECT_EQ(host.added[1].u.pd.dephault, 1);
    EXPECT_STREQ(host.added[1].u.pd.names, "Horizontal and Vertical|Horizontal|Vertical");
    EXPECT_STREQ(host.added[2].name, "Repeat Edge Pixels");
    EXPECT_EQ(host.added[2].id, 1);
    EXPECT_STREQ(host.added[2].u.bd.label, " ");
    EXPECT_TRUE(host.registeredUI.empty());
}

// Margins ceil(3.5 sigma) + 3 (the vertical one even), the output grown by
// twice each and its origin at the margins; sides stay within 32767.
TEST_F(GaussSoftenTest, FrameSetup)
{
    struct Case {
        const char* what;
        double blur;
        int32_t dims;
        bool repeat;
        PF_RationalScale par, dsx;
        int32_t width, height, x, y;
    };
    const Case cases[] = {
        {"no blur still has margins", 0, 1, false, {1, 1}, {1, 1}, 726, 488, 3, 4},
        {"35 is sigma 10", 35, 1, false, {1, 1}, {1, 1}, 796, 556, 38, 38},
        {"pixel aspect 2 halves sigma x", 35, 1, false, {2, 1}, {1, 1}, 762, 556, 21, 38},
        {"half-size downsampling", 35, 1, false, {1, 1}, {1, 2}, 762, 556, 21, 38},
        {"horizontal", 35, 2, false, {1, 1}, {1, 1}, 796, 480, 38, 0},
        {"vertical keeps the width", 35, 3, false, {1, 1}, {1, 1}, 720, 556, 0, 38},
        {"repeated edges keep the layer", 35, 1, true, {1, 1}, {1, 1}, 0, 0, 0, 0},
        {"30000 stays within a frame's side", 30000, 1, false, {1, 1}, {1, 1}, 32766, 32764, 16023, 16142},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set(c.blur, c.dims, c.repeat);
        host.in.pixel_aspect_ratio = c.par;
        host.in.downsample_x = c.dsx;
        ASSERT_EQ(host.Call(PF_Cmd_FRAME_SETUP, params), PF_Err_NONE);
        EXPECT_EQ(host.out.width, c.width);
        EXPECT_EQ(host.out.height, c.height);
        EXPECT_EQ(host.out.origin.h, c.x);
        EXPECT_EQ(host.out.origin.v, c.y);
        if (!c.repeat) {
            EXPECT_EQ(host.out.width, 720 + 2 * host.out.origin.h);
            EXPECT_EQ(host.out.height, 480 + 2 * host.out.origin.v);
        }
    }
}

// One opaque pixel in the middle of a transparent source shows which
// directions are blurred.
struct Spread {
    bool alongLine = false, alongColumn = false;
};
Spread SpreadOf(TestWorld& out, int32_t cx, int32_t cy)
{
    Spread s;
    s.alongLine = out.Pixel(cx + 1, cy)[3] > 0;
    s.alongColumn = out.Pixel(cx, cy + 1)[3] > 0;
    return s;
}

TEST_F(GaussSoftenTest, BlursTheFlaggedDirections)
{
    struct Case {
        const char* what;
        double blur;
        int32_t dims;
        bool line, column;
    };
    const Case cases[] = {
        {"both", 3.5, 1, true, true},
        {"horizontal", 3.5, 2, true, false},
        {"vertical blurs along columns only", 3.5, 3, false, true},
        {"no blur places the source", 0, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set(c.blur, c.dims, true);
        TestWorld source(64, 64), output(64, 64, 0x77);
        std::memset(source.Pixel(32, 32), 255, 4);
        params[0]->u.ld = source.def;
        ASSERT_EQ(host.Call(PF_Cmd_RENDER, params, &output.def), PF_Err_NONE);
        const Spread s = SpreadOf(output, 32, 32);
        EXPECT_EQ(s.alongLine, c.line);
        EXPECT_EQ(s.alongColumn, c.column);
        if (c.blur == 0) {
            EXPECT_EQ(output.bytes, source.bytes);
        }
    }
}

// Without repeated edges the source sits at the margins of the larger output
// and the outside is transparent.
TEST_F(GaussSoftenTest, EnlargedOutputHoldsTheSourceAtTheOrigin)
{
    Set(0, 1, false);
    host.in.width = 16;
    host.in.height = 8;
    ASSERT_EQ(host.Call(PF_Cmd_FRAME_SETUP, params), PF_Err_NONE);
    const int32_t x = host.out.origin.h, y = host.out.origin.v;
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    TestWorld source(16, 8, 0xC8), output(host.out.width, host.out.height, 0x77);
    params[0]->u.ld = source.def;
    ASSERT_EQ(host.Call(PF_Cmd_RENDER, params, &output.def), PF_Err_NONE);
    EXPECT_EQ(output.Pixel(x, y)[0], 0xC8);
    EXPECT_EQ(output.Pixel(x + 15, y + 7)[3], 0xC8);
    EXPECT_EQ(output.Pixel(x - 1, y)[3], 0);
    EXPECT_EQ(output.Pixel(x, y + 8)[3], 0);
}

// Straight colour through the blur: an opaque layer's edges fade in alpha
// and keep their colour; colour under zero alpha does not bleed in. In both
// memory orders.
TEST_F(GaussSoftenTest, EdgesFadeInAlphaOnly)
{
    for (bool upward : {false, true}) {
        SCOPED_TRACE(upward ? "upward" : "downward");
        Set(7, 1, false);
        host.in.width = 24;
        host.in.height = 16;
        ASSERT_EQ(host.Call(PF_Cmd_FRAME_SETUP, params), PF_Err_NONE);
        TestWorld source(24, 16, 0, upward), output(host.out.width, host.out.height, 0x77, upward);
        // Left half opaque blue-grey; right half red at alpha 0.
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 24; ++x) {
                uint8_t* p = source.Pixel(x, y);
                const uint8_t opaque[4] = {0xC0, 0x80, 0x40, 0xFF}, hidden[4] = {0, 0, 0xFF, 0};
                std::memcpy(p, x < 12 ? opaque : hidden, 4);
            }
        params[0]->u.ld = source.def;
        ASSERT_EQ(host.Call(PF_Cmd_RENDER, params, &output.def), PF_Err_NONE);
        int faded = 0;
        for (int32_t y = 0; y < output.def.height; ++y)
            for (int32_t x = 0; x < output.def.width; ++x) {
                const uint8_t* p = output.Pixel(x, y);
                if (p[3] < 64)
                    continue; // too little alpha to carry 8-bit colour exactly
                faded += p[3] < 250;
                EXPECT_NEAR(p[0], 0xC0, 3) << x << "," << y << " alpha " << int(p[3]);
                EXPECT_NEAR(p[1], 0x80, 3) << x << "," << y;
                EXPECT_NEAR(p[2], 0x40, 3) << x << "," << y;
            }
        EXPECT_GT(faded, 100);
    }
}

// A partly transparent layer is blurred as premultiplied colour and made
// straight again by the rounded quotient, every byte of it: random colour
// and alpha, the enlarged frame and the repeated edges, rows whose ends
// fall inside and outside whole groups of pixels, and a slight blur of a
// larger layer that leaves most pairs of colour and alpha in the output.
// An opaque layer with one clear pixel is partly transparent wherever in
// its row that pixel lies.
TEST_F(GaussSoftenTest, StraightColourIsTheRoundedQuotientOfTheBlur)
{
    struct Case {
        double blurriness;
        bool repeat;
        int32_t width, height;
        int32_t clearX; // the one clear pixel's column in the middle row, or -1 for random alpha
    };
    const Case cases[] = {{14, false, 37, 21, -1}, {14, true, 37, 21, -1},     {7, false, 24, 9, -1},
                          {35, true, 45, 40, -1},  {2.5, false, 301, 173, -1}, {14, true, 77, 9, 5},
                          {14, true, 77, 9, 29},   {14, true, 77, 9, 66},      {14, true, 77, 9, 75}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "blurriness " << c.blurriness << (c.repeat ? " repeated" : " enlarged")
                                          << " clear pixel " << c.clearX);
        Set(c.blurriness, 1, c.repeat);
        host.in.width = c.width;
        host.in.height = c.height;
        ASSERT_EQ(host.Call(PF_Cmd_FRAME_SETUP, params), PF_Err_NONE);
        const int32_t ow = c.repeat ? c.width : host.out.width, oh = c.repeat ? c.height : host.out.height;
        TestWorld source(c.width, c.height), output(ow, oh, 0x77);
        std::vector<uint8_t> premultiplied(size_t(c.width) * c.height * 4), expected(size_t(ow) * oh * 4);
        uint32_t seed = 99;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                uint8_t* p = source.Pixel(x, y);
                uint8_t* q = &premultiplied[(size_t(y) * c.width + x) * 4];
                for (int k = 0; k < 4; ++k) {
                    seed = seed * 1103515245u + 12345u;
                    p[k] = uint8_t(seed >> 16);
                }
                if (x % 5 == 0 || c.clearX >= 0)
                    p[3] = 255;
                if (x == c.clearX && y == c.height / 2)
                    p[3] = 0;
                for (int k = 0; k < 3; ++k)
                    q[k] = uint8_t((p[k] * p[3] + 127) / 255);
                q[3] = p[3];
            }
        params[0]->u.ld = source.def;
        ASSERT_EQ(host.Call(PF_Cmd_RENDER, params, &output.def), PF_Err_NONE);
        const double sigma = c.blurriness / 3.5;
        ASSERT_EQ(PXR_GaussianBlur(premultiplied.data(), c.width * 4, c.width, c.height, kPXR_BGRA_8u, expected.data(),
                                   ow * 4, ow, oh, kPXR_BGRA_8u, sigma, sigma, c.repeat ? 1 : 0, 0, 3, 4),
                  0);
        for (int32_t y = 0; y < oh; ++y)
            for (int32_t x = 0; x < ow; ++x) {
                const uint8_t* e = &expected[(size_t(y) * ow + x) * 4];
                const uint32_t a = e[3];
                for (int k = 0; k < 4; ++k) {
                    const uint32_t want = k == 3 || a == 255 ? e[k]
                                          : a == 0           ? 0
                                                             : std::min<uint32_t>(255, (e[k] * 255u + a / 2) / a);
                    ASSERT_EQ(output.Pixel(x, y)[k], want) << x << "," << y << " byte " << k << " alpha " << a;
                }
            }
    }
}

// A cropped layer (opaque picture in a transparent black border, the
// border's colour zero) is its own premultiplied form: it blurs to the same
// bytes as the layer whose border hides colour under zero alpha, which is
// premultiplied first, and a soft edge of half alpha still is weighed. Both
// memory orders, edges enlarged or repeated.
TEST_F(GaussSoftenTest, CroppedLayerBlursAsItsPremultipliedForm)
{
    struct Case {
        bool upward, repeat, softEdge;
    };
    const Case cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.upward ? "upward" : "downward") << (c.repeat ? " repeated" : "")
                                          << (c.softEdge ? " soft edge" : ""));
        const int32_t w = 70, h = 46;
        Set(35, 1, c.repeat);
        host.in.width = w;
        host.in.height = h;
        ASSERT_EQ(host.Call(PF_Cmd_FRAME_SETUP, params), PF_Err_NONE);
        const int32_t ow = c.repeat ? w : host.out.width, oh = c.repeat ? h : host.out.height;
        TestWorld cropped(w, h, 0, c.upward), hidden(w, h, 0, c.upward);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* p = cropped.Pixel(x, y);
                uint8_t* q = hidden.Pixel(x, y);
                const bool inside = x >= 9 && x < 55 && y >= 6 && y < 37;
                if (inside) {
                    const uint8_t px[4] = {uint8_t(x * 5), uint8_t(y * 7), uint8_t((x + y) * 3), 255};
                    std::memcpy(p, px, 4);
                    if (c.softEdge && x == 9)
                        p[3] = 128;
                    std::memcpy(q, p, 4);
                } else {
                    const uint8_t colour[4] = {uint8_t(200 - x), 90, uint8_t(y), 0};
                    std::memcpy(q, colour, 4);
                }
            }
        std::vector<uint8_t> results[2];
        for (int k = 0; k < 2; ++k) {
            TestWorld output(ow, oh, 0x77, c.upward);
            params[0]->u.ld = (k ? hidden : cropped).def;
            ASSERT_EQ(host.Call(PF_Cmd_RENDER, params, &output.def), PF_Err_NONE);
            for (int32_t y = 0; y < oh; ++y)
                results[k].insert(results[k].end(), output.Pixel(0, y), output.Pixel(0, y) + size_t(ow) * 4);
        }
        EXPECT_EQ(results[0], results[1]);
        // The blur reached into the border: colour at partial alpha there.
        int32_t partial = 0;
        for (size_t i = 3; i < results[0].size(); i += 4)
            partial += results[0][i] > 0 && results[0][i] < 255;
        EXPECT_GT(partial, 500);
    }
}

// Formats: six with SSE2 (always on x86-64); an unsupported output answers
// 514 untouched; without the suite the render is BGRA and answers 516.
TEST_F(GaussSoftenTest, Formats)
{
    Set(35, 1, true);
    TestWorld source(32, 32, 0x40), output(32, 32, 0x77);
    params[0]->u.ld = source.def;
    host.worldFormats[output.def.data] = Code("argb");
    EXPECT_EQ(host.Call(PF_Cmd_RENDER, params, &output.def), PF_Err_UNRECOGNIZED_PARAM_TYPE);
    EXPECT_EQ(output.Pixel(0, 0)[0], 0x77);
    EXPECT_EQ(host.acquired, host.released);
    for (const char* code : {"bgra", "vuya"}) {
        char four[5] = {code[0], code[1], code[2], code[3], 0};
        uint32_t c = 0;
        std::memcpy(&c, four, 4);
        host.worldFormats[output.def.data] = c;
        EXPECT_EQ(host.Call(PF_Cmd_RENDER, params, &output.def), PF_Err_NONE) << code;
        EXPECT_EQ(output.Pixel(16, 16)[0], 0x40) << code;
    }
    host.missingSuites.insert("PF Pixel Format Suite");
    std::memset(output.bytes.data(), 0x77, output.bytes.size());
    EXPECT_EQ(host.Call(PF_Cmd_RENDER, params, &output.def), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(output.Pixel(16, 16)[0], 0x40);
}

} // namespace

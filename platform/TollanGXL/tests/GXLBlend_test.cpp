// Recomposited layers against psd-tools' composite of the same file (every
// blend mode, a layer with one colour channel), blend-if ranges and channel
// restrictions at chosen pixels, and channel data sized for another depth.
#include "GXLTestSupport.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace gxltest;

namespace {

constexpr int kW = 40, kH = 30;

// Two opaque 40 x 30 layers made by ImageMagick: a vertical and a
// horizontal gradient, so every pair of colours meets somewhere.
std::string MakeGradients(const std::string& dir)
{
    std::string path = dir + "/gradients_im.psd";
    RunResult r = RunTool({kConvert,
                           "(",
                           "-size",
                           "40x30",
                           "gradient:#ff8000-#1040ff",
                           "-set",
                           "label",
                           "bg",
                           ")",
                           "(",
                           "-size",
                           "30x40",
                           "gradient:#20c040-#e020a0",
                           "-rotate",
                           "90",
                           "-set",
                           "label",
                           "top",
                           ")",
                           "(",
                           "-clone",
                           "0--1",
                           "-background",
                           "none",
                           "-flatten",
                           ")",
                           "-insert",
                           "0",
                           "-depth",
                           "8",
                           "-compress",
                           "RLE",
                           path});
    EXPECT_EQ(r.status, 0) << r.err;
    return path;
}

// Black on the left half, white on the right, under a full-canvas layer of
// the given colour.
std::string MakeHalves(const std::string& dir, const char* colour)
{
    std::string path = dir + "/halves_" + std::string(colour + 1) + "_im.psd";
    RunResult r = RunTool(
        {kConvert,      "(",         "-size",    "40x30",     "xc:black", "(",          "-size",
         "20x30",       "xc:white",  ")",        "-geometry", "+20+0",    "-composite", "-set",
         "label",       "bg",        ")",        "(",         "-size",    "40x30",      std::string("xc:") + colour,
         "-set",        "label",     "top",      ")",         "(",        "-clone",     "0--1",
         "-background", "none",      "-flatten", ")",         "-insert",  "0",          "-depth",
         "8",           "-compress", "RLE",      path});
    EXPECT_EQ(r.status, 0) << r.err;
    return path;
}

// The layers recomposited by the library, as RGBA bytes.
std::string Recomposite(GXLImage image)
{
    EXPECT_EQ(GXLTestForceRecomposite(image), GXL_OK);
    GXLPixels px = nullptr;
    EXPECT_EQ(GXLGetImageComposite(image, &px), GXL_OK);
    std::string rgba = px ? Rgba8(px) : std::string();
    GXLRelease(px);
    return rgba;
}

// PSNR over the colour samples of two RGBA strings.
double Psnr(const std::string& a, const std::string& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3)
            continue;
        double d = double(uint8_t(a[i])) - double(uint8_t(b[i]));
        sum += d * d;
        ++n;
    }
    if (sum == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

std::array<int, 3> Rgb(const std::string& rgba, int x, int y)
{
    size_t i = (size_t(y) * size_t(kW) + size_t(x)) * 4;
    return {uint8_t(rgba[i]), uint8_t(rgba[i + 1]), uint8_t(rgba[i + 2])};
}

class Blending : public GXLTest {
protected:
    void SetUp() override
    {
        GXLTest::SetUp();
        ok = HaveTool(kConvert, "imagemagick") && HaveTool(kPython, "python3");
    }
    // psd-tools' composite of the file's layers.
    std::string Reference(const std::string& path)
    {
        std::string out = path + ".rgba";
        RunResult r = RunTool({kPython, GXL_FIXTURE_TOOL, "composite", path, out});
        EXPECT_EQ(r.status, 0) << r.err;
        return ReadBytes(out);
    }
    bool ok = false;
};

// The top layer in each blend mode (the non-separable ones and the
// separable ones), and as a layer that stores only its first
// colour channel: the library's composite is psd-tools' within 40 dB (the
// fixture tool gives psd-tools the formula's SetSat for hue and saturation
// and the formula's vivid light).
TEST_F(Blending, EveryModeMatchesPsdTools)
{
    if (!ok)
        return;
    std::string source = MakeGradients(dir);
    const struct {
        const char* label;
        const char* spec;
    } cases[] = {
        {"hue", R"({"layers": {"1": {"blend": "hue "}}})"},
        {"saturation", R"({"layers": {"1": {"blend": "sat "}}})"},
        {"colour", R"({"layers": {"1": {"blend": "colr"}}})"},
        {"luminosity", R"({"layers": {"1": {"blend": "lum "}}})"},
        {"luminosity at 60%", R"({"layers": {"1": {"blend": "lum ", "opacity": 153}}})"},
        {"multiply", R"({"layers": {"1": {"blend": "mul "}}})"},
        {"screen", R"({"layers": {"1": {"blend": "scrn"}}})"},
        {"darken", R"({"layers": {"1": {"blend": "dark"}}})"},
        {"lighten", R"({"layers": {"1": {"blend": "lite"}}})"},
        {"overlay", R"({"layers": {"1": {"blend": "over"}}})"},
        {"soft light", R"({"layers": {"1": {"blend": "sLit"}}})"},
        {"hard light", R"({"layers": {"1": {"blend": "hLit"}}})"},
        {"colour dodge", R"({"layers": {"1": {"blend": "div "}}})"},
        {"colour burn", R"({"layers": {"1": {"blend": "idiv"}}})"},
        {"linear dodge", R"({"layers": {"1": {"blend": "lddg"}}})"},
        {"linear burn", R"({"layers": {"1": {"blend": "lbrn"}}})"},
        {"difference", R"({"layers": {"1": {"blend": "diff"}}})"},
        {"exclusion", R"({"layers": {"1": {"blend": "smud"}}})"},
        {"subtract", R"({"layers": {"1": {"blend": "fsub"}}})"},
        {"darker colour", R"({"layers": {"1": {"blend": "dkCl"}}})"},
        {"lighter colour", R"({"layers": {"1": {"blend": "lgCl"}}})"},
        {"vivid light", R"({"layers": {"1": {"blend": "vLit"}}})"},
        {"vivid light at 60%", R"({"layers": {"1": {"blend": "vLit", "opacity": 153}}})"},
        {"linear light", R"({"layers": {"1": {"blend": "lLit"}}})"},
        {"pin light", R"({"layers": {"1": {"blend": "pLit"}}})"},
        {"hard mix", R"({"layers": {"1": {"blend": "hMix"}}})"},
        {"divide", R"({"layers": {"1": {"blend": "fdiv"}}})"},
        {"one colour channel", R"({"layers": {"1": {"grey_only": true}}})"},
        {"one colour channel, multiply", R"({"layers": {"1": {"grey_only": true, "blend": "mul "}}})"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = dir + "/mode" + std::to_string(++n) + ".psd";
        RewriteFixture(source, path, c.spec);
        std::string expected = Reference(path);
        ASSERT_EQ(expected.size(), size_t(kW * kH * 4));
        GXLImage image = Open(path);
        ASSERT_NE(image, nullptr);
        std::string got = Recomposite(image);
        const double dB = Psnr(got, expected);
        RecordProperty(std::string(c.label) + " dB", std::to_string(dB));
        EXPECT_GE(dB, 40.0);
        GXLRelease(image);
    }
    // A grey layer is grey, not its first channel in red.
    std::string path = dir + "/grey.psd";
    RewriteFixture(source, path, R"({"layers": {"1": {"grey_only": true}}})");
    GXLImage image = Open(path);
    ASSERT_NE(image, nullptr);
    std::string got = Recomposite(image);
    for (int x : {0, 20, 39}) {
        std::array<int, 3> p = Rgb(got, x, 10);
        EXPECT_EQ(p[0], p[1]) << x;
        EXPECT_EQ(p[1], p[2]) << x;
    }
    GXLRelease(image);
}

// Blend-if ranges keep the layer off where its own or the underlying value
// is outside them; a restricted channel keeps what lies under the layer.
TEST_F(Blending, BlendRangesAndChannelRestrictions)
{
    if (!ok)
        return;
    const struct {
        const char* label;
        const char* colour;
        const char* spec;
        std::array<int, 3> left, right; // over black, over white
    } cases[] = {
        {"no ranges", "#ff0000", R"({"layers": {"1": {}}})", {255, 0, 0}, {255, 0, 0}},
        {"underlying grey from 128",
         "#ff0000",
         R"({"layers": {"1": {"ranges": [[0, 0, 255, 255, 128, 128, 255, 255]]}}})",
         {0, 0, 0},
         {255, 0, 0}},
        {"underlying grey up to 127",
         "#ff0000",
         R"({"layers": {"1": {"ranges": [[0, 0, 255, 255, 0, 0, 127, 127]]}}})",
         {255, 0, 0},
         {255, 255, 255}},
        {"the layer's red up to 100",
         "#ff0000",
         R"({"layers": {"1": {"ranges": [[0, 0, 255, 255, 0, 0, 255, 255], [0, 0, 100, 100, 0, 0, 255, 255]]}}})",
         {0, 0, 0},
         {255, 255, 255}},
        {"the underlying blue split from 0 to 255",
         "#ff0000",
         R"({"layers": {"1": {"ranges": [[0, 0, 255, 255, 0, 0, 255, 255], [0, 0, 255, 255, 0, 0, 255, 255],)"
         R"( [0, 0, 255, 255, 0, 0, 255, 255], [0, 0, 255, 255, 0, 255, 255, 255]]}}})",
         {0, 0, 0},
         {255, 0, 0}},
        {"red restricted", "#ffff00", R"({"layers": {"1": {"restrict": [0]}}})", {0, 255, 0}, {255, 255, 0}},
        {"green and blue restricted",
         "#ffff00",
         R"({"layers": {"1": {"restrict": [1, 2]}}})",
         {255, 0, 0},
         {255, 255, 255}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = dir + "/ranges" + std::to_string(++n) + ".psd";
        RewriteFixture(MakeHalves(dir, c.colour), path, c.spec);
        GXLImage image = Open(path);
        ASSERT_NE(image, nullptr);
        std::string got = Recomposite(image);
        ASSERT_EQ(got.size(), size_t(kW * kH * 4));
        EXPECT_EQ(Rgb(got, 5, 15), c.left);
        EXPECT_EQ(Rgb(got, 35, 15), c.right);
        GXLRelease(image);
    }
}

// Colour channels whose data is sized for 16 bits in an 8-bit file are
// damage: the file is refused and leaves no handle.
TEST_F(Blending, ChannelDataOfAnotherDepthIsDamaged)
{
    if (!ok)
        return;
    std::string source = MakeGradients(dir);
    std::string path = dir + "/doubled.psd";
    RewriteFixture(source, path, R"({"layers": {"1": {"double_depth": true}}})");
    GXLErr err = GXL_OK;
    GXLImage image = Open(path, &err);
    EXPECT_EQ(err, GXL_DAMAGED_FILE);
    EXPECT_EQ(image, nullptr);
    // The same rewrite without the doubling opens.
    std::string plain = dir + "/plain.psd";
    RewriteFixture(source, plain, R"({"layers": {"1": {}}})");
    image = Open(plain);
    EXPECT_NE(image, nullptr);
    GXLRelease(image);
}

} // namespace

// Reading files that ImageMagick writes, compared with ImageMagick's own
// decode, and recomposition compared with ImageMagick's flatten.
#include "GXLTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

using namespace gxltest;

namespace {

// Plain aggregate filled by position in kCases and in MakeStack, so a field added or moved here
// must be matched in both places.
struct MagickCase {
    const char* label;
    const char* colorspace; // "sRGB", "Gray", "CMYK"
    int depth;
    int layers;
    bool alpha;
    const char* compress; // "RLE", "None" or "Zip"
    bool outside;         // the last layer reaches past the canvas
    bool unicodeNames;
};

// Each label becomes both the .psd file name and the parameter name of the generated test, so
// labels must be unique and hold only letters, digits and underscores.
const MagickCase kCases[] = {
    {"rgb8_1", "sRGB", 8, 1, true, "RLE", false, false},
    {"rgb8_3", "sRGB", 8, 3, true, "RLE", false, false},
    {"rgb8_8", "sRGB", 8, 8, true, "RLE", true, false},
    {"rgb8_3_raw", "sRGB", 8, 3, true, "None", false, true},
    {"rgb8_3_opaque", "sRGB", 8, 3, false, "RLE", true, false},
    {"rgb16_3", "sRGB", 16, 3, true, "RLE", false, false},
    {"rgb8_3_zip", "sRGB", 8, 3, true, "Zip", true, false},
    {"rgb16_2_zip", "sRGB", 16, 2, true, "Zip", false, false},
    {"gray8_3", "Gray", 8, 3, true, "RLE", true, false},
    {"gray8_2_opaque", "Gray", 8, 2, false, "None", false, false},
    {"cmyk8_3", "CMYK", 8, 3, false, "RLE", false, true},
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing case;
// without it the struct would be shown as raw bytes.
void PrintTo(const MagickCase& c, std::ostream* os) { *os << c.label; }

// The same function supplies the label when the file is written and the expected name when it is
// read back, so the two cannot drift apart. With unicodeNames set, i = 2 gives "層 2"; together the
// names cover two-byte and three-byte UTF-8 sequences.
std::string LayerName(const MagickCase& c, int i)
{
    if (c.unicodeNames)
        return i == 0 ? "Grün" : i == 1 ? "Ebene €" : "層 " + std::to_string(i);
    return "layer" + std::to_string(i);
}

struct Geometry {
    int x, y, w, h;
};

// Layer 0 fills the 40x30 canvas. The others step right and down while growing: i = 2 gives {4, 2,
// 18, 12}. At i = 6 the box is {12, 6, 30, 20}, whose right edge is 42, so in the eight-layer case
// that layer crosses the canvas edge too.
Geometry LayerGeometry(const MagickCase& c, int i)
{
    if (i == 0)
        return {0, 0, 40, 30};
    // The box ends at 32 + 15 = 47 and 24 + 10 = 34, past the canvas on the right and at the
    // bottom, so bounds must be kept unclipped to match.
    if (c.outside && i == c.layers - 1)
        return {32, 24, 15, 10};
    return {2 * i, i, 12 + 3 * i, 8 + 2 * i};
}

// Writes the case's file: the layers, then their flatten as the merged image.
std::string MakeMagickFile(const MagickCase& c, const std::string& dir)
{
    std::string path = dir + "/" + c.label + ".psd";
    // The arguments go straight to the program with no shell between, so parentheses and "#" need
    // no quoting.
    std::vector<std::string> argv{kConvert};
    static const char* colours[][2] = {{"red", "blue"},
                                       {"#20c040", "#f0e010"},
                                       {"#8040ff", "#ffffff"},
                                       {"#000000", "#ff8000"},
                                       {"#00ffff", "#400000"}};
    for (int i = 0; i < c.layers; ++i) {
        Geometry g = LayerGeometry(c, i);
        const char* const* col = colours[i % 5];
        std::string grad = std::string("gradient:") + col[0] + "-" + col[1];
        // Upper layers fade to a quarter-opaque black, which gives the recomposition real blending
        // to do. Layer 0 stays opaque even when alpha is set.
        if (c.alpha && i > 0)
            grad = std::string("gradient:") + col[0] + "-rgba(0,0,0,0.25)";
        // The parentheses keep -size and the label to this one layer. -repage places the gradient
        // on the 40x30 canvas; the literal "+" signs suffice because LayerGeometry returns no
        // negative offset.
        argv.insert(argv.end(), {"(", "-size", std::to_string(g.w) + "x" + std::to_string(g.h), grad, "-repage",
                                 "40x30+" + std::to_string(g.x) + "+" + std::to_string(g.y), "-set", "label",
                                 LayerName(c, i), ")"});
    }
    // Clones all layers, flattens the copies and inserts the result at index 0, since ImageMagick
    // takes the first image of a PSD as the merged one. From here on, index 0 is the merged image
    // and layer i is index i + 1.
    argv.insert(argv.end(), {"(", "-clone", "0--1", "-background", "none", "-flatten", ")", "-insert", "0"});
    if (!c.alpha)
        argv.insert(argv.end(), {"-alpha", "off"});
    // These settings must come before the output path, which is last and selects the PSD format by
    // its extension.
    argv.insert(argv.end(),
                {"-colorspace", c.colorspace, "-depth", std::to_string(c.depth), "-compress", c.compress, path});
    RunResult r = RunTool(argv);
    // An EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function returning a string.
    EXPECT_EQ(r.status, 0) << r.err;
    return path;
}

// Decodes one image of the file to headerless samples on standard output. Index 0 is the merged
// image and i + 1 is layer i. The fixed MSB order matters at depth 16, where Scale16 expects the
// high byte first.
std::string MagickRaw(const std::string& file, int index, const char* format, int depth)
{
    RunResult r = RunTool({kConvert, file + "[" + std::to_string(index) + "]", "-depth", std::to_string(depth),
                           "-endian", "MSB", std::string(format) + ":-"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// CMYK ink samples to RGBA by the library's formula.
std::string CmykToRgba(const std::string& cmyk)
{
    std::string out;
    // Takes four bytes (three inks, then black) per pixel and emits four, so the result has the
    // same size as the input when that is whole pixels.
    for (size_t i = 0; i + 3 < cmyk.size(); i += 4) {
        float k = uint8_t(cmyk[i + 3]) / 255.0f;
        for (int j = 0; j < 3; ++j) {
            float c = uint8_t(cmyk[i + size_t(j)]) / 255.0f;
            // Equals (1 - k) * (1 - c). With c = 0 and k = 51/255 = 0.2, v is 0.8 and the byte is
            // 204; with c = 1 or k = 1 it comes to 0.
            float v = 1 - ((1 - k) * c + k);
            out += char(v <= 0 ? 0 : v >= 1 ? 255 : int(std::lround(v * 255.0f)));
        }
        out += char(0xFF);
    }
    return out;
}

// Maps big-endian samples from 0..65535 to the 0..32768 range that Rgba16 yields, again high byte
// first.
std::string Scale16(const std::string& be)
{
    std::string out;
    for (size_t i = 0; i + 1 < be.size(); i += 2) {
        uint32_t v = (uint32_t(uint8_t(be[i])) << 8) | uint8_t(be[i + 1]);
        // Adding 32767 rounds to nearest. For v = 65535 the numerator is 2147483647, which fits in
        // 32 bits unsigned, and the quotient is 32768, written as 0x80 0x00.
        uint32_t s = (v * 32768u + 32767u) / 65535u;
        out += char(s >> 8);
        out += char(s & 0xFF);
    }
    return out;
}

// GXLTest supplies library start-up, the temporary directory and the leak check; the second base
// supplies GetParam.
class MagickTable : public GXLTest, public ::testing::WithParamInterface<MagickCase> {};

// Layer count, names, bounds and order equal identify's and psd-tools'; each
// layer's pixels and the merged image equal ImageMagick's decode.
TEST_P(MagickTable, LayersAndCompositeMatchImageMagick)
{
    const MagickCase& c = GetParam();
    if (!HaveTool(kConvert, "imagemagick"))
        return;
    std::string file = MakeMagickFile(c, dir);
    RunResult id = RunTool({kIdentify, "-format", "%X %Y %w %h %l\n", file});
    ASSERT_EQ(id.status, 0) << id.err;
    std::vector<std::string> lines;
    std::stringstream ss(id.out);
    for (std::string line; std::getline(ss, line);)
        lines.push_back(line);
    // Must be fatal: the loop below indexes lines up to c.layers, counting the merged image's line
    // at index 0.
    ASSERT_EQ(int(lines.size()), c.layers + 1);

    GXLImage image = Open(file);
    ASSERT_NE(image, nullptr);
    int64_t count = 0;
    ASSERT_EQ(GXLGetImageLayerCount(image, &count), GXL_OK);
    ASSERT_EQ(count, c.layers);
    for (int i = 0; i < c.layers; ++i) {
        SCOPED_TRACE("layer " + std::to_string(i));
        GXLLayer layer = nullptr;
        ASSERT_EQ(GXLGetImageLayer(image, i, &layer), GXL_OK);
        GXLDict attrs = nullptr;
        ASSERT_EQ(GXLGetLayerAttributes(layer, &attrs), GXL_OK);
        GXLString name = nullptr;
        ASSERT_EQ(GXLGetDictString(attrs, "name", &name), GXL_OK);
        EXPECT_EQ(Utf8(name), LayerName(c, i));
        // Every handle obtained here has to be released, because TearDown expects no live handles.
        GXLRelease(name);
        GXLRelease(attrs);
        GXLPixels px = nullptr;
        ASSERT_EQ(GXLGetLayerComposite(layer, 0, &px), GXL_OK);
        GXLRect r{};
        GXLGetPixelsBounds(px, &r);
        char expect[256];
        // The "+" flag forces a sign, as identify's %X and %Y do. The last layer of rgb8_3_opaque
        // gives "+32 +24 15 10 layer2". Right and bottom are exclusive, so the differences are the
        // width and height.
        std::snprintf(expect, sizeof expect, "%+lld %+lld %lld %lld %s", (long long)r.left, (long long)r.top,
                      (long long)(r.right - r.left), (long long)(r.bottom - r.top), LayerName(c, i).c_str());
        EXPECT_EQ(lines[size_t(i + 1)], expect);
        if (c.depth == 16) {
            EXPECT_EQ(Rgba16(px), Scale16(MagickRaw(file, i + 1, "rgba", 16)));
        } else if (std::string(c.colorspace) == "CMYK") {
            // MaxDiff8 against 0 still demands equality, but a failure reports one number rather
            // than two binary strings.
            EXPECT_EQ(MaxDiff8(Rgba8(px), CmykToRgba(MagickRaw(file, i + 1, "cmyk", 8))), 0);
        } else {
            EXPECT_EQ(MaxDiff8(Rgba8(px), MagickRaw(file, i + 1, "rgba", 8)), 0);
        }
        GXLRelease(px);
        GXLRelease(layer);
    }
    GXLPixels comp = nullptr;
    ASSERT_EQ(GXLGetImageComposite(image, &comp), GXL_OK);
    if (c.depth == 16)
        EXPECT_EQ(Rgba16(comp), Scale16(MagickRaw(file, 0, "rgba", 16)));
    else if (std::string(c.colorspace) == "CMYK")
        EXPECT_EQ(MaxDiff8(Rgba8(comp), CmykToRgba(MagickRaw(file, 0, "cmyk", 8))), 0);
    else
        EXPECT_EQ(MaxDiff8(Rgba8(comp), MagickRaw(file, 0, "rgba", 8)), 0);
    GXLRelease(comp);
    // Recomposing the unchanged layers gives the stored merged image within
    // one code value.
    ASSERT_EQ(GXLTestForceRecomposite(image), GXL_OK);
    GXLPixels stored = nullptr, again = nullptr;
    ASSERT_EQ(GXLGetImageComposite(image, &again), GXL_OK);
    ASSERT_EQ(GXLGetImageComposite(image, &stored), GXL_OK);
    if (c.depth == 16) {
        std::string a = Rgba16(again), b = Rgba16(stored);
        ASSERT_EQ(a.size(), b.size());
        int worst = 0;
        for (size_t k = 0; k + 1 < a.size(); k += 2) {
            // Samples are joined before subtracting, because a bytewise difference would mislead:
            // 0x00FF and 0x0100 are one step apart, yet their low bytes differ by 255.
            int va = (uint8_t(a[k]) << 8) | uint8_t(a[k + 1]), vb = (uint8_t(b[k]) << 8) | uint8_t(b[k + 1]);
            worst = std::max(worst, std::abs(va - vb));
        }
        EXPECT_LE(worst, 1);
    } else {
        EXPECT_LE(MaxDiff8(Rgba8(again), Rgba8(stored)), 1);
    }
    GXLRelease(again);
    GXLRelease(stored);
    GXLRelease(image);

    // The same structure as psd-tools reads it (through the tool's
    // normalising rewrite, which adds only Unicode names).
    std::string dump = RewriteFixture(file, dir + "/norm.psd", "{}");
    for (int i = 0; i < c.layers; ++i) {
        Geometry g = LayerGeometry(c, i);
        // Written as left, top, right, bottom, so layer 1 is "[2, 1, 17, 11]". The search proves
        // that the box occurs in the dump, not which layer holds it.
        std::string bbox = "[" + std::to_string(g.x) + ", " + std::to_string(g.y) + ", " + std::to_string(g.x + g.w) +
                           ", " + std::to_string(g.y + g.h) + "]";
        EXPECT_NE(dump.find("\"bbox\": " + bbox), std::string::npos) << bbox << " in " << dump;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, MagickTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Opaque bottom layer and two translucent layers over it.
std::string MakeStack(const std::string& dir, int layers)
{
    // The two labels give different file names, so both stacks can exist in one directory.
    MagickCase c{layers == 2 ? "stack2" : "stack3", "sRGB", 8, layers, true, "RLE", false, false};
    return MakeMagickFile(c, dir);
}

// Composites the given images bottom first and returns 8-bit RGBA. Each inner vector becomes one
// parenthesised group, which lets a caller attach operators to a single layer, as the opacity case
// does. -compose has to precede -flatten to take effect.
std::string Flatten(const std::vector<std::vector<std::string>>& layerArgs, const char* compose)
{
    std::vector<std::string> argv{kConvert};
    for (auto& l : layerArgs) {
        argv.push_back("(");
        argv.insert(argv.end(), l.begin(), l.end());
        argv.push_back(")");
    }
    argv.insert(argv.end(), {"-background", "none", "-compose", compose, "-flatten", "-depth", "8", "rgba:-"});
    RunResult r = RunTool(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// Walks from the layer's attributes through layerSettings to blendOptions, edits there, then hands
// the whole attributes dictionary back to the layer. Only the key "opacity" is acted on, in
// percent; a null key leaves opacity alone and a null mode leaves the mode alone. The first error
// skips all later steps and is returned, while the releases run regardless.
GXLErr SetBlend(GXLLayer layer, const char* key, double opacity, const char* mode)
{
    GXLDict attrs = nullptr, settings = nullptr, blend = nullptr;
    GXLErr e = GXLGetLayerAttributes(layer, &attrs);
    if (!e)
        e = GXLGetDictDict(attrs, "layerSettings", &settings);
    if (!e)
        e = GXLGetDictDict(settings, "blendOptions", &blend);
    if (!e && key && std::strcmp(key, "opacity") == 0)
        e = GXLPutDictUnitReal(blend, "opacity", opacity, "percentUnit");
    if (!e && mode)
        e = GXLPutDictEnum(blend, "mode", "blendMode", mode);
    if (!e)
        e = GXLSetLayerAttributes(layer, attrs);
    GXLRelease(blend);
    GXLRelease(settings);
    GXLRelease(attrs);
    return e;
}

// Asks the image for its composite afresh on each call, so results taken before and after a change
// can be compared.
std::string Composite8(GXLImage image)
{
    GXLPixels px = nullptr;
    EXPECT_EQ(GXLGetImageComposite(image, &px), GXL_OK);
    std::string s = Rgba8(px);
    GXLRelease(px);
    return s;
}

class Recompose : public GXLTest {};

// Recomposing unchanged layers gives the stored merged image; a state taken
// before changes restores it exactly.
TEST_F(Recompose, UnchangedLayersAndRestoredStateGiveTheMergedImage)
{
    if (!HaveTool(kConvert, "imagemagick"))
        return;
    std::string file = MakeStack(dir, 3);
    GXLImage image = Open(file);
    ASSERT_NE(image, nullptr);
    // Has to be read before the forced recomposition, as it is the reference for everything below.
    std::string stored = Composite8(image);
    ASSERT_EQ(GXLTestForceRecomposite(image), GXL_OK);
    EXPECT_LE(MaxDiff8(Composite8(image), stored), 1);

    GXLImageState state = nullptr;
    ASSERT_EQ(GXLGetImageState(image, &state), GXL_OK);
    GXLLayer layer = nullptr;
    ASSERT_EQ(GXLGetImageLayer(image, 2, &layer), GXL_OK);
    ASSERT_EQ(GXLSetLayerVisibility(layer, 0), GXL_OK);
    ASSERT_EQ(SetBlend(GXLLayer(layer), "opacity", 10, "screen"), GXL_OK);
    ASSERT_EQ(GXLSetLayerOffset(layer, 3, 2, 1), GXL_OK);
    // Shows that the edits altered the picture by more than the recomposition tolerance; otherwise
    // the restore check could pass without restoring anything.
    EXPECT_GT(MaxDiff8(Composite8(image), stored), 1);
    ASSERT_EQ(GXLSetImageState(image, state), GXL_OK);
    // Exact equality, stricter than the one code value allowed after recomposing.
    EXPECT_EQ(Composite8(image), stored);
    uint8_t visible = 0;
    // The layer handle fetched before the restore is queried again and must report the restored
    // visibility.
    GXLGetLayerVisibility(layer, &visible);
    EXPECT_EQ(visible, 1);
    GXLRelease(layer);
    GXLRelease(state);
    GXLRelease(image);
}

// Hiding a layer, halving its opacity or setting multiply or screen gives
// ImageMagick's flatten of the decoded layers with the same settings.
TEST_F(Recompose, ChangesMatchImageMagickFlatten)
{
    if (!HaveTool(kConvert, "imagemagick"))
        return;
    std::string file = MakeStack(dir, 3);
    // Adds one to skip the merged image at index 0, so L(2) names "[3]", the same image the
    // opacity case spells out.
    auto L = [&](int i) { return std::vector<std::string>{file + "[" + std::to_string(i + 1) + "]"}; };
    // Pairs an edit made through the library with the ImageMagick arguments that should look the
    // same. When hide is set, opacity and mode are not applied.
    struct Change {
        const char* label;
        int layer;
        bool hide;
        double opacity;
        const char* mode;
        std::vector<std::vector<std::string>> magick;
        const char* compose;
    };
    std::vector<Change> changes = {
        {"hide", 1, true, 100, nullptr, {L(0), L(2)}, "over"},
        {"opacity50",
         2,
         false,
         50,
         nullptr,
         {L(0), L(1), {file + "[3]", "-channel", "A", "-evaluate", "multiply", "0.5", "+channel"}},
         "over"},
    };
    for (auto& ch : changes) {
        SCOPED_TRACE(ch.label);
        // Reopened for every change, so that edits do not accumulate.
        GXLImage image = Open(file);
        ASSERT_NE(image, nullptr);
        GXLLayer layer = nullptr;
        ASSERT_EQ(GXLGetImageLayer(image, ch.layer, &layer), GXL_OK);
        if (ch.hide)
            ASSERT_EQ(GXLSetLayerVisibility(layer, 0), GXL_OK);
        else
            ASSERT_EQ(SetBlend(layer, "opacity", ch.opacity, ch.mode), GXL_OK);
        EXPECT_LE(MaxDiff8(Composite8(image), Flatten(ch.magick, ch.compose)), 1);
        GXLRelease(layer);
        GXLRelease(image);
    }
    // Blend modes on a two-layer stack: every step of ImageMagick's flatten
    // uses the mode, and over a transparent canvas the bottom layer stays.
    std::string two = MakeStack(dir, 2);
    for (const char* mode : {"multiply", "screen"}) {
        SCOPED_TRACE(mode);
        GXLImage image = Open(two);
        ASSERT_NE(image, nullptr);
        GXLLayer layer = nullptr;
        ASSERT_EQ(GXLGetImageLayer(image, 1, &layer), GXL_OK);
        // The null key means that the 0 is ignored and the opacity stays as stored.
        ASSERT_EQ(SetBlend(layer, nullptr, 0, mode), GXL_OK);
        std::string expect = Flatten({{two + "[1]"}, {two + "[2]"}}, mode);
        EXPECT_LE(MaxDiff8(Composite8(image), expect), 1);
        GXLRelease(layer);
        GXLRelease(image);
    }
}

} // namespace

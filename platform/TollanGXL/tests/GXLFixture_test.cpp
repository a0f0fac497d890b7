// Files rewritten by the fixture tool (groups, clipping, vector masks, comps,
// alpha channels, effects, type layers, 32-bit depth), each first confirmed
// by psd-tools, then read by the library.
#include "GXLTestSupport.h"

#include <cmath>
#include <array>
#include <cstring>

using namespace gxltest;

namespace {

// A w x h rectangle with its top left corner at column x, row y of the canvas. A list runs from
// the bottom layer to the top one, and a layer's position in it is the number by which the rewrite
// JSON names it.
struct Solid {
    int w, h, x, y;
    const char* colour;
    const char* label;
};

// A 40 x 30 RGB 8-bit file of solid layers, the merged image their flatten.
std::string MakeSolids(const std::string& dir, const std::string& name, const std::vector<Solid>& layers)
{
    // The suffix keeps this file apart from the rewritten one, which the tests put in the same
    // directory under names such as clip.psd.
    std::string path = dir + "/" + name + "_im.psd";
    std::vector<std::string> argv{kConvert};
    // One parenthesised group per layer, passed as separate arguments. -repage places the image on
    // the 40 x 30 canvas, and the label becomes the layer name that the tests read back.
    for (auto& l : layers)
        argv.insert(argv.end(),
                    {"(", "-size", std::to_string(l.w) + "x" + std::to_string(l.h), std::string("xc:") + l.colour,
                     "-repage", "40x30+" + std::to_string(l.x) + "+" + std::to_string(l.y), "-set", "label", l.label,
                     ")"});
    // Clones the whole list, flattens the copy and inserts it in front, because ImageMagick writes
    // the first image of a PSD as the merged one and the rest as layers. Without this step the
    // bottom layer would be taken for the merged image.
    argv.insert(argv.end(), {"(", "-clone", "0--1", "-background", "none", "-flatten", ")", "-insert", "0", "-depth",
                             "8", "-compress", "RLE", path});
    RunResult r = RunTool(argv);
    // EXPECT and not ASSERT here and in the helpers below: ASSERT leaves with a bare return, which
    // does not compile in a function that returns a value.
    EXPECT_EQ(r.status, 0) << r.err;
    return path;
}

// a covers columns and rows 5 to 14, b 0 to 19, and bg the whole canvas. So (7, 7) lies in all
// three, while (2, 2) lies in b but not in a; the pixel checks on these layers rely on that.
const std::vector<Solid> kThree = {
    {40, 30, 0, 0, "red", "bg"}, {10, 10, 5, 5, "lime", "a"}, {20, 20, 0, 0, "blue", "b"}};

// The text is held in a std::string before the two handles are released, so the caller has nothing
// to free.
std::string LayerNameOf(GXLLayer layer)
{
    GXLDict attrs = nullptr;
    EXPECT_EQ(GXLGetLayerAttributes(layer, &attrs), GXL_OK);
    GXLString s = nullptr;
    EXPECT_EQ(GXLGetDictString(attrs, "name", &s), GXL_OK);
    std::string n = Utf8(s);
    GXLRelease(s);
    GXLRelease(attrs);
    return n;
}

// The composite's RGBA at one canvas pixel.
std::array<int, 4> PixelAt(GXLImage image, int x, int y)
{
    // Asks for the composite anew on each call, so a change made between two calls can show. The
    // index assumes the 40-pixel width of MakeSolids and four bytes per pixel: (7, 7) starts at (7
    // x 40 + 7) x 4 = 1148. Another canvas width would need another stride.
    GXLPixels px = nullptr;
    EXPECT_EQ(GXLGetImageComposite(image, &px), GXL_OK);
    std::string rgba = Rgba8(px);
    GXLRelease(px);
    size_t i = (size_t(y) * 40 + size_t(x)) * 4;
    return {uint8_t(rgba[i]), uint8_t(rgba[i + 1]), uint8_t(rgba[i + 2]), uint8_t(rgba[i + 3])};
}

double DictReal(GXLDict d, const char* key)
{
    // -1 is a value that none of the tests expects, so a number left unwritten does not pass for a
    // real one.
    double v = -1;
    EXPECT_EQ(GXLGetDictReal(d, key, &v), GXL_OK) << key;
    return v;
}

// The handle returned belongs to the caller, who has to release it along with the dictionary it
// came from. A failure reports the key, which tells the levels apart when a test walks down
// several of them.
GXLDict Sub(GXLDict d, const char* key)
{
    GXLDict out = nullptr;
    EXPECT_EQ(GXLGetDictDict(d, key, &out), GXL_OK) << key;
    return out;
}

// The tests need ImageMagick to make the layers and Python to rewrite the file. ok is false when
// either is missing, and a test then returns before it makes a file.
class FixtureTool : public GXLTest {
protected:
    void SetUp() override
    {
        GXLTest::SetUp();
        ok = HaveTool(kConvert, "imagemagick") && HaveTool(kPython, "python3");
    }
    bool ok = false;
};

// A group, open and closed, answers the tree and a flat list without the
// record that closes it.
TEST_F(FixtureTool, GroupsAnswerTreeAndFlatList)
{
    if (!ok)
        return;
    std::string base = MakeSolids(dir, "group", kThree);
    for (bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "closed");
        std::string file = dir + (open ? "/open.psd" : "/closed.psd");
        // first and last are layer numbers, so G takes in a and b and leaves bg outside. The
        // checks on the dump make sure that the group is really in the file before the library is
        // asked about it.
        std::string dump = RewriteFixture(base, file,
                                          std::string(R"({"groups": [{"name": "G", "first": 1, "last": 2, "open": )") +
                                              (open ? "true" : "false") + "}]}");
        EXPECT_NE(dump.find(std::string("\"kind\": \"group\"")), std::string::npos) << dump;
        EXPECT_NE(dump.find(std::string("\"open\": ") + (open ? "true" : "false")), std::string::npos) << dump;
        GXLImage image = Open(file);
        ASSERT_NE(image, nullptr);
        int64_t n = 0;
        GXLGetImageLayerCount(image, &n);
        EXPECT_EQ(n, 4); // bg, a, b, G
        // The top level holds bg and G from the bottom up, so G has index 1 here although the flat
        // list counts four layers.
        GXLGetImageTopLayerCount(image, &n);
        ASSERT_EQ(n, 2);
        GXLLayer group = nullptr;
        ASSERT_EQ(GXLGetImageTopLayer(image, 1, &group), GXL_OK);
        EXPECT_EQ(LayerNameOf(group), "G");
        uint8_t isSet = 0, isOpen = 0;
        ASSERT_EQ(GXLIsLayerSet(group, &isSet, &isOpen), GXL_OK);
        EXPECT_EQ(isSet, 1);
        EXPECT_EQ(isOpen, open ? 1 : 0);
        GXLGetLayerChildCount(group, &n);
        ASSERT_EQ(n, 2);
        for (int i = 0; i < 2; ++i) {
            GXLLayer child = nullptr;
            ASSERT_EQ(GXLGetLayerChild(group, i, &child), GXL_OK);
            EXPECT_EQ(LayerNameOf(child), i == 0 ? "a" : "b");
            GXLRelease(child);
        }
        GXLPixels px = nullptr;
        ASSERT_EQ(GXLGetLayerComposite(group, 1, &px), GXL_OK);
        GXLRect r{};
        GXLGetPixelsBounds(px, &r);
        // The product is 0 as soon as one side is, so an empty rectangle passes wherever it lies.
        EXPECT_EQ((r.right - r.left) * (r.bottom - r.top), 0) << "a group's own composite is empty";
        GXLRelease(px);
        // The pass-through group recomposes as its layers would.
        ASSERT_EQ(GXLTestForceRecomposite(image), GXL_OK);
        // Both children cover (7, 7), and the blue b lies above the lime a, so full blue shows
        // that the group's order is kept.
        auto p = PixelAt(image, 7, 7);
        EXPECT_EQ(p[2], 255);
        GXLRelease(group);
        GXLRelease(image);
    }
}

// A clipped layer answers so and shows only where its base has pixels;
// hidden layers, opacity, fill opacity and blend keys reach the attributes.
TEST_F(FixtureTool, ClippingAndLayerSettings)
{
    if (!ok)
        return;
    std::string file = dir + "/clip.psd";
    // Opacities are given in bytes and read back in percent: 204 / 255 is 80 %, 102 / 255 is 40 %.
    // Likewise the blend key "scrn" comes back as the name "screen".
    std::string dump = RewriteFixture(MakeSolids(dir, "clip", kThree), file,
                                      R"({"layers": {"2": {"clip": true}, "1": {"opacity": 204, "fill": 102,
                                          "blend": "scrn"}, "0": {"hidden": false}}})");
    EXPECT_NE(dump.find("\"clipping\": true"), std::string::npos) << dump;
    EXPECT_NE(dump.find("SCREEN"), std::string::npos) << dump;
    GXLImage image = Open(file);
    ASSERT_NE(image, nullptr);
    GXLLayer b = nullptr, a = nullptr;
    ASSERT_EQ(GXLGetImageLayer(image, 2, &b), GXL_OK);
    ASSERT_EQ(GXLGetImageLayer(image, 1, &a), GXL_OK);
    uint8_t clipped = 0;
    GXLIsLayerClipped(b, &clipped);
    EXPECT_EQ(clipped, 1);
    // The variable still holds the 1 from b, so the 0 expected next has to be written by this
    // call.
    GXLIsLayerClipped(a, &clipped);
    EXPECT_EQ(clipped, 0);
    GXLDict attrs = nullptr;
    ASSERT_EQ(GXLGetLayerAttributes(a, &attrs), GXL_OK);
    GXLDict settings = Sub(attrs, "layerSettings");
    GXLDict blend = Sub(settings, "blendOptions");
    EXPECT_NEAR(DictReal(blend, "opacity"), 80.0, 0.01);
    EXPECT_NEAR(DictReal(blend, "fillOpacity"), 40.0, 0.01);
    GXLString type = nullptr, value = nullptr;
    ASSERT_EQ(GXLGetDictEnum(blend, "mode", &type, &value), GXL_OK);
    EXPECT_EQ(Utf8(type), "blendMode");
    EXPECT_EQ(Utf8(value), "screen");
    GXLRelease(type);
    GXLRelease(value);
    // Outside the base the clipped blue adds nothing; inside, blue shows.
    ASSERT_EQ(GXLTestForceRecomposite(image), GXL_OK);
    auto outside = PixelAt(image, 2, 2);
    EXPECT_EQ(outside[0], 255);
    EXPECT_EQ(outside[2], 0);
    ASSERT_EQ(GXLTestForceRecomposite(image), GXL_OK);
    auto inside = PixelAt(image, 7, 7);
    EXPECT_GE(inside[2], 254);
    GXLRelease(blend);
    GXLRelease(settings);
    GXLRelease(attrs);
    GXLRelease(a);
    GXLRelease(b);
    GXLRelease(image);
}

// A vector mask answers its points as psd-tools reads them, its closed flag
// and bounds, and clips the composite; disabling it through the attributes
// shows the whole layer again.
TEST_F(FixtureTool, VectorMaskPointsBoundsAndClip)
{
    if (!ok)
        return;
    std::string file = dir + "/vmask.psd";
    std::vector<Solid> layers = {{40, 30, 0, 0, "red", "bg"}, {40, 30, 0, 0, "lime", "masked"}};
    // A point is three x, y pairs: the anchor, the handle towards the previous point and the
    // handle towards the next. Point 0 has a forward handle of its own, (14, 4), and point 3 a
    // backward one, (8, 20); the other handles repeat their anchors and so give straight ends.
    std::string dump = RewriteFixture(MakeSolids(dir, "vmask", layers), file,
                                      R"({"layers": {"1": {"vector_mask": {"points": [[10, 6, 10, 6, 14, 4],
                                          [30, 6, 30, 6, 30, 6], [30, 24, 30, 24, 30, 24],
                                          [10, 24, 8, 20, 10, 24]], "closed": true}}}})");
    ASSERT_NE(dump.find("\"vector_mask\""), std::string::npos) << dump;
    GXLImage image = Open(file);
    ASSERT_NE(image, nullptr);
    GXLLayer layer = nullptr;
    ASSERT_EQ(GXLGetImageLayer(image, 1, &layer), GXL_OK);
    GXLPath path = nullptr;
    ASSERT_EQ(GXLGetLayerVectorMask(layer, &path), GXL_OK);
    ASSERT_EQ(GXLSimplifyPath(path), GXL_OK);
    GXLDict attrs = nullptr;
    ASSERT_EQ(GXLGetPathAttributes(path, &attrs), GXL_OK);
    GXLDict contents = Sub(attrs, "pathContents");
    GXLArray comps = nullptr, subs = nullptr, points = nullptr;
    // The path nests as components, a list of subpaths and a list of points. Each step down yields
    // one more handle, kept in a variable until the release loop at the end of the test.
    ASSERT_EQ(GXLGetDictArray(contents, "pathComponents", &comps), GXL_OK);
    GXLDict comp = nullptr, sub = nullptr;
    ASSERT_EQ(GXLGetArrayDict(comps, 0, &comp), GXL_OK);
    ASSERT_EQ(GXLGetDictArray(comp, "subpathListKey", &subs), GXL_OK);
    ASSERT_EQ(GXLGetArrayDict(subs, 0, &sub), GXL_OK);
    uint8_t closed = 0;
    ASSERT_EQ(GXLGetDictBool(sub, "closedSubpath", &closed), GXL_OK);
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(GXLGetDictArray(sub, "points", &points), GXL_OK);
    int64_t n = 0;
    GXLGetArrayCount(points, &n);
    ASSERT_EQ(n, 4);
    const double expect[4][6] = {
        {10, 6, 10, 6, 14, 4}, {30, 6, 30, 6, 30, 6}, {30, 24, 30, 24, 30, 24}, {10, 24, 8, 20, 10, 24}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        GXLDict pt = nullptr;
        ASSERT_EQ(GXLGetArrayDict(points, i, &pt), GXL_OK);
        GXLDict anchor = Sub(pt, "anchor");
        EXPECT_NEAR(DictReal(anchor, "horizontal"), expect[i][0], 1e-3);
        EXPECT_NEAR(DictReal(anchor, "vertical"), expect[i][1], 1e-3);
        uint8_t hasB = 0, hasF = 0;
        GXLDictHasKey(pt, "backward", &hasB);
        GXLDictHasKey(pt, "forward", &hasF);
        // A handle that coincides with its anchor is left out of the point's dictionary, so just
        // point 3 has "backward" and just point 0 has "forward".
        EXPECT_EQ(hasB, i == 3 ? 1 : 0);
        EXPECT_EQ(hasF, i == 0 ? 1 : 0);
        if (hasB) {
            GXLDict bw = Sub(pt, "backward");
            EXPECT_NEAR(DictReal(bw, "horizontal"), 8, 1e-3);
            EXPECT_NEAR(DictReal(bw, "vertical"), 20, 1e-3);
            GXLRelease(bw);
        }
        if (hasF) {
            GXLDict fw = Sub(pt, "forward");
            EXPECT_NEAR(DictReal(fw, "horizontal"), 14, 1e-3);
            EXPECT_NEAR(DictReal(fw, "vertical"), 4, 1e-3);
            GXLRelease(fw);
        }
        GXLRelease(anchor);
        GXLRelease(pt);
    }
    double t, l, bt, r;
    uint8_t flag = 1;
    // The values come as top, left, bottom, right. On the edge from point 0 to 1 the control rows
    // are 6, 4, 6, 6, which puts the top at 6 - 2 x 4/9, about 5.11. From point 2 to 3 the columns
    // 30, 30, 8, 10 dip to about 9.87. Anchors alone would give 6 and 10, the handles 4 and 8, so
    // the ranges below tell the curve's real bounds from both.
    ASSERT_EQ(GXLGetPathBounds(path, &t, &l, &bt, &r, &flag), GXL_OK);
    EXPECT_EQ(flag, 0);
    // The curved edges bulge past the anchors but stay inside the handles.
    EXPECT_GT(l, 8.0);
    EXPECT_LT(l, 9.95);
    EXPECT_GT(t, 4.0);
    EXPECT_LT(t, 5.95);
    EXPECT_NEAR(bt, 24, 1e-3);
    EXPECT_NEAR(r, 30, 1e-3);
    // Clipped: outside the mask red, inside green.
    ASSERT_EQ(GXLTestForceRecomposite(image), GXL_OK);
    EXPECT_EQ(PixelAt(image, 2, 2)[0], 255);
    ASSERT_EQ(GXLTestForceRecomposite(image), GXL_OK);
    EXPECT_EQ(PixelAt(image, 20, 15)[1], 255);
    // Disabled through the attributes, the layer covers everything.
    GXLDict la = nullptr;
    ASSERT_EQ(GXLGetLayerAttributes(layer, &la), GXL_OK);
    GXLDict settings = Sub(la, "layerSettings");
    GXLDict vm = Sub(settings, "vectorMask");
    // The change is made in the innermost dictionary while la is what goes back to the layer, so
    // it has to be visible through settings and la for the mask to be disabled.
    ASSERT_EQ(GXLPutDictBool(vm, "enabled", 0), GXL_OK);
    ASSERT_EQ(GXLSetLayerAttributes(layer, la), GXL_OK);
    // No recomposite is forced this time: setting the attributes has to be enough for the next
    // composite to show lime at a pixel that was red before.
    EXPECT_EQ(PixelAt(image, 2, 2)[1], 255);
    for (GXLRef h : {vm, settings, la, points, sub, subs, comp, comps, contents, attrs, path, layer, image})
        GXLRelease(h);
}

// Two comps answer their names; applying each gives the visibility it records.
TEST_F(FixtureTool, LayerCompsApplyTheirVisibility)
{
    if (!ok)
        return;
    std::string file = dir + "/comps.psd";
    std::string dump = RewriteFixture(MakeSolids(dir, "comps", kThree), file,
                                      R"({"comps": [{"name": "Only bg", "visible": [0]},
                                                    {"name": "All", "visible": [0, 1, 2]}]})");
    EXPECT_NE(dump.find("\"comps\": [\"Only bg\", \"All\"]"), std::string::npos) << dump;
    GXLImage image = Open(file);
    ASSERT_NE(image, nullptr);
    int64_t n = 0;
    ASSERT_EQ(GXLGetImageLayerCompCount(image, &n), GXL_OK);
    ASSERT_EQ(n, 2);
    const char* names[] = {"Only bg", "All"};
    // The order matters: the first comp hides layers 1 and 2, and the second has to bring them
    // back, so both directions of the change are covered.
    for (int c = 0; c < 2; ++c) {
        GXLLayerComp comp = nullptr;
        ASSERT_EQ(GXLGetImageLayerComp(image, c, &comp), GXL_OK);
        GXLDict attrs = nullptr;
        ASSERT_EQ(GXLGetLayerCompAttributes(comp, &attrs), GXL_OK);
        GXLString s = nullptr;
        ASSERT_EQ(GXLGetDictString(attrs, "name", &s), GXL_OK);
        EXPECT_EQ(Utf8(s), names[c]);
        ASSERT_EQ(GXLApplyLayerComp(image, comp), GXL_OK);
        // -1 and 0 are not the expected answers for either comp, so an index or flag left
        // unwritten is noticed.
        int64_t applied = -1;
        uint8_t has = 0;
        ASSERT_EQ(GXLGetImageAppliedLayerCompIndex(image, &applied, &has), GXL_OK);
        EXPECT_EQ(applied, c);
        EXPECT_EQ(has, 1);
        for (int i = 0; i < 3; ++i) {
            GXLLayer layer = nullptr;
            GXLGetImageLayer(image, i, &layer);
            uint8_t vis = 9;
            GXLGetLayerVisibility(layer, &vis);
            // Reads as (c == 1 || i == 0) ? 1 : 0: the second comp shows all three layers, the
            // first just bg.
            EXPECT_EQ(vis, c == 1 || i == 0 ? 1 : 0) << "comp " << c << " layer " << i;
            GXLRelease(layer);
        }
        GXLRelease(s);
        GXLRelease(attrs);
        GXLRelease(comp);
    }
    GXLRelease(image);
}

// Extra alpha channels answer their display kind.
TEST_F(FixtureTool, AlphaChannelsAnswerTheirKind)
{
    if (!ok)
        return;
    std::string file = dir + "/alpha.psd";
    std::string dump = RewriteFixture(MakeSolids(dir, "alpha", {{40, 30, 0, 0, "red", "bg"}}), file,
                                      R"({"alpha": [{"name": "m", "kind": 1, "value": 200}, {"name": "s", "kind": 0},
                                                    {"name": "p", "kind": 2}]})");
    EXPECT_NE(dump.find("\"alpha\": [\"m\", \"s\", \"p\"]"), std::string::npos) << dump;
    GXLImage image = Open(file);
    ASSERT_NE(image, nullptr);
    int64_t n = 0;
    ASSERT_EQ(GXLGetImageAlphaChannelCount(image, &n), GXL_OK);
    ASSERT_EQ(n, 3);
    // In channel order, which is not the order of the kind numbers: the JSON gives 1, 0 and 2 for
    // m, s and p.
    const char* kinds[] = {"maskedAreas", "selectedAreas", "spot"};
    for (int i = 0; i < 3; ++i) {
        GXLAlphaChannel ch = nullptr;
        ASSERT_EQ(GXLGetImageAlphaChannel(image, i, &ch), GXL_OK);
        GXLDict attrs = nullptr;
        ASSERT_EQ(GXLGetAlphaChannelAttributes(ch, &attrs), GXL_OK);
        GXLString type = nullptr, value = nullptr;
        ASSERT_EQ(GXLGetDictEnum(attrs, "colorIndicates", &type, &value), GXL_OK);
        EXPECT_EQ(Utf8(type), "maskIndicator");
        EXPECT_EQ(Utf8(value), kinds[i]);
        GXLPixels px = nullptr;
        ASSERT_EQ(GXLGetAlphaChannelPixels(ch, &px), GXL_OK);
        uint8_t sample = 0;
        // One pixel, since the right and bottom edges are exclusive. The JSON fills m with 200; s
        // and p name no value and read as 255.
        GXLRect one{3, 3, 4, 4};
        ASSERT_EQ(GXLGetPixelsByChannel(px, 0, &one, 1, &sample), GXL_OK);
        EXPECT_EQ(sample, i == 0 ? 200 : 255);
        for (GXLRef h : {px, type, value, attrs, ch})
            GXLRelease(h);
    }
    GXLPixels comp = nullptr;
    ASSERT_EQ(GXLGetImageComposite(image, &comp), GXL_OK);
    int32_t channels = 0;
    GXLGetPixelsChannelCount(comp, &channels);
    // Three colours and at most one transparency make four. Had the extra channels been counted
    // in, the number would be six or more.
    EXPECT_LE(channels, 4) << "alpha channels are not part of the composite";
    GXLRelease(comp);
    GXLRelease(image);
}

// A drop shadow answers its values and an effects image of two layers.
TEST_F(FixtureTool, DropShadowValuesAndEffectsImage)
{
    if (!ok)
        return;
    std::string file = dir + "/fx.psd";
    // The shape covers rows 10 to 19, so an angle of 90 and a distance of 4 put its shadow on rows
    // 14 to 23. With a blur of 0 the edge is not spread, which lets single samples be compared
    // exactly.
    std::string dump =
        RewriteFixture(MakeSolids(dir, "fx", {{40, 30, 0, 0, "white", "bg"}, {10, 10, 10, 10, "blue", "shape"}}), file,
                       R"({"layers": {"1": {"drop_shadow": {"color": [10, 20, 30], "opacity": 60,
                                          "angle": 90, "distance": 4, "blur": 0, "noise": 7}},
                                          "0": {"hidden": true}}})");
    EXPECT_NE(dump.find("DropShadow"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"name\": \"bg\", \"kind\": \"pixel\", \"visible\": false"), std::string::npos) << dump;
    GXLImage image = Open(file);
    ASSERT_NE(image, nullptr);
    GXLLayer bg = nullptr;
    ASSERT_EQ(GXLGetImageLayer(image, 0, &bg), GXL_OK);
    uint8_t bgVisible = 9;
    GXLGetLayerVisibility(bg, &bgVisible);
    EXPECT_EQ(bgVisible, 0);
    GXLRelease(bg);
    GXLLayer layer = nullptr;
    ASSERT_EQ(GXLGetImageLayer(image, 1, &layer), GXL_OK);
    GXLDict attrs = nullptr;
    ASSERT_EQ(GXLGetLayerAttributes(layer, &attrs), GXL_OK);
    GXLDict settings = Sub(attrs, "layerSettings");
    GXLDict effects = Sub(settings, "layerEffects");
    GXLDict shadow = Sub(effects, "dropShadow");
    GXLDict color = Sub(shadow, "color");
    EXPECT_EQ(DictReal(color, "red"), 10);
    EXPECT_EQ(DictReal(color, "green"), 20);
    EXPECT_EQ(DictReal(color, "blue"), 30);
    EXPECT_EQ(DictReal(shadow, "opacity"), 60);
    EXPECT_EQ(DictReal(shadow, "localLightingAngle"), 90);
    EXPECT_EQ(DictReal(shadow, "distance"), 4);
    EXPECT_EQ(DictReal(shadow, "blur"), 0);
    EXPECT_EQ(DictReal(shadow, "noise"), 7);
    GXLImage fx = nullptr;
    uint8_t made = 0;
    ASSERT_EQ(GXLCreateLayerFXImage(layer, &fx, &made), GXL_OK);
    ASSERT_EQ(made, 1);
    int64_t n = 0;
    GXLGetImageLayerCount(fx, &n);
    ASSERT_EQ(n, 2);
    GXLLayer top = nullptr, bottom = nullptr;
    GXLGetImageLayer(fx, 1, &top);
    GXLGetImageLayer(fx, 0, &bottom);
    EXPECT_EQ(LayerNameOf(top), "shape");
    // The shadow sits 4 pixels below the shape (light from above).
    GXLPixels sp = nullptr;
    ASSERT_EQ(GXLGetLayerComposite(bottom, 0, &sp), GXL_OK);
    uint8_t a = 0;
    // A rectangle is top, left, bottom, right: this one is row 22, column 15, below the shape but
    // within the shadow. The next one is row 11, inside the shape but above the shadow's first
    // row, so the shadow's own alpha there is 0.
    GXLRect at{22, 15, 23, 16};
    ASSERT_EQ(GXLGetPixelsByChannel(sp, 3, &at, 1, &a), GXL_OK);
    EXPECT_EQ(a, 153); // 60 % of the shape's full alpha
    GXLRect above{11, 15, 12, 16};
    ASSERT_EQ(GXLGetPixelsByChannel(sp, 3, &above, 1, &a), GXL_OK);
    EXPECT_EQ(a, 0);
    // A layer without effects makes no image.
    GXLImage none = nullptr;
    made = 9;
    // The shadow layer of the effects image has no effects itself and serves as the negative case.
    // The call still succeeds; made turns 0 and no image handle comes back.
    ASSERT_EQ(GXLCreateLayerFXImage(bottom, &none, &made), GXL_OK);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(none, nullptr);
    for (GXLRef h : {sp, top, bottom, fx, color, shadow, effects, settings, attrs, layer, image})
        GXLRelease(h);
}

// Shadow, stroke and colour overlay stack as shadow, stroke, the layer,
// overlay, each in its colour.
TEST_F(FixtureTool, EffectsImageStacksItsParts)
{
    if (!ok)
        return;
    std::string file = dir + "/fx3.psd";
    std::string dump =
        RewriteFixture(MakeSolids(dir, "fx3", {{40, 30, 0, 0, "white", "bg"}, {10, 10, 10, 10, "blue", "shape"}}), file,
                       R"({"layers": {"1": {"drop_shadow": {"distance": 0}, "stroke": {"size": 2,
                                          "color": [0, 255, 0]}, "color_overlay": {"color": [255, 0, 0], "opacity": 50}}}})");
    EXPECT_NE(dump.find("ColorOverlay"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Stroke"), std::string::npos) << dump;
    GXLImage image = Open(file);
    ASSERT_NE(image, nullptr);
    GXLLayer layer = nullptr;
    ASSERT_EQ(GXLGetImageLayer(image, 1, &layer), GXL_OK);
    GXLImage fx = nullptr;
    uint8_t made = 0;
    ASSERT_EQ(GXLCreateLayerFXImage(layer, &fx, &made), GXL_OK);
    ASSERT_EQ(made, 1);
    int64_t n = 0;
    GXLGetImageLayerCount(fx, &n);
    ASSERT_EQ(n, 4);
    GXLLayer main = nullptr;
    // Counted from the bottom, 0 is the shadow, 1 the stroke, 2 the layer itself and 3 the
    // overlay.
    GXLGetImageLayer(fx, 2, &main);
    EXPECT_EQ(LayerNameOf(main), "shape");
    GXLRelease(main);
    // Two pixels outside the shape only the green stroke shows; inside, the
    // red overlay at half over the blue.
    GXLPixels comp = nullptr;
    ASSERT_EQ(GXLGetImageComposite(fx, &comp), GXL_OK);
    std::string rgba = Rgba8(comp);
    // Uses the same 40-pixel stride as PixelAt, on a composite fetched once. The shape starts at
    // column 10, so column 8 is the outer of the stroke's two pixels. At (15, 15) half of 255 is
    // 127.5, hence the tolerance of one step.
    auto at = [&](int x, int y, int c) { return int(uint8_t(rgba[(size_t(y) * 40 + size_t(x)) * 4 + size_t(c)])); };
    EXPECT_EQ(at(8, 15, 1), 255);
    EXPECT_EQ(at(8, 15, 0), 0);
    EXPECT_NEAR(at(15, 15, 0), 128, 1);
    EXPECT_NEAR(at(15, 15, 2), 128, 1);
    EXPECT_EQ(at(2, 2, 3), 0) << "the effects image has nothing far from the layer";
    GXLRelease(comp);
    GXLRelease(fx);
    GXLRelease(layer);
    GXLRelease(image);
}

// Stands in for a file behind the write-stream callbacks, which get its address as ctx. It keeps
// the bytes and notes how often and with what size space was requested, so a test can check the
// order of the calls as well as the contents.
struct Sink {
    std::string bytes;
    int allocations = 0;
    int64_t size = -1;
    bool writeBeforeAllocate = false;
    // Number of writes that succeed before one fails: 0 fails the first, 2 lets two through, and
    // -1 never fails.
    int failAfter = -1;
};

// Accepts a position up to the end of what was written and refuses one beyond it with -1. No
// position is stored, because SinkWrite appends; the sink is meant for a copy that runs from front
// to back.
int32_t SinkSeek(void* ctx, int64_t off)
{
    auto* s = static_cast<Sink*>(ctx);
    return off <= int64_t(s->bytes.size()) ? 0 : -1;
}
int32_t SinkWrite(void* ctx, const void* data, int64_t n)
{
    auto* s = static_cast<Sink*>(ctx);
    // Noted before the failure check, so a write that comes too early is recorded even when it is
    // then refused.
    if (s->allocations == 0)
        s->writeBeforeAllocate = true;
    // Refuses before anything is appended, so a failed write leaves bytes as it was. A positive
    // count goes down by one per accepted write until it reaches 0 here.
    if (s->failAfter == 0)
        return -1;
    if (s->failAfter > 0)
        --s->failAfter;
    s->bytes.append(static_cast<const char*>(data), size_t(n));
    return 0;
}
int32_t SinkAllocate(void* ctx, int64_t size)
{
    auto* s = static_cast<Sink*>(ctx);
    ++s->allocations;
    s->size = size;
    return 0;
}

// Type layers answer their text-document index and transform; the image's
// text-engine block goes through a write stream byte for byte, and a write
// that fails stops the copy with an error.
TEST_F(FixtureTool, TypeLayersAndTextDocument)
{
    if (!ok)
        return;
    std::string file = dir + "/type.psd";
    // EngineData text, which psd-tools parses.
    std::string engine = "\n\n<<\n\t/EngineDict\n\t<<\n\t\t/Editor\n\t\t<<\n\t\t\t/Text (Hello)\n\t\t>>\n\t>>\n>>";
    // The block holds newlines and tabs, which may not stand raw in a JSON string, so it goes as
    // two hex digits per byte: a newline becomes 0a.
    std::string hex;
    // unsigned char keeps a byte above 0x7f from being widened to a negative int, which would
    // print more than two digits and be cut off by the three-byte buffer.
    for (unsigned char ch : engine) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", ch);
        hex += b;
    }
    std::string dump = RewriteFixture(MakeSolids(dir, "type", kThree), file,
                                      R"({"layers": {"1": {"type": {"transform": [2, 0, 0, 1.5, 7, 9], "text": "hi"}},
                                          "2": {"type": {"text": "second"}}}, "text_engine": ")" +
                                          hex + "\"}");
    EXPECT_NE(dump.find("\"kind\": \"type\""), std::string::npos) << dump;
    GXLImage image = Open(file);
    ASSERT_NE(image, nullptr);
    for (int i = 0; i < 3; ++i) {
        GXLLayer layer = nullptr;
        GXLGetImageLayer(image, i, &layer);
        int64_t idx = 99;
        ASSERT_EQ(GXLGetLayerTextDocumentIndex(layer, &idx), GXL_OK);
        // Text documents are numbered among the type layers: bg has none and answers -1, layer 1
        // answers 0 and layer 2 answers 1. The 99 set before the call is none of these.
        EXPECT_EQ(idx, i - 1);
        if (i == 1) {
            GXLDict ta = nullptr;
            ASSERT_EQ(GXLGetLayerTypeAttributes(layer, &ta), GXL_OK);
            GXLDict tr = Sub(ta, "transform");
            // The six numbers in the JSON are the matrix followed by the offset: 2 and 1.5 are the
            // scales, 7 and 9 the shift. They are exact in binary, so plain equality is right.
            EXPECT_EQ(DictReal(tr, "xx"), 2);
            EXPECT_EQ(DictReal(tr, "yy"), 1.5);
            EXPECT_EQ(DictReal(tr, "tx"), 7);
            EXPECT_EQ(DictReal(tr, "ty"), 9);
            GXLRelease(tr);
            GXLRelease(ta);
        }
        GXLRelease(layer);
    }
    GXLWriteStreamProcs procs{1, 0, SinkSeek, SinkWrite, SinkAllocate};
    Sink sink;
    GXLWriteStream stream = nullptr;
    // The stream gets the address of sink as its context, so sink must outlive the calls made
    // through it. The same procs serve the three streams of this test, each with its own sink.
    ASSERT_EQ(GXLCreateWriteStream(&stream, &procs, &sink), GXL_OK);
    uint8_t has = 0;
    ASSERT_EQ(GXLGetImageTextDocument(image, &has, stream), GXL_OK);
    EXPECT_EQ(has, 1);
    EXPECT_EQ(sink.bytes, engine);
    // The full size has to be announced once, ahead of the first byte, and has to equal what is
    // then written.
    EXPECT_EQ(sink.allocations, 1);
    EXPECT_EQ(sink.size, int64_t(engine.size()));
    EXPECT_FALSE(sink.writeBeforeAllocate);
    GXLRelease(stream);

    Sink failing;
    // The first write is refused, so the sink stays empty and the callback's -1 has to surface as
    // GXL_STREAM_FAILED.
    failing.failAfter = 0;
    ASSERT_EQ(GXLCreateWriteStream(&stream, &procs, &failing), GXL_OK);
    EXPECT_EQ(GXLGetImageTextDocument(image, &has, stream), GXL_STREAM_FAILED);
    EXPECT_TRUE(failing.bytes.empty());
    GXLRelease(stream);
    GXLRelease(image);

    // A file without a text-engine block answers 0 and writes nothing.
    GXLImage plain = Open(MakeSolids(dir, "plain", kThree));
    Sink empty;
    ASSERT_EQ(GXLCreateWriteStream(&stream, &procs, &empty), GXL_OK);
    // Resets the flag to a value that is neither answer. A missing block is not an error: the call
    // gives GXL_OK and must not even request space.
    has = 9;
    ASSERT_EQ(GXLGetImageTextDocument(plain, &has, stream), GXL_OK);
    EXPECT_EQ(has, 0);
    EXPECT_EQ(empty.allocations, 0);
    GXLRelease(stream);
    GXLRelease(plain);
}

// A 32-bit file converts to 16 bits as floats x 32,768, clamped.
TEST_F(FixtureTool, Depth32ConvertsToSixteenBits)
{
    if (!ok)
        return;
    std::string file = dir + "/f32.psd";
    std::string dump =
        RewriteFixture(MakeSolids(dir, "f32", {{40, 30, 0, 0, "#804020", "bg"}, {10, 10, 5, 5, "#ffffff", "w"}}), file,
                       R"({"depth32": true})");
    EXPECT_NE(dump.find("\"depth\": 32"), std::string::npos) << dump;
    GXLImage image = Open(file);
    ASSERT_NE(image, nullptr);
    GXLLayer layer = nullptr;
    ASSERT_EQ(GXLGetImageLayer(image, 0, &layer), GXL_OK);
    GXLPixels px = nullptr;
    ASSERT_EQ(GXLGetLayerComposite(layer, 0, &px), GXL_OK);
    int32_t depth = 0;
    GXLGetPixelsDepth(px, &depth);
    // The layer's pixels stay at 32 bits when they are handed out; the conversion to 16 bits
    // happens in the Rgba16 call further down.
    EXPECT_EQ(depth, 32);
    float f = 0;
    GXLRect one{0, 0, 1, 1};
    ASSERT_EQ(GXLGetPixelsByChannel(px, 0, &one, 4, &f), GXL_OK);
    // The top left pixel lies in bg alone, whose red is 0x80, so the stored float is 128 / 255,
    // about 0.502.
    EXPECT_FLOAT_EQ(f, 128.0f / 255.0f);
    std::string s16 = Rgba16(px);
    const int expect[3] = {0x80, 0x40, 0x20};
    for (int c = 0; c < 3; ++c) {
        // Joins two bytes, high one first, each through uint8_t because a plain char may be
        // signed. Red is 128 / 255 x 32768 = 16448.25, rounded to 16448 or 0x4040; green gives
        // 8224 and blue 4112.
        int v = (uint8_t(s16[2 * size_t(c)]) << 8) | uint8_t(s16[2 * size_t(c) + 1]);
        EXPECT_EQ(v, int(std::lround(float(expect[c]) / 255.0f * 32768.0f))) << c;
    }
    GXLRelease(px);
    GXLRelease(layer);
    GXLRelease(image);
}

} // namespace

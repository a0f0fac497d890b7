// The art conversions through the published suite and Go Live: the calls the
// plug-in makes and the art tree that results.
#include <algorithm>

#include "ShapeMillsFixture.h"

namespace shapemills_test {
namespace {

class ArtConversionTest : public ShapeMillsTest {
protected:
    void SetUp() override
    {
        ShapeMillsTest::SetUp();
        ASSERT_EQ(Start(), kLWNoErr);
        procs = static_cast<const LWArtConverterSuite*>(host->published.at(0).procs);
        host->calls.clear();
    }
    Art* Convert(Art* art)
    {
        LWArtHandle handle = LinewrightHost::Handle(art);
        EXPECT_EQ(procs->ConvertArtToPaths(&handle), kLWNoErr);
        return host->Find(handle);
    }
    Art* ConvertWithOptions(Art* art, int32_t flags)
    {
        LWArtHandle handle = LinewrightHost::Handle(art);
        EXPECT_EQ(procs->ConvertArtToPathsWithOptions(&handle, flags), kLWNoErr);
        return host->Find(handle);
    }
    // Index of the first recorded call with this text, or -1.
    long IndexOf(const std::string& text) const
    {
        auto texts = host->CallTexts();
        auto it = std::find(texts.begin(), texts.end(), text);
        return it == texts.end() ? -1 : long(it - texts.begin());
    }
    std::string Id(const Art* art) const { return host->Id(art); }

    const LWArtConverterSuite* procs = nullptr;
};

// A group whose only child is a text frame becomes a group of the outlines.
TEST_F(ArtConversionTest, GroupWithTextFrameHoldsItsOutlines)
{
    Art* group = host->NewArt(kLWGroupArt, host->Document());
    Art* text = host->NewArt(kLWTextFrameArt, group);
    text->outlines = {Square(0, 0, 4, true, false), Square(5, 0, 4, true, false)};
    Art* result = Convert(group);
    ASSERT_EQ(result, group);
    EXPECT_EQ(LinewrightHost::Describe(group), "group[group[path,path]]");
    Art* outlines = group->children.at(0);
    EXPECT_EQ(outlines->copiedAttributesFrom, text->id);
    EXPECT_FALSE(text->alive);
    long create = IndexOf("TextFrame 18(" + Id(text) + ")");
    long copy = IndexOf("Art 40(" + Id(text) + "," + Id(outlines) + ",0x105)");
    long dispose = IndexOf("Art 1(" + Id(text) + ")");
    EXPECT_GE(create, 0);
    EXPECT_LT(create, copy);
    EXPECT_LT(copy, dispose);
}

// A raster whose tracing makes no path: its bounds with useBounds, null without.
TEST_F(ArtConversionTest, UntracedRasterGivesItsBoundsOrNothing)
{
    Art* raster = host->NewArt(kLWRasterArt, host->Document());
    raster->bounds = {1, 2, 30, 40};
    Art* rectangle = ConvertWithOptions(raster, 0); // dropUnmarked: useBounds set
    ASSERT_NE(rectangle, nullptr);
    EXPECT_EQ(rectangle->kind, kLWPathArt);
    EXPECT_TRUE(rectangle->closed);
    const LWPoint corners[4] = {{1, 2}, {1, 40}, {30, 40}, {30, 2}};
    ASSERT_EQ(rectangle->segments.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rectangle->segments[i].p.h, corners[i].h) << i;
        EXPECT_EQ(rectangle->segments[i].p.v, corners[i].v) << i;
        EXPECT_EQ(rectangle->segments[i].in.h, corners[i].h);
        EXPECT_EQ(rectangle->segments[i].out.v, corners[i].v);
    }
    EXPECT_FALSE(raster->alive);

    Art* other = host->NewArt(kLWRasterArt, host->Document());
    other->bounds = {1, 2, 30, 40};
    EXPECT_EQ(Convert(other), nullptr); // useBounds clear
    EXPECT_FALSE(other->alive);
}

// Traced paths pass through the callbacks and the pathfinder's clean-up
// with the options record's values in order.
TEST_F(ArtConversionTest, TracedRasterGoesThroughThePathfinder)
{
    Art* raster = host->NewArt(kLWRasterArt, host->Document());
    raster->matrix = {2, 0, 0, 1, 10, 20};
    raster->tracePaths = {{{{0, 0}, {1, 1}, {2, 2}}, {{3, 3}, {4, 4}, {5, 5}}}, {{{6, 6}, {7, 7}, {8, 8}}}};
    Art* result = Convert(raster);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(LinewrightHost::Describe(result), "compound[path,path]");
    // Second point is the anchor; the matrix's vertical axis is turned over.
    const LWPathSegment& first = result->children.at(0)->segments.at(0);
    EXPECT_FLOAT_EQ(first.p.h, 12);
    EXPECT_FLOAT_EQ(first.p.v, 19);
    EXPECT_FLOAT_EQ(first.in.h, 10);
    EXPECT_FLOAT_EQ(first.out.v, 18);
    EXPECT_EQ(first.corner, 1);

    ASSERT_EQ(host->pathfinderOptions.size(), 1u);
    const LWPathfinderOptions& o = host->pathfinderOptions[0];
    EXPECT_EQ(o.precision, 10.0);
    EXPECT_EQ(o.removeRedundant, 0);
    EXPECT_EQ(o.extractUnpainted, 0);
    EXPECT_EQ(o.mixSoftness, 0.5);
    EXPECT_EQ(o.trapStyle, 1);
    EXPECT_EQ(o.trapThickness, 0.25);
    EXPECT_EQ(o.trapHeight, 1.0);
    EXPECT_EQ(o.trapAspect, 0.4);
    EXPECT_EQ(o.trapTint, 1.0);
    EXPECT_EQ(o.maxTrap, 0.05);
    EXPECT_EQ(o.reverseTrap, 0);
    EXPECT_EQ(o.trapConvert, 0);
    EXPECT_NE(o.result, nullptr);
    EXPECT_EQ(o.flags, 1);
    EXPECT_EQ(result->parent, host->Document());
    EXPECT_FALSE(raster->alive);
}

// With bit 1, art that leaves nothing unconverted takes one pass; a raster
// makes the second.
TEST_F(ArtConversionTest, TwoPassesOnlyWhenSomethingWasLeft)
{
    struct Case {
        bool withRaster;
        size_t passes;
    } cases[] = {{false, 1}, {true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withRaster);
        Art* root = host->NewArt(kLWGroupArt, host->Document());
        host->NewPath(root, Square(0, 0, 10, true, false));
        Art* inner = host->NewArt(kLWGroupArt, root);
        host->NewPath(inner, Square(20, 0, 10, true, true));
        if (c.withRaster)
            host->NewArt(kLWRasterArt, root)->bounds = {0, 0, 5, 5};
        host->calls.clear();
        ConvertWithOptions(root, 0x02);
        EXPECT_EQ(host->CallsStartingWith("Group 0(" + Id(root) + ")").size(), c.passes);
    }
}

// Bits 5, 4 and 3: hairline strokes, fills for stroked shapes, outlined
// strokes beside the fill.
TEST_F(ArtConversionTest, PathStyleNormalisation)
{
    Art* line = host->NewPath(host->Document(), Line(false));
    Art* result = ConvertWithOptions(line, 0x20);
    ASSERT_EQ(result, line);
    EXPECT_TRUE(line->pathStyle.strokeOn);
    EXPECT_EQ(line->pathStyle.stroke.kind, 0);
    EXPECT_FLOAT_EQ(line->pathStyle.stroke.values[0], 1.0f);
    EXPECT_FLOAT_EQ(line->pathStyle.strokeWidth, 0.25f);

    Art* shape = host->NewPath(host->Document(), Square(0, 0, 10, false, true));
    ConvertWithOptions(shape, 0x10);
    EXPECT_TRUE(shape->pathStyle.fillOn);
    EXPECT_TRUE(shape->pathStyle.strokeOn);

    Art* group = host->NewArt(kLWGroupArt, host->Document());
    PathSpec painted = Square(0, 0, 10, true, true);
    painted.style.fill.kind = 3; // not plain paint
    Art* both = host->NewPath(group, painted);
    host->NewPath(group, Square(50, 0, 10, true, false));
    ConvertWithOptions(group, 0x08);
    ASSERT_EQ(LinewrightHost::Describe(group), "group[path,path,path]");
    Art* stroke = group->children[0];
    EXPECT_EQ(group->children[1], both);
    EXPECT_TRUE(stroke->strokeOutlined);
    EXPECT_FALSE(both->strokeOutlined);
    EXPECT_TRUE(both->pathStyle.fillOn);
    EXPECT_FALSE(both->pathStyle.strokeOn);
    EXPECT_EQ(both->pathStyle.fill.kind, 0);
}

// With bits 1 and 2 an unpainted path is removed; the result is then null
// and the removed path is not used again.
TEST_F(ArtConversionTest, UnpaintedPathRemovedInTheFirstPass)
{
    Art* bare = host->NewPath(host->Document(), Square(0, 0, 10, false, false));
    LWArtHandle handle = LinewrightHost::Handle(bare);
    EXPECT_EQ(procs->ConvertArtToPathsWithOptions(&handle, 0x02), kLWNoErr);
    EXPECT_EQ(handle, nullptr);
    EXPECT_FALSE(bare->alive);
    EXPECT_TRUE(host->CallsStartingWith("Pathfinder 21").empty());
}

// A chain of groups each holding one child becomes the innermost child.
TEST_F(ArtConversionTest, ChainOfSingleChildGroupsIsReduced)
{
    Art* outer = host->NewArt(kLWGroupArt, host->Document());
    outer->clipped = true; // not dissolved by the flattening
    Art* middle = host->NewArt(kLWGroupArt, outer);
    middle->clipped = true;
    Art* path = host->NewPath(middle, Square(0, 0, 10, true, false));
    Art* result = ConvertWithOptions(outer, 0);
    EXPECT_EQ(result, path);
    EXPECT_EQ(path->parent, host->Document());
    EXPECT_FALSE(outer->alive);
    EXPECT_FALSE(middle->alive);
}

// A mesh traces its four edges in order into one closed path.
TEST_F(ArtConversionTest, MeshTracesItsFourEdges)
{
    Art* mesh = host->NewArt(kLWMeshArt, host->Document());
    mesh->meshColumns = 2;
    mesh->meshRows = 1;
    mesh->bounds = {0, 0, 60, 30};
    Art* path = Convert(mesh);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->kind, kLWPathArt);
    EXPECT_TRUE(path->closed);
    EXPECT_EQ(host->CallsStartingWith("Mesh 8"),
              (std::vector<std::string>{"Mesh 8(" + Id(mesh) + ",0,0)", "Mesh 8(" + Id(mesh) + ",2,0)",
                                        "Mesh 8(" + Id(mesh) + ",2,1)", "Mesh 8(" + Id(mesh) + ",0,1)"}));
    EXPECT_EQ(host->CallsStartingWith("MeshVertex 14"),
              (std::vector<std::string>{"MeshVertex 14(1,0)", "MeshVertex 14(0,0)", "MeshVertex 14(0,1)",
                                        "MeshVertex 14(1,0)", "MeshVertex 14(1,1)", "MeshVertex 14(0,1)",
                                        "MeshVertex 14(0,0)", "MeshVertex 14(1,1)"}));
    // Two cells along the top and bottom, one along each side.
    const LWPoint anchors[6] = {{0, 0}, {30, 0}, {60, 0}, {60, 30}, {30, 30}, {0, 30}};
    ASSERT_EQ(path->segments.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(path->segments[i].p.h, anchors[i].h) << i;
        EXPECT_FLOAT_EQ(path->segments[i].p.v, anchors[i].v) << i;
        EXPECT_EQ(path->segments[i].corner, 1) << i;
    }
    // The first in-control comes from the left edge, a third of a cell down.
    EXPECT_FLOAT_EQ(path->segments[0].in.h, 0);
    EXPECT_FLOAT_EQ(path->segments[0].in.v, 10);
    EXPECT_FLOAT_EQ(path->segments[0].out.h, 10);
    EXPECT_EQ(LinewrightHost::OpenMeshObjects(), 0);
    EXPECT_FALSE(mesh->alive);
}

// A plug-in group's result art moves into a new group: the first child
// with placement 3, later ones with 2 after the previous.
TEST_F(ArtConversionTest, PluginGroupMovesItsResultArt)
{
    Art* plugin = host->NewArt(kLWPluginArt, host->Document());
    Art* resultArt = host->NewArt(kLWGroupArt, nullptr);
    plugin->resultArt = resultArt;
    Art* a = host->NewPath(resultArt, Square(0, 0, 5, true, false));
    Art* b = host->NewPath(resultArt, Square(10, 0, 5, true, false));
    Art* c = host->NewPath(resultArt, Square(20, 0, 5, true, false));
    Art* group = Convert(plugin);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(host->CallsStartingWith("Art 2("), (std::vector<std::string>{"Art 2(" + Id(a) + ",3," + Id(group) + ")",
                                                                           "Art 2(" + Id(b) + ",2," + Id(a) + ")",
                                                                           "Art 2(" + Id(c) + ",2," + Id(b) + ")"}));
    EXPECT_EQ(group->children, (std::vector<Art*>{a, b, c}));
    EXPECT_EQ(group->copiedAttributesFrom, plugin->id);
    EXPECT_FALSE(plugin->alive);
}

// Go Live: the first effect leaves rasters, meshes, foreign and placed
// objects; "Tollan Outline Type" converts them.
TEST_F(ArtConversionTest, GoLiveLeavesOrConvertsPixelArt)
{
    struct Case {
        int16_t kind;
        const char* converted;
    } cases[] = {
        {kLWRasterArt, "path"}, {kLWMeshArt, "path"}, {kLWForeignArt, "group[path]"}, {kLWPlacedArt, "group[path]"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        for (size_t effect : {0u, 1u}) {
            Art* art = host->NewArt(c.kind, host->Document());
            art->bounds = {0, 0, 10, 10};
            art->tracePaths = {{{{0, 0}, {1, 1}, {2, 2}}}};
            art->hasContent = true;
            art->nativeContent = {Square(0, 0, 3, true, false)};
            Art* original = art;
            ASSERT_EQ(host->SendLiveEffect("LW Live Effect Go Live", Effect(effect), art), kLWNoErr);
            if (effect == 0) {
                EXPECT_EQ(art, original);
                EXPECT_TRUE(original->alive);
            } else {
                ASSERT_NE(art, nullptr);
                EXPECT_NE(art, original);
                EXPECT_FALSE(original->alive);
                std::string shape = LinewrightHost::Describe(art);
                EXPECT_TRUE(shape == c.converted || (c.kind == kLWRasterArt && shape.rfind("compound", 0) == 0))
                    << shape;
            }
        }
    }
}

// Each kind goes to its converter: the resulting tree and the converter's call.
TEST_F(ArtConversionTest, EachKindGoesToItsConverter)
{
    struct Case {
        const char* name;
        int16_t kind;
        bool hasContent;
        int32_t flags; // -1: ConvertArtToPaths
        const char* tree;
        const char* call; // prefix of the converter's call
        bool replaced;
    } cases[] = {
        {"symbol expanded", kLWSymbolArt, false, -1, "group[path,path]", "Symbol 29(", true},
        {"symbol broken apart", kLWSymbolArt, false, 0, "group[path,path]", "Symbol 39(", true},
        {"legacy text", kLWLegacyTextArt, false, -1, "group[path,path]", "FOConversion 5(", true},
        {"foreign object", kLWForeignArt, false, -1, "group[path,path]", "FOConversion 0(", true},
        {"placed with content", kLWPlacedArt, true, -1, "group[path,path]", "FOConversion 0(", true},
        {"placed without content", kLWPlacedArt, false, -1, "placed", "Placed 20(", false},
        {"compound path", kLWCompoundPathArt, false, -1, "compound", "Art 6(", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->calls.clear();
        Art* art = host->NewArt(c.kind, host->Document());
        art->hasContent = c.hasContent;
        art->definition = art->outlines =
            art->nativeContent = {Square(0, 0, 3, true, false), Square(5, 0, 3, true, false)};
        Art* result = c.flags < 0 ? Convert(art) : ConvertWithOptions(art, c.flags);
        EXPECT_EQ(LinewrightHost::Describe(result), c.tree);
        EXPECT_EQ(result != art, c.replaced);
        EXPECT_EQ(art->alive, !c.replaced);
        EXPECT_FALSE(host->CallsStartingWith(c.call).empty());
        // Foreign content goes into the new group with the options 1, 0, 0.
        for (const std::string& call : host->CallsStartingWith("FOConversion 0("))
            EXPECT_NE(call.find(",{1,0,0},4,"), std::string::npos) << call;
    }
}

// Inside a clipping group, art the host does not mark is removed when
// unmarked art is dropped.
TEST_F(ArtConversionTest, UnmarkedArtInsideAClipIsRemoved)
{
    Art* group = host->NewArt(kLWGroupArt, host->Document());
    group->clipped = true;
    Art* keepA = host->NewPath(group, Square(0, 0, 10, true, false));
    Art* dropped = host->NewPath(group, Square(20, 0, 10, true, false));
    dropped->marked = false;
    Art* keepB = host->NewPath(group, Square(40, 0, 10, true, false));
    Art* result = ConvertWithOptions(group, 0);
    EXPECT_EQ(result, group);
    EXPECT_EQ(group->children, (std::vector<Art*>{keepA, keepB}));
    EXPECT_FALSE(dropped->alive);

    // Outside a clip nothing is removed.
    Art* unmarked = host->NewPath(host->Document(), Square(0, 0, 1, true, false));
    unmarked->marked = false;
    EXPECT_EQ(ConvertWithOptions(unmarked, 0), unmarked);
    EXPECT_TRUE(unmarked->alive);
}

// A failing suite call leaves the message's art as it was and is answered.
TEST_F(ArtConversionTest, GoLiveErrorKeepsTheArt)
{
    Art* text = host->NewArt(kLWTextFrameArt, host->Document());
    text->outlines = {Square(0, 0, 4, true, false)};
    host->failingCalls = {"TextFrame 18"};
    Art* art = text;
    EXPECT_EQ(host->SendLiveEffect("LW Live Effect Go Live", Effect(1), art), linewright_test::kHostInjected);
    EXPECT_EQ(art, text);
    EXPECT_TRUE(text->alive);
}

} // namespace
} // namespace shapemills_test

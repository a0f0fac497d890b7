#include "PixmoorReader/ImportDocument.h"

#include "PixmoorReader/ImportOptions.h"
#include "PixmoorReader/PixelTransfer.h"
#include "PmrFixtures.h"
#include "TollanGXL/testing.h"

#include <gtest/gtest.h>

using namespace PixmoorReader;
using pmrtest::Win32Path;

namespace {

class ImportDocumentTest : public pmrtest::ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        ok = gxltest::HaveTool(gxltest::kConvert, "imagemagick") && gxltest::HaveTool(gxltest::kPython, "python3");
    }
    // bg (0), a (1), b (2), c (3); groups as the fixture's rewrite describes them.
    std::string Fixture(const std::string& name, const std::string& spec)
    {
        return pmrtest::FourLayers(dir, name, spec, "red");
    }
    std::string Name(ImportLayer* l)
    {
        std::u16string n;
        EXPECT_EQ(l->GetName(&n), 0);
        return QRI::ToUtf8(n);
    }
    bool ok = false;
};

const char* kGroups = R"({"groups": [{"name": "inner", "first": 1, "last": 1, "open": true},
                                     {"name": "outer", "first": 1, "last": 2}]})";

} // namespace

// Layers are read children first (post-order); an unnamed layer is named by
// its index; the size is in twips; the base name follows the last separator.
TEST_F(ImportDocumentTest, TreeOrderNamesAndSize)
{
    if (!ok)
        return;
    std::string file = Fixture("tree", R"({"layers": {"0": {"name": ""}}, "groups": [
        {"name": "inner", "first": 1, "last": 1, "open": true}, {"name": "outer", "first": 1, "last": 2, "open": false}]})");
    ImportDocument doc;
    ASSERT_TRUE(doc.Open(Win32Path(file)));
    ASSERT_TRUE(doc.ReadLayers());
    std::vector<std::string> names;
    for (ImportLayer* l : doc.AllLayers())
        names.push_back(Name(l));
    EXPECT_EQ(names, (std::vector<std::string>{"Layer 0", "a", "inner", "b", "outer", "c"}));
    ASSERT_EQ(doc.TopLayers().size(), 3u);
    EXPECT_EQ(Name(doc.TopLayers()[1]), "outer");
    ImportLayer* outer = doc.TopLayers()[1];
    ASSERT_EQ(outer->Children().size(), 2u);
    EXPECT_EQ(outer->Children()[0]->Parent(), outer);
    EXPECT_TRUE(outer->IsGroup());
    EXPECT_FALSE(outer->IsOpenGroup());
    EXPECT_TRUE(outer->Children()[0]->IsOpenGroup());
    EXPECT_EQ(doc.IndexOf(outer), 4u);
    EXPECT_EQ(doc.IndexOf(nullptr), 6u);
    int32_t w = 0, h = 0;
    doc.GetSize(&w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(QRI::ToUtf8(doc.GetBaseName(260)), "tree.psd");
    // group bounds are the union of the children's (a at 5,5 10x10; b at 20,12 8x6)
    QRI::Bounds b;
    outer->GetBounds(&b);
    EXPECT_EQ(b.left, 100);
    EXPECT_EQ(b.top, 100);
    EXPECT_EQ(b.right, 560);
    EXPECT_EQ(b.bottom, 360);
    doc.Close();
    EXPECT_TRUE(doc.AllLayers().empty());

    ImportDocument other;
    other.Open(u"C:\\images\\shots/day\\pic.psd");
    EXPECT_EQ(QRI::ToUtf8(other.GetBaseName(260)), "pic.psd");
    EXPECT_EQ(QRI::ToUtf8(other.GetBaseName(4)), "pic");
}

// A hidden group with hidden layers not imported: the group and its direct
// children are not imported, a grandchild is; with "NonVisibleLayers" all are.
TEST_F(ImportDocumentTest, HiddenGroupIsNotImported)
{
    if (!ok)
        return;
    std::string file = Fixture("hidden", kGroups);
    for (int hiddenOn = 0; hiddenOn < 2; ++hiddenOn) {
        host.Preferences()[{kPreferenceSection, "NonVisibleLayers"}] = hiddenOn;
        LoadImportPreferences();
        ImportDocument doc;
        ASSERT_TRUE(doc.Open(Win32Path(file)));
        GXLLayer outer = nullptr;
        ASSERT_EQ(GXLGetImageTopLayer(doc.Image(), 1, &outer), 0);
        GXLSetLayerVisibility(outer, 0);
        GXLRelease(outer);
        ASSERT_TRUE(doc.ReadLayers());
        std::string imported;
        for (ImportLayer* l : doc.AllLayers())
            imported += l->Imported() ? '1' : '0';
        // bg, a, inner, b, outer, c
        EXPECT_EQ(imported, hiddenOn ? "111111" : "110001") << hiddenOn;
        EXPECT_EQ(doc.TopLayers()[1]->IsImportable(), hiddenOn == 1);
        doc.Close();
    }
}

// Blend codes from "blendOptions" → "mode": the table, 0 for an unknown mode,
// 1 without the mode.
TEST_F(ImportDocumentTest, BlendCodes)
{
    if (!ok)
        return;
    std::string file = Fixture("blend", "{}");
    ImportDocument doc;
    ASSERT_TRUE(doc.Open(Win32Path(file)));
    ASSERT_TRUE(doc.ReadLayers());
    ImportLayer* layer = doc.AllLayers()[1];
    EXPECT_EQ(layer->GetBlendCode(), 1);
    struct {
        const char* mode;
        int32_t code;
    } table[] = {{"normal", 1},      {"darken", 2},     {"multiply", 3},    {"colorBurn", 4},   {"blendSubtraction", 5},
                 {"lighten", 6},     {"screen", 7},     {"colorDodge", 8},  {"linearDodge", 9}, {"overlay", 10},
                 {"softLight", 11},  {"hardLight", 12}, {"difference", 13}, {"exclusion", 14},  {"hue", 15},
                 {"saturation", 16}, {"color", 17},     {"luminosity", 18}, {"dissolve", 0},    {"pinLight", 0},
                 {"linearBurn", 0}};
    for (auto& t : table) {
        GXLHandle attrs;
        ASSERT_EQ(GXLGetLayerAttributes(layer->Layer(), attrs.Out()), 0);
        GXLHandle settings = GetDictDict(attrs.Get(), "layerSettings");
        GXLHandle options = GetDictDict(settings.Get(), "blendOptions");
        ASSERT_EQ(GXLPutDictEnum(options.Get(), "mode", "blendMode", t.mode), 0);
        ASSERT_EQ(GXLSetLayerAttributes(layer->Layer(), attrs.Get()), 0);
        layer->Refresh();
        EXPECT_EQ(layer->GetBlendCode(), t.code) << t.mode;
    }
    GXLHandle attrs;
    ASSERT_EQ(GXLGetLayerAttributes(layer->Layer(), attrs.Out()), 0);
    GXLHandle settings = GetDictDict(attrs.Get(), "layerSettings");
    GXLHandle options = GetDictDict(settings.Get(), "blendOptions");
    ASSERT_EQ(GXLRemoveDictKey(options.Get(), "mode"), 0);
    ASSERT_EQ(GXLSetLayerAttributes(layer->Layer(), attrs.Get()), 0);
    layer->Refresh();
    EXPECT_EQ(layer->GetBlendCode(), 1);
    doc.Close();
}

// Opacities read 0-100 and are written back to the library layer; a vector
// mask without "enabled" counts as enabled, and disabling it sticks.
TEST_F(ImportDocumentTest, OpacityAndVectorMask)
{
    if (!ok)
        return;
    std::string file = Fixture("mask", R"({"layers": {"1": {"opacity": 128, "fill": 51,
        "vector_mask": {"points": [[4, 4, 4, 4, 4, 4], [12, 4, 12, 4, 12, 4], [12, 12, 12, 12, 12, 12]],
                        "closed": true}}}})");
    ImportDocument doc;
    ASSERT_TRUE(doc.Open(Win32Path(file)));
    ASSERT_TRUE(doc.ReadLayers());
    ImportLayer* layer = doc.AllLayers()[1];
    EXPECT_EQ(layer->GetOpacity(), 50);
    EXPECT_EQ(layer->GetFillOpacity(), 20);
    EXPECT_EQ(doc.AllLayers()[2]->GetOpacity(), 100);
    layer->SetOpacity(30);
    layer->Refresh();
    EXPECT_EQ(layer->GetOpacity(), 30);
    EXPECT_TRUE(layer->HasVectorMask());
    EXPECT_FALSE(doc.AllLayers()[2]->HasVectorMask());
    // mask bounds (4,4)-(12,12) cut by the layer's pixels (5,5)-(15,15)
    QRI::Bounds b;
    layer->GetBounds(&b);
    EXPECT_EQ(b.left, 100);
    EXPECT_EQ(b.top, 100);
    EXPECT_EQ(b.right, 240);
    EXPECT_EQ(b.bottom, 240);
    {
        GXLHandle attrs;
        ASSERT_EQ(GXLGetLayerAttributes(layer->Layer(), attrs.Out()), 0);
        GXLHandle settings = GetDictDict(attrs.Get(), "layerSettings");
        GXLHandle mask = GetDictDict(settings.Get(), "vectorMask");
        ASSERT_EQ(GXLRemoveDictKey(mask.Get(), "enabled"), 0);
        ASSERT_EQ(GXLSetLayerAttributes(layer->Layer(), attrs.Get()), 0);
        layer->Refresh();
    }
    EXPECT_TRUE(layer->HasVectorMask());
    EXPECT_TRUE(layer->DisableVectorMask());
    layer->Refresh();
    EXPECT_FALSE(layer->HasVectorMask());
    EXPECT_FALSE(layer->DisableVectorMask());
    doc.Close();
}

// The library folder is named from strings 139/140 against the host's names;
// the assets folder "アセット" sits inside it; both are made once.
TEST_F(ImportDocumentTest, LibraryAndAssetsFolders)
{
    ImportDocument doc;
    doc.Open(u"/nowhere/ロゴ.psd");
    QRI::Handle taken = 0;
    ASSERT_EQ(Host().library->NewFolder(&taken, u"ロゴ.psd アセット", 0), 0);
    QRI::Handle lib = doc.GetLibraryFolder();
    ASSERT_NE(lib, 0u);
    EXPECT_EQ(doc.GetLibraryFolder(), lib);
    EXPECT_EQ(QRI::ToUtf8(host.Find(lib)->name), "ロゴ.psd アセット 1");
    QRI::Handle assets = doc.GetAssetsFolder();
    EXPECT_EQ(QRI::ToUtf8(host.Find(assets)->name), "アセット");
    EXPECT_EQ(host.Find(assets)->parent, lib);
    EXPECT_EQ(doc.GetAssetsFolder(), assets);
    EXPECT_EQ(QRI::ToUtf8(MakeAssetsFolderName(u"x.psd", 540)), "x.psd アセット");
}

// The flattened import fills the caller's bitmap with the composite; the
// composite as a bitmap is given the path and placed in the import's frame.
TEST_F(ImportDocumentTest, FlattenedAndCompositeImports)
{
    if (!ok)
        return;
    std::string file = Fixture("flat", "{}");
    int w = 0, h = 0;
    gxltest::RunResult r = gxltest::RunTool({gxltest::kConvert, file + "[0]", "-depth", "8", "RGBA:-"});
    ASSERT_EQ(r.status, 0);
    ImportDocument doc;
    ASSERT_TRUE(doc.Open(Win32Path(file)));
    QRI::Handle target = 0;
    ASSERT_EQ(Host().bitmap->NewBitmap(&target, 0, 0, 1, 1, 0), 0);
    ASSERT_EQ(doc.ImportFlattened(target), 0);
    w = host.Find(target)->width;
    h = host.Find(target)->height;
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(BitmapRgba(target), r.out);
    LoadImportPreferences();
    host.ClearTrace();
    ASSERT_EQ(doc.ImportCompositeAsBitmap(), 0);
    auto bitmaps = host.OfKind(QRI::ObjectKind::Bitmap);
    ASSERT_EQ(bitmaps.size(), 2u);
    EXPECT_EQ(QRI::ToUtf8(bitmaps[1]->path), file);
    auto placed = host.OfKind(QRI::ObjectKind::PlacedBitmap);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0]->parent, host.ImportInfo().compositeFrame);
    doc.Close();
}

// Colours through the temporary fill layer in grey, CMYK and Lab images: the
// layer count is unchanged; when the library refuses the layer, grey and
// CMYK fall back to their formulas and Lab fails.
TEST_F(ImportDocumentTest, ColoursThroughTheFillLayer)
{
    if (!ok)
        return;
    struct {
        const char* space;
    } spaces[] = {{"Gray"}, {"CMYK"}, {"Lab"}};
    for (auto& s : spaces) {
        std::string file =
            pmrtest::MakeLayers(dir, std::string("c_") + s.space, 8, 8,
                                {{8, 8, 0, 0, "white", "bg"}, {4, 4, 2, 2, "gray50", "a"}}, {"-colorspace", s.space});
        ImportDocument doc;
        ASSERT_TRUE(doc.Open(Win32Path(file))) << s.space;
        ASSERT_TRUE(doc.ReadLayers());
        int64_t before = 0, after = 0;
        GXLGetImageLayerCount(doc.Image(), &before);
        uint8_t rgb[3] = {1, 2, 3};
        std::string space = s.space;
        if (space == "Gray") {
            doc.GreyToRgb(0.5, rgb);
            EXPECT_EQ(rgb[0], 128);
            EXPECT_EQ(rgb[2], 128);
            GXLTestFailNext("GXLCreateLayer", GXL_OUT_OF_MEMORY);
            doc.GreyToRgb(0.5, rgb);
            EXPECT_EQ(rgb[0], 127);
        } else if (space == "CMYK") {
            doc.CmykToRgb(0, 1, 1, 0, rgb);
            EXPECT_EQ(rgb[0], 255);
            EXPECT_EQ(rgb[1], 0);
            EXPECT_EQ(rgb[2], 0);
            GXLTestFailNext("GXLCreateLayer", GXL_OUT_OF_MEMORY);
            doc.CmykToRgb(0.5, 0, 1, 0.5, rgb);
            EXPECT_EQ(rgb[0], 63); // (1 - (0.5 * 0.5 + 0.5)) * 255, truncated
            EXPECT_EQ(rgb[1], 127);
            EXPECT_EQ(rgb[2], 0);
        } else {
            ASSERT_TRUE(doc.LabToRgb(100, 0, 0, rgb));
            EXPECT_GE(rgb[0], 254);
            ASSERT_TRUE(doc.LabToRgb(53.24, 80.09, 67.2, rgb));
            EXPECT_GE(rgb[0], 250);
            EXPECT_LE(rgb[1], 5);
            GXLTestFailNext("GXLCreateLayer", GXL_OUT_OF_MEMORY);
            EXPECT_FALSE(doc.LabToRgb(50, 0, 0, rgb));
        }
        GXLGetImageLayerCount(doc.Image(), &after);
        EXPECT_EQ(after, before) << s.space;
        // a grey fallback in an image that is not grey
        if (space != "Gray") {
            doc.GreyToRgb(0.5, rgb);
            EXPECT_EQ(rgb[0], 127);
        }
        doc.Close();
    }
}

// Layer comps are read with their names; the applied comp is numbered from 1.
TEST_F(ImportDocumentTest, LayerComps)
{
    if (!ok)
        return;
    std::string file = Fixture("comps", R"({"comps": [{"name": "Day", "id": 7, "visible": [0, 1]},
                                                     {"name": "夜", "id": 9, "visible": [0, 2]}]})");
    ImportDocument doc;
    ASSERT_TRUE(doc.Open(Win32Path(file)));
    ASSERT_TRUE(doc.ReadLayers());
    ASSERT_EQ(doc.LayerComps().size(), 2u);
    std::u16string name;
    ASSERT_EQ(doc.LayerComps()[1]->GetName(&name), 0);
    EXPECT_EQ(QRI::ToUtf8(name), "夜");
    EXPECT_EQ(doc.GetAppliedCompNumber(), 0);
    ASSERT_TRUE(doc.ApplyComp(doc.LayerComps()[1]->comp.Get()));
    EXPECT_EQ(doc.GetAppliedCompNumber(), 2);
    EXPECT_FALSE(doc.AllLayers()[1]->IsImportable());
    doc.Close();
}

#include "PixmoorReader/ImportActions.h"

#include "PixmoorReader/ImportOptions.h"
#include "PixmoorReader/PixmoorReader.h"
#include "PmrFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace PixmoorReader;
using pmrtest::Win32Path;

namespace {

class ActionsTest : public pmrtest::ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        ok = gxltest::HaveTool(gxltest::kConvert, "imagemagick") && gxltest::HaveTool(gxltest::kPython, "python3");
        QRIv3GetImporterInterface(&reader);
        reader->Initialize(&host);
        host.ClearTrace();
    }
    void TearDown() override
    {
        reader->Destroy();
        ImportTest::TearDown();
    }
    // The four-layer document (PmrFixtures.h), a as a red-to-blue gradient.
    std::string Fixture(const std::string& name, const std::string& spec)
    {
        return pmrtest::FourLayers(dir, name, spec);
    }
    const QRI::HostObjectRecord* BitmapNamed(const std::string& name)
    {
        for (auto* b : host.OfKind(QRI::ObjectKind::Bitmap))
            if (QRI::ToUtf8(b->name) == name)
                return b;
        return nullptr;
    }
    const QRI::HostObjectRecord* PlacedOf(const QRI::HostObjectRecord* bitmap)
    {
        for (auto* p : host.OfKind(QRI::ObjectKind::PlacedBitmap))
            if (p->item == bitmap->id)
                return p;
        return nullptr;
    }
    QRIPlugInInterface_v3* reader = nullptr;
    bool ok = false;
};

QRI::Handle BitmapIn(const QRI::HostStandIn& h, const std::string& name)
{
    for (auto* b : h.OfKind(QRI::ObjectKind::Bitmap))
        if (QRI::ToUtf8(b->name) == name)
            return b->id;
    return 0;
}

struct Named : ImportAction {
    explicit Named(const char16_t* n) { name = n; }
};

} // namespace

// Unique names among siblings, ignoring case; "/" becomes "_" with rename
// and is refused without it.
TEST_F(ActionsTest, UniqueNames)
{
    std::vector<ImportAction*> siblings = {new Named(u"Logo"), new Named(u"Logo"), new Named(u"logo_1")};
    MakeSiblingNamesUnique(siblings);
    EXPECT_EQ(QRI::ToUtf8(siblings[0]->name), "Logo_2");
    EXPECT_EQ(QRI::ToUtf8(siblings[1]->name), "Logo");
    EXPECT_EQ(QRI::ToUtf8(siblings[2]->name), "logo_1");
    std::u16string n = u"a/b";
    EXPECT_TRUE(MakeUniqueName(siblings, nullptr, &n, true));
    EXPECT_EQ(QRI::ToUtf8(n), "a_b");
    n = u"a/b";
    EXPECT_FALSE(MakeUniqueName(siblings, nullptr, &n, false));
    n = u"LOGO";
    EXPECT_FALSE(MakeUniqueName(siblings, nullptr, &n, false));
    n = u"LOGO";
    EXPECT_TRUE(MakeUniqueName(siblings, siblings[1], &n, false));
    for (auto* a : siblings)
        delete a;
}

// Registration: each of the nine points gives its offset; outside 0-8 none.
TEST_F(ActionsTest, RegistrationOffsets)
{
    Named a(u"x");
    QRI::Bounds b{100, 200, 300, 400};
    int expected[9][2] = {{-100, -200}, {-200, -200}, {-300, -200}, {-100, -300}, {-200, -300},
                          {-300, -300}, {-100, -400}, {-200, -400}, {-300, -400}};
    for (int r = 0; r < 9; ++r) {
        a.registration = int16_t(r);
        QRI::Matrix m;
        a.ApplyRegistration(b, &m);
        EXPECT_EQ(m.tx, expected[r][0]) << r;
        EXPECT_EQ(m.ty, expected[r][1]) << r;
    }
    a.registration = 9;
    QRI::Matrix m;
    a.ApplyRegistration(b, &m);
    EXPECT_EQ(m.tx, 0);
    EXPECT_EQ(m.ty, 0);
}

// The host blend-mode names by code.
TEST_F(ActionsTest, HostBlendNames)
{
    const char* names[] = {"Normal",    "Normal",     "Darken",     "Multiply", "ColorBurn",  "Subtract",  "Lighten",
                           "Screen",    "ColorDodge", "Add",        "Overlay",  "SoftLight",  "HardLight", "Difference",
                           "Exclusion", "Hue",        "Saturation", "Color",    "Luminosity", "Normal"};
    for (int code = 0; code < 20; ++code)
        EXPECT_STREQ(HostBlendModeName(code), names[code]) << code;
    EXPECT_STREQ(HostBlendModeName(-1), "Normal");
}

// The tree from a document: an unnamed layer takes its flat index, a group
// of empty layers still gives a group, kinds follow the layers, the merged
// bitmaps are named in turn.
TEST_F(ActionsTest, BuildsTheTree)
{
    if (!ok)
        return;
    std::string file = Fixture("tree", R"({"layers": {"3": {"name": "",
        "vector_mask": {"points": [[30, 20, 30, 20, 30, 20], [34, 20, 34, 20, 34, 20], [34, 24, 34, 24, 34, 24]],
                        "closed": true}}},
        "groups": [{"name": "g/1", "first": 1, "last": 2, "open": true}]})");
    ImportDocument doc;
    ASSERT_TRUE(doc.Open(Win32Path(file)));
    ASSERT_TRUE(doc.ReadLayers());
    ImportActionList list;
    BuildActions(&list, &doc);
    ASSERT_EQ(list.actions.size(), 3u);
    EXPECT_EQ(list.actions[0]->GetKind(), 3);
    ImportAction* group = list.actions[1];
    EXPECT_EQ(group->GetKind(), 6);
    EXPECT_EQ(QRI::ToUtf8(group->name), "g_1");
    EXPECT_TRUE(group->expanded);
    ASSERT_EQ(group->children.size(), 2u);
    EXPECT_EQ(group->children[0]->parent, group);
    EXPECT_EQ(group->children[0]->refCount, 1);
    EXPECT_EQ(list.actions[2]->GetKind(), 4); // vector mask: a shape
    EXPECT_EQ(QRI::ToUtf8(list.actions[2]->name), "Layer 4");
    EXPECT_EQ(list.actions[2]->GetStateIcon(), 114);
    ResetMergedBitmapNames();
    std::vector<std::string> names;
    names.reserve(3);
    for (int i = 0; i < 3; ++i)
        names.push_back(QRI::ToUtf8(MakeMergedBitmapName(256)));
    EXPECT_EQ(names, (std::vector<std::string>{"結合ビットマップ", "結合ビットマップ 1", "結合ビットマップ 2"}));
    ImportActionFlatBitmap* merged = MakeMergedBitmap(group->children, nullptr);
    merged->AddRef();
    EXPECT_EQ(merged->children.size(), 2u);
    EXPECT_EQ(merged->children[0]->GetName(), group->children[0]->GetName());
    EXPECT_TRUE(merged->enabled);
    group->children[0]->SetEnabled(false);
    merged->children[1]->SetEnabled(false);
    EXPECT_FALSE(group->children[1]->enabled);
    merged->Release();
    list.Release();
    doc.Close();
}

// End to end with document coordinates: every pixel layer arrives as a
// bitmap equal to ImageMagick's decode, placed at its position × 20; the
// group is a layer folder; the shape is a symbol of its fill under a mask.
TEST_F(ActionsTest, ImportsIntoTheHost)
{
    if (!ok)
        return;
    std::string file = Fixture("e2e", R"({"layers": {"3": {
        "vector_mask": {"points": [[30, 20, 30, 20, 30, 20], [34, 20, 34, 20, 34, 20], [34, 24, 34, 24, 34, 24]],
                        "closed": true}}},
        "groups": [{"name": "grp", "first": 1, "last": 2, "open": true}]})");
    host.Preferences()[{kPreferenceSection, "ImageOptions"}] = 0;
    host.Preferences()[{kPreferenceSection, "ImageAsMovieClip"}] = 0;
    ASSERT_EQ(reader->Import(Win32Path(file).c_str(), nullptr), 0);
    std::string tree = host.DocumentTree();
    // import-as 0 makes bitmaps movie clips: a symbol per layer holding its bitmap
    const auto* a = BitmapNamed("a");
    ASSERT_NE(a, nullptr) << tree;
    int w = 0, h = 0;
    EXPECT_EQ(BitmapRgba(a->id), pmrtest::DecodeLayerRgba(file, 1, &w, &h));
    EXPECT_EQ(a->width, 10);
    const auto* placedA = PlacedOf(a);
    ASSERT_NE(placedA, nullptr);
    // the instance of a's symbol carries its position
    const QRI::HostObjectRecord* instanceA = nullptr;
    for (auto* s : host.OfKind(QRI::ObjectKind::Symbol))
        if (QRI::ToUtf8(s->name) == "a")
            for (auto* i : host.OfKind(QRI::ObjectKind::Instance))
                if (i->item == s->id)
                    instanceA = i;
    ASSERT_NE(instanceA, nullptr) << tree;
    EXPECT_EQ(instanceA->matrix.tx, 100) << tree;
    EXPECT_EQ(instanceA->matrix.ty, 100) << tree;
    EXPECT_NE(tree.find("layer folder \"grp\""), std::string::npos) << tree;
    // the shape: a symbol with the fill bitmap and a mask layer of the path × 20
    const QRI::HostObjectRecord* mask = nullptr;
    for (auto* s : host.OfKind(QRI::ObjectKind::Shape))
        mask = s;
    ASSERT_NE(mask, nullptr) << tree;
    ASSERT_EQ(mask->subpaths.size(), 1u);
    const auto& segs = mask->subpaths[0];
    ASSERT_EQ(segs.size(), 5u); // move, two cubics, the closing cubic, close
    EXPECT_EQ(segs[0].op, 'M');
    EXPECT_EQ(segs[0].points[0].x, 0); // the path starts at the bitmap's corner
    EXPECT_EQ(segs[1].points[3].x, 4 * 20);
    EXPECT_EQ(segs[3].points[3].x, 0);
    EXPECT_EQ(segs[4].op, 'Z');
    EXPECT_EQ(mask->fill, "bytes 255 0 0 255");
    EXPECT_EQ(host.LiveHelpers(), 0);
    bool masked = false;
    for (auto* l : host.OfKind(QRI::ObjectKind::Layer))
        masked = masked || l->maskLayer != 0;
    EXPECT_TRUE(masked);
}

// Centred on the stage without document coordinates; groups as symbols with
// "LayerGroupAsMovieClip"; with "ImportType" 1 one layer of keyframes.
TEST_F(ActionsTest, PlacementGroupsAndKeyframes)
{
    if (!ok)
        return;
    std::string file = Fixture("place", R"({"groups": [{"name": "grp", "first": 1, "last": 2}]})");
    host.Preferences()[{kPreferenceSection, "UsePSDCoords"}] = 2;
    host.Preferences()[{kPreferenceSection, "LayerGroupAsMovieClip"}] = 1;
    host.Preferences()[{kPreferenceSection, "ImageOptions"}] = 2; // flattened bitmaps, inline
    host.SetStageRect({0, 0, 20000, 10000});
    ASSERT_EQ(reader->Import(Win32Path(file).c_str(), nullptr), 0);
    // content 40x30 px = 800x600 twips centred: (20000-800)/2, (10000-600)/2
    const auto* bg = BitmapNamed("bg");
    ASSERT_NE(bg, nullptr) << host.DocumentTree();
    const auto* placed = PlacedOf(bg);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->matrix.tx, 9600);
    EXPECT_EQ(placed->matrix.ty, 4700);
    bool symbol = false;
    for (auto* s : host.OfKind(QRI::ObjectKind::Symbol))
        symbol = symbol || QRI::ToUtf8(s->name) == "grp";
    EXPECT_TRUE(symbol) << host.DocumentTree();

    QRI::HostStandIn fresh;
    ASSERT_TRUE(reader->Initialize(&fresh));
    fresh.Preferences()[{kPreferenceSection, "ImportType"}] = 1;
    fresh.Preferences()[{kPreferenceSection, "ImageOptions"}] = 2;
    ASSERT_EQ(reader->Import(Win32Path(file).c_str(), nullptr), 0);
    int keyed = 0;
    const QRI::HostObjectRecord* keyLayer = nullptr;
    for (auto* l : fresh.OfKind(QRI::ObjectKind::Layer))
        if (QRI::ToUtf8(l->name) == "place.psd")
            keyLayer = l;
    ASSERT_NE(keyLayer, nullptr) << fresh.DocumentTree();
    for (QRI::Handle f : keyLayer->children)
        keyed += fresh.Find(f)->keyframe ? 1 : 0;
    EXPECT_EQ(keyed, 4) << fresh.DocumentTree(); // bg, a, b, c: one keyframe each, in order
    EXPECT_EQ(fresh.Find(fresh.Find(keyLayer->children[1])->children[0])->item, BitmapIn(fresh, "a"));
    EXPECT_EQ(fresh.OfKind(QRI::ObjectKind::Layer).size(), 2u) << fresh.DocumentTree();
    ASSERT_TRUE(reader->Initialize(&host));
}

namespace {

// Runs the list as the importer runs a prepared import.
int32_t RunList(ImportDocument* doc, ImportActionList* list)
{
    doc->RefreshLayers();
    PrepareRun(doc);
    int32_t r = 0;
    for (ImportAction* a : std::vector<ImportAction*>(list->actions))
        if (a->enabled && (r = a->Execute(doc)) != 0)
            break;
    Run().keyframeLayer = 0;
    return r;
}

} // namespace

// A merged bitmap of two siblings equals their flatten where they cover,
// and is transparent elsewhere.
TEST_F(ActionsTest, MergedBitmapOfTwoSiblings)
{
    if (!ok)
        return;
    std::string file = Fixture("merged", "{}");
    ImportDocument doc;
    ASSERT_TRUE(doc.Open(Win32Path(file)));
    ASSERT_TRUE(doc.ReadLayers());
    ImportActionList list;
    BuildActions(&list, &doc);
    ASSERT_EQ(list.actions.size(), 4u);
    host.Preferences()[{kPreferenceSection, "MergedLayersAsMovieClip"}] = 0;
    LoadImportPreferences();
    ResetMergedBitmapNames();
    ImportActionFlatBitmap* merged = MakeMergedBitmap({list.actions[1], list.actions[2]}, nullptr);
    ImportActionList run;
    run.Append(merged);
    ASSERT_EQ(RunList(&doc, &run), 0);
    const auto* bitmap = BitmapNamed("結合ビットマップ");
    ASSERT_NE(bitmap, nullptr) << host.DocumentTree();
    // a at (5,5) 10x10 and b at (20,12) 8x6: bounds (5,5)-(28,18)
    ASSERT_EQ(bitmap->width, 23);
    ASSERT_EQ(bitmap->height, 13);
    gxltest::RunResult flat =
        gxltest::RunTool({gxltest::kConvert, "-size", "40x30", "xc:none", file + "[2]", file + "[3]", "-background",
                          "none", "-flatten", "-crop", "23x13+5+5", "+repage", "-depth", "8", "RGBA:-"});
    ASSERT_EQ(flat.status, 0) << flat.err;
    std::string got = BitmapRgba(bitmap->id);
    ASSERT_EQ(got.size(), flat.out.size());
    for (size_t i = 0; i < got.size(); i += 4) {
        ASSERT_EQ(got[i + 3], flat.out[i + 3]) << "alpha at pixel " << i / 4;
        if (flat.out[i + 3] != 0) {
            ASSERT_EQ(got.substr(i, 3), flat.out.substr(i, 3)) << "pixel " << i / 4;
        }
    }
    const auto* placed = PlacedOf(bitmap);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->matrix.tx, 100);
    EXPECT_EQ(placed->matrix.ty, 100);
    run.Release();
    list.Release();
    doc.Close();
}

// A layer with a drop shadow imported with layer styles: a symbol holding
// the shadow as its own bitmap with the main layer's coverage knocked out,
// and the main layer as its own bitmap.
TEST_F(ActionsTest, DropShadowBecomesKnockedOutPart)
{
    if (!ok)
        return;
    std::string file = Fixture("shadow", R"({"layers": {"2": {"drop_shadow": {"color": [0, 0, 0], "opacity": 100,
        "angle": 90, "distance": 2, "blur": 0}}}})");
    ASSERT_EQ(reader->Import(Win32Path(file).c_str(), nullptr), 0);
    std::string tree = host.DocumentTree();
    const QRI::HostObjectRecord* symbolB = nullptr;
    for (auto* s : host.OfKind(QRI::ObjectKind::Symbol))
        if (QRI::ToUtf8(s->name) == "b" && !symbolB)
            symbolB = s;
    ASSERT_NE(symbolB, nullptr) << tree;
    // the effect folder holds two bitmaps: the shadow part and the main layer
    std::vector<const QRI::HostObjectRecord*> parts;
    for (auto* f : host.OfKind(QRI::ObjectKind::LibraryFolder))
        if (QRI::ToUtf8(f->name) == "b")
            for (auto* b : host.OfKind(QRI::ObjectKind::Bitmap)) {
                const auto* folder = host.Find(b->parent);
                if (folder && (folder->id == f->id || folder->parent == f->id))
                    parts.push_back(b);
            }
    ASSERT_EQ(parts.size(), 2u) << tree;
    const QRI::HostObjectRecord* shadow = QRI::ToUtf8(parts[0]->name) == "b" ? parts[1] : parts[0];
    const QRI::HostObjectRecord* main = shadow == parts[0] ? parts[1] : parts[0];
    EXPECT_EQ(main->width, 8);
    EXPECT_EQ(main->height, 6);
    // the shadow moved 2 px down: only its bottom two rows stay after the knockout
    int visible = 0, hiddenUnder = 0;
    for (int y = 0; y < shadow->height; ++y)
        for (int x = 0; x < shadow->width; ++x) {
            uint8_t a = shadow->pixels[(size_t(y) * size_t(shadow->width) + size_t(x)) * 4 + 3];
            if (a)
                ++visible;
            else
                ++hiddenUnder;
        }
    EXPECT_EQ(visible, 8 * 2) << tree;
    EXPECT_EQ(hiddenUnder, 8 * 4);
}

// The host calls of one import with a group, a bitmap, a shape and a merged
// bitmap, against the committed trace.
TEST_F(ActionsTest, HostTraceOfOneImport)
{
    if (!ok)
        return;
    std::string file = Fixture("trace", R"({"layers": {"3": {
        "vector_mask": {"points": [[30, 20, 30, 20, 30, 20], [34, 20, 34, 20, 34, 20], [34, 24, 34, 24, 34, 24]],
                        "closed": true}}},
        "groups": [{"name": "grp", "first": 1, "last": 1}]})");
    host.Preferences()[{kPreferenceSection, "ImageOptions"}] = 2;
    ImportDocument doc;
    ASSERT_TRUE(doc.Open(Win32Path(file)));
    LoadImportPreferences();
    ASSERT_TRUE(doc.ReadLayers());
    ResetMergedBitmapNames();
    ImportActionList list;
    BuildActions(&list, &doc);
    ASSERT_EQ(list.actions.size(), 4u); // bg, grp (a), b, the shape c
    ImportActionList run;
    run.Append(list.actions[1]);
    run.Append(list.actions[3]);
    run.Append(MakeMergedBitmap({list.actions[0], list.actions[2]}, nullptr));
    host.ClearTrace();
    ASSERT_EQ(RunList(&doc, &run), 0);
    std::string expected = gxltest::ReadBytes(PMR_TEST_DATA "/import_trace.txt");
    std::string got = host.TraceText();
    if (std::getenv("PMR_WRITE_TRACE"))
        gxltest::WriteBytes(std::getenv("PMR_WRITE_TRACE"), got);
    EXPECT_EQ(got, expected);
    run.Release();
    list.Release();
    doc.Close();
}

// A shape layer is put back where the file has it once its mask is drawn,
// so later composites see it in place; a movie clip's bitmap holds the
// layer's pixels at full opacity while the instance carries the opacity.
TEST_F(ActionsTest, LayersKeepTheirPlaceAndOpacityOnce)
{
    if (!ok)
        return;
    std::string file = Fixture("place_back", R"({"layers": {"2": {"opacity": 128}, "3": {
        "vector_mask": {"points": [[30, 20, 30, 20, 30, 20], [34, 20, 34, 20, 34, 20], [34, 24, 34, 24, 34, 24]],
                        "closed": true}}}})");
    ImportDocument doc;
    ASSERT_TRUE(doc.Open(Win32Path(file)));
    LoadImportPreferences();
    ASSERT_TRUE(doc.ReadLayers());
    ImportActionList list;
    BuildActions(&list, &doc);
    ASSERT_EQ(list.actions.size(), 4u);
    ASSERT_EQ(RunList(&doc, &list), 0);
    GXLHandle composite = GetLayerComposite(doc.AllLayers()[3]->Layer());
    GXLRect r{};
    ASSERT_EQ(GXLGetPixelsBounds(composite.Get(), &r), 0);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 20);
    const auto* b = BitmapNamed("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->pixels[3], 255);
    const QRI::HostObjectRecord* instance = nullptr;
    for (auto* s : host.OfKind(QRI::ObjectKind::Symbol))
        if (QRI::ToUtf8(s->name) == "b")
            for (auto* i : host.OfKind(QRI::ObjectKind::Instance))
                if (i->item == s->id)
                    instance = i;
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->colourTransform.size(), 8u);
    EXPECT_EQ(instance->colourTransform[3], 50);
    list.Release();
    doc.Close();
}

#include "QRILoaderLibrary_v3/HostStandIn.h"

#include "HostTestKit.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace QRI;
using qritest::Bind;
using qritest::CallSlot;

// Modules are bound by name; an unknown name, a refused module or a higher
// version than offered answers nonzero and leaves the output alone.
TEST(HostStandIn, BindsModulesByNameAndVersion)
{
    HostStandIn host;
    const char* names[] = {"QRIMovieModule", "QRISceneModule",   "QRILayerModule",   "QRIFrameModule",
                           "QRIShapeModule", "QRITextModule",    "QRILibraryModule", "QRIItemInstanceModule",
                           "QRIMathModule",  "QRIDialogModule",  "QRIBitmapModule",  "QRIUtilsModule",
                           "QRISoundModule", "QRIGraphicsModule"};
    for (const char* n : names) {
        void* out = nullptr;
        EXPECT_EQ(host.GetModule(n, 0x30000, &out), 0) << n;
        EXPECT_NE(out, nullptr) << n;
    }
    void* out = nullptr;
    EXPECT_NE(host.GetModule("QRIPaintModule", 0x10000, &out), 0);
    EXPECT_NE(host.GetModule("QRIMathModule", 0x40000, &out), 0);
    host.RefuseModule("QRIShapeModule");
    EXPECT_NE(host.GetModule("QRIShapeModule", 0x30000, &out), 0);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(host.Trace().size(), 17u);
    EXPECT_EQ(host.Trace().back().Text(), "Host.0(\"QRIShapeModule\", 0x30000)");
}

// Operations sit at their numbers: a caller using the slot reaches the
// operation of that number, and placeholder slots answer "not supported".
TEST(HostStandIn, OperationsStandAtTheirSlots)
{
    HostStandIn host;
    auto* bitmap = Bind<QRIBitmapModule>(host, "QRIBitmapModule");
    auto* utils = Bind<QRIUtilsModule>(host, "QRIUtilsModule");
    auto* math = Bind<QRIMathModule>(host, "QRIMathModule");
    host.SetBitmapForm(4);
    EXPECT_EQ((CallSlot<int32_t, Handle>(bitmap, 11, 1)), 4);
    EXPECT_EQ((CallSlot<int32_t>(bitmap, 10)), kQRINotSupported);
    Bounds stage;
    host.SetStageRect({20, 40, 11020, 8040});
    EXPECT_EQ((CallSlot<int32_t, Bounds*>(utils, 19, &stage)), 0);
    EXPECT_EQ(stage.right, 11020);
    EXPECT_EQ((CallSlot<int32_t, double>(math, 17, 1.5)), 0x18000);
    Matrix m;
    m.tx = 7;
    EXPECT_EQ((CallSlot<int32_t, Matrix*>(math, 0, &m)), 0);
    EXPECT_EQ(m.tx, 0);
    auto* layer = Bind<QRILayerModule>(host, "QRILayerModule");
    Handle l = 0;
    EXPECT_EQ(
        (CallSlot<int32_t, Handle*, uint8_t, Handle, int32_t, int32_t>(layer, 4, &l, 1, host.MainTimeline(), 1, -1)),
        0);
    EXPECT_NE(l, 0u);
    EXPECT_EQ(host.Trace().back().Text(), "Layer.4(1, #" + std::to_string(host.MainTimeline()) + ", 1, -1)");
}

// Matrix arithmetic on the fixed record: build, translations, composition
// (second applied first), inverse and bounds mapping.
TEST(HostStandIn, MathModuleArithmetic)
{
    HostStandIn host;
    auto* math = Bind<QRIMathModule>(host, "QRIMathModule", 0x20000);
    Matrix scale, shift, out;
    math->Build(&scale, math->ToFixed(2.0), 0, 0, math->ToFixed(0.5), 0, 0);
    math->SetIdentity(&shift);
    math->SetTranslation(&shift, {100, -40});
    math->Translate(&shift, 20, 20);
    EXPECT_EQ(shift.tx, 120);
    EXPECT_EQ(shift.ty, -20);
    // scale after shift: (x + 120) * 2, (y - 20) / 2
    math->Compose(&scale, &shift, &out);
    Bounds in{0, 0, 200, 400}, mapped;
    math->MapBounds(&out, &in, &mapped);
    EXPECT_EQ(mapped.left, 240);
    EXPECT_EQ(mapped.top, -10);
    EXPECT_EQ(mapped.right, 640);
    EXPECT_EQ(mapped.bottom, 190);
    Matrix inv, back;
    ASSERT_EQ(math->Invert(&out, &inv), 0);
    math->Compose(&inv, &out, &back);
    EXPECT_EQ(back.a, 0x10000);
    EXPECT_EQ(back.d, 0x10000);
    EXPECT_EQ(back.tx, 0);
    EXPECT_EQ(back.ty, 0);
    Matrix singular;
    math->Build(&singular, 0, 0, 0, 0, 5, 5);
    EXPECT_NE(math->Invert(&singular, &inv), 0);
    // a rotation by 90 degrees maps the box onto negative x
    Matrix rot;
    math->Build(&rot, 0, 0x10000, -0x10000, 0, 0, 0);
    math->MapBounds(&rot, &in, &mapped);
    EXPECT_EQ(mapped.left, -400);
    EXPECT_EQ(mapped.right, 0);
    EXPECT_EQ(mapped.bottom, 200);
}

// Bitmaps: rows top first, four bytes blue, green, red, alpha; fill, resize,
// naming and placing; sizes that do not fit are refused.
TEST(HostStandIn, BitmapsHoldRowsAndArePlaced)
{
    HostStandIn host;
    auto* bitmap = Bind<QRIBitmapModule>(host, "QRIBitmapModule");
    Handle b = 0;
    ASSERT_EQ(bitmap->NewBitmap(&b, 0, 0, 3, 2, 0), 0);
    uint8_t* row = nullptr;
    ASSERT_EQ(bitmap->GetRow(b, 1, &row), 0);
    row[4] = 9; // row 1, pixel 1, blue
    EXPECT_EQ(host.Find(b)->pixels[3 * 4 + 4], 9);
    // operation 13 records the matte and keeps the pixels
    ASSERT_EQ(bitmap->Fill(b, -1, 0xFF000000u), 0);
    EXPECT_EQ(host.Find(b)->matte, 0xFF000000u);
    EXPECT_EQ(host.Find(b)->pixels[3 * 4 + 4], 9);
    EXPECT_NE(bitmap->GetRow(b, 2, &row), 0);
    EXPECT_NE(bitmap->GetRow(b, -1, &row), 0);
    Handle big = 0;
    EXPECT_NE(bitmap->NewBitmap(&big, 0, 0, 70000, 70000, 0), 0);
    EXPECT_NE(bitmap->NewBitmap(&big, 0, 0, 0, 5, 0), 0);
    ASSERT_EQ(bitmap->Resize(b, 0, 5, 4, 0), 0);
    EXPECT_EQ(host.Find(b)->pixels.size(), 5u * 4u * 4u);
    bitmap->SetName(b, u"Layer 0");
    bitmap->SetCompression(b, 2, 80);
    Handle placed = 0;
    ASSERT_EQ(bitmap->Place(&placed, b, host.ImportInfo().compositeFrame), 0);
    Matrix m;
    m.tx = 200;
    bitmap->SetPlacedMatrix(placed, &m);
    EXPECT_EQ(host.Find(placed)->matrix.tx, 200);
    std::string tree = host.DocumentTree();
    EXPECT_NE(tree.find("bitmap \"Layer 0\" 5x4"), std::string::npos) << tree;
    EXPECT_NE(tree.find("placed bitmap of #" + std::to_string(b) + " [65536 0 0 65536 200 0]"), std::string::npos)
        << tree;
}

// Layers, folders, symbols and frames make the timeline tree; keyframes are
// inserted at their index; a mask relation is recorded on the masked layer.
TEST(HostStandIn, TimelinesLayersAndFrames)
{
    HostStandIn host;
    auto* layer = Bind<QRILayerModule>(host, "QRILayerModule");
    auto* frame = Bind<QRIFrameModule>(host, "QRIFrameModule");
    auto* library = Bind<QRILibraryModule>(host, "QRILibraryModule");
    Handle folder = 0, inner = 0;
    ASSERT_EQ(layer->NewFolder(&folder, 0, host.MainTimeline(), 1), 0);
    layer->SetName(folder, u"Group");
    ASSERT_EQ(layer->NewLayer(&inner, 1, folder, 1, -1), 0);
    EXPECT_EQ(host.Find(inner)->folder, folder);
    EXPECT_EQ(host.Find(inner)->parent, host.MainTimeline());
    Handle key = 0;
    ASSERT_EQ(frame->InsertKeyframe(&key, inner, 3, 1), 0);
    int32_t count = 0;
    frame->GetFrameCount(&count, inner);
    EXPECT_EQ(count, 4);
    Handle third = 0;
    frame->GetFrame(&third, inner, 3);
    EXPECT_EQ(third, key);
    EXPECT_TRUE(host.Find(key)->keyframe);

    Handle libFolder = 0, symbol = 0, l0 = 0, f0 = 0, mask = 0;
    ASSERT_EQ(library->NewFolder(&libFolder, u"doc.psd Assets", 0), 0);
    ASSERT_EQ(library->NewSymbol(&symbol, u"Shape 1", 0, libFolder), 0);
    ASSERT_EQ(layer->GetLayer(&l0, symbol, 0), 0);
    ASSERT_EQ(frame->GetFrame(&f0, l0, 0), 0);
    ASSERT_EQ(layer->NewLayer(&mask, 1, symbol, 1, -1), 0);
    ASSERT_EQ(layer->SetMask(mask, l0), 0);
    EXPECT_EQ(host.Find(l0)->maskLayer, mask);
    EXPECT_NE(layer->SetMask(l0, l0), 0);
    EXPECT_EQ(library->IsItemNameFree(libFolder, u"Shape 1"), 0);
    EXPECT_EQ(library->IsItemNameFree(0, u"Shape 1"), 1);
    EXPECT_EQ(library->IsFolderNameFree(0, u"doc.psd Assets"), 0);
    EXPECT_EQ(library->IsFolderNameFree(libFolder, u"doc.psd Assets"), 1);
    std::string tree = host.DocumentTree();
    EXPECT_NE(tree.find("folder \"doc.psd Assets\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("  symbol \"Shape 1\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("layer folder \"Group\" hidden"), std::string::npos) << tree;
}

// Shapes collect their builder's subpaths, fill and matrix; helpers are
// counted until released.
TEST(HostStandIn, ShapesFromPathBuilders)
{
    HostStandIn host;
    auto* shape = Bind<QRIShapeModule>(host, "QRIShapeModule");
    auto* graphics = Bind<QRIGraphicsModule>(host, "QRIGraphicsModule", 0x20000);
    Handle line = shape->NewLineStyle();
    QRIFill* fill = shape->NewFill();
    fill->SetColourBytes({255, 0, 0, 255});
    Handle s = 0;
    ASSERT_EQ(shape->NewShape(&s, host.ImportInfo().compositeFrame, 0), 0);
    QRIPathBuilder* b = shape->NewPathBuilder();
    EXPECT_EQ(host.LiveHelpers(), 2);
    b->MoveTo({0, 0});
    b->CubicTo({0, 0}, {0, 0}, {200, 0}, {200, 0});
    b->Close();
    shape->AddPath(s, b, line);
    shape->SetFill(s, fill, 1);
    graphics->SetShapeKind(&s, 1);
    shape->ReleaseLineStyle(line);
    shape->ReleaseFill(fill);
    shape->ReleasePathBuilder(b);
    EXPECT_EQ(host.LiveHelpers(), 0);
    const auto* rec = host.Find(s);
    ASSERT_EQ(rec->subpaths.size(), 1u);
    ASSERT_EQ(rec->subpaths[0].size(), 3u);
    EXPECT_EQ(rec->subpaths[0][1].op, 'C');
    EXPECT_EQ(rec->subpaths[0][1].points[3].x, 200);
    EXPECT_EQ(rec->subpaths[0][2].op, 'Z');
    EXPECT_EQ(rec->fill, "bytes 255 0 0 255");
    EXPECT_EQ(rec->shapeKind, 1);
}

// Instances: names validated by the rule, colour transforms and blend modes
// recorded; preferences read 0 for a missing key; messages recorded.
TEST(HostStandIn, InstancesPreferencesAndMessages)
{
    HostStandIn host;
    auto* inst = Bind<QRIItemInstanceModule>(host, "QRIItemInstanceModule");
    auto* library = Bind<QRILibraryModule>(host, "QRILibraryModule");
    auto* graphics = Bind<QRIGraphicsModule>(host, "QRIGraphicsModule", 0x20000);
    auto* utils = Bind<QRIUtilsModule>(host, "QRIUtilsModule");
    struct {
        const char16_t* name;
        bool valid;
    } names[] = {{u"Logo", true}, {u"_a1", true}, {u"$x", true},   {u"1abc", false},
                 {u"a b", false}, {u"", false},   {u"ロゴ", true}, {u"a-b", false}};
    for (auto& n : names) {
        uint8_t valid = 7;
        ASSERT_EQ(inst->ValidateName(n.name, &valid), 0);
        EXPECT_EQ(valid != 0, n.valid) << ToUtf8(n.name);
    }
    Handle sym = 0, i = 0;
    library->NewSymbol(&sym, u"S", 0, 0);
    ASSERT_EQ(inst->NewInstance(&i, host.ImportInfo().compositeFrame, sym), 0);
    int32_t p = 100, a = 50, z = 0;
    inst->SetColourTransform(i, &p, &p, &p, &a, &z, &z, &z, &z);
    graphics->SetBlendMode(&i, "multiply");
    EXPECT_EQ(host.Find(i)->colourTransform[3], 50);
    EXPECT_EQ(host.Find(i)->blendMode, "multiply");
    EXPECT_NE(inst->NewInstance(&i, host.ImportInfo().compositeFrame, 999), 0);

    int32_t v = 55;
    utils->GetPreferenceInt("PixmoorImport", "ImportType", &v);
    EXPECT_EQ(v, 0);
    utils->SetPreferenceInt("PixmoorImport", "ImportType", 3);
    utils->GetPreferenceInt("PixmoorImport", "ImportType", &v);
    EXPECT_EQ(v, 3);
    utils->ShowMessage(u"テキスト");
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0], u"テキスト");
    BrokerLookup lookup = nullptr;
    ASSERT_EQ(utils->GetBrokerLookup(&lookup), 0);
    EXPECT_NE(lookup, nullptr);
    EXPECT_NE(lookup("Kux", "KuxRegisterProcAddress", "KuxRegisterProcAddress"), nullptr);
}

// The Movie module answers the import record the test set; the dialog
// runner plays the test's script and answers its closing button.
TEST(HostStandIn, ImportInfoAndDialogRunner)
{
    HostStandIn host;
    auto* movie = Bind<QRIMovieModule>(host, "QRIMovieModule");
    auto* dialog = Bind<QRIDialogModule>(host, "QRIDialogModule");
    host.ImportInfo().flattened = 1;
    host.ImportInfo().flattenBitmap = 42;
    HostImportInfo info;
    ASSERT_EQ(movie->GetImportInfo(&info), 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
    EXPECT_EQ(bytes[22], 1);
    uint32_t bmp;
    std::memcpy(&bmp, bytes + 16, 4);
    EXPECT_EQ(bmp, 42u);
    Handle parent = 0;
    dialog->GetParentWindow(&parent);
    EXPECT_NE(parent, 0u);
    QRIDialogModel model;
    EXPECT_EQ(dialog->RunDialog(&model, parent), 2);
    QRIDialogModel* seen = nullptr;
    host.SetDialogRunner([&](QRIDialogModel* m) {
        seen = m;
        return 1036;
    });
    EXPECT_EQ(dialog->RunDialog(&model, parent), 1036);
    EXPECT_EQ(seen, &model);
}

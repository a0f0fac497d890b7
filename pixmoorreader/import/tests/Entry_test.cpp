#include "PixmoorReader/PixmoorReader.h"

#include "HostTestKit.h"
#include "Kux/KuxTesting.h"
#include "PixmoorReader/ImportOptions.h"
#include "PmrFixtures.h"
#include "TollanGXL/testing.h"
#include "Win32/ModuleFiles.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace PixmoorReader;
using pmrtest::Win32Path;
using qritest::CallSlot;

namespace {

class EntryTest : public pmrtest::ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        ok = gxltest::HaveTool(gxltest::kConvert, "imagemagick");
        ASSERT_EQ(QRIv3GetImporterInterface(&reader), 1);
        ASSERT_TRUE(reader->Initialize(&host));
        host.ClearTrace();
    }
    void TearDown() override
    {
        reader->Destroy();
        ImportTest::TearDown();
    }
    std::string Layered(const std::string& name)
    {
        return pmrtest::MakeLayers(
            dir, name, 40, 30,
            {{40, 30, 0, 0, "white", "bg"}, {10, 10, 5, 5, "red", "a"}, {8, 6, 20, 12, "lime", "b"}});
    }
    size_t TraceAfter(const std::string& text) const
    {
        const auto& t = host.Trace();
        for (size_t i = 0; i < t.size(); ++i)
            if (t[i].Text().rfind(text, 0) == 0)
                return t.size() - i - 1;
        return size_t(-1);
    }
    QRIPlugInInterface_v3* reader = nullptr;
    bool ok = false;
};

} // namespace

// One object; its operations stand at their slots; binding stops at the
// first module the host refuses, and the trace ends there.
TEST_F(EntryTest, ObjectSlotsAndBinding)
{
    QRIPlugInInterface_v3* again = nullptr;
    QRIv3GetImporterInterface(&again);
    EXPECT_EQ(again, reader);
    char code[8], filter[8], name[16];
    uint32_t values[4] = {};
    int32_t count = -1;
    EXPECT_TRUE((CallSlot<bool, int32_t, char*, char*, char*, uint32_t*, int32_t*>(reader, 1, 0, code, filter, name,
                                                                                   values, &count)));
    EXPECT_STREQ(code, "PSD ");
    EXPECT_STREQ(filter, "*.psd");
    EXPECT_STREQ(name, "Pixmoor");
    EXPECT_EQ(count, 4);
    EXPECT_EQ(values[0], 0x10000003u);
    EXPECT_EQ(values[3], 0x10000002u);
    count = 9;
    EXPECT_FALSE(reader->GetFileTypeInfo(1, code, filter, name, values, &count));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE((CallSlot<bool, const char16_t*>(reader, 2, u"/no/such/file.psd")));
    EXPECT_EQ((CallSlot<int32_t>(reader, 3)), 2); // nothing pending
    int32_t w = -1, h = -1, c = -1;
    EXPECT_EQ((CallSlot<int32_t, const char16_t*, int32_t*, int32_t*, int32_t*>(reader, 7, u"/no/such", &w, &h, &c)),
              0);
    EXPECT_EQ(w, -1);

    const char* order[] = {"QRIMovieModule", "QRISceneModule",   "QRILayerModule",   "QRIFrameModule",
                           "QRIShapeModule", "QRITextModule",    "QRILibraryModule", "QRIItemInstanceModule",
                           "QRIMathModule",  "QRIDialogModule",  "QRIBitmapModule",  "QRIUtilsModule",
                           "QRISoundModule", "QRIGraphicsModule"};
    const char* versions[] = {"0x30000", "0x30000", "0x30000", "0x30000", "0x30000", "0x30000", "0x30000",
                              "0x30000", "0x20000", "0x30000", "0x30000", "0x30000", "0x20000", "0x20000"};
    for (int refused : {0, 8, 13}) {
        QRI::HostStandIn other;
        other.RefuseModule(order[refused]);
        EXPECT_FALSE(reader->Initialize(&other));
        ASSERT_EQ(other.Trace().size(), size_t(refused + 1));
        for (int i = 0; i <= refused; ++i)
            EXPECT_EQ(other.Trace()[size_t(i)].Text(),
                      std::string("Host.0(\"") + order[i] + "\", " + versions[i] + ")");
    }
    ASSERT_TRUE(reader->Initialize(&host));
    EXPECT_NE(Win32::PathToUtf8(ModulePath()).find("libPixmoorReader.so"), std::string::npos);
}

// CanImport and GetDocumentInfo: a layered file is importable and reports its
// size and comps; a missing, short, rejected or failing file is not, and
// GetDocumentInfo then leaves its outputs untouched.
TEST_F(EntryTest, CanImportAndDocumentInfo)
{
    if (!ok)
        return;
    std::string good = Layered("good");
    std::string shortFile = dir + "/short.psd", rejected = dir + "/rejected.psd";
    gxltest::WriteBytes(shortFile, "8BP");
    gxltest::WriteBytes(rejected, std::string("8BPS\x00\x02", 6) + std::string(40, '\0'));
    EXPECT_TRUE(reader->CanImport(Win32Path(good).c_str()));
    EXPECT_FALSE(reader->CanImport(Win32Path(dir + "/missing.psd").c_str()));
    EXPECT_FALSE(reader->CanImport(Win32Path(shortFile).c_str()));
    EXPECT_FALSE(reader->CanImport(Win32Path(rejected).c_str()));
    GXLTestFailNext("GXLImageIsSupported", GXL_OUT_OF_MEMORY);
    EXPECT_FALSE(reader->CanImport(Win32Path(good).c_str()));
    int32_t w = -1, h = -1, c = -1;
    EXPECT_EQ(reader->GetDocumentInfo(Win32Path(rejected).c_str(), &w, &h, &c), 0);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(reader->GetDocumentInfo(Win32Path(good).c_str(), &w, &h, &c), 0);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(c, 0);
}

// A flattened import fills the host's bitmap with the composite; a document
// without layers makes one bitmap, placed, without a dialog.
TEST_F(EntryTest, FlattenedAndLayerlessImports)
{
    if (!ok)
        return;
    std::string good = Layered("flat");
    QRI::Handle target = 0;
    ASSERT_EQ(Host().bitmap->NewBitmap(&target, 0, 0, 1, 1, 0), 0);
    host.ImportInfo().flattened = 1;
    host.ImportInfo().flattenBitmap = target;
    host.ImportInfo().showDialog = 1;
    ASSERT_EQ(reader->Import(Win32Path(good).c_str(), nullptr), 0);
    gxltest::RunResult merged = gxltest::RunTool({gxltest::kConvert, good + "[0]", "-depth", "8", "RGBA:-"});
    EXPECT_EQ(BitmapRgba(target), merged.out);
    EXPECT_EQ(TraceAfter("Dialog.7"), size_t(-1));

    host.ImportInfo().flattened = 0;
    // a file without layers: header, empty sections, the raw merged image (8 x 6 red)
    std::string psd = "8BPS";
    auto be16 = [&](int v) {
        psd += char(v >> 8);
        psd += char(v & 0xFF);
    };
    auto be32 = [&](int v) {
        be16(v >> 16);
        be16(v & 0xFFFF);
    };
    be16(1);
    psd += std::string(6, '\0');
    be16(3);
    be32(6);
    be32(8);
    be16(8);
    be16(3);
    be32(0);
    be32(0);
    be32(0);
    be16(0);
    psd += std::string(48, '\xff') + std::string(48, '\0') + std::string(48, '\0');
    std::string single = dir + "/single.psd";
    gxltest::WriteBytes(single, psd);
    host.ClearTrace();
    ASSERT_EQ(reader->Import(Win32Path(single).c_str(), nullptr), 0);
    auto placed = host.OfKind(QRI::ObjectKind::PlacedBitmap);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(host.Find(placed[0]->item)->width, 8);
    EXPECT_EQ(TraceAfter("Dialog."), size_t(-1));
}

// The dialog: a cancel ends Import and PrepareImport with 1 and nothing
// goes to the host after it; OK saves the two keys and imports.
TEST_F(EntryTest, DialogCancelAndOk)
{
    if (!ok)
        return;
    std::string good = Layered("dialog");
    host.ImportInfo().showDialog = 1;
    host.SetDialogRunner([](QRI::QRIDialogModel*) { return 2; });
    EXPECT_EQ(reader->Import(Win32Path(good).c_str(), nullptr), 1);
    EXPECT_EQ(TraceAfter("Dialog.7"), 0u);
    host.ClearTrace();
    EXPECT_EQ(reader->PrepareImport(Win32Path(good).c_str()), 1);
    EXPECT_EQ(TraceAfter("Dialog.7"), 0u);
    EXPECT_FALSE(HasPendingImportForTesting());
    host.Preferences()[{kPreferenceSection, "ImportType"}] = 5;
    host.SetDialogRunner([](QRI::QRIDialogModel*) { return 1036; });
    EXPECT_EQ(reader->Import(Win32Path(good).c_str(), nullptr), 0);
    EXPECT_EQ((host.Preferences()[{kPreferenceSection, "ImportType"}]), -1);
    EXPECT_EQ((host.Preferences()[{kPreferenceSection, "UsePSDCoords"}]), 1);
    EXPECT_EQ(host.OfKind(QRI::ObjectKind::Bitmap).size(), 3u);
}

// The two-phase import: a second preparation discards the first; Import
// while one is pending runs it whatever path it is given.
TEST_F(EntryTest, PreparedImports)
{
    if (!ok)
        return;
    std::string first = Layered("first");
    std::string second = pmrtest::MakeLayers(dir, "second", 20, 20, {{20, 20, 0, 0, "blue", "only"}});
    ASSERT_EQ(reader->PrepareImport(Win32Path(first).c_str()), 0);
    ASSERT_EQ(reader->PrepareImport(Win32Path(second).c_str()), 0);
    EXPECT_TRUE(HasPendingImportForTesting());
    EXPECT_EQ(reader->Import(u"/ignored/path.psd", nullptr), 0);
    EXPECT_FALSE(HasPendingImportForTesting());
    auto bitmaps = host.OfKind(QRI::ObjectKind::Bitmap);
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ(QRI::ToUtf8(bitmaps[0]->name), "only");
    EXPECT_EQ(reader->ExecutePreparedImport(), 2);
}

// A library failure injected at any call ends the import with 2; no
// exception crosses the interface and no handle is left.
TEST_F(EntryTest, LibraryFailuresGiveTwo)
{
    if (!ok)
        return;
    std::string good = Layered("fail");
    // calls made through the checked wrappers: their first call raises
    const char* functions[] = {"GXLCreateDict", "GXLGetPixels", "GXLGetPixelsChannelCount",
                               "GXLGetPixelsTransparencyIndex"};
    for (const char* f : functions) {
        for (int32_t code : {GXL_CANCELLED, GXL_OUT_OF_MEMORY, GXL_DAMAGED_FILE}) {
            GXLTestFailNext(f, code);
            EXPECT_EQ(reader->Import(Win32Path(good).c_str(), nullptr), 2) << f << " " << code;
            EXPECT_EQ(GXLTestLiveHandles(GXL_KIND_ANY), 0) << f;
        }
    }
    GXLTestFailNext("GXLCreateDict", GXL_OUT_OF_MEMORY);
    EXPECT_EQ(reader->PrepareImport(Win32Path(good).c_str()), 2);
    EXPECT_FALSE(HasPendingImportForTesting());
    GXLTestFailNext("GXLCreateImageFromFile", GXL_CANCELLED);
    EXPECT_EQ(reader->Import(Win32Path(good).c_str(), nullptr), 2);
    EXPECT_EQ(GXLTestLiveHandles(GXL_KIND_ANY), 0);
}

// After the shutdown the next document operation starts the glue again:
// one more round of lookups of the broker's services.
TEST_F(EntryTest, ShutdownStartsTheGlueAgain)
{
    reader->CanImport(u"/no/file");
    EXPECT_TRUE(LibraryInitialisedForTesting());
    uint64_t before = Kux::testing::LookupCount();
    reader->CanImport(u"/no/file");
    EXPECT_EQ(Kux::testing::LookupCount(), before);
    QRIShutdownLibrary();
    EXPECT_FALSE(LibraryInitialisedForTesting());
    host.ClearTrace();
    reader->CanImport(u"/no/file");
    EXPECT_TRUE(LibraryInitialisedForTesting());
    EXPECT_GT(Kux::testing::LookupCount(), before);
    EXPECT_EQ(host.Trace().front().Text(), "Utils.18()");
}

#include "PixmoorReader/ImportOptions.h"

#include "PixmoorReader/HostModules.h"
#include "QRILoaderLibrary_v3/HostStandIn.h"

#include <gtest/gtest.h>

using namespace PixmoorReader;

namespace {

class ImportOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the Utils and Movie modules are bound, as the trace expected below for a load names
        // no others. The trace is cleared last so that the binding calls don't shift its indexes.
        void* m = nullptr;
        host.GetModule("QRIUtilsModule", 0x30000, &m);
        Host().utils = static_cast<QRI::QRIUtilsModule*>(m);
        host.GetModule("QRIMovieModule", 0x30000, &m);
        Host().movie = static_cast<QRI::QRIMovieModule*>(m);
        host.ClearTrace();
    }
    // The module pointers came from this fixture's own host, which is destroyed with it, so the
    // shared table must not keep them.
    void TearDown() override { Host() = HostModules{}; }
    void Set(const char* key, int32_t v) { host.Preferences()[{kPreferenceSection, key}] = v; }
    QRI::HostStandIn host;
};

} // namespace

// An empty store gives the defaults; keys are read in the fixed order and the
// import record is asked last.
TEST_F(ImportOptionsTest, EmptyStoreGivesDefaults)
{
    // A value other than the default goes in first, so the 0 below shows that loading overwrites
    // what was there.
    SetImportType(5);
    LoadImportPreferences();
    const ImportOptions& o = Options();
    EXPECT_EQ(o.importType, 0);
    EXPECT_TRUE(GetUsePSDCoords());
    EXPECT_EQ(o.compressionType, 1);
    EXPECT_EQ(o.compressionQuality, 90);
    EXPECT_TRUE(GetUsePublishQuality());
    EXPECT_EQ(o.registration, 0);
    EXPECT_EQ(o.imageOption | o.textOption | o.shapeOption, 0);
    EXPECT_FALSE(o.imageAsMovieClip || o.textAsMovieClip || o.shapeAsMovieClip || o.groupAsMovieClip ||
                 o.mergedAsMovieClip || o.importHiddenLayers || o.layerCompsAsStates);
    const char* order[] = {"NonVisibleLayers",
                           "LayerCompsAsStates",
                           "ImportType",
                           "ImageOptions",
                           "ImageAsMovieClip",
                           "TextOptions",
                           "TextAsMovieClip",
                           "ShapeOptions",
                           "ShapeAsMovieClip",
                           "LayerGroupAsMovieClip",
                           "MergedLayersAsMovieClip",
                           "UsePSDCoords",
                           "Registration",
                           "CompressionType",
                           "CompressionQuality",
                           "UsePublishQuality"};
    const auto& trace = host.Trace();
    // Sixteen key reads and one Movie call make 17; the assert stops the test before the indexing
    // below could run past the end.
    ASSERT_EQ(trace.size(), 17u);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(trace[i].Text(), std::string("Utils.4(\"PixmoorImport\", \"") + order[i] + "\")");
    EXPECT_EQ(trace[16].Text(), "Movie.0()");
}

// The read rules, one key at a time.
TEST_F(ImportOptionsTest, ReadRules)
{
    struct Case {
        const char* key;
        int32_t stored;
        // The getter is wrapped in a function because it must run after the load for its case, not
        // when the table is built.
        std::function<int32_t()> field;
        int32_t expected;
    } cases[] = {
        {"UsePSDCoords", 2, [] { return int32_t(GetUsePSDCoords()); }, 0},
        {"UsePSDCoords", 1, [] { return int32_t(GetUsePSDCoords()); }, 1},
        {"UsePSDCoords", 0, [] { return int32_t(GetUsePSDCoords()); }, 1},
        {"TextOptions", 3, [] { return int32_t(GetTextOption()); }, 2},
        {"TextOptions", 0, [] { return int32_t(GetTextOption()); }, 0},
        {"ImageOptions", 2, [] { return int32_t(GetImageOption()); }, 1},
        {"ImportType", 7, [] { return GetImportType(); }, 7},
        {"ImportType", -3, [] { return GetImportType(); }, -3},
        {"Registration", 0x10004, [] { return int32_t(GetRegistration()); }, 4},
        {"Registration", 12, [] { return int32_t(GetRegistration()); }, 12},
        {"CompressionType", 2, [] { return int32_t(GetCompressionType()); }, 2},
        {"CompressionQuality", 150, [] { return int32_t(GetCompressionQuality()); }, 150},
        {"UsePublishQuality", 5, [] { return int32_t(GetUsePublishQuality()); }, 0},
        {"NonVisibleLayers", 1, [] { return int32_t(GetImportHiddenLayers()); }, 1},
        {"LayerGroupAsMovieClip", 3, [] { return int32_t(GetGroupAsMovieClip()); }, 0},
        {"MergedLayersAsMovieClip", 1, [] { return int32_t(GetMergedAsMovieClip()); }, 1},
    };
    for (auto& c : cases) {
        // Clearing the store leaves one key per case, so no earlier value can affect the result.
        host.Preferences().clear();
        Set(c.key, c.stored);
        LoadImportPreferences();
        EXPECT_EQ(c.field(), c.expected) << c.key << " " << c.stored;
    }
}

// Saving writes only the import type and the placement choice (1 on, 2 off).
TEST_F(ImportOptionsTest, SaveWritesTwoKeys)
{
    Set("ImportType", 1);
    Set("UsePSDCoords", 2);
    Set("TextOptions", 3);
    LoadImportPreferences();
    // Drops the reads made by the load, leaving only the writes of the save to be counted.
    host.ClearTrace();
    SaveImportPreferences();
    ASSERT_EQ(host.Trace().size(), 2u);
    EXPECT_EQ(host.Trace()[0].Text(), "Utils.8(\"PixmoorImport\", \"ImportType\", 1)");
    EXPECT_EQ(host.Trace()[1].Text(), "Utils.8(\"PixmoorImport\", \"UsePSDCoords\", 2)");
    // The setter changes the option in memory; the stored 2 becomes 1 only with the next save.
    SetUsePSDCoords(true);
    SaveImportPreferences();
    EXPECT_EQ((host.Preferences()[{kPreferenceSection, "UsePSDCoords"}]), 1);
    // The raw 3 is still stored, although it loads as 2; writing the loaded value back would have
    // changed it.
    EXPECT_EQ((host.Preferences()[{kPreferenceSection, "TextOptions"}]), 3);
    EXPECT_EQ(host.Preferences().size(), 3u);
}

// The import record is the Movie module's answer.
TEST_F(ImportOptionsTest, ImportRecordFromTheHost)
{
    // The record is filled before the load, because that is when the Movie module is asked for it.
    host.ImportInfo().showDialog = 1;
    host.ImportInfo().flattenBitmap = 77;
    LoadImportPreferences();
    EXPECT_EQ(CurrentImportInfo().showDialog, 1);
    EXPECT_EQ(CurrentImportInfo().flattenBitmap, 77u);
}

/*
 * Pins the table and column names of the schema namespaces, so that a renamed, added or moved
 * entry shows up as a failed test.
 */
#include "qelmetadatadb/SchemaNames.h"

#include "TestSupport.h"

using namespace qelmetadatadb::schema;

// The names that several stores share are the same texts in each.
TEST(SchemaNames, SharedNamesAgree)
{
    for (auto* name : {&content::UIDTable, &metadata::UIDTable, &zevededov::UIDTable})
        EXPECT_EQ(*name, u"UIDTable");
    for (auto* name : {&content::UID, &metadata::UID, &zevededov::UID})
        EXPECT_EQ(*name, u"UID");
    EXPECT_EQ(metadata::StringTable, zevededov::StringTable);
    EXPECT_EQ(metadata::TempTable, zevededov::TempTable);
    EXPECT_EQ(metadata::WordSuffixTable, zevededov::WordSuffixTable);
    EXPECT_EQ(request::QVTTableF, u"QVTTableF");
    EXPECT_EQ(zevededov::UnInit, u"UnInit");
}

// Each map ends with one NULL pair after 8, 4, 30, 3, 2, 2, 6, 5 and 9 columns.
TEST(SchemaNames, ProjectMapsInCreationOrder)
{
    const char16_t* names[] = {u"m_project",    u"m_bins",    u"m_clips",       u"m_xmpBlobs", u"m_audioHistories",
                               u"m_thumbnails", u"m_defects", u"m_userDefects", u"m_subclips"};
    const size_t counts[] = {8, 4, 30, 3, 2, 2, 6, 5, 9};
    // The 9 is also the length of both arrays above, so a further table needs an entry in each of
    // them.
    for (size_t t = 0; t < 9; ++t) {
        EXPECT_EQ(*project::kTables[t].table, names[t]);
        const ColumnType* map = project::kTables[t].map;
        // A map carries no length, so the walk ends at the first column named NULL; without that
        // closing pair it would run past the array.
        size_t n = 0;
        while (map[n].column != u"NULL")
            ++n;
        EXPECT_EQ(n, counts[t]) << t;
        EXPECT_EQ(map[n].type, u"NULL");
    }
    // The counts alone would miss swapped columns. These indexes pin a few positions in the
    // longest map, where 29 is the last of 30 columns.
    EXPECT_EQ(project::m_clipsMap[15].column, u"frame_dur");
    EXPECT_EQ(project::m_clipsMap[28].column, u"sequence");
    EXPECT_EQ(project::m_clipsMap[29].type, u"REAL");
}

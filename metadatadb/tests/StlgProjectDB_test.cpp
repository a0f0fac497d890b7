/*
 * Tests StlgProjectDB, which keeps a project, its bins and clips, and the data attached to each
 * clip in nine SQLite tables. Records go in and out through the store, while raw SQL on the same
 * file checks what is stored or prepares unusual files before an open. Several tests pin how
 * absence is reported: reading a missing project, XMP or thumbnail row succeeds and leaves the
 * record alone, but RetrieveClip returns false. Others pin that a failed write keeps the old rows,
 * and that the error kind outlives later successes.
 */
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <sqlite3.h>

#include "qelmetadatadb/StlgProjectDB.h"

#include "TestSupport.h"

using namespace qelmetadatadb;
using namespace mdbtest;

namespace {

class ProjectTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_file = Path8("project.db");
        ASSERT_TRUE(m_db.Initialize(U(m_file)));
    }
    // The values are chosen to expose lossy storage: duration and end_TC don't fit in 32 bits, two
    // fields are negative, one is fractional, and the path holds an apostrophe.
    static ClipsTblStruct Clip(const String& guid, const String& bin, double sequence)
    {
        ClipsTblStruct c;
        c.clip_guid = guid;
        c.bin_guid = bin;
        c.shot_guid = u"shot";
        c.status = 1;
        c.format = -10;
        c.duration = 1LL << 40;
        c.end_TC = -(1LL << 35);
        c.clipname = u"Clip \u00e9\u4e2d"; // non-ASCII survives the round trip
        c.filepath = u"/media/it's here";
        c.sequence = sequence;
        c.aspect_rat = 1.777;
        return c;
    }
    int32_t Kind()
    {
        int32_t kind = -1;
        m_db.GetDBErrorCode(kind);
        return kind;
    }
    int32_t Code()
    {
        int32_t code = -1;
        m_db.GetSQLiteErrorCode(code);
        return code;
    }
    std::string m_file;
    StlgProjectDB m_db;
};

} // namespace

// A new file gets the nine tables, in order, with their creation texts; reopening creates nothing.
TEST_F(ProjectTest, NineTablesInOrder)
{
    // In a newly made file, the rowid order of sqlite_master is the order of creation. The filter
    // on type leaves out the indexes that SQLite adds by itself for TEXT primary keys.
    EXPECT_EQ(Query(m_file, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid;"),
              (Rows{{"m_project"},
                    {"m_bins"},
                    {"m_clips"},
                    {"m_xmpBlobs"},
                    {"m_audioHistories"},
                    {"m_thumbnails"},
                    {"m_defects"},
                    {"m_userDefects"},
                    {"m_subclips"}}));
    EXPECT_EQ(StoredSQL(m_file, "m_bins"),
              "CREATE TABLE m_bins (bin_guid TEXT PRIMARY KEY, proj_guid TEXT, name TEXT, desc TEXT)");
    // INTEGER PRIMARY KEY makes defect_id another name for the rowid, which lets SQLite assign the
    // numbers itself.
    EXPECT_EQ(StoredSQL(m_file, "m_defects"),
              "CREATE TABLE m_defects (defect_id INTEGER PRIMARY KEY, clip_guid TEXT, type INTEGER, start_TC INTEGER, "
              "end_TC INTEGER, intensity REAL)");
    EXPECT_EQ(StoredSQL(m_file, "m_clips"),
              "CREATE TABLE m_clips (clip_guid TEXT PRIMARY KEY, bin_guid TEXT, shot_guid TEXT, status INTEGER, "
              "save_state INTEGER, rel_path INTEGER, srch_status INTEGER, locate INTEGER, discont INTEGER, del_scene "
              "INTEGER, script_based INTEGER, file_count INTEGER, format INTEGER, duration INTEGER, position INTEGER, "
              "frame_dur INTEGER, filesize INTEGER, analysis_pos INTEGER, base_TC INTEGER, inPt_TC INTEGER, outPt_TC "
              "INTEGER, start_TC INTEGER, end_TC INTEGER, clipname TEXT, filename TEXT, rootname TEXT, fileext TEXT, "
              "filepath TEXT, sequence REAL, aspect_rat REAL)");
    ProjectTblStruct p;
    p.name = u"unchanged";
    // An empty project table still gives true, so a caller has to look at the record to see
    // whether a project was found.
    EXPECT_TRUE(m_db.RetrieveProject(p));
    EXPECT_EQ(p.name, u"unchanged");
    m_db.Terminate();
    ASSERT_TRUE(m_db.Initialize(U(m_file)));
    EXPECT_EQ(Query(m_file, "SELECT count(*) FROM sqlite_master WHERE type = 'table';"), (Rows{{"9"}}));
    EXPECT_TRUE(IntegrityOk(m_file));
}

// Only m_project decides: with it nothing is created, without it creation stops at the first existing table.
TEST_F(TempFolderTest, SchemaTestLooksAtProjectTableOnly)
{
    Exec(Path8("p.db"), "CREATE TABLE m_project (proj_guid TEXT PRIMARY KEY);");
    StlgProjectDB db;
    // The file holds m_project and nothing else, yet it passes for complete. The gap only appears
    // when RetrieveBins asks for m_bins.
    ASSERT_TRUE(db.Initialize(Path("p.db")));
    std::vector<BinsTblStruct> bins;
    EXPECT_FALSE(db.RetrieveBins(u"p", bins));
    int32_t code = 0;
    db.GetSQLiteErrorCode(code);
    EXPECT_EQ(code, SQLITE_ERROR);

    Exec(Path8("q.db"), "CREATE TABLE m_bins (x);");
    // Without m_project creation starts: it makes that table, then meets the existing m_bins and
    // gives up.
    EXPECT_FALSE(db.Initialize(Path("q.db")));
    String text;
    db.GetDBErrorString(text);
    EXPECT_NE(N(text).find("already exists"), std::string::npos) << N(text);
    // What was created before the failure stays in the file: m_project is there, along with the
    // index that SQLite adds for its TEXT primary key.
    EXPECT_EQ(Query(Path8("q.db"), "SELECT name FROM sqlite_master ORDER BY rowid;"),
              (Rows{{"m_bins"}, {"m_project"}, {"sqlite_autoindex_m_project_1"}}));
}

// Project, bins and clips: create, read, update and delete, with counts per project.
TEST_F(ProjectTest, ClipsCreateReadUpdateDelete)
{
    ProjectTblStruct p{u"P1", u"1.0", u"Film", u"Dir", u"DoP", u"Client", u"(c) it's ours", 6};
    ASSERT_TRUE(m_db.InsertProject(p));
    ProjectTblStruct read;
    read.clip_count = 77;
    ASSERT_TRUE(m_db.RetrieveProject(read));
    EXPECT_EQ(read.copyright, u"(c) it's ours");
    EXPECT_EQ(read.clip_count, 77); // not read back
    // The count comes from the stored clips and not from the 6 given in the project record.
    EXPECT_EQ(m_db.GetTotalClipCount(u"P1"), 0);
    ASSERT_TRUE(m_db.InsertBin({u"B1", u"P1", u"Day 1", u""}));
    ASSERT_TRUE(m_db.InsertBin({u"B2", u"P1", u"Day 2", u""}));
    // In B1 the sequence falls as the letters rise: c1a gets 3, c1b 2 and c1c 1. Sorting by
    // sequence therefore reverses the order of insertion, and the two can't be confused.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(m_db.InsertClip(Clip(u"c1" + String(1, char16_t(u'a' + i)), u"B1", 3.0 - i)));
        ASSERT_TRUE(m_db.InsertClip(Clip(u"c2" + String(1, char16_t(u'a' + i)), u"B2", i)));
    }
    // A clip names only its bin, so the project's total has to go through its bins: 3 in B1 plus 3
    // in B2.
    EXPECT_EQ(m_db.GetTotalClipCount(u"P1"), 6);
    EXPECT_EQ(m_db.GetTotalClipCount(u"nobody"), 0);

    std::vector<ClipsTblStruct> clips(1);
    // The vector already holds one default record, so the three clips land at indexes 1 to 3 and
    // the size is 4.
    ASSERT_TRUE(m_db.RetrieveClips(u"B1", clips));
    ASSERT_EQ(clips.size(), 4u);
    EXPECT_EQ(clips[1].clip_guid, u"c1c"); // by sequence, after what the vector held
    EXPECT_EQ(clips[3].clip_guid, u"c1a");
    EXPECT_EQ(clips[3].clipname, u"Clip \u00e9\u4e2d");
    EXPECT_EQ(clips[3].duration, 1LL << 40);
    EXPECT_EQ(clips[3].end_TC, -(1LL << 35));
    EXPECT_EQ(clips[3].format, -10);
    EXPECT_DOUBLE_EQ(clips[3].aspect_rat, 1.777);

    // The clip is found by its clip_guid; the other fields may change, even the bin, so this moves
    // c1a from B1 to B2.
    auto changed = Clip(u"c1a", u"B2", 9.5);
    changed.filepath = u"/new";
    ASSERT_TRUE(m_db.UpdateClip(changed));
    ClipsTblStruct one;
    xmpBlobsTblStruct xmp;
    xmp.modified = "untouched";
    ASSERT_TRUE(m_db.RetrieveClip(u"c1a", one, xmp)); // no XMP row: true, XMP record unchanged
    EXPECT_EQ(one.bin_guid, u"B2");
    EXPECT_EQ(one.filepath, u"/new");
    EXPECT_EQ(xmp.modified, "untouched");
    EXPECT_FALSE(m_db.RetrieveClip(u"unknown", one, xmp));

    // The guid is unique over all bins: c1a now lies in B2, and still can't be inserted into B1.
    EXPECT_FALSE(m_db.InsertClip(Clip(u"c1a", u"B1", 0)));
    EXPECT_EQ(Kind(), 2);
    EXPECT_EQ(Code(), SQLITE_CONSTRAINT);
    String text;
    m_db.GetDBErrorString(text);
    EXPECT_NE(N(text).find("UNIQUE"), std::string::npos) << N(text);
    std::vector<BinsTblStruct> bins;
    ASSERT_TRUE(m_db.RetrieveBins(u"P1", bins)); // success keeps the earlier failure
    EXPECT_EQ(bins.size(), 2u);
    EXPECT_EQ(Kind(), 2);
    ASSERT_TRUE(m_db.InsertBin({u"B3", u"P1", u"", u""}));
    // A successful insert puts the SQLite code back to 0 but leaves the kind at 2. Kind 2
    // therefore says that something has failed on this object, not that the latest call did.
    EXPECT_EQ(Code(), 0);
    EXPECT_EQ(Kind(), 2);

    ASSERT_TRUE(m_db.RemoveClip(u"c1a"));
    EXPECT_EQ(m_db.GetTotalClipCount(u"P1"), 5);
    EXPECT_TRUE(IntegrityOk(m_file));
}

// XMP is stored with a terminating zero byte; blobs go out in caller-freed buffers.
TEST_F(ProjectTest, BlobsRoundTrip)
{
    ASSERT_TRUE(m_db.InsertXMP({u"c", "2024-01-01", "0123456789"}));
    // Ten characters are stored as 11 bytes. SQL's substr counts from 1, so position 11 is the
    // added zero, which RetrieveXMP takes off again below.
    EXPECT_EQ(Query(m_file, "SELECT length(xmp_blob), hex(substr(xmp_blob, 11, 1)) FROM m_xmpBlobs;"),
              (Rows{{"11", "00"}}));
    xmpBlobsTblStruct xmp;
    ASSERT_TRUE(m_db.RetrieveXMP(u"c", xmp));
    EXPECT_EQ(xmp.xmp_blob, "0123456789");
    EXPECT_EQ(xmp.modified, "2024-01-01");
    xmp.xmp_blob = "kept";
    ASSERT_TRUE(m_db.RetrieveXMP(u"unknown", xmp));
    EXPECT_EQ(xmp.xmp_blob, "kept");

    // Zero bytes at both ends and in between other values show that the length comes from
    // byteCount and not from a terminator.
    const unsigned char bytes[] = {0, 1, 2, 0xff, 0};
    ASSERT_TRUE(m_db.InsertAudioHistory({u"c", const_cast<unsigned char*>(bytes), 5}));
    // A null pointer with a count of 0 is a valid empty blob; the calls at the end show that null
    // with 4, or a negative count, is refused.
    ASSERT_TRUE(m_db.InsertThumbnail({u"c", nullptr, 0}));
    AudioHistoriesTblStruct h;
    ASSERT_TRUE(m_db.RetrieveAudioHistory(u"c", h));
    // An ASSERT, because the memcmp below would read beyond a shorter buffer.
    ASSERT_EQ(h.byteCount, 5);
    EXPECT_EQ(std::memcmp(h.audio_hist, bytes, 5), 0);
    // The buffer comes from the C allocator and belongs to the caller, so it is released with free
    // and not with delete.
    std::free(h.audio_hist);
    ThumbnailsTblStruct t;
    // Preset to 3 to show that a row with an empty blob sets the count to 0, whereas an unknown
    // clip leaves the whole record as it was.
    t.byteCount = 3;
    ASSERT_TRUE(m_db.RetrieveThumbnail(u"c", t));
    EXPECT_EQ(t.byteCount, 0);
    t.clip_guid = u"kept";
    ASSERT_TRUE(m_db.RetrieveThumbnail(u"unknown", t));
    EXPECT_EQ(t.clip_guid, u"kept");
    EXPECT_FALSE(m_db.InsertThumbnail({u"d", nullptr, 4})); // no bytes to read
    EXPECT_FALSE(m_db.InsertThumbnail({u"d", const_cast<unsigned char*>(bytes), -1}));
    EXPECT_TRUE(IntegrityOk(m_file));
}

// A replacing update whose insert fails keeps the old row.
TEST_F(ProjectTest, FailedReplaceKeepsOldRows)
{
    const char bytes[] = "old";
    // The count of 3 leaves out the string's closing zero; the bytes 6F 6C 64 are the letters of
    // old.
    ASSERT_TRUE(m_db.InsertAudioHistory({u"c", const_cast<char*>(bytes), 3}));
    EXPECT_FALSE(m_db.UpdateAudioHistory({u"c", nullptr, 8}));
    EXPECT_EQ(Query(m_file, "SELECT hex(audio_hist) FROM m_audioHistories;"), (Rows{{"6F6C64"}}));
    // No row exists yet for this clip, so the first update acts as an insert. The second replaces
    // that row, and only m2 is left.
    ASSERT_TRUE(m_db.UpdateXMP({u"c", "m", "new"}));
    ASSERT_TRUE(m_db.UpdateXMP({u"c", "m2", "newer"}));
    EXPECT_EQ(Query(m_file, "SELECT modified FROM m_xmpBlobs;"), (Rows{{"m2"}}));
}

// Multi-row tables: engine-assigned ids, updates that clear the first element's clip only.
TEST_F(ProjectTest, DefectsAndSubclips)
{
    // The id 77 is given twice and would break the primary key if it were used. The query shows
    // two different ids, the smaller of them not 77.
    ASSERT_TRUE(m_db.InsertDefects({{77, u"a", 1, 10, 20, 0.5}, {77, u"a", 2, 30, 40, 0.25}}));
    EXPECT_EQ(Query(m_file, "SELECT count(DISTINCT defect_id), min(defect_id) <> 77 FROM m_defects;"),
              (Rows{{"2", "1"}}));
    ASSERT_TRUE(m_db.InsertDefects({{0, u"b", 3, 0, 1, 1.0}}));
    // An empty list has no first element to name a clip, so nothing is deleted and both rows of a
    // remain. This call can't be used to clear a clip's defects.
    ASSERT_TRUE(m_db.UpdateDefects({}));
    std::vector<DefectsTblStruct> d;
    ASSERT_TRUE(m_db.RetrieveDefects(u"a", d));
    EXPECT_EQ(d.size(), 2u);
    // The assigned ids are not handed back: the field keeps its default of 0.
    EXPECT_EQ(d[0].defect_id, 0);
    EXPECT_EQ(d[1].intensity, 0.25);
    // The first element names a, so both old rows of a go, and then both new rows are inserted.
    // The old row of b stays, which leaves b with types 3 and 8.
    ASSERT_TRUE(m_db.UpdateDefects({{0, u"a", 9, 0, 0, 0}, {0, u"b", 8, 0, 0, 0}}));
    EXPECT_EQ(Query(m_file, "SELECT clip_guid, type FROM m_defects ORDER BY defect_id;"),
              (Rows{{"b", "3"}, {"a", "9"}, {"b", "8"}}));

    ASSERT_TRUE(m_db.InsertUserDefects({{0, u"a", 1, 2, u"note \u00e9"}}));
    std::vector<UserDefectsTblStruct> u;
    ASSERT_TRUE(m_db.RetrieveUserDefects(u"a", u));
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].note, u"note \u00e9");
    ASSERT_TRUE(m_db.InsertSubclips({{5, u"a", u"sub", 1, 2, 3, 4, 5, 6}}));
    // The old subclip of a is replaced and not joined by a second one, as the single row in the
    // query shows.
    ASSERT_TRUE(m_db.UpdateSubclips({{5, u"a", u"sub2", 1, 2, 3, 4, 5, 6}}));
    EXPECT_EQ(Query(m_file, "SELECT name, endOff_TC FROM m_subclips;"), (Rows{{"sub2", "6"}}));

    // Removing a clip that has no rows anywhere is a success too. For a, the rows leave all three
    // tables counted below, and the 2 defects left belong to b.
    ASSERT_TRUE(m_db.RemoveClipEntirely(u"nothing"));
    ASSERT_TRUE(m_db.RemoveClipEntirely(u"a"));
    EXPECT_EQ(Query(m_file, "SELECT (SELECT count(*) FROM m_defects), (SELECT count(*) FROM m_userDefects), "
                            "(SELECT count(*) FROM m_subclips);"),
              (Rows{{"2", "0", "0"}}));
    EXPECT_TRUE(IntegrityOk(m_file));
}

// The header test: any SQLite 3 file is a database, a text file is not.
TEST_F(ProjectTest, IsDatabaseFile)
{
    // Each stream is a temporary that closes at the end of its statement, so the bytes are in the
    // file before it is tested.
    std::ofstream(Path8("text.txt")) << "This is plainly a text file of some length.";
    // These are 15 bytes, while the SQLite header string has 16 with its closing zero, so the file
    // is one byte too short.
    std::ofstream(Path8("short.bin")) << "SQLite format 3";
    EXPECT_TRUE(m_db.IsDatabaseFile(U(m_file)));
    EXPECT_FALSE(m_db.IsDatabaseFile(Path("text.txt")));
    EXPECT_FALSE(m_db.IsDatabaseFile(Path("short.bin")));
    EXPECT_FALSE(m_db.IsDatabaseFile(Path("missing.db")));
    Exec(Path8("other.db"), "CREATE TABLE x (y);");
    // The tables play no part in this test, so true doesn't mean that the file holds a project.
    EXPECT_TRUE(m_db.IsDatabaseFile(Path("other.db")));
}

// A closed store answers false instead of touching a null connection.
TEST_F(TempFolderTest, ClosedProjectStoreFails)
{
    StlgProjectDB db;
    ProjectTblStruct p;
    EXPECT_FALSE(db.InsertProject(p));
    EXPECT_FALSE(db.RetrieveProject(p));
    EXPECT_FALSE(db.RemoveClipEntirely(u"x"));
    // A closed store gives -1, which keeps it apart from the 0 of a project without clips.
    EXPECT_EQ(db.GetTotalClipCount(u"x"), -1);
}

#include <sqlite3.h>

#include "qelmetadatadb/ContentAnalysisDB.h"

#include "TestSupport.h"

using namespace qelmetadatadb;
using namespace mdbtest;

namespace {

using Face = ContentAnalysisDB::Face;

class FacesTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_file = Path8("faces.db");
        ASSERT_TRUE(m_db.Initialize(U(m_file)));
    }
    static Face F(double time, int32_t left = 1)
    {
        Face f;
        f.Time = time;
        f.RectLeft = left;
        f.RectTop = 2;
        f.RectWidth = 30;
        f.RectHeight = 40;
        f.Angle = 0.5;
        f.Confidence = 0.987654321;
        return f;
    }
    std::string m_file;
    ContentAnalysisDB m_db;
};

} // namespace

// A new file gets version 1 and both tables with their creation texts; reopening keeps the samples.
TEST_F(FacesTest, NewFileSchemaAndReopen)
{
    EXPECT_EQ(Query(m_file, "SELECT version FROM VersionTable ORDER BY version;"), (Rows{{"0"}, {"1"}}));
    EXPECT_EQ(StoredSQL(m_file, "UIDTable"), "CREATE TABLE UIDTable (UID text, unique(UID))");
    EXPECT_EQ(StoredSQL(m_file, "FacePathTable"),
              "CREATE TABLE FacePathTable (FKuidRowID TEXT, PathNumber INT, Time REAL, RectLeft INT, RectTop INT, "
              "RectWidth INT, RectHeight INT, Angle REAL, Confidence REAL, UNIQUE(FKuidRowID, PathNumber, Time))");
    ASSERT_TRUE(m_db.AddFacePath(u"clip", 0, {F(1.0)}));
    m_db.Terminate();
    ASSERT_TRUE(m_db.Initialize(U(m_file)));
    EXPECT_EQ(Query(m_file, "SELECT count(*) FROM FacePathTable;"), (Rows{{"1"}}));
    EXPECT_TRUE(IntegrityOk(m_file));
}

// Samples are keyed by clip row, path and time; reals keep six significant digits.
TEST_F(FacesTest, SamplesKeyedByRowPathAndTime)
{
    ASSERT_TRUE(m_db.AddFacePath(u"clipA", 1, {F(12.3456789), F(1234567.5), F(2.0)}));
    ASSERT_TRUE(m_db.AddFacePath(u"clipA", 2, {F(2.0)}));
    ASSERT_TRUE(m_db.AddFacePath(u"clipA", 1, {F(2.0, 99)})); // replaces the sample at 2.0 of path 1
    ASSERT_TRUE(m_db.AddFacePath(u"clipB", 1, {F(2.0)}));
    EXPECT_EQ(Query(m_file, "SELECT rowid, UID FROM UIDTable ORDER BY rowid;"), (Rows{{"1", "clipA"}, {"2", "clipB"}}));
    EXPECT_EQ(Query(m_file, "SELECT FKuidRowID, typeof(FKuidRowID), PathNumber, Time, RectLeft, Confidence FROM "
                            "FacePathTable ORDER BY FKuidRowID, PathNumber, Time;"),
              (Rows{{"1", "text", "1", "2.0", "99", "0.987654"},
                    {"1", "text", "1", "12.3457", "1", "0.987654"},
                    {"1", "text", "1", "1234570.0", "1", "0.987654"},
                    {"1", "text", "2", "2.0", "1", "0.987654"},
                    {"2", "text", "1", "2.0", "1", "0.987654"}}));
    EXPECT_TRUE(IntegrityOk(m_file));
}

// UIDs that differ in ASCII case share a row; "%" and "_" in a UID are literal.
TEST_F(FacesTest, UidLookupIgnoresCaseButNotWildcards)
{
    ASSERT_TRUE(m_db.AddFacePath(u"Clip", 1, {F(1.0)}));
    ASSERT_TRUE(m_db.AddFacePath(u"CLIP", 2, {F(1.0)}));
    ASSERT_TRUE(m_db.AddFacePath(u"%", 1, {F(1.0)}));
    ASSERT_TRUE(m_db.AddFacePath(u"C_ip", 1, {F(1.0)}));
    EXPECT_EQ(Query(m_file, "SELECT rowid, UID FROM UIDTable ORDER BY rowid;"),
              (Rows{{"1", "Clip"}, {"2", "%"}, {"3", "C_ip"}}));
    EXPECT_EQ(Query(m_file, "SELECT FKuidRowID, PathNumber FROM FacePathTable ORDER BY FKuidRowID, PathNumber;"),
              (Rows{{"1", "1"}, {"1", "2"}, {"2", "1"}, {"3", "1"}}));
}

// An empty path still registers the clip; the listing gives each UID once in code-unit order.
TEST_F(FacesTest, EmptyPathAndListing)
{
    ASSERT_TRUE(m_db.AddFacePath(u"b", 1, {}));
    ASSERT_TRUE(m_db.AddFacePath(u"a", 1, {F(1.0)}));
    ASSERT_TRUE(m_db.AddFacePath(u"\u00e9", 1, {}));
    std::set<String> uids{u"kept"};
    ASSERT_TRUE(m_db.GetAllRows(uids));
    EXPECT_EQ(std::vector<String>(uids.begin(), uids.end()), (std::vector<String>{u"a", u"b", u"kept", u"\u00e9"}));
    EXPECT_EQ(Query(m_file, "SELECT count(*) FROM FacePathTable;"), (Rows{{"1"}}));
}

// A failing insert rolls the whole path back; the new clip's row stays.
TEST_F(FacesTest, FailedPathRollsBack)
{
    Exec(m_file, "CREATE TRIGGER refuse BEFORE INSERT ON FacePathTable WHEN NEW.Time > 5 "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_FALSE(m_db.AddFacePath(u"clip", 1, {F(1.0), F(2.0), F(9.0)}));
    int32_t kind = 0;
    m_db.GetDBErrorCode(kind);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(Query(m_file, "SELECT count(*) FROM FacePathTable;"), (Rows{{"0"}}));
    EXPECT_EQ(Query(m_file, "SELECT UID FROM UIDTable;"), (Rows{{"clip"}}));
    EXPECT_TRUE(m_db.AddFacePath(u"clip", 1, {F(1.0)}));
}

// Older files are emptied and brought to version 1; a newer file is refused and left as it is.
TEST_F(FacesTest, SchemaVersions)
{
    ASSERT_TRUE(m_db.AddFacePath(u"clip", 1, {F(1.0)}));
    m_db.Terminate();
    Exec(m_file, "INSERT INTO VersionTable VALUES (2);");
    EXPECT_FALSE(m_db.Initialize(U(m_file)));
    int32_t kind = 0;
    m_db.GetDBErrorCode(kind);
    EXPECT_EQ(kind, 2);
    EXPECT_FALSE(m_db.IsOpen());
    EXPECT_EQ(Query(m_file, "SELECT count(*) FROM FacePathTable;"), (Rows{{"1"}}));

    Exec(m_file, "DELETE FROM VersionTable WHERE version > 0;");
    ASSERT_TRUE(m_db.Initialize(U(m_file)));
    EXPECT_EQ(Query(m_file, "SELECT count(*) FROM FacePathTable;"), (Rows{{"0"}}));
    EXPECT_EQ(Query(m_file, "SELECT max(version) FROM VersionTable;"), (Rows{{"1"}}));
}

// A closed store answers false.
TEST_F(TempFolderTest, ClosedFaceStoreFails)
{
    ContentAnalysisDB db;
    std::set<String> uids;
    EXPECT_FALSE(db.AddFacePath(u"x", 1, {}));
    EXPECT_FALSE(db.GetAllRows(uids));
}

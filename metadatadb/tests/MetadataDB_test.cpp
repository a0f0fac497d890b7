#include <sqlite3.h>

#include "qelmetadatadb/MetadataDB.h"
#include "qelmetadatadb/SQLHelpers.h"

#include "KillDuringSave.h"
#include "TestSupport.h"

#include <filesystem>

using namespace qelmetadatadb;
using namespace mdbtest;

namespace {

class MetadataTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_file = Path8("index.db");
        ASSERT_TRUE(m_db.Initialize(U(m_file)));
    }
    std::vector<String> Match(const String& text)
    {
        std::vector<String> uids;
        EXPECT_TRUE(m_db.MatchString(text, uids)) << N(text);
        return uids;
    }
    int32_t Kind()
    {
        int32_t kind = -1;
        m_db.GetDBErrorCode(kind);
        return kind;
    }
    // Clips A "Hello world" and B "Yellow" in a one-column index.
    void TwoClips()
    {
        ASSERT_TRUE(m_db.CreateTable(std::vector<String>{u"Text"}));
        ASSERT_TRUE(m_db.InsertRow(u"A", {u"Hello world"}));
        ASSERT_TRUE(m_db.InsertRow(u"B", {u"Yellow"}));
    }
    std::string m_file;
    MetadataDB m_db;
};

using V = std::vector<String>;

} // namespace

// Column names are stored made by the rules, with the FTS3 creation text.
TEST_F(MetadataTest, CreateTableStoresColumnNames)
{
    ASSERT_TRUE(m_db.CreateTable(V{u"Title", u"Scene_2 Name", u" Notes"}));
    EXPECT_EQ(m_db.GetNumberOfColumns(), 3);
    EXPECT_EQ(StoredSQL(m_file, "StringTable"),
              "CREATE VIRTUAL TABLE StringTable USING FTS3('title', 'scenekcname', 'notes')");
    EXPECT_EQ(StoredSQL(m_file, "UIDTable"), "CREATE TABLE UIDTable (UID text)");
    EXPECT_EQ(StoredSQL(m_file, "WordSuffixTable_index"),
              "CREATE INDEX WordSuffixTable_index ON WordSuffixTable(suffix, suffixIsFullWord, word)");
    ASSERT_TRUE(m_db.CreateTable(12));
    EXPECT_EQ(StoredSQL(m_file, "StringTable"),
              "CREATE VIRTUAL TABLE StringTable USING FTS3('cola', 'colb', 'colc', 'cold', 'cole', 'colf', 'colg', "
              "'colh', 'coli', 'colj', 'colba', 'colbb')");
    // A new object reads the columns back from the file.
    MetadataDB again;
    ASSERT_TRUE(again.Initialize(U(m_file)));
    EXPECT_EQ(again.GetNumberOfColumns(), 12);
    ASSERT_TRUE(m_db.DeleteTable());
    EXPECT_EQ(m_db.GetNumberOfColumns(), 0);
    EXPECT_EQ(Query(m_file, "SELECT count(*) FROM sqlite_master;"), (Rows{{"0"}}));
}

// A row writes the suffixes of its words and its index text.
TEST_F(MetadataTest, InsertRowWritesSuffixesAndIndexText)
{
    ASSERT_TRUE(m_db.CreateTable(V{u"Text"}));
    ASSERT_TRUE(m_db.InsertRow(u"clip1", {u"Hello, world"}));
    EXPECT_EQ(
        Query(m_file, "SELECT suffix, suffixIsFullWord, word FROM WordSuffixTable ORDER BY word, length(suffix) DESC;"),
        (Rows{{"Hello", "1", "Hello"},
              {"ello", "0", "Hello"},
              {"llo", "0", "Hello"},
              {"lo", "0", "Hello"},
              {"o", "0", "Hello"},
              {"world", "1", "world"},
              {"orld", "0", "world"},
              {"rld", "0", "world"},
              {"ld", "0", "world"},
              {"d", "0", "world"}}));
    EXPECT_EQ(Query(m_file,
                    "SELECT s.docid, u.rowid, u.UID, s.text FROM StringTable s JOIN UIDTable u ON u.rowid = s.docid;"),
              (Rows{{"1", "1", "clip1", "Hello  world"}}));
    ASSERT_TRUE(m_db.InsertRow(u"clip2", {u"it's"}));
    EXPECT_EQ(Query(m_file, "SELECT text FROM StringTable WHERE docid = 2;"), (Rows{{"it s"}}));
    EXPECT_EQ(Query(m_file, "SELECT suffix FROM WordSuffixTable WHERE word IN ('it', 's') ORDER BY suffix;"),
              (Rows{{"it"}, {"s"}, {"t"}}));
    EXPECT_TRUE(IntegrityOk(m_file));
}

// A row with the wrong number of texts fails and leaves nothing behind.
TEST_F(MetadataTest, FailedInsertRollsBack)
{
    ASSERT_TRUE(m_db.CreateTable(V{u"a", u"b"}));
    EXPECT_FALSE(m_db.InsertRow(u"clip", {u"only one"}));
    EXPECT_EQ(Kind(), 2);
    EXPECT_EQ(Query(m_file, "SELECT (SELECT count(*) FROM UIDTable), (SELECT count(*) FROM WordSuffixTable);"),
              (Rows{{"0", "0"}}));
    EXPECT_TRUE(m_db.InsertRow(u"clip", {u"one", u"two"}));
    EXPECT_EQ(Kind(), 0);
}

// The search examples: substrings of words, every term, ASCII case and "_" as a wildcard.
TEST_F(MetadataTest, SearchExamples)
{
    TwoClips();
    struct Case {
        String text;
        V uids;
    };
    const Case cases[] = {
        {u"ell", {u"A", u"B"}}, {u"ell wor", {u"A"}},    {u"xyz", {}},           {u"HELLO", {u"A"}},
        {u"h_llo", {u"A"}},     {u" ell", {u"A", u"B"}}, {u"   ", {u"A", u"B"}}, {u"low", {u"B"}},
    };
    for (auto& c : cases)
        EXPECT_EQ(Match(c.text), c.uids) << N(c.text);
    std::vector<String> uids{u"Z"};
    ASSERT_TRUE(m_db.MatchString(u"o", uids));
    EXPECT_EQ(uids, (V{u"Z", u"A", u"B"})); // appended, sorted, each once
    EXPECT_FALSE(m_db.MatchString(u"", uids));
    EXPECT_EQ(Kind(), 5);
    EXPECT_EQ(uids.size(), 3u);
}

// Stored words that spell FTS operators are searched as words.
TEST_F(MetadataTest, OperatorWordsAreSearchedAsWords)
{
    ASSERT_TRUE(m_db.CreateTable(V{u"Text"}));
    ASSERT_TRUE(m_db.InsertRow(u"gate", {u"OR gate"}));
    ASSERT_TRUE(m_db.InsertRow(u"near", {u"NEAR AND NOT"}));
    EXPECT_EQ(Match(u"or"), (V{u"gate"}));
    EXPECT_EQ(Match(u"NEAR"), (V{u"near"}));
    EXPECT_EQ(Match(u"and not"), (V{u"near"}));
    EXPECT_EQ(Kind(), 0);
}

// Searches limited to columns; unknown columns find nothing until all columns are searched again.
TEST_F(MetadataTest, MatchColumns)
{
    ASSERT_TRUE(m_db.CreateTable(V{u"Title", u"Notes"}));
    ASSERT_TRUE(m_db.InsertRow(u"A", {u"Beach", u"Hello"}));
    ASSERT_TRUE(m_db.MatchColumns(V{u"TITLE"}));
    EXPECT_EQ(Match(u"ell"), V{});
    ASSERT_TRUE(m_db.MatchColumns(V{u"title", u"notes"}));
    EXPECT_EQ(Match(u"ell"), (V{u"A"}));
    ASSERT_TRUE(m_db.MatchColumns(V{u"nowhere"}));
    EXPECT_EQ(Match(u"beach"), V{});
    ASSERT_TRUE(m_db.MatchAllColumns());
    EXPECT_EQ(Match(u"beach"), (V{u"A"}));
}

// Column changes keep texts of kept columns, lose dropped ones and renumber the rows.
TEST_F(MetadataTest, UpdateTableKeepsRows)
{
    ASSERT_TRUE(m_db.UpdateTable(V{u"Title", u"Notes"})); // creates
    ASSERT_TRUE(m_db.InsertRow(u"A", {u"a1", u"a2"}));
    ASSERT_TRUE(m_db.InsertRow(u"B", {u"b1", u"b2"}));
    ASSERT_TRUE(m_db.InsertRow(u"C", {u"c1", u"c2"}));
    ASSERT_TRUE(m_db.DeleteRow(u"A"));
    ASSERT_TRUE(m_db.UpdateTable(V{u"TITLE", u"notes"})); // same names: no change
    EXPECT_EQ(Query(m_file, "SELECT min(rowid) FROM UIDTable;"), (Rows{{"2"}}));

    ASSERT_TRUE(m_db.UpdateTable(V{u"Title", u"Notes", u"Extra"}));
    EXPECT_EQ(m_db.GetNumberOfColumns(), 3);
    EXPECT_EQ(Query(m_file, "SELECT u.rowid, u.UID, s.title, s.notes, s.extra FROM UIDTable u JOIN StringTable s "
                            "ON u.rowid = s.docid ORDER BY u.rowid;"),
              (Rows{{"1", "B", "b1", "b2", "NULL"}, {"2", "C", "c1", "c2", "NULL"}}));
    ASSERT_TRUE(m_db.UpdateTable(V{u"Notes"}));
    EXPECT_EQ(Query(m_file, "SELECT * FROM StringTable ORDER BY docid;"), (Rows{{"b2"}, {"c2"}}));
    EXPECT_EQ(Match(u"c1"), (V{})); // the dropped texts are gone...
    EXPECT_EQ(Query(m_file, "SELECT count(*) FROM WordSuffixTable WHERE word = 'c1';"),
              (Rows{{"2"}})); // ...not their words
    EXPECT_TRUE(IntegrityOk(m_file));
}

// A change that fails part-way is rolled back whole: tables, rows and the column list stay.
TEST_F(MetadataTest, FailedUpdateTableRollsBack)
{
    ASSERT_TRUE(m_db.CreateTable(V{u"Title"}));
    ASSERT_TRUE(m_db.InsertRow(u"A", {u"alpha"}));
    EXPECT_FALSE(m_db.UpdateTable(V{u"Other"})); // nothing kept
    EXPECT_EQ(Kind(), 2);

    // Another connection's write lock makes the drop inside the change fail.
    sqlite3* other = OpenDB(U(m_file));
    String error;
    ASSERT_EQ(ExecuteSQLString(other, u"BEGIN IMMEDIATE;", error), SQLITE_OK);
    EXPECT_FALSE(m_db.UpdateTable(V{u"Title", u"Notes"}));
    EXPECT_EQ(Kind(), 2);
    ExecuteSQLString(other, u"COMMIT;", error);
    CloseDB(other);
    EXPECT_EQ(m_db.GetNumberOfColumns(), 1);
    EXPECT_EQ(StoredSQL(m_file, "StringTable"), "CREATE VIRTUAL TABLE StringTable USING FTS3('title')");
    EXPECT_EQ(Query(m_file, "SELECT title FROM StringTable;"), (Rows{{"alpha"}}));
    // The temporary tables went with the rollback, so the change can be made now.
    ASSERT_TRUE(m_db.UpdateTable(V{u"Title", u"Notes"}));
    EXPECT_EQ(Query(m_file, "SELECT title, notes FROM StringTable;"), (Rows{{"alpha", "NULL"}}));
}

// Row changes by UID: unknown UIDs are added or ignored, bad changes fail, "%" is literal.
TEST_F(MetadataTest, RowChanges)
{
    ASSERT_TRUE(m_db.CreateTable(V{u"a", u"b"}));
    ASSERT_TRUE(m_db.UpdateRow(u"new", {{1, u"x"}, {0, u"y"}})); // added, indexes unused
    EXPECT_EQ(Query(m_file, "SELECT a, b FROM StringTable;"), (Rows{{"x", "y"}}));
    ASSERT_TRUE(m_db.UpdateRow(u"NEW", {{1, u"zeta"}}));
    EXPECT_EQ(Query(m_file, "SELECT a, b FROM StringTable;"), (Rows{{"x", "zeta"}}));
    EXPECT_EQ(Match(u"zet"), (V{u"new"}));
    EXPECT_FALSE(m_db.UpdateRow(u"new", {}));
    EXPECT_FALSE(m_db.UpdateRow(u"new", {{2, u"out of range"}}));
    EXPECT_EQ(Kind(), 2);
    EXPECT_TRUE(m_db.DeleteRow(u"absent"));
    EXPECT_TRUE(m_db.DeleteRow(u"%"));
    EXPECT_TRUE(m_db.DeleteRow(u"n_w"));
    std::set<String> uids;
    ASSERT_TRUE(m_db.GetAllRows(uids));
    EXPECT_EQ(uids, (std::set<String>{u"new"}));
    ASSERT_TRUE(m_db.DeleteRow(u"New"));
    EXPECT_EQ(Query(m_file, "SELECT (SELECT count(*) FROM UIDTable), (SELECT count(*) FROM StringTable);"),
              (Rows{{"0", "0"}}));
    EXPECT_TRUE(IntegrityOk(m_file));
}

// Pauses nest; the index returns when the last pause ends.
TEST_F(MetadataTest, PauseAndResumeIndexing)
{
    ASSERT_TRUE(m_db.CreateTable(V{u"a"}));
    bool enabled = true;
    ASSERT_TRUE(m_db.PauseIndexing(false));
    ASSERT_TRUE(m_db.PauseIndexing(false));
    ASSERT_TRUE(m_db.ResumeIndexing(false));
    m_db.IndexingEnabled(enabled);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(StoredSQL(m_file, "WordSuffixTable_index"), "<missing WordSuffixTable_index>");
    ASSERT_TRUE(m_db.InsertRow(u"x", {u"paused"}));
    ASSERT_TRUE(m_db.ResumeIndexing(false));
    m_db.IndexingEnabled(enabled);
    EXPECT_TRUE(enabled);
    EXPECT_NE(StoredSQL(m_file, "WordSuffixTable_index"), "<missing WordSuffixTable_index>");
    ASSERT_TRUE(m_db.ResumeIndexing(false)); // -1
    m_db.IndexingEnabled(enabled);
    EXPECT_FALSE(enabled);
    ASSERT_TRUE(m_db.ResumeIndexing(true));
    m_db.IndexingEnabled(enabled);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(Match(u"used"), (V{u"x"}));
    EXPECT_TRUE(IntegrityOk(m_file));
}

// A closed index answers false.
TEST_F(TempFolderTest, ClosedIndexFails)
{
    MetadataDB db;
    std::vector<String> uids;
    EXPECT_FALSE(db.InsertRow(u"x", {}));
    EXPECT_FALSE(db.DeleteRow(u"x"));
    EXPECT_FALSE(db.MatchString(u"x", uids));
    EXPECT_FALSE(db.DeleteTable());
}

// Killed 200 times while it indexes clips one transaction each, the file
// opens with every clip whole: clips 1..n, one index text each, the file
// intact; no journal is left once the index is opened again.
TEST_F(MetadataTest, KilledInsertsLeaveAWholeIndex)
{
    ASSERT_TRUE(m_db.CreateTable(V{u"Text"}));
    // Many words a row, so that a kill often lands inside a transaction.
    const auto textOf = [](int n) {
        std::string text;
        for (int k = 0; k < 20; ++k)
            text += "w" + std::to_string(n) + "x" + std::to_string(k) + " ";
        return U(text);
    };
    const auto uidOf = [](int n) { return U("clip" + std::to_string(n)); };
    const qvttest::KilledSaves r = qvttest::KillDuringSaves(
        m_dir.string(), "index.db",
        [&](int n) {
            // A connection of its own: one opened before a fork is not used after it.
            // A failed insert shows in the read that follows the save.
            MetadataDB db;
            if (db.Initialize(U(m_file)))
                db.InsertRow(uidOf(n), {textOf(n)});
        },
        [&]() -> int {
            // Opening read-write rolls back what a killed transaction left.
            MetadataDB db;
            std::set<String> uids;
            if (!db.Initialize(U(m_file)) || !db.GetAllRows(uids))
                return -1;
            const int n = int(uids.size());
            for (int k = 1; k <= n; ++k)
                if (!uids.count(uidOf(k)))
                    return -1;
            const Rows texts = Query(m_file, "SELECT count(*) FROM StringTable;");
            if (texts != Rows{{std::to_string(n)}} || !IntegrityOk(m_file))
                return -1;
            return n;
        });
    EXPECT_EQ(r.failure, "");
    EXPECT_GT(r.lastGeneration, 200);
    EXPECT_FALSE(std::filesystem::exists(m_file + "-journal"));
    std::vector<String> found;
    ASSERT_TRUE(m_db.MatchString(U("w" + std::to_string(r.lastGeneration) + "x7"), found));
    EXPECT_EQ(found, V{uidOf(r.lastGeneration)});
}

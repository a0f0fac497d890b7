#include <map>

#include <sqlite3.h>

#include "qelcore/Localizer.h"
#include "qelmetadatadb/ZevedEdovDB.h"

#include "TestSupport.h"

using namespace qelmetadatadb;
using namespace mdbtest;

namespace {

using V = std::vector<String>;

// Exposes the internal steps that the tests pin down.
class QuickDB : public ZevedEdovDB {
public:
    using ZevedEdovDB::LookUpUsage;
};

class QuickTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_file = Path8("quick.db");
        ASSERT_TRUE(m_db.Initialize(U(m_file)));
    }
    V Match(const String& text, const V& fields = {})
    {
        V uids;
        EXPECT_TRUE(m_db.MatchString(text, fields, uids)) << N(text);
        return uids;
    }
    V Recent(int limit = -1)
    {
        std::vector<DBMenuItem> items;
        EXPECT_TRUE(m_db.GetMRUList(u"", limit, {}, items));
        V words;
        for (auto& i : items)
            words.push_back(i.word);
        return words;
    }
    int32_t Kind()
    {
        int32_t kind = -1;
        m_db.GetDBErrorCode(kind);
        return kind;
    }
    Rows Usage() { return Query(m_file, "SELECT word, search, usage FROM WordUsageTable ORDER BY rowid;"); }
    std::string m_file;
    QuickDB m_db;
};

} // namespace

// A new file reads version 0 and keeps no table; CreateTable makes the five tables at version 7.
TEST_F(QuickTest, SchemaOfTheFiveTables)
{
    EXPECT_EQ(Query(m_file, "SELECT name FROM sqlite_master;"),
              (Rows{{"VersionTable"}, {"sqlite_autoindex_VersionTable_1"}}));
    EXPECT_EQ(m_db.GetNumberOfColumns(), 0);
    ASSERT_TRUE(m_db.UpdateTable(V{u"Clip Name 2", u"my_col"})); // creates
    EXPECT_EQ(Query(m_file, "SELECT max(version) FROM VersionTable;"), (Rows{{"7"}}));
    EXPECT_EQ(m_db.GetNumberOfColumns(), 2);
    EXPECT_EQ(StoredSQL(m_file, "StringTable"), "CREATE VIRTUAL TABLE StringTable USING FTS3('clipnamec', 'mykcol')");
    EXPECT_EQ(Query(m_file, "SELECT name, type, dflt_value FROM pragma_table_info('UIDTable');"),
              (Rows{{"UID", "TEXT", "NULL"}, {"FacesPresent", "TEXT", "'UnInit'"}}));
    EXPECT_EQ(Query(m_file, "SELECT name, type FROM pragma_table_info('WordSuffixTable');"),
              (Rows{{"suffix", "TEXT"}, {"suffixIsFullWord", "INTEGER"}, {"word", "TEXT"}}));
    EXPECT_EQ(Query(m_file, "SELECT name, \"unique\" FROM pragma_index_list('WordSuffixTable') ORDER BY name;"),
              (Rows{{"WordSuffixTable_index", "0"}, {"sqlite_autoindex_WordSuffixTable_1", "1"}}));
    EXPECT_EQ(Query(m_file, "SELECT name FROM pragma_index_info('WordSuffixTable_index');"),
              (Rows{{"suffix"}, {"suffixIsFullWord"}, {"word"}}));
    EXPECT_EQ(Query(m_file, "SELECT name, type FROM pragma_table_info('MRUTable');"), (Rows{{"word", "TEXT"}}));
    EXPECT_EQ(Query(m_file, "SELECT name, type FROM pragma_table_info('WordUsageTable');"),
              (Rows{{"word", "TEXT"}, {"search", "TEXT"}, {"usage", "INTEGER"}}));
    EXPECT_EQ(Query(m_file, "SELECT i.name FROM pragma_index_list('WordUsageTable') l, pragma_index_info(l.name) i "
                            "WHERE l.\"unique\" = 1;"),
              (Rows{{"word"}, {"search"}}));
    EXPECT_EQ(Query(m_file, "PRAGMA encoding;"), (Rows{{"UTF-16le"}}));
    EXPECT_TRUE(IntegrityOk(m_file));
}

// Version 7 keeps everything; an older version is emptied; a newer one is refused and kept.
TEST_F(QuickTest, SchemaVersionsOnOpening)
{
    ASSERT_TRUE(m_db.CreateTable(V{u"a"}));
    ASSERT_TRUE(m_db.InsertRow(u"clip", {u"kept"}));
    EXPECT_EQ(Match(u"kept"), (V{u"clip"}));
    m_db.Terminate();
    ASSERT_TRUE(m_db.Initialize(U(m_file)));
    EXPECT_EQ(Query(m_file, "SELECT (SELECT count(*) FROM UIDTable), (SELECT count(*) FROM MRUTable), "
                            "(SELECT count(*) FROM WordUsageTable);"),
              (Rows{{"1", "1", "1"}}));
    m_db.Terminate();

    Exec(m_file, "INSERT INTO VersionTable VALUES (8);");
    EXPECT_FALSE(m_db.Initialize(U(m_file)));
    EXPECT_EQ(Kind(), 2);
    EXPECT_EQ(Query(m_file, "SELECT count(*) FROM UIDTable;"), (Rows{{"1"}}));

    Exec(m_file, "DELETE FROM VersionTable WHERE version > 6; INSERT INTO VersionTable VALUES (6);");
    ASSERT_TRUE(m_db.Initialize(U(m_file)));
    EXPECT_EQ(Query(m_file, "SELECT count(*) FROM sqlite_master WHERE name IN ('UIDTable', 'StringTable', "
                            "'WordSuffixTable', 'MRUTable', 'WordUsageTable');"),
              (Rows{{"0"}}));
}

// Values are sanitised, words indexed, and the faces flag moves through its three texts.
TEST_F(QuickTest, RowsAndFacesFlag)
{
    ASSERT_TRUE(m_db.CreateTable(V{u"a", u"b"}));
    ASSERT_TRUE(m_db.InsertRow(u"Clip1", {u"it's a test-case", u"--"}));
    EXPECT_EQ(Query(m_file, "SELECT a, b FROM StringTable;"), (Rows{{"it s a test case", "  "}}));
    EXPECT_EQ(Query(m_file, "SELECT word FROM WordSuffixTable WHERE suffixIsFullWord = 1 ORDER BY word;"),
              (Rows{{"a"}, {"case"}, {"it"}, {"s"}, {"test"}}));
    bool present = true, analysed = true;
    EXPECT_TRUE(m_db.GetHasFaceAnalysis(u"clip1", analysed));
    EXPECT_FALSE(analysed);
    ASSERT_TRUE(m_db.SetFacesPresent(u"clip1", false));
    m_db.GetHasFaceAnalysis(u"clip1", analysed);
    m_db.GetFacesPresent(u"clip1", present);
    EXPECT_TRUE(analysed);
    EXPECT_FALSE(present);
    ASSERT_TRUE(m_db.SetFacesPresent(u"clip1", true));
    m_db.GetFacesPresent(u"clip1", present);
    EXPECT_TRUE(present);
    present = true;
    EXPECT_TRUE(m_db.GetFacesPresent(u"nobody", present));
    EXPECT_FALSE(present);
    EXPECT_TRUE(m_db.SetFacesPresent(u"%", false)); // "%" is no wildcard: nothing changes
    m_db.GetFacesPresent(u"clip1", present);
    EXPECT_TRUE(present);

    // Adding by UpdateRow takes the values in list order; the newer of two equal UIDs is addressed.
    ASSERT_TRUE(m_db.UpdateRow(u"other", {{3, u"x"}, {0, u"y"}}));
    EXPECT_EQ(Query(m_file, "SELECT a, b FROM StringTable WHERE docid = 2;"), (Rows{{"x", "y"}}));
    ASSERT_TRUE(m_db.InsertRow(u"CLIP1", {u"second", u""}));
    ASSERT_TRUE(m_db.DeleteRow(u"clip1"));
    EXPECT_EQ(Query(m_file, "SELECT UID, FacesPresent FROM UIDTable ORDER BY rowid;"),
              (Rows{{"Clip1", "Present"}, {"other", "UnInit"}}));
    EXPECT_FALSE(m_db.UpdateRow(u"other", {{2, u"z"}}));
    EXPECT_TRUE(IntegrityOk(m_file));
}

// A reordered schema is rebuilt keeping every text and flag; renumbering keeps both tables aligned.
TEST_F(QuickTest, UpdateTableRebuilds)
{
    ASSERT_TRUE(m_db.CreateTable(V{u"Title", u"Notes"}));
    ASSERT_TRUE(m_db.InsertRow(u"A", {u"ta", u"na"}));
    ASSERT_TRUE(m_db.InsertRow(u"B", {u"tb", u"nb"}));
    ASSERT_TRUE(m_db.SetFacesPresent(u"B", true));
    ASSERT_TRUE(m_db.DeleteRow(u"A"));
    bool differs = false;
    ASSERT_TRUE(m_db.ValidateTableSchema(V{u"Notes", u"Title"}, differs));
    EXPECT_TRUE(differs);
    ASSERT_TRUE(m_db.UpdateTable(V{u"Notes", u"Title"}));
    EXPECT_EQ(Query(m_file, "SELECT u.rowid, u.UID, u.FacesPresent, s.notes, s.title FROM UIDTable u JOIN "
                            "StringTable s ON u.rowid = s.docid;"),
              (Rows{{"1", "B", "Present", "nb", "tb"}}));
    ASSERT_TRUE(m_db.UpdateTable(V{u"NOTES"}));
    EXPECT_EQ(Query(m_file, "SELECT * FROM StringTable;"), (Rows{{"nb"}}));
    EXPECT_EQ(Query(m_file, "SELECT count(*) FROM WordSuffixTable WHERE word = 'tb';"), (Rows{{"2"}}));
    ASSERT_TRUE(m_db.UpdateTable(V{u"notes"}));
    EXPECT_FALSE(m_db.UpdateTable(V{u"unrelated"}));
    EXPECT_EQ(m_db.GetNumberOfColumns(), 1);
    EXPECT_TRUE(IntegrityOk(m_file));
}

// Pauses nest; a resume without a pause leaves the count at -1 and CreateTable without the index.
TEST_F(QuickTest, PauseCounter)
{
    bool enabled = true;
    ASSERT_TRUE(m_db.ResumeIndexing(false));
    m_db.IndexingEnabled(enabled);
    EXPECT_FALSE(enabled);
    ASSERT_TRUE(m_db.CreateTable(V{u"a"}));
    EXPECT_EQ(StoredSQL(m_file, "WordSuffixTable_index"), "<missing WordSuffixTable_index>");
    ASSERT_TRUE(m_db.ResumeIndexing(true));
    EXPECT_NE(StoredSQL(m_file, "WordSuffixTable_index"), "<missing WordSuffixTable_index>");
    ASSERT_TRUE(m_db.PauseIndexing(false));
    ASSERT_TRUE(m_db.PauseIndexing(false));
    ASSERT_TRUE(m_db.ResumeIndexing(false));
    m_db.IndexingEnabled(enabled);
    EXPECT_FALSE(enabled);
    ASSERT_TRUE(m_db.ResumeIndexing(false));
    m_db.IndexingEnabled(enabled);
    EXPECT_TRUE(enabled);
}

// Substring words are OR-ed, search words AND-ed; empty and blank texts.
TEST_F(QuickTest, MatchStringCombinesWords)
{
    ASSERT_TRUE(m_db.CreateTable(V{u"Title", u"Notes"}));
    ASSERT_TRUE(m_db.InsertRow(u"c1", {u"holiday", u"beach"}));
    ASSERT_TRUE(m_db.InsertRow(u"c2", {u"Holidays", u"sunset beach"}));
    ASSERT_TRUE(m_db.InsertRow(u"c3", {u"work", u"OR NEAR"}));
    V uids;
    EXPECT_FALSE(m_db.MatchString(u"", {}, uids));
    EXPECT_EQ(Kind(), 5);
    EXPECT_TRUE(m_db.MatchString(u"   ", {}, uids));
    EXPECT_TRUE(uids.empty());
    EXPECT_EQ(Query(m_file, "SELECT count(*) FROM MRUTable;"), (Rows{{"0"}}));
    EXPECT_EQ(Match(u"day"), (V{u"c1", u"c2"}));
    EXPECT_EQ(Match(u"beach sunset"), (V{u"c2"}));
    EXPECT_EQ(Match(u"beach zzz"), V{});
    EXPECT_EQ(Match(u"near"), (V{u"c3"}));
    EXPECT_EQ(Match(u"day", V{u"notes"}), V{});
    EXPECT_EQ(Match(u"day", V{u"notes", u"TITLE"}), (V{u"c1", u"c2"}));
    EXPECT_EQ(Kind(), 0);
}

// The keyword alone finds the clips with faces; with a word, those that also match it;
// typed in another ASCII case it still counts as the keyword.
TEST_F(QuickTest, FindFacesKeyword)
{
    ASSERT_TRUE(m_db.CreateTable(V{u"Title"}));
    ASSERT_TRUE(m_db.InsertRow(u"c1", {u"beach"}));
    ASSERT_TRUE(m_db.InsertRow(u"c2", {u"beach"}));
    ASSERT_TRUE(m_db.InsertRow(u"c3", {u"city"}));
    ASSERT_TRUE(m_db.SetFacesPresent(u"c2", true));
    ASSERT_TRUE(m_db.SetFacesPresent(u"c3", true));
    ASSERT_TRUE(m_db.SetFacesPresent(u"c1", false));
    EXPECT_EQ(Match(u"[Find Faces]"), (V{u"c2", u"c3"}));
    EXPECT_EQ(Match(u"[Find Faces] beach"), (V{u"c2"}));
    EXPECT_EQ(Match(u"beach [find faces]"), (V{u"c2"}));
    EXPECT_EQ(Query(m_file, "SELECT word FROM MRUTable ORDER BY rowid;"),
              (Rows{{"[Find Faces] beach"}, {"beach [find faces]"}})); // the first was a prefix
    EXPECT_EQ(Query(m_file, "SELECT usage FROM WordUsageTable WHERE word = '[Find Faces]';"), (Rows{{"2"}}));

    // A host's localiser decides the keyword.
    struct German : zereviz::config::Localizer {
        zereviz::UTF16String Localize(std::string_view) const override { return u"[Gesichter]"; }
    } german;
    zereviz::config::Localizer::Set(&german);
    EXPECT_EQ(Match(u"[gesichter]"), (V{u"c2", u"c3"}));
    zereviz::config::Localizer::Set(nullptr);
}

// Typing a word letter by letter leaves one entry; contained texts add nothing; "%" is literal.
TEST_F(QuickTest, RecentListCollapsesPrefixes)
{
    ASSERT_TRUE(m_db.CreateTable(V{u"Title"}));
    ASSERT_TRUE(m_db.InsertRow(u"c1", {u"Hello"}));
    Match(u"beach");
    for (auto* text : {u"h", u"he", u"hel", u"hello"})
        Match(text);
    EXPECT_EQ(Recent(), (V{u"hello", u"beach"}));
    Match(u"ell");
    EXPECT_EQ(Recent(), (V{u"hello", u"beach"}));
    Match(u"Hello");
    EXPECT_EQ(Recent(), (V{u"Hello", u"beach"}));
    Match(u"q");
    Match(u"_");  // deletes "_" only, not every one-letter entry
    Match(u"%x"); // deletes "%" and "%x" only, not every entry
    EXPECT_EQ(Recent(), (V{u"%x", u"_", u"q", u"Hello", u"beach"}));
    EXPECT_EQ(Recent(2), (V{u"%x", u"_"}));
    EXPECT_EQ(Recent(0), V{});
}

// The lists show cached counts, compute missing ones, and row changes empty the cache.
TEST_F(QuickTest, MenuListsAndCountCache)
{
    ASSERT_TRUE(m_db.CreateTable(V{u"Title", u"Notes"}));
    ASSERT_TRUE(m_db.InsertRow(u"c1", {u"home", u"horse"}));
    ASSERT_TRUE(m_db.InsertRow(u"c2", {u"Hotel", u""}));
    std::vector<DBMenuItem> items;
    ASSERT_TRUE(m_db.GetSimilarList(u"ho", 10, V{u"title"}, items));
    std::map<String, int32_t> counts;
    for (auto& i : items)
        counts[i.word] = i.count;
    EXPECT_EQ(counts, (std::map<String, int32_t>{{u"Hotel", 1}, {u"home", 1}})); // horse: 0 in title, dropped
    ASSERT_TRUE(m_db.GetSimilarList(u"", 10, {}, items));
    EXPECT_TRUE(items.empty());

    V uids;
    ASSERT_TRUE(m_db.MatchString(u"ho", V{u"nowhere"}, uids)); // unknown field: all columns, empty key
    EXPECT_EQ(uids, (V{u"c1", u"c2"}));
    EXPECT_EQ(Query(m_file, "SELECT usage FROM WordUsageTable WHERE word = 'ho' AND search = '';"), (Rows{{"2"}}));
    ASSERT_TRUE(m_db.GetMRUList(u"tel", 3, V{u"Title"}, items));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].word, u"tel");
    EXPECT_EQ(items[0].count, 1);
    EXPECT_EQ(items[1].word, u"ho");
    EXPECT_EQ(items[1].count, 2);
    // The similar list's three words (horse with 0) and the two recent texts.
    EXPECT_EQ(Query(m_file, "SELECT count(*) FROM WordUsageTable WHERE search = 'title';"), (Rows{{"5"}}));

    ASSERT_TRUE(m_db.InsertRow(u"c3", {u"house", u""}));
    EXPECT_EQ(Usage(), Rows{});
    ASSERT_TRUE(m_db.GetMRUList(u"", 5, {}, items));
    EXPECT_EQ(items[1].count, 3); // "ho" computed anew
    ASSERT_TRUE(m_db.DeleteRow(u"absent"));
    ASSERT_TRUE(m_db.SetFacesPresent(u"absent", true));
    EXPECT_FALSE(Usage().empty()); // no row changed: cache kept
    ASSERT_TRUE(m_db.SetFacesPresent(u"c3", true));
    EXPECT_EQ(Usage(), Rows{});
    ASSERT_TRUE(m_db.ResumeIndexing(true)); // refreshes the recent counts over all columns
    EXPECT_EQ(Query(m_file, "SELECT word, usage FROM WordUsageTable WHERE search = '' ORDER BY word;"),
              (Rows{{"ho", "3"}, {"tel", "1"}}));
}

// The cached count is what the search found, not what the caller's list held before.
TEST_F(QuickTest, CachedCountIgnoresEarlierEntries)
{
    ASSERT_TRUE(m_db.CreateTable(V{u"Title"}));
    ASSERT_TRUE(m_db.InsertRow(u"c1", {u"beach"}));
    V uids{u"x", u"y", u"z"};
    ASSERT_TRUE(m_db.MatchString(u"beach", {}, uids));
    EXPECT_EQ(uids, (V{u"x", u"y", u"z", u"c1"}));
    EXPECT_EQ(Usage(), (Rows{{"beach", "", "1"}}));
}

// Cache lookups match the text literally (ASCII case aside), never as a pattern.
TEST_F(QuickTest, UsageLookupIsLiteral)
{
    ASSERT_TRUE(m_db.CreateTable(V{u"Title"}));
    ASSERT_TRUE(m_db.InsertRow(u"c1", {u"beach"}));
    Exec(m_file, "INSERT INTO WordUsageTable VALUES ('anything', '', 99);");
    int32_t count = -1;
    ASSERT_TRUE(m_db.LookUpUsage(u"%", {}, count));
    EXPECT_EQ(count, 0);
    ASSERT_TRUE(m_db.LookUpUsage(u"ANYTHING", {}, count));
    EXPECT_EQ(count, 99);
}

// A search whose query fails answers false and caches no count.
TEST_F(QuickTest, FailedSearchIsReportedAndNotCached)
{
    ASSERT_TRUE(m_db.CreateTable(V{u"Title"}));
    ASSERT_TRUE(m_db.InsertRow(u"c1", {u"beach"}));
    Exec(m_file, "DROP TABLE StringTable;");
    V uids;
    EXPECT_FALSE(m_db.MatchString(u"beach", {}, uids));
    EXPECT_EQ(Kind(), 2);
    EXPECT_EQ(Usage(), Rows{});
}

#include <chrono>
#include <thread>

#include <sqlite3.h>

#include "qelmetadatadb/BaseDB.h"
#include "qelmetadatadb/SQLHelpers.h"

#include "Statement.h"
#include "TestSupport.h"
#include "ThreadState.h"

using namespace qelmetadatadb;
using namespace mdbtest;

namespace {

// In order of n the texts of t are b, null, a, b. They are unsorted, hold a duplicate and include
// a null, so a set, a vector and a sorted result all look different. The table named empty has
// columns but no rows.
class SQLHelpersTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_file = Path8("helpers.db");
        m_db = OpenDB(U(m_file));
        ASSERT_NE(m_db, nullptr);
        String error;
        ASSERT_EQ(ExecuteSQLString(m_db,
                                   u"CREATE TABLE t (n int, s text); INSERT INTO t VALUES (1, 'b'); "
                                   u"INSERT INTO t VALUES (2, NULL); INSERT INTO t VALUES (3, 'a'); "
                                   u"INSERT INTO t VALUES (4, 'b'); CREATE TABLE empty (x, y, z);",
                                   error),
                  SQLITE_OK);
    }
    // Runs even when SetUp failed. If the open failed, m_db is still null, which CloseDB accepts.
    // The handle is closed before the base class does its own cleanup.
    void TearDown() override
    {
        CloseDB(m_db);
        TempFolderTest::TearDown();
    }
    std::string m_file;
    sqlite3* m_db = nullptr;
};

// A DB whose protected helpers tests may call.
struct OpenBase : BaseDB {
    using BaseDB::CreateVersionTable;
    using BaseDB::GetSchemaVersion;
    using BaseDB::SetSchemaVersion;
};

} // namespace

// The integer query keeps the last row's value, and leaves the value alone without rows.
TEST_F(SQLHelpersTest, QueryIntTakesLastRowAndKeepsValueWithoutRows)
{
    String error;
    int64_t value = 42;
    // The result code is SQLITE_OK with or without rows, so a caller who must tell the two apart
    // has to preset the value.
    EXPECT_EQ(ExecuteSQLQueryInt(m_db, u"SELECT n FROM t WHERE n > 10;", value, error), SQLITE_OK);
    EXPECT_EQ(value, 42);
    // Each row overwrites the one before, 1, 2, 3, then 4, so the ordering of the query decides
    // the result.
    EXPECT_EQ(ExecuteSQLQueryInt(m_db, u"SELECT n FROM t ORDER BY n;", value, error), SQLITE_OK);
    EXPECT_EQ(value, 4);
    EXPECT_TRUE(error.empty());
}

// The string queries skip nulls, add to what the output held, and the set collapses equal texts.
TEST_F(SQLHelpersTest, QueryStringFillsSetAndVector)
{
    String error;
    std::set<String> set{u"z"};
    EXPECT_EQ(ExecuteSQLQueryString(m_db, u"SELECT s FROM t ORDER BY n;", set, error), SQLITE_OK);
    EXPECT_EQ(set, (std::set<String>{u"a", u"b", u"z"}));
    // The vector keeps row order and duplicates: after z come b, a and b, with the null row
    // skipped.
    std::vector<String> vector{u"z"};
    EXPECT_EQ(ExecuteSQLQueryString(m_db, u"SELECT s FROM t ORDER BY n;", vector, error), SQLITE_OK);
    EXPECT_EQ(vector, (std::vector<String>{u"z", u"b", u"a", u"b"}));
}

// Given both, each row's text reaches the set and the vector alike.
TEST_F(SQLHelpersTest, QueryStringsFillsASetAndAVectorAtOnce)
{
    String error;
    std::set<String> set;
    std::vector<String> vector;
    // Four rows give two set entries and three vector entries: the null reaches neither, and the
    // second b adds only to the vector.
    EXPECT_EQ(QueryStrings(m_db, u"SELECT s FROM t ORDER BY n;", {}, &set, &vector, error), SQLITE_OK);
    EXPECT_EQ(set, (std::set<String>{u"a", u"b"}));
    EXPECT_EQ(vector, (std::vector<String>{u"b", u"a", u"b"}));
}

// A query on a missing table returns the preparation's code with SQLite's message.
TEST_F(SQLHelpersTest, MissingTableGivesPrepareErrorAndMessage)
{
    String error;
    int64_t value = 7;
    // The table name is looked up while the statement is prepared, so no row is ever read and the
    // value stays 7.
    EXPECT_EQ(ExecuteSQLQueryInt(m_db, u"SELECT n FROM nowhere;", value, error), SQLITE_ERROR);
    EXPECT_NE(N(error).find("no such table"), std::string::npos) << N(error);
    EXPECT_EQ(value, 7);
    std::set<String> set;
    // Cleared before each further call, or the previous message would satisfy the check that the
    // error isn't empty.
    error.clear();
    EXPECT_EQ(ExecuteSQLQueryString(m_db, u"SELECT s FROM nowhere;", set, error), SQLITE_ERROR);
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_EQ(ExecuteSQLString(m_db, u"INSERT INTO nowhere VALUES (1);", error), SQLITE_ERROR);
    EXPECT_FALSE(error.empty());
}

// Column names come from missing tables (none, 0) and empty tables (all of them).
TEST_F(SQLHelpersTest, ReadTableColumnsOnMissingAndEmptyTables)
{
    String error;
    std::vector<String> names;
    // A missing table is no error here: the caller recognizes it by the empty list, with a good
    // result code and no message.
    EXPECT_EQ(ReadTableColumns(m_db, u"nowhere", names, error), SQLITE_OK);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(error.empty());
    // The names come from the table's definition, as there is no row to take them from.
    EXPECT_EQ(ReadTableColumns(m_db, u"empty", names, error), SQLITE_OK);
    EXPECT_EQ(names, (std::vector<String>{u"x", u"y", u"z"}));
}

// Quoting doubles single quotes and nothing else.
TEST(QuoteSQLText, DoublesSingleQuotes)
{
    // Quotes that are already doubled get doubled again, so a text must be quoted exactly once:
    // quoting it's twice would give four quotes in a row. The result has no enclosing quotes, as
    // plain stays plain, so the statement around it has to supply them. Double quotes pass
    // unchanged, which makes the function unfit for quoted identifiers.
    struct Case {
        String in, out;
    };
    const Case cases[] = {{u"it's", u"it''s"},
                          {u"plain", u"plain"},
                          {u"", u""},
                          {u"''", u"''''"},
                          {u"\u00e9t\u00e9's \"x\"", u"\u00e9t\u00e9''s \"x\""}};
    for (auto& c : cases)
        EXPECT_EQ(QuoteSQLText(c.in), c.out) << N(c.in);
}

// The statement functions store exactly their creation texts.
TEST_F(SQLHelpersTest, CreationTextsAsStored)
{
    String error;
    ASSERT_EQ(CreateUIDTable(m_db, u"UIDTable", error), SQLITE_OK);
    ASSERT_EQ(CreateFTS3Table(m_db, u"StringTable", {u"title", u"notes"}, error), SQLITE_OK);
    // The flag decides on the index: true creates WordSuffixTable_index along with the table,
    // false leaves Other without one until CreateWordSuffixIndex is called.
    ASSERT_EQ(CreateWordSuffixTable(m_db, u"WordSuffixTable", true, error), SQLITE_OK);
    ASSERT_EQ(CreateWordSuffixTable(m_db, u"Other", false, error), SQLITE_OK);
    EXPECT_EQ(StoredSQL(m_file, "UIDTable"), "CREATE TABLE UIDTable (UID text)");
    EXPECT_EQ(StoredSQL(m_file, "StringTable"), "CREATE VIRTUAL TABLE StringTable USING FTS3('title', 'notes')");
    // The text maker returns the whole statement with its semicolon, while the stored texts
    // compared here have none.
    EXPECT_EQ(N(MakeFTS3TableText(u"S", {u"a"})), "CREATE VIRTUAL TABLE S USING FTS3('a');");
    EXPECT_EQ(StoredSQL(m_file, "WordSuffixTable"),
              "CREATE TABLE WordSuffixTable (suffix text, suffixIsFullWord integer, word text, "
              "unique(suffix, suffixIsFullWord, word))");
    EXPECT_EQ(StoredSQL(m_file, "WordSuffixTable_index"),
              "CREATE INDEX WordSuffixTable_index ON WordSuffixTable(suffix, suffixIsFullWord, word)");
    EXPECT_EQ(StoredSQL(m_file, "Other_index"), "<missing Other_index>");
    ASSERT_EQ(CreateWordSuffixIndex(m_db, u"Other", error), SQLITE_OK);
    // Creating an index that exists and dropping one that is gone both succeed, so callers needn't
    // check first. The same holds for DropTable below.
    EXPECT_EQ(CreateWordSuffixIndex(m_db, u"Other", error), SQLITE_OK);
    ASSERT_EQ(DropWordSuffixIndex(m_db, u"Other", error), SQLITE_OK);
    EXPECT_EQ(DropWordSuffixIndex(m_db, u"Other", error), SQLITE_OK);
    EXPECT_EQ(StoredSQL(m_file, "Other_index"), "<missing Other_index>");
    EXPECT_EQ(DropTable(m_db, u"Other", error), SQLITE_OK);
    EXPECT_EQ(DropTable(m_db, u"Other", error), SQLITE_OK);
    // SQLite refuses VACUUM inside a transaction or while another statement is running on the
    // connection, so this also shows that the calls above left neither behind.
    EXPECT_EQ(Vacuum(m_db, error), SQLITE_OK);
    EXPECT_TRUE(IntegrityOk(m_file));
}

// Temp-table column names are quoted identifiers, so no name can change the
// statement; an empty name is refused.
TEST_F(SQLHelpersTest, TempTableQuotesColumnsAndRefusesEmptyName)
{
    String error;
    // A keyword, a name with a space and a name with a double quote: unquoted, each would break
    // the statement. Inside a quoted identifier the double quote is written twice, as the insert
    // below does.
    ASSERT_EQ(CreateTempTable(m_db, u"T1", {u"select", u"a b", u"q\"uote"}, error), SQLITE_OK) << N(error);
    EXPECT_EQ(ExecuteSQLString(m_db, u"INSERT INTO T1 (\"select\", \"a b\", \"q\"\"uote\") VALUES (1, 2, 3);", error),
              SQLITE_OK)
        << N(error);
    EXPECT_EQ(CreateTempTable(m_db, u"T2", {u"ok", u""}, error), SQLITE_ERROR);
    EXPECT_FALSE(error.empty());
    std::vector<String> names;
    // The valid first column doesn't save the statement: T2 has no columns to read, so no partial
    // table was created.
    EXPECT_EQ(ReadTableColumns(m_db, u"T2", names, error), SQLITE_OK);
    EXPECT_TRUE(names.empty());
}

// The version is the largest number stored; 0 is always there.
TEST_F(TempFolderTest, SchemaVersionIsLargestStored)
{
    OpenBase db;
    int32_t version = -1;
    EXPECT_FALSE(db.GetSchemaVersion(version));
    ASSERT_TRUE(db.Initialize(Path("v.db")));
    // Version 0 can be read right after Initialize; no call to CreateVersionTable is needed first.
    ASSERT_TRUE(db.GetSchemaVersion(version));
    EXPECT_EQ(version, 0);
    EXPECT_TRUE(db.SetSchemaVersion(1));
    ASSERT_TRUE(db.GetSchemaVersion(version));
    EXPECT_EQ(version, 1);
    // Setting a version adds a row and replaces none. Storing 0 again succeeds despite the unique
    // constraint, and the 1 remains the largest, so a version can't be lowered this way.
    EXPECT_TRUE(db.SetSchemaVersion(0));
    ASSERT_TRUE(db.GetSchemaVersion(version));
    EXPECT_EQ(version, 1);
    db.Terminate();
    EXPECT_EQ(StoredSQL(Path8("v.db"), "VersionTable"),
              NormalizeSQL("CREATE TABLE IF NOT EXISTS VersionTable (version int, unique(version));"));
    EXPECT_EQ(Query(Path8("v.db"), "SELECT version FROM VersionTable ORDER BY version;"), (Rows{{"0"}, {"1"}}));
}

// A closed object answers false and leaves the error state alone; an open one applies the pragma.
TEST_F(TempFolderTest, SynchronousModeAndBusyTimeout)
{
    BaseDB db;
    EXPECT_FALSE(db.SetSynchronousMode(true));
    EXPECT_FALSE(db.SetBusyTimeout(5));
    // Both start at -1, so the zeros below must have been written by the calls.
    int32_t kind = -1, code = -1;
    db.GetDBErrorCode(kind);
    db.GetSQLiteErrorCode(code);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(db.Initialize(Path("s.db")));
    EXPECT_TRUE(db.SetSynchronousMode(false));
    EXPECT_TRUE(db.SetSynchronousMode(true));
    EXPECT_TRUE(db.SetBusyTimeout(5));
    EXPECT_TRUE(db.SetBusyTimeout(INT32_MAX)); // clamped, no overflow
    EXPECT_GT(db.MemoryUsed(), 0);
    // The count is not per object: the method gives the same number as the free function.
    EXPECT_EQ(db.MemoryUsed(), qelmetadatadb::MemoryUsed());
    db.SetMemoryLimit(1 << 24);
    // A negative argument makes sqlite3_soft_heap_limit64 report the limit without changing it.
    // The limit set here is 1 << 24 = 16777216 bytes.
    EXPECT_EQ(sqlite3_soft_heap_limit64(-1), 1 << 24);
    // Handed straight to SQLite, -5 would only query and leave the 16777216 in force. A result of
    // 0, which means no limit, shows that negative values are turned into 0 first.
    db.SetMemoryLimit(-5);
    EXPECT_EQ(sqlite3_soft_heap_limit64(-1), 0);
    // Set once more so that ClearMemoryLimit has something to clear. The test ends without a
    // limit, which would otherwise hold for later tests in the same process.
    db.SetMemoryLimit(1 << 24);
    db.ClearMemoryLimit();
    EXPECT_EQ(sqlite3_soft_heap_limit64(-1), 0);
}

// Opening in a folder that does not exist fails with kind 2 and the open's code.
TEST_F(TempFolderTest, OpenInMissingFolderFails)
{
    EXPECT_EQ(OpenDB(Path("no/such/folder/x.db")), nullptr);
    BaseDB db;
    EXPECT_FALSE(db.Initialize(Path("no/such/folder/x.db")));
    int32_t kind = 0, code = 0;
    db.GetDBErrorCode(kind);
    db.GetSQLiteErrorCode(code);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(code, SQLITE_CANTOPEN);
    // Terminate may also be called after an open that failed.
    db.Terminate();
}

// A busy read is retried until the lock goes, and fails once the retry time is spent.
TEST_F(SQLHelpersTest, BusyReadsAreRetriedWithinABound)
{
    // Locks work between connections, so a second handle on the same file has to hold the lock;
    // m_db would not block itself.
    sqlite3* other = OpenDB(U(m_file));
    ASSERT_NE(other, nullptr);
    String error;
    // A plain BEGIN takes no lock until the first access. EXCLUSIVE takes it at once and, with a
    // rollback journal, keeps readers out too.
    ASSERT_EQ(ExecuteSQLString(other, u"BEGIN EXCLUSIVE;", error), SQLITE_OK);

    const auto saved = qelmetadatadb::testing::BusyRetryLimit();
    // Nobody releases the lock during this first read, so it must use up its 60 ms and report
    // SQLITE_BUSY.
    qelmetadatadb::testing::SetBusyRetryLimit(std::chrono::milliseconds(60));
    int64_t value = 0;
    EXPECT_EQ(ExecuteSQLQueryInt(m_db, u"SELECT count(*) FROM t;", value, error), SQLITE_BUSY);
    EXPECT_FALSE(error.empty());

    // An upper bound and not a waiting time: the read ends soon after the commit, and the long
    // limit only leaves room for a slow machine.
    qelmetadatadb::testing::SetBusyRetryLimit(std::chrono::milliseconds(20000));
    // Taken here because this thread does the reading; inside the lambda, gettid would name the
    // releasing thread.
    const pid_t reader = ::gettid();
    // The commit waits until the reader sleeps. If it came earlier, the read could find the file
    // unlocked and succeed without a single retry. The lambda has its own error string because the
    // main thread is using the outer one at the same time.
    std::thread release([&] {
        EXPECT_TRUE(qvttest::WaitUntilAsleep(reader)) << "the read never waited for the lock";
        String e;
        ExecuteSQLString(other, u"COMMIT;", e);
    });
    EXPECT_EQ(ExecuteSQLQueryInt(m_db, u"SELECT count(*) FROM t;", value, error), SQLITE_OK);
    EXPECT_EQ(value, 4);
    // The thread uses the other handle and local variables by reference, so it must have ended
    // before the handle is closed and the test returns.
    release.join();
    qelmetadatadb::testing::SetBusyRetryLimit(saved);
    CloseDB(other);
}

// The free functions refuse a null handle instead of crashing.
TEST(SQLHelpersNull, NullHandleIsMisuse)
{
    String error;
    int64_t value = 0;
    std::vector<String> names;
    // All three return SQLITE_MISUSE, the code SQLite itself uses for wrong calls, so callers can
    // handle a null handle like any other failure.
    EXPECT_EQ(ExecuteSQLString(nullptr, u"SELECT 1;", error), SQLITE_MISUSE);
    EXPECT_EQ(ExecuteSQLQueryInt(nullptr, u"SELECT 1;", value, error), SQLITE_MISUSE);
    EXPECT_EQ(ReadTableColumns(nullptr, u"t", names, error), SQLITE_MISUSE);
    CloseDB(nullptr);
    UnitTest();
}

/*
 * Exercises QVTRequestDB, a store of requests kept in one SQLite table. Requests go in through its
 * public methods, and the outcome is checked either through its getters or by running SQL on the
 * same file, which shows what was really stored. Raw SQL also prepares states that need an exact
 * time stamp or differing duplicates. The store stays open during those outside reads and writes,
 * so its own changes have to be committed by the time each call returns. The sticky error test
 * uses the bare folder fixture because it needs an open that fails first.
 */
#include <sqlite3.h>

#include "qelmetadatadb/QVTRequestDB.h"

#include "TestSupport.h"

using namespace qelmetadatadb;
using namespace mdbtest;

namespace {

// A fatal failure in SetUp makes googletest skip the test body, so the tests can rely on m_db
// being open.
class RequestDBTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_file = Path8("requests.db");
        ASSERT_TRUE(m_db.Initialize(U(m_file)));
    }
    // Fills in the columns that the tests don't vary. Insert takes the job second, while here it
    // comes last so that it can be left out. InsertStoresDefaults expects the target and root
    // texts given here.
    bool Add(const String& id, int32_t priority, const String& app = u"App", const String& job = u"job")
    {
        return m_db.Insert(id, job, u"preset.epr", u"project", u"target.mp4", app, u"req", priority, u"root");
    }
    // Keeps the order of the list, so one comparison checks both which requests came back and in
    // what order.
    std::vector<String> Ids(const std::vector<RequestStruct>& list)
    {
        std::vector<String> ids;
        ids.reserve(list.size());
        for (auto& r : list)
            ids.push_back(r.encoderID);
        return ids;
    }
    // Starts at -1, so a call that wrote nothing can't pass for the error-free 0.
    int32_t Kind()
    {
        int32_t kind = -1;
        m_db.GetDBErrorCode(kind);
        return kind;
    }
    std::string m_file;
    QVTRequestDB m_db;
};

} // namespace

// The table is stored with its creation text, and a new request gets its defaults.
TEST_F(RequestDBTest, InsertStoresDefaults)
{
    // SQLite drops IF NOT EXISTS and the closing semicolon from the text it keeps, so the expected
    // statement is normalized before the comparison.
    EXPECT_EQ(StoredSQL(m_file, "QVTTableF"),
              NormalizeSQL("CREATE TABLE IF NOT EXISTS QVTTableF (encoderID text, jobID text, presetPath text, "
                           "projectPath text, projectRootID text, targetPath text, application text, requester "
                           "text, parameters text, priority int, status int, errorCode int, errorString text, "
                           "timeStamp DEFAULT CURRENT_TIMESTAMP);"));
    ASSERT_TRUE(Add(u"A", 3));
    // The time stamp differs on each run, so only its length is compared: YYYY-MM-DD HH:MM:SS has
    // 10 + 1 + 8 = 19 characters.
    auto rows = Query(m_file, "SELECT encoderID, projectRootID, targetPath, parameters, priority, status, errorCode, "
                              "errorString, length(timeStamp) FROM QVTTableF;");
    EXPECT_EQ(rows, (Rows{{"A", "root", "target.mp4", "NULL", "3", "0", "0", "No Error", "19"}}));
    RequestStruct r;
    EXPECT_TRUE(m_db.Find(u"a", r)); // ASCII case ignored
    EXPECT_EQ(r.encoderID, u"A");
    EXPECT_EQ(r.projectRootID, u"root");
    EXPECT_EQ(r.errorString, u"No Error");
    EXPECT_TRUE(IntegrityOk(m_file));
}

// Higher priority first; equal priorities oldest first; an empty table gives nothing.
TEST_F(RequestDBTest, ServingOrder)
{
    String id = u"untouched", job, preset, project, app, req;
    int32_t priority = -7;
    EXPECT_FALSE(m_db.GetNextForRender(id, job, preset, project, app, req, priority));
    EXPECT_EQ(id, u"untouched");
    EXPECT_EQ(priority, -7);

    ASSERT_TRUE(Add(u"low", 1));
    ASSERT_TRUE(Add(u"first5", 5));
    ASSERT_TRUE(Add(u"second5", 5));
    // An older time stamp wins over insertion order.
    Exec(m_file, "UPDATE QVTTableF SET timeStamp = '2000-01-01 00:00:00' WHERE encoderID = 'second5';");
    // Priority 5 puts both first5 and second5 ahead of low; between those two the stamp from 2000
    // decides for second5.
    ASSERT_TRUE(m_db.GetNextForRender(id, job, preset, project, app, req, priority));
    EXPECT_EQ(id, u"second5");
    EXPECT_EQ(priority, 5);
    // Handing out a request doesn't take it from the table: second5 is still listed, and only the
    // Remove below brings first5 to the front.
    std::vector<RequestStruct> all;
    ASSERT_TRUE(m_db.GetAll(all));
    EXPECT_EQ(Ids(all), (std::vector<String>{u"second5", u"first5", u"low"}));
    ASSERT_TRUE(m_db.Remove(u"second5"));
    ASSERT_TRUE(m_db.GetNextForRender(id, job, preset, project, app, req, priority));
    EXPECT_EQ(id, u"first5");
}

// Rows that share an identifier: Find refuses, setters change all, the getter reads the last.
TEST_F(RequestDBTest, DuplicateIdentifiers)
{
    ASSERT_TRUE(Add(u"dup", 1));
    ASSERT_TRUE(Add(u"dup", 2));
    RequestStruct r;
    r.jobID = u"kept";
    EXPECT_FALSE(m_db.Find(u"dup", r));
    EXPECT_EQ(r.jobID, u"kept");
    // The setter ignores ASCII case as well, so DUP reaches both rows.
    ASSERT_TRUE(m_db.SetStatus(u"DUP", 4));
    EXPECT_EQ(Query(m_file, "SELECT status FROM QVTTableF;"), (Rows{{"4"}, {"4"}}));
    // The rows now differ, 4 in the first and 9 in the second, so the value read tells which row
    // the getter ended on.
    Exec(m_file, "UPDATE QVTTableF SET status = 9 WHERE priority = 2;");
    int32_t status = 0;
    ASSERT_TRUE(m_db.GetStatus(u"dup", status));
    EXPECT_EQ(status, 9);
}

// The setters and getters of one request, and a write that matches nothing.
TEST_F(RequestDBTest, SettersAndGetters)
{
    ASSERT_TRUE(Add(u"enc", 1, u"App", u"J1"));
    EXPECT_TRUE(m_db.SetTargetFilePath(u"enc", u"/out/x.mov"));
    EXPECT_TRUE(m_db.SetRequesterParameters(u"enc", u"p=1"));
    EXPECT_TRUE(m_db.SetErrorString(u"enc", u"it's broken \u00e9"));
    EXPECT_TRUE(m_db.SetErrorCode(u"enc", -3));
    // An update that matches no row is still a success, so true from a setter doesn't prove that
    // the request exists.
    EXPECT_TRUE(m_db.SetErrorCode(u"nothing", 5));
    int32_t code = 0;
    String text = u"old";
    EXPECT_TRUE(m_db.GetErrorCode(u"enc", code));
    EXPECT_EQ(code, -3);
    EXPECT_TRUE(m_db.GetErrorString(u"enc", text));
    EXPECT_EQ(text, u"it's broken \u00e9");
    // Set back to a known text, since the getter also returns true without a row and only the
    // unchanged text gives that away.
    text = u"old";
    EXPECT_TRUE(m_db.GetErrorString(u"nothing", text));
    EXPECT_EQ(text, u"old");
    RequestStruct r;
    ASSERT_TRUE(m_db.FindByJobID(u"j1", r));
    EXPECT_EQ(r.targetPath, u"/out/x.mov");
    EXPECT_EQ(r.parameters, u"p=1");
    EXPECT_EQ(Kind(), 0);
}

// The filtered lists append to what the caller's list held.
TEST_F(RequestDBTest, ListsByStatusAndApplication)
{
    ASSERT_TRUE(Add(u"a", 1, u"Editor"));
    ASSERT_TRUE(Add(u"b", 2, u"Logger"));
    ASSERT_TRUE(Add(u"c", 3, u"editor"));
    ASSERT_TRUE(m_db.SetStatus(u"a", 3));
    ASSERT_TRUE(m_db.SetStatus(u"c", 3));
    std::vector<RequestStruct> list(1);
    list[0].encoderID = u"earlier";
    ASSERT_TRUE(m_db.GetAllByStatus(3, list));
    // Both matches have status 3, and c comes first by its priority 3 against 1. Request b still
    // has status 0 and is left out.
    EXPECT_EQ(Ids(list), (std::vector<String>{u"earlier", u"c", u"a"}));
    list.clear();
    ASSERT_TRUE(m_db.GetAllByApplication(u"EDITOR", list));
    EXPECT_EQ(Ids(list), (std::vector<String>{u"c", u"a"}));
}

// "%" and "_" in an identifier are plain characters: Remove("%") removes nothing.
TEST_F(RequestDBTest, WildcardsInIdentifiersAreLiteral)
{
    ASSERT_TRUE(Add(u"job1", 1, u"App%"));
    ASSERT_TRUE(Add(u"100%", 1, u"App"));
    ASSERT_TRUE(Add(u"a_b", 1));
    EXPECT_TRUE(m_db.Remove(u"%"));
    // As a pattern, job_ would match job1 and give it status 7; the loop below finds 0 everywhere.
    EXPECT_TRUE(m_db.SetStatus(u"job_", 7));
    std::vector<RequestStruct> list;
    ASSERT_TRUE(m_db.GetAll(list));
    EXPECT_EQ(list.size(), 3u);
    for (auto& r : list)
        EXPECT_EQ(r.status, 0) << N(r.encoderID);
    RequestStruct r;
    EXPECT_TRUE(m_db.Find(u"100%", r));
    EXPECT_TRUE(m_db.Find(u"A_B", r));
    EXPECT_FALSE(m_db.Find(u"a%", r));
    list.clear();
    // As a pattern, App% would also match the plain App of the other two requests.
    ASSERT_TRUE(m_db.GetAllByApplication(u"App%", list));
    EXPECT_EQ(Ids(list), (std::vector<String>{u"job1"}));
    ASSERT_TRUE(m_db.Remove(u"100%"));
    ASSERT_TRUE(m_db.RemoveAll());
    list.clear();
    ASSERT_TRUE(m_db.GetAll(list));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(IntegrityOk(m_file));
}

// A failed open reports kind 2 with the open's code; the kind stays 2 for the object's life.
TEST_F(TempFolderTest, RequestErrorKindIsSticky)
{
    QVTRequestDB db;
    // SQLite creates a missing file but not a missing folder, so this open has to fail.
    EXPECT_FALSE(db.Initialize(Path("missing/folder/r.db")));
    int32_t kind = 0, code = 0;
    db.GetDBErrorCode(kind);
    db.GetSQLiteErrorCode(code);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(code, SQLITE_CANTOPEN);
    EXPECT_FALSE(db.RemoveAll()); // closed
    ASSERT_TRUE(db.Initialize(Path("r.db")));
    EXPECT_TRUE(db.Insert(u"x", u"", u"", u"", u"", u"", u"", 0, u""));
    // Kind and code are not a pair from the same call: after the successful insert the code is
    // back at 0 beside a kind of 2.
    db.GetDBErrorCode(kind);
    db.GetSQLiteErrorCode(code);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(code, 0);
}

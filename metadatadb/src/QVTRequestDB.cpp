/*
 * Persists a queue of encoding requests in one SQLite table and hands them out by priority, then
 * age. Initialize opens the connection and creates the table if needed; calls that read or write
 * rows fail with SQLITE_MISUSE while m_db is null. Changes to existing requests by encoder ID go
 * through Write, single values come from ReadColumn, and whole rows come from ReadRows, which the
 * list, find and next-request calls share. Text keys are compared with LIKE and no column is
 * unique, so one key can reach several rows.
 */
#include "qelmetadatadb/QVTRequestDB.h"

#include "qelcore/String.h"
#include "qelmetadatadb/SQLHelpers.h"
#include "qelmetadatadb/SchemaNames.h"

#include "Statement.h"
#include "TextRules.h"

namespace qelmetadatadb {

namespace schema::request {
using zereviz::utility::AsciiToUTF16;
const String QVTTableF = AsciiToUTF16("QVTTableF");
const String encoderID = AsciiToUTF16("encoderID");
const String jobID = AsciiToUTF16("jobID");
const String presetPath = AsciiToUTF16("presetPath");
const String projectPath = AsciiToUTF16("projectPath");
const String projectRootID = AsciiToUTF16("projectRootID");
const String targetPath = AsciiToUTF16("targetPath");
const String application = AsciiToUTF16("application");
const String requester = AsciiToUTF16("requester");
const String parameters = AsciiToUTF16("parameters");
const String priority = AsciiToUTF16("priority");
const String status = AsciiToUTF16("status");
const String errorCode = AsciiToUTF16("errorCode");
const String errorString = AsciiToUTF16("errorString");
const String timeStamp = AsciiToUTF16("timeStamp");
} // namespace schema::request

using namespace schema::request;

namespace {

String CreationText()
{
    // The order of the columns is a contract with ReadRows, which selects * and reads by position:
    // these nine are 0 to 8, then priority 9, status 10, errorCode 11 and errorString 12. A column
    // inserted in between would shift what is read.
    const String* textColumns[] = {&encoderID,  &jobID,       &presetPath, &projectPath, &projectRootID,
                                   &targetPath, &application, &requester,  &parameters};
    // A table that already exists is kept as it is, so a changed column list here does not reach
    // older files.
    String sql = u"CREATE TABLE IF NOT EXISTS " + QVTTableF + u" (";
    for (auto* c : textColumns)
        sql += *c + u" text, ";
    sql += priority + u" int, " + status + u" int, " + errorCode + u" int, " + errorString + u" text, ";
    sql += timeStamp + u" DEFAULT CURRENT_TIMESTAMP);";
    return sql;
}

// Descending priority, then oldest first; the row id settles one second.
const String kServingOrder = u" ORDER BY priority DESC, timeStamp ASC, rowid ASC";

// The leading space lets the clause follow a table name or a SET list directly. It adds exactly
// one parameter, which has to be bound through EscapeLike to fit the ESCAPE character. The match
// ignores ASCII case by default.
String Matching(const String& column) { return u" WHERE " + column + u" LIKE ? ESCAPE '\\'"; }

} // namespace

QVTRequestDB::QVTRequestDB() = default;

// The class owns the raw connection handle, so destruction has to close it.
QVTRequestDB::~QVTRequestDB() { Terminate(); }

bool QVTRequestDB::Fail(int code)
{
    // Takes the message from the connection, so it must run before another SQLite call replaces
    // it. With no connection, the text comes from the code alone. The constant result allows
    // "return Fail(rc)".
    m_error.Record(m_db, code);
    return false;
}

bool QVTRequestDB::Initialize(const String& path)
{
    // Closes an earlier connection, so a second Initialize does not leak its handle.
    Terminate();
    // SQLite usually supplies a handle even when opening fails. It stays in m_db, so Fail can read
    // its message and Terminate can release it.
    int rc = sqlite3_open16(path.c_str(), &m_db);
    if (rc != SQLITE_OK)
        return Fail(rc);
    // A locked database is retried for up to about a second before SQLITE_BUSY comes back.
    rc = sqlite3_busy_timeout(m_db, 1000);
    if (rc != SQLITE_OK)
        return Fail(rc);
    rc = ExecuteSQLString(m_db, CreationText(), m_error.text);
    // The helper has already stored the message, so only code and kind are filled in here.
    m_error.code = rc;
    if (rc != SQLITE_OK) {
        m_error.kind = kErrorSQLite;
        return false;
    }
    return true;
}

void QVTRequestDB::Terminate()
{
    if (m_db) {
        sqlite3_close(m_db);
        // The null handle makes a repeated Terminate harmless and turns later calls into
        // SQLITE_MISUSE.
        m_db = nullptr;
    }
}

bool QVTRequestDB::Insert(const String& encoder, const String& job, const String& preset, const String& project,
                          const String& target, const String& app, const String& req, int32_t prio,
                          const String& rootID)
{
    if (!m_db)
        return Fail(SQLITE_MISUSE);
    // The nine parameters follow this column list, not the argument list: rootID comes last in the
    // signature but is bound as 5. A new request starts with status 0, errorCode 0 and 'No Error';
    // parameters stays NULL and timeStamp takes its default. An encoder ID already in the table
    // gets another row.
    String sql = u"INSERT INTO " + QVTTableF + u" (" + encoderID + u", " + jobID + u", " + presetPath + u", " +
                 projectPath + u", " + projectRootID + u", " + targetPath + u", " + application + u", " + requester +
                 u", " + priority + u", " + status + u", " + errorCode + u", " + errorString +
                 u") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 'No Error');";
    int rc = RunStatement(
        m_db, sql,
        [&](Statement& s) {
            s.Text(1, encoder).Text(2, job).Text(3, preset).Text(4, project).Text(5, rootID);
            s.Text(6, target).Text(7, app).Text(8, req).Int(9, prio);
        },
        m_error.text);
    m_error.code = rc;
    if (rc != SQLITE_OK) {
        m_error.kind = kErrorSQLite;
        return false;
    }
    return true;
}

// Shared by the updates and the delete. The SQL must place the new value, if there is one, before
// the key. No matching row is still a success, and several matching rows are all changed.
bool QVTRequestDB::Write(const String& sql, const String& key, const String* text, const int32_t* number)
{
    if (!m_db)
        return Fail(SQLITE_MISUSE);
    int rc = RunStatement(
        m_db, sql,
        [&](Statement& s) {
            // With a text or a number, the value takes parameter 1 and the key 2; with neither, as
            // in Remove, the key takes 1. Only the key is escaped, because the value is stored and
            // not used as a pattern.
            int i = 1;
            if (text)
                s.Text(i++, *text);
            if (number)
                s.Int(i++, *number);
            s.Text(i, EscapeLike(key));
        },
        m_error.text);
    m_error.code = rc;
    if (rc != SQLITE_OK) {
        m_error.kind = kErrorSQLite;
        return false;
    }
    return true;
}

bool QVTRequestDB::Remove(const String& encoder)
{
    return Write(u"DELETE FROM " + QVTTableF + Matching(encoderID) + u";", encoder, nullptr, nullptr);
}

bool QVTRequestDB::RemoveAll()
{
    if (!m_db)
        return Fail(SQLITE_MISUSE);
    int rc = ExecuteSQLString(m_db, u"DELETE FROM " + QVTTableF + u";", m_error.text);
    m_error.code = rc;
    if (rc != SQLITE_OK) {
        m_error.kind = kErrorSQLite;
        return false;
    }
    return true;
}

bool QVTRequestDB::SetTargetFilePath(const String& encoder, const String& path)
{
    // The null pointer tells Write that the statement has no number to bind; the two integer
    // setters leave out the text instead.
    return Write(u"UPDATE " + QVTTableF + u" SET " + targetPath + u" = ?" + Matching(encoderID) + u";", encoder, &path,
                 nullptr);
}

bool QVTRequestDB::SetRequesterParameters(const String& encoder, const String& text)
{
    return Write(u"UPDATE " + QVTTableF + u" SET " + parameters + u" = ?" + Matching(encoderID) + u";", encoder, &text,
                 nullptr);
}

bool QVTRequestDB::SetErrorString(const String& encoder, const String& text)
{
    return Write(u"UPDATE " + QVTTableF + u" SET " + errorString + u" = ?" + Matching(encoderID) + u";", encoder, &text,
                 nullptr);
}

bool QVTRequestDB::SetStatus(const String& encoder, int32_t value)
{
    return Write(u"UPDATE " + QVTTableF + u" SET " + status + u" = ?" + Matching(encoderID) + u";", encoder, nullptr,
                 &value);
}

bool QVTRequestDB::SetErrorCode(const String& encoder, int32_t value)
{
    return Write(u"UPDATE " + QVTTableF + u" SET " + errorCode + u" = ?" + Matching(encoderID) + u";", encoder, nullptr,
                 &value);
}

// Fills whichever output pointer is not null. If nothing matches, the outputs keep the caller's
// values and the result is still true, so success alone does not prove that the request exists.
bool QVTRequestDB::ReadColumn(const String& column, const String& encoder, int64_t* number, String* text)
{
    if (!m_db)
        return Fail(SQLITE_MISUSE);
    Statement s;
    int rc = s.Prepare(m_db, u"SELECT " + column + u" FROM " + QVTTableF + Matching(encoderID) + u" ORDER BY rowid;");
    if (rc != SQLITE_OK)
        return Fail(rc);
    s.Text(1, EscapeLike(encoder));
    // Each row overwrites the one before, so with duplicate encoder IDs the highest rowid decides.
    // A NULL text is skipped and leaves the output alone, while a NULL number reads as 0.
    for (;;) {
        rc = s.Step();
        if (rc != SQLITE_ROW)
            break;
        if (number)
            *number = sqlite3_column_int64(s.get(), 0);
        if (text) {
            bool isNull = false;
            String value = ColumnText16(s.get(), 0, &isNull);
            if (!isNull)
                *text = std::move(value);
        }
    }
    if (rc == SQLITE_ERROR)
        m_error.Record(m_db, rc);
    // Finalize repeats the error of the last step, so failures other than SQLITE_ERROR are also
    // caught here.
    rc = s.Finalize();
    if (!IsSuccess(rc))
        return Fail(rc);
    return true;
}

bool QVTRequestDB::GetStatus(const String& encoder, int32_t& value)
{
    // Starting from the caller's value keeps it unchanged when no row matches.
    int64_t v = value;
    bool ok = ReadColumn(status, encoder, &v, nullptr);
    value = int32_t(v);
    return ok;
}

bool QVTRequestDB::GetErrorCode(const String& encoder, int32_t& value)
{
    int64_t v = value;
    bool ok = ReadColumn(errorCode, encoder, &v, nullptr);
    value = int32_t(v);
    return ok;
}

bool QVTRequestDB::GetErrorString(const String& encoder, String& text)
{
    return ReadColumn(errorString, encoder, nullptr, &text);
}

// Appends matching requests to the list in serving order. The where text may hold at most one
// parameter, and both arguments bind to index 1, so a caller passes one of them or neither.
bool QVTRequestDB::ReadRows(const String& where, const String* textArg, const int32_t* intArg, bool firstOnly,
                            std::vector<RequestStruct>& list)
{
    if (!m_db)
        return Fail(SQLITE_MISUSE);
    Statement s;
    int rc = s.Prepare(m_db, u"SELECT * FROM " + QVTTableF + where + kServingOrder + (firstOnly ? u" LIMIT 1;" : u";"));
    if (rc != SQLITE_OK)
        return Fail(rc);
    if (textArg)
        s.Text(1, EscapeLike(*textArg));
    if (intArg)
        s.Int(1, *intArg);
    for (;;) {
        rc = s.Step();
        if (rc != SQLITE_ROW)
            break;
        RequestStruct r;
        // This array must list the fields in the order CreationText lists its text columns,
        // because the loop pairs them by position. NULL columns such as an unset parameters pass
        // through the same call.
        String* texts[] = {&r.encoderID,  &r.jobID,       &r.presetPath, &r.projectPath, &r.projectRootID,
                           &r.targetPath, &r.application, &r.requester,  &r.parameters};
        for (int i = 0; i < 9; ++i)
            *texts[i] = ColumnText16(s.get(), i);
        r.priority = int32_t(sqlite3_column_int64(s.get(), 9));
        r.status = int32_t(sqlite3_column_int64(s.get(), 10));
        r.errorCode = int32_t(sqlite3_column_int64(s.get(), 11));
        r.errorString = ColumnText16(s.get(), 12);
        // Rows read before a later failure stay in the list, so its contents count only if the
        // result is true.
        list.push_back(std::move(r));
    }
    if (rc == SQLITE_ERROR)
        m_error.Record(m_db, rc);
    rc = s.Finalize();
    if (!IsSuccess(rc))
        return Fail(rc);
    return true;
}

bool QVTRequestDB::GetAll(std::vector<RequestStruct>& list) { return ReadRows({}, nullptr, nullptr, false, list); }

bool QVTRequestDB::GetAllByStatus(int32_t value, std::vector<RequestStruct>& list)
{
    return ReadRows(u" WHERE " + status + u" = ?", nullptr, &value, false, list);
}

bool QVTRequestDB::GetAllByApplication(const String& app, std::vector<RequestStruct>& list)
{
    return ReadRows(Matching(application), &app, nullptr, false, list);
}

bool QVTRequestDB::FindOne(const String& column, const String& key, RequestStruct& request)
{
    std::vector<RequestStruct> found;
    // Exactly one match is required: with none or with two, the result is false and request is
    // untouched. False therefore does not always come with a recorded error.
    if (!ReadRows(Matching(column), &key, nullptr, false, found) || found.size() != 1)
        return false;
    request = std::move(found.front());
    return true;
}

bool QVTRequestDB::Find(const String& encoder, RequestStruct& request) { return FindOne(encoderID, encoder, request); }

bool QVTRequestDB::FindByJobID(const String& job, RequestStruct& request) { return FindOne(jobID, job, request); }

bool QVTRequestDB::GetNextForRender(String& encoder, String& job, String& preset, String& project, String& app,
                                    String& req, int32_t& prio)
{
    // Only reads the head of the queue. The same request comes back on the next call until it is
    // removed or another one sorts ahead of it. An empty queue gives false and leaves the outputs
    // alone.
    std::vector<RequestStruct> found;
    if (!ReadRows({}, nullptr, nullptr, true, found) || found.empty())
        return false;
    auto& r = found.front();
    encoder = r.encoderID;
    job = r.jobID;
    preset = r.presetPath;
    project = r.projectPath;
    app = r.application;
    req = r.requester;
    prio = r.priority;
    return true;
}

} // namespace qelmetadatadb

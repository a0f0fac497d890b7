/*
 * Stores face positions in SQLite: one table gives a text UID a row id, and a second holds
 * rectangles, angle and confidence per time under that id. Initialize has to succeed first; it
 * compares the stored schema version with kSchemaVersion to decide whether the contents are kept,
 * rebuilt or refused. AddFacePath then finds or creates the UID row and writes the faces in one
 * batch. Failures are kept in the shared m_error; FindUID and AddUID do not clear it on entry and
 * report success only while it holds no error.
 */
#include "qelmetadatadb/ContentAnalysisDB.h"

#include <cstdio>
#include <cstdlib>

#include "qelcore/String.h"
#include "qelmetadatadb/SQLHelpers.h"
#include "qelmetadatadb/SchemaNames.h"

#include "Statement.h"
#include "TextRules.h"

namespace qelmetadatadb {

namespace schema::content {
using zereviz::utility::AsciiToUTF16;
// These names go into both the CREATE TABLE text and the queries. Renaming one changes the stored
// layout, so kSchemaVersion has to rise with it: Initialize accepts a file of equal version
// without looking at its columns.
const String UIDTable = AsciiToUTF16("UIDTable");
const String UID = AsciiToUTF16("UID");
const String FacePathTable = AsciiToUTF16("FacePathTable");
const String FKuidRowID = AsciiToUTF16("FKuidRowID");
const String PathNumber = AsciiToUTF16("PathNumber");
const String Time = AsciiToUTF16("Time");
const String RectLeft = AsciiToUTF16("RectLeft");
const String RectTop = AsciiToUTF16("RectTop");
const String RectWidth = AsciiToUTF16("RectWidth");
const String RectHeight = AsciiToUTF16("RectHeight");
const String Angle = AsciiToUTF16("Angle");
const String Confidence = AsciiToUTF16("Confidence");
} // namespace schema::content

using namespace schema::content;

namespace {

// What the default formatting of a double (six significant digits) writes,
// read back.
double SixDigits(double value)
{
    // 1234.5678 becomes 1234.57 and 100.0001 becomes 100. Rounding before the bind matters for
    // Time, which is part of the unique key.
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return std::strtod(text, nullptr);
}

} // namespace

ContentAnalysisDB::ContentAnalysisDB() = default;

ContentAnalysisDB::~ContentAnalysisDB() = default;

bool ContentAnalysisDB::Initialize(const String& path)
{
    ClearError();
    if (!OpenConnection(path))
        return false;
    int rc = sqlite3_busy_timeout(m_db, 5000);
    if (rc != SQLITE_OK) {
        m_error.Record(m_db, rc);
        return false;
    }
    int32_t version = 0;
    // A version that cannot be read is no reason to drop what the file holds.
    if (!GetSchemaVersion(version))
        return false;
    // With kSchemaVersion at N, a file at N is used as it stands, N+1 is refused, and N-1 falls
    // through to the drop and create below, which discards its rows instead of converting them.
    if (version == kSchemaVersion)
        return true;
    if (version > kSchemaVersion) {
        // Written by a newer library: refused, and closed so nothing writes to it.
        m_error.Refuse(SQLITE_ERROR, u"schema version " + zereviz::utility::NumberToString(version) +
                                         u" is newer than " + zereviz::utility::NumberToString(kSchemaVersion));
        CloseConnection();
        return false;
    }
    return DropTables() && CreateTables();
}

void ContentAnalysisDB::Terminate() { CloseConnection(); }

bool ContentAnalysisDB::DropTables()
{
    ClearError();
    if (!m_db)
        return false;
    // VACUUM comes last, when the pages of both tables are free. SQLite rejects it inside an open
    // transaction, so this chain cannot be wrapped in one.
    return Execute(u"DROP TABLE IF EXISTS " + UIDTable + u";") &&
           Execute(u"DROP TABLE IF EXISTS " + FacePathTable + u";") && Execute(u"VACUUM;");
}

bool ContentAnalysisDB::CreateTables()
{
    ClearError();
    // The version is written last: if a CREATE fails, the file keeps its old version and the next
    // Initialize rebuilds it instead of accepting half a schema.
    return CreateUIDTable() && CreateFacePathTable() && SetSchemaVersion(kSchemaVersion);
}

bool ContentAnalysisDB::CreateUIDTable()
{
    if (!m_db)
        return false;
    return Execute(u"CREATE TABLE " + UIDTable + u" (" + UID + u" text, unique(" + UID + u"));");
}

bool ContentAnalysisDB::CreateFacePathTable()
{
    if (!m_db)
        return false;
    String sql = u"CREATE TABLE " + FacePathTable + u" (" + FKuidRowID + u" TEXT, " + PathNumber + u" INT, " + Time +
                 u" REAL, " + RectLeft + u" INT, " + RectTop + u" INT, " + RectWidth + u" INT, " + RectHeight +
                 u" INT, " + Angle + u" REAL, " + Confidence + u" REAL, UNIQUE(" + FKuidRowID + u", " + PathNumber +
                 u", " + Time + u"));";
    return Execute(sql);
}

bool ContentAnalysisDB::FindUID(const String& uid, int64_t& id)
{
    id = -1;
    if (!m_db)
        return RefuseClosed();
    int64_t value = -1;
    // LIKE ignores ASCII case by default, so "ABC" also finds "abc", although the unique
    // constraint tells them apart. The result goes to a separate variable so that id stays -1 on
    // failure.
    int rc = QueryInt(
        m_db, u"SELECT rowid FROM " + UIDTable + u" WHERE " + UID + u" LIKE ? ESCAPE '\\' ORDER BY rowid;",
        [&](Statement& s) { s.Text(1, EscapeLike(uid)); }, value, m_error.text);
    m_error.code = rc;
    if (CheckResult(rc) && rc == SQLITE_OK)
        id = value;
    return m_error.kind == kErrorNone;
}

bool ContentAnalysisDB::AddUID(const String& uid, int64_t& id)
{
    id = -1;
    if (!m_db)
        return RefuseClosed();
    int rc = RunStatement(
        m_db, u"INSERT INTO " + UIDTable + u" (" + UID + u") VALUES (?);", [&](Statement& s) { s.Text(1, uid); },
        m_error.text);
    m_error.code = rc;
    // SQLite reports the connection's latest insert, so the id is read before another statement
    // runs. A duplicate uid breaks the unique constraint and leaves id at -1.
    if (CheckResult(rc) && rc == SQLITE_OK)
        id = sqlite3_last_insert_rowid(m_db);
    return m_error.kind == kErrorNone;
}

bool ContentAnalysisDB::AddFacePath(const String& uid, int32_t pathNumber, const std::vector<Face>& faces)
{
    ClearError();
    int64_t id = -1;
    // This happens before the batch begins, so a new UID row remains even if the faces cannot be
    // stored.
    if (!FindUID(uid, id) || id == -1) {
        if (!AddUID(uid, id))
            return false;
    }
    const String sql = u"INSERT OR REPLACE INTO " + FacePathTable + u" (" + FKuidRowID + u", " + PathNumber + u", " +
                       Time + u", " + RectLeft + u", " + RectTop + u", " + RectWidth + u", " + RectHeight + u", " +
                       Angle + u", " + Confidence + u") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);";
    Batch batch(m_db, m_error);
    batch.Begin();
    for (const Face& f : faces) {
        // Row id, path number and rounded time form the unique key, and OR REPLACE lets a repeat
        // overwrite the older row.
        batch.Run(sql, [&](Statement& s) {
            s.Int64(1, id).Int(2, pathNumber).Double(3, SixDigits(f.Time));
            s.Int(4, f.RectLeft).Int(5, f.RectTop).Int(6, f.RectWidth).Int(7, f.RectHeight);
            s.Double(8, SixDigits(f.Angle)).Double(9, SixDigits(f.Confidence));
        });
    }
    return batch.Commit();
}

bool ContentAnalysisDB::GetAllRows(std::set<String>& uids)
{
    ClearError();
    if (!m_db)
        return RefuseClosed();
    int rc = ExecuteSQLQueryString(m_db, u"SELECT " + UID + u" FROM " + UIDTable + u";", uids, m_error.text);
    m_error.code = rc;
    CheckResult(rc);
    return m_error.kind == kErrorNone;
}

} // namespace qelmetadatadb

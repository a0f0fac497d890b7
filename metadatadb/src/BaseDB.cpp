/*
 * Owns the SQLite connection in m_db and keeps the outcome of calls in m_error for the stores
 * built on it. Fixed statements go through Execute, which stores the result code and returns a
 * bool, while CheckResult does the same for codes obtained elsewhere. Most calls need an open
 * connection and return false without one.
 */
#include "qelmetadatadb/BaseDB.h"

#include <climits>

#include "qelcore/String.h"
#include "qelmetadatadb/SQLHelpers.h"

#include "Statement.h"

namespace qelmetadatadb {

BaseDB::BaseDB() = default;

// Closes directly, because a virtual Terminate called from here would no longer reach a derived
// class.
BaseDB::~BaseDB() { CloseConnection(); }

bool BaseDB::OpenConnection(const String& path)
{
    CloseConnection(); // a second open must not leak the first connection
    int rc = sqlite3_open16(path.c_str(), &m_db);
    if (rc != SQLITE_OK) {
        // SQLite usually supplies a handle even when opening fails. It stays in m_db so that its
        // message can be read, and CloseConnection releases it later.
        m_error.Record(m_db, rc);
        return false;
    }
    return true;
}

void BaseDB::CloseConnection()
{
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

bool BaseDB::Initialize(const String& path)
{
    ClearError();
    return OpenConnection(path);
}

void BaseDB::Terminate() { CloseConnection(); }

bool BaseDB::RefuseClosed()
{
    m_error.Refuse(SQLITE_MISUSE, zereviz::utility::AsciiToUTF16(sqlite3_errstr(SQLITE_MISUSE)));
    return false;
}

bool BaseDB::Execute(const String& sql)
{
    int rc = ExecuteSQLString(m_db, sql, m_error.text);
    // Success updates only the code; the kind and text of an earlier failure stay until
    // ClearError.
    m_error.code = rc;
    if (rc != SQLITE_OK) {
        m_error.kind = kErrorSQLite;
        return false;
    }
    return true;
}

bool BaseDB::SetSynchronousMode(bool full)
{
    if (!m_db)
        return false;
    return Execute(full ? u"PRAGMA synchronous = FULL;" : u"PRAGMA synchronous = OFF;");
}

bool BaseDB::SetBusyTimeout(int32_t seconds)
{
    if (!m_db)
        return false;
    // Large values would overflow the milliseconds.
    int64_t ms = int64_t(seconds) * 1000;
    // 3,000,000 seconds, for example, make 3,000,000,000 ms, which is cut to 2,147,483,647.
    ms = std::min<int64_t>(std::max<int64_t>(ms, INT_MIN), INT_MAX);
    int rc = sqlite3_busy_timeout(m_db, int(ms));
    if (rc != SQLITE_OK) {
        m_error.Record(m_db, rc);
        return false;
    }
    return true;
}

void BaseDB::SetMemoryLimit(int32_t bytes) { sqlite3_soft_heap_limit64(bytes > 0 ? bytes : 0); }

void BaseDB::ClearMemoryLimit() { sqlite3_soft_heap_limit64(0); }

int64_t BaseDB::MemoryUsed() { return sqlite3_memory_used(); }

bool BaseDB::CheckResult(int code)
{
    if (IsSuccess(code))
        return true;
    m_error.Record(m_db, code);
    return false;
}

bool BaseDB::CreateVersionTable()
{
    if (!m_db)
        return false;
    if (!Execute(u"CREATE TABLE IF NOT EXISTS VersionTable (version int, unique(version));"))
        return false;
    // The unique version column keeps a repeated call from adding a second 0 row, and rows with
    // higher versions are left alone.
    return SetSchemaVersion(0);
}

bool BaseDB::SetSchemaVersion(int32_t version)
{
    if (!m_db)
        return false;
    return Execute(u"INSERT OR REPLACE INTO VersionTable VALUES (" + zereviz::utility::NumberToString(version) + u");");
}

bool BaseDB::GetSchemaVersion(int32_t& version)
{
    version = 0;
    if (!m_db)
        return false;
    // Creating the table first makes a new file read as version 0 instead of failing. The highest
    // row wins: with rows 0 and 7 the result is 7.
    if (!CreateVersionTable())
        return false;
    int64_t value = 0;
    int rc = ExecuteSQLQueryInt(m_db, u"SELECT version FROM VersionTable ORDER BY version DESC LIMIT 1;", value,
                                m_error.text);
    m_error.code = rc;
    if (rc == SQLITE_OK)
        version = int32_t(value);
    return CheckResult(rc);
}

} // namespace qelmetadatadb

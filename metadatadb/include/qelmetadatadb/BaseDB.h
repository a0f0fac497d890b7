// Base of the stores that own one SQLite connection: the connection, the error
// state, synchronous mode, busy timeout, SQLite's process-wide memory limit and
// the schema-version table.
#pragma once

#include <cstdint>

#include "qelmetadatadb/ErrorState.h"

namespace qelmetadatadb {

class BaseDB {
public:
    BaseDB();
    virtual ~BaseDB();
    BaseDB(const BaseDB&) = delete;
    BaseDB& operator=(const BaseDB&) = delete;

    // Opens (or creates) the file; no timeout, pragma or table.
    virtual bool Initialize(const String& path);
    virtual void Terminate();

    bool SetSynchronousMode(bool full);
    bool SetBusyTimeout(int32_t seconds);
    // Process-wide: limits every connection. 0 or less removes the limit.
    void SetMemoryLimit(int32_t bytes);
    void ClearMemoryLimit();
    int64_t MemoryUsed();

    void GetDBErrorCode(int32_t& kind) const { kind = m_error.kind; }
    void GetDBErrorString(String& text) const { text = m_error.text; }
    void GetSQLiteErrorCode(int32_t& code) const { code = m_error.code; }

    bool IsOpen() const { return m_db != nullptr; }

protected:
    void ClearError() { m_error.Clear(); }
    bool CheckResult(int code);
    bool CreateVersionTable();
    bool SetSchemaVersion(int32_t version);
    bool GetSchemaVersion(int32_t& version);
    // Opens the file into m_db (closing an earlier connection); records a failure.
    bool OpenConnection(const String& path);
    void CloseConnection();
    // Runs trusted SQL text; its result becomes the SQLite code, a failure kind 2.
    bool Execute(const String& sql);
    // Refuses a call on a closed store: kind 2 with SQLITE_MISUSE.
    bool RefuseClosed();

    sqlite3* m_db = nullptr;
    ErrorState m_error;
};

} // namespace qelmetadatadb

// Internal SQLite plumbing: a prepared statement that binds UTF-16 texts,
// retries busy steps, and a transaction that rolls back unless committed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "qelmetadatadb/ErrorState.h"

namespace qelmetadatadb {

namespace testing {
// Total time a busy step is retried before it fails (tests shorten it).
void SetBusyRetryLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds BusyRetryLimit();
} // namespace testing

// sqlite3_step, repeated with a short sleep while it answers SQLITE_BUSY, for
// at most the retry limit in total.
int StepRetryingBusy(sqlite3_stmt* statement);

inline bool IsSuccess(int code) { return code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE; }

String Message16(sqlite3* db); // sqlite3_errmsg16
String ColumnText16(sqlite3_stmt* s, int column, bool* isNull = nullptr);

class Statement {
public:
    Statement() = default;
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int Prepare(sqlite3* db, const String& sql);
    int Prepare(sqlite3* db, std::string_view utf8);
    sqlite3_stmt* get() const { return m_stmt; }

    // Binds by 1-based index; the first failing bind is reported by Step.
    Statement& Text(int index, const String& value);
    Statement& Text8(int index, std::string_view value);
    Statement& Int(int index, int32_t value);
    Statement& Int64(int index, int64_t value);
    Statement& Double(int index, double value);
    Statement& Blob(int index, const void* bytes, int count);

    // One step, busy steps repeated (reads).
    int Step();
    // One step, no retry (writes: a busy write fails like sqlite3_exec's).
    int StepOnce();
    int Reset();
    // Finalizes; returns sqlite3_finalize's result.
    int Finalize();

private:
    int Bound(int rc);

    sqlite3_stmt* m_stmt = nullptr;
    int m_bindError = SQLITE_OK;
};

using Binder = std::function<void(Statement&)>;

// One query, stepped to its end, handled as ExecuteSQLQueryInt/-String;
// values are bound by the binder.
int QueryInt(sqlite3* db, const String& sql, const Binder& bind, int64_t& value, String& errorText);
int QueryStrings(sqlite3* db, const String& sql, const Binder& bind, std::set<String>* set, std::vector<String>* vector,
                 String& errorText);
// Prepares, binds, steps once without retry and finalizes; the first failing
// code, else 0; errorText gets the message on failure.
int RunStatement(sqlite3* db, const String& sql, const Binder& bind, String& errorText);

// BEGIN ... COMMIT; rolled back when destroyed uncommitted.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : m_db(db) {}
    ~Transaction();
    int Begin();
    int Commit();
    void Rollback();

private:
    sqlite3* m_db;
    bool m_open = false;
};

// A batch: one transaction of statements; the first failure stops it, is
// recorded in the error state and rolls the transaction back.
class Batch {
public:
    Batch(sqlite3* db, ErrorState& error);
    bool Begin();
    // Runs a statement unless the batch already failed.
    bool Run(const String& sql, const Binder& bind = {});
    bool Commit();
    bool Ok() const { return m_ok; }
    bool Fail(int code);
    bool Fail(int code, const String& message);
    sqlite3* db() const { return m_db; }

private:
    sqlite3* m_db;
    ErrorState& m_error;
    Transaction m_transaction;
    bool m_ok = true;
};

// Writes the word-suffix rows of the non-empty words of the texts through one
// statement, each distinct word once.
bool AddWordSuffixes(Batch& batch, const String& table, const std::vector<String>& texts);

} // namespace qelmetadatadb

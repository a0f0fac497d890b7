/*
 * Wraps SQLite's C interface for the rest of the library: statements that are prepared, bound,
 * stepped and finalized, and transactions that undo themselves. A bind failure is stored in the
 * Statement and surfaces at the next step, so binds can be chained without checks. Reads go
 * through QueryRows, which waits out a busy database, while writes through RunStatement or Batch
 * step once and report busy at once. Batch ties a run of writes to one Transaction and an
 * ErrorState: its first failure records the error, rolls back and turns later Run and Commit calls
 * into no-ops that return false.
 */
#include "Statement.h"

#include <atomic>
#include <thread>
#include <unordered_set>

#include "qelcore/String.h"

#include "TextRules.h"

namespace qelmetadatadb {

namespace {
std::atomic<int64_t> g_busyRetryLimitMs{5000};
constexpr auto kBusySleep = std::chrono::milliseconds(5);
} // namespace

namespace testing {
void SetBusyRetryLimit(std::chrono::milliseconds limit) { g_busyRetryLimitMs = limit.count(); }
std::chrono::milliseconds BusyRetryLimit() { return std::chrono::milliseconds(g_busyRetryLimitMs.load()); }
} // namespace testing

int StepRetryingBusy(sqlite3_stmt* statement)
{
    // The deadline is fixed before the first step, so the limit covers the whole wait rather than
    // one attempt. Even with a limit of 0 the statement is stepped once.
    const auto deadline = std::chrono::steady_clock::now() + testing::BusyRetryLimit();
    for (;;) {
        int rc = sqlite3_step(statement);
        if (rc != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline)
            return rc;
        std::this_thread::sleep_for(kBusySleep);
    }
}

String Message16(sqlite3* db)
{
    auto* text = static_cast<const char16_t*>(sqlite3_errmsg16(db));
    return text ? String(text) : String();
}

String ColumnText16(sqlite3_stmt* s, int column, bool* isNull)
{
    // The text must be fetched before its byte count: this call converts the value to UTF-16, and
    // the count below then refers to that form. 10 bytes give 5 code units.
    auto* text = static_cast<const char16_t*>(sqlite3_column_text16(s, column));
    if (isNull)
        *isNull = text == nullptr;
    if (!text)
        return {};
    int bytes = sqlite3_column_bytes16(s, column);
    return String(text, size_t(bytes) / 2);
}

Statement::~Statement() { Finalize(); }

int Statement::Prepare(sqlite3* db, const String& sql) { return Prepare(db, zereviz::utility::UTF16to8(sql)); }

int Statement::Prepare(sqlite3* db, std::string_view utf8)
{
    // Lets one Statement be prepared again: the previous handle is released and an old bind error
    // cannot block the new statement.
    Finalize();
    m_bindError = SQLITE_OK;
    if (!db)
        return SQLITE_MISUSE;
    return sqlite3_prepare_v2(db, utf8.data(), int(utf8.size()), &m_stmt, nullptr);
}

int Statement::Bound(int rc)
{
    // Keeps the first failure; later binds in the chain cannot overwrite it, whether they succeed
    // or fail.
    if (rc != SQLITE_OK && m_bindError == SQLITE_OK)
        m_bindError = rc;
    return rc;
}

Statement& Statement::Text(int index, const String& value) { return Text8(index, zereviz::utility::UTF16to8(value)); }

Statement& Statement::Text8(int index, std::string_view value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. Text needs this, because the
    // UTF-8 string it passes is a temporary that is gone before the step.
    Bound(sqlite3_bind_text(m_stmt, index, value.data(), int(value.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::Int(int index, int32_t value)
{
    Bound(sqlite3_bind_int(m_stmt, index, value));
    return *this;
}

Statement& Statement::Int64(int index, int64_t value)
{
    Bound(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

Statement& Statement::Double(int index, double value)
{
    Bound(sqlite3_bind_double(m_stmt, index, value));
    return *this;
}

Statement& Statement::Blob(int index, const void* bytes, int count)
{
    // A zero-length blob is still a blob, not a null.
    if (count == 0)
        Bound(sqlite3_bind_zeroblob(m_stmt, index, 0));
    else
        Bound(sqlite3_bind_blob(m_stmt, index, bytes, count, SQLITE_TRANSIENT));
    return *this;
}

int Statement::Step()
{
    // A statement with a failed bind is not run at all; otherwise it would execute with that
    // parameter left NULL.
    if (m_bindError != SQLITE_OK)
        return m_bindError;
    return StepRetryingBusy(m_stmt);
}

int Statement::StepOnce()
{
    if (m_bindError != SQLITE_OK)
        return m_bindError;
    return sqlite3_step(m_stmt);
}

int Statement::Reset()
{
    m_bindError = SQLITE_OK;
    sqlite3_clear_bindings(m_stmt);
    // sqlite3_reset repeats the error of the previous run, so a non-zero result here speaks of
    // that run, not of the reset.
    return sqlite3_reset(m_stmt);
}

int Statement::Finalize()
{
    int rc = SQLITE_OK;
    if (m_stmt) {
        // Like sqlite3_reset, this reports the failure of the last step. With the handle set to
        // null, a second call, such as the destructor's, returns SQLITE_OK.
        rc = sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
    return rc;
}

namespace {
// Prepares, binds and steps one query to its end, handing each row to onRow.
int QueryRows(sqlite3* db, const String& sql, const Binder& bind, const std::function<void(Statement&)>& onRow,
              String& errorText)
{
    Statement s;
    int rc = s.Prepare(db, sql);
    if (rc != SQLITE_OK) {
        errorText = Message16(db);
        return rc;
    }
    if (bind)
        bind(s);
    int stepError = SQLITE_OK;
    for (;;) {
        rc = s.Step();
        if (rc == SQLITE_ROW) {
            onRow(s);
            continue;
        }
        if (rc != SQLITE_DONE)
            stepError = rc;
        break;
    }
    // Finalize returns a failed step's code again, so rc covers step errors and the stepError
    // branch is left for binds.
    rc = s.Finalize();
    if (IsSuccess(rc) && stepError != SQLITE_OK && !IsSuccess(stepError))
        rc = stepError; // a bind failure never reached sqlite3_step
    if (!IsSuccess(rc)) {
        errorText = Message16(db);
        return rc;
    }
    return SQLITE_OK;
}
} // namespace

int QueryInt(sqlite3* db, const String& sql, const Binder& bind, int64_t& value, String& errorText)
{
    // Without a row, value keeps what the caller put there; with several rows the last one wins.
    return QueryRows(
        db, sql, bind, [&](Statement& s) { value = sqlite3_column_int64(s.get(), 0); }, errorText);
}

int QueryStrings(sqlite3* db, const String& sql, const Binder& bind, std::set<String>* set, std::vector<String>* vector,
                 String& errorText)
{
    return QueryRows(
        db, sql, bind,
        [&](Statement& s) {
            bool isNull = false;
            String text = ColumnText16(s.get(), 0, &isNull);
            if (isNull)
                return;
            // The set takes a copy first so that the vector can take the original by move. The set
            // drops duplicates, the vector keeps them in row order.
            if (set && vector) {
                set->insert(text);
                vector->push_back(std::move(text));
            } else if (set) {
                set->insert(std::move(text));
            } else if (vector) {
                vector->push_back(std::move(text));
            }
        },
        errorText);
}

int RunStatement(sqlite3* db, const String& sql, const Binder& bind, String& errorText)
{
    Statement s;
    int rc = s.Prepare(db, sql);
    if (rc != SQLITE_OK) {
        errorText = Message16(db);
        return rc;
    }
    if (bind)
        bind(s);
    int stepRc = s.StepOnce();
    // SQLITE_ROW also counts as success; further rows are not fetched.
    if (!IsSuccess(stepRc)) {
        errorText = Message16(db);
        s.Finalize();
        return stepRc;
    }
    rc = s.Finalize();
    if (!IsSuccess(rc)) {
        errorText = Message16(db);
        return rc;
    }
    return SQLITE_OK;
}

Transaction::~Transaction()
{
    if (m_open)
        Rollback();
}

int Transaction::Begin()
{
    int rc = sqlite3_exec(m_db, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
    // Stays false when BEGIN fails, for instance inside a transaction that is already open, so the
    // destructor leaves that outer transaction alone.
    m_open = rc == SQLITE_OK;
    return rc;
}

int Transaction::Commit()
{
    int rc = sqlite3_exec(m_db, "COMMIT TRANSACTION;", nullptr, nullptr, nullptr);
    // A failed commit leaves m_open set, so the destructor still rolls back.
    if (rc == SQLITE_OK)
        m_open = false;
    return rc;
}

void Transaction::Rollback()
{
    // A failed statement may already have ended the transaction.
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK TRANSACTION;", nullptr, nullptr, nullptr);
    m_open = false;
}

Batch::Batch(sqlite3* db, ErrorState& error) : m_db(db), m_error(error), m_transaction(db) {}

bool Batch::Fail(int code) { return Fail(code, Message16(m_db)); }

bool Batch::Fail(int code, const String& message)
{
    // The message was read before this point, since the rollback below would replace the
    // connection's error. Returning false lets callers write "return Fail(rc)".
    if (m_ok) {
        m_error.Refuse(code, message);
        m_ok = false;
        m_transaction.Rollback();
    }
    return false;
}

bool Batch::Begin()
{
    // Handled without Fail, which would go on to roll back on a null connection.
    if (!m_db) {
        m_error.Refuse(SQLITE_MISUSE, zereviz::utility::AsciiToUTF16(sqlite3_errstr(SQLITE_MISUSE)));
        m_ok = false;
        return false;
    }
    int rc = m_transaction.Begin();
    return rc == SQLITE_OK ? true : Fail(rc);
}

bool Batch::Run(const String& sql, const Binder& bind)
{
    if (!m_ok)
        return false;
    Statement s;
    int rc = s.Prepare(m_db, sql);
    if (rc != SQLITE_OK)
        return Fail(rc);
    if (bind)
        bind(s);
    rc = s.StepOnce();
    if (!IsSuccess(rc)) {
        String message = Message16(m_db);
        s.Finalize(); // a failed statement must not outlive the rollback
        return Fail(rc, message);
    }
    rc = s.Finalize();
    return IsSuccess(rc) ? true : Fail(rc);
}

bool Batch::Commit()
{
    if (!m_ok)
        return false;
    int rc = m_transaction.Commit();
    if (rc != SQLITE_OK)
        return Fail(rc);
    m_error.code = SQLITE_OK;
    return true;
}

bool AddWordSuffixes(Batch& batch, const String& table, const std::vector<String>& texts)
{
    if (!batch.Ok())
        return false;
    std::unordered_set<String> seen;
    Statement s;
    bool prepared = false;
    for (auto& text : texts) {
        for (auto& word : Words(text)) {
            // The same word writes the same rows again: once is enough.
            if (!seen.insert(word).second)
                continue;
            // Prepared at the first word, so texts without words succeed without touching the
            // table.
            if (!prepared) {
                String sql = u"INSERT OR REPLACE INTO " + QuoteIdentifier(table) +
                             u" (suffix, suffixIsFullWord, word) VALUES (?, ?, ?);";
                int rc = s.Prepare(batch.db(), sql);
                if (rc != SQLITE_OK)
                    return batch.Fail(rc);
                prepared = true;
            }
            auto word8 = zereviz::utility::UTF16to8(word);
            // The word "cat" writes "cat" with flag 1, then "at" and "t" with flag 0, each with
            // "cat" in the word column.
            for (size_t k = 0; k < word.size(); ++k) {
                // SQLite refuses new bindings on a statement that has been stepped and not reset.
                s.Reset();
                s.Text(1, word.substr(k)).Int(2, k == 0 ? 1 : 0).Text8(3, word8);
                int rc = s.StepOnce();
                if (!IsSuccess(rc)) {
                    String message = Message16(batch.db());
                    s.Finalize();
                    return batch.Fail(rc, message);
                }
            }
        }
    }
    return true;
}

} // namespace qelmetadatadb

/*
 * Wraps the SQLite C API for the database classes: it runs UTF-16 SQL text, builds the index
 * tables and reads back column names. The table helpers take a connection and an error text and
 * return an SQLite result code; a successful call can leave an older text in place, so callers go
 * by the code. ErrorState turns such results into a kind, code and message. No helper opens a
 * transaction, so callers can group several in one, apart from Vacuum.
 */
#include "qelmetadatadb/SQLHelpers.h"

#include "qelcore/String.h"
#include "qelmetadatadb/QVTRequestDB.h"

#include "Statement.h"
#include "TextRules.h"

namespace qelmetadatadb {

using zereviz::utility::AsciiToUTF16;
using zereviz::utility::UTF16to8;

void ErrorState::Clear()
{
    kind = kErrorNone;
    text.clear();
    code = 0;
}

void ErrorState::Record(sqlite3* db, int resultCode)
{
    kind = kErrorSQLite;
    code = resultCode;
    // The connection's message is more specific than the code but describes its latest call, so
    // Record belongs directly after the failure. A null connection gets the general text for the
    // code.
    text = db ? Message16(db) : AsciiToUTF16(sqlite3_errstr(resultCode));
}

void ErrorState::Refuse(int resultCode, const String& message)
{
    // For failures found before SQLite is asked: the connection would have no matching message, so
    // the caller supplies it.
    kind = kErrorSQLite;
    code = resultCode;
    text = message;
}

namespace {

int Misuse(String& errorText)
{
    errorText = AsciiToUTF16(sqlite3_errstr(SQLITE_MISUSE));
    return SQLITE_MISUSE;
}

String JoinQuoted(const std::vector<String>& columns, char16_t quote)
{
    // With a single quote, a and b become 'a', 'b'. Names are copied unchanged, so they must not
    // contain the quote character.
    String out;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i)
            out += u", ";
        out += quote;
        out += columns[i];
        out += quote;
    }
    return out;
}

} // namespace

sqlite3* OpenDB(const String& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open16(path.c_str(), &db) != SQLITE_OK) {
        // A failed open can still allocate a handle, which has to be closed; closing a null one
        // does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

void CloseDB(sqlite3* db)
{
    if (db)
        sqlite3_close(db);
}

int ExecuteSQLString(sqlite3* db, const String& sql, String& errorText)
{
    if (!db)
        return Misuse(errorText);
    char* message = nullptr;
    // sqlite3_exec runs several statements separated by semicolons, which CreateWordSuffixTable
    // relies on. SQLite's own message only signals the failure; the text is read from the
    // connection as UTF-16, and the message is then freed.
    int rc = sqlite3_exec(db, UTF16to8(sql).c_str(), nullptr, nullptr, &message);
    if (message || rc != SQLITE_OK)
        errorText = Message16(db);
    sqlite3_free(message);
    return rc;
}

int ExecuteSQLQueryInt(sqlite3* db, const String& sql, int64_t& value, String& errorText)
{
    if (!db)
        return Misuse(errorText);
    // The empty braces mean that the SQL has no parameters to bind.
    return QueryInt(db, sql, {}, value, errorText);
}

int ExecuteSQLQueryString(sqlite3* db, const String& sql, std::set<String>& values, String& errorText)
{
    if (!db)
        return Misuse(errorText);
    // The set drops duplicates and row order; the vector overload below keeps both.
    return QueryStrings(db, sql, {}, &values, nullptr, errorText);
}

int ExecuteSQLQueryString(sqlite3* db, const String& sql, std::vector<String>& values, String& errorText)
{
    if (!db)
        return Misuse(errorText);
    return QueryStrings(db, sql, {}, nullptr, &values, errorText);
}

int64_t MemoryUsed() { return sqlite3_memory_used(); }

void UnitTest() { QVTRequestDB store; }

int DropTable(sqlite3* db, const String& table, String& errorText)
{
    return ExecuteSQLString(db, u"DROP TABLE IF EXISTS " + table + u";", errorText);
}

// VACUUM fails inside a transaction. It may also renumber the rowids of tables without an INTEGER
// PRIMARY KEY, such as the UID tables, so MetadataDB runs it only after its tables are dropped.
int Vacuum(sqlite3* db, String& errorText) { return ExecuteSQLString(db, u"VACUUM;", errorText); }

int CreateUIDTable(sqlite3* db, const String& table, String& errorText)
{
    // The column name must equal the UID constant that MetadataDB puts in its queries. The
    // implicit rowid serves as the link to docid.
    return ExecuteSQLString(db, u"CREATE TABLE " + table + u" (UID text);", errorText);
}

String MakeFTS3TableText(const String& table, const std::vector<String>& columns)
{
    // Table T with columns a and b gives CREATE VIRTUAL TABLE T USING FTS3('a', 'b');
    return u"CREATE VIRTUAL TABLE " + table + u" USING FTS3(" + JoinQuoted(columns, u'\'') + u");";
}

int CreateFTS3Table(sqlite3* db, const String& table, const std::vector<String>& columns, String& errorText)
{
    return ExecuteSQLString(db, MakeFTS3TableText(table, columns), errorText);
}

int CreateTempTable(sqlite3* db, const String& table, const std::vector<String>& columns, String& errorText)
{
    if (!db)
        return Misuse(errorText);
    String sql = u"CREATE TEMP TABLE " + table + u" (";
    for (size_t i = 0; i < columns.size(); ++i) {
        // Refused before any SQL runs, so the database is unchanged.
        if (columns[i].empty()) {
            errorText = u"empty column name";
            return SQLITE_ERROR;
        }
        if (i)
            sql += u", ";
        sql += QuoteIdentifier(columns[i]) + u" text";
    }
    sql += u");";
    char* message = nullptr;
    int rc = sqlite3_exec(db, UTF16to8(sql).c_str(), nullptr, nullptr, &message);
    if (message || rc != SQLITE_OK)
        errorText = Message16(db);
    sqlite3_free(message);
    return rc;
}

int CreateWordSuffixTable(sqlite3* db, const String& table, bool withIndex, String& errorText)
{
    // The unique constraint blocks duplicate suffix rows through an index of its own, which
    // remains when the named index is dropped to pause indexing.
    String sql = u"CREATE TABLE " + table +
                 u" (suffix text, suffixIsFullWord integer, word text, unique(suffix, suffixIsFullWord, word));";
    if (withIndex)
        sql += u" CREATE INDEX " + table + u"_index ON " + table + u"(suffix, suffixIsFullWord, word);";
    return ExecuteSQLString(db, sql, errorText);
}

int CreateWordSuffixIndex(sqlite3* db, const String& table, String& errorText)
{
    // IF NOT EXISTS matters for ResumeIndexing with reset, which can arrive while the index is
    // still there.
    return ExecuteSQLString(
        db, u"CREATE INDEX IF NOT EXISTS " + table + u"_index ON " + table + u"(suffix, suffixIsFullWord, word);",
        errorText);
}

int DropWordSuffixIndex(sqlite3* db, const String& table, String& errorText)
{
    return ExecuteSQLString(db, u"DROP INDEX IF EXISTS " + table + u"_index;", errorText);
}

int ReadTableColumns(sqlite3* db, const String& table, std::vector<String>& names, String& errorText)
{
    if (!db)
        return Misuse(errorText);
    Statement s;
    if (s.Prepare(db, u"SELECT * FROM " + table + u" LIMIT 1;") != SQLITE_OK)
        return SQLITE_OK; // no such table: no columns
    // Stepping once makes SQLite read the table, so a lock shows up here. An empty table returns
    // SQLITE_DONE and still has its column names.
    int rc = s.Step();
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
        for (int i = 0;; ++i) {
            // SQLite returns null past the last column, which ends the loop. The name belongs to
            // the statement and is copied before that goes away.
            auto* name = static_cast<const char16_t*>(sqlite3_column_name16(s.get(), i));
            if (!name)
                break;
            names.emplace_back(name);
        }
        return SQLITE_OK;
    }
    // Still busy after the retries: say so, or a caller would take a table
    // it could not read for a missing one.
    if (rc == SQLITE_ERROR || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        errorText = Message16(db);
        return rc;
    }
    return SQLITE_OK;
}

String QuoteSQLText(const String& text)
{
    if (text.empty())
        return {};
    // %q doubles single quotes without adding outer ones: it's becomes it''s, and the caller
    // writes the surrounding quotes.
    char* quoted = sqlite3_mprintf("%q", UTF16to8(text).c_str());
    if (!quoted)
        return {}; // out of memory: never hand back the unquoted text
    String out = zereviz::utility::UTF8to16(quoted);
    sqlite3_free(quoted);
    return out;
}

} // namespace qelmetadatadb

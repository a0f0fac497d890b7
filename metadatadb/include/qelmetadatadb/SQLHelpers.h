// Exported free functions over one SQLite connection: open and close, run SQL
// text, read one column of a query, and the statements that create and drop
// the stores' tables.
//
// The functions that take SQL text run it as it stands: pass only SQL the
// program wrote itself, never text that came from outside (values belong in
// bound parameters, which the stores use throughout).
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "qelmetadatadb/ErrorState.h"

namespace qelmetadatadb {

// A connection on a UTF-16 path (the file is created when missing); null on
// failure. No busy timeout is set.
sqlite3* OpenDB(const String& path);
void CloseDB(sqlite3* db);

// Runs every statement of trusted SQL text; stops at the first failing one.
// errorText receives the connection's message on failure only.
int ExecuteSQLString(sqlite3* db, const String& sql, String& errorText);

// Runs one trusted query; value gets column 0 of each row (the last row wins,
// untouched when there is none).
int ExecuteSQLQueryInt(sqlite3* db, const String& sql, int64_t& value, String& errorText);
// Column 0 of every row as text (null values skipped), added to the output,
// which is not emptied first.
int ExecuteSQLQueryString(sqlite3* db, const String& sql, std::set<String>& values, String& errorText);
int ExecuteSQLQueryString(sqlite3* db, const String& sql, std::vector<String>& values, String& errorText);

// Bytes SQLite holds in the whole process.
int64_t MemoryUsed();

// Constructs and destroys a request store without opening a database.
void UnitTest();

// Statement functions. Table and column names are the stores' own constants
// and names made by MakeColumnName; they are placed into the text as given.
int DropTable(sqlite3* db, const String& table, String& errorText);
int Vacuum(sqlite3* db, String& errorText);
int CreateUIDTable(sqlite3* db, const String& table, String& errorText);
String MakeFTS3TableText(const String& table, const std::vector<String>& columns);
int CreateFTS3Table(sqlite3* db, const String& table, const std::vector<String>& columns, String& errorText);
// Column names are quoted; an empty column name is refused (SQLITE_ERROR).
int CreateTempTable(sqlite3* db, const String& table, const std::vector<String>& columns, String& errorText);
int CreateWordSuffixTable(sqlite3* db, const String& table, bool withIndex, String& errorText);
int CreateWordSuffixIndex(sqlite3* db, const String& table, String& errorText);
int DropWordSuffixIndex(sqlite3* db, const String& table, String& errorText);
// Column names of a table in table order; a missing table gives none and 0.
int ReadTableColumns(sqlite3* db, const String& table, std::vector<String>& names, String& errorText);
// The text with every single quote doubled.
String QuoteSQLText(const String& text);

} // namespace qelmetadatadb

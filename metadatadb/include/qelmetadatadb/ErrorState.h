// The error state every store of the library keeps: what kind of failure
// happened last, SQLite's result code and the connection's message.
#pragma once

#include <cstdint>

#include "qelcore/String.h"

struct sqlite3;

namespace qelmetadatadb {

using String = zereviz::UTF16String;

enum ErrorKind : int32_t {
    kErrorNone = 0,
    kErrorSQLite = 2,      // an SQLite call failed (or the library refused one)
    kErrorEmptySearch = 5, // a search was asked with an empty text
};

struct ErrorState {
    int32_t kind = kErrorNone;
    String text;
    int32_t code = 0;

    void Clear();
    // kind 2, the code, and the connection's current message.
    void Record(sqlite3* db, int resultCode);
    // kind 2 with a text of the library's own, for calls it refuses.
    void Refuse(int resultCode, const String& message);
};

} // namespace qelmetadatadb

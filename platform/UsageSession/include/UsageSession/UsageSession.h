// The usage-logging library's three functions.
#pragma once

#include <cstdint>

extern "C" {

// Texts are 8-bit and may be null; the two trailing words are 0.
int32_t UTLogEvent(int32_t log, const char* category, const char* name, const char* detail, int32_t reserved1,
                   int32_t reserved2);
// Writes the new group's identifier to `group` (left as it was when no
// group is made).
int32_t UTNewDataGroup(int32_t log, const char* category, const char* name, const char* detail, int32_t* group,
                       int32_t reserved1, int32_t reserved2);
int32_t UTAddToGroup(int32_t log, int32_t group, const char* key, const char* value);

typedef decltype(&UTLogEvent) UTLogEventProc;
typedef decltype(&UTNewDataGroup) UTNewDataGroupProc;
typedef decltype(&UTAddToGroup) UTAddToGroupProc;
}

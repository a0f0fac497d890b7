// The legacy time record in which legacy plug-ins express rates and
// positions, and the plug-in ID record.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

// A rate of scale / sampleSize frames per second; positions are frame
// numbers times sampleSize.
typedef struct TDB_TimeRecord {
    int32_t value;
    uint32_t scale;
    int32_t sampleSize;
} TDB_TimeRecord;

// A GUID as 36 ASCII characters and a terminating zero in its first 37 bytes.
typedef struct cwlPluginID {
    char id[37];
} cwlPluginID;

} // extern "C"

static_assert(sizeof(TDB_TimeRecord) == 12 && offsetof(TDB_TimeRecord, scale) == 4 &&
                  offsetof(TDB_TimeRecord, sampleSize) == 8,
              "TDB_TimeRecord layout");
static_assert(sizeof(cwlPluginID) == 37, "cwlPluginID layout");

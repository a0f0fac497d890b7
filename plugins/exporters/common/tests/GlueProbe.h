// What the glue's probe exporter reports back to its tests.
#pragma once

#include <cstdint>

#include "sdk/Exporter.h"

inline constexpr uint32_t kProbeThrowStandard = 0x54485253; // 'THRS'
inline constexpr uint32_t kProbeThrowUnknown = 0x54485255;  // 'THRU'

struct GlueProbeReport {
    const void* suites[12]; // in the module's member order
    exportStdParms* stdParms;
    int64_t startTime;
    int64_t endTime;
    int32_t groupIndex;
    bool hasHandler;
    bool registered;
};

// What the processor offers.
#pragma once

#include <cstdint>

namespace QDR::SystemInfo {

bool ProcessorSupportsMMX();
bool ProcessorSupportsSSE();
bool ProcessorSupportsSSE2();
bool ProcessorSupportsSSE3();
// Processors this process may run on; at least 1.
uint32_t GetCPUCount();

// The id of the running process.
uint32_t GetCurrentProcessId();

// A moment (seconds since 1970-01-01 UTC) in the user's local time zone.
struct LocalTime {
    int32_t year = 0;  // e.g. 2024
    int32_t month = 0; // 1 to 12
    int32_t day = 0;   // 1 to 31
    int32_t hour = 0, minute = 0, second = 0;
};
bool ToLocalTime(int64_t secondsSince1970, LocalTime& out);

} // namespace QDR::SystemInfo

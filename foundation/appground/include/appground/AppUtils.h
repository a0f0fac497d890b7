// Durations as hours, minutes and seconds, and the times of files.
#pragma once

#include <cstdint>

#include "qelcore/String.h"

namespace QVT::foundation::AppUtils {

// Whole hours, minutes and seconds of a duration; the fraction is dropped.
void SecondsToHHMMSS(double& seconds, double& hours, double& minutes, double& secs);
// "hh:mm:ss", each part at least two digits ("100:00:00" past 99 hours).
zereviz::UTF16String SecondsToHHMMSSString(double& seconds, double& hours, double& minutes, double& secs);

namespace FileUtils {

// A file time in Coordinated Universal Time.
struct DateTime {
    int32_t kind = 0;
    uint8_t day = 0;
    uint8_t month = 0;
    int32_t year = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    int32_t milliseconds = 0;
};

inline constexpr int32_t kFileTimeFailed = int32_t(0xA00F0001);
// The kind these functions give: a UTC time.
inline constexpr int32_t kDateTimeKindUTC = 2;

// 0 and the record filled, or kFileTimeFailed with the record untouched.
// Folders work too. The file systems here keep no creation time that the
// platform layer reaches, so the creation time is the last-write time.
int32_t GetCreationTime(const zereviz::UTF16String& path, DateTime* out);
int32_t GetModificationTime(const zereviz::UTF16String& path, DateTime* out);

// Splits 100-ns ticks since 1601-01-01 UTC into the record.
void TicksToDateTime(int64_t ticks, DateTime& out);

} // namespace FileUtils
} // namespace QVT::foundation::AppUtils

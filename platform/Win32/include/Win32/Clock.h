// The system clock of the messaging library, read through one function that
// tests can shift, so time-out rules are tested without waiting.
#pragma once

#include <cstdint>

namespace Win32 {

// The system time in 100-nanosecond units since 1601 (as the file time is
// counted), plus the test shift.
uint64_t GetSystemTimeAsFileTime();
// Tests: add `milliseconds` to every later reading (may be negative).
void ShiftClockForTesting(int64_t milliseconds);
// Tests: stop the clock at `millisecondsSince1970` (the shift still adds).
void FreezeClockForTesting(int64_t millisecondsSince1970);
// Tests: back to the real, running clock without shift.
void ResetClockForTesting();

} // namespace Win32

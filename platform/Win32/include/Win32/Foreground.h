// Letting another process bring its window to the front. This platform has
// no window system, so the permission is only recorded.
#pragma once

#include <cstdint>
#include <vector>

namespace Win32 {

// Always succeeds here.
bool AllowSetForegroundWindow(uint32_t processId);

namespace testing {
// The process IDs given to AllowSetForegroundWindow, in order.
std::vector<uint32_t> ForegroundAllowances();
} // namespace testing

} // namespace Win32

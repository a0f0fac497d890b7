// Processes in their POSIX form.
#pragma once

#include <cstdint>

namespace Win32 {

// The process exists and is not a zombie.
bool IsProcessAlive(uint32_t processId);

}  // namespace Win32

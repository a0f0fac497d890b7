// Starting a program with an argument vector, shared by the process
// functions of this library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Win32 {

// Starts `args[0]` with exactly `args`, in `folder` (none: the current
// one), in a session of its own, with the standard streams on /dev/null and
// no other descriptor; reaped by a detached thread when it ends.
bool Spawn(const std::vector<std::string>& args, const std::string& folder, uint32_t& processId);

}  // namespace Win32

// Mounted volumes in their POSIX form: the mount table of procfs stands for
// the logical drives and their mounted state.
#pragma once

#include <string>
#include <vector>

namespace Win32 {

// The mount points of the mount table ("/proc/self/mounts"), in the table's
// order, pseudo file systems (proc, sysfs, cgroups, devpts, ...) left out;
// octal escapes ("\040") decoded.
std::vector<std::string> ListMountPoints();
// Whether the mount point is listed in the table.
bool IsVolumeMounted(const std::string& mountPoint);

namespace testing {
// For tests: read this text as the mount table (null: the real one again).
void SetMountTableForTesting(const std::string* text);
} // namespace testing

} // namespace Win32

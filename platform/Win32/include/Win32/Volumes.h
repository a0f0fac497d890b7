// Mounted volumes in their POSIX form: the mount table of procfs stands for
// the logical drives and their mounted state.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Win32 {

// The mount points of the mount table ("/proc/self/mounts"), in the table's
// order, pseudo file systems (proc, sysfs, cgroups, devpts, ...) left out;
// octal escapes ("\040") decoded.
std::vector<std::string> ListMountPoints();
// Whether the mount point is listed in the table.
bool IsVolumeMounted(const std::string& mountPoint);

// The drive-type query in its POSIX form: a POSIX path has no drive part,
// so the folder's own mount is classified from "/proc/self/mountinfo" (the
// mount with the longest mount point holding the folder). File system
// "iso9660" or "udf" is a CD or DVD drive; a block device whose sysfs
// "removable" flag (its own, else its disk's) is 1 is a removable drive;
// other mounts are fixed. No mount holding the folder: no root folder.
enum class DriveType : int32_t {
    Unknown = 0,
    NoRootFolder = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CDROM = 5,
    RAMDisk = 6,
};
struct FolderDrive {
    DriveType type = DriveType::NoRootFolder;
    // The mount is read-only ("ro" among its options).
    bool readOnly = false;
    std::string mountPoint;
};
FolderDrive GetFolderDrive(const std::string& folder);

namespace testing {
// For tests: read this text as the mount table (null: the real one again).
void SetMountTableForTesting(const std::string* text);
// For tests: this text as the mount-info table, and the removable flags by
// device number ("major:minor"); null: the real ones again.
void SetMountInfoForTesting(const std::string* text, const std::map<std::string, bool>* removable);
} // namespace testing

} // namespace Win32

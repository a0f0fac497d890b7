// Folders: creation, listing and the writeable test; the registry of the
// system's named folders; and disk queries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QDR/Exceptions.h"
#include "QDR/QDRUnknown.h"
#include "qelcore/String.h"

namespace QDR {

// Raised when a path given as a folder is not one.
enum DirectoryError { eNotADirectoryPath = 1 };

class NotADirectoryException : public Exception {
public:
    explicit NotADirectoryException(const zereviz::UTF16String& path);
    DirectoryError GetError() const { return eNotADirectoryPath; }
};

class Directory {
public:
    // Throws NotADirectoryException when the path is not an existing folder.
    explicit Directory(const zereviz::UTF16String& path);
    static Directory ConstructDirectory(const zereviz::UTF16String& path) { return Directory(path); }

    // The folder's path with a trailing separator.
    const zereviz::UTF16String& GetPath() const { return mPath; }
    // Whether this process may create files in the folder.
    bool IsWriteable() const;
    // Full paths of the files in the folder (sub-folders too when
    // recursive), sorted by name within each folder; at most maxCount
    // (0: no limit).
    std::vector<zereviz::UTF16String> GetContainedFilePaths(bool recursive = false, size_t maxCount = 0) const;
    std::vector<zereviz::UTF16String> GetContainedDirectoryPaths() const;

    // Creates the folder (and the folders above it when recursive): 0 when
    // made or already there, negative on failure.
    static Result CreateOnDisk(const zereviz::UTF16String& path, bool recursive = true);

private:
    zereviz::UTF16String mPath;
};

// Named folders of the system ("application", "plugins.localized", ...),
// each with a default under the core library's folders; the host or a test
// may set any of them.
namespace DirectoryRegistry {
// The folder with a trailing separator; empty for a name not known.
zereviz::UTF16String FindDirectory(const zereviz::UTF16String& name);
// Sets a folder (an empty path restores its default).
void RegisterDirectory(const zereviz::UTF16String& name, const zereviz::UTF16String& path);
void ResetDirectories();
} // namespace DirectoryRegistry

namespace DiskUtils {
// Free bytes for this user on the volume holding the path (or its nearest
// existing folder); negative on failure.
Result GetFreeSpaceFromPath(const zereviz::UTF16String& path, uint64_t& freeBytes);
// The largest file the volume can hold; negative on failure.
Result GetMaxFileSize(const zereviz::UTF16String& path, uint64_t& maxSize);
// For tests: every GetMaxFileSize answers `maxSize` until the reset.
void SetMaxFileSizeForTesting(uint64_t maxSize);
void ResetMaxFileSizeForTesting();
// The logical block size of the volume's device (a power of two, at least
// 512): the unit unbuffered writes must keep to. 512 where it cannot be
// learned (no block device behind the volume, as on tmpfs).
uint32_t GetEfficientDiskBufferSizeFromPath(const zereviz::UTF16String& path);
// "512 bytes", "1.5 KB", "2.25 GB": binary units, two decimals at most.
zereviz::UTF16String MakeDiskSpaceString(uint64_t bytes);
} // namespace DiskUtils

} // namespace QDR

// Folders, libraries, the clock and the library's start: the foundation's
// reach into the operating system.
#pragma once

#include <string>
#include <vector>

#include "qvtfoundation/StringUtils.h"
#include "qvtfoundation/Types.h"

namespace Pelorin {

class IVServicesManager;

namespace FileUtils {

// A folder named by its full path.
class Folder {
public:
    // A new folder object (the caller deletes it); null for a null path.
    static Folder* CreateFolderObject(const VUnicode* path);

    // The regular files directly in the folder whose name ends exactly in
    // `extension` (letter case counts) and, when `nameFilter` is neither
    // null nor empty, begins with it; full paths, sorted by name. `flags`
    // is reserved (0). A folder that cannot be read lists nothing.
    VResult GetDynamicLoadObjects(const VUnicode* extension, const VUnicode* nameFilter, std::vector<VWString>& out,
                                  VUInt32 flags) const;

    const VWString& GetPath() const { return mPath; }

private:
    explicit Folder(VWString path) : mPath(std::move(path)) {}
    VWString mPath;
};

} // namespace FileUtils

// Loads a library by its absolute path, resolving every symbol now and
// keeping them local to it. A relative path, a missing file or a file that
// is not a library answers null. `reserved` and `flags` are not used.
void* QVTLoadLibraryW(const VUnicode* path, void* reserved, VUInt32 flags);
// The address of an exported symbol, or null.
void* QVTGetProcAddress(void* library, const char* name);
// Unloads a library from QVTLoadLibraryW; kVErrNullPointer for null.
VResult QVTUnloadLibrary(void* library);

namespace TimeUtils {

// A calendar time in UTC.
struct VSystemTime {
    std::uint16_t year;        // e.g. 2026
    std::uint16_t month;       // 1 to 12
    std::uint16_t dayOfWeek;   // 0 Sunday to 6 Saturday
    std::uint16_t day;         // 1 to 31
    std::uint16_t hour;        // 0 to 23
    std::uint16_t minute;      // 0 to 59
    std::uint16_t second;      // 0 to 59
    std::uint16_t millisecond; // 0 to 999
};
static_assert(sizeof(VSystemTime) == 16);
static_assert(offsetof(VSystemTime, year) == 0 && offsetof(VSystemTime, month) == 2 &&
              offsetof(VSystemTime, dayOfWeek) == 4 && offsetof(VSystemTime, day) == 6 &&
              offsetof(VSystemTime, hour) == 8 && offsetof(VSystemTime, minute) == 10 &&
              offsetof(VSystemTime, second) == 12 && offsetof(VSystemTime, millisecond) == 14);

// The current time; kVErrNullPointer for null.
VResult GetSystemTime(VSystemTime* out);

} // namespace TimeUtils

} // namespace Pelorin

namespace QVTFoundation {

// Starts the foundation for a services manager: answers 0 and keeps nothing.
Pelorin::VResult Initialize(Pelorin::IVServicesManager* services);

} // namespace QVTFoundation

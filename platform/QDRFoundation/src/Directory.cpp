/*
 * Lists and creates folders, resolves named application folders, and answers questions about the
 * volume a path lies on. Listing goes through one recursive helper that appends to a single
 * vector, so its limit spans the whole tree. Named folders come from a mutex-guarded override map
 * first and from built-in defaults otherwise. The volume queries also take paths that do not exist
 * yet, by climbing to the nearest existing folder, and block sizes are cached per device for a few
 * seconds.
 */
#include "QDR/Directory.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <map>
#include <mutex>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "QDR/PathUtils.h"
#include "qelcore/FileSupport.h"

namespace QDR {

using zereviz::UTF16String;
using zereviz::utility::UTF16to8;
using zereviz::utility::UTF8to16;
namespace fs = zereviz::filesupport;

NotADirectoryException::NotADirectoryException(const UTF16String& path)
    : Exception(u"Not a directory: " + path, int32_t(0xA0040009))
{
}

// The stored path ends in a slash, which List relies on: it joins folder and entry name without
// adding one.
Directory::Directory(const UTF16String& path) : mPath(PathUtils::AddTrailingSlash(path))
{
    if (!PathUtils::IsDirectory(path))
        throw NotADirectoryException(path);
}

bool Directory::IsWriteable() const
{
    std::string native = UTF16to8(mPath);
    // Making or removing an entry in a folder needs both write and search permission, hence the
    // two flags.
    return ::access(native.c_str(), W_OK | X_OK) == 0;
}

namespace {

// Appends the entries of one folder, then those of its subfolders when recursive. The folder must
// end in a slash. One that cannot be opened adds nothing and raises no error.
void List(const UTF16String& folder, bool wantFiles, bool recursive, size_t maxCount, std::vector<UTF16String>& out)
{
    DIR* dir = ::opendir(UTF16to8(folder).c_str());
    if (!dir)
        return;
    std::vector<std::pair<std::string, bool>> entries;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        std::string full = UTF16to8(folder) + name;
        // stat follows links, so a link to a folder is listed as a folder, and a link whose target
        // is gone is left out.
        if (::stat(full.c_str(), &st) != 0)
            continue;
        entries.emplace_back(name, S_ISDIR(st.st_mode));
    }
    ::closedir(dir);
    // readdir gives entries in no fixed order; sorting by name makes the result repeatable.
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, isDir] : entries) {
        // A maxCount of 0 means no limit. The count is of the whole output vector, so entries
        // found in other folders use up the same limit.
        if (maxCount && out.size() >= maxCount)
            return;
        // True when the kind matches the request: with wantFiles set, isDir must be false, and
        // with it clear, isDir must be true.
        if (isDir == !wantFiles)
            out.push_back(folder + UTF8to16(name) + (isDir ? u"/" : u""));
    }
    if (!recursive)
        return;
    // Subfolders are entered in a second pass, so a folder's own entries come before anything
    // deeper.
    for (const auto& [name, isDir] : entries) {
        if (isDir) {
            struct stat st;
            std::string full = UTF16to8(folder) + name;
            if (::lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                continue; // never follow links into loops
            List(folder + UTF8to16(name) + u"/", wantFiles, true, maxCount, out);
        }
    }
}

} // namespace

std::vector<UTF16String> Directory::GetContainedFilePaths(bool recursive, size_t maxCount) const
{
    std::vector<UTF16String> out;
    List(mPath, true, recursive, maxCount, out);
    return out;
}

std::vector<UTF16String> Directory::GetContainedDirectoryPaths() const
{
    std::vector<UTF16String> out;
    List(mPath, false, false, 0, out);
    return out;
}

Result Directory::CreateOnDisk(const UTF16String& path, bool recursive)
{
    if (path.empty())
        return int32_t(0xA0040006);
    // A folder that is already there counts as success, so repeated calls do no harm.
    if (PathUtils::IsDirectory(path))
        return kSuccess;
    if (recursive) {
        try {
            fs::Dir(PathUtils::AddTrailingSlash(path)).Create();
            return kSuccess;
        } catch (const fs::file_exception&) {
            return int32_t(0xA0040001);
        }
    }
    // mkdir makes only the last part of the path, so without recursive a missing parent is a
    // failure.
    return ::mkdir(UTF16to8(path).c_str(), 0755) == 0 ? kSuccess : int32_t(0xA0040001);
}

namespace DirectoryRegistry {

namespace {

// Guards the override map; each access to Overrides() is made with it held.
std::mutex& Mutex()
{
    static std::mutex m;
    return m;
}
std::map<UTF16String, UTF16String>& Overrides()
{
    static std::map<UTF16String, UTF16String> m;
    return m;
}

// The built-in location for a name. The match is exact, case included, and an unknown name gives
// an empty string.
UTF16String Default(const UTF16String& name)
{
    if (name == u"application")
        return fs::Dir::AppDir().FullPath();
    if (name == u"cutwelldocuments")
        return fs::Dir::UserDocsDir().FullPath();
    if (name == u"plugins.localized" || name == u"plugins.nonlocalized")
        return fs::commondirs::AllUserPluginsDir().FullPath();
    if (name == u"dictionaries")
        return fs::Dir::CommonFilesDir().FullPath() + u"Dictionaries/";
    if (name == u"eve.scripts.obsolete")
        return fs::Dir::AppDir().FullPath() + u"Scripts/";
    if (name == u"QVT.writers")
        return fs::Dir::AppDir().FullPath() + u"Writers/";
    if (name == u"QVT.codecs")
        return fs::Dir::AppDir().FullPath() + u"Codecs/";
    if (name == u"QVT.systempresets")
        return fs::Dir::AppDir().FullPath() + u"Presets/";
    if (name == u"QVT.postencode")
        return fs::Dir::AppDir().FullPath() + u"PostEncode/";
    if (name == u"QVT.filters")
        return fs::Dir::AppDir().FullPath() + u"Filters/";
    if (name == u"QVT.core.dictionary")
        return fs::Dir::AppDir().FullPath() + u"Dictionary/";
    if (name == u"QVT.cliprecap")
        return fs::Dir::AppDir().FullPath() + u"ClipRecap/";
    return {};
}

} // namespace

UTF16String FindDirectory(const UTF16String& name)
{
    {
        // An override wins over the default. The lock covers only the map lookup and is gone
        // before Default runs.
        std::lock_guard lock(Mutex());
        auto it = Overrides().find(name);
        if (it != Overrides().end())
            return it->second;
    }
    return Default(name);
}

void RegisterDirectory(const UTF16String& name, const UTF16String& path)
{
    std::lock_guard lock(Mutex());
    // An empty path takes the override away, so the name goes back to its default.
    if (path.empty())
        Overrides().erase(name);
    else
        Overrides()[name] = PathUtils::AddTrailingSlash(path);
}

void ResetDirectories()
{
    std::lock_guard lock(Mutex());
    Overrides().clear();
}

} // namespace DirectoryRegistry

namespace DiskUtils {

namespace {
// The nearest existing folder at or above the path.
std::string ExistingFolder(const UTF16String& path)
{
    UTF16String p = path;
    while (!p.empty() && !PathUtils::IsDirectory(p)) {
        UTF16String parent = PathUtils::GetDirectoryPart(PathUtils::RemoveTrailingSlash(p));
        // When taking the parent changes nothing, the top has been reached; without this stop the
        // loop would not end.
        if (parent == p)
            break;
        p = parent;
    }
    // A relative path can run out of parents, and is then measured at the current directory.
    return p.empty() ? std::string(".") : UTF16to8(p);
}
} // namespace

Result GetFreeSpaceFromPath(const UTF16String& path, uint64_t& freeBytes)
{
    struct statvfs sv;
    if (::statvfs(ExistingFolder(path).c_str(), &sv) != 0)
        return int32_t(0xA0040001);
    // f_bavail leaves out the blocks reserved for privileged users. It is counted in units of
    // f_frsize, so 1000 blocks of 4096 give 4096000 bytes.
    freeBytes = uint64_t(sv.f_bavail) * sv.f_frsize;
    return kSuccess;
}

namespace {
std::mutex gMaxFileSizeMutex;
// A separate flag marks the override as set, so that 0 can itself be an override.
bool gMaxFileSizeSet = false;
uint64_t gMaxFileSizeOverride = 0;

// The logical block size of the block device behind a file system, from
// sysfs (a partition's own folder has no queue; its disk's has); 0 when
// there is none (tmpfs, overlays, network file systems).
uint32_t ReadLogicalBlockSize(dev_t device)
{
    const std::string base = "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    for (const char* tail : {"/queue/logical_block_size", "/../queue/logical_block_size"}) {
        FILE* f = std::fopen((base + tail).c_str(), "r");
        if (!f)
            continue;
        unsigned long value = 0;
        const int read = std::fscanf(f, "%lu", &value);
        std::fclose(f);
        // Only powers of two from 512 to 65536 are taken. A power of two shares no bit with the
        // number below it: 4096 & 4095 is 0, but 520 & 519 is 512, so 520 is refused.
        if (read == 1 && value >= 512 && value <= 65536 && (value & (value - 1)) == 0)
            return uint32_t(value);
    }
    return 0;
}

// Asked at each open of a source, so kept a little while per device: long
// enough for a burst of opens, short enough for a device that is plugged in
// under a number another had.
uint32_t LogicalBlockSize(dev_t device)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto kKeptFor = std::chrono::seconds(5);
    static std::mutex sLock;
    static std::map<dev_t, std::pair<uint32_t, Clock::time_point>> sKept;
    const Clock::time_point now = Clock::now();
    {
        std::lock_guard lock(sLock);
        if (auto it = sKept.find(device); it != sKept.end() && now - it->second.second < kKeptFor)
            return it->second.first;
    }
    // Read without the lock, so a slow device does not hold up queries for others. Two threads may
    // both read the same device; the later one to finish sets the entry.
    const uint32_t size = ReadLogicalBlockSize(device);
    std::lock_guard lock(sLock);
    // A result of 0 is kept too, so a device without a block size is not looked up again at each
    // open.
    sKept[device] = {size, now};
    return size;
}
} // namespace

void SetMaxFileSizeForTesting(uint64_t maxSize)
{
    std::lock_guard<std::mutex> lock(gMaxFileSizeMutex);
    gMaxFileSizeSet = true;
    gMaxFileSizeOverride = maxSize;
}

void ResetMaxFileSizeForTesting()
{
    std::lock_guard<std::mutex> lock(gMaxFileSizeMutex);
    gMaxFileSizeSet = false;
    gMaxFileSizeOverride = 0;
}

Result GetMaxFileSize(const UTF16String& path, uint64_t& maxSize)
{
    {
        std::lock_guard<std::mutex> lock(gMaxFileSizeMutex);
        if (gMaxFileSizeSet) {
            maxSize = gMaxFileSizeOverride;
            return kSuccess;
        }
    }
    struct statvfs sv;
    if (::statvfs(ExistingFolder(path).c_str(), &sv) != 0)
        return int32_t(0xA0040001);
    // Every file system this runs on takes files of 2^63 - 1 bytes in
    // principle; the volume's own size is the real limit.
    uint64_t volume = uint64_t(sv.f_blocks) * sv.f_frsize;
    // Some file systems report no block count; the largest signed 64-bit offset stands in then.
    maxSize = volume ? volume : uint64_t(INT64_MAX);
    return kSuccess;
}

// The answer is a block size in bytes; 512 is given when the path, its folder or the device's size
// cannot be found.
uint32_t GetEfficientDiskBufferSizeFromPath(const UTF16String& path)
{
    struct stat st;
    // An existing file is on its own device; a path not made yet on its
    // folder's.
    if (::stat(UTF16to8(path).c_str(), &st) != 0 && ::stat(ExistingFolder(path).c_str(), &st) != 0)
        return 512;
    const uint32_t size = LogicalBlockSize(st.st_dev);
    return size ? size : 512;
}

UTF16String MakeDiskSpaceString(uint64_t bytes)
{
    static const char16_t* kUnits[] = {u"KB", u"MB", u"GB", u"TB", u"PB"};
    if (bytes < 1024)
        return zereviz::utility::NumberToString(bytes) + u" bytes";
    double value = double(bytes);
    // Starts below the first unit because the first division already means KB. 1048576 is divided
    // twice, giving 1 and unit 1, so "1 MB"; the stop at unit 4 leaves larger values in PB.
    int unit = -1;
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    UTF16String text = zereviz::utility::NumberToString(value, 2);
    // "1.50" reads better as "1.5", "2.00" as "2".
    if (text.find(u'.') != UTF16String::npos) {
        // Reached only when the text has a point. Without that condition a whole number such as
        // "100" would be cut to "1".
        while (text.back() == u'0')
            text.pop_back();
        if (text.back() == u'.')
            text.pop_back();
    }
    return text + u" " + kUnits[unit];
}

} // namespace DiskUtils

} // namespace QDR

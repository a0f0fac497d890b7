/*
 * Keeps an export's files in a hidden folder beside their destination until they are whole, then
 * moves them up one level. FolderFor derives the folder's name from the output path and the item's
 * ID, Make starts it empty, and Commit or Remove ends it. Folder names carry a prefix that depends
 * on the settings folder, and paths without that prefix are refused or passed over. The state
 * shared between calls is that prefix, computed once, and one hook guarded by a mutex.
 */
#include "batch/PartialOutputs.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "qelcore/FileSupport.h"

namespace QVTBatch::PartialOutputs {

namespace {

namespace stdfs = std::filesystem;
using zereviz::UTF16String;
using zereviz::utility::UTF16to8;
using zereviz::utility::UTF8to16;

std::mutex& HookLock()
{
    static std::mutex lock;
    return lock;
}

std::function<bool(const IBatchItemRef&)>& Hook()
{
    static std::function<bool(const IBatchItemRef&)> hook;
    return hook;
}

// The name must be longer than the prefix, so the bare prefix does not count. A path ending in a
// slash has an empty filename and is refused too.
bool IsPartialFolder(const stdfs::path& path)
{
    const std::string name = path.filename().string();
    return name.size() > FolderPrefix().size() && name.compare(0, FolderPrefix().size(), FolderPrefix()) == 0;
}

// Never over a file that is there: a file that appeared under the output's
// name while the export ran is not the export's to replace.
int MoveNoReplace(const stdfs::path& from, const stdfs::path& to)
{
    // The kernel checks for the name and moves the file in one step; a separate exists test would
    // leave a gap in which another file could appear.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a hard link refuses an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

} // namespace

std::string FolderPrefix()
{
    static const std::string prefix = [] {
        // FNV-1a of the settings folder's path.
        uint32_t hash = 2166136261u;
        // Reading the bytes as unsigned keeps non-ASCII path characters from being sign-extended
        // before the XOR.
        for (const unsigned char c : UTF16to8(zereviz::filesupport::Dir::PrefDir().FullPath())) {
            hash ^= c;
            hash *= 16777619u;
        }
        char text[32];
        std::snprintf(text, sizeof text, ".qvt-partial-%08x-", hash);
        return std::string(text);
    }();
    return prefix;
}

UTF16String FolderFor(const UTF16String& output, const zereviz::utility::Guid& item)
{
    // Keeping only letters, digits and hyphens makes the ID fit for a file name: "{3B-1}" would
    // become "3B-1". The same output and item give the same folder again.
    std::string id;
    for (const char c : item.AsStdString())
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-')
            id += c;
    const stdfs::path parent = stdfs::path(UTF16to8(output)).parent_path();
    return UTF8to16((parent / (FolderPrefix() + id)).string());
}

bool Make(const UTF16String& folder)
{
    const stdfs::path path(UTF16to8(folder));
    if (!IsPartialFolder(path))
        return false;
    Remove(folder);
    std::error_code ec;
    // False when the folder is still there after the removal, so true means a new, empty one. The
    // parent must exist already.
    return stdfs::create_directory(path, ec) && !ec;
}

bool Commit(const UTF16String& folder, std::string& why)
{
    const stdfs::path path(UTF16to8(folder));
    if (!IsPartialFolder(path)) {
        why = "not a partial folder";
        return false;
    }
    std::error_code ec;
    bool whole = true;
    // One refused file does not stop the others from moving; the reason kept is that of the last
    // refusal.
    for (const auto& entry : stdfs::directory_iterator(path, ec)) {
        const stdfs::path target = path.parent_path() / entry.path().filename();
        if (const int error = MoveNoReplace(entry.path(), target); error != 0) {
            why = target.string() + ": " + std::strerror(error);
            whole = false;
        }
    }
    if (ec) {
        why = path.string() + ": " + ec.message();
        return false;
    }
    if (whole)
        stdfs::remove(path, ec);
    return whole;
}

void Remove(const UTF16String& folder)
{
    const stdfs::path path(UTF16to8(folder));
    if (!IsPartialFolder(path))
        return;
    std::error_code ec;
    stdfs::remove_all(path, ec);
}

std::vector<UTF16String> FindIn(const UTF16String& folder)
{
    std::vector<UTF16String> found;
    std::error_code ec;
    for (const auto& entry : stdfs::directory_iterator(stdfs::path(UTF16to8(folder)), ec))
        if (IsPartialFolder(entry.path()) && entry.is_directory(ec))
            found.push_back(UTF8to16(entry.path().string()));
    return found;
}

// With folder "/out/P", "/out/P/a.wav" becomes "/out/a.wav". A path not directly inside the
// folder, or an empty folder, returns the path unchanged.
UTF16String FinalPath(const UTF16String& folder, const UTF16String& path)
{
    const stdfs::path inside(UTF16to8(path));
    if (folder.empty() || inside.parent_path() != stdfs::path(UTF16to8(folder)))
        return path;
    return UTF8to16((inside.parent_path().parent_path() / inside.filename()).string());
}

void SetBeforeCommit(std::function<bool(const IBatchItemRef&)> hook)
{
    std::lock_guard<std::mutex> guard(HookLock());
    Hook() = std::move(hook);
}

bool RunBeforeCommit(const IBatchItemRef& item)
{
    // The hook is copied under the lock and called after it, so a hook may itself call
    // SetBeforeCommit without deadlocking.
    std::function<bool(const IBatchItemRef&)> hook;
    {
        std::lock_guard<std::mutex> guard(HookLock());
        hook = Hook();
    }
    return !hook || hook(item);
}

} // namespace QVTBatch::PartialOutputs

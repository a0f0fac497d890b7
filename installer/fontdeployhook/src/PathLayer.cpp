/*
 * Wraps the platform's file calls and does the path arithmetic for the font hook. Joining,
 * normalizing and splitting work on the text alone, apart from asking for the current directory
 * when a path is relative. The file operations report failure by returning false, and the
 * conversions between UTF-8 and UTF-16 by an empty string. The archive steps rely on ListFolder
 * giving full paths and on ParentPath and FileNamePart splitting them again for the guard.
 */
#include "PathLayer.h"

#include <exception>
#include <string_view>

#include "Win32/ModuleFiles.h"
#include "Win32/ShellFiles.h"
#include "Win32/TextConversion.h"
#include "qelcore/SafeSave.h"

namespace FontDeploy {

const char kJoinPathTooLong[] = "Can't append path since combined path length would exceeed MAX_PATH";

namespace {

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

size_t LastSeparator(const Path& path) { return path.find_last_of(u"/\\"); }

bool IsAbsolute(const Path& path) { return !path.empty() && IsSeparator(path[0]); }

} // namespace

bool JoinPath(const Path& base, const Path& part, Path* out)
{
    if (base.size() + part.size() > kMaxPath)
        return false;
    // An empty base stands for the current directory, which is how NormalizePath makes a relative
    // path absolute.
    Path joined = base.empty() ? StripTrailingSeparator(Win32::GetCurrentDirectoryW()) : base;
    if (part.empty()) {
        *out = joined;
        return true;
    }
    // Stripping first means "/a/" and "b" give "/a/b" with a single separator.
    joined = StripTrailingSeparator(joined);
    // A bare root keeps its separator; nothing is added to it.
    if (!IsSeparator(part[0]) && !(joined.size() == 1 && IsSeparator(joined[0])))
        joined += u'/';
    *out = joined + part;
    return true;
}

bool JoinPath(const Path& base, const std::string& utf8Part, Path* out)
{
    return JoinPath(base, FromUtf8(utf8Part), out);
}

Path StripTrailingSeparator(const Path& path)
{
    // Takes off one separator at most; the size test keeps the root "/" from becoming empty.
    if (path.size() > 1 && IsSeparator(path.back()))
        return path.substr(0, path.size() - 1);
    return path;
}

// Works on text: "." and ".." inside the path stay as they are and links are not followed. A
// relative path over the join limit gives an empty result.
Path NormalizePath(const Path& path)
{
    if (IsAbsolute(path))
        return StripTrailingSeparator(path);
    Path joined;
    if (!JoinPath(Path(), path, &joined))
        return {};
    return StripTrailingSeparator(joined);
}

// "/a/b" gives "/a" and "/a" gives "/". The root, or a name without a separator, gives itself
// back, and CreateFolderTree uses that to end its recursion.
Path ParentPath(const Path& path)
{
    size_t at = LastSeparator(path);
    if (at == Path::npos)
        return path;
    // The root keeps its separator.
    return NormalizePath(path.substr(0, at == 0 ? 1 : at));
}

// Empty for a path that ends in a separator; SavedFontsGuard::CheckEntry refuses such a path.
Path FileNamePart(const Path& path)
{
    size_t at = LastSeparator(path);
    return at == Path::npos ? path : path.substr(at + 1);
}

bool PathExists(const Path& path, bool* isFolder)
{
    Win32::PathStatus status = Win32::GetPathStatus(path);
    if (isFolder)
        *isFolder = status.folder;
    return status.exists;
}

// Tests existence alone, so a folder at this path counts too.
bool FileExists(const Path& path) { return Win32::GetPathStatus(path).exists; }

// An existing path gives false, unlike in CreateFolderTree, where it counts as success.
bool CreateFolder(const Path& path)
{
    if (PathExists(path))
        return false;
    return Win32::SHCreateDirectoryExW(path) == 0;
}

bool CreateFolderTree(const Path& path)
{
    if (PathExists(path))
        return true;
    Path parent = ParentPath(path);
    if (parent == path)
        return false;
    // Parents come first: for "/a/b/c" with just "/a" present, the recursion stops at "/a", then
    // makes "/a/b" and then "/a/b/c".
    if (!CreateFolderTree(parent))
        return false;
    return CreateFolder(path);
}

bool DeleteFileForced(const Path& path)
{
    // DeleteFileW refuses a read-only file, so the attributes are reset first; if that fails, no
    // deletion is tried.
    if (!Win32::SetFileAttributesNormal(path))
        return false;
    return Win32::DeleteFileW(path);
}

bool RemoveFolder(const Path& path)
{
    bool denied = false;
    if (Win32::RemoveDirectoryW(path, &denied))
        return true;
    // Just a denied first try earns the attribute reset and a second attempt. Other failures, such
    // as a folder that still has entries, return at once.
    if (!denied || !Win32::SetFileAttributesNormal(path))
        return false;
    return Win32::RemoveDirectoryW(path);
}

bool MoveFolder(const Path& source, const Path& destination)
{
    // The destination must be free, so that the source takes that name itself and is not mixed
    // into a folder already there.
    if (!PathExists(source) || PathExists(destination))
        return false;
    return Win32::SHFileOperationMove(source, destination) == 0;
}

bool ListFolder(const Path& folder, std::vector<Path>* entries)
{
    std::vector<Path> names;
    Path base = StripTrailingSeparator(folder);
    if (!Win32::ListFolderEntries(base, &names))
        return false;
    entries->clear();
    for (const Path& name : names) {
        // Callers decide by the number of entries, so the two dot names must not be counted.
        if (name == u"." || name == u"..")
            continue;
        entries->push_back(NormalizePath(base + (base.size() == 1 && IsSeparator(base[0]) ? u"" : u"/") + name));
    }
    return true;
}

bool ReadWholeFile(const Path& path, Bytes* bytes)
{
    if (!FileExists(path))
        return false;
    return Win32::ReadFileBytes(path, bytes);
}

bool ReadFileHead(const Path& path, Bytes* bytes, size_t count)
{
    if (!FileExists(path))
        return false;
    Bytes read;
    if (!Win32::ReadFileHeadBytes(path, count, &read))
        return false;
    // An empty file succeeds with no bytes. Any other result has exactly the requested size, zeros
    // filling the rest, so a caller that needs the true length must ask GetFileLength.
    if (read.empty()) {
        bytes->clear();
        return true;
    }
    read.resize(count, 0);
    *bytes = std::move(read);
    return true;
}

bool WriteWholeFile(const Path& path, const Bytes& bytes)
{
    // Through the atomic save: a failed write leaves the old file whole, and
    // a link in the file's place is replaced, never followed.
    try {
        zereviz::filesupport::SafeSaveBytes(
            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool GetFileLength(const Path& path, uint32_t* length)
{
    uint64_t size = 0;
    if (!Win32::GetRegularFileSize(path, &size))
        return false;
    *length = uint32_t(size);
    return true;
}

std::string ToUtf8(const Path& text)
{
    if (text.empty())
        return {};
    // The first call has no buffer and returns the size needed; the second must fill exactly that
    // many bytes. The length is passed explicitly, so no terminating zero is counted or written.
    int n = Win32::WideCharToMultiByte(Win32::CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n <= 0 || Win32::WideCharToMultiByte(Win32::CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr,
                                             nullptr) != n)
        return {};
    return out;
}

Path FromUtf8(const std::string& text)
{
    if (text.empty())
        return {};
    int n = Win32::MultiByteToWideChar(Win32::CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    Path out(size_t(n > 0 ? n : 0), u'\0');
    if (n <= 0 || Win32::MultiByteToWideChar(Win32::CP_UTF8, 0, text.data(), int(text.size()), out.data(), n) != n)
        return {};
    return out;
}

} // namespace FontDeploy

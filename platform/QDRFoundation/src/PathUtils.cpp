/*
 * Takes paths apart, joins them and brings them to a normal form, and answers simple questions
 * about the disk. Both '/' and '\' are read as separators, and drives stay empty except where a
 * caller passes one to MakePath. Most splitting rests on LastSeparator and ExtensionDot, while
 * CombinePaths and ToNormalizedPath end in Collapse, which works on the text alone and so does not
 * resolve symbolic links.
 */
#include "QDR/PathUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace QDR::PathUtils {

using zereviz::utility::UTF16to8;
using zereviz::utility::UTF8to16;

namespace {

size_t LastSeparator(const UTF16String& path)
{
    // i runs one ahead of the index, so the unsigned counter can stop at 0 without wrapping.
    for (size_t i = path.size(); i > 0; --i)
        if (IsPathSeparator(path[i - 1]))
            return i - 1;
    return UTF16String::npos;
}

// Index of the extension's dot in the name, or npos.
size_t ExtensionDot(const UTF16String& name)
{
    size_t dot = name.rfind(kExtension);
    // A leading dot belongs to the name: ".profile" has no extension, while "a.tar.gz" has ".gz".
    if (dot == UTF16String::npos || dot == 0)
        return UTF16String::npos;
    return dot;
}

UTF16String NameOf(const UTF16String& path)
{
    size_t sep = LastSeparator(path);
    return sep == UTF16String::npos ? path : path.substr(sep + 1);
}

bool Stat(const UTF16String& path, struct stat& st)
{
    if (path.empty())
        return false;
    // stat follows symbolic links, so a link whose target is gone counts as missing.
    return ::stat(UTF16to8(path).c_str(), &st) == 0;
}

// Resolves "." and ".." and doubled separators; keeps a leading '/'.
UTF16String Collapse(const UTF16String& path)
{
    bool absolute = !path.empty() && IsPathSeparator(path[0]);
    bool trailing = !path.empty() && IsPathSeparator(path.back());
    std::vector<UTF16String> parts;
    size_t i = 0;
    // A path ending in a separator gives one last empty segment, which is dropped; i then passes
    // size() and ends the loop.
    while (i <= path.size()) {
        size_t j = i;
        while (j < path.size() && !IsPathSeparator(path[j]))
            ++j;
        UTF16String seg = path.substr(i, j - i);
        if (seg.empty() || seg == u".") {
        } else if (seg == u"..") {
            // A ".." removes the part before it, but a relative path keeps those that climb above
            // its start: "a/../../b" gives "../b". At the root there is nothing above, so "/../b"
            // gives "/b".
            if (!parts.empty() && parts.back() != u"..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(seg);
        } else {
            parts.push_back(seg);
        }
        i = j + 1;
    }
    UTF16String out = absolute ? u"/" : u"";
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k)
            out += kPathSeparator;
        out += parts[k];
    }
    // Without parts the output is empty or already the root's "/", so no second separator may
    // follow.
    if (trailing && !parts.empty())
        out += kPathSeparator;
    // A relative path that cancels out, such as "a/..", becomes "." and not an empty string.
    if (out.empty() && !path.empty())
        out = u".";
    return out;
}

} // namespace

bool IsPathSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

void SplitPath(const UTF16String& path, UTF16String& drive, UTF16String& directory, UTF16String& file,
               UTF16String& extension)
{
    drive.clear();
    size_t sep = LastSeparator(path);
    // The directory keeps its separator and the extension its dot, so the pieces put together give
    // the path again: "/a/b.txt" splits into "/a/", "b" and ".txt".
    directory = sep == UTF16String::npos ? UTF16String() : path.substr(0, sep + 1);
    UTF16String name = sep == UTF16String::npos ? path : path.substr(sep + 1);
    size_t dot = ExtensionDot(name);
    file = dot == UTF16String::npos ? name : name.substr(0, dot);
    extension = dot == UTF16String::npos ? UTF16String() : name.substr(dot);
}

UTF16String MakePath(const UTF16String& drive, const UTF16String& directory, const UTF16String& file,
                     const UTF16String& extension)
{
    UTF16String out = drive;
    // An empty directory stays empty here; a slash added to it would turn a relative name into an
    // absolute one.
    out += AddTrailingSlash(directory);
    out += file;
    if (!extension.empty()) {
        // The extension may come with or without its dot: "txt" and ".txt" give the same path.
        if (extension[0] != kExtension)
            out += kExtension;
        out += extension;
    }
    return out;
}

UTF16String MakeFullPath(const UTF16String& drive, const UTF16String& directory, const UTF16String& file,
                         const UTF16String& extension)
{
    return MakePath(drive, directory, file, extension);
}

UTF16String GetDrivePart(const UTF16String&) { return {}; }

UTF16String GetDirectoryPart(const UTF16String& path)
{
    size_t sep = LastSeparator(path);
    return sep == UTF16String::npos ? UTF16String() : path.substr(0, sep + 1);
}

UTF16String GetFullDirectoryPart(const UTF16String& path) { return GetDrivePart(path) + GetDirectoryPart(path); }

UTF16String GetFilePart(const UTF16String& path)
{
    UTF16String name = NameOf(path);
    size_t dot = ExtensionDot(name);
    return dot == UTF16String::npos ? name : name.substr(0, dot);
}

UTF16String GetFullFilePart(const UTF16String& path) { return NameOf(path); }

UTF16String GetExtensionPart(const UTF16String& path)
{
    UTF16String name = NameOf(path);
    size_t dot = ExtensionDot(name);
    return dot == UTF16String::npos ? UTF16String() : name.substr(dot);
}

UTF16String AddTrailingSlash(const UTF16String& path)
{
    if (path.empty() || IsPathSeparator(path.back()))
        return path;
    return path + kPathSeparator;
}

UTF16String RemoveTrailingSlash(const UTF16String& path)
{
    UTF16String out = path;
    // Stops at one character so that "/" remains the root.
    while (out.size() > 1 && IsPathSeparator(out.back()))
        out.pop_back();
    return out;
}

UTF16String CombinePaths(const UTF16String& base, const UTF16String& relative)
{
    // An absolute second path replaces the base altogether.
    if (IsAbsolutePath(relative) || base.empty())
        return Collapse(relative);
    return Collapse(AddTrailingSlash(base) + relative);
}

bool IsAbsolutePath(const UTF16String& path) { return !path.empty() && IsPathSeparator(path[0]); }

bool ExistsOnDisk(const UTF16String& path)
{
    struct stat st;
    return Stat(path, st);
}

bool IsDirectory(const UTF16String& path)
{
    struct stat st;
    return Stat(path, st) && S_ISDIR(st.st_mode);
}

bool IsValidPath(const UTF16String& path)
{
    if (path.empty() || path.find(u'\0') != UTF16String::npos)
        return false;
    // The limits count UTF-8 bytes, not UTF-16 units, so a name of non-ASCII characters reaches
    // them sooner.
    std::string native = UTF16to8(path);
    if (native.size() >= 4096)
        return false;
    size_t start = 0;
    while (start <= native.size()) {
        size_t end = native.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = native.size();
        if (end - start > 255)
            return false;
        start = end + 1;
    }
    return true;
}

UTF16String ToNormalizedPath(const UTF16String& path)
{
    // An empty path stays empty and does not turn into the working directory.
    if (path.empty())
        return path;
    UTF16String full = path;
    if (!IsAbsolutePath(full)) {
        char buffer[4096];
        // If the working directory cannot be had, the path stays relative and is only collapsed.
        if (::getcwd(buffer, sizeof buffer))
            full = AddTrailingSlash(UTF8to16(buffer)) + full;
    }
    return Collapse(full);
}

bool IsNormalizedPath(const UTF16String& path) { return !path.empty() && ToNormalizedPath(path) == path; }

UTF16String GetTempDirectory()
{
    const char* tmp = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    return AddTrailingSlash(UTF8to16(tmp && *tmp ? tmp : "/tmp"));
}

UTF16String MakeUniqueFilename(const UTF16String& path)
{
    if (!ExistsOnDisk(path))
        return path;
    UTF16String drive, directory, file, extension;
    SplitPath(path, drive, directory, file, extension);
    // For a taken "a.txt" this tries "a_1.txt", "a_2.txt" and so on. The name is only found, not
    // reserved: no file is created here.
    for (uint32_t n = 1;; ++n) {
        UTF16String candidate = drive + directory + file + u"_" + zereviz::utility::NumberToString(n) + extension;
        if (!ExistsOnDisk(candidate))
            return candidate;
    }
}

namespace Win {
UTF16String StripUNC(const UTF16String& path)
{
    // Must come before the shorter prefix, which matches these paths too. Dropping 8 characters
    // and putting two backslashes back turns "\\?\UNC\srv\x" into "\\srv\x".
    if (path.rfind(u"\\\\?\\UNC\\", 0) == 0)
        return u"\\\\" + path.substr(8);
    if (path.rfind(u"\\\\?\\", 0) == 0)
        return path.substr(4);
    return path;
}
} // namespace Win

} // namespace QDR::PathUtils

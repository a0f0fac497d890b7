/*
 * Finds a user's folders from environment variables and the user-dirs.dirs file, and hands out
 * paths as counted URL and string objects. A caller fills an FSRef with FSFindFolder, makes a URL
 * from it, copies the URL's path into a string and reads that into its own buffer. URLs and
 * strings are the same structure underneath, each made with a count of one that the caller gives
 * back with CFRelease.
 */
#include "CoreServices/CoreServices.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Every counted object: a URL holds its POSIX path, a string its UTF-8
// text. The reference types point at one of these.
struct CFCounted {
    // The first count belongs to whoever called the creating function.
    std::atomic<int> count{1};
    std::string text;
};

// The public reference types are opaque pointers to const, so the cast is needed to reach the
// count. The pointer must be null or come from Make.
CFCounted* Of(const void* object) { return static_cast<CFCounted*>(const_cast<void*>(object)); }

CFTypeRef Make(const std::string& text)
{
    auto* object = new CFCounted;
    object->text = text;
    return object;
}

std::string Env(const char* name)
{
    // An unset variable and an empty one look the same to callers; both lead to the default.
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string Home() { return Env("HOME"); }

// A base folder: the variable when it holds an absolute path, else the
// default below the home folder.
std::string BaseFolder(const char* variable, const char* belowHome)
{
    std::string value = Env(variable);
    if (!value.empty() && value[0] == '/')
        return value;
    return Home() + "/" + belowHome;
}

// A user folder ("DESKTOP", "DOCUMENTS", ...): XDG_<name>_DIR from the
// environment, else from user-dirs.dirs in the configuration folder, else
// the default below the home folder.
std::string UserFolder(const std::string& name, const char* fallback)
{
    std::string variable = "XDG_" + name + "_DIR";
    std::string value = Env(variable.c_str());
    if (!value.empty() && value[0] == '/')
        return value;
    std::ifstream in(BaseFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    for (std::string line; std::getline(in, line);) {
        // Accepts only lines of the form NAME="value". The length check rejects a line that ends
        // right after the opening quote, where one quote would count as both.
        if (line.rfind(variable + "=\"", 0) != 0 || line.size() < variable.size() + 3 || line.back() != '"')
            continue;
        std::string path = line.substr(variable.size() + 2, line.size() - variable.size() - 3);
        // Cutting off 5 characters keeps the slash, so the result is the home folder followed by
        // /Songs.
        if (path.rfind("$HOME/", 0) == 0)
            return Home() + path.substr(5);
        if (!path.empty() && path[0] == '/')
            return path;
    }
    return Home() + "/" + fallback;
}

// The folder of a type, empty for a type without a counterpart.
std::string FolderOf(OSType type)
{
    switch (type) {
    case kDesktopFolderType: return UserFolder("DESKTOP", "Desktop");
    case kDocumentsFolderType: return UserFolder("DOCUMENTS", "Documents");
    case kDownloadsFolderType: return UserFolder("DOWNLOAD", "Downloads");
    case kMusicDocumentsFolderType: return UserFolder("MUSIC", "Music");
    case kPictureDocumentsFolderType: return UserFolder("PICTURES", "Pictures");
    case kMovieDocumentsFolderType: return UserFolder("VIDEOS", "Videos");
    case kPreferencesFolderType: return BaseFolder("XDG_CONFIG_HOME", ".config");
    case kApplicationSupportFolderType: return BaseFolder("XDG_DATA_HOME", ".local/share");
    case kCachedDataFolderType: return BaseFolder("XDG_CACHE_HOME", ".cache");
    case kTemporaryFolderType: {
        std::string tmp = Env("TMPDIR");
        return !tmp.empty() && tmp[0] == '/' ? tmp : std::string("/tmp");
    }
    default: return {};
    }
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as one.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the folder and every missing folder above it.
bool MakeFolders(const std::string& path)
{
    // Makes one level at each slash and the whole path at the end: "/a/b" gives "/a", then "/a/b".
    // Starting at 1 skips the leading slash.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        std::string part = path.substr(0, i);
        // A level that already exists is fine. If it is a file, the next level or the final check
        // fails.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return IsFolder(path);
}

// The length of a UTF-8 text in UTF-16 units.
CFIndex Utf16Length(const std::string& text)
{
    CFIndex n = 0;
    for (unsigned char c : text) {
        // Continuation bytes are skipped. A lead byte from 0xF0 starts a four-byte character,
        // which takes two UTF-16 units, so "é𝄞" has 6 bytes and 3 units.
        if ((c & 0xC0) != 0x80)
            n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

} // namespace

extern "C" {

OSErr FSFindFolder(FSVolumeRefNum domain, OSType folderType, Boolean createFolder, FSRef* foundRef)
{
    if (!foundRef || domain != kOnSystemDisk)
        return paramErr;
    std::string folder = FolderOf(folderType);
    if (folder.empty())
        return paramErr;
    // Drops trailing slashes but keeps a lone "/" as the root.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // An existing folder is accepted without trying to make it; a missing one is made only on
    // request.
    if (!IsFolder(folder) && (!createFolder || !MakeFolders(folder)))
        return fnfErr;
    // The terminating zero must fit too, so the longest path is 4095 bytes.
    if (folder.size() >= sizeof(foundRef->path))
        return fnfErr;
    std::memcpy(foundRef->path, folder.c_str(), folder.size() + 1);
    return noErr;
}

CFURLRef CFURLCreateFromFSRef(CFAllocatorRef, const FSRef* ref)
{
    // Looks for the zero within the array first, since Make reads the path as a C string and would
    // otherwise run past its end.
    if (!ref || !std::memchr(ref->path, 0, sizeof(ref->path)) || ref->path[0] != '/')
        return nullptr;
    return static_cast<CFURLRef>(Make(ref->path));
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style)
{
    if (!url || style != kCFURLPOSIXPathStyle)
        return nullptr;
    // The string gets its own copy of the path, so the URL may be released first.
    return static_cast<CFStringRef>(Make(Of(url)->text));
}

// Counts UTF-16 units, not bytes. A buffer for the UTF-8 text needs up to three bytes for each
// unit, plus the zero.
CFIndex CFStringGetLength(CFStringRef string) { return string ? Utf16Length(Of(string)->text) : 0; }

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
    // A size equal to the buffer's is too long because of the zero: 5 bytes of text need a buffer
    // of 6. On failure the buffer is left untouched.
    if (!string || !buffer || encoding != kCFStringEncodingUTF8 || bufferSize <= 0 ||
        CFIndex(Of(string)->text.size()) >= bufferSize)
        return false;
    const std::string& text = Of(string)->text;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

void CFRelease(CFTypeRef object)
{
    CFCounted* counted = Of(object);
    // fetch_sub returns the count from before, so exactly one caller sees 1 and deletes the
    // object, even when several threads release it. Null is ignored.
    if (counted && counted->count.fetch_sub(1) == 1)
        delete counted;
}
}

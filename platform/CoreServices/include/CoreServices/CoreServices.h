// The folder services of the other desktop platform in their POSIX form:
// the special-folder lookup maps the folder types that have a counterpart
// here to the user's folders, and URLs and strings are small counted
// objects holding a POSIX path and its text.
#pragma once

#include <cstdint>

extern "C" {

typedef int16_t OSErr;
typedef uint32_t OSType;
typedef uint8_t Boolean;
typedef int16_t FSVolumeRefNum;
typedef long CFIndex;
typedef uint32_t CFStringEncoding;
typedef const void* CFTypeRef;
typedef const struct CFAllocatorStandIn* CFAllocatorRef;
typedef const struct CFURLStandIn* CFURLRef;
typedef const struct CFStringStandIn* CFStringRef;

enum : OSErr { noErr = 0, fnfErr = -43, paramErr = -50, dirNFErr = -120 };

// The only domain answered here: the disk the system runs from.
constexpr FSVolumeRefNum kOnSystemDisk = -32768;

// The folder types that have a counterpart here (see the README's table).
constexpr OSType kDesktopFolderType = 0x6465736B;            // 'desk'
constexpr OSType kDocumentsFolderType = 0x646F6373;          // 'docs'
constexpr OSType kDownloadsFolderType = 0x646F776E;          // 'down'
constexpr OSType kMusicDocumentsFolderType = 0xB5646F63;     // 'µdoc'
constexpr OSType kPictureDocumentsFolderType = 0x70646F63;   // 'pdoc'
constexpr OSType kMovieDocumentsFolderType = 0x6D646F63;     // 'mdoc'
constexpr OSType kPreferencesFolderType = 0x70726566;        // 'pref'
constexpr OSType kApplicationSupportFolderType = 0x61737570; // 'asup'
constexpr OSType kCachedDataFolderType = 0x63616368;         // 'cach'
constexpr OSType kTemporaryFolderType = 0x74656D70;          // 'temp'

// A folder reference: the folder's POSIX path, zero-terminated.
struct FSRef {
    char path[4096];
};

constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;
enum CFURLPathStyle : CFIndex { kCFURLPOSIXPathStyle = 0 };
constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;

// Finds the folder of the type in the domain, creating it (and the folders
// above it) when asked: noErr, fnfErr when it is missing and not to be
// created or cannot be made, paramErr for a type or domain without a
// counterpart.
OSErr FSFindFolder(FSVolumeRefNum domain, OSType folderType, Boolean createFolder, FSRef* foundRef);

// A new URL of the folder (count 1), or null.
CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef* ref);
// A new string of the URL's path (count 1), or null for another style.
CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style);
// The string's length in UTF-16 units.
CFIndex CFStringGetLength(CFStringRef string);
// The zero-terminated text in the encoding (UTF-8 only); false when the
// buffer is too small or the encoding is another.
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
// Drops one count; the object goes with the last.
void CFRelease(CFTypeRef object);
}

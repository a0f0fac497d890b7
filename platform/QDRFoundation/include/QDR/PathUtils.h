// Splitting, joining and testing file paths. Paths are UTF-16; '/' is the
// separator written, and '\' is read as one too, since paths built by code
// written for both systems may carry either. The drive part is always empty.
#pragma once

#include "qelcore/String.h"

namespace QDR::PathUtils {

using zereviz::UTF16String;

inline constexpr char16_t kPathSeparator = u'/';
inline constexpr char16_t kExtension = u'.';

bool IsPathSeparator(char16_t c);

// path = drive + directory + file + extension: the directory keeps its
// trailing separator, the extension its dot.
void SplitPath(const UTF16String& path, UTF16String& drive, UTF16String& directory, UTF16String& file,
               UTF16String& extension);
// Joins the parts, adding a separator after a directory without one and a
// dot before an extension without one.
UTF16String MakePath(const UTF16String& drive, const UTF16String& directory, const UTF16String& file,
                     const UTF16String& extension);
UTF16String MakeFullPath(const UTF16String& drive, const UTF16String& directory, const UTF16String& file,
                         const UTF16String& extension);

UTF16String GetDrivePart(const UTF16String& path);
UTF16String GetDirectoryPart(const UTF16String& path);
// Drive and directory, with the trailing separator.
UTF16String GetFullDirectoryPart(const UTF16String& path);
// The file name without its extension.
UTF16String GetFilePart(const UTF16String& path);
// The file name with its extension.
UTF16String GetFullFilePart(const UTF16String& path);
// The extension with its dot; empty when there is none (a leading dot alone,
// ".profile", is not an extension).
UTF16String GetExtensionPart(const UTF16String& path);

// Adds a separator unless the path ends with one; an empty path stays empty.
UTF16String AddTrailingSlash(const UTF16String& path);
UTF16String RemoveTrailingSlash(const UTF16String& path);
// `relative` below `base` (or `relative` alone when it is absolute), with
// "." and ".." resolved and separators written as '/'.
UTF16String CombinePaths(const UTF16String& base, const UTF16String& relative);

bool IsAbsolutePath(const UTF16String& path);
// A file or a folder at the path.
bool ExistsOnDisk(const UTF16String& path);
bool IsDirectory(const UTF16String& path);
// Non-empty, no NUL, components of at most 255 bytes, shorter than 4096 bytes.
bool IsValidPath(const UTF16String& path);

// Absolute (against the working folder), '/' separators, no "." or ".."
// segments and no doubled separators; a trailing separator is kept.
UTF16String ToNormalizedPath(const UTF16String& path);
bool IsNormalizedPath(const UTF16String& path);

// The system's temporary folder, with a trailing separator.
UTF16String GetTempDirectory();
// The path itself when nothing is there, else the first free
// "<file>_<n><extension>" in the same folder, n from 1.
UTF16String MakeUniqueFilename(const UTF16String& path);

namespace Win {
// Removes a "\\?\" or "\\?\UNC\" prefix ("\\?\UNC\server\share" becomes
// "\\server\share").
UTF16String StripUNC(const UTF16String& path);
} // namespace Win

} // namespace QDR::PathUtils

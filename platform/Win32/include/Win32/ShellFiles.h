// The file and shell-folder operations of the font installer hook in their
// POSIX form. Paths are UTF-16 (converted to UTF-8 file names); none of
// these follow a symbolic link they are asked to change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Win32 {

// What is at a path, without following a final symbolic link.
struct PathStatus {
    bool exists = false;
    bool folder = false;
    bool link = false;
};
PathStatus GetPathStatus(const std::u16string& path);

// Makes the folder and every missing folder above it; 0, or
// ERROR_ALREADY_EXISTS (183) when it was there, or another error.
constexpr uint32_t ERROR_ALREADY_EXISTS = 183;
uint32_t SHCreateDirectoryExW(const std::u16string& path);

// Moves a file or folder tree: a rename that refuses an existing
// destination (a copy then delete of the tree across file systems). 0 on
// success.
int SHFileOperationMove(const std::u16string& from, const std::u16string& to);

// "Normal" attributes: the owner may write. A symbolic link is left as it
// is (its mode has no meaning). False when the path is missing.
bool SetFileAttributesNormal(const std::u16string& path);
// Deletes a file or a symbolic link (never its target); false for a folder.
bool DeleteFileW(const std::u16string& path);
// Removes an empty folder; false with `accessDenied` set when the system
// refused the right.
bool RemoveDirectoryW(const std::u16string& path, bool* accessDenied = nullptr);
// The entry names of a folder in the order the system gives them ("." and
// ".." included, as the other platform lists them); false when the folder
// cannot be read.
bool ListFolderEntries(const std::u16string& folder, std::vector<std::u16string>* names);

// The whole file, or its first `count` bytes (fewer when it is shorter);
// false when it cannot be opened or read.
bool ReadFileBytes(const std::u16string& path, std::vector<uint8_t>* bytes);
bool ReadFileHeadBytes(const std::u16string& path, size_t count, std::vector<uint8_t>* bytes);
// The size of a regular file; false for a folder or a missing path.
bool GetRegularFileSize(const std::u16string& path, uint64_t* size);
// The process's current folder.
std::u16string GetCurrentDirectoryW();
// The path with every symbolic link and "." or ".." resolved; empty when
// it does not exist.
std::u16string RealPath(const std::u16string& path);

// Tells running programs that the installed fonts changed. No program
// listens here (the font engine finds new fonts by itself), so nothing is
// sent; the calls are counted for tests.
void BroadcastFontChange();
namespace testing {
int FontChangeBroadcasts();
}

} // namespace Win32

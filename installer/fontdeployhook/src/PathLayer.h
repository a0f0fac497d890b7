// The font hook's path and file operations. Paths are UTF-16 without a
// trailing separator (a bare root "/" keeps it); '/' is this platform's
// separator and '\' is read as one too. Nothing here logs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace FontDeploy {

using Path = std::u16string;
using Bytes = std::vector<uint8_t>;

// The JoinPath failure text.
extern const char kJoinPathTooLong[];
// The joined path length limit, in UTF-16 units (the separator not counted).
constexpr size_t kMaxPath = 260;

bool JoinPath(const Path& base, const Path& part, Path* out);
bool JoinPath(const Path& base, const std::string& utf8Part, Path* out);
Path NormalizePath(const Path& path);
Path ParentPath(const Path& path);
Path FileNamePart(const Path& path);
Path StripTrailingSeparator(const Path& path);
bool PathExists(const Path& path, bool* isFolder = nullptr);
bool FileExists(const Path& path);
bool CreateFolder(const Path& path);
bool CreateFolderTree(const Path& path);
bool DeleteFileForced(const Path& path);
bool RemoveFolder(const Path& path);
bool MoveFolder(const Path& source, const Path& destination);
bool ListFolder(const Path& folder, std::vector<Path>* entries);
bool ReadWholeFile(const Path& path, Bytes* bytes);
bool ReadFileHead(const Path& path, Bytes* bytes, size_t count);
bool WriteWholeFile(const Path& path, const Bytes& bytes);
bool GetFileLength(const Path& path, uint32_t* length);
std::string ToUtf8(const Path& text);
Path FromUtf8(const std::string& text);

} // namespace FontDeploy

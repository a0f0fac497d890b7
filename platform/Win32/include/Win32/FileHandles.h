// An existing file opened for reading through a handle, with the position
// and size queries of the other platform's file calls. Reads and closing use
// ReadFile and CloseHandle (Pipes.h).
#pragma once

#include <cstdint>
#include <string>

#include "Win32/Pipes.h"

namespace Win32 {

// Opens an existing regular file for shared reading (never creating it);
// kInvalidHandle when it is missing, a folder or cannot be opened. The path
// is UTF-16.
Handle OpenExistingFileForReading(const std::u16string& path);
// The current read position, queried without moving it.
bool GetFilePosition(Handle handle, uint64_t* position);
// The file's size in bytes.
bool GetFileSize(Handle handle, uint64_t* size);

} // namespace Win32

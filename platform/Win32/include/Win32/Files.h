// Process, clock and scratch-file services in their POSIX form.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace Win32 {

// The process id and the tick count (milliseconds of the steady clock,
// wrapping at 2^32), both as 32-bit values.
uint32_t GetCurrentProcessId();
uint32_t GetTickCount();
// Tests hand GetTickCount a source of their own; null restores the clock.
void SetTickCountSourceForTesting(uint32_t (*source)());

// The per-user local application-data folder: QVT_LOCAL_APPDATA_DIR, else
// $QVT_HOME/LocalAppData (QVT_HOME defaulting to $HOME/.qvt). Made with mode
// 0700 (parents too) when absent. False when no path can be had.
bool GetLocalAppDataFolder(std::string* out);
// $TMPDIR, else /tmp.
bool GetTempPath(std::string* out);
bool GetCurrentDirectory(std::string* out);
// A directory that this process can write to.
bool IsWritableDirectory(const std::string& path);

// Creates `path` exclusively (never through a symbolic link) with mode 0600
// and returns a stream on that descriptor opened "w+b" (or "w+"); none when
// the file exists or cannot be made.
FILE* CreateFileExclusive(const std::string& path, bool binary);

} // namespace Win32

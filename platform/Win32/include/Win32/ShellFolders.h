// The shell-folder lookup in its POSIX form: each folder number the system
// asks for comes from one environment variable with a default under
// QVT_HOME, as the core library's folder table gives it.
#pragma once

#include <string>

namespace Win32 {

// The common program files folder.
constexpr int CSIDL_PROGRAM_FILES_COMMON = 43;
// The per-user local application-data folder.
constexpr int CSIDL_LOCAL_APPDATA = 28;
// The per-user roaming application-data folder.
constexpr int CSIDL_APPDATA = 26;
// The fonts folder.
constexpr int CSIDL_FONTS = 20;

// The folder of that number with "/" separators and no trailing one, or
// empty for a number without a row here.
std::string GetShellFolderPath(int csidl);

} // namespace Win32

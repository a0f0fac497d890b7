// The shell-folder lookup from environment variables.
#include "Win32/ShellFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The variable wins (trailing separators dropped); unset or empty, the folder
// lies under QVT_HOME; a number without a row answers empty.
TEST(ShellFolders, CommonFilesFolder) {
  const struct {
    const char* variable;  // null: unset
    const char* home;
    std::string expected;
  } cases[] = {
      {"/data/common", "/h", "/data/common"},
      {"/data/common//", "/h", "/data/common"},
      {nullptr, "/h", "/h/CommonFiles"},
      {"", "/home/x/.qvt", "/home/x/.qvt/CommonFiles"},
  };
  for (const auto& c : cases) {
    if (c.variable)
      setenv("QVT_COMMON_FILES_DIR", c.variable, 1);
    else
      unsetenv("QVT_COMMON_FILES_DIR");
    setenv("QVT_HOME", c.home, 1);
    EXPECT_EQ(Win32::GetShellFolderPath(Win32::CSIDL_PROGRAM_FILES_COMMON), c.expected);
  }
  EXPECT_EQ(Win32::GetShellFolderPath(26), "");
  unsetenv("QVT_COMMON_FILES_DIR");
  unsetenv("QVT_HOME");
}

// The per-user local application-data folder follows the same rule.
TEST(ShellFolders, LocalAppDataFolder) {
  setenv("QVT_LOCAL_APPDATA_DIR", "/data/local/", 1);
  EXPECT_EQ(Win32::GetShellFolderPath(Win32::CSIDL_LOCAL_APPDATA), "/data/local");
  unsetenv("QVT_LOCAL_APPDATA_DIR");
  setenv("QVT_HOME", "/h", 1);
  EXPECT_EQ(Win32::GetShellFolderPath(Win32::CSIDL_LOCAL_APPDATA), "/h/LocalAppData");
  unsetenv("QVT_HOME");
}

}  // namespace

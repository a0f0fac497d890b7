// The shell-folder lookup from environment variables.
#include "Win32/ShellFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The variable wins (trailing separators dropped); unset or empty, the folder
// lies under QVT_HOME; a number without a row answers empty.
TEST(ShellFolders, CommonFilesFolder)
{
    const struct {
        const char* variable; // null: unset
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
    EXPECT_EQ(Win32::GetShellFolderPath(99), "");
    unsetenv("QVT_COMMON_FILES_DIR");
    unsetenv("QVT_HOME");
}

// The per-user local application-data folder follows the same rule.
TEST(ShellFolders, LocalAppDataFolder)
{
    setenv("QVT_LOCAL_APPDATA_DIR", "/data/local/", 1);
    EXPECT_EQ(Win32::GetShellFolderPath(Win32::CSIDL_LOCAL_APPDATA), "/data/local");
    unsetenv("QVT_LOCAL_APPDATA_DIR");
    setenv("QVT_HOME", "/h", 1);
    EXPECT_EQ(Win32::GetShellFolderPath(Win32::CSIDL_LOCAL_APPDATA), "/h/LocalAppData");
    unsetenv("QVT_HOME");
}

} // namespace

// The roaming application-data and fonts folders: their variable (the
// fonts folder is the first of the font engine's list), else the desktop's
// base folder below the home folder.
TEST(ShellFolders, DesktopBaseFolderRows)
{
    const struct {
        int csidl;
        const char* variable;
        const char* value; // null: unset
        const char* xdgVariable;
        const char* xdgValue; // null: unset
        std::string expected;
    } cases[] = {
        {26, "QVT_APPDATA_DIR", "/data/roaming/", "XDG_CONFIG_HOME", "/x/config", "/data/roaming"},
        {26, "QVT_APPDATA_DIR", nullptr, "XDG_CONFIG_HOME", "/x/config", "/x/config"},
        {26, "QVT_APPDATA_DIR", nullptr, "XDG_CONFIG_HOME", "relative", "/home/u/.config"},
        {26, "QVT_APPDATA_DIR", nullptr, "XDG_CONFIG_HOME", nullptr, "/home/u/.config"},
        {20, "QVT_FONT_DIRS", "/f/one:/f/two", "XDG_DATA_HOME", "/x/data", "/f/one"},
        {20, "QVT_FONT_DIRS", "/f/only/", "XDG_DATA_HOME", "/x/data", "/f/only"},
        {20, "QVT_FONT_DIRS", nullptr, "XDG_DATA_HOME", "/x/data", "/x/data/fonts"},
        {20, "QVT_FONT_DIRS", nullptr, "XDG_DATA_HOME", nullptr, "/home/u/.local/share/fonts"},
    };
    const char* home = std::getenv("HOME");
    std::string savedHome = home ? home : "";
    setenv("HOME", "/home/u", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        for (auto [name, value] : {std::pair{c.variable, c.value}, std::pair{c.xdgVariable, c.xdgValue}}) {
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
        EXPECT_EQ(Win32::GetShellFolderPath(c.csidl), c.expected);
        unsetenv(c.variable);
        unsetenv(c.xdgVariable);
    }
    if (home)
        setenv("HOME", savedHome.c_str(), 1);
}

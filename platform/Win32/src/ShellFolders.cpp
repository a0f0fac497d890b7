// Shell folders from environment variables.
#include "Win32/ShellFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace Win32 {

namespace {
const char* Env(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// As the core library's folder table reads it.
std::string QvtHome()
{
    if (const char* h = Env("QVT_HOME"))
        return h;
    if (const char* h = Env("HOME"))
        return std::string(h) + "/.qvt";
    passwd entry;
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return std::string(found->pw_dir) + "/.qvt";
    return "/tmp/.qvt";
}

// The user's home folder, for the desktop's base folders.
std::string UserHome()
{
    if (const char* h = Env("HOME"))
        return h;
    passwd entry;
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/tmp";
}

// A desktop base folder: the variable when it holds an absolute path, else
// the default below the home folder.
std::string XdgFolder(const char* variable, const char* belowHome)
{
    const char* v = Env(variable);
    if (v && v[0] == '/')
        return v;
    return UserHome() + "/" + belowHome;
}

// Rows whose default is not under QVT_HOME.
std::string FontsDefault() { return XdgFolder("XDG_DATA_HOME", ".local/share") + "/fonts"; }
std::string AppDataDefault() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

struct Row {
    int csidl;
    const char* variable;
    const char* underHome;
    std::string (*fallback)();
};
const Row kRows[] = {
    {CSIDL_PROGRAM_FILES_COMMON, "QVT_COMMON_FILES_DIR", "CommonFiles", nullptr},
    {CSIDL_LOCAL_APPDATA, "QVT_LOCAL_APPDATA_DIR", "LocalAppData", nullptr},
    {CSIDL_APPDATA, "QVT_APPDATA_DIR", nullptr, &AppDataDefault},
    // The fonts folder is the first folder the font engine reads.
    {CSIDL_FONTS, "QVT_FONT_DIRS", nullptr, &FontsDefault},
};
} // namespace

std::string GetShellFolderPath(int csidl)
{
    for (const Row& r : kRows) {
        if (r.csidl != csidl)
            continue;
        std::string path;
        if (const char* v = Env(r.variable))
            path = v;
        else if (r.fallback)
            path = r.fallback();
        else
            path = QvtHome() + "/" + r.underHome;
        if (r.csidl == CSIDL_FONTS)
            path = path.substr(0, path.find(':'));
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path;
    }
    return {};
}

} // namespace Win32

// Shell folders from environment variables.
#include "Win32/ShellFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace Win32 {

namespace {
const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// As the core library's folder table reads it.
std::string QvtHome() {
  if (const char* h = Env("QVT_HOME")) return h;
  if (const char* h = Env("HOME")) return std::string(h) + "/.qvt";
  passwd entry;
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
    return std::string(found->pw_dir) + "/.qvt";
  return "/tmp/.qvt";
}

struct Row {
  int csidl;
  const char* variable;
  const char* underHome;
};
const Row kRows[] = {
    {CSIDL_PROGRAM_FILES_COMMON, "QVT_COMMON_FILES_DIR", "CommonFiles"},
    {CSIDL_LOCAL_APPDATA, "QVT_LOCAL_APPDATA_DIR", "LocalAppData"},
};
}  // namespace

std::string GetShellFolderPath(int csidl) {
  for (const Row& r : kRows) {
    if (r.csidl != csidl) continue;
    std::string path;
    if (const char* v = Env(r.variable))
      path = v;
    else
      path = QvtHome() + "/" + r.underHome;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  }
  return {};
}

}  // namespace Win32

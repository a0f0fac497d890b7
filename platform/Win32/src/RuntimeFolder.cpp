#include "Win32/RuntimeFolder.h"

#include "Spawn.h"

#include "Win32/Process.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Win32 {

bool MakePrivateFolder(const std::string& path)
{
    if (path.empty())
        return false;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::string RuntimeFolder()
{
    std::string folder;
    if (const char* v = std::getenv("QVT_RUNTIME_DIR"); v && *v) {
        folder = v;
    } else if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) {
        folder = std::string(x) + "/qvt";
    } else {
        std::string home;
        if (const char* h = std::getenv("QVT_HOME"); h && *h)
            home = h;
        else if (const char* u = std::getenv("HOME"); u && *u)
            home = std::string(u) + "/.qvt";
        else
            return {};
        if (::mkdir(home.c_str(), 0700) != 0 && errno != EEXIST)
            return {};
        folder = home + "/Run";
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return MakePrivateFolder(folder) ? folder : std::string();
}

bool StartProcessWithArguments(const std::vector<std::string>& arguments, uint32_t& processId)
{
    processId = 0;
    if (arguments.empty() || arguments[0].empty())
        return false;
    const std::string& path = arguments[0];
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
    return Spawn(arguments, folder, processId);
}

bool EndProcess(uint32_t processId)
{
    if (!IsProcessAlive(processId))
        return false;
    return ::kill(pid_t(processId), SIGKILL) == 0;
}

} // namespace Win32

#include "Win32/RuntimeFolder.h"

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
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const std::string& path = arguments[0];
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos)
        posix_spawn_file_actions_addchdir_np(&actions, path.substr(0, slash == 0 ? 1 : slash).c_str());
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int result = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0 || pid <= 0)
        return false;
    processId = uint32_t(pid);
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool EndProcess(uint32_t processId)
{
    if (!IsProcessAlive(processId))
        return false;
    return ::kill(pid_t(processId), SIGKILL) == 0;
}

}  // namespace Win32

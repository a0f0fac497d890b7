#include "Win32/Process.h"

#include "Spawn.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Win32 {

bool IsProcessAlive(uint32_t processId)
{
    if (processId == 0 || processId > 0x7FFFFFFFu)
        return false;
    if (::kill(pid_t(processId), 0) != 0 && errno != EPERM)
        return false;
    // The state follows the command name in parentheses; "Z" is a zombie.
    std::string path = "/proc/" + std::to_string(processId) + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return false;
    char buf[512];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* close = std::strrchr(buf, ')');
    if (!close || close[1] != ' ')
        return false;
    char state = close[2];
    return state != 'Z' && state != 'X';
}

namespace {

std::mutex gMutex;
// Set by tests; empty: QVT_OPEN_COMMAND, else "xdg-open".
std::string gUrlOpener;
bool gLastMinimized = false;

} // namespace

pid_t SpawnWithActions(const std::vector<std::string>& args, posix_spawn_file_actions_t& actions, short flags)
{
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    posix_spawnattr_setflags(&attributes, short(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int result = posix_spawn(&pid, args[0].c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return result == 0 && pid > 0 ? pid : -1;
}

void ReapWhenDone(pid_t pid, std::function<void(int status)> ended)
{
    std::thread([pid, ended = std::move(ended)] {
        int status = 0;
        pid_t done = -1;
        while ((done = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (done == pid && ended)
            ended(WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0);
    }).detach();
}

bool Spawn(const std::vector<std::string>& args, const std::string& folder, uint32_t& processId,
           std::function<void(int status)> ended)
{
    processId = 0;
    if (args.empty() || args[0].empty())
        return false;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const pid_t pid = SpawnWithActions(args, actions, POSIX_SPAWN_SETSID);
    if (pid < 0)
        return false;
    processId = uint32_t(pid);
    ReapWhenDone(pid, std::move(ended));
    return true;
}

std::vector<std::string> SplitArguments(const std::string& arguments)
{
    std::vector<std::string> out;
    std::string current;
    bool quoted = false, any = false;
    for (char c : arguments) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any)
                out.push_back(current);
            current.clear();
            any = false;
        } else {
            current.push_back(c);
            any = true;
        }
    }
    if (any)
        out.push_back(current);
    return out;
}

bool StartProcess(const std::string& path, const std::string& arguments, bool minimized, uint32_t& processId)
{
    processId = 0;
    {
        std::lock_guard guard(gMutex);
        gLastMinimized = minimized;
    }
    if (path.empty())
        return false;
    std::vector<std::string> args{path};
    for (std::string& a : SplitArguments(arguments))
        args.push_back(std::move(a));
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
    return Spawn(args, folder, processId);
}

bool LastStartWasMinimized()
{
    std::lock_guard guard(gMutex);
    return gLastMinimized;
}

namespace {

bool OpenWithOpener(const std::string& url, std::function<void(int status)> failed)
{
    std::string opener;
    {
        std::lock_guard guard(gMutex);
        opener = gUrlOpener;
    }
    if (opener.empty()) {
        const char* named = std::getenv("QVT_OPEN_COMMAND");
        opener = named && *named ? named : "xdg-open";
    }
    // The opener is found on the search path when it has no folder.
    if (opener.find('/') == std::string::npos) {
        const char* pathList = std::getenv("PATH");
        std::string dirs = pathList ? pathList : "/usr/bin:/bin";
        std::string found;
        for (size_t at = 0; found.empty() && at <= dirs.size();) {
            const size_t end = dirs.find(':', at);
            const std::string dir = dirs.substr(at, end == std::string::npos ? std::string::npos : end - at);
            const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + opener;
            if (::access(candidate.c_str(), X_OK) == 0)
                found = candidate;
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        if (found.empty())
            return false;
        opener = found;
    }
    uint32_t pid = 0;
    std::function<void(int)> ended;
    if (failed)
        ended = [failed = std::move(failed)](int status) {
            if (status != 0)
                failed(status);
        };
    return Spawn({opener, url}, {}, pid, std::move(ended));
}

} // namespace

bool OpenUrl(const std::string& url) { return OpenWithOpener(url, {}); }

bool OpenDocument(const std::string& path) { return OpenWithOpener(path, {}); }

bool OpenDocument(const std::string& path, std::function<void(int status)> failed)
{
    return OpenWithOpener(path, std::move(failed));
}

void SetUrlOpenerForTesting(const std::string& program)
{
    std::lock_guard guard(gMutex);
    gUrlOpener = program;
}

std::string ResolveLink(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

std::vector<std::string> OwnCommandLine()
{
    std::vector<std::string> out;
    FILE* f = std::fopen("/proc/self/cmdline", "rb");
    if (!f)
        return out;
    std::string all;
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        all.append(buf, n);
    std::fclose(f);
    for (size_t at = 0; at < all.size();) {
        const size_t end = all.find('\0', at);
        out.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return out;
}

} // namespace Win32

#include "Win32/ChildProcess.h"

#include "Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace Win32 {

bool CreateChildProcess(const std::vector<std::string>& arguments, ChildProcess* child)
{
    if (!child || arguments.empty() || arguments[0].empty() || arguments[0][0] != '/')
        return false;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const pid_t pid = SpawnWithActions(arguments, actions, 0);
    if (pid < 0)
        return false;
    *child = ChildProcess();
    child->pid = pid;
    child->pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    return true;
}

uint32_t WaitForChildProcess(ChildProcess* child, uint32_t milliseconds)
{
    if (!child || child->pid <= 0)
        return WAIT_FAILED;
    if (child->ended)
        return WAIT_OBJECT_0;
    if (child->pidfd >= 0) {
        pollfd p{child->pidfd, POLLIN, 0};
        int n;
        do {
            n = ::poll(&p, 1, int(milliseconds > 0x7FFFFFFF ? 0x7FFFFFFF : milliseconds));
        } while (n < 0 && errno == EINTR);
        if (n == 0)
            return WAIT_TIMEOUT;
    }
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(child->pid, &status, child->pidfd >= 0 ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) {
        // No process descriptor: look again after the time-out.
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        do {
            r = ::waitpid(child->pid, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == 0)
            return WAIT_TIMEOUT;
    }
    if (r != child->pid)
        return WAIT_FAILED;
    child->ended = true;
    child->status = status;
    return WAIT_OBJECT_0;
}

bool GetChildExitCode(const ChildProcess& child, uint32_t* code)
{
    if (!child.ended || !code)
        return false;
    if (WIFEXITED(child.status))
        *code = uint32_t(WEXITSTATUS(child.status));
    else if (WIFSIGNALED(child.status))
        *code = 128 + uint32_t(WTERMSIG(child.status));
    else
        return false;
    return true;
}

void CloseChildProcess(ChildProcess* child)
{
    if (!child)
        return;
    if (child->pidfd >= 0)
        ::close(child->pidfd);
    if (child->pid > 0 && !child->ended) {
        pid_t pid = child->pid;
        std::thread([pid] {
            int status;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    *child = ChildProcess();
}

} // namespace Win32

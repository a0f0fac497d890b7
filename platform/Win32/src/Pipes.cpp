#include "Win32/Pipes.h"

#include "Spawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Win32 {

namespace {

bool usable(Handle handle) { return handle > 0 && handle <= INT32_MAX; }

std::mutex gStartsLock;
uint32_t gStarts = 0;
std::string gLastCommandLine;
std::vector<uint32_t> gStarted;

} // namespace

bool CreatePipe(Handle& readEnd, Handle& writeEnd, bool inheritable)
{
    int fds[2];
    if (::pipe2(fds, inheritable ? 0 : O_CLOEXEC) != 0)
        return false;
    readEnd = fds[0];
    writeEnd = fds[1];
    return true;
}

bool SetHandleInheritable(Handle handle, bool inheritable)
{
    if (!usable(handle))
        return false;
    const int flags = ::fcntl(int(handle), F_GETFD);
    if (flags < 0)
        return false;
    return ::fcntl(int(handle), F_SETFD, inheritable ? flags & ~FD_CLOEXEC : flags | FD_CLOEXEC) == 0;
}

bool IsHandleInheritable(Handle handle)
{
    if (!usable(handle))
        return false;
    const int flags = ::fcntl(int(handle), F_GETFD);
    return flags >= 0 && !(flags & FD_CLOEXEC);
}

bool ReadFile(Handle handle, void* buffer, uint32_t size, uint32_t& bytesRead)
{
    bytesRead = 0;
    if (!usable(handle))
        return false;
    ssize_t n;
    while ((n = ::read(int(handle), buffer, size)) < 0 && errno == EINTR) {
    }
    if (n < 0)
        return false;
    bytesRead = uint32_t(n);
    return true;
}

bool WriteFile(Handle handle, const void* buffer, uint32_t size, uint32_t& bytesWritten)
{
    bytesWritten = 0;
    if (!usable(handle))
        return false;
    // A reader that has gone raises SIGPIPE: hold it back on this thread and
    // take it off again, so the write only fails.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    ssize_t n;
    while ((n = ::write(int(handle), buffer, size)) < 0 && errno == EINTR) {
    }
    if (n < 0 && errno == EPIPE) {
        const timespec none{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (n < 0)
        return false;
    bytesWritten = uint32_t(n);
    return true;
}

bool CloseHandle(Handle handle)
{
    if (!usable(handle))
        return false;
    return ::close(int(handle)) == 0;
}

std::string CommandLineOf(const std::vector<std::string>& args)
{
    std::string line;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (i)
            line += ' ';
        if (i == 0 || a.empty() || a.find_first_of(" \t\"") != std::string::npos) {
            line += '"';
            for (char c : a)
                line += c == '"' ? std::string("\\\"") : std::string(1, c);
            line += '"';
        } else {
            line += a;
        }
    }
    return line;
}

bool CreateProcessWithStandardHandles(const std::vector<std::string>& args, Handle input, Handle output, Handle error,
                                      uint32_t& processId)
{
    processId = 0;
    {
        std::lock_guard g(gStartsLock);
        ++gStarts;
        gLastCommandLine = CommandLineOf(args);
    }
    if (args.empty() || args[0].empty() || !usable(input) || !usable(output) || !usable(error))
        return false;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    // dup2 clears close-on-exec on the copies, so the three arrive even when
    // their originals are not inheritable.
    posix_spawn_file_actions_adddup2(&actions, int(input), 0);
    posix_spawn_file_actions_adddup2(&actions, int(output), 1);
    posix_spawn_file_actions_adddup2(&actions, int(error), 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const pid_t pid = SpawnWithActions(args, actions, 0);
    if (pid < 0)
        return false;
    processId = uint32_t(pid);
    {
        std::lock_guard g(gStartsLock);
        gStarted.push_back(processId);
    }
    ReapWhenDone(pid);
    return true;
}

uint32_t testing::ProcessStartAttempts()
{
    std::lock_guard g(gStartsLock);
    return gStarts;
}

std::vector<uint32_t> testing::StartedProcessIds()
{
    std::lock_guard g(gStartsLock);
    return gStarted;
}

std::string testing::LastStartCommandLine()
{
    std::lock_guard g(gStartsLock);
    return gLastCommandLine;
}

void testing::ResetProcessStarts()
{
    std::lock_guard g(gStartsLock);
    gStarts = 0;
    gLastCommandLine.clear();
}

} // namespace Win32

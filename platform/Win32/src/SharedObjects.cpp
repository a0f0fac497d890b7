#include "Win32/SharedObjects.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Win32 {

struct SharedMapping {
    int fd = -1;
    uint64_t size = 0;
    std::string name;
    bool owner = false;
};

namespace {

constexpr uint32_t kEventMagic = 0x45564E54; // "EVNT"

struct EventBlock {
    std::atomic<uint32_t> magic;
    uint32_t signalled;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
};

std::atomic<int64_t> gOwnerOverride{-1};
std::atomic<int> gFailMappings{0};

uid_t expectedOwner()
{
    const int64_t o = gOwnerOverride.load();
    return o >= 0 ? uid_t(o) : ::getuid();
}

bool validName(const std::string& name)
{
    return !name.empty() && name.size() < 240 && name.find('/') == std::string::npos;
}

// Opened objects must be this user's, private and at least `size` bytes.
bool checkObject(int fd, uint64_t size)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    if (st.st_uid != expectedOwner() || (st.st_mode & 077) != 0)
        return false;
    return st.st_size >= 0 && uint64_t(st.st_size) >= size;
}

// Exclusive creation; a stale object of this user's is removed first.
int createExclusive(const std::string& name)
{
    const std::string path = SharedObjectPath(name);
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        int old = ::shm_open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
        if (old < 0)
            return -1; // not ours to open
        struct stat st {};
        const bool ours = ::fstat(old, &st) == 0 && st.st_uid == expectedOwner();
        ::close(old);
        if (!ours)
            return -1;
        ::shm_unlink(path.c_str());
    }
    return -1;
}

int openChecked(const std::string& name, int flags, uint64_t size)
{
    if (!validName(name))
        return -1;
    int fd = ::shm_open(SharedObjectPath(name).c_str(), flags | O_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (!checkObject(fd, size)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int pidfdOpen(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }

void lockRobust(pthread_mutex_t* m)
{
    if (::pthread_mutex_lock(m) == EOWNERDEAD)
        ::pthread_mutex_consistent(m);
}

} // namespace

struct SharedEvent {
    SharedMapping* mapping = nullptr;
    EventBlock* block = nullptr;
};

struct ProcessWatch {
    pid_t pid = 0;
    int pidfd = -1;
    bool child = false;
    bool reaped = false;
    int exitCode = 0;
};

std::string SharedObjectPath(const std::string& name) { return "/" + name; }

SharedMapping* CreateSharedMapping(const std::string& name, uint64_t size)
{
    if (!validName(name) || size == 0 || size > uint64_t(INT64_MAX))
        return nullptr;
    if (gFailMappings.load() > 0) {
        gFailMappings.fetch_sub(1);
        return nullptr;
    }
    int fd = createExclusive(name);
    if (fd < 0)
        return nullptr;
    if (::ftruncate(fd, off_t(size)) != 0) {
        ::close(fd);
        ::shm_unlink(SharedObjectPath(name).c_str());
        return nullptr;
    }
    return new SharedMapping{fd, size, name, true};
}

SharedMapping* OpenSharedMapping(const std::string& name, uint64_t minimumSize)
{
    int fd = openChecked(name, O_RDONLY, minimumSize);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    ::fstat(fd, &st);
    return new SharedMapping{fd, uint64_t(st.st_size), name, false};
}

uint64_t SharedMappingSize(SharedMapping* mapping) { return mapping ? mapping->size : 0; }

void* MapSharedView(SharedMapping* mapping, uint64_t size, bool writable)
{
    if (!mapping || size == 0 || size > mapping->size || (writable && !mapping->owner))
        return nullptr;
    void* view =
        ::mmap(nullptr, size_t(size), writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, mapping->fd, 0);
    return view == MAP_FAILED ? nullptr : view;
}

void UnmapSharedView(void* view, uint64_t size)
{
    if (view && size)
        ::munmap(view, size_t(size));
}

void CloseSharedMapping(SharedMapping* mapping)
{
    if (!mapping)
        return;
    if (mapping->owner) {
        // Remove the name only while it is still this object.
        struct stat mine {
        }, named{};
        int fd = ::shm_open(SharedObjectPath(mapping->name).c_str(), O_RDONLY | O_CLOEXEC, 0);
        if (fd >= 0) {
            if (::fstat(mapping->fd, &mine) == 0 && ::fstat(fd, &named) == 0 && mine.st_ino == named.st_ino)
                ::shm_unlink(SharedObjectPath(mapping->name).c_str());
            ::close(fd);
        }
    }
    ::close(mapping->fd);
    delete mapping;
}

SharedEvent* CreateSharedEvent(const std::string& name)
{
    if (!validName(name))
        return nullptr;
    int fd = createExclusive(name);
    if (fd < 0)
        return nullptr;
    auto* mapping = new SharedMapping{fd, sizeof(EventBlock), name, true};
    if (::ftruncate(fd, sizeof(EventBlock)) != 0) {
        CloseSharedMapping(mapping);
        return nullptr;
    }
    auto* block = static_cast<EventBlock*>(MapSharedView(mapping, sizeof(EventBlock), true));
    if (!block) {
        CloseSharedMapping(mapping);
        return nullptr;
    }
    pthread_mutexattr_t ma;
    pthread_mutexattr_init(&ma);
    pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&ma, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&block->mutex, &ma);
    pthread_mutexattr_destroy(&ma);
    pthread_condattr_t ca;
    pthread_condattr_init(&ca);
    pthread_condattr_setpshared(&ca, PTHREAD_PROCESS_SHARED);
    pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
    pthread_cond_init(&block->cond, &ca);
    pthread_condattr_destroy(&ca);
    block->signalled = 0;
    block->magic.store(kEventMagic, std::memory_order_release);
    return new SharedEvent{mapping, block};
}

SharedEvent* OpenSharedEvent(const std::string& name)
{
    int fd = openChecked(name, O_RDWR, sizeof(EventBlock));
    if (fd < 0)
        return nullptr;
    // Opened read-write: waiting takes the mutex inside the block.
    void* view = ::mmap(nullptr, sizeof(EventBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    auto* block = static_cast<EventBlock*>(view);
    if (block->magic.load(std::memory_order_acquire) != kEventMagic) {
        ::munmap(view, sizeof(EventBlock));
        ::close(fd);
        return nullptr;
    }
    return new SharedEvent{new SharedMapping{fd, sizeof(EventBlock), name, false}, block};
}

void SetSharedEvent(SharedEvent* event)
{
    if (!event)
        return;
    lockRobust(&event->block->mutex);
    event->block->signalled = 1;
    ::pthread_mutex_unlock(&event->block->mutex);
    // Woken outside the mutex, so the waiter does not meet it held.
    ::pthread_cond_broadcast(&event->block->cond);
}

void ResetSharedEvent(SharedEvent* event)
{
    if (!event)
        return;
    lockRobust(&event->block->mutex);
    event->block->signalled = 0;
    ::pthread_mutex_unlock(&event->block->mutex);
}

bool IsSharedEventSet(SharedEvent* event)
{
    if (!event)
        return false;
    lockRobust(&event->block->mutex);
    const bool set = event->block->signalled != 0;
    ::pthread_mutex_unlock(&event->block->mutex);
    return set;
}

void CloseSharedEvent(SharedEvent* event)
{
    if (!event)
        return;
    UnmapSharedView(event->block, sizeof(EventBlock));
    CloseSharedMapping(event->mapping);
    delete event;
}

int WaitForEventOrProcess(SharedEvent* event, ProcessWatch* process)
{
    return WaitForEventOrProcess(event, process, -1);
}

int WaitForEventOrProcess(SharedEvent* event, ProcessWatch* process, int64_t milliseconds)
{
    if (!event)
        return -1;
    EventBlock* b = event->block;
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    if (milliseconds >= 0) {
        deadline.tv_sec += time_t(milliseconds / 1000);
        deadline.tv_nsec += long(milliseconds % 1000) * 1000000;
        if (deadline.tv_nsec >= 1000000000) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000;
        }
    }
    auto pastDeadline = [&] {
        if (milliseconds < 0)
            return false;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
    };
    lockRobust(&b->mutex);
    for (;;) {
        if (b->signalled) {
            ::pthread_mutex_unlock(&b->mutex);
            return 0;
        }
        if (pastDeadline()) {
            ::pthread_mutex_unlock(&b->mutex);
            return 2;
        }
        if (!process && milliseconds < 0) {
            if (::pthread_cond_wait(&b->cond, &b->mutex) == EOWNERDEAD)
                ::pthread_mutex_consistent(&b->mutex);
            continue;
        }
        // A condition variable cannot also watch a descriptor: the process
        // is looked at whenever a few milliseconds pass without a signal.
        timespec until{};
        ::clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_nsec += 3 * 1000 * 1000;
        if (until.tv_nsec >= 1000000000) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000;
        }
        const int r = ::pthread_cond_timedwait(&b->cond, &b->mutex, &until);
        if (r == EOWNERDEAD)
            ::pthread_mutex_consistent(&b->mutex);
        if (r == ETIMEDOUT && !b->signalled && process && WatchedProcessHasEnded(process)) {
            ::pthread_mutex_unlock(&b->mutex);
            return 1;
        }
    }
}

bool SharedObjectExists(const std::string& name) { return SharedObjectMode(name) >= 0; }

int SharedObjectMode(const std::string& name)
{
    if (!validName(name))
        return -1;
    struct stat st {};
    if (::stat(("/dev/shm" + SharedObjectPath(name)).c_str(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

bool RemoveSharedObject(const std::string& name)
{
    if (!validName(name))
        return false;
    const std::string path = SharedObjectPath(name);
    int fd = ::shm_open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool ours = ::fstat(fd, &st) == 0 && st.st_uid == ::getuid();
    ::close(fd);
    return ours && ::shm_unlink(path.c_str()) == 0;
}

ProcessWatch* SpawnWatchedProcess(const std::string& path, const std::vector<std::string>& arguments)
{
    if (path.empty())
        return nullptr;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return nullptr;
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int result = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0 || pid <= 0)
        return nullptr;
    int fd = pidfdOpen(pid);
    return new ProcessWatch{pid, fd, true, false, 0};
}

ProcessWatch* WatchProcess(uint32_t processId)
{
    if (processId == 0 || processId > 0x7FFFFFFFu)
        return nullptr;
    int fd = pidfdOpen(pid_t(processId));
    if (fd < 0)
        return nullptr;
    return new ProcessWatch{pid_t(processId), fd, false, false, 0};
}

uint32_t WatchedProcessId(ProcessWatch* process) { return process ? uint32_t(process->pid) : 0; }

bool WatchedProcessHasEnded(ProcessWatch* process)
{
    if (!process)
        return true;
    if (process->reaped)
        return true;
    if (process->pidfd < 0)
        return ::kill(process->pid, 0) != 0 && errno == ESRCH;
    pollfd p{process->pidfd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

int WaitForWatchedProcessExit(ProcessWatch* process)
{
    if (!process || !process->child)
        return -1;
    if (!process->reaped) {
        int status = 0;
        pid_t r;
        while ((r = ::waitpid(process->pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (r != process->pid)
            return -1;
        process->reaped = true;
        if (WIFEXITED(status))
            // NOLINTNEXTLINE(bugprone-signed-char-misuse): the status byte is signed, so exit(-1) reads -1
            process->exitCode = int(int8_t(WEXITSTATUS(status)));
        else if (WIFSIGNALED(status))
            process->exitCode = -1000 - WTERMSIG(status);
    }
    return process->exitCode;
}

void TerminateWatchedProcess(ProcessWatch* process)
{
    if (process && process->child && !process->reaped)
        ::kill(process->pid, SIGKILL);
}

int RemoveStaleSharedObjects(const std::vector<std::string>& prefixes)
{
    DIR* folder = ::opendir("/dev/shm");
    if (!folder)
        return 0;
    std::vector<std::string> stale;
    // 1: a well-formed ID of a process that is gone, 0: of one that runs
    // (or may: another user's), -1: no ID.
    auto gone = [](const std::string& digits) {
        if (digits.empty() || digits.size() > 9 || digits[0] == '0')
            return -1;
        const pid_t pid = pid_t(std::stol(digits));
        return ::kill(pid, 0) != 0 && errno == ESRCH ? 1 : 0;
    };
    while (dirent* e = ::readdir(folder)) {
        const std::string name = e->d_name;
        for (const std::string& prefix : prefixes) {
            if (prefix.empty() || name.size() <= prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::string rest = name.substr(prefix.size());
            if (rest.find_first_not_of("0123456789") != std::string::npos)
                continue;
            // The type and the ID run together: stale only when some reading
            // of them names a process and none names a running one.
            bool any = false, live = false;
            for (size_t typeDigits = 1; typeDigits <= 2 && typeDigits < rest.size(); ++typeDigits) {
                const int g = gone(rest.substr(typeDigits));
                any = any || g >= 0;
                live = live || g == 0;
            }
            if (any && !live)
                stale.push_back(name);
            break;
        }
    }
    ::closedir(folder);
    int removed = 0;
    for (const std::string& name : stale)
        removed += RemoveSharedObject(name) ? 1 : 0;
    return removed;
}

void CloseProcessWatch(ProcessWatch* process)
{
    if (!process)
        return;
    if (process->pidfd >= 0)
        ::close(process->pidfd);
    if (process->child && !process->reaped) {
        int status = 0;
        if (::waitpid(process->pid, &status, WNOHANG) == 0) {
            const pid_t pid = process->pid;
            std::thread([pid] {
                int s = 0;
                while (::waitpid(pid, &s, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        }
    }
    delete process;
}

uint32_t CurrentProcessId() { return uint32_t(::getpid()); }

uint32_t ParentProcessId() { return uint32_t(::getppid()); }

namespace testing {

void SetSharedObjectOwnerForTesting(int64_t uid) { gOwnerOverride.store(uid); }

void FailNextSharedMappingCreations(int count) { gFailMappings.store(count); }

} // namespace testing

} // namespace Win32

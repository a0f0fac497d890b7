#include "Win32/System.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Win32 {

namespace {
std::atomic<int> sFailCommits{0};

size_t PageRound(size_t bytes)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    const size_t p = page > 0 ? size_t(page) : 4096;
    return (bytes + p - 1) / p * p;
}
} // namespace

uint32_t GetSystemDirectoryA(char* buffer, uint32_t size)
{
    std::string folder;
    if (const char* app = std::getenv("QVT_APP_DIR"); app && *app) {
        folder = app;
    } else {
        char exe[4096];
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        if (n <= 0)
            return 0;
        exe[n] = 0;
        folder = exe;
        folder = folder.substr(0, folder.find_last_of('/'));
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!buffer || folder.size() + 1 > size)
        return uint32_t(folder.size() + 1);
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return uint32_t(folder.size());
}

void* CommitPages(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    if (sFailCommits.load() > 0 && sFailCommits.fetch_sub(1) > 0)
        return nullptr;
    void* p = ::mmap(nullptr, PageRound(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void ReleasePages(void* pages, size_t bytes)
{
    if (pages)
        ::munmap(pages, PageRound(bytes));
}

void FailNextCommitsForTesting(int count) { sFailCommits.store(count); }

bool SetCurrentThreadTimeCritical()
{
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

} // namespace Win32

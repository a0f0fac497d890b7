// Preloaded into the host by the checks: every write to a file whose path
// matches the shell pattern in QVT_FAIL_WRITES fails with EIO, as a failing
// disk answers, while the rest of the process writes as usual.
#include <dlfcn.h>
#include <fnmatch.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Looks up the descriptor's path afresh on each call, so no table of open files is kept; the five
// wrappers below ask it before they forward.
bool Fails(int fd)
{
    const char* pattern = std::getenv("QVT_FAIL_WRITES");
    // With no pattern set nothing fails, and a negative descriptor goes on to the real call, which
    // sets its own error.
    if (!pattern || !*pattern || fd < 0)
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    // readlink adds no terminator, so one byte of the buffer is kept for it.
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    // Without FNM_PATHNAME a star also spans slashes: "*.wav" matches "/tmp/a/b.wav".
    return ::fnmatch(pattern, path, 0) == 0;
}

template <typename F>
F Next(const char* name)
{
    // RTLD_NEXT searches the libraries after this one; a plain lookup could find the wrapper
    // itself and recurse.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) ssize_t write(int fd, const void* buffer, size_t count)
{
    // Resolved once, on the first call.
    static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
    if (count > 0 && Fails(fd)) {
        errno = EIO;
        return -1;
    }
    return next(fd, buffer, count);
}

__attribute__((visibility("default"))) ssize_t pwrite(int fd, const void* buffer, size_t count, off_t at)
{
    static const auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (count > 0 && Fails(fd)) {
        errno = EIO;
        return -1;
    }
    return next(fd, buffer, count, at);
}

// A symbol of its own in glibc, which callers built for 64-bit offsets may bind instead of pwrite.
__attribute__((visibility("default"))) ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t at)
{
    static const auto next = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    if (count > 0 && Fails(fd)) {
        errno = EIO;
        return -1;
    }
    return next(fd, buffer, count, at);
}

__attribute__((visibility("default"))) ssize_t writev(int fd, const struct iovec* pieces, int count)
{
    static const auto next = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    // Counts pieces, not bytes: one empty piece still fails on a matching path.
    if (count > 0 && Fails(fd)) {
        errno = EIO;
        return -1;
    }
    return next(fd, pieces, count);
}

__attribute__((visibility("default"))) ssize_t pwritev(int fd, const struct iovec* pieces, int count, off_t at)
{
    static const auto next = Next<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev");
    if (count > 0 && Fails(fd)) {
        errno = EIO;
        return -1;
    }
    return next(fd, pieces, count, at);
}

} // extern "C"

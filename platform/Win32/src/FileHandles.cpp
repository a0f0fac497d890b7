#include "Win32/FileHandles.h"

#include "Win32/ModuleFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Win32 {

namespace {
bool usable(Handle handle) { return handle > 0 && handle <= INT32_MAX; }
} // namespace

Handle OpenExistingFileForReading(const std::u16string& path)
{
    const std::string name = PathToUtf8(path);
    if (name.empty() || name.find('\0') != std::string::npos)
        return kInvalidHandle;
    int fd;
    do {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return kInvalidHandle;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kInvalidHandle;
    }
    // Descriptor 0 reads as the empty handle; move it out of the way.
    if (fd == 0) {
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        if (moved < 0)
            return kInvalidHandle;
        fd = moved;
    }
    return fd;
}

bool GetFilePosition(Handle handle, uint64_t* position)
{
    if (!usable(handle) || !position)
        return false;
    const off_t at = ::lseek(static_cast<int>(handle), 0, SEEK_CUR);
    if (at < 0)
        return false;
    *position = static_cast<uint64_t>(at);
    return true;
}

bool GetFileSize(Handle handle, uint64_t* size)
{
    if (!usable(handle) || !size)
        return false;
    struct stat st;
    if (::fstat(static_cast<int>(handle), &st) != 0)
        return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

} // namespace Win32

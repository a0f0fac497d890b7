#include "Win32/ShellFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Win32/ModuleFiles.h"

namespace Win32 {

namespace {

std::string Native(const std::u16string& path) { return PathToUtf8(path); }

std::atomic<int> gBroadcasts{0};

bool ReadFrom(const std::u16string& path, size_t limit, bool whole, std::vector<uint8_t>* bytes)
{
    int fd = ::open(Native(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::vector<uint8_t> out;
    uint8_t buffer[65536];
    bool ok = true;
    while (whole || out.size() < limit) {
        size_t want = whole ? sizeof buffer : std::min(sizeof buffer, limit - out.size());
        ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        out.insert(out.end(), buffer, buffer + n);
    }
    ::close(fd);
    if (ok)
        *bytes = std::move(out);
    return ok;
}

} // namespace

PathStatus GetPathStatus(const std::u16string& path)
{
    PathStatus status;
    struct stat st;
    if (::lstat(Native(path).c_str(), &st) != 0)
        return status;
    status.exists = true;
    status.link = S_ISLNK(st.st_mode);
    status.folder = S_ISDIR(st.st_mode);
    return status;
}

uint32_t SHCreateDirectoryExW(const std::u16string& path)
{
    std::string native = Native(path);
    if (native.empty())
        return 3; // ERROR_PATH_NOT_FOUND
    struct stat st;
    if (::lstat(native.c_str(), &st) == 0)
        return ERROR_ALREADY_EXISTS;
    std::error_code ec;
    std::filesystem::create_directories(native, ec);
    return ec ? uint32_t(ec.value()) : 0;
}

int SHFileOperationMove(const std::u16string& from, const std::u16string& to)
{
    std::string source = Native(from), destination = Native(to);
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EXDEV)
        return errno ? errno : -1;
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(destination)))
        return EEXIST;
    std::filesystem::copy(source, destination,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, ec);
    if (ec) {
        std::filesystem::remove_all(destination, ec);
        return -1;
    }
    std::filesystem::remove_all(source, ec);
    return ec ? -1 : 0;
}

bool SetFileAttributesNormal(const std::u16string& path)
{
    std::string native = Native(path);
    struct stat st;
    if (::lstat(native.c_str(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
        return true;
    return ::chmod(native.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

bool DeleteFileW(const std::u16string& path)
{
    std::string native = Native(path);
    struct stat st;
    if (::lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(native.c_str()) == 0;
}

bool RemoveDirectoryW(const std::u16string& path, bool* accessDenied)
{
    if (accessDenied)
        *accessDenied = false;
    if (::rmdir(Native(path).c_str()) == 0)
        return true;
    if (accessDenied)
        *accessDenied = errno == EACCES || errno == EPERM;
    return false;
}

bool ListFolderEntries(const std::u16string& folder, std::vector<std::u16string>* names)
{
    DIR* dir = ::opendir(Native(folder).c_str());
    if (!dir)
        return false;
    names->clear();
    while (dirent* entry = ::readdir(dir))
        names->push_back(PathFromUtf8(entry->d_name));
    ::closedir(dir);
    return true;
}

bool ReadFileBytes(const std::u16string& path, std::vector<uint8_t>* bytes) { return ReadFrom(path, 0, true, bytes); }

bool ReadFileHeadBytes(const std::u16string& path, size_t count, std::vector<uint8_t>* bytes)
{
    return ReadFrom(path, count, false, bytes);
}

bool GetRegularFileSize(const std::u16string& path, uint64_t* size)
{
    struct stat st;
    if (::stat(Native(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *size = uint64_t(st.st_size);
    return true;
}

std::u16string GetCurrentDirectoryW()
{
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer))
        return {};
    return PathFromUtf8(buffer);
}

std::u16string RealPath(const std::u16string& path)
{
    char* resolved = ::realpath(Native(path).c_str(), nullptr);
    if (!resolved)
        return {};
    std::u16string out = PathFromUtf8(resolved);
    std::free(resolved);
    return out;
}

void BroadcastFontChange() { ++gBroadcasts; }

namespace testing {
int FontChangeBroadcasts() { return gBroadcasts.load(); }
} // namespace testing

} // namespace Win32

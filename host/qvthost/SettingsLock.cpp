#include "SettingsLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qelcore/FileSupport.h"

namespace qvthost {

namespace {
constexpr const char* kLockName = ".qvthost.lock";
}

SettingsFolderLock::~SettingsFolderLock()
{
    if (mFd >= 0)
        ::close(mFd); // the lock goes with the descriptor
}

bool SettingsFolderLock::Take(const std::string& folder, std::string& message)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = (std::filesystem::path(folder) / kLockName).string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        message =
            "cannot make the lock file " + path + " of the settings folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char text[32] = {};
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        const long pid = n > 0 ? std::strtol(text, nullptr, 10) : 0;
        ::close(fd);
        message = "another qvthost" + (pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string()) +
                  " is running on the settings folder " + folder + "; this one does not start";
        return false;
    }
    // The holder's process id, for the message of a host refused later. It
    // is written over the last holder's, and the file cut only where that
    // was longer (or the id could not be written): a cut to nothing waited
    // 5-9 ms for the file system's journal at every start on a busy disk.
    const std::string pid = std::to_string(long(::getpid())) + "\n";
    const bool written = ::pwrite(fd, pid.data(), pid.size(), 0) == ssize_t(pid.size());
    const off_t keep = written ? off_t(pid.size()) : 0;
    struct stat info {};
    if ((!written || (::fstat(fd, &info) == 0 && info.st_size > keep)) && ::ftruncate(fd, keep) != 0) {
        // The lock holds all the same; a refused host may name no process.
    }
    mFd = fd;
    return true;
}

std::string SettingsFolder() { return zereviz::utility::UTF16to8(zereviz::filesupport::Dir::PrefDir().FullPath()); }

} // namespace qvthost

#include "SettingsLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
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
    // The holder's process id, for the message of a host refused later.
    const std::string pid = std::to_string(long(::getpid())) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
        // The lock holds without the id; a refused host names the folder only.
    }
    mFd = fd;
    return true;
}

std::string SettingsFolder() { return zereviz::utility::UTF16to8(zereviz::filesupport::Dir::PrefDir().FullPath()); }

} // namespace qvthost

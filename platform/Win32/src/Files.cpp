#include "Win32/Files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace Win32 {

uint32_t GetCurrentProcessId() { return uint32_t(getpid()); }

namespace {
uint32_t (*gTickSource)() = nullptr;
}

uint32_t GetTickCount()
{
    if (gTickSource)
        return gTickSource();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return uint32_t(uint64_t(ms) & 0xFFFFFFFFu);
}

void SetTickCountSourceForTesting(uint32_t (*source)()) { gTickSource = source; }

namespace {
const char* Env(const char* name)
{
    const char* v = getenv(name);
    return v && *v ? v : nullptr;
}

bool MakeDirectories(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirectories(path.substr(0, slash)))
        return false;
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}
} // namespace

bool GetLocalAppDataFolder(std::string* out)
{
    std::string path;
    if (const char* v = Env("QVT_LOCAL_APPDATA_DIR")) {
        path = v;
    } else {
        std::string home;
        if (const char* h = Env("QVT_HOME")) {
            home = h;
        } else if (const char* h2 = Env("HOME")) {
            home = std::string(h2) + "/.qvt";
        } else {
            return false;
        }
        path = home + "/LocalAppData";
    }
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!MakeDirectories(path))
        return false;
    *out = path;
    return true;
}

bool GetTempPath(std::string* out)
{
    const char* v = Env("TMPDIR");
    *out = v ? v : "/tmp";
    return true;
}

bool GetCurrentDirectory(std::string* out)
{
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer))
        return false;
    *out = buffer;
    return true;
}

bool IsWritableDirectory(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(path.c_str(), W_OK | X_OK) == 0;
}

FILE* CreateFileExclusive(const std::string& path, bool binary)
{
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    FILE* f = fdopen(fd, binary ? "w+b" : "w+");
    if (!f) {
        close(fd);
        unlink(path.c_str());
    }
    return f;
}

} // namespace Win32

#include "qelcore/FileSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileSupportInternal.h"
#include "qelcore/SafeSave.h"

namespace zereviz::filesupport {

namespace fs = std::filesystem;
using utility::UTF16to8;
using utility::UTF8to16;

file_exception::file_exception(const std::string& what, UTF16String path, int error)
    : std::runtime_error(what), mPath(std::move(path)), mError(error)
{
}

namespace detail {

std::string Native(const UTF16String& path) { return UTF16to8(path); }

file_exception MakeError(const char* operation, const UTF16String& path, int error)
{
    std::string text = std::string(operation) + " failed for '" + UTF16to8(path) + "'";
    if (error != 0)
        text += std::string(": ") + std::strerror(error);
    return file_exception(text, path, error);
}

bool ShouldFail(testing::SafeSaveStep step) { return testing::GetSafeSaveFailure() == step; }

} // namespace detail

using detail::MakeError;
using detail::Native;

namespace {

UTF16String Absolute(const UTF16String& path)
{
    if (path.empty() || path.front() == u'/')
        return path;
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec)
        return path;
    std::string base = cwd.string();
    if (base.empty() || base.back() != '/')
        base += '/';
    return UTF8to16(base) + path;
}

UTF16String WithSlash(UTF16String path)
{
    if (!path.empty() && path.back() != u'/')
        path += u'/';
    return path;
}

// The folder part of a path that does not end in '/': up to and with the
// last '/'.
UTF16String FolderOf(const UTF16String& path)
{
    size_t slash = path.rfind(u'/');
    if (slash == UTF16String::npos)
        return UTF16String();
    return path.substr(0, slash + 1);
}

UTF16String LastComponent(const UTF16String& path)
{
    size_t slash = path.rfind(u'/');
    return slash == UTF16String::npos ? path : path.substr(slash + 1);
}

std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0')
        return value;
    return fallback;
}

std::string UserHome()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr && found->pw_dir)
        return found->pw_dir;
    return "/tmp";
}

std::string QvtHome() { return EnvOr("QVT_HOME", UserHome() + "/.qvt"); }

Dir FolderFromEnv(const char* name, const char* underHome)
{
    return Dir(UTF8to16(EnvOr(name, QvtHome() + "/" + underHome)));
}

bool StatPath(const UTF16String& path, struct stat& st) { return ::stat(Native(path).c_str(), &st) == 0; }

template <class T, bool wantFiles>
void Collect(const UTF16String& folder, bool recursive, std::vector<T>& out)
{
    std::error_code ec;
    fs::directory_iterator it(Native(folder), ec), end;
    if (ec)
        return;
    std::vector<UTF16String> files, dirs, linkedDirs;
    for (; it != end; it.increment(ec)) {
        if (ec)
            break;
        std::error_code sec;
        fs::file_status st = it->status(sec); // follows links
        UTF16String name = UTF8to16(it->path().filename().string());
        if (fs::is_regular_file(st))
            files.push_back(name);
        else if (fs::is_directory(st)) {
            dirs.push_back(name);
            if (it->is_symlink(sec))
                linkedDirs.push_back(name);
        }
    }
    std::sort(files.begin(), files.end());
    std::sort(dirs.begin(), dirs.end());
    if constexpr (wantFiles) {
        for (const UTF16String& name : files)
            out.emplace_back(folder + name);
    }
    for (const UTF16String& name : dirs) {
        UTF16String sub = folder + name + u'/';
        if constexpr (!wantFiles)
            out.emplace_back(sub);
        // Linked folders are listed but not entered, so a link cycle cannot
        // make the walk endless.
        if (recursive && std::find(linkedDirs.begin(), linkedDirs.end(), name) == linkedDirs.end())
            Collect<T, wantFiles>(sub, true, out);
    }
}

} // namespace

// ---- File ---------------------------------------------------------------

File::File(const UTF16String& path) : mPath(Absolute(path)) {}

File::File(const Dir& folder, const UTF16String& name) : mPath(Absolute(folder.FullPath() + name)) {}

UTF16String File::GetName() const { return LastComponent(mPath); }

UTF16String File::GetExtension(bool withDot) const
{
    UTF16String name = GetName();
    size_t dot = name.rfind(u'.');
    if (dot == UTF16String::npos || dot == 0)
        return UTF16String();
    return name.substr(withDot ? dot : dot + 1);
}

UTF16String File::GetTitle() const
{
    UTF16String name = GetName();
    size_t dot = name.rfind(u'.');
    if (dot == UTF16String::npos || dot == 0)
        return name;
    return name.substr(0, dot);
}

Dir File::Parent() const { return Dir(FolderOf(mPath)); }

bool File::Exists() const
{
    struct stat st;
    return !mPath.empty() && StatPath(mPath, st) && S_ISREG(st.st_mode);
}

void File::Create(bool failIfExists) const
{
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : 0);
    int fd = ::open(Native(mPath).c_str(), flags, 0666);
    if (fd < 0)
        throw MakeError("Creating the file", mPath, errno);
    ::close(fd);
}

void File::Delete() const
{
    if (::unlink(Native(mPath).c_str()) != 0 && errno != ENOENT)
        throw MakeError("Deleting the file", mPath, errno);
}

FileTime File::Modified() const
{
    struct stat st;
    if (!StatPath(mPath, st))
        throw MakeError("Reading the modification time", mPath, errno);
    return static_cast<FileTime>(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000;
}

uint64_t File::Size() const
{
    struct stat st;
    if (!StatPath(mPath, st))
        throw MakeError("Reading the size", mPath, errno);
    return static_cast<uint64_t>(st.st_size);
}

// ---- Dir ----------------------------------------------------------------

Dir::Dir(const UTF16String& path) : mPath(WithSlash(Absolute(path))) {}

Dir::Dir(const Dir& parent, const UTF16String& name) : Dir(parent.FullPath() + name) {}

UTF16String Dir::GetName() const
{
    if (mPath.size() <= 1)
        return UTF16String();
    return LastComponent(mPath.substr(0, mPath.size() - 1));
}

Dir Dir::Parent() const
{
    if (mPath.size() <= 1)
        return *this;
    return Dir(FolderOf(mPath.substr(0, mPath.size() - 1)));
}

bool Dir::Exists() const
{
    struct stat st;
    return !mPath.empty() && StatPath(mPath, st) && S_ISDIR(st.st_mode);
}

void Dir::Create() const
{
    std::error_code ec;
    fs::create_directories(Native(mPath), ec);
    if (ec || !Exists())
        throw MakeError("Creating the folder", mPath, ec ? ec.value() : ENOTDIR);
}

void Dir::Delete() const
{
    if (mPath.empty())
        return;
    std::error_code ec;
    fs::remove_all(Native(mPath), ec);
    if (ec && ec.value() != ENOENT)
        throw MakeError("Deleting the folder", mPath, ec.value());
}

Dir::FileIterator Dir::BeginFiles(bool recursive) const
{
    auto items = std::make_shared<std::vector<File>>();
    if (!mPath.empty())
        Collect<File, true>(mPath, recursive, *items);
    return FileIterator(std::move(items));
}

Dir::DirIterator Dir::BeginSubdirs(bool recursive) const
{
    auto items = std::make_shared<std::vector<Dir>>();
    if (!mPath.empty())
        Collect<Dir, false>(mPath, recursive, *items);
    return DirIterator(std::move(items));
}

Dir Dir::PrefDir() { return FolderFromEnv("QVT_PREFS_DIR", "Preferences"); }
Dir Dir::GlobalPrefDir() { return FolderFromEnv("QVT_GLOBAL_PREFS_DIR", "GlobalPreferences"); }

Dir DirHelper::SystemDir(int folderNumber)
{
    if (folderNumber == kCommonFilesX86)
        return FolderFromEnv("QVT_COMMON_FILES_X86_DIR", "CommonFilesX86");
    return Dir();
}
Dir Dir::CommonFilesDir() { return FolderFromEnv("QVT_COMMON_FILES_DIR", "CommonFiles"); }
Dir Dir::UserDocsDir() { return FolderFromEnv("QVT_USER_DOCS_DIR", "Documents"); }

Dir Dir::AppDir()
{
    if (const char* app = std::getenv("QVT_APP_DIR"); app != nullptr && *app != '\0')
        return Dir(UTF8to16(app));
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return Dir(u"./");
    return Dir(UTF8to16(exe.parent_path().string()));
}

File Dir::ExecutableFile()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return File(u"./");
    return File(UTF8to16(exe.string()));
}

namespace commondirs {
Dir HomeDir() { return Dir(UTF8to16(QvtHome())); }
Dir AllUserPluginsDir() { return FolderFromEnv("QVT_PLUGINS_DIR", "Plug-ins"); }
Dir UserPluginsDir() { return FolderFromEnv("QVT_USER_PLUGINS_DIR", "UserPlug-ins"); }
Dir RegistryDir() { return FolderFromEnv("QVT_REGISTRY_DIR", "Registry"); }
} // namespace commondirs

// ---- streams ------------------------------------------------------------

IPlatformByteStream::IPlatformByteStream(const File& file, int /*flags*/) : mFile(file)
{
    mFd = ::open(Native(mFile.FullPath()).c_str(), O_RDONLY | O_CLOEXEC);
    if (mFd < 0)
        throw MakeError("Opening the file for reading", mFile.FullPath(), errno);
    struct stat st;
    int error = 0;
    if (::fstat(mFd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    if (error != 0) {
        ::close(mFd);
        mFd = -1;
        throw MakeError("Opening the file for reading", mFile.FullPath(), error);
    }
}

IPlatformByteStream::~IPlatformByteStream()
{
    if (mFd >= 0)
        ::close(mFd);
}

uint64_t IPlatformByteStream::Length() const
{
    struct stat st;
    if (::fstat(mFd, &st) != 0)
        throw MakeError("Reading the length", mFile.FullPath(), errno);
    return static_cast<uint64_t>(st.st_size);
}

void IPlatformByteStream::SetPosition(uint64_t position)
{
    if (position > static_cast<uint64_t>(INT64_MAX))
        throw MakeError("Setting the read position", mFile.FullPath(), EINVAL);
    mPosition = position;
}

size_t IPlatformByteStream::ReadBlock(void* buffer, size_t count)
{
    size_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
        ssize_t n = ::pread(mFd, out + done, count - done, static_cast<off_t>(mPosition));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw MakeError("Reading the file", mFile.FullPath(), errno);
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
        mPosition += static_cast<uint64_t>(n);
    }
    return done;
}

OPlatformByteStream::OPlatformByteStream(const File& file, int /*flags*/) : mFile(file)
{
    mFd = ::open(Native(mFile.FullPath()).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (mFd < 0)
        throw MakeError("Opening the file for writing", mFile.FullPath(), errno);
}

OPlatformByteStream::~OPlatformByteStream()
{
    if (mFd >= 0)
        ::close(mFd);
}

uint64_t OPlatformByteStream::Size() const
{
    struct stat st;
    if (::fstat(mFd, &st) != 0)
        throw MakeError("Reading the size", mFile.FullPath(), errno);
    return static_cast<uint64_t>(st.st_size);
}

void OPlatformByteStream::SetPosition(uint64_t position)
{
    if (position > static_cast<uint64_t>(INT64_MAX))
        throw MakeError("Setting the write position", mFile.FullPath(), EINVAL);
    mPosition = position;
}

void OPlatformByteStream::Write(const void* data, size_t count)
{
    if (detail::ShouldFail(testing::SafeSaveStep::Write))
        throw MakeError("Writing the file", mFile.FullPath(), EIO);
    size_t done = 0;
    const auto* in = static_cast<const char*>(data);
    while (done < count) {
        ssize_t n = ::pwrite(mFd, in + done, count - done, static_cast<off_t>(mPosition));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw MakeError("Writing the file", mFile.FullPath(), errno);
        }
        done += static_cast<size_t>(n);
        mPosition += static_cast<uint64_t>(n);
    }
}

void OPlatformByteStream::Flush()
{
    if (detail::ShouldFail(testing::SafeSaveStep::Flush))
        throw MakeError("Flushing the file", mFile.FullPath(), EIO);
    if (::fsync(mFd) != 0)
        throw MakeError("Flushing the file", mFile.FullPath(), errno);
}

void OPlatformByteStream::FlushRange(uint64_t offset, uint64_t count)
{
    if (detail::ShouldFail(testing::SafeSaveStep::Flush))
        throw MakeError("Flushing the file", mFile.FullPath(), EIO);
    if (count == 0)
        return;
    if (offset > static_cast<uint64_t>(INT64_MAX) || count > static_cast<uint64_t>(INT64_MAX) - offset)
        throw MakeError("Flushing the file", mFile.FullPath(), EINVAL);
#if defined(__linux__)
    constexpr unsigned kWriteAndWait = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (::sync_file_range(mFd, static_cast<off_t>(offset), static_cast<off_t>(count), kWriteAndWait) == 0)
        return;
    if (errno != ENOSYS && errno != EINVAL && errno != ESPIPE)
        throw MakeError("Flushing the file", mFile.FullPath(), errno);
#endif
    if (::fdatasync(mFd) != 0)
        throw MakeError("Flushing the file", mFile.FullPath(), errno);
}

std::string ReadAllBytes(const File& file)
{
    IPlatformByteStream in(file, 0);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        size_t n = in.ReadBlock(buffer, sizeof buffer);
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

} // namespace zereviz::filesupport

#include "qelcore/SafeSave.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <random>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileSupportInternal.h"

namespace zereviz::filesupport {

using detail::MakeError;
using detail::Native;
using testing::SafeSaveStep;

namespace testing {
namespace {
std::atomic<SafeSaveStep> sFailingStep{SafeSaveStep::None};
}
void SetSafeSaveFailure(SafeSaveStep step) { sFailingStep.store(step); }
SafeSaveStep GetSafeSaveFailure() { return sFailingStep.load(); }
} // namespace testing

namespace {

UTF16String RandomSuffix()
{
    static std::atomic<uint64_t> sCounter{0};
    thread_local std::mt19937_64 generator(std::random_device{}());
    uint64_t value = generator() ^ (sCounter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    return utility::NumberToHexString(static_cast<uint32_t>(value)) +
           utility::NumberToHexString(static_cast<uint32_t>(value >> 32));
}

void SyncPath(const UTF16String& path, int openFlags, const char* operation, SafeSaveStep step)
{
    if (detail::ShouldFail(step))
        throw MakeError(operation, path, EIO);
    int fd = ::open(Native(path).c_str(), openFlags | O_CLOEXEC);
    if (fd < 0)
        throw MakeError(operation, path, errno);
    int result = ::fsync(fd);
    int error = errno;
    ::close(fd);
    if (result != 0)
        throw MakeError(operation, path, error);
}

// A temporary is ".<name>.save-<process id>-<random>": one whose process
// has ended was left by a kill or a crash and is nobody's.
bool IsStaleTemporary(const std::string& fileName, const std::string& prefix)
{
    if (fileName.size() <= prefix.size() || fileName.compare(0, prefix.size(), prefix) != 0 || fileName[0] != '.')
        return false;
    const size_t marker = fileName.rfind(".save-");
    if (marker == std::string::npos || marker == 0)
        return false;
    const char* digits = fileName.c_str() + marker + 6;
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(digits, &end, 10);
    if (end == digits || *end != '-' || errno != 0 || pid <= 0 || pid == long(::getpid()))
        return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Removes the stale temporaries in a folder whose names start with prefix;
// one that cannot be removed stays for a later save.
size_t RemoveStale(const UTF16String& folder, const std::string& prefix, bool recursive)
{
    size_t removed = 0;
    const std::string native = Native(folder);
    DIR* dir = ::opendir(native.c_str());
    if (!dir)
        return 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = native + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (recursive)
                removed += RemoveStale(utility::UTF8to16(path), prefix, true);
        } else if (S_ISREG(st.st_mode) && IsStaleTemporary(name, prefix) && ::unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

} // namespace

size_t RemoveStaleSaveTemporaries(const UTF16String& folder, bool recursive)
{
    return RemoveStale(folder, ".", recursive);
}

SafeSave::SafeSave(const UTF16String& targetPath) : mTarget(File(targetPath).FullPath())
{
    File target(mTarget);
    UTF16String folder = target.Parent().FullPath();
    UTF16String stem =
        folder + u"." + target.GetName() + u".save-" + utility::UTF8to16(std::to_string(long(::getpid()))) + u"-";
    mTempPath = stem + RandomSuffix();
    if (detail::ShouldFail(SafeSaveStep::Create)) {
        mCreateError = MakeError("Creating the temporary file", mTempPath, EIO);
        return;
    }
    // The new file keeps the mode of the one it replaces.
    struct stat old;
    bool hadTarget = ::stat(Native(mTarget).c_str(), &old) == 0 && S_ISREG(old.st_mode);
    for (int attempt = 0; attempt < 16; ++attempt) {
        int fd = ::open(Native(mTempPath).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (hadTarget)
                (void)::fchmod(fd, old.st_mode & 07777);
            ::close(fd);
            return;
        }
        if (errno != EEXIST) {
            mCreateError = MakeError("Creating the temporary file", mTempPath, errno);
            return;
        }
        mTempPath = stem + RandomSuffix();
    }
    mCreateError = MakeError("Creating the temporary file", mTempPath, EEXIST);
}

SafeSave::~SafeSave()
{
    if (!mCommitted && !mCreateError)
        ::unlink(Native(mTempPath).c_str());
}

void SafeSave::Commit()
{
    if (mCommitted)
        return;
    if (mCreateError)
        throw *mCreateError;
    SyncPath(mTempPath, O_RDONLY, "Flushing the temporary file", SafeSaveStep::Flush);
    if (detail::ShouldFail(SafeSaveStep::Rename))
        throw MakeError("Replacing the file", mTarget, EIO);
    if (::rename(Native(mTempPath).c_str(), Native(mTarget).c_str()) != 0)
        throw MakeError("Replacing the file", mTarget, errno);
    mCommitted = true;
    // Temporaries of this file left by killed saves go with the first save
    // that succeeds after them.
    {
        File target(mTarget);
        RemoveStale(target.Parent().FullPath(), "." + utility::UTF16to8(target.GetName()) + ".save-", false);
    }
    // The new file is in place; a failure here means it may not survive a
    // power cut, which the caller still has to hear about.
    SyncPath(File(mTarget).Parent().FullPath(), O_RDONLY | O_DIRECTORY, "Flushing the folder",
             SafeSaveStep::SyncFolder);
}

void SafeSaveBytes(const UTF16String& target, std::string_view bytes)
{
    SafeSave save(target);
    {
        // A failed create is reported by Commit, not by the open below.
        if (!File(save.GetTempFile()).Exists())
            save.Commit();
        OPlatformByteStream out(File(save.GetTempFile()), OPlatformByteStream::kOpenForWrite);
        out.Write(bytes.data(), bytes.size());
    }
    save.Commit();
}

bool SafeSaveBytesUnlessHeld(const UTF16String& target, std::string_view bytes)
{
    const File file(target);
    try {
        if (file.Exists() && ReadAllBytes(file) == bytes)
            return false;
    } catch (const file_exception&) {
        // An unreadable target is saved over.
    }
    SafeSaveBytes(target, bytes);
    return true;
}

} // namespace zereviz::filesupport

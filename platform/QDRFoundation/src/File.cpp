/*
 * Opens, reads, writes, copies and moves files through POSIX descriptors, turning errno values
 * into Result codes. An open File owns one descriptor and its path; transfers retry interrupted
 * calls, continue after short ones, and leave direct I/O for the page cache when it is refused.
 * Write failures are also noted per path in a shared table, so they can be asked for after the
 * File is gone. A second shared state, the test hook, can count operations or make them fail
 * before they reach the system.
 */
#include "QDR/File.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "QDR/PathUtils.h"

namespace QDR {

using zereviz::UTF16String;
using zereviz::utility::UTF16to8;

namespace {

// Folds the many system errors into a few codes; one not listed becomes kResultFileFailed. Callers
// pass errno right after the failing call, before anything else can change it.
Result FromErrno(int e)
{
    switch (e) {
    case ENOENT:
    // ENOTDIR means that a part of the path taken for a folder is a file, so the path cannot
    // exist.
    case ENOTDIR: return kResultFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return kResultFileAccessDenied;
    case EEXIST: return kResultFileExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: // the file-size limit: no more room for this file
        return kResultFileDiskFull;
    case EINVAL: return kResultFileInvalidArgument;
    default: return kResultFileFailed;
    }
}

// 100-ns ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDelta = 116444736000000000LL;

struct HookFailure {
    FileTestHook::Operation operation;
    uint32_t remaining; // calls left before the failing one
    Result result;
    // Empty means the failure applies to any path.
    UTF16String path;
};
// State of the test hook, guarded by its mutex. The maps are filled only while counting is set;
// armed failures work without it.
struct HookState {
    std::mutex mutex;
    std::vector<HookFailure> failures;
    bool counting = false;
    std::map<UTF16String, uint64_t> reads;
    std::map<UTF16String, uint64_t> writes;
    std::map<UTF16String, std::vector<FileTestHook::WriteRecord>> writeRecords;
};
// Lets file operations pass with one atomic load while the hook is off. Relaxed order is enough
// because the state itself is read under the mutex.
std::atomic<bool> gHookActive{false};
HookState& Hook()
{
    static HookState state;
    return state;
}

// The armed result for this operation on this path, if it is due now.
std::optional<Result> HookCheck(FileTestHook::Operation operation, const UTF16String& path)
{
    if (!gHookActive.load(std::memory_order_relaxed))
        return std::nullopt;
    HookState& h = Hook();
    std::lock_guard<std::mutex> lock(h.mutex);
    // Counted before the failures are looked at, so a request made to fail here is included.
    if (h.counting) {
        if (operation == FileTestHook::Operation::Read)
            ++h.reads[path];
        else if (operation == FileTestHook::Operation::Write)
            ++h.writes[path];
    }
    // Matching entries count down in the order they were armed, and the first to reach 0 ends the
    // search. With n = 2 armed before n = 1, the first call fires the second entry and the next
    // call fires the first; entries behind the firing one do not count that call.
    for (auto it = h.failures.begin(); it != h.failures.end(); ++it) {
        if (it->operation != operation || (!it->path.empty() && it->path != path))
            continue;
        // FailNth stores at least 1, so this cannot wrap below zero.
        if (--it->remaining == 0) {
            const Result r = it->result;
            // A failure fires once. The iterator is invalid after the erase, which is why the
            // result was copied first.
            h.failures.erase(it);
            return r;
        }
    }
    return std::nullopt;
}

// A write request about to be made, for FileTestHook::Writes.
void HookRecordWrite(const UTF16String& path, int fd, const iovec* pieces, int count, bool unbuffered,
                     std::optional<uint64_t> offset = std::nullopt)
{
    if (!gHookActive.load(std::memory_order_relaxed))
        return;
    HookState& h = Hook();
    std::lock_guard<std::mutex> lock(h.mutex);
    if (!h.counting)
        return;
    // Without a given offset the write goes to the descriptor's own position; seeking by 0 reads
    // it without moving it.
    const off_t at = offset ? off_t(*offset) : ::lseek(fd, 0, SEEK_CUR);
    const long page = ::sysconf(_SC_PAGESIZE);
    // The position is unknown on something that cannot seek, such as a pipe, and is recorded as 0.
    FileTestHook::WriteRecord record{at < 0 ? 0 : uint64_t(at), 0, unbuffered, true};
    for (int i = 0; i < count; ++i) {
        if (pieces[i].iov_len == 0)
            continue;
        const uint64_t fileAt = record.offset + record.bytes;
        // Tests whether memory and file offset are at the same place within a page. For file
        // offset 4096 and 4096-byte pages, a buffer at 20480 differs by 16384, an exact multiple,
        // while one at 20992 leaves 512 over and clears the flag.
        if (page > 0 && (reinterpret_cast<uintptr_t>(pieces[i].iov_base) - fileAt) % uint64_t(page) != 0)
            record.pagesMatchFile = false;
        record.bytes += pieces[i].iov_len;
    }
    h.writeRecords[path].push_back(record);
}

// The last write-side failure per path; bounded, a long run forgets.
struct WriteFailures {
    std::mutex mutex;
    std::map<UTF16String, Result> byPath;
};
WriteFailures& Failures()
{
    static WriteFailures failures;
    return failures;
}

// Notes a failure and hands the result back, so it can wrap a return statement. Results of 0 or
// more pass through without touching the table.
Result NoteWriteFailure(const UTF16String& path, Result result)
{
    if (result >= 0 || path.empty())
        return result;
    WriteFailures& f = Failures();
    std::lock_guard<std::mutex> lock(f.mutex);
    // Tested before the insert, so the table holds at most 256 paths; a full one is emptied whole.
    if (f.byPath.size() >= 256)
        f.byPath.clear();
    f.byPath[path] = result;
    return result;
}

// Called when a file is opened for writing, so that an old failure is not charged to the new
// contents.
void ForgetWriteFailure(const UTF16String& path)
{
    WriteFailures& f = Failures();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.byPath.erase(path);
}

// After a short write: the pieces from the first byte not written on.
void SkipWritten(iovec (&pieces)[2], int& at, size_t written)
{
    // With pieces of 100 and 50 bytes and 120 written, the first piece is used up and 20 remain,
    // so the second moves on by 20 and keeps 30. When everything was written, at ends as 2.
    for (; at < 2 && written >= pieces[at].iov_len; ++at) {
        written -= pieces[at].iov_len;
        pieces[at].iov_len = 0;
    }
    if (at < 2) {
        pieces[at].iov_base = static_cast<char*>(pieces[at].iov_base) + written;
        pieces[at].iov_len -= written;
    }
}

} // namespace

// kSuccess means that no failure is on record for this exact path, which is also the answer for a
// path not written at all.
Result File::LastWriteFailure(const UTF16String& path)
{
    WriteFailures& f = Failures();
    std::lock_guard<std::mutex> lock(f.mutex);
    const auto it = f.byPath.find(path);
    return it == f.byPath.end() ? kSuccess : it->second;
}

namespace FileTestHook {

void FailNth(Operation operation, uint32_t n, Result result, const UTF16String& path)
{
    HookState& h = Hook();
    std::lock_guard<std::mutex> lock(h.mutex);
    // n counts from 1, the very next matching operation; 0 is taken as 1. Each call arms one more
    // failure beside those already waiting.
    h.failures.push_back({operation, n == 0 ? 1 : n, result, path});
    gHookActive = true;
}

// Counts from before are kept and added to; only Reset clears them.
void StartCounting()
{
    HookState& h = Hook();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.counting = true;
    gHookActive = true;
}

uint64_t ReadCount(const UTF16String& path)
{
    HookState& h = Hook();
    std::lock_guard<std::mutex> lock(h.mutex);
    auto it = h.reads.find(path);
    return it == h.reads.end() ? 0 : it->second;
}

uint64_t WriteCount(const UTF16String& path)
{
    HookState& h = Hook();
    std::lock_guard<std::mutex> lock(h.mutex);
    auto it = h.writes.find(path);
    return it == h.writes.end() ? 0 : it->second;
}

std::vector<WriteRecord> Writes(const UTF16String& path)
{
    HookState& h = Hook();
    std::lock_guard<std::mutex> lock(h.mutex);
    auto it = h.writeRecords.find(path);
    return it == h.writeRecords.end() ? std::vector<WriteRecord>{} : it->second;
}

// Drops armed failures, counts and records together and turns the hook off, so one test's settings
// do not reach the next.
void Reset()
{
    HookState& h = Hook();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.failures.clear();
    h.reads.clear();
    h.writes.clear();
    h.writeRecords.clear();
    h.counting = false;
    gHookActive = false;
}

} // namespace FileTestHook

// The result of Close has nowhere to go here, but a failed sync or close is still noted and can be
// read with LastWriteFailure.
File::~File() { Close(); }

// The source is left with descriptor -1, so its destructor does not close the file now owned here.
File::File(File&& other) noexcept
    : mFd(std::exchange(other.mFd, -1)), mPath(std::move(other.mPath)),
      mUnbuffered(std::exchange(other.mUnbuffered, false)), mDirect(std::exchange(other.mDirect, false))
{
}

File& File::operator=(File&& other) noexcept
{
    // Without this test a move onto itself would close the file.
    if (this != &other) {
        Close();
        mFd = std::exchange(other.mFd, -1);
        mPath = std::move(other.mPath);
        mUnbuffered = std::exchange(other.mUnbuffered, false);
        mDirect = std::exchange(other.mDirect, false);
    }
    return *this;
}

Result File::Create(const UTF16String& path, uint32_t access, uint32_t share, uint32_t disposition, uint32_t attributes,
                    bool unbuffered)
{
    // OpenPath does the work; this wrapper adds the failure notes, and only for write access,
    // since the table is about lost writes.
    const Result result = OpenPath(path, access, share, disposition, attributes, unbuffered);
    if ((access & kAccessWrite) == 0)
        return result;
    if (result >= 0)
        ForgetWriteFailure(path);
    return NoteWriteFailure(path, result);
}

Result File::OpenPath(const UTF16String& path, uint32_t access, uint32_t, uint32_t disposition, uint32_t,
                      bool unbuffered)
{
    // A File can be used again: the one it held is closed first, even if the new open then fails.
    Close();
    // The system call stops at the first zero character, so a path with one inside would open a
    // different file.
    if (path.empty() || path.find(u'\0') != UTF16String::npos)
        return kResultFileInvalidArgument;
    if (auto failure = HookCheck(FileTestHook::Operation::Create, path))
        return *failure;
    // Keeps programs started by this process from inheriting the descriptor.
    int flags = O_CLOEXEC;
    switch (access & kAccessReadWrite) {
    case kAccessRead: flags |= O_RDONLY; break;
    case kAccessWrite: flags |= O_WRONLY; break;
    case kAccessReadWrite: flags |= O_RDWR; break;
    default: return kResultFileInvalidArgument;
    }
    switch (disposition) {
    case kCreateNew: flags |= O_CREAT | O_EXCL; break;
    case kCreateAlways: flags |= O_CREAT | O_TRUNC; break;
    case kOpenAlways: flags |= O_CREAT; break;
    case kOpenExisting: break;
    case kTruncateExisting: flags |= O_TRUNC; break;
    // For files no one else should read: an existing name, a link included, is refused, and the
    // mode below is 0600 instead of 0644.
    case kCreateNewPrivate: flags |= O_CREAT | O_EXCL | O_NOFOLLOW; break;
    default: return kResultFileInvalidArgument;
    }
    if ((flags & (O_CREAT | O_TRUNC)) && (access & kAccessWrite) == 0)
        return kResultFileInvalidArgument; // creating or truncating needs write access
    std::string native = UTF16to8(path);
    const mode_t mode = disposition == kCreateNewPrivate ? 0600 : 0644;
    int fd = -1;
    bool direct = false;
    if (unbuffered) {
        // tmpfs and some other file systems refuse direct I/O at open.
        do {
            fd = ::open(native.c_str(), flags | O_DIRECT, mode);
        } while (fd < 0 && errno == EINTR);
        direct = fd >= 0;
        // Only EINVAL leads on to the buffered open below; any other error would be met there as
        // well.
        if (fd < 0 && errno != EINVAL)
            return FromErrno(errno);
    }
    if (fd < 0) {
        do {
            fd = ::open(native.c_str(), flags, mode);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0)
        return FromErrno(errno);
    struct stat st;
    // Linux opens a folder for reading without complaint, so folders are turned away here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return kResultFileAccessDenied;
    }
    // The members are set only after every check has passed, so a failed open leaves the File
    // closed.
    mFd = fd;
    mPath = path;
    // mUnbuffered is what the caller asked for and mDirect is what the descriptor does now; Close
    // syncs when the two differ.
    mUnbuffered = unbuffered;
    mDirect = direct;
    return kSuccess;
}

// Direct I/O refused for an operation's buffer, size or offset: the file
// goes on through the page cache from the same position.
Result File::FallBackToBuffered()
{
    // The flags are read first and written back with just O_DIRECT taken out, so the others stay
    // as they were.
    const int flags = ::fcntl(mFd, F_GETFL);
    if (flags < 0 || ::fcntl(mFd, F_SETFL, flags & ~O_DIRECT) < 0)
        return FromErrno(errno);
    mDirect = false;
    return kSuccess;
}

Result File::Open(const UTF16String& path, uint32_t access) { return Create(path, access, kShareRead, kOpenExisting); }

// Closing a File that is not open answers kResultFileNotOpen and does nothing else, so OpenPath
// and the destructor can call it in any state.
Result File::Close()
{
    if (mFd < 0)
        return kResultFileNotOpen;
    // An unbuffered file that went through the page cache reaches the disk
    // before Close returns, as a direct one would have.
    int syncError = 0;
    // EINVAL and EROFS come from descriptors that cannot be synced, which is not a lost write.
    if (mUnbuffered && !mDirect && ::fsync(mFd) != 0 && errno != EINVAL && errno != EROFS)
        syncError = errno;
    int rc = ::close(mFd);
    // The descriptor is given up even when close reports an error. Linux has released the number
    // by then, and closing it again could hit another thread's file.
    mFd = -1;
    mUnbuffered = mDirect = false;
    if (rc != 0)
        return NoteWriteFailure(mPath, FromErrno(errno));
    return syncError ? NoteWriteFailure(mPath, FromErrno(syncError)) : kSuccess;
}

// Reads until count bytes are in or the file ends. The end is not an error: the result is kSuccess
// with fewer bytes, or 0, so callers tell it by bytesRead.
Result File::Read(void* buffer, uint32_t count, uint32_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (mFd < 0)
        return kResultFileNotOpen;
    if (count && !buffer)
        return kResultFileInvalidArgument;
    if (auto failure = HookCheck(FileTestHook::Operation::Read, mPath))
        return *failure;
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::read(mFd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // The fallback clears mDirect, so a second EINVAL is reported as an error and the loop
            // cannot go round on it. Bytes already read stay counted.
            if (errno == EINVAL && mDirect && FallBackToBuffered() == kSuccess)
                continue;
            // The bytes read before the error are in the buffer and are reported along with the
            // failure.
            if (bytesRead)
                *bytesRead = done;
            return FromErrno(errno);
        }
        if (n == 0)
            break;
        done += uint32_t(n);
    }
    if (bytesRead)
        *bytesRead = done;
    return kSuccess;
}

Result File::Write(const void* buffer, uint32_t count, uint32_t* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    if (mFd < 0)
        return kResultFileNotOpen;
    if (count && !buffer)
        return kResultFileInvalidArgument;
    if (auto failure = HookCheck(FileTestHook::Operation::Write, mPath))
        return NoteWriteFailure(mPath, *failure);
    const iovec whole{const_cast<void*>(buffer), count};
    // Recorded once per request, however many system calls the loop below needs.
    HookRecordWrite(mPath, mFd, &whole, 1, mUnbuffered);
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::write(mFd, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EINVAL && mDirect && FallBackToBuffered() == kSuccess)
                continue;
            if (bytesWritten)
                *bytesWritten = done;
            return NoteWriteFailure(mPath, FromErrno(errno));
        }
        done += uint32_t(n);
    }
    if (bytesWritten)
        *bytesWritten = done;
    return kSuccess;
}

// Writes two buffers one after the other at the current position, as if they were one. Either may
// be empty, in which case its pointer may be null.
Result File::WriteGather(const void* first, uint32_t firstCount, const void* second, uint32_t secondCount)
{
    if (mFd < 0)
        return kResultFileNotOpen;
    if ((firstCount && !first) || (secondCount && !second))
        return kResultFileInvalidArgument;
    if (auto failure = HookCheck(FileTestHook::Operation::Write, mPath))
        return NoteWriteFailure(mPath, *failure);
    iovec pieces[2] = {{const_cast<void*>(first), firstCount}, {const_cast<void*>(second), secondCount}};
    HookRecordWrite(mPath, mFd, pieces, 2, mUnbuffered);
    int at = 0;
    for (;;) {
        // Empty pieces are stepped over, so two empty buffers succeed without a system call.
        while (at < 2 && pieces[at].iov_len == 0)
            ++at;
        if (at == 2)
            return kSuccess;
        const ssize_t n = ::writev(mFd, pieces + at, 2 - at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EINVAL && mDirect && FallBackToBuffered() == kSuccess)
                continue;
            return NoteWriteFailure(mPath, FromErrno(errno));
        }
        // A short write goes on from the first byte not written.
        SkipWritten(pieces, at, size_t(n));
    }
}

// Like WriteGather, but at a given offset and without moving the descriptor's own position, so
// writers at different offsets do not disturb each other through it.
Result File::WriteGatherAt(uint64_t offset, const void* first, uint32_t firstCount, const void* second,
                           uint32_t secondCount)
{
    if (mFd < 0)
        return kResultFileNotOpen;
    if ((firstCount && !first) || (secondCount && !second) || offset > uint64_t(INT64_MAX))
        return kResultFileInvalidArgument;
    if (auto failure = HookCheck(FileTestHook::Operation::Write, mPath))
        return NoteWriteFailure(mPath, *failure);
    iovec pieces[2] = {{const_cast<void*>(first), firstCount}, {const_cast<void*>(second), secondCount}};
    HookRecordWrite(mPath, mFd, pieces, 2, mUnbuffered, offset);
    int at = 0;
    for (;;) {
        while (at < 2 && pieces[at].iov_len == 0)
            ++at;
        if (at == 2)
            return kSuccess;
        const ssize_t n = ::pwritev(mFd, pieces + at, 2 - at, off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EINVAL) {
                // Writers on other threads may meet the refusal at once.
                static std::mutex fallback;
                std::lock_guard<std::mutex> hold(fallback);
                if (!mDirect || FallBackToBuffered() == kSuccess)
                    continue;
            }
            return NoteWriteFailure(mPath, FromErrno(errno));
        }
        // The offset has to advance with the pieces, or the rest of a short write would land on
        // top of its beginning.
        offset += uint64_t(n);
        SkipWritten(pieces, at, size_t(n));
    }
}

// Reserves space for a range. In this mode fallocate also makes the file longer when the range
// passes its end. A failure is returned but not noted as a write failure.
Result File::Preallocate(uint64_t offset, uint64_t bytes)
{
    if (mFd < 0)
        return kResultFileNotOpen;
    // Keeps the end of the range within a signed 64-bit offset, by a subtraction that cannot
    // overflow.
    if (offset > uint64_t(INT64_MAX) || bytes > uint64_t(INT64_MAX) - offset)
        return kResultFileInvalidArgument;
    int rc;
    do {
        rc = ::fallocate(mFd, 0, off_t(offset), off_t(bytes));
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? kSuccess : FromErrno(errno);
}

Result File::SetFilePointer(int64_t offset, int32_t origin)
{
    if (mFd < 0)
        return kResultFileNotOpen;
    // An unknown origin becomes -1 and is refused before the hook sees the call.
    int whence = origin == kFromBegin     ? SEEK_SET
                 : origin == kFromCurrent ? SEEK_CUR
                 : origin == kFromEnd     ? SEEK_END
                                          : -1;
    if (whence < 0)
        return kResultFileInvalidArgument;
    if (auto failure = HookCheck(FileTestHook::Operation::Seek, mPath))
        return *failure;
    return ::lseek(mFd, off_t(offset), whence) < 0 ? FromErrno(errno) : kSuccess;
}

Result File::GetFilePointer(int64_t& position) const
{
    if (mFd < 0)
        return kResultFileNotOpen;
    off_t at = ::lseek(mFd, 0, SEEK_CUR);
    if (at < 0)
        return FromErrno(errno);
    position = at;
    return kSuccess;
}

Result File::SizeOnDisk(uint64_t& size) const
{
    if (mFd < 0)
        return kResultFileNotOpen;
    struct stat st;
    if (::fstat(mFd, &st) != 0)
        return FromErrno(errno);
    // This is the file's length, not the space it takes: a sparse file may occupy far less.
    size = uint64_t(st.st_size);
    return kSuccess;
}

// Returns once the system has written the file's data to the device. Write alone may leave it in
// the page cache.
Result File::Flush()
{
    if (mFd < 0)
        return kResultFileNotOpen;
    return ::fsync(mFd) == 0 ? kSuccess : NoteWriteFailure(mPath, FromErrno(errno));
}

Result File::Truncate(uint64_t size)
{
    if (mFd < 0)
        return kResultFileNotOpen;
    if (size > uint64_t(INT64_MAX))
        return kResultFileInvalidArgument;
    if (auto failure = HookCheck(FileTestHook::Operation::Truncate, mPath))
        return NoteWriteFailure(mPath, *failure);
    int rc;
    // Cuts the file or extends it with zeros; the current position stays where it was, even if
    // that is now past the end.
    do {
        rc = ::ftruncate(mFd, off_t(size));
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? kSuccess : NoteWriteFailure(mPath, FromErrno(errno));
}

Result File::Delete(const UTF16String& path)
{
    if (path.empty())
        return kResultFileInvalidArgument;
    std::string native = UTF16to8(path);
    struct stat st;
    // lstat looks at the link itself, so a link to a folder can be deleted and the folder stays.
    if (::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return kResultFileAccessDenied; // files only
    return ::unlink(native.c_str()) == 0 ? kSuccess : FromErrno(errno);
}

Result File::Copy(const UTF16String& from, const UTF16String& to, bool failIfExists)
{
    return CopyWithProgress(from, to, nullptr, failIfExists);
}

Result File::CopyWithProgress(const UTF16String& from, const UTF16String& to, const ProgressFunc& progress,
                              bool failIfExists)
{
    if (from.empty() || to.empty())
        return kResultFileInvalidArgument;
    // An early answer that spares the copying. The link call at the end is what holds the rule if
    // the file appears in the meantime.
    if (failIfExists && PathUtils::ExistsOnDisk(to))
        return kResultFileExists;
    File in;
    Result r = in.Open(from, kAccessRead);
    if (r != kSuccess)
        return r;
    // Stays 0 if the size cannot be read; the copy goes on and progress is told a total of 0.
    uint64_t total = 0;
    in.SizeOnDisk(total);
    // Written under a temporary name and renamed, so a failed or cancelled
    // copy never leaves a half file under the destination's name. The name
    // is new for every copy and made only when nothing has it (no link is
    // followed), so neither another copy nor a planted link can take it.
    static std::atomic<uint32_t> sCopyNumber{0};
    UTF16String temp;
    File out;
    for (int attempt = 0; attempt < 100 && !out.IsOpen(); ++attempt) {
        // For target "a.mov", process 123 and copy 7 this gives "a.mov.part123-7". The name lies
        // beside the target, so the final rename or link stays within one folder.
        temp = to + u".part" + zereviz::utility::NumberToString(uint32_t(::getpid())) + u"-" +
               zereviz::utility::NumberToString(sCopyNumber.fetch_add(1));
        int fd;
        do {
            fd = ::open(UTF16to8(temp).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            // The descriptor is put into the File directly, so the writes, the flush and the close
            // below go through its methods. The 0600 mode holds until the source's mode is copied.
            out.mFd = fd;
            out.mPath = temp;
        } else if (errno != EEXIST) {
            return FromErrno(errno);
        }
    }
    if (!out.IsOpen())
        return kResultFileExists;
    std::vector<char> buffer(1 << 20);
    uint64_t done = 0;
    for (;;) {
        uint32_t n = 0;
        r = in.Read(buffer.data(), uint32_t(buffer.size()), &n);
        // A successful read of 0 bytes is the end of the source and leaves the loop with kSuccess.
        if (r == kSuccess && n)
            r = out.Write(buffer.data(), n);
        if (r == kSuccess && n) {
            done += n;
            // progress is called after each block of up to 1 MiB; answering false cancels the
            // copy, and the temporary file is removed at the end.
            if (progress && !progress(done, total))
                r = kResultFileCancelled;
        }
        if (r != kSuccess || n == 0)
            break;
    }
    // The data is flushed before the file gets its final name, so the name does not appear ahead
    // of the contents.
    if (r == kSuccess)
        r = out.Flush();
    // Closed on failure too, but an earlier error is the one returned.
    Result closed = out.Close();
    if (r == kSuccess)
        r = closed;
    if (r == kSuccess) {
        struct stat st;
        // The mask keeps the permission, set-ID and sticky bits and drops the file type. If the
        // source can no longer be examined, the copy keeps 0600.
        if (::stat(UTF16to8(from).c_str(), &st) == 0)
            ::chmod(UTF16to8(temp).c_str(), st.st_mode & 07777);
        std::string target = UTF16to8(to);
        if (failIfExists) {
            // link + unlink: never replaces a file that appeared meanwhile
            if (::link(UTF16to8(temp).c_str(), target.c_str()) != 0)
                r = FromErrno(errno);
        } else if (::rename(UTF16to8(temp).c_str(), target.c_str()) != 0) {
            r = FromErrno(errno);
        }
    }
    ::unlink(UTF16to8(temp).c_str());
    // The unlink above serves each outcome: after a link it drops the second name, after a failure
    // the unfinished copy, and after a rename it finds nothing.
    return r;
}

// Moves without replacing: an existing destination is refused. A rename is tried first, then link
// and unlink, and across file systems a copy followed by a delete.
Result File::Move(const UTF16String& from, const UTF16String& to)
{
    if (from.empty() || to.empty())
        return kResultFileInvalidArgument;
    std::string src = UTF16to8(from), dst = UTF16to8(to);
    struct stat st;
    if (::lstat(src.c_str(), &st) != 0)
        return FromErrno(errno);
    // lstat makes a link with no target count as existing too. The calls below refuse again, in
    // case the name is taken after this test.
    if (::lstat(dst.c_str(), &st) == 0)
        return kResultFileExists;
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0)
        return kSuccess;
    // EXDEV means another file system; EINVAL and ENOSYS mean that the flag is not supported.
    // Anything else is a real failure.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS)
        return FromErrno(errno);
    if (errno != EXDEV) {
        // no RENAME_NOREPLACE on this file system: link keeps the refusal
        if (::link(src.c_str(), dst.c_str()) == 0)
            return ::unlink(src.c_str()) == 0 ? kSuccess : FromErrno(errno);
        if (errno != EXDEV)
            return FromErrno(errno);
    }
#else
    if (::link(src.c_str(), dst.c_str()) == 0)
        return ::unlink(src.c_str()) == 0 ? kSuccess : FromErrno(errno);
    if (errno != EXDEV)
        return FromErrno(errno);
#endif
    Result r = Copy(from, to, true);
    if (r != kSuccess)
        return r;
    // The source goes only after the copy has succeeded. If deleting it fails, both files remain
    // and the error is returned.
    return Delete(from);
}

Result File::SizeOnDisk(const UTF16String& path, uint64_t& size)
{
    struct stat st;
    if (path.empty() || ::stat(UTF16to8(path).c_str(), &st) != 0)
        return path.empty() ? kResultFileInvalidArgument : FromErrno(errno);
    size = uint64_t(st.st_size);
    return kSuccess;
}

Result File::GetLastModificationTime(const UTF16String& path, int64_t& time)
{
    struct stat st;
    if (path.empty() || ::stat(UTF16to8(path).c_str(), &st) != 0)
        return path.empty() ? kResultFileInvalidArgument : FromErrno(errno);
    // Converts to 100-ns ticks since 1601. One second and 250 ns after the start of 1970 is
    // 10000000 + 2 + kEpochDelta, or 116444736010000002; the remaining 50 ns are dropped.
    time = int64_t(st.st_mtim.tv_sec) * 10000000 + st.st_mtim.tv_nsec / 100 + kEpochDelta;
    return kSuccess;
}

} // namespace QDR

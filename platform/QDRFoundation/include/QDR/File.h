// A file opened by path with access, share and disposition flags, read and
// written at a 64-bit file pointer; plus the static whole-file operations.
// Every operation answers a Result: 0 on success, negative on failure.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "QDR/QDRUnknown.h"
#include "qelcore/String.h"

namespace QDR {

inline constexpr Result kResultFileFailed = int32_t(0xA0040001);
inline constexpr Result kResultFileNotFound = int32_t(0xA0040002);
inline constexpr Result kResultFileAccessDenied = int32_t(0xA0040003);
inline constexpr Result kResultFileExists = int32_t(0xA0040004);
inline constexpr Result kResultFileNotOpen = int32_t(0xA0040005);
inline constexpr Result kResultFileInvalidArgument = int32_t(0xA0040006);
inline constexpr Result kResultFileCancelled = int32_t(0xA0040007);
inline constexpr Result kResultFileDiskFull = int32_t(0xA0040008);

class File {
public:
    // Access flags.
    static constexpr uint32_t kAccessRead = 1;
    static constexpr uint32_t kAccessWrite = 2;
    static constexpr uint32_t kAccessReadWrite = 3;
    // Share flags: accepted, not enforced (other processes may always open).
    static constexpr uint32_t kShareRead = 1;
    static constexpr uint32_t kShareWrite = 2;
    // Dispositions.
    static constexpr uint32_t kCreateNew = 1;         // fails when the file exists
    static constexpr uint32_t kCreateAlways = 2;      // new or truncated
    static constexpr uint32_t kOpenAlways = 4;        // opens, creating when missing
    static constexpr uint32_t kOpenExisting = 8;      // fails when the file is missing
    static constexpr uint32_t kTruncateExisting = 16; // an existing file, emptied
    // A new file only the owner may read and write (0600); fails with
    // kResultFileExists when anything, a symbolic link too, has the name.
    static constexpr uint32_t kCreateNewPrivate = 32;
    // File-pointer origins.
    static constexpr int32_t kFromBegin = 0;
    static constexpr int32_t kFromCurrent = 1;
    static constexpr int32_t kFromEnd = 2;

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // Opens (closing any file held before). `attributes` is accepted for
    // the callers' sake. `unbuffered` asks for direct I/O; where the file
    // system or an operation's alignment refuses it, the same reads and
    // writes at the same offsets go through the page cache and the file is
    // synced at Close.
    Result Create(const zereviz::UTF16String& path, uint32_t access, uint32_t share, uint32_t disposition,
                  uint32_t attributes = 0, bool unbuffered = false);
    // Opens an existing file.
    Result Open(const zereviz::UTF16String& path, uint32_t access = kAccessRead);
    bool IsOpen() const { return mFd >= 0; }
    Result Close();

    // Reads up to count bytes at the file pointer; fewer only at the end.
    Result Read(void* buffer, uint32_t count, uint32_t* bytesRead = nullptr);
    // Writes every byte (or fails); *bytesWritten is what reached the file.
    Result Write(const void* buffer, uint32_t count, uint32_t* bytesWritten = nullptr);
    // Writes the first piece and then the second at the file pointer in one
    // request where the system takes it (one write to the test hook).
    Result WriteGather(const void* first, uint32_t firstCount, const void* second, uint32_t secondCount);
    // WriteGather at a given offset, leaving the file pointer; several
    // threads may make such writes at once (to ranges that do not overlap).
    Result WriteGatherAt(uint64_t offset, const void* first, uint32_t firstCount, const void* second,
                         uint32_t secondCount);
    // Reserves the range's blocks, the file's length growing to its end:
    // direct writes into reserved blocks can run side by side, where writes
    // that grow the file go one at a time.
    Result Preallocate(uint64_t offset, uint64_t bytes);
    Result SetFilePointer(int64_t offset, int32_t origin = kFromBegin);
    Result GetFilePointer(int64_t& position) const;
    Result SizeOnDisk(uint64_t& size) const;
    Result Flush();
    // Sets the file's length; the file pointer stays where it was.
    Result Truncate(uint64_t size);
    const zereviz::UTF16String& GetPath() const { return mPath; }

    // Progress: bytes copied so far, total; answer false to cancel.
    using ProgressFunc = std::function<bool(uint64_t done, uint64_t total)>;

    static Result Delete(const zereviz::UTF16String& path);
    // Copies bytes; an existing destination is replaced unless failIfExists.
    // The copy is written beside the destination and renamed into place.
    static Result Copy(const zereviz::UTF16String& from, const zereviz::UTF16String& to, bool failIfExists = false);
    static Result CopyWithProgress(const zereviz::UTF16String& from, const zereviz::UTF16String& to,
                                   const ProgressFunc& progress, bool failIfExists = false);
    // Renames; refuses to replace an existing destination (kResultFileExists).
    // Across file systems it copies and then deletes the source.
    static Result Move(const zereviz::UTF16String& from, const zereviz::UTF16String& to);
    static Result SizeOnDisk(const zereviz::UTF16String& path, uint64_t& size);
    // 100-nanosecond ticks since 1601-01-01 UTC.
    static Result GetLastModificationTime(const zereviz::UTF16String& path, int64_t& time);
    // Why the last attempt to create or write the file at `path` failed (0
    // when it has not failed since it was last created): callers that only
    // get a writer's generic failure can tell a full disk from a refusal.
    static Result LastWriteFailure(const zereviz::UTF16String& path);

    // True while reads and writes bypass the page cache.
    bool IsDirect() const { return mDirect; }
    // The platform's descriptor of the open file (-1 when closed), for the
    // media utilities that take a file handle.
    intptr_t GetNativeHandle() const { return mFd; }

private:
    Result OpenPath(const zereviz::UTF16String& path, uint32_t access, uint32_t share, uint32_t disposition,
                    uint32_t attributes, bool unbuffered);
    Result FallBackToBuffered();

    int mFd = -1;
    zereviz::UTF16String mPath;
    bool mUnbuffered = false;
    bool mDirect = false;
};

// For tests: make the Nth create, read, write, seek or truncate (of every file, or of
// the files opened under one path) fail with a chosen result, and count the
// reads and writes per path. Inactive until a test arms a failure or starts
// counting; Reset clears everything.
namespace FileTestHook {
enum class Operation { Create, Read, Write, Seek, Truncate };
// The nth (1-based) such operation from now fails with `result` (nothing
// is done); an empty path matches every file.
void FailNth(Operation operation, uint32_t n, Result result, const zereviz::UTF16String& path = {});
void StartCounting();
uint64_t ReadCount(const zereviz::UTF16String& path);
uint64_t WriteCount(const zereviz::UTF16String& path);
// Each write request to the path since counting started: where it began,
// its bytes, whether the file was opened unbuffered, and whether every
// piece lies in memory at the offset within a page that it takes in the file.
struct WriteRecord {
    uint64_t offset = 0;
    uint64_t bytes = 0;
    bool unbuffered = false;
    bool pagesMatchFile = false;
};
std::vector<WriteRecord> Writes(const zereviz::UTF16String& path);
void Reset();
} // namespace FileTestHook

} // namespace QDR

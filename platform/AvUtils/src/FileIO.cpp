/*
 * Wraps the POSIX file calls for the RIFF and AVI code and for the C interface. The helpers take
 * an explicit offset and loop until the whole count is done, so callers need not handle partial
 * transfers or interrupted calls. ReadAt carries both ReadExactly and PrPRead, and none of these
 * moves the file pointer. PrRead and SetFilePointer64 do use the shared file pointer, so the order
 * of those calls matters.
 */
#include "FileIO.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace avutils {

// A range check alone: it makes the later casts to int lossless but does not ask the system
// whether the descriptor is open.
bool IsOpen(AvFileHandle file) { return file >= 0 && file <= INT_MAX; }

bool ReadAt(AvFileHandle file, void* buffer, size_t count, int64_t offset, size_t& bytesRead)
{
    bytesRead = 0;
    if (!IsOpen(file) || offset < 0)
        return false;
    auto* out = static_cast<uint8_t*>(buffer);
    while (bytesRead < count) {
        const ssize_t n = ::pread(int(file), out + bytesRead, count - bytesRead, off_t(offset + int64_t(bytesRead)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // End of file is success with a smaller bytesRead; ReadExactly is what turns a short read
        // into failure.
        if (n == 0)
            break;
        bytesRead += size_t(n);
    }
    return true;
}

bool ReadExactly(AvFileHandle file, void* buffer, size_t count, int64_t offset)
{
    size_t got = 0;
    return ReadAt(file, buffer, count, offset, got) && got == count;
}

bool WriteAt(AvFileHandle file, const void* data, size_t count, int64_t offset)
{
    if (!IsOpen(file) || offset < 0)
        return false;
    const auto* in = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(int(file), in + done, count - done, off_t(offset + int64_t(done)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Counted as failure, since retrying a write that makes no progress could loop forever.
        if (n == 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool FileSize(AvFileHandle file, int64_t& size)
{
    struct stat st {};
    if (!IsOpen(file) || ::fstat(int(file), &st) != 0)
        return false;
    size = int64_t(st.st_size);
    return true;
}

// As ftruncate does, a larger size extends the file with zeros.
bool Truncate(AvFileHandle file, int64_t size) { return IsOpen(file) && ::ftruncate(int(file), off_t(size)) == 0; }

uint32_t GetLE32(const uint8_t* p)
{
    // Built byte by byte, so p needs no alignment and the host's byte order does not matter: 10 02
    // 00 00 (hex) gives 528.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

} // namespace avutils

using namespace avutils;

extern "C" int32_t PrRead(AvFileHandle file, void* buffer, uint32_t count, uint32_t* outBytesRead)
{
    if (outBytesRead != nullptr)
        *outBytesRead = 0;
    if (!IsOpen(file) || (buffer == nullptr && count != 0))
        return kAvErrBadParameter;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(int(file), out + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Bytes read before the error are still reported, and the file pointer has moved past
            // them.
            if (outBytesRead != nullptr)
                *outBytesRead = done;
            return kAvErrIO;
        }
        if (n == 0)
            break;
        done += uint32_t(n);
    }
    if (outBytesRead != nullptr)
        *outBytesRead = done;
    return kAvNoError;
}

extern "C" int32_t PrPRead(AvFileHandle file, void* buffer, uint32_t count, int64_t offset, uint32_t* outBytesRead)
{
    if (outBytesRead != nullptr)
        *outBytesRead = 0;
    if (!IsOpen(file) || offset < 0 || (buffer == nullptr && count != 0))
        return kAvErrBadParameter;
    size_t got = 0;
    const bool ok = ReadAt(file, buffer, count, offset, got);
    if (outBytesRead != nullptr)
        *outBytesRead = uint32_t(got);
    return ok ? kAvNoError : kAvErrIO;
}

extern "C" int32_t SetFilePointer64(AvFileHandle file, const int64_t* distance, int64_t* outPosition, int32_t method)
{
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (!IsOpen(file) || method < 0 || method > 2)
        return kAvErrBadParameter;
    // A null distance with method 1 moves nothing and so reports the current position.
    const off_t moved = ::lseek(int(file), off_t(distance != nullptr ? *distance : 0), kWhence[method]);
    if (moved < 0)
        return kAvErrIO;
    if (outPosition != nullptr)
        *outPosition = int64_t(moved);
    return kAvNoError;
}

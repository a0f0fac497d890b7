// Ports (where bytes live: memory or a file) and the read and write streams
// that put numbers into them in a chosen byte order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qvtfoundation/Types.h"

namespace Pelorin {

enum PelqByteOrdering : VUInt32 {
    kPelqBigEndian = 0,
    kPelqLittleEndian = 1,
};

// A positioned byte store. Every operation answers a result code; a failed
// read or write moves nothing.
class CPort {
public:
    class StaticRamPort;
    class ReadOnlyRamPort;

    virtual ~CPort() = default;
    // Reads exactly `count` bytes or fails (kVErrFileRead) without reading.
    virtual VResult Read(void* buffer, VUInt32 count) = 0;
    // Writes all `count` bytes or fails (kVErrFileWrite).
    virtual VResult Write(const void* data, VUInt32 count) = 0;
    virtual VResult Flush() = 0;
    virtual std::uint64_t GetPosition() const = 0;
    // Positions beyond the end are refused by memory ports; a file port
    // may be positioned anywhere for writing.
    virtual VResult SetPosition(std::uint64_t position) = 0;
    virtual VResult GetSize(std::uint64_t* size) const = 0;
};

// A caller's buffer of fixed size: writing past its end fails.
class CPort::StaticRamPort : public CPort {
public:
    StaticRamPort(void* buffer, VUInt32 size);
    VResult Read(void* buffer, VUInt32 count) override;
    VResult Write(const void* data, VUInt32 count) override;
    VResult Flush() override { return kVSuccess; }
    std::uint64_t GetPosition() const override { return mPosition; }
    VResult SetPosition(std::uint64_t position) override;
    VResult GetSize(std::uint64_t* size) const override;

private:
    std::uint8_t* mBuffer;
    VUInt32 mSize;
    VUInt32 mPosition = 0;
};

// A caller's bytes, read only: every write fails.
class CPort::ReadOnlyRamPort : public CPort {
public:
    ReadOnlyRamPort(const void* data, VUInt32 size);
    VResult Read(void* buffer, VUInt32 count) override;
    VResult Write(const void*, VUInt32) override { return kVErrFileWrite; }
    VResult Flush() override { return kVSuccess; }
    std::uint64_t GetPosition() const override { return mPosition; }
    VResult SetPosition(std::uint64_t position) override;
    VResult GetSize(std::uint64_t* size) const override;

private:
    const std::uint8_t* mData;
    VUInt32 mSize;
    VUInt32 mPosition = 0;
};

// A file. Access mode 0 opens an existing file for reading; mode 1 creates
// the file or truncates it and opens it for writing. Writes are buffered
// and reach the file on Flush, SetPosition, Close or destruction.
class CFilePort : public CPort {
public:
    static constexpr VUInt32 kAccessRead = 0;
    static constexpr VUInt32 kAccessWrite = 1;

    CFilePort();
    ~CFilePort() override;
    CFilePort(const CFilePort&) = delete;
    CFilePort& operator=(const CFilePort&) = delete;

    // kVErrNullPointer, kVErrFilePathNotFound (missing file or folder),
    // kVErrFileAccessDenied, or kVErrFileOpen (any other failure, or an
    // unknown mode).
    VResult Open(const VUnicode* path, VUInt32 accessMode);
    // Writes what is buffered and closes; kVErrFileClose when that fails.
    VResult Close();
    bool IsOpen() const;

    VResult Read(void* buffer, VUInt32 count) override;
    VResult Write(const void* data, VUInt32 count) override;
    VResult Flush() override;
    std::uint64_t GetPosition() const override;
    VResult SetPosition(std::uint64_t position) override;
    VResult GetSize(std::uint64_t* size) const override;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

// Writes numbers into a port. Byte ordering 1 is little-endian, 0
// big-endian. The stream writes straight through to its port (a file port
// keeps its own buffer), so the buffer size is accepted and not used, and
// the two reserved arguments must be 0.
class CWriteStream {
public:
    CWriteStream(CPort* port, VUInt32 byteOrdering, VUInt32 bufferSize, VUInt32 reserved1, VUInt32 reserved2);

    VResult PutByte(std::uint8_t value);
    VResult PutShort(std::int16_t value);
    VResult PutInt(std::int32_t value);
    VResult PutInt64(std::int64_t value);
    VResult PutFloat(float value);
    VResult PutDouble(double value);
    VResult PutBytes(const void* data, VUInt32 count);
    VResult Flush();
    std::uint64_t GetPosition() const;
    VResult Seek(std::uint64_t position);

private:
    VResult PutOrdered(const void* value, VUInt32 size);

    CPort* mPort;
    bool mLittleEndian;
};

// Reads what CWriteStream wrote, in the same byte ordering.
class CReadStream {
public:
    CReadStream(CPort* port, VUInt32 byteOrdering, VUInt32 bufferSize, VUInt32 reserved1, VUInt32 reserved2);

    VResult ReadByte(std::uint8_t* out);
    VResult ReadShort(std::int16_t* out);
    VResult ReadInt(std::int32_t* out);
    VResult ReadInt(std::int64_t* out);
    VResult ReadFloat(float* out);
    VResult ReadDouble(double* out);
    VResult ReadBytes(void* buffer, VUInt32 count);
    std::uint64_t GetPosition() const;
    VResult Seek(std::uint64_t position);

private:
    VResult ReadOrdered(void* value, VUInt32 size);

    CPort* mPort;
    bool mLittleEndian;
};

} // namespace Pelorin

#include "qvtfoundation/Streams.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "qelcore/FileSupport.h"
#include "qelcore/String.h"

namespace Pelorin {

namespace fs = zereviz::filesupport;

// ---- memory ports ----

CPort::StaticRamPort::StaticRamPort(void* buffer, VUInt32 size)
    : mBuffer(static_cast<std::uint8_t*>(buffer)), mSize(buffer ? size : 0)
{
}

VResult CPort::StaticRamPort::Read(void* buffer, VUInt32 count)
{
    if (!buffer && count)
        return kVErrNullPointer;
    if (count > mSize - mPosition)
        return kVErrFileRead;
    if (count)
        std::memcpy(buffer, mBuffer + mPosition, count);
    mPosition += count;
    return kVSuccess;
}

VResult CPort::StaticRamPort::Write(const void* data, VUInt32 count)
{
    if (!data && count)
        return kVErrNullPointer;
    if (count > mSize - mPosition)
        return kVErrFileWrite;
    if (count)
        std::memcpy(mBuffer + mPosition, data, count);
    mPosition += count;
    return kVSuccess;
}

VResult CPort::StaticRamPort::SetPosition(std::uint64_t position)
{
    if (position > mSize)
        return kVErrFileMiscWrite;
    mPosition = static_cast<VUInt32>(position);
    return kVSuccess;
}

VResult CPort::StaticRamPort::GetSize(std::uint64_t* size) const
{
    if (!size)
        return kVErrNullPointer;
    *size = mSize;
    return kVSuccess;
}

CPort::ReadOnlyRamPort::ReadOnlyRamPort(const void* data, VUInt32 size)
    : mData(static_cast<const std::uint8_t*>(data)), mSize(data ? size : 0)
{
}

VResult CPort::ReadOnlyRamPort::Read(void* buffer, VUInt32 count)
{
    if (!buffer && count)
        return kVErrNullPointer;
    if (count > mSize - mPosition)
        return kVErrFileRead;
    if (count)
        std::memcpy(buffer, mData + mPosition, count);
    mPosition += count;
    return kVSuccess;
}

VResult CPort::ReadOnlyRamPort::SetPosition(std::uint64_t position)
{
    if (position > mSize)
        return kVErrFileMiscRead;
    mPosition = static_cast<VUInt32>(position);
    return kVSuccess;
}

VResult CPort::ReadOnlyRamPort::GetSize(std::uint64_t* size) const
{
    if (!size)
        return kVErrNullPointer;
    *size = mSize;
    return kVSuccess;
}

// ---- file port ----

struct CFilePort::Impl {
    std::optional<fs::IPlatformByteStream> in;
    std::optional<fs::OPlatformByteStream> out;
    // Written bytes not yet handed to the file, starting at the file
    // stream's position.
    std::vector<std::uint8_t> pending;
    static constexpr size_t kBufferSize = 4096;

    VResult FlushPending()
    {
        if (!out || pending.empty())
            return kVSuccess;
        try {
            out->Write(pending.data(), pending.size());
        } catch (const std::exception&) {
            pending.clear();
            return kVErrFileWrite;
        }
        pending.clear();
        return kVSuccess;
    }
};

static VResult OpenFailure(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR: return kVErrFilePathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return kVErrFileAccessDenied;
    default: return kVErrFileOpen;
    }
}

CFilePort::CFilePort() : mImpl(std::make_unique<Impl>()) {}

CFilePort::~CFilePort() { Close(); }

bool CFilePort::IsOpen() const { return mImpl->in || mImpl->out; }

VResult CFilePort::Open(const VUnicode* path, VUInt32 accessMode)
{
    if (!path)
        return kVErrNullPointer;
    Close();
    if (accessMode != kAccessRead && accessMode != kAccessWrite)
        return kVErrFileOpen;
    fs::File file{zereviz::UTF16String(path)};
    try {
        if (accessMode == kAccessRead) {
            mImpl->in.emplace(file);
        } else {
            mImpl->out.emplace(file, fs::OPlatformByteStream::kOpenForWrite);
            // The core stream keeps what the file held; this mode starts empty.
            std::error_code ec;
            std::filesystem::resize_file(zereviz::utility::UTF16to8(file.FullPath()), 0, ec);
            if (ec) {
                mImpl->out.reset();
                return OpenFailure(ec.value());
            }
        }
    } catch (const fs::file_exception& e) {
        mImpl->in.reset();
        mImpl->out.reset();
        return OpenFailure(e.Error());
    } catch (const std::exception&) {
        mImpl->in.reset();
        mImpl->out.reset();
        return kVErrFileOpen;
    }
    return kVSuccess;
}

VResult CFilePort::Close()
{
    VResult r = mImpl->FlushPending();
    mImpl->in.reset();
    try {
        mImpl->out.reset();
    } catch (...) {
        r = kVErrFileClose;
    }
    return r == kVSuccess ? kVSuccess : kVErrFileClose;
}

VResult CFilePort::Read(void* buffer, VUInt32 count)
{
    if (!buffer && count)
        return kVErrNullPointer;
    if (!mImpl->in)
        return kVErrFileRead;
    try {
        std::uint64_t start = mImpl->in->GetPosition();
        size_t got = mImpl->in->ReadBlock(buffer, count);
        if (got != count) {
            mImpl->in->SetPosition(start);
            return kVErrFileRead;
        }
    } catch (const std::exception&) {
        return kVErrFileRead;
    }
    return kVSuccess;
}

VResult CFilePort::Write(const void* data, VUInt32 count)
{
    if (!data && count)
        return kVErrNullPointer;
    if (!mImpl->out)
        return kVErrFileWrite;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    mImpl->pending.insert(mImpl->pending.end(), bytes, bytes + count);
    if (mImpl->pending.size() >= Impl::kBufferSize)
        return mImpl->FlushPending();
    return kVSuccess;
}

VResult CFilePort::Flush()
{
    if (!mImpl->out)
        return kVSuccess;
    VResult r = mImpl->FlushPending();
    if (r != kVSuccess)
        return r;
    try {
        mImpl->out->Flush();
    } catch (const std::exception&) {
        return kVErrFileWrite;
    }
    return kVSuccess;
}

std::uint64_t CFilePort::GetPosition() const
{
    if (mImpl->in)
        return mImpl->in->GetPosition();
    if (mImpl->out)
        return mImpl->out->GetPosition() + mImpl->pending.size();
    return 0;
}

VResult CFilePort::SetPosition(std::uint64_t position)
{
    try {
        if (mImpl->in) {
            if (position > mImpl->in->Length())
                return kVErrFileMiscRead;
            mImpl->in->SetPosition(position);
            return kVSuccess;
        }
        if (mImpl->out) {
            VResult r = mImpl->FlushPending();
            if (r != kVSuccess)
                return r;
            mImpl->out->SetPosition(position);
            return kVSuccess;
        }
    } catch (const std::exception&) {
    }
    return mImpl->out ? kVErrFileMiscWrite : kVErrFileMiscRead;
}

VResult CFilePort::GetSize(std::uint64_t* size) const
{
    if (!size)
        return kVErrNullPointer;
    try {
        if (mImpl->in) {
            *size = mImpl->in->Length();
            return kVSuccess;
        }
        if (mImpl->out) {
            std::uint64_t end = mImpl->out->GetPosition() + mImpl->pending.size();
            std::uint64_t onDisk = mImpl->out->Size();
            *size = end > onDisk ? end : onDisk;
            return kVSuccess;
        }
    } catch (const std::exception&) {
    }
    return kVErrFileGetSize;
}

// ---- streams ----

static bool HostIsLittleEndian()
{
    const std::uint16_t probe = 1;
    std::uint8_t first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

static void ToOrder(std::uint8_t* bytes, VUInt32 size, bool littleEndian)
{
    if (littleEndian != HostIsLittleEndian()) {
        for (VUInt32 i = 0; i < size / 2; ++i)
            std::swap(bytes[i], bytes[size - 1 - i]);
    }
}

CWriteStream::CWriteStream(CPort* port, VUInt32 byteOrdering, VUInt32, VUInt32, VUInt32)
    : mPort(port), mLittleEndian(byteOrdering == kPelqLittleEndian)
{
}

VResult CWriteStream::PutOrdered(const void* value, VUInt32 size)
{
    if (!mPort)
        return kVErrFileWrite;
    std::uint8_t bytes[8];
    std::memcpy(bytes, value, size);
    ToOrder(bytes, size, mLittleEndian);
    return mPort->Write(bytes, size);
}

VResult CWriteStream::PutByte(std::uint8_t value) { return PutOrdered(&value, 1); }
VResult CWriteStream::PutShort(std::int16_t value) { return PutOrdered(&value, 2); }
VResult CWriteStream::PutInt(std::int32_t value) { return PutOrdered(&value, 4); }
VResult CWriteStream::PutInt64(std::int64_t value) { return PutOrdered(&value, 8); }
VResult CWriteStream::PutFloat(float value) { return PutOrdered(&value, 4); }
VResult CWriteStream::PutDouble(double value) { return PutOrdered(&value, 8); }

VResult CWriteStream::PutBytes(const void* data, VUInt32 count)
{
    if (!mPort)
        return kVErrFileWrite;
    return mPort->Write(data, count);
}

VResult CWriteStream::Flush() { return mPort ? mPort->Flush() : kVErrFileWrite; }

std::uint64_t CWriteStream::GetPosition() const { return mPort ? mPort->GetPosition() : 0; }

VResult CWriteStream::Seek(std::uint64_t position) { return mPort ? mPort->SetPosition(position) : kVErrFileMiscWrite; }

CReadStream::CReadStream(CPort* port, VUInt32 byteOrdering, VUInt32, VUInt32, VUInt32)
    : mPort(port), mLittleEndian(byteOrdering == kPelqLittleEndian)
{
}

VResult CReadStream::ReadOrdered(void* value, VUInt32 size)
{
    if (!value)
        return kVErrNullPointer;
    if (!mPort)
        return kVErrFileRead;
    std::uint8_t bytes[8];
    VResult r = mPort->Read(bytes, size);
    if (r != kVSuccess)
        return r;
    ToOrder(bytes, size, mLittleEndian);
    std::memcpy(value, bytes, size);
    return kVSuccess;
}

VResult CReadStream::ReadByte(std::uint8_t* out) { return ReadOrdered(out, 1); }
VResult CReadStream::ReadShort(std::int16_t* out) { return ReadOrdered(out, 2); }
VResult CReadStream::ReadInt(std::int32_t* out) { return ReadOrdered(out, 4); }
VResult CReadStream::ReadInt(std::int64_t* out) { return ReadOrdered(out, 8); }
VResult CReadStream::ReadFloat(float* out) { return ReadOrdered(out, 4); }
VResult CReadStream::ReadDouble(double* out) { return ReadOrdered(out, 8); }

VResult CReadStream::ReadBytes(void* buffer, VUInt32 count)
{
    if (!mPort)
        return kVErrFileRead;
    return mPort->Read(buffer, count);
}

std::uint64_t CReadStream::GetPosition() const { return mPort ? mPort->GetPosition() : 0; }

VResult CReadStream::Seek(std::uint64_t position) { return mPort ? mPort->SetPosition(position) : kVErrFileMiscRead; }

} // namespace Pelorin

/*
 * Supplies the byte sources and the sink that essence and files pass through. Sources clamp reads,
 * seeks and skips to the bytes they have and report a short count at the end, while failing file
 * calls become a BaseException naming the path. The file source serves small reads from a 64 KiB
 * window and large ones directly. The sink writes to a temporary file at a position of its own,
 * and commit() has SafeSave put the result in place, so it must be the last step after all writes.
 */
#include "MXF_SDK/DataIO.h"

#include <algorithm>
#include <cstring>

#include "MXF_SDK/Exceptions.h"
#include "QDR/File.h"
#include "qelcore/SafeSave.h"

namespace MXF::SDK::DataIO {

using Exceptions::BaseException;

namespace Memory {

MemoryBlockFactory& MemoryBlockFactory::instance()
{
    static MemoryBlockFactory factory;
    return factory;
}

Templates::SharedPtr<MemoryBlock> MemoryBlockFactory::create(size_t size)
{
    return Templates::SharedPtr<MemoryBlock>(new MemoryBlock(size));
}

// Copies the bytes, so the caller's buffer need not outlive the source.
MemoryDataSource::MemoryDataSource(const void* bytes, size_t size)
    : mBytes(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size)
{
}

uint64_t MemoryDataSource::read(void* buffer, uint64_t count)
{
    uint64_t n = std::min<uint64_t>(count, remaining());
    if (n)
        std::memcpy(buffer, mBytes.data() + mPos, n);
    mPos += n;
    return n;
}

uint64_t MemoryDataSource::skip(uint64_t count)
{
    uint64_t n = std::min<uint64_t>(count, remaining());
    mPos += n;
    return n;
}

} // namespace Memory

namespace File {

namespace {
std::string narrow(const zereviz::UTF16String& path) { return zereviz::utility::UTF16to8(path); }
} // namespace

// The buffer holds the file's bytes from `bufferStart` for `bufferLength`; a length of 0 means it
// holds nothing. The reading position is mPos, not the file pointer, which may be ahead of it.
struct FileDataSource::Impl {
    QDR::File file;
    std::vector<uint8_t> buffer;
    uint64_t bufferStart = 0;
    size_t bufferLength = 0;
    bool buffered = true;
};

FileDataSource::FileDataSource(const zereviz::UTF16String& path, int64_t sizeLimit, bool buffered)
    : mImpl(new Impl), mPath(path)
{
    mImpl->buffered = buffered;
    if (mImpl->file.Open(path, QDR::File::kAccessRead) < 0)
        throw BaseException("cannot open \"" + narrow(path) + "\"");
    uint64_t size = 0;
    if (mImpl->file.SizeOnDisk(size) < 0)
        throw BaseException("cannot size \"" + narrow(path) + "\"");
    // A negative limit means the whole file, and a limit beyond the end has no effect: 1000 on a
    // file of 5000 bytes gives 1000, 9000 gives 5000.
    mSize = sizeLimit >= 0 && uint64_t(sizeLimit) < size ? uint64_t(sizeLimit) : size;
    if (buffered)
        mImpl->buffer.resize(65536);
}

FileDataSource::~FileDataSource() = default;

// The clamp keeps mPos within mSize. The buffer can stay, because read() checks whether it covers
// the position.
void FileDataSource::seek(uint64_t offset) { mPos = std::min(offset, mSize); }

uint64_t FileDataSource::skip(uint64_t count)
{
    uint64_t n = std::min(count, remaining());
    mPos += n;
    return n;
}

// Forgets the buffered bytes, so the next read goes to the file again.
void FileDataSource::discard() { mImpl->bufferLength = 0; }

uint64_t FileDataSource::read(void* buffer, uint64_t count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t want = std::min(count, remaining());
    uint64_t done = 0;
    Impl& im = *mImpl;
    while (done < want) {
        uint64_t pos = mPos;
        // Serves what the buffer covers and loops for the rest: with bytes 0 to 65535 buffered, a
        // read of 1000 at 65000 copies 536 here and the other 464 after a refill at 65536.
        if (im.bufferLength && pos >= im.bufferStart && pos < im.bufferStart + im.bufferLength) {
            size_t at = size_t(pos - im.bufferStart);
            size_t n = size_t(std::min<uint64_t>(want - done, im.bufferLength - at));
            std::memcpy(out + done, im.buffer.data() + at, n);
            done += n;
            mPos += n;
            continue;
        }
        uint64_t left = want - done;
        // A request at least as large as the buffer goes straight into the caller's memory and
        // saves a copy. An unbuffered source has an empty buffer and must take this path.
        bool direct = !im.buffered || left >= im.buffer.size();
        if (im.file.SetFilePointer(int64_t(pos)) < 0)
            throw BaseException("cannot seek in \"" + narrow(mPath) + "\"");
        uint8_t* target = direct ? out + done : im.buffer.data();
        // The cap of 1 GiB keeps the count within 32 bits. A refill stops at mSize, so bytes past
        // the size limit are not buffered.
        uint32_t ask =
            uint32_t(direct ? std::min<uint64_t>(left, 1u << 30) : std::min<uint64_t>(im.buffer.size(), mSize - pos));
        uint32_t got = 0;
        if (im.file.Read(target, ask, &got) < 0)
            throw BaseException("cannot read \"" + narrow(mPath) + "\"");
        if (got == 0)
            break; // the file is shorter than when it was opened
        if (direct) {
            done += got;
            mPos += got;
        } else {
            // A refill delivers nothing by itself; the next pass copies from the buffer and
            // advances mPos.
            im.bufferStart = pos;
            im.bufferLength = got;
        }
    }
    return done;
}

// `file` is declared after `save` and so destroyed before it, which closes the temporary file
// before SafeSave goes away.
struct FileDataSink::Impl {
    explicit Impl(const zereviz::UTF16String& path) : save(path) {}
    zereviz::filesupport::SafeSave save;
    QDR::File file;
};

FileDataSink::FileDataSink(const zereviz::UTF16String& path, bool append, int64_t) : mPath(path)
{
    if (append)
        throw BaseException("appending to a file is not supported");
    mImpl.reset(new Impl(path));
    if (mImpl->file.Create(mImpl->save.GetTempFile(), QDR::File::kAccessReadWrite, 0, QDR::File::kCreateAlways) < 0)
        throw BaseException("cannot create \"" + narrow(path) + "\"");
}

// Closes without committing: a sink dropped after an error does not save its output.
FileDataSink::~FileDataSink()
{
    if (mImpl)
        mImpl->file.Close();
}

void FileDataSink::write(const void* bytes, uint64_t count)
{
    if (mCommitted)
        throw BaseException("write after the file was committed");
    // seek() merely records the position, so the file pointer is set on each write.
    if (mImpl->file.SetFilePointer(int64_t(mPos)) < 0)
        throw BaseException("cannot seek in \"" + narrow(mPath) + "\"");
    auto* in = static_cast<const uint8_t*>(bytes);
    while (count) {
        uint32_t n = uint32_t(std::min<uint64_t>(count, 1u << 30));
        uint32_t written = 0;
        if (mImpl->file.Write(in, n, &written) < 0 || written != n)
            throw BaseException("cannot write \"" + narrow(mPath) + "\"");
        in += n;
        count -= n;
        mPos += n;
    }
    // Rewriting an earlier part after a seek back does not lower the end.
    mEnd = std::max(mEnd, mPos);
}

void FileDataSink::seek(uint64_t offset) { mPos = offset; }

void FileDataSink::flush()
{
    if (!mCommitted && mImpl->file.Flush() < 0)
        throw BaseException("cannot flush \"" + narrow(mPath) + "\"");
}

void FileDataSink::commit()
{
    if (mCommitted)
        return;
    // The temporary file has to be closed before SafeSave takes it over. If either step fails,
    // mCommitted stays false.
    if (mImpl->file.Close() < 0)
        throw BaseException("cannot close \"" + narrow(mPath) + "\"");
    try {
        mImpl->save.Commit();
    } catch (const std::exception& e) {
        throw BaseException("cannot save \"" + narrow(mPath) + "\": " + e.what());
    }
    mCommitted = true;
}

} // namespace File

} // namespace MXF::SDK::DataIO

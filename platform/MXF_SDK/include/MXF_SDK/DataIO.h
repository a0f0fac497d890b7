// Byte sources and sinks of the kit: files reached through the platform's
// file layer, memory blocks and slices over them, and the slice source that
// callers derive from to feed essence into the writer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "MXF_SDK/Templates.h"
#include "qelcore/String.h"

namespace MXF::SDK::DataIO {

// A positioned byte source. Offsets are absolute within the source.
class DataSource {
public:
    virtual ~DataSource() = default;
    virtual void seek(uint64_t offset) = 0;
    // Reads up to `count` bytes; fewer only at the end.
    virtual uint64_t read(void* buffer, uint64_t count) = 0;
    // Skips up to `count` bytes; answers how many were skipped.
    virtual uint64_t skip(uint64_t count) = 0;
    virtual uint64_t absoluteOffset() const = 0;
    virtual bool endOfStream() const = 0;
    // Bytes between the position and the end.
    virtual uint64_t remaining() const = 0;
    virtual uint64_t size() const = 0;
    // Drops what the source buffers, so the next read goes to the file.
    virtual void discard() {}
};

namespace Memory {

// A block of bytes; slices share it.
class MemoryBlock {
public:
    explicit MemoryBlock(size_t size) : mBytes(new uint8_t[size ? size : 1]), mSize(size) {}
    uint8_t* data() { return mBytes.get(); }
    const uint8_t* data() const { return mBytes.get(); }
    size_t size() const { return mSize; }

private:
    std::unique_ptr<uint8_t[]> mBytes;
    size_t mSize;
};

class MemoryBlockFactory {
public:
    static MemoryBlockFactory& instance();
    Templates::SharedPtr<MemoryBlock> create(size_t size);
};

// An in-memory byte source (a copy of the bytes).
class MemoryDataSource : public DataSource {
public:
    MemoryDataSource(const void* bytes, size_t size);
    void seek(uint64_t offset) override { mPos = offset < mBytes.size() ? offset : mBytes.size(); }
    uint64_t read(void* buffer, uint64_t count) override;
    uint64_t skip(uint64_t count) override;
    uint64_t absoluteOffset() const override { return mPos; }
    bool endOfStream() const override { return mPos >= mBytes.size(); }
    uint64_t remaining() const override { return mBytes.size() - mPos; }
    uint64_t size() const override { return mBytes.size(); }

private:
    std::vector<uint8_t> mBytes;
    uint64_t mPos = 0;
};

} // namespace Memory

// A view of part of a memory block.
class Slice {
public:
    Slice() = default;
    Slice(Templates::SharedPtr<Memory::MemoryBlock> block, size_t offset, size_t size)
        : mBlock(std::move(block)), mOffset(offset), mSize(size)
    {
    }
    const uint8_t* data() const { return mBlock ? mBlock->data() + mOffset : nullptr; }
    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }

private:
    Templates::SharedPtr<Memory::MemoryBlock> mBlock;
    size_t mOffset = 0;
    size_t mSize = 0;
};

// A sequential source of slices. The five operations keep this order.
class SliceSource {
public:
    virtual ~SliceSource() = default;
    // Up to about `count` bytes; an empty slice at the end.
    virtual Slice read(uint64_t count) = 0;
    virtual uint64_t absoluteOffset() = 0;
    virtual bool endOfStream() = 0;
    virtual uint64_t skip(uint64_t count) = 0;
};

// A slice source that has nothing.
class EmptySliceSource : public SliceSource {
public:
    Slice read(uint64_t) override { return {}; }
    uint64_t absoluteOffset() override { return 0; }
    bool endOfStream() override { return true; }
    uint64_t skip(uint64_t) override { return 0; }
};

namespace File {

// A file read through a buffer of its own. (path, -1, true): the second
// argument is the size limit (-1: the file's size), the third asks for the
// buffer. Throws BaseException when the file cannot be opened or read.
class FileDataSource : public DataSource {
public:
    FileDataSource(const zereviz::UTF16String& path, int64_t sizeLimit = -1, bool buffered = true);
    ~FileDataSource() override;
    void seek(uint64_t offset) override;
    uint64_t read(void* buffer, uint64_t count) override;
    uint64_t skip(uint64_t count) override;
    uint64_t absoluteOffset() const override { return mPos; }
    bool endOfStream() const override { return mPos >= mSize; }
    uint64_t remaining() const override { return mPos < mSize ? mSize - mPos : 0; }
    uint64_t size() const override { return mSize; }
    void discard() override;
    const zereviz::UTF16String& path() const { return mPath; }

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
    zereviz::UTF16String mPath;
    uint64_t mSize = 0;
    uint64_t mPos = 0;
};

// A new file written through the atomic-save helper: the bytes go to a
// temporary file beside the target, and `commit` (the creator's
// finishWork) puts it in place. A sink released without a commit leaves no
// file and any old file whole. (path, false, -1): the second argument asks
// to append (not supported: BaseException when true), the third is a size
// limit (-1: none). Every failed write throws BaseException.
class FileDataSink {
public:
    FileDataSink(const zereviz::UTF16String& path, bool append = false, int64_t sizeLimit = -1);
    ~FileDataSink();
    void write(const void* bytes, uint64_t count);
    void seek(uint64_t offset);
    uint64_t position() const { return mPos; }
    uint64_t size() const { return mEnd; }
    void flush();
    void commit();
    bool committed() const { return mCommitted; }
    const zereviz::UTF16String& path() const { return mPath; }

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
    zereviz::UTF16String mPath;
    uint64_t mPos = 0;
    uint64_t mEnd = 0;
    bool mCommitted = false;
};

} // namespace File

} // namespace MXF::SDK::DataIO

// Memory services: the small-block allocator messages and other small
// objects come from, and the recycler of large buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace QDR {

struct Allocator {
    // Null when the memory cannot be had (never throws).
    static void* Allocate(size_t size) noexcept;
    // Gives back a block with the size it was allocated with.
    static void Dispose(void* block, size_t size) noexcept;
};

// Mix-in: objects of a class deriving from it come from Allocator.
class Allocated {
public:
    static void* operator new(size_t size)
    {
        void* p = Allocator::Allocate(size);
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    static void operator delete(void* p, size_t size) noexcept { Allocator::Dispose(p, size); }
};

class MemoryRecycler;

// A buffer from the recycler; it goes back for reuse when the last copy of
// the handle is dropped.
class MemoryBuffer {
public:
    MemoryBuffer() = default;
    void* GetData() const { return mBlock ? mBlock->data.get() : nullptr; }
    size_t GetSize() const { return mBlock ? mBlock->size : 0; }
    explicit operator bool() const { return mBlock != nullptr; }

private:
    friend class MemoryRecycler;
    struct Block {
        std::unique_ptr<unsigned char[]> data;
        size_t size = 0;
        size_t capacity = 0;
    };
    std::shared_ptr<Block> mBlock;
};

class MemoryRecycler : public std::enable_shared_from_this<MemoryRecycler> {
public:
    // The process's recycler.
    static std::shared_ptr<MemoryRecycler> Instance();

    // A buffer of at least `size` bytes (GetSize gives the exact size asked
    // for); an empty buffer when the memory cannot be had.
    MemoryBuffer Allocate(size_t size);
    // Frees every buffer kept for reuse.
    void Purge();
    size_t GetPooledBytes() const;
    // Buffers given back beyond this total are freed at once.
    void SetPoolLimit(size_t bytes);

    MemoryRecycler() = default;

private:
    void GiveBack(std::unique_ptr<unsigned char[]> data, size_t capacity);

    mutable std::mutex mMutex;
    std::multimap<size_t, std::unique_ptr<unsigned char[]>> mPool; // by capacity
    size_t mPooledBytes = 0;
    size_t mPoolLimit = size_t(256) << 20;
};

} // namespace QDR

/*
 * Hands out reference-counted memory buffers and keeps the storage of released ones for reuse.
 * Allocate takes a fitting block from the pool or the heap, and the deleter it attaches brings the
 * storage back through GiveBack when the last reference goes. The pool and its byte count change
 * together under one mutex.
 */
#include "QDR/Memory.h"

#include <cstdlib>

namespace QDR {

void* Allocator::Allocate(size_t size) noexcept { return std::malloc(size ? size : 1); }

void Allocator::Dispose(void* block, size_t) noexcept { std::free(block); }

std::shared_ptr<MemoryRecycler> MemoryRecycler::Instance()
{
    // Allocated once and never deleted, so buffers released during program exit still find a live
    // recycler.
    static std::shared_ptr<MemoryRecycler>* instance =
        new std::shared_ptr<MemoryRecycler>(std::make_shared<MemoryRecycler>());
    return *instance;
}

MemoryBuffer MemoryRecycler::Allocate(size_t size)
{
    MemoryBuffer buffer;
    std::unique_ptr<unsigned char[]> data;
    size_t capacity = size ? size : 1;
    {
        std::lock_guard lock(mMutex);
        // Reuse a kept buffer that is large enough but not wastefully so.
        auto it = mPool.lower_bound(capacity);
        // At most a quarter over: a request for 1000 bytes takes a kept buffer of 1000 to 1250.
        // capacity then becomes the buffer's real size, which GiveBack needs for its count.
        if (it != mPool.end() && it->first <= capacity + capacity / 4) {
            capacity = it->first;
            data = std::move(it->second);
            mPool.erase(it);
            mPooledBytes -= capacity;
        }
    }
    if (!data) {
        data.reset(new (std::nothrow) unsigned char[capacity]);
        if (!data)
            return buffer;
    }
    std::weak_ptr<MemoryRecycler> owner = weak_from_this();
    auto* block = new (std::nothrow) MemoryBuffer::Block{std::move(data), size, capacity};
    if (!block)
        return buffer;
    try {
        // If this constructor throws it runs the deleter itself, so the catch has nothing to free.
        // The weak reference lets a buffer outlive the recycler; its storage is then just freed.
        buffer.mBlock = std::shared_ptr<MemoryBuffer::Block>(block, [owner](MemoryBuffer::Block* b) {
            if (auto recycler = owner.lock())
                recycler->GiveBack(std::move(b->data), b->capacity);
            delete b;
        });
    } catch (...) {
        return MemoryBuffer();
    }
    return buffer;
}

void MemoryRecycler::GiveBack(std::unique_ptr<unsigned char[]> data, size_t capacity)
{
    std::lock_guard lock(mMutex);
    if (mPooledBytes + capacity > mPoolLimit)
        return; // freed as data goes out of scope
    mPool.emplace(capacity, std::move(data));
    mPooledBytes += capacity;
}

void MemoryRecycler::Purge()
{
    std::lock_guard lock(mMutex);
    mPool.clear();
    mPooledBytes = 0;
}

size_t MemoryRecycler::GetPooledBytes() const
{
    std::lock_guard lock(mMutex);
    return mPooledBytes;
}

void MemoryRecycler::SetPoolLimit(size_t bytes)
{
    std::lock_guard lock(mMutex);
    mPoolLimit = bytes;
    while (mPooledBytes > mPoolLimit && !mPool.empty()) {
        // The largest buffers go first, so few evictions reach the limit.
        auto it = std::prev(mPool.end());
        mPooledBytes -= it->first;
        mPool.erase(it);
    }
}

} // namespace QDR

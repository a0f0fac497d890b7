#include "Memory/Memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

// Both kinds of block carry a tag, so a foreign or freed pointer handed back
// by a plug-in is refused instead of corrupting the heap.
namespace {

constexpr uint32_t kPtrTag = 0x43574C50;    // 'CWLP'
constexpr uint32_t kHandleTag = 0x43574C48; // 'CWLH'
constexpr uint32_t kDeadTag = 0xDEADBEEF;

struct alignas(16) PtrHeader {
    uint32_t tag;
    uint32_t size;
    uint32_t capacity;
    uint32_t reserved;
};

// The handle is the address of `data`, the block's master pointer.
struct HandleBlock {
    char* data;
    uint32_t tag;
    uint32_t size;
    uint32_t capacity;
    uint32_t locks;
};

PtrHeader* HeaderOf(CwlPtr p)
{
    if (!p)
        return nullptr;
    auto* h = reinterpret_cast<PtrHeader*>(p) - 1;
    return h->tag == kPtrTag ? h : nullptr;
}

HandleBlock* BlockOf(CwlHandle h)
{
    if (!h)
        return nullptr;
    auto* b = reinterpret_cast<HandleBlock*>(h);
    return b->tag == kHandleTag ? b : nullptr;
}

// Test switch: allocations from this number on fail (0: never).
std::atomic<uint32_t> sFailFrom{0};
std::atomic<uint32_t> sAllocations{0};

bool AllocationRefused()
{
    uint32_t n = sAllocations.fetch_add(1, std::memory_order_relaxed) + 1;
    uint32_t from = sFailFrom.load(std::memory_order_relaxed);
    return from != 0 && n >= from;
}

CwlPtr NewPtr(uint32_t size, bool clear)
{
    if (AllocationRefused())
        return nullptr;
    void* raw = clear ? std::calloc(1, sizeof(PtrHeader) + size) : std::malloc(sizeof(PtrHeader) + size);
    if (!raw)
        return nullptr;
    auto* h = static_cast<PtrHeader*>(raw);
    *h = PtrHeader{kPtrTag, size, size, 0};
    return reinterpret_cast<CwlPtr>(h + 1);
}

CwlHandle NewHandle(uint32_t size, bool clear)
{
    if (AllocationRefused())
        return nullptr;
    auto* b = new (std::nothrow) HandleBlock{nullptr, kHandleTag, size, size, 0};
    if (!b)
        return nullptr;
    // Never a null master pointer, even for an empty block.
    b->data = static_cast<char*>(clear ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1));
    if (!b->data) {
        delete b;
        return nullptr;
    }
    return &b->data;
}

} // namespace

extern "C" {

CwlPtr CwlNewPtr(uint32_t size) { return NewPtr(size, false); }
CwlPtr CwlNewPtrClear(uint32_t size) { return NewPtr(size, true); }

int16_t CwlSetPtrSize(CwlPtr p, uint32_t size)
{
    PtrHeader* h = HeaderOf(p);
    if (!h)
        return kCwlNilHandleErr;
    if (size > h->capacity)
        return kCwlMemFullErr;
    h->size = size;
    return kCwlNoErr;
}

uint32_t CwlGetPtrSize(CwlPtr p)
{
    PtrHeader* h = HeaderOf(p);
    return h ? h->size : 0;
}

void CwlDisposePtr(CwlPtr p)
{
    PtrHeader* h = HeaderOf(p);
    if (!h)
        return;
    h->tag = kDeadTag;
    std::free(h);
}

CwlHandle CwlNewHandle(uint32_t size) { return NewHandle(size, false); }
CwlHandle CwlNewHandleClear(uint32_t size) { return NewHandle(size, true); }

int16_t CwlSetHandleSize(CwlHandle h, uint32_t size)
{
    HandleBlock* b = BlockOf(h);
    if (!b)
        return kCwlNilHandleErr;
    if (size <= b->capacity) {
        if (size > b->size)
            std::memset(b->data + b->size, 0, size - b->size);
        b->size = size;
        return kCwlNoErr;
    }
    // A locked block must stay where it is.
    if (b->locks > 0)
        return kCwlMemFullErr;
    char* grown = static_cast<char*>(std::realloc(b->data, size));
    if (!grown)
        return kCwlMemFullErr;
    std::memset(grown + b->size, 0, size - b->size);
    b->data = grown;
    b->size = size;
    b->capacity = size;
    return kCwlNoErr;
}

uint32_t CwlGetHandleSize(CwlHandle h)
{
    HandleBlock* b = BlockOf(h);
    return b ? b->size : 0;
}

void CwlDisposeHandle(CwlHandle h)
{
    HandleBlock* b = BlockOf(h);
    if (!b)
        return;
    b->tag = kDeadTag;
    std::free(b->data);
    delete b;
}

void CwlHLock(CwlHandle h)
{
    if (HandleBlock* b = BlockOf(h))
        ++b->locks;
}

void CwlHUnlock(CwlHandle h)
{
    if (HandleBlock* b = BlockOf(h); b && b->locks > 0)
        --b->locks;
}

int16_t CwlHandToHand(CwlHandle* h)
{
    HandleBlock* b = h ? BlockOf(*h) : nullptr;
    if (!b)
        return kCwlNilHandleErr;
    CwlHandle copy = NewHandle(b->size, false);
    if (!copy)
        return kCwlMemFullErr;
    std::memcpy(*copy, b->data, b->size);
    *h = copy;
    return kCwlNoErr;
}

void CwlBlockMove(const void* source, void* destination, size_t count)
{
    if (count && source && destination)
        std::memmove(destination, source, count);
}

int32_t CwlTestGetHandleLockCount(CwlHandle h)
{
    HandleBlock* b = BlockOf(h);
    return b ? int32_t(b->locks) : -1;
}

void CwlTestFailAllocationsFrom(uint32_t n)
{
    sAllocations.store(0, std::memory_order_relaxed);
    sFailFrom.store(n, std::memory_order_relaxed);
}

} // extern "C"

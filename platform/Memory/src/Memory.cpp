#include "Memory/Memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

// Pointer blocks never move but may grow: each one reserves address space at
// allocation and commits pages as it grows, failing only past its reserve.
// Every live block of either kind is in a set, so a freed or foreign pointer
// handed back by a plug-in is refused before it is read.
namespace {

constexpr uint32_t kPtrTag = 0x43574C50;    // 'CWLP'
constexpr uint32_t kHandleTag = 0x43574C48; // 'CWLH'
constexpr uint32_t kDeadTag = 0xDEADBEEF;
// Address space only; pages are committed as the block grows. A reserve
// counts against the process's address-space limit, so it is sized to the
// block: twice its first size, and no less than a small floor.
constexpr uint64_t kMinPtrReserve = uint64_t(64) << 10;

// Sits at the start of the block's reservation, just before its bytes.
struct alignas(16) PtrHeader {
    uint32_t tag;
    uint32_t size;
    uint64_t reserved;  // bytes of address space, header included
    uint64_t committed; // bytes readable and writable, header included
    uint64_t padding;
};

// The handle is the address of `data`, the block's master pointer.
struct HandleBlock {
    char* data;
    uint32_t tag;
    uint32_t size;
    uint32_t capacity;
    uint32_t locks;
};

std::mutex gLiveMutex;
std::unordered_set<const void*> gLivePtrs;
std::unordered_set<const void*> gLiveHandles;

uint64_t PageSize()
{
    static const uint64_t size = uint64_t(sysconf(_SC_PAGESIZE));
    return size;
}

uint64_t RoundToPages(uint64_t bytes)
{
    const uint64_t page = PageSize();
    return (bytes + page - 1) / page * page;
}

// Callers hold gLiveMutex.
PtrHeader* HeaderOf(CwlPtr p)
{
    if (!p || !gLivePtrs.count(p))
        return nullptr;
    auto* h = reinterpret_cast<PtrHeader*>(p) - 1;
    return h->tag == kPtrTag ? h : nullptr;
}

HandleBlock* BlockOf(CwlHandle h)
{
    std::lock_guard lock(gLiveMutex);
    if (!h || !gLiveHandles.count(h))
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

// A block never moves: past its reserve it grows only where the address
// space right after it is free.
bool ExtendReserve(char* base, PtrHeader* h, uint64_t needed)
{
    const uint64_t wanted = RoundToPages(std::max(needed, 2 * h->reserved));
    for (const uint64_t reserve : {wanted, RoundToPages(needed)}) {
        if (reserve <= h->reserved)
            continue;
        const uint64_t extra = reserve - h->reserved;
        void* at = base + h->reserved;
        void* got =
            mmap(at, extra, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
        if (got == at) {
            h->reserved = reserve;
            return true;
        }
        // A kernel without the no-replace flag takes the address as a hint.
        if (got != MAP_FAILED)
            munmap(got, extra);
    }
    return false;
}

CwlPtr NewPtr(uint32_t size, bool clear)
{
    if (AllocationRefused())
        return nullptr;
    const uint64_t needed = sizeof(PtrHeader) + uint64_t(size);
    const uint64_t reserve = RoundToPages(std::max(kMinPtrReserve, 2 * needed));
    void* base = mmap(nullptr, reserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    const uint64_t committed = RoundToPages(needed);
    if (mprotect(base, committed, PROT_READ | PROT_WRITE) != 0) {
        munmap(base, reserve);
        return nullptr;
    }
    // Fresh pages are zero, so a cleared block needs no more work.
    (void)clear;
    auto* h = static_cast<PtrHeader*>(base);
    *h = PtrHeader{kPtrTag, size, reserve, committed, 0};
    auto p = reinterpret_cast<CwlPtr>(h + 1);
    std::lock_guard lock(gLiveMutex);
    gLivePtrs.insert(p);
    return p;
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
    std::lock_guard lock(gLiveMutex);
    gLiveHandles.insert(&b->data);
    return &b->data;
}

} // namespace

extern "C" {

CwlPtr CwlNewPtr(uint32_t size) { return NewPtr(size, false); }
CwlPtr CwlNewPtrClear(uint32_t size) { return NewPtr(size, true); }

int16_t CwlSetPtrSize(CwlPtr p, uint32_t size)
{
    std::lock_guard lock(gLiveMutex);
    PtrHeader* h = HeaderOf(p);
    if (!h)
        return kCwlNilHandleErr;
    const uint64_t needed = sizeof(PtrHeader) + uint64_t(size);
    char* base = reinterpret_cast<char*>(h);
    if (needed > h->reserved && !ExtendReserve(base, h, needed))
        return kCwlMemFullErr;
    // Bytes past the committed pages read as zero when committed, so only
    // the old last page can hold stale bytes.
    const uint64_t oldCommitted = h->committed;
    if (needed > h->committed) {
        const uint64_t committed = RoundToPages(needed);
        if (mprotect(base + h->committed, committed - h->committed, PROT_READ | PROT_WRITE) != 0)
            return kCwlMemFullErr;
        h->committed = committed;
    } else if (const uint64_t keep = RoundToPages(needed); keep < h->committed) {
        // The pages past the new end go back to the system.
        madvise(base + keep, h->committed - keep, MADV_DONTNEED);
        mprotect(base + keep, h->committed - keep, PROT_NONE);
        h->committed = keep;
    }
    // New bytes are zero, as they are for handles.
    const uint64_t stale = std::min<uint64_t>(size, oldCommitted - sizeof(PtrHeader));
    if (stale > h->size)
        std::memset(p + h->size, 0, stale - h->size);
    h->size = size;
    return kCwlNoErr;
}

uint32_t CwlGetPtrSize(CwlPtr p)
{
    std::lock_guard lock(gLiveMutex);
    PtrHeader* h = HeaderOf(p);
    return h ? h->size : 0;
}

void CwlDisposePtr(CwlPtr p)
{
    std::lock_guard lock(gLiveMutex);
    PtrHeader* h = HeaderOf(p);
    if (!h)
        return;
    gLivePtrs.erase(p);
    munmap(h, h->reserved);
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
    {
        std::lock_guard lock(gLiveMutex);
        gLiveHandles.erase(h);
    }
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

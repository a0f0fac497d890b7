// dynarr: growable arrays over the client's memory callbacks.
#include "fontlibs/dynarr.h"

#include <cstdint>

#include "modcore.h"

// Arrays keep a pointer to this context and use its copy of the callbacks to grow and to free, so
// it must outlive them.
struct dynarrCtx_ {
    FontMemoryCallbacks mem;
};

using namespace fontlibs;

namespace {

// The header layout every typed array shares.
struct Header {
    dynarrCtx owner;
    // Until the first allocation this holds the wished initial element count, not an address. A
    // capacity of 0 tells the two apart.
    char* elements;
    int32_t count;
    int32_t capacity;
    int32_t increment;
    DynArrayInitFunc init_elements;
};
static_assert(sizeof(Header) == sizeof(DynArray));

Header* H(void* array) { return static_cast<Header*>(array); }

} // namespace

extern "C" {

dynarrCtx dynarr_new(FontMemoryCallbacks* memory, int version, int s1, int s2, int s3, int s4, int s5, int s6)
{
    if (!memory || !memory->manage || !CheckCreateArgs(version, DYNARR_VERSION, s1, s2, s3, s4, s5, s6))
        return nullptr;
    auto* ctx = static_cast<dynarrCtx_*>(memory->manage(memory, nullptr, sizeof(dynarrCtx_)));
    if (!ctx)
        return nullptr;
    ctx->mem = *memory;
    return ctx;
}

void dynarr_free(dynarrCtx ctx)
{
    if (!ctx)
        return;
    FontMemoryCallbacks mem = ctx->mem;
    mem.manage(&ctx->mem, ctx, 0);
}

void dynarr_get_version(FontVersionCallbacks* cb) { ReportVersion(cb, DYNARR_VERSION_BIT, DYNARR_VERSION, "dynarr"); }

// Allocates nothing; the first growth does. With only_if_new set, an array that already has a
// block is left untouched, so its storage can be used again.
void dynarr_init(dynarrCtx ctx, void* array, int32_t initial, int32_t increment, int only_if_new)
{
    Header* h = H(array);
    if (only_if_new && h->capacity != 0)
        return;
    h->owner = ctx;
    h->elements = reinterpret_cast<char*>(static_cast<intptr_t>(initial));
    h->count = 0;
    h->capacity = 0;
    // Growth divides by the increment, so it must be at least 1.
    h->increment = increment > 0 ? increment : 1;
    h->init_elements = nullptr;
}

// Makes index usable without touching count. Returns 0 on success and -1 when the size does not
// fit or memory runs out. Growth may move the block, so element pointers taken earlier go stale.
int dynarr_grow(void* array, size_t element_size, int32_t index)
{
    Header* h = H(array);
    if (index < h->capacity)
        return 0;
    if (index < 0)
        return 0;
    int64_t inc = h->increment;
    int64_t newCap;
    void* block;
    if (h->capacity != 0) {
        // Rounds up to whole increments: capacity 10, increment 5 and index 17 give 10 + 5 * (12 /
        // 5) = 20.
        newCap = h->capacity + inc * ((index + inc - h->capacity) / inc);
    } else {
        int64_t initial = static_cast<int64_t>(reinterpret_cast<intptr_t>(h->elements));
        if (initial < 0)
            initial = 0;
        newCap = initial;
        if (index >= initial)
            newCap = initial + inc * ((inc + index - initial) / inc);
    }
    // Counts are signed 32-bit; a size that does not fit is exhausted memory.
    if (newCap > INT32_MAX || (uint64_t)newCap > SIZE_MAX / element_size)
        return -1;
    FontMemoryCallbacks* mem = &h->owner->mem;
    if (h->capacity != 0)
        block = mem->manage(mem, h->elements, (size_t)newCap * element_size);
    else
        block = mem->manage(mem, nullptr, (size_t)newCap * element_size);
    // The header changes only after this test, so a failed growth leaves count, capacity and
    // elements as they were.
    if (!block)
        return -1;
    int32_t oldCap = h->capacity;
    h->capacity = (int32_t)newCap;
    h->elements = static_cast<char*>(block);
    // The callback gets only the added elements, and the elements already in use keep their
    // values.
    if (h->init_elements)
        h->init_elements(mem->ctx, h->capacity - oldCap, h->elements + (size_t)oldCap * element_size);
    return 0;
}

// A smaller n just lowers the count and keeps the block. Elements gained are not cleared here;
// only init_elements, if set, prepares new storage.
int dynarr_set_count(void* array, size_t element_size, int32_t n)
{
    Header* h = H(array);
    if (n > h->capacity && dynarr_grow(array, element_size, n - 1) != 0)
        return -1;
    h->count = n;
    return 0;
}

// Makes slot i usable but leaves count alone; dynarr_index_extend also raises count to cover i.
int32_t dynarr_index(void* array, size_t element_size, int32_t i)
{
    if (i < 0 || dynarr_grow(array, element_size, i) != 0)
        return -1;
    return i;
}

int32_t dynarr_index_extend(void* array, size_t element_size, int32_t i)
{
    if (dynarr_index(array, element_size, i) < 0)
        return -1;
    Header* h = H(array);
    if (h->count < i + 1)
        h->count = i + 1;
    return i;
}

int32_t dynarr_next(void* array, size_t element_size)
{
    Header* h = H(array);
    if (h->count == INT32_MAX || dynarr_grow(array, element_size, h->count) != 0)
        return -1;
    return h->count++;
}

int32_t dynarr_extend(void* array, size_t element_size, int32_t n)
{
    Header* h = H(array);
    int32_t old = h->count;
    // The sum is formed in 64 bits, so that a count near INT32_MAX is refused instead of
    // overflowing.
    if (n < 0 || (int64_t)old + n > INT32_MAX)
        return -1;
    if (n > 0 && dynarr_grow(array, element_size, old + n - 1) != 0)
        return -1;
    h->count = old + n;
    return old;
}

void dynarr_free_array(void* array)
{
    Header* h = H(array);
    // With no capacity, elements may still hold the initial count, which must never reach the
    // client's free call.
    if (h->capacity == 0)
        return;
    FontMemoryCallbacks* mem = &h->owner->mem;
    mem->manage(mem, h->elements, 0);
    h->capacity = 0;
    h->elements = nullptr;
}

} // extern "C"

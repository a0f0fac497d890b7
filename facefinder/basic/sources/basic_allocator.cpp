/*
 * Carves superblocks into fixed-size blocks and moves them between full, partial and empty lists
 * as blocks leave and return. allocate tries the class's partial list, then its own empty
 * superblocks, then the parent's, then malloc. free goes straight to local_free when the calling
 * thread's allocator owns the block; otherwise the block waits in a slot until remote_free adds it
 * to the owner's pending chain, which the owner drains later. _mutex guards that chain and a
 * parent's empty list, while an active allocator's own lists are worked on without it.
 */
#include "basic_allocator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace basic {

// Ascending order matters, since class_table takes the first size that fits. The last entry must
// equal kMaxRequest, or its scan would run off the end.
const std::size_t kBlockSize[kSizeClasses] = {8,   16,  24,  32,  48,   64,   96,   128,  192,
                                              256, 384, 512, 768, 1024, 1536, 2048, 3072, 4096};
// Each size is a multiple of its alignment (96 of 32, 384 of 128), so aligning the first block of
// a superblock aligns the rest.
const std::size_t kBlockAlignment[kSizeClasses] = {8,   16,  8,   32,  16,  64,  32,  128, 64,
                                                   128, 128, 128, 128, 128, 128, 128, 128, 128};

namespace {

// Maps n / 8 to a class. For n = 40, k is 5 and the scan stops at 48, class 4.
struct class_table {
    signed char entry[kMaxRequest / 8 + 1];
    class_table()
    {
        for (std::size_t k = 0; k <= kMaxRequest / 8; ++k) {
            int c = 0;
            while (kBlockSize[c] < 8 * k)
                ++c;
            // A block holds its 16-byte header, so no request uses the
            // 8-byte class: its blocks would overlap their neighbours.
            entry[k] = static_cast<signed char>(c == 0 ? 1 : c);
        }
    }
};

const class_table& table()
{
    static const class_table t;
    return t;
}

// Callers index lists with the result unchecked, so a superblock's block_size must be a table
// value, as setup stores it.
int class_of_size(std::size_t block_size)
{
    for (int c = 0; c < kSizeClasses; ++c)
        if (kBlockSize[c] == block_size)
            return c;
    return -1;
}

using detail::block;
using detail::superblock;

// A list head is a superblock linked to itself, so link and unlink need no null checks.
void init_head(superblock* h, std::size_t bs, std::size_t align)
{
    h->owner = nullptr;
    h->free_chain = nullptr;
    h->total_size = 0;
    h->block_size = bs;
    h->_block_alignment = align;
    h->next = h;
    h->prev = h;
    h->in_use = 0;
    h->carved = 0;
}

bool list_empty(const superblock* h) { return h->next == h; }

void unlink(superblock* s)
{
    s->prev->next = s->next;
    s->next->prev = s->prev;
    // Self-linking makes a second unlink harmless.
    s->next = s->prev = s;
}

void link_front(superblock* h, superblock* s)
{
    s->next = h->next;
    s->prev = h;
    h->next->prev = s;
    h->next = s;
}

std::size_t list_count(const superblock* h)
{
    std::size_t n = 0;
    for (const superblock* s = h->next; s != h; s = s->next)
        ++n;
    return n;
}

allocator* g_all = nullptr; // every allocator, newest first

} // namespace

// The division rounds down: n = 20 would get the 16-byte class, hence the multiple-of-8 rule.
int size_class(std::size_t n)
{
    BASIC_ASSURE(n <= kMaxRequest);
    return table().entry[n / 8];
}

allocator::allocator(allocator* parent) : _mutex(spin_count), _parent(parent)
{
    for (int c = 0; c < kSizeClasses; ++c) {
        init_head(&_full[c], kBlockSize[c], kBlockAlignment[c]);
        init_head(&_partial[c], kBlockSize[c], kBlockAlignment[c]);
    }
    init_head(&_empty, 0, 0);
    // g_all is guarded by the root's mutex, which is the parent's for a thread allocator and its
    // own for the root.
    mutex& m = _parent ? _parent->_mutex : _mutex;
    m.lock();
    _next_all = g_all;
    g_all = this;
    m.unlock();
}

std::size_t allocator::partial_count(int c) const { return list_count(&_partial[c]); }
std::size_t allocator::full_count(int c) const { return list_count(&_full[c]); }
std::size_t allocator::empty_count() const { return list_count(&_empty); }
const detail::superblock* allocator::first_partial(int c) const
{
    return list_empty(&_partial[c]) ? nullptr : _partial[c].next;
}

void allocator::note_low_water() { _low_water = std::min(_low_water, _held); }

// With nothing in use this turns true at 1048579 bytes held: 149797 * 5 = 748985, just above
// 748980.
bool allocator::too_much_held() const { return _held / 7 * 5 > _in_use + 748980; }

// Rebuilds s for class c, so s must be off all lists and have no block in use. It leaves _held
// alone; callers account for carved themselves.
void allocator::setup(superblock* s, int c, superblock* list)
{
    s->owner = this;
    s->free_chain = nullptr;
    s->total_size = kSuperblockSize;
    s->block_size = kBlockSize[c];
    s->_block_alignment = kBlockAlignment[c];
    s->in_use = 0;
    s->carved = 0;
    link_front(list, s);
    char* start = reinterpret_cast<char*>(s);
    char* b = start + sizeof(superblock);
    // The address after the 16-byte header is what gets aligned. If s lies on a 128-byte boundary
    // and the alignment is 128, b moves from offset 328 to 368, as 368 + 16 = 384.
    while ((reinterpret_cast<std::size_t>(b) + sizeof(block)) & (s->_block_alignment - 1))
        b += 8;
    BASIC_ASSURE(((reinterpret_cast<size_t>(b) + sizeof(detail::block)) & (s->_block_alignment - 1)) == 0);
    char* end = start + kSuperblockSize - 256;
    // 4096-byte blocks fit 15 times, so carved is 61440, not the full superblock size.
    while (b + s->block_size <= end) {
        block* blk = reinterpret_cast<block*>(b);
        blk->owner = s;
        blk->next = s->free_chain;
        s->free_chain = blk;
        s->carved += s->block_size;
        b += s->block_size;
    }
}

// The chain must not be empty. Both in_use counters count whole blocks, not requested bytes.
block* allocator::take_block(superblock* s)
{
    s->in_use += s->block_size;
    _in_use += s->block_size;
    block* b = s->free_chain;
    s->free_chain = b->next;
    return b;
}

block* allocator::allocate(std::size_t n)
{
    int c = size_class(n);
    if (_pending_bytes >= 0x40000)
        drain();
    superblock* head = &_partial[c];
    auto finish = [&](superblock* s) {
        block* b = take_block(s);
        // All carved bytes in use means an empty chain, so the superblock leaves the partial list
        // before the next allocate looks there.
        if (s->in_use == s->carved) {
            unlink(s);
            link_front(&_full[c], s);
        }
        return b;
    };
    if (!list_empty(head) && head->next->free_chain)
        return finish(head->next);
    if (!list_empty(&_empty)) {
        superblock* s = _empty.next;
        // Subtracted before a possible setup, because carved can differ between classes; the new
        // value is added back afterwards.
        _held -= s->carved;
        note_low_water();
        unlink(s);
        // An empty superblock has all its blocks on its chain, so the same block size can be
        // reused without carving again.
        if (s->block_size == kBlockSize[c])
            link_front(head, s);
        else
            setup(s, c, head);
        _held += s->carved;
        return finish(s);
    }
    if (_pending_bytes)
        drain();
    if (_parent) {
        _parent->_mutex.lock();
        if (!list_empty(&_parent->_empty)) {
            superblock* s = _parent->_empty.next;
            _parent->_held -= s->carved;
            _parent->note_low_water();
            unlink(s);
            _parent->_mutex.unlock();
            // Once unlinked, s is visible to this allocator alone, so carving it needs no parent
            // lock. setup also makes this allocator the owner.
            setup(s, c, head);
            _held += s->carved;
            return finish(s);
        }
        _parent->_mutex.unlock();
    }
    void* mem = std::malloc(kSuperblockSize);
    if (!mem)
        throw std::bad_alloc();
    superblock* s = static_cast<superblock*>(mem);
    setup(s, c, head);
    _held += s->carved;
    return finish(s);
}

void allocator::local_free(block* b)
{
    superblock* s = b->owner;
    int c = class_of_size(s->block_size);
    b->next = s->free_chain;
    s->free_chain = b;
    s->in_use -= s->block_size;
    _in_use -= s->block_size;
    if (s->in_use != 0) {
        unlink(s);
        link_front(&_partial[c], s);
    } else if (list_count(&_partial[c]) != 1) {
        unlink(s);
        link_front(&_empty, s);
    }
    if (_parent && too_much_held() && !list_empty(&_empty)) {
        // Must precede the parent's lock: a slot aimed at the parent would lock that same mutex
        // again.
        flush_remote();
        _parent->_mutex.lock();
        superblock* e = _empty.next;
        _held -= e->carved;
        note_low_water();
        unlink(e);
        int ec = class_of_size(e->block_size);
        // Changes the owner to the parent, which is possible only because no block is in use.
        _parent->setup(e, ec, &_parent->_empty);
        _parent->_held += e->carved;
        _parent->_mutex.unlock();
    }
}

void allocator::free(block* b)
{
    allocator* owner = b->owner->owner;
    allocator* cur = allocator_group::current();
    if (cur == owner) {
        owner->local_free(b);
        return;
    }
    // Prefers the slot already collecting for this owner, then an unused one. A fifth distinct
    // owner forces all four out.
    remote_slot* slot = nullptr;
    for (auto& r : cur->_remote)
        if (r.target == owner) {
            slot = &r;
            break;
        }
    if (!slot)
        for (auto& r : cur->_remote)
            if (!r.target) {
                slot = &r;
                break;
            }
    if (!slot) {
        cur->flush_remote();
        slot = &cur->_remote[0];
    } else if (slot->bytes > 0x3FFFF) {
        cur->flush_slot(*slot);
    }
    slot->target = owner;
    b->next = slot->head;
    slot->head = b;
    if (!slot->tail)
        slot->tail = b;
    slot->bytes += b->owner->block_size;
}

void allocator::flush_slot(remote_slot& slot)
{
    if (slot.target && slot.head)
        slot.target->remote_free(slot.head, slot.tail, slot.bytes);
    slot = remote_slot{};
}

void allocator::flush_remote()
{
    for (auto& r : _remote)
        flush_slot(r);
}

// The tail lets a whole batch be spliced on in constant time, whatever its length.
void allocator::remote_free(block* head, block* tail, std::size_t bytes)
{
    _mutex.lock();
    tail->next = _pending;
    _pending = head;
    _pending_bytes += bytes;
    // A deactivated allocator has no thread to drain it, so the caller frees the whole chain under
    // the lock, including blocks left pending earlier.
    if (!_activated) {
        block* b = _pending;
        _pending = nullptr;
        _pending_bytes = 0;
        while (b) {
            block* next = b->next;
            local_free(b);
            b = next;
        }
    }
    _mutex.unlock();
}

// Detaches the chain under the lock and frees it outside, so other threads can queue more blocks
// meanwhile.
void allocator::drain()
{
    _mutex.lock();
    block* b = _pending;
    _pending = nullptr;
    _pending_bytes = 0;
    _mutex.unlock();
    while (b) {
        block* next = b->next;
        local_free(b);
        b = next;
    }
}

void allocator::activate()
{
    _mutex.lock();
    BASIC_ASSURE(!_activated);
    _activated = true;
    _mutex.unlock();
}

void allocator::deactivate()
{
    if (_pending_bytes)
        drain();
    // Batches for other owners must leave now, as no thread would send them while this allocator
    // is inactive.
    flush_remote();
    _mutex.lock();
    BASIC_ASSURE(_activated);
    _activated = false;
    _mutex.unlock();
}

void allocator::flush()
{
    if (_pending_bytes)
        drain();
    flush_remote();
}

// Gives memory back to the system, for the root only. With 2457600 bytes held, none in use and
// fraction 0.25, the budget is 614400, which frees ten superblocks of 61440.
void allocator::trim(double fraction, bool since_low_water)
{
    if (_parent)
        return;
    _mutex.lock();
    // The low-water mark counts only bytes that stayed held since the last such trim. It starts at
    // 0, so the first such call frees nothing.
    std::size_t base = since_low_water ? _low_water : _held;
    double surplus = base > _in_use ? static_cast<double>(base - _in_use) : 0.0;
    long long budget = std::llround(fraction * surplus);
    while (!list_empty(&_empty) && too_much_held() && static_cast<long long>(_empty.next->carved) <= budget) {
        superblock* s = _empty.next;
        _held -= s->carved;
        note_low_water();
        unlink(s);
        budget -= static_cast<long long>(s->carved);
        // The lock is dropped around the system call, so the loop reads the list head and counters
        // afresh each time.
        _mutex.unlock();
        std::free(s);
        _mutex.lock();
    }
    if (since_low_water)
        _low_water = _held;
    _mutex.unlock();
}

// Holding the root's mutex keeps g_all stable during the walk, as constructors link new allocators
// under it.
std::size_t allocator::bytes_in_use()
{
    allocator* root = allocator_group::root();
    root->_mutex.lock();
    std::size_t n = 0;
    for (allocator* a = g_all; a; a = a->_next_all)
        n += a->_in_use;
    root->_mutex.unlock();
    return n;
}

std::size_t allocator::bytes_held()
{
    allocator* root = allocator_group::root();
    root->_mutex.lock();
    std::size_t n = 0;
    for (allocator* a = g_all; a; a = a->_next_all)
        n += a->_held;
    root->_mutex.unlock();
    return n;
}

} // namespace basic

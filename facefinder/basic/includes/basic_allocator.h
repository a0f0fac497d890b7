// Per-thread block allocator: 64 KiB superblocks of 18 size classes, frees
// from other threads batched back to the owner, surplus empty superblocks
// handed to a root allocator that a recycler thread trims.
//
// A request of n bytes must already include the 16-byte block header and be
// a multiple of 8 (n = 16 .. 4096); the caller's memory starts 16 bytes into
// the block, which is the address the carving aligns.
#pragma once

#include "basic_once.h"
#include "basic_semaphore.h"
#include "basic_thread_base.h"
#include <cstddef>
#include <cstdint>

namespace basic {

constexpr int kSizeClasses = 18;
constexpr std::size_t kSuperblockSize = 65536;
constexpr std::size_t kMaxRequest = 4096;

extern const std::size_t kBlockSize[kSizeClasses];
extern const std::size_t kBlockAlignment[kSizeClasses];
// Size class of a request of n bytes (n <= kMaxRequest).
int size_class(std::size_t n);

class allocator;

namespace detail {

struct superblock;

struct block {
    superblock* owner;
    block* next;
};

struct superblock {
    char _reserved[256];
    allocator* owner;
    block* free_chain;
    std::size_t total_size;
    std::size_t block_size;
    std::size_t _block_alignment;
    superblock* next;
    superblock* prev;
    std::size_t in_use;
    std::size_t carved;
};
static_assert(sizeof(block) == 16);
static_assert(sizeof(superblock) == 328);

} // namespace detail

class allocator {
public:
    explicit allocator(allocator* parent);
    allocator(const allocator&) = delete;
    allocator& operator=(const allocator&) = delete;

    detail::block* allocate(std::size_t n);
    // Any thread may free a block through its owner allocator.
    void free(detail::block* b);
    void activate();
    void deactivate();
    void flush();
    void trim(double fraction, bool since_low_water);

    static std::size_t bytes_in_use();
    static std::size_t bytes_held();

    // Inspection for tests and the recycler.
    std::size_t in_use() const { return _in_use; }
    std::size_t held() const { return _held; }
    std::size_t low_water() const { return _low_water; }
    std::size_t pending_bytes() const { return _pending_bytes; }
    bool activated() const { return _activated; }
    allocator* parent() const { return _parent; }
    // Superblocks in the partial list of class c, in the empty list.
    std::size_t partial_count(int c) const;
    std::size_t full_count(int c) const;
    std::size_t empty_count() const;
    const detail::superblock* first_partial(int c) const;

    allocator* _next_free = nullptr; // group's free list of thread allocators

private:
    struct remote_slot {
        allocator* target = nullptr;
        detail::block* head = nullptr;
        detail::block* tail = nullptr;
        std::size_t bytes = 0;
    };

    detail::block* take_block(detail::superblock* s);
    void setup(detail::superblock* s, int c, detail::superblock* list);
    void local_free(detail::block* b);
    void drain();
    void flush_slot(remote_slot& slot);
    void flush_remote();
    void remote_free(detail::block* head, detail::block* tail, std::size_t bytes);
    bool too_much_held() const;
    void note_low_water();

    cache_pad _pad0;
    mutex _mutex;
    allocator* _parent;
    allocator* _next_all = nullptr;
    std::size_t _in_use = 0;
    std::size_t _held = 0;
    std::size_t _low_water = 0;
    bool _activated = true;
    detail::block* _pending = nullptr;
    std::size_t _pending_bytes = 0;
    remote_slot _remote[4];
    detail::superblock _full[kSizeClasses];
    detail::superblock _partial[kSizeClasses];
    detail::superblock _empty;
    cache_pad _pad1;

    friend class allocator_group;
};

class allocator_group {
public:
    static allocator_group& instance();
    static allocator* current();
    static allocator* root();
    static void attach_thread();
    static void detach_thread();
    static void activate_current();
    static void deactivate_current();
    static void flush_current();

private:
    allocator_group(allocator* shared) : _default(shared) {}
    static void make();

    cache_pad _pad0;
    thread_specific_ptr _current;
    allocator* _default;
    cache_pad _pad1;
};

class allocator_recycler {
public:
    static void start(double period_seconds);
    static void stop();
    // Period the running recycler uses (0 before the first start).
    static double period();
};

} // namespace basic

// The block allocator: size classes, carving, list moves, cross-thread frees
// and trimming.
#include "basic_allocator.h"
#include "basic_thread.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(BasicAllocator, SizeClasses)
{
    EXPECT_EQ(basic::size_class(16), 1);
    EXPECT_EQ(basic::size_class(40), 4);
    EXPECT_EQ(basic::size_class(200), 9);
    EXPECT_EQ(basic::size_class(4096), 17);
    EXPECT_EQ(basic::size_class(24), 2);
    // Requests below the 16-byte header use the 16-byte class.
    EXPECT_EQ(basic::size_class(0), 1);
    EXPECT_EQ(basic::size_class(8), 1);
}

// The calling thread's own allocator (the shared one on a thread that has
// none): its frees are local. Allocators live for the process.
basic::allocator& mine() { return *basic::allocator_group::current(); }

// Blocks are aligned so that the caller's part (16 bytes in) meets the
// class alignment, and follow every block size bytes, highest first.
TEST(BasicAllocator, CarvingAlignment)
{
    basic::allocator& a = mine();
    const std::size_t used = a.in_use();
    basic::detail::block* b1 = a.allocate(32);
    basic::detail::block* b2 = a.allocate(32);
    EXPECT_EQ((reinterpret_cast<std::size_t>(b1) + 16) % 32, 0u);
    EXPECT_EQ(reinterpret_cast<char*>(b1) - reinterpret_cast<char*>(b2), 32);
    const basic::detail::superblock* s = a.first_partial(3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(b1->owner, s);
    EXPECT_EQ(s->block_size, 32u);
    EXPECT_LE(reinterpret_cast<const char*>(b1) + 32, reinterpret_cast<const char*>(s) + 65536 - 256);
    EXPECT_EQ(a.in_use(), used + 64u);
    a.free(b2);
    a.free(b1);
    EXPECT_EQ(a.in_use(), used);
}

// The last block back keeps the only superblock of a class in its partial
// list; a second empty superblock of the class goes to the empty list.
TEST(BasicAllocator, EmptySuperblocksMove)
{
    basic::allocator& a = mine();
    ASSERT_EQ(a.partial_count(17), 0u);
    // Two superblocks of class 17 (4096): 15 blocks each.
    std::vector<basic::detail::block*> blocks;
    blocks.reserve(16);
    for (int i = 0; i < 16; ++i)
        blocks.push_back(a.allocate(4096));
    EXPECT_EQ(a.full_count(17), 1u);
    EXPECT_EQ(a.partial_count(17), 1u);
    for (auto* b : blocks)
        a.free(b);
    EXPECT_EQ(a.partial_count(17), 1u);
    EXPECT_EQ(a.empty_count(), 1u);
    EXPECT_EQ(a.in_use(), 0u);
    // The empty superblock is re-used for another class.
    basic::detail::block* b = a.allocate(64);
    EXPECT_EQ(a.empty_count(), 0u);
    EXPECT_EQ(a.partial_count(5), 1u);
    a.free(b);
}

TEST(BasicAllocatorDeathTest, ActivationChecks)
{
    EXPECT_DEATH(mine().activate(), "!_activated");
    EXPECT_DEATH(
        {
            mine().deactivate();
            mine().deactivate();
        },
        "_activated");
}

// A free by another thread waits in the pending chain while the owner is
// active (the owner takes it back when it flushes, as a join does) and is
// processed at once while the owner is inactive.
TEST(BasicAllocator, RemoteFrees)
{
    basic::allocator& owner = mine();
    const std::size_t used = owner.in_use();
    basic::detail::block* b1 = owner.allocate(64);
    basic::detail::block* b2 = owner.allocate(64);
    struct Freer : basic::thread_function {
        basic::allocator* owner;
        basic::detail::block* b;
        std::size_t pendingBefore = 99, pendingAfter = 99, inUseAfter = 0;
        void run(int*) override
        {
            owner->free(b);
            pendingBefore = owner->pending_bytes(); // batched in this thread's slot
            basic::allocator_group::flush_current();
            pendingAfter = owner->pending_bytes();
            inUseAfter = owner->in_use();
        }
    } freer;
    freer.owner = &owner;
    freer.b = b1;
    basic::thread t(0x80000);
    t.set_function(&freer);
    t.start();
    t.join();
    EXPECT_EQ(freer.pendingBefore, 0u);
    EXPECT_EQ(freer.pendingAfter, 64u);
    EXPECT_EQ(freer.inUseAfter, used + 128u);
    EXPECT_EQ(owner.pending_bytes(), 0u); // the join flushed the joiner
    EXPECT_EQ(owner.in_use(), used + 64u);
    owner.deactivate();
    freer.b = b2;
    t.start();
    t.join();
    EXPECT_EQ(freer.pendingAfter, 0u);
    EXPECT_EQ(freer.inUseAfter, used);
    owner.activate();
}

TEST(BasicAllocator, TrimOnlyOnTheRoot)
{
    basic::allocator& child = mine();
    std::vector<basic::detail::block*> blocks;
    blocks.reserve(400);
    for (int i = 0; i < 400; ++i)
        blocks.push_back(child.allocate(4096));
    for (auto* b : blocks)
        child.free(b);
    const std::size_t held = child.held();
    child.trim(1.0, false);
    EXPECT_EQ(child.held(), held);
    // Surplus empty superblocks went to the root, which trims them.
    basic::allocator* root = basic::allocator_group::root();
    EXPECT_GT(root->held(), 0u);
    root->trim(1.0, false);
    EXPECT_LE(root->held() / 7 * 5, root->in_use() + 748980 + 65536);
    EXPECT_GT(basic::allocator::bytes_held(), 0u);
}

TEST(BasicRecycler, PeriodAtLeastOneSecond)
{
    basic::allocator_recycler::start(0.2);
    EXPECT_EQ(basic::allocator_recycler::period(), 1.0);
    basic::allocator_recycler::start(5.0);
    EXPECT_EQ(basic::allocator_recycler::period(), 1.0);
    basic::allocator_recycler::stop();
}

} // namespace

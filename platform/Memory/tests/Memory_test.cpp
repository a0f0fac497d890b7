#include "Memory/Memory.h"

#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

// Growing and shrinking a handle keeps its bytes; new bytes are zero.
TEST(MemoryHandle, ResizeKeepsContents)
{
    CwlHandle h = CwlNewHandleClear(4);
    ASSERT_NE(h, nullptr);
    std::memcpy(*h, "abcd", 4);
    ASSERT_EQ(CwlSetHandleSize(h, 1 << 20), kCwlNoErr);
    EXPECT_EQ(CwlGetHandleSize(h), 1u << 20);
    EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);
    EXPECT_EQ((*h)[1000], 0);
    ASSERT_EQ(CwlSetHandleSize(h, 2), kCwlNoErr);
    ASSERT_EQ(CwlSetHandleSize(h, 3), kCwlNoErr);
    EXPECT_EQ(std::memcmp(*h, "ab\0", 3), 0);
    CwlDisposeHandle(h);
}

// A locked handle never moves: growing it past its block fails, unlocked it grows.
TEST(MemoryHandle, LockedBlockStaysInPlace)
{
    CwlHandle h = CwlNewHandle(16);
    char* where = *h;
    CwlHLock(h);
    EXPECT_EQ(CwlSetHandleSize(h, 1 << 16), kCwlMemFullErr);
    EXPECT_EQ(*h, where);
    EXPECT_EQ(CwlGetHandleSize(h), 16u);
    CwlHUnlock(h);
    EXPECT_EQ(CwlSetHandleSize(h, 1 << 16), kCwlNoErr);
    CwlDisposeHandle(h);
}

// HandToHand replaces the handle with an independent copy.
TEST(MemoryHandle, HandToHandCopies)
{
    CwlHandle original = CwlNewHandle(3);
    std::memcpy(*original, "xyz", 3);
    CwlHandle h = original;
    ASSERT_EQ(CwlHandToHand(&h), kCwlNoErr);
    ASSERT_NE(h, original);
    (*original)[0] = 'q';
    EXPECT_EQ(std::memcmp(*h, "xyz", 3), 0);
    EXPECT_EQ(CwlGetHandleSize(h), 3u);
    CwlDisposeHandle(original);
    CwlDisposeHandle(h);
}

// A pointer block grows in place, keeping its bytes, with new bytes zero.
TEST(MemoryPtr, GrowsInPlaceWithinItsReserve)
{
    CwlPtr p = CwlNewPtrClear(10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(CwlGetPtrSize(p), 10u);
    EXPECT_EQ(p[9], 0);
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): bytes of content, not a string.
    std::memcpy(p, "0123456789", 10);

    const uint32_t big = 40000;
    ASSERT_EQ(CwlSetPtrSize(p, big), kCwlNoErr);
    EXPECT_EQ(CwlGetPtrSize(p), big);
    EXPECT_EQ(std::memcmp(p, "0123456789", 10), 0);
    EXPECT_EQ(p[10], 0);
    EXPECT_EQ(p[big - 1], 0);
    p[big - 1] = 'z';

    // Shrinking keeps the head; growing again gives zeros, not stale bytes.
    ASSERT_EQ(CwlSetPtrSize(p, 4), kCwlNoErr);
    EXPECT_EQ(CwlGetPtrSize(p), 4u);
    ASSERT_EQ(CwlSetPtrSize(p, big), kCwlNoErr);
    EXPECT_EQ(std::memcmp(p, "0123", 4), 0);
    EXPECT_EQ(p[4], 0);
    EXPECT_EQ(p[9], 0);
    EXPECT_EQ(p[big - 1], 0);

    EXPECT_EQ(CwlSetPtrSize(p, 0xFFFFFFF0u), kCwlMemFullErr);
    EXPECT_EQ(CwlGetPtrSize(p), big);
    EXPECT_EQ(std::memcmp(p, "0123", 4), 0);
    CwlDisposePtr(p);
}

namespace {
// The process's address space in bytes.
uint64_t AddressSpace()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoull(line.substr(7)) << 10;
    return 0;
}
} // namespace

// Small blocks reserve little address space: a process under an
// address-space limit can hold many of them.
TEST(MemoryPtr, SmallBlocksReserveLittle)
{
    constexpr int kBlocks = 200;
    const uint64_t before = AddressSpace();
    ASSERT_GT(before, 0u);
    std::vector<CwlPtr> blocks;
    for (int i = 0; i < kBlocks; ++i) {
        blocks.push_back(CwlNewPtrClear(uint32_t(16 + i)));
        ASSERT_NE(blocks.back(), nullptr);
    }
    const uint64_t grown = AddressSpace() - before;
    for (CwlPtr p : blocks)
        CwlDisposePtr(p);
    EXPECT_LT(grown, uint64_t(kBlocks) << 20) << "200 small blocks took " << (grown >> 20) << " MiB of address space";
}

// Past its reserve a block grows only where the address space after it is
// free, never moving: either it grows there, keeping its bytes, or it
// answers -108 as it was.
TEST(MemoryPtr, PastItsReserveGrowsInPlaceOrRefuses)
{
    CwlPtr p = CwlNewPtr(100);
    ASSERT_NE(p, nullptr);
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): bytes of content, not a string.
    std::memcpy(p, "head", 4);
    const uint32_t past = 4u << 20;
    const int16_t result = CwlSetPtrSize(p, past);
    if (result == kCwlNoErr) {
        EXPECT_EQ(CwlGetPtrSize(p), past);
        EXPECT_EQ(p[past - 1], 0);
        p[past - 1] = 'x';
    } else {
        EXPECT_EQ(result, kCwlMemFullErr);
        EXPECT_EQ(CwlGetPtrSize(p), 100u);
    }
    EXPECT_EQ(std::memcmp(p, "head", 4), 0);
    CwlDisposePtr(p);
}

// A block asked for larger than the usual reserve still has room to grow.
TEST(MemoryPtr, LargeBlockReservesTwiceItsSize)
{
    const uint32_t first = 300u << 20;
    CwlPtr p = CwlNewPtr(first);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(CwlSetPtrSize(p, first + (200u << 20)), kCwlNoErr);
    EXPECT_EQ(CwlSetPtrSize(p, 0xFFFFFFF0u), kCwlMemFullErr);
    CwlDisposePtr(p);
}

// Blocks that are no longer live answer as foreign: a freed pointer block or
// handle, and a copy of a live handle's block elsewhere (what memory reused
// by another allocation looks like), however much its bytes look like ours.
TEST(MemoryErrors, FreedAndCopiedBlocksAreRefused)
{
    CwlPtr p = CwlNewPtr(16);
    ASSERT_NE(p, nullptr);
    CwlDisposePtr(p);
    EXPECT_EQ(CwlGetPtrSize(p), 0u);
    EXPECT_EQ(CwlSetPtrSize(p, 8), kCwlNilHandleErr);
    CwlDisposePtr(p);

    CwlHandle h = CwlNewHandle(4);
    ASSERT_NE(h, nullptr);
    alignas(16) char image[64] = {};
    std::memcpy(image, h, 24);
    auto copy = reinterpret_cast<CwlHandle>(image);
    EXPECT_EQ(CwlGetHandleSize(copy), 0u);
    EXPECT_EQ(CwlSetHandleSize(copy, 2), kCwlNilHandleErr);
    CwlHandle target = copy;
    EXPECT_EQ(CwlHandToHand(&target), kCwlNilHandleErr);
    EXPECT_EQ(CwlGetHandleSize(h), 4u);

    CwlDisposeHandle(h);
    EXPECT_EQ(CwlGetHandleSize(h), 0u);
    EXPECT_EQ(CwlSetHandleSize(h, 8), kCwlNilHandleErr);
    CwlHLock(h);
    CwlDisposeHandle(h);
}

// Null and foreign blocks are refused, never dereferenced as ours.
TEST(MemoryErrors, NullAndForeignBlocks)
{
    EXPECT_EQ(CwlSetHandleSize(nullptr, 4), kCwlNilHandleErr);
    EXPECT_EQ(CwlGetHandleSize(nullptr), 0u);
    EXPECT_EQ(CwlHandToHand(nullptr), kCwlNilHandleErr);
    CwlDisposeHandle(nullptr);
    CwlDisposePtr(nullptr);
    alignas(16) char foreign[64] = {};
    EXPECT_EQ(CwlSetPtrSize(foreign + 16, 1), kCwlNilHandleErr);
    CwlHandle notOurs = reinterpret_cast<CwlHandle>(foreign);
    EXPECT_EQ(CwlGetHandleSize(notOurs), 0u);
    char buf[6] = "abcde";
    CwlBlockMove(buf, buf + 1, 4);
    EXPECT_STREQ(buf, "aabcd");
}

// The test hooks: the lock count follows lock and unlock, and the failure
// switch refuses the n-th allocation and every later one until it is off.
TEST(MemoryTestHooks, LockCountAndFailureSwitch)
{
    CwlHandle h = CwlNewHandle(4);
    EXPECT_EQ(CwlTestGetHandleLockCount(h), 0);
    CwlHLock(h);
    CwlHLock(h);
    EXPECT_EQ(CwlTestGetHandleLockCount(h), 2);
    CwlHUnlock(h);
    EXPECT_EQ(CwlTestGetHandleLockCount(h), 1);
    CwlHUnlock(h);
    CwlDisposeHandle(h);
    EXPECT_EQ(CwlTestGetHandleLockCount(nullptr), -1);

    CwlTestFailAllocationsFrom(2);
    CwlPtr first = CwlNewPtr(8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(CwlNewHandle(8), nullptr);
    EXPECT_EQ(CwlNewPtrClear(8), nullptr);
    CwlTestFailAllocationsFrom(0);
    CwlHandle later = CwlNewHandle(8);
    EXPECT_NE(later, nullptr);
    CwlDisposeHandle(later);
    CwlDisposePtr(first);
}

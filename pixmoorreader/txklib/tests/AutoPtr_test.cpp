#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

#include "TXKAutoPtr.h"
#include "TXKBlockAllocator.h"
#include "TXKException.h"
#include "TestCounting.h"

using TXK::AutoPtr;
using txktest::Counted;

namespace {

// Handles keep (counter, object) with both pointers at 8 bytes.
static_assert(sizeof(AutoPtr<Counted>) == 16);
static_assert(sizeof(TXK::ConstAutoPtr<Counted>) == 16);
static_assert(sizeof(TXK::LocalPtr<Counted>) == 16);

class AutoPtrTest : public ::testing::Test {
protected:
  void SetUp() override { Counted::Reset(); }
  std::int32_t PoolLive() const { return TXK::CounterPool::Instance().LiveCount(); }
};

// Slots come from the inline block first, then from blocks of 1,000 that
// are appended one at a time.
TEST(BlockAllocatorTest, BlocksAppendAtTheEleventhAndThe1011thSlot) {
  TXK::BlockAllocator allocator(1000);
  struct Step {
    int allocations;  // total handed out after this step
    int blocks;       // blocks appended after the first
    bool lastInFirstBlock;
  };
  const Step steps[] = {{1, 0, true}, {10, 0, true}, {11, 1, false}, {1010, 1, false}, {1011, 2, false}};
  int made = 0;
  std::int32_t* last = nullptr;
  for (const Step& step : steps) {
    while (made < step.allocations) {
      last = allocator.Allocate(made);
      ++made;
    }
    EXPECT_EQ(allocator.BlockCount(), step.blocks) << "after " << made;
    EXPECT_EQ(allocator.InFirstBlock(last), step.lastInFirstBlock) << "after " << made;
    EXPECT_EQ(allocator.LiveCount(), made);
  }
}

// Freed slots are handed out again, last freed first, holding the new value.
TEST(BlockAllocatorTest, FreedSlotsComeBackLastFreedFirst) {
  TXK::BlockAllocator allocator(1000);
  std::int32_t* slots[14];
  for (int i = 0; i < 14; ++i) slots[i] = allocator.Allocate(i);
  allocator.Free(slots[3]);   // inline block
  allocator.Free(slots[12]);  // first list block
  allocator.Free(slots[5]);
  EXPECT_EQ(allocator.LiveCount(), 11);
  EXPECT_EQ(allocator.Allocate(100), slots[5]);
  EXPECT_EQ(allocator.Allocate(101), slots[12]);
  EXPECT_EQ(allocator.Allocate(102), slots[3]);
  EXPECT_EQ(*slots[3], 102);
  // The free list is empty again: the next slot is fresh.
  std::int32_t* fresh = allocator.Allocate(103);
  EXPECT_EQ(fresh, slots[13] + 1);
}

// A free slot's link takes its own 4 bytes only: the neighbouring live
// counter keeps its value (an 8-byte address would overwrite it).
TEST(BlockAllocatorTest, FreeingASlotLeavesItsNeighbourAlone) {
  TXK::BlockAllocator allocator(1000);
  std::int32_t* slots[12];
  for (int i = 0; i < 12; ++i) slots[i] = allocator.Allocate(1000 + i);
  for (int i : {0, 2, 4, 10}) {
    allocator.Free(slots[i]);
    EXPECT_EQ(*slots[i + 1], 1000 + i + 1) << "neighbour of slot " << i;
  }
  EXPECT_EQ(allocator.Allocate(7), slots[10]);
  EXPECT_EQ(allocator.Allocate(7), slots[4]);
}

TEST(BlockAllocatorTest, AddressesOutsideTheBlocksAreRejected) {
  TXK::BlockAllocator allocator(1000);
  for (int i = 0; i < 12; ++i) allocator.Allocate(i);
  std::int32_t block = -1, index = -1;
  std::int32_t* inList = allocator.Allocate(0);
  allocator.Locate(inList, block, index);
  EXPECT_EQ(block, 1);
  EXPECT_EQ(index, 2);
  std::int32_t stranger = 0;
  try {
    allocator.Locate(&stranger, block, index);
    FAIL() << "no exception";
  } catch (const TXK::BadPointerException& e) {
    EXPECT_EQ(e.File(), "txklib/source/TXKBlockAllocator");
    EXPECT_EQ(e.Line(), 372);
  }
  auto* misaligned = reinterpret_cast<std::int32_t*>(reinterpret_cast<char*>(inList) + 1);
  try {
    allocator.Locate(misaligned, block, index);
    FAIL() << "no exception";
  } catch (const TXK::BadPointerException& e) {
    EXPECT_EQ(e.Line(), 329);
  }
}

// A free finds the block of the slot it freed last without a search: frees
// that stay in one block, move between blocks and come back, across small
// blocks so each holds a few slots, give every slot back last freed first.
TEST(BlockAllocatorTest, FreesAcrossBlocksComeBackInOrder) {
  TXK::BlockAllocator allocator(4);
  std::vector<std::int32_t*> slots;
  slots.reserve(30);
  for (int i = 0; i < 30; ++i) slots.push_back(allocator.Allocate(i));
  ASSERT_GT(allocator.BlockCount(), 4);
  const int order[] = {12, 13, 14, 15, 29, 11, 16, 0, 17, 28, 27, 3, 18, 19, 10, 26};
  for (int i : order) allocator.Free(slots[i]);
  for (int k = static_cast<int>(std::size(order)) - 1; k >= 0; --k)
    EXPECT_EQ(allocator.Allocate(-1), slots[order[k]]) << "slot " << order[k];
  EXPECT_EQ(allocator.LiveCount(), 30);
  // A misaligned or foreign address next to the block freed last is still
  // refused.
  allocator.Free(slots[20]);
  auto* misaligned = reinterpret_cast<std::int32_t*>(reinterpret_cast<char*>(slots[21]) + 2);
  std::int32_t stranger = 0;
  for (std::int32_t* bad : {misaligned, &stranger}) {
    try {
      allocator.Free(bad);
      ADD_FAILURE() << "no exception";
    } catch (const TXK::BadPointerException&) {
    }
  }
  EXPECT_EQ(allocator.Allocate(-1), slots[20]);
}

// After the destruction steps the allocator hands out heap slots and
// ignores frees.
TEST(BlockAllocatorTest, AfterShutdownSlotsComeFromTheHeap) {
  TXK::BlockAllocator allocator(1000);
  for (int i = 0; i < 20; ++i) allocator.Allocate(i);
  allocator.Shutdown();
  EXPECT_TRUE(allocator.IsDestroying());
  EXPECT_EQ(allocator.BlockCount(), 0);
  std::int32_t* heap = allocator.Allocate(42);
  EXPECT_FALSE(allocator.InFirstBlock(heap));
  EXPECT_EQ(*heap, 42);
  EXPECT_EQ(allocator.LiveCount(), 20);
  allocator.Free(heap);  // does nothing
  EXPECT_EQ(allocator.LiveCount(), 20);
  delete heap;
}

// The last of two handles destroys the object once and returns the counter.
TEST_F(AutoPtrTest, LastOfTwoHandlesDestroysOnceAndReturnsTheCounter) {
  const std::int32_t poolBefore = PoolLive();
  AutoPtr<Counted> first(new Counted);
  EXPECT_EQ(PoolLive(), poolBefore + 1);
  EXPECT_EQ(*first.OwnCounter(), 1);
  {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
    AutoPtr<Counted> second(first);
    EXPECT_EQ(*first.OwnCounter(), 2);
  }
  EXPECT_EQ(Counted::destroyed, 0);
  EXPECT_EQ(*first.OwnCounter(), 1);
  first = AutoPtr<Counted>();
  EXPECT_EQ(Counted::destroyed, 1);
  EXPECT_EQ(PoolLive(), poolBefore);
  EXPECT_TRUE(first.HasNullCounter());
}

// A counter given back is the next one a new handle draws.
TEST_F(AutoPtrTest, AReturnedCounterIsDrawnNext) {
  AutoPtr<Counted> first(new Counted);
  AutoPtr<Counted> second(new Counted);
  std::int32_t* firstCounter = first.OwnCounter();
  std::int32_t* secondCounter = second.OwnCounter();
  first = AutoPtr<Counted>();
  second = AutoPtr<Counted>();
  AutoPtr<Counted> next(new Counted);
  AutoPtr<Counted> after(new Counted);
  EXPECT_EQ(next.OwnCounter(), secondCounter);
  EXPECT_EQ(after.OwnCounter(), firstCounter);
}

// Empty handles count on the shared null counter only.
TEST_F(AutoPtrTest, EmptyHandlesMoveOnlyTheNullCounter) {
  const std::int32_t poolBefore = PoolLive();
  const std::int32_t nullBefore = TXK::gNullCounter;
  EXPECT_GT(nullBefore, 0x12340000);
  {
    AutoPtr<Counted> empty;
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
    AutoPtr<Counted> copy(empty);
    AutoPtr<Counted> assigned;
    assigned = copy;
    EXPECT_EQ(TXK::gNullCounter, nullBefore + 3);
    EXPECT_EQ(empty.OwnCounter(), AutoPtr<Counted>::NullCounter());
  }
  EXPECT_EQ(TXK::gNullCounter, nullBefore);
  EXPECT_EQ(PoolLive(), poolBefore);
  EXPECT_EQ(Counted::destroyed, 0);
}

TEST_F(AutoPtrTest, SelfAssignmentChangesNoCount) {
  AutoPtr<Counted> handle(new Counted);
  AutoPtr<Counted>& alias = handle;
  handle = alias;
  EXPECT_EQ(*handle.OwnCounter(), 1);
  EXPECT_EQ(Counted::destroyed, 0);
}

// Assignment takes the new target before the old one can go.
TEST_F(AutoPtrTest, AssignmentReleasesThePreviousTarget) {
  AutoPtr<Counted> a(new Counted);
  AutoPtr<Counted> b(new Counted);
  Counted* second = b.Get();
  a = b;
  EXPECT_EQ(Counted::destroyed, 1);
  EXPECT_EQ(a.Get(), second);
  EXPECT_EQ(*a.OwnCounter(), 2);
}

// Conversions share one counter; a wrong type gives the empty handle.
TEST_F(AutoPtrTest, ConversionsShareOneCounter) {
  AutoPtr<txktest::DerivedCounted> derived(new txktest::DerivedCounted);
  AutoPtr<Counted> base(derived);
  EXPECT_EQ(base.OwnCounter(), derived.OwnCounter());
  EXPECT_EQ(*base.OwnCounter(), 2);

  auto back = AutoPtr<txktest::DerivedCounted>::DynamicCastFrom(base);
  EXPECT_EQ(back.Get(), derived.Get());
  EXPECT_EQ(*base.OwnCounter(), 3);

  auto wrong = AutoPtr<txktest::OtherCounted>::DynamicCastFrom(base);
  EXPECT_TRUE(wrong.HasNullCounter());
  EXPECT_EQ(wrong.Get(), nullptr);
  EXPECT_EQ(*base.OwnCounter(), 3);

  auto moved = AutoPtr<Counted>::MoveFrom(derived);
  EXPECT_EQ(moved.OwnCounter(), derived.OwnCounter());

  AutoPtr<Counted> nothing;
  EXPECT_TRUE(AutoPtr<txktest::DerivedCounted>::DynamicCastFrom(nothing).HasNullCounter());
  EXPECT_TRUE(AutoPtr<txktest::DerivedCounted>::MoveFrom(nothing).HasNullCounter());

  derived = AutoPtr<txktest::DerivedCounted>();
  base = AutoPtr<Counted>();
  back = AutoPtr<txktest::DerivedCounted>();
  EXPECT_EQ(Counted::destroyed, 0);
  moved = AutoPtr<Counted>();
  EXPECT_EQ(Counted::destroyed, 1);
}

// A null object still gets a real counter, which goes back with its handle.
TEST_F(AutoPtrTest, AdoptingNullDrawsACounter) {
  const std::int32_t poolBefore = PoolLive();
  {
    AutoPtr<Counted> adopted(nullptr);
    EXPECT_FALSE(adopted.HasNullCounter());
    EXPECT_EQ(PoolLive(), poolBefore + 1);
    auto cast = AutoPtr<txktest::DerivedCounted>::DynamicCastFrom(adopted);
    EXPECT_EQ(cast.OwnCounter(), adopted.OwnCounter());
    EXPECT_EQ(cast.Get(), nullptr);
  }
  EXPECT_EQ(PoolLive(), poolBefore);
}

// Engine objects go through the host allocator when one is installed.
TEST_F(AutoPtrTest, EngineObjectsUseTheInstalledAllocator) {
  txktest::CountingAllocator allocator;
  {
    AutoPtr<Counted> handle(new Counted);
    EXPECT_EQ(allocator.Live(), 1u);
  }
  EXPECT_EQ(allocator.Live(), 0u);
  EXPECT_EQ(allocator.allocations, 1);
  TXKAlloc::Object::operator delete(nullptr);
  EXPECT_EQ(allocator.frees, 1);
}

// Short-lived engine objects: a freed block serves the next object of its
// size class, of whatever class; a large one is never kept; with a host
// allocator every block comes from the host and goes back to it.
struct SmallTransient : TXKAlloc::TransientObject {
  virtual ~SmallTransient() = default;
  char bytes[20] = {};
};
struct LargerTransient : TXKAlloc::TransientObject {  // same 32-byte class
  virtual ~LargerTransient() = default;
  char bytes[24] = {};
};
struct LargeTransient : TXKAlloc::TransientObject {
  virtual ~LargeTransient() = default;
  char bytes[200] = {};
};

TEST(TransientObjectTest, FreedBlocksServeTheirSizeClass) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer build gives every block back to the heap";
#endif
  static_assert(sizeof(SmallTransient) <= 32 && sizeof(LargerTransient) <= 32 && sizeof(LargerTransient) > 16);
  auto address = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
  auto* small = new SmallTransient;
  const std::uintptr_t block = address(small);
  delete small;
  auto* larger = new LargerTransient;
  EXPECT_EQ(address(larger), block);
  for (char& c : larger->bytes) c = 'x';
  EXPECT_EQ(larger->bytes[23], 'x');
  delete larger;
  // The block freed last comes back first.
  auto* a = new SmallTransient;
  auto* b = new SmallTransient;
  const std::uintptr_t first = address(a), second = address(b);
  delete a;
  delete b;
  a = new SmallTransient;
  b = new SmallTransient;
  EXPECT_EQ(address(a), second);
  EXPECT_EQ(address(b), first);
  delete b;
  delete a;

  txktest::CountingAllocator allocator;
  auto* large = new LargeTransient;
  auto* hosted = new SmallTransient;
  EXPECT_EQ(allocator.allocations, 2);
  delete large;
  delete hosted;
  EXPECT_EQ(allocator.frees, 2);
  EXPECT_EQ(allocator.Live(), 0u);
}

TEST_F(AutoPtrTest, ConstAndLocalHandles) {
  AutoPtr<Counted> handle(new Counted);
  {
    TXK::ConstAutoPtr<Counted> reader(handle);
    EXPECT_EQ(reader.Get(), handle.Get());
    EXPECT_EQ(*handle.OwnCounter(), 2);
    TXK::LocalPtr<Counted> borrowed(handle);
    EXPECT_EQ(borrowed.counter, handle.OwnCounter());
    EXPECT_EQ(*handle.OwnCounter(), 2);
  }
  EXPECT_EQ(*handle.OwnCounter(), 1);
}

}  // namespace

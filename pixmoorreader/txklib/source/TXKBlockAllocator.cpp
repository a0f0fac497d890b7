/*
 * Gives out counter slots by a free list first, then by moving through the inline slots and the
 * appended blocks. A slot is named by one number, the block shifted left by indexBits_ with the
 * index below it; SlotAt unpacks it and Free packs it, using Locate to turn an address back into
 * block and index. For that search the blocks are also kept sorted by address. The file ends with
 * the static pool for handle counters, whose destroying byte lives outside the pool object so that
 * it can still be read once the pool is gone.
 */
#include "TXKBlockAllocator.h"

#include <cassert>
#include <cstring>
#include <functional>
#include <new>

#include "TXKAlloc.h"
#include "TXKException.h"

namespace TXK {

std::int32_t gNullCounter = 0x12345678;

namespace {
unsigned char gPoolDestroying = 0;
bool gPoolConstructed = false;
}  // namespace

// Constant-initialised, like the byte it points to, so a handle can test it even before the pool's
// constructor has run.
unsigned char* const gCountingSuspended = &gPoolDestroying;

// Header of a block; the slots follow directly after it in the same allocation.
struct BlockAllocator::Block {
  std::int32_t* Slots() { return reinterpret_cast<std::int32_t*>(this + 1); }
  std::int32_t number;
  std::int32_t padding;
};

namespace {
// Smallest width, at least 1, whose power of two reaches the capacity: 1000 gives 10 bits (1024),
// 10 gives 4 (16).
std::int32_t BitsFor(std::int32_t capacity) {
  std::int32_t bits = 1;
  while ((std::int32_t{1} << bits) < capacity) ++bits;
  return bits;
}
}  // namespace

// The index width also covers the inline slots, so a capacity of 1 still gets 4 bits. It is
// computed from the clamped blockCapacity_, which must therefore stay declared before indexBits_.
BlockAllocator::BlockAllocator(std::int32_t blockCapacity, unsigned char* destroyingFlag)
    : blockCapacity_(blockCapacity < 1 ? 1 : blockCapacity),
      indexBits_(BitsFor(blockCapacity_ > kFirstBlockSlots ? blockCapacity_ : kFirstBlockSlots)),
      currentSlots_(first_),
      currentCapacity_(kFirstBlockSlots),
      destroying_(destroyingFlag ? destroyingFlag : &ownFlag_) {}

BlockAllocator::~BlockAllocator() { Shutdown(); }

void BlockAllocator::Shutdown() {
  // The byte is raised before any block is freed and is not lowered again, so a later Free returns
  // without touching released memory and a second call ends here.
  if (IsDestroying()) return;
  *destroying_ = 1;
  for (std::int32_t i = 0; i < blockCount_; ++i) TXKAlloc::Object::operator delete(blocks_[i]);
  TXKAlloc::Object::operator delete(blocks_);
  TXKAlloc::Object::operator delete(byAddress_);
  blocks_ = byAddress_ = nullptr;
  blockCount_ = tableCapacity_ = 0;
  lastFreedSlots_ = nullptr;
}

void BlockAllocator::AppendBlock() {
  // The tables hold pointers to blocks: a slot is a pointer's size.
  // NOLINTNEXTLINE(bugprone-sizeof-expression)
  constexpr std::size_t kSlot = sizeof(Block*);
  if (blockCount_ == tableCapacity_) {
    const std::int32_t grown = tableCapacity_ ? tableCapacity_ * 2 : 8;
    auto** blocks = static_cast<Block**>(TXKAlloc::Object::operator new(kSlot* grown));
    Block** sorted;
    // Both new tables are obtained before either member changes; if the second allocation fails,
    // the old tables remain in use.
    try {
      sorted = static_cast<Block**>(TXKAlloc::Object::operator new(kSlot* grown));
    } catch (...) {
      TXKAlloc::Object::operator delete(blocks);
      throw;
    }
    if (blockCount_) {
      std::memcpy(blocks, blocks_, kSlot * blockCount_);
      std::memcpy(sorted, byAddress_, kSlot * blockCount_);
    }
    TXKAlloc::Object::operator delete(blocks_);
    TXKAlloc::Object::operator delete(byAddress_);
    blocks_ = blocks;
    byAddress_ = sorted;
    tableCapacity_ = grown;
  }
  auto* block =
      static_cast<Block*>(TXKAlloc::Object::operator new(sizeof(Block) + sizeof(std::int32_t) * blockCapacity_));
  // Numbers start at 1 because 0 means the inline slots; block n is therefore blocks_[n - 1].
  block->number = blockCount_ + 1;
  block->padding = 0;
  blocks_[blockCount_] = block;
  // Insertion from the end keeps byAddress_ sorted. std::less is used because it orders pointers
  // into separate allocations, which a plain < does not guarantee.
  std::int32_t at = blockCount_;
  const std::less<const void*> before;
  while (at > 0 && before(block, byAddress_[at - 1])) {
    byAddress_[at] = byAddress_[at - 1];
    --at;
  }
  byAddress_[at] = block;
  ++blockCount_;
}

std::int32_t* BlockAllocator::Allocate(std::int32_t initialValue) {
  if (IsDestroying()) return new std::int32_t(initialValue);
  if (freeHead_ != -1) {
    std::int32_t* slot = SlotAt(freeHead_);
    // The link must be read before the initial value overwrites it. After freeing number 3 and
    // then 7, the head is 7 and that slot holds 3, so this call returns slot 7 and leaves 3 as the
    // head.
    freeHead_ = *slot;
    *slot = initialValue;
    ++liveCount_;
    return slot;
  }
  if (nextIndex_ == currentCapacity_) {
    ++current_;
    if (current_ > blockCount_) AppendBlock();
    currentSlots_ = blocks_[current_ - 1]->Slots();
    currentCapacity_ = blockCapacity_;
    nextIndex_ = 0;
  }
  std::int32_t* slot = currentSlots_ + nextIndex_;
  *slot = initialValue;
  ++nextIndex_;
  ++liveCount_;
  return slot;
}

void BlockAllocator::Free(std::int32_t* slot) {
  if (IsDestroying()) return;
  std::int32_t number;
  const std::less<const void*> before;
  const auto* at = reinterpret_cast<const unsigned char*>(slot);
  const auto* begin = reinterpret_cast<const unsigned char*>(lastFreedSlots_);
  // Tested in bytes, so a misaligned address fails the remainder test and goes on to Locate, which
  // raises it.
  if (begin && !before(at, begin) && before(at, begin + sizeof(std::int32_t) * blockCapacity_) &&
      static_cast<std::size_t>(at - begin) % sizeof(std::int32_t) == 0) {
    number = (lastFreedBlock_ << indexBits_) | static_cast<std::int32_t>((at - begin) / sizeof(std::int32_t));
  } else {
    // Anything else is searched for, and a bad address raised, as Locate does.
    std::int32_t block = 0, index = 0;
    Locate(slot, block, index);
    number = (block << indexBits_) | index;
    // The inline slots are not remembered: they have no entry in blocks_, and the quick test above
    // assumes a length of blockCapacity_.
    if (block != 0) {
      lastFreedSlots_ = blocks_[block - 1]->Slots();
      lastFreedBlock_ = block;
    }
  }
  *slot = freeHead_;
  freeHead_ = number;
  --liveCount_;
}

bool BlockAllocator::InFirstBlock(const std::int32_t* slot) const {
  const std::less<const void*> before;
  return !before(slot, first_) && before(slot, first_ + kFirstBlockSlots);
}

std::int32_t* BlockAllocator::SlotAt(std::int32_t number) const {
  // With 10 index bits, 2053 is block 2 (2 << 10 = 2048), index 5.
  const std::int32_t block = number >> indexBits_;
  const std::int32_t index = number & ((std::int32_t{1} << indexBits_) - 1);
  if (block == 0) return const_cast<std::int32_t*>(first_) + index;
  assert(block <= blockCount_);
  return blocks_[block - 1]->Slots() + index;
}

void BlockAllocator::Locate(const std::int32_t* slot, std::int32_t& block, std::int32_t& index) const {
  const std::less<const void*> before;
  if (InFirstBlock(slot)) {
    block = 0;
    index = static_cast<std::int32_t>(slot - first_);
    return;
  }
  // The last block whose start is not after the slot.
  std::int32_t lo = 0, hi = blockCount_;
  // With blocks at 100, 500 and 900, address 600 ends with lo = 2, so the candidate is entry 1,
  // the block at 500. A lo of 0 means the address lies before every block.
  while (lo < hi) {
    const std::int32_t mid = (lo + hi) / 2;
    if (before(slot, byAddress_[mid]))
      hi = mid;
    else
      lo = mid + 1;
  }
  if (lo > 0) {
    Block* candidate = byAddress_[lo - 1];
    const auto* begin = reinterpret_cast<const unsigned char*>(candidate->Slots());
    const auto* at = reinterpret_cast<const unsigned char*>(slot);
    const auto* end = begin + sizeof(std::int32_t) * blockCapacity_;
    // The candidate only starts at or before the address; one in the block's header or past its
    // last slot fails here and reaches the throw at the end.
    if (!before(at, begin) && before(at, end)) {
      const auto offset = static_cast<std::size_t>(at - begin);
      if (offset % sizeof(std::int32_t) != 0) throw BadPointerException("txklib/source/TXKBlockAllocator", 329);
      // The number given at appending, not the place in the sorted table, since SlotAt indexes
      // blocks_ with it.
      block = candidate->number;
      index = static_cast<std::int32_t>(offset / sizeof(std::int32_t));
      return;
    }
  }
  throw BadPointerException("txklib/source/TXKBlockAllocator", 372);
}

std::int32_t BlockAllocator::NumberOf(const std::int32_t* slot) const {
  std::int32_t block = 0, index = 0;
  Locate(slot, block, index);
  return (block << indexBits_) | index;
}

namespace {
// Constructed before every other static object of the engine and so
// destroyed after them; from then on handle counts land on the null counter.
struct PoolObject : BlockAllocator {
  PoolObject() : BlockAllocator(CounterPool::kBlockSlots, &gPoolDestroying) { gPoolConstructed = true; }
};
// Priority 101 runs this constructor ahead of statics without a priority, and destruction goes in
// reverse order.
PoolObject gCounterPool __attribute__((init_priority(101)));
}  // namespace

namespace CounterPool {
BlockAllocator& Instance() { return gCounterPool; }
std::int32_t* Allocate(std::int32_t initialValue) { return gCounterPool.Allocate(initialValue); }
void Free(std::int32_t* slot) { gCounterPool.Free(slot); }
// The flag is constant-initialised to false, so asking before the pool's constructor runs is well
// defined.
bool Constructed() { return gPoolConstructed; }
}  // namespace CounterPool

}  // namespace TXK

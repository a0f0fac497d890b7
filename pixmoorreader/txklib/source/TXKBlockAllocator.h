// Allocator of 4-byte slots that never move, and the process-wide pool of
// reference counters built on it.
#pragma once

#include <cstdint>

namespace TXK {

// Hands out 4-byte slots: first from ten slots inside the allocator, then
// from blocks of a fixed capacity that are never reallocated and freed only
// with the allocator. Freed slots are reused last-freed first.
//
// A free slot holds the 32-bit number (block and index) of the next free
// slot, not its address: an address is 8 bytes on the 64-bit build and
// would spill into the neighbouring slot.
class BlockAllocator {
public:
  static constexpr std::int32_t kFirstBlockSlots = 10;

  // destroyingFlag: where the destroying-mode byte lives (null: inside the
  // allocator). The counter pool shares its byte with the handles.
  explicit BlockAllocator(std::int32_t blockCapacity, unsigned char* destroyingFlag = nullptr);
  ~BlockAllocator();
  BlockAllocator(const BlockAllocator&) = delete;
  BlockAllocator& operator=(const BlockAllocator&) = delete;

  std::int32_t* Allocate(std::int32_t initialValue);
  void Free(std::int32_t* slot);

  // The destruction steps: destroying mode on, then every block freed.
  // From then on Allocate takes single slots from the heap and Free does
  // nothing. Runs once; the destructor calls it.
  void Shutdown();

  bool IsDestroying() const { return *destroying_ != 0; }
  std::int32_t LiveCount() const { return liveCount_; }
  // Number of blocks appended after the first (inline) block.
  std::int32_t BlockCount() const { return blockCount_; }
  std::int32_t BlockCapacity() const { return blockCapacity_; }
  bool InFirstBlock(const std::int32_t* slot) const;
  // Block number (0: the first block) and index of a slot handed out by
  // this allocator; throws TXK::BadPointerException for another address.
  void Locate(const std::int32_t* slot, std::int32_t& block, std::int32_t& index) const;

private:
  struct Block;
  std::int32_t* SlotAt(std::int32_t number) const;
  std::int32_t NumberOf(const std::int32_t* slot) const;
  void AppendBlock();

  std::int32_t first_[kFirstBlockSlots];
  Block** blocks_ = nullptr;     // blocks 1..blockCount_, in order of appending
  Block** byAddress_ = nullptr;  // the same blocks sorted by address
  std::int32_t blockCount_ = 0;
  std::int32_t tableCapacity_ = 0;
  std::int32_t blockCapacity_;
  std::int32_t indexBits_;
  std::int32_t current_ = 0;  // block in use (0: the first block)
  std::int32_t* currentSlots_;
  std::int32_t currentCapacity_;
  std::int32_t nextIndex_ = 0;
  std::int32_t freeHead_ = -1;  // number of the last freed slot, -1: none
  std::int32_t liveCount_ = 0;
  // The block of the slot freed last and its number: slots handed out
  // together mostly come back together, so a free finds its block here
  // without the search by address.
  const std::int32_t* lastFreedSlots_ = nullptr;
  std::int32_t lastFreedBlock_ = 0;
  unsigned char ownFlag_ = 0;
  unsigned char* destroying_;
};

// The process-wide pool of handle counters: ten inline slots, then blocks of
// 1,000. It is the engine's first static object, so it is torn down last;
// from its tear-down on, counting is suspended for every handle.
namespace CounterPool {
inline constexpr std::int32_t kBlockSlots = 1000;
BlockAllocator& Instance();
std::int32_t* Allocate(std::int32_t initialValue);
void Free(std::int32_t* slot);
// True once the pool's constructor has run.
bool Constructed();
}  // namespace CounterPool

// The counting-suspended byte (the pool's destroying-mode byte), reached by
// every handle through this pointer.
extern unsigned char* const gCountingSuspended;
inline bool CountingSuspended() { return *gCountingSuspended != 0; }

// The shared counter of every empty handle; starts at 0x12345678.
extern std::int32_t gNullCounter;

}  // namespace TXK

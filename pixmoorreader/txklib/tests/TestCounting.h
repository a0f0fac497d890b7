// Small fixtures shared by the engine's tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

#include "TXKAlloc.h"

namespace txktest {

// An engine object that counts its lives.
struct Counted : TXKAlloc::Object {
  static inline int live = 0;
  static inline int destroyed = 0;
  static void Reset() { live = destroyed = 0; }
  Counted() { ++live; }
  Counted(const Counted&) : TXKAlloc::Object() { ++live; }
  virtual ~Counted() {
    --live;
    ++destroyed;
  }
};
struct OtherCounted : Counted {};
struct DerivedCounted : Counted {};

// A host allocator that counts live blocks, installed for one scope.
class CountingAllocator : public TXKAlloc::ClientAllocator {
public:
  CountingAllocator() { TXKAlloc::SetClientAllocator(this); }
  ~CountingAllocator() { TXKAlloc::SetClientAllocator(nullptr); }
  void* Allocate(std::size_t size) override {
    ++allocations;
    void* block = ::operator new(size);
    blocks.insert(block);
    return block;
  }
  void Free(void* block) override {
    ++frees;
    blocks.erase(block);
    ::operator delete(block);
  }
  std::size_t Live() const { return blocks.size(); }
  int allocations = 0;
  int frees = 0;
  std::set<void*> blocks;
};

}  // namespace txktest

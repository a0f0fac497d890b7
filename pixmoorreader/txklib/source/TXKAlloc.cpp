#include "TXKAlloc.h"

#include <new>

namespace TXKAlloc {
namespace {
ClientAllocator* gClientAllocator = nullptr;
}

void SetClientAllocator(ClientAllocator* allocator) { gClientAllocator = allocator; }
ClientAllocator* GetClientAllocator() { return gClientAllocator; }

void* Object::operator new(std::size_t size) {
  if (gClientAllocator) return gClientAllocator->Allocate(size);
  return ::operator new(size);
}

void Object::operator delete(void* block) noexcept {
  if (!block) return;
  if (gClientAllocator)
    gClientAllocator->Free(block);
  else
    ::operator delete(block);
}

namespace {
// Blocks are kept by size class: 16, 32, ... 128 bytes, at most kKept of each.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = 8;
constexpr int kKept = 128;

struct FreeBlock {
  FreeBlock* next;
};
// Zero at thread start and never destroyed, so objects freed late in a
// thread's or the process's end still find a valid (closed) list.
struct BlockLists {
  FreeBlock* head[kClasses];
  int count[kClasses];
  bool opened;
  bool closed;
};
thread_local BlockLists gLists;

// Gives the kept blocks back to the heap when the thread ends; later frees
// go there directly.
struct ListCloser {
  ~ListCloser() {
    gLists.closed = true;
    for (std::size_t c = 0; c < kClasses; ++c) {
      while (FreeBlock* b = gLists.head[c]) {
        gLists.head[c] = b->next;
        ::operator delete(b);
      }
      gLists.count[c] = 0;
    }
  }
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepBlocks = false;  // every free stays visible to the sanitizer
#else
constexpr bool kKeepBlocks = true;
#endif

std::size_t ClassOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / kGrain; }
}  // namespace

void* TransientObject::operator new(std::size_t size) {
  const std::size_t c = ClassOf(size);
  if (c >= kClasses) return Object::operator new(size);
  if (kKeepBlocks && !gClientAllocator && !gLists.closed) {
    if (FreeBlock* b = gLists.head[c]) {
      gLists.head[c] = b->next;
      --gLists.count[c];
      return b;
    }
    if (!gLists.opened) {
      static thread_local ListCloser closer;
      gLists.opened = true;
    }
  }
  // Every block of a class holds the class's full size, so any block freed
  // into a list serves every object of its class.
  return Object::operator new((c + 1) * kGrain);
}

void TransientObject::operator delete(void* block, std::size_t size) noexcept {
  if (!block) return;
  const std::size_t c = ClassOf(size);
  if (kKeepBlocks && c < kClasses && !gClientAllocator && gLists.opened && !gLists.closed && gLists.count[c] < kKept) {
    auto* b = static_cast<FreeBlock*>(block);
    b->next = gLists.head[c];
    gLists.head[c] = b;
    ++gLists.count[c];
    return;
  }
  Object::operator delete(block);
}

}  // namespace TXKAlloc

#include "TXKAlloc.h"

#include <new>

namespace TXKAlloc {
namespace {
ClientAllocator* gClientAllocator = nullptr;
}

void SetClientAllocator(ClientAllocator* allocator) { gClientAllocator = allocator; }
ClientAllocator* GetClientAllocator() { return gClientAllocator; }

void* Object::operator new(std::size_t size) {
  if (gClientAllocator)
    return gClientAllocator->Allocate(size);
  return ::operator new(size);
}

void Object::operator delete(void* block) noexcept {
  if (!block)
    return;
  if (gClientAllocator)
    gClientAllocator->Free(block);
  else
    ::operator delete(block);
}

}  // namespace TXKAlloc

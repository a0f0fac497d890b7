// The engine's one allocation hook: every engine class, array buffer and
// list node is allocated through TXKAlloc::Object, so a host can route the
// whole engine's memory through an allocator of its own.
#pragma once

#include <cstddef>

namespace TXKAlloc {

// A host allocator. Slot order is fixed: a first operation the engine
// never calls, Allocate, Free.
class ClientAllocator {
public:
  virtual void Reserved() {}
  virtual void* Allocate(std::size_t size) = 0;
  virtual void Free(void* block) = 0;

protected:
  ~ClientAllocator() = default;
};

// Installs the host allocator (null: the standard heap again). No allocator
// is installed in this system; the hook stays for hosts.
void SetClientAllocator(ClientAllocator* allocator);
ClientAllocator* GetClientAllocator();

class Object {
public:
  static void* operator new(std::size_t size);
  static void operator delete(void* block) noexcept;
  // Placement form for in-place construction of engine objects.
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void*, void*) noexcept {}
};

// An engine object made for one call or one scope and dropped soon after
// (the stream's containers, iterators, factories and references). Without
// a host allocator, freed blocks of up to 128 bytes wait on a per-thread
// list for the next object of their size instead of going back to the
// heap; with one, every block goes to the host, as for any engine object.
class TransientObject : public Object {
public:
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void*, void*) noexcept {}
};

}  // namespace TXKAlloc

// Asks for memory that a step is about to read or write. A container that an
// earlier pass left lies out of the cache by the time it is used again, and
// each first read of it would wait on its own: asked for together, its lines
// arrive at once.
#pragma once

#include <cstddef>

namespace TXK {

// Every line of [p, p + bytes), for writing (the asker changes most of it).
[[gnu::always_inline]] inline void PrefetchBytes(const void* p, std::size_t bytes) {
  const char* c = static_cast<const char*>(p);
  for (std::size_t k = 0; k < bytes; k += 64)
    __builtin_prefetch(c + k, 1, 3);
  if (bytes % 64 != 0)
    __builtin_prefetch(c + bytes - 1, 1, 3);
}

template <class T>
[[gnu::always_inline]] inline void PrefetchObject(const T* p) {
  if (p)
    PrefetchBytes(p, sizeof(T));
}

}  // namespace TXK

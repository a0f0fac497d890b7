// Asks for memory that a step is about to read or write. A container that an
// earlier pass left lies out of the cache by the time it is used again, and
// each first read of it would wait on its own: asked for together, its lines
// arrive at once. Inline: out of line, a function of prefetches alone counts
// as free of effects, and its calls are dropped.
#pragma once

#include <cstddef>

namespace TXK {

// Every line of [p, p + bytes): for writing unless Write is false (a read
// takes no line from another core that holds it).
template <bool Write = true>
[[gnu::always_inline]] inline void PrefetchBytes(const void* p, std::size_t bytes) {
  const char* c = static_cast<const char*>(p);
#pragma GCC unroll 32
  for (std::size_t k = 0; k < bytes; k += 64) __builtin_prefetch(c + k, Write ? 1 : 0, 3);
  if (bytes % 64 != 0) __builtin_prefetch(c + bytes - 1, Write ? 1 : 0, 3);
}

}  // namespace TXK

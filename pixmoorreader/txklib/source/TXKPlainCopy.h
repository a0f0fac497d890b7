// A copy of a plain value in 16-byte moves.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TXK {

// The first n bytes of a plain value, in 16-byte moves: the library's
// string move for a few hundred bytes is slow to start, and the reads that
// follow the copy cannot take their values from it before they reach the
// cache.
template <std::size_t n>
[[gnu::always_inline]] inline void CopyPlainBytes(void* to, const void* from) {
#if !defined(__SSE2__)
  std::memcpy(to, from, n);
#else
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  std::size_t i = 0;
#pragma GCC unroll 64
  for (; i + 16 <= n; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
  if constexpr (n % 16 >= 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i)));
    i += 8;
  }
  for (; i < n; ++i) d[i] = s[i];
#endif
}

// What the assignment of a trivially copyable value does, in those moves.
template <class T>
[[gnu::always_inline]] inline void CopyPlain(T& to, const T& from) {
  static_assert(std::is_trivially_copyable_v<T>);
#if !defined(__SSE2__)
  to = from;
#else
  CopyPlainBytes<sizeof(T)>(&to, &from);
#endif
}

}  // namespace TXK

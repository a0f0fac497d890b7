// Comparison and export of UTF-16 arrays (TXK::Array<unsigned short>).
#include "TXKArray.h"

namespace TXK {

// Orders by the first differing unit, returning the difference itself; if one array is a prefix of
// the other, the shorter comes first.
std::int32_t CompareUnits(const unsigned short* a, std::int32_t na, const unsigned short* b, std::int32_t nb) {
  for (std::int32_t i = 0; i < na && i < nb; ++i)
    if (a[i] != b[i]) return std::int32_t(a[i]) - std::int32_t(b[i]);
  return na > nb ? 1 : na < nb ? -1 : 0;
}

// An array that ends before n units still compares equal if all shared units match.
std::int32_t CompareLeadingUnits(const unsigned short* a, std::int32_t na, const unsigned short* b, std::int32_t nb,
                                 std::int32_t n) {
  for (std::int32_t i = 0; i < na && i < nb && i < n; ++i)
    if (a[i] != b[i]) return std::int32_t(a[i]) - std::int32_t(b[i]);
  return 0;
}

// Keeps room for a closing 0, which the result counts: five units into a buffer of 3 copy two and
// return 3.
std::int32_t CopyUnitsToBuffer(const unsigned short* units, std::int32_t count, unsigned short* buffer,
                               std::int32_t n) {
  std::int32_t written = 0;
  while (n - written >= 2 && written < count) {
    buffer[written] = units[written];
    ++written;
  }
  if (written < n) {
    buffer[written] = 0;
    return written + 1;
  }
  return n;
}

}  // namespace TXK

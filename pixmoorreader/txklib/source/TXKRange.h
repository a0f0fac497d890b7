// Plain ranges.
#pragma once

namespace TXK {

// Half-open [start, end) with a flag byte.
template <class T>
struct ExclusiveRange {
  T start{};
  T end{};
  bool flag = false;
};

}  // namespace TXK

namespace TXK {

// [minimum, maximum] (or [minimum, maximum) with the closed flag clear),
// read with the engine's tolerance. A value exactly the tolerance below the
// minimum is outside: 0.005 is no valid scale in a range from 0.01.
template <class T>
struct InclusiveRange {
  T minimum{};
  T maximum{};
  bool closed = true;

  bool Contains(T v) const {
    const T tolerance = static_cast<T>(0.005f);
    if (!(v - minimum > -tolerance)) return false;
    return closed ? v - maximum <= tolerance : v - maximum < -tolerance;
  }
};

}  // namespace TXK

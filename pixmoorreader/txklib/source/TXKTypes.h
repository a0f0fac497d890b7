// Small shared types of the text engine.
#pragma once

#include <cstdint>

namespace TXK {

using Real = float;

// Tolerance for comparing reals (matrices, colours, ranges, adjustments);
// the single-precision constant, as a double 0.004999999888241291.
inline constexpr Real kRealTolerance = 0.005f;

inline bool RealsClose(Real a, Real b) {
  const Real d = a - b;
  return (d < 0 ? -d : d) <= kRealTolerance;
}

}  // namespace TXK

namespace TXK {

template <class T>
struct Point {
  T x{};
  T y{};
};

// (top, bottom, left, right): minimum y, maximum y, minimum x, maximum x.
template <class T>
struct Rectangle {
  T top{};
  T bottom{};
  T left{};
  T right{};
};

}  // namespace TXK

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

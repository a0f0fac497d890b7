// The millisecond clock the engine reads, set by the test: while a seam
// lives the engine's tick count is gTicks.
#pragma once

#include <cstdint>

#include "Win32/Files.h"

namespace txktest {

inline std::uint32_t gTicks = 0;

struct TickSeam {
  explicit TickSeam(std::uint32_t start) {
    gTicks = start;
    Win32::SetTickCountSourceForTesting(&Read);
  }
  ~TickSeam() { Win32::SetTickCountSourceForTesting(nullptr); }
  TickSeam(const TickSeam&) = delete;
  TickSeam& operator=(const TickSeam&) = delete;

private:
  static std::uint32_t Read() { return gTicks; }
};

}  // namespace txktest

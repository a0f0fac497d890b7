// The shared Bezier path: one record whose arrays the graphics manager owns
// and grows ("Realloc" for operations and points, "ReallocGlyphs" for the
// contour starts) and whose contents a writer such as the font engine
// fills in place. Operations: 0 move (one point), 1 line (one point),
// 2 curve (three points), 3 close (one point pair, not read).
#pragma once

#include <cstdint>

extern "C" {

struct ZplgSharedBezierPathRecord {
  uint8_t* ops;
  int32_t opCount;
  int32_t opCapacity;
  float* points;  // x, y pairs
  int32_t pointCount;
  int32_t pointCapacity;
  int32_t* contourStarts;  // operation indices where contours begin
  int32_t contourCount;
  int32_t contourCapacity;
};

}  // extern "C"

namespace Zplg {

// The path operations.
inline constexpr uint8_t kSharedPathMove = 0;
inline constexpr uint8_t kSharedPathLine = 1;
inline constexpr uint8_t kSharedPathCurve = 2;
inline constexpr uint8_t kSharedPathClose = 3;

}  // namespace Zplg

namespace Zplg::testing {

// The next n shared paths asked for are refused (null, no error).
void RefuseSharedPaths(int32_t n);
// Shared paths alive.
int32_t LiveSharedPaths();

}  // namespace Zplg::testing

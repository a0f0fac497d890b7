// The graphics manager's offset procedure ("ZplgOffsetPathGetOffsetPathV4"
// of "ZplgOffsetPathInterface", method "GetOffsetPath"): its argument order
// and the test seam that records its calls.
#pragma once

#include <cstdint>
#include <vector>

namespace Zplg {

inline constexpr const char* kOffsetPathInterface = "ZplgOffsetPathInterface";
inline constexpr const char* kOffsetPathMethod = "GetOffsetPath";
inline constexpr const char* kOffsetPathProc = "ZplgOffsetPathGetOffsetPathV4";

// Element kinds of the input (0 move, 1 line, 2 curve: three elements) and
// of the output (3 close besides).
enum OffsetElementKind : int32_t { kOffsetMove = 0, kOffsetLine = 1, kOffsetCurve = 2, kOffsetClose = 3 };

// (x1, y1, x2, y2, x3, y3, kind, context): one element of the result; a
// move or line uses (x1, y1) only, a curve all three points.
using OffsetOutputProc = int32_t (*)(float, float, float, float, float, float, int32_t, void*);

// (output, reserved, context, count, points as x y pairs, kinds, open,
//  distance, 0, 1, 0.0, 0, 0.0, 0.0, 1, flattening tolerance, 0, progress,
//  -1.0) -> null, or a broker error of component "Zplg".
using GetOffsetPathProc = void* (*)(OffsetOutputProc, void*, void*, int32_t, const float*, const int32_t*, int32_t,
                                    float, int32_t, int32_t, float, uint8_t, float, float, uint8_t, float, uint8_t,
                                    void*, float);

}  // namespace Zplg

namespace Zplg::testing {

// One call of the offset procedure as it was given.
struct OffsetPathCall {
  void* output;
  void* reserved;
  void* context;
  int32_t count;
  std::vector<float> points;
  std::vector<int32_t> kinds;
  int32_t open;
  float distance;
  int32_t arg9;
  int32_t arg10;
  float arg11;
  uint8_t arg12;
  float arg13;
  float arg14;
  uint8_t arg15;
  float tolerance;
  uint8_t arg17;
  void* progress;
  float arg19;
};

// Calls recorded since the last look (and clears them).
std::vector<OffsetPathCall> OffsetPathCalls();
// While set, the procedure records the call and answers an error.
void FailOffsetPath(bool fail);

}  // namespace Zplg::testing

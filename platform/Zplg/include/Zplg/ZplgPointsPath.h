// A path object made from points and point types ("NewPath" of
// "ZplgNewPathInterface"): (out path, points as x y float pairs, types one
// byte a point: 0 move, 1 line, count, fill rule). The fill rule value 2.0
// asks for the non-zero winding rule, any other value even-odd. The path is
// a counted container; a port fills it with its "FillPath" method (port,
// path).
#pragma once

#include <cstdint>
#include <vector>

#include "Zplg/Zplg.h"

namespace Zplg {

inline constexpr float kNonZeroFillRule = 2.0f;

}  // namespace Zplg

namespace Zplg::testing {

// The elements (moves and lines) and the fill rule of a path made by
// "NewPath"; false for any other object.
bool PointsPathOf(void* path, std::vector<PathElement>* elements, float* fillRule);

}  // namespace Zplg::testing

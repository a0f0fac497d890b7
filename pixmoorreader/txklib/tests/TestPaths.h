// Paths the layout and offset tests draw on.
#pragma once

#include <vector>

#include "TXKBezier.h"

namespace txktest {

// Straight segments through the points, closed when asked.
inline TXK::Bezier Polyline(const std::vector<TXK::Point<TXK::Real>>& points, bool closed = false) {
  TXK::Bezier path;
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    path.AppendSegment(TXK::BezierSegment::Line(points[i], points[i + 1]));
  if (closed) path.SetClosed(true);
  return path;
}

// The closed square of that size with a corner at (0, 0).
inline TXK::Bezier Square(TXK::Real size) { return Polyline({{0, 0}, {size, 0}, {size, size}, {0, size}}, true); }

// A circle of four cubics about (0, 0).
inline TXK::Bezier Circle(TXK::Real r, bool clockwise = false) {
  const TXK::Real k = 0.5522847498f * r;
  TXK::Bezier path;
  const TXK::BezierSegment quarters[4] = {{{{r, 0}, {r, k}, {k, r}, {0, r}}},
                                          {{{0, r}, {-k, r}, {-r, k}, {-r, 0}}},
                                          {{{-r, 0}, {-r, -k}, {-k, -r}, {0, -r}}},
                                          {{{0, -r}, {k, -r}, {r, -k}, {r, 0}}}};
  for (const TXK::BezierSegment& s : quarters) path.AppendSegment(s);
  if (clockwise) path.Reverse();
  return path;
}

}  // namespace txktest

// Rectangle arithmetic shared by the strikes and the matrix: the union of
// two rectangles and the bounds of a rectangle mapped through a matrix.
#pragma once

#include <algorithm>

#include "TXKMatrix.h"
#include "TXKTypes.h"

namespace TXK {

// Grows into to cover r, edge by edge.
inline void UniteRectangle(Rectangle<Real>& into, const Rectangle<Real>& r) {
  into.top = std::min(into.top, r.top);
  into.bottom = std::max(into.bottom, r.bottom);
  into.left = std::min(into.left, r.left);
  into.right = std::max(into.right, r.right);
}

// The bounding rectangle of r's four corners mapped through m, the top-left
// corner first (it alone decides where a NaN corner leaves the result).
inline Rectangle<Real> MappedBounds(const Matrix& m, const Rectangle<Real>& r) {
  const Point<Real> first = m.TransformPoint(Point<Real>{r.left, r.top});
  Rectangle<Real> out{first.y, first.y, first.x, first.x};
  const Point<Real> others[3] = {m.TransformPoint(Point<Real>{r.right, r.top}),
                                 m.TransformPoint(Point<Real>{r.right, r.bottom}),
                                 m.TransformPoint(Point<Real>{r.left, r.bottom})};
  for (const Point<Real>& p : others) UniteRectangle(out, Rectangle<Real>{p.y, p.y, p.x, p.x});
  return out;
}

}  // namespace TXK

/*
 * Scales, rotates and multiplies affine matrices in place, and derives inverses and mapped
 * rectangles from them. Comparison is tolerant, which also decides when a rectangle is returned
 * unmapped.
 */
#include "TXKMatrix.h"

#include <algorithm>
#include <cmath>

#include "TXKRectangles.h"

namespace TXK {

// Scales the rows (a, b) and (c, d), so it acts before the matrix and leaves the translation
// alone.
void Matrix::Scale(Real sx, Real sy) {
  a *= sx;
  b *= sx;
  c *= sy;
  d *= sy;
}

void Matrix::Rotate(Real degrees) {
  Real r = static_cast<Real>(static_cast<double>(degrees) / 180.0);
  r = static_cast<Real>(static_cast<double>(r) * 3.1415927410125732);
  const Real C = std::cos(r);
  const Real S = std::sin(r);
  // Old entries are kept because each result needs both values of its row. The identity turned by
  // 90 degrees becomes about (0, 1, -1, 0).
  const Real a0 = a, b0 = b, c0 = c, d0 = d;
  const Real aC = a0 * C, bS = b0 * S, bC = b0 * C, aS = a0 * S;
  const Real Cc = C * c0, Sd = S * d0, Cd = C * d0, Sc = S * c0;
  a = aC - bS;
  b = bC + aS;
  c = Cc - Sd;
  d = Cd + Sc;
}

void Matrix::PreConcat(const Matrix& o) {
  const Real p1 = o.a * a, p2 = o.b * c;
  const Real q1 = o.b * d, q2 = o.a * b;
  const Real r1 = a * o.c, r2 = c * o.d;
  const Real s1 = d * o.d, s2 = b * o.c;
  const Real t1 = a * o.tx, t2 = c * o.ty;
  const Real u1 = d * o.ty, u2 = b * o.tx;
  const Real na = p1 + p2, nb = q1 + q2, nc = r1 + r2, nd = s1 + s2;
  const Real t12 = t1 + t2, u12 = u1 + u2;
  const Real ntx = t12 + tx, nty = u12 + ty;
  // Stored only after o has been read in full, so o may be this same matrix.
  a = na;
  b = nb;
  c = nc;
  d = nd;
  tx = ntx;
  ty = nty;
}

void Matrix::PostConcat(const Matrix& o) {
  const Real p1 = o.a * a, p2 = o.c * b;
  const Real q1 = a * o.b, q2 = b * o.d;
  const Real r1 = o.c * d, r2 = o.a * c;
  const Real s1 = d * o.d, s2 = c * o.b;
  const Real t1 = o.c * ty, t2 = o.a * tx;
  const Real u1 = ty * o.d, u2 = tx * o.b;
  const Real na = p1 + p2, nb = q1 + q2, nc = r1 + r2, nd = s1 + s2;
  const Real t12 = t1 + t2, u12 = u1 + u2;
  const Real ntx = t12 + o.tx, nty = u12 + o.ty;
  a = na;
  b = nb;
  c = nc;
  d = nd;
  tx = ntx;
  ty = nty;
}

bool Matrix::operator==(const Matrix& o) const {
  return RealsClose(a, o.a) && RealsClose(b, o.b) && RealsClose(c, o.c) && RealsClose(d, o.d) && RealsClose(tx, o.tx) &&
         RealsClose(ty, o.ty);
}

bool Matrix::Invert(Matrix& out) const {
  const Real determinant = c * b - a * d;
  // Scaling both axes by 0.07 gives 0.0049 and is refused.
  if (std::isnan(determinant) || std::fabs(determinant) <= 0.005f) {
    out = Matrix();
    return false;
  }
  // The negated determinant: every entry below carries the sign back.
  out.a = -d / determinant;
  out.b = b / determinant;
  out.c = c / determinant;
  out.d = -a / determinant;
  // Uses the inverted entries just stored. out must be another object, since tx, ty and the linear
  // entries are still read after out is first written.
  out.tx = -(out.a * tx + out.c * ty);
  out.ty = -(out.b * tx + out.d * ty);
  return true;
}

Rectangle<Real> Matrix::TransformRect(const Rectangle<Real>& r) const {
  if (*this == Matrix()) return r;
  return MappedBounds(*this, r);
}

}  // namespace TXK

// The engine's 2-D affine matrix: points are row vectors, (x, y) maps to
// (a x + c y + tx, b x + d y + ty). Every product and sum is kept in single
// precision as it is formed.
#pragma once

#include "TXKTypes.h"

namespace TXK {

class Matrix {
public:
  Matrix() = default;
  Matrix(Real a, Real b, Real c, Real d, Real tx, Real ty) : a(a), b(b), c(c), d(d), tx(tx), ty(ty) {}

  void SetIdentity() { *this = Matrix(); }
  bool IsIdentity() const { return *this == Matrix(); }
  void Scale(Real sx, Real sy);
  // Moves after the matrix: the translation grows by (dx, dy).
  void Translate(Real dx, Real dy) {
    tx += dx;
    ty += dy;
  }
  void Translate(const Point<Real>& p) { Translate(p.x, p.y); }
  // Moves before the matrix: (dx, dy) goes through the linear part first.
  void PreTranslate(Real dx, Real dy) {
    tx += a * dx + c * dy;
    ty += b * dx + d * dy;
  }
  void PreTranslate(const Point<Real>& p) { PreTranslate(p.x, p.y); }
  // The identity rotated by degrees.
  static Matrix MakeRotation(Real degrees) {
    Matrix m;
    m.Rotate(degrees);
    return m;
  }
  // Rotates the linear part by degrees; the translation stays.
  void Rotate(Real degrees);
  // this := other x this (the other applies first).
  void PreConcat(const Matrix& other);
  // this := this x other (this applies first).
  void PostConcat(const Matrix& other);
  // Inline: glyph boxes map four corners a glyph.
  Point<Real> TransformPoint(const Point<Real>& p) const {
    const Real cy = c * p.y, xa = p.x * a, bx = b * p.x, dy = d * p.y;
    const Real x1 = cy + xa, y1 = bx + dy;
    return {x1 + tx, y1 + ty};
  }
  // The bounds of the rectangle's four transformed corners; the rectangle
  // itself under the identity.
  Rectangle<Real> TransformRect(const Rectangle<Real>& rectangle) const;
  // Every entry within 0.005 of the other's.
  bool operator==(const Matrix& other) const;
  bool operator!=(const Matrix& other) const { return !(*this == other); }
  // The inverse; false, with the identity in out, when the determinant is
  // not a number or within 0.005 of 0.
  bool Invert(Matrix& out) const;
  // Post-concatenates the skew (1, tan yAngle, tan xAngle, 1, 0, 0); degrees.
  void Skew(Real xAngle, Real yAngle);

  Real a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

}  // namespace TXK

#include "TXKGlyphGeometry.h"

#include <cmath>

namespace TXK {

namespace {

// Degrees to radians with the engine's single-precision pi.
constexpr Real kPi = 3.1415927f;
inline Real Radians(Real degrees) { return degrees * kPi / 180.0f; }
inline Real Degrees(Real radians) { return radians * 180.0f / kPi; }

}  // namespace

void Matrix::Skew(Real xAngle, Real yAngle) {
  const Matrix skew(1, std::tan(Radians(yAngle)), std::tan(Radians(xAngle)), 1, 0, 0);
  PostConcat(skew);
}

bool PathTextLayout::HasPath() const { return path_.SegmentCount() != 0; }

void RoundAdvancesAlongLine(Array<Point<Real>>& origins, std::int32_t direction) {
  if (origins.Length() == 0)
    return;
  Real previousOld = AlongLine(origins[0], direction);
  for (std::int32_t i = 1; i < origins.Length(); ++i) {
    Real& along = AlongLine(origins[i], direction);
    const Real old = along;
    along = AlongLine(origins[i - 1], direction) + RoundHalfAway(old - previousOld);
    previousOld = old;
  }
}

void RoundCrossCoordinates(Array<Point<Real>>& origins, std::int32_t direction) {
  for (std::int32_t i = 0; i < origins.Length(); ++i) {
    Real& across = AcrossLine(origins[i], direction);
    across = RoundHalfAway(across);
  }
}

Point<Real> GlyphCenter(std::int32_t direction, const Point<Real>& advance, const FontGroupInfo& metrics) {
  const Real along = AlongLine(advance, direction == 0 ? 0 : 1);
  if (direction == 0)
    return {along / 2, MetricsSecondBox(metrics)[0] / 2};
  if (direction == 2)
    return {MetricsFirstExtent(metrics) / 2, along / 2};
  return {0, advance.y / 2};
}

void ApplyPathEffect(Matrix& matrix, const Point<Real>&, Real angle, const Point<Real>& point,
                     const FontGroupInfo&, const PathTextLayout& pathLayout, bool flipped) {
  const Real cosine = std::cos(Radians(angle));
  matrix = Matrix();
  const PathTypeData* data = pathLayout.GetPathTypeData();
  const std::int32_t effect = data ? data->effect : 0;
  switch (effect) {
    case 0:
      matrix.Rotate(angle);
      if (flipped)
        matrix.Rotate(-90);
      break;
    case 1:
    case 2:
      if (flipped) {
        matrix.Scale(cosine, 1);
        matrix.Rotate(-90);
      } else {
        matrix.Scale(1, cosine);
      }
      if (effect == 1) {
        matrix.Skew(angle, 0);
        matrix.Rotate(angle);
      } else {
        matrix.Skew(-angle, 0);
      }
      break;
    case 4: {
      if (flipped)
        matrix.Rotate(-90);
      const Rectangle<Real> bounds = pathLayout.Path().GetBounds();
      const Real cy = (bounds.top + bounds.bottom) / 2;
      const Real cx = (bounds.left + bounds.right) / 2;
      Real g = Degrees(std::atan2(point.x - cx, point.y - cy)) - angle + 90;
      while (g > 180)
        g -= 360;
      while (g < -180)
        g += 360;
      matrix.Skew(-g, 0);
      matrix.Rotate(angle);
      break;
    }
    default:  // 3 and above 4: upright
      break;
  }
}

namespace {

std::int32_t RangeCount(const Array<int>& ids, std::int32_t first, std::int32_t end) {
  return std::max(std::min(end, ids.Length()) - std::max(first, 0), 0);
}

}  // namespace

// The ids in one copy, and room for the layout's boundaries and origins
// (one more than the glyphs), so realizing the strike allocates once each.
GlyphGeometry::GlyphGeometry(const Array<int>& ids, std::int32_t first, std::int32_t end)
    : Array<int>(RangeCount(ids, first, end), ids.GrowthStep()),
      Boundaries(RangeCount(ids, first, end) + 1, 32),
      Origins(RangeCount(ids, first, end) + 1, 32),
      Matrices(0, 32) {
  const std::int32_t count = RangeCount(ids, first, end);
  if (count > 0)
    InsertElements(0, ids.Elements() + std::max(first, 0), count);
}

GlyphGeometry GlyphGeometry::CopyRange(std::int32_t first, std::int32_t end) const {
  GlyphGeometry out;
  first = std::max(first, 0);
  end = std::min(end, Length());
  for (std::int32_t i = first; i < end; ++i)
    out.Append((*this)[i]);
  for (std::int32_t i = first; i <= end && i < Boundaries.Length(); ++i)
    out.Boundaries.Append(Boundaries[i]);
  for (std::int32_t i = first; i <= end && i < Origins.Length(); ++i)
    out.Origins.Append(Origins[i]);
  if (Matrices.Length())
    for (std::int32_t i = first; i < end && i < Matrices.Length(); ++i)
      out.Matrices.Append(Matrices[i]);
  out.OnPath = OnPath;
  return out;
}

void GlyphGeometry::Offset(const Point<Real>& delta) {
  for (std::int32_t i = 0; i < Origins.Length(); ++i) {
    Origins[i].x += delta.x;
    Origins[i].y += delta.y;
  }
}

}  // namespace TXK

#include "TXKGlyphGeometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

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
  if (origins.Length() == 0) return;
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

namespace {

// The adjustments in force at glyph position i of the flat runs (the last
// run past their end; the default without runs).
class AdjustmentWalker {
public:
  explicit AdjustmentWalker(const FlatRun<GlyphAdjustments>& runs)
      : runs_(runs), count_(std::min(runs.data.Length(), runs.lengths.Length())) {
    runEnd_ = count_ > 1 ? runs_.lengths[0] : std::numeric_limits<std::int32_t>::max();
  }
  // For rising i; the last run also holds the glyphs past the runs.
  const GlyphAdjustments& At(std::int32_t i) {
    if (count_ == 0) return default_;
    while (i >= runEnd_) {
      ++run_;
      runEnd_ = run_ + 1 < count_ ? runEnd_ + runs_.lengths[run_] : std::numeric_limits<std::int32_t>::max();
    }
    return runs_.data[run_];
  }
  // Whether every position gets the same adjustments.
  bool OneRun() const { return count_ <= 1; }

private:
  const FlatRun<GlyphAdjustments>& runs_;
  const std::int32_t count_;
  GlyphAdjustments default_;
  std::int32_t run_ = 0;
  std::int32_t runEnd_ = 0;
};

bool IsPositiveZero(Real v) { return std::bit_cast<std::uint32_t>(v) == 0; }

// Adjustments whose every amount is +0 and that fix no advance: applied to
// a finite advance they change neither it nor an origin that is not -0 (and
// an origin that S, never -0, was added to is none).
bool LeavesAdvances(const GlyphAdjustments& a) {
  return !a.fixedAdvanceSet && !a.baseOnEm && IsPositiveZero(a.frontScale) && IsPositiveZero(a.backScale) &&
         IsPositiveZero(a.frontFixed) && IsPositiveZero(a.backFixed);
}

}  // namespace

void GlyphGeometry::WalkAdjustmentsAlong(const Point<Real>& start, const FlatRun<GlyphAdjustments>& adjustments,
                                         std::int32_t d, const FontGroupInfo& metrics, Real R) {
  // Every boundary is written in place, into an array sized once.
  const std::int32_t count = Origins.Length();
  Boundaries.Resize(count);
  const Real L = AlongLine(start, d);
  const Real E = MetricsEmSize(metrics)[0];
  const bool turned = !(R >= -kRealTolerance && R <= kRealTolerance);
  // Only a turned walk reads the rotation.
  const Matrix M = turned ? Matrix::MakeRotation(-R) : Matrix();
  const FontGroupInfo::Box firstBox = MetricsFirstBox(metrics);
  const Real H = d != 0 ? firstBox[3] - firstBox[2] : std::fabs(firstBox[1] - firstBox[0]);
  AdjustmentWalker walker(adjustments);
  Real S = 0;
  Point<Real>* const origins = Origins.Elements();
  Real* const boundaries = Boundaries.Elements();
  const GlyphAdjustments* seen = nullptr;
  bool leaves = false;
  // Each boundary is the largest so far: never before the one before it.
  Real previous = 0;
  std::int32_t i = 0;
  if (!turned && walker.OneRun() && LeavesAdvances(walker.At(0))) {
    // No glyph's advance changes: the walk only writes the boundaries, until
    // an advance that is not finite (which the adjustments would make NaN).
    Real Point<Real>::*const alongOf = d == 0 ? &Point<Real>::x : &Point<Real>::y;
    for (; i < count; ++i) {
      const Real a = i + 1 == count ? 0 : origins[i + 1].*alongOf - origins[i].*alongOf;
      if (!std::isfinite(a)) break;
      Real& along = origins[i].*alongOf;
      along += S;
      previous = std::max(previous, along - L);
      boundaries[i] = previous;
    }
  }
  for (; i < count; ++i) {
    const GlyphAdjustments& adjust = walker.At(i);
    if (&adjust != seen) {
      seen = &adjust;
      leaves = LeavesAdvances(adjust);
    }
    const bool last = i + 1 == count;
    const Real a = last ? 0 : AlongLine(origins[i + 1], d) - AlongLine(origins[i], d);
    Real& along = AlongLine(origins[i], d);
    along += S;
    previous = std::max(previous, along - L);
    boundaries[i] = previous;
    if (leaves && !turned && std::isfinite(a))
      continue;  // the advance and S stay, and the origin is no -0 after S was added
    Real advance = a;
    adjust.Apply(&advance, &along, E);
    S += advance - a;
    if (turned && !last) {
      const Point<Real> p1 = M.TransformPoint({advance, H});
      const Point<Real> p2 = M.TransformPoint({advance, -H});
      const Real w = std::max(std::fabs(p1.x), std::fabs(p2.x));
      const Real extra = w - advance;
      AlongLine(origins[i], d) += extra / 2;
      S += extra;
      Point<Real> pair{0, 0};
      AlongLine(pair, d) = advance;
      const Point<Real> c = GlyphCenter(d, pair, metrics);
      const Point<Real> turnedCentre = M.TransformPoint(c);
      origins[i].x += c.x - turnedCentre.x;
      origins[i].y += c.y - turnedCentre.y;
    }
  }
}

Point<Real> GlyphCenter(std::int32_t direction, const Point<Real>& advance, const FontGroupInfo& metrics) {
  const Real along = AlongLine(advance, direction == 0 ? 0 : 1);
  if (direction == 0) return {along / 2, MetricsSecondBox(metrics)[0] / 2};
  if (direction == 2) return {MetricsFirstExtent(metrics) / 2, along / 2};
  return {0, advance.y / 2};
}

void ApplyPathEffect(Matrix& matrix, const Point<Real>&, Real angle, const Point<Real>& point, const FontGroupInfo&,
                     const PathTextLayout& pathLayout, bool flipped) {
  const Real cosine = std::cos(Radians(angle));
  matrix = Matrix();
  const PathTypeData* data = pathLayout.GetPathTypeData();
  const std::int32_t effect = data ? data->effect : 0;
  switch (effect) {
    case 0:
      matrix.Rotate(angle);
      if (flipped) matrix.Rotate(-90);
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
      if (flipped) matrix.Rotate(-90);
      const Rectangle<Real> bounds = pathLayout.Path().GetBounds();
      const Real cy = (bounds.top + bounds.bottom) / 2;
      const Real cx = (bounds.left + bounds.right) / 2;
      Real g = Degrees(std::atan2(point.x - cx, point.y - cy)) - angle + 90;
      while (g > 180) g -= 360;
      while (g < -180) g += 360;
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
  if (count > 0) InsertElements(0, ids.Elements() + std::max(first, 0), count);
}

GlyphGeometry GlyphGeometry::CopyRange(std::int32_t first, std::int32_t end) const {
  GlyphGeometry out;
  first = std::max(first, 0);
  end = std::min(end, Length());
  for (std::int32_t i = first; i < end; ++i) out.Append((*this)[i]);
  for (std::int32_t i = first; i <= end && i < Boundaries.Length(); ++i) out.Boundaries.Append(Boundaries[i]);
  for (std::int32_t i = first; i <= end && i < Origins.Length(); ++i) out.Origins.Append(Origins[i]);
  if (Matrices.Length())
    for (std::int32_t i = first; i < end && i < Matrices.Length(); ++i) out.Matrices.Append(Matrices[i]);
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

// The engine's path: cubic Bezier segments for frame outlines, wrap paths
// and text on a path, with the geometric answers layout asks of it. A path
// parameter u = i + t names segment i at t in [0, 1]; n (the segment count)
// is the end. Reals compare within 0.005.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKMatrix.h"
#include "TXKStreamable.h"
#include "TXKTypes.h"

namespace TXK {

class Stream;

struct BezierSegment {
  Point<Real> p[4];

  // A straight segment is stored with its control points on its ends.
  static BezierSegment Line(Point<Real> a, Point<Real> b) { return BezierSegment{{a, a, b, b}}; }
  bool operator==(const BezierSegment& other) const;

  // t must lie in [0, 1] within 0.005, else TXK::UserException
  // ("TXKBezier", 857).
  static void CheckParameter(Real t);
  void Split(Real t, BezierSegment* first, BezierSegment* second) const;
  BezierSegment SubSegment(Real a, Real b) const;
  Point<Real> PointAt(Real t) const;
  // Taken at t clamped to [0.01, 0.99]; (1, 0) where the direction vanishes.
  Point<Real> TangentAt(Real t) const;
  // The caller's tolerance grown with the size of the coordinates.
  Real WorkingTolerance(Real tolerance) const;
  bool IsStraight() const;
  bool IsHorizontal() const;
  bool IsVertical() const;
  Rectangle<Real> ControlBounds() const;
  Rectangle<Real> ExactBounds() const;
  Real Length(Real workingTolerance) const;
  Real LengthTo(Real t, Real tolerance) const;
  // Within the working tolerance w of the length (halves measured as
  // lengths are, with 2 w).
  Real ParameterAtLength(Real length, Real workingTolerance) const;
};

// A crossing of a segment with an axis-parallel line: the other coordinate,
// the path parameter, and 1 when the searched coordinate rises through it.
struct BezierIntersection {
  Real coordinate;
  Real parameter;
  std::uint8_t direction;
};

// Depth 19 for precision 1 and above, one more per halving below it.
std::int32_t CrossingDepth(Real precision);
void CrossVertical(const BezierSegment& segment, Real x, Real precision, Real index, Array<BezierIntersection>& out);
void CrossHorizontal(const BezierSegment& segment, Real y, Real precision, Real index, Array<BezierIntersection>& out);
// Stable within 0.005: records whose coordinates are that close keep order.
void SortCrossings(Array<BezierIntersection>& crossings);
// The nearest point of the straight segment a-b: its parameter, clamped to
// [0, 1] (0 when a and b coincide), and the point.
Real NearestParameter(Point<Real> a, Point<Real> b, Point<Real> p);
Point<Real> PointAt(Point<Real> a, Point<Real> b, Real t);
Point<Real> NearestPoint(Point<Real> a, Point<Real> b, Point<Real> p);

// Up to 64 (length, parameter) answers, the most recent first.
template <class K, class V>
struct LRUNode {
  K key;
  V value;
  std::int32_t next;
};

class Bezier : public TXKAlloc::Object, public MStreamable {
public:
  static constexpr Real kDefaultTolerance = 1.0f / 64;
  static constexpr std::int32_t kCacheSize = 64;
  using LengthCache = StaticArray<LRUNode<Real, Real>, kCacheSize>;

  Bezier() = default;
  Bezier(const Bezier& other);
  explicit Bezier(const BezierSegment& segment);
  Bezier& operator=(const Bezier& other);

  void Stream(TXK::Stream& stream) override;
  virtual void InvalidateCaches();

  std::int32_t SegmentCount() const { return segments_.Length(); }
  const BezierSegment& Segment(std::int32_t i) const { return segments_[i]; }
  bool CloseSegmentAdded() const { return closeSegmentAdded_; }

  // Ignored while CloseSegmentAdded is set.
  void AppendSegment(const BezierSegment& segment);
  bool IsClosed() const;
  // true appends a straight closing segment and sets CloseSegmentAdded;
  // false removes that segment again. Only when the flag differs from
  // IsClosed.
  void SetClosed(bool closed);
  // On an open path, n is the straight extension past the end; on a closed
  // path the index wraps.
  BezierSegment SegmentAt(std::int32_t i) const;
  void Reverse();
  Bezier Transformed(const Matrix& matrix) const;
  bool operator==(const Bezier& other) const;
  bool operator!=(const Bezier& other) const { return !(*this == other); }
  bool IsRectangle() const;
  Rectangle<Real> GetBounds() const;

  // An empty path answers (0, 0), (0, 1) and 90 degrees.
  Point<Real> PointAt(Real u) const;
  Point<Real> TangentAt(Real u) const;
  Real AngleAt(Real u) const;

  Real LengthTo(Real u, Real tolerance = kDefaultTolerance) const;
  Real Length(Real tolerance = kDefaultTolerance) const {
    return LengthTo(static_cast<Real>(SegmentCount()), tolerance);
  }
  Real ParameterAtLength(Real length, Real tolerance = kDefaultTolerance) const;
  // Past the ends of an open path the point runs on straight along the
  // end's direction.
  void PointAndAngleAtLength(Real length, Point<Real>* point, Real* angle) const;
  Real NearestParameter(Point<Real> point, Real lowerBound, Real tolerance, Point<Real>* nearest) const;

  // Every crossing with the line x = v (y = v), segment by segment with the
  // segment index as parameter base and the list re-sorted by coordinate
  // after each; an open path also crosses its implicit closing side
  // (index n). A depth scale within 0.005 of 0 counts as 1.
  void VerticalCrossings(Real x, Real depthScale, Array<BezierIntersection>& out) const;
  void HorizontalCrossings(Real y, Real depthScale, Array<BezierIntersection>& out) const;

  // The path moved by the distance (outward for a positive one) by the
  // graphics manager; a copy for 0, for an empty path and on any failure.
  Bezier Offset(Real distance) const;

  // For tests: the number of cached length answers, and whether one for
  // the length is held (without touching the order).
  std::int32_t CachedLengths() const;
  bool HoldsCachedLength(Real length) const;

private:
  void Normalize(Real u, std::int32_t* i, Real* f) const;
  LengthCache& Cache() const;

  std::intptr_t reserved_[2] = {0, 0};
  StaticArray<BezierSegment, 1> segments_{64};
  bool closeSegmentAdded_ = false;
  mutable AutoPtr<LengthCache> cache_;
  mutable std::int32_t cacheHead_ = -1;
  mutable Real totalLength_ = 0;
  mutable bool totalValid_ = false;
};

}  // namespace TXK

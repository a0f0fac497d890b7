/*
 * Answers geometric questions about a path of cubic Bezier segments: position, direction, bounds,
 * arc length and its inverse, nearest point, and crossings with axis-parallel lines. Most answers
 * come from de Casteljau splitting: a segment is halved until its control polygon is simple enough
 * to answer directly. Path methods first turn a parameter u into a segment index and a local t
 * with Normalize and SegmentAt, then hand over to the segment. Lengths at the default tolerance
 * are remembered in mutable members, so even const queries write to the object, and code that
 * changes segments_ has to drop whatever no longer holds.
 */
#include "TXKBezier.h"

#include <algorithm>
#include <cmath>

#include "TXKException.h"
#include "TXKStream.h"
#include "TXKVirtualContainer.h"

namespace TXK {

namespace {

// Used for coordinates and for parameters alike, and absolute, not relative. Closeness does not
// carry over: 0 is close to 0.004 and 0.004 to 0.008, but 0 is not close to 0.008.
constexpr Real kTolerance = 0.005f;
constexpr Real kPi = 3.1415927f;
// Halvings of one segment in a length search, far past float resolution.
constexpr int kMaxHalvings = 40;

bool Close(Real a, Real b) { return std::fabs(a - b) <= kTolerance; }
bool Close(Point<Real> a, Point<Real> b) { return Close(a.x, b.x) && Close(a.y, b.y); }
Point<Real> Lerp(Point<Real> a, Point<Real> b, Real t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
Real Distance(Point<Real> a, Point<Real> b) { return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y)); }
Real Squared(Point<Real> a, Point<Real> b) { return (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y); }

// r must already hold a real point of the shape. Starting from an all-zero box would pull the
// origin into the result.
void Grow(Rectangle<Real>& r, Point<Real> p) {
  r.top = std::min(r.top, p.y);
  r.bottom = std::max(r.bottom, p.y);
  r.left = std::min(r.left, p.x);
  r.right = std::max(r.right, p.x);
}
bool Inside(const Rectangle<Real>& r, Point<Real> p) {
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// The roots in (0, 1) of the derivative of one coordinate.
int DerivativeRoots(Real c0, Real c1, Real c2, Real c3, Real roots[2]) {
  // The derivative is a t^2 + b t + c. For coordinates 0, 10, 10, 0 this gives a = 0, b = -60, c =
  // 30, so the one root is 0.5.
  const Real a = 3 * (-c0 + 3 * c1 - 3 * c2 + c3);
  const Real b = 6 * (c0 - 2 * c1 + c2);
  const Real c = 3 * (c1 - c0);
  Real found[2];
  int n = 0;
  // With a near 0 the quadratic formula would divide by almost nothing, so the derivative is
  // solved as a line. If b is 0 too, it is constant and there is no turning point to report.
  if (std::fabs(2 * a) <= kTolerance) {
    if (b != 0) found[n++] = -c / b;
  } else {
    const Real disc = b * b - 4 * a * c;
    if (disc >= 0) {
      const Real root = std::sqrt(disc);
      found[n++] = (-b + root) / (2 * a);
      if (root != 0) found[n++] = (-b - root) / (2 * a);
    }
  }
  int kept = 0;
  // Roots at or next to 0 and 1 are dropped because ExactBounds has already put both end points in
  // its box.
  for (int i = 0; i < n; ++i)
    if (found[i] > kTolerance && found[i] < 1 - kTolerance) roots[kept++] = found[i];
  return kept;
}

// The chord is never longer than the curve and the control polygon never shorter. Once the two
// differ by at most w, their mean is within w / 2 of the piece's true length. The allowance holds
// for each piece, not for the sum.
Real SegmentLength(const BezierSegment& s, Real w, int depth) {
  const Real chord = Distance(s.p[0], s.p[3]);
  const Real polygon = Distance(s.p[0], s.p[1]) + Distance(s.p[1], s.p[2]) + Distance(s.p[2], s.p[3]);
  if (polygon - chord > w && depth < kMaxHalvings) {
    BezierSegment a, b;
    s.Split(0.5f, &a, &b);
    return SegmentLength(a, w, depth + 1) + SegmentLength(b, w, depth + 1);
  }
  return (chord + polygon) / 2;
}

// Halves are measured as lengths are (twice the working tolerance w); the
// search stops once a half is within w of the length sought.
Real SegmentParameter(const BezierSegment& s, Real length, Real w, int depth) {
  BezierSegment a, b;
  s.Split(0.5f, &a, &b);
  const Real h = SegmentLength(a, 2 * w, 0);
  // Each return maps the answer of a half back to this segment: an inner 0.5 becomes 0.25 from the
  // first half and 0.75 from the second. For the second half, the length of the first is taken off
  // before going down.
  if (std::fabs(h - length) < w || depth >= kMaxHalvings) return 0.5f;
  if (length > h) return 0.5f + 0.5f * SegmentParameter(b, length - h, w, depth + 1);
  return 0.5f * SegmentParameter(a, length, w, depth + 1);
}

// Squared distance from p to a box: 0 inside.
Real BoxDistance(const Rectangle<Real>& r, Point<Real> p) {
  const Real dx = p.x < r.left ? r.left - p.x : p.x > r.right ? p.x - r.right : 0;
  const Real dy = p.y < r.top ? r.top - p.y : p.y > r.bottom ? p.y - r.bottom : 0;
  return dx * dx + dy * dy;
}

// Branch and bound: a curve stays inside the box of its control points, so the distance to that
// box is a lower limit for the half. A half whose limit is not below the best squared distance so
// far is skipped. best, bestT and bestPoint are shared by the whole recursion.
void NearestSearch(const BezierSegment& s, Point<Real> p, int depth, Real base, Real span, Real* best, Real* bestT,
                   Point<Real>* bestPoint) {
  if (depth <= 0) {
    // At the last level the chord stands in for the curve. The point is the nearest on that chord,
    // but the parameter is the start of the piece, so a depth of 3 gives parameters in steps of
    // 1/8.
    const Point<Real> q = NearestPoint(s.p[0], s.p[3], p);
    const Real d = Squared(q, p);
    if (d < *best) {
      *best = d;
      *bestT = base;
      *bestPoint = q;
    }
    return;
  }
  BezierSegment halves[2];
  s.Split(0.5f, &halves[0], &halves[1]);
  const Real d0 = BoxDistance(halves[0].ControlBounds(), p);
  const Real d1 = BoxDistance(halves[1].ControlBounds(), p);
  // The half with the nearer box goes first: it is likely to lower best early, and then the other
  // half can often be skipped.
  const int first = d1 < d0 ? 1 : 0;
  for (int k = 0; k < 2; ++k) {
    const int h = k == 0 ? first : 1 - first;
    if ((h == 0 ? d0 : d1) < *best)
      NearestSearch(halves[h], p, depth - 1, base + (h == 0 ? 0 : span / 2), span / 2, best, bestT, bestPoint);
  }
}

}  // namespace

// ---- segments

bool BezierSegment::operator==(const BezierSegment& other) const {
  for (int i = 0; i < 4; ++i)
    if (!Close(p[i], other.p[i])) return false;
  return true;
}

void BezierSegment::CheckParameter(Real t) {
  // Written as a negated range test so that NaN, which fails both comparisons, throws as well.
  if (!(t >= -kTolerance && t <= 1 + kTolerance)) throw UserException("TXKBezier", 857);
}

// Either output may be null. Both halves share the very same point s, so they join without a gap.
void BezierSegment::Split(Real t, BezierSegment* first, BezierSegment* second) const {
  CheckParameter(t);
  const Point<Real> q0 = Lerp(p[0], p[1], t), q1 = Lerp(p[1], p[2], t), q2 = Lerp(p[2], p[3], t);
  const Point<Real> r0 = Lerp(q0, q1, t), r1 = Lerp(q1, q2, t);
  const Point<Real> s = Lerp(r0, r1, t);
  // The end points are copied before an output is written, so first or second may point to this
  // segment.
  const Point<Real> p0 = p[0], p3 = p[3];
  if (first) *first = BezierSegment{{p0, q0, r0, s}};
  if (second) *second = BezierSegment{{s, r1, q2, p3}};
}

BezierSegment BezierSegment::SubSegment(Real a, Real b) const {
  CheckParameter(a);
  CheckParameter(b);
  BezierSegment tail;
  Split(a, nullptr, &tail);
  BezierSegment out;
  // b is given on the whole segment and has to be rescaled to the tail that starts at a: for a =
  // 0.25 and b = 0.75, t is 0.5 / 0.75, about 0.667. With a near 1 the division would break down,
  // so t is 0 and the result shrinks to a point, as it also does when b lies before a.
  const Real t = Close(a, 1) ? 0 : std::clamp((b - a) / (1 - a), Real(0), Real(1));
  tail.Split(t, &out, nullptr);
  return out;
}

Point<Real> BezierSegment::PointAt(Real t) const {
  BezierSegment first;
  Split(t, &first, nullptr);
  return first.p[3];
}

Point<Real> BezierSegment::TangentAt(Real t) const {
  CheckParameter(t);
  // A segment made by Line has its control points on its ends, so its derivative is zero at
  // exactly 0 and 1. Staying a little inside gives the direction of the line there.
  t = std::clamp(t, 0.01f, 0.99f);
  const Point<Real> q0 = Lerp(p[0], p[1], t), q1 = Lerp(p[1], p[2], t), q2 = Lerp(p[2], p[3], t);
  const Point<Real> r0 = Lerp(q0, q1, t), r1 = Lerp(q1, q2, t);
  if (Close(r0, r1)) return {1, 0};
  // This is a third of the derivative, not a unit vector. Use it for direction only.
  return {r1.x - r0.x, r1.y - r0.y};
}

Real BezierSegment::WorkingTolerance(Real tolerance) const {
  Real w = tolerance;
  // Float steps widen as coordinates grow, so a fixed tolerance would get too fine far from the
  // origin. The default 1/64 holds up to coordinates of 10000; at 20000 the result is 0.03125.
  for (const Point<Real>& q : p) w = std::max({w, std::fabs(q.x) / 640000, std::fabs(q.y) / 640000});
  return w;
}

bool BezierSegment::IsStraight() const {
  const Real ex = p[3].x - p[0].x, ey = p[3].y - p[0].y;
  // The cross products are zero when both control points lie on the line through the ends. They
  // may still lie beyond the ends. The limit is not scaled: with a chord 10 long, a control point
  // 0.01 off the line gives 0.1 and fails.
  const Real c1 = (p[1].x - p[0].x) * ey - (p[1].y - p[0].y) * ex;
  const Real c2 = (p[2].x - p[3].x) * ey - (p[2].y - p[3].y) * ex;
  return std::fabs(c1) < 1.1920929e-7f && std::fabs(c2) < 1.1920929e-7f;
}

// These two look at the end points alone, so a bulging curve can pass. IsRectangle tests
// IsStraight first for that reason.
bool BezierSegment::IsHorizontal() const { return Close(p[0].y, p[3].y); }
bool BezierSegment::IsVertical() const { return Close(p[0].x, p[3].x); }

// Contains the curve but may be larger than it. It costs no root finding, which is why
// NearestSearch uses it as its limit.
Rectangle<Real> BezierSegment::ControlBounds() const {
  Rectangle<Real> r{p[0].y, p[0].y, p[0].x, p[0].x};
  for (int i = 1; i < 4; ++i) Grow(r, p[i]);
  return r;
}

// A coordinate is extreme either at an end or where its derivative is zero, so x and y are solved
// separately. For y values 0, 10, 10, 0 the root 0.5 gives a top value of 7.5, where the control
// box reaches 10.
Rectangle<Real> BezierSegment::ExactBounds() const {
  Rectangle<Real> r{p[0].y, p[0].y, p[0].x, p[0].x};
  Grow(r, p[3]);
  Real roots[2];
  int n = DerivativeRoots(p[0].x, p[1].x, p[2].x, p[3].x, roots);
  for (int i = 0; i < n; ++i) Grow(r, PointAt(roots[i]));
  n = DerivativeRoots(p[0].y, p[1].y, p[2].y, p[3].y, roots);
  for (int i = 0; i < n; ++i) Grow(r, PointAt(roots[i]));
  return r;
}

Real BezierSegment::Length(Real workingTolerance) const { return SegmentLength(*this, workingTolerance, 0); }

Real BezierSegment::LengthTo(Real t, Real tolerance) const {
  // The tolerance comes from the whole segment, not from the part before t, and is doubled as in
  // Bezier::ParameterAtLength. Both directions therefore measure alike and can undo each other.
  const Real w = 2 * WorkingTolerance(tolerance);
  BezierSegment first;
  Split(std::clamp(t, Real(0), Real(1)), &first, nullptr);
  return first.Length(w);
}

Real BezierSegment::ParameterAtLength(Real length, Real workingTolerance) const {
  return SegmentParameter(*this, length, workingTolerance, 0);
}

// ---- crossings

std::int32_t CrossingDepth(Real precision) {
  // The depth serves both as the limit of halvings in Search and as the number of steps in Bisect.
  // A precision of 0.25 doubles twice to reach 1 and gives 21.
  std::int32_t depth = 19;
  // Zero, negative and NaN values all fail the comparison and count as 1. Zero would otherwise
  // never grow to 1 in the loop.
  if (!(precision > kTolerance)) precision = 1;
  while (precision < 1 - kTolerance) {
    precision *= 2;
    ++depth;
  }
  return depth;
}

namespace {

struct Found {
  Real t;
  std::uint8_t direction;
};

void Halve(const Real c[4], Real a[4], Real b[4]) {
  const Real m01 = (c[0] + c[1]) / 2, m12 = (c[1] + c[2]) / 2, m23 = (c[2] + c[3]) / 2;
  const Real m012 = (m01 + m12) / 2, m123 = (m12 + m23) / 2, mid = (m012 + m123) / 2;
  const Real first[4] = {c[0], m01, m012, mid}, second[4] = {mid, m123, m23, c[3]};
  for (int i = 0; i < 4; ++i) {
    a[i] = first[i];
    b[i] = second[i];
  }
}

// The cubic must start at or below v and end above it, crossing once; Search reverses falling
// pieces to ensure this. The returned t is the lower edge of the last interval. For an even rise
// from 0 to 10 and v = 6, four steps give 0.5, 0.5, 0.5 and 0.5625.
Real Bisect(const Real cubic[4], Real v, std::int32_t n) {
  Real c[4] = {cubic[0], cubic[1], cubic[2], cubic[3]};
  Real t = 0, step = 1;
  for (std::int32_t i = 0; i < n; ++i) {
    step /= 2;
    Real a[4], b[4];
    Halve(c, a, b);
    if (v - a[3] > kTolerance) {
      t += step;
      std::copy(b, b + 4, c);
    } else {
      std::copy(a, a + 4, c);
    }
  }
  return t;
}

// A cubic crosses v at most as often as its control values change sides, and the two counts differ
// by an even number. No change therefore means no crossing, one change means exactly one, and more
// than one is settled by halving. For 0, 10, 10, 0 and v = 9 there are two changes, but both
// halves end at 7.5 and show none: the curve never reaches 9.
void Search(const Real c[4], Real v, Real t0, Real t1, std::int32_t depth, std::int32_t bisections, Array<Found>& out) {
  // A value equal to v, or up to 0.005 above it, counts as below. A curve that merely touches the
  // line from below thus yields no crossing.
  auto above = [v](Real x) { return x - v > kTolerance; };
  int changes = 0;
  for (int i = 0; i < 3; ++i) changes += above(c[i]) != above(c[i + 1]);
  if (changes == 0) return;
  const bool rising = !above(c[0]);
  if (changes == 1) {
    if (rising) {
      out.Append(Found{t0 + (t1 - t0) * Bisect(c, v, bisections), 1});
    } else {
      // Bisect needs a rising cubic, so the values are reversed and the result is measured back
      // from t1. Between 0.5 and 1, a result of 0.25 means 1 - 0.5 * 0.25 = 0.875.
      const Real reversed[4] = {c[3], c[2], c[1], c[0]};
      out.Append(Found{t1 - (t1 - t0) * Bisect(reversed, v, bisections), 0});
    }
    return;
  }
  if (depth > 0) {
    Real a[4], b[4];
    Halve(c, a, b);
    const Real mid = (t0 + t1) / 2;
    Search(a, v, t0, mid, depth - 1, bisections, out);
    Search(b, v, mid, t1, depth - 1, bisections, out);
    return;
  }
  // When the depth is used up, crossings too close to separate are reduced to their net effect: an
  // odd number counts as one at t0, an even number cancels out.
  if (changes % 2 == 1) out.Append(Found{t0, static_cast<std::uint8_t>(rising ? 1 : 0)});
}

Real Casteljau(const Real c[4], Real t) {
  const Real a = c[0] + (c[1] - c[0]) * t, b = c[1] + (c[2] - c[1]) * t, d = c[2] + (c[3] - c[2]) * t;
  const Real e = a + (b - a) * t, f = b + (d - b) * t;
  return e + (f - e) * t;
}

void Cross(const Real searched[4], const Real other[4], Real value, Real precision, Real index,
           Array<BezierIntersection>& out) {
  const std::int32_t depth = CrossingDepth(precision);
  Array<Found> found;
  Search(searched, value, 0, 1, depth, depth, found);
  for (std::int32_t i = 0; i < found.Length(); ++i)
    out.Append(BezierIntersection{Casteljau(other, found[i].t), index + found[i].t, found[i].direction});
  // Sorts the whole list, including records that earlier calls left in out. Callers can thus
  // collect crossings of several segments in one array.
  if (found.Length() > 0) SortCrossings(out);
}

}  // namespace

// Here x is searched and y reported; CrossHorizontal swaps the two roles. index is added to each
// parameter to make it a path parameter.
void CrossVertical(const BezierSegment& s, Real x, Real precision, Real index, Array<BezierIntersection>& out) {
  const Real xs[4] = {s.p[0].x, s.p[1].x, s.p[2].x, s.p[3].x}, ys[4] = {s.p[0].y, s.p[1].y, s.p[2].y, s.p[3].y};
  Cross(xs, ys, x, precision, index, out);
}

void CrossHorizontal(const BezierSegment& s, Real y, Real precision, Real index, Array<BezierIntersection>& out) {
  const Real xs[4] = {s.p[0].x, s.p[1].x, s.p[2].x, s.p[3].x}, ys[4] = {s.p[0].y, s.p[1].y, s.p[2].y, s.p[3].y};
  Cross(ys, xs, y, precision, index, out);
}

void SortCrossings(Array<BezierIntersection>& c) {
  // Only neighbours out of order by more than the tolerance are swapped. Such a comparison is no
  // valid ordering for std::sort, because closeness does not carry over from one pair to the next.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (std::int32_t i = 0; i + 1 < c.Length(); ++i) {
      if (c[i].coordinate - c[i + 1].coordinate > kTolerance) {
        std::swap(c[i], c[i + 1]);
        swapped = true;
      }
    }
  }
}

Real NearestParameter(Point<Real> a, Point<Real> b, Point<Real> p) {
  if (Close(a, b)) return 0;
  // Projects p onto the line through a and b. For a = (0, 0), b = (10, 0) and p = (3, 4) it gives
  // 30 / 100 = 0.3. The test above keeps the divisor from being zero.
  const Real t = ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / Squared(a, b);
  return std::clamp(t, Real(0), Real(1));
}

Point<Real> PointAt(Point<Real> a, Point<Real> b, Real t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; }

Point<Real> NearestPoint(Point<Real> a, Point<Real> b, Point<Real> p) {
  return PointAt(a, b, NearestParameter(a, b, p));
}

// ---- the path

Bezier::Bezier(const Bezier& other) : MStreamable(other), segments_(8), closeSegmentAdded_(other.closeSegmentAdded_) {
  // Cached lengths are not taken over; the copy starts with none and builds its own on demand.
  segments_ = other.segments_;
}

Bezier::Bezier(const BezierSegment& segment) { segments_.Append(segment); }

Bezier& Bezier::operator=(const Bezier& other) {
  if (this != &other) {
    segments_ = other.segments_;
    closeSegmentAdded_ = other.closeSegmentAdded_;
    InvalidateCaches();
  }
  return *this;
}

// cacheHead_ is an index into the cache array, so both must be reset together. totalLength_ may
// keep its old value because it is read only while totalValid_ is set.
void Bezier::InvalidateCaches() {
  cache_ = AutoPtr<LengthCache>();
  cacheHead_ = -1;
  totalValid_ = false;
}

void Bezier::AppendSegment(const BezierSegment& segment) {
  if (closeSegmentAdded_) return;
  segments_.Append(segment);
  // The cached lengths up to earlier parameters stay true.
  totalValid_ = false;
}

bool Bezier::IsClosed() const {
  const std::int32_t n = SegmentCount();
  // Closedness is read from the end points, not from closeSegmentAdded_. A path whose ends happen
  // to meet is closed although no segment was added.
  return n > 0 && Close(segments_[0].p[0], segments_[n - 1].p[3]);
}

void Bezier::SetClosed(bool closed) {
  if (closed == IsClosed()) return;
  if (closed) {
    const std::int32_t n = SegmentCount();
    if (n == 0) return;
    segments_.Append(BezierSegment::Line(segments_[n - 1].p[3], segments_[0].p[0]));
    closeSegmentAdded_ = true;
  } else if (closeSegmentAdded_) {
    segments_.RemoveRange(SegmentCount() - 1, SegmentCount());
    closeSegmentAdded_ = false;
  }
  InvalidateCaches();
}

// The path must hold at least one segment. PointAt, TangentAt and LengthTo return early for an
// empty path before they get here.
BezierSegment Bezier::SegmentAt(std::int32_t i) const {
  const std::int32_t n = SegmentCount();
  if (IsClosed()) {
    i %= n;
    // The C++ remainder keeps the sign: with 4 segments, index -1 stays -1 and becomes 3 here.
    if (i < 0) i += n;
    return segments_[i];
  }
  if (i >= n) {
    const Point<Real> last = segments_[n - 1].p[3];
    // A straight last segment keeps its control point on its end: the
    // extension then follows the segment's own direction.
    Point<Real> control = segments_[n - 1].p[2];
    for (int k = 1; k >= 0 && Close(control, last); --k) control = segments_[n - 1].p[k];
    // Mirrors the control point about the end. A straight segment from (0, 0) to (10, 0) is
    // continued to (20, 0), as long as itself.
    const Point<Real> beyond{last.x + (last.x - control.x), last.y + (last.y - control.y)};
    return BezierSegment::Line(last, beyond);
  }
  return segments_[std::max(i, 0)];
}

void Bezier::Reverse() {
  const bool added = closeSegmentAdded_;
  // closeSegmentAdded_ refers to the last segment. If the added segment were reversed with the
  // others it would come first, and a later SetClosed(false) would remove a real one.
  if (added) SetClosed(false);
  const std::int32_t n = SegmentCount();
  for (std::int32_t i = 0; i < n / 2; ++i) std::swap(segments_[i], segments_[n - 1 - i]);
  for (std::int32_t i = 0; i < n; ++i) {
    BezierSegment& s = segments_[i];
    std::swap(s.p[0], s.p[3]);
    std::swap(s.p[1], s.p[2]);
  }
  if (added) SetClosed(true);
  InvalidateCaches();
}

Bezier Bezier::Transformed(const Matrix& matrix) const {
  Bezier out;
  const bool closed = IsClosed();
  for (std::int32_t i = 0; i < SegmentCount(); ++i) {
    BezierSegment s = segments_[i];
    for (Point<Real>& q : s.p) q = matrix.TransformPoint(q);
    out.segments_.Append(s);
  }
  // Rounding can send two ends that were merely close to points further apart. Setting the end
  // exactly on the start keeps the result closed.
  if (closed && out.SegmentCount() > 0) out.segments_[out.SegmentCount() - 1].p[3] = out.segments_[0].p[0];
  out.closeSegmentAdded_ = closeSegmentAdded_;
  return out;
}

bool Bezier::operator==(const Bezier& other) const {
  // Compares segments index by index: the same outline started at another corner, or run the other
  // way, is unequal. closeSegmentAdded_ plays no part.
  if (this == &other) return true;
  if (SegmentCount() != other.SegmentCount()) return false;
  for (std::int32_t i = 0; i < SegmentCount(); ++i)
    if (!(segments_[i] == other.segments_[i])) return false;
  return true;
}

bool Bezier::IsRectangle() const {
  if (!IsClosed() || SegmentCount() != 4) return false;
  for (std::int32_t i = 0; i < 4; ++i)
    if (!segments_[i].IsStraight()) return false;
  // Opposite sides must run in opposite directions, such as x from 0 to 10 along one and 10 to 0
  // along the other. Only sides parallel to the axes pass, so a rectangle turned by 45 degrees is
  // refused.
  auto pair = [](const BezierSegment& a, const BezierSegment& b) {
    if (a.IsHorizontal() && b.IsHorizontal()) return Close(a.p[0].x, b.p[3].x) && Close(a.p[3].x, b.p[0].x);
    if (a.IsVertical() && b.IsVertical()) return Close(a.p[0].y, b.p[3].y) && Close(a.p[3].y, b.p[0].y);
    return false;
  };
  return pair(segments_[0], segments_[2]) && pair(segments_[1], segments_[3]);
}

Rectangle<Real> Bezier::GetBounds() const {
  const std::int32_t n = SegmentCount();
  if (n == 0) return {0, 0, 0, 0};
  const Point<Real> start = segments_[0].p[0];
  Rectangle<Real> r{start.y, start.y, start.x, start.x};
  // Only end points are added after the first start, which relies on each segment beginning where
  // the one before it ends. AppendSegment does not check that.
  for (std::int32_t i = 0; i < n; ++i) Grow(r, segments_[i].p[3]);
  for (std::int32_t i = 0; i < n; ++i) {
    const BezierSegment& s = segments_[i];
    // With both control points inside the box, the curve cannot leave it, so the root finding can
    // be skipped.
    if (Inside(r, s.p[1]) && Inside(r, s.p[2])) continue;
    const Rectangle<Real> exact = s.ExactBounds();
    Grow(r, {exact.left, exact.top});
    Grow(r, {exact.right, exact.bottom});
  }
  return r;
}

// Splits u into a segment index and a fraction; the path must not be empty. On an open path u may
// run one segment past the end, through the straight extension: with 3 segments, u = 4 gives index
// 3 and fraction 1.
void Bezier::Normalize(Real u, std::int32_t* i, Real* f) const {
  const std::int32_t n = SegmentCount();
  const bool closed = IsClosed();
  if (!closed) u = std::clamp(u, Real(0), static_cast<Real>(n + 1));
  // A parameter just below a segment end stays in that segment: rounding it
  // up to the next segment's start would move lengths by up to 0.005 of a
  // segment, so ParameterAtLength could not be inverted by LengthTo.
  std::int32_t whole = static_cast<std::int32_t>(std::floor(u));
  Real part = std::clamp(u - static_cast<Real>(whole), Real(0), Real(1));
  if (closed) {
    whole %= n;
    while (whole < 0) whole += n;
  } else if (whole > n) {
    whole = n;
    part = 1;
  }
  // Keeps the end of a closed path apart from its start. With 4 segments u = 4 gives index 4, so
  // LengthTo adds up all segments, while u = 0 gives index 0 and length 0.
  if (whole == 0 && part == 0 && u != 0) whole = n;
  *i = whole;
  *f = part;
}

Point<Real> Bezier::PointAt(Real u) const {
  if (SegmentCount() == 0) return {0, 0};
  std::int32_t i;
  Real f;
  Normalize(u, &i, &f);
  return SegmentAt(i).PointAt(f);
}

Point<Real> Bezier::TangentAt(Real u) const {
  const std::int32_t n = SegmentCount();
  if (n == 0) return {0, 1};
  if (IsClosed()) {
    while (u < 0) u += static_cast<Real>(n);
    while (u > static_cast<Real>(n)) u -= static_cast<Real>(n);
  }
  std::int32_t i;
  Real f;
  Normalize(u, &i, &f);
  // The end of a path keeps its last segment's direction (on an open path
  // the extension past it may be a point).
  if (i == n && f == 0) {
    i = n - 1;
    f = 1;
  }
  return SegmentAt(i).TangentAt(f);
}

Real Bezier::AngleAt(Real u) const {
  const Point<Real> t = TangentAt(u);
  return std::atan2(t.y, t.x) * 180.0f / kPi;
}

Real Bezier::LengthTo(Real u, Real tolerance) const {
  const std::int32_t n = SegmentCount();
  if (n == 0) return u;
  Real offset = 0;
  // Whole rounds are counted separately. With 4 segments and a total of 100, u = 9 becomes 1 with
  // an offset of 200, and u = -1 becomes 3 with an offset of -100. Length asks for u = n, which
  // does not enter this block, so the recursion ends.
  if (IsClosed() && (u < 0 || u > static_cast<Real>(n))) {
    const Real total = Length(tolerance);
    while (u > static_cast<Real>(n)) {
      u -= static_cast<Real>(n);
      offset += total;
    }
    while (u < 0) {
      u += static_cast<Real>(n);
      offset -= total;
    }
  }
  // Only the full length at the default tolerance is remembered, since totalValid_ has no record
  // of which tolerance was used.
  const bool wholePath = u == static_cast<Real>(n) && tolerance == kDefaultTolerance;
  if (wholePath && totalValid_) return offset + totalLength_;
  std::int32_t i;
  Real f;
  Normalize(u, &i, &f);
  Real sum = 0;
  for (std::int32_t k = 0; k < std::min(i, n); ++k)
    sum += segments_[k].Length(2 * segments_[k].WorkingTolerance(tolerance));
  // On an open path the index can be n here; SegmentAt then supplies the extension, and its length
  // is counted too.
  if (f > 0) sum += SegmentAt(i).LengthTo(f, tolerance);
  if (wholePath) {
    totalLength_ = sum;
    totalValid_ = true;
  }
  return offset + sum;
}

// Entries stay where they are in the array; the order of use lives only in cacheHead_ and the next
// indices, with -1 at the end.
Bezier::LengthCache& Bezier::Cache() const {
  if (!cache_) {
    cache_ = AutoPtr<LengthCache>(new LengthCache(8, true));
    cacheHead_ = -1;
  }
  return *cache_;
}

std::int32_t Bezier::CachedLengths() const { return cache_ ? cache_->Length() : 0; }

bool Bezier::HoldsCachedLength(Real length) const {
  for (std::int32_t e = cache_ ? cacheHead_ : -1; e >= 0; e = (*cache_)[e].next)
    if (Close((*cache_)[e].key, length)) return true;
  return false;
}

Real Bezier::ParameterAtLength(Real d, Real tolerance) const {
  const std::int32_t n = SegmentCount();
  if (n == 0) return 0;
  const bool closed = IsClosed();
  Real base = 0;
  if (!closed && d < 0) return 0;
  if (closed) {
    const Real total = Length();
    // A closed path of zero length would never leave the loops below. Otherwise d is brought into
    // one round: with 4 segments and a total of 100, d = 250 becomes 50 and base 8.
    if (total > 0) {
      while (d > total) {
        d -= total;
        base += static_cast<Real>(n);
      }
      while (d < 0) {
        d += total;
        base -= static_cast<Real>(n);
      }
    }
  }
  // The key holds no tolerance, so only answers for the default one may be stored or looked up.
  const bool cached = tolerance == kDefaultTolerance;
  if (cached) {
    LengthCache& cache = Cache();
    for (std::int32_t e = cacheHead_, previous = -1; e >= 0; previous = e, e = cache[e].next) {
      if (!Close(cache[e].key, d)) continue;
      // A hit that is not already at the front is unlinked and put there. base is added after the
      // lookup, so one entry serves every round of a closed path.
      if (previous >= 0) {
        cache[previous].next = cache[e].next;
        cache[e].next = cacheHead_;
        cacheHead_ = e;
      }
      return base + cache[e].value;
    }
  }
  // d is used up by the loop below, so the length asked for is kept for the cache.
  const Real key = d;
  Real answer = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const BezierSegment& s = segments_[i];
    const Real w = s.WorkingTolerance(tolerance);
    const Real length = s.Length(2 * w);
    if (d + tolerance < length) {
      answer += s.ParameterAtLength(d, w);
      break;
    }
    answer += 1;
    // A remainder below the tolerance ends at the joint and does not step into the next segment.
    // With two segments of length 10, both 9.99 and 10.01 answer exactly 1.
    if (d - length < tolerance) break;
    d -= length;
  }
  if (cached) {
    LengthCache& cache = Cache();
    if (cache.Length() < kCacheSize) {
      cache.Append(LRUNode<Real, Real>{key, answer, cacheHead_});
      cacheHead_ = cache.Length() - 1;
    } else {
      // The least recently used entry, the last of the list, moves to the front.
      std::int32_t previous = -1, e = cacheHead_;
      while (cache[e].next >= 0) {
        previous = e;
        e = cache[e].next;
      }
      cache[e].key = key;
      cache[e].value = answer;
      if (previous >= 0) {
        // The entry before the reused one becomes the new end of the list. Without this the list
        // would loop back on itself.
        cache[previous].next = -1;
        cache[e].next = cacheHead_;
        cacheHead_ = e;
      }
    }
  }
  if (!closed) answer = std::clamp(answer, Real(0), static_cast<Real>(n + 1));
  return base + answer;
}

void Bezier::PointAndAngleAtLength(Real d, Point<Real>* point, Real* angle) const {
  const std::int32_t n = SegmentCount();
  Real u, over = 0;
  const bool closed = IsClosed();
  if (closed) {
    u = ParameterAtLength(d);
  } else {
    const Real total = Length();
    if (d > total) {
      u = static_cast<Real>(n);
      over = d - total;
    } else if (d < 0) {
      u = 0;
      // Negative, so the point moves backwards from the start along the start's direction. For an
      // empty path the angle is 90 degrees, and a distance of 5 ends near (0, 5).
      over = d;
    } else {
      u = ParameterAtLength(std::clamp(d, Real(0), total));
    }
  }
  Point<Real> p = PointAt(u);
  const Real a = AngleAt(u);
  if (!closed && over != 0) {
    const Real radians = a * kPi / 180.0f;
    p.x += over * std::cos(radians);
    p.y += over * std::sin(radians);
  }
  *point = p;
  *angle = a;
}

Real Bezier::NearestParameter(Point<Real> point, Real lowerBound, Real tolerance, Point<Real>* nearest) const {
  const std::int32_t n = SegmentCount();
  // Compared with squared distances. An empty path never improves on it and returns parameter 0
  // and the point (0, 0).
  Real best = 3.4028235e37f;
  Real bestT = 0;
  Point<Real> bestPoint{0, 0};
  for (std::int32_t i = 0; i < n; ++i) {
    const BezierSegment& s = segments_[i];
    const Real w = s.WorkingTolerance(tolerance);
    const Real legs = std::max({Distance(s.p[0], s.p[1]), Distance(s.p[1], s.p[2]), Distance(s.p[2], s.p[3])});
    const Real ratio = 3 * legs / (16 * w);
    // Longer control legs need more halvings before a chord is close enough to the curve. Legs of
    // 100 with w = 1/64 give a ratio of 1200 and a depth of 11. A tiny ratio skips log2, which has
    // no finite value at 0.
    const int depth = ratio <= kTolerance ? 0 : std::max(0, static_cast<int>(std::ceil(std::log2(ratio))));
    Real before = best;
    Real t = 0;
    NearestSearch(s, point, depth, 0, 1, &best, &t, &bestPoint);
    // best is carried from segment to segment, so later ones are searched only where they can do
    // better, and a tie keeps the earlier segment.
    if (best < before) bestT = static_cast<Real>(i) + t;
  }
  // On a closed path the answer is raised by whole rounds until it reaches lowerBound: with 4
  // segments, 0.5 and a bound of 6 give 8.5. An open path ignores the bound.
  if (IsClosed()) {
    while (bestT < lowerBound) bestT += static_cast<Real>(n);
  } else {
    bestT = std::clamp(bestT, Real(0), static_cast<Real>(n + 1));
  }
  if (nearest) *nearest = bestPoint;
  return bestT;
}

// ---- streaming: "Points" as a view of the segments, eight reals each

namespace {

// Presents the segments as one flat row of reals without copying them. Position 13 is segment 1,
// point 2, y, because 13 % 8 is 5 and odd positions are y.
class PointsIterator : public VirtualIterator<Real> {
public:
  explicit PointsIterator(StaticArray<BezierSegment, 1>* segments) : segments_(segments) {}
  bool More() const override { return k_ < 8 * segments_->Length(); }
  // The cycle includes the position past the end, so one more step from there returns to the first
  // real.
  void Next() override { k_ = (k_ + 1) % (8 * segments_->Length() + 1); }
  const Real& Current() const override { return Slot(k_); }
  Real& CurrentForWrite() override {
    // The first write past the end adds a segment, and the next seven positions then fall inside
    // it. The append has to come before Slot, which indexes the array.
    if (k_ >= 8 * segments_->Length()) segments_->Append(BezierSegment{});
    return Slot(k_);
  }
  // Overwrites the current position, shifts nothing and does not advance.
  void Insert(const Real& value) override { CurrentForWrite() = value; }
  void InsertHandle(AutoPtr<Real> handle) override {
    if (handle) Insert(*handle);
  }
  void ToEnd() override { k_ = 8 * segments_->Length(); }

private:
  Real& Slot(std::int32_t k) const {
    BezierSegment& s = (*segments_)[k / 8];
    Point<Real>& q = s.p[(k % 8) / 2];
    return k % 2 == 0 ? q.x : q.y;
  }
  StaticArray<BezierSegment, 1>* segments_;
  std::int32_t k_ = 0;
};

class PointsContainer : public VirtualContainer<Real> {
public:
  explicit PointsContainer(StaticArray<BezierSegment, 1>* segments) : segments_(segments) {}
  AutoPtr<VirtualIterator<Real>> NewIterator() override {
    return AutoPtr<VirtualIterator<Real>>(new PointsIterator(segments_));
  }
  void Clear(std::int32_t keepStorage) override {
    if (keepStorage == 1)
      segments_->Resize(0);
    else
      segments_->RemoveAll();
  }

private:
  StaticArray<BezierSegment, 1>* segments_;
};

}  // namespace

void Bezier::Stream(TXK::Stream& stream) {
  if (stream.mode != 2) {
    RealContainer points(new PointsContainer(&segments_));
    stream.StreamRealContainer(points, StreamKey{"Points", 0, 2});
  }
  stream.StreamBoolWithDefault(&closeSegmentAdded_, StreamKey{"CloseSegmentAdded", 1, 2}, false);
  // Streaming may have replaced the segments through the view, so every remembered length is
  // dropped, whatever the mode.
  InvalidateCaches();
}

}  // namespace TXK

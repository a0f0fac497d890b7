/*
 * Finds where a compound path crosses a vertical or horizontal line and turns the crossings into
 * alternating enter and leave marks under the fill rule. Crossings of the member paths are first
 * gathered into one sorted work array, then filtered into the caller's output. Bounds, copying,
 * transformation and streaming of the path set are here too, along with the wrap path built on it.
 */
#include "TXKCompoundPath.h"

#include "TXKFactory.h"

namespace TXK {

namespace {

// A depth scale close to 0 is replaced by 1, so the crossing routines do not get a precision of
// about zero.
Real Scale(Real depthScale) { return RealsClose(depthScale, 0) ? 1.0f : depthScale; }

void AddCrossings(const Bezier& path, bool vertical, Real v, Real depthScale, Array<BezierIntersection>& out) {
  const Real precision = Scale(depthScale);
  const std::int32_t n = path.SegmentCount();
  auto cross = [&](const BezierSegment& s, Real index) {
    if (vertical)
      CrossVertical(s, v, precision, index, out);
    else
      CrossHorizontal(s, v, precision, index, out);
    // Sorting after each segment keeps the whole array in order, including crossings that earlier
    // paths left in it. Filter depends on that order.
    SortCrossings(out);
  };
  for (std::int32_t i = 0; i < n; ++i) cross(path.Segment(i), static_cast<Real>(i));
  // An open path is treated as closed for filling: a straight segment runs from its last point
  // back to its first, with the control points placed on the ends. With three segments, numbered 0
  // to 2, the added one gets index 3.
  if (n > 0 && !path.IsClosed()) {
    const Point<Real> last = path.Segment(n - 1).p[3];
    const Point<Real> first = path.Segment(0).p[0];
    cross(BezierSegment{{last, last, first, first}}, static_cast<Real>(n));
  }
}

}  // namespace

void Bezier::VerticalCrossings(Real x, Real depthScale, Array<BezierIntersection>& out) const {
  AddCrossings(*this, true, x, depthScale, out);
}

void Bezier::HorizontalCrossings(Real y, Real depthScale, Array<BezierIntersection>& out) const {
  AddCrossings(*this, false, y, depthScale, out);
}

CompoundPath::CompoundPath(const CompoundPath& other)
    : TXKAlloc::Object(), MStreamable(other), useNonZeroFillRule(other.useNonZeroFillRule) {
  paths = other.paths;
}

CompoundPath& CompoundPath::operator=(const CompoundPath& other) {
  if (this != &other) {
    paths = other.paths;
    useNonZeroFillRule = other.useNonZeroFillRule;
  }
  return *this;
}

void CompoundPath::Stream(TXK::Stream& stream) {
  stream.StreamBool(&useNonZeroFillRule, StreamKey{"UseNonZeroFillRule", 0, 2});
  const ObjectFactory factory(new DynamicFactory<Bezier, MStreamable>());
  stream.StreamObjectArray(paths, StreamKey{"Paths", 1, 2}, factory);
}

void CompoundPath::AddPath(const Bezier& path) {
  // The array may move while it grows: copy the path out first.
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): path may lie inside the array
  const Bezier copy(path);
  paths.Append(copy);
}

Rectangle<Real> CompoundPath::GetBounds() const {
  if (paths.Length() == 0) return {0, 0, 0, 0};
  // Starting from the first path's bounds, not from zeros, keeps the origin out of the union
  // unless a path brings it in.
  Rectangle<Real> r = paths[0].GetBounds();
  for (std::int32_t i = 1; i < paths.Length(); ++i) {
    const Rectangle<Real> b = paths[i].GetBounds();
    if (b.top < r.top) r.top = b.top;
    if (b.bottom > r.bottom) r.bottom = b.bottom;
    if (b.left < r.left) r.left = b.left;
    if (b.right > r.right) r.right = b.right;
  }
  return r;
}

CompoundPath CompoundPath::Transformed(Real a, Real b, Real c, Real d, Real tx, Real ty) const {
  CompoundPath result;
  result.useNonZeroFillRule = useNonZeroFillRule;
  const Matrix m(a, b, c, d, tx, ty);
  for (std::int32_t i = 0; i < paths.Length(); ++i) result.paths.Append(paths[i].Transformed(m));
  return result;
}

void CompoundPath::Filter(Array<BezierIntersection>& work, Array<BezierIntersection>& out) const {
  if (work.Length() == 0) return;
  // The first crossing's direction opens the output, and each crossing that passes then flips it.
  std::uint8_t direction = work[0].direction;
  std::int32_t winding = 0;
  for (std::int32_t i = 0; i < work.Length(); ++i) {
    BezierIntersection c = work[i];
    bool passes = true;
    if (useNonZeroFillRule) {
      // Only crossings that enter or leave the zero winding pass. Directions 1, 1, 0, 0 give
      // windings 1, 2, 1, 0, so the first and last pass and the inner pair is dropped. Under the
      // other rule every crossing passes.
      winding += c.direction != 0 ? 1 : -1;
      passes = winding == 0 || (winding == 1 && c.direction != 0) || (winding == -1 && c.direction == 0);
    }
    if (!passes) continue;
    // The winding above must use the original direction, so the copy is overwritten only after the
    // test.
    c.direction = direction;
    direction = direction != 0 ? 0 : 1;
    out.Append(c);
  }
}

void CompoundPath::VerticalSpans(Real x, Real depthScale, Array<BezierIntersection>& out) const {
  StaticArray<BezierIntersection, 128> work(128);
  // All paths are collected before filtering, because the winding counts across paths; filtering
  // each alone would lose holes and overlaps.
  for (std::int32_t i = 0; i < paths.Length(); ++i) paths[i].VerticalCrossings(x, depthScale, work);
  Filter(work, out);
}

void CompoundPath::HorizontalSpans(Real y, Real depthScale, Array<BezierIntersection>& out) const {
  StaticArray<BezierIntersection, 128> work(128);
  for (std::int32_t i = 0; i < paths.Length(); ++i) paths[i].HorizontalCrossings(y, depthScale, work);
  Filter(work, out);
}

void WrapPath::Stream(TXK::Stream& stream) {
  stream.StreamObject(&compoundPath, StreamKey{"CompoundPath", 0, 2});
  stream.StreamBool(&invert, StreamKey{"Invert", 1, 2});
}

AutoPtr<VirtualResourceName> WrapPath::GetName() const {
  return AutoPtr<VirtualResourceName>(AutoPtr<PointerResourceName>(new PointerResourceName(this)));
}

}  // namespace TXK

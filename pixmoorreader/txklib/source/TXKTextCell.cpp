/*
 * Works out which stretches of a line band are free for text in one cell of a frame's grid.
 * LineRanges moves the band to its row, asks the band cache, lets ComputeRanges handle a miss and
 * then cuts the result to the cell's column. For area text ComputeRanges scans the frame's path at
 * both band edges through ScanLineCrossings, which applies the wrap paths with CombineCrossings.
 * The cache is written by const calls too, and its keys hold the band alone, so an entry describes
 * the frame as it was when the band was computed.
 */
#include "TXKTextCell.h"

#include <cmath>
#include <cstdint>

#include "TXKCompoundPath.h"
#include "TXKException.h"
#include "TXKTextFrame.h"

namespace TXK {

namespace {

constexpr Real kTolerance = 0.005f;
// Scan lines on a bounds edge move this far inside, where the crossing
// search sees the path's sides.
constexpr Real kInward = 0.01f;
constexpr Real kScanPrecision = 1.0f;

bool Near(Real a, Real b) { return std::fabs(a - b) <= kTolerance; }

// Takes 64 bits so that sums and products are formed without wrapping before the clamp: 32768 *
// 65536 is 2147483648, one more than fits, and becomes 2147483647.
Fixed SaturatedFixed(std::int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<Fixed>(v);
}

// Bounds along the line direction (start, end) and the block direction.
struct Axes {
  Real lineStart, lineEnd, blockStart, blockEnd;
};
// For lines that are not horizontal the block direction is x, and blockStart is the left edge even
// for orientation 2, which ComputeRanges counts from the right.
Axes AxesOf(const Rectangle<Real>& r, bool horizontal) {
  if (horizontal) return Axes{r.left, r.right, r.top, r.bottom};
  return Axes{r.top, r.bottom, r.left, r.right};
}

// A path's crossings with the scan line as an alternating list whose first
// crossing opens: the side flags flipped when the first one would close.
void ToCellCrossings(const Array<BezierIntersection>& raw, CellCrossings& out) {
  out.Resize(0);
  if (raw.Length() == 0) return;
  const bool invert = raw[0].direction != 0;
  for (std::int32_t i = 0; i < raw.Length(); ++i) {
    // Only agreement with the first crossing matters: directions 1, 0, 1, 0 and 0, 1, 0, 1 both
    // give open, close, open, close.
    const bool set = (raw[i].direction != 0) != invert;
    out.Append(CellCrossing{raw[i].coordinate, !set});
  }
}

// An insertion sort; the strict comparison keeps crossings at equal positions in their given
// order.
void SortByPosition(CellCrossings& c) {
  for (std::int32_t i = 1; i < c.Length(); ++i) {
    const CellCrossing item = c[i];
    std::int32_t j = i;
    while (j > 0 && c[j - 1].position > item.position) {
      c[j] = c[j - 1];
      --j;
    }
    c[j] = item;
  }
}

}  // namespace

Fixed CellFixed(Real value) {
  if (std::isnan(value)) return 0;
  // The clamp comes before the cast because converting an infinite or huge double to an integer is
  // undefined. 20000 itself passes as 1310720000, while 20001 becomes 32768 and saturates.
  if (value > 20000)
    value = 32768;
  else if (value < -20000)
    value = -32768;
  return SaturatedFixed(static_cast<std::int64_t>(static_cast<double>(value) * 65536.0));
}

// Sweeps both lists by rising position, keeps a nesting depth for each and writes a crossing only
// where the combined state changes. With 10 to 50 and 30 to 70, Union gives 10 to 70, Intersection
// 30 to 50 and Difference 10 to 30.
void CombineCrossings(const CellCrossings& first, const CellCrossings& second, CrossingCombination how,
                      CellCrossings& out) {
  CellCrossings a(first), b(second);
  SortByPosition(a);
  SortByPosition(b);
  out.Resize(0);
  auto inside = [how](bool inA, bool inB) {
    switch (how) {
      case CrossingCombination::Union: return inA || inB;
      case CrossingCombination::Intersection: return inA && inB;
      case CrossingCombination::Difference: break;
    }
    return inA && !inB;
  };
  // Depths rather than flags, because stretches within one list may overlap: its inside ends only
  // when the last open one has closed.
  std::int32_t depthA = 0, depthB = 0, i = 0, j = 0;
  bool state = false;
  while (i < a.Length() || j < b.Length()) {
    Real at;
    if (j >= b.Length() || (i < a.Length() && a[i].position <= b[j].position))
      at = a[i].position;
    else
      at = b[j].position;
    // Every crossing of either list within the tolerance of this one.
    while (i < a.Length() && a[i].position - at <= kTolerance) {
      depthA += a[i].opening ? 1 : -1;
      ++i;
    }
    while (j < b.Length() && b[j].position - at <= kTolerance) {
      depthB += b[j].opening ? 1 : -1;
      ++j;
    }
    // Judged after the whole group is counted, so touching stretches join: in a union of 10 to 50
    // and 50.003 to 90 one depth falls as the other rises, nothing is written at 50, and the
    // result is 10 to 90.
    const bool now = inside(depthA > 0, depthB > 0);
    if (now != state) {
      out.Append(CellCrossing{at, now});
      state = now;
    }
  }
}

TextCell& TextCell::operator=(const TextCell& other) {
  if (this == &other) return *this;
  frame = other.frame;
  outerIndex = other.outerIndex;
  innerIndex = other.innerIndex;
  path = other.path;
  count = other.count;
  flag = other.flag;
  // The keys do not name the frame, so bands kept from the old one would answer for the new. The
  // chain head is an index into this array and must be reset with it.
  bandCache.Resize(0);
  mostRecent = -1;
  return *this;
}

bool TextCell::IsHorizontal() const { return frame && frame->GetLineOrientation() == 0; }

std::int32_t TextCell::FrameKind() const { return frame ? frame->GetType() : 0; }

// Needs a frame, unlike IsHorizontal and FrameKind, which answer false and 0 without one.
bool TextCell::IsRowMajor() const { return frame->IsRowMajorOrder(); }

Real TextCell::BlockGutter() const { return IsRowMajor() ? frame->GetRowGutter() : frame->GetColumnGutter(); }

Real TextCell::LineGutter() const { return IsRowMajor() ? frame->GetColumnGutter() : frame->GetRowGutter(); }

std::int32_t TextCell::Row() const { return IsRowMajor() ? outerIndex : innerIndex; }

std::int32_t TextCell::Column() const { return IsRowMajor() ? innerIndex : outerIndex; }

FrameBaselineAlignment TextCell::FirstBaselineAlignment() const { return frame->GetFirstBaselineAlignment(); }

Real TextCell::RowHeight() const {
  const Axes axes = AxesOf(frame->GetPath().GetBounds(), IsHorizontal());
  const std::int32_t rows = frame->GetRowCount();
  // Guards the division below. Bounds 100 deep with 3 rows and a gutter of 5 give (100 - 10) / 3 =
  // 30.
  if (rows <= 0) return 0;
  return (std::fabs(axes.blockEnd - axes.blockStart) - static_cast<Real>(rows - 1) * frame->GetRowGutter()) /
         static_cast<Real>(rows);
}

// Measured along the lines, so vertical text divides the height of the bounds: 210 with 4 columns
// and a gutter of 10 gives (210 - 30) / 4 = 45.
Real TextCell::ColumnWidth() const {
  const Rectangle<Real> box = frame->GetPath().GetBounds();
  const Real extent = IsHorizontal() ? box.right - box.left : std::fabs(box.bottom - box.top);
  const std::int32_t columns = frame->GetColumnCount();
  if (columns <= 0) return 0;
  return (extent - static_cast<Real>(columns - 1) * frame->GetColumnGutter()) / static_cast<Real>(columns);
}

// Kinds 0 and 2 take the frame's line length as it is; only area text divides its bounds into
// columns. Any other kind throws.
Fixed TextCell::Width() const {
  switch (FrameKind()) {
    case 0:
    case 2: return frame->GetLineLength();
    case 1: return CellFixed(ColumnWidth());
    default: break;
  }
  throw ProgrammerException("TXKTextCell", 311);
}

void TextCell::CellBounds(Rectangle<Real>& out, bool inner) const {
  const Rectangle<Real> box = frame->GetPath().GetBounds();
  out = Rectangle<Real>{0, box.bottom - box.top, 0, box.right - box.left};
  // The outer axis is rows for a row-major frame and columns otherwise; inner swaps the two.
  const bool rows = IsRowMajor() != inner;
  const Real size = rows ? RowHeight() : ColumnWidth();
  const Real gutter = rows ? frame->GetRowGutter() : frame->GetColumnGutter();
  const std::int32_t cells = rows ? frame->GetRowCount() : frame->GetColumnCount();
  std::int32_t index = inner ? innerIndex : outerIndex;
  // Mirrors the index: of 4 cells, index 0 becomes 3.
  if (frame->GetStoryDirection() == 1) index = cells - 1 - index;
  // Each cell before this one takes its size and one gutter: size 30, gutter 5 and index 1 span 35
  // to 65.
  const Real start = static_cast<Real>(index) * (size + gutter);
  // Rows stack along the block direction, columns along the lines.
  const bool alongY = rows == IsHorizontal();
  if (alongY) {
    out.top = start;
    out.bottom = start + size;
  } else {
    out.left = start;
    out.right = start + size;
  }
}

bool TextCell::HoldsBand(Real top, Real bottom) const {
  for (std::int32_t i = 0; i < bandCache.Length(); ++i)
    if (Near(bandCache[i].key.x, top) && Near(bandCache[i].key.y, bottom)) return true;
  return false;
}

// Follows the next indices from the most recently used entry. A hit is copied out and moved to the
// head of the chain, so the tail stays the entry to reuse.
bool TextCell::FindCached(Real top, Real bottom, CellRanges& ranges) const {
  std::int32_t previous = -1;
  for (std::int32_t at = mostRecent; at >= 0; previous = at, at = bandCache[at].next) {
    Band& entry = bandCache[at];
    if (!Near(entry.key.x, top) || !Near(entry.key.y, bottom)) continue;
    // Without a previous entry the hit is already the head, and relinking it would make it point
    // to itself.
    if (previous >= 0) {
      bandCache[previous].next = entry.next;
      entry.next = mostRecent;
      mostRecent = at;
    }
    ranges = entry.value;
    return true;
  }
  return false;
}

// Expects a band that FindCached has just missed; a band already held would get a second entry.
void TextCell::Cache(Real top, Real bottom, const CellRanges& ranges) const {
  // While there is room the new entry goes at the end of the array and becomes the head. Entries
  // are later overwritten in place and not removed, which keeps the indices in the chain valid.
  if (bandCache.Length() < kCacheSize) {
    Band entry{Point<Real>{top, bottom}, StaticArray<CellRange, 1>(), mostRecent};
    entry.value = ranges;
    bandCache.Append(entry);
    mostRecent = bandCache.Length() - 1;
    return;
  }
  // The chain's last entry is the least recently used.
  std::int32_t previous = -1, at = mostRecent;
  while (bandCache[at].next >= 0) {
    previous = at;
    at = bandCache[at].next;
  }
  Band& entry = bandCache[at];
  entry.key = Point<Real>{top, bottom};
  entry.value = ranges;
  // Cuts the reused entry off the tail before making it the head; otherwise the chain would run in
  // a circle. A chain of one needs no relinking.
  if (previous >= 0) {
    bandCache[previous].next = -1;
    entry.next = mostRecent;
    mostRecent = at;
  }
}

void TextCell::ScanLineCrossings(Real v, CellCrossings& out) const {
  out.Resize(0);
  const bool horizontal = IsHorizontal();
  const Bezier& shape = frame->GetPath();
  const Rectangle<Real> box = shape.GetBounds();
  const Axes axes = AxesOf(box, horizontal);
  const Real lo = axes.blockStart < axes.blockEnd ? axes.blockStart : axes.blockEnd;
  const Real hi = axes.blockStart < axes.blockEnd ? axes.blockEnd : axes.blockStart;
  // With block bounds 0 to 100, a scan at 0 moves to 0.01 and one at 100.003 to 99.99. The moved
  // value also serves the wrap paths, so all crossings belong to one line.
  if (Near(v, lo))
    v = lo + kInward;
  else if (Near(v, hi))
    v = hi - kInward;

  StaticArray<BezierIntersection, 16> raw(16);
  if (horizontal)
    shape.HorizontalCrossings(v, kScanPrecision, raw);
  else
    shape.VerticalCrossings(v, kScanPrecision, raw);
  ToCellCrossings(raw, out);

  const List<ConstAutoResource<WrapPath>>& wraps = frame->GetWrapPaths();
  if (wraps.Size() == 0) return;
  // The inverse of the frame matrix brings the wrap paths into the frame's coordinates. If there
  // is none, the path's own crossings stand without wraps.
  Matrix inverse;
  if (!frame->GetFrameMatrix().Invert(inverse)) return;
  CellCrossings exclusion, inclusion, crossings, combined;
  bool haveInclusion = false;
  for (const auto* node = wraps.First(); node != wraps.Sentinel(); node = node->next) {
    const ConstAutoResource<WrapPath>& handle = List<ConstAutoResource<WrapPath>>::Value(node);
    if (!handle.IsSet()) continue;
    const WrapPath& wrap = *handle.Get();
    const CompoundPath moved =
        wrap.compoundPath.Transformed(inverse.a, inverse.b, inverse.c, inverse.d, inverse.tx, inverse.ty);
    const Rectangle<Real> wb = moved.GetBounds();
    if (wb.left - box.right > kTolerance || box.left - wb.right > kTolerance || wb.top - box.bottom > kTolerance ||
        box.top - wb.bottom > kTolerance)
      continue;
    raw.Resize(0);
    if (horizontal)
      moved.HorizontalSpans(v, kScanPrecision, raw);
    else
      moved.VerticalSpans(v, kScanPrecision, raw);
    // The spans alternate; each wrap's list marks its own inside.
    crossings.Resize(0);
    for (std::int32_t i = 0; i < raw.Length(); ++i) crossings.Append(CellCrossing{raw[i].coordinate, i % 2 == 0});
    // Text must lie inside every inverted wrap that is applied, so these intersect, and outside
    // every plain one, so those unite. The flag tells no inverted wrap yet from an inclusion that
    // is already empty and leaves no room.
    if (wrap.invert) {
      if (!haveInclusion) {
        inclusion = crossings;
        haveInclusion = true;
      } else {
        CombineCrossings(inclusion, crossings, CrossingCombination::Intersection, combined);
        inclusion = combined;
      }
    } else {
      CombineCrossings(exclusion, crossings, CrossingCombination::Union, combined);
      exclusion = combined;
    }
  }
  // A path crossed from 0 to 100, with an inverted wrap at 20 to 80 and a plain one at 40 to 60,
  // first shrinks to 20 to 80 and then splits into 20 to 40 and 60 to 80.
  if (haveInclusion) {
    CombineCrossings(out, inclusion, CrossingCombination::Intersection, combined);
    out = combined;
  }
  CombineCrossings(out, exclusion, CrossingCombination::Difference, combined);
  out = combined;
}

// Appends to ranges, so the caller passes it empty. The band is already shifted to its row; the
// ranges still span all columns.
void TextCell::ComputeRanges(Real top, Real bottom, CellRanges& ranges) const {
  const bool horizontal = IsHorizontal();
  switch (FrameKind()) {
    case 0: {
      const Rectangle<Real> box = frame->GetPath().GetBounds();
      const Real b = horizontal ? box.top : box.left;
      if (top - b > kTolerance) {
        const Fixed start = CellFixed(horizontal ? box.left : box.top);
        // The end is added in 64 bits, so a start and width that together pass the 16.16 limit
        // saturate instead of wrapping negative.
        ranges.Append(CellRange{start, SaturatedFixed(static_cast<std::int64_t>(start) + Width()), true});
      }
      break;
    }
    case 1: {
      const Rectangle<Real> box = frame->GetPath().GetBounds();
      // Turns distances from the block's start into frame coordinates. Orientation 2 counts from
      // the right edge: with right at 200, a band of 10 to 30 is scanned at 190 and 170.
      switch (frame->GetLineOrientation()) {
        case 0:
          top += box.top;
          bottom += box.top;
          break;
        case 1:
          top += box.left;
          bottom += box.left;
          break;
        case 2:
          top = box.right - top;
          bottom = box.right - bottom;
          break;
        default: break;
      }
      CellCrossings atTop, atBottom, both;
      ScanLineCrossings(top, atTop);
      ScanLineCrossings(bottom, atBottom);
      // A stretch has to be free at both edges of the band: 10 to 90 at one and 20 to 100 at the
      // other leave 20 to 90.
      CombineCrossings(atTop, atBottom, CrossingCombination::Intersection, both);
      const Real start = horizontal ? box.left : box.top;
      // Crossings are taken in pairs, opening then closing; one left without a partner gives no
      // stretch.
      for (std::int32_t i = 0; i + 1 < both.Length(); i += 2)
        ranges.Append(CellRange{CellFixed(both[i].position - start), CellFixed(both[i + 1].position - start), true});
      break;
    }
    // Text on a path has the same single stretch for every band.
    case 2: ranges.Append(CellRange{0, Width(), true}); break;
    default: break;
  }
}

void TextCell::LineRanges(CellRanges& ranges, const CellBand& band) const {
  ranges.Resize(0);
  // A band without height gets no stretches unless it is marked full.
  if (!band.full && std::fabs(band.bottom - band.top) <= kTolerance) return;
  const Real height = RowHeight();
  // The band is measured from the top of its row and must fit inside it, within the tolerance;
  // otherwise the list stays empty.
  if (band.top < -kTolerance || band.bottom - height > kTolerance) return;
  Real top = band.top, bottom = band.bottom;
  if (frame->GetRowCount() > 1) {
    // With a height of 30 and a gutter of 5, row 2 starts at 70.
    const Real shift = (frame->GetRowGutter() + height) * static_cast<Real>(Row());
    top += shift;
    bottom += shift;
  }
  // Keyed by the shifted band and stored before the column cut below, which works on the caller's
  // copy. Storing cut ranges would make the next hit cut them twice.
  if (!FindCached(top, bottom, ranges)) {
    ComputeRanges(top, bottom, ranges);
    Cache(top, bottom, ranges);
  }
  const std::int32_t columns = frame->GetColumnCount();
  if (columns < 2) return;
  std::int32_t index = Column();
  if (frame->GetStoryDirection() == 1) index = columns - 1 - index;
  const Fixed width = Width();
  // With width 40 and gutter 10, column 1 starts at 50: a range of 30 to 120 becomes -20 to 70 and
  // is cut to 0 to 40. The 64-bit product cannot wrap for a far column.
  const std::int64_t offset =
      static_cast<std::int64_t>(index) * (static_cast<std::int64_t>(width) + CellFixed(frame->GetColumnGutter()));
  // Runs backwards so that removing a range does not shift those still to be visited.
  for (std::int32_t i = ranges.Length() - 1; i >= 0; --i) {
    CellRange& r = ranges[i];
    std::int64_t start = r.minimum - offset, end = r.maximum - offset;
    if (start < 0) start = 0;
    if (end > width) end = width;
    if (start >= end) {
      ranges.RemoveRange(i, i + 1);
      continue;
    }
    r.minimum = static_cast<Fixed>(start);
    r.maximum = static_cast<Fixed>(end);
  }
}

namespace {

// Well clear of the 0.01 edge rule and of crossings taken together.
constexpr Real kLeastSide = 0.05f;

// A side whose control points all share one coordinate exactly and run one
// way along the other: a scan line meets it at most once, at that very
// coordinate.
bool ExactSide(const BezierSegment& s, bool vertical) {
  Real fixed[4], along[4];
  for (int i = 0; i < 4; ++i) {
    fixed[i] = vertical ? s.p[i].x : s.p[i].y;
    along[i] = vertical ? s.p[i].y : s.p[i].x;
  }
  // Exact comparisons on purpose: the tolerance would admit slanted sides, whose crossings move
  // with the scan line. A NaN differs from itself and fails here too.
  if (fixed[1] != fixed[0] || fixed[2] != fixed[0] || fixed[3] != fixed[0]) return false;
  const bool rising = along[0] <= along[3];
  for (int i = 0; i < 3; ++i)
    if (rising ? !(along[i] <= along[i + 1]) : !(along[i] >= along[i + 1])) return false;
  return along[0] != along[3];
}

bool SamePoint(Point<Real> a, Point<Real> b) { return a.x == b.x && a.y == b.y; }

}  // namespace

// Proof: a scan line meets exact sides at their own coordinates or misses the rectangle (one within 0.005 of an edge
// scans 0.01 inside), so every scan between the row's two ends, both checked here, gives one crossing list; a band
// inside the row scans between them (the sums are monotonic), and the column cut depends on the column alone.
bool TextCell::HasUniformRanges() const {
  if (!frame || FrameKind() != 1 || frame->GetWrapPaths().Size() != 0) return false;
  const std::int32_t orientation = frame->GetLineOrientation();
  if (orientation < 0 || orientation > 2) return false;
  const Bezier& shape = frame->GetPath();
  if (shape.SegmentCount() != 4) return false;
  // Sides must alternate: when the first is vertical, sides 0 and 2 must be vertical and 1 and 3
  // horizontal, and the other way round.
  const bool firstVertical = shape.Segment(0).p[0].x == shape.Segment(0).p[3].x;
  for (std::int32_t i = 0; i < 4; ++i) {
    const BezierSegment& side = shape.Segment(i);
    if (!SamePoint(side.p[3], shape.Segment((i + 1) % 4).p[0]) || !ExactSide(side, (i % 2 == 0) == firstVertical))
      return false;
  }
  const Rectangle<Real> box = shape.GetBounds();
  if (!std::isfinite(box.left) || !std::isfinite(box.right) || !std::isfinite(box.top) || !std::isfinite(box.bottom) ||
      !(box.right - box.left >= kLeastSide) || !(box.bottom - box.top >= kLeastSide))
    return false;
  // The row's two ends, placed as LineRanges and ComputeRanges place them.
  const Real height = RowHeight();
  if (!(height > 0)) return false;
  Real ends[2] = {0, height};
  if (frame->GetRowCount() > 1) {
    const Real shift = (frame->GetRowGutter() + height) * static_cast<Real>(Row());
    for (Real& v : ends) v += shift;
  }
  // Orientation 2 mirrors the ends, so the row's start gives the larger coordinate.
  for (Real& v : ends) {
    if (orientation == 0)
      v += box.top;
    else if (orientation == 1)
      v += box.left;
    else
      v = box.right - v;
  }
  CellCrossings first, last;
  ScanLineCrossings(ends[0], first);
  ScanLineCrossings(ends[1], last);
  // Needs one stretch with identical ends at both scans, again without tolerance. A false result
  // only means that sameness was not shown, and each band has to be asked for.
  if (first.Length() != 2 || last.Length() != 2) return false;
  for (std::int32_t i = 0; i < 2; ++i)
    if (first[i].position != last[i].position || first[i].opening != last[i].opening) return false;
  return true;
}

// Sets the frame's path spacing although the method is const, since the frame is reached through a
// pointer. Manual spacing and version 3 behavior leave it alone.
void TextCell::AutoPathSpacing(Real a, Real b) const {
  const PathTypeData& data = frame->GetPathTypeData();
  if (data.manualSpacing || data.version3Behavior) return;
  std::int32_t spacing = 0;
  if (data.effect != 1 && data.effect != 3) {
    // With a = 10 and b = 3, alignment 0 gives -13, 1 gives 13 and 3 gives 10; other alignments,
    // and effects 1 and 3, give 0. Halves round away from zero.
    switch (data.alignment) {
      case 0: spacing = static_cast<std::int32_t>(std::lround(-a - b)); break;
      case 1: spacing = static_cast<std::int32_t>(std::lround(a + b)); break;
      case 3: spacing = static_cast<std::int32_t>(std::lround(a)); break;
      default: break;
    }
  }
  if (spacing != data.spacing) frame->SetPathSpacing(spacing);
}

}  // namespace TXK

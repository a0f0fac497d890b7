#include "TXKFrameStrike.h"

#include <algorithm>
#include <cmath>

#include "TXKException.h"
#include "TXKGlyphStrike.h"
#include "TXKRowColStrike.h"
#include "TXKSelectionBox.h"
#include "TXKStream.h"
#include "TXKTextCell.h"
#include "TXKTextFrame.h"

namespace TXK {

namespace {

constexpr Real kNear = 0.005f;
// The nearest-point search and the length along a path: 1/64 leaves the
// distance along a path up to 0.02 off, finer than the 0.01 that hit tests
// along a path need.
constexpr Real kNearestTolerance = 1.0f / 4096.0f;
// A refinement takes this many samples one unit apart.
constexpr std::int32_t kRefinementSamples = 5;
constexpr Real kDegreesToRadians = 3.1415927f / 180.0f;
// The graphics manager's fill-rule value for the non-zero winding rule.
constexpr Real kNonZeroFillRule = 2.0f;

// The path's point at a distance moved across it by extent: the move
// (0, extent) turned by the tangent angle.
Point<Real> Across(const Point<Real>& at, Real angle, Real extent) {
  const Real r = angle * kDegreesToRadians;
  return Point<Real>{at.x - extent * std::sin(r), at.y + extent * std::cos(r)};
}

Real TurnBetween(Real a, Real b) {
  Real d = std::fmod(a - b, 360.0f);
  if (d > 180.0f)
    d -= 360.0f;
  else if (d < -180.0f)
    d += 360.0f;
  return std::fabs(d);
}

// The polygon under construction: its first corners forward and its
// second corners, which close it in reverse.
struct OpenPolygon {
  Array<Point<Real>> first{0, 8};
  Array<Point<Real>> second{0, 8};
  void Add(const PathSample& s) {
    first.Append(s.first);
    second.Append(s.second);
  }
  std::int32_t Points() const { return first.Length() + second.Length(); }
  void CloseInto(StrikePolygons& polygons) {
    if (first.Length() == 0) return;
    Array<Point<Real>> polygon(0, 8);
    for (std::int32_t i = 0; i < first.Length(); ++i) polygon.Append(first[i]);
    for (std::int32_t i = second.Length() - 1; i >= 0; --i) polygon.Append(second[i]);
    polygons.Append(polygon);
    first.Resize(0);
    second.Resize(0);
  }
};

}  // namespace

void PathSelectionPolygons(StrikePolygons& polygons, Real start, Real end, Real step, Real maxTurn,
                           const std::function<PathSample(Real)>& sample) {
  // Stored boxes may hold anything: no walk over a range that is not one.
  if (std::isnan(start) || std::isnan(end) || !(step > 0)) return;
  if (end < start) std::swap(start, end);
  OpenPolygon polygon;
  bool havePrevious = false;
  Real previousAngle = 0;
  Real previousDistance = start;
  std::int32_t refinementLeft = 0;
  Real d = start;
  for (;;) {
    const PathSample s = sample(d);
    bool taken = true;
    if (havePrevious && polygon.Points() >= 2 && TurnBetween(s.angle, previousAngle) > maxTurn + kNear) {
      if (refinementLeft == 0) {
        // Go back and look closer before deciding the path turned.
        refinementLeft = kRefinementSamples;
        const Real back = previousDistance + 1.0f;
        d = back > previousDistance ? std::min(back, end) : end;
        continue;
      }
      polygon.CloseInto(polygons);
      polygon.Add(s);
      taken = false;
    }
    if (taken) polygon.Add(s);
    havePrevious = true;
    previousAngle = s.angle;
    previousDistance = d;
    if (d >= end) break;
    if (refinementLeft > 0) --refinementLeft;
    const Real next = d + (refinementLeft > 0 ? 1.0f : step);
    // Where a step no longer moves the distance, the end comes next.
    d = next > d ? std::min(next, end) : end;
  }
  polygon.CloseInto(polygons);
}

// --- Frame strike ----------------------------------------------------------

FrameStrike::FrameStrike(StrikeCursor parentCursor, const ConstAutoResource<TextFrame>& frame)
    : BoxSelectGroupCharacterStrike(parentCursor, TransformInParent(), Rectangle<Real>{}, 0), frame_(frame) {
  const TextFrame* f = frame_.Get();
  if (f == nullptr) return;
  procession_ = f->IsRowMajorOrder() ? kStrikeTowardPlusY
                                     : (f->GetStoryDirection() == 1 ? kStrikeTowardMinusX : kStrikeTowardMinusY);
  transform_ = FrameTransform(*f);
  const Rectangle<Real> path = f->ComputePathBounds(false, Matrix());
  bounds_ = Rectangle<Real>{0, std::fabs(path.bottom - path.top), 0, path.right - path.left};
}

TransformInParent FrameStrike::FrameTransform(const TextFrame& frame) {
  const std::int32_t orientation = frame.GetLineOrientation();
  if (orientation != 0 && orientation != 2) return TransformInParent();
  const std::int32_t rotation = orientation == 0 ? 0 : 90;
  if (frame.GetType() == 2) return TransformInParent(Point<Real>{0, 0}, rotation);
  const Rectangle<Real> path = frame.ComputePathBounds(false, Matrix());
  return TransformInParent(Point<Real>{orientation == 0 ? path.left : path.right, path.top}, rotation);
}

void FrameStrike::Stream(TXK::Stream& stream) {
  // A frame is a document resource: a stream without the document's
  // frames has nothing to name it by.
  if (ResourceSetLocator<TextFrame>::Find(stream.resources) != nullptr)
    stream.StreamTextFrameResource(frame_, StreamKey{"Frame", 10, 2});
  GroupStrike::Stream(stream);
}

AutoPtr<VirtualStrike> FrameStrike::Clone() const { return AutoPtr<VirtualStrike>(new FrameStrike(*this)); }

void FrameStrike::Accept(VirtualStrikeOutlinePlayer& player) {
  player.VisitFrame(*this, 0);
  VisitChildren(player);
  player.VisitFrame(*this, 1);
}

Matrix FrameStrike::FrameMatrix() const {
  const TextFrame* f = frame_.Get();
  return f != nullptr ? f->GetFrameMatrix() : Matrix();
}

bool FrameStrike::OnPath() const {
  const TextFrame* f = frame_.Get();
  return f != nullptr && f->GetType() == 2;
}

bool FrameStrike::VerticalLines() const {
  const TextFrame* f = frame_.Get();
  return f != nullptr && f->GetLineOrientation() == 2;
}

bool FrameStrike::Intersects(Real top, Real bottom, Real left, Real right) const {
  if (GroupStrike::Intersects(top, bottom, left, right)) return true;
  if (!OnPath()) return false;
  if (bottom - top <= 0 || right - left <= 0) return false;
  const Rectangle<Real> path = frame_.Get()->ComputePathBounds(true, Matrix());
  return top - path.top >= -kNear && path.bottom - bottom >= -kNear && left - path.left >= -kNear &&
         path.right - right >= -kNear;
}

void FrameStrike::AppendBounds(StrikeRectangles& rectangles, std::int32_t kind) const {
  const TextFrame* f = frame_.Get();
  const bool pointText = f == nullptr || f->GetType() == 0;
  if (pointText || kind != 0) GroupStrike::AppendBounds(rectangles, kind == 0 ? 1 : kind);
  if (!pointText && (kind == 0 || kind == 1)) {
    const Rectangle<Real> path = f->ComputePathBounds(true, Matrix());
    rectangles.Append(path);
  }
}

Point<Real> FrameStrike::ParentToLocal(const Point<Real>& point) const {
  Matrix inverse;
  FrameMatrix().Invert(inverse);
  const Point<Real> p = inverse.TransformPoint(point);
  if (!OnPath()) return VirtualStrike::ParentToLocal(p);
  const Bezier& path = frame_.Get()->GetPath();
  if (path.SegmentCount() == 0) return p;
  Point<Real> nearest{};
  const Real u = path.NearestParameter(p, 0, kNearestTolerance, &nearest);
  const Real dx = p.x - nearest.x;
  const Real dy = p.y - nearest.y;
  Real across = std::sqrt(dx * dx + dy * dy);
  const Point<Real> tangent = path.TangentAt(u);
  if (tangent.x * dy - tangent.y * dx >= 0) across = -across;
  // The search names the start of the piece whose chord holds the nearest
  // point: the length runs on along that chord.
  const Point<Real> start = path.PointAt(u);
  const Real along = path.LengthTo(u, kNearestTolerance) + std::hypot(nearest.x - start.x, nearest.y - start.y);
  return Point<Real>{along, across};
}

void FrameStrike::AppendBaselines(BaselineRanges& ranges, ChildMatcher& matcher, const TextModelIterator& iterator) {
  const std::int32_t before = ranges.Length();
  GroupCharacterStrike::AppendBaselines(ranges, matcher, iterator);
  const Matrix m = FrameMatrix();
  for (std::int32_t i = before; i < ranges.Length(); ++i) {
    ranges[i].minimum = m.TransformPoint(ranges[i].minimum);
    ranges[i].maximum = m.TransformPoint(ranges[i].maximum);
  }
}

namespace {

// Runs a drawing under the frame's matrix with the frame's path walker in
// the parameters, and puts the port's matrix back as it was. False when the
// matrix cannot be undone: nothing is drawn then.
template <class DrawFn>
bool DrawUnderFrame(const FrameStrike& strike, const Matrix& m, GraphicsPort* port, const GlyphDrawParams* params,
                    DrawFn draw) {
  Matrix inverse;
  if (!m.Invert(inverse)) return false;
  const TextFrame* f = strike.GetTextFrame();
  const PathTextLayout walker = f != nullptr ? PathTextLayout(*f, &strike) : PathTextLayout();
  GlyphDrawParams withWalker = params != nullptr ? *params : GlyphDrawParams();
  withWalker.pathLayout = &walker;
  if (port != nullptr) port->ConcatMatrix(m);
  draw(&withWalker);
  if (port != nullptr) port->ConcatMatrix(inverse);
  return true;
}

}  // namespace

namespace {

// Collects glyph outlines as polygons: moves and lines, curves flattened
// into lines, each closed contour ending on its first point.
class OutlinePolygons : public PathSink {
public:
  void Begin(const GlyphRunStyle&) override {}
  void BeginContour() override {}
  void MoveTo(const Point<Real>& p) override {
    Add(p, 0);
    contourStart_ = p;
  }
  void LineTo(const Point<Real>& p) override { Add(p, 1); }
  void CurveTo(const Point<Real>& a, const Point<Real>& b, const Point<Real>& c) override {
    if (points.Length() == 0) return;
    const Point<Real> p0 = points[points.Length() - 1];
    for (std::int32_t i = 1; i <= kCurvePieces; ++i) {
      const Real t = static_cast<Real>(i) / kCurvePieces;
      const Real u = 1 - t;
      const Real w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
      Add(Point<Real>{w0 * p0.x + w1 * a.x + w2 * b.x + w3 * c.x, w0 * p0.y + w1 * a.y + w2 * b.y + w3 * c.y}, 1);
    }
  }
  void ClosePath() override {
    if (points.Length() > 0 &&
        (points[points.Length() - 1].x != contourStart_.x || points[points.Length() - 1].y != contourStart_.y))
      Add(contourStart_, 1);
  }
  void EndContour() override {}
  // A closed polygon: its first point moved to, the others and the first
  // again lined to.
  void AddPolygon(const Array<Point<Real>>& polygon) {
    if (polygon.Length() == 0) return;
    MoveTo(polygon[0]);
    for (std::int32_t i = 1; i < polygon.Length(); ++i) LineTo(polygon[i]);
    ClosePath();
  }

  Array<Point<Real>> points{0, 64};
  Array<std::uint8_t> types{0, 64};

private:
  static constexpr std::int32_t kCurvePieces = 8;
  void Add(const Point<Real>& p, std::uint8_t type) {
    points.Append(p);
    types.Append(type);
  }
  Point<Real> contourStart_{};
};

void CollectOutlines(StrikeList& list, OutlinePolygons& sink, const PathTextLayout* walker) {
  for (StrikeList::NodeBase* n = list.First(); n != list.Sentinel(); n = n->next) {
    VirtualStrike* strike = StrikeList::Value(n).Get();
    if (strike == nullptr) continue;
    auto* glyphs = dynamic_cast<GlyphStrike*>(strike);
    if (glyphs == nullptr) {
      if (strike->ChildCount() > 0) CollectOutlines(strike->Children(), sink, walker);
      continue;
    }
    // A strike read back without its text has no style to outline with.
    TextModelIterator start;
    try {
      glyphs->GetStyleRunCursor().StrikeStart(start);
    } catch (const ProgrammerException&) {
      continue;
    }
    glyphs->VisitGlyphRange(GlyphRange{GlyphPosition{0, 0}, GlyphPosition{glyphs->GlyphCount(), 0}}, &sink, start,
                            walker, false);
  }
}

}  // namespace

std::int32_t FrameStrike::Draw(GraphicsPort* port, TextModelIterator& position, const GlyphDrawParams* params,
                               ChildMatcher& matcher) {
  std::int32_t answer = 1;
  DrawUnderFrame(*this, FrameMatrix(), port, params, [&](const GlyphDrawParams* withWalker) {
    if (withWalker->mode != 4) {
      answer = GroupCharacterStrike::Draw(port, position, withWalker, matcher);
      return;
    }
    // Outline mode: the segments collect their underlines and
    // strike-throughs as polygons (into the caller's list when it gave
    // one); those and the characters' outlines become one path of the
    // graphics manager, filled by the non-zero rule.
    AnnotationPolygonList own(0, 8);
    GlyphDrawParams collecting = *withWalker;
    if (collecting.polygons == nullptr) collecting.polygons = &own;
    const std::int32_t before = collecting.polygons->Length();
    answer = GroupCharacterStrike::Draw(port, position, &collecting, matcher);
    if (port == nullptr) return;
    OutlinePolygons outlines;
    CollectOutlines(children_, outlines, collecting.pathLayout);
    for (std::int32_t i = before; i < collecting.polygons->Length(); ++i)
      outlines.AddPolygon((*collecting.polygons)[i]);
    if (outlines.points.Length() > 0) port->FillPointsPath(outlines.points, outlines.types, kNonZeroFillRule);
  });
  return answer;
}

void FrameStrike::DrawRange(const CharacterRange& range, GraphicsPort* port, TextModelIterator& position,
                            const GlyphDrawParams* params, ChildMatcher& matcher) {
  DrawUnderFrame(*this, FrameMatrix(), port, params, [&](const GlyphDrawParams* withWalker) {
    GroupCharacterStrike::DrawRange(range, port, position, withWalker, matcher);
  });
}

PathSample FrameStrike::PositionOnPath(const PathTextLayout& walker, const SelectionBox& box, Real distance,
                                       Real offset, bool throughFrameMatrix) const {
  PathSample s;
  const Point<Real> along = box.matrix.TransformPoint(Point<Real>{distance, 0});
  if (OnPath()) {
    const bool vertical = VerticalLines();
    Real angle = 0;
    Real parameter = 0;
    Point<Real> at{};
    walker.PointAt(vertical ? along.y : along.x, &angle, &at, &parameter);
    s.angle = angle;
    s.first = Across(at, angle, box.top + offset);
    s.second = Across(at, angle, box.bottom + offset);
  } else {
    s.first = box.matrix.TransformPoint(Point<Real>{distance, box.top + offset});
    s.second = box.matrix.TransformPoint(Point<Real>{distance, box.bottom + offset});
  }
  if (throughFrameMatrix) {
    const Matrix m = FrameMatrix();
    s.first = m.TransformPoint(s.first);
    s.second = m.TransformPoint(s.second);
  }
  return s;
}

void FrameStrike::BoxesToPolygons(StrikePolygons& polygons, const SelectionBoxes& boxes, bool carets) const {
  const TextFrame* f = frame_.Get();
  if (f == nullptr) return;
  const PathTextLayout walker(*f, this);
  const bool vertical = VerticalLines();
  for (std::int32_t i = 0; i < boxes.Length(); ++i) {
    SelectionBox box = boxes[i];
    if (carets) {
      if (!vertical || box.crossStream)
        box.startX = box.endX - 1.0f;
      else
        box.endX = box.startX + 1.0f;
      box.top += 1.5f;
      box.bottom -= 1.5f;
    }
    Real start = box.startX;
    Real end = box.endX;
    if (vertical) {
      start = -box.endX;
      end = -box.startX;
      if (start < 0) {
        end -= start;
        start = 0;
      }
    }
    PathSelectionPolygons(polygons, start, end, kPathSampleStep, kPathLargestTurn,
                          [&](Real d) { return PositionOnPath(walker, box, d, 0, true); });
  }
}

bool FrameStrike::PathCarets(StrikePoints& points, const CharacterPosition& position, ChildMatcher&,
                             TextModelIterator& iterator) {
  SelectionBox box;
  if (!BoxAt(box, position, iterator)) return false;
  const TextFrame* f = frame_.Get();
  if (f == nullptr) return true;
  const PathTextLayout walker(*f, this);
  const PathSample s = PositionOnPath(walker, box, box.startX, 0, true);
  points.Append(s.first);
  points.Append(s.second);
  return true;
}

void FrameStrike::PathSelectionShapes(StrikePolygons& polygons, const CharacterRange& range, ChildMatcher&,
                                      TextModelIterator& iterator) {
  SelectionBoxes boxes(0, 8);
  AppendBoxes(boxes, range, iterator);
  BoxesToPolygons(polygons, boxes, false);
}

void FrameStrike::PathCaretShapes(StrikePolygons& polygons, const CharacterRange& range, ChildMatcher&,
                                  TextModelIterator& iterator) {
  SelectionBoxes boxes(0, 8);
  AppendBoxes(boxes, range, iterator);
  BoxesToPolygons(polygons, boxes, true);
}

ForestIterator FrameStrike::RowColFor(const StrikeCursor& place, const TextCell& cell) {
  const std::int32_t index = cell.outerIndex;
  StrikeList::NodeBase* n = children_.First();
  RowColStrike* found = nullptr;
  for (; n != children_.Sentinel(); n = n->next) {
    auto* row = dynamic_cast<RowColStrike*>(StrikeList::Value(n).Get());
    if (row != nullptr && row->RowColIndex() >= index) {
      found = row;
      break;
    }
  }
  if (found == nullptr || found->RowColIndex() > index) {
    Rectangle<Real> bounds{};
    cell.CellBounds(bounds);
    const bool storyReversed = cell.frame != nullptr && cell.frame->GetStoryDirection() == 1;
    const std::int32_t kind =
        cell.IsRowMajor() ? (storyReversed ? kStrikeTowardMinusX : kStrikeTowardMinusY) : kStrikeTowardPlusY;
    found = new RowColStrike(place, TransformInParent(), bounds, kind, index);
    n = children_.InsertBefore(n, AutoPtr<VirtualStrike>(found));
  }
  return found->FindOrAddCellStrike(StrikeCursor{&children_, n, 0}, cell);
}

}  // namespace TXK

// The frame strike: its placement from the frame, tags, copy, stream keys,
// the visit bracket, bounds and hit tests on and off a path, the mapping of
// points onto a path, the baselines and drawing under the frame matrix, the
// selection polygons along a path, the row and column strikes of cells,
// and the segment strike's frame questions answered by a real frame strike.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FrameStrikeFixture.h"
#include "GlyphGroupTestStrikes.h"
#include "RecordingStream.h"
#include "TXKFrameStrike.h"
#include "TXKGlyphRunIterator.h"
#include "TXKGlyphStrike.h"
#include "TXKLineStrike.h"
#include "TXKReadStreamProcess.h"
#include "TXKVirtualFile.h"
#include "TXKRowColStrike.h"
#include "TXKSegmentStrike.h"
#include "TXKTextCell.h"
#include "TXKTextFrame.h"
#include "TestTextModel.h"

namespace {

using TXK::AutoPtr;
using TXK::Bezier;
using TXK::BezierSegment;
using TXK::CharacterPosition;
using TXK::CharacterRange;
using TXK::ConstAutoResource;
using TXK::FrameStrike;
using TXK::Matrix;
using TXK::Point;
using TXK::Real;
using TXK::Rectangle;
using TXK::TextFrame;
using txktest::AddChild;

Point<Real> P(Real x, Real y) { return {x, y}; }

testing::AssertionResult Same(const Point<Real>& a, const Point<Real>& b) {
  if (std::fabs(a.x - b.x) <= 0.005f && std::fabs(a.y - b.y) <= 0.005f) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") against (" << b.x << ", " << b.y << ")";
}

using txktest::FrameSettings;
using txktest::MakeFrame;
using txktest::Polyline;

Bezier Rect(Real left, Real top, Real right, Real bottom) { return txktest::RectanglePath(left, top, right, bottom); }

// A circle of radius r about (cx, cy) from four cubics, starting at
// (cx + r, cy) toward +y.
Bezier Circle(Real cx, Real cy, Real r) {
  const Real k = 0.5522847f * r;
  Bezier path;
  path.AppendSegment(BezierSegment{{P(cx + r, cy), P(cx + r, cy + k), P(cx + k, cy + r), P(cx, cy + r)}});
  path.AppendSegment(BezierSegment{{P(cx, cy + r), P(cx - k, cy + r), P(cx - r, cy + k), P(cx - r, cy)}});
  path.AppendSegment(BezierSegment{{P(cx - r, cy), P(cx - r, cy - k), P(cx - k, cy - r), P(cx, cy - r)}});
  path.AppendSegment(BezierSegment{{P(cx, cy - r), P(cx + k, cy - r), P(cx + r, cy - k), P(cx + r, cy)}});
  return path;
}

// A cell-level child with fixed answers: its character count, the box it
// selects, one baseline, its hit answer and bounds; it records what
// drawing handed it.
class FixedCell : public TXK::BoxSelectGroupCharacterStrike {
public:
  const char* Tag(std::int32_t version) const override { return version > 2 ? "FC" : "FixedCell"; }
  AutoPtr<TXK::VirtualStrike> Clone() const override { return AutoPtr<TXK::VirtualStrike>(new FixedCell(*this)); }
  std::int32_t CharacterCount() const override { return count; }
  bool Intersects(Real, Real, Real, Real) const override { return hit; }
  void AppendBounds(TXK::StrikeRectangles& rectangles, std::int32_t kind) const override {
    kinds->push_back(kind);
    rectangles.Append(bounds);
  }
  void AppendBaselines(TXK::BaselineRanges& ranges, TXK::ChildMatcher&, const TXK::TextModelIterator&) override {
    TXK::InclusiveRange<Point<Real>> r;
    r.minimum = P(0, 5);
    r.maximum = P(30, 5);
    ranges.Append(r);
  }
  std::int32_t Draw(TXK::GraphicsPort*, TXK::TextModelIterator&, const TXK::GlyphDrawParams* params,
                    TXK::ChildMatcher&) override {
    drawnWithWalker = params != nullptr && params->pathLayout != nullptr;
    ++draws;
    return 7;
  }
  void DrawRange(const CharacterRange&, TXK::GraphicsPort*, TXK::TextModelIterator&, const TXK::GlyphDrawParams* params,
                 TXK::ChildMatcher&) override {
    drawnWithWalker = params != nullptr && params->pathLayout != nullptr;
    ++draws;
  }
  bool BoxAt(TXK::SelectionBox& out, const CharacterPosition&, TXK::TextModelIterator&) override {
    out = box;
    return true;
  }
  void AppendBoxes(TXK::SelectionBoxes& boxes, const CharacterRange&, TXK::TextModelIterator&) override {
    boxes.Append(box);
  }

  std::int32_t count = 3;
  bool hit = false;
  Rectangle<Real> bounds{1, 2, 3, 4};
  std::shared_ptr<std::vector<std::int32_t>> kinds = std::make_shared<std::vector<std::int32_t>>();
  TXK::SelectionBox box;
  bool drawnWithWalker = false;
  int draws = 0;
};

// Records the matrices a drawing concatenates.
class MatrixPort : public TXK::GraphicsPort {
public:
  void DrawGlyphs(const TXK::VirtualFont&, const TXK::GlyphGeometry&, TXK::StyleRunCursor&, const TXK::GlyphDrawParams&,
                  const Rectangle<Real>&, const Rectangle<Real>&) override {}
  void Begin() override {}
  void SetFillValue(Real) override {}
  void NewPath() override {}
  void MoveTo(const Point<Real>&) override {}
  void LineTo(const Point<Real>&) override {}
  void ClosePath() override {}
  void Fill() override {}
  void End() override {}
  void ConcatMatrix(const Matrix& m) override { matrices.push_back(m); }
  std::vector<Matrix> matrices;
};

class BracketPlayer : public TXK::VirtualStrikeOutlinePlayer {
public:
  void VisitGlyph(TXK::VirtualStrike&, std::int32_t) override { log += "g "; }
  void VisitSegment(TXK::VirtualStrike&, std::int32_t phase) override { log += "s" + std::to_string(phase) + " "; }
  void VisitLine(TXK::VirtualStrike&, std::int32_t phase) override { log += "l" + std::to_string(phase) + " "; }
  void VisitFrame(TXK::VirtualStrike&, std::int32_t phase) override { log += "f" + std::to_string(phase) + " "; }
  void VisitRowColumn(TXK::VirtualStrike&, std::int32_t phase) override { log += "r" + std::to_string(phase) + " "; }
  void VisitGroup(TXK::VirtualStrike&, std::int32_t phase) override { log += "o" + std::to_string(phase) + " "; }
  std::string log;
};

TEST(FrameStrike, PlacementFromTheFrame) {
  struct Case {
    std::int32_t type;
    std::int32_t orientation;
    bool rowMajor;
    std::int32_t storyDirection;
    std::int32_t procession;
    Point<Real> origin;
    std::int32_t rotation;
  };
  // The path runs from (10, 20) to (110, 70).
  const Case cases[] = {
      {1, 0, true, 0, 2, P(10, 20), 0},  {1, 2, true, 0, 2, P(110, 20), 90}, {1, 0, false, 0, 1, P(10, 20), 0},
      {1, 0, false, 1, 3, P(10, 20), 0}, {1, 1, true, 0, 2, P(0, 0), 0},     {2, 0, true, 0, 2, P(0, 0), 0},
      {2, 2, false, 1, 3, P(0, 0), 90},  {2, 3, true, 0, 2, P(0, 0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " orientation " << c.orientation << " row-major "
                                    << c.rowMajor << " story " << c.storyDirection);
    FrameSettings s;
    s.type = c.type;
    s.orientation = c.orientation;
    s.rowMajor = c.rowMajor;
    s.storyDirection = c.storyDirection;
    const ConstAutoResource<TextFrame> frame = MakeFrame(s);
    FrameStrike strike({}, frame);
    EXPECT_EQ(strike.Procession(), c.procession);
    EXPECT_EQ(strike.Transform(), TXK::TransformInParent(c.origin, c.rotation));
    EXPECT_EQ(strike.Transform().rotation, c.rotation);
    EXPECT_EQ(strike.Bounds().top, 0);
    EXPECT_FLOAT_EQ(strike.Bounds().bottom, 50);
    EXPECT_EQ(strike.Bounds().left, 0);
    EXPECT_FLOAT_EQ(strike.Bounds().right, 100);
    EXPECT_EQ(strike.GetTextFrame(), frame.Get());
  }
}

TEST(FrameStrike, TagsCopyAndVisit) {
  FrameStrike strike({}, MakeFrame(FrameSettings()));
  EXPECT_STREQ(strike.Tag(3), "F");
  EXPECT_STREQ(strike.Tag(2), "FrameStrike");
  auto* row = AddChild(strike, new TXK::RowColStrike({}, {}, Rectangle<Real>{0, 50, 0, 100}, 1, 0));
  auto* cell = AddChild(*row, new TXK::RowColStrike({}, {}, Rectangle<Real>{0, 50, 0, 100}, 2, 0));
  auto* line = AddChild(*cell, new TXK::LineStrike());
  AddChild(*line, new TXK::SegmentStrike({}, {}, 10, 0, false));

  BracketPlayer player;
  strike.Accept(player);
  EXPECT_EQ(player.log, "f0 r0 r0 l0 s0 s1 l1 r1 r1 f1 ");

  const AutoPtr<TXK::VirtualStrike> copy = strike.Clone();
  const auto* frameCopy = dynamic_cast<const FrameStrike*>(copy.Get());
  ASSERT_NE(frameCopy, nullptr);
  EXPECT_EQ(frameCopy->GetTextFrame(), strike.GetTextFrame());
  EXPECT_TRUE(copy->IsEquivalent(strike));
  // The children are copies, not shared.
  EXPECT_NE(TXK::StrikeList::Value(frameCopy->ConstChildren().First()).Get(), row);
  AddChild(*row, new TXK::RowColStrike({}, {}, Rectangle<Real>{0, 50, 0, 100}, 2, 1));
  EXPECT_FALSE(copy->IsEquivalent(strike));
}

TEST(FrameStrike, StreamKeys) {
  FrameStrike strike({}, MakeFrame(FrameSettings()));
  txktest::ModelDocument doc;
  for (const std::int32_t version : {2, 3}) {
    txktest::RecordingStream stream;
    stream.version = version;
    stream.resources = &doc.Resources();
    strike.Stream(stream);
    SCOPED_TRACE(stream.Operations());
    ASSERT_GE(stream.calls.size(), 4u);
    EXPECT_EQ(stream.calls[0].key, "Frame");
    EXPECT_EQ(stream.calls[0].id, 10);
    EXPECT_EQ(stream.calls[0].version, 2);
    EXPECT_EQ(stream.calls[1].key, "Transform");
    EXPECT_EQ(stream.calls.back().key, "Children");
  }
  // Without the document's frames there is nothing to name the frame by.
  txktest::RecordingStream bare;
  strike.Stream(bare);
  EXPECT_EQ(bare.calls.front().key, "Transform");
}

TEST(FrameStrike, BoundsByFrameKindAndBoundsKind) {
  struct Case {
    std::int32_t type;
    std::int32_t kind;
    std::vector<std::int32_t> childKinds;  // what the children were asked
    bool pathBounds;
  };
  const Case cases[] = {
      // Point text: only the children, kind 0 asked as 1.
      {0, 0, {1}, false},
      {0, 1, {1}, false},
      {0, 2, {2}, false},
      // Area text: kind 0 only the path, 1 both, others the children.
      {1, 0, {}, true},
      {1, 1, {1}, true},
      {1, 2, {2}, false},
      {2, 1, {1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " kind " << c.kind);
    FrameSettings s;
    s.type = c.type;
    s.matrix = Matrix(1, 0, 0, 1, 5, -5);
    FrameStrike strike({}, MakeFrame(s));
    auto* child = AddChild(strike, new FixedCell());
    TXK::StrikeRectangles rectangles;
    strike.AppendBounds(rectangles, c.kind);
    EXPECT_EQ(*child->kinds, c.childKinds);
    ASSERT_EQ(rectangles.Length(), static_cast<std::int32_t>(c.childKinds.size()) + (c.pathBounds ? 1 : 0));
    if (!c.childKinds.empty()) {
      EXPECT_EQ(rectangles[0].top, 1);
    }
    if (c.pathBounds) {
      const Rectangle<Real>& path = rectangles[rectangles.Length() - 1];
      const Rectangle<Real> expected =
          c.type == 0 ? Rectangle<Real>{} : Rectangle<Real>{15, 65, 15, 115};  // moved by the frame matrix
      EXPECT_FLOAT_EQ(path.top, expected.top);
      EXPECT_FLOAT_EQ(path.bottom, expected.bottom);
      EXPECT_FLOAT_EQ(path.left, expected.left);
      EXPECT_FLOAT_EQ(path.right, expected.right);
    }
  }
}

TEST(FrameStrike, HitsOnAPathReachThePathBounds) {
  FrameSettings onPath;
  onPath.type = 2;
  onPath.path = Polyline({P(0, 0), P(100, 0), P(100, 40)});
  onPath.matrix = Matrix(1, 0, 0, 1, 10, 10);  // bounds (10, 50, 10, 110)
  FrameStrike strike({}, MakeFrame(onPath));
  auto* child = AddChild(strike, new FixedCell());
  struct Case {
    Rectangle<Real> r;
    bool expected;
  };
  const Case cases[] = {
      {{20, 30, 20, 40}, true},                                    // inside, touching no glyph
      {{10, 50, 10, 110}, true},                                   // the bounds themselves
      {{9.996f, 50, 10, 110}, true},                               // within 0.005
      {{9.99f, 50, 10, 110}, false}, {{20, 30, 100, 120}, false},  // beyond the right edge
      {{25, 25, 30, 30}, false},                                   // empty
  };
  for (const Case& c : cases)
    EXPECT_EQ(strike.Intersects(c.r.top, c.r.bottom, c.r.left, c.r.right), c.expected)
        << c.r.top << " " << c.r.bottom << " " << c.r.left << " " << c.r.right;
  // A child's hit answers first.
  child->hit = true;
  EXPECT_TRUE(strike.Intersects(200, 210, 200, 210));

  // Area text has no such rule.
  FrameSettings area;
  FrameStrike areaStrike({}, MakeFrame(area));
  AddChild(areaStrike, new FixedCell());
  EXPECT_FALSE(areaStrike.Intersects(30, 40, 30, 40));
}

TEST(FrameStrike, ParentToLocalOnACircle) {
  FrameSettings s;
  s.type = 2;
  // Four cubics stay within 0.003 of a circle of radius 10 and their
  // length within 0.003 of its arc; their normals stray from the radii, so
  // the points stay near the path.
  s.path = Circle(0, 0, 10);
  s.matrix = Matrix(1, 0, 0, 1, 200, 100);  // the circle's centre at (200, 100) in the parent
  FrameStrike strike({}, MakeFrame(s));
  const Real pi = 3.14159265f;
  for (const Real degrees : {3.0f, 10.0f, 45.0f, 100.0f, 200.0f, 300.0f}) {
    for (const Real radius : {8.5f, 10.0f, 12.0f}) {
      const Real a = degrees * pi / 180;
      const Point<Real> local = strike.ParentToLocal(P(200 + radius * std::cos(a), 100 + radius * std::sin(a)));
      SCOPED_TRACE(testing::Message() << degrees << " degrees at radius " << radius);
      // The path turns from +x toward +y: the arc length is the angle.
      EXPECT_NEAR(local.x, 10 * a, 0.01);
      // Outside is on the right of the direction of travel: positive.
      EXPECT_NEAR(local.y, radius - 10, 0.01);
    }
  }
  // Other frames: the inverse frame matrix, then the placement.
  FrameSettings area;
  area.matrix = Matrix(1, 0, 0, 1, 5, 5);
  FrameStrike areaStrike({}, MakeFrame(area));  // placed at (10, 20)
  const Point<Real> p = areaStrike.ParentToLocal(P(40, 60));
  EXPECT_FLOAT_EQ(p.x, 25);
  EXPECT_FLOAT_EQ(p.y, 35);
}

TEST(FrameStrike, BaselinesThroughTheFrameMatrix) {
  FrameSettings s;
  s.matrix = Matrix(2, 0, 0, 2, 10, 0);
  FrameStrike strike({}, MakeFrame(s));
  AddChild(strike, new FixedCell());
  AddChild(strike, new FixedCell());
  TXK::BaselineRanges ranges;
  TXK::InclusiveRange<Point<Real>> earlier;
  earlier.minimum = P(1, 1);
  ranges.Append(earlier);
  TXK::AlwaysMatcher always;
  strike.AppendBaselines(ranges, always, TXK::TextModelIterator());
  ASSERT_EQ(ranges.Length(), 3);
  // What was there before is left alone.
  EXPECT_TRUE(Same(ranges[0].minimum, P(1, 1)));
  for (std::int32_t i = 1; i < 3; ++i) {
    EXPECT_TRUE(Same(ranges[i].minimum, P(10, 10)));
    EXPECT_TRUE(Same(ranges[i].maximum, P(70, 10)));
  }
}

TEST(FrameStrike, DrawingUnderTheFrameMatrix) {
  FrameSettings s;
  s.matrix = Matrix(2, 0, 0, 2, 10, 0);
  FrameStrike strike({}, MakeFrame(s));
  auto* child = AddChild(strike, new FixedCell());
  MatrixPort port;
  TXK::TextModelIterator text;
  TXK::AlwaysMatcher always;
  EXPECT_EQ(strike.Draw(&port, text, nullptr, always), 7);
  EXPECT_EQ(child->draws, 1);
  EXPECT_TRUE(child->drawnWithWalker);
  ASSERT_EQ(port.matrices.size(), 2u);
  EXPECT_EQ(port.matrices[0], s.matrix);
  Matrix back = port.matrices[0];
  back.PostConcat(port.matrices[1]);
  EXPECT_TRUE(back.IsIdentity());

  port.matrices.clear();
  strike.DrawRange(CharacterRange{0, 2, 0}, &port, text, nullptr, always);
  EXPECT_EQ(child->draws, 2);
  EXPECT_EQ(port.matrices.size(), 2u);

  // A singular frame matrix: nothing drawn, success answered.
  for (const Matrix singular : {Matrix(0, 0, 0, 0, 5, 5), Matrix(1, 2, 2, 4.004f, 0, 0)}) {
    FrameSettings flat;
    flat.matrix = singular;
    FrameStrike flatStrike({}, MakeFrame(flat));
    auto* unseen = AddChild(flatStrike, new FixedCell());
    MatrixPort quiet;
    EXPECT_EQ(flatStrike.Draw(&quiet, text, nullptr, always), 1);
    flatStrike.DrawRange(CharacterRange{0, 2, 0}, &quiet, text, nullptr, always);
    EXPECT_EQ(unseen->draws, 0);
    EXPECT_TRUE(quiet.matrices.empty());
  }
}

// A walk that records where it sampled, with the tangent angle a function
// of the distance; corners at (d, 0) and (d, 1).
struct RecordingWalk {
  explicit RecordingWalk(std::function<Real(Real)> angle) : angle(std::move(angle)) {}
  TXK::PathSample operator()(Real d) {
    distances.push_back(d);
    return TXK::PathSample{P(d, 0), P(d, 1), angle(d)};
  }
  std::function<Real(Real)> angle;
  std::vector<Real> distances;
};

std::vector<Real> FirstCorners(const TXK::Array<Point<Real>>& polygon) {
  std::vector<Real> xs;
  xs.reserve(size_t(polygon.Length() / 2));
  for (std::int32_t i = 0; i < polygon.Length() / 2; ++i) xs.push_back(polygon[i].x);
  return xs;
}

TEST(PathSelectionPolygons, StraightPathOnePolygon) {
  RecordingWalk walk([](Real) { return 0.0f; });
  TXK::StrikePolygons polygons;
  TXK::PathSelectionPolygons(polygons, 2, 14, 5, 25, std::ref(walk));
  EXPECT_EQ(walk.distances, (std::vector<Real>{2, 7, 12, 14}));
  ASSERT_EQ(polygons.Length(), 1);
  EXPECT_EQ(FirstCorners(polygons[0]), (std::vector<Real>{2, 7, 12, 14}));
  // The second corners close the polygon backwards.
  EXPECT_TRUE(Same(polygons[0][4], P(14, 1)));
  EXPECT_TRUE(Same(polygons[0][7], P(2, 1)));
}

TEST(PathSelectionPolygons, ASharpTurnIsRefinedThenSplit) {
  // The path turns by 30 degrees at 12.
  RecordingWalk walk([](Real d) { return d < 12 ? 0.0f : 30.0f; });
  TXK::StrikePolygons polygons;
  TXK::PathSelectionPolygons(polygons, 0, 22, 5, 25, std::ref(walk));
  // 15 shows the turn; the walk goes back to 11 and takes five samples one
  // unit apart, then steps of 5 again.
  EXPECT_EQ(walk.distances, (std::vector<Real>{0, 5, 10, 15, 11, 12, 13, 14, 15, 20, 22}));
  ASSERT_EQ(polygons.Length(), 2);
  EXPECT_EQ(FirstCorners(polygons[0]), (std::vector<Real>{0, 5, 10, 11}));
  EXPECT_EQ(FirstCorners(polygons[1]), (std::vector<Real>{12, 13, 14, 15, 20, 22}));
}

TEST(PathSelectionPolygons, AGradualTurnIsRefinedAndKept) {
  // 30 degrees spread over 10 to 15: no two unit samples turn by 25.
  RecordingWalk walk([](Real d) { return std::clamp((d - 10) * 6, 0.0f, 30.0f); });
  TXK::StrikePolygons polygons;
  TXK::PathSelectionPolygons(polygons, 0, 22, 5, 25, std::ref(walk));
  EXPECT_EQ(walk.distances, (std::vector<Real>{0, 5, 10, 15, 11, 12, 13, 14, 15, 20, 22}));
  ASSERT_EQ(polygons.Length(), 1);
  EXPECT_EQ(FirstCorners(polygons[0]), (std::vector<Real>{0, 5, 10, 11, 12, 13, 14, 15, 20, 22}));
  // A turn of exactly 25 (within 0.005) is no turn.
  RecordingWalk edge([](Real d) { return d < 7 ? 0.0f : 25.004f; });
  TXK::StrikePolygons kept;
  TXK::PathSelectionPolygons(kept, 0, 10, 5, 25, std::ref(edge));
  EXPECT_EQ(edge.distances, (std::vector<Real>{0, 5, 10}));
  EXPECT_EQ(kept.Length(), 1);
}

TEST(PathSelectionPolygons, AnglesCompareAcrossTheHalfTurn) {
  // 179 and -179 are two degrees apart.
  RecordingWalk walk([](Real d) { return d < 7 ? 179.0f : -179.0f; });
  TXK::StrikePolygons polygons;
  TXK::PathSelectionPolygons(polygons, 0, 10, 5, 25, std::ref(walk));
  EXPECT_EQ(walk.distances, (std::vector<Real>{0, 5, 10}));
  EXPECT_EQ(polygons.Length(), 1);
}

// Text on a straight path: the selection follows it, the caret shape is a
// unit wide and narrowed across, and the carets are the box's two ends.
TEST(FrameStrike, SelectionShapesAlongAStraightPath) {
  FrameSettings s;
  s.type = 2;
  s.path = Polyline({P(0, 50), P(200, 50)});
  FrameStrike strike({}, MakeFrame(s));
  auto* child = AddChild(strike, new FixedCell());
  child->box.startX = 10;
  child->box.endX = 22;
  child->box.top = -8;
  child->box.bottom = 2;
  TXK::AlwaysMatcher always;
  TXK::TextModelIterator text;

  const TXK::PathTextLayout walker(*strike.GetTextFrame(), &strike);
  const Point<Real> at10 = walker.PointAt(10);
  const Point<Real> at22 = walker.PointAt(22);

  TXK::StrikePolygons polygons;
  strike.PathSelectionShapes(polygons, CharacterRange{0, 2, 0}, always, text);
  ASSERT_EQ(polygons.Length(), 1);
  const TXK::Array<Point<Real>>& polygon = polygons[0];
  ASSERT_EQ(polygon.Length(), 8);  // samples at 10, 15, 20 and 22
  EXPECT_NEAR(polygon[0].x, at10.x, 0.01);
  EXPECT_NEAR(polygon[0].y, at10.y - 8, 0.01);
  EXPECT_NEAR(polygon[3].x, at22.x, 0.01);
  EXPECT_NEAR(polygon[4].x, at22.x, 0.01);
  EXPECT_NEAR(polygon[4].y, at22.y + 2, 0.01);
  EXPECT_NEAR(polygon[7].y, at10.y + 2, 0.01);

  TXK::StrikePolygons carets;
  strike.PathCaretShapes(carets, CharacterRange{0, 2, 0}, always, text);
  ASSERT_EQ(carets.Length(), 1);
  ASSERT_EQ(carets[0].Length(), 4);  // from 21 to 22
  EXPECT_NEAR(carets[0][0].x, walker.PointAt(21).x, 0.01);
  EXPECT_NEAR(carets[0][0].y, at22.y - 6.5, 0.01);
  EXPECT_NEAR(carets[0][2].y, at22.y + 0.5, 0.01);

  TXK::StrikePoints points;
  EXPECT_TRUE(strike.PathCarets(points, CharacterPosition{1, 1}, always, text));
  ASSERT_EQ(points.Length(), 2);
  EXPECT_NEAR(points[0].x, at10.x, 0.01);
  EXPECT_NEAR(points[0].y, at10.y - 8, 0.01);
  EXPECT_NEAR(points[1].y, at10.y + 2, 0.01);
}

TEST(FrameStrike, RowColForKeepsRowsAndCellsInIndexOrder) {
  FrameSettings s;
  s.rowMajor = true;
  const ConstAutoResource<TextFrame> frame = MakeFrame(s);
  auto* textFrame = const_cast<TextFrame*>(frame.Get());
  TXK::StrikeList roots;
  roots.Append(AutoPtr<TXK::VirtualStrike>(new FrameStrike({}, frame)));
  auto* strike = static_cast<FrameStrike*>(TXK::StrikeList::Value(roots.First()).Get());
  const TXK::StrikeCursor place{&roots, roots.First(), 0};

  const auto indices = [&] {
    std::string out;
    for (auto* n = strike->Children().First(); n != strike->Children().Sentinel(); n = n->next) {
      auto* row = static_cast<TXK::RowColStrike*>(TXK::StrikeList::Value(n).Get());
      out += std::to_string(row->RowColIndex()) + "(";
      for (auto* m = row->Children().First(); m != row->Children().Sentinel(); m = m->next)
        out += std::to_string(static_cast<TXK::RowColStrike*>(TXK::StrikeList::Value(m).Get())->RowColIndex());
      out += ")";
    }
    return out;
  };
  const TXK::ForestIterator first = strike->RowColFor(place, TXK::TextCell(textFrame, 1, 0));
  EXPECT_EQ(indices(), "1(0)");
  strike->RowColFor(place, TXK::TextCell(textFrame, 0, 1));
  strike->RowColFor(place, TXK::TextCell(textFrame, 1, 2));
  strike->RowColFor(place, TXK::TextCell(textFrame, 0, 0));
  EXPECT_EQ(indices(), "0(01)1(02)");
  const TXK::ForestIterator again = strike->RowColFor(place, TXK::TextCell(textFrame, 1, 0));
  EXPECT_EQ(indices(), "0(01)1(02)");
  EXPECT_EQ(again.Current()->Get(), first.Current()->Get());
  // The cell strike's place: under the row strike of index 1, itself under
  // the frame.
  const TXK::StrikeCursor& rowPlace = again.ParentCursor();
  const auto* rowOne = dynamic_cast<const TXK::RowColStrike*>(TXK::StrikeList::Value(rowPlace.node).Get());
  ASSERT_NE(rowOne, nullptr);
  EXPECT_EQ(rowOne->RowColIndex(), 1);
  EXPECT_EQ(rowOne->StoredParentCursor().node, roots.First());
  // A row-major frame's rows search along y from the top.
  auto* row = static_cast<TXK::RowColStrike*>(TXK::StrikeList::Value(strike->Children().First()).Get());
  EXPECT_EQ(row->Procession(), 1);
}

TEST(FrameStrike, LineAccessors) {
  const std::string text =
      "<< /Root << /Children [ << /StreamTag /L /Baseline 30.5 /SelectionAscent -9.0 /SelectionDescent 3.0 >> "
      "<< /StreamTag /L /Baseline 30.55 /SelectionAscent -9.0 /SelectionDescent 3.0 >> "
      "<< /StreamTag /L /Baseline 30.7 /SelectionAscent -9.0 /SelectionDescent 3.0 >> ] >> >>";
  TXK::BoxSelectGroupCharacterStrike root;
  {
    TXK::ReadStreamProcess process(nullptr, &root, "Root", 0, 0, 0);
    TXK::MemoryFile file(text.data(), text.size());
    process.Read(file);
  }
  ASSERT_EQ(root.ChildCount(), 3);
  auto* n = root.Children().First();
  const auto& a = dynamic_cast<const TXK::LineStrike&>(*TXK::StrikeList::Value(n));
  const auto& b = dynamic_cast<const TXK::LineStrike&>(*TXK::StrikeList::Value(n->next));
  const auto& c = dynamic_cast<const TXK::LineStrike&>(*TXK::StrikeList::Value(n->next->next));
  EXPECT_FLOAT_EQ(FrameStrike::LineBaseline(a), 30.5f);
  EXPECT_FLOAT_EQ(FrameStrike::LineSelectionAscent(a), -9);
  EXPECT_FLOAT_EQ(FrameStrike::LineSelectionDescent(a), 3);
  EXPECT_FALSE(FrameStrike::LineLastBoxKind1(a));
  EXPECT_FALSE(FrameStrike::LineLastBoxKind2(a));
  EXPECT_EQ(FrameStrike::LineMetrics(a)[1], 0);  // not stored from version 3 on
  // Baselines 0.05 apart are equivalent, 0.2 apart are not.
  EXPECT_TRUE(a.IsEquivalent(b));
  EXPECT_FALSE(a.IsEquivalent(c));
  EXPECT_TRUE(a.Clone()->IsEquivalent(a));
}

TEST(LineStrike, StreamKeysByVersion) {
  TXK::LineStrike line;
  struct Case {
    std::int32_t version;
    std::int32_t mode;
    std::string keys;
  };
  const Case cases[] = {
      {3, 0, "RealWithDefault:Baseline RealWithDefault:SelectionAscent RealWithDefault:SelectionDescent"},
      {2, 0,
       "Real:Baseline Real:Leading Real:EMHeight Real:DHeight RealWithDefault:SelectionAscent "
       "RealWithDefault:SelectionDescent"},
  };
  for (const Case& c : cases) {
    txktest::RecordingStream stream(c.mode);
    stream.version = c.version;
    line.Stream(stream);
    const std::string all = stream.Operations();
    SCOPED_TRACE(all);
    EXPECT_EQ(all.rfind(c.keys, 0), 0u);
    EXPECT_NE(all.find("Transform"), std::string::npos);
    EXPECT_NE(all.find("Children"), std::string::npos);
  }
}

// --- The segment strike's frame questions through a real frame strike -----

// A frame strike 100 wide over its row, cell and line strikes, with a
// segment at x 20 of one character leaf a glyph.
struct RealFrameTree {
  explicit RealFrameTree(std::int32_t glyphs, std::int32_t frameType = 1) {
    FrameSettings s;
    s.type = frameType;
    s.path = Rect(0, 0, 100, 50);
    frame = MakeFrame(s);
    TXK::LineStrike* line = txktest::AddFrameWithLine(roots, frame, &root);
    segment = AddChild(*line, new TXK::SegmentStrike({}, TXK::TransformInParent({20, 10}, 0), 0, 0, false));
    auto* leaf = AddChild(*segment, new txktest::CaretLeaf("g", glyphs, &log));
    (void)leaf;
    segment->SetBounds(Rectangle<Real>{-8, 2, 0, 10.0f * static_cast<Real>(glyphs)});
    segment->Mapping().AddCharacters(glyphs);
    segment->Mapping().AddGlyphs(glyphs);
    root->SetCursors({}, TXK::StrikeCursor{&roots, roots.First(), 0});
  }
  ConstAutoResource<TextFrame> frame;
  TXK::StrikeList roots;
  FrameStrike* root = nullptr;
  TXK::SegmentStrike* segment = nullptr;
  std::vector<std::string> log;
};

TEST(FrameStrikeSeams, TheSegmentFindsTheFrameFourLevelsUp) {
  RealFrameTree tree(10);
  const TXK::VirtualStrike* found = nullptr;
  EXPECT_EQ(TXK::FrameOfSegment(tree.segment, &found), tree.frame.Get());
  EXPECT_EQ(found, tree.root);
}

TEST(FrameStrikeSeams, HangingWhiteSpaceClampsAtTheFrameEdge) {
  struct Case {
    std::u16string text;
    std::int32_t position;
    std::int32_t frameType;
    bool clamped;
    std::int32_t index;
  };
  const Case cases[] = {
      {u"abcdefg   ", 8, 1, false, 8},  // the caret at 100 does not pass the edge
      {u"abcdefg   ", 10, 1, true, 9},  // at 120 it does: back to the first hanging character
      {u"abcdefg  x", 9, 1, false, 9},   {u"abcdefg   ", 10, 0, false, 10},  // point text is never clamped
      {u"abcdefg   ", 10, 2, false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << " in frame type " << c.frameType);
    txktest::ModelDocument doc;
    AutoPtr<TXK::TextModel> model = doc.Model(c.text + u"\r");
    RealFrameTree tree(static_cast<std::int32_t>(c.text.size()), c.frameType);
    TXK::TextModelIterator text(model.Get(), 0);
    CharacterPosition position{c.position, 1};
    Real caret = 0;
    EXPECT_EQ(tree.segment->ClampHangingWhiteSpace(position, text, caret), c.clamped);
    EXPECT_EQ(position.index, c.index);
    if (c.clamped) {
      EXPECT_FLOAT_EQ(caret, 110);
    }
  }
}

TEST(FrameStrikeSeams, TheLayoutContextBorrowsTheFrameStrike) {
  RealFrameTree tree(4, 2);
  const TXK::FrameLayoutContext context(*tree.frame.Get(), tree.root);
  EXPECT_EQ(context.FrameStrike(), tree.root);
  EXPECT_EQ(context.PathLayout().GetFrameStrike(), tree.root);
  // A strike that is not a frame strike lends the layout none.
  TXK::BoxSelectGroupCharacterStrike other;
  const TXK::FrameLayoutContext plain(*tree.frame.Get(), &other);
  EXPECT_EQ(plain.PathLayout().GetFrameStrike(), nullptr);
}

}  // namespace

namespace {

// Selection asked of the frame reaches the segment, whose boxes stop at the
// frame's edge over hanging spaces.
TEST(FrameStrikeSeams, SelectionFromTheFrameStopsAtItsEdge) {
  txktest::ModelDocument doc;
  AutoPtr<TXK::TextModel> model = doc.Model(u"abcdefg   \r");
  RealFrameTree tree(10);
  TXK::TextModelIterator text(model.Get(), 0);
  struct Case {
    CharacterRange range;
    Real start;
    Real end;
  };
  const Case cases[] = {
      {{2, 10, 0}, 40, 110},
      {{2, 6, 0}, 40, 80},
  };
  for (const Case& c : cases) {
    TXK::SelectionBoxes boxes;
    tree.root->AppendBoxes(boxes, c.range, text);
    ASSERT_EQ(boxes.Length(), 1);
    EXPECT_FLOAT_EQ(boxes[0].matrix.TransformPoint(Point<Real>{boxes[0].startX, 0}).x, c.start);
    EXPECT_FLOAT_EQ(boxes[0].matrix.TransformPoint(Point<Real>{boxes[0].endX, 0}).x, c.end);
  }
  EXPECT_EQ(tree.root->CharacterCount(), 10);
}

}  // namespace

namespace {

// Ranges that are not ones make nothing; a range too wide for unit steps
// still ends.
TEST(PathSelectionPolygons, StoredExtentsThatAreNotARange) {
  RecordingWalk walk([](Real) { return 0.0f; });
  TXK::StrikePolygons polygons;
  TXK::PathSelectionPolygons(polygons, std::nanf(""), 10, 5, 25, std::ref(walk));
  TXK::PathSelectionPolygons(polygons, 0, std::nanf(""), 5, 25, std::ref(walk));
  TXK::PathSelectionPolygons(polygons, 0, 10, 0, 25, std::ref(walk));
  EXPECT_TRUE(walk.distances.empty());
  EXPECT_EQ(polygons.Length(), 0);
  TXK::PathSelectionPolygons(polygons, 1e30f, 1.00001e30f, 5, 25, std::ref(walk));
  EXPECT_EQ(walk.distances.size(), 2u);
  EXPECT_EQ(polygons.Length(), 1);
  // Swapped ends walk the same range.
  RecordingWalk swapped([](Real) { return 0.0f; });
  TXK::StrikePolygons again;
  TXK::PathSelectionPolygons(again, 14, 2, 5, 25, std::ref(swapped));
  EXPECT_EQ(swapped.distances, (std::vector<Real>{2, 7, 12, 14}));
}

}  // namespace

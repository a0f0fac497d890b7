// Compound paths: bounds, copies, crossings of one path (with an open
// path's closing side) and the spans under both fill rules, against a
// reference made by tests/data/crossings; wrap paths.
#include "TXKCompoundPath.h"

#include "RecordingStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

using TXK::Bezier;
using TXK::BezierIntersection;
using TXK::BezierSegment;
using TXK::CompoundPath;
using P = TXK::Point<TXK::Real>;

Bezier Polygon(const std::vector<P>& points, bool closed = true) {
  Bezier path;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) path.AppendSegment(BezierSegment::Line(points[i], points[i + 1]));
  if (closed) path.SetClosed(true);
  return path;
}

Bezier Square(float left, float top, float size) {
  return Polygon({{left, top}, {left + size, top}, {left + size, top + size}, {left, top + size}, {left, top}});
}

std::vector<float> Coordinates(const TXK::Array<BezierIntersection>& list) {
  std::vector<float> out;
  out.reserve(size_t(list.Length()));
  for (std::int32_t i = 0; i < list.Length(); ++i) out.push_back(list[i].coordinate);
  return out;
}

TEST(CompoundPath, NestedSquaresUnderBothRules) {
  CompoundPath compound;
  compound.AddPath(Square(0, 0, 100));
  compound.AddPath(Square(25, 25, 50));  // wound the same way
  for (bool nonZero : {true, false}) {
    compound.useNonZeroFillRule = nonZero;
    TXK::Array<BezierIntersection> spans;
    compound.HorizontalSpans(50, 1, spans);
    const std::vector<float> expected = nonZero ? std::vector<float>{0, 100} : std::vector<float>{0, 25, 75, 100};
    const std::vector<float> got = Coordinates(spans);
    ASSERT_EQ(got.size(), expected.size()) << nonZero;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 0.01) << nonZero << " " << i;
    // Enter, leave, enter, leave from the first crossing's direction.
    for (std::int32_t i = 1; i < spans.Length(); ++i) EXPECT_NE(spans[i].direction, spans[i - 1].direction);
    EXPECT_EQ(spans[0].direction, 0);  // the left side runs upward
  }
  TXK::Array<BezierIntersection> none;
  CompoundPath().VerticalSpans(3, 1, none);
  EXPECT_EQ(none.Length(), 0);
}

TEST(CompoundPath, OpenPathCrossesItsClosingSide) {
  // Three sides of a square; the fourth (x = 0) closes it implicitly.
  const Bezier open = Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false);
  TXK::Array<BezierIntersection> crossings;
  open.HorizontalCrossings(5, 0, crossings);  // a scale of 0 counts as 1
  ASSERT_EQ(crossings.Length(), 2);
  EXPECT_NEAR(crossings[0].coordinate, 0, 0.01);
  EXPECT_NEAR(crossings[0].parameter, 3.5f, 0.01);  // the closing side is index n
  EXPECT_NEAR(crossings[1].coordinate, 10, 0.01);
  EXPECT_NEAR(crossings[1].parameter, 1.5f, 0.01);
}

TEST(CompoundPath, CircleOfFourCubicsCrossesAtTheAnalyticPoints) {
  const float k = 0.5522847f * 50;
  Bezier circle;
  const P c{0, 0};
  circle.AppendSegment(BezierSegment{{{50, 0}, {50, k}, {k, 50}, {0, 50}}});
  circle.AppendSegment(BezierSegment{{{0, 50}, {-k, 50}, {-50, k}, {-50, 0}}});
  circle.AppendSegment(BezierSegment{{{-50, 0}, {-50, -k}, {-k, -50}, {0, -50}}});
  circle.AppendSegment(BezierSegment{{{0, -50}, {k, -50}, {50, -k}, {50, 0}}});
  (void)c;
  for (float v : {-40.0f, -12.5f, 0.0f, 30.0f}) {
    TXK::Array<BezierIntersection> h, w;
    circle.HorizontalCrossings(v, 1, h);
    circle.VerticalCrossings(v, 1, w);
    ASSERT_EQ(h.Length(), 2) << v;
    ASSERT_EQ(w.Length(), 2) << v;
    // Four cubics stray from the circle by at most 0.03% of the radius.
    const float r = std::sqrt(50.0f * 50.0f - v * v);
    const float tolerance = 0.01f + 0.0003f * 50 * 50 / r;
    EXPECT_NEAR(h[0].coordinate, -r, tolerance) << v;
    EXPECT_NEAR(h[1].coordinate, r, tolerance) << v;
    EXPECT_NEAR(w[0].coordinate, -r, tolerance) << v;
    EXPECT_NEAR(w[1].coordinate, r, tolerance) << v;
  }
}

// 200 random polygons crossed by 20 lines each way: the even-odd spans
// equal those found by make_crossings.py from the same vertex lists, within
// 0.01 beyond the 0.005 along the line's axis that the segment search
// allows (times the side's run).
TEST(CompoundPath, EvenOddSpansMatchTheReference) {
  std::ifstream in(TXKLIB_TEST_DATA "/crossings/polygons.txt");
  ASSERT_TRUE(in);
  CompoundPath compound;
  compound.useNonZeroFillRule = false;
  std::string line;
  std::int32_t polygons = 0, lines = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    char kind = 0;
    fields >> kind;
    if (kind == 'P') {
      std::int32_t n = 0;
      fields >> n;
      std::vector<P> points;
      for (std::int32_t i = 0; i < n; ++i) {
        float x = 0, y = 0;
        fields >> x >> y;
        points.push_back({x, y});
      }
      points.push_back(points.front());
      compound = CompoundPath();
      compound.useNonZeroFillRule = false;
      compound.AddPath(Polygon(points));
      ++polygons;
      continue;
    }
    float v = 0;
    std::int32_t count = 0;
    fields >> v >> count;
    std::vector<float> expected(static_cast<std::size_t>(count)), run(expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) fields >> expected[i] >> run[i];
    TXK::Array<BezierIntersection> spans;
    if (kind == 'H')
      compound.HorizontalSpans(v, 1, spans);
    else
      compound.VerticalSpans(v, 1, spans);
    const std::vector<float> got = Coordinates(spans);
    ASSERT_EQ(got.size(), expected.size()) << polygons << " " << kind << v;
    for (std::size_t i = 0; i < got.size(); ++i)
      ASSERT_NEAR(got[i], expected[i], 0.01 + 0.005 * run[i]) << polygons << " " << kind << v;
    ++lines;
  }
  EXPECT_EQ(polygons, 200);
  EXPECT_EQ(lines, 200 * 40);
}

TEST(CompoundPath, BoundsCopiesAndTransforms) {
  EXPECT_EQ(CompoundPath().GetBounds().top, 0);
  EXPECT_EQ(CompoundPath().GetBounds().right, 0);
  CompoundPath compound;
  compound.AddPath(Square(10, 20, 5));
  // Adding its own paths while the storage grows copies them safely.
  for (std::int32_t i = 0; i < 12; ++i) compound.AddPath(compound.Path(0));
  ASSERT_EQ(compound.PathCount(), 13);
  EXPECT_EQ(compound.Path(12), compound.Path(0));
  compound.AddPath(Bezier());  // an empty path adds (0, 0, 0, 0)
  const TXK::Rectangle<TXK::Real> r = compound.GetBounds();
  EXPECT_FLOAT_EQ(r.top, 0);
  EXPECT_FLOAT_EQ(r.bottom, 25);
  EXPECT_FLOAT_EQ(r.left, 0);
  EXPECT_FLOAT_EQ(r.right, 15);

  compound.useNonZeroFillRule = false;
  const CompoundPath moved = compound.Transformed(2, 0, 0, 2, 1, 1);
  EXPECT_FALSE(moved.useNonZeroFillRule);
  EXPECT_FLOAT_EQ(moved.Path(0).GetBounds().left, 21);
  EXPECT_FLOAT_EQ(moved.Path(0).GetBounds().bottom, 51);
  const CompoundPath copy(compound);
  EXPECT_EQ(copy.PathCount(), 14);
  EXPECT_FALSE(copy.useNonZeroFillRule);
}

TEST(CompoundPath, StreamKeysAndWrapPath) {
  CompoundPath compound;
  txktest::RecordingStream writer(0);
  compound.Stream(writer);
  EXPECT_EQ(writer.Operations(), "Bool:UseNonZeroFillRule ObjectContainer:Paths");

  TXK::WrapPath wrap;
  EXPECT_FALSE(wrap.invert);
  EXPECT_TRUE(wrap.compoundPath.useNonZeroFillRule);
  txktest::RecordingStream wrapWriter(0);
  wrap.Stream(wrapWriter);
  EXPECT_EQ(wrapWriter.Operations(), "Object:CompoundPath Bool:Invert");
  EXPECT_EQ(wrapWriter.calls[1].id, 1);
  const TXK::WrapPath other(wrap);
  EXPECT_TRUE(wrap.GetName()->IsSameAs(*wrap.GetName()));
  EXPECT_FALSE(wrap.GetName()->IsSameAs(*other.GetName()));  // named by address
}

}  // namespace

// The path text layout over frames built in the tests: the sampling, the
// tables and their cache, the mappings between main and sampled distances,
// points past the ends, closed ranges, the bend rules on a circle, and the
// earlier behaviour over an offset made by the graphics-manager stand-in.
#include "GraphicsManagerFixture.h"

#include "TXKPathTextLayout.h"
#include "TXKTextFrame.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using txktest::Circle;
using txktest::Polyline;

using TXK::Bezier;
using TXK::BezierSegment;
using TXK::PathTextLayout;
using TXK::Point;
using TXK::Real;
using TXK::TextFrame;

constexpr double kPi = 3.14159265358979323846;

// A wave of cubic segments, each 20 units long in x.
Bezier Wave(int segments) {
  Bezier path;
  for (int i = 0; i < segments; ++i) {
    const Real x = 20.0f * static_cast<Real>(i);
    const Real y = i % 2 ? -10.0f : 10.0f;
    path.AppendSegment(BezierSegment{{{x, 0}, {x + 7, y}, {x + 13, y}, {x + 20, 0}}});
  }
  return path;
}

TextFrame PathFrame(const Bezier& path, std::int32_t spacing, Real start, Real end, bool earlier = false) {
  TextFrame frame;
  frame.ModifyData().type = 2;
  frame.ModifyPath() = path;
  frame.ModifyData().textOnPathRange.minimum = start;
  frame.ModifyData().textOnPathRange.maximum = end;
  frame.ModifyData().pathData.spacing = spacing;
  frame.ModifyData().pathData.version3Behavior = earlier;
  frame.RebuildPaths();
  return frame;
}

TEST(PathTextLayout, ADefaultLayoutAnswersZeros) {
  const PathTextLayout layout;
  Real angle = 1, parameter = 1;
  Point<Real> point{1, 1};
  layout.PointAt(10, &angle, &point, &parameter);
  EXPECT_EQ(angle, 0);
  EXPECT_EQ(point.x, 0);
  EXPECT_EQ(point.y, 0);
  EXPECT_EQ(parameter, 0);
  EXPECT_EQ(layout.Length(), 0);
  EXPECT_EQ(layout.Tables().sampledLength.Length(), 0);
}

TEST(PathTextLayout, SamplingStepAndCountFromTheSpacingAndLength) {
  // Length 3 with Spacing 2: step max(0.2, 0.0003, 0.5) = 0.5, six steps.
  const TextFrame frame = PathFrame(Polyline({{0, 0}, {3, 0}}), 2, 0, 1);
  const PathTextLayout layout(frame, nullptr);
  EXPECT_FLOAT_EQ(layout.Tables().step, 0.5f);
  EXPECT_FLOAT_EQ(layout.Tables().spacing, 2.0f);
  EXPECT_EQ(layout.Tables().sampledLength.Length(), 7);
  EXPECT_EQ(layout.Tables().rawAngles.Length(), 6);
  EXPECT_EQ(layout.Tables().smoothedAngles.Length(), 6);
  EXPECT_EQ(layout.Tables().offsets.Length(), 7);
  EXPECT_NEAR(layout.Length(), 3, 1e-4);
  // Spacing 0: no tables, the path's own lengths.
  const TextFrame flat = PathFrame(Polyline({{0, 0}, {3, 0}}), 0, 0, 1);
  const PathTextLayout plain(flat, nullptr);
  EXPECT_EQ(plain.Tables().sampledLength.Length(), 0);
  EXPECT_EQ(plain.Tables().rawAngles.Length(), 0);
  EXPECT_FLOAT_EQ(plain.Tables().lapLength, 3);
  EXPECT_NEAR(plain.Length(), 3, 1e-4);
}

TEST(PathTextLayout, WithoutSpacingEveryPointIsThePathsOwn) {
  const Bezier wave = Wave(5);
  const TextFrame frame = PathFrame(wave, 0, 0, 5);
  const PathTextLayout layout(frame, nullptr);
  const Real total = wave.Length();
  for (int i = 0; i < 1000; ++i) {
    const Real d = -20 + (total + 40) * static_cast<Real>(i) / 999;
    Real angle, parameter, expectedAngle;
    Point<Real> point, expected;
    layout.PointAt(d, &angle, &point, &parameter);
    wave.PointAndAngleAtLength(d, &expected, &expectedAngle);
    ASSERT_NEAR(point.x, expected.x, 1e-3) << d;
    ASSERT_NEAR(point.y, expected.y, 1e-3) << d;
    ASSERT_NEAR(angle, expectedAngle, 1e-3) << d;
  }
}

TEST(PathTextLayout, AStraightPathWithSpacingKeepsItsPointsAndAngle) {
  // Control points at the thirds: the parameter runs evenly along it.
  const TextFrame frame =
      PathFrame(Bezier(BezierSegment{{{0, 0}, {100.0f / 3, 0}, {200.0f / 3, 0}, {100, 0}}}), 10, 0, 1);
  const PathTextLayout layout(frame, nullptr);
  const TXK::Array<Point<Real>>& offsets = layout.Tables().offsets;
  ASSERT_EQ(offsets.Length(), 101);
  for (int i = 0; i < offsets.Length(); ++i) {
    EXPECT_EQ(offsets[i].x, 0);
    EXPECT_EQ(offsets[i].y, 0);
  }
  for (int i = 1; i < 100; ++i) {
    const Real d = static_cast<Real>(i) + 0.25f;
    Real angle, parameter;
    Point<Real> point;
    layout.PointAt(d, &angle, &point, &parameter);
    Point<Real> own;
    Real ownAngle;
    frame.GetBezierPath().PointAndAngleAtLength(d, &own, &ownAngle);
    // Lengths, and so the chords the sampled steps are held to, are found
    // within 1/64: a step held to a short chord moves the rest along.
    EXPECT_NEAR(point.x, own.x, 0.1);
    EXPECT_NEAR(point.y, 0, 1e-4);
    EXPECT_NEAR(angle, 0, 1e-4);
    EXPECT_NEAR(frame.GetBezierPath().PointAt(parameter).x, point.x, 1e-3);
  }
}

TEST(PathTextLayout, PastTheEndsOfAnOpenPathAlongTheEndTangents) {
  // Up the y axis, then along x.
  const Bezier path = Polyline({{0, 0}, {0, 50}, {50, 50}});
  for (std::int32_t spacing : {0, 10}) {
    SCOPED_TRACE(spacing);
    const TextFrame frame = PathFrame(path, spacing, 0, 2);
    const PathTextLayout layout(frame, nullptr);
    Real angle, parameter;
    Point<Real> point;
    layout.PointAt(-5, &angle, &point, &parameter);
    EXPECT_NEAR(point.x, 0, 1e-3);
    EXPECT_NEAR(point.y, -5, 1e-3);
    EXPECT_NEAR(angle, 90, 1e-3);
    EXPECT_NEAR(parameter, -5, 1e-3);
    layout.PointAt(layout.Length() + 5, &angle, &point, &parameter);
    EXPECT_NEAR(point.x, 55, 1e-2);
    EXPECT_NEAR(point.y, 50, 1e-3);
    EXPECT_NEAR(angle, 0, 1e-3);
    EXPECT_NEAR(parameter, 2 + 5, 1e-2);
  }
}

TEST(PathTextLayout, AClosedRangeWhoseEndMeetsItsStartRunsOneLap) {
  const Bezier square = Polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true);
  struct Case {
    std::int32_t spacing;
    Real start, end;
    Real length;
  };
  // (A straight segment's control points sit on its ends, so its length
  // does not run evenly with its parameter.)
  const Real justBefore = 400 + square.LengthTo(1.998f) - square.LengthTo(2.0f);
  for (const Case& c : {Case{0, 2.0f, 1.998f, justBefore}, Case{0, 1.0f, 1.0f, 400.0f}, Case{0, 1.0f, 3.0f, 200.0f}}) {
    SCOPED_TRACE(c.start);
    const TextFrame frame = PathFrame(square, c.spacing, c.start, c.end);
    const PathTextLayout layout(frame, nullptr);
    EXPECT_NEAR(layout.Length(), c.length, 0.05);
  }
  EXPECT_LT(justBefore, 400);
  // The start lies where the range starts; distances wrap round the lap.
  const TextFrame frame = PathFrame(square, 0, 2.0f, 1.998f);
  const PathTextLayout layout(frame, nullptr);
  const Point<Real> start = layout.PointAt(0);
  EXPECT_NEAR(start.x, 100, 1e-3);
  EXPECT_NEAR(start.y, 100, 1e-3);
  const Point<Real> past = layout.PointAt(250);
  EXPECT_NEAR(past.x, 50, 1e-2);
  EXPECT_NEAR(past.y, 0, 1e-2);
  EXPECT_NEAR(layout.DistanceFromStart(250), 50, 1e-2);
  EXPECT_NEAR(layout.DistanceFromStart(150), 350, 1e-2);
}

TEST(PathTextLayout, SampledAndMainDistancesInvertEachOther) {
  const Bezier wave = Wave(50);
  const TextFrame frame = PathFrame(wave, 6, 0, 50);
  const PathTextLayout layout(frame, nullptr);
  ASSERT_GT(layout.Tables().sampledLength.Length(), 100);
  const Real total = wave.Length();
  for (int i = 0; i < 1000; ++i) {
    const Real d = total * static_cast<Real>(i) / 999;
    ASSERT_NEAR(layout.SampledToMain(layout.MainToSampled(d)), d, 0.01) << d;
  }
}

TEST(PathTextLayout, ACircleLapGrowsOutsideTheBendAndShrinksInsideIt) {
  // No smoothing window spans eight of the four segments, so the lap
  // follows the bend rules alone: + 0.2 s 2 pi outside, - 0.5 s 2 pi inside.
  std::vector<double> laps;
  double total = 0;
  for (bool clockwise : {false, true}) {
    const Bezier circle = Circle(100, clockwise);
    total = circle.Length();
    const TextFrame frame = PathFrame(circle, 10, 0, 4);
    const PathTextLayout layout(frame, nullptr);
    const TXK::PathTextTables& t = layout.Tables();
    for (int k = 0; k < t.rawAngles.Length(); ++k) ASSERT_FLOAT_EQ(t.smoothedAngles[k], t.rawAngles[k]);
    EXPECT_EQ(t.sampledLength.Length(), t.rawAngles.Length() + 1);  // the middle lap
    EXPECT_FLOAT_EQ(t.sampledLength[0], 0);
    laps.push_back(t.lapLength);
  }
  std::sort(laps.begin(), laps.end());
  EXPECT_NEAR(laps[0], total - 0.5 * 10 * 2 * kPi, 1.5);
  EXPECT_NEAR(laps[1], total + 0.2 * 10 * 2 * kPi, 1.5);
}

TEST(PathTextLayout, TwoLayoutsOfOneFrameBuildTheTablesOnce) {
  const TextFrame frame = PathFrame(Wave(6), 6, 0, 6);
  EXPECT_FALSE(frame.GetPathTextTables());
  const PathTextLayout first(frame, nullptr);
  const TXK::PathTextTables* cached = frame.GetPathTextTables().Get();
  ASSERT_NE(cached, nullptr);
  const PathTextLayout second(frame, nullptr);
  EXPECT_EQ(frame.GetPathTextTables().Get(), cached);
  const auto same = [](const TXK::Array<Real>& a, const TXK::Array<Real>& b) {
    if (a.Length() != b.Length()) return false;
    for (int i = 0; i < a.Length(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  };
  EXPECT_TRUE(same(first.Tables().sampledLength, cached->sampledLength));
  EXPECT_TRUE(same(second.Tables().sampledLength, cached->sampledLength));
  EXPECT_TRUE(same(second.Tables().smoothedAngles, first.Tables().smoothedAngles));
  EXPECT_FLOAT_EQ(second.Length(), first.Length());
}

TEST(PathTextLayout, ProjectingAcrossFindsTheNearestParameter) {
  const Bezier main = Polyline({{0, 0}, {100, 0}});
  const Bezier above = Polyline({{0, 10}, {100, 10}});
  EXPECT_NEAR(PathTextLayout::ProjectAcross(10, main, 0.3f, above, 0.1f), 0.3f, 1e-3);
  EXPECT_EQ(PathTextLayout::ProjectAcross(10, main, 0, above, 0), 0);
  EXPECT_EQ(PathTextLayout::ProjectAcross(10, main, 1, Polyline({{0, 10}, {50, 10}, {100, 10}}), 0), 2);
}

// The earlier behaviour measures along an offset the stand-in makes.
class EarlierPathTextTest : public GraphicsManagerTest {};

TEST_F(EarlierPathTextTest, PointsComeBackOntoThePathFromItsOffset) {
  const TextFrame frame = PathFrame(Polyline({{0, 0}, {100, 0}}), 10, 0, 1, true);
  const PathTextLayout layout(frame, nullptr);
  ASSERT_TRUE(layout.Earlier());
  ASSERT_EQ(layout.OffsetPath().SegmentCount(), 1);
  EXPECT_NEAR(layout.OffsetPath().Segment(0).p[0].y, 10, 0.01);  // the side of the normal (-dy, dx)
  EXPECT_NEAR(layout.Length(), 100, 0.01);
  EXPECT_EQ(layout.MainToSampled(30), 0);
  EXPECT_EQ(layout.SampledToMain(30), 0);
  for (Real d : {5.0f, 30.0f, 77.5f}) {
    Real angle, parameter;
    Point<Real> point;
    layout.PointAt(d, &angle, &point, &parameter);
    EXPECT_NEAR(point.x, d, 0.1);  // two lookups within the path's tolerance
    EXPECT_NEAR(point.y, 0, 1e-3);
    EXPECT_NEAR(angle, 0, 1e-3);
    EXPECT_NEAR(frame.GetBezierPath().PointAt(parameter).x, point.x, 1e-3);
  }
  EXPECT_NEAR(layout.DistanceFromStart(40), 40, 1e-3);
  // Past the end of the open offset path, along the main path's end.
  const Point<Real> beyond = layout.PointAt(110);
  EXPECT_NEAR(beyond.x, 110, 0.02);
  EXPECT_NEAR(beyond.y, 0, 1e-3);
}

TEST_F(EarlierPathTextTest, AnEmptyOffsetPathGivesZeroPointsAndAngles) {
  for (std::int32_t type : {2, 1}) {
    SCOPED_TRACE(type);
    TextFrame frame = PathFrame(Bezier(), 10, 0.5f, 0.75f, true);
    frame.ModifyData().type = type;
    frame.RebuildPaths();
    const PathTextLayout layout(frame, nullptr);
    Real angle = 1, parameter = 1;
    Point<Real> point{1, 1};
    layout.PointAt(3, &angle, &point, &parameter);
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(point.x, 0);
    EXPECT_EQ(point.y, 0);
    EXPECT_EQ(parameter, 0);
    // A frame that is not a path frame keeps its range as the offset range.
    EXPECT_FLOAT_EQ(layout.Length(), type == 2 ? 0.0f : 0.25f);
  }
}

}  // namespace

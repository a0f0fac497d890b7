#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "RecordingStream.h"
#include "TXKBezier.h"
#include "TXKConstants.h"
#include "TXKException.h"

namespace {

using TXK::Bezier;
using TXK::BezierSegment;
using TXK::Point;
using TXK::Real;

Point<Real> P(Real x, Real y) { return {x, y}; }
BezierSegment Curve(Point<Real> a, Point<Real> b, Point<Real> c, Point<Real> d) { return BezierSegment{{a, b, c, d}}; }

Bezier Polyline(const std::vector<Point<Real>>& points) {
  Bezier path;
  for (size_t i = 0; i + 1 < points.size(); ++i) path.AppendSegment(BezierSegment::Line(points[i], points[i + 1]));
  return path;
}

Bezier Square() { return Polyline({P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)}); }

// A circle of radius 10 about (20, 30) from four cubics.
Bezier Circle() {
  const Real k = 0.5522847f * 10, cx = 20, cy = 30, r = 10;
  Bezier path;
  path.AppendSegment(Curve(P(cx + r, cy), P(cx + r, cy + k), P(cx + k, cy + r), P(cx, cy + r)));
  path.AppendSegment(Curve(P(cx, cy + r), P(cx - k, cy + r), P(cx - r, cy + k), P(cx - r, cy)));
  path.AppendSegment(Curve(P(cx - r, cy), P(cx - r, cy - k), P(cx - k, cy - r), P(cx, cy - r)));
  path.AppendSegment(Curve(P(cx, cy - r), P(cx + k, cy - r), P(cx + r, cy - k), P(cx + r, cy)));
  return path;
}

#define EXPECT_POINT_NEAR(p, ex, ey, tol) \
  do { \
    EXPECT_NEAR((p).x, ex, tol); \
    EXPECT_NEAR((p).y, ey, tol); \
  } while (0)

TEST(Bezier, ClosedSquareAndOpenPath) {
  const Bezier square = Square();
  EXPECT_TRUE(square.IsClosed());
  EXPECT_TRUE(square.IsRectangle());
  EXPECT_NEAR(square.Length(), 40, 1e-4);
  EXPECT_POINT_NEAR(square.PointAt(4), 0, 0, 1e-5);
  EXPECT_POINT_NEAR(square.PointAt(5.5f), 10, 5, 1e-5);  // wraps
  const Bezier open = Polyline({P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 5)});
  EXPECT_FALSE(open.IsClosed());
  EXPECT_FALSE(open.IsRectangle());
  EXPECT_POINT_NEAR(open.PointAt(4), 0, 5, 1e-5);
  // Past the end an open path runs on straight along its last segment.
  EXPECT_POINT_NEAR(open.PointAt(4.5f), 0, 2.5f, 1e-5);
  EXPECT_POINT_NEAR(open.PointAt(9), 0, 0, 1e-5);
  // Five sides or a bent side are no rectangle.
  EXPECT_FALSE(Polyline({P(0, 0), P(5, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)}).IsRectangle());
  Bezier bent;
  bent.AppendSegment(Curve(P(0, 0), P(3, 2), P(7, 2), P(10, 0)));
  for (const auto& p : {P(10, 10), P(0, 10), P(0, 0)})
    bent.AppendSegment(BezierSegment::Line(bent.Segment(bent.SegmentCount() - 1).p[3], p));
  EXPECT_FALSE(bent.IsRectangle());
}

TEST(Bezier, PointAndAngleRunOnPastTheEndsOfAnOpenPath) {
  const Bezier line = Polyline({P(0, 0), P(100, 0)});
  Point<Real> p;
  Real angle;
  line.PointAndAngleAtLength(110, &p, &angle);
  EXPECT_POINT_NEAR(p, 110, 0, 1e-3);
  EXPECT_NEAR(angle, 0, 1e-4);
  line.PointAndAngleAtLength(-5, &p, &angle);
  EXPECT_POINT_NEAR(p, -5, 0, 1e-3);
  line.PointAndAngleAtLength(40, &p, &angle);
  EXPECT_POINT_NEAR(p, 40, 0, 1.0f / 32);
  const Bezier up = Polyline({P(0, 0), P(0, 50), P(0, 100)});
  up.PointAndAngleAtLength(120, &p, &angle);
  EXPECT_POINT_NEAR(p, 0, 120, 1e-3);
  EXPECT_NEAR(angle, 90, 1e-3);
}

TEST(Bezier, ReverseTwiceRestoresThePath) {
  Bezier path = Polyline({P(0, 0), P(5, 1)});
  path.AppendSegment(Curve(P(5, 1), P(7, 4), P(9, -3), P(12, 2)));
  const Bezier original = path;
  path.Reverse();
  EXPECT_NE(path, original);
  EXPECT_POINT_NEAR(path.Segment(0).p[0], 12, 2, 0);
  EXPECT_POINT_NEAR(path.Segment(0).p[1], 9, -3, 0);
  path.Reverse();
  EXPECT_EQ(path, original);
  // A path closed in memory reverses with its closing segment in place.
  Bezier closed = Polyline({P(0, 0), P(10, 0), P(10, 10)});
  closed.SetClosed(true);
  const Bezier before = closed;
  closed.Reverse();
  EXPECT_TRUE(closed.CloseSegmentAdded());
  closed.Reverse();
  EXPECT_EQ(closed, before);
}

// The bounds of a bowed segment reach its extreme points, not its control
// points.
TEST(Bezier, BoundsOfABowedSegment) {
  const Bezier path(Curve(P(0, 0), P(0, 40), P(30, 40), P(30, 0)));
  const TXK::Rectangle<Real> r = path.GetBounds();
  // y(t) = 120 t (1 - t): the top is 30 at t = 0.5.
  EXPECT_NEAR(r.bottom, 30, 1e-4);
  EXPECT_NEAR(r.top, 0, 1e-6);
  EXPECT_NEAR(r.left, 0, 1e-6);
  EXPECT_NEAR(r.right, 30, 1e-6);
  // x(t) = 90 t^2 - 60 t^3 overshoots nothing; a sideways bow does.
  const Bezier side(Curve(P(0, 0), P(-20, 10), P(-20, 20), P(0, 30)));
  EXPECT_NEAR(side.GetBounds().left, -15, 1e-4);
  EXPECT_EQ(Bezier().GetBounds().right, 0);
}

TEST(Bezier, TangentAtACuspIsTakenJustInside) {
  const Bezier cusp(Curve(P(0, 0), P(0, 0), P(10, 5), P(20, 0)));
  const Point<Real> t = cusp.TangentAt(0);
  EXPECT_GT(std::hypot(t.x, t.y), 0.01);
  EXPECT_GT(t.x, 0);
  const Bezier dot(Curve(P(3, 3), P(3, 3), P(3, 3), P(3, 3)));
  EXPECT_POINT_NEAR(dot.TangentAt(0.5f), 1, 0, 0);
  EXPECT_POINT_NEAR(Bezier().TangentAt(0), 0, 1, 0);
  EXPECT_POINT_NEAR(Bezier().PointAt(2), 0, 0, 0);
  EXPECT_EQ(TXK::EmptyOutline().SegmentCount(), 0);
  EXPECT_FALSE(TXK::EmptyOutline().CloseSegmentAdded());
  EXPECT_EQ(TXK::EmptyOutline().CachedLengths(), 0);
}

TEST(Bezier, SegmentParameterOutsideTheUnitIsRefused) {
  const BezierSegment s = Curve(P(0, 0), P(1, 1), P(2, 1), P(3, 0));
  EXPECT_NO_THROW(s.PointAt(1.004f));
  EXPECT_NO_THROW(s.PointAt(-0.004f));
  for (Real t : {1.006f, -0.006f, 3.0f}) {
    try {
      s.PointAt(t);
      ADD_FAILURE() << t;
    } catch (const TXK::UserException& e) {
      EXPECT_EQ(e.File(), "TXKBezier");
      EXPECT_EQ(e.Line(), 857);
    }
  }
}

// "Points" is a view of the segments, eight reals each; writing at the end
// appends a segment.
TEST(Bezier, PointsStreamAsAContainerView) {
  Bezier path;
  txktest::RecordingStream stream;
  stream.keepContainers = true;
  path.Stream(stream);
  EXPECT_EQ(stream.Operations(), "RealContainer:Points BoolWithDefault:CloseSegmentAdded");
  TXK::RealContainer points = stream.keptReals.at(0);
  auto it = points->NewIterator();
  for (int k = 0; k < 16; ++k) {
    it->CurrentForWrite() = static_cast<Real>(k);
    it->Next();
  }
  ASSERT_EQ(path.SegmentCount(), 2);
  EXPECT_POINT_NEAR(path.Segment(1).p[2], 12, 13, 0);
  // Advancing runs modulo 8n + 1: from the end back to 0.
  EXPECT_FALSE(it->More());
  it->Next();
  EXPECT_TRUE(it->More());
  EXPECT_EQ(it->Current(), 0);
  points->Clear(1);
  EXPECT_EQ(path.SegmentCount(), 0);

  txktest::RecordingStream walk(2);
  path.Stream(walk);
  EXPECT_EQ(walk.Operations(), "BoolWithDefault:CloseSegmentAdded");
}

// Closing in memory sets CloseSegmentAdded, so the path reopens and
// refuses appends while closed.
TEST(Bezier, SetClosedAddsAndRemovesTheClosingSegment) {
  Bezier path = Polyline({P(0, 0), P(10, 0), P(10, 10)});
  path.SetClosed(true);
  ASSERT_EQ(path.SegmentCount(), 3);
  EXPECT_TRUE(path.IsClosed());
  EXPECT_TRUE(path.CloseSegmentAdded());
  path.AppendSegment(BezierSegment::Line(P(0, 0), P(5, 5)));
  EXPECT_EQ(path.SegmentCount(), 3);
  path.SetClosed(true);
  EXPECT_EQ(path.SegmentCount(), 3);
  path.SetClosed(false);
  EXPECT_EQ(path.SegmentCount(), 2);
  EXPECT_FALSE(path.IsClosed());
  path.AppendSegment(BezierSegment::Line(P(10, 10), P(0, 10)));
  EXPECT_EQ(path.SegmentCount(), 3);
  // A path closed by its own segments has no closing segment to remove.
  Bezier square = Square();
  square.SetClosed(false);
  EXPECT_EQ(square.SegmentCount(), 4);
}

TEST(Bezier, TransformedAndEquality) {
  const Bezier square = Square();
  TXK::Matrix m;
  m.Scale(2, 3);
  const Bezier big = square.Transformed(m);
  EXPECT_TRUE(big.IsClosed());
  EXPECT_POINT_NEAR(big.Segment(1).p[3], 20, 30, 1e-5);
  EXPECT_NE(big, square);
  EXPECT_EQ(square.Transformed(TXK::Matrix()), square);
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
  Bezier near = square;
  EXPECT_EQ(near, square);
}

std::vector<std::vector<double>> ReferenceLengths() {
  std::ifstream in(std::string(TXKLIB_TEST_DATA) + "/bezier_lengths.txt");
  std::vector<std::vector<double>> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<double> row;
    for (double v; fields >> v;) row.push_back(v);
    if (row.size() == 9) rows.push_back(row);
  }
  return rows;
}

BezierSegment FromRow(const std::vector<double>& r) {
  return Curve(P(static_cast<Real>(r[0]), static_cast<Real>(r[1])), P(static_cast<Real>(r[2]), static_cast<Real>(r[3])),
               P(static_cast<Real>(r[4]), static_cast<Real>(r[5])),
               P(static_cast<Real>(r[6]), static_cast<Real>(r[7])));
}

// Arc lengths against a numerical integration of the speed: each halving
// stops once polygon and chord agree within twice the working tolerance, so
// the answer lies within that of the true length.
TEST(Bezier, ArcLengthsMatchAnIntegratedReference) {
  const auto rows = ReferenceLengths();
  ASSERT_EQ(rows.size(), 200u);
  for (const auto& r : rows) {
    const BezierSegment s = FromRow(r);
    const Bezier path(s);
    const double w = 2 * s.WorkingTolerance(Bezier::kDefaultTolerance);
    EXPECT_NEAR(path.Length(), r[8], w + r[8] * 1e-6) << r[0];
  }
}

// ParameterAtLength inverts LengthTo, and the cache keeps the 64 latest
// distinct lengths. The parameter search stops within the working tolerance
// (1/64 here); LengthTo's own halving may add up to that again.
TEST(Bezier, ParameterAtLengthInvertsLengthTo) {
  Bezier path = Circle();
  path.SetClosed(false);
  path.AppendSegment(Curve(P(30, 30), P(40, 50), P(60, 10), P(70, 30)));
  const Real total = path.Length();
  std::mt19937 rng(7);
  std::uniform_real_distribution<Real> pick(0, total);
  for (int i = 0; i < 1000; ++i) {
    const Real d = pick(rng);
    const Real u = path.ParameterAtLength(d);
    ASSERT_NEAR(path.LengthTo(u), d, 2.0f / 64) << d;
  }
  EXPECT_EQ(path.CachedLengths(), 64);

  Bezier fresh = path;
  for (int k = 0; k < 64; ++k) fresh.ParameterAtLength(static_cast<Real>(k));
  fresh.ParameterAtLength(0);  // 0 is now the most recent, 1 the least
  fresh.ParameterAtLength(100);
  EXPECT_EQ(fresh.CachedLengths(), 64);
  EXPECT_TRUE(fresh.HoldsCachedLength(0));
  EXPECT_FALSE(fresh.HoldsCachedLength(1));
  EXPECT_TRUE(fresh.HoldsCachedLength(2));
  EXPECT_TRUE(fresh.HoldsCachedLength(100));
  // Another tolerance passes the cache by.
  fresh.ParameterAtLength(200, 0.01f);
  EXPECT_FALSE(fresh.HoldsCachedLength(200));
}

// The nearest parameter against a brute-force search: its point is as near
// as the best of 10,000 samples, to the search's resolution.
TEST(Bezier, NearestParameterMatchesABruteForceSearch) {
  Bezier path = Circle();
  path.SetClosed(false);
  path.AppendSegment(Curve(P(30, 30), P(40, 50), P(60, 10), P(70, 30)));
  std::mt19937 rng(11);
  std::uniform_real_distribution<Real> xs(0, 80), ys(10, 50);
  for (int trial = 0; trial < 40; ++trial) {
    const Point<Real> q = P(xs(rng), ys(rng));
    Point<Real> nearest;
    const Real u = path.NearestParameter(q, 0, Bezier::kDefaultTolerance, &nearest);
    double best = 1e30;
    const int samples = 10000;
    for (int k = 0; k <= samples; ++k) {
      const Point<Real> s = path.PointAt(static_cast<Real>(k) * path.SegmentCount() / samples);
      best = std::min(best, std::hypot(static_cast<double>(s.x - q.x), static_cast<double>(s.y - q.y)));
    }
    const double found = std::hypot(nearest.x - q.x, nearest.y - q.y);
    EXPECT_NEAR(found, best, 0.05) << trial;
    const Point<Real> at = path.PointAt(u);
    EXPECT_LT(std::hypot(at.x - nearest.x, at.y - nearest.y), 0.2) << trial;
  }
  // Below the lower bound a closed path adds its segment count.
  const Bezier circle = Circle();
  Point<Real> n;
  EXPECT_GE(circle.NearestParameter(P(31, 30), 4, Bezier::kDefaultTolerance, &n), 4);
}

// ---- crossings

TEST(BezierCrossings, EdgeCases) {
  TXK::Array<TXK::BezierIntersection> out;
  out.Append(TXK::BezierIntersection{9, 0, 1});
  out.Append(TXK::BezierIntersection{1, 0, 1});
  const BezierSegment rising = BezierSegment::Line(P(0, 0), P(10, 20));
  TXK::CrossVertical(rising, 50, 1, 3, out);
  ASSERT_EQ(out.Length(), 2);
  EXPECT_EQ(out[0].coordinate, 9);  // untouched and unsorted

  out.Resize(0);
  TXK::CrossVertical(rising, 5, 1, 3, out);
  // The bisection settles within 0.005 below the line (x' = 10 here).
  ASSERT_EQ(out.Length(), 1);
  EXPECT_NEAR(out[0].parameter, 3.5, 0.0006);
  EXPECT_NEAR(out[0].coordinate, 10, 0.011);
  EXPECT_EQ(out[0].direction, 1);
  out.Resize(0);
  TXK::CrossVertical(BezierSegment::Line(P(10, 20), P(0, 0)), 5, 1, 0, out);
  ASSERT_EQ(out.Length(), 1);
  EXPECT_EQ(out[0].direction, 0);
  EXPECT_NEAR(out[0].parameter, 0.5, 0.0006);

  // A control polygon that only touches the line within 0.005.
  out.Resize(0);
  TXK::CrossHorizontal(Curve(P(0, 0), P(3, 5.004f), P(6, 5.004f), P(9, 0)), 5, 1, 0, out);
  EXPECT_EQ(out.Length(), 0);

  EXPECT_EQ(TXK::NearestParameter(P(2, 2), P(2.004f, 2), P(9, 9)), 0);
  EXPECT_POINT_NEAR(TXK::NearestPoint(P(2, 2), P(2, 2), P(9, 9)), 2, 2, 0);
  EXPECT_POINT_NEAR(TXK::NearestPoint(P(0, 0), P(10, 0), P(4, 7)), 4, 0, 1e-6);
  EXPECT_POINT_NEAR(TXK::NearestPoint(P(0, 0), P(10, 0), P(-4, 7)), 0, 0, 0);

  EXPECT_EQ(TXK::CrossingDepth(0), 19);
  EXPECT_EQ(TXK::CrossingDepth(1), 19);
  EXPECT_EQ(TXK::CrossingDepth(7), 19);
  EXPECT_EQ(TXK::CrossingDepth(0.5f), 20);
  EXPECT_EQ(TXK::CrossingDepth(0.25f), 21);
}

TEST(BezierCrossings, SortKeepsTheOrderOfNearCoordinates) {
  TXK::Array<TXK::BezierIntersection> c;
  for (const auto& r : std::vector<std::pair<Real, Real>>{{5, 0}, {1, 1}, {5.004f, 2}, {4.9995f, 3}, {3, 4}})
    c.Append(TXK::BezierIntersection{r.first, r.second, 0});
  TXK::SortCrossings(c);
  std::vector<Real> order;
  order.reserve(size_t(c.Length()));
  for (int i = 0; i < c.Length(); ++i) order.push_back(c[i].parameter);
  EXPECT_EQ(order, (std::vector<Real>{1, 4, 0, 2, 3}));
}

// A circle from four cubics crossed by horizontal and vertical lines: two
// crossings each, sorted, at the circle's coordinates. The lines stay where
// the circle is not steeper than 4:3 against them, since the search settles
// 0.005 short of the line in the searched coordinate.
TEST(BezierCrossings, CircleCrossedByLines) {
  const Bezier circle = Circle();
  for (int k = 0; k < 100; ++k) {
    const Real offset = -8.0f + 16.0f * static_cast<Real>(k) / 99;
    const double half = std::sqrt(100.0 - offset * offset);
    for (bool vertical : {true, false}) {
      TXK::Array<TXK::BezierIntersection> out;
      for (int i = 0; i < 4; ++i) {
        if (vertical)
          TXK::CrossVertical(circle.Segment(i), 20 + offset, 1, static_cast<Real>(i), out);
        else
          TXK::CrossHorizontal(circle.Segment(i), 30 + offset, 1, static_cast<Real>(i), out);
      }
      ASSERT_EQ(out.Length(), 2) << offset << (vertical ? " vertical" : " horizontal");
      const double centre = vertical ? 30 : 20;
      EXPECT_NEAR(out[0].coordinate, centre - half, 0.01) << offset;
      EXPECT_NEAR(out[1].coordinate, centre + half, 0.01) << offset;
      EXPECT_LE(out[0].coordinate, out[1].coordinate);
    }
  }
}

}  // namespace

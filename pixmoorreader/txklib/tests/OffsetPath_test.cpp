// The offset path through the broker and the graphics-manager stand-in:
// the element list and the arguments handed over, the path buffer's
// memory, the failures that keep the source path, and the stand-in's
// offsets themselves.
#include "Kux/Kux.h"
#include "Kux/KuxTesting.h"
#include "Zplg/Zplg.h"
#include "Zplg/ZplgOffsetPath.h"
#include "kuxglue/KuxGlue.h"

#include "TXKBezier.h"
#include "TXKOffsetPath.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using txktest::Circle;
using txktest::Polyline;
using txktest::Square;

using TXK::Bezier;
using TXK::BezierSegment;
using TXK::Point;
using TXK::Real;

// Every point of the path at 200 parameters.
std::vector<Point<Real>> Samples(const Bezier& path) {
  std::vector<Point<Real>> out;
  // The parameter runs from 0 to the segment count, both ends included. With 4 segments a step is
  // 0.02, and i = 50 falls on the end of the first segment.
  const Real n = static_cast<Real>(path.SegmentCount());
  for (int i = 0; i <= 200; ++i) out.push_back(path.PointAt(n * static_cast<Real>(i) / 200));
  return out;
}

// The distance of a point from the outline of the axis-aligned square.
double FromSquareOutline(Point<Real> p, double lo, double hi) {
  // Outside the square this is the distance to the nearest edge or corner, inside it the distance
  // to the nearest side. For a square from 0 to 100, (103, 104) gives hypot(3, 4) = 5 and (50, 98)
  // gives 2.
  const double dx = std::max({lo - p.x, 0.0, p.x - hi});
  const double dy = std::max({lo - p.y, 0.0, p.y - hi});
  if (dx > 0 || dy > 0) return std::hypot(dx, dy);
  return std::min({p.x - lo, hi - p.x, p.y - lo, hi - p.y});
}

// Starts the broker, the graphics manager and the glue for each test, and fails a test that leaves
// broker memory or errors behind.
class OffsetPathTest : public ::testing::Test {
protected:
  // The broker starts first because the other two start through its lookup. Reading the recorded
  // offset calls also empties the record, so each test begins with none.
  void SetUp() override {
    lookup_ = Kux::Start();
    Kux::testing::ResetHooks();
    ASSERT_EQ(Zplg::Start(lookup_), 1);
    ASSERT_EQ(Kux_T_NMT::KuxServicesInit(lookup_), 1);
    (void)Zplg::testing::OffsetPathCalls();
    // The baselines come after all start-up work, so that blocks kept by the services themselves
    // are not counted against the test.
    blocks_ = Kux::testing::LiveBlocks();
    errors_ = Kux::testing::LiveErrors();
  }
  void TearDown() override {
    // Compared before the services stop; a block that only shutdown would release still counts as
    // kept.
    EXPECT_EQ(Kux::testing::LiveBlocks(), blocks_) << "broker memory kept";
    EXPECT_EQ(Kux::testing::LiveErrors(), errors_) << "broker errors kept";
    Kux::testing::StopRecordingCalls();
    Kux::testing::ResetHooks();
    Zplg::Stop();
    Kux_T_NMT::KuxGlueShutdown();
  }
  // Names of the recorded broker calls.
  static int Recorded(const std::vector<Kux::testing::CallRecord>& calls, const char* proc) {
    int n = 0;
    for (const auto& c : calls) n += c.proc == proc ? 1 : 0;
    return n;
  }

  ::KuxLookupProc lookup_ = nullptr;
  std::int64_t blocks_ = 0;
  std::int64_t errors_ = 0;
};

TEST_F(OffsetPathTest, ZeroDistanceAndAnEmptyPathAreCopiesWithoutACall) {
  const Bezier square = Square(100);
  EXPECT_EQ(square.Offset(0), square);
  const Bezier empty;
  EXPECT_EQ(empty.Offset(5).SegmentCount(), 0);
  // Both Offset calls above have to return before they reach the procedure.
  EXPECT_TRUE(Zplg::testing::OffsetPathCalls().empty());
}

TEST_F(OffsetPathTest, AClosedSquareHandsItsElementsAndTheNineteenArguments) {
  Kux::testing::RecordCalls({"KuxProgressNewNullProgressProc", "KuxProgressReleaseProc"});
  const Bezier result = Square(100).Offset(5);
  const auto calls = Zplg::testing::OffsetPathCalls();
  ASSERT_EQ(calls.size(), 1u);
  const Zplg::testing::OffsetPathCall& c = calls[0];
  EXPECT_NE(c.output, nullptr);
  EXPECT_EQ(c.reserved, nullptr);
  EXPECT_NE(c.context, nullptr);
  // Four sides make five elements: a move and four lines, the last of them back to (0, 0). Each
  // element has one kind and one point, hence ten floats.
  EXPECT_EQ(c.count, 5);
  EXPECT_EQ(c.kinds, (std::vector<std::int32_t>{0, 1, 1, 1, 1}));
  EXPECT_EQ(c.points, (std::vector<float>{0, 0, 100, 0, 100, 100, 0, 100, 0, 0}));
  EXPECT_EQ(c.open, 0);
  EXPECT_FLOAT_EQ(c.distance, 5);
  // The arguments known only by their position are pinned to exact values, so a shifted or changed
  // argument shows up here.
  EXPECT_EQ(c.arg9, 0);
  EXPECT_EQ(c.arg10, 1);
  EXPECT_EQ(c.arg11, 0.0f);
  EXPECT_EQ(c.arg12, 0);
  EXPECT_EQ(c.arg13, 0.0f);
  EXPECT_EQ(c.arg14, 0.0f);
  EXPECT_EQ(c.arg15, 1);
  EXPECT_FLOAT_EQ(c.tolerance, 0.1f);
  EXPECT_EQ(c.arg17, 0);
  EXPECT_NE(c.progress, nullptr);
  EXPECT_FLOAT_EQ(c.arg19, -1.0f);
  // The progress object was made for the call and released after it.
  const auto broker = Kux::testing::RecordedCalls();
  EXPECT_EQ(Recorded(broker, "KuxProgressNewNullProgressProc"), 1);
  EXPECT_EQ(Recorded(broker, "KuxProgressReleaseProc"), 1);
  // The recorded pointer serves only as a key for the count; -1 is the answer expected once the
  // object is released.
  EXPECT_EQ(Kux::testing::GetCount(c.progress), -1);
  EXPECT_TRUE(result.IsClosed());
}

TEST_F(OffsetPathTest, TheStandInOffsetsAClosedOutlineOutwardOrInwardWhateverItsWinding) {
  struct Case {
    Real distance;
    bool reversed;
    double lo, hi;
  };
  // The sign alone decides the direction: 5 turns 0..100 into -5..105 and -5 turns it into 5..95.
  // Reversing the square must not swap the two.
  for (const Case& c :
       {Case{5, false, -5, 105}, Case{5, true, -5, 105}, Case{-5, false, 5, 95}, Case{-5, true, 5, 95}}) {
    SCOPED_TRACE(std::to_string(c.distance) + (c.reversed ? " reversed" : ""));
    Bezier square = Square(100);
    if (c.reversed) square.Reverse();
    const Bezier result = square.Offset(c.distance);
    // Only a lower bound, since the joins may add segments; the shape itself is checked by the
    // bounds and the samples.
    ASSERT_GE(result.SegmentCount(), 4);
    EXPECT_TRUE(result.IsClosed());
    const TXK::Rectangle<Real> box = result.GetBounds();
    EXPECT_NEAR(box.top, c.lo, 0.01);
    EXPECT_NEAR(box.bottom, c.hi, 0.01);
    EXPECT_NEAR(box.left, c.lo, 0.01);
    EXPECT_NEAR(box.right, c.hi, 0.01);
    // The bounds would miss a dent in a side, so points all along the outline are measured as
    // well.
    for (const Point<Real>& p : Samples(result))
      EXPECT_NEAR(FromSquareOutline(p, c.lo, c.hi), 0, 0.01) << p.x << ", " << p.y;
  }
}

TEST_F(OffsetPathTest, TheStandInOffsetsACircleOfCubicsToTheLargerCircle) {
  for (bool clockwise : {false, true}) {
    SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
    const Bezier circle = Circle(50, clockwise);
    const Bezier result = circle.Offset(10);
    const auto calls = Zplg::testing::OffsetPathCalls();
    ASSERT_EQ(calls.size(), 1u);
    // A kind belongs to one point and a curve brings three points, so the twelve 2s after the move
    // are four cubics.
    EXPECT_EQ(calls[0].kinds, (std::vector<std::int32_t>{0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
    ASSERT_GT(result.SegmentCount(), 8);
    // Radius 50 offset by 10 gives 60 in either winding. The 0.1 allowed equals the tolerance
    // handed to the procedure.
    for (const Point<Real>& p : Samples(result)) EXPECT_NEAR(std::hypot(p.x, p.y), 60, 0.1) << p.x << ", " << p.y;
  }
}

TEST_F(OffsetPathTest, AnOpenPathGetsTheParallelLineOnTheSideOfItsNormal) {
  const Bezier line = Polyline({{0, 0}, {100, 0}}, false);
  const Bezier result = line.Offset(5);
  const auto calls = Zplg::testing::OffsetPathCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].open, 1);
  ASSERT_EQ(result.SegmentCount(), 1);
  EXPECT_FALSE(result.IsClosed());
  // Points 0 and 3 of a segment are its ends. The line moves sideways only: x stays at 0 and 100
  // while y becomes 5.
  EXPECT_NEAR(result.Segment(0).p[0].x, 0, 0.01);
  EXPECT_NEAR(result.Segment(0).p[0].y, 5, 0.01);
  EXPECT_NEAR(result.Segment(0).p[3].x, 100, 0.01);
  EXPECT_NEAR(result.Segment(0).p[3].y, 5, 0.01);
  // A corner is mitred: an L offset by 5 to its inner side meets at (95, 5).
  const Bezier corner = Polyline({{0, 0}, {100, 0}, {100, 100}}, false).Offset(5);
  ASSERT_EQ(corner.SegmentCount(), 2);
  EXPECT_NEAR(corner.Segment(0).p[3].x, 95, 0.01);
  EXPECT_NEAR(corner.Segment(0).p[3].y, 5, 0.01);
  // The free end of the second leg is not mitred: (100, 100) moves straight across to (95, 100).
  EXPECT_NEAR(corner.Segment(1).p[3].x, 95, 0.01);
  EXPECT_NEAR(corner.Segment(1).p[3].y, 100, 0.01);
}

TEST_F(OffsetPathTest, UpToNineSegmentsUseTheBuffersOwnStorageTenUseTwoBrokerBlocks) {
  struct Case {
    int segments;
    int blocks;
  };
  // The two counts lie on either side of the limit. Allocations and frees are compared with the
  // same number, so each block taken is also given back.
  for (const Case& c : {Case{9, 0}, Case{10, 2}}) {
    SCOPED_TRACE(c.segments);
    std::vector<Point<Real>> points;
    // One point more than segments, with y going 0, 10, 0, so that neighbouring segments never lie
    // on one line.
    for (int i = 0; i <= c.segments; ++i)
      points.push_back({static_cast<Real>(10 * i), static_cast<Real>(i % 2 ? 10 : 0)});
    const Bezier zigzag = Polyline(points, false);
    Kux::testing::RecordCalls({"KuxMemAllocProc", "KuxMemFreeProc"});
    (void)zigzag.Offset(2);
    const auto broker = Kux::testing::RecordedCalls();
    EXPECT_EQ(Recorded(broker, "KuxMemAllocProc"), c.blocks);
    EXPECT_EQ(Recorded(broker, "KuxMemFreeProc"), c.blocks);
    EXPECT_EQ(Zplg::testing::OffsetPathCalls().size(), 1u);
  }
}

TEST_F(OffsetPathTest, TheBufferGrowsToTwiceTheElementsNeededAndWantsAMoveFirst) {
  // A request for 60 fits the built-in room of 64. One for 66 does not, and gets 2 * 66 = 132.
  const TXK::ZplgPathBuffer small(60);
  EXPECT_FALSE(small.UsesBrokerMemory());
  EXPECT_EQ(small.Capacity(), 64);
  TXK::ZplgPathBuffer large(66);
  EXPECT_TRUE(large.UsesBrokerMemory());
  EXPECT_EQ(large.Capacity(), 132);
  // Starts within the built-in room and passes it while in use: one move and 70 lines make 71
  // elements. The first point and the kinds must survive the change of storage.
  TXK::ZplgPathBuffer growing(2);
  growing.MoveTo({1, 2});
  for (int i = 0; i < 70; ++i) growing.LineTo({static_cast<Real>(i), 0});
  EXPECT_EQ(growing.Count(), 71);
  EXPECT_GE(growing.Capacity(), 72);
  EXPECT_EQ(growing.Points()[0], 1);  // moved with the storage
  EXPECT_EQ(growing.Points()[1], 2);
  EXPECT_EQ(growing.Kinds()[0], 0);
  EXPECT_EQ(growing.Kinds()[70], 1);

  TXK::ZplgPathBuffer noMove(4);
  try {
    noMove.LineTo({1, 1});
    ADD_FAILURE() << "no error";
  } catch (const Kux_T_NMT::CKuxError& e) {
    EXPECT_STREQ(e.what(), "no current point");
  }
  // The same buffer again: the refused line must not have set a current point.
  EXPECT_THROW(noMove.CurveTo({1, 1}, {2, 2}, {3, 3}), Kux_T_NMT::CKuxError);
}

TEST_F(OffsetPathTest, EveryFailureGivesTheSourcePathUnchangedAndKeepsNothing) {
  // The first two failures come before the procedure can be called, the third from the procedure
  // itself.
  enum Failure { kHiddenProcedure, kNoProgress, kRefused };
  for (Failure f : {kHiddenProcedure, kNoProgress, kRefused}) {
    SCOPED_TRACE(f);
    // Hidden interfaces and the refusal would last into the next pass, so each pass first undoes
    // both.
    Kux::testing::UnhideAll();
    Zplg::testing::FailOffsetPath(false);
    if (f == kHiddenProcedure) Kux::testing::Hide("ZplgOffsetPathInterface");
    if (f == kNoProgress) Kux::testing::Hide("KuxProgressInterface");
    if (f == kRefused) Zplg::testing::FailOffsetPath(true);
    Kux::testing::RecordCalls({"KuxProgressNewNullProgressProc", "KuxProgressReleaseProc"});
    const Bezier source = Circle(50);
    EXPECT_EQ(source.Offset(10), source);
    const auto broker = Kux::testing::RecordedCalls();
    // The counts are compared with each other because the number made depends on the failure;
    // whatever was made must be released.
    EXPECT_EQ(Recorded(broker, "KuxProgressNewNullProgressProc"), Recorded(broker, "KuxProgressReleaseProc"));
    EXPECT_EQ(Zplg::testing::OffsetPathCalls().size(), f == kRefused ? 1u : 0u);
    // TearDown checks this too, but here a leak is reported under the failure that caused it.
    EXPECT_EQ(Kux::testing::LiveBlocks(), blocks_);
    EXPECT_EQ(Kux::testing::LiveErrors(), errors_);
  }
  // This switch belongs to Zplg and not to the broker's hooks, so the test turns it off itself.
  Zplg::testing::FailOffsetPath(false);
}

// A procedure of the test's own in the stand-in's place: each output kind,
// then elements after the close.
std::int32_t gFakeCalls = 0;
// Ignores the path it is given and drives the output callback directly. The last number before the
// context is the kind: 0 move, 1 line, 2 curve, 3 close. The null result reports success. The
// checks are EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
void* FakeOffset(Zplg::OffsetOutputProc output, void*, void* context, std::int32_t, const float*, const std::int32_t*,
                 std::int32_t, float, std::int32_t, std::int32_t, float, std::uint8_t, float, float, std::uint8_t,
                 float, std::uint8_t, void*, float) {
  ++gFakeCalls;
  EXPECT_EQ(output(0, 0, 0, 0, 0, 0, 0, context), 0);
  EXPECT_EQ(output(10, 0, 0, 0, 0, 0, 1, context), 0);
  EXPECT_EQ(output(10, 5, 5, 10, 0, 10, 2, context), 0);
  EXPECT_EQ(output(0, 0, 0, 0, 0, 0, 3, context), 0);
  // After the close a line and a move still follow. They must be answered with 0, like the others,
  // yet leave no segment.
  EXPECT_EQ(output(50, 50, 0, 0, 0, 0, 1, context), 0);
  EXPECT_EQ(output(0, 0, 0, 0, 0, 0, 0, context), 0);
  return nullptr;
}

TEST_F(OffsetPathTest, TheOutputTakesMovesLinesCurvesAndACloseAndIgnoresWhatFollows) {
  ASSERT_EQ(Kux_T_NMT::KuxRegisterProcAddress(Zplg::kOffsetPathInterface, Zplg::kOffsetPathMethod,
                                              Zplg::kOffsetPathProc, reinterpret_cast<Kux_T_NMT::KuxProc>(&FakeOffset)),
            1);
  // Reset here because the counter is global and would keep the calls of an earlier run of this
  // test in the same process.
  gFakeCalls = 0;
  const Bezier result = Square(100).Offset(3);
  EXPECT_EQ(gFakeCalls, 1);
  // A line, a curve and the closing line from (0, 10) back to the start. The move makes no segment
  // of its own.
  ASSERT_EQ(result.SegmentCount(), 3);
  EXPECT_EQ(result.Segment(0), BezierSegment::Line({0, 0}, {10, 0}));
  EXPECT_EQ(result.Segment(1), (BezierSegment{{{10, 0}, {10, 5}, {5, 10}, {0, 10}}}));
  EXPECT_EQ(result.Segment(2), BezierSegment::Line({0, 10}, {0, 0}));
  EXPECT_TRUE(result.IsClosed());
}

}  // namespace

// The text frame's derived paths over the graphics-manager stand-in, the
// range drawn back inside an open path, the line lengths and the cells of
// its grid.
#include "GraphicsManagerFixture.h"
#include "Zplg/ZplgOffsetPath.h"

#include "TXKTextFrame.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using txktest::Polyline;
using txktest::Square;

using TXK::Bezier;
using TXK::BezierSegment;
using TXK::Point;
using TXK::Real;
using TXK::TextFrame;

class TextFrameTest : public GraphicsManagerTest {
protected:
  void TearDown() override {
    // The refusal switch lies outside the fixture object, so it is cleared after each test; left
    // on, it would make the offsets of later tests fail too.
    Zplg::testing::FailOffsetPath(false);
    GraphicsManagerTest::TearDown();
  }
};

TEST_F(TextFrameTest, APointFrameWithoutAPathGetsOneSegmentAtItsPoint) {
  TextFrame frame;
  frame.ModifyPoint() = {12, 34};
  frame.AfterStream();
  ASSERT_EQ(frame.GetBezierPath().SegmentCount(), 1);
  // All the segment's control points coincide, so the path has a position but no length.
  for (const Point<Real>& p : frame.GetBezierPath().Segment(0).p) {
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 34);
  }
  // AfterStream moves the position into the path and sets the point to zero; from then on the path
  // alone tells where the frame is.
  EXPECT_EQ(frame.GetPoint().x, 0);
  EXPECT_EQ(frame.GetPoint().y, 0);
  EXPECT_EQ(frame.GetLineLength(), 30000 * 65536);
}

TEST_F(TextFrameTest, ARangeEndPastAnOpenPathIsDrawnBackInside) {
  TextFrame frame;
  frame.ModifyData().type = 2;
  frame.ModifyPath() = Polyline({{0, 0}, {10, 0}, {20, 0}, {30, 0}});
  frame.ModifyData().textOnPathRange.minimum = 0.5f;
  // Four points make three segments, so the parameters of this path end at 3. The 3.5 is drawn
  // back to 2.999, just inside the last segment, and the flag becomes true although closed was set
  // to false here.
  frame.ModifyData().textOnPathRange.maximum = 3.5f;
  frame.ModifyData().textOnPathRange.closed = false;
  frame.AfterStream();
  EXPECT_FLOAT_EQ(frame.GetPathRange().start, 0.5f);
  EXPECT_FLOAT_EQ(frame.GetPathRange().end, 2.999f);
  EXPECT_TRUE(frame.GetPathRange().flag);
  // A range inside the path stays.
  frame.SetTextOnPathRange(0.5f, 2.5f, false);
  frame.AfterStream();
  EXPECT_FLOAT_EQ(frame.GetPathRange().end, 2.5f);
  // The false flag is kept this time, which ties the change of flag to the drawing back and not to
  // every AfterStream.
  EXPECT_FALSE(frame.GetPathRange().flag);
}

TEST_F(TextFrameTest, AnAreaFrameIsInsetOnlyWhenItsSpacingIsNotZero) {
  struct Case {
    Real spacing;
    bool inset;
  };
  // A spacing of 0.004 counts as none, so the test for zero has a tolerance. A spacing of 6 takes
  // 6 off each side: 100 - 12 = 88.
  for (const Case& c : {Case{0.004f, false}, Case{6, true}}) {
    SCOPED_TRACE(c.spacing);
    TextFrame frame;
    frame.ModifyData().type = 1;
    frame.ModifyPath() = Square(100);
    frame.ModifyData().spacing = c.spacing;
    frame.RebuildPaths();
    const TXK::Rectangle<Real> box = frame.GetPath().GetBounds();
    EXPECT_NEAR(box.left, c.inset ? 6 : 0, 0.01);
    EXPECT_NEAR(box.right, c.inset ? 94 : 100, 0.01);
    EXPECT_NEAR(box.top, c.inset ? 6 : 0, 0.01);
    // Without an inset, GetPath must return the stored path object itself, so addresses are
    // compared and not just shapes.
    EXPECT_EQ(&frame.GetPath() == &frame.GetBezierPath(), !c.inset);
    EXPECT_NEAR(frame.GetLineLength() / 65536.0, c.inset ? 88 : 100, 0.02);
  }
}

TEST_F(TextFrameTest, AnOffsetTheGraphicsManagerRefusesKeepsTheSourcePath) {
  // Refusal has to be switched on before RebuildPaths, which is where the offset is requested.
  Zplg::testing::FailOffsetPath(true);
  TextFrame frame;
  frame.ModifyData().type = 1;
  frame.ModifyPath() = Square(100);
  frame.ModifyData().spacing = 6;
  frame.RebuildPaths();
  EXPECT_EQ(frame.GetPath(), frame.GetBezierPath());
  // Exactly one call shows that the offset really was requested, and that a refusal is not
  // followed by another try.
  EXPECT_EQ(Zplg::testing::OffsetPathCalls().size(), 1u);
}

TEST_F(TextFrameTest, APathFrameUsesItsPathOrItsReversalAndItsOffset) {
  for (bool flip : {false, true}) {
    SCOPED_TRACE(flip);
    TextFrame frame;
    frame.ModifyData().type = 2;
    frame.ModifyPath() = Polyline({{0, 0}, {100, 0}, {100, 50}});
    frame.ModifyData().pathData.flip = flip;
    frame.RebuildPaths();
    // The expected path is a copy, since reversing the frame's own would change what is being
    // tested.
    Bezier expected = frame.GetBezierPath();
    if (flip) expected.Reverse();
    EXPECT_EQ(frame.GetPath(), expected);
    EXPECT_EQ(&frame.GetOffsetPath(), &frame.GetPath());  // spacing 0
    // SetPathSpacing renews the offset path by itself. The base path stays as it was, and the
    // offset becomes a separate object with the same two segments.
    frame.SetPathSpacing(5);
    EXPECT_EQ(frame.GetPath(), expected);
    EXPECT_NE(&frame.GetOffsetPath(), &frame.GetPath());
    ASSERT_EQ(frame.GetOffsetPath().SegmentCount(), 2);
  }
}

TEST_F(TextFrameTest, LineLengthsOfTheFrameKinds) {
  TextFrame area;
  area.ModifyData().type = 1;
  area.ModifyPath() = Polyline({{0, 0}, {80, 0}, {80, 30}, {0, 30}}, true);
  area.RebuildPaths();
  EXPECT_EQ(area.GetLineLength(), 80 * 65536);
  // The length runs along the lines, so orientation 2 gives the height of 30 in place of the width
  // of 80, with no rebuild in between.
  area.ModifyData().lineOrientation = 2;
  EXPECT_EQ(area.GetLineLength(), 30 * 65536);

  TextFrame onPath;
  onPath.ModifyData().type = 2;
  onPath.ModifyPath() = Polyline({{0, 0}, {100, 0}});
  // The path has one segment, so a maximum of 1 covers all 100 units of it.
  onPath.ModifyData().textOnPathRange.maximum = 1;
  onPath.RebuildPaths();
  EXPECT_NEAR(onPath.GetLineLength() / 65536.0, 100, 0.05);
  // An end before the start: a negative length.
  onPath.SetTextOnPathRange(0.75f, 0.25f, true);
  // The result is not below zero: it is 2,147,483,581, which is 66 short of the largest 32-bit
  // integer, and 66 is about 0.001 in 16.16 fixed point.
  EXPECT_EQ(onPath.GetLineLength(), 2147483647 - 66);

  TextFrame other;
  other.ModifyData().type = 3;
  // A kind other than 0, 1 and 2 has no line length, and asking for it gives 0.
  EXPECT_EQ(other.GetLineLength(), 0);
}

TEST_F(TextFrameTest, CellsComeInRowOrColumnOrder) {
  TextFrame frame;
  frame.ModifyData().rowCount = 2;
  frame.ModifyData().columnCount = 3;
  for (bool rowMajor : {true, false}) {
    SCOPED_TRACE(rowMajor);
    frame.ModifyData().rowMajorOrder = rowMajor;
    TXK::Array<TXK::TextCell> cells;
    frame.CollectCells(cells);
    ASSERT_EQ(cells.Length(), 6);
    std::vector<std::pair<int, int>> order;
    for (std::int32_t i = 0; i < cells.Length(); ++i) {
      // A cell keeps the address of its frame, so the frame has to outlive the cells collected
      // from it.
      EXPECT_EQ(cells[i].frame, &frame);
      EXPECT_EQ(cells[i].path.SegmentCount(), 0);
      EXPECT_EQ(cells[i].count, 0);
      EXPECT_FALSE(cells[i].flag);
      EXPECT_EQ(cells[i].mostRecent, -1);
      EXPECT_TRUE(cells[i].IsHorizontal());
      order.emplace_back(cells[i].outerIndex, cells[i].innerIndex);
    }
    // The outer index changes its meaning with the order: it is the row, 0 to 1, when rows come
    // first, and the column, 0 to 2, otherwise. Code that reads a cell's indices has to consult
    // rowMajorOrder.
    const std::vector<std::pair<int, int>> rows = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}};
    const std::vector<std::pair<int, int>> columns = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}};
    EXPECT_EQ(order, rowMajor ? rows : columns);
  }
  // A copy keeps the frame, indices, path, count and flag.
  TXK::TextCell cell(&frame, 1, 2);
  cell.count = 4;
  cell.flag = true;
  cell.path = Square(1);
  const TXK::TextCell copy(cell);
  EXPECT_EQ(copy.outerIndex, 1);
  EXPECT_EQ(copy.innerIndex, 2);
  EXPECT_EQ(copy.count, 4);
  EXPECT_TRUE(copy.flag);
  EXPECT_EQ(copy.path, cell.path);
  // The copy starts with an empty band cache.
  EXPECT_EQ(copy.bandCache.Length(), 0);
}

}  // namespace

// The text cells of a frame's grid: the free ranges of a line band for the
// three frame kinds, with the frame's wrap paths and the band cache, the
// cell's place in the grid, its widths and the automatic path spacing.
#include "GraphicsManagerFixture.h"

#include "TXKException.h"
#include "TXKTextCell.h"
#include "TXKTextFrame.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using txktest::Circle;
using txktest::Polyline;

using TXK::CellBand;
using TXK::CellRanges;
using TXK::ConstAutoResource;
using TXK::Real;
using TXK::TextCell;
using TXK::TextFrame;
using TXK::WrapPath;

constexpr TXK::Fixed kOne = 65536;

TXK::Bezier Rect(Real left, Real top, Real right, Real bottom) {
  return Polyline({{left, top}, {right, top}, {right, bottom}, {left, bottom}}, true);
}

// A wrap object over a rectangle in page coordinates, held as a private
// copy (no set needed).
ConstAutoResource<WrapPath> Wrap(const TXK::Bezier& path, bool inside) {
  TXK::AutoPtr<WrapPath> wrap(new WrapPath());
  wrap->compoundPath.AddPath(path);
  wrap->invert = inside;
  return ConstAutoResource<WrapPath>(wrap, nullptr);
}

struct Range {
  double start, end;
};
std::vector<Range> RangesOf(const CellRanges& ranges) {
  std::vector<Range> out;
  for (std::int32_t i = 0; i < ranges.Length(); ++i) {
    EXPECT_TRUE(ranges[i].closed);
    out.push_back(Range{ranges[i].minimum / 65536.0, ranges[i].maximum / 65536.0});
  }
  return out;
}

void ExpectRanges(const CellRanges& ranges, const std::vector<Range>& expected, double tolerance = 1e-3) {
  const std::vector<Range> got = RangesOf(ranges);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].start, expected[i].start, tolerance) << "range " << i;
    EXPECT_NEAR(got[i].end, expected[i].end, tolerance) << "range " << i;
  }
}

class TextCellTest : public GraphicsManagerTest {
protected:
  // An area frame over the path.
  static void MakeArea(TextFrame& frame, const TXK::Bezier& path) {
    frame.ModifyData().type = 1;
    frame.ModifyPath() = path;
    frame.RebuildPaths();
  }
};

TEST_F(TextCellTest, BandsOfNoHeightOrPastTheRowGiveNothing) {
  TextFrame frame;
  MakeArea(frame, Rect(0, 0, 200, 100));
  const TextCell cell(&frame, 0, 0);
  EXPECT_FLOAT_EQ(cell.RowHeight(), 100);
  struct Case {
    CellBand band;
    bool ranges;
  };
  const Case cases[] = {
      {{10, 10, false}, false},                                       // no height
      {{10, 10.004f, false}, false},                                  // within the tolerance of none
      {{10, 10, true}, true},                                         // a full band is asked about anyway
      {{-0.006f, 10, false}, false},                                  // above the row
      {{-0.004f, 10, false}, true},  {{90, 100.006f, false}, false},  // past the row's height
      {{90, 100.004f, false}, true},
  };
  CellRanges ranges;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.band.top << " " << c.band.bottom << " " << c.band.full);
    ranges.Append(TXK::CellRange{1, 2, true});  // emptied first
    cell.LineRanges(ranges, c.band);
    if (c.ranges)
      ExpectRanges(ranges, {{0, 200}});
    else
      EXPECT_EQ(ranges.Length(), 0);
  }
}

TEST_F(TextCellTest, ACircleGivesItsChordForEveryBand) {
  // Either way round: a list that would start with a closing crossing is
  // turned over.
  for (bool clockwise : {false, true}) {
    SCOPED_TRACE(clockwise);
    TextFrame frame;
    MakeArea(frame, Circle(100, clockwise));
    const TextCell cell(&frame, 0, 0);
    ASSERT_NEAR(cell.RowHeight(), 200, 0.01);
    CellRanges ranges;
    for (int k = 0; k < 50; ++k) {
      SCOPED_TRACE(k);
      const Real top = 4.0f * k, bottom = top + 4;
      cell.LineRanges(ranges, CellBand{top, bottom, false});
      // The free stretch lies inside both scan lines: the shorter chord.
      const double y = std::max(std::fabs(top - 100.0), std::fabs(bottom - 100.0));
      const double half = std::sqrt(std::max(0.0, 100.0 * 100.0 - std::min(y, 99.99) * std::min(y, 99.99)));
      ExpectRanges(ranges, {{100 - half, 100 + half}}, 1.0);
    }
  }
}

TEST_F(TextCellTest, WrapPathsCutOrKeepTheBand) {
  // The frame sits at (1000, 500) on the page; wraps are given there.
  struct Case {
    const char* name;
    TXK::Matrix matrix;
    bool inside;
    std::vector<Range> expected;
  };
  const TXK::Matrix moved(1, 0, 0, 1, 1000, 500);
  const TXK::Matrix scaled(2, 0, 0, 2, 1000, 500);
  const TXK::Matrix flat(1, 2, 2, 4, 1000, 500);  // determinant 0
  const Case cases[] = {
      {"exclusion", moved, false, {{0, 80}, {120, 200}}},
      {"inclusion", moved, true, {{80, 120}}},
      // The page rectangle halves in the frame: x from 40 to 60.
      {"scaled exclusion", scaled, false, {{0, 40}, {60, 200}}},
      {"no inverse", flat, false, {{0, 200}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextFrame frame;
    frame.ModifyData().frameMatrix = c.matrix;
    MakeArea(frame, Rect(0, 0, 200, 100));
    frame.ModifyWrapPaths().Append(Wrap(Rect(1080, 520, 1120, 600), c.inside));
    // A wrap far outside the frame is passed over.
    frame.ModifyWrapPaths().Append(Wrap(Rect(5000, 5000, 5010, 5010), false));
    const TextCell cell(&frame, 0, 0);
    CellRanges ranges;
    cell.LineRanges(ranges, CellBand{30, 40, false});
    ExpectRanges(ranges, c.expected);
  }
}

TEST_F(TextCellTest, CrossingListsCombine) {
  using TXK::CellCrossing;
  using TXK::CrossingCombination;
  auto list = [](std::vector<Real> at) {
    TXK::CellCrossings c;
    for (std::size_t i = 0; i < at.size(); ++i) c.Append(CellCrossing{at[i], i % 2 == 0});
    return c;
  };
  struct Case {
    CrossingCombination how;
    std::vector<Real> a, b, expected;
  };
  const Case cases[] = {
      {CrossingCombination::Union, {0, 10}, {5, 20}, {0, 20}},
      {CrossingCombination::Union, {0, 10}, {10.004f, 20}, {0, 20}},  // touching within 0.005
      {CrossingCombination::Union, {0, 10}, {12, 20}, {0, 10, 12, 20}},
      {CrossingCombination::Intersection, {0, 10}, {5, 20}, {5, 10}},
      {CrossingCombination::Intersection, {0, 10}, {12, 20}, {}},
      {CrossingCombination::Intersection, {0, 100}, {10, 20, 30, 40}, {10, 20, 30, 40}},
      {CrossingCombination::Difference, {0, 100}, {10, 20}, {0, 10, 20, 100}},
      {CrossingCombination::Difference, {0, 100}, {0.003f, 20}, {20, 100}},
      {CrossingCombination::Difference, {0, 10}, {}, {0, 10}},
      {CrossingCombination::Difference, {}, {0, 10}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.how) << " " << c.a.size() << " " << c.b.size());
    TXK::CellCrossings out;
    TXK::CombineCrossings(list(c.a), list(c.b), c.how, out);
    ASSERT_EQ(out.Length(), static_cast<std::int32_t>(c.expected.size()));
    for (std::int32_t i = 0; i < out.Length(); ++i) {
      EXPECT_NEAR(out[i].position, c.expected[i], 0.006);
      EXPECT_EQ(out[i].opening, i % 2 == 0);
    }
  }
}

TEST_F(TextCellTest, TheEleventhBandEvictsTheLeastRecentlyUsed) {
  TextFrame frame;
  MakeArea(frame, Rect(0, 0, 200, 100));
  const TextCell cell(&frame, 0, 0);
  CellRanges ranges;
  for (int k = 0; k < 10; ++k) cell.LineRanges(ranges, CellBand{5.0f * k, 5.0f * k + 5, false});
  EXPECT_EQ(cell.CachedBands(), 10);
  // Band 0 used again within the tolerance: band 1 is now the oldest.
  cell.LineRanges(ranges, CellBand{0.004f, 5.004f, false});
  EXPECT_EQ(cell.CachedBands(), 10);
  cell.LineRanges(ranges, CellBand{60, 65, false});
  EXPECT_EQ(cell.CachedBands(), 10);
  EXPECT_TRUE(cell.HoldsBand(0, 5));
  EXPECT_FALSE(cell.HoldsBand(5, 10));
  EXPECT_TRUE(cell.HoldsBand(10, 15));
  EXPECT_TRUE(cell.HoldsBand(60, 65));
  ExpectRanges(ranges, {{0, 200}});
  // A copy starts without a cache.
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
  const TextCell copy(cell);
  EXPECT_EQ(copy.CachedBands(), 0);
}

// A 320 x 210 frame of 2 rows and 3 columns with gutters of 10: rows and
// columns of 100. The top row is cut by an exclusion over x 0 to 150.
TEST_F(TextCellTest, AGridOfCellsWithGutters) {
  struct Expected {
    std::int32_t row, column;
    std::vector<Range> top;  // the ranges of the band (10, 20) in the cell
  };
  for (bool rowMajor : {true, false}) {
    for (std::int32_t story : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "row-major " << rowMajor << " story " << story);
      TextFrame frame;
      frame.ModifyData().rowCount = 2;
      frame.ModifyData().columnCount = 3;
      frame.ModifyData().rowGutter = 10;
      frame.ModifyData().columnGutter = 10;
      frame.ModifyData().rowMajorOrder = rowMajor;
      frame.ModifyData().storyDirection = story;
      MakeArea(frame, Rect(0, 0, 320, 210));
      frame.ModifyWrapPaths().Append(Wrap(Rect(-5, -5, 150, 105), false));
      TXK::Array<TextCell> cells;
      frame.CollectCells(cells);
      ASSERT_EQ(cells.Length(), 6);
      for (std::int32_t i = 0; i < cells.Length(); ++i) {
        const TextCell& cell = cells[i];
        const std::int32_t row = cell.Row(), column = cell.Column();
        SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
        EXPECT_EQ(row, rowMajor ? i / 3 : i % 2);
        EXPECT_EQ(column, rowMajor ? i % 3 : i / 2);
        EXPECT_EQ(cell.IsRowMajor(), rowMajor);
        EXPECT_FLOAT_EQ(cell.RowHeight(), 100);
        EXPECT_FLOAT_EQ(cell.ColumnWidth(), 100);
        EXPECT_EQ(cell.Width(), 100 * kOne);
        EXPECT_EQ(cell.FrameKind(), 1);
        EXPECT_TRUE(cell.IsHorizontal());

        // The outer span, then the inner one, from the far side for story
        // direction 1.
        const std::int32_t outer = rowMajor ? row : column, inner = rowMajor ? column : row;
        const std::int32_t outerCount = rowMajor ? 2 : 3, innerCount = rowMajor ? 3 : 2;
        const std::int32_t o = story == 1 ? outerCount - 1 - outer : outer;
        const std::int32_t n = story == 1 ? innerCount - 1 - inner : inner;
        TXK::Rectangle<Real> first, second;
        cell.CellBounds(first);
        cell.CellBounds(second, true);
        const auto spans = [](const TXK::Rectangle<Real>& r, bool rows, Real start) {
          if (rows) {
            EXPECT_FLOAT_EQ(r.top, start);
            EXPECT_FLOAT_EQ(r.bottom, start + 100);
            EXPECT_FLOAT_EQ(r.left, 0);
            EXPECT_FLOAT_EQ(r.right, 320);
          } else {
            EXPECT_FLOAT_EQ(r.left, start);
            EXPECT_FLOAT_EQ(r.right, start + 100);
            EXPECT_FLOAT_EQ(r.top, 0);
            EXPECT_FLOAT_EQ(r.bottom, 210);
          }
        };
        spans(first, rowMajor, 110.0f * o);
        spans(second, !rowMajor, 110.0f * n);
        EXPECT_FLOAT_EQ(cell.BlockGutter(), 10);
        EXPECT_FLOAT_EQ(cell.LineGutter(), 10);

        // The band moves down by a row and back by the column: in the top
        // row the free stretch (150, 320) gives nothing in the first
        // column, (40, 100) in the second and all of the third; the second
        // row is free.
        const std::int32_t step = story == 1 ? 2 - column : column;
        std::vector<Range> expected;
        if (row == 1)
          expected = {{0, 100}};
        else if (step == 1)
          expected = {{40, 100}};
        else if (step == 2)
          expected = {{0, 100}};
        CellRanges ranges;
        cell.LineRanges(ranges, CellBand{10, 20, false});
        ExpectRanges(ranges, expected);
      }
    }
  }
}

TEST_F(TextCellTest, ARangeStickingOutOfItsColumnIsCut) {
  TextFrame frame;
  frame.ModifyData().columnCount = 3;
  MakeArea(frame, Rect(0, 0, 300, 100));
  frame.ModifyWrapPaths().Append(Wrap(Rect(150, -5, 305, 105), false));
  const std::vector<Range> expected[3] = {{{0, 100}}, {{0, 50}}, {}};
  for (std::int32_t column = 0; column < 3; ++column) {
    SCOPED_TRACE(column);
    const TextCell cell(&frame, 0, column);
    CellRanges ranges;
    cell.LineRanges(ranges, CellBand{10, 20, false});
    ExpectRanges(ranges, expected[column]);
  }
}

TEST_F(TextCellTest, WidthsOfTheFrameKinds) {
  TextFrame point;
  point.ModifyPoint() = {40, 60};
  point.AfterStream();
  const TextCell pointCell(&point, 0, 0);
  EXPECT_EQ(pointCell.FrameKind(), 0);
  EXPECT_EQ(pointCell.Width(), 30000 * kOne);
  // Point text over a path of its own: one stretch of the line length
  // from the bounds' left, once the band lies below their top.
  TextFrame boxed;
  boxed.ModifyPath() = Rect(10, 20, 50, 80);
  boxed.RebuildPaths();
  const TextCell boxedCell(&boxed, 0, 0);
  CellRanges ranges;
  boxedCell.LineRanges(ranges, CellBand{30, 40, false});
  ExpectRanges(ranges, {{10, 30010}});
  boxedCell.LineRanges(ranges, CellBand{20.004f, 40, false});
  EXPECT_EQ(ranges.Length(), 0);

  TextFrame path;
  path.ModifyData().type = 2;
  path.ModifyPath() = Polyline({{0, 0}, {100, 0}});
  path.ModifyData().textOnPathRange.maximum = 1;
  path.RebuildPaths();
  const TextCell pathCell(&path, 0, 0);
  EXPECT_NEAR(pathCell.Width() / 65536.0, 100, 0.05);
  EXPECT_EQ(pathCell.Width(), path.GetLineLength());
  // Text on a path: one stretch of the line's length, wherever the band.
  TextFrame bent;
  bent.ModifyData().type = 2;
  bent.ModifyPath() = Polyline({{0, 0}, {100, 0}, {100, 50}});
  bent.ModifyData().textOnPathRange.maximum = 2;
  bent.RebuildPaths();
  const TextCell bentCell(&bent, 0, 0);
  bentCell.LineRanges(ranges, CellBand{10, 20, false});
  ASSERT_EQ(ranges.Length(), 1);
  EXPECT_EQ(ranges[0].minimum, 0);
  EXPECT_EQ(ranges[0].maximum, bentCell.Width());
  EXPECT_NEAR(bentCell.Width() / 65536.0, 150, 0.1);

  TextFrame area;
  area.ModifyData().columnCount = 2;
  area.ModifyData().columnGutter = 20;
  MakeArea(area, Rect(0, 0, 220.5f, 50));
  EXPECT_EQ(TextCell(&area, 0, 0).Width(), static_cast<TXK::Fixed>(100.25 * 65536));

  TextFrame other;
  other.ModifyData().type = 3;
  try {
    (void)TextCell(&other, 0, 0).Width();
    FAIL() << "no exception";
  } catch (const TXK::ProgrammerException& e) {
    EXPECT_EQ(e.File(), "TXKTextCell");
    EXPECT_EQ(e.Line(), 311);
  }
}

TEST_F(TextCellTest, FixedValuesOfCellMeasures) {
  EXPECT_EQ(TXK::CellFixed(20000.5f), INT32_MAX);  // 32768 stands in
  EXPECT_EQ(TXK::CellFixed(-40000), INT32_MIN);
  EXPECT_EQ(TXK::CellFixed(20000), 20000 * kOne);
  EXPECT_EQ(TXK::CellFixed(-1.5f), -3 * kOne / 2);
  EXPECT_EQ(TXK::CellFixed(std::nanf("")), 0);
}

TEST_F(TextCellTest, AutomaticPathSpacingForEveryEffectAndAlignment) {
  const Real a = 3.4f, b = 1.2f;
  // By alignment: 0 round(-a - b), 1 round(a + b), 3 round(a), others 0.
  const std::int32_t byAlignment[5] = {-5, 5, 0, 3, 0};
  for (bool manual : {false, true}) {
    for (std::int32_t effect = 0; effect < 5; ++effect) {
      for (std::int32_t alignment = 0; alignment < 5; ++alignment) {
        SCOPED_TRACE(testing::Message() << "manual " << manual << " effect " << effect << " alignment " << alignment);
        TextFrame frame;
        frame.ModifyData().type = 2;
        frame.ModifyPath() = Polyline({{0, 0}, {100, 0}});
        TXK::PathTypeData& data = frame.ModifyData().pathData;
        data.effect = effect;
        data.alignment = alignment;
        data.manualSpacing = manual;
        data.version3Behavior = false;
        data.spacing = 7;
        frame.RebuildPaths();
        const TextCell cell(&frame, 0, 0);
        cell.AutoPathSpacing(a, b);
        std::int32_t expected = effect == 1 || effect == 3 ? 0 : byAlignment[alignment];
        if (manual) expected = 7;
        EXPECT_EQ(frame.GetPathTypeData().spacing, expected);
        // The offset path follows the stored spacing.
        EXPECT_EQ(&frame.GetOffsetPath() == &frame.GetPath(), expected == 0);
      }
    }
  }
}

TEST_F(TextCellTest, AutomaticPathSpacingRoundsHalfAwayFromZeroAndLeavesTheCurrentBehaviour) {
  struct Case {
    Real a;
    bool version3;
    std::int32_t expected;
  };
  for (const Case& c : {Case{2.5f, false, 3}, Case{-2.5f, false, -3}, Case{2.49f, false, 2}, Case{9, true, 7}}) {
    SCOPED_TRACE(c.a);
    TextFrame frame;
    frame.ModifyData().type = 2;
    frame.ModifyPath() = Polyline({{0, 0}, {100, 0}});
    frame.ModifyData().pathData.alignment = 3;
    frame.ModifyData().pathData.version3Behavior = c.version3;
    frame.ModifyData().pathData.spacing = 7;
    frame.RebuildPaths();
    TextCell(&frame, 0, 0).AutoPathSpacing(c.a, 100);
    EXPECT_EQ(frame.GetPathTypeData().spacing, c.expected);
  }
}

TEST_F(TextCellTest, TheFramesAlignmentAndOrientation) {
  TextFrame frame;
  frame.ModifyData().firstBaselineAlignment = TXK::FrameBaselineAlignment(3, 12.5f);
  frame.ModifyData().lineOrientation = 2;
  MakeArea(frame, Rect(0, 0, 100, 300));
  const TextCell cell(&frame, 0, 0);
  EXPECT_TRUE(cell.FirstBaselineAlignment() == TXK::FrameBaselineAlignment(3, 12.5f));
  EXPECT_FALSE(cell.IsHorizontal());
  // Vertical lines: rows across the width, lines down the height.
  EXPECT_FLOAT_EQ(cell.RowHeight(), 100);
  EXPECT_FLOAT_EQ(cell.ColumnWidth(), 300);
  // Orientation 2 counts the band from the right: a band (0, 10) lies on
  // x 90 to 100, inside the frame from top to bottom.
  CellRanges ranges;
  cell.LineRanges(ranges, CellBand{0, 10, false});
  ExpectRanges(ranges, {{0, 300}});
}

}  // namespace

namespace {

// Frames whose cells answer whether every band inside the row gets the same
// stretches; where they say so, a sweep of bands (both row ends, full bands
// of no height) agrees.
TEST_F(TextCellTest, OnlyExactRectanglesWithoutWrapsHaveUniformRanges) {
  struct Case {
    const char* name;
    std::function<void(TextFrame&)> setup;
    bool uniform;
  };
  const auto area = [](const TXK::Bezier& path) { return [path](TextFrame& frame) { MakeArea(frame, path); }; };
  TXK::Bezier reversed = Rect(10, 20, 210, 120);
  reversed.Reverse();
  // A rectangle within the 0.005 the path's own rectangle test allows.
  const TXK::Bezier leaning = Polyline({{0, 0}, {200, 0}, {200.004f, 100}, {0, 100}}, true);
  // One side in two pieces: still a rectangle, but not one the cell reads.
  const TXK::Bezier split = Polyline({{0, 0}, {100, 0}, {200, 0}, {200, 100}, {0, 100}}, true);
  const Case cases[] = {
      {"rectangle", area(Rect(10, 20, 210, 120)), true},
      {"drawn the other way round", area(reversed), true},
      {"far from the origin", area(Rect(-5000, 3000, -4700, 3400)), true},
      {"rotated frame matrix",
       [](TextFrame& frame) {
         frame.ModifyData().frameMatrix = TXK::Matrix(0, 1, -1, 0, 300, 40);
         MakeArea(frame, Rect(0, 0, 200, 100));
       },
       true},
      {"vertical lines",
       [](TextFrame& frame) {
         frame.ModifyData().lineOrientation = 1;
         MakeArea(frame, Rect(0, 0, 100, 300));
       },
       true},
      {"vertical lines from the right",
       [](TextFrame& frame) {
         frame.ModifyData().lineOrientation = 2;
         MakeArea(frame, Rect(0, 0, 100, 300));
       },
       true},
      {"second of two rows",
       [](TextFrame& frame) {
         frame.ModifyData().rowCount = 2;
         frame.ModifyData().rowMajorOrder = true;
         frame.ModifyData().rowGutter = 10;
         MakeArea(frame, Rect(0, 0, 200, 210));
       },
       true},
      {"rows overlapping past the path",
       [](TextFrame& frame) {
         frame.ModifyData().rowCount = 2;
         frame.ModifyData().rowMajorOrder = true;
         frame.ModifyData().rowGutter = -150;
         MakeArea(frame, Rect(0, 0, 200, 100));
       },
       false},
      {"rectangle with a wrap",
       [](TextFrame& frame) {
         MakeArea(frame, Rect(0, 0, 200, 100));
         frame.ModifyWrapPaths().Append(Wrap(Rect(80, 20, 120, 60), false));
       },
       false},
      {"circle", area(Circle(100)), false},
      {"leaning side", area(leaning), false},
      {"split side", area(split), false},
      {"zero size", area(Rect(50, 50, 50, 50)), false},
      {"no height", area(Rect(0, 50, 200, 50)), false},
      {"point frame",
       [](TextFrame& frame) {
         frame.ModifyPoint() = {40, 60};
         frame.AfterStream();
       },
       false},
      {"text on a path",
       [](TextFrame& frame) {
         frame.ModifyData().type = 2;
         frame.ModifyPath() = Rect(0, 0, 200, 100);
         frame.RebuildPaths();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextFrame frame;
    c.setup(frame);
    const TextCell cell(&frame, frame.GetRowCount() > 1 ? 1 : 0, 0);
    EXPECT_EQ(cell.HasUniformRanges(), c.uniform);
    if (!c.uniform) continue;
    const Real height = cell.RowHeight();
    CellRanges expected, ranges;
    cell.LineRanges(expected, CellBand{0, height, false});
    ASSERT_EQ(expected.Length(), 1);
    EXPECT_GT(expected[0].maximum, expected[0].minimum);
    for (int k = 0; k <= 40; ++k) {
      SCOPED_TRACE(k);
      const Real at = height * static_cast<Real>(k) / 40;
      const CellBand bands[] = {{at, at, true}, {0, at, false}, {at, height, false}};
      for (const CellBand& band : bands) {
        cell.LineRanges(ranges, band);
        if (!band.full && band.bottom - band.top <= 0.005f) continue;  // a band of no height gets nothing anywhere
        ASSERT_EQ(ranges.Length(), 1);
        EXPECT_EQ(ranges[0].minimum, expected[0].minimum);
        EXPECT_EQ(ranges[0].maximum, expected[0].maximum);
      }
    }
  }
}

// Every cell of a grid of rectangles answers alike.
TEST_F(TextCellTest, EveryCellOfARectangularGridHasUniformRanges) {
  TextFrame frame;
  frame.ModifyData().rowCount = 3;
  frame.ModifyData().columnCount = 2;
  frame.ModifyData().rowGutter = 7.5f;
  frame.ModifyData().columnGutter = 12;
  MakeArea(frame, Rect(3.3f, 1.7f, 403.3f, 301.7f));
  TXK::Array<TextCell> cells;
  frame.CollectCells(cells);
  ASSERT_EQ(cells.Length(), 6);
  for (std::int32_t i = 0; i < cells.Length(); ++i) EXPECT_TRUE(cells[i].HasUniformRanges()) << i;
}

}  // namespace

// Composer cell positions: their order and the step to the next line
// position at which a line of a given width fits.
#include "TXKComposerCellPosition.h"

#include "ComposerTestBoxes.h"

#include <gtest/gtest.h>

namespace {

using composertest::Range;
using composertest::RectCell;
using TXK::ComposerCellList;
using TXK::ComposerCellPosition;

TEST(ComposerCellPosition, Order) {
  RectCell first(100, 50);
  RectCell second(100, 50);
  ComposerCellList cells;
  cells.Append(&first);
  cells.Append(&second);
  // An index equal to the list length is the position past the last cell, and it does not come
  // before itself.
  const ComposerCellPosition past{&cells, 2, 0, 0};
  EXPECT_TRUE(past.IsAtEnd());
  EXPECT_FALSE(past.IsBefore(past));
  const ComposerCellPosition full{&cells, 1, 50, 0};  // the last area cell filled
  EXPECT_TRUE(full.IsAtEnd());
  // Both positions are at the end, so neither the lower index nor the offset makes the full cell
  // come earlier.
  EXPECT_FALSE(full.IsBefore(past));

  // The cell index decides first, so offset 40 in cell 0 precedes offset 0 in cell 1. Within a
  // cell, offsets 0.004 apart count as equal and 0.006 apart do not.
  const struct {
    std::int32_t ai;
    float ao;
    std::int32_t bi;
    float bo;
    bool before;
  } cases[] = {
      {0, 10.0f, 0, 10.004f, false}, {0, 10.004f, 0, 10.0f, false}, {0, 10.0f, 0, 10.006f, true},
      {0, 40.0f, 1, 0.0f, true},     {1, 0.0f, 0, 40.0f, false},    {1, 49.996f, 1, 50.0f, false},
  };
  for (const auto& c : cases) {
    const ComposerCellPosition a{&cells, c.ai, c.ao, 0};
    const ComposerCellPosition b{&cells, c.bi, c.bo, 0};
    EXPECT_EQ(a.IsBefore(b), c.before) << c.ai << " " << c.ao << " / " << c.bi << " " << c.bo;
  }
}

TEST(ComposerCellPosition, AdvanceInAnAreaCell) {
  // Bands above 30 leave a range of 5; from 30 on the whole 100.
  const struct {
    float height;
    float offset;
    float cost;
    float expectedOffset;
    float expectedCost;
  } cases[] = {
      {100, 35, 2, 35, 2},  // wide enough already: nothing moves
      {100, 0, 2, 30, 5},   // three steps, 1.0 each
      {30, 0, 2, 30, 11},   // the third step fills the last cell: tripled
  };
  for (const auto& c : cases) {
    RectCell cell(100, c.height);
    // Rows are half open, so a band starting at exactly 30 gets only the wide range. Starting at
    // -1 keeps offset 0 covered.
    cell.custom.push_back({-1, 30, {Range(0, 5)}});
    cell.custom.push_back({30, 1000, {Range(0, 100)}});
    ComposerCellList cells;
    cells.Append(&cell);
    const ComposerCellPosition from{&cells, 0, c.offset, 0x101};
    ComposerCellPosition result;
    float cost = c.cost;
    // The line needs a width of 10 and the step is 10. From 0 the search tries 10, 20 and 30,
    // adding 3 to the cost of 2; when that fills the last cell, 3 times 3 is added instead, giving
    // 11.
    from.AdvanceToFittingLine(result, 12, 14, 10, false, 0, cost, TXK::ToFixed(10));
    EXPECT_FLOAT_EQ(result.offset, c.expectedOffset) << c.offset;
    EXPECT_FLOAT_EQ(cost, c.expectedCost) << c.offset;
    EXPECT_EQ(result.index, 0);
    // Comes back as 0 although the start carried 0x101, even in the case where the offset stays
    // put.
    EXPECT_EQ(result.extra, 0);
  }
}

TEST(ComposerCellPosition, RecentringMovesByTheStepAroundTheExtent) {
  RectCell cell(100, 500);
  ComposerCellList cells;
  cells.Append(&cell);
  const ComposerCellPosition from{&cells, 0, 40, 0};
  const struct {
    bool useFull;
    // The step is added to the offset, then half of the first extent is taken off (12 / 2, giving
    // 44) or the whole of the second (14, giving 36). The cost stays at 1, as the line fits there
    // at once.
    float expected;
  } cases[] = {{false, 10 + 40 - 6}, {true, 10 + 40 - 14}};
  for (const auto& c : cases) {
    ComposerCellPosition result;
    float cost = 1;
    from.AdvanceToFittingLine(result, 12, 14, 10, c.useFull, 1, cost, 1);
    EXPECT_FLOAT_EQ(result.offset, c.expected);
    EXPECT_FLOAT_EQ(cost, 1);
  }
}

TEST(ComposerCellPosition, PathCellsStepToTheNextCell) {
  RectCell first(100, 50, 2);
  RectCell second(100, 50, 2);
  ComposerCellList cells;
  cells.Append(&first);
  cells.Append(&second);
  const struct {
    std::int32_t index;
    // Leaving a cell adds 3 to the starting cost of 3. Leaving the last one adds three times that,
    // so 3 + 9 = 12, and the index ends up past the list.
    float expectedCost;
  } cases[] = {{0, 6}, {1, 12}};
  for (const auto& c : cases) {
    const ComposerCellPosition from{&cells, c.index, 20, 0x200};
    ComposerCellPosition result;
    float cost = 3;
    from.AdvanceToFittingLine(result, 12, 14, 10, false, 1, cost, 1);
    EXPECT_EQ(result.index, c.index + 1);
    EXPECT_FLOAT_EQ(result.offset, 0);
    // Unlike in an area cell, the extra value is carried along here and goes up by one.
    EXPECT_EQ(result.extra, 0x201);
    EXPECT_FLOAT_EQ(cost, c.expectedCost);
  }
}

TEST(ComposerCellPosition, AStepThatDoesNotMoveFillsTheCell) {
  // Stored line metrics can give a step of 0: the search must not hang.
  RectCell cell(100, 60);
  cell.custom.push_back({-1, 1000, {Range(0, 5)}});
  ComposerCellList cells;
  cells.Append(&cell);
  // The smallest step is positive, yet 12 + 1e-30 is still 12 in a float, so testing the step for
  // a value above 0 would not be enough.
  for (float step : {0.0f, -3.0f, 1e-30f}) {
    const ComposerCellPosition from{&cells, 0, 12, 0};
    ComposerCellPosition result;
    float cost = 2;
    from.AdvanceToFittingLine(result, 12, 14, step, false, 0, cost, TXK::ToFixed(10));
    EXPECT_FLOAT_EQ(result.offset, 60);
    EXPECT_TRUE(result.IsAtEnd());
  }
}

}  // namespace

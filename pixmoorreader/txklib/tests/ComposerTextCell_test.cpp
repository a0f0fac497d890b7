// The composer over the text cell of an area frame: the frame's path and a
// wrap path give each band two intervals, and the lines fill both.
#include "GraphicsManagerFixture.h"

#include "ComposerTestBoxes.h"
#include "TXKComposer.h"
#include "TXKTextCell.h"
#include "TXKTextFrame.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

namespace {

TXK::Bezier Rect(float left, float top, float right, float bottom) {
  return txktest::Polyline({{left, top}, {right, top}, {right, bottom}, {left, bottom}}, true);
}

class ComposerTextCellTest : public GraphicsManagerTest {};

TEST_F(ComposerTextCellTest, LinesFillBothSidesOfAWrap) {
  TXK::TextFrame frame;
  frame.ModifyData().frameMatrix = TXK::Matrix(1, 0, 0, 1, 1000, 500);
  frame.ModifyData().type = 1;
  frame.ModifyPath() = Rect(0, 0, 200, 100);
  frame.RebuildPaths();
  TXK::AutoPtr<TXK::WrapPath> wrap(new TXK::WrapPath());
  wrap->compoundPath.AddPath(Rect(1080, 495, 1120, 605));
  wrap->invert = false;
  frame.ModifyWrapPaths().Append(TXK::ConstAutoResource<TXK::WrapPath>(wrap, nullptr));
  TXK::Array<TXK::TextCell> textCells;
  frame.CollectCells(textCells);
  ASSERT_EQ(textCells.Length(), 1);
  TXK::ComposerCellList cells;
  cells.Append(&textCells[0]);

  TXK::Composer composer;
  composertest::Paragraph paragraph;
  for (int i = 0; i < 6; ++i)
    paragraph.Add(60, 5);
  composer.BeginItems(&cells, 0, 1, 0, true);
  composer.SetEndOfParagraphBox(paragraph.list);
  TXK::Array<TXK::ComposedSegment> lines;
  float best = TXK::kNeverBreak;
  float limit = TXK::kNeverBreak;
  TXK::AlwaysContinueCallback callback;
  ASSERT_TRUE(composer.TakeBestBreaks(false, TXK::ComposerLineAdjustments(), lines, best, limit, callback));
  ASSERT_EQ(lines.Length(), 6);
  for (std::int32_t i = 0; i < 6; ++i) {
    ASSERT_EQ(lines[i].Length(), 1);
    EXPECT_EQ(lines[i][0].Get(), paragraph.boxes[i]);
    EXPECT_NEAR(lines[i].startValues[0] / 65536.0, i % 2 ? 120 : 0, 1e-3) << i;
    EXPECT_NEAR(lines[i].startValues[1] / 65536.0, i % 2 ? 200 : 80, 1e-3) << i;
    EXPECT_EQ(lines[i].valueD, i / 2);
  }
}

}  // namespace

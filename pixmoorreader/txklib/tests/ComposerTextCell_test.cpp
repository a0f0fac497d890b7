// The composer over the text cell of an area frame: the frame's path and a
// wrap path give each band two intervals, and the lines fill both.
#include "GraphicsManagerFixture.h"

#include "ComposerTestBoxes.h"
#include "TXKComposer.h"
#include "TXKTextCell.h"
#include "TXKTextFrame.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Composes paragraphs into the cells an area frame collects from its path and wrap paths, and
// checks where the lines land. Both tests take one route: RebuildPaths after the frame's path is
// set, then CollectCells, then BeginItems and SetEndOfParagraphBox, then TakeBestBreaks. The cell
// list holds addresses into the collected array, so that array must stay unchanged while the
// composer runs.
TXK::Bezier Rect(float left, float top, float right, float bottom) {
  return txktest::Polyline({{left, top}, {right, top}, {right, bottom}, {left, bottom}}, true);
}

class ComposerTextCellTest : public GraphicsManagerTest {};

TEST_F(ComposerTextCellTest, LinesFillBothSidesOfAWrap) {
  TXK::TextFrame frame;
  // The wrap below is given in the space this matrix maps to: its 1080 to 1120 is 80 to 120 in the
  // frame, and its 495 to 605 passes both ends of the height. Each band is cut into (0, 80) and
  // (120, 200).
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
  // Two boxes need 60 + 5 + 60 = 125, more than the 80 of either piece, so each box gets its own
  // line.
  for (int i = 0; i < 6; ++i) paragraph.Add(60, 5);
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

// Long paragraphs in the text cell of a tall rectangle: the dominance rule
// skips states there and the lines are those of the plain search; a wrap
// beside the frame (the same stretches) keeps the rule off.
TEST_F(ComposerTextCellTest, ARectangleCellTakesTheDominanceRuleWithTheSameLines) {
  // Holds values only, so a result outlives the frame, boxes and composer of its run.
  struct Outcome {
    std::string text;
    TXK::ComposerCounters counters;
  };
  const auto compose = [](bool wrapped, std::uint32_t seed, bool rule) {
    TXK::TextFrame frame;
    frame.ModifyData().type = 1;
    frame.ModifyPath() = Rect(0, 0, 180 + 10 * static_cast<float>(seed), 40000);
    frame.RebuildPaths();
    if (wrapped) {
      TXK::AutoPtr<TXK::WrapPath> wrap(new TXK::WrapPath());
      wrap->compoundPath.AddPath(Rect(300, 30000, 400, 30010));
      frame.ModifyWrapPaths().Append(TXK::ConstAutoResource<TXK::WrapPath>(wrap, nullptr));
    }
    TXK::Array<TXK::TextCell> textCells;
    frame.CollectCells(textCells);
    TXK::ComposerCellList cells;
    cells.Append(&textCells[0]);
    // A wrap anywhere makes the cell non-uniform, even this one at 300, right of the widest frame
    // (200). EXPECT is used because ASSERT cannot return from a lambda with a result.
    EXPECT_EQ(textCells[0].HasUniformRanges(), !wrapped);

    TXK::Composer composer;
    composertest::Paragraph paragraph;
    // The widths depend on the seed alone, so runs with one seed compose equal paragraphs. They
    // range from 15 to 54.99; the unsigned arithmetic wraps by definition.
    std::uint32_t state = seed * 2654435761u + 7;
    const int count = 150 + static_cast<int>(seed) * 40;
    for (int i = 0; i < count; ++i) {
      state = state * 1664525u + 1013904223u;
      paragraph.Add(15.0f + static_cast<float>((state >> 8) % 4000) / 100.0f, 4);
    }
    composer.BeginItems(&cells, 0, 1, 0, true);
    composer.SetEndOfParagraphBox(paragraph.list);
    composer.SetDominanceRule(rule, 0);
    TXK::Array<TXK::ComposedSegment> lines;
    float best = TXK::kNeverBreak;
    float limit = TXK::kNeverBreak;
    TXK::AlwaysContinueCallback callback;
    Outcome out;
    EXPECT_TRUE(composer.TakeBestBreaks(false, TXK::ComposerLineAdjustments(), lines, best, limit, callback));
    char buffer[160];
    // Nine significant digits tell any two different floats apart, so equal text means equal
    // costs.
    std::snprintf(buffer, sizeof buffer, "cost %.9g\n", best);
    out.text = buffer;
    for (std::int32_t i = 0; i < lines.Length(); ++i) {
      const TXK::ComposedSegment& line = lines[i];
      // Boxes are written as indices because each run builds its own, and their addresses differ
      // between runs.
      for (std::int32_t j = 0; j < line.Length(); ++j)
        for (std::size_t k = 0; k < paragraph.boxes.size(); ++k)
          if (line[j].Get() == paragraph.boxes[k]) out.text += std::to_string(k) + " ";
      std::snprintf(buffer, sizeof buffer, "| %d %d %d %.9g %.9g %d\n", line.startValues[0], line.startValues[1],
                    line.startValues[2], line.adjustments.wordSpacing, line.cellOffset, line.valueD);
      out.text += buffer;
    }
    out.counters = composer.Counters();
    return out;
  };
  for (std::uint32_t seed = 0; seed < 3; ++seed) {
    SCOPED_TRACE(seed);
    const Outcome with = compose(false, seed, true);
    const Outcome without = compose(false, seed, false);
    EXPECT_EQ(with.text, without.text);
    // Without a skipped state the equal text would prove nothing about the rule.
    EXPECT_GT(with.counters.dominated, 0);
    EXPECT_EQ(without.counters.dominated, 0);
    // The rule is switched on here too, so a count of 0 shows that the cell kept it off.
    const Outcome wrapped = compose(true, seed, true);
    EXPECT_EQ(wrapped.text, without.text);
    EXPECT_EQ(wrapped.counters.dominated, 0);
  }
}

}  // namespace

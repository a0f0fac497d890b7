// The total-fit composer: its settings, the conversion to 16.16, the box
// width record, the search with its ties, cancellation and pool, the walk
// back into lines, cell overflow and the squeeze sweep.
#include "TXKComposer.h"

#include <cmath>
#include <limits>
#include <vector>

#include "ComposerTestBoxes.h"
#include "TXKException.h"

#include <gtest/gtest.h>

namespace {

using composertest::CellFrame;
using composertest::Paragraph;
using composertest::WordBox;
using TXK::ComposedSegment;
using TXK::Composer;
using TXK::ComposerLineAdjustments;
using TXK::ComposerRange;
using TXK::ToFixed;

// Drives the composer over simple cells and word boxes whose widths, spaces and costs can be
// worked out by hand. Composition ties a cell frame, a composer and a paragraph together: settings
// go into the composer, Compose starts it on the frame and runs the search, and Breaks turns the
// resulting lines back into box indices. The cost and limit are both input and output of the
// search, so a repeated run needs fresh values. Tests of settings, conversion and measuring use a
// bare Composer, and those that need another entry point call Begin themselves.
struct Composition {
  explicit Composition(float width = 100, float height = 1000, std::int32_t kind = 1) : frame(width, height, kind) {}

  bool Compose(bool singlePath = false, const ComposerLineAdjustments& adjustments = ComposerLineAdjustments()) {
    // Begin keeps the settings made earlier on the composer, so a test can set indents or
    // alignments before calling Compose.
    frame.Begin(composer, paragraph);
    TXK::AlwaysContinueCallback callback;
    // bestCost and lineLimit keep their results afterwards. A second Compose on the same object
    // would have to beat the first cost, so tests that run again pass their own best and limit.
    return composer.TakeBestBreaks(singlePath, adjustments, lines, bestCost, lineLimit, callback);
  }
  // The boxes of each line, as indices into the paragraph.
  std::vector<std::vector<std::int32_t>> Breaks() const {
    // Boxes are matched by address. One that is not in paragraph.boxes adds no index, so the test
    // that splits a box looks at the line's boxes directly.
    std::vector<std::vector<std::int32_t>> result;
    for (std::int32_t i = 0; i < lines.Length(); ++i) {
      std::vector<std::int32_t> line;
      for (std::int32_t j = 0; j < lines[i].Length(); ++j)
        for (std::size_t k = 0; k < paragraph.boxes.size(); ++k)
          if (lines[i][j].Get() == paragraph.boxes[k]) line.push_back(static_cast<std::int32_t>(k));
      result.push_back(line);
    }
    return result;
  }

  // Members are destroyed in reverse order, so the frame with its cells, declared first, goes
  // after the composer that was started on them.
  CellFrame frame;
  Composer composer;
  Paragraph paragraph;
  TXK::Array<ComposedSegment> lines{0, 8};
  float bestCost = TXK::kNeverBreak;
  float lineLimit = TXK::kNeverBreak;
};

TEST(Composer, FixedConversion) {
  // Values outside the 16.16 range stop at its ends, NaN gives 0, and fractions are cut toward
  // zero: -1.00001 * 65536 is about -65536.66 and gives -65536, where rounding down would give
  // -65537. 20000.5 is 1310720000 + 32768.
  const struct {
    float value;
    TXK::Fixed fixed;
  } cases[] = {
      {20000.5f, 1310752768}, {40000, INT32_MAX},  {-40000, INT32_MIN}, {std::numeric_limits<float>::quiet_NaN(), 0},
      {1.5f, 98304},          {-1.00001f, -65536}, {-0.00001f, 0},      {20000, 1310720000},
  };
  for (const auto& c : cases) EXPECT_EQ(ToFixed(c.value), c.fixed) << c.value;
}

TEST(Composer, HyphenationLimitsAndMasks) {
  // The history bit is 1 shifted left by n and the mask is all the bits below it: n = 1 gives 2
  // and 1. At 31 the bit is the sign bit; from 32 on no bit is left, so the bit is 0 and the mask
  // is full.
  const struct {
    std::int32_t n;
    std::int32_t bit;
    std::int32_t mask;
  } cases[] = {
      {0, 1, 0},   {1, 2, 1},      {30, 1 << 30, (1 << 30) - 1}, {31, INT32_MIN, INT32_MAX}, {32, 0, -1},
      {40, 0, -1}, {10000, 0, -1},
  };
  for (const auto& c : cases) {
    Composer composer;
    composer.SetHyphenationLimits(c.n, 5);
    EXPECT_EQ(composer.ConsecutiveHyphenLimit(), c.n);
    EXPECT_EQ(composer.HyphenHistoryBit(), c.bit) << c.n;
    EXPECT_EQ(composer.HyphenMask(), c.mask) << c.n;
  }
  // The zone is held between 0 and 720 before it is converted: 800 is stored as 720 and -5 as 0.
  const struct {
    float zone;
    TXK::Fixed stored;
  } zones[] = {{800, ToFixed(720)}, {-5, 0}, {36.5f, ToFixed(36.5f)}, {720, ToFixed(720)}};
  for (const auto& z : zones) {
    Composer composer;
    composer.SetHyphenationLimits(3, z.zone);
    EXPECT_EQ(composer.HyphenationZone(), z.stored) << z.zone;
  }
  Composer composer;
  try {
    // A negative limit throws. FAIL is reached only if it does not, and an exception of another
    // type passes the catch and fails the test as well.
    composer.SetHyphenationLimits(-1, 0);
    FAIL();
  } catch (const TXK::ProgrammerException& e) {
    // The reported place is part of the expected result, so an exception of the right type with
    // another file or line fails.
    EXPECT_EQ(e.File(), "txklib/source/TXKMath");
    EXPECT_EQ(e.Line(), 95);
  }
}

TEST(Composer, SettingsAndDefaults) {
  Composer composer;
  EXPECT_EQ(composer.GetEffectiveStartIndent(), 0);
  EXPECT_FLOAT_EQ(composer.GetDefaultTabWidth(), 36);
  EXPECT_EQ(composer.BurasagariType(), 1);
  EXPECT_EQ(composer.SingleWordAlignment(), 3);
  EXPECT_TRUE(composer.IsRoman());
  EXPECT_FLOAT_EQ(composer.GlyphRange().lower, 1);
  EXPECT_FLOAT_EQ(composer.WordRange().upper, 1);

  // The lower glyph bound is raised to 0.1 first, then the upper bound to the lower one: (0.05,
  // 0.07) becomes (0.1, 0.1), and (0.9, 0.8) becomes (0.9, 0.9). Letter and word bounds are kept
  // as given, negative ones included.
  const struct {
    ComposerRange glyph;
    float lower;
    float upper;
  } glyphs[] = {{{0.05f, 1.2f}, 0.1f, 1.2f}, {{0.9f, 0.8f}, 0.9f, 0.9f}, {{0.05f, 0.07f}, 0.1f, 0.1f}};
  for (const auto& g : glyphs) {
    composer.SetSpacingTriples(g.glyph, ComposerRange{-0.1f, 0.2f}, ComposerRange{0.8f, 1.3f});
    EXPECT_FLOAT_EQ(composer.GlyphRange().lower, g.lower);
    EXPECT_FLOAT_EQ(composer.GlyphRange().upper, g.upper);
    EXPECT_FLOAT_EQ(composer.LetterRange().lower, -0.1f);
    EXPECT_FLOAT_EQ(composer.WordRange().upper, 1.3f);
  }
  // Indents go through the same conversion as other lengths: 40000 stops at the largest value, and
  // a negative indent stays negative.
  composer.SetIndents(5, 40000, -2.5f);
  EXPECT_EQ(composer.FirstLineIndent(), ToFixed(5));
  EXPECT_EQ(composer.GetEffectiveStartIndent(), INT32_MAX);
  EXPECT_EQ(composer.GetEffectiveEndIndent(), ToFixed(-2.5f));
}

TEST(Composer, PointTextIndentsCountOnTheSideTheTextGrowsFrom) {
  // With direction 0, alignment 0 keeps the start indent and alignment 2 the end indent; direction
  // 1 swaps the two. Alignment 1 drops both.
  const struct {
    std::int32_t alignment;
    std::int32_t direction;
    bool start;
    bool end;
  } cases[] = {{0, 0, true, false}, {2, 0, false, true}, {1, 0, false, false},
               {2, 1, true, false}, {0, 1, false, true}, {1, 1, false, false}};
  for (const auto& c : cases) {
    Composition run(100, 100, 0);
    run.paragraph.Add(10);
    // Begin gives the composer the kind 0 cell before the indents are read. With no cell at all,
    // as in SettingsAndDefaults, both indents are read back as set.
    run.frame.Begin(run.composer, run.paragraph);
    run.composer.SetIndents(0, 3, 4);
    run.composer.SetAlignments(c.alignment, c.alignment, c.alignment);
    run.composer.SetParagraphDirection(c.direction);
    EXPECT_EQ(run.composer.GetEffectiveStartIndent(), c.start ? ToFixed(3) : 0);
    EXPECT_EQ(run.composer.GetEffectiveEndIndent(), c.end ? ToFixed(4) : 0);
  }
}

TEST(Composer, LineSpacingOfABoxMeasure) {
  TXK::ComposerRawWidths raw;
  raw.m[0] = 10;
  raw.m[2] = 5;
  // For the first row, 5 letters at -0.1 and 0.2 give -0.5 and 1, and a space of 2 at 0.5 and 2
  // gives 1 and 4. The minimum is 9.5 * 0.9 + 1 * 0.9 - 2 = 7.45 and the maximum 11 * 1.1 + 4 *
  // 1.1 - 2 = 14.5. The natural width stays 10, without the space, which is reported separately.
  const struct {
    float space;
    bool roman;
    std::int32_t body;
    std::int32_t order;
    float natural;
    float minimum;
    float maximum;
    float spacing[3];
    float letter[3];
  } cases[] = {
      // Justified Roman: letters (-0.5, 1), spaces (1, 4) scaled by the
      // glyph bounds (0.9, 1.1) and added less the space itself.
      {2, true, 3, 0, 10, 9.5f * 0.9f + 0.9f - 2, 11 * 1.1f + 4.4f - 2, {2, 0.9f, 4.4f}, {5, -0.5f, 1}},
      // A negative space swaps its shrink and stretch and the glyph bounds.
      {-2, true, 3, 0, 10, 9.5f * 0.9f - 4.4f + 2, 11 * 1.1f - 0.9f + 2, {-2, -4.4f, -0.9f}, {5, -0.5f, 1}},
      // Not justified: all three the natural width.
      {2, true, 0, 0, 10, 10, 10, {2, 2, 2}, {5, 0, 0}},
      // Moji-kumi (1, -2, 3): the stretch is the natural value unless
      // justified; kinsoku order 2 takes the shrink to it as well.
      {0, false, 0, 2, 11, 11, 11, {0, 0, 0}, {5, 0, 0}},
      {0, false, 3, 2, 11, 11, 13, {0, 0, 0}, {5, 0, 0}},
      {0, false, 3, 0, 11, 8, 13, {0, 0, 0}, {5, 0, 0}},
  };
  for (const auto& c : cases) {
    Composer composer;
    composer.SetSpacingTriples(ComposerRange{0.9f, 1.1f}, ComposerRange{-0.1f, 0.2f}, ComposerRange{0.5f, 2});
    composer.SetAlignments(c.body, 0, 3);
    composer.SetRomanComposition(c.roman);
    composer.SetUsesKinsoku(true);
    composer.SetKinsokuRules(c.order, 1);
    // Each case starts from a fresh copy, so moji-kumi values of one row cannot leak into the
    // next.
    TXK::ComposerRawWidths measure = raw;
    measure.m[1] = c.space;
    // In the last three rows these add to the width of 10: natural 10 + 1 = 11, minimum 10 - 2 =
    // 8, maximum 10 + 3 = 13, before alignment and kinsoku order narrow them.
    if (!c.roman) {
      measure.m[3] = 1;
      measure.m[4] = -2;
      measure.m[5] = 3;
    }
    TXK::ComposerWidthSummary summary;
    composer.ComputeLineSpacing(measure, summary);
    const float unit = 65536;
    // The results are 16.16, so a tolerance of 1e-4 allows about 6 units of rounding.
    EXPECT_NEAR(summary.natural / unit, c.natural, 1e-4) << c.space << " " << c.body;
    EXPECT_NEAR(summary.minimum / unit, c.minimum, 1e-4) << c.space << " " << c.body;
    EXPECT_NEAR(summary.maximum / unit, c.maximum, 1e-4) << c.space << " " << c.body;
    EXPECT_NEAR(summary.spacingNatural / unit, c.spacing[0], 1e-4);
    EXPECT_NEAR(summary.spacingMinimum / unit, c.spacing[1], 1e-4);
    EXPECT_NEAR(summary.spacingMaximum / unit, c.spacing[2], 1e-4);
    EXPECT_FLOAT_EQ(summary.letterCount, c.letter[0]);
    EXPECT_FLOAT_EQ(summary.letterMinimum, c.letter[1]);
    EXPECT_FLOAT_EQ(summary.letterMaximum, c.letter[2]);
    EXPECT_TRUE(summary.rangeInclusive);
  }
}

TEST(Composer, NothingToComposeGivesFalse) {
  // Boxes ending at 0 link nothing; an empty cell list composes nothing.
  Composition empty;
  // The last argument is the box's end. With 0 there is no first box, and the cost passed in comes
  // back untouched.
  empty.paragraph.Add(10, 0, 0, 0);
  EXPECT_FALSE(empty.Compose());
  EXPECT_EQ(empty.composer.FirstBox(), nullptr);
  EXPECT_EQ(empty.composer.EndBox()->start, 0);
  EXPECT_FLOAT_EQ(empty.bestCost, TXK::kNeverBreak);

  Composition noCells;
  noCells.paragraph.Add(10);
  noCells.frame.Begin(noCells.composer, noCells.paragraph);
  // This second start replaces the cell range with the empty range 0 to 0. The search then returns
  // before it counts a composition.
  noCells.composer.BeginItems(&noCells.frame.cells, 0, 0, 0, true);
  TXK::AlwaysContinueCallback callback;
  EXPECT_FALSE(noCells.composer.TakeBestBreaks(false, ComposerLineAdjustments(), noCells.lines, noCells.bestCost,
                                               noCells.lineLimit, callback));
  EXPECT_EQ(noCells.composer.Counters().compositions, 0);
}

TEST(Composer, ComposesLinesWithTheirPlacementAndCost) {
  Composition run(100);
  run.paragraph.Add(45, 5);
  run.paragraph.Add(40, 5);
  run.paragraph.Add(30, 5);
  run.paragraph.Add(20);
  // The indents narrow the line from 100 to 95. Boxes 0 and 1 take 45 + 5 + 40 = 90, as the space
  // after the last box does not count, and the cost is the slack squared, 5 * 5 = 25.
  run.composer.SetIndents(0, 2, 3);
  ASSERT_TRUE(run.Compose());
  // Lines [0 1] (slack 95 - 90 = 5) and [2 3] (the last line: cost 0).
  EXPECT_EQ(run.Breaks(), (std::vector<std::vector<std::int32_t>>{{0, 1}, {2, 3}}));
  EXPECT_FLOAT_EQ(run.bestCost, 25);
  EXPECT_FLOAT_EQ(run.lineLimit, 25);
  const ComposedSegment& first = run.lines[0];
  EXPECT_FLOAT_EQ(first.firstValue, 25);
  // The three values are the left edge after the start indent, the right edge before the end
  // indent (100 - 3), and the slack.
  EXPECT_EQ(first.startValues[0], ToFixed(2));
  EXPECT_EQ(first.startValues[1], ToFixed(97));
  EXPECT_EQ(first.startValues[2], ToFixed(5));
  EXPECT_EQ(first.valueB, 0);
  EXPECT_FLOAT_EQ(first.metrics[0], 12);
  EXPECT_FLOAT_EQ(run.lines[1].firstValue, 0);

  // A second run must beat the cost it is given.
  TXK::AlwaysContinueCallback callback;
  // The best path costs exactly 25, and a tie is not an improvement: the call returns false and
  // leaves limit and the earlier lines as they were.
  float best = 25;
  float limit = 99;
  EXPECT_FALSE(run.composer.TakeBestBreaks(false, ComposerLineAdjustments(), run.lines, best, limit, callback));
  EXPECT_FLOAT_EQ(limit, 99);
  EXPECT_EQ(run.lines.Length(), 2);
}

TEST(Composer, PointTextIsOneLineAndNeverJustified) {
  const struct {
    std::int32_t direction;
    std::int32_t alignment;
  } cases[] = {{0, 0}, {1, 2}};
  for (const auto& c : cases) {
    Composition run(1000, 100, 0);
    // The boxes need 5 * 30 + 4 * 4 = 166 of the 1000 available.
    for (int i = 0; i < 5; ++i) run.paragraph.Add(30, 4);
    run.composer.SetParagraphDirection(c.direction);
    run.composer.SetAlignments(3, 3, 3);
    ASSERT_TRUE(run.Compose());
    EXPECT_EQ(run.Breaks(), (std::vector<std::vector<std::int32_t>>{{0, 1, 2, 3, 4}}));
    // The alignments were set to 3 before composing. All three now read 0 for direction 0 and 2
    // for direction 1, the pairs for which point text keeps its start indent.
    EXPECT_EQ(run.composer.BodyAlignment(), c.alignment);
    EXPECT_EQ(run.composer.LastLineAlignment(), c.alignment);
    EXPECT_EQ(run.composer.SingleWordAlignment(), c.alignment);
  }
}

TEST(Composer, NewAdjustmentsRemeasureTheBoxes) {
  // Word spacing 1.5 widens each space by half: 45 + 7.5 + 40 = 92.5.
  Composition run(100);
  run.paragraph.Add(45, 5);
  run.paragraph.Add(40, 5);
  run.paragraph.Add(40);
  // A third box cannot join the first line: 92.5 plus a space of 7.5 and 40 is 140.
  ASSERT_TRUE(run.Compose(false, ComposerLineAdjustments(1, 0, 1.5f)));
  ASSERT_EQ(run.lines.Length(), 2);
  EXPECT_EQ(run.lines[0].startValues[2], ToFixed(100 - 92.5f));
  EXPECT_FLOAT_EQ(run.lines[0].adjustments.wordSpacing, 1.5f);
  // Back to neutral: measured again.
  float best = TXK::kNeverBreak;
  float limit = TXK::kNeverBreak;
  TXK::AlwaysContinueCallback callback;
  // The boxes are not handed over again, so the change of adjustments alone must trigger the
  // measuring. Widths kept from the first run would leave 7.5 here instead of 10.
  ASSERT_TRUE(run.composer.TakeBestBreaks(false, ComposerLineAdjustments(), run.lines, best, limit, callback));
  EXPECT_EQ(run.lines[0].startValues[2], ToFixed(100 - 90));
}

TEST(Composer, EqualCostsAreDecidedBySlackThenByListOrder) {
  // Two paths of cost 97 to one break: [0][1 2] ends with slack 9 and is
  // found first, [0 1][2] ends with slack 4 and wins.
  {
    Composition run(24);
    // The third argument of Add shifts the slack of a line ending with that box before it is
    // squared. [0] has 24 - 10 - 10 = 4 and [1 2] has 24 - 15 = 9, so this path costs 16 + 81 =
    // 97.
    run.paragraph.Add(10, 0, -10);
    run.paragraph.Add(5, 0, 0);
    WordBox& last = run.paragraph.Add(10, 0, 0);
    // Alone on a line the box is 10 + 10 wide and leaves 4. The other path then costs 9 * 9 for [0
    // 1] and 4 * 4 for [2], again 97.
    last.aloneExtra = 10;
    // With alignment 3 throughout, the last line's slack counts too; otherwise it would cost 0 and
    // there would be no tie.
    run.composer.SetAlignments(3, 3, 3);
    ASSERT_TRUE(run.Compose());
    EXPECT_EQ(run.Breaks(), (std::vector<std::vector<std::int32_t>>{{0, 1}, {2}}));
    EXPECT_FLOAT_EQ(run.bestCost, 97);
  }
  // One line and two lines of cost 100 each at the end: the end state
  // listed first (the one-line path) wins.
  {
    // One line has slack 40 - 30 - 20 = -10, cost 100. Two lines give 40 - 20 - 20 = 0 for [0 1]
    // and 40 - 10 - 20 = 10 for [2], also 100.
    Composition run(40);
    run.paragraph.Add(10, 0, 0);
    run.paragraph.Add(10, 0, -20);
    run.paragraph.Add(10, 0, -20);
    run.composer.SetAlignments(3, 3, 3);
    ASSERT_TRUE(run.Compose());
    EXPECT_EQ(run.Breaks(), (std::vector<std::vector<std::int32_t>>{{0, 1, 2}}));
    EXPECT_FLOAT_EQ(run.bestCost, 100);
  }
}

TEST(Composer, ABoxWiderThanTheLineIsSplitToFit) {
  Composition run(100);
  // The box covers 15 characters in a width of 150, so each one takes 10.
  WordBox& wide = run.paragraph.Add(150, 0, 0, 15);
  wide.splittable = true;
  run.paragraph.Add(20);
  ASSERT_TRUE(run.Compose());
  ASSERT_EQ(run.lines.Length(), 2);
  // The head takes the ten characters of 10 that fit, the tail goes on.
  ASSERT_EQ(run.lines[0].Length(), 1);
  EXPECT_EQ(run.lines[0][0]->start, 0);
  EXPECT_EQ(run.lines[0][0]->end, 10);
  EXPECT_EQ(run.lines[0][0]->boxKind, 2);
  // The tail of 50 and the next box of 20 share the last line, which costs nothing, and the head
  // fills its line exactly. That makes the total 0.
  ASSERT_EQ(run.lines[1].Length(), 2);
  EXPECT_EQ(run.lines[1][0]->start, 10);
  EXPECT_EQ(run.lines[1][1].Get(), run.paragraph.boxes[1]);
  EXPECT_FLOAT_EQ(run.bestCost, 0);
}

TEST(Composer, AParagraphLongerThanItsCellEndsWhereTheCellIsFull) {
  // Lines 12 apart in a cell 35 high: three lines, the fourth would start
  // at 36.
  Composition run(100, 35);
  for (int i = 0; i < 10; ++i) run.paragraph.Add(45, 5);
  // True does not mean that every box was placed: boxes 6 to 9 are in no line.
  ASSERT_TRUE(run.Compose());
  EXPECT_EQ(run.Breaks(), (std::vector<std::vector<std::int32_t>>{{0, 1}, {2, 3}, {4, 5}}));
  // Each line has slack 100 - 95 = 5 and costs 25. The third line pays as well, since it is not
  // the end of the paragraph.
  EXPECT_FLOAT_EQ(run.bestCost, 75);
  // The path ends at the end box after the state that filled the cell.
  const TXK::SegmentStart* end = run.composer.EndBox()->cachedBreak;
  ASSERT_NE(end, nullptr);
  // The state before the end box stands at box 6, the first one without a line, and its position
  // in the cell is already at the end.
  EXPECT_EQ(end->previous->box.object, run.paragraph.boxes[6]);
  EXPECT_TRUE(end->previous->CellPosition().IsAtEnd());
}

TEST(Composer, LinesGoOnIntoTheNextIntervalOfTheirBand) {
  // Every band leaves (0, 40) and (60, 100): one box of 30 per piece, for
  // lines far below the pieces' widths too.
  Composition run(100);
  run.frame.cell.custom.push_back({-1, 100000, {composertest::Range(0, 40), composertest::Range(60, 100)}});
  constexpr std::int32_t kBoxes = 40;
  // Two boxes would need 30 + 2 + 30 = 62, more than the 40 of a piece, so forty boxes fill twenty
  // bands.
  for (int i = 0; i < kBoxes; ++i) run.paragraph.Add(30, 2);
  ASSERT_TRUE(run.Compose());
  ASSERT_EQ(run.lines.Length(), kBoxes);
  for (std::int32_t i = 0; i < kBoxes; ++i) {
    EXPECT_EQ(run.Breaks()[i], std::vector<std::int32_t>{i});
    EXPECT_EQ(run.lines[i].startValues[0], ToFixed(i % 2 ? 60 : 0)) << i;
    EXPECT_EQ(run.lines[i].startValues[1], ToFixed(i % 2 ? 100 : 40)) << i;
    // The number goes up once per band, not once per piece.
    EXPECT_EQ(run.lines[i].valueD, i / 2) << i;
  }
}

TEST(Composer, ALineTheCellRejectsMovesToTheNextCell) {
  // Two cells 30 high: lines at 0 and 12 fit, one at 24 would pass the
  // bottom, so the third line starts the second cell (100 added).
  Composition run(100, 30);
  composertest::RectCell second(100, 30);
  // The cell is added before Compose, because Compose starts the composer on the frame's cells.
  run.frame.cells.Append(&second);
  // Two boxes need 125 of the 100 available, so each line holds one box and has slack 40.
  for (int i = 0; i < 4; ++i) run.paragraph.Add(60, 5);
  ASSERT_TRUE(run.Compose());
  ASSERT_EQ(run.lines.Length(), 4);
  const std::int32_t cellOf[4] = {0, 0, 1, 1};
  for (std::int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(run.Breaks()[i], std::vector<std::int32_t>{i});
    EXPECT_EQ(run.lines[i].valueA, cellOf[i]) << i;
  }
  // Three lines pay 40 * 40 each, the last line pays nothing, and the move into the second cell
  // adds 100: 4900 in all.
  EXPECT_FLOAT_EQ(run.bestCost, 3 * 40 * 40 + 100);
}

TEST(Composer, ACallbackStopsTheSearchBeforeThe101stExpansion) {
  class Stop : public TXK::MContinueCallback {
  public:
    bool Continue(std::int32_t) override {
      ++asked;
      return false;
    }
    int asked = 0;
  };
  Composition run(100);
  for (int i = 0; i < 60; ++i) run.paragraph.Add(10, 2);
  run.frame.Begin(run.composer, run.paragraph);
  // A marker line, as well as the odd values of best and limit below, would show if a cancelled
  // search had touched its outputs.
  run.lines.Append(ComposedSegment());
  Stop stop;
  float best = 1e30f;
  float limit = 1e29f;
  try {
    run.composer.TakeBestBreaks(false, ComposerLineAdjustments(), run.lines, best, limit, stop);
    FAIL();
  } catch (const TXK::UserCancelledException& e) {
    EXPECT_EQ(e.File(), "txklib/source/TXKComposer");
    EXPECT_EQ(e.Line(), 788);
  }
  // The callback is asked once, after 100 expansions, and its refusal ends the search by
  // exception, not by a false result.
  EXPECT_EQ(stop.asked, 1);
  EXPECT_EQ(run.composer.Counters().expansions, 100);
  EXPECT_EQ(run.lines.Length(), 1);
  EXPECT_FLOAT_EQ(best, 1e30f);
  EXPECT_FLOAT_EQ(limit, 1e29f);
}

TEST(Composer, ThePoolKeepsItsBlocksAcrossCompositions) {
  Composition run(100);
  for (int i = 0; i < 40; ++i) run.paragraph.Add(10, 2);
  ASSERT_TRUE(run.Compose());
  const std::int32_t blocks = run.composer.Pool().BlocksAllocated();
  const std::int32_t states = run.composer.Pool().Count();
  EXPECT_GT(states, 110);
  // The first 10 states need no allocated block and each block holds 100 more, rounded up: 111
  // states take (101 + 99) / 100 = 2. More than 110 states are required above so that at least two
  // blocks are in play.
  EXPECT_EQ(blocks, (states - 10 + 99) / 100);
  float best = TXK::kNeverBreak;
  float limit = TXK::kNeverBreak;
  TXK::AlwaysContinueCallback callback;
  ASSERT_TRUE(
      run.composer.TakeBestBreaks(false, ComposerLineAdjustments(1, -0.01f, 1), run.lines, best, limit, callback));
  // The count starts again for each composition while the blocks stay, so an equal number of
  // states needs no new memory.
  EXPECT_EQ(run.composer.Pool().BlocksAllocated(), blocks);
  EXPECT_EQ(run.composer.Pool().Count(), states);
}

TEST(Composer, SqueezeSweepComposesEachCandidateOnce) {
  // A sweep of n steps visits both ends, so -0.04 to 0 in 4 steps makes 5 candidates. The word
  // sweep of 2 steps adds only -0.02 and -0.01, giving 7.
  const struct {
    float letter[2];
    std::int32_t letterSteps;
    float word[2];
    std::int32_t wordSteps;
    std::int32_t compositions;
  } cases[] = {
      {{0, 0}, 1, {0, 0}, 1, 1},             // every kind reaches only the neutral adjustments
      {{-0.04f, 0}, 4, {0, 0}, 1, 5},        // 5 steps, the last one neutral
      {{-0.04f, 0}, 4, {-0.02f, 0}, 2, 7},   // the word sweep's neutral step is not repeated
      {{-0.04f, -0.038f}, 8, {0, 0}, 1, 2},  // from equal to to: once, then the neutral one
  };
  for (const auto& c : cases) {
    // A new composer for each case starts the composition counter at 0.
    Composition run(100);
    for (int i = 0; i < 6; ++i) run.paragraph.Add(30, 4);
    run.frame.Begin(run.composer, run.paragraph);
    run.composer.SetLetterSpacingSqueeze(c.letter[0], c.letter[1], c.letterSteps);
    run.composer.SetWordSpacingSqueeze(c.word[0], c.word[1], c.wordSteps);
    run.composer.SetGlyphScalingSqueeze(0, 0, 1);
    ComposerLineAdjustments adjustments;
    TXK::AlwaysContinueCallback callback;
    run.composer.ComposeWithSqueeze(false, adjustments, run.lines, run.bestCost, run.lineLimit, callback);
    EXPECT_EQ(run.composer.Counters().compositions, c.compositions) << c.letter[0] << " " << c.word[0];
  }
}

TEST(Composer, AMaximumLineCountKeepsBoxesForTheLinesLeft) {
  // Two lines at most: the first line may not take the last box, and the
  // last line counts its slack too: [0 1][2 3] (80 and 80 of slack) beats
  // [0 1 2][3] (70 and 90).
  Composition run(100);
  for (int i = 0; i < 4; ++i) run.paragraph.Add(10);
  // Without the rule for the first line, all four boxes on one line would win with 60 * 60 = 3600
  // against 12800.
  run.composer.SetMaximumLineCount(true, 2);
  ASSERT_TRUE(run.Compose());
  EXPECT_EQ(run.Breaks(), (std::vector<std::vector<std::int32_t>>{{0, 1}, {2, 3}}));
  EXPECT_FLOAT_EQ(run.bestCost, 2 * 80 * 80);
  // The line-count weight takes 1% a line: the first line counts one line,
  // the second two.
  Composition weighted(100);
  for (int i = 0; i < 4; ++i) weighted.paragraph.Add(10);
  weighted.composer.SetMaximumLineCount(true, 2);
  weighted.composer.SetLineCountWeight(0.01f);
  ASSERT_TRUE(weighted.Compose());
  // The weighted cost is 6336 + 6272 = 12608.
  EXPECT_NEAR(weighted.bestCost, 6400 * 0.99f + 6400 * 0.98f, 0.05);
}

TEST(Composer, CountingLinesAndBoxesToTheEnd) {
  Composition run(100);
  for (int i = 0; i < 5; ++i) run.paragraph.Add(10);
  run.frame.Begin(run.composer, run.paragraph);
  // The starting box is counted and the second argument caps the result, so box 0 gives 5 with a
  // cap of 10 but 3 with a cap of 3. The end box itself counts as 0.
  EXPECT_EQ(run.composer.BoxesToEnd(run.paragraph.boxes[0], 10), 5);
  EXPECT_EQ(run.composer.BoxesToEnd(run.paragraph.boxes[0], 3), 3);
  EXPECT_EQ(run.composer.BoxesToEnd(run.paragraph.boxes[4], 10), 1);
  EXPECT_EQ(run.composer.BoxesToEnd(run.composer.EndBox(), 10), 0);
  // CountLines follows the previous pointers back from the state it is given. Tops 0.004 apart
  // count as one line, so b and c together add one to a; a change of cell starts a new line
  // whatever the tops are.
  TXK::SegmentStart a, b, c;
  b.previous = &a;
  c.previous = &b;
  b.top = 12;
  c.top = 12.004f;  // a second piece of b's line
  EXPECT_EQ(run.composer.CountLines(&c), 2);
  c.cellIndex = 1;
  EXPECT_EQ(run.composer.CountLines(&c), 3);
}

}  // namespace

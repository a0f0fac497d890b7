// The segment builder: width sums, tabs, slack, the width range, the fit
// tests, the spacing adjustments of justified lines, badness, cost and the
// alignment offset.
#include "TXKSegmentBuilder.h"

#include <climits>
#include <memory>

#include "ComposerTestBoxes.h"
#include "TXKComposer.h"

#include <gtest/gtest.h>

namespace {

using composertest::CellFrame;
using composertest::Paragraph;
using composertest::WordBox;
using TXK::ComposerLineAdjustments;
using TXK::ComposerRange;
using TXK::Fixed;
using TXK::SegmentBuilder;
using TXK::SegmentStart;
using TXK::ToFixed;

// Fixed values carry 16 fraction bits, so one unit is 65536 steps; dividing a Fixed slack by this
// gives the float the offsets are compared with.
constexpr float kUnit = 65536.0f;

// A paragraph in one cell with a start at its first box.
struct Line {
  // Kind 1 makes the body lines that most cases need; the point-text cases pass 0. The frame
  // height of 1000 leaves the width as the limit under test.
  explicit Line(float width = 100, std::int32_t kind = 1) : frame(width, 1000, kind) {}

  // Call this once the boxes, alignments and tab stops are in place: the start is taken from the
  // first box the composer has after frame.Begin. It also assigns a new start, so a field such as
  // start.cost has to be changed afterwards.
  void Begin() {
    frame.Begin(composer, paragraph);
    // The start keeps the address of this object's own cells, so a Line must stay where it was
    // built; a copy would hold a start that points into the source object.
    start = SegmentStart(composer.FirstBox()->start, &frame.cells, 0, 0, false, TXK::Point<float>{0, 0},
                         TXK::SegmentInterval{0, 0, true}, TXK::ComposerLineMetrics(), true, 0, false);
    start.box = composer.FirstBoxLink();
  }
  // A builder over the first n boxes.
  SegmentBuilder Build(std::size_t n) {
    SegmentBuilder builder(&start, composer);
    // nextBox moves on with each append, so after n rounds lastBox is the paragraph's box n - 1
    // and nextBox is box n. If n takes in the paragraph's final box, the line is treated as a last
    // line, which is why many tests add one box more than they append.
    for (std::size_t i = 0; i < n; ++i) builder.AppendBox(builder.nextBox);
    return builder;
  }
  // Alignment 3 is justified, and the second argument sets the last line apart. The word range of
  // 0.75 to 1.5 lets a space of 4 shrink by 1 and stretch by 2; letters and glyph scaling get no
  // room, so the expected minimum and maximum follow from the spaces alone.
  void Justify(std::int32_t last = 0) {
    composer.SetAlignments(3, last, 3);
    composer.SetSpacingTriples(ComposerRange{1, 1}, ComposerRange{0, 0}, ComposerRange{0.75f, 1.5f});
  }

  CellFrame frame;
  TXK::Composer composer;
  Paragraph paragraph;
  SegmentStart start;
};

TEST(SegmentBuilder, WidthSums) {
  // One box counts alone; a following box adds the first box's start
  // summary (its space) and its own end summary.
  const struct {
    // For three justified boxes the spaces are 4 + 6 = 10, so the line can shrink by 0.25 * 10 =
    // 2.5 and stretch by 0.5 * 10 = 5. The third box's own space of 8 stays out, since no box
    // follows it on the line.
    std::size_t boxes;
    bool justified;
    float natural;
    float minimum;
    float maximum;
    float spacing;
  } cases[] = {
      {1, false, 30, 30, 30, 0},
      {2, false, 30 + 4 + 20, 30 + 4 + 20, 30 + 4 + 20, 4},
      {3, false, 30 + 4 + 20 + 6 + 10, 70, 70, 10},
      {2, true, 54, 54 - 1, 54 + 2, 4},
      {3, true, 70, 70 - 2.5f, 70 + 5, 10},
  };
  for (const auto& c : cases) {
    Line line;
    line.paragraph.Add(30, 4);
    line.paragraph.Add(20, 6);
    line.paragraph.Add(10, 8);
    // No case appends this box; it gives nextBox something to point at after three boxes and keeps
    // them from being the paragraph's last line.
    line.paragraph.Add(10);
    if (c.justified) line.Justify();
    line.Begin();
    const SegmentBuilder b = line.Build(c.boxes);
    EXPECT_EQ(b.totals.natural, ToFixed(c.natural)) << c.boxes << " " << c.justified;
    EXPECT_EQ(b.totals.minimum, ToFixed(c.minimum)) << c.boxes << " " << c.justified;
    EXPECT_EQ(b.totals.maximum, ToFixed(c.maximum)) << c.boxes << " " << c.justified;
    EXPECT_EQ(b.totals.spacingNatural, ToFixed(c.spacing));
    EXPECT_EQ(b.lastBox.object, line.paragraph.boxes[c.boxes - 1]);
    EXPECT_EQ(b.nextBox.object, line.paragraph.boxes[c.boxes]);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.right, ToFixed(100));
  }
}

TEST(SegmentBuilder, ATabResetsTheStretchBeforeIt) {
  Line line(300);
  line.paragraph.Add(30, 4);
  // The space of 4 before this box loses its room to shrink or stretch once the tab is met,
  // because text left of a tab must not move. What remains is the later space of 4: 1 down and 2
  // up.
  WordBox& tab = line.paragraph.Add(20, 0);
  tab.endsInTab = true;
  line.paragraph.Add(20, 4);
  line.paragraph.Add(10);
  line.Justify();
  line.Begin();
  const SegmentBuilder b = line.Build(4);
  // Before the tab: 30 + 4 + 20 fixed; after it the space of the third box.
  const Fixed natural = ToFixed(30 + 4 + 20 + 20 + 4 + 10);
  // The sum holds boxes and spaces but not the width of the tab, which is kept in the tabs array.
  EXPECT_EQ(b.totals.natural, natural);
  EXPECT_EQ(b.totals.minimum, natural - ToFixed(1));
  EXPECT_EQ(b.totals.maximum, natural + ToFixed(2));
  EXPECT_EQ(b.totals.spacingNatural, ToFixed(4));
  ASSERT_EQ(b.tabs.Length(), 1);
  // The recorded position is that of the box's last character, the tab itself.
  EXPECT_EQ(b.tabs[0].position, tab.end - 1);
}

TEST(SegmentBuilder, DefaultTabStops) {
  const struct {
    // With stops every 36, a box of 40.002 runs on to 72 and leaves 31.998. At 35.999 the stop at
    // 36 is a mere 0.001 away and is passed over, so the tab reaches 72 and is 36.001 wide. A tab
    // at 0 goes to 36, not to the stop it stands on.
    float before;
    float width;
  } cases[] = {{40.002f, 31.998f}, {35.999f, 36.001f}, {10, 26}, {0, 36}};
  for (const auto& c : cases) {
    Line line(300);
    WordBox& box = line.paragraph.Add(c.before);
    box.endsInTab = true;
    line.paragraph.Add(10);
    line.composer.SetDefaultTabWidth(36);
    line.Begin();
    const SegmentBuilder b = line.Build(1);
    ASSERT_EQ(b.tabs.Length(), 1);
    EXPECT_NEAR(b.tabs[0].width, c.width, 0.001) << c.before;
    EXPECT_NEAR(b.tabs[0].tabStart, c.before, 0.001);
    EXPECT_TRUE(b.endsInTab);
    EXPECT_NEAR(b.GetTabTotal(true), c.width, 0.001);
    EXPECT_FLOAT_EQ(b.GetTabTotal(false), 0);  // the start-aligned tab waits for the next box
  }
}

TEST(SegmentBuilder, ExplicitStopsAndTheirAlignment) {
  // A stop at 60 after a box of 10; the next box is 12 wide.
  const struct {
    // 0 is start, 1 centre and 2 end. The tab opens at 60 - 10 = 50; a centre stop gives up half
    // of the next box (6) and an end stop the whole 12. With the stop at 15 there are 5 to use,
    // less than 12, so the width ends at 0 and the tab is settled.
    std::int32_t alignment;
    float stop;
    float width;
    bool pending;
  } cases[] = {
      {0, 60, 50, false},     {1, 60, 50 - 6, true},
      {2, 60, 50 - 12, true}, {2, 15, 0, false},  // not below 0, and then settled
      {0, 500, 290, false},                       // capped at the interval's end (300)
  };
  for (const auto& c : cases) {
    Line line(300);
    WordBox& first = line.paragraph.Add(10);
    first.endsInTab = true;
    line.paragraph.Add(12);
    line.paragraph.Add(5);
    TXK::TabStops stops;
    stops.stops.Append(TXK::TabStop(5, 0, 0));  // at or before the tab: skipped
    stops.stops.Append(TXK::TabStop(c.stop, c.alignment, 0));
    line.composer.SetTabStops(stops);
    line.Begin();
    SegmentBuilder b = line.Build(2);
    ASSERT_EQ(b.tabs.Length(), 1);
    EXPECT_NEAR(b.tabs[0].width, c.width, 0.001) << c.alignment << " " << c.stop;
    // Centre and end tabs stay pending until their width is used up.
    EXPECT_EQ(b.tabPending, c.pending) << c.alignment;
  }
}

TEST(SegmentBuilder, DecimalTabWaitsForItsCharacter) {
  // Right to left the width from the character on counts: 20 - 5.
  const struct {
    std::int32_t direction;
    // The tab is 60 - 10 = 50 at first and 38 after the box of 12. "4.56" is 20 wide over four
    // characters, so 5 lie before the point and 15 from the point on.
    float settled;
  } cases[] = {{0, 38 - 5}, {1, 38 - 15}};
  for (const auto& c : cases) {
    Line line(300);
    WordBox& first = line.paragraph.Add(10);
    first.endsInTab = true;
    WordBox& digits = line.paragraph.Add(12);
    digits.text = u"123";
    WordBox& number = line.paragraph.Add(20);
    number.text = u"4.56";
    line.paragraph.Add(5);
    TXK::TabStops stops;
    stops.stops.Append(TXK::TabStop(60, 3, u'.'));
    line.composer.SetTabStops(stops);
    line.composer.SetParagraphDirection(c.direction);
    line.Begin();
    SegmentBuilder b = line.Build(1);
    EXPECT_NEAR(b.tabs[0].width, 50, 0.001);
    // "123" has no point in it, so its whole width comes off the tab and the tab goes on waiting.
    b.AppendBox(b.nextBox);
    EXPECT_NEAR(b.tabs[0].width, 38, 0.001);
    EXPECT_TRUE(b.tabPending);
    // The point is found in this box, so just one side of it is deducted and the tab settles;
    // later boxes no longer change its width.
    b.AppendBox(b.nextBox);
    EXPECT_NEAR(b.tabs[0].width, c.settled, 0.001) << c.direction;
    EXPECT_FALSE(b.tabPending);
  }
}

TEST(SegmentBuilder, CentredLinesWithTabs) {
  // A last line of 10, a tab to 36 and 20: slack 300 - 56 = 244.
  const struct {
    std::int32_t direction;
    // Left to right, the line stays at 0 and half the slack, 122, goes into the tab. Right to
    // left, the tab grows by the same 122 and the line also moves by a quarter of the slack, 61.
    float offset;
    float lastTab;
  } cases[] = {{0, 0, 26 + 122}, {1, 61, 26 + 122}};
  for (const auto& c : cases) {
    Line line(300);
    WordBox& first = line.paragraph.Add(10);
    first.endsInTab = true;
    line.paragraph.Add(20);
    line.composer.SetAlignments(1, 1, 1);
    line.composer.SetParagraphDirection(c.direction);
    line.Begin();
    SegmentBuilder b = line.Build(2);
    ComposerLineAdjustments adjustments;
    // The start value is one that no case expects, so an offset of 0 proves that the call wrote
    // it.
    float offset = -1;
    EXPECT_FLOAT_EQ(b.ComputeBadness(adjustments, offset), 0);
    EXPECT_NEAR(offset, c.offset, 0.001) << c.direction;
    b.ApplyAlignmentToLastTab();
    EXPECT_NEAR(b.GetLastTabWidth(), c.lastTab, 0.001);
    // A second call must leave the tab at 148; adding the 122 again would push the text after the
    // tab out of place.
    b.ApplyAlignmentToLastTab();
    EXPECT_NEAR(b.GetLastTabWidth(), c.lastTab, 0.001);
  }
}

TEST(SegmentBuilder, AlignmentOffsetTable) {
  // Rows are alignments (start, centre, end, justified); columns are left to right without and
  // with a tab, then right to left without and with one. The value is the share of the slack that
  // becomes the offset.
  const float kFactor[4][4] = {{0, 0, 0, 0}, {0.5f, 0, 0.5f, 0.25f}, {1, 0, 1, 0}, {0, 0, 0, 0}};
  for (std::int32_t alignment = 0; alignment < 4; ++alignment)
    for (std::int32_t direction = 0; direction < 2; ++direction)
      for (bool withTab : {false, true}) {
        Line line(100);
        WordBox& first = line.paragraph.Add(10);
        first.endsInTab = withTab;
        line.paragraph.Add(30);
        line.paragraph.Add(10);  // not appended: these are body lines
        line.composer.SetAlignments(alignment, 0, alignment);
        line.composer.SetParagraphDirection(direction);
        line.Begin();
        SegmentBuilder b = line.Build(2);
        Fixed slack = 0;
        bool kept = false;
        // The slack is asked of the builder because a tab changes it: without one it is 100 - 40 =
        // 60, with one the text ends at 36 + 30 = 66 and 34 remain. A centred right-to-left line
        // with a tab then moves by 34 / 4 = 8.5.
        b.GetSlack(slack, kept);
        ComposerLineAdjustments adjustments;
        float offset = -1;
        b.ComputeBadness(adjustments, offset);
        const float expected = kFactor[alignment][direction * 2 + (withTab ? 1 : 0)] * slack / kUnit;
        EXPECT_NEAR(offset, expected, 0.001) << alignment << " " << direction << " " << withTab;
      }
}

TEST(SegmentBuilder, PointTextOffsetsByItsAlignment) {
  // A point-text line of 10 + tab to 36 + 20 moves back by all of it, half
  // of it or nothing.
  const struct {
    std::int32_t alignment;
    // Point text has no cell width to align in, so the offset is taken from the line's own length,
    // 36 + 20 = 56, and is negative.
    float offset;
  } cases[] = {{0, 0}, {1, -28}, {2, -56}};
  for (const auto& c : cases) {
    Line line(300, 0);
    WordBox& first = line.paragraph.Add(10);
    first.endsInTab = true;
    line.paragraph.Add(20);
    line.composer.SetAlignments(c.alignment, c.alignment, c.alignment);
    line.Begin();
    SegmentBuilder b = line.Build(2);
    ComposerLineAdjustments adjustments;
    float offset = 1;
    b.ComputeBadness(adjustments, offset);
    EXPECT_NEAR(offset, c.offset, 0.001) << c.alignment;
  }
}

TEST(SegmentBuilder, SlackWithHangingPunctuation) {
  // A body line of 90 in 100 whose last box may hang h.
  const struct {
    // Type 0 ignores the hang. Type 1 takes off as much of it as the slack of 10 allows, so a hang
    // of 15 leaves 0. Type 2 takes the whole hang or nothing, and nothing on a justified line. The
    // flag is true in the cases where a hang was taken off.
    std::int32_t type;
    float hang;
    bool justified;
    float slack;
    bool kept;
  } cases[] = {
      {0, 5, false, 10, false}, {1, 5, false, 5, true},    {1, 15, false, 0, true},
      {2, 5, false, 5, true},   {2, 15, false, 10, false}, {2, 5, true, 10, false},
  };
  for (const auto& c : cases) {
    Line line(100);
    line.paragraph.Add(40, 10);
    WordBox& last = line.paragraph.Add(40);
    last.hang = c.hang;
    line.paragraph.Add(10);
    if (c.justified) line.composer.SetAlignments(3, 0, 3);
    line.composer.SetKinsokuRules(0, c.type);
    line.Begin();
    SegmentBuilder b = line.Build(2);
    Fixed slack = 0;
    bool kept = false;
    b.GetSlack(slack, kept);
    EXPECT_EQ(slack, ToFixed(c.slack)) << c.type << " " << c.hang << " " << c.justified;
    EXPECT_EQ(kept, c.kept) << c.type << " " << c.hang;
  }
}

TEST(SegmentBuilder, NegativeSlackIsZeroAfterATab) {
  Line line(50);
  line.paragraph.Add(45, 0);
  WordBox& tab = line.paragraph.Add(10);
  tab.endsInTab = true;
  line.paragraph.Add(10);
  line.Begin();
  SegmentBuilder b = line.Build(2);
  // The boxes need 55 in a width of 50. The line ends in a tab, so the shortfall of 5 is reported
  // as 0; starting from 1 shows that the value was written.
  Fixed slack = 1;
  bool kept = true;
  b.GetSlack(slack, kept);
  EXPECT_EQ(slack, 0);
}

TEST(SegmentBuilder, WidthRangeFromTheCostBudget) {
  const struct {
    std::int32_t kind;
    bool roman;
    float best;
    float lineLimit;
    float startCost;
    // The smallest width worth trying is 100 less the square root of the budget, as cost grows
    // with the square of the slack. The budget is the lower of the line limit and the best total
    // less the start's cost: 30 - 5 = 25 allows 5, hence 95.
    float minimum;
  } cases[] = {
      {0, true, 100, 100, 0, 100},                          // point text: the whole width
      {1, true, 10, 100, 20, 100},                          // budget below 0: no allowance
      {1, true, TXK::kNeverBreak, TXK::kNeverBreak, 0, 0},  // every width within budget
      {1, true, 1000, 25, 0, 95},                           // sqrt(25) = 5
      {1, false, 1000, 25, 0, 90},                          // twice as much in moji-kumi spacing
      {1, true, 30, 1000, 5, 95},                           // the total budget less the start's cost
  };
  for (const auto& c : cases) {
    Line line(100, c.kind);
    line.paragraph.Add(10);
    line.paragraph.Add(10);
    line.composer.SetRomanComposition(c.roman);
    line.Begin();
    // This must come after Begin, which replaces the start, and before Build, whose result already
    // holds the width range.
    line.start.cost = c.startCost;
    line.composer.BeginSearch(c.best, c.lineLimit, false);
    const SegmentBuilder b = line.Build(1);
    EXPECT_EQ(b.widthRange.minimum, ToFixed(c.minimum)) << c.kind << " " << c.best << " " << c.lineLimit;
    EXPECT_EQ(b.widthRange.maximum, ToFixed(100));
  }
}

TEST(SegmentBuilder, TooShortAndTooLong) {
  Line line(100);
  line.paragraph.Add(50, 4);
  line.paragraph.Add(40);
  line.paragraph.Add(10);
  line.Justify();
  line.Begin();
  const SegmentBuilder b = line.Build(2);  // natural 94, minimum 93, maximum 96
  // Too short sets the line's maximum of 96 against the range's minimum; too long sets its minimum
  // of 93 against the range's maximum. A limit of exactly 93 still fits, while 92.9 misses by
  // about 6550 Fixed steps, far beyond the tolerance.
  const struct {
    float minimum;
    float maximum;
    bool tooShort;
    bool tooLong;
  } cases[] = {
      {96, 100, false, false},
      {98.1f, 100, true, false},
      {0, 93, false, false},
      {0, 92.9f, false, true},
  };
  for (const auto& c : cases) {
    const TXK::WidthRange range{ToFixed(c.minimum), ToFixed(c.maximum), true};
    EXPECT_EQ(b.IsTooShort(range), c.tooShort) << c.minimum;
    EXPECT_EQ(b.IsTooLong(range), c.tooLong) << c.maximum;
  }
  // The tolerance of 65 is not added next to the largest width.
  EXPECT_FALSE(b.IsTooLong(TXK::WidthRange{0, INT32_MAX, true}));
}

TEST(SegmentBuilder, KinsokuOrderOneTightensTheMinimumInMojiKumi) {
  const struct {
    std::int32_t order;
    // With a single character in the last box the minimum stays at 90, which fits in 95 even under
    // order 1.
    std::int32_t characters;
    bool tooLong;
  } cases[] = {{1, 4, true}, {0, 4, false}, {1, 1, false}};
  for (const auto& c : cases) {
    Line line(200);
    line.paragraph.Add(10, 0, 0, 1);
    WordBox& box = line.paragraph.Add(90, 0, 0, c.characters);
    box.mojiShrink = 10;
    line.paragraph.Add(10);
    line.composer.SetRomanComposition(false);
    line.composer.SetKinsokuRules(c.order, 0);
    line.Begin();
    const SegmentBuilder b = line.Build(2);  // natural 100, minimum 90
    // 90 + 0.8 * 10 = 98 is beyond 95.
    EXPECT_EQ(b.IsTooLong(TXK::WidthRange{0, ToFixed(95), true}), c.tooLong) << c.order << " " << c.characters;
  }
}

TEST(SegmentBuilder, SpacingAdjustmentsOfJustifiedLines) {
  const struct {
    float first;
    float second;
    float letterBase;
    float letterUpper;
    // Badness is the signed slack at natural width: 100 - 88 = 12, and -1 for a line of 101. In
    // the letter case the words' 8.17 and the letters' 3.83 again add up to 12.
    float badness;
    ComposerLineAdjustments adjustments;
  } cases[] = {
      // natural 100 in 100: nothing to do.
      {46, 26, 0, 0, 0, ComposerLineAdjustments(1, 0, 1)},
      // natural 88, two spaces of 4 (stretch to 12): e = 12 + 88 - 92 = 8,
      // all to the words: H = 8 + 4, word spacing (8 + 12) / 8.
      {30, 30, 0, 0, 12, ComposerLineAdjustments(1, 0, 2.5f)},
      // natural 101: H = -1 within the shrink of 2: word spacing 7 / 8.
      {40, 33, 0, 0, -1, ComposerLineAdjustments(1, 0, 0.875f)},
      // letters: base 30, stretch 3, X = 95, e = 5 shared 5/6 words, 1/6
      // letters: H = 5 * 5/6 + 4, P = 5/6 + 3.
      {30, 30, 10, 0.1f, 12, ComposerLineAdjustments(1, (5.0f / 6 + 3) / 30, (8 + 5.0f * 5 / 6 + 4) / 8)},
  };
  for (const auto& c : cases) {
    Line line(100);
    WordBox& a = line.paragraph.Add(c.first, 4);
    WordBox& b2 = line.paragraph.Add(c.second, 4);
    WordBox& d = line.paragraph.Add(20);
    // Three boxes with a base of 10 make the letter base of 30 by which the letter share is
    // divided.
    a.letterBase = b2.letterBase = d.letterBase = c.letterBase;
    line.paragraph.Add(10);
    line.composer.SetAlignments(3, 0, 3);
    line.composer.SetSpacingTriples(ComposerRange{1, 1}, ComposerRange{0, c.letterUpper}, ComposerRange{0.75f, 1.5f});
    line.Begin();
    SegmentBuilder b = line.Build(3);
    ComposerLineAdjustments adjustments;
    float offset = -1;
    EXPECT_NEAR(b.ComputeBadness(adjustments, offset), c.badness, 0.001) << c.first;
    EXPECT_NEAR(adjustments.glyphScaling, c.adjustments.glyphScaling, 0.0005) << c.first;
    EXPECT_NEAR(adjustments.letterSpacing, c.adjustments.letterSpacing, 0.0005) << c.first;
    EXPECT_NEAR(adjustments.wordSpacing, c.adjustments.wordSpacing, 0.0005) << c.first;
    // The spacing has taken up the slack, so a justified line is not shifted as well.
    EXPECT_FLOAT_EQ(offset, 0);
  }
}

TEST(SegmentBuilder, CostOfALine) {
  // Body lines: (slack + penalty) squared; too long: 1000000 + penalty; a
  // last line that is not justified costs only its penalty.
  const struct {
    float width;
    float penalty;
    bool last;
    // The natural width is 20 + 5 + 25 = 50. In 60 the slack is 10, giving 10 * 10 = 100, or 12 *
    // 12 = 144 with a penalty of 2. The last line drops the slack but still squares its penalty, 3
    // * 3 = 9. A kNeverBreak penalty comes back as it is, not squared.
    float cost;
  } cases[] = {
      {60, 0, false, 100},
      {60, 2, false, 144},
      {45, 3, false, 1000003},
      {60, 3, true, 9},
      {60, TXK::kNeverBreak, false, TXK::kNeverBreak},
  };
  for (const auto& c : cases) {
    Line line(c.width);
    line.paragraph.Add(20, 5);
    WordBox& second = line.paragraph.Add(25, 0, c.penalty);
    // Without this box the second one ends the paragraph, which is what makes the line a last
    // line.
    if (!c.last) line.paragraph.Add(10);
    line.Begin();
    SegmentBuilder b = line.Build(2);
    (void)second;
    ComposerLineAdjustments adjustments;
    float offset = 0;
    EXPECT_FLOAT_EQ(b.ComputeCost(adjustments, offset), c.cost) << c.width << " " << c.penalty;
  }
  // The line-count weight takes a share per line of the path.
  Line line(60);
  line.paragraph.Add(20, 5);
  line.paragraph.Add(25);
  line.paragraph.Add(10);
  line.composer.SetLineCountWeight(0.01f);
  line.Begin();
  SegmentBuilder b = line.Build(2);
  ComposerLineAdjustments adjustments;
  float offset = 0;
  // The path has one line so far, so the weight takes one percent off the 100 and leaves 99.
  EXPECT_FLOAT_EQ(b.ComputeCost(adjustments, offset), 100 - 100 * 0.01f * 1);
}

TEST(SegmentBuilder, WidthSumsBeyondTheIntegerRange) {
  // Natural sums beyond 2^31 are not added and set the overflow flag.
  {
    Line line(30000);
    line.paragraph.Add(20000);
    line.paragraph.Add(20000);
    line.paragraph.Add(10);
    line.Begin();
    const SegmentBuilder b = line.Build(2);
    EXPECT_EQ(b.totals.overflow, 1);
    // Fixed holds values below 32768, so 40000 does not fit. The second box is left out of the
    // three width sums alike, and they keep the first box's 20000.
    EXPECT_EQ(b.totals.natural, ToFixed(20000));
    EXPECT_EQ(b.totals.minimum, ToFixed(20000));
    EXPECT_EQ(b.totals.maximum, ToFixed(20000));
  }
  // Maximum and spacing sums hold at the limit.
  {
    Line line(30000);
    line.paragraph.Add(5000, 12000);
    line.paragraph.Add(1000, 12000);
    line.paragraph.Add(1000);
    line.paragraph.Add(10);
    line.composer.SetAlignments(3, 0, 3);
    line.composer.SetSpacingTriples(ComposerRange{1, 1}, ComposerRange{0, 0}, ComposerRange{0.75f, 1.5f});
    line.Begin();
    const SegmentBuilder b = line.Build(3);
    EXPECT_EQ(b.totals.overflow, 0);
    EXPECT_EQ(b.totals.natural, ToFixed(31000));
    // The natural 31000 still fits, but a stretch of half the 24000 of spaces would make 43000,
    // and the spaces alone would reach 36000. Both are held at the limit without raising the
    // overflow flag, which would mark the natural sum as incomplete.
    EXPECT_EQ(b.totals.maximum, INT32_MAX);
    EXPECT_EQ(b.totals.spacingMaximum, INT32_MAX);
    EXPECT_EQ(b.totals.minimum, ToFixed(31000 - 6000));
  }
}

TEST(SegmentBuilder, OriginAndTrailingSummary) {
  Line line(100);
  WordBox& first = line.paragraph.Add(20);
  first.hang = 2;
  line.paragraph.Add(20);
  line.Begin();
  line.start.origin = TXK::Point<float>{0, 0};
  // With no box appended there is no trailing box to sum up; the summary then has a natural width
  // of 0 and its overflow flag set, so check the flag before using the widths.
  SegmentBuilder empty(&line.start, line.composer);
  const TXK::ComposerTrailingSummary none = empty.GetTrailingSummary();
  EXPECT_EQ(none.natural, 0);
  EXPECT_EQ(none.overflow, 1);
  const SegmentBuilder b = line.Build(1);
  // The trailing minimum is the last box's hang of 2, not its width of 20.
  EXPECT_EQ(b.GetTrailingSummary().minimum, ToFixed(2));
  const TXK::Point<float> origin = b.GetOrigin(line.start);
  EXPECT_FLOAT_EQ(origin.x, 0);
  EXPECT_FLOAT_EQ(origin.y, 0);
}

}  // namespace

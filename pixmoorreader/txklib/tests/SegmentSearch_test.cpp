// Segment starts, the builder's cell geometry and the steps of the break
// search run on a builder, and the composed segment it hands out.
#include "TXKSegmentBuilder.h"

#include <vector>

#include "ComposerTestBoxes.h"
#include "TXKComposer.h"
#include "TXKException.h"

#include <gtest/gtest.h>

namespace {

using composertest::CellFrame;
using composertest::Paragraph;
using composertest::Range;
using composertest::WordBox;
using TXK::ComposerBox;
using TXK::SegmentBuilder;
using TXK::SegmentSearch;
using TXK::SegmentStart;
using TXK::ToFixed;

// Fixture for one search: a cell of the given size, a composer, a paragraph and the start a
// builder grows from. Add the boxes first and call Begin() once they are in. The start points into
// frame and into the paragraph's boxes, so the Search has to outlive the builders made on it.
struct Search {
  explicit Search(float width = 100, float height = 1000) : frame(width, height) {}

  void Begin() {
    // This has to come first, because the start below is built from the composer's first box.
    frame.Begin(composer, paragraph);
    start = SegmentStart(composer.FirstBox()->start, &frame.cells, 0, 0, false, TXK::Point<float>{0, 0},
                         TXK::SegmentInterval{0, 0, true}, TXK::ComposerLineMetrics(), true, 0, false);
    // The constructor takes only a text position, so the link to the box itself is set separately.
    start.box = composer.FirstBoxLink();
  }

  CellFrame frame;
  TXK::Composer composer;
  Paragraph paragraph;
  SegmentStart start;
};

// The states the composer keeps at a box, in list order.
std::vector<const SegmentStart*> StatesAt(const ComposerBox* box) {
  // A box without states has a null cachedBreak and gives an empty vector. The pointers are
  // borrowed from the box's list.
  std::vector<const SegmentStart*> states;
  for (const SegmentStart* s = box->cachedBreak; s; s = s->nextAtBox) states.push_back(s);
  return states;
}

TEST(SegmentStart, OrderAndSameness) {
  WordBox box(0, 4, 10);
  SegmentStart a;
  SegmentStart b;
  a.box = b.box = TXK::BoxLink();
  a.box.object = b.box.object = &box;
  // With equal costs the smaller slack decides, so 10 beats 20. Comparing a start with itself
  // gives false, which keeps the order strict.
  a.cost = b.cost = 5;
  a.slack = 10;
  b.slack = 20;
  EXPECT_TRUE(a.IsBetterThan(b));
  EXPECT_FALSE(b.IsBetterThan(a));
  EXPECT_FALSE(a.IsBetterThan(a));
  // Cost outranks slack: being 0.001 cheaper wins although b's slack of 20 is the larger one.
  b.cost = 4.999f;
  EXPECT_TRUE(b.IsBetterThan(a));
  // A start that was given no box loses to one that has a box, even at cost 0 against 5.
  SegmentStart empty;
  empty.cost = 0;
  EXPECT_TRUE(a.IsBetterThan(empty));
  EXPECT_FALSE(empty.IsBetterThan(a));

  // Same break: cell, offset within 0.005, metrics (not m5), line, may end.
  SegmentStart p;
  p.top = 12;
  p.metrics[4] = 10;
  const struct {
    void (*change)(SegmentStart&);
    bool same;
  } cases[] = {
      {[](SegmentStart&) {}, true},
      {[](SegmentStart& s) { s.top += 0.004f; }, true},
      {[](SegmentStart& s) { s.top += 0.006f; }, false},
      {[](SegmentStart& s) { s.metrics[5] = 3; }, true},
      {[](SegmentStart& s) { s.metrics[4] = 11; }, false},
      {[](SegmentStart& s) { s.cellIndex = 1; }, false},
      {[](SegmentStart& s) { s.lineNumber = 2; }, false},
      {[](SegmentStart& s) { s.mayEnd = false; }, false},
      {[](SegmentStart& s) { s.tabFirst = 1; }, false},
      {[](SegmentStart& s) {
         // Cost and slack describe how a break was reached, not where it is, so two routes to one
         // break still count as the same.
         s.cost = 99;
         s.slack = 7;
       },
       true},
  };
  for (const auto& c : cases) {
    // Each case changes a fresh copy, so the changes do not add up.
    SegmentStart q = p;
    c.change(q);
    EXPECT_EQ(p.IsSameBreak(q), c.same);
  }
}

TEST(SegmentStart, HeapOrderIsTextThenCellPosition) {
  composertest::RectCell cell(100, 100);
  TXK::ComposerCellList cells;
  cells.Append(&cell);
  TXK::Heap heap;
  // The heap is handed pointers to these states, so they are declared outside the loop and stay in
  // place while it is used.
  SegmentStart states[5];
  const std::int32_t positions[5] = {8, 4, 8, 0, 4};
  const float tops[5] = {10, 30, 5, 50, 20};
  for (int i = 0; i < 5; ++i) {
    states[i].position = positions[i];
    states[i].cells = &cells;
    states[i].top = tops[i];
    heap.Push(&states[i]);
  }
  // Position 0 comes first (state 3). The two at position 4 follow by top, 20 before 30 (4, 1),
  // and then the two at position 8, 5 before 10 (2, 0).
  const int order[5] = {3, 4, 1, 2, 0};
  for (int i : order) EXPECT_EQ(heap.Pop(), &states[i]);
  EXPECT_TRUE(heap.IsEmpty());
  // Length() is 1 on a drained heap, so emptiness has to be asked of IsEmpty().
  EXPECT_EQ(heap.Length(), 1);
  EXPECT_THROW(heap.Top(), TXK::BoundaryException);
  try {
    // Caught by hand because EXPECT_THROW would not give access to the exception's Line().
    heap.Pop();
    FAIL();
  } catch (const TXK::BoundaryException& e) {
    EXPECT_EQ(e.Line(), 94);
  }
  TXK::Heap reversed(true);
  for (auto& s : states) reversed.Push(&s);
  // Reversed, the last in text order is on top: position 8 with the larger top, 10.
  EXPECT_EQ(reversed.Top(), &states[0]);
}

TEST(SegmentSearch, TheEndOfParagraphEndsASegmentWithoutACode) {
  Search search;
  // 30 wide with 4 of trailing space. The space counts only once another box follows it on the
  // line.
  search.paragraph.Add(30, 4);
  search.paragraph.Add(30);
  search.Begin();
  SegmentBuilder builder(&search.start, search.composer);
  SegmentSearch kept;
  EXPECT_EQ(builder.ComposeSegment(kept), TXK::kSegmentFine);
  EXPECT_TRUE(builder.IsLastLine());
  EXPECT_TRUE(builder.breakTried);
  // A line after each box: one start at the second box, one at the end.
  ASSERT_EQ(StatesAt(search.paragraph.boxes[1]).size(), 1u);
  // A line ending after the first box is 30 wide without its trailing space, which leaves a slack
  // of 70, and the cost is the slack squared.
  EXPECT_FLOAT_EQ(StatesAt(search.paragraph.boxes[1])[0]->cost, 70.0f * 70.0f);
  const auto ends = StatesAt(search.composer.EndBox());
  ASSERT_EQ(ends.size(), 1u);
  // The last line is not charged for being short: its slack is 36, yet it costs 0.
  EXPECT_FLOAT_EQ(ends[0]->cost, 0);
  EXPECT_EQ(ends[0]->previous, &search.start);
  EXPECT_FLOAT_EQ(ends[0]->top, 12);  // one leading down
  // Here the space lies between two boxes and counts: 30 + 4 + 30 = 64.
  EXPECT_EQ(ends[0]->slack, ToFixed(100 - 64));
  // From the end box nothing may grow.
  SegmentStart atEnd = *ends[0];
  SegmentBuilder after(&atEnd, search.composer);
  EXPECT_EQ(after.ComposeSegment(kept), TXK::kSegmentMayNotGrow);
}

TEST(SegmentSearch, AnOverwideBoxIsSplitOrSkipped) {
  const struct {
    bool splitAllowed;
    bool splittable;
  } cases[] = {{true, true}, {false, true}, {true, false}};
  for (const auto& c : cases) {
    Search search(100);
    // Fifteen characters over 150 make 10 each, so ten of them fill the cell's 100.
    WordBox& wide = search.paragraph.Add(150, 0, 0, 15);
    wide.splittable = c.splittable;
    search.paragraph.Add(10);
    search.Begin();
    // Set after Begin(), which replaces the whole start.
    search.start.splitAllowed = c.splitAllowed;
    SegmentBuilder builder(&search.start, search.composer);
    SegmentSearch kept;
    // The very first box is already too wide, so there is no earlier end at which a break could be
    // tried.
    EXPECT_EQ(builder.ComposeSegment(kept), TXK::kSegmentNoRoom);
    EXPECT_FALSE(builder.breakTried);
    // The split runs on a second builder, which takes over the fit found by the first and so has
    // the edges that give the width of 100.
    SegmentBuilder copy(&search.start, search.composer);
    copy.CopyFit(builder);
    copy.SplitOverfullBox(copy.right - copy.left, kept);
    // The skip: a start at the same box one line down, 100 dearer.
    const auto skipped = StatesAt(&wide);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_FLOAT_EQ(skipped[0]->top, 12);
    // A state made by a line end links back to the start of its line; the skip does not link to
    // search.start.
    EXPECT_EQ(skipped[0]->previous, nullptr);
    const bool split = c.splitAllowed && c.splittable;
    if (!split) {
      EXPECT_FLOAT_EQ(skipped[0]->cost, 100);
      EXPECT_EQ(skipped[0]->splitAllowed, c.splitAllowed);
      EXPECT_EQ(wide.attachedBoxes.Length(), 0);
      continue;
    }
    EXPECT_FLOAT_EQ(wide.splitWidth, 100);
    // The head takes the ten characters that fit and a line ends after it.
    ASSERT_EQ(wide.attachedBoxes.Length(), 1);
    // The box holds on to the tail only. The head is reached as the tail's prefix, and the two
    // meet at character 10.
    const ComposerBox* tail = wide.attachedBoxes[0].Get();
    EXPECT_EQ(tail->start, 10);
    EXPECT_EQ(tail->prefix->end, 10);
    EXPECT_EQ(copy.lastBox.object, tail->prefix.Get());
    const auto atTail = StatesAt(tail);
    ASSERT_EQ(atTail.size(), 1u);
    // The head is exactly 100 wide, so its line has no slack and costs nothing.
    EXPECT_FLOAT_EQ(atTail[0]->cost, 0);
    // Half the cost of the line before the split rides on the skip: the
    // empty line's slack of 100, squared.
    EXPECT_FLOAT_EQ(skipped[0]->cost, 100 + 10000 / 2.0);
  }
}

TEST(SegmentSearch, CellIntervalsWithIndents) {
  const struct {
    std::int32_t direction;
    std::vector<TXK::CellRange> ranges;
    std::vector<std::pair<float, float>> expected;
    std::int32_t fit;
  } cases[] = {
      {0, {Range(0, 40), Range(60, 100)}, {{5, 40}, {60, 93}}, TXK::kSegmentRefit},
      {1, {Range(0, 40), Range(60, 100)}, {{60, 95}, {7, 40}}, TXK::kSegmentRefit},
      {0, {Range(0, 100)}, {{5, 93}}, TXK::kSegmentFine},
      {0, {Range(0, 10)}, {}, TXK::kSegmentNoRoom},  // emptied by the indents
  };
  for (const auto& c : cases) {
    Search search(100);
    search.frame.cell.custom.push_back({-1, 1000, c.ranges});
    search.paragraph.Add(10);
    // First-line, start and end indent. In direction 0 a range of 0 to 100 becomes 5 to 93.
    // Direction 1 swaps the sides, giving 7 to 95, and lists the rightmost interval first.
    search.composer.SetIndents(0, 5, 7);
    search.composer.SetParagraphDirection(c.direction);
    search.Begin();
    // No box has been appended yet, so the line's metrics are supplied by hand.
    search.start.metrics[4] = 10;
    search.start.metrics[6] = 10;
    SegmentBuilder builder(&search.start, search.composer);
    TXK::Array<TXK::SegmentInterval> intervals;
    // The result is 0 even when the indents leave no interval, so a caller has to look at the
    // length as well. FitToCell() turns that case into kSegmentNoRoom.
    EXPECT_EQ(builder.GetCellIntervals(intervals), 0);
    ASSERT_EQ(intervals.Length(), static_cast<std::int32_t>(c.expected.size()));
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(intervals[i].start, ToFixed(c.expected[i].first)) << c.direction << " " << i;
      EXPECT_EQ(intervals[i].end, ToFixed(c.expected[i].second)) << c.direction << " " << i;
    }
    EXPECT_EQ(builder.FitToCell(), c.fit);
  }
  // A first line takes the first-line indent; a band the cell refuses gives 3.
  Search first(100, 30);
  first.paragraph.Add(10);
  first.composer.SetIndents(8, 5, 7);
  first.Begin();
  first.start.metrics[4] = 10;
  first.start.metrics[6] = 10;
  SegmentBuilder builder(&first.start, first.composer);
  TXK::Array<TXK::SegmentInterval> intervals;
  builder.GetCellIntervals(intervals);
  ASSERT_EQ(intervals.Length(), 1);
  // The first-line indent adds to the start indent: 8 + 5 = 13.
  EXPECT_EQ(intervals[0].start, ToFixed(13));
  // Only 5 of the cell's height of 30 remain below 25, too little for a line with metrics of 10.
  builder.top = 25;
  EXPECT_EQ(builder.GetCellIntervals(intervals), TXK::kSegmentRejected);
}

TEST(SegmentSearch, ATateChuYokoBoxLeavesKnownMetricsAlone) {
  Search search(100);
  WordBox& first = search.paragraph.Add(10);
  WordBox& group = search.paragraph.Add(10);
  group.tcy = true;
  group.metrics[4] = 30;
  search.paragraph.Add(10);
  search.Begin();
  SegmentBuilder builder(&search.start, search.composer);
  // Pending until an ordinary box supplies the line's metrics.
  EXPECT_TRUE(builder.metricsPending);
  builder.AppendBox(builder.nextBox);
  EXPECT_FALSE(builder.metricsPending);
  EXPECT_FLOAT_EQ(builder.metrics[4], first.metrics[4]);
  // The group's 30 would raise the line if it counted; the value stays at the 10 taken from the
  // first box.
  EXPECT_EQ(builder.AppendBox(builder.nextBox), TXK::kSegmentFine);
  EXPECT_FLOAT_EQ(builder.metrics[4], 10);
  // A group that opens the line sets the metrics without fitting first.
  Search opening(100);
  WordBox& lead = opening.paragraph.Add(10);
  lead.tcy = true;
  lead.metrics[4] = 30;
  opening.paragraph.Add(10);
  opening.Begin();
  SegmentBuilder b(&opening.start, opening.composer);
  b.AppendBox(b.nextBox);
  // The group's 30 is in use, but the metrics still count as pending.
  EXPECT_TRUE(b.metricsPending);
  EXPECT_FLOAT_EQ(b.metrics[4], 30);
  EXPECT_EQ(b.right, TXK::ToFixed(100));
}

TEST(SegmentSearch, BreakOpportunitiesLastToFirstUntilAHeadIsTooShort) {
  Search search(100);
  std::vector<std::int32_t> log;
  WordBox& box = search.paragraph.Add(150, 0, 0, 8);
  // Character offset and head width. In a cell of 100 the slacks are 80, 40, 3 and 1.5.
  const float heads[4][2] = {{2, 20}, {4, 60}, {6, 97}, {7, 98.5f}};
  for (const auto& h : heads) {
    box.opportunities.push_back(composertest::Opportunity(box, static_cast<std::int32_t>(h[0]), h[1]));
    // An opportunity is a tail whose prefix is the head. The head writes its id to the log when it
    // is tried, which makes the order visible.
    auto* head = static_cast<WordBox*>(box.opportunities.back()->prefix.Get());
    head->log = &log;
    head->id = static_cast<std::int32_t>(h[0]);
  }
  search.paragraph.Add(10);
  search.composer.SetHyphenationLimits(3, 0);
  search.Begin();
  // The 25 corresponds to a slack of 5 squared. Heads of 98.5 (cost 2.25) and 97 (cost 9) pass,
  // while 60 (cost 1600) does not.
  search.composer.BeginSearch(1000, 25, false);  // widths from 95 on
  SegmentBuilder builder(&search.start, search.composer);
  SegmentSearch kept;
  builder.ComposeSegment(kept);
  // Head 4 is still tried, because its width has to be seen before the walk can stop. Head 2 is
  // not reached.
  EXPECT_EQ(log, (std::vector<std::int32_t>{7, 6, 4}));
  for (std::int32_t i = 0; i < 4; ++i) {
    const ComposerBox* tail = box.childBoxes[i].Get();
    const auto states = StatesAt(tail);
    // Judged by the tail's own start, so the order of the child boxes does not matter.
    EXPECT_EQ(states.size(), tail->start >= 6 ? 1u : 0u) << tail->start;
    if (!states.empty()) {
      EXPECT_EQ(states[0]->hyphenatedLines, 1);
    }
  }
}

TEST(SegmentSearch, TheConsecutiveHyphenLimitStopsOpportunities) {
  // Opportunities are tried while the count of hyphenated lines is below the limit: 1 is below 2,
  // but 2 is not. A limit of 0 therefore turns them off even for the first line.
  const struct {
    std::int32_t limit;
    std::int32_t hyphenated;
    bool tried;
  } cases[] = {{2, 0, true}, {2, 1, true}, {2, 2, false}, {0, 0, false}, {10000, 50, true}};
  for (const auto& c : cases) {
    Search search(100);
    std::vector<std::int32_t> log;
    WordBox& box = search.paragraph.Add(150, 0, 0, 8);
    box.opportunities.push_back(composertest::Opportunity(box, 6, 97));
    static_cast<WordBox*>(box.opportunities.back()->prefix.Get())->log = &log;
    search.paragraph.Add(10);
    search.composer.SetHyphenationLimits(c.limit, 0);
    search.Begin();
    search.start.hyphenatedLines = c.hyphenated;
    SegmentBuilder builder(&search.start, search.composer);
    SegmentSearch kept;
    builder.ComposeSegment(kept);
    // The head logs only when it is tried, so an empty log means the opportunity was passed over.
    EXPECT_EQ(!log.empty(), c.tried) << c.limit << " " << c.hyphenated;
  }
}

TEST(SegmentSearch, SingleLineSearchKeepsTheBestEnd) {
  // Ends after 30 (slack 70), after 64 (slack 36) and after 98 (slack 2).
  Search search(100);
  search.paragraph.Add(30, 4);
  search.paragraph.Add(30, 4);
  search.paragraph.Add(30, 4);
  search.paragraph.Add(30);
  search.Begin();
  // The last argument selects the single-line search, where the best end goes into kept and no
  // states are left at the boxes.
  search.composer.BeginSearch(TXK::kNeverBreak, TXK::kNeverBreak, true);
  SegmentBuilder builder(&search.start, search.composer);
  SegmentSearch kept;
  kept.start.hyphenatedLines = 10;
  // The fourth box would bring the line to 34 * 3 + 30 = 132, more than the cell's 100.
  EXPECT_EQ(builder.ComposeSegment(kept), TXK::kSegmentNoRoom);
  ASSERT_TRUE(kept.kept);
  EXPECT_EQ(kept.ending.box.object, search.paragraph.boxes[3]);
  // A slack of 2 squared, against 1296 for the end after 64 and 4900 for the one after 30.
  EXPECT_FLOAT_EQ(kept.ending.cost, 4);
  EXPECT_EQ(kept.start.position, search.paragraph.boxes[3]->start);
  EXPECT_TRUE(StatesAt(search.paragraph.boxes[3]).empty());
}

TEST(SegmentSearch, AppendUpToAndTheComposedSegment) {
  Search search(200);
  search.paragraph.Add(30, 4);
  WordBox& tab = search.paragraph.Add(30, 0);
  tab.endsInTab = true;
  search.paragraph.Add(30, 4);
  search.paragraph.Add(30);
  search.Begin();
  SegmentBuilder builder(&search.start, search.composer);
  TXK::BoxLink target;
  // The target is the box the next line begins with, so it is not appended itself.
  target.object = search.paragraph.boxes[3];
  builder.AppendUpTo(target);
  EXPECT_EQ(builder.lastBox.object, search.paragraph.boxes[2]);
  const std::int32_t starts[3] = {1, 2, 3};
  const TXK::ComposedSegment line(9, 1, 2, starts, builder, TXK::ComposerLineAdjustments(0.98f, 0, 1.1f), builder.tabs,
                                  4, 5, 6);
  ASSERT_EQ(line.Length(), 3);
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(line[i].Get(), search.paragraph.boxes[i]);
  // The one entry comes from the box marked endsInTab, collected while the boxes were appended.
  EXPECT_EQ(line.tabs.Length(), 1);
  EXPECT_FLOAT_EQ(line.metrics[4], 10);
  EXPECT_EQ(line.leadingType, 0);
  EXPECT_EQ(line.startValues[2], 3);
  EXPECT_FLOAT_EQ(line.adjustments.glyphScaling, 0.98f);
  EXPECT_FALSE(line.FirstBoxLayoutFlag());

  // A line ending at the tail of a split box ends with its head.
  Search split(200);
  WordBox& wide = split.paragraph.Add(60, 0, 0, 6);
  split.paragraph.Add(10);
  split.Begin();
  const TXK::ConstAutoPtr<ComposerBox> tail = composertest::Opportunity(wide, 3, 30);
  TXK::BoxLink head;
  // The tail has to be attached to the box before the builder is sent to it, since it is not one
  // of the paragraph's own boxes.
  wide.AttachChildBox(tail, 2, split.composer, head);
  SegmentBuilder piece(&split.start, split.composer);
  piece.AppendUpTo(TXK::LinkOf(tail));
  EXPECT_EQ(piece.lastBox.object, tail->prefix.Get());
  // The next line continues at the tail, so characters 3 to 6 are not lost.
  EXPECT_EQ(piece.nextBox.object, tail.Get());
}

}  // namespace

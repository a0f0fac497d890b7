// Composer boxes: the child order, invalidation, attaching break
// opportunities, the measure refresh for each variant set, the records'
// cleared states and the end-of-paragraph box.
#include "TXKComposerBox.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ComposerTestBoxes.h"
#include "TXKComposer.h"

#include <gtest/gtest.h>

namespace {

using composertest::Paragraph;
using composertest::CellFrame;
using composertest::WordBox;
using TXK::AutoPtr;
using TXK::ComposerBox;
using TXK::ConstAutoPtr;

// Logs its name when shifted; records which raw-widths pointers it got.
class RecordingBox : public WordBox {
public:
  // Starts as the range 0 to 4 with width 10 and space 2. The log is borrowed, so it must outlive
  // the box, and it may be null when a test looks only at the measures.
  RecordingBox(std::string name, std::vector<std::string>* log)
      : WordBox(0, 4, 10, 2), name_(std::move(name)), log_(log) {}
  void ShiftPositions(std::int32_t delta) override {
    // The name goes in before the base call because the base walks the held boxes, which log
    // themselves in turn. Logging afterwards would put a parent behind its children.
    if (log_) log_->push_back(name_);
    WordBox::ShiftPositions(delta);
  }
  void ComputeMeasures(TXK::ComposerLineMetrics& out, TXK::ComposerRawWidths* alone, TXK::ComposerRawWidths* start,
                       TXK::ComposerRawWidths* middle, TXK::ComposerRawWidths* end,
                       TXK::ComposerRawWidths* hung) override {
    // Slots follow the parameter order: alone, start, middle, end, hung end. Each call replaces
    // the whole record, so it describes the latest measuring only.
    passed = {alone != nullptr, start != nullptr, middle != nullptr, end != nullptr, hung != nullptr};
    out = metrics;
    // A different value for each variant shows in the stored widths which pointer was filled.
    // Every entry of a variant gets ten times its value, so start holds 20 throughout. Null
    // pointers are skipped, as the caller asks only for the variants it needs.
    const float values[5] = {1, 2, 3, 4, 5};  // alone, start, middle, end, hung end
    TXK::ComposerRawWidths* raw[5] = {alone, start, middle, end, hung};
    for (int i = 0; i < 5; ++i)
      if (raw[i])
        for (float& m : raw[i]->m) m = values[i] * 10;
    ++measured;
  }
  std::vector<bool> passed;

private:
  std::string name_;
  std::vector<std::string>* log_;
};

// Wraps a box fresh from new in the const counted pointer the box lists take. The box must not
// already belong to another pointer, since the count starts here.
ConstAutoPtr<ComposerBox> Hold(ComposerBox* box) { return ConstAutoPtr<ComposerBox>(AutoPtr<ComposerBox>(box)); }

TEST(ComposerBox, ShiftAndInvalidateWalkPrefixChildrenThenAttached) {
  std::vector<std::string> log;
  // The default cell kind is 1, for which Invalidate goes on to the held boxes. With kind 0 it
  // would stop at the box itself and the checks further down would fail.
  CellFrame setup;
  TXK::Composer composer;
  Paragraph paragraph;
  paragraph.Add(10);
  setup.Begin(composer, paragraph);

  // A box alone moves only its own range and flags only itself.
  RecordingBox plain("plain", &log);
  // Cleared first so that a true value after Invalidate can only come from that call.
  plain.measuresStale = false;
  plain.ShiftPositions(5);
  EXPECT_EQ(plain.start, 5);
  EXPECT_EQ(plain.end, 9);
  EXPECT_EQ(log, std::vector<std::string>{"plain"});
  plain.Invalidate(composer);
  EXPECT_TRUE(plain.measuresStale);

  log.clear();
  RecordingBox box("box", &log);
  box.prefix = AutoPtr<ComposerBox>(new RecordingBox("prefix", &log));
  TXK::ComposerBoxList children;
  children.Append(Hold(new RecordingBox("child1", &log)));
  children.Append(Hold(new RecordingBox("child2", &log)));
  box.SetChildBoxes(children);
  box.attachedBoxes.Append(Hold(new RecordingBox("attached", &log)));
  box.ShiftPositions(3);
  // The box comes first, then its prefix, the child list in order and last the attached boxes.
  // Each name appears once, so no box is shifted twice.
  EXPECT_EQ(log, (std::vector<std::string>{"box", "prefix", "child1", "child2", "attached"}));
  // Held boxes move by the same delta as their owner: each began as 0 to 4, so a shift of 3 gives
  // 3 to 7.
  EXPECT_EQ(box.prefix->start, 3);
  EXPECT_EQ(box.attachedBoxes[0]->end, 7);

  for (const ComposerBox* b :
       std::vector<const ComposerBox*>{box.prefix.Get(), box.childBoxes[0].Get(), box.attachedBoxes[0].Get()})
    const_cast<ComposerBox*>(b)->measuresStale = false;
  box.Invalidate(composer);
  EXPECT_TRUE(box.prefix->measuresStale);
  EXPECT_TRUE(box.childBoxes[1]->measuresStale);
  EXPECT_TRUE(box.attachedBoxes[0]->measuresStale);

  // ResetComposition reaches the children, their heads and the prefix, and
  // drops the attached boxes.
  TXK::SegmentStart marker;
  // Gives the owner, the prefix and a child a break pointer and fresh summaries, so the reset has
  // something to undo at each level. The marker is a local that serves only as a non-null address.
  for (const ComposerBox* b : std::vector<const ComposerBox*>{&box, box.prefix.Get(), box.childBoxes[0].Get()}) {
    const_cast<ComposerBox*>(b)->cachedBreak = &marker;
    const_cast<ComposerBox*>(b)->summariesStale = false;
  }
  box.ResetComposition(composer, true);
  EXPECT_EQ(box.cachedBreak, nullptr);
  EXPECT_EQ(box.prefix->cachedBreak, nullptr);
  EXPECT_EQ(box.childBoxes[0]->cachedBreak, nullptr);
  EXPECT_TRUE(box.childBoxes[0]->summariesStale);
  EXPECT_EQ(box.attachedBoxes.Length(), 0);
  // The second argument governs the summaries: after true the child's are stale, while after false
  // the box's own flag reads false.
  box.ResetComposition(composer, false);
  EXPECT_FALSE(box.summariesStale);
}

// The copy is shallow. Prefix and list entries are the same objects as in the source, so a change
// made through one box shows in the other, while the lists themselves are separate.
TEST(ComposerBox, ACopySharesThePrefixAndCopiesTheLists) {
  WordBox box(3, 9, 20);
  box.prefix = AutoPtr<ComposerBox>(new WordBox(0, 3, 10));
  TXK::ComposerBoxList children;
  // The tail covers 5 to 9 with width 20 - 8 = 12, and its head covers 3 to 5 with width 8.
  children.Append(composertest::Opportunity(box, 5, 8));
  box.SetChildBoxes(children);
  box.attachedBoxes.Append(composertest::Opportunity(box, 7, 14));
  box.breakPenalty = 4;
  box.flagC = true;
  WordBox copy(box);
  EXPECT_EQ(copy.prefix.Get(), box.prefix.Get());
  // Two owners are counted, box.prefix and copy.prefix, so the prefix outlives whichever of the
  // two boxes goes first.
  EXPECT_EQ(*copy.prefix.OwnCounter(), 2);
  ASSERT_EQ(copy.childBoxes.Length(), 1);
  EXPECT_EQ(copy.childBoxes[0].Get(), box.childBoxes[0].Get());
  EXPECT_EQ(copy.attachedBoxes.Length(), 1);
  EXPECT_TRUE(copy.childListSet);
  EXPECT_TRUE(copy.flagC);
  EXPECT_FLOAT_EQ(copy.breakPenalty, 4);
  EXPECT_EQ(copy.start, 3);
}

TEST(ComposerBox, InvalidateInPointTextStopsAtTheBox) {
  const struct {
    std::int32_t kind;
    bool reachesChild;
  } cases[] = {{0, false}, {1, true}, {2, true}};
  for (const auto& c : cases) {
    CellFrame setup(100, 100, c.kind);
    TXK::Composer composer;
    Paragraph paragraph;
    WordBox& box = paragraph.Add(10);
    setup.Begin(composer, paragraph);
    TXK::ComposerBoxList children;
    children.Append(composertest::Opportunity(box, 2, 5));
    box.SetChildBoxes(children);
    // The child has to start out fresh, or the kind 0 case could not tell an untouched child from
    // an invalidated one.
    Mutable(box.childBoxes[0])->measuresStale = false;
    box.Invalidate(composer);
    EXPECT_TRUE(box.measuresStale);
    EXPECT_EQ(box.childBoxes[0]->measuresStale, c.reachesChild) << "kind " << c.kind;
  }
}

TEST(ComposerBox, AttachChildBoxLinksHeadAndTailOrAnswersAnAttachedPrefix) {
  CellFrame setup;
  TXK::Composer composer;
  Paragraph paragraph;
  // Eight characters give the range 0 to 8, which leaves room for break positions inside the box.
  // The next box then covers 8 to 12.
  WordBox& box = paragraph.Add(40, 0, 0, 8);
  WordBox& after = paragraph.Add(10);
  setup.Begin(composer, paragraph);
  ASSERT_EQ(box.FollowingBox(), &after);

  const ConstAutoPtr<ComposerBox> tail = composertest::Opportunity(box, 4, 20);
  TXK::BoxLink head;
  // Mode 2 links the chain head, tail, following box and also lists the tail in attachedBoxes. The
  // head is handed back through the last argument, and both halves are left stale so that they get
  // measured before use.
  box.AttachChildBox(tail, 2, composer, head);
  ASSERT_EQ(head.object, tail->prefix.Get());
  EXPECT_EQ(head.object->FollowingBox(), tail.Get());
  EXPECT_EQ(tail->FollowingBox(), &after);
  EXPECT_TRUE(head.object->measuresStale);
  EXPECT_TRUE(tail->summariesStale);
  ASSERT_EQ(box.attachedBoxes.Length(), 1);

  // A tail starting where an attached box ends gets that box's prefix.
  auto* other = new WordBox(8, 12, 10);
  other->prefix = AutoPtr<ComposerBox>(new WordBox(0, 8, 30));
  box.attachedBoxes.Append(Hold(other));
  // Splitting the second box at its own end gives an empty tail at 12 with a head from 8 to 12.
  // Position 12 is where the box attached just above ends, which is the match under test.
  const ConstAutoPtr<ComposerBox> later = composertest::Opportunity(after, 12, 5);
  const ComposerBox* laterHead = later->prefix.Get();
  TXK::BoxLink answered;
  box.AttachChildBox(later, 2, composer, answered);
  EXPECT_EQ(answered.object, other->prefix.Get());
  // The head that came with the tail stays unlinked, because the attached box's prefix was
  // answered in its place. The list does not grow either.
  EXPECT_EQ(laterHead->FollowingBox(), nullptr);
  EXPECT_EQ(box.attachedBoxes.Length(), 2);

  // Mode 1 links without listing the tail.
  const ConstAutoPtr<ComposerBox> quiet = composertest::Opportunity(box, 6, 30);
  box.AttachChildBox(quiet, 1, composer, answered);
  EXPECT_EQ(box.attachedBoxes.Length(), 2);
  EXPECT_EQ(quiet->prefix->FollowingBox(), quiet.Get());
}

TEST(ComposerBox, EnsureChildBoxesCollectsOnceAndLinksEveryChild) {
  CellFrame setup;
  TXK::Composer composer;
  Paragraph paragraph;
  WordBox& box = paragraph.Add(40, 0, 0, 8);
  WordBox& after = paragraph.Add(10);
  // The last opportunity lies at the box's end: its tail is the empty range 8 to 8 with width 40 -
  // 40 = 0, and it must be linked like the others.
  for (std::int32_t at : {2, 4, 6, 7, 8}) box.opportunities.push_back(composertest::Opportunity(box, at, 5.0f * at));
  setup.Begin(composer, paragraph);
  box.EnsureChildBoxes(composer);
  ASSERT_EQ(box.childBoxes.Length(), 5);
  for (std::int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(box.childBoxes[i]->FollowingBox(), &after);
    EXPECT_EQ(box.childBoxes[i]->prefix->FollowingBox(), box.childBoxes[i].Get());
  }
  // Collected children live in childBoxes alone. Linking them must not list them as attached too.
  EXPECT_EQ(box.attachedBoxes.Length(), 0);
  // With the source emptied, a second collection would have nothing to add, so the five children
  // that remain are the ones kept from the first call.
  box.opportunities.clear();
  box.EnsureChildBoxes(composer);
  EXPECT_EQ(box.childBoxes.Length(), 5);
  TXK::ComposerBoxList copy;
  EXPECT_TRUE(box.GetCachedChildBoxes(copy));
  EXPECT_EQ(copy.Length(), 5);
}

TEST(ComposerBox, RefreshMeasuresPassesTheVariantSetsPointers) {
  // Point text picks the set by the box's place; area text always set 0.
  // passed: alone, start, middle, end, hung end.
  const struct {
    std::int32_t kind;
    bool first;
    bool beforeEnd;
    std::vector<bool> passed;
  } cases[] = {
      {1, true, true, {true, true, true, true, true}},       // set 0
      {0, true, true, {true, false, false, false, false}},   // set 1
      {0, true, false, {true, true, false, false, false}},   // set 2
      {0, false, false, {false, false, true, true, false}},  // set 3
      {0, false, true, {false, false, false, true, false}},  // set 4
  };
  for (const auto& c : cases) {
    CellFrame setup(100, 100, c.kind);
    TXK::Composer composer;
    Paragraph paragraph;
    auto* recording = new RecordingBox("r", nullptr);
    if (!c.first) paragraph.Add(5);
    const std::int32_t at = paragraph.boxes.empty() ? 0 : paragraph.boxes.back()->end;
    recording->start = at;
    recording->end = at + 4;
    paragraph.list.Append(Hold(recording));
    // With nothing appended here, the end-of-paragraph box follows the recording box, which is
    // what beforeEnd stands for.
    if (!c.beforeEnd) paragraph.Add(5);
    setup.Begin(composer, paragraph);
    recording->RefreshMeasures(composer);
    EXPECT_EQ(recording->passed, c.passed) << "kind " << c.kind << " first " << c.first;
    EXPECT_FALSE(recording->measuresStale);
    // Refreshing brings only the raw widths up to date. The summaries stay stale until something
    // asks for them, as GetTrailingSummary does.
    EXPECT_TRUE(recording->summariesStale);
    const TXK::ComposerRawWidths* raw = recording->measures.raw;
    // Start minus alone and middle minus end when both were measured.
    const float expected[5] = {c.passed[0] ? 10.f : 0.f, c.passed[3] ? 40.f : 0.f, c.passed[1] ? 20.f - 10.f : 0.f,
                               c.passed[2] ? 30.f - 40.f : 0.f, c.passed[4] ? 50.f : 0.f};
    for (int v = 0; v < 5; ++v) EXPECT_FLOAT_EQ(raw[v].m[0], expected[v]) << "variant " << v << " kind " << c.kind;
    // The count tells a stored difference from a plain width, so it must be 1 only for the start
    // and middle slots that were measured.
    EXPECT_EQ(raw[TXK::kVariantStart].subtracted, c.passed[1] ? 1 : 0);
    EXPECT_EQ(raw[TXK::kVariantMiddle].subtracted, c.passed[2] ? 1 : 0);
    EXPECT_EQ(raw[TXK::kVariantAlone].subtracted, 0);
  }
}

TEST(ComposerBox, ClearedRecordsAndSubtraction) {
  TXK::ComposerWidthSummary summary;
  summary.natural = 5;
  summary.rangeInclusive = false;
  // Clearing is more than zeroing: the three flags come back as true, so filling the record with
  // zero bytes would not do.
  summary.Clear();
  EXPECT_EQ(summary.natural, 0);
  EXPECT_TRUE(summary.rangeInclusive);
  EXPECT_TRUE(summary.spacingFlag);
  EXPECT_TRUE(summary.letterFlag);
  EXPECT_EQ(summary.overflow, 0);

  TXK::ComposerRawWidths a;
  EXPECT_TRUE(a.flag);
  EXPECT_EQ(a.subtracted, 0);
  TXK::ComposerRawWidths b;
  for (int i = 0; i < 6; ++i) {
    a.m[i] = 10.0f * i;
    b.m[i] = 1.0f * i;
  }
  // Subtraction works entry by entry, for example 30 - 3 = 27 at index 3, and raises the count of
  // the left operand only.
  a -= b;
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(a.m[i], 9.0f * i);
  EXPECT_EQ(a.subtracted, 1);
  EXPECT_EQ(b.subtracted, 0);
}

TEST(EndOfParagraphBox, NeverMeasuredAndAnswersNothing) {
  CellFrame setup;
  TXK::Composer composer;
  Paragraph paragraph;
  paragraph.Add(10);
  setup.Begin(composer, paragraph);
  // The box is an empty range at the position it is given; 17 need not match the paragraph, whose
  // only word ends at 4.
  TXK::EndOfParagraphBox end(17, true);
  EXPECT_EQ(end.start, 17);
  EXPECT_EQ(end.end, 17);
  EXPECT_TRUE(end.endOfParagraph);
  EXPECT_TRUE(end.layoutFlag);
  EXPECT_EQ(end.dropCapLines, 1);
  EXPECT_EQ(end.breakPenalty, 0);
  EXPECT_TRUE(end.measuresStale);
  EXPECT_TRUE(end.summariesStale);
  end.measures.metrics[3] = 0;
  // Clears the stale flag while the raw widths stay 0. The summaries keep their stale flag, just
  // as for a word box.
  end.RefreshMeasures(composer);
  EXPECT_FALSE(end.measuresStale);
  EXPECT_TRUE(end.summariesStale);
  for (int v = 0; v < 5; ++v) {
    EXPECT_EQ(end.measures.summaries[v].natural, 0);
    EXPECT_TRUE(end.measures.summaries[v].rangeInclusive);
    EXPECT_FLOAT_EQ(end.measures.raw[v].m[0], 0);
    EXPECT_TRUE(end.measures.raw[v].flag);
  }
  // Starts at a value other than 0 to show that the call writes its result even when there is no
  // width to report.
  float width = 1;
  end.GetNaturalWidth(width, true, true);
  EXPECT_EQ(width, 0);
  TXK::Point<float> offset{3, 4};
  end.GetDropCapOffset(offset);
  EXPECT_EQ(offset.x, 0);
  EXPECT_EQ(offset.y, 0);
  end.WidthBeforeCharacter(width, u'.');
  EXPECT_EQ(width, 0);
  width = 1;
  end.WidthFromCharacter(width, u'.');
  EXPECT_EQ(width, 0);
  EXPECT_FALSE(end.ContainsCharacter(u'.'));
  EXPECT_FALSE(end.AllowsOverfullLine());
  EXPECT_FALSE(end.CanSplit());
  EXPECT_FALSE(end.IsWariChu());
  AutoPtr<ComposerBox> tail;
  // The tail pointer stays null, which is how a caller learns that nothing was split off.
  end.SplitAtWidth(5, 0, 1, 0, tail);
  EXPECT_FALSE(tail);
  TXK::ComposerBoxList children;
  end.CollectChildBoxes(children);
  EXPECT_EQ(children.Length(), 0);
  const TXK::ComposerTrailingSummary trailing = end.GetTrailingSummary(composer);
  EXPECT_EQ(trailing.natural, 0);
  EXPECT_EQ(trailing.minimum, 0);
}

TEST(ComposerBox, TrailingSummaryIsTheHungEndSummary) {
  CellFrame setup;
  TXK::Composer composer;
  Paragraph paragraph;
  WordBox& box = paragraph.Add(30, 4);
  // Only the hung end variant reports this value, so it cannot be confused with the word's width
  // of 30.
  box.hang = 3;
  setup.Begin(composer, paragraph);
  const TXK::ComposerTrailingSummary trailing = box.GetTrailingSummary(composer);
  // Summaries hold 16.16 fixed-point numbers, so a hang of 3 reads 196608.
  EXPECT_EQ(trailing.natural, 3 * 65536);
  // The first request measures the box and builds its summaries. The second finds both fresh, so
  // the count stays at 1.
  EXPECT_EQ(box.measured, 1);
  EXPECT_FALSE(box.summariesStale);
  box.GetTrailingSummary(composer);
  EXPECT_EQ(box.measured, 1);
}

}  // namespace

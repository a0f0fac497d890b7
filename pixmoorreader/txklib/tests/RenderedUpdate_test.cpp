// The rendered text's update: paragraph records kept in step with the
// model through a scripted sequence of edits, the incremental update over
// a counting composition (changed paragraphs, then the following ones
// until one is placed again unchanged; stops; empty and forced changes;
// no frames), pending compositions in throttled slices read through the
// tick seam, the exception rule, and the stream keys.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <vector>

#include "RecordingStream.h"
#include "TXKRenderedUpdate.h"
#include "TestTextModel.h"
#include "TickSeam.h"

namespace {

using TXK::RenderedParagraphRunData;
using TXK::RenderedParagraphRuns;

RenderedParagraphRuns NewRecords() {
  return RenderedParagraphRuns(TXK::CreateUndoContext(),
                               TXK::AutoPtr<TXK::RunDataFactory>(new TXK::RenderedParagraphRunDataFactory()), 0, 0);
}

std::vector<int> LengthsOf(TXK::BaseUndoRun& runs) {
  std::vector<int> out;
  out.reserve(size_t(runs.RunCount()));
  for (std::int32_t i = 0; i < runs.RunCount(); ++i) out.push_back(runs.RunLength(i));
  return out;
}

std::int32_t TotalLines(const RenderedParagraphRuns& records) {
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < records.RunCount(); ++i) n += records.DataAt(i)->lineCount;
  return n;
}

void SetLines(RenderedParagraphRuns& records, std::int32_t index, std::int32_t lines) {
  const_cast<RenderedParagraphRunData*>(records.DataAt(index))->lineCount = lines;
}

// Records follow the model's paragraphs through insertions, deletions,
// joins and splits: one per paragraph with its length; a join hands the
// removed paragraph's lines to the record after it and marks it
// incomplete, so the line total stays.
TEST(RenderedParagraphSync, RecordsFollowTheParagraphs) {
  txktest::ModelDocument doc;
  TXK::AutoPtr<TXK::TextModel> model = doc.Model(u"one\rtwo\rthree\r");
  RenderedParagraphRuns records = NewRecords();
  TXK::SyncParagraphRuns(records, *model, {0, 2147483647, false});
  EXPECT_EQ(LengthsOf(records), LengthsOf(model->ParagraphRuns()));
  EXPECT_EQ(LengthsOf(records), (std::vector<int>{4, 4, 6}));
  for (std::int32_t i = 0; i < records.RunCount(); ++i) SetLines(records, i, 2);

  struct Step {
    const char* name;
    bool insert;
    int at, end;
    std::u16string text;
    std::vector<int> lengths;
    int incomplete;  // the record marked incomplete, -1 for none
  } steps[] = {
      {"insert in a paragraph", true, 1, 0, u"xx", {6, 4, 6}, -1},
      {"split", true, 7, 0, u"a\rb", {6, 3, 4, 6}, -1},
      {"delete inside", false, 6, 7, u"", {6, 2, 4, 6}, -1},
      {"join", false, 5, 6, u"", {7, 4, 6}, 0},
      {"join two", false, 2, 11, u"", {8}, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const std::int32_t before = TotalLines(records);
    if (s.insert)
      txktest::InsertText(*model, s.at, s.text);
    else
      txktest::DeleteText(*model, s.at, s.end);
    const std::int32_t changeEnd = s.insert ? s.at + static_cast<int>(s.text.size()) : s.at;
    TXK::SyncParagraphRuns(records, *model, {s.at, changeEnd, false});
    EXPECT_EQ(LengthsOf(records), LengthsOf(model->ParagraphRuns()));
    EXPECT_EQ(LengthsOf(records), s.lengths);
    EXPECT_EQ(records.TotalLength(), model->GetLength());
    if (s.incomplete >= 0) {
      EXPECT_TRUE(records.DataAt(s.incomplete)->incompleteRendering);
    }
    EXPECT_EQ(TotalLines(records), before);
  }
}

using txktest::gTicks;
using txktest::TickSeam;

struct Failure {};

// A composition that counts what it is asked: paragraphs listed as
// unchanged are placed again from the cache (the continue flag cleared),
// the others commit new lines; a stop paragraph finds no cell.
class CountingComposition : public TXK::MRenderedComposition {
public:
  explicit CountingComposition(RenderedParagraphRuns& records) : records(records) {}
  bool IsComposed() const override { return composed; }
  bool HasFrames() const override { return frames; }
  void AdjustCache(const TXK::ExclusiveRange<std::int32_t>&, std::int32_t shift) override { shifts.push_back(shift); }
  bool ComposeParagraph(std::int32_t record, const TXK::ExclusiveRange<std::int32_t>&, std::int32_t, bool& go,
                        TXK::MContinueCallback&) override {
    if (throwAt == record) throw Failure();
    composedParagraphs.push_back(record);
    if (inner) inner();
    SetLines(records, record, 1);
    composed = true;
    go = unchanged.count(record) == 0;
    auto* r = const_cast<RenderedParagraphRunData*>(records.DataAt(record));
    r->needsComposition = everyLine.count(record) > 0;
    return record == stopAt;
  }
  bool ComposePendingParagraph(std::int32_t record, bool& go, TXK::MContinueCallback&) override {
    if (throwAt == record) throw Failure();
    pendingParagraphs.push_back(record);
    go = false;
    return false;
  }
  void ClearCompositionFrom(std::int32_t record) override { clearedFrom.push_back(record); }
  void EndUpdate() override { ++ends; }
  bool HasQueuedChanges() const override { return queued; }
  void CatchUpQueuedChanges() override {
    ++catchUps;
    throw Failure();
  }

  RenderedParagraphRuns& records;
  bool composed = true;
  bool frames = true;
  bool queued = false;
  std::set<int> unchanged, everyLine;
  int stopAt = -1, throwAt = -1;
  std::function<void()> inner;
  std::vector<int> composedParagraphs, pendingParagraphs, clearedFrom, shifts;
  int ends = 0, catchUps = 0;
};

// Twenty paragraphs of ten characters each.
struct Twenty {
  Twenty() : records(NewRecords()), composition(records), update(records, composition) {
    for (int i = 0; i < 20; ++i) records.InsertRun(records.EndPosition(), records.Factory()->Create(), 10);
  }
  RenderedParagraphRuns records;
  CountingComposition composition;
  TXK::RenderedUpdate update;
};

TXK::DamageRecord Change(int start, int end, bool forced = false, int shift = 0) {
  TXK::DamageRecord d;
  d.start = start;
  d.end = end;
  d.range = forced;
  d.oldEnd = 0;
  d.newEnd = shift;
  return d;
}

// A change inside paragraph k recomposes k and the following paragraphs
// until one is placed again unchanged; composition stops at a paragraph
// without a cell and the later ones lose their lines; an empty change does
// nothing, a forced one recomposes from its paragraph on; without frames
// nothing is composed; without a composition the whole text is.
TEST(RenderedUpdate, IncrementalRecomposition) {
  struct Case {
    const char* name;
    TXK::DamageRecord change;
    std::set<int> unchanged;
    int stopAt;
    bool composed, frames;
    std::vector<int> want;
    std::vector<int> cleared;
  } cases[] = {
      {"inside paragraph 5", Change(53, 54, false, 1), {8}, -1, true, true, {5, 6, 7, 8}, {}},
      {"across 5 and 6", Change(55, 62), {7}, -1, true, true, {5, 6, 7}, {}},
      {"stops at 6", Change(53, 54), {}, 6, true, true, {5, 6}, {7}},
      {"empty", Change(53, 53), {}, -1, true, true, {}, {}},
      {"forced empty", Change(150, 150, true), {}, -1, true, true, {15, 16, 17, 18, 19}, {}},
      {"no frames", Change(53, 54), {}, -1, true, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Twenty t;
    t.composition.unchanged = c.unchanged;
    t.composition.stopAt = c.stopAt;
    t.composition.composed = c.composed;
    t.composition.frames = c.frames;
    TXK::AlwaysContinueCallback always;
    t.update.TextChanged(c.change, always);
    EXPECT_EQ(t.composition.composedParagraphs, c.want);
    EXPECT_EQ(t.composition.clearedFrom, c.cleared);
    EXPECT_FALSE(t.update.IsBusy());
  }
  Twenty whole;
  whole.composition.composed = false;
  TXK::AlwaysContinueCallback always;
  whole.update.TextChanged(Change(53, 53), always);
  EXPECT_EQ(whole.composition.composedParagraphs.size(), 20u);
  EXPECT_EQ(whole.composition.ends, 1);
}

// Slices wait until more than 30 ms have passed since the last paragraph
// an update composed; a slice does not restart that interval; without
// throttling a slice runs at once; from inside an update nothing runs.
TEST(RenderedUpdate, ThrottledSlices) {
  TickSeam seam(1000);
  Twenty t;
  t.composition.everyLine = {3, 12};
  TXK::AlwaysContinueCallback always;
  t.composition.composed = false;
  t.update.TextChanged(Change(0, 0), always);
  ASSERT_EQ(TXK::CountPendingParagraphs(t.records), 2);
  EXPECT_EQ(t.update.LastCompositionTime(), 1000u);

  gTicks = 1030;
  t.update.ComposePending(always, true);
  EXPECT_TRUE(t.composition.pendingParagraphs.empty());
  EXPECT_EQ(TXK::CountPendingParagraphs(t.records), 2);
  gTicks = 1031;
  t.update.ComposePending(always, true);
  EXPECT_EQ(t.composition.pendingParagraphs, (std::vector<int>{3, 12}));
  EXPECT_EQ(TXK::CountPendingParagraphs(t.records), 0);
  EXPECT_EQ(t.update.LastCompositionTime(), 1000u);

  const_cast<RenderedParagraphRunData*>(t.records.DataAt(7))->needsComposition = true;
  t.update.ComposePending(always, true);
  EXPECT_EQ(t.composition.pendingParagraphs.back(), 7);

  // Unthrottled, right after an update.
  gTicks = 5000;
  t.update.TextChanged(Change(120, 121), always);
  ASSERT_EQ(TXK::CountPendingParagraphs(t.records), 1);
  t.update.ComposePending(always, false);
  EXPECT_EQ(t.composition.pendingParagraphs.back(), 12);

  // The clock wraps: 31 ms later across zero.
  t.update.SetLastCompositionTime(0xFFFFFFF0u);
  const_cast<RenderedParagraphRunData*>(t.records.DataAt(2))->needsComposition = true;
  gTicks = 14;
  t.update.ComposePending(always, true);
  EXPECT_EQ(t.composition.pendingParagraphs.back(), 12);
  gTicks = 15;
  t.update.ComposePending(always, true);
  EXPECT_EQ(t.composition.pendingParagraphs.back(), 2);

  // Inside a running update.
  const_cast<RenderedParagraphRunData*>(t.records.DataAt(4))->needsComposition = true;
  int innerCalls = 0;
  t.composition.inner = [&] {
    ++innerCalls;
    t.update.ComposePending(always, false);
  };
  t.update.TextChanged(Change(55, 56), always);
  EXPECT_GT(innerCalls, 0);
  EXPECT_TRUE(t.records.DataAt(4)->needsComposition);
}

// An exception in a slice is caught and the update ended, and the rendering
// goes on working; the same exception in an edit's update ends the update
// and reaches the caller; a failing catch-up of queued changes is dropped.
TEST(RenderedUpdate, ExceptionRule) {
  TickSeam seam(0);
  Twenty t;
  TXK::AlwaysContinueCallback always;
  const_cast<RenderedParagraphRunData*>(t.records.DataAt(4))->needsComposition = true;
  const_cast<RenderedParagraphRunData*>(t.records.DataAt(9))->needsComposition = true;
  t.composition.throwAt = 4;
  EXPECT_NO_THROW(t.update.ComposePending(always, false));
  EXPECT_EQ(t.composition.ends, 1);
  EXPECT_FALSE(t.update.IsBusy());
  t.composition.throwAt = -1;
  t.update.ComposePending(always, false);
  EXPECT_EQ(t.composition.pendingParagraphs, (std::vector<int>{4, 9}));

  t.composition.throwAt = 6;
  EXPECT_THROW(t.update.TextChanged(Change(53, 54), always), Failure);
  EXPECT_EQ(t.composition.ends, 3);
  EXPECT_FALSE(t.update.IsBusy());

  t.composition.queued = true;
  const_cast<RenderedParagraphRunData*>(t.records.DataAt(1))->needsComposition = true;
  EXPECT_NO_THROW(t.update.ComposePending(always, false));
  EXPECT_EQ(t.composition.catchUps, 1);
  EXPECT_TRUE(t.records.DataAt(1)->needsComposition);
}

// The stream: a single default record is left out when writing from
// version 3; otherwise the records go; with the pass-through bit 2 the
// placeholder goes and no strikes.
TEST(RenderedTextStream, Keys) {
  struct Case {
    const char* name;
    std::int32_t version, mode, passThrough;
    bool defaultRecord;
    std::string want;
  } cases[] = {
      {"default written", 3, 1, 0, true, "ObjectList:Frames ObjectList:Strikes"},
      {"version 2", 2, 1, 0, true, "ObjectList:Frames Object:RenderedData ObjectList:Strikes"},
      {"read", 3, 0, 0, true, "ObjectList:Frames Object:RenderedData ObjectList:Strikes"},
      {"lines", 3, 1, 0, false, "ObjectList:Frames Object:RenderedData ObjectList:Strikes"},
      {"pass-through", 3, 1, 2, false, "ObjectList:Frames Object:RenderedData"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    txktest::RecordingStream stream(c.mode);
    stream.version = c.version;
    stream.parameter1 = c.passThrough;
    TXK::FrameListObject frames(TXK::FrameList(), TXK::CreateUndoContext());
    RenderedParagraphRuns records = NewRecords();
    records.InsertRun(records.EndPosition(), records.Factory()->Create(), 4);
    if (!c.defaultRecord) SetLines(records, 0, 1);
    TXK::StrikeList strikes;
    TXK::StreamRenderedText(stream, frames, records, strikes);
    EXPECT_EQ(stream.Operations(), c.want);
    for (const auto& call : stream.calls)
      if (call.key == "RenderedData" && c.passThrough) {
        EXPECT_EQ(call.id, 1);
      }
  }
}

}  // namespace

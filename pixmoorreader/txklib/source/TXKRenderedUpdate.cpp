/*
 * Brings the paragraph records in step with the model, streams the rendering, and drives
 * composition after a change or in later slices. The records must be in step before an update,
 * because it walks them by index and takes their ends as the paragraphs' bounds. Update and slice
 * each compose their own paragraphs first, then share one walk over the following ones: a continue
 * flag keeps it going, and a stop answer clears the lines of the rest. The busy flag and the time
 * of the last composition hold slices back.
 */
#include "TXKRenderedUpdate.h"

#include <algorithm>

#include "TXKGroupStrike.h"
#include "TXKStream.h"
#include "TXKTextFrame.h"
#include "TXKTextModel.h"
#include "TXKVirtualContainer.h"
#include "Win32/Files.h"

namespace TXK {

std::uint32_t CompositionTickCount() { return Win32::GetTickCount(); }

// Unsigned subtraction keeps the distance right across a wrap: last 4294967290 and now 20 give 26,
// which is not due, while now 30 gives 36, which is.
bool CompositionSliceDue(std::uint32_t lastComposition, std::uint32_t now) {
  return static_cast<std::uint32_t>(now - lastComposition) > kCompositionThrottleMilliseconds;
}

namespace {

// Changes the stored record in place, without the copy and SetRunDataAt that the line counts go
// through; the index must lie below the run count.
RenderedParagraphRunData& WritableRecord(RenderedParagraphRuns& records, std::int32_t index) {
  return const_cast<RenderedParagraphRunData&>(*records.DataAt(index));
}

}  // namespace

bool IsDefaultRecord(const RenderedParagraphRunData& record) { return record == RenderedParagraphRunData(); }

std::int32_t CountPendingParagraphs(const RenderedParagraphRuns& records) {
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < records.RunCount(); ++i)
    if (records.DataAt(i)->needsComposition) ++n;
  return n;
}

void SyncParagraphRuns(RenderedParagraphRuns& records, TextModel& model, const ExclusiveRange<std::int32_t>& range) {
  UndoRun<ParagraphRunData>& paragraphs = *model.ParagraphRunArray();
  const std::int32_t n = paragraphs.RunCount() - records.RunCount();
  const std::int32_t p = std::clamp(range.start, 0, records.TotalLength());
  std::int32_t cursor = records.RunCount() == 0 ? 0 : records.RunIndexAt(p);
  if (n > 0) {
    for (std::int32_t k = n; k > 0; --k) {
      // Stepping first puts the new records after the one that holds the start: from cursor 1 with
      // n = 2 they land at 2 and 3. With no records at all, the first goes in at 0.
      if (cursor < records.RunCount()) ++cursor;
      // A placeholder length; the length pass gives the real one.
      records.InsertRunAtIndex(records.CursorAtRunIndex(cursor), records.Factory()->Create(), k);
    }
  } else if (n < 0) {
    std::int32_t lines = 0;
    for (std::int32_t k = -n; k > 0 && cursor < records.RunCount(); --k) {
      // Read before the delete, which takes the count away with the record. The cursor stays put,
      // as the next record then moves into its place.
      lines += records.DataAt(cursor)->lineCount;
      records.DeleteRange(records.PositionOfRun(cursor), records.PositionOfRun(cursor + 1), false);
    }
    if (lines > 0 && records.TotalLength() != 0 && records.RunCount() > 0) {
      // When the removed records were the last ones, the cursor equals the run count, and the
      // lines go to the new last record instead.
      const std::int32_t keeper = std::min(cursor, records.RunCount() - 1);
      AutoPtr<BaseUndoRunData> copy = records.Factory()->CreateCopy(*records.DataAt(keeper));
      auto& record = static_cast<RenderedParagraphRunData&>(*copy);
      record.lineCount += lines;
      record.incompleteRendering = true;
      records.SetRunDataAt(records.CursorAtRunIndex(keeper), copy);
    }
  }

  // The length pass, from the paragraph that holds the start on.
  const std::int32_t q = std::clamp(range.start, 0, paragraphs.TotalLength());
  std::int32_t first = paragraphs.RunCount() == 0 ? 0 : std::min(paragraphs.RunIndexAt(q), paragraphs.RunCount() - 1);
  for (std::int32_t i = first; i < records.RunCount() && i < paragraphs.RunCount(); ++i) {
    const std::int32_t want = paragraphs.RunLength(i);
    const std::int32_t have = records.RunLength(i);
    // Read anew for each run, since resizing the earlier ones has moved it.
    const std::int32_t start = records.RunStart(i);
    if (want > have) {
      RunPosition at{&records, start, i};
      records.InsertLength(at, want - have);
    } else if (want < have) {
      // The surplus is cut from the front of the run: with start 20, have 10 and want 4, positions
      // 20 to 26 go and four remain.
      records.DeleteRange(RunPosition{&records, start, i}, records.PositionAt(start + (have - want)), true);
    }
    if (const ParagraphSheet* sheet = paragraphs.DataAt(i)->sheet.GetIfSet()) {
      // Validated on a copy, so the stored record is written only when its adjustments really
      // differ.
      RenderedParagraphRunData checked = *records.DataAt(i);
      checked.ValidateAdjustments(*sheet);
      if (!(checked.adjustments == records.DataAt(i)->adjustments))
        WritableRecord(records, i).adjustments = checked.adjustments;
    }
  }
}

void StreamRenderedText(TXK::Stream& stream, FrameListObject& frames, RenderedParagraphRuns& records,
                        StrikeList& strikes) {
  const ObjectFactory strikeFactory(new StrikeFactory());
  FrameList& list = stream.mode == 0 ? frames.Writable() : const_cast<FrameList&>(frames.Current());
  const ObjectContainer frameContainer(new DynamicVirtualContainer<FrameList, MStreamable>(&list));
  const ObjectFactory frameFactory(new DynamicFactory<ConstAutoResource<TextFrame>, MStreamable>());
  stream.StreamObjectList(frameContainer, StreamKey{"Frames", 0, 2}, frameFactory);
  if (stream.parameter1 & 2) {
    stream.StreamObject(&PlaceholderRenderedRuns(), StreamKey{"RenderedData", 1, 2});
    return;
  }
  const bool omit =
      stream.version >= 3 && stream.mode == 1 && records.RunCount() == 1 && IsDefaultRecord(*records.DataAt(0));
  if (!omit) stream.StreamObject(&records, StreamKey{"RenderedData", 1, 2});
  stream.StreamStrikeList(strikes, StreamKey{"Strikes", 2, 2}, strikeFactory);
}

// ---- the update ------------------------------------------------------------------------

namespace {

// Marks the driver busy while a run lasts.
class BusyMark {
public:
  // The destructor clears the flag, so an exception that leaves the run cannot keep later slices
  // locked out.
  explicit BusyMark(bool& busy) : busy_(busy) { busy_ = true; }
  ~BusyMark() { busy_ = false; }

private:
  bool& busy_;
};

std::int32_t RecordEnd(RenderedParagraphRuns& records, std::int32_t index) {
  return index + 1 < records.RunCount() ? records.RunStart(index + 1) : records.TotalLength();
}

}  // namespace

bool RenderedUpdate::ComposeChangedParagraph(std::int32_t record, const ExclusiveRange<std::int32_t>& range,
                                             std::int32_t shift, bool& continueFlag, MContinueCallback& callback) {
  // Without frames nothing is composed: the answer is false, so the caller's walk goes on, and the
  // composition time stays as it was.
  if (!composition_.HasFrames()) return false;
  const bool stop = composition_.ComposeParagraph(record, range, shift, continueFlag, callback);
  lastComposition_ = CompositionTickCount();
  return stop;
}

bool RenderedUpdate::ComposeFollowingParagraphs(std::int32_t& record, bool& continueFlag, MContinueCallback& callback,
                                                bool stopped) {
  if (!composition_.IsComposed() || record >= records_.RunCount()) return stopped;
  if (stopped) {
    composition_.ClearCompositionFrom(record);
    return true;
  }
  bool stop = false;
  while (record < records_.RunCount() && continueFlag) {
    // Tested at the start of the next pass, when record has already moved on, so clearing begins
    // after the paragraph that stopped and spares that paragraph's own lines.
    if (stop) {
      composition_.ClearCompositionFrom(record);
      return true;
    }
    // An empty record is skipped and leaves the continue flag as the last composed paragraph set
    // it. The others get an empty range and no shift, as the change did not touch their text.
    if (records_.RunLength(record) > 0)
      stop = ComposeChangedParagraph(record, ExclusiveRange<std::int32_t>{0, 0, false}, 0, continueFlag, callback);
    ++record;
  }
  return stop;
}

void RenderedUpdate::TextChanged(const DamageRecord& change, MContinueCallback& callback) {
  const bool empty = !change.range && change.start == change.end;
  if (composition_.IsComposed() && empty) return;
  ExclusiveRange<std::int32_t> r{change.start, change.end, change.range};
  const bool composed = composition_.IsComposed();
  // With no composition to build on, the range is widened past the end of any text, so the loop
  // below visits the records up to the last one or a stop.
  if (!composed) r = ExclusiveRange<std::int32_t>{0, 2147483647, false};
  BusyMark busy(busy_);
  try {
    // A forced empty change still recomposes from its paragraph on.
    if (r.end - r.start <= 0 && !r.flag && composed) return;
    const std::int32_t shift = change.newEnd - change.oldEnd;
    composition_.AdjustCache(r, shift);
    const std::int32_t p = std::clamp(r.start, 0, records_.TotalLength());
    std::int32_t record = records_.RunCount() == 0 ? 0 : records_.RunIndexAt(p);
    bool continueFlag = false;
    bool stop = false;
    while (record < records_.RunCount() && (r.start != r.end || r.flag) && !stop) {
      stop = ComposeChangedParagraph(record, r, shift, continueFlag, callback);
      // The rest of the change starts at the next paragraph: an unflagged change 5 to 25 over
      // paragraphs ending at 10, 20 and 30 is passed on as 5 to 25, 10 to 25 and 20 to 25, then
      // start meets end and the loop is over.
      r.start = std::min(RecordEnd(records_, record), r.end);
      ++record;
    }
    ComposeFollowingParagraphs(record, continueFlag, callback, stop);
    composition_.UpdateComposed();
    composition_.EndUpdate();
  } catch (...) {
    composition_.EndUpdate();
    throw;
  }
}

void RenderedUpdate::ComposePending(MContinueCallback& callback, bool throttled) {
  if (busy_) return;
  // Queued changes are delivered even when a throttled slice would not be due yet; paragraphs
  // still marked afterwards wait for a later call.
  if (composition_.HasQueuedChanges()) {
    try {
      composition_.CatchUpQueuedChanges();
    } catch (...) {
    }
    return;
  }
  std::int32_t n = CountPendingParagraphs(records_);
  if (n <= 0) return;
  if (throttled && !CompositionSliceDue(lastComposition_, CompositionTickCount())) return;
  BusyMark busy(busy_);
  try {
    bool continueFlag = false;
    bool stop = false;
    std::int32_t record = 0;
    // The increment also runs after a stop or the last marked paragraph, so record then names the
    // one after it, where the following walk has to begin.
    for (; n > 0 && record < records_.RunCount() && !stop; ++record) {
      if (!records_.DataAt(record)->needsComposition) continue;
      stop = composition_.ComposePendingParagraph(record, continueFlag, callback);
      // Cleared even when composition stopped here; if composing throws, this line is not reached
      // and the mark is not taken off here.
      WritableRecord(records_, record).needsComposition = false;
      --n;
    }
    ComposeFollowingParagraphs(record, continueFlag, callback, stop);
    composition_.EndUpdate();
  } catch (...) {
    // Idle-time composition never lets a failure out; the rendering stays
    // as far as it got.
    try {
      composition_.EndUpdate();
    } catch (...) {
    }
  }
}

}  // namespace TXK

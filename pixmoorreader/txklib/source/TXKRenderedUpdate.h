// How a rendered text keeps its paragraph records in step with its model
// and drives composition: the incremental update after a text change (the
// paragraphs the change touches, then the following ones until one is
// placed again unchanged), the pending compositions composed later in
// throttled slices, the exception rule of both, and the rendering's
// stream keys.
#pragma once

#include <cstdint>

#include "TXKCallbacks.h"
#include "TXKFrameList.h"
#include "TXKRange.h"
#include "TXKRenderedParagraphRecords.h"
#include "TXKVirtualStrike.h"

namespace TXK {

class Stream;
class TextModel;

// No slice while this many milliseconds or fewer have passed since the
// last paragraph an update composed.
inline constexpr std::uint32_t kCompositionThrottleMilliseconds = 30;
// The millisecond tick count the throttle reads (the platform's).
std::uint32_t CompositionTickCount();
// Whether a throttled slice may run now: more than 30 ms since the last
// composition, in unsigned 32-bit arithmetic (the count wraps).
bool CompositionSliceDue(std::uint32_t lastComposition, std::uint32_t now);

// Brings the records in step with the model's paragraph runs around the
// change range: records inserted after the one holding the start, or
// removed there (their line counts going to the record that follows, which
// is marked incomplete), then every record from the start on takes its
// paragraph's length and has its adjustments tested against the sheet.
void SyncParagraphRuns(RenderedParagraphRuns& records, TextModel& model, const ExclusiveRange<std::int32_t>& range);
// The records marked as needing composition.
std::int32_t CountPendingParagraphs(const RenderedParagraphRuns& records);
// Whether the record equals a default one.
bool IsDefaultRecord(const RenderedParagraphRunData& record);

// "Frames" (a new revision while reading), "RenderedData" (left out when
// writing from version 3 a single default record) and "Strikes"; with the
// pass-through bit 2 the placeholder records go instead and no strikes.
void StreamRenderedText(TXK::Stream& stream, FrameListObject& frames, RenderedParagraphRuns& records,
                        StrikeList& strikes);

// What the update asks of the rendering: whether it holds a composition,
// the composed-paragraph cache's adjustment, the composition of one
// paragraph (answering whether composition stops there; it sets the
// continue flag when it committed new lines and clears it when it placed
// the paragraph again unchanged), the removal of the lines from a record
// on, and the end of an update.
class MRenderedComposition {
public:
  virtual ~MRenderedComposition() {}
  virtual bool IsComposed() const = 0;
  virtual bool HasFrames() const = 0;
  virtual void AdjustCache(const ExclusiveRange<std::int32_t>& range, std::int32_t shift) = 0;
  virtual bool ComposeParagraph(std::int32_t record, const ExclusiveRange<std::int32_t>& range, std::int32_t shift,
                                bool& continueFlag, MContinueCallback& callback) = 0;
  virtual bool ComposePendingParagraph(std::int32_t record, bool& continueFlag, MContinueCallback& callback) = 0;
  virtual void ClearCompositionFrom(std::int32_t record) = 0;
  virtual void EndUpdate() = 0;
  // After an update composed, before it ends: the rendering tells its
  // views.
  virtual void UpdateComposed() {}
  // Changes the model queued while its updates were suspended: whether
  // there are any, and their delivery (which runs an update).
  virtual bool HasQueuedChanges() const { return false; }
  virtual void CatchUpQueuedChanges() {}
};

// The update and the slices over a rendering's records. While one runs the
// driver is busy (the rendering's composer handle stands for it), and a
// slice asked for then does nothing.
class RenderedUpdate {
public:
  RenderedUpdate(RenderedParagraphRuns& records, MRenderedComposition& composition)
      : records_(records), composition_(composition) {}

  // After the model changed (the records already in step): composes the
  // changed paragraphs and the following ones; an exception ends the
  // update and goes on.
  void TextChanged(const DamageRecord& change, MContinueCallback& callback);
  // Delivers the model's queued changes when it has any; else composes the
  // paragraphs still marked, unless a run is busy or, when throttled, the
  // last composition is 30 ms or less ago. Catches every exception (a
  // slice's update is ended first).
  void ComposePending(MContinueCallback& callback, bool throttled);
  // The paragraph at the record; answers whether composition stopped.
  bool ComposeChangedParagraph(std::int32_t record, const ExclusiveRange<std::int32_t>& range, std::int32_t shift,
                               bool& continueFlag, MContinueCallback& callback);
  bool ComposeFollowingParagraphs(std::int32_t& record, bool& continueFlag, MContinueCallback& callback, bool stopped);

  bool IsBusy() const { return busy_; }
  std::uint32_t LastCompositionTime() const { return lastComposition_; }
  // Set after each paragraph an update composed.
  void SetLastCompositionTime(std::uint32_t ticks) { lastComposition_ = ticks; }

private:
  RenderedParagraphRuns& records_;
  MRenderedComposition& composition_;
  std::uint32_t lastComposition_ = 0;
  bool busy_ = false;
};

}  // namespace TXK

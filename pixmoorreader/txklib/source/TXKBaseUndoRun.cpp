/*
 * Keeps a text divided into consecutive runs and edits it by splitting, joining, lengthening,
 * cutting and copying them. A lookup turns a text position into a run index through starts_, a
 * list of leading run starts that grows on demand. Edits such as InsertRun and DeleteRange find
 * their run that way, change nodes_ and total_, let MergeRuns join neighbours and cut starts_ back
 * to the first run that may have moved. A run start needed later has to be read before that cut.
 * Streaming works on the same nodes through an iterator and a factory, and AfterStream then
 * rebuilds the total.
 */
#include "TXKBaseUndoRun.h"

#include <algorithm>

#include "TXKException.h"

namespace TXK {

namespace {
constexpr const char* kSourceFile = "txklib/source/TXKBaseUndoRun";
}

namespace {

// The data slot of a node as an object reference; the node holds its
// factory without a count, so the reference does too.
class RunDataReference : public AutoRef<MStreamable> {
public:
  RunDataReference(AutoPtr<BaseUndoRunData>* target, RunDataFactory* factory) : target_(target), factory_(factory) {}
  bool IsNull() const override { return CountingSuspended() || target_->HasNullCounter(); }
  AutoPtr<VirtualFactory<MStreamable>> GetFactory() override {
    return AutoPtr<VirtualFactory<MStreamable>>(new Wrapper(factory_));
  }
  const MStreamable* Get() const override { return target_->Get(); }
  void Assign(AutoPtr<MStreamable>& value) override { *target_ = AutoPtr<BaseUndoRunData>::DynamicCastFrom(value); }

private:
  // Presents the run-data factory as a factory of MStreamable, the type the object reference deals
  // in. Without a run-data factory both methods give a null pointer.
  class Wrapper : public VirtualFactory<MStreamable> {
  public:
    explicit Wrapper(RunDataFactory* factory) : factory_(factory) {}
    AutoPtr<MStreamable> Create() override {
      return factory_ ? AutoPtr<MStreamable>::MoveFrom(factory_->Create()) : AutoPtr<MStreamable>();
    }
    AutoPtr<MStreamable> CreateCopy(const MStreamable& source) override {
      // A reference cast, so a source that is not run data raises std::bad_cast before the factory
      // is asked.
      const auto& typed = dynamic_cast<const BaseUndoRunData&>(source);
      return factory_ ? AutoPtr<MStreamable>::MoveFrom(factory_->CreateCopy(typed)) : AutoPtr<MStreamable>();
    }

  private:
    RunDataFactory* factory_;
  };
  AutoPtr<BaseUndoRunData>* target_;
  RunDataFactory* factory_;
};

}  // namespace

void UndoRunNode::Stream(TXK::Stream& stream) {
  // The reference points at this node's own slot, so an object assigned through it lands directly
  // in data.
  AutoPtr<AutoRef<MStreamable>> reference(new RunDataReference(&data, factory));
  stream.StreamObjectHolder(reference, StreamKey{"RunData", 0, 2});
  stream.StreamInteger(&length, StreamKey{"Length", 1, 2});
}

AutoPtr<MStreamable> UndoRunNodeFactory::Create() {
  return AutoPtr<MStreamable>(AutoPtr<UndoRunNode>(new UndoRunNode(AutoPtr<BaseUndoRunData>(), 0, factory_.Get())));
}

AutoPtr<MStreamable> UndoRunNodeFactory::CreateCopy(const MStreamable& source) {
  const auto& node = dynamic_cast<const UndoRunNode&>(source);
  return AutoPtr<MStreamable>(AutoPtr<UndoRunNode>(new UndoRunNode(node)));
}

void RunNodeIterator::Advance(std::int32_t count) {
  const std::int32_t total = nodes_->Count();
  // With 5 nodes and the iterator at the end (5), Advance(1) counts from -1 and arrives at node 0,
  // while Advance(-1) counts from 5 and arrives at node 4. The sum is taken in 64 bits so that a
  // large count cannot overflow.
  const std::int64_t from = position_.index >= total && count > 0 ? -1 : position_.index;
  std::int64_t to = from + count;
  if (to < 0 || to > total) to = total;
  position_.index = static_cast<std::int32_t>(to);
}

const MStreamable& RunNodeIterator::Current() const { return nodes_->At(position_.index, &position_.hint); }

void RunNodeIterator::Insert(const MStreamable& value) {
  const auto& node = dynamic_cast<const UndoRunNode&>(value);
  nodes_->InsertCopies(position_.index, node, 1);
}

void RunPosition::Advance(std::int32_t n) {
  // Without an array the total counts as 0, so a move of any size leaves the position at 0.
  const std::int32_t total = array ? array->TotalLength() : 0;
  std::int64_t moved = static_cast<std::int64_t>(position) + n;
  if (moved < 0 || moved > total) moved = total;
  position = static_cast<std::int32_t>(moved);
}

BaseUndoRun::BaseUndoRun(const AutoPtr<UndoContext>& context, const AutoPtr<RunDataFactory>& factory, std::int32_t kind,
                         std::int32_t mode, std::int32_t parameter, std::int32_t initialLength)
    : nodes_(context, parameter),
      kind_(kind),
      mode_(mode),
      total_(0, context, parameter == 0 ? 1 : parameter),
      factory_(factory) {
  trigger_.AddContainer(&total_);
  trigger_.AddContainer(&nodes_);
  trigger_.Arm(context, this);
  AfterStream();
  // On the still empty array InsertLength ends in InsertRun, which gives one run of the whole
  // length with a datum from the factory, or a null one without a factory.
  if (initialLength > 0) {
    RunPosition start = PositionAt(0);
    InsertLength(start, initialLength);
  }
}

BaseUndoRun::BaseUndoRun(const BaseUndoRun& constSource, const AutoPtr<UndoContext>& context,
                         const Array<ExclusiveRange<std::int32_t>>& ranges)
    : nodes_(context, constSource.total_.Parameter()),
      joinable_(constSource.joinable_),
      kind_(constSource.kind_),
      mode_(constSource.mode_),
      total_(0, context, constSource.total_.Parameter()),
      factory_(constSource.factory_) {
  // The cast is needed because RunIndexAt and RunStart may extend the source's start cache; its
  // runs and total stay as they are.
  auto& source = const_cast<BaseUndoRun&>(constSource);
  if (ranges.Length() == 0) {
    for (std::int32_t run = 0; run < source.RunCount(); ++run)
      InsertRun(PositionAt(TotalLength()), source.RunData(run), source.RunLength(run));
  } else {
    for (std::int32_t i = 0; i < ranges.Length(); ++i) {
      // Ranges are clipped to the source's text, and one that is empty after clipping adds
      // nothing. Each piece is appended at the current end, so the copy follows the order of the
      // ranges, and a stretch covered twice is copied twice.
      std::int32_t pos = std::clamp(ranges[i].start, 0, source.TotalLength());
      const std::int32_t end = std::min(ranges[i].end, source.TotalLength());
      while (pos < end) {
        const std::int32_t run = source.RunIndexAt(pos, -1);
        const std::int32_t next = source.RunStart(run) + source.RunLength(run);
        // A piece ends at the run end or the range end, whichever comes first. With source runs of
        // 3 and 4 and the range 2 to 5, the pieces are 3 - 2 = 1 and 5 - 3 = 2.
        InsertRun(PositionAt(TotalLength()), source.RunData(run), std::min(next, end) - pos);
        pos = next;
      }
    }
  }
  // No datum is shared with the source.
  if (factory_) {
    // InsertRun stored the source's own pointers and may have joined pieces, so each run that is
    // left gets its copy here. Null data stay null.
    for (std::int32_t run = 0; run < RunCount(); ++run)
      if (RunData(run)) WritableNode(run).data = factory_->CreateCopy(*RunData(run));
  }
  trigger_.AddContainer(&total_);
  trigger_.AddContainer(&nodes_);
  trigger_.Arm(context, this);
  AfterStream();
}

BaseUndoRun::~BaseUndoRun() = default;

void BaseUndoRun::CollectUndoObjects(Array<BaseUndoObject*>& out) const {
  out.Append(const_cast<UndoObject<std::int32_t>*>(&total_));
  nodes_.CollectUndoObjects(out);
}

void BaseUndoRun::NotifyUndo() {
  const UndoContext* context = Context();
  // The cached starts are sums of run lengths, and the history does not restore them. They are
  // dropped when this array can take the step to the previous revision.
  if (context && CanUndoTo(context->RevisionNumber() - 1)) DropStartCache();
}

void BaseUndoRun::NotifyRedo() {
  const UndoContext* context = Context();
  if (context && CanRedoTo(context->RevisionNumber() + 1)) DropStartCache();
}

std::int32_t BaseUndoRun::RunStart(std::int32_t run) {
  // Run 0 starts at 0 and the run count maps to the total length, so neither end needs the cache.
  if (run <= 0) return 0;
  if (run >= RunCount()) return TotalLength();
  EnsureStartCached(run);
  return starts_[run];
}

RunCursor BaseUndoRun::CursorAtPosition(RunPosition& position) {
  if (position.position >= TotalLength()) return RunCursor{this, RunCount(), -1};
  const std::int32_t run = RunIndexAt(position.position, position.hint);
  // The run found is stored in the caller's position, so the next lookup from it can try that run
  // first.
  position.hint = run;
  return RunCursor{this, run, -1};
}

// ---- lookups

std::int32_t BaseUndoRun::RunIndexAt(std::int32_t position, std::int32_t hint) {
  std::int32_t run;
  // The tests run from cheap to costly: both ends and a single run need no cache, a position below
  // the last cached start is searched for, and anything beyond extends the cache. Testing the ends
  // first also guarantees the two helpers a position inside the text.
  if (position <= 0)
    run = 0;
  else if (position >= TotalLength())
    run = RunCount();
  else if (RunCount() == 1)
    run = 0;
  else if (starts_.Length() > 0 && position < starts_[starts_.Length() - 1])
    run = FindRunCached(position, hint);
  else
    run = ExtendStartCache(position, 1);
  lastFound_ = run;
  return run;
}

// Sets only a guess. FindRunCached checks a hint before using it, so a wrong guess costs a search
// and not a wrong answer.
void BaseUndoRun::EstimateRunIndex(RunPosition& p) const {
  if (starts_.Length() > 0 && p.position > starts_[starts_.Length() - 1]) {
    p.hint = starts_.Length() - 1;
    return;
  }
  if (TotalLength() == 0) {
    p.hint = 0;
    return;
  }
  // Assumes runs of equal length: with 10 runs and position 50 of 100, x is 5 and the hint is run
  // 5. The small push away from zero keeps a quotient that rounding left just under a whole number
  // from being truncated to the run before.
  float x = static_cast<float>(RunCount()) * static_cast<float>(p.position) / static_cast<float>(TotalLength());
  x += x < 0 ? -0.005f : 0.005f;
  p.hint = static_cast<std::int32_t>(x);
}

std::int32_t BaseUndoRun::FindRunCached(std::int32_t position, std::int32_t hint) {
  // The cached starts are sorted and position lies below the last one.
  const std::int32_t* first = starts_.Elements();
  const std::int32_t* last = first + starts_.Length();
  if (hint == -1) hint = lastFound_;
  // The limit of Length() - 2 keeps first[probe + 1] inside the cache. A hint left over from
  // before a cut is therefore harmless.
  const std::int32_t probe = hint >= 0 ? std::min(hint, starts_.Length() - 2) : -1;
  std::int32_t run;
  // If the probe fails, upper_bound finds the first start beyond the position and the run is the
  // one before it. With starts 0, 3, 7 and position 3 it stops at index 2, which gives run 1.
  if (probe >= 0 && first[probe] <= position && position < first[probe + 1])
    run = probe;
  else
    run = static_cast<std::int32_t>(std::upper_bound(first, last, position) - first) - 1;
  lastFound_ = run;
  return run;
}

// Walks on from the last cached start, adding run lengths. In mode 1 the target is a text position
// and the result is the run holding it; otherwise the target is a run index whose start has to be
// cached. With runs of 3, 4 and 5, an empty cache and position 8 in mode 1, it caches 0, 3, 7 and
// returns 2 because 8 is below 12.
std::int32_t BaseUndoRun::ExtendStartCache(std::int32_t target, std::int32_t mode) {
  const std::int32_t bound = mode == 1 ? TotalLength() : RunCount() - 1;
  target = std::min(target, bound);
  if (starts_.Length() == 0) starts_.Append(0);
  std::int32_t r = starts_.Length() - 1;
  std::int32_t s = starts_[r];
  // Throughout the loop r is the last cached run and s its start, so starts_[r] is the sum of the
  // lengths before run r.
  while (r < RunCount()) {
    const std::int32_t next = s + RunLength(r);
    if (mode == 1 && target < next) return r;
    if (mode != 1 && r >= target) return r;
    starts_.Append(next);
    ++r;
    s = next;
  }
  return starts_.Length() - 1;
}

void BaseUndoRun::EnsureStartCached(std::int32_t run) {
  if (run >= starts_.Length()) ExtendStartCache(run, 0);
}

// Keeps the starts of the runs before the given one and forgets that run's own start too. Pass the
// first run whose start may have moved: a higher index would leave stale starts behind. The array
// is marked changed even when there is nothing to cut.
std::int32_t BaseUndoRun::TrimStartCache(std::int32_t run) {
  nodes_.MarkChanged();
  run = std::max(run, 0);
  if (run < starts_.Length()) starts_.Resize(run);
  return starts_.Length();
}

void BaseUndoRun::DropStartCache() {
  nodes_.MarkChanged();
  starts_.FreeAll();
  lastFound_ = -1;
}

// ---- editing

void BaseUndoRun::CheckSameArray(const RunPosition& a, const RunPosition& b) const {
  if (a.array != b.array || a.array != this) throw ApplesAndOrangesException(kSourceFile, 438);
}

void BaseUndoRun::InsertNode(std::int32_t run, const AutoPtr<BaseUndoRunData>& data, std::int32_t length) {
  nodes_.InsertCopies(run, UndoRunNode(data, length, factory_.Get()), 1);
}

// Makes a run boundary at the position and returns the index of the run that starts there. On an
// existing boundary, or at the end, nothing changes.
std::int32_t BaseUndoRun::Split(std::int32_t position) {
  const std::int32_t r = RunIndexAt(position, -1);
  if (r >= RunCount()) return r;
  const std::int32_t s = RunStart(r);
  if (s >= position) return r;
  TrimStartCache(r);
  // A copy, because the insertion and the new length below change the array while the old values
  // are still needed. A run starting at 3 with length 7, split at 5, becomes lengths 2 and 5. Both
  // parts hold the same datum and the total stays the same.
  const UndoRunNode node = nodes_.At(r);
  InsertNode(r + 1, node.data, s + node.length - position);
  WritableNode(r).length = position - s;
  return r + 1;
}

void BaseUndoRun::MergeRuns(std::int32_t first, std::int32_t last, bool inspectOnly) {
  if (!joinable_ || kind_ != 0) return;
  // Starting one run before first takes in the pair at the left seam; the last pair compared is
  // last - 1 and last. A caller that inserted run r passes r and r + 1 to cover both of its
  // neighbours.
  std::int32_t c = std::clamp(first - 1, 0, RunCount());
  std::int32_t e = std::clamp(last + 1, 0, RunCount());
  while (c + 1 < e) {
    const BaseUndoRunData* left = RunData(c).Get();
    const BaseUndoRunData* right = RunData(c + 1).Get();
    // A run with a null datum is never joined. After a join the left datum stays and c does not
    // move, so the longer run is compared with its next neighbour as well.
    if (!inspectOnly && left && right && left->CanMergeWith(*right)) {
      TrimStartCache(c);
      const std::int32_t added = RunLength(c + 1);
      WritableNode(c).length += added;
      RemoveNodes(c + 1, c + 2);
      --e;
    } else {
      ++c;
    }
  }
}

// Joins the runs from first up to, but not including, end whatever their data are. The first run's
// datum stays and the total is unchanged.
void BaseUndoRun::CollapseRuns(std::int32_t first, std::int32_t end) {
  first = std::clamp(first, 0, RunCount());
  end = std::clamp(end, 0, RunCount());
  if (first >= end) return;
  TrimStartCache(first);
  std::int32_t added = 0;
  for (std::int32_t i = first + 1; i < end; ++i) added += RunLength(i);
  WritableNode(first).length += added;
  RemoveNodes(first + 1, end);
}

void BaseUndoRun::InsertRun(const RunPosition& p, const AutoPtr<BaseUndoRunData>& data, std::int32_t n) {
  if (n <= 0) return;
  std::int32_t r = 0;
  if (TotalLength() > 0) {
    // The split makes r the index at which the new run goes, without cutting into a neighbour's
    // datum.
    r = Split(p.position);
    InsertNode(r, data, n);
    total_.Writable() += n;
    MergeRuns(r, r + 1, false);
  } else {
    InsertNode(RunCount(), data, n);
    total_.Writable() = n;
  }
  // Runs before r keep their starts even if the new run was joined to the one before it, so the
  // cache is good up to r.
  TrimStartCache(r);
}

// Takes the cursor's index as the place of the new run, so no split is needed as in InsertRun.
void BaseUndoRun::InsertRunAtIndex(const RunCursor& cursor, const AutoPtr<BaseUndoRunData>& data, std::int32_t n) {
  if (n <= 0) return;
  InsertNode(cursor.index, data, n);
  total_.Writable() += n;
  MergeRuns(cursor.index, cursor.index + 1, false);
  TrimStartCache(cursor.index);
}

void BaseUndoRun::InsertLength(RunPosition& p, std::int32_t n) {
  if (n <= 0) return;
  const std::int32_t r = RunIndexAt(p.position, p.hint);
  TrimStartCache(r);
  // Text that goes to a run whose datum has no value only lengthens that run. Mode 1, a null datum
  // or a datum with a value leads to a new run with a default datum instead.
  if (TotalLength() > 0 && mode_ != 1) {
    // At the end of the text the last run decides.
    const std::int32_t holder = std::min(r, RunCount() - 1);
    const BaseUndoRunData* data = RunData(holder).Get();
    if (data && !data->HasValue()) {
      TrimStartCache(holder);
      WritableNode(holder).length += n;
      total_.Writable() += n;
      return;
    }
  }
  InsertRun(p, factory_ ? factory_->Create() : AutoPtr<BaseUndoRunData>(), n);
}

void BaseUndoRun::SetRunDataAt(const RunCursor& cursor, const AutoPtr<BaseUndoRunData>& data) {
  if (cursor.index < 0 || cursor.index >= RunCount()) return;
  // The lengths stay, so the start cache needs a cut only if runs are joined, and MergeRuns does
  // that itself.
  WritableNode(cursor.index).data = data;
  MergeRuns(cursor.index, cursor.index + 1, false);
}

// Moves the boundary between this run and the ones after it; the total stays the same. Lengths
// below 1 are ignored.
void BaseUndoRun::SetRunLength(const RunCursor& cursor, std::int32_t n) {
  const std::int32_t index = cursor.index;
  if (index < 0 || index >= RunCount() || n < 1 || n == RunLength(index)) return;
  // The run can take at most itself and every run after it, so the lengths
  // keep adding up to the total.
  n = std::min(n, TotalLength() - RunStart(index));
  const std::int32_t old = RunLength(index);
  if (n == old) return;
  TrimStartCache(index);
  WritableNode(index).length = n;
  std::int32_t d = old - n;
  if (d < 0) {
    // A longer run swallows the runs after it. With runs of 3, 4 and 5 and run 0 set to 8, d
    // starts at -5; the run of 4 is removed and leaves -1, and the run of 5 is cut to 4. The
    // result is 8 and 4, still 12 in all.
    while (index + 1 < RunCount() && d + RunLength(index + 1) <= 0) {
      d += RunLength(index + 1);
      RemoveNodes(index + 1, index + 2);
    }
    // In the shrinking case d is positive and goes to the next run, or to a new run with the same
    // datum when there is none.
    if (d != 0 && index + 1 < RunCount()) WritableNode(index + 1).length += d;
  } else if (index + 1 == RunCount()) {
    const AutoPtr<BaseUndoRunData> data = RunData(index);
    InsertNode(index + 1, data, d);
  } else {
    WritableNode(index + 1).length += d;
  }
  MergeRuns(index, index + 1, false);
}

void BaseUndoRun::ResetValuedDataAt(RunPosition& p) {
  const RunCursor cursor = CursorAtPosition(p);
  if (cursor.index >= RunCount()) return;
  const BaseUndoRunData* data = RunData(cursor.index).Get();
  if (data && data->HasValue()) SetRunDataAt(cursor, factory_ ? factory_->Create() : AutoPtr<BaseUndoRunData>());
}

void BaseUndoRun::SetRunDataFrom(RunPosition& p, const AutoPtr<BaseUndoRunData>& data) {
  std::int32_t start, end;
  // Kind 2 covers the text before the position, back to the start of its run; on a boundary that
  // is the whole run before. With runs of 3 and 4, position 5 covers 3 to 5 and position 3 covers
  // 0 to 3. For the other kinds position 5 covers 5 to 7.
  if (kind_ == 2) {
    if (p.position <= 0) return;
    const std::int32_t r = RunIndexAt(p.position, p.hint);
    const std::int32_t s = RunStart(r);
    if (s == p.position) {
      start = RunStart(r - 1);
      end = s;
    } else {
      start = s;
      end = p.position;
    }
  } else {
    if (p.position >= TotalLength()) return;
    const std::int32_t r = RunIndexAt(p.position, p.hint);
    start = p.position;
    end = RunStart(r) + RunLength(r);
  }
  // The stretch is taken out and put back with the new datum, so the total ends where it began.
  // Passing true for keepRuns stops the deletion from collapsing the runs on either side.
  DeleteRange(PositionAt(start), PositionAt(end), true);
  InsertRun(PositionAt(start), data, end - start);
}

bool BaseUndoRun::DeleteRange(const RunPosition& beginPos, const RunPosition& endPos, bool keepRuns) {
  CheckSameArray(beginPos, endPos);
  const std::int32_t begin = beginPos.position;
  const std::int32_t end = endPos.position;
  if (begin >= end) return false;
  // A range inside one run whose datum has no value has nothing to reset
  // at either end (the glyph buffer's ligatures and deletions).
  const std::int32_t inside = RunIndexAt(begin, beginPos.hint);
  const BaseUndoRunData* insideData = inside < RunCount() ? RunData(inside).Get() : nullptr;
  // RunIndexAt gives the following run at a boundary, so this holds only when the end lies
  // strictly inside the same run, and some of the run is left after the cut.
  const bool plain =
      inside < RunCount() && !(insideData && insideData->HasValue()) && RunIndexAt(end, inside) == inside;
  if (!plain) {
    RunPosition first = beginPos;
    ResetValuedDataAt(first);
    RunPosition last = PositionAt(std::clamp(end - 1, 0, TotalLength()));
    EstimateRunIndex(last);
    ResetValuedDataAt(last);
  }

  // Resetting data can join runs and shift the indexes, so both are looked up again unless the
  // range was plain.
  const std::int32_t d = plain ? inside : RunIndexAt(begin, -1);
  const std::int32_t f = plain ? inside : RunIndexAt(end, -1);
  // Both starts are read before the cache is cut, and they refer to the text before the deletion.
  const std::int32_t startD = RunStart(d);
  const std::int32_t startF = RunStart(f);
  TrimStartCache(d);
  const std::int32_t count = end - begin;
  if (d != f) {
    std::int32_t firstRemoved = d;
    // With runs of 4, 3 and 5 and the range 2 to 9, f is run 2 and starts at 7, so its new length
    // is 7 + 5 - 9 = 3. At the end of the text f is the run count and has no node to shorten.
    if (end != TotalLength() && end - startF >= 1) WritableNode(f).length = startF + RunLength(f) - end;
    const bool kept = begin - startD >= 1;
    if (kept) {
      WritableNode(d).length = begin - startD;
      firstRemoved = d + 1;
    }
    RemoveNodes(firstRemoved, f);
    TrimStartCache(d);
    // In that example the first run is cut to 2 and the middle one removed, leaving 2 and 3. Kinds
    // other than 0 then join them into one run of 5 with the first datum, unless keepRuns is set;
    // kind 0 joins them only if their data can merge.
    if (kept && kind_ != 0 && !keepRuns)
      CollapseRuns(d, d + 2);
    else
      MergeRuns(d, d + 1, false);
  } else {
    WritableNode(d).length -= count;
    if (RunLength(d) == 0) {
      RemoveNodes(d, d + 1);
      MergeRuns(d, d + 1, false);
    }
  }
  // The total is lowered last because the lookups and the end test above need the old length.
  total_.Writable() -= count;
  return true;
}

void BaseUndoRun::InsertRange(const RunPosition& p, const RunPosition& sourceBegin, const RunPosition& sourceEnd) {
  if (sourceBegin.array != sourceEnd.array || !sourceBegin.array || p.array != this)
    throw ApplesAndOrangesException(kSourceFile, 438);
  const std::int32_t from = sourceBegin.position;
  const std::int32_t to = sourceEnd.position;
  if (from >= to) return;
  auto* source = const_cast<BaseUndoRun*>(sourceBegin.array);
  // Gather the pieces first: the source may be this array.
  struct Piece {
    AutoPtr<BaseUndoRunData> data;
    std::int32_t length;
  };
  Array<Piece> pieces;
  std::int32_t at = from;
  // Walks the source runs, clipping the last piece to the end of the range. The pieces hold the
  // source's data by pointer, so the inserted runs share them.
  for (std::int32_t run = source->RunIndexAt(from, -1); at < to && run < source->RunCount(); ++run) {
    const std::int32_t runEnd = std::min(source->RunStart(run) + source->RunLength(run), to);
    pieces.Append(Piece{source->RunData(run), runEnd - at});
    at = runEnd;
  }
  const std::int32_t r = TotalLength() > 0 ? Split(p.position) : 0;
  std::int32_t added = 0;
  for (std::int32_t i = 0; i < pieces.Length(); ++i) {
    InsertNode(r + i, pieces[i].data, pieces[i].length);
    added += pieces[i].length;
  }
  total_.Writable() += added;
  // The range reaches over all inserted runs and the seams on both sides, so a piece can also join
  // the text around it.
  MergeRuns(r, r + pieces.Length(), false);
  TrimStartCache(r);
}

// Works on nodes alone: total_ is not raised and no runs are joined here, unlike InsertRange.
void BaseUndoRun::InsertNodes(std::int32_t index, const RunRange<UndoChunkArrayIterator<UndoRunNode, 4>>& range) {
  auto* source = const_cast<UndoChunkArray<UndoRunNode, 4>*>(range.begin.array);
  if (!source || range.begin.index >= range.end.index) return;
  TrimStartCache(index);
  Array<UndoRunNode> piece;
  for (std::int32_t at = range.begin.index; at < range.end.index;) {
    std::int32_t hint = -1, first = 0, last = 0;
    const UndoRunNode* elements = source->Window(at, &hint, &first, &last);
    // The window covers the source indexes from first up to last, so elements[at - first] is node
    // at. With a window of 4 to 8, at 5 and a range end of 10, three nodes are taken and the next
    // window supplies the rest.
    const std::int32_t n = std::min(last, range.end.index) - at;
    // Copied out first: the source may be this array.
    piece.Resize(0);
    for (std::int32_t i = 0; i < n; ++i) piece.Append(elements[at - first + i]);
    nodes_.InsertElements(index, piece.Elements(), n);
    index += n;
    at += n;
  }
}

// The total is not streamed; AfterStream works it out from the run lengths.
void BaseUndoRun::Stream(TXK::Stream& stream) {
  ObjectContainer container(new RunNodeContainer(&nodes_));
  ObjectFactory factory(new UndoRunNodeFactory(factory_));
  stream.StreamObjectContainer(container, StreamKey{"RunArray", 0, 2}, factory);
  stream.StreamBool(&joinable_, StreamKey{"IsJoinable", 1, 2});
}

void BaseUndoRun::AfterStream() {
  std::int32_t sum = 0;
  for (std::int32_t i = 0; i < RunCount(); ++i) sum += RunLength(i);
  // The total is written only when it differs from the sum of the lengths.
  if (TotalLength() != sum) total_.Writable() = sum;
  DropStartCache();
  // Compares every neighbouring pair, and does so after the cache is dropped, so no start from
  // before the streaming is left in it.
  MergeRuns(0, RunCount(), false);
}

}  // namespace TXK

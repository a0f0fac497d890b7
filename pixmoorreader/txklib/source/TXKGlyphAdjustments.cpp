/*
 * Turns adjustment records into advance and origin changes, and moves them between undoable run
 * arrays and plain flat runs. A copy out walks the runs piece by piece into a flat run. The way
 * back clones each record into the undo runs, either over existing positions or after first making
 * room for them. Undo runs change only through their own delete and insert calls, at positions
 * looked up anew after every change of length.
 */
#include "TXKGlyphAdjustments.h"

#include <algorithm>

#include "TXKBlockAllocator.h"
#include "TXKException.h"

namespace TXK {

void GlyphAdjustments::Stream(TXK::Stream& stream) {
  stream.StreamRealWithDefault(&frontScale, StreamKey{"FrontScale", 0, 2}, 0);
  stream.StreamRealWithDefault(&backScale, StreamKey{"BackScale", 1, 2}, 0);
  stream.StreamRealWithDefault(&frontFixed, StreamKey{"FrontFixed", 2, 2}, 0);
  stream.StreamRealWithDefault(&backFixed, StreamKey{"BackFixed", 3, 2}, 0);
  if (stream.mode != 2) {
    // The flag pointer is set for this one value and cleared right after, so the two booleans
    // below stream without touching fixedAdvanceSet.
    stream.currentFlag = &fixedAdvanceSet;
    stream.StreamReal(&fixedAdvance, StreamKey{"FixedAdvance", 4, 2});
    stream.currentFlag = nullptr;
  }
  stream.StreamBoolWithDefault(&baseOnEm, StreamKey{"BaseOnEm", 5, 2}, false);
  stream.StreamBoolWithDefault(&containsAutoTsume, StreamKey{"ContainsAutoTsume", 6, 2}, false);
}

bool GlyphAdjustments::CanMergeWith(const BaseUndoRunData& next) const {
  const auto* other = dynamic_cast<const GlyphAdjustments*>(&next);
  return other && *this == *other;
}

// Closeness does not chain: 0 and 0.004 are equal, as are 0.004 and 0.008, but 0 and 0.008 are
// not. A leftover fixedAdvance is ignored while its flag is clear.
bool GlyphAdjustments::operator==(const GlyphAdjustments& o) const {
  return RealsClose(frontScale, o.frontScale) && RealsClose(backScale, o.backScale) &&
         RealsClose(frontFixed, o.frontFixed) && RealsClose(backFixed, o.backFixed) &&
         fixedAdvanceSet == o.fixedAdvanceSet && (!fixedAdvanceSet || RealsClose(fixedAdvance, o.fixedAdvance)) &&
         baseOnEm == o.baseOnEm && containsAutoTsume == o.containsAutoTsume;
}

// The fixed amounts go in first because the scales work on the advance that already includes them.
// With advance 10, both fixed amounts 1, frontScale 0.5 and backScale 0.25, b is 12, the origin
// moves by 1 + 6 = 7 and the advance ends at 12 + 3 + 6 = 21.
void GlyphAdjustments::Apply(Real* advance, Real* origin, Real em) const {
  // A fixed advance overrules every other amount and leaves the origin alone.
  if (fixedAdvanceSet) {
    *advance = fixedAdvance;
    return;
  }
  if (baseOnEm) *advance = em;
  *origin += frontFixed;
  *advance += backFixed;
  *advance += frontFixed;
  // Kept apart so that the back scale does not enlarge the base of the front scale.
  const Real b = *advance;
  *origin += b * frontScale;
  *advance += b * backScale;
  *advance += b * frontScale;
}

// The recursion runs to the end of the chain first, so the last step's amount is added first and
// this step's on top.
AutoPtr<GlyphAdjustments> GlyphAdjustmentStep::Evaluate(const GlyphAdjustments& base) const {
  AutoPtr<GlyphAdjustments> result;
  if (!next || CountingSuspended())
    result = AutoPtr<GlyphAdjustments>(new GlyphAdjustments(base));
  else
    result = AutoPtr<GlyphAdjustments>(new GlyphAdjustments(*next->Evaluate(base)));
  GlyphAdjustments& r = *result;
  Add(r, kind, amount);
  r.containsAutoTsume = base.containsAutoTsume;
  return result;
}

// Call only while More() holds: the table has no entry for the end index 6.
Real& MatrixIterator::Current() const {
  Real* values[6] = {&m_->a, &m_->b, &m_->c, &m_->d, &m_->tx, &m_->ty};
  return *values[index_];
}

// ---- transfers ---------------------------------------------------------------------

namespace {

// The flat run keeps its record; the undo run gets a copy of its own, from its factory when it has
// one.
AutoPtr<BaseUndoRunData> Clone(GlyphAdjustmentsRun& runs, const GlyphAdjustments& record) {
  if (runs.Factory()) return runs.Factory()->CreateCopy(record);
  return AutoPtr<BaseUndoRunData>(AutoPtr<GlyphAdjustments>(new GlyphAdjustments(record)));
}

}  // namespace

void FlatCopyRange(GlyphAdjustmentsFlatRun& flat, GlyphAdjustmentsRun& runs, const RunPosition& startAt,
                   const RunPosition& endAt) {
  if (startAt.array != endAt.array) throw ApplesAndOrangesException(kBaseUndoRunSource, 438);
  // Ends outside the array are clamped, so a reversed or fully outside range appends nothing. Runs
  // of 4 and 6 copied from 2 to 7 give pieces of 2 and 3.
  const std::int32_t total = runs.TotalLength();
  const std::int32_t start = std::clamp(startAt.position, 0, total);
  const std::int32_t end = std::clamp(endAt.position, 0, total);
  for (std::int32_t pos = start; pos < end;) {
    const std::int32_t run = runs.RunIndexAt(pos, -1);
    const std::int32_t runEnd = runs.RunStart(run) + runs.RunLength(run);
    const std::int32_t piece = std::min(runEnd - pos, end - pos);
    const GlyphAdjustments* own = runs.DataAt(run);
    // A run without a record still takes up its length, as a default record, which keeps later
    // positions aligned.
    flat.Append(own ? *own : GlyphAdjustments(), piece);
    pos = std::min(pos + piece, total);
  }
}

void FlatCopyRanges(GlyphAdjustmentsFlatRun& flat, GlyphAdjustmentsRun& runs,
                    const Array<ExclusiveRange<std::int32_t>>& ranges) {
  for (std::int32_t i = 0; i < ranges.Length(); ++i)
    FlatCopyRange(flat, runs, runs.PositionAt(ranges[i].start), runs.PositionAt(ranges[i].end));
}

GlyphAdjustmentsFlatRun MakeFlatRun(const RunRange<RunPosition>& range) {
  if (range.begin.array != range.end.array) throw ApplesAndOrangesException(kBaseUndoRunSource, 494);
  GlyphAdjustmentsFlatRun flat;
  // Two positions without an array pass the check above and give an empty flat run.
  if (!range.begin.array) return flat;
  auto& runs = const_cast<GlyphAdjustmentsRun&>(static_cast<const GlyphAdjustmentsRun&>(*range.begin.array));
  FlatCopyRange(flat, runs, range.begin, range.end);
  return flat;
}

void ReplaceAllFromFlatRun(GlyphAdjustmentsRun& runs, const GlyphAdjustmentsFlatRun& flat) {
  if (runs.TotalLength() > 0) runs.DeleteRange(runs.PositionAt(0), runs.PositionAt(runs.TotalLength()), false);
  for (std::int32_t i = 0; i < flat.data.Length(); ++i)
    runs.InsertRun(runs.PositionAt(runs.TotalLength()), Clone(runs, flat.data[i]), flat.lengths[i]);
}

// A negative position drops that many leading units: at -3 with lengths 2 and 4, the first run
// vanishes and 3 units of the second land at 0. A flat run reaching past the end lengthens the
// array: 4 units at 3 in a total of 5 delete 2 and insert 4, giving 7.
void OverwriteFromFlatRun(GlyphAdjustmentsRun& runs, std::int32_t position, const GlyphAdjustmentsFlatRun& flat) {
  std::int32_t skip = position < 0 ? -position : 0;
  std::int32_t pos = std::clamp(std::max(position, 0), 0, runs.TotalLength());
  for (std::int32_t i = 0; i < flat.data.Length() && i < flat.lengths.Length(); ++i) {
    std::int32_t h = flat.lengths[i];
    if (skip > 0) {
      const std::int32_t length = h;
      h = std::max(0, h - skip);
      skip -= length;
    }
    if (h <= 0) continue;
    const std::int32_t end = std::min(pos + h, runs.TotalLength());
    runs.DeleteRange(runs.PositionAt(pos), runs.PositionAt(end), false);
    runs.InsertRun(runs.PositionAt(pos), Clone(runs, flat.data[i]), h);
    pos = std::min(pos + h, runs.TotalLength());
  }
}

// Inserts rather than replaces: room is made first, then overwritten, so the records that stood at
// the position move behind the new ones.
void ApplyFlatRun(GlyphAdjustmentsRun& runs, std::int32_t position, const GlyphAdjustmentsFlatRun& flat) {
  if (runs.TotalLength() == 0 && position == 0) {
    ReplaceAllFromFlatRun(runs, flat);
    return;
  }
  if (flat.data.Length() > 0) {
    std::int32_t d = 0;
    for (std::int32_t i = 0; i < flat.lengths.Length(); ++i) d += flat.lengths[i];
    // Units before position 0 are dropped by the overwrite, so no room is made for them.
    if (position < 0) d += position;
    if (d > 0) {
      const std::int32_t at = std::clamp(position, 0, runs.TotalLength());
      if (runs.TotalLength() == 0) {
        // An empty array has no run to stretch, so the first record stands in at full length until
        // the overwrite below.
        runs.InsertRun(runs.PositionAt(at), Clone(runs, flat.data[0]), d);
      } else {
        RunPosition p = runs.PositionAt(at);
        runs.InsertLength(p, d);
      }
    }
  }
  OverwriteFromFlatRun(runs, position, flat);
}

}  // namespace TXK

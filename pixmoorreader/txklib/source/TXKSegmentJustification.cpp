// Full justification of a line while its segment strike is built: the
// priority passes over the boxes' moji-kumi capacities, then the Roman
// step that spreads the rest in equal parts over the line's glyphs and
// TCY groups.
#include "TXKSegmentJustification.h"

#include <algorithm>
#include <cmath>

#include "TXKComposerBox.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKParagraphBox.h"
#include "TXKSegmentStrike.h"
#include "TXKTCYBox.h"

namespace TXK {

namespace {

bool Near0(Real v) { return std::fabs(v) <= kRealTolerance; }
// |a| exceeds |b| by more than the tolerance.
bool Exceeds(Real a, Real b) { return std::fabs(a) - std::fabs(b) > kRealTolerance; }

// Whether the box ends exactly where its paragraph ends, on the paragraph
// break.
bool EndsParagraph(const ParagraphBox& box) {
  if (!box.GetPosition()->GetModel()) return false;
  TextModelIterator at = *box.GetPosition();
  const std::int32_t length = at.TextLength();
  if (length <= 0) return false;
  at.SetPosition(std::clamp(box.start, 0, length - 1));
  return at.ParagraphBounds().end == box.end;
}

}  // namespace

void GlyphRangeFullJustificationAdjuster::Apply(const Real& amount, UndoRun<GlyphAdjustments>& adjustments) {
  const std::int32_t end = std::min(end_, adjustments.TotalLength());
  for (std::int32_t glyph = std::max(first_, 0); glyph < end; ++glyph) {
    const GlyphAdjustments* data = adjustments.DataAt(adjustments.RunIndexAt(glyph));
    AutoPtr<GlyphAdjustments> record(new GlyphAdjustments(data ? *data : GlyphAdjustments()));
    record->backFixed += amount;
    // A one-glyph run of the new record replaces what was there.
    adjustments.DeleteRange(adjustments.PositionAt(glyph), adjustments.PositionAt(glyph + 1), false);
    adjustments.InsertRun(adjustments.PositionAt(glyph), AutoPtr<BaseUndoRunData>(record), 1);
  }
}

void TCYBoxFullJustificationAdjuster::Apply(const Real& amount, UndoRun<GlyphAdjustments>&) {
  if (box_) box_->SetJustificationExtra(amount);
}

Real SegmentStrike::BoxCapacity(const Array<AutoPtr<ParagraphBox>>& boxes, Real amount, std::int32_t level) {
  const std::int32_t n = boxes.Length();
  Real capacity = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const ParagraphBox* box = boxes[i].Get();
    if (!box) continue;
    const JustificationCapacity c = box->GetJustificationCapacity(i == 0, i + 1 == n, level);
    capacity += amount < -kRealTolerance ? c.shrink : c.stretch;
  }
  return capacity;
}

void SegmentStrike::GiveToBoxes(GlyphRunBuffer& glyphRun, const Array<AutoPtr<ParagraphBox>>& boxes, Real amount,
                                Real capacity, std::int32_t level) {
  const std::int32_t n = boxes.Length();
  if (n == 0 || Near0(capacity)) return;
  const Real toGive = Exceeds(amount, capacity) ? capacity : amount;
  const Real ratio = toGive / capacity;
  const std::int32_t firstIndex = boxes[0]->start;
  Real still = toGive;
  for (std::int32_t i = 0; i < n && !Near0(still); ++i) {
    const ParagraphBox* box = boxes[i].Get();
    if (!box) continue;
    const bool isFirst = i == 0;
    const bool isLast = i + 1 == n;
    const JustificationCapacity c = box->GetJustificationCapacity(isFirst, isLast, level);
    const Real share =
        amount < -kRealTolerance ? std::max(c.shrink * ratio, still) : std::min(c.stretch * ratio, still);
    box->ApplyJustification(glyphRun, firstIndex, share, ratio, isFirst, isLast, level);
    still -= share;
  }
}

void SegmentStrike::DistributeOverBoxes(GlyphRunBuffer& glyphRun, const Array<AutoPtr<ParagraphBox>>& boxes,
                                        Real& remaining) {
  const Real total = remaining;
  Real applied = 0;
  const auto pass = [&](std::int32_t level) {
    const Real request = total - applied;
    const Real capacity = BoxCapacity(boxes, request, level);
    GiveToBoxes(glyphRun, boxes, request, capacity, level);
    applied += Exceeds(capacity, request) ? request : capacity;
  };
  for (std::int32_t level = 1; level <= 9; ++level) {
    if (std::fabs(applied - total) <= kRealTolerance) break;
    pass(level);
  }
  if (Exceeds(total, applied)) pass(0);
  remaining = total - applied;
}

void SegmentStrike::JustifyGlyphs(GlyphRunBuffer& glyphRun, const Array<AutoPtr<ParagraphBox>>& boxes,
                                  Real& remaining) {
  const std::int32_t n = boxes.Length();
  if (n == 0) return;
  // The composer starts its width totals again after a box that ends in a
  // tab: only the boxes after the last such box take part.
  std::int32_t lastTab = -1;
  for (std::int32_t i = 0; i < n; ++i)
    if (boxes[i] && boxes[i]->endsInTab) lastTab = i;
  if (lastTab == n - 1) return;

  RomanFullJustificationHelpers helpers;
  for (std::int32_t i = lastTab + 1; i < n; ++i) {
    const AutoPtr<ParagraphBox>& handle = boxes[i];
    if (!handle) continue;
    const ParagraphBox& box = *handle;
    const bool isLast = i + 1 == n;
    if (box.CanSplit()) {
      const std::int32_t start = box.start - FirstCharacterIndexInSegment();
      std::int32_t end = box.end - FirstCharacterIndexInSegment();
      if (box.inclusive && end == start) ++end;
      const std::pair<GlyphPosition, GlyphPosition> glyphs = mapping_.InputRangeToOutput(start, end, 0);
      const std::int32_t first = glyphs.first.Normalized();
      std::int32_t last = glyphs.second.Normalized();
      // Neither the paragraph break glyph nor the space after the line's
      // last glyph is widened.
      if (EndsParagraph(box)) --last;
      if (isLast) --last;
      // A box of one glyph can lose more glyphs than it has: an empty range
      // then, never a negative count that would shrink every other share.
      last = std::max(last, first);
      helpers.Append(AutoPtr<RomanFullJustificationHelper>(new GlyphRangeFullJustificationAdjuster(first, last)));
    } else if (!isLast) {
      const AutoPtr<TCYBox> tcy = AutoPtr<TCYBox>::DynamicCastFrom(handle);
      if (tcy) helpers.Append(AutoPtr<RomanFullJustificationHelper>(new TCYBoxFullJustificationAdjuster(tcy)));
    }
  }

  std::int32_t opportunities = 0;
  for (std::int32_t i = 0; i < helpers.Length(); ++i) opportunities += helpers[i]->GetOpportunityCount();
  if (opportunities <= 0) return;
  const Real amount = remaining / static_cast<Real>(opportunities);
  for (std::int32_t i = 0; i < helpers.Length(); ++i) helpers[i]->Apply(amount, glyphRun.SecondRun());
  remaining = 0;
}

}  // namespace TXK

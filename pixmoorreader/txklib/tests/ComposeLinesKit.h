// A paragraph's boxes composed into lines in one frame cell, and a cell of
// fixed width for it.
#pragma once

#include "ComposerTestBoxes.h"

#include "TXKArray.h"
#include "TXKCallbacks.h"
#include "TXKComposer.h"
#include "TXKComposerCell.h"

namespace composertest {

// A frame column of fixed width: every band from the top down to its height
// is free over the whole width, whatever the band's height.
class FixedWidthCell : public RectCell {
public:
  FixedWidthCell(Real width, Real height) : RectCell(width, height), width_(width), height_(height) {}
  void LineRanges(TXK::CellRanges& ranges, const TXK::CellBand& band) const override {
    ranges.RemoveAll();
    if (band.top < -TXK::kRealTolerance || band.top - height_ > TXK::kRealTolerance)
      return;
    ranges.Append(Range(0, width_));
  }

private:
  Real width_, height_;
};

// The composer's best breaks of the boxes in the one cell, with no line
// adjustments and no limit; false when the composer finds none.
inline bool ComposeInCell(const TXK::ComposerBoxList& boxes, const TXK::ComposerCell& cell,
                          TXK::Array<TXK::ComposedSegment>& lines) {
  TXK::ComposerCellList cells{0, 8};
  cells.Append(&cell);
  TXK::Composer composer;
  composer.BeginItems(&cells, 0, cells.Length(), 0, true);
  composer.SetEndOfParagraphBox(boxes);
  float best = TXK::kNeverBreak, limit = TXK::kNeverBreak;
  TXK::AlwaysContinueCallback callback;
  return composer.TakeBestBreaks(false, TXK::ComposerLineAdjustments(), lines, best, limit, callback);
}

}  // namespace composertest

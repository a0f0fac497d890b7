// Where the composer's next line goes: which cell of the frame, and how far
// down it along the block direction; with the step to the next line
// position at which a line of a given width fits.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKComposerCell.h"
#include "TXKTypes.h"

namespace TXK {

using ComposerCellList = Array<const ComposerCell*>;

struct ComposerCellPosition {
  const ComposerCellList* cells = nullptr;
  std::int32_t index = 0;
  Real offset = 0;
  // The low byte is 1 after a step to the next cell, 0 after an in-cell step.
  std::int32_t extra = 0;

  std::int32_t Count() const { return cells ? cells->Length() : 0; }
  bool IsPastLastCell() const { return index >= Count(); }
  const ComposerCell* Cell() const { return IsPastLastCell() || index < 0 ? nullptr : (*cells)[index]; }
  // Past the last cell, or down to the row height of a last area cell.
  bool IsAtEnd() const;
  bool IsBefore(const ComposerCellPosition& other) const;
  // The next line position from this one at which a range at least
  // minimumWidth wide is free; cost grows by what skipping space costs.
  void AdvanceToFittingLine(ComposerCellPosition& result, Real lineExtent, Real fullExtent, Real step, bool useFull,
                            std::int32_t recentre, Real& cost, Fixed minimumWidth) const;
};

}  // namespace TXK

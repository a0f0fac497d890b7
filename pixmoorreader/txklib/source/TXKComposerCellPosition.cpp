/*
 * Tracks where the next line starts, as a cell index plus a depth in that cell, and prices the
 * space skipped on the way there. The advance copies this position into the result, moves the copy
 * on by a cell or by line steps, then runs the end test on the moved copy to weight the cost. The
 * end test and the ordering both treat depths within kRealTolerance as equal.
 */
#include "TXKComposerCellPosition.h"

#include "TXKCallbacks.h"

namespace TXK {

bool ComposerCellPosition::IsAtEnd() const {
  if (IsPastLastCell()) return true;
  if (index != Count() - 1) return false;
  const ComposerCell* cell = Cell();
  return cell->FrameKind() == 1 && !(offset - cell->RowHeight() < -kRealTolerance);
}

bool ComposerCellPosition::IsBefore(const ComposerCellPosition& other) const {
  if (IsAtEnd()) return false;
  if (index != other.index) return index < other.index;
  // Offsets within the tolerance tie, so neither position is before the other.
  return offset - other.offset < -kRealTolerance;
}

void ComposerCellPosition::AdvanceToFittingLine(ComposerCellPosition& result, Real lineExtent, Real fullExtent,
                                                Real step, bool useFull, std::int32_t recentre, Real& cost,
                                                Fixed minimumWidth) const {
  Real added = 0;
  const ComposerCell* cell = Cell();
  const std::int32_t kind = cell ? cell->FrameKind() : -1;
  if (kind == 2) {
    result = *this;
    result.index = index + 1;
    result.offset = 0;
    result.extra = (extra & ~0xFF) | 1;
    added = cost;
  } else {
    result = *this;
    result.extra = 0;
    if (recentre == 1) Recentre(result.offset, step, fullExtent, lineExtent, useFull);
    if (kind == 1) {
      CellRanges ranges;
      for (;;) {
        const Real h = cell->RowHeight();
        if (!(result.offset - h < -kRealTolerance)) break;
        const Real y = result.offset > 0.01f ? result.offset : 0.01f;
        cell->LineRanges(ranges, CellBand{y, y, true});
        bool fits = false;
        for (std::int32_t i = 0; i < ranges.Length() && !fits; ++i)
          fits = static_cast<std::int64_t>(ranges[i].maximum) - ranges[i].minimum >= minimumWidth;
        if (fits) break;
        // A step that does not move down would never find room (line
        // metrics come from stored data): the cell counts as full.
        if (!(result.offset + step > result.offset)) {
          result.offset = h;
          break;
        }
        result.offset += step;
        added += cost * 0.5f;
      }
    }
  }
  // Each skipped step adds half the incoming cost: 10 after two steps gains 10 and becomes 20. If
  // the result is at the end, the gain is tripled to 30, giving 40.
  if (result.IsAtEnd()) added *= 3;
  cost += added;
}

}  // namespace TXK

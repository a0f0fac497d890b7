// One row or column of a frame's cells in the strike tree: the frame strike
// keeps one per first cell index, each of those one per second cell index,
// under which the line strikes of that cell hang.
#pragma once

#include <cstdint>

#include "TXKGroupCharacterStrike.h"

namespace TXK {

class TextCell;

class RowColStrike : public BoxSelectGroupCharacterStrike {
public:
  RowColStrike() = default;
  // kind: the group's search kind (1 along x, 2 along y).
  RowColStrike(StrikeCursor parentCursor, const TransformInParent& transform, const Rectangle<Real>& bounds,
               std::int32_t kind, std::int32_t index);
  RowColStrike(const RowColStrike& other) = default;
  ~RowColStrike() override {}

  // "RowColIndex", then the group.
  void Stream(TXK::Stream& stream) override;
  const char* Tag(std::int32_t version) const override { return kRowColStrikeTag.For(version); }
  AutoPtr<VirtualStrike> Clone() const override;
  void Accept(VirtualStrikeOutlinePlayer& player) override;

  // The child for the cell's second index, made (at the cell's bounds) and
  // inserted in index order when there is none; place is where this strike
  // sits. The answer is the child's tree position.
  ForestIterator FindOrAddCellStrike(const StrikeCursor& place, const TextCell& cell);
  ForestIterator FindOrAddCellStrike(const StrikeCursor& place, std::int32_t index, const Rectangle<Real>& bounds);

  std::int32_t RowColIndex() const { return rowColIndex_; }

private:
  std::int32_t rowColIndex_ = 0;
};

}  // namespace TXK

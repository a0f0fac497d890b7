#include "TXKRowColStrike.h"

#include "TXKStream.h"
#include "TXKTextCell.h"
#include "TXKValueTypes.h"

namespace TXK {

RowColStrike::RowColStrike(StrikeCursor parentCursor, const TransformInParent& transform, const Rectangle<Real>& bounds,
                           std::int32_t kind, std::int32_t index)
    : BoxSelectGroupCharacterStrike(parentCursor, transform, bounds, kind), rowColIndex_(index) {}

void RowColStrike::Stream(TXK::Stream& stream) {
  const StreamKey key{"RowColIndex", 10, 2};
  if (IsStreamVersion3OrLater(stream))
    stream.StreamIntegerWithDefault(&rowColIndex_, key, 0);
  else
    stream.StreamInteger(&rowColIndex_, key);
  GroupStrike::Stream(stream);
}

AutoPtr<VirtualStrike> RowColStrike::Clone() const { return AutoPtr<VirtualStrike>(new RowColStrike(*this)); }

void RowColStrike::Accept(VirtualStrikeOutlinePlayer& player) {
  player.VisitRowColumn(*this, 0);
  VisitChildren(player);
  player.VisitRowColumn(*this, 1);
}

ForestIterator RowColStrike::FindOrAddCellStrike(const StrikeCursor& place, const TextCell& cell) {
  Rectangle<Real> bounds{};
  cell.CellBounds(bounds);
  return FindOrAddCellStrike(place, cell.innerIndex, bounds);
}

ForestIterator RowColStrike::FindOrAddCellStrike(const StrikeCursor& place, std::int32_t index,
                                                 const Rectangle<Real>& bounds) {
  StrikeList::NodeBase* n = children_.First();
  for (; n != children_.Sentinel(); n = n->next) {
    const AutoPtr<RowColStrike> child = AutoPtrCast<RowColStrike>(StrikeList::Value(n));
    if (child && child->rowColIndex_ >= index) break;
  }
  const auto* found = n != children_.Sentinel() ? dynamic_cast<RowColStrike*>(StrikeList::Value(n).Get()) : nullptr;
  if (found == nullptr || found->rowColIndex_ > index) {
    const TransformInParent transform(Point<Real>{bounds.left, bounds.top}, 0);
    const Rectangle<Real> local{0, bounds.bottom - bounds.top, 0, bounds.right - bounds.left};
    n = children_.InsertBefore(n, AutoPtr<VirtualStrike>(new RowColStrike(place, transform, local, 2, index)));
  }
  return ForestIterator(place, StrikeCursor{&children_, n, 0});
}

}  // namespace TXK

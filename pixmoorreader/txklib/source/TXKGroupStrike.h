// A strike that owns an ordered list of child strikes, and the factory that
// makes strikes from their stream class tags.
#pragma once

#include <cstdint>
#include <string>

#include "TXKCallbacks.h"
#include "TXKFactory.h"
#include "TXKVirtualStrike.h"

namespace TXK {

// Makes a new, empty strike of the class a stream tag names (short or long
// form, whatever the stream's version). Slots: destructor, creates-by-tag
// (true), Create and CreateCopy (both empty: no class to guess), create by
// tag. The engine's eight classes are tried in the stored format's order
// (glyph, path-select group, box-select group, line, segment, row or
// column, frame, group glyph), each tag compared exactly; an unknown tag
// raises ParsingException "TXKStrikeFactory" 94 (TXKStrikeFactory.cpp).
class StrikeFactory : public TaggedFactory<MStreamable> {
public:
  using Maker = AutoPtr<VirtualStrike> (*)();
  StrikeFactory() = default;
  AutoPtr<MStreamable> CreateFromStreamTag(const std::u16string& tag) override;

  // Tests add strike classes of their own, tried after the engine's.
  static void AddKind(const StrikeTag& tag, Maker make);
};

// Where FindChild stopped: the list, the child's node and the left edge of
// its bounds in the group (the list's first node and 0 when no child).
struct ChildHit {
  StrikeList* list = nullptr;
  StrikeList::NodeBase* node = nullptr;
  Real left = 0;
};

class GroupStrike : public VirtualStrike {
public:
  GroupStrike() = default;
  GroupStrike(StrikeCursor parentCursor, const TransformInParent& transform, const Rectangle<Real>& bounds,
              std::int32_t procession);
  // The children are cloned in order.
  GroupStrike(const GroupStrike& other);
  ~GroupStrike() override;

  void Stream(TXK::Stream& stream) override;
  bool IsEquivalent(const VirtualStrike& other) const override;
  void SetCursors(const StrikeCursor& parentCursor, const StrikeCursor& ownCursor) override;
  bool Intersects(Real top, Real bottom, Real left, Real right) const override;
  void AppendBounds(StrikeRectangles& rectangles, std::int32_t kind) const override;
  std::int32_t ChildCount() const override { return children_.Size(); }
  const StrikeList& ConstChildren() const override { return children_; }
  StrikeList& Children() override { return children_; }
  void Accept(VirtualStrikeOutlinePlayer& player) override;
  // Slot 23: the children's hit test for the children the matcher takes,
  // the rectangle given in the parent's coordinates.
  virtual bool IntersectsMatching(const Rectangle<Real>& rectangle, ChildMatcher& matcher) const;

  void VisitChildren(VirtualStrikeOutlinePlayer& player);
  // Walks the children by the group's search kind (its procession): 0 the
  // first child the point hits; 1 stops before the first child starting
  // right of x, 2 below y, 3 ending left of x; other kinds take the first.
  ChildHit FindChild(const Point<Real>& point, ChildMatcher& matcher);

  std::int32_t Procession() const { return procession_; }
  void SetProcession(std::int32_t procession) { procession_ = procession; }

protected:
  StrikeList children_;
  std::int32_t procession_ = 0;
};

}  // namespace TXK

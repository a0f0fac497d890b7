// Iterator over the forest of rendered strikes: a parent cursor (the node
// whose child list is walked) and the current cursor.
#pragma once

#include <cstdint>

#include "TXKVirtualStrike.h"

namespace TXK {

class ForestIterator {
public:
  using Node = StrikeList::NodeBase;

  ForestIterator() = default;
  ForestIterator(const StrikeCursor& parent, const StrikeCursor& current) : parent_(parent), current_(current) {}
  ForestIterator(const ForestIterator&) = default;
  ForestIterator& operator=(const ForestIterator&) = default;

  void Init(StrikeList* parentList, Node* parentNode, std::int32_t parentIndex, StrikeList* list, Node* node,
            std::int32_t index);
  void Clear();
  void CopyFrom(const ForestIterator& other);

  bool IsValid() const { return current_.list != nullptr; }
  bool HasParent() const { return parent_.list != nullptr; }
  bool AtEnd() const { return current_.node == current_.list->Sentinel(); }
  bool NotAtEnd() const { return !AtEnd(); }
  bool AtFirst() const { return current_.node == current_.list->First(); }
  bool AtLast() const { return current_.node == current_.list->Last(); }
  bool CurrentHasChildren() const;
  bool operator==(const ForestIterator& other) const;
  bool operator!=(const ForestIterator& other) const { return !(*this == other); }

  AutoPtr<VirtualStrike>* Current() const { return &StrikeList::Value(current_.node); }
  const StrikeCursor& CurrentCursor() const { return current_; }
  const StrikeCursor& ParentCursor() const { return parent_; }
  std::int32_t CurrentPosition() const;

  // -1: previous node; any other value: next node (either may be the end).
  void StepSibling(std::int32_t direction);
  void ToEnd() { current_.node = current_.list->Sentinel(); }
  // Throws TXK::BoundaryException at the top level.
  void Ascend();
  void DescendFirst();
  void DescendLast();
  // Climbs until a neighbour in the direction exists, never leaving the
  // limit's subtree; returns the levels climbed. Without one, ends at the
  // end position.
  std::int32_t ClimbToSibling(std::int32_t direction, const ForestIterator& limit);
  bool NextAtSameDepth(const ForestIterator& limit);
  bool PreviousAtSameDepth(const ForestIterator& limit);
  bool NextLeaf(const ForestIterator& limit);
  bool PreviousLeaf(const ForestIterator& limit);

  void Insert(const AutoPtr<VirtualStrike>& strike);
  void RemoveCurrent();
  void PruneEmptyAncestors(const ForestIterator& limit);

private:
  // Whether two cursors hold the same strike (their handles share a counter).
  static bool SameElement(const StrikeCursor& a, const StrikeCursor& b);
  bool EmptyListEnd() const { return AtEnd() && current_.list->Size() == 0; }

  StrikeCursor parent_;
  StrikeCursor current_;
};

}  // namespace TXK

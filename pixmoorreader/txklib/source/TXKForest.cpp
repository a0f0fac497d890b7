#include "TXKForest.h"

#include "TXKException.h"

namespace TXK {

void ForestIterator::Init(StrikeList* parentList, Node* parentNode, std::int32_t parentIndex, StrikeList* list,
                          Node* node, std::int32_t index) {
  parent_ = {parentList, parentNode, parentIndex};
  current_ = {list, node, index};
}

void ForestIterator::Clear() {
  parent_ = StrikeCursor{};
  current_ = StrikeCursor{};
}

void ForestIterator::CopyFrom(const ForestIterator& other) {
  parent_.list = other.parent_.list;
  parent_.node = other.parent_.node;
  current_.list = other.current_.list;
  current_.node = other.current_.node;
}

bool ForestIterator::CurrentHasChildren() const {
  if (AtEnd()) return false;
  const AutoPtr<VirtualStrike>& strike = *Current();
  return strike && strike->ChildCount() > 0;
}

bool ForestIterator::operator==(const ForestIterator& other) const {
  if (!current_.list && !other.current_.list) return true;
  return current_.list == other.current_.list && current_.node == other.current_.node;
}

std::int32_t ForestIterator::CurrentPosition() const {
  std::int32_t steps = 0;
  for (const Node* n = current_.node; n != current_.list->Sentinel(); n = n->previous) ++steps;
  return steps;
}

bool ForestIterator::SameElement(const StrikeCursor& a, const StrikeCursor& b) {
  if (!a.list || !b.list || a.node == a.list->Sentinel() || b.node == b.list->Sentinel()) return false;
  return StrikeList::Value(a.node).SharesCounterWith(StrikeList::Value(b.node));
}

void ForestIterator::StepSibling(std::int32_t direction) {
  current_.node = direction == -1 ? current_.node->previous : current_.node->next;
}

void ForestIterator::Ascend() {
  if (!HasParent()) throw BoundaryException("txklib/source/TXKForest", 488);
  current_ = parent_;
  parent_ = StrikeCursor{};
  StrikeList::Value(current_.node)->ParentCursor(parent_);
}

void ForestIterator::DescendFirst() {
  parent_ = current_;
  current_.list = StrikeList::Value(parent_.node)->ChildList();
  current_.node = current_.list->First();
  current_.index = 0;
}

void ForestIterator::DescendLast() {
  parent_ = current_;
  current_.list = StrikeList::Value(parent_.node)->ChildList();
  current_.node = current_.list->Last();
  current_.index = 0;
}

std::int32_t ForestIterator::ClimbToSibling(std::int32_t direction, const ForestIterator& limit) {
  std::int32_t levels = 0;
  while (HasParent()) {
    if (limit.IsValid() && SameElement(limit.current_, parent_)) break;
    Ascend();
    ++levels;
    Node* neighbour = direction > 0 ? current_.node->next : current_.node->previous;
    if (neighbour != current_.list->Sentinel()) {
      current_.node = neighbour;
      return levels;
    }
  }
  ToEnd();
  return levels;
}

// Coming back down, an empty child list ends the descent: its end position
// holds no strike to descend from.
bool ForestIterator::NextAtSameDepth(const ForestIterator& limit) {
  if (!AtEnd()) {
    StepSibling(+1);
    if (!AtEnd()) return true;
  }
  ForestIterator climber(*this);
  const std::int32_t levels = climber.ClimbToSibling(+1, limit);
  if (climber.AtEnd()) return false;
  *this = climber;
  for (std::int32_t i = 0; i < levels && NotAtEnd(); ++i) DescendFirst();
  return true;
}

bool ForestIterator::PreviousAtSameDepth(const ForestIterator& limit) {
  StepSibling(-1);
  if (!AtEnd()) return true;
  ForestIterator climber(*this);
  const std::int32_t levels = climber.ClimbToSibling(-1, limit);
  if (climber.AtEnd()) return false;
  *this = climber;
  for (std::int32_t i = 0; i < levels && NotAtEnd(); ++i) DescendLast();
  return true;
}

bool ForestIterator::NextLeaf(const ForestIterator& limit) {
  if (!AtEnd()) StepSibling(+1);
  if (AtEnd()) {
    ForestIterator climber(*this);
    const std::int32_t levels = climber.ClimbToSibling(+1, limit);
    if (climber.AtEnd()) return false;
    *this = climber;
    for (std::int32_t i = 0; i < levels && CurrentHasChildren(); ++i) DescendFirst();
  }
  while (NotAtEnd() && CurrentHasChildren()) DescendFirst();
  return true;
}

bool ForestIterator::PreviousLeaf(const ForestIterator& limit) {
  StepSibling(-1);
  if (AtEnd()) {
    ForestIterator climber(*this);
    const std::int32_t levels = climber.ClimbToSibling(-1, limit);
    if (climber.AtEnd()) return false;
    *this = climber;
    for (std::int32_t i = 0; i < levels && CurrentHasChildren(); ++i) DescendLast();
  }
  while (NotAtEnd() && CurrentHasChildren()) DescendLast();
  return true;
}

void ForestIterator::Insert(const AutoPtr<VirtualStrike>& strike) {
  // The strike may be held only by the list that changes here: keep a count.
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the count is the point
  AutoPtr<VirtualStrike> held(strike);
  if (held) held->SetParentCursor(parent_.list, parent_.node, parent_.index);
  current_.node = current_.list->InsertBefore(current_.node, held);
}

void ForestIterator::RemoveCurrent() { current_.node = current_.list->Remove(current_.node); }

// At the top level there is nothing left to prune.
void ForestIterator::PruneEmptyAncestors(const ForestIterator& limit) {
  while (EmptyListEnd() && HasParent()) {
    Ascend();
    if (limit.IsValid() && SameElement(limit.current_, current_)) return;
    RemoveCurrent();
  }
}

}  // namespace TXK

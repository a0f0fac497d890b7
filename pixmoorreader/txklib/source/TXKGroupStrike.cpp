/*
 * Gives a strike an ordered list of children and carries out its work by walking that list and
 * calling the children's own virtual methods, so nested groups recurse. The list may hold empty
 * handles, which the walks pass over without losing their place. Hit tests first turn the parent's
 * coordinates into the group's own. The procession value decides both how FindChild searches and
 * whether AppendBounds unites its rectangles.
 */
#include "TXKGroupStrike.h"

#include "TXKException.h"
#include "TXKStream.h"

namespace TXK {

namespace {

void Merge(Rectangle<Real>& into, const Rectangle<Real>& r) {
  if (r.top < into.top) into.top = r.top;
  if (r.left < into.left) into.left = r.left;
  if (r.bottom > into.bottom) into.bottom = r.bottom;
  if (r.right > into.right) into.right = r.right;
}

}  // namespace

// --- Group -----------------------------------------------------------------

GroupStrike::GroupStrike(StrikeCursor parentCursor, const TransformInParent& transform, const Rectangle<Real>& bounds,
                         std::int32_t procession)
    : VirtualStrike(parentCursor, transform, bounds), procession_(procession) {}

GroupStrike::GroupStrike(const GroupStrike& other) : VirtualStrike(other), procession_(other.procession_) {
  // An empty handle is copied as an empty handle, so the copy keeps the child count and order. No
  // cursors are set for the clones here; SetCursors does that.
  for (const StrikeList::NodeBase* n = other.children_.First(); n != other.children_.Sentinel(); n = n->next) {
    const AutoPtr<VirtualStrike>& child = StrikeList::Value(n);
    children_.Append(child ? child->Clone() : AutoPtr<VirtualStrike>());
  }
}

GroupStrike::~GroupStrike() { children_.Clear(); }

void GroupStrike::Stream(TXK::Stream& stream) {
  VirtualStrike::Stream(stream);
  const StreamKey procession{"ChildProcession", 5, 2};
  // Mode 2 leaves the procession out. Where optional keys are exchanged the default passed is 1,
  // although a group built in code starts at 0.
  if (stream.mode != 2) {
    if (stream.ExchangesOptionalKeys())
      stream.StreamIntegerWithDefault(&procession_, procession, 1);
    else
      stream.StreamInteger(&procession_, procession);
  }
  const ObjectFactory factory(new StrikeFactory());
  stream.StreamStrikeList(children_, StreamKey{"Children", 6, 2}, factory);
}

bool GroupStrike::IsEquivalent(const VirtualStrike& other) const {
  if (!VirtualStrike::IsEquivalent(other)) return false;
  const auto* group = dynamic_cast<const GroupStrike*>(&other);
  // Equal child counts let the loop below test only its own sentinel, since both lists run out at
  // the same step.
  if (group == nullptr || group->procession_ != procession_ || group->ChildCount() != ChildCount()) return false;
  try {
    const StrikeList::NodeBase* mine = children_.First();
    const StrikeList::NodeBase* theirs = group->children_.First();
    for (; mine != children_.Sentinel(); mine = mine->next, theirs = theirs->next) {
      const AutoPtr<VirtualStrike>& a = StrikeList::Value(mine);
      const AutoPtr<VirtualStrike>& b = StrikeList::Value(theirs);
      if (!a || !b) {
        if (a || b) return false;
        continue;
      }
      if (!a->IsEquivalent(*b)) return false;
    }
  } catch (...) {
    // An exception while comparing counts as a difference and does not reach the caller.
    return false;
  }
  return true;
}

void GroupStrike::SetCursors(const StrikeCursor& parentCursor, const StrikeCursor& ownCursor) {
  SetParentCursor(parentCursor.list, parentCursor.node, parentCursor.index);
  for (StrikeList::NodeBase* n = children_.First(); n != children_.Sentinel(); n = n->next) {
    const AutoPtr<VirtualStrike>& child = StrikeList::Value(n);
    // The child's parent cursor is this group's own place; its own cursor names the node holding
    // it in this list. A nested group passes its place on in the same way.
    if (child) child->SetCursors(ownCursor, StrikeCursor{&children_, n, 0});
  }
}

bool GroupStrike::Intersects(Real top, Real bottom, Real left, Real right) const {
  AlwaysMatcher always;
  return IntersectsMatching(Rectangle<Real>{top, bottom, left, right}, always);
}

bool GroupStrike::IntersectsMatching(const Rectangle<Real>& rectangle, ChildMatcher& matcher) const {
  Rectangle<Real> local = rectangle;
  // Children test rectangles in this group's coordinates, so one conversion serves the whole loop.
  // The group's own bounds are not consulted, and a group without a matching child answers false.
  ParentRectToLocal(local);
  bool answer = false;
  for (const StrikeList::NodeBase* n = children_.First(); n != children_.Sentinel(); n = n->next) {
    const AutoPtr<VirtualStrike>& child = StrikeList::Value(n);
    if (!child || !matcher.Matches(child)) continue;
    if (child->Intersects(local.top, local.bottom, local.left, local.right)) {
      answer = true;
      break;
    }
  }
  return answer;
}

void GroupStrike::AppendBounds(StrikeRectangles& rectangles, std::int32_t kind) const {
  for (const StrikeList::NodeBase* n = children_.First(); n != children_.Sentinel(); n = n->next) {
    const AutoPtr<VirtualStrike>& child = StrikeList::Value(n);
    if (!child) continue;
    child->AppendBounds(rectangles, kind);
    // The array is folded after each child, including rectangles the caller left in it. Top 0,
    // bottom 10 united with top 10, bottom 25 gives top 0, bottom 25. With procession 0 the
    // rectangles stay separate.
    if (procession_ != 0 && rectangles.Length() > 1) {
      Rectangle<Real> merged = rectangles[0];
      for (std::int32_t i = 1; i < rectangles.Length(); ++i) Merge(merged, rectangles[i]);
      rectangles.Resize(1);
      rectangles[0] = merged;
    }
  }
}

void GroupStrike::Accept(VirtualStrikeOutlinePlayer& player) {
  player.VisitGroup(*this, 0);
  VisitChildren(player);
  player.VisitGroup(*this, 1);
}

void GroupStrike::VisitChildren(VirtualStrikeOutlinePlayer& player) {
  for (StrikeList::NodeBase* n = children_.First(); n != children_.Sentinel(); n = n->next) {
    const AutoPtr<VirtualStrike>& child = StrikeList::Value(n);
    if (child) child->Accept(player);
  }
}

ChildHit GroupStrike::FindChild(const Point<Real>& point, ChildMatcher& matcher) {
  ChildHit hit{&children_, children_.First(), 0};
  for (StrikeList::NodeBase* n = children_.First(); n != children_.Sentinel(); n = n->next) {
    const AutoPtr<VirtualStrike>& child = StrikeList::Value(n);
    if (!child || !matcher.Matches(child)) continue;
    const Rectangle<Real> b = child->BoundsInParent();
    // The walk stops before hit is updated, so the last matching child that passed is the answer.
    // For kind 1 with left edges 0, 50, 100 and x at 60, the child at 100 stops it and the one at
    // 50 is returned.
    if ((procession_ == 1 && b.left - point.x > kRealTolerance) ||
        (procession_ == 2 && b.top - point.y > kRealTolerance) ||
        (procession_ == 3 && point.x - b.right > kRealTolerance))
      break;
    // Stored before the hit test, so for kind 0 a point that hits no child still gets the last
    // matching child.
    hit = {&children_, n, b.left};
    if (procession_ == 0) {
      if (child->Intersects(point.y, point.y, point.x, point.x)) break;
      continue;
    }
    if (procession_ < 0 || procession_ > 3) break;
  }
  return hit;
}

}  // namespace TXK

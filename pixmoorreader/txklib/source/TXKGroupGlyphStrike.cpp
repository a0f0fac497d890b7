/*
 * Answers glyph queries for strikes that hold other strikes, by finding the child that holds a
 * glyph index and asking it with the index made local. Range queries and lookups of one glyph go
 * through GlyphRangeCursor, while the remaining searches take off the counts child by child.
 * Ranges here are inclusive at both ends, and each end has a fraction within its glyph. The text
 * cursor is handed on to the children as it came, and this code never moves it itself.
 */
#include "TXKGroupGlyphStrike.h"

#include "TXKCallbacks.h"
#include "TXKStream.h"

namespace TXK {

namespace {

// Null for a child without the glyph interface. The pointer is borrowed from the list's handle.
MGlyphStrike* GlyphInterface(StrikeList::NodeBase* node) {
  return dynamic_cast<MGlyphStrike*>(StrikeList::Value(node).Get());
}

}  // namespace

// A null strike counts 0 as well, since dynamic_cast of null gives null.
std::int32_t GlyphCountOf(const VirtualStrike* strike) {
  const auto* glyphs = dynamic_cast<const MGlyphStrike*>(strike);
  return glyphs != nullptr ? glyphs->GlyphCount() : 0;
}

// --- Range cursor ----------------------------------------------------------

GlyphRangeCursor::GlyphRangeCursor(StrikeList& children, const GlyphRange& range)
    : list_(&children), node_(children.First()), range_(range) {
  while (node_ != list_->Sentinel() && GlyphCountOf(StrikeList::Value(node_).Get()) <= range_.start.index) Step();
}

// Null can mean the end of the list or a child without glyphs, so callers test the pointer before
// use.
MGlyphStrike* GlyphRangeCursor::Child() const { return node_ != list_->Sentinel() ? GlyphInterface(node_) : nullptr; }

// Must not be called at the sentinel, whose value it would read. A range that runs on past this
// child is cut at the far edge of its last glyph. With children of 4 and 3 glyphs, the range from
// {2, 0.5} to {5, 0.25} gives {2, 0.5} to {3, 1.0}, then {0, 0} to {1, 0.25}.
GlyphRange GlyphRangeCursor::Part() const {
  GlyphRange part = range_;
  const std::int32_t count = GlyphCountOf(StrikeList::Value(node_).Get());
  if (part.end.index >= count) part.end = GlyphPosition{count - 1, 1.0f};
  return part;
}

// Serves both the constructor, which passes children lying wholly before the start, and Advance.
// In the first case the start keeps its fraction: {5, 0.5} after a child of 5 glyphs becomes {0,
// 0.5}.
void GlyphRangeCursor::Step() {
  const std::int32_t count = GlyphCountOf(StrikeList::Value(node_).Get());
  // A start that lay in this child or before begins the next child at its
  // first glyph, fraction 0: the next child's part never runs backwards.
  if (range_.start.index - count < 0)
    range_.start = GlyphPosition{0, 0};
  else
    range_.start.index -= count;
  range_.end.index -= count;
  node_ = node_->next;
}

// Passing over children without glyphs needs no change to the range, as their count would take
// nothing off it.
void GlyphRangeCursor::Advance() {
  Step();
  // A child without glyphs holds no part of any range: its part would end
  // at glyph -1.
  while (node_ != list_->Sentinel() && GlyphCountOf(StrikeList::Value(node_).Get()) == 0) node_ = node_->next;
}

// --- Group glyph strike ----------------------------------------------------

GroupGlyphStrike::GroupGlyphStrike(StrikeCursor parentCursor, const TransformInParent& transform,
                                   const Rectangle<Real>& bounds, std::int32_t procession)
    : GroupStrike(parentCursor, transform, bounds, procession) {}

// The annotation is what this class adds to the streamed data of GroupStrike; Annotation later
// hands it out.
void GroupGlyphStrike::Stream(TXK::Stream& stream) {
  GroupStrike::Stream(stream);
  stream.StreamAnnotationWithDefault(annotation_, StreamKey{"Annotation", 10, 2});
}

AutoPtr<VirtualStrike> GroupGlyphStrike::Clone() const { return AutoPtr<VirtualStrike>(new GroupGlyphStrike(*this)); }

// Goes down through nested glyph groups to the strike that holds the glyph, and answers its cursor
// together with that of its parent. An index past the end gives an iterator at the sentinel of the
// group that was searched.
ForestIterator GroupGlyphStrike::FindGlyphStrike(std::int32_t index) {
  std::int32_t position = 0;
  for (StrikeList::NodeBase* n = children_.First(); n != children_.Sentinel(); n = n->next, ++position) {
    VirtualStrike* child = StrikeList::Value(n).Get();
    const std::int32_t count = GlyphCountOf(child);
    if (index >= count) {
      index -= count;
      continue;
    }
    // Only a glyph group with children is searched further. Any other child that holds the index
    // is itself the answer.
    if (child->HasChildren()) {
      if (auto* group = dynamic_cast<GroupGlyphStrike*>(child)) return group->FindGlyphStrike(index);
    }
    StrikeCursor parent;
    child->ParentCursor(parent);
    return ForestIterator(parent, StrikeCursor{&children_, n, position});
  }
  StrikeCursor parent;
  // The parent's cursor is read from a child, so an empty group can only answer a default one.
  if (children_.Size() > 0) StrikeList::Value(children_.Last())->ParentCursor(parent);
  return ForestIterator(parent, StrikeCursor{&children_, children_.Sentinel(), position});
}

// Nothing is cached, so there is no count to invalidate, but each call sums the whole subtree
// again.
std::int32_t GroupGlyphStrike::GlyphCount() const {
  std::int32_t count = 0;
  for (const StrikeList::NodeBase* n = children_.First(); n != children_.Sentinel(); n = n->next)
    count += GlyphCountOf(StrikeList::Value(n).Get());
  return count;
}

// A miss answers the start of the first glyph. A hit adds the glyphs before the child to its local
// answer: local glyph 1 after a child of 4 glyphs becomes 5.
GlyphPosition GroupGlyphStrike::GlyphPositionAt(const Point<Real>& point) {
  AlwaysMatcher always;
  const ChildHit hit = FindChild(point, always);
  if (hit.node == children_.Sentinel()) return GlyphPosition{0, 0};
  std::int32_t before = 0;
  for (StrikeList::NodeBase* n = children_.First(); n != hit.node; n = n->next)
    before += GlyphCountOf(StrikeList::Value(n).Get());
  VirtualStrike* child = StrikeList::Value(hit.node).Get();
  MGlyphStrike* glyphs = GlyphInterface(hit.node);
  // A child without glyphs has no glyph to name, so the answer is the border where it sits among
  // its neighbours.
  if (glyphs == nullptr) return GlyphPosition{before, 0};
  GlyphPosition answer = glyphs->GlyphPositionAt(child->ParentToLocal(point));
  answer.index += before;
  return answer;
}

// A child that answers false ends the whole visit, and the false goes up through every group
// above. glyphOffset is a copy that grows by each visited child's count, so a child learns how
// many glyphs come before it while the caller's value stays the same.
bool GroupGlyphStrike::VisitGlyphs(GraphicsPort* output, const GlyphDrawParams* params, TextModelIterator& cursor,
                                   const InputOutputMapping* characterMapping, const PathTextLayout* pathLayout,
                                   const Rectangle<Real>& clipRect, bool& hasDecorations, std::int32_t glyphOffset) {
  for (StrikeList::NodeBase* n = children_.First(); n != children_.Sentinel(); n = n->next) {
    MGlyphStrike* glyphs = GlyphInterface(n);
    if (glyphs == nullptr) continue;
    if (!glyphs->VisitGlyphs(output, params, cursor, characterMapping, pathLayout, clipRect, hasDecorations,
                             glyphOffset))
      return false;
    glyphOffset += glyphs->GlyphCount();
  }
  return true;
}

// Each child gets only its part of the range, in its own glyph numbers, so nested groups can cut
// it again in the same way.
void GroupGlyphStrike::VisitGlyphRange(const GlyphRange& range, PathSink* target, TextModelIterator& cursor,
                                       const PathTextLayout* pathLayout, bool withHiddenGlyphs) {
  for (GlyphRangeCursor walk(children_, range); walk.IsValid(); walk.Advance())
    if (MGlyphStrike* child = walk.Child())
      child->VisitGlyphRange(walk.Part(), target, cursor, pathLayout, withHiddenGlyphs);
}

// The range from fraction 0 to 1 covers exactly one glyph, and the start of its part is the index
// local to the child. Without a child to ask, out stays as it was.
void GroupGlyphStrike::GlyphAt(GlyphInfo& out, ConstAutoResource<VirtualFont>& font, std::int32_t index,
                               TextModelIterator& cursor) {
  GlyphRangeCursor walk(children_, GlyphRange{{index, 0}, {index, 1.0f}});
  if (!walk.IsValid()) return;
  if (MGlyphStrike* child = walk.Child()) child->GlyphAt(out, font, walk.Part().start.index, cursor);
}

GlyphOriginValue GroupGlyphStrike::GlyphValueAt(std::int32_t index) {
  // A stored mapping can name a glyph past the children: no glyph there.
  GlyphRangeCursor walk(children_, GlyphRange{{index, 0}, {index, 1.0f}});
  if (!walk.IsValid()) return GlyphOriginValue{};
  MGlyphStrike* child = walk.Child();
  return child != nullptr ? child->GlyphValueAt(walk.Part().start.index) : GlyphOriginValue{};
}

// A group answers with its own annotation for all its glyphs and does not ask the children.
void GroupGlyphStrike::Annotation(GlyphStrikeAnnotation& out, TextModelIterator&, bool) { out = annotation_; }

// Taking off counts changes only the index; the fraction within the glyph reaches the child
// unchanged.
bool GroupGlyphStrike::BoxAt(SelectionBox& box, const GlyphPosition& position, TextModelIterator& cursor) {
  GlyphPosition local = position;
  for (StrikeList::NodeBase* n = children_.First(); n != children_.Sentinel(); n = n->next) {
    const std::int32_t count = GlyphCountOf(StrikeList::Value(n).Get());
    if (local.index >= count) {
      local.index -= count;
      continue;
    }
    auto* child = dynamic_cast<MBoxSelectStrike<GlyphPosition>*>(StrikeList::Value(n).Get());
    // The search ends at the child that holds the glyph, even when that child cannot make boxes,
    // because no later child holds the same glyph.
    return child != nullptr && child->BoxAt(box, local, cursor);
  }
  return false;
}

// A child without the box interface adds nothing, but the walk still takes its glyphs off the
// range.
void GroupGlyphStrike::AppendBoxes(SelectionBoxes& boxes, const GlyphPosition& start, const GlyphPosition& end,
                                   TextModelIterator& cursor) {
  for (GlyphRangeCursor walk(children_, GlyphRange{start, end}); walk.IsValid(); walk.Advance()) {
    auto* child = dynamic_cast<MBoxSelectStrike<GlyphPosition>*>(StrikeList::Value(walk.Node()).Get());
    if (child != nullptr) {
      const GlyphRange part = walk.Part();
      child->AppendBoxes(boxes, part.start, part.end, cursor);
    }
  }
}

}  // namespace TXK

/*
 * Answers character queries for strikes that hold other strikes, passing each one down the tree
 * until a child without further levels replies. Queries about one offset go through FindChild, and
 * queries about a range go through CharacterRangeWalker, mostly by way of WalkRange. Both turn the
 * group's numbers into numbers local to a child by taking off the counts of the children before
 * it. A caller's matcher filters direct children only, since the levels below get an
 * AlwaysMatcher. The counts are cached, so InvalidateCharacterCount must run after a change to the
 * characters below. Draw and LocateCharacter move the caller's text position, while the other
 * methods that take one work on copies.
 */
#include "TXKGroupCharacterStrike.h"

#include <algorithm>

#include "TXKTextModel.h"

namespace TXK {

namespace {

// The pointer is borrowed from the list's handle and is null for a child without the character
// interface. Callers rule out the sentinel before they ask.
MGroupCharacterStrike* CharacterInterface(StrikeList::NodeBase* node) {
  return dynamic_cast<MGroupCharacterStrike*>(StrikeList::Value(node).Get());
}

// Queries may run without a text model. The position then stays where it is and the character
// arithmetic goes on without it.
void MoveOn(TextModelIterator* text, std::int32_t count) {
  if (text != nullptr && text->GetModel() != nullptr) text->Advance(count);
}

// The part of a character range that one child of a walk handles, with a
// copy of the walk's text position.
template <class Visit>
void WalkRange(StrikeList& children, const CharacterRange& range, TextModelIterator& text, Visit visit) {
  // The walker moves this copy over the children it passes, so the caller's position is unchanged
  // after the walk. It must outlive the walker, which keeps a pointer to it.
  TextModelIterator position = text;
  for (CharacterRangeWalker walk(children, range, &position); walk.More(); walk.Advance()) {
    // Each visit gets its own copy. A child that moves it would otherwise add to the walker's own
    // steps and put every later child at the wrong text.
    TextModelIterator at = position;
    visit(StrikeList::Value(walk.Node()), walk.Part(), at);
  }
}

}  // namespace

// A null strike also counts 0, because dynamic_cast of a null pointer gives null. Strikes without
// the interface therefore take up no room in the offsets.
std::int32_t CharacterCountOf(const VirtualStrike* strike) {
  const auto* characters = dynamic_cast<const MGroupCharacterStrike*>(strike);
  return characters != nullptr ? characters->CharacterCount() : 0;
}

// --- Range walker ----------------------------------------------------------

CharacterRangeWalker::CharacterRangeWalker(StrikeList& children, const CharacterRange& range, TextModelIterator* text)
    : list_(&children), node_(children.First()), range_(range), text_(text) {
  while (More() && CharacterCountOf(Child()) <= range_.start) Advance();
}

// Valid only while More() holds, as it reads the current child. For children of 4, 3 and 5
// characters and the range [2, 9), the parts are [2, 4), [0, 3) and [0, 2). A child without
// characters in the middle of a range yields the empty part [0, 0).
CharacterRange CharacterRangeWalker::Part() const {
  const std::int32_t n = CharacterCountOf(Child());
  return CharacterRange{range_.start, std::min(range_.end, n), range_.flag};
}

// Rebases the range to the next child. The start stops at 0 because later children are covered
// from their first character, while the end may drop below 0, which is how More() sees that the
// range is used up. The constructor uses the same step to pass children that end at or before the
// start, so the text position moves over those as well.
void CharacterRangeWalker::Advance() {
  const std::int32_t n = CharacterCountOf(Child());
  range_.start = std::max(range_.start - n, 0);
  range_.end -= n;
  MoveOn(text_, n);
  node_ = node_->next;
}

// --- Group character strike ------------------------------------------------

GroupCharacterStrike::GroupCharacterStrike(StrikeCursor parentCursor, const TransformInParent& transform,
                                           const Rectangle<Real>& bounds, std::int32_t procession)
    : GroupStrike(parentCursor, transform, bounds, procession) {}

// Only this strike's own cache is dropped; the parents are not told, unlike in
// InvalidateCharacterCount.
void GroupCharacterStrike::AfterStream() {
  characterCount_ = 0;
  characterCountValid_ = false;
}

// A parent's cached sum includes this strike's count, so clearing only this level would leave
// wrong offsets above. The climb ends at the first parent that is not a group character strike.
void GroupCharacterStrike::InvalidateCharacterCount() {
  characterCount_ = 0;
  characterCountValid_ = false;
  StrikeCursor parent;
  ParentCursor(parent);
  // A root strike, or one whose cursor stands on the sentinel, has no parent value to read.
  if (parent.list == nullptr || parent.node == nullptr || parent.node == parent.list->Sentinel()) return;
  const AutoPtr<GroupCharacterStrike> group = AutoPtrCast<GroupCharacterStrike>(StrikeList::Value(parent.node));
  if (group) group->InvalidateCharacterCount();
}

// For children of 4 and 3 characters, offset 5 gives the second child with offset 1 and 4 more
// skipped. Offset 9 gives the second child with offset 5, or, with pastLast, the sentinel with
// offset 2 and 7 skipped. The skipped passed in is a running total, which lets a descent over
// several levels add up. An empty group gives the sentinel either way.
CharacterChildHit GroupCharacterStrike::FindChild(std::int32_t offset, std::int32_t skipped, bool pastLast,
                                                  ChildMatcher& matcher) {
  StrikeList::NodeBase* n = children_.First();
  for (; n != children_.Sentinel(); n = n->next) {
    // The last child is taken here without asking the matcher or comparing its count.
    if (!pastLast && n == children_.Last()) break;
    const AutoPtr<VirtualStrike>& child = StrikeList::Value(n);
    const std::int32_t count = CharacterCountOf(child.Get());
    // The strict comparison passes children without characters, and puts an offset on the border
    // of two children at the start of the later one.
    if (matcher.Matches(child) && offset < count) break;
    skipped += count;
    offset -= count;
  }
  return CharacterChildHit{n, offset, skipped};
}

// Sums the children once and keeps the result. The defaulted copy constructor copies the sum and
// its flag too, so a clone starts with the same cached count.
std::int32_t GroupCharacterStrike::CharacterCount() const {
  if (characterCountValid_) return characterCount_;
  characterCountValid_ = true;
  characterCount_ = 0;
  for (const StrikeList::NodeBase* n = children_.First(); n != children_.Sentinel(); n = n->next)
    characterCount_ += CharacterCountOf(StrikeList::Value(n).Get());
  return characterCount_;
}

// Picks the child by geometry with the point search of GroupStrike, then turns the child's local
// answer into an index of this group. A local index 2 in the second child, after a first child of
// 4 characters, becomes 6.
CharacterPosition GroupCharacterStrike::CharacterAt(const Point<Real>& point, ChildMatcher& matcher) {
  const ChildHit hit = GroupStrike::FindChild(point, matcher);
  MGroupCharacterStrike* child = hit.node != children_.Sentinel() ? CharacterInterface(hit.node) : nullptr;
  // A point that hits no child, or a child without characters, answers the leading edge of the
  // first character.
  if (child == nullptr) return CharacterPosition{0, 1};
  AlwaysMatcher always;
  CharacterPosition answer = child->CharacterAt(StrikeList::Value(hit.node)->ParentToLocal(point), always);
  for (StrikeList::NodeBase* n = children_.First(); n != hit.node; n = n->next)
    answer.index += CharacterCountOf(StrikeList::Value(n).Get());
  return answer;
}

// Entry point of the descent: it tidies the cursor and leaves the work to StrikeAtDepth.
ForestIterator GroupCharacterStrike::StrikeAt(const StrikeCursor& place, std::int32_t offset, std::int32_t depth,
                                              std::int32_t& skipped) {
  StrikeCursor own = place;
  // A node means nothing without its list, so the pair is cleared together.
  if (own.list == nullptr) own.node = nullptr;
  return StrikeAtDepth(own, offset, depth, skipped);
}

// Goes down one level for each depth above 1, passing the local offset and the cursor of the child
// as the next place. After the descent skipped holds the characters passed on all levels together.
ForestIterator GroupCharacterStrike::StrikeAtDepth(const StrikeCursor& place, std::int32_t offset, std::int32_t depth,
                                                   std::int32_t& skipped) {
  AlwaysMatcher always;
  // Only the last level may run past its end and answer the sentinel. The levels above settle for
  // their last child, so an offset beyond the text still leads down to a strike that can report
  // it.
  const CharacterChildHit hit = FindChild(offset, skipped, depth == 1, always);
  skipped = hit.skipped;
  const StrikeCursor found{&children_, hit.node, 0};
  if (depth == 1) return ForestIterator(place, found);
  MGroupCharacterStrike* child = hit.node != children_.Sentinel() ? CharacterInterface(hit.node) : nullptr;
  if (child == nullptr) return ForestIterator();
  return child->StrikeAtDepth(found, hit.offset, depth - 1, skipped);
}

// An index at or beyond the end goes to the last child with the excess kept: with children of 4
// and 3 characters, index 7 reaches the second child as 3, just behind its last character.
ForestIterator GroupCharacterStrike::LeafAt(const CharacterPosition& position) {
  AlwaysMatcher always;
  const CharacterChildHit hit = FindChild(position.index, 0, false, always);
  MGroupCharacterStrike* child = hit.node != children_.Sentinel() ? CharacterInterface(hit.node) : nullptr;
  if (child == nullptr) return ForestIterator();
  return child->LeafAt(CharacterPosition{hit.offset, position.side});
}

// Works like LeafAt but also keeps the text position in step. The incoming place is not used,
// because each level builds the place of its child anew.
CharacterLocation GroupCharacterStrike::LocateCharacter(const CharacterPosition& position, TextModelIterator& text,
                                                        const ForestIterator&, bool atStart) {
  AlwaysMatcher always;
  const CharacterChildHit hit = FindChild(position.index, 0, false, always);
  MGroupCharacterStrike* child = hit.node != children_.Sentinel() ? CharacterInterface(hit.node) : nullptr;
  if (child == nullptr) return CharacterLocation();
  // This moves the caller's own iterator, so on return it stands at the child's text or wherever
  // the child left it. Without a child that answers, it has not moved.
  MoveOn(&text, hit.skipped);
  StrikeCursor parent;
  StrikeList::Value(hit.node)->ParentCursor(parent);
  const ForestIterator place(parent, StrikeCursor{&children_, hit.node, 0});
  return child->LocateCharacter(CharacterPosition{hit.offset, position.side}, text, place, atStart);
}

// One text position runs through all children in order. A drawn child receives it directly and
// must leave it behind its own characters, as nothing here moves it afterwards.
std::int32_t GroupCharacterStrike::Draw(GraphicsPort* port, TextModelIterator& position, const GlyphDrawParams* params,
                                        ChildMatcher& matcher) {
  AlwaysMatcher always;
  std::int32_t answer = 1;
  for (StrikeList::NodeBase* n = children_.First(); n != children_.Sentinel(); n = n->next) {
    const AutoPtr<VirtualStrike>& handle = StrikeList::Value(n);
    MGroupCharacterStrike* child = CharacterInterface(n);
    // A refused child still has text, so the position has to pass over it or the children after it
    // would draw with the wrong characters.
    if (child != nullptr && matcher.Matches(handle))
      answer = child->Draw(port, position, params, always);
    else
      MoveOn(&position, CharacterCountOf(handle.Get()));
  }
  return answer;
}

void GroupCharacterStrike::DrawRange(const CharacterRange& range, GraphicsPort* port, TextModelIterator& position,
                                     const GlyphDrawParams* params, ChildMatcher& matcher) {
  WalkRange(children_, range, position,
            [&](const AutoPtr<VirtualStrike>& child, const CharacterRange& part, TextModelIterator& at) {
              auto* characters = dynamic_cast<MGroupCharacterStrike*>(child.Get());
              AlwaysMatcher always;
              if (characters != nullptr && matcher.Matches(child))
                characters->DrawRange(part, port, at, params, always);
            });
}

// Leaves out untouched when no child answers. With children of 4 and 3 characters, the range [3,
// 5) is cut to [3, 4) in the first child, so the lengths differ and nothing is reported.
void GroupCharacterStrike::GlyphAtRange(GlyphInfo& out, ConstAutoResource<VirtualFont>& font,
                                        const CharacterRange& range, TextModelIterator& position) {
  TextModelIterator at = position;
  CharacterRangeWalker walk(children_, range, &at);
  if (!walk.More()) return;
  const CharacterRange part = walk.Part();
  // Only one child holding the whole range can name its glyph.
  if (part.end - part.start < range.end - range.start) return;
  if (auto* child = dynamic_cast<MGroupCharacterStrike*>(walk.Child())) child->GlyphAtRange(out, font, part, at);
}

// Asks for the one-character range at index, which lets the walker find the child and the local
// index. An index below 0 or past the last character ends the walk at once and gives a default
// value.
GlyphOriginValue GroupCharacterStrike::GlyphValueAtCharacter(TextModelIterator& position, std::int32_t index) {
  TextModelIterator at = position;
  CharacterRangeWalker walk(children_, CharacterRange{index, index + 1, 0}, &at);
  if (!walk.More()) return GlyphOriginValue{};
  auto* child = dynamic_cast<MGroupCharacterStrike*>(walk.Child());
  return child != nullptr ? child->GlyphValueAtCharacter(at, walk.Part().start) : GlyphOriginValue{};
}

// Every accepted child is asked, even after one has already appended points, since each may have
// points of its own to add.
bool GroupCharacterStrike::AppendEndPoints(StrikePoints& points, ChildMatcher& matcher) {
  AlwaysMatcher always;
  bool answer = false;
  for (StrikeList::NodeBase* n = children_.First(); n != children_.Sentinel(); n = n->next) {
    MGroupCharacterStrike* child = CharacterInterface(n);
    if (child != nullptr && matcher.Matches(StrikeList::Value(n)) && child->AppendEndPoints(points, always))
      answer = true;
  }
  return answer;
}

// Passes the request to child groups and adds nothing itself; the ranges come from overrides. The
// position moves over all children, visited or not, so that each group starts at its own text.
void GroupCharacterStrike::AppendBaselines(BaselineRanges& ranges, ChildMatcher& matcher,
                                           const TextModelIterator& iterator) {
  AlwaysMatcher always;
  TextModelIterator position = iterator;
  for (StrikeList::NodeBase* n = children_.First(); n != children_.Sentinel(); n = n->next) {
    const AutoPtr<VirtualStrike>& handle = StrikeList::Value(n);
    // The cast is to the class, not the interface, because AppendBaselines is not part of
    // MGroupCharacterStrike.
    auto* group = dynamic_cast<GroupCharacterStrike*>(handle.Get());
    if (group != nullptr && matcher.Matches(handle)) group->AppendBaselines(ranges, always, position);
    MoveOn(&position, CharacterCountOf(handle.Get()));
  }
}

// --- Box select ------------------------------------------------------------

BoxSelectGroupCharacterStrike::BoxSelectGroupCharacterStrike(StrikeCursor parentCursor,
                                                             const TransformInParent& transform,
                                                             const Rectangle<Real>& bounds, std::int32_t procession)
    : GroupCharacterStrike(parentCursor, transform, bounds, procession) {}

// A subclass needs its own Clone, or its copies would be cut down to this type.
AutoPtr<VirtualStrike> BoxSelectGroupCharacterStrike::Clone() const {
  return AutoPtr<VirtualStrike>(new BoxSelectGroupCharacterStrike(*this));
}

// An index equal to the character count gives no box, as pastLast lets the search run on to the
// sentinel. LeafAt would settle for the last child there.
bool BoxSelectGroupCharacterStrike::BoxAt(SelectionBox& box, const CharacterPosition& position,
                                          TextModelIterator& iterator) {
  AlwaysMatcher always;
  const CharacterChildHit hit = FindChild(position.index, 0, true, always);
  if (hit.node == children_.Sentinel()) return false;
  auto* child = dynamic_cast<MBoxSelectStrike<CharacterPosition>*>(StrikeList::Value(hit.node).Get());
  if (child == nullptr) return false;
  TextModelIterator at = iterator;
  MoveOn(&at, hit.skipped);
  return child->BoxAt(box, CharacterPosition{hit.offset, position.side}, at);
}

// Children without the box interface are passed over, yet their characters still count in the
// walk.
void BoxSelectGroupCharacterStrike::AppendBoxes(SelectionBoxes& boxes, const CharacterRange& range,
                                                TextModelIterator& iterator) {
  WalkRange(children_, range, iterator,
            [&](const AutoPtr<VirtualStrike>& child, const CharacterRange& part, TextModelIterator& at) {
              if (auto* select = dynamic_cast<MBoxSelectStrike<CharacterPosition>*>(child.Get()))
                select->AppendBoxes(boxes, part, at);
            });
}

// --- Path select -----------------------------------------------------------

PathSelectGroupCharacterStrike::PathSelectGroupCharacterStrike(StrikeCursor parentCursor,
                                                               const TransformInParent& transform,
                                                               const Rectangle<Real>& bounds, std::int32_t procession)
    : GroupCharacterStrike(parentCursor, transform, bounds, procession) {}

AutoPtr<VirtualStrike> PathSelectGroupCharacterStrike::Clone() const {
  return AutoPtr<VirtualStrike>(new PathSelectGroupCharacterStrike(*this));
}

// Finds the child as BoxAt does, but with the caller's matcher taking part in the search. The
// caller's text position stays put because the child gets a copy.
bool PathSelectGroupCharacterStrike::PathCarets(StrikePoints& points, const CharacterPosition& position,
                                                ChildMatcher& matcher, TextModelIterator& iterator) {
  const CharacterChildHit hit = FindChild(position.index, 0, true, matcher);
  if (hit.node == children_.Sentinel()) return false;
  auto* child = dynamic_cast<MPathSelectStrike*>(StrikeList::Value(hit.node).Get());
  if (child == nullptr) return false;
  TextModelIterator at = iterator;
  MoveOn(&at, hit.skipped);
  AlwaysMatcher always;
  return child->PathCarets(points, CharacterPosition{hit.offset, position.side}, always, at);
}

// Each accepted child adds shapes for its own part only, so a selection across several children
// comes out as separate entries in polygons.
void PathSelectGroupCharacterStrike::PathSelectionShapes(StrikePolygons& polygons, const CharacterRange& range,
                                                         ChildMatcher& matcher, TextModelIterator& iterator) {
  WalkRange(children_, range, iterator,
            [&](const AutoPtr<VirtualStrike>& child, const CharacterRange& part, TextModelIterator& at) {
              auto* select = dynamic_cast<MPathSelectStrike*>(child.Get());
              AlwaysMatcher always;
              if (select != nullptr && matcher.Matches(child)) select->PathSelectionShapes(polygons, part, always, at);
            });
}

// The same walk as PathSelectionShapes, ending in the children's caret shapes.
void PathSelectGroupCharacterStrike::PathCaretShapes(StrikePolygons& polygons, const CharacterRange& range,
                                                     ChildMatcher& matcher, TextModelIterator& iterator) {
  WalkRange(children_, range, iterator,
            [&](const AutoPtr<VirtualStrike>& child, const CharacterRange& part, TextModelIterator& at) {
              auto* select = dynamic_cast<MPathSelectStrike*>(child.Get());
              AlwaysMatcher always;
              if (select != nullptr && matcher.Matches(child)) select->PathCaretShapes(polygons, part, always, at);
            });
}

}  // namespace TXK

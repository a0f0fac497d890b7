/*
 * Maintains the tree of strikes behind rendered text and answers questions of place, area and
 * drawing from it. The first entry of the strike list is the root, its children include the frame
 * strikes in text order, and text positions come from adding up character counts along the way.
 * Drawing, selection shapes and baselines go through the root with a matcher that picks out one
 * frame. Changes to the tree tell the views about the affected areas while the old strikes still
 * exist, then reset the cached counts and the root snapshot.
 */
#include "TXKRenderedStrikeTree.h"

#include <algorithm>

#include "TXKBoxCache.h"
#include "TXKDocument.h"
#include "TXKFrameStrike.h"
#include "TXKGlyphStrike.h"
#include "TXKRectangles.h"
#include "TXKRenderedCells.h"
#include "TXKTextFrame.h"
#include "TXKTextModel.h"

namespace TXK {

// Both flags are cleared even without settings, so the result holds final values and resolving it
// a second time changes nothing.
RenderedDrawOptions ResolveDrawOptions(const RenderedDrawOptions& options, const DocumentSettings* settings) {
  RenderedDrawOptions copy = options;
  if (settings && copy.takeShowHiddenFromDocument) copy.showHidden = settings->showHiddenCharacters;
  if (settings && copy.takeGreekingSizeFromDocument) copy.greekingSize = settings->greekingSize;
  copy.takeShowHiddenFromDocument = false;
  copy.takeGreekingSizeFromDocument = false;
  return copy;
}

// A cache of 9 boxes is dropped and one of 10 is kept; an unset cache is left alone.
void ReleaseSmallBoxCache(AutoPtr<BoxCache>& cache) {
  if (cache && cache->Boxes().Length() < 10) cache = AutoPtr<BoxCache>();
}

// A root without children counts as not composed, which is the state DiscardComposition leaves
// behind.
bool RenderedStrikeTree::IsComposed() const {
  return strikes_.Size() > 0 && StrikeList::Value(strikes_.First()) &&
         StrikeList::Value(strikes_.First())->ChildCount() > 0;
}

// The snapshot mirrors the top-level list and is rebuilt when its length, a pointer or a reference
// counter differs. An empty tree yields a new root that is not put into the list, so changes made
// to it do not reach the tree; EnsureRootStrike is the call that adds one.
AutoPtr<PathSelectGroupCharacterStrike> RenderedStrikeTree::GetRootStrike() {
  if (strikes_.Size() == 0) return AutoPtr<PathSelectGroupCharacterStrike>(new PathSelectGroupCharacterStrike());
  // Comparing lengths first also keeps the loop below from indexing past the end of the snapshot.
  bool same = snapshot_.Length() == strikes_.Size();
  std::int32_t i = 0;
  for (const auto* n = strikes_.First(); same && n != strikes_.Sentinel(); n = n->next, ++i)
    same = snapshot_[i].OwnCounter() == StrikeList::Value(n).OwnCounter() &&
           snapshot_[i].Get() == StrikeList::Value(n).Get();
  if (!same) {
    snapshot_.Resize(0);
    for (const auto* n = strikes_.First(); n != strikes_.Sentinel(); n = n->next)
      snapshot_.Append(StrikeList::Value(n));
    // The typed view is refilled together with the snapshot, so index k means the same strike in
    // both.
    groupView_.Resize(0);
    for (std::int32_t k = 0; k < snapshot_.Length(); ++k)
      groupView_.Append(AutoPtrCast<PathSelectGroupCharacterStrike>(snapshot_[k]));
  }
  return groupView_[0];
}

bool RenderedStrikeTree::EnsureRootStrike() {
  if (strikes_.Size() != 0) return false;
  strikes_.Append(AutoPtr<VirtualStrike>(new PathSelectGroupCharacterStrike()));
  return true;
}

std::int32_t RenderedStrikeTree::CharacterCount() {
  const AutoPtr<PathSelectGroupCharacterStrike> root = GetRootStrike();
  return root ? root->CharacterCount() : 0;
}

// The start grows by the count of each child passed, whether or not it is a frame strike. With
// frames of 120 and 80 characters the second starts at 120, and a frame that has no strike gives
// an empty result with a start of 200, the end of the text.
AutoPtr<FrameStrike> RenderedStrikeTree::FrameStrikeFor(const ConstAutoResource<TextFrame>& frame,
                                                        std::int32_t& start) const {
  start = 0;
  if (strikes_.Size() == 0 || !StrikeList::Value(strikes_.First())) return AutoPtr<FrameStrike>();
  const StrikeList& frames = StrikeList::Value(strikes_.First())->ConstChildren();
  for (const auto* n = frames.First(); n != frames.Sentinel(); n = n->next) {
    const AutoPtr<FrameStrike> strike = AutoPtrCast<FrameStrike>(StrikeList::Value(n));
    if (strike && strike->Frame() == frame) return strike;
    start += CharacterCountOf(StrikeList::Value(n).Get());
  }
  return AutoPtr<FrameStrike>();
}

SidedPosition RenderedStrikeTree::FrameTextStart(const ConstAutoResource<TextFrame>& frame) const {
  std::int32_t start = 0;
  FrameStrikeFor(frame, start);
  return SidedPosition{start, 1};
}

// A frame without a strike gets the same position from here as from FrameTextStart, so its text
// range is empty.
SidedPosition RenderedStrikeTree::FrameTextEnd(const ConstAutoResource<TextFrame>& frame) const {
  std::int32_t start = 0;
  const AutoPtr<FrameStrike> strike = FrameStrikeFor(frame, start);
  return SidedPosition{strike ? start + strike->CharacterCount() : start, 1};
}

// An unset node to insert before means the strike goes last. The root is made when needed, so this
// can be called on an empty tree.
StrikeList::NodeBase* RenderedStrikeTree::InsertFrameStrike(StrikeList::NodeBase* before,
                                                            const ConstAutoResource<TextFrame>& frame) {
  EnsureRootStrike();
  StrikeList::NodeBase* rootNode = strikes_.First();
  const AutoPtr<VirtualStrike>& root = StrikeList::Value(rootNode);
  const StrikeCursor place{&strikes_, rootNode, 0};
  AutoPtr<VirtualStrike> strike(new FrameStrike(place, frame));
  StrikeList& children = root->Children();
  StrikeList::NodeBase* node = children.InsertBefore(before ? before : children.Sentinel(), strike);
  // The strike's own cursor needs the list node, which exists only after the insertion, so the
  // cursors are set in this second step.
  strike->SetCursors(place, StrikeCursor{&children, node, 0});
  // The root has gained a child, so a count it worked out earlier may no longer hold.
  if (const AutoPtr<GroupCharacterStrike> group = AutoPtrCast<GroupCharacterStrike>(root))
    group->InvalidateCharacterCount();
  return node;
}

// One child under the root is enough to make this do nothing, even if that child belongs to
// another frame.
void RenderedStrikeTree::EnsureFrameStrike(const ConstAutoResource<TextFrame>& frame) {
  if (IsComposed()) return;
  EnsureRootStrike();
  StrikeList& children = StrikeList::Value(strikes_.First())->Children();
  StrikeList::NodeBase* node = InsertFrameStrike(children.First(), frame);
  // The frame strike makes the grid strikes of all the frame's cells.
  FrameStrike& strike = static_cast<FrameStrike&>(*StrikeList::Value(node));
  Array<TextCell> cells(0, 10);
  if (frame.Get()) frame.Get()->CollectCells(cells);
  // The call is made for the strikes it creates; its result is not needed.
  for (std::int32_t i = 0; i < cells.Length(); ++i) strike.RowColFor(StrikeCursor{&children, node, 0}, cells[i]);
}

namespace {

using RootSearch = ForestIterator (MGroupCharacterStrike::*)(const StrikeCursor&, std::int32_t, std::int32_t,
                                                             std::int32_t&);

// The root strike's search for the position (the full or the short one);
// an empty tree finds nothing.
ForestIterator LocateFromRoot(RenderedStrikeTree& tree, RootSearch search, const SidedPosition& position,
                              std::int32_t depth, std::int32_t& offset, SidedPosition& outPosition) {
  // Both outputs are set before the test for an empty tree, so a caller gets offset 0 and its own
  // position back when nothing is found.
  offset = 0;
  outPosition = position;
  StrikeList& strikes = tree.Strikes();
  if (strikes.Size() == 0) return ForestIterator();
  const AutoPtr<PathSelectGroupCharacterStrike> root = tree.GetRootStrike();
  MGroupCharacterStrike& group = *root;
  return (group.*search)(StrikeCursor{&strikes, strikes.First(), 0}, position.position, depth, offset);
}

}  // namespace

ForestIterator RenderedStrikeTree::LocateStrike(const SidedPosition& position, std::int32_t depth, std::int32_t& offset,
                                                SidedPosition& outPosition) {
  return LocateFromRoot(*this, &MGroupCharacterStrike::StrikeAt, position, depth, offset, outPosition);
}

ForestIterator RenderedStrikeTree::LocateStrikeShort(const SidedPosition& position, std::int32_t depth,
                                                     std::int32_t& offset, SidedPosition& outPosition) {
  return LocateFromRoot(*this, &MGroupCharacterStrike::StrikeAtDepth, position, depth, offset, outPosition);
}

ForestIterator RenderedStrikeTree::StrikeAtIndex(std::int32_t index, std::int32_t& offset) {
  SidedPosition found;
  return LocateStrike(SidedPosition{index, 1}, 4, offset, found);
}

ForestIterator RenderedStrikeTree::StrikeAtIndexShort(std::int32_t index, std::int32_t& offset) {
  SidedPosition found;
  return LocateStrikeShort(SidedPosition{index, 1}, 4, offset, found);
}

// When the search stops at the end of its siblings with text before it, the iterator is moved back
// to the previous strike at that depth and then one sibling on, so that it stands directly behind
// that strike.
ForestIterator RenderedStrikeTree::StrikeAfterIndex(std::int32_t index, std::int32_t& offset) {
  ForestIterator it = StrikeAtIndex(index, offset);
  if (it.IsValid() && it.AtEnd() && offset > 0) {
    const ForestIterator limit(StrikeCursor{}, StrikeCursor{&strikes_, strikes_.First(), 0});
    if (it.PreviousAtSameDepth(limit)) it.StepSibling(+1);
  }
  return it;
}

// Edge -1 asks for the start of the line and other values for its end. For a line of 25 characters
// from 40 the end is 65, given with side -1 because the next line starts at the same index with
// side 1. If a paragraph also ends at 65 and keep is false, the answer is 64, in front of the
// paragraph's last character.
SidedPosition RenderedStrikeTree::LineEdgePosition(const SidedPosition& position, std::int32_t edge, bool keep,
                                                   TextModel* model) {
  if (IsNotComposed()) return SidedPosition{0, 1};
  std::int32_t offset = 0;
  const ForestIterator it = StrikeAtIndexShort(position.position, offset);
  if (!it.IsValid() || it.AtEnd()) return position;
  if (edge == -1) return SidedPosition{offset, 1};
  const std::int32_t end = offset + CharacterCountOf(it.Current()->Get());
  if (!keep && model && end > 0) {
    UndoRun<ParagraphRunData>& paragraphs = *model->ParagraphRunArray();
    // The line's last character is looked up rather than the end itself, which would already fall
    // in the following paragraph's run.
    const std::int32_t run = paragraphs.RunIndexAt(end - 1);
    if (run < paragraphs.RunCount() && paragraphs.RunStart(run) + paragraphs.RunLength(run) == end)
      return SidedPosition{end - 1, 1};
  }
  return SidedPosition{end, -1};
}

// Restores what the tree needs after reading: the root's cursor to its own place in the list and,
// if no paragraph records came in, a single record over the whole text. A list that does not hold
// exactly one strike is left as it is.
void RenderedStrikeTree::AfterStream(RenderedParagraphRuns& records) {
  if (strikes_.Size() != 1) return;
  StrikeList::NodeBase* node = strikes_.First();
  if (const AutoPtr<VirtualStrike>& root = StrikeList::Value(node))
    root->SetCursors(StrikeCursor{}, StrikeCursor{&strikes_, node, 0});
  if (records.RunCount() != 0) return;
  AutoPtr<BaseUndoRunData> record = records.Factory()->Create();
  if (record.IsNull()) return;  // a factory that makes no records
  static_cast<RenderedParagraphRunData&>(*record).lineCount = 1;
  records.InsertRun(records.EndPosition(), record, CharacterCount());
}

namespace {

// Both the height and the width must be missing for a rectangle to count as empty. One from top 0
// to bottom 12 with left and right both 5 is kept, so the extent of a strike without width is not
// lost.
bool IsEmptyRectangle(const Rectangle<Real>& r) {
  return !(r.top - r.bottom < -kRealTolerance || r.left - r.right < -kRealTolerance);
}

// The first rectangle replaces the starting value instead of being united with it, so the
// placeholder extents never enter the result.
void Unite(Rectangle<Real>& into, const Rectangle<Real>& r, bool first) {
  if (first) {
    into = r;
    return;
  }
  UniteRectangle(into, r);
}

}  // namespace

// The strike's rectangles are mapped one by one through the frame's matrix, joined with the
// caller's if asked for, and then united. If the strike has only empty rectangles, the result
// stays the empty union rectangle and the path bounds are not used in its place.
Rectangle<Real> RenderedStrikeTree::FrameBounds(const ConstAutoResource<TextFrame>& frame, std::int32_t kind,
                                                bool useMatrix, const Matrix& matrix) const {
  Rectangle<Real> result = EmptyUnionRectangle();
  std::int32_t start = 0;
  const AutoPtr<FrameStrike> strike = FrameStrikeFor(frame, start);
  if (strike) {
    StaticArray<Rectangle<Real>, 10> rectangles{8};
    strike->AppendBounds(rectangles, kind);
    Matrix t = useMatrix ? matrix : Matrix();
    if (const TextFrame* f = frame.GetIfSet()) t.PreConcat(f->GetFrameMatrix());
    bool first = true;
    for (std::int32_t i = 0; i < rectangles.Length(); ++i) {
      if (IsEmptyRectangle(rectangles[i])) continue;
      Unite(result, t.TransformRect(rectangles[i]), first);
      first = false;
    }
  } else if (const TextFrame* f = kind == 0 ? frame.GetIfSet() : nullptr) {
    // Reached only for kind 0 when the frame has no strike yet; for other kinds such a frame keeps
    // the empty union rectangle.
    result = f->ComputePathBounds(useMatrix, matrix);
  }
  return result;
}

// Nothing is sent for a tree that is not composed. In a composed one, a frame without a strike
// still causes a message, with the empty union rectangle as its area.
void RenderedStrikeTree::InvalidateFrame(BroadcasterTemplate<MRenderedViewReceiver>& views,
                                         const ConstAutoResource<TextFrame>& frame) const {
  if (!IsComposed()) return;
  StaticArray<Rectangle<Real>, 1> areas{8};
  areas.Append(FrameBounds(frame, 2, false, Matrix()));
  views.Broadcast(&MRenderedViewReceiver::AreasChanged, areas);
}

void RenderedStrikeTree::InvalidateAllFrames(BroadcasterTemplate<MRenderedViewReceiver>& views,
                                             const FrameList& frames) const {
  for (const auto* n = frames.First(); n != frames.Sentinel(); n = n->next) InvalidateFrame(views, FrameList::Value(n));
}

std::int32_t RenderedStrikeTree::DrawFrame(GraphicsPort* port, TextModelIterator& text,
                                           const RenderedDrawOptions& options, const DocumentSettings* settings,
                                           const ConstAutoResource<TextFrame>& frame) {
  // The document's values must be in place before the parameters below are filled, because those
  // take plain values and know nothing of the flags.
  const RenderedDrawOptions resolved = ResolveDrawOptions(options, settings);
  GlyphDrawParams params;
  params.showHidden = resolved.showHidden;
  params.minimumSize = resolved.greekingSize;
  const AutoPtr<PathSelectGroupCharacterStrike> root = CopyRootStrike();
  FrameStrikeMatcher matcher(frame);
  return root->Draw(port, text, &params, matcher);
}

void RenderedStrikeTree::SelectRanges(StrikePolygons& out, const Array<ExclusiveRange<std::int32_t>>& ranges,
                                      const ConstAutoResource<TextFrame>& frame, TextModel* model) {
  const AutoPtr<PathSelectGroupCharacterStrike> root = CopyRootStrike();
  for (std::int32_t i = 0; i < ranges.Length(); ++i) {
    // The matcher and the text iterator are made anew for each range, so no state left by one
    // range reaches the next.
    FrameStrikeMatcher matcher(frame);
    TextModelIterator text(model, 0);
    root->PathSelectionShapes(out, CharacterRange{ranges[i].start, ranges[i].end, ranges[i].flag ? 1 : 0}, matcher,
                              text);
  }
}

// Leaves an empty root and line counts of 0, so the tree reads as not composed. A tree that had no
// strikes gets no root here.
void RenderedStrikeTree::DiscardComposition(BroadcasterTemplate<MRenderedViewReceiver>& views, const FrameList& frames,
                                            RenderedParagraphRuns& records) {
  // The areas come from the strikes and are sent only while the tree is composed, so this has to
  // precede their removal.
  InvalidateAllFrames(views, frames);
  for (std::int32_t i = 0; i < records.RunCount(); ++i)
    if (records.DataAt(i)->lineCount != 0) {
      // The record is replaced by a changed copy rather than written to in place, so a holder of
      // the old record still sees its line count.
      AutoPtr<BaseUndoRunData> copy = records.Factory()->CreateCopy(*records.DataAt(i));
      if (copy.IsNull()) continue;  // a factory that makes no copies
      static_cast<RenderedParagraphRunData&>(*copy).lineCount = 0;
      records.SetRunDataAt(records.CursorAtRunIndex(i), copy);
    }
  // The snapshot shares ownership of the root, and would keep the discarded strikes alive if it
  // were not emptied.
  snapshot_.Resize(0);
  groupView_.Resize(0);
  if (strikes_.Size() == 0) return;
  strikes_.Remove(strikes_.First());
  strikes_.InsertBefore(strikes_.First(), AutoPtr<VirtualStrike>(new PathSelectGroupCharacterStrike()));
}

void RenderedStrikeTree::CollectFrameLines(BaselineRanges& out, const ConstAutoResource<TextFrame>& frame,
                                           const TextModelIterator& text) {
  const AutoPtr<PathSelectGroupCharacterStrike> root = CopyRootStrike();
  FrameStrikeMatcher matcher(frame);
  root->AppendBaselines(out, matcher, text);
}

}  // namespace TXK

// ---- strike removal and the areas of positions ----------------------------------------

namespace TXK {

namespace {

// Accepts an empty cursor or one at the sentinel and does nothing for it, as neither has a strike
// to read.
void InvalidateCountAt(const StrikeCursor& cursor) {
  if (!cursor.list || !cursor.node || cursor.node == cursor.list->Sentinel()) return;
  if (const AutoPtr<GroupCharacterStrike> group = AutoPtrCast<GroupCharacterStrike>(StrikeList::Value(cursor.node)))
    group->InvalidateCharacterCount();
}

bool CursorHolds(const StrikeCursor& cursor) {
  return cursor.list && cursor.node && cursor.node != cursor.list->Sentinel();
}

// The search begins with the strike itself, so a frame strike finds itself; an unset strike gives
// null.
const FrameStrike* FrameStrikeAbove(const VirtualStrike* strike) {
  for (const VirtualStrike* s = strike; s; s = s->Parent())
    if (const auto* frame = dynamic_cast<const FrameStrike*>(s)) return frame;
  return nullptr;
}

void UniteInto(Rectangle<Real>& into, const Rectangle<Real>& r, bool& first) {
  Unite(into, r, first);
  first = false;
}

// A selection box's corners through its matrix (strike to frame).
Rectangle<Real> BoxRectangle(const SelectionBox& box) {
  return MappedBounds(box.matrix, Rectangle<Real>{box.top, box.bottom, box.startX, box.endX});
}

// Works on a copy of the text iterator, so the caller's does not move. If the strike has no boxes
// the flag stays true, which is how PositionBounds tells that nothing was added.
void AddSelectionBoxes(Rectangle<Real>& into, bool& first, VirtualStrike* strike, TextModelIterator& text) {
  auto* boxes = dynamic_cast<BoxSelectGroupCharacterStrike*>(strike);
  if (!boxes) return;
  StaticArray<SelectionBox, 10> found{8};
  TextModelIterator at = text;
  // The range counts from the strike's own first character, not from the start of the text.
  boxes->AppendBoxes(found, CharacterRange{0, boxes->CharacterCount(), 0}, at);
  for (std::int32_t i = 0; i < found.Length(); ++i) UniteInto(into, BoxRectangle(found[i]), first);
}

}  // namespace

// Removes up to count strikes at one depth, going on into the next parent when a sibling list runs
// out. Afterwards the iterator stands on the strike that follows the last one removed, or is empty
// if there is none. The text iterator, if given, moves forward by the characters removed.
void RenderedStrikeTree::RemoveStrikes(ForestIterator& at, TextModelIterator* text, std::int32_t count,
                                       BroadcasterTemplate<MRenderedViewReceiver>* views,
                                       const ConstAutoResource<TextFrame>& ensureFrame) {
  for (std::int32_t k = 0; k < count && at.IsValid() && at.NotAtEnd(); ++k) {
    VirtualStrike* strike = at.Current()->Get();
    // The area depends on the strike's parents and its frame, so it is sent before the strike is
    // taken out; the copy leaves the caller's text position for the step below.
    if (views) {
      TextModelIterator copy = text ? *text : TextModelIterator(nullptr, 0);
      InvalidatePosition(*views, at, copy, false);
    }
    if (text) text->Advance(CharacterCountOf(strike));
    // The place of the strike's parent, taken before the node goes.
    StrikeCursor parent = at.ParentCursor();
    // Holding a reference keeps the strike alive through the removal, so its cursors can be
    // cleared; another owner would otherwise have a strike that points to a node that is gone.
    AutoPtr<VirtualStrike> keep = *at.Current();
    at.RemoveCurrent();
    if (keep) keep->SetCursors(StrikeCursor{}, StrikeCursor{});
    keep = AutoPtr<VirtualStrike>();
    ForestIterator next = at;
    bool more = next.NotAtEnd();
    // The next strike in another parent must be found before the empty parents go, because the
    // search starts from the list that one of them owns.
    if (!more) {
      const ForestIterator limit;
      more = next.NextAtSameDepth(limit);
    }
    // Empty parents go, up to the root level.
    while (CursorHolds(parent)) {
      VirtualStrike* p = StrikeList::Value(parent.node).Get();
      StrikeCursor above;
      if (p) p->ParentCursor(above);
      // The climb ends at the first parent that still has children, or at the root level, where an
      // empty strike stays. Only that strike has its count reset; if a line's parent empties but
      // the grandparent keeps two others, the parent goes and the grandparent is reset.
      if (!p || p->ChildCount() != 0 || !CursorHolds(above)) {
        InvalidateCountAt(parent);
        break;
      }
      parent.list->Remove(parent.node);
      parent = above;
    }
    // An empty iterator also ends the outer loop, so a count larger than the number of strikes
    // left does no harm.
    if (more)
      at = next;
    else
      at = ForestIterator();
  }
  snapshot_.Resize(0);
  groupView_.Resize(0);
  // This adds a frame strike only if the removal left the root without children.
  if (!ensureFrame.IsNull()) EnsureFrameStrike(ensureFrame);
}

// The area of one strike in the coordinates its frame's matrix maps to, with selection boxes added
// on request. Frames of type 2 report the bounds of the whole frame instead of the strike's own.
Rectangle<Real> RenderedStrikeTree::PositionBounds(const ForestIterator& at, TextModelIterator& text,
                                                   bool selection) const {
  if (!at.IsValid() || at.AtEnd() || !at.Current()->Get()) return EmptyUnionRectangle();
  VirtualStrike* strike = at.Current()->Get();
  const FrameStrike* above = FrameStrikeAbove(strike);
  std::int32_t start = 0;
  const AutoPtr<FrameStrike> frameStrike = above ? FrameStrikeFor(above->Frame(), start) : AutoPtr<FrameStrike>();
  const TextFrame* frame = above ? above->Frame().Get() : nullptr;
  if (frame && frame->GetType() == 2) {
    Rectangle<Real> result = FrameBounds(above->Frame(), 2, false, Matrix());
    if (selection && frameStrike) {
      // A top still at the empty extent means the frame gave no bounds, so the boxes must replace
      // the result rather than be united with it.
      bool first = result.top == kEmptyUnionExtent;
      Rectangle<Real> boxes = EmptyUnionRectangle();
      bool none = true;
      // FrameBounds has already applied the frame's matrix, so the boxes are gathered apart and
      // mapped before they join it.
      AddSelectionBoxes(boxes, none, strike, text);
      if (!none) {
        const Matrix m = frame->GetFrameMatrix();
        UniteInto(result, m.TransformRect(boxes), first);
      }
    }
    return result;
  }
  StaticArray<Rectangle<Real>, 10> rectangles{8};
  strike->AppendBounds(rectangles, 2);
  Rectangle<Real> result = EmptyUnionRectangle();
  bool first = true;
  for (std::int32_t i = 0; i < rectangles.Length(); ++i) UniteInto(result, rectangles[i], first);
  // Here the boxes and the strike's rectangles are still unmapped, so they can be united first and
  // mapped once at the end.
  if (selection) AddSelectionBoxes(result, first, strike, text);
  // With nothing found, the empty union rectangle is returned unmapped, so that it can still be
  // recognised by its extents.
  if (first) return result;
  const Matrix m = frame ? frame->GetFrameMatrix() : Matrix();
  return MappedBounds(m, result);
}

void RenderedStrikeTree::InvalidatePosition(BroadcasterTemplate<MRenderedViewReceiver>& views, const ForestIterator& at,
                                            TextModelIterator& text, bool selection) const {
  StaticArray<Rectangle<Real>, 1> areas{8};
  areas.Append(PositionBounds(at, text, selection));
  views.Broadcast(&MRenderedViewReceiver::AreasChanged, areas);
}

// Sends one message per strike, from the strike at the range's start through the one holding its
// last character, crossing from parent to parent at the same depth.
void RenderedStrikeTree::InvalidateRanges(BroadcasterTemplate<MRenderedViewReceiver>& views,
                                          const Array<ExclusiveRange<std::int32_t>>& ranges, TextModel* model) {
  if (!IsComposed()) return;
  for (std::int32_t i = 0; i < ranges.Length(); ++i) {
    std::int32_t offset = 0;
    ForestIterator first = StrikeAtIndexShort(ranges[i].start, offset);
    std::int32_t lastOffset = 0;
    // The end is exclusive, so the range 10 to 15 looks up 14. An empty range at 10 would give 9,
    // and the maximum brings it back to 10, so one strike is still reported.
    const ForestIterator last = StrikeAtIndexShort(std::max(ranges[i].end - 1, ranges[i].start), lastOffset);
    const ForestIterator limit;
    for (ForestIterator it = first; it.IsValid() && it.NotAtEnd();) {
      TextModelIterator text(model, ranges[i].start);
      InvalidatePosition(views, it, text, true);
      // The test follows the message, so the last strike is included; if no last strike was found,
      // the walk runs on to the end of this depth.
      if (last.IsValid() && last.NotAtEnd() && it.Current()->Get() == last.Current()->Get()) break;
      if (!it.NextAtSameDepth(limit)) break;
    }
  }
}

}  // namespace TXK

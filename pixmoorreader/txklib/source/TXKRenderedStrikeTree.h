// The strike tree of a rendered text: one root strike whose children are
// the frame strikes, with the root's snapshot for its group-character
// face, the frame strike of a frame and the text range it holds, the
// bounds of a frame's composition, the change notices to the rendering's
// views and the drawing of one frame.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKDocumentSettings.h"
#include "TXKAutoPtr.h"
#include "TXKFrameList.h"
#include "TXKGroupCharacterStrike.h"
#include "TXKMatrix.h"
#include "TXKRenderedParagraphRecords.h"
#include "TXKValueTypes.h"
#include "TXKForest.h"
#include "TXKVirtualStrike.h"

namespace TXK {

class BoxCache;
class FrameStrike;
class GraphicsPort;
class TextModel;
class MRenderedViewReceiver;
template <class R>
class BroadcasterTemplate;

// The rectangle unions start from: (L, -L, L, -L), L the float nearest a
// tenth of the largest float.
inline constexpr Real kEmptyUnionExtent = 3.4028235e37f;
inline Rectangle<Real> EmptyUnionRectangle() {
  return Rectangle<Real>{kEmptyUnionExtent, -kEmptyUnionExtent, kEmptyUnionExtent, -kEmptyUnionExtent};
}

// What drawing a frame is asked for; either take-from-document flag makes
// the document's setting replace the option's.
struct RenderedDrawOptions {
  std::int32_t value = 0;
  bool showHidden = false;
  bool takeShowHiddenFromDocument = false;
  std::int32_t greekingSize = 0;
  bool takeGreekingSizeFromDocument = false;
  std::int32_t value2 = 0;
  bool flags[3] = {false, false, false};
  AutoPtr<TXKAlloc::Object> extra;
};
// The options with the document's settings taken where asked and both
// take-from-document flags cleared: what the strikes see.
RenderedDrawOptions ResolveDrawOptions(const RenderedDrawOptions& options, const DocumentSettings* settings);

// Releases a box cache of fewer than 10 boxes; a fuller one is kept for the
// next update.
void ReleaseSmallBoxCache(AutoPtr<BoxCache>& cache);

class RenderedStrikeTree {
public:
  RenderedStrikeTree() = default;
  RenderedStrikeTree(const RenderedStrikeTree&) = delete;
  RenderedStrikeTree& operator=(const RenderedStrikeTree&) = delete;

  StrikeList& Strikes() { return strikes_; }
  const StrikeList& Strikes() const { return strikes_; }

  // The root has at least one frame strike.
  bool IsComposed() const;
  bool IsNotComposed() const { return !IsComposed(); }
  // The root seen as a group-character strike; without strikes a new empty
  // one each time.
  AutoPtr<PathSelectGroupCharacterStrike> GetRootStrike();
  AutoPtr<PathSelectGroupCharacterStrike> CopyRootStrike() { return GetRootStrike(); }
  // Appends a new, empty root when the list is empty; true when it did.
  bool EnsureRootStrike();
  std::int32_t CharacterCount();

  // The frame's frame strike (empty when it has none) and the index of its
  // first character: the characters of the frame strikes before it.
  AutoPtr<FrameStrike> FrameStrikeFor(const ConstAutoResource<TextFrame>& frame, std::int32_t& start) const;
  SidedPosition FrameTextStart(const ConstAutoResource<TextFrame>& frame) const;
  SidedPosition FrameTextEnd(const ConstAutoResource<TextFrame>& frame) const;
  // A new frame strike for the frame before the root's child node (the
  // sentinel appends); answers its node.
  StrikeList::NodeBase* InsertFrameStrike(StrikeList::NodeBase* before, const ConstAutoResource<TextFrame>& frame);
  // Without a composition: a frame strike for the frame before the first.
  void EnsureFrameStrike(const ConstAutoResource<TextFrame>& frame);

  // The strike holding the text position, depth levels below the root
  // (4 reaches the lines), through the root's full or short locate; offset
  // is the found strike's first character index. Past the last strike the
  // iterator stands at the end of its list.
  ForestIterator LocateStrike(const SidedPosition& position, std::int32_t depth, std::int32_t& offset,
                              SidedPosition& outPosition);
  ForestIterator LocateStrikeShort(const SidedPosition& position, std::int32_t depth, std::int32_t& offset,
                                   SidedPosition& outPosition);
  ForestIterator StrikeAtIndex(std::int32_t index, std::int32_t& offset);
  ForestIterator StrikeAtIndexShort(std::int32_t index, std::int32_t& offset);
  // The place just after the line before a search that ran past the last
  // line.
  ForestIterator StrikeAfterIndex(std::int32_t index, std::int32_t& offset);
  // The start (edge -1) or end of the line holding the position; an end
  // right after a paragraph's last character moves back onto it unless
  // keep is set. (0, 1) without a composition.
  SidedPosition LineEdgePosition(const SidedPosition& position, std::int32_t edge, bool keep, TextModel* model);

  // After reading: with exactly one strike, it re-links its children and an
  // empty record array gets one record of one line over the root's
  // characters.
  void AfterStream(RenderedParagraphRuns& records);

  // The union of the frame strike's rectangles of the kind (zero-size ones
  // left out) in the frame's coordinates, then the matrix when asked;
  // without a frame strike the frame's path bounds for kind 0, else the
  // empty rectangle.
  Rectangle<Real> FrameBounds(const ConstAutoResource<TextFrame>& frame, std::int32_t kind, bool useMatrix,
                              const Matrix& matrix) const;
  // Tells the views the area of the frame's composition; nothing without a
  // composition.
  void InvalidateFrame(BroadcasterTemplate<MRenderedViewReceiver>& views,
                       const ConstAutoResource<TextFrame>& frame) const;
  void InvalidateAllFrames(BroadcasterTemplate<MRenderedViewReceiver>& views, const FrameList& frames) const;
  // Draws the frame's strikes (every frame's for an empty handle) with the
  // resolved options; answers the root's drawing answer.
  std::int32_t DrawFrame(GraphicsPort* port, TextModelIterator& text, const RenderedDrawOptions& options,
                         const DocumentSettings* settings, const ConstAutoResource<TextFrame>& frame);
  // The selection shapes of each range within the frame's strikes (every
  // frame's for an empty handle), walked from the start of the text.
  void SelectRanges(StrikePolygons& out, const Array<ExclusiveRange<std::int32_t>>& ranges,
                    const ConstAutoResource<TextFrame>& frame, TextModel* model);
  // Announces every frame's area, sets every record's line count to 0 and
  // puts a new empty root in the old one's place; the records' flags and
  // adjustments stay.
  void DiscardComposition(BroadcasterTemplate<MRenderedViewReceiver>& views, const FrameList& frames,
                          RenderedParagraphRuns& records);
  // The baselines of the frame's lines.
  void CollectFrameLines(BaselineRanges& out, const ConstAutoResource<TextFrame>& frame, const TextModelIterator& text);

  // Removes count strikes from the iterator's on along its level, in tree
  // order: each one's area goes to the views first (when given) and the
  // text iterator (when given) moves past its characters; parents left
  // without children go too, up to the root. The iterator ends at the
  // strike after the last one removed, cleared when none follows. Then a
  // frame given for it gets its frame strike when there is no composition.
  void RemoveStrikes(ForestIterator& at, TextModelIterator* text, std::int32_t count,
                     BroadcasterTemplate<MRenderedViewReceiver>* views,
                     const ConstAutoResource<TextFrame>& ensureFrame);
  // The area of the strike at the position in page coordinates: for text on
  // a path the frame's bounds, else the strike's own rectangles through the
  // frame matrix; with selection, its selection boxes are added.
  Rectangle<Real> PositionBounds(const ForestIterator& at, TextModelIterator& text, bool selection) const;
  void InvalidatePosition(BroadcasterTemplate<MRenderedViewReceiver>& views, const ForestIterator& at,
                          TextModelIterator& text, bool selection) const;
  // Announces the areas of the line strikes over each range; nothing
  // without a composition.
  void InvalidateRanges(BroadcasterTemplate<MRenderedViewReceiver>& views,
                        const Array<ExclusiveRange<std::int32_t>>& ranges, TextModel* model);

private:
  StrikeList strikes_;
  StaticArray<AutoPtr<VirtualStrike>, 1> snapshot_{8};
  Array<AutoPtr<PathSelectGroupCharacterStrike>> groupView_{0, 8};
};

}  // namespace TXK

/*
 * Hands the views of one rendering over to the one that replaces it, and answers drawing,
 * selection and line queries for a single frame. The queries pass the work to the strike tree,
 * except the selection of one range, which walks a copy of the root strike and picks the frame's
 * strikes with a matcher.
 */
#include "TXKRenderedText.h"

#include "TXKDocument.h"

namespace TXK {

void RenderedText::TakeOverViewReceivers(RenderedText& other, bool notify) {
  other.views_.BuildCache();
  // A copy: telling a receiver may change the other's list.
  Array<MRenderedViewReceiver*> receivers(0, 8);
  for (std::int32_t i = 0; i < other.views_.CacheLength(); ++i) receivers.Append(other.views_.CacheAt(i));
  // A receiver already attached here is not attached a second time, but it stays in the copied
  // list and is still told below.
  for (std::int32_t i = 0; i < receivers.Length(); ++i)
    if (!views_.IsAttached(receivers[i])) views_.Attach(receivers[i], true);
  // Runs as a second pass, so the attaching is finished before the first receiver reacts.
  if (notify)
    for (std::int32_t i = 0; i < receivers.Length(); ++i) receivers[i]->RenderingReplaced(this);
}

bool RenderedText::DrawFrame(GraphicsPort* port, const RenderedDrawOptions& options,
                             const ConstAutoResource<TextFrame>& frame) {
  TextModelIterator text(model_.object, 0);
  const DocumentSettings* settings = document_ ? &document_->GetSettings() : nullptr;
  return tree_.DrawFrame(port, text, options, settings, frame) != 0;
}

void RenderedText::SelectRanges(StrikePolygons& out, const Array<ExclusiveRange<std::int32_t>>& ranges,
                                const ConstAutoResource<TextFrame>& frame) {
  tree_.SelectRanges(out, ranges, frame, model_.object);
}

void RenderedText::SelectRange(StrikePolygons& out, std::int32_t start, std::int32_t end, bool flag,
                               const ConstAutoResource<TextFrame>& frame) {
  const AutoPtr<PathSelectGroupCharacterStrike> root = CopyRootStrike();
  FrameStrikeMatcher matcher(frame);
  TextModelIterator text(model_.object, 0);
  root->PathCaretShapes(out, CharacterRange{start, end, flag ? 1 : 0}, matcher, text);
}

void RenderedText::CollectFrameLines(BaselineRanges& out, const ConstAutoResource<TextFrame>& frame) {
  TextModelIterator text(model_.object, 0);
  tree_.CollectFrameLines(out, frame, text);
}

}  // namespace TXK

#include "TXKRenderedTextParts.h"

#include "TXKBoxCache.h"
#include "TXKComposedParagraphCache.h"
#include "TXKComposer.h"
#include "TXKRenderedStrikeTree.h"

namespace TXK {

// Until paragraphs are composed into cells, every paragraph stops the
// update and nothing is laid out.
bool RenderedParagraphComposer::IsComposed() const { return parts_.tree && parts_.tree->IsComposed(); }

bool RenderedParagraphComposer::HasFrames() const {
  return parts_.frames && parts_.frames->Current().Size() > 0;
}

void RenderedParagraphComposer::AdjustCache(const ExclusiveRange<std::int32_t>& range, std::int32_t shift) {
  if (parts_.cache)
    parts_.cache->Adjust(range.start, range.end, range.flag, shift);
}

bool RenderedParagraphComposer::ComposeParagraph(std::int32_t, const ExclusiveRange<std::int32_t>&, std::int32_t,
                                                 bool&, MContinueCallback&) {
  return true;
}

bool RenderedParagraphComposer::ComposePendingParagraph(std::int32_t, bool&, MContinueCallback&) { return true; }

void RenderedParagraphComposer::ClearCompositionFrom(std::int32_t) {}

void RenderedParagraphComposer::EndUpdate() {
  if (parts_.composer)
    *parts_.composer = AutoPtr<Composer>();
}

}  // namespace TXK

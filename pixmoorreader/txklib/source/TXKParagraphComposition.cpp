#include "TXKParagraphComposition.h"

#include "TXKParagraphBox.h"
#include "TXKSegmentStrike.h"

namespace TXK {

bool ParagraphCompositionState::AllowsDirectFill() const {
  if (mode == kBoxByBoxMode || !enabled || cache_.FirstBoxHasWidth())
    return false;
  const BoxCache::BoxArray& boxes = cache_.Boxes();
  for (std::int32_t i = 0; i < boxes.Length(); ++i)
    if (boxes[i]->flagC || boxes[i]->IsCrossOrientation())
      return false;
  return true;
}

void SegmentStrike::FillFromComposition(const ParagraphCompositionState& state, const GlyphRunBuffer& buffer,
                                        const TextModelIterator& iterator) {
  // The cached boxes go through the general fill, so a direct fill and a
  // fill from the listed boxes give the same strike.
  ComposerBoxList boxes{0, 8};
  state.CopyBoxesTo(boxes);
  BuildFromBoxes(boxes, buffer, iterator);
}

}  // namespace TXK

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
  Array<AutoPtr<ParagraphBox>> boxes{0, 8};
  state.Cache().CopyBoxesTo(boxes);
  Real remaining = 0;
  // Unjustified, the fill writes into the buffer only through a warichu's
  // sub-line shares, as the box interface does with the line's buffer.
  BuildFromBoxes(const_cast<GlyphRunBuffer&>(buffer), boxes, iterator, false, remaining, false);
}

}  // namespace TXK

#include "TXKParagraphComposition.h"

#include "TXKGlyphRunBuffer.h"
#include "TXKParagraphBox.h"
#include "TXKSegmentStrike.h"

namespace TXK {

bool ParagraphCompositionState::AllowsDirectFill() const {
  if (mode == kBoxByBoxMode || !enabled || cache_.FirstBoxHasWidth()) return false;
  const BoxCache::BoxArray& boxes = cache_.Boxes();
  for (std::int32_t i = 0; i < boxes.Length(); ++i)
    if (boxes[i]->flagC || boxes[i]->IsCrossOrientation()) return false;
  return true;
}

void SegmentStrike::FillFromComposition(const ParagraphCompositionState& state, const GlyphRunBuffer& buffer,
                                        const TextModelIterator& iterator) {
  Real remaining = 0;
  // Unjustified, the fill writes into the buffer only through a warichu's
  // sub-line shares, as the box interface does with the line's buffer.
  FillFromComposition(state, const_cast<GlyphRunBuffer&>(buffer), iterator, false, remaining);
}

void SegmentStrike::FillFromComposition(const ParagraphCompositionState& state, GlyphRunBuffer& buffer,
                                        const TextModelIterator& iterator, bool justify, Real& remaining) {
  // The cached boxes over the segment's characters go through the general
  // fill, so a direct fill and a fill from the line's listed boxes give the
  // same strike. The cache holds the whole paragraph: the boxes of other
  // lines would take the line's last-box rules from it.
  const std::int32_t first = firstCharacterIndex_;
  const std::int32_t end = first + buffer.Mapping()->CharacterCount();
  Array<AutoPtr<ParagraphBox>> boxes{0, 8};
  state.Cache().CopyBoxesTo(boxes, first, end);
  BuildFromBoxes(buffer, boxes, iterator, justify, remaining, false);
}

}  // namespace TXK

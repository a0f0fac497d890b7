// Full justification of a segment's line: the least bodies, which leave the
// line and the remaining width as they are.
#include "TXKParagraphBox.h"
#include "TXKSegmentStrike.h"

namespace TXK {

void SegmentStrike::DistributeOverBoxes(GlyphRunBuffer&, const Array<AutoPtr<ParagraphBox>>&, Real&) {}

void SegmentStrike::JustifyGlyphs(GlyphRunBuffer&, const Array<AutoPtr<ParagraphBox>>&, Real&) {}

}  // namespace TXK

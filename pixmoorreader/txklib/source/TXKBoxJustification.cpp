// A paragraph box's moji-kumi spacing: what it adds up to for the
// composer and the capacity the full-justification pass reads.
#include "TXKParagraphBox.h"

#include "TXKException.h"

namespace TXK {

void ParagraphBox::GetJustificationRange(JustificationRange& out, bool, bool, std::int32_t, std::int32_t) const {
  out = JustificationRange();
  // Only paragraphs with a moji-kumi table have spacing. The per-character
  // amounts of such paragraphs are not summed yet: refuse rather than
  // answer a range of 0 that would look like one.
  if (!HasMojiKumiTable())
    return;
  throw ProgrammerException("txklib/source/TXKBoxJustification", __LINE__);
}

JustificationCapacity ParagraphBox::GetJustificationCapacity(bool isFirst, bool isLast, std::int32_t level) const {
  JustificationRange range;
  GetJustificationRange(range, isFirst, isLast, 0, level);
  JustificationCapacity out;
  out.shrink = range.minimum - range.natural;
  out.stretch = range.maximum - range.natural;
  return out;
}

}  // namespace TXK

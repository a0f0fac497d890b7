// The kinsoku scan: which characters after a start position the set's
// lists keep on one line with it.
#include <algorithm>

#include "TXKBoxEndSearch.h"
#include "TXKCharacters.h"
#include "TXKJapaneseWordBreaks.h"
#include "TXKParagraphBox.h"
#include "TXKStyleRunCursor.h"

namespace TXK {

// Gives the inline scan an ordinary callable entry and passes every argument through unchanged,
// including the outputs it fills by reference.
std::int32_t boxend::ScanKinsokuSpan(Search& search, const KinsokuLists& set, const TextModelIterator& iterator,
                                     const StyleRunCursor* cursor, std::int32_t start, std::int32_t end,
                                     const BoxEndRange& limits, bool untilTab, std::int32_t& spaceCount, float& width,
                                     float& hanging, bool& stop, bool& edge, bool& joined) {
  return ScanKinsokuSpanInline(search, set, iterator, cursor, start, end, limits, untilTab, spaceCount, width, hanging,
                               stop, edge, joined);
}

std::int32_t JapaneseWordBreaks::ScanKinsokuSpan(const StyleRunCursor& cursor, std::int32_t start, std::int32_t end,
                                                 const BoxEndRange& limits, const ParagraphSheet& sheet, bool untilTab,
                                                 std::int32_t& spaceCount, float& width, float& hanging, bool& stop,
                                                 bool& edge, bool& joined) const {
  // An empty or reversed span, such as start 5 and end 5, keeps nothing together. This return and
  // the next leave every output untouched, so the caller's cleared values stand.
  if (start >= end) return 0;
  const TextModelIterator text = cursor.GetIterator();
  if (!text.GetModel()) return 0;
  // The rules and the iterator are declared before the search built from them, so they are
  // destroyed after it. The KinsokuLists temporary lasts until the scan call below has returned.
  const boxend::SheetRules rules(sheet);
  boxend::Search search(text, rules);
  return boxend::ScanKinsokuSpan(search, boxend::KinsokuLists(*this), text, &cursor, start, end, limits, untilTab,
                                 spaceCount, width, hanging, stop, edge, joined);
}

}  // namespace TXK

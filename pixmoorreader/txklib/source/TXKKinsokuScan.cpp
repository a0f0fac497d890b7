// The kinsoku scan: which characters after a start position the set's
// lists keep on one line with it.
#include <algorithm>

#include "TXKBoxEndSearch.h"
#include "TXKCharacters.h"
#include "TXKJapaneseWordBreaks.h"
#include "TXKParagraphBox.h"
#include "TXKStyleRunCursor.h"

namespace TXK {

std::int32_t boxend::ScanKinsokuSpan(Search& search, const KinsokuLists& set, const TextModelIterator& iterator,
                                     const StyleRunCursor* cursor, std::int32_t start, std::int32_t end,
                                     const BoxEndRange& limits, bool untilTab, std::int32_t& spaceCount,
                                     float& width, float& hanging, bool& stop, bool& edge, bool& joined) {
  if (start >= end || !iterator.GetModel())
    return 0;
  TextReader& at = search.text;
  const std::int32_t length = search.length;
  end = std::min(end, length);
  if (start >= end)
    return 0;
  const bool hangingOn = search.rules.burasagari;
  const bool keepTogether = search.rules.keepTogether;
  const UnitClass* const classes = search.classes;
  const auto IsWhiteSpaceBreak = [classes](unsigned short u) { return !(classes[u].flags & kVisible); };

  unsigned short c = at(start);
  std::int32_t s = start + 1;
  while (s < end) {
    unsigned short e = at(s);
    if (IsWhiteSpaceBreak(c)) {
      ++spaceCount;
      break;
    }
    if (IsWhiteSpaceBreak(e)) {
      if (set.NoStart(c))
        joined = true;
      break;
    }
    if (set.NoEnd(c)) {
      joined = true;
      LazyFontScript script(iterator, s, cursor);
      if (ChooseBreakMethod(e, search.rules, script) != 1) {
        BoxEndOutputs out;
        const std::int32_t found = FindRomanBoxEnd(search, iterator, s, limits, untilTab, out);
        spaceCount = out.trailing;
        width = out.startHang;
        hanging = out.endHang;
        stop = out.endsInTab;
        edge = out.noBreakAfter;
        joined = out.kinsokuJoined;
        if (spaceCount > 0)
          --spaceCount;
        if (found > s) {
          s = std::clamp(found - 1, 0, length);
          e = at(s);
        }
      }
    } else if (const bool noStart = set.NoStart(e), hangs = hangingOn && set.Hanging(e); noStart || hangs) {
      if (!noStart) {
        joined = false;
        break;
      }
      joined = true;
      hanging = hangs ? 1.0f : 0.0f;
    } else if (keepTogether && e == c && set.Keep(c)) {
      joined = true;
    } else {
      break;
    }
    ++s;
    c = e;
  }
  if (s < end && set.NoEnd(c)) {
    edge = true;
    return s - start;
  }
  if (s == end && c != 0x0D && end < length)
    if (set.NoStart(at(end)) || set.NoEnd(c))
      edge = true;
  return s - start;
}

std::int32_t JapaneseWordBreaks::ScanKinsokuSpan(const StyleRunCursor& cursor, std::int32_t start, std::int32_t end,
                                                 const BoxEndRange& limits, const ParagraphSheet& sheet,
                                                 bool untilTab, std::int32_t& spaceCount, float& width,
                                                 float& hanging, bool& stop, bool& edge, bool& joined) const {
  if (start >= end)
    return 0;
  const TextModelIterator text = cursor.GetIterator();
  if (!text.GetModel())
    return 0;
  const boxend::SheetRules rules(sheet);
  boxend::Search search(text, rules);
  return boxend::ScanKinsokuSpan(search, boxend::KinsokuLists(*this), text, &cursor, start, end, limits, untilTab,
                                 spaceCount, width, hanging, stop, edge, joined);
}

}  // namespace TXK

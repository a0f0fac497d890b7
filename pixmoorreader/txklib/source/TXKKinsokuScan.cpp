// The kinsoku scan: which characters after a start position the set's
// lists keep on one line with it.
#include <algorithm>

#include "TXKCharacters.h"
#include "TXKJapaneseWordBreaks.h"
#include "TXKParagraphBox.h"
#include "TXKStyleRunCursor.h"

namespace TXK {

namespace {

bool IsWhiteSpaceBreak(unsigned short c) {
  if (c == 0x1A || c == 0x3000)
    return false;
  return c <= 0x20 || IsSpaceCharacter(c) || IsParagraphBreak(c, false);
}

}  // namespace

std::int32_t JapaneseWordBreaks::ScanKinsokuSpan(const StyleRunCursor& cursor, std::int32_t start, std::int32_t end,
                                                 const BoxEndRange& limits, const ParagraphSheet& sheet,
                                                 bool untilTab, std::int32_t& spaceCount, float& width,
                                                 float& hanging, bool& stop, bool& edge, bool& joined) const {
  if (start >= end)
    return 0;
  TextModelIterator text = cursor.GetIterator();
  if (!text.GetModel())
    return 0;
  const std::int32_t length = text.TextLength();
  end = std::min(end, length);
  if (start >= end)
    return 0;
  auto at = [&](std::int32_t p) {
    text.SetPosition(p);
    return text.GetCharacter();
  };
  const bool hangingOn = sheet.GetBurasagariType() != 0;
  const bool keepTogether = sheet.GetKeepTogether();

  unsigned short c = at(start);
  std::int32_t s = start + 1;
  while (s < end) {
    unsigned short e = at(s);
    if (IsWhiteSpaceBreak(c)) {
      ++spaceCount;
      break;
    }
    if (IsWhiteSpaceBreak(e)) {
      if (IsNoStartCharacter(c))
        joined = true;
      break;
    }
    if (IsNoEndCharacter(c)) {
      joined = true;
      TextModelIterator here = text;
      here.SetPosition(s);
      StyleRunCursor font = cursor;
      font.SyncTo(here, nullptr);
      if (ChooseBreakMethod(e, sheet, FontScriptAt(font.GetIterator())) != 1) {
        TextModelIterator scanner = text;
        BoxEndOutputs out;
        const std::int32_t found = FindRomanBoxEnd(scanner, s, limits, sheet, untilTab, out);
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
    } else if (IsNoStartCharacter(e) || (IsHangingCharacter(e) && hangingOn)) {
      if (!IsNoStartCharacter(e)) {
        joined = false;
        break;
      }
      joined = true;
      hanging = IsHangingCharacter(e) && hangingOn ? 1.0f : 0.0f;
    } else if (keepTogether && IsKeepCharacter(c) && e == c) {
      joined = true;
    } else {
      break;
    }
    ++s;
    c = e;
  }
  if (s < end && IsNoEndCharacter(c)) {
    edge = true;
    return s - start;
  }
  if (s == end && c != 0x0D && end < length)
    if (IsNoStartCharacter(at(end)) || IsNoEndCharacter(c))
      edge = true;
  return s - start;
}

}  // namespace TXK

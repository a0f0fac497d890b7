// The inside of the box-end search, shared by the paragraph box and the
// kinsoku scan. A search reads the paragraph sheet's rules and the kinsoku
// lists once, reads characters through one window on the text, and looks
// each character's classes up in one table, so the work per character is a
// few loads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "TXKJapaneseWordBreaks.h"
#include "TXKNormalParagraphSheet.h"
#include "TXKParagraphBox.h"
#include "TXKTextModel.h"

namespace TXK {

class StyleRunCursor;

namespace boxend {

// What the search asks of a code unit, from one table.
enum UnitFlag : std::uint16_t {
  kVisible = 1,       // printing, the ideographic space or U+001A
  kRomanBreak = 2,    // a word may break after it
  kQuotation = 4,     // a quotation mark (its neighbour may hang too)
  kScriptSymbol = 8,  // a symbol under some font script
  kHangHalf = 16,     // hangs by half
  kHangFull = 32,     // hangs wholly
  kEastAsian = 64,    // in an East Asian block
  kSoftHyphen = 128,  // U+00AD
  kTab = 256,         // a tab
  kPlain = 512,       // printing, no break character, not general punctuation
};

struct UnitClass {
  unsigned char block;   // UnicodeBlockOf
  unsigned char normal;  // the block normalised for word classes
  std::uint16_t flags;
};

// UnicodeBlockOf's block of general punctuation.
constexpr unsigned char kGeneralPunctuationBlock = 39;

// A unit the word search's plain walk passes inside a word of the
// normalised block given: printing, no break character, not general
// punctuation (kPlain), of that block.
[[gnu::always_inline]] inline bool IsPlainWordUnit(const UnitClass& k, std::int32_t normal) {
  return (k.flags & kPlain) && k.normal == normal;
}

// The same test as one compare of a class's four bytes: its word masked
// by PlainWordMask equals PlainWordKey(normal) just when IsPlainWordUnit.
static_assert(sizeof(UnitClass) == 4);
[[gnu::always_inline]] inline std::uint32_t ClassWord(const UnitClass& k) {
  std::uint32_t w;
  std::memcpy(&w, &k, sizeof w);
  return w;
}
inline constexpr UnitClass kPlainWordMask{0, 0xFF, kPlain};
[[gnu::always_inline]] inline std::uint32_t PlainWordKey(std::int32_t normal) {
  return ClassWord(UnitClass{0, static_cast<unsigned char>(normal), kPlain});
}

// The table of every code unit, built on first use.
const UnitClass* BuildUnitClasses();
inline const UnitClass* UnitClasses() {
  static const UnitClass* const table = BuildUnitClasses();
  return table;
}
inline const UnitClass& ClassOf(unsigned short c) { return UnitClasses()[c]; }

inline Real HangOf(const UnitClass& k) { return (k.flags & kHangFull) ? 1.0f : ((k.flags & kHangHalf) ? 0.5f : 0.0f); }

// Reads the characters of a model through the window of one chunk, moving
// the window only when a read falls outside it. The window before is kept
// too: a search that steps into the next chunk mostly reads its start's
// edge again (the hangs). Out of range reads give 0, as the iterator's do at
// the end.
class TextReader {
public:
  explicit TextReader(const TextModelIterator& iterator);
  [[gnu::always_inline]] unsigned short operator()(std::int32_t position) {
    // One unsigned test for first_ <= position < last_.
    const std::uint32_t offset = static_cast<std::uint32_t>(position) - static_cast<std::uint32_t>(first_);
    if (offset < size_) return elements_[offset];
    return Load(position);
  }
  // The window holding position (0 <= position < Length()): its units and
  // first position, and its end capped at limit, so a walk up to that end
  // reads units[q - first] with no bound check per unit.
  [[gnu::always_inline]] std::int32_t Span(std::int32_t position, std::int32_t limit, const unsigned short*& units,
                                           std::int32_t& first) {
    if (position < first_ || position >= last_) Load(position);
    units = elements_;
    first = first_;
    return std::min(limit, last_);
  }
  std::int32_t Length() const { return length_; }
  // The chunk last read (starts from the iterator's).
  std::int32_t Hint() const { return hint_; }
  // Hands the window last read to the iterator, for the next search.
  void HandBack(const TextModelIterator& iterator) const { iterator.AdoptWindow(elements_, first_, last_, hint_); }

private:
  unsigned short Load(std::int32_t position);

  TextModel* model_ = nullptr;
  std::int32_t length_ = 0;
  std::int32_t first_ = 0;
  std::int32_t last_ = 0;
  std::uint32_t size_ = 0;  // last_ - first_
  std::int32_t hint_ = -1;
  const unsigned short* elements_ = nullptr;
  // The window before (size 0: none) and its chunk.
  const unsigned short* beforeElements_ = nullptr;
  std::int32_t beforeFirst_ = 0;
  std::uint32_t beforeSize_ = 0;
  std::int32_t beforeHint_ = -1;
};

// A kinsoku set's four lists, read once.
class KinsokuLists {
public:
  KinsokuLists() = default;
  // Inline, so a build writes the lists straight into its rules: a copy
  // out of a callee's record reads back stores too young to forward.
  [[gnu::always_inline]] explicit KinsokuLists(const JapaneseWordBreaks& set) {
    const JapaneseWordBreaks::KinsokuData& data = set.Data();
    noStart_ = Of(data.noStart);
    noEnd_ = Of(data.noEnd);
    keep_ = Of(data.keep);
    hanging_ = Of(data.hanging);
  }
  bool NoStart(unsigned short c) const { return Holds(noStart_, c); }
  bool NoEnd(unsigned short c) const { return Holds(noEnd_, c); }
  bool Keep(unsigned short c) const { return Holds(keep_, c); }
  bool Hanging(unsigned short c) const { return Holds(hanging_, c); }
  // Whether the no-end list, or with keep the keep list, holds a unit the
  // word search's plain walk can pass in a word of the normalised block
  // given (IsPlainWordUnit): while they hold none, the walk need not read
  // them.
  bool EndRulesTouch(const UnitClass* classes, std::int32_t normal, bool keep) const {
    return Touches(noEnd_, classes, normal) || (keep && Touches(keep_, classes, normal));
  }

private:
  struct List {
    const unsigned short* units = nullptr;
    std::int32_t length = 0;
  };
  static List Of(const Array<unsigned short>& list) { return List{list.Elements(), list.Length()}; }
  static bool Holds(const List& list, unsigned short c) {
    for (std::int32_t i = 0; i < list.length; ++i)
      if (list.units[i] == c) return true;
    return false;
  }
  static bool Touches(const List& list, const UnitClass* classes, std::int32_t normal) {
    for (std::int32_t i = 0; i < list.length; ++i) {
      if (IsPlainWordUnit(classes[list.units[i]], normal)) return true;
    }
    return false;
  }

  List noStart_, noEnd_, keep_, hanging_;
};

// The paragraph sheet's rules as the search reads them.
struct SheetRules {
  SheetRules() = default;
  explicit SheetRules(const ParagraphSheet& sheet);
  // From values already resolved on the sheet's chain.
  [[gnu::always_inline]] SheetRules(const JapaneseWordBreaks* set, bool keepTogether, bool hanging, bool burasagari)
      : kinsoku(set), keepTogether(keepTogether), hanging(hanging), burasagari(burasagari) {
    if (set) lists = KinsokuLists(*set);
  }

  const JapaneseWordBreaks* kinsoku = nullptr;
  KinsokuLists lists;  // the sheet's set's (empty without one)
  bool keepTogether = false;
  bool hanging = false;     // Roman hanging punctuation
  bool burasagari = false;  // a burasagari type other than 0
};

// One search: the rules, the reader and the text's length.
struct Search {
  Search(const TextModelIterator& iterator, const SheetRules& rules)
      : rules(rules), text(iterator), length(text.Length()), classes(UnitClasses()) {}
  [[gnu::always_inline]] const UnitClass& ClassAt(std::int32_t position) { return classes[text(position)]; }
  const SheetRules& rules;
  TextReader text;
  std::int32_t length;
  // The table, fetched once for the search's many look-ups.
  const UnitClass* classes;
};

// The font script at a position, looked up only when a symbol asks for it.
// With a cursor the font is the one the cursor finds once synced there.
class LazyFontScript {
public:
  LazyFontScript(const TextModelIterator& iterator, std::int32_t position, const StyleRunCursor* cursor = nullptr)
      : iterator_(iterator), cursor_(cursor), position_(position) {}
  std::int32_t Get();

private:
  const TextModelIterator& iterator_;
  const StyleRunCursor* cursor_;
  std::int32_t position_;
  std::int32_t script_ = -1;
};

std::int32_t ChooseBreakMethod(unsigned short c, const SheetRules& rules, LazyFontScript& script);
std::int32_t FindRomanBoxEnd(Search& search, const TextModelIterator& iterator, std::int32_t position,
                             const BoxEndRange& range, bool untilTab, BoxEndOutputs& out);
std::int32_t FindEastAsianBoxEnd(Search& search, const TextModelIterator& iterator, std::int32_t position,
                                 const BoxEndRange& range, bool untilTab, BoxEndOutputs& out);
// The kinsoku scan with the given set's lists, the search's sheet rules for
// the break methods and word searches it asks for (the cursor, when given,
// finds the fonts).
std::int32_t ScanKinsokuSpan(Search& search, const KinsokuLists& set, const TextModelIterator& iterator,
                             const StyleRunCursor* cursor, std::int32_t start, std::int32_t end,
                             const BoxEndRange& limits, bool untilTab, std::int32_t& spaceCount, float& width,
                             float& hanging, bool& stop, bool& edge, bool& joined);

// The kinsoku scan's body, inline so the East Asian search keeps the scan's
// outputs in its own record (ScanKinsokuSpan is this, out of line).
[[gnu::always_inline]] inline std::int32_t ScanKinsokuSpanInline(Search& search, const KinsokuLists& set,
                                                                 const TextModelIterator& iterator,
                                                                 const StyleRunCursor* cursor, std::int32_t start,
                                                                 std::int32_t end, const BoxEndRange& limits,
                                                                 bool untilTab, std::int32_t& spaceCount, float& width,
                                                                 float& hanging, bool& stop, bool& edge, bool& joined) {
  if (start >= end || !iterator.GetModel()) return 0;
  TextReader& at = search.text;
  const std::int32_t length = search.length;
  end = std::min(end, length);
  if (start >= end) return 0;
  const bool hangingOn = search.rules.burasagari;
  const bool keepTogether = search.rules.keepTogether;
  const UnitClass* const classes = search.classes;
  const auto IsWhiteSpaceBreak = [classes](unsigned short u) { return !(classes[u].flags & kVisible); };

  unsigned short c = at(start);
  std::int32_t s = start + 1;
  // A scan that stops at a pair whose first unit it found off the no-end
  // list does not read the list again for it.
  bool endsFree = false;
  while (s < end) {
    unsigned short e = at(s);
    if (IsWhiteSpaceBreak(c)) {
      ++spaceCount;
      break;
    }
    if (IsWhiteSpaceBreak(e)) {
      if (set.NoStart(c)) joined = true;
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
        if (spaceCount > 0) --spaceCount;
        if (found > s) {
          s = std::clamp(found - 1, 0, length);
          e = at(s);
        }
      }
    } else if (const bool noStart = set.NoStart(e), hangs = hangingOn && set.Hanging(e); noStart || hangs) {
      if (!noStart) {
        joined = false;
        endsFree = true;
        break;
      }
      joined = true;
      hanging = hangs ? 1.0f : 0.0f;
    } else if (keepTogether && e == c && set.Keep(c)) {
      joined = true;
    } else {
      endsFree = true;
      break;
    }
    ++s;
    c = e;
  }
  if (s < end && !endsFree && set.NoEnd(c)) {
    edge = true;
    return s - start;
  }
  if (s == end && c != 0x0D && end < length)
    if (set.NoStart(at(end)) || set.NoEnd(c)) edge = true;
  return s - start;
}

}  // namespace boxend
}  // namespace TXK

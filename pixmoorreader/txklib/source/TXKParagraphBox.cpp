#include "TXKParagraphBox.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>

#include "TXKBoxEndSearch.h"
#include "TXKCharacters.h"
#include "TXKParagraphLooks.h"
#include "TXKPlainCopy.h"
#include "TXKPrefetch.h"
#include "TXKRunSheets.h"
#include "TXKStyleRunCursor.h"

namespace TXK {

namespace {

constexpr Real kHangTolerance = 0.005f;

bool NearZero(Real v) { return v >= -kHangTolerance && v <= kHangTolerance; }

using boxend::ClassOf;
using boxend::HangOf;
using boxend::TextReader;

// A sheet of Normal values stands in for a model without paragraph sheets.
const ParagraphSheet& NormalValues() {
  static const ParagraphSheet* normal = new ParagraphSheet();
  return *normal;
}

const JapaneseWordBreaks* KinsokuOf(const ParagraphSheet& sheet) { return sheet.GetKinsoku().GetIfSet(); }

// The Normal sheet's record, out of line: a look that inlines its first
// use would prepare that at every build.
[[gnu::noinline]] const ParagraphSheet::Features& NormalFeatures() { return ParagraphSheet::Features::Normal(); }

using runsheet::RunParagraphSheet;
using runsheet::RunStyleSheet;

// The paragraph's default style and auto-leading factor, as GetDefaultStyle
// and GetAutoLeading resolve them, from one walk up the sheet's chain.
void ReadLeadingRules(const ParagraphSheet& sheet, const StyleSheet::Features*& defaults, Real& factor) {
  decltype(&sheet.features.DefaultStyle) style = nullptr;
  decltype(&sheet.features.AutoLeading) autoLeading = nullptr;
  for (const ParagraphSheet* s = &sheet; s;) {
    if (!style && s->features.DefaultStyle.assigned) style = &s->features.DefaultStyle;
    if (!autoLeading && s->features.AutoLeading.assigned) autoLeading = &s->features.AutoLeading;
    if (style && autoLeading) break;
    s = s->Parent().GetIfSet();
  }
  defaults = &(style ? style->value : ParagraphSheet::Features::Normal().DefaultStyle.value);
  factor = autoLeading ? autoLeading->value : ParagraphSheet::Features::Normal().AutoLeading.value;
}

// What a style's leading needs, read in one walk up the style's chain: the
// values its getters resolve against the paragraph's default style. Where
// the walk meets a value no sheet assigns, or while value caching is on,
// the getters answer instead.
struct StyleLeading {
  static StyleLeading Read(const StyleSheet* sheet, const StyleSheet::Features* defaults) {
    StyleLeading out;
    out.ReadFrom(sheet, defaults, StyleSheet::ValueCaching());
    return out;
  }
  // Read in place: a build's look keeps the record, which a copy out of
  // a returned one would read back before its stores could forward.
  // caching: whether value caching is on.
  void ReadFrom(const StyleSheet* sheet, const StyleSheet::Features* defaults, bool caching);
  // The leading (the font size in a wari-chu run that does not keep its
  // size), as the getters give it.
  [[gnu::always_inline]] Real Value(const StyleSheet::Features* defaults, Real factor, bool keepWariChuSize) const {
    if (!all) return GetterValue(defaults, factor, keepWariChuSize);
    if (wariChu && !keepWariChuSize) return fontSize;
    return autoLeading ? fontSize * factor : leading;
  }
  // The getters' answer, out of line: a build's SetRange keeps a small frame.
  Real GetterValue(const StyleSheet::Features* defaults, Real factor, bool keepWariChuSize) const;

  // No initializers: ReadFrom sets every field first (a look's record
  // is not written twice).
  const StyleSheet* sheet;
  bool all;
  bool wariChu;
  bool autoLeading;
  Real fontSize;
  Real leading;
};

void StyleLeading::ReadFrom(const StyleSheet* styleSheet, const StyleSheet::Features* defaults, bool caching) {
  StyleLeading& out = *this;
  out = StyleLeading{};
  out.sheet = styleSheet;
  if (!styleSheet || caching) return;
  using Features = StyleSheet::Features;
  const Assigned<bool>* wariChu = nullptr;
  const Assigned<bool>* autoLeading = nullptr;
  const Assigned<Real>* fontSize = nullptr;
  const Assigned<Real>* leading = nullptr;
  const auto take = [](auto*& found, const auto& feature) {
    if (!found && feature.assigned) found = &feature;
    return found != nullptr;
  };
  // The four features a record assigns that are still missing; true once
  // all four are found.
  const auto takeAll = [&](const Features& f) {
    bool all = take(wariChu, f.EnableWariChu);
    all &= take(autoLeading, f.AutoLeading);
    all &= take(fontSize, f.FontSize);
    all &= take(leading, f.Leading);
    return all;
  };
  const auto keep = [&] {
    out.all = true;
    out.wariChu = wariChu->value;
    out.autoLeading = autoLeading->value;
    out.fontSize = fontSize->value;
    out.leading = leading->value;
  };
  // Up to the root the sheets alone count.
  const StyleSheet* s = styleSheet;
  for (const StyleSheet* parent = s->Parent().GetIfSet(); parent; parent = s->Parent().GetIfSet()) {
    if (takeAll(s->features)) {
      keep();
      return;
    }
    s = parent;
  }
  // At the root the default style counts, before the root's own.
  if (defaults) takeAll(*defaults);
  if (takeAll(s->features)) keep();
}

[[gnu::noinline]] Real StyleLeading::GetterValue(const StyleSheet::Features* defaults, Real factor,
                                                 bool keepWariChuSize) const {
  return (!sheet->GetEnableWariChu(defaults) || keepWariChuSize) ? sheet->GetEffectiveLeading(defaults, factor)
                                                                 : sheet->GetFontSize(defaults);
}

// What a box build reads of its paragraph's sheet, from one walk up the
// sheet's chain: the direction, the search's rules and the leading's
// default style and factor (the values the sheet's getters resolve). No box
// build writes a sheet, so while a build runs the search and the leading
// take them from here for runs of the same paragraph data, instead of
// looking the sheet up and walking its chain again; likewise the leading's
// values of the style run at the box start.
// The part of a look read from the sheets of the paragraph run's and the
// style run's data.
struct SheetLook {
  // ReadSheet sets the sheet, the direction, the defaults and the factor
  // (they are not written twice).
  const BaseUndoRunData* data;
  const ParagraphSheet* sheet;
  std::int32_t direction;
  boxend::SheetRules rules;
  // As AddRunLeading reads them: none and 1.2 without a sheet.
  const StyleSheet::Features* defaults;
  Real factor;
  // The style run's data and what its leading needs under these defaults.
  const BaseUndoRunData* styleData;
  StyleLeading style;
};

struct ParagraphLook : SheetLook {
  // keeping: a box cache builds boxes (the sheet look may be kept).
  ParagraphLook(const BaseUndoRunData* runData, const BaseUndoRunData* styleRunData, bool keeping);

  // Where the build starts: the model, the position and the end of its
  // style and paragraph runs there, with the serials of the two run arrays
  // they were read at (no model: not known). While both serials stand, the
  // runs at that position are the ones read here.
  // Without a model the rest is not read.
  struct Start {
    TextModel* model = nullptr;
    std::int32_t position;
    std::int32_t runEnd;
    std::uint64_t styleSerial;
    std::uint64_t paragraphSerial;
    bool Holds(const TextModelIterator& at) const {
      return model && at.GetModel() == model && at.Position() == position &&
             model->StyleRuns().Serial() == styleSerial && model->ParagraphRuns().Serial() == paragraphSerial;
    }
  } start;

  // The break search at the build's start, made before the box's copy of
  // the iterator: the box's lines, asked for when the build starts, arrive
  // while it runs, not while the copy's stores wait for them. The box's
  // FindBreak takes it when asked with the same iterator at the same start
  // (Start::Holds) for the same range, the characters unchanged since; the
  // iterator gets the search's window and the box its flags only then.
  // Without a box the rest is not read: SearchAhead sets it all.
  struct Ahead {
    Ahead() {}
    const ParagraphBox* box = nullptr;  // none, or taken
    const TextModelIterator* iterator;
    BoxEndRange range;
    bool untilTab;
    std::uint64_t characterSerial;
    std::int32_t end;
    std::int32_t method;
    union {
      BoxEndOutputs out;
    };
    std::optional<boxend::TextReader> text;
  };
  mutable Ahead ahead;

private:
  void ReadKeeping();
  void ReadAndKeep(bool caching);
  void ReadSheet();
  void ReadNormalValues();
};

// Per thread: the look of the build under way (nested builds stack theirs)
// and, while a box cache builds boxes, the sheet look last read with
// whether value caching was on (the same run data find the same sheets,
// which nobody writes meanwhile). Constant-initialised: no guard at each
// use.
struct BuildLooks {
  const ParagraphLook* current = nullptr;
  bool keeping = false;
  bool known = false;
  bool caching = false;
  SheetLook kept{};
};
thread_local constinit BuildLooks gLooks;

// Flattened: the four handle look-ups of a build (the two run sheets, the
// paragraph sheet's parent and its kinsoku set) are taken inline.
[[gnu::flatten]] ParagraphLook::ParagraphLook(const BaseUndoRunData* runData, const BaseUndoRunData* styleRunData,
                                              bool keeping) {
  data = runData;
  styleData = styleRunData;
  if (keeping) [[unlikely]] {
    ReadKeeping();
    return;
  }
  // Asked first, while the call has no sheet values to keep across it.
  const bool caching = StyleSheet::ValueCaching();
  ReadSheet();
  style.ReadFrom(runsheet::StyleSheetOf(styleRunData), defaults, caching);
}

// The look kept for the same run data, else read and kept. Small, so
// taking the kept one saves no registers for the read.
[[gnu::noinline]] void ParagraphLook::ReadKeeping() {
  const bool caching = StyleSheet::ValueCaching();
  const BuildLooks& looks = gLooks;
  if (looks.known && looks.kept.data == data && looks.kept.styleData == styleData && looks.caching == caching) {
    static_cast<SheetLook&>(*this) = looks.kept;
    return;
  }
  ReadAndKeep(caching);
}

[[gnu::noinline, gnu::flatten]] void ParagraphLook::ReadAndKeep(bool caching) {
  ReadSheet();
  style.ReadFrom(runsheet::StyleSheetOf(styleData), defaults, caching);
  BuildLooks& looks = gLooks;
  looks.kept = *this;
  looks.known = true;
  looks.caching = caching;
}

void ParagraphLook::ReadSheet() {
  sheet = runsheet::ParagraphSheetOf(data);
  if (!sheet) {
    ReadNormalValues();
    return;
  }
  using Features = ParagraphSheet::Features;
  const decltype(Features::Kinsoku)* kinsoku = nullptr;
  const decltype(Features::KeepTogether)* keepTogether = nullptr;
  const decltype(Features::Hanging)* hanging = nullptr;
  const decltype(Features::BurasagariType)* burasagari = nullptr;
  const decltype(Features::ParagraphDirection)* paragraphDirection = nullptr;
  const decltype(Features::DefaultStyle)* style = nullptr;
  const decltype(Features::AutoLeading)* autoLeading = nullptr;
  const auto take = [](auto*& found, const auto& feature) {
    if (!found && feature.assigned) found = &feature;
    return found != nullptr;
  };
  bool all = false;
  for (const ParagraphSheet* s = sheet; s; s = s->Parent().GetIfSet()) {
    const Features& f = s->features;
    all = take(kinsoku, f.Kinsoku);
    all &= take(keepTogether, f.KeepTogether);
    all &= take(hanging, f.Hanging);
    all &= take(burasagari, f.BurasagariType);
    all &= take(paragraphDirection, f.ParagraphDirection);
    all &= take(style, f.DefaultStyle);
    all &= take(autoLeading, f.AutoLeading);
    if (all) break;
  }
  // A feature no sheet of the chain assigns has its Normal value; mostly
  // the chain assigns them all, and the values are read with no test each.
  if (!all) {
    const Features& normal = NormalFeatures();
    const auto fill = [](auto*& found, const auto& feature) {
      if (!found) found = &feature;
    };
    fill(kinsoku, normal.Kinsoku);
    fill(keepTogether, normal.KeepTogether);
    fill(hanging, normal.Hanging);
    fill(burasagari, normal.BurasagariType);
    fill(paragraphDirection, normal.ParagraphDirection);
    fill(style, normal.DefaultStyle);
    fill(autoLeading, normal.AutoLeading);
  }
  direction = paragraphDirection->value;
  // Field by field into the look's own rules, with no record between.
  const JapaneseWordBreaks* set = kinsoku->value.GetIfSet();
  rules.kinsoku = set;
  rules.keepTogether = keepTogether->value;
  rules.hanging = hanging->value;
  rules.burasagari = burasagari->value != 0;
  if (set) rules.lists = boxend::KinsokuLists(*set);
  defaults = &style->value;
  factor = autoLeading->value;
}

// Out of line, as the Normal values are seldom needed: a flattened look
// would prepare their first use at every build.
[[gnu::noinline]] void ParagraphLook::ReadNormalValues() {
  direction = 0;
  rules = boxend::SheetRules(NormalValues());
  defaults = nullptr;
  factor = 1.2f;
}

// What the iterator's assignment does: its walk state is plain values and
// the context base holds none, so the walk state is copied as a plain value.
[[gnu::always_inline]] inline void CopyIterator(TextModelIterator& to, const TextModelIterator& from) {
  using Base = TextModelIterator::Base;
  static_assert(sizeof(TextModelIterator) == sizeof(Base) + sizeof(StyleRunContext));
  CopyPlain(static_cast<Base&>(to), static_cast<const Base&>(from));
}

// The break search FindBreak would make at the build's start, into the look.
void SearchAhead(const ParagraphLook& look, const ParagraphBox& box, const TextModelIterator& iterator,
                 const BoxEndRange& range, bool untilTab);

// Sets the look of the build under way for the build's scope.
class LookScope {
public:
  LookScope(BuildLooks& looks, const ParagraphLook& look) : looks_(looks), outer_(looks.current) {
    looks.current = &look;
  }
  ~LookScope() { looks_.current = outer_; }
  LookScope(const LookScope&) = delete;
  LookScope& operator=(const LookScope&) = delete;

private:
  BuildLooks& looks_;
  const ParagraphLook* outer_;
};

// The build's look when it was read for this paragraph data; null outside a
// build or for another paragraph run.
const ParagraphLook* LookFor(const BaseUndoRunData* data) {
  const ParagraphLook* look = gLooks.current;
  return look && look->data == data ? look : nullptr;
}

// Raises the leading to that of the run at p, read through at (the box's
// own iterator or a copy of it); the run's end, at most last.
std::int32_t AddRunLeading(const TextModelIterator& position, std::int32_t boxStart, TextModelIterator& at,
                           std::int32_t p, std::int32_t last, bool keepWariChuSize, Real& leading) {
  at.SetPosition(p);
  const std::int32_t runEnd = std::clamp(at.NextRunBoundary(1), p + 1, last);
  // A run that holds only paragraph breaks after the box start is passed
  // over.
  bool counts = p == boxStart;
  if (!counts) {
    TextReader text(position);
    for (std::int32_t q = p; q < runEnd && !counts; ++q) counts = !IsParagraphBreak(text(q), false);
  }
  if (counts) {
    const BaseUndoRunData* styleData = at.StyleData();
    const ParagraphLook* look = gLooks.current;
    const bool sameStyle = look && look->styleData == styleData;
    if (const StyleSheet* style = sameStyle ? look->style.sheet : runsheet::StyleSheetOf(styleData)) {
      const BaseUndoRunData* paragraphData = at.ParagraphData();
      if (sameStyle && look->data == paragraphData) {
        leading = std::max(leading, look->style.Value(look->defaults, look->factor, keepWariChuSize));
      } else {
        const StyleSheet::Features* defaults = nullptr;
        Real factor = 1.2f;
        if (const ParagraphLook* paragraphLook = LookFor(paragraphData)) {
          defaults = paragraphLook->defaults;
          factor = paragraphLook->factor;
        } else {
          if (const ParagraphSheet* paragraph = runsheet::ParagraphSheetOf(paragraphData))
            ReadLeadingRules(*paragraph, defaults, factor);
        }
        leading = std::max(leading, StyleLeading::Read(style, defaults).Value(defaults, factor, keepWariChuSize));
      }
    }
  }
  return runEnd;
}

// Printing characters, the ideographic space and U+001A; the rest is white
// space.
bool IsVisibleUnit(unsigned short c) {
  return c == 0x1A || c == 0x3000 || (c > 0x20 && !IsSpaceCharacter(c) && !IsParagraphBreak(c, false));
}

struct Range16 {
  unsigned short first, last;
};

bool InRanges(unsigned short c, const Range16* ranges, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (c >= ranges[i].first && c <= ranges[i].last) return true;
  return false;
}

// Visible characters after which a word may break.
constexpr Range16 kRomanBreaks[] = {
    {0x21, 0x21},     {0x28, 0x29},     {0x2C, 0x2C},     {0x2E, 0x2F},     {0x3A, 0x3B},     {0x3F, 0x3F},
    {0x5B, 0x5B},     {0x5D, 0x5D},     {0x7B, 0x7D},     {0xB4, 0xB4},     {0xBA, 0xBA},     {0x2CB, 0x2CC},
    {0x58A, 0x58A},   {0x60C, 0x60C},   {0x61B, 0x61B},   {0x61F, 0x61F},   {0xF0B, 0xF0B},   {0xF3A, 0xF3D},
    {0x1361, 0x1361}, {0x1680, 0x1680}, {0x169B, 0x169C}, {0x17D5, 0x17D5}, {0x1806, 0x1806}, {0x2000, 0x2006},
    {0x2008, 0x200B}, {0x2010, 0x2010}, {0x2012, 0x2014}, {0x201A, 0x201A}, {0x201E, 0x201E}, {0x2027, 0x2029},
    {0x2045, 0x2046}, {0x205F, 0x205F}, {0x207D, 0x207E}, {0x208D, 0x208E}, {0x2329, 0x232A}, {0x23B4, 0x23B5},
    {0x2762, 0x2763}, {0x2768, 0x2775}, {0x3000, 0x3000}, {0xFD3E, 0xFD3F}, {0xFE50, 0xFE50}, {0xFE52, 0xFE52},
    {0xFE56, 0xFE57}, {0xFE59, 0xFE5E},
};

constexpr Range16 kSymbolsJapaneseKorean[] = {
    {0xA7, 0xA8},     {0xB0, 0xB1},     {0xB6, 0xB6},     {0xD7, 0xD7},     {0xF7, 0xF7},     {0x2010, 0x2010},
    {0x2014, 0x2015}, {0x2018, 0x2019}, {0x201C, 0x201D}, {0x2020, 0x2021}, {0x2025, 0x2026}, {0x2030, 0x2030},
    {0x2032, 0x2033}, {0x203B, 0x203B}, {0x203E, 0x203E}, {0x20DD, 0x20DE}, {0x2103, 0x2103}, {0x2109, 0x2109},
    {0x2113, 0x2113}, {0x2116, 0x2116}, {0x2121, 0x2121}, {0x212B, 0x212B}, {0x2225, 0x2225}, {0x2282, 0x2283},
    {0x2286, 0x2287}, {0x22A5, 0x22A5}, {0x22BF, 0x22BF}, {0x2312, 0x2312}, {0x2934, 0x2935}, {0x29BF, 0x29BF},
    {0x29FA, 0x29FB}, {0x2B05, 0x2B07}, {0x391, 0x3C9},   {0x401, 0x401},   {0x410, 0x44F},   {0x451, 0x451},
    {0x2153, 0x2183}, {0x2200, 0x227F}, {0x2460, 0x24FF}, {0x2500, 0x26FF}, {0x2700, 0x27BF}, {0x3200, 0x33FF},
    {0xE000, 0xF8FF}, {0xFE30, 0xFE4F},
};

constexpr Range16 kSymbolsChinese[] = {
    {0xB7, 0xB7},
    {0x2014, 0x2015},
    {0x2025, 0x2026},
    {0xE000, 0xF8FF},
};

bool IsQuotationMark(unsigned short c) {
  return c == 0x22 || c == 0x27 || (c >= 0x2018 && c <= 0x201A) || (c >= 0x201C && c <= 0x201E);
}

void MarkRanges(boxend::UnitClass* table, const Range16* ranges, std::size_t n, std::uint16_t flag) {
  for (std::size_t i = 0; i < n; ++i)
    for (std::uint32_t c = ranges[i].first; c <= ranges[i].last; ++c) table[c].flags |= flag;
}

// Runs to the first tab or to the limit.
std::int32_t WalkToTab(boxend::Search& search, std::int32_t i, std::int32_t limit, BoxEndOutputs& out) {
  while (i < limit) {
    const bool tab = (search.ClassAt(i).flags & boxend::kTab) != 0;
    ++i;
    if (tab) {
      out.endsInTab = true;
      out.trailing = 1;
      break;
    }
  }
  return std::min(i, limit);
}

[[gnu::always_inline]] inline Real EdgeHang(TextReader& text, const boxend::UnitClass* classes, const TextRange& range,
                                            std::int32_t direction) {
  if (range.end <= range.start && !(range.flag && range.end == range.start)) return 0;
  const std::int32_t length = text.Length();
  if (length <= 0) return 0;
  const std::int32_t edge = std::clamp(direction > 0 ? range.start : range.end - 1, 0, length - 1);
  const boxend::UnitClass& k = classes[text(edge)];
  // Most characters neither hang nor bring a neighbour.
  if (!(k.flags & (boxend::kHangHalf | boxend::kHangFull | boxend::kQuotation))) return 0;
  Real f = HangOf(k);
  if (k.flags & boxend::kQuotation) {
    const std::int32_t next = std::clamp(edge + (direction > 0 ? 1 : -1), 0, length - 1);
    if (next != edge && next >= range.start && next < std::max(range.end, range.start + 1))
      f += HangOf(classes[text(next)]);
  }
  return f;
}

// Roman hanging punctuation at both edges of the counted range.
[[gnu::noinline]] void AddEdgeHangs(boxend::Search& search, std::int32_t from, std::int32_t to, BoxEndOutputs& out) {
  TextRange counted{from, to, false};
  if (NearZero(out.startHang)) {
    out.startHang += EdgeHang(search.text, search.classes, counted, 1);
    counted.start += static_cast<std::int32_t>(out.startHang + 1 - kHangTolerance);
  }
  if (NearZero(out.endHang)) out.endHang += EdgeHang(search.text, search.classes, counted, -1);
}

// Most boxes have no hanging character at either edge: one look at each
// edge the hangs would read, in their order, passes those over.
[[gnu::always_inline]] inline void AddHangs(boxend::Search& search, std::int32_t from, std::int32_t to,
                                            BoxEndOutputs& out) {
  const std::int32_t length = search.text.Length();
  if (length <= 0 || to <= from) return;
  const auto hangs = [&search, length ](std::int32_t p) __attribute__((always_inline)) {
    return (search.classes[search.text(std::clamp(p, 0, length - 1))].flags &
            (boxend::kHangHalf | boxend::kHangFull | boxend::kQuotation)) != 0;
  };
  if ((!NearZero(out.startHang) || !hangs(from)) && (!NearZero(out.endHang) || !hangs(to - 1))) return;
  AddEdgeHangs(search, from, to, out);
}

bool MayContinue(boxend::Search& search, std::int32_t position, std::int32_t index) {
  const boxend::SheetRules& rules = search.rules;
  if (!rules.kinsoku || index < 0 || index >= search.length) return false;
  const unsigned short c = search.text(index);
  return (rules.lists.NoStart(c) || rules.lists.Hanging(c)) && !rules.lists.NoEnd(search.text(position));
}

}  // namespace

// ---- the search's inside

namespace boxend {

// Every code unit's classes, from the lists above and the block table.
const UnitClass* BuildUnitClasses() {
  auto* table = new UnitClass[0x10000];
  // Blocks rise with the code point, so each block's end is found by
  // bisection rather than by asking for every unit.
  for (std::uint32_t c = 0; c < 0x10000;) {
    const std::int32_t block = UnicodeBlockOf(c);
    std::uint32_t last = c, after = 0x10000;
    while (after - last > 1) {
      const std::uint32_t middle = last + (after - last) / 2;
      (UnicodeBlockOf(middle) == block ? last : after) = middle;
    }
    std::int32_t normal = block;
    NormalizeUnicodeBlock(normal);
    const std::uint16_t flags = IsEastAsianBlock(block) ? kEastAsian : 0;
    for (; c < after; ++c)
      table[c] = UnitClass{static_cast<unsigned char>(block), static_cast<unsigned char>(normal), flags};
  }
  for (std::uint32_t c = 0; c < 0x10000; ++c) {
    const auto u = static_cast<unsigned short>(c);
    const Real hang = HangingFraction(u);
    table[c].flags |= static_cast<std::uint16_t>(
        (IsVisibleUnit(u) ? kVisible : 0) | (hang > kHangTolerance ? kRomanBreak : 0) |
        (IsQuotationMark(u) ? kQuotation : 0) | (hang == 1.0f ? kHangFull : 0) | (hang == 0.5f ? kHangHalf : 0) |
        (IsSoftHyphen(u) ? kSoftHyphen : 0) | (IsTab(u) ? kTab : 0));
  }
  MarkRanges(table, kRomanBreaks, std::size(kRomanBreaks), kRomanBreak);
  // A symbol under any script: the Japanese and Korean lists (scripts 1
  // and 4), the Chinese lists (2 and 3) and U+2022 (2).
  MarkRanges(table, kSymbolsJapaneseKorean, std::size(kSymbolsJapaneseKorean), kScriptSymbol);
  MarkRanges(table, kSymbolsChinese, std::size(kSymbolsChinese), kScriptSymbol);
  table[0x2022].flags |= kScriptSymbol;
  // Last, from the flags above: what a word's plain walk passes.
  for (std::uint32_t c = 0; c < 0x10000; ++c)
    if ((table[c].flags & (kVisible | kRomanBreak)) == kVisible && table[c].block != kGeneralPunctuationBlock)
      table[c].flags |= kPlain;
  return table;
}

TextReader::TextReader(const TextModelIterator& iterator)
    : model_(iterator.GetModel()), length_(model_ ? iterator.TextLength() : 0), hint_(iterator.ChunkHint()) {
  // A walking caller's iterator mostly holds the chunk the search starts in.
  const unsigned short* elements = nullptr;
  std::int32_t end = 0;
  if (iterator.WindowFromPosition(elements, end)) {
    first_ = iterator.Position();
    last_ = std::min(end, length_);
    size_ = last_ > first_ ? static_cast<std::uint32_t>(last_ - first_) : 0;
    elements_ = elements;
  }
}

namespace {

// Asks for the record of the chunk given (its units lie inside it), which a
// walk through the text reads next: a text read once is mostly out of the
// cache by then, and the record is reached only through pointers.
[[gnu::always_inline]] inline void PrefetchChunk(const TextEditor::Characters& characters, std::int32_t chunk) {
  if (chunk < 0 || chunk >= characters.ChunkCount()) return;
  const auto* record = characters.ChunkAt(chunk).Get();
  PrefetchBytes<false>(record, sizeof(*record));
}

}  // namespace

unsigned short TextReader::Load(std::int32_t position) {
  if (position < 0) position = 0;
  if (!model_ || position >= length_) return 0;
  const unsigned short* const elements = elements_;
  const std::int32_t first = first_;
  const std::uint32_t size = size_;
  const std::int32_t hint = hint_;
  if (static_cast<std::uint32_t>(position) - static_cast<std::uint32_t>(beforeFirst_) < beforeSize_) {
    elements_ = beforeElements_;
    first_ = beforeFirst_;
    size_ = beforeSize_;
    last_ = first_ + static_cast<std::int32_t>(size_);
    hint_ = beforeHint_;
  } else {
    const TextEditor::Characters& characters = model_->Characters();
    elements_ = characters.Window(position, &hint_, &first_, &last_);
    size_ = static_cast<std::uint32_t>(last_ - first_);
    PrefetchChunk(characters, hint_ + 1);
  }
  beforeElements_ = elements;
  beforeFirst_ = first;
  beforeSize_ = size;
  beforeHint_ = hint;
  return elements_[position - first_];
}

SheetRules::SheetRules(const ParagraphSheet& sheet)
    : kinsoku(KinsokuOf(sheet)),
      keepTogether(sheet.GetKeepTogether()),
      hanging(sheet.GetHanging()),
      burasagari(sheet.GetBurasagariType() != 0) {
  if (kinsoku) lists = KinsokuLists(*kinsoku);
}

std::int32_t LazyFontScript::Get() {
  if (script_ < 0) {
    TextModelIterator at = iterator_;
    at.SetPosition(position_);
    if (cursor_) {
      StyleRunCursor font = *cursor_;
      font.SyncTo(at, nullptr);
      script_ = FontScriptAt(font.GetIterator());
    } else {
      script_ = FontScriptAt(at, nullptr);
    }
  }
  return script_;
}

namespace {

// The table given, as a search holds it; fontScript() gives the font's
// script, asked only for a symbol of some script.
template <typename FontScript>
[[gnu::always_inline]] inline std::int32_t BreakMethodOf(unsigned short c, const SheetRules& rules,
                                                         const UnitClass* classes, FontScript&& fontScript) {
  // An East Asian character answers 1 whatever the lists hold, so the
  // lists are read only for the others.
  const UnitClass& k = classes[c];
  if (k.flags & kEastAsian) return 1;
  if (rules.kinsoku && (rules.lists.NoEnd(c) || (rules.keepTogether && rules.lists.Keep(c)))) return 1;
  // Only a symbol of some script needs the font.
  if ((k.flags & kScriptSymbol) && IsScriptSymbol(c, fontScript())) return 1;
  return 0;
}

}  // namespace

std::int32_t ChooseBreakMethod(unsigned short c, const SheetRules& rules, LazyFontScript& script) {
  return BreakMethodOf(c, rules, UnitClasses(), [&script] { return script.Get(); });
}

namespace {

// The searches' bodies, inline into the search made ahead of a build: it
// then keeps the reader's window in registers and makes no call per box.
[[gnu::always_inline]] inline std::int32_t RomanBoxEnd(Search& search, const TextModelIterator& iterator,
                                                       std::int32_t p, const BoxEndRange& range, bool untilTab,
                                                       BoxEndOutputs& result) {
  // Built in a record of the walk's own, which nothing else can reach, so
  // the walk keeps it in registers; given out whole at the end.
  BoxEndOutputs out;
  TextReader& text = search.text;
  const SheetRules& rules = search.rules;
  const std::int32_t limit = std::min(range.limit, search.length);
  const std::int32_t from = std::max(p, range.proposedEnd - 1);
  std::int32_t i = from;
  if (untilTab) {
    const std::int32_t end = WalkToTab(search, i, limit, out);
    result = out;
    return end;
  }

  const UnitClass* const classes = search.classes;
  std::int32_t wordClass = p < search.length ? classes[text(p)].normal : 0;
  const bool kinsoku = rules.kinsoku != nullptr;
  // The plain walk passes only characters its class test lets through:
  // when the lists hold none of them, it does not read the lists.
  bool listed = kinsoku && rules.lists.EndRulesTouch(classes, wordClass, rules.keepTogether);
  bool first = true, inTrailing = false, previousBreak = false;
  while (i < limit && !out.endsInTab) {
    // After the word's trailing white space has begun, more white space
    // adds to it and the next printing character ends the box.
    if (inTrailing) {
      while (i < limit && !out.endsInTab) {
        const UnitClass& k = classes[text(i)];
        if (k.flags & kVisible) break;
        ++out.trailing;
        if (k.flags & kTab) out.endsInTab = true;
        ++i;
      }
      break;
    }
    // Inside a word: printing characters of the word's class that neither
    // break, nor are general punctuation or kinsoku-listed, change nothing
    // but the position and the break flag.
    // The walk reads the text's window directly, one window at a time.
    // A unit's class test is one compare of its class word; with no list
    // to ask, the loop does nothing else (the break flag is cleared once,
    // after it, when it passed a unit).
    if (!first) {
      const std::int32_t walkFrom = i;
      const std::uint32_t mask = ClassWord(kPlainWordMask);
      const std::uint32_t key = PlainWordKey(wordClass);
      bool stopped = false;
      while (!stopped && i < limit) {
        const unsigned short* units;
        std::int32_t base;
        const std::int32_t stop = text.Span(i, limit, units, base);
        if (!listed) {
          for (; i < stop; ++i) {
            if ((ClassWord(classes[units[i - base]]) & mask) != key) {
              stopped = true;
              break;
            }
          }
        } else {
          for (; i < stop; ++i) {
            const unsigned short c = units[i - base];
            if ((ClassWord(classes[c]) & mask) != key || rules.lists.NoEnd(c) ||
                (rules.keepTogether && rules.lists.Keep(c))) {
              stopped = true;
              break;
            }
          }
        }
      }
      if (i != walkFrom) previousBreak = false;
      if (i >= limit) break;
    }
    const unsigned short c = text(i);
    const UnitClass& k = classes[c];
    const bool visible = (k.flags & kVisible) != 0;
    bool breakChar = !visible || (k.flags & kRomanBreak);
    std::int32_t block = k.normal;
    bool eastAsian = (k.flags & kEastAsian) != 0;
    if (k.block == kGeneralPunctuationBlock && !breakChar && kinsoku && rules.lists.Keep(c)) {
      block = 65;
      eastAsian = true;
      breakChar = true;
    }
    if (!visible) {
      ++out.trailing;
      inTrailing = true;
      if (k.flags & kTab) out.endsInTab = true;
    } else if (!first) {
      if (kinsoku && (rules.lists.NoEnd(c) || (rules.keepTogether && rules.lists.Keep(c)))) break;
      if (k.flags & kSoftHyphen) {
        block = wordClass;
        eastAsian = IsEastAsianBlock(block);
      }
      if (block != wordClass) {
        if (MayContinue(search, p, i)) {
          BoxEndOutputs rest;
          i = FindEastAsianBoxEnd(search, iterator, i, BoxEndRange{i + 1, range.limit}, false, rest);
          out.trailing += rest.trailing;
          out.startHang += rest.startHang;
          out.endHang += rest.endHang;
          out.endsInTab = out.endsInTab || rest.endsInTab;
          out.noBreakAfter = out.noBreakAfter || rest.noBreakAfter;
          out.kinsokuJoined = out.kinsokuJoined || rest.kinsokuJoined;
          break;
        }
        if (!breakChar && !previousBreak) break;
        if (eastAsian) break;
        if (previousBreak && !breakChar) {
          wordClass = block;
          listed = kinsoku && rules.lists.EndRulesTouch(classes, wordClass, rules.keepTogether);
        }
      }
    }
    previousBreak = breakChar;
    ++i;
    first = false;
  }
  if (rules.hanging && out.trailing < i - from) AddHangs(search, p, i - out.trailing, out);
  result = out;
  return std::min(i, range.limit);
}

[[gnu::always_inline]] inline std::int32_t EastAsianBoxEnd(Search& search, const TextModelIterator& iterator,
                                                           std::int32_t p, const BoxEndRange& range, bool untilTab,
                                                           BoxEndOutputs& result) {
  // Built in a record of the search's own, which the scan inlined here
  // writes in registers; given out whole at the end.
  BoxEndOutputs out;
  const SheetRules& rules = search.rules;
  const std::int32_t length = search.length;
  const std::int32_t limit = std::min(range.limit, length);
  std::int32_t h = std::clamp(range.proposedEnd, 0, length);
  if (untilTab) {
    const std::int32_t end = WalkToTab(search, h, limit, out);
    result = out;
    return end;
  }
  if (rules.kinsoku)
    h = p + ScanKinsokuSpanInline(search, rules.lists, iterator, nullptr, p, limit, range, untilTab, out.trailing,
                                  out.startHang, out.endHang, out.endsInTab, out.noBreakAfter, out.kinsokuJoined);
  while (h < limit && !out.endsInTab) {
    const UnitClass& k = search.ClassAt(h);
    if (k.flags & kVisible) break;
    ++out.trailing;
    if (k.flags & kTab) out.endsInTab = true;
    out.noBreakAfter = false;
    ++h;
  }
  if (rules.hanging && out.trailing < h - p) AddHangs(search, p, h - out.trailing, out);
  result = out;
  return std::min(h, range.limit);
}

}  // namespace

std::int32_t FindRomanBoxEnd(Search& search, const TextModelIterator& iterator, std::int32_t p,
                             const BoxEndRange& range, bool untilTab, BoxEndOutputs& result) {
  return RomanBoxEnd(search, iterator, p, range, untilTab, result);
}

std::int32_t FindEastAsianBoxEnd(Search& search, const TextModelIterator& iterator, std::int32_t p,
                                 const BoxEndRange& range, bool untilTab, BoxEndOutputs& result) {
  return EastAsianBoxEnd(search, iterator, p, range, untilTab, result);
}

}  // namespace boxend

// ---- the searches' public faces

Real HangingFraction(unsigned short c) {
  switch (c) {
    case 0x22:
    case 0x27:
    case 0x2C:
    case 0x2D:
    case 0x2E:
    case 0xAB:
    case 0xBB:
    case 0x5BE:
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201C:
    case 0x201D:
    case 0x201E: return 1.0f;
    case 0x2A:
    case 0x3A:
    case 0x3B:
    case 0x7E:
    case 0x2013:
    case 0x2014:
    case 0x2026: return 0.5f;
    default: return 0;
  }
}

Real EdgeHangingFraction(TextModelIterator& iterator, const TextRange& range, std::int32_t direction) {
  TextReader text(iterator);
  return EdgeHang(text, boxend::UnitClasses(), range, direction);
}

bool IsScriptSymbol(unsigned short c, std::int32_t fontScript) {
  switch (fontScript) {
    case 1:
    case 4: return InRanges(c, kSymbolsJapaneseKorean, std::size(kSymbolsJapaneseKorean));
    case 2:
    case 3: return InRanges(c, kSymbolsChinese, std::size(kSymbolsChinese)) || (fontScript == 2 && c == 0x2022);
    default: return false;
  }
}

std::int32_t ChooseBreakMethod(unsigned short c, const ParagraphSheet& sheet, std::int32_t fontScript) {
  if (const JapaneseWordBreaks* kinsoku = KinsokuOf(sheet))
    if (kinsoku->IsNoEndCharacter(c) || (sheet.GetKeepTogether() && kinsoku->IsKeepCharacter(c))) return 1;
  if (IsEastAsianBlock(UnicodeBlockOf(c)) || IsScriptSymbol(c, fontScript)) return 1;
  return 0;
}

bool MayContinueEastAsian(TextModelIterator& iterator, std::int32_t position, const ParagraphSheet& sheet,
                          std::int32_t index) {
  const boxend::SheetRules rules(sheet);
  boxend::Search search(iterator, rules);
  return MayContinue(search, position, index);
}

std::int32_t FontScriptAt(TextModelIterator& iterator, const ParagraphSheet* paragraph) {
  if (!iterator.GetModel() || iterator.Position() >= iterator.TextLength()) return 0;
  const StyleSheet* style = RunStyleSheet(iterator);
  if (!style) return 0;
  const ConstAutoResource<VirtualFont> font =
      style->GetFont(paragraph ? &paragraph->GetDefaultStyle() : iterator.ParagraphDefaultStyle());
  return font.IsSet() ? font.Get()->GetScript() : 0;
}

std::int32_t FontScriptAt(const TextModelIterator& iterator) {
  TextModelIterator at = iterator;
  return FontScriptAt(at, nullptr);
}

std::int32_t FindRomanBoxEnd(TextModelIterator& iterator, std::int32_t p, const BoxEndRange& range,
                             const ParagraphSheet& sheet, bool untilTab, BoxEndOutputs& out) {
  const boxend::SheetRules rules(sheet);
  boxend::Search search(iterator, rules);
  return boxend::FindRomanBoxEnd(search, iterator, p, range, untilTab, out);
}

std::int32_t FindEastAsianBoxEnd(TextModelIterator& iterator, std::int32_t p, const BoxEndRange& range,
                                 const ParagraphSheet& sheet, bool untilTab, BoxEndOutputs& out) {
  const boxend::SheetRules rules(sheet);
  boxend::Search search(iterator, rules);
  return boxend::FindEastAsianBoxEnd(search, iterator, p, range, untilTab, out);
}

// ---- the paragraph box

namespace paragraphlook {

void StartKeeping() {
  gLooks.keeping = true;
  gLooks.known = false;
}

void StopKeeping() {
  gLooks.keeping = false;
  gLooks.known = false;
}

}  // namespace paragraphlook

ParagraphBox::ParagraphBox(bool layout, DocumentContext* document, StoryContext* story,
                           const AutoPtr<HyphenationParameters>& settings)
    : documentContext(document), storyContext(story), Strike(StrikeOf(story)), CompositionSettings(settings) {
  layoutFlag = layout;
  SetIterator(TextModelIterator(), TextRange{});
}

ParagraphBox::ParagraphBox(const ParagraphBox& source, const TextRange& range, const AutoPtr<ComposerBox>& prefixBox,
                           std::int32_t kind)
    : documentContext(source.documentContext),
      storyContext(source.storyContext),
      Strike(source.Strike),
      CompositionSettings(source.CompositionSettings) {
  layoutFlag = source.layoutFlag;
  boxKind = kind;
  TextModelIterator at = source.Position;
  if (at.GetModel()) at.SetPosition(at.Position() + range.start);
  SetIterator(at, TextRange{source.start + range.start, source.start + range.end, range.flag});
  TrailingLength = OverlapLength(source.GetTrailingRange());
  if (prefixBox.Get()) prefix = prefixBox;
}

ParagraphBox::~ParagraphBox() = default;

void ParagraphBox::SetIterator(const TextModelIterator& iterator, const TextRange& range) {
  Position = iterator;
  SetRange(range, false);
  TrailingLength = 0;
  StartHang = 0;
  EndHang = 0;
  KinsokuJoined = false;
  ParagraphDirection = 0;
}

[[gnu::flatten]] std::int32_t ParagraphBox::Build(std::int32_t boxStart, const BoxEndRange& range,
                                                  TextModelIterator& iterator, const InputOutputMapping* mapping,
                                                  ComposerBox* previousBox, bool untilTab, std::int32_t mappingArg) {
  // A box of a fresh list is mostly out of the cache: ask for the lines a
  // build writes now, so they arrive while the sheets are read.
  {
    // As offsets from the box: each prefetch takes its address in its own
    // operand, with no separate address computation.
    const char* self = reinterpret_cast<const char*>(this);
    const std::ptrdiff_t first = reinterpret_cast<const char*>(&KinsokuJoined) - self;
    // The last byte a fresh box's iterator takes (its walk state follows
    // the style-run context's table pointer).
    const std::ptrdiff_t last = reinterpret_cast<const char*>(&static_cast<const TextModelIterator::Base&>(Position)) -
                                self + static_cast<std::ptrdiff_t>(TextModelIterator::WalkBytesWithoutSpares()) - 1;
    const std::ptrdiff_t front = reinterpret_cast<const char*>(&start) - self;
    // A fixed distance: the loop unrolls into straight prefetches (room for
    // a stretch of up to 1 KB).
    constexpr int kLines = 16;
#pragma GCC unroll 16
    for (int k = 0; k < kLines; ++k)
      if (first + 64 * k <= last) __builtin_prefetch(self + first + 64 * k, 1);
    __builtin_prefetch(self + last, 1);
    __builtin_prefetch(self + front, 1);
    // A list's boxes are mostly made one after another at one stride, and
    // built in that order: the same lines of the box three strides on are
    // asked for too, so they are on their way before its build starts (a
    // prefetch of memory that holds no box costs nothing but the line;
    // read, not write, so no other core loses a line it holds).
    if (previousBox) {
      const std::uintptr_t here = reinterpret_cast<std::uintptr_t>(this);
      const std::uintptr_t before = reinterpret_cast<std::uintptr_t>(previousBox);
      if (here > before && here - before <= 4096) {
        const std::uintptr_t ahead = here + 3 * (here - before);
#pragma GCC unroll 16
        for (int k = 0; k < kLines; ++k)
          if (first + 64 * k <= last) __builtin_prefetch(reinterpret_cast<const void*>(ahead + first + 64 * k), 0);
        __builtin_prefetch(reinterpret_cast<const void*>(ahead + last), 0);
        __builtin_prefetch(reinterpret_cast<const void*>(ahead), 0);
      }
    }
  }
  BuildLooks& looks = gLooks;
  iterator.SyncParagraphRunCache();
  const BaseUndoRunData* paragraphData = iterator.ParagraphData();
  // The style run's data too, for the leading: a caller walking the
  // paragraph keeps the run from box to box. The data's query finds the run
  // itself; asking for the run's index first only moved the walk's window,
  // which the search's reader does without.
  const BaseUndoRunData* styleData = iterator.StyleData();
  // The sheet is read before the copy, so the lines asked for above have
  // time to arrive before the copy's writes fill the store queue.
  ParagraphLook look(paragraphData, styleData, looks.keeping);
  // The end of the runs at the box start, which the leading of SetRange
  // asks for: read from the bounds the two queries above left.
  if (TextModel* model = iterator.GetModel(); model && iterator.Position() < iterator.TextLength()) {
    look.start = ParagraphLook::Start{model, iterator.Position(), iterator.NextRunBoundary(1),
                                      model->StyleRuns().Serial(), model->ParagraphRuns().Serial()};
    if (SearchesForItsEnd()) SearchAhead(look, *this, iterator, range, untilTab);
  }
  // A fresh box's iterator has no model, so its paragraph run's node window
  // and its kern and glyph run caches are as made: it takes the walk
  // without them. A rebuilt box's may hold runs of another walk: a whole
  // copy.
  if (!Position.GetModel())
    Position.TakeWalkStateWithoutSpares(iterator);
  else
    CopyIterator(Position, iterator);
  ParagraphDirection = look.direction;
  const LookScope scope(looks, look);
  return BuildContents(boxStart, range, iterator, mapping, previousBox, untilTab, mappingArg);
}

std::int32_t ParagraphBox::BuildContents(std::int32_t, const BoxEndRange&, TextModelIterator&,
                                         const InputOutputMapping*, ComposerBox*, bool, std::int32_t) {
  return 0;
}

const Array<unsigned short>& ParagraphBox::GetText() const {
  static const Array<unsigned short> empty;
  return empty;
}

std::int32_t ParagraphBox::FindCharacter(char16_t ch) const {
  if (!Position.GetModel()) return -1;
  TextReader text(Position);
  const std::int32_t last = std::min(end, text.Length());
  for (std::int32_t p = std::max(start, 0); p < last; ++p)
    if (text(p) == static_cast<unsigned short>(ch)) return p;
  return -1;
}

void ParagraphBox::GetDropCapOffset(Point<Real>& offset) const {
  offset = Point<Real>{0, 0};
  if (dropCapLines <= 1) return;
  offset.x = MeasureRange(TextRange{start, std::min(start + 1, end), false}, 1, false, false);
  // The em height the box's own glyphs give, not what was cached last.
  ComposerLineMetrics metrics;
  Real emExtent = 0, emExtentWithLast = 0, lastSize = 0;
  ComputeLineMetrics(metrics, emExtent, emExtentWithLast, lastSize, 0);
  offset.y = static_cast<Real>(dropCapLines) * metrics[1];
}

void ParagraphBox::WidthBeforeCharacter(Real& width, char16_t unit) const {
  const std::int32_t at = FindCharacter(unit);
  width = MeasureRange(TextRange{start, at == -1 ? end : at, false}, 0, false, false);
}

void ParagraphBox::WidthFromCharacter(Real& width, char16_t unit) const {
  const std::int32_t at = FindCharacter(unit);
  width = at == -1 ? 0 : MeasureRange(TextRange{at, end, false}, 0, false, false);
}

void ParagraphBox::ShiftPositions(std::int32_t delta) {
  ComposerBox::ShiftPositions(delta);
  if (Position.GetModel()) Position.SetPosition(Position.Position() + delta);
}

void ParagraphBox::SetContext(DocumentContext* document, StoryContext* story, ParagraphBox* parent) {
  documentContext = document;
  storyContext = story;
  parentBox = parent;
  Strike = StrikeOf(story);
  ChildOrder order(*this);
  while (ComposerBox* child = order.Next())
    if (auto* box = dynamic_cast<ParagraphBox*>(child)) box->SetContext(document, story, this);
}

AutoPtr<SegmentStrike> ParagraphBox::StrikeOf(const StoryContext* story) {
  return story ? AutoPtr<SegmentStrike>::DynamicCastFrom(story->strike) : AutoPtr<SegmentStrike>();
}

const InputOutputMapping& ParagraphBox::GetCharacterMapping() const {
  static const InputOutputMapping* const empty = new InputOutputMapping();
  return Strike ? Strike->Mapping() : *empty;
}

void ParagraphBox::FindGlyphStrike(ForestIterator& out, std::int32_t index, std::int32_t side, std::int32_t) const {
  out = Strike ? Strike->LeafAt(CharacterPosition{index, side}) : ForestIterator();
}

void ParagraphBox::GetCaretOffset(Real& out, std::int32_t index, std::int32_t side, bool afterBreak, bool axisFlag,
                                  TextModelIterator& cursor, std::int32_t roundingSide) const {
  out = Strike ? Strike->GetCaretCoordinate(CharacterPosition{index, side}, roundingSide, afterBreak, axisFlag, cursor)
               : 0;
}

void ParagraphBox::QueryStrikeAt(GlyphInfo& out, ConstAutoResource<VirtualFont>& fontOut,
                                 std::int32_t characterIndex) const {
  if (!Strike) return;
  TextModelIterator at = Position;
  if (at.GetModel()) at.SetPosition(GetFirstCharacterIndex());
  Strike->GlyphAt(out, fontOut, characterIndex, at);
}

std::int32_t ParagraphBox::GetFirstCharacterIndex() const {
  return Strike ? Strike->FirstCharacterIndexInSegment() : 0;
}

namespace {

// The value as read, which the compiler may not fuse with a neighbour's
// read into one wider one.
[[gnu::always_inline]] inline std::int32_t ReadApart(std::int32_t value) {
  asm("" : "+r"(value));
  return value;
}

// SetRange's run look-ups from p on, out of line: the common box, one run
// read at the build's start, keeps a small frame (no iterator copy on it).
[[gnu::noinline]] void AddRangeLeading(ParagraphBox& box, std::int32_t p, std::int32_t last, bool atPosition,
                                       bool keepWariChuSize) {
  const TextModelIterator& position = box.Position;
  if (atPosition) p = AddRunLeading(position, box.start, box.Position, p, last, keepWariChuSize, box.Leading);
  if (p < last) {
    TextModelIterator copy = position;
    while (p < last) p = AddRunLeading(position, box.start, copy, p, last, keepWariChuSize, box.Leading);
  }
}

}  // namespace

void ParagraphBox::SetRange(const TextRange& range, bool keepWariChuSize) {
  // The range's ends are read one by one: a caller has mostly just written
  // them one by one, and a single wide read of both waits until both
  // writes have left for the cache.
  start = range.start;
  end = ReadApart(range.end);
  inclusive = range.flag;
  Leading = 0;
  if (!Position.GetModel()) return;
  const std::int32_t last = std::min(end, Position.TextLength());
  std::int32_t p = std::max(start, 0);
  // The first run is looked up through the box's own iterator when it
  // stands at the box start (only its caches move); the others through a
  // copy, made only for a box that spans runs.
  if (p < last && p == Position.Position()) {
    // At the start of the build under way, with the runs it read there, the
    // first run's end and leading are the build's.
    const ParagraphLook* look = gLooks.current;
    if (look && p == start && look->start.Holds(Position)) {
      if (look->style.sheet)
        Leading = std::max(Leading, look->style.Value(look->defaults, look->factor, keepWariChuSize));
      p = std::clamp(look->start.runEnd, p + 1, last);
    } else {
      AddRangeLeading(*this, p, last, true, keepWariChuSize);
      return;
    }
  }
  if (p < last) AddRangeLeading(*this, p, last, false, keepWariChuSize);
}

std::int32_t ParagraphBox::HangCount(Real hang) {
  if (hang < 0) return static_cast<std::int32_t>(hang);
  return static_cast<std::int32_t>(std::ceil(hang - kHangTolerance));
}

TextRange ParagraphBox::GetStartHangRange() const { return TextRange{start, start + HangCount(GetStartHang()), false}; }

TextRange ParagraphBox::GetEndHangRange() const {
  const std::int32_t e = end - TrailingLength;
  return TextRange{std::max(0, e - HangCount(GetEndHang())), e, false};
}

std::int32_t ParagraphBox::OverlapLength(const TextRange& range) const {
  if ((start == end && !inclusive) || (range.start == range.end && !range.flag)) return 0;
  const std::int32_t ownEnd = start == end ? end + 1 : end;
  const std::int32_t otherEnd = range.start == range.end ? range.end + 1 : range.end;
  return std::max(0, std::min(ownEnd, otherEnd) - std::max(start, range.start));
}

bool ParagraphBox::HasMojiKumiTable() const {
  if (!Position.GetModel()) return false;
  TextModelIterator at = Position;
  at.SetPosition(start);
  const ConstAutoResource<ParagraphSheet> sheet = at.GetParagraphSheet();
  return sheet.IsSet() && sheet.Get()->GetMojiKumiTable().IsSet();
}

namespace {

// The break search at x under the rules, handing nothing on: the end (at
// most the limit), the outputs and the method; the search's reader keeps
// the window it ended in. Inline takes the searches' bodies inline (the
// search made ahead of a build).
template <bool Inline>
[[gnu::always_inline]] inline std::int32_t SearchAt(boxend::Search& search, const TextModelIterator& iterator,
                                                    std::int32_t x, const BoxEndRange& range, bool untilTab,
                                                    BoxEndOutputs& out, std::int32_t& method) {
  const boxend::SheetRules& rules = search.rules;
  const unsigned short c = search.text(x);
  out.noBreakBefore = rules.kinsoku && rules.lists.NoStart(c);
  // The font's script is looked up only for a symbol: most boxes make no
  // record for it.
  method = boxend::BreakMethodOf(c, rules, search.classes, [&iterator, x] {
    boxend::LazyFontScript script(iterator, x);
    return script.Get();
  });
  const bool noBreakBefore = out.noBreakBefore;
  std::int32_t found = 0;
  if constexpr (Inline)
    found = method == 0 ? boxend::RomanBoxEnd(search, iterator, x, range, untilTab, out)
                        : boxend::EastAsianBoxEnd(search, iterator, x, range, untilTab, out);
  else
    found = method == 0 ? boxend::FindRomanBoxEnd(search, iterator, x, range, untilTab, out)
                        : boxend::FindEastAsianBoxEnd(search, iterator, x, range, untilTab, out);
  out.noBreakBefore = noBreakBefore;
  if (found > 0 && found <= search.length && (search.ClassAt(found - 1).flags & boxend::kTab)) out.endsInTab = true;
  return std::min(found, range.limit);
}

// What a search found goes on: the next box's search starts in the chunk
// this one ended in; ends-in-tab and the kinsoku join go to the box.
[[gnu::always_inline]] inline void HandOn(ParagraphBox& box, const TextReader& text, const TextModelIterator& iterator,
                                          const BoxEndOutputs& out) {
  text.HandBack(iterator);
  box.endsInTab = out.endsInTab;
  box.KinsokuJoined = out.kinsokuJoined;
}

// The break search at x under the rules, handed on.
std::int32_t BreakSearch(ParagraphBox& box, const boxend::SheetRules& rules, TextModelIterator& iterator,
                         std::int32_t x, const BoxEndRange& range, bool untilTab, BoxEndOutputs& out,
                         std::int32_t& method) {
  boxend::Search search(iterator, rules);
  const std::int32_t end = SearchAt<false>(search, iterator, x, range, untilTab, out, method);
  HandOn(box, search.text, iterator, out);
  return end;
}

// The look's start is set (the iterator inside its text): the search the
// box's FindBreak makes there under the look's rules.
[[gnu::noinline]] void SearchAhead(const ParagraphLook& look, const ParagraphBox& box,
                                   const TextModelIterator& iterator, const BoxEndRange& range, bool untilTab) {
  ParagraphLook::Ahead& a = look.ahead;
  boxend::Search search(iterator, look.rules);
  a.end = SearchAt<true>(search, iterator, look.start.position, range, untilTab, a.out, a.method);
  a.text.emplace(search.text);
  a.characterSerial = look.start.model->Characters().Serial();
  a.box = &box;
  a.iterator = &iterator;
  a.range = range;
  a.untilTab = untilTab;
}

// The search made ahead, handed on as FindBreak hands its own, when it is
// the one asked for; asked once, whatever the answer.
bool TakeAhead(const ParagraphLook& look, ParagraphBox& box, TextModelIterator& iterator, const BoxEndRange& range,
               bool untilTab, BoxEndOutputs& out, std::int32_t& method, std::int32_t& end) {
  ParagraphLook::Ahead& a = look.ahead;
  if (a.box != &box || a.iterator != &iterator || a.range.proposedEnd != range.proposedEnd ||
      a.range.limit != range.limit || a.untilTab != untilTab)
    return false;
  a.box = nullptr;
  if (!look.start.Holds(iterator) || look.start.model->Characters().Serial() != a.characterSerial) return false;
  out = a.out;
  method = a.method;
  end = a.end;
  HandOn(box, *a.text, iterator, out);
  return true;
}

std::int32_t SearchForBreak(ParagraphBox& box, TextModelIterator& iterator, const BoxEndRange& range, bool untilTab,
                            BoxEndOutputs& out, std::int32_t& method);

// FindBreak's steps, inline: FindBoxEnd takes the search made ahead with no
// call of its own.
[[gnu::always_inline]] inline std::int32_t BreakOf(ParagraphBox& box, TextModelIterator& iterator,
                                                   const BoxEndRange& range, bool untilTab, BoxEndOutputs& out,
                                                   std::int32_t& method) {
  // The build's search made ahead was made inside the text, at the runs
  // and under the rules the steps below would find again.
  if (const ParagraphLook* look = gLooks.current) {
    std::int32_t end = 0;
    if (TakeAhead(*look, box, iterator, range, untilTab, out, method, end)) return end;
  }
  return SearchForBreak(box, iterator, range, untilTab, out, method);
}

}  // namespace

std::int32_t ParagraphBox::FindBreak(TextModelIterator& iterator, const BoxEndRange& range, bool untilTab,
                                     BoxEndOutputs& out, std::int32_t& method) {
  return BreakOf(*this, iterator, range, untilTab, out, method);
}

namespace {

// FindBreak's own search, out of line: taking the search made ahead, the
// common case, then needs no frame for a search's reader and rules.
[[gnu::noinline]] std::int32_t SearchForBreak(ParagraphBox& box, TextModelIterator& iterator, const BoxEndRange& range,
                                              bool untilTab, BoxEndOutputs& out, std::int32_t& method) {
  out.Clear();
  method = 0;
  const std::int32_t x = iterator.Position();
  if (x >= iterator.TextLength()) return std::min(x, range.limit);
  if (const ParagraphLook* look = LookFor(iterator.ParagraphData()))
    return BreakSearch(box, look->rules, iterator, x, range, untilTab, out, method);
  const ParagraphSheet* own = RunParagraphSheet(iterator);
  const boxend::SheetRules rules(own ? *own : NormalValues());
  return BreakSearch(box, rules, iterator, x, range, untilTab, out, method);
}

}  // namespace

[[gnu::flatten]] std::int32_t ParagraphBox::FindBoxEnd(std::int32_t boxStart, const BoxEndRange& range,
                                                       TextModelIterator& iterator, const InputOutputMapping* mapping,
                                                       std::int32_t mappingArg, ComposerBox* previousBox,
                                                       bool untilTab) {
  BoxEndOutputs out;
  std::int32_t method = 0;
  std::int32_t boxEnd = BreakOf(*this, iterator, range, untilTab, out, method);
  if (boxEnd <= iterator.Position()) boxEnd = iterator.Position() + 1;
  // A trailing edge the mapping's boundary test passes is on its glyph's
  // boundary; the test also turns down the edge before a deleted
  // character, which only the glyph position answers for.
  if (mapping)
    while (boxEnd < range.limit &&
           !mapping->IsGlyphBoundary(InputOutputMapping::CharacterEdge{boxEnd, -1}, mappingArg) &&
           !mapping->InputToOutput(boxEnd, -1, mappingArg).IsOnBoundary())
      ++boxEnd;
  if (out.noBreakAfter && breakPenalty < kNeverBreak) breakPenalty = kNeverBreak;
  if (out.noBreakBefore && previousBox && previousBox->breakPenalty < kNeverBreak)
    previousBox->breakPenalty = kNeverBreak;
  TrailingLength = out.trailing;
  StartHang = out.startHang;
  EndHang = out.endHang;
  SetRange(TextRange{boxStart, boxEnd, false}, false);
  return std::min(boxEnd, range.limit);
}

}  // namespace TXK

#include "TXKParagraphBox.h"

#include <algorithm>
#include <cmath>

#include "TXKCharacters.h"
#include "TXKStyleRunCursor.h"

namespace TXK {

namespace {

constexpr Real kHangTolerance = 0.005f;

bool NearZero(Real v) { return v >= -kHangTolerance && v <= kHangTolerance; }

// Reads characters through one copy of an iterator, keeping its text window.
class TextReader {
public:
  explicit TextReader(const TextModelIterator& iterator) : at_(iterator) {}
  unsigned short operator()(std::int32_t position) {
    at_.SetPosition(position);
    return at_.GetCharacter();
  }
  std::int32_t Length() const { return at_.TextLength(); }

private:
  TextModelIterator at_;
};

unsigned short CharacterAt(TextModelIterator& iterator, std::int32_t position) {
  TextModelIterator at = iterator;
  at.SetPosition(position);
  return at.GetCharacter();
}

// A sheet of Normal values stands in for a model without paragraph sheets.
const ParagraphSheet& NormalValues() {
  static const ParagraphSheet* normal = new ParagraphSheet();
  return *normal;
}

const JapaneseWordBreaks* KinsokuOf(const ParagraphSheet& sheet) {
  const auto& set = sheet.GetKinsoku();
  return set.IsSet() ? set.Get() : nullptr;
}

// Printing characters, the ideographic space and U+001A; the rest is white
// space.
bool IsVisible(unsigned short c) {
  return c == 0x1A || c == 0x3000 || (c > 0x20 && !IsSpaceCharacter(c) && !IsParagraphBreak(c, false));
}

struct Range16 {
  unsigned short first, last;
};

bool InRanges(unsigned short c, const Range16* ranges, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (c >= ranges[i].first && c <= ranges[i].last)
      return true;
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
    {0xB7, 0xB7}, {0x2014, 0x2015}, {0x2025, 0x2026}, {0xE000, 0xF8FF},
};

bool IsRomanBreakCharacter(unsigned short c) {
  return InRanges(c, kRomanBreaks, std::size(kRomanBreaks)) || HangingFraction(c) > kHangTolerance;
}

bool IsQuotationMark(unsigned short c) {
  return c == 0x22 || c == 0x27 || (c >= 0x2018 && c <= 0x201A) || (c >= 0x201C && c <= 0x201E);
}

// Runs to the first tab or to the limit.
std::int32_t WalkToTab(TextModelIterator& iterator, std::int32_t i, std::int32_t limit, BoxEndOutputs& out) {
  TextReader text(iterator);
  while (i < limit) {
    const unsigned short c = text(i);
    ++i;
    if (IsTab(c)) {
      out.endsInTab = true;
      out.trailing = 1;
      break;
    }
  }
  return std::min(i, limit);
}

// Roman hanging punctuation at both edges of the counted range.
void AddHangs(TextModelIterator& iterator, std::int32_t from, std::int32_t to, BoxEndOutputs& out) {
  TextRange counted{from, to, false};
  if (NearZero(out.startHang)) {
    out.startHang += EdgeHangingFraction(iterator, counted, 1);
    counted.start += static_cast<std::int32_t>(out.startHang + 1 - kHangTolerance);
  }
  if (NearZero(out.endHang))
    out.endHang += EdgeHangingFraction(iterator, counted, -1);
}

}  // namespace

Real HangingFraction(unsigned short c) {
  switch (c) {
    case 0x22: case 0x27: case 0x2C: case 0x2D: case 0x2E: case 0xAB: case 0xBB: case 0x5BE:
    case 0x2018: case 0x2019: case 0x201A: case 0x201C: case 0x201D: case 0x201E:
      return 1.0f;
    case 0x2A: case 0x3A: case 0x3B: case 0x7E: case 0x2013: case 0x2014: case 0x2026:
      return 0.5f;
    default:
      return 0;
  }
}

Real EdgeHangingFraction(TextModelIterator& iterator, const TextRange& range, std::int32_t direction) {
  if (range.end <= range.start && !(range.flag && range.end == range.start))
    return 0;
  const std::int32_t length = iterator.TextLength();
  const std::int32_t edge = std::clamp(direction > 0 ? range.start : range.end - 1, 0, std::max(length - 1, 0));
  if (edge >= length)
    return 0;
  const unsigned short c = CharacterAt(iterator, edge);
  Real f = HangingFraction(c);
  if (IsQuotationMark(c)) {
    const std::int32_t next = std::clamp(edge + (direction > 0 ? 1 : -1), 0, std::max(length - 1, 0));
    if (next != edge && next >= range.start && next < std::max(range.end, range.start + 1))
      f += HangingFraction(CharacterAt(iterator, next));
  }
  return f;
}

bool IsScriptSymbol(unsigned short c, std::int32_t fontScript) {
  switch (fontScript) {
    case 1:
    case 4:
      return InRanges(c, kSymbolsJapaneseKorean, std::size(kSymbolsJapaneseKorean));
    case 2:
    case 3:
      return InRanges(c, kSymbolsChinese, std::size(kSymbolsChinese)) || (fontScript == 2 && c == 0x2022);
    default:
      return false;
  }
}

std::int32_t ChooseBreakMethod(unsigned short c, const ParagraphSheet& sheet, std::int32_t fontScript) {
  if (const JapaneseWordBreaks* kinsoku = KinsokuOf(sheet))
    if (kinsoku->IsNoEndCharacter(c) || (sheet.GetKeepTogether() && kinsoku->IsKeepCharacter(c)))
      return 1;
  if (IsEastAsianBlock(UnicodeBlockOf(c)) || IsScriptSymbol(c, fontScript))
    return 1;
  return 0;
}

bool MayContinueEastAsian(TextModelIterator& iterator, std::int32_t position, const ParagraphSheet& sheet,
                          std::int32_t index) {
  const JapaneseWordBreaks* kinsoku = KinsokuOf(sheet);
  if (!kinsoku || index < 0 || index >= iterator.TextLength())
    return false;
  const unsigned short c = CharacterAt(iterator, index);
  return (kinsoku->IsNoStartCharacter(c) || kinsoku->IsHangingCharacter(c)) &&
         !kinsoku->IsNoEndCharacter(CharacterAt(iterator, position));
}

std::int32_t FontScriptAt(TextModelIterator& iterator, const ParagraphSheet* paragraph) {
  if (!iterator.GetModel() || iterator.Position() >= iterator.TextLength())
    return 0;
  const ConstAutoResource<StyleSheet> style = iterator.GetStyleSheet();
  if (!style.IsSet())
    return 0;
  const ConstAutoResource<VirtualFont> font =
      style.Get()->GetFont(paragraph ? &paragraph->GetDefaultStyle() : iterator.ParagraphDefaultStyle());
  return font.IsSet() ? font.Get()->GetScript() : 0;
}

std::int32_t FontScriptAt(const TextModelIterator& iterator) {
  TextModelIterator at = iterator;
  return FontScriptAt(at, nullptr);
}

std::int32_t FindRomanBoxEnd(TextModelIterator& iterator, std::int32_t p, const BoxEndRange& range,
                             const ParagraphSheet& sheet, bool untilTab, BoxEndOutputs& out) {
  out.Clear();
  const std::int32_t limit = std::min(range.limit, iterator.TextLength());
  const std::int32_t from = std::max(p, range.proposedEnd - 1);
  std::int32_t i = from;
  if (untilTab)
    return WalkToTab(iterator, i, limit, out);

  TextReader text(iterator);
  std::int32_t wordClass = p < iterator.TextLength() ? UnicodeBlockOf(text(p)) : 0;
  NormalizeUnicodeBlock(wordClass);
  const JapaneseWordBreaks* kinsoku = KinsokuOf(sheet);
  bool first = true, inTrailing = false, previousBreak = false;
  while (i < limit && !out.endsInTab) {
    const unsigned short c = text(i);
    const bool visible = IsVisible(c);
    bool breakChar = !visible || IsRomanBreakCharacter(c);
    std::int32_t block = UnicodeBlockOf(c);
    if (block == 39 && !breakChar && kinsoku && kinsoku->IsKeepCharacter(c)) {
      block = 65;
      breakChar = true;
    }
    NormalizeUnicodeBlock(block);
    if (!visible) {
      ++out.trailing;
      inTrailing = true;
      if (IsTab(c))
        out.endsInTab = true;
    } else if (inTrailing) {
      break;
    } else if (!first) {
      if (kinsoku && (kinsoku->IsNoEndCharacter(c) || (sheet.GetKeepTogether() && kinsoku->IsKeepCharacter(c))))
        break;
      if (IsSoftHyphen(c))
        block = wordClass;
      if (block != wordClass) {
        if (MayContinueEastAsian(iterator, p, sheet, i)) {
          BoxEndOutputs rest;
          i = FindEastAsianBoxEnd(iterator, i, BoxEndRange{i + 1, range.limit}, sheet, false, rest);
          out.trailing += rest.trailing;
          out.startHang += rest.startHang;
          out.endHang += rest.endHang;
          out.endsInTab = out.endsInTab || rest.endsInTab;
          out.noBreakAfter = out.noBreakAfter || rest.noBreakAfter;
          out.kinsokuJoined = out.kinsokuJoined || rest.kinsokuJoined;
          break;
        }
        if (!breakChar && !previousBreak)
          break;
        if (IsEastAsianBlock(block))
          break;
        if (previousBreak && !breakChar)
          wordClass = block;
      }
    }
    previousBreak = breakChar;
    ++i;
    first = false;
  }
  if (sheet.GetHanging() && out.trailing < i - from)
    AddHangs(iterator, p, i - out.trailing, out);
  return std::min(i, range.limit);
}

std::int32_t FindEastAsianBoxEnd(TextModelIterator& iterator, std::int32_t p, const BoxEndRange& range,
                                 const ParagraphSheet& sheet, bool untilTab, BoxEndOutputs& out) {
  out.Clear();
  const std::int32_t length = iterator.TextLength();
  const std::int32_t limit = std::min(range.limit, length);
  std::int32_t h = std::clamp(range.proposedEnd, 0, length);
  if (untilTab)
    return WalkToTab(iterator, h, limit, out);
  if (const JapaneseWordBreaks* kinsoku = KinsokuOf(sheet)) {
    const ShadowStyles none;
    TextModelIterator at = iterator;
    at.SetPosition(p);
    StyleRunCursor cursor(at, &none);
    h = p + kinsoku->ScanKinsokuSpan(cursor, p, limit, range, sheet, untilTab, out.trailing, out.startHang,
                                     out.endHang, out.endsInTab, out.noBreakAfter, out.kinsokuJoined);
  }
  TextReader text(iterator);
  while (h < limit && !out.endsInTab) {
    const unsigned short c = text(h);
    if (IsVisible(c))
      break;
    ++out.trailing;
    if (IsTab(c))
      out.endsInTab = true;
    out.noBreakAfter = false;
    ++h;
  }
  if (sheet.GetHanging() && out.trailing < h - p)
    AddHangs(iterator, p, h - out.trailing, out);
  return std::min(h, range.limit);
}

// ---- the paragraph box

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
  if (at.GetModel())
    at.SetPosition(at.Position() + range.start);
  SetIterator(at, TextRange{source.start + range.start, source.start + range.end, range.flag});
  TrailingLength = OverlapLength(source.GetTrailingRange());
  if (prefixBox.Get())
    prefix = prefixBox;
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

std::int32_t ParagraphBox::Build(std::int32_t boxStart, const BoxEndRange& range, TextModelIterator& iterator,
                                 const InputOutputMapping* mapping, ComposerBox* previousBox, bool untilTab,
                                 std::int32_t mappingArg) {
  iterator.SyncParagraphRunCache();
  const ConstAutoResource<ParagraphSheet> sheet = iterator.GetParagraphSheet();
  ParagraphDirection = sheet.IsSet() ? sheet.Get()->GetParagraphDirection() : 0;
  Position = iterator;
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
  if (!Position.GetModel())
    return -1;
  TextReader text(Position);
  const std::int32_t last = std::min(end, text.Length());
  for (std::int32_t p = std::max(start, 0); p < last; ++p)
    if (text(p) == static_cast<unsigned short>(ch))
      return p;
  return -1;
}

void ParagraphBox::GetDropCapOffset(Point<Real>& offset) const {
  offset = Point<Real>{0, 0};
  if (dropCapLines <= 1)
    return;
  offset.x = MeasureRange(TextRange{start, std::min(start + 1, end), false}, 0, false, false);
  offset.y = static_cast<Real>(dropCapLines) * measures.metrics[1];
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
  if (Position.GetModel())
    Position.SetPosition(Position.Position() + delta);
}

void ParagraphBox::SetContext(DocumentContext* document, StoryContext* story, ParagraphBox* parent) {
  documentContext = document;
  storyContext = story;
  parentBox = parent;
  Strike = StrikeOf(story);
  ChildOrder order(*this);
  while (ComposerBox* child = order.Next())
    if (auto* box = dynamic_cast<ParagraphBox*>(child))
      box->SetContext(document, story, this);
}

AutoPtr<SegmentStrike> ParagraphBox::StrikeOf(const StoryContext* story) {
  return story ? AutoPtr<SegmentStrike>::DynamicCastFrom(story->strike) : AutoPtr<SegmentStrike>();
}

const InputOutputMapping& ParagraphBox::GetCharacterMapping() const {
  static const InputOutputMapping* const empty = new InputOutputMapping();
  return Strike ? Strike->Mapping() : *empty;
}

void ParagraphBox::FindGlyphStrike(ForestIterator& out, std::int32_t index, std::int32_t side,
                                   std::int32_t) const {
  out = Strike ? Strike->LeafAt(CharacterPosition{index, side}) : ForestIterator();
}

void ParagraphBox::GetCaretOffset(Real& out, std::int32_t index, std::int32_t side, bool afterBreak, bool axisFlag,
                                  TextModelIterator& cursor, std::int32_t roundingSide) const {
  out = Strike ? Strike->GetCaretCoordinate(CharacterPosition{index, side}, roundingSide, afterBreak, axisFlag, cursor)
               : 0;
}

void ParagraphBox::QueryStrikeAt(GlyphInfo& out, ConstAutoResource<VirtualFont>& fontOut,
                                 std::int32_t characterIndex) const {
  if (!Strike)
    return;
  TextModelIterator at = Position;
  if (at.GetModel())
    at.SetPosition(GetFirstCharacterIndex());
  Strike->GlyphAt(out, fontOut, characterIndex, at);
}

std::int32_t ParagraphBox::GetFirstCharacterIndex() const {
  return Strike ? Strike->FirstCharacterIndexInSegment() : 0;
}

void ParagraphBox::SetRange(const TextRange& range, bool keepWariChuSize) {
  start = range.start;
  end = range.end;
  inclusive = range.flag;
  Leading = 0;
  if (!Position.GetModel())
    return;
  TextModelIterator at = Position;
  TextReader text(Position);
  const std::int32_t last = std::min(end, at.TextLength());
  for (std::int32_t p = std::max(start, 0); p < last;) {
    at.SetPosition(p);
    const std::int32_t runEnd = std::clamp(at.NextRunBoundary(1), p + 1, last);
    // A run that holds only paragraph breaks after the box start is passed
    // over.
    bool counts = false;
    for (std::int32_t q = p; q < runEnd && !counts; ++q)
      counts = q == start || !IsParagraphBreak(text(q), false);
    if (counts) {
      const ConstAutoResource<StyleSheet> style = at.GetStyleSheet();
      if (style.IsSet()) {
        const ConstAutoResource<ParagraphSheet> paragraph = at.GetParagraphSheet();
        const StyleSheet::Features* defaults = paragraph.IsSet() ? &paragraph.Get()->GetDefaultStyle() : nullptr;
        const Real factor = paragraph.IsSet() ? paragraph.Get()->GetAutoLeading() : 1.2f;
        const StyleSheet& sheet = *style.Get();
        const Real value = (!sheet.GetEnableWariChu(defaults) || keepWariChuSize)
                               ? sheet.GetEffectiveLeading(defaults, factor)
                               : sheet.GetFontSize(defaults);
        Leading = std::max(Leading, value);
      }
    }
    p = runEnd;
  }
}

std::int32_t ParagraphBox::HangCount(Real hang) {
  if (hang < 0)
    return static_cast<std::int32_t>(hang);
  return static_cast<std::int32_t>(std::ceil(hang - kHangTolerance));
}

TextRange ParagraphBox::GetStartHangRange() const {
  return TextRange{start, start + HangCount(GetStartHang()), false};
}

TextRange ParagraphBox::GetEndHangRange() const {
  const std::int32_t e = end - TrailingLength;
  return TextRange{std::max(0, e - HangCount(GetEndHang())), e, false};
}

std::int32_t ParagraphBox::OverlapLength(const TextRange& range) const {
  if ((start == end && !inclusive) || (range.start == range.end && !range.flag))
    return 0;
  const std::int32_t ownEnd = start == end ? end + 1 : end;
  const std::int32_t otherEnd = range.start == range.end ? range.end + 1 : range.end;
  return std::max(0, std::min(ownEnd, otherEnd) - std::max(start, range.start));
}

bool ParagraphBox::HasMojiKumiTable() const {
  if (!Position.GetModel())
    return false;
  TextModelIterator at = Position;
  at.SetPosition(start);
  const ConstAutoResource<ParagraphSheet> sheet = at.GetParagraphSheet();
  return sheet.IsSet() && sheet.Get()->GetMojiKumiTable().IsSet();
}

std::int32_t ParagraphBox::FindBreak(TextModelIterator& iterator, const BoxEndRange& range, bool untilTab,
                                     BoxEndOutputs& out, std::int32_t& method) {
  out.Clear();
  method = 0;
  const std::int32_t x = iterator.Position();
  if (x >= iterator.TextLength())
    return std::min(x, range.limit);
  const ConstAutoResource<ParagraphSheet> sheetHandle = iterator.GetParagraphSheet();
  const ParagraphSheet& sheet = sheetHandle.IsSet() ? *sheetHandle.Get() : NormalValues();
  // Read through the caller's iterator, so the copies below share its text
  // window.
  const unsigned short c = iterator.GetCharacter();
  const JapaneseWordBreaks* kinsoku = KinsokuOf(sheet);
  out.noBreakBefore = kinsoku && kinsoku->IsNoStartCharacter(c);
  method = ChooseBreakMethod(c, sheet, FontScriptAt(iterator, sheetHandle.Get()));
  const bool noBreakBefore = out.noBreakBefore;
  std::int32_t found = method == 0 ? FindRomanBoxEnd(iterator, x, range, sheet, untilTab, out)
                                   : FindEastAsianBoxEnd(iterator, x, range, sheet, untilTab, out);
  out.noBreakBefore = noBreakBefore;
  if (found > 0 && found <= iterator.TextLength() && IsTab(CharacterAt(iterator, found - 1)))
    out.endsInTab = true;
  endsInTab = out.endsInTab;
  KinsokuJoined = out.kinsokuJoined;
  return std::min(found, range.limit);
}

std::int32_t ParagraphBox::FindBoxEnd(std::int32_t boxStart, const BoxEndRange& range, TextModelIterator& iterator,
                                      const InputOutputMapping* mapping, std::int32_t mappingArg,
                                      ComposerBox* previousBox, bool untilTab) {
  BoxEndOutputs out;
  std::int32_t method = 0;
  std::int32_t boxEnd = FindBreak(iterator, range, untilTab, out, method);
  if (boxEnd <= iterator.Position())
    boxEnd = iterator.Position() + 1;
  if (mapping)
    while (boxEnd < range.limit && !mapping->InputToOutput(boxEnd, -1, mappingArg).IsOnBoundary())
      ++boxEnd;
  if (out.noBreakAfter && breakPenalty < kNeverBreak)
    breakPenalty = kNeverBreak;
  if (out.noBreakBefore && previousBox && previousBox->breakPenalty < kNeverBreak)
    previousBox->breakPenalty = kNeverBreak;
  TrailingLength = out.trailing;
  StartHang = out.startHang;
  EndHang = out.endHang;
  SetRange(TextRange{boxStart, boxEnd, false}, false);
  return std::min(boxEnd, range.limit);
}

}  // namespace TXK

// How a paragraph box measures: every width is a difference of two caret
// coordinates of the box's laid-out segment strike; trailing characters,
// the tracking after the last glyph and the characters that hang into the
// margins are measured apart so the composer can take them off.
#include <algorithm>
#include <cmath>

#include "TXKCharacters.h"
#include "TXKGlyphStrike.h"
#include "TXKParagraphBox.h"
#include "TXKStyleRunCursor.h"
#include "TXKZVBFont.h"

namespace TXK {

namespace {

bool Near0(Real v) { return std::fabs(v) <= kRealTolerance; }

// The number of characters a hang covers (the integer part when negative).
std::int32_t HangCharacters(Real hang) {
  const double v = hang < 0 ? static_cast<double>(hang)
                            : static_cast<double>(hang) + 1.0 - static_cast<double>(kRealTolerance);
  return static_cast<std::int32_t>(v);
}

GlyphStrike* GlyphStrikeOf(const ForestIterator& it) {
  if (!it.IsValid() || it.AtEnd())
    return nullptr;
  return dynamic_cast<GlyphStrike*>(it.Current()->Get());
}

// Whether the strike lies somewhere under the segment strike.
bool WithinStrike(const VirtualStrike* strike, const VirtualStrike* segment) {
  for (const VirtualStrike* up = strike ? strike->Parent() : nullptr; up; up = up->Parent())
    if (up == segment)
      return true;
  return false;
}

}  // namespace

BoxGlyphRange ParagraphBox::GetGlyphRange(const TextRange& range, bool trimAtStart) const {
  const std::int32_t first = GetFirstCharacterIndex();
  std::int32_t f = range.start - first;
  std::int32_t g = range.end - first;
  if ((range.start != range.end || range.flag) && Position.GetModel()) {
    TextModelIterator at = Position;
    const std::int32_t length = at.TextLength();
    if (length > 0) {
      at.SetPosition(std::clamp(range.end - 1, 0, length - 1));
      if (IsParagraphBreak(at.GetCharacter(), false)) {
        --g;
        if (trimAtStart)
          --f;
      }
    }
  }
  BoxGlyphRange out;
  out.start = CharacterPosition{f, 1};
  out.end = CharacterPosition{g, -1};
  return out;
}

Real ParagraphBox::MeasureRange(const TextRange& range, std::int32_t side, bool trimAtStart,
                                bool excludeLastTracking) const {
  if (range.start == range.end)
    return 0;
  TextModelIterator at = Position;
  if (at.GetModel())
    at.SetPosition(GetFirstCharacterIndex());
  const BoxGlyphRange glyphs = GetGlyphRange(range, trimAtStart);
  bool hanging = false;
  if (at.GetModel()) {
    const ConstAutoResource<ParagraphSheet> sheet = at.GetParagraphSheet();
    hanging = sheet.IsSet() && sheet.Get()->GetHanging();
  }
  Real from = 0, to = 0;
  GetCaretOffset(from, glyphs.start.index, glyphs.start.side, !hanging, layoutFlag, at, 0);
  GetCaretOffset(to, glyphs.end.index, glyphs.end.side, !hanging, layoutFlag, at, side);
  Real width = to - from;
  if (excludeLastTracking && glyphs.start.index < glyphs.end.index) {
    ForestIterator it;
    FindGlyphStrike(it, glyphs.end.index - 1, 1, 0);
    if (GlyphStrike* strike = GlyphStrikeOf(it)) {
      StyleRunCursor& cursor = strike->GetStyleRunCursorAt(at);
      if (cursor.IsValid())
        width -= cursor.GetTrackingAmount();
    }
  }
  return width;
}

Real ParagraphBox::HangWidth(Real amount, std::int32_t direction) const {
  if (!(amount > kRealTolerance))
    return 0;
  const std::int32_t n = HangCharacters(amount);
  Real last = amount - static_cast<Real>(static_cast<std::int32_t>(amount + kRealTolerance));
  if (std::fabs(last) <= kRealTolerance)
    last = 1;
  // On from the first hung character, or back from the last one.
  const bool fromStart = direction == 1;
  const std::int32_t from = fromStart ? GetStartHangRange().start : GetEndHangRange().end - 1;
  const std::int32_t step = fromStart ? 1 : -1;
  Real width = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t at = from + step * i;
    const Real w = MeasureRange(TextRange{at, at + 1, false}, 0, false, false);
    width += i + 1 == n ? w * last : w;
  }
  return width;
}

void ParagraphBox::ComputeLineMetrics(ComposerLineMetrics& metrics, Real& emExtent, Real& emExtentWithLast,
                                      Real& lastSizeValue, std::int32_t) const {
  metrics[0] = Leading;
  emExtent = 0;
  emExtentWithLast = 0;
  lastSizeValue = 0;
  const TextRange counted{start, end - TrailingLength, false};
  GlyphPosition first, last;
  bool several = false;
  const BoxGlyphRange chars = GetGlyphRange(counted, false);
  if (counted.start != counted.end) {
    const InputOutputMapping& mapping = GetCharacterMapping();
    first = mapping.InputToOutput(chars.start.index, 1, 0);
    last = mapping.InputToOutput(chars.end.index, -1, 0);
    several = last.index - first.index > 1;
    if (several)
      --last.index;
  }
  if (!Strike || !Position.GetModel())
    return;
  TextModelIterator at = Position;
  at.SetPosition(GetFirstCharacterIndex());
  ForestIterator from, to;
  FindGlyphStrike(from, chars.start.index, 1, 0);
  FindGlyphStrike(to, std::max(chars.start.index, chars.end.index - 1), 1, 0);
  if (!from.IsValid() || from.AtEnd())
    return;
  // Glyph strikes hold the segment's glyphs in order; the walk counts the
  // glyphs before each one to find its share of the glyph range.
  ForestIterator walk;
  FindGlyphStrike(walk, 0, 1, 0);
  std::int32_t glyphBase = 0;
  bool inside = false;
  while (walk.IsValid() && !walk.AtEnd()) {
    // The walk has no limit of its own: it stops at the segment's end.
    if (!WithinStrike(walk.Current()->Get(), Strike.Get()))
      break;
    GlyphStrike* strike = GlyphStrikeOf(walk);
    if (walk == from)
      inside = true;
    if (strike && inside) {
      StyleRunCursor& cursor = strike->GetStyleRunCursorAt(at);
      if (cursor.IsValid())
        lastSizeValue = cursor.GetFontMetrics().ScaledSize(true)[0];
      if (several) {
        const std::int32_t a = std::max(glyphBase, first.index);
        const std::int32_t b = std::min(glyphBase + strike->GlyphCount(), last.index + 1);
        if (b > a)
          emExtent += static_cast<Real>(b - a) * lastSizeValue;
      }
    }
    if (strike)
      glyphBase += strike->GlyphCount();
    if (inside && walk == to)
      break;
    if (!walk.NextLeaf(ForestIterator()))
      break;
  }
  emExtentWithLast = emExtent + (TrailingLength == 0 ? lastSizeValue : 0);
}

void ParagraphBox::MeasureRawWidths(ComposerRawWidths& record, Real emExtent, Real startHang, Real endHang,
                                    std::int32_t trailingCount, bool isLineStart, bool isLineEnd,
                                    std::int32_t startOffset, bool withSpacing) const {
  std::int32_t c = trailingCount;
  if (endsInTab && c > 0)
    --c;
  const bool lastAtEnd = isLineEnd && c == 0;
  Real width = MeasureRange(TextRange{start + startOffset, end + c - TrailingLength, false}, 0, false, lastAtEnd);
  if (startHang > kRealTolerance)
    width -= StartHangWidth(startHang);
  if (endHang > kRealTolerance)
    width -= EndHangWidth(endHang);
  if (width < -kRealTolerance)
    width = -width;
  record.m[0] = width;
  record.m[1] = MeasureRange(TextRange{end - c, end, false}, 0, false, isLineEnd);
  record.m[2] = emExtent;
  if (withSpacing) {
    JustificationRange spacing;
    GetJustificationRange(spacing, isLineStart, isLineEnd, 1, -1);
    record.m[3] = spacing.natural;
    record.m[4] = spacing.minimum;
    record.m[5] = spacing.maximum;
    record.flag = spacing.valid;
    record.subtracted = spacing.extra;
  }
}

void ParagraphBox::ComputeMeasures(ComposerLineMetrics& metrics, ComposerRawWidths* alone,
                                   ComposerRawWidths* startWidths, ComposerRawWidths* middle,
                                   ComposerRawWidths* endWidths, ComposerRawWidths* hungEnd) {
  const bool hasTable = HasMojiKumiTable();
  Real emExtent = 0, emExtentWithLast = 0, lastSize = 0;
  ComputeLineMetrics(metrics, emExtent, emExtentWithLast, lastSize, 0);
  const Real startHang = GetStartHang();
  const Real endHang = GetEndHang();
  if (startWidths)
    MeasureRawWidths(*startWidths, emExtentWithLast, startHang, 0, TrailingLength, true, false, 0, true);
  if (middle) {
    if (Near0(startHang) && startWidths && !hasTable)
      *middle = *startWidths;
    else
      MeasureRawWidths(*middle, emExtentWithLast, 0, 0, TrailingLength, false, false, 0, true);
  }
  if (alone)
    MeasureRawWidths(*alone, emExtent, startHang, endHang, 0, true, true, 0, true);
  if (endWidths) {
    Real e = endHang;
    if (startHang > kRealTolerance && GetStartHangRange().end == GetTrailingRange().start)
      e = startHang;
    if (Near0(e) && Near0(startHang) && alone && !hasTable)
      *endWidths = *alone;
    else
      MeasureRawWidths(*endWidths, emExtent, 0, e, 0, false, true, 0, true);
  }
  if (hungEnd) {
    bool burasagari = false;
    if (!Near0(endHang) && Position.GetModel()) {
      TextModelIterator at = Position;
      at.SetPosition(start);
      const ConstAutoResource<ParagraphSheet> sheet = at.GetParagraphSheet();
      burasagari = sheet.IsSet() && sheet.Get()->GetBurasagariType() != 0;
    }
    if (burasagari) {
      const std::int32_t k = HangCharacters(endHang);
      MeasureRawWidths(*hungEnd, 0, 0, 0, TrailingLength, false, true, Length() - k - TrailingLength, false);
    } else {
      hungEnd->Clear();
    }
  }
}

void ParagraphBox::GetNaturalWidth(Real& width, bool isLineStart, bool isLineEnd) {
  JustificationRange spacing;
  GetJustificationRange(spacing, isLineStart, isLineEnd, 1, -1);
  width = MeasureRange(GetRange(), 0, false, false) + spacing.natural;
}

void ParagraphBox::AddSideBearingHang(StyleRunCursor& cursor, const ConstAutoResource<VirtualFont>& font,
                                      std::int32_t glyph, bool atEnd) {
  const Real em = cursor.GetFontMetrics().ScaledSize()[0];
  if (!(em > 0) || !font.IsSet())
    return;
  const ZVBFontTriple triple(font, em);
  Real inset = 0;
  if (atEnd)
    triple.TrailingInset(inset, em, glyph);
  else
    triple.LeadingInset(inset, em, glyph);
  Real& hang = atEnd ? EndHang : StartHang;
  hang = std::min<Real>(hang + std::fabs(inset) / em, 1);
}

}  // namespace TXK

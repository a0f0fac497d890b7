// How a paragraph box measures: every width is a difference of two caret
// coordinates of the box's laid-out segment strike; trailing characters,
// the tracking after the last glyph and the characters that hang into the
// margins are measured apart so the composer can take them off.
#include <algorithm>
#include <cmath>

#include "TXKBoxStrikeReads.h"
#include "TXKCharacters.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKGlyphStrike.h"
#include "TXKParagraphBox.h"
#include "TXKShadowStyles.h"
#include "TXKStyleRunCursor.h"
#include "TXKZVBFont.h"

namespace TXK {

namespace {

bool Near0(Real v) { return std::fabs(v) <= kRealTolerance; }

// The number of characters a hang covers (the integer part when negative).
std::int32_t HangCharacters(Real hang) {
  // A positive hang rounds up, so a partly hung character counts as one: 1.5 gives 2. Taking off
  // the tolerance keeps a whole 2.0 at 2, not 3, and zero gives 0.
  const double v =
      hang < 0 ? static_cast<double>(hang) : static_cast<double>(hang) + 1.0 - static_cast<double>(kRealTolerance);
  return static_cast<std::int32_t>(v);
}

using boxstrike::CharacterOfGlyph;
using boxstrike::GlyphStrikeAt;
using boxstrike::StrikeCursorBase;
using boxstrike::WithinStrike;

// The font values of the line metrics, by the font metrics record's
// readings: the em box (box A) gives the em height and the head above the
// baseline, the stored ascent is how far the baseline lies below the line
// top, and the three boxes give the three extents (em box, face box, font
// box). Heights and values across the line take the vertical factor.
Real VerticalFactor(const FontGroupInfo& m, bool unscaled) { return unscaled ? 1 : m.verticalScale; }
Real EmBoxHeight(const FontGroupInfo& m, bool unscaled) {
  const FontGroupInfo::Box box = m.BoxA(unscaled);
  return std::fabs(box[1] - box[0]);
}
Real FirstBoxHead(const FontGroupInfo& m, bool unscaled) { return m.NegatedBoxAFirst(unscaled); }
Real FifthValue(const FontGroupInfo& m, bool unscaled) { return m.MetricFourToSeven(5, unscaled); }
Real FourthExtent(const FontGroupInfo& m, bool unscaled) { return m.MetricThree(unscaled); }
Real FirstExtent(const FontGroupInfo& m, bool unscaled) {
  return (m.boxA[1] - m.boxA[0]) * VerticalFactor(m, unscaled);
}
Real SecondExtent(const FontGroupInfo& m, bool unscaled) {
  return (m.boxC[1] - m.boxC[0]) * VerticalFactor(m, unscaled);
}
Real ThirdExtent(const FontGroupInfo& m, bool unscaled) {
  return (m.boxB[1] - m.boxB[0]) * VerticalFactor(m, unscaled);
}

// Keeps the largest value seen, so calling it for one strike after another gives the line's
// maxima, and whatever the caller left in these slots takes part. Slots 1 to 4 are read unscaled
// whatever the flag says; `scaled` acts on 6 to 8 alone. Slot 5 is not written.
void MergeFontValues(ComposerLineMetrics& metrics, const FontGroupInfo& m, bool scaled) {
  const auto keep = [&](std::int32_t i, Real v) { metrics[i] = std::max(metrics[i], v); };
  keep(1, EmBoxHeight(m, true));
  keep(2, FirstBoxHead(m, true));
  keep(3, FifthValue(m, true));
  keep(4, FourthExtent(m, true));
  keep(6, FirstExtent(m, !scaled));
  keep(7, ThirdExtent(m, !scaled));
  keep(8, SecondExtent(m, !scaled));
  keep(9, m.BoxAEdge());
  keep(10, m.MetricTwo());
}

// Roman hanging takes the empty side only of glyphs set along the line.
bool AlongTheLine(const StyleRunCursor& cursor) {
  const std::int32_t direction = cursor.GetOrientation();
  return direction == 0 || direction == 2;
}

}  // namespace

// Turns a text range into positions local to the box, with the start on the leading side of its
// character and the end on the trailing side. A paragraph break at the end is left out: with the
// box starting at 10 and a break at 14, the range 10 to 15 gives 0 to 4 instead of 0 to 5.
BoxGlyphRange ParagraphBox::GetGlyphRange(const TextRange& range, bool trimAtStart) const {
  const std::int32_t first = GetFirstCharacterIndex();
  std::int32_t f = range.start - first;
  std::int32_t g = range.end - first;
  // An empty range is looked at for a break only when its flag is set.
  if ((range.start != range.end || range.flag) && Position.GetModel()) {
    TextModelIterator at = Position;
    const std::int32_t length = at.TextLength();
    if (length > 0) {
      // The clamp keeps the read inside the text when the range ends at 0 or past the last
      // character.
      at.SetPosition(std::clamp(range.end - 1, 0, length - 1));
      if (IsParagraphBreak(at.GetCharacter(), false)) {
        --g;
        // Moving the start back too keeps the length, so a range that holds just the break covers
        // the character before it instead of nothing.
        if (trimAtStart) --f;
      }
    }
  }
  BoxGlyphRange out;
  out.start = CharacterPosition{f, 1};
  out.end = CharacterPosition{g, -1};
  return out;
}

// Finds the style run at a local character index. It returns false, and `out` is not to be used,
// when there is no strike or text model, or when the index lands on a strike outside this box's
// segment.
bool ParagraphBox::StrikeStyleRun(std::int32_t index, StyleRunCursor& out) const {
  const auto FirstCharacterOf = [&](std::int32_t glyph) {
    return GetFirstCharacterIndex() + CharacterOfGlyph(GetCharacterMapping(), glyph);
  };
  if (!AnsweringStrike() || !Position.GetModel()) return false;
  ForestIterator target;
  FindGlyphStrike(target, index, 1, 0);
  GlyphStrike* strike = GlyphStrikeAt(target);
  if (!strike || !WithinStrike(strike, AnsweringStrike())) return false;
  // Where the strike's first character is: the glyphs of the strikes
  // before it say.
  std::int32_t glyphBase = 0;
  ForestIterator walk;
  FindGlyphStrike(walk, 0, 1, 0);
  while (walk.IsValid() && !walk.AtEnd() && walk != target && WithinStrike(walk.Current()->Get(), AnsweringStrike())) {
    if (GlyphStrike* before = GlyphStrikeAt(walk)) glyphBase += before->GlyphCount();
    if (!walk.NextLeaf(ForestIterator())) return false;
  }
  // The walk can stop at the segment's end before it meets the target; the glyph count would then
  // belong to another place.
  if (walk != target) return false;
  out = strike->GetStyleRunCursorAt(StrikeCursorBase(*strike, Position, FirstCharacterOf(glyphBase)));
  return out.IsValid();
}

// The result is signed: it comes out negative when the end caret lies before the start caret, and
// MeasureRawWidths turns it round. `side` is used for the end caret alone.
Real ParagraphBox::MeasureRange(const TextRange& range, std::int32_t side, bool trimAtStart,
                                bool excludeLastTracking) const {
  if (range.start == range.end) return 0;
  TextModelIterator at = Position;
  // The sheet is read at the box's first character, so the iterator has to be moved there before
  // the hanging setting is asked for.
  if (at.GetModel()) at.SetPosition(GetFirstCharacterIndex());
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
  // Tracking is taken off only when a character is left after the paragraph break was trimmed. If
  // its style run can't be found, the width keeps the tracking.
  if (excludeLastTracking && glyphs.start.index < glyphs.end.index) {
    StyleRunCursor cursor;
    if (StrikeStyleRun(glyphs.end.index - 1, cursor)) width -= cursor.GetTrackingAmount();
  }
  return width;
}

// Width of a hang given in characters, where the fraction belongs to the innermost one. An amount
// of 2.5 from the start adds the first two characters in full and half of the third; from the end
// it counts back from the last hung character in the same way.
Real ParagraphBox::HangWidth(Real amount, std::int32_t direction) const {
  if (!(amount > kRealTolerance)) return 0;
  const std::int32_t n = HangCharacters(amount);
  Real last = amount - static_cast<Real>(static_cast<std::int32_t>(amount + kRealTolerance));
  // A whole amount leaves no fraction, and the last character then has to count in full: 2.0 would
  // otherwise lose its second character.
  if (std::fabs(last) <= kRealTolerance) last = 1;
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

// Fills the line maxima and two sums of glyph count times font size. Five glyphs of size 12 with
// nothing trailing give 48 in `emExtent`, which leaves the last glyph out, and 60 in
// `emExtentWithLast`. With trailing characters both sums are equal. The slots other than 0 are
// merged, not reset, so the caller has to prepare them.
void ParagraphBox::ComputeLineMetrics(ComposerLineMetrics& metrics, Real& emExtent, Real& emExtentWithLast,
                                      Real& lastSizeValue, std::int32_t scaled) const {
  metrics[0] = Leading;
  emExtent = 0;
  emExtentWithLast = 0;
  lastSizeValue = 0;
  const TextRange counted{start, end - TrailingLength, false};
  // The counted glyphs [firstGlyph, endGlyph); when there are several the
  // last is left out.
  std::int32_t firstGlyph = 0, endGlyph = 0;
  // A single glyph is not left out of the range; its size reaches only `emExtentWithLast`, and
  // `emExtent` stays 0.
  bool several = false;
  const BoxGlyphRange chars = GetGlyphRange(counted, false);
  if (counted.start != counted.end) {
    const InputOutputMapping& mapping = GetCharacterMapping();
    firstGlyph = mapping.InputToOutput(chars.start.index, 1, 0).index;
    endGlyph = mapping.InputToOutput(chars.end.index, -1, 0).Normalized();
    several = endGlyph - firstGlyph > 1;
    if (several) --endGlyph;
  }
  // Without a strike or a text model the leading is set, the sums stay 0 and the other metrics are
  // untouched.
  if (!Strike || !Position.GetModel()) return;
  TextModelIterator at = Position;
  at.SetPosition(GetFirstCharacterIndex());
  const auto FirstCharacterOf = [&](std::int32_t glyph) {
    return GetFirstCharacterIndex() + CharacterOfGlyph(GetCharacterMapping(), glyph);
  };
  ForestIterator from, to;
  FindGlyphStrike(from, chars.start.index, 1, 0);
  // The maximum covers a box whose characters are all trailing: the counted range is empty, `to`
  // falls on the same strike as `from`, and the font values of that one strike are still merged.
  FindGlyphStrike(to, std::max(chars.start.index, chars.end.index - 1), 1, 0);
  if (!from.IsValid() || from.AtEnd()) return;
  // Glyph strikes hold the segment's glyphs in order; the walk counts the
  // glyphs before each one to find its share of the glyph range.
  ForestIterator walk;
  FindGlyphStrike(walk, 0, 1, 0);
  std::int32_t glyphBase = 0;
  bool inside = false;
  while (walk.IsValid() && !walk.AtEnd()) {
    // The walk has no limit of its own: it stops at the segment's end.
    if (!WithinStrike(walk.Current()->Get(), AnsweringStrike())) break;
    GlyphStrike* strike = GlyphStrikeAt(walk);
    if (walk == from) inside = true;
    if (strike && inside) {
      StyleRunCursor& cursor = strike->GetStyleRunCursorAt(StrikeCursorBase(*strike, at, FirstCharacterOf(glyphBase)));
      if (cursor.IsValid()) {
        const FontGroupInfo& m = cursor.GetFontMetrics();
        MergeFontValues(metrics, m, scaled != 0);
        // Kept from strike to strike, so one without a valid cursor is counted at the size before
        // it, and after the walk this is the size of the last strike.
        lastSizeValue = m.ScaledSize(true)[0];
      }
      if (several) {
        // The strike's share is the overlap of its glyphs with the counted range: a strike holding
        // glyphs 3 to 7 against the range [0, 6) adds 3 glyphs.
        const std::int32_t a = std::max(glyphBase, firstGlyph);
        const std::int32_t b = std::min(glyphBase + strike->GlyphCount(), endGlyph);
        if (b > a) emExtent += static_cast<Real>(b - a) * lastSizeValue;
      }
    }
    // Strikes before `from` count as well, since `firstGlyph` and `endGlyph` are numbered from the
    // segment's first glyph.
    if (strike) glyphBase += strike->GlyphCount();
    // Tested after the strike was handled, so that `to` itself is included.
    if (inside && walk == to) break;
    if (!walk.NextLeaf(ForestIterator())) break;
  }
  emExtentWithLast = emExtent + (TrailingLength == 0 ? lastSizeValue : 0);
}

// Fills one record for one place in the line. `trailingCount` says how many trailing characters
// the main width includes: with the full TrailingLength it reaches the box's end, with 0 it stops
// before them.
void ParagraphBox::MeasureRawWidths(ComposerRawWidths& record, Real emExtent, Real startHang, Real endHang,
                                    std::int32_t trailingCount, bool isLineStart, bool isLineEnd,
                                    std::int32_t startOffset, bool withSpacing) const {
  std::int32_t c = trailingCount;
  if (endsInTab && c > 0) --c;
  // The tracking after the last glyph falls away only where the line ends right on the counted
  // text.
  const bool lastAtEnd = isLineEnd && c == 0;
  Real width = MeasureRange(TextRange{start + startOffset, end + c - TrailingLength, false}, 0, false, lastAtEnd);
  if (startHang > kRealTolerance) width -= StartHangWidth(startHang);
  if (endHang > kRealTolerance) width -= EndHangWidth(endHang);
  // Carets that run backwards give a negative difference; the record holds the size without its
  // sign.
  if (width < -kRealTolerance) width = -width;
  record.m[0] = width;
  record.m[1] = MeasureRange(TextRange{end - c, end, false}, 0, false, isLineEnd);
  record.m[2] = emExtent;
  // Without spacing, these fields keep what the record held before.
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

// Measures the box for each place it can take in a line: alone, at the start, in the middle, at
// the end, and its hung end. A null record is not wanted and is skipped. The start record has to
// be filled before the middle one and the lone one before the end one, because each may be copied
// from the other.
void ParagraphBox::ComputeMeasures(ComposerLineMetrics& metrics, ComposerRawWidths* alone,
                                   ComposerRawWidths* startWidths, ComposerRawWidths* middle,
                                   ComposerRawWidths* endWidths, ComposerRawWidths* hungEnd) {
  const bool hasTable = HasMojiKumiTable();
  Real emExtent = 0, emExtentWithLast = 0, lastSize = 0;
  ComputeLineMetrics(metrics, emExtent, emExtentWithLast, lastSize, 0);
  const Real startHang = GetStartHang();
  const Real endHang = GetEndHang();
  if (startWidths) MeasureRawWidths(*startWidths, emExtentWithLast, startHang, 0, TrailingLength, true, false, 0, true);
  if (middle) {
    // With no start hang and no mojikumi table, the place in the line makes no difference here,
    // and the copy saves a second measuring. With a table, the spacing may depend on the line
    // edges.
    if (Near0(startHang) && startWidths && !hasTable)
      *middle = *startWidths;
    else
      MeasureRawWidths(*middle, emExtentWithLast, 0, 0, TrailingLength, false, false, 0, true);
  }
  if (alone) MeasureRawWidths(*alone, emExtent, startHang, endHang, 0, true, true, 0, true);
  if (endWidths) {
    Real e = endHang;
    // When the start hang reaches right up to the trailing characters, it covers all the counted
    // text, so its amount stands in for the end hang.
    if (startHang > kRealTolerance && GetStartHangRange().end == GetTrailingRange().start) e = startHang;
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
      // Starts at the first hung character: in a box of length 10 with one trailing and one hung
      // character the offset is 8, so the width covers the hung character and the trailing one.
      MeasureRawWidths(*hungEnd, 0, 0, 0, TrailingLength, false, true, Length() - k - TrailingLength, false);
    } else {
      hungEnd->Clear();
    }
  }
}

// The whole box, trailing characters and last tracking included, plus the natural justification
// spacing.
void ParagraphBox::GetNaturalWidth(Real& width, bool isLineStart, bool isLineEnd) {
  JustificationRange spacing;
  GetJustificationRange(spacing, isLineStart, isLineEnd, 1, -1);
  width = MeasureRange(GetRange(), 0, false, false) + spacing.natural;
}

// Adds the glyph's side bearing, as a part of the em, to the hang already there, so a second call
// adds it again. An inset of 2 at size 20 adds 0.1, and the sum stops at 1. Without a font or a
// positive size nothing changes, which also keeps the division defined.
void ParagraphBox::AddSideBearingHang(StyleRunCursor& cursor, const ConstAutoResource<VirtualFont>& font,
                                      std::int32_t glyph, bool atEnd) {
  const Real em = cursor.GetFontMetrics().ScaledSize()[0];
  if (!(em > 0) || !font.IsSet()) return;
  const ZVBFontTriple triple(font, em);
  Real inset = 0;
  if (atEnd)
    triple.TrailingInset(inset, em, glyph);
  else
    triple.LeadingInset(inset, em, glyph);
  Real& hang = atEnd ? EndHang : StartHang;
  hang = std::min<Real>(hang + std::fabs(inset) / em, 1);
}

namespace {

// The side bearing of the box's first (atEnd false) or last glyph as the
// segment strike shows it.
void SideBearingFromStrike(ParagraphBox& box, bool atEnd) {
  if (!box.GetPosition()->GetModel()) return;
  const BoxGlyphRange glyphs = box.GetGlyphRange(box.GetRange(), false);
  // The end position is the trailing side of the last character.
  const std::int32_t index = atEnd ? glyphs.end.index - 1 : glyphs.start.index;
  GlyphInfo found;
  ConstAutoResource<VirtualFont> font;
  box.QueryStrikeAt(found, font, index);
  if (!found.valid) return;
  StyleRunCursor cursor;
  // Needed before the font fallback below, which reads this cursor.
  if (!box.StrikeStyleRun(index, cursor) || !AlongTheLine(cursor)) return;
  box.AddSideBearingHang(cursor, font.IsSet() ? font : cursor.GetFont(), found.glyph, atEnd);
}

// The same through the glyph buffer the box is being built from.
void SideBearingFromBuffer(ParagraphBox& box, const GlyphRunBuffer& buffer, std::int32_t start, bool atEnd) {
  if (!box.GetPosition()->GetModel()) return;
  const BoxGlyphRange glyphs = box.GetGlyphRange(box.GetRange(), false);
  CharacterPosition position = glyphs.start;
  if (atEnd) {
    position.index = glyphs.start.index + box.Length() - box.GetTrailingLength();
    // When all characters are trailing, the end falls on the start; one step on makes the trailing
    // side mean the first character.
    if (position.index == glyphs.start.index) ++position.index;
    // The trailing side of the last counted character: its own glyph, not
    // the glyph after it.
    position.side = -1;
  }
  // The buffer's mapping takes text positions, so the box's first character is added back to the
  // local index.
  const GlyphPosition g =
      buffer.Mapping()->InputToOutput(position.index + box.GetFirstCharacterIndex(), position.side, start);
  const std::int32_t d = g.index;
  if (d < 0 || d >= buffer.GlyphCount()) return;
  TextModelIterator at = *box.GetPosition();
  at.SetPosition(start);
  StyleRunCursor cursor(at, const_cast<GlyphRunBuffer&>(buffer).StylesOfGlyph(d));
  if (!cursor.IsValid() || !AlongTheLine(cursor)) return;
  box.AddSideBearingHang(cursor, cursor.GetFont(), buffer.Glyphs()[d], atEnd);
}

}  // namespace

void ParagraphBox::ComputeStartHang() { SideBearingFromStrike(*this, false); }
void ParagraphBox::ComputeEndHang() { SideBearingFromStrike(*this, true); }
void ParagraphBox::ComputeStartHang(const GlyphRunBuffer& glyphBuffer, std::int32_t start) {
  SideBearingFromBuffer(*this, glyphBuffer, start, false);
}
void ParagraphBox::ComputeEndHang(const GlyphRunBuffer& glyphBuffer, std::int32_t start) {
  SideBearingFromBuffer(*this, glyphBuffer, start, true);
}

// How far the line's first box moves for its start hang; 0 for no box or no hang. The qualified
// call takes ParagraphBox's own GetStartHang, even if a derived box overrides it.
Real StartHangShift(const ParagraphBox* first) {
  if (first == nullptr || !(first->ParagraphBox::GetStartHang() > kRealTolerance)) return 0;
  return first->StartHangWidth(first->GetStartHang());
}

}  // namespace TXK

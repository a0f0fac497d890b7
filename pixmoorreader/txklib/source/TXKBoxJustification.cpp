// A paragraph box's moji-kumi spacing: the aki of each character read from
// the paragraph's table (paragraph and line edges, pairs, inline groups,
// tsume), what it adds up to for the composer, the capacity the
// full-justification pass reads, and the box's share of a justified line
// written into the glyph adjustments.
#include <algorithm>
#include <cmath>

#include "TXKCharacters.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKGlyphStrike.h"
#include "TXKMojiKumi.h"
#include "TXKParagraphBox.h"
#include "TXKStyleRunCursor.h"

namespace TXK {

namespace {

// The bound is inclusive and covers both signs. ApplyJustification stops on it, so a rounding
// residue of the share is not spread over further characters.
bool Near0(Real v) { return std::fabs(v) <= kRealTolerance; }

// An aki of -1 leaves the side to the table.
bool FromTable(Real aki) { return std::fabs(aki + 1) <= kRealTolerance; }

// For these blanks ComputeCharacterAki skips the tsume scaling, so their table aki keeps its full
// size.
bool IsTsumeExempt(unsigned short c) {
  switch (c) {
    case 0x0009:
    case 0x0020:
    case 0x00A0:
    case 0x2002:
    case 0x2003:
    case 0x2009:
    case 0x200A:
    case 0x3000: return true;
    default: return false;
  }
}

// What the table lookups need of one character: its em size and direction
// flag, from the style run of the glyph strike that holds it.
struct CharacterFont {
  // While this is false, em and flag are only defaults, and callers must not look anything up with
  // them.
  bool found = false;
  Real em = 0;
  bool flag = false;
};

// StrikeStyleRun takes an offset within the box: with a first character index of 120, position 123
// is asked for as 3.
CharacterFont FontOf(const ParagraphBox& box, std::int32_t position) {
  CharacterFont out;
  StyleRunCursor cursor;
  if (!box.StrikeStyleRun(position - box.GetFirstCharacterIndex(), cursor)) return out;
  out.found = true;
  out.em = cursor.GetFontMetrics().ScaledSize()[0];
  out.flag = !box.layoutFlag && ParagraphBox::IsNotCrossStream(cursor.GetBaselineDirection());
  return out;
}

// Scaling all three values also scales the room between them: desired 4 and maximum 8 at factor
// 0.5 become 2 and 4, so the stretch falls from 4 to 2. The level in p is untouched.
void ScaleSide(MojiKumiSideData& side, Real factor) {
  side.desired *= factor;
  side.minimum *= factor;
  side.maximum *= factor;
}

// Level -1 takes in every side; any other level takes only the sides whose p equals it.
bool Counts(const MojiKumiSideData& side, std::int32_t level) { return level == -1 || side.p == level; }

// Adds to the front (and/or back) fixed amount of the glyph that shows the
// character, through the buffer's mapping.
void AddToGlyph(GlyphRunBuffer& buffer, std::int32_t firstIndex, std::int32_t character, Real front, Real back) {
  // Without this return an empty run would give the clamp below an upper bound of -1, under its
  // lower bound.
  const std::int32_t length = buffer.SecondRun().TotalLength();
  if (length <= 0) return;
  const GlyphPosition g = buffer.Mapping()->InputToOutput(character, 1, firstIndex);
  const std::int32_t glyph = std::clamp(g.index, 0, length - 1);
  // The amounts are added to what the glyph already has, because one glyph can receive shares from
  // its own character and from both neighbours.
  GlyphAdjustments adjustments = buffer.AdjustmentsAt(glyph);
  adjustments.frontFixed += front;
  adjustments.backFixed += back;
  buffer.ReplaceAdjustmentsAt(glyph, adjustments);
}

}  // namespace

// Works out the two sides independently, then scales both for tsume. A side that no rule reaches
// keeps its default value. The two flags tell ApplyJustification to write an amount on the
// neighbouring character's glyph instead of this one's.
void ParagraphBox::ComputeCharacterAki(const TextModelIterator& iterator, bool isLineStart, bool isLineEnd,
                                       MojiKumiData& aki, std::int32_t mode, bool& beforeToPrevious,
                                       bool& afterToNext) const {
  beforeToPrevious = false;
  afterToNext = false;
  aki = MojiKumiData();
  // A prefix, or a nonzero boxKind below, selects the edge lookups whatever the caller passed.
  const bool lineStart = isLineStart || prefix.Get() != nullptr;
  const bool lineEnd = isLineEnd || boxKind != 0;
  TextModelIterator here = iterator;
  if (!here.GetModel()) return;
  const std::int32_t c = here.Position();
  // True only for the last character before the trailing ones: with end 20 and TrailingLength 2
  // that is position 17. Its after side is then left out below.
  const bool hangsAtEnd = lineEnd && GetEndHang() > kRealTolerance && end - TrailingLength == c + 1;

  const ExclusiveRange<std::int32_t> paragraph = here.ParagraphBounds();
  // The paragraph's final position gets no aki, and the one before it is treated as a line end: in
  // [0, 10), position 9 returns early and position 8 takes the line-end value.
  const std::int32_t last = paragraph.end - 1;
  const ConstAutoResource<MojiKumiTable> tableHandle = StyleRunCursor::GetMojiKumiTable(here);
  if (!tableHandle.IsSet() || c >= last) return;
  const MojiKumiTable& table = *tableHandle.Get();
  // A character that no glyph strike shows has no font to size its aki.
  const CharacterFont own = FontOf(*this, c);
  if (!own.found) return;
  StyleRunCursor style(here, nullptr);
  if (!style.GetStyleSheet().IsSet()) return;
  Real leftAki = -1, rightAki = -1, tsume = 0;
  style.GetLeftAki(leftAki);
  style.GetRightAki(rightAki);
  style.GetTsume(tsume);

  // Moves a copy, so that here stays on c for the boundary tests below.
  const auto text = [&](std::int32_t position) {
    TextModelIterator at = here;
    at.SetPosition(position);
    return at.GetCharacter();
  };
  const unsigned short code = text(c);
  const std::int32_t boundaryFlags = 0x100 | (layoutFlag ? 1 : 0);
  const auto inGroup = [&](TextModelIterator& at) { return at.IsWariChuOrCross(layoutFlag); };

  if (FromTable(leftAki)) {
    // Tested before the line start, so a character that is both takes the paragraph's value.
    if (c == paragraph.start) {
      aki.a = table.GetParagraphStartBefore(code, own.em, own.flag, 0);
    } else if (lineStart) {
      aki.a = table.GetLineStartBefore(code, own.em, own.flag, 0);
    } else {
      TextModelIterator before = here;
      before.SetPosition(c - 1);
      // When this test holds but both characters are in a group, or neither is, no branch assigns
      // and the side keeps its default; the pair lookup is not tried.
      if (here.TestAtWithOption(before, boundaryFlags)) {
        const bool previousInGroup = inGroup(before);
        const bool ownInGroup = inGroup(here);
        if (previousInGroup && !ownInGroup) {
          aki.a = table.GetGenericBefore(code, own.em, own.flag, 0);
        } else if (ownInGroup && !previousInGroup) {
          aki.a = table.GetGenericAfter(code, own.em, own.flag, 0);
          beforeToPrevious = true;
        }
      } else if (c - 1 >= GetFirstCharacterIndex()) {
        const CharacterFont previous = FontOf(*this, c - 1);
        if (previous.found)
          aki.a = table.GetMojiKumiData(text(c - 1), code, previous.em, own.em, previous.flag, own.flag, 0, 0).a;
      }
    }
  }

  if (!hangsAtEnd && FromTable(rightAki)) {
    if (lineEnd || c + 1 == last) {
      aki.b = table.GetLineEndAfter(code, own.em, own.flag, 0);
    } else {
      TextModelIterator after = here;
      after.SetPosition(c + 1);
      if (here.TestAtWithOption(after, boundaryFlags)) {
        const bool nextInGroup = inGroup(after);
        const bool ownInGroup = inGroup(here);
        if (nextInGroup && !ownInGroup) {
          aki.b = table.GetGenericAfter(code, own.em, own.flag, 0);
        } else if (ownInGroup && !nextInGroup) {
          aki.b = table.GetGenericBefore(code, own.em, own.flag, 0);
          afterToNext = true;
        }
      } else {
        const CharacterFont next = FontOf(*this, c + 1);
        // Only the b side of the pair is taken here; the a side is taken when the next character
        // is computed, so neither is counted twice.
        if (next.found) aki.b = table.GetMojiKumiData(code, text(c + 1), own.em, next.em, own.flag, next.flag, 0, 0).b;
      }
    }
  }

  // Mode 0 leaves tsume out, and both ApplyJustification and GetJustificationCapacity pass it, so
  // the shares match the capacity. With another mode, a tsume of 0.25 turns a desired 4 into 3.
  if (!Near0(tsume) && mode != 0 && !IsTsumeExempt(code)) {
    GlyphInfo glyph;
    ConstAutoResource<VirtualFont> font;
    QueryStrikeAt(glyph, font, c - GetFirstCharacterIndex());
    if (glyph.valid) {
      ScaleSide(aki.a, 1 - tsume);
      ScaleSide(aki.b, 1 - tsume);
    }
  }
}

void ParagraphBox::GetJustificationRange(JustificationRange& out, bool isLineStart, bool isLineEnd, std::int32_t mode,
                                         std::int32_t level) const {
  out = JustificationRange();
  if (!HasMojiKumiTable()) return;
  // The last character counted, inclusive; trailing characters add nothing to the sums.
  const std::int32_t w = end - TrailingLength - 1;
  TextModelIterator at = Position;
  const std::int32_t length = at.TextLength();
  for (std::int32_t p = start; p <= w && p < length;) {
    at.SetPosition(p);
    // At least one character is taken per pass, so the loop advances even if the boundary found is
    // not past p.
    const std::int32_t runEnd = std::max(at.NextRunBoundary(1), p + 1);
    for (std::int32_t c = p; c < runEnd && c <= w; ++c) {
      at.SetPosition(c);
      MojiKumiData aki;
      bool beforeToPrevious = false, afterToNext = false;
      ComputeCharacterAki(at, isLineStart && c == start, isLineEnd && c == w, aki, mode, beforeToPrevious, afterToNext);
      for (const MojiKumiSideData* side : {&aki.a, &aki.b}) {
        if (!Counts(*side, level)) continue;
        out.natural += side->desired;
        out.minimum += side->minimum;
        out.maximum += side->maximum;
      }
    }
    p = runEnd;
  }
}

// Spends the amount from left to right, each side taking ratio times its own capacity, until
// nothing is left. An amount still unspent at the end of the box is not reported to the caller.
void ParagraphBox::ApplyJustification(GlyphRunBuffer& glyphBuffer, std::int32_t firstIndex, Real amount, Real ratio,
                                      bool isFirst, bool isLast, std::int32_t level) const {
  if (Near0(amount) || !HasMojiKumiTable()) return;
  Real remaining = amount;
  TextModelIterator at = Position;
  const std::int32_t length = std::min(end, at.TextLength());
  for (std::int32_t p = start; p < length && !Near0(remaining);) {
    at.SetPosition(p);
    const std::int32_t runEnd = std::max(at.NextRunBoundary(1), p + 1);
    // Evaluated once per run (see the README).
    const bool runAtLineEnd = isLast && p == end - 1;
    for (std::int32_t c = p; c < runEnd && c < length && !Near0(remaining); ++c) {
      at.SetPosition(c);
      const bool first = isFirst && c == start;
      MojiKumiData aki;
      bool beforeToPrevious = false, afterToNext = false;
      ComputeCharacterAki(at, first, runAtLineEnd, aki, 0, beforeToPrevious, afterToNext);
      // The character before the box's first one belongs to no glyph position of this box's text,
      // so the amount stays in front of the first character.
      if (first) beforeToPrevious = false;
      if (isLast) afterToNext = false;
      const auto capacity = [&](const MojiKumiSideData& side) -> Real {
        if (!Counts(side, level)) return 0;
        // The loop condition rules out a remainder near zero, so the other case is a negative one.
        // The capacity is then normally negative too, and the shares narrow the line.
        return remaining > kRealTolerance ? side.maximum - side.desired : side.minimum - side.desired;
      };
      Real a = ratio * capacity(aki.a);
      Real b = ratio * capacity(aki.b);
      const Real total = std::fabs(a) + std::fabs(b);
      // Caps the two shares at what is left, keeping their proportion: with 1 remaining, shares of
      // 1.5 and 0.5 become 0.75 and 0.25. The total exceeds the tolerance here, so the division is
      // never by zero.
      if (total - std::fabs(remaining) > kRealTolerance) {
        const Real scale = std::fabs(remaining) / total;
        a *= scale;
        b *= scale;
      }
      if (Near0(a) && Near0(b)) continue;
      // The before amount goes in once, in front of the character (or after
      // the previous one): written on both sides it would widen the line by
      // twice what is taken off the share.
      if (beforeToPrevious)
        AddToGlyph(glyphBuffer, firstIndex, c - 1, 0, a);
      else
        AddToGlyph(glyphBuffer, firstIndex, c, a, 0);
      if (afterToNext)
        AddToGlyph(glyphBuffer, firstIndex, c + 1, b, 0);
      else
        AddToGlyph(glyphBuffer, firstIndex, c, 0, b);
      // Shares carry the sign of the remainder, so subtracting them brings it towards zero when
      // stretching and when shrinking.
      remaining -= a + b;
    }
    p = runEnd;
  }
}

// Both results are signed differences from the natural sum: natural 10, minimum 8 and maximum 13
// give a shrink of -2 and a stretch of 3.
JustificationCapacity ParagraphBox::GetJustificationCapacity(bool isFirst, bool isLast, std::int32_t level) const {
  JustificationRange range;
  GetJustificationRange(range, isFirst, isLast, 0, level);
  JustificationCapacity out;
  out.shrink = range.minimum - range.natural;
  out.stretch = range.maximum - range.natural;
  return out;
}

}  // namespace TXK

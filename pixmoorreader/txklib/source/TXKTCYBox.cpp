// The tate-chu-yoko box: its group end, its one-em measure along the line,
// its aki against the line edges and its neighbour, its share of a
// justified line and the turned group strike it makes of its glyphs.
#include "TXKTCYBox.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "TXKGlyphRunBuffer.h"
#include "TXKGlyphStrikeEmission.h"
#include "TXKStyleRunCursor.h"
#include "TXKTextModel.h"

namespace TXK {

namespace {

bool Near0(Real v) { return std::fabs(v) <= kRealTolerance; }

// The group strike of a TCY group searches its children as a sub-line does.
constexpr std::int32_t kGroupKind = 1;

bool Counts(const MojiKumiSideData& side, std::int32_t level) { return level == -1 || side.p == level; }

void AddSide(JustificationRange& out, const MojiKumiSideData& side) {
  out.natural += side.desired;
  out.minimum += side.minimum;
  out.maximum += side.maximum;
}

// The moji-kumi table of the paragraph at the box start.
ConstAutoResource<MojiKumiTable> TableAt(const TextModelIterator& position, std::int32_t start) {
  TextModelIterator at = position;
  if (!at.GetModel()) return ConstAutoResource<MojiKumiTable>();
  at.SetPosition(std::clamp(start, 0, at.TextLength()));
  return StyleRunCursor::GetMojiKumiTable(at);
}

// The spacing words of a justification range into a raw-widths record.
void TakeSpacing(ComposerRawWidths& record, const JustificationRange& spacing) {
  record.m[3] = spacing.natural;
  record.m[4] = spacing.minimum;
  record.m[5] = spacing.maximum;
  record.flag = spacing.valid;
  record.subtracted = spacing.extra;
}

}  // namespace

TCYBox::TCYBox(bool layout, DocumentContext* documentContext, StoryContext* storyContext,
               const AutoPtr<HyphenationParameters>& settings, std::int32_t upDown, std::int32_t leftRight)
    : ParagraphBox(layout, documentContext, storyContext, settings),
      UpDownAdjustment(upDown),
      LeftRightAdjustment(leftRight) {
  tcy = true;
}

// ---- T1: the group's end --------------------------------------------------------------

std::int32_t TCYBox::FindGroupEnd(const TextRange& range, const TextModelIterator& iterator) const {
  TextModelIterator at = iterator;
  if (!at.GetModel()) return range.start;
  const std::int32_t limit = std::min(range.end, at.TextLength());
  std::int32_t p = range.start;
  while (p < limit) {
    at.SetPosition(p);
    if (TextModel::BaselineDirection(at.StyleData(), at.ParagraphData()) != 3) break;
    ++p;
  }
  return std::min(range.end, p);
}

std::int32_t TCYBox::BuildContents(std::int32_t boxStart, const BoxEndRange& range, TextModelIterator& iterator,
                                   const InputOutputMapping*, ComposerBox*, bool, std::int32_t) {
  const std::int32_t groupEnd = FindGroupEnd(TextRange{boxStart, range.limit, false}, iterator);
  SetRange(TextRange{boxStart, groupEnd, false}, false);
  return groupEnd;
}

// ---- T2: the group's extents ----------------------------------------------------------

void TCYBox::MeasureGlyphExtents(Real& height, Real& ascent) const {
  height = 0;
  ascent = 0;
  const BoxGlyphRange glyphs = GetGlyphRange(GetRange(), false);
  // The glyph strikes of a group share their fonts character by character,
  // so walking the characters visits every strike's metrics.
  for (std::int32_t i = glyphs.start.index; i < glyphs.end.index; ++i) {
    StyleRunCursor cursor;
    if (!StrikeStyleRun(i, cursor)) continue;
    const FontGroupInfo::Box box = cursor.GetFontMetrics().BoxA();
    height = std::max(height, box[1] - box[0]);
    ascent = std::max(ascent, -box[0]);
  }
}

void TCYBox::GetNaturalWidth(Real& width, bool, bool) {
  Real ascent = 0;
  MeasureGlyphExtents(width, ascent);
}

// ---- T3: one em along the line --------------------------------------------------------

void TCYBox::ComputeMeasures(ComposerLineMetrics& metrics, ComposerRawWidths* alone, ComposerRawWidths* startWidths,
                             ComposerRawWidths* middle, ComposerRawWidths* endWidths, ComposerRawWidths* hungEnd) {
  Real emExtent = 0, emExtentWithLast = 0, lastSize = 0;
  ComputeLineMetrics(metrics, emExtent, emExtentWithLast, lastSize, 0);
  Real advance = 0;
  StyleRunCursor cursor;
  if (StrikeStyleRun(start - GetFirstCharacterIndex(), cursor)) {
    const std::array<Real, 2> em = cursor.GetFontMetrics().ScaledSize();
    advance = layoutFlag ? em[1] : em[0];
  }
  ComposerRawWidths base;
  base.m[0] = advance;
  base.m[1] = 0;
  base.m[2] = lastSize;
  base.flag = true;
  base.subtracted = 0;
  const auto withSpacing = [&](ComposerRawWidths* record, bool isLineStart, bool isLineEnd) {
    if (!record) return;
    *record = base;
    JustificationRange spacing;
    GetJustificationRange(spacing, isLineStart, isLineEnd, 0, -1);
    TakeSpacing(*record, spacing);
  };
  withSpacing(alone, true, true);
  withSpacing(startWidths, true, false);
  if (middle) *middle = base;
  withSpacing(endWidths, false, true);
  if (hungEnd) hungEnd->Clear();
}

// ---- T4: moji-kumi spacing of the group -----------------------------------------------

bool TCYBox::StartsParagraph() const {
  TextModelIterator at = Position;
  if (!at.GetModel()) return false;
  at.SetPosition(std::clamp(start, 0, at.TextLength()));
  return at.ParagraphBounds().start == start;
}

Real TCYBox::VerticalEmAt(std::int32_t localIndex) const {
  StyleRunCursor cursor;
  if (!StrikeStyleRun(localIndex, cursor)) return 0;
  return cursor.GetFontMetrics().ScaledSize(true)[1];
}

MojiKumiSideData TCYBox::GetSideAki(bool isStart) const {
  const ConstAutoResource<MojiKumiTable> table = TableAt(Position, start);
  if (!table.IsSet()) return MojiKumiSideData();
  const std::int32_t first = GetFirstCharacterIndex();
  if (isStart) {
    const Real em = VerticalEmAt(start - first);
    return StartsParagraph() ? table.Get()->GetParagraphStartEdge(em) : table.Get()->GetLineStartEdge(em);
  }
  const Real em = VerticalEmAt(std::max(start, end - 1) - first);
  return table.Get()->GetLineEndEdge(em);
}

MojiKumiData TCYBox::GetGroupMojiKumi() const {
  const ConstAutoResource<MojiKumiTable> table = TableAt(Position, start);
  if (!table.IsSet()) return MojiKumiData();
  TextModelIterator at = Position;
  const std::int32_t length = at.TextLength();
  unsigned short next = 0;
  if (end < length) {
    at.SetPosition(end);
    next = at.GetCharacter();
  }
  const std::int32_t first = GetFirstCharacterIndex();
  // The character after the group has its own font when the line shows it;
  // else the group's last glyph stands in for it.
  StyleRunCursor own, after;
  const bool hasOwn = StrikeStyleRun(start - first, own);
  bool hasAfter = StrikeStyleRun(end - first, after);
  if (!hasAfter) hasAfter = StrikeStyleRun(std::max(start, end - 1) - first, after);
  const auto em = [](StyleRunCursor& cursor, bool found) {
    return found ? cursor.GetFontMetrics().ScaledSize(true)[1] : Real(0);
  };
  const auto flag = [&](StyleRunCursor& cursor, bool found) {
    return found && !layoutFlag && IsNotCrossStream(cursor.GetBaselineDirection());
  };
  // The group counts as set across the stream: its direction flag is clear.
  return table.Get()->GetMojiKumiData(0x5100, next, em(own, hasOwn), em(after, hasAfter), false, flag(after, hasAfter),
                                      0, 0);
}

void TCYBox::GetJustificationRange(JustificationRange& out, bool isLineStart, bool isLineEnd, std::int32_t,
                                   std::int32_t level) const {
  out = JustificationRange();
  if (!HasMojiKumiTable()) return;
  const bool paragraphStart = StartsParagraph();
  if (isLineStart || paragraphStart) {
    const MojiKumiSideData side = GetSideAki(true);
    if (Counts(side, level)) AddSide(out, side);
  }
  if (isLineEnd) {
    const MojiKumiSideData side = GetSideAki(false);
    if (Counts(side, level)) AddSide(out, side);
  }
  if (!isLineStart && !paragraphStart && !isLineEnd) {
    const MojiKumiData pair = GetGroupMojiKumi();
    for (const MojiKumiSideData* side : {&pair.b, &pair.a})
      if (Counts(*side, level)) AddSide(out, *side);
  }
}

// ---- T6: the group's share of a justified line ----------------------------------------

void TCYBox::ApplyJustification(GlyphRunBuffer&, std::int32_t, Real amount, Real ratio, bool isFirst, bool isLast,
                                std::int32_t level) const {
  if (Near0(amount)) return;
  // The room of the sides that count for the level, in the direction the
  // line moves.
  const auto room = [&](std::initializer_list<MojiKumiSideData> sides) {
    Real desired = 0, minimum = 0, maximum = 0;
    for (const MojiKumiSideData& side : sides) {
      if (!Counts(side, level)) continue;
      desired += side.desired;
      minimum += side.minimum;
      maximum += side.maximum;
    }
    return amount > kRealTolerance ? maximum - desired : minimum - desired;
  };
  const auto setFrom = [&](Real& aki, Real range) {
    if (!Near0(range)) aki = ratio * range;
  };
  if (isFirst) setFrom(StartAki, room({GetSideAki(true)}));
  if (isLast) setFrom(EndAki, room({GetSideAki(false)}));
  if (!isFirst && !isLast) {
    const MojiKumiData pair = GetGroupMojiKumi();
    setFrom(StartAki, room({pair.b, pair.a}));
  }
}

// ---- T5: the group's own strike -------------------------------------------------------

void TCYBox::EmitOwnGlyphs(VirtualStrike& parentStrike, const GlyphRunBuffer& glyphBuffer, const TextRange& characters,
                           const TextModelIterator& iterator, bool isFirst, bool isLast) {
  // The segment sets its children's cursors once it is placed.
  EmitGroup(parentStrike, StrikeCursor{}, glyphBuffer, characters.start, characters.end, iterator, isFirst, isLast);
}

void TCYBox::EmitGroup(VirtualStrike& parent, const StrikeCursor& parentCursor, const GlyphRunBuffer& glyphBuffer,
                       std::int32_t characterStart, std::int32_t characterEnd, const TextModelIterator& iterator,
                       bool isFirst, bool isLast) {
  if (isFirst) StartAki += GetSideAki(true).desired;
  if (isLast) EndAki += GetSideAki(false).desired;
  if (!isFirst && !isLast) StartAki += GetGroupMojiKumi().b.desired;

  Real height = 0, ascent = 0;
  MeasureGlyphExtents(height, ascent);
  const Rectangle<Real>& receiving = parent.Bounds();
  const Real middle = (receiving.top + receiving.bottom) / 2;
  const Real width = MeasureRange(GetRange(), 0, false, false);
  Real lastRight = 0;
  StrikeList& children = parent.Children();
  if (children.First() != children.Sentinel()) {
    const AutoPtr<VirtualStrike>& last = StrikeList::Value(children.Last());
    if (last) lastRight = last->BoundsInParent().right;
  }
  const Real upDown = static_cast<Real>(UpDownAdjustment);
  const Real leftRight = static_cast<Real>(LeftRightAdjustment);
  const Point<Real> origin{lastRight + ascent - upDown + StartAki, width / 2 + middle - leftRight};
  Rectangle<Real> bounds;
  bounds.top = upDown - ascent;
  bounds.bottom = upDown + height + EndAki + JustificationExtra - ascent;
  bounds.left = leftRight;
  bounds.right = width + leftRight;

  children.Append(
      AutoPtr<VirtualStrike>(new GroupGlyphStrike(parentCursor, TransformInParent(origin, -90), bounds, kGroupKind)));
  VirtualStrike& group = *StrikeList::Value(children.Last());
  const StrikeCursor groupCursor{&children, children.Last(), 0};

  ComposerLineMetrics metrics;
  Real emExtent = 0, emExtentWithLast = 0, lastSize = 0;
  ComputeLineMetrics(metrics, emExtent, emExtentWithLast, lastSize, 0);
  // The selection extent of the group's glyphs is the box's ascent (as a
  // top) and descent. A group never holds its paragraph's break, so none
  // of its strikes ends in a return.
  BuildGlyphStrikes(group, groupCursor, glyphBuffer, characterStart, characterEnd, iterator, PathTextLayout(),
                    -metrics[9], metrics[10], true, isFirst, false);
}

}  // namespace TXK

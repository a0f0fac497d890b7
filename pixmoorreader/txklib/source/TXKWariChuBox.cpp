/*
 * Sets a stretch of text as a note of several small sub-lines that stand inside one line of the
 * main text. The box keeps its own glyphs and cuts them into inner boxes, then widens a trial
 * measure until the composer needs no more sub-lines than wanted. The widest sub-line gives the
 * width reported to the outer line, and the box can be split into head and tail parts as break
 * candidates. Emission adds one outer group with a child group per sub-line and renders the glyphs
 * into those. Sub-lines and stretch values are worked out on first use and kept, so the range,
 * glyphs and inner boxes must be in place before anything asks for them.
 */
#include "TXKWariChuBox.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "TXKBoxStrikeReads.h"
#include "TXKCallbacks.h"
#include "TXKComposer.h"
#include "TXKGlyphRunFontRecord.h"
#include "TXKGlyphStrike.h"
#include "TXKGlyphStrikeEmission.h"
#include "TXKGroupGlyphStrike.h"
#include "TXKPathTextLayout.h"
#include "TXKStyleRunCursor.h"
#include "TXKVirtualFont.h"

namespace TXK {

namespace {

constexpr Real kTolerance = 0.005f;
// Below this depth a warichu cell still has room for a sub-line.
constexpr Real kCellDepth = 100000.0f;

// The style of the run at the iterator with its paragraph's default style,
// both held while they are read.
struct RunStyle {
  explicit RunStyle(TextModelIterator& at) : paragraph(at.GetParagraphSheet()), style(at.GetStyleSheet()) {}
  const StyleSheet::Features* Defaults() const {
    return paragraph.IsSet() ? &paragraph.Get()->GetDefaultStyle() : nullptr;
  }
  ConstAutoResource<ParagraphSheet> paragraph;
  ConstAutoResource<StyleSheet> style;
};

// Calls visit(style, defaults) for each style run of [from, to).
template <class Visit>
void ForEachStyleRun(const TextModelIterator& position, std::int32_t from, std::int32_t to, Visit visit) {
  if (!position.GetModel()) return;
  // Works on a copy, so the caller's iterator keeps its position.
  TextModelIterator at = position;
  const std::int32_t last = std::min(to, at.TextLength());
  for (std::int32_t p = std::max(from, 0); p < last;) {
    at.SetPosition(p);
    // The lower bound p + 1 makes the loop move on even if the boundary found is p itself. The
    // upper bound stops the last run at the range's end: with last 40, a run reaching 55 counts to
    // 40.
    const std::int32_t runEnd = std::clamp(at.NextRunBoundary(1), p + 1, last);
    const RunStyle run(at);
    if (run.style.IsSet()) visit(*run.style.Get(), run.Defaults());
    p = runEnd;
  }
}

ComposerRange RangeOf(const SpacingRecord& record) {
  return ComposerRange{record.range.minimum, record.range.maximum, true};
}

using boxstrike::CharacterOfGlyph;
using boxstrike::GlyphStrikeAt;
using boxstrike::StrikeCursorBase;
using boxstrike::WithinStrike;

// The place of the list's last child, for the cursors of its own children.
StrikeCursor LastChildCursor(StrikeList& list) { return StrikeCursor{&list, list.Last(), list.Size() - 1}; }

Real LastChildEnd(VirtualStrike& strike) {
  StrikeList& children = strike.Children();
  // An empty strike ends at 0, so a first child placed at this value starts at the strike's
  // origin.
  if (children.First() == children.Sentinel()) return 0;
  const AutoPtr<VirtualStrike>& last = StrikeList::Value(children.Last());
  return last ? last->BoundsInParent().right : 0;
}

// Glyph indices of a character range of the buffer.
std::pair<std::int32_t, std::int32_t> GlyphSpan(const GlyphRunBuffer& buffer, std::int32_t from, std::int32_t to) {
  const std::int32_t glyphs = buffer.GlyphCount();
  if (to <= from) return {0, 0};
  const std::pair<GlyphPosition, GlyphPosition> span = buffer.Mapping()->InputRangeToOutput(from, to, 0);
  // The start is clamped first and then serves as the lower bound for the end, so the span cannot
  // run backwards or leave the buffer.
  const std::int32_t g0 = std::clamp(span.first.Normalized(), 0, glyphs);
  return {g0, std::clamp(span.second.Normalized(), g0, glyphs)};
}

}  // namespace

// ---- the sub-line and the cell ----------------------------------------------------------

WariChuComposedSegment::WariChuComposedSegment(const ComposedSegment& line, Real scale) {
  // The width sum and RenderSubLine work with paragraph boxes, so other composer boxes in the line
  // are dropped here.
  for (std::int32_t i = 0; i < line.Length(); ++i)
    if (dynamic_cast<const ParagraphBox*>(line[i].Get())) boxes.Append(line[i]);
  // The scale acts on these three line metrics. The width below is summed from the boxes as they
  // report it, without the scale.
  baselineOffset = line.metrics[4] * scale;
  thickness = line.metrics[1] * scale;
  advance = line.metrics[0] * scale;
  const std::int32_t n = boxes.Length();
  for (std::int32_t i = 0; i < n; ++i) {
    Real w = 0;
    // The two flags tell a box that it opens or closes the sub-line. A single box gets both.
    Mutable(boxes[i])->GetNaturalWidth(w, i == 0, i == n - 1);
    width += w;
  }
}

TextRange WariChuComposedSegment::GetRange() const {
  // An empty segment answers 0 to 0, which is not a real place in the text, so callers test
  // IsEmpty before they use the start.
  if (boxes.Length() == 0) return TextRange{0, 0, false};
  return TextRange{boxes[0]->start, boxes[boxes.Length() - 1]->end, false};
}

void WariChuCell::LineRanges(CellRanges& ranges, const CellBand& band) const {
  ranges.RemoveAll();
  // Offers one full-width range for any band above the depth limit, so height does not restrict
  // the sub-lines and the trial width alone decides the breaks.
  if (band.top < kCellDepth - kTolerance) ranges.Append(CellRange{0, width_, true});
}

AutoPtr<ParagraphBox> MakeWariChuBox(const WariChuSettings& settings, bool layout, DocumentContext* documentContext,
                                     StoryContext* storyContext,
                                     const AutoPtr<HyphenationParameters>& compositionSettings) {
  return AutoPtr<ParagraphBox>(
      new WariChuParagraphBox(settings, layout, documentContext, storyContext, compositionSettings));
}

// ---- construction -------------------------------------------------------------------------

WariChuParagraphBox::WariChuParagraphBox(const WariChuSettings& settings, bool layout, DocumentContext* documentContext,
                                         StoryContext* storyContext,
                                         const AutoPtr<HyphenationParameters>& compositionSettings)
    : ParagraphBox(layout, documentContext, storyContext, compositionSettings),
      settings(settings),
      glyphBuffer(new GlyphRunBuffer()) {
  // Inside the base constructor the call cannot reach this class's SetRange, so the range is set
  // again here.
  SetRange(GetRange(), true);
}

WariChuParagraphBox::WariChuParagraphBox(const WariChuParagraphBox& source, const TextRange& part, Real penalty,
                                         const AutoPtr<ComposerBox>& prefixBox)
    : ParagraphBox(source, part, prefixBox, 0), settings(source.settings), glyphBuffer(new GlyphRunBuffer()) {
  // The penalty can be raised but not lowered by the split.
  if (penalty > breakPenalty) breakPenalty = penalty;
  // The split constructor set the range with the paragraph box's rule.
  SetRange(GetRange(), true);
  // The part counts from the start of the source. For a source of characters 100 to 120 split at
  // 8, the tail has part 8 to 20 and copies 12 characters from offset 8.
  source.glyphBuffer->CopyRange(part.start, part.end - part.start, part.flag, *glyphBuffer);
  glyphBufferValid = true;
  // Filling reads the range, the glyph buffer and its valid flag, so those must be set first. The
  // penalty step then needs the filled list.
  FillBoxList();
  InheritLastBreakPenalty();
}

WariChuParagraphBox::~WariChuParagraphBox() = default;

// The flag handed in is ignored: a range set through this class goes to the base with true.
void WariChuParagraphBox::SetRange(const TextRange& range, bool) { ParagraphBox::SetRange(range, true); }

// Walks whole style runs from the iterator's position and stops at the first one that has no
// warichu or asks for another line count. Without a model the result is the starting position,
// which means an empty run.
std::int32_t WariChuParagraphBox::FindWariChuRunEnd(const BoxEndRange& range, const TextModelIterator& iterator) const {
  const std::int32_t from = iterator.Position();
  if (!iterator.GetModel()) return from;
  TextModelIterator at = iterator;
  std::int32_t p = from;
  while (p < range.limit && p < at.TextLength()) {
    at.SetPosition(p);
    const RunStyle run(at);
    if (!run.style.IsSet()) break;
    const StyleSheet& style = *run.style.Get();
    if (!style.GetEnableWariChu(run.Defaults()) || style.GetWariChuLineCount(run.Defaults()) != settings.lineCount)
      break;
    const std::int32_t next = at.NextRunBoundary(0);
    // A boundary that does not lie ahead would keep the loop in place for ever.
    if (next <= p) break;
    p = next;
  }
  // The last run may reach past the limit. With a limit of 40 and runs ending at 30 and 55, p is
  // 55 and the result is 40.
  return std::min(p, range.limit);
}

std::int32_t WariChuParagraphBox::BuildContents(std::int32_t boxStart, const BoxEndRange& range,
                                                TextModelIterator& iterator, const InputOutputMapping*, ComposerBox*,
                                                bool, std::int32_t) {
  const std::int32_t found = FindWariChuRunEnd(range, iterator);
  // The range comes first, since the inner boxes are cut from start and end. The old glyphs are
  // dropped before new ones are copied, so a rebuild does not mix the two.
  SetRange(TextRange{boxStart, found, false}, true);
  glyphBuffer.reset(new GlyphRunBuffer());
  glyphBufferValid = false;
  // Set while Build is running. Otherwise the own buffer stays empty and marked invalid, and
  // FillBoxList passes no glyphs.
  if (pendingBuffer_) {
    // The paragraph buffer counts from its origin: with origin 100, a box starting at 130 copies
    // from offset 30.
    pendingBuffer_->CopyRange(boxStart - pendingOrigin_, found - boxStart, false, *glyphBuffer);
    glyphBufferValid = true;
  }
  FillBoxList();
  InheritLastBreakPenalty();
  return found;
}

std::int32_t WariChuParagraphBox::Build(std::int32_t boxStart, const BoxEndRange& range, TextModelIterator& iterator,
                                        const GlyphRunBuffer& paragraphBuffer, std::int32_t origin,
                                        ComposerBox* previousBox) {
  // The base Build is handed just the mapping, so the glyphs travel to BuildContents through these
  // two members.
  pendingBuffer_ = &paragraphBuffer;
  pendingOrigin_ = origin;
  // Clears the pointer on every way out, exceptions included, so that it does not outlive the
  // caller's buffer.
  struct Reset {
    const GlyphRunBuffer*& buffer;
    ~Reset() { buffer = nullptr; }
  } reset{pendingBuffer_};
  return ParagraphBox::Build(boxStart, range, iterator, paragraphBuffer.Mapping(), previousBox, false, origin);
}

// The inner boxes are cut as a paragraph's are, over the own glyphs; no
// warichu inside a warichu.
void WariChuParagraphBox::FillBoxList() {
  if (!Position.GetModel()) {
    boxList.Clear();
    return;
  }
  TextModelIterator from = Position;
  from.SetPosition(start);
  TextModelIterator to = Position;
  to.SetPosition(end);
  boxList.Update(TextModelRange(from, to), documentContext, storyContext,
                 glyphBufferValid ? glyphBuffer.get() : nullptr, start, end, true, layoutFlag, false, false, start);
}

void WariChuParagraphBox::InheritLastBreakPenalty() {
  Array<ConstAutoPtr<ParagraphBox>>& boxes = boxList.Boxes();
  if (boxes.Length() == 0) return;
  ParagraphBox* last = const_cast<ParagraphBox*>(boxes[boxes.Length() - 1].Get());
  // A break after the last inner box is a break after the whole note, so its penalty moves
  // outwards. With 0 on the note and 50 on the last box, the note gets 50 and the box 0. Clearing
  // it keeps the cost out of the sub-line composition.
  if (last->breakPenalty > breakPenalty) breakPenalty = last->breakPenalty;
  last->breakPenalty = 0;
}

// ---- the box's context and positions ---------------------------------------------------

void WariChuParagraphBox::ShiftPositions(std::int32_t delta) {
  // The inner boxes hold text positions of their own, so they must move by the same amount as the
  // outer box.
  ParagraphBox::ShiftPositions(delta);
  Array<ConstAutoPtr<ParagraphBox>>& boxes = boxList.Boxes();
  for (std::int32_t i = 0; i < boxes.Length(); ++i) const_cast<ParagraphBox*>(boxes[i].Get())->ShiftPositions(delta);
}

void WariChuParagraphBox::SetContext(DocumentContext* documentContext, StoryContext* storyContext, ParagraphBox*) {
  ParagraphBox::SetContext(documentContext, storyContext, nullptr);
  Array<ConstAutoPtr<ParagraphBox>>& boxes = boxList.Boxes();
  for (std::int32_t i = 0; i < boxes.Length(); ++i)
    const_cast<ParagraphBox*>(boxes[i].Get())->SetContext(documentContext, storyContext, nullptr);
}

void WariChuParagraphBox::AppendSegmentStarts(Array<std::int32_t>& starts) const {
  // Asking for the segments may compose them, hence the cast in a const method.
  const Array<WariChuComposedSegment>& lines = const_cast<WariChuParagraphBox*>(this)->GetSegments();
  for (std::int32_t i = 0; i < lines.Length(); ++i)
    if (!lines[i].IsEmpty()) starts.Append(lines[i].GetRange().start);
}

// ---- the style runs --------------------------------------------------------------------

Real WariChuParagraphBox::GetSubLineScale() const {
  // An assigned scale wins over an assigned size. The size is divided by the font size at the
  // start of the note: 6 in 12 point text gives 0.5. With neither, the sub-lines keep full size.
  const WariChuSubLineAmount& amount = settings.subLineAmount;
  if (amount.scale.assigned) return amount.scale.value;
  if (amount.size.assigned && Position.GetModel()) {
    TextModelIterator at = Position;
    at.SetPosition(start);
    const RunStyle run(at);
    if (run.style.IsSet()) {
      // Text of font size 0 gives no ratio: its sub-lines keep full size
      // rather than infinite metrics.
      const Real scale = amount.size.value / run.style.Get()->GetFontSize(run.Defaults());
      if (std::isfinite(scale)) return scale;
    }
  }
  return 1.0f;
}

Real WariChuParagraphBox::GetMinimumFontSize() const {
  // Zero stands for no size yet, so the first run's size replaces it: 12, 9 and 10 give 9. Without
  // any style run the result is 0, and ComposeSubLines then stops widening.
  Real minimum = 0;
  ForEachStyleRun(Position, start, end, [&](const StyleSheet& style, const StyleSheet::Features* defaults) {
    const Real size = style.GetFontSize(defaults);
    if (std::fabs(minimum) <= kTolerance)
      minimum = size;
    else
      minimum = std::min(minimum, size);
  });
  return minimum;
}

std::int32_t WariChuParagraphBox::ParagraphJustification() const {
  if (!Position.GetModel()) return 0;
  TextModelIterator at = Position;
  at.SetPosition(start);
  const ConstAutoResource<ParagraphSheet> sheet = at.GetParagraphSheet();
  return sheet.IsSet() ? sheet.Get()->GetJustification() : 0;
}

void WariChuParagraphBox::ComposerAlignments(std::int32_t justification, std::int32_t out[3]) {
  // One row per justification, 0 to 6, and one column per argument of SetAlignments. The
  // composer's codes 1 and 2 are the other way round from the justification's: 1 gives 2, 2, 2 and
  // 4 gives 3, 2, 2. Values outside the table give 0 throughout.
  static const std::int32_t table[7][3] = {{0, 0, 0}, {2, 2, 2}, {1, 1, 1}, {3, 0, 0}, {3, 2, 2}, {3, 1, 1}, {3, 3, 3}};
  for (std::int32_t i = 0; i < 3; ++i) out[i] = justification >= 0 && justification <= 6 ? table[justification][i] : 0;
}

std::int32_t WariChuParagraphBox::EffectiveJustification() const {
  // A setting of 7 means that the paragraph's own justification applies.
  return settings.justification == 7 ? ParagraphJustification() : settings.justification;
}

// ---- the width search ------------------------------------------------------------------

Real WariChuParagraphBox::GetTotalInnerWidth() const {
  const Array<ConstAutoPtr<ParagraphBox>>& boxes = boxList.Boxes();
  const std::int32_t n = boxes.Length();
  // The sum is the width of the whole note on a single sub-line, which ComposeSubLines uses as the
  // ceiling of its search.
  Real total = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    Real w = 0;
    const_cast<ParagraphBox*>(boxes[i].Get())->GetNaturalWidth(w, i == 0, i == n - 1);
    total += w;
  }
  return total;
}

Real WariChuParagraphBox::GetWidestInnerWidth() const {
  const Array<ConstAutoPtr<ParagraphBox>>& boxes = boxList.Boxes();
  const std::int32_t n = boxes.Length();
  Real widest = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    Real w = 0;
    const_cast<ParagraphBox*>(boxes[i].Get())->GetNaturalWidth(w, i == 0, i == n - 1);
    widest = std::max(widest, w);
  }
  return widest;
}

std::int32_t WariChuParagraphBox::WantedLineCount() const {
  const Array<ConstAutoPtr<ParagraphBox>>& boxes = boxList.Boxes();
  std::int32_t maxLines = 1;
  // The last box is left out because a break after it ends the note and adds no sub-line. Three
  // boxes with one permitted break between them allow two lines, even if the setting asks for
  // three.
  for (std::int32_t i = 0; i + 1 < boxes.Length(); ++i)
    if (boxes[i]->breakPenalty != kNeverBreak) ++maxLines;
  // A stored count of 0 or below still sets the text on one line.
  return std::max(1, std::min(settings.lineCount, maxLines));
}

const Array<WariChuComposedSegment>& WariChuParagraphBox::GetSegments() {
  if (!segmentsComposed) ComposeSubLines(segments);
  return segments;
}

void WariChuParagraphBox::ComposeSubLines(Array<WariChuComposedSegment>& out) {
  out.RemoveAll();
  // Set before the work, and also for an empty note, so an empty result is kept and not composed
  // again each time.
  segmentsComposed = true;
  const std::int32_t n = boxList.Boxes().Length();
  if (n == 0) return;
  const std::int32_t wanted = WantedLineCount();
  const Real total = GetTotalInnerWidth();
  // The search starts at an even share: a total of 120 over two lines gives 60. Neither divisor
  // can be 0, as the list is not empty and the wanted count is at least 1.
  Real width = total / static_cast<Real>(std::min(wanted, n));
  const Real widest = GetWidestInnerWidth();
  // A measure narrower than the widest inner box could not hold it, so with a widest box of 70 the
  // search starts at 70 and not 60.
  if (widest - width > kTolerance) width = widest;
  Array<ComposedSegment> lines(0, 8);
  for (;;) {
    ComposeAtWidth(lines, width, wanted);
    // Fewer lines than wanted: widening cannot add lines, so they stand.
    if (lines.Length() <= wanted) break;
    // A step that does not widen, or a width at which every box fits one
    // sub-line, ends the search with the last composition.
    const Real step = 0.25f * GetMinimumFontSize();
    // Both tests are written as negations so that a NaN ends the loop too.
    if (!(step > kTolerance) || !(width < total)) break;
    width += step;
  }
  BuildSegments(lines, out);
}

void WariChuParagraphBox::ComposeAtWidth(Array<ComposedSegment>& lines, Real width, std::int32_t wanted) {
  lines.RemoveAll();
  Composer composer;
  ComposerBoxList list(0, 8);
  boxList.CopyBoxesTo(list);
  composer.SetEndOfParagraphBox(list);

  const Fixed cellWidth = ToFixed(width);
  // The cell list keeps pointers into this vector. It gets its full size at once and must not grow
  // afterwards, and it has to live until both composition passes are done.
  std::vector<WariChuCell> cells(static_cast<std::size_t>(std::max(wanted, 1)), WariChuCell(cellWidth, layoutFlag));
  ComposerCellList cellList(0, 8);
  for (const WariChuCell& cell : cells) cellList.Append(&cell);
  composer.BeginItems(&cellList, 0, cellList.Length(), 0, true);

  composer.SetGlyphScalingSqueeze(0, 0, 1);
  composer.SetLetterSpacingSqueeze(0, 0, 1);
  composer.SetWordSpacingSqueeze(0, 0, 1);
  composer.SetIndents(0, 0, 0);
  composer.SetHyphenationLimits(1000, 0);

  // Declared outside the block so that the sheet stays held while the paragraph reference below is
  // used.
  ConstAutoResource<ParagraphSheet> sheet;
  if (Position.GetModel()) {
    TextModelIterator at = Position;
    at.SetPosition(start);
    sheet = at.GetParagraphSheet();
  }
  std::int32_t alignments[3];
  ComposerAlignments(EffectiveJustification(), alignments);
  composer.SetAlignments(alignments[0], alignments[1], alignments[2]);
  if (sheet.IsSet()) {
    const ParagraphSheet& paragraph = *sheet.Get();
    SpacingRecord glyph, letter, word;
    paragraph.GetEffectiveSpacing(glyph, letter, word);
    composer.SetSpacingTriples(RangeOf(glyph), RangeOf(letter), RangeOf(word));
    // Without a mojikumi table the text is composed by roman rules.
    composer.SetRomanComposition(!paragraph.GetMojiKumiTable().IsSet());
    composer.SetUsesKinsoku(paragraph.GetKinsoku().IsSet());
    composer.SetKinsokuRules(paragraph.GetKinsokuOrder(), paragraph.GetBurasagariType());
    composer.SetLeadingType(paragraph.GetLeadingType());
  }
  composer.SetMaximumLineCount(true, wanted);
  composer.SetLineCountWeight(0.01f);

  const ComposerLineAdjustments adjustments(1.0f, 0.0f, 1.0f);
  AlwaysContinueCallback progress;
  Real best = kNeverBreak;
  Real limit = kNeverBreak;
  composer.TakeBestBreaks(false, adjustments, lines, best, limit, progress);
  // The second pass gets twice the limit left by the first, so 50 becomes 100. Past the threshold
  // kNeverBreak is used instead, which keeps the doubling from overflowing.
  limit = limit > 8.5070587e37f ? kNeverBreak : limit * 2;
  composer.TakeBestBreaks(true, adjustments, lines, best, limit, progress);
}

void WariChuParagraphBox::BuildSegments(const Array<ComposedSegment>& lines, Array<WariChuComposedSegment>& out) const {
  const Real scale = GetSubLineScale();
  for (std::int32_t i = 0; i < lines.Length(); ++i) out.Append(WariChuComposedSegment(lines[i], scale));
}

// ---- break candidates ------------------------------------------------------------------

void WariChuParagraphBox::CollectChildBoxes(ComposerBoxList& list) {
  list.RemoveAll();
  // Both minimums are counted per sub-line, hence the factor. The 64-bit type keeps the product of
  // two 32-bit settings from overflowing.
  const std::int64_t before = static_cast<std::int64_t>(settings.widowAmount) * settings.lineCount;
  const std::int64_t after = static_cast<std::int64_t>(settings.orphanAmount) * settings.lineCount;
  const std::int32_t length = end - start;
  // With two sub-lines, a widow amount of 2 and an orphan amount of 3, the minimums are 4 and 6. A
  // note of 20 characters may then be split from offset 4 to offset 14, both included.
  const auto allowed = [&](std::int32_t offset) { return offset >= before && length - after >= offset; };
  const auto appendPart = [&](std::int32_t offset, Real headPenalty) {
    // Each candidate is a new pair of notes that together cover this one. The tail is what goes in
    // the list, and it carries the head as its prefix.
    const AutoPtr<ComposerBox> head(
        new WariChuParagraphBox(*this, TextRange{0, offset, false}, headPenalty, AutoPtr<ComposerBox>()));
    const AutoPtr<ComposerBox> tail(new WariChuParagraphBox(*this, TextRange{offset, length, false}, 0, head));
    list.Append(ConstAutoPtr<ComposerBox>(tail));
  };
  const Array<ConstAutoPtr<ParagraphBox>>& boxes = boxList.Boxes();
  for (std::int32_t i = 0; i < boxes.Length(); ++i) {
    ParagraphBox* inner = const_cast<ParagraphBox*>(boxes[i].Get());
    ComposerBoxList candidates(0, 8);
    // First come the breaks inside an inner box, found by asking that box for its own candidates.
    // Their starts are text positions, so the note's start is taken off.
    inner->CollectChildBoxes(candidates);
    for (std::int32_t c = 0; c < candidates.Length(); ++c) {
      const std::int32_t offset = candidates[c]->start - start;
      if (allowed(offset)) appendPart(offset, candidates[c]->prefix ? candidates[c]->prefix->breakPenalty : 0);
    }
    // Then comes the break after the inner box. The last box is skipped, since its end is the end
    // of the note and would leave an empty tail.
    if (i + 1 < boxes.Length() && inner->breakPenalty < kNeverBreak) {
      const std::int32_t offset = inner->end - start;
      // No penalty is handed over here: the head takes that of its own last inner box while it is
      // built.
      if (allowed(offset)) appendPart(offset, 0);
    }
  }
}

// ---- metrics ---------------------------------------------------------------------------

template <class Read>
Real WariChuParagraphBox::MaxOverRuns(Read read) const {
  // The maximum starts at 0, so negative readings are not returned, and a note without any font
  // gives 0.
  Real best = 0;
  const std::int32_t orientation = layoutFlag ? 0 : 1;
  ForEachStyleRun(Position, start, end, [&](const StyleSheet& style, const StyleSheet::Features* defaults) {
    const ConstAutoResource<VirtualFont> font = style.GetFont(defaults);
    // A run without a font is passed over and the others still count.
    if (!font.IsSet()) return;
    FontGroupInfo metrics;
    font.Get()->GetFontMetrics(metrics, orientation, style.GetFontSize(defaults), 1.0f, 1.0f);
    best = std::max(best, read(metrics));
  });
  return best;
}

Real WariChuParagraphBox::GetMaxFirstBoxHead() const {
  return MaxOverRuns([](const FontGroupInfo& m) { return m.NegatedBoxAFirst(false); });
}
Real WariChuParagraphBox::GetMaxEmExtent() const {
  return MaxOverRuns([](const FontGroupInfo& m) {
    const FontGroupInfo::Box box = m.BoxA(false);
    return box[1] - box[0];
  });
}
Real WariChuParagraphBox::GetMaxAscent(bool raw) const {
  return MaxOverRuns([raw](const FontGroupInfo& m) { return m.BoxAEdge(raw); });
}
Real WariChuParagraphBox::GetMaxDescent(bool raw) const {
  return MaxOverRuns([raw](const FontGroupInfo& m) { return m.MetricTwo(raw); });
}
Real WariChuParagraphBox::GetMaxFirstExtent() const {
  return MaxOverRuns([](const FontGroupInfo& m) { return m.boxA[1] - m.boxA[0]; });
}
Real WariChuParagraphBox::GetMaxThirdExtent() const {
  return MaxOverRuns([](const FontGroupInfo& m) { return m.boxB[1] - m.boxB[0]; });
}
Real WariChuParagraphBox::GetMaxFourthExtent() const {
  return MaxOverRuns([](const FontGroupInfo& m) { return m.MetricThree(true); });
}
Real WariChuParagraphBox::GetMaxSecondExtent() const {
  return MaxOverRuns([](const FontGroupInfo& m) { return m.boxC[1] - m.boxC[0]; });
}

void WariChuParagraphBox::ComputeMeasures(ComposerLineMetrics& metrics, ComposerRawWidths* alone,
                                          ComposerRawWidths* startWidths, ComposerRawWidths* middle,
                                          ComposerRawWidths* endWidths, ComposerRawWidths* hungEnd) {
  metrics[0] = Leading;
  metrics[2] = GetMaxFirstBoxHead();
  metrics[1] = GetMaxEmExtent();
  metrics[9] = GetMaxAscent(false);
  metrics[10] = GetMaxDescent(false);
  metrics[6] = GetMaxFirstExtent();
  metrics[7] = GetMaxThirdExtent();
  metrics[4] = GetMaxFourthExtent();
  metrics[8] = GetMaxSecondExtent();
  // Asking for the widths composes the sub-lines, so a caller that wants the metrics alone is
  // spared that work.
  if (!alone && !startWidths && !middle && !endWidths && !hungEnd) return;
  const Real widest = GetWidestSubLineWidth();
  const Real unit = GetStretchUnit();
  const auto fill = [&](ComposerRawWidths* record, Real width, Real trailing) {
    if (!record) return;
    record->Clear();
    record->m[0] = width;
    record->m[1] = trailing;
    record->m[2] = unit;
  };
  // The four records differ in which insets count at the line's edges. With a widest sub-line of
  // 60 and insets of 4, 1 and 2, alone gives 57 with 4 trailing, the start 63, the middle 64 and
  // the end 58 with 4 trailing.
  fill(alone, widest - GetSecondInset() - GetThirdInset(), GetFirstInset());
  fill(startWidths, GetFirstInset() + widest - GetSecondInset(), 0);
  fill(middle, widest + GetFirstInset(), 0);
  fill(endWidths, widest - GetThirdInset(), GetFirstInset());
  if (hungEnd) hungEnd->Clear();
}

std::int32_t WariChuParagraphBox::FindWidestSegment(const Array<WariChuComposedSegment>& lines) {
  // Starting below 0 lets a sub-line of width 0 be found. Only a gain above the tolerance replaces
  // the holder, so widths of 40, 40.003 and 38 give the first. An empty list gives -1.
  Real widest = -1;
  std::int32_t index = -1;
  for (std::int32_t i = 0; i < lines.Length(); ++i)
    if (lines[i].GetWidth() - widest > kTolerance) {
      widest = lines[i].GetWidth();
      index = i;
    }
  return index;
}

Real WariChuParagraphBox::GetWidestSubLineWidth() {
  const Array<WariChuComposedSegment>& lines = GetSegments();
  const std::int32_t i = FindWidestSegment(lines);
  return i < 0 ? 0 : lines[i].GetWidth();
}

TextRange WariChuParagraphBox::GetWidestSegmentRange() {
  const Array<WariChuComposedSegment>& lines = GetSegments();
  const std::int32_t i = FindWidestSegment(lines);
  return i < 0 ? TextRange{0, 0, false} : lines[i].GetRange();
}

Real WariChuParagraphBox::GetStretchUnit() {
  if (stretchComputed) return stretchUnit;
  // Set before the walk, so the result is kept even when the walk finds nothing. JustifySubLine
  // reads the same flag to see whether stretchAmount can be used.
  stretchComputed = true;
  Real sum = 0;
  Real lastAdvance = 0;
  bool counted = false;
  bool afterTCY = false;
  const TextRange range = GetWidestSegmentRange();
  if (range.start < range.end && Strike && Position.GetModel()) {
    const std::int32_t base = GetFirstCharacterIndex();
    // The mapping counts from the first character of the box, so base is taken off the text
    // positions. The walk below counts glyphs from the same place.
    const InputOutputMapping& mapping = GetCharacterMapping();
    const std::int32_t g0 = mapping.InputToOutput(range.start - base, 1, 0).index;
    const std::int32_t g1 = mapping.InputToOutput(range.end - base, -1, 0).Normalized();
    TextModelIterator at = Position;
    at.SetPosition(base);
    ForestIterator walk;
    FindGlyphStrike(walk, 0, 1, 0);
    std::int32_t glyphIndex = 0;
    while (walk.IsValid() && !walk.AtEnd() && glyphIndex < g1) {
      GlyphStrike* strike = GlyphStrikeAt(walk);
      // The leaf walk goes on past the segment's last strike.
      if (!strike || !WithinStrike(strike, AnsweringStrike())) break;
      const std::int32_t count = strike->GlyphCount();
      // Strikes that end before the widest sub-line are counted for the glyph index but add
      // nothing.
      if (glyphIndex + count > g0) {
        StyleRunCursor& cursor =
            strike->GetStyleRunCursorAt(StrikeCursorBase(*strike, at, base + CharacterOfGlyph(mapping, glyphIndex)));
        const bool tcy = cursor.IsValid() && cursor.GetBaselineDirection() == 3;
        // A group of baseline direction 3 adds its advance once, when the following upright text
        // begins, however many glyphs or strikes it has. A group that closes the sub-line adds
        // nothing.
        if (afterTCY && !tcy) sum += lastAdvance;
        lastAdvance = cursor.IsValid() ? cursor.GetFontMetrics().ScaledSize(true)[0] : 0;
        if (tcy) {
          afterTCY = true;
        } else {
          // Counts just the glyphs that lie in the sub-line. A strike over glyphs 3 to 8 and a
          // range of 5 to 10 share 3 glyphs, which at an advance of 10 add 30.
          const std::int32_t inside = std::min(glyphIndex + count, g1) - std::max(glyphIndex, g0);
          sum += static_cast<Real>(inside) * lastAdvance;
          counted = counted || inside > 0;
          afterTCY = false;
        }
      }
      glyphIndex += count;
      if (!walk.NextLeaf(ForestIterator())) break;
    }
  }
  // Up to justification 2 the sub-lines are not spread, so one advance serves as the unit and
  // there is nothing to stretch.
  if (EffectiveJustification() <= 2) {
    stretchUnit = lastAdvance;
    stretchAmount = 0;
  } else {
    stretchUnit = sum;
    // Space goes between glyphs, which makes one place fewer than there are glyphs: five glyphs of
    // 10 give a unit of 50 and an amount of 40.
    if (counted) sum -= lastAdvance;
    stretchAmount = sum;
  }
  return stretchUnit;
}

// ---- justification and rendering -------------------------------------------------------

void WariChuParagraphBox::JustifySubLine(GlyphRunBuffer& buffer, WariChuComposedSegment& segment,
                                         std::int32_t position) {
  // The shortfall against the widest sub-line: 60 less 48 gives 12. Stretch that the outer line
  // gave the note comes on top, so a ratio of 0.1 with an amount of 40 makes it 16.
  Real extra = GetWidestSubLineWidth() - segment.GetWidth();
  if (stretchComputed) extra += stretchRatio * stretchAmount;
  // Stored before the early return, so that the segment's extra is up to date even when no glyph
  // is moved.
  segment.SetExtra(extra);
  if (extra <= kTolerance) return;
  std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
  std::vector<std::int32_t> positions;
  const std::int32_t n = segment.boxes.Length();
  for (std::int32_t i = 0; i < n; ++i) {
    const ComposerBox* box = segment.boxes[i].Get();
    const bool last = i == n - 1;
    const std::pair<std::int32_t, std::int32_t> glyphs = GlyphSpan(buffer, box->start - position, box->end - position);
    if (box->CanSplit()) {
      // In a box that can be split, each glyph takes a share behind it. The very last glyph of the
      // sub-line is left out, or the sub-line would end in empty space.
      const std::int32_t glyphEnd = last ? glyphs.second - 1 : glyphs.second;
      if (glyphEnd > glyphs.first) ranges.emplace_back(glyphs.first, glyphEnd);
    } else if (!last) {
      // This default makes the test below succeed when there is no model to ask for the real end
      // of the paragraph.
      std::int32_t paragraphEnd = box->end + 2;
      if (const auto* paragraphBox = dynamic_cast<const ParagraphBox*>(box); paragraphBox && Position.GetModel()) {
        TextModelIterator at = *paragraphBox->GetPosition();
        at.SetPosition(box->start);
        paragraphEnd = at.ParagraphBounds().end;
      }
      // The space after a group goes before the glyph that follows it.
      if (box->end < paragraphEnd - 1) positions.push_back(glyphs.second);
    }
  }
  std::int32_t count = static_cast<std::int32_t>(positions.size());
  for (const auto& r : ranges) count += r.second - r.first;
  // With no place to put the space, the sub-line stays as it is, and the division below is not
  // reached with 0.
  if (count <= 0) return;
  const Real per = extra / static_cast<Real>(count);
  for (const auto& r : ranges)
    for (std::int32_t g = r.first; g < r.second; ++g) {
      GlyphAdjustments adjustments = buffer.AdjustmentsAt(g);
      // Added to what is there, because the outer line's own justification may have written this
      // field already. An extra of 12 over 6 places adds 2 to each.
      adjustments.backFixed += per;
      buffer.ReplaceAdjustmentsAt(g, adjustments);
    }
  const std::int32_t runLength = buffer.SecondRun().TotalLength();
  for (const std::int32_t g : positions)
    if (g < runLength) {
      GlyphAdjustments adjustments = buffer.AdjustmentsAt(g);
      adjustments.frontFixed += per;
      buffer.ReplaceAdjustmentsAt(g, adjustments);
    }
}

void WariChuParagraphBox::EmitOwnGlyphs(VirtualStrike& parent, const GlyphRunBuffer& glyphBuffer,
                                        const TextRange& characters, const TextModelIterator& iterator, bool, bool) {
  // The box interface hands no origin (the selection extents of the glyph
  // strikes): (0, 0) stays (0, 0) at the sub-line scale.
  const Point<Real> origin{};
  // The cast is needed because JustifySubLine stores the extra in each segment.
  Array<WariChuComposedSegment>& lines = const_cast<Array<WariChuComposedSegment>&>(GetSegments());
  const std::int32_t justification = EffectiveJustification();
  const std::int32_t n = lines.Length();
  // Glyph buffer and character range count from the iterator's position, while the segments hold
  // text positions, so base is taken off wherever the two meet.
  const std::int32_t base = iterator.Position();

  // The line hands over its working buffer, whose adjustments the line's own
  // justification has written already; the sub-lines' shares go beside them.
  GlyphRunBuffer& working = const_cast<GlyphRunBuffer&>(glyphBuffer);
  for (std::int32_t i = 0; i < n; ++i) {
    if (lines[i].IsEmpty()) continue;
    const bool last = i == n - 1;
    // Above 2 the sub-lines before the last are spread to full width, and the last one joins them
    // only at 6. This has to precede the strikes below, whose bounds read the segments' total
    // width.
    if ((!last && justification > 2) || (last && justification == 6)) JustifySubLine(working, lines[i], base);
  }

  const Real gap = static_cast<Real>(settings.lineGap);
  // Stacks the sub-lines to find the block's extent. Two of 6 with a gap of 1 give 13, as no gap
  // follows the last. Both ends are tracked because a negative gap may step back.
  Real top = 0, bottom = 0, u = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    top = std::min(top, u);
    bottom = std::max(bottom, u + lines[i].GetAdvance());
    u += lines[i].GetAdvance() + (i == n - 1 ? 0 : gap);
  }
  const Real blockHeight = std::fabs(bottom - top);
  // Centres the block in the em extent and then moves it by the ascent. With an extent of 16, a
  // block of 13 and an ascent of 14, the offset is 1.5 - 14 = -12.5.
  const Real offset = (GetMaxEmExtent() - blockHeight) * 0.5f - GetMaxAscent(true);

  // The segment sets its children's cursors once it is placed.
  const Real x = LastChildEnd(parent);
  auto* outer =
      new GroupGlyphStrike(StrikeCursor{}, TransformInParent(Point<Real>{x, offset}, 0), Rectangle<Real>{}, 2);
  parent.Children().Append(AutoPtr<VirtualStrike>(outer));
  // Taken after the append, so that the cursor names the node that now holds the outer group.
  const StrikeCursor outerCursor = LastChildCursor(parent.Children());

  const Real widest = GetWidestSubLineWidth();
  std::vector<VirtualStrike*> subLineStrikes;
  u = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const WariChuComposedSegment& line = lines[i];
    const bool last = i == n - 1;
    const Real lineGap = last ? 0 : gap;
    const Real baseline = layoutFlag ? line.GetBaselineOffset() : line.GetThickness() * 0.5f;
    const Real d = widest - line.GetWidth();
    Real shift = 0;
    if (d > kTolerance) {
      const bool endAligned = last ? (justification == 1 || justification == 4) : justification == 1;
      const bool centred = last ? (justification == 2 || justification == 5) : justification == 2;
      shift = endAligned ? d : (centred ? d * 0.5f : 0);
    }
    const Rectangle<Real> bounds{-baseline, line.GetAdvance() - baseline, shift, line.GetTotalWidth() + shift};
    auto* strike = new GroupGlyphStrike(outerCursor, TransformInParent(Point<Real>{shift, u + baseline}, 0), bounds, 1);
    outer->Children().Append(AutoPtr<VirtualStrike>(strike));
    subLineStrikes.push_back(strike);
    u += lineGap + line.GetAdvance();
  }

  // The note underlines as the text it stands in.
  ForestIterator first;
  FindGlyphStrike(first, std::max(characters.start + base - GetFirstCharacterIndex(), 0), 1, 0);
  if (GlyphStrike* glyphs = GlyphStrikeAt(first)) {
    GlyphStrikeAnnotation annotation;
    TextModelIterator at = iterator;
    glyphs->MakeAnnotation(annotation, at, false);
    outer->SetAnnotation(annotation);
  }

  StrikeList& children = outer->Children();
  // The loop above appended one child per sub-line, empty ones included, so node and i stay in
  // step even when an empty line is skipped.
  StrikeList::NodeBase* node = children.First();
  for (std::int32_t i = 0; i < n; ++i, node = node->next) {
    const WariChuComposedSegment& line = lines[i];
    if (line.IsEmpty()) continue;
    const TextRange range = line.GetRange();
    std::int32_t s = range.start - base;
    std::int32_t e = range.end - base;
    // An empty request without the flag renders no text: start and end both become the requested
    // place.
    if (characters.start == characters.end && !characters.flag) {
      s = e = characters.start;
    } else if (s != e) {
      s = std::max(s, characters.start);
      e = std::min(e, characters.end);
      // The sub-line lies wholly outside the request, so the range is closed up. For a sub-line of
      // 0 to 5 and a request of 8 to 12, s is 8 and e is 5, and both end as 5.
      if (e < s) {
        if (s == characters.start)
          s = e;
        else
          e = s;
      }
    }
    VirtualStrike& strike = *subLineStrikes[static_cast<std::size_t>(i)];
    RenderSubLine(line, strike, StrikeCursor{&children, node, i}, glyphBuffer, iterator, s, e, origin);
    // The rendered glyphs decide the real right edge, so it is corrected once they exist. A
    // sub-line without children keeps the computed one.
    if (strike.Children().First() != strike.Children().Sentinel()) {
      Rectangle<Real> bounds = strike.Bounds();
      bounds.right = LastChildEnd(strike);
      strike.SetBounds(bounds);
    }
  }

  Rectangle<Real> bounds = outer->Bounds();
  // Runs last, because it needs the corrected sub-line edges, turned into the outer group's
  // coordinates.
  for (const VirtualStrike* strike : subLineStrikes)
    bounds.right = std::max(bounds.right, strike->BoundsInParent().right);
  outer->SetBounds(bounds);
}

// Gathers neighbouring plain boxes into one pending range and draws it in one go. With boxes 0 to
// 4, 4 to 9, a cross-oriented one 9 to 11 and a plain one 11 to 15, it draws 0 to 9, lets the
// third box emit itself and then draws 11 to 15.
void WariChuParagraphBox::RenderSubLine(const WariChuComposedSegment& segment, VirtualStrike& subLine,
                                        const StrikeCursor& subLineCursor, const GlyphRunBuffer& buffer,
                                        const TextModelIterator& iterator, std::int32_t rangeStart,
                                        std::int32_t rangeEnd, const Point<Real>& origin) {
  const std::int32_t base = iterator.Position();
  std::int32_t pendingStart = rangeStart;
  std::int32_t pendingEnd = rangeStart;
  bool firstFlush = true;
  const std::int32_t n = segment.boxes.Length();
  // The sub-line's glyphs hang out of its start as a line's do, when it
  // starts with plain text.
  Real startShift = 0;
  if (n > 0)
    if (const auto* first = dynamic_cast<const ParagraphBox*>(segment.boxes[0].Get()))
      if (!first->IsCrossOrientation()) startShift = StartHangShift(first);
  const auto flush = [&](bool endsParagraph) {
    if (pendingEnd > pendingStart)
      BuildGlyphStrikes(subLine, subLineCursor, buffer, pendingStart, pendingEnd, iterator, PathTextLayout(), origin.x,
                        origin.y, true, firstFlush, endsParagraph, startShift);
    // Reset even if nothing was drawn, so the start shift cannot reach text that follows a
    // cross-oriented box at the start.
    firstFlush = false;
    startShift = 0;
    pendingStart = pendingEnd;
  };
  for (std::int32_t i = 0; i < n; ++i) {
    auto* box = dynamic_cast<ParagraphBox*>(Mutable(segment.boxes[i]));
    if (!box) continue;
    // The upper bound is at least rangeStart, because clamp needs ordered bounds even for a
    // reversed range.
    const std::int32_t boxEnd = std::clamp(box->end - base, rangeStart, std::max(rangeEnd, rangeStart));
    if (box->IsCrossOrientation()) {
      // The text before the box must be drawn first, as strikes are appended in reading order.
      flush(false);
      const std::int32_t boxStart = std::clamp(box->start - base, rangeStart, boxEnd);
      box->EmitOwnGlyphs(subLine, buffer, TextRange{boxStart, boxEnd, false}, iterator, i == 0, i == n - 1);
      // The box has drawn its own characters, so the pending range starts again behind them.
      pendingStart = pendingEnd = boxEnd;
      continue;
    }
    // The pending end does not move back, even if a box ends earlier than the text already
    // gathered.
    pendingEnd = std::max(pendingEnd, boxEnd);
    if (i == n - 1) {
      bool endsParagraph = false;
      if (box->GetPosition()->GetModel()) {
        TextModelIterator at = *box->GetPosition();
        at.SetPosition(box->start);
        // The closing flag is set when the last box reaches the end of its paragraph. Without a
        // model it stays false.
        endsParagraph = at.ParagraphBounds().end == box->end;
      }
      flush(endsParagraph);
    }
  }
}

}  // namespace TXK

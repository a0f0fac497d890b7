/*
 * Walks the glyphs of the glyph strikes under a scope in steps, handing out for each step a glyph
 * range and the run data that goes with it. Load fills the runs of the current strike on demand,
 * one datum per glyph, from the strike's styles, its composed pens and the composite font's
 * components. Next moves the range through those runs, then to the following strike and, when the
 * scope is used up, to the following scope. A run index of -1 marks a strike not yet loaded, so
 * leaving a strike must reset it together with the range. The text iterator stays at the scope's
 * first character, since glyph-to-character lookups use its position as their base.
 */
#include "TXKGlyphRunIterator.h"

#include <algorithm>
#include <utility>

#include "TXKCompositeFont.h"
#include "TXKException.h"
#include "TXKFlatRunOperations.h"
#include "TXKFrameStrike.h"
#include "TXKGlyphStrike.h"
#include "TXKGroupCharacterStrike.h"
#include "TXKSegmentStrike.h"
#include "TXKStyleRunCursor.h"
#include "TXKTextFrame.h"

namespace TXK {

// ---- the frame's layout context ---------------------------------------------------------

// The layout borrows the frame strike when it is one.
FrameLayoutContext::FrameLayoutContext(const TextFrame& frame, const VirtualStrike* frameStrike)
    : frame_(&frame),
      frameStrike_(frameStrike),
      pathLayout_(frame, dynamic_cast<const TXK::FrameStrike*>(frameStrike)) {}

// Realizes the strike on the frame's path and keeps only the pen origins. The text iterator is
// copied so that the caller's own stays put.
void ComposedPenPositions(Array<Point<Real>>& out, GlyphStrike& strike, const TextModelIterator& text,
                          const FrameLayoutContext& context) {
  TextModelIterator at = text;
  out = strike.Realize(at, context.PathLayout(), 0).Origins;
}

// ---- the iterator -----------------------------------------------------------------------

namespace {

// The cast is unchecked: it holds because Load puts the strike's own glyphs into the range. Null
// means that no step of the strike has been taken, which Next relies on.
const Array<int>* GlyphListOf(const IteratorRange::Cursor& cursor) {
  return static_cast<const Array<int>*>(cursor.container);
}

const SegmentStrike* SegmentAt(const ForestIterator& scope) {
  if (!scope.IsValid() || scope.AtEnd()) return nullptr;
  return dynamic_cast<const SegmentStrike*>(scope.Current()->Get());
}

// A value exactly at the tolerance still counts as near.
bool NotNear(Real value, Real target) { return value < target - kRealTolerance || value > target + kRealTolerance; }

}  // namespace

// Loads nothing yet. The text iterator must stand at the first character of the scope, and the
// layout context is copied because Next may replace it when the frame changes.
GlyphRunIterator::GlyphRunIterator(const ForestIterator& first, const ForestIterator& scope,
                                   const TextModelIterator& text, std::int32_t options,
                                   const FrameLayoutContext& frameContext)
    : current_(first),
      runs_(CreateUndoContext(), AutoPtr<RunDataFactory>(new SubGlyphRunDataFactory()), AutoPtr<SubGlyphRunData>()),
      options_(options),
      scope_(scope),
      text_(text),
      frameContext_(new FrameLayoutContext(frameContext)) {}

// Null both at the end and when the current strike is of another kind. Callers keep the returned
// handle for as long as they use a reference to the strike.
AutoPtr<GlyphStrike> GlyphRunIterator::CurrentStrike() const {
  if (AtEnd()) return AutoPtr<GlyphStrike>();
  return AutoPtr<GlyphStrike>::DynamicCastFrom(*current_.Current());
}

void GlyphRunIterator::EmptyRuns() {
  if (runs_.TotalLength() > 0) runs_.DeleteRange(runs_.PositionAt(0), runs_.PositionAt(runs_.TotalLength()), false);
  runs_.DropStartCache();
}

// Each datum is added with length 1, and Load adds one per glyph, so positions in the runs equal
// glyph indexes in the strike.
void GlyphRunIterator::AppendRunData(const SubGlyphRunData& data) {
  runs_.InsertRun(runs_.PositionAt(runs_.TotalLength()),
                  ToBaseRunDataHandle(AutoPtr<SubGlyphRunData>(new SubGlyphRunData(data))), 1);
}

// Clamps instead of failing: positions up to 0 give the first run, and those at or past the total
// length give the last. With no runs it still returns 0, so CurrentRunData checks the index
// against the run count.
std::int32_t GlyphRunIterator::RunAt(std::int32_t position) {
  const std::int32_t count = runs_.RunCount();
  if (count <= 1 || position <= 0) return 0;
  if (position >= runs_.TotalLength()) return count - 1;
  return runs_.RunIndexAt(position);
}

// The shadow styles of the style run at glyph position x (the last run past
// the end; the strike's first record when the runs hold none).
const ShadowStyles* GlyphRunIterator::RecordAt(GlyphStrike& strike, UndoRun<ShadowStyles>& styleRuns, std::int32_t x) {
  const std::int32_t runs = styleRuns.RunCount();
  if (runs == 0) return &strike.ShadowStylesRun()->data[0];
  const std::int32_t run = x >= styleRuns.TotalLength() ? runs - 1 : styleRuns.RunIndexAt(x);
  return styleRuns.DataAt(std::min(run, runs - 1));
}

// The cursor of the glyph at style position x. A list label's glyphs take
// their font from the list level, as the strike's own cursors do.
StyleRunCursor GlyphRunIterator::CursorAt(GlyphStrike& strike, UndoRun<ShadowStyles>& styleRuns, std::int32_t x) {
  return StyleRunCursor(text_, RecordAt(strike, styleRuns, x), strike.CursorMode() == 1);
}

// These defaults stand for a glyph whose font is not composite: ApplyComponentOf then returns
// without touching them.
SubGlyphRunData GlyphRunIterator::NewRunData(StyleRunCursor& cursor) {
  SubGlyphRunData data;
  cursor.FillRunStyle(data.style);
  data.extraAdvance = 0;
  data.componentIndex = 0;
  data.componentCentred = false;
  return data;
}

void GlyphRunIterator::Load() {
  if (runIndex_ != -1 || AtEnd()) return;
  const AutoPtr<GlyphStrike> held = CurrentStrike();
  if (!held) return;
  GlyphStrike& strike = *held;
  StyleRunCursor strikeCursor = strike.GetStyleRunCursorAt(text_);
  EmptyRuns();
  // Must be set before the Next call below, which calls Load again: with -1 still here, that inner
  // call would start the whole load anew.
  runIndex_ = 0;

  UndoRun<ShadowStyles> styleRuns(CreateUndoContext(), AutoPtr<RunDataFactory>(new ShadowStylesRunDataFactory()),
                                  AutoPtr<ShadowStyles>());
  // The flat style run is copied into an undo run, which can be searched by glyph position.
  styleRuns.AssignFromFlatRun(0, *strike.ShadowStylesRun());

  TextModelIterator at = text_;
  const std::int32_t engine = StyleRunCursor::GetComposerEngine(at);
  GlyphGeometry& glyphs = strike.Glyphs();
  const std::int32_t count = glyphs.Length();
  if (engine == 1) {
    // The world-ready composer placed every glyph: the strike is one step.
    range_ = IteratorRange({&glyphs, 0}, {&glyphs, count});
    const ConstAutoResource<VirtualFont> compositeFont = CompositeFontOfRun();
    const CompositeFont* composite = CompositeOf(compositeFont);
    for (std::int32_t q = 0; q < count; ++q) {
      StyleRunCursor cursor = CursorAt(strike, styleRuns, q);
      SubGlyphRunData data = NewRunData(cursor);
      ApplyComponentOf(composite, data, q, strikeCursor.GetOrientation());
      AppendRunData(data);
    }
    return;
  }

  // Empty, but already tied to the glyph list, so the closing Next call takes a step from index 0
  // instead of treating the strike as unvisited.
  range_ = IteratorRange({&glyphs, 0}, {&glyphs, 0});
  Array<Point<Real>> natural;
  const ConstAutoResource<VirtualFont> font = strikeCursor.GetFont();
  // Without a font the natural pens stay empty and each extra advance remains 0.
  if (font.IsSet())
    font.Get()->PositionGlyphs(natural, glyphs, 0, count, Point<Real>{0, 0}, strikeCursor, (options_ & kNoKerning) == 0,
                               true, nullptr);
  Array<Point<Real>> composed;
  ComposedPenPositions(composed, strike, text_, *frameContext_);
  // Asked after the composed pens: placing on the frame's path is what
  // gives a strike its matrices.
  const bool perGlyph = glyphs.Matrices.Length() > 0;
  // The run's composite font is the strike's: found once, not per glyph.
  const ConstAutoResource<VirtualFont> compositeFont = CompositeFontOfRun();
  const CompositeFont* composite = CompositeOf(compositeFont);

  // Every glyph gets a datum, so the steps always reach the strike's end;
  // only a glyph with both its pens on each side takes an extra advance.
  for (std::int32_t q = 0; q < count; ++q) {
    StyleRunCursor cursor = CursorAt(strike, styleRuns, q);
    SubGlyphRunData data = NewRunData(cursor);
    if (!perGlyph && q + 1 < natural.Length() && q + 1 < composed.Length()) {
      const bool alongY = cursor.GetOrientation() != 0;
      const auto along = [alongY](const Point<Real>& p) { return alongY ? p.y : p.x; };
      // The composed advance less the natural one: composed pens at 10 and 22 with natural pens at
      // 0 and 11 give 12 - 11 = 1.
      data.extraAdvance = (along(composed[q + 1]) - along(composed[q])) - (along(natural[q + 1]) - along(natural[q]));
    }
    ApplyComponentOf(composite, data, q, strikeCursor.GetOrientation());
    AppendRunData(data);
  }
  // A strike without glyphs is one empty step, as under the other engine.
  if (count == 0) return;
  Next(1);
  runIndex_ = 0;
}

// The argument matters only when the scope is used up: 1 moves the scope to its next sibling and
// keeps the layout context, while 0 lets it move on at the same depth, possibly into another
// frame.
void GlyphRunIterator::Next(std::int32_t byStrike) {
  if (AtEnd()) return;
  const Array<int>* list = GlyphListOf(range_.End());
  if (list == nullptr && CurrentStrike()) {
    // Nothing of this strike visited yet: its first step.
    Load();
    return;
  }
  // A strike that is not a glyph strike has no glyphs to visit.
  if (list == nullptr || range_.End().index == list->Length()) {
    current_.NextAtSameDepth(scope_);
    if (AtEnd() && scope_.IsValid() && scope_.NotAtEnd()) {
      // Taken before the scope moves, because its character count and its frame are needed
      // afterwards.
      const AutoPtr<VirtualStrike> left = *scope_.Current();
      if (byStrike == 1)
        scope_.StepSibling(+1);
      else
        scope_.NextAtSameDepth(ForestIterator());
      if (scope_.NotAtEnd()) {
        current_.NextAtSameDepth(ForestIterator());
        // Keeps the text at the start of the new scope: leaving 12 characters from position 100
        // puts it at 112.
        if (const auto* characters = dynamic_cast<const MGroupCharacterStrike*>(left.Get()))
          text_.Advance(characters->CharacterCount());
        if (byStrike == 0) {
          const VirtualStrike* frameStrike = nullptr;
          const TextFrame* before = FrameOfSegment(left.Get());
          const TextFrame* after = FrameOfSegment(scope_.Current()->Get(), &frameStrike);
          if (after != nullptr && after != before)
            frameContext_ = AutoPtr<FrameLayoutContext>(new FrameLayoutContext(*after, frameStrike));
        }
      }
    }
    // The call that leaves a strike stops before the next one's first step. The following Next or
    // CurrentRunData loads that step.
    range_ = IteratorRange();
    runIndex_ = -1;
    return;
  }
  range_ = IteratorRange(range_.End(), range_.End());
  if (AtEnd()) return;
  Load();
  const AutoPtr<GlyphStrike> held = CurrentStrike();
  if (!held) return;
  GlyphStrike& strike = *held;
  const std::int32_t count = strike.Glyphs().Length();
  const std::int32_t p = std::clamp(range_.Begin().index, 0, runs_.TotalLength());
  runIndex_ = RunAt(p);
  // Glyphs with their own matrices or a character rotation are stepped one at a time, even within
  // one run.
  bool perGlyph = strike.Glyphs().Matrices.Length() > 0;
  if (!perGlyph) perGlyph = NotNear(strike.GetStyleRunCursorAt(text_).GetCharacterRotation(), 0);
  IteratorRange::Cursor end = range_.End();
  if (perGlyph) {
    end.index = end.index == count ? 0 : end.index + 1;
  } else {
    // Otherwise a step reaches the end of its run: with 5 glyphs and runs starting at 0 and 3, the
    // steps are 0 to 3 and 3 to 5.
    const std::int32_t e = runIndex_ + 1 < runs_.RunCount() ? runs_.RunStart(runIndex_ + 1) : runs_.TotalLength();
    if (e > p && end.index == count) end.index = -1;
    end.index += e - p;
    if (end.index < 0 || end.index > count) end.index = count;
  }
  range_ = IteratorRange(range_.Begin(), end);
}

// Loading also sets the range to the strike's first step, so a Next after this call goes to the
// second. Null when the strike is not a glyph strike or has no glyphs.
const SubGlyphRunData* GlyphRunIterator::CurrentRunData() {
  Load();
  if (runIndex_ < 0 || runIndex_ >= runs_.RunCount()) return nullptr;
  return runs_.DataAt(runIndex_);
}

// Turns an index within the strike into one within the scope: after strikes of 4 and 3 glyphs,
// index 2 becomes 9.
std::int32_t GlyphRunIterator::GlyphIndexBase(std::int32_t n) const {
  if (AtEnd()) return n;
  ForestIterator before = current_;
  while (before.PreviousAtSameDepth(scope_)) n += GlyphCountOf(before.Current()->Get());
  return n;
}

std::int32_t GlyphRunIterator::CharacterIndexOfGlyph(std::int32_t n) const {
  static const InputOutputMapping kNoMapping;
  const SegmentStrike* segment = SegmentAt(scope_);
  const InputOutputMapping& mapping = segment != nullptr ? segment->Mapping() : kNoMapping;
  const std::int32_t g = GlyphIndexBase(n);
  const std::int32_t base = text_.Position();
  TextModelIterator at = text_;
  // World-ready text takes the first character of the range the whole glyph covers, from its edge
  // at 0 to its edge at 1.
  if (StyleRunCursor::GetComposerEngine(at) == 1)
    return mapping.OutputRangeToInput(GlyphPosition{g, 0.0f}, GlyphPosition{g, 1.0f}, base).first;
  const InputOutputMapping::CharacterEdge edge = mapping.OutputToInput(GlyphPosition{g, 0.0f}, base);
  // An edge of -1 belongs to the character before the position, so position 8 then means character
  // 7.
  return edge.edge == -1 ? edge.position - 1 : edge.position;
}

unsigned short GlyphRunIterator::CharacterAtGlyph(std::int32_t n) const {
  TextModelIterator at = text_;
  at.SetPosition(CharacterIndexOfGlyph(n));
  return at.GetCharacter();
}

// An unset result means no component is applied: the option is off, there is no glyph strike, or
// the font does not qualify.
ConstAutoResource<VirtualFont> GlyphRunIterator::CompositeFontOfRun() const {
  if ((options_ & kCompositeComponents) == 0) return ConstAutoResource<VirtualFont>();
  const AutoPtr<GlyphStrike> strike = CurrentStrike();
  if (!strike) return ConstAutoResource<VirtualFont>();
  const ConstAutoResource<VirtualFont> font = strike->GetStyleRunCursorAt(text_).GetFont();
  if (!font.IsSet() || !font.Get()->IsCompositeFont() || font.Get()->HasFontStatusTwo())
    return ConstAutoResource<VirtualFont>();
  return font;
}

void GlyphRunIterator::ApplyCompositeComponent(SubGlyphRunData& data, std::int32_t glyphIndex,
                                               std::int32_t orientation) const {
  // The temporary font handle lives until the call returns, which keeps the bare composite pointer
  // valid.
  ApplyComponentOf(CompositeOf(CompositeFontOfRun()), data, glyphIndex, orientation);
}

const CompositeFont* GlyphRunIterator::CompositeOf(const ConstAutoResource<VirtualFont>& font) {
  return font.IsSet() ? dynamic_cast<const CompositeFont*>(font.Get()) : nullptr;
}

void GlyphRunIterator::ApplyComponentOf(const CompositeFont* composite, SubGlyphRunData& data, std::int32_t glyphIndex,
                                        std::int32_t orientation) const {
  if (composite == nullptr) return;
  const std::int32_t component = composite->FindComponent(CharacterAtGlyph(glyphIndex));
  // A composite font must have a component for the character; there is no fallback.
  if (component == -1) throw ProgrammerException(kGlyphRunIteratorSource, kGlyphRunIteratorNoComponentLine);
  data.componentIndex = component;
  const CompositeFontComponent& c = composite->GetComponent(component);
  // Size and scale each count 100 as unchanged, hence the 10000: a scale of 1 with size 120 and
  // horizontal scale 50 becomes 0.6.
  data.style.scale[0] = data.style.scale[0] * c.GetSize() * c.GetHScale() / 10000;
  data.style.scale[1] = data.style.scale[1] * c.GetSize() * c.GetVScale() / 10000;
  // Swapped only after scaling, so that each component factor is applied to its own axis first.
  if (orientation == 1) std::swap(data.style.scale[0], data.style.scale[1]);
  data.componentCentred = c.IsCentered();
}

}  // namespace TXK

/*
 * Works out the underlines and strikethroughs of a text segment and turns them into shapes. The
 * two build methods walk the model runs, take metrics and paint from the glyph child and style at
 * each range, and append one run per stretch of glyphs, with lineless runs filling the gaps.
 * AverageUnderlines can then level neighbouring underlines, so it must follow the underline build.
 * Drawing, playing and collecting all find a run's first glyph by summing the lengths before it
 * and share AnnotationPolygons for the geometry. The runs must therefore cover the glyphs from
 * zero without holes.
 */
#include "TXKStrikeAnnotation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "TXKCharacters.h"
#include "TXKException.h"
#include "TXKFeatures.h"
#include "TXKGlyphBasedModelRuns.h"
#include "TXKGlyphGeometry.h"
#include "TXKGlyphStrike.h"
#include "TXKSegmentStrike.h"
#include "TXKShadowStyles.h"
#include "TXKUndoContext.h"
#include "TXKVirtualStrike.h"

namespace TXK {

namespace {

bool Near(Real a, Real b) { return std::fabs(a - b) <= kRealTolerance; }

}  // namespace

// --- The run data ----------------------------------------------------------

StrikeAnnotation::StrikeAnnotation(std::int32_t position, std::int32_t underlineStyle,
                                   const GlyphStrikeAnnotation& annotation, bool horizontal, std::int32_t context,
                                   const StyleRunCursor& style, Real underlineOffset,
                                   const AutoPtr<VirtualPaint>& fillPaint, const AutoPtr<VirtualPaint>& strokePaint,
                                   bool fill, bool fillVisible, bool stroke, bool strokeVisible)
    : Thickness(annotation.width),
      IsWariChu(annotation.isWariChuUnderline),
      Horizontal(horizontal),
      Context(context),
      Style(style),
      FillPaint(fillPaint),
      StrokePaint(strokePaint),
      Fill(fill),
      FillVisible(fillVisible),
      Stroke(stroke),
      StrokeVisible(strokeVisible),
      IsDashed(underlineStyle == 1),
      GapLength(annotation.gapLength),
      DashLength(annotation.dashLength) {
  // Horizontal text has no top underline here: position 1 is treated as 2 before a side is chosen.
  if (horizontal && position == 1) position = 2;
  std::int32_t side = 0;
  if (position == 1) {
    // Offsets grow downward from the baseline, so the style's own offset pushes the line away from
    // the text on either side. With an underline offset of 2, a top distance of 10 gives -12 and a
    // bottom distance of 3 gives 5.
    Offset = -annotation.topUnderline - underlineOffset;
    // A nonzero TCYSide makes AnnotationPolygons draw a bar across the line at one end of the
    // group: 2 at the end of the last box, 1 at the start of the first.
    TCYSide = annotation.isTCYUnderline ? 2 : 0;
    side = 2;
  } else if (position == 2) {
    Offset = annotation.bottomUnderline + underlineOffset;
    TCYSide = annotation.isTCYUnderline ? 1 : 0;
    side = 1;
  } else {
    // Zero thickness is the mark of a run without a line, which HasLine tests; any other position
    // ends up here.
    Thickness = 0;
  }
  // Averaging overwrites the offset, so a line with an offset of its own is kept out, as are the
  // TCY and wari-chu lines whose place comes from their group.
  const bool averagable = annotation.averagableUnderline && !annotation.isTCYUnderline &&
                          !annotation.isWariChuUnderline && Near(underlineOffset, 0);
  AverageSide = averagable ? side : 0;
}

StrikeAnnotation::StrikeAnnotation(std::int32_t position, const GlyphStrikeAnnotation& annotation, bool horizontal,
                                   std::int32_t context, const StyleRunCursor& style,
                                   const AutoPtr<VirtualPaint>& fillPaint, const AutoPtr<VirtualPaint>& strokePaint,
                                   bool fill, bool fillVisible, bool stroke, bool strokeVisible)
    : Thickness(annotation.width),
      IsTCY(annotation.isTCYUnderline),
      Horizontal(horizontal),
      Context(context),
      Style(style),
      FillPaint(fillPaint),
      StrokePaint(strokePaint),
      Fill(fill),
      FillVisible(fillVisible),
      Stroke(stroke),
      StrokeVisible(strokeVisible) {
  // Position 1 strikes at the x-height distance and 2 at the ordinary one. Unlike an underline,
  // the offset is taken as given, with no sign change.
  if (position == 1)
    Offset = annotation.xHeightStrikethrough;
  else if (position == 2)
    Offset = annotation.strikethrough;
  else
    Thickness = 0;
}

bool StrikeAnnotation::HasLine() const { return !Near(Thickness, 0); }

bool StrikeAnnotation::CanMergeWith(const BaseUndoRunData& next) const {
  const auto* other = dynamic_cast<const StrikeAnnotation*>(&next);
  if (other == nullptr) return false;
  // Two runs without a line merge whatever their other fields hold, so neighbouring gaps and
  // unstruck ranges become one run.
  if (!HasLine() && !other->HasLine()) return true;
  // Paints are compared by address, so equal paints held in separate objects keep runs apart.
  // Style isn't compared: when AppendRange merges, the earlier run's Style stands for the whole
  // length.
  return AverageSide == other->AverageSide && Near(Offset, other->Offset) && Near(Thickness, other->Thickness) &&
         Horizontal == other->Horizontal && Context == other->Context && TCYSide == other->TCYSide &&
         IsTCY == other->IsTCY && FillPaint.Get() == other->FillPaint.Get() &&
         StrokePaint.Get() == other->StrokePaint.Get() && Fill == other->Fill && FillVisible == other->FillVisible &&
         Stroke == other->Stroke && StrokeVisible == other->StrokeVisible && IsDashed == other->IsDashed &&
         Near(GapLength, other->GapLength) && Near(DashLength, other->DashLength);
}

// --- The run array ---------------------------------------------------------

AnnotationRuns::AnnotationRuns()
    : UndoRun<StrikeAnnotation>(CreateUndoContext(), AutoPtr<RunDataFactory>(new StrikeAnnotationFactory()), 0, 0) {
  // AverageUnderlines gives neighbours equal values while stepping by run index with a count read
  // beforehand, so replacing a run's data must not join it to the next one.
  SetNeverJoin();
}

void AnnotationRuns::Clear() {
  if (TotalLength() > 0) DeleteRange(PositionAt(0), EndPosition(), false);
  DropStartCache();
}

// A length of zero or less adds nothing, which AppendCovering relies on for ranges that are
// already covered. A mergeable annotation only lengthens the last run, whose data stays as it was.
void AnnotationRuns::AppendRange(const StrikeAnnotation& annotation, std::int32_t length) {
  if (length <= 0) return;
  const std::int32_t last = RunCount() - 1;
  if (last >= 0 && RunAt(last) != nullptr && RunAt(last)->CanMergeWith(annotation)) {
    RunPosition end = EndPosition();
    InsertLength(end, length);
    return;
  }
  InsertRun(EndPosition(), AutoPtr<BaseUndoRunData>(AutoPtr<StrikeAnnotation>(new StrikeAnnotation(annotation))),
            length);
}

// The run gets its own heap copy, so the caller may pass a local object, as AverageUnderlines
// does.
void AnnotationRuns::ReplaceRunData(std::int32_t run, const StrikeAnnotation& annotation) {
  SetRunDataAt(CursorAtRunIndex(run),
               AutoPtr<BaseUndoRunData>(AutoPtr<StrikeAnnotation>(new StrikeAnnotation(annotation))));
}

// The corners go round the rectangle in order, in box coordinates, with x along the line and y
// across it. Equal cross values collapse it to a line that is still four points long: start 0, end
// 50 and cross 3 give (0,3), (50,3), (50,3), (0,3), which shows only when stroked. A null
// frameInverse leaves the points where the box's matrix puts them.
void StraightBoxPolygon(AnnotationPolygon& polygon, const SelectionBox& box, Real start, Real end, Real cross0,
                        Real cross1, const Matrix* frameInverse) {
  const Point<Real> corners[4] = {{start, cross0}, {end, cross0}, {end, cross1}, {start, cross1}};
  for (const Point<Real>& corner : corners) {
    Point<Real> p = box.matrix.TransformPoint(corner);
    if (frameInverse != nullptr) p = frameInverse->TransformPoint(p);
    polygon.Append(p);
  }
}

// --- Building the runs -----------------------------------------------------

namespace {

// The direct child of the segment that holds a glyph, with the segment's
// number of the child's first glyph.
struct GlyphChild {
  VirtualStrike* strike = nullptr;
  // The same child seen through its glyph interface; null when it has none, and SourceOfRange then
  // reports that there is no source.
  MGlyphStrike* glyphs = nullptr;
  std::int32_t first = 0;
};

// Finds the child by adding up glyph counts. With counts 3, 0 and 4, glyph 3 belongs to the third
// child, whose first is 3, and the empty child is passed over. A negative number, or one past the
// last glyph, gives an empty result with a null strike.
GlyphChild ChildHoldingGlyph(StrikeList& children, std::int32_t glyph) {
  std::int32_t at = 0;
  for (StrikeList::NodeBase* n = children.First(); n != children.Sentinel(); n = n->next) {
    VirtualStrike* child = StrikeList::Value(n).Get();
    const std::int32_t count = GlyphCountOf(child);
    if (count > 0 && glyph >= at && glyph < at + count)
      return GlyphChild{child, dynamic_cast<MGlyphStrike*>(child), at};
    at += count;
  }
  return GlyphChild{};
}

// The style-run cursor of the glyph strike that holds a glyph of a child
// (a glyph strike, or a group of them); an invalid cursor when none does.
void StyleOfGlyph(StyleRunCursor& out, VirtualStrike* strike, std::int32_t glyph, const TextModelIterator& iterator) {
  if (auto* leaf = dynamic_cast<GlyphStrike*>(strike)) {
    // Without a model the cursor is left as the caller passed it, so callers start from a fresh,
    // invalid one.
    if (iterator.GetModel() != nullptr) leaf->CursorForGlyph(out, iterator, glyph);
    return;
  }
  if (auto* group = dynamic_cast<GroupStrike*>(strike)) {
    const GlyphChild child = ChildHoldingGlyph(group->Children(), glyph);
    // A nested group counts glyphs from its own start, so the number is made relative at each
    // level on the way down.
    if (child.strike != nullptr) StyleOfGlyph(out, child.strike, glyph - child.first, iterator);
  }
}

// What a run takes from its style; nothing painted without one.
struct RunPaint {
  Real underlineOffset = 0;
  AutoPtr<VirtualPaint> fill;
  AutoPtr<VirtualPaint> stroke;
  bool fillFlag = false;
  bool fillVisible = false;
  bool strokeFlag = false;
  bool strokeVisible = false;
  std::int32_t directionOverride = 0;
  Real alignmentShift = 0;
};

RunPaint PaintOf(const StyleRunCursor& style) {
  RunPaint paint;
  // An invalid cursor has no style sheet to ask, and the default flags keep DrawAnnotations from
  // applying a fill or a stroke paint.
  if (!style.IsValid()) return paint;
  const StyleSheet* sheet = style.GetStyleSheet().Get();
  const StyleSheet::Features* defaults = style.ParagraphDefaults();
  paint.underlineOffset = sheet->GetUnderlineOffset(defaults);
  paint.fill = sheet->GetFillColor(defaults);
  paint.stroke = sheet->GetStrokeColor(defaults);
  paint.fillFlag = sheet->GetFillFlag(defaults);
  paint.fillVisible = sheet->GetFillVisibleFlag(defaults);
  paint.strokeFlag = sheet->GetStrokeFlag(defaults);
  paint.strokeVisible = sheet->GetStrokeVisibleFlag(defaults);
  paint.directionOverride = style.GetDirectionOverride();
  if (const ShadowStyles* record = style.OverrideRecord()) paint.alignmentShift = record->GetAlignmentShift();
  return paint;
}

std::int32_t ComposerEngineAt(const TextModelIterator& iterator) {
  if (iterator.GetModel() == nullptr) return 0;
  // The engine is asked through a copy, so the caller's iterator keeps its place. Engine 1 is the
  // world-ready composer; without a model the answer is 0.
  TextModelIterator at = iterator;
  return StyleRunCursor::GetComposerEngine(at);
}

// One run of the walk: its glyph child's annotation and style.
struct RunSource {
  GlyphChild child;
  GlyphStrikeAnnotation annotation;
  StyleRunCursor style;
  RunPaint paint;
};

// The world-ready composer orders glyphs visually: the style is the one of
// the run's first character in the text.
void ReseatAtFirstCharacter(StyleRunCursor& style, const InputOutputMapping& mapping, std::int32_t first,
                            std::int32_t end, const TextModelIterator& iterator) {
  // Both end glyphs are mapped and the smaller character taken, because the first glyph of a
  // right-to-left range may hold its last character: glyphs 0 to 3 standing for characters 3 to 0
  // give 0. The max keeps an empty range on its first glyph.
  const std::int32_t a = mapping.OutputToInput(GlyphPosition{first, 0}, 0).position;
  const std::int32_t b = mapping.OutputToInput(GlyphPosition{std::max(first, end - 1), 0}, 0).position;
  const ShadowStyles* record = style.OverrideRecord();
  TextModelIterator base = iterator;
  // The base is set back by the record's index so that the two together reach the character: for
  // character 5 and index 2 it advances by 3.
  base.Advance(std::min(a, b) - (record != nullptr ? record->index : 0));
  style = StyleRunCursor(base, record);
}

bool SourceOfRange(RunSource& source, StrikeList& children, const InputOutputMapping& mapping, std::int32_t engine,
                   std::int32_t first, std::int32_t end, TextModelIterator& iterator) {
  // Only the first glyph picks the child, so its metrics and style stand for the whole range. On
  // false the callers append a lineless run, which keeps the glyph numbers in step.
  source.child = ChildHoldingGlyph(children, first);
  if (source.child.glyphs == nullptr) return false;
  // StyleOfGlyph may leave its cursor untouched, so an old style has to be cleared first.
  source.style = StyleRunCursor();
  StyleOfGlyph(source.style, source.child.strike, first - source.child.first, iterator);
  if (engine == 1 && iterator.GetModel() != nullptr)
    ReseatAtFirstCharacter(source.style, mapping, first, end, iterator);
  // A glyph strike answers for the style run that holds the run's glyphs
  // (its own annotation is its first run's); a group keeps its own.
  if (dynamic_cast<GlyphStrike*>(source.child.strike) == nullptr)
    source.child.glyphs->Annotation(source.annotation, iterator, false);
  else if (source.style.IsValid())
    MakeAnnotationOfRun(source.annotation, source.style, false);
  else
    source.annotation = GlyphStrikeAnnotation();
  // The paint is read last because reseating may have changed the style.
  source.paint = PaintOf(source.style);
  return true;
}

// Appends [first, end) of the segment's glyphs; a gap before it (a glyph
// offset, or glyphs no child holds) becomes a run without a line, so run
// positions stay the segment's glyph numbers.
void AppendCovering(AnnotationRuns& runs, const StrikeAnnotation& annotation, std::int32_t first, std::int32_t end) {
  const std::int32_t covered = runs.TotalLength();
  if (first > covered) runs.AppendRange(StrikeAnnotation(), first - covered);
  // Glyphs that are already covered are not added twice. With 10 covered, the range 8 to 12 adds
  // 2; with 5 covered, it first gets a gap of 3 and then adds 4.
  runs.AppendRange(annotation, end - std::max(first, covered));
}

// The model runs with their glyph ranges.
struct ModelRange {
  const GlyphBasedModelRun* run;
  std::int32_t first;
  std::int32_t end;
};

// Turns run lengths into half-open ranges that start at the glyph offset: an offset of 2 with
// lengths 3 and 4 gives 2 to 5 and 5 to 9. Null runs keep their place, and the run pointers stay
// borrowed from modelRuns.
std::vector<ModelRange> RangesOf(const GlyphBasedModelRuns& modelRuns, std::int32_t glyphOffset) {
  std::vector<ModelRange> ranges;
  std::int32_t at = glyphOffset;
  for (std::int32_t r = 0; r < modelRuns.RunCount(); ++r) {
    const std::int32_t length = modelRuns.RunLength(r);
    ranges.push_back(ModelRange{modelRuns.RunAt(r), at, at + length});
    at += length;
  }
  return ranges;
}

bool IsEastAsianCharacter(const TextModelIterator& iterator, std::int32_t index, std::int32_t count) {
  const unsigned short c = SegmentCharacterAt(iterator, index);
  std::uint32_t code = c;
  // A surrogate pair is judged by its combined code point. A high surrogate at the end of the
  // range, or without its low half, is looked up as it is.
  if (IsHighSurrogate(c) && index + 1 < count) {
    const unsigned short low = SegmentCharacterAt(iterator, index + 1);
    if (IsLowSurrogate(low)) code = CombineSurrogates(c, low);
  }
  return IsEastAsianBlock(UnicodeBlockOf(code));
}

// The glyph range cut where its characters change between East Asian
// blocks and the others; spaces never cut.
std::vector<std::pair<std::int32_t, std::int32_t>> ScriptCuts(const InputOutputMapping& mapping,
                                                              const TextModelIterator& iterator, std::int32_t first,
                                                              std::int32_t end) {
  std::vector<std::pair<std::int32_t, std::int32_t>> pieces;
  if (iterator.GetModel() == nullptr || end <= first) {
    pieces.emplace_back(first, end);
    return pieces;
  }
  // The fraction 1.0 extends the range to the far edge of the last glyph, so that glyph's
  // characters are included. The scan then runs over characters, and each change is mapped back to
  // a glyph. With one glyph per character, three Latin letters, two ideographs and a letter give 0
  // to 3, 3 to 5 and 5 to 6.
  const auto [from, to] = mapping.OutputRangeToInput(GlyphPosition{first, 0}, GlyphPosition{end - 1, 1.0f}, 0);
  std::int32_t pieceStart = first;
  bool eastAsian = IsEastAsianCharacter(iterator, from, to);
  for (std::int32_t c = from + 1; c < to; ++c) {
    const unsigned short ch = SegmentCharacterAt(iterator, c);
    // A low surrogate was already judged together with its high half.
    if (IsSpaceCharacter(ch) || IsLowSurrogate(ch)) continue;
    const bool here = IsEastAsianCharacter(iterator, c, to);
    if (here == eastAsian) continue;
    // Reordered text can map a character to a glyph before the current piece, so the cut is
    // clamped. A cut on either edge would leave an empty piece and is dropped, but the script
    // change is still recorded below.
    const std::int32_t cut = std::clamp(mapping.InputToOutput(c, 1, 0).Normalized(), pieceStart, end);
    if (cut > pieceStart && cut < end) {
      pieces.emplace_back(pieceStart, cut);
      pieceStart = cut;
    }
    eastAsian = here;
  }
  pieces.emplace_back(pieceStart, end);
  return pieces;
}

}  // namespace

// Model ranges are taken in ascending order, and each pass moves on by at least one range, or by
// several when a TCY group takes in its followers.
void SegmentStrike::BuildUnderlineRuns(AnnotationRuns& runs, const GlyphBasedModelRuns& modelRuns,
                                       TextModelIterator& iterator, bool horizontal, std::int32_t glyphOffset) {
  runs.Clear();
  const std::int32_t engine = ComposerEngineAt(iterator);
  const std::vector<ModelRange> ranges = RangesOf(modelRuns, glyphOffset);
  for (std::size_t r = 0; r < ranges.size();) {
    const ModelRange& model = ranges[r];
    std::int32_t end = model.end;
    std::size_t next = r + 1;
    RunSource source;
    // The order of the tests matters: the run is known to exist and to have glyphs before its
    // source is looked up. A range that fails any test still counts, as a run without a line.
    if (model.run == nullptr || model.end <= model.first ||
        !SourceOfRange(source, children_, mapping_, engine, model.first, model.end, iterator)) {
      AppendCovering(runs, StrikeAnnotation(), model.first, model.end);
      r = next;
      continue;
    }
    // A TCY group is one run whatever its model runs.
    if (source.annotation.isTCYUnderline) {
      // Later model runs are taken in until the group's glyph count is reached: a group of 4 over
      // model runs of 2, 1 and 1 becomes one run of 4. Position, style and paint come from the
      // first of them.
      const std::int32_t wanted = GlyphCountOf(source.child.strike);
      while (end - model.first < wanted && next < ranges.size()) end = ranges[next++].end;
    }
    const RunPaint& paint = source.paint;
    // The iterator's position becomes the run's context, and CanMergeWith keeps lines with
    // different contexts apart.
    const StrikeAnnotation annotation(model.run->GetUnderlinePosition(), model.run->GetUnderlineStyle(),
                                      source.annotation, horizontal, iterator.Position(), source.style,
                                      paint.underlineOffset, paint.fill, paint.stroke, paint.fillFlag,
                                      paint.fillVisible, paint.strokeFlag, paint.strokeVisible);
    AppendCovering(runs, annotation, model.first, end);
    r = next;
  }
}

// Unlike the underline build, this first settles how a model run is divided and then looks up a
// source for each piece, so pieces of one model run can differ in metrics, style and paint.
void SegmentStrike::BuildStrikethroughRuns(AnnotationRuns& runs, const GlyphBasedModelRuns& modelRuns,
                                           TextModelIterator& iterator, bool horizontal, std::int32_t glyphOffset) {
  runs.Clear();
  const std::int32_t engine = ComposerEngineAt(iterator);
  const std::vector<ModelRange> ranges = RangesOf(modelRuns, glyphOffset);
  for (std::size_t r = 0; r < ranges.size();) {
    const ModelRange& model = ranges[r];
    std::size_t next = r + 1;
    if (model.run == nullptr || model.end <= model.first) {
      AppendCovering(runs, StrikeAnnotation(), model.first, model.end);
      r = next;
      continue;
    }
    std::int32_t end = model.end;
    std::vector<std::pair<std::int32_t, std::int32_t>> pieces;
    bool tcyGroup = false;
    bool groupStruck = false;
    if (!horizontal && model.run->IsTCY()) {
      // One TCY group is one range.
      tcyGroup = true;
      // One struck model run is enough to strike the whole group, so the flag gathers over all the
      // runs taken in, not just the first.
      groupStruck = model.run->GetStrikethroughPosition() != 0;
      while (next < ranges.size() && ranges[next].run != nullptr && ranges[next].run->IsTCY()) {
        groupStruck = groupStruck || ranges[next].run->GetStrikethroughPosition() != 0;
        end = ranges[next++].end;
      }
      pieces.emplace_back(model.first, end);
    } else if (!horizontal) {
      // Mixed vertical text is cut by script, so each piece can take its line position from the
      // style at its own start.
      pieces = ScriptCuts(mapping_, iterator, model.first, end);
    } else {
      pieces.emplace_back(model.first, end);
    }
    for (const auto& [first, pieceEnd] : pieces) {
      RunSource source;
      if (!SourceOfRange(source, children_, mapping_, engine, first, pieceEnd, iterator)) {
        // A piece without a source is covered all the same; skipping it would shift the glyph
        // numbers of the pieces that follow.
        AppendCovering(runs, StrikeAnnotation(), first, pieceEnd);
        continue;
      }
      const RunPaint& paint = source.paint;
      std::int32_t position = model.run->GetStrikethroughPosition();
      // In vertical text, a style with direction override 1 or 3 takes the ordinary strikethrough
      // distance in place of the x-height one.
      if (!horizontal && position == 1 && (paint.directionOverride == 1 || paint.directionOverride == 3)) position = 2;
      // This comes after the direction rule and before the annotation is built, because the
      // constructor picks the offset from the position. A struck group whose first run has
      // position 0 gets its line here.
      if (tcyGroup && groupStruck) position = 2;
      StrikeAnnotation annotation(position, source.annotation, horizontal, iterator.Position(), source.style,
                                  paint.fill, paint.stroke, paint.fillFlag, paint.fillVisible, paint.strokeFlag,
                                  paint.strokeVisible);
      // The line follows its glyphs' baseline alignment.
      annotation.Offset -= paint.alignmentShift;
      AppendCovering(runs, annotation, first, pieceEnd);
    }
    r = next;
  }
}

// Gives each unbroken stretch of averagable runs on one side a common thickness, weighted by glyph
// count, and the offset farthest from the text. Thickness 1 over 3 glyphs and 2 over 1 glyph
// average to 1.25; bottom offsets 4 and 6 both become 6.
void SegmentStrike::AverageUnderlines(AnnotationRuns& runs) {
  const std::int32_t count = runs.RunCount();
  for (std::int32_t i = 0; i < count;) {
    const StrikeAnnotation* head = runs.RunAt(i);
    // A run without a line, or one that can't be averaged, ends a stretch, so underlines on either
    // side of it are levelled separately.
    if (head == nullptr || !head->HasLine() || head->AverageSide == 0) {
      ++i;
      continue;
    }
    const std::int32_t side = head->AverageSide;
    double weighted = 0;
    std::int64_t length = 0;
    Real offset = head->Offset;
    std::int32_t end = i;
    for (; end < count; ++end) {
      const StrikeAnnotation* run = runs.RunAt(end);
      if (run == nullptr || !run->HasLine() || run->AverageSide != side) break;
      const std::int32_t n = runs.RunLength(end);
      weighted += static_cast<double>(run->Thickness) * n;
      length += n;
      // Top underlines (side 2) lie above the baseline: the farthest is the
      // smallest offset.
      offset = side == 2 ? std::min(offset, run->Offset) : std::max(offset, run->Offset);
    }
    // The length test guards the division; a stretch with no glyphs keeps the head's thickness.
    const Real thickness = length > 0 ? static_cast<Real>(weighted / static_cast<double>(length)) : head->Thickness;
    for (std::int32_t k = i; k < end; ++k) {
      const StrikeAnnotation* run = runs.RunAt(k);
      // The comparison is exact, so the whole stretch ends with identical values and runs that
      // already have them are not copied.
      if (run->Offset == offset && run->Thickness == thickness) continue;
      StrikeAnnotation changed(*run);
      changed.Offset = offset;
      changed.Thickness = thickness;
      runs.ReplaceRunData(k, changed);
    }
    // The head itself always qualifies, so end is past i and the walk moves forward.
    i = end;
  }
}

// --- Polygons --------------------------------------------------------------

namespace {

// The dash pattern's pieces of [start, end] for a phase origin at phase.
// A pattern whose dash is too short to show gives nothing; one without a
// gap is solid.
void DashPieces(std::vector<std::pair<Real, Real>>& pieces, Real start, Real end, Real phase, Real dash, Real gap) {
  // The negated tests also catch NaN: a NaN dash gives no pieces and a NaN gap gives a solid line.
  if (!(dash > kRealTolerance)) return;
  if (!(gap > kRealTolerance)) {
    pieces.emplace_back(start, end);
    return;
  }
  const double period = static_cast<double>(dash) + gap;
  // Finds the last pattern start at or before the line's start. With dash 4, gap 3, phase 0 and a
  // line from 10 to 30, the period is 7 and the first start is 7, giving the pieces 10 to 11, 14
  // to 18, 21 to 25 and 28 to 30.
  const double first = phase + std::floor((static_cast<double>(start) - phase) / period) * period;
  // Each piece's start is counted from the first, not summed step by step.
  for (std::int64_t k = 0;; ++k) {
    const double at = first + static_cast<double>(k) * period;
    if (!(at < end)) break;
    const Real a = static_cast<Real>(std::max<double>(at, start));
    const Real b = static_cast<Real>(std::min<double>(at + dash, end));
    // Drops slivers, and also a first dash that ends before the line begins: from start 12 the
    // dash 7 to 11 clips to 12 and 11.
    if (b - a >= kRealTolerance) pieces.emplace_back(a, b);
  }
}

// The third of the font's extents: the font box's height (the record keeps
// the em box, the font box and the character face box).
Real ThirdExtentOf(const FontGroupInfo& m) {
  return (m.boxB[1] - m.boxB[0]) * (m.upright ? m.verticalScale : m.horizontalScale);
}

}  // namespace

// Appends to the list without clearing it, so a caller can gather several runs in one. With the
// areas flag each shape has the line's full thickness; without it the shapes are flat lines to be
// stroked.
void SegmentStrike::AnnotationPolygons(AnnotationPolygonList& polygons, const StrikeAnnotation& annotation,
                                       std::int32_t first, std::int32_t end, TextModelIterator& iterator,
                                       std::int32_t flags) {
  if (!annotation.HasLine() || end <= first) return;
  // Half the thickness goes to each side of the line: thickness 2 at offset 5 covers 4 to 6.
  const Real half = annotation.Thickness * 0.5f;
  const bool areas = (flags & kAnnotationAreas) != 0;
  const bool toFrame = (flags & kAnnotationToFrame) != 0;

  // The boxes' matrices reach past the frame; the frame's own coordinates
  // are those of the strike four levels up.
  const VirtualStrike* frame = this;
  for (int n = 0; n < 4 && frame != nullptr; ++n) frame = frame->Parent();
  Matrix frameInverse;
  // The frame's inverse applies only when the to-frame flag is absent. With fewer than four
  // parents, or a matrix that can't be inverted, the points stay as the boxes' matrices give them.
  const bool useInverse = !toFrame && frame != nullptr && frame->LevelMatrix().Invert(frameInverse);
  const Matrix* inverse = useInverse ? &frameInverse : nullptr;

  const GlyphPosition from{first, 0};
  const GlyphPosition to{end - 1, 1.0f};
  // In the world-ready composer one glyph range can stand for several separate character ranges,
  // and each gets its own boxes and dash phase. Other engines give a single range.
  const std::vector<std::pair<std::int32_t, std::int32_t>> characters =
      ComposerEngineAt(iterator) == 1
          ? mapping_.OutputRangeToInputRanges(from, to, 0)
          : std::vector<std::pair<std::int32_t, std::int32_t>>{mapping_.OutputRangeToInput(from, to, 0)};
  const std::int32_t count = CharacterCount();
  for (auto [start, stop] : characters) {
    // No line under a trailing space or paragraph break.
    if (stop == count && stop > start) {
      const unsigned short last = SegmentCharacterAt(iterator, stop - 1);
      if (IsSpaceCharacter(last) || IsParagraphBreak(last, false)) --stop;
    }
    if (stop <= start) continue;
    SelectionBoxes boxes;
    AppendBoxes(boxes, CharacterRange{start, stop, 0}, iterator);
    const std::int32_t n = boxes.Length();
    if (n == 0) continue;

    if (annotation.IsTCY) {
      // A bar across the line through the middle of the TCY group.
      const SelectionBox& box = boxes[0];
      Matrix toFirst;
      if (!box.matrix.Invert(toFirst)) continue;
      Real low = std::min(box.startX, box.endX);
      Real high = std::max(box.startX, box.endX);
      for (std::int32_t i = 1; i < n; ++i) {
        const SelectionBox& b = boxes[i];
        for (Real x : {b.startX, b.endX}) {
          // The other boxes have matrices of their own, so their ends are brought into the first
          // box's coordinates before they are compared. Ends from 0 to 20 put the bar at 10, or
          // from 9 to 11 as an area of thickness 2.
          const Real local = toFirst.TransformPoint(b.matrix.TransformPoint(Point<Real>{x, b.top})).x;
          low = std::min(low, local);
          high = std::max(high, local);
        }
      }
      const Real middle = (low + high) * 0.5f;
      AnnotationPolygon polygon;
      StraightBoxPolygon(polygon, box, areas ? middle - half : middle, areas ? middle + half : middle, box.top,
                         box.bottom, inverse);
      polygons.Append(polygon);
      continue;
    }

    // The dash pattern runs on from box to box from the first box's start.
    const Point<Real> phaseOrigin = boxes[0].matrix.TransformPoint(Point<Real>{boxes[0].startX, 0});
    for (std::int32_t i = 0; i < n; ++i) {
      // A TCY side bar is drawn once for the whole group, on its last box for side 2 and on its
      // first for side 1.
      if ((annotation.TCYSide == 2 && i != n - 1) || (annotation.TCYSide == 1 && i != 0)) continue;
      const SelectionBox& box = boxes[i];
      // A box may run backwards, with startX above endX, and DashPieces needs its start below its
      // end.
      Real lineStart = std::min(box.startX, box.endX);
      Real lineEnd = std::max(box.startX, box.endX);
      Real cross0 = box.top;
      Real cross1 = box.bottom;
      if (annotation.TCYSide == 0) {
        // An ordinary line runs along the box at its offset from the baseline, in place of the
        // box's top and bottom.
        cross0 = cross1 = annotation.Offset;
        if (areas) {
          cross0 -= half;
          cross1 += half;
        }
        // Adjusts only the last box of a vertical line whose character range reaches one past the
        // segment's characters, with this break type and the to-frame flag.
        if (i == n - 1 && breakType_ == kSegmentBreakCaretOnLastGlyph && stop == count + 1 && !annotation.Horizontal &&
            toFrame) {
          const std::int32_t lastGlyph = GlyphCount() - 1;
          const GlyphChild child = ChildHoldingGlyph(children_, lastGlyph);
          StyleRunCursor style;
          if (child.strike != nullptr) StyleOfGlyph(style, child.strike, lastGlyph - child.first, iterator);
          const std::int32_t direction = style.IsValid() ? style.GetDirectionOverride() : 0;
          if (direction == 1 || direction == 3) {
            const FontGroupInfo& m = style.GetFontMetrics();
            // Both edges move by half the difference of the two extents, so the thickness is kept:
            // extents of 12 and 10 shift the line by 1. The direction is 0 for an invalid style,
            // so the metrics are not asked for without one.
            const Real shift = (MetricsFirstExtent(m) - ThirdExtentOf(m)) * 0.5f;
            cross0 += shift;
            cross1 += shift;
          }
        }
      } else {
        // The bar stands half the offset outside the group and keeps the box's top and bottom as
        // its ends. A top underline's offset is usually negative, so endX 20 with offset -4 gives
        // 22, while startX 0 with offset 4 gives -2.
        const Real at = (annotation.TCYSide == 2 ? box.endX : box.startX) - annotation.Offset * 0.5f;
        lineStart = lineEnd = at;
        if (areas) {
          lineStart -= half;
          lineEnd += half;
        }
      }
      std::vector<std::pair<Real, Real>> pieces;
      if (annotation.IsDashed) {
        Matrix toBox;
        // Seen from a second box that starts 10 further on, the origin lies at -10, so a pattern
        // of dash 4 and gap 3 continues with a dash from -3 to 1, clipped to 0 to 1. If the matrix
        // can't be inverted, the first box's startX is used as it is.
        const Real phase = box.matrix.Invert(toBox) ? toBox.TransformPoint(phaseOrigin).x : boxes[0].startX;
        DashPieces(pieces, lineStart, lineEnd, phase, annotation.DashLength, annotation.GapLength);
      } else {
        pieces.emplace_back(lineStart, lineEnd);
      }
      for (const auto& [a, b] : pieces) {
        AnnotationPolygon polygon;
        StraightBoxPolygon(polygon, box, a, b, cross0, cross1, inverse);
        polygons.Append(polygon);
      }
    }
  }
}

// --- Drawing ---------------------------------------------------------------

void SegmentStrike::DrawAnnotations(AnnotationRuns& runs, GraphicsPort* port, TextModelIterator& iterator,
                                    const GlyphDrawParams& params) {
  if (port == nullptr) return;
  const std::int32_t areas = params.outline ? kAnnotationAreas : 0;
  std::int32_t first = 0;
  // The step adds the current run's length before r moves on, so first stays right when a run is
  // skipped with continue.
  for (std::int32_t r = 0; r < runs.RunCount(); first += runs.RunLength(r), ++r) {
    const StrikeAnnotation* run = runs.RunAt(r);
    if (run == nullptr || !run->HasLine()) continue;
    AnnotationPolygonList polygons;
    AnnotationPolygons(polygons, *run, first, first + runs.RunLength(r), iterator, areas | kAnnotationToFrame);
    // A run that yields no shapes leaves the port untouched, with no empty begin and end pair.
    if (polygons.Length() == 0) continue;
    port->Begin();
    port->NewPath();
    for (std::int32_t p = 0; p < polygons.Length(); ++p) {
      const AnnotationPolygon& polygon = polygons[p];
      if (polygon.Length() == 0) continue;
      port->MoveTo(polygon[0]);
      for (std::int32_t k = 1; k < polygon.Length(); ++k) port->LineTo(polygon[k]);
      port->ClosePath();
    }
    port->SetLineWidth(run->Thickness);
    // Areas are filled; lines without them are stroked at their thickness.
    const auto paintPath = [&] {
      if (params.outline)
        port->Fill();
      else
        port->Stroke();
    };
    // Mode 1 paints without applying a paint of the run's own, so the port's current one is used.
    if (params.mode == 1) {
      // At most one paint is used per run. A visible fill comes first unless the mode is 3; the
      // stroke paint is tried only when the fill wasn't used and the mode isn't 2.
      paintPath();
    } else if (run->Fill && run->FillVisible && params.mode != 3) {
      port->ApplyPaint(run->FillPaint.Get(), !params.outline, underlineInvalidation_);
      paintPath();
    } else if (run->Stroke && run->StrokeVisible && params.mode != 2) {
      port->ApplyPaint(run->StrokePaint.Get(), !params.outline, underlineInvalidation_);
      paintPath();
    }
    // Closes the Begin above on every branch, including when nothing was painted.
    port->End();
  }
}

// The shapes are always asked for as areas, because they go to the sink as outlines and no line
// width is passed with them.
void SegmentStrike::PlayAnnotations(AnnotationRuns& runs, VirtualStrikeOutlinePlayer& sink,
                                    TextModelIterator& iterator) {
  std::int32_t first = 0;
  for (std::int32_t r = 0; r < runs.RunCount(); first += runs.RunLength(r), ++r) {
    const StrikeAnnotation* run = runs.RunAt(r);
    if (run == nullptr || !run->HasLine()) continue;
    AnnotationPolygonList polygons;
    AnnotationPolygons(polygons, *run, first, first + runs.RunLength(r), iterator,
                       kAnnotationAreas | kAnnotationToFrame);
    for (std::int32_t p = 0; p < polygons.Length(); ++p) {
      const AnnotationPolygon& polygon = polygons[p];
      if (polygon.Length() == 0) continue;
      // Each polygon is a path of its own with its own paint record, so one dashed line becomes
      // several paths with the same style.
      sink.BeginPath();
      sink.MoveTo(polygon[0]);
      for (std::int32_t k = 1; k < polygon.Length(); ++k) sink.LineTo(polygon[k]);
      sink.ClosePath();
      OutlinePaintRecord paint;
      paint.fill = run->Fill && run->FillVisible;
      paint.fillPaint = run->FillPaint;
      // The record borrows the style sheet by plain pointer, while the fill paint is copied as an
      // AutoPtr.
      paint.style = run->Style.GetStyleSheet().Get();
      sink.SetStyle(paint);
      sink.EndPath();
    }
  }
}

// A null list raises an exception even when there are no lines to collect. Shapes already in the
// list are kept, and the new ones follow in run order.
void SegmentStrike::CollectAnnotations(AnnotationRuns& runs, AnnotationPolygonList* polygons,
                                       TextModelIterator& iterator) {
  if (polygons == nullptr) throw ProgrammerException(kSegmentStrikeSource, kSegmentStrikeNoPolygonsLine);
  std::int32_t first = 0;
  for (std::int32_t r = 0; r < runs.RunCount(); first += runs.RunLength(r), ++r) {
    const StrikeAnnotation* run = runs.RunAt(r);
    if (run != nullptr && run->HasLine())
      AnnotationPolygons(*polygons, *run, first, first + runs.RunLength(r), iterator,
                         kAnnotationAreas | kAnnotationToFrame);
  }
}

}  // namespace TXK

// A segment strike filled from the composer's boxes of one line, and its
// drawing: character backgrounds, the glyph children, then underlines and
// strike-throughs, which are computed afresh at every draw.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "TXKCharacters.h"
#include "TXKGlyphBasedModelRuns.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKGlyphStrike.h"
#include "TXKGlyphStrikeEmission.h"
#include "TXKLineAdjustments.h"
#include "TXKParagraphBox.h"
#include "TXKSegmentStrike.h"
#include "TXKStrikeAnnotation.h"
#include "TXKStyleRunCursor.h"
#include "TXKTextFrame.h"
#include "TXKTextModel.h"
#include "TXKWariChuBox.h"

namespace TXK {

namespace {

// At the magnitude of kEmptyLow neighbouring floats lie far more than 0.005 apart, so the
// comparisons in IsEmptyBounds amount to equality with the starting values.
constexpr Real kNear = 0.005f;
// Starting limit for bounds that are still empty: top and left begin at plus this value, bottom
// and right at minus it, so the first point given to GrowBounds replaces all four.
constexpr Real kEmptyLow = 3.4028235e37f;

// The text of a box at its start (the box keeps an iterator into its
// paragraph).
TextModelIterator BoxText(const ParagraphBox& box) {
  // A copy is moved, so the iterator kept in the box stays where it was. Without a model there is
  // no text to move in and the copy goes back unmoved.
  TextModelIterator at = box.Position;
  if (at.GetModel() != nullptr) at.SetPosition(box.start);
  return at;
}

// Without a model the answer is 0, which sends BuildFromBoxes down the branch that handles the
// boxes one by one.
std::int32_t EngineAt(TextModelIterator at) {
  if (at.GetModel() == nullptr) return 0;
  return StyleRunCursor::GetComposerEngine(at);
}

// Whether the box ends where its paragraph does.
bool EndsParagraph(const ParagraphBox& box) {
  // The paragraph bounds of the text decide when there is a model; the flag stored in the box is
  // only the fallback.
  TextModelIterator at = BoxText(box);
  if (at.GetModel() == nullptr) return box.endOfParagraph;
  return at.ParagraphBounds().end == box.end;
}

void GrowBounds(Rectangle<Real>& bounds, const Point<Real>& p) {
  bounds.top = std::min(bounds.top, p.y);
  bounds.bottom = std::max(bounds.bottom, p.y);
  bounds.left = std::min(bounds.left, p.x);
  bounds.right = std::max(bounds.right, p.x);
}

// True while no point has been added, that is, while all four sides still hold their inverted
// starting values.
bool IsEmptyBounds(const Rectangle<Real>& b) {
  return std::fabs(b.top - kEmptyLow) <= kNear && std::fabs(b.left - kEmptyLow) <= kNear &&
         std::fabs(b.bottom + kEmptyLow) <= kNear && std::fabs(b.right + kEmptyLow) <= kNear;
}

// The glyph-based model runs over the segment's characters from the
// iterator.
void SegmentModelRuns(GlyphBasedModelRuns& runs, const InputOutputMapping& mapping, const TextModelIterator& text,
                      std::int32_t count) {
  // Without a model the runs stay as the caller passed them, and the callers here pass fresh ones.
  TextModel* model = text.GetModel();
  if (model == nullptr) return;
  const std::int32_t start = text.Position();
  // The count is cut at the end of the text: start 10, count 5 and a text of 12 characters give 10
  // to 12. The maximum taken below keeps the range from turning round when the start already lies
  // past the end.
  const std::int32_t end = std::min(start + count, text.TextLength());
  TextModelRange range;
  model->MakeRange(range, start, std::max(start, end));
  runs.Rebuild(mapping, range, -1, 0);
}

}  // namespace

// A segment that is not in a text frame counts as horizontal.
bool SegmentStrike::IsHorizontalLine() const {
  const TextFrame* frame = FrameOfSegment(this);
  return frame == nullptr || frame->GetLineOrientation() == 0;
}

// The cursors need the segment's own node and its index among the parent's children, and both are
// found by walking that list from the front. A segment without a parent keeps the cursors it has.
void SegmentStrike::UpdateStrikeTree() {
  if (Parent() == nullptr) return;
  StrikeList& siblings = StrikeList::Value(parent_.node)->Children();
  std::int32_t index = 0;
  for (StrikeList::NodeBase* n = siblings.First(); n != siblings.Sentinel(); n = n->next, ++index) {
    if (StrikeList::Value(n).Get() == this) {
      SetCursors(parent_, StrikeCursor{&siblings, n, index});
      return;
    }
  }
}

// --- Building ----------------------------------------------------------------

void SegmentStrike::BuildFromBoxes(GlyphRunBuffer& buffer, const Array<AutoPtr<ParagraphBox>>& boxes,
                                   const TextModelIterator& iterator, bool justify, Real& remaining,
                                   bool noSelfMadeStrikes, const ComposerLineAdjustments* lineAdjustments) {
  // The mapping is copied first because the character count that limits every box range below is
  // read from it.
  mapping_ = *buffer.Mapping();
  const std::int32_t boxCount = boxes.Length();
  const ParagraphBox* first = boxCount > 0 ? boxes[0].Get() : nullptr;
  const ParagraphBox* last = boxCount > 0 ? boxes[boxCount - 1].Get() : nullptr;
  breakType_ = last != nullptr ? last->boxKind : kSegmentBreakNone;
  // The first box's text decides the engine for the whole line; the passed iterator stands in when
  // there are no boxes.
  const std::int32_t engine = EngineAt(first != nullptr ? BoxText(*first) : iterator);
  const bool paragraphEnds = last != nullptr && EndsParagraph(*last);
  const std::int32_t characters = mapping_.CharacterCount();

  if (engine == 1) {
    // The world-ready composer placed the whole line; it is never
    // justified here.
    BuildGlyphStrikes(*this, StrikeCursor{}, buffer, 0, characters, iterator, NoPathLayout(), 0, 0, true, true,
                      paragraphEnds);
  } else {
    // Distribution over the boxes comes before the glyph justification, and both work on the same
    // remaining width, so their order matters.
    if (justify && first != nullptr) {
      if (first->HasMojiKumiTable()) DistributeOverBoxes(buffer, boxes, remaining);
      JustifyGlyphs(buffer, boxes, remaining);
    }
    // A warichu's sub-lines take the line's letter spacing over their stretch
    // amount when they are emitted below.
    if (lineAdjustments != nullptr)
      for (std::int32_t i = 0; i < boxCount; ++i)
        if (boxes[i].Get() != nullptr && boxes[i]->IsWariChu())
          if (auto* wariChu = dynamic_cast<WariChuParagraphBox*>(boxes[i].Get()))
            wariChu->SetStretchRatio(lineAdjustments->letterSpacing);
    // The composer took the first box's start hang off the line's width;
    // the glyphs hang out of the line's start by as much.
    const Real startShift = StartHangShift(first);
    // Neighbouring ordinary boxes are gathered into one pending range and built by one call. With
    // boxes 0-4, 4-6, a cross-oriented 6-8 and 8-10, the calls are flush for 0-6, EmitOwnGlyphs
    // for 6-8, then flush for 8-10.
    std::int32_t pendingStart = 0;
    std::int32_t pendingEnd = 0;
    bool pending = false;
    bool firstCall = true;
    const auto flush = [&](bool endsParagraph) {
      BuildGlyphStrikes(*this, StrikeCursor{}, buffer, pendingStart, pendingEnd, iterator, NoPathLayout(), 0, 0, true,
                        firstCall, endsParagraph, startShift);
      firstCall = false;
    };
    for (std::int32_t i = 0; i < boxCount; ++i) {
      ParagraphBox* box = boxes[i].Get();
      if (box == nullptr) continue;
      // Box positions count in the text, glyph ranges from the segment's first character. With
      // firstCharacterIndex_ 100 and 20 characters, a box from 115 to 125 becomes 15 to 20. The
      // end is clamped from the start upwards, so the range is never inverted.
      const std::int32_t start = std::clamp(box->start - firstCharacterIndex_, 0, characters);
      const std::int32_t end = std::clamp(box->end - firstCharacterIndex_, start, characters);
      if (!noSelfMadeStrikes && box->IsCrossOrientation()) {
        // What came before the box must be emitted first, or the children would be out of text
        // order. The pending flag makes a box whose range is empty still lead to a build call.
        if (pendingEnd > pendingStart || pending) flush(false);
        box->EmitOwnGlyphs(*this, buffer, TextRange{start, end, false}, iterator, i == 0, i == boxCount - 1);
        pendingStart = pendingEnd = end;
        pending = false;
        continue;
      }
      pendingEnd = std::max(pendingEnd, end);
      pending = true;
    }
    // Only this last flush may say that the paragraph ends; the flushes ahead of a cross-oriented
    // box pass false because more of the line follows.
    if (pendingEnd > pendingStart || pending) flush(paragraphEnds);
  }
  UpdateStrikeTree();
  UpdateUnderlineInvalidation(iterator);
}

void SegmentStrike::RebuildFrom(const SegmentStrike& other, const TextModelIterator& iterator) {
  // Held first: the other strike may be this one.
  const StrikeList templates(other.ConstChildren());
  // The mapping and the index are copied for the same reason as the templates: once the children
  // are cleared and the fields written, the other strike could no longer be read if it is this
  // one.
  const InputOutputMapping mapping(other.mapping_);
  const std::int32_t firstCharacter = other.firstCharacterIndex_;
  children_.Clear();
  mapping_ = mapping;
  firstCharacterIndex_ = firstCharacter;
  // The break type is reset and not taken over from the other strike.
  breakType_ = kSegmentBreakNone;
  AppendGlyphStrikes(*this, StrikeCursor{}, templates, iterator, Point<Real>{0, 0});
  UpdateStrikeTree();
  UpdateUnderlineInvalidation(iterator);
}

// The rectangle is found by building the same averaged underline runs that Draw uses, turning them
// into polygons and bounding their points. Changes to how Draw builds its underline runs belong
// here too.
void SegmentStrike::UpdateUnderlineInvalidation(const TextModelIterator& iterator) {
  if (Parent() == nullptr) return;
  // Reset ahead of the remaining early returns, so a segment without a model or without lines
  // doesn't keep an outdated rectangle.
  underlineInvalidation_ = Rectangle<Real>{};
  if (iterator.GetModel() == nullptr) return;
  TextModelIterator text = iterator;
  GlyphBasedModelRuns modelRuns;
  SegmentModelRuns(modelRuns, mapping_, text, CharacterCount());
  AnnotationRuns runs;
  BuildUnderlineRuns(runs, modelRuns, text, IsHorizontalLine(), 0);
  AverageUnderlines(runs);
  if (runs.TotalLength() == 0) return;
  Rectangle<Real> bounds{kEmptyLow, -kEmptyLow, kEmptyLow, -kEmptyLow};
  bool anyLine = false;
  const Matrix toLocal = RootToLocalMatrix();
  // Character index at which the current run starts. It is advanced in the loop header, so runs
  // skipped by continue still count: run lengths 3 and 4 give starts 0 and 3.
  std::int32_t first = 0;
  for (std::int32_t r = 0; r < runs.RunCount(); first += runs.RunLength(r), ++r) {
    const StrikeAnnotation* run = runs.RunAt(r);
    if (run == nullptr || !run->HasLine()) continue;
    anyLine = true;
    AnnotationPolygonList polygons;
    AnnotationPolygons(polygons, *run, first, first + runs.RunLength(r), text, kAnnotationAreas | kAnnotationToFrame);
    for (std::int32_t p = 0; p < polygons.Length(); ++p)
      for (std::int32_t k = 0; k < polygons[p].Length(); ++k)
        GrowBounds(bounds, toLocal.TransformPoint(polygons[p][k]));
  }
  // Runs with a line may still give no polygon; the bounds are then inverted and must not be
  // stored.
  if (anyLine && !IsEmptyBounds(bounds)) underlineInvalidation_ = bounds;
}

// --- Drawing -----------------------------------------------------------------

void SegmentStrike::DrawBackgrounds(GraphicsPort* port, TextModelIterator& text, const CharacterRange& range) {
  if (port == nullptr || text.GetModel() == nullptr) return;
  const std::int32_t count = CharacterCount();
  std::int32_t end = std::min(range.end, count);
  // No highlight behind the paragraph break that ends a segment.
  if (end == count && end > 0 && IsParagraphBreak(SegmentCharacterAt(text, end - 1), false)) --end;
  // Indexes count from the iterator's position, so the limit is the text left after it and not the
  // whole text length.
  const std::int32_t textEnd = text.TextLength() - text.Position();
  end = std::min(end, textEnd);
  std::int32_t start = std::max(range.start, 0);
  // Gives the background flag of one character and, on request, its paint. A character without a
  // style sheet has no background.
  const auto backgroundAt = [&](std::int32_t index, AutoPtr<VirtualPaint>* paint) {
    TextModelIterator at = text;
    at.Advance(index);
    const ConstAutoResource<StyleSheet> sheet = at.GetStyleSheet();
    if (!sheet.IsSet()) return false;
    const StyleSheet::Features* defaults = at.ParagraphDefaultStyle();
    if (paint != nullptr) *paint = sheet.Get()->GetFillBackgroundColor(defaults);
    return sheet.Get()->GetFillBackgroundFlag(defaults);
  };
  // Characters with equal flags are gathered into one run, so each highlighted run is filled once.
  // The stop index begins one past the start, so every round moves forward.
  while (start < end) {
    AutoPtr<VirtualPaint> paint;
    const bool flag = backgroundAt(start, &paint);
    std::int32_t stop = start + 1;
    while (stop < end && backgroundAt(stop, nullptr) == flag) ++stop;
    if (flag) {
      SelectionBoxes boxes;
      AppendBoxes(boxes, CharacterRange{start, stop, 0}, text);
      AnnotationPolygonList polygons;
      // Union of the run's polygons, handed to the paint as the area it covers.
      Rectangle<Real> area{kEmptyLow, -kEmptyLow, kEmptyLow, -kEmptyLow};
      for (std::int32_t b = 0; b < boxes.Length(); ++b) {
        const SelectionBox& box = boxes[b];
        AnnotationPolygon polygon;
        StraightBoxPolygon(polygon, box, box.startX, box.endX, box.top, box.bottom, nullptr);
        for (std::int32_t k = 0; k < polygon.Length(); ++k) GrowBounds(area, polygon[k]);
        polygons.Append(polygon);
      }
      if (polygons.Length() > 0) {
        port->Begin();
        port->ApplyPaint(paint.Get(), false, area);
        port->NewPath();
        // All polygons go into one path before the single fill.
        for (std::int32_t p = 0; p < polygons.Length(); ++p) {
          port->MoveTo(polygons[p][0]);
          for (std::int32_t k = 1; k < polygons[p].Length(); ++k) port->LineTo(polygons[p][k]);
          port->ClosePath();
        }
        port->Fill();
        port->End();
      }
    }
    start = stop;
  }
}

std::int32_t SegmentStrike::Draw(GraphicsPort* port, TextModelIterator& position, const GlyphDrawParams* params,
                                 ChildMatcher&) {
  // The widest rectangle a Real can hold, so the glyph visit is given no real limit on its area.
  const Rectangle<Real> everywhere{-FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX};
  TextModelIterator at = position;
  // Backgrounds go first so that the glyphs are painted over them.
  DrawBackgrounds(port, at, CharacterRange{0, CharacterCount(), 0});
  bool hasDecorations = false;
  const PathTextLayout* path = params != nullptr ? params->pathLayout : nullptr;
  at = position;
  const bool drawn = VisitGlyphs(port, params, at, &mapping_, path, everywhere, hasDecorations, 0);
  if (drawn && position.GetModel() != nullptr) {
    const GlyphDrawParams defaults;
    const GlyphDrawParams& options = params != nullptr ? *params : defaults;
    TextModelIterator text = position;
    GlyphBasedModelRuns modelRuns;
    SegmentModelRuns(modelRuns, mapping_, text, CharacterCount());
    const bool horizontal = IsHorizontalLine();
    AnnotationRuns runs;
    // Mode 4 hands the annotation polygons to the caller's list instead of drawing them.
    const auto paint = [&] {
      if (options.mode == 4)
        CollectAnnotations(runs, options.polygons, text);
      else
        DrawAnnotations(runs, port, text, options);
    };
    // The same runs object serves underlines and then strike-throughs, so the first set must be
    // painted before the second is built. Only the underlines are averaged.
    BuildUnderlineRuns(runs, modelRuns, text, horizontal, 0);
    AverageUnderlines(runs);
    paint();
    BuildStrikethroughRuns(runs, modelRuns, text, horizontal, 0);
    paint();
  }
  // The caller's iterator moves past this segment's characters even when nothing was drawn.
  if (position.GetModel() != nullptr) position.Advance(CharacterCount());
  return drawn ? 1 : 0;
}

void SegmentStrike::DrawRange(const CharacterRange& range, GraphicsPort* port, TextModelIterator& position,
                              const GlyphDrawParams* params, ChildMatcher&) {
  GlyphRange glyphs{};
  TextModelIterator at = position;
  // The world-ready engine can map one character range to several glyph ranges. They are joined
  // from the start of the first to the end of the last: 2-4 and 7-9 become 2-9. No range at all
  // leaves the empty glyph range.
  if (EngineAt(at) == 1) {
    const auto ranges = mapping_.InputRangeToOutputRanges(range.start, range.end, 0, false);
    if (!ranges.empty()) glyphs = GlyphRange{ranges.front().first, ranges.back().second};
  } else {
    const auto [start, end] = mapping_.InputRangeToOutput(range.start, range.end, 0);
    glyphs = GlyphRange{start, end};
  }
  DrawBackgrounds(port, at, range);
  // The range goes to whatever of the outline sinks the output is.
  if (auto* sink = dynamic_cast<PathSink*>(port)) {
    at = position;
    VisitGlyphRange(glyphs, sink, at, params != nullptr ? params->pathLayout : nullptr,
                    params != nullptr && params->showHidden);
  }
  // Underlines and strike-throughs go only to an outline player. As in Draw, one runs object is
  // refilled, so each set is played before the next is built.
  auto* player = dynamic_cast<VirtualStrikeOutlinePlayer*>(port);
  if (player == nullptr || position.GetModel() == nullptr) return;
  TextModelIterator text = position;
  GlyphBasedModelRuns modelRuns;
  SegmentModelRuns(modelRuns, mapping_, text, CharacterCount());
  const bool horizontal = IsHorizontalLine();
  AnnotationRuns runs;
  BuildUnderlineRuns(runs, modelRuns, text, horizontal, 0);
  AverageUnderlines(runs);
  PlayAnnotations(runs, *player, text);
  BuildStrikethroughRuns(runs, modelRuns, text, horizontal, 0);
  PlayAnnotations(runs, *player, text);
}

}  // namespace TXK

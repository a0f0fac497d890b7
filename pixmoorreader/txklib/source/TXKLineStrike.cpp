/*
 * Builds a composed line as a tree of strikes, streams and compares it, and answers selection
 * queries for it. Build adds a list label first where the paragraph needs one, then one segment
 * strike per composed segment, and widens the line's selection extents once these children stand.
 * The extents are kept in the line's own coordinates, with the ascent negative above the baseline,
 * and selection boxes are stretched to them. Glyph strikes hold positions of their own, so moving
 * a finished line means shifting them as well as the line's transform.
 */
#include "TXKLineStrike.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "TXKComposerBox.h"
#include "TXKFlatRun.h"
#include "TXKGlyphGenerator.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKGlyphRunIterator.h"
#include "TXKGlyphStrike.h"
#include "TXKListStyle.h"
#include "TXKParagraphBox.h"
#include "TXKParagraphComposition.h"
#include "TXKParagraphSheet.h"
#include "TXKRunData.h"
#include "TXKSegmentStart.h"
#include "TXKSegmentStrike.h"
#include "TXKStream.h"
#include "TXKStyleRunCursor.h"
#include "TXKTextCell.h"
#include "TXKTextModel.h"
#include "TXKValueTypes.h"
#include "TXKWorldReadyRange.h"

namespace TXK {

namespace {

// Baselines and extents compare within 0.1, both ends included.
constexpr Real kLineTolerance = 0.1f;

bool Within(Real a, Real b) { return std::fabs(a - b) <= kLineTolerance; }

}  // namespace

void LineStrike::Stream(TXK::Stream& stream) {
  const StreamKey baseline{"Baseline", 10, 2};
  // From version 3 on the stream carries no metrics, so a line read from it keeps the metrics it
  // already had. Older streams hold three of them, and these must be taken in the same order as
  // they were written.
  if (IsStreamVersion3OrLater(stream)) {
    stream.StreamRealWithDefault(&baseline_, baseline, 0);
  } else {
    stream.StreamReal(&baseline_, baseline);
    stream.StreamReal(&metrics_.m[0], StreamKey{"Leading", 11, 2});
    stream.StreamReal(&metrics_.m[1], StreamKey{"EMHeight", 12, 2});
    stream.StreamReal(&metrics_.m[4], StreamKey{"DHeight", 13, 2});
  }
  stream.StreamRealWithDefault(&selectionAscent_, StreamKey{"SelectionAscent", 14, 2}, 0);
  stream.StreamRealWithDefault(&selectionDescent_, StreamKey{"SelectionDescent", 15, 2}, 0);
  GroupStrike::Stream(stream);
}

bool LineStrike::IsEquivalent(const VirtualStrike& other) const {
  // The base compares first, and a strike of another type fails the cast and is not equivalent.
  // The metrics are left out, so lines that differ just there still match; baselines 100 and
  // 100.05 match, 100 and 100.2 do not.
  if (!GroupStrike::IsEquivalent(other)) return false;
  const auto* line = dynamic_cast<const LineStrike*>(&other);
  return line != nullptr && Within(baseline_, line->baseline_) && Within(selectionAscent_, line->selectionAscent_) &&
         Within(selectionDescent_, line->selectionDescent_);
}

AutoPtr<VirtualStrike> LineStrike::Clone() const { return AutoPtr<VirtualStrike>(new LineStrike(*this)); }

void LineStrike::Accept(VirtualStrikeOutlinePlayer& player) {
  // The line is visited twice, with 0 before its children and 1 after them, so a player can open
  // and close whatever it keeps per line.
  player.VisitLine(*this, 0);
  VisitChildren(player);
  player.VisitLine(*this, 1);
}

}  // namespace TXK

// ---- building, selection and list labels ------------------------------------------

namespace TXK {

namespace {

bool IsWhiteForBaselines(unsigned short c) {
  if (c == 0x0009 || c == 0x00AD || (c >= 0x2000 && c <= 0x200B) || c == 0x000D || c == 0x2029 || c == 0x0003)
    return true;
  // Has to stand before the last test, where U+001A would count as white for being below 0x21.
  // Character 0 does count as white there, which is what LineCharacterAt answers when it has
  // nothing to read.
  if (c == 0x001A) return false;
  return c == 0x0020 || c == 0x00A0 || c == 0x2002 || c == 0x2003 || c == 0x2009 || c == 0x200A || c == 0x3000 ||
         c < 0x0021;
}

unsigned short LineCharacterAt(const TextModelIterator& base, std::int32_t offset) {
  TextModelIterator at = base;
  at.SetPosition(base.Position() + offset);
  // The position is read back after it is set: if the iterator did not land there, or stands at
  // the end, the answer is 0. Working on a copy leaves the caller's iterator in place.
  return at.Position() == base.Position() + offset && at.NotAtEnd() ? at.GetCharacter() : 0;
}

ConstAutoResource<ParagraphSheet> ParagraphSheetAt(const TextModelIterator& iterator) {
  TextModelIterator at = iterator;
  // Without a model the handle comes back unset, so callers test IsSet before they use it.
  return at.GetModel() != nullptr ? at.GetParagraphSheet() : ConstAutoResource<ParagraphSheet>();
}

ConstAutoResource<ParagraphSheet> SheetOfParagraphRun(BaseUndoRun& runs, std::int32_t r) {
  const auto* data = dynamic_cast<const BasicParagraphRunData<ParagraphSheet>*>(runs.RunData(r).Get());
  // Run data of another type gives an unset handle, which ends the walk in ListItemNumber.
  return data != nullptr ? data->sheet : ConstAutoResource<ParagraphSheet>();
}

// Moves every glyph strike of a subtree by the change of its line's root
// translation.
void ShiftGlyphStrikes(StrikeList& list, Real newX, Real newY, Real oldX, Real oldY) {
  for (StrikeList::NodeBase* n = list.First(); n != list.Sentinel(); n = n->next) {
    VirtualStrike* strike = StrikeList::Value(n).Get();
    if (strike == nullptr) continue;
    // A glyph strike is moved and not entered; other strikes are searched for glyphs at greater
    // depth. The old and new translations are those of the line's root, so the same four numbers
    // serve at each depth.
    if (auto* glyph = dynamic_cast<GlyphStrike*>(strike))
      glyph->MoveBy(newX, newY, oldX, oldY);
    else if (strike->ChildCount() > 0)
      ShiftGlyphStrikes(strike->Children(), newX, newY, oldX, oldY);
  }
}

}  // namespace

LineStrike::LineStrike(StrikeCursor parentCursor, std::int32_t childProcession, const ComposedSegment& segment)
    : BoxSelectGroupCharacterStrike(parentCursor, TransformInParent(Point<Real>{0, segment.baseline}, 0),
                                    Rectangle<Real>{}, childProcession),
      baseline_(segment.baseline),
      selectionAscent_(-segment.metrics.m[9]),
      selectionDescent_(segment.metrics.m[10]),
      metrics_(segment.metrics),
      baselineAlignment_(segment.baselineAlignment) {
  // The height comes from the metrics and the width from the parent: m9 of 9 and m10 of 3 give
  // extents of -9 and 3. Without a parent strike left and right stay 0.
  Rectangle<Real> bounds{selectionAscent_, selectionDescent_, 0, 0};
  // A cursor on the sentinel stands behind the last node and holds no strike, so it counts as
  // having no parent.
  const bool hasParent = parentCursor.list != nullptr && parentCursor.node != nullptr &&
                         parentCursor.node != parentCursor.list->Sentinel();
  if (hasParent) {
    const AutoPtr<VirtualStrike>& parent = StrikeList::Value(parentCursor.node);
    if (parent) {
      bounds.left = parent->Bounds().left;
      bounds.right = parent->Bounds().right;
    }
  }
  bounds_ = bounds;
}

// ---- selection --------------------------------------------------------------------

void LineStrike::StretchBox(SelectionBox& box) const {
  if (box.skip) return;
  // The box has its own matrix to root space, so its origin is taken to root and back into the
  // line to express the extents in box coordinates. For an origin at y -4 and extents -9 and 3,
  // the box must reach at least from -5 to 7.
  const Point<Real> root = box.matrix.TransformPoint(Point<Real>{0, 0});
  const Real y = RootToLocalMatrix().TransformPoint(root).y;
  box.top = std::min(box.top, selectionAscent_ - y);
  box.bottom = std::max(box.bottom, selectionDescent_ - y);
}

bool LineStrike::BoxAt(SelectionBox& box, const CharacterPosition& position, TextModelIterator& iterator) {
  if (!BoxSelectGroupCharacterStrike::BoxAt(box, position, iterator)) return false;
  StretchBox(box);
  return true;
}

void LineStrike::AppendBoxes(SelectionBoxes& boxes, const CharacterRange& range, TextModelIterator& iterator) {
  // The list may already hold boxes of other lines. Stretching starts behind them, as this line's
  // extents mean nothing for those.
  const std::int32_t before = boxes.Length();
  BoxSelectGroupCharacterStrike::AppendBoxes(boxes, range, iterator);
  for (std::int32_t i = before; i < boxes.Length(); ++i) StretchBox(boxes[i]);
}

void LineStrike::AppendBaselines(BaselineRanges& ranges, ChildMatcher&, const TextModelIterator& iterator) {
  // Without a model every character reads as white: nothing to record.
  if (iterator.GetModel() == nullptr) return;
  std::int32_t n = CharacterCount();
  if (n > 0) {
    TextModelIterator at = iterator;
    const std::int32_t lineEnd = iterator.Position() + n;
    // The last character of a paragraph or of the text is left out of the search for content.
    if (at.ParagraphBounds().end == lineEnd || at.TextLength() == lineEnd) --n;
  }
  std::int32_t front = 0;
  while (front < n && IsWhiteForBaselines(LineCharacterAt(iterator, front))) ++front;
  // Blanks are trimmed at both ends but kept between words. For a paragraph of space, a, b, space,
  // c, d, space and return, n falls from 8 to 7, front is 1 and back is 6, so one stretch from a
  // to d is recorded.
  std::int32_t back = n;
  while (back > front && IsWhiteForBaselines(LineCharacterAt(iterator, back - 1))) --back;
  if (back <= front) return;
  SelectionBoxes boxes(0, 10);
  TextModelIterator at = iterator;
  // The base version is called on purpose: just the x ends at y 0 are used, so stretching the
  // boxes to the line's height would be wasted. The box matrix takes both points to root space.
  BoxSelectGroupCharacterStrike::AppendBoxes(boxes, CharacterRange{front, back, 0}, at);
  for (std::int32_t i = 0; i < boxes.Length(); ++i) {
    const SelectionBox& box = boxes[i];
    ranges.Append(InclusiveRange<Point<Real>>{box.matrix.TransformPoint(Point<Real>{box.startX, 0}),
                                              box.matrix.TransformPoint(Point<Real>{box.endX, 0}), true});
  }
}

CharacterLocation LineStrike::LocateCharacter(const CharacterPosition& position, TextModelIterator& text,
                                              const ForestIterator& place, bool atStart) {
  // At the line's start the first segment answers, even if it is a label, and is given its own
  // place below this line. A first child that is no segment falls through to the base's search.
  if (atStart && children_.Size() > 0) {
    StrikeList::NodeBase* first = children_.First();
    if (auto* segment = dynamic_cast<SegmentStrike*>(StrikeList::Value(first).Get())) {
      StrikeCursor own;
      segment->ParentCursor(own);
      return segment->LocateCharacter(position, text, ForestIterator(own, StrikeCursor{&children_, first, 0}), atStart);
    }
  }
  return BoxSelectGroupCharacterStrike::LocateCharacter(position, text, place, atStart);
}

void LineStrike::MoveToBaseline(Real baseline, Real oldRootX, Real oldRootY, const TextModelIterator& text) {
  // The baseline is held twice, here and as the y of the transform's origin, and the two have to
  // change together.
  baseline_ = baseline;
  transform_.origin = Point<Real>{transform_.origin.x, baseline};
  // Read after the origin has changed, so this is the new root position. The old one can no longer
  // be worked out here, which is why the caller has to pass it, taken before the call.
  const Matrix root = LocalToRootMatrix();
  const Point<Real> at = root.TransformPoint(Point<Real>{0, 0});
  // The line's start names its first segment (a label among them); each
  // segment's glyph strikes are walked from its first child, so a segment
  // without glyphs ends no walk but its own. A group strike among them (a
  // tate-chu-yoko or warichu strike) has no glyphs at that depth: its
  // glyph strikes move with it.
  StrikeCursor own;
  ParentCursor(own);
  TextModelIterator start = text;
  const CharacterLocation location = LocateCharacter(
      CharacterPosition{0, 0}, start, ForestIterator(own, StrikeCursor{&children_, children_.First(), 0}), true);
  StrikeCursor segmentPlace = location.strike.CurrentCursor();
  // A place in another list cannot be followed with this line's sentinel as the end, so the walk
  // falls back to the first child.
  if (segmentPlace.list != &children_) segmentPlace = StrikeCursor{&children_, children_.First(), 0};
  for (StrikeList::NodeBase* n = segmentPlace.node; n != nullptr && n != children_.Sentinel(); n = n->next) {
    VirtualStrike* child = StrikeList::Value(n).Get();
    if (child == nullptr) continue;
    auto* segment = dynamic_cast<SegmentStrike*>(child);
    if (segment == nullptr) {
      if (auto* glyph = dynamic_cast<GlyphStrike*>(child))
        glyph->MoveBy(at.x, at.y, oldRootX, oldRootY);
      else if (child->ChildCount() > 0)
        ShiftGlyphStrikes(child->Children(), at.x, at.y, oldRootX, oldRootY);
      continue;
    }
    // DescendFirst needs a child to go to, so an empty segment is passed over.
    if (segment->ChildCount() == 0) continue;
    const ForestIterator scope(own, StrikeCursor{&children_, n, 0});
    ForestIterator first = scope;
    first.DescendFirst();
    TextModelIterator segmentText = text;
    if (segmentText.GetModel() != nullptr) segmentText.SetPosition(segment->FirstCharacterIndexInSegment());
    GlyphRunIterator walk(first, scope, segmentText, 0, FrameLayoutContext());
    const VirtualStrike* moved = nullptr;
    // The walk may run on into the next segment. It is stopped there, since the outer loop comes
    // to that segment itself and its glyphs would otherwise move twice.
    while (walk.NotAtEnd() && walk.Scope().CurrentCursor().node == n) {
      const AutoPtr<GlyphStrike> glyph = walk.CurrentStrike();
      if (glyph) {
        // The walk goes on in steps of 1 and can meet one strike many times in a row. Remembering
        // the last strike moved keeps the shift from being applied again at each step.
        if (glyph.Get() != moved) glyph->MoveBy(at.x, at.y, oldRootX, oldRootY);
        moved = glyph.Get();
      } else if (walk.Current().Current()->Get() != moved) {
        VirtualStrike* group = walk.Current().Current()->Get();
        moved = group;
        if (group != nullptr && group->ChildCount() > 0)
          ShiftGlyphStrikes(group->Children(), at.x, at.y, oldRootX, oldRootY);
      }
      walk.Next(1);
    }
  }
}

// Takes the children's boxes through the base version, before any stretching, or the present
// extents would feed back into the result. The extents can grow here but not shrink: a box top of
// -8 on a run raised by 4 lies at -12 in the line and moves an ascent of -9 to -12.
void LineStrike::WidenSelectionExtents(const TextModelIterator& iterator) {
  SelectionBoxes boxes(0, 10);
  TextModelIterator at = iterator;
  BoxSelectGroupCharacterStrike::AppendBoxes(boxes, CharacterRange{0, CharacterCount(), 0}, at);
  const Matrix toLocal = RootToLocalMatrix();
  for (std::int32_t i = 0; i < boxes.Length(); ++i) {
    const SelectionBox& box = boxes[i];
    if (box.skip) continue;
    const Real top = toLocal.TransformPoint(box.matrix.TransformPoint(Point<Real>{0, box.top})).y;
    const Real bottom = toLocal.TransformPoint(box.matrix.TransformPoint(Point<Real>{0, box.bottom})).y;
    selectionAscent_ = std::min(selectionAscent_, top);
    selectionDescent_ = std::max(selectionDescent_, bottom);
  }
}

// ---- building ---------------------------------------------------------------------

void LineStrike::Build(const LineBuildContext& context, const TextModelIterator& iterator,
                       const Array<ComposedSegment>& segments, std::int32_t first, std::int32_t end) {
  // The range is cut to the segments there are; an empty one leaves the line without children and
  // its extents as constructed.
  first = std::max(first, 0);
  end = std::min(end, segments.Length());
  if (first >= end) return;
  const ComposedSegment& firstSegment = segments[first];
  const ComposedSegment& lastSegment = segments[end - 1];
  TextModelIterator at = iterator;
  bool horizontal = true;
  // An empty first segment has no box to ask, so the iterator's own place and horizontal layout
  // stand.
  if (firstSegment.Length() > 0) {
    at.SetPosition(firstSegment[0]->start);
    horizontal = firstSegment[0]->layoutFlag;
  }
  if (lastSegment.Length() > 0) {
    const std::int32_t kind = lastSegment[lastSegment.Length() - 1]->boxKind;
    lastBoxKind2_ = kind == 2;
    lastBoxKind1_ = kind == 1;
  }

  const ConstAutoResource<ParagraphSheet> sheet = ParagraphSheetAt(at);
  const std::int32_t direction = sheet.IsSet() ? sheet.Get()->GetParagraphDirection() : 0;
  bool firstLine = false;
  if (at.GetModel() != nullptr) {
    TextModelIterator probe = at;
    // The label belongs to the line that begins at the paragraph's start, so later lines of the
    // same paragraph get none.
    firstLine = probe.ParagraphBounds().start == at.Position();
  }
  bool labelled = false;
  if (firstLine && sheet.IsSet() && sheet.Get()->GetListStyle().IsSet() && !sheet.Get()->GetListSkip()) {
    // The label is measured from the edge where reading begins: the first segment's end for a
    // nonzero direction, its start otherwise.
    const Real referenceX =
        direction != 0 ? FixedToReal(firstSegment.startValues[1]) : FixedToReal(firstSegment.startValues[0]);
    // Runs before the segments are added, so the label becomes the first child and a search at the
    // line's start finds it.
    AddListLabel(context.ownCursor, at, horizontal, referenceX, direction);
    labelled = true;
  }
  // Set when at least two strikes share the line, a label counting as one. A lone segment without
  // a label goes without it.
  const bool lineHeight = end - first >= 2 || labelled;
  for (std::int32_t i = first; i < end; ++i)
    AddSegment(context, at, segments[i], lineHeight, end - first == 1, i == end - 1, horizontal);
  // Has to come last, as it measures the boxes of the children added above.
  WidenSelectionExtents(at);
}

// Makes one segment strike in four steps: insert it empty, collect its paragraph boxes, generate
// glyphs into a local buffer, then fill the strike from that buffer. An empty segment gives an
// empty character range at the line's start.
void LineStrike::AddSegment(const LineBuildContext& context, const TextModelIterator& lineStart,
                            const ComposedSegment& segment, bool lineHeight, bool onlySegment, bool lastOfLine,
                            bool horizontal) {
  const Real startX = FixedToReal(segment.startValues[0]);
  const Real endX = FixedToReal(segment.startValues[1]);
  const std::int32_t firstCharacter = segment.Length() > 0 ? segment[0]->start : lineStart.Position();
  const std::int32_t lastCharacter = segment.Length() > 0 ? segment[segment.Length() - 1]->end : firstCharacter;
  auto* strike = new SegmentStrike(context.ownCursor, TransformInParent(Point<Real>{startX, 0}, 0), endX - startX,
                                   firstCharacter, lineHeight);
  // The list takes ownership here, while the plain pointer is used further on to fill the strike.
  // The node is also needed for the strike's own cursor at the end.
  StrikeList::NodeBase* node = children_.InsertBefore(children_.Sentinel(), AutoPtr<VirtualStrike>(strike));
  TextModelIterator at = lineStart;
  at.SetPosition(firstCharacter);

  const ConstAutoResource<ParagraphSheet> sheet = ParagraphSheetAt(at);
  // The segment's paragraph boxes (the end-of-paragraph box is none) with
  // their sub-line positions: only warichu boxes add any.
  Array<AutoPtr<ParagraphBox>> boxes(0, 8);
  Array<std::int32_t> subLineStarts;
  for (std::int32_t i = 0; i < segment.Length(); ++i) {
    const AutoPtr<ParagraphBox> box = AutoPtr<ParagraphBox>::DynamicCastFrom(
        AutoPtr<ComposerBox>::FromBorrowed(segment[i].OwnCounter(), Mutable(segment[i])));
    // The cast gives null for a box that is no paragraph box. Order is kept, so the first and last
    // entries can later serve as the line's first and last box.
    if (!box) continue;
    box->AppendSegmentStarts(subLineStarts);
    boxes.Append(box);
  }

  ComposerLineAdjustments adjustments = context.adjustments;
  // Scalings multiply and letter spacing adds up: word spacing 1.2 from the context and 1.1 from
  // the segment give 1.32.
  adjustments.Combine(segment.adjustments);
  GlyphRunBuffer buffer;
  TextModelRange range;
  if (at.GetModel() != nullptr) at.GetModel()->MakeRange(range, firstCharacter, lastCharacter);
  // Without a sheet the engine is 0, so the world-ready branch below can use the sheet without
  // testing it again.
  const std::int32_t engine = sheet.IsSet() ? sheet.Get()->GetComposerEngine() : 0;
  if (engine != 1) {
    Array<TabAssignment> tabs = segment.tabs;
    GenerateGlyphs(false, buffer, range, adjustments, subLineStarts, tabs, horizontal ? 1 : 0,
                   AutoPtr<ReplacementText>(), AutoPtr<ReplacementText>(), 0, false);
  } else {
    const std::int32_t direction = sheet.Get()->GetParagraphDirection();
    GlyphGenerator::WorldReadyLine line;
    line.tabStops = &sheet.Get()->GetTabStops();
    line.width = endX - startX;
    // For direction 1 the start is measured from the column's far side: a width of 300 and an end
    // at 280 give 20. Without a cell the width is not known and startX is used.
    line.lineStart = direction == 1 && context.cell != nullptr ? context.cell->ColumnWidth() - endX : startX;
    line.lastLine = lastOfLine && context.markLastSegment;
    if (boxes.Length() > 0) {
      line.firstBox = boxes[0];
      line.lastBox = boxes[boxes.Length() - 1];
    }
    ComposeWorldReadyRange(line, buffer, range, direction, !horizontal);
  }

  const bool noMojiKumi = !sheet.IsSet() || !sheet.Get()->GetMojiKumiTable().IsSet();
  // The composer's justify flag and the line's slack.
  const bool justify = segment.valueB != 0;
  // A local copy, because the fill takes it by reference and the segment's own slack is const
  // here.
  Real remaining = FixedToReal(segment.startValues[2]);
  // Direct filling needs all of these: no moji-kumi table, one segment on the line and a
  // composition state that allows it. Otherwise the strike is built from its paragraph boxes, or
  // from the segment itself if it has none; an empty buffer adds nothing.
  if (noMojiKumi && onlySegment && context.compositionState != nullptr &&
      context.compositionState->AllowsDirectFill()) {
    context.compositionState->FillSegment(*strike, buffer, at, justify, remaining);
  } else if (buffer.GlyphCount() > 0) {
    if (boxes.Length() > 0) {
      strike->BuildFromBoxes(buffer, boxes, at, justify, remaining, false, &adjustments);
    } else {
      strike->BuildFromBoxes(segment, buffer, at);
    }
  }
  strike->SetCursors(context.ownCursor, StrikeCursor{&children_, node, 0});
}

// ---- list labels ------------------------------------------------------------------

std::int32_t LineStrike::ListItemNumber(const TextModelIterator& iterator, const ListStyle* listStyle,
                                        std::int32_t tier) {
  TextModel* model = iterator.GetModel();
  if (model == nullptr) return 1;
  TextModelIterator at = iterator;
  BaseUndoRun& runs = model->ParagraphRuns();
  // Stored offsets may sum past 32 bits: the sum is kept wide and held at the
  // 32-bit limits for the label's generator.
  std::int64_t sum = 0;
  // Walks back from the paragraph's own run, which counts too. Deeper tiers are passed over, and a
  // shallower tier or another list style ends the count, so numbering restarts under each parent.
  // For tiers 0, 1, 2, 1 without offsets the last paragraph is number 2; an offset of 4 on the
  // first tier 1 paragraph makes it 6.
  for (std::int32_t r = at.ParagraphRun(); r >= 0 && r < runs.RunCount(); --r) {
    const ConstAutoResource<ParagraphSheet> sheet = SheetOfParagraphRun(runs, r);
    if (!sheet.IsSet() || sheet.Get()->GetListStyle().Get() != listStyle) break;
    const std::int32_t t = sheet.Get()->GetListTier();
    if (t < tier) break;
    if (t == tier && !sheet.Get()->GetListSkip()) sum += static_cast<std::int64_t>(sheet.Get()->GetListOffset()) + 1;
  }
  // Clamped while still 64 bits wide, since narrowing first would wrap the sum.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Gives the x of the label's left edge, from the reference edge, the level's indent and the
// label's width. Without a list style the reference itself is the answer.
Real LineStrike::ListLabelPosition(const TextModelIterator& iterator, Real width, Real referenceX,
                                   std::int32_t direction) {
  const ConstAutoResource<ParagraphSheet> sheet = ParagraphSheetAt(iterator);
  if (!sheet.IsSet() || !sheet.Get()->GetListStyle().IsSet()) return referenceX;
  const ListLevelStyle& level = sheet.Get()->GetListStyle().Get()->GetLevel(sheet.Get()->GetListTier());
  Real offset = level.GetLabelIndent();
  // In units 0 the indent is a multiple of the font box height: -1.5 at height 12 gives -18, so a
  // reference of 100 in direction 0 leads to 82.
  if (level.indentUnits == 0) {
    TextModelIterator at = iterator;
    const ConstAutoResource<StyleSheet> style = at.GetStyleSheet();
    if (style.IsSet()) offset *= style.Get()->GetFontBoxHeight(&sheet.Get()->GetDefaultStyle());
  }
  Real x = direction != 0 ? referenceX - offset : referenceX + offset;
  const std::int32_t alignment = level.labelAlignment;
  // Kind 1 centres the label on x. Kind 0 puts its left edge there, or its right edge for
  // direction 1, and other kinds do the reverse. For x 82, width 10 and direction 0, kinds 0, 1
  // and 2 give 82, 77 and 72.
  if (alignment == 1)
    x -= width / 2;
  else if ((alignment == 0 && direction == 1) || (alignment != 0 && alignment != 1 && direction != 1))
    x -= width;
  return x;
}

void LineStrike::BuildListLabelGlyphs(const TextModelIterator& iterator, GlyphRunBuffer& buffer,
                                      const ShadowStyles& styles) {
  const ConstAutoResource<ParagraphSheet> sheet = ParagraphSheetAt(iterator);
  buffer.SetMappingMode(2);
  Real x = 0;
  if (sheet.IsSet() && sheet.Get()->GetListStyle().IsSet()) {
    const ListStyle* list = sheet.Get()->GetListStyle().Get();
    const std::int32_t tier = sheet.Get()->GetListTier();
    const ListLevelStyle& level = list->GetLevel(tier);
    const std::int32_t number = ListItemNumber(iterator, list, tier);
    TextModelIterator at = iterator;
    const ConstAutoResource<StyleSheet> style = at.GetStyleSheet();
    const StyleSheet::Features* defaults = &sheet.Get()->GetDefaultStyle();
    Array<unsigned short> label;
    level.MakeLabel(label, number, style.IsSet() ? style.Get() : nullptr);
    ConstAutoResource<VirtualFont> font = level.GetEffectiveFont();
    // The level's own font goes first and the text's font is the fallback. With neither the loop
    // is left out, and the buffer still gets its closing x.
    if (!font.IsSet() && style.IsSet()) font = style.Get()->GetFont(defaults);
    RealPair size{0, 0};
    if (style.IsSet()) size = style.Get()->GetScaledFontSize(defaults, 1.0f);
    if (font.IsSet()) {
      buffer.SetFont(font.Get());
      FontEngineHandle instance;
      for (std::int32_t i = 0; i < label.Length(); ++i) {
        std::int32_t glyph = 0;
        // The lookup that takes the label's styles is tried first; if it finds nothing, the plain
        // character lookup supplies the glyph.
        if (!font.Get()->GetSingleGlyph(glyph, label[i], 0, 0, styles, 0))
          font.Get()->GetGlyphForCharacter(glyph, label[i], 0, 0);
        Point<Real> advance{};
        FontBox box{};
        font.Get()->GetGlyphExtent(glyph, advance, box, 0, size[0], size[1], instance);
        buffer.AppendGlyph(glyph, x, 0, 0, 0, 0);
        x += advance.x;
      }
    }
  }
  // The x behind the last glyph closes the row, and AddListLabel reads it as the width: advances
  // of 6 and 3 place glyphs at 0 and 6 and give width 9.
  buffer.AppendValuePair(x, 0);
  buffer.AppendDefaultAdjustments(buffer.GlyphCount());
}

// The glyphs have to be built before the position is known, because alignment depends on their
// total width.
void LineStrike::AddListLabel(const StrikeCursor& ownCursor, const TextModelIterator& iterator, bool horizontal,
                              Real referenceX, std::int32_t direction) {
  Array<ConstAutoPtr<ShadowStyles>> handles(0, 1);
  handles.Append(ConstAutoPtr<ShadowStyles>(AutoPtr<ShadowStyles>(new ShadowStyles(horizontal ? 0 : 2))));
  GlyphRunBuffer buffer;
  BuildListLabelGlyphs(iterator, buffer, *handles[0]);
  const std::int32_t g = buffer.GlyphCount();
  FlatRun<ShadowStyles> runs;
  runs.Append(*handles[0], g);
  const Real width = buffer.XOrigins().Length() > g ? buffer.XOrigins()[g] : 0;
  const Real x = ListLabelPosition(iterator, width, referenceX, direction);
  // The label strike sits at the line's origin, and the offset x goes to its glyph strike. A label
  // without glyphs still gets its strike, with no glyph strike inside.
  auto* label =
      new ListLabelStrike(ownCursor, TransformInParent(Point<Real>{0, 0}, 0), width, iterator.Position(), true);
  StrikeList::NodeBase* node = children_.InsertBefore(children_.Sentinel(), AutoPtr<VirtualStrike>(label));
  const StrikeCursor labelCursor{&children_, node, 0};
  if (g > 0)
    label->Children().Append(AutoPtr<VirtualStrike>(new GlyphStrike(
        labelCursor, Point<Real>{x, 0}, buffer, 0, g, runs, PathTextLayout(), iterator, 0, 0, 0, true, false, 1)));
  label->SetCursors(ownCursor, labelCursor);
}

bool ParagraphCompositionFill::AllowsDirectFill() const { return state_.AllowsDirectFill(); }

// Hands the composition state on to the segment. AddSegment asks AllowsDirectFill before it comes
// here.
void ParagraphCompositionFill::FillSegment(SegmentStrike& segment, GlyphRunBuffer& buffer,
                                           const TextModelIterator& lineStart, bool justify, Real& remaining) {
  segment.FillFromComposition(state_, buffer, lineStart, justify, remaining);
}

}  // namespace TXK

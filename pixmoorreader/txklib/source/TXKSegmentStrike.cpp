/*
 * Answers character questions about one composed segment by turning character positions into glyph
 * positions through its mapping and passing those to the glyph group it derives from. Hit testing
 * runs the other way, from point to glyph position to character edge. Carets and selections also
 * have to deal with white space that hangs past the far edge of a type 1 frame, which is pulled
 * back towards that edge. Text iterators have to stand at the segment's first character, because
 * local indexes are added to their position.
 */
#include "TXKSegmentStrike.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "TXKCharacters.h"
#include "TXKGlyphStrike.h"
#include "TXKStream.h"
#include "TXKStyleRunCursor.h"
#include "TXKTextFrame.h"
#include "TXKTextModel.h"

namespace TXK {

namespace {

// One tolerance serves both glyph fractions and coordinates along the line.
constexpr Real kNear = 0.005f;

// The trailing edge of a glyph and the leading edge of the next are the same place; this picks the
// second form. {4, 0.998} becomes {5, 0}, while {4, 0.99} stays as it is.
GlyphPosition Normalised(GlyphPosition g) {
  if (g.fraction >= 1.0f - kNear) return GlyphPosition{g.index + 1, 0};
  return g;
}

bool IsHangingCharacter(unsigned short c) { return IsSpaceCharacter(c) || IsParagraphBreak(c, false); }

// The coordinate along the line of a point given in a box's coordinates.
Real AlongLine(const Matrix& matrix, Real x, std::int32_t lineOrientation) {
  const Point<Real> p = matrix.TransformPoint(Point<Real>{x, 0});
  return lineOrientation == 0 ? p.x : p.y;
}

}  // namespace

// A stored segment can count more characters than its text holds: those
// read as 0, which never hangs.
unsigned short SegmentCharacterAt(const TextModelIterator& text, std::int32_t index) {
  // The range is tested before any move, and the move is made on a copy, so the caller's iterator
  // stays at the segment's first character.
  const std::int32_t absolute = text.Position() + index;
  if (index < 0 || absolute < 0 || absolute >= text.TextLength()) return 0;
  TextModelIterator at = text;
  at.Advance(index);
  return at.GetCharacter();
}

SegmentStrike::SegmentStrike(StrikeCursor parentCursor, const TransformInParent& transform, Real width,
                             std::int32_t firstCharacterIndex, bool takeBounds)
    : GroupGlyphStrike(parentCursor, transform, Rectangle<Real>{}), firstCharacterIndex_(firstCharacterIndex) {
  // A cursor at the sentinel names no strike to read bounds from; the bounds then stay empty, as
  // they do when takeBounds is false.
  const bool hasParent = parentCursor.list != nullptr && parentCursor.node != nullptr &&
                         parentCursor.node != parentCursor.list->Sentinel();
  if (hasParent && takeBounds) {
    const AutoPtr<VirtualStrike>& parent = StrikeList::Value(parentCursor.node);
    if (parent) bounds_ = Rectangle<Real>{parent->Bounds().top, parent->Bounds().bottom, 0, width};
  }
}

void SegmentStrike::Stream(TXK::Stream& stream) {
  stream.StreamObject(&mapping_, StreamKey{"Mapping", 15, 2});
  // From version 3 on the index is not in the stream, so the member keeps the value it had, 0 for
  // a default-built segment.
  if (!IsStreamVersion3OrLater(stream))
    stream.StreamInteger(&firstCharacterIndex_, StreamKey{"FirstCharacterIndexInSegment", 20, 2});
  if (stream.mode != 2) {
    stream.StreamEnum(&breakType_, StreamKey{"BreakType", 17, 2});
    stream.StreamRectangleWithDefault(underlineInvalidation_, StreamKey{"UnderlineInvalidation", 18, 2},
                                      Rectangle<Real>{});
  }
  GroupGlyphStrike::Stream(stream);
}

void SegmentStrike::AppendBounds(StrikeRectangles& rectangles, std::int32_t kind) const {
  GroupGlyphStrike::AppendBounds(rectangles, kind);
  const Rectangle<Real>& u = underlineInvalidation_;
  // Both extents must exceed the tolerance, so the all-zero rectangle that stands for no underline
  // adds nothing.
  if (kind == 2 && u.left < u.right - kNear && u.top < u.bottom - kNear) rectangles.Append(u);
}

AutoPtr<VirtualStrike> SegmentStrike::Clone() const { return AutoPtr<VirtualStrike>(new SegmentStrike(*this)); }

void SegmentStrike::Accept(VirtualStrikeOutlinePlayer& player) {
  // The two visits bracket the children: 0 comes before them and 1 after.
  player.VisitSegment(*this, 0);
  VisitChildren(player);
  player.VisitSegment(*this, 1);
}

void SegmentStrike::GlyphAt(GlyphInfo& out, ConstAutoResource<VirtualFont>& font, std::int32_t index,
                            TextModelIterator& cursor) {
  // A character that maps to only part of a glyph, or to several glyphs, leaves out unfilled,
  // because the range form accepts exactly one whole glyph.
  GlyphAtRange(out, font, CharacterRange{index, index + 1, 0}, cursor);
}

// --- Characters ------------------------------------------------------------

GlyphPosition SegmentStrike::ToGlyph(const CharacterPosition& position) const {
  // A side other than 1, 0 included, is looked up as -1.
  return mapping_.InputToOutput(position.index, position.side == 1 ? 1 : -1, 0);
}

std::int32_t SegmentStrike::CharacterCount() const { return mapping_.CharacterCount(); }

CharacterPosition SegmentStrike::CharacterAt(const Point<Real>& point, ChildMatcher&) {
  const InputOutputMapping::CharacterEdge edge = mapping_.OutputToInput(GlyphPositionAt(point), 0);
  return CharacterPosition{edge.position, edge.edge};
}

// The children are glyph strikes, so a search by character offset ends here with an empty place,
// and the skipped count is left as it came.
ForestIterator SegmentStrike::StrikeAt(const StrikeCursor&, std::int32_t, std::int32_t, std::int32_t&) {
  ForestIterator empty;
  empty.Clear();
  return empty;
}

ForestIterator SegmentStrike::StrikeAtDepth(const StrikeCursor&, std::int32_t, std::int32_t, std::int32_t&) {
  return ForestIterator();
}

ForestIterator SegmentStrike::LeafAt(const CharacterPosition& position) {
  CharacterPosition clamped = position;
  const std::int32_t count = CharacterCount();
  // An index past the end is read as the trailing side of the end: with 5 characters, index 8
  // becomes 5 with side 1.
  if (clamped.index > count) clamped = CharacterPosition{count, 1};
  return FindGlyphStrike(ToGlyph(clamped).index);
}

CharacterLocation SegmentStrike::LocateCharacter(const CharacterPosition& position, TextModelIterator&,
                                                 const ForestIterator& place, bool atStart) {
  CharacterLocation location;
  // atStart takes the leaf of glyph 0 whatever the position is; the position itself is still
  // recorded unchanged.
  location.glyph = atStart ? FindGlyphStrike(0) : LeafAt(position);
  location.strike = place;
  location.position = position;
  return location;
}

// Draw and DrawRange are in TXKSegmentBuild.cpp.

void SegmentStrike::GlyphAtRange(GlyphInfo& out, ConstAutoResource<VirtualFont>& font, const CharacterRange& range,
                                 TextModelIterator& position) {
  // A character with a glyph of its own gives {3, 0} to {3, 1} and passes the test below. The
  // first half of a two-character ligature gives {3, 0} to {3, 0.5} and is turned away.
  const auto [begin, end] = mapping_.InputRangeToOutput(range.start, range.end, 0);
  // Only a range that is exactly one whole glyph names it.
  if (begin.index != end.index || std::fabs(begin.fraction) > kNear || std::fabs(end.fraction - 1.0f) > kNear) return;
  GroupGlyphStrike::GlyphAt(out, font, begin.index, position);
}

GlyphOriginValue SegmentStrike::GlyphValueAtCharacter(TextModelIterator&, std::int32_t index) {
  // If the mapping answers with a trailing edge such as {2, 1}, normalising makes it {3, 0}, so
  // the value comes from the glyph that starts there.
  const GlyphPosition glyph = Normalised(ToGlyph(CharacterPosition{index, 1}));
  // A stored mapping can name a glyph past the children: the cleared flag
  // of the glyph group stays.
  return GlyphValueAt(glyph.index);
}

bool SegmentStrike::AppendEndPoints(StrikePoints& points, ChildMatcher&) {
  if (CharacterCount() == 0 || breakType_ != kSegmentBreakEndOfLinePoint) return false;
  const Rectangle<Real> placed = BoundsInParent();
  Real width = placed.right - placed.left;
  // A segment with no width of its own puts the point at its parent's width, or at 0 when it has
  // no parent.
  if (std::fabs(bounds_.right - bounds_.left) <= kNear) {
    const VirtualStrike* parent = Parent();
    width = parent != nullptr ? parent->Bounds().right - parent->Bounds().left : 0;
  }
  points.Append(LocalToRootMatrix().TransformPoint(Point<Real>{width, 0}));
  return true;
}

// --- Carets ----------------------------------------------------------------

bool SegmentStrike::CaretBoxAtGlyph(SelectionBox& box, const GlyphPosition& glyph, TextModelIterator& cursor) {
  // The caret after the last glyph is that glyph's far edge: the group
  // finds no child at the glyph count.
  const std::int32_t count = GlyphCount();
  // With 5 glyphs, {5, 0} is asked for as {4, 1}. An empty segment skips this, since there would
  // be no glyph -1 to ask.
  if (count > 0 && glyph.index == count && glyph.fraction <= kNear)
    return GroupGlyphStrike::BoxAt(box, GlyphPosition{count - 1, 1.0f}, cursor);
  return GroupGlyphStrike::BoxAt(box, glyph, cursor);
}

Real SegmentStrike::GetCaretCoordinate(const CharacterPosition& position, std::int32_t rounding, bool afterBreak,
                                       bool xAxis, TextModelIterator& cursor) {
  GlyphPosition glyph = ToGlyph(position);
  // With 6 mapped glyphs, {5, 1} is normalised to {6, 0} and then becomes {5, 0}, the leading edge
  // of the last glyph. Passing afterBreak leaves the position where the mapping put it.
  if (breakType_ == kSegmentBreakCaretOnLastGlyph && !afterBreak) {
    const GlyphPosition n = Normalised(glyph);
    if (n.index == mapping_.GlyphCount()) glyph = GlyphPosition{n.index - 1, n.fraction};
  }
  // The rounding works on the position as mapped, not on its normalised form: {2, 1} with rounding
  // -1 goes to the start of glyph 2, not of glyph 3.
  if (rounding == -1)
    glyph.fraction = 0;
  else if (rounding == 1 && glyph.fraction > kNear)
    glyph.fraction = 1.0f;
  SelectionBox box;
  CaretBoxAtGlyph(box, glyph, cursor);
  const Point<Real> p = box.matrix.TransformPoint(Point<Real>{box.startX, 0});
  return xAxis ? p.x : p.y;
}

Real SegmentStrike::GetCaretLineCoordinate(const CharacterPosition& position, std::int32_t lineOrientation,
                                           Matrix& matrix, TextModelIterator& cursor) {
  SelectionBox box;
  CaretBoxAtGlyph(box, ToGlyph(position), cursor);
  matrix = box.matrix;
  return AlongLine(box.matrix, box.startX, lineOrientation);
}

const TextFrame* FrameOfSegment(const VirtualStrike* segment, const VirtualStrike** frameStrike) {
  const VirtualStrike* level = segment;
  // The climb ends early when a parent is missing, and a dynamic_cast of null gives null. A
  // segment in a shallower tree therefore gets no frame and a null frameStrike.
  for (int n = 0; n < 4 && level != nullptr; ++n) level = level->Parent();
  const auto* holder = dynamic_cast<const MFrameStrikeModel*>(level);
  if (frameStrike) *frameStrike = holder != nullptr ? level : nullptr;
  return holder != nullptr ? holder->GetTextFrame() : nullptr;
}

const TextFrame* SegmentStrike::AreaFrame(Real& edge) const {
  const VirtualStrike* level = nullptr;
  const TextFrame* frame = FrameOfSegment(this, &level);
  if (frame == nullptr || frame->GetType() != 1) return nullptr;
  // level is set whenever a frame was returned, so it can be read without a test. On the null
  // return edge is not written.
  edge = frame->GetLineOrientation() == 0 ? level->Bounds().right : level->Bounds().bottom;
  return frame;
}

bool SegmentStrike::ClampHangingWhiteSpace(CharacterPosition& position, TextModelIterator& text,
                                           Real& caretCoordinate) {
  Real edge = 0;
  const TextFrame* frame = AreaFrame(edge);
  if (frame == nullptr || text.GetModel() == nullptr) return false;
  const std::int32_t orientation = frame->GetLineOrientation();
  Matrix unused;
  const auto coordinateAt = [&](std::int32_t index) {
    return GetCaretLineCoordinate(CharacterPosition{index, position.side}, orientation, unused, text);
  };
  // Three conditions come first: an area frame, a caret past its edge, and nothing but hanging
  // characters from the position to the segment's end. The position is written only after the last
  // test, so a false return leaves it untouched.
  if (coordinateAt(position.index) <= edge + kNear) return false;
  const std::int32_t count = CharacterCount();
  for (std::int32_t i = std::max(position.index, 0); i < count; ++i)
    if (!IsHangingCharacter(SegmentCharacterAt(text, i))) return false;
  // Say 6 characters are 10 wide each, the last four are spaces, the edge is 35 and the position
  // is 6. The walk passes 50 and 40 and stops at index 3, at 30. The step forward then gives index
  // 4 and coordinate 40, so the result can lie up to one character past the edge. A walk that ends
  // on the last character takes no step forward.
  std::int32_t index = position.index;
  while (index >= 1 && coordinateAt(index) > edge + kNear && IsHangingCharacter(SegmentCharacterAt(text, index - 1)))
    --index;
  if (index == position.index) return false;
  if (index < count - 1) ++index;
  position.index = index;
  caretCoordinate = coordinateAt(index);
  return true;
}

bool SegmentStrike::BoxAt(SelectionBox& box, const CharacterPosition& position, TextModelIterator& iterator) {
  CharacterPosition clamped = position;
  Real unused = 0;
  // The result can be ignored, because clamped still equals position when nothing was clamped.
  ClampHangingWhiteSpace(clamped, iterator, unused);
  return CaretBoxAtGlyph(box, ToGlyph(clamped), iterator);
}

void SegmentStrike::AppendBoxes(SelectionBoxes& boxes, const CharacterRange& range, TextModelIterator& iterator) {
  if (iterator.GetModel() != nullptr && StyleRunCursor::GetComposerEngine(iterator) == 1) {
    // The world-ready composer: the range can map to several glyph ranges
    // (right-to-left runs), each cut to every child's span.
    const auto ranges = mapping_.InputRangeToOutputRanges(range.start, range.end, 0, false);
    // Counts the glyphs of the children already passed, which turns segment glyph indexes into
    // child ones. It must also advance over children that cannot select.
    std::int32_t offset = 0;
    for (StrikeList::NodeBase* n = children_.First(); n != children_.Sentinel(); n = n->next) {
      VirtualStrike* child = StrikeList::Value(n).Get();
      const std::int32_t count = GlyphCountOf(child);
      auto* select = dynamic_cast<MBoxSelectStrike<GlyphPosition>*>(child);
      if (select != nullptr && count > 0) {
        const GlyphPosition spanStart{offset, 0};
        const GlyphPosition spanEnd{offset + count - 1, 1.0f};
        for (const auto& [rangeStart, rangeEnd] : ranges) {
          // A child of 3 glyphs at offset 4 spans {4, 0} to {6, 1}. The range {5, 0} to {9, 1} is
          // cut to {5, 0} to {6, 1} and handed over as {1, 0} to {2, 1}.
          const GlyphPosition s = spanStart < rangeStart ? rangeStart : spanStart;
          const GlyphPosition e = rangeEnd < spanEnd ? rangeEnd : spanEnd;
          if (!(s < e)) continue;
          select->AppendBoxes(boxes, GlyphPosition{s.index - offset, s.fraction},
                              GlyphPosition{e.index - offset, e.fraction}, iterator);
        }
      }
      offset += count;
    }
    return;
  }
  // The array may already hold boxes of other strikes; only those appended from here on are cut.
  const std::int32_t first = boxes.Length();
  const auto [begin, end] = mapping_.InputRangeToOutput(range.start, range.end, 0);
  GroupGlyphStrike::AppendBoxes(boxes, begin, end, iterator);
  if (range.end < 1) return;
  CharacterPosition last{range.end - 1, 1};
  Real clamp = 0;
  if (!ClampHangingWhiteSpace(last, iterator, clamp)) return;
  Real edge = 0;
  // The frame cannot be null here, since the clamp above succeeds only with an area frame.
  const TextFrame* frame = AreaFrame(edge);
  const std::int32_t orientation = frame->GetLineOrientation();
  for (std::int32_t i = first; i < boxes.Length(); ++i) {
    SelectionBox& box = boxes[i];
    // The larger of both ends is taken because the matrix may run the box backwards along the
    // line.
    const Real far =
        std::max(AlongLine(box.matrix, box.startX, orientation), AlongLine(box.matrix, box.endX, orientation));
    if (far <= edge + kNear) continue;
    Matrix inverse;
    if (!box.matrix.Invert(inverse)) continue;
    for (Real* x : {&box.startX, &box.endX}) {
      // With edge 35 and clamp 40, a box from 0 to 60 ends at 40, and one from 40 to 60 shrinks to
      // no width. The ends are in box coordinates, so each goes out through the matrix, is set to
      // the clamp and comes back through the inverse; a box whose matrix has none is left alone.
      if (AlongLine(box.matrix, *x, orientation) <= clamp + kNear) continue;
      Point<Real> p = box.matrix.TransformPoint(Point<Real>{*x, 0});
      (orientation == 0 ? p.x : p.y) = clamp;
      *x = inverse.TransformPoint(p).x;
    }
  }
}

// --- List label ------------------------------------------------------------

AutoPtr<VirtualStrike> ListLabelStrike::Clone() const { return AutoPtr<VirtualStrike>(new ListLabelStrike(*this)); }

}  // namespace TXK

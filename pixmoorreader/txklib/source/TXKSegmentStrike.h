// The strike of one composed segment of a line: it owns the segment's glyph
// strikes (as a glyph group) and adds the character view of them. Every
// character question (count, hit test, carets, selection, glyph lookup) is
// turned into glyph positions through the segment's mapping and handed to
// the glyph children. The list label strike holds a list paragraph's label.
#pragma once

#include <cstdint>

#include "TXKGroupCharacterStrike.h"
#include "TXKGroupGlyphStrike.h"
#include "TXKInputOutputMapping.h"

namespace TXK {

class TextFrame;
class ComposerBox;
class GlyphRunBuffer;
class AnnotationRuns;
class GlyphBasedModelRuns;
class StrikeAnnotation;
class VirtualStrikeOutlinePlayer;
class ParagraphBox;
class ParagraphCompositionState;
class ComposerLineAdjustments;
using AnnotationPolygonList = Array<Array<Point<Real>>>;

// What a segment asks of the frame strike four levels above it: the text
// frame it lays out (null when it has none).
class MFrameStrikeModel {
public:
  virtual ~MFrameStrikeModel() {}
  virtual const TextFrame* GetTextFrame() const = 0;
};

// The text frame of the frame strike four levels above a segment, null when
// there is none; frameStrike takes that strike.
const TextFrame* FrameOfSegment(const VirtualStrike* segment, const VirtualStrike** frameStrike = nullptr);

// The character at index of a segment whose first character the iterator
// stands at; 0 past the text, where a stored segment may count more.
unsigned short SegmentCharacterAt(const TextModelIterator& text, std::int32_t index);

// The line-end state of a segment.
enum SegmentBreakType : std::int32_t {
  kSegmentBreakNone = 0,
  // A caret after the segment's last character is measured on its last
  // glyph: the hidden break glyph is never reached.
  kSegmentBreakCaretOnLastGlyph = 1,
  // The segment reports an end-of-line point.
  kSegmentBreakEndOfLinePoint = 2,
};

class SegmentStrike : public GroupGlyphStrike,
                      public MGroupCharacterStrike,
                      public MBoxSelectStrike<CharacterPosition> {
public:
  SegmentStrike() = default;
  // With a parent and takeBounds, the bounds take the top and bottom of the
  // parent strike's bounds and run from 0 to width.
  SegmentStrike(StrikeCursor parentCursor, const TransformInParent& transform, Real width,
                std::int32_t firstCharacterIndex, bool takeBounds);
  SegmentStrike(const SegmentStrike& other) = default;
  ~SegmentStrike() override {}

  // "Mapping", "FirstCharacterIndexInSegment" (before version 3),
  // "BreakType" and "UnderlineInvalidation" (not in the resource pass),
  // then the glyph group.
  void Stream(TXK::Stream& stream) override;
  const char* Tag(std::int32_t version) const override { return kSegmentStrikeTag.For(version); }
  // The children's rectangles; for invalidation also the underline
  // rectangle when it is not empty.
  void AppendBounds(StrikeRectangles& rectangles, std::int32_t kind) const override;
  AutoPtr<VirtualStrike> Clone() const override;
  void Accept(VirtualStrikeOutlinePlayer& player) override;

  // Glyph slot 6 takes the index as a character index.
  void GlyphAt(GlyphInfo& out, ConstAutoResource<VirtualFont>& font, std::int32_t index,
               TextModelIterator& cursor) override;

  // Character positions arrive local to the segment (the groups above make
  // them so) and the text position stands at the segment's first character.
  std::int32_t CharacterCount() const override;
  CharacterPosition CharacterAt(const Point<Real>& point, ChildMatcher& matcher) override;
  ForestIterator StrikeAt(const StrikeCursor& place, std::int32_t offset, std::int32_t depth,
                          std::int32_t& skipped) override;
  ForestIterator StrikeAtDepth(const StrikeCursor& place, std::int32_t offset, std::int32_t depth,
                               std::int32_t& skipped) override;
  ForestIterator LeafAt(const CharacterPosition& position) override;
  CharacterLocation LocateCharacter(const CharacterPosition& position, TextModelIterator& text,
                                    const ForestIterator& place, bool atStart) override;
  std::int32_t Draw(GraphicsPort* port, TextModelIterator& position, const GlyphDrawParams* params,
                    ChildMatcher& matcher) override;
  void DrawRange(const CharacterRange& range, GraphicsPort* port, TextModelIterator& position,
                 const GlyphDrawParams* params, ChildMatcher& matcher) override;
  void GlyphAtRange(GlyphInfo& out, ConstAutoResource<VirtualFont>& font, const CharacterRange& range,
                    TextModelIterator& position) override;
  GlyphOriginValue GlyphValueAtCharacter(TextModelIterator& position, std::int32_t index) override;
  bool AppendEndPoints(StrikePoints& points, ChildMatcher& matcher) override;

  using GroupGlyphStrike::AppendBoxes;
  using GroupGlyphStrike::BoxAt;
  bool BoxAt(SelectionBox& box, const CharacterPosition& position, TextModelIterator& iterator) override;
  void AppendBoxes(SelectionBoxes& boxes, const CharacterRange& range, TextModelIterator& iterator) override;

  // The caret of a character position along one axis (x when xAxis is set),
  // in the frame's coordinates. rounding -1 moves to the glyph's leading
  // edge, 1 to its trailing edge once past 0.005, 0 keeps the fraction.
  Real GetCaretCoordinate(const CharacterPosition& position, std::int32_t rounding, bool afterBreak, bool xAxis,
                          TextModelIterator& cursor);
  // The caret without the break and rounding rules: x for horizontal lines
  // (orientation 0), y otherwise; the caret box's matrix goes to matrix.
  Real GetCaretLineCoordinate(const CharacterPosition& position, std::int32_t lineOrientation, Matrix& matrix,
                              TextModelIterator& cursor);

  // Trailing white space hanging past an area frame's far edge: the
  // position moves back to the first hanging character and its caret
  // coordinate is handed back. False (position unchanged) otherwise.
  bool ClampHangingWhiteSpace(CharacterPosition& position, TextModelIterator& text, Real& caretCoordinate);

  InputOutputMapping& Mapping() { return mapping_; }
  const InputOutputMapping& Mapping() const { return mapping_; }
  std::int32_t FirstCharacterIndexInSegment() const { return firstCharacterIndex_; }
  void SetFirstCharacterIndexInSegment(std::int32_t index) { firstCharacterIndex_ = index; }
  std::int32_t BreakType() const { return breakType_; }
  void SetBreakType(std::int32_t type) { breakType_ = type; }
  const Rectangle<Real>& UnderlineInvalidation() const { return underlineInvalidation_; }
  void SetUnderlineInvalidation(const Rectangle<Real>& rectangle) { underlineInvalidation_ = rectangle; }

  // The segment filled from a glyph buffer alone: the buffer's glyph
  // strikes over all its characters (children whose parent cursors the
  // caller sets as it places the segment) and the buffer's mapping; the
  // boxes are not read (the composer's lines take the form below).
  // Defined in TXKGlyphStrikeEmission.cpp.
  void BuildFromBoxes(const Array<ConstAutoPtr<ComposerBox>>& boxes, const GlyphRunBuffer& buffer,
                      const TextModelIterator& iterator);
  // The direct fill of a one-segment line from the paragraph's composition
  // state: the general fill over its cached boxes that lie in the segment's
  // characters (TXKParagraphComposition.cpp); unjustified, or justified as
  // the general fill is.
  void FillFromComposition(const ParagraphCompositionState& state, const GlyphRunBuffer& buffer,
                           const TextModelIterator& iterator);
  void FillFromComposition(const ParagraphCompositionState& state, GlyphRunBuffer& buffer,
                           const TextModelIterator& iterator, bool justify, Real& remaining);

  // ---- underlines and strike-throughs (TXKStrikeAnnotation.cpp) ----------
  // The runs (emptied first) over the segment's glyphs from its model runs,
  // whose glyph ranges are shifted by glyphOffset. The iterator stands at
  // the segment's first character; horizontal is the frame's line
  // orientation 0.
  void BuildUnderlineRuns(AnnotationRuns& runs, const GlyphBasedModelRuns& modelRuns, TextModelIterator& iterator,
                          bool horizontal, std::int32_t glyphOffset);
  // The same for strike-throughs; vertical lines keep a TCY group in one
  // range and cut other runs where the script class changes.
  void BuildStrikethroughRuns(AnnotationRuns& runs, const GlyphBasedModelRuns& modelRuns, TextModelIterator& iterator,
                              bool horizontal, std::int32_t glyphOffset);
  // Neighbouring averagable underlines get one offset (the farthest from
  // the baseline) and their length-weighted thickness.
  static void AverageUnderlines(AnnotationRuns& runs);
  // The polygons of one run over the glyphs [first, end) along the
  // selection boxes of its characters; flags of AnnotationPolygonFlags.
  void AnnotationPolygons(AnnotationPolygonList& polygons, const StrikeAnnotation& annotation, std::int32_t first,
                          std::int32_t end, TextModelIterator& iterator, std::int32_t flags);
  // The runs painted on the port (the params' mode and outline flag), as
  // outlines to the player's sink, or appended to polygons (null raises
  // ProgrammerException, line 2424).
  void DrawAnnotations(AnnotationRuns& runs, GraphicsPort* port, TextModelIterator& iterator,
                       const GlyphDrawParams& params);
  void PlayAnnotations(AnnotationRuns& runs, VirtualStrikeOutlinePlayer& sink, TextModelIterator& iterator);
  void CollectAnnotations(AnnotationRuns& runs, AnnotationPolygonList* polygons, TextModelIterator& iterator);

  // ---- building from the composer's boxes and drawing (TXKSegmentBuild.cpp)
  // The segment of a line from its boxes and the buffer the glyph generator
  // filled: the mapping, the break type (the last box's kind), the line
  // justified (remaining width in and out) unless the paragraph is
  // world-ready, the glyph strikes (boxes set across the line make their
  // own unless noSelfMadeStrikes), then the underline rectangle. The
  // iterator stands at the segment's first character. The line's
  // adjustments, when given, hand every warichu box of the line its stretch
  // ratio (the line's letter spacing, which the line composer counted over
  // the warichu's stretch unit and the line passes leave to the box).
  void BuildFromBoxes(GlyphRunBuffer& buffer, const Array<AutoPtr<ParagraphBox>>& boxes,
                      const TextModelIterator& iterator, bool justify, Real& remaining, bool noSelfMadeStrikes,
                      const ComposerLineAdjustments* lineAdjustments = nullptr);
  // The glyph children re-struck from another segment's, with its mapping
  // and first character; break type 0.
  void RebuildFrom(const SegmentStrike& other, const TextModelIterator& iterator);
  // The bounds of the averaged underlines in the strike's coordinates; all
  // zero when there are none. Only a strike with a parent is measured.
  void UpdateUnderlineInvalidation(const TextModelIterator& iterator);

  // ---- full justification of the line (TXKSegmentJustification.cpp) -----
  // The boxes are the line's, in order. Priority passes over the boxes'
  // moji-kumi capacities, levels 1 to 9 and then 0; remaining is lowered by
  // what the boxes took.
  void DistributeOverBoxes(GlyphRunBuffer& glyphRun, const Array<AutoPtr<ParagraphBox>>& boxes, Real& remaining);
  // What the boxes can shrink (amount below zero) or stretch at the level.
  static Real BoxCapacity(const Array<AutoPtr<ParagraphBox>>& boxes, Real amount, std::int32_t level);
  // One pass: amount handed out in proportion to the boxes' capacities.
  static void GiveToBoxes(GlyphRunBuffer& glyphRun, const Array<AutoPtr<ParagraphBox>>& boxes, Real amount,
                          Real capacity, std::int32_t level);
  // The Roman step: remaining in equal parts over the glyphs of the boxes
  // after the last one that ends in a tab, a TCY box counting as one;
  // remaining becomes 0 once it was handed out.
  void JustifyGlyphs(GlyphRunBuffer& glyphRun, const Array<AutoPtr<ParagraphBox>>& boxes, Real& remaining);

private:
  // A character position to a glyph position through the mapping.
  GlyphPosition ToGlyph(const CharacterPosition& position) const;
  // The caret box at a glyph position; false when no child made one.
  bool CaretBoxAtGlyph(SelectionBox& box, const GlyphPosition& glyph, TextModelIterator& cursor);
  // The area frame above this segment (frame type 1), with the frame
  // strike's far edge in the line direction; null when there is none.
  const TextFrame* AreaFrame(Real& edge) const;
  // The frame's line orientation is 0, or there is no frame.
  bool IsHorizontalLine() const;
  // The glyph children told where they hang after a build, when the
  // segment has a parent.
  void UpdateStrikeTree();
  // The character background fills of a range of the segment's characters.
  void DrawBackgrounds(GraphicsPort* port, TextModelIterator& text, const CharacterRange& range);

  InputOutputMapping mapping_;
  std::int32_t firstCharacterIndex_ = 0;
  std::int32_t breakType_ = kSegmentBreakNone;
  Rectangle<Real> underlineInvalidation_{};
};

// The segment strike of a list paragraph's label.
class ListLabelStrike : public SegmentStrike {
public:
  ListLabelStrike() = default;
  ListLabelStrike(StrikeCursor parentCursor, const TransformInParent& transform, Real width,
                  std::int32_t firstCharacterIndex, bool takeBounds)
      : SegmentStrike(parentCursor, transform, width, firstCharacterIndex, takeBounds) {}
  ListLabelStrike(const ListLabelStrike& other) = default;
  ~ListLabelStrike() override {}

  AutoPtr<VirtualStrike> Clone() const override;
};

}  // namespace TXK

// The strike of one composed line: its baseline, the composer's line
// metrics and its selection extents, over the segment strikes (a list label
// among them) that hold its glyphs.
//
// The rendered text makes one per composed line and builds it once: a list
// label first when the line starts a list paragraph, then one segment strike
// per composed segment. Its selection boxes are stretched to the line's
// selection height.
#pragma once

#include <cstdint>

#include "TXKGroupCharacterStrike.h"
#include "TXKLineAdjustments.h"
#include "TXKSelectionBox.h"
#include "TXKShadowStyles.h"

namespace TXK {

class FrameStrike;
class ComposedSegment;
class GlyphRunBuffer;
class ListStyle;
class ParagraphCompositionState;
class SegmentStrike;
class TextCell;

// What a line build asks of its paragraph's composition state (the owner of
// the paragraph's box cache): whether the segment may be filled straight
// from the cached boxes, and that fill from the generator's buffer.
class MLineCompositionState {
public:
  virtual ~MLineCompositionState() {}
  virtual bool AllowsDirectFill() const = 0;
  // Justified as the general fill is, so both fills give one strike.
  virtual void FillSegment(SegmentStrike& segment, GlyphRunBuffer& buffer, const TextModelIterator& lineStart,
                           bool justify, Real& remaining) = 0;
};

// The paragraph's composition state as the line build asks it.
class ParagraphCompositionFill : public MLineCompositionState {
public:
  explicit ParagraphCompositionFill(const ParagraphCompositionState& state) : state_(state) {}
  bool AllowsDirectFill() const override;
  void FillSegment(SegmentStrike& segment, GlyphRunBuffer& buffer, const TextModelIterator& lineStart, bool justify,
                   Real& remaining) override;

private:
  const ParagraphCompositionState& state_;
};

// The arguments of LineStrike::Build besides the segments.
struct LineBuildContext {
  // The list and node that hold the line.
  StrikeCursor ownCursor;
  ComposerLineAdjustments adjustments;
  MLineCompositionState* compositionState = nullptr;
  // The cell of the line's segments: for paragraph direction 1 the
  // world-ready generator measures from its column's far edge.
  const TextCell* cell = nullptr;
  // The world-ready generator marks the line's last segment as the line end.
  bool markLastSegment = false;
};

class LineStrike : public BoxSelectGroupCharacterStrike {
public:
  // Everything 0 and the default baseline alignment (the factory's object
  // before streaming).
  LineStrike() = default;
  // Baseline, metrics and baseline alignment from the segment; selection
  // ascent -ascent (word 9), descent word 10.
  LineStrike(StrikeCursor parentCursor, std::int32_t childProcession, const ComposedSegment& segment);
  LineStrike(const LineStrike& other) = default;
  ~LineStrike() override {}

  // From version 3 "Baseline" with its default; before, "Baseline",
  // "Leading", "EMHeight" and "DHeight". Then "SelectionAscent" and
  // "SelectionDescent" with their defaults, then the group.
  void Stream(TXK::Stream& stream) override;
  const char* Tag(std::int32_t version) const override { return kLineStrikeTag.For(version); }
  // The group's test, then baseline and selection extents within 0.1.
  bool IsEquivalent(const VirtualStrike& other) const override;
  AutoPtr<VirtualStrike> Clone() const override;
  void Accept(VirtualStrikeOutlinePlayer& player) override;

  // The box-select group's boxes, each stretched to the line's selection
  // height.
  bool BoxAt(SelectionBox& box, const CharacterPosition& position, TextModelIterator& iterator) override;
  void AppendBoxes(SelectionBoxes& boxes, const CharacterRange& range, TextModelIterator& iterator) override;
  void StretchBox(SelectionBox& box) const;
  // The baselines of the line's characters without the white ones at either
  // end (and without the paragraph's end mark); the iterator stands at the
  // line's first character.
  void AppendBaselines(BaselineRanges& ranges, ChildMatcher& matcher, const TextModelIterator& iterator) override;
  // A start query goes to a first child that is a segment (a list label
  // among them) unchanged.
  CharacterLocation LocateCharacter(const CharacterPosition& position, TextModelIterator& text,
                                    const ForestIterator& place, bool atStart) override;
  // Moves the line to a new baseline and every glyph strike below it by the
  // change of the line's root translation; the glyph strikes are walked
  // with the glyph-run iterator from the line's start (text: the line's
  // first character).
  void MoveToBaseline(Real baseline, Real oldRootX, Real oldRootY, const TextModelIterator& text);

  // Fills a new line: the list label, then one segment strike for each of
  // segments [first, end), then the selection extents. The iterator stands
  // at the line's first character.
  void Build(const LineBuildContext& context, const TextModelIterator& iterator, const Array<ComposedSegment>& segments,
             std::int32_t first, std::int32_t end);

  // The label strike of a list paragraph's first line.
  void AddListLabel(const StrikeCursor& ownCursor, const TextModelIterator& iterator, bool horizontal, Real referenceX,
                    std::int32_t direction);
  // Where a label of the width starts, from the level's label offset and
  // alignment.
  static Real ListLabelPosition(const TextModelIterator& iterator, Real width, Real referenceX, std::int32_t direction);
  // The item's number: 1 + offset summed over the list's earlier items of
  // that tier since the tier last dropped below it, saturated to 32 bits.
  static std::int32_t ListItemNumber(const TextModelIterator& iterator, const ListStyle* listStyle, std::int32_t tier);
  // The label's glyphs one per code unit at their advances, then the pen
  // position (mapping mode 2).
  static void BuildListLabelGlyphs(const TextModelIterator& iterator, GlyphRunBuffer& buffer,
                                   const ShadowStyles& styles);

  Real Baseline() const { return baseline_; }
  Real SelectionAscent() const { return selectionAscent_; }
  Real SelectionDescent() const { return selectionDescent_; }
  const ComposerLineMetrics& Metrics() const { return metrics_; }
  const FrameBaselineAlignment& BaselineAlignment() const { return baselineAlignment_; }
  bool LastBoxKind2() const { return lastBoxKind2_; }
  bool LastBoxKind1() const { return lastBoxKind1_; }

private:
  void AddSegment(const LineBuildContext& context, const TextModelIterator& iterator, const ComposedSegment& segment,
                  bool lineHeight, bool onlySegment, bool lastOfLine, bool horizontal);
  void WidenSelectionExtents(const TextModelIterator& iterator);

  // The rendered text reads these through the frame strike's accessors.
  friend class FrameStrike;

  Real baseline_ = 0;
  Real selectionAscent_ = 0;
  Real selectionDescent_ = 0;
  ComposerLineMetrics metrics_;
  FrameBaselineAlignment baselineAlignment_;
  bool lastBoxKind2_ = false;
  bool lastBoxKind1_ = false;
};

}  // namespace TXK

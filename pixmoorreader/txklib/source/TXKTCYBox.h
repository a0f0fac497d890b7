// The tate-chu-yoko box: a short run of horizontal text set upright inside
// a vertical line, held as one unbreakable unit. It measures one em along
// the line, is spaced against its neighbours as if it were an ideograph,
// takes part in justification through its two aki values, and makes its own
// group strike, turned by -90 degrees and centred across the line.
#pragma once

#include <cstdint>

#include "TXKMojiKumi.h"
#include "TXKParagraphBox.h"

namespace TXK {

class TCYBox : public ParagraphBox {
public:
  // The box cache's constructor; upDown and leftRight are the style's
  // TCYUpDownAdjustment and TCYLeftRightAdjustment at the group start.
  TCYBox(bool layout, DocumentContext* documentContext, StoryContext* storyContext,
         const AutoPtr<HyphenationParameters>& settings, std::int32_t upDown, std::int32_t leftRight);
  TCYBox& operator=(const TCYBox&) = delete;
  ~TCYBox() override {}

  // ---- the box interface
  void ComputeMeasures(ComposerLineMetrics& metrics, ComposerRawWidths* alone, ComposerRawWidths* startWidths,
                       ComposerRawWidths* middle, ComposerRawWidths* endWidths, ComposerRawWidths* hungEnd) override;
  // A group is never broken.
  void CollectChildBoxes(ComposerBoxList& list) override { list.RemoveAll(); }
  void SplitAtWidth(Real, Real, Real, Real, AutoPtr<ComposerBox>&) override {}
  bool CanSplit() const override { return false; }
  // The group's height: its extent along the line once turned upright.
  void GetNaturalWidth(Real& width, bool isLineStart, bool isLineEnd) override;
  std::int32_t BuildContents(std::int32_t boxStart, const BoxEndRange& range, TextModelIterator& iterator,
                             const InputOutputMapping* mapping, ComposerBox* previousBox, bool untilTab,
                             std::int32_t mappingArg) override;
  // Its end is its group's, found without the box-end search.
  bool SearchesForItsEnd() const override { return false; }
  // A group in a vertical line (layout flag clear) makes its own strike.
  bool IsCrossOrientation() const override { return !layoutFlag; }
  // The box's characters of the line's buffer (relative to the segment's
  // first character) as a turned group strike under the parent.
  void EmitOwnGlyphs(VirtualStrike& parentStrike, const GlyphRunBuffer& glyphBuffer, const TextRange& characters,
                     const TextModelIterator& iterator, bool isFirst, bool isLast) override;
  void GetJustificationRange(JustificationRange& out, bool isLineStart, bool isLineEnd, std::int32_t mode,
                             std::int32_t level) const override;
  void ApplyJustification(GlyphRunBuffer& glyphBuffer, std::int32_t firstIndex, Real amount, Real ratio, bool isFirst,
                          bool isLast, std::int32_t level) const override;

  // ---- the TCY box's own operations
  void SetJustificationExtra(Real value) const { JustificationExtra = value; }
  // The first position from the range start whose style is not set across
  // the stream (baseline direction 3), the range end (or the text end) at
  // the latest.
  std::int32_t FindGroupEnd(const TextRange& range, const TextModelIterator& iterator) const;
  // What EmitOwnGlyphs does, for every form of the box interface's call:
  // the group strike appended to parent's children (parentCursor names the
  // parent's own place), the buffer's characters [characterStart,
  // characterEnd) struck inside it.
  void EmitGroup(VirtualStrike& parent, const StrikeCursor& parentCursor, const GlyphRunBuffer& glyphBuffer,
                 std::int32_t characterStart, std::int32_t characterEnd, const TextModelIterator& iterator,
                 bool isFirst, bool isLast);
  // The greatest em-box height and ascent over the group's glyph strikes.
  void MeasureGlyphExtents(Real& height, Real& ascent) const;
  // The line-edge side before (isStart) or after the group, scaled by the
  // vertical em size of the glyph strike at that edge; the default side
  // without a moji-kumi table.
  MojiKumiSideData GetSideAki(bool isStart) const;
  // The spacing between the group and the character after it, the group
  // standing in as the ideograph U+5100.
  MojiKumiData GetGroupMojiKumi() const;

  std::int32_t UpDownAdjustment = 0;
  std::int32_t LeftRightAdjustment = 0;
  // Composition state kept in the box the box lists share read-only: set
  // while its line is composed, justified and emitted.
  mutable Real StartAki = 0;
  mutable Real EndAki = 0;
  mutable Real JustificationExtra = 0;

private:
  // Whether the box starts its paragraph.
  bool StartsParagraph() const;
  // The unscaled vertical em size of the glyph strike holding the local
  // character index; 0 when no glyph strike holds it.
  Real VerticalEmAt(std::int32_t localIndex) const;
};

}  // namespace TXK

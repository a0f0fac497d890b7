// The warichu box: a stretch of smaller text set, inside one line of the
// main text, as several stacked sub-lines. It keeps a box list of its own
// text, composes it with a private composer into sub-lines and stands in
// the main line as one box as wide as its widest sub-line; a long one can
// break across two main lines.
#pragma once

#include <cstdint>
#include <memory>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKBoxCache.h"
#include "TXKComposerCell.h"
#include "TXKFeatureValues.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKParagraphBox.h"
#include "TXKSegmentStart.h"

namespace TXK {

class GroupGlyphStrike;
class PathTextLayout;

// One composed sub-line: its inner boxes and its measures at the sub-line
// scale.
class WariChuComposedSegment {
public:
  WariChuComposedSegment() = default;
  // From one line of the private composer; the composer's own end box is
  // not one of the sub-line's boxes.
  WariChuComposedSegment(const ComposedSegment& line, Real scale);
  WariChuComposedSegment(const WariChuComposedSegment&) = default;
  WariChuComposedSegment& operator=(const WariChuComposedSegment&) = default;

  Real GetWidth() const { return width; }
  Real GetTotalWidth() const { return width + extra; }
  Real GetBaselineOffset() const { return baselineOffset; }
  Real GetThickness() const { return thickness; }
  Real GetAdvance() const { return advance; }
  void SetExtra(Real value) { extra = value; }
  bool IsEmpty() const { return boxes.Length() == 0; }
  // The first box's start to the last box's end.
  TextRange GetRange() const;

  Array<ConstAutoPtr<ComposerBox>> boxes{0, 8};
  Real baselineOffset = 0;
  Real thickness = 0;
  Real advance = 0;
  Real width = 0;
  Real extra = 0;
};

// The measure the private composer composes a warichu into: one free
// stretch of the cell's width on every line.
class WariChuCell : public ComposerCell {
public:
  WariChuCell() = default;
  WariChuCell(Fixed width, bool layout) : width_(width), layout_(layout) {}
  WariChuCell(const WariChuCell&) = default;
  WariChuCell& operator=(const WariChuCell&) = default;

  void LineRanges(CellRanges& ranges, const CellBand& band) const override;
  Fixed Width() const override { return width_; }
  // Far enough down that the sub-lines never run out of room.
  Real RowHeight() const override { return 3.4028235e37f; }
  bool IsHorizontal() const override { return layout_; }
  std::int32_t FrameKind() const override { return 1; }
  FrameBaselineAlignment FirstBaselineAlignment() const override { return FrameBaselineAlignment(1, 0); }
  void AutoPathSpacing(Real, Real) const override {}

private:
  Fixed width_ = 0;
  bool layout_ = false;
};

// The box cache's maker of warichu boxes.
AutoPtr<ParagraphBox> MakeWariChuBox(const WariChuSettings& settings, bool layout, DocumentContext* documentContext,
                                     StoryContext* storyContext,
                                     const AutoPtr<HyphenationParameters>& compositionSettings);

class WariChuParagraphBox : public ParagraphBox {
public:
  // A warichu found in a style run (the box cache makes it).
  WariChuParagraphBox(const WariChuSettings& settings, bool layout, DocumentContext* documentContext,
                      StoryContext* storyContext, const AutoPtr<HyphenationParameters>& compositionSettings);
  // One part of a warichu broken across two main lines; the range is
  // relative to the source's start and the prefix empty for a head part.
  WariChuParagraphBox(const WariChuParagraphBox& source, const TextRange& part, Real penalty,
                      const AutoPtr<ComposerBox>& prefixBox);
  WariChuParagraphBox(const WariChuParagraphBox&) = delete;
  WariChuParagraphBox& operator=(const WariChuParagraphBox&) = delete;
  ~WariChuParagraphBox() override;

  // ---- the box interface
  void ComputeMeasures(ComposerLineMetrics& metrics, ComposerRawWidths* alone, ComposerRawWidths* startWidths,
                       ComposerRawWidths* middle, ComposerRawWidths* endWidths, ComposerRawWidths* hungEnd) override;
  void CollectChildBoxes(ComposerBoxList& list) override;
  void SplitAtWidth(Real, Real, Real, Real, AutoPtr<ComposerBox>&) override {}
  bool CanSplit() const override { return false; }
  bool IsWariChu() const override { return true; }
  void ShiftPositions(std::int32_t delta) override;
  std::int32_t BuildContents(std::int32_t boxStart, const BoxEndRange& range, TextModelIterator& iterator,
                             const InputOutputMapping* mapping, ComposerBox* previousBox, bool untilTab,
                             std::int32_t mappingArg) override;
  // Its end is its run's, found without the box-end search.
  bool SearchesForItsEnd() const override { return false; }
  void AppendSegmentStarts(Array<std::int32_t>& starts) const override;
  void SetContext(DocumentContext* documentContext, StoryContext* storyContext, ParagraphBox* parentBox) override;
  bool IsCrossOrientation() const override { return true; }
  // The characters are those of the line's buffer, counted from its first
  // character (at the iterator); an empty range with its flag set still
  // asks for the glyphs there.
  void EmitOwnGlyphs(VirtualStrike& parentStrike, const GlyphRunBuffer& glyphBuffer, const TextRange& characters,
                     const TextModelIterator& iterator, bool isFirst, bool isLast) override;
  // The leading is always the greatest leading of the runs.
  void SetRange(const TextRange& range, bool keepWariChuSize) override;

  // ---- added by the warichu box
  virtual Real GetWidestSubLineWidth();
  virtual Real GetFirstInset() const { return 0; }
  virtual Real GetStretchUnit();
  virtual Real GetSecondInset() const { return 0; }
  virtual Real GetThirdInset() const { return 0; }
  virtual bool ReservedWariChuQuery() const { return false; }

  // ---- own operations
  // The end of the runs from the range start that have warichu on and
  // this box's line count, capped at the range end.
  std::int32_t FindWariChuRunEnd(const BoxEndRange& range, const TextModelIterator& iterator) const;
  // Build with the paragraph's glyph buffer, whose first character is the
  // text position origin: the box keeps a copy of its glyphs. (The box
  // family's Build hands on only the buffer's mapping.)
  std::int32_t Build(std::int32_t boxStart, const BoxEndRange& range, TextModelIterator& iterator,
                     const GlyphRunBuffer& paragraphBuffer, std::int32_t origin, ComposerBox* previousBox);
  using ParagraphBox::Build;
  const Array<WariChuComposedSegment>& GetSegments();
  void ComposeSubLines(Array<WariChuComposedSegment>& segments);
  // Virtual so that a test can watch the width search.
  virtual void ComposeAtWidth(Array<ComposedSegment>& lines, Real width, std::int32_t wanted);
  void BuildSegments(const Array<ComposedSegment>& lines, Array<WariChuComposedSegment>& segments) const;
  Real GetSubLineScale() const;
  Real GetTotalInnerWidth() const;
  Real GetWidestInnerWidth() const;
  Real GetMinimumFontSize() const;
  void InheritLastBreakPenalty();
  // The line count the width search composes for: the setting, at most
  // one line more than there are breaks between the inner boxes, and at
  // least 1.
  std::int32_t WantedLineCount() const;

  // ---- metrics, justification and rendering
  Real GetMaxFirstBoxHead() const;
  Real GetMaxEmExtent() const;
  Real GetMaxAscent(bool raw) const;
  Real GetMaxDescent(bool raw) const;
  Real GetMaxFirstExtent() const;
  Real GetMaxThirdExtent() const;
  Real GetMaxFourthExtent() const;
  Real GetMaxSecondExtent() const;
  static std::int32_t FindWidestSegment(const Array<WariChuComposedSegment>& segments);
  TextRange GetWidestSegmentRange();
  void SetStretchRatio(Real ratio) { stretchRatio = ratio; }
  // position: the text position of the buffer's first character.
  void JustifySubLine(GlyphRunBuffer& glyphBuffer, WariChuComposedSegment& segment, std::int32_t position);
  // The sub-line's boxes into its strike (at subLineCursor): the
  // characters [rangeStart, rangeEnd) of the line's buffer; origin holds the
  // selection extents the glyph strikes take.
  void RenderSubLine(const WariChuComposedSegment& segment, VirtualStrike& subLineStrike,
                     const StrikeCursor& subLineCursor, const GlyphRunBuffer& glyphBuffer,
                     const TextModelIterator& iterator, std::int32_t rangeStart, std::int32_t rangeEnd,
                     const Point<Real>& origin);
  // The justification that applies: the warichu's own, or with 7 the
  // enclosing paragraph's.
  std::int32_t EffectiveJustification() const;
  // The composer's (line, last line, single line) alignments for a
  // justification code; codes outside 0 to 6 align at the start.
  static void ComposerAlignments(std::int32_t justification, std::int32_t out[3]);
  std::int32_t ParagraphJustification() const;

  const BoxCache& InnerBoxes() const { return boxList; }
  BoxCache& InnerBoxes() { return boxList; }
  const GlyphRunBuffer& OwnGlyphBuffer() const { return *glyphBuffer; }

  BoxCache boxList;
  WariChuSettings settings;
  Array<WariChuComposedSegment> segments{0, 8};
  bool segmentsComposed = false;
  Real stretchUnit = 0;
  bool stretchComputed = false;
  Real stretchAmount = 0;
  Real stretchRatio = 0;
  std::unique_ptr<GlyphRunBuffer> glyphBuffer;
  bool glyphBufferValid = false;

private:
  // One per style run of the box's text: the larger of the running value
  // and what the font's metrics at the run's size give.
  template <class Read>
  Real MaxOverRuns(Read read) const;
  // Fills the box list over the box's text from the own glyph buffer.
  void FillBoxList();

  // The paragraph's buffer while Build runs with one.
  const GlyphRunBuffer* pendingBuffer_ = nullptr;
  std::int32_t pendingOrigin_ = 0;
};

}  // namespace TXK

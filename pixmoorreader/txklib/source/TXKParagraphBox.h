// The paragraph box: the common base of the composer boxes that hold text
// of a paragraph. It knows where it stands in the text model, how many of
// its last characters are trailing, how far its edges hang into the
// margins and the leading of its runs; the search for where a box ends
// (words with their spaces, kinsoku groups, hanging punctuation) lives
// beside it.
#pragma once

#include <cstdint>

#include "TXKComposerBox.h"
#include "TXKInputOutputMapping.h"
#include "TXKNormalParagraphSheet.h"
#include "TXKSegmentStrike.h"
#include "TXKTextEditor.h"
#include "TXKTextModel.h"
#include "TXKTypes.h"
#include "TXKValueTypes.h"

namespace TXK {

class DocumentContext;

// The story-level context a box is composed and rendered in. It holds the
// handle of the line's segment strike; boxes take theirs from it.
class StoryContext {
public:
  AutoPtr<VirtualStrike> strike;
};

// Where a box search may end: the proposed end (the end of the first
// character or cluster) and the limit (the end of the segment being
// filled). No box ends after the limit.
struct BoxEndRange {
  std::int32_t proposedEnd = 0;
  std::int32_t limit = 0;
};

// What a box search finds beside its end. Hangs are in characters.
struct BoxEndOutputs {
  std::int32_t trailing = 0;
  Real startHang = 0;
  Real endHang = 0;
  bool endsInTab = false;
  bool noBreakAfter = false;
  bool kinsokuJoined = false;
  bool noBreakBefore = false;

  void Clear() { *this = BoxEndOutputs(); }
};

// 0 Roman, 1 East Asian.
std::int32_t ChooseBreakMethod(unsigned short c, const ParagraphSheet& sheet, std::int32_t fontScript);
bool IsScriptSymbol(unsigned short c, std::int32_t fontScript);
// The share of a character that may hang into the margin.
Real HangingFraction(unsigned short c);
// The hang of the range's first (direction +1) or last (-1) character; a
// quotation mark adds its neighbour inside the range, so up to 2.
Real EdgeHangingFraction(TextModelIterator& iterator, const TextRange& range, std::int32_t direction);
bool MayContinueEastAsian(TextModelIterator& iterator, std::int32_t position, const ParagraphSheet& sheet,
                          std::int32_t index);
// The word search from position; the outputs are cleared first.
std::int32_t FindRomanBoxEnd(TextModelIterator& iterator, std::int32_t position, const BoxEndRange& range,
                             const ParagraphSheet& sheet, bool untilTab, BoxEndOutputs& out);
// One character or the kinsoku group from position, with its trailing
// white space; the outputs are cleared first.
std::int32_t FindEastAsianBoxEnd(TextModelIterator& iterator, std::int32_t position, const BoxEndRange& range,
                                 const ParagraphSheet& sheet, bool untilTab, BoxEndOutputs& out);
// The script code of the font of the style at the iterator's position (0
// without a font).
std::int32_t FontScriptAt(const TextModelIterator& iterator);
// The same with the paragraph's sheet known (null: looked up).
std::int32_t FontScriptAt(TextModelIterator& iterator, const ParagraphSheet* paragraph);

// A box range as the segment strike's characters: start on its leading
// side, end on the trailing side.
struct BoxGlyphRange {
  CharacterPosition start;
  CharacterPosition end{0, -1};
  bool valid = true;
};

// What a box's moji-kumi spacing adds up to.
struct JustificationRange {
  Real natural = 0;
  Real minimum = 0;
  Real maximum = 0;
  bool valid = true;
  std::int32_t extra = 0;
};

// How far a box's spacing can shrink (not positive) and stretch.
struct JustificationCapacity {
  std::int32_t first = 0;
  Real shrink = 0;
  Real stretch = 0;
  bool valid = true;
  std::int32_t extra = 0;
};

class GlyphRunBuffer;
class MojiKumiData;
class StyleRunCursor;

class ParagraphBox : public ComposerBox {
public:
  // The box cache's constructor (through the derived kinds).
  ParagraphBox(bool layout, DocumentContext* documentContext, StoryContext* storyContext,
               const AutoPtr<HyphenationParameters>& settings);
  // A box split from the source; the range is relative to the source's
  // start. It keeps the source's trailing characters that fall inside it.
  ParagraphBox(const ParagraphBox& source, const TextRange& range, const AutoPtr<ComposerBox>& prefixBox,
               std::int32_t kind);
  ~ParagraphBox() override;

  // ---- the box family's operations with the paragraph box's bodies
  bool CanSplit() const override { return true; }
  bool IsWariChu() const override { return false; }
  void GetDropCapOffset(Point<Real>& offset) const override;
  void WidthBeforeCharacter(Real& width, char16_t unit) const override;
  void WidthFromCharacter(Real& width, char16_t unit) const override;
  bool ContainsCharacter(char16_t unit) const override { return FindCharacter(unit) != -1; }
  bool AllowsOverfullLine() const override { return KinsokuJoined; }
  void ShiftPositions(std::int32_t delta) override;
  // Every derived kind finds its own end.
  virtual std::int32_t BuildContents(std::int32_t boxStart, const BoxEndRange& range, TextModelIterator& iterator,
                                     const InputOutputMapping* mapping, ComposerBox* previousBox, bool untilTab,
                                     std::int32_t mappingArg);
  // Whether the kind's contents search for the box end at the build's
  // start (FindBoxEnd); the build makes that search ahead only for them.
  virtual bool SearchesForItsEnd() const { return true; }
  virtual bool HasText() const { return false; }
  virtual bool ReservedQuery() const { return false; }
  virtual const Array<unsigned short>& GetText() const;
  virtual bool EndsWithHyphen() const { return false; }
  // Sub-line starts (the two-line note box has them).
  virtual void AppendSegmentStarts(Array<std::int32_t>&) const {}
  virtual Real GetStartHang() const { return StartHang; }
  virtual Real GetEndHang() const { return EndHang; }
  // ---- the questions the box hands to its segment strike. Character
  // indices are local to the segment (absolute ones less
  // GetFirstCharacterIndex()). A box without a strike answers the empty
  // mapping, an invalid iterator, caret 0 and first index 0, and leaves
  // the glyph query's outputs as they were.
  virtual const InputOutputMapping& GetCharacterMapping() const;
  // The glyph strike that holds the character position; the hint is not
  // needed by the segment's own search.
  virtual void FindGlyphStrike(ForestIterator& out, std::int32_t index, std::int32_t side, std::int32_t hint) const;
  // The segment strike those questions answer from: the line's, unless a box
  // keeps a strike of its own.
  virtual const VirtualStrike* AnsweringStrike() const { return Strike.Get(); }
  virtual void GetCaretOffset(Real& out, std::int32_t index, std::int32_t side, bool afterBreak, bool axisFlag,
                              TextModelIterator& cursor, std::int32_t roundingSide) const;
  // The glyph of the character, found only when it is exactly one whole
  // glyph; asked with a copy of the box's iterator at the segment's first
  // character.
  virtual void QueryStrikeAt(GlyphInfo& out, ConstAutoResource<VirtualFont>& fontOut,
                             std::int32_t characterIndex) const;
  virtual std::int32_t GetFirstCharacterIndex() const;
  virtual void SetContext(DocumentContext* documentContext, StoryContext* storyContext, ParagraphBox* parentBox);
  virtual bool IsCrossOrientation() const { return false; }
  // A box set across the line makes its own glyph strikes under the
  // parent strike from the buffer's characters (relative to the segment's
  // first character).
  virtual void EmitOwnGlyphs(VirtualStrike& /*parentStrike*/, const GlyphRunBuffer& /*glyphBuffer*/,
                             const TextRange& /*characters*/, const TextModelIterator& /*iterator*/, bool /*isFirst*/,
                             bool /*isLast*/) {}
  virtual void SetRange(const TextRange& range, bool keepWariChuSize);
  // The width of a range of the box: the difference of the segment
  // strike's caret coordinates at its ends (TXKBoxMeasure.cpp).
  virtual Real MeasureRange(const TextRange& range, std::int32_t side, bool trimAtStart,
                            bool excludeLastTracking) const;

  // ---- measuring (TXKBoxMeasure.cpp) and moji-kumi justification
  // (TXKBoxJustification.cpp)
  void ComputeMeasures(ComposerLineMetrics& metrics, ComposerRawWidths* alone, ComposerRawWidths* startWidths,
                       ComposerRawWidths* middle, ComposerRawWidths* endWidths, ComposerRawWidths* hungEnd) override;
  void GetNaturalWidth(Real& width, bool isLineStart, bool isLineEnd) override;
  // The range's characters relative to the segment's first character, a
  // closing paragraph break left out.
  BoxGlyphRange GetGlyphRange(const TextRange& range, bool trimAtStart) const;
  // The width of the first (+1) or last (-1) characters a hang covers.
  Real HangWidth(Real amount, std::int32_t direction) const;
  Real StartHangWidth(Real amount) const { return HangWidth(amount, 1); }
  Real EndHangWidth(Real amount) const { return HangWidth(amount, -1); }
  void ComputeLineMetrics(ComposerLineMetrics& metrics, Real& emExtent, Real& emExtentWithLast, Real& lastSizeValue,
                          std::int32_t scaled) const;
  void MeasureRawWidths(ComposerRawWidths& record, Real emExtent, Real startHang, Real endHang,
                        std::int32_t trailingCount, bool isLineStart, bool isLineEnd, std::int32_t startOffset,
                        bool withSpacing) const;
  // Roman hanging also hangs the glyph's empty side; never above 1.
  void AddSideBearingHang(StyleRunCursor& cursor, const ConstAutoResource<VirtualFont>& font, std::int32_t glyph,
                          bool atEnd);
  virtual void GetJustificationRange(JustificationRange& out, bool isLineStart, bool isLineEnd, std::int32_t mode,
                                     std::int32_t level) const;
  // Shrink (minimum less natural) and stretch (maximum less natural).
  JustificationCapacity GetJustificationCapacity(bool isFirst, bool isLast, std::int32_t level) const;
  // Baseline direction 3 runs across the line's stream.
  static bool IsNotCrossStream(std::int32_t direction) { return direction != 3; }
  // The side-bearing hangs of the box's first and last glyph, read through
  // the segment strike, or through the glyph buffer the box is built from
  // (start: the character position at which the buffer's text begins).
  void ComputeStartHang();
  void ComputeEndHang();
  void ComputeStartHang(const GlyphRunBuffer& glyphBuffer, std::int32_t start);
  void ComputeEndHang(const GlyphRunBuffer& glyphBuffer, std::int32_t start);
  // The moji-kumi spacing of the character at the iterator: the before side
  // in aki.a, the after side in aki.b. The flags say that the before amount
  // belongs to the previous glyph, the after amount to the next one.
  void ComputeCharacterAki(const TextModelIterator& iterator, bool isLineStart, bool isLineEnd, MojiKumiData& aki,
                           std::int32_t mode, bool& beforeToPrevious, bool& afterToNext) const;
  // The style-run cursor of the glyph strike that holds the character
  // (local index), seated at that strike's first character; false when no
  // glyph strike of the segment holds it.
  bool StrikeStyleRun(std::int32_t index, StyleRunCursor& out) const;
  // Writes the box's share of a line's justification into the buffer's
  // glyph adjustments; firstIndex is where the buffer's text begins.
  virtual void ApplyJustification(GlyphRunBuffer& glyphBuffer, std::int32_t firstIndex, Real amount, Real ratio,
                                  bool isFirst, bool isLast, std::int32_t level) const;

  // ---- the paragraph box's own operations
  void SetIterator(const TextModelIterator& iterator, const TextRange& range);
  std::int32_t Build(std::int32_t boxStart, const BoxEndRange& range, TextModelIterator& iterator,
                     const InputOutputMapping* mapping, ComposerBox* previousBox, bool untilTab,
                     std::int32_t mappingArg);
  // The first position whose unit is ch, or -1.
  std::int32_t FindCharacter(char16_t ch) const;
  TextRange GetRange() const { return TextRange{start, end, inclusive}; }
  TextRange GetTrailingRange() const { return TextRange{end - TrailingLength, end, false}; }
  TextRange GetStartHangRange() const;
  TextRange GetEndHangRange() const;
  std::int32_t OverlapLength(const TextRange& range) const;
  std::int32_t Length() const { return end - start; }
  Real GetLeading() const { return Leading; }
  std::int32_t GetTrailingLength() const { return TrailingLength; }
  const TextModelIterator* GetPosition() const { return &Position; }
  bool HasMojiKumiTable() const;
  // Sets the range, the trailing count, the hangs and the penalties.
  std::int32_t FindBoxEnd(std::int32_t boxStart, const BoxEndRange& range, TextModelIterator& iterator,
                          const InputOutputMapping* mapping, std::int32_t mappingArg, ComposerBox* previousBox,
                          bool untilTab);
  // The break search at the iterator's position; ends-in-tab goes to the
  // base flag and the kinsoku join to KinsokuJoined.
  std::int32_t FindBreak(TextModelIterator& iterator, const BoxEndRange& range, bool untilTab, BoxEndOutputs& out,
                         std::int32_t& method);

  // What a build writes lies together: the flag first, in the composer
  // box's tail, then the small values, then the iterator, whose walk state
  // (after its context's table pointer) a fresh box takes without the last
  // 184 bytes, its paragraph run's node window and run caches left empty.
  bool KinsokuJoined = false;
  std::int32_t TrailingLength = 0;
  Real Leading = 0;
  std::int32_t ParagraphDirection = 0;
  Real StartHang = 0;
  Real EndHang = 0;
  TextModelIterator Position;
  DocumentContext* documentContext = nullptr;
  StoryContext* storyContext = nullptr;
  ParagraphBox* parentBox = nullptr;
  // Shared with the story context and with boxes split from this one.
  AutoPtr<SegmentStrike> Strike;
  AutoPtr<HyphenationParameters> CompositionSettings;

private:
  // The number of characters a hang covers.
  static std::int32_t HangCount(Real hang);
  // The segment strike the story context's handle names (empty when it
  // names none or another kind of strike).
  static AutoPtr<SegmentStrike> StrikeOf(const StoryContext* story);
};

// How far a line's glyphs hang out of its start: the width of the start-
// hanging characters of its first box (0 without a box or a hang). The
// stored hang is read first: the box's own answer may build its strike,
// which a box without a hang never needs here.
Real StartHangShift(const ParagraphBox* first);

}  // namespace TXK

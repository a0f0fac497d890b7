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
  virtual void EmitOwnGlyphs() {}
  virtual void SetRange(const TextRange& range, bool keepWariChuSize);
  // The width of a range of the box (the measuring kinds give it).
  virtual Real MeasureRange(const TextRange& range, std::int32_t side, bool trimAtStart,
                            bool excludeLastTracking) const = 0;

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
  std::int32_t FindBreak(TextModelIterator& iterator, const BoxEndRange& range, bool untilTab,
                         BoxEndOutputs& out, std::int32_t& method);

  DocumentContext* documentContext = nullptr;
  StoryContext* storyContext = nullptr;
  ParagraphBox* parentBox = nullptr;
  // Shared with the story context and with boxes split from this one.
  AutoPtr<SegmentStrike> Strike;
  TextModelIterator Position;
  std::int32_t TrailingLength = 0;
  Real Leading = 0;
  bool KinsokuJoined = false;
  AutoPtr<HyphenationParameters> CompositionSettings;
  std::int32_t ParagraphDirection = 0;
  Real StartHang = 0;
  Real EndHang = 0;

private:
  // The number of characters a hang covers.
  static std::int32_t HangCount(Real hang);
  // The segment strike the story context's handle names (empty when it
  // names none or another kind of strike).
  static AutoPtr<SegmentStrike> StrikeOf(const StoryContext* story);
};

}  // namespace TXK

// The work record in which one run of text becomes glyphs: per glyph the id,
// the character shown, the style run, the adjustments and five position
// values, plus the hidden-character glyphs and the mapping between the
// input characters and the output glyphs. Every operation keeps these in
// step when glyphs are substituted, deleted, expanded, copied, appended or
// put into visual order.
#pragma once

#include <cstdint>
#include <span>

#include "TXKArray.h"
#include "TXKBaseUndoRun.h"
#include "TXKGlyphAdjustments.h"
#include "TXKHiddenGlyphFont.h"
#include "TXKInputOutputMapping.h"
#include "TXKShadowStyles.h"
#include "TXKTypes.h"

namespace TXK {

class Document;
class VirtualFont;

class GlyphRunBuffer {
public:
  using StyleRuns = UndoRun<ShadowStyles>;
  using AdjustmentRuns = UndoRun<GlyphAdjustments>;

  GlyphRunBuffer();
  GlyphRunBuffer(const GlyphRunBuffer&) = delete;
  GlyphRunBuffer& operator=(const GlyphRunBuffer&) = delete;

  // ---- accessors ----------------------------------------------------------------
  StaticArray<HiddenGlyph, 50>* HiddenGlyphs() { return &hiddenGlyphs_; }
  const StaticArray<HiddenGlyph, 50>* HiddenGlyphs() const { return &hiddenGlyphs_; }
  StaticArray<unsigned short, 300>* Characters() { return &characters_; }
  const StaticArray<unsigned short, 300>* Characters() const { return &characters_; }
  InputOutputMapping* Mapping() { return &mapping_; }
  const InputOutputMapping* Mapping() const { return &mapping_; }
  StyleRuns& GlyphDataRun() { return styleRuns_; }
  const StyleRuns& GlyphDataRun() const { return styleRuns_; }
  AdjustmentRuns& SecondRun() { return adjustmentRuns_; }
  const AdjustmentRuns& SecondRun() const { return adjustmentRuns_; }
  const VirtualFont* Font() const { return font_; }
  void SetFont(const VirtualFont* font) { font_ = font; }
  // Modes 1 and 2: the world-ready shaper made the glyphs.
  void SetMappingMode(std::int32_t mode);
  bool WorldReadyValid() const { return worldReadyValid_; }
  // The glyph strike's main direction: 0 after construction.
  void SetParagraphDirection(std::int32_t direction) { paragraphDirection_ = direction; }
  std::int32_t ParagraphDirection() const { return paragraphDirection_; }

  StaticArray<std::int32_t, 300>& Glyphs() { return glyphs_; }
  const StaticArray<std::int32_t, 300>& Glyphs() const { return glyphs_; }
  std::int32_t GlyphCount() const { return glyphs_.Length(); }
  Array<Real>& DiacXOffsets() { return diacXOffsets_; }
  Array<Real>& DiacYOffsets() { return diacYOffsets_; }
  Array<Real>& XOrigins() { return xOrigins_; }
  Array<Real>& YOrigins() { return yOrigins_; }
  Array<Real>& LeftOffsets() { return leftOffsets_; }
  const Array<Real>& DiacXOffsets() const { return diacXOffsets_; }
  const Array<Real>& DiacYOffsets() const { return diacYOffsets_; }
  const Array<Real>& XOrigins() const { return xOrigins_; }
  const Array<Real>& YOrigins() const { return yOrigins_; }
  const Array<Real>& LeftOffsets() const { return leftOffsets_; }

  // ---- filling ------------------------------------------------------------------
  void AppendGlyph(std::int32_t glyph, Real x, Real y, Real diacX, Real diacY, Real left);
  // The pen position after the last glyph.
  void AppendValuePair(Real x, Real y);
  void AppendCharacters(std::span<const unsigned short> units);
  // Zero positions for the glyphs there are; the font and the world-ready
  // flag are cleared.
  void ResetPositions();
  void AppendDefaultAdjustments(std::int32_t n);
  void AppendStyledRun(std::int32_t characters, std::int32_t glyphs, const Array<AutoPtr<ShadowStyles>>& styles,
                       bool exportable);
  void AddHiddenGlyph(unsigned short character, std::int32_t glyphIndex);
  void AddHiddenGlyphs(const HiddenGlyphFont& table);

  // ---- changing glyphs of characters ----------------------------------------------
  // Each acts only when the character starts on a glyph boundary.
  void SetGlyphOfCharacter(std::int32_t glyph, std::int32_t character, bool clearExportable);
  void SetLigature(std::int32_t glyph, std::int32_t components, std::int32_t character);
  void DeleteGlyphOfCharacter(std::int32_t character);
  void ExpandCharacter(std::int32_t character, std::span<const std::int32_t> glyphs, Real extra);
  void RecordMultipleAt(std::int32_t count, std::int32_t character);
  // Keeps the per-glyph structures in step after the caller inserted
  // (count > 0) or removed (count < 0) glyph ids at the index.
  void AdjustGlyphCount(std::int32_t index, std::int32_t count, bool keep);
  void ApplySpaceWidths(std::int32_t n);
  // Glyph changes that stay inside the glyphs [first, end) of one style run
  // and one adjustment run, where no change can merge a run with a
  // neighbour: the two runs' lengths change once, at EndRunLengthEdit,
  // rather than at every change (a line's ligatures and expansions). False,
  // and nothing deferred, when the glyphs do not lie so. A change elsewhere
  // ends the edit first; callers end it before reading the run arrays.
  bool BeginRunLengthEdit(std::int32_t first, std::int32_t end);
  void EndRunLengthEdit();

  // The glyph of a character that starts exactly on one glyph becomes the
  // ids; the character maps to all of them, and a trailing space beyond
  // the tolerance is the back fixed of a fresh record on the last one.
  void ReplaceGlyphAtCharacter(std::int32_t character, std::span<const std::int32_t> ids, Real trailingSpace);
  // The adjustment run becomes count glyphs of default records.
  void ResetAdjustments(std::int32_t count);
  // The per-glyph runs end with the glyphs: runs past them are cut, and
  // glyphs past the runs take the last style record and default
  // adjustments.
  void CloseRunArrays();
  // A justified world-ready line: the five position arrays complete for
  // the glyphs (missing values 0), the runs closed, the world-ready flag set.
  void FinishJustified();
  // One glyph's record (the default past the run), and its replacement.
  GlyphAdjustments AdjustmentsAt(std::int32_t glyph);
  void ReplaceAdjustmentsAt(std::int32_t glyph, const GlyphAdjustments& adjustments);
  // The shadow styles of the glyph-data run holding the glyph; null past
  // the runs.
  const ShadowStyles* StylesOfGlyph(std::int32_t glyph);
  // The U+0009 characters with the document's settings: nothing yet.
  void PrepareTabs(const Document*) {}

  // ---- whole buffers --------------------------------------------------------------
  void CopyRange(std::int32_t first, std::int32_t count, bool inclusive, GlyphRunBuffer& destination) const;
  void Append(const GlyphRunBuffer& other);
  // Puts the style runs into the visual order of their embedding levels.
  void ReorderVisually();
  // Back to the state of a new buffer, the arrays keeping their room: a
  // point-text line cache fills one buffer at every composition.
  void Reset();

private:
  void AdjustPositions(std::int32_t index, std::int32_t count);
  // The glyph at which the character starts, or -1 when it starts inside a
  // glyph.
  std::int32_t GlyphOfCharacter(std::int32_t character) const;
  void ClearExportableAt(std::int32_t glyph);

  StaticArray<std::int32_t, 300> glyphs_{600};
  StaticArray<HiddenGlyph, 50> hiddenGlyphs_{100};
  InputOutputMapping mapping_;
  StaticArray<unsigned short, 300> characters_{600};
  StyleRuns styleRuns_;
  const VirtualFont* font_ = nullptr;
  bool worldReadyValid_ = false;
  Array<Real> diacXOffsets_{0, 8};
  Array<Real> diacYOffsets_{0, 8};
  Array<Real> xOrigins_{0, 8};
  Array<Real> yOrigins_{0, 8};
  Array<Real> leftOffsets_{0, 8};
  AdjustmentRuns adjustmentRuns_;
  std::int32_t paragraphDirection_ = 0;
  // The deferred run lengths of BeginRunLengthEdit: the edited glyphs as
  // they stand now, the glyphs added (removed when negative) so far, and
  // whether their style run stops being exportable.
  struct RunLengthEdit {
    bool active = false;
    std::int32_t first = 0;
    std::int32_t end = 0;
    std::int32_t delta = 0;
    bool clearExportable = false;
  };
  RunLengthEdit edit_;
};

}  // namespace TXK

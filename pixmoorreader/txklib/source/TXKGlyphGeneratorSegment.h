// The glyph generator's unit of shaping: the longest stretch from a start
// over which the font, the size and scale values, the baseline values, the
// rotation class, the synthetic small-caps state and the kern kind stay the
// same. The segment is itself the handle of the font that shapes it.
#pragma once

#include <cstdint>

#include "TXKGlyphGenerator.h"
#include "TXKGlyphGeometry.h"
#include "TXKGlyphRunFontRecord.h"
#include "TXKLineAdjustments.h"
#include "TXKNormalParagraphSheet.h"
#include "TXKResource.h"
#include "TXKShadowStyles.h"
#include "TXKStyleSheet.h"
#include "TXKTextModel.h"
#include "TXKVirtualFont.h"

namespace TXK {

// The getters of the font metrics record the alignment steps read beside
// the geometry's (MetricsFirstBox, MetricsSecondBox, MetricsFirstExtent),
// all scaled: the ascent is the em box's edge above the baseline (its
// negated top upright, its right turned), the descent the stored one, the
// second extent the height of the ideographic character face box.
inline Real MetricsAscent(const FontGroupInfo& m) { return m.BoxAEdge(); }
inline Real MetricsDescent(const FontGroupInfo& m) { return m.MetricTwo(); }
inline Real MetricsSecondExtent(const FontGroupInfo& m) {
  const FontGroupInfo::Box box = m.BoxC();
  return box[1] - box[0];
}

// The move of the frame's first-baseline alignment for metrics at a
// rotation class: 0 up by the ascent, 1 down by the descent, 2 by half the
// em height (up unrotated, down otherwise); other types do not move. The
// segments and the world-ready style runs both add it.
inline Real FrameBaselineAlignmentMove(const FontGroupInfo& m, std::int32_t type, std::int32_t rotationClass) {
  switch (type) {
    case 0: return -MetricsAscent(m);
    case 1: return MetricsDescent(m);
    case 2: return rotationClass == 0 ? -MetricsFirstExtent(m) * 0.5f : MetricsFirstExtent(m) * 0.5f;
    default: return 0;
  }
}

// 0 unrotated, 1 upright in vertical text, 2 set sideways. A space counts
// as direction 2; a character set sideways is 2 in direction 2 and 1 in
// direction 1 (and in any direction the style data does not produce, so
// the first character of a segment always has a class: `previous` is
// never needed).
std::int32_t RotationClassOf(std::uint32_t direction, std::int32_t previous, unsigned short c);

class GlyphGeneratorSegment : public ConstAutoResource<VirtualFont> {
public:
  // No font, iterators without a model.
  GlyphGeneratorSegment() = default;
  // The segment at start, ending at the next run change or the range's end
  // and cut where its font values change. A set layoutFlag forces
  // direction 2 and rotation class 0; it is set when the start begins a
  // tate-chu-yoko stretch (the alignment step sees the new value); frameRequest
  // (none: no frame baseline alignment) and lineBoxes (none: no alignment
  // shift) feed the two alignment steps.
  GlyphGeneratorSegment(const TextModelIterator& start, const TextModelRange& range, std::uint8_t& layoutFlag,
                        std::uint8_t callerByte, std::uint32_t callerWord,
                        const ComposerLineAdjustments& lineAdjustments, const FrameBaselineAlignment* frameRequest,
                        const LineFontBoxes* lineBoxes);
  // Assign copies the base as well.
  // NOLINTNEXTLINE(bugprone-copy-constructor-init)
  GlyphGeneratorSegment(const GlyphGeneratorSegment& other) : ConstAutoResource<VirtualFont>() { Assign(other); }
  GlyphGeneratorSegment& operator=(const GlyphGeneratorSegment& other) {
    if (this == &other) return *this;
    return Assign(other);
  }
  // Iterators reset to empty, the font released.
  ~GlyphGeneratorSegment() override;

  GlyphGeneratorSegment& Assign(const GlyphGeneratorSegment& other);
  // Neither warichu nor tate-chu-yoko.
  bool IsPlain() const { return !wariChu && !tateChuYoko; }
  // The segment values first, then, unless both use the same sheet, the
  // style values of the two sheets read with this segment's paragraph
  // style.
  bool operator!=(const GlyphGeneratorSegment& other) const;
  bool operator==(const GlyphGeneratorSegment& other) const { return !(*this != other); }

  // The run record of the segment's glyphs: the caller byte is the record's
  // flag H, the caller word its embedding level; values the sheet gives
  // alike are flattened away.
  ShadowStyles MakeShadowStyles(std::int32_t index, std::int32_t complementaryIndex) const;

  // Adds the frame's first-baseline offset to the baseline shift (nothing
  // without a request or for tate-chu-yoko).
  void ApplyFrameBaselineAlignment(const FrameBaselineAlignment* request);
  // Sets the alignment shift that lines the segment's font box up with the
  // line's reference boxes by the style's "StyleRunAlignment".
  void ApplyStyleRunAlignment(const LineFontBoxes* boxes, bool callerFlag);

  // The font's identifier with the synthetic style (1 italic, 2 bold, 3
  // both) goes to the document's retriever; the font set's font for the
  // dictionary it finds replaces the segment's. No dictionary, or a font
  // without such an identifier, leaves the font.
  void ApplyFauxStyle(std::int32_t synthetic);

  // The style's font size and the font's metrics at the segment's rotation
  // class and scale pair (a default record without a font).
  Real FontSize() const;
  FontGroupInfo Metrics(Real horizontalScale, Real verticalScale) const;
  FontGroupInfo Metrics() const { return Metrics(scale[0], scale[1]); }

  // Horizontal and vertical scale, with every factor applied and swapped
  // for rotated text.
  Real scale[2] = {1.0f, 1.0f};
  Real baselineShift = 0;
  Real alignmentShift = 0;
  std::int32_t rotationClass = 0;
  std::uint32_t baselineDirection = 0;
  std::uint8_t syntheticSmallCaps = 0;
  std::uint8_t upperCased = 0;
  std::uint8_t startsParagraph = 0;
  std::uint8_t callerByte = 0;
  std::uint32_t callerWord = 0;
  // The character sheet of the style run at the start; the paragraph
  // style is the default style of the paragraph sheet there (null without
  // one), kept alive by paragraphSheet.
  ConstAutoResource<StyleSheet> styleSheet;
  const StyleSheet::Features* paragraphStyle = nullptr;
  std::uint32_t kernKind = 0;
  std::uint8_t wariChu = 0;
  std::uint8_t tateChuYoko = 0;
  TextModelIterator begin;
  TextModelIterator end;
  ConstAutoResource<ParagraphSheet> paragraphSheet;
};

}  // namespace TXK

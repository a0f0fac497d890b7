// The keyword tables: each small code of the interface records indexes one
// of these; a writer checks the range it accepts before it looks a code up.
#pragma once

#include "svgwriter/XPString.h"

#include <cstdint>
#include <vector>

struct SVGKeywordTable {
  const std::vector<XPString>* words;
  // The keyword of `code`, or an empty text outside the table.
  const XPString& operator[](int32_t code) const;
  int32_t Count() const { return int32_t(words->size()); }
};

#define SVG_KEYWORD_TABLES(X) \
  X(AnimationAttributeType) \
  X(AnimationRestart) \
  X(AnimationCalcMode) \
  X(AnimateTransformType) \
  X(ColorInterpolationFilters) \
  X(DominantBaseline) \
  X(AlignmentBaseline) \
  X(TextAnchor) \
  X(WritingMode) \
  X(UnicodeBidi) \
  X(AspectRatioAlignment) \
  X(Overflow) \
  X(LengthUnit) \
  X(TextAlignment) \
  X(BaselineDirection) \
  X(Kinsoku) \
  X(Language) \
  X(BlendingMode) \
  X(FontStyle) \
  X(FontVariant) \
  X(FontWeight) \
  X(FontStretch) \
  X(FontScript) \
  X(FontTechnology) \
  X(SyntheticFontStyle) \
  X(ThreeStateFlag) \
  X(ColorSpace) \
  X(FilterPrimitiveElement) \
  X(TransferFunctionElement) \
  X(ChannelSelector) \
  X(FeBlendMode) \
  X(FeColorMatrixType) \
  X(ConvolveEdgeMode)

#define SVG_DECLARE_KEYWORD_TABLE(name) extern const SVGKeywordTable kSVG##name;
SVG_KEYWORD_TABLES(SVG_DECLARE_KEYWORD_TABLE)
#undef SVG_DECLARE_KEYWORD_TABLE

// Names in the order the load-time set-up made them; for tests.
std::vector<const char*> SVGLoadTimeOrder();

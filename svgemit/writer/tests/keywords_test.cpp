/*
 * Checks the keyword tables, which turn an integer code into an SVG word, and the order in which
 * they are created. One test walks a list of sample codes and compares each table's size, one
 * word, and the answers just outside its range. The other reads the names returned by
 * SVGLoadTimeOrder and pins its length and a few fixed positions. The two tests share no state, so
 * they can run in either order.
 */
#include "svgwriter/SVGKeywords.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sample codes of every table, both ends of each, and codes outside.
TEST(SVGKeywords, TablesByCode) {
  struct Case {
    const SVGKeywordTable& table;
    int32_t count;
    int32_t code;
    const char* word;
  } cases[] = {
      {kSVGAnimationAttributeType, 3, 2, "auto"},
      {kSVGAnimationRestart, 3, 2, "whenNotActive"},
      {kSVGAnimationCalcMode, 4, 3, "spline"},
      {kSVGAnimateTransformType, 5, 4, "skewY"},
      {kSVGColorInterpolationFilters, 3, 2, "linearRGB"},
      {kSVGDominantBaseline, 9, 8, "inherit"},
      {kSVGAlignmentBaseline, 16, 15, "text-bottom"},
      {kSVGTextAnchor, 3, 1, "middle"},
      {kSVGWritingMode, 6, 2, "tb-rl"},
      {kSVGUnicodeBidi, 3, 2, "bidi-override"},
      {kSVGAspectRatioAlignment, 10, 9, "xMaxYMax"},
      {kSVGOverflow, 5, 0, "hidden"},
      {kSVGLengthUnit, 7, 2, "in"},
      {kSVGTextAlignment, 4, 3, "justify"},
      {kSVGBaselineDirection, 3, 2, "vertical-cross-stream"},
      {kSVGKinsoku, 2, 1, "hard"},
      {kSVGLanguage, 13, 12, "Portuguese"},
      {kSVGBlendingMode, 17, 16, "compatibleOverprint"},
      {kSVGFontStyle, 4, 3, "oblique"},
      {kSVGFontVariant, 2, 1, "small-caps"},
      {kSVGFontWeight, 11, 10, "900"},
      {kSVGFontStretch, 10, 9, "ultra-expanded"},
      {kSVGFontScript, 5, 4, "korean"},
      {kSVGFontTechnology, 5, 0, "TypeOne"},
      {kSVGSyntheticFontStyle, 3, 2, "tollan-faux-italic"},
      {kSVGThreeStateFlag, 3, 2, "inherit"},
      {kSVGColorSpace, 7, 6, "linearRGB"},
      {kSVGFilterPrimitiveElement, 17, 16, "feTurbulence"},
      {kSVGTransferFunctionElement, 9, 8, "feFuncB"},
      {kSVGTransferFunctionElement, 9, 3, ""},
      {kSVGChannelSelector, 4, 3, "A"},
      {kSVGFeBlendMode, 5, 4, "lighten"},
      {kSVGFeColorMatrixType, 4, 3, "luminanceToAlpha"},
      {kSVGConvolveEdgeMode, 3, 2, "none"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.table.Count(), c.count) << c.word;
    EXPECT_STREQ(c.table[c.code].CStr(), c.word);
    // Valid codes run from 0 to count - 1, so a table of 3 must answer 0 to 2 and give an empty
    // word for 3 and for -1. An empty word alone does not prove a code is outside: code 3 of
    // kSVGTransferFunctionElement is inside and empty too.
    EXPECT_STREQ(c.table[c.count].CStr(), "");
    EXPECT_STREQ(c.table[-1].CStr(), "");
  }
}

// The tables are made at load in their fixed order: the core tables first,
// the filter tables last.
TEST(SVGKeywords, LoadTimeOrder) {
  std::vector<const char*> order = SVGLoadTimeOrder();
  // This stops the test on a wrong size, since the fixed indexes below would otherwise read past
  // the vector.
  ASSERT_EQ(order.size(), 33u);
  EXPECT_STREQ(order.front(), "AnimationAttributeType");
  EXPECT_STREQ(order[12], "LengthUnit");
  EXPECT_STREQ(order[26], "ColorSpace");
  EXPECT_STREQ(order[27], "FilterPrimitiveElement");
  EXPECT_STREQ(order.back(), "ConvolveEdgeMode");
}

}  // namespace

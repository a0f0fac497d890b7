// The keyword tables and the writer's other load-time objects, made in one
// translation unit so that their order of construction is fixed (and their
// destruction the reverse of it).
#include "svgwriter/SVGKeywords.h"

#include <initializer_list>

namespace {
// Being a function-local static, the list comes into existence inside the first call of Make,
// before the first table is finished. Whatever the tables' order, it is therefore ready when a
// name is pushed, and it is destroyed after them.
std::vector<const char*>& Order() {
  static std::vector<const char*> order;
  return order;
}

// Notes the table's name, then builds its words in the order given, so a word's position is its
// code. The list keeps the pointer and not the characters, so a name has to be a string literal or
// live as long.
std::vector<XPString> Make(const char* name, std::initializer_list<const char*> words) {
  Order().push_back(name);
  std::vector<XPString> table;
  table.reserve(words.size());
  for (const char* w : words) table.emplace_back(w);
  return table;
}

// Handed out by reference for codes outside a table, so it has to be an object of static lifetime
// and not a temporary.
const XPString kNoKeyword;

// Animation, text, layout and font tables, in order.
const std::vector<XPString> gAnimationAttributeType = Make("AnimationAttributeType", {"CSS", "XML", "auto"});
// Position is the code here as in the other tables: 0 gives "always", 1 "never", 2
// "whenNotActive". A word added in the middle would shift the codes after it and change what
// existing callers write; a new word belongs at the end.
const std::vector<XPString> gAnimationRestart = Make("AnimationRestart", {"always", "never", "whenNotActive"});
const std::vector<XPString> gAnimationCalcMode = Make("AnimationCalcMode", {"discrete", "linear", "paced", "spline"});
const std::vector<XPString> gAnimateTransformType =
    Make("AnimateTransformType", {"translate", "rotate", "scale", "skewX", "skewY"});
const std::vector<XPString> gColorInterpolationFilters =
    Make("ColorInterpolationFilters", {"auto", "sRGB", "linearRGB"});
const std::vector<XPString> gDominantBaseline = Make(
    "DominantBaseline",
    {"auto", "autosense-script", "no-change", "reset", "ideographic", "lower", "hanging", "mathematical", "inherit"});
// Shares words with gDominantBaseline but not their codes: "ideographic" is 8 here and 4 there,
// "hanging" 10 here and 6 there. A code from one property must not be looked up in the other's
// table.
const std::vector<XPString> gAlignmentBaseline =
    Make("AlignmentBaseline",
         {"auto", "baseline", "before-edge", "text-before-edge", "central", "middle", "after-edge", "text-after-edge",
          "ideographic", "alphabetic", "hanging", "mathematical", "top", "bottom", "text-top", "text-bottom"});
const std::vector<XPString> gTextAnchor = Make("TextAnchor", {"start", "middle", "end"});
// The vertical modes are codes 2 ("tb-rl") and 5 ("tb"). SVGStyleWriter::TextOut tests for these
// two numbers directly, so reordering the words would make it record glyphs for the wrong
// direction.
const std::vector<XPString> gWritingMode = Make("WritingMode", {"lr-tb", "rl-tb", "tb-rl", "lr", "rl", "tb"});
const std::vector<XPString> gUnicodeBidi = Make("UnicodeBidi", {"normal", "embed", "bidi-override"});
// After "none" at 0, the x part changes fastest: the code is 1 + column + 3 * row. For xMidYMid
// that is 1 + 1 + 3 * 1 = 5, and xMaxYMax is 1 + 2 + 3 * 2 = 9.
const std::vector<XPString> gAspectRatioAlignment =
    Make("AspectRatioAlignment", {"none", "xMinYMin", "xMidYMin", "xMaxYMin", "xMinYMid", "xMidYMid", "xMaxYMid",
                                  "xMinYMax", "xMidYMax", "xMaxYMax"});
const std::vector<XPString> gOverflow = Make("Overflow", {"hidden", "visible", "scroll", "auto", "inherit"});
const std::vector<XPString> gLengthUnit = Make("LengthUnit", {"px", "%", "in", "cm", "mm", "pt", "pc"});
const std::vector<XPString> gTextAlignment = Make("TextAlignment", {"left", "center", "right", "justify"});
const std::vector<XPString> gBaselineDirection =
    Make("BaselineDirection", {"with-stream", "vertical-rotated", "vertical-cross-stream"});
const std::vector<XPString> gKinsoku = Make("Kinsoku", {"soft", "hard"});
const std::vector<XPString> gLanguage =
    Make("Language", {"USEnglish", "UKEnglish", "French", "German", "Spanish", "Dutch", "Italian", "Swedish",
                      "Norwegian", "Finnish", "Danish", "Hungarian", "Portuguese"});
const std::vector<XPString> gBlendingMode =
    Make("BlendingMode",
         {"normal", "multiply", "screen", "difference", "darken", "lighten", "colorDodge", "colorBurn", "exclusion",
          "hardLight", "overlay", "softLight", "luminosity", "hue", "saturation", "color", "compatibleOverprint"});
// "all" takes code 0, which puts "normal" at 1; in gFontVariant below, "normal" is 0.
const std::vector<XPString> gFontStyle = Make("FontStyle", {"all", "normal", "italic", "oblique"});
const std::vector<XPString> gFontVariant = Make("FontVariant", {"normal", "small-caps"});
// The numeric weights start at code 2, so weight n * 100 has code n + 1: "400" is 5 and "700" is
// 8. "bold" has its own code, 1, apart from "700".
const std::vector<XPString> gFontWeight =
    Make("FontWeight", {"all", "bold", "100", "200", "300", "400", "500", "600", "700", "800", "900"});
const std::vector<XPString> gFontStretch =
    Make("FontStretch", {"all", "normal", "ultra-condensed", "extra-condensed", "condensed", "semi-condensed",
                         "semi-expanded", "expanded", "extra-expanded", "ultra-expanded"});
const std::vector<XPString> gFontScript =
    Make("FontScript", {"roman", "japanese", "chineseTraditional", "chineseSimplified", "korean"});
const std::vector<XPString> gFontTechnology =
    Make("FontTechnology", {"TypeOne", "TypeThree", "TrueType", "OpenType", "Etc"});
const std::vector<XPString> gSyntheticFontStyle =
    Make("SyntheticFontStyle", {"tollan-faux-none", "tollan-faux-bold", "tollan-faux-italic"});
const std::vector<XPString> gThreeStateFlag = Make("ThreeStateFlag", {"false", "true", "inherit"});
// Built, though no writer uses it.
const std::vector<XPString> gColorSpace =
    Make("ColorSpace", {"deviceGray", "deviceRGB", "deviceCMYK", "CalGray", "CalRGB", "sRGB", "linearRGB"});

// The process-wide list of temporary resource file names is the model's,
// made on first use; the filter tables come last.
const std::vector<XPString> gFilterPrimitiveElement =
    Make("FilterPrimitiveElement",
         {"feUnknown", "feBlend", "feColorMatrix", "feComponentTransfer", "feComposite", "feConvolveMatrix",
          "feDiffuseLighting", "feDisplacementMap", "feFlood", "feGaussianBlur", "feImage", "feMerge", "feMorphology",
          "feOffset", "feSpecularLighting", "feTile", "feTurbulence"});
// The four names sit at the powers of two 1, 2, 4 and 8. The entries between them only hold the
// positions, so removing one would move the names off their codes.
const std::vector<XPString> gTransferFunctionElement =
    Make("TransferFunctionElement", {"", "feFuncA", "feFuncR", "", "feFuncG", "", "", "", "feFuncB"});
// Plain positions 0 to 3 with alpha last, unlike the table above, where alpha comes first and the
// codes double.
const std::vector<XPString> gChannelSelector = Make("ChannelSelector", {"R", "G", "B", "A"});
// Agrees with gBlendingMode for codes 0 to 2 only. From there they part: "darken" is 3 here and 4
// there, because this table has no "difference".
const std::vector<XPString> gFeBlendMode = Make("FeBlendMode", {"normal", "multiply", "screen", "darken", "lighten"});
const std::vector<XPString> gFeColorMatrixType =
    Make("FeColorMatrixType", {"matrix", "saturate", "hueRotate", "luminanceToAlpha"});
const std::vector<XPString> gConvolveEdgeMode = Make("ConvolveEdgeMode", {"duplicate", "wrap", "none"});
}  // namespace

// A negative code or one at or past the count gives the shared empty string, so callers may pass
// an unset code unchecked. A table of three words answers 0 to 2. The reference points into static
// data and stays good until the program ends.
const XPString& SVGKeywordTable::operator[](int32_t code) const {
  if (code < 0 || code >= Count()) return kNoKeyword;
  return (*words)[size_t(code)];
}

// Each public table points at its vector above and copies nothing. A name in SVG_KEYWORD_TABLES
// needs a vector called g plus that name declared before this line, or the file does not compile.
#define SVG_DEFINE_KEYWORD_TABLE(name) const SVGKeywordTable kSVG##name{&g##name};
SVG_KEYWORD_TABLES(SVG_DEFINE_KEYWORD_TABLE)
#undef SVG_DEFINE_KEYWORD_TABLE

std::vector<const char*> SVGLoadTimeOrder() { return Order(); }

// Text areas and flows, images, clip paths, masks and the mask filters.
#include "svgwriter/SVGWriter.h"

#include <svgmodel/SVGCSSLiterals.h>

#include <cstdio>
#include <string>

namespace {
// A line limit large enough that flow text is in practice not broken; BeginFlow sets it and
// EndFlow takes it back.
constexpr int32_t kFlowLineLength = 10000000;
}  // namespace

// ---- text areas and flows ------------------------------------------------------------

int32_t SVGWriter::BeginTextArea(const SVGElementAttributes* attributes, const CSVGRegionLiteral* region) {
  // Stays empty unless the region is a rectangle; the tag then carries no position or size.
  SVGAttributeMap map;
  if (region && region->GetKind() == SVGPayload::kRectangle) {
    const CSVGLengthLiteral zeros[2] = {CSVGLengthLiteral(0, 0), CSVGLengthLiteral(0, 3)};
    const CSVGDimensionLiteral autos[1] = {CSVGDimensionLiteral(CSVGKeywordLiteral(2))};
    // A missing x or y is a length without a payload: "0.000000".
    map.SetLengths("x", CSVGLengthLiteral(region->GetValue(0)), zeros, 2);
    map.SetLengths("y", CSVGLengthLiteral(region->GetValue(1)), zeros, 2);
    map.SetDimensions("width", CSVGDimensionLiteral(region->GetValue(2)), autos, 1);
    map.SetDimensions("height", CSVGDimensionLiteral(region->GetValue(3)), autos, 1);
  }
  // Each entry becomes a space, the name and the quoted value. The leading space lets the pieces
  // follow one another in the tag without separators, and MarkupValue prepares the value for use
  // inside quotes.
  std::string geometry;
  for (const auto& [name, value] : map.Entries()) {
    geometry += " " + name + "=\"";
    geometry += MarkupValue(XPString(value.c_str(), int32_t(value.size()))).CStr();
    geometry += "\"";
  }
  XPString common, style;
  AppendElementAttributes(&common, attributes, false, true);
  PrepareStyleString(&style, true);
  OutputNewLine();
  // Depth goes up once before the tag and once after it. From depth 2, the tag is written at 3 and
  // the content at 4.
  ++depth;
  WriteFormattedLine("<textArea%s%s%s>", common.CStr(), geometry.c_str(), style.CStr());
  ++depth;
  return kSVGNoError;
}

// Mirrors BeginTextArea: one step down before the closing tag, so that it lines up with the
// opening one, and one after it.
int32_t SVGWriter::EndTextArea() {
  --depth;
  WriteLine("</textArea>");
  --depth;
  return kSVGNoError;
}

namespace {
// Works on a copy so the caller's attributes stay unchanged; null gives a set holding just the
// namespace. The value is an entity reference, so the document has to declare `ns_flows` for the
// markup to parse.
SVGElementAttributes InFlowsNamespace(const SVGElementAttributes* attributes) {
  SVGElementAttributes copy;
  if (attributes) copy = *attributes;
  copy.extra_attributes.emplace_back("xmlns", "&ns_flows;");
  return copy;
}
}  // namespace

int32_t SVGWriter::BeginFlowDef(const SVGElementAttributes* attributes) {
  const SVGElementAttributes copy = InFlowsNamespace(attributes);
  return BeginElement(XPString("flowDef"), &copy, true, true);
}
int32_t SVGWriter::EndFlowDef() { return EndElement(true); }
int32_t SVGWriter::BeginFlowMap(const SVGElementAttributes* attributes) {
  return BeginElement(XPString("flowMap"), attributes, true, true);
}
int32_t SVGWriter::EndFlowMap() { return EndElement(true); }
int32_t SVGWriter::BeginFlow(const SVGElementAttributes* attributes) {
  const SVGElementAttributes copy = InFlowsNamespace(attributes);
  // There is one slot for the old limit, so flows must not be nested: an inner flow would save the
  // raised limit over the original.
  savedMaxCharsPerLine = maxCharsPerLine;
  maxCharsPerLine = kFlowLineLength;
  return BeginElement(XPString("flow"), &copy, true, true);
}
// The limit is put back before the closing tag is written.
int32_t SVGWriter::EndFlow() {
  maxCharsPerLine = savedMaxCharsPerLine;
  return EndElement(true);
}
// The flag passed to EndElement in the end calls repeats the one given to BeginElement: false for
// span and p, true for the flow elements. Change them in pairs.
int32_t SVGWriter::BeginSpan(const SVGElementAttributes* attributes) {
  return BeginElement(XPString("span"), attributes, false, true);
}
int32_t SVGWriter::EndSpan() { return EndElement(false); }
// Opened with the same false as a span, so the indentation here and the new line in EndP are added
// by hand.
int32_t SVGWriter::BeginP(const SVGElementAttributes* attributes) {
  OutputIndentation();
  return BeginElement(XPString("p"), attributes, false, true);
}
int32_t SVGWriter::EndP() {
  EndElement(false);
  OutputNewLine();
  return kSVGNoError;
}

// ---- images -------------------------------------------------------------------------------

XPString SVGWriter::ImageText(float x, float y, float width, float height, const SVGElementAttributes* attributes,
                              const char* end) {
  // The position doesn't appear in the text built below; it is passed on through `currentPoint`,
  // which is set before the attributes and the style are prepared.
  currentPoint = SVGPoint(x, y);
  XPString common, style;
  AppendElementAttributes(&common, attributes, true, true);
  PrepareStyleString(&style, true);
  char w[32], h[32];
  FormatNumber(width, w, false);
  FormatNumber(height, h, false);
  // Built as one growable text: an embedded picture of any size passes.
  XPString text("<image");
  text.Append(style);
  text.Append(" width=\"");
  text.Append(w);
  text.Append(imageUnitText);
  text.Append("\" height=\"");
  text.Append(h);
  text.Append(imageUnitText);
  text.Append("\"");
  text.Append(common);
  // The caller decides how the tag ends: "/>" for a complete image, ">" for one that EndImage
  // closes later.
  text.Append(end);
  return text;
}

int32_t SVGWriter::Image(float x, float y, float width, float height, const SVGElementAttributes* attributes) {
  WriteLine(ImageText(x, y, width, height, attributes, "/>"));
  GetTopStackState();
  return kSVGNoError;
}

// The state is left alone until EndImage, while Image, being complete, calls GetTopStackState at
// once.
int32_t SVGWriter::BeginImage(float x, float y, float width, float height, const SVGElementAttributes* attributes) {
  WriteLine(ImageText(x, y, width, height, attributes, ">"));
  return kSVGNoError;
}

int32_t SVGWriter::EndImage() {
  WriteLine("</image>");
  GetTopStackState();
  return kSVGNoError;
}

// ---- clip paths, masks and mask filters -----------------------------------------------

int32_t SVGWriter::BeginClipPath(const SVGElementAttributes* attributes) {
  XPString common, style;
  AppendElementAttributes(&common, attributes, false, true);
  PrepareStyleString(&style, true);
  WriteFormattedLine("<%s%s%s>", "clipPath", common.CStr(), style.CStr());
  ++depth;
  // Saved after the style has been read and the tag written, so changes made inside the clip path
  // don't reach the state outside it.
  Save();
  return kSVGNoError;
}

int32_t SVGWriter::EndClipPath() { return EndContainer("clipPath"); }

// Same order of steps as BeginClipPath, with the units and region placed ahead of the common
// attributes.
int32_t SVGWriter::BeginMask(int32_t unitsKind, float x, float y, float width, float height,
                             const std::vector<int32_t>* units, const SVGElementAttributes* attributes) {
  XPString common, style;
  AppendElementAttributes(&common, attributes, false, true);
  PrepareStyleString(&style, true);
  const XPString unitsText = PrepareBoundingBoxUnits(" maskUnits=\"%s\"", unitsKind, x, y, width, height, units);
  WriteFormattedLine("<%s%s%s%s>", "mask", unitsText.CStr(), common.CStr(), style.CStr());
  ++depth;
  Save();
  return kSVGNoError;
}

int32_t SVGWriter::EndMask() { return EndContainer("mask"); }

// Builds the units attribute and, unless the region is a default one, the region after it. A kind
// other than 1, 2 or 3 gives no units attribute. `format` is used as a printf format and must hold
// exactly one %s.
XPString SVGWriter::PrepareBoundingBoxUnits(const char* format, int32_t kind, float x, float y, float width,
                                            float height, const std::vector<int32_t>* units) {
  XPString text;
  const char* keyword = kind == 1   ? "userSpaceOnUse"
                        : kind == 2 ? "objectBoundingBox"
                        : kind == 3 ? "strokeWidth"
                                    : nullptr;
  if (keyword && format) {
    // The first call only measures and the second writes. For the mask format and "strokeWidth" n
    // is 24; the buffer has 25 bytes for the terminating zero, which is not appended.
    const int n = snprintf(nullptr, 0, format, keyword);
    if (n > 0) {
      std::string s(size_t(n) + 1, '\0');
      snprintf(s.data(), s.size(), format, keyword);
      text.Append(s.c_str(), n);
    }
  }
  const std::vector<int32_t> none;
  const std::vector<int32_t>& codes = units ? *units : none;
  // Two regions go without saying: 0 0 100 100 with the single unit code 1, and 0 0 1 1 for kind
  // 2. The comparison is exact, so a width of 0.999 writes the region. The units attribute is
  // returned in either case.
  if (codes.size() == 1 && codes[0] == 1 && x == 0 && y == 0 && width == 100 && height == 100) return text;
  if (kind == 2 && x == 0 && y == 0 && width == 1 && height == 1) return text;
  XPString region;
  RegionAttributes(&region, x, y, width, height, codes);
  text.Append(region);
  return text;
}

// These names must match the filter ids written by WriteMaskFilter and WriteInvertMaskFilter, or
// references to them find nothing.
const char* SVGWriter::GetMaskFilterName(bool clip) const { return clip ? "SVG_MaskClipFilter" : "SVG_MaskFilter"; }
const char* SVGWriter::GetInvertMaskFilterName(bool clip) const {
  return clip ? "SVG_InvertMaskClipFilter" : "SVG_InvertMaskFilter";
}

int32_t SVGWriter::WriteMaskFilter(bool clip) {
  WriteLine("<defs>");
  if (clip) {
    WriteLine("\t<filter id=\"SVG_MaskClipFilter\" filterUnits=\"objectBoundingBox\" >");
    // An identity matrix: each channel is multiplied by 1 and nothing added, so colours and alpha
    // pass unchanged.
    WriteLine("\t\t<feColorMatrix type=\"matrix\" values=\"1 0 0 0 0  0 1 0 0 0  0 0 1 0 0  0 0 0 1 0\"/>");
  } else {
    WriteLine("\t<filter id=\"SVG_MaskFilter\" filterUnits=\"objectBoundingBox\" >");
    // The last column is a constant added to each channel. With the rest 0 and the constant 1, the
    // result is opaque white whatever the background holds.
    WriteLine(
        "\t\t<feColorMatrix type=\"matrix\" values=\"0 0 0 0 1  0 0 0 0 1  0 0 0 0 1  0 0 0 0 1\""
        " in=\"BackgroundImage\" result=\"back\"/>");
    // Lays the graphic over that white, so its transparent parts come out white.
    WriteLine("\t\t<feBlend mode=\"normal\" in2=\"back\" in=\"SourceGraphic\"/>");
  }
  WriteLine("\t</filter>");
  WriteLine("</defs>");
  return kSVGNoError;
}

int32_t SVGWriter::WriteInvertMaskFilter(bool clip) {
  WriteLine("<defs>");
  if (clip) {
    WriteLine("\t<filter id=\"SVG_InvertMaskClipFilter\" filterUnits=\"objectBoundingBox\" >");
    // Each colour becomes 1 minus itself, 0.25 turning into 0.75, while the last row keeps alpha.
    // SVG filters work in linearRGB by default, so sRGB is named to invert the values as they are
    // stored.
    WriteLine(
        "\t\t<feColorMatrix type=\"matrix\" values=\"-1 0 0 0 1  0 -1 0 0 1  0 0 -1 0 1  0 0 0 1 0\""
        " color-interpolation-filters=\"sRGB\"/>");
  } else {
    WriteLine("\t<filter id=\"SVG_InvertMaskFilter\" filterUnits=\"objectBoundingBox\" >");
    // The same inversion, but named "source" so that the blend below can lay it over the white
    // "back".
    WriteLine(
        "\t\t<feColorMatrix type=\"matrix\" values=\"-1 0 0 0 1  0 -1 0 0 1  0 0 -1 0 1  0 0 0 1 0\""
        " color-interpolation-filters=\"sRGB\" result=\"source\"/>");
    WriteLine(
        "\t\t<feColorMatrix type=\"matrix\" values=\"0 0 0 0 1  0 0 0 0 1  0 0 0 0 1  0 0 0 0 1\""
        " in=\"BackgroundImage\" result=\"back\"/>");
    WriteLine("\t\t<feBlend mode=\"normal\" in2=\"back\" in=\"source\"/>");
  }
  WriteLine("\t</filter>");
  WriteLine("</defs>");
  return kSVGNoError;
}

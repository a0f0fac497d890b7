// Pattern, marker and symbol containers.
#include "svgwriter/SVGWriter.h"

namespace {

// Builds the start tags of patterns, markers and symbols as text and writes each as one line. A
// Begin method gathers the attributes and passes them to OpenDefinition, which adds the style,
// ends the tag and raises depth, so that what follows is indented as content. The matching End
// method goes through CloseDefinition, which lowers depth again. Every successful Begin therefore
// needs its End, while a BeginPattern that returns kSVGOutOfRange has opened nothing and must not
// be closed.
const char* PatternUnits(int32_t units) {
  if (units == 0) return "userSpace";
  if (units == 2) return "objectBoundingBox";
  return "userSpaceOnUse";
}

// Starts with a space, so attributes can be chained in any order. The name is copied as it stands
// and has to be a valid attribute name.
void AppendNumberAttribute(const SVGWriter& w, XPString* text, const char* name, float value) {
  char number[32];
  w.FormatNumber(value, number, false);
  text->Append(" ");
  text->Append(name);
  text->Append("=\"");
  text->Append(number);
  text->Append("\"");
}

void AppendUnits(XPString* text, int32_t units) {
  text->Append(" patternUnits=\"");
  text->Append(PatternUnits(units));
  text->Append("\"");
}

}  // namespace

XPString SVGWriter::ViewBoxAspectText(const float* viewBox, const std::vector<int32_t>& units, int32_t align,
                                      bool meet) {
  XPString text;
  // Without a view box the text holds only what PrepareAspectRatio returns.
  if (viewBox) PrepareViewBox(viewBox, units, nullptr, &text);
  text.Append(PrepareAspectRatio(align, meet));
  return text;
}

// The start tag of a pattern, marker or symbol ends with the style and,
// where it has them, the attributes' transform; the definitions nest.
int32_t SVGWriter::OpenDefinition(XPString* text, const SVGElementAttributes* transformFrom) {
  XPString style;
  PrepareStyleString(&style, false);
  text->Append(style);
  if (transformFrom) AppendTransform(transformFrom->transform, text, false);
  // The collected text is passed as an argument, so a percent sign in an attribute is not read as
  // a format.
  WriteFormattedLine("%s>", text->CStr());
  ++depth;
  GetTopStackState();
  return kSVGNoError;
}

int32_t SVGWriter::CloseDefinition(const char* name) {
  // Lowered first, so that the end tag lines up with its start tag.
  --depth;
  WriteFormattedLine("</%s>", name);
  return kSVGNoError;
}

int32_t SVGWriter::BeginPattern(float x, float y, float width, float height, int32_t units,
                                const SVGElementAttributes* attributes, const float* viewBox,
                                const std::vector<int32_t>& viewBoxUnits, int32_t align, bool meet) {
  // The negated comparisons reject NaN as well as zero and negative sizes, before anything is
  // written.
  if (!(width > 0) || !(height > 0)) return kSVGOutOfRange;
  XPString text("<pattern ");
  // A zero x or y may be left out because 0 is the SVG default.
  if (x != 0) AppendNumberAttribute(*this, &text, "x", x);
  if (y != 0) AppendNumberAttribute(*this, &text, "y", y);
  AppendNumberAttribute(*this, &text, "width", width);
  AppendNumberAttribute(*this, &text, "height", height);
  AppendUnits(&text, units);
  AppendElementAttributes(&text, attributes, false, true);
  text.Append(ViewBoxAspectText(viewBox, viewBoxUnits, align, meet));
  return OpenDefinition(&text, attributes);
}

int32_t SVGWriter::EndPattern() { return CloseDefinition("pattern"); }

int32_t SVGWriter::BeginMarker(float refX, float refY, float markerWidth, float markerHeight, int32_t units,
                               float /*further*/, const SVGElementAttributes* attributes, const float* viewBox,
                               const std::vector<int32_t>& viewBoxUnits, int32_t align, bool meet) {
  XPString text("<marker ");
  if (refX != 0) AppendNumberAttribute(*this, &text, "refX", refX);
  if (refY != 0) AppendNumberAttribute(*this, &text, "refY", refY);
  if (markerWidth != 0) AppendNumberAttribute(*this, &text, "markerWidth", markerWidth);
  if (markerHeight != 0) AppendNumberAttribute(*this, &text, "markerHeight", markerHeight);
  AppendUnits(&text, units);
  AppendElementAttributes(&text, attributes, true, true);
  text.Append(ViewBoxAspectText(viewBox, viewBoxUnits, align, meet));
  // Passes null, so OpenDefinition appends no transform for a marker; patterns and symbols hand
  // over their attributes.
  return OpenDefinition(&text, nullptr);
}

int32_t SVGWriter::EndMarker() { return CloseDefinition("marker"); }

int32_t SVGWriter::BeginSymbol(const SVGElementAttributes* attributes, const float* viewBox,
                               const std::vector<int32_t>& viewBoxUnits, int32_t align, bool meet) {
  XPString text("<symbol ");
  AppendElementAttributes(&text, attributes, false, true);
  text.Append(ViewBoxAspectText(viewBox, viewBoxUnits, align, meet));
  return OpenDefinition(&text, attributes);
}

int32_t SVGWriter::EndSymbol() { return CloseDefinition("symbol"); }

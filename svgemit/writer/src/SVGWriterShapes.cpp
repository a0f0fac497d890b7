// The basic shapes, use and the reference element: one start tag each,
// self-closed or left open for children.
#include "svgwriter/SVGWriter.h"

#include <cstdio>
#include <string>

namespace {
// Attribute text formatted with number texts; grows for long numbers.
std::string Formatted(const char* format, const char* a, const char* b = "", const char* c = "", const char* d = "") {
  // The first call has no buffer and only measures: snprintf returns the length without the
  // terminator. The second call fills a string of that length plus one. Unused text arguments
  // default to empty strings, and printf ignores arguments its format does not name. A format that
  // yields nothing, or fails, gives an empty string.
  const int n = snprintf(nullptr, 0, format, a, b, c, d);
  if (n <= 0) return std::string();
  std::string s(size_t(n) + 1, '\0');
  snprintf(s.data(), s.size(), format, a, b, c, d);
  // Drops the terminator that snprintf wrote. Left in, it would sit in the middle of text joined
  // on later, as RectPoint does, and c_str() readers would stop there.
  s.resize(size_t(n));
  return s;
}
}  // namespace

// Gathers the common attributes and the style text first and writes the tag last. The order
// matters because preparing the style can itself write a gradient element, which must be complete
// in the output before this tag starts. Geometry comes with its own leading space and is printed
// as given.
void SVGWriter::WriteShape(const char* name, const SVGElementAttributes* attributes, bool withPosition,
                           const std::string& geometry, bool close) {
  XPString common, style;
  AppendElementAttributes(&common, attributes, withPosition, true);
  PrepareStyleString(&style, false);
  // With close true the tag ends in "/>" and the shape is complete. With close false it ends in
  // ">" and the caller must end the element with the matching Close method.
  WriteFormattedLine("<%s%s%s%s%s>", name, common.CStr(), style.CStr(), geometry.c_str(), close ? "/" : "");
  GetTopStackState();
}

int32_t SVGWriter::Use(const XPString& identifier, float x, float y, float width, float height,
                       const SVGElementAttributes* attributes) {
  // Refused before any state changes, so a failed call leaves currentPoint as it was and writes
  // nothing.
  if (identifier.Empty()) return kSVGOutOfRange;
  currentPoint = SVGPoint(x, y);
  XPString common, style;
  AppendElementAttributes(&common, attributes, true, true);
  PrepareStyleString(&style, false);
  // The identifier is client text: escaped as an attribute value.
  std::string text = "<use xlink:href=\"#";
  text += MarkupValue(identifier).CStr();
  text += "\" ";
  // Both sizes are left out only when both are zero. A width of 10 with a height of 0 still writes
  // the pair.
  if (width != 0 || height != 0) {
    char w[32], h[32];
    FormatNumber(width, w, false);
    FormatNumber(height, h, false);
    text += Formatted(" width=\"%s%s\" height=\"%s%s\"", w, "", h, "");
  }
  text += common.CStr();
  text += style.CStr();
  // The assembled text goes in as an argument and not as the format, so a percent sign in an
  // identifier or attribute prints as itself.
  WriteFormattedLine("%s/>", text.c_str());
  GetTopStackState();
  return kSVGNoError;
}

int32_t SVGWriter::Line(float x1, float y1, float x2, float y2, const SVGElementAttributes* attributes, bool close) {
  return LinePoints(SVGPoint(x1, y1), SVGPoint(x2, y2), attributes, close);
}

int32_t SVGWriter::LinePoints(const SVGPoint& start, const SVGPoint& end, const SVGElementAttributes* attributes,
                              bool close) {
  currentPoint = start;
  // One buffer per number, because Formatted reads all four after the loop has ended. A single
  // shared buffer would repeat the last value.
  char n[4][32];
  const float v[4] = {start.x, start.y, end.x, end.y};
  for (int i = 0; i < 4; ++i) FormatNumber(v[i], n[i], false);
  WriteShape("line", attributes, false, Formatted(" x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\"", n[0], n[1], n[2], n[3]),
             close);
  return kSVGNoError;
}

// The geometry text holds only the size and the corner radii. The position is asked for through
// withPosition, so currentPoint is set to the corner before WriteShape runs.
int32_t SVGWriter::RectPoint(const SVGPoint& corner, float width, float height, float rx, float ry,
                             const SVGElementAttributes* attributes, bool close) {
  currentPoint = corner;
  char w[32], h[32];
  FormatNumber(width, w, false);
  FormatNumber(height, h, false);
  std::string geometry = Formatted(" width=\"%s%s\" height=\"%s%s\"", w, imageUnitText.CStr(), h, imageUnitText.CStr());
  // A zero radius means "same as the other one", and a single rx says that in SVG, where a missing
  // ry follows rx. So rx 5 with ry 0 writes only rx 5, rx 0 with ry 3 writes only rx 3, and rx 5
  // with ry 2 writes both.
  if (rx > 0 || ry > 0) {
    const float first = rx != 0 ? rx : ry;
    const float second = rx != 0 ? ry : 0;
    char a[32], b[32];
    FormatNumber(first, a, false);
    FormatNumber(second, b, false);
    geometry += second == 0 ? Formatted(" rx=\"%s\"", a) : Formatted(" rx=\"%s\" ry=\"%s\"", a, b);
  }
  WriteShape("rect", attributes, true, geometry, close);
  return kSVGNoError;
}

int32_t SVGWriter::Rect(float x, float y, float width, float height, float rx, float ry,
                        const SVGElementAttributes* attributes, bool close) {
  return RectPoint(SVGPoint(x, y), width, height, rx, ry, attributes, close);
}

int32_t SVGWriter::Ellipse(float cx, float cy, float rx, float ry, const SVGElementAttributes* attributes, bool close) {
  return EllipsePoint(SVGPoint(cx, cy), rx, ry, attributes, close);
}

// The centre is written as cx and cy in the geometry, so withPosition is false; currentPoint is
// still moved to the centre.
int32_t SVGWriter::EllipsePoint(const SVGPoint& centre, float rx, float ry, const SVGElementAttributes* attributes,
                                bool close) {
  currentPoint = centre;
  char n[4][32];
  const float v[4] = {centre.x, centre.y, rx, ry};
  for (int i = 0; i < 4; ++i) FormatNumber(v[i], n[i], false);
  WriteShape("ellipse", attributes, false,
             Formatted(" cx=\"%s\" cy=\"%s\" rx=\"%s\" ry=\"%s\"", n[0], n[1], n[2], n[3]), close);
  return kSVGNoError;
}

int32_t SVGWriter::Circle(float cx, float cy, float r, const SVGElementAttributes* attributes, bool close) {
  return CirclePoint(SVGPoint(cx, cy), r, attributes, close);
}

int32_t SVGWriter::CirclePoint(const SVGPoint& centre, float r, const SVGElementAttributes* attributes, bool close) {
  currentPoint = centre;
  char n[3][32];
  const float v[3] = {centre.x, centre.y, r};
  for (int i = 0; i < 3; ++i) FormatNumber(v[i], n[i], false);
  WriteShape("circle", attributes, false, Formatted(" cx=\"%s\" cy=\"%s\" r=\"%s\"", n[0], n[1], n[2]), close);
  return kSVGNoError;
}

int32_t SVGWriter::Polyline(const float* points, int32_t count, const SVGElementAttributes* attributes, bool close) {
  return Polygon(points, count, attributes, false, close);
}

// Count is in points, so the array must hold twice as many floats, x before y. Null or fewer than
// three points is refused before anything is written, for polylines as well.
int32_t SVGWriter::Polygon(const float* points, int32_t count, const SVGElementAttributes* attributes, bool isPolygon,
                           bool close) {
  if (!points || count < 3) return kSVGOutOfRange;
  XPString common, style;
  AppendElementAttributes(&common, attributes, false, true);
  // Must stay ahead of the first output below, since a gradient fill may write its own element
  // here.
  PrepareStyleString(&style, false);
  OutputIndentation();
  WriteFormatted("<%s%s%s points=\"", isPolygon ? "polygon" : "polyline", common.CStr(), style.CStr());
  // Points go out one at a time, so no buffer has to grow with the count. Point 2, for example,
  // reads floats 4 and 5. Two numbers of at most 31 characters, the comma, the space and the
  // terminator need 65 bytes, which fit in text.
  for (int32_t i = 0; i < count; ++i) {
    char x[32], y[32], text[72];
    FormatNumber(points[2 * i], x, false);
    FormatNumber(points[2 * i + 1], y, false);
    const int n = snprintf(text, sizeof text, "%s,%s ", x, y);
    WriteLineCore(text, n, true);
  }
  WriteFormattedLine("\"%s>", close ? "/" : "");
  GetTopStackState();
  return kSVGNoError;
}

// Ends a start tag whose closing bracket has not been written yet: true makes the element empty,
// false leaves it open for children.
int32_t SVGWriter::CloseElement(bool selfClose) {
  if (selfClose)
    WriteFormattedLine("%s", "/>");
  else
    WriteFormattedLine(" >");
  return kSVGNoError;
}

// No record is kept of which shape is open, so the caller must pair this with a start written with
// close false. A null name writes nothing.
int32_t SVGWriter::CloseShape(const char* name) {
  if (name) WriteFormattedLine("</%s>", name);
  return kSVGNoError;
}

int32_t SVGWriter::CloseLine() { return CloseShape("line"); }
int32_t SVGWriter::CloseRect() { return CloseShape("rect"); }
int32_t SVGWriter::CloseEllipse() { return CloseShape("ellipse"); }
int32_t SVGWriter::CloseCircle() { return CloseShape("circle"); }
int32_t SVGWriter::ClosePolyline() { return CloseShape("polyline"); }
int32_t SVGWriter::ClosePolygon() { return CloseShape("polygon"); }

int32_t SVGWriter::WriteRefElement(const char* name, const XPString& identifier) {
  SVGElementAttributes record;
  // The reference travels in the href field of a local record, so the shared attribute code writes
  // it like any other link. No style text is added here.
  record.href = std::string("#") + identifier.CStr();
  XPString common;
  AppendElementAttributes(&common, &record, false, true);
  WriteFormattedLine("<%s %s/>", name, common.CStr());
  return kSVGNoError;
}

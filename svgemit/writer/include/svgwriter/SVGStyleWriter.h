// The style-collecting writer: replays a client's calls, writes nothing
// (its output is a null data sink) and records every style text and the
// glyph use into a style array that the real writer's root element takes.
#pragma once

#include "svgwriter/SVGWriter.h"

// Replaces the operations that emit markup, while state calls such as Save, Restore, SetPathStyle
// and SetTextStyle stay the base's, so the current styles can follow the replay. It declares no
// data of its own: the path style, text style and style array are the protected members of
// SVGWriter. CollectCurrentStyles works on that current state, so a style has to be set before the
// call that is to record it.
class SVGStyleWriter : public SVGWriter {
public:
  explicit SVGStyleWriter(const SVGWriterOptions& options);
  ~SVGStyleWriter() override;

  int32_t EndSVG() override;
  int32_t BeginGroup(const SVGElementAttributes* attributes) override;
  int32_t EndGroup() override;
  int32_t BeginClipPath(const SVGElementAttributes* attributes) override;
  int32_t EndClipPath() override;
  int32_t BeginMask(int32_t unitsKind, float x, float y, float width, float height, const std::vector<int32_t>* units,
                    const SVGElementAttributes* attributes) override;
  int32_t EndMask() override;
  int32_t BeginPath(const SVGElementAttributes* attributes) override;
  int32_t EndPath(bool selfClose) override;
  int32_t ClosePath() override;
  // Of the path segments, just these SVGPoint forms are replaced. MoveTo, LineTo, CurveTo and both
  // CurveToQuad forms are inherited, so a change to them in SVGWriter also reaches a collection
  // run.
  int32_t MoveToPoint(const SVGPoint& p) override;
  int32_t LineToPoint(const SVGPoint& p) override;
  int32_t CurveToPoints(const SVGPoint& c1, const SVGPoint& c2, const SVGPoint& p) override;
  int32_t LinePoints(const SVGPoint& start, const SVGPoint& end, const SVGElementAttributes* attributes,
                     bool close) override;
  int32_t RectPoint(const SVGPoint& corner, float width, float height, float rx, float ry,
                    const SVGElementAttributes* attributes, bool close) override;
  int32_t EllipsePoint(const SVGPoint& centre, float rx, float ry, const SVGElementAttributes* attributes,
                       bool close) override;
  int32_t CirclePoint(const SVGPoint& centre, float r, const SVGElementAttributes* attributes, bool close) override;
  int32_t Polygon(const float* points, int32_t count, const SVGElementAttributes* attributes, bool isPolygon,
                  bool close) override;
  int32_t Image(float x, float y, float width, float height, const SVGElementAttributes* attributes) override;
  int32_t BeginTextArea(const SVGElementAttributes* attributes, const CSVGRegionLiteral* region) override;
  int32_t EndTextArea() override;
  int32_t BeginText(const SVGElementAttributes* attributes, float x, float y) override;
  int32_t EndText() override;
  // dy comes before dx, as in the base; both are floats, so swapped arguments compile silently.
  int32_t BeginTextSpan(const SVGElementAttributes* attributes, float x, float y, float dy, float dx,
                        float rotate) override;
  int32_t EndTextSpan() override;
  int32_t TBreak(const SVGElementAttributes* attributes) override;
  // Replaces the byte form; TextOutW, which takes UTF-16 units, is inherited.
  int32_t TextOut(const char* bytes, int32_t length) override;
  int32_t Comment(const XPString& text) override;
  // Both overloads are declared because one WriteLine in this class would hide the other for calls
  // made through this type.
  int32_t WriteLine(const char* text, int32_t length) override;
  int32_t WriteLine(const XPString& text) override;
  int32_t OutputNewLine() override;
  int32_t OutputIndentation() override;
  // Hands its text back through out, so a null sink alone would not suppress its work.
  int32_t WriteMatrix(XPString* out, const SVGMatrix& m) override;
  // The collection run's root: no output, no font block.
  int32_t BeginSVG(const SVGDocumentSettings& document, const SVGElementAttributes* attributes,
                   SVGStyleArray* array) override;

  // Takes the same arguments as BeginSVG but is not virtual: code holding an SVGWriter pointer
  // reaches BeginSVG instead.
  int32_t BeginStyleCollection(const SVGDocumentSettings& document, const SVGElementAttributes* attributes,
                               SVGStyleArray* array);
  // Adds the path, face, character and paragraph texts of the current
  // state to the array.
  int32_t CollectCurrentStyles();
};

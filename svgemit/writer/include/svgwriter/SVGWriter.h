// SVGWriter: turns drawing calls into SVG text in one of three encodings and
// hands every piece to a broker data sink as soon as it is complete.
#pragma once

#include "svgwriter/SVGStyleArray.h"
#include "svgwriter/XPString.h"

#include <kuxglue/KuxGlue.h>
#include <svgmodel/SVGAnimation.h>
#include <svgmodel/SVGFilters.h>
#include <svgmodel/SVGGeometry.h>
#include <svgmodel/SVGProfiles.h>
#include <svgmodel/SVGScript.h>
#include <svgmodel/SVGStyles.h>
#include <svgmodel/SVGWriterValues.h>

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// An error the interface procedures report after a call.
class SVGAPIError {
public:
  SVGAPIError() = default;
  explicit SVGAPIError(const char* message) : fMessage(message) {}
  const XPString& Message() const { return fMessage; }
  bool Empty() const { return fMessage.Empty(); }

private:
  XPString fMessage;
};

// One saved presentation state of the graphics-state stack.
class CsvgGraphicsState {
public:
  virtual ~CsvgGraphicsState() = default;
  XPString extraAttribute;
  XPString clipPathRef;
  XPString maskRef;
  XPString elementName;  // kept, never read back
  svgPathStyle pathStyle;
  SVGTextStyle textStyle;
};

class CSVGRegionLiteral;

// What a font-face element describes; codes index the font keyword tables.
struct SVGFontDescriptor {
  int32_t fontStyle = 0;    // 1..3
  int32_t fontVariant = 0;  // 1 small-caps
  int32_t fontWeight = 0;   // 1..10
  int32_t fontStretch = 0;  // 1..9
  float bbox[4] = {0, 0, 0, 0};
  int32_t bboxUnits[4] = {0, 0, 0, 0};
  // Each written when not 0, in this order.
  float fontSize = 0, unitsPerEm = 0, stemV = 0, stemH = 0, slope = 0, capHeight = 0, xHeight = 0, accentHeight = 0,
        ascent = 0, descent = 0, ideographic = 0, alphabetic = 0, mathematical = 0, hanging = 0, vIdeographic = 0,
        vAlphabetic = 0, vMathematical = 0, vHanging = 0, underlinePosition = 0, underlineThickness = 0,
        strikethroughPosition = 0, strikethroughThickness = 0, overlinePosition = 0, overlineThickness = 0;
  int32_t fontScript = -1;      // 0..4
  int32_t fontTechnology = -1;  // 0..3
  int32_t synthetic = 0;        // 1..2
};

extern const char* const kSVGXLinkNamespace;
extern const char* const kSVGViewerExtensionsNamespace;
extern const char* const kSVGFlowsNamespace;

// "font-family:'F';" with the family as a CSS string.
XPString SVGFontFamilyDeclaration(const XPString& family);

enum SVGResult : int32_t {
  kSVGNoError = 0,
  kSVGNotAGradient = 2,
  kSVGNoMemory = 3,
  kSVGStackEmpty = 6,
  kSVGOutOfRange = 7,
  kSVGNotInBuiltInSet = 9,
  kSVGNotASolidColor = 11,
};

class SVGWriter {
public:
  static constexpr int32_t kBufferSize = 8192;

  // Takes a reference on `sink` (none may be given); `outputPath` names the
  // SVG file, beside which resources are written.
  SVGWriter(KUX_NS::KuxFilterRef sink, const char* outputPath);
  SVGWriter(const SVGWriter&) = delete;
  SVGWriter& operator=(const SVGWriter&) = delete;

  // ---- virtual operations, in their fixed order ----
  virtual ~SVGWriter();
  virtual int32_t SetOptions(const SVGWriterOptions& options);
  virtual int32_t GetOptions(SVGWriterOptions* out) const;
  virtual int32_t WriteXMLHeader();
  virtual int32_t SetLengthUnits(int32_t code);
  virtual const char* GetLengthUnitText(int32_t unit);
  virtual int32_t GetLengthUnits() const;
  virtual int32_t SetExtraAttribute(const XPString& text);
  virtual int32_t GetExtraAttribute(XPString* out) const;
  // Presentation accessors of the current path style; no value is checked.
  virtual int32_t SetVisibility(bool visible);
  virtual int32_t GetVisibility(bool* out) const;
  virtual int32_t SetDisplay(const int32_t* code);
  virtual int32_t GetDisplay(int32_t* out) const;
  virtual int32_t SetOverflow(const int32_t* code);
  virtual int32_t GetOverflow(int32_t* out) const;
  virtual int32_t SetOpacity(float opacity);
  virtual int32_t GetOpacity(float* out) const;
  virtual int32_t SetFilterID(const XPString& id);
  virtual int32_t GetFilterID(XPString* out) const;
  virtual int32_t SetPathStyle(const svgPathStyle& style);
  virtual int32_t GetPathStyle(svgPathStyle* out) const;
  virtual int32_t SetBlendingMode(uint32_t code);
  virtual int32_t GetBlendingMode() const;
  virtual int32_t SetIsolated(bool flag);
  virtual int32_t GetIsolated() const;
  virtual int32_t SetKnockout(bool flag);
  virtual int32_t GetKnockout() const;
  virtual int32_t SetFillOpacityShare(uint32_t value);
  virtual int32_t GetFillOpacityShare() const;
  virtual int32_t SetStrokeOpacityShare(uint32_t value);
  virtual int32_t GetStrokeOpacityShare() const;
  virtual int32_t SetOpacityShare(uint32_t value);
  virtual int32_t GetOpacityShare() const;
  virtual int32_t Translate(float tx, float ty);
  virtual int32_t Concat(const SVGMatrix& m);
  virtual int32_t GetCurMatrix(SVGMatrix* out) const;
  virtual int32_t Comment(const XPString& text);
  virtual int32_t WriteCData(const char* text, int32_t length);
  virtual int32_t WriteCData(const XPString& text);
  virtual int32_t BeginElement(const XPString& name, const SVGElementAttributes* attributes, bool asLine,
                               bool withStyle);
  virtual int32_t BeginElementWithAttributes(const char* name, const std::vector<std::pair<XPString, XPString>>& pairs);
  virtual int32_t EndElement(bool asLine);
  virtual int32_t WriteElement(const XPString& name, const SVGElementAttributes* attributes, bool asLine,
                               bool withStyle);
  virtual int32_t WriteLineW(const char16_t* text, int32_t length);
  virtual int32_t WriteLine(const char* text, int32_t length);
  virtual int32_t WriteLine(const XPString& text);
  virtual int32_t Restore();
  virtual int32_t Save();
  virtual int32_t GetTopStackState();
  virtual int32_t GetXMLNameFromString(const XPString& text, XPString* out);
  virtual int32_t GetXMLStringFromName(const XPString& text, XPString* out);
  // ";base64," and the Base64 text of the bytes, lines of 76; 3 without memory.
  virtual int32_t EncodeBase64Data(XPString* out, const void* bytes, int32_t length);
  virtual int32_t OutputNewLine();
  virtual int32_t OutputIndentation();
  virtual int32_t WriteFormattedLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual int32_t WriteFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual int32_t WriteLineCore(const char* text, int32_t length, bool convert);
  virtual int32_t WriteLineCore(const XPString& text, bool convert);
  virtual int32_t WriteRaw(const void* bytes, int32_t length, bool convert);
  // Each equal paint is written once; outId gets the paint server's name.
  virtual int32_t WriteGradient(const svgColor& paint, XPString* outId);
  virtual int32_t WriteSolidColor(const svgColor& paint, XPString* outId);
  // The numbers joined by ";"; 7 (text untouched) without numbers.
  virtual int32_t WriteArray(XPString* out, const float* values, int32_t count);
  virtual int32_t WriteMatrix(XPString* out, const SVGMatrix& m);
  virtual int32_t WriteCheckSum(const uint8_t bytes[16], const SVGElementAttributes* attributes);
  // Sets the depth to 0 and leaves it there.
  virtual int32_t WriteJSProlog();
  virtual int32_t WriteJSEpilog();
  // 7 without a name or a state; nothing written when all lists are empty.
  virtual int32_t WriteJSFunction(const svgJSStateFunction& function);
  // ---- filter effects ----
  // Takes ownership; none is ignored.
  virtual void AddFilter(svgFilterBase* primitive);
  // Once per filter id; 7 (nothing recorded) for a filter without primitives.
  virtual int32_t WriteFilterEffects(const SVGElementAttributes* attributes);
  // Frees the primitives and empties the id; the region stays.
  virtual void ClearFilters();
  // 7 for an empty list and at the first item of an unknown kind; the list
  // is left empty.
  virtual int32_t WriteAnimationElements(svgAnimation& list);
  virtual int32_t PreparePathStyleStringTwoPath(const svgPathStyle& parent, const svgPathStyle& style, XPString* out);
  virtual int32_t PreparePathStyleStringSingle(XPString* out);
  virtual int32_t PreparePathStyleString(const svgPathStyle& style, XPString* out);

  // ---- root element and document structure ----
  // The font block's result.
  virtual int32_t BeginSVG(const SVGDocumentSettings& document, const SVGElementAttributes* attributes,
                           SVGStyleArray* array);
  virtual int32_t EndSVG();
  virtual bool PrepareSVGStyle(const SVGDocumentSettings& document, XPString* out);
  virtual int32_t PrepareViewBox(const float rect[4], const std::vector<int32_t>& units, const char* format,
                                 XPString* out);
  virtual XPString PrepareAspectRatio(int32_t align, bool meet) const;
  virtual int32_t BeginGroup(const SVGElementAttributes* attributes);
  virtual int32_t EndGroup();
  virtual int32_t BeginSwitch(const SVGElementAttributes* attributes);
  virtual int32_t EndSwitch();
  virtual int32_t BeginForeignObject(float x, float y, float width, float height, const std::vector<int32_t>* units,
                                     const XPString& requiredExtensions, const SVGElementAttributes* attributes);
  virtual int32_t EndForeignObject();
  virtual int32_t StartDefs();
  virtual int32_t EndDefs();
  virtual int32_t StartA(const SVGAttributePairs& pairs, const SVGElementAttributes* attributes);
  virtual int32_t EndA();
  virtual int32_t WriteTitle(const SVGAttributePairs& pairs, const SVGElementAttributes* attributes,
                             const XPString& text);

  // ---- paths ----
  virtual int32_t BeginPath(const SVGElementAttributes* attributes);
  virtual int32_t EndPath(bool selfClose);
  virtual int32_t WritePathEndTag();
  virtual int32_t ClosePath();
  virtual int32_t ClosePathTag();
  virtual int32_t MoveTo(float x, float y);
  virtual int32_t MoveToPoint(const SVGPoint& p);
  virtual int32_t LineTo(float x, float y);
  virtual int32_t LineToPoint(const SVGPoint& p);
  virtual int32_t CurveTo(float x1, float y1, float x2, float y2, float x3, float y3);
  virtual int32_t CurveToPoints(const SVGPoint& c1, const SVGPoint& c2, const SVGPoint& p);
  virtual int32_t CurveToQuad(float x1, float y1, float x2, float y2);
  virtual int32_t CurveToQuadPoints(const SVGPoint& c, const SVGPoint& p);
  virtual int32_t GetCurrentPoint(float out[2]) const;
  // The relative format with a - b when that text is strictly shorter, else
  // the absolute one with a.
  virtual void FormatShorter(float a, float b, const char* absoluteFormat, const char* relativeFormat,
                             XPString* out) const;

  // ---- shapes, use and reference elements ----
  // 7 without an identifier.
  virtual int32_t Use(const XPString& identifier, float x, float y, float width, float height,
                      const SVGElementAttributes* attributes);
  virtual int32_t Line(float x1, float y1, float x2, float y2, const SVGElementAttributes* attributes, bool close);
  virtual int32_t LinePoints(const SVGPoint& start, const SVGPoint& end, const SVGElementAttributes* attributes,
                             bool close);
  virtual int32_t RectPoint(const SVGPoint& corner, float width, float height, float rx, float ry,
                            const SVGElementAttributes* attributes, bool close);
  virtual int32_t Rect(float x, float y, float width, float height, float rx, float ry,
                       const SVGElementAttributes* attributes, bool close);
  virtual int32_t Ellipse(float cx, float cy, float rx, float ry, const SVGElementAttributes* attributes, bool close);
  virtual int32_t EllipsePoint(const SVGPoint& centre, float rx, float ry, const SVGElementAttributes* attributes,
                               bool close);
  virtual int32_t Circle(float cx, float cy, float r, const SVGElementAttributes* attributes, bool close);
  virtual int32_t CirclePoint(const SVGPoint& centre, float r, const SVGElementAttributes* attributes, bool close);
  // Points as (x, y) pairs; 7 below three points.
  virtual int32_t Polyline(const float* points, int32_t count, const SVGElementAttributes* attributes, bool close);
  virtual int32_t Polygon(const float* points, int32_t count, const SVGElementAttributes* attributes, bool isPolygon,
                          bool close);
  virtual int32_t CloseElement(bool selfClose);
  virtual int32_t CloseLine();
  virtual int32_t CloseRect();
  virtual int32_t CloseEllipse();
  virtual int32_t CloseCircle();
  virtual int32_t ClosePolyline();
  virtual int32_t ClosePolygon();
  virtual int32_t CloseShape(const char* name);
  virtual int32_t WriteRefElement(const char* name, const XPString& identifier);

  // ---- patterns, markers and symbols ----
  // A view box (four numbers) is written only when given. Units: 0
  // "userSpace", 2 "objectBoundingBox", any other "userSpaceOnUse".
  // 7 for a width or height that is not positive.
  virtual int32_t BeginPattern(float x, float y, float width, float height, int32_t units,
                               const SVGElementAttributes* attributes, const float* viewBox,
                               const std::vector<int32_t>& viewBoxUnits, int32_t align, bool meet);
  virtual int32_t EndPattern();
  // `further` is accepted and not written.
  virtual int32_t BeginMarker(float refX, float refY, float markerWidth, float markerHeight, int32_t units,
                              float further, const SVGElementAttributes* attributes, const float* viewBox,
                              const std::vector<int32_t>& viewBoxUnits, int32_t align, bool meet);
  virtual int32_t EndMarker();
  virtual int32_t BeginSymbol(const SVGElementAttributes* attributes, const float* viewBox,
                              const std::vector<int32_t>& viewBoxUnits, int32_t align, bool meet);
  virtual int32_t EndSymbol();

  // ---- text ----
  virtual int32_t BeginTextPath(const SVGElementAttributes* attributes);
  virtual int32_t EndTextPath();
  virtual int32_t BeginText(const SVGElementAttributes* attributes, float x, float y);
  virtual int32_t EndText();
  // Flags: 1 x, 2 y, 4 dy, 8 dx, 16 rotate.
  virtual int32_t BeginTSpan(const SVGElementAttributes* attributes, int32_t flags, float x, float y, float dy,
                             float dx, float rotate);
  virtual int32_t BeginTextSpan(const SVGElementAttributes* attributes, float x, float y, float dy, float dx,
                                float rotate);
  virtual int32_t EndTextSpan();
  virtual int32_t TBreak(const SVGElementAttributes* attributes);
  virtual int32_t TextOutW(const char16_t* units, int32_t count);
  virtual int32_t TextOut(const char* bytes, int32_t length);
  virtual float GetCurrentSpacingWidth();

  // ---- text areas and flows ----
  virtual int32_t BeginTextArea(const SVGElementAttributes* attributes, const CSVGRegionLiteral* region);
  virtual int32_t EndTextArea();
  virtual int32_t BeginFlowDef(const SVGElementAttributes* attributes);
  virtual int32_t EndFlowDef();
  virtual int32_t BeginFlowMap(const SVGElementAttributes* attributes);
  virtual int32_t EndFlowMap();
  virtual int32_t BeginFlow(const SVGElementAttributes* attributes);
  virtual int32_t EndFlow();
  virtual int32_t BeginSpan(const SVGElementAttributes* attributes);
  virtual int32_t EndSpan();
  virtual int32_t BeginP(const SVGElementAttributes* attributes);
  virtual int32_t EndP();

  // ---- images ----
  virtual int32_t Image(float x, float y, float width, float height, const SVGElementAttributes* attributes);
  virtual int32_t BeginImage(float x, float y, float width, float height, const SVGElementAttributes* attributes);
  virtual int32_t EndImage();

  // ---- clip paths, masks and mask filters ----
  virtual int32_t BeginClipPath(const SVGElementAttributes* attributes);
  virtual int32_t EndClipPath();
  virtual int32_t BeginMask(int32_t unitsKind, float x, float y, float width, float height,
                            const std::vector<int32_t>* units, const SVGElementAttributes* attributes);
  virtual int32_t EndMask();
  // The format with the units keyword (one "%s"), then the region unless
  // it is the kind's default.
  virtual XPString PrepareBoundingBoxUnits(const char* format, int32_t kind, float x, float y, float width,
                                           float height, const std::vector<int32_t>* units);
  virtual const char* GetMaskFilterName(bool clip) const;
  virtual const char* GetInvertMaskFilterName(bool clip) const;
  virtual int32_t WriteMaskFilter(bool clip);
  virtual int32_t WriteInvertMaskFilter(bool clip);

  // ---- element style text and shared styles ----
  virtual int32_t PrepareStyleString(XPString* out, bool withText);
  virtual int32_t BeginStyle();
  virtual int32_t EndStyle();

  // ---- text style text ----
  virtual int32_t SetTextStyle(const SVGTextStyle& style);
  virtual int32_t GetTextStyle(SVGTextStyle* out) const;
  virtual int32_t PrepareFaceStyleString(SVGTextStyle& style, XPString* out);
  virtual int32_t PrepareCharStyleString(const SVGTextStyle& style, XPString* out);
  virtual int32_t PrepareParaStyleString(const SVGTextStyle& style, XPString* out);
  virtual int32_t CurrentFaceStyleString(XPString* out);
  virtual int32_t CurrentCharStyleString(XPString* out);
  virtual int32_t CurrentParaStyleString(XPString* out);
  virtual int32_t BuildTextExtrasString(XPString* out);

  // ---- embedded fonts ----
  virtual int32_t WriteFontFaces();
  virtual int32_t BeginFontFace(const SVGFontDescriptor& descriptor, const SVGElementAttributes* attributes);
  virtual int32_t EndFontFace();
  virtual int32_t WriteFontFaceSrc(const char* bytes, int32_t length, const SVGElementAttributes* attributes);
  virtual int32_t WriteFontFaceSrc(const XPString& text, const SVGElementAttributes* attributes);
  virtual int32_t WriteFontFaceUri(const SVGElementAttributes* attributes);
  virtual int32_t WriteFontFaceName(const char* bytes, int32_t length, const SVGElementAttributes* attributes);
  virtual int32_t WriteFontFaceName(const XPString* text, const SVGElementAttributes* attributes);
  virtual int32_t WriteFontFaceFormat(const char* bytes, int32_t length, const SVGElementAttributes* attributes);
  virtual int32_t WriteFontFaceFormat(const XPString* text, const SVGElementAttributes* attributes);

  // ---- the current filter ----
  void SetFilterEffectParams(const XPString& id, int32_t unitsKind, float x, float y, float width, float height,
                             const std::vector<int32_t>& unitCodes);
  // One of the mask filters, written once per id; `ignored` has no effect.
  void CreateMaskFilter(const XPString& id, bool invert, bool clip, int32_t ignored, float x, float y, float width,
                        float height, const std::vector<int32_t>& unitCodes);
  const svgFilterEffect& CurrentFilter() const { return currentFilter; }
  size_t WrittenFilterCount() const { return writtenFilters.size(); }

  // ---- accessors the interface procedures call directly ----
  static int32_t GetVersion() { return 100706659; }
  void SetIndentationChar(char c) { indentationChar = c; }
  char GetIndentationChar() const { return indentationChar; }
  void SetNewLineChar(char c) { newLineChar = c; }
  char GetNewLineChar() const { return newLineChar; }
  void SetMaxCharPerLine(int32_t n) {
    if (n > 80 && n < 1024) maxCharsPerLine = n;
  }
  int32_t GetMaxCharPerLine() const { return maxCharsPerLine; }
  // Folder (with its last "/") and file name of the output path.
  void SplitOutputPath(XPString* folder, XPString* file) const;
  bool HasPendingError() const { return !pendingError.Empty(); }
  SVGAPIError GetPendingError() const { return pendingError; }
  void SetPendingError(const SVGAPIError& error) { pendingError = error; }
  void ClearPendingError() { pendingError = SVGAPIError(); }

  // ---- the profile ----
  // Keys 1, 2, 4, 8 and 16 as the model's identifier takes them.
  void SetProfileIdentifier(const int32_t* keys, const char* const* texts, int32_t count);
  SVGProfileIdentifier& Profile();
  // The own text of key 1 or 2, else that of the profile it resolves to.
  std::string GetPublicIdentifier();
  std::string GetSystemIdentifier();
  void WriteDocumentType(const SVGDocumentSettings& document);

  // ---- styles and fonts ----
  SVGStyleArray* GetStyleArray() const { return styleArray; }
  // The array in use (the caller's; none allowed).
  void SetStyleArray(SVGStyleArray* array);
  // A new empty array the writer owns (one it owned before is deleted; a
  // caller's array is only let go).
  SVGStyleArray* CreateStyleArray();
  // Deletes an array the writer owns, lets go of a caller's.
  void DisposeStyleArray();
  void BuildStyleTexts(XPString* classText, XPString* styleText, bool withText);
  void NameSharedStyle(XPString* text, XPString* name) const;
  XPString StyleReference(const XPString& name) const;
  void ConvertStyleToAttributes(XPString* text) const;
  int32_t BuildFaceStyleString(const SVGTextStyle& parent, SVGTextStyle& style, XPString* out);
  int32_t BuildCharStyleString(const SVGTextStyle& parent, const SVGTextStyle& style, XPString* out) const;
  int32_t BuildParaStyleString(const SVGTextStyle& parent, const SVGTextStyle& style, XPString* out) const;
  // The current entry of the array's font list, or none.
  FontEntry* CurrentFontEntry() const;
  // Base64 in pieces of 570 bytes, a backslash and a line feed after each
  // 76 characters, each piece one whole line.
  void WriteBase64Lines(const void* data, size_t size);
  void WriteStyleSheet();

  // Bytes in the current font's encoding (or one unit a byte without one)
  // as UTF-16, control characters replaced; 4 when a conversion gave
  // nothing (nothing is written then).
  int32_t ConvertTextToUnits(const char* bytes, int32_t length, FontEntry* font, std::vector<char16_t>* units);
  int32_t MaxCharsPerLineNow() const { return maxCharsPerLine; }

  // ---- numbers, colours, units ----
  // Into a caller's 32-byte buffer; never depends on the process locale.
  void FormatNumber(float value, char out[32], bool smallAsExponent) const;
  static void FormatColor(float red, float green, float blue, char* out);
  void AppendTransform(const SVGMatrix& m, XPString* out, bool always);
  void LengthAttribute(XPString* out, const char* name, float value, int32_t unit) const;
  void RegionAttributes(XPString* out, float x, float y, float width, float height, const std::vector<int32_t>& units,
                        const char* format = nullptr);
  static SVGMatrix MatrixMultiply(const SVGMatrix& a, const SVGMatrix& b);  // b·a
  static void MatrixConcat(SVGMatrix* a, const SVGMatrix& b);               // a = a·b
  float GetRoundingUnit() const { return roundingUnit; }

  // ---- elements and escaping ----
  // Pieces of the common attribute block that the writer's own state gives:
  // the extra-attribute text and the pending transform.
  void AppendElementAttributes(XPString* out, const SVGElementAttributes* attributes, bool withPosition,
                               bool withPendingTransform);
  void AppendReferenceAttribute(XPString* out, const SVGElementAttributes* attributes);
  static bool EntityFor(uint32_t character, XPString* out, uint32_t mask);
  void EscapeChar(uint32_t unit, XPString* out) const;
  void EscapeText(const char* bytes, int32_t length, XPString* out, void* font, bool vertical);
  void EscapeUnits(const char16_t* units, int32_t count, XPString* out, void* font, bool vertical);
  void EncodeLatin1Text(const XPString& text, XPString* out, uint32_t mask) const;
  void EscapeAttributeValue(const XPString& text, XPString* out, uint32_t mask) const;
  static uint32_t DecodeUTF8(const unsigned char* bytes, size_t available, int32_t* length) {
    return DecodeUTF8Char(bytes, available, length);
  }
  static void ReplaceControlCharacters(char16_t* units, int32_t count);
  static int32_t ReplaceControlCharacters(char* bytes, int32_t length);
  static bool IsEscapeAt(const XPString& text, uint32_t position);
  static bool IsProtectedAt(const XPString& text, uint32_t position);

  // For tests and the element writers.
  int32_t Depth() const { return depth; }
  void SetDepth(int32_t d) { depth = d; }
  int32_t Column() const { return column; }
  size_t OpenElementCount() const { return openElements.size(); }
  size_t StackSize() const { return graphicsStack.size(); }
  size_t WrittenPaintCount() const { return writtenPaints.size(); }
  void SetCurrentPoint(float x, float y) { currentPoint = SVGPoint(x, y); }
  void SetExtensionsEnabled(int32_t on) { extensionsEnabled = on; }

protected:
  int32_t WriteFormattedV(bool asLine, const char* format, va_list args);

  int32_t extensionsEnabled = 2;
  KUX_NS::KuxFilterRef outputSink = nullptr;
  XPString outputPath;
  std::unique_ptr<char[]> commentBuffer;
  std::unique_ptr<char[]> formatBuffer;
  int32_t bufferSize = kBufferSize;
  int32_t depth = 0;
  char indentationChar = 9;
  char newLineChar = 10;
  SVGWriterOptions options;
  float roundingUnit = 0.001f;
  int32_t column = 0;
  int32_t maxCharsPerLine = 128;
  int32_t savedMaxCharsPerLine = 128;
  int32_t lengthUnits = 0;
  XPString imageUnitText;
  SVGAPIError pendingError;

  SVGMatrix pendingTransform;
  std::vector<std::unique_ptr<CsvgGraphicsState>> graphicsStack;
  // The current presentation state saved by Save.
  XPString extraAttributeText;
  XPString clipPathRefText;
  XPString maskRefText;
  std::vector<XPString> openElements;
  svgPathStyle pathStyle;
  SVGPoint currentPoint;
  std::vector<std::unique_ptr<svgColor>> writtenPaints;
  svgFilterEffect currentFilter;
  std::vector<std::string> writtenFilters;  // only grows
  SVGStyleArray* styleArray = nullptr;
  std::unique_ptr<SVGStyleArray> ownStyleArray;  // when styleArray is the writer's own
  SVGTextStyle textStyle;
  SVGPoint subpathStart;
  bool pathDataOpen = false;
  bool pathHasChildren = false;
  bool atPathStart = false;
  SVGPoint lastControlPoint;
  bool lastControlValid = false;
  bool Snap(SVGPoint* p) const;
  bool RecordsGlyphs() const;
  void AppendElementStyle(XPString* start, bool withStyle);
  XPString ImageText(float x, float y, float width, float height, const SVGElementAttributes* attributes,
                     const char* end);
  void WriteUnitsUTF16(const char16_t* units, int32_t count, bool replaceLoneSurrogates);
  void WriteShape(const char* name, const SVGElementAttributes* attributes, bool withPosition,
                  const std::string& geometry, bool close);
  void WriteShorter(const char* absolute, int32_t absoluteLength, const char* relative, int32_t relativeLength,
                    bool snapped);
  int32_t savedWritingMode = 0;
  std::unique_ptr<SVGProfileIdentifier> profile;
  int32_t BeginContainer(const char* name, const SVGElementAttributes* attributes);
  // The escaped id of a filter or an animation item.
  XPString EscapedId(const std::string& id) const;
  void WritePrimitive(svgFilterBase& primitive);
  XPString ViewBoxAspectText(const float* viewBox, const std::vector<int32_t>& units, int32_t align, bool meet);
  int32_t EndContainer(const char* name);
  int32_t OpenDefinition(XPString* text, const SVGElementAttributes* transformFrom);
  int32_t CloseDefinition(const char* name);
  XPString PairsStartTag(const char* name, const SVGAttributePairs& pairs, const SVGElementAttributes* attributes);
  // All five markup characters as entities (iso-8859-1: as character
  // references beyond ASCII).
  XPString MarkupValue(const XPString& text) const;
  // The text style of the innermost saved state (a default one without).
  const SVGTextStyle& ParentTextStyle() const;

private:
  void SinkRefused(int32_t count);
  bool writeFailed = false;
};

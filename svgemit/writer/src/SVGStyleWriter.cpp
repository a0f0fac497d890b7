/*
 * Runs through the same drawing calls as the real writer but produces no markup: it gathers style
 * texts and glyph uses into a style array. BeginStyleCollection comes first, as it stores the
 * array and makes the outermost Save that EndSVG undoes. Groups and text elements record the
 * styles in force and then save the state, which their end calls restore; paths and images record
 * a path style only. TextOut passes each character to the current font entry. The output calls do
 * nothing, and the base class is given a null sink.
 */
#include "svgwriter/SVGStyleWriter.h"

using namespace KUX_NS;

namespace {
// A null data sink; the writer takes its own reference on it.
KuxFilterRef NewNullSink() {
  // Without a filter table the sink is null and the writer is built on that; an engine error while
  // making the sink is thrown.
  KuxFilterProcs* f = GetKuxFilterProcs();
  if (!f) return nullptr;
  KuxFilterRef sink = nullptr;
  KuxCheck(f->NewNullDataSink(&sink));
  return sink;
}
// Owns the creator's reference to the sink and gives it back on destruction.
struct HeldSink {
  KuxFilterRef sink = NewNullSink();
  ~HeldSink() {
    if (sink)
      if (KuxFilterProcs* f = GetKuxFilterProcs()) f->Release(sink);
  }
};
}  // namespace

// The temporary lives until the base constructor has returned, so the creator's reference is
// released only after the writer has taken its own.
SVGStyleWriter::SVGStyleWriter(const SVGWriterOptions& o) : SVGWriter(HeldSink().sink, "") { SetOptions(o); }

SVGStyleWriter::~SVGStyleWriter() = default;

// Builds path, face, character and paragraph styles in that order. AddStyle turns away empty
// texts, so a default style adds no entry. Without an array the texts are still built and then
// dropped.
int32_t SVGStyleWriter::CollectCurrentStyles() {
  XPString texts[4];
  PreparePathStyleStringSingle(&texts[0]);
  CurrentFaceStyleString(&texts[1]);
  CurrentCharStyleString(&texts[2]);
  CurrentParaStyleString(&texts[3]);
  if (styleArray)
    for (const XPString& t : texts) styleArray->AddStyle(t);
  return kSVGNoError;
}

int32_t SVGStyleWriter::BeginStyleCollection(const SVGDocumentSettings& document, const SVGElementAttributes*,
                                             SVGStyleArray* array) {
  extensionsEnabled = document.viewer_extensions;
  currentPoint = SVGPoint(document.x, document.y);
  // The pointer is kept, not the array, so the array has to outlive the collection. Null is
  // allowed: styles are then skipped.
  styleArray = array;
  Save();
  return kSVGNoError;
}

int32_t SVGStyleWriter::BeginSVG(const SVGDocumentSettings& document, const SVGElementAttributes* attributes,
                                 SVGStyleArray* array) {
  return BeginStyleCollection(document, attributes, array);
}

int32_t SVGStyleWriter::EndSVG() { return Restore(); }

// Styles are collected before Save, while the state still is the one the group starts with.
int32_t SVGStyleWriter::BeginGroup(const SVGElementAttributes*) {
  CollectCurrentStyles();
  return Save();
}

// Restore comes first to undo BeginGroup's Save. Its result is dropped here, whereas EndSVG passes
// it on.
int32_t SVGStyleWriter::EndGroup() {
  Restore();
  GetTopStackState();
  return kSVGNoError;
}

// Makes no Save, and EndClipPath accordingly makes no Restore. The base version does save, so
// don't mix the two pairs.
int32_t SVGStyleWriter::BeginClipPath(const SVGElementAttributes*) { return CollectCurrentStyles(); }
int32_t SVGStyleWriter::EndClipPath() {
  GetTopStackState();
  return kSVGNoError;
}
int32_t SVGStyleWriter::BeginMask(int32_t, float, float, float, float, const std::vector<int32_t>*,
                                  const SVGElementAttributes*) {
  return kSVGNoError;
}
int32_t SVGStyleWriter::EndMask() {
  GetTopStackState();
  return kSVGNoError;
}

// Records the path style alone, since text styles have no effect on a shape. `pathDataOpen` stays
// set until EndPath.
int32_t SVGStyleWriter::BeginPath(const SVGElementAttributes*) {
  XPString path;
  PreparePathStyleStringSingle(&path);
  if (styleArray) styleArray->AddStyle(path);
  pathDataOpen = true;
  atPathStart = true;
  return kSVGNoError;
}

int32_t SVGStyleWriter::EndPath(bool) {
  GetTopStackState();
  pathDataOpen = false;
  return kSVGNoError;
}

// Coordinates don't affect style, so the path calls ignore them.
int32_t SVGStyleWriter::ClosePath() { return kSVGNoError; }
int32_t SVGStyleWriter::MoveToPoint(const SVGPoint&) { return kSVGNoError; }
int32_t SVGStyleWriter::LineToPoint(const SVGPoint&) { return kSVGNoError; }
int32_t SVGStyleWriter::CurveToPoints(const SVGPoint&, const SVGPoint&, const SVGPoint&) { return kSVGNoError; }

// The shape calls from here to Polygon share one pattern: this class's BeginPath records the
// style, the base class runs the shape, and EndPath closes it. The result is EndPath's, not the
// shape's.
int32_t SVGStyleWriter::LinePoints(const SVGPoint& start, const SVGPoint& end, const SVGElementAttributes* a,
                                   bool close) {
  BeginPath(a);
  SVGWriter::LinePoints(start, end, a, close);
  return EndPath(true);
}
int32_t SVGStyleWriter::RectPoint(const SVGPoint& corner, float width, float height, float rx, float ry,
                                  const SVGElementAttributes* a, bool close) {
  BeginPath(a);
  SVGWriter::RectPoint(corner, width, height, rx, ry, a, close);
  return EndPath(true);
}
int32_t SVGStyleWriter::EllipsePoint(const SVGPoint& centre, float rx, float ry, const SVGElementAttributes* a,
                                     bool close) {
  BeginPath(a);
  SVGWriter::EllipsePoint(centre, rx, ry, a, close);
  return EndPath(true);
}
int32_t SVGStyleWriter::CirclePoint(const SVGPoint& centre, float r, const SVGElementAttributes* a, bool close) {
  BeginPath(a);
  SVGWriter::CirclePoint(centre, r, a, close);
  return EndPath(true);
}
int32_t SVGStyleWriter::Polygon(const float* points, int32_t count, const SVGElementAttributes* a, bool isPolygon,
                                bool close) {
  BeginPath(a);
  SVGWriter::Polygon(points, count, a, isPolygon, close);
  return EndPath(true);
}

int32_t SVGStyleWriter::Image(float, float, float, float, const SVGElementAttributes*) {
  XPString path;
  PreparePathStyleStringSingle(&path);
  if (styleArray) styleArray->AddStyle(path);
  GetTopStackState();
  return kSVGNoError;
}

int32_t SVGStyleWriter::BeginTextArea(const SVGElementAttributes*, const CSVGRegionLiteral*) {
  CollectCurrentStyles();
  // Remembered so that spans and breaks inside this text can return to its writing mode; BeginText
  // does the same.
  savedWritingMode = textStyle.writing_mode;
  return Save();
}
int32_t SVGStyleWriter::BeginText(const SVGElementAttributes*, float, float) {
  CollectCurrentStyles();
  savedWritingMode = textStyle.writing_mode;
  return Save();
}
int32_t SVGStyleWriter::EndTextArea() {
  Restore();
  GetTopStackState();
  return kSVGNoError;
}
int32_t SVGStyleWriter::EndText() { return EndTextArea(); }
int32_t SVGStyleWriter::EndTextSpan() { return EndTextArea(); }

int32_t SVGStyleWriter::BeginTextSpan(const SVGElementAttributes*, float, float, float, float, float) {
  // Set back before collecting, so that a mode left by an earlier span doesn't end up in this
  // span's style.
  textStyle.writing_mode = savedWritingMode;
  CollectCurrentStyles();
  return Save();
}

// Like a span without the Save, since a break has no end call to restore it.
int32_t SVGStyleWriter::TBreak(const SVGElementAttributes*) {
  textStyle.writing_mode = savedWritingMode;
  CollectCurrentStyles();
  GetTopStackState();
  return kSVGNoError;
}

// Records nothing without a current font, or for embedding settings 1 and 7. A length of -1 counts
// as empty here and does not mean "up to the zero byte".
int32_t SVGStyleWriter::TextOut(const char* bytes, int32_t length) {
  FontEntry* font = CurrentFontEntry();
  if (!font || !bytes || length <= 0 || options.font_embedding == 1 || options.font_embedding == 7) return kSVGNoError;
  // Codes 2 and 5 are "tb-rl" and "tb" in the WritingMode table.
  const bool vertical = textStyle.writing_mode == 2 || textStyle.writing_mode == 5;
  std::vector<char16_t> units;
  ConvertTextToUnits(bytes, length, font, &units);
  for (char16_t u : units) font->RecordGlyphUse(u, vertical);
  return kSVGNoError;
}

// The output calls report success so that shared code carries on as if it had written. WriteMatrix
// leaves its text argument untouched.
int32_t SVGStyleWriter::Comment(const XPString&) { return kSVGNoError; }
int32_t SVGStyleWriter::WriteLine(const char*, int32_t) { return kSVGNoError; }
int32_t SVGStyleWriter::WriteLine(const XPString&) { return kSVGNoError; }
int32_t SVGStyleWriter::OutputNewLine() { return kSVGNoError; }
int32_t SVGStyleWriter::OutputIndentation() { return kSVGNoError; }
int32_t SVGStyleWriter::WriteMatrix(XPString*, const SVGMatrix&) { return kSVGNoError; }

// Outlines and drawing of a placed glyph run through the font engine: the
// run's glyph points (and per-glyph matrices) are collected, cut into
// pieces the engine takes in one text object, and the text objects either
// write their outlines into the graphics manager's shared path, replayed
// into a path sink, or paint themselves on a graphics port.
//
// The run is a glyph geometry (ids, origins, matrices). The style-run
// cursor supplies GetFont(), GetOrientation(), GetFullGlyphMatrix() and
// FillRunStyle(out); the run's paint record comes through
// FillRunPaint(cursor, record), which a cursor type supplies beside it.
// A path sink supplies BeginContour(), EndContour(), Begin(style),
// MoveTo(p), LineTo(p), CurveTo(p1, p2, p3), ClosePath().
#pragma once

#include "TXKArray.h"
#include "TXKException.h"
#include "TXKGlyphGeometry.h"
#include "TXKMatrix.h"
#include "TXKSubGlyphRunData.h"
#include "TXKTypes.h"
#include "TXKVirtualFont.h"

#include "Typewell/Typewell.h"
#include "kuxglue/KuxTypewell.h"

#include <cstdint>
#include <memory>

namespace TXK {

using KuxContainer = Kux_T_NMT::KuxContainer;

inline constexpr const char* kTypewellFontSource = "TXKTypewellFont";
inline constexpr std::int32_t kGlyphBufferLine = 4338;

// A glyph's own matrix in a run: its four values and its offset.
struct GlyphMatrixRecord {
  Real a = 1, b = 0, c = 0, d = 1;
  Real x = 0, y = 0;
};

// What one text object of the engine is made from.
struct GlyphRunDescription {
  Real designValues[4] = {0, 0, 0, 0};
  std::int32_t designCount = 0;
  bool vertical = false;
  Matrix transform;  // the piece's matrix
  const YWRealGlyphPoint* points = nullptr;
  std::int32_t count = 0;
};

// The style record a cursor fills for a path sink's Begin.
template <class Cursor>
struct RunStyleOf {
  using type = GlyphRunStyle;
};

// The paints and switches a run is drawn with. The paints are borrowed,
// or kept by the two holders when the record made them.
struct GlyphPaintRecord {
  KuxContainer fillPaint = nullptr;
  KuxContainer strokePaint = nullptr;
  Kux_T_NMT::KuxContainerRef fillHolder;
  Kux_T_NMT::KuxContainerRef strokeHolder;
  bool fillOn[2] = {true, true};
  bool strokeOn[2] = {false, false};
  bool fillFirst = true;
  Real lineWidth = 1;
  Real alpha = 1;
  std::int32_t blend = 0;
  std::int32_t fillOverprint = 0;
  std::int32_t strokeOverprint = 0;
};

// The caller's draw parameters: a paint that overrides the run's (unless
// the kind is 1) and the overprint switch.
struct GlyphDrawParameters {
  KuxContainer paint = nullptr;
  std::int32_t kind = 0;
  bool overprint = false;
};

// Mode 4 of DrawText hands the text object to this callback; an answer
// other than 0 is an engine error.
using GlyphTextCallback = std::int32_t (*)(KuxContainer text, void* context);

// ---- the engine side ---------------------------------------------------------------

// The points of a piece copied into an engine buffer of 12 bytes a glyph;
// a refused buffer raises OutOfMemoryException (TXKTypewellFont, 4338).
class EngineGlyphBuffer {
public:
  EngineGlyphBuffer(const YWRealGlyphPoint* points, std::int32_t count);
  ~EngineGlyphBuffer();
  EngineGlyphBuffer(const EngineGlyphBuffer&) = delete;
  EngineGlyphBuffer& operator=(const EngineGlyphBuffer&) = delete;
  const YWRealGlyphPoint* Points() const { return points_; }

private:
  YWRealGlyphPoint* points_ = nullptr;
};

// A text object over a piece: the font's dictionary, Unicode, the
// description's matrix (scaled) and flags. Engine errors are raised.
KuxContainer NewEngineText(const VirtualFont& font, const GlyphRunDescription& description,
                           const YWRealGlyphPoint* points, Real scale);
// The same over a font dictionary.
KuxContainer NewEngineText(const FontEngineHandle& dict, const GlyphRunDescription& description,
                           const YWRealGlyphPoint* points, Real scale);

// Writes the text's outlines into a new shared path and replays it into
// the sink with every coordinate divided by scale. A path that cannot be
// made raises TsqException.
template <class Sink>
void ReplayTextOutlines(KuxContainer text, Real scale, Sink& sink);

// Shows a text on a port once in a show mode (1 fill, 2 stroke).
void ShowText(KuxContainer text, KuxContainer port, std::int32_t mode);

// The port methods DrawText uses.
void PortGSave(KuxContainer port);
void PortGRestore(KuxContainer port);
void PortSetAlpha(KuxContainer port, Real alpha);
void PortSetBlendingMode(KuxContainer port, std::int32_t mode);
void PortSetLineWidth(KuxContainer port, Real width);
void PortSetOverPrint(KuxContainer port, std::int32_t on);
void PortSetPaint(KuxContainer port, KuxContainer paint, bool stroke);
// The port's path drawing, as the greeked text and the glyphs use it.
void PortNewPath(KuxContainer port);
void PortMoveTo(KuxContainer port, const Point<Real>& p);
void PortLineTo(KuxContainer port, const Point<Real>& p);
void PortClosePath(KuxContainer port);
void PortFill(KuxContainer port);
void PortStroke(KuxContainer port);

// A constant paint of the graphics manager for a colour of the engine (its
// type and values, the opacity first); engine errors are raised.
Kux_T_NMT::KuxContainerRef NewConstantPaint(std::int32_t colorType, const Real* values, std::int32_t count);

// ---- collecting and splitting --------------------------------------------------------

// Appends a glyph point for every glyph of [first, end) at its origin plus
// its matrix offset (and its matrix record when the run has matrices),
// leaving out the font's space glyph when skipSpaces is set.
template <class Cursor>
void CollectGlyphRun(GlyphRunDescription& description, StaticArray<YWRealGlyphPoint, 100>& points,
                     Array<GlyphMatrixRecord>& matrices, const GlyphGeometry& run, std::int32_t first, std::int32_t end,
                     Cursor& cursor, bool skipSpaces, const Array<Real>& designValues) {
  const VirtualFont* font = cursor.GetFont().Get();
  std::int32_t space = -1;
  if (skipSpaces && font && !font->GetGlyphForCharacter(space, 0x20, 0, 0)) space = -1;
  const bool withMatrices = run.Matrices.Length() > 0;
  end = std::min(end, std::min(run.Length(), run.Origins.Length()));
  for (std::int32_t i = std::max(first, 0); i < end; ++i) {
    if (skipSpaces && run[i] == space) continue;
    GlyphMatrixRecord record;
    if (withMatrices && i < run.Matrices.Length()) {
      const Matrix& m = run.Matrices[i];
      record = {m.a, m.b, m.c, m.d, m.tx, m.ty};
    }
    points.Append(YWRealGlyphPoint{run[i], run.Origins[i].x + record.x, run.Origins[i].y + record.y});
    if (withMatrices) matrices.Append(record);
  }
  description.designCount = std::min<std::int32_t>(designValues.Length(), 4);
  for (std::int32_t i = 0; i < description.designCount; ++i) description.designValues[i] = designValues[i];
  description.vertical = cursor.GetOrientation() == 1;
}

// The next piece from start: one glyph when the run has matrices or
// oneGlyph is set, otherwise every point left; its transform from the
// glyph's own matrix (after the run's full glyph matrix) or the full glyph
// matrix alone. The points go into buffer. Answers the glyphs taken.
template <class Cursor>
std::int32_t SplitGlyphRun(GlyphRunDescription& description, std::unique_ptr<EngineGlyphBuffer>& buffer,
                           const StaticArray<YWRealGlyphPoint, 100>& points, const Array<GlyphMatrixRecord>& matrices,
                           bool oneGlyph, std::int32_t start, Cursor& cursor) {
  const std::int32_t left = points.Length() - start;
  if (left <= 0) return 0;
  const bool single = matrices.Length() > 0 || oneGlyph;
  const std::int32_t taken = single ? 1 : left;
  Matrix transform;
  cursor.GetFullGlyphMatrix(transform);
  // The font engine's outlines are in ems with y up; glyph space has y
  // growing downward, as the font's metrics are kept.
  transform.PreConcat(Matrix(1, 0, 0, -1, 0, 0));
  if (matrices.Length() > start) {
    const GlyphMatrixRecord& r = matrices[start];
    transform.PostConcat(Matrix(r.a, r.b, r.c, r.d, 0, 0));
  }
  description.transform = transform;
  buffer.reset(new EngineGlyphBuffer(points.Elements() + start, taken));
  description.points = buffer->Points();
  description.count = taken;
  return taken;
}

// ---- the font's operations ----------------------------------------------------------

// The outlines of [first, end) of a placed run into the sink (the font's
// slot 37).
template <class Cursor, class Sink>
void GetGlyphOutlinesOf(const VirtualFont& font, const GlyphGeometry& run, std::int32_t first, std::int32_t end,
                        Sink& sink, Cursor& cursor, const Array<Real>& designValues) {
  GlyphRunDescription description;
  StaticArray<YWRealGlyphPoint, 100> points;
  Array<GlyphMatrixRecord> matrices;
  CollectGlyphRun(description, points, matrices, run, first, end, cursor, true, designValues);
  typename RunStyleOf<Cursor>::type style;
  cursor.FillRunStyle(style);
  sink.Begin(style);
  const Real scale = font.IsCompositeFont() ? 1024.0f : 1.0f;
  for (std::int32_t start = 0; start < points.Length();) {
    std::unique_ptr<EngineGlyphBuffer> buffer;
    const std::int32_t taken = SplitGlyphRun(description, buffer, points, matrices, false, start, cursor);
    if (taken <= 0) break;
    Kux_T_NMT::KuxContainerRef text(NewEngineText(font, description, buffer->Points(), scale), true);
    ReplayTextOutlines(text.Get(), scale, sink);
    start += taken;
  }
}

// One piece drawn in a mode: 0 fill and stroke as the switches allow, 1
// shown once, 2 no stroking, 3 no filling, 4 handed to the callback.
void DrawText(KuxContainer port, const VirtualFont& font, const GlyphRunDescription& description,
              const GlyphPaintRecord& paint, std::int32_t mode, GlyphTextCallback callback, void* context,
              bool overprint);

// The run painted on a port (the font's slot 36), piece by piece.
template <class Cursor>
void DrawGlyphsOf(const VirtualFont& font, const GlyphGeometry& run, std::int32_t first, std::int32_t end,
                  KuxContainer port, Cursor& cursor, const GlyphDrawParameters* parameters,
                  const Array<Real>& designValues, std::int32_t mode = 0, GlyphTextCallback callback = nullptr,
                  void* context = nullptr) {
  GlyphRunDescription description;
  StaticArray<YWRealGlyphPoint, 100> points;
  Array<GlyphMatrixRecord> matrices;
  CollectGlyphRun(description, points, matrices, run, first, end, cursor, false, designValues);
  GlyphPaintRecord paint;
  FillRunPaint(cursor, paint);
  if (parameters && parameters->paint && parameters->kind != 1) {
    paint.fillPaint = paint.strokePaint = parameters->paint;
    paint.fillOn[0] = paint.fillOn[1] = paint.strokeOn[0] = paint.strokeOn[1] = true;
  }
  const bool overprint = parameters && parameters->overprint;
  for (std::int32_t start = 0; start < points.Length();) {
    std::unique_ptr<EngineGlyphBuffer> buffer;
    const std::int32_t taken = SplitGlyphRun(description, buffer, points, matrices, false, start, cursor);
    if (taken <= 0) break;
    DrawText(port, font, description, paint, mode, callback, context, overprint);
    start += taken;
  }
}

// ---- replay ----------------------------------------------------------------------------

namespace outlines_detail {

// The shared path's arrays after the text wrote them; the holder releases
// the path.
struct SharedPathView {
  const std::uint8_t* ops = nullptr;
  std::int32_t opCount = 0;
  const float* points = nullptr;
  std::int32_t pointCount = 0;
  const std::int32_t* contourStarts = nullptr;
  std::int32_t contourCount = 0;
};
// A new shared path (TsqException when none can be made), filled by the
// text; the path is released by the returned holder.
Kux_T_NMT::KuxContainerRef FillSharedPath(KuxContainer text, SharedPathView& view);

}  // namespace outlines_detail

template <class Sink>
void ReplayTextOutlines(KuxContainer text, Real scale, Sink& sink) {
  outlines_detail::SharedPathView v;
  const Kux_T_NMT::KuxContainerRef path = outlines_detail::FillSharedPath(text, v);
  auto at = [&](std::int32_t point) {
    return Point<Real>{v.points[2 * point] / scale, v.points[2 * point + 1] / scale};
  };
  std::int32_t point = 0;
  std::int32_t contour = 0;
  bool open = false;
  for (std::int32_t k = 0; k < v.opCount; ++k) {
    if (!open) {
      sink.BeginContour();
      open = true;
      while (contour < v.contourCount && v.contourStarts[contour] <= k) ++contour;
    } else if (contour < v.contourCount && v.contourStarts[contour] == k) {
      sink.EndContour();
      sink.BeginContour();
      ++contour;
    }
    const std::uint8_t op = v.ops[k];
    const std::int32_t need = op == 2 ? 3 : 1;
    if (op > 3 || point + need > v.pointCount) return;  // an unknown code (or a short path) ends the replay at once
    switch (op) {
      case 0: sink.MoveTo(at(point)); break;
      case 1: sink.LineTo(at(point)); break;
      case 2: sink.CurveTo(at(point), at(point + 1), at(point + 2)); break;
      default: sink.ClosePath(); break;
    }
    point += need;
  }
  if (open) sink.EndContour();
}

}  // namespace TXK

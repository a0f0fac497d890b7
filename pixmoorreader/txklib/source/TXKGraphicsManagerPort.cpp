/*
 * Turns engine paints, glyph runs and point paths into calls on a borrowed graphics port.
 * FillRunPaint builds the paint record for a run, and DrawGlyphs hands the caller's record to the
 * font along with the port. The path calls forward one by one and rely on the caller's order:
 * Begin, paint and path, Fill or Stroke, then End. Paints set on the port are also held in
 * members, because the drawing that needs them comes in later calls.
 */
#include "TXKGraphicsManagerPort.h"

#include <algorithm>

#include "TXKFeatures.h"
#include "TXKSubGlyphRunData.h"
#include "kuxglue/KuxError.h"
#include "kuxglue/KuxGlue.h"

namespace TXK {

using Kux_T_NMT::KuxContainerRef;

KuxContainerRef PaintServerFor(const VirtualPaint* paint) {
  if (!paint || !paint->HasColor()) return KuxContainerRef();
  const Color* color = paint->GetColor();
  if (!color) return KuxContainerRef();
  return NewConstantPaint(color->Type(), color->Values().Elements(), color->Values().Length());
}

void FillRunPaint(StyleRunCursor& cursor, GlyphPaintRecord& record) {
  GlyphRunStyle style;
  cursor.FillRunPaintStyle(style);
  // Drops whatever paints the record held from an earlier run, so nothing stale survives when a
  // kind is off.
  record = GlyphPaintRecord();
  // A kind that is switched off is never painted, so its paint is not made.
  const bool fillOn = style.fillFlag && style.fillVisible;
  const bool strokeOn = style.strokeFlag && style.strokeVisible;
  // The hidden glyphs' one paint serves both kinds.
  const bool shared = style.strokePaint.Get() == style.fillPaint.Get();
  // With fill off, stroke on and one shared paint, the paint is still made here and the stroke
  // takes the same holder. fillPaint is then non-null although nothing is filled, so readers must
  // go by the switches and not by the pointer.
  if (fillOn || (strokeOn && shared)) record.fillHolder = PaintServerFor(style.fillPaint.Get());
  if (strokeOn) record.strokeHolder = shared ? record.fillHolder : PaintServerFor(style.strokePaint.Get());
  // Plain pointers into the holders, valid only while the holders keep their paints; hence they
  // are set after both holders are final.
  record.fillPaint = record.fillHolder.Get();
  record.strokePaint = record.strokeHolder.Get();
  record.fillOn[0] = style.fillFlag;
  record.fillOn[1] = style.fillVisible;
  record.strokeOn[0] = style.strokeFlag;
  record.strokeOn[1] = style.strokeVisible;
  record.fillFirst = style.fillFirst;
  record.lineWidth = style.lineWidth;
  record.fillOverprint = style.fillOverPrint ? 1 : 0;
  record.strokeOverprint = style.strokeOverPrint ? 1 : 0;
}

void GraphicsManagerPort::DrawGlyphs(const VirtualFont& font, const GlyphGeometry& glyphs, StyleRunCursor& cursor,
                                     const GlyphDrawParams& params, const Rectangle<Real>&, const Rectangle<Real>&) {
  font.DrawGlyphs(glyphs, 0, glyphs.Length(), port_, cursor, &params.paint);
}

void GraphicsManagerPort::Begin() { PortGSave(port_); }

void GraphicsManagerPort::SetFillValue(Real value) {
  const Real grey[2] = {1.0f, value};
  // Kept in a member because the fill that uses it happens after this call returns.
  grey_ = NewConstantPaint(0, grey, 2);
  PortSetPaint(port_, grey_.Get(), false);
}

void GraphicsManagerPort::NewPath() { PortNewPath(port_); }
void GraphicsManagerPort::MoveTo(const Point<Real>& p) { PortMoveTo(port_, p); }
void GraphicsManagerPort::LineTo(const Point<Real>& p) { PortLineTo(port_, p); }
void GraphicsManagerPort::ClosePath() { PortClosePath(port_); }
void GraphicsManagerPort::Fill() { PortFill(port_); }
void GraphicsManagerPort::End() { PortGRestore(port_); }
void GraphicsManagerPort::SetLineWidth(Real width) { PortSetLineWidth(port_, width); }
void GraphicsManagerPort::Stroke() { PortStroke(port_); }

void GraphicsManagerPort::ApplyPaint(const VirtualPaint* paint, bool stroke, const Rectangle<Real>&) {
  KuxContainerRef made = PaintServerFor(paint);
  // With no paint made, the port keeps the one set before.
  if (!made.Get()) return;
  // The port may keep the paint only while it is set: the slot holds it.
  paints_[stroke ? 1 : 0] = made;
  PortSetPaint(port_, made.Get(), stroke);
}

using namespace Kux_T_NMT;

void GraphicsManagerPort::FillPointsPath(const Array<Point<Real>>& points, const Array<std::uint8_t>& types,
                                         Real fillRule) {
  // Surplus entries in the longer array are ignored. An empty path returns before any interface is
  // looked up, so it cannot raise the missing-interface error.
  const std::int32_t n = std::min(points.Length(), types.Length());
  if (n <= 0) return;
  KuxProc* table = GetZplgNewPathProcs();
  if (!table) ThrowMissingInterface();
  Array<float> xy(2 * n);
  for (std::int32_t i = 0; i < n; ++i) {
    // Point i lands at 2i and 2i + 1: three points make six floats, while the n passed on stays 3.
    xy.Append(points[i].x);
    xy.Append(points[i].y);
  }
  KuxContainer made = nullptr;
  auto make = ZplgProc<KuxErrorRef (*)(KuxContainer*, const float*, const std::uint8_t*, std::int32_t, float)>(
      table, ZplgNewPathTable::kNewPath);
  // The fill rule goes in when the path is made; the fill call below takes only the port and the
  // path.
  KuxCheck(make(&made, xy.Elements(), types.Elements(), n, fillRule));
  const KuxContainerRef path(made, true);
  const CZplgPort bound(port_, false);
  if (!bound.Table()) ThrowMissingInterface();
  KuxCheck(
      ZplgProc<KuxErrorRef (*)(KuxContainer, KuxContainer)>(bound.Table(), PortVTab::kFillPath)(port_, path.Get()));
}

}  // namespace TXK

// The strikes' drawing output over a port of the graphics manager: glyph
// runs go to their font's draw operation with the run's paint record, and
// greeked text is filled on the port's own path.
#pragma once

#include "TXKGlyphOutlines.h"
#include "TXKGlyphStrike.h"
#include "TXKStyleRunCursor.h"

namespace TXK {

class VirtualPaint;

// The run's paint record from its style (FillRunStyle): the fill and
// stroke colours as constant paints of the graphics manager, the fill and
// stroke switches, the fill-first flag, the line width and the two
// overprint values (1 when the style overprints). A paint without a colour,
// or of a kind that is switched off, gives no paint. Transparency and blending stay at the port's defaults
// (opacity 1, mode 0): the colour's opacity travels in its paint, and the
// engine's blender carries no mode.
void FillRunPaint(StyleRunCursor& cursor, GlyphPaintRecord& record);

// A constant paint for an engine paint that has a colour; empty otherwise.
Kux_T_NMT::KuxContainerRef PaintServerFor(const VirtualPaint* paint);

class GraphicsManagerPort : public GraphicsPort {
public:
  // The port is borrowed: it must outlive this object's use.
  explicit GraphicsManagerPort(KuxContainer port) : port_(port) {}

  // The font's draw operation (slot 36) over the whole slice, with the
  // caller's paint. The bounds and clip are not passed on: the port's own
  // clip stands.
  void DrawGlyphs(const VirtualFont& font, const GlyphGeometry& glyphs, StyleRunCursor& cursor,
                  const GlyphDrawParams& params, const Rectangle<Real>& bounds,
                  const Rectangle<Real>& clipRect) override;
  // Begin and End save and restore the port's graphic state around the
  // greeked polygons; the fill value is a grey constant paint.
  void Begin() override;
  void SetFillValue(Real value) override;
  void NewPath() override;
  void MoveTo(const Point<Real>& p) override;
  void LineTo(const Point<Real>& p) override;
  void ClosePath() override;
  void Fill() override;
  void End() override;
  void SetLineWidth(Real width) override;
  void Stroke() override;
  // A constant paint of the paint's colour in the fill or stroke slot; a
  // paint without a colour sets nothing. Constant paints repaint nothing,
  // so the rectangle is not passed on.
  void ApplyPaint(const VirtualPaint* paint, bool stroke, const Rectangle<Real>& repaint) override;
  // One graphics-manager path from the points and types ("NewPath" of the
  // new-path interface), filled by the port's "FillPath".
  void FillPointsPath(const Array<Point<Real>>& points, const Array<std::uint8_t>& types, Real fillRule) override;

private:
  KuxContainer port_;
  Kux_T_NMT::KuxContainerRef grey_;
  Kux_T_NMT::KuxContainerRef paints_[2];
};

}  // namespace TXK

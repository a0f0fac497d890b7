// The outlines of a range of the rendered text played into an outline
// player: the strikes hand glyph outlines to a path sink and place the
// frame through their port's matrix, so a port that is also a path sink
// turns both into the player's paths and matrices.
#include "TXKDocument.h"
#include "TXKGlyphStrike.h"
#include "TXKRenderedText.h"

namespace TXK {

namespace {

// The path-sink face under names of its own: the port and the player share
// the sink's operation names with other meanings.
class GlyphPathFace : public PathSink {
public:
  void Begin(const GlyphRunStyle& style) final { GlyphRunBegins(style); }
  void BeginContour() final { GlyphContourBegins(); }
  void MoveTo(const Point<Real>& p) final { GlyphMoveTo(p); }
  void LineTo(const Point<Real>& p) final { GlyphLineTo(p); }
  void CurveTo(const Point<Real>& a, const Point<Real>& b, const Point<Real>& c) final { GlyphCurveTo(a, b, c); }
  void ClosePath() final { GlyphClosePath(); }
  void EndContour() final { GlyphContourEnds(); }

protected:
  virtual void GlyphRunBegins(const GlyphRunStyle& style) = 0;
  virtual void GlyphContourBegins() = 0;
  virtual void GlyphMoveTo(const Point<Real>& p) = 0;
  virtual void GlyphLineTo(const Point<Real>& p) = 0;
  virtual void GlyphCurveTo(const Point<Real>& a, const Point<Real>& b, const Point<Real>& c) = 0;
  virtual void GlyphClosePath() = 0;
  virtual void GlyphContourEnds() = 0;
};

// The port face: only the matrix matters; painting (backgrounds, greeking)
// has no outline.
class MatrixPortFace : public GraphicsPort {
public:
  void DrawGlyphs(const VirtualFont&, const GlyphGeometry&, StyleRunCursor&, const GlyphDrawParams&,
                  const Rectangle<Real>&, const Rectangle<Real>&) final {}
  void Begin() final {}
  void SetFillValue(Real) final {}
  void NewPath() final {}
  void MoveTo(const Point<Real>&) final {}
  void LineTo(const Point<Real>&) final {}
  void ClosePath() final {}
  void Fill() final {}
  void End() final {}
  void SetLineWidth(Real) final {}
  void Stroke() final {}
  void ConcatMatrix(const Matrix& m) final { PortMatrixConcatenated(m); }

protected:
  virtual void PortMatrixConcatenated(const Matrix& m) = 0;
};

// The player face: forwards to the caller's player; the segments'
// underline and strike-through polygons arrive here as they come.
class ForwardingPlayer : public VirtualStrikeOutlinePlayer {
public:
  explicit ForwardingPlayer(VirtualStrikeOutlinePlayer& player) : player_(player) {}

  bool Query1() const final { return player_.Query1(); }
  bool Query2(std::int32_t value) const final { return player_.Query2(value); }
  void SetStyle(const OutlinePaintRecord& record) final {
    BeforeOwnPath();
    player_.SetStyle(record);
  }
  void BeginPath() final {
    BeforeOwnPath();
    player_.BeginPath();
  }
  void MoveTo(const Point<Real>& p) final { player_.MoveTo(p); }
  void LineTo(const Point<Real>& p) final { player_.LineTo(p); }
  void CurveTo(const Point<Real>& a, const Point<Real>& b, const Point<Real>& c) final { player_.CurveTo(a, b, c); }
  void NewSubpath() final {
    BeforeOwnPath();
    player_.NewSubpath();
  }
  void ClosePath() final { player_.ClosePath(); }
  void SetLineWidth(Real width) final { player_.SetLineWidth(width); }
  void Stroke() final { player_.Stroke(); }
  void SetMatrix(const Matrix& m) final {
    BeforeOwnPath();
    player_.SetMatrix(m);
  }
  void EndPath() final { player_.EndPath(); }
  void VisitGlyph(VirtualStrike& strike, std::int32_t value) final { player_.VisitGlyph(strike, value); }
  void VisitSegment(VirtualStrike& strike, std::int32_t phase) final { player_.VisitSegment(strike, phase); }
  void VisitLine(VirtualStrike& strike, std::int32_t phase) final { player_.VisitLine(strike, phase); }
  void VisitFrame(VirtualStrike& strike, std::int32_t phase) final { player_.VisitFrame(strike, phase); }
  void VisitRowColumn(VirtualStrike& strike, std::int32_t phase) final { player_.VisitRowColumn(strike, phase); }
  void VisitGroup(VirtualStrike& strike, std::int32_t phase) final { player_.VisitGroup(strike, phase); }

protected:
  // A path of the strikes' own starts: what the bridge holds open ends.
  virtual void BeforeOwnPath() = 0;
  VirtualStrikeOutlinePlayer& player_;
};

// The glyph runs become filled paths of the player, the port's matrix the
// player's matrix.
class OutlineBridge final : public MatrixPortFace, public GlyphPathFace, public ForwardingPlayer {
public:
  explicit OutlineBridge(VirtualStrikeOutlinePlayer& player) : ForwardingPlayer(player) {}

  // Ends the path of the last glyph run.
  void Finish() { EndGlyphPath(); }

private:
  void BeforeOwnPath() override { EndGlyphPath(); }
  void PortMatrixConcatenated(const Matrix& m) override {
    // What follows is in m's source coordinates: m applies first.
    matrix_.PreConcat(m);
    EndGlyphPath();
    player_.SetMatrix(matrix_);
  }

  void GlyphRunBegins(const GlyphRunStyle& style) override {
    EndGlyphPath();
    OutlinePaintRecord paint;
    paint.fill = style.fillFlag && style.fillVisible;
    paint.fillPaint = style.fillPaint;
    player_.SetStyle(paint);
    player_.BeginPath();
    inGlyphPath_ = true;
  }
  void GlyphContourBegins() override { contourOpen_ = false; }
  void GlyphMoveTo(const Point<Real>& p) override {
    // A move inside an open contour starts a new one: the open one is shut.
    CloseContour();
    player_.MoveTo(p);
    contourOpen_ = true;
  }
  void GlyphLineTo(const Point<Real>& p) override {
    if (contourOpen_) player_.LineTo(p);
  }
  void GlyphCurveTo(const Point<Real>& a, const Point<Real>& b, const Point<Real>& c) override {
    if (contourOpen_) player_.CurveTo(a, b, c);
  }
  void GlyphClosePath() override { CloseContour(); }
  // Glyph contours are closed shapes, whether or not the font says so.
  void GlyphContourEnds() override { CloseContour(); }

  void CloseContour() {
    if (!contourOpen_) return;
    player_.ClosePath();
    contourOpen_ = false;
  }
  void EndGlyphPath() {
    if (!inGlyphPath_) return;
    CloseContour();
    player_.EndPath();
    inGlyphPath_ = false;
  }

  Matrix matrix_;
  bool inGlyphPath_ = false;
  bool contourOpen_ = false;
};

}  // namespace

void RenderedText::OutlineRange(const CharacterRange& range, VirtualStrikeOutlinePlayer& recorder, bool withHidden) {
  const DocumentSettings* settings = document_ ? &document_->GetSettings() : nullptr;
  GlyphDrawParams params;
  params.showHidden = withHidden && settings != nullptr && settings->showHiddenCharacters;
  const AutoPtr<PathSelectGroupCharacterStrike> root = CopyRootStrike();
  if (!root) return;
  TextModelIterator text(model_.object, 0);
  AlwaysMatcher always;
  OutlineBridge bridge(recorder);
  root->DrawRange(range, static_cast<MatrixPortFace*>(&bridge), text, &params, always);
  bridge.Finish();
}

}  // namespace TXK

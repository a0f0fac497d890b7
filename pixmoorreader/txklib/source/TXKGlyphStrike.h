// The leaf of the strike tree: one run of positioned glyphs shown in one
// direction, with what drawing, hit-testing and selection need afterwards
// without the composer: the glyph ids and their realized geometry, the
// per-glyph adjustments and resolved styles, the hidden-character glyphs,
// the world-ready origins and offsets, and the cached visual, rendered and
// invalidation bounds.
#pragma once

#include <cstdint>
#include <optional>

#include "TXKFlatRun.h"
#include "TXKGlyphAdjustments.h"
#include "TXKGlyphGeometry.h"
#include "TXKGlyphOutlines.h"
#include "TXKGroupGlyphStrike.h"
#include "TXKShadowStyles.h"
#include "TXKStyleRunCursor.h"
#include "TXKVirtualStrike.h"

namespace TXK {

class GlyphRunBuffer;
struct GlyphRunStyle;
class VirtualPaint;

// Receives glyph outlines: Begin once per run with the run's style, then
// contours of moves, lines, cubic curves and closes.
class PathSink {
public:
  virtual ~PathSink() {}
  virtual void Begin(const GlyphRunStyle& style) = 0;
  virtual void BeginContour() = 0;
  virtual void MoveTo(const Point<Real>& p) = 0;
  virtual void LineTo(const Point<Real>& p) = 0;
  virtual void CurveTo(const Point<Real>& a, const Point<Real>& b, const Point<Real>& c) = 0;
  virtual void ClosePath() = 0;
  virtual void EndContour() = 0;
};

inline constexpr const char* kGlyphStrikeSource = "txklib/source/TXKGlyphStrike";
inline constexpr std::int32_t kGlyphStrikeNoStyleRunLine = 1089;
inline constexpr std::int32_t kGlyphStrikeNoCursorLine = 1103;
inline constexpr std::int32_t kGlyphStrikeNoBoundariesLine = 1302;
// A stored strike whose runs or world-ready arrays do not fit its glyphs.
inline constexpr std::int32_t kGlyphStrikeCountMismatch = 1;

// The four arrays of a realized glyph run, destroyed in reverse order.
struct GlyphGeometryArrays {
  Array<int> glyphs;
  Array<Real> boundaries;
  Array<Point<Real>> origins;
  Array<Matrix> matrices;
};

// What drawing is given: the caller's paint first, then the scale to the
// device, the smallest size drawn as glyphs (text smaller is greeked) and
// the two switches.
struct GlyphDrawParams {
  GlyphDrawParameters paint;
  Real scale = 1;
  std::int32_t minimumSize = 0;
  bool alwaysDrawGlyphs = false;
  bool showHidden = false;
  // The frame's path walker, for glyphs not yet placed on their path.
  const PathTextLayout* pathLayout = nullptr;
  // The drawing mode (1 outlines: filled with the outline flag, else
  // stroked; 2 no stroking; 3 no filling; 4 polygons collected instead)
  // and the outline flag.
  std::int32_t mode = 0;
  bool outline = false;
  // Mode 4: where the underline and strike-through polygons go.
  Array<Array<Point<Real>>>* polygons = nullptr;
};

// The output a strike draws into: runs of glyphs through their font, and
// the filled polygons that stand for greeked text.
class GraphicsPort {
public:
  virtual ~GraphicsPort() {}
  virtual void DrawGlyphs(const VirtualFont& font, const GlyphGeometry& glyphs, StyleRunCursor& cursor,
                          const GlyphDrawParams& params, const Rectangle<Real>& bounds,
                          const Rectangle<Real>& clipRect) = 0;
  virtual void Begin() = 0;
  virtual void SetFillValue(Real value) = 0;
  virtual void NewPath() = 0;
  virtual void MoveTo(const Point<Real>& p) = 0;
  virtual void LineTo(const Point<Real>& p) = 0;
  virtual void ClosePath() = 0;
  virtual void Fill() = 0;
  virtual void End() = 0;
  // Concatenates a matrix to the port's current one; what follows is drawn
  // in that matrix's source coordinates.
  virtual void ConcatMatrix(const Matrix&) {}
  // Underlines and strike-throughs: the line width, stroking the path, and
  // a style's paint for the next fill or stroke, given the rectangle it may
  // have to repaint.
  virtual void SetLineWidth(Real) {}
  virtual void Stroke() {}
  virtual void ApplyPaint(const VirtualPaint*, bool /*stroke*/, const Rectangle<Real>& /*repaint*/) {}
  // Outline drawing (mode 4): fills one path made from points and their
  // types (0 move, 1 line) with the fill rule value given.
  virtual void FillPointsPath(const Array<Point<Real>>& /*points*/, const Array<std::uint8_t>& /*types*/,
                              Real /*fillRule*/) {}
};

// The annotation a glyph strike makes, from the font metrics and style of
// one of its style runs.
void MakeAnnotationOfRun(GlyphStrikeAnnotation& annotation, StyleRunCursor& style, bool averageBottom);

class GlyphStrike : public VirtualStrike, public MGlyphStrike, public MBoxSelectStrike<GlyphPosition> {
public:
  GlyphStrike();
  GlyphStrike(const GlyphStrike& other);
  // The composer's path: glyphs [first, last) of the buffer, placed at the
  // segment origin moved back by xShift and by the first run's baseline
  // shift, then realized.
  GlyphStrike(StrikeCursor parentCursor, const Point<Real>& segmentOrigin, const GlyphRunBuffer& buffer,
              std::int32_t first, std::int32_t last, const FlatRun<ShadowStyles>& shadowStyles,
              const PathTextLayout& pathLayout, const TextModelIterator& cursor, Real selectionAscent,
              Real selectionDescent, Real xShift, bool boundsWanted, bool endsInCR, std::int32_t cursorMode);
  // A composed line reused at a new place: the template's geometry moved by
  // offset, not realized again.
  GlyphStrike(const GlyphStrike& templateStrike, StrikeCursor parentCursor, const TransformInParent& transform,
              const TextModelIterator& cursor, Real selectionAscent, Real selectionDescent, const Point<Real>& offset,
              std::int32_t cursorMode);
  ~GlyphStrike() override;
  // The composer's path again over a strike nobody else holds: every field
  // as the first constructor sets it, the arrays keeping their room.
  void Refill(StrikeCursor parentCursor, const Point<Real>& segmentOrigin, const GlyphRunBuffer& buffer,
              std::int32_t first, std::int32_t last, const FlatRun<ShadowStyles>& shadowStyles,
              const PathTextLayout& pathLayout, const TextModelIterator& cursor, Real selectionAscent,
              Real selectionDescent, Real xShift, bool boundsWanted, bool endsInCR, std::int32_t cursorMode);

  // ---- the strike base's slots
  void PrepareToStream() override;
  void Stream(TXK::Stream& stream) override;
  void AfterStream() override;
  const char* Tag(std::int32_t version) const override { return kGlyphStrikeTag.For(version); }
  bool IsEquivalent(const VirtualStrike& other) const override;
  bool Intersects(Real top, Real bottom, Real left, Real right) const override;
  void AppendBounds(StrikeRectangles& rectangles, std::int32_t kind) const override;
  AutoPtr<VirtualStrike> Clone() const override;
  void Accept(VirtualStrikeOutlinePlayer& player) override { player.VisitGlyph(*this, 2); }

  // ---- the glyph interface
  std::int32_t GlyphCount() const override { return glyphs_.Length(); }
  GlyphPosition GlyphPositionAt(const Point<Real>& point) override { return GlyphPositionAtX(point.x); }
  bool VisitGlyphs(GraphicsPort* output, const GlyphDrawParams* params, TextModelIterator& cursor,
                   const InputOutputMapping* characterMapping, const PathTextLayout* pathLayout,
                   const Rectangle<Real>& clipRect, bool& hasDecorations, std::int32_t glyphOffset) override;
  void VisitGlyphRange(const GlyphRange& range, PathSink* target, TextModelIterator& cursor,
                       const PathTextLayout* pathLayout, bool withHiddenGlyphs) override;
  void GlyphAt(GlyphInfo& out, ConstAutoResource<VirtualFont>& font, std::int32_t index,
               TextModelIterator& cursor) override;
  GlyphOriginValue GlyphValueAt(std::int32_t index) override;
  void Annotation(GlyphStrikeAnnotation& out, TextModelIterator& cursor, bool averageBottom) override {
    MakeAnnotation(out, cursor, averageBottom);
  }
  bool BoxAt(SelectionBox& box, const GlyphPosition& position, TextModelIterator& cursor) override {
    return CaretBox(box, position, cursor);
  }
  void AppendBoxes(SelectionBoxes& boxes, const GlyphPosition& start, const GlyphPosition& end,
                   TextModelIterator& cursor) override {
    AppendSelectionBoxes(boxes, start, end, cursor);
  }

  // ---- geometry, selection and bounds
  const GlyphGeometry& Realize(TextModelIterator& cursor, const PathTextLayout& pathLayout, std::int32_t mappingOffset);
  void BuildHiddenGlyphs(TextModelIterator& cursor, std::int32_t mappingOffset);
  void UpdateBounds(TextModelIterator& cursor, const PathTextLayout& pathLayout);
  void SetStrikeBounds();
  void MoveBy(Real newX, Real newY, Real oldX, Real oldY);
  Point<Real> BaselineOffset() const;
  Real XAtGlyphPosition(const GlyphPosition& position) const;
  GlyphPosition GlyphPositionAtX(Real x) const;
  bool CaretBox(SelectionBox& box, const GlyphPosition& position, TextModelIterator& cursor);
  void AppendSelectionBoxes(SelectionBoxes& boxes, const GlyphPosition& start, const GlyphPosition& end,
                            TextModelIterator& cursor);
  Rectangle<Real> VisualBoundsOfRange(const GlyphRange& range, const PathTextLayout& pathLayout,
                                      TextModelIterator& cursor);
  void MakeAnnotation(GlyphStrikeAnnotation& annotation, TextModelIterator& cursor, bool averageBottom);
  Point<Real> GlyphOrigin(std::int32_t index) const;
  void ResolveShadowStyles();

  // ---- cursors
  StyleRunCursor& GetStyleRunCursor();
  StyleRunCursor& GetStyleRunCursorAt(const TextModelIterator& cursor);
  void CursorForGlyph(StyleRunCursor& out, const TextModelIterator& cursor, std::int32_t index);
  void CursorForGlyphFromCache(StyleRunCursor& out, std::int32_t index);
  Real StrokeWidthForGlyph(const TextModelIterator& cursor, std::int32_t index);

  // ---- members as the glyph-run iterator and tests read them
  FlatRun<GlyphAdjustments>* GlyphAdjustmentsRun() { return &glyphAdjustments_; }
  FlatRun<ShadowStyles>* ShadowStylesRun() { return &shadowStyles_; }
  const FlatRun<ShadowStyles>& ResolvedShadowStylesRun() const { return resolvedShadowStyles_; }
  GlyphGeometry& Glyphs() { return glyphs_; }
  const GlyphGeometry& Glyphs() const { return glyphs_; }
  const GlyphGeometry& HiddenGlyphGeometry() const { return hiddenGlyphGeometry_; }
  Array<HiddenGlyphMark>& HiddenGlyphs() { return hiddenGlyphs_; }
  bool HiddenGlyphsBuilt() const { return hiddenGlyphsBuilt_; }
  bool WorldReadyValid() const { return kwValid_; }
  void SetWorldReadyValid(bool valid) { kwValid_ = valid; }
  Array<Real>& WorldReadyXOrigins() { return kwXOrigins_; }
  Array<Real>& WorldReadyYOrigins() { return kwYOrigins_; }
  Array<Real>& WorldReadyDiacXOffsets() { return kwDiacXOffsets_; }
  Array<Real>& WorldReadyDiacYOffsets() { return kwDiacYOffsets_; }
  Array<Real>& WorldReadyLeftOffsets() { return kwLeftOffsets_; }
  std::int32_t MainDirection() const { return mainDir_; }
  void SetMainDirection(std::int32_t direction) { mainDir_ = direction; }
  bool MainDirectionStale() const { return mainDirStale_; }
  const Rectangle<Real>& VisualBounds() const { return visualBounds_; }
  void SetVisualBounds(const Rectangle<Real>& r) { visualBounds_ = r; }
  bool HasRenderedBounds() const { return hasRenderedBounds_; }
  const Rectangle<Real>& RenderedBounds() const { return renderedBounds_; }
  void SetRenderedBounds(const Rectangle<Real>& r) {
    renderedBounds_ = r;
    hasRenderedBounds_ = true;
  }
  bool HasInvalidation() const { return hasInvalidation_; }
  const Rectangle<Real>& InvalidationBounds() const { return invalidationBounds_; }
  void SetInvalidationBounds(const Rectangle<Real>& r) {
    invalidationBounds_ = r;
    hasInvalidation_ = true;
  }
  Real SelectionAscent() const { return selectionAscent_; }
  Real SelectionDescent() const { return selectionDescent_; }
  void SetSelectionExtent(Real ascent, Real descent) {
    selectionAscent_ = ascent;
    selectionDescent_ = descent;
  }
  bool EndsInCR() const { return endsInCR_; }
  void SetEndsInCR(bool endsInCR) { endsInCR_ = endsInCR; }
  bool BoundsWanted() const { return boundsWanted_; }
  void SetBoundsWanted(bool wanted) { boundsWanted_ = wanted; }
  bool SpecialSelection() const { return specialSelection_; }
  std::int32_t CursorMode() const { return cursorMode_; }

private:
  // The glyphs [first, last) of the strike without the paragraph return.
  void RangeWithoutReturn(std::int32_t& first, std::int32_t& last) const;
  void FillSelectionFlags(SelectionBox& box);
  void CheckStoredCounts() const;
  StyleRunCursor& SeatedCursor(const TextModelIterator& cursor);
  // UpdateBounds given the seated cursor's font when the caller found it.
  void UpdateBoundsWith(TextModelIterator& cursor, const PathTextLayout& pathLayout,
                        std::optional<const VirtualFont*> seatedFont);
  void FillFromBuffer(const Point<Real>& segmentOrigin, const GlyphRunBuffer& buffer, std::int32_t first,
                      std::int32_t last, const PathTextLayout& pathLayout, const TextModelIterator& cursor,
                      Real xShift);

  GlyphGeometry glyphs_;
  GlyphGeometry hiddenGlyphGeometry_;
  bool kwValid_ = false;
  Array<Real> kwXOrigins_;
  Array<Real> kwYOrigins_;
  Array<Real> kwDiacXOffsets_;
  Array<Real> kwDiacYOffsets_;
  Array<Real> kwLeftOffsets_;
  std::int32_t mainDir_ = 0;
  FlatRun<GlyphAdjustments> glyphAdjustments_;
  Array<HiddenGlyphMark> hiddenGlyphs_;
  FlatRun<ShadowStyles> shadowStyles_;
  FlatRun<ShadowStyles> resolvedShadowStyles_;
  Rectangle<Real> invalidationBounds_{};
  bool hasInvalidation_ = false;
  Rectangle<Real> visualBounds_{};
  Rectangle<Real> renderedBounds_{};
  bool hasRenderedBounds_ = false;
  Real selectionAscent_ = 0;
  Real selectionDescent_ = 0;
  bool endsInCR_ = false;
  bool boundsWanted_ = false;
  bool specialSelection_ = false;
  StyleRunCursor styleRunCursor_;
  bool hiddenGlyphsBuilt_ = false;
  const InputOutputMapping* characterMapping_ = nullptr;  // borrowed, only while drawing
  bool mainDirStale_ = false;
  std::int32_t cursorMode_ = 0;
  // While a realization or a drawing runs nothing edits the model, so the
  // cursor seated at one text position serves every seating there (with
  // the style and font values it has read); the seat is forgotten when the
  // outermost of them returns.
  class SeatScope;
  std::int32_t seatScopes_ = 0;
  const TextModel* seatModel_ = nullptr;
  std::int32_t seatPosition_ = -1;
};

}  // namespace TXK

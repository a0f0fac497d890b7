// The realized layout of one glyph strike: glyph ids, the boundaries along
// the line, the pen position of every glyph and, when glyphs are turned or
// set on a path, one matrix per glyph. The layouts read the run's style
// through a style-run cursor; they are templates over it, so the cursor
// type only needs the accessors named below.
//
// Cursor accessors used: GetOrientation() (the direction override),
// GetCharacterRotation(), GetFont() (a font handle with Get()),
// GetFontMetrics() (a FontGroupInfo), GetGlyphRotation(out),
// GetBaselineShift(), GetParagraphDirection(), UseFractionalWidths() (the
// fractional-positions query) and GetModelStateFlag(); and beside the
// cursor ComposerEngineOf(cursor) and ScaleXOf(cursor) (the x scale of the
// cursor's scale matrix, negative when mirrored).
#pragma once

#include <limits>

#include "TXKArray.h"
#include "TXKFlatRun.h"
#include "TXKGlyphAdjustments.h"
#include "TXKGlyphRunFontRecord.h"
#include "TXKMatrix.h"
#include "TXKPathTextLayout.h"
#include "TXKRectangles.h"
#include "TXKStyleRunCursor.h"
#include "TXKTypes.h"
#include "TXKVirtualFont.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace TXK {

// The paragraph's composer engine at the cursor.
inline std::int32_t ComposerEngineOf(StyleRunCursor& cursor) {
  TextModelIterator at = cursor.GetIterator();
  return StyleRunCursor::GetComposerEngine(at);
}
// The x scale of the cursor's scale matrix: the run's horizontal scale (at
// least 0.1), negative for the mirrored hidden glyphs of a right-to-left
// paragraph, as the cursor's glyph matrix has it.
inline Real ScaleXOf(StyleRunCursor& cursor) {
  const Real x = std::max(cursor.GetScale(false)[0], 0.1f);
  return cursor.IsHiddenGlyph() && cursor.GetParagraphDirection() == 1 ? -x : x;
}
inline Matrix GlyphRotationOf(StyleRunCursor& cursor) {
  Matrix m;
  cursor.GetGlyphRotation(m);
  return m;
}

// The font metrics record's getters as the geometry reads them (scaled):
// the first box is the em box, the second the ideographic character face
// box, the first extent the em box's height, the em size the scaled size.
inline FontGroupInfo::Box MetricsFirstBox(const FontGroupInfo& m) { return m.BoxA(); }
inline FontGroupInfo::Box MetricsSecondBox(const FontGroupInfo& m) { return m.BoxC(); }
inline Real MetricsFirstExtent(const FontGroupInfo& m) {
  const FontGroupInfo::Box box = m.BoxA();
  return box[1] - box[0];
}
inline std::array<Real, 2> MetricsEmSize(const FontGroupInfo& m) { return m.ScaledSize(); }

// Nearest whole number, halves away from zero.
inline Real RoundHalfAway(Real v) { return static_cast<Real>(std::round(static_cast<double>(v))); }

inline Real& AlongLine(Point<Real>& p, std::int32_t direction) { return direction == 0 ? p.x : p.y; }
inline Real AlongLine(const Point<Real>& p, std::int32_t direction) { return direction == 0 ? p.x : p.y; }
inline Real& AcrossLine(Point<Real>& p, std::int32_t direction) { return direction == 0 ? p.y : p.x; }

// Each advance along the line becomes a whole number; later origins follow.
void RoundAdvancesAlongLine(Array<Point<Real>>& origins, std::int32_t direction);
// Each origin's coordinate across the line becomes a whole number.
void RoundCrossCoordinates(Array<Point<Real>>& origins, std::int32_t direction);

// The point about which a single glyph turns.
Point<Real> GlyphCenter(std::int32_t direction, const Point<Real>& advance, const FontGroupInfo& metrics);

// Builds the glyph's effect matrix for a path point with tangent angle
// `angle` (degrees); `point` is the path point effect 4 measures from.
void ApplyPathEffect(Matrix& matrix, const Point<Real>& origin, Real angle, const Point<Real>& point,
                     const FontGroupInfo& metrics, const PathTextLayout& pathLayout, bool flipped);

// A hidden-character glyph: the visible glyph it stands beside and the
// character that shows it.
struct HiddenGlyphMark {
  std::int32_t glyphIndex = 0;
  unsigned short character = 0;
};

class GlyphGeometry : public Array<int> {
public:
  GlyphGeometry() : Array<int>(0, 32), Boundaries(0, 32), Origins(0, 32), Matrices(0, 32) {}
  // The ids [first, end) of another glyph-id array.
  GlyphGeometry(const Array<int>& ids, std::int32_t first, std::int32_t end);
  GlyphGeometry(const GlyphGeometry&) = default;
  GlyphGeometry& operator=(const GlyphGeometry&) = default;

  std::int32_t GlyphCount() const { return Length(); }
  GlyphGeometry CopyRange(std::int32_t first, std::int32_t end) const;
  void Offset(const Point<Real>& delta);
  bool IsOnPath() const { return OnPath; }

  // Origins, boundaries and offsets from the world-ready composer's arrays.
  template <class Cursor>
  void LayoutFromWorldReady(const Point<Real>& start, const Array<Real>& kwXOrigins, const Array<Real>& kwYOrigins,
                            const Array<Real>& kwDiacXOffsets, const Array<Real>& kwDiacYOffsets,
                            const Array<Real>& kwLeftOffsets, Cursor& cursor);
  // Origins from the font's pen positions, then the adjustment walk.
  template <class Cursor>
  void LayoutFromFont(const Point<Real>& start, const FlatRun<GlyphAdjustments>& adjustments, Cursor& cursor,
                      bool endsInCR);
  // The adjustment walk over laid-out origins (the second half of
  // LayoutFromFont): fills Boundaries.
  template <class Cursor>
  void WalkAdjustments(const Point<Real>& start, const FlatRun<GlyphAdjustments>& adjustments, Cursor& cursor);
  // The walk itself, with the cursor's orientation, metrics and character
  // rotation read.
  void WalkAdjustmentsAlong(const Point<Real>& start, const FlatRun<GlyphAdjustments>& adjustments,
                            std::int32_t direction, const FontGroupInfo& metrics, Real rotation);
  template <class Cursor>
  static bool BuildRotationMatrices(const Array<Real>& leftOffsets, const Array<Point<Real>>& origins,
                                    Array<Matrix>& matrices, Cursor& cursor);
  template <class Cursor>
  void LayoutHiddenGlyphs(const Point<Real>& baselineOffset, const Array<HiddenGlyphMark>& hiddenGlyphs,
                          const GlyphGeometry& visible, Cursor& cursor);
  template <class Cursor>
  void InkBounds(Rectangle<Real>& inkBox, Rectangle<Real>& cellBox, std::int32_t index, Cursor& cursor,
                 Real strokeWidth, const Matrix& transform, FontEngineHandle& fontInstance) const;
  // What InkBounds reads from a cursor, read once for every glyph of a run.
  struct InkStyle {
    const VirtualFont* font = nullptr;
    std::array<Real, 2> em{};
    std::int32_t orientation = 0;
    Real xScale = 1;
  };
  template <class Cursor>
  static InkStyle InkStyleOf(Cursor& cursor);
  void InkBoundsWith(Rectangle<Real>& inkBox, Rectangle<Real>& cellBox, std::int32_t index, const InkStyle& style,
                     Real strokeWidth, const Matrix& transform, FontEngineHandle& fontInstance) const;
  // The same with the glyph's outline box already read from the font.
  void InkBoundsOfBox(Rectangle<Real>& inkBox, Rectangle<Real>& cellBox, std::int32_t index, const FontBox& box,
                      const InkStyle& style, Real strokeWidth, const Matrix& transform) const;
  // The ink box alone, for a caller that has no use for the cell.
  void InkBoundsOfBox(Rectangle<Real>& inkBox, std::int32_t index, const FontBox& box, const InkStyle& style,
                      Real strokeWidth, const Matrix& transform) const;

  template <class Cursor>
  void PlaceOnPath(const PathTextLayout& pathLayout, Cursor& cursor);
  template <class Cursor>
  std::int32_t PlaceOnVerticalLinePath(const PathTextLayout& pathLayout, Cursor& cursor);

  Array<Real> Boundaries;
  Array<Point<Real>> Origins;
  Array<Matrix> Matrices;
  bool OnPath = false;
};

// The font's pen positions for the whole glyph range (its layout operation,
// slot 31). A cursor type that is not the engine's own supplies an overload
// found beside it.
template <class Cursor>
void LayoutOriginsThroughFont(Cursor& cursor, const VirtualFont& font, const Array<int>& glyphs,
                              Array<Point<Real>>& origins, const Point<Real>& start, bool endsInCR) {
  bool flag = endsInCR;
  font.PositionGlyphsRounded(origins, glyphs, 0, glyphs.Length(), start, static_cast<StyleRunCursor&>(cursor), &flag);
}

// ---- templates --------------------------------------------------------------------

template <class Cursor>
void GlyphGeometry::LayoutFromWorldReady(const Point<Real>& start, const Array<Real>& kwXOrigins,
                                         const Array<Real>& kwYOrigins, const Array<Real>& kwDiacXOffsets,
                                         const Array<Real>& kwDiacYOffsets, const Array<Real>& kwLeftOffsets,
                                         Cursor& cursor) {
  Origins.RemoveAll();
  // The composer lays every line out along x: only a vertical run (1 or 2)
  // takes its advances down the line.
  const std::int32_t orientation = cursor.GetOrientation();
  const bool vertical = orientation == 1 || orientation == 2;
  const std::int32_t d = vertical ? orientation : 0;
  const Array<Real>& X = vertical ? kwYOrigins : kwXOrigins;
  const Array<Real>& Y = vertical ? kwXOrigins : kwYOrigins;
  // The start is the strike's place in its line, which runs along x: a
  // vertical run's layout has its frame's quarter turn, so it goes down.
  Point<Real> base = vertical ? Point<Real>{-start.y, start.x} : start;
  if (d == 2) base.x -= MetricsFirstExtent(cursor.GetFontMetrics()) * 0.5f;
  const std::int32_t count = std::min(X.Length(), Y.Length());
  for (std::int32_t i = 0; i < count; ++i) Origins.Append(Point<Real>{X[i] - X[0] + base.x, Y[i] - Y[0] + base.y});
  if (!cursor.UseFractionalWidths()) RoundAdvancesAlongLine(Origins, d);
  if (!cursor.GetModelStateFlag()) RoundCrossCoordinates(Origins, d);
  Boundaries.RemoveAll();
  for (std::int32_t i = 0; i < Origins.Length(); ++i)
    Boundaries.Append(AlongLine(Origins[i], d) - AlongLine(Origins[0], d));
  const bool rotated = BuildRotationMatrices(kwLeftOffsets, Origins, Matrices, cursor);
  const std::int32_t glyphs = Origins.Length() - 1;
  for (std::int32_t i = 0; i < glyphs; ++i) {
    Point<Real>& o = Origins[i];
    if (!rotated && i < kwLeftOffsets.Length()) AlongLine(o, d) += kwLeftOffsets[i];
    const Real dx = i < kwDiacXOffsets.Length() ? kwDiacXOffsets[i] : 0;
    const Real dy = i < kwDiacYOffsets.Length() ? kwDiacYOffsets[i] : 0;
    if (d == 0) {
      o.x += dx;
      o.y += dy;
    } else {
      o.x -= dy;
      o.y += dx;
    }
  }
}

// LayoutFromFont with the cursor's font already found (none: the walk
// alone).
template <class Cursor>
void LayoutThroughFont(GlyphGeometry& geometry, const VirtualFont* font, const Point<Real>& start,
                       const FlatRun<GlyphAdjustments>& adjustments, Cursor& cursor, bool endsInCR) {
  // Emptied, not freed: a refilled strike places into the room it had.
  geometry.Origins.Resize(0);
  if (font) LayoutOriginsThroughFont(cursor, *font, geometry, geometry.Origins, start, endsInCR);
  geometry.WalkAdjustments(start, adjustments, cursor);
}

template <class Cursor>
void GlyphGeometry::LayoutFromFont(const Point<Real>& start, const FlatRun<GlyphAdjustments>& adjustments,
                                   Cursor& cursor, bool endsInCR) {
  LayoutThroughFont(*this, cursor.GetFont().Get(), start, adjustments, cursor, endsInCR);
}

template <class Cursor>
void GlyphGeometry::WalkAdjustments(const Point<Real>& start, const FlatRun<GlyphAdjustments>& adjustments,
                                    Cursor& cursor) {
  const std::int32_t d = cursor.GetOrientation();
  const FontGroupInfo& metrics = cursor.GetFontMetrics();
  WalkAdjustmentsAlong(start, adjustments, d, metrics, cursor.GetCharacterRotation());
}

template <class Cursor>
bool GlyphGeometry::BuildRotationMatrices(const Array<Real>& leftOffsets, const Array<Point<Real>>& origins,
                                          Array<Matrix>& matrices, Cursor& cursor) {
  const Real R = cursor.GetCharacterRotation();
  if (R >= -kRealTolerance && R <= kRealTolerance) return false;
  const std::int32_t d = cursor.GetOrientation();
  const FontGroupInfo& metrics = cursor.GetFontMetrics();
  for (std::int32_t i = 1; i < origins.Length(); ++i) {
    const Real left = i - 1 < leftOffsets.Length() ? leftOffsets[i - 1] : 0;
    Matrix m;
    if (d == 0) {
      const Real a = origins[i].x - origins[i - 1].x;
      const Real l = a - left;
      const Point<Real> centre{l / 2, MetricsSecondBox(metrics)[0] / 2};
      m.Rotate(-R);
      const Point<Real> turned = m.TransformPoint(centre);
      m.Translate(centre.x - turned.x, centre.y - turned.y);
      m.Translate(left / 2, 0);
    } else {
      m.Rotate(90);
    }
    matrices.Append(m);
  }
  return d == 0;
}

template <class Cursor>
void GlyphGeometry::LayoutHiddenGlyphs(const Point<Real>& baselineOffset, const Array<HiddenGlyphMark>& hiddenGlyphs,
                                       const GlyphGeometry& visible, Cursor& cursor) {
  RemoveAll();
  Boundaries.RemoveAll();
  Origins.RemoveAll();
  Matrices.RemoveAll();
  const VirtualFont* font = cursor.GetFont().Get();
  if (!font) return;
  const std::int32_t d = cursor.GetOrientation();
  const std::array<Real, 2> em = MetricsEmSize(cursor.GetFontMetrics());
  const bool rightToLeft = cursor.GetParagraphDirection() == 1;
  const bool worldReady = ComposerEngineOf(cursor) == 1;
  FontEngineHandle instance;
  std::int32_t lastVisible = -1;
  for (std::int32_t h = 0; h < hiddenGlyphs.Length(); ++h) {
    const std::int32_t g = hiddenGlyphs[h].glyphIndex;
    if (g < 0 || g + 1 >= visible.Origins.Length()) continue;
    std::int32_t glyph = 0;
    if (!font->GetGlyphForCharacter(glyph, hiddenGlyphs[h].character, d, 1000)) continue;
    Append(glyph);
    Point<Real> advance;
    FontBox box;
    font->GetGlyphExtent(glyph, advance, box, d, em[0], em[1], instance);
    const Point<Real>& cellStart = visible.Origins[g];
    const Point<Real>& cellEnd = visible.Origins[g + 1];
    Point<Real> o;
    if (d != 0 || !worldReady) {
      const Real cellWidth = cellEnd.x - cellStart.x;
      const Real cellHeight = cellEnd.y - cellStart.y;
      const Real width = std::min(advance.x, cellWidth);
      const Real height = std::min(advance.y, cellHeight);
      o.x = cellStart.x + (cellWidth - width) / 2;
      o.y = cellStart.y + (cellHeight - height) / 2;
    } else {
      const Real boundary = g < visible.Boundaries.Length() ? visible.Boundaries[g] : 0;
      const Real next = g + 1 < visible.Boundaries.Length() ? visible.Boundaries[g + 1] : boundary;
      const Real cellWidth = next - boundary;
      o.x = baselineOffset.x + boundary;
      o.y = cellStart.y;
      const Real excess = advance.x - cellWidth;
      if (excess <= kRealTolerance)
        o.x += (cellWidth - advance.x) / 2;
      else if (rightToLeft)
        o.x -= excess;
    }
    if (rightToLeft) o.x += box.right;
    Origins.Append(o);
    lastVisible = g;
  }
  if (lastVisible >= 0) Origins.Append(visible.Origins[lastVisible + 1]);
}

// InkStyleOf with the cursor's font already found.
template <class Cursor>
GlyphGeometry::InkStyle InkStyleWithFont(Cursor& cursor, const VirtualFont* font) {
  GlyphGeometry::InkStyle style;
  style.font = font;
  if (!style.font) return style;
  style.em = MetricsEmSize(cursor.GetFontMetrics());
  style.orientation = cursor.GetOrientation();
  style.xScale = ScaleXOf(cursor);
  return style;
}

template <class Cursor>
GlyphGeometry::InkStyle GlyphGeometry::InkStyleOf(Cursor& cursor) {
  return InkStyleWithFont(cursor, cursor.GetFont().Get());
}

template <class Cursor>
void GlyphGeometry::InkBounds(Rectangle<Real>& inkBox, Rectangle<Real>& cellBox, std::int32_t index, Cursor& cursor,
                              Real strokeWidth, const Matrix& transform, FontEngineHandle& fontInstance) const {
  if (index < 0 || index >= Length() || index >= Origins.Length()) return;
  InkBoundsWith(inkBox, cellBox, index, InkStyleOf(cursor), strokeWidth, transform, fontInstance);
}

inline void GlyphGeometry::InkBoundsWith(Rectangle<Real>& inkBox, Rectangle<Real>& cellBox, std::int32_t index,
                                         const InkStyle& style, Real strokeWidth, const Matrix& transform,
                                         FontEngineHandle& fontInstance) const {
  if (index < 0 || index >= Length() || index >= Origins.Length()) return;
  if (!style.font) return;
  Point<Real> advance;
  FontBox box;
  style.font->GetGlyphExtent((*this)[index], advance, box, style.orientation, style.em[0], style.em[1], fontInstance);
  InkBoundsOfBox(inkBox, cellBox, index, box, style, strokeWidth, transform);
}

namespace glyphgeometry_detail {

// The ink box (the outline box grown by the stroke) of glyph index and, when
// cellBox is given, its outline box, mapped through its matrix and the
// transform and moved to its origin, united into the boxes.
inline void UniteGlyphBoxes(const GlyphGeometry& g, Rectangle<Real>& inkBox, Rectangle<Real>* cellBox,
                            std::int32_t index, const FontBox& box, const GlyphGeometry::InkStyle& style,
                            Real strokeWidth, const Matrix& transform) {
  if (index < 0 || index >= g.Length() || index >= g.Origins.Length()) return;
  const Rectangle<Real> ink{box.top - strokeWidth, box.bottom + strokeWidth, box.left - strokeWidth,
                            box.right + strokeWidth};
  Matrix m = transform;
  if (g.Matrices.Length() > index) {
    m = g.Matrices[index];
    m.PostConcat(transform);
  }
  Point<Real> origin = g.Origins[index];
  if (style.xScale < -kRealTolerance) origin.x += style.xScale;
  const auto moved = [&origin](Rectangle<Real> r) {
    r.top += origin.y;
    r.bottom += origin.y;
    r.left += origin.x;
    r.right += origin.x;
    return r;
  };
  UniteRectangle(inkBox, moved(MappedBounds(m, ink)));
  if (cellBox) UniteRectangle(*cellBox, moved(MappedBounds(m, box)));
}

}  // namespace glyphgeometry_detail

inline void GlyphGeometry::InkBoundsOfBox(Rectangle<Real>& inkBox, Rectangle<Real>& cellBox, std::int32_t index,
                                          const FontBox& box, const InkStyle& style, Real strokeWidth,
                                          const Matrix& transform) const {
  glyphgeometry_detail::UniteGlyphBoxes(*this, inkBox, &cellBox, index, box, style, strokeWidth, transform);
}

inline void GlyphGeometry::InkBoundsOfBox(Rectangle<Real>& inkBox, std::int32_t index, const FontBox& box,
                                          const InkStyle& style, Real strokeWidth, const Matrix& transform) const {
  glyphgeometry_detail::UniteGlyphBoxes(*this, inkBox, nullptr, index, box, style, strokeWidth, transform);
}

template <class Cursor>
void GlyphGeometry::PlaceOnPath(const PathTextLayout& pathLayout, Cursor& cursor) {
  if (OnPath) return;
  OnPath = true;
  if (Length() == 0 || Origins.Length() == 0) return;
  const std::int32_t d = cursor.GetOrientation();
  if (pathLayout.LineOrientation() != 0 && d == 0) {
    PlaceOnVerticalLinePath(pathLayout, cursor);
    return;
  }
  const VirtualFont* font = cursor.GetFont().Get();
  const FontGroupInfo& metrics = cursor.GetFontMetrics();
  const std::array<Real, 2> em = MetricsEmSize(metrics);
  const PathTypeData* data = pathLayout.GetPathTypeData();
  const std::int32_t effect = data ? data->effect : 0;
  const bool flipped = data && data->flip;
  const Matrix unturn = Matrix::MakeRotation(-cursor.GetCharacterRotation());
  FontEngineHandle instance;
  for (std::int32_t i = 0; i < Origins.Length(); ++i) {
    const bool glyph = i < Length();
    if (glyph && i == Matrices.Length()) Matrices.Append(GlyphRotationOf(cursor));
    Point<Real>& origin = Origins[i];
    if (!glyph) {
      origin = pathLayout.PointAt(AlongLine(origin, d));
      continue;
    }
    Point<Real> advance;
    FontBox box;
    if (font) font->GetGlyphExtent((*this)[i], advance, box, d, em[0], em[1], instance);
    const Point<Real> c = GlyphCenter(d, advance, metrics);
    const Point<Real> turnedCentre = unturn.TransformPoint(c);
    const Real distance = AlongLine(origin, d) + AlongLine(turnedCentre, d);
    Real cross = d == 0 ? origin.y + turnedCentre.y : origin.x + turnedCentre.x;
    if (d != 0) cross = -cross;
    Real angle = 0, parameter = 0;
    Point<Real> P;
    pathLayout.PointAt(distance, &angle, &P, &parameter);
    if (!(cross >= -kRealTolerance && cross <= kRealTolerance)) {
      Point<Real> shift{0, cross};
      if (effect != 1 && effect != 3) shift = Matrix::MakeRotation(angle).TransformPoint(shift);
      P.x += shift.x;
      P.y += shift.y;
    }
    Matrix E;
    ApplyPathEffect(E, origin, angle, P, metrics, pathLayout, flipped);
    const Point<Real> back = E.TransformPoint({-c.x, -c.y});
    origin = {P.x + back.x, P.y + back.y};
    Matrices[i].PostConcat(E);
  }
}

template <class Cursor>
std::int32_t GlyphGeometry::PlaceOnVerticalLinePath(const PathTextLayout& pathLayout, Cursor& cursor) {
  const std::int32_t count = Origins.Length();
  if (count <= 1) return count - 1;
  const FontGroupInfo& metrics = cursor.GetFontMetrics();
  const Real halfEm = MetricsEmSize(metrics)[0] / 2;
  const Real shift = cursor.GetBaselineShift();
  Real parameter = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    Point<Real>& origin = Origins[i];
    const Real distance = origin.y;
    const Real oldX = origin.x;
    Real angle = 0;
    Point<Real> P;
    pathLayout.PointAt(distance, &angle, &P, &parameter);
    const bool glyph = i < Length();
    if (glyph && i == Matrices.Length()) Matrices.Append(GlyphRotationOf(cursor));
    origin = P;
    const Real working = angle - 90;
    if (glyph) {
      const Point<Real> effectPoint = pathLayout.PointAt(distance + halfEm);
      ApplyPathEffect(Matrices[i], origin, working, effectPoint, metrics, pathLayout, false);
    }
    const Point<Real> across = Matrix::MakeRotation(working).TransformPoint({oldX, 0});
    origin.x += across.x;
    origin.y += across.y;
    if (!(shift >= -kRealTolerance && shift <= kRealTolerance)) {
      Matrix m = Matrix::MakeRotation(working);
      m.Translate(-shift, 0);
      origin.x += m.tx;
      origin.y += m.ty;
    }
  }
  return count - 1;
}

}  // namespace TXK

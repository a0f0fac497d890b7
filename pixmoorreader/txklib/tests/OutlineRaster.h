// The played outlines of composed text, collected and rasterised by
// FreeType's own anti-aliasing renderer, for the tests that compare them
// with outside renderings.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "TXKMatrix.h"
#include "TXKVirtualStrike.h"

namespace txktest {

using TXK::Point;
using TXK::Real;

// Collects the played paths in points: moves, lines and cubic curves,
// through the last matrix given.
class PathRecorder : public TXK::VirtualStrikeOutlinePlayer {
public:
  struct Element {
    char op;
    std::vector<Point<Real>> points;
  };
  std::vector<Element> elements;
  int styles = 0;

  void SetStyle(const TXK::OutlinePaintRecord&) override { ++styles; }
  void MoveTo(const Point<Real>& p) override { elements.push_back({'M', {Map(p)}}); }
  void LineTo(const Point<Real>& p) override { elements.push_back({'L', {Map(p)}}); }
  void CurveTo(const Point<Real>& a, const Point<Real>& b, const Point<Real>& c) override {
    elements.push_back({'C', {Map(a), Map(b), Map(c)}});
  }
  void SetMatrix(const TXK::Matrix& m) override { matrix_ = m; }
  void VisitGlyph(TXK::VirtualStrike&, std::int32_t) override {}
  void VisitSegment(TXK::VirtualStrike&, std::int32_t) override {}
  void VisitLine(TXK::VirtualStrike&, std::int32_t) override {}
  void VisitFrame(TXK::VirtualStrike&, std::int32_t) override {}
  void VisitRowColumn(TXK::VirtualStrike&, std::int32_t) override {}
  void VisitGroup(TXK::VirtualStrike&, std::int32_t) override {}

private:
  Point<Real> Map(const Point<Real>& p) const { return matrix_.TransformPoint(p); }
  TXK::Matrix matrix_;
};

// An 8-bit coverage canvas over a rectangle of the text's space (points, y
// down), at a number of pixels per point; outlines are drawn by FreeType's
// own anti-aliasing renderer.
class Canvas {
public:
  Canvas(FT_Library library, double left, double top, int width, int height, double scale)
      : library_(library),
        left_(left),
        top_(top),
        width_(width),
        height_(height),
        scale_(scale),
        pixels_(std::size_t(width) * height, 0) {}

  // 26.6 outline coordinates of a text-space point (the outline's y is up).
  FT_Vector At(double x, double y) const {
    return FT_Vector{FT_Pos(std::lround((x - left_) * scale_ * 64)),
                     FT_Pos(std::lround((height_ - (y - top_) * scale_) * 64))};
  }
  // In columns of at most 1024 pixels: the renderer's cell pool overflows on
  // a row of a long line drawn whole, and that row stays blank.
  void Draw(FT_Outline& outline) {
    constexpr int kColumn = 1024;
    for (int x = 0; x < width_; x += kColumn) {
      FT_Bitmap bitmap{};
      bitmap.rows = unsigned(height_);
      bitmap.width = unsigned(std::min(kColumn, width_ - x));
      bitmap.pitch = width_;
      bitmap.buffer = pixels_.data() + x;
      bitmap.num_grays = 256;
      bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
      FT_Outline_Translate(&outline, -FT_Pos(x) * 64, 0);
      FT_Outline_Get_Bitmap(library_, &outline, &bitmap);
      FT_Outline_Translate(&outline, FT_Pos(x) * 64, 0);
    }
  }
  const std::vector<unsigned char>& Pixels() const { return pixels_; }

private:
  FT_Library library_;
  double left_, top_;
  int width_, height_;
  double scale_;
  std::vector<unsigned char> pixels_;
};

// An outline of points, tags and contour ends, built up and handed to the
// renderer as one.
struct OutlineBuilder {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> contours;
  void Add(const FT_Vector& v, char tag) {
    points.push_back(v);
    tags.push_back(tag);
  }
  void EndContour() {
    if (!points.empty() && (contours.empty() || contours.back() != short(points.size() - 1)))
      contours.push_back(short(points.size() - 1));
  }
  FT_Outline View() {
    FT_Outline o{};
    o.n_points = short(points.size());
    o.n_contours = short(contours.size());
    o.points = points.data();
    o.tags = tags.data();
    o.contours = contours.data();
    return o;
  }
};

// The played paths drawn on a canvas as one outline; a move starts a new
// contour and a curve's last point lies on it. An outline counts its points
// in a short: a long line is drawn as several outlines, each ended at a move.
inline void DrawPlayed(Canvas& canvas, const PathRecorder& played) {
  OutlineBuilder path;
  for (const PathRecorder::Element& e : played.elements) {
    if (e.op == 'M') path.EndContour();
    if (e.op == 'M' && path.points.size() > 30000) {
      FT_Outline part = path.View();
      canvas.Draw(part);
      path = OutlineBuilder();
    }
    const char tag = e.op == 'C' ? FT_CURVE_TAG_CUBIC : FT_CURVE_TAG_ON;
    for (std::size_t k = 0; k < e.points.size(); ++k)
      path.Add(canvas.At(e.points[k].x, e.points[k].y), k + 1 == e.points.size() ? char(FT_CURVE_TAG_ON) : tag);
  }
  path.EndContour();
  FT_Outline outline = path.View();
  canvas.Draw(outline);
}

}  // namespace txktest

/*
 * Turns glyph outlines into edge depths per horizontal band, and works out from two such profiles
 * the distance that kerning wants between the glyphs. An outline is replayed through a sink into
 * the band raster, which keeps the outermost x of each row; the finished rows become bands counted
 * upward, whose depths can then be smoothed. Both distance methods first limit the slopes of
 * profiles whose ink misses the middle of the x-height, then end in the same calibrated
 * measurement. Depths, bearings and distances are in 1/10000 em, scales and weights in 16.16.
 * Shifting, scaling and limiting work on copies, so the profiles and calibration passed in stay
 * unchanged.
 */
#include "TXKZVBProfile.h"

#include "TXKGlyphOutlines.h"
#include "TXKZVBFont.h"

#include "kuxglue/KuxFloat.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace TXK {

namespace {

// Saturates instead of wrapping, so an extreme coordinate or distance stays at the end of the
// range and keeps its sign.
std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// a / b rounded half away from zero (b > 0).
std::int64_t RoundDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b); }

std::int64_t Abs64(std::int64_t v) { return v < 0 ? -v : v; }

std::int32_t ClampBand(std::int32_t b) { return std::clamp(b, 0, kZVBBandCount - 1); }

// The rasterizer's float conversions run under the engine's control word.
struct RasterFloatScope {
  Kux_T_NMT::FloatControlScope scope{4, true, false};
};

// Replays a placed glyph's outline into the band raster.
struct RasterSink {
  ZVBBandRaster& raster;
  // The engine's points are single floats in ems: scaled, x is taken to
  // 1/1024 of a unit first, so an edge on a whole unit stays on it.
  static std::int32_t X(Real x) { return ZVBFixed(std::round(double(x) * 1000.0 * 1024.0) / 1024.0); }
  // The two axes differ in scale: x is in 1/1000 em and y in 1/100 em, so that one raster row is
  // one band high. A point at (0.5, 0.25) em lands at x 500 in row 25.
  static std::int32_t Y(Real y) { return ZVBFixed(double(y) * 100.0); }
  void BeginContour() {}
  void EndContour() {}
  void MoveTo(Point<Real> p) { raster.MoveTo(X(p.x), Y(p.y)); }
  void LineTo(Point<Real> p) { raster.LineTo(X(p.x), Y(p.y)); }
  void CurveTo(Point<Real> a, Point<Real> b, Point<Real> c) {
    raster.CurveTo(X(a.x), Y(a.y), X(b.x), Y(b.y), X(c.x), Y(c.y));
  }
  void ClosePath() { raster.Close(); }
};

// The vertical extent of a placed outline, curves sampled.
struct BoundsSink {
  // Both are in 1/1000 em and mean something only once any is set. With y growing downward, top is
  // the smallest value.
  double top = 0, bottom = 0;
  bool any = false;
  // The start point of the next curve, which CurveTo isn't given.
  Point<Real> last{};
  void Add(Point<Real> p) {
    const double y = double(p.y) * 1000.0;
    if (!any || y < top) top = y;
    if (!any || y > bottom) bottom = y;
    any = true;
  }
  void BeginContour() {}
  void EndContour() {}
  void MoveTo(Point<Real> p) {
    Add(p);
    last = p;
  }
  void LineTo(Point<Real> p) {
    Add(p);
    last = p;
  }
  // The start point was already added, so sampling begins at t = 1/16. Control points aren't added
  // because the curve needn't reach them: with ends at 0 and both controls at 1, the highest
  // sample is 0.75.
  void CurveTo(Point<Real> a, Point<Real> b, Point<Real> c) {
    for (int k = 1; k <= 16; ++k) {
      const double t = k / 16.0, u = 1 - t;
      const double y = u * u * u * last.y + 3 * u * u * t * a.y + 3 * u * t * t * b.y + t * t * t * c.y;
      Add(Point<Real>{0, Real(y)});
    }
    last = c;
  }
  // The closing line joins two points already counted, so it can't widen the extent.
  void ClosePath() {}
};

// Draws the glyph as a one-glyph text at (0, place), y flipped, into sink.
template <class Sink>
void DrawPlacedGlyph(const TXKZVBFontInfoObj& fontInfo, std::int32_t glyph, Real place, Sink& sink) {
  FontEngineHandle dict;
  fontInfo.GetFontDictionary(dict);
  // Nothing reaches the sink without a dictionary, which the callers then see as an empty raster
  // or as no bounds.
  if (dict.IsEmpty()) return;
  GlyphRunDescription description;
  description.transform = Matrix(1, 0, 0, -1, 0, 0);
  const YWRealGlyphPoint point{glyph, 0, place};
  description.points = &point;
  description.count = 1;
  Kux_T_NMT::KuxContainerRef text(NewEngineText(dict, description, &point, 1.0f), true);
  ReplayTextOutlines(text.Get(), 1.0f, sink);
}

}  // namespace

// The product is formed in 64 bits, rounded half away from zero and saturated. For 1.5 * 0.5,
// 98304 * 32768 / 65536 gives 49152, which is 0.75.
std::int32_t ZVBMul(std::int32_t a, std::int32_t b) {
  const std::int64_t p = std::int64_t(a) * b;
  return Clamp32(RoundDiv(p, kZVBOne));
}

// Division by zero saturates by the sign of a, with 0 / 0 giving INT32_MAX. A negative divisor
// passes its sign to the numerator because RoundDiv needs b > 0.
std::int32_t ZVBDiv(std::int32_t a, std::int32_t b) {
  if (b == 0) return a >= 0 ? INT32_MAX : INT32_MIN;
  std::int64_t n = std::int64_t(a) * kZVBOne;
  std::int64_t d = b;
  if (d < 0) {
    n = -n;
    d = -d;
  }
  return Clamp32(RoundDiv(n, d));
}

// Rounds half away from zero. The limits are compared as doubles before the cast, since converting
// a double outside the int32 range is undefined.
std::int32_t ZVBFixed(double value) {
  const double scaled = value * kZVBOne;
  const double r = scaled >= 0 ? std::floor(scaled + 0.5) : -std::floor(-scaled + 0.5);
  if (r >= double(INT32_MAX)) return INT32_MAX;
  if (r <= double(INT32_MIN)) return INT32_MIN;
  return static_cast<std::int32_t>(r);
}

// ---- the band raster ---------------------------------------------------------------------

ZVBBandRaster::ZVBBandRaster() {
  // The inverted range makes the first Cover of a row set both ends, and lets Finish recognise an
  // untouched row by min_ > max_.
  std::fill(min_, min_ + kRows, INT32_MAX);
  std::fill(max_, max_ + kRows, INT32_MIN);
}

// The box takes in points outside the rows too, so it can be larger than what min_ and max_
// record.
void ZVBBandRaster::Extend(std::int32_t x, std::int32_t y) {
  if (!any_) {
    boxLeft_ = boxRight_ = x;
    boxTop_ = boxBottom_ = y;
    any_ = true;
    return;
  }
  boxLeft_ = std::min(boxLeft_, x);
  boxRight_ = std::max(boxRight_, x);
  boxTop_ = std::min(boxTop_, y);
  boxBottom_ = std::max(boxBottom_, y);
}

// The row isn't checked here; AddLine limits its loops to 0 to kRows - 1.
void ZVBBandRaster::Cover(std::int32_t row, std::int32_t x) {
  min_[row] = std::min(min_[row], x);
  max_[row] = std::max(max_[row], x);
}

void ZVBBandRaster::MoveTo(std::int32_t x, std::int32_t y) {
  if (open_) Close();  // an open contour is filled as if closed
  x_ = startX_ = x;
  y_ = startY_ = y;
  open_ = true;
}

void ZVBBandRaster::LineTo(std::int32_t x, std::int32_t y) {
  AddLine(x_, y_, x, y);
  x_ = x;
  y_ = y;
  open_ = true;
}

// The current point returns to the contour's start, so a LineTo without a new MoveTo goes on from
// there. A second call adds nothing because open_ is already false.
void ZVBBandRaster::Close() {
  if (open_ && (x_ != startX_ || y_ != startY_)) AddLine(x_, y_, startX_, startY_);
  x_ = startX_;
  y_ = startY_;
  open_ = false;
}

// Records where the line enters and leaves each row it touches; nothing between the edges is
// filled, so holes in a glyph leave no trace. A line from y 1.5 to 3.0 covers rows 1, 2 and 3, the
// last one at its end point alone.
void ZVBBandRaster::AddLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  Extend(x0, y0);
  Extend(x1, y1);
  const std::int32_t ylo = std::min(y0, y1), yhi = std::max(y0, y1);
  const std::int32_t first = std::max(ylo >> 16, 0);
  const std::int32_t last = std::min((yhi >> 16) + 1, kRows);
  // A horizontal line has no slope to divide by, so its two ends are covered directly.
  if (y0 == y1) {
    for (std::int32_t r = first; r < last; ++r) {
      Cover(r, x0);
      Cover(r, x1);
    }
    return;
  }
  const std::int32_t slope = ZVBDiv(x1 - x0, y1 - y0);
  for (std::int32_t r = first; r < last; ++r) {
    const std::int32_t ya = std::max(ylo, r << 16);
    const auto yb = std::int32_t(std::min<std::int64_t>(yhi, std::int64_t(r + 1) << 16));  // at most yhi
    if (ya > yb) continue;
    // Measured from y0 rather than ylo, so the signs work out in both directions: from (10, 4) to
    // (0, 0) the slope is 2.5, and at y 0 x is 10 + (0 - 4) * 2.5 = 0.
    Cover(r, Clamp32(x0 + std::int64_t(ZVBMul(ya - y0, slope))));
    Cover(r, Clamp32(x0 + std::int64_t(ZVBMul(yb - y0, slope))));
  }
}

// Draws the cubic as n chords, n being the larger of the rows crossed and three times the longest
// leg in whole units. Below 2 a single line will do. Pieces with legs up to 0x7FFFF need at most
// 24, so the cap of 25 matters just for longer ones.
void ZVBBandRaster::AddFlatCubic(const std::int64_t* x, const std::int64_t* y) {
  std::int64_t leg = 0;
  for (int i = 0; i < 3; ++i) leg = std::max({leg, Abs64(x[i + 1] - x[i]), Abs64(y[i + 1] - y[i])});
  const std::int64_t bands = Abs64((y[3] >> 16) - (y[0] >> 16));
  std::int64_t n = std::max(bands, 3 * (leg >> 16));
  if (n < 2) {
    AddLine(std::int32_t(x[0]), std::int32_t(y[0]), std::int32_t(x[3]), std::int32_t(y[3]));
    return;
  }
  n = std::min<std::int64_t>(n, 25);
  // f(k) = a k^3 + b n k^2 + c n^2 k + d n^3 is n^3 times the point at t = k / n.
  const std::int64_t n2 = n * n, n3 = n2 * n;
  std::int64_t fx[4], fy[4];
  // Forward differences in whole numbers: scaling by n^3 keeps all terms integral, so no rounding
  // error builds up from step to step and the division happens once per point.
  auto setup = [&](const std::int64_t* p, std::int64_t* f) {
    const std::int64_t a = -p[0] + 3 * p[1] - 3 * p[2] + p[3];
    const std::int64_t b = 3 * p[0] - 6 * p[1] + 3 * p[2];
    const std::int64_t c = -3 * p[0] + 3 * p[1];
    f[0] = p[0] * n3;
    f[1] = a + b * n + c * n2;  // first difference at k = 0
    f[2] = 6 * a + 2 * b * n;   // second difference at k = 0
    f[3] = 6 * a;               // third difference
  };
  setup(x, fx);
  setup(y, fy);
  std::int32_t px = std::int32_t(x[0]), py = std::int32_t(y[0]);
  for (std::int64_t k = 1; k <= n; ++k) {
    // The order matters, as each term must add the next one's old value. For k^3 the terms start
    // as 0, 1, 6, 6 and f[0] runs through 1, 8, 27.
    for (std::int64_t* f : {fx, fy}) {
      f[0] += f[1];
      f[1] += f[2];
      f[2] += f[3];
    }
    const std::int32_t qx = k == n ? std::int32_t(x[3]) : Clamp32(RoundDiv(fx[0], n3));
    const std::int32_t qy = k == n ? std::int32_t(y[3]) : Clamp32(RoundDiv(fy[0], n3));
    AddLine(px, py, qx, qy);
    px = qx;
    py = qy;
  }
}

void ZVBBandRaster::CurveTo(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3,
                            std::int32_t y3) {
  const std::int32_t x0 = x_, y0 = y_;
  const std::int64_t bottomLimit = std::int64_t(kRows) << 16;
  const bool above = y0 < 0 && y1 < 0 && y2 < 0 && y3 < 0;
  const bool below = y0 >= bottomLimit && y1 >= bottomLimit && y2 >= bottomLimit && y3 >= bottomLimit;
  // A curve wholly above or below the rows covers none of them, so its control legs are enough to
  // extend the box. They enclose the curve, so the box may come out larger than the ink.
  if (above || below) {
    AddLine(x0, y0, x1, y1);
    AddLine(x1, y1, x2, y2);
    AddLine(x2, y2, x3, y3);
  } else {
    // Halves (de Casteljau) until no leg is longer than 0x7FFFF.
    struct Piece {
      std::int64_t x[4], y[4];
    };
    Piece stack[40];
    int top = 0;
    stack[top++] = Piece{{x0, x1, x2, x3}, {y0, y1, y2, y3}};
    while (top > 0) {
      const Piece p = stack[--top];
      std::int64_t leg = 0;
      for (int i = 0; i < 3; ++i) leg = std::max({leg, Abs64(p.x[i + 1] - p.x[i]), Abs64(p.y[i + 1] - p.y[i])});
      // 0x7FFFF is just under 8 units; a leg of 100 units gets there in four halvings (50, 25,
      // 12.5, 6.25). Past this test top is at most 37, so the two pushes below stay within the 40
      // slots.
      if (leg <= 0x7FFFF || top >= 38) {
        AddFlatCubic(p.x, p.y);
        continue;
      }
      Piece a, b;
      // Both halves share mid, so they meet without a gap even where the integer halving drops a
      // fraction.
      auto split = [](const std::int64_t* v, std::int64_t* l, std::int64_t* r) {
        const std::int64_t m01 = (v[0] + v[1]) / 2, m12 = (v[1] + v[2]) / 2, m23 = (v[2] + v[3]) / 2;
        const std::int64_t m012 = (m01 + m12) / 2, m123 = (m12 + m23) / 2, mid = (m012 + m123) / 2;
        l[0] = v[0];
        l[1] = m01;
        l[2] = m012;
        l[3] = mid;
        r[0] = mid;
        r[1] = m123;
        r[2] = m23;
        r[3] = v[3];
      };
      split(p.x, a.x, b.x);
      split(p.y, a.y, b.y);
      stack[top++] = b;  // the first half is drawn first
      stack[top++] = a;
    }
  }
  // AddLine doesn't move the current point, so it is set here for whichever way the curve was
  // drawn.
  x_ = x3;
  y_ = y3;
  open_ = true;
}

// Left and top round down and right and bottom round up, so the whole-unit box encloses the ink:
// 12.25 to 30.5 becomes 12 to 31. The box means nothing when empty is set.
void ZVBBandRaster::Finish(Result& out) const {
  out.empty = !any_;
  out.left = boxLeft_ >> 16;
  out.right = std::int32_t((std::int64_t(boxRight_) + 0xFFFF) >> 16);
  out.top = boxTop_ >> 16;
  out.bottom = std::int32_t((std::int64_t(boxBottom_) + 0xFFFF) >> 16);
  const std::int32_t rowFirst = std::clamp(out.top, 0, kRows);
  // The bottom row itself counts: ink ending at y 3.0 has touched row 3, so the end is row 4.
  const std::int32_t rowEnd = std::clamp(out.bottom + 1, 0, kRows);
  for (std::int32_t r = 0; r < kRows; ++r) {
    if (!any_ || r < rowFirst || r >= rowEnd || min_[r] > max_[r]) {
      out.minX[r] = out.maxX[r] = kEmpty;
      continue;
    }
    out.minX[r] = static_cast<std::int16_t>(std::clamp(min_[r] >> 16, -32768, 32766));
    out.maxX[r] =
        static_cast<std::int16_t>(std::clamp<std::int64_t>((std::int64_t(max_[r]) + 0xFFFF) >> 16, -32768, 32766));
  }
}

void ZVBRasterizeGlyph(const TXKZVBFontInfoObj& fontInfo, std::int32_t glyph, std::int32_t placeFixed,
                       ZVBBandRaster::Result& out) {
  RasterFloatScope floats;
  ZVBBandRaster raster;
  RasterSink sink{raster};
  DrawPlacedGlyph(fontInfo, glyph, Real(double(placeFixed) / kZVBOne), sink);
  // Adds the last closing edge if the outline left its contour open; it has to come before Finish.
  raster.Close();
  raster.Finish(out);
}

// Returns false and leaves top and bottom untouched when the glyph draws nothing. The results are
// in 1/1000 em, rounded, and include place.
bool ZVBOutlineBounds(const TXKZVBFontInfoObj& fontInfo, std::int32_t glyph, Real place, std::int32_t& top,
                      std::int32_t& bottom) {
  RasterFloatScope floats;
  BoundsSink sink;
  DrawPlacedGlyph(fontInfo, glyph, place, sink);
  if (!sink.any) return false;
  top = static_cast<std::int32_t>(std::lround(sink.top));
  bottom = static_cast<std::int32_t>(std::lround(sink.bottom));
  return true;
}

// ---- profiles -------------------------------------------------------------------------------

bool ZVBGlyphProfile::ReachesXHeightMiddle(const ZVBBands& bands) const {
  // The ink has to span the middle third of the x-height. With baseline 20 and x-height 65 the
  // zone is 45, so the top must be at band 50 or above and the bottom at 35 or below; a full stop
  // or a hyphen fails.
  const std::int32_t zone = bands.xHeight - bands.baseline;
  return !(topBand < bands.baseline + 2 * zone / 3 || bottomBand > bands.baseline + zone / 3);
}

std::unique_ptr<ZVBGlyphProfile> ZVBGlyphProfile::Extract(const TXKZVBFontInfoObj& fontInfo, std::int32_t glyph,
                                                          const ZVBFontAnalysis& analysis, const ZVBCharFlags& flags,
                                                          bool smooth, std::int32_t amountNear,
                                                          std::int32_t amountFar) {
  if (glyph == analysis.reservedGlyph) return nullptr;
  const std::int32_t advance = fontInfo.UnitAdvance(glyph);
  // Puts the glyph's baseline on row 100 - baseline, so the conversion 100 - row gives the
  // baseline band back: for baseline 20 the place is 0.8 em, row 80, band 20.
  const std::int32_t place = ZVBFixed((100 - analysis.bands.baseline) / 100.0);
  ZVBBandRaster::Result raster;
  ZVBRasterizeGlyph(fontInfo, glyph, place, raster);
  return FromRaster(raster, advance, analysis, flags, smooth, amountNear, amountFar);
}

std::unique_ptr<ZVBGlyphProfile> ZVBGlyphProfile::FromRaster(const ZVBBandRaster::Result& raster, std::int32_t advance,
                                                             const ZVBFontAnalysis& analysis, const ZVBCharFlags& flags,
                                                             bool smooth, std::int32_t amountNear,
                                                             std::int32_t amountFar) {
  if (raster.empty) return nullptr;
  std::int32_t topRow = -1, bottomRow = -1;
  std::int32_t leftmost = INT32_MAX, rightmost = INT32_MIN;
  // Finds the first and last inked rows. Empty rows between them, as under the dot of an i, are
  // skipped and don't end the range.
  for (std::int32_t r = 0; r < ZVBBandRaster::kRows; ++r) {
    if (raster.minX[r] == ZVBBandRaster::kEmpty) continue;
    if (topRow < 0) topRow = r;
    bottomRow = r;
    leftmost = std::min<std::int32_t>(leftmost, raster.minX[r]);
    rightmost = std::max<std::int32_t>(rightmost, raster.maxX[r]);
  }
  if (topRow < 0) return nullptr;
  std::int32_t top = std::min(kZVBBandCount - 1, 100 - topRow);
  std::int32_t bottom = std::max(0, 100 - bottomRow);
  if (top - bottom < 1) return nullptr;  // the ink covers less than one band of the em
  if (bottom > 98) bottom = 0;
  if (top < 1) top = 99;
  if (top < bottom) std::swap(top, bottom);

  std::unique_ptr<ZVBGlyphProfile> p(new ZVBGlyphProfile());
  p->advance = advance;
  p->flags = flags;
  // Raster units are 1/1000 em, hence the factor 10. The extra unit is taken off again in
  // left[band], so leftBearing + left[band] is the row's minX * 10; at the leftmost row left[band]
  // is -10.
  p->leftBearing = (raster.left + 1) * 10;
  p->rightBearing = advance - raster.right * 10;
  p->inkLeft = (leftmost - raster.left) * 10;
  p->inkRight = (rightmost - raster.left) * 10;
  p->bottomBand = bottom;
  p->topBand = top;
  const std::int32_t width = p->InkWidth();
  for (std::int32_t band = 0; band < kZVBBandCount; ++band) {
    const std::int32_t r = 100 - band;
    // A band without ink, also a gap inside the glyph, counts as open across the whole ink width
    // on both sides.
    if (band > top || band < bottom || raster.minX[r] == ZVBBandRaster::kEmpty) {
      p->left[band] = p->right[band] = width;
      continue;
    }
    p->left[band] = (raster.minX[r] - raster.left - 1) * 10;
    p->right[band] = (raster.right - raster.maxX[r] - 1) * 10;
  }
  if (smooth) {
    p->smoothed = 1;
    std::int32_t a = amountNear, b = amountFar;
    if (!p->ReachesXHeightMiddle(analysis.bands)) a = b = kZVBAmountNarrow;
    // The italic correction enters with opposite signs because one lean deepens the left side and
    // flattens the right.
    ZVBSmooth(p->left, analysis.bands, flags, bottom, top, a, b, -analysis.italicCorrection);
    ZVBSmooth(p->right, analysis.bands, flags, bottom, top, a, b, analysis.italicCorrection);
  }
  return p;
}

// ---- smoothing and distances -------------------------------------------------------------------

void ZVBSmooth(std::int32_t* values, const ZVBBands& bands, const ZVBCharFlags& flags, std::int32_t bottom,
               std::int32_t top, std::int32_t amountNear, std::int32_t amountFar, std::int32_t shift) {
  // A band is 100 units high, so an amount of 1.0 is a slope of 100 units per band, or 45 degrees.
  // Adding 4096 (1/16) before the shift lifts a step just short of a whole number: 9.99 gives 10,
  // 9.9 stays 9.
  const std::int32_t stepA = (amountNear * 100 + 4096) >> 16;
  const std::int32_t stepB = (amountFar * 100 + 4096) >> 16;
  const std::int32_t base = bands.baseline, low = bands.low, cap = bands.cap, xh = bands.xHeight;
  const std::int32_t z = low - base;
  auto in = [](std::int32_t v, std::int32_t a, std::int32_t b) { return v >= a && v <= b; };
  // Decides whether the zone around the baseline may use stepB: the ink starts near the baseline,
  // or the glyph's class is lower case or capital-like.
  const bool farFromBottom = in(bottom, base - z - 1, low) || flags.LowerCase() || flags.CapitalLike();
  // Going up, a band may be at most one step deeper than the one below. Changed values carry on,
  // so 0, 500, 500 with step 20 and no shift becomes 0, 20, 40. Above the ink the ramp replaces
  // whatever was there.
  for (std::int32_t i = std::max(bottom + 1, base + 1); i < kZVBBandCount; ++i) {
    const std::int32_t step = in(i, base - z - 1, low + 3) && farFromBottom ? stepB : stepA;
    const std::int32_t candidate = values[i - 1] + step + shift;
    if (candidate < values[i] || i > top) values[i] = candidate;
  }
  const bool nearCap = in(top, cap - z, cap + z + 1) || flags.CapitalLike();
  const bool nearX = in(top, xh - z, xh + z + 1) || flags.LowerCase();
  // The downward pass works on the result of the upward one, so the two can't be swapped. The
  // shift changes sign with the direction, and below the ink the ramp again replaces the stored
  // values.
  for (std::int32_t i = std::min(top - 1, cap - 1); i >= 0; --i) {
    std::int32_t step = stepA;
    if (in(i, cap - z - 3, cap + z + 1) && nearCap)
      step = stepB;
    else if (in(i, xh - z - 3, xh + z + 1) && nearX)
      step = stepB;
    if (i + 1 >= kZVBBandCount) continue;
    const std::int32_t candidate = values[i + 1] + step - shift;
    if (candidate < values[i] || i < bottom) values[i] = candidate;
  }
}

void ZVBSlopeLimit(std::int32_t* values, std::int32_t bottom, std::int32_t top, const ZVBBands& bands,
                   std::int32_t shift) {
  // The two tests below are the halves of ReachesXHeightMiddle, so a profile that reaches the
  // middle passes unchanged. Otherwise the open bands beyond the ink are cut to a ramp of 20 per
  // band: from depth 0 with no shift, to at most 20, 40, 60. Values are lowered, never raised.
  const std::int32_t zone = bands.xHeight - bands.baseline;
  if (top < bands.baseline + 2 * zone / 3)
    for (std::int32_t i = std::max(top + 1, 1); i < kZVBBandCount; ++i)
      values[i] = std::min(values[i], values[i - 1] + shift + 20);
  if (bottom > bands.baseline + zone / 3)
    for (std::int32_t i = std::min(bottom - 1, kZVBBandCount - 2); i >= 0; --i)
      values[i] = std::min(values[i], values[i + 1] + shift + 20);
}

// Averages signed square roots and squares the mean, so narrow gaps weigh more than wide ones:
// sums of 0 and 400 give roots 0 and 20, mean 10 and result 100, where a plain mean gives 200. An
// empty range gives 0.
std::int32_t ZVBMeanBandDistance(const std::int32_t* p, const std::int32_t* q, std::int32_t lo, std::int32_t hi) {
  lo = std::max(lo, 0);
  hi = std::min(hi, kZVBBandCount - 1);
  if (lo > hi) return 0;
  std::int64_t sum = 0;
  for (std::int32_t i = lo; i <= hi; ++i) {
    const std::int64_t s = std::int64_t(p[i]) + q[i];
    const std::int64_t root = std::llround(std::sqrt(double(s < 0 ? -s : s)) * kZVBOne);
    sum += s < 0 ? -root : root;
  }
  // The mean keeps its 16.16 fraction until it is squared, so one band's
  // mean is that band's own sum.
  const std::int64_t mean = sum / (hi - lo + 1);
  const std::int64_t magnitude = mean < 0 ? -mean : mean;
  const std::int64_t square = (magnitude * magnitude + (std::int64_t(1) << 31)) >> 32;
  return Clamp32(mean < 0 ? -square : square);
}

// Raises current until the tightest spot keeps the limit: with limit 300 and a smallest sum of 120
// the result is at least 180. Each left band is also paired with the right bands just above and
// below, so diagonal contact counts. Neighbours outside from to to aren't read.
std::int32_t ZVBRaise(const std::int32_t* p, const std::int32_t* q, std::int32_t from, std::int32_t to,
                      std::int32_t limit, std::int32_t current) {
  if (from > to) return current;
  std::int64_t smallest = INT64_MAX;
  for (std::int32_t i = from; i <= to; ++i) {
    std::int64_t s = std::int64_t(p[i]) + q[i];
    if (i - 1 >= from) s = std::min(s, std::int64_t(p[i]) + q[i - 1]);
    if (i + 1 <= to) s = std::min(s, std::int64_t(p[i]) + q[i + 1]);
    smallest = std::min(smallest, s);
  }
  return std::max<std::int32_t>(current, Clamp32(limit - smallest));
}

std::int32_t ZVBCalibratedDistance(const ZVBGlyphProfile& l, const ZVBGlyphProfile& r, const ZVBStyleCalibration& k,
                                   std::int32_t d, const ZVBBands& bands) {
  const std::int32_t z = bands.low - bands.baseline;
  const std::int32_t highestBottom = std::max(l.bottomBand, r.bottomBand);
  const std::int32_t lowestTop = std::min(l.topBand, r.topBand);
  // The common bands are widened to about 2 * z, so glyphs that share little or no height can
  // still be compared. For z 5, ink at 38 to 44 beside ink at 20 to 65 gives 34 to 48.
  std::int32_t lo = std::min(highestBottom, std::max(0, lowestTop - 2 * z));
  std::int32_t hi = lowestTop;
  if (highestBottom + 2 * z > hi) hi = std::min(99, highestBottom + 2 * z);
  lo = ClampBand(lo);
  hi = ClampBand(hi);

  const bool capL = l.flags.CapitalLike(), capR = r.flags.CapitalLike();
  const bool lowL = l.flags.LowerCase(), lowR = r.flags.LowerCase();
  // The mean stops at the cap height, or at the x-height once either glyph is lower case. With a
  // letter in the pair it starts no lower than the baseline, so descenders don't count.
  std::int32_t upper = std::min(bands.cap, hi);
  if (lowL || lowR) upper = std::min(upper, bands.xHeight);
  const std::int32_t lower = (capL || capR || lowL || lowR) ? std::max(bands.baseline, lo) : lo;
  const std::int32_t t = ZVBMeanBandDistance(l.right, r.left, lower, upper);

  // Picks the wanted gap: the average for a capital beside a lower-case letter, upperSelf for a
  // capital without a lower-case partner, and lowerSelf for the rest. Subtracting the measured
  // mean leaves the distance to add: 600 wanted and 450 measured give 150.
  std::int64_t v;
  if ((capL && lowR) || (lowL && capR))
    v = (std::int64_t(k.lowerSelf) + k.upperSelf) / 2;
  else if ((!capL && !capR) || lowL || lowR)
    v = k.lowerSelf;
  else
    v = k.upperSelf;
  v -= t;
  if (r.flags.bytes[3] || l.flags.bytes[2]) v += k.quarterSpace;

  // Minimum gap: the ink may not come closer than the limit anywhere.
  if (v < 0) v -= 1;
  const std::int32_t limit = k.limits[0];
  const std::int32_t* p = l.right;
  const std::int32_t* q = r.left;
  // ZVBRaise below covers lo + 1 to hi - 1, so the two end bands are tested here, each with its
  // inner neighbour on the right glyph.
  const std::int64_t atLo = std::min(std::int64_t(p[lo]) + q[lo], std::int64_t(p[lo]) + q[ClampBand(lo + 1)]);
  v = std::max<std::int64_t>(v, limit - atLo);
  const std::int64_t atHi = std::min(std::int64_t(p[hi]) + q[hi], std::int64_t(p[hi]) + q[ClampBand(hi - 1)]);
  v = std::max<std::int64_t>(v, limit - atHi);
  v = ZVBRaise(p, q, lo + 1, hi - 1, limit, Clamp32(v));

  // With weight 0 the optical value stands alone and the bearings in d have no effect. Otherwise
  // the two are blended: w 0.25, d 400, v 200 and targets 20 and 40 give 300 + 50 + 10 + 20 = 380.
  const std::int32_t w = k.weight;
  if (w == 0) return Clamp32(v);
  const std::int32_t targetL = lowL ? k.lowerTarget : k.upperTarget;
  const std::int32_t targetR = lowR ? k.lowerTarget : k.upperTarget;
  return Clamp32(std::int64_t(ZVBMul(kZVBOne - w, d)) + ZVBMul(w, Clamp32(v)) + targetL / 2 + targetR / 2);
}

std::int32_t ZVBStyleCalibration::PairDistance(const ZVBGlyphProfile& l, const ZVBGlyphProfile& r) const {
  const std::int32_t d = l.rightBearing + r.leftBearing;
  const ZVBBands& bands = analysis->bands;
  // Also true when the two inks only together reach from band 0 to band 99.
  const bool spanAll = std::min(l.bottomBand, r.bottomBand) == 0 && std::max(l.topBand, r.topBand) == 99;
  if ((l.ReachesXHeightMiddle(bands) && r.ReachesXHeightMiddle(bands)) || spanAll)
    return ZVBCalibratedDistance(l, r, *this, d, bands);
  ZVBGlyphProfile lc = l, rc = r;
  ZVBSlopeLimit(lc.right, lc.bottomBand, lc.topBand, bands, -analysis->italicCorrection);
  ZVBSlopeLimit(rc.left, rc.bottomBand, rc.topBand, bands, analysis->italicCorrection);
  return ZVBCalibratedDistance(lc, rc, *this, d, bands);
}

namespace {

// Moves a profile's bands up by shift; bands that move in repeat the edge.
void ShiftProfile(ZVBGlyphProfile& p, std::int32_t shift) {
  // Built in separate arrays because shifting in place would read bands already overwritten. With
  // shift 3, band 10 takes band 7, and bands 0 to 2 repeat band 0.
  std::int32_t left[kZVBBandCount], right[kZVBBandCount];
  for (std::int32_t i = 0; i < kZVBBandCount; ++i) {
    left[i] = p.left[ClampBand(i - shift)];
    right[i] = p.right[ClampBand(i - shift)];
  }
  std::copy(left, left + kZVBBandCount, p.left);
  std::copy(right, right + kZVBBandCount, p.right);
  p.bottomBand = ClampBand(p.bottomBand + shift);
  p.topBand = ClampBand(p.topBand + shift);
}

// The base band stays fixed: band 60 around base 20 at scale 1.5 becomes 20 + 60 = 80.
std::int32_t ScaleAround(std::int32_t band, std::int32_t base, std::int32_t scale) {
  return base + std::int32_t(RoundDiv(std::int64_t(band - base) * scale, kZVBOne));
}

// Resamples a profile for a scale around the baseline band.
void ResampleProfile(ZVBGlyphProfile& p, std::int32_t scale, std::int32_t base) {
  std::int32_t left[kZVBBandCount], right[kZVBBandCount];
  for (std::int32_t i = 0; i < kZVBBandCount; ++i) {
    p.left[i] = ZVBMul(p.left[i], scale);
    p.right[i] = ZVBMul(p.right[i], scale);
  }
  // Looks up the source band for each target band, so enlarging leaves no holes: at scale 0.5 and
  // base 20, band 30 reads band 40. The division needs a scale above 0.
  for (std::int32_t i = 0; i < kZVBBandCount; ++i) {
    const std::int32_t from = ClampBand(base + std::int32_t(RoundDiv(std::int64_t(i - base) * kZVBOne, scale)));
    left[i] = p.left[from];
    right[i] = p.right[from];
  }
  std::copy(left, left + kZVBBandCount, p.left);
  std::copy(right, right + kZVBBandCount, p.right);
  p.bottomBand = ClampBand(ScaleAround(p.bottomBand, base, scale));
  p.topBand = ClampBand(ScaleAround(p.topBand, base, scale));
}

void ScaleBands(ZVBBands& bands, std::int32_t scale) {
  bands.xHeight = ClampBand(ScaleAround(bands.xHeight, bands.baseline, scale));
  bands.cap = ClampBand(ScaleAround(bands.cap, bands.baseline, scale));
  bands.low = ClampBand(ScaleAround(bands.low, bands.baseline, scale));
}

// The largest scale (16.16) that keeps the ink range within the em's bands.
std::int32_t FittingScale(const ZVBGlyphProfile& p, std::int32_t base) {
  // The tighter side wins. With base 20, a top band of 95 allows 79 / 75, about 1.05, and a bottom
  // band of 5 allows 20 / 15, about 1.33.
  std::int32_t fit = INT32_MAX;
  if (p.topBand > base) fit = std::min(fit, ZVBDiv(kZVBBandCount - 1 - base, p.topBand - base));
  if (p.bottomBand < base) fit = std::min(fit, ZVBDiv(base, base - p.bottomBand));
  return fit;
}

}  // namespace

std::int32_t ZVBStyleCalibration::ScaledDistance(const ZVBGlyphProfile& l, std::int32_t ls, const ZVBGlyphProfile& r,
                                                 std::int32_t rs, bool noBearings,
                                                 const ZVBFontAnalysis& rightAnalysis) const {
  ZVBGlyphProfile lc = l, rc = r;
  ZVBBands bandsL = analysis->bands, bandsR = rightAnalysis.bands;
  // Bands can be compared only on a common baseline, so the right glyph and its bands move to the
  // left font's: baselines 22 and 20 give a shift of 2. This must come before scaling, which works
  // around that baseline.
  const std::int32_t shift = bandsL.baseline - bandsR.baseline;
  if (shift != 0) {
    ShiftProfile(rc, shift);
    bandsR.xHeight = ClampBand(bandsR.xHeight + shift);
    bandsR.cap = ClampBand(bandsR.cap + shift);
    bandsR.low = ClampBand(bandsR.low + shift);
    bandsR.baseline = bandsL.baseline;
  }
  const std::int32_t base = bandsL.baseline;
  ZVBStyleCalibration k = *this;
  // A scale above 1 may not push the ink out of the em: both scales and the
  // calibration's distances shrink by one factor, undone on the result.
  std::int32_t factor = kZVBOne;
  // For a left scale of 1.5 where just 1.2 fits, the factor is 0.8. It applies to both glyphs, so
  // a right glyph at scale 1 is then resampled at 0.8.
  if (ls > kZVBOne) factor = std::min(factor, ZVBDiv(std::min(FittingScale(lc, base), ls), ls));
  if (rs > kZVBOne) factor = std::min(factor, ZVBDiv(std::min(FittingScale(rc, base), rs), rs));
  if (factor < kZVBOne) {
    ls = ZVBMul(ls, factor);
    rs = ZVBMul(rs, factor);
    // The weight is left out because it is a ratio, not a distance.
    for (std::int32_t* v :
         {&k.lowerSelf, &k.upperSelf, &k.quarterSpace, &k.limits[0], &k.limits[1], &k.lowerTarget, &k.upperTarget})
      *v = ZVBMul(*v, factor);
  }
  if (ls != kZVBOne) {
    ResampleProfile(lc, ls, base);
    ScaleBands(bandsL, ls);
  }
  if (rs != kZVBOne) {
    ResampleProfile(rc, rs, base);
    ScaleBands(bandsR, rs);
  }
  // The scales already include the factor here, so d shrinks along with the calibration and the
  // final division restores it too.
  const std::int32_t d =
      noBearings ? 0 : Clamp32((std::int64_t(l.rightBearing) * ls + std::int64_t(rs) * r.leftBearing) / kZVBOne);
  // The two band sets can differ after scaling, so both glyphs have to pass against both.
  const bool middle = lc.ReachesXHeightMiddle(bandsL) && lc.ReachesXHeightMiddle(bandsR) &&
                      rc.ReachesXHeightMiddle(bandsL) && rc.ReachesXHeightMiddle(bandsR);
  const bool spanAll = std::min(lc.bottomBand, rc.bottomBand) == 0 && std::max(lc.topBand, rc.topBand) == 99;
  if (!middle && !spanAll) {
    ZVBSlopeLimit(lc.right, lc.bottomBand, lc.topBand, bandsL, -analysis->italicCorrection);
    ZVBSlopeLimit(rc.left, rc.bottomBand, rc.topBand, bandsR, rightAnalysis.italicCorrection);
  }
  std::int32_t result = ZVBCalibratedDistance(lc, rc, k, d, bandsL);
  if (factor < kZVBOne) result = ZVBDiv(result, factor);
  return result;
}

// Scales of the two glyphs relative to the reference size: sizes 12 and 18 give 1 and 1.5 in mode
// 1, where the first size is the reference, and about 0.667 and 1 in mode 2, where the second is.
std::pair<std::int32_t, std::int32_t> Scaling(std::int32_t mode, std::int32_t s1, std::int32_t s2) {
  switch (mode) {
    case 1: return {kZVBOne, ZVBDiv(s2, s1)};
    case 2: return {ZVBDiv(s1, s2), kZVBOne};
    default: return {ZVBDiv(s2, s1), ZVBDiv(s2, s1)};
  }
}

}  // namespace TXK

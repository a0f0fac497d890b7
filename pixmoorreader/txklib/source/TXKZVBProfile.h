// Optical kerning, the geometry half: a glyph outline reduced to the left
// and right ink edges of 100 horizontal bands of the em, and the visual
// distance between the edges of two such profiles.
//
// Everything is integer: horizontal distances in 1/10000 em, vertical
// positions in bands of 1/100 em (band 0 at the descender line), fractions
// in 16.16. ZVBMul and ZVBDiv are the 16.16 product and quotient, rounded
// half away from zero.
#pragma once

#include "TXKTypes.h"

#include "kuxglue/KuxServices.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace TXK {

class TXKZVBFontInfoObj;
class ZVBCharCache;
class ZVBCharDataCache;

inline constexpr std::int32_t kZVBBandCount = 100;
inline constexpr std::int32_t kZVBOne = 0x10000;
inline constexpr std::int32_t kZVBAmountNear = 58982;  // 0.9
inline constexpr std::int32_t kZVBAmountFar = 5 << 16;
inline constexpr std::int32_t kZVBAmountNarrow = 0x28000;  // 2.5, glyphs outside the x-height zone's middle

std::int32_t ZVBMul(std::int32_t a, std::int32_t b);
std::int32_t ZVBDiv(std::int32_t a, std::int32_t b);
// A real in 16.16, rounded half away from zero (saturating).
std::int32_t ZVBFixed(double value);

// The four class bytes of a glyph: capital-like, lower-case, punctuation
// (tested on the left glyph of a pair), punctuation (on the right glyph).
struct ZVBCharFlags {
  std::uint8_t bytes[4] = {0, 0, 0, 0};
  bool CapitalLike() const { return bytes[0] != 0; }
  bool LowerCase() const { return bytes[1] != 0; }
  bool operator==(const ZVBCharFlags& o) const {
    return bytes[0] == o.bytes[0] && bytes[1] == o.bytes[1] && bytes[2] == o.bytes[2] && bytes[3] == o.bytes[3];
  }
};

// The vertical landmarks of a font in bands.
struct ZVBBands {
  std::int32_t xHeight = 0;
  std::int32_t cap = 0;
  std::int32_t low = 0;
  std::int32_t baseline = 0;
};

// The per-font analysis: reference glyphs, bands, the italic correction and
// the two glyph caches (owned).
struct ZVBFontAnalysis : Kux_T_NMT::CKuxClientBase {
  enum Reference { kT, kH, kI, kx, kp, kO, ko, kSpace, kReferenceCount };
  ZVBFontAnalysis() = default;
  ZVBFontAnalysis(const ZVBFontAnalysis&) = delete;
  ZVBFontAnalysis& operator=(const ZVBFontAnalysis&) = delete;
  ~ZVBFontAnalysis();

  std::int32_t italicCorrection = 0;
  std::int32_t glyphs[kReferenceCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
  std::int32_t reservedGlyph = 0;
  std::int32_t glyphCount = 0;
  ZVBBands bands;
  ZVBCharCache* glyphCache = nullptr;
  ZVBCharDataCache* flagsCache = nullptr;
};

// Work record of the band rasterizer: per row (0 at the top of the em, row
// r is band 100 - r) the least and greatest x of the outline (1/1000 em,
// 16.16) and the current point. Rows are closed intervals [r, r + 1].
class ZVBBandRaster {
public:
  static constexpr std::int32_t kRows = 105;
  static constexpr std::int16_t kEmpty = 0x7FFF;

  // The outline's bounding box in whole units and its rows.
  struct Result {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty = true;
    std::int16_t minX[kRows];
    std::int16_t maxX[kRows];
  };

  ZVBBandRaster();
  // Points in 16.16: x in 1/1000 em, y in rows downwards.
  void MoveTo(std::int32_t x, std::int32_t y);
  void LineTo(std::int32_t x, std::int32_t y);
  void CurveTo(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3, std::int32_t y3);
  void Close();
  void Finish(Result& out) const;

private:
  void AddLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
  void AddFlatCubic(const std::int64_t* x, const std::int64_t* y);
  void Cover(std::int32_t row, std::int32_t x);
  void Extend(std::int32_t x, std::int32_t y);

  std::int32_t min_[kRows];
  std::int32_t max_[kRows];
  std::int32_t x_ = 0, y_ = 0;
  std::int32_t startX_ = 0, startY_ = 0;
  bool open_ = false;
  bool any_ = false;
  std::int32_t boxLeft_ = 0, boxTop_ = 0, boxRight_ = 0, boxBottom_ = 0;
};

// The band raster of a glyph placed at (0, place) with y flipped, so that
// rows count down from the top of the em (the font info draws it).
void ZVBRasterizeGlyph(const TXKZVBFontInfoObj& fontInfo, std::int32_t glyph, std::int32_t placeFixed,
                       ZVBBandRaster::Result& out);

// The integer bounding box's (top, bottom), y down in 1/1000 em, of the
// glyph placed at (0, place); false for an empty outline.
bool ZVBOutlineBounds(const TXKZVBFontInfoObj& fontInfo, std::int32_t glyph, Real place, std::int32_t& top,
                      std::int32_t& bottom);

// One glyph's profile: per band the distance from the left origin edge to
// the ink and from the ink to the advance (the ink width where there is
// none), the bearings, the ink extent and the bands with ink.
struct ZVBGlyphProfile : Kux_T_NMT::CKuxClientBase {
  std::int32_t left[kZVBBandCount] = {};
  std::int32_t right[kZVBBandCount] = {};
  std::int32_t leftBearing = 0;
  std::int32_t rightBearing = 0;
  std::int32_t inkLeft = 0;
  std::int32_t inkRight = 0;
  std::int32_t bottomBand = 0;
  std::int32_t topBand = 0;
  std::int32_t advance = 0;
  std::uint8_t smoothed = 0;
  ZVBCharFlags flags;

  std::int32_t InkWidth() const { return inkRight - inkLeft; }
  // Whether the ink reaches into the middle third of the x-height zone.
  bool ReachesXHeightMiddle(const ZVBBands& bands) const;

  // The profile of a glyph, or null when it has none (the reserved glyph,
  // no ink, or ink within less than one band).
  static std::unique_ptr<ZVBGlyphProfile> Extract(const TXKZVBFontInfoObj& fontInfo, std::int32_t glyph,
                                                  const ZVBFontAnalysis& analysis, const ZVBCharFlags& flags,
                                                  bool smooth, std::int32_t amountNear, std::int32_t amountFar);
  // The profile from a raster already drawn (Extract's steps 4 and 5).
  static std::unique_ptr<ZVBGlyphProfile> FromRaster(const ZVBBandRaster::Result& raster, std::int32_t advance,
                                                     const ZVBFontAnalysis& analysis, const ZVBCharFlags& flags,
                                                     bool smooth, std::int32_t amountNear, std::int32_t amountFar);
};

// Limits how fast an edge recedes from band to band, upwards from bottom
// and downwards from top; shift is added per band going up.
void ZVBSmooth(std::int32_t* values, const ZVBBands& bands, const ZVBCharFlags& flags, std::int32_t bottom,
               std::int32_t top, std::int32_t amountNear, std::int32_t amountFar, std::int32_t shift);
// The slope limit of a profile that stays out of the x-height zone's middle.
void ZVBSlopeLimit(std::int32_t* values, std::int32_t bottom, std::int32_t top, const ZVBBands& bands,
                   std::int32_t shift);
// The visual mean of p[i] + q[i] over the bands lo to hi (0 when lo > hi).
std::int32_t ZVBMeanBandDistance(const std::int32_t* p, const std::int32_t* q, std::int32_t lo, std::int32_t hi);
// max(current, limit - the smallest p[i] + q[i], q's neighbours within
// [from, to] included).
std::int32_t ZVBRaise(const std::int32_t* p, const std::int32_t* q, std::int32_t from, std::int32_t to,
                      std::int32_t limit, std::int32_t current);

// The sixteen words of a style's calibration.
struct ZVBStyleCalibration : Kux_T_NMT::CKuxClientBase {
  std::int32_t tightening[2] = {0, 0};
  std::int32_t lowerSelf = 0;
  std::int32_t upperSelf = 0;
  std::int32_t quarterSpace = 0;
  std::int32_t limits[2] = {0, 0};
  std::int32_t weight = 0;
  std::int32_t lowerTarget = 0;
  std::int32_t upperTarget = 0;
  std::int32_t amountNear = kZVBAmountNear;
  std::int32_t amountFar = kZVBAmountFar;
  std::int32_t lowerGap = 1500;
  std::int32_t upperGap = 1700;
  std::int32_t looseGap = 0;
  const ZVBFontAnalysis* analysis = nullptr;

  // The distance of two profiles of the calibration's font.
  std::int32_t PairDistance(const ZVBGlyphProfile& l, const ZVBGlyphProfile& r) const;
  // The distance of two profiles of fonts scaled by ls and rs (16.16); the
  // right profile's font has the analysis rightAnalysis.
  std::int32_t ScaledDistance(const ZVBGlyphProfile& l, std::int32_t ls, const ZVBGlyphProfile& r, std::int32_t rs,
                              bool noBearings, const ZVBFontAnalysis& rightAnalysis) const;
};

// The calibrated distance of two profiles with the bearings sum d.
std::int32_t ZVBCalibratedDistance(const ZVBGlyphProfile& l, const ZVBGlyphProfile& r, const ZVBStyleCalibration& k,
                                   std::int32_t d, const ZVBBands& bands);

// The factors of the first and second profile: mode 1 (1, s2 / s1), mode 2
// (s1 / s2, 1), mode 0 (s2 / s1, s2 / s1).
std::pair<std::int32_t, std::int32_t> Scaling(std::int32_t mode, std::int32_t s1, std::int32_t s2);

}  // namespace TXK

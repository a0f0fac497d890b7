// Optical kerning: the integer arithmetic, the band raster (against
// fontTools' reading of every glyph of two fixture fonts), profiles,
// smoothing and distances, the font analysis and its caches, the kern-value
// cache and the kerner's three operations over the build's fixture fonts.
#include "TestFontRetriever.h"

#include "TXKZVBFont.h"
#include "TXKZVBProfile.h"

#include "Kux/KuxTesting.h"
#include "Zplg/Zplg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TXK::Real;
using TXK::ZVBBandRaster;
using TXK::ZVBBands;
using TXK::ZVBCharFlags;
using TXK::ZVBFontAnalysis;
using TXK::ZVBFontTriple;
using TXK::ZVBGlyphProfile;
using TXK::ZVBKernKey;
using TXK::ZVBStyleCalibration;

constexpr std::int32_t kOne = 0x10000;

ZVBCharFlags Flags(int a, int b, int c, int d) {
  ZVBCharFlags f;
  f.bytes[0] = std::uint8_t(a);
  f.bytes[1] = std::uint8_t(b);
  f.bytes[2] = std::uint8_t(c);
  f.bytes[3] = std::uint8_t(d);
  return f;
}

// The bands of the sans fixture: descender 220, x-height 500, caps 700.
ZVBBands SansBands() {
  ZVBBands b;
  b.baseline = 22;
  b.xHeight = 72;
  b.cap = 92;
  b.low = 31;
  return b;
}

// ---- arithmetic --------------------------------------------------------------------------------

// The 16.16 product and quotient round halves away from zero.
TEST(ZVBArithmetic, ProductAndQuotientRoundHalvesAwayFromZero) {
  struct Case {
    std::int32_t a, b, mul, div;
  } cases[] = {
      {3, 0x8000, 2, 6},     // 1.5 -> 2; 3 / 0.5
      {-3, 0x8000, -2, -6},  // -1.5 -> -2
      {1, 0x8000, 1, 2},     // 0.5 -> 1
      {-1, 0x8000, -1, -2},  // -0.5 -> -1
      {3, 2 * kOne, 6, 2},   // 3 / 2.0 = 1.5 -> 2
      {1, 3, 0, 21845},      // 1/3 = 21845.33
      {2, 3, 0, 43691},      // 2/3 = 43690.67
      {-2, 3, 0, -43691},   {kOne, kOne, kOne, kOne},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TXK::ZVBMul(c.a, c.b), c.mul) << c.a << " * " << c.b;
    EXPECT_EQ(TXK::ZVBDiv(c.a, c.b), c.div) << c.a << " / " << c.b;
  }
  EXPECT_EQ(TXK::ZVBFixed(0.5 / kOne), 1);
  EXPECT_EQ(TXK::ZVBFixed(-0.5 / kOne), -1);
  EXPECT_EQ(TXK::ZVBFixed(0.78), 51118);
}

// The three scaling modes of a pair of profiles.
TEST(ZVBArithmetic, ScalingModes) {
  const std::int32_t s1 = 12 * kOne, s2 = 24 * kOne;
  EXPECT_EQ(TXK::Scaling(1, s1, s2), std::make_pair(kOne, 2 * kOne));
  EXPECT_EQ(TXK::Scaling(2, s1, s2), std::make_pair(kOne / 2, kOne));
  EXPECT_EQ(TXK::Scaling(0, s1, s2), std::make_pair(2 * kOne, 2 * kOne));
}

// ---- the band raster ------------------------------------------------------------------------------

std::int32_t F(double v) { return TXK::ZVBFixed(v); }

// Lines mark every row they cross, closed at both ends; other rows are empty.
TEST(ZVBRaster, LinesCoverTheRowsTheyCross) {
  ZVBBandRaster raster;
  raster.MoveTo(F(10), F(30.5));
  raster.LineTo(F(20), F(30.5));
  raster.LineTo(F(30), F(40.5));
  raster.LineTo(F(10), F(40.5));
  raster.Close();
  ZVBBandRaster::Result r;
  raster.Finish(r);
  ASSERT_FALSE(r.empty);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.bottom, 41);
  EXPECT_EQ(r.minX[29], ZVBBandRaster::kEmpty);
  EXPECT_EQ(r.minX[41], ZVBBandRaster::kEmpty);
  EXPECT_EQ(r.minX[30], 10);
  EXPECT_EQ(r.maxX[30], 21);  // the slanted edge at y 31 lies at x 20.5, rounded up
  EXPECT_EQ(r.maxX[35], 26);  // y 35.5 to 36: x 25 to 25.5
  EXPECT_EQ(r.maxX[40], 30);
  EXPECT_EQ(r.minX[40], 10);
}

// A curve wholly above the em adds its control polygon; one inside is
// flattened, so its box stops at the curve and not at the controls.
TEST(ZVBRaster, CurvesOutsideTheBandsAddTheirControlPolygon) {
  struct Case {
    double y;
    std::int32_t right;
  } cases[] = {{-20, 40}, {50, 33}};  // controls at x 40; the curve peaks at 32.5
  for (const Case& c : cases) {
    ZVBBandRaster raster;
    raster.MoveTo(F(10), F(c.y));
    raster.CurveTo(F(40), F(c.y + 1), F(40), F(c.y + 2), F(10), F(c.y + 3));
    raster.Close();
    ZVBBandRaster::Result r;
    raster.Finish(r);
    EXPECT_EQ(r.right, c.right) << c.y;
  }
}

// The rasterized curve follows the cubic: its greatest x per row is the
// curve's within a unit.
TEST(ZVBRaster, FlattenedCubicFollowsTheCurve) {
  ZVBBandRaster raster;
  // A quarter-circle-like arc from (0, 0) to (100, 100).
  const double k = 0.5522847498 * 100;
  raster.MoveTo(F(0), F(0));
  raster.CurveTo(F(k), F(0), F(100), F(100 - k), F(100), F(100));
  raster.LineTo(F(0), F(100));
  raster.Close();
  ZVBBandRaster::Result r;
  raster.Finish(r);
  for (int row = 0; row < 100; row += 7) {
    const double y = row + 1;  // the row's lower edge gives its greatest x
    const double x = std::sqrt(100.0 * 100.0 - (100.0 - y) * (100.0 - y));
    EXPECT_NEAR(r.maxX[row], x, 1.0) << row;
  }
}

// ---- fixtures ------------------------------------------------------------------------------------

class ZVBFontTest : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    txktest::FontObjectTest::SetUp();
    ASSERT_EQ(Zplg::Start(lookup_), 1);
  }
  void TearDown() override {
    Zplg::Stop();
    txktest::FontObjectTest::TearDown();
  }
  TXK::ConstAutoResource<TXK::VirtualFont> Font(const std::string& name) {
    const TXK::FontEngineHandle dict = txktest::FindDict(name);
    EXPECT_FALSE(dict.IsEmpty()) << name;
    return resources->FindOrAddFont(dict, TXK::Array<Real>());
  }
  static std::int32_t Glyph(const ZVBFontTriple& t, char16_t c) { return t.FontInfo()->GlyphForCharacter(c); }
};

// ---- the band raster against fontTools --------------------------------------------------------------

struct ReferenceRow {
  double min, max;
};
struct ReferenceFont {
  std::int32_t base = -1;
  std::map<std::pair<int, int>, ReferenceRow> rows;  // (glyph, row)
};

std::map<std::string, ReferenceFont> ReadReference() {
  std::map<std::string, ReferenceFont> fonts;
  std::ifstream in(TXKLIB_FONTS "/zvb_bands.txt");
  std::string line;
  ReferenceFont* current = nullptr;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    if (line.rfind("font ", 0) == 0) {
      std::string word, name;
      s >> word >> name >> word;
      current = &fonts[name];
      s >> current->base;
      continue;
    }
    int glyph, row;
    ReferenceRow r;
    if (current && s >> glyph >> row >> r.min >> r.max) current->rows[{glyph, row}] = r;
  }
  return fonts;
}

// Every glyph of both fixture fonts: each row's ink equals fontTools' within
// 2 units of 1/1000 em, and the rows with ink are the same.
TEST_F(ZVBFontTest, BandRasterOfEveryGlyphMatchesFontTools) {
  const auto reference = ReadReference();
  ASSERT_EQ(reference.size(), 2u);
  for (const auto& [name, ref] : reference) {
    ZVBFontTriple triple(Font(name), 12);
    const ZVBFontAnalysis* analysis = triple.Font()->Analysis();
    ASSERT_NE(analysis, nullptr);
    ASSERT_EQ(analysis->bands.baseline, ref.base) << name;
    const std::int32_t place = TXK::ZVBFixed((100 - analysis->bands.baseline) / 100.0);
    int checked = 0;
    for (std::int32_t g = 0; g < analysis->glyphCount; ++g) {
      ZVBBandRaster::Result r;
      TXK::ZVBRasterizeGlyph(*triple.FontInfo(), g, place, r);
      for (int row = 0; row < ZVBBandRaster::kRows; ++row) {
        const auto found = ref.rows.find({g, row});
        const bool ink = r.minX[row] != ZVBBandRaster::kEmpty;
        ASSERT_EQ(ink, found != ref.rows.end()) << name << " glyph " << g << " row " << row;
        if (!ink) continue;
        EXPECT_NEAR(r.minX[row], found->second.min, 2.0) << name << " glyph " << g << " row " << row;
        EXPECT_NEAR(r.maxX[row], found->second.max, 2.0) << name << " glyph " << g << " row " << row;
        ++checked;
      }
    }
    EXPECT_GT(checked, 1000) << name;
  }
}

// ---- the font analysis ---------------------------------------------------------------------------------

// Reference glyphs, bands and the two cache kinds by glyph count.
TEST_F(ZVBFontTest, AnalysisFindsReferenceGlyphsBandsAndCacheKind) {
  struct Case {
    const char* font;
    std::int32_t glyphCount;
    bool trees;
  } cases[] = {{"ZVBSans-Regular", 1400, false}, {"ZVBSerif-Regular", 1401, true}};
  for (const Case& c : cases) {
    ZVBFontTriple triple(Font(c.font), 12);
    const ZVBFontAnalysis& a = *triple.Font()->Analysis();
    EXPECT_EQ(a.glyphCount, c.glyphCount) << c.font;
    EXPECT_EQ(a.reservedGlyph, 0) << c.font;
    // T H I x p O o space, in the fixture's glyph order.
    const std::int32_t want[] = {4, 6, 7, 8, 9, 10, 5, 1};
    for (int i = 0; i < ZVBFontAnalysis::kReferenceCount; ++i) EXPECT_EQ(a.glyphs[i], want[i]) << c.font << " " << i;
    EXPECT_EQ(a.bands.baseline, SansBands().baseline) << c.font;
    EXPECT_EQ(a.bands.xHeight, SansBands().xHeight) << c.font;
    EXPECT_EQ(a.bands.cap, SansBands().cap) << c.font;
    EXPECT_EQ(a.bands.low, SansBands().low) << c.font;
    EXPECT_EQ(dynamic_cast<TXK::ZVBCharCacheTree*>(a.glyphCache) != nullptr, c.trees) << c.font;
    EXPECT_EQ(dynamic_cast<TXK::ZVBCharDataCacheTree*>(a.flagsCache) != nullptr, c.trees) << c.font;
    EXPECT_EQ(dynamic_cast<TXK::ZVBCharCacheVector*>(a.glyphCache) != nullptr, !c.trees) << c.font;
  }
}

// Glyph flags come from the class table through either cache kind; a glyph
// no code maps keeps all flags 0.
TEST_F(ZVBFontTest, GlyphFlagsFollowTheClassTable) {
  for (const char* font : {"ZVBSans-Regular", "ZVBSerif-Regular"}) {
    ZVBFontTriple triple(Font(font), 12);
    const ZVBFontAnalysis& a = *triple.Font()->Analysis();
    struct Case {
      std::int32_t glyph;
      ZVBCharFlags flags;
    } cases[] = {{Glyph(triple, u'A'), Flags(1, 0, 0, 0)},
                 {Glyph(triple, u'o'), Flags(0, 1, 0, 0)},
                 {Glyph(triple, u'!'), Flags(1, 0, 1, 1)},
                 {Glyph(triple, u'.'), Flags(0, 0, 0, 0)},
                 {600, Flags(0, 0, 0, 0)}};
    for (const Case& c : cases) {
      ZVBCharFlags got = Flags(9, 9, 9, 9);
      a.flagsCache->Get(got, c.glyph);
      EXPECT_TRUE(got == c.flags) << font << " glyph " << c.glyph;
    }
  }
}

// The vector cache packs first, second, fourth and third flag into bits 0 to
// 3 and unpacks them the same way.
TEST_F(ZVBFontTest, VectorFlagsPackIntoOneByte) {
  struct Case {
    ZVBCharFlags flags;
    std::uint8_t packed;
  } cases[] = {{Flags(1, 0, 0, 0), 1},
               {Flags(0, 1, 0, 0), 2},
               {Flags(0, 0, 0, 1), 4},
               {Flags(0, 0, 1, 0), 8},
               {Flags(1, 1, 1, 1), 15}};
  TXK::ZVBCharDataCacheVector cache(10);
  for (const Case& c : cases) {
    cache.Set(3, c.flags);
    EXPECT_EQ(cache.Packed(3), c.packed);
    ZVBCharFlags back;
    cache.Get(back, 3);
    EXPECT_TRUE(back == c.flags) << int(c.packed);
  }
  ZVBCharFlags none = Flags(1, 1, 1, 1);
  cache.Get(none, 4);
  EXPECT_TRUE(none == Flags(0, 0, 0, 0));
}

// The italic correction: 0 for an upright "I" and for one leaning more than
// 0.85, the slant's share for the engine's synthetic italic.
TEST_F(ZVBFontTest, ItalicCorrectionFromTheStemOfI) {
  ZVBFontTriple upright(Font("ZVBSans-Regular"), 12);
  EXPECT_EQ(upright.Font()->Analysis()->italicCorrection, 0);
  ZVBFontTriple steep(Font("ZVBSlant-Regular"), 12);
  EXPECT_EQ(steep.Font()->Analysis()->italicCorrection, 0);

  TXK::FontEngineHandle italic;
  retriever->MakeSyntheticFontDict(italic, txktest::FindDict("ZVBSans-Regular"), 1, TXK::TypewellFontIdentifier());
  ASSERT_FALSE(italic.IsEmpty());
  const TXK::ConstAutoResource<TXK::VirtualFont> font(
      TXK::AutoPtr<TXK::VirtualFont>(new TXK::TypewellFont(italic, TXK::Array<Real>())), nullptr);
  ZVBFontTriple slanted(font, 12);
  // tan 12 degrees of 1/100 em per band: about 21 units a band, halved.
  EXPECT_GE(slanted.Font()->Analysis()->italicCorrection, 20);
  EXPECT_LE(slanted.Font()->Analysis()->italicCorrection, 22);
}

// ---- profiles --------------------------------------------------------------------------------------------

// Glyphs without a profile: the reserved glyph, an empty one and one wholly
// below band 1.
TEST_F(ZVBFontTest, GlyphsWithoutAProfile) {
  ZVBFontTriple triple(Font("ZVBSans-Regular"), 12);
  const ZVBFontAnalysis& a = *triple.Font()->Analysis();
  for (std::int32_t glyph : {a.reservedGlyph, Glyph(triple, u' '), Glyph(triple, u'_')}) {
    EXPECT_EQ(ZVBGlyphProfile::Extract(*triple.FontInfo(), glyph, a, ZVBCharFlags(), true, TXK::kZVBAmountNear,
                                       TXK::kZVBAmountFar),
              nullptr)
        << glyph;
  }
  ASSERT_GE(Glyph(triple, u'_'), 0);
}

// An unsmoothed "H": bearings, ink extent, bands and stem edges.
TEST_F(ZVBFontTest, ProfileOfAnUprightStem) {
  ZVBFontTriple triple(Font("ZVBSans-Regular"), 12);
  const ZVBFontAnalysis& a = *triple.Font()->Analysis();
  const auto h = ZVBGlyphProfile::Extract(*triple.FontInfo(), Glyph(triple, u'H'), a, Flags(1, 0, 0, 0), false,
                                          TXK::kZVBAmountNear, TXK::kZVBAmountFar);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->advance, 6000);
  EXPECT_EQ(h->leftBearing, 610);
  EXPECT_EQ(h->rightBearing, 600);
  EXPECT_EQ(h->inkLeft, 0);
  EXPECT_EQ(h->inkRight, 4800);
  EXPECT_EQ(h->bottomBand, 23);
  EXPECT_EQ(h->topBand, 93);
  EXPECT_EQ(h->smoothed, 0);
  for (int band : {23, 40, 60, 93}) {
    EXPECT_EQ(h->left[band], -10) << band;
    EXPECT_EQ(h->right[band], -10) << band;
  }
  for (int band : {0, 22, 94, 99}) {
    EXPECT_EQ(h->left[band], 4800) << band;
    EXPECT_EQ(h->right[band], 4800) << band;
  }
}

// Ink within less than one band of the em gives no profile; two bands do.
TEST_F(ZVBFontTest, InkOfLessThanOneBandHasNoProfile) {
  ZVBFontAnalysis analysis;
  analysis.bands = SansBands();
  struct Case {
    std::vector<int> rows;
    bool profile;
  } cases[] = {{{100}, false}, {{100, 101, 102}, false}, {{0}, false}, {{99, 100}, true}, {{1, 2}, true}};
  for (const Case& c : cases) {
    ZVBBandRaster::Result r;
    std::fill(r.minX, r.minX + ZVBBandRaster::kRows, ZVBBandRaster::kEmpty);
    std::fill(r.maxX, r.maxX + ZVBBandRaster::kRows, ZVBBandRaster::kEmpty);
    r.empty = false;
    r.left = 10;
    r.right = 50;
    r.top = c.rows.front();
    r.bottom = c.rows.back() + 1;
    for (int row : c.rows) {
      r.minX[row] = 10;
      r.maxX[row] = 50;
    }
    const auto p = ZVBGlyphProfile::FromRaster(r, 6000, analysis, ZVBCharFlags(), false, 0, 0);
    EXPECT_EQ(p != nullptr, c.profile) << c.rows.front();
    if (p) {
      EXPECT_LT(p->bottomBand, p->topBand);
    }
  }
}

// Smoothing lets an edge recede by the near step per band, by the far step
// near the baseline and the x-height, and rebuilds the bands past the ink.
TEST(ZVBProfiles, SmoothingLimitsHowFastAnEdgeRecedes) {
  std::int32_t v[TXK::kZVBBandCount];
  std::fill(v, v + TXK::kZVBBandCount, 1000);
  v[50] = 0;
  TXK::ZVBSmooth(v, SansBands(), ZVBCharFlags(), 20, 80, TXK::kZVBAmountNear, TXK::kZVBAmountFar, 0);
  struct Case {
    int band;
    std::int32_t value;
  } cases[] = {
      {51, 90},   {55, 450}, {61, 990}, {62, 1000},  // up: 90 a band (near) until it meets the edge
      {49, 90},   {45, 450},                         // down, below the x-height zone: 90 a band
      {81, 1090},                                    // past the top: always rebuilt from below
      {25, 1000},
  };
  for (const Case& c : cases) EXPECT_EQ(v[c.band], c.value) << c.band;
  // Inside the x-height zone (60 to 82, top 80 near the x-height) the step is
  // the far one: a dip at 70 recedes by 500 a band downwards.
  std::fill(v, v + TXK::kZVBBandCount, 3000);
  v[70] = 0;
  TXK::ZVBSmooth(v, SansBands(), ZVBCharFlags(), 20, 80, TXK::kZVBAmountNear, TXK::kZVBAmountFar, 0);
  EXPECT_EQ(v[69], 500);
  EXPECT_EQ(v[66], 2000);
  EXPECT_EQ(v[71], 90);
}

// The mean band distance: one band is its own sum; the mean is taken over
// the square roots.
TEST(ZVBDistances, MeanBandDistance) {
  std::int32_t p[TXK::kZVBBandCount] = {}, q[TXK::kZVBBandCount] = {};
  p[10] = 700;
  q[10] = 300;
  p[11] = -200;
  q[11] = -50;
  p[12] = 100;
  q[12] = 0;
  p[13] = 400;
  q[13] = 0;
  struct Case {
    int lo, hi;
    std::int32_t want;
  } cases[] = {{10, 10, 1000}, {11, 11, -250}, {12, 13, 225}, {13, 12, 0}, {12, 12, 100}};
  for (const Case& c : cases) EXPECT_EQ(TXK::ZVBMeanBandDistance(p, q, c.lo, c.hi), c.want) << c.lo << "-" << c.hi;
}

// raise compares each band with its own and its neighbours' left edges
// within the range only.
TEST(ZVBDistances, RaiseToTheMinimumGap) {
  std::int32_t p[TXK::kZVBBandCount], q[TXK::kZVBBandCount];
  std::fill(p, p + TXK::kZVBBandCount, 500);
  std::fill(q, q + TXK::kZVBBandCount, 500);
  q[30] = -900;  // just outside the range [31, 40]
  q[35] = -300;
  struct Case {
    int from, to;
    std::int32_t limit, current, want;
  } cases[] = {
      {31, 40, 0, -1000, -200},   // 500 + -300 at band 35 (and 34, 36 as neighbours)
      {31, 40, 0, 0, 0},          // already above
      {36, 40, 0, -1000, -1000},  // q[35] lies outside the range
      {37, 40, 0, -1000, -1000},  // nothing small: limit - 1000 is below current
      {31, 30, 0, -7, -7},        // an empty range changes nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(TXK::ZVBRaise(p, q, c.from, c.to, c.limit, c.current), c.want) << c.from << "-" << c.to;
}

// Two flat profiles; with weight 0 the calibrated distance is the profile
// distance alone, else it mixes in the bearings and the targets.
TEST(ZVBDistances, CalibratedDistanceByWeight) {
  ZVBGlyphProfile l, r;
  std::fill(l.right, l.right + TXK::kZVBBandCount, 100);
  std::fill(r.left, r.left + TXK::kZVBBandCount, 300);
  l.bottomBand = r.bottomBand = 22;
  l.topBand = r.topBand = 80;
  ZVBStyleCalibration k;
  k.lowerSelf = 1000;
  k.upperSelf = 2000;
  k.quarterSpace = 111;
  k.lowerTarget = 40;
  k.upperTarget = 80;
  struct Case {
    std::int32_t weight, d;
    ZVBCharFlags left, right;
    std::int32_t want;
  } cases[] = {
      {0, 1000, ZVBCharFlags(), ZVBCharFlags(), 600},                  // 1000 - 400
      {0, 5000, Flags(1, 0, 0, 0), Flags(1, 0, 0, 0), 1600},           // capitals: the upper self distance
      {0, 0, Flags(1, 0, 0, 0), Flags(0, 1, 0, 0), 1100},              // the mean of the two
      {0, 0, Flags(0, 0, 1, 0), Flags(0, 0, 0, 0), 711},               // punctuation on the left
      {0x8000, 1000, ZVBCharFlags(), ZVBCharFlags(), 500 + 300 + 80},  // both upper targets halved
      {0x8000, 1000, Flags(0, 1, 0, 0), Flags(0, 1, 0, 0), 500 + 300 + 40},
  };
  for (const Case& c : cases) {
    k.weight = c.weight;
    l.flags = c.left;
    r.flags = c.right;
    EXPECT_EQ(TXK::ZVBCalibratedDistance(l, r, k, c.d, SansBands()), c.want) << c.weight << " " << c.d;
  }
  // Ink that would overlap is held at the limit.
  k.weight = 0;
  l.flags = r.flags = ZVBCharFlags();
  k.lowerSelf = -5000;
  EXPECT_EQ(TXK::ZVBCalibratedDistance(l, r, k, 0, SansBands()), -400);
}

// The slope limit lets a profile that stays below the x-height zone's
// middle recede by 20 units (plus the shift) a band past its ink.
TEST(ZVBDistances, SlopeLimitPastTheInk) {
  std::int32_t v[TXK::kZVBBandCount];
  std::fill(v, v + TXK::kZVBBandCount, 1000);
  v[40] = 0;
  TXK::ZVBSlopeLimit(v, 30, 40, SansBands(), 5);  // top 40 lies below 22 + 2/3 of 50
  EXPECT_EQ(v[41], 25);
  EXPECT_EQ(v[44], 100);
  EXPECT_EQ(v[39], 1000);  // the bottom 30 is not above 22 + 1/3 of 50: nothing below
  std::fill(v, v + TXK::kZVBBandCount, 1000);
  v[50] = 0;
  TXK::ZVBSlopeLimit(v, 50, 90, SansBands(), 0);  // a bottom above the zone's lower third
  EXPECT_EQ(v[49], 20);
  EXPECT_EQ(v[51], 1000);
}

// Flat profiles: a right glyph at twice the size doubles its distances; a
// scale that would push its ink out of the em is limited and undone.
TEST(ZVBDistances, ScaledDistanceResamplesTheProfiles) {
  ZVBFontAnalysis analysis;
  analysis.bands = SansBands();
  ZVBStyleCalibration k;
  k.analysis = &analysis;
  k.lowerSelf = k.upperSelf = 1000;
  ZVBGlyphProfile l, r;
  std::fill(l.right, l.right + TXK::kZVBBandCount, 100);
  std::fill(r.left, r.left + TXK::kZVBBandCount, 300);
  l.bottomBand = 22;
  l.topBand = 80;
  r.bottomBand = 22;
  r.topBand = 40;
  EXPECT_EQ(k.PairDistance(l, r), 600);
  EXPECT_EQ(k.ScaledDistance(l, kOne, r, kOne, true, analysis), 600);
  EXPECT_EQ(k.ScaledDistance(l, kOne, r, 2 * kOne, true, analysis), 300);
  r.topBand = 80;  // 22 + 2 x 58 would pass band 99
  EXPECT_NEAR(k.ScaledDistance(l, kOne, r, 2 * kOne, true, analysis), 300, 3);
  // A right font whose baseline band lies 3 higher moves its profile down.
  ZVBFontAnalysis higher;
  higher.bands = SansBands();
  higher.bands.baseline = 25;
  std::fill(r.left, r.left + TXK::kZVBBandCount, 300);
  for (int i = 60; i < TXK::kZVBBandCount; ++i) r.left[i] = 3000;  // far away from band 60 up
  r.topBand = 80;
  const std::int32_t same = k.ScaledDistance(l, kOne, r, kOne, true, analysis);
  const std::int32_t shifted = k.ScaledDistance(l, kOne, r, kOne, true, higher);
  EXPECT_LT(shifted, same);  // more of the far part falls into the measured bands
}

// ---- kerning --------------------------------------------------------------------------------------------

// For each fixture font the open pairs close up against a pair of stems.
TEST_F(ZVBFontTest, OpenPairsKernTighterThanStems) {
  for (const char* name : {"ZVBSans-Regular", "ZVBSerif-Regular"}) {
    ZVBFontTriple triple(Font(name), 12);
    Real av = 0, to = 0, hh = 0;
    triple.PairKerning(av, Glyph(triple, u'A'), Glyph(triple, u'V'));
    triple.PairKerning(to, Glyph(triple, u'T'), Glyph(triple, u'o'));
    triple.PairKerning(hh, Glyph(triple, u'H'), Glyph(triple, u'H'));
    EXPECT_LT(av, hh) << name;
    EXPECT_LT(to, hh) << name;
    EXPECT_LT(av, -0.3f) << name;  // a visible amount at 12 points
  }
}

// A second lookup answers the cached value; the style's entries and blocks
// go with it.
TEST_F(ZVBFontTest, KernValuesAreCachedUntilTheStyleGoes) {
  TXK::ZVBKernCache& cache = TXK::GetZVBKernCache();
  const std::int32_t entries = cache.EntryCount();
  const std::int32_t blocks = cache.BlockCount();
  {
    ZVBFontTriple triple(Font("ZVBSans-Regular"), 12);
    const std::int32_t a = Glyph(triple, u'A'), v = Glyph(triple, u'V');
    Real first = 0;
    triple.PairKerning(first, a, v);
    EXPECT_EQ(cache.EntryCount(), entries + 1);
    ZVBKernKey key;
    key.words[0] = a;
    key.words[1] = v;
    key.words[3] = triple.Style()->Serial();
    Real stored = 0;
    ASSERT_TRUE(cache.Find(key, stored));
    EXPECT_EQ(stored, first);
    cache.Insert(key, 42.0f);  // a newer entry for the key answers first
    Real again = 0;
    triple.PairKerning(again, a, v);
    EXPECT_EQ(again, 42.0f);
    // More entries than one pool holds take a second block.
    for (std::int32_t g = 20; g < 20 + TXK::ZVBKernCache::kPoolEntries; ++g) {
      ZVBKernKey k = key;
      k.words[0] = g;
      cache.Insert(k, 1.0f);
    }
    EXPECT_GE(cache.BlockCount(), blocks + 2);
  }
  EXPECT_EQ(cache.EntryCount(), entries);
  EXPECT_EQ(cache.BlockCount(), blocks);
}

// Two kerners of one font resource and size share its style: the second one's first
// pair is answered from the cache, and the values stay until the last of
// them goes. Another size shares the font's analysis but not the style.
TEST_F(ZVBFontTest, KernersOfOneFontAndSizeShareTheStyle) {
  TXK::ZVBKernCache& cache = TXK::GetZVBKernCache();
  const std::int32_t entries = cache.EntryCount();
  const auto font = Font("ZVBSans-Regular");
  {
    auto first = std::make_unique<ZVBFontTriple>(font, 12);
    const std::int32_t a = Glyph(*first, u'A'), v = Glyph(*first, u'V');
    Real kerned = 0;
    first->PairKerning(kerned, a, v);
    ASSERT_EQ(cache.EntryCount(), entries + 1);

    ZVBFontTriple second(font, 12);
    EXPECT_EQ(second.FontInfo(), first->FontInfo());
    EXPECT_EQ(second.Font(), first->Font());
    EXPECT_EQ(second.Style(), first->Style());
    Real again = 0;
    second.PairKerning(again, a, v);
    EXPECT_EQ(again, kerned);
    EXPECT_EQ(cache.EntryCount(), entries + 1);

    ZVBFontTriple bigger(font, 24);
    EXPECT_EQ(bigger.Font(), first->Font());
    EXPECT_NE(bigger.Style(), first->Style());
    EXPECT_NE(bigger.Style()->Serial(), first->Style()->Serial());
    Real big = 0;
    bigger.PairKerning(big, a, v);
    EXPECT_EQ(cache.EntryCount(), entries + 2);

    first.reset();
    EXPECT_EQ(cache.EntryCount(), entries + 2);  // the style lives on in the second
  }
  EXPECT_EQ(cache.EntryCount(), entries);
}

// A glyph without ink kerns by 0 and leaves nothing in the cache.
TEST_F(ZVBFontTest, InklessGlyphKernsZeroUncached) {
  ZVBFontTriple triple(Font("ZVBSans-Regular"), 12);
  const std::int32_t entries = TXK::GetZVBKernCache().EntryCount();
  for (char16_t other : {u'A', u'H'}) {
    Real k = 1;
    triple.PairKerning(k, Glyph(triple, u' '), Glyph(triple, other));
    EXPECT_EQ(k, 0.0f);
    triple.PairKerning(k, Glyph(triple, other), Glyph(triple, u'_'));
    EXPECT_EQ(k, 0.0f);
  }
  EXPECT_EQ(TXK::GetZVBKernCache().EntryCount(), entries);
}

// Across two kerners of one font at one size the value is the same font's;
// the pair node goes with either style.
TEST_F(ZVBFontTest, CrossPairKerningAtEqualSizesIsTheSameFontValue) {
  for (const char* name : {"ZVBSans-Regular", "ZVBSerif-Regular"}) {
    const std::int32_t nodes = TXK::GetZVBKernCache().PairNodeCount();
    {
      ZVBFontTriple first(Font(name), 12), second(Font(name), 12), bigger(Font(name), 24);
      for (const char16_t* pair : {u"AV", u"To", u"HH", u"oo", u"VA"}) {
        const std::int32_t g1 = Glyph(first, pair[0]), g2 = Glyph(first, pair[1]);
        Real same = 0, cross = 0, scaled = 0;
        first.PairKerning(same, g1, g2);
        first.CrossPairKerning(cross, g1, g2, second);
        EXPECT_NEAR(cross, same, 0.001) << name << " " << char(pair[0]) << char(pair[1]);
        // A bigger right glyph is another value.
        first.CrossPairKerning(scaled, g1, g2, bigger);
        EXPECT_TRUE(std::isfinite(scaled));
      }
      EXPECT_EQ(TXK::GetZVBKernCache().PairNodeCount(), nodes + 2);
    }
    EXPECT_EQ(TXK::GetZVBKernCache().PairNodeCount(), nodes);
  }
}

// A pair node goes, with the values kept under it, when the style it names
// second goes, though the first lives on.
TEST_F(ZVBFontTest, PairNodesGoWithEitherStyle) {
  TXK::ZVBKernCache& cache = TXK::GetZVBKernCache();
  ZVBFontTriple first(Font("ZVBSans-Regular"), 12);
  const std::int32_t nodes = cache.PairNodeCount();
  const std::int32_t entries = cache.EntryCount();
  {
    ZVBFontTriple second(Font("ZVBSerif-Regular"), 18);
    Real k = 0;
    first.CrossPairKerning(k, Glyph(first, u'A'), Glyph(second, u'V'), second);
    first.CrossPairKerning(k, Glyph(first, u'T'), Glyph(second, u'o'), second);
    EXPECT_EQ(cache.PairNodeCount(), nodes + 1);
    EXPECT_EQ(cache.EntryCount(), entries + 2);
  }
  EXPECT_EQ(cache.PairNodeCount(), nodes);
  EXPECT_EQ(cache.EntryCount(), entries);
}

// Edge insets are cached under their own keys; "T" stays unsmoothed in the
// glyph cache for pair kerning.
TEST_F(ZVBFontTest, EdgeInsetsAreCachedAndKeepTheUnsmoothedT) {
  ZVBFontTriple triple(Font("ZVBSans-Regular"), 12);
  const std::int32_t t = Glyph(triple, u'T'), o = Glyph(triple, u'o');
  Real pair = 0;
  triple.PairKerning(pair, t, o);
  const ZVBGlyphProfile* cached = triple.Font()->Analysis()->glyphCache->Get(t);
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->smoothed, 0);
  const std::int32_t entries = TXK::GetZVBKernCache().EntryCount();
  Real lead = 0, trail = 0, again = 0;
  triple.LeadingInset(lead, 12, t);
  triple.TrailingInset(trail, 12, t);
  EXPECT_EQ(TXK::GetZVBKernCache().EntryCount(), entries + 2);
  triple.LeadingInset(again, 12, t);
  EXPECT_EQ(again, lead);
  EXPECT_EQ(TXK::GetZVBKernCache().EntryCount(), entries + 2);
  EXPECT_EQ(triple.Font()->Analysis()->glyphCache->Get(t), cached);
  EXPECT_EQ(cached->smoothed, 0);
  EXPECT_TRUE(std::isfinite(lead));
  EXPECT_TRUE(std::isfinite(trail));
  // A glyph that stands back from the edge ("o") insets less than a stem.
  Real stem = 0, round = 0;
  triple.LeadingInset(stem, 12, Glyph(triple, u'H'));
  triple.LeadingInset(round, 12, o);
  EXPECT_NE(stem, round);
}

// Without memory for the font info the kerner throws bad_alloc and leaves
// no broker block behind.
TEST_F(ZVBFontTest, NoMemoryThrowsAndReleasesWhatWasMade) {
  const auto font = Font("ZVBSans-Regular");
  const std::int64_t blocks = Kux::testing::LiveBlocks();
  Kux::testing::FailNextAlloc();
  EXPECT_THROW(ZVBFontTriple(font, 12), std::bad_alloc);
  EXPECT_EQ(Kux::testing::LiveBlocks(), blocks);
}

// A font without a dictionary has no analysis and kerns by 0.
TEST_F(ZVBFontTest, FontWithoutDictionaryKernsZero) {
  ZVBFontTriple triple(TXK::ConstAutoResource<TXK::VirtualFont>(), 12);
  EXPECT_EQ(triple.Font()->Analysis(), nullptr);
  EXPECT_EQ(triple.Style()->Calibration(), nullptr);
  Real k = 1;
  triple.PairKerning(k, 2, 3);
  EXPECT_EQ(k, 0.0f);
  triple.LeadingInset(k, 12, 2);
  EXPECT_EQ(k, 0.0f);
}

// The bucket of a key hashes its 16 bytes in memory order, each sign-extended.
TEST(ZVBCaches, KernKeyBuckets) {
  auto bucket = [](std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    ZVBKernKey k;
    k.words[0] = a;
    k.words[1] = b;
    k.words[2] = c;
    k.words[3] = d;
    return TXK::ZVBKernCache::Bucket(k);
  };
  EXPECT_EQ(bucket(0, 0, 0, 0), 0u);
  EXPECT_EQ(bucket(1, 0, 0, 0), 32768u % 7001u);
  EXPECT_EQ(bucket(0, 0, 0, 1 << 24), 1u);
  EXPECT_EQ(bucket(0xFF, 0, 0, 0), (0xFFFFFFFFu << 15) % 7001u);
}

}  // namespace

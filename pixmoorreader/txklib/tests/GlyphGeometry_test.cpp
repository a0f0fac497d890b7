// The glyph geometry over the fixture fonts: copies and offsets, rotation
// matrices, the adjustment walk, the world-ready layout, hidden glyphs in
// their cells and the ink bounds against FreeType's control boxes.
#include "TestFontRetriever.h"
#include "TestGlyphCursor.h"

#include "TXKGlyphGeometry.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using TXK::Array;
using TXK::GlyphGeometry;
using TXK::Matrix;
using TXK::Point;
using TXK::Rectangle;
using TXK::Real;
using txktest::TestGlyphCursor;

constexpr Real kSize = 20;

TXK::TypewellFont SansFont() {
  TXK::FontEngineHandle dict = txktest::FindDict("FixtureSans-Regular");
  if (dict.IsEmpty()) throw std::string("no fixture font");
  return TXK::TypewellFont(dict, Array<Real>());
}

Array<Real> Reals(std::initializer_list<Real> values) {
  Array<Real> a;
  for (Real v : values) a.Append(v);
  return a;
}

GlyphGeometry Ids(std::initializer_list<int> ids) {
  GlyphGeometry g;
  for (int id : ids) g.Append(id);
  return g;
}

std::int32_t GlyphOf(const TXK::VirtualFont& font, char16_t c) {
  std::int32_t g = 0;
  font.GetGlyphForCharacter(g, c, 0, 1000);
  return g;
}

GlyphGeometry GlyphsOf(const TXK::VirtualFont& font, const std::u16string& text) {
  GlyphGeometry g;
  for (char16_t c : text) g.Append(GlyphOf(font, c));
  return g;
}

TEST(GlyphGeometry, CopyRangeTakesIdsBoundariesOriginsAndMatrices) {
  GlyphGeometry g = Ids({10, 11, 12, 13, 14, 15});
  for (int i = 0; i <= 6; ++i) {
    g.Boundaries.Append(Real(i) * 5);
    g.Origins.Append(Point<Real>{Real(i) * 5, 1});
  }
  for (int i = 0; i < 6; ++i) g.Matrices.Append(Matrix(1, 0, 0, 1, Real(i), 0));
  g.OnPath = true;
  const GlyphGeometry c = g.CopyRange(2, 5);
  ASSERT_EQ(c.Length(), 3);
  EXPECT_EQ(c[0], 12);
  EXPECT_EQ(c[2], 14);
  ASSERT_EQ(c.Boundaries.Length(), 4);
  EXPECT_EQ(c.Boundaries[3], 25);
  ASSERT_EQ(c.Origins.Length(), 4);
  EXPECT_EQ(c.Origins[0].x, 10);
  ASSERT_EQ(c.Matrices.Length(), 3);
  EXPECT_EQ(c.Matrices[0].tx, 2);
  EXPECT_TRUE(c.IsOnPath());
  // Without matrices the copy has none; a range past the end is clamped.
  g.Matrices.RemoveAll();
  const GlyphGeometry tail = g.CopyRange(4, 9);
  EXPECT_EQ(tail.Length(), 2);
  EXPECT_EQ(tail.Boundaries.Length(), 3);
  EXPECT_EQ(tail.Matrices.Length(), 0);

  GlyphGeometry moved = g;
  moved.Offset({3, -2});
  EXPECT_EQ(moved.Origins[6].x, 33);
  EXPECT_EQ(moved.Origins[6].y, -1);
}

TEST(GlyphGeometry, RangeConstructorTakesTheIdsWithRoom) {
  const GlyphGeometry source = Ids({1, 2, 3, 4});
  const GlyphGeometry g(source, 1, 3);
  ASSERT_EQ(g.Length(), 2);
  EXPECT_EQ(g[0], 2);
  EXPECT_EQ(g[1], 3);
  EXPECT_EQ(g.Boundaries.Length(), 0);
  EXPECT_EQ(g.Matrices.Length(), 0);
  EXPECT_FALSE(g.IsOnPath());
}

TEST(GlyphGeometry, SkewPostConcatenatesTheTangents) {
  Matrix m;
  m.Skew(45, 0);
  EXPECT_NEAR(m.c, 1, 1e-5);
  EXPECT_NEAR(m.b, 0, 1e-6);
  Matrix r = Matrix::MakeRotation(90);
  r.Skew(0, 45);  // (x, y) -> rotated, then y += x
  const Point<Real> p = r.TransformPoint({1, 0});
  EXPECT_NEAR(p.x, 0, 1e-5);
  EXPECT_NEAR(p.y, 1, 1e-5);
  Matrix s;
  s.Skew(30, 0);
  EXPECT_NEAR(s.TransformPoint({0, 1}).x, std::tan(30 * 3.1415927 / 180), 1e-6);
}

TEST(GlyphGeometry, RoundingIsHalvesAwayFromZero) {
  Array<Point<Real>> o;
  for (Real x : {0.0f, 1.5f, 2.75f, 2.25f}) o.Append(Point<Real>{x, -0.5f});
  TXK::RoundAdvancesAlongLine(o, 0);
  // Advances 1.5, 1.25, -0.5 become 2, 1, -1.
  EXPECT_EQ(o[1].x, 2);
  EXPECT_EQ(o[2].x, 3);
  EXPECT_EQ(o[3].x, 2);
  TXK::RoundCrossCoordinates(o, 0);
  EXPECT_EQ(o[0].y, -1);
}

class GlyphGeometryFont : public txktest::FontObjectTest {};

TEST_F(GlyphGeometryFont, RotationMatricesOnlyOutsideTheTolerance) {
  const TXK::TypewellFont font = SansFont();

  Array<Point<Real>> origins;
  for (Real x : {0.0f, 10.0f, 22.0f}) origins.Append(Point<Real>{x, 0});
  const Array<Real> left = Reals({0, 2});
  struct Case {
    Real rotation;
    std::int32_t direction;
    bool result;
    std::int32_t count;
  } cases[] = {{0.004f, 0, false, 0}, {-0.004f, 0, false, 0}, {90, 0, true, 2}, {30, 1, false, 2}};
  for (const Case& c : cases) {
    TestGlyphCursor cursor(font, kSize, c.direction);
    cursor.rotation = c.rotation;
    Array<Matrix> matrices;
    EXPECT_EQ(GlyphGeometry::BuildRotationMatrices(left, origins, matrices, cursor), c.result) << c.rotation;
    EXPECT_EQ(matrices.Length(), c.count) << c.rotation;
  }
  // Horizontal, 90 degrees: the second glyph (advance 12, left offset 2)
  // turns about (5, half the second box's top) and moves right by 1.
  TestGlyphCursor cursor(font, kSize, 0);
  cursor.rotation = 90;
  Array<Matrix> matrices;
  GlyphGeometry::BuildRotationMatrices(left, origins, matrices, cursor);
  const Point<Real> centre{5, TXK::MetricsSecondBox(cursor.GetFontMetrics())[0] / 2};
  const Point<Real> mapped = matrices[1].TransformPoint(centre);
  EXPECT_NEAR(mapped.x, centre.x + 1, 1e-4);
  EXPECT_NEAR(mapped.y, centre.y, 1e-4);
  const Point<Real> right = matrices[1].TransformPoint({centre.x + 1, centre.y});
  EXPECT_NEAR(right.x, centre.x + 1, 1e-4);  // turned by -90: +x goes to -y
  EXPECT_NEAR(right.y, centre.y - 1, 1e-4);
  // Vertical: a plain quarter turn.
  TestGlyphCursor vertical(font, kSize, 1);
  vertical.rotation = 30;
  Array<Matrix> quarter;
  GlyphGeometry::BuildRotationMatrices(left, origins, quarter, vertical);
  EXPECT_EQ(quarter[0], Matrix::MakeRotation(90));
}

// The adjustment walk over the font's advances, worked out here: front and
// back fixed amounts move the origins, a negative one pulls the next origin
// back, and the boundaries never decrease.
TEST_F(GlyphGeometryFont, LayoutFromFontWalksTheAdjustments) {
  const TXK::TypewellFont font = SansFont();
  TestGlyphCursor cursor(font, kSize, 0);
  GlyphGeometry plain = GlyphsOf(font, u"AVaf");
  TXK::FlatRun<TXK::GlyphAdjustments> none;
  plain.LayoutFromFont({5, 7}, none, cursor, false);
  ASSERT_EQ(plain.Origins.Length(), 5);
  ASSERT_EQ(plain.Boundaries.Length(), 5);
  std::vector<Real> advances;
  TXK::FontEngineHandle instance;
  for (int i = 0; i < 4; ++i) {
    Point<Real> a;
    TXK::FontBox box;
    font.GetGlyphExtent(plain[i], a, box, 0, kSize, kSize, instance);
    advances.push_back(a.x);
    EXPECT_NEAR(plain.Origins[i + 1].x - plain.Origins[i].x, a.x, 1e-4);
    EXPECT_NEAR(plain.Boundaries[i], plain.Origins[i].x - 5, 1e-4);
    EXPECT_EQ(plain.Origins[i].y, 7);
  }

  // Glyph 1 gets front fixed 2 and back fixed -(advance 1 + 6): its origin
  // moves by 2 and everything after it by the shift S.
  TXK::GlyphAdjustments first, second, third;
  second.frontFixed = 2;
  second.backFixed = -(advances[1] + 6);
  third.backScale = 0.5f;
  TXK::FlatRun<TXK::GlyphAdjustments> runs;
  runs.Append(first, 1);
  runs.Append(second, 1);
  runs.Append(third, 3);
  GlyphGeometry g = GlyphsOf(font, u"AVaf");
  g.LayoutFromFont({5, 7}, runs, cursor, false);
  std::vector<Real> x(5), b(5);
  Real S = 0, prev = 0;
  Real origin = 5;
  for (int i = 0; i < 5; ++i) {
    const Real a = i < 4 ? advances[i] : 0;
    Real o = origin + S;
    b[i] = std::max(prev, o - 5);
    prev = b[i];
    Real adv = a;
    if (i == 1) {
      o += 2;
      adv += second.backFixed + 2;
    } else if (i >= 2) {
      adv += a * 0.5f;
    }
    S += adv - a;
    x[i] = o;
    origin += a;
  }
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(g.Origins[i].x, x[i], 1e-3) << i;
    EXPECT_NEAR(g.Boundaries[i], b[i], 1e-3) << i;
    if (i) {
      EXPECT_GE(g.Boundaries[i], g.Boundaries[i - 1]) << i;
    }
  }
  EXPECT_LT(g.Origins[2].x - 5, g.Boundaries[2]);  // pulled back, boundary held
}

// A character rotation widens each glyph to the width of its turned cell
// and turns it about its centre.
TEST_F(GlyphGeometryFont, LayoutFromFontWidensRotatedGlyphs) {
  const TXK::TypewellFont font = SansFont();
  TestGlyphCursor cursor(font, kSize, 0);
  cursor.rotation = 90;
  GlyphGeometry g = GlyphsOf(font, u"AA");
  g.LayoutFromFont({0, 0}, TXK::FlatRun<TXK::GlyphAdjustments>(), cursor, false);
  TXK::FontEngineHandle instance;
  Point<Real> a;
  TXK::FontBox box;
  font.GetGlyphExtent(g[0], a, box, 0, kSize, kSize, instance);
  const TXK::FontGroupInfo::Box em = TXK::MetricsFirstBox(cursor.GetFontMetrics());
  const Real H = std::fabs(em[1] - em[0]);
  const Real extra = H - a.x;  // the turned cell is H wide
  const Matrix M = Matrix::MakeRotation(-90);
  const Point<Real> c = TXK::GlyphCenter(0, {a.x, 0}, cursor.GetFontMetrics());
  const Point<Real> tc = M.TransformPoint(c);
  EXPECT_NEAR(g.Origins[0].x, extra / 2 + c.x - tc.x, 1e-3);
  EXPECT_NEAR(g.Origins[0].y, c.y - tc.y, 1e-3);
  EXPECT_NEAR(g.Origins[1].x, a.x + extra + extra / 2 + c.x - tc.x, 1e-3);
  EXPECT_NEAR(g.Origins[2].x, 2 * (a.x + extra), 1e-3);
  EXPECT_NEAR(g.Boundaries[1], a.x + extra, 1e-3);
}

struct WorldReadyCase {
  const char* name;
  std::int32_t direction;
  bool fractional;
  bool modelFlag;
  std::vector<Point<Real>> expected;
};

TEST_F(GlyphGeometryFont, LayoutFromWorldReadyFromTheComposersArrays) {
  const TXK::TypewellFont font = SansFont();
  const Array<Real> xs = Reals({100, 110.4f, 121.5f, 130.2f});
  const Array<Real> ys = Reals({50, 50.3f, 50.6f, 49.4f});
  const Array<Real> diacX = Reals({0, 1, 0});
  const Array<Real> diacY = Reals({0, 0, 2});
  const Array<Real> left = Reals({0.5f, 0, 0});
  const Point<Real> start{3, 4};
  const WorldReadyCase cases[] = {
      {"horizontal fractional", 0, true, true, {{3.5f, 4}, {14.4f, 4.3f}, {24.5f, 6.6f}, {33.2f, 3.4f}}},
      {"horizontal whole",
       0,
       false,
       false,
       // advances 10.4, 11.1, 8.7 -> 10, 11, 9; cross 4.3 -> 4, 4.6 -> 5
       {{3.5f, 4}, {14, 4}, {24, 7}, {33, 3}}},
      {"vertical fractional",
       1,
       true,
       true,
       // x from the y array, y from the x array, the start turned a
       // quarter (its x goes down the line); diacritics turned
       {{-4, 3.5f}, {-3.7f, 14.4f}, {-5.4f, 24.5f}, {-4.6f, 33.2f}}},
  };
  for (const WorldReadyCase& c : cases) {
    TestGlyphCursor cursor(font, kSize, c.direction);
    cursor.fractional = c.fractional;
    cursor.modelStateFlag = c.modelFlag;
    GlyphGeometry g = Ids({1, 2, 3});
    g.LayoutFromWorldReady(start, xs, ys, diacX, diacY, left, cursor);
    ASSERT_EQ(g.Origins.Length(), 4) << c.name;
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(g.Origins[i].x, c.expected[i].x, 1e-3) << c.name << " " << i;
      EXPECT_NEAR(g.Origins[i].y, c.expected[i].y, 1e-3) << c.name << " " << i;
    }
    ASSERT_EQ(g.Boundaries.Length(), 4);
    EXPECT_EQ(g.Boundaries[0], 0);
    EXPECT_EQ(g.Matrices.Length(), 0);
  }
  // Vertical with sideways glyphs moves the base point back by half the
  // first extent.
  TestGlyphCursor sideways(font, kSize, 2);
  GlyphGeometry g = Ids({1, 2, 3});
  g.LayoutFromWorldReady(start, xs, ys, diacX, diacY, left, sideways);
  EXPECT_NEAR(g.Origins[3].x, -4.6f - TXK::MetricsFirstExtent(sideways.GetFontMetrics()) / 2, 1e-3);
  // Rotated glyphs keep their left offsets in their matrices.
  TestGlyphCursor turned(font, kSize, 0);
  turned.rotation = 45;
  GlyphGeometry r = Ids({1, 2, 3});
  r.LayoutFromWorldReady(start, xs, ys, diacX, diacY, left, turned);
  EXPECT_EQ(r.Matrices.Length(), 3);
  EXPECT_NEAR(r.Origins[0].x, 3, 1e-4);
}

TEST_F(GlyphGeometryFont, HiddenGlyphsSitInTheirCells) {
  const TXK::TypewellFont font = SansFont();
  GlyphGeometry visible = GlyphsOf(font, u"AoV");
  for (Real x : {0.0f, 12.0f, 40.0f, 52.0f}) {
    visible.Origins.Append(Point<Real>{x, 30});
    visible.Boundaries.Append(x);
  }
  Array<TXK::HiddenGlyphMark> marks;
  marks.Append(TXK::HiddenGlyphMark{1, u'i'});
  const std::int32_t mark = GlyphOf(font, u'i');
  TXK::FontEngineHandle instance;
  Point<Real> a;
  TXK::FontBox box;
  font.GetGlyphExtent(mark, a, box, 0, kSize, kSize, instance);
  ASSERT_LT(a.x, 28);

  struct Case {
    const char* name;
    std::int32_t engine, paragraphDirection;
    Real x;
  } cases[] = {
      {"centred", 0, 0, 12 + (28 - a.x) / 2},
      {"world-ready left to right", 1, 0, 2 + 12 + (28 - a.x) / 2},
      {"world-ready right to left", 1, 1, 2 + 12 + (28 - a.x) / 2 + box.right},
  };
  for (const Case& c : cases) {
    TestGlyphCursor cursor(font, kSize, 0);
    cursor.composerEngine = c.engine;
    cursor.paragraphDirection = c.paragraphDirection;
    GlyphGeometry hidden;
    hidden.LayoutHiddenGlyphs({2, 0}, marks, visible, cursor);
    ASSERT_EQ(hidden.Length(), 1) << c.name;
    EXPECT_EQ(hidden[0], mark);
    ASSERT_EQ(hidden.Origins.Length(), 2) << c.name;
    EXPECT_NEAR(hidden.Origins[0].x, c.x, 1e-3) << c.name;
    EXPECT_NEAR(hidden.Origins[0].y, 30, 1e-3) << c.name;
    EXPECT_EQ(hidden.Origins[1].x, 40) << c.name;  // the visible origin after it
  }

  // A mark wider than its world-ready cell: moved left by the excess in a
  // right-to-left paragraph, left at the cell's start otherwise.
  GlyphGeometry narrow = GlyphsOf(font, u"AB");
  for (Real x : {0.0f, 1.0f, 20.0f}) {
    narrow.Origins.Append(Point<Real>{x, 0});
    narrow.Boundaries.Append(x);
  }
  Array<TXK::HiddenGlyphMark> wide;
  wide.Append(TXK::HiddenGlyphMark{0, u'V'});
  Point<Real> wa;
  TXK::FontBox wbox;
  font.GetGlyphExtent(GlyphOf(font, u'V'), wa, wbox, 0, kSize, kSize, instance);
  for (std::int32_t dir : {0, 1}) {
    TestGlyphCursor cursor(font, kSize, 0);
    cursor.composerEngine = 1;
    cursor.paragraphDirection = dir;
    GlyphGeometry hidden;
    hidden.LayoutHiddenGlyphs({0, 0}, wide, narrow, cursor);
    const Real expected = dir ? -(wa.x - 1) + wbox.right : 0;
    EXPECT_NEAR(hidden.Origins[0].x, expected, 1e-3) << dir;
  }
  // A character the font lacks is skipped.
  Array<TXK::HiddenGlyphMark> missing;
  missing.Append(TXK::HiddenGlyphMark{0, 0x4E00});
  TestGlyphCursor cursor(font, kSize, 0);
  GlyphGeometry none;
  none.LayoutHiddenGlyphs({0, 0}, missing, narrow, cursor);
  EXPECT_EQ(none.Length(), 0);
  EXPECT_EQ(none.Origins.Length(), 0);
}

// FreeType's control box of a glyph at the size and matrix, in the engine's
// y-down box (top, bottom, left, right).
struct FreeTypeFace {
  FreeTypeFace() {
    FT_Init_FreeType(&library);
    FT_New_Face(library, TXKLIB_FONTS "/FixtureSans-Regular.ttf", 0, &face);
  }
  ~FreeTypeFace() {
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  TXK::Rectangle<Real> ControlBox(int glyph, Real size) const {
    FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
    FT_BBox b;
    FT_Outline_Get_CBox(&face->glyph->outline, &b);
    const Real s = size / Real(face->units_per_EM);
    return {-Real(b.yMax) * s, -Real(b.yMin) * s, Real(b.xMin) * s, Real(b.xMax) * s};
  }
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

TEST_F(GlyphGeometryFont, InkBoundsOfEveryGlyphAreFreeTypesControlBoxGrown) {
  const TXK::TypewellFont font = SansFont();
  const FreeTypeFace ft;
  ASSERT_NE(ft.face, nullptr);
  TestGlyphCursor cursor(font, kSize, 0);
  const Real stroke = 0.75f;
  TXK::FontEngineHandle instance;
  for (int glyph = 1; glyph < ft.face->num_glyphs; ++glyph) {
    GlyphGeometry g;
    g.Append(glyph);
    g.Origins.Append(Point<Real>{100, 50});
    g.Origins.Append(Point<Real>{110, 50});
    const TXK::Rectangle<Real> cb = ft.ControlBox(glyph, kSize);
    if (cb.left == cb.right) continue;  // no outline
    TXK::Rectangle<Real> ink{1e9f, -1e9f, 1e9f, -1e9f}, cell = ink;
    g.InkBounds(ink, cell, 0, cursor, stroke, Matrix(), instance);
    EXPECT_NEAR(ink.top, cb.top - stroke + 50, 0.01) << glyph;
    EXPECT_NEAR(ink.bottom, cb.bottom + stroke + 50, 0.01) << glyph;
    EXPECT_NEAR(ink.left, cb.left - stroke + 100, 0.01) << glyph;
    EXPECT_NEAR(ink.right, cb.right + stroke + 100, 0.01) << glyph;
    EXPECT_NEAR(cell.left, cb.left + 100, 0.01) << glyph;
  }
  // With a glyph matrix (a quarter turn) concatenated with the transform
  // (a doubling), and a mirrored run moving the origin by its x scale.
  GlyphGeometry g = GlyphsOf(font, u"V");
  g.Origins.Append(Point<Real>{0, 0});
  g.Origins.Append(Point<Real>{10, 0});
  g.Matrices.Append(Matrix::MakeRotation(90));
  TestGlyphCursor mirrored(font, kSize, 0);
  mirrored.scale = Matrix(-1, 0, 0, 1, 0, 0);
  TXK::Rectangle<Real> ink{1e9f, -1e9f, 1e9f, -1e9f}, cell = ink;
  g.InkBounds(ink, cell, 0, mirrored, 0, Matrix(2, 0, 0, 2, 0, 0), instance);
  const TXK::Rectangle<Real> cb = ft.ControlBox(g[0], kSize);
  // Rotation by 90: (x, y) -> (-y, x); then doubled; then moved by -1.
  EXPECT_NEAR(ink.left, -2 * cb.bottom - 1, 0.02);
  EXPECT_NEAR(ink.right, -2 * cb.top - 1, 0.02);
  EXPECT_NEAR(ink.top, 2 * cb.left, 0.02);
  EXPECT_NEAR(ink.bottom, 2 * cb.right, 0.02);
}

// A walk whose adjustments change nothing gives, bit for bit, what applying
// the adjustments glyph by glyph gives: -0 origins come out +0, and an
// infinite pen makes the advances after it NaN, in both directions.
TEST(GlyphGeometryWalk, AWalkWithoutAdjustmentsAnswersAsApplyingThem) {
  const Real inf = std::numeric_limits<Real>::infinity();
  struct Case {
    const char* name;
    std::vector<Real> along;
    int runs;  // 0: none, 1: one default run, 2: a default run then one of +0 amounts
  };
  const Case cases[] = {
      {"plain", {0, 6.5f, 13.25f, 12, 20}, 1},
      {"negative zero origins", {-0.0f, -0.0f, 3, -0.0f}, 0},
      {"start past the origin", {-4, -1.5f, 2, 2}, 2},
      {"infinite pen", {1, 2, inf, 5, 6}, 1},
      {"infinite last pen", {1, 2, 3, inf}, 0},
      {"NaN pen", {1, std::numeric_limits<Real>::quiet_NaN(), 4, 5}, 2},
  };
  auto bits = [](Real v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
  };
  const TXK::FontGroupInfo metrics;
  for (const Case& c : cases)
    for (int d = 0; d < 2; ++d) {
      SCOPED_TRACE(std::string(c.name) + (d ? " vertical" : " horizontal"));
      const int count = int(c.along.size());
      TXK::FlatRun<TXK::GlyphAdjustments> runs;
      if (c.runs >= 1) runs.Append(TXK::GlyphAdjustments(), 2);
      if (c.runs == 2) runs.Append(TXK::GlyphAdjustments(), count - 2);
      GlyphGeometry g;
      for (int i = 0; i + 1 < count; ++i) g.Append(3);
      for (int i = 0; i < count; ++i) g.Origins.Append(d ? Point<Real>{7, c.along[i]} : Point<Real>{c.along[i], 7});
      const Point<Real> start = d ? Point<Real>{7, -0.0f} : Point<Real>{-0.0f, 7};
      g.WalkAdjustmentsAlong(start, runs, d, metrics, 0);

      // The walk's definition, with the adjustments applied to each glyph.
      const TXK::GlyphAdjustments none;
      std::vector<Real> origins = c.along;
      std::vector<Real> boundaries(static_cast<std::size_t>(count));
      Real S = 0, previous = 0;
      for (int i = 0; i < count; ++i) {
        const Real a = i + 1 == count ? 0 : c.along[std::size_t(i) + 1] - c.along[std::size_t(i)];
        Real& along = origins[std::size_t(i)];
        along += S;
        previous = std::max(previous, along - Real(-0.0f));
        boundaries[std::size_t(i)] = previous;
        Real advance = a;
        none.Apply(&advance, &along, 12);
        S += advance - a;
      }
      ASSERT_EQ(g.Boundaries.Length(), count);
      for (int i = 0; i < count; ++i) {
        const Point<Real>& o = g.Origins[i];
        EXPECT_EQ(bits(d ? o.y : o.x), bits(origins[std::size_t(i)])) << i;
        EXPECT_EQ(bits(d ? o.x : o.y), bits(7)) << i;
        EXPECT_EQ(bits(g.Boundaries[i]), bits(boundaries[std::size_t(i)])) << i;
      }
    }
}

}  // namespace

// The layouts over the engine's own style-run cursor, at a run of the
// cursor tests' fixture document.
#include "CursorDocumentFixture.h"
#include "TXKStyleRunCursor.h"

namespace {

using GlyphGeometryCursor = txktest::CursorDocumentTest;

TEST_F(GlyphGeometryCursor, WorldReadyLayoutAndInkBoundsThroughTheEngineCursor) {
  TXK::StyleRunCursor cursor(TXK::TextModelIterator(document->TextObjectAt(0)->model.Get(), 2), &none);
  ASSERT_NE(cursor.GetFont().Get(), nullptr);
  ASSERT_EQ(cursor.GetOrientation(), 0);
  const Array<Real> xs = Reals({100, 110.4f, 121.5f, 130.2f});
  const Array<Real> ys = Reals({50, 50.3f, 50.6f, 49.4f});
  const Array<Real> zeros = Reals({0, 0, 0});
  GlyphGeometry g = Ids({1, 2, 3});
  g.LayoutFromWorldReady({0, 0}, xs, ys, zeros, zeros, zeros, cursor);
  ASSERT_EQ(g.Origins.Length(), 4);
  const bool fractional = cursor.UseFractionalWidths();
  const bool keepCross = cursor.GetModelStateFlag();
  EXPECT_NEAR(g.Origins[1].x, fractional ? 10.4f : 10, 1e-4);
  EXPECT_NEAR(g.Origins[3].x, fractional ? 30.2f : 30, 1e-4);
  EXPECT_NEAR(g.Origins[1].y, keepCross ? 0.3f : 0, 1e-4);
  EXPECT_NEAR(g.Origins[3].y, keepCross ? -0.6f : -1, 1e-4);
  EXPECT_EQ(g.Matrices.Length(), cursor.GetCharacterRotation() == 0 ? 0 : 3);

  // The ink box of the first glyph is the font's box at the run's size.
  const TXK::VirtualFont* font = cursor.GetFont().Get();
  std::int32_t glyph = 0;
  ASSERT_TRUE(font->GetGlyphForCharacter(glyph, 'A', 0, 0));
  g[0] = glyph;
  TXK::FontEngineHandle instance, own;
  Rectangle<Real> ink{1e9f, -1e9f, 1e9f, -1e9f}, cell = ink;
  g.InkBounds(ink, cell, 0, cursor, 0, Matrix(), instance);
  const std::array<Real, 2> em = TXK::MetricsEmSize(cursor.GetFontMetrics());
  Point<Real> a;
  TXK::FontBox box;
  font->GetGlyphExtent(glyph, a, box, 0, em[0], em[1], own);
  EXPECT_NEAR(ink.left, box.left + g.Origins[0].x, 1e-3);
  EXPECT_NEAR(ink.bottom, box.bottom + g.Origins[0].y, 1e-3);
}

}  // namespace

// Glyph geometries placed on the path layouts of path frames: a circle with
// the rainbow effect, the other effects against matrices worked out here
// for one glyph on a slanted line, the once-only rule and a frame whose
// lines run vertically.
#include "TestFontRetriever.h"
#include "TestGlyphCursor.h"
#include "TestPaths.h"

#include "TXKGlyphGeometry.h"
#include "TXKPathTextLayout.h"
#include "TXKTextFrame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using TXK::GlyphGeometry;
using TXK::Matrix;
using TXK::PathTextLayout;
using TXK::Point;
using TXK::Real;
using TXK::TextFrame;
using txktest::TestGlyphCursor;

constexpr Real kSize = 20;
constexpr double kPi = 3.14159265358979323846;

TXK::TypewellFont SansFont() {
  TXK::FontEngineHandle dict = txktest::FindDict("FixtureSans-Regular");
  if (dict.IsEmpty()) throw std::string("no fixture font");
  return TXK::TypewellFont(dict, TXK::Array<Real>());
}

TextFrame PathFrame(const TXK::Bezier& path, std::int32_t effect, bool flip, std::int32_t orientation = 0) {
  TextFrame frame;
  frame.ModifyData().type = 2;
  frame.ModifyData().lineOrientation = orientation;
  frame.ModifyPath() = path;
  frame.ModifyData().textOnPathRange.minimum = 0;
  frame.ModifyData().textOnPathRange.maximum = static_cast<Real>(path.SegmentCount());
  frame.ModifyData().pathData.spacing = 0;
  frame.ModifyData().pathData.version3Behavior = false;
  frame.ModifyData().pathData.effect = effect;
  frame.ModifyData().pathData.flip = flip;
  frame.RebuildPaths();
  return frame;
}

// A row-vector 2x2 product, in double.
struct M2 {
  double a, b, c, d;
  M2 operator*(const M2& o) const {
    return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d};
  }
};
M2 Rot(double deg) {
  const double r = deg * kPi / 180;
  return {std::cos(r), std::sin(r), -std::sin(r), std::cos(r)};
}
M2 Sc(double x, double y) { return {x, 0, 0, y}; }
M2 Sk(double xDeg) { return {1, 0, std::tan(xDeg * kPi / 180), 1}; }

void ExpectMatrix(const Matrix& m, const M2& e, const char* what) {
  EXPECT_NEAR(m.a, e.a, 1e-4) << what;
  EXPECT_NEAR(m.b, e.b, 1e-4) << what;
  EXPECT_NEAR(m.c, e.c, 1e-4) << what;
  EXPECT_NEAR(m.d, e.d, 1e-4) << what;
}

GlyphGeometry LineOf(const TXK::VirtualFont& font, const std::u16string& text, Real y) {
  GlyphGeometry g;
  TXK::FontEngineHandle instance;
  Real x = 0;
  for (char16_t ch : text) {
    std::int32_t glyph = 0;
    font.GetGlyphForCharacter(glyph, ch, 0, 1000);
    g.Append(glyph);
    g.Origins.Append(Point<Real>{x, y});
    Point<Real> a;
    TXK::FontBox box;
    font.GetGlyphExtent(glyph, a, box, 0, kSize, kSize, instance);
    x += a.x;
  }
  g.Origins.Append(Point<Real>{x, y});
  return g;
}

class PathPlacement : public txktest::FontObjectTest {};

TEST_F(PathPlacement, OnACircleEveryCentreLiesOnThePathTurnedByTheTangent) {
  const TXK::TypewellFont font = SansFont();
  const TextFrame frame = PathFrame(txktest::Circle(100), 0, false);
  const PathTextLayout layout(frame, nullptr);
  ASSERT_TRUE(layout.HasPath());
  TestGlyphCursor cursor(font, kSize, 0);
  // The baseline sits half the centre height below the path, so the cross
  // offset is 0 and the centres land on the path itself.
  const Real cy = TXK::MetricsSecondBox(cursor.GetFontMetrics())[0] / 2;
  GlyphGeometry g = LineOf(font, u"AVafioAVafioAVafio", -cy);
  const GlyphGeometry before = g;
  g.PlaceOnPath(layout, cursor);
  ASSERT_TRUE(g.IsOnPath());
  ASSERT_EQ(g.Matrices.Length(), g.Length());
  TXK::FontEngineHandle instance;
  for (std::int32_t i = 0; i < g.Length(); ++i) {
    Point<Real> a;
    TXK::FontBox box;
    font.GetGlyphExtent(g[i], a, box, 0, kSize, kSize, instance);
    const Point<Real> c = TXK::GlyphCenter(0, a, cursor.GetFontMetrics());
    const Matrix& m = g.Matrices[i];
    const Point<Real> centre{g.Origins[i].x + m.a * c.x + m.c * c.y, g.Origins[i].y + m.b * c.x + m.d * c.y};
    EXPECT_NEAR(std::hypot(centre.x, centre.y), 100, 0.05) << i;
    // The tangent angle of the layout at the centre's distance.
    Real tangent = 0, parameter = 0;
    Point<Real> onPath;
    layout.PointAt(before.Origins[i].x + c.x, &tangent, &onPath, &parameter);
    double turn = std::atan2(m.b, m.a) * 180 / kPi - tangent;
    turn = std::remainder(turn, 360.0);
    EXPECT_NEAR(turn, 0, 0.01) << i;
    // The arc length to the centre is the distance along the line.
    double arc = std::atan2(centre.y, centre.x);
    if (arc < 0) arc += 2 * kPi;
    EXPECT_NEAR(arc * 100, before.Origins[i].x + c.x, 0.1) << i;
  }
  // Placed once: a second call changes nothing.
  const GlyphGeometry placed = g;
  g.PlaceOnPath(layout, cursor);
  for (std::int32_t i = 0; i < g.Origins.Length(); ++i) {
    EXPECT_EQ(g.Origins[i].x, placed.Origins[i].x);
    EXPECT_EQ(g.Origins[i].y, placed.Origins[i].y);
  }
  for (std::int32_t i = 0; i < g.Matrices.Length(); ++i) EXPECT_EQ(g.Matrices[i], placed.Matrices[i]);
  // The end pen position is the path point at its distance.
  const Point<Real> end = layout.PointAt(before.Origins[before.Length()].x);
  EXPECT_NEAR(g.Origins[g.Length()].x, end.x, 1e-3);
  EXPECT_NEAR(g.Origins[g.Length()].y, end.y, 1e-3);
}

struct EffectCase {
  const char* name;
  std::int32_t effect;
  bool flip;
  bool crossTurned;
};

// One glyph on a line slanted at 30 degrees, its centre 3 units off the
// baseline across the line: the effect matrix and the origin against the
// table's rules worked out here.
TEST_F(PathPlacement, EffectsAgainstMatricesWorkedOutForOneGlyph) {
  const TXK::TypewellFont font = SansFont();
  const double slope = 30;
  const TXK::Bezier line = txktest::Polyline({{0, 0}, {Real(200 * std::cos(slope * kPi / 180)), 100}});
  TestGlyphCursor cursor(font, kSize, 0);
  const Real cy = TXK::MetricsSecondBox(cursor.GetFontMetrics())[0] / 2;
  const EffectCase cases[] = {
      {"rainbow", 0, false, true},      {"rainbow flipped", 0, true, true}, {"skew", 1, false, false},
      {"skew flipped", 1, true, false}, {"3D ribbon", 2, false, true},      {"3D ribbon flipped", 2, true, true},
      {"stair step", 3, false, false},  {"gravity", 4, false, true},        {"beyond", 5, false, true},
  };
  for (const EffectCase& e : cases) {
    const TextFrame frame = PathFrame(line, e.effect, e.flip);
    const PathTextLayout layout(frame, nullptr);
    GlyphGeometry g = LineOf(font, u"A", 3 - cy);
    g.Origins[0].x = 40;
    g.Origins[1].x = 52;
    g.PlaceOnPath(layout, cursor);
    TXK::FontEngineHandle instance;
    Point<Real> adv;
    TXK::FontBox box;
    font.GetGlyphExtent(g[0], adv, box, 0, kSize, kSize, instance);
    const Point<Real> c = TXK::GlyphCenter(0, adv, cursor.GetFontMetrics());
    Real angle = 0, parameter = 0;
    Point<Real> P;
    layout.PointAt(40 + c.x, &angle, &P, &parameter);
    EXPECT_NEAR(angle, e.flip ? slope - 180 : slope, 0.01) << e.name;  // a flipped path runs back
    const double a = angle;
    const double ca = std::cos(a * kPi / 180);
    M2 E{1, 0, 0, 1};
    switch (e.effect) {
      case 0: E = e.flip ? Rot(a) * Rot(-90) : Rot(a); break;
      case 1: E = (e.flip ? Sc(ca, 1) * Rot(-90) : Sc(1, ca)) * Sk(a) * Rot(a); break;
      case 2: E = (e.flip ? Sc(ca, 1) * Rot(-90) : Sc(1, ca)) * Sk(-a); break;
      case 4: {
        const double cx = 100 * std::cos(slope * kPi / 180), cyb = 50;
        // The path point, moved across by the turned offset of 3.
        const double px = P.x - 3 * std::sin(a * kPi / 180), py = P.y + 3 * std::cos(a * kPi / 180);
        double gdeg = std::atan2(px - cx, py - cyb) * 180 / kPi - a + 90;
        gdeg = std::remainder(gdeg, 360.0);
        E = Sk(-gdeg) * Rot(a);
        break;
      }
      default: break;
    }
    ExpectMatrix(g.Matrices[0], E, e.name);
    // The cross offset of 3: along the line's normal, or straight down the
    // page for the effects that keep glyphs upright or skewed.
    const double sx = e.crossTurned ? -3 * std::sin(a * kPi / 180) : 0;
    const double sy = e.crossTurned ? 3 * std::cos(a * kPi / 180) : 3;
    const double Px = P.x + sx, Py = P.y + sy;
    const double ox = Px + E.a * -c.x + E.c * -c.y, oy = Py + E.b * -c.x + E.d * -c.y;
    EXPECT_NEAR(g.Origins[0].x, ox, 1e-3) << e.name;
    EXPECT_NEAR(g.Origins[0].y, oy, 1e-3) << e.name;
  }
}

TEST_F(PathPlacement, TheGlyphRotationComesFirst) {
  const TXK::TypewellFont font = SansFont();
  const TextFrame frame = PathFrame(txktest::Polyline({{0, 0}, {300, 0}}), 3, false);
  const PathTextLayout layout(frame, nullptr);
  TestGlyphCursor cursor(font, kSize, 0);
  cursor.rotation = 30;
  GlyphGeometry g = LineOf(font, u"AV", 0);
  g.Matrices.Append(Matrix(2, 0, 0, 2, 0, 0));  // glyph 0 has its matrix already
  g.PlaceOnPath(layout, cursor);
  ASSERT_EQ(g.Matrices.Length(), 2);
  EXPECT_EQ(g.Matrices[0], Matrix(2, 0, 0, 2, 0, 0));  // effect 3 adds nothing
  EXPECT_EQ(g.Matrices[1], Matrix::MakeRotation(-30));
}

TEST_F(PathPlacement, AGeometryWithoutGlyphsIsOnlyMarked) {
  const TXK::TypewellFont font = SansFont();
  const TextFrame frame = PathFrame(txktest::Circle(100), 0, false);
  const PathTextLayout layout(frame, nullptr);
  TestGlyphCursor cursor(font, kSize, 0);
  GlyphGeometry g;
  g.Origins.Append(Point<Real>{5, 5});
  g.PlaceOnPath(layout, cursor);
  EXPECT_TRUE(g.IsOnPath());
  EXPECT_EQ(g.Origins[0].x, 5);
  EXPECT_FALSE(PathTextLayout().HasPath());
}

// Lines that run down the frame: each origin's y is its distance, its x is
// carried across the path, and the baseline shift moves it back.
TEST_F(PathPlacement, VerticalLinesGoThroughTheVerticalPlacement) {
  const TXK::TypewellFont font = SansFont();
  const double slope = 30;
  const TXK::Bezier line = txktest::Polyline({{0, 0}, {Real(200 * std::cos(slope * kPi / 180)), 100}});
  const TextFrame frame = PathFrame(line, 0, false, 1);
  const PathTextLayout layout(frame, nullptr);
  for (Real shift : {0.0f, 4.0f}) {
    TestGlyphCursor cursor(font, kSize, 0);
    cursor.baselineShift = shift;
    GlyphGeometry g;
    g.Append(1);
    g.Append(2);
    for (Real y : {10.0f, 30.0f, 50.0f}) g.Origins.Append(Point<Real>{2, y});
    EXPECT_EQ(g.PlaceOnVerticalLinePath(layout, cursor), 2);
    ASSERT_EQ(g.Matrices.Length(), 2);
    const double w = slope - 90;
    for (int i = 0; i < 3; ++i) {
      const Point<Real> P = layout.PointAt(10.0f + 20.0f * Real(i));
      const double ox = P.x + 2 * std::cos(w * kPi / 180) - shift;
      const double oy = P.y + 2 * std::sin(w * kPi / 180);
      EXPECT_NEAR(g.Origins[i].x, ox, 1e-3) << i << " " << shift;
      EXPECT_NEAR(g.Origins[i].y, oy, 1e-3) << i << " " << shift;
    }
    ExpectMatrix(g.Matrices[0], Rot(w), "vertical");
  }
  // Through PlaceOnPath: the frame's orientation with an unrotated run.
  TestGlyphCursor cursor(font, kSize, 0);
  GlyphGeometry g;
  g.Append(1);
  for (Real y : {10.0f, 30.0f}) g.Origins.Append(Point<Real>{0, y});
  g.PlaceOnPath(layout, cursor);
  const Point<Real> P = layout.PointAt(30);
  EXPECT_NEAR(g.Origins[1].x, P.x, 1e-3);
  EXPECT_NEAR(g.Origins[1].y, P.y, 1e-3);
}

}  // namespace

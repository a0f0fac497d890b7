// Outlines and drawing of placed glyph runs through the font-engine
// stand-in's text objects and the graphics-manager stand-in's shared path
// and recording port: outlines against FreeType's, spaces, pieces of one
// glyph, the draw modes as tables of port calls, and the three failures.
#include "TestFontRetriever.h"
#include "TestGlyphCursor.h"

#include "TXKCompositeFont.h"
#include "TXKGlyphOutlines.h"

#include "Kux/KuxTesting.h"
#include "Typewell/TypewellTesting.h"
#include "Zplg/Zplg.h"
#include "Zplg/ZplgSharedPath.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_MULTIPLE_MASTERS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using TXK::GlyphGeometry;
using TXK::KuxContainer;
using TXK::Matrix;
using TXK::Point;
using TXK::Real;
using txktest::TestGlyphCursor;

// The size used for every run in these tests. FreeType's outlines are kept as fractions of the em,
// so a point 0.5 em to the right lands 12 units from its origin.
constexpr Real kSize = 24;

struct Element {
  int op;  // 0 move, 1 line, 2 curve, 3 close
  // One point for a move or a line, three for a curve (two controls, then the end) and none for a
  // close.
  std::vector<Point<Real>> pts;
};
using Contour = std::vector<Element>;

// A sink that keeps what it was told.
struct RecordingSink {
  int begins = 0;
  // Stays -1 until Begin is called, so a missing call shows up in the test.
  int style = -1;
  std::vector<Contour> contours;
  bool open = false;
  void Begin(int s) {
    ++begins;
    style = s;
  }
  // Contours may not nest. The new entry has to exist before any drawing call, because those write
  // to the last contour.
  void BeginContour() {
    EXPECT_FALSE(open);
    contours.emplace_back();
    open = true;
  }
  void EndContour() {
    EXPECT_TRUE(open);
    open = false;
  }
  void MoveTo(Point<Real> p) { contours.back().push_back({0, {p}}); }
  void LineTo(Point<Real> p) { contours.back().push_back({1, {p}}); }
  void CurveTo(Point<Real> a, Point<Real> b, Point<Real> c) { contours.back().push_back({2, {a, b, c}}); }
  // A close is kept as an element of its own, so the contours have the same shape as those
  // FreeTypeOutlines builds.
  void ClosePath() { contours.back().push_back({3, {}}); }
};

// FreeType's outline of a glyph, quadratic segments raised to cubic, in
// font units over the em, y up; one contour per move.
struct FreeTypeOutlines {
  // The font's outlines, at the given design coordinates (16.16) when any.
  explicit FreeTypeOutlines(const char* path = TXKLIB_FONTS "/FixtureSans-Regular.ttf",
                            std::vector<FT_Fixed> design = {}) {
    FT_Init_FreeType(&library);
    FT_New_Face(library, path, 0, &face);
    // The design stays set on the face, so the glyphs loaded later through Of all come out at it.
    // With an empty list the face keeps its default design.
    if (face && !design.empty()) FT_Set_Var_Design_Coordinates(face, FT_UInt(design.size()), design.data());
  }
  ~FreeTypeOutlines() {
    // The face goes before its library, because FT_Done_FreeType also destroys the faces still
    // open in it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  // Passed to FreeType's callbacks as their user pointer. It keeps the current point in font
  // units, which Conic needs as the start of its curve, while the stored points are divided by the
  // em.
  struct Collect {
    std::vector<Contour> contours;
    FT_Vector last{};
    double em = 1;
    Point<Real> P(double x, double y) const { return {Real(x / em), Real(y / em)}; }
  };
  static int Move(const FT_Vector* to, void* u) {
    auto* c = static_cast<Collect*>(u);
    // FreeType has no callback for the end of a contour, so the next move closes the one before
    // it. The last contour has no move after it and is closed in Of.
    if (!c->contours.empty()) c->contours.back().push_back({3, {}});
    c->contours.emplace_back();
    c->contours.back().push_back({0, {c->P(to->x, to->y)}});
    c->last = *to;
    // Zero tells FreeType to go on; any other value would stop the decomposition.
    return 0;
  }
  static int Line(const FT_Vector* to, void* u) {
    auto* c = static_cast<Collect*>(u);
    c->contours.back().push_back({1, {c->P(to->x, to->y)}});
    c->last = *to;
    return 0;
  }
  // Each cubic control lies two thirds of the way from an end point to the quadratic control,
  // which gives exactly the same curve. On one axis, a start of 0, control of 30 and end of 60
  // give controls 20 and 40.
  static int Conic(const FT_Vector* k, const FT_Vector* to, void* u) {
    auto* c = static_cast<Collect*>(u);
    const double x0 = double(c->last.x), y0 = double(c->last.y);
    c->contours.back().push_back(
        {2,
         {c->P(x0 + 2.0 / 3 * (k->x - x0), y0 + 2.0 / 3 * (k->y - y0)),
          c->P(to->x + 2.0 / 3 * (k->x - to->x), to->y + 2.0 / 3 * (k->y - to->y)), c->P(to->x, to->y)}});
    c->last = *to;
    return 0;
  }
  static int Cubic(const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* u) {
    auto* c = static_cast<Collect*>(u);
    c->contours.back().push_back({2, {c->P(a->x, a->y), c->P(b->x, b->y), c->P(to->x, to->y)}});
    c->last = *to;
    return 0;
  }
  // The glyph's contours with every point mapped by f.
  template <class F>
  std::vector<Contour> Of(int glyph, F&& f) const {
    // Without scaling the points come in font units, which is what dividing by units_per_EM
    // expects. Without hinting they are not moved to a pixel grid.
    FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
    Collect c;
    c.em = face->units_per_EM;
    // The two zeros are the shift and the delta, so the callbacks receive the coordinates
    // unchanged.
    FT_Outline_Funcs funcs{&Move, &Line, &Conic, &Cubic, 0, 0};
    FT_Outline_Decompose(&face->glyph->outline, &funcs, &c);
    // Closes the last contour; a glyph without an outline, such as a space, has none and gives an
    // empty list.
    if (!c.contours.empty()) c.contours.back().push_back({3, {}});
    // Control points are mapped like end points. That is right for the moves, scalings and turns
    // used here, because a Bezier curve follows its control points under any affine map.
    for (Contour& k : c.contours)
      for (Element& e : k)
        for (Point<Real>& p : e.pts) p = f(p);
    return c.contours;
  }
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

// A failed ASSERT returns from this helper alone, so the calling test goes on. The size checks
// keep the indexing in range, and equal ops mean equal numbers of points.
void ExpectSameContours(const std::vector<Contour>& got, const std::vector<Contour>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t k = 0; k < got.size(); ++k) {
    ASSERT_EQ(got[k].size(), want[k].size()) << what << " contour " << k;
    for (size_t i = 0; i < got[k].size(); ++i) {
      ASSERT_EQ(got[k][i].op, want[k][i].op) << what << " contour " << k << " element " << i;
      for (size_t j = 0; j < got[k][i].pts.size(); ++j) {
        // The tolerance is 1/64 of a unit, about 0.016, which leaves room for rounding in two
        // independent routes to the same point.
        EXPECT_NEAR(got[k][i].pts[j].x, want[k][i].pts[j].x, 1.0 / 64) << what << " " << k << " " << i;
        EXPECT_NEAR(got[k][i].pts[j].y, want[k][i].pts[j].y, 1.0 / 64) << what << " " << k << " " << i;
      }
    }
  }
}

TXK::TypewellFont SansFont() {
  TXK::FontEngineHandle dict = txktest::FindDict("FixtureSans-Regular");
  // ASSERT macros need a function returning void, so a missing font is thrown instead, which gtest
  // reports as a failed test.
  if (dict.IsEmpty()) throw std::string("no fixture font");
  return TXK::TypewellFont(dict, TXK::Array<Real>());
}

// Lays out one glyph per character, with no ligatures or kerning, moving right by each glyph's
// advance. Two characters give two glyphs but three origins.
GlyphGeometry Placed(const TXK::VirtualFont& font, const std::u16string& text, Point<Real> at) {
  GlyphGeometry g;
  TXK::FontEngineHandle instance;
  for (char16_t ch : text) {
    std::int32_t glyph = 0;
    font.GetGlyphForCharacter(glyph, ch, 0, 0);
    g.Append(glyph);
    g.Origins.Append(at);
    Point<Real> a;
    TXK::FontBox box;
    font.GetGlyphExtent(glyph, a, box, 0, kSize, kSize, instance);
    at.x += a.x;
  }
  // The extra origin is the pen position after the last glyph. With text empty it is simply the
  // starting point.
  g.Origins.Append(at);
  return g;
}

class GlyphOutlines : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    txktest::FontObjectTest::SetUp();
    ASSERT_EQ(Zplg::Start(lookup_), 1);
    // The result is dropped: the call is there so that a test's own reading lists just the texts
    // made after this point.
    Typewell::testing::TextsMade();
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp, with Zplg stopped before the base fixture goes.
    Zplg::Stop();
    txktest::FontObjectTest::TearDown();
  }
  // The run's glyph matrix as the style-run cursor gives it: the size; the
  // outlines still come out with y growing downward.
  static Matrix Full() { return Matrix(kSize, 0, 0, kSize, 0, 0); }
};

TEST_F(GlyphOutlines, OutlinesOfAPlacedRunAreFreeTypesMovedToEachOrigin) {
  const TXK::TypewellFont font = SansFont();
  TestGlyphCursor cursor(font, kSize, 0);
  cursor.fullGlyphMatrix = Full();
  const GlyphGeometry run = Placed(font, u"AVafio\u00e9", {10, 50});
  RecordingSink sink;
  // The end index is exclusive, so this covers all seven glyphs and not the extra origin.
  TXK::GetGlyphOutlinesOf(font, run, 0, run.Length(), sink, cursor, TXK::Array<Real>());
  EXPECT_EQ(sink.begins, 1);
  EXPECT_EQ(sink.style, 7);
  EXPECT_FALSE(sink.open);
  const FreeTypeOutlines ft;
  std::vector<Contour> want;
  for (std::int32_t i = 0; i < run.Length(); ++i) {
    const Point<Real> o = run.Origins[i];
    // The font's y grows upward and the page's downward, hence the minus. With the origin at (10,
    // 50), the em point (0.5, 0.7) lands at (22, 33.2).
    for (const Contour& c : ft.Of(run[i], [&](Point<Real> p) {
           return Point<Real>{o.x + kSize * p.x, o.y - kSize * p.y};
         }))
      want.push_back(c);
  }
  ExpectSameContours(sink.contours, want, "placed run");
  // The whole run went to the engine as one text.
  EXPECT_EQ(Typewell::testing::TextsMade(), std::vector<int32_t>{run.Length()});
  // The shared path made to collect the outline has been released by the time the call returns.
  EXPECT_EQ(Zplg::testing::LiveSharedPaths(), 0);
}

TEST_F(GlyphOutlines, PerGlyphMatricesGoOneGlyphAtATime) {
  const TXK::TypewellFont font = SansFont();
  TestGlyphCursor cursor(font, kSize, 0);
  cursor.fullGlyphMatrix = Full();
  GlyphGeometry run = Placed(font, u"AVa", {0, 30});
  const Matrix turn = Matrix::MakeRotation(90);
  for (int i = 0; i < 3; ++i) {
    Matrix m = turn;
    m.tx = Real(i);  // the matrix offset moves the glyph point
    // One matrix for each glyph, in the same order as the glyph ids.
    run.Matrices.Append(m);
  }
  RecordingSink sink;
  TXK::GetGlyphOutlinesOf(font, run, 0, 3, sink, cursor, TXK::Array<Real>());
  // With a matrix for each glyph, the three glyphs go to the engine as three texts of length one,
  // not as one text of three.
  EXPECT_EQ(Typewell::testing::TextsMade(), (std::vector<int32_t>{1, 1, 1}));
  const FreeTypeOutlines ft;
  std::vector<Contour> want;
  for (int i = 0; i < 3; ++i) {
    // The matrix offsets of 0, 1 and 2 are added to the origins here, unturned.
    const Point<Real> o{run.Origins[i].x + Real(i), run.Origins[i].y};
    // Size and flip first, then the quarter turn (x, y) -> (-y, x).
    for (const Contour& c : ft.Of(run[i], [&](Point<Real> p) {
           const Point<Real> s{kSize * p.x, -kSize * p.y};
           // For the em point (0.5, 0.25), size and flip give (12, -6), and the turn puts it at 6
           // right of and 12 below the origin.
           return Point<Real>{o.x - s.y, o.y + s.x};
         }))
      want.push_back(c);
  }
  ExpectSameContours(sink.contours, want, "turned glyphs");
}

// A composite font's text is made 1024 times larger and its outlines come
// back divided: the same outlines as the plain font's.
TEST_F(GlyphOutlines, ACompositeFontsOutlinesComeOutAtTheSameSize) {
  const TXK::TypewellFont plain = SansFont();
  TXK::CompositeFont composite;
  for (char c : std::string("FixtureSans-Regular"))
    composite.CompositeIdentifier().psName.Append(static_cast<unsigned short>(c));
  // The composite has only a name so far; with the resources as its context it can find its font
  // dictionary, which the two checks below confirm before anything is drawn.
  composite.SetStreamContext(reinterpret_cast<std::intptr_t>(resources.get()));
  ASSERT_TRUE(composite.IsCompositeFont());
  ASSERT_FALSE(composite.GetFontDict().IsEmpty());
  // The same cursor and run serve both fonts, so any difference in the outlines comes from the
  // font object.
  TestGlyphCursor cursor(plain, kSize, 0);
  cursor.fullGlyphMatrix = Full();
  const GlyphGeometry run = Placed(plain, u"AVo", {12, 40});
  RecordingSink fromPlain, fromComposite;
  TXK::GetGlyphOutlinesOf(plain, run, 0, run.Length(), fromPlain, cursor, TXK::Array<Real>());
  TXK::GetGlyphOutlinesOf(composite, run, 0, run.Length(), fromComposite, cursor, TXK::Array<Real>());
  // Two empty outlines would compare equal, so the plain one is first shown to have contours.
  ASSERT_FALSE(fromPlain.contours.empty());
  ExpectSameContours(fromComposite.contours, fromPlain.contours, "composite");
}

TEST_F(GlyphOutlines, ARunOfSpacesBeginsAndDrawsNoContour) {
  const TXK::TypewellFont font = SansFont();
  TestGlyphCursor cursor(font, kSize, 0);
  cursor.fullGlyphMatrix = Full();
  const GlyphGeometry run = Placed(font, u"   ", {0, 0});
  RecordingSink sink;
  TXK::GetGlyphOutlinesOf(font, run, 0, run.Length(), sink, cursor, TXK::Array<Real>());
  // The sink is still begun once, so a caller can count on Begin even when nothing follows, yet no
  // text is made for the engine.
  EXPECT_EQ(sink.begins, 1);
  EXPECT_TRUE(sink.contours.empty());
  EXPECT_TRUE(Typewell::testing::TextsMade().empty());
}

TEST_F(GlyphOutlines, TheFailuresOfTheStandInsAreRaised) {
  const TXK::TypewellFont font = SansFont();
  TestGlyphCursor cursor(font, kSize, 0);
  cursor.fullGlyphMatrix = Full();
  const GlyphGeometry run = Placed(font, u"AV", {0, 0});
  RecordingSink sink;
  // Refuses one shared path; the cases after this one need the path to be made again, or they
  // would stop at this error instead of their own.
  Zplg::testing::RefuseSharedPaths(1);
  try {
    TXK::GetGlyphOutlinesOf(font, run, 0, 2, sink, cursor, TXK::Array<Real>());
    // Reached only when the call returns normally, which here means the failure was swallowed.
    ADD_FAILURE() << "no exception";
  } catch (const Kux_T_NMT::TsqException& e) {
    EXPECT_STREQ(e.what(), "couldn't construct shared bezier path interface");
  }
  Kux::testing::FailNextAlloc();
  try {
    TXK::GetGlyphOutlinesOf(font, run, 0, 2, sink, cursor, TXK::Array<Real>());
    ADD_FAILURE() << "no exception";
  } catch (const TXK::OutOfMemoryException& e) {
    // The file name and line carried by the exception are compared as literals, so changing either
    // in the library fails this test.
    EXPECT_EQ(e.File(), "TXKTypewellFont");
    EXPECT_EQ(e.Line(), 4338);
  }
  // A glyph the font does not have: the engine's error.
  GlyphGeometry bad = run;
  // Only the second glyph is replaced, so the run begins with a glyph the font does have.
  bad[1] = 5000;
  EXPECT_THROW(TXK::GetGlyphOutlinesOf(font, bad, 0, 2, sink, cursor, TXK::Array<Real>()), Kux_T_NMT::CKuxError);
  // Checked after all three failures: none of the ways out may leave a shared path behind.
  EXPECT_EQ(Zplg::testing::LiveSharedPaths(), 0);
}

// A font with a weight axis whose heaviest design moves the right edge of
// "A" 100 units right: the identifier's design values reach the engine's
// texts, so the outlines and the painted path are FreeType's at that
// design; the default design without values.
TEST_F(GlyphOutlines, DesignValuesOfAFontWithAnAxisGiveThatDesignsOutlines) {
  const TXK::FontEngineHandle dict = txktest::FindDict("FixtureWeight-Regular");
  ASSERT_FALSE(dict.IsEmpty());
  struct Case {
    std::vector<Real> values;
    Real rightEdge;  // of "A", in font units
  };
  // No values and 400 both give the default edge at 187. Between 400 and 900 the edge moves in
  // proportion: 650 is halfway, so 187 + 100 / 2 = 237.
  const Case cases[] = {{{}, 187}, {{400}, 187}, {{900}, 287}, {{650}, 237}};
  for (const Case& c : cases) {
    TXK::Array<Real> values;
    for (Real v : c.values) values.Append(v);
    const TXK::TypewellFont font(dict, values);
    const TXK::Array<Real> design = font.DesignValues();
    ASSERT_EQ(design.Length(), values.Length());
    TestGlyphCursor cursor(font, kSize, 0);
    cursor.fullGlyphMatrix = Full();
    const GlyphGeometry run = Placed(font, u"AA", {10, 50});
    RecordingSink sink;
    TXK::GetGlyphOutlinesOf(font, run, 0, run.Length(), sink, cursor, design);
    std::vector<FT_Fixed> coordinates;
    // FreeType takes design coordinates in 16.16 fixed point, so 650 becomes 650 * 65536 =
    // 42598400.
    for (Real v : c.values) coordinates.push_back(FT_Fixed(v * 65536));
    const FreeTypeOutlines ft(TXKLIB_CASE_FONTS "/FixtureWeight-Regular.ttf", coordinates);
    std::vector<Contour> want;
    for (std::int32_t i = 0; i < run.Length(); ++i) {
      const Point<Real> o = run.Origins[i];
      for (const Contour& k : ft.Of(run[i], [&](Point<Real> p) {
             return Point<Real>{o.x + kSize * p.x, o.y - kSize * p.y};
           }))
        want.push_back(k);
    }
    const std::string name = c.values.empty() ? "no design values" : "weight " + std::to_string(int(c.values[0]));
    ExpectSameContours(sink.contours, want, name.c_str());
    // The painted path reaches the same right edge.
    void* port = Zplg::testing::NewPort();
    // Draws just the first "A", so the rightmost point found below belongs to that glyph and not
    // to its neighbour.
    TXK::DrawGlyphsOf(font, run, 0, 1, static_cast<KuxContainer>(port), cursor, nullptr, design, 1);
    const auto painted = Zplg::testing::PortPaintings(port);
    ASSERT_EQ(painted.size(), 1u) << name;
    Real right = -1e9f;
    // A close has no points and is skipped. The points are a flat list of x and y, so the first
    // entry is the x of an element's first point.
    for (const auto& e : painted[0].path)
      if (e.op != 3) right = std::max(right, e.pts[0]);
    // At weight 900 the edge is expected at 10 + 24 * 287 / 1000 = 16.888, and at the default at
    // 14.488.
    EXPECT_NEAR(right, run.Origins[0].x + kSize * c.rightEdge / 1000, 1.0 / 64) << name;
    Kux_T_NMT::CZplgHolder released(static_cast<KuxContainer>(port), true);
  }
}

struct DrawCase {
  const char* name;
  std::int32_t mode;
  bool fillFirst;
  bool stroke;
  bool callerPaint;
  // With kind 1 the caller's paint is passed but has no effect, as the table below shows.
  std::int32_t kind;
  bool overprint;
  std::vector<std::string> paintings;  // kind of each painting, in order
  bool usesCallerPaint;
};

TEST_F(GlyphOutlines, DrawModesAsTablesOfPortCalls) {
  const TXK::TypewellFont font = SansFont();
  void* fillPaint = Zplg::testing::NewObject("ZplgPaint");
  void* strokePaint = Zplg::testing::NewObject("ZplgPaint");
  void* callerPaint = Zplg::testing::NewObject("ZplgPaint");
  // Mode 0 fills and, with the stroke switch on, strokes, in the order fillFirst gives; mode 2
  // leaves out the stroke and mode 3 the fill. Mode 1 paints a single fill whatever the switches
  // say. A caller's paint brings the stroke back even with the switch off.
  const DrawCase cases[] = {
      {"fill then stroke", 0, true, true, false, 0, false, {"Fill", "Stroke"}, false},
      {"stroke then fill", 0, false, true, false, 0, false, {"Stroke", "Fill"}, false},
      {"fill only: no stroke switch", 0, true, false, false, 0, false, {"Fill"}, false},
      {"shown once", 1, false, true, false, 0, false, {"Fill"}, false},
      {"no stroking", 2, true, true, false, 0, false, {"Fill"}, false},
      {"no filling", 3, true, true, false, 0, false, {"Stroke"}, false},
      {"caller's paint for both", 0, true, false, true, 0, false, {"Fill", "Stroke"}, true},
      {"caller's paint of kind 1 ignored", 0, true, false, true, 1, false, {"Fill"}, false},
      {"overprint", 0, true, true, false, 0, true, {"Fill", "Stroke"}, false},
  };
  for (const DrawCase& c : cases) {
    void* port = Zplg::testing::NewPort();
    TestGlyphCursor cursor(font, kSize, 0);
    cursor.fullGlyphMatrix = Full();
    cursor.paint.fillPaint = static_cast<KuxContainer>(fillPaint);
    cursor.paint.strokePaint = static_cast<KuxContainer>(strokePaint);
    // Both switches get the same value, so the outcome does not depend on which of the two is
    // read.
    cursor.paint.strokeOn[0] = cursor.paint.strokeOn[1] = c.stroke;
    cursor.paint.fillFirst = c.fillFirst;
    cursor.paint.alpha = 0.5f;
    cursor.paint.blend = 3;
    cursor.paint.lineWidth = 2;
    // The two overprint values differ, so the check below can tell whether a painting got its own
    // or the other's.
    cursor.paint.fillOverprint = 1;
    cursor.paint.strokeOverprint = 2;
    TXK::GlyphDrawParameters parameters;
    if (c.callerPaint) parameters.paint = static_cast<KuxContainer>(callerPaint);
    parameters.kind = c.kind;
    parameters.overprint = c.overprint;
    const GlyphGeometry run = Placed(font, u"Va", {5, 40});
    TXK::DrawGlyphsOf(font, run, 0, run.Length(), static_cast<KuxContainer>(port), cursor, &parameters,
                      TXK::Array<Real>(), c.mode);
    const std::vector<Zplg::testing::PortPainting> painted = Zplg::testing::PortPaintings(port);
    ASSERT_EQ(painted.size(), c.paintings.size()) << c.name;
    for (size_t i = 0; i < painted.size(); ++i) {
      EXPECT_EQ(painted[i].kind, c.paintings[i]) << c.name;
      const bool fill = painted[i].kind == "Fill";
      if (c.mode != 1) {
        EXPECT_EQ(painted[i].depth, 1) << c.name;  // inside the saved state
        // Exact comparison works because 0.5 has an exact float representation.
        EXPECT_EQ(painted[i].alpha, 0.5f) << c.name;
        EXPECT_EQ(painted[i].blend, 3) << c.name;
        void* expected = c.usesCallerPaint ? callerPaint : fill ? fillPaint : strokePaint;
        EXPECT_EQ(painted[i].paint, expected) << c.name;
        // With overprint on, a fill shows 1 and a stroke 2; with it off both show 0, although the
        // cursor still carries the values.
        EXPECT_EQ(painted[i].overprint, c.overprint ? (fill ? 1 : 2) : 0) << c.name;
        if (!fill) {
          EXPECT_EQ(painted[i].lineWidth, 2) << c.name;
        }
      } else {
        // Mode 1 paints straight onto the port without saving its state, so the cursor's alpha,
        // blend and paints are not checked for it.
        EXPECT_EQ(painted[i].depth, 0) << c.name;
      }
      // Both glyphs' outlines, each a move-started contour, closed.
      ASSERT_FALSE(painted[i].path.empty()) << c.name;
      // The port numbers path elements as Element does: 0 is a move and 3 a close.
      EXPECT_EQ(painted[i].path.front().op, 0) << c.name;
      EXPECT_EQ(painted[i].path.back().op, 3) << c.name;
    }
    const std::vector<std::string> calls = Zplg::testing::PortCalls(port);
    if (c.mode != 1) {
      ASSERT_FALSE(calls.empty()) << c.name;
      // The whole drawing sits between one save at the start and a restore at the end, so the
      // port's state is not left changed for later drawing.
      EXPECT_EQ(calls.front(), "GSave") << c.name;
      EXPECT_EQ(calls.back(), "GRestore") << c.name;
    }
    Kux_T_NMT::CZplgHolder released(static_cast<KuxContainer>(port), true);
  }
  // Mode 4 hands the text to the callback and draws nothing; a refusal is
  // the broker's error.
  void* port = Zplg::testing::NewPort();
  TestGlyphCursor cursor(font, kSize, 0);
  cursor.fullGlyphMatrix = Full();
  const GlyphGeometry run = Placed(font, u"Va", {5, 40});
  struct Seen {
    int texts = 0;
    int answer = 0;
  } seen;
  // A lambda without captures converts to a plain function pointer, so the counter and the answer
  // travel through the context argument.
  auto callback = [](KuxContainer text, void* context) -> std::int32_t {
    auto* s = static_cast<Seen*>(context);
    if (text) ++s->texts;
    return s->answer;
  };
  TXK::DrawGlyphsOf(font, run, 0, 2, static_cast<KuxContainer>(port), cursor, nullptr, TXK::Array<Real>(), 4, callback,
                    &seen);
  // One call for the two glyphs: the run is handed over as a single text.
  EXPECT_EQ(seen.texts, 1);
  EXPECT_TRUE(Zplg::testing::PortCalls(port).empty());
  // Zero let the first call pass; a nonzero answer from the callback has to surface as an
  // exception.
  seen.answer = 1;
  EXPECT_THROW(TXK::DrawGlyphsOf(font, run, 0, 2, static_cast<KuxContainer>(port), cursor, nullptr, TXK::Array<Real>(),
                                 4, callback, &seen),
               Kux_T_NMT::CKuxError);
  Kux_T_NMT::CZplgHolder released(static_cast<KuxContainer>(port), true);
  // The paints are shared by every case in the table, so they are released only here and not
  // inside the loop.
  for (void* o : {fillPaint, strokePaint, callerPaint}) Kux_T_NMT::CZplgHolder drop(static_cast<KuxContainer>(o), true);
}

// The filled path is the run's outline: the same points the outline sink
// receives.
TEST_F(GlyphOutlines, TheShownPathIsTheOutline) {
  const TXK::TypewellFont font = SansFont();
  TestGlyphCursor cursor(font, kSize, 0);
  cursor.fullGlyphMatrix = Full();
  const GlyphGeometry run = Placed(font, u"o", {3, 20});
  RecordingSink sink;
  TXK::GetGlyphOutlinesOf(font, run, 0, 1, sink, cursor, TXK::Array<Real>());
  void* port = Zplg::testing::NewPort();
  TXK::DrawGlyphsOf(font, run, 0, 1, static_cast<KuxContainer>(port), cursor, nullptr, TXK::Array<Real>(), 1);
  const auto painted = Zplg::testing::PortPaintings(port);
  ASSERT_EQ(painted.size(), 1u);
  std::vector<Point<Real>> shown, outlined;
  // A curve contributes three points, a close none and the rest one each. Point k sits at entries
  // 2k and 2k + 1 of the flat list, so a curve reads entries 0 to 5.
  for (const auto& e : painted[0].path)
    for (int k = 0; k < (e.op == 2 ? 3 : e.op == 3 ? 0 : 1); ++k) shown.push_back({e.pts[2 * k], e.pts[2 * k + 1]});
  // Contour boundaries are dropped here, since the port's path is one flat list; only the order of
  // the points matters.
  for (const Contour& c : sink.contours)
    for (const Element& e : c)
      for (const Point<Real>& p : e.pts) outlined.push_back(p);
  ASSERT_EQ(shown.size(), outlined.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    // Much tighter than the 1/64 allowed against FreeType, because both sides come from the same
    // engine outline.
    EXPECT_NEAR(shown[i].x, outlined[i].x, 1e-4);
    EXPECT_NEAR(shown[i].y, outlined[i].y, 1e-4);
  }
  Kux_T_NMT::CZplgHolder released(static_cast<KuxContainer>(port), true);
}

}  // namespace

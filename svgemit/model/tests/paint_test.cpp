// Colours, paint servers, gradients and the midpoint expansion.
#include "svgmodel/SVGPaint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Returns a raw pointer that the caller must place: some tests wrap it in a unique_ptr, others
// hand it to a colour through GradientColor. The two stops run from red at offset 0 to blue at
// offset 1.
svgLinearGradient* TwoStopGradient(const std::string& name) {
  auto* g = new svgLinearGradient(name, 0, SVGMatrix(), 0, 0, 1, 0, 0);
  g->stops.push_back(std::make_unique<svgGradientStop>(0.0f, svgColor(255, 0, 0), 1.0f));
  g->stops.push_back(std::make_unique<svgGradientStop>(1.0f, svgColor(0, 0, 255), 1.0f));
  return g;
}

// No test deletes the gradient after passing it here, so never pass one that a unique_ptr still
// holds; such tests pass a Clone() instead.
svgColor GradientColor(svgGradient* g) {
  svgColor c;
  c.kind = svgColor::kGradient;
  c.SetPaint(g);
  return c;
}

TEST(SvgColor, EdgeCases) {
  // Each row pairs a label with a check that builds its own objects, so rows do not depend on
  // order. A failed row prints its label and the rest still run.
  const std::vector<std::pair<const char*, std::function<bool()>>> rows = {
      {"default is kind 4 black and equals another default",
       [] {
         svgColor a, b;
         return a.kind == 4 && a.red == 0 && a.green == 0 && a.blue == 0 && a == b;
       }},
      {"integer constructor clamps and divides by 255",
       [] {
         svgColor c(300, -5, 128);
         // The comparison is exact: 300 must give 1.0, -5 must give 0.0, and 128 the same float as
         // 128.0f / 255.0f, with no tolerance for another way of rounding.
         return c.red == 1.0f && c.green == 0.0f && c.blue == 128.0f / 255.0f;
       }},
      {"float constructor clamps, record constructor does not",
       [] {
         const float rgb[3] = {1.5f, -1.0f, 0.25f};
         // Passing the array selects the record constructor, so b keeps 1.5 and -1.0. Components
         // of a colour built this way cannot be assumed to lie in 0 to 1.
         svgColor a(1.5f, -1.0f, 0.25f), b(rgb);
         return a.red == 1 && a.green == 0 && b.red == 1.5f && b.green == -1.0f;
       }},
      {"two kind-7 colours with different components are equal",
       [] {
         svgColor a(1.0f, 0.0f, 0.0f), b(0.0f, 1.0f, 0.0f);
         a.kind = b.kind = 7;
         return a == b;
       }},
      {"kind-4 colours one float step apart differ",
       [] {
         svgColor a(0.5f, 0.5f, 0.5f), b = a;
         // The smallest possible change to one component must be noticed, which rules out a
         // tolerance in the comparison.
         b.blue = std::nextafter(0.5f, 1.0f);
         return a != b;
       }},
      {"copying a kind-3 colour gives an independent gradient",
       [] {
         svgColor src = GradientColor(TwoStopGradient("g"));
         {
           // The copy dies at the end of this inner block. If it shared the gradient with src, the
           // check after the block would read a destroyed object.
           svgColor copy(src);
           if (copy.paint == src.paint || copy != src) return false;
         }
         return src.Gradient() && src.Gradient()->stops.size() == 2;
       }},
      {"a kind-2 colour keeps its name through copy and assignment",
       [] {
         svgColor a;
         a.kind = 2;
         a.name = "p1";
         svgColor b(a), c;
         c = a;
         svgColor other;
         other.kind = 2;
         other.name = "p2";
         return b.name == "p1" && c.name == "p1" && b == a && c == a && a != other;
       }},
      {"kind 3 or 5 without a server copies as none; two such are equal, one with a server is not",
       [] {
         svgColor a;
         a.kind = 5;
         svgColor b(a);
         svgColor c;
         c.kind = 5;
         c.SetPaint(new svgSolidColor("s", svgColor(), 1));
         svgColor g3;
         g3.kind = 3;
         // The null server is compared from both sides, a != c and c != a, because the operator
         // has to cope with a missing server on either operand.
         return b.paint == nullptr && a == b && a != c && c != a && g3 != GradientColor(TwoStopGradient("x"));
       }},
      {"assignment over an owned gradient releases it and clones the source",
       [] {
         svgColor a = GradientColor(TwoStopGradient("a"));
         svgColor b = GradientColor(TwoStopGradient("b"));
         a = b;
         // Self-assignment must not release the gradient before cloning it; the name and equality
         // checks below read it afterwards.
         a = a;
         return a == b && a.paint != b.paint && a.Gradient()->name == "b";
       }},
      {"solid colours compare name, colour and opacity",
       [] {
         // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
         svgSolidColor a("s", svgColor(10, 20, 30), 0.5f), b(a), c("s", svgColor(10, 20, 30), 0.25f);
         return a == b && a != c && a.GetType() == 0;
       }},
  };
  for (const auto& [what, check] : rows) EXPECT_TRUE(check()) << what;
}

TEST(SvgPaintServer, ColourArithmetic) {
  // One solid colour is the object on which every row calls the colour methods; the rows capture
  // it by reference.
  svgSolidColor server("s", svgColor(), 1);
  const std::vector<std::pair<const char*, std::function<bool()>>> rows = {
      {"ResolveSpotColor leaves spaces 0, 1 and 5 unchanged",
       [&] {
         for (int32_t space : {0, 1, 5}) {
           svgColorRecord r;
           r.space = space;
           r.c[0] = 0.1f, r.c[1] = 0.2f, r.c[2] = 0.3f, r.c[3] = 0.4f;
           svgColorRecord before = r;
           server.ResolveSpotColor(r);
           if (r.space != before.space || r.c[0] != before.c[0] || r.c[3] != before.c[3]) return false;
         }
         return true;
       }},
      {"a spot colour becomes its CMYK black alternate, lightened",
       [&] {
         svgColorRecord r;
         r.space = 3;
         int32_t index = 4;
         // In space 3 the first component's bytes hold an integer index, not a float, so it is
         // written with memcpy. The next component is the lightening: 0.25 leaves black at 1 -
         // 0.25 = 0.75, with the other three inks at 0.
         std::memcpy(&r.c[0], &index, 4);
         r.c[1] = 0.25f;
         server.ResolveSpotColor(r);
         return r.space == 1 && r.c[0] == 0 && r.c[1] == 0 && r.c[2] == 0 && r.c[3] == 0.75f;
       }},
      {"interpolating RGB follows the power curve",
       [&] {
         svgColorRecord from, to;
         from.space = to.space = 5;
         from.c[0] = 1;
         to.c[2] = 1;
         svgColor out;
         // At position 0.5 with exponent 2 the share of the second colour is 0.5^2 = 0.25, so red
         // falls from 1 to 0.75 and blue rises from 0 to 0.25. These values are exact in binary,
         // which is why == can be used.
         server.InterpolateColor(out, 0.5f, from, to, 2.0f);
         return out.kind == 4 && out.red == 0.75f && out.blue == 0.25f && out.green == 0;
       }},
      {"grey and CMYK convert to RGB",
       [&] {
         svgColorRecord g, k, rgb;
         g.space = 0;
         g.c[0] = 0.25f;
         k.space = 1;
         k.c[0] = 1, k.c[3] = 0.5f;
         // Grey 0.25 is repeated in the RGB components. For the CMYK record, full cyan removes all
         // red, and black 0.5 leaves green at 0.5.
         svgColorRecord a = server.ConvertColor(g, rgb, true), b = server.ConvertColor(k, rgb, true);
         return a.space == 5 && a.c[0] == 0.25f && a.c[2] == 0.25f && b.c[0] == 0 && b.c[1] == 0.5f;
       }},
  };
  for (const auto& [what, check] : rows) EXPECT_TRUE(check()) << what;
}

TEST(SvgGradient, EqualityCopiesAndGeometry) {
  const std::vector<std::pair<const char*, std::function<bool()>>> rows = {
      {"gradients differing only in end points: equal for colours, unequal as linear gradients",
       [] {
         std::unique_ptr<svgLinearGradient> a(TwoStopGradient("g")), b(TwoStopGradient("g"));
         static_cast<svgLinearVector*>(b->vector)->x2 = 2;
         // The casts to svgGradient choose the base comparison, which leaves out the vector;
         // without them the linear comparison runs and sees the changed x2. Colours compare their
         // gradients the base way too. Clones go into the colours because a and b stay with their
         // unique_ptrs.
         return static_cast<const svgGradient&>(*a) == static_cast<const svgGradient&>(*b) && *a != *b &&
                GradientColor(static_cast<svgGradient*>(a->Clone())) ==
                    GradientColor(static_cast<svgGradient*>(b->Clone()));
       }},
      {"copying copies both stop lists into new objects",
       [] {
         std::unique_ptr<svgLinearGradient> a(TwoStopGradient("g"));
         // Gives the second list an entry, so that a copy which dropped or shared midpoint_stops
         // would be noticed.
         a->midpoint_stops.push_back(std::make_unique<svgGradientStop>("m", 0.5f, svgColor(), 1.0f));
         {
           svgLinearGradient copy(*a);
           if (copy.stops[0].get() == a->stops[0].get() || copy != *a) return false;
         }
         return a->stops.size() == 2 && a->midpoint_stops.size() == 1 && a->midpoint_stops[0]->name == "m";
       }},
      {"assignment replaces stops and vector",
       [] {
         std::unique_ptr<svgLinearGradient> a(TwoStopGradient("a")), b(TwoStopGradient("b"));
         // Together with the name, the stop count and units now differ between a and b, so
         // equality after the assignment shows that all of them were replaced. The vectors must
         // still be separate objects.
         b->stops.pop_back();
         b->units = 2;
         *a = *b;
         return *a == *b && a->stops.size() == 1 && a->vector != b->vector;
       }},
      {"radial geometry and type",
       [] {
         // The five geometry values differ from one another, so a swapped parameter shows: the
         // first becomes cx, the third r and the fifth fy.
         svgRadialGradient r("r", 1, SVGMatrix(), 1, 2, 3, 4, 5, 1);
         const svgRadialVector* v = r.Vector();
         std::unique_ptr<svgVector> clone(v->Clone());
         const bool same = *static_cast<svgRadialVector*>(clone.get()) == *v;
         // The clone is destroyed before v is read again, so storage shared between the two would
         // show up in the checks below.
         clone.reset();
         return r.GetType() == 2 && v->cx == 1 && v->fy == 5 && v->spread == 1 && same && r.Vector()->r == 3;
       }},
      {"stops compare names, offsets, colours and opacities",
       [] {
         // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
         svgGradientStop a("n", 0.5f, svgColor(), 1), b(a), c("m", 0.5f, svgColor(), 1);
         return a == b && a != c;
       }},
  };
  for (const auto& [what, check] : rows) EXPECT_TRUE(check()) << what;
}

TEST(SvgDashStyle, EdgeCases) {
  svgDashStyle d;
  EXPECT_EQ(d.count, 0);
  EXPECT_EQ(d.offset, 0);
  svgDashStyle a, b;
  a.count = b.count = 2;
  a.values[0] = b.values[0] = 3;
  a.values[1] = b.values[1] = 1;
  // Slot 2 lies beyond the count of 2 but still makes the styles unequal. Code that shortens a
  // pattern must therefore clear the slots it no longer uses if equal patterns are to compare
  // equal.
  a.values[2] = 7;
  EXPECT_NE(a, b) << "slots past count are compared";
  b.values[2] = 7;
  EXPECT_EQ(a, b);
  svgDashStyle z1, z2;
  z1.offset = -0.0f;
  EXPECT_EQ(z1, z2) << "offsets compare as floats";
  // Negative zero equals zero as a number but has its sign bit set, so a byte comparison tells the
  // two apart.
  z1.values[4] = -0.0f;
  EXPECT_NE(z1, z2) << "slots compare as bytes";
  svgDashStyle copy;
  copy = a;
  EXPECT_EQ(copy, a);
}

// ---- midpoint expansion ------------------------------------------------------

struct Expansion {
  // The two vectors run in parallel: entry i of each comes from the same stop. They hold only the
  // joints between the ends, not the ends at 0 and 1.
  std::vector<float> offsets;
  std::vector<svgColor> colours;
};

Expansion Expand(float midpoint, svgColorRecord from, svgColorRecord to) {
  svgColor target = GradientColor(new svgLinearGradient("e", 0, SVGMatrix(), 0, 0, 1, 0, 0));
  // The gradient starts without stops, so everything read below was added by this call. It expands
  // the span from offset 0 to 1 with a starting tolerance of 0.5. The results are copied out
  // because target goes away on return.
  target.Gradient()->ExpandMidpoint(from, 0.0f, midpoint, to, 1.0f, 0.5f, target);
  Expansion e;
  for (const auto& s : target.Gradient()->stops) {
    EXPECT_EQ(s->opacity, 1.0f);
    EXPECT_TRUE(s->name.empty());
    e.offsets.push_back(s->offset);
    e.colours.push_back(s->color);
  }
  return e;
}

svgColorRecord Rgb(float r, float g, float b) {
  svgColorRecord c;
  c.space = 5;
  c.c[0] = r, c.c[1] = g, c.c[2] = b;
  return c;
}

TEST(MidpointExpansion, HalfAddsNothingAndMirrorsAreReflections) {
  // At midpoint 0.5 the exponent is log 0.5 / log 0.5 = 1, a straight line that the two end stops
  // already describe.
  EXPECT_TRUE(Expand(0.5f, Rgb(1, 0, 0), Rgb(0, 0, 1)).offsets.empty());
  const Expansion hi = Expand(0.75f, Rgb(1, 0, 0), Rgb(0, 0, 1));
  const Expansion lo = Expand(0.25f, Rgb(1, 0, 0), Rgb(0, 0, 1));
  ASSERT_FALSE(hi.offsets.empty());
  ASSERT_EQ(hi.offsets.size(), lo.offsets.size());
  const size_t n = hi.offsets.size();
  for (size_t i = 0; i < n; ++i) {
    // Reflection reverses the order: a joint at 0.8 in hi must appear at 0.2 in lo, so the first
    // of one is matched with the last of the other. The equal sizes asserted above keep both
    // indexes in range.
    EXPECT_NEAR(lo.offsets[i], 1 - hi.offsets[n - 1 - i], 1e-6) << i;
    if (i) {
      EXPECT_LT(hi.offsets[i - 1], hi.offsets[i]);
      EXPECT_LT(lo.offsets[i - 1], lo.offsets[i]);
    }
  }
}

TEST(MidpointExpansion, StopsFollowThePowerCurveWithinOneColourStep) {
  for (float m : {0.75f, 0.25f}) {
    const Expansion e = Expand(m, Rgb(1, 0, 0), Rgb(0, 0, 1));
    // The exponent makes the curve reach one half at the midpoint: for 0.75, k is about 2.41 and
    // 0.75^2.41 = 0.5. For 0.25 the base is 1 - 0.25, which gives the same k for the mirrored
    // curve.
    const double k = std::log(0.5) / std::log(m < 0.5f ? 1.0 - m : double(m));
    // Blue share of the way at u: u^k, or mirrored 1 - (1 - u)^k.
    auto curve = [&](double u) { return m < 0.5f ? 1 - std::pow(1 - u, k) : std::pow(u, k); };
    // The ends are added by hand since Expand returns only joints. Blue runs from 0 to 1, so its
    // value is also the share of the way covered.
    std::vector<double> u = {0}, blue = {0};
    for (size_t i = 0; i < e.offsets.size(); ++i) {
      EXPECT_NEAR(e.colours[i].blue, curve(e.offsets[i]), 1.0 / 255) << "m " << m << " stop " << i;
      EXPECT_NEAR(e.colours[i].red, 1 - curve(e.offsets[i]), 1.0 / 255);
      u.push_back(e.offsets[i]);
      blue.push_back(e.colours[i].blue);
    }
    u.push_back(1);
    blue.push_back(1);
    for (size_t i = 1; i < u.size(); ++i) {
      // Correct joints alone do not prove a good fit. Fifteen points inside each piece compare the
      // straight line a renderer would draw with the curve; the extra 1e-5 allows for float
      // rounding.
      for (int s = 1; s < 16; ++s) {
        const double x = u[i - 1] + (u[i] - u[i - 1]) * s / 16;
        const double lin = blue[i - 1] + (blue[i] - blue[i - 1]) * s / 16;
        EXPECT_NEAR(lin, curve(x), 1.0 / 255 + 1e-5) << "m " << m << " piece " << i;
      }
    }
  }
}

// A midpoint near 0 or 1 made a Newton step not a number, and the loop
// never met its stop condition.
TEST(MidpointExpansion, SteepMidpointsReturnWithBoundedIncreasingJoints) {
  // For 0.99 the exponent is about 69, so the curve is still below 0.001 at offset 0.9 and nearly
  // all the change falls near the end. The midpoint 0.01 is its mirror image.
  for (float m : {0.99f, 0.999f, 0.01f}) {
    const Expansion e = Expand(m, Rgb(1, 0, 0), Rgb(0, 0, 1));
    EXPECT_LE(e.offsets.size(), 50u) << m;
    EXPECT_FALSE(e.offsets.empty()) << m;
    for (size_t i = 0; i < e.offsets.size(); ++i) {
      EXPECT_GT(e.offsets[i], 0.0f) << m;
      EXPECT_LT(e.offsets[i], 1.0f) << m;
      EXPECT_TRUE(std::isfinite(e.offsets[i]));
      if (i) {
        EXPECT_LT(e.offsets[i - 1], e.offsets[i]) << m << " " << i;
      }
    }
  }
}

TEST(MidpointExpansion, ToleranceFollowsTheLargestDifference) {
  // Identical colours keep the caller's tolerance 0.5: few joints.
  const size_t same = Expand(0.75f, Rgb(0.2f, 0.2f, 0.2f), Rgb(0.2f, 0.2f, 0.2f)).offsets.size();
  // Only red changes, by the full 1.0, which is enough to tighten the tolerance. Since the
  // identical colours need 0 joints, the comparison below also requires at least one here.
  const size_t full = Expand(0.75f, Rgb(1, 0, 0), Rgb(0, 0, 0)).offsets.size();
  EXPECT_LT(same, full);
  EXPECT_EQ(same, 0u);
}

}  // namespace

// Styles, script functions, filters, geometry and animation items.
#include "svgmodel/SVGAnimation.h"
#include "svgmodel/SVGFilters.h"
#include "svgmodel/SVGGeometry.h"
#include "svgmodel/SVGScript.h"
#include "svgmodel/SVGStyles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::pair<const char*, std::function<bool()>>>;

// Runs every row even after one fails, since EXPECT_TRUE is not fatal. A check returns one bool,
// so a failure prints the row's label but not which condition broke; keep labels specific.
void RunRows(const Rows& rows) {
  for (const auto& [what, check] : rows) EXPECT_TRUE(check()) << what;
}

TEST(SvgPathStyle, EdgeCases) {
  RunRows({
      {"default path style",
       [] {
         svgPathStyle s;
         return s.fill_on && !s.stroke_on && s.fill.color == svgColor() && s.fill.opacity == 1 && s.fill_rule == 1 &&
                s.clip_rule == 1 && s.opacity == 1 && s.visible && s.display == 0 && s.carried_value == 4;
       }},
      {"default stroke",
       [] {
         svgStrokeStyle s;
         return s.width == 1 && s.miter_limit == 4 && s.line_cap == 0 && s.line_join == 0 && s.dash.count == 0;
       }},
      {"second stroke constructor differs only in miter limit 8",
       [] {
         // b takes the int constructor. Setting its miter limit from 8 back to 4 and then finding
         // it equal to a shows that no other compared member differs.
         svgStrokeStyle a, b(0);
         if (b.miter_limit != 8) return false;
         b.miter_limit = 4;
         return a == b;
       }},
      {"styles differing only in carried_flag are unequal",
       [] {
         svgPathStyle a, b;
         // Both styles start from the same defaults, so the inequality can come only from this
         // flag.
         b.carried_flag = true;
         return a != b;
       }},
      {"styles differing only in carried_value are unequal",
       [] {
         svgPathStyle a, b;
         b.carried_value = 5;
         return a != b;
       }},
      {"assigning a gradient fill gives the target its own gradient",
       [] {
         svgPathStyle a, b;
         // Allocated here and never deleted here; the raw pointer is handed on through SetPaint.
         auto* g = new svgLinearGradient("g", 0, SVGMatrix(), 0, 0, 1, 1, 0);
         g->stops.push_back(std::make_unique<svgGradientStop>(0.0f, svgColor(), 1.0f));
         a.fill.color.kind = 3;
         a.fill.color.SetPaint(g);
         b = a;
         // The paint pointers differ while the styles compare equal, so equality looks at gradient
         // contents, not addresses. The single stop shows that the list was copied too.
         return b == a && b.fill.color.paint != a.fill.color.paint && b.fill.color.Gradient()->stops.size() == 1;
       }},
  });
}

TEST(SvgJSStateFunction, EdgeCases) {
  RunRows({
      {"destroying deletes every item once (copy then destroy both)",
       [] {
         // Held by pointer so that reset can destroy the source before the copy is read. If the
         // copy shared its items, reading "s" afterwards would touch freed memory, and the copy's
         // own destructor would free them again.
         auto f = std::make_unique<svgJSStateFunction>("obj", "on");
         f->attributes.push_back(std::make_unique<svgJSAttrib>("e", "a", "v"));
         f->properties.push_back(std::make_unique<svgJSProp>("e", "p", "v"));
         f->calls.push_back(std::make_unique<svgJSFunc>("n", "s"));
         svgJSStateFunction copy(*f);
         f.reset();
         return copy.attributes.size() == 1 && copy.calls[0]->state == "s";
       }},
      {"equal items in another order are unequal",
       [] {
         svgJSStateFunction a("o", "s"), b("o", "s");
         // a holds x then y and b holds y then x: same items, different order. c is a copy with
         // its own items in a's order and equals a, so position and value count, not the items'
         // addresses.
         a.calls.push_back(std::make_unique<svgJSFunc>("x", "1"));
         a.calls.push_back(std::make_unique<svgJSFunc>("y", "2"));
         b.calls.push_back(std::make_unique<svgJSFunc>("y", "2"));
         b.calls.push_back(std::make_unique<svgJSFunc>("x", "1"));
         svgJSStateFunction c(a);
         return a != b && a == c;
       }},
      {"items compare all their strings",
       [] {
         // The unequal pairs differ only in their last string, which a comparison that stopped
         // early would miss.
         return svgJSAttrib("e", "a", "v") != svgJSAttrib("e", "a", "w") &&
                svgJSProp("e", "p", "v") == svgJSProp("e", "p", "v") && svgJSFunc("n", "s") != svgJSFunc("n", "t");
       }},
  });
}

TEST(SvgFilters, EdgeCases) {
  RunRows({
      {"a new effect: 100 x 100 at the origin, units 2, no primitives",
       [] {
         svgFilterEffect e;
         return e.x == 0 && e.y == 0 && e.width == 100 && e.height == 100 && e.units == 2 && e.primitives.empty() &&
                e.id.empty();
       }},
      {"a null primitive is ignored; others are owned in order",
       [] {
         svgFilterEffect e;
         // The null leaves no empty slot: two primitives remain, and index 1 is the flood, type 8.
         // The objects are made with new and not deleted here because the effect owns them.
         e.AddPrimitive(nullptr);
         e.AddPrimitive(new svgBlend);
         e.AddPrimitive(new svgFlood);
         return e.primitives.size() == 2 && e.primitives[1]->type == 8;
       }},
      {"defaults of colour matrix, blend, composite and displacement map",
       [] {
         svgColorMatrix m;
         svgBlend b;
         svgComposite c;
         svgDisplacementMap d;
         return m.matrix_type == 2 && m.values.empty() && b.mode == 0 && c.operator_name == "over" &&
                d.x_channel == 1 && d.y_channel == 1 && m.type == 2 && c.type == 4 && d.type == 7;
       }},
      {"each class's type is its element-name row",
       [] {
         svgFilterBase base;
         svgComponentTransfer ct;
         svgConvolveMatrix cm;
         svgDiffuseLighting dl;
         svgGaussianBlur gb;
         svgImage im;
         svgMerge me;
         svgMorphology mo;
         svgOffset of;
         svgSpecularLighting sl;
         svgTile ti;
         svgTurbulence tu;
         // Runs parallel to types, so entry i of one describes entry i of the other. Types 2, 4, 7
         // and 8 are checked in the rows above. The loop bound of 12 must grow with both arrays.
         const svgFilterBase* all[] = {&base, &ct, &cm, &dl, &gb, &im, &me, &mo, &of, &sl, &ti, &tu};
         const int types[] = {0, 3, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16};
         for (int i = 0; i < 12; ++i)
           if (all[i]->type != types[i]) return false;
         // Row 17 is one past the highest type tested, 16, and yields null, so it is compared as a
         // pointer; building a std::string from null is undefined.
         return std::string(FilterElementName(14)) == "feSpecularLighting" &&
                std::string(FilterElementName(0)) == "feUnknown" && FilterElementName(17) == nullptr;
       }},
      {"lighting defaults, surface scale 1",
       [] {
         svgDiffuseLighting d;
         svgSpecularLighting s;
         return d.light_kind == 1 && d.surface_scale == 1 && d.result_scale == 1 && d.diffuse_constant == 0 &&
                s.specular_constant == 1 && s.specular_exponent == 1;
       }},
      {"a region copies its four numbers, not its units",
       [] {
         svgFilterBBox a, b;
         a.x = 3;
         // a's units become 0 while b keeps its default 2 after the assignment. The two still
         // compare equal, so equality leaves units out as well.
         a.units = 0;
         b = a;
         return b.x == 3 && b.units == 2 && a == b;
       }},
      {"a primitive copy takes type, inputs, result and subregion; not id or interpolation",
       [] {
         svgColorMatrix m;
         m.id = "id";
         m.in = "SourceGraphic";
         m.result = "r";
         m.color_interpolation = 1;
         m.matrix_type = 0;
         m.values = "1 0";
         m.subregion.width = 5;
         // The copy keeps matrix_type 0 but starts with id, in and values empty. It still equals
         // m, so equality here does not prove that those strings match. The base-class copy is
         // checked separately through CommonEqual.
         svgColorMatrix c(m);
         return c.id.empty() && c.in.empty() && c.matrix_type == 0 && c.values.empty() && c == m &&
                svgFilterBase(m).CommonEqual(m) && svgFilterBase(m).id.empty();
       }},
      {"transfer functions and lights compare without their ids",
       [] {
         svgTransferFunction a, b;
         b.id = "x";
         svgDistantLight l1, l2;
         l2.id = "y";
         svgTile t1, t2;
         return a == b && l1 == l2 && t1 == t2;
       }},
  });
}

TEST(ParseFilterElement, Table) {
  struct Row {
    const char* text;
    int32_t result;
    float x, y, right, bottom;
    int32_t units;
  } rows[] = {
      {"<g/>", 7, -1, -1, -1, -1, -1},
      {"<filter x=\"5\" width=\"10\">", 0, 5, 0, 15, 100, 1},
      {"<filter x =\"5\" width\t= \"10\" height=\"-4\">", 0, 5, 0, 15, 100, 1},
      {"<filter filterUnits=\"objectBoundingBox\" y=\"2\" height=\"3\">", 0, 0, 2, 100, 5, 2},
      {"<filter filterUnits=\"userSpace\">", 0, 0, 0, 100, 100, 0},
      {"<filter filterUnits=\"userSpaceOnUse\"> width=\"9\"", 0, 0, 0, 100, 100, 1},
  };
  for (const Row& r : rows) {
    // Presetting -1 shows which outputs were written: "<g/>" returns 7 and leaves all five at -1.
    // On success right is x plus width, so x 5 and width 10 give 15, while y 2 and height 3 give
    // bottom 5. A missing or negative size leaves the edge at 100. Units are 1 when the attribute
    // is absent, 2 for objectBoundingBox and 0 for an unknown word. Text after the closing bracket
    // is not read, so width 9 there changes nothing.
    float x = -1, y = -1, right = -1, bottom = -1;
    int32_t units = -1;
    EXPECT_EQ(ParseFilterElement(r.text, &x, &y, &right, &bottom, &units), r.result) << r.text;
    EXPECT_EQ(x, r.x) << r.text;
    EXPECT_EQ(y, r.y) << r.text;
    EXPECT_EQ(right, r.right) << r.text;
    EXPECT_EQ(bottom, r.bottom) << r.text;
    EXPECT_EQ(units, r.units) << r.text;
  }
}

TEST(SvgGeometry, EdgeCases) {
  RunRows({
      {"one float step in e is not the identity",
       [] {
         SVGMatrix m;
         // The smallest positive float, so any tolerance in IsIdentity would fail this row.
         m.e = std::nextafter(0.0f, 1.0f);
         return !m.IsIdentity() && SVGMatrix().IsIdentity();
       }},
      {"kind-3 segments compare two points only",
       [] {
         SVGPathSegment a(3, {1, 2}, {3, 4}), b(3, {1, 2}, {3, 4});
         // Two points fill indices 0 to 3, so index 4 lies beyond what a kind-3 comparison reads.
         b.p[4] = 9;
         return a == b;
       }},
      {"a kind-7 segment is unequal to its copy",
       [] {
         SVGPathSegment a(7, {1, 2});
         SVGPathSegment b = a;
         // Equality is never reached for this kind even with identical data, so it cannot be used
         // to detect an unchanged kind-7 segment.
         return a != b;
       }},
      {"rectangles clear and compare",
       [] {
         SVGRect r{1, 2, 3, 4};
         // Taken before Clear, so c still holds 1, 2, 3, 4 when compared with the emptied r.
         SVGRect c = r;
         r.Clear();
         return c != r && r == SVGRect();
       }},
  });
}

// Uses one expectation per member instead of RunRows, so a changed default is reported with its
// actual value.
TEST(SvgAnimation, ItemDefaults) {
  svgAnimationItem item;
  EXPECT_EQ(item.attribute_type, 2);
  EXPECT_EQ(item.values.calc_mode, 2);
  EXPECT_EQ(item.timing.fill, 1);
  EXPECT_EQ(item.timing.pause, 1);
  EXPECT_EQ(item.timing.timeline, 1);
  EXPECT_EQ(item.timing.restart, 0);
  EXPECT_EQ(item.values.values_flag, 1);
  EXPECT_EQ(item.kind, 0);
}

}  // namespace

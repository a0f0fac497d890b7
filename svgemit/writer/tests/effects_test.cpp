// Patterns, markers and symbols; filter effects; animation; scripts, the
// checksum element and number arrays.
#include "writer_test_support.h"

#include <svgmodel/SVGInterface.h>

#include <functional>

namespace {

// With an empty list numbers are written bare: a view box of 0 0 10 20 stays that way, while the
// single code 3 used further down adds cm to all four.
const std::vector<int32_t> kNoUnits;

}  // namespace

// ---- patterns, markers and symbols ----------------------------------------------------

TEST_F(WriterTest, ContainerStartTags) {
  const float box[4] = {0, 0, 10, 20};
  const float negative[4] = {0, 0, -1, 20};
  const std::vector<int32_t> cm{3};
  // Shared by several cases to show where id and matrix end up: the pattern and the symbol write
  // both, the marker only the id.
  SVGElementAttributes moved;
  moved.id = "p";
  moved.transform = SVGMatrix{2, 0, 0, 2, 0, 0};
  // Each call returns the writer's status and each line is the exact start tag without its line
  // end. Align codes 1, 5 and 9 give xMinYMin, xMidYMid and xMaxYMax and 0 gives no attribute; a
  // last argument of false adds "slice". A negative width drops the view box but not the
  // alignment.
  struct Case {
    const char* what;
    std::function<int32_t(SVGWriter&)> call;
    const char* line;
  } cases[] = {
      {"pattern at the origin",
       [](SVGWriter& w) { return w.BeginPattern(0, 0, 4, 5, 1, nullptr, nullptr, kNoUnits, 0, true); },
       "<pattern  width=\"4\" height=\"5\" patternUnits=\"userSpaceOnUse\">"},
      {"pattern with everything",
       [&](SVGWriter& w) { return w.BeginPattern(1, 2, 4, 5, 2, &moved, box, cm, 5, false); },
       "<pattern  x=\"1\" y=\"2\" width=\"4\" height=\"5\" patternUnits=\"objectBoundingBox\" id=\"p\""
       " viewBox=\"0cm 0cm 10cm 20cm\" preserveAspectRatio=\"xMidYMid slice\" transform=\"matrix(2 0 0 2 0 0)\">"},
      {"pattern units 0",
       [](SVGWriter& w) { return w.BeginPattern(0, 0, 1, 1, 0, nullptr, nullptr, kNoUnits, 0, true); },
       "<pattern  width=\"1\" height=\"1\" patternUnits=\"userSpace\">"},
      {"negative view box",
       [&](SVGWriter& w) { return w.BeginPattern(0, 0, 1, 1, 1, nullptr, negative, kNoUnits, 1, true); },
       "<pattern  width=\"1\" height=\"1\" patternUnits=\"userSpaceOnUse\" preserveAspectRatio=\"xMinYMin\">"},
      {"marker with refY only",
       [](SVGWriter& w) { return w.BeginMarker(0, 3, 0, 0, 1, 9, nullptr, nullptr, kNoUnits, 0, true); },
       "<marker  refY=\"3\" patternUnits=\"userSpaceOnUse\">"},
      {"marker takes the current point, not the matrix",
       [&](SVGWriter& w) {
         // The marker places itself by this point: 7 becomes x="7", and the zero is left out like
         // the other zero positions in the table.
         w.SetCurrentPoint(7, 0);
         return w.BeginMarker(1, 2, 3, 4, 2, 0, &moved, box, kNoUnits, 9, true);
       },
       "<marker  refX=\"1\" refY=\"2\" markerWidth=\"3\" markerHeight=\"4\" patternUnits=\"objectBoundingBox\""
       " id=\"p\" x=\"7\" viewBox=\"0 0 10 20\" preserveAspectRatio=\"xMaxYMax\">"},
      {"symbol with align 0", [](SVGWriter& w) { return w.BeginSymbol(nullptr, nullptr, kNoUnits, 0, false); },
       "<symbol >"},
      {"symbol with the matrix", [&](SVGWriter& w) { return w.BeginSymbol(&moved, box, kNoUnits, 5, false); },
       "<symbol  id=\"p\" viewBox=\"0 0 10 20\" preserveAspectRatio=\"xMidYMid slice\""
       " transform=\"matrix(2 0 0 2 0 0)\">"},
  };
  // A new writer for each case starts at depth 0. The depth of 1 afterwards shows that the start
  // tag leaves its element open for content.
  for (const Case& c : cases) {
    SVGWriter& w = NewWriter();
    EXPECT_EQ(c.call(w), 0) << c.what;
    EXPECT_EQ(w.Depth(), 1) << c.what;
    EXPECT_EQ(Take(), std::string(c.line) + "\r\n") << c.what;
  }
}

TEST_F(WriterTest, ContainersEndAndRefuse) {
  SVGWriter& w = NewWriter();
  // A pattern needs a width and a height above zero. The refusal returns 7 before anything is
  // written and leaves the depth alone, so a refused begin must not be paired with an end.
  for (auto size : {std::pair<float, float>{4, 0}, {0, 4}, {-1, 4}}) {
    EXPECT_EQ(w.BeginPattern(0, 0, size.first, size.second, 1, nullptr, nullptr, kNoUnits, 0, true), 7);
  }
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(w.Depth(), 0);
  // Elements nest in the order they are begun and must be ended in reverse, as the growing and
  // shrinking indentation shows.
  w.BeginPattern(0, 0, 1, 1, 1, nullptr, nullptr, kNoUnits, 0, true);
  w.BeginMarker(0, 0, 0, 0, 1, 0, nullptr, nullptr, kNoUnits, 0, true);
  w.BeginSymbol(nullptr, nullptr, kNoUnits, 0, true);
  w.EndSymbol();
  w.EndMarker();
  w.EndPattern();
  EXPECT_EQ(w.Depth(), 0);
  EXPECT_EQ(Take(),
            "<pattern  width=\"1\" height=\"1\" patternUnits=\"userSpaceOnUse\">\r\n"
            "\t<marker  patternUnits=\"userSpaceOnUse\">\r\n\t\t<symbol >\r\n\t\t</symbol>\r\n"
            "\t</marker>\r\n</pattern>\r\n");
}

// ---- filter effects --------------------------------------------------------------------

namespace {

// A primitive as the interface makes it: the base class with a kind.
svgFilterBase* Base(int32_t kind, const char* id, const char* in, const char* result) {
  // The object goes to AddFilter as a raw pointer and the tests never delete it. Since the base
  // class has only these shared fields, an element written from it has no attributes of its own
  // kind.
  auto* p = new svgFilterBase;
  p->type = kind;
  p->id = id;
  p->in = in;
  p->result = result;
  return p;
}

// A line over 128 characters breaks before its next piece, one level
// deeper (the kernel values and the value lists are pieces of their own).
std::string Filter(const std::string& start, const std::string& primitives) {
  // The primitives must bring their own two or more tabs and their line ends; only the lines
  // around them are added here.
  return "<defs>\r\n\t" + start + "\r\n" + primitives + "\t</filter>\r\n</defs>\r\n";
}

}  // namespace

TEST_F(WriterTest, FilterRegionsAndOnce) {
  // Four zeros leave out the region and the units with it, so the second case has just the id. The
  // single code 3 in the last case gives cm to all four numbers.
  struct Case {
    const char* what;
    float x, y, width, height;
    int32_t units;
    std::vector<int32_t> codes;
    const char* start;
  } cases[] = {
      {"initial region",
       0,
       0,
       100,
       100,
       2,
       {},
       "<filter id=\"f\" filterUnits=\"objectBoundingBox\" x=\"0\" y=\"0\" width=\"100\" height=\"100\">"},
      {"all zero", 0, 0, 0, 0, 2, {}, "<filter id=\"f\">"},
      {"user space with units",
       1,
       2,
       3,
       4,
       1,
       {3},
       "<filter id=\"f\" filterUnits=\"userSpaceOnUse\" x=\"1cm\" y=\"2cm\" width=\"3cm\" height=\"4cm\">"},
  };
  for (const Case& c : cases) {
    SVGWriter& w = NewWriter();
    w.SetFilterEffectParams(XPString("f"), c.units, c.x, c.y, c.width, c.height, c.codes);
    w.AddFilter(Base(15, "", "", ""));
    EXPECT_EQ(w.WriteFilterEffects(nullptr), 0) << c.what;
    EXPECT_EQ(Take(), Filter(c.start, "\t\t<feTile />\r\n")) << c.what;
    // Writes the same filter again, first as it stands and then after it was cleared and set up
    // anew. Both calls report success, and the one Take below proves that neither wrote anything:
    // the record of written ids survives ClearFilters.
    EXPECT_EQ(w.WriteFilterEffects(nullptr), 0) << c.what;
    w.ClearFilters();
    w.SetFilterEffectParams(XPString("f"), c.units, c.x, c.y, c.width, c.height, c.codes);
    w.AddFilter(Base(15, "", "", ""));
    EXPECT_EQ(w.WriteFilterEffects(nullptr), 0) << c.what;
    EXPECT_EQ(Take(), "") << c.what << ": written once per id";
  }
}

TEST_F(WriterTest, FilterWithoutPrimitivesIsNotRecorded) {
  SVGWriter& w = NewWriter();
  w.SetFilterEffectParams(XPString("f"), 2, 0, 0, 0, 0, kNoUnits);
  // A null primitive is not counted, so the filter is still empty and is refused with 7.
  w.AddFilter(nullptr);
  EXPECT_EQ(w.WriteFilterEffects(nullptr), 7);
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(w.WrittenFilterCount(), 0u);
  // The same id can still be written after the refusal. Had the failed attempt been recorded, the
  // next call would write nothing.
  w.AddFilter(Base(9, "b", "SourceGraphic", "r"));
  // Kinds 0 and 17 yield no element, yet the call succeeds because the blur between the tags was
  // written.
  w.AddFilter(Base(0, "skipped", "", ""));
  w.AddFilter(Base(17, "skipped", "", ""));
  SVGElementAttributes a;
  a.id = "ignored-by-filter-id";
  a.extra_attributes.emplace_back("data-x", "1");
  EXPECT_EQ(w.WriteFilterEffects(&a), 0);
  // The base primitive carries no data of its kind: no stdDeviation.
  EXPECT_EQ(Take(), Filter("<filter id=\"f\" id=\"ignored-by-filter-id\" data-x=\"1\">",
                           "\t\t<feGaussianBlur  id=\"b\" in=\"SourceGraphic\" result=\"r\"/>\r\n"));
  // ClearFilters keeps the region and empties the id.
  w.ClearFilters();
  EXPECT_TRUE(w.CurrentFilter().primitives.empty());
  EXPECT_EQ(w.CurrentFilter().id, "");
  EXPECT_EQ(w.CurrentFilter().width, 0);
}

TEST_F(WriterTest, FilterIdsAreEscapedInEveryEncoding) {
  for (int32_t encoding : {1, 2}) {
    SVGWriter& w = NewWriter(encoding);
    // Holds a quote and each markup character, which must come out as entities. The primitive's id
    // takes the same route, as t"x shows.
    w.SetFilterEffectParams(XPString("a\"<&>"), 2, 0, 0, 0, 0, kNoUnits);
    w.AddFilter(Base(15, "t\"x", "", ""));
    w.WriteFilterEffects(nullptr);
    EXPECT_EQ(Take(), Filter("<filter id=\"a&quot;&lt;&amp;&gt;\">", "\t\t<feTile  id=\"t&quot;x\"/>\r\n")) << encoding;
  }
  // An empty id is written and recorded like any other.
  SVGWriter& w = NewWriter();
  w.SetFilterEffectParams(XPString(""), 2, 0, 0, 0, 0, kNoUnits);
  w.AddFilter(Base(15, "", "", ""));
  EXPECT_EQ(w.WriteFilterEffects(nullptr), 0);
  EXPECT_EQ(Take(), Filter("<filter id=\"\">", "\t\t<feTile />\r\n"));
  EXPECT_EQ(w.WrittenFilterCount(), 1u);
}

TEST_F(WriterTest, FilterPrimitivesOfEveryKind) {
  // Each make function builds its primitive only when its case runs, and the pointer goes straight
  // to AddFilter. Fields that a case leaves unset show the defaults, for example the "normal" mode
  // of the blend.
  struct Case {
    const char* what;
    std::function<svgFilterBase*()> make;
    const char* lines;  // at depth 2
  } cases[] = {
      {"blend",
       [] {
         auto* p = new svgBlend;
         p->in = "source";
         p->in2 = "back";
         return p;
       },
       "\t\t<feBlend  in=\"source\" in2=\"back\" mode=\"normal\"/>\r\n"},
      {"colour matrix",
       [] {
         auto* p = new svgColorMatrix;
         p->matrix_type = 1;
         p->values = "0.5";
         p->color_interpolation = 2;
         return p;
       },
       "\t\t<feColorMatrix  type=\"saturate\" values=\"0.5\" color-interpolation-filters=\"linearRGB\"/>\r\n"},
      {"component transfer",
       [] {
         auto* p = new svgComponentTransfer;
         p->function_type = 4;
         // The channel bits are 2 for red, 4 for green, 8 for blue and 1 for alpha. The sum here
         // is 11, which gives R, B and A without G. The functions are written in the order R, G,
         // B, A and not in the order of the bits.
         p->channels = 1 | 2 | 8;
         p->func_r.slope = 2;
         p->func_r.id = "r";
         p->func_a.intercept = 0.5f;
         return p;
       },
       "\t\t<feComponentTransfer  >\r\n"
       "\t\t\t<feFuncR  id=\"r\" type=\"linear\" slope=\"2\" intercept=\"0\" />\r\n"
       "\t\t\t<feFuncB  type=\"linear\" slope=\"1\" intercept=\"0\" />\r\n"
       "\t\t\t<feFuncA  type=\"linear\" slope=\"1\" intercept=\"0.5\" />\r\n"
       "\t\t</feComponentTransfer>\r\n"},
      {"component transfer table, gamma and unknown",
       [] {
         auto* p = new svgComponentTransfer;
         // Function types 3, 4 and 5 are discrete, linear and gamma, and each writes only the
         // attributes of its own type.
         p->function_type = 5;
         p->channels = 4;
         p->func_g.amplitude = 2;
         p->func_g.exponent = 3;
         p->func_g.offset = 0.25f;
         return p;
       },
       "\t\t<feComponentTransfer  >\r\n"
       "\t\t\t<feFuncG  type=\"gamma\" amplitude=\"2\" exponent=\"3\" offset=\"0.25\" />\r\n"
       "\t\t</feComponentTransfer>\r\n"},
      {"component transfer of type 1 writes no channel",
       [] {
         auto* p = new svgComponentTransfer;
         p->function_type = 1;
         // All four channels are chosen, but type 1 has no function element to write. The parent
         // is still opened and closed.
         p->channels = 15;
         return p;
       },
       "\t\t<feComponentTransfer  >\r\n\t\t</feComponentTransfer>\r\n"},
      {"discrete table",
       [] {
         auto* p = new svgComponentTransfer;
         p->function_type = 3;
         p->channels = 2;
         p->func_r.table_values = "0 1";
         return p;
       },
       "\t\t<feComponentTransfer  >\r\n"
       "\t\t\t<feFuncR  type=\"discrete\" tableValues=\"0 1\" />\r\n\t\t</feComponentTransfer>\r\n"},
      {"composite arithmetic",
       [] {
         auto* p = new svgComposite;
         // The k values appear because of this operator, zeros included; the next case, with an
         // empty operator, writes neither.
         p->operator_name = "arithmetic";
         p->k2 = 1;
         p->result = "c";
         return p;
       },
       "\t\t<feComposite  operator=\"arithmetic\" k1=\"0\" k2=\"1\" k3=\"0\" k4=\"0\" result=\"c\"/>\r\n"},
      {"composite without operator",
       [] {
         auto* p = new svgComposite;
         p->operator_name = "";
         return p;
       },
       "\t\t<feComposite />\r\n"},
      {"convolve matrix",
       [] {
         auto* p = new svgConvolveMatrix;
         p->order_x = 2;
         // Four values fill the 2 by 2 order. The second numbers for order, target and unit length
         // are not set, yet the tag has 2 2, 1 and 1, and 0.5 0.5. The break before the closing
         // quote is the line limit at work.
         p->kernel = {1, -1, 0, 2};
         p->divisor = 2;
         p->target_x = 1;
         p->edge_mode = 1;
         p->kernel_unit_x = 0.5f;
         p->result = "k";
         return p;
       },
       "\t\t<feConvolveMatrix  order=\"2 2\" kernelMatrix=\"1 -1 0 2 \r\n\t\t\t\" divisor=\"2\" targetX=\"1\" targetY=\"1\""
       " edgeMode=\"wrap\" kernelUnitLength=\"0.5 0.5\" result=\"k\"/>\r\n"},
      {"convolve matrix, edge mode none",
       [] {
         auto* p = new svgConvolveMatrix;
         p->order_x = 1;
         p->order_y = 1;
         p->kernel = {3};
         // Mode 1 above is written as "wrap", while 2 leaves the attribute out. The unset divisor
         // and target are missing as well.
         p->edge_mode = 2;
         return p;
       },
       "\t\t<feConvolveMatrix  order=\"1 1\" kernelMatrix=\"3 \"/>\r\n"},
      {"diffuse lighting, distant",
       [] {
         auto* p = new svgDiffuseLighting;
         p->diffuse_constant = 1;
         p->lighting_color = "white";
         // The light kind is not set here, so a distant light is the default; 0 chooses a point
         // light and 2 a spot light.
         p->distant_light.azimuth = 45;
         p->distant_light.elevation = 30;
         p->distant_light.id = "d";
         return p;
       },
       "\t\t<feDiffuseLighting  resultScale=\"1\" surfaceScale=\"1\" diffuseConstant=\"1\" lighting-color=\"white\" >\r\n"
       "\t\t\t<feDistantLight id=\"d\" azimuth=\"45\" elevation=\"30\"/>\r\n\t\t</feDiffuseLighting>\r\n"},
      {"specular lighting, spot",
       [] {
         auto* p = new svgSpecularLighting;
         p->light_kind = 2;
         p->lighting_color = "red";
         // A spot light takes its position from the point light's fields and only its aim from its
         // own, so both have to be filled in.
         p->point_light.x = 1;
         p->point_light.y = 2;
         p->point_light.z = 3;
         p->spot_light.points_at_x = 4;
         p->spot_light.specular_exponent = 8;
         return p;
       },
       "\t\t<feSpecularLighting  surfaceScale=\"1\" specularConstant=\"1\" specularExponent=\"1\""
       " style=\"lighting-color:red\" >\r\n"
       "\t\t\t<feSpotLight x=\"1\" y=\"2\" z=\"3\" pointsAtX=\"4\" pointsAtY=\"0\" pointsAtZ=\"0\""
       " specularComponent=\"8\"/>\r\n\t\t</feSpecularLighting>\r\n"},
      {"point light",
       [] {
         auto* p = new svgDiffuseLighting;
         p->light_kind = 0;
         p->point_light.z = 10;
         return p;
       },
       "\t\t<feDiffuseLighting  resultScale=\"1\" surfaceScale=\"1\" diffuseConstant=\"0\" lighting-color=\"\" >\r\n"
       "\t\t\t<fePointLight x=\"0\" y=\"0\" z=\"10\"/>\r\n\t\t</feDiffuseLighting>\r\n"},
      {"displacement map",
       [] {
         auto* p = new svgDisplacementMap;
         p->scale = 5;
         // Channels are numbered 0 to 3 here, from R to A, and are not the bits of the component
         // transfer.
         p->x_channel = 0;
         p->y_channel = 3;
         p->in2 = "m";
         return p;
       },
       "\t\t<feDisplacementMap  in2=\"m\" scale=\"5\" xChannelSelector=\"R\" yChannelSelector=\"A\" />\r\n"},
      {"flood",
       [] {
         auto* p = new svgFlood;
         p->color = "#FF0000";
         p->opacity = 0.5f;
         return p;
       },
       "\t\t<feFlood  style=\"flood-color:#FF0000;flood-opacity:0.5\"/>\r\n"},
      {"Gaussian blur",
       [] {
         auto* p = new svgGaussianBlur;
         p->std_deviation = 2.5f;
         return p;
       },
       "\t\t<feGaussianBlur  stdDeviation=\"2.5\"/>\r\n"},
      {"image",
       [] {
         auto* p = new svgImage;
         p->href = "a.png";
         p->x = 10;
         p->width = 50;
         p->transform = SVGMatrix{1, 0, 0, 1, 5, 0};
         return p;
       },
       "\t\t<feImage  xlink:href=\"a.png\"   x=\"10%\" y=\"0%\" width=\"50\" height=\"100\""
       " transform=\"matrix(1 0 0 1 5 0)\"/>\r\n"},
      {"image in user space",
       [] {
         auto* p = new svgImage;
         p->href = "b.png";
         p->units = 1;
         return p;
       },
       "\t\t<feImage  xlink:href=\"b.png\"   x=\"0\" y=\"0\" width=\"100\" height=\"100\"/>\r\n"},
      {"merge",
       [] {
         auto* p = new svgMerge;
         // One node is written for each input, in list order. The order matters: in SVG a later
         // node is painted over the earlier ones.
         p->inputs = {"a", "SourceGraphic"};
         p->result = "m";
         return p;
       },
       "\t\t<feMerge  result=\"m\" >\r\n\t\t\t<feMergeNode in=\"a\" />\r\n"
       "\t\t\t<feMergeNode in=\"SourceGraphic\" />\r\n\t\t</feMerge>\r\n"},
      {"morphology",
       [] {
         auto* p = new svgMorphology;
         p->operator_code = 1;
         p->radius = 2;
         return p;
       },
       "\t\t<feMorphology  operator=\"dilate\" radius=\"2\"/>\r\n"},
      {"erode",
       [] {
         auto* p = new svgMorphology;
         // Only code 1 was seen to give "dilate"; 7 stands for a code without a meaning of its own
         // and gives "erode".
         p->operator_code = 7;
         return p;
       },
       "\t\t<feMorphology  operator=\"erode\" radius=\"0\"/>\r\n"},
      {"offset",
       [] {
         auto* p = new svgOffset;
         p->dx = 3;
         p->dy = -4;
         return p;
       },
       "\t\t<feOffset  dx=\"3\" dy=\"-4\"/>\r\n"},
      {"tile",
       [] {
         auto* p = new svgTile;
         p->in = "t";
         return p;
       },
       "\t\t<feTile  in=\"t\"/>\r\n"},
      {"turbulence 0",
       [] {
         auto* p = new svgTurbulence;
         // Type 0 is fractal noise, while the untouched object in the next case gives plain
         // turbulence with one octave and no stitching.
         p->noise_type = 0;
         p->base_frequency_x = 0.05f;
         p->octaves = 2;
         p->stitch = true;
         return p;
       },
       "\t\t<feTurbulence  type=\"fractalNoise\" baseFrequencyX=\"0.05\" baseFrequencyY=\"0\" numOctaves=\"2\""
       " stitchTiles=\"stitch\"/>\r\n"},
      {"turbulence 1", [] { return new svgTurbulence; },
       "\t\t<feTurbulence  type=\"turbulence\" baseFrequencyX=\"0\" baseFrequencyY=\"0\" numOctaves=\"1\""
       " stitchTiles=\"noStitch\"/>\r\n"},
  };
  for (const Case& c : cases) {
    // The new writer matters here: every case uses the id "f", and a shared writer would write it
    // for the first case only.
    SVGWriter& w = NewWriter();
    w.SetFilterEffectParams(XPString("f"), 2, 0, 0, 0, 0, kNoUnits);
    w.AddFilter(c.make());
    EXPECT_EQ(w.WriteFilterEffects(nullptr), 0) << c.what;
    EXPECT_EQ(Take(), Filter("<filter id=\"f\">", c.lines)) << c.what;
  }
}

TEST_F(WriterTest, FilterPrimitiveFromTheInterfaceIsEmpty) {
  SVGWriter& w = NewWriter();
  // Everything not named stays zero. The conversion carries over the kind, the id, the input and
  // the result, so the blur is written without a deviation, just like one built by Base.
  SVGFilterPrimitiveRecord r{};
  r.type = 9;
  r.id = GetKuxStringProcs()->NewStringAtom("blur");
  r.input = GetKuxStringProcs()->NewStringAtom("SourceAlpha");
  r.result = GetKuxStringProcs()->NewStringAtom("out");
  auto* p = new svgFilterBase;
  ASSERT_TRUE(FilterPrimitiveFromInterface(&r, p));
  w.SetFilterEffectParams(XPString("f"), 2, 0, 0, 0, 0, kNoUnits);
  w.AddFilter(p);
  w.WriteFilterEffects(nullptr);
  EXPECT_EQ(Take(),
            Filter("<filter id=\"f\">", "\t\t<feGaussianBlur  id=\"blur\" in=\"SourceAlpha\" result=\"out\"/>\r\n"));
}

TEST_F(WriterTest, MaskFiltersThroughTheCurrentFilter) {
  const char* region = " filterUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"10\" height=\"20\">";
  // Inverting adds the colour matrix, and a mask without clip adds the white flood and the blend.
  // With both, the matrix names its result "source" and the blend reads that; without the matrix
  // the blend reads SourceGraphic. The inverting matrix runs past 128 characters, so it moves to a
  // new line and leaves one with only tabs.
  struct Case {
    bool invert, clip;
    const char* lines;
  } cases[] = {
      {true, false,
       "\t\t\r\n\t\t\t<feColorMatrix  type=\"matrix\" values=\"-1 0 0 0 1  0 -1 0 0 1  0 0 -1 0 1  0 0 0 1 0\""
       " color-interpolation-filters=\"sRGB\" result=\"source\"/>\r\n"
       "\t\t<feFlood  style=\"flood-color:white;flood-opacity:1\" result=\"back\"/>\r\n"
       "\t\t<feBlend  in=\"source\" in2=\"back\" mode=\"normal\"/>\r\n"},
      {true, true,
       "\t\t\r\n\t\t\t<feColorMatrix  type=\"matrix\" values=\"-1 0 0 0 1  0 -1 0 0 1  0 0 -1 0 1  0 0 0 1 0\""
       " color-interpolation-filters=\"sRGB\" result=\"source\"/>\r\n"},
      {false, true, "\t\t<feColorMatrix  type=\"matrix\" values=\"1 0 0 0 0  0 1 0 0 0  0 0 1 0 0  0 0 0 1 0\"/>\r\n"},
      {false, false,
       "\t\t<feFlood  style=\"flood-color:white;flood-opacity:1\" result=\"back\"/>\r\n"
       "\t\t<feBlend  in=\"SourceGraphic\" in2=\"back\" mode=\"normal\"/>\r\n"},
  };
  for (const Case& c : cases) {
    SVGWriter& w = NewWriter();
    // The unit code 99 has no meaning of its own. It ends up as 1, user space, both in the tag and
    // in the current filter.
    w.CreateMaskFilter(XPString("m"), c.invert, c.clip, 99, 0, 0, 10, 20, kNoUnits);
    EXPECT_EQ(Take(), Filter(std::string("<filter id=\"m\"") + region, c.lines)) << c.invert << c.clip;
    // The primitives are gone after the write but the id stays, unlike after ClearFilters, which
    // empties the id as well.
    EXPECT_TRUE(w.CurrentFilter().primitives.empty());
    EXPECT_EQ(w.CurrentFilter().id, "m");
    EXPECT_EQ(w.CurrentFilter().units, 1);
    // The change of units makes no difference: the id alone decides whether a filter was already
    // written.
    w.CreateMaskFilter(XPString("m"), c.invert, c.clip, 0, 0, 0, 10, 20, kNoUnits);
    EXPECT_EQ(Take(), "") << "written once per id";
  }
}

// ---- animation -----------------------------------------------------------------------------

namespace {

// The caller hands the result to the list, which owns it from then on. In these tests kind 0 is
// animate, 1 set, 2 animateTransform, 4 the clock and 5 audio.
svgAnimationItem* Item(int32_t kind) {
  auto* item = new svgAnimationItem;
  item->kind = kind;
  return item;
}

}  // namespace

TEST_F(WriterTest, AnimationAttributes) {
  // The set function fills in an item that Item has already given its kind. The link attribute is
  // part of each expected line, even when it is empty, while other fields appear only once they
  // hold something.
  struct Case {
    const char* what;
    std::function<void(svgAnimationItem&)> set;
    int32_t kind;
    const char* line;
  } cases[] = {
      {"minimal animate",
       [](svgAnimationItem& i) {
         i.attribute_name = "x";
         i.timing.dur = "1s";
       },
       0, "<animate xlink:href=\"\" attributeName=\"x\"  dur=\"1s\"/>"},
      {"fill freeze on animate", [](svgAnimationItem& i) { i.timing.fill = 0; }, 0,
       "<animate xlink:href=\"\"  fill=\"freeze\"/>"},
      {"fill on set is not written", [](svgAnimationItem& i) { i.timing.fill = 0; }, 1, "<set xlink:href=\"\" />"},
      {"fill remove", [](svgAnimationItem& i) { i.timing.fill = 2; }, 2,
       "<animateTransform xlink:href=\"\"  type=\"translate\" fill=\"remove\"/>"},
      {"clock without fill", [](svgAnimationItem& i) { i.timing.fill = 2; }, 4, "<a:animateClock xlink:href=\"\" />"},
      {"values joined",
       [](svgAnimationItem& i) {
         // The parts are joined by semicolons without a space. The next case shows that an empty
         // first entry suppresses the whole list, even though a second one follows.
         i.values.value_list = {"0", "1", "0"};
       },
       0, "<animate xlink:href=\"\"  values=\"0;1;0\" />"},
      {"empty first value writes no list",
       [](svgAnimationItem& i) {
         i.values.value_list = {"", "1"};
       },
       0, "<animate xlink:href=\"\" />"},
      {"audio with volume only", [](svgAnimationItem& i) { i.volume = 1; }, 5,
       "<a:audio xlink:href=\"\"  volume=\"1\"/>"},
      {"audio with position and velocity",
       [](svgAnimationItem& i) {
         // One component that is not zero brings out its whole triple: a z of 2 writes x and y as
         // 0 too. The volume is written even when unset, as the 0 shows.
         i.position[2] = 2;
         i.velocity[0] = 0.5f;
       },
       5, "<a:audio xlink:href=\"\"  volume=\"0\" x=\"0\" y=\"0\" z=\"2\" vx=\"0.5\" vy=\"0\" vz=\"0\"/>"},
      {"everything in order",
       [](svgAnimationItem& i) {
         i.id = "a1";
         i.href = "#r";
         i.attribute_name = "transform";
         // Type 1 is "rotate". An item that leaves it alone gets "translate", and the unknown 9 in
         // the last case writes no type at all.
         i.transform_type = 1;
         i.attribute_ns = "n";
         i.attribute_type = 0;
         i.timing.begin = "0s";
         i.timing.dur = "2s";
         i.timing.end = "9s";
         i.timing.end_active = "8s";
         i.timing.restart = 2;
         i.timing.repeat_count = "3";
         i.timing.repeat_dur = "6s";
         i.timing.fill = 0;
         i.values.calc_mode = 3;
         i.timing.pause = 2;
         i.timing.timeline = 0;
         // The tag has from, by and to in that order, whatever the order of assignment. By the
         // time the value lists are reached, the line is over its limit, so they start on a new
         // one, one level deeper.
         i.values.from = "0";
         i.values.to = "90";
         i.values.by = "10";
         i.values.onbegin = "b()";
         i.values.onend = "e()";
         i.values.onrepeat = "r()";
         i.additive = 1;
         i.accumulate = 1;
         i.values.value_list = {"0", "90"};
         i.values.key_times = {"0", "1"};
         i.values.key_splines = {"0 0 1 1"};
       },
       2,
       "<animateTransform id=\"a1\" xlink:href=\"#r\" attributeName=\"transform\"  type=\"rotate\"a:attributeNS=\"n\" "
       "attributeType=\"CSS\"  begin=\"0s\" dur=\"2s\" end=\"9s\" endActive=\"8s\" restart=\"whenNotActive\""
       " repeatCount=\"3\" repeatDur=\"6s\" fill=\"freeze\" calcMode=\"spline\" a:pause=\"dependents\""
       " a:timeline=\"independent\" from=\"0\" by=\"10\" to=\"90\" onbegin=\"b()\"  onend=\"e()\"  onrepeat=\"r()\" "
       " additive=\"sum\" accumulate=\"accumulate\"\r\n\t values=\"0;90\"  keyTimes=\"0;1\"  keySplines=\"0 0 1 1\" />"},
      {"other codes",
       [](svgAnimationItem& i) {
         i.timing.restart = 1;
         i.values.calc_mode = 0;
         // The unknown pause code 7 is written as "all", where 2 above gave "dependents".
         i.timing.pause = 7;
         i.accumulate = 2;
       },
       0, "<animate xlink:href=\"\"  restart=\"never\" calcMode=\"discrete\" a:pause=\"all\" accumulate=\"none\"/>"},
      {"linear",
       [](svgAnimationItem& i) {
         i.values.calc_mode = 1;
         i.transform_type = 9;
       },
       2, "<animateTransform xlink:href=\"\"  calcMode=\"linear\"/>"},
  };
  for (const Case& c : cases) {
    SVGWriter& w = NewWriter();
    svgAnimation list;
    list.items.emplace_back(Item(c.kind));
    c.set(*list.items[0]);
    EXPECT_EQ(w.WriteAnimationElements(list), 0) << c.what;
    // Writing empties the list, so its items are used up and a second write would need a new set
    // of them.
    EXPECT_TRUE(list.items.empty());
    EXPECT_EQ(Take(), std::string(c.line) + "\r\n") << c.what;
  }
}

TEST_F(WriterTest, AnimationRefusals) {
  SVGWriter& w = NewWriter();
  svgAnimation list;
  // An empty list is refused with the same 7 as a list that fails part of the way through.
  EXPECT_EQ(w.WriteAnimationElements(list), 7);
  // A good item, a null, a kind that is not written, and another good one. Only the first comes
  // out: the call gives up before it reaches the last, but what was already written stays in the
  // output and the depth is unchanged.
  list.items.emplace_back(Item(1));
  list.items.emplace_back(nullptr);
  list.items.emplace_back(Item(3));
  list.items.emplace_back(Item(0));
  w.SetDepth(1);
  EXPECT_EQ(w.WriteAnimationElements(list), 7);
  EXPECT_EQ(Take(), "\t<set xlink:href=\"\" />\r\n");
  EXPECT_EQ(w.Depth(), 1);
}

TEST_F(WriterTest, AnimationTextsAreEscapedInEveryEncoding) {
  for (int32_t encoding : {1, 2}) {
    SVGWriter& w = NewWriter(encoding);
    svgAnimation list;
    list.items.emplace_back(Item(0));
    auto& i = *list.items[0];
    i.id = "a\"b";
    i.href = "#x\"/><script>";
    i.values.onbegin = "f(\"&\")";
    // Each value is escaped by itself and joined afterwards. In 1&quot;;&lt;2 the first semicolon
    // ends the entity and the second separates the values.
    i.values.value_list = {"1\"", "<2"};
    w.WriteAnimationElements(list);
    EXPECT_EQ(Take(),
              "<animate id=\"a&quot;b\" xlink:href=\"#x&quot;/&gt;&lt;script&gt;\"  onbegin=\"f(&quot;&amp;&quot;)\"  "
              "values=\"1&quot;;&lt;2\" />\r\n")
        << encoding;
  }
}

TEST_F(WriterTest, AnimationFromTheInterface) {
  // Each pair is a kind and a transform type. The second, 2 and 1, becomes an animateTransform of
  // type "rotate"; the first becomes a plain animate with no type.
  SVGAnimationRecord pairs[] = {{0, 0}, {2, 1}};
  SVGAnimationListRecord record{pairs, 2};
  svgAnimation list;
  ASSERT_TRUE(AnimationsFromInterface(&record, &list));
  SVGWriter& w = NewWriter();
  EXPECT_EQ(w.WriteAnimationElements(list), 0);
  EXPECT_EQ(Take(), "<animate xlink:href=\"\" />\r\n<animateTransform xlink:href=\"\"  type=\"rotate\"/>\r\n");
}

// ---- scripts, checksum, arrays ----------------------------------------------------------

TEST_F(WriterTest, ScriptPrologFunctionEpilog) {
  SVGWriter& w = NewWriter();
  // The prolog drops the depth to 0, so the script has no indentation however deep the writer was.
  // The epilog does not bring the 3 back.
  w.SetDepth(3);
  w.WriteJSProlog();
  EXPECT_EQ(w.Depth(), 0);
  svgJSStateFunction f("button", "over");
  // The body does not follow this order: calls to other functions come first, then attributes,
  // then style properties. Variables are named after the element id, with e_ for an element and s_
  // for its style, and the function itself is called name_state.
  f.attributes.emplace_back(new svgJSAttrib("r1", "fill", "red"));
  f.properties.emplace_back(new svgJSProp("r2", "opacity", "0.5"));
  f.calls.emplace_back(new svgJSFunc("other", "out"));
  EXPECT_EQ(w.WriteJSFunction(f), 0);
  // Closes the CDATA section and the tags that the prolog opened, so functions must be written
  // between the two calls.
  w.WriteJSEpilog();
  EXPECT_EQ(Take(),
            "\n<defs>\n<script language=\"JavaScript1.2\"><![CDATA[\nfunction getSVGDoc(node) { if "
            "(node.getNodeType()==9) return node; else return node.getOwnerDocument(); }\r\n"
            "function button_over(event)\n{\nvar doc = getSVGDoc(event.getTarget());\r\n"
            "other_out(event);\r\n"
            "var e_r1 = doc.getElementById(\"r1\");\r\n"
            "e_r1.setAttribute(\"fill\",\"red\");\r\n"
            "var s_r2 = doc.getElementById(\"r2\").getStyle();\r\n"
            "s_r2.setProperty(\"opacity\",\"0.5\");\r\n"
            "}\r\n"
            "]]></script>\n</defs>\n\r\n");
  EXPECT_EQ(w.Depth(), 0);
}

TEST_F(WriterTest, ScriptFunctionRefusalsAndEmpty) {
  SVGWriter& w = NewWriter();
  svgJSStateFunction noName("", "s"), noState("n", ""), empty("n", "s");
  // Both functions get a call so that their missing name or state is the only reason for the 7.
  // The third has both parts and no content, which counts as success with nothing written.
  noName.calls.emplace_back(new svgJSFunc("a", "b"));
  noState.calls.emplace_back(new svgJSFunc("a", "b"));
  EXPECT_EQ(w.WriteJSFunction(noName), 7);
  EXPECT_EQ(w.WriteJSFunction(noState), 7);
  EXPECT_EQ(w.WriteJSFunction(empty), 0);
  EXPECT_EQ(Take(), "");
}

TEST_F(WriterTest, ScriptTextsCannotLeaveTheirStrings) {
  SVGWriter& w = NewWriter();
  svgJSStateFunction f("my-button", "state.1");
  // Identifiers and strings are treated differently. In a name the hyphen, code 2D, becomes _x2D_,
  // while getElementById still gets the original "el-1" and can find the element. In a string,
  // backslash and quote are escaped, the line break becomes \x0A and ">" becomes \x3E, so "]]>"
  // cannot end the CDATA section.
  f.attributes.emplace_back(new svgJSAttrib("el-1", "a\\b", "x\");alert(1);(\"\n]]>"));
  // Underscore and dollar sign are legal in a script name and stay as they are.
  f.calls.emplace_back(new svgJSFunc("plain_name$", "ok"));
  w.WriteJSFunction(f);
  EXPECT_EQ(Take(),
            "function my_x2D_button_state_x2E_1(event)\n{\nvar doc = getSVGDoc(event.getTarget());\r\n"
            "plain_name$_ok(event);\r\n"
            "var e_el_x2D_1 = doc.getElementById(\"el-1\");\r\n"
            "e_el_x2D_1.setAttribute(\"a\\\\b\",\"x\\\");alert(1);(\\\"\\x0A]]\\x3E\");\r\n"
            "}\r\n");
}

TEST_F(WriterTest, CheckSumAndArrays) {
  // Every byte becomes two capital hex digits with its leading zero, so 0F stays "0F" and the 16
  // bytes make 32 characters.
  const uint8_t bytes[16] = {0x00, 0x01, 0x0F, 0x10, 0xAB, 0xCD, 0xEF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8};
  SVGWriter& w = NewWriter();
  EXPECT_EQ(w.WriteCheckSum(bytes, nullptr), 0);
  EXPECT_EQ(Take(), "<a:checkSum a:checkSumValue=\"00010F10ABCDEFFF0102030405060708\" />\r\n");
  SVGElementAttributes a;
  a.id = "c";
  // The point adds a y to the tag; its zero x is left out.
  w.SetCurrentPoint(0, 4);
  w.WriteCheckSum(bytes, &a);
  EXPECT_EQ(Take(), "<a:checkSum  id=\"c\" y=\"4\" a:checkSumValue=\"00010F10ABCDEFFF0102030405060708\" />\r\n");
  EXPECT_EQ(w.WriteCheckSum(nullptr, nullptr), 7);

  XPString text("kept");
  const float values[] = {1, 0.5f, 2};
  // A count of zero or a null array is refused and leaves the text as it was. A successful call
  // replaces the text: "kept" is gone from "1;0.5;2".
  EXPECT_EQ(w.WriteArray(&text, values, 0), 7);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(w.WriteArray(&text, nullptr, 3), 7);
  EXPECT_EQ(w.WriteArray(&text, values, 3), 0);
  EXPECT_EQ(text, "1;0.5;2");
  // Small numbers switch to exponent form, so the value is not rounded away to zero. Readers of
  // these lists must accept an "e".
  const float tiny[] = {0.00001f};
  EXPECT_EQ(w.WriteArray(&text, tiny, 1), 0);
  EXPECT_NE(std::string(text.CStr()).find('e'), std::string::npos) << text.CStr();
}

// ---- the writer's own style array and the presentation accessors --------------------

TEST_F(WriterTest, OwnStyleArrayIsNeverTheCallers) {
  SVGWriter& w = NewWriter();
  // The unique_ptr deletes this array at the end of the test, so a writer that deleted it too
  // would free it twice.
  auto caller = std::make_unique<SVGStyleArray>();
  caller->AddStyle(XPString("fill:red;"));
  w.SetStyleArray(caller.get());
  SVGStyleArray* own = w.CreateStyleArray();
  ASSERT_NE(own, caller.get());
  EXPECT_EQ(w.GetStyleArray(), own);
  // The caller's array was let go, not deleted (the sanitizer build sees a use).
  EXPECT_EQ(caller->StyleCount(), 1);
  // The array is the writer's own here, so it is deleted and the pointer cleared. With the
  // caller's array set again below, the same call only lets go of it.
  w.DisposeStyleArray();
  EXPECT_EQ(w.GetStyleArray(), nullptr);
  w.SetStyleArray(caller.get());
  w.DisposeStyleArray();
  EXPECT_EQ(caller->StyleCount(), 1);
  // An array the writer made goes with the writer.
  w.CreateStyleArray()->AddStyle(XPString("fill:blue;"));
}

TEST_F(WriterTest, PresentationAccessorsSetTheCurrentStyle) {
  SVGWriter& w = NewWriter();
  const int32_t display = 3, overflow = 2;
  w.SetVisibility(false);
  w.SetDisplay(&display);
  w.SetOverflow(&overflow);
  w.SetOpacity(0.25f);
  w.SetFilterID(XPString("blur"));
  // The variables start with values different from those set above, so a getter that did nothing
  // would be noticed.
  bool visible = true;
  int32_t d = 0, o = 0;
  float opacity = 0;
  XPString id;
  w.GetVisibility(&visible);
  w.GetDisplay(&d);
  w.GetOverflow(&o);
  w.GetOpacity(&opacity);
  w.GetFilterID(&id);
  EXPECT_FALSE(visible);
  EXPECT_EQ(d, 3);
  EXPECT_EQ(o, 2);
  EXPECT_EQ(opacity, 0.25f);
  EXPECT_EQ(id, "blur");
  // Reads the same settings through the path style. The accessors and the style share one state,
  // so a value set one way is seen the other way.
  svgPathStyle style;
  w.GetPathStyle(&style);
  EXPECT_EQ(style.filter, "blur");
  EXPECT_FALSE(style.visible);
}

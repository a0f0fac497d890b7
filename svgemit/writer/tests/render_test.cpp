// One rich document in the four style placements renders to the same pixels
// and like a hand-written reference; random path data renders like its
// plain absolute form.
#include "golden_support.h"
#include "writer_test_support.h"

#include "Typewell/Typewell.h"
#include "svgwriter/SVGStyleWriter.h"

#include <unistd.h>

#include <cmath>
#include <functional>
#include <random>

namespace {

namespace fs = std::filesystem;

// Builds a direct colour from channels of 0 to 1. Kind 4 carries the channels themselves, while
// the tests below use kind 2 with a name to paint from a gradient or pattern.
svgColor Rgb(float r, float g, float b) {
  svgColor c;
  c.kind = 4;
  c.red = r;
  c.green = g;
  c.blue = b;
  return c;
}

svgPathStyle Filled(float r, float g, float b) {
  svgPathStyle s;
  s.fill.color = Rgb(r, g, b);
  return s;
}

// Gives each test its own directory, a closed set of fonts and a small PNG, and turns SVG text
// into images that can be compared. The work is done by external commands, so a test is skipped on
// a machine that lacks them.
class RenderTest : public WriterTest {
protected:
  void SetUp() override {
    if (std::system("rsvg-convert --version >/dev/null 2>&1") != 0 ||
        std::system("compare -version >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "rsvg-convert or compare missing";
    // The process id and test name keep tests that run at the same time from overwriting each
    // other's files. The path is set only after the skip above, which is why TearDown checks for
    // an empty one.
    dir_ = fs::temp_directory_path() / ("svgwriter-render-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    // Text renders in the fixture fonts alone.
    const fs::path conf = dir_ / "fonts.conf";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any command reads it. The private cache keeps font data from other runs out.
    std::ofstream(conf) << "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig><dir>"
                        << SVGWRITER_TYPEWELL_FIXTURES << "</dir><cachedir>" << (dir_ / "cache").string()
                        << "</cachedir></fontconfig>";
    // Commands started later inherit this variable, so the renderer sees only the fixture fonts.
    // The next line points at the same directory for code in this process.
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    setenv("QVT_FONT_DIRS", SVGWRITER_TYPEWELL_FIXTURES, 1);
    ::KuxLookupProc lookup = Kux::Start();
    ASSERT_TRUE(Typewell::Start(lookup));
    ASSERT_EQ(KuxServicesInit(lookup), 1);
    ASSERT_EQ(std::system(("convert -size 8x8 xc:#0080FF '" + (dir_ / "tile.png").string() + "'").c_str()), 0);
    // The bytes are kept so that the writer and the hand-written reference embed the very same
    // image.
    png_ = golden::Read(dir_ / "tile.png");
  }
  void TearDown() override {
    // Setting QVT_KEEP_RENDER leaves the SVG and PNG files in place, so a failing comparison can
    // be looked at afterwards.
    if (!dir_.empty() && !std::getenv("QVT_KEEP_RENDER")) fs::remove_all(dir_);
    unsetenv("FONTCONFIG_FILE");
    WriterTest::TearDown();
  }
  // Writes name.svg and renders it to name.png in the test's directory. Callers later lint the SVG
  // under the same name, and using a name twice in one test would overwrite the earlier pair.
  fs::path Render(const std::string& svg, const std::string& name) {
    const fs::path file = dir_ / (name + ".svg");
    fs::path png = dir_ / (name + ".png");
    std::ofstream(file, std::ios::binary) << svg;
    // This must be an EXPECT, because the fatal ASSERT macros return without a value and cannot be
    // used in a function that returns a path.
    EXPECT_EQ(std::system(("rsvg-convert -o '" + png.string() + "' '" + file.string() + "'").c_str()), 0) << svg;
    return png;
  }
  // Returns the number of differing pixels as text, so callers compare with "0". With a fuzz
  // argument, colours within that distance count as equal.
  std::string Differ(const fs::path& a, const fs::path& b, const char* fuzz = "") {
    const fs::path metric = dir_ / "metric.txt";
    // The metric arrives on standard error, hence the redirection into a file. The exit status is
    // not used, since compare also reports a nonzero one for images that merely differ.
    std::system(("compare " + std::string(fuzz) + " -metric AE '" + a.string() + "' '" + b.string() + "' null: 2>'" +
                 metric.string() + "'")
                    .c_str());
    std::ifstream in(metric);
    std::string ae;
    in >> ae;
    return ae;
  }
  // The rich picture, the same calls on both writers.
  void Draw(SVGWriter& w, SVGStyleArray* array) {
    SVGDocumentSettings d;
    d.width = 120;
    d.height = 120;
    // The view box is as large as the document, so one unit is one pixel and the reference can do
    // without a view box.
    d.view_box[2] = d.view_box[3] = 120;
    d.xml_space = 0;
    d.viewer_extensions = 0;
    w.BeginSVG(d, nullptr, array);
    w.StartDefs();
    w.WriteLine(
        "<linearGradient id=\"lg\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"><stop offset=\"0\" stop-color=\"#FF0000\"/>"
        "<stop offset=\"1\" stop-color=\"#0000FF\"/></linearGradient>");
    SVGElementAttributes clip;
    clip.id = "c1";
    w.BeginClipPath(&clip);
    // The clip covers y from 0 to 15. The circle drawn with it later is centred at y = 15, so only
    // its upper half shows.
    w.Rect(60, 0, 30, 15, 0, 0, nullptr, true);
    w.EndClipPath();
    SVGElementAttributes mask;
    mask.id = "m1";
    w.BeginMask(1, 0, 0, 120, 120, nullptr, &mask);
    // Mask content counts by its brightness, so it has to be white to let the masked rectangle
    // through; the default black would hide it.
    w.SetPathStyle(Filled(1, 1, 1));
    w.Circle(105, 15, 10, nullptr, true);
    w.EndMask();
    w.EndDefs();
    w.SetPathStyle(Filled(1, 1, 1));
    w.Rect(0, 0, 120, 120, 0, 0, nullptr, true);
    SVGElementAttributes group;
    group.id = "g1";
    // A style set before BeginGroup lands on the group element, and the path inside inherits the
    // red fill without carrying a style of its own.
    w.SetPathStyle(Filled(1, 0, 0));
    w.BeginGroup(&group);
    w.BeginPath(nullptr);
    w.MoveTo(5, 5);
    w.LineTo(25, 5);
    w.LineTo(25, 15);
    w.CurveTo(25, 25, 15, 25, 10, 20);
    // The end point 5.0004 is written as the start point 5 at three places, so the outline closes
    // exactly as in the reference.
    w.CurveTo(5, 15, 5, 10, 5, 5.0004f);
    w.ClosePath();
    w.MoveTo(30, 5);
    w.CurveToQuad(40, 5, 40, 15);
    w.LineTo(30, 15);
    w.LineTo(30, 10);
    w.ClosePath();
    w.EndPath(true);
    w.EndGroup();
    // The copy is moved down by 30. Width and height of 0 correspond to a reference element that
    // has neither attribute.
    w.Use(XPString("g1"), 0, 30, 0, 0, nullptr);
    svgPathStyle stroke;
    stroke.fill_on = false;
    stroke.stroke_on = true;
    stroke.stroke.color = Rgb(0, 0.5f, 0);
    stroke.stroke.width = 2;
    w.SetPathStyle(stroke);
    w.Line(45, 5, 55, 25, nullptr, true);
    // A complete element returns to its container's state: each sets its own.
    w.SetPathStyle(stroke);
    const float pts[] = {60, 30, 70, 40, 80, 30, 90, 40};
    // The count is in points, not floats: eight values make four points.
    w.Polyline(pts, 4, nullptr, true);
    svgPathStyle grad;
    grad.fill.color.kind = 2;
    grad.fill.color.name = "lg";
    w.SetPathStyle(grad);
    // Only one radius is given. SVG uses rx for a missing ry, so the corners are round in both
    // directions.
    w.Rect(5, 60, 40, 15, 2, 0, nullptr, true);
    w.SetPathStyle(Filled(0, 0, 1));
    w.Ellipse(70, 70, 15, 8, nullptr, true);
    w.SetPathStyle(Filled(0, 0, 1));
    const float tri[] = {95, 55, 115, 85, 95, 85};
    w.Polygon(tri, 3, nullptr, true, true);
    svgPathStyle clipped = Filled(0, 0.6f, 0.6f);
    clipped.clip_path = "c1";
    w.SetPathStyle(clipped);
    w.Circle(75, 15, 12, nullptr, true);
    svgPathStyle masked = Filled(0.5f, 0, 0.5f);
    masked.mask = "m1";
    w.SetPathStyle(masked);
    w.Rect(90, 0, 30, 30, 0, 0, nullptr, true);
    SVGElementAttributes image;
    // The attributes hold a bare pointer into png_, which is a member of the fixture and so stays
    // valid throughout both drawing passes.
    image.data = png_.data();
    image.data_length = int32_t(png_.size());
    image.data_type = "image/png";
    w.SetPathStyle(svgPathStyle());
    w.Image(100, 95, 16, 16, &image);
    SVGTextStyle t;
    t.font_family = "Fixture Sans";
    t.font_size = 20;
    w.SetTextStyle(t);
    w.SetPathStyle(Filled(0, 0, 0));
    w.BeginText(nullptr, 10, 110);
    w.TextOut("Va", 2);
    w.BeginTextSpan(nullptr, 50, 110, 0, 0, 0);
    w.TextOut("fo", 2);
    w.EndTextSpan();
    w.EndText();
    w.EndSVG();
  }
  fs::path dir_;
  std::string png_;
};

// The expected picture with all coordinates absolute and all styles as plain attributes. It serves
// as a printf format with one %s for the image data, so a literal percent sign added here would
// have to be doubled. Colours are the rounded channels used in Draw: 0.6 * 255 = 153 gives 99 in
// hex, and 0.5 gives 80.
const char* kReference =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"120\" "
    "height=\"120\">"
    "<defs><linearGradient id=\"lg\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"><stop offset=\"0\" stop-color=\"#FF0000\"/>"
    "<stop offset=\"1\" stop-color=\"#0000FF\"/></linearGradient>"
    "<clipPath id=\"c1\"><rect x=\"60\" y=\"0\" width=\"30\" height=\"15\"/></clipPath>"
    "<mask id=\"m1\" maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"120\" height=\"120\">"
    "<circle cx=\"105\" cy=\"15\" r=\"10\" fill=\"#FFFFFF\"/></mask></defs>"
    "<rect x=\"0\" y=\"0\" width=\"120\" height=\"120\" fill=\"#FFFFFF\"/>"
    "<g id=\"g1\" fill=\"#FF0000\"><path d=\"M5 5 L25 5 L25 15 C25 25 15 25 10 20 C5 15 5 10 5 5 Z "
    "M30 5 Q40 5 40 15 L30 15 L30 10 Z\"/></g>"
    "<use xlink:href=\"#g1\" x=\"0\" y=\"30\"/>"
    "<line x1=\"45\" y1=\"5\" x2=\"55\" y2=\"25\" fill=\"none\" stroke=\"#008000\" stroke-width=\"2\"/>"
    "<polyline points=\"60 30 70 40 80 30 90 40\" fill=\"none\" stroke=\"#008000\" stroke-width=\"2\"/>"
    "<rect x=\"5\" y=\"60\" width=\"40\" height=\"15\" rx=\"2\" fill=\"url(#lg)\"/>"
    "<ellipse cx=\"70\" cy=\"70\" rx=\"15\" ry=\"8\" fill=\"#0000FF\"/>"
    "<polygon points=\"95 55 115 85 95 85\" fill=\"#0000FF\"/>"
    "<circle cx=\"75\" cy=\"15\" r=\"12\" fill=\"#009999\" clip-path=\"url(#c1)\"/>"
    "<rect x=\"90\" y=\"0\" width=\"30\" height=\"30\" fill=\"#800080\" mask=\"url(#m1)\"/>"
    "<image x=\"100\" y=\"95\" width=\"16\" height=\"16\" xlink:href=\"data:image/png;base64,%s\"/>"
    "<text x=\"10\" y=\"110\" font-family=\"Fixture Sans\" font-size=\"20\" fill=\"#000000\">Va"
    "<tspan x=\"50\" y=\"110\">fo</tspan></text>"
    "</svg>";

// Runs a command and collects its standard output until the pipe is exhausted. If the command
// cannot be started, the result is empty.
std::string Output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

// Encodes three bytes as four characters and pads a short last group with equal signs. The single
// byte "A" (0x41) gives v = 0x410000, whose top two six-bit groups are both 16, so the result is
// "QQ==". Having an encoder here keeps the reference independent of the writer's.
std::string Base64(const std::string& bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Without the cast to unsigned char, a byte above 0x7F could be negative and spill ones into
    // the upper bits.
    uint32_t v = uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) v |= uint32_t(static_cast<unsigned char>(bytes[i + 2]));
    out += a[v >> 18 & 63];
    out += a[v >> 12 & 63];
    out += i + 1 < bytes.size() ? a[v >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? a[v & 63] : '=';
  }
  return out;
}

}  // namespace

TEST_F(RenderTest, RichDocumentInEveryPlacementRendersAlikeAndLikeTheReference) {
  std::vector<fs::path> pngs;
  for (int32_t placement = 1; placement <= 4; ++placement) {
    SCOPED_TRACE(placement);
    SVGWriterOptions o;
    o.style_placement = placement;
    o.font_embedding = 1;
    SVGStyleArray array;
    if (placement == 2 || placement == 3) {
      // Placements 2 and 3 need two passes. The collector receives exactly the calls the real
      // writer gets later and fills the array, which the second Draw uses to refer to shared
      // styles; a different sequence of calls would not match what was collected.
      SVGStyleWriter collector(o);
      Draw(collector, &array);
    }
    SVGWriter& w = NewWriter();
    w.SetOptions(o);
    w.WriteXMLHeader();
    Draw(w, placement == 2 || placement == 3 ? &array : nullptr);
    const std::string doc = Take();
    // Placement 2 refers to styles through entities, placement 3 through classes. These checks
    // make sure the documents really differ in form, since the pixel comparison alone could not
    // tell.
    if (placement == 2) {
      EXPECT_NE(doc.find("&st"), std::string::npos);
    }
    if (placement == 3) {
      EXPECT_NE(doc.find("class=\"st"), std::string::npos);
    }
    pngs.push_back(Render(doc, "placement" + std::to_string(placement)));
    if (golden::HaveXmllint()) {
      std::string log;
      EXPECT_EQ(golden::Lint(dir_ / ("placement" + std::to_string(placement) + ".svg"), "--noout", &log), 0) << log;
    }
  }
  // The placements must agree to the pixel, without any fuzz. Index i holds placement i + 1, which
  // is the number shown on failure.
  for (size_t i = 1; i < pngs.size(); ++i) EXPECT_EQ(Differ(pngs[0], pngs[i]), "0") << i + 1;
  char reference[16384];
  // The buffer has to hold the whole reference plus the encoded tile; a longer text would be cut
  // and no longer be valid SVG.
  snprintf(reference, sizeof reference, kReference, Base64(png_).c_str());
  const fs::path ref = Render(reference, "reference");
  EXPECT_EQ(Differ(pngs[0], ref, "-fuzz 1%"), "0");
}

// Random segment sequences render like the same sequences in plain
// absolute form.
TEST_F(RenderTest, RandomPathDataRendersLikeItsAbsoluteForm) {
  // A fixed seed gives the same sequences on each run with the same standard library, so a failure
  // can be repeated.
  std::mt19937 random(20261227);
  std::uniform_int_distribution<int> kind(0, 4), coordinate(0, 4000);
  SVGWriter& w = NewWriter();
  std::string reference =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"400\"><rect width=\"400\" height=\"400\" "
      "fill=\"#FFFFFF\"/>";
  std::string drawn = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"400\">";
  w.WriteLine("<rect width=\"400\" height=\"400\" fill=\"#FFFFFF\"/>");
  // Coordinates are tenths from 0 to 400. They fit both the writer's three places and the six
  // significant digits of %g, so neither side loses precision.
  auto value = [&] { return float(coordinate(random)) / 10.0f; };
  for (int sequence = 0; sequence < 1000; ++sequence) {
    svgPathStyle s;
    s.fill_on = false;
    s.stroke_on = true;
    s.stroke.color = Rgb(float(sequence % 7) / 7, 0, 0);
    s.stroke.width = 0.5f;
    w.SetPathStyle(s);
    w.BeginPath(nullptr);
    char text[256];
    float x = value(), y = value(), sx = x, sy = y;
    w.MoveTo(x, y);
    std::string d;
    snprintf(text, sizeof text, "M%g %g", x, y);
    d += text;
    // Holds the second control point of the last cubic, or the current point after any other
    // segment. The mirror formula below then yields either a true reflection or the current point
    // itself, the two cases SVG defines for the smooth form.
    float lastX = x, lastY = y;
    for (int segment = 0; segment < 6; ++segment) {
      const int k = kind(random);
      if (k == 0) {
        x = value(), y = value();
        w.LineTo(x, y);
        snprintf(text, sizeof text, " L%g %g", x, y);
      } else if (k == 1) {
        x = value();
        w.LineTo(x, y);  // horizontal
        snprintf(text, sizeof text, " L%g %g", x, y);
      } else if (k == 2) {
        // A mirrored first control point: the smooth form.
        const float c1x = 2 * x - lastX, c1y = 2 * y - lastY, c2x = value(), c2y = value();
        const float ex = value(), ey = value();
        // The first control point is always the mirrored one: with x = 100 and lastX = 80 it is 2
        // * 100 - 80 = 120. After another cubic the writer can therefore use its short form, while
        // the reference spells out all six numbers.
        w.CurveTo(c1x, c1y, c2x, c2y, ex, ey);
        snprintf(text, sizeof text, " C%g %g %g %g %g %g", c1x, c1y, c2x, c2y, ex, ey);
        lastX = c2x, lastY = c2y, x = ex, y = ey;
      } else if (k == 3) {
        const float cx = value(), cy = value(), ex = value(), ey = value();
        w.CurveToQuad(cx, cy, ex, ey);
        snprintf(text, sizeof text, " Q%g %g %g %g", cx, cy, ex, ey);
        x = ex, y = ey;
      } else {
        // The writer gets a point slightly off the start, but the reference gets the exact start.
        // The images match only if the offset vanishes when written.
        w.LineTo(sx, sy + 0.0004f);  // snaps onto the start
        snprintf(text, sizeof text, " L%g %g", sx, sy);
        x = sx, y = sy;
      }
      // A cubic has already stored its second control point, and overwriting it here would lose
      // the reflection.
      if (k != 2) lastX = x, lastY = y;
      d += text;
    }
    w.EndPath(true);
    // Closes the d attribute opened below and repeats the stroke colour by hand. For sequence 3
    // the red channel is 3 / 7 * 255 = 109.3, so 109, or 6D.
    snprintf(text, sizeof text, "\" fill=\"none\" stroke=\"#%02X0000\" stroke-width=\"0.5\"/>",
             unsigned(std::lround(float(sequence % 7) / 7 * 255)));
    reference += "<path d=\"" + d + text;
  }
  drawn += Take() + "</svg>";
  reference += "</svg>";
  EXPECT_NE(drawn.find('s'), std::string::npos);
  EXPECT_EQ(Differ(Render(drawn, "random"), Render(reference, "random-reference")), "0");
}

// Two style texts with one hash become two classes, and each element
// renders with its own paint.
TEST_F(RenderTest, CollidingStyleTextsKeepTheirOwnPaint) {
  SVGWriterOptions o;
  o.style_placement = 3;
  o.font_embedding = 1;
  // The same calls serve both passes: first to fill the array, then to write with it.
  auto draw = [](SVGWriter& w, SVGStyleArray* a) {
    SVGDocumentSettings d;
    d.width = 40;
    d.height = 20;
    d.view_box[2] = 40;
    d.view_box[3] = 20;
    d.xml_space = 0;
    d.viewer_extensions = 0;
    w.BeginSVG(d, nullptr, a);
    w.StartDefs();
    // A gradient with a single stop paints its whole area in that one colour, so one sampled pixel
    // tells which gradient was used.
    w.WriteLine("<linearGradient id=\"ab\"><stop offset=\"0\" stop-color=\"#FF0000\"/></linearGradient>");
    w.WriteLine("<linearGradient id=\"bA\"><stop offset=\"0\" stop-color=\"#0000FF\"/></linearGradient>");
    w.EndDefs();
    float x = 0;
    // The two ids collide in any hash that multiplies by 33 and adds the next character: 97 * 33 +
    // 98 and 98 * 33 + 65 are both 3299. The rest of the style text is the same.
    for (const char* ref : {"ab", "bA"}) {
      svgPathStyle s;
      s.fill.color.kind = 2;
      s.fill.color.name = ref;
      w.SetPathStyle(s);
      w.Rect(x, 0, 20, 20, 0, 0, nullptr, true);
      x += 20;
    }
    w.EndSVG();
  };
  SVGStyleArray array;
  {
    SVGStyleWriter collector(o);
    draw(collector, &array);
  }
  // Had the styles been matched by hash alone, only one would be stored and both squares would
  // share a paint.
  ASSERT_EQ(array.StyleCount(), 2);
  SVGWriter& w = NewWriter();
  w.SetOptions(o);
  w.WriteXMLHeader();
  draw(w, &array);
  const std::string doc = Take();
  EXPECT_NE(doc.find(".st0{fill:url(#ab);}"), std::string::npos) << doc;
  EXPECT_NE(doc.find(".st1{fill:url(#bA);}"), std::string::npos) << doc;
  const fs::path png = Render(doc, "collide");
  // Reads one pixel at height 10 as hex digits. Callers keep the first six, which are red, green
  // and blue, and drop whatever follows. Columns 10 and 30 are the centres of the two squares.
  auto pixel = [&](int px) {
    return Output("convert '" + png.string() + "' -format '%[hex:p{" + std::to_string(px) + ",10}]' info:");
  };
  EXPECT_EQ(pixel(10).substr(0, 6), "FF0000");
  EXPECT_EQ(pixel(30).substr(0, 6), "0000FF");
}

namespace {

// A document of the given size around the calls.
void Framed(SVGWriter& w, float size, const std::function<void(SVGWriter&)>& body) {
  SVGDocumentSettings d;
  d.width = d.height = size;
  d.view_box[2] = d.view_box[3] = size;
  d.xml_space = 0;
  d.viewer_extensions = 0;
  w.WriteXMLHeader();
  w.BeginSVG(d, nullptr, nullptr);
  body(w);
  w.EndSVG();
}

// Left open on purpose, so that a test can append its own content and the closing tag.
const char* kSvgHead =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"80\" "
    "height=\"80\" viewBox=\"0 0 80 80\">";

}  // namespace

// Blur, offset, flood, blend, colour matrix and merge render like the same
// filter written by hand.
TEST_F(RenderTest, FilterDocumentRendersLikeTheReference) {
  SVGWriter& w = NewWriter();
  Framed(w, 80, [](SVGWriter& w) {
    // The name and region are set first, the effects are then added in order, and
    // WriteFilterEffects writes them as one filter element, answering 0 on success.
    w.SetFilterEffectParams(XPString("fx"), 1, 0, 0, 80, 80, {});
    // The test hands each effect over as a pointer made with new and never deletes it. Effects are
    // linked by name: one effect's result is a later one's in, so the order of the AddFilter calls
    // matters.
    auto* blur = new svgGaussianBlur;
    blur->in = "SourceAlpha";
    blur->std_deviation = 2;
    blur->result = "blur";
    w.AddFilter(blur);
    auto* offset = new svgOffset;
    offset->in = "blur";
    offset->dx = 4;
    offset->dy = 4;
    offset->result = "shadow";
    w.AddFilter(offset);
    auto* flood = new svgFlood;
    flood->color = "#00FF00";
    flood->opacity = 0.5f;
    flood->result = "green";
    w.AddFilter(flood);
    auto* blend = new svgBlend;
    blend->mode = 1;
    blend->in = "SourceGraphic";
    blend->in2 = "green";
    blend->result = "mixed";
    w.AddFilter(blend);
    auto* matrix = new svgColorMatrix;
    // Code 2 is hueRotate, and the value is then an angle in degrees.
    matrix->matrix_type = 2;
    matrix->values = "90";
    matrix->in = "mixed";
    matrix->result = "turned";
    w.AddFilter(matrix);
    auto* merge = new svgMerge;
    // The inputs are stacked from bottom to top, so the shadow lies beneath the recoloured square.
    merge->inputs = {"shadow", "turned"};
    w.AddFilter(merge);
    EXPECT_EQ(w.WriteFilterEffects(nullptr), 0);
    svgPathStyle s = Filled(1, 0, 0);
    s.filter = "fx";
    w.SetPathStyle(s);
    w.Rect(20, 20, 30, 30, 0, 0, nullptr, true);
  });
  const std::string doc = Take();
  const std::string reference =
      std::string(kSvgHead) +
      "<filter id=\"fx\" filterUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"80\" height=\"80\">"
      "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"2\" result=\"blur\"/>"
      "<feOffset in=\"blur\" dx=\"4\" dy=\"4\" result=\"shadow\"/>"
      "<feFlood flood-color=\"#00FF00\" flood-opacity=\"0.5\" result=\"green\"/>"
      "<feBlend in=\"SourceGraphic\" in2=\"green\" mode=\"multiply\" result=\"mixed\"/>"
      "<feColorMatrix in=\"mixed\" type=\"hueRotate\" values=\"90\" result=\"turned\"/>"
      "<feMerge><feMergeNode in=\"shadow\"/><feMergeNode in=\"turned\"/></feMerge></filter>"
      "<rect x=\"20\" y=\"20\" width=\"30\" height=\"30\" fill=\"#FF0000\" filter=\"url(#fx)\"/></svg>";
  const fs::path drawn = Render(doc, "filters");
  if (golden::HaveXmllint()) {
    std::string log;
    EXPECT_EQ(golden::Lint(dir_ / "filters.svg", "--noout", &log), 0) << log;
  }
  EXPECT_EQ(Differ(drawn, Render(reference, "filters-reference"), "-fuzz 1%"), "0") << doc;
  // Two blank images would also compare as equal, so the result must differ from an empty document
  // too.
  EXPECT_NE(Differ(drawn, Render(std::string(kSvgHead) + "</svg>", "empty"), "-fuzz 1%"), "0");
}

// A pattern fill, markers on a path and a symbol in use render like the
// same document written by hand.
TEST_F(RenderTest, ContainerDocumentRendersLikeTheReference) {
  SVGWriter& w = NewWriter();
  Framed(w, 80, [](SVGWriter& w) {
    w.StartDefs();
    // The 2 by 2 box is stretched over a tile of 10 by 10, a scale of 5, so the unit square drawn
    // inside fills a 5 by 5 corner of each tile.
    const float tileBox[4] = {0, 0, 2, 2};
    SVGElementAttributes pattern;
    pattern.id = "pat";
    w.BeginPattern(0, 0, 10, 10, 1, &pattern, tileBox, {}, 0, true);
    w.SetPathStyle(Filled(0, 0, 1));
    w.Rect(0, 0, 1, 1, 0, 0, nullptr, true);
    w.EndPattern();
    const float markerBox[4] = {0, 0, 4, 4};
    SVGElementAttributes marker;
    marker.id = "dot";
    // The reference point (2,2) is the circle's centre, which puts it right on the end of the
    // line. Markers scale with the stroke width by default, so with a width of 2 the radius of 2
    // is drawn as 4.
    w.BeginMarker(2, 2, 4, 4, 1, 0, &marker, markerBox, {}, 0, true);
    w.SetPathStyle(Filled(1, 0, 0));
    w.Circle(2, 2, 2, nullptr, true);
    w.EndMarker();
    const float symbolBox[4] = {0, 0, 10, 10};
    SVGElementAttributes symbol;
    symbol.id = "sym";
    w.BeginSymbol(&symbol, symbolBox, {}, 0, true);
    w.SetPathStyle(Filled(0, 0.5f, 0));
    w.Rect(0, 0, 10, 5, 0, 0, nullptr, true);
    w.EndSymbol();
    w.EndDefs();
    svgPathStyle tile;
    tile.fill.color.kind = 2;
    tile.fill.color.name = "pat";
    w.SetPathStyle(tile);
    w.Rect(0, 0, 40, 40, 0, 0, nullptr, true);
    svgPathStyle line;
    line.fill_on = false;
    line.stroke_on = true;
    line.stroke.color = Rgb(0, 0, 0);
    line.stroke.width = 2;
    w.SetPathStyle(line);
    SVGElementAttributes path;
    // Extra attributes are name and value pairs added to the path's own tag, here to attach the
    // marker to both ends.
    path.extra_attributes.emplace_back("marker-start", "url(#dot)");
    path.extra_attributes.emplace_back("marker-end", "url(#dot)");
    w.BeginPath(&path);
    w.MoveTo(50, 10);
    w.LineTo(70, 30);
    w.EndPath(true);
    w.SetPathStyle(svgPathStyle());
    // The 10 by 10 symbol box is fitted into 40 by 20 at a scale of 2, the smaller ratio, and
    // centred. Its rectangle therefore appears at (50,50) with a size of 20 by 10.
    w.Use(XPString("sym"), 40, 50, 40, 20, nullptr);
  });
  const std::string doc = Take();
  const std::string reference =
      std::string(kSvgHead) +
      "<defs><pattern id=\"pat\" width=\"10\" height=\"10\" patternUnits=\"userSpaceOnUse\" viewBox=\"0 0 2 2\">"
      "<rect width=\"1\" height=\"1\" fill=\"#0000FF\"/></pattern>"
      "<marker id=\"dot\" refX=\"2\" refY=\"2\" markerWidth=\"4\" markerHeight=\"4\" viewBox=\"0 0 4 4\">"
      "<circle cx=\"2\" cy=\"2\" r=\"2\" fill=\"#FF0000\"/></marker>"
      "<symbol id=\"sym\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"5\" fill=\"#008000\"/></symbol></defs>"
      "<rect width=\"40\" height=\"40\" fill=\"url(#pat)\"/>"
      "<path d=\"M50 10L70 30\" fill=\"none\" stroke=\"#000000\" stroke-width=\"2\" marker-start=\"url(#dot)\""
      " marker-end=\"url(#dot)\"/>"
      "<use xlink:href=\"#sym\" x=\"40\" y=\"50\" width=\"40\" height=\"20\"/></svg>";
  const fs::path drawn = Render(doc, "containers");
  if (golden::HaveXmllint()) {
    std::string log;
    EXPECT_EQ(golden::Lint(dir_ / "containers.svg", "--noout", &log), 0) << log;
  }
  EXPECT_EQ(Differ(drawn, Render(reference, "containers-reference"), "-fuzz 1%"), "0") << doc;
}

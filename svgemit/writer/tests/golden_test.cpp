// Golden documents, one per part of the writer, in utf-8: byte-exact,
// well-formed, and valid against the SVG 1.1 document type when made only of
// its elements.
#include "golden_support.h"
#include "writer_test_support.h"

#include "Typewell/Typewell.h"
#include "svgwriter/SVGStyleWriter.h"

#include <svgmodel/SubsetFont.h>
#include <svgmodel/SVGCSSLiterals.h>

#include <unistd.h>

#include <cstring>
#include <functional>

namespace {

namespace fs = std::filesystem;

// Handed to --dtdvalid, which checks a file against this document type even when the file names
// another one or none. Lint passes --nonet, so it must be on the local disk, and Document looks
// for its package directory first.
constexpr const char* kSvg11Dtd = "/usr/share/xml/w3c-sgml-lib/schema/dtd/REC-SVG11-20110816/svg11.dtd";

// Each test gives Document a file name, options and a drawing function. Made may run that function
// twice for one document, and a valid document is made a second time, so a body can run four
// times. It has to issue the same calls each time and build its objects afresh.
class GoldenTest : public WriterTest {
protected:
  void SetUp() override {
    // Goes into the environment before anything is started below, so whatever reads it from then
    // on finds the fixture fonts and not those of the machine.
    setenv("QVT_FONT_DIRS", SVGWRITER_TYPEWELL_FIXTURES, 1);
    ::KuxLookupProc lookup = Kux::Start();
    ASSERT_TRUE(Typewell::Start(lookup));
    ASSERT_EQ(KuxServicesInit(lookup), 1);
    // Byte-exact comparison allows nothing that follows the calendar, so the year is pinned for
    // the test. TearDown passes 0 again.
    SubsetFontTesting::SetSvgYear(2026);
    // The process id and the test name keep test processes running side by side out of each
    // other's files.
    dir_ = fs::temp_directory_path() / ("svgwriter-golden-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  // Runs even when an ASSERT in SetUp has failed. dir_ may then still be empty, and remove_all
  // finds nothing to delete.
  void TearDown() override {
    SubsetFontTesting::SetSvgYear(0);
    fs::remove_all(dir_);
    WriterTest::TearDown();
  }
  // Both runs when the placement shares styles; the document checked. A
  // valid document is made once more with the default settings' viewer
  // extensions, which must name no document type or validate against it.
  void Document(const std::string& name, SVGWriterOptions o, const std::function<void(SVGWriter&)>& body, bool valid,
                int32_t extensions = 0) {
    // One test can check several documents, as the loop over placements does, so a failure has to
    // say which one it belongs to.
    SCOPED_TRACE(name);
    const std::string doc = Made(o, body, extensions);
    // The ASSERT inside Check returns from Check alone, so a missing golden file is reported and
    // the xmllint steps still run. When golden files are being updated, the new document is linted
    // here too.
    golden::Check(name, doc);
    if (!golden::HaveXmllint()) return;
    const fs::path file = dir_ / name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before xmllint opens it.
    std::ofstream(file, std::ios::binary) << doc;
    std::string log;
    EXPECT_EQ(golden::Lint(file, "--noout", &log), 0) << log;
    if (valid && std::system("test -d /usr/share/xml/w3c-sgml-lib") == 0) {
      EXPECT_EQ(golden::Lint(file, "--noout --valid", &log), 0) << log;
      // Against the SVG 1.1 document type itself, whatever the document names.
      EXPECT_EQ(golden::Lint(file, std::string("--noout --dtdvalid ") + kSvg11Dtd, &log), 0) << log;

      // The same drawing under the default extensions. It is not compared with a golden file, only
      // linted and searched below.
      const std::string withExtensions = Made(o, body, SVGDocumentSettings().viewer_extensions);
      const fs::path other = dir_ / ("extensions-" + name);
      std::ofstream(other, std::ios::binary) << withExtensions;
      EXPECT_EQ(golden::Lint(other, "--noout", &log), 0) << log;
      std::string text = withExtensions;  // ASCII reading of a UTF-16 document
      if (o.encoding == 3) {
        // Starts at 2 to skip the byte order mark, then takes the first byte of each two-byte
        // unit, at 2, 4, 6 and so on. That byte is the ASCII character when the low byte comes
        // first.
        text.clear();
        for (size_t i = 2; i < withExtensions.size(); i += 2) text += withExtensions[i];
      }
      // Keeps what stands before the root element, so that "DTD" inside the drawing itself does
      // not count as a named document type.
      const std::string type = text.substr(0, text.find("<svg"));
      if (type.find("DTD") != std::string::npos || type.find(".dtd") != std::string::npos) {
        EXPECT_EQ(golden::Lint(other, std::string("--noout --dtdvalid ") + kSvg11Dtd, &log), 0) << log;
      }
      // Shows that the extensions were really written. Without this, the second document could
      // pass while being no different from the first.
      EXPECT_NE(text.find("xmlns:a="), std::string::npos);
    }
  }
  // Draws into a collector first when styles or fonts are shared, because the real writer needs
  // the filled array at BeginSVG, before it has seen any drawing call. The array is local and
  // outlives both passes.
  std::string Made(SVGWriterOptions o, const std::function<void(SVGWriter&)>& body, int32_t extensions) {
    SVGStyleArray array;
    auto draw = [&](SVGWriter& w, SVGStyleArray* a) {
      SVGDocumentSettings d;
      d.width = 200;
      d.height = 100;
      d.view_box[2] = 200;
      d.view_box[3] = 100;
      d.xml_space = 0;
      d.viewer_extensions = extensions;
      w.BeginSVG(d, nullptr, a);
      body(w);
      w.EndSVG();
    };
    // Font embedding forces the collecting pass as well as placement. Options() gives 1 and 1, so
    // one pass and a null array. Options(2) gives two passes, Options(4) again one, and
    // EmbeddedFonts two through font_embedding 2.
    const bool shared = o.style_placement == 2 || o.style_placement == 3 || o.font_embedding != 1;
    if (shared) {
      SVGStyleWriter collector(o);
      draw(collector, &array);
    }
    SVGWriter& w = NewWriter(o.encoding);
    // Options are set before the header, so they are in force from the first byte, and they equal
    // those of the collector.
    w.SetOptions(o);
    w.WriteXMLHeader();
    draw(w, shared ? &array : nullptr);
    return Take();
  }
  static SVGWriterOptions Options(int32_t placement = 1) {
    SVGWriterOptions o;
    o.style_placement = placement;
    // Keeps the font condition in Made false, so placement alone decides whether there is a
    // collecting pass.
    o.font_embedding = 1;
    return o;
  }
  fs::path dir_;
};

svgPathStyle Filled(float r, float g, float b) {
  svgPathStyle s;
  s.fill.color.kind = 4;
  s.fill.color.red = r;
  s.fill.color.green = g;
  s.fill.color.blue = b;
  return s;
}

}  // namespace

TEST_F(GoldenTest, Paths) {
  Document(
      "paths.svg", Options(),
      [](SVGWriter& w) {
        w.SetPathStyle(Filled(1, 0, 0));
        w.BeginPath(nullptr);
        w.MoveTo(10, 10);
        w.LineTo(20, 10);
        w.LineTo(20, 20);
        w.CurveTo(20, 30, 10, 30, 10, 20);
        // Ends 0.0004 away from the starting point 10,10, so the golden file fixes how a nearly
        // closed outline is rounded and closed.
        w.LineTo(10, 10.0004f);
        w.ClosePath();
        w.EndPath(true);
        w.BeginPath(nullptr);
        w.MoveTo(1000, 1000);
        w.LineTo(1, 1);
        w.LineTo(1, 1);
        w.CurveTo(1, 5, 5, 5, 5, 1);
        // The first control point mirrors the previous one about the current point 5,1: from 5,5
        // it gives 5,-3. Such a curve can be written in the smooth shorthand.
        w.CurveTo(5, -3, 9, -3, 9, 1);
        w.CurveToQuad(12, 4, 15, 1);
        // 18,-2 mirrors 12,4 about 15,1, but the segment before is quadratic. SVG reflects only a
        // cubic control point for a smooth cubic curve, so the shorthand would change the shape
        // here.
        w.CurveTo(18, -2, 20, 0, 20, 2);
        w.ClosePath();
        w.MoveTo(-1, -2);
        w.LineTo(-1, 5);
        // With false the path element stays open, so the title becomes its child. The
        // EndPath(true) after the title closes it.
        w.EndPath(false);
        w.BeginElement(XPString("title"), nullptr, true, false);
        w.EndElement(true);
        w.EndPath(true);
      },
      true);
}

TEST_F(GoldenTest, ShapesAndUse) {
  Document(
      "shapes.svg", Options(),
      [](SVGWriter& w) {
        SVGElementAttributes g;
        g.id = "g1";
        w.BeginGroup(&g);
        w.Rect(0, 0, 10, 10, 0, 0, nullptr, true);
        w.Rect(0, 3, 10, 10, 2, 0, nullptr, true);
        w.Rect(4, 3, 10, 10, -1, 5, nullptr, false);
        w.CloseRect();
        w.Line(1, 2, 3, 4, nullptr, true);
        w.Ellipse(50, 50, 10, 5, nullptr, true);
        w.Circle(80, 50, 5, nullptr, true);
        const float pts[] = {1, 2, 3, -4, 5, 6};
        // The count is in points, not floats: six numbers make three pairs.
        w.Polyline(pts, 3, nullptr, true);
        w.SetDepth(2);
        w.Polygon(pts, 3, nullptr, true, true);
        w.SetDepth(1);
        w.EndGroup();
        w.Use(XPString("g1"), 10, 0, 10, 0, nullptr);
      },
      true);
}

TEST_F(GoldenTest, TextAndSpans) {
  Document(
      "text.svg", Options(),
      [](SVGWriter& w) {
        SVGTextStyle t;
        t.font_family = "Fixture Sans";
        t.font_size = 12;
        w.SetTextStyle(t);
        w.BeginText(nullptr, 10, 20);
        // The length counts bytes, five here. The "<" must be escaped, and a lone 0xE9 byte is not
        // valid utf-8, so it must be converted for the document to be well-formed.
        w.TextOut("a<b \xE9", 5);
        w.BeginTextSpan(nullptr, 0, 40, 0, 2, 0);
        // The first two units are a surrogate pair for the single character U+1F600, so the length
        // 3 below counts units and the text has two characters.
        const char16_t units[] = {0xD83D, 0xDE00, u'!'};
        w.TextOutW(units, 3);
        w.EndTextSpan();
        w.EndText();
      },
      true);
}

TEST_F(GoldenTest, Images) {
  Document(
      "images.svg", Options(),
      [](SVGWriter& w) {
        static const unsigned char bytes[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
        SVGElementAttributes both;
        both.data = bytes;
        both.data_length = 8;
        // Both a data block and a link are set, so the golden file fixes which of the two is
        // written.
        both.href = "never.png";
        w.Image(0, 0, 8, 8, &both);
        SVGElementAttributes link;
        link.href = "a&b.png";
        w.BeginImage(10, 0, 8, 8, &link);
        w.EndImage();
      },
      true);
}

TEST_F(GoldenTest, ClipPathsMasksAndFilters) {
  Document(
      "masks.svg", Options(),
      [](SVGWriter& w) {
        w.StartDefs();
        SVGElementAttributes c;
        c.id = "c";
        w.BeginClipPath(&c);
        w.Rect(0, 0, 5, 5, 0, 0, nullptr, true);
        w.EndClipPath();
        SVGElementAttributes m;
        m.id = "m";
        w.BeginMask(2, 0, 0, 1, 1, nullptr, &m);
        w.EndMask();
        const std::vector<int32_t> codes{1, 0};
        SVGElementAttributes m2;
        m2.id = "m2";
        w.BeginMask(1, 10, 20, 30, 40, &codes, &m2);
        w.EndMask();
        w.EndDefs();
        // All four filters land in one validated document, so any ids they carry must differ.
        for (bool clip : {false, true}) {
          w.WriteMaskFilter(clip);
          w.WriteInvertMaskFilter(clip);
        }
      },
      true);
}

// Text areas and flows are not elements of SVG 1.1, so this document is checked for its bytes and
// for being well-formed, but not validated.
TEST_F(GoldenTest, TextAreasAndFlows) {
  Document(
      "flows.svg", Options(),
      [](SVGWriter& w) {
        CSVGLengthLiteral x(10, 3), zero(0, 0), width(200, 3);
        CSVGKeywordLiteral autoWord(2);
        // A header followed by four pointer slots. The slots are filled from byte 16, so
        // kArrayHeader has to be 16; with 8-byte pointers they lie at 16, 24, 32 and 40.
        void* block = GetKuxMemoryProcs()->Alloc(SVGPayload::kArrayHeader + 4 * sizeof(void*));
        std::memset(block, 0, SVGPayload::kArrayHeader + 4 * sizeof(void*));
        const int32_t header[4] = {1, 16, 4, SVGPayload::kRectangle};
        std::memcpy(block, header, sizeof header);
        CSVGUnknownLiteral* values[4] = {&x, &zero, &width, &autoWord};
        for (int i = 0; i < 4; ++i) {
          void* p = values[i]->GetValue();
          // The block needs a reference of its own to each payload, as the four literals keep
          // theirs until the end of the lambda.
          SVGPayload::AddRef(p);
          std::memcpy(static_cast<char*>(block) + 16 + i * sizeof(void*), &p, sizeof p);
        }
        {
          CSVGRegionLiteral region(block);
          // Gives up the local hold on the block once the region has been built from it; the
          // region is still used below.
          SVGPayload::Release(block);
          w.BeginTextArea(nullptr, &region);
          w.TextOut("area", 4);
          w.EndTextArea();
        }
        w.BeginFlowDef(nullptr);
        w.BeginFlowMap(nullptr);
        w.EndFlowMap();
        w.EndFlowDef();
        w.BeginFlow(nullptr);
        w.BeginP(nullptr);
        w.BeginSpan(nullptr);
        w.TextOut("flowed", 6);
        w.EndSpan();
        w.EndP();
        w.EndFlow();
      },
      false, 1);
}

TEST_F(GoldenTest, SharedStylesInEntitiesAndClasses) {
  for (int32_t placement : {2, 3, 4}) {
    Document(
        "styles-placement" + std::to_string(placement) + ".svg", Options(placement),
        [](SVGWriter& w) {
          // Numbered by the signed order of the hashes, not by first use.
          w.SetPathStyle(Filled(0, 0, 1));
          w.Rect(0, 0, 5, 5, 0, 0, nullptr, true);
          w.SetPathStyle(Filled(1, 0, 0));
          w.Rect(5, 0, 5, 5, 0, 0, nullptr, true);
          // Same fill as the first style and different only in knockout, so the golden file shows
          // whether that flag alone makes a separate style.
          svgPathStyle k = Filled(0, 0, 1);
          k.knockout = true;
          w.SetPathStyle(k);
          w.Rect(10, 0, 5, 5, 0, 0, nullptr, true);
        },
        placement != 4);
  }
}

TEST_F(GoldenTest, EmbeddedFonts) {
  auto body = [](SVGWriter& w) {
    SVGTextStyle t;
    t.font_family = "Fixture Sans";
    w.SetTextStyle(t);
    w.BeginText(nullptr, 0, 20);
    w.TextOut("Vo", 2);
    w.EndText();
  };
  // Does not go through Options(), whose font_embedding of 1 would leave out the collecting pass.
  SVGWriterOptions svgFont;
  svgFont.svg_fonts = 1;
  svgFont.font_embedding = 2;
  Document("fonts-svg.svg", svgFont, body, true);
  SVGWriterOptions compact;
  compact.font_embedding = 2;
  Document("fonts-compact.svg", compact, body, true);
}

TEST_F(GoldenTest, PatternsAndSymbols) {
  Document(
      "containers.svg", Options(),
      [](SVGWriter& w) {
        w.StartDefs();
        const float box[4] = {0, 0, 4, 4};
        SVGElementAttributes p;
        p.id = "p1";
        w.BeginPattern(0, 0, 8, 8, 1, &p, box, {}, 5, false);
        w.Rect(0, 0, 2, 2, 0, 0, nullptr, true);
        w.EndPattern();
        SVGElementAttributes p2;
        p2.id = "p2";
        w.BeginPattern(1, 2, 0.5f, 0.5f, 2, &p2, nullptr, {}, 0, true);
        w.EndPattern();
        SVGElementAttributes s;
        s.id = "s1";
        w.BeginSymbol(&s, box, {}, 1, true);
        w.Circle(2, 2, 2, nullptr, true);
        w.EndSymbol();
        w.EndDefs();
        w.Use(XPString("s1"), 10, 10, 20, 20, nullptr);
      },
      true);
}

TEST_F(GoldenTest, Markers) {
  Document(
      "markers.svg", Options(),
      [](SVGWriter& w) {
        w.StartDefs();
        const float box[4] = {0, 0, 10, 10};
        SVGElementAttributes m;
        m.id = "m1";
        w.BeginMarker(5, 5, 3, 3, 2, 1, &m, box, {}, 9, true);
        w.Rect(0, 0, 10, 10, 0, 0, nullptr, true);
        w.EndMarker();
        w.EndDefs();
        SVGElementAttributes path;
        // A mid marker is drawn on inner vertices only, here just 50,50.
        path.extra_attributes.emplace_back("marker-mid", "url(#m1)");
        w.BeginPath(&path);
        w.MoveTo(0, 0);
        w.LineTo(50, 50);
        w.LineTo(100, 0);
        w.EndPath(true);
      },
      false);
}

TEST_F(GoldenTest, FilterPrimitives) {
  Document(
      "filters.svg", Options(),
      [](SVGWriter& w) {
        // The region starts a tenth before the box and is 1.2 wide, so it ends at 1.1, a tenth
        // beyond it on each side.
        w.SetFilterEffectParams(XPString("all"), 2, -0.1f, -0.1f, 1.2f, 1.2f, {});
        auto* transfer = new svgComponentTransfer;
        transfer->function_type = 2;
        transfer->channels = 15;
        transfer->func_r.table_values = "0 1";
        transfer->func_g.table_values = "1 0";
        transfer->func_b.table_values = "0 0.5 1";
        transfer->func_a.table_values = "1 1";
        w.AddFilter(transfer);
        auto* convolve = new svgConvolveMatrix;
        convolve->order_x = 3;
        // Nine values for a 3 by 3 kernel. They add up to 5 - 4 = 1, so flat areas keep their
        // brightness.
        convolve->kernel = {0, -1, 0, -1, 5, -1, 0, -1, 0};
        w.AddFilter(convolve);
        auto* diffuse = new svgDiffuseLighting;
        diffuse->lighting_color = "white";
        diffuse->diffuse_constant = 1;
        w.AddFilter(diffuse);
        auto* specular = new svgSpecularLighting;
        specular->light_kind = 3;
        specular->point_light.z = 20;
        specular->lighting_color = "#FFFFFF";
        w.AddFilter(specular);
        auto* spot = new svgSpecularLighting;
        spot->light_kind = 2;
        spot->spot_light.id = "spot";
        w.AddFilter(spot);
        auto* image = new svgImage;
        image->href = "tile.png";
        w.AddFilter(image);
        auto* displace = new svgDisplacementMap;
        displace->scale = 10;
        displace->in2 = "SourceAlpha";
        w.AddFilter(displace);
        auto* composite = new svgComposite;
        composite->operator_name = "in";
        composite->in2 = "SourceGraphic";
        w.AddFilter(composite);
        auto* morph = new svgMorphology;
        morph->radius = 1;
        w.AddFilter(morph);
        w.AddFilter(new svgTile);
        auto* noise = new svgTurbulence;
        noise->noise_type = 0;
        noise->base_frequency_x = noise->base_frequency_y = 0.1f;
        w.AddFilter(noise);
        SVGElementAttributes a;
        a.extra_attributes.emplace_back("color-interpolation-filters", "sRGB");
        EXPECT_EQ(w.WriteFilterEffects(&a), 0);
        w.ClearFilters();
        w.CreateMaskFilter(XPString("mask"), false, false, 0, 0, 0, 200, 100, {});
        w.CreateMaskFilter(XPString("invert"), true, false, 0, 0, 0, 200, 100, {});
        // Repeats the call above with the same id, so the golden file fixes what a second request
        // gives.
        w.CreateMaskFilter(XPString("invert"), true, false, 0, 0, 0, 200, 100, {});
      },
      false);
}

TEST_F(GoldenTest, AnimationElements) {
  Document(
      "animation.svg", Options(),
      [](SVGWriter& w) {
        SVGElementAttributes r;
        r.id = "r";
        // An animation element without a link acts on its parent, so the group gives the elements
        // below a target.
        w.BeginGroup(&r);
        svgAnimation list;
        // Every kind gets the same settings, including those that may mean nothing to it, so the
        // golden file shows which ones each kind writes. Three values go with three key times
        // running from 0 to 1.
        for (int32_t kind : {0, 1, 2, 4, 5}) {
          auto* item = new svgAnimationItem;
          item->kind = kind;
          item->attribute_name = "opacity";
          item->timing.dur = "2s";
          item->timing.fill = 0;
          item->values.value_list = {"0", "1", "0"};
          item->values.key_times = {"0", "0.5", "1"};
          item->volume = 0.5f;
          list.items.emplace_back(item);
        }
        EXPECT_EQ(w.WriteAnimationElements(list), 0);
        w.EndGroup();
      },
      false, 1);
}

TEST_F(GoldenTest, ScriptsAndCheckSum) {
  Document(
      "scripts.svg", Options(),
      [](SVGWriter& w) {
        w.WriteJSProlog();
        svgJSStateFunction f("button", "over");
        f.calls.emplace_back(new svgJSFunc("label", "show"));
        f.attributes.emplace_back(new svgJSAttrib("b1", "fill", "red"));
        // The value holds a quote, which would end a script string, and "]]>", which would end a
        // CDATA section, so both must be broken up for the script and the document to survive.
        f.attributes.emplace_back(new svgJSAttrib("b1", "stroke", "a\"]]>b"));
        // The hyphen makes this id unusable as a script identifier as it stands.
        f.properties.emplace_back(new svgJSProp("t-1", "visibility", "visible"));
        w.WriteJSFunction(f);
        svgJSStateFunction g("label", "show");
        g.properties.emplace_back(new svgJSProp("t-1", "opacity", "1"));
        w.WriteJSFunction(g);
        w.WriteJSEpilog();
        const uint8_t sum[16] = {0xDE, 0xAD, 0xBE, 0xEF, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        w.WriteCheckSum(sum, nullptr);
      },
      false, 1);
}

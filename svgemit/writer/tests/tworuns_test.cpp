// The two runs: a fixture sequence collected by the style writer, then
// written by the real writer with the filled array.
#include "golden_support.h"
#include "writer_test_support.h"

#include "Typewell/Typewell.h"
#include "svgwriter/SVGStyleWriter.h"

#include <unistd.h>

#include <map>

namespace {

class TwoRunTest : public WriterTest {
protected:
  void SetUp() override {
    setenv("QVT_FONT_DIRS", SVGWRITER_TYPEWELL_FIXTURES, 1);
    ::KuxLookupProc lookup = Kux::Start();
    ASSERT_TRUE(Typewell::Start(lookup));
    ASSERT_EQ(KuxServicesInit(lookup), 1);
  }
};

// The color parts run from 0 to 1 and come out as hex bytes: Fill(1, 0, 0) is written as
// "fill:#FF0000;".
svgPathStyle Fill(float r, float g, float b) {
  svgPathStyle s;
  s.fill.color.kind = 4;
  s.fill.color.red = r;
  s.fill.color.green = g;
  s.fill.color.blue = b;
  return s;
}

// The fixture sequence, the same on both writers.
void Sequence(SVGWriter& w, SVGStyleArray* array) {
  SVGDocumentSettings d;
  d.width = 100;
  d.height = 60;
  d.xml_space = 0;
  d.viewer_extensions = 0;
  w.BeginSVG(d, nullptr, array);
  // Set before BeginGroup, the red belongs to the group. The rect is drawn with the same style and
  // has no difference to write, so red ends up with one use.
  w.SetPathStyle(Fill(1, 0, 0));
  w.BeginGroup(nullptr);
  w.Rect(0, 0, 10, 10, 0, 0, nullptr, true);
  w.SetPathStyle(Fill(0, 0, 1));
  w.BeginPath(nullptr);
  w.MoveTo(0, 0);
  w.LineTo(5, 5);
  w.EndPath(true);
  // A shape is compared with its group, not with the shape before it, so blue is written for the
  // path and the circle alike: two uses.
  w.SetPathStyle(Fill(0, 0, 1));
  w.Circle(20, 20, 5, nullptr, true);
  w.EndGroup();
  SVGTextStyle t;
  t.font_family = "Fixture Sans";
  t.font_size = 12;
  w.SetTextStyle(t);
  w.BeginText(nullptr, 10, 40);
  w.TextOut("Va", 2);
  // The span keeps the text's style and adds no style text of its own, but its letter goes to the
  // same font: V, a and o make three glyphs.
  w.BeginTextSpan(nullptr, 10, 50, 0, 0, 0);
  w.TextOut("o", 1);
  w.EndTextSpan();
  w.EndText();
  // Vertical text in the same family: a family of its own.
  SVGTextStyle v = t;
  v.writing_mode = 2;
  w.SetTextStyle(v);
  w.BeginText(nullptr, 50, 10);
  w.TextOut("fo", 2);
  w.EndText();
  w.EndSVG();
}

std::map<std::string, std::vector<uint32_t>> Glyphs(SVGStyleArray& a) {
  std::map<std::string, std::vector<uint32_t>> m;
  CSVGFontList& list = a.GetFontList();
  // Copies each list, so a result taken after the first run stays as it was while the second run
  // works on the same array.
  for (int32_t i = 0; i < list.FontCount(); ++i) m[list.FontAt(i)->name.CStr()] = list.FontAt(i)->GlyphList();
  return m;
}

}  // namespace

TEST_F(TwoRunTest, CollectedTextsAreNamedBySignedHashAndSharedByTheRealWriter) {
  SVGWriterOptions o;
  o.style_placement = 3;
  o.font_embedding = 2;
  // Outlives both runs and is the link between them: the collector fills it, and the real writer
  // numbers its classes from it.
  SVGStyleArray array;
  {
    SVGStyleWriter collector(o);
    Sequence(collector, &array);
    EXPECT_EQ(collector.StackSize(), 1u);
  }
  std::map<std::string, int32_t> counts;
  for (int32_t n = 0; n < array.StyleCount(); ++n) {
    counts[array.StyleAt(n).CStr()] = array.StyleUseCount(n);
    if (n) {
      // The texts lie in rising order of hash, and strictly rising means that no two of these
      // share one. The map loses that order, so it is checked here.
      EXPECT_LT(StyleHash(array.StyleAt(n - 1)), StyleHash(array.StyleAt(n)));
    }
  }
  // Face and character declarations are separate texts, so each text element gives two entries.
  // The vertical one shares neither with the first: its family has the suffix, and its other text
  // has the writing mode.
  EXPECT_EQ(counts, (std::map<std::string, int32_t>{{"fill:#FF0000;", 1},
                                                    {"fill:#0000FF;", 2},
                                                    {"font-family:'Fixture Sans';", 1},
                                                    {"font-size:12;", 1},
                                                    {"font-size:12;writing-mode:tb-rl;", 1},
                                                    {"font-family:'Fixture Sans_SVGVertStyle';", 1}}));
  const auto collected = Glyphs(array);
  ASSERT_EQ(collected.size(), 2u);
  EXPECT_EQ(collected.at("Fixture Sans").size(), 3u);
  EXPECT_EQ(collected.at("Fixture Sans_SVGVertStyle").size(), 2u);

  SVGWriter& w = NewWriter();
  w.SetOptions(o);
  Sequence(w, &array);
  const std::string doc = Take();
  // Takes the number from the array instead of fixing it, since it follows from the hash order;
  // index 3 would give class="st3".
  auto cls = [&](const char* text) { return "class=\"st" + std::to_string(array.StyleIndex(XPString(text))) + "\""; };
  EXPECT_NE(doc.find("<g " + cls("fill:#FF0000;") + ">"), std::string::npos) << doc;
  EXPECT_NE(doc.find("<circle " + cls("fill:#0000FF;")), std::string::npos) << doc;
  EXPECT_NE(doc.find("<path " + cls("fill:#0000FF;")), std::string::npos) << doc;
  EXPECT_EQ(doc.find("style=\""), std::string::npos) << doc;
  // The rect's fill equals its group's: no style at all.
  EXPECT_NE(doc.find("<rect width=\"10\" height=\"10\"/>"), std::string::npos) << doc;
  // The real writer records the same glyphs into the same entries.
  EXPECT_EQ(Glyphs(array), collected);
  EXPECT_NE(doc.find("@font-face{font-family:'Fixture Sans';"), std::string::npos);
  EXPECT_NE(doc.find("@font-face{font-family:'Fixture Sans_SVGVertStyle';"), std::string::npos);
}

TEST_F(TwoRunTest, PlacementTwoDeclaresEntitiesAndCollidingTextsKeepTheirOwn) {
  SVGWriterOptions o;
  o.style_placement = 2;
  o.font_embedding = 1;
  SVGStyleArray array;
  auto draw = [](SVGWriter& w, SVGStyleArray* a) {
    SVGDocumentSettings d;
    d.xml_space = 0;
    d.viewer_extensions = 0;
    w.BeginSVG(d, nullptr, a);
    // Under a hash that multiplies by 33 and adds the next byte, these two names agree: 97 * 33 +
    // 98 and 98 * 33 + 65 are both 3299. Telling styles apart by such a hash alone would merge
    // them.
    for (const char* ref : {"ab", "bA"}) {
      svgPathStyle s;
      s.fill.color.kind = 2;
      s.fill.color.name = ref;
      w.SetPathStyle(s);
      w.Rect(0, 0, 5, 5, 0, 0, nullptr, true);
    }
    w.EndSVG();
  };
  {
    SVGStyleWriter collector(o);
    draw(collector, &array);
  }
  ASSERT_EQ(array.StyleCount(), 2);
  SVGWriter& w = NewWriter();
  w.SetOptions(o);
  draw(w, &array);
  const std::string doc = Take();
  // The numbers follow the order of drawing here: ab came first and is st0.
  EXPECT_NE(doc.find("<!ENTITY st0 \"fill:url(#ab);\">"), std::string::npos) << doc;
  EXPECT_NE(doc.find("<!ENTITY st1 \"fill:url(#bA);\">"), std::string::npos) << doc;
  EXPECT_NE(doc.find("<rect style=\"&st0;\""), std::string::npos) << doc;
  EXPECT_NE(doc.find("<rect style=\"&st1;\""), std::string::npos) << doc;
}

// Client text with markup characters in every place it reaches, in three
// encodings and four placements: each document is well-formed.
TEST_F(TwoRunTest, HostileClientTextsKeepEveryDocumentWellFormed) {
  if (!golden::HaveXmllint()) GTEST_SKIP() << "xmllint missing";
  // Besides single markup characters the list has "--", which may not stand inside an XML comment,
  // and "]]>", which may not stand in character data and ends a CDATA section.
  const std::string texts[] = {"<", ">", "&", "\"", "'", "--", "]]>", "a'b", "c\\d", "x<&>\"'--]]>\\y"};
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("svgwriter-hostile-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto draw = [](SVGWriter& w, SVGStyleArray* array, const std::string& t) {
    SVGDocumentSettings d;
    d.width = 10;
    d.height = 10;
    d.viewer_extensions = 0;
    w.BeginSVG(d, nullptr, array);
    w.StartA({{"xlink:href", t}, {"target", t}}, nullptr);
    w.WriteTitle({}, nullptr, XPString(t.c_str()));
    svgPathStyle s;
    s.filter = t;
    s.clip_path = t;
    s.mask = t;
    w.SetPathStyle(s);
    w.Rect(0, 0, 5, 5, 0, 0, nullptr, true);
    SVGTextStyle ts;
    ts.font_family = t;
    w.SetTextStyle(ts);
    w.BeginText(nullptr, 1, 1);
    w.TextOut(t.data(), int32_t(t.size()));
    w.EndText();
    w.Use(XPString(t.c_str()), 0, 0, 0, 0, nullptr);
    w.EndA();
    w.EndSVG();
  };
  for (const std::string& t : texts) {
    for (int32_t encoding = 1; encoding <= 3; ++encoding) {
      for (int32_t placement = 1; placement <= 4; ++placement) {
        SCOPED_TRACE(t + " encoding " + std::to_string(encoding) + " placement " + std::to_string(placement));
        SVGWriterOptions o;
        o.encoding = encoding;
        o.style_placement = placement;
        o.font_embedding = 1;
        SVGStyleArray array;
        // Placements 2 and 3 refer to styles by number, so they need the array filled by a first
        // run of the same calls; 1 and 4 are drawn directly, without an array.
        if (placement == 2 || placement == 3) {
          SVGStyleWriter collector(o);
          draw(collector, &array, t);
        }
        SVGWriter& w = NewWriter(encoding);
        w.SetOptions(o);
        const int32_t keys[] = {8, 16};
        const char* values[] = {t.c_str(), t.c_str()};
        w.SetProfileIdentifier(keys, values, 2);
        w.WriteXMLHeader();
        draw(w, placement == 2 || placement == 3 ? &array : nullptr, t);
        const std::filesystem::path file = dir / "doc.svg";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // xmllint opens it; binary mode keeps the encoded bytes unchanged.
        std::ofstream(file, std::ios::binary) << Take();
        std::string log;
        EXPECT_EQ(golden::Lint(file, "--noout", &log), 0) << log;
      }
    }
  }
  std::filesystem::remove_all(dir);
}

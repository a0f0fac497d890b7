// Whole documents checked by xmllint: hostile client texts in every encoding,
// and one document whose canonical form is the same in all three.
#include "writer_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Gives each test a directory of its own for the files it passes to outside tools. Tests write a
// document with the writer, store the bytes with Save and then judge them through Lint or a
// renderer, so what is checked is the finished file and not the writer's state.
class DocumentTest : public WriterTest {
protected:
  void SetUp() override {
    WriterTest::SetUp();
    // The skip comes before dir_ is set. TearDown still runs for a skipped test and finds the path
    // empty, so it removes nothing.
    if (system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint missing";
    // The process id and the test name keep test processes that run at the same time from writing
    // into, or deleting, each other's files.
    dir_ = fs::temp_directory_path() / ("svgwriter-doc-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
    WriterTest::TearDown();
  }
  fs::path Save(const std::string& bytes, const std::string& name) {
    fs::path p = dir_ / name;
    // Binary mode keeps the bytes as the writer made them, line ends included. The stream is a
    // temporary, so the file is flushed and closed at the end of this statement, before a tool
    // opens it.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // xmllint's answer and output for one file.
  int Lint(const fs::path& file, const std::string& options, std::string* out = nullptr) {
    fs::path result = file.string() + ".out";
    // The error stream is joined to the output after the output has gone to the file, so both land
    // there; the other order would leave errors on the terminal. With --nonet, xmllint fetches
    // nothing from the network.
    std::string cmd = "xmllint --nonet " + options + " '" + file.string() + "' >'" + result.string() + "' 2>&1";
    int rc = system(cmd.c_str());
    // With --c14n the text read here is the canonical document; with --noout it is just the
    // messages. A null out skips the reading, and the status is returned either way.
    if (out) {
      std::ifstream in(result, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      *out = s.str();
    }
    return rc;
  }
  fs::path dir_;
};

// Every text-taking operation with every hostile text stays well-formed in
// all three encodings.
TEST_F(DocumentTest, HostileTextsStayWellFormed) {
  // Single characters test plain escaping. "--" and a hyphen at the end are not allowed in an XML
  // comment, and "]]>" would end a CDATA section early. The euro sign has no place in iso-8859-1,
  // the four-byte character needs two units in UTF-16, and the last text mixes the markup cases.
  const std::string texts[] = {"<",
                               ">",
                               "&",
                               "\"",
                               "'",
                               "--",
                               "]]>",
                               "ends-",
                               "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC",
                               "\xF0\x9F\x98\x80",
                               "a<b&c>\"d'--]]>-"};
  for (int32_t encoding = 1; encoding <= 3; ++encoding) {
    int n = 0;
    for (const std::string& t : texts) {
      SCOPED_TRACE("encoding " + std::to_string(encoding) + " text " + t);
      SVGWriter& w = NewWriter(encoding);
      XPString text(t.c_str(), int32_t(t.size()));
      w.WriteXMLHeader();
      // The xlink and a prefixes must be declared on the root because the records below write
      // prefixed attributes; xmllint would otherwise report namespace errors.
      w.WriteLine(
          "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
          " xmlns:a=\"http://example.org/ns/a\">",
          -1);
      // The root is written as a plain line, which does not move the depth, so the test sets it by
      // hand here and puts it back to 0 before the closing line.
      w.SetDepth(1);
      w.Comment(text);
      w.WriteCData(text);
      w.BeginElementWithAttributes("g", {{XPString("id"), text}});
      XPString value, latin, name, content;
      w.EscapeAttributeValue(text, &value, 0xFF);
      w.EncodeLatin1Text(text, &latin, 0xFF);
      w.EscapeText(text.CStr(), int32_t(text.Length()), &content, nullptr, false);
      w.GetXMLNameFromString(text, &name);
      XPUString wide(text.CStr(), int32_t(text.Length()));
      XPString units;
      // The UTF-16 route runs only if the string was stored as units; otherwise the variable stays
      // empty and adds nothing to the line below.
      if (wide.GetKind() != XPUString::kUTF8) w.EscapeUnits(wide.UTF16(), wide.Count(), &units, nullptr, false);
      // Puts each result where its escaping matters: two inside double quotes, two as element
      // content. One bare quote, ampersand or angle bracket would make xmllint refuse the file.
      std::string line = "<text a=\"" + std::string(value.CStr()) + "\" b=\"" + latin.CStr() + "\">" + content.CStr() +
                         units.CStr() + "</text>";
      w.WriteLine(line.c_str(), -1);
      // A name made from any text is usable as an element name (the bytes
      // from 0xC0 up stand for themselves in iso-8859-1).
      if (encoding == 1 && !name.Empty()) {
        // The n_ prefix provides a legal first character, so a name that begins with a hyphen or a
        // digit can be tested too.
        std::string el = std::string("<n_") + name.CStr() + "/>";
        w.WriteLine(el.c_str(), -1);
      }
      // The element record's pieces and the paint servers' ids.
      SVGElementAttributes record;
      record.id = t;
      record.href = t;
      record.data_type = t;
      record.event_scripts[3] = t;
      // The text also serves as an attribute name, and as the inside of something that already
      // looks like an entity.
      record.extra_attributes = {{t, t}, {"v", "&amp;" + t + ";"}};
      w.WriteElement(XPString("use"), &record, true, false);
      // The same record is written a second time, now with data. The pointer refers to the loop's
      // text, which outlives the record.
      record.data = t.data();
      record.data_length = int32_t(t.size());
      w.WriteElement(XPString("image"), &record, true, false);
      // The gradient, its stops and the records share the same id. That does not disturb this
      // test, since xmllint checks here for well-formed markup and not for unique ids.
      auto* g = new svgLinearGradient(t, 0, SVGMatrix(), 0, 0, 1, 1, 0);
      g->stops.push_back(std::make_unique<svgGradientStop>(t, 0.0f, svgColor(), 1.0f));
      g->midpoint_stops.push_back(std::make_unique<svgGradientStop>(t, 0.5f, svgColor(), 1.0f));
      svgColor linear;
      linear.kind = svgColor::kGradient;
      linear.SetPaint(g);
      svgColor radial;
      radial.kind = svgColor::kGradient;
      radial.SetPaint(new svgRadialGradient(t + "r", 0, SVGMatrix(), 1, 1, 1, 0, 0, 0));
      svgColor solid;
      solid.kind = svgColor::kSolid;
      solid.SetPaint(new svgSolidColor(t, svgColor(), 1.0f));
      XPString id;
      w.WriteGradient(linear, &id);
      w.WriteGradient(radial, &id);
      w.WriteSolidColor(solid, &id);
      w.EndElement(true);
      w.SetDepth(0);
      w.WriteLine("</svg>", -1);
      // The counter restarts for each encoding, so the name carries both numbers and no file
      // overwrites another.
      fs::path file = Save(Take(), "hostile-" + std::to_string(encoding) + "-" + std::to_string(n++) + ".svg");
      std::string errors;
      EXPECT_EQ(Lint(file, "--noout", &errors), 0) << errors;
    }
  }
}

// One document written in the three encodings canonicalises to the same
// bytes.
TEST_F(DocumentTest, SameCanonicalFormInEveryEncoding) {
  std::string canonical[3];
  for (int32_t encoding = 1; encoding <= 3; ++encoding) {
    SVGWriter& w = NewWriter(encoding);
    w.WriteXMLHeader();
    w.WriteLine("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">", -1);
    w.SetDepth(1);
    w.Comment(XPString("draw -- then ]]> stop-"));
    w.WriteCData(XPString("if (a<b && c]]>d) {}"));
    w.BeginElementWithAttributes("g", {{XPString("id"), XPString("caf\xC3\xA9 \"1\" & <2>")}});
    w.Translate(2, 3);
    w.SetExtraAttribute(XPString("fill=\"#FF0000\""));
    w.BeginElement(XPString("g"), nullptr, true, false);
    w.WriteElement(XPString("rect"), nullptr, true, false);
    w.BeginElement(XPString("text"), nullptr, false, false);
    XPString content;
    // The five bytes are x, <, y, & and E9. The last is a single byte, unlike the C3 A9 pair in
    // the id above; the canonical forms agree only if every encoding writes it as the same
    // character.
    w.EscapeText("x<y&\xE9", 5, &content, nullptr, false);
    // The content goes through "%s" because text used as the format itself would have its percent
    // signs interpreted.
    w.WriteFormatted("%s", content.CStr());
    w.EndElement(false);
    w.OutputNewLine();
    w.EndElement(true);
    w.EndElement(true);
    w.SetDepth(0);
    w.WriteLine("</svg>", -1);
    fs::path file = Save(Take(), "doc-" + std::to_string(encoding) + ".svg");
    std::string errors;
    ASSERT_EQ(Lint(file, "--noout", &errors), 0) << errors;
    // Canonical XML is always UTF-8, with attributes sorted, quotes made uniform and CDATA
    // sections turned into text. What is left to differ between the three files is their real
    // content.
    ASSERT_EQ(Lint(file, "--noent --c14n", &canonical[encoding - 1]), 0);
  }
  EXPECT_EQ(canonical[0], canonical[1]);
  EXPECT_EQ(canonical[1], canonical[2]);
  // Canonical attribute values escape quotes but leave ">" as it is, while element text writes it
  // as &gt;. In the comment, "--" is split by a space and the closing hyphen is kept apart from
  // the end mark.
  EXPECT_NE(canonical[1].find("caf\xC3\xA9 &quot;1&quot; &amp; &lt;2>"), std::string::npos) << canonical[1];
  EXPECT_NE(canonical[1].find("if (a&lt;b &amp;&amp; c]]&gt;d) {}"), std::string::npos);
  EXPECT_NE(canonical[1].find("<!-- draw - - then ]]&gt; stop- -->"), std::string::npos);
}

// The writer's elements render exactly like a hand-written document of the
// same picture, in every encoding.
TEST_F(DocumentTest, RendersLikeTheReference) {
  if (system("rsvg-convert --version >/dev/null 2>&1") != 0 || system("compare -version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "rsvg-convert or compare missing";
  // The pictures must match although the markup differs: translate(0 20) scale(2) here and
  // matrix(2 0 0 2 0 20) from the writer both send the corner (5, 5) to (10, 30).
  const std::string reference =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\">"
      "<rect width=\"40\" height=\"40\" fill=\"#FFFFFF\"/>"
      "<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#00FF00\"/>"
      "<rect width=\"10\" height=\"10\" fill=\"#0000FF\" transform=\"translate(20 20)\"/>"
      "<g fill=\"#FF0000\" transform=\"translate(0 20) scale(2)\"><rect width=\"5\" height=\"5\"/></g>"
      "</svg>";
  fs::path refSvg = Save(reference, "reference.svg");
  fs::path refPng = dir_ / "reference.png";
  ASSERT_EQ(system(("rsvg-convert -o '" + refPng.string() + "' '" + refSvg.string() + "'").c_str()), 0);
  for (int32_t encoding = 1; encoding <= 3; ++encoding) {
    SCOPED_TRACE(encoding);
    SVGWriter& w = NewWriter(encoding);
    w.WriteXMLHeader();
    w.WriteLine("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\">", -1);
    w.SetDepth(1);
    w.Comment(XPString("background -- then ]]> shapes"));
    w.BeginElement(XPString("desc"), nullptr, true, false);
    w.WriteCData(XPString("a]]>b"));
    w.EndElement(true);
    // Extra attributes go on the next element and are used up by it, so they are set anew before
    // each one.
    w.SetExtraAttribute(XPString("width=\"40\" height=\"40\" fill=\"#FFFFFF\""));
    w.WriteElement(XPString("rect"), nullptr, true, false);
    w.SetExtraAttribute(XPString("x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#00FF00\""));
    w.WriteElement(XPString("rect"), nullptr, true, false);
    w.Translate(20, 20);
    w.SetExtraAttribute(XPString("width=\"10\" height=\"10\" fill=\"#0000FF\""));
    w.WriteElement(XPString("rect"), nullptr, true, false);
    w.GetTopStackState();
    // The earlier translation belonged to the blue rectangle alone. Were it still in force, the
    // group's matrix would read 2 0 0 2 20 40, not the 2 0 0 2 0 20 searched for below.
    w.Concat(SVGMatrix{2, 0, 0, 2, 0, 20});
    w.SetExtraAttribute(XPString("fill=\"#FF0000\""));
    w.BeginElement(XPString("g"), nullptr, true, false);
    w.SetExtraAttribute(XPString("width=\"5\" height=\"5\""));
    w.WriteElement(XPString("rect"), nullptr, true, false);
    w.EndElement(true);
    w.SetDepth(0);
    w.WriteLine("</svg>", -1);
    fs::path svg = Save(Take(), "drawn-" + std::to_string(encoding) + ".svg");
    fs::path png = dir_ / ("drawn-" + std::to_string(encoding) + ".png");
    ASSERT_EQ(system(("rsvg-convert -o '" + png.string() + "' '" + svg.string() + "'").c_str()), 0);
    fs::path metric = dir_ / "metric.txt";
    // AE counts the pixels that differ. compare prints the count on its error stream, hence the
    // 2>, and null: discards the difference picture. The exit status is not used; if the tool
    // prints nothing, the string stays empty and the check against "0" fails.
    system(("compare -metric AE '" + png.string() + "' '" + refPng.string() + "' null: 2>'" + metric.string() + "'")
               .c_str());
    std::ifstream in(metric);
    std::string ae;
    in >> ae;
    EXPECT_EQ(ae, "0");
    if (encoding == 2) {
      std::ifstream drawn(svg, std::ios::binary);
      std::stringstream text;
      text << drawn.rdbuf();
      EXPECT_NE(text.str().find("<g  fill=\"#FF0000\" transform=\"matrix(2 0 0 2 0 20)\">"), std::string::npos)
          << text.str();
    }
  }
}

// Paint servers, every piece of the element record and an embedded image:
// well-formed and canonically equal in every encoding, and rendered like a
// hand-written document of the same picture.
TEST_F(DocumentTest, PaintServersRecordsAndImages) {
  // Without the tools the test is not skipped: it still checks that the files are well-formed and
  // canonically equal, and leaves out only the pictures.
  bool render =
      system("rsvg-convert --version >/dev/null 2>&1") == 0 && system("compare -version >/dev/null 2>&1") == 0;
  std::string png;
  if (render) {
    fs::path pngFile = dir_ / "blue.png";
    fs::path blue = Save(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
        "<rect width=\"10\" height=\"10\" fill=\"#0000FF\"/></svg>",
        "blue.svg");
    ASSERT_EQ(system(("rsvg-convert -o '" + pngFile.string() + "' '" + blue.string() + "'").c_str()), 0);
    std::ifstream in(pngFile, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    png = bytes.str();
  } else {
    png = "\x89PNG\r\n\x1a\n";  // still a data link, never rendered
  }
  // Used for the drawn document and for the reference, so both have the same size and namespaces.
  const std::string root =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
      " xmlns:a=\"http://example.org/ns/a\" width=\"40\" height=\"40\">";
  // Writes the paint servers between the defs lines. "lg" and "rg" are used by the rectangles
  // below; the others serve to test their ids.
  auto gradients = [](SVGWriter& w) {
    auto* lg = new svgLinearGradient("lg", 2, SVGMatrix(), 0, 0, 1, 0, 0);
    lg->stops.push_back(std::make_unique<svgGradientStop>("s<\"&'>", 0.0f, svgColor(1.0f, 0.0f, 0.0f), 1.0f));
    lg->stops.push_back(std::make_unique<svgGradientStop>(1.0f, svgColor(0.0f, 0.0f, 1.0f), 0.5f));
    // The reference gradient has only the two end stops, so a midpoint stop that altered the
    // colours would show up in the pixel count.
    lg->midpoint_stops.push_back(std::make_unique<svgGradientStop>(0.5f, svgColor(), 1.0f));
    svgColor linear;
    linear.kind = svgColor::kGradient;
    linear.SetPaint(lg);
    auto* rg = new svgRadialGradient("rg", 2, SVGMatrix(), 0.5f, 0.5f, 0.5f, 0.25f, 0.5f, 0);
    rg->stops.push_back(std::make_unique<svgGradientStop>(0.0f, svgColor(1.0f, 1.0f, 0.0f), 1.0f));
    // A green of 0.5 is 127.5 of 255, which the reference spells as 128, or #008000.
    rg->stops.push_back(std::make_unique<svgGradientStop>(1.0f, svgColor(0.0f, 0.5f, 0.0f), 1.0f));
    svgColor radial;
    radial.kind = svgColor::kGradient;
    radial.SetPaint(rg);
    svgColor solid;
    solid.kind = svgColor::kSolid;
    solid.SetPaint(new svgSolidColor("solid \"1\" <&>", svgColor(0.0f, 1.0f, 0.0f), 0.5f));
    XPString id;
    EXPECT_EQ(w.WriteGradient(linear, &id), kSVGNoError);
    EXPECT_EQ(w.WriteGradient(radial, &id), kSVGNoError);
    EXPECT_EQ(w.WriteSolidColor(solid, &id), kSVGNoError);
    // Unused, with an id that would break the markup unescaped.
    auto* odd = new svgLinearGradient("o\"<&'>\xC3\xA9", 0, SVGMatrix(), 0, 0, 1, 1, 0);
    svgColor other;
    other.kind = svgColor::kGradient;
    other.SetPaint(odd);
    EXPECT_EQ(w.WriteGradient(other, &id), kSVGNoError);
  };
  std::string canonical[3];
  for (int32_t encoding = 1; encoding <= 3; ++encoding) {
    SCOPED_TRACE(encoding);
    SVGWriter& w = NewWriter(encoding);
    w.WriteXMLHeader();
    w.WriteLine(root.c_str(), -1);
    w.SetDepth(1);
    w.Comment(XPString("paints -- ]]> -"));
    w.WriteLine("<defs>", -1);
    gradients(w);
    w.WriteLine("</defs>", -1);
    w.WriteElement(XPString("rect"), nullptr, true, false);  // nothing to draw: no size
    // Values that try to end their attribute: the data-x text carries a quote followed by an
    // onload of its own. None of this may change the picture, since the reference has only the
    // plain shapes.
    SVGElementAttributes everything;
    everything.id = "g\"<&'1";
    everything.href = "#lg";
    everything.event_scripts[7] = "f('a', \"b\") && c < d";
    everything.extra_attributes = {{"data-x", "&\" onload=\"x\";"}, {"bad name\"", "&amp;"}};
    everything.pause = 0;
    everything.timeline = 0;
    w.BeginElement(XPString("g"), &everything, true, false);
    w.WriteCData(XPString("x]]>y--"));
    SVGElementAttributes filled;
    filled.extra_attributes = {{"width", "40"}, {"height", "40"}, {"fill", "#FFFFFF"}};
    w.WriteElement(XPString("rect"), &filled, true, false);
    filled.extra_attributes = {{"width", "20"}, {"height", "20"}, {"fill", "url(#lg)"}};
    w.WriteElement(XPString("rect"), &filled, true, false);
    // Moves just the next rectangle, which the reference places with y="20" instead. The image
    // after the group is positioned by its own attributes.
    w.Translate(0, 20);
    filled.extra_attributes = {{"width", "20"}, {"height", "20"}, {"fill", "url(#rg)"}};
    w.WriteElement(XPString("rect"), &filled, true, false);
    w.EndElement(true);
    SVGElementAttributes image;
    image.data = png.data();
    image.data_length = int32_t(png.size());
    image.data_type = "image/png";
    image.extra_attributes = {{"x", "20"}, {"y", "20"}, {"width", "10"}, {"height", "10"}};
    w.WriteElement(XPString("image"), &image, true, false);
    w.SetDepth(0);
    w.WriteLine("</svg>", -1);
    fs::path svg = Save(Take(), "paints-" + std::to_string(encoding) + ".svg");
    std::string errors;
    ASSERT_EQ(Lint(svg, "--noout", &errors), 0) << errors;
    ASSERT_EQ(Lint(svg, "--noent --c14n", &canonical[encoding - 1]), 0);
    if (!render) continue;
    fs::path drawn = dir_ / ("paints-" + std::to_string(encoding) + ".png");
    ASSERT_EQ(system(("rsvg-convert -o '" + drawn.string() + "' '" + svg.string() + "'").c_str()), 0);
    const std::string reference =
        root +
        "<defs><linearGradient id=\"lg\" gradientUnits=\"objectBoundingBox\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\">"
        "<stop offset=\"0\" stop-color=\"#FF0000\"/><stop offset=\"1\" stop-color=\"#0000FF\" stop-opacity=\"0.5\"/>"
        "</linearGradient><radialGradient id=\"rg\" cx=\"0.5\" cy=\"0.5\" r=\"0.5\" fx=\"0.25\" fy=\"0.5\">"
        "<stop offset=\"0\" stop-color=\"#FFFF00\"/><stop offset=\"1\" stop-color=\"#008000\"/></radialGradient></defs>"
        "<rect width=\"40\" height=\"40\" fill=\"#FFFFFF\"/><rect width=\"20\" height=\"20\" fill=\"url(#lg)\"/>"
        "<rect y=\"20\" width=\"20\" height=\"20\" fill=\"url(#rg)\"/>"
        "<rect x=\"20\" y=\"20\" width=\"10\" height=\"10\" fill=\"#0000FF\"/></svg>";
    fs::path refSvg = Save(reference, "paints-reference.svg");
    fs::path refPng = dir_ / "paints-reference.png";
    ASSERT_EQ(system(("rsvg-convert -o '" + refPng.string() + "' '" + refSvg.string() + "'").c_str()), 0);
    fs::path metric = dir_ / "paints-metric.txt";
    system(("compare -metric AE '" + drawn.string() + "' '" + refPng.string() + "' null: 2>'" + metric.string() + "'")
               .c_str());
    std::ifstream in(metric);
    std::string ae;
    in >> ae;
    EXPECT_EQ(ae, "0");
  }
  EXPECT_EQ(canonical[0], canonical[1]);
  EXPECT_EQ(canonical[1], canonical[2]);
  // The value stays inside its one attribute: each quote became &quot;, so onload is part of the
  // text and not an attribute.
  EXPECT_NE(canonical[1].find("data-x=\"&amp;&quot; onload=&quot;x&quot;;\""), std::string::npos) << canonical[1];
  EXPECT_NE(canonical[1].find("id=\"o&quot;&lt;&amp;'>\xC3\xA9\""), std::string::npos) << canonical[1];
}

}  // namespace

// The root element, its document type, and the structure elements; the
// root cases as golden documents in the three encodings.
#include "golden_support.h"
#include "writer_test_support.h"

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The baseline the tests in this file vary. It sets viewer_extensions to 0 because the default, 2,
// puts xmlns:a on the root and changes which document type is written. All four size units are 0,
// so they follow the document's default unit.
SVGDocumentSettings Document100x50() {
  SVGDocumentSettings d;
  d.width = 100;
  d.height = 50;
  d.size_units = {0, 0, 0, 0};
  d.view_box[2] = 100;
  d.view_box[3] = 50;
  d.xml_space = 0;
  d.viewer_extensions = 0;
  return d;
}

// The part of a document after its document type: from "<svg" on.
std::string FromRoot(const std::string& doc) { return doc.substr(doc.find("<svg")); }

}  // namespace

// Each row alters a fresh copy of the baseline, and only the text from "<svg" on is compared, so
// the document type plays no part here.
TEST_F(WriterTest, RootStartTagEdgeCases) {
  struct Case {
    const char* what;
    void (*change)(SVGDocumentSettings&);
    const char* root;
  } cases[] = {
      {"plain", [](SVGDocumentSettings&) {},
       "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" x=\"0px\" y=\"0px\""
       " width=\"100px\" height=\"50px\"\r\n\t viewBox=\"0 0 100 50\">\r\n"},
      {"aspect and zoom",
       [](SVGDocumentSettings& d) {
         // Alignment 5 with meet off gives "xMidYMid slice".
         d.aspect_align = 5;
         d.aspect_meet = false;
         d.zoom_and_pan = false;
         d.xml_space = 1;
         // A unit of -1 drops its attribute: x is missing from the expected tag while y, width and
         // height stay.
         d.size_units[0] = -1;
         d.overflow = 1;
       },
       "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" y=\"0px\""
       " width=\"100px\" height=\"50px\"\r\n\t viewBox=\"0 0 100 50\" zoomAndPan=\"disable\""
       " preserveAspectRatio=\"xMidYMid slice\" style=\"overflow:visible;\" xml:space=\"preserve\">\r\n"},
      {"units from the default",
       [](SVGDocumentSettings& d) {
         // Only x gets unit 3 (cm); the other three are 0 and take default_unit, so 8 turns them
         // into ex, as in width="100ex".
         d.size_units = {3};
         d.default_unit = 8;
         // A negative view box width leaves out the whole viewBox attribute, together with the
         // line break and tab before it.
         d.view_box[2] = -1;
       },
       "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" x=\"0cm\""
       " y=\"0ex\" width=\"100ex\" height=\"50ex\">\r\n"},
  };
  for (const Case& c : cases) {
    SVGWriter& w = NewWriter();
    SVGDocumentSettings d = Document100x50();
    c.change(d);
    EXPECT_EQ(w.BeginSVG(d, nullptr, nullptr), 0);
    EXPECT_EQ(FromRoot(Take()), c.root) << c.what;
    // BeginSVG pushes one entry and EndSVG pops it. Take empties the buffer, so the second call
    // returns the end tag alone.
    EXPECT_EQ(w.StackSize(), 2u);
    w.EndSVG();
    EXPECT_EQ(Take(), "</svg>\r\n");
    EXPECT_EQ(w.StackSize(), 1u);  // the constructor's entry only
  }
  // Class and style both: class first.
  SVGStyleArray array;
  // This text equals what a path style with fill_on false produces, which is how the current style
  // below resolves to class st0 instead of being spelled out.
  array.AddStyle(XPString("fill:none;"));
  SVGWriter& w = NewWriter();
  SVGWriterOptions o;
  o.style_placement = 3;
  w.SetOptions(o);
  w.SetStyleArray(&array);
  svgPathStyle s;
  s.fill_on = false;
  w.SetPathStyle(s);
  SVGDocumentSettings d = Document100x50();
  // The background is not part of the class, so it goes to the style attribute, with its four
  // numbers taken from the view box.
  d.new_background = true;
  XPString style;
  EXPECT_TRUE(w.PrepareSVGStyle(d, &style));
  EXPECT_EQ(style, " class=\"st0\" style=\"enable-background:new 0 0 100 50;\"");
  SVGWriter& bare = NewWriter();
  XPString none;
  EXPECT_FALSE(bare.PrepareSVGStyle(Document100x50(), &none));
  EXPECT_EQ(none, "");
  // Alignments 0 and 10 give no attribute, even with meet off. Alignment 9 with meet on gives just
  // the alignment, since meet is SVG's default and is not spelled out.
  EXPECT_EQ(bare.PrepareAspectRatio(0, false), "");
  EXPECT_EQ(bare.PrepareAspectRatio(10, false), "");
  EXPECT_EQ(bare.PrepareAspectRatio(9, true), " preserveAspectRatio=\"xMaxYMax\"");
}

TEST_F(WriterTest, DocumentTypeAndItsInternalSubset) {
  // Empty profile texts and nothing to declare: no document type.
  const int32_t keys[] = {1, 2, 4};
  // The texts run parallel to the keys, and the last argument is their common length.
  const char* texts[] = {"", "", ""};
  SVGWriter& w = NewWriter();
  w.SetProfileIdentifier(keys, texts, 3);
  // A profile that names none resolves to SVG 1.1: its identifiers.
  EXPECT_EQ(w.GetPublicIdentifier(), "-//W3C//DTD SVG 1.1//EN");

  // In the expected text, keys 1 and 2 supply the public and system identifiers of the document
  // type, while 8 and 16 become version and baseProfile on the root.
  const int32_t ownKeys[] = {1, 2, 8, 16};
  const char* own[] = {"-//Own//EN", "own.dtd", "1.1", "tiny"};
  SVGStyleArray array;
  // The & and % are here because both are special inside an entity value: & begins a reference and
  // % a parameter entity reference. They must come out as &amp; and &#37;, while # passes through.
  array.AddStyle(XPString("fill:url(#a&b%c);"));
  SVGWriter& w2 = NewWriter();
  w2.SetProfileIdentifier(ownKeys, own, 4);
  SVGWriterOptions o;
  o.style_placement = 2;
  w2.SetOptions(o);
  SVGDocumentSettings d = Document100x50();
  d.viewer_extensions = 1;
  // An extra attribute of the document settings becomes an entity declaration in the internal
  // subset, with its markup escaped.
  d.extra_attributes = {{"e1", "v<1>"}};
  w2.BeginSVG(d, nullptr, &array);
  const std::string doc = Take();
  EXPECT_EQ(doc.substr(0, doc.find("<svg")),
            "<!DOCTYPE svg PUBLIC \"-//Own//EN\" \"own.dtd\" [\r\n"
            "\t<!ENTITY ns_flows \"http://ns.tollan.example/Flows/1.0/\">\r\n"
            "\t<!ENTITY e1 \"v&lt;1&gt;\">\r\n"
            "\t<!ENTITY st0 \"fill:url(#a&amp;b&#37;c);\">\r\n"
            "]>\r\n");
  EXPECT_NE(doc.find("<svg version=\"1.1\" baseProfile=\"tiny\"\r\n\t xmlns=\"http://www.w3.org/2000/svg\""),
            std::string::npos)
      << doc;
  // Extensions are on here, yet the document type above still carries its identifiers, because the
  // profile supplied them. Compare the writers without a profile at the end of this test.
  EXPECT_NE(doc.find(" xmlns:a=\"http://ns.tollan.example/TollanSVGViewerExtensions/3.0/\""), std::string::npos);
  // Placement 2 with an empty array, no entities, no extensions: no subset.
  const int32_t sysKey[] = {2};
  const char* sys[] = {"s.dtd"};
  SVGWriter& w3 = NewWriter();
  // Just the system identifier is given, so the public one falls back to SVG 1.1 while "s.dtd" is
  // kept.
  w3.SetProfileIdentifier(sysKey, sys, 1);
  w3.SetOptions(o);
  SVGStyleArray empty;
  w3.BeginSVG(Document100x50(), nullptr, &empty);
  const std::string plain = Take();
  EXPECT_EQ(plain.substr(0, plain.find("<svg")), "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"s.dtd\">\r\n");
  // The default settings' viewer extensions put xmlns:a on the root, which
  // no SVG document type declares: such a document names none of them.
  for (int32_t extensions : {1, 2}) {
    SVGWriter& w4 = NewWriter();
    SVGDocumentSettings withExtensions = Document100x50();
    withExtensions.viewer_extensions = extensions;
    w4.BeginSVG(withExtensions, nullptr, nullptr);
    const std::string named = Take();
    EXPECT_EQ(named.substr(0, named.find("<svg")),
              "<!DOCTYPE svg [\r\n"
              "\t<!ENTITY ns_flows \"http://ns.tollan.example/Flows/1.0/\">\r\n"
              "]>\r\n");
    EXPECT_NE(named.find(" xmlns:a="), std::string::npos);
  }
  EXPECT_EQ(SVGDocumentSettings().viewer_extensions, 2);
}

// Nests the structure elements to check indentation, one tab for each open element, and the
// escaping of attributes against that of text.
TEST_F(WriterTest, StructureElements) {
  SVGWriter& w = NewWriter();
  SVGElementAttributes a;
  a.id = "g1";
  w.BeginGroup(&a);
  w.BeginSwitch(nullptr);
  // The empty string still yields requiredExtensions="", so an empty value is distinct from a
  // left-out attribute.
  w.BeginForeignObject(1, 2, 3, 4, nullptr, XPString(""), nullptr);
  w.EndForeignObject();
  w.EndSwitch();
  w.StartDefs();
  w.EndDefs();
  w.StartA({{"xlink:href", "http://e.example/?a=1&b=\"2\""}}, nullptr);
  // In element text the quotes stay as they are, whereas in the href above a double quote must
  // become &quot; or it would end the value.
  w.WriteTitle({}, nullptr, XPString("T <&> \"'"));
  w.EndA();
  w.EndGroup();
  EXPECT_EQ(Take(),
            "<g id=\"g1\">\r\n"
            "\t<switch>\r\n"
            "\t\t<foreignObject requiredExtensions=\"\" x=\"1\" y=\"2\" width=\"3\" height=\"4\">\r\n"
            "\t\t</foreignObject>\r\n"
            "\t</switch>\r\n"
            "\t<defs>\r\n"
            "\t</defs>\r\n"
            "\t<a xlink:href=\"http://e.example/?a=1&amp;b=&quot;2&quot;\">\r\n"
            "\t\t<title>\r\n"
            "\t\t\tT &lt;&amp;&gt; \"'\r\n"
            "\t\t</title>\r\n"
            "\t</a>\r\n"
            "</g>\r\n");
  EXPECT_EQ(w.StackSize(), 1u);
}

// The root document in three encodings: golden bytes, well-formed, valid
// against the SVG 1.1 document type offline, one canonical form.
TEST_F(WriterTest, RootDocumentGoldenInThreeEncodings) {
  std::string canonical[3];
  // The process id keeps test runs going on at the same time from sharing, and deleting, each
  // other's directory.
  const fs::path dir = fs::temp_directory_path() / ("svgwriter-root-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (int32_t encoding = 1; encoding <= 3; ++encoding) {
    SVGWriter& w = NewWriter(encoding);
    const int32_t keys[] = {8};
    const char* texts[] = {"1.1"};
    w.SetProfileIdentifier(keys, texts, 1);
    SVGElementAttributes a;
    a.name = "Tester 1.0";  // the generator comment
    SVGDocumentSettings d = Document100x50();
    d.aspect_align = 5;
    w.WriteXMLHeader();
    w.BeginSVG(d, &a, nullptr);
    w.BeginGroup(nullptr);
    // The input is UTF-8 whatever the output encoding. The accented letters make the three files
    // differ in bytes, and the markup characters exercise escaping.
    w.WriteTitle({}, nullptr, XPString("\xC3\xA9t\xC3\xA9 & <hiver>"));
    w.EndGroup();
    w.EndSVG();
    const std::string doc = Take();
    // The empty first name lets the encoding number, 1 to 3, serve as the index.
    const char* names[] = {"", "root-latin1.svg", "root-utf8.svg", "root-utf16.svg"};
    golden::Check(names[encoding], doc);
    // The golden comparison has already run, so a machine without xmllint skips just the XML
    // checks.
    if (!golden::HaveXmllint()) continue;
    const fs::path file = dir / names[encoding];
    // Binary mode keeps the \r\n and the UTF-16 bytes unaltered. The temporary stream closes at
    // the end of this statement, so the file is complete before Lint reads it.
    std::ofstream(file, std::ios::binary) << doc;
    std::string log;
    EXPECT_EQ(golden::Lint(file, "--noout", &log), 0) << log;
    // Validation needs a local copy of the document types, so it runs only where that directory
    // exists.
    if (std::system("test -d /usr/share/xml/w3c-sgml-lib") == 0) {
      EXPECT_EQ(golden::Lint(file, "--noout --valid", &log), 0) << log;
    }
    // Canonical XML is UTF-8 by definition, so the encoding difference disappears and the three
    // results can be compared directly.
    golden::Lint(file, "--noent --c14n", &canonical[encoding - 1], true);
  }
  fs::remove_all(dir);
  if (golden::HaveXmllint()) {
    EXPECT_EQ(canonical[0], canonical[1]);
    EXPECT_EQ(canonical[1], canonical[2]);
  }
}

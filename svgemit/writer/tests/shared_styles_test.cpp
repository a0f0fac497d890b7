// Where element style text goes: a style attribute, entity references,
// classes or presentation attributes; client text escaped in each place.
#include "writer_test_support.h"

namespace {

SVGWriterOptions Placement(int32_t placement, int32_t encoding = 2) {
  SVGWriterOptions o;
  o.style_placement = placement;
  o.encoding = encoding;
  return o;
}

svgPathStyle NoFill() {
  svgPathStyle s;
  s.fill_on = false;
  return s;
}

}  // namespace

TEST_F(WriterTest, StyleTextInEachPlacement) {
  SVGStyleArray array;
  array.AddStyle(XPString("fill:none;"));
  struct Case {
    int32_t placement;
    bool withArray;
    const char* shared;    // the text for the recorded style
    const char* unshared;  // a text the array lacks, with the shared one
  } cases[] = {
      {1, true, " style=\"fill:none;\"", " style=\"opacity:0.5;fill:none;\""},
      {2, true, " style=\"&st0;\"", " style=\"opacity:0.5;fill:none;\""},
      {3, true, " class=\"st0\"", " style=\"opacity:0.5;fill:none;\""},
      {4, true, " fill=\"none\"", " opacity=\"0.5\" fill=\"none\""},
      {2, false, " style=\"fill:none;\"", " style=\"opacity:0.5;fill:none;\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.placement);
    SVGWriter& w = NewWriter();
    w.SetOptions(Placement(c.placement));
    if (c.withArray) w.SetStyleArray(&array);
    w.SetPathStyle(NoFill());
    XPString out("<g");
    w.PrepareStyleString(&out, false);
    EXPECT_EQ(std::string(out.CStr()), std::string("<g") + c.shared);
    svgPathStyle s = NoFill();
    s.opacity = 0.5f;
    w.SetPathStyle(s);
    XPString second;
    w.PrepareStyleString(&second, false);
    EXPECT_EQ(second, c.unshared);
  }
  // Placement 2: the reference of the shared text first, then a literal one.
  SVGStyleArray texts;
  texts.AddStyle(XPString("fill:none;"));
  SVGWriter& w = NewWriter();
  w.SetOptions(Placement(2));
  w.SetStyleArray(&texts);
  w.SetPathStyle(NoFill());
  SVGTextStyle t;
  t.font_size = 9;
  w.SetTextStyle(t);
  XPString out;
  w.PrepareStyleString(&out, true);
  EXPECT_EQ(out, " style=\"&st0; font-size:9;\"");
  // Placement 4 of nothing: nothing.
  SVGWriter& w4 = NewWriter();
  w4.SetOptions(Placement(4));
  XPString empty;
  w4.PrepareStyleString(&empty, true);
  EXPECT_EQ(empty, "");
}

TEST_F(WriterTest, PresentationAttributesFromDeclarations) {
  SVGWriter& w = NewWriter();
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {" style=\"fill:red;stroke:none;\"", " fill=\"red\" stroke=\"none\""},
      {" style=\"tollan-knockout:true;\"", "  a:tollan-knockout=\"true\""},
      {" style=\"fill:red\"", " fill=\"red\""},  // the last value ends at the quote
      {"no quote", "no quote"},
      {"", ""},
  };
  for (const Case& c : cases) {
    XPString t(c.in);
    w.ConvertStyleToAttributes(&t);
    EXPECT_EQ(t, c.out) << c.in;
  }
}

// A family with markup stays inside its attribute, its entity and its
// class (the array keeps the unescaped text).
TEST_F(WriterTest, StyleTextIsEscapedWhereItIsPlaced) {
  // Client texts of the text and path styles (families need the font
  // engine and are checked with it).
  SVGTextStyle t;
  t.line_height = "Ben & \"Jerry\" <%>]]>";
  svgPathStyle p;
  p.filter = "f&<";
  for (int32_t encoding = 1; encoding <= 3; encoding += 1) {
    for (int32_t placement : {1, 2, 3, 4}) {
      SCOPED_TRACE(std::to_string(encoding) + "/" + std::to_string(placement));
      SVGWriter& w = NewWriter();
      w.SetOptions(Placement(placement, encoding));
      w.SetTextStyle(t);
      w.SetPathStyle(p);
      XPString out;
      w.PrepareStyleString(&out, true);
      const std::string s(out.CStr());
      EXPECT_EQ(s.find_first_of("<>"), std::string::npos) << s;
      EXPECT_NE(s.find("Ben &amp; &quot;Jerry&quot; &lt;%&gt;]]&gt;"), std::string::npos) << s;
      EXPECT_NE(s.find("#f&amp;&lt;"), std::string::npos) << s;
    }
  }
  // In the style sheet the CDATA end is split; the array's text stays.
  SVGStyleArray array;
  array.AddStyle(XPString("a]]>b"));
  SVGWriter& w = NewWriter();
  w.SetOptions(Placement(3));
  w.SetStyleArray(&array);
  w.WriteStyleSheet();
  EXPECT_EQ(Take(), "<style type=\"text/css\">\r\n<![CDATA[\r\n\t.st0{a]]]]><![CDATA[>b}\r\n]]>\r\n</style>\r\n");
  EXPECT_EQ(array.StyleAt(0), "a]]>b");
  // Other placements, or no texts: no sheet.
  SVGWriter& w1 = NewWriter();
  w1.SetStyleArray(&array);
  w1.WriteStyleSheet();
  SVGStyleArray none;
  SVGWriter& w3 = NewWriter();
  w3.SetOptions(Placement(3));
  w3.SetStyleArray(&none);
  w3.WriteStyleSheet();
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(w3.BeginStyle(), 0);
  EXPECT_EQ(w3.EndStyle(), 0);
  EXPECT_EQ(Take(), "");
}

// Generic elements take the element's style text when asked.
TEST_F(WriterTest, GenericElementsWithTheirStyle) {
  SVGWriter& w = NewWriter();
  svgPathStyle s;
  s.fill_on = false;
  w.SetPathStyle(s);
  w.WriteElement(XPString("rect"), nullptr, true, true);
  w.SetPathStyle(s);
  w.WriteElement(XPString("rect"), nullptr, true, false);
  w.SetPathStyle(s);
  w.BeginElement(XPString("g"), nullptr, true, true);
  w.EndElement(true);
  EXPECT_EQ(Take(), "<rect  style=\"fill:none;\"/>\r\n<rect/>\r\n<g  style=\"fill:none;\">\r\n</g>\r\n");
}

// The font-face elements and the Base64 lines of embedded fonts.
TEST_F(WriterTest, FontFaceElementsAndBase64Lines) {
  SVGWriter& w = NewWriter();
  SVGFontDescriptor d;
  d.fontStyle = 2;
  d.fontVariant = 1;
  d.fontWeight = 1;
  d.bbox[2] = 10;
  d.bboxUnits[2] = 1;
  d.unitsPerEm = 1000;
  d.vAlphabetic = 5;
  d.fontScript = 0;
  d.fontTechnology = 4;  // outside 0..3
  d.synthetic = 2;
  SVGElementAttributes a;
  a.id = "f&1";
  w.BeginFontFace(d, &a);
  w.WriteFontFaceSrc(XPString("a]]>b"), nullptr);
  w.WriteFontFaceUri(nullptr);
  w.WriteFontFaceName(static_cast<const XPString*>(nullptr), nullptr);
  const XPString format("cef");
  w.WriteFontFaceFormat(&format, nullptr);
  w.EndFontFace();
  EXPECT_EQ(Take(),
            "<font-face  id=\"f&amp;1\" style=\"font-style:italic;font-variant:small-caps;font-weight:bold;"
            "bbox:0,0,10%,0;units-per-em:1000;v-alphabetic:5;tollan-font-script:roman;"
            "tollan-font-synthetic:tollan-faux-italic;\">\r\n"
            // The end tags stand at the content's depth.
            "\t<font-face-src >\r\n\t\t<![CDATA[a]]]]><![CDATA[>b]]>\r\n\t\t</font-face-src>\r\n"
            "\t<font-face-uri />\r\n"
            "\t<font-face-name >\r\n\t\t</font-face-name>\r\n"
            "\t<font-face-format >\r\n\t\t<![CDATA[cef]]>\r\n\t\t</font-face-format>\r\n"
            "</font-face>\r\n");
  // 1,200 bytes: two full pieces of 570 end with a continuation, the last
  // piece does not.
  std::string bytes(1200, '\x5A');
  w.SetIndentationChar(0);
  w.SetNewLineChar(0);
  w.WriteBase64Lines(bytes.data(), bytes.size());
  const std::string text = Take();
  size_t continuations = 0;
  for (size_t at = text.find("\\\n"); at != std::string::npos; at = text.find("\\\n", at + 1)) ++continuations;
  EXPECT_EQ(continuations, 10u + 10u + 1u);  // 760 characters a piece, 80 in the last
  EXPECT_EQ(text.size(), 1600u + 2 * continuations);
  EXPECT_NE(text.substr(text.size() - 4), "\\\n");
}

/*
 * Checks the text an SVGWriter emits for elements, attributes, comments and CDATA, and the
 * escaping and name conversion beneath them. Each test gets a writer from NewWriter, calls it, and
 * compares the bytes that Take hands back. Take also empties the collected output, so each
 * comparison covers what was written since the one before. The argument of NewWriter picks the
 * encoding: under 1 characters beyond ASCII come out as numeric references, under 2 as UTF-8
 * bytes.
 */
#include "writer_test_support.h"

namespace {

// Start and end tags as lines and inline, with depth and name list.
TEST_F(WriterTest, BeginAndEndElements) {
  SVGWriter& w = NewWriter();
  w.BeginElement(XPString("g"), nullptr, true, false);
  EXPECT_EQ(Take(), "<g>\r\n");
  EXPECT_EQ(w.Depth(), 1);
  // One open element gives two stacked entries, so the stack has a base entry below those of the
  // elements.
  EXPECT_EQ(w.StackSize(), 2u);
  // The false third argument drops both the indent and the line end: at depth 1 the tag still
  // comes out without a tab.
  w.BeginElement(XPString("tspan"), nullptr, false, false);
  w.EndElement(false);
  EXPECT_EQ(Take(), "<tspan></tspan>");
  EXPECT_EQ(w.Depth(), 1);
  // A self-closed element leaves the depth alone; its one tab comes from the "g" that is still
  // open.
  w.WriteElement(XPString("rect"), nullptr, true, false);
  EXPECT_EQ(w.Depth(), 1);
  w.EndElement(true);
  EXPECT_EQ(Take(), "\t<rect/>\r\n</g>\r\n");
  EXPECT_EQ(w.Depth(), 0);
  EXPECT_EQ(w.OpenElementCount(), 0u);
  // With no open element only the state is restored.
  w.EndElement(true);
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(w.Depth(), 0);
}

// The pending transform goes on the first element only; the extra-attribute
// text only where it differs from the enclosing state.
TEST_F(WriterTest, WriterPiecesOfTheAttributeBlock) {
  SVGWriter& w = NewWriter();
  // A shift by (5, 0) is written as a full matrix: the identity part 1 0 0 1, then 5 and 0.
  w.Translate(5, 0);
  w.WriteElement(XPString("rect"), nullptr, true, false);
  w.WriteElement(XPString("rect"), nullptr, true, false);
  EXPECT_EQ(Take(), "<rect  transform=\"matrix(1 0 0 1 5 0)\"/>\r\n<rect/>\r\n");
  // The state lasts beyond one element, but the inner "rect" has the same text as the enclosing
  // "g" and so omits it.
  w.SetExtraAttribute(XPString("fill=\"red\""));
  w.BeginElement(XPString("g"), nullptr, true, false);
  w.WriteElement(XPString("rect"), nullptr, true, false);
  w.EndElement(true);
  EXPECT_EQ(Take(), "<g  fill=\"red\">\r\n\t<rect/>\r\n</g>\r\n");
}

// Pair values are escaped in every encoding.
TEST_F(WriterTest, BeginElementWithAttributesEscapesValues) {
  std::vector<std::pair<XPString, XPString>> pairs = {{XPString("id"), XPString("a<\"\xC3\xA9")}};
  NewWriter(1).BeginElementWithAttributes("g", pairs);
  EXPECT_EQ(Take(), "<g id=\"a&lt;&quot;&#xE9;\">\r\n");
  // NewWriter leaves the writer in the fixture's writer_, so its depth can still be read after the
  // chained call.
  EXPECT_EQ(writer_->Depth(), 1);
  NewWriter(2).BeginElementWithAttributes("g", pairs);
  EXPECT_EQ(Take(), "<g id=\"a&lt;&quot;\xC3\xA9\">\r\n");
}

// Comment text: escaped markup, hyphens kept apart, bytes that are not
// UTF-8 as characters, a UTF-8 text as its characters (encoded once).
TEST_F(WriterTest, Comments) {
  // A text that is not UTF-8 as a whole is taken byte by byte: C3 A9 E9 becomes three characters,
  // written C3 83, C2 A9 and C3 A9. XML forbids "--" in a comment, hence the blanks between
  // hyphens. The literals with "b" are split because a hex escape would take that letter as a
  // further digit.
  struct Case {
    int32_t encoding;
    std::string text, bytes;
  } cases[] = {
      {2, "a<b", "<!-- a&lt;b -->\r\n"},
      {1, "\xE9", "<!-- &#xE9; -->\r\n"},
      {2, "\xE9", "<!-- \xC3\xA9 -->\r\n"},
      {2, "a--b", "<!-- a- -b -->\r\n"},
      {2, "---", "<!-- - - - -->\r\n"},
      {2, "end-", "<!-- end- -->\r\n"},
      {2, "tab\tbell\x07", "<!-- tab\tbell  -->\r\n"},
      {2, "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80", "<!-- caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80 -->\r\n"},
      {1, "caf\xC3\xA9 \xF0\x9F\x98\x80", "<!-- caf&#xE9; &#x1F600; -->\r\n"},
      {2, "Generator: Caf\xC3\xA9\x07", "<!-- Generator: Caf\xC3\xA9  -->\r\n"},
      {2, "\xC3\xA9\xE9", "<!-- \xC3\x83\xC2\xA9\xC3\xA9 -->\r\n"},
      // U+FFFF and U+FFFE are no characters of XML: the replacement stands.
      {2,
       "a\xEF\xBF\xBF"
       "b\xEF\xBF\xBE",
       "<!-- a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD -->\r\n"},
      {1, "a\xEF\xBF\xBF", "<!-- a&#xFFFD; -->\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    NewWriter(c.encoding).Comment(XPString(c.text.c_str()));
    EXPECT_EQ(Take(), c.bytes);
  }
}

// CDATA carries any text unchanged, "]]>" included.
TEST_F(WriterTest, CData) {
  // "]]>" would end the section, so it is divided over two: "a]]>b" gives one section holding
  // "a]]" and a second holding ">b". An empty text still yields a section.
  struct Case {
    std::string text, bytes;
  } cases[] = {
      {"x<y", "<![CDATA[x<y]]>\r\n"},
      {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>\r\n"},
      {"]]>", "<![CDATA[]]]]><![CDATA[>]]>\r\n"},
      {"]]]>", "<![CDATA[]]]]]><![CDATA[>]]>\r\n"},
      {"", "<![CDATA[]]>\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    NewWriter().WriteCData(XPString(c.text.c_str(), int32_t(c.text.size())));
    EXPECT_EQ(Take(), c.bytes);
  }
}

// The escaping operations, per encoding.
TEST_F(WriterTest, EscapingOperations) {
  XPString out;
  // The mask decides on the apostrophe: 0xDF is 0xFF without the bit 0x20, and with that bit clear
  // the apostrophe stays as it is.
  EXPECT_TRUE(SVGWriter::EntityFor('\'', &out, 0xFF));
  EXPECT_STREQ(out.CStr(), "&apos;");
  EXPECT_FALSE(SVGWriter::EntityFor('\'', &out, 0xDF));
  EXPECT_FALSE(SVGWriter::EntityFor('a', &out, 0xFF));
  SVGWriter& latin = NewWriter(1);
  latin.EncodeLatin1Text(XPString("\xC3\xA9"), &out, 0xFF);
  EXPECT_STREQ(out.CStr(), "&#xE9;");
  latin.EncodeLatin1Text(XPString("\xF0\x9F\x98\x80<"), &out, 0xFF);
  EXPECT_STREQ(out.CStr(), "&#x1F600;&lt;");
  latin.EncodeLatin1Text(XPString("\xE2\x82"), &out, 0xFF);  // truncated
  EXPECT_STREQ(out.CStr(), "&#xFFFD;");
  latin.EscapeChar(0x20AC, &out);
  EXPECT_STREQ(out.CStr(), "&#x20AC;");
  latin.EscapeAttributeValue(XPString("it's"), &out, 0xDF);
  EXPECT_STREQ(out.CStr(), "it's");
  SVGWriter& utf8 = NewWriter(2);
  utf8.EscapeChar(0x20AC, &out);
  EXPECT_STREQ(out.CStr(), "\xE2\x82\xAC");
  utf8.EscapeAttributeValue(XPString("<\"&'>\xC3\xA9"), &out, 0xFF);
  EXPECT_STREQ(out.CStr(), "&lt;&quot;&amp;&apos;&gt;\xC3\xA9");
  // Cleared first, so that the result holds the same text whether the call appends or replaces.
  out.Clear();
  // D83D and DE00 form a pair: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The DC00 after it has no
  // partner and becomes U+FFFD.
  const char16_t units[] = {'a', 0xD83D, 0xDE00, 0xDC00, '&'};
  utf8.EscapeUnits(units, 5, &out, nullptr, false);
  EXPECT_STREQ(out.CStr(), "a\xF0\x9F\x98\x80\xEF\xBF\xBD&amp;");
  // Tab, line feed and carriage return stay; the other controls and the lone surrogate each become
  // one blank, so the length does not change.
  char16_t controls[] = {1, 9, 10, 13, 31, 0xD800, 'z'};
  SVGWriter::ReplaceControlCharacters(controls, 7);
  EXPECT_EQ(std::u16string(controls, 7), std::u16string(u" \t\n\r  z"));
  char bytes[] = {'a', 1, '\t', char(0xE9), 0};
  EXPECT_EQ(SVGWriter::ReplaceControlCharacters(bytes, 4), 0);
  EXPECT_STREQ(bytes, "a \t ");
  int32_t len = 0;
  const unsigned char e[] = {0xC3, 0xA9};
  EXPECT_EQ(SVGWriter::DecodeUTF8(e, 2, &len), 0xE9u);
  EXPECT_EQ(len, 2);
  // With one of the two bytes given, the length is still 1, which lets a decoding loop move on.
  EXPECT_EQ(SVGWriter::DecodeUTF8(e, 1, &len), 0xFFFDu);
  EXPECT_EQ(len, 1);
}

// Texts to XML names and back.
TEST_F(WriterTest, XMLNames) {
  SVGWriter& w = NewWriter();
  // A leading digit is escaped, and so is a character such as a hyphen or a full stop. Text that
  // already looks like an escape gets _x0000_ in front, so that the way back does not turn it into
  // "A".
  struct Case {
    const char* text;
    const char* name;
  } names[] = {
      {"1a-b", "_x0031_a_x002D_b"},
      {"x_x0041_y", "x_x0000__x0041_y"},
      {"a b.c", "a_x0020_b_x002E_c"},
      {"ok:_Z9", "ok:_Z9"},
  };
  for (const auto& c : names) {
    XPString out;
    w.GetXMLNameFromString(XPString(c.text), &out);
    EXPECT_STREQ(out.CStr(), c.name) << c.text;
  }
  // An empty text leaves the output argument untouched.
  XPString kept("keep");
  w.GetXMLNameFromString(XPString(), &kept);
  EXPECT_STREQ(kept.CStr(), "keep");
  // An escape at index 0 stays as text, while the marker _x0000_ is removed there too.
  struct Back {
    const char* name;
    const char* text;
  } back[] = {
      {"x_x0000__x0041_y", "x_x0041_y"},
      {"a_x0041_b", "aAb"},
      {"_x0041_", "_x0041_"},
      {"_x0031_", "_x0031_"},
      {"_x0000_zz", "zz"},
  };
  for (const auto& c : back) {
    XPString out;
    w.GetXMLStringFromName(XPString(c.name), &out);
    EXPECT_STREQ(out.CStr(), c.text) << c.name;
  }
  EXPECT_TRUE(SVGWriter::IsEscapeAt(XPString("a_x00fF_"), 1));
  EXPECT_FALSE(SVGWriter::IsEscapeAt(XPString("_x00fF_"), 0));
  EXPECT_TRUE(SVGWriter::IsProtectedAt(XPString("_x0000_z"), 0));
}

}  // namespace

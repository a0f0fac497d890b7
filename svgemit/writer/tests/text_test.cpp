// Text elements, spans and text output in the three encodings.
#include "writer_test_support.h"

// In encoding 1 the byte E9 becomes a numeric reference, in 2 two UTF-8 bytes and in 3 one
// UTF-16LE unit. TextOut also turns the form feed into a space, unlike the control character given
// to TextOutW below.
TEST_F(WriterTest, TextOutputEscapesAndConverts) {
  struct Case {
    int32_t encoding;
    std::string bytes;
    std::string out;
  } cases[] = {
      {2, "<\f", "&lt; "},
      {1, "\xE9", "&#xE9;"},
      {2, "\xE9", "\xC3\xA9"},
      {3, "a\"<\xE9", Utf16LE("a&quot;&lt;") + std::string("\xE9\0", 2)},
  };
  for (const Case& c : cases) {
    SVGWriter& w = NewWriter(c.encoding);
    w.TextOut(c.bytes.data(), int32_t(c.bytes.size()));
    EXPECT_EQ(Take(), c.out) << c.encoding << " " << c.bytes;
  }
  // TextOutW keeps a control character as it is.
  SVGWriter& w = NewWriter(2);
  const char16_t control[] = {u'a', 0x01, u'&'};
  w.TextOutW(control, 3);
  EXPECT_EQ(Take(), std::string("a\x01&amp;"));
}

// A pair of surrogates is one character in every encoding; a lone one is
// U+FFFD.
TEST_F(WriterTest, TextOutWWritesSurrogatePairsAsOneCharacter) {
  // The pair makes U+1F600: 0x3D * 0x400 + 0x200 + 0x10000.
  const char16_t pair[] = {0xD83D, 0xDE00};
  // Neither half can pair: the low one follows a letter and the high one ends the text, so the
  // writer must not look for a partner beyond the four units.
  const char16_t lone[] = {u'x', 0xDC00, u'y', 0xD800};
  struct Case {
    int32_t encoding;
    std::string pair, lone;
  } cases[] = {
      {1, "&#x1F600;", "x&#xFFFD;y&#xFFFD;"},
      {2, "\xF0\x9F\x98\x80", "x\xEF\xBF\xBDy\xEF\xBF\xBD"},
      {3, std::string("\x3D\xD8\x00\xDE", 4), std::string("x\0\xFD\xFFy\0\xFD\xFF", 8)},
  };
  for (const Case& c : cases) {
    SVGWriter& w = NewWriter(c.encoding);
    w.TextOutW(pair, 2);
    EXPECT_EQ(Take(), c.pair) << c.encoding;
    w.TextOutW(lone, 4);
    EXPECT_EQ(Take(), c.lone) << c.encoding;
  }
}

TEST_F(WriterTest, TextAndSpans) {
  SVGWriter& w = NewWriter();
  w.SetDepth(1);
  w.BeginText(nullptr, 5, 0);
  // Open text raises the line limit from 128, so the 400 letters below come out unbroken; EndText
  // puts it back.
  EXPECT_EQ(w.MaxCharsPerLineNow(), 10000000);
  w.BeginTextSpan(nullptr, 0, 0, 0, 2, 0);
  const std::string longText(400, 'a');
  w.TextOut(longText.data(), int32_t(longText.size()));
  w.EndTextSpan();
  SVGMatrix m;
  m.e = 7;
  w.Concat(m);
  w.BeginTSpan(nullptr, 4, 1, 1, 0, 0, 0);  // dy empty; the transform dropped
  w.EndTextSpan();
  w.TBreak(nullptr);
  w.EndText();
  EXPECT_EQ(w.MaxCharsPerLineNow(), 128);
  // The single tab before the text element comes from SetDepth(1); nothing is written between the
  // two spans.
  EXPECT_EQ(Take(), "\t<text x=\"5\"><tspan x=\"0\" y=\"0\" dx=\"2\">" + longText +
                        "</tspan><tspan dy=\"\"></tspan>\t<tbreak>\r\n</text>\r\n");
  w.BeginTextPath(nullptr);
  w.EndTextPath();
  EXPECT_EQ(Take(), "\r\n\t\t<textPath>\r\n\t\t</textPath>\r\n");
  EXPECT_EQ(w.Depth(), 1);
  EXPECT_EQ(w.GetCurrentSpacingWidth(), 0);  // no font
}

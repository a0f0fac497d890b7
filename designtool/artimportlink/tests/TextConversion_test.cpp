// The text conversions of the natives: UTF-16 to UTF-8 and back by the
// library's own rules, and Java strings copied whole.
#include "FakeJni.h"
#include "JniStrings.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

namespace {

using namespace ArtImportLink;

// Lone surrogates become three bytes, a pair four; the output stops at the
// first NUL unit.
TEST(TextConversion, Utf16ToUtf8) {
  const struct {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"abc", "abc"},
      {u"\u00E9", "\xC3\xA9"},
      {u"\u20AC", "\xE2\x82\xAC"},
      {std::u16string{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {std::u16string{u'a', 0xD800, u'b'},
       "a\xED\xA0\x80"
       "b"},
      {std::u16string{0xDC00}, "\xED\xB0\x80"},
      {std::u16string{0xD800}, "\xED\xA0\x80"},
      {std::u16string{u'a', 0, u'b'}, "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(c.in), c.out) << testing::PrintToString(c.out);
}

// Invalid or cut-off bytes come back as their Latin-1 units, one each, and
// decoding goes on with the next byte.
TEST(TextConversion, Utf8ToUtf16) {
  const struct {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"abc", u"abc"},
      {"\xC3\x28", std::u16string{0x00C3, 0x0028}},
      {"\xE0\x80\x80", std::u16string{0x00E0, 0x0080, 0x0080}},
      {"\xF0\x9F\x98\x80", std::u16string{0xD83D, 0xDE00}},
      {"\xC3\xA9", u"\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xC1\xBF", std::u16string{0x00C1, 0x00BF}},
      {"\xF0\x8F\xBF\xBF", std::u16string{0x00F0, 0x008F, 0x00BF, 0x00BF}},
      {"\xE2\x82", std::u16string{0x00E2, 0x0082}},
      {"\xF4\x8F\xBF\xBF", std::u16string{0xDBFF, 0xDFFF}},
      // Beyond U+10FFFF no surrogate pair can carry it.
      {"\xF4\x90\x80\x80", std::u16string{0x00F4, 0x0090, 0x0080, 0x0080}},
      {"\xF5\x80", std::u16string{0x00F5, 0x0080}},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << testing::PrintToString(c.in);
}

// Names reach the font engine in the ANSI code page (1252 here), into a
// fixed buffer whose last byte is 0 once the result reaches it; a result
// longer than the buffer gives no bytes.
TEST(TextConversion, AnsiCodePage) {
  setenv("QVT_ANSI_CODEPAGE", "1252", 1);
  const struct {
    std::u16string in;
    size_t written;
    std::string start;
  } cases[] = {
      {u"Arial", 5, "Arial"},
      {u"Caf\u00E9 \u20AC", 6, "Caf\xE9 \x80"},
      {std::u16string(255, u'\u00E9'), 255, std::string(255, '\xE9')},
      {std::u16string(256, u'a'), 256, std::string(255, 'a')},
      {std::u16string(300, u'\u00E9'), 0, ""},
      {std::u16string(u"ab\0cd", 5), 2, "ab"},
  };
  for (const auto& c : cases) {
    char buffer[256] = {};
    EXPECT_EQ(ToAnsiCodePage(c.in, buffer, sizeof buffer), c.written);
    EXPECT_EQ(std::string(buffer), c.start);
    EXPECT_EQ(buffer[255], 0);
  }
  unsetenv("QVT_ANSI_CODEPAGE");
}

// Every unit of a Java string is copied, embedded NUL units included, and
// the chars are released; an empty text goes back as null.
TEST(TextConversion, JavaStrings) {
  ArtImportLinkTest::FakeJni jni;
  const std::u16string withNul{u'a', 0, u'b', 0xD800};
  EXPECT_EQ(FromJava(jni.env(), jni.String(withNul)), withNul);
  EXPECT_EQ(FromJava(jni.env(), nullptr), u"");
  EXPECT_EQ(jni.outstandingChars, 0);
  EXPECT_EQ(ToJava(jni.env(), u""), nullptr);
  EXPECT_EQ(ArtImportLinkTest::FakeJni::Text(ToJava(jni.env(), withNul)), withNul);
}

}  // namespace

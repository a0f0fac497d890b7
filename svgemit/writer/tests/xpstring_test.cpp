#include "svgwriter/XPString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Kind and count of the UTF-8 scan, and the UTF-16 form that follows.
TEST(XPUString, ScanKindsCountsAndUTF16Form) {
  struct Case {
    std::string utf8;
    int32_t kind, count;
    std::u16string units;
  } cases[] = {
      {"", 1, 0, u""},
      {"abc", 1, 3, u"abc"},
      {"a\xC3\xA9", 2, 2, u"a\u00E9"},
      {"\xE2\x82\xAC", 2, 1, u"\u20AC"},
      {"x\xF0\x9F\x98\x80", 3, 2, u""},  // a four-byte sequence: no UTF-16 form
      {"\x80z", 1, 2, u"\uFFFDz"},       // a stray continuation byte is one character
      {"\xE2\x82", 2, 1, u"\uFFFD"},     // truncated at the end: nothing read past it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    XPUString s(c.utf8.c_str(), int32_t(c.utf8.size()));
    EXPECT_EQ(s.GetKind(), c.kind);
    EXPECT_EQ(s.Count(), c.count);
    EXPECT_EQ(std::u16string(s.UTF16()), c.units);
  }
  EXPECT_STREQ(XPUString::KindName(0), "Unknown");
  EXPECT_STREQ(XPUString::KindName(3), "UTF-8");
}

// UTF-8 from units: zero units skipped, swap exchanges bytes, surrogate halves
// become three bytes each.
TEST(XPUString, FromUnits) {
  const char16_t withZero[] = {0x0041, 0x0000, 0x0042};
  XPUString a(withZero, 3, false);
  EXPECT_EQ(std::string(a.UTF8()), "AB");
  const char16_t swapped[] = {0x4100};  // the bytes 00 41
  EXPECT_EQ(std::string(XPUString(swapped, 1, true).UTF8()), "A");
  const char16_t mixed[] = {0x00E9, 0x20AC, 0xD83D, 0};
  XPUString m(mixed, -1, false);
  EXPECT_EQ(std::string(m.UTF8()), "\xC3\xA9\xE2\x82\xAC\xED\xA0\xBD");
  EXPECT_EQ(m.Count(), 3);
}

// Copy-on-write: a change to one holder leaves the other's text alone.
TEST(XPString, CopyOnWriteAndBlocks) {
  XPString a("hello");
  XPString b(a);
  EXPECT_EQ(a.ShareCount(), 2u);
  b.Append('!');
  EXPECT_STREQ(a.CStr(), "hello");
  EXPECT_STREQ(b.CStr(), "hello!");
  EXPECT_EQ(a.ShareCount(), 1u);
  EXPECT_EQ(a.Capacity(), 31u);  // 5 OR 31
  XPString c(a);
  c.AtWritable(0) = 'j';
  EXPECT_STREQ(a.CStr(), "hello");
  EXPECT_STREQ(c.CStr(), "jello");
  XPString big;
  big.Reserve(40);
  EXPECT_EQ(big.Capacity(), 63u);
  XPString empty;
  EXPECT_STREQ(empty.CStr(), "");
  EXPECT_EQ(empty.Length(), 0u);
}

// Positions past the end and lengths past the largest capacity throw.
TEST(XPString, Exceptions) {
  XPString a("abc");
  EXPECT_EQ(a.At(2), 'c');
  try {
    a.At(3);
    FAIL();
  } catch (XPString::XPStringException e) {
    EXPECT_EQ(e, 2);
  }
  try {
    a.Insert(4, "x");
    FAIL();
  } catch (XPString::XPStringException e) {
    EXPECT_EQ(e, 2);
  }
  try {
    a.Reserve(0xFFFFFFFEu);
    FAIL();
  } catch (XPString::XPStringException e) {
    EXPECT_EQ(e, 1);
  }
}

// The ordinary operations, including an append of the string's own text.
TEST(XPString, OrdinaryOperations) {
  XPString s("abcabc");
  EXPECT_EQ(s.Find("ca"), 2u);
  EXPECT_EQ(s.RFind("abc"), 3u);
  EXPECT_EQ(s.Find("zz"), XPString::npos);
  EXPECT_EQ(s.FindFirstOf("cb"), 1u);
  EXPECT_EQ(s.FindLastNotOf("c"), 4u);
  s.Replace(1, 2, "XYZ");
  EXPECT_STREQ(s.CStr(), "aXYZabc");
  s.Erase(0, 4);
  EXPECT_STREQ(s.CStr(), "abc");
  s.Append(s.CStr(), -1);
  EXPECT_STREQ(s.CStr(), "abcabc");
  EXPECT_STREQ(s.Substr(4).CStr(), "bc");
  EXPECT_LT(XPString("ab").Compare(XPString("abc")), 0);
  EXPECT_GT(XPString("b").Compare(XPString("abc")), 0);
  XPString t("t");
  s.Swap(t);
  EXPECT_STREQ(s.CStr(), "t");
  XPUString u("ABC\xD0\x81\xCE\x91", -1);
  u.ToLower();
  EXPECT_STREQ(u.UTF8(), "abc\xD1\x91\xCE\xB1");
}

}  // namespace

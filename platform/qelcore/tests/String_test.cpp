#include "qelcore/String.h"

#include <gtest/gtest.h>

using namespace zereviz;
using namespace zereviz::utility;

// UTF-8 and UTF-16 convert both ways, surrogate pairs included.
TEST(StringConversion, RoundTripsAcrossPlanes)
{
    const UTF16String text = u"a\u00e9\u4e2d\U0001F600z";
    EXPECT_EQ(UTF16to8(text), "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80z");
    EXPECT_EQ(UTF8to16(UTF16to8(text)), text);
}

// Broken input never throws: each bad sequence becomes U+FFFD.
TEST(StringConversion, BadSequencesBecomeReplacementCharacters)
{
    struct Case {
        std::string in;
        UTF16String out;
    };
    const Case cases[] = {
        {"\xff", u"\uFFFD"},
        {"a\xc3", u"a\uFFFD"},
        {"\xc0\x80", u"\uFFFD\uFFFD"},           // overlong NUL
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
    };
    for (auto& c : cases)
        EXPECT_EQ(UTF8to16(c.in), c.out) << c.in;
    EXPECT_EQ(UTF16to8(UTF16String(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

// Replacing never rescans replaced text, and an empty pattern does nothing.
TEST(StringEditing, ReplaceAll)
{
    UTF16String s = u"aaa";
    EXPECT_EQ(ReplaceAllStringInString(s, u"a", u"aa"), 3u);
    EXPECT_EQ(s, u"aaaaaa");
    UTF16String t = u"x";
    EXPECT_EQ(ReplaceAllStringInString(t, u"", u"y"), 0u);
    EXPECT_EQ(t, u"x");
    UTF16String u = u"find faces here";
    EXPECT_TRUE(ReplaceInString(u, u"faces", u""));
    EXPECT_EQ(u, u"find  here");
}

// Only ASCII letters ignore case in ContainsIgnoringCase.
TEST(StringEditing, ContainsIgnoringCase)
{
    EXPECT_TRUE(ContainsIgnoringCase(u"Hello World", u"WORLD"));
    EXPECT_FALSE(ContainsIgnoringCase(u"\u00c9t\u00e9", u"\u00e9t\u00e9"));
    EXPECT_TRUE(ContainsIgnoringCase(u"abc", u""));
}

TEST(StringNumbers, DecimalAndHex)
{
    EXPECT_EQ(NumberToString(int64_t(-12)), u"-12");
    EXPECT_EQ(NumberToString(29.97002997, 2), u"29.97");
    EXPECT_EQ(NumberToHexString(0x41494646u), u"41494646");
    EXPECT_EQ(NumberToHexString(0x1Au), u"0000001A");
}

TEST(StringCase, FoldAndMap)
{
    EXPECT_EQ(FoldCase(u".MP4"), u".mp4");
    EXPECT_EQ(ToUpperCase(u"\u00e9\u03b1\u0436"), u"\u00c9\u0391\u0416");
    EXPECT_EQ(ToLowerCase(u"\u0178"), u"\u00ff");
}

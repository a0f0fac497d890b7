#include "HoneybellSupport/SDKString.h"

#include <gtest/gtest.h>

using zereviz::UTF16String;

// A pool string gives back its text until it is freed; afterwards the token
// is refused, and so is a record the pool never made.
TEST(SDKString, AllocateFindDeallocate)
{
    CwlSDKString s = Zq::SDKString::Allocate(u"C:/out/clip \u00e9.mp4");
    UTF16String text;
    ASSERT_TRUE(Zq::SDKString::Find(s, text));
    EXPECT_EQ(text, u"C:/out/clip \u00e9.mp4");

    CwlSDKString copy = s;
    ASSERT_TRUE(Zq::SDKString::Deallocate(s));
    EXPECT_EQ(s.id, 0u);
    text = u"unchanged";
    EXPECT_FALSE(Zq::SDKString::Find(copy, text));
    EXPECT_EQ(text, u"unchanged");
    EXPECT_FALSE(Zq::SDKString::Deallocate(copy));

    CwlSDKString forged{copy.id + 1, 12345};
    EXPECT_FALSE(Zq::SDKString::Find(forged, text));
    CwlSDKString empty{0, 0};
    EXPECT_FALSE(Zq::SDKString::Deallocate(empty));
}

// Two strings with the same text are distinct tokens; freeing one keeps the other.
TEST(SDKString, TokensAreIndependent)
{
    CwlSDKString a = Zq::SDKString::Allocate(u"same");
    CwlSDKString b = Zq::SDKString::Allocate(u"same");
    EXPECT_NE(a.id, b.id);
    ASSERT_TRUE(Zq::SDKString::Deallocate(a));
    UTF16String text;
    EXPECT_TRUE(Zq::SDKString::Find(b, text));
    EXPECT_EQ(text, u"same");
    CwlSDKString e = Zq::SDKString::Allocate(u"");
    EXPECT_TRUE(Zq::SDKString::Find(e, text));
    EXPECT_TRUE(text.empty());
    Zq::SDKString::Deallocate(b);
    Zq::SDKString::Deallocate(e);
}

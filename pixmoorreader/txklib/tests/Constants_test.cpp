/*
 * Checks the library's constant tables and the small functions around them: glyph form codes
 * looked up from feature tags, tags packed into 32-bit words, range checks with a slack, and a
 * character class table filled by a hook.
 */
#include <gtest/gtest.h>

#include "TXKConstants.h"

namespace {

TEST(Constants, GlyphFormCodes) {
  struct Case {
    const char* text;
    int length;
    int code;
  };
  // A tag must match in case and length: "jp04" gives 11, but "JP04" and the shorter "jp0" give 0,
  // the answer for no match.
  const Case cases[] = {
      {"jp04", 4, 11}, {"trad", 4, 1}, {"hwid", 4, 5}, {"JP04", 4, 0}, {"TRAD", 4, 0}, {"jp0", 3, 0}, {"", 0, 0},
  };
  for (const Case& c : cases) {
    TXK::Array<char> tag;
    for (int i = 0; i < c.length; ++i) tag.Append(c.text[i]);
    EXPECT_EQ(TXK::GlyphFormCode(tag), c.code) << c.text;
  }
  // Codes are the table index plus one, which keeps 0 free for no match.
  EXPECT_EQ(TXK::GlyphFormCode(TXK::GlyphFormFeatureTags[9]), 10);
}

TEST(Constants, PackedFeatureTagsPutTheFirstCharacterLowest) {
  // 'l' is 0x6C and sits in the lowest byte, 'a' is 0x61 and sits in the highest.
  EXPECT_EQ(TXK::PackedFeatureTag[0], 0x6167696Cu);  // "liga"
  EXPECT_EQ(TXK::PackedFeatureTag[5], 0x67696C72u);  // "rlig"
  EXPECT_EQ(TXK::PackedFeatureTag[18], TXK::PackTag("ss01"));
  EXPECT_EQ(TXK::PackedFeatureTag[40], TXK::PackTag("strr"));
}

TEST(Constants, RangesWithTolerance) {
  EXPECT_TRUE(TXK::ScaleRange.Contains(100.004f));
  EXPECT_FALSE(TXK::ScaleRange.Contains(100.006f));
  EXPECT_FALSE(TXK::ScaleRange.Contains(0.005f));
  EXPECT_TRUE(TXK::ScaleRange.Contains(0.006f));
  EXPECT_TRUE(TXK::UnitRange.Contains(1.0f));
  // With the third member false the upper end itself is refused.
  TXK::InclusiveRange<TXK::Real> open{0.0f, 1.0f, false};
  EXPECT_FALSE(open.Contains(1.0f));
  EXPECT_TRUE(open.Contains(0.99f));
  EXPECT_TRUE(TXK::LetterSpacingSlack.Contains(-0.04f));
  EXPECT_FALSE(TXK::GlyphSpacingSlack.Contains(0.03f));
  EXPECT_EQ(TXK::RenderedTextThrottleTicks, 30);
}

TEST(Constants, CharacterClassTableIsFilledThroughTheHook) {
  TXK::SetCharacterClassBuilder([](unsigned char table[256]) {
    for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i >= '0' && i <= '9' ? 1 : 0);
  });
  EXPECT_EQ(TXK::CharacterClassTable()['5'], 1);
  EXPECT_EQ(TXK::CharacterClassTable()['a'], 0);
  EXPECT_EQ(TXK::EmptyUnicodeString().Length(), 0);
}

}  // namespace

// Glyph generator segments over fixture documents in the fixture fonts.
#include "TXKGlyphGeneratorSegment.h"

#include <gtest/gtest.h>

namespace {

TEST(GlyphGeneratorSegment, DefaultHasNoFontAndNoModel) {
  const TXK::GlyphGeneratorSegment segment;
  EXPECT_FALSE(segment.IsSet());
  EXPECT_EQ(segment.begin.GetModel(), nullptr);
  EXPECT_TRUE(segment.IsPlain());
}

}  // namespace

// The font-access adapter over the regular Latin fixture at 1000 units, with
// a UTF-16 instance, for tests of shaping runs; it checks that every engine
// object the test made is gone.
#pragma once

#include "FontEngineFixture.h"

#include "TXKFontAccess.h"

#include "Typewell/TypewellTesting.h"

#include <cstdint>
#include <string>
#include <vector>

class LayoutGlyphsFixture : public FontEngineTest {
protected:
  void SetUp() override {
    FontEngineTest::SetUp();
    live_ = Typewell::testing::LiveObjects();
    access_ = new TXK::Typewell5aBasedFontAccess;
    font_ = access_->KWFindFontByName("FixtureSans-Regular");
    ASSERT_NE(font_, nullptr);
    const float em[6] = {1000, 0, 0, 1000, 0, 0};
    utf16_ = access_->KWNewPreDefinedEncoding(13);
    instance_ = access_->KWNewFontInstance(font_, em, 0, utf16_, 0);
    ASSERT_NE(instance_, nullptr);
  }
  void TearDown() override {
    access_->KWReleaseFontInstance(instance_);
    access_->KWReleaseEncoding(utf16_);
    delete access_;
    EXPECT_EQ(Typewell::testing::LiveObjects(), live_) << "engine objects kept";
    FontEngineTest::TearDown();
  }
  // The glyphs of the text's characters, at 0, 0, in a buffer of the room.
  std::vector<KWGlyphRecord> GlyphsFor(const std::string& text, std::int32_t room) {
    const std::u16string units(text.begin(), text.end());
    std::vector<KWGlyphRecord> glyphs(static_cast<std::size_t>(room));
    std::int32_t count = room;
    EXPECT_EQ(access_->KWGetGlyphIDs(instance_, units.data(), std::int32_t(2 * units.size()), glyphs.data(), &count),
              0);
    glyphs.resize(std::size_t(count));
    for (auto& g : glyphs) g.x = g.y = 0;
    return glyphs;
  }

  std::int32_t live_ = 0;
  TXK::Typewell5aBasedFontAccess* access_ = nullptr;
  void* font_ = nullptr;
  void* utf16_ = nullptr;
  void* instance_ = nullptr;
};

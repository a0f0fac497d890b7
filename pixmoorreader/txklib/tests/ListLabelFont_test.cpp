// The label font of a list level whose font the engine reports with status
// 2 (in the font-engine stand-in: a synthetic face): the families it falls
// back to, over the label-font fixtures ("TimesNewRomanPSMT" without U+2022,
// "Corvina Pro" with it; both have "X"), and every engine reference given
// back.
#include "TestFontRetriever.h"

#include "Typewell/TypewellTesting.h"

#include "TXKFontFamilies.h"
#include "TXKListSequenceGenerator.h"
#include "TXKListStyle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using TXK::ConstAutoResource;
using TXK::ListLevelStyle;
using TXK::VirtualFont;

TXK::SequenceText Units(const std::u16string& s) {
  TXK::SequenceText a;
  for (char16_t c : s) a.Append(c);
  return a;
}

std::u16string Text(const TXK::Array<unsigned short>& a) {
  std::u16string s;
  for (std::int32_t i = 0; i < a.Length(); ++i) s += static_cast<char16_t>(a[i]);
  return s;
}

TXK::AutoPtr<TXK::VirtualSequenceGenerator> Bullet(const std::u16string& text) {
  auto* bullet = new TXK::BulletSequenceGenerator();
  bullet->bullet = Units(text);
  return TXK::AutoPtr<TXK::VirtualSequenceGenerator>(bullet);
}

class ListLabelFontTest : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    live_ = Typewell::testing::LiveObjects();
    txktest::FontObjectTest::SetUp();
  }
  void TearDown() override {
    txktest::FontObjectTest::TearDown();
    TXK::ReleaseFontFamilies();
    EXPECT_EQ(Typewell::testing::LiveObjects(), live_) << "engine references kept";
  }
  std::string FontDirs() const override {
    return txktest::FontObjectTest::FontDirs() + ":" + TXKLIB_TEST_DATA "/labelfonts";
  }
  // FixtureSans-Regular ("A" but no "X", no U+2022) as the engine's
  // synthetic bold face, in the document's font set.
  ConstAutoResource<VirtualFont> StatusTwoFont() {
    const TXK::FontEngineHandle sans = txktest::FindDict("FixtureSans-Regular");
    TXK::FontEngineHandle synthetic;
    retriever->MakeSyntheticFontDict(synthetic, sans, 2, TXK::TypewellFontIdentifier());
    return resources->FindOrAddFont(synthetic, TXK::Array<TXK::Real>());
  }
  std::intptr_t Context() const { return reinterpret_cast<std::intptr_t>(resources.get()); }

  std::int32_t live_ = 0;
};

TEST_F(ListLabelFontTest, AFontOfStatusTwoFallsBackInTheFamiliesOrder) {
  struct Case {
    std::u16string bullet;
    std::u16string labelFont;  // empty: none
    bool forced;
    std::u16string label;
  };
  const Case cases[] = {
      {u"A", u"", false, u"A"},                              // the level's own font renders it
      {u"X", u"TimesNewRomanPSMT", false, u"X"},             // the first family accepted
      {u"\u2022", u"CorvinaPro-Regular", false, u"\u2022"},  // the first refuses, the second accepts
      {u"\u2605", u"CorvinaPro-Regular", true, u"\u2022"},   // both refuse: the second, forced
  };
  const ConstAutoResource<VirtualFont> font = StatusTwoFont();
  ASSERT_TRUE(font.IsSet());
  ASSERT_TRUE(font.Get()->HasFontStatusTwo());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label.begin(), c.label.end()));
    ListLevelStyle level(0, 0, 0, 2, font, Bullet(c.bullet));
    level.SetStreamContext(Context());
    if (c.labelFont.empty()) {
      EXPECT_FALSE(level.labelFont.IsSet());
      EXPECT_EQ(level.GetEffectiveFont().Get(), font.Get());
    } else {
      ASSERT_TRUE(level.labelFont.IsSet());
      EXPECT_EQ(Text(level.labelFont.Get()->GetFontName()), c.labelFont);
      EXPECT_EQ(level.GetEffectiveFont().Get(), level.labelFont.Get());
      // An entry of the document's font set.
      EXPECT_EQ(resources->FontSet().FindSameName(*level.labelFont.Get()).Get(), level.labelFont.Get());
    }
    EXPECT_EQ(level.labelFontForced, c.forced);
    TXK::Array<unsigned short> label;
    level.MakeLabel(label, 1, nullptr);
    EXPECT_EQ(Text(label), c.label);
  }
}

TEST_F(ListLabelFontTest, APresentFontOrALevelWithoutGeneratorKeepsNoLabelFont) {
  const ConstAutoResource<VirtualFont> present =
      resources->FindOrAddFont(txktest::FindDict("FixtureSans-Regular"), TXK::Array<TXK::Real>());
  ASSERT_FALSE(present.Get()->HasFontStatusTwo());
  ListLevelStyle bullet(0, 0, 0, 2, present, Bullet(u"X"));
  bullet.SetStreamContext(Context());
  EXPECT_FALSE(bullet.labelFont.IsSet());
  EXPECT_FALSE(bullet.labelFontForced);

  ListLevelStyle plain(0, 0, 0, 2, StatusTwoFont(), TXK::AutoPtr<TXK::VirtualSequenceGenerator>());
  plain.SetStreamContext(Context());
  EXPECT_FALSE(plain.labelFont.IsSet());
  EXPECT_FALSE(plain.labelFontForced);
  EXPECT_EQ(resources->FontSet().Entries().Length(), 2);  // no fallback was looked up
}

}  // namespace

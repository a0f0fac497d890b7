// The engine's end for a client library that unloads: the caches holding
// font-engine objects are emptied while the glue runs, and the world-ready
// services end with their last client.
#include "FontEngineFixture.h"
#include "TestFontRetriever.h"

#include "Typewell/TypewellTesting.h"

#include "KWServices/KWServices.h"
#include "TXKFontFamilies.h"
#include "TXKRecords.h"
#include "TXKTerminate.h"
#include "TXKTranslatorCache.h"

#include <gtest/gtest.h>

namespace {

class TerminateTest : public FontEngineTest {
protected:
  void SetUp() override {
    FontEngineTest::SetUp();
    live = Typewell::testing::LiveObjects();
  }
  std::int32_t live = 0;
};

// The family list and the translators go, nothing of the font engine is
// left, and the next use builds both again.
TEST_F(TerminateTest, EndsTheCachesAndTheNextUseBuildsThemAgain) {
  ASSERT_NE(TXK::GetFontFamilies(), nullptr);
  const TXK::FontEngineHandle dict = txktest::FindDict("FixtureSans-Regular");
  ASSERT_FALSE(dict.IsEmpty());
  const std::int32_t withDict = Typewell::testing::LiveObjects();
  EXPECT_FALSE(TXK::GetUnicodeTranslator(0, dict).IsEmpty());
  ASSERT_NE(TXK::TranslatorCacheEntry(0), nullptr);
  EXPECT_TRUE(TXK::FontFamiliesAreKept());
  EXPECT_GT(Typewell::testing::LiveObjects(), withDict);

  TXK::TerminateTextEngine();
  EXPECT_FALSE(TXK::FontFamiliesAreKept());
  EXPECT_EQ(TXK::TranslatorCacheEntry(0), nullptr);
  EXPECT_LE(Typewell::testing::LiveObjects(), withDict);
  TXK::TerminateTextEngine();  // nothing left to end

  EXPECT_FALSE(TXK::GetUnicodeTranslator(0, dict).IsEmpty());
  EXPECT_NE(TXK::TranslatorCacheEntry(0), nullptr);
  EXPECT_NE(TXK::GetFontFamilies(), nullptr);
  TXK::TerminateTextEngine();
}

// The world-ready services end with their last client; without a start
// the shut-down answers false.
TEST_F(TerminateTest, WorldReadyServicesEndWithTheirLastClient) {
  setenv("QVT_COMMON_FILES_DIR", TXKLIB_TEST_DATA "/no-common-files", 1);
  TXK::ClearTextServicesStarted();
  TXK::SetTextServicesStartup(nullptr);
  ASSERT_TRUE(TXK::EnsureTextServicesStarted());
  EXPECT_EQ(KWServicesGetClientCount(), 1);
  EXPECT_TRUE(TXK::TerminateWorldReadyServices());
  EXPECT_EQ(KWServicesGetClientCount(), 0);
  EXPECT_FALSE(TXK::TerminateWorldReadyServices());
  unsetenv("QVT_COMMON_FILES_DIR");
}

}  // namespace

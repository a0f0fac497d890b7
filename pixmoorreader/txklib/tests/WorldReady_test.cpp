// The engine's start-up and shut-down of the world-ready services, checked
// against the services' record of their calls.
#include "FontEngineFixture.h"
#include "TextServicesFixture.h"

#include "TXKFontAccess.h"
#include "TXKRecords.h"
#include "TXKWorldReady.h"

#include "KWServices/KWServices.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

class WorldReadyTest : public TextServicesTest {
protected:
  void SetUp() override {
    TextServicesTest::SetUp();
    database_ = common_ + "/Tollan/Fonts/Reqrd/IntlFontDBUser.txt";
    fs::create_directories(fs::path(database_).parent_path());
    std::ofstream(database_) << "# user fonts\nFixtureSans-Regular\n\nFixtureMincho-Regular\n";
  }
  std::string database_;
};

const Calls kLastClientShutDown = {"KWServicesGetClientCount", "KWKeyboardMgr::Term", "KWPlatformUtils::Term",
                                   "IKWFontContext::Dispose",  "KWServicesTerminate", "KWServicesPostTerminate"};

// The first start of the process makes every start-up call in order, with the
// user database under the common files folder, and hands over the adapter;
// a second start does nothing; the last client's shut-down answers true.
TEST_F(WorldReadyTest, FirstStartAndLastClientShutDown) {
  EXPECT_EQ(TXK::UserFontDatabasePath(), database_);
  ASSERT_TRUE(TXK::EnsureTextServicesStarted());
  const Calls start = {"KWServicesPreInitialize",
                       "KWServicesGetPreInitializeCount",
                       "KWServicesSetMultiProcessing",
                       "KWServicesSetFontAccess",
                       "KWServicesInitialize " + database_,
                       "IKWFontDatabase::GetKWFontDatabase",
                       "KWPlatformUtils::Init",
                       "KWKeyboardMgr::Init",
                       "IKWFontContext::Create",
                       "KWServicesSetFontContext"};
  EXPECT_EQ(KWServices::testing::RecordedCalls(), start);
  EXPECT_NE(dynamic_cast<TXK::Typewell5aBasedFontAccess*>(KWServicesFontAccess()), nullptr);
  ASSERT_NE(IKWFontDatabase::GetKWFontDatabase(0), nullptr);
  EXPECT_EQ(IKWFontDatabase::GetKWFontDatabase(0)->GetNumEntries(), 2);
  EXPECT_NE(KWServicesFontContext(), nullptr);
  KWServices::testing::RecordedCalls();

  EXPECT_TRUE(TXK::EnsureTextServicesStarted());
  EXPECT_TRUE(TXK::StartTextServices());
  EXPECT_TRUE(KWServices::testing::RecordedCalls().empty());

  EXPECT_TRUE(TXK::ShutDownWorldReady());
  EXPECT_EQ(KWServices::testing::RecordedCalls(), kLastClientShutDown);
  EXPECT_EQ(KWServicesGetPreInitializeCount(), 0);
  EXPECT_EQ(KWServicesFontAccess(), nullptr);  // the services deleted the adapter
  EXPECT_EQ(KWServices::testing::LiveFontContexts(), 0);
  KWServices::testing::RecordedCalls();
  EXPECT_FALSE(TXK::ShutDownWorldReady());  // nothing started
  EXPECT_TRUE(KWServices::testing::RecordedCalls().empty());
}

// With another client of the services in the process, the engine neither
// sets multiprocessing nor hands over an adapter, and its shut-down expects 20.
TEST_F(WorldReadyTest, SecondClientExpectsTwenty) {
  KWServicesPreInitialize(nullptr);
  ASSERT_EQ(KWServicesInitialize(KWPath{}, nullptr, 0, 0), 0);
  KWServices::testing::RecordedCalls();
  ASSERT_TRUE(TXK::StartTextServices());
  const Calls calls = KWServices::testing::RecordedCalls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[1], "KWServicesGetPreInitializeCount");
  EXPECT_EQ(calls[2], "KWServicesInitialize " + database_);
  EXPECT_EQ(KWServicesFontAccess(), nullptr);

  EXPECT_TRUE(TXK::ShutDownWorldReady());
  EXPECT_EQ(KWServices::testing::RecordedCalls(),
            (Calls{"KWServicesGetClientCount", "KWServicesTerminate", "KWServicesPostTerminate"}));
  EXPECT_EQ(KWServicesTerminate(), 0);
  EXPECT_EQ(KWServicesPostTerminate(), 0);
}

// A start whose initialise fails makes none of the later calls, and its
// shut-down only post-terminates.
TEST_F(WorldReadyTest, FailedInitialiseOnlyPostTerminates) {
  KWServices::testing::FailNextInitialize(1);
  EXPECT_FALSE(TXK::StartTextServices());
  const Calls start = {"KWServicesPreInitialize", "KWServicesGetPreInitializeCount", "KWServicesSetMultiProcessing",
                       "KWServicesSetFontAccess", "KWServicesInitialize " + database_};
  EXPECT_EQ(KWServices::testing::RecordedCalls(), start);
  EXPECT_TRUE(TXK::ShutDownWorldReady());
  EXPECT_EQ(KWServices::testing::RecordedCalls(), Calls{"KWServicesPostTerminate"});
  EXPECT_EQ(KWServicesGetPreInitializeCount(), 0);
  EXPECT_EQ(KWServicesFontAccess(), nullptr);
}

// An engine borrowed from the font context's pool, reset with 0 and given
// back, looks characters up through the adapter the start-up registered.
TEST_F(WorldReadyTest, PoolEngineLooksGlyphsUpThroughTheAdapter) {
  ASSERT_TRUE(TXK::StartTextServices());
  IKWFontContext* context = KWServicesFontContext();
  ASSERT_NE(context, nullptr);
  IKWFontAccess* access = KWServicesFontAccess();
  ASSERT_NE(access, nullptr);
  void* font = access->KWFindFontByName("FixtureAstral-Regular");
  ASSERT_NE(font, nullptr);
  // The fixture's cmap: 'A' glyph 2, U+1F600 glyph 3, U+20000 glyph 4.
  const struct {
    uint32_t codePoint;
    int32_t glyph;
  } cases[] = {{0x41, 2}, {0x1F600, 3}, {0x20000, 4}, {0x42, 0}};
  KWParagraphEngine* engine = context->BorrowEngine();
  ASSERT_NE(engine, nullptr);
  engine->Reset(0);
  for (const auto& c : cases) EXPECT_EQ(engine->LookupGlyph(font, c.codePoint), c.glyph) << c.codePoint;
  context->ReturnEngine(engine);
  EXPECT_EQ(context->GetPoolSize(), 1);
  EXPECT_EQ(context->BorrowEngine(), engine);  // the pool lends it again
  context->ReturnEngine(engine);
  EXPECT_TRUE(TXK::ShutDownWorldReady());
}

}  // namespace

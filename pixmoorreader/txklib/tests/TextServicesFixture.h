// The font engine with the world-ready services recording their calls, a
// fresh common files folder, and the engine's text-services start-up not yet
// run: for tests of the start-up and the shut-down.
#pragma once

#include "FontEngineFixture.h"

#include "TXKRecords.h"
#include "TXKWorldReady.h"

#include "KWServices/KWServices.h"

#include <cstdlib>
#include <filesystem>
#include <string>

class TextServicesTest : public FontEngineTest {
protected:
  void SetUp() override {
    FontEngineTest::SetUp();
    char name[] = "/tmp/txkservicesXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    common_ = name;
    setenv("QVT_COMMON_FILES_DIR", common_.c_str(), 1);
    TXK::ClearTextServicesStarted();
    TXK::SetTextServicesStartup(nullptr);
    KWServices::testing::RecordCalls(true);
  }
  void TearDown() override {
    KWServices::testing::RecordCalls(false);
    unsetenv("QVT_COMMON_FILES_DIR");
    std::filesystem::remove_all(common_);
    FontEngineTest::TearDown();
  }
  std::string common_;
};

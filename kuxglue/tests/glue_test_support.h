// What the glue's tests share: the broker started, expectations that differ
// in the build without exceptions, and a test component.
#pragma once

#include "Kux/Kux.h"
#include "Kux/KuxTesting.h"
#include "kuxglue/KuxGlue.h"

#include <gtest/gtest.h>

#include <string>

using namespace KUX_NS;

// A statement that throws CKuxError with that text in the throwing builds;
// in the build without exceptions it must not throw.
#if KUX_THROWS
#define EXPECT_KUX_ERROR(stmt, text) \
  do { \
    try { \
      stmt; \
      ADD_FAILURE() << "no CKuxError from " #stmt; \
    } catch (const CKuxError& e) { \
      EXPECT_STREQ(e.what(), text) << #stmt; \
    } \
  } while (0)
#else
#define EXPECT_KUX_ERROR(stmt, text) EXPECT_NO_THROW(stmt)
#endif

// Moves the broker's counter by unregistering an interface no one uses.
inline void MoveCounter() {
  static int n = 0;
  std::string name = "GlueTestUnrelated" + std::to_string(n++) + "Interface";
  auto reg = reinterpret_cast<int32_t (*)(const char*, const char*, const char*, void*)>(
      Kux::Lookup("Kux", "KuxRegisterProcAddress", "KuxRegisterProcAddress"));
  reg(name.c_str(), "M", "P", reinterpret_cast<void*>(&MoveCounter));
  Kux::testing::Unregister(name);
}

class GlueTest : public ::testing::Test {
protected:
  void SetUp() override {
    lookup_ = Kux::Start();
    Kux::testing::ResetHooks();
    blocksBefore_ = Kux::testing::LiveBlocks();
    ASSERT_EQ(KuxServicesInit(lookup_), 1);
  }
  void TearDown() override {
    Kux::testing::ResetHooks();
    KuxServicesTerminate();
  }
  ::KuxLookupProc lookup_ = nullptr;
  int64_t blocksBefore_ = 0;
};

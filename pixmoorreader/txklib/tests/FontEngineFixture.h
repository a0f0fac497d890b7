// The broker, the font-engine stand-in over the fixture fonts and the glue,
// started for one test.
#pragma once

#include "Kux/Kux.h"
#include "Typewell/Typewell.h"
#include "kuxglue/KuxGlue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

class FontEngineTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("QVT_FONT_DIRS", FontDirs().c_str(), 1);
    lookup_ = Kux::Start();
    ASSERT_TRUE(Typewell::Start(lookup_));
    ASSERT_EQ(Kux_T_NMT::KuxServicesInit(lookup_), 1);
  }
  void TearDown() override { Kux_T_NMT::KuxGlueShutdown(); }
  // The font folders (colon-separated) the engine lists.
  virtual std::string FontDirs() const { return TXKLIB_FONTS; }
  ::KuxLookupProc lookup_ = nullptr;
};

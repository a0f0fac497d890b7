// The broker and the graphics-manager stand-in with the glue, started for
// one test: what text frames, their paths and their cells draw on.
#pragma once

#include "Kux/Kux.h"
#include "Kux/KuxTesting.h"
#include "Zplg/Zplg.h"
#include "kuxglue/KuxGlue.h"

#include <gtest/gtest.h>

class GraphicsManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    lookup_ = Kux::Start();
    Kux::testing::ResetHooks();
    ASSERT_EQ(Zplg::Start(lookup_), 1);
    ASSERT_EQ(Kux_T_NMT::KuxServicesInit(lookup_), 1);
  }
  void TearDown() override {
    Zplg::Stop();
    Kux_T_NMT::KuxGlueShutdown();
  }
  ::KuxLookupProc lookup_ = nullptr;
};

// A recording port of the stand-in (Zplg::testing::NewPort), released at the
// end of the scope.
struct RecordingPort {
  RecordingPort() : port(static_cast<Kux_T_NMT::KuxContainer>(Zplg::testing::NewPort())) {}
  ~RecordingPort() { Kux_T_NMT::CZplgHolder released(port, true); }
  RecordingPort(const RecordingPort&) = delete;
  RecordingPort& operator=(const RecordingPort&) = delete;
  Kux_T_NMT::KuxContainer port;
};

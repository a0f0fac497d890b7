// A test fixture for code that opens dialogs: it resets the driver before
// the test and fails the test when a modal run had no script (or outlived
// it) or a queued script was never played.
#pragma once

#include <gtest/gtest.h>

#include "qelui/testing/UIDriver.h"

namespace qelui::testing {

class StrictUIFixture : public ::testing::Test {
protected:
    void SetUp() override { UIDriver::Reset(); }
    void TearDown() override
    {
        EXPECT_EQ(UIDriver::UnscriptedCount(), 0u) << "a modal run was not scripted";
        EXPECT_EQ(UIDriver::PendingScriptCount(), 0u) << "a queued modal script was never played";
    }
};

} // namespace qelui::testing

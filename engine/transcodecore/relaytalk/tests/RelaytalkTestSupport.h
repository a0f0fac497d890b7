// A private key store and home folder for each messaging test.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace RelaytalkTest {

class HomeFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string home;
};

} // namespace RelaytalkTest

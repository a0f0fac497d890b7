// Each test runs in a home folder of its own, so the preferences, logs and
// key store of one test never meet another's.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qelcore/String.h"

namespace agtest {

class HomeTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path PrefsDir() const { return mHome / "Preferences"; }
    std::filesystem::path PrefsFile() const { return PrefsDir() / "QVTPrefs.xml"; }
    static zereviz::UTF16String U16(const std::filesystem::path& p) { return zereviz::utility::UTF8to16(p.string()); }
    static std::string ReadBytes(const std::filesystem::path& p);
    static void WriteBytes(const std::filesystem::path& p, const std::string& bytes);
    // A file with some bytes, its folders made.
    static void Touch(const std::filesystem::path& p);

    std::filesystem::path mHome;
};

} // namespace agtest

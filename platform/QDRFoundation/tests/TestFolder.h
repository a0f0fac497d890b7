// A fresh temporary folder per test, with QVT_HOME pointing into it so the
// key store and every system folder land there.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "qelcore/String.h"

namespace qdr_test {

class TestFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the six X characters in place, so it needs a writable buffer;
        // afterwards pattern holds the real path.
        std::string pattern = (std::filesystem::temp_directory_path() / "qdrfoundation-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
        // Replaces an inherited QVT_HOME; the variables cleared below could otherwise carry
        // settings from the caller's environment into the test.
        setenv("QVT_HOME", (mRoot + "/home").c_str(), 1);
        for (const char* name : {"QVT_PREFS_DIR", "QVT_GLOBAL_PREFS_DIR", "QVT_APP_DIR", "QVT_COMMON_FILES_DIR",
                                 "QVT_USER_DOCS_DIR", "QVT_PLUGINS_DIR", "QVT_USER_PLUGINS_DIR", "QVT_REGISTRY_DIR"})
            unsetenv(name);
    }
    void TearDown() override
    {
        // With an error_code, remove_all reports a failure here instead of throwing, so a failed
        // clean-up does not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(mRoot, ec);
        unsetenv("QVT_HOME");
    }

    std::string Path(const std::string& name) const { return mRoot + "/" + name; }
    zereviz::UTF16String Path16(const std::string& name) const { return zereviz::utility::UTF8to16(Path(name)); }

    void WriteText(const std::string& name, const std::string& text) const
    {
        // A name such as a/b.txt needs its folder first, since ofstream creates only the file.
        std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::string ReadText(const std::string& name) const
    {
        // A missing file reads as an empty string, just like an empty one.
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string mRoot;
};

} // namespace qdr_test

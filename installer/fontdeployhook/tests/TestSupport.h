// A temporary tree per test and a hook context whose log lines are kept.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FontDeploy.h"

namespace fontdeploy_test {

namespace fs = std::filesystem;

// A static in an inline function is one vector for the whole program. It has to be global because
// the log callback receives only the text and no pointer to a test.
inline std::vector<std::string>& Lines()
{
    static std::vector<std::string> lines;
    return lines;
}

inline int Collect(const char* text)
{
    Lines().push_back(text);
    return 0;
}

class TreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name over the X characters, so it needs the string's own
        // writable buffer.
        std::string pattern = (fs::temp_directory_path() / "fontdeploy-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
        Lines().clear();
    }
    void TearDown() override
    {
        std::error_code ec;
        // Gives the owner access back to the root folder so that the removal can work; the error
        // code keeps a failed cleanup from throwing.
        fs::permissions(mRoot, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(mRoot, ec);
    }
    std::string P(const std::string& name) const { return mRoot + "/" + name; }
    FontDeploy::Path U(const std::string& name) const { return FontDeploy::FromUtf8(P(name)); }
    void Write(const std::string& name, const std::string& bytes) const
    {
        fs::create_directories(fs::path(P(name)).parent_path());
        std::ofstream(P(name), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(P(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    const HookProperty mNoRows[1] = {{nullptr, nullptr}};
    // Entry mode 2 and install mode 0; the table has only its end row, so GetProperty finds
    // nothing.
    HookFrame::CustomHookContext mContext{mNoRows, 2, 0, 0, &Collect};
    std::string mRoot;
};

} // namespace fontdeploy_test

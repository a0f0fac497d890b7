// A home folder of its own for tests that run the real start-up steps,
// headless, with the preferences and plug-in folders under it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "KLX/KLX.h"
#include "appground/LogFile.h"

namespace qvthost_test {

class HostHome : public testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        mHome = std::filesystem::temp_directory_path() / ("qvthost-" + std::to_string(random()));
        std::filesystem::create_directories(mHome / "plugins");
        ::setenv("QVT_HOME", mHome.c_str(), 1);
        ::setenv("QVT_PREFS_DIR", (mHome / "prefs").c_str(), 1);
        ::setenv("QVT_PLUGINS_DIR", (mHome / "plugins").c_str(), 1);
        for (const char* name : {"QVT_USER_PLUGINS_DIR", "QVT_REGISTRY_DIR", "QVT_USER_DOCS_DIR"})
            ::unsetenv(name);
        KLX::SetIsHeadless(true);
        // The encoding log keeps the folder it was first made in: an earlier
        // test's log would write into that test's removed home again.
        QVT::foundation::LogFile::Terminate();
    }
    void TearDown() override
    {
        for (const char* name : {"QVT_PREFS_DIR", "QVT_PLUGINS_DIR"})
            ::unsetenv(name);
        std::error_code ec;
        std::filesystem::remove_all(mHome, ec);
    }
    std::filesystem::path mHome;
};

} // namespace qvthost_test

#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace afterjob_test {

// A private QVT_HOME per test, with its preferences folder.
class HomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        mHome = std::filesystem::temp_directory_path() /
                ("ajh-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(mHome);
        std::filesystem::create_directories(mHome / "Preferences");
        ::setenv("QVT_HOME", mHome.c_str(), 1);
        ::setenv("QVT_PREFS_DIR", (mHome / "Preferences").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(mHome); }

    std::filesystem::path mHome;
};

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace afterjob_test

/*
 * Gives a test a fresh folder under the system's temporary directory, points QVT_HOME at it, and
 * afterwards drops process-wide state and deletes the folder. Derived fixtures call this SetUp
 * before their own work and this TearDown after it.
 */
#include "TestHome.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "appground/LogFile.h"
#include "appground/Preferences.h"
#include "appground/UniqueName.h"

namespace agtest {

void HomeTest::SetUp()
{
    std::random_device random;
    mHome = std::filesystem::temp_directory_path() /
            ("appground-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(mHome);
    ::setenv("QVT_HOME", mHome.c_str(), 1);
    // A value inherited from the shell could lead outside the temporary home.
    for (const char* name : {"QVT_PREFS_DIR", "QVT_REGISTRY_DIR", "QVT_GLOBAL_PREFS_DIR", "QVT_USER_DOCS_DIR",
                             "QVT_COMMON_FILES_DIR", "QVT_PLUGINS_DIR", "QVT_USER_PLUGINS_DIR"})
        ::unsetenv(name);
}

void HomeTest::TearDown()
{
    // These outlive a single test, so they are dropped before their folder goes and the next test
    // starts anew.
    QVT::foundation::CPreferences::DestroyInstance();
    QVT::foundation::LogFile::Terminate();
    QVT::foundation::AppUtils::PathUtils::UniqueName::ClearNamesSet();
    // With an error code, a failed removal does not throw out of teardown.
    std::error_code ec;
    std::filesystem::remove_all(mHome, ec);
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string HomeTest::ReadBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void HomeTest::WriteBytes(const std::filesystem::path& p, const std::string& bytes)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

void HomeTest::Touch(const std::filesystem::path& p) { WriteBytes(p, "x"); }

} // namespace agtest

/*
 * Makes a temporary home folder for each test, points the environment at it and removes it
 * afterwards, with the clock reset on both sides.
 */
#include "RelaytalkTestSupport.h"

#include <cstdlib>
#include <filesystem>

#include "Win32/Clock.h"

namespace RelaytalkTest {

void HomeFixture::SetUp()
{
    // mkdtemp replaces the X characters in place, so the pattern becomes the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "relaytalk-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home = pattern;
    ::setenv("QVT_HOME", home.c_str(), 1);
    ::setenv("QVT_REGISTRY_DIR", (home + "/Registry").c_str(), 1);
    Win32::ResetClockForTesting();
}

void HomeFixture::TearDown()
{
    Win32::ResetClockForTesting();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}

} // namespace RelaytalkTest

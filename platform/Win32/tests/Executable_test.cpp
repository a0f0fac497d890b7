#include "Win32/Executable.h"

#include <gtest/gtest.h>

#include <filesystem>

// The real executable is this test program; a test path replaces it until
// it is cleared.
TEST(Executable, AnswersTheProgramOrTheTestPath)
{
    std::string real = Win32::GetExecutablePath();
    ASSERT_FALSE(real.empty());
    EXPECT_TRUE(std::filesystem::equivalent(real, "/proc/self/exe"));
    Win32::testing::SetExecutablePathForTesting("/opt/tool/bin/runner");
    EXPECT_EQ(Win32::GetExecutablePath(), "/opt/tool/bin/runner");
    Win32::testing::SetExecutablePathForTesting("");
    EXPECT_EQ(Win32::GetExecutablePath(), real);
}

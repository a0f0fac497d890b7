#include "Win32/ChildProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the program to its end and answers its exit code.
uint32_t RunToEnd(const std::vector<std::string>& arguments)
{
    Win32::ChildProcess child;
    EXPECT_TRUE(Win32::CreateChildProcess(arguments, &child));
    uint32_t wait;
    while ((wait = Win32::WaitForChildProcess(&child, 100)) == Win32::WAIT_TIMEOUT) {
    }
    EXPECT_EQ(wait, Win32::WAIT_OBJECT_0);
    uint32_t code = 0xDEAD;
    EXPECT_TRUE(Win32::GetChildExitCode(child, &code));
    Win32::CloseChildProcess(&child);
    return code;
}

// The child's exit status, 128 plus the signal for a child ended by one;
// the arguments arrive as given, never through a shell.
TEST(ChildProcess, ExitCodes)
{
    EXPECT_EQ(RunToEnd({"/bin/sh", "-c", "exit 3"}), 3u);
    EXPECT_EQ(RunToEnd({"/bin/sh", "-c", "kill -TERM $$"}), 128u + 15u);
    EXPECT_EQ(RunToEnd({"/bin/sh", "-c", "test \"$1\" = 'a b;c'", "sh", "a b;c"}), 0u);
}

// A program that is not an absolute path is not looked up, and a missing
// one does not start.
TEST(ChildProcess, StartFailures)
{
    Win32::ChildProcess child;
    EXPECT_FALSE(Win32::CreateChildProcess({"sh", "-c", "exit 0"}, &child));
    EXPECT_FALSE(Win32::CreateChildProcess({"/nonexistent/program"}, &child));
    EXPECT_FALSE(Win32::CreateChildProcess({}, &child));
    EXPECT_EQ(Win32::WaitForChildProcess(&child, 0), Win32::WAIT_FAILED);
    uint32_t code;
    EXPECT_FALSE(Win32::GetChildExitCode(child, &code));
}

} // namespace

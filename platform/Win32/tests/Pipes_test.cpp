#include "Win32/Pipes.h"
#include "Win32/Process.h"
#include "Win32/Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Bytes written to one end come out of the other; the inherit mark is the
// close-on-exec flag; empty and invalid handles are skipped.
TEST(Pipes, CarryBytesAndKeepTheInheritMark)
{
    for (bool inheritable : {false, true}) {
        Win32::Handle r = 0, w = 0;
        ASSERT_TRUE(Win32::CreatePipe(r, w, inheritable));
        EXPECT_EQ(Win32::IsHandleInheritable(r), inheritable);
        EXPECT_EQ(Win32::IsHandleInheritable(w), inheritable);
        EXPECT_TRUE(Win32::SetHandleInheritable(r, !inheritable));
        EXPECT_EQ(Win32::IsHandleInheritable(r), !inheritable);
        uint32_t n = 0;
        ASSERT_TRUE(Win32::WriteFile(w, "abc", 3, n));
        EXPECT_EQ(n, 3u);
        char buf[8] = {};
        ASSERT_TRUE(Win32::ReadFile(r, buf, sizeof buf, n));
        EXPECT_EQ(std::string(buf, n), "abc");
        EXPECT_TRUE(Win32::CloseHandle(w));
        ASSERT_TRUE(Win32::ReadFile(r, buf, sizeof buf, n));
        EXPECT_EQ(n, 0u); // end of input
        EXPECT_TRUE(Win32::CloseHandle(r));
    }
    uint32_t n = 7;
    char buf[4];
    for (Win32::Handle h : {Win32::kEmptyHandle, Win32::kInvalidHandle}) {
        EXPECT_FALSE(Win32::CloseHandle(h));
        EXPECT_FALSE(Win32::ReadFile(h, buf, sizeof buf, n));
        EXPECT_FALSE(Win32::WriteFile(h, "x", 1, n));
        EXPECT_EQ(n, 0u);
    }
}

// Writing to a pipe whose reader has gone fails without ending the process.
TEST(Pipes, WriteToAClosedReaderFails)
{
    Win32::Handle r = 0, w = 0;
    ASSERT_TRUE(Win32::CreatePipe(r, w, false));
    Win32::CloseHandle(r);
    uint32_t n = 0;
    EXPECT_FALSE(Win32::WriteFile(w, "x", 1, n));
    Win32::CloseHandle(w);
}

// The child gets the three handles as its standard streams and nothing
// else, its command line is the quoted vector, and it is reaped.
TEST(Pipes, ProcessOnGivenStandardHandles)
{
    Win32::Handle outRead = 0, outWrite = 0, inRead = 0, inWrite = 0;
    ASSERT_TRUE(Win32::CreatePipe(outRead, outWrite, false));
    ASSERT_TRUE(Win32::CreatePipe(inRead, inWrite, false));
    Win32::testing::ResetProcessStarts();
    // Echoes its input, reports on standard error, and lists its descriptors.
    const std::vector<std::string> args = {"/bin/sh", "-c", "cat; echo err >&2; ls /proc/self/fd | wc -l"};
    uint32_t pid = 0;
    ASSERT_TRUE(Win32::CreateProcessWithStandardHandles(args, inRead, outWrite, outWrite, pid));
    EXPECT_EQ(Win32::testing::ProcessStartAttempts(), 1u);
    EXPECT_EQ(Win32::testing::LastStartCommandLine(), "\"/bin/sh\" -c \"cat; echo err >&2; ls /proc/self/fd | wc -l\"");
    Win32::CloseHandle(inRead);
    Win32::CloseHandle(outWrite);
    uint32_t n = 0;
    ASSERT_TRUE(Win32::WriteFile(inWrite, "hello\n", 6, n));
    Win32::CloseHandle(inWrite);
    std::string all;
    char buf[256];
    while (Win32::ReadFile(outRead, buf, sizeof buf, n) && n > 0)
        all.append(buf, n);
    Win32::CloseHandle(outRead);
    // ls sees 0, 1, 2 and the descriptor it reads the folder with.
    EXPECT_EQ(all, "hello\nerr\n4\n");
    // The reaper thread takes the ended process a moment after it ends (a
    // zombie until then): wait for that, up to 20 seconds.
    for (int i = 0; i < 20000 && ::kill(pid_t(pid), 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(Win32::IsProcessAlive(pid));
    EXPECT_NE(::kill(pid_t(pid), 0), 0); // reaped: not even a zombie is left
}

// A program that is missing, or a handle that is not usable, starts nothing
// but still counts as an attempt.
TEST(Pipes, FailedStartsAreCounted)
{
    Win32::testing::ResetProcessStarts();
    Win32::Handle r = 0, w = 0;
    ASSERT_TRUE(Win32::CreatePipe(r, w, false));
    uint32_t pid = 1;
    EXPECT_FALSE(Win32::CreateProcessWithStandardHandles({"/nonexistent/server", "-qtserver"}, r, w, w, pid));
    EXPECT_EQ(pid, 0u);
    EXPECT_FALSE(Win32::CreateProcessWithStandardHandles({"/bin/true"}, Win32::kInvalidHandle, w, w, pid));
    EXPECT_EQ(Win32::testing::ProcessStartAttempts(), 2u);
    EXPECT_EQ(Win32::testing::LastStartCommandLine(), "\"/bin/true\"");
    Win32::CloseHandle(r);
    Win32::CloseHandle(w);
}

// Without a window system there is no foreground window and the focus
// calls do nothing.
TEST(WindowFace, NoForegroundWindowWithoutAWindowSystem)
{
    Win32::WindowFace& face = Win32::GetWindowFace();
    EXPECT_EQ(face.foregroundWindow(), 0u);
    EXPECT_FALSE(face.bringToTop(1));
    EXPECT_EQ(face.setTimer(1, 542, 100, nullptr), 0u);
    EXPECT_FALSE(face.killTimer(1, 542));
}

} // namespace

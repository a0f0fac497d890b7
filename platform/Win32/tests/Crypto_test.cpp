#include "Win32/Clock.h"
#include "Win32/Crypto.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Hex(const uint8_t* d, size_t n)
{
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}

// The digests are the standard MD5 test vectors.
TEST(Win32Crypto, Md5KnownVectors)
{
    struct {
        const char* in;
        const char* md5;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    };
    for (const auto& c : cases) {
        uint8_t d[16];
        ASSERT_TRUE(Win32::Md5Digest(c.in, std::string(c.in).size(), d));
        EXPECT_EQ(Hex(d, 16), c.md5) << c.in;
    }
}

// A provider that cannot be acquired gives neither digests nor random bytes.
TEST(Win32Crypto, MissingProviderFailsBoth)
{
    uint8_t d[16];
    Win32::SetCryptoProviderFailsForTesting(true);
    EXPECT_FALSE(Win32::AcquireCryptoProvider());
    EXPECT_FALSE(Win32::Md5Digest("abc", 3, d));
    EXPECT_FALSE(Win32::RandomBytes(d, sizeof d));
    Win32::SetCryptoProviderFailsForTesting(false);
    EXPECT_TRUE(Win32::RandomBytes(d, sizeof d));
}

// The test shift moves the clock by whole milliseconds, and reset undoes it.
TEST(Win32Clock, ShiftMovesReadings)
{
    uint64_t before = Win32::GetSystemTimeAsFileTime();
    Win32::ShiftClockForTesting(600000);
    uint64_t shifted = Win32::GetSystemTimeAsFileTime();
    Win32::ResetClockForTesting();
    EXPECT_GE(shifted - before, 600000ULL * 10000);
    EXPECT_LT(Win32::GetSystemTimeAsFileTime(), shifted);
}

} // namespace

namespace {
// A frozen clock reads the same time until it is shifted.
TEST(Win32Clock, FreezeHoldsTime)
{
    Win32::FreezeClockForTesting(42000);
    EXPECT_EQ(Win32::GetSystemTimeAsFileTime(), 116444736000000000ULL + 42000ULL * 10000);
    Win32::ShiftClockForTesting(1000);
    EXPECT_EQ(Win32::GetSystemTimeAsFileTime(), 116444736000000000ULL + 43000ULL * 10000);
    Win32::ResetClockForTesting();
    EXPECT_GT(Win32::GetSystemTimeAsFileTime(), 116444736000000000ULL + 43000ULL * 10000);
}
} // namespace

#include "Win32/Process.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {
// This process is alive; an ended child is not, neither as a zombie nor
// after it was reaped.
TEST(Win32Process, AliveUntilEnded)
{
    EXPECT_TRUE(Win32::IsProcessAlive(uint32_t(::getpid())));
    EXPECT_FALSE(Win32::IsProcessAlive(0));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(Win32::IsProcessAlive(uint32_t(child))); // a zombie
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(Win32::IsProcessAlive(uint32_t(child)));
}
} // namespace

// The runtime folder's checks and starting a program with an argument vector.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "Win32/Process.h"
#include "Win32/RuntimeFolder.h"

namespace {

// Checks the private runtime folder and starting programs from an argument vector. SetUp makes a
// temporary folder and saves QVT_RUNTIME_DIR, the tests point that variable at paths inside the
// folder or start programs, and TearDown puts the variable back before it removes the folder. An
// empty saved means that there is no value to put back.
class RuntimeFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "win32-runtime-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        if (const char* v = std::getenv("QVT_RUNTIME_DIR"))
            saved = v;
    }
    void TearDown() override
    {
        if (saved.empty())
            ::unsetenv("QVT_RUNTIME_DIR");
        else
            ::setenv("QVT_RUNTIME_DIR", saved.c_str(), 1);
        std::filesystem::remove_all(dir);
    }
    std::string dir, saved;
};

// A missing folder is made private; one open to others, or a file, is refused.
TEST_F(RuntimeFolderTest, MadePrivateAndOpenFoldersRefused)
{
    struct Case {
        const char* name;
        int mode; // -1: missing; -2: a plain file
        bool usable;
    };
    const Case cases[] = {{"missing", -1, true},
                          {"private", 0700, true},
                          {"group", 0750, false},
                          {"others", 0705, false},
                          {"file", -2, false}};
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name;
        if (c.mode == -2)
            std::ofstream(path) << "x";
        else if (c.mode >= 0) {
            // The umask can clear bits from mkdir's mode, so chmod sets the exact ones. 0750 lets
            // the group in and 0705 everyone else; either is enough for a refusal.
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            ::chmod(path.c_str(), mode_t(c.mode));
        }
        ::setenv("QVT_RUNTIME_DIR", path.c_str(), 1);
        EXPECT_EQ(Win32::RuntimeFolder(), c.usable ? path : std::string()) << c.name;
        if (c.usable) {
            // The missing folder must have been created by the call above, with no bits for group
            // or others.
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
        }
    }
}

// Arguments with blanks and quotes reach the program as they are.
TEST_F(RuntimeFolderTest, ArgumentVectorReachesTheProgramUnsplit)
{
    // The brackets show where each argument starts and ends, so a split of two words would give
    // two lines. Renaming the finished file keeps the wait below from reading half of it.
    const std::string program = dir + "/rec.sh";
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$(dirname \"$0\")/out.tmp\"\n"
                              "mv \"$(dirname \"$0\")/out.tmp\" \"$(dirname \"$0\")/out.txt\"\n";
    ::chmod(program.c_str(), 0755);
    uint32_t pid = 0;
    ASSERT_TRUE(Win32::StartProcessWithArguments({program, "two words", "\"q\"", "$HOME;ls"}, pid));
    const std::string out = dir + "/out.txt";
    for (int i = 0; i < 30000 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::ifstream in(out);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "[two words]\n[\"q\"]\n[$HOME;ls]\n");
    uint32_t none = 0;
    EXPECT_FALSE(Win32::StartProcessWithArguments({dir + "/absent"}, none));
    EXPECT_EQ(none, 0u);
}

// A started program can be ended, and is reaped.
TEST_F(RuntimeFolderTest, EndProcessEndsAndReaps)
{
    uint32_t pid = 0;
    ASSERT_TRUE(Win32::StartProcessWithArguments({"/bin/sleep", "60"}, pid));
    EXPECT_TRUE(Win32::IsProcessAlive(pid));
    EXPECT_TRUE(Win32::EndProcess(pid));
    // The program may still be seen alive just after EndProcess returns, so its end is polled for.
    for (int i = 0; i < 30000 && Win32::IsProcessAlive(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(Win32::IsProcessAlive(pid));
    // The number names no running program any more, so a second request fails.
    EXPECT_FALSE(Win32::EndProcess(pid));
}

} // namespace

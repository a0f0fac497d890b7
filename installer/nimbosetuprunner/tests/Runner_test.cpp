#include "Runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Win32/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using NimboSetupRunner::BuildCommandLine;
using Words = std::vector<std::string>;

TEST(NimboSetupRunner, SplitAtDashAndRunnerFolder)
{
    EXPECT_EQ(NimboSetupRunner::SplitAtDash("-a 1 -b"), (Words{"", "a 1 ", "b"}));
    EXPECT_EQ(NimboSetupRunner::SplitAtDash("a-b-"), (Words{"a-b-"}));
    EXPECT_EQ(NimboSetupRunner::SplitAtDash("-location /opt/my-apps\t-x"), (Words{"", "location /opt/my-apps\t", "x"}));
    EXPECT_EQ(NimboSetupRunner::SplitAtDash("a --b"), (Words{"a ", "-b"}));
    EXPECT_EQ(NimboSetupRunner::SplitAtDash("none"), (Words{"none"}));
    EXPECT_EQ(NimboSetupRunner::SplitAtDash(""), (Words{""}));
    EXPECT_EQ(NimboSetupRunner::RunnerFolder("/s/NimboSetupRunner.exe"), "/s/");
    EXPECT_EQ(NimboSetupRunner::RunnerFolder("/s/NimboSetupRunner.exe/NimboSetupRunner.exe"), "/s/");
    EXPECT_EQ(NimboSetupRunner::RunnerFolder("/s/nimbosetuprunner.exe"), "/s/nimbosetuprunner.exe");
}

// The runtime installer's command line as the runner's rules build it.
TEST(NimboSetupRunner, CommandLineBuilder)
{
    const struct {
        const char* line;
        const char* folder;
        const char* built;
    } cases[] = {
        {"-nimboRuntime setup.exe -silent -nimboAppPath app.pkg", "/s/", "\"/s/setup.exe\" -silent \"/s/app.pkg\""},
        {"-nimboRuntime \"Runtime Setup.exe\"", "/s/", "\"/s/Runtime Setup.exe\""},
        {"-nimboRuntime \"Runtime Setup.exe\"", "C:\\Setup\\", "\"C:\\Setup\\Runtime Setup.exe\""},
        {"-nimboRuntime s.exe -location /opt/my apps", "/s/", "\"/s/s.exe\" -location /opt/my apps"},
        {"-nimboRuntime s.exe -location C:\\Apps", "/s/", "\"/s/s.exe\" -location C:\\Apps"},
        {"-nimboRuntime s.exe -nimboAppPath my-app.pkg", "/s/", "\"/s/s.exe\" \"/s/my-app.pkg\""},
        {"-nimboRuntime s.exe -location /opt/my-apps", "/s/", "\"/s/s.exe\" -location /opt/my-apps"},
        {"-nimboRuntime my-setup.exe -silent", "/s/", "\"/s/my-setup.exe\" -silent"},
        {"-Silent -nimboRuntime s.exe", "/s/", "\"/s/s.exe\""},
        {"-silent extra -nimboRuntime s.exe", "/s/", "\"/s/s.exe\" -silent"},
        {"-programMenu -desktopShortcut -silent -nimboRuntime a", "/s/",
         "\"/s/a\" -silent -desktopShortcut -programMenu"},
        {"-nimboRuntime a -nimboRuntime b", "/s/", "\"/s/b\""},
        {"-location x", "/s/", " -location x"},
        {"-silent", "/s/", " -silent"},
        {"", "/s/", ""},
        {"nimboRuntime setup.exe", "/s/", "\"/s/setup.exe\""},
        // As on the other platform, the separator rule takes the closing quote.
        {"-nimboRuntime", "/s/", "\"/s/"},
        {"-location  two", "/s/", " -location  two"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildCommandLine(c.line, c.folder), c.built) << c.line;
}

// Arguments to one text and back, by the other platform's run-time rules;
// the first word is the program, taken whole from its quotes.
TEST(NimboSetupRunner, ArgumentQuoting)
{
    const struct {
        Words words;
        const char* line;
    } cases[] = {
        {{"-nimboRuntime", "setup.exe"}, "-nimboRuntime setup.exe"},
        {{"-nimboRuntime", "Runtime Setup.exe"}, "-nimboRuntime \"Runtime Setup.exe\""},
        {{"a\"b"}, "\"a\\\"b\""},
        {{"a\\\"b c"}, "\"a\\\\\\\"b c\""},
        {{"x y\\"}, "\"x y\\\\\""},
        {{"a\\b"}, "a\\b"},
        {{""}, "\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NimboSetupRunner::JoinArguments(c.words), c.line);
        Words back = NimboSetupRunner::SplitCommandLine("/p " + std::string(c.line));
        back.erase(back.begin());
        EXPECT_EQ(back, c.words) << c.line;
    }
    EXPECT_EQ(NimboSetupRunner::SplitCommandLine("  \"/s/Runtime Setup.exe\" -silent \"/s/app.pkg\""),
              (Words{"/s/Runtime Setup.exe", "-silent", "/s/app.pkg"}));
    EXPECT_EQ(NimboSetupRunner::SplitCommandLine("/s/a\\\"b \"q\"\"x\""), (Words{"/s/a\\\"b", "q\"x"}));
    EXPECT_EQ(NimboSetupRunner::SplitCommandLine(" "), Words{});
}

// The runner started as a process from a folder of its own, beside a fake
// runtime installer that records its argument vector.
class RunnerProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "nimbo-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mDir = pattern;
        fs::copy_file(NIMBO_RUNNER, mDir + "/NimboSetupRunner.exe");
        fs::create_symlink(NIMBO_FAKE_INSTALLER, mDir + "/setup.exe");
        fs::create_symlink(NIMBO_FAKE_INSTALLER, mDir + "/Runtime Setup.exe");
        setenv("QVT_FAKE_INSTALLER_RECORD", (mDir + "/record.txt").c_str(), 1);
        unsetenv("QVT_FAKE_INSTALLER_EXIT");
    }
    void TearDown() override
    {
        unsetenv("QVT_FAKE_INSTALLER_RECORD");
        unsetenv("QVT_FAKE_INSTALLER_EXIT");
        std::error_code ec;
        fs::remove_all(mDir, ec);
    }
    // The runner's exit code for these arguments.
    uint32_t Run(Words arguments)
    {
        fs::remove(mDir + "/record.txt");
        arguments.insert(arguments.begin(), mDir + "/NimboSetupRunner.exe");
        Win32::ChildProcess child;
        EXPECT_TRUE(Win32::CreateChildProcess(arguments, &child));
        while (Win32::WaitForChildProcess(&child, 1000) == Win32::WAIT_TIMEOUT) {
        }
        uint32_t code = 0xDEAD;
        EXPECT_TRUE(Win32::GetChildExitCode(child, &code));
        Win32::CloseChildProcess(&child);
        return code;
    }
    Words Received() const
    {
        Words words;
        std::ifstream in(mDir + "/record.txt");
        for (std::string line; std::getline(in, line);)
            words.push_back(line);
        return words;
    }
    std::string mDir;
};

TEST_F(RunnerProcess, ArgumentsReachTheInstaller)
{
    const std::string d = mDir;
    const struct {
        Words arguments;
        Words received;
    } cases[] = {
        {{"-nimboRuntime", "setup.exe", "-silent", "-nimboAppPath", "app.pkg"},
         {d + "/setup.exe", "-silent", d + "/app.pkg"}},
        {{"-nimboRuntime", "Runtime Setup.exe"}, {d + "/Runtime Setup.exe"}},
        {{"-nimboRuntime", "setup.exe", "-location", "my", "apps"}, {d + "/setup.exe", "-location", "my", "apps"}},
        {{"-nimboRuntime", "setup.exe", "-nimboAppPath", "my-app.pkg"}, {d + "/setup.exe", d + "/my-app.pkg"}},
        {{"-nimboRuntime", "setup.exe", "-location", "/opt/my-apps"}, {d + "/setup.exe", "-location", "/opt/my-apps"}},
        {{"-nimboRuntime", "setup.exe", "-location", "/opt/my apps-2"},
         {d + "/setup.exe", "-location", "/opt/my apps-2"}},
        {{"-Silent", "-nimboRuntime", "setup.exe"}, {d + "/setup.exe"}},
        {{"-silent", "extra", "-nimboRuntime", "setup.exe"}, {d + "/setup.exe", "-silent"}},
        {{"nimboRuntime", "setup.exe"}, {d + "/setup.exe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(NimboSetupRunner::JoinArguments(c.arguments));
        EXPECT_EQ(Run(c.arguments), 0u);
        EXPECT_EQ(Received(), c.received);
    }
}

// The installer's exit code is the runner's; a line without a runtime
// installer, or one that is missing, cannot start and gives 100.
TEST_F(RunnerProcess, ExitCodes)
{
    setenv("QVT_FAKE_INSTALLER_EXIT", "3", 1);
    EXPECT_EQ(Run({"-nimboRuntime", "setup.exe"}), 3u);
    EXPECT_EQ(Run({"-silent", "-nimboAppPath", "app.pkg"}), 100u);
    EXPECT_EQ(Run({}), 100u);
    EXPECT_EQ(Run({"-nimboRuntime", "missing.exe"}), 100u);
    EXPECT_TRUE(Received().empty());
}

} // namespace

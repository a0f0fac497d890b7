// Starting programs without a shell, the URL opener, links and the own
// command line, and the window face's default.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Win32/Process.h"
#include "Win32/Window.h"

namespace {

// Runs the process functions against real programs: small shell scripts in a temporary folder
// write down what they were given, and the tests compare that text. A test writes a script with
// Recorder, starts it through the function under test and then calls Record, which waits for the
// script's file and returns its content. The folder in dir belongs to one test, while the opener
// setting lives outside the fixture, so TearDown resets it.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "win32-process-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        Win32::SetUrlOpenerForTesting("");
        std::filesystem::remove_all(dir);
    }
    // A program that writes what it was given to record.txt beside it.
    std::string Recorder(const std::string& name)
    {
        std::string path = dir + "/" + name;
        // The text goes to a temporary name that mv then renames, so a waiting Record never reads
        // half a file. The sixth field of the stat file is the session ID. With FD unset the
        // tested path is the fd folder itself, which exists, so the inherited line appears; only
        // the test that sets FD can compare the whole record.
        std::ofstream(path) << "#!/bin/sh\n"
                               "out=\"$(dirname \"$0\")/record.txt\"\n"
                               "{ for a in \"$@\"; do echo \"arg:$a\"; done\n"
                               "  echo \"cwd:$(pwd)\"\n"
                               "  echo \"sid:$(cut -d' ' -f6 /proc/$$/stat)\"\n"
                               "  echo \"pid:$$\"\n"
                               "  [ -e /proc/$$/fd/$FD ] && echo inherited\n"
                               "} > \"$out.tmp\"\n"
                               "mv \"$out.tmp\" \"$out\"\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }
    // Waits for the record (a watchdog, not a time limit).
    std::string Record()
    {
        const std::string path = dir + "/record.txt";
        // 30000 rounds of 2 ms wait for at least a minute. If no file comes, the stream fails to
        // open and the result is an empty string, which the callers' comparisons reject.
        for (int i = 0; i < 30000 && !std::filesystem::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    std::string dir;
};

TEST_F(ProcessTest, ArgumentsAreSplitAtBlanksWithQuotedRuns)
{
    const std::vector<std::vector<std::string>> expected = {
        {"-specifier", "gadgetry-3.0", "-nostartupscreen"}, {"a b", "c"}, {}, {"", "x"}};
    // Paired with expected by index. Several blanks part arguments like one, blanks alone give no
    // argument, and an empty pair of quotes still gives an empty one.
    const char* texts[] = {"-specifier gadgetry-3.0  -nostartupscreen", "\"a b\" c", "   ", "\"\" x"};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Win32::SplitArguments(texts[i]), expected[i]) << texts[i];
}

TEST_F(ProcessTest, StartsTheProgramInItsFolderInASessionOfItsOwn)
{
    const std::string program = Recorder("peer.sh");
    // A descriptor of ours that is not closed on exec: the child must not get it.
    const int fd = ::open("/dev/null", O_RDONLY);
    // Numbers 0 to 2 would be standard streams, which the child has open anyway, so the inherited
    // check would mean nothing.
    ASSERT_GE(fd, 3);
    ::setenv("FD", std::to_string(fd).c_str(), 1);
    uint32_t pid = 0;
    ASSERT_TRUE(Win32::StartProcess(program, "-x \"two words\" $HOME;ls", true, pid));
    EXPECT_TRUE(Win32::LastStartWasMinimized());
    ASSERT_NE(pid, 0u);
    const std::string record = Record();
    ::close(fd);
    ::unsetenv("FD");
    const std::string folder = std::filesystem::canonical(dir).string();
    // Comparing the whole record also proves that no inherited line follows. Equal sid and pid
    // mean that the child leads its own session.
    EXPECT_EQ(record, "arg:-x\narg:two words\narg:$HOME;ls\ncwd:" + folder + "\nsid:" + std::to_string(pid) +
                          "\npid:" + std::to_string(pid) + "\n");
    // Ended and reaped: no zombie.
    for (int i = 0; i < 30000 && Win32::IsProcessAlive(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(Win32::IsProcessAlive(pid));
    // An ended process keeps its /proc entry until its parent collects it, so this second wait
    // covers the reaping.
    for (int i = 0; i < 30000 && std::filesystem::exists("/proc/" + std::to_string(pid)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));

    EXPECT_FALSE(Win32::StartProcess("", "", false, pid));
    EXPECT_EQ(pid, 0u);
    EXPECT_FALSE(Win32::StartProcess(dir + "/missing", "", false, pid));
    EXPECT_EQ(pid, 0u);
}

TEST_F(ProcessTest, UrlsGoToTheOpenerAsOneArgument)
{
    Win32::SetUrlOpenerForTesting(Recorder("opener.sh"));
    ASSERT_TRUE(Win32::OpenUrl("https://apps.example.test/v?sender=qvt-5.0 x"));
    // 48 characters are exactly the first line without its line break. A split at the blank would
    // put a break and a new arg: mark before the x.
    EXPECT_EQ(Record().substr(0, 48), "arg:https://apps.example.test/v?sender=qvt-5.0 x");
    Win32::SetUrlOpenerForTesting(dir + "/missing");
    EXPECT_FALSE(Win32::OpenUrl("https://apps.example.test/"));
}

// Without a test opener the program named by QVT_OPEN_COMMAND opens
// documents, given the path as its one argument.
TEST_F(ProcessTest, DocumentsGoToTheNamedOpener)
{
    const std::string opener = Recorder("named.sh");
    ::setenv("QVT_OPEN_COMMAND", opener.c_str(), 1);
    // The result is checked only after the variable is removed, because a failing ASSERT would
    // leave the test with it still set.
    const bool opened = Win32::OpenDocument(dir + "/a b; \"c\".log");
    ::unsetenv("QVT_OPEN_COMMAND");
    ASSERT_TRUE(opened);
    const std::string record = Record();
    EXPECT_EQ(record.substr(0, record.find('\n')), "arg:" + dir + "/a b; \"c\".log");
}

// An opener that starts and then fails tells the caller its exit status
// (128 + the signal for one a signal ended); one that succeeds tells nothing.
TEST_F(ProcessTest, AFailingOpenerIsReportedWithItsStatus)
{
    struct Row {
        const char* script;
        int status; // -1: no report
    };
    const Row rows[] = {{"exit 0", -1}, {"exit 3", 3}, {"kill -TERM $$", 128 + SIGTERM}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        const std::string opener = dir + "/opener.sh";
        std::ofstream(opener) << "#!/bin/sh\n" << row.script << "\n";
        ::chmod(opener.c_str(), 0755);
        Win32::SetUrlOpenerForTesting(opener);
        std::promise<int> reported;
        std::future<int> answer = reported.get_future();
        // A promise can only be moved; shared ownership makes the callback copyable and keeps the
        // promise alive if a report arrives after this round has stopped waiting.
        auto shared = std::make_shared<std::promise<int>>(std::move(reported));
        ASSERT_TRUE(Win32::OpenDocument(dir + "/x.log", [shared](int status) { shared->set_value(status); }));
        // A watchdog for the child; a success reports nothing at all.
        const auto wait = row.status < 0 ? std::chrono::milliseconds(500) : std::chrono::milliseconds(60000);
        // Silence can only be shown by waiting out the full 500 ms. The other rows call get only
        // once the answer is ready, so a lost report can't block the test.
        if (row.status < 0)
            EXPECT_EQ(answer.wait_for(wait), std::future_status::timeout);
        else if (answer.wait_for(wait) == std::future_status::ready)
            EXPECT_EQ(answer.get(), row.status);
        else
            ADD_FAILURE() << "no report";
    }
}

TEST_F(ProcessTest, LinksAndTheOwnCommandLine)
{
    const std::string target = dir + "/real.exe";
    std::ofstream(target) << "x";
    const std::string link = dir + "/DeveloperApp.lnk";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(Win32::ResolveLink(link), std::filesystem::canonical(target).string());
    // A path that is no link comes back as given, not resolved, so it is compared with target
    // itself.
    EXPECT_EQ(Win32::ResolveLink(target), target);
    EXPECT_EQ(Win32::ResolveLink(dir + "/none"), dir + "/none");
    const auto line = Win32::OwnCommandLine();
    ASSERT_FALSE(line.empty());
    EXPECT_NE(line.front().find("Win32_tests"), std::string::npos) << line.front();
}

TEST(WindowFace, WithoutAWindowSystemNothingIsFound)
{
    EXPECT_EQ(Win32::GetWindowFace().findWindow("gadgetry"), 0u);
    EXPECT_TRUE(Win32::GetWindowFace().threadWindows(1).empty());
}

} // namespace

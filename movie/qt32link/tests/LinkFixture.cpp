/*
 * Gives each test its own temporary folder, a server program reached through a symlink, and child
 * processes of the same test binary. SetUp puts the folder's paths into environment variables,
 * which children inherit, and RunChild adds the scenario name and an output path. In the child,
 * scenario objects have filled a table during static initialization; the named function runs from
 * it and reports through ChildWrite, whose file RunChild reads back. TearDown ends the servers
 * collected in the list before it removes the folder they work in.
 */
#include "LinkFixture.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "QDR/Directory.h"
#include "Win32/Process.h"
#include "Win32/RuntimeFolder.h"
#include "hotlink/Hotlink.h"
#include "qeltransport/SocketTransport.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

// Selects the server's record file. Import_test.cpp spells out the same name, and with a different
// one RecordedServer would look up another record.
const char16_t kRegistrationName[] = u"Tollan Reelmill Tyr5 QT32Service";

} // namespace

void LinkFixture::SetUp()
{
    // Returning here keeps the child from making a second folder or resetting the link and script
    // its parent prepared.
    if (!ChildScenario().empty() && std::getenv("QVT_RUNTIME_DIR")) {
        // A child works in its parent's folders.
        dir = std::getenv("QT32LINK_TEST_DIR");
        // The registry lives in the process, so a child does not inherit it with the environment
        // and has to register the folder itself.
        QDR::DirectoryRegistry::RegisterDirectory(u"application", zereviz::utility::UTF8to16(dir + "/app/"));
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "qt32link-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the pattern holds the real folder name
    // afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    std::filesystem::create_directories(dir + "/app");
    ::setenv("QT32LINK_TEST_DIR", dir.c_str(), 1);
    ::setenv("QVT_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    ::setenv("QVT_MOVIE_SERVER_IDLE_MS", "1000", 1);
    ::setenv("QT32TEST_LOG", (dir + "/calls.log").c_str(), 1);
    ::setenv("QT32TEST_SCRIPT", (dir + "/script.json").c_str(), 1);
    ::unsetenv("QT32TEST_MODE");
    QDR::DirectoryRegistry::RegisterDirectory(u"application", zereviz::utility::UTF8to16(dir + "/app/"));
    UseServer(QT32_TEST_SERVER);
    Script({});
}

void LinkFixture::TearDown()
{
    // The folder and the servers belong to the parent, which still needs them after the child has
    // finished.
    if (!ChildScenario().empty())
        return;
    if (const uint32_t pid = RecordedServer())
        servers.push_back(pid);
    for (uint32_t pid : servers) {
        Win32::EndProcess(pid);
        // Polls for at least 20 seconds (20000 sleeps of 1 ms) for the process to go, so that it
        // no longer uses the folder when that is removed.
        for (int i = 0; i < 20000 && Win32::IsProcessAlive(pid); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(Win32::IsProcessAlive(pid));
    }
    // Every session of this test has closed and its closed handlers have run,
    // so none reaches the next test's manager.
    for (int i = 0; i < 20000 && qeltransport::testing::SessionObjectCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(qeltransport::testing::SessionObjectCount(), 0u);
    QDR::DirectoryRegistry::ResetDirectories();
    for (const char* v : {"QT32LINK_TEST_DIR", "QVT_RUNTIME_DIR", "QVT_MOVIE_SERVER_IDLE_MS", "QT32TEST_LOG",
                          "QT32TEST_SCRIPT", "QT32TEST_MODE"})
        ::unsetenv(v);
    std::filesystem::remove_all(dir);
    EXPECT_FALSE(std::filesystem::exists(dir));
}

void LinkFixture::UseServer(const std::string& program)
{
    const std::string link = dir + "/app/Tollan QT32 Service.exe";
    // The old link goes first because create_symlink fails on an existing name; removing an absent
    // one is no error. With an empty program no link is made.
    std::filesystem::remove(link);
    if (!program.empty())
        std::filesystem::create_symlink(program, link);
}

// Each value is pasted in as raw JSON, so one entry gives {"TrimMovie":{"kind":"error"}} and an
// empty map gives {}.
void LinkFixture::Script(const std::map<std::string, std::string>& entries)
{
    std::string text = "{";
    // The text starts with the brace, so a size above 1 means an entry is already there and a
    // comma is due.
    for (const auto& [method, entry] : entries)
        text += (text.size() > 1 ? "," : "") + std::string("\"") + method + "\":" + entry;
    text += "}";
    const std::string path = dir + "/script.json";
    // The temporary stream closes at the end of this statement, so the text is complete before the
    // rename. The rename swaps the file in one step, and a reader sees the old script or the new
    // one, not a part.
    std::ofstream(path + ".tmp") << text;
    std::filesystem::rename(path + ".tmp", path);
}

std::vector<std::pair<std::string, std::string>> LinkFixture::Calls() const
{
    std::vector<std::pair<std::string, std::string>> out;
    std::ifstream in(dir + "/calls.log");
    std::string line;
    while (std::getline(in, line)) {
        // A line without a tab counts as a method with empty parameters. A missing log gives an
        // empty list.
        const size_t tab = line.find('\t');
        out.emplace_back(line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1));
    }
    return out;
}

std::vector<std::string> LinkFixture::Methods() const
{
    std::vector<std::string> out;
    for (auto& [m, p] : Calls())
        out.push_back(m);
    return out;
}

// Gives 0 when no record can be read, which callers take as no server to end.
uint32_t LinkFixture::RecordedServer() const
{
    uint32_t pid = 0;
    uint16_t port = 0;
    std::string host;
    return hotlink::ReadServerRecord(hotlink::RecordPathForName(kRegistrationName), pid, port, host) ? pid : 0;
}

// Returns the child's exit code, 128 plus the signal number if a signal ended it (137 for
// SIGKILL), or -1 if it could not be started.
int LinkFixture::RunChild(const std::string& scenario, std::string& output)
{
    const std::string out = dir + "/child-" + scenario + ".out";
    // ChildWrite appends, so a second run of one scenario, as with "trim", would otherwise return
    // the first run's lines too.
    std::filesystem::remove(out);
    // The child's variables go into its own environment: a child may be
    // started from one thread while another starts one too, and setenv is
    // not safe beside other threads.
    std::vector<std::string> env;
    // Drops inherited copies of the two variables, so each occurs once. The lengths 15 and 19
    // include the equals sign, which keeps the shorter name from matching the longer.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QT32LINK_CHILD=", 15) != 0 && std::strncmp(*e, "QT32LINK_CHILD_OUT=", 19) != 0)
            env.emplace_back(*e);
    env.push_back("QT32LINK_CHILD=" + scenario);
    env.push_back("QT32LINK_CHILD_OUT=" + out);
    std::vector<char*> envp;
    envp.reserve(env.size());
    // The pointers refer into the strings of env, which must stay unchanged until the spawn.
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {QT32_TEST_BINARY, "--gtest_filter=LinkChild.Run"};
    std::vector<char*> argv;
    argv.reserve(args.size());
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    // A child that hangs is ended after five minutes (bound for a slow,
    // loaded machine under the sanitizers), so it cannot hold the runner's
    // output open for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    int status = 0;
    bool ended = false;
    for (;;) {
        // WNOHANG keeps the wait from blocking, so the deadline can be checked between polls.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        if (!ended && std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            // Set so the kill is sent once. The loop goes on until waitpid has collected the
            // killed child and its status.
            ended = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    output = text.str();
    if (ended)
        output += "\nthe child did not end within five minutes and was killed\n";
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Empty in the parent; this is how SetUp and TearDown tell the two sides apart.
std::string ChildScenario()
{
    const char* v = std::getenv("QT32LINK_CHILD");
    return v ? v : "";
}

// Opens and closes the file for each line, so a line is written out even if the process leaves
// through _Exit right afterwards. Without the variable it does nothing.
void ChildWrite(const std::string& line)
{
    if (const char* out = std::getenv("QT32LINK_CHILD_OUT"))
        std::ofstream(out, std::ios::app) << line << '\n';
}

namespace {
// A local static is built on first use, so the table exists whichever file's scenario objects are
// constructed first.
std::map<std::string, void (*)()>& Scenarios()
{
    static std::map<std::string, void (*)()> table;
    return table;
}
} // namespace

// A name used twice keeps the function registered last.
ChildScenarios::ChildScenarios(const std::string& name, void (*run)()) { Scenarios()[name] = run; }

// An unknown name gives false, so the caller can tell it from a scenario that ran.
bool ChildScenarios::Run(const std::string& name)
{
    auto it = Scenarios().find(name);
    if (it == Scenarios().end())
        return false;
    it->second();
    return true;
}

// The linking service: refusing what cannot run, starting a server once and
// reusing it, and the servers that never come.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "Win32/Process.h"
#include "Win32/RuntimeFolder.h"
#include "hotlink/Hotlink.h"
#include "qeltransport/SocketTransport.h"

namespace {

using hotlink::ServerConnection;

const char16_t kName[] = u"Hotlink Test Server";

class HotlinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "hotlink-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        ::setenv("QVT_RUNTIME_DIR", (dir + "/run").c_str(), 1);
        ::setenv("QVT_MOVIE_SERVER_IDLE_MS", "1000", 1);
        ::unsetenv("QT32TEST_MODE");
        hotlink::SetServerStartTimeout(std::chrono::seconds(30));
    }
    void TearDown() override
    {
        // No server of this test stays.
        uint32_t pid = 0;
        uint16_t port = 0;
        std::string host;
        const std::string record = hotlink::RecordPathForName(kName);
        if (hotlink::ReadServerRecord(record, pid, port, host))
            Win32::EndProcess(pid);
        for (uint32_t p : started)
            Win32::EndProcess(p);
        ::unsetenv("QVT_RUNTIME_DIR");
        ::unsetenv("QT32TEST_MODE");
        std::filesystem::remove_all(dir);
    }
    // One request, waited for.
    std::pair<bool, ServerConnection> Request(const std::string& exe)
    {
        auto done = std::make_shared<std::promise<ServerConnection>>();
        auto calls = std::make_shared<std::atomic<int>>(0);
        const bool ok = hotlink::CreateNamedServerConnection(kName, zereviz::utility::UTF8to16(exe), u"",
                                                             [done, calls](const ServerConnection& c) {
                                                                 if (++*calls == 1)
                                                                     done->set_value(c);
                                                             });
        if (!ok)
            return {false, {}};
        ServerConnection c = done->get_future().get();
        return {true, c};
    }
    std::string dir;
    std::vector<uint32_t> started;
};

// What is not there or cannot run is refused at once, and counted.
TEST_F(HotlinkTest, MissingOrUnrunnableExecutableIsRefused)
{
    const std::string plain = dir + "/plain.exe";
    std::ofstream(plain) << "x";
    ::chmod(plain.c_str(), 0600);
    const size_t before = hotlink::testing::ConnectionRequests();
    for (const std::string& exe : {dir + "/absent.exe", plain, dir, std::string()})
        EXPECT_FALSE(Request(exe).first) << exe;
    EXPECT_EQ(hotlink::testing::ConnectionRequests(), before + 4);
}

// The first request starts the server; the next finds it through its record.
TEST_F(HotlinkTest, StartsTheServerOnceAndReusesIt)
{
    hotlink::LaunchHotlinkrunManager();
    auto first = Request(QT32_TEST_SERVER);
    ASSERT_TRUE(first.first);
    EXPECT_EQ(first.second.host, "127.0.0.1");
    ASSERT_NE(first.second.port, 0);
    uint32_t pid = 0;
    uint16_t port = 0;
    std::string host;
    ASSERT_TRUE(hotlink::ReadServerRecord(hotlink::RecordPathForName(kName), pid, port, host));
    EXPECT_EQ(port, first.second.port);
    EXPECT_TRUE(Win32::IsProcessAlive(pid));
    auto second = Request(QT32_TEST_SERVER);
    EXPECT_EQ(second.second.port, first.second.port);
    uint32_t pid2 = 0;
    ASSERT_TRUE(hotlink::ReadServerRecord(hotlink::RecordPathForName(kName), pid2, port, host));
    EXPECT_EQ(pid2, pid);
    // Left alone, the server ends and takes its record with it.
    for (int i = 0; i < 20000 && Win32::IsProcessAlive(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(Win32::IsProcessAlive(pid));
    EXPECT_FALSE(std::filesystem::exists(hotlink::RecordPathForName(kName)));
}

// A server that ends without registering, or never registers, gives port 0;
// the one that never comes is ended.
TEST_F(HotlinkTest, ServersThatNeverRegisterGivePortZero)
{
    ::setenv("QT32TEST_MODE", "exit", 1);
    auto gone = Request(QT32_TEST_SERVER);
    ASSERT_TRUE(gone.first);
    EXPECT_EQ(gone.second.port, 0);
    EXPECT_EQ(gone.second.host, "");

    ::setenv("QT32TEST_MODE", "silent", 1);
    hotlink::SetServerStartTimeout(std::chrono::milliseconds(300));
    auto silent = Request(QT32_TEST_SERVER);
    ASSERT_TRUE(silent.first);
    EXPECT_EQ(silent.second.port, 0);
    // The silent server is ended: nothing of that program runs in this session.
    EXPECT_FALSE(std::filesystem::exists(hotlink::RecordPathForName(kName)));
}

// A record whose process is gone, or whose listener does not hold the
// secret, is not reused: a new server is started.
TEST_F(HotlinkTest, StaleOrForeignRecordsAreReplaced)
{
    const std::string record = hotlink::RecordPathForName(kName);
    ASSERT_FALSE(record.empty());
    ::setenv("QT32TEST_MODE", "fake", 1);
    auto fake = Request(QT32_TEST_SERVER);
    ASSERT_NE(fake.second.port, 0);
    EXPECT_FALSE(qeltransport::ProbePeer("127.0.0.1", fake.second.port));
    uint32_t fakePid = 0;
    uint16_t port = 0;
    std::string host;
    ASSERT_TRUE(hotlink::ReadServerRecord(record, fakePid, port, host));
    started.push_back(fakePid);
    ::unsetenv("QT32TEST_MODE");
    auto real = Request(QT32_TEST_SERVER);
    ASSERT_NE(real.second.port, 0);
    EXPECT_NE(real.second.port, fake.second.port);
    EXPECT_TRUE(qeltransport::ProbePeer("127.0.0.1", real.second.port));
}

// The service refuses to work over a runtime folder open to others.
TEST_F(HotlinkTest, UnusableRuntimeFolderRaisesLinkError)
{
    const std::string open = dir + "/open";
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    ::chmod(open.c_str(), 0755);
    ::setenv("QVT_RUNTIME_DIR", open.c_str(), 1);
    EXPECT_THROW(hotlink::LaunchHotlinkrunManager(), hotlink::LinkError);
    EXPECT_FALSE(Request(QT32_TEST_SERVER).first);
}

// A server accepts only a record path of its own name in this user's folder.
TEST_F(HotlinkTest, RegistrationArgumentsAreChecked)
{
    const std::string good = hotlink::RecordPathForName(u"n");
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    const Case cases[] = {
        {{"srv", "--hotlink-name", "n", "--hotlink-record", good}, true},
        {{"srv", "--hotlink-name", "other", "--hotlink-record", good}, false},
        {{"srv", "--hotlink-name", "n", "--hotlink-record", "/tmp/elsewhere.record"}, false},
        {{"srv", "--hotlink-name", "n"}, false},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        for (const std::string& a : c.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        hotlink::Registration reg;
        EXPECT_EQ(hotlink::ParseRegistrationArguments(int(argv.size()), argv.data(), reg), c.ok) << c.args.size();
    }
}

} // namespace

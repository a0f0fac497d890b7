// The server program in real child processes: its command line, its peer
// check, its early ends, the exchange, Quit and the client's death.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "KLX/KLX.h"
#include "Win32/SharedObjects.h"
#include "pixmoor/PixmoorChannel.h"
#include "pixmoor/server/PixmoorServer.h"

namespace {

using namespace pixmoor;

const std::string kServer = QVT_PIXMOOR_SERVER;

// Runs the server with these arguments and waits for its exit code.
int RunServer(const std::vector<std::string>& arguments)
{
    Win32::ProcessWatch* child = Win32::SpawnWatchedProcess(kServer, arguments);
    if (!child)
        return -999;
    const int code = Win32::WaitForWatchedProcessExit(child);
    Win32::CloseProcessWatch(child);
    return code;
}

TEST(PixmoorServerCommandLine, ParsingRules)
{
    struct Case {
        std::vector<std::u16string> args;
        uint32_t type;
        int64_t pid;
    } cases[] = {
        {{}, 5, -1},
        {{u"8"}, 8, -1},
        {{u"x", u"y"}, 0, 0},
        {{u"3", u"4712"}, 3, 4712},
    };
    for (const Case& c : cases) {
        const PixmoorCommandLine line = ParsePixmoorCommandLine(c.args);
        EXPECT_EQ(line.applicationType, c.type);
        EXPECT_EQ(line.clientProcessId, c.pid);
    }
}

TEST(PixmoorServerCommandLine, IdentityTable)
{
    struct Case {
        uint32_t type;
        int32_t passed;
        std::string name, version;
    } cases[] = {{3, 3, "Tollan Discwell DVD", "4.0"}, {4, 4, "Homecut", "7.0"},     {6, 6, "FrwTester", "1.0"},
                 {8, 8, "Tollan Reelmill", "4.0"},     {7, 5, "Cutwell Pro", "4.0"}, {0, 5, "Cutwell Pro", "4.0"}};
    for (const Case& c : cases) {
        const PixmoorIdentity id = PixmoorIdentityFor(c.type);
        EXPECT_EQ(id.type, c.passed);
        EXPECT_EQ(id.name, c.name);
        EXPECT_EQ(id.version, c.version);
    }
}

TEST(PixmoorServerProcess, EarlyEnds)
{
    const std::string me = std::to_string(::getpid());
    // Type alone; a client that is not the parent; objects that do not exist.
    EXPECT_EQ(RunServer({"8"}), -1);
    EXPECT_EQ(RunServer({"8", "1"}), -1) << "process 1 is not the parent";
    EXPECT_EQ(RunServer({"8", "0"}), -1);
    EXPECT_EQ(RunServer({"8", me}), -1) << "no channel objects";
    EXPECT_FALSE(Win32::SharedObjectExists(PixmoorObjectName(kReplyMappingPrefix, 8, ::getpid())));
}

class ServerChild : public ::testing::Test {
protected:
    void TearDown() override
    {
        ::unsetenv("QVT_TESSALY_UNAVAILABLE");
        client.StopPixmoorServer();
    }
    // The client's objects for a type and the server started on them by hand.
    Win32::ProcessWatch* StartOn(int32_t objectsType, const std::string& argumentType)
    {
        EXPECT_TRUE(client.CreatePixmoorObjects(objectsType, Win32::CurrentProcessId()));
        return Win32::SpawnWatchedProcess(kServer, {argumentType, std::to_string(::getpid())});
    }
    PixmoorClientChannel client;
};

TEST_F(ServerChild, UnknownTypeIsNamedAsFive)
{
    Win32::ProcessWatch* server = StartOn(5, "7");
    ASSERT_NE(server, nullptr);
    // Connect over the objects named with 5: the reply mapping appears.
    WriteField<uint64_t>(client.RequestBlock(), kRequestCommand, kPixmoorConnect);
    Win32::SharedEvent* request = Win32::OpenSharedEvent(PixmoorObjectName(kRequestEventPrefix, 5, ::getpid()));
    Win32::SharedEvent* reply = Win32::OpenSharedEvent(PixmoorObjectName(kReplyEventPrefix, 5, ::getpid()));
    ASSERT_NE(request, nullptr);
    ASSERT_NE(reply, nullptr);
    Win32::SetSharedEvent(request);
    EXPECT_EQ(Win32::WaitForEventOrProcess(reply, server), 0);
    Win32::ResetSharedEvent(reply);
    EXPECT_EQ(Win32::SharedObjectMode(PixmoorObjectName(kReplyMappingPrefix, 5, ::getpid())), 0600);
    // Quit: no reply, the server ends with 0 and removes its mapping.
    WriteField<uint64_t>(client.RequestBlock(), kRequestCommand, kPixmoorQuit);
    Win32::SetSharedEvent(request);
    EXPECT_EQ(Win32::WaitForEventOrProcess(reply, server), 1);
    EXPECT_FALSE(Win32::IsSharedEventSet(reply));
    EXPECT_EQ(Win32::WaitForWatchedProcessExit(server), 0);
    EXPECT_FALSE(Win32::SharedObjectExists(PixmoorObjectName(kReplyMappingPrefix, 5, ::getpid())));
    Win32::CloseSharedEvent(request);
    Win32::CloseSharedEvent(reply);
    Win32::CloseProcessWatch(server);
    client.ClosePixmoorObjects();
}

TEST_F(ServerChild, NoComponentsEndsWithMinusOne)
{
    ::setenv("QVT_TESSALY_UNAVAILABLE", "1", 1);
    Win32::ProcessWatch* server = StartOn(5, "5");
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(Win32::WaitForWatchedProcessExit(server), -1);
    Win32::CloseProcessWatch(server);
    client.ClosePixmoorObjects();
}

TEST_F(ServerChild, StartExchangeAndStop)
{
    ASSERT_TRUE(client.StartPixmoorServerAt(kServer));
    const int32_t type = client.ApplicationType();
    const uint32_t pid = Win32::CurrentProcessId();
    for (const char* prefix : {kRequestEventPrefix, kReplyEventPrefix, kRequestMappingPrefix, kReplyMappingPrefix})
        EXPECT_EQ(Win32::SharedObjectMode(PixmoorObjectName(prefix, type, pid)), 0600) << prefix;

    // Unknown commands: the reply is untouched and the reply event set.
    const void* view = nullptr;
    ASSERT_EQ(client.MapPixmoorServerReply(kReplyHeaderSize, view), 0);
    std::vector<unsigned char> before(static_cast<const unsigned char*>(view),
                                      static_cast<const unsigned char*>(view) + 64);
    client.ReleasePixmoorServerReply();
    for (uint64_t command : {uint64_t(0), uint64_t(9), uint64_t(0x100000001)}) {
        SCOPED_TRACE(command);
        WriteField<uint64_t>(client.RequestBlock(), kRequestCommand, command);
        client.SendPixmoorServerRequest();
        ASSERT_EQ(client.MapPixmoorServerReply(kReplyHeaderSize, view), 0) << "the server still serves";
        EXPECT_EQ(std::vector<unsigned char>(static_cast<const unsigned char*>(view),
                                             static_cast<const unsigned char*>(view) + 64),
                  before);
        client.ReleasePixmoorServerReply();
    }
    // A reply mapping smaller than asked is refused.
    EXPECT_EQ(client.MapPixmoorServerReply(kReplyHeaderSize + kDefaultPayload + 1, view), -1);
    EXPECT_EQ(client.MapPixmoorServerReply(kReplyMapLimit, view), -1);

    client.StopPixmoorServer();
    for (const char* prefix : {kRequestEventPrefix, kReplyEventPrefix, kRequestMappingPrefix, kReplyMappingPrefix})
        EXPECT_FALSE(Win32::SharedObjectExists(PixmoorObjectName(prefix, type, pid))) << prefix;
}

TEST_F(ServerChild, DeadServerEndsTheWait)
{
    ASSERT_TRUE(client.StartPixmoorServerAt(kServer));
    const int32_t type = client.ApplicationType();
    ::kill(pid_t(client.ServerProcessId()), SIGKILL);
    WriteField<uint64_t>(client.RequestBlock(), kRequestCommand, kPixmoorOpenFile);
    client.SendPixmoorServerRequest(); // returns: the server has ended
    EXPECT_EQ(client.WaitForServerExit(), -1009);
    const void* view = nullptr;
    EXPECT_EQ(client.MapPixmoorServerReply(kReplyHeaderSize, view), -1) << "its last reply is not this one's";
    client.StopPixmoorServer();
    EXPECT_FALSE(Win32::SharedObjectExists(PixmoorObjectName(kReplyMappingPrefix, type, ::getpid())))
        << "the stale reply is removed";
}

// The client is killed while its server waits: a middle process runs the
// client and is killed; the server, its child, ends with 0. This process
// adopts the orphan, so it can read the exit code.
TEST(PixmoorServerProcess, ServerEndsWhenItsClientIsKilled)
{
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t middle = ::fork();
    ASSERT_GE(middle, 0);
    if (middle == 0) {
        ::close(pipeFds[0]);
        PixmoorClientChannel client;
        if (!client.StartPixmoorServerAt(kServer))
            ::_exit(2);
        const uint32_t server = client.ServerProcessId();
        if (::write(pipeFds[1], &server, sizeof server) != sizeof server)
            ::_exit(3);
        for (;;)
            ::pause();
    }
    ::close(pipeFds[1]);
    uint32_t server = 0;
    ASSERT_EQ(::read(pipeFds[0], &server, sizeof server), ssize_t(sizeof server));
    ::close(pipeFds[0]);
    ::kill(middle, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(middle, &status, 0), middle);
    // Adopted here once its parent died: its own end in order.
    status = -1;
    ASSERT_EQ(::waitpid(pid_t(server), &status, 0), pid_t(server));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    // The killed client's objects stay behind: remove them.
    const int32_t type = KLX::GetApplicationType();
    for (const char* prefix : {kRequestEventPrefix, kReplyEventPrefix, kRequestMappingPrefix, kReplyMappingPrefix})
        Win32::RemoveSharedObject(PixmoorObjectName(prefix, type, uint32_t(middle)));
    EXPECT_FALSE(Win32::SharedObjectExists(PixmoorObjectName(kReplyMappingPrefix, type, uint32_t(middle))));
}

} // namespace

// The server manager against the scripted server: starting and reusing the
// server, the connect count, the failures that answer 0xA00F0001, peers
// that are not ours, a closed session, and the interface rules.
#include <chrono>
#include <filesystem>
#include <thread>

#include "LinkFixture.h"
#include "Win32/Process.h"
#include "Win32/RuntimeFolder.h"
#include "hotlink/Hotlink.h"
#include "qt32link/QT32Link.h"
#include "qt32link/QT32LinkTesting.h"

namespace {

using namespace QT32Link;
namespace lt = QT32Link::testing;

template <class F>
bool Eventually(F done)
{
    for (int i = 0; i < 20000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

class ServerConnection : public LinkFixture {};
class ServerConnectionWith : public LinkFixture, public ::testing::WithParamInterface<const char*> {};

// The first Connect starts the server (the movie server or the scripted one)
// through the linking service; a second on the live session answers at once;
// only the matching Disconnect tears down.
TEST_P(ServerConnectionWith, ConnectStartsOnceAndCountsPairs)
{
    UseServer(GetParam());
    auto manager = CreateServerManagerInstance();
    ASSERT_TRUE(manager);
    const size_t before = hotlink::testing::ConnectionRequests();
    EXPECT_EQ(manager->Connect(), 0);
    EXPECT_EQ(hotlink::testing::ConnectionRequests(), before + 1);
    const uint32_t server = RecordedServer();
    EXPECT_TRUE(Win32::IsProcessAlive(server));
    const auto rpc = lt::ManagerRPCClient();
    EXPECT_TRUE(rpc);
    EXPECT_EQ(manager->Connect(), 0);
    EXPECT_EQ(lt::ManagerConnectCount(), 2);
    EXPECT_EQ(hotlink::testing::ConnectionRequests(), before + 1);
    EXPECT_EQ(lt::ManagerRPCClient(), rpc);
    manager->Disconnect();
    EXPECT_TRUE(lt::ManagerHasSession());
    EXPECT_TRUE(lt::ManagerRPCClient());
    manager->Disconnect();
    EXPECT_EQ(lt::ManagerConnectCount(), 0);
    EXPECT_FALSE(lt::ManagerHasSession());
    EXPECT_FALSE(lt::ManagerRPCClient());
    EXPECT_FALSE(lt::ManagerTransport());
    // Without a session the server ends by itself.
    EXPECT_TRUE(Eventually([&] { return !Win32::IsProcessAlive(server); }));
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerConnectionWith, ::testing::Values(QT32_TEST_SERVER, QT32_MOVIE_SERVER),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "Scripted" : "Movie");
                         });

// An unmatched Disconnect leaves the count below 0 and tears nothing down.
TEST_F(ServerConnection, DisconnectWithoutConnectTearsNothingDown)
{
    auto manager = CreateServerManagerInstance();
    manager->Disconnect();
    EXPECT_EQ(lt::ManagerConnectCount(), -1);
    EXPECT_EQ(manager->Connect(), 0);
    EXPECT_EQ(lt::ManagerConnectCount(), 0);
    manager->Disconnect();
    EXPECT_EQ(lt::ManagerConnectCount(), -1);
    EXPECT_TRUE(lt::ManagerHasSession());
    EXPECT_TRUE(lt::ManagerRPCClient());
}

// Failures before any connection attempt: no server program, no usable
// runtime folder.
TEST_F(ServerConnection, MissingServerOrLinkErrorAnswerUnreachable)
{
    auto manager = CreateServerManagerInstance();
    UseServer("");
    const size_t before = hotlink::testing::ConnectionRequests();
    EXPECT_EQ(manager->Connect(), kResultServerUnreachable);
    EXPECT_EQ(hotlink::testing::ConnectionRequests(), before);
    EXPECT_EQ(lt::ManagerConnectCount(), 1);

    UseServer(QT32_TEST_SERVER);
    const std::string open = dir + "/open";
    std::filesystem::create_directories(open);
    std::filesystem::permissions(open, std::filesystem::perms(0755));
    ::setenv("QVT_RUNTIME_DIR", open.c_str(), 1);
    EXPECT_EQ(manager->Connect(), kResultServerUnreachable);
    EXPECT_EQ(hotlink::testing::ConnectionRequests(), before);
    EXPECT_EQ(lt::ManagerConnectCount(), 2);
    EXPECT_FALSE(lt::ManagerRPCClient());
}

// A killed server closes the session: the session goes, the RPC client
// stays; a report of port 0 then leaves it as it was; the next Connect
// starts a new server with a new transport, session and RPC client.
TEST_F(ServerConnection, KilledServerIsReplacedOnTheNextConnect)
{
    auto manager = CreateServerManagerInstance();
    ASSERT_EQ(manager->Connect(), 0);
    const auto rpc = lt::ManagerRPCClient();
    const auto transport = lt::ManagerTransport();
    const uint32_t first = RecordedServer();
    Win32::EndProcess(first);
    ASSERT_TRUE(Eventually([&] { return !lt::ManagerHasSession(); }));
    EXPECT_EQ(lt::ManagerRPCClient(), rpc);

    ::setenv("QT32TEST_MODE", "exit", 1); // the next server never registers
    EXPECT_EQ(manager->Connect(), kResultServerUnreachable);
    EXPECT_EQ(lt::ManagerRPCClient(), rpc);
    EXPECT_FALSE(lt::ManagerHasSession());

    ::unsetenv("QT32TEST_MODE");
    const size_t before = hotlink::testing::ConnectionRequests();
    EXPECT_EQ(manager->Connect(), 0);
    EXPECT_EQ(hotlink::testing::ConnectionRequests(), before + 1);
    EXPECT_TRUE(lt::ManagerHasSession());
    EXPECT_NE(lt::ManagerRPCClient(), rpc);
    EXPECT_NE(lt::ManagerTransport(), transport);
    EXPECT_NE(RecordedServer(), first);
}

// Only our own server is connected: a listener without the link secret,
// and a record naming a host that is not loopback, answer unreachable.
TEST_F(ServerConnection, PeersThatAreNotOursAreNotConnected)
{
    struct Case {
        const char* mode;
    };
    for (const char* mode : {"fake", "host=10.1.2.3", "host=example.invalid"}) {
        auto manager = CreateServerManagerInstance();
        ::setenv("QT32TEST_MODE", mode, 1);
        EXPECT_EQ(manager->Connect(), kResultServerUnreachable) << mode;
        EXPECT_FALSE(lt::ManagerHasSession()) << mode;
        EXPECT_FALSE(lt::ManagerRPCClient()) << mode;
        if (const uint32_t pid = RecordedServer())
            servers.push_back(pid);
        std::filesystem::remove(hotlink::RecordPathForName(u"Tollan Reelmill Tyr5 QT32Service"));
    }
}

// A second process of the same user reuses the server the first holds.
TEST_F(ServerConnection, SecondProcessReusesTheServer)
{
    auto manager = CreateServerManagerInstance();
    ASSERT_EQ(manager->Connect(), 0);
    const uint32_t server = RecordedServer();
    std::string output;
    EXPECT_EQ(RunChild("connect", output), 0);
    EXPECT_EQ(output, "connect 0\nserver " + std::to_string(server) + "\n");
    EXPECT_EQ(RecordedServer(), server);
}

// QueryInterface: the own ID, the extra ID and the base ID answer; others do not.
TEST_F(ServerConnection, ManagerQueryInterfaceTable)
{
    auto manager = CreateServerManagerInstance();
    struct Case {
        QDR::IID iid;
        bool found;
    };
    const Case cases[] = {{IQT32ServiceManager::kIID, true},
                          {IQT32ServiceManager::kExtraIID, true},
                          {QDR::QDRUnknown::kIID, true},
                          {IQT32Link::kIID, false},
                          {IQT32Link::kExtraIID, false}};
    for (const Case& c : cases) {
        void* out = reinterpret_cast<void*>(1);
        const QDR::Result r = manager->QueryInterface(c.iid, &out);
        EXPECT_EQ(r, c.found ? QDR::kSuccess : QDR::kResultNotSupported) << c.iid.AsStdString();
        EXPECT_EQ(out != nullptr, c.found);
        if (out)
            static_cast<QDR::QDRUnknown*>(out)->Release();
    }
    QDR::InterfaceRef<QDR::QDRUnknown> self = manager->GetRef();
    EXPECT_TRUE(QDR::IsSameObject(self.Get(), manager.Get()));
}

// After the last release the storage rests, and the next instance is new.
TEST_F(ServerConnection, NewInstanceAfterTheLastRelease)
{
    {
        auto manager = CreateServerManagerInstance();
        EXPECT_EQ(lt::ManagerReferenceCount(), 1);
        ASSERT_EQ(manager->Connect(), 0);
        EXPECT_EQ(lt::ManagerConnectCount(), 1);
    }
    EXPECT_EQ(lt::ManagerReferenceCount(), -10000000);
    auto fresh = CreateServerManagerInstance();
    EXPECT_EQ(lt::ManagerConnectCount(), 0);
    EXPECT_FALSE(lt::ManagerHasSession());
    EXPECT_FALSE(lt::ManagerRPCClient());
}

} // namespace

// Loopback sessions: messages in order on the executor, the secret exchange
// refusing peers without the secret, non-loopback hosts never tried, and
// the session-closed handlers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nettle/hmac.h>

#include "qeltransport/SocketTransport.h"

namespace {

using namespace qeltransport;
using zereviz::threads::CreateAsyncThreadedExecutor;

// Waits (as a watchdog, not a time limit) until `done` holds.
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

// A raw client's socket connected to 127.0.0.1 at `port`, or -1.
int ConnectLoopback(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qeltransport-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        ::setenv("QVT_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("QVT_RUNTIME_DIR");
        std::filesystem::remove_all(dir);
    }
    std::string dir;
};

// A plain listener that answers whatever it is sent with bytes of its own.
struct FakeListener {
    int fd = -1;
    uint16_t port = 0;
    std::thread thread;
    FakeListener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd, 4), 0);
        socklen_t n = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        thread = std::thread([this] {
            const int c = ::accept(fd, nullptr, nullptr);
            if (c < 0)
                return;
            char buf[40];
            ::recv(c, buf, sizeof buf, MSG_WAITALL);
            std::string junk(64, 'j');
            ::send(c, junk.data(), junk.size(), MSG_NOSIGNAL);
            ::recv(c, buf, sizeof buf, 0);
            ::close(c);
        });
    }
    ~FakeListener()
    {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        thread.join();
    }
};

// Messages cross both ways in order, on the transport's executor thread.
TEST_F(TransportTest, MessagesCrossInOrderOnTheExecutor)
{
    auto serverExecutor = CreateAsyncThreadedExecutor(u"server", 1, 0);
    auto server = SocketTransport::Create(serverExecutor);
    std::mutex m;
    SessionPtr serverSide;
    const uint16_t port = server->ServerStart([&](const SessionPtr& s) {
        s->SetReceiver([s](std::string&& msg) { s->Send("echo:" + msg); }, [] {});
        std::lock_guard g(m);
        serverSide = s;
    });
    ASSERT_NE(port, 0);

    auto clientExecutor = CreateAsyncThreadedExecutor(u"client", 1, 0);
    std::atomic<zereviz::threads::ThreadID> executorThread{0};
    clientExecutor->CallAsync([&] { executorThread = zereviz::threads::GetCurrentThreadID(); });
    auto client = SocketTransport::Create(clientExecutor);
    SessionPtr session = client->ClientStart("127.0.0.1", port);
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->IsClosed());
    std::vector<std::string> got;
    std::atomic<bool> wrongThread{false};
    session->SetReceiver(
        [&](std::string&& msg) {
            if (zereviz::threads::GetCurrentThreadID() != executorThread)
                wrongThread = true;
            std::lock_guard g(m);
            got.push_back(msg);
        },
        [] {});
    const std::vector<std::string> sent = {"one", "", std::string(100000, 'x'), "four"};
    for (const auto& s : sent)
        EXPECT_TRUE(session->Send(s));
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard g(m);
        return got.size() == sent.size();
    }));
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(got[i], "echo:" + sent[i]);
    EXPECT_FALSE(wrongThread);
    EXPECT_FALSE(session->Send(std::string(kMaxMessageSize + 1, 'x')));
    session->shutdown();
    EXPECT_TRUE(session->IsClosed());
    EXPECT_FALSE(session->Send("late"));
    EXPECT_TRUE(Eventually([&] { return server->OpenSessionCount() == 0; }));
}

// Hosts other than the loopback names give no session, without any attempt.
TEST_F(TransportTest, OnlyLoopbackHostsAreConnected)
{
    auto transport = SocketTransport::Create(CreateAsyncThreadedExecutor(u"t", 1, 0));
    const uint16_t port = transport->ServerStart({});
    ASSERT_NE(port, 0);
    struct Case {
        const char* host;
        bool connected;
    };
    const Case cases[] = {{"127.0.0.1", true},  {"localhost", true},        {"10.1.2.3", false},
                          {"127.0.0.2", false}, {"example.invalid", false}, {"", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsLoopbackHost(c.host), c.connected) << c.host;
        SessionPtr s = transport->ClientStart(c.host, port);
        EXPECT_EQ(bool(s), c.connected) << c.host;
        if (s)
            s->shutdown();
    }
    EXPECT_FALSE(transport->ClientStart("127.0.0.1", 0));
}

// A listener that cannot prove the secret is not connected; a client that
// cannot prove it is dropped by the server.
TEST_F(TransportTest, PeersWithoutTheSecretAreRefused)
{
    auto transport = SocketTransport::Create(CreateAsyncThreadedExecutor(u"t", 1, 0));
    {
        FakeListener fake;
        EXPECT_FALSE(transport->ClientStart("127.0.0.1", fake.port));
    }
    {
        FakeListener fake;
        EXPECT_FALSE(ProbePeer("127.0.0.1", fake.port));
    }
    std::atomic<int> opened{0};
    const uint16_t port = transport->ServerStart([&](const SessionPtr&) { ++opened; });
    ASSERT_NE(port, 0);
    EXPECT_TRUE(ProbePeer("127.0.0.1", port));
    // A raw client: the right magic, then a wrong proof.
    const int fd = ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    std::string hello = "QVTLINK1" + std::string(32, 'n');
    ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
    char answer[64];
    ASSERT_EQ(::recv(fd, answer, sizeof answer, MSG_WAITALL), 64);
    std::string wrong(32, 'w');
    ::send(fd, wrong.data(), wrong.size(), MSG_NOSIGNAL);
    char ok = 0;
    EXPECT_EQ(::recv(fd, &ok, 1, MSG_WAITALL), 0); // closed without the ok byte
    ::close(fd);
    EXPECT_TRUE(Eventually([&] { return opened.load() == 1; })); // only the probe got through
}

// A raw client that sends its hello, lets the server's transport go while
// the server waits for its proof, then sends the right proof or a wrong one:
// answers the descriptor (or -1) with the server's I/O stopped.
int ProveAfterTheServerStopped(bool rightProof, const std::string& secret)
{
    auto transport = SocketTransport::Create(CreateAsyncThreadedExecutor(u"t", 1, 0));
    const uint16_t port = transport->ServerStart({});
    const int fd = port ? ConnectLoopback(port) : -1;
    if (fd < 0)
        return -1;
    uint8_t hello[8 + 32] = {'Q', 'V', 'T', 'L', 'I', 'N', 'K', '1'};
    for (size_t i = 8; i < sizeof hello; ++i)
        hello[i] = uint8_t(i * 7);
    uint8_t answer[32 + SHA256_DIGEST_SIZE];
    if (::send(fd, hello, sizeof hello, MSG_NOSIGNAL) != ssize_t(sizeof hello) ||
        ::recv(fd, answer, sizeof answer, MSG_WAITALL) != ssize_t(sizeof answer)) {
        ::close(fd);
        return -1;
    }
    transport.reset();
    if (!Eventually([] { return qeltransport::testing::RunningTransportCount() == 0; })) {
        ::close(fd);
        return -1;
    }
    uint8_t mine[SHA256_DIGEST_SIZE] = {};
    if (rightProof) {
        hmac_sha256_ctx ctx;
        hmac_sha256_set_key(&ctx, secret.size(), reinterpret_cast<const uint8_t*>(secret.data()));
        hmac_sha256_update(&ctx, 6, reinterpret_cast<const uint8_t*>("client"));
        hmac_sha256_update(&ctx, 32, hello + 8);
        hmac_sha256_update(&ctx, 32, answer);
        hmac_sha256_digest(&ctx, SHA256_DIGEST_SIZE, mine);
    }
    if (::send(fd, mine, sizeof mine, MSG_NOSIGNAL) != ssize_t(sizeof mine)) {
        ::close(fd);
        return -1;
    }
    // A watchdog for the end of the stream the tests wait for.
    timeval wait{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
}

// A peer whose secret exchange ends only after the server's transport has
// gone and its I/O has stopped is closed, not left open with a session that
// nothing will ever run (nor the transport's state kept alive by it).
TEST_F(TransportTest, APeerProvenAfterTheServerStoppedIsClosed)
{
    std::string secret;
    ASSERT_TRUE(LoadLinkSecret(secret));
    // Transports of earlier tests end first, so the count is this test's.
    ASSERT_TRUE(Eventually([] { return qeltransport::testing::RunningTransportCount() == 0; }));
    const int fd = ProveAfterTheServerStopped(true, secret);
    ASSERT_GE(fd, 0);
    uint8_t ok = 0;
    ASSERT_EQ(::recv(fd, &ok, 1, MSG_WAITALL), 1);
    EXPECT_EQ(ok, 1);
    char more = 0;
    EXPECT_EQ(::recv(fd, &more, 1, 0), 0);
    ::close(fd);
}

// So is one whose proof is wrong: its closing is not posted into the I/O
// that has stopped.
TEST_F(TransportTest, APeerRefusedAfterTheServerStoppedIsClosed)
{
    std::string secret;
    ASSERT_TRUE(LoadLinkSecret(secret));
    ASSERT_TRUE(Eventually([] { return qeltransport::testing::RunningTransportCount() == 0; }));
    const int fd = ProveAfterTheServerStopped(false, secret);
    ASSERT_GE(fd, 0);
    char more = 0;
    EXPECT_EQ(::recv(fd, &more, 1, 0), 0); // the end, with no ok byte
    ::close(fd);
}

// The closed handlers run with the session when the peer goes away.
TEST_F(TransportTest, SessionClosedHandlerRunsWhenThePeerCloses)
{
    auto server = SocketTransport::Create(CreateAsyncThreadedExecutor(u"s", 1, 0));
    std::mutex m;
    std::vector<SessionPtr> serverSessions;
    const uint16_t port = server->ServerStart([&](const SessionPtr& s) {
        std::lock_guard g(m);
        serverSessions.push_back(s);
    });
    auto client = SocketTransport::Create(CreateAsyncThreadedExecutor(u"c", 1, 0));
    std::atomic<Session*> closedOne{nullptr};
    std::atomic<bool> receiverSaw{false};
    client->RegisterSessionClosedHandler([&](const SessionPtr& s) {
        closedOne = s.get();
        return 0;
    });
    SessionPtr session = client->ClientStart("127.0.0.1", port);
    ASSERT_TRUE(session);
    session->SetReceiver([](std::string&&) {}, [&] { receiverSaw = true; });
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard g(m);
        return serverSessions.size() == 1;
    }));
    {
        std::lock_guard g(m);
        serverSessions[0]->shutdown();
    }
    EXPECT_TRUE(Eventually([&] { return closedOne.load() == session.get(); }));
    EXPECT_TRUE(session->IsClosed());
    EXPECT_TRUE(receiverSaw);
}

// The secret is made once, private; a secret file open to others is refused.
TEST_F(TransportTest, LinkSecretIsPrivateAndChecked)
{
    std::string a, b;
    ASSERT_TRUE(LoadLinkSecret(a));
    ASSERT_TRUE(LoadLinkSecret(b));
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a, b);
    const std::string path = dir + "/run/link-secret";
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::chmod(path.c_str(), 0644);
    EXPECT_FALSE(LoadLinkSecret(b));
    auto transport = SocketTransport::Create(CreateAsyncThreadedExecutor(u"t", 1, 0));
    EXPECT_EQ(transport->ServerStart({}), 0);
}

} // namespace

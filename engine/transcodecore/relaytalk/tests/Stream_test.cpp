#include "transcodecore/relaytalk/Stream.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "RelaytalkTestSupport.h"
#include "Win32/Mailslot.h"
#include "qelcore/Debug.h"
#include "transcodecore/relaytalk/Identity.h"

using ZjqObjects::InterAppStream;
using ZjqObjects::SoString;

namespace {

class StreamTest : public RelaytalkTest::HomeFixture {
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        ::setenv("QVT_RUNTIME_DIR", (home + "/run").c_str(), 1);
        RelaytalkUtils::loadIdentity();
    }
    void TearDown() override
    {
        ZjqObjects::closeProcessStream();
        RelaytalkUtils::releaseIdentity();
        ::unsetenv("QVT_RUNTIME_DIR");
        HomeFixture::TearDown();
    }
    std::string userFolder() const
    {
        return home + "/run/tollan/" + SoString(RelaytalkUtils::userId()).lowered().text();
    }
    int socketFiles() const
    {
        int n = 0;
        std::error_code ec;
        for (auto& e : std::filesystem::recursive_directory_iterator(home + "/run", ec))
            n += e.is_socket() ? 1 : 0;
        return n;
    }
};

// Runs `body` in a child; its exit status (0 = true).
template <typename F>
int inChild(F body)
{
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body() ? 0 : 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// A taken name: not open here nor in another process; free again after.
TEST_F(StreamTest, TakenNameAndCanCreate)
{
    auto* first = new InterAppStream("gadgetry-3.0", false);
    ASSERT_TRUE(first->isOpen());
    InterAppStream second("gadgetry-3.0", false);
    EXPECT_FALSE(second.isOpen());
    EXPECT_FALSE(second.canCreate("Gadgetry-3.0", false)); // names ignore case
    EXPECT_EQ(inChild([] { return !InterAppStream("gadgetry-3.0", false).isOpen(); }), 0);
    delete first;
    EXPECT_TRUE(second.canCreate("gadgetry-3.0", false));
    EXPECT_EQ(socketFiles(), 0);
}

// The factory moves to instances 1 to 8; a name with an instance tries no other.
TEST_F(StreamTest, OpenStreamInstances)
{
    InterAppStream* a = ZjqObjects::openStream("gadgetry-3.0");
    InterAppStream* b = ZjqObjects::openStream("gadgetry-3.0");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(b->name().text()), "gadgetry_1-3.0");
    EXPECT_EQ(ZjqObjects::openStream("gadgetry_1-3.0"), nullptr);
    EXPECT_EQ(ZjqObjects::openStream(""), nullptr);
    delete a;
    delete b;
    ZjqObjects::openProcessStream("qvt-5.0#main");
    ASSERT_NE(ZjqObjects::processStream(), nullptr);
    EXPECT_EQ(std::string(ZjqObjects::processStream()->name().text()), "qvt-5.0#ping");
}

// Texts arrive whole and in order; an empty one is a zero-byte message.
TEST_F(StreamTest, SendAndReadInOrder)
{
    InterAppStream rx("receiver-1.0", false);
    InterAppStream tx("sender-1.0", false);
    ASSERT_TRUE(rx.isOpen());
    EXPECT_FALSE(rx.hasPending());
    EXPECT_FALSE(rx.readOne());
    EXPECT_TRUE(tx.send("receiver-1.0", SoString("one\n")));
    EXPECT_TRUE(tx.send("receiver-1.0", SoString("")));
    EXPECT_TRUE(tx.send("RECEIVER-1.0", SoString("two")));
    EXPECT_TRUE(tx.send("receiver-1.0", SoString("three")));
    EXPECT_TRUE(rx.hasPending());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(rx.readOne()) << i;
    EXPECT_FALSE(rx.readOne());
    EXPECT_EQ(std::string(rx.takeText().text()), "one\ntwothree");
    EXPECT_TRUE(rx.isEmpty());
    EXPECT_FALSE(tx.send("nobody-1.0", SoString("x")));
    // Too long for one datagram: not sent.
    std::string big(4 << 20, 'x');
    EXPECT_FALSE(tx.send("receiver-1.0", SoString(big.c_str())));
    // An unopened stream can still send.
    InterAppStream taken("receiver-1.0", false);
    EXPECT_FALSE(taken.isOpen());
    EXPECT_TRUE(taken.send("receiver-1.0", SoString("four")));
    EXPECT_TRUE(rx.readOne());
    EXPECT_EQ(std::string(rx.takeText().text()), "four");
}

// A stream left by a killed process is taken over; a normal exit leaves no file.
TEST_F(StreamTest, StaleSocketTakenOverAndCleanExit)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        auto* s = new InterAppStream("victim-1.0", false);
        char c = s->isOpen() ? 'y' : 'n';
        (void)::write(ready[1], &c, 1);
        for (;;)
            ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    EXPECT_FALSE(InterAppStream("victim-1.0", false).isOpen());
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(socketFiles(), 1);
    {
        InterAppStream s("victim-1.0", false);
        EXPECT_TRUE(s.isOpen());
    }
    EXPECT_EQ(inChild([] {
                  new InterAppStream("leaky-1.0", false); // never destroyed: exit removes it
                  std::exit(0);
                  return true;
              }),
              0);
    EXPECT_EQ(socketFiles(), 0);
}

// Two processes opening one name at the same moment never both win.
TEST_F(StreamTest, RaceForOneNameHasOneWinner)
{
    for (int round = 0; round < 200; ++round) {
        int go[2], result[2], hold[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(result), 0);
        ASSERT_EQ(::pipe(hold), 0);
        pid_t kids[2];
        for (pid_t& k : kids) {
            k = ::fork();
            if (k == 0) {
                char c;
                (void)::read(go[0], &c, 1);
                InterAppStream s("contested-1.0", false);
                char r = s.isOpen() ? '1' : '0';
                (void)::write(result[1], &r, 1);
                (void)::read(hold[0], &c, 1); // hold the name until both answered
                ::_exit(0);
            }
        }
        (void)!::write(go[1], "ab", 2);
        int winners = 0;
        for (int i = 0; i < 2; ++i) {
            char r;
            ASSERT_EQ(::read(result[0], &r, 1), 1);
            winners += r == '1';
        }
        (void)!::write(hold[1], "cd", 2);
        for (pid_t k : kids)
            ::waitpid(k, nullptr, 0);
        for (int fd : {go[0], go[1], result[0], result[1], hold[0], hold[1]})
            ::close(fd);
        ASSERT_EQ(winners, 1) << "round " << round;
    }
}

// Folders open to others are refused; odd names are hashed and still meet;
// the alternate prefix lies outside the user's folder.
TEST_F(StreamTest, FoldersNamesAndPrefixes)
{
    {
        InterAppStream first("plain-1.0", false);
        ASSERT_TRUE(first.isOpen());
    }
    ASSERT_EQ(::chmod((home + "/run").c_str(), 0755), 0);
    std::string traced;
    zereviz::debug::SetTraceLevel("Relaytalk", 9);
    // Set on every run: a repeated run has a new `traced`.
    static std::string* sink;
    sink = &traced;
    zereviz::debug::SetTraceSink([](std::string_view line) { *sink += std::string(line); });
    EXPECT_FALSE(InterAppStream("plain-1.0", false).isOpen());
    zereviz::debug::SetTraceSink(nullptr);
    sink = nullptr;
    zereviz::debug::ClearTraceLevels();
    EXPECT_NE(traced.find("not private"), std::string::npos);
    ASSERT_EQ(::chmod((home + "/run").c_str(), 0700), 0);

    for (const std::string& name : {std::string(255, 'n'), std::string("a/b/../c")}) {
        InterAppStream rx(name.c_str(), false);
        ASSERT_TRUE(rx.isOpen()) << name;
        InterAppStream tx("tx-1.0", false);
        EXPECT_TRUE(tx.send(name.c_str(), SoString("hi")));
        EXPECT_TRUE(rx.readOne());
        std::string path = Win32::MailslotSocketPath(std::string(rx.prefix().text()) + name);
        EXPECT_EQ(path.substr(path.rfind('/') + 1, 1), "~");
        EXPECT_EQ(path.substr(0, path.rfind('/')), userFolder());
    }
    InterAppStream alt("thing", true);
    ASSERT_TRUE(alt.isOpen());
    std::string altPath = Win32::MailslotSocketPath(std::string(alt.prefix().text()) + "thing");
    EXPECT_EQ(altPath, home + "/run/kit_and_ned_thing");
    EXPECT_EQ(altPath.find(userFolder()), std::string::npos);
}

// As root: a datagram from a sender that dropped to another user never
// reaches the stream's text; the same from this user does.
TEST_F(StreamTest, OtherUsersDatagramsDropped)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to send as another user";
    InterAppStream rx("guarded-1.0", false);
    ASSERT_TRUE(rx.isOpen());
    std::string path = Win32::MailslotSocketPath(std::string(rx.prefix().text()) + "guarded-1.0");
    for (bool drop : {true, false}) {
        EXPECT_EQ(inChild([&] {
                      int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
                      sockaddr_un a{};
                      a.sun_family = AF_UNIX;
                      std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
                      if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
                          return false;
                      if (drop && ::setuid(65534) != 0)
                          return false;
                      return ::send(fd, "forged", 6, 0) == 6;
                  }),
                  0);
        if (drop) {
            EXPECT_FALSE(rx.readOne());
            EXPECT_FALSE(rx.hasPending());
        } else {
            EXPECT_TRUE(rx.readOne());
        }
    }
    EXPECT_EQ(std::string(rx.takeText().text()), "forged");
}

} // namespace

// Binary-data notifications: each registration's handler runs once with
// what its publisher announced, a cancelled registration leaves no socket
// and no block, and messages from other users are discarded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hotlink/BinaryDataNotification.h"

namespace {

using namespace hotlink;
namespace pc = processcoordination;

// What one handler call delivered, copied out so that a test can check it once the block itself is
// gone. The status starts at 1, which no test here expects, so an Arrival that was never filled in
// cannot pass for a delivered one.
struct Arrival {
    Guid guid;
    bool hasBlock = false;
    uint64_t size = 0;
    uint8_t first = 0;
    int32_t status = 1;
};

// Opens read-only and without O_CREAT, so the probe cannot make the very block it looks for. A
// failed open of whatever kind counts as absent.
bool BlockExists(const Guid& guid)
{
    const int fd = ::shm_open(pc::SharedMemoryName(guid).c_str(), O_RDONLY, 0);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

class BinaryDataNotification : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's in place, so it needs a writable string, and
        // pattern holds the real folder afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "hotlink-data-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        ::setenv("QVT_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    }
    void TearDown() override
    {
        // Checked before the folder is removed, since remove_all would hide a socket that was left
        // behind.
        EXPECT_EQ(hotlink::testing::OpenNotificationCount(), 0u);
        // The folder can be absent, as when a test is skipped before it registers anything.
        if (std::filesystem::exists(dir + "/run/hotlink/data")) {
            EXPECT_TRUE(std::filesystem::is_empty(dir + "/run/hotlink/data"));
        }
        ::unsetenv("QVT_RUNTIME_DIR");
        std::filesystem::remove_all(dir);
    }

    // Registers a handler that hands its one call to the returned future.
    std::future<Arrival> Register(const Guid& guid)
    {
        // Shared pointers, because the handler can run after this function has returned, and a
        // lambda holding the promise itself could not be copied.
        auto promise = std::make_shared<std::promise<Arrival>>();
        auto calls = std::make_shared<int>(0);
        EXPECT_EQ(
            GetBinaryDataWithAsyncNotification(
                guid,
                [promise, calls](const Guid& g, const std::shared_ptr<pc::BinaryReference>& block, int32_t status) {
                    // A second call fails here, and set_value would then throw as well, since a
                    // promise takes only one value.
                    EXPECT_EQ(++*calls, 1);
                    // Size and first byte are read while the handler still holds the block;
                    // without a block both are 0.
                    Arrival a{g, bool(block), block ? block->GetSize() : 0,
                              block ? static_cast<const uint8_t*>(block->GetData())[0] : uint8_t(0), status};
                    promise->set_value(a);
                }),
            0);
        return promise->get_future();
    }

    std::string dir;
};

TEST_F(BinaryDataNotification, EachAnnouncementReachesItsHandlerOnce)
{
    struct Case {
        const char* what;
        int32_t status; // 0: publish a block
        int32_t expectedStatus;
    };
    // Only the quiet end changes on its way: sent as kBinaryDataQuietEnd, it arrives as -6. The
    // positive 0x7FFF arrives as sent, with no block, so a status that is not negative does not
    // promise data.
    const Case cases[] = {{"published", 0, 0},
                          {"quiet end", kBinaryDataQuietEnd, -6},
                          {"failure", -9, -9},
                          {"no data as success", 0x7FFF, 0x7FFF}};
    for (const Case& c : cases) {
        const Guid guid = Guid::CreateUnique();
        auto arrived = Register(guid);
        // The socket must be there as soon as the registration returns, or an announcement sent
        // right after it would find nobody.
        EXPECT_TRUE(std::filesystem::exists(hotlink::testing::NotificationSocketPath(guid)));
        if (c.status == 0) {
            pc::WritableBinaryReference block;
            ASSERT_EQ(pc::PublishBinaryData(guid, pc::kBinaryKind_Audio, 4096, block), 0);
            // The mark goes in before the announcement, because PublishAndNotify leaves the
            // writer's reference invalid.
            static_cast<uint8_t*>(block.GetData())[0] = 0x5A;
            ASSERT_EQ(PublishAndNotify(guid, block), 0);
            EXPECT_FALSE(block.IsValid());
        } else {
            ASSERT_EQ(NotifyWithoutData(guid, c.status), 0);
        }
        // Waits until the handler has run, so the checks below see the state after delivery.
        const Arrival a = arrived.get();
        EXPECT_EQ(a.guid, guid) << c.what;
        EXPECT_EQ(a.status, c.expectedStatus) << c.what;
        EXPECT_EQ(a.hasBlock, c.status == 0) << c.what;
        if (c.status == 0) {
            EXPECT_EQ(a.size, 4096u);
            EXPECT_EQ(a.first, 0x5A);
        }
        // One message per registration: the next finds nobody.
        EXPECT_LT(NotifyWithoutData(guid), 0) << c.what;
        // In the published case the block's name must be gone after delivery; in the other cases
        // no block was made.
        EXPECT_FALSE(BlockExists(guid)) << c.what;
    }
    // A block of nobody's registration is dropped by its publisher.
    const Guid nobody = Guid::CreateUnique();
    pc::WritableBinaryReference block;
    ASSERT_EQ(pc::PublishBinaryData(nobody, pc::kBinaryKind_Data, 8, block), 0);
    EXPECT_LT(PublishAndNotify(nobody, block), 0);
    EXPECT_FALSE(BlockExists(nobody));
    // A block announced but gone before it is taken reaches the handler as a failure.
    const Guid gone = Guid::CreateUnique();
    auto arrived = Register(gone);
    ASSERT_EQ(pc::PublishBinaryData(gone, pc::kBinaryKind_Data, 8, block), 0);
    // Dropped before the message goes out, so status 0 announces a block that can no longer be
    // opened, and the handler gets -1 instead of 0.
    block.Reset();
    ASSERT_EQ(NotifyWithoutData(gone, 0), 0);
    EXPECT_EQ(arrived.get().status, -1);
}

TEST_F(BinaryDataNotification, CancelledRegistrationLeavesNothing)
{
    const Guid guid = Guid::CreateUnique();
    EXPECT_EQ(GetBinaryDataWithAsyncNotification(guid, [](const Guid&, auto, int32_t) { ADD_FAILURE(); }), 0);
    // A guid takes one registration at a time: the second is refused while the first is open, and
    // neither handler may ever be called.
    EXPECT_LT(GetBinaryDataWithAsyncNotification(guid, [](const Guid&, auto, int32_t) { ADD_FAILURE(); }), 0);
    CancelAllOutstandingNotifications(guid);
    EXPECT_FALSE(std::filesystem::exists(hotlink::testing::NotificationSocketPath(guid)));
    pc::WritableBinaryReference block;
    ASSERT_EQ(pc::PublishBinaryData(guid, pc::kBinaryKind_Data, 8, block), 0);
    EXPECT_LT(PublishAndNotify(guid, block), 0);
    EXPECT_FALSE(BlockExists(guid));

    // A block announced while the service is busy, then cancelled before it
    // is delivered: taken and dropped, with no call.
    const Guid busy = Guid::CreateUnique(), late = Guid::CreateUnique();
    // The busy handler sets entered once it runs, then waits for release. Both promises live in
    // the test's frame and entered is captured by reference, so the frame must last until the
    // handler has used it.
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    ASSERT_EQ(GetBinaryDataWithAsyncNotification(busy,
                                                 [&, released](const Guid&, auto, int32_t) {
                                                     entered.set_value();
                                                     released.wait();
                                                 }),
              0);
    ASSERT_EQ(GetBinaryDataWithAsyncNotification(late, [](const Guid&, auto, int32_t) { ADD_FAILURE(); }), 0);
    ASSERT_EQ(NotifyWithoutData(busy), 0);
    // Without this wait, the message for late could be delivered before the cancel and its handler
    // would fail the test.
    entered.get_future().wait();
    ASSERT_EQ(pc::PublishBinaryData(late, pc::kBinaryKind_Data, 8, block), 0);
    ASSERT_EQ(PublishAndNotify(late, block), 0);
    // Announced but not yet taken: the block outlives its writer's reference while the message
    // waits.
    EXPECT_TRUE(BlockExists(late));
    // The cancel has to drop the waiting block before it returns, as the next line looks at once,
    // with the busy handler still blocked.
    CancelAllOutstandingNotifications(late);
    EXPECT_FALSE(BlockExists(late));
    // Released last, so that the checks above run while the service is held up.
    release.set_value();
}

// A message sent by a process of another user is discarded unread; the
// registration then takes its own user's message.
TEST_F(BinaryDataNotification, MessagesOfOtherUsersAreDiscarded)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to send as another user";
    const Guid guid = Guid::CreateUnique();
    auto arrived = Register(guid);
    const std::string path = hotlink::testing::NotificationSocketPath(guid);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on each path, so it never runs the parent's teardown or exit
    // handlers. Code 2 means the connect or the change of user failed, 3 that the send did.
    if (child == 0) {
        // Connected while still allowed into the folder, then sent as nobody.
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path is copied without its terminator; the zeroed address supplies it.
        std::memcpy(address.sun_path, path.data(), path.size());
        // The group ids change before the user ids, because a process that has given up root may
        // no longer change its groups.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        // The second word carries -77, a status that must not show up in the handler.
        const uint32_t message[2] = {0x4E545651, uint32_t(-77)};
        ::_exit(::send(fd, message, sizeof message, 0) == ssize_t(sizeof message) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Proves that the foreign message really was sent; otherwise the test could pass without one.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // Sent after the child has ended, so the foreign message is already queued ahead of it. The -9
    // arrives only if that one did not use up the registration.
    ASSERT_EQ(NotifyWithoutData(guid, -9), 0);
    EXPECT_EQ(arrived.get().status, -9);
}

} // namespace

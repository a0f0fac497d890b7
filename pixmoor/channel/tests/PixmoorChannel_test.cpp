// The channel's names, objects and the reply mapping's growth, both ends in
// one process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "Win32/SharedObjects.h"
#include "pixmoor/PixmoorChannel.h"

namespace {

using namespace pixmoor;

// The type and then the process id follow the prefix directly: type 8 and process 4712 end the
// first name in 84712.
TEST(PixmoorNames, PrefixTypeAndProcessWithoutSeparators)
{
    struct Case {
        const char* prefix;
        int32_t type;
        const char* expected;
    } cases[] = {
        {kRequestEventPrefix, 8, "256A3A1E-88B3-4dd7-9179-2CF89FEC11B284712"},
        {kReplyEventPrefix, 3, "0985D5FA-198D-45be-995C-3C963A17F1FD34712"},
        {kRequestMappingPrefix, 5, "31F2B1B3-3C1B-44b1-8CB3-7E4DD97B396154712"},
        {kReplyMappingPrefix, 8, "BDB0D4D2-DF41-43d1-A240-4F8E70BB612684712"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PixmoorObjectName(c.prefix, c.type, 4712), c.expected);
    EXPECT_EQ(Win32::SharedObjectPath(PixmoorObjectName(kRequestEventPrefix, 8, 4712)),
              "/256A3A1E-88B3-4dd7-9179-2CF89FEC11B284712");
}

// A client's objects and a server's end opened on them, in one process,
// with a type of their own so parallel test programs do not meet.
class ChannelFixture : public ::testing::Test {
protected:
    static constexpr int32_t kType = 77;
    void SetUp() override
    {
        pid = Win32::CurrentProcessId();
        // The order matters: the server's end only opens, so the client must have created the
        // events and the request mapping first.
        ASSERT_TRUE(client.CreatePixmoorObjects(kType, pid));
        ASSERT_TRUE(server.OpenPixmoorChannel(kType, pid));
    }
    void TearDown() override
    {
        // Drops a forced failure that a test did not use up, which could otherwise hit a later
        // test's mapping.
        Win32::testing::FailNextSharedMappingCreations(0);
        server.ClosePixmoorChannel();
        client.ClosePixmoorObjects();
    }
    std::string Name(const char* prefix) const { return PixmoorObjectName(prefix, kType, pid); }
    uint32_t pid = 0;
    PixmoorClientChannel client;
    PixmoorServerChannel server;
};

TEST_F(ChannelFixture, ObjectsArePrivateAndGoWithTheirOwners)
{
    for (const char* prefix : {kRequestEventPrefix, kReplyEventPrefix, kRequestMappingPrefix}) {
        EXPECT_EQ(Win32::SharedObjectMode(Name(prefix)), 0600) << prefix;
    }
    // The reply mapping belongs to the server's side: it does not exist until ConnectClient makes
    // it and goes when that side closes, while the other three names go with the client.
    EXPECT_FALSE(Win32::SharedObjectExists(Name(kReplyMappingPrefix)));
    ASSERT_TRUE(server.ConnectClient());
    EXPECT_EQ(Win32::SharedObjectMode(Name(kReplyMappingPrefix)), 0600);
    EXPECT_EQ(server.RecordedReplySize(), kDefaultPayload + kReplyHeaderSize);
    server.ClosePixmoorChannel();
    EXPECT_FALSE(Win32::SharedObjectExists(Name(kReplyMappingPrefix)));
    client.ClosePixmoorObjects();
    for (const char* prefix : {kRequestEventPrefix, kReplyEventPrefix, kRequestMappingPrefix})
        EXPECT_FALSE(Win32::SharedObjectExists(Name(prefix))) << prefix;
}

TEST_F(ChannelFixture, ReplyGrowth)
{
    ASSERT_TRUE(server.ConnectClient());
    // A reference to the server's own view pointer, so it follows each replacement; `before` and
    // `grown` below are copies to compare it with.
    unsigned char*& view = server.ReplyView();
    // i * 7 is cut to a byte, so 37 * 7 = 259 gives 3; neighbouring bytes differ, and a copy
    // shifted by one would show.
    for (uint32_t i = 0; i < kReplyHeaderSize; ++i)
        view[i] = uint8_t(i * 7);
    const unsigned char* before = view;

    EXPECT_EQ(server.EnsurePixmoorReplyCapacity(kDefaultPayload, view), 0u);
    EXPECT_EQ(view, before) << "fits: nothing changes";

    // One byte past the default forces a new mapping, recorded at the exact size with no spare
    // room.
    EXPECT_EQ(server.EnsurePixmoorReplyCapacity(kDefaultPayload + 1, view), 0u);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(server.RecordedReplySize(), kDefaultPayload + 1 + kReplyHeaderSize);
    bool kept = true;
    for (uint32_t i = 0; i < kReplyHeaderSize; ++i)
        kept = kept && view[i] == uint8_t(i * 7);
    EXPECT_TRUE(kept) << "the header area survives the new mapping";
    view[kReplyHeaderSize + kDefaultPayload] = 1; // the last byte is there

    const unsigned char* grown = view;
    EXPECT_EQ(server.EnsurePixmoorReplyCapacity(kMaximumPayload + 1, view), kReplyGrowthFailed);
    EXPECT_EQ(view, grown) << "refused: the old mapping stays";

    // FreeUnusedMemory drops the record to the default, so the next large
    // frame replaces the mapping.
    EXPECT_EQ(server.EnsurePixmoorReplyCapacity(0, view), 0u);
    EXPECT_EQ(server.RecordedReplySize(), kDefaultPayload + kReplyHeaderSize);
    EXPECT_EQ(server.EnsurePixmoorReplyCapacity(kDefaultPayload + 4096, view), 0u);
    EXPECT_EQ(server.RecordedReplySize(), kDefaultPayload + 4096 + kReplyHeaderSize);
}

TEST_F(ChannelFixture, FailedRecreationLeavesTheHeaderOnly)
{
    ASSERT_TRUE(server.ConnectClient());
    unsigned char*& view = server.ReplyView();
    view[100] = 42;
    // The one forced failure hits the full-size creation; the header-only creation that follows
    // succeeds. The view is then usable although the call reports failure.
    Win32::testing::FailNextSharedMappingCreations(1);
    EXPECT_EQ(server.EnsurePixmoorReplyCapacity(kDefaultPayload * 2, view), kReplyGrowthFailed);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(server.RecordedReplySize(), kReplyHeaderSize);
    EXPECT_EQ(view[100], 42);
    const void* reply = nullptr;
    EXPECT_EQ(client.MapPixmoorServerReply(kReplyHeaderSize, reply), 0);
    client.ReleasePixmoorServerReply();
    // The mapping is now only kReplyHeaderSize long, so asking for one byte more must fail and
    // null the pointer set by the earlier call.
    EXPECT_EQ(client.MapPixmoorServerReply(kReplyHeaderSize + 1, reply), -1) << "smaller than expected";
    EXPECT_EQ(reply, nullptr);
}

TEST_F(ChannelFixture, ReplyMappingSizes)
{
    ASSERT_TRUE(server.ConnectClient());
    const void* reply = nullptr;
    server.ReplyView()[0] = 9;
    ASSERT_EQ(client.MapPixmoorServerReply(kReplyHeaderSize, reply), 0);
    EXPECT_EQ(static_cast<const unsigned char*>(reply)[0], 9);
    client.ReleasePixmoorServerReply();
    // The limit itself is already out of range: only sizes below kReplyMapLimit are tried.
    EXPECT_EQ(client.MapPixmoorServerReply(kReplyMapLimit, reply), -1);
    EXPECT_EQ(client.MapPixmoorServerReply(kReplyHeaderSize + kDefaultPayload + 1, reply), -1);
}

TEST_F(ChannelFixture, ClientRefusesOverlongPaths)
{
    std::u16string path(kMaxPathUnits, u'a');
    EXPECT_TRUE(client.WriteRequestPath(path));
    EXPECT_EQ(ReadField<uint16_t>(client.RequestBlock(), kRequestPath + 2 * kMaxPathUnits), 0);
    // A marker: the refused path starts with 'a', so even a partial write would replace the 'x'.
    client.RequestBlock()[kRequestPath] = 'x';
    EXPECT_FALSE(client.WriteRequestPath(path + u"b"));
    EXPECT_EQ(client.RequestBlock()[kRequestPath], 'x') << "nothing written";
}

TEST(PixmoorChannelOwners, ForeignObjectMakesCreationFail)
{
    const uint32_t pid = Win32::CurrentProcessId();
    PixmoorClientChannel client;
    // Left beforehand under the reply event's name by "another user".
    ASSERT_TRUE(client.CreatePixmoorObjects(78, pid));
    PixmoorClientChannel second;
    // An owner id one above the real one makes the existing objects count as foreign; -1 takes the
    // override back before the first client closes.
    Win32::testing::SetSharedObjectOwnerForTesting(int64_t(::getuid()) + 1);
    EXPECT_FALSE(second.CreatePixmoorObjects(78, pid));
    Win32::testing::SetSharedObjectOwnerForTesting(-1);
    EXPECT_EQ(second.RequestBlock(), nullptr);
    // The failed attempt cleans up after itself, and that must not remove the names the first
    // client still holds.
    EXPECT_TRUE(Win32::SharedObjectExists(PixmoorObjectName(kRequestEventPrefix, 78, pid)));
    client.ClosePixmoorObjects();
}

// A server that never answers (a hung render server) does not hold its
// client: the wait ends at its limit, the program is ended and the start
// fails; until a start works the channel counts as ended, for a restart.
TEST(PixmoorChannelServer, UnansweredRequestEndsAtItsLimit)
{
    PixmoorClientChannel client;
    EXPECT_FALSE(client.ServerHasEnded()) << "nothing started yet";
    // Far below the default of ten minutes, so that the test can wait for it to run out.
    client.SetReplyTimeLimit(300);
    const auto start = std::chrono::steady_clock::now();
    // Started as "sleep type pid": it sleeps for pid seconds, never replying.
    EXPECT_FALSE(client.StartPixmoorServerAt("/bin/sleep"));
    // A minute leaves wide room over 300 ms for a slow machine, yet a start that waited for the
    // default limit would miss it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_FALSE(client.IsStarted());
    // The failed start closed the objects but kept the path, which is what makes this true.
    EXPECT_TRUE(client.ServerHasEnded());
    // The restart runs the same program under the same 300 ms limit and so fails the same way.
    EXPECT_FALSE(client.RestartPixmoorServer());
}

} // namespace

// Blocks published and taken: the data both sides see, the header check, the
// name's lifetime and its mode, and nothing left in the shared-memory folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ProcessCoordination/BinaryData.h"

namespace {

using namespace processcoordination;

bool NameExists(const Guid& guid)
{
    const int fd = ::shm_open(SharedMemoryName(guid).c_str(), O_RDONLY, 0);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

TEST(BinaryData, PublishedBlockReachesTheConsumerAndIsTaken)
{
    const Guid guid = Guid::CreateUnique();
    WritableBinaryReference block;
    ASSERT_EQ(PublishBinaryData(guid, kBinaryKind_Audio, 4096, block), 0);
    ASSERT_TRUE(block.IsValid());
    EXPECT_EQ(block.GetSize(), 4096u);
    EXPECT_EQ(block.GetGuid(), guid);
    for (int i = 0; i < 4096; ++i)
        static_cast<uint8_t*>(block.GetData())[i] = uint8_t(i * 7);

    BinaryReference taken;
    ASSERT_EQ(OpenBinaryData(guid, taken), 0);
    EXPECT_EQ(taken.GetSize(), 4096u);
    EXPECT_EQ(taken.GetKind(), uint32_t(kBinaryKind_Audio));
    EXPECT_EQ(std::memcmp(taken.GetData(), block.GetData(), 4096), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(taken.GetData()) % 16, 0u);
    // Taken: a second consumer finds nothing, the first keeps its map.
    BinaryReference second;
    EXPECT_EQ(OpenBinaryData(guid, second), kResultNotFound);
    EXPECT_FALSE(second.IsValid());
    // The consumer's writes stay in its own map.
    static_cast<uint8_t*>(taken.GetData())[0] = 0xEE;
    EXPECT_EQ(static_cast<uint8_t*>(block.GetData())[0], 0);
    block.Reset();
    EXPECT_EQ(static_cast<uint8_t*>(taken.GetData())[1], 7);
    taken.GiveBack();
    EXPECT_FALSE(taken.IsValid());
}

TEST(BinaryData, NameGoesWithTheLastHoldAndIsPrivate)
{
    const Guid guid = Guid::CreateUnique();
    const mode_t old = ::umask(0);
    WritableBinaryReference block;
    ASSERT_EQ(PublishBinaryData(guid, kBinaryKind_Data, 10, block), 0);
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(("/dev/shm" + SharedMemoryName(guid)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    WritableBinaryReference again;
    EXPECT_EQ(PublishBinaryData(guid, kBinaryKind_Data, 10, again), kResultExists);
    EXPECT_FALSE(again.IsValid());
    WritableBinaryReference copy = block;
    block.Reset();
    EXPECT_TRUE(NameExists(guid));
    copy.Reset();
    EXPECT_FALSE(NameExists(guid));
}

TEST(BinaryData, BlocksThatDoNotFitAreRefused)
{
    struct Case {
        const char* what;
        uint64_t claimed; // header byte count written over the real one
        int32_t expected;
    };
    const Case cases[] = {
        {"exact", 100, 0},
        {"shorter", 10, 0},
        {"one more than the object", 101, kResultBadBlock},
        {"huge", ~uint64_t(0), kResultBadBlock},
    };
    for (const Case& c : cases) {
        const Guid guid = Guid::CreateUnique();
        WritableBinaryReference block;
        ASSERT_EQ(PublishBinaryData(guid, kBinaryKind_Data, 100, block), 0);
        ASSERT_TRUE(processcoordination::testing::SetHeaderByteCount(block, c.claimed));
        BinaryReference taken;
        EXPECT_EQ(OpenBinaryData(guid, taken), c.expected) << c.what;
        EXPECT_EQ(taken.IsValid(), c.expected == 0) << c.what;
        EXPECT_FALSE(NameExists(guid)) << c.what;
    }
    // An object too small for a header is refused and taken; one open to
    // others is refused and left to its owner.
    const Guid tiny = Guid::CreateUnique();
    const int fd = ::shm_open(SharedMemoryName(tiny).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 8), 0);
    ::close(fd);
    BinaryReference taken;
    EXPECT_EQ(OpenBinaryData(tiny, taken), kResultBadBlock);
    EXPECT_FALSE(NameExists(tiny));
    const int open = ::shm_open(SharedMemoryName(tiny).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(open, 0);
    ASSERT_EQ(::ftruncate(open, 64), 0);
    ASSERT_EQ(::fchmod(open, 0644), 0);
    ::close(open);
    EXPECT_EQ(OpenBinaryData(tiny, taken), kResultBadBlock);
    EXPECT_TRUE(NameExists(tiny));
    ::shm_unlink(SharedMemoryName(tiny).c_str());
    EXPECT_FALSE(NameExists(tiny));
}

// Frame-sized blocks in a row (the later ones made ahead of their
// publication): each fresh and zeroed, private to the user, taken by its
// consumer, a taken name refused, and nothing left behind under any name.
TEST(BinaryData, FrameSizedBlocksInARowAreFreshAndLeaveNothing)
{
    // The user's names; other test programs running beside this one publish
    // and take blocks of their own meanwhile, so a name new at the end
    // counts as left behind only when it outlives a wait long enough for
    // theirs to go on a loaded machine.
    auto ours = [] {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator("/dev/shm"))
            if (e.path().filename().string().rfind(SharedMemoryPrefix(), 0) == 0)
                names.insert(e.path().filename().string());
        return names;
    };
    auto leftBehind = [&](const std::set<std::string>& before) {
        std::set<std::string> left;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            left.clear();
            for (const std::string& name : ours())
                if (!before.count(name))
                    left.insert(name);
            if (left.empty() || std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return left;
    };
    const std::set<std::string> before = ours();
    const uint64_t size = 1920 * 1080 * 4;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Guid guid = Guid::CreateUnique();
        const mode_t old = ::umask(0);
        WritableBinaryReference block;
        const int32_t published = PublishBinaryData(guid, kBinaryKind_VideoFrame, size, block);
        ::umask(old);
        ASSERT_EQ(published, 0);
        EXPECT_EQ(block.GetSize(), size);
        auto* data = static_cast<uint8_t*>(block.GetData());
        EXPECT_TRUE(std::all_of(data, data + size, [](uint8_t b) { return b == 0; }));
        struct stat st {};
        ASSERT_EQ(::stat(("/dev/shm" + SharedMemoryName(guid)).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(uint64_t(st.st_size), size + 16);
        std::fill_n(data, size, uint8_t(0x40 + i));
        WritableBinaryReference again;
        EXPECT_EQ(PublishBinaryData(guid, kBinaryKind_VideoFrame, size, again), kResultExists);
        block.HandOver();
        BinaryReference taken;
        ASSERT_EQ(OpenBinaryData(guid, taken), 0);
        EXPECT_EQ(taken.GetKind(), uint32_t(kBinaryKind_VideoFrame));
        ASSERT_EQ(taken.GetSize(), size);
        const auto* seen = static_cast<const uint8_t*>(taken.GetData());
        EXPECT_TRUE(std::all_of(seen, seen + size, [&](uint8_t b) { return b == 0x40 + i; }));
        EXPECT_FALSE(NameExists(guid));
    }
    // A block dropped unpublished takes its name with it.
    const Guid dropped = Guid::CreateUnique();
    {
        WritableBinaryReference block;
        ASSERT_EQ(PublishBinaryData(dropped, kBinaryKind_VideoFrame, size, block), 0);
        EXPECT_TRUE(NameExists(dropped));
    }
    EXPECT_FALSE(NameExists(dropped));
    EXPECT_EQ(leftBehind(before), std::set<std::string>());
}

} // namespace

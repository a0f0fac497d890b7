// Named events and mappings between processes of one user, and watched
// child processes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "Win32/SharedObjects.h"

namespace {

// Checks named events and memory mappings, which are reached as POSIX shared memory objects, and
// child processes watched for their end. Names carry this process's ID, so test programs running
// side by side do not meet. The handle that created an object owns its name: closing it removes
// the object, while closing an opened handle leaves it. The wait function answers 0 for a set
// event, 1 for an ended process and 2 when the time limit runs out. The hooks for owner and
// failure outlast a test, so the fixture resets them.
std::string UniqueName(const char* what) { return std::string("qvt-test-") + what + "-" + std::to_string(::getpid()); }

class SharedObjectsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // -1 and 0 switch the hooks off. Done here, this also happens when an ASSERT stops a test
        // halfway.
        Win32::testing::SetSharedObjectOwnerForTesting(-1);
        Win32::testing::FailNextSharedMappingCreations(0);
    }
};

TEST_F(SharedObjectsTest, EventIsManualResetAndPrivate)
{
    const std::string name = UniqueName("event");
    Win32::SharedEvent* created = Win32::CreateSharedEvent(name);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(Win32::SharedObjectMode(name), 0600);
    Win32::SharedEvent* opened = Win32::OpenSharedEvent(name);
    ASSERT_NE(opened, nullptr);
    EXPECT_FALSE(Win32::IsSharedEventSet(opened));
    Win32::SetSharedEvent(opened);
    // Manual reset: a wait does not consume the signal.
    EXPECT_EQ(Win32::WaitForEventOrProcess(created, nullptr), 0);
    EXPECT_TRUE(Win32::IsSharedEventSet(created));
    Win32::ResetSharedEvent(created);
    EXPECT_FALSE(Win32::IsSharedEventSet(opened));
    // Signalled from another thread while waiting.
    std::thread setter([opened] { Win32::SetSharedEvent(opened); });
    // The setter may run before or during the wait; either gives 0, as the signal stays set.
    EXPECT_EQ(Win32::WaitForEventOrProcess(created, nullptr), 0);
    // The thread uses opened, so it must have finished before that handle is closed.
    setter.join();
    Win32::CloseSharedEvent(opened);
    EXPECT_TRUE(Win32::SharedObjectExists(name));
    Win32::CloseSharedEvent(created);
    EXPECT_FALSE(Win32::SharedObjectExists(name));
}

TEST_F(SharedObjectsTest, CreationReplacesOwnStaleObjectAndRefusesForeignOne)
{
    const std::string name = UniqueName("stale");
    // A stale object of this user, open to others: removed and made again.
    int fd = ::shm_open(Win32::SharedObjectPath(name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::fchmod(fd, 0644);
    ::close(fd);
    Win32::SharedMapping* mapping = Win32::CreateSharedMapping(name, 4096);
    ASSERT_NE(mapping, nullptr);
    // 0600 in place of 0644 shows that the old object was not simply reused as it stood.
    EXPECT_EQ(Win32::SharedObjectMode(name), 0600);
    Win32::CloseSharedMapping(mapping);
    EXPECT_FALSE(Win32::SharedObjectExists(name));

    // One that belongs to another user makes the creation fail.
    fd = ::shm_open(Win32::SharedObjectPath(name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // A test without privileges can't make another user's object, so the hook makes the owner
    // check see a different user instead.
    Win32::testing::SetSharedObjectOwnerForTesting(int64_t(::getuid()) + 1);
    EXPECT_EQ(Win32::CreateSharedMapping(name, 4096), nullptr);
    EXPECT_EQ(Win32::CreateSharedEvent(name), nullptr);
    // A refused object must be left in place for its owner.
    EXPECT_TRUE(Win32::SharedObjectExists(name));
    Win32::testing::SetSharedObjectOwnerForTesting(-1);
    ::shm_unlink(Win32::SharedObjectPath(name).c_str());
}

TEST_F(SharedObjectsTest, OpeningChecksOwnerAccessSizeAndKind)
{
    const std::string name = UniqueName("open");
    Win32::SharedMapping* mapping = Win32::CreateSharedMapping(name, 8192);
    ASSERT_NE(mapping, nullptr);
    auto* view = static_cast<unsigned char*>(Win32::MapSharedView(mapping, 8192, true));
    ASSERT_NE(view, nullptr);
    // Writing the last byte lets the reader below show that the full size is shared.
    view[8191] = 0x5A;

    Win32::SharedMapping* reader = Win32::OpenSharedMapping(name, 8192);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(Win32::MapSharedView(reader, 8192, true), nullptr) << "the other side maps read-only";
    auto* readView = static_cast<const unsigned char*>(Win32::MapSharedView(reader, 8192, false));
    ASSERT_NE(readView, nullptr);
    EXPECT_EQ(readView[8191], 0x5A);
    Win32::UnmapSharedView(const_cast<unsigned char*>(readView), 8192);
    Win32::CloseSharedMapping(reader);

    EXPECT_EQ(Win32::OpenSharedMapping(name, 8193), nullptr) << "smaller than asked";
    EXPECT_EQ(Win32::OpenSharedEvent(name), nullptr) << "not an event";
    Win32::testing::SetSharedObjectOwnerForTesting(int64_t(::getuid()) + 1);
    // Asks for 1 byte, which the size check allows, so that only the owner can cause the refusal.
    EXPECT_EQ(Win32::OpenSharedMapping(name, 1), nullptr) << "another user's";
    Win32::testing::SetSharedObjectOwnerForTesting(-1);
    int fd = ::shm_open(Win32::SharedObjectPath(name).c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    ::fchmod(fd, 0640);
    ::close(fd);
    EXPECT_EQ(Win32::OpenSharedMapping(name, 1), nullptr) << "open to the group";
    EXPECT_EQ(Win32::OpenSharedMapping(UniqueName("missing"), 1), nullptr);

    Win32::UnmapSharedView(view, 8192);
    Win32::CloseSharedMapping(mapping);
}

TEST_F(SharedObjectsTest, FailedCreationHook)
{
    Win32::testing::FailNextSharedMappingCreations(1);
    const std::string name = UniqueName("fail");
    EXPECT_EQ(Win32::CreateSharedMapping(name, 64), nullptr);
    // The count of 1 is used up by the first call, and that failure leaves nothing behind that
    // blocks the same name.
    Win32::SharedMapping* mapping = Win32::CreateSharedMapping(name, 64);
    ASSERT_NE(mapping, nullptr);
    Win32::CloseSharedMapping(mapping);
}

TEST_F(SharedObjectsTest, WaitEndsWhenTheWatchedChildEnds)
{
    struct Case {
        const char* script;
        // An exit status of 255 comes back as -1, and an end by a signal as -1000 less its number:
        // signal 9 gives -1009.
        int exitCode;
    } cases[] = {{"exit 7", 7}, {"exit 255", -1}, {"kill -9 $$", -1009}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string name = UniqueName("wait");
        Win32::SharedEvent* event = Win32::CreateSharedEvent(name);
        ASSERT_NE(event, nullptr);
        Win32::ProcessWatch* child = Win32::SpawnWatchedProcess("/bin/sh", {"-c", c.script});
        ASSERT_NE(child, nullptr);
        // Nothing sets the event, so only the child's end can finish this wait with 1.
        EXPECT_EQ(Win32::WaitForEventOrProcess(event, child), 1);
        EXPECT_TRUE(Win32::WatchedProcessHasEnded(child));
        EXPECT_EQ(Win32::WaitForWatchedProcessExit(child), c.exitCode);
        Win32::CloseProcessWatch(child);
        Win32::CloseSharedEvent(event);
    }
}

// A limited wait on a child that never answers (stopped, as a hung helper)
// ends with 2 within its limit; the child can then be ended.
TEST_F(SharedObjectsTest, LimitedWaitEndsOnAStoppedChild)
{
    const std::string name = UniqueName("limit");
    Win32::SharedEvent* event = Win32::CreateSharedEvent(name);
    ASSERT_NE(event, nullptr);
    Win32::ProcessWatch* child = Win32::SpawnWatchedProcess("/bin/sh", {"-c", "kill -STOP $$"});
    ASSERT_NE(child, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Win32::WaitForEventOrProcess(event, child, 200), 2);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound catches a wait that gives up early; the upper one is loose so that a slow
    // machine passes.
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    EXPECT_LT(waited, std::chrono::seconds(60));
    EXPECT_EQ(Win32::WaitForEventOrProcess(event, nullptr, 0), 2);
    Win32::SetSharedEvent(event);
    // The child is still stopped, so it is the set event that ends the wait.
    EXPECT_EQ(Win32::WaitForEventOrProcess(event, child, 200), 0);
    Win32::TerminateWatchedProcess(child);
    // -1009 means an end by signal 9, which works on a stopped process too.
    EXPECT_EQ(Win32::WaitForWatchedProcessExit(child), -1009);
    Win32::CloseProcessWatch(child);
    Win32::CloseSharedEvent(event);
}

// Objects named for a process that no longer runs go; those of a running
// one, and names that only share the prefix, stay.
TEST_F(SharedObjectsTest, StaleObjectsOfEndedProcessesAreRemoved)
{
    Win32::ProcessWatch* ended = Win32::SpawnWatchedProcess("/bin/sh", {"-c", "exit 0"});
    ASSERT_NE(ended, nullptr);
    const uint32_t gone = Win32::WatchedProcessId(ended);
    // Waiting for the exit first makes gone the number of a process that no longer runs.
    Win32::WaitForWatchedProcessExit(ended);
    Win32::CloseProcessWatch(ended);
    // The names below are this prefix, a type and a process ID. With ID 4321 the dead name ends in
    // 104321: type 10 leaves 4321, while type 1 would leave 04321.
    const std::string prefix = UniqueName("stale") + "-";
    // Type 10: the one-digit reading starts with 0 and names no process.
    const std::string dead = prefix + "10" + std::to_string(gone);
    const std::string live = prefix + "10" + std::to_string(::getpid());
    const std::string other = prefix + "x" + std::to_string(gone);
    std::vector<Win32::SharedMapping*> made;
    for (const std::string& n : {dead, live, other}) {
        made.push_back(Win32::CreateSharedMapping(n, 64));
        ASSERT_NE(made.back(), nullptr) << n;
    }
    // The three names share the prefix, but only the dead one goes: live names this process, and
    // other has an x where the type's digits belong.
    EXPECT_EQ(Win32::RemoveStaleSharedObjects({prefix}), 1);
    EXPECT_FALSE(Win32::SharedObjectExists(dead));
    EXPECT_TRUE(Win32::SharedObjectExists(live));
    EXPECT_TRUE(Win32::SharedObjectExists(other));
    // This includes the mapping whose name is already gone; its handle still has to be closed.
    for (Win32::SharedMapping* m : made)
        Win32::CloseSharedMapping(m);
}

TEST_F(SharedObjectsTest, ChildGetsTheArgumentVectorAndNoDescriptors)
{
    // The child counts its open descriptors beyond the standard streams.
    int keep = ::open("/dev/null", O_RDONLY); // not close-on-exec
    ASSERT_GE(keep, 0);
    // The sh after the script fills $0, so a b becomes $1. Exit status 0 needs both conditions:
    // the argument unsplit and no open descriptor with the number in keep.
    Win32::ProcessWatch* child = Win32::SpawnWatchedProcess(
        "/bin/sh", {"-c", "[ \"$1\" = 'a b' ] && [ ! -e /proc/self/fd/" + std::to_string(keep) + " ]", "sh", "a b"});
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(Win32::WaitForWatchedProcessExit(child), 0);
    Win32::CloseProcessWatch(child);
    ::close(keep);
    // A program that can't be started gives null, not a child that ends with an error status.
    EXPECT_EQ(Win32::SpawnWatchedProcess("/nonexistent/program", {}), nullptr);
}

TEST_F(SharedObjectsTest, WatchingThisProcessAndItsParent)
{
    Win32::ProcessWatch* self = Win32::WatchProcess(Win32::CurrentProcessId());
    ASSERT_NE(self, nullptr);
    EXPECT_FALSE(Win32::WatchedProcessHasEnded(self));
    Win32::CloseProcessWatch(self);
    EXPECT_EQ(Win32::ParentProcessId(), uint32_t(::getppid()));
    EXPECT_EQ(Win32::WatchProcess(0), nullptr);
}

} // namespace

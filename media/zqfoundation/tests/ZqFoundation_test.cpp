/*
 * Covers the foundation's process-wide state: the shared thread queues and their limits, the
 * registered classes, the main window and the test suite entry. The queues are counted, with
 * Initialize adding a start and Shutdown taking one away. The StartupTest cases begin with the one
 * start made by their fixture, so a case that uses it up must call Initialize again before it
 * ends. The main window test likewise puts its globals back to null.
 */
#include "BE/Backend.h"
#include "QDR/ClassFactory.h"
#include "QDR/SystemInfo.h"
#include "QDR/TestRegistry.h"
#include "ZqTestHome.h"
#include "zq/EffectType.h"
#include "zq/MediaAcceleratorDatabase.h"
#include "zq/MediaAcceleratorDatabaseEntry.h"
#include "zq/ZqFoundation.h"

namespace zqtest {
namespace {

struct LimitCase {
    uint32_t cpus, preference, expected;
};

// The normal-priority render queue: min(processors, preference or 16),
// clamped to 2..16; a preference of 0 counts as none.
TEST(RenderThreadLimit, Table)
{
    // Each row holds processors, preference and expected limit. {1, 4, 2} takes min(1, 4) = 1 and
    // raises it to 2; {64, 40, 16} takes min(64, 40) = 40 and cuts it to 16.
    const LimitCase cases[] = {
        {1, 0, 2}, {8, 0, 8},    {64, 0, 16}, {32, 0, 16}, {1, 4, 2}, {8, 4, 4},
        {4, 1, 2}, {64, 40, 16}, {64, 8, 8},  {8, 64, 8},  {2, 0, 2}, {16, 16, 16},
    };
    for (const LimitCase& c : cases)
        EXPECT_EQ(Zq::NormalPriorityRenderThreadLimit(c.cpus, c.preference), c.expected)
            << c.cpus << " processors, preference " << c.preference;
}

class StartupTest : public ZqTest {};

// The started queues follow the preference of the Backend; a second start
// and one stop keep them, the last stop empties them.
TEST_F(StartupTest, SharedQueuesFollowPreferenceAndCount)
{
    const uint32_t cpus = QDR::SystemInfo::GetCPUCount();
    ASSERT_TRUE(Zq::sNormalPriorityRenderQueue && Zq::sLowPriorityRenderQueue && Zq::sDeferredMediaProcessingQueue &&
                Zq::sVideoSourcePrefetcherQueue);
    EXPECT_EQ(Zq::sNormalPriorityRenderQueue->GetThreadLimit(), Zq::NormalPriorityRenderThreadLimit(cpus, 0));
    EXPECT_EQ(Zq::sLowPriorityRenderQueue->GetThreadLimit(), 1u);
    EXPECT_EQ(Zq::sDeferredMediaProcessingQueue->GetThreadLimit(), 1u);
    EXPECT_EQ(Zq::sVideoSourcePrefetcherQueue->GetThreadLimit(), 1u);

    auto map = QDR::QueryInterfaceRef<BE::IPropertyMap>(BE::GetBackend());
    map->SetValue(BE::kPrefsGeneralRenderOptimization, BE::SerializeableValue<uint32_t>(3), true);
    // Applies the new preference to the running queues: with 8 processors the limit becomes 3. It
    // adds no start to the count, since the two Shutdown calls below are enough to empty the
    // queues.
    Zq::StartSharedThreadQueues();
    EXPECT_EQ(Zq::sNormalPriorityRenderQueue->GetThreadLimit(), Zq::NormalPriorityRenderThreadLimit(cpus, 3));

    std::atomic<int> ran{0};
    auto kept = Zq::sNormalPriorityRenderQueue;
    EXPECT_TRUE(kept->CallAsync([&ran] { ++ran; }));
    // The task runs asynchronously and refers to a local variable, so the test waits for it before
    // reading the result.
    EXPECT_TRUE(kept->WaitUntilIdle(std::chrono::seconds(5)));
    EXPECT_EQ(ran.load(), 1);

    EXPECT_EQ(Zq::ZqFoundation::Initialize(), 0);
    EXPECT_EQ(Zq::ZqFoundation::Shutdown(), 0);
    EXPECT_TRUE(Zq::sNormalPriorityRenderQueue);
    EXPECT_EQ(Zq::ZqFoundation::Shutdown(), 0);
    EXPECT_FALSE(Zq::sNormalPriorityRenderQueue);
    EXPECT_FALSE(Zq::sVideoSourcePrefetcherQueue);
    // Leaves the count at one start, as the test found it.
    EXPECT_EQ(Zq::ZqFoundation::Initialize(), 0);
}

// A shut-down without its start-up does not hold back the next start-up.
TEST_F(StartupTest, UnpairedShutdownKeepsTheCountAtZero)
{
    EXPECT_EQ(Zq::ZqFoundation::Shutdown(), 0); // the fixture's start
    ASSERT_FALSE(Zq::sNormalPriorityRenderQueue);
    // The count is already 0 and must not drop to -1, or the single Initialize below would only
    // bring it back to 0 and start nothing.
    EXPECT_EQ(Zq::ZqFoundation::Shutdown(), 0);
    EXPECT_EQ(Zq::ZqFoundation::Initialize(), 0);
    EXPECT_TRUE(Zq::sNormalPriorityRenderQueue);
}

// The three classes are made by class ID and answer their faces.
TEST_F(StartupTest, ClassesAreRegistered)
{
    EXPECT_TRUE(QDR::CreateClassInstanceRef<Zq::IMediaAcceleratorDatabase>(Zq::kMediaAcceleratorDatabaseClassID));
    // The same class ID as above, asked for another interface: one object serves as both database
    // and batch operation.
    EXPECT_TRUE(QDR::CreateClassInstanceRef<QDR::IBatchOperation>(Zq::kMediaAcceleratorDatabaseClassID));
    EXPECT_TRUE(QDR::CreateClassInstanceRef<BE::ISerializeable>(Zq::kMediaAcceleratorDatabaseEntryClassID));
    EXPECT_TRUE(QDR::CreateClassInstanceRef<Zq::EffectType>(Zq::kEffectTypeClassID));
}

// A made-up handle that is only compared, never used as a window.
HWND Fixed() { return reinterpret_cast<HWND>(0x1234); }

// The stored window and the callback are independent.
TEST(MainWindow, StoredWindowAndCallbackAreIndependent)
{
    // GetMainWnd answers from the callback and Zq::GetMainWindow from the stored handle. Both must
    // begin as null, so no earlier test may leave either one set.
    EXPECT_EQ(GetMainWnd(), nullptr);
    EXPECT_EQ(Zq::GetMainWindow(), nullptr);
    Zq::SetGetMainWindCallback(&Fixed);
    EXPECT_EQ(GetMainWnd(), Fixed());
    EXPECT_EQ(Zq::GetMainWindow(), nullptr);
    const HWND other = reinterpret_cast<HWND>(0x99);
    Zq::SetMainWindow(other);
    EXPECT_EQ(Zq::GetMainWindow(), other);
    EXPECT_EQ(GetMainWnd(), Fixed());
    Zq::SetGetMainWindCallback(nullptr);
    Zq::SetMainWindow(nullptr);
    EXPECT_EQ(GetMainWnd(), nullptr);
}

// One suite named "zq", registered once.
TEST(ZqTests, SuiteRegisteredOnce)
{
    Zq::ZqTests::RegisterTestSuite();
    Zq::ZqTests::RegisterTestSuite();
    const auto names = QDR::TestRegistry::GetRegisteredNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), u"zq"), 1);
    // The comparison holds only if CreateTest returns the same object on each call, not a new one.
    EXPECT_EQ(QDR::TestRegistry::GetTest(u"zq"), Zq::ZqTests::CreateTest());
    EXPECT_EQ(Zq::ZqTests::CreateTest()->GetName(), u"zq");
}

} // namespace
} // namespace zqtest

/*
 * Runs the foundation's counted start and stop against a real Backend and a temporary home folder.
 * The tests follow a marker value into the saved preferences file to see which stop saves, check
 * which thread the shared executor belongs to, and compare the side-by-side cache setting in the
 * preferences with the Backend's after a start.
 */
#include <thread>

#include "BE/Backend.h"
#include "QDR/Exceptions.h"
#include "TestHome.h"
#include "appground/Foundation.h"
#include "appground/Preferences.h"
#include "appground/PropertyMap.h"
#include "qelcore/PropList.h"

namespace agtest {
namespace {

using QVT::foundation::CPreferences;
namespace prefs = QVT::foundation::prefs;

// Sets up the home folder before the Backend and takes them down in reverse order. SavedMarker
// reads the file itself, not the living preferences object, so it shows what has really been
// saved.
class FoundationTest : public HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        BE::Initialize();
    }
    void TearDown() override
    {
        BE::Shutdown();
        HomeTest::TearDown();
    }

    // The value of "Marker" in the saved file, or -1.
    int32_t SavedMarker() const
    {
        zereviz::proplist::PropList list;
        int32_t value = -1;
        if (std::filesystem::exists(PrefsFile())) {
            zereviz::proplist::utils::LoadPropList(U16(PrefsFile()), list);
            if (auto* section = list.FindSubList(prefs::kAppSection))
                section->GetValue("Marker", value);
        }
        return value;
    }
};

// Only the last of several stops saves, and the next start reads it back.
TEST_F(FoundationTest, CountedStartSavesOnLastStopAndRestartReadsIt)
{
    QVT::foundation::Initialize();
    ASSERT_TRUE(std::filesystem::exists(PrefsFile())) << "the first run writes the defaults";
    QVT::foundation::Initialize();
    CPreferences::GetInstance().SetIntValue("Marker", 7);

    QVT::foundation::Terminate();
    // The file exists since the first start but was written before the marker was set, hence -1.
    EXPECT_EQ(SavedMarker(), -1) << "an inner stop saves nothing";
    EXPECT_TRUE(CPreferences::HasInstance());

    QVT::foundation::Terminate();
    EXPECT_EQ(SavedMarker(), 7);
    EXPECT_FALSE(CPreferences::HasInstance());

    QVT::foundation::Initialize();
    int32_t marker = 0;
    EXPECT_TRUE(CPreferences::GetInstance().GetIntValue("Marker", marker));
    EXPECT_EQ(marker, 7);
    QVT::foundation::Terminate();
}

// The shared executor runs work on the thread that started the foundation;
// a reference taken before the stop stays usable after it.
TEST_F(FoundationTest, SharedExecutorIsTheStartingThreadsLoop)
{
    QVT::foundation::Initialize();
    auto executor = QVT::foundation::QVTSharedAsyncExecutor::GetInstance();
    ASSERT_TRUE(executor);
    auto loop = std::dynamic_pointer_cast<zereviz::threads::AsyncEventLoopAdaptor>(executor);
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->GetOwnerThread(), zereviz::threads::GetCurrentThreadID());
    EXPECT_EQ(executor, QVT::foundation::QVTSharedAsyncExecutor::GetInstance());
    QVT::foundation::Terminate();

    // The stop dropped the foundation's own reference, while this one keeps the loop alive. The
    // call is queued and runs when the loop is asked to run its pending calls.
    int ran = 0;
    EXPECT_TRUE(executor->CallAsync([&ran] { ++ran; }));
    loop->RunPendingCalls();
    EXPECT_EQ(ran, 1);

    // Asked for again on another thread, that thread becomes the main one.
    zereviz::threads::ThreadID owner = 0, worker = 0;
    std::thread([&] {
        auto other = std::dynamic_pointer_cast<zereviz::threads::AsyncEventLoopAdaptor>(
            QVT::foundation::QVTSharedAsyncExecutor::GetInstance());
        owner = other ? other->GetOwnerThread() : 0;
        worker = zereviz::threads::GetCurrentThreadID();
    }).join();
    EXPECT_EQ(owner, worker);
    // The executor now belongs to a thread that has ended. It is dropped and this thread is made
    // the main one again, so that later tests start as usual.
    QVT::foundation::QVTSharedAsyncExecutor::Terminate();
    zereviz::threads::RegisterCurrentThreadAsMainThread();
}

// Without the Backend the start fails, the count stays up and a second
// start does not retry; the executor is not made.
TEST_F(FoundationTest, StartWithoutBackendThrowsOnceAndStaysCounted)
{
    BE::Shutdown();
    QVT::foundation::QVTSharedAsyncExecutor::Terminate();
    EXPECT_THROW(QVT::foundation::Initialize(), QDR::NullInterfaceException);
    // The failed start was counted too, so the count is now 2 and two stops are needed: the first
    // saves nothing, the second writes the marker.
    EXPECT_NO_THROW(QVT::foundation::Initialize());
    CPreferences::GetInstance().SetIntValue("Marker", 3);
    QVT::foundation::Terminate();
    EXPECT_EQ(SavedMarker(), -1);
    QVT::foundation::Terminate();
    EXPECT_EQ(SavedMarker(), 3) << "the caller's Terminate still stops it";
    // TearDown shuts the Backend down, so it has to be running again by then.
    BE::Initialize();
}

struct SideBySideCase {
    int backend;   // -1 none, 0 false, 1 true
    int file;      // -1 missing, 0 false, 1 true
    bool expected; // in both afterwards
};

// GoogleTest finds this by its name and the argument's type, and uses it to show the case in its
// messages.
void PrintTo(const SideBySideCase& c, std::ostream* os) { *os << "backend " << c.backend << ", file " << c.file; }

class SideBySideTest : public FoundationTest, public testing::WithParamInterface<SideBySideCase> {};

// The Backend's value wins; without one it takes the file's.
TEST_P(SideBySideTest, PreferenceMatchesBackendAfterStart)
{
    const SideBySideCase c = GetParam();
    auto map = QVT::foundation::PropertyMap::GetBackendPreferences();
    // Removes any value held so far, so that -1 really means that the Backend has none.
    map->RemoveKey(BE::kPrefsMediaCacheFilesSideBySide);
    if (c.backend >= 0)
        QVT::foundation::PropertyMap::WriteValue(*map, BE::kPrefsMediaCacheFilesSideBySide, c.backend == 1);
    if (c.file >= 0) {
        zereviz::proplist::PropList list;
        list.CreateSubList(prefs::kAppSection)->SetValue(prefs::kCacheSideBySideKey, c.file == 1);
        std::filesystem::create_directories(PrefsDir());
        zereviz::proplist::utils::SavePropList(U16(PrefsFile()), list);
    }

    QVT::foundation::Initialize();
    // Both start as the opposite of the expected value, so a read that leaves them untouched
    // cannot pass.
    bool pref = !c.expected, held = !c.expected;
    EXPECT_TRUE(CPreferences::GetInstance().GetBoolValue(prefs::kCacheSideBySideKey, pref));
    EXPECT_TRUE(QVT::foundation::PropertyMap::ReadValue(*map, BE::kPrefsMediaCacheFilesSideBySide, held));
    EXPECT_EQ(pref, c.expected);
    EXPECT_EQ(held, c.expected);
    QVT::foundation::Terminate();
}

// The first two cases set the sides against each other, and the Backend's value is expected. With
// -1 for the Backend the file decides, and with neither the default of false ends up in both.
INSTANTIATE_TEST_SUITE_P(Cases, SideBySideTest,
                         testing::Values(SideBySideCase{1, 0, true}, SideBySideCase{0, 1, false},
                                         SideBySideCase{-1, 1, true}, SideBySideCase{-1, 0, false},
                                         SideBySideCase{-1, -1, false}, SideBySideCase{1, -1, true}));

} // namespace
} // namespace agtest

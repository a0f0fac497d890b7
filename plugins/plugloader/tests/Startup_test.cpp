// The counted start-up and the legacy records it builds.
#include "Memory/Memory.h"
#include "plugloader/Catalogue.h"
#include "plugloader/PlugLoader.h"
#include "plugloader/Plugin.h"
#include "tests/TestSupport.h"
#if PLUGLOADER_HAVE_ZQFOUNDATION
#include "zq/ZqFoundation.h"
#endif

namespace {

using namespace plugtest;

// The fixture leaves the loader stopped, so each test starts it and shuts it down itself.
// CountedStartup expects no suite record at its beginning, so a test that ran earlier in the same
// process and left the loader running would make it fail.
class StartupTest : public TempHomeTest {};

// The records live from the first start-up to the last shut-down.
TEST_F(StartupTest, CountedStartup)
{
    EXPECT_EQ(Zq::GetPluginSuitePtr(), nullptr);
    EXPECT_EQ(Zq::PlugLoader::Initialize(), 0);
    piSuites* suites = Zq::GetPluginSuitePtr();
    BottleRec* bottle = Zq::GetBottleneckSuitePtr();
    ASSERT_NE(suites, nullptr);
    ASSERT_NE(bottle, nullptr);
    EXPECT_EQ(suites->piInterfaceVer, 9);
    EXPECT_EQ(Zq::GetPluginModuleFactoryRegistry().count(Zq::kComModuleFactoryID), 1u);
    EXPECT_EQ(Zq::PlugLoader::Initialize(), 0);
    // Two start-ups are open here, so this shut-down only takes the count from 2 to 1. Both
    // records must keep their addresses, because plug-ins may still hold the pointers.
    EXPECT_EQ(Zq::PlugLoader::Shutdown(), 0);
    EXPECT_EQ(Zq::GetPluginSuitePtr(), suites);
    EXPECT_EQ(Zq::GetBottleneckSuitePtr(), bottle);
    EXPECT_EQ(Zq::PlugLoader::Shutdown(), 0);
    EXPECT_EQ(Zq::GetPluginSuitePtr(), nullptr);
    EXPECT_EQ(Zq::GetBottleneckSuitePtr(), nullptr);
    EXPECT_TRUE(Zq::GetPluginModuleFactoryRegistry().empty());

    // An extra shut-down does not stop the next start-up from building,
    // here or in the media layer below.
    EXPECT_EQ(Zq::PlugLoader::Shutdown(), 0);
    // A count that had fallen to -1 would only come back to 0 here and build nothing, which the
    // null check below would catch.
    Zq::PlugLoader::Initialize();
    EXPECT_NE(Zq::GetPluginSuitePtr(), nullptr);
#if PLUGLOADER_HAVE_ZQFOUNDATION
    EXPECT_TRUE(Zq::sNormalPriorityRenderQueue);
#endif
    Zq::PlugLoader::Shutdown();
}

// The tables the loader fills, slot by slot.
TEST_F(StartupTest, TablesAfterStartup)
{
    Zq::PlugLoader::Initialize();
    piSuites* suites = Zq::GetPluginSuitePtr();
    ASSERT_TRUE(suites->memFuncs != nullptr); // a value: the packed field is unaligned
    const PlugMemFuncs& m = *suites->memFuncs;
    EXPECT_EQ(m.newPtr, &CwlNewPtr);
    EXPECT_EQ(m.setPtrSize, &CwlSetPtrSize);
    EXPECT_EQ(m.getPtrSize, &CwlGetPtrSize);
    EXPECT_EQ(m.disposePtr, &CwlDisposePtr);
    EXPECT_EQ(m.newHandle, &CwlNewHandle);
    EXPECT_EQ(m.setHandleSize, &CwlSetHandleSize);
    EXPECT_EQ(m.getHandleSize, &CwlGetHandleSize);
    EXPECT_EQ(m.disposeHandle, &CwlDisposeHandle);
    EXPECT_EQ(m.newPtrClear, &CwlNewPtrClear);
    EXPECT_EQ(m.newHandleClear, &CwlNewHandleClear);
    EXPECT_EQ(m.lockHandle, &CwlHLock);
    EXPECT_EQ(m.unlockHandle, &CwlHUnlock);

    // The address of a local serves as the window, since the test only compares the pointer that
    // comes back.
    int window = 0;
    Zq::PlugLoader::SetApplicationWindow(&window);
    EXPECT_EQ(suites->windFuncs->getMainWnd(), &window);
    // There is no result to check; the call only has to be present in the table and return.
    suites->windFuncs->updateAllWindows();

    for (int slot = 0; slot < 9; ++slot)
        EXPECT_EQ(suites->utilFuncs->slot[slot], nullptr) << slot; // the other hosts' slots
    EXPECT_NE(suites->voviFuncs->slot[kVoviSlot_GetPixelAspectRatio], nullptr);
    for (int slot = 0; slot < 17; ++slot) {
        // Comparing "is set" with this flag checks both directions: slot 10 must hold a callback
        // and slot 9 must be null.
        const bool filled = slot == 7 || slot == 10 || slot == 11;
        EXPECT_EQ(suites->timelineFuncs->slot[slot] != nullptr, filled) << slot;
    }
    Zq::PlugLoader::Shutdown();
}

// Freeing a record with a missing table frees the others and the record.
TEST_F(StartupTest, FreeRecordWithMissingTable)
{
    // The record and its tables come from the Cwl allocator because the loader frees them later.
    // Cleared memory leaves the tables not assigned below, such as windFuncs and timelineFuncs,
    // null.
    auto* suites = reinterpret_cast<piSuites*>(CwlNewPtrClear(sizeof(piSuites)));
    suites->memFuncs = reinterpret_cast<PlugMemFuncs*>(CwlNewPtrClear(sizeof(PlugMemFuncs)));
    suites->utilFuncs = reinterpret_cast<PlugUtilFuncs*>(CwlNewPtrClear(sizeof(PlugUtilFuncs)));
    Zq::SetPluginSuitePtr(suites);
    EXPECT_EQ(Zq::GetPluginSuitePtr(), suites);
    // Ownership passed to the loader in the call above, so replacing the record with null is what
    // frees it; the test must not dispose of it as well.
    Zq::SetPluginSuitePtr(nullptr);
    EXPECT_EQ(Zq::GetPluginSuitePtr(), nullptr);
    Zq::SetPluginSuitePtr(nullptr); // nothing left to free
}

TEST(PixelAspectSlot, PackedValues)
{
    struct Case {
        uint32_t packed;
        uint32_t num, den;
        int32_t result;
    };
    // The high 16 bits are the numerator and the low 16 the denominator: 0x000A000B gives 10 and
    // 11 with result 1. A zero half, or equal halves as in 0x00090009, gives 1:1 with result 0.
    const Case cases[] = {
        {0x10001, 1, 1, 0},
        {1, 1, 1, 0},
        {0, 1, 1, 0},
        {0x00090009, 1, 1, 0},
        {0x000A0000, 1, 1, 0},
        {0x0000000B, 1, 1, 0},
        {0x000A000B, 10, 11, 1},
        {0x00200021, 32, 33, 1},
    };
    for (const Case& c : cases) {
        // No case expects 77, so a value left unwritten shows up even when the result is 0.
        uint32_t num = 77, den = 77;
        EXPECT_EQ(Zq::PixelAspectRatioFromPacked(c.packed, &num, &den), c.result) << std::hex << c.packed;
        EXPECT_EQ(num, c.num) << std::hex << c.packed;
        EXPECT_EQ(den, c.den) << std::hex << c.packed;
    }
    // Both outputs are optional; the result is still worked out without them.
    EXPECT_EQ(Zq::PixelAspectRatioFromPacked(0x000A000B, nullptr, nullptr), 1);
}

} // namespace

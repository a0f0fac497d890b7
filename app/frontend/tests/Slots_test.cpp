// The process-wide slots: empty until the main window (here the test
// helper) fills them, empty again after, and the unload order.
#include "FrontendTestSupport.h"

namespace qstest {
namespace {

namespace FE = QVT::Frontend;

void ExpectEmpty()
{
    EXPECT_FALSE(FE::GetBatchFactory());
    EXPECT_FALSE(FE::GetBatch());
    EXPECT_FALSE(FE::GetBatchEncoder());
    EXPECT_FALSE(FE::GetDropScannerManager());
    EXPECT_EQ(FE::GetMainWindowParent(), nullptr);
}

// The getters answer empty references before the slots are filled and
// after they are emptied; the library's own resources exist from load.
TEST_F(FrontendTest, GettersFollowTheSlots)
{
    mQueue = nullptr;
    mSlots.reset();
    ExpectEmpty();
    {
        FE::testing::FrontendSlots slots;
        EXPECT_TRUE(QDR::IsSameObject(FE::GetBatchFactory().Get_NoThrow(), slots.Factory().Get_NoThrow()));
        EXPECT_TRUE(QDR::IsSameObject(FE::GetBatch().Get_NoThrow(), slots.Queue().Get_NoThrow()));
        EXPECT_TRUE(QDR::IsSameObject(FE::GetBatchEncoder().Get_NoThrow(), slots.Encoder().Get_NoThrow()));
        EXPECT_EQ(FE::GetMainWindowParent(), slots.Window());
        EXPECT_FALSE(FE::GetDropScannerManager());
    }
    ExpectEmpty();
    EXPECT_NE(FE::GetModuleResourceManager(), nullptr);
    EXPECT_NE(FE::GetModuleImageCache(), nullptr);
    mSlots = std::make_unique<FE::testing::FrontendSlots>();
    mQueue = mSlots->Queue();
}

struct CountingResources : qelui::utility::OS_ResourceManager {
    explicit CountingResources(int& deleted, const FE::detail::ModuleSlots& slots, bool& cacheGoneFirst)
        : mDeleted(deleted), mSlots(slots), mCacheGoneFirst(cacheGoneFirst)
    {
    }
    ~CountingResources() override
    {
        ++mDeleted;
        mCacheGoneFirst = !mSlots.imageCache;
    }
    int& mDeleted;
    const FE::detail::ModuleSlots& mSlots;
    bool& mCacheGoneFirst;
};

// Unloading with the slots never filled releases no interface and deletes
// the image cache, then the resource manager, once.
TEST(FrontendSlotsUnload, NeverFilledDeletesOnlyCacheAndResources)
{
    int deleted = 0;
    bool cacheGoneFirst = false;
    FE::detail::ModuleSlots slots;
    slots.imageCache = std::make_unique<qelui::utility::PaintrigImageResourceCache>();
    slots.resources = std::make_unique<CountingResources>(deleted, slots, cacheGoneFirst);
    slots.ReleaseAll();
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(cacheGoneFirst);
    EXPECT_FALSE(slots.factory || slots.queue || slots.encoder || slots.dropScanners);
    slots.ReleaseAll();
    EXPECT_EQ(deleted, 1);
}

} // namespace
} // namespace qstest

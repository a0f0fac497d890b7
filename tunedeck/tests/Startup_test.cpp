#include <gtest/gtest.h>

#include <filesystem>

#include "QDR/Module.h"
#include "qelmetadataui/MetadataView.h"
#include "qelui/testing/UIDriver.h"
#include "qelui/utility/ImageCache.h"
#include "qelui/utility/ResourceManager.h"
#include "tunedeck/TuneDeck.h"

namespace {

using qelui::utility::OS_ModuleResourceManager;

// Releases whatever a test left counted, so the next starts at 0.
struct ResetCounts {
    ~ResetCounts()
    {
        while (QVTUI::GetModuleResourceCount() > 0)
            QVTUI::ReleaseModuleResources();
        while (QVTUI::GetDefaultFontCount() > 0)
            QVTUI::ReleaseDefaultFont();
    }
};

// The resource count as a sequence of acquisitions and releases: objects
// live from the first acquisition to the last release, a release at 0 does
// nothing, and a new period makes new objects.
TEST(StartupTest, ModuleResourcesLiveWhileCounted)
{
    ResetCounts reset;
    EXPECT_EQ(QVTUI::GetModuleResourceManager(), nullptr);
    EXPECT_EQ(QVTUI::GetModuleImageCache(), nullptr);

    struct Step {
        bool acquire;
        uint32_t count;
        bool present;
    };
    const Step steps[] = {{true, 1, true},   {true, 2, true}, {false, 1, true}, {false, 0, false},
                          {false, 0, false}, {true, 1, true}, {false, 0, false}};
    const qelui::utility::OS_ResourceManager* first = nullptr;
    const qelui::utility::OS_ResourceManager* previous = nullptr;
    const qelui::utility::PaintrigImageResourceCache* previousCache = nullptr;
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((steps[i].acquire ? QVTUI::AcquireModuleResources() : QVTUI::ReleaseModuleResources()), 0);
        EXPECT_EQ(QVTUI::GetModuleResourceCount(), steps[i].count);
        EXPECT_EQ(QVTUI::GetModuleResourceManager() != nullptr, steps[i].present);
        EXPECT_EQ(QVTUI::GetModuleImageCache() != nullptr, steps[i].present);
        if (i == 0)
            first = QVTUI::GetModuleResourceManager();
        // Within one period the objects stay the same.
        if (i == 1 || i == 2) {
            EXPECT_EQ(QVTUI::GetModuleResourceManager(), previous);
            EXPECT_EQ(QVTUI::GetModuleImageCache(), previousCache);
        }
        previous = QVTUI::GetModuleResourceManager();
        previousCache = QVTUI::GetModuleImageCache();
    }
    EXPECT_NE(first, nullptr);
}

// The resource manager sits on this library's own loaded module: the
// cursors and pictures are read from the built file, by name in any case,
// and the module is the copy already loaded, not a second one.
TEST(StartupTest, ResourceManagerReadsTheLibrarysOwnResources)
{
    ResetCounts reset;
    QVTUI::AcquireModuleResources();
    auto* manager = dynamic_cast<OS_ModuleResourceManager*>(QVTUI::GetModuleResourceManager());
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->GetModule(), nullptr);
    EXPECT_FALSE(manager->GetModule()->IsDataOnly());
    EXPECT_EQ(std::filesystem::canonical(zereviz::utility::UTF16to8(manager->GetModule()->GetPath())),
              std::filesystem::canonical(QVT_TUNEDECK_LIBRARY));
    QDR::ModulePtr same;
    ASSERT_EQ(QDR::Module::Create(reinterpret_cast<const void*>(&QVTUI::Initialize), same), QDR::kSuccess);
    EXPECT_EQ(same->GetNativeModule(), manager->GetModule()->GetNativeModule());

    for (const char* name : {"MZSCALEVERTICAL", "mzscalevertical", "MZScaleVertical"}) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(manager->GetBinary("PNG", name, bytes)) << name;
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(bytes[1], 'P');
    }
    for (const char* name : {"MZSCALEHORIZONTAL", "MZScaleNW_SE", "mzscalene_sw"}) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(manager->GetBinary("png", name, bytes)) << name;
    }
}

// The four crop cursors: 32 x 32 with their hot spots, shown through the
// library's manager.
TEST(StartupTest, CropCursorsHaveTheirSizesAndHotSpots)
{
    ResetCounts reset;
    qelui::testing::UIDriver::Reset();
    QVTUI::AcquireModuleResources();
    struct Case {
        int32_t id;
        float x, y;
    };
    auto* nodes = qelui::ui::UI_NodeManager::Get(false);
    for (Case c : {Case{22000, 7, 8}, Case{22001, 7, 7}, Case{22002, 7, 7}, Case{22003, 7, 7}}) {
        SCOPED_TRACE(c.id);
        QVTUI::GetModuleResourceManager()->DisplayCursor(c.id);
        EXPECT_EQ(nodes->GetCurrentCursor(), c.id);
        EXPECT_EQ(nodes->GetCursorSource(), QVTUI::GetModuleResourceManager());
        EXPECT_EQ(nodes->GetCursorImage(), (qelui::ui::CursorImage{32, 32, {c.x, c.y}}));
    }
}

// The font count: only the first font is installed; a font given later is
// dropped (its count back where it was); after the last release there is
// none; a release at 0 leaves the count at 0.
TEST(StartupTest, DefaultFontIsTheFirstHoldersAndCounted)
{
    ResetCounts reset;
    EXPECT_FALSE(QVTUI::GetDefaultFont());
    const paintrig::FontP first = paintrig::Make<paintrig::Font>(u"Sans", 11.0f);
    const paintrig::FontP second = paintrig::Make<paintrig::Font>(u"Sans", 11.0f);
    const int32_t secondCount = second.Get()->GetRefCount();

    QVTUI::AcquireDefaultFont(first);
    QVTUI::AcquireDefaultFont(second);
    EXPECT_EQ(QVTUI::GetDefaultFontCount(), 2u);
    EXPECT_EQ(QVTUI::GetDefaultFont().Get(), first.Get());
    EXPECT_EQ(second.Get()->GetRefCount(), secondCount);

    QVTUI::ReleaseDefaultFont();
    EXPECT_EQ(QVTUI::GetDefaultFont().Get(), first.Get());
    QVTUI::ReleaseDefaultFont();
    EXPECT_FALSE(QVTUI::GetDefaultFont());
    EXPECT_EQ(first.Get()->GetRefCount(), 1);
    QVTUI::ReleaseDefaultFont();
    EXPECT_EQ(QVTUI::GetDefaultFontCount(), 0u);

    // A new period installs the font it is given.
    QVTUI::AcquireDefaultFont(second);
    EXPECT_EQ(QVTUI::GetDefaultFont().Get(), second.Get());
}

// Start and stop are not counted: every Initialize starts the metadata-view
// library again and Terminate stops it.
TEST(StartupTest, InitializeStartsTheMetadataViewEachTime)
{
    const int32_t before = qelmetadataui::GetInitializeCount();
    QVTUI::Initialize();
    QVTUI::Initialize();
    EXPECT_EQ(qelmetadataui::GetInitializeCount(), before + 2);
    QVTUI::Terminate();
    EXPECT_EQ(qelmetadataui::GetInitializeCount(), before + 1);
    QVTUI::Terminate();
    EXPECT_EQ(qelmetadataui::GetInitializeCount(), before);
}

} // namespace

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qelui/controls/HotText.h"
#include "qelui/testing/StrictUIFixture.h"
#include "qelui/ui/NodeManager.h"
#include "qelui/utility/ImageCache.h"
#include "qelui/utility/ResourceManager.h"

extern "C" const void* QeluiTestResourcesAnchor();

using namespace qelui::ui;
using qelui::testing::LogEntry;
using qelui::testing::UIDriver;
using qelui::utility::OS_ModuleResourceManager;
using qelui::utility::PaintrigImageResourceCache;

namespace {

struct ImagesTest : qelui::testing::StrictUIFixture {
    std::unique_ptr<OS_ModuleResourceManager> resources =
        OS_ModuleResourceManager::FromAddress(QeluiTestResourcesAnchor());
    paintrig::Ref<paintrig::Supplier> supplier = paintrig::Make<paintrig::Supplier>();

    std::vector<const LogEntry*> LogOf(LogEntry::Kind kind) const
    {
        std::vector<const LogEntry*> out;
        for (const LogEntry& e : UIDriver::GetLog())
            if (e.kind == kind)
                out.push_back(&e);
        return out;
    }
};

} // namespace

// PNG resources of a library come back at their real size in BGRA, in any
// letter case of the name, once decoded; missing and broken ones are null
// and logged.
TEST_F(ImagesTest, CacheAnswersRealSizesAndNullForMissingNames)
{
    ASSERT_TRUE(resources);
    PaintrigImageResourceCache cache;
    struct Case {
        const char* name;
        int32_t width, height;
    } cases[] = {
        {"P_Test_Sm_N", 5, 3},
        {"P_TEST_SM_N", 5, 3},
        {"p_test_sm_n", 5, 3},
        {"P_Test_Sm_R", 7, 4},
        {"P_Test_Sm_N_D", 0, 0},
        {"P_Broken", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = cache.GetImage(supplier.Get(), resources.get(), c.name);
        if (c.width == 0) {
            EXPECT_FALSE(image);
            continue;
        }
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetWidth(), c.width);
        EXPECT_EQ(image->GetHeight(), c.height);
        EXPECT_EQ(image->GetRowBytes(), c.width * 4);
        EXPECT_EQ(image->GetLayout(), paintrig::kPixelLayoutBGRA);
    }
    // One decoded image serves every spelling of the name.
    EXPECT_EQ(cache.CountCached(), 2u);
    EXPECT_EQ(cache.GetImage(supplier.Get(), resources.get(), "P_TEST_SM_N").Get(),
              cache.GetImage(nullptr, resources.get(), "P_Test_Sm_N").Get());

    // Pixels: red, opaque at the top left; green at half opacity elsewhere;
    // a picture without alpha is opaque.
    auto n = cache.GetImage(supplier.Get(), resources.get(), "P_Test_Sm_N");
    const uint8_t* row0 = n->GetRow(0);
    EXPECT_EQ(std::vector<uint8_t>(row0, row0 + 8), (std::vector<uint8_t>{0, 0, 255, 255, 0, 255, 0, 128}));
    auto r = cache.GetImage(supplier.Get(), resources.get(), "P_Test_Sm_R");
    const uint8_t* last = r->GetRow(3);
    EXPECT_EQ(std::vector<uint8_t>(last, last + 4), (std::vector<uint8_t>{255, 0, 0, 255}));

    // No manager, another file type: null as well.
    EXPECT_FALSE(cache.GetImage(supplier.Get(), nullptr, "P_Test_Sm_N"));
    EXPECT_FALSE(cache.GetImage(supplier.Get(), resources.get(), "P_Test_Sm_N", 2));

    const auto misses = LogOf(LogEntry::Kind::Image);
    ASSERT_EQ(misses.size(), 5u);
    EXPECT_EQ(misses[0]->identifier, "P_Test_Sm_N_D");
    EXPECT_EQ(misses[0]->texts.front(), u"no PNG resource");
    EXPECT_EQ(misses[1]->identifier, "P_Broken");
    EXPECT_EQ(misses[1]->texts.front(), u"not a PNG");
}

// An image handed out outlives the cache that decoded it.
TEST_F(ImagesTest, ImagesOwnTheirPixels)
{
    ASSERT_TRUE(resources);
    paintrig::Ref<paintrig::Image> image;
    {
        PaintrigImageResourceCache cache;
        image = cache.GetImage(supplier.Get(), resources.get(), "P_Test_Sm_R");
    }
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetRow(0)[0], 255);
}

// The decoder refuses what is not a whole PNG.
TEST_F(ImagesTest, DecoderRefusesBadData)
{
    ASSERT_TRUE(resources);
    std::vector<uint8_t> png;
    ASSERT_TRUE(resources->GetBinary("PNG", "P_Test_Sm_N", png));
    qelui::utility::DecodedImage out;
    ASSERT_TRUE(qelui::utility::DecodePNG(png, out));
    EXPECT_EQ(out.pixels.size(), 5u * 3u * 4u);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
        {"cut short", std::vector<uint8_t>(png.begin(), png.end() - 20)},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(qelui::utility::DecodePNG(c.bytes, out, &error));
        EXPECT_FALSE(error.empty());
    }
}

// A library's cursor shows with its picture and hot spot, recorded with the
// manager it came from; a missing or broken one shows the toolkit's arrow.
TEST_F(ImagesTest, LibraryCursorsShowFromTheirResources)
{
    ASSERT_TRUE(resources);
    UI_NodeManager* manager = UI_NodeManager::Get(false);
    resources->DisplayCursor(22000);
    EXPECT_EQ(manager->GetCurrentCursor(), 22000);
    EXPECT_EQ(manager->GetCursorSource(), resources.get());
    EXPECT_EQ(manager->GetCursorImage(), (CursorImage{16, 16, {7, 8}}));

    // The toolkit's own cursors carry no picture.
    manager->GetResourceManager()->DisplayCursor(kCursorGrip);
    EXPECT_EQ(manager->GetCurrentCursor(), kCursorGrip);
    EXPECT_EQ(manager->GetCursorSource(), manager->GetResourceManager());
    EXPECT_EQ(manager->GetCursorImage(), CursorImage{});

    struct Case {
        int32_t cursor;
        const char16_t* reason;
    } cases[] = {
        {22001, u"no cursor resource"},
        {22009, u"the hot spot lies outside the cursor"}, // hot spot (40, 2) in a 16 x 16 picture
        {-1, u"no such cursor"},
        {70000, u"no such cursor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        resources->DisplayCursor(22000);
        resources->DisplayCursor(c.cursor);
        EXPECT_EQ(manager->GetCurrentCursor(), kCursorArrow);
        EXPECT_EQ(manager->GetCursorSource(), manager->GetResourceManager());
        const auto logged = LogOf(LogEntry::Kind::Cursor);
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(logged.back()->identifier, std::to_string(c.cursor));
        EXPECT_EQ(logged.back()->texts.front(), c.reason);
    }
}

// Resource types compare without case, as names do.
TEST_F(ImagesTest, ResourceTypesCompareWithoutCase)
{
    ASSERT_TRUE(resources);
    std::vector<uint8_t> a, b;
    EXPECT_TRUE(resources->GetBinary("XML", "GeneralPage", a));
    EXPECT_TRUE(resources->GetBinary("xml", "generalpage", b));
    EXPECT_EQ(a, b);
    EXPECT_TRUE(resources->GetBinary("png", "P_Test_Sm_R", b));
}

// The seam the callers use: a picture button's supply asks the cache for
// the name its state composes and hands the image back.
TEST_F(ImagesTest, PictureSupplyTakesImagesFromTheCache)
{
    ASSERT_TRUE(resources);
    PaintrigImageResourceCache cache;
    NodeRef<OS_Window> window(new OS_Window("w"));
    window->UI_SetLocalRectF({0, 0, 100, 100});
    window->Open();
    auto* button = new qelui::controls::UI_PictureButton("b");
    button->UI_SetLocalRectF({10, 10, 20, 20});
    window->ChildPushBack(UI_NodeRef(button));
    button->SetPictureSupply([&](const qelui::controls::UI_PictureSupplyMessage& m) {
        const bool rollover = (m.GetStateFlags() & 2) != 0 && (m.GetStateFlags() & 4) == 0;
        m.SetImage(cache.GetImage(supplier.Get(), resources.get(), rollover ? "P_Test_Sm_R" : "P_Test_Sm_N"));
    });
    EXPECT_EQ(button->RequestPicture()->GetWidth(), 5);
    UIDriver::Hover(*button, true);
    EXPECT_EQ(button->RequestPicture()->GetWidth(), 7);
    window->CloseWindow();
}

// The Memory page: the pane placed in its framed group, the gap in the
// frame behind the title, and the one save an OK with a changed value makes.
#include "PreferenceTestSupport.h"

#include "PreferencePages.h"
#include "hotlinkui/MemoryPanes.h"
#include "qelui/ui/TextMetrics.h"

namespace qstest {
namespace {

namespace FE = QVT::Frontend;

class MemoryPageTest : public PreferencePageTest {
protected:
    void TearDown() override
    {
        mPage = {};
        hotlinkui::testing::ResetPrefPaneNaturalSize();
        PreferencePageTest::TearDown();
    }
    FE::MemoryPreferencePage& Make(bool details = false)
    {
        mDialog = qelui::ui::NodeRef<qelui::ui::UI_Dialog>(new qelui::ui::UI_Dialog);
        mPage = qelui::ui::NodeRef<FE::MemoryPreferencePage>(
            new FE::MemoryPreferencePage(mDialog.get(), 5, details ? u"Memory Details" : u"Memory", details));
        return *mPage;
    }
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the page's own reference keeps its root
    qelui::ui::UI_Node& Root() { return *mPage->GetRoot(); }
    hotlinkui::SharedMemoryPrefPane& Pane()
    {
        return UIDriver::FindAs<hotlinkui::SharedMemoryPrefPane>(Root(), "UI_SubView_Pane");
    }
    static double Stored() { return memorybalancer::MemoryBalancer().GetSharedMemory(); }

    qelui::ui::NodeRef<qelui::ui::UI_Dialog> mDialog;
    qelui::ui::NodeRef<FE::MemoryPreferencePage> mPage;
};

// No change and OK, or a change and Cancel, save nothing; a change and OK
// saves once and the key store then holds the value.
TEST_F(MemoryPageTest, SavesOnlyAChangedValueOnOK)
{
    const int saves = hotlinkui::testing::GetSaveCount();
    Make().Accept();
    EXPECT_EQ(hotlinkui::testing::GetSaveCount(), saves);

    const double before = Stored();
    Make();
    UIDriver::SetNumber(Root(), "SharedMemoryField", {before + 1});
    mPage->Cancel();
    EXPECT_EQ(hotlinkui::testing::GetSaveCount(), saves);
    EXPECT_EQ(Stored(), before);

    Make();
    UIDriver::SetNumber(Root(), "SharedMemoryField", {before + 1.5});
    EXPECT_EQ(Pane().mValue, before + 1.5);
    mPage->Accept();
    EXPECT_EQ(hotlinkui::testing::GetSaveCount(), saves + 1);
    EXPECT_EQ(Stored(), before + 1.5) << "a fresh balancer reads it from the key store";

    Make(true).Accept();
    EXPECT_EQ(hotlinkui::testing::GetSaveCount(), saves + 1) << "the details page saves nothing";
    EXPECT_EQ(Root().UI_GetClassName(), std::string("SharedMemoryDetailsPane"));
}

// The outline box follows the pane's own size, larger or smaller than the
// placeholder's 432 by 107.
TEST_F(MemoryPageTest, BoxFollowsThePanesSize)
{
    const struct {
        float width, height;
    } sizes[] = {{432, 107}, {500, 150}, {400, 90}};
    for (const auto& s : sizes) {
        hotlinkui::testing::SetPrefPaneNaturalSize(s.width, s.height);
        Make();
        const qelui::ui::Rect box =
            UIDriver::FindAs<qelui::controls::UI_OutlineBox>(Root(), "MemoryOutlineBox").UI_GetLocalRectF(true);
        EXPECT_EQ(box, (qelui::ui::Rect{10, 15, 452 + s.width - 432, 127 + s.height - 107})) << s.width;
        EXPECT_EQ(Pane().UI_GetLocalRectF(true), (qelui::ui::Rect{10, 10, s.width, s.height}));
    }
}

// The gap in the frame is the title's measured width taken up to the next
// whole unit, plus 3, starting 3 before the title.
TEST_F(MemoryPageTest, FrameGapFitsTheTitle)
{
    qelui::ui::ScopedTextMetrics metrics;
    metrics.SetWidth(u"Memory", 63.2f);
    Make();
    auto& box = UIDriver::FindAs<qelui::controls::UI_OutlineBox>(Root(), "MemoryOutlineBox");
    ASSERT_TRUE(box.GetLocalClipRect());
    EXPECT_EQ(*box.GetLocalClipRect(), (qelui::ui::Rect{20 - 10 - 3, 0, 64 + 3, 5}));
    EXPECT_FLOAT_EQ(
        UIDriver::FindAs<qelui::controls::UI_StaticText>(Root(), "MemoryTitle").UI_GetLocalRectF(true).width, 63.2f);
}

} // namespace
} // namespace qstest

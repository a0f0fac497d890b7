// The preview tab over a real model: its two panes, the aspect-correction
// menu, the list of sources and the owner's callbacks.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "qelui/ui/TextMetrics.h"
#include "support/ModelDoubles.h"
#include "tunedeck/PreviewTab.h"

namespace tdtest {
namespace {

using qelui::testing::LogEntry;
using qelui::testing::UIDriver;
using qelui::ui::NodeRef;
using qelui::ui::Point;
using qelui::ui::Rect;
using QVTUI::PreviewTab;

class NamedSequence : public FakeSequence {
public:
    explicit NamedSequence(UTF16String name) : FakeSequence(Seconds(3)), name(std::move(name)) {}
    UTF16String GetName() override { return name; }
    UTF16String name;
};

class PreviewTabTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        Make();
        mModel->InitializeFormats({});
    }
    void TearDown() override
    {
        mTab = nullptr;
        mWindow.reset();
        ModelTest::TearDown();
    }
    void AddNamed(const UTF16String& name)
    {
        mModel->AddMedia({}, BE::ISequenceRef(QDR::MakeObject<NamedSequence>(name).Get()), 0);
    }
    PreviewTab& Tab()
    {
        mWindow = std::make_unique<Window>(1000, 600);
        mTab = NodeRef<PreviewTab>(new PreviewTab(nullptr, mModel));
        mTab->CreatePanes();
        mWindow->Add(mTab.get(), Rect{0, 0, 800, 500});
        mTab->SetSourceChangedCallback(
            [](int32_t index, void* context) { static_cast<std::vector<int32_t>*>(context)->push_back(index); },
            &mPicked);
        return *mTab;
    }
    qelui::controls::UI_TabWell& Well() { return *mTab->GetTabWell(); }
    UTF16String Title(size_t position) { return Well().GetTabItem(position)->GetTitle()->GetValue(); }
    void ClickArrow()
    {
        const Rect r = Well().GetTabRect(0);
        UIDriver::ClickAt(Well(), Point{r.left + r.width - 4, r.top + 4});
    }
    void RightClickTab()
    {
        const Rect r = Well().GetTabRect(1);
        UIDriver::ClickAt(Well(), Point{r.left + 4, r.top + 4}, 0, 2);
    }
    const LogEntry* LastMenu()
    {
        const LogEntry* found = nullptr;
        for (const LogEntry& e : UIDriver::GetLog())
            if (e.kind == LogEntry::Kind::Menu)
                found = &e;
        return found;
    }
    int32_t StoredAspect()
    {
        int32_t aspect = 0;
        return mModel->GetUIPreferences().GetPreviewAspect(aspect) == 0 ? aspect : QVT::kPreviewAspectMissing;
    }
    std::unique_ptr<Window> mWindow;
    NodeRef<PreviewTab> mTab;
    std::vector<int32_t> mPicked;
};

// One source without the several-sources bit: a plain "Source" tab, and the
// panes in their tabs.
TEST_F(PreviewTabTest, SingleSource)
{
    mModel->SetDialogElementsVisible(QVTUI::kVisibleSeveralSources, false);
    AddNamed(u"Clip");
    PreviewTab& tab = Tab();
    EXPECT_TRUE(Well().GetStyle());
    ASSERT_EQ(Well().CountTabs(), 2u);
    EXPECT_EQ(Title(0), u"Source");
    EXPECT_EQ(Title(1), u"Output");
    EXPECT_FALSE(Well().IsMultitab(0));
    EXPECT_EQ(tab.GetContentView()->UI_GetChild(0), tab.GetSourceWindow());
    EXPECT_EQ(tab.GetContentView()->UI_GetChild(1), tab.GetOutputWindow());
    EXPECT_TRUE(tab.GetSourceWindow()->UI_IsShown());
    EXPECT_FALSE(tab.GetOutputWindow()->UI_IsShown());
    EXPECT_EQ(tab.GetSelectedIndex(), 0);
    tab.SelectTabById(QVTUI::kPreviewTabOutput);
    EXPECT_EQ(tab.GetSelectedIndex(), 1);
    tab.UpdateSourceTabTitle();
    EXPECT_EQ(Title(0), u"Source");
}

// Several sources: a multi-tab titled after the current source; the list
// offers each with its command, ticks the current one; a new pick calls
// back and retitles, the current one or a dismissal changes nothing.
TEST_F(PreviewTabTest, SeveralSources)
{
    AddNamed(u"First");
    AddNamed(u"Second");
    AddNamed(u"Third");
    Tab();
    EXPECT_TRUE(Well().IsMultitab(0));
    EXPECT_EQ(Title(0), u"Source: First");

    UIDriver::QueueMenuAnswer(3);
    ClickArrow();
    const LogEntry* menu = LastMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->icon, 1) << "a pop-up menu";
    EXPECT_EQ(menu->texts, (std::vector<UTF16String>{u"Source: First", u"Source: Second", u"Source: Third"}));
    EXPECT_EQ(menu->itemCommands, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(menu->itemStates[0] & qelui::testing::kMenuItemChecked, qelui::testing::kMenuItemChecked);
    EXPECT_EQ(menu->itemStates[1] & qelui::testing::kMenuItemChecked, 0u);
    EXPECT_EQ(menu->menuRect.left, Well().UI_LocalToGlobalF({Well().GetTabRect(0).left, 0}).x);
    EXPECT_EQ(mPicked, (std::vector<int32_t>{2}));
    EXPECT_EQ(mTab->GetCurrentSourceIndex(), 2);
    EXPECT_EQ(Title(0), u"Source: Third");

    for (int32_t answer : {3, 0}) {
        if (answer != 0)
            UIDriver::QueueMenuAnswer(answer);
        ClickArrow();
        EXPECT_EQ(mPicked, (std::vector<int32_t>{2})) << answer;
        EXPECT_EQ(Title(0), u"Source: Third");
    }
    const LogEntry* again = LastMenu();
    EXPECT_EQ(again->itemStates[2] & qelui::testing::kMenuItemChecked, qelui::testing::kMenuItemChecked);
}

// Long names are cut by the toolkit's truncation: 280 pixels in the tab,
// 400 in the list.
TEST_F(PreviewTabTest, LongNamesAreTruncated)
{
    const UTF16String name(120, u'n');
    AddNamed(name);
    AddNamed(u"Short");
    Tab();
    const paintrig::Font font(qelui::ui::GetFontName(0), 11);
    const UTF16String full = u"Source: " + name;
    EXPECT_EQ(Title(0), paintrig::TruncateString(font, full, 280, 3));
    EXPECT_LE(font.GetTextWidth(Title(0)), 280.0f);
    EXPECT_EQ(Title(0).substr(Title(0).size() - 3), u"...");
    ClickArrow();
    const LogEntry* menu = LastMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->texts[0], paintrig::TruncateString(font, full, 400, 3));
    EXPECT_GT(menu->texts[0].size(), Title(0).size());
    EXPECT_EQ(menu->texts[1], u"Source: Short");
}

// The aspect-correction item: its tick from the mode, a choice toggling the
// mode in both panes and the preferences, a dismissal changing nothing.
TEST_F(PreviewTabTest, AspectCorrection)
{
    AddNamed(u"Clip");
    struct Case {
        std::optional<int32_t> stored;
        bool choose;
        bool ticked;
        int32_t mode;
        int32_t savedAfter;
    };
    const int32_t missing = QVT::kPreviewAspectMissing;
    // In this order: nothing is stored until the first choice.
    const Case cases[] = {
        {std::nullopt, false, true, -254, missing}, // dismissed
        {std::nullopt, true, true, -255, -255},     // ticked item chosen
        {-255, true, false, -254, -254},            // chosen again
        {7, true, true, -255, -255},                // an odd stored value counts as corrected
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(0));
        if (c.stored)
            mModel->GetUIPreferences().SetPreviewAspect(*c.stored);
        PreviewTab& tab = Tab();
        const int32_t initial = c.stored.value_or(-254);
        EXPECT_EQ(tab.GetSourceWindow()->GetPreviewWindow()->GetAspectMode(), initial);
        EXPECT_EQ(tab.GetOutputWindow()->GetPreviewWindow()->GetAspectMode(), initial);
        if (c.choose)
            UIDriver::QueueMenuAnswer(QVTUI::kAspectCorrectionCommand);
        RightClickTab();
        const LogEntry* menu = LastMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->icon, 0) << "a context menu";
        EXPECT_EQ(menu->texts, (std::vector<UTF16String>{u"Aspect Ratio Correction"}));
        EXPECT_EQ((menu->itemStates[0] & qelui::testing::kMenuItemChecked) != 0, c.ticked);
        const Rect r = Well().GetTabRect(1);
        const Point corner = Well().UI_LocalToGlobalF({r.left + r.width, r.top + r.height});
        EXPECT_EQ((Point{menu->menuRect.left, menu->menuRect.top}), corner);
        const int32_t mode = c.choose ? c.mode : initial;
        EXPECT_EQ(tab.GetAspectMode(), mode);
        EXPECT_EQ(tab.GetSourceWindow()->GetPreviewWindow()->GetAspectMode(), mode);
        EXPECT_EQ(tab.GetOutputWindow()->GetPreviewWindow()->GetAspectMode(), mode);
        EXPECT_EQ(StoredAspect(), c.savedAfter);
    }
}

// The tab-selected callback hears the user's clicks only, with 1 and 2.
TEST_F(PreviewTabTest, TabSelectedCallback)
{
    AddNamed(u"Clip");
    PreviewTab& tab = Tab();
    std::vector<int> heard;
    tab.SetTabSelectedCallback(
        boost::make_shared<PreviewTab::TabSelectedFunction>([&heard](int& id) { heard.push_back(id); }));
    tab.SelectTabById(QVTUI::kPreviewTabOutput);
    tab.SelectTabById(QVTUI::kPreviewTabSource);
    EXPECT_TRUE(heard.empty());
    const Rect output = Well().GetTabRect(1), source = Well().GetTabRect(0);
    UIDriver::ClickAt(Well(), Point{output.left + 4, output.top + 4});
    UIDriver::ClickAt(Well(), Point{source.left + 4, source.top + 4});
    EXPECT_EQ(heard, (std::vector<int>{2, 1}));
}

// An empty tab-selected function is treated like none: the click selects
// the tab and nothing is raised out of the toolkit's dispatch.
TEST_F(PreviewTabTest, EmptyTabSelectedFunctionIgnoresTheClick)
{
    AddNamed(u"Clip");
    PreviewTab& tab = Tab();
    tab.SetTabSelectedCallback(boost::make_shared<PreviewTab::TabSelectedFunction>());
    const Rect output = Well().GetTabRect(1);
    EXPECT_NO_THROW(UIDriver::ClickAt(Well(), Point{output.left + 4, output.top + 4}));
    EXPECT_EQ(tab.GetSelectedIndex(), 1);
    EXPECT_TRUE(tab.GetOutputWindow()->UI_IsShown());
    tab.SetTabSelectedCallback({});
    const Rect source = Well().GetTabRect(0);
    EXPECT_NO_THROW(UIDriver::ClickAt(Well(), Point{source.left + 4, source.top + 4}));
    EXPECT_EQ(tab.GetSelectedIndex(), 0);
}

} // namespace
} // namespace tdtest

#include <gtest/gtest.h>

#include <vector>

#include "TuneDeckTest.h"
#include "qelui/testing/UIDriver.h"
#include "tunedeck/TabView.h"

namespace {

using qelui::controls::TabItemAction;
using qelui::testing::UIDriver;
using qelui::ui::NodeRef;
using qelui::ui::Point;
using qelui::ui::Rect;
using qelui::ui::UI_NodeRef;
using QVTUI::QVTTabView;

class RecordingTabView : public QVTTabView {
public:
    RecordingTabView() : QVTTabView(false) {}
    void OnTabSelected(int32_t identifier) override { selected.push_back(identifier); }
    void OnTabContextMenu(Point point) override { menus.push_back(point); }
    std::vector<int32_t> selected;
    std::vector<Point> menus;
};

UI_NodeRef Page(const char* name) { return UI_NodeRef(new qelui::ui::UI_SubView(name)); }

class TabViewTest : public tdtest::TuneDeckTest {
protected:
    void SetUp() override
    {
        TuneDeckTest::SetUp();
        mWindow = std::make_unique<tdtest::Window>();
        mView = NodeRef<RecordingTabView>(new RecordingTabView());
        mWindow->Add(mView.get(), Rect{0, 0, 300, 200});
    }
    void TearDown() override
    {
        mView = nullptr;
        mWindow.reset();
        TuneDeckTest::TearDown();
    }
    qelui::controls::UI_TabWell& Well() { return *mView->GetTabWell(); }
    std::vector<std::string> Pages()
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < mView->GetContentView()->UI_GetChildCount(); ++i)
            names.push_back(mView->GetContentView()->UI_GetChild(i)->UI_GetIdentifier());
        return names;
    }
    std::vector<bool> Shown()
    {
        std::vector<bool> shown;
        for (size_t i = 0; i < mView->GetContentView()->UI_GetChildCount(); ++i)
            shown.push_back(mView->GetContentView()->UI_GetChild(i)->UI_IsShown());
        return shown;
    }
    std::unique_ptr<tdtest::Window> mWindow;
    NodeRef<RecordingTabView> mView;
};

// The strip's set-up: the style flag reaches the well, the gripper is hidden,
// the well is child 0 and the content child 1.
TEST_F(TabViewTest, Construction)
{
    EXPECT_FALSE(Well().GetStyle());
    EXPECT_FALSE(Well().GetFlyout()->GetTabWellGripper()->UI_IsShown());
    EXPECT_EQ(mView->UI_GetChild(0), &Well());
    EXPECT_EQ(mView->UI_GetChild(1), mView->GetContentView());
    EXPECT_EQ(mView->GetSelectedIndex(), -1);
    EXPECT_TRUE(mView->UI_WantsKeyboardFocus());
    struct Styled : QVTTabView {
        Styled() : QVTTabView(true) {}
        void OnTabSelected(int32_t) override {}
        void OnTabContextMenu(Point) override {}
    };
    NodeRef<Styled> styled(new Styled());
    EXPECT_TRUE(styled->GetTabWell()->GetStyle());
}

// Adding tabs: repeated identifiers dropped with their view, positions -1
// and past the end append, the first tab shown and the rest hidden, every
// tab locked with its close box hidden, unknown identifiers ignored.
TEST_F(TabViewTest, AddAndSelect)
{
    struct Step {
        const char* page;
        int32_t identifier, position;
    };
    const Step steps[] = {{"a", 5, 0}, {"b", 5, 0}, {"c", 7, -1}, {"d", 3, 99}};
    for (const Step& s : steps)
        mView->AddTab(Page(s.page), u"T", s.identifier, s.position);
    EXPECT_EQ(Pages(), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(Well().CountTabs(), 3u);
    EXPECT_EQ(Shown(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(mView->GetSelectedIndex(), 0);
    EXPECT_EQ(Well().GetFrontmost(), 0);
    for (size_t i = 0; i < Well().CountTabs(); ++i) {
        EXPECT_TRUE(Well().IsLocked(i)) << i;
        EXPECT_FALSE(Well().GetTabItem(i)->UI_GetChild(0)->UI_IsShown()) << i;
    }

    mView->SelectTabById(3);
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(Well().GetFrontmost(), 2);
    mView->SelectTabById(42);
    EXPECT_EQ(mView->GetSelectedIndex(), 2);
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, true}));

    mView->SetTabTitle(7, u"Seven");
    mView->SetTabTitle(42, u"None");
    EXPECT_EQ(Well().GetTabItem(1)->GetTitle()->GetValue(), u"Seven");
    EXPECT_EQ(Well().GetTabItem(0)->GetTitle()->GetValue(), u"T");
    EXPECT_TRUE(mView->selected.empty()) << "selection by the program is not reported";
}

// The layout: the well one pixel in from the left, the content three below
// the tab row, every page filling the content.
TEST_F(TabViewTest, SizeChanged)
{
    mView->AddTab(Page("a"), u"A", 1, -1);
    mView->AddTab(Page("b"), u"B", 2, -1);
    mView->UI_SetLocalRectF(Rect{0, 0, 300, 200});
    const float tab = float(Well().GetTabWellHeight(300));
    EXPECT_EQ(Well().UI_GetLocalRectF(), (Rect{1, 0, 299, tab}));
    EXPECT_EQ(mView->GetContentView()->UI_GetLocalRectF(), (Rect{0, tab + 3, 300, 200 - tab - 3}));
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(mView->GetContentView()->UI_GetChild(i)->UI_GetLocalRectF(), (Rect{0, 0, 300, 200 - tab - 3}));
}

// A click reports the identifier found in ascending map order, -1 for a
// position no identifier maps to, and selects the tab; a context-menu
// request reports the tab rectangle's bottom-right corner in view terms.
TEST_F(TabViewTest, StripActions)
{
    // Identifier 9 is added in front of identifier 4's tab: the map keeps 4
    // at position 0 and 9 at position 0 too; the walk finds 4 first.
    mView->AddTab(Page("a"), u"A", 9, -1);
    mView->AddTab(Page("b"), u"B", 4, 0);
    struct Case {
        int32_t position, identifier;
    };
    for (const Case& c : {Case{0, 4}, Case{1, -1}}) {
        mView->selected.clear();
        mView->OnTabItemAction(TabItemAction::TabClicked, c.position, nullptr);
        EXPECT_EQ(mView->selected, (std::vector<int32_t>{c.identifier})) << c.position;
        EXPECT_EQ(mView->GetSelectedIndex(), c.position);
    }
    EXPECT_TRUE(mView->UI_HasKeyboardFocus());

    const QVTTabView::TabRect rect{10, 0, 60, 20};
    mView->OnTabItemAction(TabItemAction::ContextMenu, 0, &rect);
    ASSERT_EQ(mView->menus.size(), 1u);
    EXPECT_EQ(mView->menus[0], (Point{70, 20}));
    // A view placed away from the origin converts the global rectangle.
    mView->UI_SetLocalRectF(Rect{100, 50, 300, 200});
    mView->OnTabItemAction(TabItemAction::ContextMenu, 0, &rect);
    EXPECT_EQ(mView->menus.back(), (Point{-30, -30}));
    mView->OnTabItemAction(TabItemAction::MultitabArrow, 0, &rect);
    EXPECT_EQ(mView->menus.size(), 2u);
}

// The user's clicks on the strip reach the view through the toolkit.
TEST_F(TabViewTest, ClicksThroughTheWell)
{
    mView->AddTab(Page("a"), u"A", 1, -1);
    mView->AddTab(Page("b"), u"B", 2, -1);
    mView->UI_SetLocalRectF(Rect{0, 0, 300, 200});
    const Rect second = Well().GetTabRect(1);
    UIDriver::ClickAt(Well(), Point{second.left + 5, second.top + 5});
    EXPECT_EQ(mView->selected, (std::vector<int32_t>{2}));
    EXPECT_EQ(Shown(), (std::vector<bool>{false, true}));
    UIDriver::ClickAt(Well(), Point{second.left + 5, second.top + 5}, 0, 2);
    ASSERT_EQ(mView->menus.size(), 1u);
    EXPECT_EQ(mView->menus[0], (Point{second.left + 1 + second.width, second.top + second.height}));
}

// A press on the view itself takes the focus; other events are left.
TEST_F(TabViewTest, MouseTakesFocus)
{
    using qelui::ui::MouseAction;
    using qelui::ui::MouseEvent;
    EXPECT_FALSE(mView->UI_DoMouseEvent(mView.get(), MouseEvent(MouseAction::Press, {5, 5}, 2)));
    EXPECT_FALSE(mView->UI_DoMouseEvent(mView->GetContentView(), MouseEvent(MouseAction::Press, {5, 5})));
    EXPECT_FALSE(mView->UI_HasKeyboardFocus());
    EXPECT_TRUE(mView->UI_DoMouseEvent(mView.get(), MouseEvent(MouseAction::Press, {5, 5})));
    EXPECT_TRUE(mView->UI_HasKeyboardFocus());
}

} // namespace

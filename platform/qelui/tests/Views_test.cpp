/*
 * Drives list boxes, tab wells, tab containers, splitters and scroll views with simulated mouse
 * and key input, then checks their state, layout and notifications. Tests that need input place
 * their controls in an open window through a small fixture, which also resets the shared driver.
 * Purely geometric tests build the control on its own, with no window. Positions given to the
 * driver's click calls are local to the control clicked, while raw mouse events use the window's
 * coordinates.
 */
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "qelui/controls/Views.h"
#include "qelui/testing/UIDriver.h"
#include "qelui/ui/NodeManager.h"
#include "qelui/ui/Window.h"

using namespace qelui::controls;
using qelui::testing::UIDriver;
using qelui::ui::MouseAction;
using qelui::ui::MouseEvent;
using qelui::ui::NodeRef;
using qelui::ui::OS_Window;
using qelui::ui::Rect;
using qelui::ui::UI_NodeRef;

namespace {

// Keeps an open 600 by 400 window for the length of one test and closes it on destruction. The
// driver is reset before the window opens, so input state from an earlier test does not reach it.
struct Window {
    NodeRef<OS_Window> window{new OS_Window("w")};
    Window()
    {
        UIDriver::Reset();
        window->UI_SetLocalRectF({0, 0, 600, 400});
        window->Open();
    }
    ~Window() { window->CloseWindow(); }
    // Sets the frame, then hands the new node to the window as a counted reference. The caller
    // passes a fresh pointer and must not delete it; the returned reference is good while the
    // window keeps the node.
    template <class T>
    T& Add(T* node, Rect frame)
    {
        node->UI_SetLocalRectF(frame);
        window->ChildPushBack(UI_NodeRef(node));
        return *node;
    }
};

// A row of one check box and a caption, 24 high.
UI_ListBoxItemPtr MakeItem(const std::string& name, bool selectable)
{
    UI_ListBoxItemPtr item(new UI_ListBoxItem());
    item->SetSelectable(selectable);
    auto* row = new qelui::ui::UI_ArrangementView("row_" + name, qelui::ui::UI_ArrangementView::kRow);
    row->SetInsets({5, 5, 2, 5});
    // The row and box names derive from the item's name, which lets a test find a box from the
    // window without knowing its row's position.
    auto* box = new UI_Checkbox("box_" + name);
    box->UI_SetLocalRectF({0, 0, 14, 14});
    row->ChildPushBack(UI_NodeRef(box));
    item->SetRow(UI_NodeRef(row));
    return item;
}

} // namespace

TEST(ListBoxTest, ItemsAtZeroShowReversedAndRowsTakeUserChanges)
{
    Window w;
    auto& list = w.Add(new UI_ListBox("list"), {10, 10, 200, 300});
    int changes = 0;
    // Connected before the items go in, so the count of 0 checked after the first click also shows
    // that inserting items does not notify.
    list.NotifyWhenChanged([&](const ChangedMessage&) { ++changes; });
    list.InsertItem(MakeItem("a", true), 0);
    list.InsertItem(MakeItem("b", false), 0);
    list.InsertItem(MakeItem("c", true), 0);

    // c, b, a from the top, each row its best height at the list's width.
    const float h = list.GetItem(0)->GetRow()->UI_GetBestSize().height;
    // The clicks below are worked out from this height, so a collapsed row has to stop the test
    // here.
    ASSERT_GT(h, 10);
    const char* order[] = {"row_c", "row_b", "row_a"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list.GetItem(i)->GetRow()->UI_GetIdentifier(), order[i]);
        EXPECT_EQ(list.GetItem(i)->GetRow()->UI_GetLocalRectF(), (Rect{0, h * static_cast<float>(i), 200, h}));
    }
    // b is not selectable: a click on its row changes nothing.
    UIDriver::ClickAt(list, {150, h + 2});
    EXPECT_EQ(list.GetSelectedIndex(), -1);
    EXPECT_EQ(changes, 0);
    // With rows 24 high this is y = 50, inside the third row (48 to 72). x = 150 keeps clear of
    // the check box near the left end.
    UIDriver::ClickAt(list, {150, 2 * h + 2});
    EXPECT_EQ(list.GetSelectedIndex(), 2);
    EXPECT_EQ(changes, 1);

    // The row's check box takes the user's click; the selection stays.
    UIDriver::SetCheck(*w.window, "box_b", true);
    EXPECT_TRUE(UIDriver::FindAs<UI_Checkbox>(*w.window, "box_b").IsChecked());
    EXPECT_EQ(list.GetSelectedIndex(), 2);

    // Disabled as a whole: neither the list nor its rows answer the user.
    list.UI_SetDisabled(true);
    // y = 12 falls in row c, which is selectable, so only the disabled list can explain the
    // unchanged selection.
    UIDriver::ClickAt(list, {150, 12});
    EXPECT_EQ(list.GetSelectedIndex(), 2);
    auto& boxC = UIDriver::FindAs<UI_Checkbox>(*w.window, "box_c");
    // This box was never disabled itself; it has to refuse the click because the list around it is
    // disabled.
    UIDriver::ClickAt(boxC, {7, 7});
    EXPECT_FALSE(boxC.IsChecked());
}

TEST(TabWellTest, TabsAndTheCallback)
{
    Window w;
    auto& well = w.Add(new UI_TabWell("tabs"), {50, 20, 400, 22});
    // Position -1 appends, and any other position here inserts: "two" goes in at 1 and pushes
    // "three" to 2. Adding tabs leaves the first one frontmost.
    well.AddTab(-1, u"one");
    well.AddTab(-1, u"three");
    well.AddTab(1, u"two");
    EXPECT_EQ(well.GetTabItem(1)->GetTitle()->GetValue(), u"two");
    EXPECT_EQ(well.GetTabItem(2)->GetTitle()->GetValue(), u"three");
    EXPECT_EQ(well.GetFrontmost(), 0);
    well.SetFrontmost(2);
    EXPECT_EQ(well.GetFrontmost(), 2);
    well.UpdateTabName(0, u"first");
    EXPECT_EQ(well.GetTabItem(0)->GetTitle()->GetValue(), u"first");
    well.SetMultitab(1, true);
    ASSERT_NE(well.GetFlyout()->GetTabWellGripper(), nullptr);

    // One recorded callback. The rectangle is copied out of the pointer during the call, so the
    // later comparison does not rely on what the pointer refers to by then.
    struct Call {
        TabItemAction action;
        int32_t position;
        zereviz::geom::RectT<long> rect;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    well.SetCallback([&](TabItemAction a, int32_t p, const zereviz::geom::RectT<long>* r) {
        calls.push_back({a, p, *r});
    });
    UIDriver::ClickAt(well, {10, 5});
    // Four units short of tab 1's right edge hits its multitab arrow; the next click, 10 units in
    // from the left edge of the same tab, counts as a plain tab click.
    UIDriver::ClickAt(well, {100 + kTabWidth - 4, 5});
    UIDriver::ClickAt(well, {100 + 10, 5});
    UIDriver::ClickAt(well, {250, 5}, 0, 2);
    // The reported rectangles include the well's own place at (50, 20): tab 1 starts at 100 inside
    // the well and is reported at 150.
    const std::vector<Call> expected = {
        {TabItemAction::TabClicked, 0, {50, 20, 100, 22}},
        {TabItemAction::MultitabArrow, 1, {150, 20, 100, 22}},
        {TabItemAction::TabClicked, 1, {150, 20, 100, 22}},
        {TabItemAction::ContextMenu, 2, {250, 20, 100, 22}},
    };
    EXPECT_EQ(calls, expected);
}

TEST(TabWellTest, HeightForWidths)
{
    UI_TabWell well;
    for (int i = 0; i < 5; ++i)
        well.AddTab(-1, u"t");
    struct Case {
        int32_t width, height;
    };
    // Rows are the tab count divided by the whole tabs that fit in the width, rounded up, at 22 a
    // row. At 250 two tabs of 100 fit, so five tabs take 3 rows, or 66; at 499 four fit, giving 2
    // rows, or 44. Below 100 a row still holds one tab, hence 110 even for width 0.
    for (const Case c : {Case{0, 110}, Case{99, 110}, Case{100, 110}, Case{250, 66}, Case{300, 44}, Case{499, 44},
                         Case{500, 22}, Case{2000, 22}})
        EXPECT_EQ(well.GetTabWellHeight(c.width), c.height) << c.width;
    // A well without tabs still asks for one row instead of height 0.
    UI_TabWell empty;
    EXPECT_EQ(empty.GetTabWellHeight(300), kTabWellRowHeight);
}

// A closable tab shows its close box while frontmost and unlocked; a click
// on it reports action 1 with the tab's position at that moment.
TEST(TabWellTest, CloseBoxesFollowClosableLockedAndFrontmost)
{
    Window w;
    std::vector<std::pair<TabItemAction, int32_t>> calls;
    auto callback =
        std::make_shared<UI_TabWell::Callback>([&](TabItemAction a, int32_t p, const zereviz::geom::RectT<long>*) {
            calls.push_back({a, p});
        });
    auto& well = w.Add(new UI_TabWell(callback, true, "tabs"), {0, 0, 400, 22});
    EXPECT_TRUE(well.GetStyle());
    // The third argument makes a tab closable and the fourth draggable. The three tabs differ in
    // these so that the checks below can tell the two apart.
    well.AddTab(-1, u"fixed", false, true);
    well.AddTab(-1, u"closable", true, true);
    well.AddTab(-1, u"also", true, false);
    // Reads the close boxes afresh by current position, so it can be called again after each
    // change of front tab or lock.
    auto shown = [&] {
        std::vector<bool> out;
        for (size_t i = 0; i < well.CountTabs(); ++i)
            out.push_back(well.GetTabItem(i)->GetCloseBox()->UI_IsShown());
        return out;
    };
    EXPECT_EQ(well.GetTabItem(1)->GetTitle(), well.GetTabItem(1)->UI_GetChild(1));
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false})); // the front tab cannot close
    well.SetFrontmost(1);
    EXPECT_EQ(shown(), (std::vector<bool>{false, true, false}));
    // Locking hides the close box and stops dragging without erasing the tab's own settings:
    // unlocking makes tab 1 draggable again, while tab 2, added as not draggable, stays so.
    well.SetLocked(1, true);
    EXPECT_TRUE(well.IsLocked(1));
    EXPECT_FALSE(well.GetTabItem(1)->IsDraggable());
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false}));
    well.SetLocked(1, false);
    EXPECT_TRUE(well.GetTabItem(1)->IsDraggable());
    EXPECT_FALSE(well.GetTabItem(2)->IsDraggable());

    // The click only reports the wish to close. The tab stays in the well, which is why the same
    // tab can be clicked again after it has moved.
    const Rect box = well.GetTabItem(1)->GetCloseBox()->UI_GetLocalRectF();
    UIDriver::ClickAt(*well.GetTabItem(1)->GetCloseBox(), {box.width / 2, box.height / 2});
    // A tab added in front moves the closable tab to position 2.
    well.AddTab(0, u"new");
    EXPECT_EQ(well.GetFrontmost(), 2);
    UIDriver::ClickAt(*well.GetTabItem(2)->GetCloseBox(), {box.width / 2, box.height / 2});
    // The middle of the same tab lies outside its close box, so this reports a plain tab click.
    UIDriver::ClickAt(well, {2 * kTabWidth + 50, 5});
    EXPECT_EQ(calls, (std::vector<std::pair<TabItemAction, int32_t>>{{TabItemAction::CloseBoxClicked, 1},
                                                                     {TabItemAction::CloseBoxClicked, 2},
                                                                     {TabItemAction::TabClicked, 2}}));
}

TEST(TabContainerTest, RemovingTheFirstTabLeavesIndexZeroSelected)
{
    Window w;
    auto& tabs = w.Add(new UI_TabContainer("TabContainer"), {0, 0, 300, 200});
    auto* a = new qelui::ui::UI_SubView("a");
    auto* b = new qelui::ui::UI_SubView("b");
    tabs.AddTab(u"A", UI_NodeRef(a));
    tabs.AddTab(u"B", UI_NodeRef(b));
    EXPECT_TRUE(a->UI_IsShown());
    EXPECT_FALSE(b->UI_IsShown());
    // A page gets the container's size less one row of tabs, even while it is hidden.
    EXPECT_EQ(b->UI_GetLocalRectF(), (Rect{0, 0, 300, 200 - kTabWellRowHeight}));
    UIDriver::ClickAt(*tabs.GetTabWell(), {kTabWidth + 5, 5});
    EXPECT_EQ(tabs.GetSelectedTab(), 1);
    EXPECT_TRUE(b->UI_IsShown());

    // Holds a second reference so that b can still be examined below whatever the removals
    // release.
    NodeRef<qelui::ui::UI_SubView> keepB(b);
    tabs.RemoveTab(0);
    tabs.RemoveTabView(0);
    // B was selected at index 1 and is now the only tab, at index 0. The selected index, the
    // well's front tab and the first page must all agree on that.
    tabs.SelectTab(0);
    EXPECT_EQ(tabs.CountTabs(), 1u);
    EXPECT_EQ(tabs.GetSelectedTab(), 0);
    EXPECT_EQ(tabs.GetTabWell()->GetFrontmost(), 0);
    EXPECT_EQ(tabs.GetTabViewContainer()->UI_GetChild(0), b);
    EXPECT_TRUE(b->UI_IsShown());
}

TEST(SplitterTest, DragsGoThroughValidationAndCancelRestores)
{
    Window w;
    auto& split = w.Add(new UI_SplitterView(kSplitSideBySide, 0.5f, 8, "split"), {0, 0, 408, 100});
    auto* left = new qelui::ui::UI_SubView("left");
    auto* right = new qelui::ui::UI_SubView("right");
    // The views are set in reverse order on purpose of the check below: the layout must not depend
    // on which side arrives first.
    split.SetBottomRightView(UI_NodeRef(right));
    split.SetTopLeftView(UI_NodeRef(left));
    // 400 of room: the bar at 200.
    EXPECT_EQ(left->UI_GetLocalRectF(), (Rect{0, 0, 200, 100}));
    EXPECT_EQ(right->UI_GetLocalRectF(), (Rect{208, 0, 200, 100}));

    std::vector<float> proposed;
    // Records the raw proposal before limiting it to 0.7, so the list shows what the drag asked
    // for and the split fraction shows what was allowed.
    split.SetSplitValidation([&](float f) {
        proposed.push_back(f);
        return std::min(f, 0.7f);
    });
    // Fractions follow the distance from the press over the 400 of room: 204 to 244 is 40, or 0.1,
    // giving 0.6. At 404 the proposal is 1.0 and is cut to 0.7. The release at 284 is 80 from the
    // press, so it proposes 0.7 and not a step from the limited bar.
    UIDriver::SendMouse(*w.window, MouseEvent(MouseAction::Press, {204, 50}));
    UIDriver::SendMouse(*w.window, MouseEvent(MouseAction::Drag, {244, 50}));
    UIDriver::SendMouse(*w.window, MouseEvent(MouseAction::Drag, {404, 50}));
    EXPECT_FLOAT_EQ(split.GetSplitFraction(), 0.7f);
    UIDriver::SendMouse(*w.window, MouseEvent(MouseAction::Release, {284, 50}));
    ASSERT_EQ(proposed.size(), 3u);
    EXPECT_FLOAT_EQ(proposed[0], 0.6f);
    EXPECT_FLOAT_EQ(proposed[1], 1.0f);
    EXPECT_FLOAT_EQ(proposed[2], 0.7f);
    EXPECT_FLOAT_EQ(split.GetSplitFraction(), 0.7f);
    EXPECT_EQ(left->UI_GetLocalRectF(), (Rect{0, 0, 280, 100}));
    EXPECT_EQ(right->UI_GetLocalRectF(), (Rect{288, 0, 120, 100}));

    // Escape during a drag puts the fraction back.
    UIDriver::SendMouse(*w.window, MouseEvent(MouseAction::Press, {284, 50}));
    // The bar's centre is now at 284, so this moves it by -84, or -0.21 of the room, from 0.7 to
    // 0.49.
    UIDriver::SendMouse(*w.window, MouseEvent(MouseAction::Drag, {200, 50}));
    EXPECT_FLOAT_EQ(split.GetSplitFraction(), 0.49f);
    UIDriver::PressKey(*w.window, qelui::ui::KeyboardCode::Escape);
    EXPECT_FLOAT_EQ(split.GetSplitFraction(), 0.7f);
    // Cancelling must also give up the input capture, or the drag would go on holding the mouse.
    EXPECT_EQ(qelui::ui::UI_NodeManager::Get(false)->GetInputCapture(), nullptr);

    // The driver's drag from the bar's centre: a proposal per move and one
    // for the release; a cancelled one restores the fraction.
    proposed.clear();
    // Both offsets count from the starting centre and do not add up: -80 gives 0.5, -40 gives 0.6,
    // and the release repeats 0.6.
    UIDriver::DragSplitter(split, {-80, -40});
    ASSERT_EQ(proposed.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(proposed[i], (std::vector<float>{0.5f, 0.6f, 0.6f})[i]) << i;
    EXPECT_FLOAT_EQ(split.GetSplitFraction(), 0.6f);
    UIDriver::DragSplitter(split, {40}, true);
    EXPECT_FLOAT_EQ(split.GetSplitFraction(), 0.6f);
    // The cancelled drag adds one proposal for its move and none for a release, so three become
    // four.
    EXPECT_EQ(proposed.size(), 4u);

    // No drag when not allowed; a press elsewhere is no drag.
    split.SetAllowDrag(false);
    UIDriver::SendMouse(*w.window, MouseEvent(MouseAction::Press, {284, 50}));
    UIDriver::SendMouse(*w.window, MouseEvent(MouseAction::Drag, {200, 50}));
    UIDriver::SendMouse(*w.window, MouseEvent(MouseAction::Release, {200, 50}));
    EXPECT_FLOAT_EQ(split.GetSplitFraction(), 0.6f);
}

TEST(SplitterTest, TopAndBottomLayout)
{
    UI_SplitterView split(kSplitTopBottom, 0.25f, 4);
    split.UI_SetLocalRectF({0, 0, 50, 104});
    split.SetTopLeftView(UI_NodeRef(new qelui::ui::UI_SubView()));
    split.SetBottomRightView(UI_NodeRef(new qelui::ui::UI_SubView()));
    // The bar's 4 come off the height first: a quarter of the remaining 100 is 25, the bar covers
    // 25 to 29, and the lower view takes the other 75.
    EXPECT_EQ(split.GetTopLeftView()->UI_GetLocalRectF(), (Rect{0, 0, 50, 25}));
    EXPECT_EQ(split.GetBarRect(), (Rect{0, 25, 50, 4}));
    EXPECT_EQ(split.GetBottomRightView()->UI_GetLocalRectF(), (Rect{0, 29, 50, 75}));
}

TEST(ScrollViewTest, WheelAndProgramScrollWithinTheContent)
{
    Window w;
    auto& scroll = w.Add(new UI_ScrollView(kScrollVertical, "scroll"), {0, 0, 200, 100});
    auto* content = scroll.GetContentView();
    auto* inner = new UI_Button("inner");
    inner->UI_SetLocalRectF({0, 250, 50, 50});
    content->ChildPushBack(UI_NodeRef(inner));
    // The content size is worked out from the children, here to the button's far corner at (50,
    // 300). Adding or moving a child is followed by this call before the scroll range is checked.
    scroll.UpdateScrollView();
    EXPECT_EQ(scroll.GetContentRectF(), (Rect{0, 0, 50, 300}));

    UIDriver::Wheel(scroll, -2);
    // A negative wheel step scrolls down. The viewed width is the view's own 200, not the
    // content's 50.
    EXPECT_EQ(scroll.GetViewedContentRectF(), (Rect{0, 2 * kScrollLineSize, 200, 100}));
    // The furthest offset is the content's 300 less the visible 100, so 1000 becomes 200.
    scroll.ScrollTo({30, 1000});
    // Clamped; no horizontal scrolling in a vertical view.
    EXPECT_EQ(scroll.GetViewedContentRectF(), (Rect{0, 200, 200, 100}));
    // The content's transform puts the inner button where the user sees it.
    EXPECT_EQ(inner->UI_LocalToGlobalF({0, 0}), (qelui::ui::Point{0, 50}));
    int clicks = 0;
    inner->NotifyWhenChanged([&](const ChangedMessage&) { ++clicks; });
    // y = 60 falls on the button only as scrolled, at 50 to 100; its unscrolled frame starts at
    // 250.
    UIDriver::SendMouse(*w.window, MouseEvent(MouseAction::Press, {10, 60}));
    UIDriver::SendMouse(*w.window, MouseEvent(MouseAction::Release, {10, 60}));
    EXPECT_EQ(clicks, 1);

    // A shorter content brings the scroll back.
    inner->UI_SetLocalRectF({0, 0, 50, 50});
    scroll.UpdateScrollView();
    // The content is now 50 high, less than the visible 100, so the old offset of 200 has to fall
    // back to 0.
    EXPECT_EQ(scroll.GetViewedContentRectF(), (Rect{0, 0, 200, 100}));
}

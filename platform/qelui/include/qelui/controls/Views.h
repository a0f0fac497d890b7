// Container controls: the list box, the tab well and tab container, the
// splitter and the scroll view.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "qelcore/Geometry.h"
#include "qelcore/RefCountedObject.h"
#include "qelcore/String.h"
#include "qelui/controls/Controls.h"

namespace qelui::controls {

// ---- list box ------------------------------------------------------------

class UI_ListBoxItem : public zereviz::utility::RefCountedObject {
public:
    UI_ListBoxItem() = default;
    void SetSelectable(bool selectable) { mSelectable = selectable; }
    bool IsSelectable() const { return mSelectable; }
    // The arrangement of controls the item shows.
    void SetRow(qelui::ui::UI_NodeRef row) { mRow = std::move(row); }
    qelui::ui::UI_Node* GetRow() const { return mRow.get(); }

private:
    bool mSelectable = true;
    qelui::ui::UI_NodeRef mRow;
};
using UI_ListBoxItemPtr = zereviz::utility::RefPtr<UI_ListBoxItem>;

// Items stacked from the top, each row sized to its best height at the
// list's width. A click on an item's row selects it (a normal change).
class UI_ListBox : public UI_ControlView {
public:
    using UI_ControlView::UI_ControlView;
    const char* UI_GetClassName() const override { return "UI_ListBox"; }

    // At `position` (clamped to the end).
    void InsertItem(const UI_ListBoxItemPtr& item, size_t position);
    void RemoveItem(size_t position);
    size_t CountItems() const { return mItems.size(); }
    UI_ListBoxItem* GetItem(size_t position) const
    {
        return position < mItems.size() ? mItems[position].get() : nullptr;
    }
    // -1 with nothing selected.
    int32_t GetSelectedIndex() const { return mSelected; }
    void SelectItem(int32_t position);
    // The item under a point in the list's coordinates, -1 over none.
    int32_t GetItemAt(Point local) const;
    void Relayout();

    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const MouseEvent& event) override;
    void UI_Draw(paintrig::Paintrig& draw) override;
    void UI_SizeChanged(const Rect& bounds) override;

private:
    std::vector<UI_ListBoxItemPtr> mItems;
    int32_t mSelected = -1;
};

// ---- tab well ------------------------------------------------------------

enum class TabItemAction : int32_t {
    TabClicked = 0,
    // The stand-in's own number: a click on a closable tab's close box.
    CloseBoxClicked = 1,
    MultitabArrow = 3,
    ContextMenu = 4,
};

// The height of one row of tabs, and a tab's width.
inline constexpr int32_t kTabWellRowHeight = 22;
inline constexpr float kTabWidth = 100;
// The width of the multi-tab arrow at a multi-tab's right end.
inline constexpr float kTabMultitabArrowWidth = 16;
// The close box: a square at a tab's left end.
inline constexpr float kTabCloseBoxSize = 16;

class UI_TabWellFlyout : public qelui::ui::UI_SubView {
public:
    UI_TabWellFlyout();
    const char* UI_GetClassName() const override { return "UI_TabWellFlyout"; }
    qelui::ui::UI_Node* GetTabWellGripper() const { return UI_GetChild(0); }
};

// A tab: child 0 is its close box (a button, shown on the frontmost tab
// when the tab is closable and not locked), child 1 its title (a static
// text).
class UI_TabItem : public qelui::ui::UI_SubView {
public:
    UI_TabItem(zereviz::UTF16String title, bool closable, bool draggable);
    const char* UI_GetClassName() const override { return "UI_TabItem"; }
    UI_Button* GetCloseBox() const;
    UI_StaticText* GetTitle() const;
    bool IsClosable() const { return mClosable; }
    // A locked tab cannot be dragged.
    bool IsDraggable() const { return mDraggable && !mLocked; }
    bool IsLocked() const { return mLocked; }
    void SetLocked(bool locked) { mLocked = locked; }

private:
    bool mClosable, mDraggable, mLocked = false;
};

// Tabs laid out left to right, wrapping into rows at the well's width.
class UI_TabWell : public UI_ControlView {
public:
    using Callback = std::function<void(TabItemAction, int32_t position, const zereviz::geom::RectT<long>* rect)>;

    explicit UI_TabWell(std::string identifier = {});
    // With its callback and a style flag (kept for the drawn look).
    UI_TabWell(std::shared_ptr<Callback> callback, bool style, std::string identifier = {});
    ~UI_TabWell() override;
    bool GetStyle() const { return mStyle; }
    const char* UI_GetClassName() const override { return "UI_TabWell"; }

    // At `position` (-1 or past the end: appended); answers the tab item.
    UI_TabItem* AddTab(int32_t position, const zereviz::UTF16String& title, bool closable = false,
                       bool draggable = true);
    void RemoveTab(size_t position);
    size_t CountTabs() const { return mTabs.size(); }
    UI_TabItem* GetTabItem(size_t position) const;
    void UpdateTabName(size_t position, const zereviz::UTF16String& title);
    // The tab drawn in front; -1 with no tabs.
    void SetFrontmost(int32_t position);
    int32_t GetFrontmost() const { return mFrontmost; }
    // A locked tab keeps its close box hidden and cannot be dragged.
    void SetLocked(size_t position, bool locked);
    bool IsLocked(size_t position) const;
    void SetMultitab(size_t position, bool multitab);
    bool IsMultitab(size_t position) const;
    UI_TabWellFlyout* GetFlyout() const { return mFlyout.get(); }
    // Rows of tabs needed at the width, each kTabWellRowHeight high.
    int32_t GetTabWellHeight(int32_t width) const;
    // The tab's rectangle in the well's coordinates.
    Rect GetTabRect(size_t position) const;

    void SetCallback(std::shared_ptr<Callback> callback) { mCallback = std::move(callback); }
    void SetCallback(Callback callback) { mCallback = std::make_shared<Callback>(std::move(callback)); }

    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const MouseEvent& event) override;
    void UI_Draw(paintrig::Paintrig& draw) override;
    void UI_SizeChanged(const Rect& bounds) override;

private:
    struct Tab {
        qelui::ui::NodeRef<UI_TabItem> item;
        bool multitab = false;
    };
    void Place();
    // Shows the close box of the frontmost tab that may close.
    void UpdateCloseBoxes();
    void Report(TabItemAction action, size_t position);

    std::vector<Tab> mTabs;
    int32_t mFrontmost = -1;
    qelui::ui::NodeRef<UI_TabWellFlyout> mFlyout;
    std::shared_ptr<Callback> mCallback;
    // Cleared when the well goes, for close boxes that outlive it.
    std::shared_ptr<UI_TabWell*> mSelf;
    bool mStyle = false;
};

// A tab well over a container of tab views; only the selected view shows.
class UI_TabContainer : public qelui::ui::UI_SubView {
public:
    explicit UI_TabContainer(std::string identifier = {});
    const char* UI_GetClassName() const override { return "UI_TabContainer"; }
    UI_TabWell* GetTabWell() const { return mWell.get(); }
    qelui::ui::UI_Node* GetTabViewContainer() const { return mViews.get(); }

    void AddTab(const zereviz::UTF16String& title, const qelui::ui::UI_NodeRef& view);
    void RemoveTab(size_t index) { mWell->RemoveTab(index); }
    void RemoveTabView(size_t index);
    size_t CountTabs() const { return mWell->CountTabs(); }
    void SelectTab(int32_t index);
    int32_t GetSelectedTab() const { return mSelected; }
    void UI_SizeChanged(const Rect& bounds) override;

private:
    qelui::ui::NodeRef<UI_TabWell> mWell;
    qelui::ui::NodeRef<qelui::ui::UI_SubView> mViews;
    int32_t mSelected = -1;
};

// ---- splitter --------------------------------------------------------------

// Direction 0: top and bottom; 1: side by side.
inline constexpr int32_t kSplitTopBottom = 0;
inline constexpr int32_t kSplitSideBySide = 1;

class UI_SplitterView : public qelui::ui::UI_SubView {
public:
    // Given a proposed fraction, answers the one to apply.
    using Validation = std::function<float(float)>;

    UI_SplitterView(int32_t direction, float fraction, float barThickness, std::string identifier = {});
    const char* UI_GetClassName() const override { return "UI_SplitterView"; }

    int32_t GetDirection() const { return mDirection; }
    void SetSplitFraction(float fraction);
    float GetSplitFraction() const { return mFraction; }
    float GetBarThickness() const { return mBar; }
    void SetSplitValidation(Validation v) { mValidation = std::move(v); }
    void SetAllowDrag(bool allow) { mAllowDrag = allow; }
    bool GetAllowDrag() const { return mAllowDrag; }
    void SetTopLeftView(qelui::ui::UI_NodeRef view);
    void SetBottomRightView(qelui::ui::UI_NodeRef view);
    qelui::ui::UI_Node* GetTopLeftView() const { return mFirst.get(); }
    qelui::ui::UI_Node* GetBottomRightView() const { return mSecond.get(); }
    // The bar's rectangle in the splitter's coordinates.
    Rect GetBarRect() const;
    // Lays the two views out at the fraction, the bar between them.
    void LayoutViews();

    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const MouseEvent& event) override;
    void UI_Draw(paintrig::Paintrig& draw) override;
    void UI_SizeChanged(const Rect& bounds) override;

private:
    class Capture;
    float Room() const;
    // A drag's fraction, through the validation function.
    void Propose(float fraction);

    int32_t mDirection;
    float mFraction;
    float mBar;
    bool mAllowDrag = true;
    Validation mValidation;
    qelui::ui::UI_NodeRef mFirst, mSecond;
};

// ---- scroll view -----------------------------------------------------------

// Style flags.
inline constexpr uint32_t kScrollHorizontal = 0x1;
inline constexpr uint32_t kScrollVertical = 0x2;
// The lines a wheel notch scrolls, in pixels.
inline constexpr float kScrollLineSize = 16;

// Shows part of a content view; the content view's frame stays at 0, 0 and
// its transform moves it by the scroll position.
class UI_ScrollView : public qelui::ui::UI_SubView {
public:
    explicit UI_ScrollView(uint32_t style = kScrollVertical, std::string identifier = {});
    const char* UI_GetClassName() const override { return "UI_ScrollView"; }

    void SetContentView(qelui::ui::NodeRef<qelui::ui::UI_TransformSubView> content);
    // Made on demand when none was given.
    qelui::ui::UI_TransformSubView* GetContentView();
    uint32_t GetStyle() const { return mStyle; }
    // The content's size (its children's extent, or as set).
    void SetContentRectF(const Rect& rect);
    Rect GetContentRectF() const { return mContent; }
    // The part of the content shown, in content coordinates.
    Rect GetViewedContentRectF() const;
    void ScrollTo(Point origin);
    Point GetScrollPosition() const { return mScroll; }
    // After a content change: the extent is measured again and the scroll
    // kept within it.
    void UpdateScrollView();

    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const MouseEvent& event) override;
    void UI_Draw(paintrig::Paintrig& draw) override;
    void UI_SizeChanged(const Rect& bounds) override;

private:
    void Apply();
    uint32_t mStyle;
    bool mContentSet = false;
    Rect mContent;
    Point mScroll;
    qelui::ui::NodeRef<qelui::ui::UI_TransformSubView> mView;
};

} // namespace qelui::controls

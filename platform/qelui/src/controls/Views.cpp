/*
 * Lays out, draws and handles the mouse for a list box, a tab well that wraps into rows, a
 * container that pairs a tab well with a stack of views, a two-pane splitter and a scroll view.
 * Each control holds little state of its own, such as a selected index, a split fraction or a
 * scroll origin, and works out its children's rectangles from it. Changes to that state and to the
 * size run the same layout step, so the children follow both. Tabs and the splitter bar are
 * placed, hit-tested and painted from one rectangle helper each, which keeps what is seen and what
 * can be clicked in step. User actions leave through a change message, a callback or a validation
 * function, while the matching setters do not notify.
 */
#include "qelui/controls/Views.h"

#include <algorithm>
#include <cmath>

#include "qelui/ui/NodeManager.h"
#include "qelui/ui/Theme.h"

namespace qelui::controls {

using qelui::ui::KeepAlive;
using qelui::ui::MouseAction;
using qelui::ui::NodeRef;
using qelui::ui::UI_NodeManager;
using qelui::ui::UI_NodeRef;

// ---- list box ------------------------------------------------------------

void UI_ListBox::InsertItem(const UI_ListBoxItemPtr& item, size_t position)
{
    if (!item)
        return;
    // A position past the end means append, so callers may pass a large number for "last".
    position = std::min(position, mItems.size());
    mItems.insert(mItems.begin() + static_cast<std::ptrdiff_t>(position), item);
    // The selection is an index, so it moves along with the item it stands for. With item 2
    // selected, inserting at 2 makes it 3; with nothing selected, -1 is below every position and
    // stays.
    if (mSelected >= static_cast<int32_t>(position))
        ++mSelected;
    // A row that already has a parent is not added again. Rows are appended as children whatever
    // the position, because mItems and not the child order decides where a row appears.
    if (item->GetRow() != nullptr && item->GetRow()->UI_GetParentNode() == nullptr)
        ChildPushBack(UI_NodeRef(item->GetRow()));
    Relayout();
}

void UI_ListBox::RemoveItem(size_t position)
{
    if (position >= mItems.size())
        return;
    // This copy keeps the item, and with it access to its row, after the erase below drops the
    // list's own reference.
    UI_ListBoxItemPtr item = mItems[position];
    mItems.erase(mItems.begin() + static_cast<std::ptrdiff_t>(position));
    if (item->GetRow() != nullptr && item->GetRow()->UI_GetParentNode() == this)
        ChildRemove(item->GetRow());
    // Removing the selected item clears the selection instead of handing it to a neighbour. A
    // selection further down shifts up by one: with 4 selected, removing 1 leaves 3.
    if (mSelected == static_cast<int32_t>(position))
        mSelected = -1;
    else if (mSelected > static_cast<int32_t>(position))
        --mSelected;
    Relayout();
}

// Selects from code and sends no value-changed message, unlike a mouse press. An index out of
// range, such as -1, clears the selection, while an item that is not selectable leaves the current
// one as it was.
void UI_ListBox::SelectItem(int32_t position)
{
    if (position < 0 || position >= static_cast<int32_t>(mItems.size()))
        mSelected = -1;
    else if (mItems[static_cast<size_t>(position)]->IsSelectable())
        mSelected = position;
    UI_Invalidate();
}

// Stacks the rows from the top at the full width of the list. It must run after any change to the
// items or the width, since hit testing and drawing read the rectangles set here.
void UI_ListBox::Relayout()
{
    const float width = UI_GetLocalRectF(false).width;
    float y = 0;
    for (auto& item : mItems) {
        qelui::ui::UI_Node* row = item->GetRow();
        // An item without a row takes no height, yet it keeps its index.
        if (row == nullptr)
            continue;
        // Size to the best height at the list's width, then arrange inside.
        row->UI_SetLocalRectF({0, y, width, row->UI_GetLocalRectF().height});
        qelui::ui::DynamicGroup::InvalidateAll(*row);
        // The best height is asked for only now that the row has its new width, since a row's
        // height may depend on it, as with wrapped text. The second rectangle then applies that
        // height.
        const float height = row->UI_GetBestSize().height;
        row->UI_SetLocalRectF({0, y, width, height});
        qelui::ui::DynamicGroup::InvalidateAll(*row);
        y += height;
    }
    UI_Invalidate();
}

// Only the vertical position counts. The bottom edge belongs to the next row: with two rows of 20,
// y = 19 gives 0, y = 20 gives 1 and y = 40 gives -1.
int32_t UI_ListBox::GetItemAt(Point local) const
{
    for (size_t i = 0; i < mItems.size(); ++i) {
        const qelui::ui::UI_Node* row = mItems[i]->GetRow();
        if (row == nullptr)
            continue;
        const Rect r = row->UI_GetLocalRectF();
        if (local.y >= r.top && local.y < r.top + r.height)
            return static_cast<int32_t>(i);
    }
    return -1;
}

bool UI_ListBox::UI_DoMouseEvent(qelui::ui::UI_Node* target, const MouseEvent& event)
{
    // A disabled list does not even offer the event to the base class.
    if (IsDisabled())
        return false;
    if (!event.IsAction(MouseAction::Press))
        return UI_ControlView::UI_DoMouseEvent(target, event);
    const int32_t at = GetItemAt(event.GetPosition());
    // Pressing the item that is already selected sends no message, so listeners hear of real
    // changes only. The new index is stored before the message goes out, so a listener that asks
    // for the selection gets the new one.
    if (at >= 0 && mItems[static_cast<size_t>(at)]->IsSelectable() && at != mSelected) {
        mSelected = at;
        UI_Invalidate();
        SendValueChangedMessage();
    }
    // Every press on an enabled list is consumed, including one below the last row or on an item
    // that cannot be selected.
    return true;
}

void UI_ListBox::UI_SizeChanged(const Rect& bounds)
{
    UI_ControlView::UI_SizeChanged(bounds);
    Relayout();
}

// ---- tab well ------------------------------------------------------------

UI_TabWellFlyout::UI_TabWellFlyout() : UI_SubView("flyout")
{
    ChildPushBack(UI_NodeRef(new qelui::ui::UI_SubView("gripper")));
}

UI_TabItem::UI_TabItem(zereviz::UTF16String title, bool closable, bool draggable)
    : UI_SubView(), mClosable(closable), mDraggable(draggable)
{
    // The order of these two children matters: GetCloseBox and GetTitle find them by index, 0 for
    // the close box and 1 for the title. The box starts hidden, and UpdateCloseBoxes decides when
    // it appears.
    auto* close = new UI_Button("closeBox");
    close->UI_Hide();
    ChildPushBack(UI_NodeRef(close));
    ChildPushBack(UI_NodeRef(new UI_StaticText({}, std::move(title))));
}

UI_Button* UI_TabItem::GetCloseBox() const { return dynamic_cast<UI_Button*>(UI_GetChild(0)); }
UI_StaticText* UI_TabItem::GetTitle() const { return dynamic_cast<UI_StaticText*>(UI_GetChild(1)); }

// mSelf is a shared cell that holds the address of this well. Close box handlers keep a copy of
// the cell instead of the bare address, so they can tell when the well is gone.
UI_TabWell::UI_TabWell(std::string identifier)
    : UI_ControlView(std::move(identifier)), mFlyout(new UI_TabWellFlyout()), mSelf(std::make_shared<UI_TabWell*>(this))
{
}

UI_TabWell::UI_TabWell(std::shared_ptr<Callback> callback, bool style, std::string identifier)
    : UI_TabWell(std::move(identifier))
{
    mCallback = std::move(callback);
    mStyle = style;
}

// Clearing the cell turns the handlers of tab items that outlive the well into no-ops.
UI_TabWell::~UI_TabWell() { *mSelf = nullptr; }

UI_TabItem* UI_TabWell::AddTab(int32_t position, const zereviz::UTF16String& title, bool closable, bool draggable)
{
    // A negative position appends, and one past the end is cut back to the end.
    size_t at = position < 0 ? mTabs.size() : std::min(static_cast<size_t>(position), mTabs.size());
    Tab tab{NodeRef<UI_TabItem>(new UI_TabItem(title, closable, draggable))};
    // A click on the close box reports the tab's position at that moment.
    tab.item->GetCloseBox()->NotifyWhenChanged([self = mSelf, item = tab.item.get()](const ChangedMessage&) {
        // The item pointer is only compared, never followed, so a tab that has left mTabs simply
        // finds no match. Searching at click time is needed because a position captured when the
        // tab was added would go stale after later inserts and removals.
        UI_TabWell* well = *self;
        if (well == nullptr)
            return;
        for (size_t i = 0; i < well->mTabs.size(); ++i)
            if (well->mTabs[i].item.get() == item) {
                well->Report(TabItemAction::CloseBoxClicked, i);
                return;
            }
    });
    mTabs.insert(mTabs.begin() + static_cast<std::ptrdiff_t>(at), tab);
    ChildPushBack(UI_NodeRef(tab.item.get()));
    // The first tab becomes frontmost by itself. After that the index follows its tab: with 1 in
    // front, inserting at 0 or 1 makes it 2, and inserting at 2 leaves it alone.
    if (mFrontmost < 0)
        mFrontmost = static_cast<int32_t>(at);
    else if (mFrontmost >= static_cast<int32_t>(at))
        ++mFrontmost;
    Place();
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyzer cannot follow keeps the node
    return tab.item.get();
}

void UI_TabWell::RemoveTab(size_t position)
{
    if (position >= mTabs.size())
        return;
    // The child goes first, while mTabs still holds a reference to the item.
    ChildRemove(mTabs[position].item.get());
    mTabs.erase(mTabs.begin() + static_cast<std::ptrdiff_t>(position));
    const auto pos = static_cast<int32_t>(position);
    // Keeps the same tab in front where possible. With three tabs and 2 in front, removing 0 gives
    // 1. If the front tab itself goes, the one that slides into its place takes over, or the new
    // last tab when it was the last: removing 2 gives 1.
    if (mFrontmost > pos || mFrontmost >= static_cast<int32_t>(mTabs.size()))
        --mFrontmost;
    if (mFrontmost < 0 && !mTabs.empty())
        mFrontmost = 0;
    Place();
}

UI_TabItem* UI_TabWell::GetTabItem(size_t position) const
{
    return position < mTabs.size() ? mTabs[position].item.get() : nullptr;
}

void UI_TabWell::UpdateTabName(size_t position, const zereviz::UTF16String& title)
{
    if (UI_TabItem* item = GetTabItem(position))
        item->GetTitle()->SetValue(title);
}

// An index out of range leaves the front tab unchanged. The callback is not called.
void UI_TabWell::SetFrontmost(int32_t position)
{
    if (position >= 0 && position < static_cast<int32_t>(mTabs.size()))
        mFrontmost = position;
    UpdateCloseBoxes();
    UI_Invalidate();
}

void UI_TabWell::SetLocked(size_t position, bool locked)
{
    if (position < mTabs.size())
        mTabs[position].item->SetLocked(locked);
    UpdateCloseBoxes();
}

bool UI_TabWell::IsLocked(size_t position) const { return position < mTabs.size() && mTabs[position].item->IsLocked(); }

// Shows the close box on the front tab only, and only if that tab is closable and not locked. It
// depends on the front index, the locks and the tab sizes, so it has to run after a change to any
// of them.
void UI_TabWell::UpdateCloseBoxes()
{
    for (size_t i = 0; i < mTabs.size(); ++i) {
        const UI_TabItem& item = *mTabs[i].item;
        UI_Button* close = item.GetCloseBox();
        if (close == nullptr)
            continue;
        const bool shown = static_cast<int32_t>(i) == mFrontmost && item.IsClosable() && !item.IsLocked();
        if (shown)
            close->UI_Show();
        else
            close->UI_Hide();
        // The title gives way to a shown close box.
        if (UI_StaticText* t = item.GetTitle()) {
            const Rect r = item.UI_GetLocalRectF(false);
            const float inset = shown ? kTabCloseBoxSize + 2 : 0;
            // The title loses the width of the box plus a gap of 2, and never gets a negative
            // width on a very narrow tab.
            t->UI_SetLocalRectF({inset, 0, std::max(0.0f, r.width - inset), r.height});
        }
    }
}

void UI_TabWell::SetMultitab(size_t position, bool multitab)
{
    if (position < mTabs.size())
        mTabs[position].multitab = multitab;
    UI_Invalidate();
}

bool UI_TabWell::IsMultitab(size_t position) const { return position < mTabs.size() && mTabs[position].multitab; }

// Rounds the number of rows up: 5 tabs at 2 per row give (5 + 2 - 1) / 2 = 3 rows. An empty well
// still has the height of one row, and a well narrower than one tab still puts one in each row.
int32_t UI_TabWell::GetTabWellHeight(int32_t width) const
{
    const auto perRow = std::max<int32_t>(1, static_cast<int32_t>(std::floor(static_cast<float>(width) / kTabWidth)));
    const auto count = std::max<int32_t>(1, static_cast<int32_t>(mTabs.size()));
    return (count + perRow - 1) / perRow * kTabWellRowHeight;
}

Rect UI_TabWell::GetTabRect(size_t position) const
{
    // The width is rounded in the same way as the container rounds it for GetTabWellHeight.
    // Otherwise the two could disagree on the tabs per row, and the last row could fall outside
    // the well.
    const auto width = static_cast<int32_t>(std::lround(UI_GetLocalRectF(false).width));
    const auto perRow = std::max<size_t>(1, static_cast<size_t>(std::floor(static_cast<float>(width) / kTabWidth)));
    // With 3 tabs per row, position 5 lands in row 1, column 2.
    const size_t row = position / perRow;
    return {static_cast<float>(position % perRow) * kTabWidth,
            static_cast<float>(row) * static_cast<float>(kTabWellRowHeight), kTabWidth,
            static_cast<float>(kTabWellRowHeight)};
}

// Gives each tab its cell and centres the close box vertically in it. The close boxes are
// refreshed afterwards because the title widths are taken from the rectangles set here.
void UI_TabWell::Place()
{
    for (size_t i = 0; i < mTabs.size(); ++i) {
        const Rect r = GetTabRect(i);
        mTabs[i].item->UI_SetLocalRectF(r);
        if (UI_Button* close = mTabs[i].item->GetCloseBox())
            close->UI_SetLocalRectF({2, (r.height - kTabCloseBoxSize) / 2, kTabCloseBoxSize, kTabCloseBoxSize});
    }
    UpdateCloseBoxes();
    UI_Invalidate();
}

void UI_TabWell::Report(TabItemAction action, size_t position)
{
    // The callback may let go of the well or install another callback while it runs, so both are
    // held until it returns.
    const auto keep = KeepAlive(this);
    const std::shared_ptr<Callback> cb = mCallback;
    if (!cb || !*cb)
        return;
    const Rect r = GetTabRect(position);
    const Point g = UI_LocalToGlobalF({r.left, r.top});
    // The rectangle is in global coordinates, ordered left, top, width, height. It lives on this
    // stack frame, so a callback must copy it to keep it.
    const zereviz::geom::RectT<long> global{std::lround(g.x), std::lround(g.y), std::lround(r.width),
                                            std::lround(r.height)};
    (*cb)(action, static_cast<int32_t>(position), &global);
}

bool UI_TabWell::UI_DoMouseEvent(qelui::ui::UI_Node* target, const MouseEvent& event)
{
    if (IsDisabled() || !event.IsAction(MouseAction::Press))
        return UI_ControlView::UI_DoMouseEvent(target, event);
    const Point p = event.GetPosition();
    for (size_t i = 0; i < mTabs.size(); ++i) {
        const Rect r = GetTabRect(i);
        // Left and top edges are inside, right and bottom edges outside, so a point on a shared
        // border belongs to exactly one tab.
        if (p.x < r.left || p.x >= r.left + r.width || p.y < r.top || p.y >= r.top + r.height)
            continue;
        // Button 2 is tested first, so it asks for the context menu even over the multitab arrow.
        // A plain click only reports; bringing the tab to the front is left to the callback, as
        // UI_TabContainer does through SelectTab.
        if (event.GetButton() == 2)
            Report(TabItemAction::ContextMenu, i);
        else if (mTabs[i].multitab && p.x >= r.left + r.width - kTabMultitabArrowWidth)
            Report(TabItemAction::MultitabArrow, i);
        else
            Report(TabItemAction::TabClicked, i);
        // The callback may have changed mTabs, so the loop must not go on after a report.
        return true;
    }
    return false;
}

void UI_TabWell::UI_SizeChanged(const Rect& bounds)
{
    UI_ControlView::UI_SizeChanged(bounds);
    Place();
}

UI_TabContainer::UI_TabContainer(std::string identifier)
    : UI_SubView(std::move(identifier)), mWell(new UI_TabWell("tabWell")), mViews(new qelui::ui::UI_SubView("tabViews"))
{
    ChildPushBack(UI_NodeRef(mWell.get()));
    ChildPushBack(UI_NodeRef(mViews.get()));
    // Only plain clicks are acted on here; the other tab actions are ignored.
    mWell->SetCallback([this](TabItemAction action, int32_t position, const zereviz::geom::RectT<long>*) {
        if (action == TabItemAction::TabClicked)
            SelectTab(position);
    });
}

void UI_TabContainer::AddTab(const zereviz::UTF16String& title, const UI_NodeRef& view)
{
    mWell->AddTab(-1, title);
    if (view)
        mViews->ChildPushBack(view);
    // Selecting again even when the selection stays the same hides the view that was just added,
    // so that it does not show on top of the current one.
    if (mSelected < 0)
        SelectTab(0);
    else
        SelectTab(mSelected);
    // One more tab can start a new row and make the well taller although the container's own size
    // has not changed, so the layout is run by hand.
    UI_SizeChanged(UI_GetLocalRectF(false));
}

void UI_TabContainer::RemoveTabView(size_t index)
{
    if (qelui::ui::UI_Node* v = mViews->UI_GetChild(index))
        mViews->ChildRemove(v);
    if (mSelected >= static_cast<int32_t>(mViews->UI_GetChildCount()))
        mSelected = static_cast<int32_t>(mViews->UI_GetChildCount()) - 1;
    SelectTab(mSelected);
}

void UI_TabContainer::SelectTab(int32_t index)
{
    // An index out of range falls back to the first tab, or to -1 when there are neither tabs nor
    // views.
    const auto count = static_cast<int32_t>(std::max(mWell->CountTabs(), mViews->UI_GetChildCount()));
    if (index < 0 || index >= count)
        index = count > 0 ? 0 : -1;
    mSelected = index;
    mWell->SetFrontmost(index);
    for (size_t i = 0; i < mViews->UI_GetChildCount(); ++i) {
        qelui::ui::UI_Node* v = mViews->UI_GetChild(i);
        if (static_cast<int32_t>(i) == index)
            v->UI_Show();
        else
            v->UI_Hide();
    }
}

// The well takes as many rows as the width calls for, and the views share what is left, never less
// than zero. Each view's rectangle starts at 0, 0 because it is relative to mViews, which already
// sits below the well.
void UI_TabContainer::UI_SizeChanged(const Rect& bounds)
{
    UI_SubView::UI_SizeChanged(bounds);
    const auto height = static_cast<float>(mWell->GetTabWellHeight(static_cast<int32_t>(std::lround(bounds.width))));
    mWell->UI_SetLocalRectF({0, 0, bounds.width, height});
    mViews->UI_SetLocalRectF({0, height, bounds.width, std::max(0.0f, bounds.height - height)});
    for (size_t i = 0; i < mViews->UI_GetChildCount(); ++i)
        mViews->UI_GetChild(i)->UI_SetLocalRectF({0, 0, bounds.width, std::max(0.0f, bounds.height - height)});
}

// ---- splitter --------------------------------------------------------------

class UI_SplitterView::Capture : public qelui::ui::InputCapture {
public:
    // Remembers the fraction and the global position at the press. Each drag is measured from
    // these, not from the previous event, so clamping or validation along the way does not add up
    // to an offset between mouse and bar.
    Capture(UI_SplitterView& s, const MouseEvent& initial)
        : InputCapture(UI_NodeRef(&s), initial), mSplitter(s), mStart(s.mFraction),
          mPress(s.UI_LocalToGlobalF(initial.GetPosition()))
    {
    }
    bool HandleMouseEvent(const MouseEvent& event) override
    {
        if (event.IsAction(MouseAction::Drag) || event.IsAction(MouseAction::Release)) {
            const Point p = event.GetPosition();
            const float delta = mSplitter.mDirection == kSplitSideBySide ? p.x - mPress.x : p.y - mPress.y;
            const float room = mSplitter.Room();
            // Without room there is nothing to divide by, and the fraction stays. Otherwise, with
            // a start of 0.5 and a room of 200, moving by 20 proposes 0.5 + 20 / 200 = 0.6.
            if (room > 0)
                mSplitter.Propose(mStart + delta / room);
            // The release comes after its own position has been applied, so the bar ends where the
            // button was let go.
            if (event.IsAction(MouseAction::Release))
                UI_NodeManager::Get(false)->EndInputCapture(false);
        }
        return true;
    }
    bool HandleKeyboardEvent(const KeyboardEvent& event) override
    {
        if (event.kind == qelui::ui::kKeyDown && event.code == qelui::ui::KeyboardCode::Escape) {
            UI_NodeManager::Get(false)->EndInputCapture(true);
            return true;
        }
        return false;
    }
    void CaptureEnded(bool cancelled) override
    {
        // Goes back to the fraction from before the drag through SetSplitFraction, so the
        // validation function has no say in a value that was already in use.
        if (cancelled)
            mSplitter.SetSplitFraction(mStart);
    }

private:
    UI_SplitterView& mSplitter;
    float mStart;
    Point mPress;
};

UI_SplitterView::UI_SplitterView(int32_t direction, float fraction, float barThickness, std::string identifier)
    : UI_SubView(std::move(identifier)), mDirection(direction), mFraction(std::clamp(fraction, 0.0f, 1.0f)),
      mBar(std::max(0.0f, barThickness))
{
}

// Sets the fraction directly, limited to 0 to 1, without asking the validation function. Drags go
// through Propose instead.
void UI_SplitterView::SetSplitFraction(float fraction)
{
    mFraction = std::clamp(fraction, 0.0f, 1.0f);
    LayoutViews();
}

// The validation function gets a value between 0 and 1 and may return another one, for example to
// snap or to keep a minimum size. SetSplitFraction limits its answer once more.
void UI_SplitterView::Propose(float fraction)
{
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    if (mValidation)
        fraction = mValidation(fraction);
    SetSplitFraction(fraction);
}

// The old view is detached before the reference to it is replaced. A null view leaves the pane
// empty.
void UI_SplitterView::SetTopLeftView(UI_NodeRef view)
{
    if (mFirst)
        ChildRemove(mFirst.get());
    mFirst = std::move(view);
    if (mFirst)
        ChildPushBack(mFirst);
    LayoutViews();
}

void UI_SplitterView::SetBottomRightView(UI_NodeRef view)
{
    if (mSecond)
        ChildRemove(mSecond.get());
    mSecond = std::move(view);
    if (mSecond)
        ChildPushBack(mSecond);
    LayoutViews();
}

// The length the two panes share, without the bar. The fraction applies to this and not to the
// full size, so the bar stays in view even at 1.
float UI_SplitterView::Room() const
{
    const Rect b = UI_GetLocalRectF(false);
    return std::max(0.0f, (mDirection == kSplitSideBySide ? b.width : b.height) - mBar);
}

Rect UI_SplitterView::GetBarRect() const
{
    const Rect b = UI_GetLocalRectF(false);
    // Only the position is rounded to a whole unit; mFraction keeps its exact value, so resizing
    // back and forth does not make the split creep.
    const float at = std::round(Room() * mFraction);
    return mDirection == kSplitSideBySide ? Rect{at, 0, mBar, b.height} : Rect{0, at, b.width, mBar};
}

// The second pane gets what the first and the bar leave over. For a width of 206, a bar of 6 and a
// fraction of 0.5, the room is 200, the bar starts at 100 and the second pane covers 106 to 206.
void UI_SplitterView::LayoutViews()
{
    const Rect b = UI_GetLocalRectF(false);
    const Rect bar = GetBarRect();
    Rect first, second;
    if (mDirection == kSplitSideBySide) {
        first = {0, 0, bar.left, b.height};
        second = {bar.left + mBar, 0, std::max(0.0f, b.width - bar.left - mBar), b.height};
    } else {
        first = {0, 0, b.width, bar.top};
        second = {0, bar.top + mBar, b.width, std::max(0.0f, b.height - bar.top - mBar)};
    }
    if (mFirst)
        mFirst->UI_SetLocalRectF(first);
    if (mSecond)
        mSecond->UI_SetLocalRectF(second);
    UI_Invalidate();
}

bool UI_SplitterView::UI_DoMouseEvent(qelui::ui::UI_Node* target, const MouseEvent& event)
{
    if (event.IsAction(MouseAction::Press) && mAllowDrag && !IsDisabled()) {
        const Rect bar = GetBarRect();
        const Point p = event.GetPosition();
        if (p.x >= bar.left && p.x < bar.left + bar.width && p.y >= bar.top && p.y < bar.top + bar.height) {
            // From here on the capture handles the drag until the button is released or Escape is
            // pressed, even when the mouse leaves the bar.
            UI_NodeManager::Get(false)->BeginInputCapture(std::make_unique<Capture>(*this, event));
            return true;
        }
    }
    return UI_SubView::UI_DoMouseEvent(target, event);
}

void UI_SplitterView::UI_SizeChanged(const Rect& bounds)
{
    UI_SubView::UI_SizeChanged(bounds);
    LayoutViews();
}

// ---- scroll view -----------------------------------------------------------

UI_ScrollView::UI_ScrollView(uint32_t style, std::string identifier) : UI_SubView(std::move(identifier)), mStyle(style)
{
}

void UI_ScrollView::SetContentView(NodeRef<qelui::ui::UI_TransformSubView> content)
{
    if (mView)
        ChildRemove(mView.get());
    mView = std::move(content);
    if (mView)
        ChildPushBack(UI_NodeRef(mView.get()));
    UpdateScrollView();
}

// Never returns null: the content view is created on first use.
qelui::ui::UI_TransformSubView* UI_ScrollView::GetContentView()
{
    if (!mView)
        SetContentView(NodeRef<qelui::ui::UI_TransformSubView>(new qelui::ui::UI_TransformSubView("content")));
    return mView.get();
}

// An explicit rectangle switches off the measuring in UpdateScrollView for good, as nothing here
// resets mContentSet.
void UI_ScrollView::SetContentRectF(const Rect& rect)
{
    mContent = rect;
    mContentSet = true;
    Apply();
}

Rect UI_ScrollView::GetViewedContentRectF() const
{
    const Rect b = UI_GetLocalRectF(false);
    return {mScroll.x, mScroll.y, b.width, b.height};
}

void UI_ScrollView::ScrollTo(Point origin)
{
    mScroll = origin;
    Apply();
}

// Call this after adding, moving or resizing children of the content view. The content reaches
// from 0, 0 to the furthest right and bottom edges: children ending at 120 and 300 vertically give
// a height of 300.
void UI_ScrollView::UpdateScrollView()
{
    if (!mContentSet && mView) {
        float right = 0, bottom = 0;
        for (size_t i = 0; i < mView->UI_GetChildCount(); ++i) {
            const Rect r = mView->UI_GetChild(i)->UI_GetLocalRectF();
            right = std::max(right, r.left + r.width);
            bottom = std::max(bottom, r.top + r.height);
        }
        mContent = {0, 0, right, bottom};
    }
    Apply();
}

// Every change of scroll origin, content or size ends here, which keeps mScroll within its limits.
// With content 500 high in a view of 200, the limit is 300, so a request for 450 becomes 300. An
// axis the style does not allow has a limit of 0.
void UI_ScrollView::Apply()
{
    const Rect b = UI_GetLocalRectF(false);
    const float maxX = (mStyle & kScrollHorizontal) ? std::max(0.0f, mContent.width - b.width) : 0;
    const float maxY = (mStyle & kScrollVertical) ? std::max(0.0f, mContent.height - b.height) : 0;
    mScroll = {std::clamp(mScroll.x, 0.0f, maxX), std::clamp(mScroll.y, 0.0f, maxY)};
    if (mView) {
        // The content view is never smaller than the visible area, so short content still fills
        // it.
        mView->UI_SetLocalRectF({0, 0, std::max(b.width, mContent.width), std::max(b.height, mContent.height)});
        mView->SetTransform(qelui::paintrig::Translation(-mScroll.x, -mScroll.y));
    }
    UI_Invalidate();
}

bool UI_ScrollView::UI_DoMouseEvent(qelui::ui::UI_Node* target, const MouseEvent& event)
{
    if (event.IsAction(MouseAction::Wheel)) {
        // A positive wheel delta scrolls back towards the start. The wheel moves the vertical axis
        // if the style has one and the horizontal axis otherwise.
        const float d = -event.GetWheelDelta() * kScrollLineSize;
        if (mStyle & kScrollVertical)
            ScrollTo({mScroll.x, mScroll.y + d});
        else
            ScrollTo({mScroll.x + d, mScroll.y});
        // The event is consumed even when the content is already at its limit.
        return true;
    }
    return UI_SubView::UI_DoMouseEvent(target, event);
}

void UI_ScrollView::UI_SizeChanged(const Rect& bounds)
{
    UI_SubView::UI_SizeChanged(bounds);
    // A larger view lowers the scroll limits, so the origin may have to be pulled back.
    Apply();
}

} // namespace qelui::controls

// ---- the flat headless look ----------------------------------------------

namespace qelui::controls {
namespace {

paintrig::Color Grey(float v) { return paintrig::Color{v, v, v, 1}; }

void FrameRect(paintrig::SurfaceInterface& s, const Rect& r)
{
    auto pen = paintrig::Make<paintrig::Pen>(qelui::ui::GetColor(qelui::ui::kColorControlFrame), 1.0f);
    paintrig::Path p;
    // A pen of width 1 reaches half a unit to each side of the path. Moving the path in by 0.5
    // keeps the stroke within r: for a width of 10 it runs from 0.5 to 9.5 and covers 0 to 10.
    p.AddRect(Rect{r.left + 0.5f, r.top + 0.5f, std::max(0.0f, r.width - 1), std::max(0.0f, r.height - 1)});
    s.StrokePath(*pen, p);
}

} // namespace

void UI_ListBox::UI_Draw(paintrig::Paintrig& draw)
{
    auto* s = draw.GetSurface();
    s->PaintRect(qelui::ui::GetColor(qelui::ui::kColorListBackground), UI_GetLocalRectF(false));
    for (size_t i = 0; i < mItems.size(); ++i) {
        const qelui::ui::UI_Node* row = mItems[i]->GetRow();
        if (row == nullptr)
            continue;
        // The selection colour wins over the striping, which tints items with an odd index.
        const int32_t colour = static_cast<int32_t>(i) == mSelected ? qelui::ui::kColorListSelection
                               : i % 2 == 1                         ? qelui::ui::kColorListAlternateRow
                                                                    : qelui::ui::kColorListBackground;
        s->PaintRect(qelui::ui::GetColor(colour), row->UI_GetLocalRectF());
    }
    // The row backgrounds must be painted before the base class draws, or they would cover the
    // rows' contents. The frame comes last so that no row paints over it.
    UI_ControlView::UI_Draw(draw);
    FrameRect(*s, UI_GetLocalRectF(false));
}

void UI_TabWell::UI_Draw(paintrig::Paintrig& draw)
{
    auto* s = draw.GetSurface();
    s->PaintRect(Grey(0.85f), UI_GetLocalRectF(false));
    for (size_t i = 0; i < mTabs.size(); ++i) {
        const Rect r = GetTabRect(i);
        s->PaintRect(static_cast<int32_t>(i) == mFrontmost ? qelui::ui::GetColor(qelui::ui::kColorWindowBackground)
                                                           : Grey(0.75f),
                     r);
        FrameRect(*s, r);
    }
    // The titles and close boxes are the tabs' own children.
    UI_ControlView::UI_Draw(draw);
}

void UI_SplitterView::UI_Draw(paintrig::Paintrig& draw)
{
    UI_SubView::UI_Draw(draw);
    draw.GetSurface()->PaintRect(Grey(0.75f), GetBarRect());
}

// The bars are painted after the content and take no space from it; Apply lays the content out
// over the full size.
void UI_ScrollView::UI_Draw(paintrig::Paintrig& draw)
{
    UI_SubView::UI_Draw(draw);
    // Thin bars over the content's edges, where there is more to see.
    constexpr float kBar = 6;
    const Rect b = UI_GetLocalRectF(false);
    auto* s = draw.GetSurface();
    if ((mStyle & kScrollVertical) != 0 && mContent.height > b.height && b.height > 0) {
        // The thumb is to the track as the view is to the content. A view of 200 on content of 800
        // gives a length of 50; scrolled by 300 out of 600, it sits at 150 * 0.5 = 75. The
        // condition above ensures that neither division is by zero.
        const float length = b.height * b.height / mContent.height;
        const float at = (b.height - length) * std::clamp(mScroll.y / (mContent.height - b.height), 0.0f, 1.0f);
        s->PaintRect(Grey(0.9f), Rect{b.width - kBar, 0, kBar, b.height});
        s->PaintRect(Grey(0.55f), Rect{b.width - kBar, at, kBar, length});
    }
    if ((mStyle & kScrollHorizontal) != 0 && mContent.width > b.width && b.width > 0) {
        const float length = b.width * b.width / mContent.width;
        const float at = (b.width - length) * std::clamp(mScroll.x / (mContent.width - b.width), 0.0f, 1.0f);
        s->PaintRect(Grey(0.9f), Rect{0, b.height - kBar, b.width, kBar});
        s->PaintRect(Grey(0.55f), Rect{at, b.height - kBar, length, kBar});
    }
}

} // namespace qelui::controls

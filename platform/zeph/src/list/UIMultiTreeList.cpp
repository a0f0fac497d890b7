// The multi-tree list over the toolkit's multi-column tree.
#include "zeph/UIMultiTreeList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "qelui/controls/Controls.h"

namespace zeph {

using qelui::controls::kTreeHeaderHeight;
using qelui::controls::UI_MultiColumnTreeHeaderRow;
using qelui::controls::UI_MultiColumnTreeRow;
using qelui::ui::MouseAction;
using qelui::ui::Point;
using qelui::ui::Rect;

namespace hierarchyview {

TreeControlBase::TreeControlBase(float rowHeight, std::string identifier)
    : UI_MultiColumnTree(1, rowHeight, std::move(identifier))
{
    SetMultipleSelection(true);
}

void TreeControlBase::SelectEntry(UIMultiTreeListNode* entry, bool extend)
{
    // With mSingle set, `extend` is ignored and the entry replaces the selection instead of
    // joining it.
    SelectRow(entry, true, extend && !mSingle, false);
}

void TreeControlBase::DeselectAll() { SelectAllRows(false, false); }

// Moves the selection one row past the last selected one, or to row 0 when nothing is selected. At
// the end it stays put: with 5 rows and index 4 selected, `next` is 5 and the method returns.
void TreeControlBase::SelectNext()
{
    const auto selected = GetSelectedRows();
    const size_t count = CountRows(true);
    if (count == 0)
        return;
    size_t next = 0;
    if (!selected.empty()) {
        next = static_cast<size_t>(GetRowIndex(selected.back().get())) + 1;
        if (next >= count)
            return;
    }
    // Rows in display order: walk to the one at `next`.
    std::vector<UI_MultiColumnTreeRow*> all;
    // Adds a row before its children, so a position in `all` counts nested rows as well as
    // top-level ones, matching the count that `next` was checked against.
    std::function<void(UI_MultiColumnTreeRow*)> add = [&](UI_MultiColumnTreeRow* r) {
        all.push_back(r);
        for (size_t i = 0; i < r->CountChildRows(); ++i)
            add(r->GetChildRow(i));
    };
    for (size_t i = 0; i < CountRows(false); ++i)
        add(GetRow(i).get());
    SelectRow(all[next], true, false, false);
}

UIMultiTreeListEntries TreeControlBase::GetSelectedEntries() const
{
    UIMultiTreeListEntries out;
    // Selected rows that are not list nodes are left out, so the result can be shorter than the
    // tree's own selection.
    for (const auto& r : GetSelectedRows())
        if (auto* n = dynamic_cast<UIMultiTreeListNode*>(r.get()))
            out.emplace_back(n);
    return out;
}

} // namespace hierarchyview

// `parentEntry` records only where InsertItem is to place the node; creating the node does not put
// it in the tree. GetParentEntry reads the tree's actual structure instead.
UIMultiTreeListNode::UIMultiTreeListNode(UIMultiTreeListView* view, uint32_t nodeID, bool isContainer,
                                         UIMultiTreeListNode* parentEntry)
    : mView(view), mNodeID(nodeID), mIsContainer(isContainer), mParentEntry(parentEntry)
{
}

UIMultiTreeListNode::~UIMultiTreeListNode() = default;

// Leaves the text untouched, so GetItemText answers an empty string for a node whose class does
// not override this.
void UIMultiTreeListNode::GetColumnText(int32_t, zereviz::UTF16String&) const {}

// A top-level row has no parent row in the tree and answers the view's root entry; only the root
// itself, or a parentless node whose view is gone, answers null. Callers can thus walk every level
// in the same way.
UIMultiTreeListNode* UIMultiTreeListNode::GetParentEntry() const
{
    if (mIsRoot)
        return nullptr;
    if (auto* parent = dynamic_cast<UIMultiTreeListNode*>(GetParentRow()))
        return parent;
    return mView != nullptr ? mView->GetRootEntry() : nullptr;
}

size_t UIMultiTreeListNode::CountChildEntries() const
{
    // The root is never a row of the tree. Its children are the view's top-level rows, so it must
    // read them through mView, whereas other nodes use their own child rows.
    if (mIsRoot)
        return mView != nullptr ? mView->CountRows(false) : 0;
    return CountChildRows();
}

UIMultiTreeListNode* UIMultiTreeListNode::GetChildEntry(size_t index) const
{
    if (mIsRoot)
        return mView != nullptr && index < mView->CountRows(false)
                   ? dynamic_cast<UIMultiTreeListNode*>(mView->GetRow(index).get())
                   : nullptr;
    return dynamic_cast<UIMultiTreeListNode*>(GetChildRow(index));
}

int32_t UIMultiTreeListNode::GetIndexInParent() const
{
    // A node outside a tree would still get the root as its parent from GetParentEntry, so it is
    // turned away before the search.
    if (mIsRoot || GetTree() == nullptr)
        return -1;
    const UIMultiTreeListNode* parent = GetParentEntry();
    for (size_t i = 0; parent != nullptr && i < parent->CountChildEntries(); ++i)
        if (parent->GetChildEntry(i) == this)
            return static_cast<int32_t>(i);
    return -1;
}

void UIMultiTreeListController::OnSelectionChanged(UIMultiTreeListView*, const UIMultiTreeListEntries&) {}
bool UIMultiTreeListController::OnDoubleClick(uint32_t, Point, UIMultiTreeListNode*) { return false; }
bool UIMultiTreeListController::OnKeyEvent(const qelui::ui::KeyboardEvent&) { return false; }

// The root entry stands above the top-level rows without being inserted itself. The selection
// callback installed here is the controller's only source of OnSelectionChanged, and mSorting
// mutes it while Sort takes the rows out and puts them back.
UIMultiTreeListView::UIMultiTreeListView(std::string identifier)
    : TreeControlBase(kRowHeight, std::move(identifier)), mRoot(new UIMultiTreeListNode(this, 0, true, nullptr))
{
    mRoot->mIsRoot = true;
    SetHeaderRow(zereviz::utility::RefPtr<UI_MultiColumnTreeHeaderRow>(new UI_MultiColumnTreeHeaderRow()));
    SetRowsSelectionChangedCallback([this](const qelui::controls::UI_MultiColumnTreeRowList&) {
        if (mController != nullptr && !mSorting)
            mController->OnSelectionChanged(this, GetSelectedEntries());
    });
}

UIMultiTreeListView::~UIMultiTreeListView()
{
    // Cleared first, so that no callback during the teardown reaches the controller.
    mController = nullptr;
    // Rows a caller still holds no longer name this view.
    std::function<void(UIMultiTreeListNode*)> forget = [&](UIMultiTreeListNode* n) {
        for (size_t i = 0; i < n->CountChildEntries(); ++i)
            if (UIMultiTreeListNode* c = n->GetChildEntry(i))
                forget(c);
        // Cleared after the children have been visited, because the root finds its rows through
        // this very pointer; clearing it earlier would make the root look childless and leave the
        // rows naming a destroyed view.
        n->mView = nullptr;
    };
    forget(mRoot.get());
}

void UIMultiTreeListView::Broadcast(int32_t kind, int32_t columnID)
{
    // A listener may drop the last reference to the view while it handles the message; this one
    // keeps the view alive until the broadcast returns.
    auto keep = qelui::ui::KeepAlive(this);
    BroadcastMessage(hierarchyview::ColumnStateChangeMessage{this, kind, columnID});
}

// Column IDs must be unique and not negative, since -1 means "no column" in the lookups and in
// mSortColumn. An entry joins mColumns only after the header row has accepted the column, because
// position i in mColumns and column i of the header row must stay the same column.
bool UIMultiTreeListView::AddColumn(int32_t columnID, float width, const zereviz::UTF16String& header,
                                    CompareFxn compare, float minWidth)
{
    if (columnID < 0 || GetColumnIndex(columnID) >= 0)
        return false;
    UI_MultiColumnTreeHeaderRow* row = GetHeaderRow();
    const size_t index = row->CountColumns();
    if (row->InsertColumn(index, columnID, header, width) != columnID)
        return false;
    row->SetColumnMinWidth(index, minWidth);
    row->SetColumnWidth(index, width);
    mColumns.push_back({columnID, std::move(compare)});
    Broadcast(hierarchyview::kColumnAdded, columnID);
    return true;
}

bool UIMultiTreeListView::RemoveColumn(int32_t columnID)
{
    const int32_t index = GetColumnIndex(columnID);
    if (index < 0)
        return false;
    // Both removals use the same index, which keeps the header row and mColumns in step. Listeners
    // hear of the change only once the two agree again.
    GetHeaderRow()->RemoveColumn(static_cast<size_t>(index));
    mColumns.erase(mColumns.begin() + index);
    // Forgets a sort column that no longer exists. The rows keep their present order, as no sort
    // is run here.
    if (mSortColumn == columnID)
        mSortColumn = -1;
    Broadcast(hierarchyview::kColumnRemoved, columnID);
    return true;
}

int32_t UIMultiTreeListView::GetColumnID(size_t index) const
{
    return index < mColumns.size() ? mColumns[index].id : -1;
}

int32_t UIMultiTreeListView::GetColumnIndex(int32_t columnID) const
{
    for (size_t i = 0; i < mColumns.size(); ++i)
        if (mColumns[i].id == columnID)
            return static_cast<int32_t>(i);
    return -1;
}

void UIMultiTreeListView::SetColumnWidth(int32_t columnID, float width)
{
    const int32_t index = GetColumnIndex(columnID);
    if (index < 0)
        return;
    // An unknown column has already returned above, so listeners hear only of columns that exist.
    GetHeaderRow()->SetColumnWidth(static_cast<size_t>(index), width);
    UI_Invalidate();
    Broadcast(hierarchyview::kColumnLayoutChanged, columnID);
}

float UIMultiTreeListView::GetColumnWidth(int32_t columnID) const
{
    const int32_t index = GetColumnIndex(columnID);
    return index < 0 ? 0 : GetHeaderRow()->GetColumnWidth(static_cast<size_t>(index));
}

void UIMultiTreeListView::SetSortColumn(int32_t columnID)
{
    mSortColumn = columnID;
    Sort();
    Broadcast(hierarchyview::kColumnSortChanged, columnID);
}

void UIMultiTreeListView::SetSortDirection(int32_t direction)
{
    // Any direction but 0 is stored as 1, which Sort takes as descending: both 2 and -1 become 1.
    mSortDirection = direction == 0 ? 0 : 1;
    Sort();
    Broadcast(hierarchyview::kColumnSortChanged, mSortColumn);
}

// Reorders the top-level rows only; nested rows travel with their parents in the order they had.
// It works by emptying the tree and appending the rows again, and does nothing with fewer than two
// rows or without a comparison.
void UIMultiTreeListView::Sort()
{
    const int32_t index = GetColumnIndex(mSortColumn);
    // The default comparison serves when no sort column is set as well as when the column came
    // without its own.
    const CompareFxn& compare = index >= 0 && mColumns[index].compare ? mColumns[index].compare : mDefaultCompare;
    if (!compare || CountRows(false) < 2)
        return;
    // These references keep the rows alive while the tree is emptied, which also keeps the raw
    // pointers gathered from the selection usable.
    std::vector<qelui::controls::UI_MultiColumnTreeRowPtr> rows;
    for (size_t i = 0; i < CountRows(false); ++i) {
        rows.push_back(GetRow(i));
        if (dynamic_cast<UIMultiTreeListNode*>(rows.back().get()) == nullptr)
            return; // a plain tree row has no texts to compare
    }
    const bool descending = mSortDirection != 0;
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        const auto& na = static_cast<const UIMultiTreeListNode&>(*a);
        const auto& nb = static_cast<const UIMultiTreeListNode&>(*b);
        // Descending swaps the arguments instead of reversing the result, so equal rows keep their
        // current order: keys 2a, 1, 2b become 2a, 2b, 1, where a reversed ascending sort would
        // give 2b, 2a, 1.
        return descending ? compare(nb, na) : compare(na, nb);
    });
    // Rows keep their selection across the reordering; nobody is told.
    std::vector<UI_MultiColumnTreeRow*> selected;
    for (const auto& r : GetSelectedRows())
        selected.push_back(r.get());
    // Must be set before the first row is removed and cleared after the last is selected again;
    // otherwise the controller would hear of passing selections.
    mSorting = true;
    RemoveAllRows();
    for (const auto& r : rows)
        AppendRow(r);
    // Each row extends the selection, since a plain select would leave only the last one selected.
    for (UI_MultiColumnTreeRow* r : selected)
        SelectRow(r, true, true, false);
    mSorting = false;
}

void UIMultiTreeListView::UpdateLayout()
{
    RowsChanged();
    Broadcast(hierarchyview::kColumnLayoutChanged, -1);
}

// Appends the node as the last child of the parent it was created with, or as the last top-level
// row when that parent is null or the root. The node must belong to this view and not be in a tree
// yet, and its parent must already be inserted here, so parents go in before their children. The
// row is not sorted into place.
bool UIMultiTreeListView::InsertItem(const UIMultiTreeListNodePtr& node)
{
    if (!node || node->mView != this || node->mIsRoot || node->GetTree() != nullptr)
        return false;
    UIMultiTreeListNode* parent = node->mParentEntry;
    if (parent != nullptr && parent->mIsRoot)
        parent = nullptr;
    if (parent != nullptr && parent->GetTree() != this)
        return false;
    UI_MultiColumnTreeRow* after = nullptr;
    const size_t siblings = parent != nullptr ? parent->CountChildRows() : CountRows(false);
    if (siblings > 0)
        after = parent != nullptr ? parent->GetChildRow(siblings - 1) : GetRow(siblings - 1).get();
    // With no sibling yet the row goes first, which is also the end.
    if (!InsertRow(qelui::controls::UI_MultiColumnTreeRowPtr(node.get()), parent, after))
        return false;
    RowsChanged();
    return true;
}

bool UIMultiTreeListView::RemoveItem(UIMultiTreeListNode* node)
{
    if (node == nullptr || node->GetTree() != this)
        return false;
    // Holds the view until RowsChanged has run, even if something set off by the removal gives up
    // the last reference.
    auto keep = qelui::ui::KeepAlive(this);
    RemoveRow(node);
    RowsChanged();
    return true;
}

void UIMultiTreeListView::RemoveItems()
{
    auto keep = qelui::ui::KeepAlive(this);
    RemoveAllRows();
    RowsChanged();
}

// `columnIndex` is a position, which is turned into the column's ID before the node is asked. A
// position past the columns gives an empty text.
zereviz::UTF16String UIMultiTreeListView::GetItemText(const UIMultiTreeListNode& node, size_t columnIndex) const
{
    zereviz::UTF16String text;
    if (columnIndex < mColumns.size())
        node.GetColumnText(mColumns[columnIndex].id, text);
    return text;
}

// Content coordinates start at the first row, local ones at the top of the view's hidden header.
// With the frame's top at -kTreeHeaderHeight, a content y of 30 becomes 30 + kTreeHeaderHeight.
Point UIMultiTreeListView::ContentToLocal(Point p) const
{
    const Rect frame = UI_GetLocalRectF();
    return {p.x - frame.left, p.y - frame.top};
}

UIMultiTreeListNode* UIMultiTreeListView::GetItemAt(Point contentPoint) const
{
    return dynamic_cast<UIMultiTreeListNode*>(GetRowAt(ContentToLocal(contentPoint)));
}

// Answers in content coordinates, where row 3 starts at 3 * kRowHeight with no header to add. A
// node that is not among the view's rows gives an empty rectangle.
Rect UIMultiTreeListView::GetItemRect(const UIMultiTreeListNode& node) const
{
    const int32_t index = GetRowIndex(&node);
    if (index < 0)
        return {};
    return {0, static_cast<float>(index) * kRowHeight, UI_GetLocalRectF(false).width, kRowHeight};
}

// The row count decides the content's height, so the surrounding list lays itself out again. The
// pointer is null when the view stands alone or has outlived its list.
void UIMultiTreeListView::RowsChanged()
{
    if (mList != nullptr)
        mList->Layout();
}

bool UIMultiTreeListView::UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event)
{
    // The scroll view around the content does the scrolling.
    if (event.IsAction(MouseAction::Wheel))
        return false;
    if (!event.IsAction(MouseAction::Press) || IsDisabled() || event.GetButton() != 1)
        return TreeControlBase::UI_DoMouseEvent(target, event);
    auto keep = qelui::ui::KeepAlive(this);
    const Rect frame = UI_GetLocalRectF();
    // The reverse of ContentToLocal: the controller is given content coordinates, while GetRowAt
    // takes the local position.
    const Point content{event.GetPosition().x + frame.left, event.GetPosition().y + frame.top};
    // Found and held before any callback runs, so the click and the double-click report the same
    // node even if the controller removes it in between. It is null for a press below the rows.
    UIMultiTreeListNodePtr node(dynamic_cast<UIMultiTreeListNode*>(GetRowAt(event.GetPosition())));
    if (mController != nullptr && node)
        mController->OnItemClicked(this, node.get());
    // The tree handles the press after OnItemClicked, so during that call the selection is still
    // the one from before this press.
    const bool handled = TreeControlBase::UI_DoMouseEvent(target, event);
    // The controller is tested again because the calls above may have taken it away.
    if (event.GetClickCount() == 2 && mController != nullptr)
        return mController->OnDoubleClick(event.GetModifiers(), content, node.get()) || handled;
    return handled;
}

bool UIMultiTreeListView::UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event)
{
    auto keep = qelui::ui::KeepAlive(this);
    // The controller sees the key first and can keep it from the tree by answering true; a
    // disabled list skips the controller.
    if (mController != nullptr && !IsDisabled() && mController->OnKeyEvent(event))
        return true;
    return TreeControlBase::UI_DoKeyboardEvent(event);
}

UIMultiTreeList::UIMultiTreeList(std::string identifier)
    : UI_SubView(std::move(identifier)), mScroll(new qelui::controls::UI_ScrollView(qelui::controls::kScrollVertical)),
      mView(new UIMultiTreeListView())
{
    // Set before any rows can arrive, since RowsChanged reaches the list through this pointer.
    mView->mList = this;
    mScroll->GetContentView()->ChildPushBack(qelui::ui::UI_NodeRef(mView.get()));
    ChildPushBack(qelui::ui::UI_NodeRef(mScroll.get()));
    Layout();
}

// The view is reference-counted and may live on in a caller's hands, so it must stop naming this
// list.
UIMultiTreeList::~UIMultiTreeList() { mView->mList = nullptr; }

qelui::ui::UI_TransformSubView* UIMultiTreeList::GetContentView() const { return mScroll->GetContentView(); }

void UIMultiTreeList::SetShowHeader(bool show)
{
    mShowHeader = show;
    Layout();
}

void UIMultiTreeList::SetHeaderHeight(float height)
{
    mHeaderHeight = std::max(0.0f, height);
    Layout();
}

void UIMultiTreeList::Layout()
{
    const Rect b = UI_GetLocalRectF(false);
    // The header never takes more than the list has: with a list 10 high and a header of 20, the
    // header gets 10 and the scroll view 0, not a negative height.
    const float header = mShowHeader ? std::min(mHeaderHeight, b.height) : 0;
    mScroll->UI_SetLocalRectF({0, header, b.width, b.height - header});
    // The view's own header lies just above the content, out of sight, so
    // that its first row starts at the content's top; this node draws the
    // header that shows.
    // It reaches down to the list's bottom at least, so clicks below the
    // rows are the view's too.
    const float rows = static_cast<float>(mView->CountRows(true)) * UIMultiTreeListView::kRowHeight;
    // For a list 200 high with a header of 20, rows totalling 60 give a content height of 180, and
    // rows totalling 500 give 500, which scrolls.
    const float shown = std::max(rows, b.height - header);
    mView->UI_SetLocalRectF({0, -kTreeHeaderHeight, b.width, kTreeHeaderHeight + shown});
    mScroll->UpdateScrollView();
    UI_Invalidate();
}

// Scrolls by the least amount that shows the row. With 100 to 300 in view, a row from 290 to 310
// moves the top to 110, a row starting at 40 moves it to 40, and a row already in full view moves
// nothing.
void UIMultiTreeList::ScrollEntryIntoView(const UIMultiTreeListNode& node)
{
    const Rect row = mView->GetItemRect(node);
    const Rect viewed = mScroll->GetViewedContentRectF();
    Point origin = mScroll->GetScrollPosition();
    if (row.top < viewed.top)
        origin.y = row.top;
    else if (row.top + row.height > viewed.top + viewed.height)
        origin.y = row.top + row.height - viewed.height;
    if (origin.y != viewed.top)
        mScroll->ScrollTo(origin);
}

void UIMultiTreeList::UI_SizeChanged(const Rect& bounds)
{
    UI_SubView::UI_SizeChanged(bounds);
    Layout();
    // Column -1 tells listeners that the layout as a whole changed, not one column.
    mView->Broadcast(hierarchyview::kColumnLayoutChanged, -1);
}

void UIMultiTreeList::UI_Draw(qelui::paintrig::Paintrig& draw)
{
    UI_SubView::UI_Draw(draw);
    if (!mShowHeader || mHeaderHeight <= 0)
        return;
    const UI_MultiColumnTreeHeaderRow* header = mView->GetHeaderRow();
    for (size_t i = 0; i < header->CountColumns(); ++i) {
        // Leaves 2 units free on each side of the title: a column at 100 with width 80 draws its
        // text from 102 to 178.
        const Rect cell{header->GetColumnLeft(i) + 2, 0, header->GetColumnWidth(i) - 4, mHeaderHeight};
        qelui::controls::UI_StaticText::Draw(draw, header->GetColumnTitle(i), cell, qelui::controls::kAlignLeft, 3,
                                             UI_GetFontSize(), 29);
    }
}

namespace {

// Keeps "absent" apart from "false", so that a missing attribute leaves the list's own default
// alone. The spelling must match exactly; "True" throws.
std::optional<bool> FlagAttribute(const qelui::ui::LayoutElement& e, const char* name)
{
    const zereviz::UTF16String* v = e.Find(name);
    if (v == nullptr)
        return std::nullopt;
    if (*v == u"true" || *v == u"1")
        return true;
    if (*v == u"false" || *v == u"0")
        return false;
    throw qelui::ui::LayoutError(std::string("the ") + name + " of a UIMultiTreeList is not true or false", e.line);
}

} // namespace

// An empty reference means the class name is not one this function builds. A malformed attribute
// throws with the element's line instead of being skipped.
qelui::ui::UI_NodeRef CreateLayoutNode(const std::string& className, const qelui::ui::LayoutElement& element)
{
    if (className != "UIMultiTreeList")
        return {};
    qelui::ui::NodeRef<UIMultiTreeList> list(new UIMultiTreeList());
    if (auto f = FlagAttribute(element, "showHeader"))
        list->SetShowHeader(*f);
    if (auto f = FlagAttribute(element, "fullRowSelect"))
        list->SetFullRowSelection(*f);
    if (auto f = FlagAttribute(element, "showIcons"))
        list->SetShowIcons(*f);
    if (const zereviz::UTF16String* h = element.Find("headerHeight")) {
        const std::string text(h->begin(), h->end());
        char* end = nullptr;
        const float height = std::strtof(text.c_str(), &end);
        // The whole text must be a number: "20px" stops at the p and throws. The test for a finite
        // value turns away "nan" and "inf", which strtof accepts. Both 0 and 1000 are allowed.
        if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(height) || height < 0 || height > 1000)
            throw qelui::ui::LayoutError("the headerHeight \"" + text + "\" of a UIMultiTreeList is not a height",
                                         element.line);
        list->SetHeaderHeight(height);
    }
    return qelui::ui::UI_NodeRef(list.get());
}

} // namespace zeph

/*
 * Implements a scrolling tree of rows with a column header, where just the rows in view have their
 * cell views placed as children of the tree. Rows live in nested lists that Order flattens into a
 * cached depth-first list, and row indexes, positions, hit tests and selection ranges build on
 * that list. A change to the rows has to run OrderChanged and then UpdateVisibility, which works
 * out the visible rows, reports those that enter or leave, and places the cells. Input handlers
 * turn presses, drags and keys into scrolling, column resizing or selection. Callbacks may change
 * the tree while it works, so the order of steps matters.
 */
#include "qelui/controls/MultiColumnTree.h"

#include <algorithm>
#include <cmath>

#include "qelui/ui/TextMetrics.h"
#include "qelui/ui/Theme.h"

namespace qelui::controls {

using qelui::ui::NodeRef;
using qelui::ui::UI_NodeRef;
using qelui::ui::UI_SubView;

// ---- header row ----------------------------------------------------------

int32_t UI_MultiColumnTreeHeaderRow::AppendColumn(const zereviz::UTF16String& title, float width, uint32_t flags)
{
    return InsertColumn(mColumns.size(), -1, title, width, flags);
}

// Adds a column and returns its identifier, or -1 if the requested one is taken. A negative
// identifier asks for the next free number. An index past the end appends.
int32_t UI_MultiColumnTreeHeaderRow::InsertColumn(size_t index, int32_t identifier, const zereviz::UTF16String& title,
                                                  float width, uint32_t flags)
{
    if (identifier < 0)
        identifier = mNextIdentifier;
    else if (GetIndexOfColumn(identifier) >= 0)
        return -1;
    // Keeps the counter above every identifier handed in, so automatic numbers do not collide with
    // chosen ones. If the counter is at 2 and a caller inserts 7, the next automatic identifier is
    // 8.
    mNextIdentifier = std::max(mNextIdentifier, identifier + 1);
    index = std::min(index, mColumns.size());
    mColumns.insert(mColumns.begin() + static_cast<std::ptrdiff_t>(index),
                    Column{identifier, title, std::max(0.0f, width), 0, flags});
    return identifier;
}

bool UI_MultiColumnTreeHeaderRow::RemoveColumn(size_t index)
{
    if (index >= mColumns.size())
        return false;
    mColumns.erase(mColumns.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

int32_t UI_MultiColumnTreeHeaderRow::GetColumnAt(size_t index) const
{
    return index < mColumns.size() ? mColumns[index].identifier : -1;
}

// A linear search that maps a lasting identifier to a current position. Positions shift when
// columns are inserted or removed; identifiers do not.
int32_t UI_MultiColumnTreeHeaderRow::GetIndexOfColumn(int32_t identifier) const
{
    for (size_t i = 0; i < mColumns.size(); ++i)
        if (mColumns[i].identifier == identifier)
            return static_cast<int32_t>(i);
    return -1;
}

void UI_MultiColumnTreeHeaderRow::SetColumnTitle(size_t index, const zereviz::UTF16String& title)
{
    if (index < mColumns.size())
        mColumns[index].title = title;
}

zereviz::UTF16String UI_MultiColumnTreeHeaderRow::GetColumnTitle(size_t index) const
{
    return index < mColumns.size() ? mColumns[index].title : zereviz::UTF16String();
}

// The minimum width wins over the requested one. The callback fires only if the stored width
// really changed, so a drag held against the minimum does not lay out the cells again on each
// move.
void UI_MultiColumnTreeHeaderRow::SetColumnWidth(size_t index, float width)
{
    if (index >= mColumns.size())
        return;
    const float old = mColumns[index].width;
    mColumns[index].width = std::max(width, mColumns[index].minWidth);
    if (mColumns[index].width != old && mWidthsChanged)
        mWidthsChanged();
}

float UI_MultiColumnTreeHeaderRow::GetColumnWidth(size_t index) const
{
    return index < mColumns.size() ? mColumns[index].width : 0;
}

// Raising the minimum above the current width widens the column and reports it. Lowering it leaves
// the width alone.
void UI_MultiColumnTreeHeaderRow::SetColumnMinWidth(size_t index, float width)
{
    if (index >= mColumns.size())
        return;
    mColumns[index].minWidth = std::max(0.0f, width);
    const float old = mColumns[index].width;
    mColumns[index].width = std::max(mColumns[index].width, mColumns[index].minWidth);
    if (mColumns[index].width != old && mWidthsChanged)
        mWidthsChanged();
}

float UI_MultiColumnTreeHeaderRow::GetColumnMinWidth(size_t index) const
{
    return index < mColumns.size() ? mColumns[index].minWidth : 0;
}

// Adds up the widths to the left of the column. An index at or past the end gives the total width
// of the columns.
float UI_MultiColumnTreeHeaderRow::GetColumnLeft(size_t index) const
{
    float left = 0;
    for (size_t i = 0; i < index && i < mColumns.size(); ++i)
        left += mColumns[i].width;
    return left;
}

// ---- rows ----------------------------------------------------------------

UI_MultiColumnTreeRow::~UI_MultiColumnTreeRow() { DropCells(); }

// Creates the cell view on first request. In a visible row it is placed and added to the tree at
// once; otherwise it waits without a parent until PlaceCells finds the row in view. The row holds
// the reference, and DropCells gives it up when the row leaves the view, so callers should not
// keep the raw pointer beyond that.
qelui::ui::UI_Node* UI_MultiColumnTreeRow::GetCellView(size_t column)
{
    // A row outside a tree has no column count to check against and accepts any column.
    if (mTree != nullptr && column >= mTree->CountColumns())
        return nullptr;
    if (column >= mCells.size())
        mCells.resize(column + 1);
    if (!mCells[column]) {
        mCells[column] = NodeRef<UI_SubView>(new UI_SubView());
        if (mVisible && mTree != nullptr) {
            mCells[column]->UI_SetLocalRectF(GetCellRect(column));
            mTree->ChildPushBack(UI_NodeRef(mCells[column].get()));
        }
    }
    return mCells[column].get();
}

// Gives the cell's place in the tree's coordinates, which moves with scrolling. A row that is not
// in a tree has an empty rect.
Rect UI_MultiColumnTreeRow::GetCellRect(size_t column) const
{
    if (mTree == nullptr)
        return {};
    const int32_t index = mTree->GetRowIndex(this);
    if (index < 0)
        return {};
    const float top = mTree->RowTop(index);
    const auto* header = mTree->GetHeaderRow();
    float left = 0, width = mTree->GetViewportRect().width;
    if (header != nullptr) {
        left = header->GetColumnLeft(column);
        width = header->GetColumnWidth(column);
    } else if (mTree->CountColumns() > 0) {
        // Without a header the columns share the viewport evenly. With 3 columns in a width of
        // 300, column 1 starts at 100 and is 100 wide.
        width /= static_cast<float>(mTree->CountColumns());
        left = width * static_cast<float>(column);
    }
    return {left, top, width, mTree->GetRowHeight()};
}

void UI_MultiColumnTreeRow::DropCells()
{
    for (auto& cell : mCells)
        if (cell && cell->UI_GetParentNode() != nullptr)
            cell->UI_GetParentNode()->ChildRemove(cell.get());
    mCells.clear();
}

// ---- tree ----------------------------------------------------------------

UI_MultiColumnTree::UI_MultiColumnTree(size_t columnCount, float rowHeight, std::string identifier)
    : UI_ControlView(std::move(identifier)), mColumnCount(columnCount), mRowHeight(rowHeight > 0 ? rowHeight : 1)
{
    SetWantsKeyboardFocus(true);
}

UI_MultiColumnTree::~UI_MultiColumnTree()
{
    // The header is reference counted and may outlive the tree, while its callback captures this
    // tree, so the callback is cleared first.
    if (mHeader)
        mHeader->SetWidthsChanged(nullptr);
    std::vector<UI_MultiColumnTreeRow*> all;
    Flatten(all);
    for (auto* row : all) {
        row->DropCells();
        // Rows may be held elsewhere too. Clearing their tree pointer lets them live on as free
        // rows instead of pointing at a destroyed tree.
        row->mTree = nullptr;
        row->mVisible = false;
    }
}

void UI_MultiColumnTree::SetHeaderRow(zereviz::utility::RefPtr<UI_MultiColumnTreeHeaderRow> header)
{
    // The old header may stay in use elsewhere, so it must stop calling into this tree before it
    // is replaced.
    if (mHeader)
        mHeader->SetWidthsChanged(nullptr);
    mHeader = std::move(header);
    // The cells follow the columns' widths.
    if (mHeader)
        mHeader->SetWidthsChanged([this] {
            // A visibility callback may change a width in the middle of UpdateVisibility. That
            // function places the cells itself at the end, so the nested request is skipped.
            if (!mUpdating) {
                PlaceCells();
                UI_Invalidate();
            }
        });
    UpdateVisibility();
}

// A header, when there is one, decides the column count; the number given to the constructor
// serves only without it.
size_t UI_MultiColumnTree::CountColumns() const { return mHeader ? mHeader->CountColumns() : mColumnCount; }

// Copies the cached order. Callers that go on to run callbacks use the copy, since the cached list
// can be rebuilt meanwhile.
void UI_MultiColumnTree::Flatten(std::vector<UI_MultiColumnTreeRow*>& out) const
{
    const auto& order = Order();
    out.insert(out.end(), order.begin(), order.end());
}

// Rebuilds the depth-first list if it is stale and numbers the rows along the way. With top-level
// rows A and B and a child A1 under A, the indexes are A 0, A1 1 and B 2. The returned reference
// is to the shared cache, so it must not be used across a change to the rows.
const std::vector<UI_MultiColumnTreeRow*>& UI_MultiColumnTree::Order() const
{
    if (mOrderValid)
        return mOrder;
    mOrder.clear();
    std::function<void(const UI_MultiColumnTreeRowList&)> walk = [&](const UI_MultiColumnTreeRowList& rows) {
        for (const auto& r : rows) {
            r->mOrderIndex = static_cast<int32_t>(mOrder.size());
            mOrder.push_back(r.get());
            walk(r->mChildren);
        }
    };
    walk(mRows);
    mOrderValid = true;
    return mOrder;
}

// Inserts after the given sibling, or first when after is null. It returns false, with nothing
// changed, for a null row, a row already in a tree, a parent from elsewhere, a parent while child
// rows are switched off, or an after that is not among the siblings.
bool UI_MultiColumnTree::InsertRow(const UI_MultiColumnTreeRowPtr& row, UI_MultiColumnTreeRow* parent,
                                   UI_MultiColumnTreeRow* after, bool select, bool notify)
{
    if (!row || row->mTree != nullptr || (parent != nullptr && (parent->mTree != this || !mChildRows)))
        return false;
    UI_MultiColumnTreeRowList& siblings = parent != nullptr ? parent->mChildren : mRows;
    auto at = siblings.begin();
    if (after != nullptr) {
        at = std::find(siblings.begin(), siblings.end(), UI_MultiColumnTreeRowPtr(after));
        if (at == siblings.end())
            return false;
        ++at;
    }
    row->mParent = parent;
    siblings.insert(at, row);
    // The cached order goes stale with the insert and has to be marked so before anything asks for
    // an index. The row needs its tree pointer before UpdateVisibility, since cell rects depend on
    // it, and SelectRow refuses rows without one.
    OrderChanged();
    Attach(*row);
    UpdateVisibility();
    if (select)
        SelectRow(row.get(), true, false, notify);
    return true;
}

void UI_MultiColumnTree::AppendRow(const UI_MultiColumnTreeRowPtr& row, UI_MultiColumnTreeRow* parent)
{
    UI_MultiColumnTreeRowList& siblings = parent != nullptr ? parent->mChildren : mRows;
    // Because a null after means the front, the last sibling is passed to land at the end. With no
    // siblings yet the two are the same.
    InsertRow(row, parent, siblings.empty() ? nullptr : siblings.back().get());
}

void UI_MultiColumnTree::AppendEmptyRows(size_t count, UI_MultiColumnTreeRow* parent)
{
    for (size_t i = 0; i < count; ++i)
        AppendRow(UI_MultiColumnTreeRowPtr(new UI_MultiColumnTreeRow()), parent);
}

// Covers the whole subtree, because a removed row keeps its children and brings them along when it
// is inserted again.
void UI_MultiColumnTree::Attach(UI_MultiColumnTreeRow& row)
{
    row.mTree = this;
    for (auto& c : row.mChildren)
        Attach(*c);
}

// Makes the tree forget a subtree: its selection, and the anchor, press and feedback pointers that
// would otherwise dangle. It notifies nobody; the flag tells the caller to do so once the tree is
// consistent again.
void UI_MultiColumnTree::Detach(UI_MultiColumnTreeRow& row, bool& selectionDropped)
{
    for (auto& c : row.mChildren)
        Detach(*c, selectionDropped);
    if (row.mSelected) {
        row.mSelected = false;
        selectionDropped = true;
    }
    if (mAnchor == &row)
        mAnchor = nullptr;
    if (mPressRow == &row)
        mPressRow = nullptr;
    if (mFeedbackRow == &row) {
        mFeedbackRow = nullptr;
        mFeedbackShown = false;
    }
}

// Takes out a row together with its children. The row keeps its tree pointer until
// UpdateVisibility has reported it as leaving, and is released after that. Selection listeners are
// told last, when the tree is whole again.
bool UI_MultiColumnTree::RemoveRow(UI_MultiColumnTreeRow* row)
{
    if (row == nullptr || row->mTree != this)
        return false;
    // Erasing from the sibling list may drop the last other reference, so this one keeps the row
    // alive to the end of the function.
    UI_MultiColumnTreeRowPtr keep(row);
    UI_MultiColumnTreeRowList& siblings = row->mParent != nullptr ? row->mParent->mChildren : mRows;
    siblings.erase(std::find(siblings.begin(), siblings.end(), keep));
    OrderChanged();
    bool dropped = false;
    Detach(*row, dropped);
    UpdateVisibility();
    std::function<void(UI_MultiColumnTreeRow&)> release = [&](UI_MultiColumnTreeRow& r) {
        r.DropCells();
        r.mTree = nullptr;
        for (auto& c : r.mChildren)
            release(*c);
    };
    release(*row);
    row->mParent = nullptr;
    if (dropped)
        NotifySelection();
    return true;
}

void UI_MultiColumnTree::RemoveAllRows()
{
    // The list is emptied by a swap before callbacks run, so they see a tree without the old rows.
    // Callbacks may add new rows, hence the loop, which ends once the list is found empty.
    while (!mRows.empty()) {
        UI_MultiColumnTreeRowList rows;
        rows.swap(mRows);
        OrderChanged();
        bool dropped = false;
        for (auto& r : rows)
            Detach(*r, dropped);
        // With no rows left, an old scroll position would lie past the end of the content.
        mScroll = 0;
        UpdateVisibility();
        std::function<void(UI_MultiColumnTreeRow&)> release = [&](UI_MultiColumnTreeRow& r) {
            r.DropCells();
            r.mTree = nullptr;
            for (auto& c : r.mChildren)
                release(*c);
        };
        for (auto& r : rows) {
            release(*r);
            r->mParent = nullptr;
        }
        if (dropped)
            NotifySelection();
    }
}

// The shallow count covers top-level rows; the deep one includes descendants at every level.
size_t UI_MultiColumnTree::CountRows(bool deep) const
{
    if (!deep)
        return mRows.size();
    return Order().size();
}

// Indexes top-level rows only, unlike GetRowIndex, which counts through the whole flattened tree.
UI_MultiColumnTreeRowPtr UI_MultiColumnTree::GetRow(size_t index) const
{
    return index < mRows.size() ? mRows[index] : UI_MultiColumnTreeRowPtr();
}

int32_t UI_MultiColumnTree::GetRowIndex(const UI_MultiColumnTreeRow* row) const
{
    if (row == nullptr || row->mTree != this)
        return -1;
    // Order must run before mOrderIndex is read, because it is what refreshes that number. After
    // that the lookup is direct, without a search, and the comparison with the list confirms that
    // the number belongs to this row.
    const auto& order = Order();
    const int32_t index = row->mOrderIndex;
    return index >= 0 && static_cast<size_t>(index) < order.size() && order[static_cast<size_t>(index)] == row ? index
                                                                                                               : -1;
}

// Gives the row's top in the tree's coordinates. With a header of 20, rows of 18 and a scroll of
// 10, row 3 starts at 20 + 54 - 10 = 64. Rows above the view get a top smaller than the header
// height.
float UI_MultiColumnTree::RowTop(int32_t index) const
{
    return HeaderHeight() + static_cast<float>(index) * mRowHeight - mScroll;
}

Rect UI_MultiColumnTree::GetViewportRect() const
{
    const Rect b = UI_GetLocalRectF(false);
    const float header = HeaderHeight();
    // With a total height of 200 and a header of 20 this is 180. Ten rows of 18 just fit; an
    // eleventh makes 198 and brings in the scroll bar.
    const float height = std::max(0.0f, b.height - header);
    // Rows taller than the area leave room on the right for the scroll bar
    // (the top-level rows alone tell a long list without walking it).
    const bool overflows = static_cast<float>(mRows.size()) * mRowHeight > height || ContentHeight() > height;
    const float bar = overflows ? std::min(kTreeScrollBarSize, b.width) : 0;
    return {0, header, std::max(0.0f, b.width - bar), height};
}

Rect UI_MultiColumnTree::GetScrollBarRect() const
{
    const Rect b = UI_GetLocalRectF(false);
    const Rect view = GetViewportRect();
    // GetViewportRect has already decided whether a bar is needed. A viewport as wide as the
    // control means there is none, and the rect is empty.
    if (view.width >= b.width)
        return {};
    return {view.width, view.top, b.width - view.width, view.height};
}

Rect UI_MultiColumnTree::GetScrollThumbRect() const
{
    const Rect bar = GetScrollBarRect();
    const float content = ContentHeight();
    if (bar.height <= 0 || content <= bar.height)
        return {};
    // At least a finger's width, however many rows.
    const float height = std::min(bar.height, std::max(20.0f, bar.height * bar.height / content));
    // Maps the scroll range onto the free travel of the thumb. For a bar 180 high and content of
    // 720 the thumb is 45 high, so a scroll of 270 out of 540 puts it 67.5 down, half of its 135
    // of travel. The divisor is positive because shorter content returned above.
    const float top = bar.top + (bar.height - height) * mScroll / (content - bar.height);
    return {bar.left + 2, top, bar.width - 4, height};
}

// The column whose right edge is within reach of a point in the header, -1
// for none: its width follows a drag from there.
int32_t UI_MultiColumnTree::ColumnEdgeAt(Point local) const
{
    if (!mHeader || local.y < 0 || local.y >= HeaderHeight())
        return -1;
    // Where two edges lie close together, the leftmost column in reach is taken.
    for (size_t c = 0; c < mHeader->CountColumns(); ++c) {
        const float edge = mHeader->GetColumnLeft(c) + mHeader->GetColumnWidth(c);
        if (std::fabs(local.x - edge) <= 4)
            return static_cast<int32_t>(c);
    }
    return -1;
}

float UI_MultiColumnTree::ContentHeight() const { return static_cast<float>(CountRows(true)) * mRowHeight; }

// Clamps to the scrollable range, which is zero when the content fits. The visible rows are
// recomputed only if the position really moved.
void UI_MultiColumnTree::SetScrollPosition(float y)
{
    const float most = std::max(0.0f, ContentHeight() - GetViewportRect().height);
    y = std::clamp(y, 0.0f, most);
    if (y == mScroll)
        return;
    mScroll = y;
    UpdateVisibility();
    UI_Invalidate();
}

// Scrolls as little as possible. With rows of 20 in a viewport of 100 at scroll 0, row 7 spans 140
// to 160, so the scroll becomes 60 and the row sits at the bottom edge. A row already in full view
// causes no movement.
void UI_MultiColumnTree::ScrollRowIntoView(UI_MultiColumnTreeRow* row)
{
    const int32_t index = GetRowIndex(row);
    if (index < 0)
        return;
    const float top = static_cast<float>(index) * mRowHeight;
    const float height = GetViewportRect().height;
    if (top < mScroll)
        SetScrollPosition(top);
    else if (top + mRowHeight > mScroll + height)
        SetScrollPosition(top + mRowHeight - height);
}

void UI_MultiColumnTree::UI_SizeChanged(const Rect& bounds)
{
    UI_ControlView::UI_SizeChanged(bounds);
    // A taller viewport may leave the scroll past the end.
    const float most = std::max(0.0f, ContentHeight() - GetViewportRect().height);
    // Set directly and not through SetScrollPosition, since the visible rows must be recomputed
    // after a resize even if the scroll stays put.
    mScroll = std::min(mScroll, most);
    UpdateVisibility();
}

// Brings the visible rows and their cells in line with the scroll position, size and row order.
// Calls made from inside a callback return at once; the running loop picks up their changes on its
// next pass. The limit of eight passes stops callbacks that keep changing the tree from looping
// for ever.
void UI_MultiColumnTree::UpdateVisibility()
{
    if (mUpdating)
        return;
    mUpdating = true;
    // Callbacks may change the tree; repeat until the visible set is stable.
    for (int pass = 0; pass < 8; ++pass) {
        // This refers to the shared cache, so it is used only to build the list of counted row
        // pointers below, before callbacks can change the order.
        const auto& all = Order();
        const Rect view = GetViewportRect();
        UI_MultiColumnTreeRowList now;
        // From the first row below the scroll position, while rows start
        // above the viewport's end.
        size_t first = static_cast<size_t>(std::max(0.0f, std::floor(mScroll / mRowHeight)));
        while (first > 0 && static_cast<float>(first - 1) * mRowHeight + mRowHeight > mScroll)
            --first;
        for (size_t i = first; i < all.size(); ++i) {
            const float top = static_cast<float>(i) * mRowHeight;
            if (top >= mScroll + view.height)
                break;
            if (top + mRowHeight > mScroll)
                now.emplace_back(all[i]);
        }
        // These lists hold references, so a row that a callback removes from the tree stays alive
        // until the pass is over.
        UI_MultiColumnTreeRowList left, entered;
        for (auto& r : mVisible)
            if (std::find(now.begin(), now.end(), r) == now.end())
                left.push_back(r);
        for (auto& r : now)
            if (!r->mVisible)
                entered.push_back(r);
        mVisible = now;
        if (left.empty() && entered.empty())
            break;
        // A leaving row is marked hidden before the callback, so the callback can tell the
        // direction. Its cells are dropped only afterwards, so they are still there when it runs.
        for (auto& r : left) {
            r->mVisible = false;
            if (mVisibilityCallback)
                mVisibilityCallback(r);
            r->DropCells();
        }
        // Every entering row is marked before the first callback, so a cell requested for one of
        // them is placed and parented at once.
        for (auto& r : entered)
            r->mVisible = true;
        PlaceCells();
        for (auto& r : entered)
            if (mVisibilityCallback && r->mVisible)
                mVisibilityCallback(r);
    }
    // Repeated after the loop to place cells for width or row changes made by the last callbacks.
    PlaceCells();
    mUpdating = false;
}

// Moves the existing cells of visible rows to their current rects. Cells created while their row
// was out of view have no parent yet and join the tree here.
void UI_MultiColumnTree::PlaceCells()
{
    for (auto& r : mVisible) {
        for (size_t c = 0; c < r->mCells.size(); ++c) {
            auto& cell = r->mCells[c];
            if (!cell)
                continue;
            cell->UI_SetLocalRectF(r->GetCellRect(c));
            if (cell->UI_GetParentNode() == nullptr)
                ChildPushBack(UI_NodeRef(cell.get()));
        }
    }
}

// Changes one flag and reports whether it changed. Redrawing and notifying are left to the caller.
// A row that is not selectable can still be deselected.
bool UI_MultiColumnTree::SetSelected(UI_MultiColumnTreeRow& row, bool on)
{
    if (on && !row.mSelectable)
        return false;
    if (row.mSelected == on)
        return false;
    row.mSelected = on;
    return true;
}

// Selects or deselects a row from code. Without extend, or in a tree that allows a single
// selection, the other rows are cleared first. The redraw depends on a real change, but notify
// calls the listener even if nothing changed.
void UI_MultiColumnTree::SelectRow(UI_MultiColumnTreeRow* row, bool select, bool extend, bool notify)
{
    if (row == nullptr || row->mTree != this)
        return;
    bool changed = false;
    if (select && !row->mSelectable)
        return;
    if (select && (!extend || !mMultiple)) {
        for (auto* r : Order())
            if (r != row)
                changed |= SetSelected(*r, false);
    }
    changed |= SetSelected(*row, select);
    // The anchor is the row that later Shift clicks and arrow keys start from; deselecting leaves
    // it where it was.
    if (select)
        mAnchor = row;
    if (changed)
        UI_Invalidate();
    if (notify)
        NotifySelection();
}

void UI_MultiColumnTree::SelectAllRows(bool select, bool notify)
{
    std::vector<UI_MultiColumnTreeRow*> all;
    Flatten(all);
    bool changed = false;
    for (auto* r : all) {
        changed |= SetSelected(*r, select);
        if (!mMultiple && select && r->mSelected)
            break;
    }
    if (changed)
        UI_Invalidate();
    if (notify)
        NotifySelection();
}

// Returns counted references in tree order, not in the order of selection, so the list stays
// usable if a callback removes rows.
UI_MultiColumnTreeRowList UI_MultiColumnTree::GetSelectedRows() const
{
    UI_MultiColumnTreeRowList out;
    for (auto* r : Order())
        if (r->mSelected)
            out.emplace_back(r);
    return out;
}

void UI_MultiColumnTree::NotifySelection()
{
    // The callback may let go of the tree, which must last until the call returns.
    auto keep = qelui::ui::KeepAlive(this);
    if (mSelectionCallback)
        mSelectionCallback(GetSelectedRows());
}

// Finds the row under a point; the header, the scroll bar and the space below the last row give
// null. With a header of 20, rows of 20 and a scroll of 50, a point at y 45 lies 75 into the
// content, which is row 3.
UI_MultiColumnTreeRow* UI_MultiColumnTree::GetRowAt(Point local) const
{
    const Rect view = GetViewportRect();
    if (local.y < view.top || local.y >= view.top + view.height || local.x < 0 || local.x >= view.width)
        return nullptr;
    const float y = local.y - view.top + mScroll;
    const auto index = static_cast<size_t>(std::floor(y / mRowHeight));
    const auto& all = Order();
    return index < all.size() ? all[index] : nullptr;
}

// Applies a click or key to the selection under the tree's settings. A null row stands for empty
// space. SetSelected tells nobody, so the selection is compared before and after to decide on the
// redraw and the callback.
void UI_MultiColumnTree::UserSelect(UI_MultiColumnTreeRow* row, uint32_t modifiers)
{
    const auto before = GetSelectedRows();
    if (row == nullptr) {
        if (mClickEmptyDeselects && mAllowEmpty)
            SelectAllRows(false);
    } else if (mUserSelectable && row->mSelectable) {
        // Shift selects the run between the anchor and the row and clears everything outside it.
        // The anchor stays, so with it at row 2 a Shift click on 5 selects 2 to 5, and a second
        // one on 0 selects 0 to 2.
        if (mMultiple && (modifiers & qelui::ui::kShiftModifier) && mAnchor != nullptr) {
            std::vector<UI_MultiColumnTreeRow*> all;
            Flatten(all);
            auto a = std::find(all.begin(), all.end(), mAnchor) - all.begin();
            auto b = std::find(all.begin(), all.end(), row) - all.begin();
            if (a > b)
                std::swap(a, b);
            for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(all.size()); ++i)
                SetSelected(*all[static_cast<size_t>(i)], i >= a && i <= b);
        } else if (mMultiple && (modifiers & qelui::ui::kShortcutModifier)) {
            const bool on = !row->mSelected;
            // When an empty selection is not allowed, the last selected row cannot be toggled off.
            if (on || mAllowEmpty || GetSelectedRows().size() > 1)
                SetSelected(*row, on);
            mAnchor = row;
        } else {
            SelectRow(row, true);
        }
    }
    if (GetSelectedRows() != before) {
        UI_Invalidate();
        NotifySelection();
    }
}

// Routes the mouse in order of priority: a resize or thumb drag already under way, then a new
// press on a column edge or the scroll bar, then the rows. -1 in mResizeColumn and mThumbGrab
// means that no such drag is running.
bool UI_MultiColumnTree::UI_DoMouseEvent(qelui::ui::UI_Node* target, const MouseEvent& event)
{
    if (IsDisabled())
        return false;
    const Point local = event.GetPosition();
    // A drag that started on a column's edge or on the scroll bar is theirs
    // to its release.
    if (mResizeColumn >= 0 || mThumbGrab >= 0) {
        if (event.GetAction() == qelui::ui::MouseAction::Drag && mResizeColumn >= 0 && mHeader) {
            // The width comes from its value at the press plus the whole distance moved, so
            // hitting the minimum does not build up an error. A column 80 wide, grabbed at x 200
            // and dragged to 230, becomes 110.
            mHeader->SetColumnWidth(static_cast<size_t>(mResizeColumn), mResizeWidth + local.x - mPressPoint.x);
            UI_Invalidate();
        } else if (event.GetAction() == qelui::ui::MouseAction::Drag) {
            const Rect bar = GetScrollBarRect(), thumb = GetScrollThumbRect();
            // The inverse of the mapping in GetScrollThumbRect. The grab offset keeps the same
            // point of the thumb under the pointer, and the test avoids dividing by zero when the
            // thumb has no travel.
            if (bar.height > thumb.height)
                SetScrollPosition((local.y - mThumbGrab - bar.top) / (bar.height - thumb.height) *
                                  (ContentHeight() - bar.height));
        } else if (event.GetAction() == qelui::ui::MouseAction::Release) {
            mResizeColumn = -1;
            mThumbGrab = -1;
        }
        return true;
    }
    if (event.GetAction() == qelui::ui::MouseAction::Press && event.GetButton() != 2) {
        if (const int32_t edge = ColumnEdgeAt(local); edge >= 0) {
            mResizeColumn = edge;
            mResizeWidth = mHeader->GetColumnWidth(static_cast<size_t>(edge));
            mPressPoint = local;
            return true;
        }
        const Rect bar = GetScrollBarRect();
        if (bar.width > 0 && local.x >= bar.left && local.y >= bar.top && local.y < bar.top + bar.height) {
            // On the thumb it follows the pointer; beside it a page moves.
            const Rect thumb = GetScrollThumbRect();
            if (local.y >= thumb.top && local.y < thumb.top + thumb.height)
                mThumbGrab = local.y - thumb.top;
            else
                ScrollBy(local.y < thumb.top ? -bar.height : bar.height);
            return true;
        }
    }
    switch (event.GetAction()) {
    case qelui::ui::MouseAction::Press: {
        UI_MultiColumnTreeRow* row = GetRowAt(local);
        if (event.GetButton() == 2) {
            // A row that is already selected is left alone, so a context action can apply to the
            // whole selection. Over empty space the callback gets a null row.
            if (row != nullptr && !row->mSelected && mUserSelectable && row->mSelectable)
                UserSelect(row, 0);
            if (mContextCallback)
                mContextCallback(UI_MultiColumnTreeRowPtr(row), UI_LocalToGlobalF(local));
            return true;
        }
        // Recorded before UserSelect, whose callback may remove the row; Detach then clears
        // mPressRow and the later drag and release find nothing to act on.
        mPressRow = row;
        mPressPoint = local;
        mDragStarted = false;
        // A plain press on a selected row may start a drag of the whole
        // selection: select the row alone only on the release.
        mDeferredSelect = row != nullptr && row->mSelected && event.GetModifiers() == 0;
        if (!mDeferredSelect)
            UserSelect(row, event.GetModifiers());
        return true;
    }
    case qelui::ui::MouseAction::Drag: {
        if (mPressRow == nullptr || mDragStarted || !mPressRow->mSelected)
            return true;
        // The drag starts as soon as either axis reaches the threshold.
        if (std::fabs(local.x - mPressPoint.x) < kTreeDragThreshold &&
            std::fabs(local.y - mPressPoint.y) < kTreeDragThreshold)
            return true;
        mDragStarted = true;
        // Once a drag has begun, the release must not reduce the selection to the pressed row.
        mDeferredSelect = false;
        auto keep = qelui::ui::KeepAlive(this);
        if (mDragCallback)
            mDragCallback(GetSelectedRows(), event);
        return true;
    }
    case qelui::ui::MouseAction::Release: {
        // The press state is copied and cleared before UserSelect runs its callback, so the press
        // is already over by then.
        UI_MultiColumnTreeRow* row = mPressRow;
        const bool select = mDeferredSelect && !mDragStarted;
        mPressRow = nullptr;
        mDeferredSelect = false;
        if (select && row != nullptr && row->mTree == this)
            UserSelect(row, 0);
        return true;
    }
    // Scrolls one row height per unit of wheel delta; a positive delta moves towards the top.
    case qelui::ui::MouseAction::Wheel: ScrollBy(-event.GetWheelDelta() * mRowHeight); return true;
    default: return UI_ControlView::UI_DoMouseEvent(target, event);
    }
}

bool UI_MultiColumnTree::UI_DoKeyboardEvent(const KeyboardEvent& event)
{
    if (event.kind != qelui::ui::kKeyDown || IsDisabled())
        return false;
    const bool up = event.code == qelui::ui::KeyboardCode::Up;
    const bool down = event.code == qelui::ui::KeyboardCode::Down;
    // Home and End select the first and the last row when the setting lets
    // keys other than the arrows select.
    const bool home = mNonArrowKeysSelect && event.code == qelui::ui::KeyboardCode::Home;
    const bool end = mNonArrowKeysSelect && event.code == qelui::ui::KeyboardCode::End;
    if (!up && !down && !home && !end)
        return false;
    std::vector<UI_MultiColumnTreeRow*> all;
    Flatten(all);
    if (all.empty())
        return true;
    // With no anchor the position is -1, so Down reaches row 0, and Up is clamped to row 0 as
    // well. At either end the arrows stay on the last row reached. An empty tree still consumes
    // the key.
    auto at = mAnchor != nullptr ? std::find(all.begin(), all.end(), mAnchor) - all.begin() : -1;
    const auto count = static_cast<std::ptrdiff_t>(all.size());
    if (home || end)
        at = home ? 0 : count - 1;
    else
        at = std::clamp<std::ptrdiff_t>(at + (down ? 1 : -1), 0, count - 1);
    UserSelect(all[static_cast<size_t>(at)], 0);
    ScrollRowIntoView(all[static_cast<size_t>(at)]);
    return true;
}

void UI_MultiColumnTree::ShowDragFeedback(UI_MultiColumnTreeRow* row, bool show)
{
    mFeedbackShown = show;
    mFeedbackRow = show ? row : nullptr;
    UI_Invalidate();
}

// Passes a drag-and-drop action to the callback and returns the effect it chose, or none without a
// callback. Feedback is taken down after the callback on leave and on drop, because both end the
// drag over this tree.
uint32_t UI_MultiColumnTree::HandleDrop(int32_t action, Point local, const datatransfer::OS_ReceiveData& data,
                                        uint32_t allowedEffects)
{
    const auto keep = qelui::ui::KeepAlive(this);
    uint32_t effect = datatransfer::kDropEffectNone;
    if (mDropCallback)
        effect = mDropCallback(action, local, data, allowedEffects);
    if (action == datatransfer::kDropLeave || action == datatransfer::kDrop)
        ShowDragFeedback(nullptr, false);
    return effect;
}

// Paints in layers: rows and their cells clipped to the viewport, then the scroll bar, then the
// header. PushState and PopState must stay paired, since the bar and the header lie outside the
// clip.
void UI_MultiColumnTree::UI_Draw(paintrig::Paintrig& draw)
{
    auto* s = draw.GetSurface();
    if (s == nullptr) {
        UI_ControlView::UI_Draw(draw);
        return;
    }
    const Rect b = UI_GetLocalRectF(false);
    const Rect view = GetViewportRect();
    const paintrig::Color line{0.5f, 0.5f, 0.5f, 1};
    s->PushState();
    UI_ClipToRect(draw, view);
    s->PaintRect(qelui::ui::GetColor(qelui::ui::kColorListBackground), view);
    for (auto& r : mVisible) {
        const int32_t index = GetRowIndex(r.get());
        const float top = RowTop(index);
        // Stripes follow the row's index in the whole tree, so they move with the rows while
        // scrolling. Selection takes precedence over the stripe.
        const int32_t colour = r->mSelected     ? qelui::ui::kColorListSelection
                               : index % 2 == 1 ? qelui::ui::kColorListAlternateRow
                                                : qelui::ui::kColorListBackground;
        s->PaintRect(qelui::ui::GetColor(colour), Rect{0, top, view.width, mRowHeight});
        if (mGridLines & kTreeHorizontalGridLines)
            s->PaintRect(line, Rect{0, top + mRowHeight - 1, view.width, 1});
    }
    if ((mGridLines & kTreeVerticalGridLines) && mHeader)
        for (size_t c = 0; c + 1 < mHeader->CountColumns(); ++c)
            s->PaintRect(line,
                         Rect{mHeader->GetColumnLeft(c) + mHeader->GetColumnWidth(c) - 1, view.top, 1, view.height});
    // The rows' controls stay inside the rows' area: a row scrolled half out
    // of view never covers the header, which is drawn after them.
    UI_ControlView::UI_Draw(draw);
    s->PopState();
    if (const Rect bar = GetScrollBarRect(); bar.width > 0) {
        // The scroll bar: its trough and the thumb that shows where the rows are.
        s->PaintRect(paintrig::Color{0.88f, 0.88f, 0.88f, 1}, bar);
        s->PaintRect(line, Rect{bar.left, bar.top, 1, bar.height});
        s->PaintRect(paintrig::Color{0.45f, 0.45f, 0.45f, 1}, GetScrollThumbRect());
    }
    if (mHeader) {
        // The header: a strip with each column's title and a separator.
        const float height = HeaderHeight();
        s->PaintRect(paintrig::Color{0.85f, 0.85f, 0.85f, 1}, Rect{0, 0, b.width, height});
        s->PaintRect(line, Rect{0, height - 1, b.width, 1});
        auto ink = paintrig::Make<paintrig::Brush>(paintrig::Color{0, 0, 0, 1});
        auto font = paintrig::Make<paintrig::Font>(qelui::ui::GetFontName(0), UI_GetFontSize());
        for (size_t c = 0; c < mHeader->CountColumns(); ++c) {
            const float left = mHeader->GetColumnLeft(c), width = mHeader->GetColumnWidth(c);
            // The title is inset by 4 on both sides, which is why 8 comes off the width; a column
            // narrower than that passes 0 instead of a negative width.
            s->DrawString(*ink, *font, mHeader->GetColumnTitle(c), Point{left + 4, 2}, kAlignLeft,
                          paintrig::kTruncateEnd, std::max(0.0f, width - 8));
            s->PaintRect(line, Rect{left + width - 1, 2, 1, height - 4});
        }
    }
}

} // namespace qelui::controls

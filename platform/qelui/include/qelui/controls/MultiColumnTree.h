// The multi-column tree: a header row of columns over rows (top-level or
// children of rows) whose cells are nodes holding the caller's controls.
// The tree keeps a scroll position and a viewport; rows entering or leaving
// the viewport are reported, and a row that leaves loses its cells' controls.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "qelcore/RefCountedObject.h"
#include "qelcore/String.h"
#include "qelui/controls/Controls.h"
#include "qelui/datatransfer/DataTransfer.h"

namespace qelui::controls {

class UI_MultiColumnTree;
class UI_MultiColumnTreeRow;
using UI_MultiColumnTreeRowPtr = zereviz::utility::RefPtr<UI_MultiColumnTreeRow>;
using UI_MultiColumnTreeRowList = std::vector<UI_MultiColumnTreeRowPtr>;

// Init flags of the tree.
inline constexpr uint32_t kTreeDefault = 0;
// Grid-line flags: horizontal lines between rows, vertical between columns.
inline constexpr uint32_t kTreeHorizontalGridLines = 0x1;
inline constexpr uint32_t kTreeVerticalGridLines = 0x2;
// Column flags: none are needed headless.
inline constexpr uint32_t kColumnDefault = 0;
// The header row's height when it is shown.
inline constexpr float kTreeHeaderHeight = 20;
inline constexpr float kTreeScrollBarSize = 15;
// Pixels the pointer moves with the button down before rows are dragged.
inline constexpr float kTreeDragThreshold = 4;

class UI_MultiColumnTreeHeaderRow : public zereviz::utility::RefCountedObject {
public:
    UI_MultiColumnTreeHeaderRow() = default;

    // Appends a column and answers its identifier (unique within the row).
    int32_t AppendColumn(const zereviz::UTF16String& title, float width, uint32_t flags = kColumnDefault);
    // Inserts a column at the index under the given identifier (a new one
    // when negative); answers the identifier, -1 for a taken identifier.
    int32_t InsertColumn(size_t index, int32_t identifier, const zereviz::UTF16String& title, float width,
                         uint32_t flags = kColumnDefault);
    bool RemoveColumn(size_t index);
    size_t CountColumns() const { return mColumns.size(); }
    // The identifier of the column at the index, -1 out of range.
    int32_t GetColumnAt(size_t index) const;
    // The position of the column with the identifier, -1 when none has it.
    int32_t GetIndexOfColumn(int32_t identifier) const;

    void SetColumnTitle(size_t index, const zereviz::UTF16String& title);
    zereviz::UTF16String GetColumnTitle(size_t index) const;
    // Widths never go below the column's minimum width.
    void SetColumnWidth(size_t index, float width);
    float GetColumnWidth(size_t index) const;
    void SetColumnMinWidth(size_t index, float width);
    float GetColumnMinWidth(size_t index) const;
    // The left edge of the column at the index (the widths before it).
    float GetColumnLeft(size_t index) const;

    // Called after a column's width changed (the tree places its rows'
    // cells again).
    void SetWidthsChanged(std::function<void()> changed) { mWidthsChanged = std::move(changed); }

    void SetShowSortIndicator(bool show) { mSortIndicator = show; }
    bool GetShowSortIndicator() const { return mSortIndicator; }
    float GetDesiredHeight() const { return kTreeHeaderHeight; }

private:
    struct Column {
        int32_t identifier;
        zereviz::UTF16String title;
        float width, minWidth;
        uint32_t flags;
    };
    std::vector<Column> mColumns;
    std::function<void()> mWidthsChanged;
    int32_t mNextIdentifier = 0;
    bool mSortIndicator = true;
};

class UI_MultiColumnTreeRow : public zereviz::utility::RefCountedObject {
public:
    UI_MultiColumnTreeRow() = default;
    ~UI_MultiColumnTreeRow() override;

    UI_MultiColumnTree* GetTree() const { return mTree; }
    UI_MultiColumnTreeRow* GetParentRow() const { return mParent; }
    size_t CountChildRows() const { return mChildren.size(); }
    UI_MultiColumnTreeRow* GetChildRow(size_t index) const
    {
        return index < mChildren.size() ? mChildren[index].get() : nullptr;
    }

    // The node holding the controls of cell `column` (a column index).
    // Made on demand; emptied when the row leaves the visible area.
    qelui::ui::UI_Node* GetCellView(size_t column);
    // The cell's rectangle in the tree's coordinates.
    Rect GetCellRect(size_t column) const;
    // In the tree's visible area.
    bool IsVisible() const { return mVisible; }
    bool IsSelected() const { return mSelected; }
    void SetSelectable(bool selectable) { mSelectable = selectable; }
    bool IsSelectable() const { return mSelectable; }

private:
    friend class UI_MultiColumnTree;
    void DropCells();

    UI_MultiColumnTree* mTree = nullptr;
    UI_MultiColumnTreeRow* mParent = nullptr;
    UI_MultiColumnTreeRowList mChildren;
    std::vector<qelui::ui::NodeRef<qelui::ui::UI_SubView>> mCells;
    bool mVisible = false;
    bool mSelected = false;
    bool mSelectable = true;
    // Its place in the tree's display order while that order is current.
    mutable int32_t mOrderIndex = -1;
};

class UI_MultiColumnTree : public UI_ControlView, public datatransfer::DropTarget {
public:
    using RowCallback = std::function<void(UI_MultiColumnTreeRowPtr)>;
    using SelectionCallback = std::function<void(const UI_MultiColumnTreeRowList&)>;
    using DragCallback = std::function<void(const UI_MultiColumnTreeRowList&, const MouseEvent&)>;
    using ContextMenuCallback = std::function<void(UI_MultiColumnTreeRowPtr, Point)>;
    // (action, point in the tree, data, allowed effects) -> the effect.
    using DropSupportCallback = std::function<uint32_t(int32_t, Point, const datatransfer::OS_ReceiveData&, uint32_t)>;

    explicit UI_MultiColumnTree(size_t columnCount = 1, float rowHeight = 21, std::string identifier = {});
    ~UI_MultiColumnTree() override;
    const char* UI_GetClassName() const override { return "UI_MultiColumnTree"; }
    void Init(uint32_t flags = kTreeDefault) { mInitFlags = flags; }
    uint32_t GetInitFlags() const { return mInitFlags; }

    // The header row (shown above the rows when set); columns come from it,
    // else from the column count given at construction.
    void SetHeaderRow(zereviz::utility::RefPtr<UI_MultiColumnTreeHeaderRow> header);
    UI_MultiColumnTreeHeaderRow* GetHeaderRow() const { return mHeader.get(); }
    size_t CountColumns() const;
    float GetRowHeight() const { return mRowHeight; }

    // Rows. `parent` null: a top-level row; `after` null: first among its
    // siblings. Answers false for a row already in a tree or a bad place.
    bool InsertRow(const UI_MultiColumnTreeRowPtr& row, UI_MultiColumnTreeRow* parent, UI_MultiColumnTreeRow* after,
                   bool select = false, bool notify = false);
    void AppendRow(const UI_MultiColumnTreeRowPtr& row, UI_MultiColumnTreeRow* parent = nullptr);
    void AppendEmptyRows(size_t count, UI_MultiColumnTreeRow* parent = nullptr);
    bool RemoveRow(UI_MultiColumnTreeRow* row);
    void RemoveAllRows();
    // Top-level rows only, or every row in the tree (`deep`).
    size_t CountRows(bool deep = false) const;
    UI_MultiColumnTreeRowPtr GetRow(size_t index) const;
    // The row's position among every row in display order, -1 when absent.
    int32_t GetRowIndex(const UI_MultiColumnTreeRow* row) const;

    // Selection. `extend` keeps the other selected rows; `notify` sends the
    // selection callback as a user change would.
    void SelectRow(UI_MultiColumnTreeRow* row, bool select, bool extend = false, bool notify = false);
    void SelectAllRows(bool select = true, bool notify = false);
    UI_MultiColumnTreeRowList GetSelectedRows() const;

    // Settings.
    void SetMultipleSelection(bool on) { mMultiple = on; }
    void SetUserSelectable(bool on) { mUserSelectable = on; }
    void SetAllowEmptySelection(bool on) { mAllowEmpty = on; }
    void SetClickOnEmptyDeselects(bool on) { mClickEmptyDeselects = on; }
    // Home and End select the first and last row (Up and Down always move).
    void SetNonArrowKeysSelect(bool on) { mNonArrowKeysSelect = on; }
    void SetChildRowsAllowed(bool on) { mChildRows = on; }
    void SetFocusIndicated(bool on) { mFocusIndicated = on; }
    bool GetFocusIndicated() const { return mFocusIndicated; }
    void SetGridLines(uint32_t flags)
    {
        mGridLines = flags;
        UI_Invalidate();
    }
    uint32_t GetGridLines() const { return mGridLines; }
    float GetScrollBarSize() const { return kTreeScrollBarSize; }

    // Scrolling: the offset of the viewport's top from the first row's top.
    void SetScrollPosition(float y);
    float GetScrollPosition() const { return mScroll; }
    void ScrollBy(float dy) { SetScrollPosition(mScroll + dy); }
    void ScrollRowIntoView(UI_MultiColumnTreeRow* row);
    // The rows' area below the header (less the scroll bar when the rows
    // overflow it).
    Rect GetViewportRect() const;
    // The vertical scroll bar right of the rows and its thumb; empty while
    // every row fits. A press on the thumb drags it, beside it pages; a drag
    // from a column's right edge in the header sets that column's width.
    Rect GetScrollBarRect() const;
    Rect GetScrollThumbRect() const;

    // Drag feedback: the row a drop would land on (null: none).
    void ShowDragFeedback(UI_MultiColumnTreeRow* row, bool show);
    bool IsDragFeedbackShown() const { return mFeedbackShown; }
    UI_MultiColumnTreeRow* GetDragFeedbackRow() const { return mFeedbackRow; }

    void SetRowVisibilityChangedCallback(RowCallback cb) { mVisibilityCallback = std::move(cb); }
    void SetRowsSelectionChangedCallback(SelectionCallback cb) { mSelectionCallback = std::move(cb); }
    void SetRowsDraggedCallback(DragCallback cb) { mDragCallback = std::move(cb); }
    void SetRowContextMenuCallback(ContextMenuCallback cb) { mContextCallback = std::move(cb); }
    // Without one the tree takes no drops. Leave and drop hide the feedback.
    void SetDropSupportCallback(DropSupportCallback cb) { mDropCallback = std::move(cb); }
    uint32_t HandleDrop(int32_t action, Point local, const datatransfer::OS_ReceiveData& data,
                        uint32_t allowedEffects) override;

    // The row under a point in the tree's coordinates, null over none.
    UI_MultiColumnTreeRow* GetRowAt(Point local) const;

    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const MouseEvent& event) override;
    bool UI_DoKeyboardEvent(const KeyboardEvent& event) override;
    void UI_SizeChanged(const Rect& bounds) override;
    void UI_Draw(paintrig::Paintrig& draw) override;

private:
    friend class UI_MultiColumnTreeRow;
    void Flatten(std::vector<UI_MultiColumnTreeRow*>& out) const;
    // Every row in display order, kept until rows come or go (positions
    // are asked for each cell of each shown row on every change).
    const std::vector<UI_MultiColumnTreeRow*>& Order() const;
    void OrderChanged() { mOrderValid = false; }
    void Attach(UI_MultiColumnTreeRow& row);
    void Detach(UI_MultiColumnTreeRow& row, bool& selectionDropped);
    void UpdateVisibility();
    void PlaceCells();
    float RowTop(int32_t index) const;
    float HeaderHeight() const { return mHeader ? mHeader->GetDesiredHeight() : 0; }
    float ContentHeight() const;
    void NotifySelection();
    void UserSelect(UI_MultiColumnTreeRow* row, uint32_t modifiers);
    bool SetSelected(UI_MultiColumnTreeRow& row, bool on);

    size_t mColumnCount;
    float mRowHeight;
    uint32_t mInitFlags = kTreeDefault;
    zereviz::utility::RefPtr<UI_MultiColumnTreeHeaderRow> mHeader;
    UI_MultiColumnTreeRowList mRows;
    UI_MultiColumnTreeRowList mVisible;
    mutable std::vector<UI_MultiColumnTreeRow*> mOrder;
    mutable bool mOrderValid = false;
    UI_MultiColumnTreeRow* mAnchor = nullptr;
    UI_MultiColumnTreeRow* mFeedbackRow = nullptr;
    bool mFeedbackShown = false;
    float mScroll = 0;
    bool mMultiple = false;
    bool mUserSelectable = true;
    bool mAllowEmpty = true;
    bool mClickEmptyDeselects = true;
    bool mNonArrowKeysSelect = false;
    bool mChildRows = true;
    bool mFocusIndicated = false;
    uint32_t mGridLines = 0;
    bool mUpdating = false;
    RowCallback mVisibilityCallback;
    SelectionCallback mSelectionCallback;
    DragCallback mDragCallback;
    ContextMenuCallback mContextCallback;
    DropSupportCallback mDropCallback;
    // A press that may become a drag of the selected rows.
    UI_MultiColumnTreeRow* mPressRow = nullptr;
    Point mPressPoint;
    bool mDeferredSelect = false, mDragStarted = false;
    // A column's width being dragged (its width at the press), or the
    // thumb being dragged (the pointer's offset into it).
    int32_t ColumnEdgeAt(Point local) const;
    int32_t mResizeColumn = -1;
    float mResizeWidth = 0;
    float mThumbGrab = -1;
};

} // namespace qelui::controls

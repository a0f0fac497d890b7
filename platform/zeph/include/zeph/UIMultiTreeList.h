// The multi-tree list: a list node whose first child is a scroll view; the
// scroll view's content holds the list view (the rows, over the toolkit's
// multi-column tree) and whatever a caller places over the rows. Content
// coordinates start at the first row's top; rows are kRowHeight apart.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "qelui/controls/Views.h"
#include "qelui/ui/Layout.h"
#include "zeph/hierarchyview/TreeControlBase.h"
#include "zeph/messaging/Listener.h"

namespace zeph {

class UIMultiTreeList;
class UIMultiTreeListController;

// One entry (row) of a list view. The view's root entry holds the top-level
// rows.
class UIMultiTreeListNode : public qelui::controls::UI_MultiColumnTreeRow {
public:
    // `parentEntry` null: a top-level row. `isContainer` is kept for the
    // callers.
    UIMultiTreeListNode(UIMultiTreeListView* view, uint32_t nodeID, bool isContainer, UIMultiTreeListNode* parentEntry);
    ~UIMultiTreeListNode() override;

    // The text of a column (by identifier) into `text`; the default leaves
    // it unchanged.
    virtual void GetColumnText(int32_t columnID, zereviz::UTF16String& text) const;

    uint32_t GetNodeID() const { return mNodeID; }
    bool IsContainer() const { return mIsContainer; }
    UIMultiTreeListView* GetListView() const { return mView; }
    // The entry it goes under (the root entry for a top-level row).
    UIMultiTreeListNode* GetParentEntry() const;
    size_t CountChildEntries() const;
    UIMultiTreeListNode* GetChildEntry(size_t index) const;
    // The position among its parent entry's children, -1 when not in a list.
    int32_t GetIndexInParent() const;

private:
    friend class UIMultiTreeListView;
    UIMultiTreeListView* mView;
    uint32_t mNodeID;
    bool mIsContainer;
    UIMultiTreeListNode* mParentEntry;
    bool mIsRoot = false;
};

// Answers whether the first row sorts before the second.
using CompareFxn = std::function<bool(const UIMultiTreeListNode&, const UIMultiTreeListNode&)>;

class UIMultiTreeListView : public hierarchyview::TreeControlBase,
                            public messaging::Broadcaster<hierarchyview::ColumnStateChangeMessage> {
public:
    static constexpr float kRowHeight = 19;

    explicit UIMultiTreeListView(std::string identifier = {});
    ~UIMultiTreeListView() override;
    const char* UI_GetClassName() const override { return "UIMultiTreeListView"; }

    // Columns. `minWidth` is the narrowest the column gets. A taken
    // identifier answers false.
    bool AddColumn(int32_t columnID, float width, const zereviz::UTF16String& header, CompareFxn compare = {},
                   float minWidth = 0);
    bool RemoveColumn(int32_t columnID);
    size_t CountListColumns() const { return mColumns.size(); }
    int32_t GetColumnID(size_t index) const;
    // The column's position, -1 when none has the identifier.
    int32_t GetColumnIndex(int32_t columnID) const;
    // Column-state calls: each tells the listeners.
    void SetColumnWidth(int32_t columnID, float width);
    float GetColumnWidth(int32_t columnID) const;
    // Sorts the top-level rows, stably, by the column's comparison or the
    // default one (none: the order stays).
    void SetSortColumn(int32_t columnID);
    int32_t GetSortColumn() const { return mSortColumn; }
    // 0 ascending, 1 descending.
    void SetSortDirection(int32_t direction);
    int32_t GetSortDirection() const { return mSortDirection; }
    // Fits the rows to the list and tells the listeners (kind 4).
    void UpdateLayout();
    void SetDefaultCompareFxn(CompareFxn compare) { mDefaultCompare = std::move(compare); }

    // Rows. InsertItem appends the row at the end of its parent entry's
    // children; false for a row of another view or already in one.
    bool InsertItem(const UIMultiTreeListNodePtr& node);
    bool RemoveItem(UIMultiTreeListNode* node);
    void RemoveItems();
    UIMultiTreeListNode* GetRootEntry() const { return mRoot.get(); }
    // The text the row gives for the column at the index.
    zereviz::UTF16String GetItemText(const UIMultiTreeListNode& node, size_t columnIndex) const;

    // Geometry in the content view's coordinates.
    UIMultiTreeListNode* GetItemAt(qelui::ui::Point contentPoint) const;
    qelui::ui::Rect GetItemRect(const UIMultiTreeListNode& node) const;
    qelui::ui::Point ContentToLocal(qelui::ui::Point contentPoint) const;

    // Not owned; null for none. The controller hears clicks, double-clicks,
    // keys and the user's selection changes.
    void SetController(UIMultiTreeListController* controller) { mController = controller; }
    UIMultiTreeListController* GetController() const { return mController; }
    UIMultiTreeList* GetList() const { return mList; }

    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    bool UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event) override;

private:
    friend class UIMultiTreeList;
    void Broadcast(int32_t kind, int32_t columnID);
    void Sort();
    void RowsChanged();

    struct Column {
        int32_t id;
        CompareFxn compare;
    };
    std::vector<Column> mColumns;
    CompareFxn mDefaultCompare;
    int32_t mSortColumn = -1;
    int32_t mSortDirection = 0;
    UIMultiTreeListNodePtr mRoot;
    UIMultiTreeListController* mController = nullptr;
    UIMultiTreeList* mList = nullptr;
    bool mSorting = false;
};

// The controller a caller installs on a list view. It has no virtual
// destructor: the list never deletes it.
class UIMultiTreeListController {
public:
    // A primary-button press on a row, before the selection follows it.
    virtual void OnItemClicked(UIMultiTreeListView* view, UIMultiTreeListNode* node) = 0;
    // The user changed the selection (or a removal dropped a selected row).
    virtual void OnSelectionChanged(UIMultiTreeListView* view, const UIMultiTreeListEntries& selected);
    // A double-click at a point of the content view, on a row or none;
    // true when handled. The base handles nothing.
    virtual bool OnDoubleClick(uint32_t modifiers, qelui::ui::Point point, UIMultiTreeListNode* node);
    // Keys reach the controller before the list's own handling.
    virtual bool OnKeyEvent(const qelui::ui::KeyboardEvent& event);

protected:
    UIMultiTreeListController() = default;
    ~UIMultiTreeListController() = default;
};

class UIMultiTreeList : public qelui::ui::UI_SubView {
public:
    explicit UIMultiTreeList(std::string identifier = {});
    ~UIMultiTreeList() override;
    const char* UI_GetClassName() const override { return "UIMultiTreeList"; }

    UIMultiTreeListView* GetView() const { return mView.get(); }
    hierarchyview::TreeControlBase* GetTreeControl() const { return mView.get(); }
    qelui::controls::UI_ScrollView* GetScrollView() const { return mScroll.get(); }
    qelui::ui::UI_TransformSubView* GetContentView() const;

    // The archive's settings.
    void SetShowHeader(bool show);
    bool GetShowHeader() const { return mShowHeader; }
    void SetHeaderHeight(float height);
    float GetHeaderHeight() const { return mHeaderHeight; }
    void SetFullRowSelection(bool on) { mFullRow = on; }
    bool GetFullRowSelection() const { return mFullRow; }
    void SetShowIcons(bool show) { mShowIcons = show; }
    bool GetShowIcons() const { return mShowIcons; }

    // Scrolls the content so that the row shows.
    void ScrollEntryIntoView(const UIMultiTreeListNode& node);

    void UI_SizeChanged(const qelui::ui::Rect& bounds) override;
    void UI_Draw(qelui::paintrig::Paintrig& draw) override;

private:
    friend class UIMultiTreeListView;
    void Layout();

    qelui::ui::NodeRef<qelui::controls::UI_ScrollView> mScroll;
    qelui::ui::NodeRef<UIMultiTreeListView> mView;
    bool mShowHeader = true;
    float mHeaderHeight = qelui::controls::kTreeHeaderHeight;
    bool mFullRow = false;
    bool mShowIcons = true;
};

// The layout factory's part for this library: "UIMultiTreeList" elements
// (with `showHeader`, `headerHeight`, `fullRowSelect` and `showIcons`);
// null for any other class.
qelui::ui::UI_NodeRef CreateLayoutNode(const std::string& className, const qelui::ui::LayoutElement& element);

} // namespace zeph

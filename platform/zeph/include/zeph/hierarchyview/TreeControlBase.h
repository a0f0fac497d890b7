// The tree control part of the multi-tree list: the selection of entries,
// over the toolkit's multi-column tree, and the column-state message.
#pragma once

#include <cstdint>
#include <vector>

#include "qelcore/RefCountedObject.h"
#include "qelui/controls/MultiColumnTree.h"

namespace zeph {
class UIMultiTreeListNode;
class UIMultiTreeListView;
using UIMultiTreeListNodePtr = zereviz::utility::RefPtr<UIMultiTreeListNode>;
using UIMultiTreeListEntries = std::vector<UIMultiTreeListNodePtr>;
} // namespace zeph

namespace zeph::hierarchyview {

// Kinds of column-state change.
inline constexpr int32_t kColumnAdded = 1;
inline constexpr int32_t kColumnRemoved = 2;
inline constexpr int32_t kColumnSortChanged = 3;
// Column widths or the list's layout changed: whatever sits over the rows
// is to be placed again.
inline constexpr int32_t kColumnLayoutChanged = 4;

struct ColumnStateChangeMessage {
    UIMultiTreeListView* view = nullptr;
    int32_t kind = 0;
    // The column concerned; -1 for every column.
    int32_t columnID = -1;
};

class TreeControlBase : public qelui::controls::UI_MultiColumnTree {
public:
    explicit TreeControlBase(float rowHeight, std::string identifier = {});
    const char* UI_GetClassName() const override { return "TreeControlBase"; }

    // Multiple selection is the default.
    void SetIsSingleSelect(bool single)
    {
        SetMultipleSelection(!single);
        mSingle = single;
    }
    bool GetIsSingleSelect() const { return mSingle; }
    // Selects the entry (alone, or beside the others with `extend` in a
    // multiple-selection list). A program's change: no selection call.
    void SelectEntry(UIMultiTreeListNode* entry, bool extend);
    // Selects the entry after the last selected one alone; the first entry
    // when none is selected; nothing changes at the last entry.
    void SelectNext();
    void DeselectAll();
    // In display order.
    UIMultiTreeListEntries GetSelectedEntries() const;

private:
    bool mSingle = false;
};

} // namespace zeph::hierarchyview

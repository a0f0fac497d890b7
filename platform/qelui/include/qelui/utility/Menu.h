// Native menus: items with a command, a check mark and an enabled state,
// separators and sub-menus. Headless, running one answers the test
// driver's queued choice, else 0, and is logged.
#pragma once

#include <cstdint>
#include <vector>

#include "qelcore/RefCountedObject.h"
#include "qelcore/String.h"
#include "qelui/ui/Node.h"

namespace qelui::utility {

class OS_Menu;
using OS_MenuRef = zereviz::utility::RefPtr<OS_Menu>;

struct OS_MenuItem {
    zereviz::UTF16String text;
    int32_t command = 0;
    bool checked = false;
    bool enabled = true;
    bool separator = false;
    OS_MenuRef subMenu;
};

class OS_Menu : public zereviz::utility::RefCountedObject {
public:
    OS_Menu() = default;
    void AppendItem(const zereviz::UTF16String& text, int32_t command, bool checked = false, bool enabled = true);
    void AppendSeparator();
    void AppendSubMenu(const zereviz::UTF16String& text, OS_MenuRef subMenu);
    // At `position` (clamped to the end).
    void InsertItem(size_t position, OS_MenuItem item);
    void RemoveItem(size_t position);
    size_t CountItems() const { return mItems.size(); }
    const OS_MenuItem* GetItem(size_t position) const { return position < mItems.size() ? &mItems[position] : nullptr; }
    // By command, in this menu and its sub-menus; false when none has it.
    bool SetItemChecked(int32_t command, bool checked);
    bool SetItemEnabled(int32_t command, bool enabled);
    const OS_MenuItem* FindCommand(int32_t command) const;
    const std::vector<OS_MenuItem>& GetItems() const { return mItems; }

private:
    std::vector<OS_MenuItem> mItems;
};

OS_MenuRef CreateOSMenu();

} // namespace qelui::utility

namespace qelui::ui {

// Pop-up flag: the menu opens with its selected item over the rectangle.
inline constexpr int32_t kPopupMenuDefault = 0;
inline constexpr int32_t kPopupMenuAlignSelected = 1;

// Shows the menu at a point of the node; the chosen command, 0 for none.
int32_t UI_DoContextMenu(const qelui::utility::OS_MenuRef& menu, UI_Node* node, Point point);
// Shows the menu under a rectangle of the node.
int32_t UI_DoPopupMenu(const qelui::utility::OS_MenuRef& menu, UI_Node* node, const Rect& rect, int32_t flag);

} // namespace qelui::ui

/*
 * Builds menus as trees of items and runs them to get the chosen command. Both entry points go
 * through Run, which takes a queued answer from the UI driver first, then asks the view hooks, and
 * logs the menu with its result either way. An answer counts only if Choosable finds it in the
 * menu; 0 means that nothing was chosen.
 */
#include "qelui/utility/Menu.h"

#include <algorithm>

#include "qelui/testing/UIDriver.h"
#include "qelui/ui/ViewHooks.h"

namespace qelui::utility {

void OS_Menu::AppendItem(const zereviz::UTF16String& text, int32_t command, bool checked, bool enabled)
{
    InsertItem(mItems.size(), OS_MenuItem{text, command, checked, enabled, false, {}});
}

// Separators carry command 0 and are disabled, so they list as disabled in the log.
void OS_Menu::AppendSeparator() { InsertItem(mItems.size(), OS_MenuItem{{}, 0, false, false, true, {}}); }

void OS_Menu::AppendSubMenu(const zereviz::UTF16String& text, OS_MenuRef subMenu)
{
    InsertItem(mItems.size(), OS_MenuItem{text, 0, false, true, false, std::move(subMenu)});
}

void OS_Menu::InsertItem(size_t position, OS_MenuItem item)
{
    // A position past the end appends: 9 in a menu of three items becomes 3.
    position = std::min(position, mItems.size());
    mItems.insert(mItems.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
}

void OS_Menu::RemoveItem(size_t position)
{
    if (position < mItems.size())
        mItems.erase(mItems.begin() + static_cast<std::ptrdiff_t>(position));
}

// Searches depth first in item order, so the first of several items with the same command wins.
// Disabled items are found too, but an item that opens a sub-menu is not matched by its own
// command. The pointer holds only until the items change.
const OS_MenuItem* OS_Menu::FindCommand(int32_t command) const
{
    for (const auto& item : mItems) {
        if (!item.separator && !item.subMenu && item.command == command)
            return &item;
        if (item.subMenu)
            if (const OS_MenuItem* found = item.subMenu->FindCommand(command))
                return found;
    }
    return nullptr;
}

bool OS_Menu::SetItemChecked(int32_t command, bool checked)
{
    // The search reaches into sub-menus, so the item changed may belong to one of them. The cast
    // only removes the const that FindCommand adds.
    auto* item = const_cast<OS_MenuItem*>(FindCommand(command));
    if (item != nullptr)
        item->checked = checked;
    return item != nullptr;
}

bool OS_Menu::SetItemEnabled(int32_t command, bool enabled)
{
    auto* item = const_cast<OS_MenuItem*>(FindCommand(command));
    if (item != nullptr)
        item->enabled = enabled;
    return item != nullptr;
}

OS_MenuRef CreateOSMenu() { return OS_MenuRef(new OS_Menu()); }

} // namespace qelui::utility

namespace qelui::ui {

namespace {

using qelui::testing::LogEntry;
using qelui::testing::UIDriver;

// Lists the items (sub-menus after their item, indented by "  ") for the log.
void ListItems(const qelui::utility::OS_Menu& menu, const zereviz::UTF16String& indent, LogEntry& entry)
{
    // The three lists grow together, one entry per item, so an index means the same item in each.
    // An item "File" with "Open" beneath it lists as "File" and then "  Open".
    for (const auto& item : menu.GetItems()) {
        entry.texts.push_back(indent + (item.separator ? zereviz::UTF16String(u"-") : item.text));
        entry.itemCommands.push_back(item.command);
        // Both flags can be set at once, for an item that is checked and disabled.
        entry.itemStates.push_back((item.checked ? qelui::testing::kMenuItemChecked : 0) |
                                   (item.enabled ? 0 : qelui::testing::kMenuItemDisabled));
        if (item.subMenu)
            ListItems(*item.subMenu, indent + u"  ", entry);
    }
}

// Whether the command can be chosen: an enabled item that is no separator.
const qelui::utility::OS_MenuItem* Choosable(const qelui::utility::OS_Menu& menu, int32_t command,
                                             const zereviz::UTF16String* text)
{
    for (const auto& item : menu.GetItems()) {
        if (item.separator)
            continue;
        if (item.subMenu) {
            // A disabled sub-menu hides everything beneath it, even items that are enabled
            // themselves.
            if (!item.enabled)
                continue;
            if (const auto* found = Choosable(*item.subMenu, command, text))
                return found;
            continue;
        }
        // When a text is given it decides alone and the command is ignored; it must match exactly.
        if (item.enabled && (text != nullptr ? item.text == *text : item.command == command))
            return &item;
    }
    return nullptr;
}

// Returns the chosen command or 0, and writes one log entry whichever way the answer came about. A
// null menu is logged with no items and gives 0.
int32_t Run(const qelui::utility::OS_MenuRef& menu, UI_Node* node, Rect at, int32_t flag, bool popup)
{
    LogEntry entry;
    entry.kind = LogEntry::Kind::Menu;
    entry.identifier = node != nullptr ? node->UI_GetIdentifier() : std::string();
    entry.parent = node;
    entry.flags = static_cast<uint32_t>(flag);
    entry.icon = popup ? 1 : 0;
    // Only the corner moves from the node's coordinates to global ones; the other two values stay
    // as passed. Without a node the rectangle is taken as global already.
    if (node != nullptr) {
        const Point g = node->UI_LocalToGlobalF({at.left, at.top});
        at.left = g.x;
        at.top = g.y;
    }
    entry.menuRect = at;
    if (menu)
        ListItems(*menu, {}, entry);
    int32_t answer = 0;
    qelui::testing::MenuAnswer queued;
    // A queued answer is used up even if the menu is null or does not offer it, and the view is
    // then not asked.
    if (UIDriver::Hooks::TakeMenuAnswer(queued)) {
        entry.fromQueue = true;
        if (menu) {
            const auto* item =
                queued.byText ? Choosable(*menu, 0, &queued.text) : Choosable(*menu, queued.command, nullptr);
            // An item whose own command is 0 cannot be told apart from no choice.
            answer = item != nullptr ? item->command : 0;
        }
    } else if (auto* view = qelui::ui::GetViewHooks();
               view != nullptr && menu && view->Menu(*menu, node, at, popup, answer)) {
        // Only a command the menu offers, enabled, counts as chosen.
        const auto* item = answer != 0 ? Choosable(*menu, answer, nullptr) : nullptr;
        answer = item != nullptr ? item->command : 0;
    } else {
        // Marks a menu that neither the queue nor a view answered.
        entry.unscripted = true;
    }
    entry.answer = answer;
    UIDriver::Hooks::Log(std::move(entry));
    return answer;
}

} // namespace

int32_t UI_DoContextMenu(const qelui::utility::OS_MenuRef& menu, UI_Node* node, Point point)
{
    // A context menu has only a point, so the rectangle is empty and the flags are 0.
    return Run(menu, node, Rect{point.x, point.y, 0, 0}, 0, false);
}

int32_t UI_DoPopupMenu(const qelui::utility::OS_MenuRef& menu, UI_Node* node, const Rect& rect, int32_t flag)
{
    return Run(menu, node, rect, flag, true);
}

} // namespace qelui::ui

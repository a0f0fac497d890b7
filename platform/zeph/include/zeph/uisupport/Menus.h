// Menu helpers over the toolkit's menus, as the callers use them.
#pragma once

#include <cstdint>

#include "qelcore/String.h"
#include "qelui/utility/Menu.h"

namespace zeph::uisupport {

// The sub-menu of the item at the position, or an empty reference.
qelui::utility::OS_MenuRef GetSubMenu(const qelui::utility::OS_MenuRef& menu, int32_t position);
// The position of the menu's own item with the command, -1 when none has it.
int32_t GetItemPosition(const qelui::utility::OS_MenuRef& menu, int32_t command);
// Removes the item at the position; false when there is none.
bool RemoveItem(const qelui::utility::OS_MenuRef& menu, int32_t position);
// Inserts an enabled item at the position (at the end past it); false for
// a negative position or no menu.
bool InsertItem(const qelui::utility::OS_MenuRef& menu, int32_t position, const zereviz::UTF16String& text,
                int32_t command);

} // namespace zeph::uisupport

// The test driver's actions for the UI framework: deeds posted, undone and
// redone, menu and key commands, and rows of a multi-tree list selected and
// double-clicked as the user would. After each action the UI loop runs
// until idle, as the toolkit's driver does.
#pragma once

#include <memory>

#include "qelui/testing/UIDriver.h"
#include "zeph/UIMultiTreeList.h"
#include "zeph/undo/Undo.h"

namespace zeph::testing {

class ZephDriver {
public:
    // Deeds: the caller has carried the deed out, as every creator does.
    static void PostDeed(undo::MultiUndoer& undoer, std::unique_ptr<undo::Deed> deed);
    static bool Undo(undo::MultiUndoer& undoer);
    static bool Redo(undo::MultiUndoer& undoer);

    // Chooses the command in the current application's main menu (throws
    // without an application); true when an attachment handled it.
    static bool ChooseMenuCommand(int32_t command);
    // Presses a key through the key command manager; true when a mapping
    // matched and its command ran.
    static bool PressKeyCommand(qelui::ui::KeyboardCode code, char16_t character = 0, uint32_t modifiers = 0);

    // Rows by display index: scrolled into view, then clicked (or
    // double-clicked) at `x` within the row. An index past the rows throws.
    static void ClickListRow(UIMultiTreeList& list, size_t index, uint32_t modifiers = 0, float x = 4);
    static void DoubleClickListRow(UIMultiTreeList& list, size_t index, uint32_t modifiers = 0, float x = 4);
};

} // namespace zeph::testing

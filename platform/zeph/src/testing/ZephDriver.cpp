/*
 * Drives deeds, commands and list rows through the same entry points the running program uses,
 * then lets the UI settle before a test looks at the outcome. Deeds go to the undoer, menu choices
 * to the current application and keys to the key command manager. List clicks first turn a display
 * index into a point within a visible row, then go through the toolkit's driver as mouse input.
 */
#include "zeph/testing/ZephDriver.h"

#include <stdexcept>

#include "zeph/app/App.h"
#include "zeph/uisupport/KeyCommands.h"

namespace zeph::testing {

using qelui::testing::UIDriver;

void ZephDriver::PostDeed(undo::MultiUndoer& undoer, std::unique_ptr<undo::Deed> deed)
{
    undoer.PostDeed(std::move(deed));
    UIDriver::Settle();
}

bool ZephDriver::Undo(undo::MultiUndoer& undoer)
{
    // The answer is taken before settling, so it tells what the undoer did, not what the UI loop
    // did afterwards.
    const bool done = undoer.Undo();
    UIDriver::Settle();
    return done;
}

bool ZephDriver::Redo(undo::MultiUndoer& undoer)
{
    const bool done = undoer.Redo();
    UIDriver::Settle();
    return done;
}

bool ZephDriver::ChooseMenuCommand(int32_t command)
{
    app::AppBase* app = app::App::GetApp();
    if (app == nullptr)
        throw std::runtime_error("no application to choose a menu command in");
    const bool handled = app->DoMenuCommand(command);
    UIDriver::Settle();
    return handled;
}

bool ZephDriver::PressKeyCommand(qelui::ui::KeyboardCode code, char16_t character, uint32_t modifiers)
{
    const bool handled = uisupport::KeyCommandManager::GetInstance().RouteKeyEvent(
        qelui::ui::KeyboardEvent{qelui::ui::kKeyDown, code, modifiers, character});
    UIDriver::Settle();
    return handled;
}

namespace {

// The point in the content view at `x` on the row's vertical middle, with
// the row scrolled into view.
std::pair<UIMultiTreeListView*, qelui::ui::Point> RowPoint(UIMultiTreeList& list, size_t index, float x)
{
    UIMultiTreeListView* view = list.GetView();
    if (index >= view->CountRows(true))
        throw std::runtime_error("the list has no row " + std::to_string(index));
    UIMultiTreeListNode* node = nullptr;
    std::function<void(UIMultiTreeListNode*)> walk = [&](UIMultiTreeListNode* entry) {
        for (size_t i = 0; i < entry->CountChildEntries() && node == nullptr; ++i) {
            UIMultiTreeListNode* child = entry->GetChildEntry(i);
            // The index counts nested rows too, so the walk compares each entry's display index
            // and goes down into its children until one matches.
            if (child != nullptr && view->GetRowIndex(child) == static_cast<int32_t>(index))
                node = child;
            else if (child != nullptr)
                walk(child);
        }
    };
    walk(view->GetRootEntry());
    if (node == nullptr)
        throw std::runtime_error("row " + std::to_string(index) + " is not a list entry");
    // Scrolling has to come before the click, which can only land on a row that is in view.
    list.ScrollEntryIntoView(*node);
    const qelui::ui::Rect r = view->GetItemRect(*node);
    // The rectangle is in content coordinates, but the driver clicks in the view's own. For row 2
    // the middle is 2.5 * kRowHeight, to which ContentToLocal adds the height of the hidden
    // header.
    return {view, view->ContentToLocal({r.left + x, r.top + r.height / 2})};
}

} // namespace

void ZephDriver::ClickListRow(UIMultiTreeList& list, size_t index, uint32_t modifiers, float x)
{
    auto [view, point] = RowPoint(list, index, x);
    UIDriver::ClickAt(*view, point, modifiers);
}

void ZephDriver::DoubleClickListRow(UIMultiTreeList& list, size_t index, uint32_t modifiers, float x)
{
    auto [view, point] = RowPoint(list, index, x);
    UIDriver::DoubleClickAt(*view, point, modifiers);
}

} // namespace zeph::testing

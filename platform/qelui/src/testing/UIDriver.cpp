/*
 * Plays the part of the user: it sends clicks, keys, wheel turns and drags to nodes, and hands
 * prepared answers to dialogs, menus and drag sessions. The mouse gestures aim at a point of a
 * node and go through its window in global coordinates or, mostly, straight to a node without a
 * window in local ones. They then settle, so the caller sees the result of the work they set off.
 * Answers wait in queues inside one process-wide State until the Hooks methods take them, so they
 * have to be queued before the action that needs them. Reset clears queues and log and installs a
 * virtual clock that AdvanceClock moves.
 */
#include "qelui/testing/UIDriver.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "qelui/ui/NodeManager.h"

namespace qelui::testing {

namespace {

// An empty view leaves the script open to a dialog of whatever identifier; a filled one reserves
// it for that identifier.
struct QueuedScript {
    ModalScript script;
    std::string view;
};
struct InputAnswer {
    bool confirmed;
    UTF16String text;
};
struct FileAnswer {
    int32_t response;
    std::vector<UTF16String> paths;
    int32_t filter;
};

// No lock guards these fields, so the driver and the code that takes its answers have to run on
// one thread.
struct State {
    std::deque<QueuedScript> scripts;
    std::deque<uint32_t> messageAnswers;
    std::deque<InputAnswer> inputAnswers;
    std::deque<FileAnswer> fileAnswers;
    std::deque<MenuAnswer> menuAnswers;
    std::deque<size_t> progressCancels;
    std::deque<datatransfer::DragSession> drags;
    std::vector<LogEntry> log;
    std::chrono::steady_clock::time_point virtualNow{};
    bool virtualClock = false;
};

// Created on first use and never deleted, so it stays valid even while static objects are being
// destroyed at exit.
State& S()
{
    static State* s = new State();
    return *s;
}

} // namespace

namespace {
// Numbers the rows depth first, a parent before its children, without asking whether a row is
// expanded. If the first top row has two children, they are 1 and 2 and the second top row is 3.
// The point returned is local to the tree.
qelui::ui::Point RowPoint(controls::UI_MultiColumnTree& tree, size_t index)
{
    std::vector<controls::UI_MultiColumnTreeRow*> all;
    for (size_t i = 0; i < tree.CountRows(); ++i) {
        std::function<void(controls::UI_MultiColumnTreeRow*)> walk = [&](controls::UI_MultiColumnTreeRow* r) {
            all.push_back(r);
            for (size_t c = 0; c < r->CountChildRows(); ++c)
                walk(r->GetChildRow(c));
        };
        // The temporary reference ends with this statement, so the collected raw pointers rely on
        // the tree holding its rows.
        walk(tree.GetRow(i).get());
    }
    if (index >= all.size())
        throw std::runtime_error("no row " + std::to_string(index));
    // Has to happen before the cell rectangle is read, since scrolling can move the row within the
    // tree.
    tree.ScrollRowIntoView(all[index]);
    const qelui::ui::Rect cell = all[index]->GetCellRect(0);
    // The row's right end: past the cells' controls, which sit at the left.
    const qelui::ui::Rect view = tree.GetViewportRect();
    // One unit in from the right edge, at half height: a view 200 wide and a cell at top 42 with
    // height 21 give 199, 52.5.
    return {view.width - 1, cell.top + cell.height / 2};
}
} // namespace

void UIDriver::Reset()
{
    State& s = S();
    s.scripts.clear();
    s.messageAnswers.clear();
    s.inputAnswers.clear();
    s.fileAnswers.clear();
    s.menuAnswers.clear();
    s.progressCancels.clear();
    s.drags.clear();
    s.log.clear();
    // Starting an hour above the clock's zero leaves room for times computed slightly before now.
    s.virtualNow = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    s.virtualClock = true;
    // The lambda reads the state on each call, so later changes to virtualNow are seen without
    // setting the clock again.
    qelui::ui::UI_NodeManager::Get(false)->SetClock([] { return S().virtualNow; });
}

// Accepts fractions of a second: 0.25 moves the clock by 250 ms. The time jumps in one step before
// Settle runs, so work done there sees the final time and none in between.
void UIDriver::AdvanceClock(double seconds)
{
    S().virtualNow +=
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    Settle();
}

void UIDriver::Settle() { qelui::ui::UI_NodeManager::Get(false)->RunUntilIdle(); }

qelui::ui::UI_Node* UIDriver::Find(qelui::ui::UI_Node& root, std::string_view identifier)
{
    return root.UI_FindNode(identifier);
}

void UIDriver::Click(qelui::ui::UI_Node& root, std::string_view identifier, uint32_t modifiers)
{
    FindAs<controls::UI_Button>(root, identifier).UserClick(modifiers);
    Settle();
}

void UIDriver::SetCheck(qelui::ui::UI_Node& root, std::string_view identifier, bool on)
{
    auto& box = FindAs<controls::UI_Checkbox>(root, identifier);
    // Clicks once, and only when the state differs, so asking for the state the box already has
    // triggers no click.
    if (box.IsChecked() != on)
        box.UserClick();
    Settle();
}

void UIDriver::SelectItem(qelui::ui::UI_Node& root, std::string_view identifier, size_t index)
{
    FindAs<controls::UI_Popup>(root, identifier).UserSelect(index);
    Settle();
}

void UIDriver::TypeAndCommit(qelui::ui::UI_Node& root, std::string_view identifier, const UTF16String& text)
{
    auto& edit = FindAs<controls::UI_TextEdit>(root, identifier);
    // Selecting the whole text first makes the typing replace the old content instead of adding to
    // it.
    edit.SelectAll();
    edit.UserType(text);
    edit.UserCommit();
    Settle();
}

void UIDriver::SetNumber(qelui::ui::UI_Node& root, std::string_view identifier, const std::vector<double>& steps)
{
    FindAs<controls::UI_NumberEdit>(root, identifier).UserSetValue(steps);
    Settle();
}

void UIDriver::DragSlider(qelui::ui::UI_Node& root, std::string_view identifier, const std::vector<double>& values,
                          bool cancel)
{
    FindAs<controls::UI_Slider>(root, identifier).UserDrag(values, cancel);
    Settle();
}

void UIDriver::PressKey(qelui::ui::OS_Window& window, qelui::ui::KeyboardCode code, char16_t character,
                        uint32_t modifiers)
{
    // Only the key-down event is sent; no key-up follows.
    window.DispatchKeyboardEvent(qelui::ui::KeyboardEvent{qelui::ui::kKeyDown, code, modifiers, character});
    Settle();
}

void UIDriver::ClickAt(qelui::ui::UI_Node& node, qelui::ui::Point local, uint32_t modifiers, int32_t button)
{
    using qelui::ui::MouseAction;
    using qelui::ui::MouseEvent;
    // A handler may drop the last other reference to the node, for example by closing its window.
    // This one keeps the node valid for the release event that follows the press.
    const auto keep = qelui::ui::KeepAlive(&node);
    // Looked up once and used for both events, so press and release take the same route.
    if (qelui::ui::OS_Window* window = node.UI_GetWindow()) {
        const qelui::ui::Point global = node.UI_LocalToGlobalF(local);
        window->DispatchMouseEvent(MouseEvent(MouseAction::Press, global, button, modifiers));
        window->DispatchMouseEvent(MouseEvent(MouseAction::Release, global, button, modifiers));
    } else {
        node.UI_DoMouseEvent(&node, MouseEvent(MouseAction::Press, local, button, modifiers));
        node.UI_DoMouseEvent(&node, MouseEvent(MouseAction::Release, local, button, modifiers));
    }
    Settle();
}

// Sends a complete single click first, then a press and a release carrying click count 2, so the
// node sees the same sequence as from a real double click.
void UIDriver::DoubleClickAt(qelui::ui::UI_Node& node, qelui::ui::Point local, uint32_t modifiers)
{
    using qelui::ui::MouseAction;
    using qelui::ui::MouseEvent;
    const auto keep = qelui::ui::KeepAlive(&node);
    ClickAt(node, local, modifiers);
    // Both events start with local positions, right for a node without a window. The window is
    // looked up only after the first click, which may have changed it, and the positions become
    // global if there is one.
    MouseEvent press(MouseAction::Press, local, 1, modifiers);
    MouseEvent release(MouseAction::Release, local, 1, modifiers);
    press.SetClickCount(2);
    release.SetClickCount(2);
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyzer cannot follow keeps the node
    if (qelui::ui::OS_Window* window = node.UI_GetWindow()) {
        const qelui::ui::Point global = node.UI_LocalToGlobalF(local);
        press.SetPosition(global);
        release.SetPosition(global);
        window->DispatchMouseEvent(press);
        window->DispatchMouseEvent(release);
    } else {
        node.UI_DoMouseEvent(&node, press);
        node.UI_DoMouseEvent(&node, release);
    }
    Settle();
}

// Aims at the middle of the node: 200 by 100 gives the point 100, 50. Direction and amount of
// scrolling come from the sign and size of lines.
void UIDriver::Wheel(qelui::ui::UI_Node& node, float lines)
{
    const qelui::ui::Rect b = node.UI_GetLocalRectF(false);
    const qelui::ui::Point local{b.width / 2, b.height / 2};
    qelui::ui::MouseEvent e(qelui::ui::MouseAction::Wheel, local, 0);
    e.SetWheelDelta(lines);
    if (qelui::ui::OS_Window* window = node.UI_GetWindow()) {
        e.SetPosition(node.UI_LocalToGlobalF(local));
        window->DispatchMouseEvent(e);
    } else {
        node.UI_DoMouseEvent(&node, e);
    }
    Settle();
}

// The sign flips between rows and wheel delta: scrolling by 3 rows sends a delta of -3.
void UIDriver::ScrollRows(controls::UI_MultiColumnTree& tree, float rows) { Wheel(tree, -rows); }

void UIDriver::ClickRow(controls::UI_MultiColumnTree& tree, size_t index, uint32_t modifiers)
{
    ClickAt(tree, RowPoint(tree, index), modifiers);
}

void UIDriver::ClickEmptySpace(controls::UI_MultiColumnTree& tree)
{
    const qelui::ui::Rect view = tree.GetViewportRect();
    // Lower edge of the last row after scrolling. With the view at top 20, 5 rows of height 21 and
    // a scroll position of 10, that is 20 + 105 - 10 = 115.
    const float below =
        view.top + tree.GetRowHeight() * static_cast<float>(tree.CountRows(true)) - tree.GetScrollPosition();
    if (below >= view.top + view.height)
        throw std::runtime_error("the tree has no empty space");
    // Clicks one unit below the last row; if the rows end above the view, the view's own top is
    // used instead.
    ClickAt(tree, {1, std::max(below, view.top) + 1});
}

// Presses at the middle, sends one drag event per step and releases where the last drag ended. For
// steps = -3 the direction is -1 and the drags lie at -1, -2 and -3 times the pixels per step; for
// 0 there is just the press and the release.
void UIDriver::DragHotText(controls::UI_HotTextNumber& number, int32_t steps)
{
    using qelui::ui::MouseAction;
    using qelui::ui::MouseEvent;
    const auto keep = qelui::ui::KeepAlive(&number);
    const qelui::ui::Rect b = number.UI_GetLocalRectF(false);
    const qelui::ui::Point start{b.width / 2, b.height / 2};
    auto send = [&](MouseAction action, float dx) {
        const qelui::ui::Point local{start.x + dx, start.y};
        // Asked again for each event, so if a handler takes the number out of its window, the rest
        // goes to the number directly.
        if (qelui::ui::OS_Window* window = number.UI_GetWindow())
            window->DispatchMouseEvent(MouseEvent(action, number.UI_LocalToGlobalF(local)));
        else
            number.UI_DoMouseEvent(&number, MouseEvent(action, local));
    };
    send(MouseAction::Press, 0);
    const int32_t direction = steps < 0 ? -1 : 1;
    for (int32_t i = 1; i <= steps * direction; ++i)
        send(MouseAction::Drag, static_cast<float>(i * direction) * controls::kHotTextDragPixelsPerStep);
    send(MouseAction::Release, static_cast<float>(steps) * controls::kHotTextDragPixelsPerStep);
    Settle();
}

void UIDriver::DragSplitter(controls::UI_SplitterView& splitter, std::vector<float> offsets, bool cancel)
{
    using qelui::ui::MouseAction;
    using qelui::ui::MouseEvent;
    qelui::ui::OS_Window* window = splitter.UI_GetWindow();
    // This gesture has no route for a node outside a window, so it throws before sending anything.
    if (window == nullptr)
        throw std::runtime_error("the splitter " + splitter.UI_GetIdentifier() + " is in no window");
    const auto keep = qelui::ui::KeepAlive(window);
    const qelui::ui::Rect bar = splitter.GetBarRect();
    // Taken once before the press, so offsets count from the bar's starting place and not from
    // each other: offsets of 10 and 25 end at 25, not 35.
    const qelui::ui::Point start{bar.left + bar.width / 2, bar.top + bar.height / 2};
    const bool sideBySide = splitter.GetDirection() == controls::kSplitSideBySide;
    auto at = [&](float offset) {
        const qelui::ui::Point local =
            sideBySide ? qelui::ui::Point{start.x + offset, start.y} : qelui::ui::Point{start.x, start.y + offset};
        return splitter.UI_LocalToGlobalF(local);
    };
    window->DispatchMouseEvent(MouseEvent(MouseAction::Press, at(0)));
    for (float offset : offsets)
        window->DispatchMouseEvent(MouseEvent(MouseAction::Drag, at(offset)));
    // Escape takes the place of the release, so a cancelled drag sends no release event.
    if (cancel)
        window->DispatchKeyboardEvent(
            qelui::ui::KeyboardEvent{qelui::ui::kKeyDown, qelui::ui::KeyboardCode::Escape, 0, 0});
    else
        window->DispatchMouseEvent(MouseEvent(MouseAction::Release, at(offsets.empty() ? 0 : offsets.back())));
    Settle();
}

// With a window, one Move event is sent, to the middle or to a point 5 units outside the corner,
// and the window has to work out entering and leaving. Without one, the Enter or Leave event is
// sent directly.
void UIDriver::Hover(qelui::ui::UI_Node& node, bool inside)
{
    const qelui::ui::Rect b = node.UI_GetLocalRectF(false);
    const qelui::ui::Point local = inside ? qelui::ui::Point{b.width / 2, b.height / 2} : qelui::ui::Point{-5, -5};
    if (qelui::ui::OS_Window* window = node.UI_GetWindow())
        window->DispatchMouseEvent(qelui::ui::MouseEvent(qelui::ui::MouseAction::Move, node.UI_LocalToGlobalF(local)));
    else
        node.UI_DoMouseEvent(&node, qelui::ui::MouseEvent(
                                        inside ? qelui::ui::MouseAction::Enter : qelui::ui::MouseAction::Leave, local));
    Settle();
}

void UIDriver::OpenRowContextMenu(controls::UI_MultiColumnTree& tree, size_t index)
{
    ClickAt(tree, RowPoint(tree, index), 0, 2);
}

// The leading flag tells the two kinds of answer apart: false selects by command number, true by
// the item's text.
void UIDriver::QueueMenuAnswer(int32_t command) { S().menuAnswers.push_back(MenuAnswer{false, command, {}}); }
void UIDriver::QueueMenuAnswer(UTF16String itemText)
{
    S().menuAnswers.push_back(MenuAnswer{true, 0, std::move(itemText)});
}

// Like the other Take methods for queued answers, it returns false and leaves its output untouched
// when the queue is empty; otherwise it uses up the oldest entry.
bool UIDriver::Hooks::TakeMenuAnswer(MenuAnswer& answer)
{
    auto& q = S().menuAnswers;
    if (q.empty())
        return false;
    answer = std::move(q.front());
    q.pop_front();
    return true;
}

void UIDriver::QueueDragSession(datatransfer::DragSession session) { S().drags.push_back(std::move(session)); }

bool UIDriver::Hooks::TakeDragSession(datatransfer::DragSession& session)
{
    auto& q = S().drags;
    if (q.empty())
        return false;
    session = std::move(q.front());
    q.pop_front();
    return true;
}

// Queues no drag session itself; one that this drag is to use has to be queued beforehand.
void UIDriver::DragRows(controls::UI_MultiColumnTree& tree, size_t index)
{
    using qelui::ui::MouseAction;
    using qelui::ui::MouseEvent;
    const qelui::ui::Point p = RowPoint(tree, index);
    const auto keep = qelui::ui::KeepAlive(&tree);
    // Moves left, because the press lies at the right edge, and by twice the threshold so that the
    // movement counts as a drag.
    const qelui::ui::Point moved{p.x - 2 * controls::kTreeDragThreshold, p.y};
    if (qelui::ui::OS_Window* window = tree.UI_GetWindow()) {
        window->DispatchMouseEvent(MouseEvent(MouseAction::Press, tree.UI_LocalToGlobalF(p)));
        window->DispatchMouseEvent(MouseEvent(MouseAction::Drag, tree.UI_LocalToGlobalF(moved)));
        window->DispatchMouseEvent(MouseEvent(MouseAction::Release, tree.UI_LocalToGlobalF(moved)));
    } else {
        tree.UI_DoMouseEvent(&tree, MouseEvent(MouseAction::Press, p));
        tree.UI_DoMouseEvent(&tree, MouseEvent(MouseAction::Drag, moved));
        tree.UI_DoMouseEvent(&tree, MouseEvent(MouseAction::Release, moved));
    }
    Settle();
}

// Runs the session at once with the files as its data, bypassing the queue of drag sessions, and
// returns the effect the session produced.
uint32_t UIDriver::DragFilesIn(qelui::ui::UI_Node& target, std::vector<UTF16String> files,
                               std::vector<qelui::ui::Point> positions, bool drop, uint32_t allowedEffects)
{
    datatransfer::OS_ReceiveData data;
    data.PutFiles(std::move(files));
    const uint32_t effect = datatransfer::RunDragSession(datatransfer::DragSession{&target, std::move(positions), drop},
                                                         data, allowedEffects);
    Settle();
    return effect;
}

void UIDriver::QueueProgressCancel(size_t atUpdate) { S().progressCancels.push_back(atUpdate); }

// Compares just the front entry. With 5 and then 2 queued, update 2 passes until update 5 has been
// cancelled, so entries for one run have to be queued in rising order.
bool UIDriver::Hooks::TakeProgressCancel(size_t update)
{
    auto& q = S().progressCancels;
    if (q.empty() || q.front() != update)
        return false;
    q.pop_front();
    return true;
}

void UIDriver::SendMouse(qelui::ui::OS_Window& window, const qelui::ui::MouseEvent& event)
{
    window.DispatchMouseEvent(event);
    Settle();
}

void UIDriver::CloseDialog(qelui::ui::OS_Dialog& dialog, int32_t response)
{
    if (response == qelui::ui::kResponseOK) {
        // The cast gives null for a missing button as well as for one of another type, and both
        // then close through RequestClose. The real button is preferred so that its click handling
        // runs.
        if (auto* ok = dynamic_cast<controls::UI_Button*>(dialog.GetOkButton()))
            ok->UserClick();
        else
            dialog.RequestClose(response);
    } else if (response == qelui::ui::kResponseCancel) {
        dialog.CloseBoxClicked();
    } else {
        dialog.SetResponse(response);
        dialog.PostClose();
    }
    Settle();
}

void UIDriver::QueueModalScript(ModalScript script, std::string viewName)
{
    S().scripts.push_back(QueuedScript{std::move(script), std::move(viewName)});
}
void UIDriver::QueueMessageBoxAnswer(uint32_t button) { S().messageAnswers.push_back(button); }
void UIDriver::QueueInputBoxAnswer(bool confirmed, UTF16String text)
{
    S().inputAnswers.push_back(InputAnswer{confirmed, std::move(text)});
}
void UIDriver::QueueFileDialogAnswer(int32_t response, std::vector<UTF16String> paths, int32_t filter)
{
    S().fileAnswers.push_back(FileAnswer{response, std::move(paths), filter});
}

// Refers to the live log: it grows with later entries and is emptied by Reset, so copy what has to
// outlast that.
const std::vector<LogEntry>& UIDriver::GetLog() { return S().log; }

size_t UIDriver::UnscriptedCount()
{
    size_t n = 0;
    // Adds the truth value of the test, 1 for a modal run marked unscripted and 0 for other
    // entries.
    for (const auto& e : S().log)
        n += e.kind == LogEntry::Kind::ModalRun && e.unscripted;
    return n;
}

size_t UIDriver::PendingScriptCount() { return S().scripts.size(); }

// With an unnamed script A queued before a script B named prefs, the dialog prefs takes B and a
// dialog about takes A. A script named for another dialog stays in the queue.
ModalScript UIDriver::Hooks::TakeModalScript(const std::string& identifier)
{
    auto& q = S().scripts;
    // A script for this view by name first, else the next unnamed one.
    for (auto it = q.begin(); it != q.end(); ++it)
        if (!it->view.empty() && it->view == identifier) {
            // Moved out before the erase, which destroys the entry and invalidates the iterator.
            ModalScript s = std::move(it->script);
            q.erase(it);
            return s;
        }
    for (auto it = q.begin(); it != q.end(); ++it)
        if (it->view.empty()) {
            ModalScript s = std::move(it->script);
            q.erase(it);
            return s;
        }
    // An empty script tests as false, which is how OS_Dialog::RunModal sees that nothing was
    // queued.
    return {};
}

void UIDriver::Hooks::Log(LogEntry entry) { S().log.push_back(std::move(entry)); }

bool UIDriver::Hooks::TakeMessageBoxAnswer(uint32_t& button)
{
    auto& q = S().messageAnswers;
    if (q.empty())
        return false;
    button = q.front();
    q.pop_front();
    return true;
}

bool UIDriver::Hooks::TakeInputBoxAnswer(bool& confirmed, UTF16String& text)
{
    auto& q = S().inputAnswers;
    if (q.empty())
        return false;
    confirmed = q.front().confirmed;
    text = std::move(q.front().text);
    q.pop_front();
    return true;
}

bool UIDriver::Hooks::TakeFileDialogAnswer(int32_t& response, std::vector<UTF16String>& paths, int32_t& filter)
{
    auto& q = S().fileAnswers;
    if (q.empty())
        return false;
    response = q.front().response;
    paths = std::move(q.front().paths);
    filter = q.front().filter;
    q.pop_front();
    return true;
}

} // namespace qelui::testing

/*
 * Runs dialogs as windows that end with a response code. RunModal opens the dialog, makes it the
 * modal window and lets a queued script or else the installed runner operate it; if it is still
 * open afterwards, it is closed as cancelled. The outcome is logged and returned. RequestClose
 * gives the mPostClose callback a chance to refuse, while ForceClose does not ask.
 */
#include "qelui/ui/Dialog.h"

#include <utility>

#include <algorithm>

#include "qelui/ui/Monitors.h"

#include "qelui/testing/UIDriver.h"
#include "qelui/ui/NodeManager.h"

namespace qelui::ui {

OS_Dialog::OS_Dialog(zereviz::UTF16String title, UI_Node* parent, uint32_t flags,
                     paintrig::Ref<paintrig::Supplier> supplier)
    : OS_Window({}, std::move(supplier)), mParentNode(parent), mFlags(flags)
{
    UI_SetTitle(std::move(title));
}

// A true result from mPostClose keeps the dialog open and makes this return false. Once closed, it
// returns true without asking again.
bool OS_Dialog::RequestClose(int32_t response)
{
    if (mClosed)
        return true;
    if (mPostClose && mPostClose(response))
        return false;
    ForceClose(response);
    return true;
}

void OS_Dialog::ForceClose(int32_t response)
{
    if (mClosed)
        return;
    // Response and flag are set before the window closes, so a close request arriving meanwhile
    // finds the dialog closed and changes nothing.
    mResponse = response;
    mClosed = true;
    CloseWindow();
}

void OS_Dialog::BeginModal()
{
    // Cleared so that a dialog that was closed can be run again.
    mClosed = false;
    Open();
}

namespace {
OS_Dialog::ModalRunner& ModalRunnerSlot()
{
    static OS_Dialog::ModalRunner runner;
    return runner;
}
} // namespace

// Returns the previous runner so that the caller can put it back.
OS_Dialog::ModalRunner OS_Dialog::SetModalRunner(ModalRunner runner)
{
    return std::exchange(ModalRunnerSlot(), std::move(runner));
}

int32_t OS_Dialog::RunModal()
{
    const UI_NodeRef keep = KeepAlive(this);
    UI_NodeManager* m = UI_NodeManager::Get(false);
    BeginModal();
    mRunning = true;
    testing::LogEntry entry;
    entry.kind = testing::LogEntry::Kind::ModalRun;
    entry.identifier = UI_GetIdentifier();
    entry.title = UI_GetTitle();
    entry.parent = mParentNode;
    entry.flags = mFlags;
    {
        UI_NodeManager::SetModalWindow scope(this);
        // Taken before the first idle run, so a dialog opened during that run cannot use up this
        // one's script.
        testing::ModalScript script = testing::UIDriver::Hooks::TakeModalScript(UI_GetIdentifier());
        entry.fromQueue = static_cast<bool>(script);
        m->RunUntilIdle();
        if (!mClosed && script) {
            script(*this);
            m->RunUntilIdle();
        } else if (!mClosed && ModalRunnerSlot()) {
            // A copy, so the runner survives a SetModalRunner call made while it runs.
            const ModalRunner runner = ModalRunnerSlot();
            runner(*this);
        }
        // Headless nobody else can answer: the run ends here.
        if (!mClosed) {
            entry.unscripted = true;
            ForceClose(kResponseCancel);
        }
    }
    mRunning = false;
    // The logged answer is this result, which may differ from mResponse. Nested runs log first, as
    // they end first.
    const int32_t outcome = ModalRunEnded(mResponse);
    entry.answer = outcome;
    testing::UIDriver::Hooks::Log(std::move(entry));
    return outcome;
}

void OS_Dialog::Center()
{
    // Over the parent's window, kept on the monitor that window is on; a
    // dialog without a parent centres on the main monitor.
    Rect outer = GetMonitorRects().front();
    Rect monitor = outer;
    if (mParentNode != nullptr) {
        UI_Node* root = mParentNode->UI_GetRootNode();
        outer = paintrig::MapRect(root->UI_GetLocalToParentMatrix(), root->UI_GetLocalRectF(false));
        monitor = GetMonitorRectAt({outer.left + outer.width / 2, outer.top + outer.height / 2});
    }
    Rect f = UI_GetLocalRectF(true);
    f.left = outer.left + (outer.width - f.width) / 2;
    f.top = outer.top + (outer.height - f.height) / 2;
    // The left limit is applied last: a dialog 1200 wide on a monitor 1000 wide starts at 0, not
    // at -200.
    f.left = std::max(monitor.left, std::min(f.left, monitor.left + monitor.width - f.width));
    f.top = std::max(monitor.top, std::min(f.top, monitor.top + monitor.height - f.height));
    UI_SetLocalRectF(f);
}

void OS_Dialog::ButtonClicked(UI_Node* button)
{
    if (button == nullptr || mClosed)
        return;
    if (button == mOk)
        RequestClose(kResponseOK);
    else if (button == mCancel)
        RequestClose(kResponseCancel);
}

bool OS_Dialog::HandleUnclaimedKey(const KeyboardEvent& event)
{
    if (event.kind != kKeyDown)
        return false;
    if (event.code == KeyboardCode::Escape) {
        RequestClose(kResponseCancel);
        return true;
    }
    // A disabled OK button still uses up the key.
    if (event.code == KeyboardCode::Return && mOk != nullptr) {
        if (auto* b = dynamic_cast<controls::UI_Button*>(mOk)) {
            if (!b->IsDisabled())
                b->UserClick();
        } else {
            RequestClose(kResponseOK);
        }
        return true;
    }
    return false;
}

UI_Dialog::UI_Dialog(paintrig::Ref<paintrig::Supplier> supplier, zereviz::UTF16String title, UI_Node* parent,
                     uint32_t flags)
    : OS_Dialog(std::move(title), parent, flags, std::move(supplier)), mContent(new UI_SubView("content"))
{
    UI_SetLayoutsChildren(true);
    mContent->UI_SetLayoutBinding(kBindStretchWidth | kBindStretchHeight);
    ChildPushBack(UI_NodeRef(mContent.get()));
}

} // namespace qelui::ui

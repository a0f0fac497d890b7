/*
 * Holds the state that nodes and windows share: timers, modal windows, the input capture and the
 * resource manager. Timers are polled, firing when FireDueTimers is called, as RunUntilIdle does
 * between runs of the loop. Nodes and windows are stored as plain pointers, so they must be taken
 * out before they die.
 */
#include "qelui/ui/NodeManager.h"

#include <algorithm>

#include "QDR/UILoop.h"
#include "qelui/ui/Window.h"

namespace qelui::ui {

UI_NodeManager::UI_NodeManager() : mClock([] { return std::chrono::steady_clock::now(); }) {}

UI_NodeManager* UI_NodeManager::Get(bool)
{
    static UI_NodeManager* manager = new UI_NodeManager(); // lives to the end: nodes may die late
    return manager;
}

int32_t UI_NodeManager::GetUniqueTimerID() { return mNextTimerID++; }

void UI_NodeManager::InstallTimer(UI_Node& node, int32_t timerID, double seconds)
{
    // Installing the same ID again on a node restarts its timer instead of adding a second one.
    RemoveTimer(node, timerID);
    const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(seconds, 0.0)));
    mTimers.push_back(Timer{&node, timerID, interval, Now() + interval});
}

void UI_NodeManager::RemoveTimer(UI_Node& node, int32_t timerID)
{
    std::erase_if(mTimers, [&](const Timer& t) { return t.node == &node && t.id == timerID; });
}

void UI_NodeManager::RemoveTimers(UI_Node& node)
{
    std::erase_if(mTimers, [&](const Timer& t) { return t.node == &node; });
}

size_t UI_NodeManager::FireDueTimers()
{
    size_t fired = 0;
    // Each timer fires at most once per call; a handler may install or
    // remove timers, so the list is searched again after every firing.
    std::vector<std::pair<UI_Node*, int32_t>> done;
    for (;;) {
        const auto now = Now();
        auto it = std::find_if(mTimers.begin(), mTimers.end(), [&](const Timer& t) {
            return t.due <= now && std::find(done.begin(), done.end(), std::make_pair(t.node, t.id)) == done.end();
        });
        if (it == mTimers.end())
            return fired;
        // Rescheduled before the handler runs, since the handler may change the list and
        // invalidate the iterator. Counting from now drops missed periods: a 10 ms timer served 35
        // ms late fires once, then is due in 10 ms.
        it->due = now + std::max(it->interval, std::chrono::steady_clock::duration(1));
        const UI_NodeRef hold = KeepAlive(it->node);
        UI_Node* node = it->node;
        const int32_t id = it->id;
        done.emplace_back(node, id);
        ++fired;
        // The capture is asked first; if it takes the notification, the node does not see it, yet
        // the timer counts as fired.
        if (mCapture && mCapture->HandleTimerNotify(id))
            continue;
        node->UI_DoTimerNotify(id);
    }
}

void UI_NodeManager::SetClock(Clock clock)
{
    mClock = clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); });
}

std::chrono::steady_clock::time_point UI_NodeManager::Now() const { return mClock(); }

UI_NodeManager::SetModalWindow::SetModalWindow(OS_Window* window) { Get(false)->mModal.push_back(window); }
// Removes the last entry whatever its window, so these objects must end in reverse order of
// creation.
UI_NodeManager::SetModalWindow::~SetModalWindow() { Get(false)->mModal.pop_back(); }

void UI_NodeManager::BeginInputCapture(std::unique_ptr<InputCapture> capture)
{
    if (mCapture)
        EndInputCapture(true);
    mCapture = std::move(capture);
    if (mCapture)
        mCapture->CaptureBegun();
}

void UI_NodeManager::EndInputCapture(bool cancelled)
{
    if (!mCapture)
        return;
    std::unique_ptr<InputCapture> ending = std::move(mCapture); // ends before a new one may begin
    // With mCapture already empty, a nested call from CaptureEnded returns at once.
    mLastCancelled = cancelled;
    ending->CaptureEnded(cancelled);
}

qelui::utility::OS_ResourceManager* UI_NodeManager::GetResourceManager()
{
    if (!mResources)
        mResources = std::make_unique<qelui::utility::OS_ResourceManager>();
    return mResources.get();
}

void UI_NodeManager::WindowOpened(OS_Window* window) { mWindows.push_back(window); }
void UI_NodeManager::WindowClosed(OS_Window* window) { std::erase(mWindows, window); }

void UI_NodeManager::RunUntilIdle()
{
    // Handlers may post work and posted work may install timers, so both are repeated until
    // neither has anything left. Timers due later are not waited for.
    do {
        QDR::UILoop::RunUntilIdle();
    } while (FireDueTimers() > 0 || QDR::UILoop::PendingCount() > 0);
}

} // namespace qelui::ui

// The toolkit's node manager: timers, the modal window, input captures,
// the cursor through the resource manager, and the clock timers run on.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qelui/ui/Node.h"

namespace qelui::utility {
class OS_ResourceManager;
}

namespace qelui::ui {

class OS_Window;

// Takes every mouse event while it is active. Its slots, in order: the
// destructor, two notifications (begun, ended), mouse, keyboard, cursor,
// timer.
class InputCapture {
public:
    InputCapture(UI_NodeRef node, const MouseEvent& initial) : mNode(std::move(node)), mInitial(initial) {}
    virtual ~InputCapture() = default;
    virtual void CaptureBegun() {}
    virtual void CaptureEnded(bool /*cancelled*/) {}
    virtual bool HandleMouseEvent(const MouseEvent& event) = 0; // window coordinates
    virtual bool HandleKeyboardEvent(const KeyboardEvent&) { return false; }
    virtual bool HandleCursor(Point) { return false; }
    virtual bool HandleTimerNotify(int32_t) { return false; }

    const MouseEvent& GetInitialMouseEvent() const { return mInitial; }
    UI_Node* GetNode() const { return mNode.get(); }

private:
    UI_NodeRef mNode;
    MouseEvent mInitial;
};

// Cursor numbers the callers show.
inline constexpr int32_t kCursorArrow = 0;
inline constexpr int32_t kCursorIBeam = 1;
inline constexpr int32_t kCursorWait = 2;
// The hand shown over a movable rectangle, open and gripping.
inline constexpr int32_t kCursorHand = 13;
inline constexpr int32_t kCursorGrip = 14;

// The picture of a library cursor: its size and hot spot.
struct CursorImage {
    int32_t width = 0, height = 0;
    Point hotSpot;
    friend bool operator==(const CursorImage&, const CursorImage&) = default;
};

class UI_NodeManager {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The process's manager; `create` is accepted for the callers' form.
    static UI_NodeManager* Get(bool create = false);

    int32_t GetUniqueTimerID();
    // Installs (or re-installs) a repeating timer for the node.
    void InstallTimer(UI_Node& node, int32_t timerID, double seconds);
    void RemoveTimer(UI_Node& node, int32_t timerID);
    void RemoveTimers(UI_Node& node);
    // Fires the timers that are due on the clock; answers how many fired.
    size_t FireDueTimers();
    void SetClock(Clock clock);
    std::chrono::steady_clock::time_point Now() const;

    // The innermost modal window, or null.
    OS_Window* GetModalWindow() const { return mModal.empty() ? nullptr : mModal.back(); }
    bool HasModalWindow() const { return !mModal.empty(); }
    class SetModalWindow {
    public:
        explicit SetModalWindow(OS_Window* window);
        ~SetModalWindow();
        SetModalWindow(const SetModalWindow&) = delete;
        SetModalWindow& operator=(const SetModalWindow&) = delete;
    };

    // Starts a capture (ending the one before as cancelled).
    void BeginInputCapture(std::unique_ptr<InputCapture> capture);
    void EndInputCapture(bool cancelled);
    InputCapture* GetInputCapture() const { return mCapture.get(); }
    bool LastCaptureCancelled() const { return mLastCancelled; }

    // The toolkit's own resource manager (cursors); DisplayCursor records
    // the cursor shown and the manager it came from.
    qelui::utility::OS_ResourceManager* GetResourceManager();
    // `pixels`: a library cursor's picture as B, G, R, A bytes (straight
    // alpha, top-down), which a windowed view shows.
    void RecordCursor(int32_t cursor, const qelui::utility::OS_ResourceManager* from, CursorImage image = {},
                      std::vector<uint8_t> pixels = {})
    {
        mCursor = cursor;
        mCursorSource = from;
        mCursorImage = image;
        mCursorPixels = std::move(pixels);
        ++mCursorChanges;
    }
    const std::vector<uint8_t>& GetCursorPixels() const { return mCursorPixels; }
    // Counts every cursor shown, so a view sets only what changed.
    size_t GetCursorChangeCount() const { return mCursorChanges; }
    int32_t GetCurrentCursor() const { return mCursor; }
    const qelui::utility::OS_ResourceManager* GetCursorSource() const { return mCursorSource; }
    // A library cursor's picture; empty for the toolkit's own cursors.
    const CursorImage& GetCursorImage() const { return mCursorImage; }

    // Open top-level windows, oldest first.
    const std::vector<OS_Window*>& GetOpenWindows() const { return mWindows; }
    void WindowOpened(OS_Window* window);
    void WindowClosed(OS_Window* window);

    // Runs the posted calls and idle passes of the UI loop and the due
    // timers until nothing is left to do.
    void RunUntilIdle();

private:
    UI_NodeManager();
    struct Timer {
        UI_Node* node;
        int32_t id;
        std::chrono::steady_clock::duration interval;
        std::chrono::steady_clock::time_point due;
    };
    int32_t mNextTimerID = 1;
    std::vector<Timer> mTimers;
    Clock mClock;
    std::vector<OS_Window*> mModal;
    std::vector<OS_Window*> mWindows;
    std::unique_ptr<InputCapture> mCapture;
    bool mLastCancelled = false;
    std::unique_ptr<qelui::utility::OS_ResourceManager> mResources;
    int32_t mCursor = kCursorArrow;
    const qelui::utility::OS_ResourceManager* mCursorSource = nullptr;
    CursorImage mCursorImage;
    std::vector<uint8_t> mCursorPixels;
    size_t mCursorChanges = 0;
};

} // namespace qelui::ui

namespace qelui::utility {

// Resources by type and name; names compare without case. The toolkit's own
// manager has no module (it finds nothing) and shows cursors; a module's
// manager is in qelui/utility/ResourceManager.h.
class OS_ResourceManager {
public:
    OS_ResourceManager() = default;
    virtual ~OS_ResourceManager() = default;
    // The bytes of the resource of that type and name; false when none.
    virtual bool GetBinary(const std::string& /*type*/, const std::string& /*name*/,
                           std::vector<uint8_t>& /*out*/) const
    {
        return false;
    }
    // Shows the cursor with that number: the toolkit's numbers here, a
    // library's cursor resources on a module's manager.
    virtual void DisplayCursor(int32_t cursor) { qelui::ui::UI_NodeManager::Get(false)->RecordCursor(cursor, this); }
    // The resource mode callers switch to while they build some dialogs (0
    // normal, 2 while a metadata dialog is built). Headless it is only kept.
    void SetResourceMode(int32_t mode) { mResourceMode = mode; }
    int32_t GetResourceMode() const { return mResourceMode; }

private:
    int32_t mResourceMode = 0;
};

} // namespace qelui::utility

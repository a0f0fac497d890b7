// A top-level window. Headless, it draws into its own recording surface,
// so tests read what it drew and how often it was invalidated and updated.
#pragma once

#include "qelui/paintrig/RecordingSurface.h"
#include "qelui/ui/Node.h"

namespace qelui::ui {

class OS_Window : public UI_SubView {
public:
    explicit OS_Window(std::string identifier = {}, paintrig::Ref<paintrig::Supplier> supplier = {});
    ~OS_Window() override;
    const char* UI_GetClassName() const override { return "OS_Window"; }

    void UI_SetTitle(zereviz::UTF16String title) { mTitle = std::move(title); }
    const zereviz::UTF16String& UI_GetTitle() const { return mTitle; }

    // Open windows are listed by the node manager (for the test driver).
    void Open();
    void CloseWindow();
    bool IsOpen() const { return mOpen; }

    // The smallest frame the window may be given; a main window with one
    // is resizable on screen down to it.
    void SetMinimumSize(Size size) { mMinimum = size; }
    Size GetMinimumSize() const { return mMinimum; }

    // Event entry points (positions in window coordinates).
    void DispatchMouseEvent(const MouseEvent& event);
    void DispatchKeyboardEvent(const KeyboardEvent& event);
    // The close box: a plain window closes; a dialog closes with response 0.
    virtual void CloseBoxClicked() { CloseWindow(); }
    // The deepest shown node under the point.
    UI_Node* HitTest(Point windowPoint);

    UI_Node* GetFocusedNode() const { return mFocus.get(); }
    void SetFocusedNode(UI_Node* node);

    // Repaint bookkeeping.
    void AddDirty(const Rect& windowRect);
    const Rect& GetDirtyRect() const { return mDirty; }
    size_t GetInvalidateCount() const { return mInvalidates; }
    // The whole window is to be drawn: a further rectangle changes nothing
    // but the count.
    bool IsDirtyAllOver() const { return mDirty == UI_GetLocalRectF(false); }
    void CountInvalidate() { ++mInvalidates; }
    size_t GetUpdateCount() const { return mUpdates; }
    // A view that drew the dirty part itself (on screen) takes it here, so
    // nothing is drawn a second time into the recording.
    Rect TakeDirtyRect()
    {
        const Rect dirty = mDirty;
        mDirty = Rect{};
        return dirty;
    }
    // Children added to or removed from any node of the window, counted.
    size_t GetTreeChangeCount() const { return mTreeChanges; }
    void CountTreeChange() { ++mTreeChanges; }
    // Draws the dirty part now (nothing when clean).
    void UpdateNow();
    paintrig::RecordingSurface& GetSurface() const { return *mSurface; }
    paintrig::Paintrig& GetPaintrig() const { return *mPaintrig; }

protected:
    // Keys no node took: dialogs answer Return and Escape.
    virtual bool HandleUnclaimedKey(const KeyboardEvent&) { return false; }

private:
    friend class UI_Node;
    void NodeDetached(UI_Node* node);
    void SendHover(UI_Node* newTarget, const MouseEvent& event);

    zereviz::UTF16String mTitle;
    bool mOpen = false;
    Size mMinimum;
    UI_NodeRef mFocus;
    UI_NodeRef mGrab;
    std::vector<UI_NodeRef> mHoverChain;
    Rect mDirty;
    size_t mInvalidates = 0, mUpdates = 0, mTreeChanges = 0;
    paintrig::RecordingSurface* mSurface = nullptr;
    paintrig::Ref<paintrig::Paintrig> mPaintrig;
};

} // namespace qelui::ui

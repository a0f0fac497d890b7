// Dialogs and their modal runs. Responses: the OK button closes with 1
// (after its notifications ran), the cancel button, Escape and the close box
// with 0, PostClose with the response set by SetResponse (2 when none was
// set). A post-close callback asked with the response may keep the dialog
// open by answering true.
#pragma once

#include <functional>

#include "qelui/ui/Window.h"

namespace qelui::ui {

inline constexpr int32_t kResponseCancel = 0;
inline constexpr int32_t kResponseOK = 1;
inline constexpr int32_t kResponseClosed = 2;

class OS_Dialog : public OS_Window {
public:
    using PostCloseCallback = std::function<bool(int32_t response)>;

    explicit OS_Dialog(zereviz::UTF16String title = {}, UI_Node* parent = nullptr, uint32_t flags = 0,
                       paintrig::Ref<paintrig::Supplier> supplier = {});
    const char* UI_GetClassName() const override { return "OS_Dialog"; }

    UI_Node* GetParentWindowNode() const { return mParentNode; }
    uint32_t GetFlags() const { return mFlags; }

    void SetPostCloseCallback(PostCloseCallback callback) { mPostClose = std::move(callback); }
    void SetResponse(int32_t response)
    {
        mResponse = response;
        mResponseSet = true;
    }
    int32_t GetResponse() const { return mResponse; }
    // Closes with the response set, 2 when none was.
    void PostClose() { RequestClose(mResponseSet ? mResponse : kResponseClosed); }
    // Asks the post-close callback; closes unless it answers true.
    // Answers whether the dialog closed.
    bool RequestClose(int32_t response);
    // Closes without asking (an unscripted run ending).
    void ForceClose(int32_t response);

    // Shows the dialog modally and returns its response after it closed.
    int32_t RunModal();
    // Opens it as the modal window without running the loop.
    void BeginModal();
    bool IsModalRunning() const { return mRunning; }
    bool IsClosed() const { return mClosed; }

    // The windowed view's modal loop: it runs until the dialog closed. A
    // run with a script queued plays the script instead; with no runner
    // set the run stays headless. Answers the runner it replaced.
    using ModalRunner = std::function<void(OS_Dialog&)>;
    static ModalRunner SetModalRunner(ModalRunner runner);
    void CloseBoxClicked() override { RequestClose(kResponseCancel); }

    void Center();

    void SetOkButton(UI_Node* button) { mOk = button; }
    void SetCancelButton(UI_Node* button) { mCancel = button; }
    void SetButtons(UI_Node* ok, UI_Node* cancel)
    {
        mOk = ok;
        mCancel = cancel;
    }
    UI_Node* GetOkButton() const { return mOk; }
    UI_Node* GetCancelButton() const { return mCancel; }
    // Called by a button after its own notifications ran.
    void ButtonClicked(UI_Node* button);

protected:
    bool HandleUnclaimedKey(const KeyboardEvent& event) override;
    // Called once after the modal loop ended, with the final response.
    virtual int32_t ModalRunEnded(int32_t response) { return response; }

private:
    UI_Node* mParentNode;
    uint32_t mFlags;
    PostCloseCallback mPostClose;
    int32_t mResponse = kResponseCancel;
    bool mResponseSet = false;
    bool mRunning = false;
    bool mClosed = false;
    UI_Node* mOk = nullptr;
    UI_Node* mCancel = nullptr;
};

// A dialog with a content view that callers fill.
class UI_Dialog : public OS_Dialog {
public:
    explicit UI_Dialog(paintrig::Ref<paintrig::Supplier> supplier = {}, zereviz::UTF16String title = {},
                       UI_Node* parent = nullptr, uint32_t flags = 0);
    const char* UI_GetClassName() const override { return "UI_Dialog"; }
    UI_SubView* GetContentView() const { return mContent.get(); }

private:
    NodeRef<UI_SubView> mContent;
};

} // namespace qelui::ui

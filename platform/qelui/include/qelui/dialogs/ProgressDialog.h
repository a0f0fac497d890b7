// A progress dialog the caller drives: it begins its modal state, sets the
// progress and texts, gives the dialog a modal turn now and then, reads the
// cancel flag and ends the modal state.
#pragma once

#include "qelui/controls/Controls.h"
#include "qelui/controls/HotText.h"
#include "qelui/ui/Dialog.h"

namespace qelui::dialogs {

// The cancel button's node identifier.
inline constexpr const char* kProgressCancelIdentifier = "cancel";

class UI_ProgressDialog : public qelui::ui::OS_Dialog {
public:
    // `small` is kept; `cancellable` shows the cancel button.
    UI_ProgressDialog(paintrig::Ref<paintrig::Supplier> supplier, zereviz::UTF16String title, zereviz::UTF16String text,
                      qelui::ui::UI_Node* parent, bool small = false, bool cancellable = true);
    const char* UI_GetClassName() const override { return "UI_ProgressDialog"; }

    void SetProgress(int32_t value, int32_t maximum, const zereviz::UTF16String& text = {});
    void SetUnknownProgress();
    void SetText(const zereviz::UTF16String& text);
    const zereviz::UTF16String& GetText() const { return mText->GetValue(); }
    void SetExtraText(const zereviz::UTF16String& text);
    const zereviz::UTF16String& GetExtraText() const { return mExtra->GetValue(); }
    controls::UI_ProgressBar* GetProgressBar() const { return mBar.get(); }
    // Set when the user pressed cancel (or closed the dialog).
    bool WasCancelled() const { return mCancelled; }
    bool IsSmall() const { return mSmall; }
    // Progress and unknown-progress updates so far.
    size_t GetUpdateCount() const { return mUpdates; }

    // Runs the UI loop's pending work once.
    void ModalTurn();
    void EndModal();
    // The close box asks to cancel; the caller ends the run.
    void CloseBoxClicked() override { mCancelled = true; }

private:
    void Updated();

    qelui::ui::NodeRef<controls::UI_StaticText> mText, mExtra;
    qelui::ui::NodeRef<controls::UI_ProgressBar> mBar;
    qelui::ui::NodeRef<controls::UI_TextButton> mCancel;
    bool mCancelled = false;
    bool mSmall;
    size_t mUpdates = 0;
};

} // namespace qelui::dialogs

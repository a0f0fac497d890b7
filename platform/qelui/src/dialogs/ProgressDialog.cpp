/*
 * Shows a progress bar with two text lines and a cancel button for work that the caller drives.
 * The caller reports progress, gives the dialog turns through ModalTurn() so that events are
 * handled, and finishes with EndModal(). Cancelling stops nothing by itself: it sets mCancelled,
 * which decides the final response.
 */
#include "qelui/dialogs/ProgressDialog.h"

#include "qelui/testing/UIDriver.h"
#include "qelui/ui/NodeManager.h"
#include "qelui/ui/ViewHooks.h"

namespace qelui::dialogs {

using qelui::ui::UI_NodeRef;

UI_ProgressDialog::UI_ProgressDialog(paintrig::Ref<paintrig::Supplier> supplier, zereviz::UTF16String title,
                                     zereviz::UTF16String text, qelui::ui::UI_Node* parent, bool small,
                                     bool cancellable)
    : OS_Dialog(std::move(title), parent, 0, std::move(supplier)), mText(new controls::UI_StaticText("text")),
      mExtra(new controls::UI_StaticText("extraText")), mBar(new controls::UI_ProgressBar("progress")),
      mCancel(new controls::UI_TextButton(kProgressCancelIdentifier, u"Cancel")), mSmall(small)
{
    UI_SetIdentifier("progressDialog");
    UI_SetLocalRectF({0, 0, 400, 130});
    mText->SetValue(std::move(text));
    mText->UI_SetLocalRectF({10, 10, 380, 16});
    mExtra->UI_SetLocalRectF({10, 30, 380, 16});
    mBar->UI_SetLocalRectF({10, 54, 380, 14});
    mBar->SetMaximum(1000);
    mCancel->UI_SetLocalRectF({310, 90, 80, 24});
    ChildPushBack(UI_NodeRef(mText.get()));
    ChildPushBack(UI_NodeRef(mExtra.get()));
    ChildPushBack(UI_NodeRef(mBar.get()));
    // Created and added even when cancelling is not allowed; it is then only hidden, so other
    // methods need no null check.
    ChildPushBack(UI_NodeRef(mCancel.get()));
    if (!cancellable)
        mCancel->UI_Hide();
    // The cancel button only raises the flag: the caller ends the run.
    mCancel->NotifyWhenChanged([this](const controls::ChangedMessage&) { mCancelled = true; });
}

// A negative maximum is treated as 0. The text is replaced on each call, so an empty one clears
// the line.
void UI_ProgressDialog::SetProgress(int32_t value, int32_t maximum, const zereviz::UTF16String& text)
{
    mBar->SetMaximum(maximum > 0 ? maximum : 0);
    mBar->SetValue(value);
    mText->SetValue(text);
    Updated();
}

void UI_ProgressDialog::SetUnknownProgress()
{
    mBar->SetValueUnknown(true);
    Updated();
}

void UI_ProgressDialog::SetText(const zereviz::UTF16String& text) { mText->SetValue(text); }
void UI_ProgressDialog::SetExtraText(const zereviz::UTF16String& text) { mExtra->SetValue(text); }

// Counts progress reports, known or unknown, but not plain text changes. The driver can ask for a
// cancel at a given count; it goes through the button's click as a user's would, and has no effect
// while the button is hidden.
void UI_ProgressDialog::Updated()
{
    ++mUpdates;
    if (qelui::testing::UIDriver::Hooks::TakeProgressCancel(mUpdates) && mCancel->UI_IsShown())
        mCancel->UserClick();
}

void UI_ProgressDialog::ModalTurn()
{
    // Handlers run during the turn may release the dialog, which is still passed to the view
    // afterwards.
    const auto keep = qelui::ui::KeepAlive(this);
    qelui::ui::UI_NodeManager::Get(false)->RunUntilIdle();
    if (auto* view = qelui::ui::GetViewHooks())
        view->ModalTurn(*this);
}

void UI_ProgressDialog::EndModal() { ForceClose(mCancelled ? qelui::ui::kResponseCancel : qelui::ui::kResponseOK); }

} // namespace qelui::dialogs

/*
 * Runs the progress dialog through the loop its caller would write: begin the modal state, report
 * progress, give the dialog a turn, and poll the cancel flag. The driver's queue stands in for the
 * user and is filled before the dialog opens. A cancel only raises the flag, so the caller still
 * ends the modal state itself.
 */
#include <gtest/gtest.h>

#include "qelui/dialogs/ProgressDialog.h"
#include "qelui/testing/UIDriver.h"

using qelui::dialogs::UI_ProgressDialog;
using qelui::testing::UIDriver;

// The caller's loop: updates, turns, and the cancel the user presses at the
// third update, read back as the cancel flag.
TEST(ProgressDialogTest, CancelPressedAtTheThirdUpdate)
{
    // The driver is reached through static calls, so it is reset first lest an earlier test's
    // queue carry over.
    UIDriver::Reset();
    UIDriver::QueueProgressCancel(3);
    qelui::ui::NodeRef<UI_ProgressDialog> dialog(
        new UI_ProgressDialog(qelui::paintrig::NewOSSupplier(), u"Encoding a", u"", nullptr, false, true));
    dialog->Center();
    dialog->BeginModal();
    EXPECT_TRUE(dialog->IsOpen());
    int updates = 0;
    // The limit of 10 ends the loop even if the cancel never arrives; the count check below then
    // fails instead of the test hanging.
    while (!dialog->WasCancelled() && updates < 10) {
        ++updates;
        if (updates == 2)
            dialog->SetUnknownProgress();
        else
            dialog->SetProgress(updates * 100, 1000,
                                u"left: " + std::u16string(1, static_cast<char16_t>(u'0' + updates)));
        dialog->SetExtraText(u"extra");
        dialog->ModalTurn();
        if (updates == 1) {
            EXPECT_DOUBLE_EQ(dialog->GetProgressBar()->GetFraction(), 0.1);
            EXPECT_EQ(dialog->GetText(), u"left: 1");
        }
        if (updates == 2) {
            // Unknown progress drops the fraction to 0 instead of keeping the 0.1 of the first
            // update.
            EXPECT_TRUE(dialog->GetProgressBar()->IsValueUnknown());
            EXPECT_DOUBLE_EQ(dialog->GetProgressBar()->GetFraction(), 0);
        }
    }
    EXPECT_EQ(updates, 3);
    EXPECT_TRUE(dialog->WasCancelled());
    EXPECT_EQ(dialog->GetExtraText(), u"extra");
    // The cancel leaves the dialog open until the caller ends it.
    EXPECT_TRUE(dialog->IsOpen());
    dialog->EndModal();
    EXPECT_FALSE(dialog->IsOpen());
    EXPECT_EQ(dialog->GetResponse(), qelui::ui::kResponseCancel);
}

TEST(ProgressDialogTest, WithoutCancelButtonTheQueuedCancelDoesNothing)
{
    UIDriver::Reset();
    UIDriver::QueueProgressCancel(1);
    qelui::ui::NodeRef<UI_ProgressDialog> dialog(
        new UI_ProgressDialog(qelui::paintrig::NewOSSupplier(), u"t", u"x", nullptr, false, false));
    dialog->BeginModal();
    dialog->SetProgress(5, 10);
    EXPECT_FALSE(dialog->WasCancelled());
    EXPECT_EQ(dialog->GetText(), u"");
    dialog->CloseBoxClicked();
    EXPECT_TRUE(dialog->WasCancelled());
    dialog->EndModal();
}

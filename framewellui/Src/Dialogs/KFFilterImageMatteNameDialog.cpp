// The matte image name dialog: the toolkit's file-open dialog with the one
// filter the effect gives, and the chosen file's full path handed back.
#include "Dialogs/Runners.h"
#include "framewellui/FramewellUI.h"
#include "framewellui/KFFilterImageMatteNameDialogDataExchange.h"
#include "qelcore/Localizer.h"
#include "qelui/dialogs/Dialogs.h"

namespace Frw::UI {

FRW_DIALOG_RUNNER(RunKFFilterImageMatteNameDialog)
{
    (void)supplier;
    CheckInputContract(dialogID == kKFFilterImageMatteNameDialogID, "inDialogID == kKFFilterImageMatteNameDialogID",
                       "Src/Dialogs/KFFilterImageMatteNameDialog.cpp", __LINE__);
    auto matte = QueryDataExchange<IKFFilterImageMatteNameDialogDataExchange>(
        dataExchange, IKFFilterImageMatteNameDialogDataExchange::kIID);
    if (!matte.Get_NoThrow())
        throw QDR::NullInterfaceException();
    qelui::dialogs::FileDialogFilterInfo filter;
    matte->GetFileTypeDescription(filter.description);
    matte->GetFileTypeExtensions(filter.extensions);
    qelui::dialogs::OS_FileOpenDialog dialog(parent, {filter}, 0, 4);
    dialog.SetWindowTitle(zereviz::config::Localize(
        "$$$/FramewellUI/KFFilterImageMatteNameDialog/kStrDialogCaption=Select a Matte Image"));
    if (dialog.RunModal() == qelui::dialogs::kFileDialogConfirmed)
        matte->SetFileName(dialog.GetFile());
    else
        matte->SetCancelled(true);
}

} // namespace Frw::UI

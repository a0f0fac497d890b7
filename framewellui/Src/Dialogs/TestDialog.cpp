// The test dialog: its runner checks the identifier and shows nothing.
#include "Dialogs/Runners.h"
#include "framewellui/FramewellUI.h"

namespace Frw::UI {

FRW_DIALOG_RUNNER(RunTestDialog)
{
    (void)supplier;
    (void)parent;
    CheckInputContract(dialogID == kTestDialogID, "inDialogID == kTestDialogID", "Src/Dialogs/TestDialog.cpp",
                       __LINE__);
    (void)dataExchange;
}

} // namespace Frw::UI

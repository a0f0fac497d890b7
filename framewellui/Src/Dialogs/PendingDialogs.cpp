// Runners of the dialogs still to be built (the movie exporter's): each
// makes its run's first checks (identifier, data-exchange interface) and
// shows nothing.
#include "Dialogs/Runners.h"
#include "framewellui/FramewellUI.h"

namespace Frw::UI {
namespace {

void CheckedRun(const UTF16String& dialogID, const UTF16String& expected, const char* idText,
                const QDR::InterfaceRef<QDR::QDRUnknown>& dataExchange, const QDR::IID* iid, const char* source)
{
    CheckInputContract(dialogID == expected, idText, source, __LINE__);
    if (iid) {
        auto found = QueryDataExchange<QDR::QDRUnknown>(dataExchange, *iid);
        CheckInputContract(found.Get_NoThrow() != nullptr, "dataExchange != NULL", source, __LINE__);
    }
}

} // namespace

FRW_DIALOG_RUNNER(RunExporterQuickTimePrefsDialog)
{
    (void)supplier, (void)parent;
    CheckedRun(dialogID, kExporterQuickTimePrefsDialogID, "inDialogID == kExporterQuickTimePrefsDialogID",
               dataExchange, &kExporterQuickTimePrefsDataExchangeIID, "Src/Dialogs/ExporterQuickTimePrefsDialog.cpp");
}

} // namespace Frw::UI

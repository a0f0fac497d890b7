// The runners of the dialogs, one per identifier.
#pragma once

#include "DialogSupport.h"

namespace Frw::UI {

// Expands to the whole signature, so the declarations, the definitions and the dispatch table
// can't drift apart. A body written under it finds its arguments as dialogID, dataExchange,
// supplier and parent, and a change here reaches all the runners at once.
#define FRW_DIALOG_RUNNER(name)                                                                    \
    void name(const UTF16String& dialogID, const QDR::InterfaceRef<QDR::QDRUnknown>& dataExchange, \
              const paintrig::SupplierInterface* supplier, qelui::ui::UI_Node* parent)

FRW_DIALOG_RUNNER(RunREDImporterSetupDialog);
FRW_DIALOG_RUNNER(RunPixmoorImporterPrefsDialog);
FRW_DIALOG_RUNNER(RunImporterDPXPrefsDialog);
FRW_DIALOG_RUNNER(RunPlayerFramewellSettingsDialog);
FRW_DIALOG_RUNNER(RunFWDeviceControlDialog);
FRW_DIALOG_RUNNER(RunAsioOverWaveSettingsDialog);
FRW_DIALOG_RUNNER(RunTestDialog);
FRW_DIALOG_RUNNER(RunExporterQuickTimePrefsDialog);
FRW_DIALOG_RUNNER(RunKFFilterImageMatteNameDialog);

} // namespace Frw::UI

/*
 * Opens a dialog by its text identifier and registers the drawing suites once for several callers.
 * DispatchDialog walks a fixed table from identifier to runner and hands its four arguments to the
 * first match. Initialize and Shutdown share one counter under one lock: the suites are registered
 * when the count leaves 0, and nested calls just move it.
 */
#include "framewellui/FramewellUI.h"

#include "Dialogs/Runners.h"
#include "HoneybellSupport/HoneybellSupport.h"
#include "QDR/CriticalSection.h"

namespace Frw::UI {

// The identifiers are compared whole and their prefixes follow more than one pattern, so a caller
// must pass the exact text.
const zereviz::UTF16String kREDImporterSetupDialogID = u"tollanware.framewell.ui.REDImporter.Settings.Modal";
const zereviz::UTF16String kPixmoorImporterPrefsDialogID = u"tollanware.framewell.ui.PixmoorImporter.Settings.Modal";
const zereviz::UTF16String kImporterDPXPrefsDialogID = u"tollanware.com.Framewell.ImporterDPX.PrefsDialog";
const zereviz::UTF16String kPlayerFramewellSettingsDialogID =
    u"tollanware.com.Framewell.PlayerFramewell.SettingsDialog";
const zereviz::UTF16String kFWDeviceControlDialogID = u"tollanware.framewell.ui.FWDeviceControl.Settings.Modal";
const zereviz::UTF16String kAsioOverWaveSettingsDialogID = u"tollanware.com.Framewell.AsioOverWave.SettingsDialog";
const zereviz::UTF16String kTestDialogID = u"tollanware.framewell.ui.test.modal";
const zereviz::UTF16String kExporterQuickTimePrefsDialogID =
    u"tollanware.com.Framewell.ExporterQuickTimeHost.PrefsDialog";
const zereviz::UTF16String kKFFilterImageMatteNameDialogID =
    u"tollanware.dialogs.KFFilterImageMatteName.Settings.Modal";

namespace {

struct DialogEntry {
    // The address is held and not a copy of the text: it is fixed before the string is
    // constructed, so the table needs no order of initialisation.
    const zereviz::UTF16String* identifier;
    DialogRunner runner;
};

// A new dialog needs a row here as well as its identifier and runner, or DispatchDialog answers
// false for it.
const DialogEntry kDialogs[] = {
    {&kREDImporterSetupDialogID, RunREDImporterSetupDialog},
    {&kPixmoorImporterPrefsDialogID, RunPixmoorImporterPrefsDialog},
    {&kImporterDPXPrefsDialogID, RunImporterDPXPrefsDialog},
    {&kPlayerFramewellSettingsDialogID, RunPlayerFramewellSettingsDialog},
    {&kFWDeviceControlDialogID, RunFWDeviceControlDialog},
    {&kAsioOverWaveSettingsDialogID, RunAsioOverWaveSettingsDialog},
    {&kTestDialogID, RunTestDialog},
    {&kExporterQuickTimePrefsDialogID, RunExporterQuickTimePrefsDialog},
    {&kKFFilterImageMatteNameDialogID, RunKFFilterImageMatteNameDialog},
};

QDR::CriticalSection sLibraryLock;
int32_t sInitCount = 0; // under sLibraryLock

} // namespace

int32_t Initialize()
{
    QDR::CriticalSectionLock lock(sLibraryLock);
    // Registration runs with the lock held, so a second thread waits until it is done. After two
    // calls and one Shutdown the count is 1, and another Initialize registers nothing.
    if (sInitCount == 0) {
        tollansdk::PaintrigSuiteHelper helper;
        helper.SetRegisterFunction(std::make_shared<tollansdk::PaintrigSuiteHelper::RegisterFunction>(
            [](const char* name, int32_t version, const void* table) {
                // A non-zero result leaves as an exception before the count goes up, so the next
                // Initialize tries again.
                if (int result = Zq::HoneybellSupport::RegisterSuite(name, version, table))
                    throw PAINTRIG_Exception(result);
            }));
        helper.RegisterSuites();
    }
    ++sInitCount;
    return 0;
}

int32_t Shutdown()
{
    QDR::CriticalSectionLock lock(sLibraryLock);
    // An unmatched Shutdown must not leave the count below 0: the next
    // Initialize would then register nothing.
    if (sInitCount > 0)
        --sInitCount;
    return 0;
}

bool DispatchDialog(const zereviz::UTF16String& dialogID, const QDR::InterfaceRef<QDR::QDRUnknown>& dataExchange,
                    const paintrig::SupplierInterface* supplier, qelui::ui::UI_Node* parent)
{
    for (const DialogEntry& entry : kDialogs) {
        if (dialogID == *entry.identifier) {
            // True means that the identifier was known. The runner returns nothing, so how the
            // dialog ended doesn't come back this way.
            entry.runner(dialogID, dataExchange, supplier, parent);
            return true;
        }
    }
    return false;
}

} // namespace Frw::UI

// The library's modal message box and the save-as dialog for output files,
// shared by every view of the dialog and by other libraries.
#pragma once

#include <cstdint>

#include "QDR/InterfaceRef.h"
#include "qelcore/String.h"
#include "qelui/paintrig/Paintrig.h"
#include "tunedeck/TuneDeck.h"
#include "writerhost/ExporterModule.h"

namespace qelui::ui {
class UI_Node;
}

namespace QVTUI {

enum MessageBoxType : uint32_t {
    kMessageBoxType_OK = 0,
    kMessageBoxType_OKCancel = 1,
    kMessageBoxType_YesNo = 2,
    kMessageBoxType_YesNoCancel = 3,
};

// Passed to the toolkit's icon of the same number.
enum Icon : uint32_t {
    kIcon_None = 0,
    kIcon_Question = 1,
    kIcon_Warning = 2,
    kIcon_Stop = 3,
};

enum Response : uint32_t {
    kResponse_Yes = 0,
    kResponse_No = 1,
    // Also every answer that is no button of the box.
    kResponse_Cancel = 2,
    kResponse_OK = 3,
};

TUNEDECK_EXPORT Response QVTMessageBox(const paintrig::Supplier* supplier, qelui::ui::UI_Node* parent,
                                       const zereviz::UTF16String& title, const zereviz::UTF16String& message,
                                       MessageBoxType type, Icon icon);

namespace Dialogs {
// Asks for an output file; on a choice `path` gets its full path and
// `fileExists` (when given) whether it was there already; otherwise `path`
// stays and `fileExists` becomes false.
TUNEDECK_EXPORT void DisplaySaveAsDialog(qelui::ui::UI_Node* parent, zereviz::UTF16String& path,
                                         const zereviz::UTF16String& defaultFolder,
                                         const zereviz::UTF16String& fileName, const zereviz::UTF16String& extension,
                                         QDR::InterfaceRef<Zq::IExporterModule> module, bool* fileExists);
} // namespace Dialogs

} // namespace QVTUI

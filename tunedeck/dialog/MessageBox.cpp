/*
 * Shows two modal dialogs and translates between this library's terms and the toolkit's. The
 * message box turns its type into a toolkit button mask and a default button, then turns the
 * pressed button back into a Response. The save dialog builds a single file filter from what the
 * exporter module produces and from the extension, and replaces the caller's path only when the
 * user confirms.
 */
#include "tunedeck/MessageBox.h"

#include <vector>

#include "QDR/PathUtils.h"
#include "qelcore/Localizer.h"
#include "qelui/dialogs/Dialogs.h"

namespace QVTUI {

namespace dlg = qelui::dialogs;

Response QVTMessageBox(const paintrig::Supplier* supplier, qelui::ui::UI_Node* parent,
                       const zereviz::UTF16String& title, const zereviz::UTF16String& message, MessageBoxType type,
                       Icon icon)
{
    // A type outside the four cases below reaches the toolkit unchanged, as button mask and as
    // default button alike.
    uint32_t buttons = type, defaultButton = type;
    switch (type) {
    case kMessageBoxType_OK:
        buttons = dlg::kButtonOK;
        defaultButton = dlg::kButtonOK;
        break;
    case kMessageBoxType_OKCancel:
        buttons = dlg::kButtonOK | dlg::kButtonCancel;
        defaultButton = dlg::kButtonOK;
        break;
    case kMessageBoxType_YesNo:
        buttons = dlg::kButtonYes | dlg::kButtonNo;
        defaultButton = dlg::kButtonYes;
        break;
    case kMessageBoxType_YesNoCancel:
        buttons = dlg::kButtonYes | dlg::kButtonNo | dlg::kButtonCancel;
        defaultButton = dlg::kButtonYes;
        break;
    }
    // The library's icons are the toolkit's numbers; others pass unchanged.
    const auto toolkitIcon = static_cast<int32_t>(icon);
    dlg::UI_MessageBox box(supplier, title, message, buttons, defaultButton, toolkitIcon, qelui::ui::KeepAlive(parent),
                           0, 0.0f, 0.0f);
    switch (box.RunModal()) {
    case dlg::kButtonOK: return kResponse_OK;
    case dlg::kButtonYes: return kResponse_Yes;
    case dlg::kButtonNo: return kResponse_No;
    // Anything but OK, Yes or No counts as Cancel, so even a box without a Cancel button can
    // return kResponse_Cancel.
    default: return kResponse_Cancel;
    }
}

namespace Dialogs {

void DisplaySaveAsDialog(qelui::ui::UI_Node* parent, zereviz::UTF16String& path,
                         const zereviz::UTF16String& defaultFolder, const zereviz::UTF16String& fileName,
                         const zereviz::UTF16String& extension, QDR::InterfaceRef<Zq::IExporterModule> module,
                         bool* fileExists)
{
    using zereviz::config::Localize;
    // This stays the label for a null module and for one that does both audio and video.
    zereviz::UTF16String kind = Localize("$$$/QVT/Frontend/Dialogs/VideoFiles=Video Files");
    if (module) {
        if (module->DoesAudio() && !module->DoesVideo())
            kind = Localize("$$$/QVT/Frontend/Dialogs/AudioFiles=Audio Files");
        // Single frames win over audio only.
        if (module->SingleFrame())
            kind = Localize("$$$/QVT/Frontend/Dialogs/StillFiles=Still Files");
    }
    // One leading dot is dropped because the filter label adds its own: ".mov" and "mov" both give
    // "*.mov".
    const zereviz::UTF16String ext = !extension.empty() && extension.front() == u'.' ? extension.substr(1) : extension;

    std::vector<dlg::FileDialogFilterInfo> filters{{kind + u"(*." + ext + u")", ext, ext}};
    dlg::OS_FileSaveAsDialog dialog(parent, std::move(filters), 0, fileName, 6);
    dialog.SetWindowTitle(Localize("$$$/QVT/Frontend/Dialogs/SaveAsDialogTitle=Save As"));
    dialog.SetDefaultDirectory(defaultFolder);
    if (dialog.RunModal() == dlg::kFileDialogConfirmed) {
        path = dialog.GetFile();
        // The check runs on the path just chosen; on cancel the flag becomes false and path keeps
        // its old value.
        if (fileExists)
            *fileExists = QDR::PathUtils::ExistsOnDisk(path);
    } else if (fileExists) {
        *fileExists = false;
    }
    module = nullptr;
}

} // namespace Dialogs
} // namespace QVTUI

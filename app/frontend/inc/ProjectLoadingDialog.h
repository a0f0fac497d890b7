// The modal progress dialog shown while a linked project loads, fed by the
// media link's progress messages for that project, and the routine that
// runs a load under it.
#pragma once

#include <functional>

#include "QDR/InterfaceRef.h"
#include "QDR/Listener.h"
#include "qelui/dialogs/ProgressDialog.h"

namespace QVT::Frontend {

class ProjectLoadingDialog : public qelui::dialogs::UI_ProgressDialog, public QDR::Listener {
public:
    // Listens on the media link's progress station while it lives.
    explicit ProjectLoadingDialog(zereviz::UTF16String projectPath);
    ~ProjectLoadingDialog() override;

    void HandleMessage(const QDR::Message& message) override;
    // The close box ends the run with response 0.
    void CloseBoxClicked() override { RequestClose(qelui::ui::kResponseCancel); }

private:
    zereviz::UTF16String mProjectPath;
};

// The answer when the dialog was closed before the load ended.
inline constexpr int32_t kResultProjectLoadClosed = int32_t(0xA00F0007);

// Runs `load` on an I/O-bound worker under a ProjectLoadingDialog for the
// creator's project file and answers its result, or kResultProjectLoadClosed
// when the user closed the dialog first (the load then ends in the
// background). A creator without the linked-media interface raises
// QDR::NullInterfaceException before any dialog.
int32_t RunProjectLoadWithProgress(const QDR::InterfaceRef<QDR::QDRUnknown>& mediaCreator,
                                   std::function<int32_t()> load);

} // namespace QVT::Frontend

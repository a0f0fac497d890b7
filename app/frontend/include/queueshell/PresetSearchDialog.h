// A dialog that lists the presets whose names match what the user types:
// each word of the text, in order, with anything between them.
#pragma once

#include "QDR/InterfaceRef.h"
#include "qelui/controls/Controls.h"
#include "qelui/controls/Views.h"
#include "qelui/ui/Layout.h"
#include "qelui/ui/Window.h"
#include "queueshell/QueueShellExport.h"
#include "transcodecore/PresetDb.h"

namespace QVT::Frontend {

class PresetSearchDialog : public qelui::ui::UI_ArchivedDialog {
public:
    // Lists every preset at once; without a preset database raises
    // QDR::NullInterfaceException.
    QUEUESHELL_EXPORT explicit PresetSearchDialog(qelui::ui::OS_Window* parent);
    QUEUESHELL_EXPORT ~PresetSearchDialog() override;

private:
    void SearchChanged(const qelui::controls::UI_InteractiveControlChangedMessage& message);

    TranscodeCore::IPresetDbRef mPresetDb;
    qelui::ui::NodeRef<qelui::controls::UI_TextEdit> mSearchText;
    qelui::ui::NodeRef<qelui::controls::UI_ListBox> mResults;
};

} // namespace QVT::Frontend

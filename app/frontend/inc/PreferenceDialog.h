// The preferences dialog: its pages in a fixed order (some only when their
// feature is there), opened on the page the caller names.
#pragma once

#include "PreferencePages.h"
#include "QDR/Listener.h"
#include "qelui/dialogs/PagedDialog.h"

namespace QVT::Frontend {

class BatchUI;

// Page IDs; the Memory and Memory Details pages share 5.
inline constexpr uint32_t kPreferencePageGeneral = 1;
inline constexpr uint32_t kPreferencePageMedia = 2;
inline constexpr uint32_t kPreferencePageMetadata = 3;
inline constexpr uint32_t kPreferencePageMetadataUpload = 4;
inline constexpr uint32_t kPreferencePageMemory = 5;

class PreferenceDialog : public qelui::dialogs::UI_PagedDialog {
public:
    // Without the metadata-service manager raises QDR::NullInterfaceException.
    PreferenceDialog(uint32_t initialPageID, qelui::ui::UI_Node* parent);
    ~PreferenceDialog() override;
    const char* UI_GetClassName() const override { return "PreferenceDialog"; }

    GeneralPreferencePage* GetGeneralPage() const { return mGeneralPage.get(); }

    void ActivePageChanged(uint32_t) override {}
    void ActivePageWillChange(uint32_t) override {}

private:
    qelui::ui::NodeRef<GeneralPreferencePage> mGeneralPage;
};

// Opens the dialog modally on the page; `listener` (may be null) hears the
// General page's change notice while the dialog is open. Afterwards the
// queue view refreshes its metadata-project column.
void OpenPreferenceDialog(uint32_t initialPageID, qelui::ui::UI_Node* parent, BatchUI* view, QDR::Listener* listener);

} // namespace QVT::Frontend

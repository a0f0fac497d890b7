// The metadata dialogs: the metadata editor (where an output's XMP goes,
// its export template and preservation rule, and the packet itself) and the
// template editor that writes export templates and preservation rules, with
// the library's two entry points that run them modally.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "Kvx/BinaryData.h"
#include "qelcore/String.h"
#include "qelmetadataui/MetadataView.h"
#include "qelui/controls/Controls.h"
#include "qelui/controls/HotText.h"
#include "qelui/ui/Layout.h"
#include "tunedeck/metadata/MetadataSupport.h"

namespace QVTUI {

// XMP export option bits.
inline constexpr uint32_t kXMPOptionSidecar = 1;
inline constexpr uint32_t kXMPOptionEmbed = 2;
inline constexpr uint32_t kXMPOptionExcludeAll = 4;
inline constexpr uint32_t kXMPOptionSequenceMarkers = 8;
// lockedOptions: the format always writes a sidecar and never embeds.
inline constexpr uint32_t kXMPLockedSidecarOnly = 2;

// Export-option pop-up items.
inline constexpr int32_t kExportOptionEmbed = 0;
inline constexpr int32_t kExportOptionSidecar = 1;
inline constexpr int32_t kExportOptionBoth = 2;
inline constexpr int32_t kExportOptionNone = 3;

struct MetadataDialogSettings {
    uint32_t exportOptions = 0;
    uint32_t lockedOptions = 0;
    zereviz::UTF16String templateName;         // full path; empty: "All Metadata"
    zereviz::UTF16String thinningTemplateName; // full path; empty: both pseudo-entries

    zereviz::UTF16String GetTemplateName() const { return templateName; }
    zereviz::UTF16String GetThinningTemplateName() const { return thinningTemplateName; }
};

class MetadataDialog : public qelui::ui::UI_ArchivedDialog {
public:
    MetadataDialog(qelui::ui::UI_Node* parent, const std::string& packet,
                   boost::shared_ptr<MetadataDialogSettings> settings);
    ~MetadataDialog() override;
    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    bool UI_WantsKeyboardFocus() const override { return true; }
    virtual void SetInitialFocus();

    // Folds the edits made under the selected export template into the base packet.
    bool ApplySelectedTemplate();
    uint32_t& GetExportOptions(uint32_t& options);
    const zereviz::UTF16String& GetSelectedTemplateName() const { return mTemplateName; }
    const zereviz::UTF16String& GetSelectedThinningTemplateName() const { return mThinningTemplateName; }
    std::string GetOutputPacket();
    void RunTemplateEditor(bool exportTemplate, const zereviz::UTF16String& name);
    void UpdateTemplateButtons();

    bool LoadTemplate(const zereviz::UTF16String& path);
    void MergeTemplateWithMetadata(const zereviz::UTF16String& path);
    void FillTemplateList();
    void FillThinningTemplateList();

    // For tests and the settings view.
    qelmetadataui::MetadataView& GetMetadataView() const { return *mMetadataView; }
    const std::vector<zereviz::UTF16String>& GetTemplatePaths() const { return mTemplatePaths; }
    const std::vector<zereviz::UTF16String>& GetThinningTemplatePaths() const { return mThinningTemplatePaths; }
    const TemplateCache& GetTemplateCache() const { return mCache; }

private:
    void OnTemplateChanged();
    void OnThinningTemplateChanged();
    void OnExportOptionChanged();
    void OnSearchTextChanged();
    void OnNewOrEditTemplate(bool exportTemplate, bool edit);
    void OnDeleteTemplate(bool exportTemplate);
    void SupplyDeleteImage(const qelui::controls::UI_PictureSupplyMessage& message);
    void ShowEntry(const zereviz::UTF16String& path);
    void AdjustLayout();
    MetadataBufferProvider& BaseProvider();

    qelmetadataui::MetadataView* mMetadataView = nullptr;
    qelui::controls::UI_OutlineBox* mOutputBox = nullptr;
    qelui::controls::UI_OutlineBox* mSourceBox = nullptr;
    qelui::controls::UI_Checkbox* mSequenceMarkersCheckbox = nullptr;
    qelui::controls::UI_Popup* mTemplatePopup = nullptr;
    qelui::controls::UI_Popup* mThinningTemplatePopup = nullptr;
    qelui::controls::UI_Popup* mExportOptionPopup = nullptr;
    qelui::controls::UI_SearchBox* mSearchBox = nullptr;
    qelui::controls::UI_TextButton* mEditTemplateButton = nullptr;
    qelui::controls::UI_TextButton* mEditThinningTemplateButton = nullptr;
    qelui::controls::UI_TextButton* mNewTemplateButton = nullptr;
    qelui::controls::UI_TextButton* mNewThinningTemplateButton = nullptr;
    qelui::controls::UI_PictureButton* mDeleteTemplateButton = nullptr;
    qelui::controls::UI_PictureButton* mDeleteThinningTemplateButton = nullptr;
    boost::shared_ptr<MetadataDialogSettings> mSettings;
    zereviz::UTF16String mSearchText;
    zereviz::UTF16String mTemplateName;
    zereviz::UTF16String mThinningTemplateName;
    std::vector<zereviz::UTF16String> mTemplatePaths;
    std::vector<zereviz::UTF16String> mThinningTemplatePaths;
    TemplateCache mCache;
    uint32_t mLastTemplateIndex = 0;
};

class MetadataTemplateExportDialog : public qelui::ui::UI_ArchivedDialog {
public:
    MetadataTemplateExportDialog(qelui::ui::UI_Node* parent, bool exportTemplate, const zereviz::UTF16String& path,
                                 const zereviz::UTF16String& title);
    ~MetadataTemplateExportDialog() override;
    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    bool UI_WantsKeyboardFocus() const override { return true; }
    virtual void SetInitialFocus();

    // The close check; true keeps the dialog open.
    bool CheckTemplateName(int32_t response, bool exportTemplate, bool isNew);
    XMPMetaRef AccessMetadata();
    // Writes the template through the safe save; false (with the path
    // still given) when the file could not be written.
    bool SaveTemplate(zereviz::UTF16String& path);

    qelmetadataui::MetadataView& GetMetadataView() const { return *mMetadataView; }
    const zereviz::UTF16String& GetFolder() const { return mFolder; }
    bool IsExportTemplate() const { return mExportTemplate; }

private:
    void OnSearchTextChanged();
    void OnSelectAll(bool enable);
    void AdjustLayout();

    qelmetadataui::MetadataView* mMetadataView = nullptr;
    MetadataBufferProviderPtr mProvider;
    qelui::controls::UI_SearchBox* mSearchBox = nullptr;
    qelui::controls::UI_TextButton* mEnableAllButton = nullptr;
    qelui::controls::UI_TextButton* mDisableAllButton = nullptr;
    qelui::controls::UI_TextEdit* mNameEdit = nullptr;
    zereviz::UTF16String mSearchText;
    zereviz::UTF16String mFolder;
    bool mExportTemplate;
};

namespace Dialogs {
// Runs the metadata editor; after OK the settings get the option word and
// the two template paths and the packet the edited packet. Answers the
// toolkit's response (1 OK).
TUNEDECK_EXPORT int32_t DisplayMetadataDialog(qelui::ui::UI_Node* parent, Kvx::BinaryData& packet,
                                              boost::shared_ptr<MetadataDialogSettings> settings);
// Runs the template editor; after a save the out path is the saved file's
// full path (cleared first). A template that could not be written is
// reported to the user and answers 0 with an empty path.
TUNEDECK_EXPORT int32_t DisplayMetadataTemplateExportDialog(qelui::ui::UI_Node* parent, bool exportTemplate,
                                                            const zereviz::UTF16String& path,
                                                            zereviz::UTF16String& outPath);
} // namespace Dialogs

} // namespace QVTUI

// The pages of the preferences dialog. Each reads its settings when it is
// built and writes them when the dialog closes with OK.
#pragma once

#include <map>
#include <string>

#include "QDR/InterfaceRef.h"
#include "QDR/Listener.h"
#include "QDR/Station.h"
#include "qelui/controls/Controls.h"
#include "qelui/controls/HotText.h"
#include "qelcore/Threads.h"
#include "qelui/dialogs/PagedDialog.h"

namespace QVT::Frontend {

// The time display codes of the display-format pop-up.
inline constexpr uint32_t kTimeDisplayDefault = 102;

class GeneralPreferencePage : public qelui::dialogs::UI_ArchivedPageBase {
public:
    GeneralPreferencePage(uint32_t pageID, qelui::ui::UI_Node* parent);
    ~GeneralPreferencePage() override;
    const char* UI_GetClassName() const override { return "GeneralPreferencePage"; }

    void Accept() override;
    void Cancel() override;

    // The page's station carries ApplicationPreferenceChanged after an OK.
    void AddListener(QDR::Listener* listener);
    void RemoveListener(QDR::Listener* listener);
    const QDR::StationID& GetStation() const { return mStation; }

    virtual void OutputFolderChanged();
    virtual void StartWhenIdleChanged();
    virtual void BrowseOutputFolder();
    virtual void DefaultBrightness();
    virtual void BrightnessMoving(const qelui::controls::UI_InteractiveControlChangedMessage& message);
    virtual void DisplayFormatChanged();
    // The language pop-up stores its choice itself.
    virtual void LanguageChanged() {}

private:
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mWarn;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mIncrement;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mRemoveAtExit;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mUseOutputFolder;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mStartWhenIdle;
    qelui::ui::NodeRef<qelui::controls::UI_HotTextNumber> mIdleTime;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mPreview;
    qelui::ui::NodeRef<qelui::controls::UI_Slider> mBrightness;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mOutputFolder;
    double mBrightnessAtOpen = 0;
    std::map<zereviz::UTF16String, int32_t> mTimeDisplays;
    QDR::StationID mStation;
    // Warn, increment, remove at exit, use output folder, start when idle, preview.
    bool mInitial[6] = {true, true, true, false, false, true};
};

// Makes the number fields of the page layouts from their archive settings
// (decimalPlaces, minValue, maxValue, increment, value and the post label
// in `text`); answers nothing for other classes.
qelui::ui::UI_NodeRef MakeArchivedNumberField(const std::string& className, const qelui::ui::LayoutElement& element);

} // namespace QVT::Frontend

namespace QVT::Frontend {

// The metadata-upload page. The account part never shows here: the page
// stays behind its loading text. The password entry is never read.
class SkyloomPreferencePage : public qelui::dialogs::UI_ArchivedPageBase {
public:
    SkyloomPreferencePage(uint32_t pageID, qelui::ui::UI_Node* parent);
    ~SkyloomPreferencePage() override;
    const char* UI_GetClassName() const override { return "SkyloomPreferencePage"; }

    void Accept() override;
    void Cancel() override;

    virtual void Nothing() {}
    virtual void ShowSignedOutForm();
    virtual void SignInClicked() {}
    virtual void ProjectChanged() {}
    virtual void EnableChanged();

    const QDR::StationID& GetStation() const { return mStation; }
    // Process-wide: pages made so far, and pages alive now.
    static int32_t GetPageGeneration();
    static int32_t GetLivePageCount();

private:
    qelui::ui::UI_NodeRef mContainer;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mEnable;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mHideColumn;
    qelui::ui::NodeRef<qelui::controls::UI_TextEdit> mEmail;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mAccountText;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mServerText;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mPasswordLabel;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mLoadingText;
    qelui::ui::NodeRef<qelui::controls::UI_TextEdit> mPassword;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mRememberMe;
    qelui::ui::NodeRef<qelui::controls::UI_TextButton> mSignIn;
    qelui::ui::NodeRef<qelui::controls::UI_Popup> mProjects;
    QDR::StationID mStation;
    bool mUploadEnabled = false;
    bool mHideColumnAtOpen = true;
    zereviz::UTF16String mCurrentProject;
    int32_t mChosenProject = 0;
    bool mSignedOutFormShown = false;
    std::shared_ptr<zereviz::threads::AsyncThreadedExecutor> mExecutor;
};

} // namespace QVT::Frontend

namespace QVT::Frontend {

// The Memory page: the media link's shared-memory pane in a framed group,
// saved on OK when its value changed. The details variant shows the
// link's details pane and saves nothing.
class MemoryPreferencePage : public qelui::dialogs::UI_PageBase {
public:
    // Without the media manager raises QDR::NullInterfaceException.
    MemoryPreferencePage(qelui::ui::UI_Dialog* dialog, uint32_t pageID, zereviz::UTF16String title, bool details);
    ~MemoryPreferencePage() override;
    const char* UI_GetClassName() const override { return "MemoryPreferencePage"; }

    qelui::ui::UI_NodeRef GetRoot() override { return mRoot; }
    void Accept() override;
    void Cancel() override {}

private:
    qelui::ui::UI_Dialog* mDialog;
    qelui::ui::UI_NodeRef mRoot;
    double mValueAtOpen = 0;
    qelui::ui::UI_NodeRef mPane;
};

} // namespace QVT::Frontend

namespace QDR {
class IBatchOperation;
}
namespace qelui::dialogs {
class UI_ProgressDialog;
}

namespace QVT::Frontend {

// The Media page: where the media cache files and database live, whether
// cache files go next to their media, and the database's clean.
class MediaPreferencePage : public qelui::dialogs::UI_ArchivedPageBase, public QDR::Listener {
public:
    // How long a clean's dialog stays up at least, in milliseconds.
    static constexpr int64_t kCleanMinimumMilliseconds = 750;

    MediaPreferencePage(uint32_t pageID, qelui::ui::UI_Node* parent);
    ~MediaPreferencePage() override;
    const char* UI_GetClassName() const override { return "MediaPreferencePage"; }

    void Accept() override;
    void Cancel() override {}

    virtual void BrowseCacheFilesFolder();
    virtual void BrowseDatabaseFolder();
    virtual void CleanDatabase();
    void HandleMessage(const QDR::Message& message) override;

    bool GetMoveExistingDatabase() const { return mMoveExistingDatabase; }

private:
    void FinishClean();
    void FitLayout();

    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mSideBySide;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mFilesFolder;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mFilesCaption;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mDatabaseFolder;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mDatabaseCaption;
    bool mInitialSideBySide = false;
    bool mMoveExistingDatabase = false;
    qelui::ui::NodeRef<qelui::dialogs::UI_ProgressDialog> mProgress;
    QDR::InterfaceRef<QDR::IBatchOperation> mClean;
    QDR::StationID mCleanStation;
    int64_t mCleanStart = 0;
};

// True when the folder may hold media caches; otherwise tells the user why
// not with a stop message over the node and answers false.
bool CheckMediaLocation(const zereviz::UTF16String& path, qelui::ui::UI_Node* node);

namespace Dialog {
// Answers of the move-or-delete prompt.
inline constexpr int32_t kMoveOrDeleteCancel = 0;
inline constexpr int32_t kMoveOrDeleteMove = 1;
inline constexpr int32_t kMoveOrDeleteDelete = 2;
} // namespace Dialog

// Asks whether to move the existing media cache database to a new folder
// or delete it; a close without a button answers Cancel.
int32_t ShowMoveOrDeletePrompt(qelui::ui::UI_Node* parent);

} // namespace QVT::Frontend

namespace QVT::Frontend {

// The XMP export option word's bits.
inline constexpr uint32_t kXMPCreateSidecar = 0x1;
inline constexpr uint32_t kXMPEmbed = 0x2;
inline constexpr uint32_t kXMPExcludeSource = 0x4;
inline constexpr uint32_t kXMPExportMarkers = 0x8;
inline constexpr uint32_t kXMPExportOptionsDefault = kXMPEmbed | kXMPExportMarkers;

// The Metadata page: where XMP goes with every output, the preservation
// rule and export template files, the markers and the write-ID switch.
class MetadataPreferencePage : public qelui::dialogs::UI_ArchivedPageBase {
public:
    MetadataPreferencePage(uint32_t pageID, qelui::ui::UI_Node* parent);
    ~MetadataPreferencePage() override;
    const char* UI_GetClassName() const override { return "MetadataPreferencePage"; }

    void Accept() override;
    void Cancel() override {}

    void ListChanged(bool exportTemplate);
    void NewOrEdit(bool exportTemplate, bool edit);
    void Delete(bool exportTemplate);
    // The delete buttons' picture for the state flags and icon type.
    static std::string DeletePictureName(uint32_t stateFlags, int32_t iconType);

    const std::vector<zereviz::UTF16String>& GetPaths(bool exportTemplate) const
    {
        return exportTemplate ? mTemplatePaths : mRulePaths;
    }

private:
    void FillList(bool exportTemplate);
    void RefreshButtons();
    void FitLayout();
    qelui::controls::UI_Popup& List(bool exportTemplate) { return exportTemplate ? *mTemplates : *mRules; }

    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mMarkers;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mWriteID;
    qelui::ui::NodeRef<qelui::controls::UI_Popup> mTemplates;
    qelui::ui::NodeRef<qelui::controls::UI_Popup> mRules;
    qelui::ui::NodeRef<qelui::controls::UI_Popup> mExportOption;
    qelui::ui::NodeRef<qelui::controls::UI_TextButton> mEditTemplate;
    qelui::ui::NodeRef<qelui::controls::UI_TextButton> mEditRule;
    qelui::ui::NodeRef<qelui::controls::UI_TextButton> mNewTemplate;
    qelui::ui::NodeRef<qelui::controls::UI_TextButton> mNewRule;
    qelui::ui::NodeRef<qelui::controls::UI_PictureButton> mDeleteTemplate;
    qelui::ui::NodeRef<qelui::controls::UI_PictureButton> mDeleteRule;
    zereviz::UTF16String mTemplatePath;
    zereviz::UTF16String mRulePath;
    std::vector<zereviz::UTF16String> mTemplatePaths;
    std::vector<zereviz::UTF16String> mRulePaths;
    uint32_t mOptionWord = kXMPExportOptionsDefault;
    bool mInitialWriteID = true;
    bool mInitialMarkers = true;
    uint8_t mInitialExportOption = 0;
};

} // namespace QVT::Frontend

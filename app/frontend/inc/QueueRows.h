// The rows of the queue view: an output row per output of the queue and a
// watch-folder row per watch folder. Each row puts its controls into the
// six cells, follows its output's or watch folder's messages and turns a
// choice in its pop-ups into a queue command or a watch-folder change.
#pragma once

#include "BatchUI.h"
#include "HotTextButtonWithTruncation.h"
#include "QDR/Listener.h"
#include "dropscanner/DropScanner.h"
#include "qelui/controls/Controls.h"
#include "qelui/controls/HotText.h"
#include "qelui/controls/MultiColumnTree.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "transcodecore/Preset.h"
#include "transcodecore/SkyloomManager.h"

namespace QVT::Frontend {

// Status texts of the rows, used as written (the blanks are part of them).
inline constexpr char kStatusWaitingText[] = "$$$/QVT/Frontend/Status_Waiting= Waiting ";
// Being inline, each of these constants is one array shared by all sources that include the
// header. The text after the equals sign is the wording itself: here it is "Waiting" with a blank
// on either side, so a comparison or width measurement has to count those blanks.
inline constexpr char kStatusSkipText[] = "$$$/QVT/Frontend/Status_Skip= Skip ";
inline constexpr char kStatusEncodingText[] = "$$$/QVT/Frontend/Status_Encoding= Encoding ";
inline constexpr char kStatusPausedText[] = "$$$/QVT/Frontend/Status_Paused= Paused ";
inline constexpr char kSuccessText[] = "$$$/QVT/Frontend/SuccessMsg= Encoding completed successfully ";
inline constexpr char kStoppedText[] = "$$$/QVT/Frontend/StoppedMsg= Encoding stopped by user ";
// This and the next constant have the same wording but different key paths, so they are two
// separate entries and changing one leaves the other as it was.
inline constexpr char kCustomPresetName[] = "$$$/QVTTuneDeck/CustomPresetName=Custom";
inline constexpr char kBatchCustomPresetName[] = "$$$/Batch/CustomPresetName=Custom";
inline constexpr char kEditPresetSettings[] = "$$$/QVT/Frontend/EditPresetSettings=Edit Export Settings...";

// Holds what an output row and a watch-folder row share: the controls, the preset lists and the
// steps that fill the cells. It stays abstract because where presets come from, what a format
// choice does and which listeners to drop differ per kind.
class BatchItemBase : public qelui::controls::UI_MultiColumnTreeRow, public QDR::Listener {
public:
    // When this body runs, the derived part is already destroyed, including mItem or mFolder.
    // DetachListeners is pure virtual here and can't be reached any more, so leaving the stations
    // has to happen in the derived destructor or earlier.
    ~BatchItemBase() override;

    virtual void SetFormatName(const zereviz::UTF16String& name);
    // Forwards through the virtual call, so a preset that arrives by message takes the same path
    // as any other SetPreset, including the derived row's override.
    virtual void SetPresetFromMessage(const TranscodeCore::IPresetRef& preset) { SetPreset(preset); }
    virtual void SetPreset(const TranscodeCore::IPresetRef& preset);
    virtual bool IsEditable() = 0;
    virtual void OnPresetChosen(int32_t index);
    virtual void OnFormatChosen() = 0;
    virtual void RefreshCells();
    // Each row kind listens to a different object, so each supplies its own way of leaving it.
    virtual void DetachListeners() = 0;
    // The order of the entries is a contract with FindPresetIndex and PresetAtIndex. An override
    // that orders them differently would make a choice pick the wrong preset.
    virtual void FillPresetPopup();
    virtual void ReloadPresetLists();
    // Opened with the export-settings edit; nothing on watch-folder rows.
    virtual void EditExportSettings() {}
    // Fills the caller's list instead of returning one. The source is left to the row kind, while
    // the lists and their read flags are kept in the base.
    virtual void GetUserPresets(TranscodeCore::ProxyPresetList& list) = 0;
    virtual void GetSystemPresets(TranscodeCore::ProxyPresetList& list) = 0;
    virtual TranscodeCore::IPresetRef GetPreset() = 0;
    // Tells the row kind through a base pointer. SetStatus, OnStatusMessage and OnProjectChosen
    // are declared separately in the two derived classes, so a caller has to know the kind before
    // it can cast and use them.
    virtual bool IsDropScannerRow() const = 0;
    // The preferences dialog on its metadata-upload page, over the view.
    virtual void OpenProjectPreferences();
    virtual void BuildFormatCell(const zereviz::UTF16String& name);
    virtual void BuildProjectCell(const TranscodeCore::SkyloomProject& project);
    // The two row classes override this, so the base version runs for them only where it is called
    // by its qualified name. The same holds for BuildProjectCell and LayoutPresetCell.
    virtual void BuildPresetCell(const TranscodeCore::IPresetRef& preset);
    virtual void LayoutPresetCell();
    virtual void EnableControls() = 0;
    virtual void DisableControls() = 0;

    // The pop-up index of a preset (user presets first, then system
    // presets), -1 when it has none.
    int32_t FindPresetIndex(const TranscodeCore::IPresetRef& preset);
    void SelectCurrentPreset();
    void FillProjectPopup();
    // Gives the status last stored, not a fresh query, and -1 before the first one. Compare values
    // only between rows of the same kind, since item statuses and watching statuses are different
    // scales.
    int32_t GetStoredStatus() const { return mStatus; }
    int32_t GetPresetKind() const { return mPresetKind; }
    int32_t GetCurrentFormatIndex() const { return mCurrentFormatIndex; }
    int32_t GetCurrentPresetIndex() const { return mCurrentPresetIndex; }
    const TranscodeCore::IPresetRef& GetOwnPreset() const { return mOwnPreset; }
    const TranscodeCore::IPresetRef& GetLastAppliedPreset() const { return mLastAppliedPreset; }
    // These getters lend plain pointers to controls that the row holds by reference. Don't keep
    // one beyond the row's own use of the control.
    qelui::controls::UI_Popup* GetFormatPopup() const { return mFormatPopup.get(); }
    qelui::controls::UI_Popup* GetPresetPopup() const { return mPresetPopup.get(); }
    qelui::controls::UI_Popup* GetProjectPopup() const { return mProjectPopup.get(); }
    qelui::controls::UI_StaticText* GetSourceText() const { return mSourceText.get(); }
    qelui::controls::UI_StaticText* GetFormatText() const { return mFormatText.get(); }
    qelui::controls::UI_StaticText* GetStatusText() const { return mStatusText.get(); }

protected:
    // While this constructor runs, virtual calls stop at the base versions and the pure ones can't
    // be called. Work that needs the output or the watch folder belongs in the derived
    // constructors.
    explicit BatchItemBase(BatchUI* view);
    // A derived override replaces this handler, so messages common to both row kinds get here only
    // if the override passes them on.
    void HandleMessage(const QDR::Message& message) override;
    // Whether the format text is an entry of the format list.
    bool FormatTextInList();
    bool OwnPresetFits();
    bool CustomHeadsPopup() const;
    int32_t UserStart() const;
    // Needs the user count because system presets follow the user presets. If the first user
    // preset is at index 1 and there are 2, they take 1 and 2, so no system preset can come before
    // 3.
    int32_t SystemStart(size_t userCount) const;
    // Puts a control into the cell of the column (when the column shows).
    qelui::ui::UI_Node* Cell(BatchUI::Column column);
    // Static because it works only on the two nodes passed in and needs no state of the row.
    static void PutInCell(qelui::ui::UI_Node* cell, qelui::ui::UI_Node* control);
    void LayoutSourceCell(float offset);
    void LayoutFormatCell();
    void StorePresetPreferences(const TranscodeCore::IPresetRef& preset);
    void ComputePresetKind(const TranscodeCore::IPresetRef& preset);
    // Common steps of SetPreset; answers false when there is no preset.
    bool ApplyPreset(const TranscodeCore::IPresetRef& preset);
    // Goes the opposite way to FindPresetIndex, from pop-up index to preset, so the two must count
    // the entries alike.
    TranscodeCore::IPresetRef PresetAtIndex(int32_t index);
    void PostCommand(CommandRef command);

    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mSourceText;
    qelui::ui::NodeRef<qelui::controls::UI_Popup> mFormatPopup;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mFormatText;
    // -1 can't be a pop-up index, so it marks that no entry is current. The project and preset
    // indexes start the same way.
    int32_t mCurrentFormatIndex = -1;
    int32_t mCurrentProjectIndex = -1;
    qelui::ui::NodeRef<HotTextButtonWithTruncation> mOutputText;
    qelui::ui::NodeRef<qelui::controls::UI_Popup> mPresetPopup;
    qelui::ui::NodeRef<qelui::controls::UI_Popup> mProjectPopup;
    TranscodeCore::IPresetRef mLastAppliedPreset;
    int32_t mPresetKind = 3;
    int32_t mCurrentPresetIndex = -1;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mStatusText;
    qelui::ui::NodeRef<qelui::ui::UI_LayoutView> mFormatCellView;
    qelui::ui::NodeRef<qelui::ui::UI_LayoutView> mPresetCellView;
    qelui::ui::NodeRef<qelui::ui::UI_LayoutView> mProjectCellView;
    // A plain pointer: the row doesn't keep the view alive, so the view must outlive every use the
    // row makes of it.
    BatchUI* mView;
    // Unlike the view, the header row is held by a counted reference and can't go away while this
    // row exists.
    zereviz::utility::RefPtr<qelui::controls::UI_MultiColumnTreeHeaderRow> mHeaderRow;
    TranscodeCore::IPresetRef mOwnPreset;
    TranscodeCore::IPresetRef mChosenPreset;
    qelui::ui::Rect mPresetTextRect;
    qelui::ui::Rect mProjectTextRect;
    TranscodeCore::ProxyPresetList mUserPresets;
    TranscodeCore::ProxyPresetList mSystemPresets;
    // The lists above were read (an empty folder is read once, too).
    bool mUserPresetsRead = false;
    // Each list has its own flag, so reading the user presets doesn't mark the system presets as
    // read.
    bool mSystemPresetsRead = false;
    // The status as last shown: an output's item status, a watch folder's
    // watching status.
    int32_t mStatus = -1;
    std::vector<Zq::IExporterModuleRef> mFormats;
};

// The row of one output.
class BatchItem : public BatchItemBase {
public:
    BatchItem(BatchUI* view, QVTBatch::IBatchItemRef item);
    ~BatchItem() override;

    void SetPreset(const TranscodeCore::IPresetRef& preset) override;
    // The settings dialog for this output (and the selected editable
    // Waiting outputs when the row is selected).
    void EditExportSettings() override;
    // Depends on the output, unlike a watch-folder row, which always answers true.
    bool IsEditable() override;
    void OnPresetChosen(int32_t index) override;
    void OnFormatChosen() override;
    void RefreshCells() override;
    void DetachListeners() override;
    void GetUserPresets(TranscodeCore::ProxyPresetList& list) override;
    void GetSystemPresets(TranscodeCore::ProxyPresetList& list) override;
    TranscodeCore::IPresetRef GetPreset() override;
    bool IsDropScannerRow() const override { return false; }
    // Adds nothing to the base. Since DropScanner doesn't override it either, the two row kinds
    // build their format cell the same way.
    void BuildFormatCell(const zereviz::UTF16String& name) override { BatchItemBase::BuildFormatCell(name); }
    void BuildProjectCell(const TranscodeCore::SkyloomProject& project) override;
    void BuildPresetCell(const TranscodeCore::IPresetRef& preset) override;
    void LayoutPresetCell() override;
    void EnableControls() override;
    void DisableControls() override;
    // Not declared in the base, so it can't be called through a BatchItemBase pointer. DropScanner
    // has a separate virtual with the same signature.
    virtual void UpdateProjectCell(const TranscodeCore::SkyloomProject& project);
    virtual void LayoutProjectCell();
    virtual void LayoutStatusCell();
    virtual void UpdateStatusTooltip();

    void SetStatus(int32_t status);
    void OnStatusMessage(int32_t status);
    void SetOutputText(const zereviz::UTF16String& text);
    void MakeSourceText(const zereviz::UTF16String& text);
    void SetSourceTooltip(const zereviz::UTF16String& text);
    // The output-file choice through the Save As dialog.
    void ChooseOutputFile();
    void OnProjectChosen();
    void OnStatusIconClicked();

    const QVTBatch::IBatchItemRef& GetItem() const { return mItem; }
    const QVTBatch::IBatchItemGroupRef& GetGroup() const { return mGroup; }
    ItemIDPair GetPair() const;
    HotTextButtonWithTruncation* GetPresetHotText() const { return mPresetHotText.get(); }
    HotTextButtonWithTruncation* GetOutputHotText() const { return mOutputText.get(); }
    HotTextButtonWithTruncation* GetProjectHotText() const { return mProjectHotText.get(); }
    qelui::controls::UI_PictureButton* GetStatusIcon() const { return mStatusIcon.get(); }
    qelui::controls::UI_StaticImage* GetSourceIcon() const { return mSourceIcon.get(); }
    const zereviz::UTF16String& GetSourceDisplayText() const { return mSourceDisplayText; }
    bool IsThisOutputOnly() const { return mThisOutputOnly; }

protected:
    void HandleMessage(const QDR::Message& message) override;

private:
    void LayoutOutputCell();
    void BuildSourceCell();
    void BuildStatusCell();
    // Returns its own reference, which keeps the output alive while the caller works with it.
    // GetItem instead lends the member itself, which shows any later change to mItem.
    QVTBatch::IBatchItemRef NeedItem() const;

    TranscodeCore::SkyloomProject mProject;
    zereviz::UTF16String mSourceDisplayText;
    qelui::ui::NodeRef<HotTextButtonWithTruncation> mPresetHotText;
    qelui::ui::NodeRef<HotTextButtonWithTruncation> mProjectHotText;
    QVTBatch::IBatchItemRef mItem;
    QVTBatch::IBatchItemGroupRef mGroup;
    qelui::ui::NodeRef<qelui::controls::UI_PictureButton> mStatusIcon;
    zereviz::UTF16String mOutputTextValue;
    qelui::ui::NodeRef<qelui::controls::UI_StaticImage> mSourceIcon;
    bool mThisOutputOnly = false;
};

// The row of one watch folder.
class DropScanner : public BatchItemBase {
public:
    DropScanner(BatchUI* view, QVT::QVTDropScanner::IDropScannerRef folder);
    ~DropScanner() override;

    void SetPreset(const TranscodeCore::IPresetRef& preset) override;
    bool IsEditable() override { return true; }
    void OnPresetChosen(int32_t index) override;
    void OnFormatChosen() override;
    void RefreshCells() override;
    void DetachListeners() override;
    // Only watch-folder rows replace the filling of the pop-up; BatchItem uses the base version.
    void FillPresetPopup() override;
    void GetUserPresets(TranscodeCore::ProxyPresetList& list) override;
    void GetSystemPresets(TranscodeCore::ProxyPresetList& list) override;
    TranscodeCore::IPresetRef GetPreset() override;
    bool IsDropScannerRow() const override { return true; }
    void BuildProjectCell(const TranscodeCore::SkyloomProject& project) override;
    void BuildPresetCell(const TranscodeCore::IPresetRef& preset) override;
    void LayoutPresetCell() override;
    void EnableControls() override;
    void DisableControls() override;
    virtual void UpdateProjectCell(const TranscodeCore::SkyloomProject& project);

    void SetStatus(int32_t status);
    void OnStatusMessage(int32_t status);
    // The folder went missing or cannot be written: the status cell says so.
    void OnFolderState(int32_t state);
    // Kept apart from the watching status in mStatus, so a folder problem doesn't overwrite that
    // status, although the status cell has to show the two of them.
    int32_t GetFolderState() const { return mFolderState; }
    void OnProjectChosen();

    const QVT::QVTDropScanner::IDropScannerRef& GetFolder() const { return mFolder; }
    qelui::controls::UI_StaticText* GetPresetText() const { return mPresetText.get(); }
    qelui::controls::UI_StaticImage* GetFolderIcon() const { return mFolderIcon.get(); }

protected:
    void HandleMessage(const QDR::Message& message) override;

private:
    QVT::QVTDropScanner::IDropScannerRef NeedFolder() const;

    TranscodeCore::SkyloomProject mProject;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mPresetText;
    qelui::ui::NodeRef<HotTextButtonWithTruncation> mProjectHotText;
    qelui::ui::NodeRef<qelui::controls::UI_StaticImage> mFolderIcon;
    int32_t mFolderState = 0;
    zereviz::UTF16String mName;
    // Declared last, so it is released first when the row is destroyed, before the row's controls.
    QVT::QVTDropScanner::IDropScannerRef mFolder;
};

} // namespace QVT::Frontend

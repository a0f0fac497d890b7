// The "Export Settings" box of the settings dialog: the match-sequence
// switch, the format and preset rows with the preset buttons, the
// comments, the output name, the media and device-preview switches and a
// summary of the output and the source. It keeps no settings of its own:
// everything comes from the transcoder and goes back to it or out on its
// station. Which rows exist is fixed when the view is built, from the
// transcoder's visible-elements mask. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "QDR/Listener.h"
#include "qelui/controls/Controls.h"
#include "qelui/controls/HotText.h"
#include "qelui/ui/Dialog.h"
#include "tunedeck/Preset.h"
#include "tunedeck/QVTWindow.h"
#include "tunedeck/Transcoder.h"
#include "tunedeck/TuneDeck.h"

namespace QVT {

// A hot-text button whose text is drawn shortened to its width.
class TUNEDECK_EXPORT HotTextButtonWithTruncation : public qelui::controls::UI_HotTextButton {
public:
    using UI_HotTextButton::UI_HotTextButton;
    const char* UI_GetClassName() const override { return "HotTextButtonWithTruncation"; }
    void UI_Draw(paintrig::Paintrig& draw) override;
};

} // namespace QVT

namespace QVTUI {

// The visible-elements bits the view reads.
namespace ExportSettingsBits {
inline constexpr uint64_t kFormat = 1ull << 0;
inline constexpr uint64_t kPreset = 1ull << 1;
inline constexpr uint64_t kImport = 1ull << 4;
inline constexpr uint64_t kSave = 1ull << 5;
inline constexpr uint64_t kDelete = 1ull << 6;
inline constexpr uint64_t kExportAudio = 1ull << 11;
inline constexpr uint64_t kExportVideo = 1ull << 12;
inline constexpr uint64_t kComments = 1ull << 19;
inline constexpr uint64_t kSummary = 1ull << 23;
inline constexpr uint64_t kDevicePreview = 1ull << 26;
inline constexpr uint64_t kImportMarker = 1ull << 27;
inline constexpr uint64_t kSaveMarker = 1ull << 28;
// Every bit from 31 up shows the output-name row.
inline constexpr uint64_t kOutputName = ~0ull << 31;
inline constexpr uint64_t kMatchSequence = 1ull << 33;
} // namespace ExportSettingsBits

// Control IDs of the two pop-ups.
inline constexpr uint32_t kFormatPopupID = 102;
inline constexpr uint32_t kPresetPopupID = 106;

class TUNEDECK_EXPORT ExportSettingsView : public qelui::ui::UI_SubView, public QDR::Listener {
public:
    class SummaryView;

    ExportSettingsView(qelui::ui::UI_Node* parent, boost::shared_ptr<QVT::Transcoder> transcoder);
    ~ExportSettingsView() override;
    const char* UI_GetClassName() const override { return "ExportSettingsView"; }
    bool UI_SupportsPaintrig() const override { return true; }

    void UI_Draw(paintrig::Paintrig& draw) override;
    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    void UI_SizeChanged(const qelui::ui::Rect& bounds) override;
    void UI_NodeChanged(int32_t kind) override;
    void HandleMessage(const QDR::Message& message) override;

    // Once, right after construction.
    void Initialize();
    void CreateControls();
    // Also stores where the summary goes.
    float GetPreferredHeight();

    // ---- the preset pop-up and the switches ----
    void FillPresetPopup();
    void ClearPresetPopup();
    void SelectCurrentPreset();
    void ShowCustomEntry(const QVT::Preset& entry);
    void UpdateControls();
    void RefreshOutputName();
    bool SupportsDevicePreview();

    // ---- change handlers ----
    void OnDisclosureChanged(const qelui::controls::ChangedMessage& message);
    void OnSummaryDisclosureChanged(const qelui::controls::ChangedMessage& message);
    void OnPresetChosen();
    void OnCommentsChanged(const qelui::controls::UI_InteractiveControlChangedMessage& message);
    void OnOutputNameClicked();
    void OnExportMediaChanged(const qelui::controls::ChangedMessage& message);
    void OnDevicePreviewChanged(const qelui::controls::ChangedMessage& message);
    void OnMatchSequenceChanged(const qelui::controls::ChangedMessage& message);
    void OnPresetButtonChanged(const qelui::controls::ChangedMessage& message);
    // Both pop-ups' selection callback; the context is the view.
    static void OnPopupChanged(QVT::QVTWindow* popup, void* context);

    // ---- the preset commands ----
    void SavePresetCommand(const qelui::controls::ChangedMessage& message);
    void ImportPresetCommand(const qelui::controls::ChangedMessage& message);
    void DeletePresetCommand(const qelui::controls::ChangedMessage& message);
    int32_t OnFormatChosen();
    void FillFormatPopup();
    void ApplyMatchSequenceState(bool on);

    // "P_Save_Sm" and so on, with "_R" or "_N" for the state flags and "_D"
    // for the icon type 1.
    static std::string PictureName(const char* base, uint32_t stateFlags, int32_t iconType);

    // ---- for the dialog and tests ----
    bool IsExpanded() const { return mExpanded; }
    const zereviz::UTF16String& GetTitle() const { return mTitle; }
    float GetSummaryTop() const { return mSummaryTop; }
    float GetContentTop() const { return mContentTop; }
    bool IsLayoutPending() const { return mLayoutPending; }
    uint32_t GetFormatPosition() const { return mFormatPosition; }
    QVT::QVTPopUpWindow* GetFormatPopup() const { return mFormatPopup; }
    QVT::QVTPopUpWindow* GetPresetPopup() const { return mPresetPopup; }
    SummaryView* GetSummary() const { return mSummary.get(); }
    qelui::controls::UI_DisclosureTriangleButton* GetDisclosure() const { return mDisclosure.get(); }
    const boost::shared_ptr<QVT::Transcoder>& GetTranscoder() const { return mTranscoder; }

private:
    uint64_t Visible() const;
    bool Has(uint64_t bits) const { return (Visible() & bits) != 0; }
    bool MatchSequenceOn();
    void SetPresetToolTip(const zereviz::UTF16String& tip);
    void ShowPresetError(const zereviz::UTF16String& text);
    void ShowGeneralError(const zereviz::UTF16String& text);
    void PostSettingsChanged();
    void ApplyPreviousPreset(const QVT::Preset& previous);
    void AddStaticText(qelui::ui::NodeRef<qelui::controls::UI_StaticText>& member, const char* identifier,
                       const char* key);
    void AddCheckbox(qelui::ui::NodeRef<qelui::controls::UI_Checkbox>& member, const char* identifier, const char* key,
                     void (ExportSettingsView::*handler)(const qelui::controls::ChangedMessage&));
    void AddPictureButton(qelui::ui::NodeRef<qelui::controls::UI_PictureButton>& member, const char* identifier,
                          const char* base, const char* tip);

    qelui::ui::UI_Dialog* mDialog;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mFormatLabel;
    QVT::QVTPopUpWindow* mFormatPopup = nullptr;
    uint32_t mFormatPosition = 0xFFFFFFFFu;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mPresetLabel;
    QVT::QVTPopUpWindow* mPresetPopup = nullptr;
    qelui::ui::NodeRef<qelui::controls::UI_PictureButton> mSaveButton, mImportButton, mDeleteButton, mSaveMarkerButton,
        mImportMarkerButton;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mCommentsLabel;
    qelui::ui::NodeRef<qelui::controls::UI_TextEdit> mCommentsEdit;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mOutputLabel;
    qelui::ui::NodeRef<QVT::HotTextButtonWithTruncation> mOutputNameButton;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mMatchSequenceCheck;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mExportVideoCheck, mExportAudioCheck;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mDevicePreviewCheck;
    qelui::ui::NodeRef<SummaryView> mSummary;
    float mContentTop = 0;
    float mSummaryTop = 0;
    boost::shared_ptr<QVT::Transcoder> mTranscoder;
    zereviz::UTF16String mTitle;
    bool mLayoutPending = false;
    bool mExpanded = true;
    qelui::ui::NodeRef<qelui::controls::UI_DisclosureTriangleButton> mDisclosure;
    bool mListening = false;
};

class TUNEDECK_EXPORT ExportSettingsView::SummaryView : public QDR::Listener, public qelui::ui::UI_SubView {
public:
    explicit SummaryView(ExportSettingsView* owner);
    ~SummaryView() override;
    const char* UI_GetClassName() const override { return "ExportSettingsSummaryView"; }
    bool UI_SupportsPaintrig() const override { return true; }

    void Initialize();
    void SetExpanded(bool open);
    bool IsExpanded() const { return mExpanded; }
    float GetHeight() const { return mExpanded ? 111.0f : 17.0f; }
    void UpdateTexts();
    void BuildOutputSummary();
    void BuildSourceSummary();

    void HandleMessage(const QDR::Message& message) override;
    void UI_Draw(paintrig::Paintrig& draw) override;
    void UI_SizeChanged(const qelui::ui::Rect& bounds) override;

    const std::array<zereviz::UTF16String, 3>& GetOutputLines() const { return mOutputLines; }
    const std::array<zereviz::UTF16String, 3>& GetSourceLines() const { return mSourceLines; }
    const std::array<qelui::ui::Rect, 6>& GetLineRects() const { return mLineRects; }
    qelui::ui::Rect GetOutputLabelRect() const { return mOutputLabelRect; }
    qelui::ui::Rect GetSourceLabelRect() const { return mSourceLabelRect; }
    qelui::controls::UI_DisclosureTriangleButton* GetDisclosure() const { return mDisclosure.get(); }

private:
    qelui::ui::NodeRef<qelui::controls::UI_DisclosureTriangleButton> mDisclosure;
    std::array<bool, 3> mOutputShown{true, true, true};
    std::array<qelui::ui::Rect, 6> mLineRects{};
    qelui::ui::Rect mOutputLabelRect{}, mSourceLabelRect{};
    qelui::ui::Rect mDisclosureRect{};
    // Places the labels and lines in `bounds`, the labels as wide as the
    // supplier measures them (none yet: measured at the first drawing).
    void LayOut(const qelui::ui::Rect& bounds, const paintrig::Supplier* supplier);
    qelui::ui::Rect mBounds{};
    bool mLabelsMeasured = false;
    std::array<zereviz::UTF16String, 3> mOutputLines;
    std::array<zereviz::UTF16String, 3> mSourceLines;
    bool mExpanded = true;
    ExportSettingsView* mOwner;
    // The owner's station, kept: the owner may be gone when this goes.
    QDR::StationID mStation;
};

// The preset file dialogs: 1 when confirmed, with the chosen paths added to
// `paths`; a confirmed choice moves "DefaultPresetFolder" to the first
// file's folder.
TUNEDECK_EXPORT int32_t RunExportPresetDialog(qelui::ui::UI_Node* parent, const zereviz::UTF16String& defaultName,
                                              std::vector<zereviz::UTF16String>& paths);
TUNEDECK_EXPORT int32_t RunImportPresetDialog(qelui::ui::UI_Node* parent,
                                              const std::vector<zereviz::UTF16String>& extensions,
                                              const std::vector<zereviz::UTF16String>& filterNames,
                                              std::vector<zereviz::UTF16String>& paths);

namespace Dialogs {
// The name question through the preset-name dialog and the overwrite
// question as the toolkit's message box.
class TUNEDECK_EXPORT QVTSavePresetCallbacks : public QVT::Transcoder::SavePresetCallbacks {
public:
    explicit QVTSavePresetCallbacks(qelui::ui::UI_Node* parent) : mParent(parent) {}
    bool AskPresetName(zereviz::UTF16String& name, bool& saveFilters, bool& saveOther) override;
    bool ConfirmOverwrite(const zereviz::UTF16String& name) override;

private:
    qelui::ui::UI_Node* mParent;
};
} // namespace Dialogs

} // namespace QVTUI

// The views of the settings dialog window: the split view between the
// preview side and the settings side, the settings side itself (export
// settings, tabs, render switches, estimated size and the buttons) and its
// tabbed parameter view. UI thread only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "Kvx/BinaryData.h"
#include "QDR/Exceptions.h"
#include "QDR/Listener.h"
#include "QDR/Station.h"
#include "qelui/controls/Controls.h"
#include "qelui/controls/HotText.h"
#include "qelui/controls/Views.h"
#include "qelui/dialogs/ProgressDialog.h"
#include "qelui/ui/Dialog.h"
#include "qelui/ui/NodeManager.h"
#include "transcodecore/Encoder.h"
#include "tunedeck/QVTWindow.h"
#include "tunedeck/TabView.h"
#include "tunedeck/TuneDeck.h"
#include "writerhost/ExporterModule.h"

namespace QVT {
class Transcoder;
} // namespace QVT

namespace QVTUI {

class ExportSettingsView;
class ParamsView;
class VideoParamsView;
class QVTSplitterView;

// The drag of the split view's bar.
class SplitViewCapture : public qelui::ui::InputCapture {
public:
    SplitViewCapture(QVTSplitterView* splitter, const qelui::ui::MouseEvent& press);
    bool HandleMouseEvent(const qelui::ui::MouseEvent& event) override;
    void CaptureEnded(bool cancelled) override;
    bool HandleCursor(qelui::ui::Point) override;
    bool HandleKeyboardEvent(const qelui::ui::KeyboardEvent&) override { return false; }

private:
    QVTSplitterView* mSplitter;
    qelui::ui::Point mPress;
    float mFraction;
    bool mCancelled = false;
};

class TUNEDECK_EXPORT QVTSplitterView : public qelui::controls::UI_SplitterView {
public:
    static constexpr float kSettingsRoom = 436;
    static constexpr float kBar = 8;
    static constexpr float kGripHeight = 80;

    explicit QVTSplitterView(QDR::StationID station);
    ~QVTSplitterView() override;
    const char* UI_GetClassName() const override { return "QVTSplitterView"; }
    bool UI_SupportsPaintrig() const override { return true; }

    void UI_Draw(paintrig::Paintrig& draw) override;
    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    void UI_SizeChanged(const qelui::ui::Rect& bounds) override;

    bool IsCollapsed() const { return mCollapsed; }
    // The fraction limited to the two sides' rooms for the width.
    float Limit(float fraction, float width) const;
    // The advanced pane's minimum width (0 without the arrangement).
    float PaneMinimumWidth() const;
    // The right edge of the top-left view.
    float SplitEdge() const;

private:
    bool mCollapsed = false;
    float mSavedFraction = 0;
    QDR::StationID mStation;
};

class TabbedSettingsView;

// Whether the module's format carries XMP (its XMP flags lack bit 1).
TUNEDECK_EXPORT bool SupportsXMP(const Zq::IExporterModuleRef& module);

class TUNEDECK_EXPORT SuperSettingsView : public qelui::ui::UI_SubView, public QDR::Listener {
public:
    class DialogNotFound : public QDR::Exception {
    public:
        DialogNotFound();
    };

    // Layout constants.
    static constexpr float kMargin = 15, kButtonHeight = 22, kButtonWidth = 90, kButtonStep = 100;
    static constexpr float kCheckRowHeight = 14, kRowGap = 10, kCheckTextGap = 3, kLabelGap = 6;
    static constexpr float kSeparatorHeight = 4;

    SuperSettingsView(qelui::ui::UI_Node* parent, boost::shared_ptr<QVT::Transcoder> transcoder);
    ~SuperSettingsView() override;
    const char* UI_GetClassName() const override { return "SuperSettingsView"; }
    bool UI_SupportsPaintrig() const override { return true; }

    void InitUI();
    void UI_Draw(paintrig::Paintrig& draw) override;
    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    void UI_SizeChanged(const qelui::ui::Rect& bounds) override;
    void UI_NodeChanged(int32_t kind) override;
    void HandleMessage(const QDR::Message& message) override;

    // The dialog's post-close callback; true keeps the dialog open.
    bool OnDialogResponse(int32_t response);
    void UpdateEstimatedFileSize();
    void LayoutTabbedArea();
    float GetSeparatorTop() const;
    void OnDisclosureChanged();
    // The audience row.
    static constexpr uint32_t kAudiencePopupID = 111;
    static constexpr float kAudienceRowHeight = 19, kAudienceRowOffset = 12, kAudienceRowSpace = 28;
    bool IsAudienceRowShown() const;
    void RefreshAudiencePopup();
    void ShowAudienceRow();
    void HideAudienceRow();
    QVT::QVTPopUpWindow* GetAudiencePopup() const { return mAudiencePopup; }

    // The Metadata... button and the metadata dialog.
    void UpdateMetadataButton();
    void OnMetadataButton();
    void ShowMetadataDialog();
    // The output properties of the selected target written into the packet.
    void AddInternalPropertiesToXMP(Kvx::BinaryData& packet);

    // The export from the dialog (the Export button).
    void ExportNow();
    // Any thread.
    void SetExportProgress(float fraction);
    void SetOperationDescription(const zereviz::UTF16String& text);
    void SetOperationProgress(const zereviz::UTF16String& text, float fraction, bool hasFraction);
    void SetExportComplete();
    int32_t GetProgressThousandths() const { return mProgress; }
    // The progress dialog of the running (or last) export.
    qelui::dialogs::UI_ProgressDialog* GetProgressDialog() const { return mProgressDialog.get(); }
    // The loop's waits for posted calls, for tests.
    size_t GetExportWaitCount() const { return mExportWaits; }

    // For the window and tests.
    ExportSettingsView* GetExportSettingsView() const { return mExportSettingsView.get(); }
    TabbedSettingsView* GetTabbedSettingsView() const { return mTabbedSettingsView.get(); }
    uint64_t GetEstimatedFileSize() const { return mEstimatedFileSize; }
    bool IsLayoutPending() const { return mLayoutPending; }

private:
    void OnCheckboxChanged(const qelui::controls::ChangedMessage& message);
    void OnVideoMediaAdded(uint32_t kind);
    void OnVideoMediaRemoved(uint32_t kind);
    void RebuildTabbedSettingsView();
    void CreateAudienceRow();
    void OnAudiencePopupChanged();
    void OnAddRemoveAudiences();
    static void AudiencePopupChanged(QVT::QVTWindow* window, void* context);
    void FinishExport(bool aborted, TranscodeCore::IEncoder& encoder, int32_t result);
    bool ExportDone();
    // A counted reference to the draw supplier (empty without one).
    paintrig::Ref<paintrig::Supplier> OwnSupplier() const;
    // The loop's wait: until a call is posted, a report arrives or 100 ms.
    void WaitForNews();
    void CreateEstimatedFileSizeTexts();
    void ShowPresetError(const zereviz::UTF16String& text);
    bool Visible(int bit) const;
    qelui::ui::NodeRef<qelui::controls::UI_TextButton> AddButton(const char* identifier, const char* key,
                                                                 const char* tip);
    float LabelWidth(const zereviz::UTF16String& text) const;

    qelui::ui::UI_Dialog* mDialog;
    qelui::ui::NodeRef<ExportSettingsView> mExportSettingsView;
    qelui::ui::NodeRef<TabbedSettingsView> mTabbedSettingsView;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mEstimatedSizeLabel, mEstimatedSizeText;
    float mExportSettingsBottom = 0;
    boost::shared_ptr<QVT::Transcoder> mTranscoder;
    qelui::ui::NodeRef<qelui::controls::UI_TextButton> mOKButton, mCancelButton, mMetadataButton, mExportButton,
        mQueueButton;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mMaxRenderQualityCheckbox, mUsePreviewsCheckbox,
        mFrameBlendingCheckbox;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mAudienceLabel;
    QVT::QVTPopUpWindow* mAudiencePopup = nullptr;
    qelui::ui::NodeRef<qelui::controls::UI_PictureButton> mAddRemoveAudiencesButton;
    qelui::ui::NodeRef<qelui::dialogs::UI_ProgressDialog> mProgressDialog;
    bool mLayoutPending = false;
    uint64_t mEstimatedFileSize = 0;
    std::atomic<int32_t> mProgress{-1000};
    std::atomic<bool> mDescriptionShown{true};
    // The encoder's reports may come on its executor's thread: the text and
    // the done flag are kept under the lock, which the loop's wait uses too.
    std::mutex mProgressLock;
    std::condition_variable mProgressNews;
    bool mNews = false;
    bool mExportDone = false;
    zereviz::UTF16String mProgressText;
    // The close that follows a finished export is no Cancel.
    bool mClosingAfterExport = false;
    size_t mExportWaits = 0;
};

class TUNEDECK_EXPORT TabbedSettingsView : public QVTTabView {
public:
    static constexpr int32_t kFiltersTab = 102, kAudienceTab = 5, kVideoTab = 6, kAudioTab = 7, kPostEncodeTab = 4;
    static constexpr char kSelectedTabKey[] = "sSelectedTabID";

    TabbedSettingsView(boost::shared_ptr<QVT::Transcoder> transcoder, const paintrig::Supplier* supplier);
    ~TabbedSettingsView() override;
    const char* UI_GetClassName() const override { return "TabbedSettingsView"; }

    void BuildTabs();
    void OnTabSelected(int32_t identifier) override;
    void OnTabContextMenu(qelui::ui::Point) override {}
    // The identifiers of the tabs made, in their order.
    const std::vector<int32_t>& GetTabIdentifiers() const { return mTabIdentifiers; }

private:
    // Initialises, adds and expands one tab's view.
    void AddView(const qelui::ui::UI_NodeRef& view, const zereviz::UTF16String& title, int32_t identifier);

    boost::shared_ptr<QVT::Transcoder> mTranscoder;
    qelui::ui::NodeRef<ParamsView> mFiltersView;
    qelui::ui::NodeRef<VideoParamsView> mVideoView;
    qelui::ui::NodeRef<ParamsView> mAudioView, mAudienceView, mPostEncodeView;
    std::vector<qelui::ui::NodeRef<ParamsView>> mGroupViews;
    const paintrig::Supplier* mSupplier;
    std::vector<int32_t> mTabIdentifiers;
};

} // namespace QVTUI

// The preview pane of the export-settings dialog: the preview tab with the
// source and output previews, the time-code bar, the timeline and (when the
// host allows it) the export-range row. It keeps one current position in
// step with the model, the bar, the timeline and the cue points, asks the
// encoder's previews for frames, and carries crop and zoom between the
// panes, the preset and the encoder's standard filters.
//
// Other parts of the library call some operations here by other names:
//
// | Name elsewhere                               | Operation here                                   |
// |----------------------------------------------|--------------------------------------------------|
// | preview window SetFrame                      | SetFrameData                                     |
// | preview window SetPendingTime, FrameArrived  | BeginFrameRequest, EndFrameRequest               |
// | pane GetPreviewView                          | GetPreviewWindow                                 |
// | preview tab's tab and media callbacks        | SetTabSelectedCallback, SetSourceChangedCallback |
// | SelectTabByID, GetCurrentTabIndex            | SelectTabById, GetSelectedIndex                  |
// | source pane's crop-switched callback         | SetCropChangedCallback (enabled, rect, context,  |
// |                                              |   notify)                                        |
// | SetShowOutputCallback, SetShowSourceCallback | SetSwitchToOutputCallback,                       |
// |                                              |   SetSwitchToSourceCallback                      |
// | bar SetFrameRange, SetDuration               | SetRange, SetDurationText                        |
// | bar SetZoomChangedCallback, timeline and bar | SetZoomCallback, SetTimeCallback                 |
// |   SetTimeChangedCallback                     |                                                  |
// | bar GetFrameField                            | GetTimecodeCtrl                                  |
// | bar AddMediaName, SelectMediaEntry           | AddSourceItem, SelectSource (they do nothing)    |
// | the start-time offset, the time origin       | Transcoder::GetCurrentTime                       |
// | the "options word"                           | Transcoder::GetDialogMode                        |
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "FrameKit/FrameKit.h"
#include "QDR/Listener.h"
#include "QDR/Station.h"
#include "qelui/controls/Controls.h"
#include "tunedeck/MediaEntry.h"
#include "tunedeck/PreviewTab.h"
#include "tunedeck/QVTWindow.h"
#include "tunedeck/TimeCodeBar.h"
#include "tunedeck/Timeline.h"
#include "tunedeck/Transcoder.h"

namespace QVTUI {

// The visible- and enabled-elements bit of the range row.
inline constexpr uint64_t kElementExportRange = 0x20000;
// The dialog mode bit that turns the previews off.
inline constexpr uint32_t kDialogModeNoPreviews = 0x10;
inline constexpr uint32_t kRangePopUpID = 104;
inline constexpr float kPaneMinimumWidth = 466.0f;

class AdvancedSettingsPaneView : public qelui::ui::UI_SubView, public QDR::Listener {
public:
    using FrameCallback = std::function<void(qelmediatypes::TickTime, FK::VideoFrameRef)>;

    AdvancedSettingsPaneView(qelui::ui::UI_Node* dialog, boost::shared_ptr<QVT::Transcoder> transcoder);
    ~AdvancedSettingsPaneView() override;
    const char* UI_GetClassName() const override { return "AdvancedSettingsPaneView"; }

    void UI_Draw(paintrig::Paintrig& draw) override;
    bool UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event) override;
    bool UI_WantsKeyboardFocus() const override { return true; }
    void UI_SizeChanged(const qelui::ui::Rect& bounds) override;
    void UI_NodeChanged(int32_t kind) override;
    virtual void BuildChildren();
    void HandleMessage(const QDR::Message& message) override;

    float GetMinimumWidth() const;

    // ---- range and time ----
    void SelectMedia(uint32_t index);
    void StepCurrentTime(uint32_t code);
    void OnRangeChanged();
    void OnExportWorkAreaChanged();
    void OnPreviewWorkAreaChanged(qelmediatypes::TickTime in, qelmediatypes::TickTime out);
    void OnCuePointTimeChanged(qelmediatypes::TickTime time);
    void OnMediaAdded(uint32_t kind);
    void OnMediaRemoved(uint32_t kind);
    void OnTimelineTimeChanged(qelmediatypes::TickTime time);
    void OnTimeCodeTimeChanged(qelmediatypes::TickTime time);
    void OnMediaChosen(int32_t index);

    // ---- frames, crop and zoom ----
    bool IsPreviewAvailable();
    void RequestPreviewFrames(bool bothPreviews);
    void OnPreviewFrame(bool isSource, qelmediatypes::TickTime time, const FK::VideoFrameRef& frame);
    void OnSettingsChanged();
    void OnPropertyVaultRefreshed();
    void OnPreviewSettingsUpdated();
    void OnCropSwitched(bool enabled, bool notify);
    void StepZoom(uint32_t direction);
    void ApplyZoomLevel(uint32_t level);
    void OnTabChanged(int32_t identifier);
    void ShowSourceTab();
    void ShowOutputTab();

    // The zoom level one step in (direction 0) or out (1) from `level`.
    static uint32_t NextZoomLevel(uint32_t level, uint32_t direction);
    // The two stations every pane listens on.
    static QDR::StationID GetPreviewStationA();
    static QDR::StationID GetPreviewStationB();

    // What the pane holds, for the dialog and tests.
    PreviewTab* GetPreviewTab() const { return mPreviewTab.get(); }
    QVTTimeline* GetTimeline() const { return mTimeline.get(); }
    QVTTimeCodeBar* GetTimeCodeBar() const { return mTimeCodeBar.get(); }
    qelui::controls::UI_StaticText* GetRangeLabel() const { return mRangeLabel.get(); }
    QVT::QVTPopUpWindow* GetRangePopUp() const { return mRangePopup; }
    qelmediatypes::TickTime GetCurrentTime() const { return mCurrentTime; }
    uint32_t GetMediaIndex() const { return mMediaIndex; }
    bool IsLayoutPending() const { return mLayoutPending; }

private:
    void Layout(const qelui::ui::Rect& bounds);
    void BuildRangeRow();
    QVT::MediaEntry CurrentMedia() const { return mTranscoder->GetCurrentMedia(); }
    qelmediatypes::FrameRate EntryFrameRate(const QVT::MediaEntry& entry);
    qelmediatypes::FrameRate TimecodeRate() const;
    qelmediatypes::TickTime BarTime() const;
    void ShowFrameInBar(qelmediatypes::TickTime time);
    void SetTimelineWorkAreaFromModel();
    void MoveWorkAreaPoint(bool inPoint);
    void GoToWorkAreaPoint(bool inPoint);
    bool SourceTabShown() const;
    void SetZoomOfShownPane(uint32_t level);
    void RestoreZoom();
    void StoreCurrentTime();
    PreviewTab::TabSelectedFunction TabFunction();
    static FrameCallback Forwarder(const std::shared_ptr<FrameCallback>& callback);

    boost::shared_ptr<QVT::Transcoder> mTranscoder;
    qelui::ui::NodeRef<PreviewTab> mPreviewTab;
    paintrig::Supplier* mDrawSupplier = nullptr;
    qelui::ui::NodeRef<QVTTimeline> mTimeline;
    qelui::ui::NodeRef<QVTTimeCodeBar> mTimeCodeBar;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mRangeLabel;
    QVT::QVTPopUpWindow* mRangePopup = nullptr;
    std::vector<QVT::MediaEntry> mMedia;
    uint32_t mMediaIndex = 0;
    qelmediatypes::TickTime mCurrentTime;
    bool mLayoutPending = false;
    std::shared_ptr<FrameCallback> mSourceFrameCallback;
    std::shared_ptr<FrameCallback> mOutputFrameCallback;
};

} // namespace QVTUI

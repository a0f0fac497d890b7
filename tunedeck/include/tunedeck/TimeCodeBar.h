// The strip above the timeline: the current time as a timecode field, the
// in and out point buttons (with work-area editing), the preview's zoom
// pop-up (while video is exported) and the output's duration. It reports
// the time and the zoom the user sets through two callbacks and writes the
// custom range straight into the transcoder.
#pragma once

#include <boost/shared_ptr.hpp>

#include "QDR/Listener.h"
#include "QDR/Station.h"
#include "qelmediatypes/Timecode.h"
#include "qelui/controls/HotText.h"
#include "tunedeck/TimecodeCtrl.h"

namespace QVT {
class Transcoder;
class QVTPopUpWindow;
class QVTWindow;
} // namespace QVT

namespace QVTUI {

inline constexpr uint32_t kZoomPopUpID = 10002;
inline constexpr float kTimeCodeBarMinimumWidth = 466.0f;

class QVTTimeCodeBar : public qelui::ui::UI_SubView, public QDR::Listener {
public:
    using ZoomCallback = void (*)(uint32_t level, void* context);
    using TimeCallback = void (*)(qelmediatypes::TickTime time, void* context);

    QVTTimeCodeBar(boost::shared_ptr<QVT::Transcoder> transcoder, qelmediatypes::TimeDisplay display,
                   double framesPerSecond);
    ~QVTTimeCodeBar() override;
    const char* UI_GetClassName() const override { return "QVTTimeCodeBar"; }

    void UI_Draw(paintrig::Paintrig& draw) override { UI_SubView::UI_Draw(draw); }
    void UI_SizeChanged(const qelui::ui::Rect& bounds) override;
    // Once, before the first layout.
    virtual void InitUI();
    void HandleMessage(const QDR::Message& message) override;

    void SetZoomCallback(ZoomCallback callback, void* context);
    void SetTimeCallback(TimeCallback callback, void* context);
    void SetStartOffset(qelmediatypes::TickTime offset);
    void SetTimeDisplay(qelmediatypes::TimeDisplay display, const qelmediatypes::FrameRate& rate);
    void SetRange(int64_t inFrame, int64_t outFrame);
    void SetCurrentFrame(int64_t frame);
    void SetDurationText(qelmediatypes::TickTime duration);
    void SetZoomLevel(uint32_t level);
    // 0 for Fit and without a selection.
    uint32_t GetZoomLevel();
    QDR::Timecode GetTimecode() const;
    TimecodeCtrl* GetTimecodeCtrl() const { return mTimecode.get(); }
    float GetMinimumWidth() const { return kTimeCodeBarMinimumWidth; }
    // A list of sources the bar never makes.
    int32_t AddSourceItem(int32_t, const zereviz::UTF16String&) { return 0; }
    int32_t SelectSource(int32_t) { return 0; }

    QVT::QVTPopUpWindow* GetZoomPopUp() const { return mZoomPopUp; }
    qelui::controls::UI_StaticText* GetDurationText() const { return mDuration.get(); }
    qelui::controls::UI_PictureButton* GetInPointButton() const { return mInButton.get(); }
    qelui::controls::UI_PictureButton* GetOutPointButton() const { return mOutButton.get(); }
    const QDR::StationID& GetOwnStation() const { return mOwnStation; }
    int64_t GetStartOffset() const { return mStartOffset; }

private:
    qelmediatypes::FrameRate DisplayRate() const;
    static void OnZoomItemChosen(QVT::QVTWindow* window, void* context);
    void OnInOutButton(bool inPoint);
    void SupplyButtonImage(const qelui::controls::UI_PictureSupplyMessage& message);
    void OnTimecodeChanged();

    QVT::QVTPopUpWindow* mZoomPopUp = nullptr;
    qelui::ui::NodeRef<TimecodeCtrl> mTimecode;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mDuration;
    qelmediatypes::TimeDisplay mTimeDisplay;
    ZoomCallback mZoom = nullptr;
    void* mZoomContext = nullptr;
    TimeCallback mTime = nullptr;
    void* mTimeContext = nullptr;
    qelmediatypes::TickTime mRangeIn, mRangeOut;
    int64_t mStartOffset = 0;
    boost::shared_ptr<QVT::Transcoder> mTranscoder;
    qelmediatypes::FrameRate mRate;
    float mZoomWidth = 60;
    QDR::StationID mOwnStation;
    qelui::ui::NodeRef<qelui::controls::UI_PictureButton> mInButton, mOutButton;
};

} // namespace QVTUI

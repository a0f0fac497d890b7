// The time ruler under the preview: the source's span as a bar, the
// current-time thumb with its red line and, tinted on the bar, the work
// area; with work-area editing on, two handles under the work area's ends
// drag it, and a finished drag stores it as the current entry's custom
// export range.
#pragma once

#include <boost/shared_ptr.hpp>

#include "QDR/Listener.h"
#include "qelmediatypes/FrameRate.h"
#include "qelmediatypes/MediaTypes.h"
#include "qelmediatypes/TickTime.h"
#include "qelui/controls/Controls.h"
#include "qelui/ui/NodeManager.h"

namespace QVT {
class Transcoder;
}

namespace QVTUI {

// Visible-elements bit of work-area editing.
inline constexpr uint64_t kVisibleWorkAreaEditing = 0x10000;
inline constexpr float kWorkAreaHandleSize = 11;
inline constexpr int32_t kColorTimelineBar = 274;
inline constexpr int32_t kColorTimelineWorkArea = 275;

class QVTTimeline : public qelui::controls::UI_Slider, public QDR::Listener {
public:
    using TimeCallback = void (*)(qelmediatypes::TickTime time, void* context);

    explicit QVTTimeline(boost::shared_ptr<QVT::Transcoder> transcoder);
    ~QVTTimeline() override;
    const char* UI_GetClassName() const override { return "QVTTimeline"; }

    void UI_Draw(paintrig::Paintrig& draw) override;
    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    bool UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event) override;
    void UI_SizeChanged(const qelui::ui::Rect& bounds) override { qelui::controls::UI_Slider::UI_SizeChanged(bounds); }
    qelui::ui::Rect GetSlideableRect() const override;
    float GetMinThumbSize() const override { return 13.0f; }
    // The timeline's own operations, in this order.
    virtual void UpdateSlider();
    virtual qelui::ui::Rect GetTrackRect() const;
    void HandleMessage(const QDR::Message& message) override;

    void SetTimeCallback(TimeCallback callback, void* context);
    void SetTimeDisplay(qelmediatypes::TimeDisplay display, const qelmediatypes::FrameRate& rate);
    void SetRange(qelmediatypes::TickTime in, qelmediatypes::TickTime out);
    // An end of zero stands for the span's out.
    void SetWorkArea(qelmediatypes::TickTime start, qelmediatypes::TickTime end);
    void GetWorkArea(qelmediatypes::TickTime& start, qelmediatypes::TickTime& end) const;
    void SetCurrentTime(qelmediatypes::TickTime time);
    qelmediatypes::TickTime GetCurrentTime() const { return mCurrent; }
    const qelmediatypes::FrameRate& GetFrameRate() const { return mRate; }

    // The geometry, in the timeline's coordinates.
    qelui::ui::Rect GetBarRect() const;
    // The work area's left and right on the bar.
    void GetWorkAreaSpan(float& left, float& right) const;
    qelui::ui::Rect GetStartHandleRect() const;
    qelui::ui::Rect GetEndHandleRect() const;
    static bool InSquare(const qelui::ui::Rect& square, qelui::ui::Point p);
    // The thumb picture's name for the thumb's state flags.
    static std::string ThumbImageName(uint32_t stateFlags, bool dragging, int32_t iconType);

private:
    friend class WorkAreaCapture;
    void OnInteractiveChange(const qelui::controls::UI_InteractiveControlChangedMessage& message);
    void OnExportRangeOptionChanged();
    void CallBack(qelmediatypes::TickTime time);
    bool WorkAreaEditing() const;

    TimeCallback mCallback = nullptr;
    void* mCallbackContext = nullptr;
    qelmediatypes::FrameRate mRate = qelmediatypes::kFrameRate_VideoNTSC;
    qelmediatypes::TimeDisplay mTimeDisplay = 0;
    qelmediatypes::TickTime mIn, mOut;
    qelmediatypes::TickTime mStart, mEnd;
    qelmediatypes::TickTime mCurrent;
    boost::shared_ptr<QVT::Transcoder> mTranscoder;
};

// One drag of a work-area handle; each handle stops at the other's place
// at the press.
class WorkAreaCapture : public qelui::ui::InputCapture {
public:
    WorkAreaCapture(QVTTimeline& timeline, bool isStart, const qelui::ui::MouseEvent& press);
    bool HandleMouseEvent(const qelui::ui::MouseEvent& event) override;
    bool HandleKeyboardEvent(const qelui::ui::KeyboardEvent&) override { return true; }
    bool HandleCursor(qelui::ui::Point) override { return true; }
    bool HandleTimerNotify(int32_t) override { return true; }

private:
    qelui::ui::NodeRef<QVTTimeline> mTimeline;
    bool mIsStart;
    qelmediatypes::TickTime mStart, mEnd;
    qelmediatypes::TickTime mIn, mOut;
    qelui::ui::Rect mBar;
    float mStartLimitX = 0, mEndLimitX = 0;
};

} // namespace QVTUI

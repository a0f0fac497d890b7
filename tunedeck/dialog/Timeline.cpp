/*
 * Draws a time slider with a work area on its bar and lets the user move the current time and the
 * two work area handles. Times are kept in ticks, while the slider's extent and value are frames
 * at mRate, so a change of rate means pushing them again. Dragging the thumb goes through
 * OnInteractiveChange to the time callback; pressing a handle starts a WorkAreaCapture, which
 * moves the work area live and writes it to the transcoder on release. Drawing and hit testing
 * share the same rectangle helpers. SetRange resets the work area and current time, so it comes
 * before SetWorkArea and SetCurrentTime.
 */
#include "tunedeck/Timeline.h"

#include <cmath>

#include "QDR/Station.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/ui/Theme.h"
#include "qelui/utility/ImageCache.h"
#include "tunedeck/Messages.h"
#include "tunedeck/Transcoder.h"
#include "tunedeck/TuneDeck.h"

namespace QVTUI {

using qelmediatypes::TickTime;
using qelui::ui::MouseAction;
using qelui::ui::Point;
using qelui::ui::Rect;

namespace {

constexpr float kBarOffset = 15, kBarHeight = 5;

// Returns an empty image when the cache or resource manager is missing; callers test the result
// and skip the drawing.
paintrig::ImageP Picture(const paintrig::Supplier* supplier, const std::string& name)
{
    auto* cache = GetModuleImageCache();
    auto* resources = GetModuleResourceManager();
    if (cache == nullptr || resources == nullptr)
        return {};
    return cache->GetImage(supplier, resources, name, qelui::utility::kImageFilePNG);
}

// The fraction a of b, as doubles.
double Fraction(TickTime a, TickTime b) { return double(a.GetTicks()) / double(b.GetTicks()); }

} // namespace

QVTTimeline::QVTTimeline(boost::shared_ptr<QVT::Transcoder> transcoder) : mTranscoder(std::move(transcoder))
{
    SetDirection(0);
    SetWantsKeyboardFocus(true);
    NotifyWhenChangedInteractively(
        [this](const qelui::controls::UI_InteractiveControlChangedMessage& m) { OnInteractiveChange(m); });
    QDR::StationUtils::AddListener(mTranscoder->GetStationID(), this);
}

QVTTimeline::~QVTTimeline() { QDR::StationUtils::RemoveListener(mTranscoder->GetStationID(), this); }

// The inset of 11 on both sides leaves room for the handles, which sit outside the work area's
// ends. For a width of 400 the track runs from 11 to 389.
Rect QVTTimeline::GetTrackRect() const
{
    const Rect b = UI_GetLocalRectF(false);
    return Rect{b.left + 11, b.top, b.width - 22, b.height};
}

Rect QVTTimeline::GetSlideableRect() const
{
    const Rect t = GetTrackRect();
    return Rect{t.left - 7, t.top, t.width + 14, t.height};
}

Rect QVTTimeline::GetBarRect() const
{
    const Rect t = GetTrackRect();
    return Rect{t.left, t.top + kBarOffset, t.width, kBarHeight};
}

// Turns the work area into x positions on the bar. With the bar at 11 and 378 wide, a range of 0
// to 10 s and a work area of 2.5 to 7.5 s, left is 11 + floor(94.5) = 105 and right is 389 -
// ceil(94.5) = 294. An empty range would divide by zero, so it gives the whole bar.
void QVTTimeline::GetWorkAreaSpan(float& left, float& right) const
{
    const Rect bar = GetBarRect();
    if (mIn < mOut) {
        left = bar.left + std::floor(bar.width * static_cast<float>(Fraction(mStart - mIn, mOut - mIn)));
        right = bar.left + bar.width - std::ceil(bar.width * static_cast<float>(Fraction(mOut - mEnd, mOut - mIn)));
    } else {
        left = bar.left;
        right = bar.left + bar.width;
    }
}

// The start handle ends where the work area begins and the end handle starts where it ends, so the
// two stay side by side even when the work area has no width.
Rect QVTTimeline::GetStartHandleRect() const
{
    float left = 0, right = 0;
    GetWorkAreaSpan(left, right);
    const Rect bar = GetBarRect();
    return Rect{left - kWorkAreaHandleSize, bar.top + bar.height, kWorkAreaHandleSize, kWorkAreaHandleSize};
}

Rect QVTTimeline::GetEndHandleRect() const
{
    float left = 0, right = 0;
    GetWorkAreaSpan(left, right);
    const Rect bar = GetBarRect();
    return Rect{right, bar.top + bar.height, kWorkAreaHandleSize, kWorkAreaHandleSize};
}

// The right and bottom edges are outside, so a point on the edge shared by two touching squares
// belongs to just one.
bool QVTTimeline::InSquare(const Rect& square, Point p)
{
    return p.x >= square.left && p.x < square.left + square.width && p.y >= square.top &&
           p.y < square.top + square.height;
}

bool QVTTimeline::WorkAreaEditing() const { return (mTranscoder->GetVisibleElements() & kVisibleWorkAreaEditing) != 0; }

void QVTTimeline::SetTimeCallback(TimeCallback callback, void* context)
{
    mCallback = callback;
    mCallbackContext = context;
}

void QVTTimeline::SetTimeDisplay(qelmediatypes::TimeDisplay display, const qelmediatypes::FrameRate& rate)
{
    mTimeDisplay = display;
    mRate = rate;
    UpdateSlider();
}

// The slider itself is not updated here; SetCurrentTime, UpdateSlider or SetTimeDisplay passes the
// new extent on.
void QVTTimeline::SetRange(TickTime in, TickTime out)
{
    mIn = in;
    mOut = out;
    mCurrent = in;
    mStart = in;
    mEnd = out;
}

void QVTTimeline::SetWorkArea(TickTime start, TickTime end)
{
    mStart = start;
    // An end of zero stands for the end of the range, so mOut must already be set.
    mEnd = end == qelmediatypes::kTime_Zero ? mOut : end;
}

void QVTTimeline::GetWorkArea(TickTime& start, TickTime& end) const
{
    start = mStart;
    end = mEnd;
}

void QVTTimeline::SetCurrentTime(TickTime time)
{
    // The extent goes first, so the value is set against the current range and not an earlier one.
    // At 25 frames per second a range of 0 to 10 s gives 0 to 250.
    SetExtent({double(mIn.ToFrame64(mRate)), double(mOut.ToFrame64(mRate))});
    mCurrent = time;
    SetValue(double(time.ToFrame64(mRate)));
}

void QVTTimeline::UpdateSlider()
{
    SetExtent({double(mIn.ToFrame64(mRate)), double(mOut.ToFrame64(mRate))});
    SetValue(double(mCurrent.ToFrame64(mRate)));
}

// The raised image is used while dragging, or when flag 0x2 is set without 0x4: 0x2 gives the _R
// name and 0x6 the _N name. UI_Draw passes only 0 or 0x1, so there dragging alone decides.
std::string QVTTimeline::ThumbImageName(uint32_t stateFlags, bool dragging, int32_t iconType)
{
    const bool raised = ((stateFlags & 0x2) != 0 && (stateFlags & 0x4) == 0) || dragging;
    std::string name = raised ? "P_TimeRuler_CTI_R" : "P_TimeRuler_CTI_N";
    if (iconType == 1)
        name += "_D";
    return name;
}

void QVTTimeline::UI_Draw(paintrig::Paintrig& draw)
{
    paintrig::SurfaceInterface* s = draw.GetSurface();
    const paintrig::Supplier* supplier = draw.GetSupplier();
    // Saves the surface state so that the changed anti-alias policy does not leak into later
    // drawing; PopState at the end must match it.
    s->PushState();
    // Pixel-exact fills and lines: the bar and its marks sit on whole pixels.
    s->SetAntiAliasPolicy(1);
    const Rect bar = GetBarRect();
    s->PaintRect(qelui::ui::GetColor(kColorTimelineBar), bar);
    const Rect thumb = GetThumbRect();
    if (const paintrig::ImageP image =
            Picture(supplier, ThumbImageName(IsDisabled() ? 0x1 : 0, IsThumbDragging(), qelui::ui::GetIconType())))
        s->DrawImage(*image, Point{thumb.left, thumb.top}, 1.0f);
    float left = 0, right = 0;
    GetWorkAreaSpan(left, right);
    // The work area is painted over the bar and thumb, and the red line comes after it so that the
    // current position stays visible inside the work area.
    s->PaintRect(qelui::ui::GetColor(kColorTimelineWorkArea), Rect{left, bar.top, right - left, bar.height});
    const float centre = thumb.left + thumb.width / 2;
    const auto line = supplier->NewPath();
    line->MoveTo(Point{centre, bar.top});
    line->LineTo(Point{centre, bar.top + kBarHeight});
    s->StrokePath(*supplier->NewPen(paintrig::Color{1, 0, 0, 1}, 1.0f), *line);
    if (WorkAreaEditing()) {
        const float bottom = bar.top + bar.height;
        if (const paintrig::ImageP start = Picture(supplier, "P_TimelineStart_11x11_N"))
            s->DrawImage(*start, Point{left - float(start->GetWidth()), bottom}, 1.0f);
        if (const paintrig::ImageP end = Picture(supplier, "P_TimelineEnd_11x11_N"))
            s->DrawImage(*end, Point{right, bottom}, 1.0f);
    }
    s->PopState();
}

bool QVTTimeline::UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event)
{
    if (WorkAreaEditing() && event.IsAction(MouseAction::Press) && event.GetButton() == 1) {
        const Point p = event.GetPosition();
        // The start handle is tested first. A press on a handle returns true without reaching the
        // slider, so the thumb does not jump there.
        const bool start = InSquare(GetStartHandleRect(), p);
        if (start || InSquare(GetEndHandleRect(), p)) {
            // The capture hears every later event in the window's terms.
            qelui::ui::MouseEvent press = event;
            press.SetPosition(UI_LocalToGlobalF(p));
            qelui::ui::UI_NodeManager::Get(false)->BeginInputCapture(
                std::make_unique<WorkAreaCapture>(*this, start, press));
            return true;
        }
    }
    return qelui::controls::UI_Slider::UI_DoMouseEvent(target, event);
}

bool QVTTimeline::UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event)
{
    using qelui::ui::KeyboardCode;
    switch (event.code) {
    case KeyboardCode::Left:
    case KeyboardCode::Right:
        // The pane steps the time with these.
        return false;
    // Reported as handled, so the slider's own key handling does not see them.
    case KeyboardCode::Up:
    case KeyboardCode::Down: return true;
    default: return qelui::controls::UI_Slider::UI_DoKeyboardEvent(event);
    }
}

void QVTTimeline::CallBack(TickTime time)
{
    if (mCallback != nullptr)
        mCallback(time, mCallbackContext);
}

void QVTTimeline::OnInteractiveChange(const qelui::controls::UI_InteractiveControlChangedMessage& message)
{
    const int32_t kind = message.GetChangeMessage();
    if (kind < qelui::controls::kChangeContinue || kind > qelui::controls::kChangeCancel)
        return;
    // The callback and the broadcast may release the timeline, so it is held until both are done.
    const auto keep = qelui::ui::KeepAlive(this);
    UI_UpdateNow();
    mCurrent = TickTime(static_cast<int64_t>(std::trunc(GetValue())), mRate);
    CallBack(mCurrent);
    // The callback gets the time as the timeline counts it, but the message adds the transcoder's
    // current time: 2 s on the timeline with 3600 s there is sent as 3602 s.
    if (kind == qelui::controls::kChangeFinish)
        QDR::StationUtils::BroadcastMessage(mTranscoder->GetStationID(),
                                            QVT::PreviewTimeChanged(mCurrent + mTranscoder->GetCurrentTime()));
}

void QVTTimeline::OnExportRangeOptionChanged()
{
    uint32_t option = 0;
    TickTime in, out;
    // The transcoder's range replaces the work area held here; the option is fetched only because
    // the call returns it.
    mTranscoder->GetExportRange(static_cast<uint32_t>(mTranscoder->GetCurrentMediaIndex()), option, in, out);
    mStart = in;
    mEnd = out;
    UI_Invalidate();
}

void QVTTimeline::HandleMessage(const QDR::Message& message)
{
    if (QVT::ExportRangeOptionChanged::Matches(message))
        OnExportRangeOptionChanged();
}

// Copies the range, work area and bar as they are at the press, so the whole drag is measured
// against fixed geometry.
WorkAreaCapture::WorkAreaCapture(QVTTimeline& timeline, bool isStart, const qelui::ui::MouseEvent& press)
    : InputCapture(qelui::ui::UI_NodeRef(&timeline), press), mTimeline(&timeline), mIsStart(isStart),
      mStart(timeline.mStart), mEnd(timeline.mEnd), mIn(timeline.mIn), mOut(timeline.mOut), mBar(timeline.GetBarRect())
{
    // The opposite handle's position at the press becomes the limit that keeps one handle from
    // passing the other.
    timeline.GetWorkAreaSpan(mStartLimitX, mEndLimitX);
}

bool WorkAreaCapture::HandleMouseEvent(const qelui::ui::MouseEvent& event)
{
    if (event.IsAction(MouseAction::Drag)) {
        float x = mTimeline->UI_GlobalToLocalF(event.GetPosition()).x;
        x = mIsStart ? std::clamp(x, mBar.left, mEndLimitX) : std::clamp(x, mStartLimitX, mBar.left + mBar.width);
        const double f = mBar.width > 0 ? double(x - mBar.left) / double(mBar.width) : 0.0;
        // The position becomes a share of the range, rounded to the nearest tick: with the bar at
        // 11 and 378 wide, x = 200 gives 0.5, which is 5 s into a 10 s range.
        const TickTime t =
            mIn + TickTime::TicksToTime(static_cast<int64_t>(std::llround(double((mOut - mIn).GetTicks()) * f)));
        mTimeline->mCurrent = t;
        // The callback gets the handle's time during the drag, so the owner can follow it. The
        // transcoder's export range is not written until release.
        mTimeline->CallBack(t);
        (mIsStart ? mStart : mEnd) = t;
        mTimeline->SetWorkArea(mStart, mEnd);
        mTimeline->UI_Invalidate();
        mTimeline->UI_UpdateNow();
        return true;
    }
    if (event.IsEndDragEvent(GetInitialMouseEvent())) {
        // Ending the capture deletes it: keep what the rest needs.
        const qelui::ui::NodeRef<QVTTimeline> timeline = mTimeline;
        const TickTime start = mStart, end = mEnd;
        qelui::ui::UI_NodeManager::Get(false)->EndInputCapture(false);
        QVT::Transcoder& transcoder = *timeline->mTranscoder;
        transcoder.SetExportRange(static_cast<uint32_t>(transcoder.GetCurrentMediaIndex()), QVT::kExportRangeCustom,
                                  start, end);
        timeline->FinishInteractiveChange();
    }
    return true;
}

} // namespace QVTUI

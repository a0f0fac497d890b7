/*
 * Lays out and drives a bar with an editable timecode, a zoom pop-up, optional in and out point
 * buttons and a duration text. InitUI creates these controls; before it runs, the setters only
 * store state or do nothing, because they test the controls first. An edited timecode comes back
 * as TimecodeChanged on the bar's own station, passes through HandleMessage and OnTimecodeChanged,
 * and reaches the owner's time callback. A zoom choice reaches the owner through OnZoomItemChosen.
 * The point buttons write a custom export range to the transcoder and announce it on the
 * transcoder's station. Callers give frames without the start offset, and the bar adds it for
 * display.
 */
#include "tunedeck/TimeCodeBar.h"

#include <cmath>

#include "qelcore/Localizer.h"
#include "qelui/utility/ImageCache.h"
#include "tunedeck/Messages.h"
#include "tunedeck/QVTWindowImpls.h"
#include "tunedeck/Timeline.h"
#include "tunedeck/Transcoder.h"
#include "tunedeck/TuneDeck.h"

namespace QVTUI {

using qelmediatypes::TickTime;
using qelui::controls::UI_PictureButton;
using qelui::controls::UI_PictureSupplyMessage;
using qelui::controls::UI_StaticText;
using qelui::ui::NodeRef;
using qelui::ui::Rect;
using qelui::ui::UI_NodeRef;
using zereviz::config::Localize;

namespace {

struct ZoomItem {
    const char* key;
    uint32_t value;
    bool separator;
};
// The value is the item ID that SetZoomLevel selects by and the zoom callback receives. IDs run
// against the zoom: 9 is 10%, 5 is 100% and 1 is 800%, with 0 for Fit, so a larger ID must not be
// read as a larger zoom.
constexpr ZoomItem kZoomItems[] = {
    {"$$$/QVTTuneDeck/ZoomFactorFit=Fit", 0, false},  {nullptr, 0, true},
    {"$$$/QVTTuneDeck/ZoomFactor10=10%", 9, false},   {"$$$/QVTTuneDeck/ZoomFactor25=25%", 8, false},
    {"$$$/QVTTuneDeck/ZoomFactor50=50%", 7, false},   {"$$$/QVTTuneDeck/ZoomFactor75=75%", 6, false},
    {"$$$/QVTTuneDeck/ZoomFactor100=100%", 5, false}, {"$$$/QVTTuneDeck/ZoomFactor150=150%", 4, false},
    {"$$$/QVTTuneDeck/ZoomFactor200=200%", 3, false}, {"$$$/QVTTuneDeck/ZoomFactor400=400%", 2, false},
    {"$$$/QVTTuneDeck/ZoomFactor800=800%", 1, false},
};
constexpr float kTipWidth = 400;
constexpr int32_t kAlignRight = 2;

} // namespace

QVTTimeCodeBar::QVTTimeCodeBar(boost::shared_ptr<QVT::Transcoder> transcoder, qelmediatypes::TimeDisplay display,
                               double framesPerSecond)
    : mTimeDisplay(display), mTranscoder(std::move(transcoder)), mRate(framesPerSecond),
      mOwnStation(QDR::StationRegistry::RegisterUniqueStation())
{
    // The first range, until the owner's first SetRange: the current entry's
    // pair for its range option, options 0 and 1 read as 1 and 2.
    const QVT::MediaEntry entry = mTranscoder->GetCurrentMedia();
    switch (entry.mRangeOption) {
    case QVT::kExportRangeCustom: mRangeIn = entry.mCustomIn, mRangeOut = entry.mCustomOut; break;
    case QVT::kExportRangeEntire: mRangeIn = entry.mStoredIn, mRangeOut = entry.mStoredOut; break;
    default: mRangeIn = entry.mWorkAreaIn, mRangeOut = entry.mWorkAreaOut; break;
    }
    // Two stations feed HandleMessage: the bar's own brings TimecodeChanged from the timecode
    // control, and the transcoder's brings the media added and removed messages.
    QDR::StationUtils::AddListener(mOwnStation, this);
    QDR::StationUtils::AddListener(mTranscoder->GetStationID(), this);
}

QVTTimeCodeBar::~QVTTimeCodeBar()
{
    // Both listeners go before the own station is disposed of, so no message can reach a
    // half-destroyed bar and the station still exists when its listener is removed.
    QDR::StationUtils::RemoveListener(mTranscoder->GetStationID(), this);
    QDR::StationUtils::RemoveListener(mOwnStation, this);
    if (mZoomPopUp != nullptr)
        mZoomPopUp->Release();
    mZoomPopUp = nullptr;
    QDR::StationRegistry::DisposeStation(mOwnStation);
}

// Frame counts in this class are converted at this rate rather than at mRate, so that limits,
// values and the start offset agree with what the timecode shows.
qelmediatypes::FrameRate QVTTimeCodeBar::DisplayRate() const
{
    return qelmediatypes::GetFrameRateForTimeDisplay(mTimeDisplay, mRate);
}

void QVTTimeCodeBar::InitUI()
{
    mTimecode = NodeRef<TimecodeCtrl>(new TimecodeCtrl(mOwnStation, mTranscoder->GetStationID()));
    mTimecode->UI_Show(true);
    ChildPushBack(UI_NodeRef(mTimecode.get()));
    // The format comes before the text, because UpdateStringFromValue turns the frame value into a
    // time at the timecode's own frame rate.
    mTimecode->GetTimecode().SetFormat(mTimeDisplay, DisplayRate());
    mTimecode->UpdateStringFromValue();

    QDR::StationUtils::BroadcastMessage(mTranscoder->GetStationID(),
                                        QVT::PreviewTimeDisplayChanged(mTimeDisplay, mRate));

    auto* popUp = new QVT::QVTPopUpWindowImpl(kZoomPopUpID, this);
    mZoomPopUp = popUp;
    for (const ZoomItem& item : kZoomItems) {
        if (item.separator)
            mZoomPopUp->AddItem(u"", 0, true);
        else
            mZoomPopUp->AddItem(Localize(item.key).c_str(), item.value, false);
    }
    // Fit is selected before the callback is attached, so this first selection is not reported to
    // the owner as a user's choice.
    mZoomPopUp->SelectItemByID(0);
    mZoomPopUp->SetSelectionChangedCallback(&QVTTimeCodeBar::OnZoomItemChosen, this);
    mZoomPopUp->SetToolTip(Localize("$$$/QVTTuneDeck/TooltipViewZoomLevel=Select Zoom Level").c_str());
    // With no encoder, or one that exports no video, the zoom pop-up starts hidden. HandleMessage
    // shows or hides it later as media of kind 1 come and go.
    const TranscodeCore::IEncoderRef encoder = mTranscoder->GetEncoder();
    if (encoder && encoder->GetExportVideo())
        popUp->ShowControl();
    else
        popUp->HideControl();

    // The buttons exist only when the transcoder allows work area editing, so other methods must
    // test mInButton and mOutButton before use.
    if ((mTranscoder->GetVisibleElements() & kVisibleWorkAreaEditing) != 0) {
        for (bool in : {true, false}) {
            auto button = NodeRef<UI_PictureButton>(new UI_PictureButton(in ? "WorkAreaInPoint" : "WorkAreaOutPoint"));
            button->UI_Show(true);
            button->SetPictureSupply([this](const UI_PictureSupplyMessage& m) { SupplyButtonImage(m); });
            // The loop variable is captured by value, since the handler runs long after the loop
            // has ended.
            button->NotifyWhenChanged([this, in](const qelui::controls::ChangedMessage&) { OnInOutButton(in); });
            button->UI_SetToolTip(in ? Localize("$$$/QVT/TuneDeck/SetInPoint=Set In Point")
                                     : Localize("$$$/QVT/TuneDeck/SetOutPoint=Set Out Point"),
                                  kTipWidth);
            ChildPushBack(UI_NodeRef(button.get()));
            (in ? mInButton : mOutButton) = button;
        }
    }

    mDuration = NodeRef<UI_StaticText>(new UI_StaticText("DurationText"));
    mDuration->UI_SetToolTip(Localize("$$$/QVT/TuneDeck/EndDurationText=Duration of the output file"), kTipWidth);
    mDuration->UI_SetFontSize(18);
    mDuration->SetAlignment(kAlignRight);
    mDuration->SetWantsKeyboardFocus(true);
    SetDurationText(mRangeOut - mRangeIn);
    mDuration->UI_Show(true);
    ChildPushBack(UI_NodeRef(mDuration.get()));
}

// Rect takes left, top, width and height, while QVTRect takes left, top, right and bottom. The
// timecode fills x from 15 to 150 and the duration mirrors it, ending 15 short of the right edge.
void QVTTimeCodeBar::UI_SizeChanged(const Rect& bounds)
{
    const float W = bounds.width, H = bounds.height;
    if (mTimecode)
        mTimecode->UI_SetLocalRectF(Rect{15, 0, 135, H});
    if (mZoomPopUp != nullptr) {
        auto* node = mZoomPopUp->GetOSWindow();
        // The width is measured only when a draw supplier exists; without one the last mZoomWidth
        // is used again.
        if (UI_GetDrawSupplier() != nullptr)
            mZoomWidth = std::ceil(node->UI_GetRecommendedSize().width) + 1;
        const QVT::QVTRect placed{W / 2 - mZoomWidth / 2, 1.5f, W / 2 + mZoomWidth / 2, 20.5f};
        mZoomPopUp->SetBounds(&placed);
        if (mInButton && mOutButton) {
            // The pop-up's left edge is read back after SetBounds, so the buttons must be placed
            // after it. They are centred between the timecode's end at 150 and the pop-up, 3
            // apart. With H 22 and the pop-up at 260, the gap is ceil((260 - 150 - 3 - 44) / 2) =
            // 32, which puts the buttons at 182 and 207.
            const float popUpLeft = node->UI_GetLocalRectF().left;
            const float gap = std::ceil((popUpLeft - 150 - 3 - 2 * H) / 2);
            mInButton->UI_SetLocalRectF(Rect{150 + gap, 0, H, H});
            mOutButton->UI_SetLocalRectF(Rect{150 + gap + H + 3, 0, H, H});
        }
    }
    if (mDuration)
        mDuration->UI_SetLocalRectF(Rect{W - 150, 0, 135, H});
}

// The context is handed back untouched with each call, so it must stay valid while the callback is
// set. A null callback turns reporting off.
void QVTTimeCodeBar::SetZoomCallback(ZoomCallback callback, void* context)
{
    mZoom = callback;
    mZoomContext = context;
}

void QVTTimeCodeBar::SetTimeCallback(TimeCallback callback, void* context)
{
    mTime = callback;
    mTimeContext = context;
}

// SetRange and SetCurrentFrame add this offset when they are called and are not rerun here, so set
// it before them, and after SetTimeDisplay, whose rate it is counted in.
void QVTTimeCodeBar::SetStartOffset(TickTime offset)
{
    // Counted in the frames the bar shows: at the rate given as a double
    // (29.97 for 30000/1001) an offset on a frame would fall just short of
    // it and every shown time would be a frame early.
    // No time code (the invalid time) counts as 0.
    mStartOffset = offset == qelmediatypes::kTime_Invalid ? 0 : offset.ToFrame64(DisplayRate());
}

void QVTTimeCodeBar::SetTimeDisplay(qelmediatypes::TimeDisplay display, const qelmediatypes::FrameRate& rate)
{
    mTimeDisplay = display;
    mRate = rate;
    if (mTimecode) {
        mTimecode->GetTimecode().SetFormat(mTimeDisplay, DisplayRate());
        mTimecode->UpdateStringFromValue();
    }
    QDR::StationUtils::BroadcastMessage(mTranscoder->GetStationID(),
                                        QVT::PreviewTimeDisplayChanged(mTimeDisplay, mRate));
    SetDurationText(mRangeOut - mRangeIn);
}

// The stored range stays free of the start offset, while the control's limits include it. With an
// offset of 86400 and frames 0 to 240, the control accepts 86400 to 86640 and the duration is
// still 240 frames.
void QVTTimeCodeBar::SetRange(int64_t inFrame, int64_t outFrame)
{
    const qelmediatypes::FrameRate rate = DisplayRate();
    mRangeIn = TickTime(inFrame, rate);
    mRangeOut = TickTime(outFrame, rate);
    if (mTimecode) {
        mTimecode->SetMinValue(double(mStartOffset + inFrame));
        mTimecode->SetMaxValue(double(mStartOffset + outFrame));
    }
}

void QVTTimeCodeBar::SetCurrentFrame(int64_t frame)
{
    if (!mTimecode)
        return;
    const int64_t value = frame + mStartOffset;
    mTimecode->SetValue(double(value));
    // The timecode is set along with the value, so GetTimecode returns the new time at once,
    // without waiting for the control to rebuild its text.
    mTimecode->GetTimecode().SetTime(TickTime(value, DisplayRate()));
}

void QVTTimeCodeBar::SetDurationText(TickTime duration)
{
    if (!mDuration)
        return;
    QDR::Timecode timecode(duration, mRate, mTimeDisplay);
    timecode.SetFormat(mTimeDisplay, DisplayRate());
    mDuration->SetValue(timecode.GetString());
}

void QVTTimeCodeBar::SetZoomLevel(uint32_t level)
{
    if (mZoomPopUp != nullptr)
        mZoomPopUp->SelectItemByID(level);
}

// A result of 0 can mean Fit, no selection or no pop-up yet.
uint32_t QVTTimeCodeBar::GetZoomLevel()
{
    if (mZoomPopUp == nullptr)
        return 0;
    const QVT::PopUpItem* item = mZoomPopUp->GetSelectedItem();
    return item != nullptr ? static_cast<uint32_t>(item->id) : 0;
}

QDR::Timecode QVTTimeCodeBar::GetTimecode() const { return mTimecode ? mTimecode->GetTimecode() : QDR::Timecode(); }

void QVTTimeCodeBar::OnZoomItemChosen(QVT::QVTWindow* /*window*/, void* context)
{
    auto* self = static_cast<QVTTimeCodeBar*>(context);
    const QVT::PopUpItem* item = self->mZoomPopUp->GetSelectedItem();
    if (item != nullptr && self->mZoom != nullptr)
        self->mZoom(static_cast<uint32_t>(item->id), self->mZoomContext);
}

// Moves one end of the export range to the shown time and keeps the other end as the transcoder
// has it. The result is stored as a custom range, whatever option was in force before.
void QVTTimeCodeBar::OnInOutButton(bool inPoint)
{
    const auto index = static_cast<uint32_t>(mTranscoder->GetCurrentMediaIndex());
    uint32_t option = 0;
    TickTime in, out;
    mTranscoder->GetExportRange(index, option, in, out);
    // The shown time includes the transcoder's current time, which export ranges do not, so it is
    // taken off here as in OnTimecodeChanged.
    const TickTime t = GetTimecode().GetTime() - mTranscoder->GetCurrentTime();
    const TickTime newIn = inPoint ? t : in;
    const TickTime newOut = inPoint ? out : t;
    // An empty or reversed range is dropped without change: with a range of 5 s to 10 s, setting
    // the in point at 10 s does nothing.
    if (!(newOut > newIn))
        return;
    mTranscoder->SetExportRange(index, QVT::kExportRangeCustom, newIn, newOut);
    QDR::StationUtils::BroadcastMessage(mTranscoder->GetStationID(), QVT::PreviewWorkAreaChanged(newIn, newOut));
    SetDurationText(newOut - newIn);
}

// Serves both buttons and tells them apart by comparing the sender's identifier with the in
// button's; any other sender gets the end image. Without a cache or resource manager the message
// is left without an image.
void QVTTimeCodeBar::SupplyButtonImage(const UI_PictureSupplyMessage& message)
{
    auto* cache = GetModuleImageCache();
    auto* resources = GetModuleResourceManager();
    if (cache == nullptr || resources == nullptr)
        return;
    const bool in = mInButton && message.GetSender() != nullptr &&
                    message.GetSender()->UI_GetIdentifier() == mInButton->UI_GetIdentifier();
    message.SetImage(cache->GetImage(UI_GetDrawSupplier(), resources,
                                     in ? "P_TimelineStart_11x11_N" : "P_TimelineEnd_11x11_N",
                                     qelui::utility::kImageFilePNG));
}

void QVTTimeCodeBar::OnTimecodeChanged()
{
    if (mTime != nullptr)
        mTime(GetTimecode().GetTime() - mTranscoder->GetCurrentTime(), mTimeContext);
}

// The casts to QVTPopUpWindowImpl hold because InitUI creates exactly that type; showing and
// hiding are called through it.
void QVTTimeCodeBar::HandleMessage(const QDR::Message& message)
{
    if (TimecodeChanged::Matches(message)) {
        OnTimecodeChanged();
    } else if (const auto* removed = dynamic_cast<const QVT::MediaRemoved*>(&message)) {
        if (removed->GetMediaKind() == 1 && mZoomPopUp != nullptr)
            static_cast<QVT::QVTPopUpWindowImpl*>(mZoomPopUp)->HideControl();
    } else if (const auto* added = dynamic_cast<const QVT::MediaAdded*>(&message)) {
        if (added->GetMediaKind() == 1 && mZoomPopUp != nullptr)
            static_cast<QVT::QVTPopUpWindowImpl*>(mZoomPopUp)->ShowControl();
    }
}

} // namespace QVTUI

/*
 * Shows a frame number as timecode text and lets the user drag it, type it or step it in an
 * in-place editor. The control's numeric value counts frames, and mTimecode holds the matching
 * time and format; UpdateTimecode and UpdateStringFromValue derive the time from the value, while
 * UpdateValueFromEdit goes the other way. A change is broadcast as TimecodeChanged on the own
 * station, and a finished one also as PreviewTimeChanged on the dialog station. While mBusy is
 * raised, the time is not recomputed from the value.
 */
#include "tunedeck/TimecodeCtrl.h"

#include <cctype>
#include <cmath>

#include "qelcore/String.h"
#include "qelui/ui/NodeManager.h"
#include "tunedeck/Messages.h"

namespace QVTUI {

using qelmediatypes::TickTime;
using qelui::controls::UI_InteractiveControlChangedMessage;
using qelui::controls::UI_TextEdit;

namespace {

// Fractions of a frame, as a drag can produce, are cut towards zero: 24.9 becomes frame 24.
TickTime FramesToTime(double frames, const qelmediatypes::FrameRate& rate)
{
    return TickTime(static_cast<int64_t>(std::trunc(frames)), rate);
}

} // namespace

TimecodeCtrl::TimecodeCtrl(QDR::StationID ownStation, QDR::StationID dialogStation)
    : mOwnStation(std::move(ownStation)), mDialogStation(std::move(dialogStation))
{
    SetFontSize(kTimecodeFontSize);
    SetValue(0);
    SetMinValue(0);
    SetFormatFlags(qelui::controls::kHotTextFormatCustomText);
    SetWantsKeyboardFocus(true);
    NotifyWhenChangedInteractively([this](const UI_InteractiveControlChangedMessage& m) { OnInteractiveChange(m); });
}

void TimecodeCtrl::UpdateTimecode(bool notify)
{
    if (mBusy != 0)
        return;
    mTimecode.SetTime(FramesToTime(GetValue(), mTimecode.GetFrameRate()));
    if (notify) {
        // The control repaints before the broadcast, so the new time is on screen even if a
        // listener takes long.
        UI_UpdateNow();
        QDR::StationUtils::BroadcastMessage(mOwnStation, TimecodeChanged());
    }
}

void TimecodeCtrl::BroadcastTime()
{
    QDR::StationUtils::BroadcastMessage(mDialogStation, QVT::PreviewTimeChanged(mTimecode.GetTime()));
}

// A drag reports TimecodeChanged at each step from continue to cancel, but PreviewTimeChanged only
// at the finish. While the in-place editor is open, everything except the finish is ignored, so
// half-typed text sends nothing.
void TimecodeCtrl::OnInteractiveChange(const UI_InteractiveControlChangedMessage& message)
{
    const int32_t kind = message.GetChangeMessage();
    // Listeners run inside this call and may release the control, so it is held until
    // BroadcastTime is done.
    const auto keep = qelui::ui::KeepAlive(this);
    if (IsEditingInPlace()) {
        if (kind != qelui::controls::kChangeFinish)
            return;
    } else if (kind < qelui::controls::kChangeContinue || kind > qelui::controls::kChangeCancel) {
        return;
    }
    UpdateTimecode(true);
    if (kind == qelui::controls::kChangeFinish)
        BroadcastTime();
}

void TimecodeCtrl::UpdateStringFromValue()
{
    if (IsValueUnknown())
        return;
    if (mBusy == 0)
        mTimecode.SetTime(FramesToTime(GetValue(), mTimecode.GetFrameRate()));
    const zereviz::UTF16String text = mTimecode.GetString();
    // The text is set only when it differs, which spares a needless update.
    if (text != GetText())
        SetText(text);
}

void TimecodeCtrl::BeginInPlaceEdit()
{
    RemovePreviousInPlaceEdit(false);
    // Raised during set-up so that a notification caused by it cannot recompute mTimecode from the
    // value. It must be lowered again on the way out, or the time would stop following the value.
    ++mBusy;
    auto* edit = new TimecodeTextEdit(mTimecode, GetValue(), GetMinValue(), GetMaxValue());
    edit->SetValue(mTimecode.GetString());
    edit->UI_SetLocalRectF(UI_GetLocalRectF(false));
    edit->UI_SetFontSize(kTimecodeFontSize);
    // The editor has to be child 0, because UpdateValueFromEdit looks for it there.
    ChildInsert(0, qelui::ui::UI_NodeRef(edit));
    SetEditingInPlace(true);
    edit->NotifyWhenChangedInteractively([this](const UI_InteractiveControlChangedMessage& m) { TextEditChanged(m); });
    --mBusy;
    edit->UI_Show();
    edit->UI_GainKeyboardFocus();
    qelui::ui::UI_NodeManager::Get(false)->RecordCursor(qelui::ui::kCursorIBeam, nullptr);
}

void TimecodeCtrl::TextEditChanged(const UI_InteractiveControlChangedMessage& message)
{
    // The toolkit's steps are this control's: begin and continue pass on, a
    // commit reads the entry and finishes the change once, a commit or a
    // cancel hides the editor and starts the timer that removes it.
    UI_HotTextNumber::TextEditChanged(message);
}

// Text that starts with a plus or minus sign is an offset from the current time; other text is the
// new time itself. With the time at 10 s, an entry that parses as -2 s gives 8 s.
void TimecodeCtrl::UpdateValueFromEdit()
{
    auto* edit = dynamic_cast<UI_TextEdit*>(UI_GetChild(0));
    if (edit == nullptr)
        qelui::ui::UI_Node::RaiseInvalidTypeConversion();
    zereviz::UTF16String text = edit->GetValue();
    size_t first = 0;
    // The test against 0x80 keeps wider UTF-16 units away from std::isspace, which takes only
    // unsigned char values; cutting them down could make them look like spaces.
    while (first < text.size() && text[first] < 0x80 && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    text.erase(0, first);
    TickTime result;
    if (!text.empty() && (text[0] == u'+' || text[0] == u'-')) {
        // The base has to be saved first, because parsing goes through mTimecode and overwrites
        // its time.
        const TickTime base = mTimecode.GetTime();
        mTimecode.SetTime(text);
        const TickTime parsed = mTimecode.GetTime();
        result = parsed == qelmediatypes::kTime_Invalid ? parsed : base + parsed;
        mTimecode.SetTime(result);
    } else {
        mTimecode.SetTime(text);
        result = mTimecode.GetTime();
    }
    // An entry that does not parse leaves the value alone, and the next UpdateStringFromValue
    // rebuilds the time from it.
    if (result == qelmediatypes::kTime_Invalid)
        return;
    SetValue(static_cast<double>(result.ToFrame64(mTimecode.GetFrameRate())));
    UpdateTimecode(true);
}

void TimecodeCtrl::UpdateEditFromValue()
{
    if (mBusy != 0)
        return;
    mTimecode.SetTime(FramesToTime(GetValue(), mTimecode.GetFrameRate()));
    if (UI_TextEdit* edit = GetInPlaceEdit())
        edit->SetValue(mTimecode.GetString());
}

// The editor steps its own copy of the timecode, so the control's time stays put while the user
// steps.
TimecodeTextEdit::TimecodeTextEdit(const QDR::Timecode& timecode, double value, double minimum, double maximum)
    : UI_TextEdit(qelui::controls::kInPlaceEditIdentifier, 0), mTimecode(timecode), mValue(value), mMinimum(minimum),
      mMaximum(maximum)
{
    SetAlignment(qelui::controls::kAlignLeft);
}

void TimecodeTextEdit::Step(double delta)
{
    const double next = mValue + delta;
    // A step past a limit is refused, not shortened: at 98 with a maximum of 100, a step of 3
    // leaves 98.
    if (next < mMinimum || next > mMaximum)
        return;
    mValue = next;
    mTimecode.SetTime(FramesToTime(next, mTimecode.GetFrameRate()));
    SetValue(mTimecode.GetString());
}

bool TimecodeTextEdit::UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event)
{
    using qelui::ui::KeyboardCode;
    if (IsDisabled())
        return false;
    if (event.kind == qelui::ui::kKeyDown && (event.code == KeyboardCode::Up || event.code == KeyboardCode::Down)) {
        Step(event.code == KeyboardCode::Up ? 1 : -1);
        // Selecting the whole text lets the next typed character replace the stepped time.
        SelectAll();
        return true;
    }
    return UI_TextEdit::UI_DoKeyboardEvent(event);
}

bool TimecodeTextEdit::UI_DoMouseEvent(qelui::ui::UI_Node* /*target*/, const qelui::ui::MouseEvent& event)
{
    if (IsDisabled())
        return false;
    if (event.IsAction(qelui::ui::MouseAction::Wheel) && event.GetWheelDelta() != 0) {
        // The wheel moves whole frames. A delta that rounds to 0 keeps the value but still counts
        // as handled.
        Step(std::round(event.GetWheelDelta()));
        SelectAll();
        return true;
    }
    return false;
}

} // namespace QVTUI

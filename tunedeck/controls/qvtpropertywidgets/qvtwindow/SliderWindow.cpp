// The slider wrapper: its own range and value, the thumb kept inside the
// range, a callback while dragging and one at the end.
#include "Factories.h"
#include "tunedeck/Exceptions.h"
#include "tunedeck/QVTWindowImpls.h"

namespace QVT {

using qelui::controls::kChangeContinue;
using qelui::controls::kChangeFinish;

QVTSliderWindowImpl::QVTSliderWindowImpl(uint32_t id, qelui::ui::UI_Node* parent) : QVTWindowKind(id)
{
    SetDirection(0);
    // The stored range and value stay the slider's own until they are set.
    const QVTRect zero;
    mWindow->SetBounds(&zero);
    Attach(parent);
    RegisterChangeHook();
}

uint32_t QVTSliderWindowImpl::SetBounds(const QVTRect* bounds)
{
    if (bounds == nullptr)
        return kResultNullArgument;
    // Works on a copy: the left and right edges stay as given, and the track is centred between
    // top and bottom. For top 10 and bottom 50 it starts at 10 plus half of what 40 leaves over
    // kTrackHeight.
    QVTRect track = *bounds;
    track.top = bounds->top + (bounds->bottom - bounds->top - kTrackHeight) * 0.5f;
    track.bottom = track.top + kTrackHeight;
    return mWindow->SetBounds(&track);
}

uint32_t QVTSliderWindowImpl::SetState(uint32_t state)
{
    const uint32_t result = mWindow->SetState(state);
    UI_Invalidate();
    return result;
}

uint32_t QVTSliderWindowImpl::SetMinValue(double value)
{
    mMin = value;
    // The extent is set as a pair, so the other end is passed again from its stored value. mValue
    // is not clamped here.
    SetExtent({mMin, mMax});
    return 0;
}

uint32_t QVTSliderWindowImpl::SetMaxValue(double value)
{
    mMax = value;
    SetExtent({mMin, mMax});
    return 0;
}

// Clamps to the control's current extent, so the range should be set before the value: with an
// extent of 0 to 10, a value of 50 is stored as 10, and raising the maximum afterwards does not
// bring 50 back.
uint32_t QVTSliderWindowImpl::SetValue(double value)
{
    const auto [lo, hi] = GetExtent();
    if (lo >= value)
        value = lo;
    if (value >= hi)
        value = hi;
    mValue = value;
    qelui::controls::UI_Slider::SetValue(value);
    return 0;
}

uint32_t QVTSliderWindowImpl::SetValueChangedCallback(ControlCallback callback, void* context)
{
    mChanged = callback;
    mChangedContext = context;
    return 0;
}

uint32_t QVTSliderWindowImpl::SetValueChangingCallback(ControlCallback callback, void* context)
{
    mChanging = callback;
    mChangingContext = context;
    return 0;
}

// Handles the user's changes. The control's value is clamped to mMin and mMax and written back, so
// the thumb and mValue agree before a callback runs.
void QVTSliderWindowImpl::OnChange(const qelui::controls::UI_InteractiveControlChangedMessage& message)
{
    if (!Attached())
        return;
    const int32_t kind = message.GetChangeMessage();
    // Other kinds of change message neither alter mValue nor reach a callback.
    if (kind != kChangeContinue && kind != kChangeFinish)
        return;
    double value = qelui::controls::UI_Slider::GetValue();
    if (mMin > value)
        value = mMin;
    if (value > mMax)
        value = mMax;
    mValue = value;
    qelui::controls::UI_Slider::SetValue(value);
    // A running drag picks the changing callback and the end of the change picks the changed one,
    // each with its own context. Either may be null.
    const ControlCallback callback = kind == kChangeContinue ? mChanging : mChanged;
    if (callback != nullptr)
        callback(this, kind == kChangeContinue ? mChangingContext : mChangedContext);
}

bool QVTSliderWindowImpl::UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event)
{
    return HandleMouse(target, event);
}

bool QVTSliderWindowImpl::UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event)
{
    // A slider out of the tree swallows every key.
    if (!Attached())
        return true;
    // Up and Down are swallowed: they never move the thumb.
    if (event.kind == qelui::ui::kKeyDown &&
        (event.code == qelui::ui::KeyboardCode::Up || event.code == qelui::ui::KeyboardCode::Down))
        return true;
    return qelui::controls::UI_Slider::UI_DoKeyboardEvent(event);
}

uint32_t CreateSliderWindow(QVTSliderWindow** out, uint32_t id, qelui::ui::UI_Node* parent)
{
    return detail::CreateOrThrow<QVTSliderWindowImpl, SliderException>(out, id, parent);
}

} // namespace QVT

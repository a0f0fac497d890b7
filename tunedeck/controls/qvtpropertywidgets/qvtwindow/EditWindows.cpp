// The text field and the number field wrappers.
#include "Factories.h"
#include "tunedeck/QVTWindowImpls.h"
#include "tunedeck/TuneDeck.h"

namespace QVT {

using qelui::controls::kChangeContinue;
using qelui::controls::kChangeCancel;
using qelui::controls::kChangeFinish;
using qelui::controls::UI_InteractiveControlChangedMessage;

namespace {
// Wraps the toolkit's text field and number field, keeping the last known text or number beside
// what the toolkit shows. Setters store the member and then pass it on; OnControlChanged reads the
// toolkit back, compares where a repeat is possible, stores, and only then calls out. The text
// field reports finished edits through one callback, while the number field has one for changes
// under way and another for finished ones. The two option flags of the text field are turned into
// creation bits before its base is built.
uint32_t EditOptions(bool primaryOption, bool secondaryOption)
{
    return (primaryOption ? kEditPrimaryOptions : 0u) | (secondaryOption ? kEditSecondaryOptions : 0u);
}
} // namespace

// ---- Text field ----

QVTEditWindowImpl::QVTEditWindowImpl(uint32_t id, qelui::ui::UI_Node* parent, bool primaryOption, bool secondaryOption)
    : QVTWindowKind(id, std::string(), EditOptions(primaryOption, secondaryOption)), mPrimaryOption(primaryOption)
{
    UI_TextEdit::SetAlignment(0);
    const QVTRect zero;
    mWindow->SetBounds(&zero);
    Attach(parent);
    SetMargins(4, 0);
    RegisterChangeHook();
}

uint32_t QVTEditWindowImpl::SetBounds(const QVTRect* bounds)
{
    // Null leaves the earlier placement as it was.
    if (bounds == nullptr)
        return kResultNullArgument;
    return mWindow->SetBounds(bounds);
}

uint32_t QVTEditWindowImpl::SetState(uint32_t state)
{
    // The result is held back so that the redraw is requested whether or not mWindow accepted the
    // state.
    const uint32_t result = mWindow->SetState(state);
    UI_Invalidate();
    return result;
}

uint32_t QVTEditWindowImpl::SetText(const char16_t* text)
{
    if (text == nullptr)
        return kResultNullArgument;
    // Stored before the toolkit is told: if SetValue raises a change message, OnControlChanged
    // finds equal texts and does not report the program's own edit as the user's.
    mText = text;
    UI_TextEdit::SetValue(mText);
    return 0;
}

// A number kept for the caller; the toolkit is not told of it.
uint32_t QVTEditWindowImpl::SetUserValue(int32_t value)
{
    mUserValue = value;
    return 0;
}

uint32_t QVTEditWindowImpl::SetChangeCallback(ControlCallback callback, void* context)
{
    mChange = callback;
    mChangeContext = context;
    return 0;
}

void QVTEditWindowImpl::OnControlChanged(const UI_InteractiveControlChangedMessage& message)
{
    if (!Attached() || message.GetChangeMessage() != kChangeFinish)
        return;
    const zereviz::UTF16String& shown = UI_TextEdit::GetValue();
    // A finish that leaves the text as it was, such as "abc" over "abc", ends here without a
    // callback.
    if (shown == mText)
        return;
    // shown refers to the toolkit's own string, so the copy is taken before the callback, which
    // may set another text.
    mText = shown;
    if (mChange != nullptr)
        mChange(this, mChangeContext);
}

bool QVTEditWindowImpl::UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event)
{
    return HandleMouse(target, event, false);
}

bool QVTEditWindowImpl::UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event) { return HandleKeyboard(event); }

// ---- Number field ----

QVTFloatEditWindowImpl::QVTFloatEditWindowImpl(uint32_t id, qelui::ui::UI_Node* parent) : QVTWindowKind(id)
{
    const QVTRect zero;
    mWindow->SetBounds(&zero);
    Attach(parent);
    UI_HotTextNumber::SetFontSize(kControlFontSize);
    UI_HotTextNumber::SetAlignment(0);
    // The members' starting values are pushed out, range first and value after it, so that both
    // sides begin with the same settings.
    UI_HotTextNumber::SetMinValue(mMin);
    UI_HotTextNumber::SetMaxValue(mMax);
    UI_HotTextNumber::SetValue(mValue);
    UI_HotTextNumber::SetDecimalPlaces(mDecimals);
    UI_HotTextNumber::SetIncrement(mIncrement);
    // The flag is added to those already present; setting it alone would drop the others.
    SetFormatFlags(GetFormatFlags() | qelui::controls::kHotTextFormatCustomText);
    RegisterChangeHook();
}

// The width depends on the label, and SetLabel does not place the control again. Give the label
// first, then the bounds.
uint32_t QVTFloatEditWindowImpl::SetBounds(const QVTRect* bounds)
{
    if (bounds == nullptr)
        return kResultNullArgument;
    // The caller's rectangle is const, so the right edge is adjusted in a copy.
    QVTRect placed = *bounds;
    const zereviz::UTF16String& label = GetLabelText();
    if (label.empty()) {
        // Without a label kNumberWidth is a ceiling: wider bounds are cut to it, narrower ones
        // stay.
        if (placed.right - placed.left > kNumberWidth)
            placed.right = placed.left + kNumberWidth;
    } else {
        const paintrig::FontP font = QVTUI::GetDefaultFont();
        const float labelWidth = font ? font->GetTextWidth(label) : 0.0f;
        // With a label the right edge passed in is ignored. The width is kNumberWidth plus the
        // measured text, which may be more or less than was asked for; without a font the text
        // counts as 0.
        placed.right = placed.left + kNumberWidth + labelWidth;
    }
    return mWindow->SetBounds(&placed);
}

uint32_t QVTFloatEditWindowImpl::SetState(uint32_t state)
{
    const uint32_t result = mWindow->SetState(state);
    UI_Invalidate();
    return result;
}

uint32_t QVTFloatEditWindowImpl::SetMinValue(double value)
{
    mMin = value;
    // Zero is passed on like any other minimum, unlike in SetMaxValue.
    UI_HotTextNumber::SetMinValue(value);
    return 0;
}

uint32_t QVTFloatEditWindowImpl::SetMaxValue(double value)
{
    mMax = value;
    // 0.0 means no maximum is given: the toolkit keeps its own.
    if (value != 0.0)
        UI_HotTextNumber::SetMaxValue(value);
    return 0;
}

uint32_t QVTFloatEditWindowImpl::SetValue(double value)
{
    // Stored first, so a kChangeContinue message showing this same number is dropped as no change.
    mValue = value;
    UI_HotTextNumber::SetValue(value);
    return 0;
}

uint32_t QVTFloatEditWindowImpl::SetLabel(const char16_t* label)
{
    SetOverwritePostLabel(false);
    // Null removes the label, which brings SetBounds back to its unlabelled case.
    SetLabelText(label != nullptr ? zereviz::UTF16String(label) : zereviz::UTF16String());
    SetLabelSpacing(4.0f);
    return 0;
}

uint32_t QVTFloatEditWindowImpl::SetDecimalPlaces(int32_t places)
{
    mDecimals = places;
    UI_HotTextNumber::SetDecimalPlaces(places);
    return 0;
}

uint32_t QVTFloatEditWindowImpl::SetIncrement(double increment)
{
    mIncrement = increment;
    UI_HotTextNumber::SetIncrement(increment);
    return 0;
}

uint32_t QVTFloatEditWindowImpl::SetValueChangedCallback(ControlCallback callback, void* context)
{
    mChanged = callback;
    mChangedContext = context;
    return 0;
}

uint32_t QVTFloatEditWindowImpl::SetValueChangingCallback(ControlCallback callback, void* context)
{
    mChanging = callback;
    mChangingContext = context;
    return 0;
}

uint32_t QVTFloatEditWindowImpl::SetAlignment(int32_t alignment)
{
    mAlignment = alignment;
    // A value outside 0 to 2, say 3, is remembered in mAlignment but leaves the toolkit's
    // alignment alone; the call still returns 0.
    if (alignment >= 0 && alignment <= 2)
        UI_HotTextNumber::SetAlignment(alignment);
    return 0;
}

void QVTFloatEditWindowImpl::OnControlChanged(const UI_InteractiveControlChangedMessage& message)
{
    if (!Attached())
        return;
    const int32_t kind = message.GetChangeMessage();
    // A cancel ends the edit too, so mValue follows whatever number the toolkit shows after it.
    const bool finished = kind == kChangeFinish || kind == kChangeCancel;
    const double shown = UI_HotTextNumber::GetValue();
    if (IsEditingInPlace()) {
        // Typed over in place: only a finished change that differs counts.
        if (!finished || shown == mValue)
            return;
        mValue = shown;
        if (mChanged != nullptr)
            mChanged(this, mChangedContext);
        return;
    }
    if (kind == kChangeContinue) {
        // A step that does not move the number, for instance through rounding, makes no call.
        if (shown == mValue)
            return;
        mValue = shown;
        if (mChanging != nullptr)
            mChanging(this, mChangingContext);
    } else if (finished) {
        // No comparison here, on purpose of the sequence: going from 5 to 7, the continue messages
        // already stored 6 and 7 and called mChanging. The finish then shows 7 again, equal to
        // mValue, and a test for a difference would swallow the final mChanged.
        mValue = shown;
        if (mChanged != nullptr)
            mChanged(this, mChangedContext);
    }
}

bool QVTFloatEditWindowImpl::UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event)
{
    return HandleMouse(target, event);
}

bool QVTFloatEditWindowImpl::UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event) { return HandleKeyboard(event); }

// ---- Factories ----

uint32_t CreateEditWindow(QVTEditWindow** out, uint32_t id, qelui::ui::UI_Node* parent, bool primaryOption,
                          bool secondaryOption)
{
    return detail::CreateOrNull<QVTEditWindowImpl>(out, id, parent, primaryOption, secondaryOption);
}

uint32_t CreateFloatEditWindow(QVTFloatEditWindow** out, uint32_t id, qelui::ui::UI_Node* parent)
{
    // As with the text field, a null *out beside a result of 0 means that construction failed.
    return detail::CreateOrNull<QVTFloatEditWindowImpl>(out, id, parent);
}

} // namespace QVT

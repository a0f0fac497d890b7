/*
 * Draws and drives small controls: a value shown as text, a number that can be dragged or typed
 * over, a text button, a picture button, a progress bar, a search box and an open/close triangle.
 * The number control carries most of the state. A press becomes either a drag, which steps the
 * value, or on release an edit box laid over the text, whose messages come back through
 * TextEditChanged. Value changes pass through SetValue, which clamps and rebuilds the text, and
 * user input is framed by begin, continue and finish notifications. Many handlers hold the control
 * alive, since listeners run in the middle of them.
 */
#include "qelui/controls/HotText.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qelui/ui/NodeManager.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/ui/Theme.h"

namespace qelui::controls {

using qelui::ui::MouseAction;
using qelui::ui::UI_NodeRef;

namespace {

paintrig::Color Grey(float v) { return paintrig::Color{v, v, v, 1}; }

// Reduces UTF-16 to plain ASCII for strtod. Each unit outside ASCII becomes one '?', so a
// surrogate pair gives two. A '?' cannot be part of a number, so the parse stops there instead of
// skipping the character.
std::string Narrow(const zereviz::UTF16String& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

} // namespace

// ---- hot text ----------------------------------------------------------------

void UI_HotText::Draw(paintrig::Paintrig& draw, const zereviz::UTF16String& text, const Rect& rect, float fontSize,
                      int32_t truncation, int32_t alignment)
{
    auto brush = paintrig::Make<paintrig::Brush>(qelui::ui::GetColor(qelui::ui::kColorText));
    auto font = paintrig::Make<paintrig::Font>(qelui::ui::GetFontName(0), fontSize);
    // The x handed to DrawString is the anchor that the alignment refers to, not the left edge of
    // the text. For a rect with left 10 and width 100 it is 10 for left, 60 for centre and 110 for
    // right.
    const float x = alignment == kAlignCentre  ? rect.left + rect.width / 2
                    : alignment == kAlignRight ? rect.left + rect.width
                                               : rect.left;
    draw.GetSurface()->DrawString(*brush, *font, text, Point{x, rect.top}, alignment, truncation, rect.width);
}

// Joins label, value and post label into one string, so that the alignment applies to the whole.
// Label "Size", text "12" and post label "pt" give "Size 12 pt", or "Size 12pt" when
// mOverwritePostLabel is set. An empty label or post label adds no stray space.
void UI_HotText::UI_Draw(paintrig::Paintrig& draw)
{
    zereviz::UTF16String shown = mLabel;
    if (!mLabel.empty())
        shown += u" ";
    // An unknown value shows as dashes while both labels stay in place; mText itself is left as it
    // was.
    shown += IsValueUnknown() ? zereviz::UTF16String(u"--") : mText;
    if (!mPostLabel.empty())
        shown += mOverwritePostLabel ? mPostLabel : u" " + mPostLabel;
    Draw(draw, shown, UI_GetLocalRectF(false), UI_GetFontSize(), -1, mAlignment);
    UI_InteractiveControlView::UI_Draw(draw);
}

// ---- hot-text number ---------------------------------------------------------

UI_HotTextNumber::UI_HotTextNumber(std::string identifier)
    : UI_HotText(std::move(identifier)), mTimerID(qelui::ui::UI_NodeManager::Get(false)->GetUniqueTimerID())
{
    SetWantsKeyboardFocus(true);
    UpdateStringFromValue();
}

// The timer that removes a finished edit box may still be pending when the control goes away, so
// it is cancelled here.
UI_HotTextNumber::~UI_HotTextNumber() { UI_RemoveTimer(mTimerID); }

// A minimum above the current maximum pushes the maximum up with it. SetValue needs mMin <= mMax,
// because std::clamp is undefined when the limits cross. With limits 0 to 10, a new minimum of 20
// gives 20 to 20 and the value becomes 20.
void UI_HotTextNumber::SetMinValue(double v)
{
    mMin = v;
    mMax = std::max(mMax, mMin);
    SetValue(mValue);
}

// The mirror of SetMinValue: here the minimum gives way, so the limit set last wins. Setting the
// value again pulls it into the new range and refreshes the text.
void UI_HotTextNumber::SetMaxValue(double v)
{
    mMax = v;
    mMin = std::min(mMin, mMax);
    SetValue(mValue);
}

// Drags, keys, the wheel, typed text and both limit setters come through here, which keeps the
// value in range and the text in step with it. NaN is dropped first, since it compares false with
// both limits and would pass through the clamp. No change message is sent from here; callers frame
// the call with the interactive notifications.
void UI_HotTextNumber::SetValue(double v)
{
    if (std::isnan(v))
        return;
    mValue = std::clamp(v, mMin, mMax);
    UpdateStringFromValue();
    UI_Invalidate();
}

void UI_HotTextNumber::UpdateStringFromValue()
{
    // The text "%.*f" gives, cut to 63 characters. The exact conversion
    // gives the same digits at a fraction of the cost where the locale's
    // decimal point is '.'; another point, or a text it cannot fit, is left
    // to the formatter, which cuts it.
    char buf[64];
    // to_chars writes no terminating zero, so the length comes from its end pointer. The value 0.5
    // with two decimals gives "0.50" and length 4. A value such as 1e100 needs over a hundred
    // digits, does not fit and takes the snprintf branch, which does terminate.
    size_t length;
    const std::lconv* numeric = std::localeconv();
    const bool plainPoint =
        numeric != nullptr && numeric->decimal_point != nullptr && std::strcmp(numeric->decimal_point, ".") == 0;
    if (const auto r = plainPoint
                           ? std::to_chars(buf, buf + sizeof buf - 1, mValue, std::chars_format::fixed, mDecimals)
                           : std::to_chars_result{buf, std::errc::not_supported};
        r.ec == std::errc()) {
        length = size_t(r.ptr - buf);
    } else {
        std::snprintf(buf, sizeof buf, "%.*f", mDecimals, mValue);
        length = std::char_traits<char>::length(buf);
    }
    SetText(zereviz::UTF16String(buf, buf + length));
}

// The edit box is looked for at child 0, where BeginInPlaceEdit inserts it. A child of another
// type gives null through the cast, so callers have to check the result.
UI_TextEdit* UI_HotTextNumber::GetInPlaceEdit() const
{
    return mEditing || UI_GetChildCount() > 0 ? dynamic_cast<UI_TextEdit*>(UI_GetChild(0)) : nullptr;
}

void UI_HotTextNumber::RemovePreviousInPlaceEdit(bool invalidate)
{
    UI_RemoveTimer(mTimerID);
    // The identifier is compared so that an unrelated first child is not removed by mistake.
    if (UI_Node* child = UI_GetChild(0); child != nullptr && child->UI_GetIdentifier() == kInPlaceEditIdentifier)
        ChildRemove(child);
    mEditing = false;
    if (invalidate)
        UI_Invalidate();
}

// Opens a text box over the number. A box left from an earlier edit, perhaps hidden and waiting
// for its timer, is removed first, so that the new one is found at child 0.
void UI_HotTextNumber::BeginInPlaceEdit()
{
    RemovePreviousInPlaceEdit(false);
    // mBusy counts nested updates. UpdateEditFromValue still works at a depth of one, which lets
    // the call below fill the box, while TextEditChanged ignores messages at any depth above zero.
    // The count drops again before the box is shown, so the user's own edits are heard.
    ++mBusy;
    auto* edit = new UI_TextEdit(kInPlaceEditIdentifier);
    edit->UI_SetLocalRectF(UI_GetLocalRectF(false));
    edit->UI_SetFontSize(UI_GetFontSize());
    ChildInsert(0, UI_NodeRef(edit));
    mEditing = true;
    UpdateEditFromValue();
    edit->NotifyWhenChangedInteractively([this](const UI_InteractiveControlChangedMessage& m) { TextEditChanged(m); });
    --mBusy;
    edit->UI_Show();
    edit->UI_GainKeyboardFocus();
    edit->SelectAll();
    qelui::ui::UI_NodeManager::Get(false)->RecordCursor(1, nullptr);
}

void UI_HotTextNumber::UpdateEditFromValue()
{
    if (mBusy > 1)
        return;
    if (UI_TextEdit* edit = GetInPlaceEdit())
        edit->SetValue(GetText());
}

// Reads the typed text back into the value when an edit finishes. strtod expects the decimal point
// of the current C locale, the same one that UpdateStringFromValue writes, so the text the box
// opened with can be read again.
void UI_HotTextNumber::UpdateValueFromEdit()
{
    UI_TextEdit* edit = GetInPlaceEdit();
    if (edit == nullptr)
        UI_Node::RaiseInvalidTypeConversion();
    const std::string text = Narrow(edit->GetValue());
    const char* start = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(start, &end);
    // A text that is no number leaves the value.
    while (end != nullptr && *end == ' ')
        ++end;
    // The number has to reach the end of the text. "12 " is taken as 12, whereas "12px" stops at
    // 'p', and "1e999" overflows to infinity and is refused; in both of those cases the old
    // value's text is rebuilt.
    if (end != start && end != nullptr && *end == '\0' && std::isfinite(v))
        SetValue(v);
    else
        UpdateStringFromValue();
}

// Turns the edit box's messages into this control's own notifications. Begin and continue are
// passed on without parsing, so half-typed text does not touch the value; it is read at finish,
// before listeners are told. Cancel reads nothing.
void UI_HotTextNumber::TextEditChanged(const UI_InteractiveControlChangedMessage& message)
{
    if (mBusy > 0)
        return;
    const auto keep = qelui::ui::KeepAlive(this);
    switch (message.GetChangeMessage()) {
    case kChangeBegin: BeginInteractiveChange(); return;
    case kChangeContinue: ContinueInteractiveChange(); return;
    case kChangeFinish:
        UpdateValueFromEdit();
        FinishedUserChange();
        break;
    case kChangeCancel: CancelInteractiveChange(); break;
    default: return;
    }
    auto* edit = dynamic_cast<UI_TextEdit*>(message.GetSender());
    if (edit == nullptr)
        UI_Node::RaiseInvalidTypeConversion();
    // The box is the sender of the message being handled, so it is only hidden here. The timer
    // removes it later through RemovePreviousInPlaceEdit, once this call has returned.
    edit->UI_Hide();
    mEditing = false;
    UI_InstallTimer(kInPlaceEditRemoveDelay, mTimerID);
    UI_Invalidate();
}

bool UI_HotTextNumber::UI_DoTimerNotify(int32_t timerID)
{
    if (timerID != mTimerID)
        return UI_HotText::UI_DoTimerNotify(timerID);
    RemovePreviousInPlaceEdit(true);
    return true;
}

// Brings the value to a step count measured from the press, applying just the difference from
// mStepsTaken. If a drag reaches 3 steps and then moves back to 1, the first call adds three
// increments and the second takes two away. Listeners get a continue message for each increment.
void UI_HotTextNumber::Step(int32_t steps)
{
    for (; mStepsTaken < steps; ++mStepsTaken) {
        SetValue(mValue + mIncrement);
        ContinueInteractiveChange();
    }
    for (; mStepsTaken > steps; --mStepsTaken) {
        SetValue(mValue - mIncrement);
        ContinueInteractiveChange();
    }
}

bool UI_HotTextNumber::UI_DoMouseEvent(qelui::ui::UI_Node* target, const MouseEvent& event)
{
    if (IsDisabled())
        return false;
    // While the edit box is open, events aimed at it are left unhandled here so that a click in
    // the text does not start a drag.
    if (mEditing && target != this)
        return false;
    const auto keep = qelui::ui::KeepAlive(this);
    switch (event.GetAction()) {
    // A press alone changes nothing, because it may still become a drag or a click. It records the
    // start position and clears the step count that Step compares against.
    case MouseAction::Press:
        mPressed = true;
        mDragging = false;
        mPressX = event.GetPosition().x;
        mStepsTaken = 0;
        return true;
    case MouseAction::Drag: {
        if (!mPressed)
            return true;
        // Truncation rounds towards zero, so there is a dead zone of one step on both sides of the
        // press point. A small shake of the hand therefore still counts as a click.
        const auto steps =
            static_cast<int32_t>(std::trunc((event.GetPosition().x - mPressX) / kHotTextDragPixelsPerStep));
        if (!mDragging && steps != 0) {
            mDragging = true;
            BeginInteractiveChange();
        }
        // The test is on mDragging and not on the step count, so moving back to the press point,
        // where steps is 0, still undoes the increments taken so far.
        if (mDragging)
            Step(steps);
        return true;
    }
    case MouseAction::Release:
        if (!mPressed)
            return true;
        mPressed = false;
        if (mDragging) {
            mDragging = false;
            FinishedUserChange();
        } else {
            // A release with no drag before it is a click, and a click opens the edit box.
            BeginInPlaceEdit();
        }
        return true;
    case MouseAction::Wheel:
        // The wheel has no press or release around it, so one event sends the full begin, continue
        // and finish sequence. A delta of 2 moves the value by two increments.
        if (event.GetWheelDelta() != 0) {
            BeginInteractiveChange();
            SetValue(mValue + mIncrement * std::round(event.GetWheelDelta()));
            ContinueInteractiveChange();
            FinishedUserChange();
        }
        return true;
    default: return UI_HotText::UI_DoMouseEvent(target, event);
    }
}

// Each Up or Down key press is a complete change of one increment. During an edit the keys are
// refused here, so the value does not move underneath the typed text.
bool UI_HotTextNumber::UI_DoKeyboardEvent(const KeyboardEvent& event)
{
    if (event.kind != qelui::ui::kKeyDown || IsDisabled() || mEditing)
        return false;
    const bool up = event.code == qelui::ui::KeyboardCode::Up;
    if (!up && event.code != qelui::ui::KeyboardCode::Down)
        return false;
    const auto keep = qelui::ui::KeepAlive(this);
    BeginInteractiveChange();
    SetValue(mValue + (up ? mIncrement : -mIncrement));
    ContinueInteractiveChange();
    FinishedUserChange();
    return true;
}

// ---- hot-text button -----------------------------------------------------------

bool UI_HotTextButton::UI_DoMouseEvent(qelui::ui::UI_Node* target, const MouseEvent& event)
{
    if (IsDisabled())
        return false;
    if (event.IsAction(MouseAction::Press)) {
        mPressed = true;
        return true;
    }
    // The click counts on release, and only after a press here; a release without one goes to the
    // base class. The position is compared with 0 and the size, not with the rect's left and top,
    // because it is relative to the control. Letting go outside ends the press without a message.
    if (event.IsAction(MouseAction::Release) && mPressed) {
        mPressed = false;
        const Rect b = UI_GetLocalRectF(false);
        const Point p = event.GetPosition();
        // The click's modifiers go with it, as a button's do.
        if (p.x >= 0 && p.y >= 0 && p.x < b.width && p.y < b.height)
            Send(UI_ButtonChangedMessage(this, event.GetModifiers()));
        return true;
    }
    return UI_HotText::UI_DoMouseEvent(target, event);
}

bool UI_HotTextButton::UI_DoKeyboardEvent(const KeyboardEvent& event)
{
    if (event.kind != qelui::ui::kKeyDown || IsDisabled() ||
        (event.code != qelui::ui::KeyboardCode::Space && event.code != qelui::ui::KeyboardCode::Return))
        return false;
    const auto keep = qelui::ui::KeepAlive(this);
    Send(UI_ButtonChangedMessage(this, event.modifiers));
    return true;
}

// Draws the text alone, without the labels or the dashes for an unknown value, and with the
// button's own truncation setting.
void UI_HotTextButton::UI_Draw(paintrig::Paintrig& draw)
{
    Draw(draw, GetText(), UI_GetLocalRectF(false), UI_GetFontSize(), mTruncation, GetAlignment());
}

// ---- picture button -------------------------------------------------------------

uint32_t UI_PictureButton::GetStateFlags() const
{
    if (IsDisabled())
        return kPictureStateDisabled;
    uint32_t state = kPictureStateNormal;
    if (mHover)
        state |= kPictureStateRollover;
    if (mDown || mLatched)
        state |= kPictureStatePressed;
    return state;
}

paintrig::Ref<paintrig::Image> UI_PictureButton::RequestPicture()
{
    // The local copy keeps the supply function alive for the length of the call, even if it
    // replaces mSupply while it runs. The image comes back inside the message and may be null,
    // which UI_Draw checks.
    const std::shared_ptr<PictureSupply> supply = mSupply;
    UI_PictureSupplyMessage message(this, GetStateFlags());
    if (supply && *supply)
        (*supply)(message);
    return message.GetImage();
}

bool UI_PictureButton::UI_DoMouseEvent(qelui::ui::UI_Node* target, const MouseEvent& event)
{
    if (IsDisabled())
        return false;
    const auto keep = qelui::ui::KeepAlive(this);
    switch (event.GetAction()) {
    case MouseAction::Enter:
        // Enter and Leave update the hover state but return false, leaving the event open to
        // others.
        mHover = true;
        UI_Invalidate();
        return false;
    case MouseAction::Leave:
        mHover = false;
        UI_Invalidate();
        return false;
    case MouseAction::Press:
        mDown = true;
        // In this mode the latch flips and the message goes out on the press. The matching release
        // is swallowed below, so the base class does not see it and cannot treat it as a second
        // click.
        if (mNotifyOnPress) {
            if (!mSpringBack)
                mLatched = !mLatched;
            Send(UI_ButtonChangedMessage(this, event.GetModifiers()));
            return true;
        }
        break;
    case MouseAction::Release: {
        mDown = false;
        if (mNotifyOnPress)
            return true;
        break;
    }
    default: break;
    }
    return UI_Button::UI_DoMouseEvent(target, event);
}

void UI_PictureButton::Clicked()
{
    // A click inside, by the mouse or the driver, flips the latch.
    if (!mSpringBack)
        mLatched = !mLatched;
}

void UI_PictureButton::SetLatched(bool latched)
{
    mLatched = latched;
    UI_Invalidate();
}

void UI_PictureButton::UI_Draw(paintrig::Paintrig& draw)
{
    const Rect b = UI_GetLocalRectF(false);
    // Disabled: a paler face, as a disabled text button has, and the
    // picture a little lighter, yet still plainly seen on it (3:1).
    const float face = IsDisabled() ? 0.88f : GetStateFlags() & kPictureStatePressed ? 0.6f : 0.8f;
    // Without a permanent border the face appears only under the pointer or during a press. A
    // latched button then shows its state through the picture alone, which is requested with the
    // pressed flag.
    if (mBorderAlways || mHover || mDown)
        draw.GetSurface()->PaintRect(Grey(face), b);
    if (auto image = RequestPicture())
        draw.GetSurface()->DrawImageInRect(*image, b, IsDisabled() ? 0.85f : 1.0f);
}

// ---- progress bar --------------------------------------------------------------

void UI_ProgressBar::SetValue(double value)
{
    mValue = std::clamp(std::isnan(value) ? 0.0 : value, 0.0, mMax);
    SetValueUnknown(false);
}

// The test on mMax avoids a division by zero. A value of 30 with a maximum of 120 gives 0.25,
// which fills 50 units of a bar 200 wide.
double UI_ProgressBar::GetFraction() const { return IsValueUnknown() || mMax <= 0 ? 0 : mValue / mMax; }

void UI_ProgressBar::UI_Draw(paintrig::Paintrig& draw)
{
    const Rect b = UI_GetLocalRectF(false);
    draw.GetSurface()->PaintRect(Grey(0.9f), b);
    draw.GetSurface()->PaintRect(Grey(0.3f), Rect{0, 0, b.width * static_cast<float>(GetFraction()), b.height});
}

UI_SearchBox::UI_SearchBox(bool style, std::string identifier) : UI_TextEdit(std::move(identifier)), mStyle(style)
{
    // Held by the box itself, so `this` outlives the handler.
    NotifyWhenChangedInteractively([this](const UI_InteractiveControlChangedMessage& m) {
        // The search runs while the text changes and also on cancel. Begin and finish are passed
        // over.
        if (m.GetChangeMessage() == kChangeContinue || m.GetChangeMessage() == kChangeCancel)
            SendSearch();
    });
}

} // namespace qelui::controls

namespace qelui::controls {

void UI_DisclosureTriangleButton::UI_Draw(paintrig::Paintrig& draw)
{
    auto* s = draw.GetSurface();
    const float m = GetMarkSize();
    auto brush = paintrig::Make<paintrig::Brush>(Grey(IsDisabled() ? 0.5f : 0.2f));
    // Pointing right when closed, down when open.
    paintrig::Path p;
    // The points scale with the mark size. For a size of 12 the open mark runs (1, 3), (11, 3),
    // (6, 9.6), and the closed one (3, 1), (9.6, 6), (3, 11).
    if (IsOpen()) {
        p.MoveTo({1, m * 0.25f});
        p.LineTo({m - 1, m * 0.25f});
        p.LineTo({m / 2, m * 0.8f});
    } else {
        p.MoveTo({m * 0.25f, 1});
        p.LineTo({m * 0.8f, m / 2});
        p.LineTo({m * 0.25f, m - 1});
    }
    p.Close();
    s->FillPath(*brush, p, 0);
    if (!GetText().empty()) {
        auto ink = paintrig::Make<paintrig::Brush>(Grey(IsDisabled() ? 0.5f : 0));
        auto font = paintrig::Make<paintrig::Font>(qelui::ui::GetFontName(0), UI_GetFontSize());
        s->DrawString(*ink, *font, GetText(), Point{m + 4, 0}, kAlignLeft, 0, 0);
    }
}

} // namespace qelui::controls

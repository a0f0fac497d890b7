// The button, check-box and static-text wrappers.
#include <cmath>

#include "Factories.h"
#include "tunedeck/QVTWindowImpls.h"
#include "tunedeck/ScopedCursor.h"
#include "tunedeck/TuneDeck.h"
#include "qelui/ui/NodeManager.h"

namespace QVT {

using qelui::controls::kChangeFinish;
using qelui::controls::UI_InteractiveControlChangedMessage;

namespace {
// Puts the toolkit's button, check box and label behind the QVT window interfaces. Construction
// follows one order: a zero rectangle for mWindow, then Attach to the parent node, with the change
// hook last for the two controls that report changes. Text, value and alignment setters keep a
// copy in a member and hand it to the toolkit. In the other direction, a finished toolkit change
// reaches OnControlChanged, which runs the stored callback with its context. Callers obtain the
// objects through the Create functions at the end.
qelui::ui::Rect ToolkitRect(const QVTRect& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }
} // namespace

// ---- Button ----

QVTButtonWindowImpl::QVTButtonWindowImpl(uint32_t id, qelui::ui::UI_Node* parent) : QVTWindowKind(id)
{
    UI_TextButton::SetText(mText);
    const QVTRect zero;
    mWindow->SetBounds(&zero);
    Attach(parent);
    // Registered after the set-up above, so that the initial text and bounds do not come through
    // this hook as changes.
    RegisterChangeHook();
}

uint32_t QVTButtonWindowImpl::SetText(const char16_t* text)
{
    // The assignment below reads the string up to its terminator, so null has to stop here; the
    // earlier text stays in place.
    if (text == nullptr)
        return kResultNullArgument;
    mText = text;
    UI_TextButton::SetText(mText);
    return 0;
}

// One callback is held at a time: a later call replaces the pair, and null switches the notice
// off. The context is handed back as given and not owned, so it must stay valid while it is set.
uint32_t QVTButtonWindowImpl::SetClickCallback(ControlCallback callback, void* context)
{
    mClick = callback;
    mClickContext = context;
    return 0;
}

void QVTButtonWindowImpl::OnControlChanged(const UI_InteractiveControlChangedMessage& message)
{
    if (!Attached() || message.GetChangeMessage() != kChangeFinish)
        return;
    // The wait cursor for the command; the arrow comes back also when the
    // callback throws.
    QVTUI::ScopedCursor cursor(qelui::ui::kCursorWait, qelui::ui::kCursorArrow);
    if (mClick != nullptr)
        mClick(this, mClickContext);
}

bool QVTButtonWindowImpl::UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event)
{
    return HandleMouse(target, event);
}

bool QVTButtonWindowImpl::UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event) { return HandleKeyboard(event); }

// ---- Check box ----

QVTCheckBoxWindowImpl::QVTCheckBoxWindowImpl(uint32_t id, qelui::ui::UI_Node* parent) : QVTWindowKind(id)
{
    // Starts unticked, and does so before the hook exists.
    UI_Checkbox::SetValue(0);
    const QVTRect zero;
    mWindow->SetBounds(&zero);
    Attach(parent);
    UI_SetFontSize(kControlFontSize);
    RegisterChangeHook();
}

// Two rectangles are in play: mWindow gets the full bounds, while the toolkit node may then be set
// to a box of fixed height at the same top left corner.
uint32_t QVTCheckBoxWindowImpl::SetBounds(const QVTRect* bounds)
{
    if (bounds == nullptr)
        return kResultNullArgument;
    mWindow->SetBounds(bounds);
    // Bounds lower than kBoxHeight skip this step and keep the placement made by mWindow.
    if (bounds->bottom - bounds->top >= kBoxHeight) {
        // Edges become origin and size: left 10, top 20, right 110, bottom 50 gives 10, 20, width
        // 100, height 30. The height is then replaced.
        qelui::ui::Rect box = ToolkitRect(*bounds);
        box.height = kBoxHeight;
        UI_SetLocalRectF(box);
    }
    return 0;
}

uint32_t QVTCheckBoxWindowImpl::SetValue(bool value)
{
    mValue = value;
    UI_Checkbox::SetValue(value ? 1 : 0);
    return 0;
}

uint32_t QVTCheckBoxWindowImpl::SetText(const char16_t* text)
{
    if (text == nullptr)
        return kResultNullArgument;
    mText = text;
    UI_Checkbox::SetText(mText);
    return 0;
}

uint32_t QVTCheckBoxWindowImpl::SetChangeCallback(ControlCallback callback, void* context)
{
    mChange = callback;
    mChangeContext = context;
    return 0;
}

void QVTCheckBoxWindowImpl::OnControlChanged(const UI_InteractiveControlChangedMessage& message)
{
    if (!Attached() || message.GetChangeMessage() != kChangeFinish)
        return;
    // Any non-zero toolkit value counts as ticked. It is stored before the callback runs, which
    // therefore finds the new state in mValue.
    mValue = UI_Checkbox::GetValue() != 0;
    if (mChange != nullptr)
        mChange(this, mChangeContext);
}

bool QVTCheckBoxWindowImpl::UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event)
{
    return HandleMouse(target, event);
}

bool QVTCheckBoxWindowImpl::UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event) { return HandleKeyboard(event); }

// ---- Static text ----

QVTStaticTextWindowImpl::QVTStaticTextWindowImpl(uint32_t id, qelui::ui::UI_Node* parent) : QVTWindowKind(id)
{
    const QVTRect zero;
    mWindow->SetBounds(&zero);
    Attach(parent);
    UI_SetFontSize(kControlFontSize);
}

// A null pointer is not filtered here: mWindow decides, and its result is returned. The tool tip
// is applied again in either case.
uint32_t QVTStaticTextWindowImpl::SetBounds(const QVTRect* bounds)
{
    const uint32_t result = mWindow->SetBounds(bounds);
    UI_SetToolTip(mWindow->GetToolTip(), kToolTipWidth);
    return result;
}

// A label cannot be disabled through this call: that one bit is cleared and the other state bits
// pass unchanged.
uint32_t QVTStaticTextWindowImpl::SetState(uint32_t state) { return mWindow->SetState(state & ~kWindowStateDisabled); }

uint32_t QVTStaticTextWindowImpl::SetText(const char16_t* text)
{
    if (text == nullptr)
        return kResultNullArgument;
    mText = text;
    UI_StaticText::SetValue(mText);
    return 0;
}

uint32_t QVTStaticTextWindowImpl::SetAlignment(int32_t alignment)
{
    mAlignment = alignment;
    UI_StaticText::SetAlignment(alignment);
    return 0;
}

uint32_t QVTStaticTextWindowImpl::SetSecondAlignment(int32_t alignment)
{
    mSecondAlignment = alignment;
    UI_StaticText::SetAlignment(mAlignment);
    return 0;
}

// Measures with the default font, not one asked of the control. Rounding up keeps a box of this
// width from being narrower than the text: 41.2 gives 42. Without a font the width is 0.
float QVTStaticTextWindowImpl::GetTextWidth()
{
    const paintrig::FontP font = QVTUI::GetDefaultFont();
    if (!font)
        return 0;
    return std::ceil(font->GetTextWidth(UI_StaticText::GetValue()));
}

float QVTStaticTextWindowImpl::GetLineHeight()
{
    const paintrig::FontP font = QVTUI::GetDefaultFont();
    if (!font)
        return 0;
    // The sum is rounded once: 9.3 and 2.4 make 11.7, thus 12, where rounding each part would give
    // 13.
    return std::ceil(font->GetAscent() + font->GetDescent());
}

void QVTStaticTextWindowImpl::SetMultiline(uint8_t multiline)
{
    mMultiline = multiline;
    // Exactly 1 turns several lines on; a 2 is remembered in mMultiline but shows a single line.
    UI_StaticText::SetMultiLine(multiline == 1);
}

bool QVTStaticTextWindowImpl::UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event)
{
    return HandleMouse(target, event);
}

bool QVTStaticTextWindowImpl::UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent&)
{
    // A label takes no keys: they go on to its parents.
    return !Attached();
}

// ---- Factories ----

uint32_t CreateButtonWindow(QVTButtonWindow** out, uint32_t id, qelui::ui::UI_Node* parent)
{
    // A failed construction also returns 0 and leaves *out null, so callers must test the pointer
    // as well as the result.
    return detail::CreateOrNull<QVTButtonWindowImpl>(out, id, parent);
}

uint32_t CreateCheckBoxWindow(QVTCheckBoxWindow** out, uint32_t id, qelui::ui::UI_Node* parent)
{
    return detail::CreateOrNull<QVTCheckBoxWindowImpl>(out, id, parent);
}

uint32_t CreateStaticTextWindow(QVTStaticTextWindow** out, uint32_t id, qelui::ui::UI_Node* parent)
{
    return detail::CreateOrNull<QVTStaticTextWindowImpl>(out, id, parent);
}

} // namespace QVT

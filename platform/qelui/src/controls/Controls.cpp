#include "qelui/controls/Controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "qelui/ui/Dialog.h"
#include "qelui/ui/Theme.h"
#include "qelui/ui/TextMetrics.h"

namespace qelui::controls {

using qelui::ui::MouseAction;

namespace {
// Handlers may add handlers or destroy the control: work on a copy and keep
// the control alive.
template <class H, class M>
void Deliver(UI_Node* self, const std::vector<std::shared_ptr<H>>& handlers, const M& message)
{
    const qelui::ui::UI_NodeRef keep = qelui::ui::KeepAlive(self);
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): handlers may change the list
    const auto copy = handlers;
    for (const auto& h : copy)
        if (h && *h)
            (*h)(message);
}

paintrig::Color Grey(float v) { return paintrig::Color{v, v, v, 1}; }
} // namespace

void UI_ControlView::SendValueChangedMessage() { Send(ChangedMessage(this)); }
void UI_ControlView::Send(const ChangedMessage& message) { Deliver(this, mHandlers, message); }

void UI_InteractiveControlView::SendInteractive(int32_t kind)
{
    Deliver(this, mInteractive, UI_InteractiveControlChangedMessage(this, kind));
}

void UI_Button::SendValueChangedMessage() { Send(UI_ButtonChangedMessage(this, mModKeys)); }

bool UI_Button::UI_DoMouseEvent(UI_Node*, const MouseEvent& event)
{
    if (IsDisabled())
        return event.IsAction(MouseAction::Press) || event.IsAction(MouseAction::Release);
    if (event.IsAction(MouseAction::Press) && event.GetButton() == 1) {
        mPressed = true;
        BeginInteractiveChange();
        UI_Invalidate();
        return true;
    }
    if (event.IsAction(MouseAction::Release) && mPressed) {
        mPressed = false;
        UI_Invalidate();
        if (!paintrig::Contains(UI_GetLocalRectF(false), event.GetPosition())) {
            CancelInteractiveChange();
            return true;
        }
        CompleteClick(event.GetModifiers());
        return true;
    }
    return false;
}

bool UI_Button::UI_DoKeyboardEvent(const KeyboardEvent& event)
{
    if (event.kind == qelui::ui::kKeyDown && event.code == qelui::ui::KeyboardCode::Space && !IsDisabled()) {
        UserClick(event.modifiers);
        return true;
    }
    return false;
}

void UI_Button::UserClick(uint32_t modifiers)
{
    if (IsDisabled())
        return;
    BeginInteractiveChange();
    CompleteClick(modifiers);
}

void UI_Button::CompleteClick(uint32_t modifiers)
{
    const qelui::ui::UI_NodeRef keep = qelui::ui::KeepAlive(this);
    mModKeys = modifiers;
    Clicked();
    FinishedUserChange();
    if (auto* dialog = dynamic_cast<qelui::ui::OS_Dialog*>(UI_GetRootNode()))
        dialog->ButtonClicked(this);
}

Size UI_TextButton::UI_GetRecommendedSize()
{
    const auto e = qelui::ui::MeasureText(mText, UI_GetFontSize());
    return Size{std::ceil(e.width) + 20, std::ceil(e.ascent + e.descent) + 8};
}

void UI_TextButton::UI_Draw(paintrig::Paintrig& draw)
{
    auto* s = draw.GetSurface();
    s->PaintRect(Grey(IsPressed() ? 0.6f : 0.8f), UI_GetLocalRectF(false));
    auto brush = paintrig::Make<paintrig::Brush>(Grey(IsDisabled() ? 0.5f : 0));
    auto font = paintrig::Make<paintrig::Font>(qelui::ui::GetFontName(0), UI_GetFontSize());
    s->DrawString(*brush, *font, mText, Point{UI_GetLocalRectF(false).width / 2, 0}, kAlignCentre, 0, 0);
}

void UI_Popup::UI_Draw(paintrig::Paintrig& draw)
{
    auto* s = draw.GetSurface();
    const Rect b = UI_GetLocalRectF(false);
    s->PaintRect(Grey(0.8f), b);
    auto brush = paintrig::Make<paintrig::Brush>(Grey(IsDisabled() ? 0.5f : 0));
    const float size = UI_GetFontSize();
    const auto e = qelui::ui::MeasureText(u"", size);
    auto font = paintrig::Make<paintrig::Font>(qelui::ui::GetFontName(0), size);
    const float arrow = std::min(8.0f, b.height / 2);
    s->DrawString(*brush, *font, GetValueString(), Point{6, (b.height - e.ascent - e.descent) / 2}, kAlignLeft,
                  paintrig::kTruncateEnd, std::max(0.0f, b.width - arrow - 16));
    paintrig::Path p;
    const float cx = b.width - 6 - arrow / 2, cy = b.height / 2;
    p.MoveTo({cx - arrow / 2, cy - arrow / 4});
    p.LineTo({cx + arrow / 2, cy - arrow / 4});
    p.LineTo({cx, cy + arrow / 4});
    p.Close();
    s->FillPath(*brush, p, 0);
}

Size UI_Checkbox::UI_GetRecommendedSize()
{
    const auto e = qelui::ui::MeasureText(mText, UI_GetFontSize());
    return Size{mMarkSize + 4 + std::ceil(e.width), std::max(mMarkSize, std::ceil(e.ascent + e.descent))};
}

void UI_Checkbox::UI_Draw(paintrig::Paintrig& draw)
{
    auto* s = draw.GetSurface();
    s->PaintRect(Grey(IsChecked() ? 0.2f : 1.0f), Rect{0, 0, mMarkSize, mMarkSize});
    auto brush = paintrig::Make<paintrig::Brush>(Grey(IsDisabled() ? 0.5f : 0));
    auto font = paintrig::Make<paintrig::Font>(qelui::ui::GetFontName(0), UI_GetFontSize());
    s->DrawString(*brush, *font, mText, Point{mMarkSize + 4, 0}, kAlignLeft, 0, 0);
}

void UI_RadioButton::SetValue(int32_t value)
{
    UI_Checkbox::SetValue(value);
    if (value != 0 && mGroup)
        mGroup->TurnOthersOff(this);
}

void UI_RadioButton::Clicked()
{
    // A click always leaves the button on.
    SetValue(1);
}

UI_RadioButton::~UI_RadioButton()
{
    if (mGroup)
        std::erase(mGroup->mButtons, this);
}

void UI_RadioGroup::AddRadio(UI_RadioButton* button)
{
    if (button == nullptr || button->mGroup.get() == this)
        return;
    zereviz::utility::RefPtr<UI_RadioGroup> keep(this);
    if (button->mGroup)
        button->mGroup->RemoveRadio(button);
    button->mGroup = keep;
    mButtons.push_back(button);
    if (button->IsChecked())
        TurnOthersOff(button);
}

void UI_RadioGroup::RemoveRadio(UI_RadioButton* button)
{
    zereviz::utility::RefPtr<UI_RadioGroup> keep(this);
    std::erase(mButtons, button);
    if (button->mGroup.get() == this)
        button->mGroup = {};
}

UI_RadioButton* UI_RadioGroup::GetSelected() const
{
    for (auto* b : mButtons)
        if (b->IsChecked())
            return b;
    return nullptr;
}

void UI_RadioGroup::TurnOthersOff(UI_RadioButton* on)
{
    for (auto* b : mButtons)
        if (b != on && b->IsChecked())
            b->UI_Checkbox::SetValue(0);
}

size_t UI_Popup::AddItem(zereviz::UTF16String text, std::optional<int32_t> value, bool disabled)
{
    const auto index = mItems.size();
    mItems.push_back(
        PopupItemDescriptor{std::move(text), value.value_or(static_cast<int32_t>(index)), disabled, false});
    return index;
}

size_t UI_Popup::AddSeparator()
{
    mItems.push_back(PopupItemDescriptor{u"-", -1, true, true});
    return mItems.size() - 1;
}

void UI_Popup::DeleteItem(size_t index)
{
    if (index >= mItems.size())
        return;
    mItems.erase(mItems.begin() + static_cast<ptrdiff_t>(index));
    if (mSelected == static_cast<int32_t>(index))
        mSelected = -1;
    else if (mSelected > static_cast<int32_t>(index))
        --mSelected;
    UI_Invalidate();
}

void UI_Popup::DeleteAllItems()
{
    mItems.clear();
    mSelected = -1;
    UI_Invalidate();
}

void UI_Popup::SetItems(const std::vector<PopupItemDescriptor>& items)
{
    mItems = items;
    mSelected = mItems.empty() ? -1 : std::min(mSelected, static_cast<int32_t>(mItems.size()) - 1);
    UI_Invalidate();
}

int32_t UI_Popup::FindStringExact(const zereviz::UTF16String& text) const
{
    for (size_t i = 0; i < mItems.size(); ++i)
        if (!mItems[i].separator && mItems[i].text == text)
            return static_cast<int32_t>(i);
    return -1;
}

bool UI_Popup::SetValue(int32_t value)
{
    for (size_t i = 0; i < mItems.size(); ++i)
        if (!mItems[i].separator && mItems[i].value == value) {
            SetSelectedIndex(static_cast<int32_t>(i));
            return true;
        }
    return false;
}

int32_t UI_Popup::GetValue() const
{
    return mSelected >= 0 && mSelected < static_cast<int32_t>(mItems.size()) ? mItems[mSelected].value : -1;
}

void UI_Popup::SetSelectedIndex(int32_t index)
{
    mSelected = index >= 0 && index < static_cast<int32_t>(mItems.size()) ? index : -1;
    if (mSelected >= 0)
        mValueText = mItems[mSelected].text;
    UI_Invalidate();
}

void UI_Popup::SetValueString(const zereviz::UTF16String& text, bool selectItem)
{
    if (selectItem)
        SetSelectedIndex(FindStringExact(text));
    if (mPopupType == 1)
        mValueText = text;
    UI_Invalidate();
}

zereviz::UTF16String UI_Popup::GetValueString() const { return mPopupType == 1 ? mValueText : GetSelectedText(); }

zereviz::UTF16String UI_Popup::GetSelectedText() const
{
    return mSelected >= 0 ? mItems[mSelected].text : zereviz::UTF16String();
}

qelui::ui::Size UI_Popup::UI_GetRecommendedSize()
{
    float widest = 0;
    for (const auto& item : mItems)
        if (!item.separator)
            widest = std::max(widest, qelui::ui::MeasureText(item.text, UI_GetFontSize()).width);
    const auto e = qelui::ui::MeasureText(u"", UI_GetFontSize());
    // Room for the arrow on the right.
    return qelui::ui::Size{std::ceil(widest) + 24, std::ceil(e.ascent + e.descent) + 6};
}

bool UI_Popup::UserSelect(size_t index)
{
    if (IsDisabled() || index >= mItems.size() || mItems[index].separator || mItems[index].disabled)
        return false;
    if (mSelected == static_cast<int32_t>(index)) {
        // Chosen again after a text of its own: the item's text is back.
        mValueText = mItems[index].text;
        return true;
    }
    SetSelectedIndex(static_cast<int32_t>(index));
    SendValueChangedMessage();
    return true;
}

bool UI_Popup::UI_DoKeyboardEvent(const KeyboardEvent& event)
{
    if (event.kind != qelui::ui::kKeyDown || IsDisabled())
        return false;
    const int step = event.code == qelui::ui::KeyboardCode::Down ? 1
                     : event.code == qelui::ui::KeyboardCode::Up ? -1
                                                                 : 0;
    if (step == 0)
        return false;
    for (int32_t i = mSelected + step; i >= 0 && i < static_cast<int32_t>(mItems.size()); i += step)
        if (UserSelect(static_cast<size_t>(i)))
            break;
    return true;
}

float UI_StaticText::GetTextWidth() const { return qelui::ui::MeasureText(mText, UI_GetFontSize()).width; }

Size UI_StaticText::UI_GetRecommendedSize()
{
    const auto e = qelui::ui::MeasureText(mText, UI_GetFontSize());
    return Size{std::ceil(e.width), std::ceil(e.ascent + e.descent)};
}

paintrig::Color UI_StaticText::GetTextColor(bool disabled) const
{
    // The theme's text colours, as the screen shows labels on the theme's
    // window background.
    if (mHasCustomColor)
        return mCustomColor;
    return qelui::ui::GetColor(disabled ? qelui::ui::kColorDisabledText : qelui::ui::kColorText);
}

void UI_StaticText::UI_Draw(paintrig::Paintrig& draw)
{
    auto brush = paintrig::Make<paintrig::Brush>(GetTextColor(IsDisabled()));
    auto font = paintrig::Make<paintrig::Font>(qelui::ui::GetFontName(0), UI_GetFontSize());
    const float w = UI_GetLocalRectF(false).width;
    const float x = mAlignment == kAlignCentre ? w / 2 : mAlignment == kAlignRight ? w : 0;
    draw.GetSurface()->DrawString(*brush, *font, mText, Point{x, 0}, mAlignment, mTruncation, w);
}

paintrig::Ref<paintrig::Image> UI_StaticImage::GetImage()
{
    if (mSupply)
        return mSupply(*this);
    return mImage;
}

void UI_StaticImage::UI_Draw(paintrig::Paintrig& draw)
{
    if (auto image = GetImage())
        draw.GetSurface()->DrawImageInRect(*image, UI_GetLocalRectF(false), 1.0f);
}

zereviz::UTF16String UI_TextEdit::GetDisplayText() const
{
    if (mOptions & kEditMasked)
        return zereviz::UTF16String(mText.size(), u'\u2022');
    return mText;
}

bool UI_TextEdit::BeginTyping()
{
    if (IsDisabled() || (mOptions & kEditReadOnly))
        return false;
    if (!mTyping) {
        mTyping = true;
        mBefore = mText;
        BeginInteractiveChange();
    }
    return true;
}

void UI_TextEdit::UserType(const zereviz::UTF16String& text)
{
    if (!BeginTyping())
        return;
    if (mAllSelected) {
        mText.clear();
        mAllSelected = false;
    }
    mText += text;
    UI_Invalidate();
    ContinueInteractiveChange();
}

void UI_TextEdit::UserCommit()
{
    if (!mTyping)
        return;
    mTyping = false;
    Committed();
    FinishedUserChange();
}

void UI_TextEdit::UserCancel()
{
    if (!mTyping)
        return;
    mTyping = false;
    mText = mBefore;
    UI_Invalidate();
    CancelInteractiveChange();
}

void UI_TextEdit::FocusLost() { UserCommit(); }

bool UI_TextEdit::UI_DoKeyboardEvent(const KeyboardEvent& event)
{
    using qelui::ui::KeyboardCode;
    if (event.kind != qelui::ui::kKeyDown || IsDisabled())
        return false;
    switch (event.code) {
    case KeyboardCode::Return:
        if (!mTyping)
            return false; // the dialog's default button takes it
        UserCommit();
        return !mReturnPressesDefault;
    case KeyboardCode::Escape:
        if (!mTyping)
            return false;
        UserCancel();
        return true;
    case KeyboardCode::Backspace:
        if (BeginTyping()) {
            if (mAllSelected)
                mText.clear();
            else if (!mText.empty())
                mText.pop_back();
            mAllSelected = false;
            UI_Invalidate();
            ContinueInteractiveChange();
        }
        return true;
    case KeyboardCode::Space: UserType(u" "); return true;
    case KeyboardCode::Character: UserType(zereviz::UTF16String(1, event.character)); return true;
    default: return false;
    }
}

bool UI_TextEdit::UI_DoMouseEvent(UI_Node*, const MouseEvent& event)
{
    if (event.IsAction(MouseAction::Press) && !IsDisabled()) {
        UI_GainKeyboardFocus();
        return true;
    }
    return false;
}

void UI_TextEdit::UI_Draw(paintrig::Paintrig& draw)
{
    auto* s = draw.GetSurface();
    s->PaintRect(Grey(IsDisabled() ? 0.9f : 1.0f), UI_GetLocalRectF(false));
    auto brush = paintrig::Make<paintrig::Brush>(Grey(0));
    auto font = paintrig::Make<paintrig::Font>(qelui::ui::GetFontName(0), UI_GetFontSize());
    s->DrawString(*brush, *font, GetDisplayText(), Point{mMargins.x, mMargins.y}, mAlignment, 0, 0);
}

void UI_NumberEdit::SetMinMax(double minimum, double maximum)
{
    mMin = std::min(minimum, maximum);
    mMax = std::max(minimum, maximum);
    SetValue(mValue);
}

void UI_NumberEdit::SetValue(double value)
{
    if (std::isnan(value))
        value = mMin > 0 ? mMin : std::min(0.0, mMax);
    mValue = std::clamp(value, mMin, mMax);
    if (mFormat & kNumberInteger)
        mValue = std::clamp(std::round(mValue), std::ceil(mMin), std::floor(mMax));
    ShowValue();
}

int64_t UI_NumberEdit::GetIntValue() const { return static_cast<int64_t>(std::llround(mValue)); }

void UI_NumberEdit::ShowValue()
{
    char buf[64];
    if (mFormat & kNumberInteger)
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(std::llround(mValue)));
    else if (mDecimalPlaces >= 0)
        std::snprintf(buf, sizeof buf, "%.*f", std::min(mDecimalPlaces, 12), mValue);
    else
        std::snprintf(buf, sizeof buf, "%g", mValue);
    UI_TextEdit::SetValue(zereviz::UTF16String(buf, buf + std::char_traits<char>::length(buf)));
}

void UI_NumberEdit::Committed()
{
    // Whatever was typed becomes a number in range; text that is no number
    // leaves the value as it was.
    const auto& t = UI_TextEdit::GetValue();
    std::string s(t.begin(), t.end());
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() && !std::isnan(v))
        SetValue(v);
    else
        ShowValue();
}

void UI_NumberEdit::UserSetValue(const std::vector<double>& steps)
{
    if (IsDisabled() || steps.empty())
        return;
    // A handler may let go of the control: it lives to the end of the change.
    const qelui::ui::UI_NodeRef keep = qelui::ui::KeepAlive(this);
    BeginInteractiveChange();
    for (double v : steps) {
        SetValue(v);
        ContinueInteractiveChange();
    }
    FinishedUserChange();
}

template <class T>
Rect UI_SliderT<T>::GetSlideableRect() const
{
    const Rect b = UI_GetLocalRectF(false);
    if (mDirection == 0)
        return Rect{kThumbSize / 2, 0, std::max(0.f, b.width - kThumbSize), b.height};
    return Rect{0, kThumbSize / 2, b.width, std::max(0.f, b.height - kThumbSize)};
}

template <class T>
Rect UI_SliderT<T>::GetThumbRect() const
{
    const Rect s = GetSlideableRect();
    const float thumb = GetMinThumbSize();
    const double span = static_cast<double>(mExtent.second - mExtent.first);
    const double f = span > 0 ? static_cast<double>(mValue - mExtent.first) / span : 0;
    if (mDirection == 0)
        return Rect{s.left + static_cast<float>(f) * s.width - thumb / 2, 0, thumb, s.height};
    return Rect{0, s.top + static_cast<float>(f) * s.height - thumb / 2, s.width, thumb};
}

template <class T>
T UI_SliderT<T>::ValueAt(Point local) const
{
    const Rect s = GetSlideableRect();
    double f = mDirection == 0 ? (s.width > 0 ? (local.x - s.left) / s.width : 0)
                               : (s.height > 0 ? (local.y - s.top) / s.height : 0);
    f = std::clamp(f, 0.0, 1.0);
    return Clamp(static_cast<T>(mExtent.first + f * (mExtent.second - mExtent.first)));
}

template <class T>
bool UI_SliderT<T>::UI_DoMouseEvent(UI_Node*, const MouseEvent& event)
{
    if (IsDisabled())
        return event.IsAction(MouseAction::Press);
    if (event.IsAction(MouseAction::Press) && event.GetButton() == 1) {
        mDragging = true;
        mBefore = mValue;
        BeginInteractiveChange();
        SetValue(ValueAt(event.GetPosition()));
        ContinueInteractiveChange();
        return true;
    }
    if (!mDragging)
        return false;
    if (event.IsAction(MouseAction::Drag) || event.IsAction(MouseAction::Move)) {
        SetValue(ValueAt(event.GetPosition()));
        ContinueInteractiveChange();
        return true;
    }
    if (event.IsAction(MouseAction::Release)) {
        mDragging = false;
        FinishedUserChange();
        return true;
    }
    return false;
}

template <class T>
bool UI_SliderT<T>::UI_DoKeyboardEvent(const KeyboardEvent& event)
{
    using qelui::ui::KeyboardCode;
    if (event.kind != qelui::ui::kKeyDown || IsDisabled())
        return false;
    if (mDragging && event.code == KeyboardCode::Escape) {
        mDragging = false;
        SetValue(mBefore);
        CancelInteractiveChange();
        return true;
    }
    T v = mValue;
    switch (event.code) {
    case KeyboardCode::Left:
    case KeyboardCode::Down: v = mValue - mLine; break;
    case KeyboardCode::Right:
    case KeyboardCode::Up: v = mValue + mLine; break;
    case KeyboardCode::Home: v = mExtent.first; break;
    case KeyboardCode::End: v = mExtent.second; break;
    default: return false;
    }
    UserDrag({v});
    return true;
}

template <class T>
void UI_SliderT<T>::UserDrag(const std::vector<T>& values, bool cancel)
{
    if (IsDisabled())
        return;
    const T before = mValue;
    // A handler may let go of the control: it lives to the end of the change.
    const qelui::ui::UI_NodeRef keep = qelui::ui::KeepAlive(this);
    BeginInteractiveChange();
    for (T v : values) {
        SetValue(v);
        ContinueInteractiveChange();
    }
    if (cancel) {
        SetValue(before);
        CancelInteractiveChange();
    } else {
        FinishedUserChange();
    }
}

template <class T>
void UI_SliderT<T>::UI_Draw(paintrig::Paintrig& draw)
{
    auto* s = draw.GetSurface();
    s->PaintRect(Grey(0.7f), GetSlideableRect());
    s->PaintRect(Grey(IsDisabled() ? 0.6f : 0.3f), GetThumbRect());
}

template class UI_SliderT<double>;

UI_OutlineBox::UI_OutlineBox(std::string identifier, zereviz::UTF16String caption)
    : UI_ControlView(std::move(identifier))
{
    ChildPushBack(qelui::ui::UI_NodeRef(new UI_StaticText({}, std::move(caption))));
}

UI_StaticText* UI_OutlineBox::GetCaption() const { return dynamic_cast<UI_StaticText*>(UI_GetChild(0)); }

void UI_OutlineBox::SetLocalClipRect(const Rect& rect)
{
    mClip = rect;
    UI_Invalidate();
}

void UI_OutlineBox::ClearLocalClipRect()
{
    mClip.reset();
    UI_Invalidate();
}

Rect UI_OutlineBox::GetFrameRect() const
{
    const Rect b = UI_GetLocalRectF(false);
    const UI_StaticText* caption = GetCaption();
    const float top = caption != nullptr && !caption->GetValue().empty() ? 6.5f : 0.5f;
    return Rect{0.5f, top, std::max(0.0f, b.width - 1), std::max(0.0f, b.height - top - 0.5f)};
}

void UI_OutlineBox::UI_Draw(paintrig::Paintrig& draw)
{
    const Rect frame = GetFrameRect();
    // The clip opens the top edge only where it covers that edge.
    const bool open = mClip && mClip->width > 0 && mClip->top <= frame.top && mClip->top + mClip->height >= frame.top;
    Draw(draw, frame, 0, 0, 0, 0, 0, open ? &*mClip : nullptr);
    UI_ControlView::UI_Draw(draw);
}

void UI_Divider::UI_Draw(paintrig::Paintrig& draw)
{
    const Rect b = UI_GetLocalRectF(false);
    draw.GetSurface()->PaintRect(Grey(0.5f), b.width >= b.height ? Rect{0, 0, b.width, 1} : Rect{0, 0, 1, b.height});
}

void UI_OutlineBox::Draw(paintrig::Paintrig& draw, const Rect& box, float cornerRadius, float insetLeft, float insetTop,
                         float insetRight, float insetBottom, const Rect* gap)
{
    const float left = box.left + insetLeft, top = box.top + insetTop;
    const float right = box.left + box.width - insetRight, bottom = box.top + box.height - insetBottom;
    auto pen = paintrig::Make<paintrig::Pen>(qelui::ui::GetColor(qelui::ui::kColorControlFrame), 1.0f);
    paintrig::Path p;
    if (gap == nullptr) {
        if (cornerRadius > 0)
            p.AddRoundedRect(Rect{left, top, right - left, bottom - top}, cornerRadius);
        else
            p.AddRect(Rect{left, top, right - left, bottom - top});
    } else {
        // From the gap's right end round the box back to its left end.
        const float gapLeft = std::clamp(gap->left, left, right);
        const float gapRight = std::clamp(gap->left + gap->width, gapLeft, right);
        p.MoveTo(Point{gapRight, top});
        p.LineTo(Point{right, top});
        p.LineTo(Point{right, bottom});
        p.LineTo(Point{left, bottom});
        p.LineTo(Point{left, top});
        p.LineTo(Point{gapLeft, top});
    }
    draw.GetSurface()->StrokePath(*pen, p);
}

void UI_Divider::Draw(paintrig::Paintrig& draw, const Rect& line)
{
    draw.GetSurface()->PaintRect(qelui::ui::GetColor(qelui::ui::kColorControlFrame), line);
}

void UI_StaticText::Draw(paintrig::Paintrig& draw, const zereviz::UTF16String& text, const Rect& rect,
                         int32_t alignment, int32_t truncation, float fontSize, int32_t colorIndex)
{
    auto brush = paintrig::Make<paintrig::Brush>(qelui::ui::GetColor(colorIndex));
    auto font = paintrig::Make<paintrig::Font>(qelui::ui::GetFontName(0), fontSize);
    const float x = alignment == kAlignCentre  ? rect.left + rect.width / 2
                    : alignment == kAlignRight ? rect.left + rect.width
                                               : rect.left;
    draw.GetSurface()->DrawString(*brush, *font, text, Point{x, rect.top}, alignment, truncation, rect.width);
}

} // namespace qelui::controls

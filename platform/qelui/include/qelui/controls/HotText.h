// Hot-text controls (a text the user drags or clicks to edit in place), the
// picture button with its picture supply, and small controls: link button,
// disclosure triangle, search box and progress bar.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "qelcore/String.h"
#include "qelui/controls/Controls.h"

namespace qelui::controls {

// Format flags of the hot-text number. Both are kept and read back; the
// headless model draws the same text either way.
inline constexpr uint32_t kHotTextFormatDefault = 0;
inline constexpr uint32_t kHotTextFormatNoLabelSpace = 0x4;
inline constexpr uint32_t kHotTextFormatCustomText = 0x8;
// Pixels of horizontal drag per increment.
inline constexpr float kHotTextDragPixelsPerStep = 4;
// Seconds after a commit or cancel until the in-place editor is removed.
inline constexpr double kInPlaceEditRemoveDelay = 1.0;
// The in-place editor's node identifier.
inline constexpr const char* kInPlaceEditIdentifier = "inPlaceEdit";

class UI_HotText : public UI_InteractiveControlView {
public:
    using UI_InteractiveControlView::UI_InteractiveControlView;
    const char* UI_GetClassName() const override { return "UI_HotText"; }

    void SetText(zereviz::UTF16String text)
    {
        mText = std::move(text);
        UI_Invalidate();
    }
    const zereviz::UTF16String& GetText() const { return mText; }
    void SetLabelText(zereviz::UTF16String text)
    {
        mLabel = std::move(text);
        UI_Invalidate();
    }
    const zereviz::UTF16String& GetLabelText() const { return mLabel; }
    void SetPostLabelText(zereviz::UTF16String text)
    {
        mPostLabel = std::move(text);
        UI_Invalidate();
    }
    const zereviz::UTF16String& GetPostLabelText() const { return mPostLabel; }
    // The post label replaces the unit text that follows the value.
    void SetOverwritePostLabel(bool overwrite) { mOverwritePostLabel = overwrite; }
    bool GetOverwritePostLabel() const { return mOverwritePostLabel; }
    void SetLabelSpacing(float spacing) { mLabelSpacing = spacing; }
    float GetLabelSpacing() const { return mLabelSpacing; }
    void SetAlignment(int32_t alignment) { mAlignment = alignment; }
    int32_t GetAlignment() const { return mAlignment; }
    void SetFontSize(float size) { UI_SetFontSize(size); }

    // Draws a text in the rectangle, truncated by `truncation` (the modes of
    // paintrig::TruncateString, -1 none) to its width, in the theme's text
    // colour, with the font size given.
    static void Draw(paintrig::Paintrig& draw, const zereviz::UTF16String& text, const Rect& rect, float fontSize,
                     int32_t truncation = -1, int32_t alignment = kAlignLeft);
    void UI_Draw(paintrig::Paintrig& draw) override;

private:
    zereviz::UTF16String mText, mLabel, mPostLabel;
    bool mOverwritePostLabel = false;
    float mLabelSpacing = 4;
    int32_t mAlignment = kAlignLeft;
};

// A number shown as hot text. A horizontal drag steps it by the increment
// (kinds 0 on the first step, 1 per step, 2 on the release, then the normal
// change); a click without a drag starts an in-place edit.
class UI_HotTextNumber : public UI_HotText {
public:
    explicit UI_HotTextNumber(std::string identifier = {});
    ~UI_HotTextNumber() override;
    const char* UI_GetClassName() const override { return "UI_HotTextNumber"; }

    void SetMinValue(double v);
    double GetMinValue() const { return mMin; }
    void SetMaxValue(double v);
    double GetMaxValue() const { return mMax; }
    // Clamped to the minimum and maximum.
    void SetValue(double v);
    double GetValue() const { return mValue; }
    void SetDecimalPlaces(int32_t places)
    {
        mDecimals = places < 0 ? 0 : places;
        UpdateStringFromValue();
    }
    int32_t GetDecimalPlaces() const { return mDecimals; }
    void SetIncrement(double increment) { mIncrement = increment; }
    double GetIncrement() const { return mIncrement; }
    void SetFormatFlags(uint32_t flags) { mFormat = flags; }
    uint32_t GetFormatFlags() const { return mFormat; }

    bool IsEditingInPlace() const { return mEditing; }
    // Raised while the control sets up its editor; zero at rest.
    int32_t GetBusyCount() const { return mBusy; }
    int32_t GetInPlaceEditTimerID() const { return mTimerID; }
    // The editor (the control's first child) while one exists.
    UI_TextEdit* GetInPlaceEdit() const;

    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const MouseEvent& event) override;
    bool UI_DoKeyboardEvent(const KeyboardEvent& event) override;
    bool UI_DoTimerNotify(int32_t timerID) override;

    // The overridable operations, in this order.
    virtual void BeginInPlaceEdit();
    virtual void TextEditChanged(const UI_InteractiveControlChangedMessage& message);
    virtual void UpdateStringFromValue();
    virtual void UpdateValueFromEdit();
    virtual void UpdateEditFromValue();

protected:
    void RemovePreviousInPlaceEdit(bool invalidate);
    // For a subclass that makes its own editor in BeginInPlaceEdit.
    void SetEditingInPlace(bool editing) { mEditing = editing; }
    int32_t mBusy = 0;

private:
    void Step(int32_t steps);

    double mMin = 0, mMax = 100, mValue = 0, mIncrement = 1;
    int32_t mDecimals = 0;
    uint32_t mFormat = kHotTextFormatDefault;
    bool mEditing = false;
    int32_t mTimerID;
    // Drag state.
    bool mPressed = false, mDragging = false;
    float mPressX = 0;
    int32_t mStepsTaken = 0;
};

// A hot text that acts as a button: a click notifies.
class UI_HotTextButton : public UI_HotText {
public:
    using UI_HotText::UI_HotText;
    const char* UI_GetClassName() const override { return "UI_HotTextButton"; }
    void SetTextTruncation(int32_t mode)
    {
        mTruncation = mode;
        UI_Invalidate();
    }
    int32_t GetTextTruncation() const { return mTruncation; }
    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const MouseEvent& event) override;
    // With the keyboard focus, Space and Return click it.
    bool UI_DoKeyboardEvent(const KeyboardEvent& event) override;
    void UI_Draw(paintrig::Paintrig& draw) override;

private:
    int32_t mTruncation = -1;
    bool mPressed = false;
};

// State flags of a picture request.
inline constexpr uint32_t kPictureStateNormal = 0;
inline constexpr uint32_t kPictureStateDisabled = 0x1;
inline constexpr uint32_t kPictureStateRollover = 0x2;
inline constexpr uint32_t kPictureStatePressed = 0x4;

class UI_PictureSupplyMessage : public ChangedMessage {
public:
    UI_PictureSupplyMessage(UI_Node* sender, uint32_t state) : ChangedMessage(sender), mState(state) {}
    uint32_t GetStateFlags() const { return mState; }
    void SetImage(paintrig::Ref<paintrig::Image> image) const { mImage = std::move(image); }
    const paintrig::Ref<paintrig::Image>& GetImage() const { return mImage; }

private:
    uint32_t mState;
    mutable paintrig::Ref<paintrig::Image> mImage;
};

// A push button drawing a supplied picture inside an always-drawn border.
class UI_PictureButton : public UI_Button {
public:
    using PictureSupply = std::function<void(const UI_PictureSupplyMessage&)>;
    using UI_Button::UI_Button;
    const char* UI_GetClassName() const override { return "UI_PictureButton"; }

    void SetPictureSupply(std::shared_ptr<PictureSupply> supply) { mSupply = std::move(supply); }
    void SetPictureSupply(PictureSupply supply) { mSupply = std::make_shared<PictureSupply>(std::move(supply)); }
    // The state the button is in now (disabled, rollover, pressed).
    uint32_t GetStateFlags() const;
    // Asks the supply for the picture of the current state.
    paintrig::Ref<paintrig::Image> RequestPicture();

    void SetBorderAlwaysDrawn(bool on) { mBorderAlways = on; }
    bool GetBorderAlwaysDrawn() const { return mBorderAlways; }
    void SetDisplayBorderAlways(bool on) { SetBorderAlwaysDrawn(on); }
    void SetCornerRadius(float r) { mRadius = r; }
    float GetCornerRadius() const { return mRadius; }
    void SetStrokeSizes(float outer, float inner)
    {
        mOuter = outer;
        mInner = inner;
    }
    float GetOuterStrokeSize() const { return mOuter; }
    float GetInnerStrokeSize() const { return mInner; }
    // Off: the button stays down after a click until clicked again.
    void SetSpringBack(bool on) { mSpringBack = on; }
    bool GetSpringBack() const { return mSpringBack; }
    bool IsLatched() const { return mLatched; }
    // The program's setting: no notification.
    void SetLatched(bool latched);
    // Notify on the press rather than the release.
    void SetNotifyOnPress(bool on) { mNotifyOnPress = on; }
    bool GetNotifyOnPress() const { return mNotifyOnPress; }
    void SetFocusOnClick(bool on) { SetWantsKeyboardFocus(on); }

    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const MouseEvent& event) override;
    bool UI_InvalidateOnMouseOverChange() const override { return true; }
    void UI_Draw(paintrig::Paintrig& draw) override;

protected:
    void Clicked() override;

private:
    std::shared_ptr<PictureSupply> mSupply;
    bool mBorderAlways = true, mSpringBack = true, mLatched = false, mNotifyOnPress = false;
    bool mHover = false, mDown = false;
    float mRadius = 0, mOuter = 1, mInner = 0;
};

// A picture button holding a link state: value 1 linked, 0 not. Without
// spring-back a click toggles the value (then notifies); SetValue never
// notifies.
class UI_LinkButton : public UI_PictureButton {
public:
    using UI_PictureButton::UI_PictureButton;
    const char* UI_GetClassName() const override { return "UI_LinkButton"; }
    void SetValue(int32_t value) { SetLatched(value != 0); }
    int32_t GetValue() const { return IsLatched() ? 1 : 0; }
};

// Value 1 open, 0 closed; a click toggles it.
class UI_DisclosureTriangleButton : public UI_Checkbox {
public:
    using UI_Checkbox::UI_Checkbox;
    const char* UI_GetClassName() const override { return "UI_DisclosureTriangleButton"; }
    bool IsOpen() const { return GetValue() == 1; }
    void UI_Draw(paintrig::Paintrig& draw) override;
};

// A text edit whose every change by the user is a search: the search
// notification gets the text after each edit and after a cancel brings the
// earlier text back (a commit changes no text and searches nothing). The
// text edit's own notifications come as for any text edit.
class UI_SearchBox : public UI_TextEdit {
public:
    explicit UI_SearchBox(std::string identifier = {}) : UI_SearchBox(false, std::move(identifier)) {}
    // The style flag is kept for the drawn look.
    explicit UI_SearchBox(bool style, std::string identifier = {});
    const char* UI_GetClassName() const override { return "UI_SearchBox"; }
    bool GetStyle() const { return mStyle; }
    void NotifyWhenSearch(std::function<void(const zereviz::UTF16String&)> f) { mSearch = std::move(f); }
    // Searches the current text now (a program's request).
    void SendSearch()
    {
        if (mSearch)
            mSearch(GetValue());
    }

private:
    bool mStyle;
    std::function<void(const zereviz::UTF16String&)> mSearch;
};

class UI_ProgressBar : public UI_ControlView {
public:
    using UI_ControlView::UI_ControlView;
    const char* UI_GetClassName() const override { return "UI_ProgressBar"; }
    void SetMaximum(double maximum)
    {
        mMax = maximum > 0 ? maximum : 0;
        UI_Invalidate();
    }
    double GetMaximum() const { return mMax; }
    // Clamped to 0 .. maximum; a known value clears the unknown state.
    void SetValue(double value);
    double GetValue() const { return mValue; }
    // Done part 0 .. 1; 0 while unknown.
    double GetFraction() const;
    void UI_Draw(paintrig::Paintrig& draw) override;

private:
    double mMax = 100, mValue = 0;
};

} // namespace qelui::controls

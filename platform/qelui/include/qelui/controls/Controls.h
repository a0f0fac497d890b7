// The toolkit's controls. Each holds a value and a disabled state and sends
// change notifications by one rule: a change made by the user (through
// events, or the test driver acting as the user) notifies; a value set by the
// program never does; SendValueChangedMessage notifies on request.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "qelui/ui/Node.h"

namespace qelui::ui {

// A message that carries its sender.
template <class T>
class MessageT {
public:
    explicit MessageT(T* sender) : mSender(sender) {}
    virtual ~MessageT() = default;
    T* GetSender() const { return mSender; }

private:
    T* mSender;
};

} // namespace qelui::ui

namespace qelui::controls {

using qelui::ui::KeyboardEvent;
using qelui::ui::MouseEvent;
using qelui::ui::Point;
using qelui::ui::Rect;
using qelui::ui::Size;
using qelui::ui::UI_Node;

using ChangedMessage = qelui::ui::MessageT<UI_Node>;

class UI_ButtonChangedMessage : public ChangedMessage {
public:
    UI_ButtonChangedMessage(UI_Node* sender, uint32_t modKeys) : ChangedMessage(sender), mModKeys(modKeys) {}
    uint32_t GetModKeys() const { return mModKeys; }

private:
    uint32_t mModKeys;
};

// Interactive change kinds.
inline constexpr int32_t kChangeBegin = 0;
inline constexpr int32_t kChangeContinue = 1;
inline constexpr int32_t kChangeFinish = 2;
inline constexpr int32_t kChangeCancel = 3;

class UI_InteractiveControlChangedMessage : public ChangedMessage {
public:
    UI_InteractiveControlChangedMessage(UI_Node* sender, int32_t kind) : ChangedMessage(sender), mKind(kind) {}
    int32_t GetChangeMessage() const { return mKind; }

private:
    int32_t mKind;
};

class UI_ControlView : public qelui::ui::UI_SubView {
public:
    using Handler = std::function<void(const ChangedMessage&)>;

    explicit UI_ControlView(std::string identifier = {}) : UI_SubView(std::move(identifier)) {}
    const char* UI_GetClassName() const override { return "UI_ControlView"; }

    void NotifyWhenChanged(std::shared_ptr<Handler> handler) { mHandlers.push_back(std::move(handler)); }
    void NotifyWhenChanged(Handler handler) { NotifyWhenChanged(std::make_shared<Handler>(std::move(handler))); }
    // Sends the normal change to every handler.
    virtual void SendValueChangedMessage();
    void SetValueUnknown(bool unknown = true)
    {
        mUnknown = unknown;
        UI_Invalidate();
    }
    bool IsValueUnknown() const { return mUnknown; }
    void SetDisabled(bool disabled = true) { UI_SetDisabled(disabled); }
    bool UI_SupportsPaintrig() const override { return true; }

protected:
    void Send(const ChangedMessage& message);

private:
    std::vector<std::shared_ptr<Handler>> mHandlers;
    bool mUnknown = false;
};

class UI_InteractiveControlView : public UI_ControlView {
public:
    using InteractiveHandler = std::function<void(const UI_InteractiveControlChangedMessage&)>;
    using UI_ControlView::UI_ControlView;

    void NotifyWhenChangedInteractively(std::shared_ptr<InteractiveHandler> handler)
    {
        mInteractive.push_back(std::move(handler));
    }
    void NotifyWhenChangedInteractively(InteractiveHandler handler)
    {
        NotifyWhenChangedInteractively(std::make_shared<InteractiveHandler>(std::move(handler)));
    }
    // A handler may let go of the control: it lives to the end of each step.
    void BeginInteractiveChange()
    {
        const qelui::ui::UI_NodeRef keep = qelui::ui::KeepAlive(this);
        SendInteractive(kChangeBegin);
        mInChange = true;
    }
    void ContinueInteractiveChange() { SendInteractive(kChangeContinue); }
    void FinishInteractiveChange()
    {
        mInChange = false;
        SendInteractive(kChangeFinish);
    }
    void CancelInteractiveChange()
    {
        mInChange = false;
        SendInteractive(kChangeCancel);
    }
    // The user's change is over: finish kind, then the normal change.
    void FinishedUserChange()
    {
        const qelui::ui::UI_NodeRef keep = qelui::ui::KeepAlive(this);
        FinishInteractiveChange();
        SendValueChangedMessage();
    }
    bool IsInInteractiveChange() const { return mInChange; }

private:
    void SendInteractive(int32_t kind);
    std::vector<std::shared_ptr<InteractiveHandler>> mInteractive;
    bool mInChange = false;
};

// A push button: kind 0 on the press, 2 on a release inside (3 outside),
// then (inside only) the normal change as a UI_ButtonChangedMessage.
class UI_Button : public UI_InteractiveControlView {
public:
    using UI_InteractiveControlView::UI_InteractiveControlView;
    const char* UI_GetClassName() const override { return "UI_Button"; }
    bool UI_DoMouseEvent(UI_Node* target, const MouseEvent& event) override;
    bool UI_DoKeyboardEvent(const KeyboardEvent& event) override;
    void SendValueChangedMessage() override;
    bool IsPressed() const { return mPressed; }
    // The user's click, as the mouse would make it.
    void UserClick(uint32_t modifiers = 0);

protected:
    // What a click inside does before notifying (check boxes toggle).
    virtual void Clicked() {}

private:
    void CompleteClick(uint32_t modifiers);
    bool mPressed = false;
    uint32_t mModKeys = 0;
};

class UI_TextButton : public UI_Button {
public:
    explicit UI_TextButton(std::string identifier = {}, zereviz::UTF16String text = {})
        : UI_Button(std::move(identifier)), mText(std::move(text))
    {
    }
    const char* UI_GetClassName() const override { return "UI_TextButton"; }
    void SetText(zereviz::UTF16String text)
    {
        mText = std::move(text);
        UI_Invalidate();
    }
    const zereviz::UTF16String& GetText() const { return mText; }
    Size UI_GetRecommendedSize() override;
    void UI_Draw(paintrig::Paintrig& draw) override;

private:
    zereviz::UTF16String mText;
};

// 0 off, 1 on; any other value counts as on.
class UI_Checkbox : public UI_Button {
public:
    explicit UI_Checkbox(std::string identifier = {}, zereviz::UTF16String text = {})
        : UI_Button(std::move(identifier)), mText(std::move(text))
    {
    }
    const char* UI_GetClassName() const override { return "UI_Checkbox"; }
    void SetValue(int32_t value)
    {
        mValue = value;
        UI_Invalidate();
    }
    int32_t GetValue() const { return mValue; }
    bool IsChecked() const { return mValue != 0; }
    void SetText(zereviz::UTF16String text) { mText = std::move(text); }
    const zereviz::UTF16String& GetText() const { return mText; }
    void SetMarkSize(float size) { mMarkSize = size; }
    float GetMarkSize() const { return mMarkSize; }
    Size UI_GetRecommendedSize() override;
    void UI_Draw(paintrig::Paintrig& draw) override;

protected:
    void Clicked() override { SetValue(IsChecked() ? 0 : 1); }

private:
    zereviz::UTF16String mText;
    int32_t mValue = 0;
    float mMarkSize = 12;
};

class UI_RadioGroup;

// Exclusive within its group: a user click turns it on and the group's
// other buttons off (silently); a click on a button already on does nothing.
class UI_RadioButton : public UI_Checkbox {
public:
    using UI_Checkbox::UI_Checkbox;
    ~UI_RadioButton() override;
    const char* UI_GetClassName() const override { return "UI_RadioButton"; }
    // Program change: checking switches the others off, no notification.
    void SetValue(int32_t value);
    UI_RadioGroup* GetGroup() const { return mGroup.get(); }

protected:
    void Clicked() override;

private:
    friend class UI_RadioGroup;
    // The group lives while one of its buttons does.
    zereviz::utility::RefPtr<UI_RadioGroup> mGroup;
};

// A set of radio buttons, one on at a time. It does not hold the buttons
// (they sit in the tree); each button holds its group and leaves it when it
// is destroyed.
class UI_RadioGroup : public zereviz::utility::RefCountedObject {
public:
    UI_RadioGroup() = default;
    void AddRadio(UI_RadioButton* button);
    void RemoveRadio(UI_RadioButton* button);
    // The button on, or null.
    UI_RadioButton* GetSelected() const;
    const std::vector<UI_RadioButton*>& GetButtons() const { return mButtons; }
    void TurnOthersOff(UI_RadioButton* on);

private:
    friend class UI_RadioButton;
    std::vector<UI_RadioButton*> mButtons;
};

struct PopupItemDescriptor {
    zereviz::UTF16String text;
    int32_t value = 0;
    bool disabled = false;
    bool separator = false;
};

// Items with a text, a value (by default the index) and a disabled flag;
// separators are items that cannot be chosen.
class UI_Popup : public UI_ControlView {
public:
    using UI_ControlView::UI_ControlView;
    const char* UI_GetClassName() const override { return "UI_Popup"; }

    // Answers the new item's index; a value of nullopt takes the index.
    size_t AddItem(zereviz::UTF16String text, std::optional<int32_t> value = std::nullopt, bool disabled = false);
    size_t AddSeparator();
    void DeleteItem(size_t index);
    void DeleteAllItems();
    void SetItems(const std::vector<PopupItemDescriptor>& items);
    const std::vector<PopupItemDescriptor>& GetItems() const { return mItems; }
    size_t Size() const { return mItems.size(); }
    // The index of the item with that text, -1 when none.
    int32_t FindStringExact(const zereviz::UTF16String& text) const;
    // Selects the first item with the value; false when none has it.
    bool SetValue(int32_t value);
    // The selected item's value, -1 when none is selected.
    int32_t GetValue() const;
    void SetSelectedIndex(int32_t index);
    int32_t GetSelectedIndex() const { return mSelected; }
    zereviz::UTF16String GetSelectedText() const;
    // Type 0 offers its items only; type 1 also holds a text of its own
    // (typed, or given by the caller) beside them.
    void SetPopupType(int32_t type) { mPopupType = type; }
    int32_t GetPopupType() const { return mPopupType; }
    // Sets the shown text; with `selectItem` the first item of that text
    // is selected (none when no item has it). A type-0 popup keeps only
    // what its items hold.
    void SetValueString(const zereviz::UTF16String& text, bool selectItem);
    // Type 1: the text shown; type 0: the selected item's text.
    zereviz::UTF16String GetValueString() const;
    qelui::ui::Size UI_GetRecommendedSize() override;
    // The user chose an item: ignored for separators, disabled items and
    // while the popup is disabled; notifies when the selection changed.
    bool UserSelect(size_t index);
    bool UI_DoKeyboardEvent(const KeyboardEvent& event) override;

    // Flat: the face, the chosen item's text and an arrow at the right.
    void UI_Draw(paintrig::Paintrig& draw) override;

private:
    std::vector<PopupItemDescriptor> mItems;
    int32_t mSelected = -1;
    int32_t mPopupType = 0;
    zereviz::UTF16String mValueText;
};

// Alignment codes of static texts and text edits.
inline constexpr int32_t kAlignLeft = 0;
inline constexpr int32_t kAlignCentre = 1;
inline constexpr int32_t kAlignRight = 2;

class UI_StaticText : public UI_ControlView {
public:
    // Draws a text over the rectangle in the theme colour `colorIndex`
    // (alignment 0 left, 1 centre, 2 right; truncation -1 none).
    static void Draw(paintrig::Paintrig& draw, const zereviz::UTF16String& text, const Rect& rect, int32_t alignment,
                     int32_t truncation, float fontSize, int32_t colorIndex);
    explicit UI_StaticText(std::string identifier = {}, zereviz::UTF16String text = {})
        : UI_ControlView(std::move(identifier)), mText(std::move(text))
    {
    }
    const char* UI_GetClassName() const override { return "UI_StaticText"; }
    void SetValue(zereviz::UTF16String text)
    {
        mText = std::move(text);
        UI_Invalidate();
    }
    const zereviz::UTF16String& GetValue() const { return mText; }
    void SetAlignment(int32_t alignment) { mAlignment = alignment; }
    int32_t GetAlignment() const { return mAlignment; }
    void SetMultiLine(bool multi) { mMultiLine = multi; }
    bool IsMultiLine() const { return mMultiLine; }
    void SetTruncation(int32_t mode) { mTruncation = mode; }
    int32_t GetTruncation() const { return mTruncation; }
    // The text's measured width in the node's font size.
    float GetTextWidth() const;
    // The measured width and the ascent plus descent, each rounded up.
    Size UI_GetRecommendedSize() override;
    void UI_Draw(paintrig::Paintrig& draw) override;
    // A colour of the caller's in place of the theme's text colour.
    void SetCustomTextColor(paintrig::Color color)
    {
        mCustomColor = color;
        mHasCustomColor = true;
        UI_Invalidate();
    }
    bool HasCustomTextColor() const { return mHasCustomColor; }
    // The colour the text draws in: the custom one when set, else the
    // theme's (greyed for a disabled text).
    paintrig::Color GetTextColor(bool disabled) const;

private:
    zereviz::UTF16String mText;
    int32_t mAlignment = kAlignLeft;
    bool mMultiLine = false;
    int32_t mTruncation = 0;
    paintrig::Color mCustomColor;
    bool mHasCustomColor = false;
};

class UI_StaticImage : public UI_ControlView {
public:
    using PictureSupply = std::function<paintrig::Ref<paintrig::Image>(UI_StaticImage&)>;
    using UI_ControlView::UI_ControlView;
    const char* UI_GetClassName() const override { return "UI_StaticImage"; }
    void SetImage(paintrig::Ref<paintrig::Image> image)
    {
        mImage = std::move(image);
        UI_Invalidate();
    }
    // Asked for the picture each time the image draws.
    void SetPictureSupply(PictureSupply supply) { mSupply = std::move(supply); }
    paintrig::Ref<paintrig::Image> GetImage();
    void UI_Draw(paintrig::Paintrig& draw) override;

private:
    paintrig::Ref<paintrig::Image> mImage;
    PictureSupply mSupply;
};

// Text edit option flags.
inline constexpr uint32_t kEditReadOnly = 0x1;
inline constexpr uint32_t kEditMultiLine = 0x2;
inline constexpr uint32_t kEditMasked = 0x20;

// Kind 0 when typing starts, 1 per edit, 2 on Return or when it loses the
// focus (with the normal change), 3 on Escape (the text before the typing
// comes back).
class UI_TextEdit : public UI_InteractiveControlView {
public:
    explicit UI_TextEdit(std::string identifier = {}, uint32_t options = 0)
        : UI_InteractiveControlView(std::move(identifier)), mOptions(options)
    {
        SetWantsKeyboardFocus(true);
    }
    const char* UI_GetClassName() const override { return "UI_TextEdit"; }
    uint32_t GetOptions() const { return mOptions; }
    void SetValue(zereviz::UTF16String text)
    {
        mText = std::move(text);
        mTyping = false;
        UI_Invalidate();
    }
    const zereviz::UTF16String& GetValue() const { return mText; }
    // What the view shows: the text, or one bullet per character when masked.
    zereviz::UTF16String GetDisplayText() const;
    void SetAlignment(int32_t alignment) { mAlignment = alignment; }
    int32_t GetAlignment() const { return mAlignment; }
    void SetMargins(float horizontal, float vertical) { mMargins = {horizontal, vertical}; }
    Point GetMargins() const { return mMargins; }
    void SelectAll() { mAllSelected = true; }
    bool IsAllSelected() const { return mAllSelected; }
    // Return while typing commits and then goes on to the dialog's default
    // button, as a name field's does; off by default (the edit keeps it).
    void SetReturnPressesDefault(bool on) { mReturnPressesDefault = on; }

    // The user's typing: replaces the selection or appends.
    void UserType(const zereviz::UTF16String& text);
    void UserCommit();
    void UserCancel();
    bool UI_DoKeyboardEvent(const KeyboardEvent& event) override;
    bool UI_DoMouseEvent(UI_Node* target, const MouseEvent& event) override;
    void FocusLost();
    void UI_Draw(paintrig::Paintrig& draw) override;

protected:
    // A committed text; number fields clamp and reformat it.
    virtual void Committed() {}

private:
    bool BeginTyping();
    uint32_t mOptions;
    zereviz::UTF16String mText, mBefore;
    int32_t mAlignment = kAlignLeft;
    Point mMargins;
    bool mAllSelected = false;
    bool mTyping = false;
    bool mReturnPressesDefault = false;
};

// Number-format flags.
inline constexpr uint32_t kNumberInteger = 0x1;

class UI_NumberEdit : public UI_TextEdit {
public:
    explicit UI_NumberEdit(std::string identifier = {}, uint32_t options = 0)
        : UI_TextEdit(std::move(identifier), options)
    {
    }
    const char* UI_GetClassName() const override { return "UI_NumberEdit"; }
    void SetMinMax(double minimum, double maximum);
    double GetMinimum() const { return mMin; }
    double GetMaximum() const { return mMax; }
    void SetNumberFormat(uint32_t flags)
    {
        mFormat = flags;
        SetValue(mValue);
    }
    uint32_t GetNumberFormat() const { return mFormat; }
    // Shown with that many decimals; -1 (the default) the shortest form.
    void SetDecimalPlaces(int32_t places)
    {
        mDecimalPlaces = places;
        ShowValue();
    }
    int32_t GetDecimalPlaces() const { return mDecimalPlaces; }
    // Program changes, clamped to the range.
    void SetValue(double value);
    void SetIntValue(int64_t value) { SetValue(static_cast<double>(value)); }
    double GetValue() const { return mValue; }
    int64_t GetIntValue() const;
    // The user's interactive change: 0, 1 per value, 2 and the normal change.
    void UserSetValue(const std::vector<double>& steps);

protected:
    void Committed() override;

private:
    void ShowValue();
    double mValue = 0, mMin = -1e300, mMax = 1e300;
    uint32_t mFormat = 0;
    int32_t mDecimalPlaces = -1;
};

template <class T>
class UI_SliderT : public UI_InteractiveControlView {
public:
    explicit UI_SliderT(std::string identifier = {}) : UI_InteractiveControlView(std::move(identifier)) {}
    const char* UI_GetClassName() const override { return "UI_Slider"; }

    void SetExtent(std::pair<T, T> extent)
    {
        mExtent = extent;
        mValue = Clamp(mValue);
    }
    std::pair<T, T> GetExtent() const { return mExtent; }
    void SetValue(T value)
    {
        mValue = Clamp(value);
        UI_Invalidate();
    }
    T GetValue() const { return mValue; }
    void SetPageSize(T page) { mPage = page; }
    T GetPageSize() const { return mPage; }
    void SetLineSize(T line) { mLine = line; }
    T GetLineSize() const { return mLine; }
    // 0 horizontal, 1 vertical.
    void SetDirection(int32_t direction) { mDirection = direction; }
    int32_t GetDirection() const { return mDirection; }
    // The track the thumb slides in, and the thumb at the current value;
    // a subclass may place the track and size the thumb itself.
    virtual Rect GetSlideableRect() const;
    virtual float GetMinThumbSize() const { return kThumbSize; }
    Rect GetThumbRect() const;
    // The user is dragging the thumb.
    bool IsThumbDragging() const { return mDragging; }
    T ValueAt(Point local) const;

    bool UI_DoMouseEvent(UI_Node* target, const MouseEvent& event) override;
    bool UI_DoKeyboardEvent(const KeyboardEvent& event) override;
    // The user's drag through the values given: 0, 1 per value, then 2 and
    // the normal change, or 3 when cancelled (the value before comes back).
    void UserDrag(const std::vector<T>& values, bool cancel = false);
    void UI_Draw(paintrig::Paintrig& draw) override;

    static constexpr float kThumbSize = 10;

private:
    T Clamp(T v) const { return v < mExtent.first ? mExtent.first : (v > mExtent.second ? mExtent.second : v); }
    std::pair<T, T> mExtent{T(0), T(1)};
    T mValue{};
    T mPage{T(0.1)}, mLine{T(0.01)};
    T mBefore{};
    int32_t mDirection = 0;
    bool mDragging = false;
};
using UI_Slider = UI_SliderT<double>;
extern template class UI_SliderT<double>;

// A box with a caption: the caption is its first child, a static text.
class UI_OutlineBox : public UI_ControlView {
public:
    explicit UI_OutlineBox(std::string identifier = {}, zereviz::UTF16String caption = {});
    const char* UI_GetClassName() const override { return "UI_OutlineBox"; }
    UI_StaticText* GetCaption() const;
    // A rectangle (left, top, width, height, in the box's coordinates) the
    // frame is not drawn in: where it crosses the top edge, the edge stays
    // open, so a title placed there shows no line behind it.
    void SetLocalClipRect(const Rect& rect);
    void ClearLocalClipRect();
    const std::optional<Rect>& GetLocalClipRect() const { return mClip; }
    // The frame's rectangle: its top edge runs through the middle of a
    // caption with text, else along the box's top.
    Rect GetFrameRect() const;
    void UI_Draw(paintrig::Paintrig& draw) override;
    // Strokes the box's outline in the theme's frame colour. The four
    // insets shrink the rectangle; a gap (null: none) leaves the top edge
    // open between the gap's left and right.
    static void Draw(paintrig::Paintrig& draw, const Rect& box, float cornerRadius, float insetLeft, float insetTop,
                     float insetRight, float insetBottom, const Rect* gap = nullptr);

private:
    std::optional<Rect> mClip;
};

class UI_Divider : public UI_ControlView {
public:
    using UI_ControlView::UI_ControlView;
    const char* UI_GetClassName() const override { return "UI_Divider"; }
    void UI_Draw(paintrig::Paintrig& draw) override;
    // Fills the line's rectangle in the theme's frame colour.
    static void Draw(paintrig::Paintrig& draw, const Rect& line);
};

} // namespace qelui::controls

// The property widgets' implementations: the shared label-and-control
// part every kind owns, and the ten kinds. Callers use the interfaces of
// QVTPropertyWidgets.h; the classes are here for the views that need a
// kind's window and for tests.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "tunedeck/QVTPropertyWidgets.h"
#include "tunedeck/QVTWindow.h"

namespace QVT {

// One counted reference, dropped with the holder (windows and widgets).
template <class T>
class Held {
public:
    Held() = default;
    // Takes over a reference the caller already has and does not call AddRef. A new widget starts
    // with a count of 1, so a holder built from it leaves the count at 1 and drops it to 0 at the
    // end. A borrowed pointer needs its own AddRef first.
    explicit Held(T* p) : mPtr(p) {}
    // Copying is deleted because two holders with the same pointer would release one reference
    // twice.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { reset(); }
    // Like the constructor, this adopts p without adding to its count. With no argument it only
    // empties the holder. Passing the pointer already held is correct only if the caller brings a
    // second reference, since the old one is released here.
    void reset(T* p = nullptr)
    {
        // The new pointer is stored before the old object is released. Release may run a
        // destructor that leads back to this holder, and it then finds the new value instead of an
        // object that is being destroyed.
        T* old = std::exchange(mPtr, p);
        if (old)
            old->Release();
    }
    // The pointer is lent: its count is not raised. It stays good only while this holder, or
    // someone else, keeps a reference.
    T* get() const { return mPtr; }
    T* operator->() const { return mPtr; }
    // Explicit, so a holder works in a condition but does not turn silently into a number or
    // compare with another holder as a bool.
    explicit operator bool() const { return mPtr != nullptr; }
    // For factories' out pointers; the holder must be empty.
    T** out() { return &mPtr; }

private:
    // Null means empty; the destructor and reset skip Release in that case.
    T* mPtr = nullptr;
};

// Splits "Name (unit)" or "Name [unit]" into the name (the text before the
// bracket) and the unit (up to the closing bracket, or the rest).
void SplitLabelUnit(const zereviz::UTF16String& label, zereviz::UTF16String& name, zereviz::UTF16String& unit);

// The shared part: a label window at the left, the kind's control window
// at the right, the rectangle, the label width, the state and the
// notification.
class IQVTPropertyWidgetImpl : public IQVTPropertyWidget {
public:
    // Takes a reference to the control and to the notification; `code`
    // receives the label window factory's result.
    IQVTPropertyWidgetImpl(QVTWindow* control, uint32_t id, qelui::ui::UI_Node* parent, const QVTRect* bounds,
                           const char16_t* label, const char16_t* toolTip, IQVTPropertyWidgetNotification* notification,
                           void* userData, bool showLabel, uint32_t& code);

    uint32_t QueryInterface(const QDR::IID& iid, void** out) override;
    // A plain increment without atomics, so references must be taken and dropped on one thread.
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override;

    uint32_t GetID() override { return mID; }
    // Goes straight to the control window without a null test, so the shared part needs a control
    // for its whole life.
    uint32_t Reserved() override { return mControl->ReservedD(); }
    // Hands back the pointer that was stored before. The data is neither counted nor freed here,
    // so its lifetime stays with the caller.
    void* SetUserData(void* data) override { return std::exchange(mUserData, data); }
    void* GetUserData() override { return mUserData; }
    uint32_t SetState(uint32_t state) override;
    uint32_t GetState() override { return mState; }
    uint32_t SetNotification(IQVTPropertyWidgetNotification* notification,
                             IQVTPropertyWidgetNotification** previous) override;
    uint32_t GetNotification(IQVTPropertyWidgetNotification** out) override;
    uint32_t SetLabel(const char16_t* label) override;
    // Points into the stored string, so the result is good only until the label changes or the
    // shared part goes. Copy it to keep it longer.
    const char16_t* GetLabel() override { return mLabel.c_str(); }
    uint32_t SetToolTip(const char16_t* text) override;
    const char16_t* GetToolTip() override { return mToolTip.c_str(); }
    // The height is derived from the rectangle and not stored: a top of 10 and a bottom of 34 give
    // 24.
    float GetHeight() override { return mBounds.bottom - mBounds.top; }
    uint32_t SetBounds(QVTRect* bounds) override;
    QVTRect* GetBounds(QVTRect* out) override;
    uint32_t SetParent(void* parent) override;
    void* GetParent() override { return mParent; }
    uint32_t SetShowLabel(bool show) override;
    bool GetShowLabel() override { return mShowLabel; }
    float GetLabelTextWidth() override;
    uint32_t SetLabelWidth(float width) override;
    float GetLabelWidth() override { return mLabelWidth; }

    virtual float GetControlRight();
    virtual uint32_t SetMouseCallback(MouseCallback callback, void* context);
    virtual ~IQVTPropertyWidgetImpl();

    QVTStaticTextWindow* GetLabelWindow() const { return mLabelWindow.get(); }
    QVTWindow* GetControlWindow() const { return mControl.get(); }

private:
    uint32_t mID;
    void* mUserData;
    // A new widget counts as shown until SetState says otherwise.
    uint32_t mState = kWindowStateShown;
    Held<IQVTPropertyWidgetNotification> mNotification;
    zereviz::UTF16String mLabel, mToolTip;
    QVTRect mBounds;
    // A second counted reference to the window that the kind also keeps in its own typed holder.
    // The window therefore lives until both the kind and this shared part have let go.
    Held<QVTWindow> mControl;
    // Starts at 1, so the creator owns the first reference and can put the new object straight
    // into a Held without AddRef.
    uint32_t mRefCount = 1;
    bool mShowLabel;
    Held<QVTStaticTextWindow> mLabelWindow;
    // Held as a bare pointer without a reference, so storing it does not keep the parent alive.
    void* mParent;
    // The width in use until SetLabelWidth is called.
    float mLabelWidth = 100.0f;
};

// What the kinds share: their own count, the interface IDs they answer,
// the shared operations passed to the owned shared part (each kind
// redefines some), and the change report.
template <class Interface>
class PropertyWidgetKind : public Interface {
public:
    // Answers the kind's own interface, the general widget interface and the root interface. On
    // either failure *out is left as it was, so callers must go by the result and not by the
    // pointer.
    uint32_t QueryInterface(const QDR::IID& iid, void** out) override
    {
        if (!out)
            return kResultNullArgument;
        // Classes derived from a kind are not covered by this test: an extra interface needs its
        // own override of QueryInterface.
        if (!(iid == Interface::kIID || iid == IQVTPropertyWidget::kIID || iid == IVUnknown::kIID))
            return UnsupportedResult();
        // The reference is counted before the pointer is handed out, so the caller owns it and
        // must Release it. The same Interface pointer serves the three IDs, which keeps pointer
        // comparisons between them valid.
        AddRef();
        *out = static_cast<Interface*>(this);
        return 0;
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override
    {
        // The count is copied to a local because delete this destroys mRefCount; reading the
        // member for the return value would then touch freed memory.
        const uint32_t count = --mRefCount;
        // The destructor is virtual, so deleting from this template also runs the concrete kind's
        // destructor and releases its windows. The object must therefore come from new.
        if (count == 0)
            delete this;
        return count;
    }

    // From here on the calls are passed to the shared part without a null test. A kind's
    // constructor has to fill mBase before any of them can run, unless the kind overrides the
    // call, as the enumeration widget does with mCurrent.
    uint32_t GetID() override { return mBase->GetID(); }
    uint32_t Reserved() override { return mBase->Reserved(); }
    void* SetUserData(void* data) override { return mBase->SetUserData(data); }
    void* GetUserData() override { return mBase->GetUserData(); }
    uint32_t SetState(uint32_t state) override { return mBase->SetState(state); }
    uint32_t GetState() override { return mBase->GetState(); }
    // The notification is kept in the shared part and not in the kind, so there is one place to
    // replace it and ReportChange sees the replacement at the next report.
    uint32_t SetNotification(IQVTPropertyWidgetNotification* notification,
                             IQVTPropertyWidgetNotification** previous) override
    {
        return mBase->SetNotification(notification, previous);
    }
    uint32_t GetNotification(IQVTPropertyWidgetNotification** out) override { return mBase->GetNotification(out); }
    uint32_t SetLabel(const char16_t* label) override { return mBase->SetLabel(label); }
    const char16_t* GetLabel() override { return mBase->GetLabel(); }
    uint32_t SetToolTip(const char16_t* text) override { return mBase->SetToolTip(text); }
    const char16_t* GetToolTip() override { return mBase->GetToolTip(); }
    float GetHeight() override { return mBase->GetHeight(); }
    uint32_t SetBounds(QVTRect* bounds) override { return mBase->SetBounds(bounds); }
    QVTRect* GetBounds(QVTRect* out) override { return mBase->GetBounds(out); }
    uint32_t SetParent(void* parent) override { return mBase->SetParent(parent); }
    void* GetParent() override { return mBase->GetParent(); }
    uint32_t SetShowLabel(bool show) override { return mBase->SetShowLabel(show); }
    bool GetShowLabel() override { return mBase->GetShowLabel(); }
    float GetLabelTextWidth() override { return mBase->GetLabelTextWidth(); }
    uint32_t SetLabelWidth(float width) override { return mBase->SetLabelWidth(width); }
    float GetLabelWidth() override { return mBase->GetLabelWidth(); }

    // A borrowed pointer. A reference on the shared part does not keep the kind alive, since the
    // two have separate counts.
    IQVTPropertyWidgetImpl* GetBaseImpl() const { return mBase.get(); }

protected:
    PropertyWidgetKind() = default;
    ~PropertyWidgetKind() override = default;
    // The result for an unknown interface ID is a virtual hook, so a kind can answer another code
    // without repeating QueryInterface; the check-box widget does so.
    virtual uint32_t UnsupportedResult() const { return kResultNotSupported; }

    // Tells the notification, when there is one, that the user changed
    // this widget.
    void ReportChange()
    {
        // Asks through the virtual GetNotification and not mBase directly, so a kind that keeps
        // its notification elsewhere still reports to the right receiver.
        IQVTPropertyWidgetNotification* n = nullptr;
        if (this->GetNotification(&n) == 0 && n) {
            // Passes the kind itself, so the receiver gets the object its caller created and not
            // the inner shared part. The reference in n keeps the receiver alive during the call,
            // even if it replaces the widget's notification meanwhile.
            n->OnWidgetChanged(this);
            // Balances the reference that came from GetNotification. Without it each report would
            // leave one count behind and the receiver would never be freed.
            n->Release();
        }
    }

    // Declared last by the kinds' members' order: released first.
    Held<IQVTPropertyWidgetImpl> mBase;

private:
    // Counts references to the kind only. The first belongs to the creator.
    uint32_t mRefCount = 1;
};

class IQVTBoolPropertyWidgetImpl : public PropertyWidgetKind<IQVTBoolPropertyWidget> {
public:
    IQVTBoolPropertyWidgetImpl(uint32_t id, qelui::ui::UI_Node* parent, QVTRect* bounds, const char16_t* label,
                               const char16_t* toolTip, IQVTPropertyWidgetNotification* notification, void* userData,
                               bool fixedHeight, uint32_t& code);
    uint32_t SetBounds(QVTRect* bounds) override;
    // Zero means that this widget adds nothing when a caller takes the largest label width over
    // several widgets: widths of 80, 0 and 65 still give 80.
    float GetLabelTextWidth() override { return 0.0f; }
    // A nonzero byte counts as on, so 2 is stored as true and GetValue does not give the 2 back.
    uint32_t SetValue(uint8_t value) override { return mCheckBox->SetValue(value != 0); }
    bool GetValue() override { return mCheckBox->GetValue(); }
    uint32_t SetText(const char16_t* text) override { return mCheckBox->SetText(text); }
    const char16_t* GetText() override { return mCheckBox->GetText(); }
    ~IQVTBoolPropertyWidgetImpl() override;

    QVTCheckBoxWindow* GetCheckBox() const { return mCheckBox.get(); }

protected:
    // An ID this widget does not answer gives 1.
    uint32_t UnsupportedResult() const override { return 1; }

private:
    // A static member has no this, so the widget it serves has to travel in context. That pointer
    // carries no reference, so the window must not call back after the widget is gone.
    static void OnChanged(QVTWindow*, void* context);
    Held<QVTCheckBoxWindow> mCheckBox;
    bool mFixedHeight;
};

class IQVTCmdButtonPropertyWidgetImpl : public PropertyWidgetKind<IQVTCmdButtonPropertyWidget> {
public:
    IQVTCmdButtonPropertyWidgetImpl(uint32_t id, qelui::ui::UI_Node* parent, QVTRect* bounds, const char16_t* toolTip,
                                    IQVTPropertyWidgetNotification* notification, void* userData, bool autoHeight,
                                    uint32_t& code);
    uint32_t SetState(uint32_t state) override;
    uint32_t SetBounds(QVTRect* bounds) override;
    QVTRect* GetBounds(QVTRect* out) override;
    // Uses this widget's own rectangle in place of the shared part's. SetBounds must keep mBounds
    // up to date, or the height and the layout built on it go stale.
    float GetHeight() override { return mBounds.bottom - mBounds.top; }
    uint32_t SetParent(void* parent) override;
    // The widget has two texts: this one goes to the description window, while SetButtonText
    // changes the caption on the button.
    uint32_t SetText(const char16_t* text) override { return mDescription->SetText(text); }
    const char16_t* GetText() override { return mDescription->GetText(); }
    uint32_t SetButtonText(const char16_t* text) override { return mButton->SetText(text); }
    const char16_t* GetButtonText() override { return mButton->GetText(); }
    CommandCallback SetCommandCallback(CommandCallback callback, void* context) override;
    ~IQVTCmdButtonPropertyWidgetImpl() override;
    virtual CommandCallback GetCommandCallback() { return mCommand; }

    QVTButtonWindow* GetButton() const { return mButton.get(); }
    QVTStaticTextWindow* GetDescription() const { return mDescription.get(); }

private:
    static void OnClick(QVTWindow*, void* context);
    Held<QVTButtonWindow> mButton;
    Held<QVTStaticTextWindow> mDescription;
    // Null until SetCommandCallback is called, and GetCommandCallback then answers null, so test
    // it before calling it.
    CommandCallback mCommand = nullptr;
    // Handed to the command as it stands and not counted; whoever registers the callback keeps the
    // context valid while it is set.
    void* mCommandContext = nullptr;
    QVTRect mBounds;
    bool mAutoHeight;
};

class IQVTStringPropertyWidgetImpl : public PropertyWidgetKind<IQVTStringPropertyWidget> {
public:
    IQVTStringPropertyWidgetImpl(uint32_t id, qelui::ui::UI_Node* parent, QVTRect* bounds, const char16_t* label,
                                 const char16_t* toolTip, IQVTPropertyWidgetNotification* notification, void* userData,
                                 bool secondaryOption, bool primaryOption, bool fixedHeight, uint32_t& code);
    uint32_t SetBounds(QVTRect* bounds) override;
    // The edit window holds the only copy of the text, so what the user types and what a caller
    // sets are read back through the same GetText.
    uint32_t SetText(const char16_t* text) override { return mEdit->SetText(text); }
    const char16_t* GetText() override { return mEdit->GetText(); }
    bool HasPrimaryOption() override { return mEdit->HasPrimaryOption(); }
    bool GetUserFlag() override { return mEdit->GetUserFlag(); }
    ~IQVTStringPropertyWidgetImpl() override;

    QVTEditWindow* GetEdit() const { return mEdit.get(); }

private:
    static void OnChanged(QVTWindow*, void* context);
    Held<QVTEditWindow> mEdit;
    bool mFixedHeight;
};

class IQVTFileFolderPropertyWidgetImpl : public PropertyWidgetKind<IQVTFileFolderPropertyWidget> {
public:
    IQVTFileFolderPropertyWidgetImpl(uint32_t id, qelui::ui::UI_Node* parent, QVTRect* bounds, const char16_t* label,
                                     const char16_t* toolTip, IQVTPropertyWidgetNotification* notification,
                                     void* userData, bool folderMode, bool fixedHeight, uint32_t& code);
    uint32_t SetState(uint32_t state) override;
    uint32_t SetBounds(QVTRect* bounds) override;
    QVTRect* GetBounds(QVTRect* out) override;
    float GetHeight() override { return mBounds.bottom - mBounds.top; }
    uint32_t SetParent(void* parent) override;
    // The path lives only in the edit field. No check or normalising happens at this level, so a
    // typed path comes back from GetPath as the field holds it.
    uint32_t SetPath(const char16_t* path) override { return mPath->SetText(path); }
    const char16_t* GetPath() override { return mPath->GetText(); }
    uint32_t SetButtonText(const char16_t* text) override { return mButton->SetText(text); }
    const char16_t* GetButtonText() override { return mButton->GetText(); }
    // Both mode questions read one flag, so exactly one of them is true.
    bool IsFileMode() override { return !mFolderMode; }
    bool IsFolderMode() override { return mFolderMode; }
    ~IQVTFileFolderPropertyWidgetImpl() override;

    QVTEditWindow* GetPathField() const { return mPath.get(); }
    QVTButtonWindow* GetButton() const { return mButton.get(); }

private:
    static void OnChanged(QVTWindow*, void* context);
    static void OnBrowse(QVTWindow*, void* context);
    Held<QVTEditWindow> mPath;
    Held<QVTButtonWindow> mButton;
    bool mFolderMode;
    QVTRect mBounds;
    bool mFixedHeight;
};

// The number field, the optional slider and their layout, shared by the
// whole-number and the fractional widget.
template <class Interface>
class NumberPropertyWidget : public PropertyWidgetKind<Interface> {
public:
    uint32_t SetState(uint32_t state) override;
    uint32_t SetBounds(QVTRect* bounds) override;
    float GetHeight() override { return mBounds.bottom - mBounds.top; }

    // The number field's label after the number.
    virtual uint32_t SetUnits(const char16_t* units) { return mField->SetLabel(units); }
    // Answers from the flag and not from mSlider. GetSlider gives null while that holder is empty,
    // so test its result before use.
    virtual bool HasSlider() { return mWithSlider; }

    QVTFloatEditWindow* GetField() const { return mField.get(); }
    QVTSliderWindow* GetSlider() const { return mSlider.get(); }

protected:
    NumberPropertyWidget(uint32_t id, qelui::ui::UI_Node* parent, QVTRect* bounds, const char16_t* label,
                         const char16_t* toolTip, IQVTPropertyWidgetNotification* notification, void* userData,
                         bool fixedHeight, bool withSlider, bool whole, uint32_t& code);
    ~NumberPropertyWidget() override;
    // The caller picks the setters as member pointers, so one routine can serve the minimum, the
    // maximum and the value on both field and slider. Both take a double, which holds any int32_t
    // exactly, so the whole-number widget loses nothing on the way in.
    uint32_t SetNumber(double value, uint32_t (QVTFloatEditWindow::*field)(double),
                       uint32_t (QVTSliderWindow::*slider)(double));

private:
    // Field and slider have separate callbacks, and each also tells a change in progress from a
    // finished one. Keep the four apart, because a change from one window has to be shown in the
    // other.
    static void OnFieldChanged(QVTWindow*, void* context);
    static void OnFieldChanging(QVTWindow*, void* context);
    static void OnSliderChanged(QVTWindow*, void* context);
    static void OnSliderChanging(QVTWindow*, void* context);

protected:
    Held<QVTFloatEditWindow> mField;
    Held<QVTSliderWindow> mSlider;
    // These have no initializers, so the constructor must set them before anything reads them.
    bool mFixedHeight, mWithSlider;
    float mFixedHeightValue;
    QVTRect mBounds;
};

// Both number widgets answer this, whatever their interface.
class NumberWidgetFace {
public:
    // Lets code that holds either number widget reach these two calls without knowing whether its
    // values are int32_t or double.
    virtual uint32_t SetUnits(const char16_t* units) = 0;
    virtual bool HasSlider() = 0;

protected:
    // Protected and not virtual: a widget cannot be deleted through this face. The face has no
    // AddRef either, so its user must hold a reference on the widget itself.
    ~NumberWidgetFace() = default;
};

class IQVTIntegerPropertyWidgetImpl : public NumberPropertyWidget<IQVTIntegerPropertyWidget>, public NumberWidgetFace {
public:
    IQVTIntegerPropertyWidgetImpl(uint32_t id, qelui::ui::UI_Node* parent, QVTRect* bounds, const char16_t* label,
                                  const char16_t* toolTip, IQVTPropertyWidgetNotification* notification, void* userData,
                                  bool fixedHeight, bool withSlider, uint32_t& code);
    uint32_t SetMinValue(int32_t v) override;
    int32_t GetMinValue() override;
    uint32_t SetMaxValue(int32_t v) override;
    int32_t GetMaxValue() override;
    uint32_t SetValue(int32_t v) override;
    int32_t GetValue() override;
    // PropertyWidgetKind does not forward this call, so the widget passes it to the shared part
    // itself.
    float GetControlRight() override { return mBase->GetControlRight(); }
    ~IQVTIntegerPropertyWidgetImpl() override;
    // One override serves both bases. Without it the class would stay abstract, because a function
    // inherited from one base does not implement the pure one in the other. The qualified name is
    // essential: an unqualified call would dispatch back here and never end.
    uint32_t SetUnits(const char16_t* units) override { return NumberPropertyWidget::SetUnits(units); }
    bool HasSlider() override { return NumberPropertyWidget::HasSlider(); }
};

class IQVTFloatingPropertyWidgetImpl : public NumberPropertyWidget<IQVTFloatingPropertyWidget>,
                                       public NumberWidgetFace {
public:
    IQVTFloatingPropertyWidgetImpl(uint32_t id, qelui::ui::UI_Node* parent, QVTRect* bounds, const char16_t* label,
                                   const char16_t* toolTip, IQVTPropertyWidgetNotification* notification,
                                   void* userData, bool fixedHeight, bool withSlider, uint32_t& code);
    uint32_t SetMinValue(double v) override;
    // The getters ask the number field and not the slider, so the field is the authority on limits
    // and value whether or not there is a slider.
    double GetMinValue() override { return mField->GetMinValue(); }
    uint32_t SetMaxValue(double v) override;
    double GetMaxValue() override { return mField->GetMaxValue(); }
    uint32_t SetValue(double v) override;
    double GetValue() override { return mField->GetValue(); }
    // Decimal places and increment reach the field only; these calls do not tell the slider about
    // them.
    uint32_t SetDecimalPlaces(int32_t places) override { return mField->SetDecimalPlaces(places); }
    int32_t GetDecimalPlaces() override { return mField->GetDecimalPlaces(); }
    uint32_t SetIncrement(double increment) override { return mField->SetIncrement(increment); }
    double GetIncrement() override { return mField->GetIncrement(); }
    ~IQVTFloatingPropertyWidgetImpl() override;
    uint32_t SetUnits(const char16_t* units) override { return NumberPropertyWidget::SetUnits(units); }
    bool HasSlider() override { return NumberPropertyWidget::HasSlider(); }
};

class IQVTEnumPropertyWidgetImpl : public PropertyWidgetKind<IQVTEnumPropertyWidget> {
public:
    // Names the three ways to show the same items. GetPresentation takes one of these to pick the
    // matching shared part.
    enum Mode : uint32_t { kModeText = 0, kModeRadio = 1, kModeList = 2 };

    IQVTEnumPropertyWidgetImpl(uint32_t id, qelui::ui::UI_Node* parent, QVTRect* bounds, const char16_t* label,
                               const char16_t* toolTip, uint8_t ownerFlag, IQVTPropertyWidgetNotification* notification,
                               void* userData, bool fixedHeight, bool radioForTwo, uint32_t& code);

    // This kind has a shared part for each of three presentations, so it reads from mCurrent where
    // other kinds read from mBase. A call added to PropertyWidgetKind needs an override here too,
    // or it would go to mBase.
    uint32_t GetID() override { return mCurrent->GetID(); }
    uint32_t Reserved() override { return mCurrent->Reserved(); }
    void* SetUserData(void* data) override;
    void* GetUserData() override { return mCurrent->GetUserData(); }
    // The state reaches the current presentation only, and GetState reads it back from there. The
    // other two are not touched by this call.
    uint32_t SetState(uint32_t state) override { return mCurrent->SetState(state); }
    uint32_t GetState() override { return mCurrent->GetState(); }
    uint32_t SetNotification(IQVTPropertyWidgetNotification* notification,
                             IQVTPropertyWidgetNotification** previous) override;
    uint32_t GetNotification(IQVTPropertyWidgetNotification** out) override { return mCurrent->GetNotification(out); }
    uint32_t SetLabel(const char16_t* label) override;
    const char16_t* GetLabel() override { return mCurrent->GetLabel(); }
    uint32_t SetToolTip(const char16_t* text) override;
    const char16_t* GetToolTip() override { return mCurrent->GetToolTip(); }
    float GetHeight() override { return mCurrent->GetHeight(); }
    uint32_t SetBounds(QVTRect* bounds) override;
    QVTRect* GetBounds(QVTRect* out) override { return mCurrent->GetBounds(out); }
    uint32_t SetParent(void* parent) override;
    void* GetParent() override { return mCurrent->GetParent(); }
    uint32_t SetShowLabel(bool show) override;
    bool GetShowLabel() override { return mCurrent->GetShowLabel(); }
    float GetLabelTextWidth() override { return mCurrent->GetLabelTextWidth(); }
    uint32_t SetLabelWidth(float width) override;
    float GetLabelWidth() override { return mCurrent->GetLabelWidth(); }

    uint32_t AddItem(const PropertyEnumItem* item, uint8_t select) override;
    uint64_t GetItemCount() override { return mItems.size(); }
    PropertyEnumItem* GetItem(uint32_t index) override;
    uint32_t RemoveAllItems() override;
    uint32_t SetSelectedIndex(uint32_t index) override;
    uint32_t SelectItemByValue(uint32_t value) override;
    // With nothing selected this passes 0xFFFFFFFF on, so GetItem has to cope with an index past
    // the end. With three items only 0, 1 and 2 name an item.
    PropertyEnumItem* GetSelectedItem() override { return GetItem(mSelected); }
    uint8_t GetOwnerFlag() override { return mOwnerFlag; }
    ~IQVTEnumPropertyWidgetImpl() override;

    Mode GetMode() const { return mMode; }
    IQVTPropertyWidgetImpl* GetPresentation(Mode mode) const;
    QVTStaticTextWindow* GetText() const { return mText.get(); }
    QVTPopUpWindow* GetList() const { return mList.get(); }
    QVTRadioButtonGroupWindow* GetRadio() const { return mRadio.get(); }

private:
    // Setters that must affect hidden presentations as well can go through this, so a later change
    // of mode does not bring up an old label or width.
    template <class F>
    void ForEachPresentation(F f);
    void SwitchTo(Mode mode);
    static void OnListChosen(QVTWindow*, void* context);
    static void OnRadioChosen(QVTWindow*, void* context);

    Held<QVTStaticTextWindow> mText;
    Held<QVTPopUpWindow> mList;
    Held<QVTRadioButtonGroupWindow> mRadio;
    // Items are allocated one by one, so growing the vector moves only the owning pointers and an
    // item's address stays the same until that item is removed.
    std::vector<std::unique_ptr<PropertyEnumItem>> mItems;
    Held<IQVTPropertyWidgetImpl> mTextImpl, mListImpl, mRadioImpl;
    // Refers to one of the three parts above but releases a reference of its own at the end.
    // Changing it therefore needs an AddRef on the new part, or that part would be released once
    // too often.
    Held<IQVTPropertyWidgetImpl> mCurrent;
    Mode mMode = kModeText;
    uint8_t mOwnerFlag;
    // 0xFFFFFFFF stands for no selection, so it can never be used as a real index.
    uint32_t mSelected = 0xFFFFFFFF;
    bool mFixedHeight, mRadioForTwo;
};

// The adapter through which an optional widget's inner widget reports: the
// owner hears the optional widget, whatever widget reported.
class QVTOptionalPropertyNotification : public IQVTPropertyWidgetNotification {
public:
    // The two arguments are kept differently: the owner is counted, the sender is not.
    QVTOptionalPropertyNotification(IQVTPropertyWidgetNotification* owner, IQVTPropertyWidget* sender);
    uint32_t QueryInterface(const QDR::IID& iid, void** out) override;
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override;
    uint32_t OnWidgetChanged(IQVTPropertyWidget* widget) override;
    // The optional widget is going: later reports reach nobody.
    void DropSender() { mSender = nullptr; }

private:
    // Private, so the adapter cannot live on the stack or be deleted from outside; its life ends
    // through Release, which is also what Held calls.
    ~QVTOptionalPropertyNotification() override;
    Held<IQVTPropertyWidgetNotification> mOwner;
    // Left uncounted because the optional widget holds this adapter. A counted pointer back would
    // close a cycle in which neither count reaches zero. The price is that DropSender must be
    // called before the widget goes, since the inner widget may keep the adapter longer.
    IQVTPropertyWidget* mSender;
    uint32_t mRefCount = 1;
};

class IQVTOptionalPropertyWidgetImpl : public PropertyWidgetKind<IQVTOptionalPropertyWidget> {
public:
    IQVTOptionalPropertyWidgetImpl(qelui::ui::UI_Node* parent, QVTRect* bounds, IQVTPropertyWidget* inner,
                                   bool checkBoxStyle, bool fixedHeight, uint32_t& code);
    void* SetUserData(void* data) override;
    uint32_t SetState(uint32_t state) override;
    // Answered from this widget's own copy, so it need not match the state of the inner widget,
    // which also depends on the option.
    uint32_t GetState() override { return mState; }
    uint32_t SetNotification(IQVTPropertyWidgetNotification* notification,
                             IQVTPropertyWidgetNotification** previous) override;
    uint32_t SetToolTip(const char16_t* text) override;
    float GetHeight() override { return mBounds.bottom - mBounds.top; }
    uint32_t SetBounds(QVTRect* bounds) override;
    QVTRect* GetBounds(QVTRect* out) override;
    uint32_t SetParent(void* parent) override;
    uint32_t SetLabelWidth(float width) override;

    bool IsCheckBoxStyle() override { return mCheckBoxStyle; }
    // In the radio group, button 0 means off and button 1 means on. The four text calls rely on
    // that order, and code that reads the chosen button must use the same numbers.
    uint32_t SetOffText(const char16_t* text) override { return SetRadioText(0, text); }
    const char16_t* GetOffText() override { return GetRadioText(0); }
    uint32_t SetOnText(const char16_t* text) override { return SetRadioText(1, text); }
    const char16_t* GetOnText() override { return GetRadioText(1); }
    uint32_t SetOptionSet(bool on) override;
    bool IsOptionSet() override { return mOptionSet; }
    // Passes the inner widget out through a pointer, so callers can work with the kind that was
    // wrapped. Changes reported by it arrive under the optional widget's identity.
    uint32_t GetInnerWidget(IQVTPropertyWidget** out) override;
    ~IQVTOptionalPropertyWidgetImpl() override;

    QVTCheckBoxWindow* GetCheckBox() const { return mCheckBox.get(); }
    QVTRadioButtonGroupWindow* GetRadio() const { return mRadio.get(); }
    QVTStaticTextWindow* GetNameWindow() const { return mName.get(); }

private:
    uint32_t SetRadioText(uint32_t index, const char16_t* text);
    const char16_t* GetRadioText(uint32_t index);
    // Kept as one step because the inner widget's state depends on two things, mState and
    // mOptionSet; a change to either calls for working it out again.
    void ApplyInnerState();
    static void OnCheckChanged(QVTWindow*, void* context);
    static void OnRadioChosen(QVTWindow*, void* context);

    // Released in the reverse order: shared part, inner widget, check box,
    // name window, radio group, adapter.
    Held<QVTOptionalPropertyNotification> mAdapter;
    Held<QVTRadioButtonGroupWindow> mRadio;
    Held<QVTStaticTextWindow> mName;
    Held<QVTCheckBoxWindow> mCheckBox;
    Held<IQVTPropertyWidget> mInner;
    uint32_t mState = kWindowStateShown;
    bool mCheckBoxStyle, mFixedHeight;
    QVTRect mBounds;
    // The option starts unset until SetOptionSet or the user turns it on.
    bool mOptionSet = false;
};

// The pop-up list of entries with a custom one, shared by the ratio and
// the custom-value widgets. `Entry` holds the widget's copy of an `Item`.
template <class Interface, class Item, class Entry>
class CustomListPropertyWidget : public PropertyWidgetKind<Interface> {
public:
    // Answers null and not the previous pointer, unlike the shared part's version. Call
    // GetUserData first if the old value is needed.
    void* SetUserData(void* data) override
    {
        // The base class depends on a template parameter, so the compiler finds mBase only through
        // this.
        this->mBase->SetUserData(data);
        return nullptr;
    }
    uint32_t SetState(uint32_t state) override;
    QVTRect* GetBounds(QVTRect* out) override;
    float GetHeight() override { return mBounds.bottom - mBounds.top; }

    uint32_t AddItem(const Item* item, uint8_t select) override;
    uint32_t GetItemCount() override { return static_cast<uint32_t>(mEntries.size()); }
    Item* GetItem(uint32_t index) override;
    uint32_t RemoveAllItems() override;
    uint32_t SetSelectedIndex(uint32_t index) override;
    uint32_t SelectItemByValue(uint32_t value) override;
    uint32_t SetCustomItemValue(uint32_t value) override;
    // Gives 0xFFFFFFFF until SetCustomItemValue has named the value that marks the custom entry.
    uint32_t GetCustomItemValue() override { return mCustomValue; }
    Item* GetSelectedItem() override { return GetItem(mSelected); }

    QVTPopUpWindow* GetList() const { return mList.get(); }

protected:
    // Builds no windows: mList and mBase are empty until the kind's constructor fills them, for
    // which MakeList takes the usual creation arguments. The work cannot be done here, because
    // virtual calls from this constructor would not reach the kind's overrides.
    CustomListPropertyWidget() = default;
    ~CustomListPropertyWidget() override = default;
    // Shows the custom editor for the selected entry.
    virtual void Refresh() = 0;
    // Empty by default, for entries that are complete once the item is copied, such as the
    // ratio's. A kind whose entries own more overrides it together with DropData.
    virtual void CopyData(Entry&, const Item&) {}
    // Once the kind's destructor has finished, a call from this class gets this empty version.
    // Entries that need the kind's own clean-up must therefore be dropped in the kind's
    // destructor.
    virtual void DropData(Entry&) {}
    Entry* FirstCustom();
    Entry* Selected();
    void MakeList(uint32_t id, qelui::ui::UI_Node* parent, const QVTRect* bounds, const char16_t* label,
                  const char16_t* toolTip, IQVTPropertyWidgetNotification* notification, void* userData,
                  uint32_t& code);
    static void OnListChosen(QVTWindow*, void* context);

    Held<QVTPopUpWindow> mList;
    // Owned singly, so an entry's address does not change when others are added.
    std::vector<std::unique_ptr<Entry>> mEntries;
    uint32_t mSelected = 0xFFFFFFFF;
    // Compared with item values, not with positions in the list; mSelected is the one that holds a
    // position.
    uint32_t mCustomValue = 0xFFFFFFFF;
    bool mFixedHeight = false;
    QVTRect mBounds;
};

// Wraps the item so that both entry types name their copy item, which lets the shared template
// handle them alike.
struct RatioEntry {
    PropertyRatioItem item;
};

class IQVTRatioPropertyWidgetImpl
    : public CustomListPropertyWidget<IQVTRatioPropertyWidget, PropertyRatioItem, RatioEntry> {
public:
    IQVTRatioPropertyWidgetImpl(uint32_t id, qelui::ui::UI_Node* parent, QVTRect* bounds, const char16_t* label,
                                const char16_t* toolTip, IQVTPropertyWidgetNotification* notification, void* userData,
                                bool fixedHeight, uint32_t& code);
    uint32_t SetBounds(QVTRect* bounds) override;
    uint32_t SetCustomRatio(uint32_t numerator, uint32_t denominator) override;
    ~IQVTRatioPropertyWidgetImpl() override;
    virtual uint32_t GetCustomRatio(uint32_t* numerator, uint32_t* denominator);
    virtual uint32_t StoreCustomRatio(uint32_t numerator, uint32_t denominator);

    QVTFloatEditWindow* GetNumeratorField() const { return mNumerator.get(); }
    QVTFloatEditWindow* GetDenominatorField() const { return mDenominator.get(); }
    QVTStaticTextWindow* GetSeparator() const { return mSeparator.get(); }

private:
    void Refresh() override;
    // The sender is named here because one function serves both fields, and it is what tells the
    // numerator from the denominator.
    static void OnFieldChanged(QVTWindow* sender, void* context);
    Held<QVTFloatEditWindow> mNumerator, mDenominator;
    Held<QVTStaticTextWindow> mSeparator;
};

struct ExEnumEntry {
    PropertyExEnumItem item;
    // Storage for the value's data, owned by the entry so that the caller's buffer may go away.
    // Assigning or resizing can move the bytes, so a pointer into them must be set again
    // afterwards.
    std::vector<uint8_t> bytes;
};

class IQVTExEnumPropertyWidgetImpl
    : public CustomListPropertyWidget<IQVTExEnumPropertyWidget, PropertyExEnumItem, ExEnumEntry> {
public:
    IQVTExEnumPropertyWidgetImpl(uint32_t id, qelui::ui::UI_Node* parent, QVTRect* bounds, const char16_t* label,
                                 const char16_t* toolTip, uint32_t valueKind,
                                 IQVTPropertyWidgetNotification* notification, void* userData, bool fixedHeight,
                                 uint32_t& code);
    uint32_t SetBounds(QVTRect* bounds) override;
    // The value comes as raw bytes with their size. DataSizeOf gives the size a kind stores, so a
    // kind of 8 bytes does not match a buffer of 4.
    uint32_t SetCustomValue(const void* data, uint32_t size) override;
    ~IQVTExEnumPropertyWidgetImpl() override;
    virtual uint32_t GetCustomValue(void* data, uint32_t* size);
    virtual uint32_t StoreCustomValue(const void* data, uint32_t size);

    QVTFloatEditWindow* GetValueField() const { return mField.get(); }
    // The data size a value kind stores (4 or 8), 0 for other kinds.
    static uint32_t DataSizeOf(uint32_t valueKind);

private:
    void Refresh() override;
    // Replaces the empty hook because these entries carry bytes beside the item.
    void CopyData(ExEnumEntry& entry, const PropertyExEnumItem& item) override;
    void DropData(ExEnumEntry& entry) override;
    // Static: it works on the given entry alone and cannot consult the widget's value kind, so the
    // caller has to pass a size that fits.
    static void SetEntryData(ExEnumEntry& entry, const void* data, uint32_t size);
    // Not static, unlike SetEntryData, because what the bytes mean depends on mValueKind. The
    // result is a double since that is what the number field takes.
    double DataToField(const ExEnumEntry& entry) const;
    static void OnFieldChanged(QVTWindow* sender, void* context);
    Held<QVTFloatEditWindow> mField;
    // Has no initializer, so the constructor must store it before an entry's data is read or
    // shown.
    uint32_t mValueKind;
};

} // namespace QVT

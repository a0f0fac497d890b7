// The wrapper kinds: each class is its kind interface and its toolkit
// control in one object, owning one QVT::QVTWindowImpl over its own node.
// Views that embed a control construct these directly; everyone else goes
// through the factories of QVTWindow.h.
#pragma once

#include <memory>
#include <vector>

#include "qelcore/RefCountedObject.h"
#include "qelui/controls/Controls.h"
#include "qelui/controls/HotText.h"
#include "tunedeck/QVTWindow.h"

namespace QVT {

namespace detail {
// Throws std::bad_alloc once after testing::FailNextWindowConstruction.
void CheckConstructionFault();
} // namespace detail

// What every kind shares: the owned base implementation, its own count, the
// pressed flag, and the shared operations passed on. `Control` is the
// toolkit control the kind is.
template <class Interface, class Control>
class QVTWindowKind : public Interface, public Control {
public:
    // These overrides pass straight to mWindow and add nothing, so they need a fully constructed
    // wrapper. A kind that declares SetBounds or SetState again replaces the forwarding for that
    // call only. GetBounds and GetState still answer from mWindow, so such an override has to keep
    // mWindow up to date as well.
    qelui::ui::UI_Node* GetOSWindow() override { return mWindow->GetOSWindow(); }
    uint32_t SetParent(void* parent) override { return mWindow->SetParent(parent); }
    void* GetParent() override { return mWindow->GetParent(); }
    uint32_t ReservedA(uintptr_t value) override { return mWindow->ReservedA(value); }
    void* ReservedB() override { return mWindow->ReservedB(); }
    uint32_t ReservedC(uintptr_t a, uintptr_t b) override { return mWindow->ReservedC(a, b); }
    uint32_t SetBounds(const QVTRect* bounds) override { return mWindow->SetBounds(bounds); }
    QVTRect GetBounds() override { return mWindow->GetBounds(); }
    uint32_t GetID() override { return mWindow->GetID(); }
    uint32_t ReservedD() override { return mWindow->ReservedD(); }
    uint32_t SetState(uint32_t state) override { return mWindow->SetState(state); }
    uint32_t GetState() override { return mWindow->GetState(); }
    // Counts interface references only, apart from the node reference the parent holds. The
    // counter is a plain integer, so calls from several threads would need a lock around them. A
    // new wrapper starts at 1: AddRef gives 2, then two Release calls give 1 and 0.
    uint32_t AddRef() override { return ++mRefCount; }
    // At 0 the node leaves its parent; the parent's reference was the last
    // one, so the wrapper goes with it.
    uint32_t Release() override
    {
        // The new count is kept in a local because removing the node below may destroy this
        // object, after which mRefCount can no longer be read.
        const uint32_t count = --mRefCount;
        // A wrapper without a parent is not removed from anything here; its life then rests on
        // whatever node references remain.
        if (count == 0)
            if (qelui::ui::UI_Node* parent = Control::UI_GetParentNode())
                parent->ChildRemove(this);
        return count;
    }
    uint32_t SetMouseCallback(MouseCallback callback, void* context) override
    {
        // Only stored through mWindow here; HandleMouse later triggers it with CallMouseCallback.
        return mWindow->SetMouseCallback(callback, context);
    }
    uint32_t SetToolTip(const char16_t* text) override { return mWindow->SetToolTip(text); }
    const char16_t* GetToolTip() override { return mWindow->GetToolTip(); }

    // The pointer is lent without adding a reference. The destructor gives up the wrapper's hold
    // on it, so a caller must not keep it longer than the wrapper.
    QVTWindowImpl* GetWindowImpl() const { return mWindow; }
    bool IsPressed() const { return mPressed; }

protected:
    // The identifier goes to the base implementation and the remaining arguments go to the toolkit
    // control's constructor. The node is not yet in a parent afterwards; that takes a separate
    // call to Attach.
    template <class... Args>
    explicit QVTWindowKind(uint32_t id, Args&&... controlArgs) : Control(std::forward<Args>(controlArgs)...)
    {
        // Checked before the allocation, so a throw here leaves no QVTWindowImpl behind. The
        // destructor of a half-built object does not run, so nothing would release one made
        // earlier.
        detail::CheckConstructionFault();
        mWindow = new QVTWindowImpl(this, id);
    }
    // mWindow needs no null check: the constructor either sets it or throws, and after a throw
    // this destructor is not run.
    ~QVTWindowKind() { mWindow->Release(); }

    // Hands the parent a node reference, which keeps the wrapper alive in the tree and is what
    // Release drops at count 0. The parent must not be null.
    void Attach(qelui::ui::UI_Node* parent) { parent->ChildPushBack(qelui::ui::UI_NodeRef(this)); }

    // False before Attach and again once Release has taken the node out; the event handlers use it
    // to ignore a wrapper that is no longer in the tree.
    bool Attached() const { return Control::UI_GetParentNode() != nullptr; }

    // The shared mouse rule: detached, handled; else the toolkit's answer
    // (`passOn` false skips the toolkit and answers not handled), a press
    // reported once until its release, every release reported.
    bool HandleMouse(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event, bool passOn = true)
    {
        // Answering handled ends the event here: neither the toolkit control nor the owner's
        // callback sees it.
        if (!Attached())
            return true;
        // The toolkit handler or the owner's callback may release the wrapper while this method
        // runs. The extra reference keeps mPressed and mWindow valid until the return.
        const auto keep = qelui::ui::KeepAlive(this);
        // The toolkit control sees the event before the owner's callback does. With passOn false
        // the callback still runs; only the toolkit's part is left out.
        const bool handled = passOn ? Control::UI_DoMouseEvent(target, event) : false;
        if (event.IsAction(qelui::ui::MouseAction::Press)) {
            // A second press without a release between is swallowed. Press, press, release gives
            // one kMousePressed and one kMouseReleased.
            if (!mPressed) {
                // Set before the callback, so that IsPressed already answers true inside it and a
                // nested press is not reported again.
                mPressed = true;
                mWindow->CallMouseCallback(kMousePressed, this);
            }
        } else if (event.IsAction(qelui::ui::MouseAction::Release)) {
            // Cleared without looking at the old value: a release whose press went elsewhere is
            // still reported. It comes before the callback so that IsPressed answers false inside
            // it.
            mPressed = false;
            mWindow->CallMouseCallback(kMouseReleased, this);
        }
        // The owner's callback has no say in this answer; it is the toolkit's, or false when the
        // toolkit was skipped.
        return handled;
    }
    bool HandleKeyboard(const qelui::ui::KeyboardEvent& event)
    {
        // Same rule as for the mouse: a detached wrapper swallows the key. No KeepAlive is needed,
        // as no member is touched after the toolkit call.
        if (!Attached())
            return true;
        return Control::UI_DoKeyboardEvent(event);
    }
    void RegisterChangeHook()
    {
        Control::SetWantsKeyboardFocus(true);
        // The lambda holds a bare this and no reference, which would otherwise make the wrapper
        // keep itself alive. OnChange is virtual and looked up when a message arrives, so the most
        // derived kind's version runs.
        Control::NotifyWhenChangedInteractively(
            [this](const qelui::controls::UI_InteractiveControlChangedMessage& m) { OnChange(m); });
    }
    // Does nothing by default, for kinds such as the static text and the pop-up that do not
    // override it.
    virtual void OnChange(const qelui::controls::UI_InteractiveControlChangedMessage&) {}

    // Null only while the constructor runs; every forwarded call relies on it being set.
    QVTWindowImpl* mWindow = nullptr;
    // The first reference belongs to whoever constructs the wrapper, who must balance it with one
    // Release.
    uint32_t mRefCount = 1;
    bool mPressed = false;
};

// A push button with a click callback. Bounds and state come unchanged from QVTWindowKind; only
// the text, the click and the event entry points are its own.
class QVTButtonWindowImpl : public QVTWindowKind<QVTButtonWindow, qelui::controls::UI_TextButton> {
public:
    QVTButtonWindowImpl(uint32_t id, qelui::ui::UI_Node* parent);
    uint32_t SetText(const char16_t* text) override;
    // Points into mText, so the caller must not hold it across a later SetText.
    const char16_t* GetText() override { return mText.c_str(); }
    uint32_t SetClickCallback(ControlCallback callback, void* context) override;
    // Last step of the change path: the toolkit's message reaches the registered lambda, then
    // OnChange, then this method. Being public and virtual, it can also be called directly or
    // replaced by a subclass.
    virtual void OnControlChanged(const qelui::controls::UI_InteractiveControlChangedMessage& message);

    // QVTWindowKind offers HandleMouse and HandleKeyboard but does not override the toolkit's
    // entry points itself, so each kind declares both again.
    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    bool UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event) override;

private:
    void OnChange(const qelui::controls::UI_InteractiveControlChangedMessage& m) override { OnControlChanged(m); }
    zereviz::UTF16String mText;
    // Null until SetClickCallback is called. The context is a bare pointer and stays the caller's
    // to keep alive.
    ControlCallback mClick = nullptr;
    void* mClickContext = nullptr;
};

// A check box that keeps its own copy of value and text beside the toolkit control's.
class QVTCheckBoxWindowImpl : public QVTWindowKind<QVTCheckBoxWindow, qelui::controls::UI_Checkbox> {
public:
    QVTCheckBoxWindowImpl(uint32_t id, qelui::ui::UI_Node* parent);
    uint32_t SetBounds(const QVTRect* bounds) override;
    uint32_t SetValue(bool value) override;
    // Answers from mValue without asking the toolkit control, so both SetValue and a user's click
    // have to update mValue.
    bool GetValue() override { return mValue; }
    uint32_t SetText(const char16_t* text) override;
    const char16_t* GetText() override { return mText.c_str(); }
    uint32_t SetChangeCallback(ControlCallback callback, void* context) override;
    virtual void OnControlChanged(const qelui::controls::UI_InteractiveControlChangedMessage& message);

    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    bool UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event) override;

    // The box is placed at most this high.
    static constexpr float kBoxHeight = 14.0f;

private:
    void OnChange(const qelui::controls::UI_InteractiveControlChangedMessage& m) override { OnControlChanged(m); }
    bool mValue = false;
    zereviz::UTF16String mText;
    ControlCallback mChange = nullptr;
    void* mChangeContext = nullptr;
};

// A text label. It has no callback of its own beyond the shared mouse callback, and no change
// handler.
class QVTStaticTextWindowImpl : public QVTWindowKind<QVTStaticTextWindow, qelui::controls::UI_StaticText> {
public:
    QVTStaticTextWindowImpl(uint32_t id, qelui::ui::UI_Node* parent);
    uint32_t SetBounds(const QVTRect* bounds) override;
    // GetState is not overridden and still reads mWindow, so the new state has to be recorded
    // there too.
    uint32_t SetState(uint32_t state) override;
    uint32_t SetText(const char16_t* text) override;
    const char16_t* GetText() override { return mText.c_str(); }
    uint32_t SetAlignment(int32_t alignment) override;
    int32_t GetAlignment() override { return mAlignment; }
    uint32_t SetSecondAlignment(int32_t alignment) override;
    int32_t GetSecondAlignment() override { return mSecondAlignment; }
    float GetTextWidth() override;
    float GetLineHeight() override;
    void SetMultiline(uint8_t multiline) override;
    uint8_t IsMultiline() override { return mMultiline; }

    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    bool UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event) override;

private:
    zereviz::UTF16String mText;
    // The two alignments start at different values, 0 and 1, and the getters return these until a
    // setter succeeds.
    int32_t mAlignment = 0;
    int32_t mSecondAlignment = 1;
    uint8_t mMultiline = 0;
};

// Toolkit options of the text field.
inline constexpr uint32_t kEditPrimaryOptions = 0x1 | 0x4;
// Shares no bit with kEditPrimaryOptions, which is 0x1 | 0x4 = 0x5. The two sets can be combined
// to 0x25 and still be told apart.
inline constexpr uint32_t kEditSecondaryOptions = 0x20;

class QVTEditWindowImpl : public QVTWindowKind<QVTEditWindow, qelui::controls::UI_TextEdit> {
public:
    // Both options are chosen once, at construction. Only the primary one is kept in a member and
    // can be asked for later, through HasPrimaryOption.
    QVTEditWindowImpl(uint32_t id, qelui::ui::UI_Node* parent, bool primaryOption, bool secondaryOption);
    uint32_t SetBounds(const QVTRect* bounds) override;
    uint32_t SetState(uint32_t state) override;
    uint32_t SetText(const char16_t* text) override;
    const char16_t* GetText() override { return mText.c_str(); }
    bool HasPrimaryOption() override { return mPrimaryOption; }
    // Simply kept for the caller and given back by GetUserFlag.
    void SetUserFlag(bool flag) override { mUserFlag = flag; }
    bool GetUserFlag() override { return mUserFlag; }
    // A fixed number that differs from the 2 of QVTFloatEditWindowImpl, so the two edit kinds can
    // be told apart.
    int32_t GetEditKind() override { return 3; }
    uint32_t SetUserValue(int32_t value) override;
    int32_t GetUserValue() override { return mUserValue; }
    uint32_t SetChangeCallback(ControlCallback callback, void* context) override;
    virtual void OnControlChanged(const qelui::controls::UI_InteractiveControlChangedMessage& message);

    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    bool UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event) override;

private:
    void OnChange(const qelui::controls::UI_InteractiveControlChangedMessage& m) override { OnControlChanged(m); }
    zereviz::UTF16String mText;
    // Has no default value, so the constructor must set it.
    bool mPrimaryOption;
    bool mUserFlag = false;
    int32_t mUserValue = 0;
    ControlCallback mChange = nullptr;
    void* mChangeContext = nullptr;
};

// A number field with limits, step and decimals. The getters read the members here, not the
// toolkit control, so each setter has to bring both into line.
class QVTFloatEditWindowImpl : public QVTWindowKind<QVTFloatEditWindow, qelui::controls::UI_HotTextNumber> {
public:
    QVTFloatEditWindowImpl(uint32_t id, qelui::ui::UI_Node* parent);
    uint32_t SetBounds(const QVTRect* bounds) override;
    uint32_t SetState(uint32_t state) override;
    uint32_t SetMinValue(double value) override;
    double GetMinValue() override { return mMin; }
    uint32_t SetMaxValue(double value) override;
    double GetMaxValue() override { return mMax; }
    uint32_t SetValue(double value) override;
    double GetValue() override { return mValue; }
    uint32_t SetLabel(const char16_t* label) override;
    uint32_t SetDecimalPlaces(int32_t places) override;
    int32_t GetDecimalPlaces() override { return mDecimals; }
    uint32_t SetIncrement(double increment) override;
    double GetIncrement() override { return mIncrement; }
    // Changed and changing callbacks have separate slots and contexts; setting one leaves the
    // other as it is.
    uint32_t SetValueChangedCallback(ControlCallback callback, void* context) override;
    uint32_t SetValueChangingCallback(ControlCallback callback, void* context) override;
    uint32_t SetAlignment(int32_t alignment) override;
    int32_t GetAlignment() override { return mAlignment; }
    virtual int32_t GetEditKind() { return 2; }
    virtual void OnControlChanged(const qelui::controls::UI_InteractiveControlChangedMessage& message);

    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    bool UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event) override;

    // The number's own width; a label adds its measured width.
    static constexpr float kNumberWidth = 60.0f;

private:
    void OnChange(const qelui::controls::UI_InteractiveControlChangedMessage& m) override { OnControlChanged(m); }
    // The defaults agree with each other: 50 lies inside 0 to 100. Code that moves the limits has
    // to consider the current value as well.
    double mMin = 0.0, mMax = 100.0, mValue = 50.0, mIncrement = 1.0;
    int32_t mDecimals = 2;
    int32_t mAlignment = 0;
    ControlCallback mChanged = nullptr, mChanging = nullptr;
    void* mChangedContext = nullptr;
    void* mChangingContext = nullptr;
};

// A pop-up list. The entries in mItems answer the count, and the toolkit's list has to follow them
// entry by entry so that an index means the same in both.
class QVTPopUpWindowImpl : public QVTWindowKind<QVTPopUpWindow, qelui::controls::UI_Popup> {
public:
    QVTPopUpWindowImpl(uint32_t id, qelui::ui::UI_Node* parent);
    ~QVTPopUpWindowImpl();
    uint32_t SetBounds(const QVTRect* bounds) override;
    uint32_t AddItem(const char16_t* text, uint64_t id, bool isSeparator) override;
    uint32_t AppendItem(const PopUpItem* item) override;
    uint32_t InsertItem(const PopUpItem* item, uint32_t index) override;
    uint32_t RemoveItem(uint32_t index) override;
    uint32_t GetItemCount() override { return static_cast<uint32_t>(mItems.size()); }
    // The entry stays owned by mItems; the caller must not delete it or keep it after the entry is
    // removed.
    PopUpItem* GetItem(uint32_t index) override;
    uint32_t RemoveAllItems() override;
    uint32_t SetSelectedIndex(uint32_t index) override;
    uint32_t SelectItemByID(uint32_t id) override;
    uint32_t SetItemText(uint32_t index, const char16_t* text) override;
    const char16_t* GetItemText(uint32_t index) override;
    PopUpItem* GetSelectedItem() override;
    // With no selection mSelected is -1, which the cast turns into 0xFFFFFFFF. Callers must test
    // for that value before using the result as an index.
    uint32_t GetSelectedIndex() override { return static_cast<uint32_t>(mSelected); }
    uint32_t FindItemByText(const char16_t* text) override;
    uint32_t SetSelectionChangedCallback(ControlCallback callback, void* context) override;
    virtual void OnControlChanged();

    // Goes directly to the base implementation's node and does not pass through SetState.
    void HideControl() { mWindow->HideNode(); }
    void ShowControl() { mWindow->ShowNode(); }

    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    bool UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event) override;

    // How many times the toolkit list was rebuilt whole (for tests).
    size_t GetRebuildCount() const { return mRebuilds; }
    // The qualified name matters: a plain GetSelectedIndex would call the override above and
    // return mSelected, not the toolkit's own selection.
    int32_t GetToolkitSelected() const { return UI_Popup::GetSelectedIndex(); }

private:
    void AppendToToolkit(const PopUpItem& item);
    void RebuildToolkitList();

    // Signed and 64 bits wide, so that -1 can stand beside the whole range of 32-bit indexes.
    int64_t mSelected = -1;
    // Each entry is allocated on its own. When the vector grows only the owning pointers move, so
    // a PopUpItem pointer handed out earlier stays good while its entry exists.
    std::vector<std::unique_ptr<PopUpItem>> mItems;
    ControlCallback mSelection = nullptr;
    void* mSelectionContext = nullptr;
    size_t mRebuilds = 0;
};

// One radio button of a group: a toolkit radio button that tells its group
// of a finished click.
class QVTRadioButtonWindowImpl : public qelui::controls::UI_RadioButton {
public:
    using ClickCallback = void (*)(uint64_t entryID, uint32_t controlID, bool on, void* data);
    // Takes both identifiers at once, since neither has a default or a setter; the click callback
    // is given both.
    QVTRadioButtonWindowImpl(uint32_t controlID, uint64_t entryID);
    void SetClickCallback(ClickCallback callback, void* data)
    {
        mClick = callback;
        mClickData = data;
    }
    // A second slot with its own data, independent of the first, so setting one does not displace
    // the other.
    void SetSecondCallback(ClickCallback callback, void* data)
    {
        mSecond = callback;
        mSecondData = data;
    }
    uint64_t GetEntryID() const { return mEntryID; }

private:
    // Private and not virtual: this class does not derive from QVTWindowKind, so it has its own
    // handler and its own mPressed.
    void OnChange(const qelui::controls::UI_InteractiveControlChangedMessage& message);
    bool mPressed = false;
    uint64_t mEntryID;
    uint32_t mControlID;
    ClickCallback mClick = nullptr;
    void* mClickData = nullptr;
    ClickCallback mSecond = nullptr;
    void* mSecondData = nullptr;
};

// The group's node holds its buttons as children; the toolkit's radio group
// (a counted object, not a node) keeps them exclusive.
class QVTRadioButtonGroupWindowImpl : public QVTRadioButtonGroupWindow, public qelui::controls::UI_ControlView {
public:
    // The group does not use QVTWindowKind. It repeats the forwarding and the counting, and keeps
    // bounds, state, identifier, tool tip and mouse callback in members of its own.
    QVTRadioButtonGroupWindowImpl(uint32_t id, qelui::ui::UI_Node* parent);
    ~QVTRadioButtonGroupWindowImpl();
    const char* UI_GetClassName() const override { return "QVTRadioButtonGroup"; }

    qelui::ui::UI_Node* GetOSWindow() override { return mWindow->GetOSWindow(); }
    uint32_t SetParent(void* parent) override { return mWindow->SetParent(parent); }
    void* GetParent() override { return mWindow->GetParent(); }
    uint32_t ReservedA(uintptr_t value) override { return mWindow->ReservedA(value); }
    void* ReservedB() override;
    uint32_t ReservedC(uintptr_t a, uintptr_t b) override { return mWindow->ReservedC(a, b); }
    uint32_t SetBounds(const QVTRect* bounds) override;
    // Unlike the other kinds, answers from the group's own copy and not from mWindow, so SetBounds
    // must update mBounds.
    QVTRect GetBounds() override { return mBounds; }
    uint32_t GetID() override { return mID; }
    uint32_t ReservedD() override { return mWindow->ReservedD(); }
    uint32_t SetState(uint32_t state) override;
    uint32_t GetState() override { return mState; }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override;
    uint32_t SetMouseCallback(MouseCallback callback, void* context) override;
    uint32_t SetToolTip(const char16_t* text) override;
    const char16_t* GetToolTip() override { return mToolTip.c_str(); }

    uint32_t AddItem(const char16_t* text, uint64_t id) override;
    uint32_t AppendItem(const PopUpItem* item) override;
    uint32_t GetItemCount() override { return static_cast<uint32_t>(mItems.size()); }
    PopUpItem* GetItem(uint32_t index) override;
    uint32_t RemoveAllItems() override;
    uint32_t SetSelectedIndex(uint32_t index) override;
    uint32_t SelectItemByID(uint64_t id) override;
    uint32_t SetItemText(uint32_t index, const char16_t* text) override;
    const char16_t* GetItemText(uint32_t index) override;
    PopUpItem* GetSelectedItem() override;
    // As in the pop-up, no selection (-1) comes out as 0xFFFFFFFF.
    uint32_t GetSelectedIndex() override { return static_cast<uint32_t>(mSelected); }
    uint32_t SetSelectionChangedCallback(ControlCallback callback, void* context) override;

    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    bool UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event) override;

    // The buttons and their base implementations, in entry order.
    QVTRadioButtonWindowImpl* GetButton(size_t index) const
    {
        // An index past the end gives null instead of failing. The pointer is borrowed, and the
        // group keeps its reference.
        return index < mButtons.size() ? mButtons[index].get() : nullptr;
    }
    QVTWindowImpl* GetButtonWindow(size_t index) const
    {
        return index < mButtonWindows.size() ? mButtonWindows[index] : nullptr;
    }
    qelui::controls::UI_RadioGroup& GetToolkitGroup() const { return *mGroup; }

    static constexpr float kRowHeight = 14.0f;

private:
    // Static because ClickCallback is a plain function pointer; the group can only be reached
    // through the data argument.
    static void ButtonClicked(uint64_t entryID, uint32_t controlID, bool on, void* data);
    // Has the ClickCallback signature and does nothing, so it can fill a slot where a callable
    // function is wanted but no reaction.
    static void IgnoreClick(uint64_t, uint32_t, bool, void*) {}
    void Layout();
    void DropButtons();

    QVTWindowImpl* mWindow = nullptr;
    // Bare pointers, which the vector does not release by itself. Index i here, in mButtons and in
    // mItems means the same entry, so adding or dropping an entry must change all three together.
    std::vector<QVTWindowImpl*> mButtonWindows;
    std::vector<qelui::ui::NodeRef<QVTRadioButtonWindowImpl>> mButtons;
    std::vector<std::unique_ptr<PopUpItem>> mItems;
    uint32_t mRefCount = 1;
    int64_t mSelected = -1;
    uint32_t mID;
    uint32_t mState = 0;
    // What GetBounds answers until SetBounds is called.
    QVTRect mBounds{0, 0, 100, 18};
    ControlCallback mSelection = nullptr;
    void* mSelectionContext = nullptr;
    MouseCallback mMouse = nullptr;
    void* mMouseContext = nullptr;
    zereviz::UTF16String mToolTip;
    bool mPressed = false;
    // Declared last and so destroyed first among the members, before the button references in
    // mButtons go.
    zereviz::utility::RefPtr<qelui::controls::UI_RadioGroup> mGroup;
};

// A slider with the same limits, value and pair of callbacks as the number field, but without
// step, decimals or label.
class QVTSliderWindowImpl : public QVTWindowKind<QVTSliderWindow, qelui::controls::UI_Slider> {
public:
    QVTSliderWindowImpl(uint32_t id, qelui::ui::UI_Node* parent);
    uint32_t SetBounds(const QVTRect* bounds) override;
    uint32_t SetState(uint32_t state) override;
    uint32_t SetMinValue(double value) override;
    double GetMinValue() override { return mMin; }
    uint32_t SetMaxValue(double value) override;
    double GetMaxValue() override { return mMax; }
    uint32_t SetValue(double value) override;
    double GetValue() override { return mValue; }
    uint32_t SetValueChangedCallback(ControlCallback callback, void* context) override;
    uint32_t SetValueChangingCallback(ControlCallback callback, void* context) override;

    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    bool UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event) override;

    // The track's height, centred in the bounds given.
    static constexpr float kTrackHeight = 14.0f;

private:
    // Handles the message directly; unlike the button, check box and edit kinds there is no public
    // OnControlChanged to call or override.
    void OnChange(const qelui::controls::UI_InteractiveControlChangedMessage& message) override;
    // The same starting range and value as the number field: 50, midway between 0 and 100.
    double mMin = 0.0, mMax = 100.0, mValue = 50.0;
    ControlCallback mChanged = nullptr, mChanging = nullptr;
    void* mChangedContext = nullptr;
    void* mChangingContext = nullptr;
};

} // namespace QVT

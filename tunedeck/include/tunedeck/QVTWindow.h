// The library's window wrappers: every control a property widget or view
// places is one object that is both a toolkit control and a QVT::QVTWindow.
// Callers hold the interface only; they place it with rectangles, switch it
// with one state word and hear presses, releases and changes through plain
// callbacks. UI thread only; counts are plain integers.
#pragma once

#include <cstdint>

#include "qelcore/String.h"
#include "qelui/ui/Node.h"
#include "tunedeck/ResultCodes.h"
#include "tunedeck/TuneDeck.h"

namespace QVT {

class QVTWindow;

// Left, top, right, bottom in the parent node's coordinates.
struct QVTRect {
    float left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const QVTRect&, const QVTRect&) = default;
};

// State bits: shown, disabled; other bits are kept and reported back.
inline constexpr uint32_t kWindowStateShown = 0x1;
inline constexpr uint32_t kWindowStateDisabled = 0x2;

// Mouse actions given to a MouseCallback.
inline constexpr int32_t kMousePressed = 0;
inline constexpr int32_t kMouseReleased = 1;

// The toolkit's tooltip width for every wrapper.
inline constexpr float kToolTipWidth = 400.0f;
// The toolkit font size of the controls.
inline constexpr float kControlFontSize = 11.0f;

// (action, context, the wrapper); the result is ignored.
using MouseCallback = void (*)(int32_t action, void* context, QVTWindow* window);
// (the wrapper as its kind interface, context); the result is ignored.
using ControlCallback = void (*)(QVTWindow* window, void* context);

class QVTOSWindow {
public:
    // The toolkit node the wrapper shows; never null once constructed.
    virtual qelui::ui::UI_Node* GetOSWindow() = 0;

protected:
    ~QVTOSWindow() = default;
};

class QVTWindow : public QVTOSWindow {
public:
    virtual uint32_t SetParent(void* parent) = 0;
    virtual void* GetParent() = 0;
    virtual uint32_t ReservedA(uintptr_t value) = 0;
    virtual void* ReservedB() = 0;
    virtual uint32_t ReservedC(uintptr_t first, uintptr_t second) = 0;
    virtual uint32_t SetBounds(const QVTRect* bounds) = 0;
    virtual QVTRect GetBounds() = 0;
    virtual uint32_t GetID() = 0;
    virtual uint32_t ReservedD() = 0;
    virtual uint32_t SetState(uint32_t state) = 0;
    virtual uint32_t GetState() = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual uint32_t SetMouseCallback(MouseCallback callback, void* context) = 0;
    virtual uint32_t SetToolTip(const char16_t* text) = 0;
    virtual const char16_t* GetToolTip() = 0;

protected:
    ~QVTWindow() = default;
};

// The shared implementation over one toolkit node it does not own. The
// kinds own one each and pass most of the shared operations to it.
class QVTWindowImpl : public QVTWindow {
public:
    // State 1, count 1, zero bounds; the node gets the zero rectangle, is
    // enabled and shown.
    QVTWindowImpl(qelui::ui::UI_Node* node, uint32_t id);

    qelui::ui::UI_Node* GetOSWindow() override { return mNode; }
    uint32_t SetParent(void* parent) override;
    void* GetParent() override { return mParent; }
    uint32_t ReservedA(uintptr_t) override { return 0; }
    void* ReservedB() override { return nullptr; }
    uint32_t ReservedC(uintptr_t, uintptr_t) override { return 0; }
    uint32_t SetBounds(const QVTRect* bounds) override;
    QVTRect GetBounds() override { return mBounds; }
    uint32_t GetID() override { return mID; }
    uint32_t ReservedD() override { return 0; }
    uint32_t SetState(uint32_t state) override;
    uint32_t GetState() override { return mState; }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override;
    uint32_t SetMouseCallback(MouseCallback callback, void* context) override;
    uint32_t SetToolTip(const char16_t* text) override;
    const char16_t* GetToolTip() override { return mToolTip.c_str(); }
    virtual ~QVTWindowImpl();

    // Show or hide the node without touching the stored state.
    void HideNode();
    void ShowNode();

    // Calls the mouse callback, when one is set, on behalf of `window`.
    void CallMouseCallback(int32_t action, QVTWindow* window);
    MouseCallback GetMouseCallback() const { return mMouseCallback; }
    void* GetMouseContext() const { return mMouseContext; }

private:
    MouseCallback mMouseCallback = nullptr;
    void* mMouseContext = nullptr;
    void* mParent = nullptr;
    uint32_t mState = kWindowStateShown;
    uint32_t mID;
    qelui::ui::UI_Node* mNode;
    QVTRect mBounds;
    uint32_t mRefCount = 1;
    zereviz::UTF16String mToolTip;
};

class QVTButtonWindow : public QVTWindow {
public:
    virtual uint32_t SetText(const char16_t* text) = 0;
    virtual const char16_t* GetText() = 0;
    virtual uint32_t SetClickCallback(ControlCallback callback, void* context) = 0;

protected:
    ~QVTButtonWindow() = default;
};

class QVTCheckBoxWindow : public QVTWindow {
public:
    virtual uint32_t SetValue(bool value) = 0;
    virtual bool GetValue() = 0;
    virtual uint32_t SetText(const char16_t* text) = 0;
    virtual const char16_t* GetText() = 0;
    virtual uint32_t SetChangeCallback(ControlCallback callback, void* context) = 0;

protected:
    ~QVTCheckBoxWindow() = default;
};

class QVTStaticTextWindow : public QVTWindow {
public:
    virtual uint32_t SetText(const char16_t* text) = 0;
    virtual const char16_t* GetText() = 0;
    virtual uint32_t SetAlignment(int32_t alignment) = 0;
    virtual int32_t GetAlignment() = 0;
    virtual uint32_t SetSecondAlignment(int32_t alignment) = 0;
    virtual int32_t GetSecondAlignment() = 0;
    virtual float GetTextWidth() = 0;
    virtual float GetLineHeight() = 0;
    virtual void SetMultiline(uint8_t multiline) = 0;
    virtual uint8_t IsMultiline() = 0;

protected:
    ~QVTStaticTextWindow() = default;
};

class QVTEditWindow : public QVTWindow {
public:
    virtual uint32_t SetText(const char16_t* text) = 0;
    virtual const char16_t* GetText() = 0;
    virtual bool HasPrimaryOption() = 0;
    virtual void SetUserFlag(bool flag) = 0;
    virtual bool GetUserFlag() = 0;
    virtual int32_t GetEditKind() = 0;
    virtual uint32_t SetUserValue(int32_t value) = 0;
    virtual int32_t GetUserValue() = 0;
    virtual uint32_t SetChangeCallback(ControlCallback callback, void* context) = 0;

protected:
    ~QVTEditWindow() = default;
};

class QVTFloatEditWindow : public QVTWindow {
public:
    virtual uint32_t SetMinValue(double value) = 0;
    virtual double GetMinValue() = 0;
    virtual uint32_t SetMaxValue(double value) = 0;
    virtual double GetMaxValue() = 0;
    virtual uint32_t SetValue(double value) = 0;
    virtual double GetValue() = 0;
    virtual uint32_t SetLabel(const char16_t* label) = 0;
    virtual uint32_t SetDecimalPlaces(int32_t places) = 0;
    virtual int32_t GetDecimalPlaces() = 0;
    virtual uint32_t SetIncrement(double increment) = 0;
    virtual double GetIncrement() = 0;
    virtual uint32_t SetValueChangedCallback(ControlCallback callback, void* context) = 0;
    virtual uint32_t SetValueChangingCallback(ControlCallback callback, void* context) = 0;
    virtual uint32_t SetAlignment(int32_t alignment) = 0;
    virtual int32_t GetAlignment() = 0;

protected:
    ~QVTFloatEditWindow() = default;
};

// One entry of a pop-up or radio-button list.
struct PopUpItem {
    zereviz::UTF16String text;
    uint64_t id = 0;
    bool isSeparator = false;
};

class QVTPopUpWindow : public QVTWindow {
public:
    virtual uint32_t AddItem(const char16_t* text, uint64_t id, bool isSeparator) = 0;
    virtual uint32_t AppendItem(const PopUpItem* item) = 0;
    virtual uint32_t InsertItem(const PopUpItem* item, uint32_t index) = 0;
    virtual uint32_t RemoveItem(uint32_t index) = 0;
    virtual uint32_t GetItemCount() = 0;
    virtual PopUpItem* GetItem(uint32_t index) = 0;
    virtual uint32_t RemoveAllItems() = 0;
    virtual uint32_t SetSelectedIndex(uint32_t index) = 0;
    virtual uint32_t SelectItemByID(uint32_t id) = 0;
    virtual uint32_t SetItemText(uint32_t index, const char16_t* text) = 0;
    virtual const char16_t* GetItemText(uint32_t index) = 0;
    virtual PopUpItem* GetSelectedItem() = 0;
    virtual uint32_t GetSelectedIndex() = 0;
    virtual uint32_t FindItemByText(const char16_t* text) = 0;
    virtual uint32_t SetSelectionChangedCallback(ControlCallback callback, void* context) = 0;

protected:
    ~QVTPopUpWindow() = default;
};

class QVTRadioButtonGroupWindow : public QVTWindow {
public:
    virtual uint32_t AddItem(const char16_t* text, uint64_t id) = 0;
    virtual uint32_t AppendItem(const PopUpItem* item) = 0;
    virtual uint32_t GetItemCount() = 0;
    virtual PopUpItem* GetItem(uint32_t index) = 0;
    virtual uint32_t RemoveAllItems() = 0;
    virtual uint32_t SetSelectedIndex(uint32_t index) = 0;
    virtual uint32_t SelectItemByID(uint64_t id) = 0;
    virtual uint32_t SetItemText(uint32_t index, const char16_t* text) = 0;
    virtual const char16_t* GetItemText(uint32_t index) = 0;
    virtual PopUpItem* GetSelectedItem() = 0;
    virtual uint32_t GetSelectedIndex() = 0;
    virtual uint32_t SetSelectionChangedCallback(ControlCallback callback, void* context) = 0;

protected:
    ~QVTRadioButtonGroupWindow() = default;
};

class QVTSliderWindow : public QVTWindow {
public:
    virtual uint32_t SetMinValue(double value) = 0;
    virtual double GetMinValue() = 0;
    virtual uint32_t SetMaxValue(double value) = 0;
    virtual double GetMaxValue() = 0;
    virtual uint32_t SetValue(double value) = 0;
    virtual double GetValue() = 0;
    virtual uint32_t SetValueChangedCallback(ControlCallback callback, void* context) = 0;
    virtual uint32_t SetValueChangingCallback(ControlCallback callback, void* context) = 0;

protected:
    ~QVTSliderWindow() = default;
};

// Factories: (out, id, parent node, the kind's arguments). A null out gives
// kResultNullArgument. The first five answer 0 with a null wrapper when the
// construction fails; the last three throw their kind's exception then.
uint32_t CreateButtonWindow(QVTButtonWindow** out, uint32_t id, qelui::ui::UI_Node* parent);
uint32_t CreateCheckBoxWindow(QVTCheckBoxWindow** out, uint32_t id, qelui::ui::UI_Node* parent);
uint32_t CreateStaticTextWindow(QVTStaticTextWindow** out, uint32_t id, qelui::ui::UI_Node* parent);
uint32_t CreateEditWindow(QVTEditWindow** out, uint32_t id, qelui::ui::UI_Node* parent, bool primaryOption,
                          bool secondaryOption);
uint32_t CreateFloatEditWindow(QVTFloatEditWindow** out, uint32_t id, qelui::ui::UI_Node* parent);
uint32_t CreatePopUpWindow(QVTPopUpWindow** out, uint32_t id, qelui::ui::UI_Node* parent);
uint32_t CreateRadioButtonGroupWindow(QVTRadioButtonGroupWindow** out, uint32_t id, qelui::ui::UI_Node* parent);
uint32_t CreateSliderWindow(QVTSliderWindow** out, uint32_t id, qelui::ui::UI_Node* parent);

namespace testing {
// Makes the next wrapper construction fail (as running out of memory
// would), so the factories' failure paths can be seen.
void FailNextWindowConstruction();
// The same for the wrapper construction after `passing` more succeeded.
void FailWindowConstructionAfter(int passing);
} // namespace testing

} // namespace QVT

// A hidden plain wrapper over a new sub-view that is attached nowhere.
extern "C" TUNEDECK_EXPORT uint32_t QVTCreateWindow(QVT::QVTWindow** out, void* parent, uint32_t id);

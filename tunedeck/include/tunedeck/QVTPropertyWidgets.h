// The property widgets: each edits one exporter parameter with a label, one
// or more window wrappers, a tooltip, a state word (bit 0 shown, bit 1
// disabled) and a notification to its owner when the user changed the
// value. The parameter rows make them through the ten exported creation
// functions at the end of this header. UI thread only; counts are plain
// integers.
#pragma once

#include <cstdint>

#include "qelcore/String.h"
#include "qelui/ui/Node.h"
#include "tunedeck/IVUnknown.h"
#include "tunedeck/QVTWindow.h"

namespace QVT {

class IQVTPropertyWidget;

// The owner's side: told after the user changed a widget's value. The
// widgets ignore the result.
class IQVTPropertyWidgetNotification : public IVUnknown {
public:
    static constexpr QDR::IID kIID{0x3A4B7B32, 0x2A41, 0x4682, {0xA3, 0x72, 0x24, 0x56, 0xFE, 0x09, 0x25, 0xE2}};
    virtual uint32_t OnWidgetChanged(IQVTPropertyWidget* widget) = 0;

protected:
    ~IQVTPropertyWidgetNotification() override = default;
};

// What every widget offers, in this fixed slot order. Rectangles are
// (left, top, right, bottom) in the parent node; a widget of fixed height
// rewrites the bottom of the rectangle it is given.
class IQVTPropertyWidget : public IVUnknown {
public:
    static constexpr QDR::IID kIID{0xABC56F95, 0xDDD9, 0x49AF, {0xB2, 0x5D, 0xB0, 0x49, 0x19, 0xE7, 0xA6, 0xE8}};

    virtual uint32_t GetID() = 0;
    virtual uint32_t Reserved() = 0;
    // Answers the previous value.
    virtual void* SetUserData(void* data) = 0;
    virtual void* GetUserData() = 0;
    virtual uint32_t SetState(uint32_t state) = 0;
    virtual uint32_t GetState() = 0;
    // `previous` (may be null) receives the old notification with a reference.
    virtual uint32_t SetNotification(IQVTPropertyWidgetNotification* notification,
                                     IQVTPropertyWidgetNotification** previous) = 0;
    // The current notification with a reference, null when there is none.
    virtual uint32_t GetNotification(IQVTPropertyWidgetNotification** out) = 0;
    // Shown followed by ": "; also the label's own tooltip.
    virtual uint32_t SetLabel(const char16_t* label) = 0;
    virtual const char16_t* GetLabel() = 0;
    // Stored only: the windows keep the tooltip they were made with.
    virtual uint32_t SetToolTip(const char16_t* text) = 0;
    virtual const char16_t* GetToolTip() = 0;
    virtual float GetHeight() = 0;
    virtual uint32_t SetBounds(QVTRect* bounds) = 0;
    virtual QVTRect* GetBounds(QVTRect* out) = 0;
    virtual uint32_t SetParent(void* parent) = 0;
    virtual void* GetParent() = 0;
    virtual uint32_t SetShowLabel(bool show) = 0;
    virtual bool GetShowLabel() = 0;
    virtual float GetLabelTextWidth() = 0;
    virtual uint32_t SetLabelWidth(float width) = 0;
    virtual float GetLabelWidth() = 0;

protected:
    ~IQVTPropertyWidget() override = default;
};

class IQVTBoolPropertyWidget : public IQVTPropertyWidget {
public:
    static constexpr QDR::IID kIID{0x0073409D, 0xC75A, 0x46D8, {0xAE, 0xA6, 0xB1, 0xCD, 0xED, 0x29, 0x96, 0x29}};
    virtual uint32_t SetValue(uint8_t value) = 0;
    virtual bool GetValue() = 0;
    virtual uint32_t SetText(const char16_t* text) = 0;
    virtual const char16_t* GetText() = 0;

protected:
    ~IQVTBoolPropertyWidget() override = default;
};

class IQVTCmdButtonPropertyWidget;
// (the widget, context); the result is ignored.
using CommandCallback = uint32_t (*)(IQVTCmdButtonPropertyWidget* widget, void* context);

class IQVTCmdButtonPropertyWidget : public IQVTPropertyWidget {
public:
    static constexpr QDR::IID kIID{0x1132455B, 0xCE1D, 0x41FA, {0xBD, 0xA1, 0x1B, 0xE1, 0x57, 0xBA, 0x3D, 0x47}};
    // The description above the button.
    virtual uint32_t SetText(const char16_t* text) = 0;
    virtual const char16_t* GetText() = 0;
    virtual uint32_t SetButtonText(const char16_t* text) = 0;
    virtual const char16_t* GetButtonText() = 0;
    // Answers the function stored before.
    virtual CommandCallback SetCommandCallback(CommandCallback callback, void* context) = 0;

protected:
    ~IQVTCmdButtonPropertyWidget() override = default;
};

class IQVTStringPropertyWidget : public IQVTPropertyWidget {
public:
    static constexpr QDR::IID kIID{0x0DA93685, 0x2D5B, 0x4267, {0xBA, 0x47, 0xAC, 0x84, 0xC9, 0x40, 0xE0, 0xE0}};
    virtual uint32_t SetText(const char16_t* text) = 0;
    virtual const char16_t* GetText() = 0;
    virtual bool HasPrimaryOption() = 0;
    virtual bool GetUserFlag() = 0;

protected:
    ~IQVTStringPropertyWidget() override = default;
};

class IQVTFileFolderPropertyWidget : public IQVTPropertyWidget {
public:
    static constexpr QDR::IID kIID{0x052647D3, 0xCC59, 0x4433, {0xB0, 0x55, 0x61, 0x04, 0x4E, 0x23, 0x87, 0x2E}};
    virtual uint32_t SetPath(const char16_t* path) = 0;
    virtual const char16_t* GetPath() = 0;
    virtual uint32_t SetButtonText(const char16_t* text) = 0;
    virtual const char16_t* GetButtonText() = 0;
    virtual bool IsFileMode() = 0;
    virtual bool IsFolderMode() = 0;

protected:
    ~IQVTFileFolderPropertyWidget() override = default;
};

class IQVTIntegerPropertyWidget : public IQVTPropertyWidget {
public:
    static constexpr QDR::IID kIID{0x515DF1BD, 0xFD76, 0x4680, {0x95, 0xC8, 0xAE, 0x1C, 0xD6, 0xA4, 0x3B, 0xD7}};
    virtual uint32_t SetMinValue(int32_t value) = 0;
    virtual int32_t GetMinValue() = 0;
    virtual uint32_t SetMaxValue(int32_t value) = 0;
    virtual int32_t GetMaxValue() = 0;
    virtual uint32_t SetValue(int32_t value) = 0;
    virtual int32_t GetValue() = 0;
    // Where the control (the number field, or the slider) ends.
    virtual float GetControlRight() = 0;

protected:
    ~IQVTIntegerPropertyWidget() override = default;
};

class IQVTFloatingPropertyWidget : public IQVTPropertyWidget {
public:
    static constexpr QDR::IID kIID{0xF84384F5, 0x53B7, 0x45AD, {0x81, 0xDD, 0xFA, 0x96, 0xFD, 0x09, 0xA6, 0x7F}};
    virtual uint32_t SetMinValue(double value) = 0;
    virtual double GetMinValue() = 0;
    virtual uint32_t SetMaxValue(double value) = 0;
    virtual double GetMaxValue() = 0;
    virtual uint32_t SetValue(double value) = 0;
    virtual double GetValue() = 0;
    virtual uint32_t SetDecimalPlaces(int32_t places) = 0;
    virtual int32_t GetDecimalPlaces() = 0;
    virtual uint32_t SetIncrement(double increment) = 0;
    virtual double GetIncrement() = 0;

protected:
    ~IQVTFloatingPropertyWidget() override = default;
};

// One entry of a choice list; an empty text is listed as the value.
struct PropertyEnumItem {
    zereviz::UTF16String text;
    uint32_t value = 0;
};

class IQVTEnumPropertyWidget : public IQVTPropertyWidget {
public:
    static constexpr QDR::IID kIID{0x2971E013, 0x1701, 0x44AE, {0xBE, 0xFB, 0x3E, 0x5E, 0xEB, 0x2F, 0x6D, 0x56}};
    virtual uint32_t AddItem(const PropertyEnumItem* item, uint8_t select) = 0;
    virtual uint64_t GetItemCount() = 0;
    // The widget's own copy, valid until RemoveAllItems; null past the end.
    virtual PropertyEnumItem* GetItem(uint32_t index) = 0;
    virtual uint32_t RemoveAllItems() = 0;
    virtual uint32_t SetSelectedIndex(uint32_t index) = 0;
    virtual uint32_t SelectItemByValue(uint32_t value) = 0;
    virtual PropertyEnumItem* GetSelectedItem() = 0;
    virtual uint8_t GetOwnerFlag() = 0;

protected:
    ~IQVTEnumPropertyWidget() override = default;
};

class IQVTOptionalPropertyWidget : public IQVTPropertyWidget {
public:
    static constexpr QDR::IID kIID{0xB72B0762, 0xBBA4, 0x4494, {0x9A, 0x3A, 0x65, 0xCD, 0x31, 0x89, 0x9D, 0xB1}};
    virtual bool IsCheckBoxStyle() = 0;
    // The two radio buttons' texts; refused in the check-box style.
    virtual uint32_t SetOffText(const char16_t* text) = 0;
    virtual const char16_t* GetOffText() = 0;
    virtual uint32_t SetOnText(const char16_t* text) = 0;
    virtual const char16_t* GetOnText() = 0;
    // Never reported to the owner.
    virtual uint32_t SetOptionSet(bool on) = 0;
    virtual bool IsOptionSet() = 0;
    virtual uint32_t GetInnerWidget(IQVTPropertyWidget** out) = 0;

protected:
    ~IQVTOptionalPropertyWidget() override = default;
};

// A ratio entry; the custom one is edited in two fields of 1 to 256.
struct PropertyRatioItem {
    zereviz::UTF16String text;
    uint32_t value = 0;
    bool isCustom = false;
    uint32_t numerator = 0;
    uint32_t denominator = 0;
};

class IQVTRatioPropertyWidget : public IQVTPropertyWidget {
public:
    static constexpr QDR::IID kIID{0xCF690465, 0x5126, 0x4500, {0x81, 0x4D, 0x16, 0xE8, 0xBF, 0x75, 0x1B, 0x84}};
    virtual uint32_t AddItem(const PropertyRatioItem* item, uint8_t select) = 0;
    virtual uint32_t GetItemCount() = 0;
    virtual PropertyRatioItem* GetItem(uint32_t index) = 0;
    virtual uint32_t RemoveAllItems() = 0;
    virtual uint32_t SetSelectedIndex(uint32_t index) = 0;
    virtual uint32_t SelectItemByValue(uint32_t value) = 0;
    virtual uint32_t SetCustomItemValue(uint32_t value) = 0;
    virtual uint32_t GetCustomItemValue() = 0;
    virtual uint32_t SetCustomRatio(uint32_t numerator, uint32_t denominator) = 0;
    virtual PropertyRatioItem* GetSelectedItem() = 0;

protected:
    ~IQVTRatioPropertyWidget() override = default;
};

// An entry with its data, whose form the widget's value kind gives.
struct PropertyExEnumItem {
    zereviz::UTF16String text;
    uint32_t value = 0;
    bool isCustom = false;
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
};

// Value kinds of the custom-value widget.
inline constexpr uint32_t kExEnumFloat = 8;      // 4-byte float
inline constexpr uint32_t kExEnumDouble = 9;     // 8-byte float
inline constexpr uint32_t kExEnumInt32 = 14;     // 4-byte signed integer
inline constexpr uint32_t kExEnumFrameRate = 28; // 8-byte ticks per frame, shown as frames per second

class IQVTExEnumPropertyWidget : public IQVTPropertyWidget {
public:
    static constexpr QDR::IID kIID{0x76D45B03, 0x77FB, 0x4E64, {0x87, 0xCC, 0xD0, 0x11, 0x4B, 0xCE, 0x5C, 0x49}};
    virtual uint32_t AddItem(const PropertyExEnumItem* item, uint8_t select) = 0;
    virtual uint32_t GetItemCount() = 0;
    virtual PropertyExEnumItem* GetItem(uint32_t index) = 0;
    virtual uint32_t RemoveAllItems() = 0;
    virtual uint32_t SetSelectedIndex(uint32_t index) = 0;
    virtual uint32_t SelectItemByValue(uint32_t value) = 0;
    virtual uint32_t SetCustomItemValue(uint32_t value) = 0;
    virtual uint32_t GetCustomItemValue() = 0;
    virtual uint32_t SetCustomValue(const void* data, uint32_t size) = 0;
    virtual PropertyExEnumItem* GetSelectedItem() = 0;

protected:
    ~IQVTExEnumPropertyWidget() override = default;
};

} // namespace QVT

// The creation functions: (out, parent node, rectangle, id, the kind's
// arguments). A null out, parent or rectangle (or inner widget) gives
// kResultNullArgument and makes nothing. A widget refused by its
// construction is released and its code returned; running out of memory
// answers null with 0; an exception of a pop-up, radio-group or slider
// factory passes out. The caller owns the one reference.
//
// Other callers name some arguments differently: `secondaryOption` is the
// text field's masking option (0x20), which the parameter rows pass for a
// password, and `primaryOption` its multi-line option; `ownerFlag` is also
// called the "second flag" and `radioForTwo` the "special-entry flag".
extern "C" {
TUNEDECK_EXPORT uint32_t CreateBoolPropertyWidget(QVT::IQVTBoolPropertyWidget** out, qelui::ui::UI_Node* parent,
                                                  QVT::QVTRect* bounds, uint32_t id, uint8_t fixedHeight,
                                                  const char16_t* label, const char16_t* toolTip,
                                                  QVT::IQVTPropertyWidgetNotification* notification, void* userData);
TUNEDECK_EXPORT uint32_t CreateCmdButtonPropertyWidget(QVT::IQVTCmdButtonPropertyWidget** out,
                                                       qelui::ui::UI_Node* parent, QVT::QVTRect* bounds, uint32_t id,
                                                       uint8_t fixedHeight, const char16_t* toolTip,
                                                       QVT::IQVTPropertyWidgetNotification* notification,
                                                       void* userData);
TUNEDECK_EXPORT uint32_t CreateStringPropertyWidget(QVT::IQVTStringPropertyWidget** out, qelui::ui::UI_Node* parent,
                                                    QVT::QVTRect* bounds, uint32_t id, uint8_t fixedHeight,
                                                    const char16_t* label, const char16_t* toolTip,
                                                    QVT::IQVTPropertyWidgetNotification* notification, void* userData,
                                                    uint8_t secondaryOption, uint8_t primaryOption);
TUNEDECK_EXPORT uint32_t CreateFileFolderPropertyWidget(QVT::IQVTFileFolderPropertyWidget** out,
                                                        qelui::ui::UI_Node* parent, QVT::QVTRect* bounds, uint32_t id,
                                                        uint8_t fixedHeight, const char16_t* label,
                                                        const char16_t* toolTip,
                                                        QVT::IQVTPropertyWidgetNotification* notification,
                                                        void* userData, uint8_t folderMode);
TUNEDECK_EXPORT uint32_t CreateIntegerPropertyWidget(QVT::IQVTIntegerPropertyWidget** out, qelui::ui::UI_Node* parent,
                                                     QVT::QVTRect* bounds, uint32_t id, uint8_t fixedHeight,
                                                     uint8_t withSlider, const char16_t* label, const char16_t* toolTip,
                                                     QVT::IQVTPropertyWidgetNotification* notification, void* userData);
TUNEDECK_EXPORT uint32_t CreateFloatingPropertyWidget(QVT::IQVTFloatingPropertyWidget** out, qelui::ui::UI_Node* parent,
                                                      QVT::QVTRect* bounds, uint32_t id, uint8_t fixedHeight,
                                                      uint8_t withSlider, const char16_t* label,
                                                      const char16_t* toolTip,
                                                      QVT::IQVTPropertyWidgetNotification* notification,
                                                      void* userData);
TUNEDECK_EXPORT uint32_t CreateEnumPropertyWidget(QVT::IQVTEnumPropertyWidget** out, qelui::ui::UI_Node* parent,
                                                  QVT::QVTRect* bounds, uint32_t id, uint8_t fixedHeight,
                                                  uint8_t ownerFlag, const char16_t* label, const char16_t* toolTip,
                                                  QVT::IQVTPropertyWidgetNotification* notification,
                                                  uint8_t radioForTwo, void* userData);
TUNEDECK_EXPORT uint32_t CreateRatioPropertyWidget(QVT::IQVTRatioPropertyWidget** out, qelui::ui::UI_Node* parent,
                                                   QVT::QVTRect* bounds, uint32_t id, uint8_t fixedHeight,
                                                   const char16_t* label, const char16_t* toolTip,
                                                   QVT::IQVTPropertyWidgetNotification* notification, void* userData);
TUNEDECK_EXPORT uint32_t CreateExEnumPropertyWidget(QVT::IQVTExEnumPropertyWidget** out, qelui::ui::UI_Node* parent,
                                                    QVT::QVTRect* bounds, uint32_t id, uint8_t fixedHeight,
                                                    uint32_t valueKind, const char16_t* label, const char16_t* toolTip,
                                                    QVT::IQVTPropertyWidgetNotification* notification, void* userData);
TUNEDECK_EXPORT uint32_t CreateOptionalPropertyWidget(QVT::IQVTOptionalPropertyWidget** out, qelui::ui::UI_Node* parent,
                                                      QVT::QVTRect* bounds, QVT::IQVTPropertyWidget* inner,
                                                      uint8_t fixedHeight, uint8_t checkBoxStyle);
}

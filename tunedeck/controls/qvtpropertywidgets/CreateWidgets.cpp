// The ten exported creation functions.
#include "WidgetSupport.h"

namespace {

using namespace QVT;

// Each exported function checks its required pointers, turns its byte flags into the arguments of
// one widget class and hands over to the Create template, which constructs the object and settles
// the result. The constructor reports through a trailing code argument, and the Failure value
// passed by the function decides which codes count as a refusal. AnyCode refuses every nonzero
// code, while NegativeCode refuses just those that detail::IsNegative accepts, so a widget can be
// delivered together with a nonzero code. The early argument checks return without writing *out;
// once construction returns or runs out of memory, *out is set to the widget or to null.
enum class Failure { AnyCode, NegativeCode };

// Makes the kind; a refused construction releases it. Running out of
// memory answers null with 0; the window factories' own exceptions pass.
template <class Interface, class Impl, class... Args>
uint32_t Create(Interface** out, Failure failure, Args&&... args)
{
    // Must start at 0, because a constructor that leaves it alone is then read as a success under
    // both policies.
    uint32_t code = 0;
    Impl* widget = nullptr;
    try {
        // The code goes last, after the forwarded arguments, so every Impl constructor used here
        // has to accept it as its final parameter. The try block covers the constructor body as
        // well as the allocation. Any exception other than bad_alloc leaves *out as the caller had
        // it.
        widget = new Impl(std::forward<Args>(args)..., code);
    } catch (const std::bad_alloc&) {
        *out = nullptr;
        // The result is 0 here just as for a plain success, so a caller can tell the two apart
        // only by looking at *out.
        return 0;
    }
    *out = widget;
    // For a nonzero code that IsNegative rejects, AnyCode gives failed = true and the widget is
    // released, whereas NegativeCode gives false and the caller receives both widget and code.
    const bool failed = failure == Failure::AnyCode ? code != 0 : detail::IsNegative(code);
    if (failed) {
        // The widget is given up through its own Release, not delete, and *out is cleared
        // afterwards so the caller never keeps a pointer to a refused object.
        widget->Release();
        *out = nullptr;
    }
    // The constructor's code is returned unchanged in both outcomes; it is a local, so releasing
    // the widget does not affect it.
    return code;
}

} // namespace

extern "C" {

uint32_t CreateBoolPropertyWidget(IQVTBoolPropertyWidget** out, qelui::ui::UI_Node* parent, QVTRect* bounds,
                                  uint32_t id, uint8_t fixedHeight, const char16_t* label, const char16_t* toolTip,
                                  IQVTPropertyWidgetNotification* notification, void* userData)
{
    // Only these three pointers are required. Label, tool tip, notification and user data are
    // passed on unchecked, null included.
    if (!out || !parent || !bounds)
        return kResultNullArgument;
    // Comparing with 0 makes any nonzero byte count as true, so a fixedHeight of 2 acts like 1.
    return Create<IQVTBoolPropertyWidget, IQVTBoolPropertyWidgetImpl>(
        out, Failure::AnyCode, id, parent, bounds, label, toolTip, notification, userData, fixedHeight != 0);
}

uint32_t CreateCmdButtonPropertyWidget(IQVTCmdButtonPropertyWidget** out, qelui::ui::UI_Node* parent, QVTRect* bounds,
                                       uint32_t id, uint8_t fixedHeight, const char16_t* toolTip,
                                       IQVTPropertyWidgetNotification* notification, void* userData)
{
    if (!out || !parent || !bounds)
        return kResultNullArgument;
    return Create<IQVTCmdButtonPropertyWidget, IQVTCmdButtonPropertyWidgetImpl>(
        out, Failure::NegativeCode, id, parent, bounds, toolTip, notification, userData, fixedHeight != 0);
}

uint32_t CreateStringPropertyWidget(IQVTStringPropertyWidget** out, qelui::ui::UI_Node* parent, QVTRect* bounds,
                                    uint32_t id, uint8_t fixedHeight, const char16_t* label, const char16_t* toolTip,
                                    IQVTPropertyWidgetNotification* notification, void* userData,
                                    uint8_t secondaryOption, uint8_t primaryOption)
{
    if (!out || !parent || !bounds)
        return kResultNullArgument;
    // The three flags arrive as adjacent bools, with fixedHeight moved from early in the parameter
    // list to the end. Swapping them would still compile, so check the order against the
    // constructor when changing either side.
    return Create<IQVTStringPropertyWidget, IQVTStringPropertyWidgetImpl>(
        out, Failure::NegativeCode, id, parent, bounds, label, toolTip, notification, userData, secondaryOption != 0,
        primaryOption != 0, fixedHeight != 0);
}

uint32_t CreateFileFolderPropertyWidget(IQVTFileFolderPropertyWidget** out, qelui::ui::UI_Node* parent, QVTRect* bounds,
                                        uint32_t id, uint8_t fixedHeight, const char16_t* label,
                                        const char16_t* toolTip, IQVTPropertyWidgetNotification* notification,
                                        void* userData, uint8_t folderMode)
{
    if (!out || !parent || !bounds)
        return kResultNullArgument;
    // The folder flag comes before the height flag here, the reverse of the exported parameter
    // order.
    return Create<IQVTFileFolderPropertyWidget, IQVTFileFolderPropertyWidgetImpl>(
        out, Failure::NegativeCode, id, parent, bounds, label, toolTip, notification, userData, folderMode != 0,
        fixedHeight != 0);
}

uint32_t CreateIntegerPropertyWidget(IQVTIntegerPropertyWidget** out, qelui::ui::UI_Node* parent, QVTRect* bounds,
                                     uint32_t id, uint8_t fixedHeight, uint8_t withSlider, const char16_t* label,
                                     const char16_t* toolTip, IQVTPropertyWidgetNotification* notification,
                                     void* userData)
{
    if (!out || !parent || !bounds)
        return kResultNullArgument;
    // Here fixedHeight precedes withSlider; both are bools, so the compiler would not notice an
    // exchange.
    return Create<IQVTIntegerPropertyWidget, IQVTIntegerPropertyWidgetImpl>(out, Failure::AnyCode, id, parent, bounds,
                                                                            label, toolTip, notification, userData,
                                                                            fixedHeight != 0, withSlider != 0);
}

uint32_t CreateFloatingPropertyWidget(IQVTFloatingPropertyWidget** out, qelui::ui::UI_Node* parent, QVTRect* bounds,
                                      uint32_t id, uint8_t fixedHeight, uint8_t withSlider, const char16_t* label,
                                      const char16_t* toolTip, IQVTPropertyWidgetNotification* notification,
                                      void* userData)
{
    if (!out || !parent || !bounds)
        return kResultNullArgument;
    return Create<IQVTFloatingPropertyWidget, IQVTFloatingPropertyWidgetImpl>(out, Failure::AnyCode, id, parent, bounds,
                                                                              label, toolTip, notification, userData,
                                                                              fixedHeight != 0, withSlider != 0);
}

uint32_t CreateEnumPropertyWidget(IQVTEnumPropertyWidget** out, qelui::ui::UI_Node* parent, QVTRect* bounds,
                                  uint32_t id, uint8_t fixedHeight, uint8_t ownerFlag, const char16_t* label,
                                  const char16_t* toolTip, IQVTPropertyWidgetNotification* notification,
                                  uint8_t radioForTwo, void* userData)
{
    if (!out || !parent || !bounds)
        return kResultNullArgument;
    // ownerFlag is forwarded as the raw byte, unlike the two flags at the end, so values above 1
    // reach the constructor undiminished.
    return Create<IQVTEnumPropertyWidget, IQVTEnumPropertyWidgetImpl>(out, Failure::AnyCode, id, parent, bounds, label,
                                                                      toolTip, ownerFlag, notification, userData,
                                                                      fixedHeight != 0, radioForTwo != 0);
}

uint32_t CreateRatioPropertyWidget(IQVTRatioPropertyWidget** out, qelui::ui::UI_Node* parent, QVTRect* bounds,
                                   uint32_t id, uint8_t fixedHeight, const char16_t* label, const char16_t* toolTip,
                                   IQVTPropertyWidgetNotification* notification, void* userData)
{
    if (!out || !parent || !bounds)
        return kResultNullArgument;
    return Create<IQVTRatioPropertyWidget, IQVTRatioPropertyWidgetImpl>(
        out, Failure::NegativeCode, id, parent, bounds, label, toolTip, notification, userData, fixedHeight != 0);
}

uint32_t CreateExEnumPropertyWidget(IQVTExEnumPropertyWidget** out, qelui::ui::UI_Node* parent, QVTRect* bounds,
                                    uint32_t id, uint8_t fixedHeight, uint32_t valueKind, const char16_t* label,
                                    const char16_t* toolTip, IQVTPropertyWidgetNotification* notification,
                                    void* userData)
{
    if (!out || !parent || !bounds)
        return kResultNullArgument;
    // A kind whose data size is 0 is turned away before anything is allocated, and *out stays
    // unwritten. Since the pointer check runs first, a null parent combined with such a kind
    // answers kResultNullArgument.
    if (IQVTExEnumPropertyWidgetImpl::DataSizeOf(valueKind) == 0)
        return kResultNoSuchEntry;
    return Create<IQVTExEnumPropertyWidget, IQVTExEnumPropertyWidgetImpl>(out, Failure::NegativeCode, id, parent,
                                                                          bounds, label, toolTip, valueKind,
                                                                          notification, userData, fixedHeight != 0);
}

uint32_t CreateOptionalPropertyWidget(IQVTOptionalPropertyWidget** out, qelui::ui::UI_Node* parent, QVTRect* bounds,
                                      IQVTPropertyWidget* inner, uint8_t fixedHeight, uint8_t checkBoxStyle)
{
    // The wrapped widget is required as well, so inner joins the usual three pointers in the
    // check.
    if (!out || !parent || !bounds || !inner)
        return kResultNullArgument;
    // No id, label, tool tip or notification is passed for this kind; the constructor gets the
    // inner widget instead, then the check box flag ahead of the height flag.
    return Create<IQVTOptionalPropertyWidget, IQVTOptionalPropertyWidgetImpl>(
        out, Failure::NegativeCode, parent, bounds, inner, checkBoxStyle != 0, fixedHeight != 0);
}

} // extern "C"

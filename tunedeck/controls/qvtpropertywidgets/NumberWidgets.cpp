// The whole-number and fractional-number widgets: a number field with an
// optional slider kept in step with it.
#include <limits>

#include "WidgetSupport.h"

namespace QVT {

using detail::NeedWindow;
using detail::TruncateToInt32;

template <class Interface>
NumberPropertyWidget<Interface>::NumberPropertyWidget(uint32_t id, qelui::ui::UI_Node* parent, QVTRect* bounds,
                                                      const char16_t* label, const char16_t* toolTip,
                                                      IQVTPropertyWidgetNotification* notification, void* userData,
                                                      bool fixedHeight, bool withSlider, bool whole, uint32_t& code)
    : mFixedHeight(fixedHeight), mWithSlider(withSlider), mFixedHeightValue(whole ? 17.0f : 20.0f)
{
    const double low = whole ? -2147483648.0 : std::numeric_limits<double>::lowest();
    const double high = whole ? 2147483647.0 : std::numeric_limits<double>::max();
    code = CreateFloatEditWindow(mField.out(), id, parent);
    NeedWindow(mField);
    mField->SetValueChangedCallback(&OnFieldChanged, this);
    mField->SetValueChangingCallback(&OnFieldChanging, this);
    if (whole) {
        mField->SetDecimalPlaces(0);
        mField->SetIncrement(1.0);
    }
    mField->SetMinValue(low);
    mField->SetMaxValue(high);
    const zereviz::UTF16String whole_label = label ? label : u"";
    if (!withSlider) {
        zereviz::UTF16String name, unit;
        SplitLabelUnit(whole_label, name, unit);
        this->mBase.reset(new IQVTPropertyWidgetImpl(mField.get(), id, parent, bounds, name.c_str(), toolTip,
                                                     notification, userData, true, code));
        if (!unit.empty())
            mField->SetLabel(unit.c_str());
    } else if (code == 0) {
        code = CreateSliderWindow(mSlider.out(), id, parent);
        NeedWindow(mSlider);
        mSlider->SetValueChangedCallback(&OnSliderChanged, this);
        mSlider->SetValueChangingCallback(&OnSliderChanging, this);
        mSlider->SetMinValue(low);
        mSlider->SetMaxValue(high);
        this->mBase.reset(new IQVTPropertyWidgetImpl(mSlider.get(), id, parent, bounds, whole_label.c_str(), toolTip,
                                                     notification, userData, true, code));
    }
    if (this->mBase)
        SetBounds(bounds);
}

template <class Interface>
NumberPropertyWidget<Interface>::~NumberPropertyWidget()
{
    this->mBase.reset();
    mField.reset();
    mSlider.reset();
}

template <class Interface>
uint32_t NumberPropertyWidget<Interface>::SetState(uint32_t state)
{
    mField->SetState(state & (kWindowStateShown | kWindowStateDisabled));
    return this->mBase->SetState(state);
}

template <class Interface>
uint32_t NumberPropertyWidget<Interface>::SetBounds(QVTRect* bounds)
{
    if (!bounds)
        return kResultNullArgument;
    if (mFixedHeight)
        bounds->bottom = bounds->top + mFixedHeightValue;
    if (bounds->right - bounds->left < 60.0f)
        return kResultNoSuchEntry;
    mBounds = *bounds;
    const QVTRect field{mBounds.right - 50.0f, mBounds.top, mBounds.right, mBounds.bottom};
    mField->SetBounds(&field);
    // Without a slider this places the field again, before the last 51
    // units, which stay free for the owner.
    QVTRect shared{mBounds.left, mBounds.top, mBounds.right - 51.0f, mBounds.bottom};
    return this->mBase->SetBounds(&shared);
}

template <class Interface>
uint32_t NumberPropertyWidget<Interface>::SetNumber(double value, uint32_t (QVTFloatEditWindow::*field)(double),
                                                    uint32_t (QVTSliderWindow::*slider)(double))
{
    if (mSlider)
        (mSlider.get()->*slider)(value);
    return (mField.get()->*field)(value);
}

template <class Interface>
void NumberPropertyWidget<Interface>::OnFieldChanged(QVTWindow* sender, void* context)
{
    auto* self = static_cast<NumberPropertyWidget*>(context);
    if (!self || !sender)
        return;
    if (self->mSlider)
        self->mSlider->SetValue(self->mField->GetValue());
    self->ReportChange();
}

template <class Interface>
void NumberPropertyWidget<Interface>::OnFieldChanging(QVTWindow* sender, void* context)
{
    auto* self = static_cast<NumberPropertyWidget*>(context);
    if (self && sender && self->mSlider)
        self->mSlider->SetValue(self->mField->GetValue());
}

template <class Interface>
void NumberPropertyWidget<Interface>::OnSliderChanged(QVTWindow* sender, void* context)
{
    auto* self = static_cast<NumberPropertyWidget*>(context);
    if (!self || !sender)
        return;
    self->mField->SetValue(self->mSlider->GetValue());
    self->ReportChange();
}

template <class Interface>
void NumberPropertyWidget<Interface>::OnSliderChanging(QVTWindow* sender, void* context)
{
    auto* self = static_cast<NumberPropertyWidget*>(context);
    if (self && sender)
        self->mField->SetValue(self->mSlider->GetValue());
}

template class NumberPropertyWidget<IQVTIntegerPropertyWidget>;
template class NumberPropertyWidget<IQVTFloatingPropertyWidget>;

IQVTIntegerPropertyWidgetImpl::IQVTIntegerPropertyWidgetImpl(uint32_t id, qelui::ui::UI_Node* parent, QVTRect* bounds,
                                                             const char16_t* label, const char16_t* toolTip,
                                                             IQVTPropertyWidgetNotification* notification,
                                                             void* userData, bool fixedHeight, bool withSlider,
                                                             uint32_t& code)
    : NumberPropertyWidget(id, parent, bounds, label, toolTip, notification, userData, fixedHeight, withSlider, true,
                           code)
{
}

IQVTIntegerPropertyWidgetImpl::~IQVTIntegerPropertyWidgetImpl() = default;

uint32_t IQVTIntegerPropertyWidgetImpl::SetMinValue(int32_t v)
{
    return SetNumber(v, &QVTFloatEditWindow::SetMinValue, &QVTSliderWindow::SetMinValue);
}
int32_t IQVTIntegerPropertyWidgetImpl::GetMinValue() { return TruncateToInt32(mField->GetMinValue()); }
uint32_t IQVTIntegerPropertyWidgetImpl::SetMaxValue(int32_t v)
{
    return SetNumber(v, &QVTFloatEditWindow::SetMaxValue, &QVTSliderWindow::SetMaxValue);
}
int32_t IQVTIntegerPropertyWidgetImpl::GetMaxValue() { return TruncateToInt32(mField->GetMaxValue()); }
uint32_t IQVTIntegerPropertyWidgetImpl::SetValue(int32_t v)
{
    return SetNumber(v, &QVTFloatEditWindow::SetValue, &QVTSliderWindow::SetValue);
}
int32_t IQVTIntegerPropertyWidgetImpl::GetValue() { return TruncateToInt32(mField->GetValue()); }

IQVTFloatingPropertyWidgetImpl::IQVTFloatingPropertyWidgetImpl(uint32_t id, qelui::ui::UI_Node* parent, QVTRect* bounds,
                                                               const char16_t* label, const char16_t* toolTip,
                                                               IQVTPropertyWidgetNotification* notification,
                                                               void* userData, bool fixedHeight, bool withSlider,
                                                               uint32_t& code)
    : NumberPropertyWidget(id, parent, bounds, label, toolTip, notification, userData, fixedHeight, withSlider, false,
                           code)
{
}

IQVTFloatingPropertyWidgetImpl::~IQVTFloatingPropertyWidgetImpl() = default;

uint32_t IQVTFloatingPropertyWidgetImpl::SetMinValue(double v)
{
    return SetNumber(v, &QVTFloatEditWindow::SetMinValue, &QVTSliderWindow::SetMinValue);
}
uint32_t IQVTFloatingPropertyWidgetImpl::SetMaxValue(double v)
{
    return SetNumber(v, &QVTFloatEditWindow::SetMaxValue, &QVTSliderWindow::SetMaxValue);
}
uint32_t IQVTFloatingPropertyWidgetImpl::SetValue(double v)
{
    return SetNumber(v, &QVTFloatEditWindow::SetValue, &QVTSliderWindow::SetValue);
}

} // namespace QVT

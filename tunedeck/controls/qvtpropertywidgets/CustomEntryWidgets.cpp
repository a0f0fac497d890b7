// The ratio widget and the custom-value widget: a pop-up list whose custom
// entry shows editors right of the list.
#include <cstring>

#include "WidgetSupport.h"
#include "qelmediatypes/FrameRate.h"

namespace QVT {

using detail::IsNegative;
using detail::NeedWindow;

// The shared list

template <class Interface, class Item, class Entry>
void CustomListPropertyWidget<Interface, Item, Entry>::MakeList(uint32_t id, qelui::ui::UI_Node* parent,
                                                                const QVTRect* bounds, const char16_t* label,
                                                                const char16_t* toolTip,
                                                                IQVTPropertyWidgetNotification* notification,
                                                                void* userData, uint32_t& code)
{
    code = CreatePopUpWindow(mList.out(), id, parent);
    if (IsNegative(code))
        return;
    NeedWindow(mList);
    this->mBase.reset(new IQVTPropertyWidgetImpl(mList.get(), id, parent, bounds, label, toolTip, notification,
                                                 userData, true, code));
}

template <class Interface, class Item, class Entry>
uint32_t CustomListPropertyWidget<Interface, Item, Entry>::SetState(uint32_t state)
{
    const uint32_t result = this->mBase->SetState(state);
    Refresh();
    return result;
}

template <class Interface, class Item, class Entry>
QVTRect* CustomListPropertyWidget<Interface, Item, Entry>::GetBounds(QVTRect* out)
{
    if (out)
        *out = mBounds;
    return out;
}

template <class Interface, class Item, class Entry>
uint32_t CustomListPropertyWidget<Interface, Item, Entry>::AddItem(const Item* item, uint8_t select)
{
    if (!item)
        return kResultNullArgument;
    auto entry = std::make_unique<Entry>();
    entry->item = *item;
    entry->item.text = item->text.empty() ? zereviz::utility::NumberToString(item->value) : item->text;
    CopyData(*entry, *item);
    if (entry->item.isCustom)
        mCustomValue = entry->item.value;
    mList->AddItem(entry->item.text.c_str(), entry->item.value, false);
    mEntries.push_back(std::move(entry));
    const auto index = static_cast<uint32_t>(mEntries.size() - 1);
    if (select || index == 0)
        SetSelectedIndex(index);
    return 0;
}

template <class Interface, class Item, class Entry>
Item* CustomListPropertyWidget<Interface, Item, Entry>::GetItem(uint32_t index)
{
    return index < mEntries.size() ? &mEntries[index]->item : nullptr;
}

template <class Interface, class Item, class Entry>
uint32_t CustomListPropertyWidget<Interface, Item, Entry>::RemoveAllItems()
{
    mEntries.clear();
    mList->RemoveAllItems();
    return 0;
}

template <class Interface, class Item, class Entry>
uint32_t CustomListPropertyWidget<Interface, Item, Entry>::SetSelectedIndex(uint32_t index)
{
    mSelected = index;
    mList->SetSelectedIndex(index);
    Refresh();
    return 0;
}

template <class Interface, class Item, class Entry>
uint32_t CustomListPropertyWidget<Interface, Item, Entry>::SelectItemByValue(uint32_t value)
{
    for (size_t i = 0; i < mEntries.size(); ++i) {
        if (mEntries[i]->item.value == value) {
            mSelected = static_cast<uint32_t>(i);
            // The editor follows at the next refresh.
            return mList->SetSelectedIndex(mSelected);
        }
    }
    return kResultNoSuchEntry;
}

template <class Interface, class Item, class Entry>
uint32_t CustomListPropertyWidget<Interface, Item, Entry>::SetCustomItemValue(uint32_t value)
{
    mCustomValue = value;
    for (auto& entry : mEntries) {
        entry->item.isCustom = entry->item.value == value;
        if (!entry->item.isCustom)
            DropData(*entry);
    }
    return SetSelectedIndex(mSelected);
}

template <class Interface, class Item, class Entry>
Entry* CustomListPropertyWidget<Interface, Item, Entry>::FirstCustom()
{
    for (auto& entry : mEntries)
        if (entry->item.isCustom)
            return entry.get();
    return nullptr;
}

template <class Interface, class Item, class Entry>
Entry* CustomListPropertyWidget<Interface, Item, Entry>::Selected()
{
    return mSelected < mEntries.size() ? mEntries[mSelected].get() : nullptr;
}

template <class Interface, class Item, class Entry>
void CustomListPropertyWidget<Interface, Item, Entry>::OnListChosen(QVTWindow*, void* context)
{
    auto* self = static_cast<CustomListPropertyWidget*>(context);
    self->SetSelectedIndex(self->mList->GetSelectedIndex());
    self->ReportChange();
}

template class CustomListPropertyWidget<IQVTRatioPropertyWidget, PropertyRatioItem, RatioEntry>;
template class CustomListPropertyWidget<IQVTExEnumPropertyWidget, PropertyExEnumItem, ExEnumEntry>;

// Ratio

IQVTRatioPropertyWidgetImpl::IQVTRatioPropertyWidgetImpl(uint32_t id, qelui::ui::UI_Node* parent, QVTRect* bounds,
                                                         const char16_t* label, const char16_t* toolTip,
                                                         IQVTPropertyWidgetNotification* notification, void* userData,
                                                         bool fixedHeight, uint32_t& code)
{
    mFixedHeight = fixedHeight;
    if (bounds)
        mBounds = *bounds;
    MakeList(id, parent, bounds, label, toolTip, notification, userData, code);
    if (IsNegative(code))
        return;
    code = CreateFloatEditWindow(mNumerator.out(), 1, parent);
    if (IsNegative(code))
        return;
    NeedWindow(mNumerator);
    code = CreateFloatEditWindow(mDenominator.out(), 2, parent);
    if (IsNegative(code))
        return;
    NeedWindow(mDenominator);
    code = CreateStaticTextWindow(mSeparator.out(), id, parent);
    if (IsNegative(code))
        return;
    NeedWindow(mSeparator);
    for (QVTFloatEditWindow* field : {mNumerator.get(), mDenominator.get()}) {
        field->SetDecimalPlaces(0);
        field->SetAlignment(1);
        field->SetMinValue(1.0);
        field->SetMaxValue(256.0);
        field->SetValueChangedCallback(&OnFieldChanged, this);
        field->SetState(kWindowStateShown);
        field->SetIncrement(1.0);
    }
    mList->SetSelectionChangedCallback(&OnListChosen, this);
    mSeparator->SetState(kWindowStateShown);
    mSeparator->SetAlignment(1);
    mSeparator->SetText(u":");
    SetBounds(bounds);
}

IQVTRatioPropertyWidgetImpl::~IQVTRatioPropertyWidgetImpl()
{
    mBase.reset();
    mList.reset();
    mNumerator.reset();
    mDenominator.reset();
    mSeparator.reset();
}

uint32_t IQVTRatioPropertyWidgetImpl::SetBounds(QVTRect* bounds)
{
    if (!bounds)
        return kResultNullArgument;
    if (mFixedHeight)
        bounds->bottom = bounds->top + 18.0f;
    mBounds = *bounds;
    const float r = mBounds.right, t = mBounds.top, b = mBounds.bottom;
    const QVTRect numerator{r - 64.0f, t, r - 34.0f, b};
    const QVTRect denominator{r - 30.0f, t, r, b};
    const QVTRect separator{r - 36.0f, t, r - 28.0f, b};
    mNumerator->SetBounds(&numerator);
    mDenominator->SetBounds(&denominator);
    mSeparator->SetBounds(&separator);
    QVTRect list{mBounds.left, t, r - 70.0f, b};
    return mBase->SetBounds(&list);
}

uint32_t IQVTRatioPropertyWidgetImpl::SetCustomRatio(uint32_t numerator, uint32_t denominator)
{
    const uint32_t result = StoreCustomRatio(numerator, denominator);
    Refresh();
    return result;
}

uint32_t IQVTRatioPropertyWidgetImpl::GetCustomRatio(uint32_t* numerator, uint32_t* denominator)
{
    if (!numerator || !denominator)
        return kResultNullArgument;
    const RatioEntry* custom = FirstCustom();
    if (!custom)
        return kResultNoCustomEntry;
    *numerator = custom->item.numerator;
    *denominator = custom->item.denominator;
    return 0;
}

uint32_t IQVTRatioPropertyWidgetImpl::StoreCustomRatio(uint32_t numerator, uint32_t denominator)
{
    RatioEntry* custom = FirstCustom();
    if (!custom)
        return kResultNoSuchEntry;
    custom->item.numerator = numerator;
    custom->item.denominator = denominator;
    return 0;
}

void IQVTRatioPropertyWidgetImpl::Refresh()
{
    if (!mList || !mNumerator || !mDenominator || !mSeparator)
        return;
    mSelected = mList->GetSelectedIndex();
    const RatioEntry* entry = Selected();
    if (!entry)
        return;
    const uint32_t state = GetState();
    uint32_t editor = 0;
    if (state & kWindowStateShown)
        editor = entry->item.isCustom ? kWindowStateShown : 0;
    if (state & kWindowStateDisabled)
        editor |= kWindowStateDisabled;
    mNumerator->SetValue(entry->item.numerator);
    mDenominator->SetValue(entry->item.denominator);
    mNumerator->SetState(editor);
    mDenominator->SetState(editor);
    mSeparator->SetState(editor);
}

void IQVTRatioPropertyWidgetImpl::OnFieldChanged(QVTWindow* sender, void* context)
{
    auto* self = static_cast<IQVTRatioPropertyWidgetImpl*>(context);
    const RatioEntry* entry = self->Selected();
    if (!entry || !entry->item.isCustom || !sender)
        return;
    uint32_t numerator = 1, denominator = 1;
    self->GetCustomRatio(&numerator, &denominator);
    QVTFloatEditWindow* field = sender == self->mNumerator.get() ? self->mNumerator.get() : self->mDenominator.get();
    const uint32_t typed = detail::TruncateToUInt32(field->GetValue());
    if (sender->GetID() == 1)
        numerator = typed;
    else if (sender->GetID() == 2)
        denominator = typed;
    self->StoreCustomRatio(numerator, denominator);
    self->ReportChange();
}

// Custom value

uint32_t IQVTExEnumPropertyWidgetImpl::DataSizeOf(uint32_t valueKind)
{
    switch (valueKind) {
    case kExEnumFloat:
    case kExEnumInt32: return 4;
    case kExEnumDouble:
    case kExEnumFrameRate: return 8;
    }
    return 0;
}

IQVTExEnumPropertyWidgetImpl::IQVTExEnumPropertyWidgetImpl(uint32_t id, qelui::ui::UI_Node* parent, QVTRect* bounds,
                                                           const char16_t* label, const char16_t* toolTip,
                                                           uint32_t valueKind,
                                                           IQVTPropertyWidgetNotification* notification, void* userData,
                                                           bool fixedHeight, uint32_t& code)
    : mValueKind(valueKind)
{
    mFixedHeight = fixedHeight;
    if (bounds)
        mBounds = *bounds;
    MakeList(id, parent, bounds, label, toolTip, notification, userData, code);
    if (IsNegative(code))
        return;
    code = CreateFloatEditWindow(mField.out(), id, parent);
    if (IsNegative(code))
        return;
    NeedWindow(mField);
    mField->SetDecimalPlaces(valueKind == kExEnumInt32 ? 0 : 3);
    mField->SetMinValue(1.0);
    mField->SetMaxValue(60.0);
    mField->SetValueChangedCallback(&OnFieldChanged, this);
    mList->SetSelectionChangedCallback(&OnListChosen, this);
    mBase->SetState(kWindowStateShown);
    Refresh();
    SetBounds(bounds);
}

IQVTExEnumPropertyWidgetImpl::~IQVTExEnumPropertyWidgetImpl()
{
    mBase.reset();
    mList.reset();
    mField.reset();
}

uint32_t IQVTExEnumPropertyWidgetImpl::SetBounds(QVTRect* bounds)
{
    if (!bounds)
        return kResultNullArgument;
    if (mFixedHeight)
        bounds->bottom = bounds->top + 20.0f;
    mBounds = *bounds;
    const QVTRect field{mBounds.right - 65.0f, mBounds.top, mBounds.right - 5.0f, mBounds.bottom};
    mField->SetBounds(&field);
    QVTRect list{mBounds.left, mBounds.top, mBounds.right - 70.0f, mBounds.bottom};
    return mBase->SetBounds(&list);
}

void IQVTExEnumPropertyWidgetImpl::SetEntryData(ExEnumEntry& entry, const void* data, uint32_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (data && size > 0)
        entry.bytes.assign(bytes, bytes + size);
    else
        entry.bytes.clear();
    entry.item.data = entry.bytes.empty() ? nullptr : entry.bytes.data();
    entry.item.dataSize = static_cast<uint32_t>(entry.bytes.size());
}

void IQVTExEnumPropertyWidgetImpl::CopyData(ExEnumEntry& entry, const PropertyExEnumItem& item)
{
    SetEntryData(entry, item.data, item.dataSize);
}

void IQVTExEnumPropertyWidgetImpl::DropData(ExEnumEntry& entry) { SetEntryData(entry, nullptr, 0); }

uint32_t IQVTExEnumPropertyWidgetImpl::SetCustomValue(const void* data, uint32_t size)
{
    if (!data)
        return kResultNullArgument;
    if (size != DataSizeOf(mValueKind))
        return kResultNoSuchEntry;
    // Without a custom entry nothing is stored, and the caller hears so.
    const uint32_t result = StoreCustomValue(data, size);
    Refresh();
    return result;
}

uint32_t IQVTExEnumPropertyWidgetImpl::GetCustomValue(void* data, uint32_t* size)
{
    if (!size)
        return kResultNullArgument;
    const ExEnumEntry* custom = FirstCustom();
    if (!custom)
        return 0;
    *size = custom->item.dataSize;
    if (data && !custom->bytes.empty())
        std::memcpy(data, custom->bytes.data(), custom->bytes.size());
    return 0;
}

uint32_t IQVTExEnumPropertyWidgetImpl::StoreCustomValue(const void* data, uint32_t size)
{
    if (!data)
        return kResultNullArgument;
    if (size != DataSizeOf(mValueKind))
        return kResultNoSuchEntry;
    ExEnumEntry* custom = FirstCustom();
    if (!custom)
        return kResultNoSuchEntry;
    SetEntryData(*custom, data, size);
    return 0;
}

double IQVTExEnumPropertyWidgetImpl::DataToField(const ExEnumEntry& entry) const
{
    // Data of another size than the kind's is not read.
    if (entry.bytes.size() != DataSizeOf(mValueKind))
        return 0.0;
    switch (mValueKind) {
    case kExEnumFloat: {
        float v;
        std::memcpy(&v, entry.bytes.data(), 4);
        return v;
    }
    case kExEnumDouble: {
        double v;
        std::memcpy(&v, entry.bytes.data(), 8);
        return v;
    }
    case kExEnumInt32: {
        int32_t v;
        std::memcpy(&v, entry.bytes.data(), 4);
        return v;
    }
    case kExEnumFrameRate: {
        int64_t ticks;
        std::memcpy(&ticks, entry.bytes.data(), 8);
        return qelmediatypes::FrameRate::Create(ticks).GetValue();
    }
    }
    return 0.0;
}

void IQVTExEnumPropertyWidgetImpl::Refresh()
{
    if (!mList || !mField)
        return;
    mSelected = mList->GetSelectedIndex();
    const ExEnumEntry* entry = Selected();
    if (!entry)
        return;
    mField->SetValue(DataToField(*entry));
    const uint32_t state = GetState();
    if ((state & kWindowStateDisabled) || !entry->item.isCustom)
        mField->SetState(kWindowStateDisabled);
    else
        mField->SetState(state & kWindowStateShown);
}

void IQVTExEnumPropertyWidgetImpl::OnFieldChanged(QVTWindow*, void* context)
{
    auto* self = static_cast<IQVTExEnumPropertyWidgetImpl*>(context);
    const ExEnumEntry* entry = self->Selected();
    if (!entry || !entry->item.isCustom)
        return;
    const double value = self->mField->GetValue();
    switch (self->mValueKind) {
    case kExEnumFloat: {
        const float v = static_cast<float>(value);
        self->StoreCustomValue(&v, 4);
        break;
    }
    case kExEnumDouble: self->StoreCustomValue(&value, 8); break;
    case kExEnumInt32: {
        const int32_t v = detail::TruncateToInt32(value);
        self->StoreCustomValue(&v, 4);
        break;
    }
    case kExEnumFrameRate: {
        const int64_t ticks = qelmediatypes::FrameRate(value).GetTicksPerFrame();
        self->StoreCustomValue(&ticks, 8);
        break;
    }
    }
    self->ReportChange();
}

} // namespace QVT

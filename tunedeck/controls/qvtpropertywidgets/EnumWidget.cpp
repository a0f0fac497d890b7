// The choice-list widget: three presentations made at once (plain text,
// pop-up list, radio buttons), of which the number of entries picks one.
#include "WidgetSupport.h"

namespace QVT {

using detail::NeedWindow;

IQVTEnumPropertyWidgetImpl::IQVTEnumPropertyWidgetImpl(uint32_t id, qelui::ui::UI_Node* parent, QVTRect* bounds,
                                                       const char16_t* label, const char16_t* toolTip,
                                                       uint8_t ownerFlag, IQVTPropertyWidgetNotification* notification,
                                                       void* userData, bool fixedHeight, bool radioForTwo,
                                                       uint32_t& code)
    : mOwnerFlag(ownerFlag), mFixedHeight(fixedHeight), mRadioForTwo(radioForTwo)
{
    code = CreateStaticTextWindow(mText.out(), id, parent);
    if (code != 0)
        return;
    NeedWindow(mText);
    code = CreatePopUpWindow(mList.out(), id, parent);
    if (code != 0)
        return;
    NeedWindow(mList);
    code = CreateRadioButtonGroupWindow(mRadio.out(), id, parent);
    if (code != 0)
        return;
    NeedWindow(mRadio);

    mTextImpl.reset(new IQVTPropertyWidgetImpl(mText.get(), id, parent, bounds, label, toolTip, notification, userData,
                                               true, code));
    if (code != 0)
        return;
    mListImpl.reset(new IQVTPropertyWidgetImpl(mList.get(), id, parent, bounds, label, toolTip, notification, userData,
                                               true, code));
    if (code != 0)
        return;
    mRadioImpl.reset(new IQVTPropertyWidgetImpl(mRadio.get(), id, parent, bounds, label, toolTip, notification,
                                                userData, true, code));
    if (code != 0)
        return;

    mTextImpl->AddRef();
    mCurrent.reset(mTextImpl.get());
    mMode = kModeText;
    mRadio->SetSelectionChangedCallback(&OnRadioChosen, this);
    mRadio->SetToolTip(toolTip ? toolTip : u"");
    mList->SetSelectionChangedCallback(&OnListChosen, this);
    mListImpl->SetState(0);
    mRadioImpl->SetState(0);
    SetBounds(bounds);
}

IQVTEnumPropertyWidgetImpl::~IQVTEnumPropertyWidgetImpl()
{
    mItems.clear();
    mTextImpl.reset();
    mListImpl.reset();
    mRadioImpl.reset();
    mText.reset();
    mList.reset();
    mRadio.reset();
    mCurrent.reset();
}

IQVTPropertyWidgetImpl* IQVTEnumPropertyWidgetImpl::GetPresentation(Mode mode) const
{
    switch (mode) {
    case kModeText: return mTextImpl.get();
    case kModeRadio: return mRadioImpl.get();
    case kModeList: return mListImpl.get();
    }
    return nullptr;
}

template <class F>
void IQVTEnumPropertyWidgetImpl::ForEachPresentation(F f)
{
    for (IQVTPropertyWidgetImpl* p : {mTextImpl.get(), mListImpl.get(), mRadioImpl.get()})
        f(p);
}

void* IQVTEnumPropertyWidgetImpl::SetUserData(void* data)
{
    ForEachPresentation([&](IQVTPropertyWidgetImpl* p) { p->SetUserData(data); });
    return nullptr;
}

uint32_t IQVTEnumPropertyWidgetImpl::SetNotification(IQVTPropertyWidgetNotification* notification,
                                                     IQVTPropertyWidgetNotification** previous)
{
    if (previous)
        mCurrent->GetNotification(previous);
    ForEachPresentation([&](IQVTPropertyWidgetImpl* p) { p->SetNotification(notification, nullptr); });
    return 0;
}

uint32_t IQVTEnumPropertyWidgetImpl::SetLabel(const char16_t* label)
{
    ForEachPresentation([&](IQVTPropertyWidgetImpl* p) { p->SetLabel(label); });
    return 0;
}

uint32_t IQVTEnumPropertyWidgetImpl::SetToolTip(const char16_t* text)
{
    ForEachPresentation([&](IQVTPropertyWidgetImpl* p) { p->SetToolTip(text); });
    return 0;
}

uint32_t IQVTEnumPropertyWidgetImpl::SetBounds(QVTRect* bounds)
{
    if (!bounds)
        return kResultNullArgument;
    if (mFixedHeight)
        bounds->bottom = bounds->top + 20.0f;
    ForEachPresentation([&](IQVTPropertyWidgetImpl* p) { p->SetBounds(bounds); });
    return 0;
}

uint32_t IQVTEnumPropertyWidgetImpl::SetParent(void* parent)
{
    ForEachPresentation([&](IQVTPropertyWidgetImpl* p) { p->SetParent(parent); });
    return 0;
}

uint32_t IQVTEnumPropertyWidgetImpl::SetShowLabel(bool show)
{
    ForEachPresentation([&](IQVTPropertyWidgetImpl* p) { p->SetShowLabel(show); });
    return 0;
}

uint32_t IQVTEnumPropertyWidgetImpl::SetLabelWidth(float width)
{
    ForEachPresentation([&](IQVTPropertyWidgetImpl* p) { p->SetLabelWidth(width); });
    return 0;
}

void IQVTEnumPropertyWidgetImpl::SwitchTo(Mode mode)
{
    const uint32_t state = mCurrent->GetState();
    mCurrent->SetState(0);
    IQVTPropertyWidgetImpl* next = GetPresentation(mode);
    next->AddRef();
    mCurrent.reset(next);
    mCurrent->SetState(state);
    mMode = mode;
}

uint32_t IQVTEnumPropertyWidgetImpl::AddItem(const PropertyEnumItem* item, uint8_t select)
{
    if (!item)
        return kResultNullArgument;
    auto copy = std::make_unique<PropertyEnumItem>(*item);
    if (copy->text.empty())
        copy->text = zereviz::utility::NumberToString(copy->value);
    const size_t before = mItems.size();
    if (mRadioForTwo) {
        if (before == 1)
            SwitchTo(kModeRadio);
        else if (before == 2)
            SwitchTo(kModeList);
    } else if (before == 1) {
        SwitchTo(kModeList);
    }
    PropertyEnumItem& entry = *copy;
    mItems.push_back(std::move(copy));
    mList->AddItem(entry.text.c_str(), entry.value, false);
    mText->SetText(entry.text.c_str());
    mRadio->AddItem(entry.text.c_str(), entry.value);
    if (select || before == 0) {
        const auto index = static_cast<uint32_t>(before);
        mRadio->SetSelectedIndex(index);
        mList->SetSelectedIndex(index);
        mSelected = index;
    }
    return 0;
}

PropertyEnumItem* IQVTEnumPropertyWidgetImpl::GetItem(uint32_t index)
{
    return index < mItems.size() ? mItems[index].get() : nullptr;
}

uint32_t IQVTEnumPropertyWidgetImpl::RemoveAllItems()
{
    mItems.clear();
    mText->SetText(u"");
    mList->RemoveAllItems();
    mRadio->RemoveAllItems();
    SwitchTo(kModeText);
    return 0;
}

uint32_t IQVTEnumPropertyWidgetImpl::SetSelectedIndex(uint32_t index)
{
    mSelected = index;
    mList->SetSelectedIndex(index);
    mRadio->SetSelectedIndex(index);
    return 0;
}

uint32_t IQVTEnumPropertyWidgetImpl::SelectItemByValue(uint32_t value)
{
    for (size_t i = 0; i < mItems.size(); ++i) {
        if (mItems[i]->value != value)
            continue;
        mSelected = static_cast<uint32_t>(i);
        mList->SetSelectedIndex(mSelected);
        return mRadio->SetSelectedIndex(mSelected);
    }
    return kResultNoSuchEntry;
}

void IQVTEnumPropertyWidgetImpl::OnListChosen(QVTWindow*, void* context)
{
    auto* self = static_cast<IQVTEnumPropertyWidgetImpl*>(context);
    self->SetSelectedIndex(self->mList->GetSelectedIndex());
    self->ReportChange();
}

void IQVTEnumPropertyWidgetImpl::OnRadioChosen(QVTWindow*, void* context)
{
    auto* self = static_cast<IQVTEnumPropertyWidgetImpl*>(context);
    self->SetSelectedIndex(self->mRadio->GetSelectedIndex());
    self->ReportChange();
}

} // namespace QVT

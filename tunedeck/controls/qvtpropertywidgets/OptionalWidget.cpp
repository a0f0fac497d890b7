// The optional-value widget: an on/off control in front of an inner
// widget, which is enabled only while the option is on.
#include <algorithm>
#include <cmath>

#include "WidgetSupport.h"

namespace QVT {

using detail::IsNegative;
using detail::NeedWindow;

QVTOptionalPropertyNotification::QVTOptionalPropertyNotification(IQVTPropertyWidgetNotification* owner,
                                                                 IQVTPropertyWidget* sender)
    : mSender(sender)
{
    if (owner) {
        owner->AddRef();
        mOwner.reset(owner);
    }
}

QVTOptionalPropertyNotification::~QVTOptionalPropertyNotification() = default;

uint32_t QVTOptionalPropertyNotification::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return kResultNoOwner;
    if (!(iid == IQVTPropertyWidgetNotification::kIID || iid == IVUnknown::kIID))
        return kResultNotSupported;
    AddRef();
    *out = static_cast<IQVTPropertyWidgetNotification*>(this);
    return 0;
}

uint32_t QVTOptionalPropertyNotification::Release()
{
    const uint32_t count = --mRefCount;
    if (count == 0)
        delete this;
    return count;
}

uint32_t QVTOptionalPropertyNotification::OnWidgetChanged(IQVTPropertyWidget*)
{
    if (!mOwner || !mSender)
        return kResultNoOwner;
    return mOwner->OnWidgetChanged(mSender);
}

namespace {

// An inner widget whose label the wrapper shows in a name window of its
// own: a whole or fractional number widget without a slider.
NumberWidgetFace* PlainNumberWidget(IQVTPropertyWidget* inner)
{
    void* face = nullptr;
    if (inner->QueryInterface(IQVTEnumPropertyWidget::kIID, &face) == 0) {
        static_cast<IQVTEnumPropertyWidget*>(face)->Release();
        return nullptr;
    }
    bool number = false;
    for (const QDR::IID& iid : {IQVTIntegerPropertyWidget::kIID, IQVTFloatingPropertyWidget::kIID}) {
        face = nullptr;
        if (inner->QueryInterface(iid, &face) == 0) {
            static_cast<IQVTPropertyWidget*>(face)->Release();
            number = true;
        }
    }
    if (!number)
        return nullptr;
    auto* numberFace = dynamic_cast<NumberWidgetFace*>(inner);
    return numberFace && !numberFace->HasSlider() ? numberFace : nullptr;
}

} // namespace

IQVTOptionalPropertyWidgetImpl::IQVTOptionalPropertyWidgetImpl(qelui::ui::UI_Node* parent, QVTRect* bounds,
                                                               IQVTPropertyWidget* inner, bool checkBoxStyle,
                                                               bool fixedHeight, uint32_t& code)
    : mCheckBoxStyle(checkBoxStyle), mFixedHeight(fixedHeight)
{
    inner->AddRef();
    mInner.reset(inner);
    code = 0;
    try {

        Held<IQVTPropertyWidgetNotification> owner;
        inner->GetNotification(owner.out());
        const bool showLabel = inner->GetShowLabel();
        inner->SetShowLabel(false);
        inner->SetState(kWindowStateDisabled);

        mAdapter.reset(new QVTOptionalPropertyNotification(owner.get(), this));
        inner->SetNotification(mAdapter.get(), nullptr);

        const uint32_t id = inner->GetID();
        const zereviz::UTF16String toolTip = inner->GetToolTip();
        zereviz::UTF16String label = inner->GetLabel(), unit;
        NumberWidgetFace* number = PlainNumberWidget(inner);
        if (number) {
            zereviz::UTF16String name;
            SplitLabelUnit(label, name, unit);
            label = name;
            code = CreateStaticTextWindow(mName.out(), id, parent);
            if (code != 0)
                return;
            NeedWindow(mName);
            mName->SetText(label.c_str());
            mName->SetToolTip(toolTip.c_str());
        }

        if (checkBoxStyle) {
            code = CreateCheckBoxWindow(mCheckBox.out(), id, parent);
            if (IsNegative(code))
                return;
            NeedWindow(mCheckBox);
            mBase.reset(new IQVTPropertyWidgetImpl(mCheckBox.get(), id, parent, bounds, label.c_str(), toolTip.c_str(),
                                                   mAdapter.get(), inner->GetUserData(), true, code));
            mCheckBox->SetChangeCallback(&OnCheckChanged, this);
            mCheckBox->SetValue(mOptionSet);
        } else {
            code = CreateRadioButtonGroupWindow(mRadio.out(), id, parent);
            if (IsNegative(code))
                return;
            NeedWindow(mRadio);
            mRadio->AddItem(u"", 0);
            mRadio->AddItem(u"", 1);
            mRadio->SelectItemByID(mOptionSet ? 1 : 0);
            mBase.reset(new IQVTPropertyWidgetImpl(mRadio.get(), id, parent, bounds, label.c_str(), toolTip.c_str(),
                                                   mAdapter.get(), inner->GetUserData(), true, code));
            mRadio->SetSelectionChangedCallback(&OnRadioChosen, this);
        }
        owner.reset();

        if (number) {
            mBase->SetShowLabel(false);
            // The name window stands where the label was: hide it now, not
            // at the owner's first SetState.
            mBase->SetState(mBase->GetState());
            if (!unit.empty())
                number->SetUnits(unit.c_str());
        } else {
            mBase->SetShowLabel(showLabel);
        }
        SetBounds(bounds);
        ApplyInnerState();
    } catch (...) {
        // The inner widget keeps the adapter; it must not report a widget
        // that was never made.
        if (mAdapter)
            mAdapter->DropSender();
        throw;
    }
}

IQVTOptionalPropertyWidgetImpl::~IQVTOptionalPropertyWidgetImpl()
{
    // The inner widget may outlive this one and still hold the adapter.
    if (mAdapter)
        mAdapter->DropSender();
    mBase.reset();
    mInner.reset();
    mCheckBox.reset();
    mName.reset();
    mRadio.reset();
    mAdapter.reset();
}

void IQVTOptionalPropertyWidgetImpl::ApplyInnerState()
{
    const uint32_t shown = mState & kWindowStateShown;
    if ((mState & kWindowStateDisabled) || !mOptionSet)
        mInner->SetState(shown | kWindowStateDisabled);
    else
        mInner->SetState(shown);
}

void* IQVTOptionalPropertyWidgetImpl::SetUserData(void* data)
{
    mInner->SetUserData(data);
    return mBase->SetUserData(data);
}

uint32_t IQVTOptionalPropertyWidgetImpl::SetState(uint32_t state)
{
    mState = state;
    const uint32_t result = mBase->SetState(state);
    if (mName)
        mName->SetState(state & (kWindowStateShown | kWindowStateDisabled));
    ApplyInnerState();
    return result;
}

uint32_t IQVTOptionalPropertyWidgetImpl::SetNotification(IQVTPropertyWidgetNotification* notification,
                                                         IQVTPropertyWidgetNotification** previous)
{
    // From now on the inner widget reports as itself.
    mInner->SetNotification(notification, nullptr);
    return mBase->SetNotification(notification, previous);
}

uint32_t IQVTOptionalPropertyWidgetImpl::SetToolTip(const char16_t* text)
{
    if (mName)
        mName->SetToolTip(text ? text : u"");
    return mBase->SetToolTip(text);
}

uint32_t IQVTOptionalPropertyWidgetImpl::SetParent(void* parent)
{
    mInner->SetParent(parent);
    return mBase->SetParent(parent);
}

uint32_t IQVTOptionalPropertyWidgetImpl::SetLabelWidth(float width)
{
    mInner->SetLabelWidth(width);
    const uint32_t result = mBase->SetLabelWidth(width);
    QVTRect bounds = mBounds;
    SetBounds(&bounds);
    return result;
}

uint32_t IQVTOptionalPropertyWidgetImpl::SetBounds(QVTRect* bounds)
{
    if (!bounds)
        return kResultNullArgument;
    const float w = GetLabelWidth();
    if (mFixedHeight)
        bounds->bottom = bounds->top + 18.0f;
    mBounds = *bounds;
    float e;
    if (mCheckBoxStyle && mName)
        e = mBounds.left + 18.0f;
    else if (mCheckBoxStyle)
        e = mBounds.left + w + 22.0f;
    else // a rectangle narrower than the label column leaves the radio part no share
        e = mBounds.left + w + std::trunc(std::max(0.0f, mBounds.right - mBounds.left - w) * 2.0f / 3.0f);
    float innerLeft = e;
    if (mName) {
        const QVTRect name{e, mBounds.top, e + mName->GetTextWidth(), mBounds.bottom};
        mName->SetBounds(&name);
        innerLeft = name.right;
    }
    QVTRect innerBounds{innerLeft, mBounds.top, mBounds.right, mBounds.bottom};
    mInner->SetBounds(&innerBounds);
    QVTRect onOff{mBounds.left, mBounds.top, e, innerBounds.bottom};
    mBase->SetBounds(&onOff);
    if (!mCheckBoxStyle)
        return 0;
    QVTRect box = mCheckBox->GetBounds();
    box.top += 2.0f;
    return mCheckBox->SetBounds(&box);
}

QVTRect* IQVTOptionalPropertyWidgetImpl::GetBounds(QVTRect* out)
{
    if (out)
        *out = mBounds;
    return out;
}

uint32_t IQVTOptionalPropertyWidgetImpl::SetOptionSet(bool on)
{
    mOptionSet = on;
    if (mCheckBox)
        mCheckBox->SetValue(on);
    else if (mRadio)
        mRadio->SelectItemByID(on ? 1 : 0);
    ApplyInnerState();
    return 0;
}

uint32_t IQVTOptionalPropertyWidgetImpl::GetInnerWidget(IQVTPropertyWidget** out)
{
    if (!out)
        return kResultNullArgument;
    mInner->AddRef();
    *out = mInner.get();
    return 0;
}

uint32_t IQVTOptionalPropertyWidgetImpl::SetRadioText(uint32_t index, const char16_t* text)
{
    if (mCheckBoxStyle)
        return kResultNoSuchEntry;
    return mRadio->SetItemText(index, text);
}

const char16_t* IQVTOptionalPropertyWidgetImpl::GetRadioText(uint32_t index)
{
    if (mCheckBoxStyle || index >= mRadio->GetItemCount())
        return nullptr;
    return mRadio->GetItemText(index);
}

void IQVTOptionalPropertyWidgetImpl::OnCheckChanged(QVTWindow*, void* context)
{
    auto* self = static_cast<IQVTOptionalPropertyWidgetImpl*>(context);
    self->SetOptionSet(self->mCheckBox->GetValue());
    self->ReportChange();
}

void IQVTOptionalPropertyWidgetImpl::OnRadioChosen(QVTWindow*, void* context)
{
    auto* self = static_cast<IQVTOptionalPropertyWidgetImpl*>(context);
    const PopUpItem* chosen = self->mRadio->GetSelectedItem();
    if (!chosen)
        return;
    self->SetOptionSet(chosen->id != 0);
    self->ReportChange();
}

} // namespace QVT

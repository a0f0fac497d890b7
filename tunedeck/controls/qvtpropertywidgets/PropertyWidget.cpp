// The shared label-and-control part of every property widget.
#include "tunedeck/QVTPropertyWidgetImpls.h"

namespace QVT {

namespace {
const char16_t* OrEmpty(const char16_t* text) { return text ? text : u""; }
} // namespace

void SplitLabelUnit(const zereviz::UTF16String& label, zereviz::UTF16String& name, zereviz::UTF16String& unit)
{
    char16_t close = u')';
    size_t open = label.find(u'(');
    if (open == zereviz::UTF16String::npos) {
        open = label.find(u'[');
        close = u']';
    }
    if (open == zereviz::UTF16String::npos) {
        name = label;
        unit.clear();
        return;
    }
    const zereviz::UTF16String rest = label.substr(open + 1);
    unit = rest.substr(0, rest.find(close));
    name = label.substr(0, open);
}

IQVTPropertyWidgetImpl::IQVTPropertyWidgetImpl(QVTWindow* control, uint32_t id, qelui::ui::UI_Node* parent,
                                               const QVTRect* bounds, const char16_t* label, const char16_t* toolTip,
                                               IQVTPropertyWidgetNotification* notification, void* userData,
                                               bool showLabel, uint32_t& code)
    : mID(id), mUserData(userData), mShowLabel(showLabel), mParent(parent)
{
    if (bounds)
        mBounds = *bounds;
    if (control) {
        control->AddRef();
        mControl.reset(control);
    }
    if (notification) {
        notification->AddRef();
        mNotification.reset(notification);
    }
    code = 0;
    code = CreateStaticTextWindow(mLabelWindow.out(), id, parent);
    if (code != 0)
        return;
    if (!mLabelWindow || !mControl)
        throw std::bad_alloc();
    SetLabel(label);
    mToolTip = OrEmpty(toolTip);
    mControl->SetBounds(&mBounds);
    mControl->SetToolTip(mToolTip.c_str());
    mLabelWindow->SetToolTip(mToolTip.c_str());
    mLabelWindow->SetAlignment(2);
    mLabelWindow->SetSecondAlignment(1);
    mState = kWindowStateShown;
    mLabelWindow->SetState(mShowLabel ? kWindowStateShown : 0);
    mControl->SetState(kWindowStateShown);
}

IQVTPropertyWidgetImpl::~IQVTPropertyWidgetImpl()
{
    mControl.reset();
    mLabelWindow.reset();
    mNotification.reset();
}

uint32_t IQVTPropertyWidgetImpl::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return kResultNullArgument;
    if (!(iid == IQVTPropertyWidget::kIID || iid == IVUnknown::kIID))
        return kResultNotSupported;
    AddRef();
    *out = static_cast<IQVTPropertyWidget*>(this);
    return 0;
}

uint32_t IQVTPropertyWidgetImpl::Release()
{
    const uint32_t count = --mRefCount;
    if (count == 0)
        delete this;
    return count;
}

uint32_t IQVTPropertyWidgetImpl::SetState(uint32_t state)
{
    mState = state;
    // The label is never shown disabled.
    if (mLabelWindow)
        mLabelWindow->SetState(mShowLabel && (state & kWindowStateShown) ? kWindowStateShown : 0);
    return mControl->SetState(state & (kWindowStateShown | kWindowStateDisabled));
}

uint32_t IQVTPropertyWidgetImpl::SetNotification(IQVTPropertyWidgetNotification* notification,
                                                 IQVTPropertyWidgetNotification** previous)
{
    if (previous) {
        *previous = mNotification.get();
        if (*previous)
            (*previous)->AddRef();
    }
    if (notification)
        notification->AddRef();
    mNotification.reset(notification);
    return 0;
}

uint32_t IQVTPropertyWidgetImpl::GetNotification(IQVTPropertyWidgetNotification** out)
{
    if (!out)
        return kResultNullArgument;
    *out = mNotification.get();
    if (*out)
        (*out)->AddRef();
    return 0;
}

uint32_t IQVTPropertyWidgetImpl::SetLabel(const char16_t* label)
{
    mLabel = OrEmpty(label);
    if (mLabelWindow) {
        const zereviz::UTF16String shown = mLabel + u": ";
        mLabelWindow->SetText(shown.c_str());
        mLabelWindow->SetToolTip(mLabel.c_str());
    }
    return 0;
}

uint32_t IQVTPropertyWidgetImpl::SetToolTip(const char16_t* text)
{
    mToolTip = OrEmpty(text);
    return 0;
}

uint32_t IQVTPropertyWidgetImpl::SetBounds(QVTRect* bounds)
{
    if (!bounds)
        return kResultNullArgument;
    mBounds = *bounds;
    if (mShowLabel) {
        const QVTRect label{mBounds.left, mBounds.top, mBounds.left + mLabelWidth, mBounds.bottom};
        const QVTRect control{mBounds.left + mLabelWidth + 7.0f, mBounds.top, mBounds.right, mBounds.bottom};
        if (mLabelWindow)
            mLabelWindow->SetBounds(&label);
        mControl->SetBounds(&control);
    } else {
        mControl->SetBounds(&mBounds);
    }
    return 0;
}

QVTRect* IQVTPropertyWidgetImpl::GetBounds(QVTRect* out)
{
    if (out)
        *out = mBounds;
    return out;
}

uint32_t IQVTPropertyWidgetImpl::SetParent(void* parent)
{
    mParent = parent;
    if (mLabelWindow)
        mLabelWindow->ReservedA(reinterpret_cast<uintptr_t>(parent));
    mControl->ReservedA(reinterpret_cast<uintptr_t>(parent));
    return 0;
}

uint32_t IQVTPropertyWidgetImpl::SetShowLabel(bool show)
{
    mShowLabel = show;
    return SetBounds(&mBounds);
}

float IQVTPropertyWidgetImpl::GetLabelTextWidth() { return mLabelWindow ? mLabelWindow->GetTextWidth() : 0.0f; }

uint32_t IQVTPropertyWidgetImpl::SetLabelWidth(float width)
{
    mLabelWidth = width;
    return SetBounds(&mBounds);
}

float IQVTPropertyWidgetImpl::GetControlRight() { return mControl->GetBounds().right; }

uint32_t IQVTPropertyWidgetImpl::SetMouseCallback(MouseCallback callback, void* context)
{
    if (mLabelWindow)
        mLabelWindow->SetMouseCallback(callback, context);
    mControl->SetMouseCallback(callback, context);
    return 0;
}

} // namespace QVT

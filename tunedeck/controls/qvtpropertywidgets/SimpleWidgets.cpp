// The check-box, command-button, text and folder widgets.
#include <cmath>

#include "WidgetSupport.h"
#include "tunedeck/QVTFileDialog.h"

namespace QVT {

namespace detail {
float ButtonWidth(QVTButtonWindow* button, bool roundHalfUp)
{
    float width = 70.0f;
    qelui::ui::UI_Node* node = button ? button->GetOSWindow() : nullptr;
    if (node && node->UI_GetDrawSupplier()) {
        float measured = node->UI_GetRecommendedSize().width + 1.0f;
        if (roundHalfUp)
            measured = std::floor(measured + 0.5f);
        if (measured > width)
            width = measured;
    }
    return width;
}
} // namespace detail

using detail::IsNegative;
using detail::NeedWindow;

// Check box

IQVTBoolPropertyWidgetImpl::IQVTBoolPropertyWidgetImpl(uint32_t id, qelui::ui::UI_Node* parent, QVTRect* bounds,
                                                       const char16_t* label, const char16_t* toolTip,
                                                       IQVTPropertyWidgetNotification* notification, void* userData,
                                                       bool fixedHeight, uint32_t& code)
    : mFixedHeight(fixedHeight)
{
    code = CreateCheckBoxWindow(mCheckBox.out(), id, parent);
    if (code != 0)
        return;
    NeedWindow(mCheckBox);
    mCheckBox->SetChangeCallback(&OnChanged, this);
    mCheckBox->SetText(label ? label : u"");
    mBase.reset(new IQVTPropertyWidgetImpl(mCheckBox.get(), id, parent, bounds, label, toolTip, notification, userData,
                                           true, code));
    if (code != 0)
        return;
    mCheckBox->SetToolTip(toolTip ? toolTip : u"");
    mBase->SetShowLabel(false);
    // The label's visibility follows a state change only: hide it now, or
    // it would stand over the check box until the owner's first SetState.
    mBase->SetState(mBase->GetState());
    if (bounds)
        SetBounds(bounds);
}

IQVTBoolPropertyWidgetImpl::~IQVTBoolPropertyWidgetImpl()
{
    mBase.reset();
    mCheckBox.reset();
}

uint32_t IQVTBoolPropertyWidgetImpl::SetBounds(QVTRect* bounds)
{
    if (!bounds)
        return kResultNullArgument;
    if (mFixedHeight)
        bounds->bottom = bounds->top + 17.0f;
    return mBase->SetBounds(bounds);
}

void IQVTBoolPropertyWidgetImpl::OnChanged(QVTWindow*, void* context)
{
    static_cast<IQVTBoolPropertyWidgetImpl*>(context)->ReportChange();
}

// Command button

IQVTCmdButtonPropertyWidgetImpl::IQVTCmdButtonPropertyWidgetImpl(uint32_t id, qelui::ui::UI_Node* parent,
                                                                 QVTRect* bounds, const char16_t* toolTip,
                                                                 IQVTPropertyWidgetNotification* notification,
                                                                 void* userData, bool autoHeight, uint32_t& code)
    : mAutoHeight(autoHeight)
{
    if (bounds)
        mBounds = *bounds;
    code = CreateStaticTextWindow(mDescription.out(), id, parent);
    if (IsNegative(code))
        return;
    NeedWindow(mDescription);
    code = CreateButtonWindow(mButton.out(), id, parent);
    if (IsNegative(code))
        return;
    NeedWindow(mButton);
    mButton->SetClickCallback(&OnClick, this);
    mButton->SetState(kWindowStateShown);
    mBase.reset(new IQVTPropertyWidgetImpl(mDescription.get(), id, parent, bounds, u"", toolTip, nullptr, userData,
                                           true, code));
    mBase->SetShowLabel(false);
    mBase->SetState(mBase->GetState()); // hides the label now (see the check box)
    mBase->SetNotification(notification, nullptr);
    mDescription->SetMultiline(1);
    SetBounds(bounds);
}

IQVTCmdButtonPropertyWidgetImpl::~IQVTCmdButtonPropertyWidgetImpl()
{
    mBase.reset();
    mDescription.reset();
    mButton.reset();
}

uint32_t IQVTCmdButtonPropertyWidgetImpl::SetState(uint32_t state)
{
    mButton->SetState(state & (kWindowStateShown | kWindowStateDisabled));
    return mBase->SetState(state);
}

uint32_t IQVTCmdButtonPropertyWidgetImpl::SetBounds(QVTRect* bounds)
{
    if (!bounds)
        return kResultNullArgument;
    const float w = detail::ButtonWidth(mButton.get(), true);
    if (mAutoHeight) {
        float h = 51.0f;
        const float width = bounds->right - bounds->left;
        if (mDescription && width > 0) {
            const float lines = std::ceil(mDescription->GetTextWidth() / width) + 1.0f;
            h = mDescription->GetLineHeight() * lines + 5.0f;
        }
        bounds->bottom = bounds->top + h + 22.0f;
    }
    if (w > bounds->right - bounds->left || bounds->bottom - bounds->top < 22.0f)
        return kResultNoSuchEntry;
    mBounds = *bounds;
    const QVTRect button{mBounds.right - w, mBounds.bottom - 22.0f, mBounds.right, mBounds.bottom};
    mButton->SetBounds(&button);
    QVTRect text{mBounds.left, mBounds.top, mBounds.right, mBounds.bottom - 22.0f};
    return mBase->SetBounds(&text);
}

QVTRect* IQVTCmdButtonPropertyWidgetImpl::GetBounds(QVTRect* out)
{
    if (out)
        *out = mBounds;
    return out;
}

uint32_t IQVTCmdButtonPropertyWidgetImpl::SetParent(void* parent)
{
    mButton->ReservedA(reinterpret_cast<uintptr_t>(parent));
    return mBase->SetParent(parent);
}

CommandCallback IQVTCmdButtonPropertyWidgetImpl::SetCommandCallback(CommandCallback callback, void* context)
{
    const CommandCallback previous = mCommand;
    mCommand = callback;
    mCommandContext = context;
    return previous;
}

void IQVTCmdButtonPropertyWidgetImpl::OnClick(QVTWindow*, void* context)
{
    auto* self = static_cast<IQVTCmdButtonPropertyWidgetImpl*>(context);
    if (self->mCommand)
        self->mCommand(self, self->mCommandContext);
}

// Text

IQVTStringPropertyWidgetImpl::IQVTStringPropertyWidgetImpl(uint32_t id, qelui::ui::UI_Node* parent, QVTRect* bounds,
                                                           const char16_t* label, const char16_t* toolTip,
                                                           IQVTPropertyWidgetNotification* notification, void* userData,
                                                           bool secondaryOption, bool primaryOption, bool fixedHeight,
                                                           uint32_t& code)
    : mFixedHeight(fixedHeight)
{
    code = CreateEditWindow(mEdit.out(), id, parent, primaryOption, secondaryOption);
    NeedWindow(mEdit);
    mEdit->SetChangeCallback(&OnChanged, this);
    mBase.reset(new IQVTPropertyWidgetImpl(mEdit.get(), id, parent, bounds, label, toolTip, notification, userData,
                                           true, code));
    SetBounds(bounds);
}

IQVTStringPropertyWidgetImpl::~IQVTStringPropertyWidgetImpl()
{
    mBase.reset();
    mEdit.reset();
}

uint32_t IQVTStringPropertyWidgetImpl::SetBounds(QVTRect* bounds)
{
    if (!bounds)
        return kResultNullArgument;
    if (mFixedHeight)
        bounds->bottom = bounds->top + (HasPrimaryOption() ? 60.0f : 20.0f);
    return mBase->SetBounds(bounds);
}

void IQVTStringPropertyWidgetImpl::OnChanged(QVTWindow*, void* context)
{
    static_cast<IQVTStringPropertyWidgetImpl*>(context)->ReportChange();
}

// File or folder

IQVTFileFolderPropertyWidgetImpl::IQVTFileFolderPropertyWidgetImpl(
    uint32_t id, qelui::ui::UI_Node* parent, QVTRect* bounds, const char16_t* label, const char16_t* toolTip,
    IQVTPropertyWidgetNotification* notification, void* userData, bool folderMode, bool fixedHeight, uint32_t& code)
    : mFolderMode(folderMode), mFixedHeight(fixedHeight)
{
    code = CreateEditWindow(mPath.out(), id, parent, false, false);
    if (IsNegative(code))
        return;
    NeedWindow(mPath);
    mPath->SetChangeCallback(&OnChanged, this);
    code = CreateButtonWindow(mButton.out(), id, parent);
    if (IsNegative(code))
        return;
    NeedWindow(mButton);
    mButton->SetClickCallback(&OnBrowse, this);
    mButton->SetState(kWindowStateShown);
    mBase.reset(new IQVTPropertyWidgetImpl(mPath.get(), id, parent, bounds, label, toolTip, notification, userData,
                                           true, code));
    SetBounds(bounds);
}

IQVTFileFolderPropertyWidgetImpl::~IQVTFileFolderPropertyWidgetImpl()
{
    mBase.reset();
    mPath.reset();
    mButton.reset();
}

uint32_t IQVTFileFolderPropertyWidgetImpl::SetState(uint32_t state)
{
    mButton->SetState(state & (kWindowStateShown | kWindowStateDisabled));
    return mBase->SetState(state);
}

uint32_t IQVTFileFolderPropertyWidgetImpl::SetBounds(QVTRect* bounds)
{
    if (!bounds)
        return kResultNullArgument;
    const float w = detail::ButtonWidth(mButton.get(), false);
    if (mFixedHeight)
        bounds->bottom = bounds->top + 20.0f;
    if (w + 10.0f > bounds->right - bounds->left)
        return kResultNoSuchEntry;
    mBounds = *bounds;
    const QVTRect button{mBounds.right - w, mBounds.top, mBounds.right, mBounds.bottom};
    mButton->SetBounds(&button);
    QVTRect field{mBounds.left, mBounds.top, mBounds.right - w - 5.0f, mBounds.bottom};
    return mBase->SetBounds(&field);
}

QVTRect* IQVTFileFolderPropertyWidgetImpl::GetBounds(QVTRect* out)
{
    if (out)
        *out = mBounds;
    return out;
}

uint32_t IQVTFileFolderPropertyWidgetImpl::SetParent(void* parent)
{
    mButton->ReservedA(reinterpret_cast<uintptr_t>(parent));
    return mBase->SetParent(parent);
}

void IQVTFileFolderPropertyWidgetImpl::OnChanged(QVTWindow*, void* context)
{
    static_cast<IQVTFileFolderPropertyWidgetImpl*>(context)->ReportChange();
}

void IQVTFileFolderPropertyWidgetImpl::OnBrowse(QVTWindow*, void* context)
{
    auto* self = static_cast<IQVTFileFolderPropertyWidgetImpl*>(context);
    Held<IQVTPropertyWidgetNotification> notification;
    self->GetNotification(notification.out());
    zereviz::UTF16String path;
    if (self->mFolderMode)
        ChooseFolder(path, self->GetPath(), self->mButton.get());
    else
        ChooseFile(path, self->GetPath(), self->mButton.get());
    if (!path.empty())
        self->SetPath(path.c_str());
    // Also after a cancel: the owner reads the path again.
    if (notification)
        notification->OnWidgetChanged(self);
}

} // namespace QVT

#include "pelorinprops/CVWStringProperty.h"

namespace Pelorin {

namespace {

VUInt32 BytesWithTerminator(const VUnicode* text)
{
    return (StringUtils::VWLen(text) + 1) * static_cast<VUInt32>(sizeof(VUnicode));
}

} // namespace

template <class Text>
void CVWStringProperty::Construct(const Text* name, const Text* description, VUInt32 groupID, VUInt32 propertyID,
                                  const VUnicode* defaultText, const VUnicode* text)
{
    std::lock_guard lock(mLock);
    DescribeInner(name, description, groupID, propertyID, kVDataWString);
    SetPropertyDefaultData(defaultText);
    SetPropertyData(text);
    mInner->SetPropertyFlag(kVPropFlagShown | kVPropFlagModified);
}

CVWStringProperty::CVWStringProperty(const char* name, const char* description, VUInt32 groupID, VUInt32 propertyID,
                                     const VUnicode* defaultText, const VUnicode* text, IVServicesManager* services,
                                     IVPropertyMediator* mediator)
    : Shell(services, mediator)
{
    Construct(name, description, groupID, propertyID, defaultText, text);
}

CVWStringProperty::CVWStringProperty(const VUnicode* name, const VUnicode* description, VUInt32 groupID,
                                     VUInt32 propertyID, const VUnicode* defaultText, const VUnicode* text,
                                     IVServicesManager* services, IVPropertyMediator* mediator)
    : Shell(services, mediator)
{
    Construct(name, description, groupID, propertyID, defaultText, text);
}

CVWStringProperty::CVWStringProperty(IVServicesManager* services, IVPropertyMediator* mediator)
    : Shell(services, mediator)
{
    mInner->SetPropertyFlag(kVPropFlagShown);
}

CVWStringProperty::CVWStringProperty(const CVWStringProperty& source) : Shell(source) {}

CVWStringProperty& CVWStringProperty::operator=(const CVWStringProperty& source)
{
    if (this != &source) {
        std::lock_guard lock(mLock);
        AssignShell(source);
    }
    return *this;
}

VResult CVWStringProperty::GetCurString(VUnicode* buffer, VUInt32* length)
{
    if (!length)
        return kVInvalidArgument;
    return mInner->GetPropertyData(buffer, length);
}

VResult CVWStringProperty::SetCurString(const VUnicode* text)
{
    std::lock_guard lock(mLock);
    if (!text)
        return kVInvalidArgumentPointerNULL;
    return mInner->SetPropertyData(text, BytesWithTerminator(text));
}

VResult CVWStringProperty::SetDirectCurString(VUnicode* text)
{
    std::lock_guard lock(mLock);
    if (!text)
        return kVInvalidArgumentPointerNULL;
    return mInner->SetDirectData(text, BytesWithTerminator(text));
}

VResult CVWStringProperty::GetMaxStringLength(VUInt32* length)
{
    if (!length)
        return kVInvalidArgumentPointerNULL;
    *length = mMaxLength;
    return kVOK;
}

VResult CVWStringProperty::SetPropertyData(const void* data, VUInt32 length)
{
    std::lock_guard lock(mLock);
    if (!data)
        return kVInvalidArgument;
    return mInner->SetPropertyData(data, length);
}

VResult CVWStringProperty::SetPropertyDefaultData(const VUnicode* text)
{
    std::lock_guard lock(mLock);
    if (!text)
        return kVInvalidArgumentPointerNULL;
    return mInner->SetPropertyDefaultData(text, BytesWithTerminator(text));
}

VResult CVWStringProperty::SetPropertyData(const VUnicode* text) { return SetCurString(text); }

VResult CVWStringProperty::GetPropertyDataToSave(VUnicode* buffer, VUInt32* length)
{
    return GetCurString(buffer, length);
}

VResult CVWStringProperty::LoadDirectDataFromPreset(VUnicode* text, VUInt32)
{
    std::lock_guard lock(mLock);
    return SetCurString(text);
}

} // namespace Pelorin

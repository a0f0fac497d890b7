/*
 * Keeps an on/off setting as one byte in the inner property and moves it between typed callers,
 * raw buffers and preset text. Construction describes the inner property and gives it a default
 * and a current byte; later the value setters take mLock, pass the byte to mInner and return its
 * result. Saving reads the byte back and writes TRUE or FALSE; loading turns such a text into 1 or
 * 0 and stores it through the raw setter. That nested call takes mLock again on the same thread,
 * so the lock has to be re-entrant.
 */
#include "pelorinprops/CVBoolProperty.h"

#include "qvtfoundation/StringUtils.h"

namespace Pelorin {

template <class Text>
void CVBoolProperty::Construct(const Text* name, const Text* description, VUInt32 groupID, VUInt32 propertyID,
                               unsigned char defaultValue, unsigned char value)
{
    std::lock_guard lock(mLock);
    DescribeInner(name, description, groupID, propertyID, kVDataBool);
    mInner->SetPropertyDefaultData(&defaultValue, 1);
    mInner->SetPropertyData(&value, 1);
    mInner->SetPropertyFlag(kVPropFlagShown);
}

CVBoolProperty::CVBoolProperty(const char* name, const char* description, VUInt32 groupID, VUInt32 propertyID,
                               unsigned char defaultValue, unsigned char value, IVServicesManager* services,
                               IVPropertyMediator* mediator)
    : Shell(services, mediator)
{
    Construct(name, description, groupID, propertyID, defaultValue, value);
}

CVBoolProperty::CVBoolProperty(const VUnicode* name, const VUnicode* description, VUInt32 groupID, VUInt32 propertyID,
                               unsigned char defaultValue, unsigned char value, IVServicesManager* services,
                               IVPropertyMediator* mediator)
    : Shell(services, mediator)
{
    Construct(name, description, groupID, propertyID, defaultValue, value);
}

CVBoolProperty::CVBoolProperty(IVServicesManager* services, IVPropertyMediator* mediator) : Shell(services, mediator)
{
    mInner->SetPropertyFlag(kVPropFlagShown);
}

CVBoolProperty::CVBoolProperty(const CVBoolProperty& source) : Shell(source) {}

CVBoolProperty& CVBoolProperty::operator=(const CVBoolProperty& source)
{
    if (this != &source) {
        std::lock_guard lock(mLock);
        AssignShell(source);
    }
    return *this;
}

VResult CVBoolProperty::GetCurValue(unsigned char* out) const
{
    if (!out)
        return kVInvalidArgument;
    // The result of the read is dropped, so kVOK does not prove that a byte was stored; a caller
    // should preset *out.
    ReadStoredValue(out, 1);
    return kVOK;
}

VResult CVBoolProperty::SetCurValue(unsigned char value)
{
    std::lock_guard lock(mLock);
    return mInner->SetPropertyData(&value, 1);
}

VResult CVBoolProperty::SetPropertyData(unsigned char value) { return SetCurValue(value); }

VResult CVBoolProperty::SetDirectCurValue(unsigned char value)
{
    std::lock_guard lock(mLock);
    return mInner->SetDirectData(&value, 1);
}

VResult CVBoolProperty::SetPropertyDefaultData(unsigned char value)
{
    std::lock_guard lock(mLock);
    return mInner->SetPropertyDefaultData(&value, 1);
}

VResult CVBoolProperty::SetPropertyData(const void* data, VUInt32 length)
{
    std::lock_guard lock(mLock);
    if (!data)
        return kVInvalidArgument;
    return mInner->SetPropertyData(data, length);
}

VResult CVBoolProperty::GetPropertyDataToSave(VUnicode* buffer, VUInt32* length)
{
    // Starts at 0 so that a read which writes nothing is saved as FALSE.
    unsigned char value = 0;
    VResult r = GetCurValue(&value);
    if (r != kVOK)
        return r;
    if (!length)
        return kVInvalidArgumentPointerNULL;
    // Any nonzero byte saves as TRUE, so a stored 2 comes back from the preset as 1. A null buffer
    // asks for the length only.
    const VUnicode* text = value ? u"TRUE" : u"FALSE";
    *length = StringUtils::VWLen(text);
    if (buffer)
        StringUtils::VWCopy(buffer, text);
    return kVOK;
}

// The value is one byte wide, so a requested size is accepted and ignored.
VResult CVBoolProperty::SetDataSize(VUInt32) { return kVOK; }

VResult CVBoolProperty::LoadDirectDataFromPreset(VUnicode* text, VUInt32)
{
    std::lock_guard lock(mLock);
    if (!text)
        return kVInvalidArgument;
    // A text that does not compare equal to TRUE loads as 0 and is not reported as an error.
    unsigned char value = StringUtils::VWIsEqual(text, u"TRUE", 0) ? 1 : 0;
    return SetPropertyData(&value, 1);
}

} // namespace Pelorin

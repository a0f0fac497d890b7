/*
 * Offers a choice from a list of 32-bit numbers. The list is held in mValues, while the inner
 * property stores only the index of the selected entry, so an index has meaning only against the
 * current list. Selecting by value searches the list and stores the index found; reading the value
 * goes back from index to entry. Presets carry the selected number itself as signed decimal text,
 * not its index. Methods that change the list or the selection hold mLock, which nested calls take
 * again, so it must be re-entrant.
 */
#include "pelorinprops/CVEnumLongProperty.h"

#include "TextNumbers.h"

namespace Pelorin {

template <class Text>
void CVEnumLongProperty::Construct(const Text* name, const Text* description, VUInt32 groupID, VUInt32 propertyID)
{
    std::lock_guard lock(mLock);
    const VUInt32 zero = 0;
    // The default is an index too: 0 means the first entry, though the list is still empty at this
    // point.
    mInner->SetPropertyDefaultData(&zero, 4);
    DescribeInner(name, description, groupID, propertyID, kVDataLongEnum);
    mInner->SetPropertyFlag(kVPropFlagShown | kVPropFlagModified);
}

CVEnumLongProperty::CVEnumLongProperty(IVServicesManager* services, IVPropertyMediator* mediator)
    : Shell(services, mediator)
{
    mInner->SetPropertyDataType(kVDataLongEnum);
}

CVEnumLongProperty::CVEnumLongProperty(const char* name, const char* description, VUInt32 groupID, VUInt32 propertyID,
                                       IVServicesManager* services, IVPropertyMediator* mediator)
    : Shell(services, mediator)
{
    Construct(name, description, groupID, propertyID);
}

CVEnumLongProperty::CVEnumLongProperty(const VUnicode* name, const VUnicode* description, VUInt32 groupID,
                                       VUInt32 propertyID, IVServicesManager* services, IVPropertyMediator* mediator)
    : Shell(services, mediator)
{
    Construct(name, description, groupID, propertyID);
}

CVEnumLongProperty::CVEnumLongProperty(const CVEnumLongProperty& source) : Shell(source), mValues(source.mValues) {}

CVEnumLongProperty& CVEnumLongProperty::operator=(const CVEnumLongProperty& source)
{
    if (this != &source) {
        std::lock_guard lock(mLock);
        // List and stored index are replaced under one lock, since either is meaningless without
        // the other.
        mValues = source.mValues;
        AssignShell(source);
    }
    return *this;
}

VResult CVEnumLongProperty::AddEnumLongValue(VUInt32 value)
{
    std::lock_guard lock(mLock);
    try {
        // Duplicates are kept. If the vector cannot grow, push_back leaves the list as it was.
        mValues.push_back(value);
    } catch (const std::bad_alloc&) {
        return kVMemoryNotAvailable;
    }
    return kVOK;
}

VResult CVEnumLongProperty::RemoveAllEnumValuess()
{
    std::lock_guard lock(mLock);
    // The stored index stays. Until enough values are added again, GetCurSelLongValue finds it out
    // of range and reports an error.
    mValues.clear();
    return kVOK;
}

VResult CVEnumLongProperty::GetEnumCount(VUInt32* count)
{
    if (!count)
        return kVInvalidArgument;
    *count = static_cast<VUInt32>(mValues.size());
    return kVOK;
}

VResult CVEnumLongProperty::GetEnumLongValue(VUInt32 index, VUInt32* value)
{
    if (index >= mValues.size())
        return kVInvalidArgumentIndex;
    // A null value pointer is allowed, which lets a caller merely test whether an index exists.
    if (value)
        *value = mValues[index];
    return kVOK;
}

VResult CVEnumLongProperty::GetCurSelIndex(VUInt32* index)
{
    if (!index)
        return kVInvalidArgument;
    ReadStoredValue(index, 4);
    return kVOK;
}

VResult CVEnumLongProperty::GetCurSelLongValue(VUInt32* value)
{
    VUInt32 index = 0;
    // With no stored index, or no place for the answer, the result is kVOK and nothing is written.
    if (!ReadStoredValue(&index, 4) || !value)
        return kVOK;
    // The list may have shrunk since the index was stored: index 2 with two entries left is
    // refused here.
    if (index >= mValues.size())
        return kVPropertyInvalidDataSize;
    *value = mValues[index];
    return kVOK;
}

VResult CVEnumLongProperty::SelectIndex(VUInt32 index, bool notify)
{
    std::lock_guard lock(mLock);
    // Checked under the same lock that adding and clearing take, so the list cannot change between
    // check and store.
    if (index >= mValues.size())
        return kVInvalidArgumentIndex;
    return notify ? mInner->SetPropertyData(&index, 4) : mInner->SetDirectData(&index, 4);
}

VResult CVEnumLongProperty::SelectValue(VUInt32 value, bool notify)
{
    std::lock_guard lock(mLock);
    // The first match wins: in the list 5, 7, 5, selecting 5 stores index 0. A number not in the
    // list changes nothing.
    for (std::size_t i = 0; i < mValues.size(); ++i)
        if (mValues[i] == value) {
            auto index = static_cast<VUInt32>(i);
            return notify ? mInner->SetPropertyData(&index, 4) : mInner->SetDirectData(&index, 4);
        }
    return kVInvalidArgument;
}

VResult CVEnumLongProperty::SetCurSelIndex(VUInt32 index) { return SelectIndex(index, true); }

VResult CVEnumLongProperty::SetDirectCurSelIndex(VUInt32 index) { return SelectIndex(index, false); }

VResult CVEnumLongProperty::SetCurSelLongValue(VUInt32 value) { return SelectValue(value, true); }

VResult CVEnumLongProperty::SetDirectCurSelLongValue(VUInt32 value) { return SelectValue(value, false); }

VResult CVEnumLongProperty::SetPropertyData(VUInt32 value)
{
    std::lock_guard lock(mLock);
    // The number is stored as an index, not looked up as an entry, and is not compared with the
    // list here.
    return mInner->SetPropertyData(&value, 4);
}

VResult CVEnumLongProperty::SetPropertyDefaultData(VUInt32 value)
{
    std::lock_guard lock(mLock);
    return mInner->SetPropertyDefaultData(&value, 4);
}

VResult CVEnumLongProperty::GetPropertyDataToSave(VUnicode* text, VUInt32* length)
{
    VUInt32 value = 0;
    VResult r = GetCurSelLongValue(&value);
    if (!length)
        return kVInvalidArgumentPointerNULL;
    if (r != kVOK)
        return r;
    // The cast makes the upper half of the range negative: 0xFFFFFFFF is saved as -1, which fits
    // the signed range accepted on loading.
    TextNumbers::HandOut(TextNumbers::FormatSigned(static_cast<VInt32>(value)), text, length);
    return kVOK;
}

VResult CVEnumLongProperty::LoadDirectDataFromPreset(VUnicode* text, VUInt32)
{
    std::lock_guard lock(mLock);
    if (!text)
        return kVInvalidArgument;
    VInt64 value = 0;
    // A text that cannot be read as a signed 32-bit number counts as 0 instead of failing the
    // load.
    if (!TextNumbers::ReadInteger(text, INT32_MIN, INT32_MAX, &value))
        value = 0;
    // Undoes the cast made on saving: -1 becomes 0xFFFFFFFF again.
    AddEnumLongValue(static_cast<VUInt32>(static_cast<VInt32>(value)));
    return SetCurSelIndex(0);
}

} // namespace Pelorin

#include "pelorinprops/CVRatioProperty.h"

#include "TextNumbers.h"

namespace Pelorin {

template <class Text>
void CVRatioProperty::Construct(const Text* name, const Text* description, VUInt32 groupID, VUInt32 propertyID)
{
    std::lock_guard lock(mLock);
    const VUInt32 zero = 0;
    mInner->SetPropertyDefaultData(&zero, 4);
    DescribeInner(name, description, groupID, propertyID, kVDataRatio);
    mInner->SetPropertyFlag(kVPropFlagShown | kVPropFlagModified);
}

CVRatioProperty::CVRatioProperty(const char* name, const char* description, VUInt32 groupID, VUInt32 propertyID,
                                 IVServicesManager* services, IVPropertyMediator* mediator)
    : Shell(services, mediator)
{
    Construct(name, description, groupID, propertyID);
}

CVRatioProperty::CVRatioProperty(const VUnicode* name, const VUnicode* description, VUInt32 groupID, VUInt32 propertyID,
                                 IVServicesManager* services, IVPropertyMediator* mediator)
    : Shell(services, mediator)
{
    Construct(name, description, groupID, propertyID);
}

CVRatioProperty::CVRatioProperty(IVServicesManager* services, IVPropertyMediator* mediator) : Shell(services, mediator)
{
    mInner->SetPropertyFlag(kVPropFlagShown);
    mInner->SetPropertyDataType(kVDataRatio);
}

void CVRatioProperty::CopyFrom(const CVRatioProperty& source)
{
    for (const Entry& entry : source.mEntries)
        if (!entry.text.empty())
            mEntries.push_back(entry);
    mNumerator = source.mNumerator;
    mDenominator = source.mDenominator;
    mCustomID = source.mCustomID;
    if (source.mOptional)
        source.mOptional->AddRef();
    if (mOptional)
        mOptional->Release();
    mOptional = source.mOptional;
}

CVRatioProperty::CVRatioProperty(const CVRatioProperty& source) : Shell(source)
{
    std::lock_guard lock(mLock);
    CopyFrom(source);
}

CVRatioProperty& CVRatioProperty::operator=(const CVRatioProperty& source)
{
    if (this != &source) {
        std::lock_guard lock(mLock);
        mEntries.clear();
        CopyFrom(source);
        AssignShell(source);
    }
    return *this;
}

CVRatioProperty::~CVRatioProperty()
{
    std::lock_guard lock(mLock);
    if (mOptional)
        mOptional->Release();
}

bool CVRatioProperty::QueryOwnInterface(const _VGUID& id, void** out)
{
    if (id == IID_IVOptionalProperty && mOptional) {
        mOptional->AddRef();
        *out = mOptional;
        return true;
    }
    return false;
}

VResult CVRatioProperty::AddEnumString(const char* text, VUInt32 id)
{
    std::lock_guard lock(mLock);
    if (!text)
        return kVInvalidArgument;
    try {
        VWString wide;
        VResult r = StringUtils::VUTF8ToUTF16(text, wide);
        if (r != kVOK)
            return r;
        mEntries.push_back(Entry{std::move(wide), id});
    } catch (const std::bad_alloc&) {
        return kVMemoryNotAvailable;
    }
    return kVOK;
}

VResult CVRatioProperty::AddEnumString(const VUnicode* text, VUInt32 id)
{
    std::lock_guard lock(mLock);
    if (!text)
        return kVInvalidArgument;
    if (*text == 0)
        return kVOK;
    try {
        mEntries.push_back(Entry{VWString(text), id});
    } catch (const std::bad_alloc&) {
        return kVMemoryNotAvailable;
    }
    return kVOK;
}

VResult CVRatioProperty::RemoveAllEnumStrings()
{
    std::lock_guard lock(mLock);
    mEntries.clear();
    return kVOK;
}

VResult CVRatioProperty::GetEnumCount(VUInt32* count)
{
    if (!count)
        return kVInvalidArgument;
    *count = static_cast<VUInt32>(mEntries.size());
    return kVOK;
}

VResult CVRatioProperty::GetEnumString(VUInt32 index, VUnicode* buffer, VUInt32* length, VUInt32* id)
{
    if (!length)
        return kVInvalidArgument;
    if (index >= mEntries.size())
        return kVInvalidArgumentIndex;
    const Entry& entry = mEntries[index];
    *length = static_cast<VUInt32>(entry.text.size() * sizeof(VUnicode));
    if (buffer)
        StringUtils::VWCopy(buffer, entry.text.c_str());
    if (id)
        *id = entry.id;
    return kVOK;
}

VResult CVRatioProperty::GetCurSel(VUInt32* index)
{
    if (!index)
        return kVInvalidArgument;
    ReadStoredValue(index, 4);
    return kVOK;
}

VResult CVRatioProperty::GetCurSelString(VUnicode* buffer, VUInt32* length)
{
    if (!length)
        return kVInvalidArgument;
    VUInt32 index = 0;
    if (!ReadStoredValue(&index, 4))
        return kVOK;
    if (index >= mEntries.size())
        return kVPropertyInvalidDataSize;
    return GetEnumString(index, buffer, length, nullptr);
}

VResult CVRatioProperty::GetCurSelId(VUInt32* id)
{
    if (!id)
        return kVInvalidArgument;
    VUInt32 index = 0;
    if (!ReadStoredValue(&index, 4))
        return kVOK;
    if (index >= mEntries.size())
        return kVPropertyInvalidDataSize;
    *id = mEntries[index].id;
    return kVOK;
}

VResult CVRatioProperty::Select(VUInt32 index, bool notify)
{
    std::lock_guard lock(mLock);
    if (index >= mEntries.size())
        return kVInvalidArgumentIndex;
    return notify ? mInner->SetPropertyData(&index, 4) : mInner->SetDirectData(&index, 4);
}

VResult CVRatioProperty::SelectById(VUInt32 id, bool notify)
{
    std::lock_guard lock(mLock);
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].id == id)
            return Select(static_cast<VUInt32>(i), notify);
    return kVInvalidArgument;
}

VResult CVRatioProperty::SelectByText(const VUnicode* text, bool notify)
{
    std::lock_guard lock(mLock);
    if (!text)
        return kVInvalidArgument;
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        if (StringUtils::VWIsEqual(mEntries[i].text.c_str(), text, 0))
            return Select(static_cast<VUInt32>(i), notify);
    return kVInvalidArgument;
}

VResult CVRatioProperty::SetCurSel(VUInt32 index) { return Select(index, true); }

VResult CVRatioProperty::SetDirectCurSel(VUInt32 index) { return Select(index, false); }

VResult CVRatioProperty::SetCurSelById(VUInt32 id) { return SelectById(id, true); }

VResult CVRatioProperty::SetDirectCurSelById(VUInt32 id) { return SelectById(id, false); }

VResult CVRatioProperty::SetCurSelString(VUnicode* text) { return SelectByText(text, true); }

VResult CVRatioProperty::SetDirectCurSelString(VUnicode* text) { return SelectByText(text, false); }

VResult CVRatioProperty::SetDirectCurSelString(const char* text)
{
    std::lock_guard lock(mLock);
    if (!text)
        return kVInvalidArgument;
    VWString wide;
    if (StringUtils::VUTF8ToUTF16(text, wide) != kVOK)
        return kVInvalidArgument;
    return SelectByText(wide.c_str(), false);
}

VResult CVRatioProperty::ChangeCurSelString(const VUnicode* text)
{
    std::lock_guard lock(mLock);
    if (!text)
        return kVInvalidArgumentPointerNULL;
    VUInt32 index = 0;
    ReadStoredValue(&index, 4);
    if (index >= mEntries.size())
        return kVInvalidArgumentIndex;
    try {
        mEntries[index].text = text;
    } catch (const std::bad_alloc&) {
        return kVMemoryNotAvailable;
    }
    return kVOK;
}

VResult CVRatioProperty::GetCustomRatio(VUInt32* numerator, VUInt32* denominator)
{
    if (!numerator || !denominator)
        return kVAPIFailure;
    *numerator = mNumerator;
    *denominator = mDenominator;
    return kVOK;
}

VResult CVRatioProperty::SetCustomRatio(VUInt32 numerator, VUInt32 denominator)
{
    std::lock_guard lock(mLock);
    mNumerator = numerator;
    mDenominator = denominator;
    return kVOK;
}

VResult CVRatioProperty::GetCustomEuumId(VUInt32* id)
{
    if (!id)
        return kVInvalidArgumentPointerNULL;
    *id = mCustomID;
    return kVOK;
}

VResult CVRatioProperty::SetCustomEnumId(VUInt32 id)
{
    std::lock_guard lock(mLock);
    mCustomID = id;
    return kVOK;
}

VResult CVRatioProperty::SetOptionalProperty(IVOptionalProperty* optional)
{
    std::lock_guard lock(mLock);
    if (optional)
        optional->AddRef();
    if (mOptional)
        mOptional->Release();
    mOptional = optional;
    return kVOK;
}

VResult CVRatioProperty::SetPropertyData(VUInt32 index)
{
    std::lock_guard lock(mLock);
    return mInner->SetPropertyData(&index, 4);
}

VResult CVRatioProperty::SetPropertyDefaultData(VUInt32 index)
{
    std::lock_guard lock(mLock);
    return mInner->SetPropertyDefaultData(&index, 4);
}

VResult CVRatioProperty::Reset()
{
    std::lock_guard lock(mLock);
    VResult r = mInner->Reset();
    mNumerator = 1;
    mDenominator = 0;
    return r;
}

VResult CVRatioProperty::GetPropertyDataToSave(VUnicode* buffer, VUInt32* length)
{
    VUInt32 id = 0;
    VResult r = GetCurSelId(&id);
    if (r != kVOK) {
        if (buffer)
            *buffer = 0;
        return r;
    }
    if (!length)
        return kVInvalidArgumentPointerNULL;
    using TextNumbers::FormatSigned;
    VWString text = FormatSigned(static_cast<VInt32>(id));
    if (id == mCustomID)
        text += u"#" + FormatSigned(static_cast<VInt32>(mNumerator)) + u"#" +
                FormatSigned(static_cast<VInt32>(mDenominator));
    TextNumbers::HandOut(text, buffer, length);
    return kVOK;
}

VResult CVRatioProperty::LoadDirectDataFromPreset(VUnicode* text, VUInt32)
{
    std::lock_guard lock(mLock);
    if (!text)
        return kVInvalidArgument;
    VWString idPart(text);
    VWString numeratorPart, denominatorPart;
    bool hasNumerator = false, hasDenominator = false;
    if (auto first = idPart.find(u'#'); first != VWString::npos) {
        VWString rest = idPart.substr(first + 1);
        idPart.resize(first);
        hasNumerator = true;
        if (auto second = rest.find(u'#'); second != VWString::npos) {
            denominatorPart = rest.substr(second + 1);
            rest.resize(second);
            hasDenominator = true;
        }
        numeratorPart = rest;
    }
    VInt64 id = 0;
    if (!TextNumbers::ReadInteger(idPart.c_str(), INT32_MIN, INT32_MAX, &id))
        id = 0;
    auto restored = static_cast<VUInt32>(static_cast<VInt32>(id));
    AddEnumString("use enum id", restored);
    VResult result = SetCurSel(0);
    if (mCustomID == restored && hasNumerator && hasDenominator) {
        VInt64 numerator = 0, denominator = 0;
        // A part that is not a number leaves the custom ratio as it was.
        if (TextNumbers::ReadInteger(numeratorPart.c_str(), INT32_MIN, INT32_MAX, &numerator) &&
            TextNumbers::ReadInteger(denominatorPart.c_str(), INT32_MIN, INT32_MAX, &denominator)) {
            mNumerator = static_cast<VUInt32>(static_cast<VInt32>(numerator));
            mDenominator = static_cast<VUInt32>(static_cast<VInt32>(denominator));
        }
    }
    return result;
}

} // namespace Pelorin

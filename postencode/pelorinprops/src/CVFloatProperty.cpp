/*
 * Keeps a number with a lower and an upper bound and stores it in the inner property as a 4-byte
 * float or an 8-byte double. The inner property's data type decides the width and is looked up
 * when a number is read or stored, so it must be set before any value. The setters that take a
 * number differ in how they test the bounds, then share Store. Presets are saved as text with
 * mDigits decimals and loaded through SetDirectCurValue, which applies its own range test.
 */
#include "pelorinprops/CVFloatProperty.h"

#include <limits>

#include "TextNumbers.h"

namespace Pelorin {

template <class Text>
void CVFloatProperty::Construct(const Text* name, const Text* description, VUInt32 groupID, VUInt32 propertyID,
                                VDataType type, double defaultValue, double value)
{
    std::lock_guard lock(mLock);
    // Sets the data type, which the default and the value below need in order to choose their
    // width.
    DescribeInner(name, description, groupID, propertyID, type);
    SetPropertyDefaultData(defaultValue);
    // A first value outside the bounds leaves the value empty; SetRange
    // then moves an empty value (read as 0) into them.
    SetPropertyData(value);
    SetRange(mMinimum, mMaximum);
    mInner->SetPropertyFlag(kVPropFlagShown | kVPropFlagModified);
}

CVFloatProperty::CVFloatProperty(const char* name, const char* description, VUInt32 groupID, VUInt32 propertyID,
                                 VDataType type, double defaultValue, double value, double minimum, double maximum,
                                 IVServicesManager* services, IVPropertyMediator* mediator)
    : Shell(services, mediator), mMinimum(minimum), mMaximum(maximum)
{
    Construct(name, description, groupID, propertyID, type, defaultValue, value);
}

CVFloatProperty::CVFloatProperty(const VUnicode* name, const VUnicode* description, VUInt32 groupID, VUInt32 propertyID,
                                 VDataType type, double defaultValue, double value, double minimum, double maximum,
                                 IVServicesManager* services, IVPropertyMediator* mediator)
    : Shell(services, mediator), mMinimum(minimum), mMaximum(maximum)
{
    Construct(name, description, groupID, propertyID, type, defaultValue, value);
}

// Starts with the widest finite range. The lower bound is -max() because min() is the smallest
// positive normal double, not the most negative one. No data type is chosen here.
CVFloatProperty::CVFloatProperty(IVServicesManager* services, IVPropertyMediator* mediator)
    : Shell(services, mediator), mMinimum(-std::numeric_limits<double>::max()),
      mMaximum(std::numeric_limits<double>::max())
{
    mInner->SetPropertyFlag(kVPropFlagShown);
}

CVFloatProperty::CVFloatProperty(const CVFloatProperty& source) : Shell(source)
{
    // The getters are not const, so the cast is needed to call them; they do not change the
    // source.
    auto& from = const_cast<CVFloatProperty&>(source);
    from.GetMinRange(&mMinimum);
    from.GetMaxRange(&mMaximum);
    from.GetSignificantDigitAfterPoint(&mDigits);
}

CVFloatProperty& CVFloatProperty::operator=(const CVFloatProperty& source)
{
    if (this != &source) {
        std::lock_guard lock(mLock);
        auto& from = const_cast<CVFloatProperty&>(source);
        from.GetMinRange(&mMinimum);
        from.GetMaxRange(&mMaximum);
        from.GetSignificantDigitAfterPoint(&mDigits);
        AssignShell(source);
    }
    return *this;
}

VResult CVFloatProperty::GetMinRange(double* out)
{
    if (!out)
        return kVInvalidArgument;
    *out = mMinimum;
    return kVOK;
}

VResult CVFloatProperty::GetMaxRange(double* out)
{
    if (!out)
        return kVInvalidArgument;
    *out = mMaximum;
    return kVOK;
}

VResult CVFloatProperty::GetSignificantDigitAfterPoint(VUInt32* out)
{
    if (!out)
        return kVInvalidArgumentPointerNULL;
    *out = mDigits;
    return kVOK;
}

VResult CVFloatProperty::SetSignificantDigitAfterPoint(VUInt32 digits)
{
    std::lock_guard lock(mLock);
    mDigits = digits;
    return kVOK;
}

VResult CVFloatProperty::GetCurValue(double* out)
{
    if (!out)
        return kVInvalidArgument;
    VDataType type = kVDataBool;
    VResult r = mInner->GetPropertyDataType(&type);
    if (r != kVOK)
        return r;
    // For a type other than float or double, the call succeeds and leaves *out alone, so callers
    // preset a fallback such as 0.0.
    VUInt32 width = type == kVDataFloat ? 4 : type == kVDataDouble ? 8 : 0;
    if (width == 0)
        return kVOK;
    VUInt32 stored = StoredLength();
    if (stored == 0)
        return kVOK;
    // Bytes of the wrong width, such as 4 stored bytes under a double type, are reported rather
    // than reinterpreted.
    if (stored != width)
        return kVPropertyInvalidDataSize;
    if (type == kVDataFloat) {
        float single = 0;
        if (ReadStoredValue(&single, 4))
            *out = single;
    } else {
        double wide = 0;
        if (ReadStoredValue(&wide, 8))
            *out = wide;
    }
    return kVOK;
}

// Checks no bounds, which is left to the callers. A type other than float or double stores nothing
// and still returns kVOK.
VResult CVFloatProperty::Store(double value, bool notify)
{
    VDataType type = kVDataBool;
    VResult r = mInner->GetPropertyDataType(&type);
    if (r != kVOK)
        return r;
    if (type == kVDataFloat) {
        // Narrowing may round, so 0.1 stored as a float reads back as a slightly different double.
        auto single = static_cast<float>(value);
        return notify ? mInner->SetPropertyData(&single, 4) : mInner->SetDirectData(&single, 4);
    }
    if (type == kVDataDouble)
        return notify ? mInner->SetPropertyData(&value, 8) : mInner->SetDirectData(&value, 8);
    return kVOK;
}

VResult CVFloatProperty::SetCurValue(double value)
{
    std::lock_guard lock(mLock);
    if (RangeActive()) {
        // A value within kTolerance outside a bound is moved onto it instead of being refused.
        // With a maximum of 10, a value half the tolerance above it is stored as 10.
        if (value < mMinimum - kTolerance || value > mMaximum + kTolerance)
            return kVPropertyDataInvalid;
        if (value < mMinimum)
            value = mMinimum;
        else if (value > mMaximum)
            value = mMaximum;
    }
    return Store(value, true);
}

VResult CVFloatProperty::SetDirectCurValue(double value)
{
    std::lock_guard lock(mLock);
    // No tolerance applies here: a value just past an active bound is refused, not moved.
    if (RangeActive() && (value < mMinimum || value > mMaximum))
        return kVPropertyDataInvalid;
    return Store(value, false);
}

VResult CVFloatProperty::SetPropertyData(double value)
{
    std::lock_guard lock(mLock);
    // Phrased as a positive test so that NaN, which fails every comparison, is refused.
    // RangeActive is not asked, so the bounds apply in any case.
    if (!(value >= mMinimum && value <= mMaximum))
        return kVPropertyDataInvalid;
    return Store(value, true);
}

VResult CVFloatProperty::SetPropertyData(const void* data, VUInt32 length)
{
    std::lock_guard lock(mLock);
    if (!data)
        return kVInvalidArgument;
    // Raw bytes pass straight through, with neither bounds nor width checked.
    return mInner->SetPropertyData(data, length);
}

VResult CVFloatProperty::SetPropertyDefaultData(double value)
{
    std::lock_guard lock(mLock);
    VDataType type = kVDataBool;
    VResult r = mInner->GetPropertyDataType(&type);
    if (r != kVOK)
        return r;
    if (type == kVDataFloat) {
        auto single = static_cast<float>(value);
        return mInner->SetPropertyDefaultData(&single, 4);
    }
    // Types other than float get the 8-byte form, and the bounds are not applied to a default.
    return mInner->SetPropertyDefaultData(&value, 8);
}

VResult CVFloatProperty::SetRange(double minimum, double maximum)
{
    std::lock_guard lock(mLock);
    // The new bounds must be in place before the value is moved, because SetDirectCurValue tests
    // against them and could refuse the new limit.
    mMinimum = minimum;
    mMaximum = maximum;
    // An empty value counts as 0: a range of 5 to 10 then stores 5, while -1 to 1 stores nothing.
    double value = 0.0;
    VResult r = GetCurValue(&value);
    if (r != kVOK)
        return r;
    if (maximum < value) {
        r = SetDirectCurValue(maximum);
        if (r != kVOK)
            return r;
    }
    if (minimum > value)
        r = SetDirectCurValue(minimum);
    return r;
}

VResult CVFloatProperty::GetPropertyDataToSave(VUnicode* buffer, VUInt32* length)
{
    // Starts at 0.0, so a property with nothing stored is saved as zero.
    double value = 0.0;
    VResult r = GetCurValue(&value);
    if (!length)
        return kVInvalidArgumentPointerNULL;
    if (r != kVOK)
        return r;
    VUInt32 digits = 0;
    r = GetSignificantDigitAfterPoint(&digits);
    if (r != kVOK)
        return r;
    try {
        TextNumbers::HandOut(TextNumbers::FormatFixed(value, digits), buffer, length);
    } catch (const std::bad_alloc&) {
        // Digits beyond what memory holds.
        return kVMemoryNotAvailable;
    }
    return kVOK;
}

VResult CVFloatProperty::LoadDirectDataFromPreset(VUnicode* text, VUInt32)
{
    std::lock_guard lock(mLock);
    if (!text)
        return kVInvalidArgumentPointerNULL;
    double value = 0.0;
    if (!TextNumbers::ReadDouble(text, &value))
        return kVAPIFailure;
    // A preset outside an active range is refused here, and the stored value stays as it was.
    return SetDirectCurValue(value);
}

} // namespace Pelorin

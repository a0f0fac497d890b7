/*
 * Wraps an inner property as a whole number of 8, 16 or 32 bits with an optional range. Values
 * travel as VUInt32 bit patterns; the data type held by the inner property decides how many bytes
 * are stored and whether comparisons are signed. The number setters meet in StoreValue, which
 * checks the range before writing, while SetRange pulls an existing value inside new limits.
 * Presets hold the value as signed decimal text, and SetDataSize must give the byte count before
 * such text is loaded. Methods call each other with mLock held, so the lock has to be one that the
 * same thread can take again.
 */
#include "pelorinprops/CVLongProperty.h"

#include <cstring>
#include <climits>
#include <string>

#include "qvtfoundation/StringUtils.h"

namespace Pelorin {

// Shared body of the two constructors that take a name. DescribeInner comes first because
// StoreValue asks the inner property for its type to choose the stored width.
template <class Text>
void CVLongProperty::Construct(const Text* name, const Text* description, VUInt32 groupID, VUInt32 propertyID,
                               VDataType type, VUInt32 defaultValue, VUInt32 value, VUInt32 minimum, VUInt32 maximum)
{
    std::lock_guard lock(mLock);
    DescribeInner(name, description, groupID, propertyID, type);
    SetPropertyDefaultData(defaultValue);
    // The range is still off here (minimum 0), so the first value is kept
    // as given and SetRange clamps it.
    SetPropertyData(value);
    // Clamping uses the direct setter, so a first value of 25 with limits 10 and 20 ends as 20
    // without a second notification.
    SetRange(minimum, maximum);
    mInner->SetPropertyFlag(kVPropFlagShown | kVPropFlagModified);
}

CVLongProperty::CVLongProperty(const char* name, const char* description, VUInt32 groupID, VUInt32 propertyID,
                               VDataType type, VUInt32 defaultValue, VUInt32 value, VUInt32 minimum, VUInt32 maximum,
                               IVServicesManager* services, IVPropertyMediator* mediator)
    : Shell(services, mediator)
{
    Construct(name, description, groupID, propertyID, type, defaultValue, value, minimum, maximum);
}

CVLongProperty::CVLongProperty(const VUnicode* name, const VUnicode* description, VUInt32 groupID, VUInt32 propertyID,
                               VDataType type, VUInt32 defaultValue, VUInt32 value, VUInt32 minimum, VUInt32 maximum,
                               IVServicesManager* services, IVPropertyMediator* mediator)
    : Shell(services, mediator)
{
    Construct(name, description, groupID, propertyID, type, defaultValue, value, minimum, maximum);
}

CVLongProperty::CVLongProperty(IVServicesManager* services, IVPropertyMediator* mediator) : Shell(services, mediator)
{
    mInner->SetPropertyFlag(kVPropFlagShown);
}

// The optional property is shared with the source, not cloned, so this object takes a reference of
// its own.
CVLongProperty::CVLongProperty(const CVLongProperty& source) : Shell(source), mOptional(source.mOptional)
{
    source.GetMinRange(&mMinimum);
    source.GetMaxRange(&mMaximum);
    if (mOptional)
        mOptional->AddRef();
}

CVLongProperty& CVLongProperty::operator=(const CVLongProperty& source)
{
    if (this != &source) {
        std::lock_guard lock(mLock);
        source.GetMinRange(&mMinimum);
        source.GetMaxRange(&mMaximum);
        AssignShell(source);
        // The new reference is taken before the old one is dropped. If both sides hold the same
        // object, the reverse order could destroy it in between.
        if (source.mOptional)
            source.mOptional->AddRef();
        if (mOptional)
            mOptional->Release();
        mOptional = source.mOptional;
    }
    return *this;
}

CVLongProperty::~CVLongProperty()
{
    std::lock_guard lock(mLock);
    if (mOptional)
        mOptional->Release();
}

// Offers the optional property only while one is set. The reference is added to that object, not
// to this one, because the caller receives a pointer to it and releases it there.
bool CVLongProperty::QueryOwnInterface(const _VGUID& id, void** out)
{
    if (id == IID_IVOptionalProperty && mOptional) {
        mOptional->AddRef();
        *out = mOptional;
        return true;
    }
    return false;
}

VResult CVLongProperty::GetMinRange(VUInt32* out) const
{
    if (!out)
        return kVInvalidArgument;
    *out = mMinimum;
    return kVOK;
}

VResult CVLongProperty::GetMaxRange(VUInt32* out) const
{
    if (!out)
        return kVInvalidArgument;
    *out = mMaximum;
    return kVOK;
}

// Reads the stored bytes at the width of the data type. For a type that is not one of the four
// integer types it returns kVOK and leaves the output untouched, so callers such as SetRange start
// from 0.
VResult CVLongProperty::GetCurValue(VUInt32* out) const
{
    if (!out)
        return kVInvalidArgument;
    VDataType type = kVDataBool;
    VResult r = mInner->GetPropertyDataType(&type);
    if (r != kVOK)
        return r;
    switch (type) {
    case kVDataUInt8:
    case kVDataUInt16: {
        // Starts at zero so that a one-byte read leaves the upper half clear: a stored C8 gives
        // 200.
        std::uint16_t narrow = 0;
        ReadStoredValue(&narrow, type == kVDataUInt8 ? 1 : 2);
        *out = narrow;
        break;
    }
    case kVDataUInt32:
        // Nothing stored: `*out` stays as it was.
        ReadStoredValue(out, 4);
        break;
    case kVDataInt32: {
        VUInt32 word = 0;
        ReadStoredValue(&word, 4);
        *out = word;
        break;
    }
    default: break;
    }
    return kVOK;
}

// The signed flag matters as soon as a limit is negative. With an active range of -5 to 5, the
// minimum is held as 0xFFFFFFFB; compared signed, 0 is inside, but compared unsigned it would lie
// below 4294967291 and be refused.
bool CVLongProperty::InRange(VUInt32 value, bool isSigned) const
{
    if (!RangeActive())
        return true;
    if (isSigned) {
        auto v = static_cast<VInt32>(value);
        return v >= static_cast<VInt32>(mMinimum) && v <= static_cast<VInt32>(mMaximum);
    }
    return value >= mMinimum && value <= mMaximum;
}

// Checks the full 32-bit value before cutting it to the stored width, so with an active range up
// to 200 the value 300 is refused and not stored as 44. A refused value leaves the stored data
// alone.
VResult CVLongProperty::StoreValue(VUInt32 value, bool notify)
{
    std::lock_guard lock(mLock);
    VDataType type = kVDataBool;
    VResult r = mInner->GetPropertyDataType(&type);
    if (r != kVOK)
        return r;
    if (!InRange(value, type == kVDataInt32))
        return kVPropertyDataInvalid;
    // Little-endian order puts the significant bytes first, so storing a shorter length just drops
    // the high bytes: 300 is 2C 01 00 00, and a 16-bit property stores 2C 01.
    std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    VUInt32 length;
    switch (type) {
    case kVDataUInt8: length = 1; break;
    case kVDataUInt16: length = 2; break;
    case kVDataUInt32:
    case kVDataInt32: length = 4; break;
    // Other data types have no width here; nothing is written and the call still reports success.
    default: return kVOK;
    }
    return notify ? mInner->SetPropertyData(bytes, length) : mInner->SetDirectData(bytes, length);
}

VResult CVLongProperty::SetCurValue(VUInt32 value) { return StoreValue(value, true); }

VResult CVLongProperty::SetPropertyData(VUInt32 value) { return StoreValue(value, true); }

VResult CVLongProperty::SetDirectCurValue(VUInt32 value) { return StoreValue(value, false); }

// The default is written as four bytes whatever the data type, and it is not checked against the
// range.
VResult CVLongProperty::SetPropertyDefaultData(VUInt32 value)
{
    std::lock_guard lock(mLock);
    std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return mInner->SetPropertyDefaultData(bytes, 4);
}

// Raw-byte counterpart of the number setter. With a range active, blocks of 1, 2 or 4 bytes are
// rebuilt into a number and checked; blocks of other lengths are passed on without a range check.
VResult CVLongProperty::SetPropertyData(const void* data, VUInt32 length)
{
    std::lock_guard lock(mLock);
    if (!data)
        return kVInvalidArgument;
    if (RangeActive() && (length == 1 || length == 2 || length == 4)) {
        const auto* b = static_cast<const std::uint8_t*>(data);
        VUInt32 number = b[0];
        bool isSigned = false;
        if (length >= 2)
            number |= VUInt32(b[1]) << 8;
        if (length == 4) {
            number |= VUInt32(b[2]) << 16 | VUInt32(b[3]) << 24;
            // Only four-byte data can be signed here, so the type is asked for in this branch
            // alone. Shorter blocks are compared as unsigned numbers.
            VDataType type = kVDataBool;
            VResult r = mInner->GetPropertyDataType(&type);
            if (r != kVOK)
                return r;
            isSigned = type == kVDataInt32;
        }
        if (!InRange(number, isSigned))
            return kVPropertyDataInvalid;
    }
    return mInner->SetPropertyData(data, length);
}

// Stores the limits first, because the clamping below goes through StoreValue, which checks
// against them. A limit is itself in range as long as minimum does not exceed maximum.
VResult CVLongProperty::SetRange(VUInt32 minimum, VUInt32 maximum)
{
    std::lock_guard lock(mLock);
    mMinimum = minimum;
    mMaximum = maximum;
    VUInt32 value = 0;
    VResult r = GetCurValue(&value);
    if (r != kVOK || !RangeActive())
        return r;
    VDataType type = kVDataBool;
    mInner->GetPropertyDataType(&type);
    // Both tests use the value read before any clamping. With limits 10 to 20, a value of 25
    // becomes 20, 5 becomes 10, and 15 causes no write.
    bool above, below;
    if (type == kVDataInt32) {
        above = static_cast<VInt32>(value) > static_cast<VInt32>(maximum);
        below = static_cast<VInt32>(value) < static_cast<VInt32>(minimum);
    } else {
        above = value > maximum;
        below = value < minimum;
    }
    if (above) {
        r = SetDirectCurValue(maximum);
        if (r != kVOK)
            return r;
    }
    if (below)
        r = SetDirectCurValue(minimum);
    return r;
}

VResult CVLongProperty::SetOptionalProperty(IVOptionalProperty* property)
{
    std::lock_guard lock(mLock);
    // Adding before releasing keeps the object alive when the same pointer is set again. Null is
    // allowed and clears the optional property.
    if (property)
        property->AddRef();
    if (mOptional)
        mOptional->Release();
    mOptional = property;
    return kVOK;
}

VResult CVLongProperty::Reset()
{
    std::lock_guard lock(mLock);
    return mInner->Reset();
}

VResult CVLongProperty::GetPropertyDataToSave(VUnicode* buffer, VUInt32* length)
{
    VUInt32 value = 0;
    VResult r = GetCurValue(&value);
    if (!length)
        return kVInvalidArgumentPointerNULL;
    if (r != kVOK)
        return r;
    // Written as signed whatever the type: an unsigned 3000000000 becomes -1294967296. ReadDecimal
    // turns that text back into the same 32 bits, so the value survives a save and load.
    std::string digits = std::to_string(static_cast<VInt32>(value));
    VWString text(digits.begin(), digits.end());
    *length = static_cast<VUInt32>(text.size());
    // The reported length leaves out the closing zero, so a caller that first asks with a null
    // buffer must allocate one character more.
    if (buffer)
        StringUtils::VWCopy(buffer, text.c_str());
    return kVOK;
}

// Only records the size for the next preset load; the stored data is not resized.
VResult CVLongProperty::SetDataSize(VUInt32 length)
{
    std::lock_guard lock(mLock);
    mLoadLength = length;
    return kVOK;
}

namespace {

// A signed 32-bit decimal number read with the usual stream rules: leading
// white space skipped, reading stops at the first character that cannot
// continue the number. No number, or one outside the signed 32-bit range,
// gives 0.
VInt32 ReadDecimal(const VUnicode* text)
{
    while (*text == u' ' || (*text >= u'\t' && *text <= u'\r'))
        ++text;
    bool negative = false;
    if (*text == u'+' || *text == u'-')
        negative = *text++ == u'-';
    std::int64_t magnitude = 0;
    bool tooLarge = false;
    for (; *text >= u'0' && *text <= u'9'; ++text) {
        magnitude = magnitude * 10 + (*text - u'0');
        // The limit is one above INT32_MAX so that -2147483648 can be read; a positive 2147483648
        // is rejected after the loop. Resetting the magnitude keeps the 64-bit sum from
        // overflowing on long digit strings, while tooLarge remembers the failure.
        if (magnitude > std::int64_t(INT32_MAX) + 1) {
            tooLarge = true;
            magnitude = 0;
        }
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    if (tooLarge || value > INT32_MAX || value < INT32_MIN)
        return 0;
    return static_cast<VInt32>(value);
}

} // namespace

VResult CVLongProperty::LoadDirectDataFromPreset(VUnicode* text, VUInt32)
{
    std::lock_guard lock(mLock);
    if (!text)
        return kVInvalidArgumentPointerNULL;
    auto value = static_cast<VUInt32>(ReadDecimal(text));
    // The stored block is load-length bytes long: the value's little-endian
    // bytes first, zeros after them, so a load length above 4 never reads
    // past the value.
    std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    // Takes just the low bytes that the load length asks for. The call resolves to the raw-byte
    // setter, so the range check there applies to lengths 1, 2 and 4, and a refusal is returned to
    // the caller.
    if (mLoadLength <= 4)
        return SetPropertyData(bytes, mLoadLength);
    VByteVector block(mLoadLength, 0);
    std::memcpy(block.data(), bytes, 4);
    return SetPropertyData(block.data(), mLoadLength);
}

} // namespace Pelorin

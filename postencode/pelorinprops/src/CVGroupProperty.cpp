/*
 * Keeps a property whose value is a pair of 32-bit numbers, an attribute and a state, held by an
 * inner property as one 8-byte record. mAttribute and mState are copies that the group getters
 * answer from; the group setters change one copy and then write the whole record again through
 * StoreRecord. Loading a preset runs the other way, from the stored bytes back into the copies.
 * Methods that change the property hold mLock, so a copy and its record are updated in one step.
 */
#include "pelorinprops/CVGroupProperty.h"

namespace Pelorin {

namespace {

// Writes both numbers low byte first, attribute before state, so the layout does not depend on the
// machine. Attribute 0x01020304 gives 04 03 02 01 at offsets 0 to 3, and state 1 gives 01 00 00 00
// at offsets 4 to 7. LoadDirectDataFromPreset unpacks the same order, so the two must change
// together.
void PutRecord(std::uint8_t* bytes, VUInt32 attribute, VUInt32 state)
{
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(attribute >> (8 * i));
        bytes[4 + i] = static_cast<std::uint8_t>(state >> (8 * i));
    }
}

} // namespace

// Shared body of the two constructors that take a name. It packs mAttribute and mState, so those
// must already be set by the initialiser list when it is called. The same record becomes both the
// default and the current value.
template <class Text>
void CVGroupProperty::Construct(const Text* name, const Text* description, VUInt32 groupID, VUInt32 propertyID)
{
    std::lock_guard lock(mLock);
    DescribeInner(name, description, groupID, propertyID, kVDataGroup);
    std::uint8_t bytes[8];
    PutRecord(bytes, mAttribute, mState);
    mInner->SetPropertyDefaultData(bytes, 8);
    mInner->SetPropertyData(bytes, 8);
    mInner->SetPropertyFlag(kVPropFlagShown | kVPropFlagModified);
}

CVGroupProperty::CVGroupProperty(const char* name, const char* description, VUInt32 groupID, VUInt32 propertyID,
                                 VUInt32 attribute, VUInt32 state, IVServicesManager* services,
                                 IVPropertyMediator* mediator)
    : Shell(services, mediator), mAttribute(attribute), mState(state)
{
    Construct(name, description, groupID, propertyID);
}

CVGroupProperty::CVGroupProperty(const VUnicode* name, const VUnicode* description, VUInt32 groupID, VUInt32 propertyID,
                                 VUInt32 attribute, VUInt32 state, IVServicesManager* services,
                                 IVPropertyMediator* mediator)
    : Shell(services, mediator), mAttribute(attribute), mState(state)
{
    Construct(name, description, groupID, propertyID);
}

CVGroupProperty::CVGroupProperty(IVServicesManager* services, IVPropertyMediator* mediator) : Shell(services, mediator)
{
    std::lock_guard lock(mLock);
    mInner->SetPropertyDataType(kVDataGroup);
    std::uint8_t bytes[8] = {};
    mInner->SetPropertyDefaultData(bytes, 8);
    mInner->SetPropertyData(bytes, 8);
    // Set after the data stores on purpose: with a CVProperty inside, each store of current data
    // also sets the modified flag, and this plain assignment clears it again.
    mInner->SetPropertyFlag(kVPropFlagShown);
}

CVGroupProperty::CVGroupProperty(const CVGroupProperty& source)
    : Shell(source), mAttribute(source.mAttribute), mState(source.mState)
{
}

CVGroupProperty& CVGroupProperty::operator=(const CVGroupProperty& source)
{
    if (this != &source) {
        std::lock_guard lock(mLock);
        AssignShell(source);
        mAttribute = source.mAttribute;
        mState = source.mState;
    }
    return *this;
}

VResult CVGroupProperty::GetGroupAttribute(VUInt32* attribute)
{
    if (!attribute)
        return kVInvalidArgumentPointerNULL;
    *attribute = mAttribute;
    return kVOK;
}

VResult CVGroupProperty::GetGroupState(VUInt32* state)
{
    if (!state)
        return kVInvalidArgumentPointerNULL;
    *state = mState;
    return kVOK;
}

// Callers hold mLock and have already changed their copy. The flag picks the path: SetPropertyData
// for a change that is to be announced, SetDirectData for a quiet one.
VResult CVGroupProperty::StoreRecord(bool notify)
{
    if (!mInner)
        return kVPropertyNotFound;
    std::uint8_t bytes[8];
    PutRecord(bytes, mAttribute, mState);
    return notify ? mInner->SetPropertyData(bytes, 8) : mInner->SetDirectData(bytes, 8);
}

VResult CVGroupProperty::SetGroupState(VUInt32 state)
{
    std::lock_guard lock(mLock);
    mState = state;
    return StoreRecord(true);
}

VResult CVGroupProperty::SetDirectGroupState(VUInt32 state)
{
    std::lock_guard lock(mLock);
    mState = state;
    return StoreRecord(false);
}

VResult CVGroupProperty::SetGroupAttribute(VUInt32 attribute)
{
    std::lock_guard lock(mLock);
    mAttribute = attribute;
    return StoreRecord(false);
}

// Replaces the default record alone; the current value and the two copies stay as they are.
VResult CVGroupProperty::SetPropertyDefaultData(grPropData data)
{
    std::lock_guard lock(mLock);
    if (!mInner)
        return kVPropertyNotFound;
    std::uint8_t bytes[8];
    PutRecord(bytes, data.attribute, data.state);
    return mInner->SetPropertyDefaultData(bytes, 8);
}

VResult CVGroupProperty::SetPropertyData(grPropData data)
{
    std::lock_guard lock(mLock);
    if (!mInner)
        return kVPropertyNotFound;
    std::uint8_t bytes[8];
    PutRecord(bytes, data.attribute, data.state);
    return mInner->SetPropertyData(bytes, 8);
}

VResult CVGroupProperty::GetPropertyDataToSave(VUnicode* buffer, VUInt32* length)
{
    if (!length)
        return kVInvalidArgumentPointerNULL;
    if (!mInner)
        return kVPropertyNotFound;
    // No exception from the inner call gets past this method; each one becomes an error code.
    try {
        mInner->GetPropertyDataToSave(buffer, length);
    } catch (...) {
        return kVUnknownMemoryError;
    }
    return kVOK;
}

// The record has a fixed size, so 8 is accepted with nothing to do and other sizes are refused.
VResult CVGroupProperty::SetDataSize(VUInt32 size) { return size == 8 ? kVOK : kVInvalidArgument; }

VResult CVGroupProperty::LoadDirectDataFromPreset(VUnicode* text, VUInt32 length)
{
    std::lock_guard lock(mLock);
    if (!mInner)
        return kVPropertyNotFound;
    // The inner property decodes and stores the text first, since the copies are rebuilt from its
    // stored bytes. If it fails, the copies keep their old values.
    VResult r = mInner->LoadDirectDataFromPreset(text, length);
    if (r != kVOK)
        return r;
    // Only a whole record updates the own copies.
    if (StoredLength() != 8)
        return kVPropertyInvalidDataSize;
    std::uint8_t bytes[8] = {};
    ReadStoredValue(bytes, 8);
    // Each byte is widened before the shift, because a plain byte would be promoted to signed int
    // and 0x80 shifted by 24 does not fit there. Bytes 02 00 00 00 01 00 00 00 give attribute 2
    // and state 1.
    mAttribute = VUInt32(bytes[0]) | VUInt32(bytes[1]) << 8 | VUInt32(bytes[2]) << 16 | VUInt32(bytes[3]) << 24;
    mState = VUInt32(bytes[4]) | VUInt32(bytes[5]) << 8 | VUInt32(bytes[6]) << 16 | VUInt32(bytes[7]) << 24;
    return kVOK;
}

} // namespace Pelorin

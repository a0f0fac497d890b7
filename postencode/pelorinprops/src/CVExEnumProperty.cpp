/*
 * Holds a list of entries, each with a name, an ID and raw sub-data bytes, and stores the current
 * choice in the inner property as one little-endian record. The record is a fixed head followed by
 * a copy of the chosen value. Construction writes a record with nothing selected; Select and
 * SetCustom then read it, change it and write it back, so they fail when no valid record is
 * stored. The entry whose ID equals mCustomID is the one whose bytes can be replaced later.
 * Setters nest under mLock, so a thread must be able to lock it repeatedly.
 */
#include "pelorinprops/CVExEnumProperty.h"

#include <algorithm>

#include "qvtfoundation/Streams.h"

namespace Pelorin {

namespace {

// Six 4-byte fields come before the value: 6 x 4 = 24 bytes.
constexpr VUInt32 kRecordHead = 24;
constexpr VUInt32 kStreamBuffer = 4096;

} // namespace

// Ties each sub type to the width of its value; building, checking and reading out records all
// depend on it. A result of 0 means no value, which gives a bare 24-byte record and makes the
// sub-data getters fail. A type added here also needs a case in ReadRecord and WriteRecord.
VUInt32 CVExEnumProperty::ValueSize(VUInt32 subDataType)
{
    switch (subDataType) {
    case kVDataUInt8: return 1;
    case kVDataUInt16: return 2;
    case kVDataUInt32:
    case kVDataFloat:
    case kVDataInt32: return 4;
    case kVDataInt64:
    case kVDataDouble: return 8;
    default: return 0;
    }
}

CVExEnumProperty::Record CVExEnumProperty::NewRecord() const
{
    Record record;
    record.valueSize = static_cast<VInt32>(ValueSize(mSubType));
    // A double gives 24 + 8 = 32 bytes, an 8-bit value 25.
    record.size = static_cast<VInt32>(kRecordHead) + record.valueSize;
    record.subType = static_cast<VInt32>(mSubType);
    record.customID = static_cast<VInt32>(mCustomID);
    // Selected and custom ID start out equal, although no entry is selected yet.
    // LoadDirectDataFromPreset compares the two to decide how many entries to rebuild.
    record.selectedID = static_cast<VInt32>(mCustomID);
    // -1 stands for no selection. GetCurSel hands it out as 0xFFFFFFFF, which then fails the
    // callers' checks against the list size.
    record.selectedIndex = -1;
    return record;
}

// Decodes into a local record and assigns the result only after all checks have passed, so a
// failure leaves the caller's record unchanged. An empty store has its own code,
// kVPropertyNotFound, because GetCurSel does not treat it as an error.
VResult CVExEnumProperty::ReadRecord(Record& record) const
{
    VByteVector bytes = StoredBytes();
    if (bytes.empty())
        return kVPropertyNotFound;
    if (bytes.size() < kRecordHead)
        return kVPropertyInvalidDataSize;
    CPort::ReadOnlyRamPort port(bytes.data(), static_cast<VUInt32>(bytes.size()));
    CReadStream stream(&port, kPelqLittleEndian, kStreamBuffer, 0, 0);
    Record r;
    // This order is the stored layout and must match the field list in WriteRecord.
    VInt32* head[] = {&r.size, &r.subType, &r.valueSize, &r.customID, &r.selectedID, &r.selectedIndex};
    for (VInt32* field : head)
        if (stream.ReadInt(field) != kVSuccess)
            return kVPropertyInvalidDataSize;
    // The width is worked out again from the sub type, and the stored value size, the stored total
    // and the real byte count must all agree with it. A 16-bit value needs a value size of 2 and
    // 26 bytes in all.
    auto valueSize = static_cast<VInt32>(ValueSize(static_cast<VUInt32>(r.subType)));
    if (r.valueSize != valueSize || r.size != static_cast<VInt32>(kRecordHead) + valueSize ||
        static_cast<std::size_t>(r.size) != bytes.size())
        return kVPropertyInvalidDataSize;
    VResult read = kVSuccess;
    // Each value is read with the call for its own type, so the stream deals with byte order, and
    // is then kept as native bytes in the record. memcpy avoids alignment and aliasing trouble
    // with the raw array.
    switch (static_cast<VUInt32>(r.subType)) {
    case kVDataUInt8: {
        std::uint8_t v = 0;
        read = stream.ReadByte(&v);
        std::memcpy(r.value, &v, sizeof v);
        break;
    }
    case kVDataUInt16: {
        std::int16_t v = 0;
        read = stream.ReadShort(&v);
        std::memcpy(r.value, &v, sizeof v);
        break;
    }
    case kVDataUInt32:
    case kVDataInt32: {
        std::int32_t v = 0;
        read = stream.ReadInt(&v);
        std::memcpy(r.value, &v, sizeof v);
        break;
    }
    case kVDataInt64: {
        std::int64_t v = 0;
        read = stream.ReadInt(&v);
        std::memcpy(r.value, &v, sizeof v);
        break;
    }
    case kVDataFloat: {
        float v = 0;
        read = stream.ReadFloat(&v);
        std::memcpy(r.value, &v, sizeof v);
        break;
    }
    case kVDataDouble: {
        double v = 0;
        read = stream.ReadDouble(&v);
        std::memcpy(r.value, &v, sizeof v);
        break;
    }
    // A sub type of width 0 has nothing after the head, so there is nothing left to read.
    default: break;
    }
    if (read != kVSuccess)
        return kVPropertyInvalidDataSize;
    record = r;
    return kVOK;
}

// The reverse of ReadRecord: encodes the record into a fresh buffer and passes it to the inner
// property only if every write worked, so a failed encoding leaves the stored record as it was.
VResult CVExEnumProperty::WriteRecord(const Record& record, bool notify)
{
    // The size decides how large the buffer is. Testing it first keeps a negative number from
    // turning into a huge one in the cast below.
    if (record.size < static_cast<VInt32>(kRecordHead))
        return kVPropertyInvalidDataSize;
    VByteVector bytes(static_cast<std::size_t>(record.size), 0);
    CPort::StaticRamPort port(bytes.data(), static_cast<VUInt32>(bytes.size()));
    CWriteStream stream(&port, kPelqLittleEndian, kStreamBuffer, 0, 0);
    VResult r = kVSuccess;
    // After a failed write the remaining fields are skipped, so r keeps the first error.
    for (VInt32 field :
         {record.size, record.subType, record.valueSize, record.customID, record.selectedID, record.selectedIndex})
        if (r == kVSuccess)
            r = stream.PutInt(field);
    if (r == kVSuccess) {
        switch (static_cast<VUInt32>(record.subType)) {
        case kVDataUInt8: r = stream.PutByte(record.value[0]); break;
        case kVDataUInt16: {
            std::int16_t v;
            std::memcpy(&v, record.value, sizeof v);
            r = stream.PutShort(v);
            break;
        }
        case kVDataUInt32:
        case kVDataInt32: {
            std::int32_t v;
            std::memcpy(&v, record.value, sizeof v);
            r = stream.PutInt(v);
            break;
        }
        case kVDataInt64: {
            std::int64_t v;
            std::memcpy(&v, record.value, sizeof v);
            r = stream.PutInt64(v);
            break;
        }
        case kVDataFloat: {
            float v;
            std::memcpy(&v, record.value, sizeof v);
            r = stream.PutFloat(v);
            break;
        }
        case kVDataDouble: {
            double v;
            std::memcpy(&v, record.value, sizeof v);
            r = stream.PutDouble(v);
            break;
        }
        default: break;
        }
    }
    // Output may still sit in the stream's own buffer, so it has to be flushed before bytes is
    // handed on.
    if (r == kVSuccess)
        r = stream.Flush();
    if (r != kVSuccess)
        return r;
    auto size = static_cast<VUInt32>(bytes.size());
    return notify ? mInner->SetPropertyData(bytes.data(), size) : mInner->SetDirectData(bytes.data(), size);
}

template <class Text>
void CVExEnumProperty::Construct(const Text* name, const Text* description, VUInt32 groupID, VUInt32 propertyID)
{
    std::lock_guard lock(mLock);
    // Stores a record without a selection, because Select can only change a record that already
    // exists.
    WriteRecord(NewRecord(), false);
    DescribeInner(name, description, groupID, propertyID, kVDataExEnum);
    mInner->SetPropertyFlag(kVPropFlagShown | kVPropFlagModified);
}

CVExEnumProperty::CVExEnumProperty(IVServicesManager* services, IVPropertyMediator* mediator)
    : Shell(services, mediator)
{
    std::lock_guard lock(mLock);
    // Even a property without a name gets a record, so that entries added later can be selected.
    WriteRecord(NewRecord(), false);
    mInner->SetPropertyFlag(kVPropFlagShown);
    mInner->SetPropertyDataType(kVDataExEnum);
}

CVExEnumProperty::CVExEnumProperty(const char* name, const char* description, VUInt32 groupID, VUInt32 propertyID,
                                   VUInt32 customEnumID, VUInt32 subDataType, IVServicesManager* services,
                                   IVPropertyMediator* mediator)
    : Shell(services, mediator), mCustomID(customEnumID), mSubType(subDataType)
{
    Construct(name, description, groupID, propertyID);
}

CVExEnumProperty::CVExEnumProperty(const VUnicode* name, const VUnicode* description, VUInt32 groupID,
                                   VUInt32 propertyID, VUInt32 customEnumID, VUInt32 subDataType,
                                   IVServicesManager* services, IVPropertyMediator* mediator)
    : Shell(services, mediator), mCustomID(customEnumID), mSubType(subDataType)
{
    Construct(name, description, groupID, propertyID);
}

// The no-sub-data enum ID is not copied.
CVExEnumProperty::CVExEnumProperty(const CVExEnumProperty& source)
    : Shell(source), mEntries(source.mEntries), mCustomID(source.mCustomID), mSubType(source.mSubType)
{
}

// mNoSubDataID keeps its present value, as assignment does not take it over. The self check avoids
// needless work under the lock.
CVExEnumProperty& CVExEnumProperty::operator=(const CVExEnumProperty& source)
{
    if (this != &source) {
        std::lock_guard lock(mLock);
        mEntries = source.mEntries;
        AssignShell(source);
        mSubType = source.mSubType;
        mCustomID = source.mCustomID;
    }
    return *this;
}

// Copies the sub-data, so the caller keeps its own buffer, and a null pointer is accepted when the
// size is 0. The length is not compared with the sub type's width; CopyValue fits it when the
// entry is used.
VResult CVExEnumProperty::AddEntry(VWString name, VUInt32 id, const unsigned char* subData, VUInt32 subDataSize)
{
    if (subDataSize && !subData)
        return kVInvalidArgument;
    try {
        // The entry is complete before it is added, so running out of memory while copying leaves
        // the list as it was.
        Entry entry{std::move(name), id, {}};
        if (subDataSize)
            entry.subData.assign(subData, subData + subDataSize);
        mEntries.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        return kVMemoryNotAvailable;
    }
    return kVOK;
}

VResult CVExEnumProperty::AddEnumStringAndSubData(const char* name, VUInt32 id, unsigned char* subData,
                                                  VUInt32 subDataSize)
{
    std::lock_guard lock(mLock);
    if (!name)
        return kVInvalidArgument;
    try {
        VWString wide;
        StringUtils::VUTF8ToUTF16(name, wide);
        return AddEntry(std::move(wide), id, subData, subDataSize);
    } catch (const std::bad_alloc&) {
        return kVMemoryNotAvailable;
    }
}

VResult CVExEnumProperty::AddEnumStringAndSubData(const VUnicode* name, VUInt32 id, unsigned char* subData,
                                                  VUInt32 subDataSize)
{
    std::lock_guard lock(mLock);
    if (!name)
        return kVInvalidArgument;
    try {
        // An empty name is accepted here, whereas CVEnumProperty skips it in its UTF-16 add.
        return AddEntry(VWString(name), id, subData, subDataSize);
    } catch (const std::bad_alloc&) {
        return kVMemoryNotAvailable;
    }
}

VResult CVExEnumProperty::RemoveAllEnumStrings()
{
    std::lock_guard lock(mLock);
    // The stored record is not changed, so the index in it may no longer fit the list until
    // something else is selected.
    mEntries.clear();
    return kVOK;
}

VResult CVExEnumProperty::GetEnumSubDataDataType(VUInt32* type)
{
    if (!type)
        return kVInvalidArgumentPointerNULL;
    *type = mSubType;
    return kVOK;
}

VResult CVExEnumProperty::GetCustomEnumID(VUInt32* id)
{
    if (!id)
        return kVInvalidArgumentPointerNULL;
    *id = mCustomID;
    return kVOK;
}

VResult CVExEnumProperty::GetNoSubDataEnumID(VUInt32* id)
{
    if (!id)
        return kVInvalidArgumentPointerNULL;
    *id = mNoSubDataID;
    return kVOK;
}

VResult CVExEnumProperty::GetEnumCount(VUInt32* count)
{
    if (!count)
        return kVInvalidArgument;
    *count = static_cast<VUInt32>(mEntries.size());
    return kVOK;
}

// Sub-data is returned at the full length it was added with, not fitted to the sub type as in
// GetCurSelSubData. Passing null for name and subData fetches the two sizes, and the buffers must
// then have room for them.
VResult CVExEnumProperty::GetEnumStringAndSubData(VUInt32 index, VUnicode* name, VUInt32* nameSize, VUInt32* id,
                                                  void* subData, VUInt32* subDataSize)
{
    if (!mInner)
        return kVPropertyNotFound;
    if (!nameSize)
        return kVInvalidArgument;
    if (index >= mEntries.size())
        return kVInvalidArgumentIndex;
    const Entry& entry = mEntries[index];
    *nameSize = static_cast<VUInt32>(entry.name.size() * sizeof(VUnicode));
    if (name)
        StringUtils::VWCopy(name, entry.name.c_str());
    if (id)
        *id = entry.id;
    if (subDataSize)
        *subDataSize = static_cast<VUInt32>(entry.subData.size());
    if (subData && !entry.subData.empty())
        std::memcpy(subData, entry.subData.data(), entry.subData.size());
    return kVOK;
}

VResult CVExEnumProperty::GetCurSel(VUInt32* index)
{
    if (!index)
        return kVInvalidArgument;
    if (!mInner)
        return kVPropertyNotFound;
    Record record;
    VResult r = ReadRecord(record);
    // With no record stored, the call succeeds and leaves *index alone, so the caller's preset
    // decides the outcome.
    if (r == kVPropertyNotFound)
        return kVOK;
    if (r != kVOK)
        return r;
    *index = static_cast<VUInt32>(record.selectedIndex);
    return kVOK;
}

VResult CVExEnumProperty::GetCurSelString(VUnicode* name, VUInt32* nameSize)
{
    if (!mInner)
        return kVPropertyNotFound;
    if (!nameSize)
        return kVInvalidArgument;
    // The preset 0 means the first entry is reported when no record is stored. A record without a
    // selection yields 0xFFFFFFFF and fails the range test.
    VUInt32 index = 0;
    if (GetCurSel(&index) != kVOK || index >= mEntries.size())
        return kVPropertyNotFound;
    const Entry& entry = mEntries[index];
    *nameSize = static_cast<VUInt32>(entry.name.size() * sizeof(VUnicode));
    if (name)
        StringUtils::VWCopy(name, entry.name.c_str());
    return kVOK;
}

// Fills exactly valueSize bytes, whatever the entry holds. For a width of 4, the bytes 01 02
// become 01 02 00 00, and six bytes are cut to the first four.
void CVExEnumProperty::CopyValue(const Entry& entry, void* out, VUInt32 valueSize)
{
    auto held = std::min<std::size_t>(entry.subData.size(), valueSize);
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (held)
        std::memcpy(out, entry.subData.data(), held);
    if (held < valueSize)
        std::memset(static_cast<std::uint8_t*>(out) + held, 0, valueSize - held);
}

VResult CVExEnumProperty::GetCurSelSubData(void* data, VUInt32* size)
{
    if (!size)
        return kVInvalidArgumentPointerNULL;
    *size = 8;
    // For a sub type without a width, *size stays at 8, the largest width ValueSize returns, and
    // the call fails. Otherwise it becomes the exact width.
    VUInt32 valueSize = ValueSize(mSubType);
    if (valueSize == 0)
        return kVPropertyInvalidDataSize;
    *size = valueSize;
    // A null buffer makes this a size query, which works even with nothing selected.
    if (!data)
        return kVOK;
    try {
        // No record leaves the preset: no selection.
        VUInt32 index = 0xFFFFFFFF;
        VResult r = GetCurSel(&index);
        if (r != kVOK)
            return r;
        if (index >= mEntries.size())
            return kVPropertyNotFound;
        CopyValue(mEntries[index], data, valueSize);
    } catch (...) {
        return kVUnknownMemoryError;
    }
    return kVOK;
}

// The first entry with the custom ID counts. The pointer refers into mEntries and must not be kept
// once the list changes.
const CVExEnumProperty::Entry* CVExEnumProperty::CustomEntry() const
{
    for (const Entry& entry : mEntries)
        if (entry.id == mCustomID)
            return &entry;
    return nullptr;
}

VResult CVExEnumProperty::GetCustomData(void* data, VUInt32* size)
{
    if (!size)
        return kVInvalidArgumentPointerNULL;
    *size = 8;
    VUInt32 valueSize = ValueSize(mSubType);
    if (valueSize == 0)
        return kVPropertyInvalidDataSize;
    *size = valueSize;
    if (!data)
        return kVOK;
    // Does not depend on the selection. Without a custom entry the buffer is left unwritten and
    // the result is still kVOK.
    if (const Entry* custom = CustomEntry())
        CopyValue(*custom, data, valueSize);
    return kVOK;
}

// Takes the ID from the list entry at the stored index, not from the record's own selectedID. A
// failed read and an index out of range both become kVPropertyDataInvalid.
VResult CVExEnumProperty::GetCurSelId(VUInt32* id)
{
    if (!id)
        return kVInvalidArgument;
    VUInt32 index = 0;
    if (GetCurSel(&index) != kVOK || index >= mEntries.size())
        return kVPropertyDataInvalid;
    *id = mEntries[index].id;
    return kVOK;
}

VResult CVExEnumProperty::Select(VUInt32 index, bool notify)
{
    std::lock_guard lock(mLock);
    if (!mInner)
        return kVPropertyNotFound;
    if (index >= mEntries.size())
        return kVInvalidArgumentIndex;
    // Works on the stored record so that its custom ID and value width carry over.
    Record record;
    VResult r = ReadRecord(record);
    if (r != kVOK)
        return r;
    const Entry& entry = mEntries[index];
    record.selectedIndex = static_cast<VInt32>(index);
    // The sub type is updated only if its width equals the record's, or ReadRecord would reject
    // the result. A float sub type may replace a 32-bit integer, both being 4 bytes wide; a double
    // may not.
    if (static_cast<VInt32>(ValueSize(mSubType)) == record.valueSize)
        record.subType = static_cast<VInt32>(mSubType);
    record.selectedID = static_cast<VInt32>(entry.id);
    // The value keeps the record's size: the entry's bytes cut or
    // zero-padded to it.
    CopyValue(entry, record.value, static_cast<VUInt32>(record.valueSize));
    return WriteRecord(record, notify);
}

VResult CVExEnumProperty::SetCurSel(VUInt32 index) { return Select(index, true); }

VResult CVExEnumProperty::SetDirectCurSel(VUInt32 index) { return Select(index, false); }

// Returns the first equal name and leaves *index alone when there is none.
VResult CVExEnumProperty::FindByName(const VUnicode* name, VUInt32* index) const
{
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        if (StringUtils::VWIsEqual(mEntries[i].name.c_str(), name, 0)) {
            *index = static_cast<VUInt32>(i);
            return kVOK;
        }
    return kVInvalidArgument;
}

VResult CVExEnumProperty::SetCurSelString(VUnicode* name)
{
    std::lock_guard lock(mLock);
    if (!mInner)
        return kVPropertyNotFound;
    if (!name)
        return kVInvalidArgument;
    VUInt32 index = 0;
    VResult r = FindByName(name, &index);
    return r == kVOK ? SetCurSel(index) : r;
}

VResult CVExEnumProperty::SetDirectCurSelString(const char* name)
{
    std::lock_guard lock(mLock);
    if (!name)
        return kVInvalidArgument;
    if (!mInner)
        return kVPropertyNotFound;
    VWString wide;
    StringUtils::VUTF8ToUTF16(name, wide);
    VUInt32 index = 0;
    VResult r = FindByName(wide.c_str(), &index);
    return r == kVOK ? SetDirectCurSel(index) : r;
}

// Finds the position first and goes through SetCurSel, so index, ID and value in the record are
// updated together.
VResult CVExEnumProperty::SetCurSelById(VUInt32 id)
{
    std::lock_guard lock(mLock);
    if (!mInner)
        return kVPropertyNotFound;
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].id == id)
            return SetCurSel(static_cast<VUInt32>(i));
    return kVInvalidArgument;
}

VResult CVExEnumProperty::SetDirectCurSelById(VUInt32 id)
{
    std::lock_guard lock(mLock);
    if (!mInner)
        return kVPropertyNotFound;
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].id == id)
            return SetDirectCurSel(static_cast<VUInt32>(i));
    return kVInvalidArgument;
}

// Replaces the custom entry's bytes in the list, then the value in the stored record. With direct
// set, the record is touched only while the custom entry is the selected one. Both forms write the
// record through SetDirectData.
VResult CVExEnumProperty::SetCustom(const void* data, VUInt32 size, bool direct)
{
    std::lock_guard lock(mLock);
    if (!mInner)
        return kVPropertyNotFound;
    Record record;
    VResult r = ReadRecord(record);
    if (r != kVOK)
        return r;
    // The new bytes must be exactly as wide as the record's value: 8 bytes are refused for a
    // 4-byte type.
    if (size != static_cast<VUInt32>(record.valueSize))
        return kVPropertyInvalidDataSize;
    if (size && !data)
        return kVInvalidArgumentPointerNULL;
    Entry* custom = nullptr;
    for (Entry& entry : mEntries)
        if (entry.id == mCustomID) {
            custom = &entry;
            break;
        }
    if (!custom)
        return kVInvalidArgument;
    try {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        custom->subData.assign(bytes, bytes + size);
    } catch (...) {
        return kVUnknownMemoryError;
    }
    if (direct) {
        // The index may be -1 or may lie past a list that has since become shorter, so both ends
        // are tested before it is used.
        bool customSelected = record.selectedIndex >= 0 &&
                              static_cast<std::size_t>(record.selectedIndex) < mEntries.size() &&
                              mEntries[static_cast<std::size_t>(record.selectedIndex)].id == mCustomID;
        if (!customSelected)
            return kVOK;
    }
    // A sub type without a value allows size 0 with null data, and memcpy must not see that
    // pointer.
    if (size)
        std::memcpy(record.value, data, size);
    r = WriteRecord(record, false);
    return r;
}

VResult CVExEnumProperty::SetCustomData(const void* data, VUInt32 size) { return SetCustom(data, size, false); }

VResult CVExEnumProperty::SetDirectCustomData(const void* data, VUInt32 size) { return SetCustom(data, size, true); }

VResult CVExEnumProperty::SetPropertyDefaultData(VUInt32 value)
{
    std::lock_guard lock(mLock);
    if (!mInner)
        return kVPropertyNotFound;
    return mInner->SetPropertyDefaultData(&value, 4);
}

VResult CVExEnumProperty::SetPropertyFlagBit(VUInt32 bits)
{
    if (mInner) {
        // The current flags are read first and written back with the new bits, so those already
        // set are kept.
        VUInt32 flags = 0;
        mInner->GetPropertyFlags(&flags);
        mInner->SetPropertyFlag(flags | bits);
    }
    return kVOK;
}

VResult CVExEnumProperty::GetPropertyDataToSave(VUnicode* text, VUInt32* length)
{
    if (!length)
        return kVInvalidArgument;
    if (!mInner)
        return kVPropertyNotFound;
    // The text form is left to the inner property, whereas CVEnumProperty formats an ID itself.
    return mInner->GetPropertyDataToSave(text, length);
}

// Lets the inner property load the text, then rebuilds a small list from the record it now holds,
// since a record contains IDs and a value but no names. The result is that of the inner load, not
// of the rebuild.
VResult CVExEnumProperty::LoadDirectDataFromPreset(VUnicode* text, VUInt32 length)
{
    std::lock_guard lock(mLock);
    if (!text)
        return kVInvalidArgument;
    if (!mInner)
        return kVPropertyNotFound;
    VResult result = mInner->LoadDirectDataFromPreset(text, length);
    // The old entries go even if the load failed; whatever valid record is stored then supplies
    // the new ones.
    mEntries.clear();
    Record record;
    if (ReadRecord(record) == kVOK) {
        mCustomID = static_cast<VUInt32>(record.customID);
        mSubType = static_cast<VUInt32>(record.subType);
        // The saved index refers to the list that was just cleared, so it is replaced by a
        // position in the new one.
        record.selectedIndex = 0;
        auto valueSize = static_cast<VUInt32>(record.valueSize);
        AddEnumStringAndSubData("String 1", mCustomID, record.value, valueSize);
        // Custom ID 5 with selected ID 5 gives one entry and index 0. Selected ID 9 gives the
        // entries 5 and 9 and index 1, both holding the record's single value.
        if (record.selectedID != record.customID) {
            AddEnumStringAndSubData("String 2", static_cast<VUInt32>(record.selectedID), record.value, valueSize);
            record.selectedIndex = 1;
        }
        // Written back so that the stored index fits the rebuilt list.
        WriteRecord(record, false);
    }
    return result;
}

} // namespace Pelorin

/*
 * Holds a list of named entries with 64-bit IDs and lets callers pick one; the pick lives in the
 * inner property as raw bytes, not in this class. Outside ID mode those bytes are read as a 4-byte
 * position in the list, while in ID mode eight bytes are read and matched against entry IDs. The
 * selection setters check a request against the list and end in Store, so entries must be added
 * before one can be selected. Setters hold mLock and some call each other, so one thread must be
 * able to take that lock again.
 */
#include "pelorinprops/CVEnumProperty.h"

#include "TextNumbers.h"

namespace Pelorin {

namespace {

// Name given to the entry that LoadDirectDataFromPreset adds, since the preset text holds an ID
// but no entry name.
constexpr char kUseEnumIdMarker[] = "use enum id";

} // namespace

// Shared body of the two constructors that take a name, so both text types get the same default,
// description and flags in the same order.
template <class Text>
void CVEnumProperty::Construct(const Text* name, const Text* description, VUInt32 groupID, VUInt32 propertyID)
{
    std::lock_guard lock(mLock);
    // Eight zero bytes serve both widths: the default is 8 bytes in ID mode and 4 otherwise, and
    // reads as ID 0 or index 0.
    const std::uint8_t zeros[8] = {};
    mInner->SetPropertyDefaultData(zeros, IdMode() ? 8 : 4);
    DescribeInner(name, description, groupID, propertyID, kVDataStringEnum);
    mInner->SetPropertyFlag(kVPropFlagShown | kVPropFlagModified);
}

// Sets no name, property ID or default value, and unlike the other constructors does not raise
// kVPropFlagModified.
CVEnumProperty::CVEnumProperty(IVServicesManager* services, IVPropertyMediator* mediator, VDataType subType)
    : Shell(services, mediator), mSubType(subType)
{
    mInner->SetPropertyFlag(kVPropFlagShown);
    mInner->SetPropertyDataType(kVDataStringEnum);
}

CVEnumProperty::CVEnumProperty(const char* name, const char* description, VUInt32 groupID, VUInt32 propertyID,
                               IVServicesManager* services, IVPropertyMediator* mediator, VDataType subType)
    : Shell(services, mediator), mSubType(subType)
{
    Construct(name, description, groupID, propertyID);
}

CVEnumProperty::CVEnumProperty(const VUnicode* name, const VUnicode* description, VUInt32 groupID, VUInt32 propertyID,
                               IVServicesManager* services, IVPropertyMediator* mediator, VDataType subType)
    : Shell(services, mediator), mSubType(subType)
{
    Construct(name, description, groupID, propertyID);
}

// The optional property is shared with the source, not cloned: the copy takes its own reference,
// which its destructor gives back.
CVEnumProperty::CVEnumProperty(const CVEnumProperty& source)
    : Shell(source), mSubType(source.mSubType), mOptional(source.mOptional)
{
    std::lock_guard lock(mLock);
    CopyEntriesFrom(source);
    if (mOptional)
        mOptional->AddRef();
}

CVEnumProperty& CVEnumProperty::operator=(const CVEnumProperty& source)
{
    // Self-assignment has to be skipped, because clearing mEntries below would empty the source as
    // well.
    if (this != &source) {
        std::lock_guard lock(mLock);
        mEntries.clear();
        CopyEntriesFrom(source);
        AssignShell(source);
        mSubType = source.mSubType;
        // The new reference is taken before the old one is dropped. If both sides hold the same
        // object, releasing first could destroy it while it is still wanted.
        if (source.mOptional)
            source.mOptional->AddRef();
        if (mOptional)
            mOptional->Release();
        mOptional = source.mOptional;
    }
    return *this;
}

CVEnumProperty::~CVEnumProperty()
{
    std::lock_guard lock(mLock);
    if (mOptional)
        mOptional->Release();
}

// Entries with an empty name are not copied, as the UTF-16 add refuses them.
void CVEnumProperty::CopyEntriesFrom(const CVEnumProperty& source)
{
    for (const Entry& entry : source.mEntries)
        if (!entry.name.empty())
            mEntries.push_back(entry);
}

// Offers the optional property only while one is set, and hands the caller a reference of its own
// to release. A false result means the ID was not served here and *out was not written.
bool CVEnumProperty::QueryOwnInterface(const _VGUID& id, void** out)
{
    if (id == IID_IVOptionalProperty && mOptional) {
        mOptional->AddRef();
        *out = mOptional;
        return true;
    }
    return false;
}

// Both text overloads end here. Neither names nor IDs are checked for duplicates, and the searches
// in this class stop at the first match, so a later duplicate can be reached by index only.
VResult CVEnumProperty::Append(VWString name, VInt64 id)
{
    try {
        mEntries.push_back(Entry{std::move(name), id});
    } catch (const std::bad_alloc&) {
        return kVMemoryNotAvailable;
    }
    return kVOK;
}

// Adds nothing when the conversion fails and passes on its error code. There is no test for an
// empty name here, unlike in the UTF-16 overload.
VResult CVEnumProperty::AddEnumString64(const char* name, VInt64 id)
{
    std::lock_guard lock(mLock);
    if (!name)
        return kVInvalidArgument;
    try {
        VWString wide;
        VResult r = StringUtils::VUTF8ToUTF16(name, wide);
        if (r != kVOK)
            return r;
        return Append(std::move(wide), id);
    } catch (const std::bad_alloc&) {
        return kVMemoryNotAvailable;
    }
}

VResult CVEnumProperty::AddEnumString64(const VUnicode* name, VInt64 id)
{
    std::lock_guard lock(mLock);
    if (!name)
        return kVInvalidArgument;
    // An empty name is skipped without an error, so kVOK does not prove that the list has grown.
    if (*name == 0)
        return kVOK;
    try {
        return Append(VWString(name), id);
    } catch (const std::bad_alloc&) {
        return kVMemoryNotAvailable;
    }
}

VResult CVEnumProperty::AddEnumString(const char* name, VUInt32 id)
{
    // The ID is widened from an unsigned type, so 0xFFFFFFFF becomes 4294967295 and not -1. The
    // 64-bit searches depend on this.
    return AddEnumString64(name, static_cast<VInt64>(id));
}

VResult CVEnumProperty::AddEnumString(const VUnicode* name, VUInt32 id)
{
    return AddEnumString64(name, static_cast<VInt64>(id));
}

VResult CVEnumProperty::RemoveAllEnumStrings()
{
    std::lock_guard lock(mLock);
    // The stored selection is left as it is. An index kept from the old list may now lie past the
    // end, which GetCurSelId reports as kVPropertyInvalidDataSize.
    mEntries.clear();
    return kVOK;
}

VResult CVEnumProperty::GetEnumCount(VUInt32* count)
{
    if (!count)
        return kVInvalidArgument;
    *count = static_cast<VUInt32>(mEntries.size());
    return kVOK;
}

// nameSize is required and receives the length in bytes without a terminator, so three 2-byte
// units give 6. Passing a null name fetches just the size and ID; otherwise the buffer must
// already have room for the whole name.
VResult CVEnumProperty::GetEnumString64(VUInt32 index, VUnicode* name, VUInt32* nameSize, VInt64* id)
{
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
    return kVOK;
}

VResult CVEnumProperty::GetEnumString(VUInt32 index, VUnicode* name, VUInt32* nameSize, VUInt32* id)
{
    VInt64 wide = 0;
    VResult r = GetEnumString64(index, name, nameSize, &wide);
    // Only the low 32 bits of the ID are returned: 0x100000002 comes back as 2. Larger IDs need
    // GetEnumString64.
    if (r == kVOK && id)
        *id = static_cast<VUInt32>(wide);
    return r;
}

VResult CVEnumProperty::GetCurSel(VUInt32* index)
{
    if (!index)
        return kVInvalidArgument;
    // The first 4 bytes only: in ID mode the low half of the ID.
    ReadStoredValue(index, 4);
    return kVOK;
}

VResult CVEnumProperty::GetCurSel64(VInt64* value)
{
    if (!value)
        return kVInvalidArgument;
    // Returns the stored bytes without looking them up in the list. If they cannot be read, *value
    // is left alone and the result is still kVOK, so callers should preset it.
    VInt64 stored = 0;
    if (ReadStoredValue(&stored, 8))
        *value = stored;
    return kVOK;
}

VResult CVEnumProperty::GetCurSelString(VUnicode* name, VUInt32* nameSize)
{
    if (!nameSize)
        return kVInvalidArgument;
    const Entry* found = nullptr;
    // The stored value is an ID to search for in one mode and a position in the list in the other.
    if (IdMode()) {
        VInt64 id = 0;
        if (!ReadStoredValue(&id, 8))
            return kVOK;
        for (const Entry& entry : mEntries)
            if (entry.id == id) {
                found = &entry;
                break;
            }
    } else {
        VUInt32 index = 0;
        if (!ReadStoredValue(&index, 4))
            return kVOK;
        if (index < mEntries.size())
            found = &mEntries[index];
    }
    // A value that matches no entry is not an error: name and *nameSize stay as the caller left
    // them.
    if (!found)
        return kVOK;
    *nameSize = static_cast<VUInt32>(found->name.size() * sizeof(VUnicode));
    if (name)
        StringUtils::VWCopy(name, found->name.c_str());
    return kVOK;
}

// Turns the stored index into that entry's ID, cut to 32 bits. An unreadable value gives kVOK with
// *id untouched, while an index past the list is an error.
VResult CVEnumProperty::GetCurSelId(VUInt32* id)
{
    if (!id)
        return kVInvalidArgument;
    VUInt32 index = 0;
    if (!ReadStoredValue(&index, 4))
        return kVOK;
    if (index >= mEntries.size())
        return kVPropertyInvalidDataSize;
    *id = static_cast<VUInt32>(mEntries[index].id);
    return kVOK;
}

VResult CVEnumProperty::GetCurSelId64(VInt64* id)
{
    if (!id)
        return kVInvalidArgument;
    VInt64 value = 0;
    if (!ReadStoredValue(&value, 8))
        return kVOK;
    const Entry* found = nullptr;
    for (const Entry& entry : mEntries)
        if (entry.id == value) {
            found = &entry;
            break;
        }
    // An ID without an entry falls back to the first entry, or to the raw value if the list is
    // empty. A stored 7 with entries 3 and 5 gives 3; with no entries it gives 7.
    if (!found && !mEntries.empty())
        found = &mEntries.front();
    *id = found ? found->id : value;
    return kVOK;
}

// The flag chooses between SetPropertyData, used by the plain setters, and SetDirectData, used by
// the Direct ones. Nothing is validated here, so callers must check the value first.
VResult CVEnumProperty::Store(const void* data, VUInt32 length, bool notify)
{
    return notify ? mInner->SetPropertyData(data, length) : mInner->SetDirectData(data, length);
}

VResult CVEnumProperty::SelectIndex(VUInt32 index, bool notify)
{
    std::lock_guard lock(mLock);
    if (index >= mEntries.size())
        return kVInvalidArgumentIndex;
    return Store(&index, 4, notify);
}

VResult CVEnumProperty::SelectIndex64(VInt64 value, bool notify)
{
    std::lock_guard lock(mLock);
    // The value is a position here, not an ID. With three entries, 0 to 2 pass while -1 and 3 are
    // refused; testing the sign first keeps the cast to unsigned meaningful.
    if (value < 0 || static_cast<std::uint64_t>(value) >= mEntries.size())
        return kVInvalidArgumentIndex;
    return Store(&value, 8, notify);
}

VResult CVEnumProperty::SelectByName(const VUnicode* name, bool notify)
{
    std::lock_guard lock(mLock);
    if (!name)
        return kVInvalidArgument;
    // The first equal name wins, and its position is stored rather than its ID.
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        if (StringUtils::VWIsEqual(mEntries[i].name.c_str(), name, 0)) {
            auto index = static_cast<VUInt32>(i);
            return Store(&index, 4, notify);
        }
    return kVInvalidArgument;
}

// Stores the ID itself in eight bytes, but only after finding it in the list, so an unknown ID
// leaves the old selection in place.
VResult CVEnumProperty::SelectById64(VInt64 id, bool notify)
{
    std::lock_guard lock(mLock);
    for (const Entry& entry : mEntries)
        if (entry.id == id)
            return Store(&id, 8, notify);
    return kVInvalidArgument;
}

VResult CVEnumProperty::SetCurSel(VUInt32 index) { return SelectIndex(index, true); }

VResult CVEnumProperty::SetDirectCurSel(VUInt32 index) { return SelectIndex(index, false); }

VResult CVEnumProperty::SetCurSel64(VInt64 value) { return SelectIndex64(value, true); }

VResult CVEnumProperty::SetDirectCurSel64(VInt64 value) { return SelectIndex64(value, false); }

VResult CVEnumProperty::SetCurSelString(VUnicode* name) { return SelectByName(name, true); }

VResult CVEnumProperty::SetDirectCurSelString(VUnicode* name) { return SelectByName(name, false); }

VResult CVEnumProperty::SetDirectCurSelString(const char* name)
{
    std::lock_guard lock(mLock);
    if (!name)
        return kVInvalidArgument;
    VWString wide;
    StringUtils::VUTF8ToUTF16(name, wide);
    return SelectByName(wide.c_str(), false);
}

VResult CVEnumProperty::SetCurSelById(VUInt32 id)
{
    std::lock_guard lock(mLock);
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].id == static_cast<VInt64>(id)) {
            auto index = static_cast<VUInt32>(i);
            return Store(&index, 4, true);
        }
    return kVInvalidArgument;
}

// Compares the low half only.
VResult CVEnumProperty::SetDirectCurSelById(VUInt32 id)
{
    std::lock_guard lock(mLock);
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        if (static_cast<VUInt32>(mEntries[i].id) == id) {
            auto index = static_cast<VUInt32>(i);
            return Store(&index, 4, false);
        }
    return kVInvalidArgument;
}

VResult CVEnumProperty::SetCurSelById64(VInt64 id) { return SelectById64(id, true); }

VResult CVEnumProperty::SetDirectCurSelById64(VInt64 id) { return SelectById64(id, false); }

// Renames the selected entry inside the list. The stored selection and the entry's ID do not
// change.
VResult CVEnumProperty::ChangeCurSelString(const VUnicode* name)
{
    std::lock_guard lock(mLock);
    if (!name)
        return kVInvalidArgumentPointerNULL;
    VUInt32 index = 0;
    ReadStoredValue(&index, 4);
    if (index >= mEntries.size())
        return kVInvalidArgumentIndex;
    try {
        mEntries[index].name = name;
    } catch (const std::bad_alloc&) {
        return kVMemoryNotAvailable;
    }
    return kVOK;
}

// Writes four raw bytes without checking them against the list, so the result need not name an
// entry. The 64-bit and default variants skip the check too.
VResult CVEnumProperty::SetPropertyData(VUInt32 value)
{
    std::lock_guard lock(mLock);
    return mInner->SetPropertyData(&value, 4);
}

VResult CVEnumProperty::SetPropertyData64(VInt64 value)
{
    std::lock_guard lock(mLock);
    return mInner->SetPropertyData(&value, 8);
}

VResult CVEnumProperty::SetPropertyDefaultData(VUInt32 value)
{
    std::lock_guard lock(mLock);
    return mInner->SetPropertyDefaultData(&value, 4);
}

VResult CVEnumProperty::SetPropertyDefaultData64(VInt64 value)
{
    std::lock_guard lock(mLock);
    return mInner->SetPropertyDefaultData(&value, 8);
}

void CVEnumProperty::SetPropertySubDataType(VDataType type)
{
    std::lock_guard lock(mLock);
    mSubType = type;
}

void CVEnumProperty::GetPropertySubDataType(VDataType* type)
{
    if (type)
        *type = mSubType;
}

// Passing the object already held works, because its new reference is taken before the old one is
// released. Null just drops the current one.
VResult CVEnumProperty::SetOptionalProperty(IVOptionalProperty* companion)
{
    std::lock_guard lock(mLock);
    if (companion)
        companion->AddRef();
    if (mOptional)
        mOptional->Release();
    mOptional = companion;
    return kVOK;
}

// Saves the ID of the selected entry, not its index: with ID 40 at index 1, the number 40 is
// written. The saved text therefore does not depend on the order of the list.
VResult CVEnumProperty::GetPropertyDataToSave(VUnicode* text, VUInt32* length)
{
    if (!length)
        return kVInvalidArgumentPointerNULL;
    VWString saved;
    if (IdMode()) {
        // Starts at 0 because the getter returns kVOK without writing when no value can be read;
        // the saved number is then 0.
        VInt64 id = 0;
        VResult r = GetCurSelId64(&id);
        if (r != kVOK)
            return r;
        saved = TextNumbers::FormatSigned(id);
    } else {
        VUInt32 id = 0;
        VResult r = GetCurSelId(&id);
        if (r != kVOK)
            return r;
        saved = TextNumbers::FormatUnsigned(id);
    }
    TextNumbers::HandOut(saved, text, length);
    return kVOK;
}

VResult CVEnumProperty::LoadDirectDataFromPreset(VUnicode* text, VUInt32)
{
    std::lock_guard lock(mLock);
    if (!text || *text == 0)
        return kVInvalidArgument;
    VInt64 id = 0;
    if (!TextNumbers::ReadInteger(text, INT64_MIN, INT64_MAX, &id))
        return kVErrorUnknown;
    // The entry goes to the end of the list while index 0 gets selected, so the list should be
    // empty when a preset is loaded. GetPropertyDataToSave then gives the same ID back.
    AddEnumString64(kUseEnumIdMarker, id);
    return IdMode() ? SetCurSel64(0) : SetCurSel(0);
}

} // namespace Pelorin

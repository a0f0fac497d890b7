/*
 * Holds a property: its name, description, ids, flags, and two byte blocks for current and default
 * data. SetDirectData writes current data quietly, while SetPropertyData also shows the change to
 * the mediator, if one is connected, and takes it back when refused. The variable-length getters
 * share a two-call pattern in which a null buffer asks for the length and a second call fetches
 * the content; CopyFrom relies on it to duplicate another property. Setters call each other while
 * holding mLock, so it must be a lock that the same thread can take again.
 */
#include "pelorinprops/CVProperty.h"
#include "pelorinprops/LockedCount.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "pelorinprops/CVPropertyAdvanced.h"
#include "qvtfoundation/StringUtils.h"

namespace Pelorin {

namespace {

// Always allocates one unit more than the length and ends it with a zero, so an empty text yields
// a valid one-unit string and not a null pointer.
std::unique_ptr<VUnicode[]> CopyText(const VUnicode* text, VUInt32 length)
{
    auto copy = std::make_unique<VUnicode[]>(length + 1);
    if (length)
        std::memcpy(copy.get(), text, length * sizeof(VUnicode));
    copy[length] = 0;
    return copy;
}

// The two-call text exchange: the length without the zero, and the whole
// text with its zero when a buffer is given.
VResult GiveText(const VUnicode* text, VUnicode* buffer, VUInt32* length)
{
    // A name of 3 characters reports 3 but copies 4 units. The buffer size is not checked, so the
    // caller must provide room for the length plus one.
    VUInt32 n = StringUtils::VWLen(text);
    if (length)
        *length = n;
    if (buffer && text)
        std::memcpy(buffer, text, (n + 1) * sizeof(VUnicode));
    return kVOK;
}

} // namespace

// Without a mediator, SetPropertyData stores straight away and nobody is asked.
CVProperty::CVProperty() : CVProperty(nullptr, nullptr) {}

CVProperty::CVProperty(IVServicesManager* services, IVPropertyMediator* mediator)
    : mServices(services), mMediator(mediator)
{
    if (mServices)
        mServices->AddRef();
    if (mMediator)
        mMediator->AddRef();
    mAdvanced = new CVPropertyAdvanced(mServices);
    VGenerateGUID(&mObjectID);
}

// A copy begins with one reference of its own, whatever the count of the source, and that
// reference belongs to whoever made the copy.
CVProperty::CVProperty(const CVProperty& source) : IVProperty(), IVPropertySerializer(), mFlags(0), mRefCount(0)
{
    std::lock_guard lock(mLock);
    CopyFrom(const_cast<CVProperty&>(source));
    mRefCount = 1;
}

CVProperty& CVProperty::operator=(const CVProperty& source)
{
    if (this != &source) {
        std::lock_guard lock(mLock);
        CopyFrom(const_cast<CVProperty&>(source));
    }
    return *this;
}

// Replaces the content of this object but leaves its reference count alone, so holders of an
// assigned property are not affected. The const_cast in the callers is needed because the getters
// are not const. The object id is copied too, so a clone carries the same id as its source.
void CVProperty::CopyFrom(CVProperty& source)
{
    // Read through the source's own getters, in a fixed order.
    source.GetPropertyDataType(&mDataType);
    source.GetPropertyGroupID(&mGroupID);
    source.GetPropertyID(&mPropertyID);
    source.GetPropertyFlags(&mFlags);
    source.GetObjectId(&mObjectID);

    VUInt32 n = 0;
    mName.reset();
    source.GetPropertyName(nullptr, &n);
    if (n) {
        // The first call gave the length without the zero, and the second one writes the zero as
        // well, hence the extra unit.
        mName = std::make_unique<VUnicode[]>(n + 1);
        source.GetPropertyName(mName.get(), &n);
    }
    n = 0;
    mDescription.reset();
    source.GetPropertyDescription(nullptr, &n);
    if (n) {
        mDescription = std::make_unique<VUnicode[]>(n + 1);
        source.GetPropertyDescription(mDescription.get(), &n);
    }

    mData = Block();
    n = 0;
    source.GetPropertyData(nullptr, &n);
    if (n) {
        mData.bytes = std::make_unique<std::uint8_t[]>(n);
        source.GetPropertyData(mData.bytes.get(), &n);
        mData.length = n;
    }
    mDefault = Block();
    n = 0;
    source.GetPropertyDefaultData(nullptr, &n);
    if (n) {
        mDefault.bytes = std::make_unique<std::uint8_t[]>(n);
        source.GetPropertyDefaultData(mDefault.bytes.get(), &n);
        mDefault.length = n;
    }

    mFlags = source.mFlags;
    // The source's services are referenced before the own ones are released, as both may be the
    // same object.
    if (source.mServices)
        source.mServices->AddRef();
    if (mServices)
        mServices->Release();
    mServices = source.mServices;
    // A copy is never connected: changing it notifies nobody.
    if (mMediator)
        mMediator->Release();
    mMediator = nullptr;

    if (mAdvanced)
        mAdvanced->Release();
    // The advanced part is built anew and not shared, so later changes to one property's attribute
    // do not reach the other. Only the attribute is carried over.
    mAdvanced = new CVPropertyAdvanced(mServices);
    VUInt32 attribute = 0;
    if (source.mAdvanced && source.mAdvanced->GetAttribute(&attribute) == kVOK)
        mAdvanced->SetAttribute(attribute);
}

CVProperty::~CVProperty()
{
    if (mServices)
        mServices->Release();
    if (mMediator)
        mMediator->Release();
    if (mAdvanced)
        mAdvanced->Release();
}

// The two interfaces are separate base classes and may sit at different addresses, so each pointer
// needs its own cast. IID_IVUnknown yields the same pointer as IID_IVProperty, which lets callers
// compare identities.
VResult CVProperty::QueryInterface(const _VGUID& id, void** out)
{
    if (!out)
        return kVInvalidArgumentPointerNULL;
    if (id == IID_IVProperty || id == IID_IVUnknown) {
        *out = static_cast<IVProperty*>(this);
        AddRef();
        return kVOK;
    }
    if (id == IID_IVPropertySerializer) {
        *out = static_cast<IVPropertySerializer*>(this);
        AddRef();
        return kVOK;
    }
    if (id == IID_IVPropertyAdvanced && mAdvanced) {
        *out = static_cast<IVPropertyAdvanced*>(mAdvanced);
        // The caller gets a pointer to the advanced object, so the reference is counted there and
        // not on this property.
        mAdvanced->AddRef();
        return kVOK;
    }
    *out = nullptr;
    return kVNoInterface;
}

VUInt32 CVProperty::AddRef() { return LockedAddRef(mLock, mRefCount); }

VUInt32 CVProperty::Release()
{
    // The object may be gone when this returns, so no member may be used afterwards.
    return LockedRelease(mLock, mRefCount, [this] { delete this; });
}

VResult CVProperty::GetPropertyName(VUnicode* buffer, VUInt32* length) { return GiveText(mName.get(), buffer, length); }

VResult CVProperty::GetPropertyDescription(VUnicode* buffer, VUInt32* length)
{
    return GiveText(mDescription.get(), buffer, length);
}

VResult CVProperty::GetPropertyID(VUInt32* out)
{
    if (out)
        *out = mPropertyID;
    return kVOK;
}

VResult CVProperty::GetPropertyGroupID(VUInt32* out)
{
    if (out)
        *out = mGroupID;
    return kVOK;
}

VResult CVProperty::GetPropertyDataType(VDataType* out)
{
    if (out)
        *out = mDataType;
    return kVOK;
}

VResult CVProperty::GetPropertyDefaultData(void* buffer, VUInt32* length)
{
    if (length)
        *length = mDefault.length;
    // A failed store keeps its length without a block: nothing to copy then.
    if (buffer && mDefault.length && mDefault.bytes)
        std::memcpy(buffer, mDefault.bytes.get(), mDefault.length);
    return kVOK;
}

VResult CVProperty::GetPropertyData(void* buffer, VUInt32* length)
{
    if (length)
        *length = mData.length;
    if (buffer && mData.length && mData.bytes)
        std::memcpy(buffer, mData.bytes.get(), mData.length);
    return kVOK;
}

// Copies at most width bytes but returns the full stored length, which tells the caller how much
// was really there. With 2 bytes stored and width 4, two bytes are copied, the rest of the output
// keeps its old content, and 2 is returned.
VUInt32 CVProperty::ReadCurrent(void* out, VUInt32 width) const
{
    std::lock_guard lock(mLock);
    VUInt32 n = mData.length < width ? mData.length : width;
    if (n && mData.bytes)
        std::memcpy(out, mData.bytes.get(), n);
    return mData.length;
}

// Replaces a block with a private copy of the data; null data with a length gives zeros. The old
// bytes are freed before the copy, so data must not point into the same block. On a failed
// allocation the new length stays without bytes, which is why readers test the pointer as well as
// the length.
VResult CVProperty::StoreBlock(Block& block, const void* data, VUInt32 length)
{
    block.bytes.reset();
    block.length = length;
    if (length) {
        block.bytes.reset(new (std::nothrow) std::uint8_t[length]);
        if (!block.bytes)
            return kVUnknownMemoryError;
        if (data)
            std::memcpy(block.bytes.get(), data, length);
        else
            std::memset(block.bytes.get(), 0, length);
    }
    return kVOK;
}

VResult CVProperty::SetDirectData(const void* data, VUInt32 length)
{
    std::lock_guard lock(mLock);
    VResult r = StoreBlock(mData, data, length);
    if (r != kVOK)
        return r;
    // SetPropertyFlag replaces the whole word, so the present flags are joined in to keep them.
    return SetPropertyFlag(mFlags | kVPropFlagModified);
}

// Stores new data and lets the mediator decide whether it stays. The mediator receives a copy of
// the old state and this object already changed; an answer other than kVOK puts the old data back
// and is returned to the caller. It is called with mLock held, so other threads cannot change the
// data in the meantime.
VResult CVProperty::SetPropertyData(const void* data, VUInt32 length)
{
    std::lock_guard lock(mLock);
    if (!mMediator)
        return SetDirectData(data, length);

    // The copy must be made before the data is replaced. If cloning fails, the change still goes
    // on and the mediator gets null for the old state.
    IVProperty* before = nullptr;
    if (CloneProperty(&before) != kVOK)
        before = nullptr;
    // Moving the old block aside keeps its bytes alive, so undoing the change needs no allocation
    // and cannot fail for lack of memory.
    Block kept = std::move(mData);
    mData = Block();
    VResult stored = SetDirectData(data, length);
    if (stored != kVOK) {
        mData = std::move(kept);
        if (before)
            before->Release();
        return stored;
    }
    VResult verdict = mMediator->PropertyChanged(before, static_cast<IVProperty*>(this));
    if (before)
        before->Release();
    if (verdict != kVOK)
        mData = std::move(kept);
    return verdict;
}

VResult CVProperty::SetPropertyDefaultData(const void* data, VUInt32 length)
{
    std::lock_guard lock(mLock);
    return StoreBlock(mDefault, data, length);
}

VResult CVProperty::Reset()
{
    std::lock_guard lock(mLock);
    // SetDirectData turns the modified flag on, so the flag can only be cleared after it. The
    // mediator is not told about a reset.
    VResult r = SetDirectData(mDefault.bytes.get(), mDefault.length);
    mFlags &= ~kVPropFlagModified;
    return r;
}

VResult CVProperty::GetPropertyFlags(VUInt32* out)
{
    if (!out)
        return kVInvalidArgumentPointerNULL;
    *out = mFlags;
    return kVOK;
}

VResult CVProperty::GetCapabilities(VUInt32 selector, void* /*input*/, void* output, VUInt32* outputLength)
{
    if (selector != 1)
        return 2;
    if (outputLength)
        *outputLength = 4;
    if (output)
        std::memcpy(output, &mCapabilities, 4);
    return kVOK;
}

VResult CVProperty::CloneProperty(IVProperty** out)
{
    if (!out)
        return kVInvalidArgumentPointerNULL;
    // The new property starts with one reference, which the caller must release. It has no
    // mediator, so changing the clone notifies nobody.
    try {
        *out = static_cast<IVProperty*>(new CVProperty(*this));
    } catch (const std::bad_alloc&) {
        return kVMemoryNotAvailable;
    }
    return kVOK;
}

VResult CVProperty::SetProperyMediator(IVPropertyMediator* mediator)
{
    // Null is accepted but ignored: an existing mediator stays connected.
    if (!mediator)
        return kVOK;
    std::lock_guard lock(mLock);
    // Referencing the new mediator first keeps it alive when the one already connected is passed
    // again.
    mediator->AddRef();
    if (mMediator)
        mMediator->Release();
    mMediator = mediator;
    return kVOK;
}

VResult CVProperty::GetObjectId(_VGUID* out)
{
    if (out)
        *out = mObjectID;
    return kVOK;
}

VResult CVProperty::SetObjectId(_VGUID id)
{
    std::lock_guard lock(mLock);
    mObjectID = id;
    return kVOK;
}

VResult CVProperty::GetDataSize(VUInt32* out)
{
    if (out)
        *out = mData.length;
    return kVOK;
}

// Resizes the current data and keeps as much of the start as fits: going from 4 to 8 bytes adds
// four zeros, going from 8 to 4 drops the last four. Flags stay unchanged and the mediator is not
// called.
VResult CVProperty::SetDataSize(VUInt32 length)
{
    std::lock_guard lock(mLock);
    if (length == mData.length)
        return kVOK;
    // The new block is built to the side, so a failed allocation leaves the current data whole.
    Block grown;
    if (StoreBlock(grown, nullptr, length) != kVOK)
        return kVUnknownMemoryError;
    VUInt32 keep = length < mData.length ? length : mData.length;
    if (keep && mData.bytes)
        std::memcpy(grown.bytes.get(), mData.bytes.get(), keep);
    mData = std::move(grown);
    return kVOK;
}

VResult CVProperty::SetPropertyName(const char* utf8Name)
{
    if (!utf8Name)
        return kVInvalidArgument;
    std::lock_guard lock(mLock);
    // The old name is dropped before the conversion, so text that cannot be converted leaves the
    // property without a name.
    mName.reset();
    VWString name;
    VResult r = StringUtils::VUTF8ToUTF16(utf8Name, name);
    if (r == kVOK)
        mName = CopyText(name.c_str(), static_cast<VUInt32>(name.size()));
    return r;
}

VResult CVProperty::SetPropertyName(const VUnicode* name)
{
    if (!name)
        return kVInvalidArgument;
    std::lock_guard lock(mLock);
    // The copy is complete before the old name is freed by the assignment, so passing in the
    // property's own text works.
    mName = CopyText(name, StringUtils::VWLen(name));
    return kVOK;
}

VResult CVProperty::SetPropertyDesc(const char* utf8Description)
{
    if (!utf8Description)
        return kVInvalidArgumentPointerNULL;
    std::lock_guard lock(mLock);
    mDescription.reset();
    VWString text;
    VResult r = StringUtils::VUTF8ToUTF16(utf8Description, text);
    if (r == kVOK)
        mDescription = CopyText(text.c_str(), static_cast<VUInt32>(text.size()));
    return r;
}

VResult CVProperty::SetPropertyDesc(const VUnicode* description)
{
    if (!description)
        return kVInvalidArgumentPointerNULL;
    std::lock_guard lock(mLock);
    mDescription = CopyText(description, StringUtils::VWLen(description));
    return kVOK;
}

VResult CVProperty::SetPropertyID(VUInt32 id)
{
    std::lock_guard lock(mLock);
    mPropertyID = id;
    return kVOK;
}

VResult CVProperty::SetPropertyDataType(VDataType type)
{
    std::lock_guard lock(mLock);
    mDataType = type;
    return kVOK;
}

// Sets the complete flag word; flags missing from the argument are cleared.
VResult CVProperty::SetPropertyFlag(VUInt32 flags)
{
    std::lock_guard lock(mLock);
    mFlags = flags;
    return kVOK;
}

VResult CVProperty::GetPropertyDataToSave(VUnicode* buffer, VUInt32* length)
{
    VUInt32 n = 0;
    VResult r = GetPropertyData(nullptr, &n);
    if (!length)
        return kVInvalidArgumentPointerNULL;
    // With no data the length is left untouched, so callers should set it to 0 beforehand.
    if (n == 0)
        return r;
    VByteVector bytes(n);
    r = GetPropertyData(bytes.data(), &n);
    bytes.resize(n);
    VWString text = Encode(bytes);
    *length = static_cast<VUInt32>(text.size());
    // Copies the closing zero too, while the reported length leaves it out.
    if (buffer)
        std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(VUnicode));
    return r;
}

VResult CVProperty::LoadDirectDataFromPreset(VUnicode* text, VUInt32 /*length*/)
{
    if (!text)
        return kVInvalidArgument;
    VByteVector bytes = Decode(VWString(text));
    // Text that decodes to nothing counts as success and keeps the current data.
    if (bytes.empty())
        return kVOK;
    // Loading goes through the notifying setter, so a connected mediator can refuse the preset
    // value, and its answer is returned.
    return SetPropertyData(bytes.data(), static_cast<VUInt32>(bytes.size()));
}

} // namespace Pelorin

/*
 * Presents a clickable button as a property. Its name, ID, flags and 4-byte value live in an inner
 * CVProperty, and calls for these are passed on to it. Kept here are the click procedure with its
 * context, a caption and a description text; the two texts fall back to the inner name and
 * description while unset. ButtonClicked runs the procedure given to SetOnClickProc and hands its
 * status to the host's callback, so the procedure must be set first. The object holds a reference
 * on the services manager and on the inner property until it is destroyed.
 */
#include "pelorinprops/CVCmdButtonProperty.h"
#include "pelorinprops/LockedCount.h"

#include <cstring>
#include <mutex>
#include <new>

namespace Pelorin {

template <class Text>
void CVCmdButtonProperty::Construct(const Text* name, const Text* description, VUInt32 groupID, VUInt32 propertyID,
                                    VDataType type)
{
    std::lock_guard lock(mLock);
    if (name)
        mInner->SetPropertyName(name);
    if (description)
        mInner->SetPropertyDesc(description);
    mInner->SetPropertyID(propertyID);
    // Takes the inner property's lock while mLock is held. The order is outer lock, then inner;
    // code that took them the other way round could deadlock with this.
    SetPropertyGroupID(groupID);
    mInner->SetPropertyDataType(type);
    mInner->SetPropertyFlag(kVPropFlagShown | kVPropFlagModified);
}

// Because it delegates, the object counts as constructed before Construct runs. If Construct
// throws, the destructor still runs and releases the inner property and the services manager.
CVCmdButtonProperty::CVCmdButtonProperty(const char* name, const char* description, VUInt32 groupID, VUInt32 propertyID,
                                         VDataType type, IVServicesManager* services, IVPropertyMediator* mediator)
    : CVCmdButtonProperty(services, mediator)
{
    Construct(name, description, groupID, propertyID, type);
}

CVCmdButtonProperty::CVCmdButtonProperty(const VUnicode* name, const VUnicode* description, VUInt32 groupID,
                                         VUInt32 propertyID, VDataType type, IVServicesManager* services,
                                         IVPropertyMediator* mediator)
    : CVCmdButtonProperty(services, mediator)
{
    Construct(name, description, groupID, propertyID, type);
}

CVCmdButtonProperty::CVCmdButtonProperty(IVServicesManager* services, IVPropertyMediator* mediator)
    : mServices(services), mInner(new CVProperty(services, mediator))
{
    // The inner property is allocated before this point, so a failed allocation leaves no extra
    // reference on the services manager.
    if (mServices)
        mServices->AddRef();
}

// Gives the copy its own inner property and a reference on the same services manager. The click
// procedure, its context and both texts are not taken from the source, so a clone needs them set
// again.
CVCmdButtonProperty::CVCmdButtonProperty(const CVCmdButtonProperty& source)
    : IVCmdButtonProperty(), mServices(source.mServices),
      mInner(source.mInner ? new CVProperty(*source.mInner) : nullptr)
{
    if (mServices)
        mServices->AddRef();
}

CVCmdButtonProperty& CVCmdButtonProperty::operator=(const CVCmdButtonProperty& source)
{
    if (this != &source) {
        std::lock_guard lock(mLock);
        // Built before the old inner property is released: if the allocation throws, this object
        // still has its previous state.
        CVProperty* inner = source.mInner ? new CVProperty(*source.mInner) : nullptr;
        if (mInner)
            mInner->Release();
        mInner = inner;
        // The new reference is taken before the old one is dropped. When both objects share one
        // manager, the reverse order could bring its count to zero in between.
        if (source.mServices)
            source.mServices->AddRef();
        if (mServices)
            mServices->Release();
        mServices = source.mServices;
    }
    return *this;
}

CVCmdButtonProperty::~CVCmdButtonProperty()
{
    // The guard ends with this body, before mLock itself is destroyed as a member.
    std::lock_guard lock(mLock);
    if (mServices)
        mServices->Release();
    if (mInner)
        mInner->Release();
}

VResult CVCmdButtonProperty::QueryInterface(const _VGUID& id, void** out)
{
    if (!out)
        return kVInvalidArgumentPointerNULL;
    // All three IDs yield the same pointer, with a reference added that the caller must release.
    // For other IDs *out becomes null.
    if (id == IID_IVCmdButtonProperty || id == IID_IVProperty || id == IID_IVUnknown) {
        *out = static_cast<IVCmdButtonProperty*>(this);
        AddRef();
        return kVOK;
    }
    *out = nullptr;
    return kVNoInterface;
}

VUInt32 CVCmdButtonProperty::AddRef() { return LockedAddRef(mLock, mRefCount); }

VUInt32 CVCmdButtonProperty::Release()
{
    // The deletion runs after the count's guard is gone; inside it, mLock would be destroyed while
    // still held.
    return LockedRelease(mLock, mRefCount, [this] { delete this; });
}

VResult CVCmdButtonProperty::GetPropertyName(VUnicode* buffer, VUInt32* length)
{
    return mInner->GetPropertyName(buffer, length);
}

VResult CVCmdButtonProperty::GetPropertyDescription(VUnicode* buffer, VUInt32* length)
{
    return mInner->GetPropertyDescription(buffer, length);
}

VResult CVCmdButtonProperty::GetPropertyID(VUInt32* out) { return mInner->GetPropertyID(out); }

VResult CVCmdButtonProperty::GetPropertyGroupID(VUInt32* out) { return mInner->GetPropertyGroupID(out); }

VResult CVCmdButtonProperty::GetPropertyDataType(VDataType* out) { return mInner->GetPropertyDataType(out); }

VResult CVCmdButtonProperty::GetPropertyDefaultData(void* buffer, VUInt32* length)
{
    return mInner->GetPropertyDefaultData(buffer, length);
}

VResult CVCmdButtonProperty::GetPropertyData(void* buffer, VUInt32* length)
{
    return mInner->GetPropertyData(buffer, length);
}

VResult CVCmdButtonProperty::SetPropertyData(const void* data, VUInt32 length)
{
    // The value is one 32-bit word, so a block of any other length is refused before it reaches
    // the inner property.
    if (!data || length != 4)
        return kVInvalidArgument;
    return mInner->SetPropertyData(data, length);
}

VResult CVCmdButtonProperty::GetPropertyFlags(VUInt32* out) { return mInner->GetPropertyFlags(out); }

VResult CVCmdButtonProperty::GetCapabilities(VUInt32 selector, void* input, void* output, VUInt32* outputLength)
{
    return mInner->GetCapabilities(selector, input, output, outputLength);
}

VResult CVCmdButtonProperty::CloneProperty(IVProperty** out)
{
    if (!out)
        return kVInvalidArgumentPointerNULL;
    // An allocation failure becomes a result code instead of an exception leaving the interface
    // call; *out is then not written.
    try {
        *out = static_cast<IVCmdButtonProperty*>(new CVCmdButtonProperty(*this));
    } catch (const std::bad_alloc&) {
        return kVMemoryNotAvailable;
    }
    return kVOK;
}

VResult CVCmdButtonProperty::SetProperyMediator(IVPropertyMediator* mediator)
{
    return mInner->SetProperyMediator(mediator);
}

// A null pointer is accepted here and answers kVOK without asking the inner property.
VResult CVCmdButtonProperty::GetObjectId(_VGUID* out) { return out ? mInner->GetObjectId(out) : kVOK; }

VResult CVCmdButtonProperty::Reset()
{
    std::lock_guard lock(mLock);
    return mInner->Reset();
}

VResult CVCmdButtonProperty::GetPropertyData(VUInt32* value)
{
    if (!value)
        return kVInvalidArgumentPointerNULL;
    // The width rule: a shorter block is read into a zeroed word.
    VUInt32 word = 0;
    std::uint8_t bytes[4] = {};
    // With nothing read, *value keeps what the caller put there and the result is still kVOK, so
    // callers preset it.
    if (mInner->ReadCurrent(bytes, 4) == 0)
        return kVOK;
    // Lowest byte first whatever the machine's byte order: 78 56 34 12 gives 0x12345678.
    word = VUInt32(bytes[0]) | VUInt32(bytes[1]) << 8 | VUInt32(bytes[2]) << 16 | VUInt32(bytes[3]) << 24;
    *value = word;
    return kVOK;
}

VResult CVCmdButtonProperty::SetPropertyData(VUInt32 value)
{
    if (!mInner)
        return kVInvalidArgumentPointerNULL;
    // Mirrors the reading side: 0x12345678 is stored as 78 56 34 12.
    std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return mInner->SetPropertyData(bytes, 4);
}

VResult CVCmdButtonProperty::ButtonClicked(VButtonStatusCallback callback, void* context)
{
    VUInt32 value = 0;
    VResult r = GetPropertyData(&value);
    if (r != kVOK)
        return r;
    if (!mClickProc)
        return kVInvalidArgumentPointerNULL;
    // No lock is taken here, so the procedure may call back into this property. Its status goes
    // only to the callback; the method answers kVOK whatever the status is.
    VUInt32 status = mClickProc(mClickContext);
    if (callback)
        callback(static_cast<enumButtonClickStatus>(status), context);
    return kVOK;
}

VResult CVCmdButtonProperty::SetOnClickProc(VButtonClickProc procedure, void* context)
{
    // The context is kept as a bare pointer, so it must stay valid until it is replaced or no more
    // clicks can come.
    mClickProc = procedure;
    mClickContext = context;
    return kVOK;
}

// Reports the length in code units without the terminator but copies the terminator too, so the
// buffer needs one unit more than reported: "OK" gives length 2 and copies 3 units. For an empty
// text the buffer is not touched.
VResult CVCmdButtonProperty::GiveOwnText(const VWString* text, VUnicode* buffer, VUInt32* length)
{
    *length = static_cast<VUInt32>(text->size());
    if (*length > 0 && buffer)
        std::memcpy(buffer, text->c_str(), (text->size() + 1) * sizeof(VUnicode));
    return kVOK;
}

VResult CVCmdButtonProperty::GetButtonCaption(VUnicode* buffer, VUInt32* length)
{
    // To ask for the length alone, pass a null buffer with *length set to 0; a nonzero *length
    // promises a buffer.
    if (!length || (*length > 0 && !buffer))
        return kVInvalidArgumentPointerNULL;
    if (mCaption)
        return GiveOwnText(mCaption.get(), buffer, length);
    return GetPropertyName(buffer, length);
}

VResult CVCmdButtonProperty::GetDescriptionText(VUnicode* buffer, VUInt32* length)
{
    if (!length || (*length > 0 && !buffer))
        return kVInvalidArgumentPointerNULL;
    if (mDescriptionText)
        return GiveOwnText(mDescriptionText.get(), buffer, length);
    GetPropertyDescription(buffer, length);
    return kVOK;
}

VResult CVCmdButtonProperty::SetButtonCaption(const VUnicode* caption)
{
    // The old caption goes first, so a null argument simply brings back the property name as
    // caption.
    mCaption.reset();
    if (caption)
        mCaption = std::make_unique<VWString>(caption);
    return kVOK;
}

VResult CVCmdButtonProperty::SetDescriptionText(const VUnicode* text)
{
    // Null also clears the text but is reported as an error, unlike in the UTF-8 overload, where
    // clearing this way answers kVOK.
    mDescriptionText.reset();
    if (!text)
        return kVInvalidArgumentPointerNULL;
    mDescriptionText = std::make_unique<VWString>(text);
    return kVOK;
}

VResult CVCmdButtonProperty::SetDescriptionText(const char* utf8Text)
{
    mDescriptionText.reset();
    if (!utf8Text)
        return kVOK;
    VWString text;
    // A text that is not UTF-8 leaves no text and says so.
    VResult r = StringUtils::VUTF8ToUTF16(utf8Text, text);
    if (r != kVOK)
        return r;
    mDescriptionText = std::make_unique<VWString>(std::move(text));
    return kVOK;
}

VResult CVCmdButtonProperty::SetPropertyName(const VUnicode* name)
{
    if (mInner)
        mInner->SetPropertyName(name);
    return kVOK;
}

VResult CVCmdButtonProperty::SetPropertyDesc(const char* utf8Description)
{
    if (mInner)
        mInner->SetPropertyDesc(utf8Description);
    return kVOK;
}

VResult CVCmdButtonProperty::SetPropertyDesc(const VUnicode* description)
{
    if (mInner)
        mInner->SetPropertyDesc(description);
    return kVOK;
}

VResult CVCmdButtonProperty::SetPropertyGroupID(VUInt32 groupID)
{
    if (mInner) {
        // Writes the inner field directly, so it needs the inner property's own lock; mLock does
        // not guard that field.
        std::lock_guard lock(mInner->mLock);
        mInner->mGroupID = groupID;
    }
    return kVOK;
}

} // namespace Pelorin

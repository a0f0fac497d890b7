// The shell every serialisable typed property builds around an inner
// CVProperty: it forwards the common operations, counts itself, and holds
// the width rule of the typed getters.
//
// Width rule: no typed getter writes past the width of its output or reads
// past the stored block. SetPropertyData lets blocks of any length in, so a
// getter reads a shorter non-empty block into a zeroed value (only the
// bytes it has) and a longer one only for its first `width` bytes; an
// empty block gets the answer of the getter's own type.
#pragma once

#include "pelorinprops/LockedCount.h"
#include <cstring>
#include <mutex>
#include <new>

#include "QDR/CriticalSection.h"
#include "pelorinprops/CVProperty.h"
#include "qvtfoundation/StringUtils.h"

namespace Pelorin {

template <class Interface, class Derived>
class CVTypedProperty : public Interface, public IVPropertySerializer {
public:
    CVTypedProperty(const CVTypedProperty&) = delete;

    // IVUnknown
    VResult QueryInterface(const _VGUID& id, void** out) override
    {
        if (!out)
            return kVInvalidArgumentPointerNULL;
        if (id == Interface::kIID || id == IID_IVProperty || id == IID_IVUnknown) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return kVOK;
        }
        if (id == IID_IVPropertySerializer) {
            *out = static_cast<IVPropertySerializer*>(this);
            AddRef();
            return kVOK;
        }
        if (static_cast<Derived*>(this)->QueryOwnInterface(id, out))
            return kVOK;
        if (!mInner) {
            *out = nullptr;
            return kVNoInterface;
        }
        return mInner->QueryInterface(id, out);
    }
    VUInt32 AddRef() override { return LockedAddRef(mLock, mRefCount); }
    VUInt32 Release() override
    {
        return LockedRelease(mLock, mRefCount, [this] { delete this; });
    }

    // IVProperty: the getters go to the inner property.
    VResult GetPropertyName(VUnicode* buffer, VUInt32* length) override
    {
        return mInner ? mInner->GetPropertyName(buffer, length) : kVPropertyNotFound;
    }
    VResult GetPropertyDescription(VUnicode* buffer, VUInt32* length) override
    {
        return mInner ? mInner->GetPropertyDescription(buffer, length) : kVPropertyNotFound;
    }
    VResult GetPropertyID(VUInt32* out) override { return mInner ? mInner->GetPropertyID(out) : kVPropertyNotFound; }
    VResult GetPropertyGroupID(VUInt32* out) override
    {
        return mInner ? mInner->GetPropertyGroupID(out) : kVPropertyNotFound;
    }
    VResult GetPropertyDataType(VDataType* out) override
    {
        return mInner ? mInner->GetPropertyDataType(out) : kVPropertyNotFound;
    }
    VResult GetPropertyDefaultData(void* buffer, VUInt32* length) override
    {
        return mInner ? mInner->GetPropertyDefaultData(buffer, length) : kVPropertyNotFound;
    }
    VResult GetPropertyData(void* buffer, VUInt32* length) override
    {
        return mInner ? mInner->GetPropertyData(buffer, length) : kVPropertyNotFound;
    }
    VResult SetPropertyData(const void* data, VUInt32 length) override
    {
        std::lock_guard lock(mLock);
        return mInner ? mInner->SetPropertyData(data, length) : kVPropertyNotFound;
    }
    VResult GetPropertyFlags(VUInt32* out) override
    {
        return mInner ? mInner->GetPropertyFlags(out) : kVPropertyNotFound;
    }
    VResult GetCapabilities(VUInt32 selector, void* input, void* output, VUInt32* outputLength) override
    {
        return mInner ? mInner->GetCapabilities(selector, input, output, outputLength) : kVPropertyNotFound;
    }
    VResult CloneProperty(IVProperty** out) override
    {
        if (!out)
            return kVInvalidArgumentPointerNULL;
        std::lock_guard lock(mLock);
        try {
            *out = static_cast<Interface*>(new Derived(*static_cast<Derived*>(this)));
        } catch (const std::bad_alloc&) {
            return kVMemoryNotAvailable;
        }
        return kVOK;
    }
    VResult SetProperyMediator(IVPropertyMediator* mediator) override
    {
        return mInner ? mInner->SetProperyMediator(mediator) : kVPropertyNotFound;
    }
    VResult GetObjectId(_VGUID* out) override
    {
        if (!mInner)
            return kVPropertyNotFound;
        return out ? mInner->GetObjectId(out) : kVOK;
    }
    VResult Reset() override
    {
        std::lock_guard lock(mLock);
        return mInner ? mInner->Reset() : kVPropertyNotFound;
    }

    // The deleting destructor's place: right after the interface's last
    // operation.
    virtual ~CVTypedProperty()
    {
        std::lock_guard lock(mLock);
        if (mServices)
            mServices->Release();
        if (mInner)
            mInner->Release();
    }

    // IVPropertySerializer: the forwarding setters answer 0 whatever the
    // inner property answered.
    VResult GetDataSize(VUInt32* out) override { return mInner ? mInner->GetDataSize(out) : kVPropertyNotFound; }
    VResult SetPropertyName(const char* utf8Name) override
    {
        if (mInner)
            mInner->SetPropertyName(utf8Name);
        return kVOK;
    }
    VResult SetPropertyID(VUInt32 id) override
    {
        if (mInner)
            mInner->SetPropertyID(id);
        return kVOK;
    }
    VResult SetPropertyDataType(VDataType type) override
    {
        if (mInner)
            mInner->SetPropertyDataType(type);
        return kVOK;
    }
    VResult SetPropertyFlag(VUInt32 flags) override
    {
        if (mInner)
            mInner->SetPropertyFlag(flags);
        return kVOK;
    }

    // The setters every typed property offers, not virtual.
    VResult SetPropertyName(const VUnicode* name)
    {
        if (mInner)
            mInner->SetPropertyName(name);
        return kVOK;
    }
    VResult SetPropertyDesc(const char* utf8Description)
    {
        if (mInner)
            mInner->SetPropertyDesc(utf8Description);
        return kVOK;
    }
    VResult SetPropertyDesc(const VUnicode* description)
    {
        if (mInner)
            mInner->SetPropertyDesc(description);
        return kVOK;
    }
    VResult SetPropertyGroupID(VUInt32 groupID)
    {
        if (mInner) {
            std::lock_guard lock(mInner->mLock);
            mInner->mGroupID = groupID;
        }
        return kVOK;
    }

protected:
    // Steps 1 and 2 of every typed constructor: the services manager and
    // the inner property (which holds the mediator).
    CVTypedProperty(IVServicesManager* services, IVPropertyMediator* mediator)
        : mServices(services), mInner(new CVProperty(services, mediator))
    {
        if (mServices)
            mServices->AddRef();
    }
    // The copy's own lock and count, the source's services manager and a
    // copy of its inner property.
    explicit CVTypedProperty(const Derived& source)
        : Interface(), IVPropertySerializer(), mServices(source.mServices),
          mInner(source.mInner ? new CVProperty(*source.mInner) : nullptr)
    {
        if (mServices)
            mServices->AddRef();
    }
    // Assignment of the shell's part: a copy of the source's inner property
    // and its services manager.
    void AssignShell(const CVTypedProperty& source)
    {
        CVProperty* inner = source.mInner ? new CVProperty(*source.mInner) : nullptr;
        if (mInner)
            mInner->Release();
        mInner = inner;
        if (source.mServices)
            source.mServices->AddRef();
        if (mServices)
            mServices->Release();
        mServices = source.mServices;
    }

    // Step 3: name, description, IDs and data type on the inner property.
    template <class Text>
    void DescribeInner(const Text* name, const Text* description, VUInt32 groupID, VUInt32 propertyID, VDataType type)
    {
        if (name)
            mInner->SetPropertyName(name);
        if (description)
            mInner->SetPropertyDesc(description);
        mInner->SetPropertyID(propertyID);
        SetPropertyGroupID(groupID);
        mInner->SetPropertyDataType(type);
    }

    // The width rule: copies the current value into `out` (`width` bytes).
    // False when nothing is stored, `out` then untouched; otherwise `out`
    // holds the first bytes of the block, zero-filled to `width`.
    bool ReadStoredValue(void* out, VUInt32 width) const
    {
        std::uint8_t value[16] = {};
        if (!mInner || width > sizeof value)
            return false;
        if (mInner->ReadCurrent(value, width) == 0)
            return false;
        std::memcpy(out, value, width);
        return true;
    }
    // A copy of the whole current block, taken under the inner lock.
    VByteVector StoredBytes() const
    {
        VByteVector bytes;
        if (!mInner)
            return bytes;
        std::lock_guard lock(mInner->mLock);
        if (mInner->mData.length && mInner->mData.bytes)
            bytes.assign(mInner->mData.bytes.get(), mInner->mData.bytes.get() + mInner->mData.length);
        return bytes;
    }
    VUInt32 StoredLength() const
    {
        VUInt32 n = 0;
        if (mInner)
            mInner->GetDataSize(&n);
        return n;
    }

    // A derived class answers its own extra interfaces here.
    bool QueryOwnInterface(const _VGUID&, void**) { return false; }

    IVServicesManager* mServices = nullptr;
    CVProperty* mInner = nullptr;
    VUInt32 mRefCount = 1;
    mutable QDR::CriticalSection mLock;
};

} // namespace Pelorin

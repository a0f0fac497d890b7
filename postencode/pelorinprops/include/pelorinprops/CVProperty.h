// The base property: name, description, IDs, data type, current and default
// data as byte blocks, the flags word, a unique object ID, the advanced
// object and the mediator. Every typed property keeps one of these inside.
#pragma once

#include <memory>

#include "QDR/CriticalSection.h"
#include "pelorinprops/Interfaces.h"

namespace Pelorin {

class CVPropertyAdvanced;
template <class Interface, class Derived>
class CVTypedProperty;
class CVCmdButtonProperty;

class CVProperty : public IVProperty, public IVPropertySerializer {
public:
    CVProperty();
    CVProperty(IVServicesManager* services, IVPropertyMediator* mediator);
    // Same object ID, no mediator, a new advanced object with the source's
    // attribute.
    CVProperty(const CVProperty& source);
    CVProperty& operator=(const CVProperty& source);

    // IVUnknown
    VResult QueryInterface(const _VGUID& id, void** out) override;
    VUInt32 AddRef() override;
    VUInt32 Release() override;

    // IVProperty
    VResult GetPropertyName(VUnicode* buffer, VUInt32* length) override;
    VResult GetPropertyDescription(VUnicode* buffer, VUInt32* length) override;
    VResult GetPropertyID(VUInt32* out) override;
    VResult GetPropertyGroupID(VUInt32* out) override;
    VResult GetPropertyDataType(VDataType* out) override;
    VResult GetPropertyDefaultData(void* buffer, VUInt32* length) override;
    VResult GetPropertyData(void* buffer, VUInt32* length) override;
    VResult SetPropertyData(const void* data, VUInt32 length) override;
    VResult GetPropertyFlags(VUInt32* out) override;
    VResult GetCapabilities(VUInt32 selector, void* input, void* output, VUInt32* outputLength) override;
    VResult CloneProperty(IVProperty** out) override;
    VResult SetProperyMediator(IVPropertyMediator* mediator) override;
    VResult GetObjectId(_VGUID* out) override;
    VResult Reset() override;
    virtual ~CVProperty();
    virtual VResult SetObjectId(_VGUID id);

    // IVPropertySerializer
    VResult GetDataSize(VUInt32* out) override;
    VResult GetPropertyDataToSave(VUnicode* buffer, VUInt32* length) override;
    VResult SetPropertyName(const char* utf8Name) override;
    VResult SetPropertyID(VUInt32 id) override;
    VResult SetPropertyDataType(VDataType type) override;
    // A length above the stored block grows it with zero bytes; a shorter
    // one cuts it, so the recorded length is always the block's size.
    VResult SetDataSize(VUInt32 length) override;
    VResult SetPropertyFlag(VUInt32 flags) override;
    VResult LoadDirectDataFromPreset(VUnicode* text, VUInt32 length) override;

    // The stored texts themselves (no copy, no lock); null when none.
    const VUnicode* GetPropertyName() const { return mName.get(); }
    const VUnicode* GetPropertyDesc() const { return mDescription.get(); }
    VUInt32 GetPropertyID() const { return mPropertyID; }
    VResult SetPropertyName(const VUnicode* name);
    VResult SetPropertyDesc(const char* utf8Description);
    VResult SetPropertyDesc(const VUnicode* description);
    VResult SetPropertyDefaultData(const void* data, VUInt32 length);
    // Stores without telling the mediator; sets the modified bit.
    VResult SetDirectData(const void* data, VUInt32 length);

private:
    template <class Interface, class Derived>
    friend class CVTypedProperty;
    friend class CVCmdButtonProperty;

    struct Block {
        std::unique_ptr<std::uint8_t[]> bytes;
        VUInt32 length = 0;
    };

    void CopyFrom(CVProperty& source);
    // Copies at most `width` bytes of the current data into `out` and
    // reports the stored length; for the typed getters.
    VUInt32 ReadCurrent(void* out, VUInt32 width) const;
    static VResult StoreBlock(Block& block, const void* data, VUInt32 length);

    IVServicesManager* mServices = nullptr;
    std::unique_ptr<VUnicode[]> mName;
    std::unique_ptr<VUnicode[]> mDescription;
    VUInt32 mPropertyID = 0;
    VUInt32 mGroupID = 0;
    VDataType mDataType = kVDataBool;
    Block mData;
    Block mDefault;
    VUInt32 mFlags = kVPropFlagShown;
    _VGUID mObjectID{};
    VUInt32 mRefCount = 1;
    VUInt32 mCapabilities = 0;
    CVPropertyAdvanced* mAdvanced = nullptr;
    IVPropertyMediator* mMediator = nullptr;
    mutable QDR::CriticalSection mLock;
};

} // namespace Pelorin

// The ordered container of one command's properties and a version text.
// It holds one reference to each element; the same property may stand in
// it more than once, and lookups take the first match in vault order.
#pragma once

#include <list>
#include <memory>

#include "QDR/CriticalSection.h"
#include "pelorinprops/Interfaces.h"
#include "qvtfoundation/StringUtils.h"

namespace Pelorin {

class CVPropertyVault : public IVPropertyVault {
public:
    explicit CVPropertyVault(IVServicesManager* services);
    CVPropertyVault(const CVPropertyVault&) = delete;
    CVPropertyVault& operator=(const CVPropertyVault&) = delete;

    // IVPropertyVault; every property handed out carries one added reference.
    VResult QueryInterface(const _VGUID& id, void** out) override;
    VUInt32 AddRef() override;
    VUInt32 Release() override;
    VResult GetPropertyInfoCount(VUInt32* count) const override;
    VResult GetPropertyInfoByIndex(VUInt32 index, IVProperty** out) const override;
    VResult GetPropertyInfoByID(VUInt32 id, IVProperty** out) const override;
    VResult GetPropertyInfoByName(const VUnicode* name, IVProperty** out) const override;
    VResult GetVersion(VUnicode* buffer, VUInt32* length) const override;

    virtual ~CVPropertyVault();
    virtual VResult AddProperty(IVProperty* property);
    virtual VResult RemovePropertyByID(VUInt32 id);
    virtual VResult RemovePropertyByIndex(VUInt32 index);
    // An index not below the count appends.
    virtual VResult InsertProperty(VUInt32 index, IVProperty* property);
    virtual VResult ResetPropertyVault();
    // Null clears the version.
    virtual VResult SetVersion(VUnicode* text);
    virtual VResult GetPropertyInfoByIDWithIndex(VUInt32 id, IVProperty** out, VUInt32* index) const;

    // The element at `index` without an added reference; null past the end.
    IVProperty* operator[](VUInt32 index) const;

private:
    IVServicesManager* mServices;
    std::list<IVProperty*> mProperties;
    std::unique_ptr<VWString> mVersion;
    VUInt32 mRefCount = 1;
    mutable QDR::CriticalSection mLock;
};

} // namespace Pelorin

// Links the properties of one command: a change of a registered property
// runs the dependency callbacks of its property ID in a validation pass,
// asks the notification callback whether it may stand, then runs the
// commit pass. A non-zero verdict makes the property undo the change.
#pragma once

#include <map>

#include "QDR/CriticalSection.h"
#include "pelorinprops/Interfaces.h"

namespace Pelorin {

class CVPropertyMediator : public IVPropertyMediator {
public:
    explicit CVPropertyMediator(IVServicesManager* services);
    CVPropertyMediator(const CVPropertyMediator&) = delete;
    CVPropertyMediator& operator=(const CVPropertyMediator&) = delete;

    // Only IVPropertyMediator is answered (not IVUnknown).
    VResult QueryInterface(const _VGUID& id, void** out) override;
    VUInt32 AddRef() override;
    VUInt32 Release() override;
    VResult PropertyChanged(IVProperty* before, IVProperty* after) override;
    // Handles count from 1 and are never reused.
    VResult RegisterDependency(VUInt32 propertyID, VPropDependencyCallback callback, void* context,
                               VUInt32* handle) override;
    VResult UnRegisterDependency(VUInt32 handle) override;
    // A property counts as registered by object ID and property ID, so a
    // clone of a registered property is a duplicate.
    VResult RegisterProperty(IVProperty* property) override;
    VResult UnRegisterProperty(IVProperty* property) override;
    VResult RegisterDependencyNotifyCallback(VPropNotifyCallback callback, void* context) override;
    // Releases the properties still registered.
    virtual ~CVPropertyMediator();

    // The notification callback runs only while the flag is non-zero.
    VResult SetEnableNotifierFlag(unsigned char flag);
    VResult GetEnableNotifierFlag(unsigned char* out);

private:
    struct Dependency {
        VUInt32 propertyID;
        VPropDependencyCallback callback;
        void* context;
        VUInt32 handle;
    };
    // The registered entry of `property`'s object ID whose property has
    // the same property ID; registered.end() when none.
    std::multimap<_VGUID, IVProperty*>::iterator FindRegistered(const _VGUID& objectID, VUInt32 propertyID);

    std::multimap<VUInt32, Dependency> mDependencies;
    VPropNotifyCallback mNotify = nullptr;
    void* mNotifyContext = nullptr;
    std::multimap<_VGUID, IVProperty*> mRegistered;
    VUInt32 mLastHandle = 0;
    unsigned char mNotifierEnabled = 1;
    IVServicesManager* mServices;
    VUInt32 mRefCount = 1;
    mutable QDR::CriticalSection mLock;
};

} // namespace Pelorin

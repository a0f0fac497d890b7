// The companion object of every property: an attribute word for the host
// and a window-string hook for the plug-in.
#pragma once

#include "QDR/CriticalSection.h"
#include "pelorinprops/Interfaces.h"

namespace Pelorin {

class CVPropertyAdvanced final : public IVPropertyAdvanced {
public:
    explicit CVPropertyAdvanced(IVServicesManager* services);
    CVPropertyAdvanced(const CVPropertyAdvanced& source);
    CVPropertyAdvanced& operator=(const CVPropertyAdvanced&) = delete;

    VResult QueryInterface(const _VGUID& id, void** out) override;
    VUInt32 AddRef() override;
    VUInt32 Release() override;
    VResult SetAttribute(VUInt32 attribute) override;
    VResult GetAttribute(VUInt32* out) const override;
    VResult SetWindowString(const VUnicode* text) override;

    // Null clears the callback.
    VResult SetWindowStringChangeCallback(VWindowStringCallback callback, void* context);

private:
    // Only Release destroys the object.
    ~CVPropertyAdvanced();

    IVServicesManager* mServices;
    VWindowStringCallback mCallback = nullptr;
    void* mContext = nullptr;
    VUInt32 mAttribute = 0;
    VUInt32 mRefCount = 1;
    mutable QDR::CriticalSection mLock;
};

} // namespace Pelorin

#include "pelorinprops/CVPropertyAdvanced.h"
#include "pelorinprops/LockedCount.h"

#include <mutex>

namespace Pelorin {

CVPropertyAdvanced::CVPropertyAdvanced(IVServicesManager* services) : mServices(services)
{
    if (mServices)
        mServices->AddRef();
}

CVPropertyAdvanced::CVPropertyAdvanced(const CVPropertyAdvanced& source)
    : IVPropertyAdvanced(), mServices(source.mServices), mCallback(source.mCallback), mContext(source.mContext)
{
    source.GetAttribute(&mAttribute);
    if (mServices)
        mServices->AddRef();
}

CVPropertyAdvanced::~CVPropertyAdvanced()
{
    if (mServices)
        mServices->Release();
}

VResult CVPropertyAdvanced::QueryInterface(const _VGUID& id, void** out)
{
    if (!out)
        return kVInvalidArgumentPointerNULL;
    std::lock_guard lock(mLock);
    if (id == IID_IVPropertyAdvanced || id == IID_IVUnknown) {
        *out = static_cast<IVPropertyAdvanced*>(this);
        ++mRefCount;
        return kVOK;
    }
    *out = nullptr;
    return kVNoInterface;
}

VUInt32 CVPropertyAdvanced::AddRef() { return LockedAddRef(mLock, mRefCount); }

VUInt32 CVPropertyAdvanced::Release()
{
    return LockedRelease(mLock, mRefCount, [this] { delete this; });
}

VResult CVPropertyAdvanced::SetAttribute(VUInt32 attribute)
{
    std::lock_guard lock(mLock);
    mAttribute = attribute;
    return kVOK;
}

VResult CVPropertyAdvanced::GetAttribute(VUInt32* out) const
{
    if (!out)
        return kVInvalidArgumentPointerNULL;
    *out = mAttribute;
    return kVOK;
}

VResult CVPropertyAdvanced::SetWindowString(const VUnicode* text)
{
    if (!text)
        return kVInvalidArgumentPointerNULL;
    if (mCallback)
        mCallback(text, mContext);
    return kVOK;
}

VResult CVPropertyAdvanced::SetWindowStringChangeCallback(VWindowStringCallback callback, void* context)
{
    mCallback = callback;
    mContext = callback ? context : nullptr;
    return kVOK;
}

} // namespace Pelorin

#include "pelorinprops/CVPropertyVault.h"
#include "pelorinprops/LockedCount.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace Pelorin {

CVPropertyVault::CVPropertyVault(IVServicesManager* services) : mServices(services)
{
    std::lock_guard lock(mLock);
    if (mServices)
        mServices->AddRef();
}

CVPropertyVault::~CVPropertyVault()
{
    std::lock_guard lock(mLock);
    if (mServices)
        mServices->Release();
    for (IVProperty* p : mProperties)
        p->Release();
    mProperties.clear();
}

VResult CVPropertyVault::QueryInterface(const _VGUID& id, void** out)
{
    if (!out)
        return kVInvalidArgumentPointerNULL;
    if (id == IID_IVPropertyVault || id == IID_IVUnknown) {
        *out = static_cast<IVPropertyVault*>(this);
        AddRef();
        return kVOK;
    }
    *out = nullptr;
    return kVNoInterface;
}

VUInt32 CVPropertyVault::AddRef() { return LockedAddRef(mLock, mRefCount); }

VUInt32 CVPropertyVault::Release()
{
    return LockedRelease(mLock, mRefCount, [this] { delete this; });
}

VResult CVPropertyVault::GetPropertyInfoCount(VUInt32* count) const
{
    if (!count)
        return kVInvalidArgument;
    *count = static_cast<VUInt32>(mProperties.size());
    return kVOK;
}

VResult CVPropertyVault::GetPropertyInfoByIndex(VUInt32 index, IVProperty** out) const
{
    IVProperty* p = (*this)[index];
    if (!p || !out)
        return kVInvalidArgument;
    p->AddRef();
    *out = p;
    return kVOK;
}

VResult CVPropertyVault::GetPropertyInfoByID(VUInt32 id, IVProperty** out) const
{
    if (!out)
        return kVInvalidArgument;
    for (IVProperty* p : mProperties) {
        // A property whose getter writes nothing matches only 0xFFFFFFFF.
        VUInt32 pid = 0xFFFFFFFF;
        VResult r = p->GetPropertyID(&pid);
        if (pid == id) {
            p->AddRef();
            *out = p;
            return r;
        }
    }
    *out = nullptr;
    return kVAPIFailure;
}

VResult CVPropertyVault::GetPropertyInfoByIDWithIndex(VUInt32 id, IVProperty** out, VUInt32* index) const
{
    if (!index)
        return GetPropertyInfoByID(id, out);
    if (!out)
        return kVInvalidArgument;
    VUInt32 position = 0;
    for (IVProperty* p : mProperties) {
        VUInt32 pid = 0xFFFFFFFF;
        VResult r = p->GetPropertyID(&pid);
        if (pid == id) {
            p->AddRef();
            *out = p;
            *index = position;
            return r;
        }
        ++position;
    }
    *out = nullptr;
    *index = position;
    return kVAPIFailure;
}

VResult CVPropertyVault::GetPropertyInfoByName(const VUnicode* name, IVProperty** out) const
{
    if (!out)
        return kVInvalidArgument;
    for (IVProperty* p : mProperties) {
        VUInt32 n = 0;
        if (p->GetPropertyName(nullptr, &n) != kVOK)
            continue;
        std::vector<VUnicode> text(static_cast<size_t>(n) + 1, 0);
        if (p->GetPropertyName(text.data(), &n) != kVOK)
            continue;
        text.back() = 0;
        if (StringUtils::VWIsEqual(text.data(), name, 0)) {
            p->AddRef();
            *out = p;
            return kVOK;
        }
    }
    *out = nullptr;
    return kVInvalidArgument;
}

VResult CVPropertyVault::GetVersion(VUnicode* buffer, VUInt32* length) const
{
    VUInt32 n = mVersion ? static_cast<VUInt32>(mVersion->size()) : 0;
    if (length)
        *length = n;
    if (buffer && mVersion)
        std::memcpy(buffer, mVersion->c_str(), (n + 1) * sizeof(VUnicode));
    return kVOK;
}

VResult CVPropertyVault::SetVersion(VUnicode* text)
{
    if (!text)
        mVersion.reset();
    else
        mVersion = std::make_unique<VWString>(text);
    return kVOK;
}

VResult CVPropertyVault::AddProperty(IVProperty* property)
{
    if (!property)
        return kVInvalidArgument;
    std::lock_guard lock(mLock);
    property->AddRef();
    mProperties.push_back(property);
    return kVOK;
}

VResult CVPropertyVault::InsertProperty(VUInt32 index, IVProperty* property)
{
    if (!property)
        return kVInvalidArgument;
    std::lock_guard lock(mLock);
    property->AddRef();
    auto it = mProperties.begin();
    for (VUInt32 i = 0; i < index && it != mProperties.end(); ++i)
        ++it;
    mProperties.insert(it, property);
    return kVOK;
}

VResult CVPropertyVault::RemovePropertyByID(VUInt32 id)
{
    std::lock_guard lock(mLock);
    for (auto it = mProperties.begin(); it != mProperties.end(); ++it) {
        VUInt32 pid = 0xFFFFFFFF;
        (*it)->GetPropertyID(&pid);
        if (pid == id) {
            (*it)->Release();
            mProperties.erase(it);
            break;
        }
    }
    return kVOK;
}

VResult CVPropertyVault::RemovePropertyByIndex(VUInt32 index)
{
    std::lock_guard lock(mLock);
    if (index >= mProperties.size())
        return kVInvalidArgumentIndex;
    auto it = std::next(mProperties.begin(), index);
    (*it)->Release();
    mProperties.erase(it);
    return kVOK;
}

VResult CVPropertyVault::ResetPropertyVault()
{
    std::lock_guard lock(mLock);
    for (IVProperty* p : mProperties)
        p->Release();
    mProperties.clear();
    return kVOK;
}

IVProperty* CVPropertyVault::operator[](VUInt32 index) const
{
    if (index >= mProperties.size())
        return nullptr;
    return *std::next(mProperties.begin(), index);
}

} // namespace Pelorin

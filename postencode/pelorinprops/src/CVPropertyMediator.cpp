#include "pelorinprops/CVPropertyMediator.h"
#include "pelorinprops/LockedCount.h"

#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "pelorinprops/CVModifiedPropIterator.h"

namespace Pelorin {

CVPropertyMediator::CVPropertyMediator(IVServicesManager* services) : mServices(services)
{
    if (mServices)
        mServices->AddRef();
}

CVPropertyMediator::~CVPropertyMediator()
{
    {
        std::lock_guard lock(mLock);
        if (mServices)
            mServices->Release();
        mDependencies.clear();
    }
    for (auto& entry : mRegistered)
        entry.second->Release();
    mRegistered.clear();
}

VResult CVPropertyMediator::QueryInterface(const _VGUID& id, void** out)
{
    if (!out)
        return kVInvalidArgumentPointerNULL;
    if (id == IID_IVPropertyMediator) {
        *out = static_cast<IVPropertyMediator*>(this);
        AddRef();
        return kVOK;
    }
    *out = nullptr;
    return kVNoInterface;
}

VUInt32 CVPropertyMediator::AddRef() { return LockedAddRef(mLock, mRefCount); }

VUInt32 CVPropertyMediator::Release()
{
    return LockedRelease(mLock, mRefCount, [this] { delete this; });
}

std::multimap<_VGUID, IVProperty*>::iterator CVPropertyMediator::FindRegistered(const _VGUID& objectID,
                                                                                VUInt32 propertyID)
{
    auto [it, end] = mRegistered.equal_range(objectID);
    for (; it != end; ++it) {
        VUInt32 pid = 0;
        if (it->second->GetPropertyID(&pid) == kVOK && pid == propertyID)
            return it;
    }
    return mRegistered.end();
}

VResult CVPropertyMediator::RegisterProperty(IVProperty* property)
{
    if (!property)
        return kVInvalidArgumentPointerNULL;
    _VGUID id{};
    VResult r = property->GetObjectId(&id);
    if (r != kVOK)
        return r;
    VUInt32 pid = 0;
    property->GetPropertyID(&pid);
    if (FindRegistered(id, pid) != mRegistered.end())
        return kVPropertyAlreadyRegistered;
    mRegistered.emplace(id, property);
    property->AddRef();
    return kVOK;
}

VResult CVPropertyMediator::UnRegisterProperty(IVProperty* property)
{
    if (!property)
        return kVInvalidArgumentPointerNULL;
    _VGUID id{};
    VResult r = property->GetObjectId(&id);
    if (r != kVOK)
        return r;
    VUInt32 pid = 0;
    property->GetPropertyID(&pid);
    auto it = FindRegistered(id, pid);
    if (it == mRegistered.end())
        return kVPropertyNotRegistered;
    IVProperty* held = it->second;
    mRegistered.erase(it);
    held->Release();
    return kVOK;
}

VResult CVPropertyMediator::RegisterDependency(VUInt32 propertyID, VPropDependencyCallback callback, void* context,
                                               VUInt32* handle)
{
    if (!handle || !callback)
        return kVInvalidArgumentPointerNULL;
    std::lock_guard lock(mLock);
    VUInt32 next = ++mLastHandle;
    mDependencies.emplace(propertyID, Dependency{propertyID, callback, context, next});
    *handle = next;
    return kVOK;
}

VResult CVPropertyMediator::UnRegisterDependency(VUInt32 handle)
{
    std::lock_guard lock(mLock);
    for (auto it = mDependencies.begin(); it != mDependencies.end(); ++it) {
        if (it->second.handle == handle) {
            mDependencies.erase(it);
            return kVOK;
        }
    }
    return kVPropertyNotFound;
}

VResult CVPropertyMediator::RegisterDependencyNotifyCallback(VPropNotifyCallback callback, void* context)
{
    std::lock_guard lock(mLock);
    mNotify = callback;
    mNotifyContext = callback ? context : nullptr;
    return kVOK;
}

VResult CVPropertyMediator::SetEnableNotifierFlag(unsigned char flag)
{
    mNotifierEnabled = flag;
    return kVOK;
}

VResult CVPropertyMediator::GetEnableNotifierFlag(unsigned char* out)
{
    if (!out)
        return kVInvalidArgument;
    *out = mNotifierEnabled;
    return kVOK;
}

namespace {

// A copy of `registered` (of its own type) holding `source`'s current
// data; null when it cannot be made.
IVProperty* CopyHolding(IVProperty* registered, IVProperty* source)
{
    IVProperty* copy = nullptr;
    if (registered->CloneProperty(&copy) != kVOK || !copy)
        return nullptr;
    VUInt32 n = 0;
    source->GetPropertyData(nullptr, &n);
    std::vector<std::uint8_t> bytes(n);
    source->GetPropertyData(bytes.data(), &n);
    copy->SetPropertyData(bytes.data(), static_cast<VUInt32>(bytes.size()));
    return copy;
}

} // namespace

VResult CVPropertyMediator::PropertyChanged(IVProperty* before, IVProperty* after)
{
    std::lock_guard lock(mLock);
    if (!before || !after)
        return kVInvalidArgumentPointerNULL;
    VUInt32 beforeID = 0, afterID = 0;
    VResult r = before->GetPropertyID(&beforeID);
    if (r != kVOK)
        return r;
    r = after->GetPropertyID(&afterID);
    if (r != kVOK)
        return r;
    if (beforeID != afterID)
        return kVPropertyIDNotMatch;
    _VGUID objectID{};
    r = after->GetObjectId(&objectID);
    if (r != kVOK)
        return r;
    auto found = FindRegistered(objectID, afterID);
    if (found == mRegistered.end())
        return kVPropertyNotRegistered;
    IVProperty* registered = found->second;

    IVProperty* newCopy = CopyHolding(registered, after);
    IVProperty* oldCopy = newCopy ? CopyHolding(registered, before) : nullptr;
    if (!newCopy || !oldCopy) {
        if (newCopy)
            newCopy->Release();
        return kVPropertyNotRegistered;
    }

    std::unique_ptr<CVModifiedPropIterator> list;
    try {
        list = std::make_unique<CVModifiedPropIterator>();
    } catch (const std::bad_alloc&) {
        newCopy->Release();
        oldCopy->Release();
        return kVMemoryNotAvailable;
    }

    // The records of this property ID, in registration order, taken now so
    // a callback that registers or removes dependencies cannot upset the walk.
    std::vector<Dependency> records;
    auto [first, last] = mDependencies.equal_range(afterID);
    for (auto it = first; it != last; ++it)
        records.push_back(it->second);

    VResult verdict = kVOK;
    bool done = false;
    for (const Dependency& d : records) {
        VResult result = d.callback(oldCopy, newCopy, list.get(), d.context, kVPropChangeValidate);
        if (result != kVOK) {
            verdict = result;
            done = true;
            break;
        }
    }
    if (!done && mNotify && mNotifierEnabled) {
        if (mNotify(before, after, list.get(), mNotifyContext, 0) == 0) {
            for (const Dependency& d : records)
                d.callback(oldCopy, newCopy, nullptr, d.context, kVPropChangeCancelled);
            verdict = kVPropertyChangeVeto;
            mNotify(nullptr, nullptr, list.get(), mNotifyContext, 1);
            done = true;
        }
    }
    if (!done) {
        for (const Dependency& d : records) {
            verdict = d.callback(oldCopy, newCopy, nullptr, d.context, kVPropChangeCommitted);
            if (verdict != kVOK)
                break;
        }
        if (mNotify && mNotifierEnabled)
            mNotify(nullptr, nullptr, list.get(), mNotifyContext, 1);
    }

    try {
        list.reset();
    } catch (...) {
    }
    newCopy->Release();
    oldCopy->Release();
    return verdict;
}

} // namespace Pelorin

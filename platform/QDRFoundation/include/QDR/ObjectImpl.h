// The usual implementation of the four base operations for a class with one
// or more interface faces: an atomic count whose last Release deletes the
// object, and QueryInterface over the listed faces.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "QDR/InterfaceRef.h"
#include "QDR/QDRUnknown.h"
#include "QDR/WeakReference.h"

namespace QDR {

namespace detail {
template <class First, class...>
struct FirstOf {
    using type = First;
};

// The faces, and GetWeakReference: an override where IWeakReferenceCapable
// is among them, a plain member answering an empty reference otherwise.
template <class Impl, bool Weak, class... Interfaces>
class ObjectFaces : public Interfaces... {
public:
    WeakReference GetWeakReference() { return WeakReference(); }
};

template <class Impl, class... Interfaces>
class ObjectFaces<Impl, true, Interfaces...> : public Interfaces... {
public:
    WeakReference GetWeakReference() override { return static_cast<Impl*>(this)->OwnWeakReference(); }
};
} // namespace detail

// Derived may declare `void* QueryOtherInterface(const IID&)` to answer
// further IDs (aliases, base interfaces); it returns a face without AddRef,
// or null. With IWeakReferenceCapable among the faces, the count lives in a
// shared WeakReferenceRecord that weak references keep.
template <class Derived, class... Interfaces>
class ObjectImpl
    : public detail::ObjectFaces<ObjectImpl<Derived, Interfaces...>,
                                 (std::is_same_v<Interfaces, IWeakReferenceCapable> || ...), Interfaces...> {
    static_assert(sizeof...(Interfaces) > 0, "an object needs at least one interface");
    using Primary = typename detail::FirstOf<Interfaces...>::type;
    static constexpr bool kWeak = (std::is_same_v<Interfaces, IWeakReferenceCapable> || ...);
    template <class, bool, class...>
    friend class detail::ObjectFaces;

public:
    ObjectImpl()
    {
        if constexpr (kWeak)
            mRecord = WeakReferenceRecord::Create(PrimaryUnknown(), 0);
    }
    ObjectImpl(const ObjectImpl&) = delete;
    ObjectImpl& operator=(const ObjectImpl&) = delete;

    uint32_t AddRef() override
    {
        // Whoever calls this holds the object, so it cannot be dying; only
        // weak upgrades need the guarded form.
        if constexpr (kWeak)
            return mRecord->AddFirstRef();
        else
            return mCount.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    uint32_t Release() override
    {
        uint32_t left;
        if constexpr (kWeak)
            left = mRecord->Release();
        else
            left = mCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0 && !mDestroying.exchange(true)) {
            if constexpr (kWeak)
                mRecord->ClearObject();
            delete this;
        }
        return left;
    }

    Result QueryInterface(const IID& iid, void** out) override
    {
        if (!out)
            return kResultNotSupported;
        void* face = nullptr;
        if (iid == QDRUnknown::kIID)
            face = PrimaryUnknown();
        else
            ((face == nullptr && iid == Interfaces::kIID ? (face = static_cast<Interfaces*>(this), 0) : 0), ...);
        if (!face)
            face = static_cast<Derived*>(this)->QueryOtherInterface(iid);
        if (!face) {
            *out = nullptr;
            return kResultNotSupported;
        }
        AddRef();
        *out = face;
        return kSuccess;
    }

    // The count of counted references, for tests and diagnostics.
    uint32_t GetRefCount() const noexcept
    {
        if constexpr (kWeak)
            return mRecord->GetCount();
        else
            return mCount.load(std::memory_order_acquire);
    }

    void* QueryOtherInterface(const IID&) { return nullptr; }

    QDRUnknown* PrimaryUnknown() noexcept { return static_cast<Primary*>(this); }

protected:
    ~ObjectImpl() override = default;

private:
    // The weak reference GetWeakReference answers with IWeakReferenceCapable.
    WeakReference OwnWeakReference() { return WeakReference(mRecord); }

    std::atomic<uint32_t> mCount{0};
    std::atomic<bool> mDestroying{false};
    std::shared_ptr<WeakReferenceRecord> mRecord;
};

// Creates T and hands out the first counted reference.
template <class T, class... A>
InterfaceRef<T> MakeObject(A&&... args)
{
    return InterfaceRef<T>(new T(std::forward<A>(args)...));
}

} // namespace QDR

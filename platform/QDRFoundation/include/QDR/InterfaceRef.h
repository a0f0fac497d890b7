// A counted reference to an interface: AddRef on copy, Release on drop, and
// a converting form that queries for the target interface.
#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

#include "QDR/Exceptions.h"
#include "QDR/QDRUnknown.h"

namespace QDR {

// Whether two interface pointers lead to the same object: both empty, or
// both answering the same QDRUnknown face. A non-empty pointer that gives
// no QDRUnknown face throws IllegalComparisonException.
template <class A, class B>
bool IsSameObject(A* a, B* b)
{
    if (!a || !b)
        return !a && !b;
    auto identity = [](auto* p) {
        void* out = nullptr;
        if (p->QueryInterface(QDRUnknown::kIID, &out) != kSuccess || !out)
            throw IllegalComparisonException();
        static_cast<QDRUnknown*>(out)->Release();
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the caller's reference keeps it; the address is compared
        return out;
    };
    return identity(a) == identity(b);
}

template <class T>
class InterfaceRef {
public:
    using InterfaceType = T;

    InterfaceRef() noexcept = default;
    InterfaceRef(std::nullptr_t) noexcept {}
    InterfaceRef(T* p) noexcept : mPtr(p)
    {
        if (mPtr)
            mPtr->AddRef();
    }
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyzer cannot follow keeps the object
    InterfaceRef(const InterfaceRef& other) noexcept : InterfaceRef(other.mPtr) {}
    InterfaceRef(InterfaceRef&& other) noexcept : mPtr(std::exchange(other.mPtr, nullptr)) {}

    // From another reference or a raw object: a plain AddRef when U is a T,
    // else a query for T (empty when not supported).
    template <class U, class = std::enable_if_t<!std::is_same_v<U, T>>>
    InterfaceRef(const InterfaceRef<U>& other)
    {
        Acquire(other.Get_NoThrow());
    }
    template <class U, class = std::enable_if_t<!std::is_same_v<U, T> && std::is_base_of_v<QDRUnknown, U>>>
    InterfaceRef(U* p)
    {
        Acquire(p);
    }

    ~InterfaceRef() { Reset(); }

    InterfaceRef& operator=(const InterfaceRef& other) noexcept
    {
        if (this != &other)
            InterfaceRef(other).Swap(*this);
        return *this;
    }
    InterfaceRef& operator=(InterfaceRef&& other) noexcept
    {
        InterfaceRef(std::move(other)).Swap(*this);
        return *this;
    }
    InterfaceRef& operator=(T* p) noexcept
    {
        InterfaceRef(p).Swap(*this);
        return *this;
    }
    InterfaceRef& operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }
    template <class U, class = std::enable_if_t<!std::is_same_v<U, T>>>
    InterfaceRef& operator=(const InterfaceRef<U>& other)
    {
        InterfaceRef(other).Swap(*this);
        return *this;
    }
    template <class U, class = std::enable_if_t<!std::is_same_v<U, T> && std::is_base_of_v<QDRUnknown, U>>>
    InterfaceRef& operator=(U* p)
    {
        InterfaceRef(p).Swap(*this);
        return *this;
    }

    T* operator->() const { return Checked(); }
    T& operator*() const { return *Checked(); }
    // The pointer; throws NullInterfaceException when empty.
    T* Get() const { return Checked(); }
    // The pointer or null, for callers that test it themselves.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyzer cannot follow keeps the object
    T* Get_NoThrow() const noexcept { return mPtr; }
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyzer cannot follow keeps the object
    explicit operator bool() const noexcept { return mPtr != nullptr; }

    void Reset() noexcept
    {
        if (T* p = std::exchange(mPtr, nullptr))
            p->Release();
    }
    // Takes over a reference the caller already owns (no AddRef).
    void Attach(T* p) noexcept
    {
        Reset();
        mPtr = p;
    }
    // Gives up the reference without Release.
    T* Detach() noexcept { return std::exchange(mPtr, nullptr); }
    // For out-parameters: empties the reference and returns its slot.
    T** Receive() noexcept
    {
        Reset();
        return &mPtr;
    }
    void Swap(InterfaceRef& other) noexcept { std::swap(mPtr, other.mPtr); }

    // Same interface: the same pointer. Different interfaces: the same
    // object, compared through the QDRUnknown faces (IsSameObject).
    friend bool operator==(const InterfaceRef& a, const InterfaceRef& b) noexcept { return a.mPtr == b.mPtr; }
    template <class U, class = std::enable_if_t<!std::is_same_v<U, T>>>
    friend bool operator==(const InterfaceRef& a, const InterfaceRef<U>& b)
    {
        return IsSameObject(a.Get_NoThrow(), b.Get_NoThrow());
    }
    friend bool operator==(const InterfaceRef& a, const T* b) noexcept { return a.mPtr == b; }
    friend bool operator==(const InterfaceRef& a, std::nullptr_t) noexcept { return a.mPtr == nullptr; }
    // Ordering by pointer, for sets and maps of references.
    friend bool operator<(const InterfaceRef& a, const InterfaceRef& b) noexcept
    {
        return std::less<T*>()(a.mPtr, b.mPtr);
    }

private:
    T* Checked() const
    {
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyzer cannot follow keeps the object
        return mPtr ? mPtr : throw NullInterfaceException();
    }
    template <class U>
    void Acquire(U* p)
    {
        if (!p)
            return;
        if constexpr (std::is_convertible_v<U*, T*>) {
            mPtr = p;
            mPtr->AddRef();
        } else {
            void* out = nullptr;
            if (p->QueryInterface(T::kIID, &out) == kSuccess)
                mPtr = static_cast<T*>(out);
        }
    }

    T* mPtr = nullptr;
};

// The object behind p queried for T; empty when p is null or has no T.
template <class T, class U>
InterfaceRef<T> QueryInterfaceRef(U* p)
{
    InterfaceRef<T> ref;
    void* out = nullptr;
    if (p && p->QueryInterface(T::kIID, &out) == kSuccess)
        ref.Attach(static_cast<T*>(out));
    return ref;
}

template <class T, class U>
InterfaceRef<T> QueryInterfaceRef(const InterfaceRef<U>& p)
{
    return QueryInterfaceRef<T>(p.Get_NoThrow());
}

} // namespace QDR

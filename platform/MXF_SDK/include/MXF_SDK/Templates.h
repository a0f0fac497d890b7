// The kit's shared pointer: the object and a separately allocated counter
// changed with interlocked increments and decrements, so holders on other
// threads may copy and release references at any time.
#pragma once

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace MXF::SDK::Templates {

namespace detail {
// The count starts at one for the pointer that creates it. `object` keeps the address as first
// given and `destroy` remembers its type, so a SharedPtr<Base> converted from a SharedPtr<Derived>
// still deletes a Derived, whatever address its own mObject holds.
struct Counter {
    std::atomic<long> count{1};
    void (*destroy)(void*) = nullptr;
    void* object = nullptr;
};
} // namespace detail

template <typename T>
class SharedPtr {
public:
    SharedPtr() = default;
    SharedPtr(std::nullptr_t) {}
    // Takes ownership of `object` (deleted with the last reference).
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    explicit SharedPtr(U* object) : mObject(object)
    {
        // A null object gets no counter, so an empty pointer reports a use count of 0 and has
        // nothing to release.
        if (object) {
            mCounter = new detail::Counter;
            mCounter->object = object;
            mCounter->destroy = [](void* p) { delete static_cast<U*>(p); };
        }
    }
    SharedPtr(const SharedPtr& other) : mObject(other.mObject), mCounter(other.mCounter) { acquire(); }
    // Takes over the source's reference without touching the count. The source must be emptied, or
    // its destructor would give up the same reference a second time.
    SharedPtr(SharedPtr&& other) noexcept : mObject(other.mObject), mCounter(other.mCounter)
    {
        other.mObject = nullptr;
        other.mCounter = nullptr;
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    SharedPtr(const SharedPtr<U>& other) : mObject(other.mObject), mCounter(other.mCounter)
    {
        acquire();
    }
    ~SharedPtr() { release(); }

    // The by-value parameter already holds its own reference. After the swap it carries the old
    // object away and releases it on destruction, which also makes self-assignment harmless.
    SharedPtr& operator=(SharedPtr other) noexcept
    {
        std::swap(mObject, other.mObject);
        std::swap(mCounter, other.mCounter);
        return *this;
    }

    void reset() { SharedPtr().swap(*this); }
    void swap(SharedPtr& other) noexcept
    {
        std::swap(mObject, other.mObject);
        std::swap(mCounter, other.mCounter);
    }
    T* get() const { return mObject; }
    T* operator->() const { return mObject; }
    T& operator*() const { return *mObject; }
    explicit operator bool() const { return mObject != nullptr; }
    bool isNull() const { return mObject == nullptr; }
    long useCount() const { return mCounter ? mCounter->count.load() : 0; }

    template <typename U>
    bool operator==(const SharedPtr<U>& other) const
    {
        return static_cast<const void*>(mObject) == static_cast<const void*>(other.get());
    }

private:
    // Lets the converting constructor read the object and counter of a SharedPtr of another type.
    template <typename U>
    friend class SharedPtr;
    template <typename U, typename V>
    friend SharedPtr<U> dynamicCast(const SharedPtr<V>& from);

    // Joins an existing counter instead of making one, as dynamicCast needs: two counters for one
    // object would delete it twice.
    SharedPtr(T* object, detail::Counter* counter) : mObject(object), mCounter(counter) { acquire(); }
    void acquire()
    {
        // Relaxed order is enough, because the pointer copied from holds a reference and the count
        // cannot reach zero meanwhile.
        if (mCounter)
            mCounter->count.fetch_add(1, std::memory_order_relaxed);
    }
    void release()
    {
        // fetch_sub returns the value before the decrement, so 1 marks the last holder. The
        // acquire-release order makes what other holders wrote before their release visible to the
        // deletion.
        if (mCounter && mCounter->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            mCounter->destroy(mCounter->object);
            delete mCounter;
        }
        mCounter = nullptr;
        mObject = nullptr;
    }

    T* mObject = nullptr;
    detail::Counter* mCounter = nullptr;
};

// The same object as another kind; empty when it is not one.
template <typename U, typename V>
SharedPtr<U> dynamicCast(const SharedPtr<V>& from)
{
    U* cast = dynamic_cast<U*>(from.get());
    if (!cast)
        return {};
    return SharedPtr<U>(cast, from.mCounter);
}

} // namespace MXF::SDK::Templates

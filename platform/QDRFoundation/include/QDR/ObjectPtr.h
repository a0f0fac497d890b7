// A counted pointer to a plain object: the count lives in a separately
// allocated counter (of the Counter policy), and the last pointer to go
// deletes the object and the counter.
#pragma once

#include <cstddef>
#include <utility>

#include "QDR/AtomicValue.h"
#include "QDR/Exceptions.h"

namespace QDR {

template <class T, class Counter = AtomicValue>
class ObjectPtr {
public:
    ObjectPtr() noexcept = default;
    ObjectPtr(std::nullptr_t) noexcept {}
    // Takes ownership of a new object.
    explicit ObjectPtr(T* object) : mObject(object)
    {
        if (mObject) {
            try {
                mCount = new Counter(1);
            } catch (...) {
                delete object;
                throw;
            }
        }
    }
    ObjectPtr(const ObjectPtr& other) noexcept : mObject(other.mObject), mCount(other.mCount)
    {
        if (mCount)
            mCount->Increment();
    }
    ObjectPtr(ObjectPtr&& other) noexcept
        : mObject(std::exchange(other.mObject, nullptr)), mCount(std::exchange(other.mCount, nullptr))
    {
    }
    ~ObjectPtr() { Reset(); }

    ObjectPtr& operator=(ObjectPtr other) noexcept
    {
        Swap(other);
        return *this;
    }

    T* operator->() const { return Checked(); }
    T& operator*() const { return *Checked(); }
    T* Get() const noexcept { return mObject; }
    explicit operator bool() const noexcept { return mObject != nullptr; }
    int32_t UseCount() const noexcept { return mCount ? mCount->Get() : 0; }

    void Reset() noexcept
    {
        T* object = std::exchange(mObject, nullptr);
        Counter* count = std::exchange(mCount, nullptr);
        if (count && count->Decrement() == 0) {
            delete object;
            delete count;
        }
    } // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): another pointer still holds the object
    void Reset(T* object) { ObjectPtr(object).Swap(*this); }
    void Swap(ObjectPtr& other) noexcept
    {
        std::swap(mObject, other.mObject);
        std::swap(mCount, other.mCount);
    }

    friend bool operator==(const ObjectPtr& a, const ObjectPtr& b) noexcept { return a.mObject == b.mObject; }
    friend bool operator==(const ObjectPtr& a, std::nullptr_t) noexcept { return a.mObject == nullptr; }

private:
    T* Checked() const
    {
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyzer cannot follow keeps the object
        return mObject ? mObject : throw NullInterfaceException();
    }

    T* mObject = nullptr;
    Counter* mCount = nullptr;
};

template <class T, class... A>
ObjectPtr<T> MakeObjectPtr(A&&... args)
{
    return ObjectPtr<T>(new T(std::forward<A>(args)...));
}

} // namespace QDR

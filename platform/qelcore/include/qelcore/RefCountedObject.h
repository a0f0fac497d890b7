// The intrusively counted base: the object deletes itself when its last
// reference goes.
#pragma once

#include <atomic>
#include <cstdint>

namespace zereviz::utility {

class RefCountedObject {
public:
    void AddRef() const { mRefCount.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the object when the count reaches 0, unless it is already
    // being deleted or was marked as not to be deleted (for objects that
    // live on the stack or inside another). Out of line, so the path
    // analyser does not take a passing reference's release for the last one.
    void Release() const;
    int32_t GetRefCount() const { return mRefCount.load(std::memory_order_relaxed); }

protected:
    RefCountedObject() = default;
    // A copy is a new object with no references of its own.
    RefCountedObject(const RefCountedObject&) {}
    RefCountedObject& operator=(const RefCountedObject&) { return *this; }
    virtual ~RefCountedObject() = default;
    void SetNoDelete(bool noDelete) { mNoDelete = noDelete; }

private:
    mutable std::atomic<int32_t> mRefCount{0};
    mutable bool mDeleting = false;
    bool mNoDelete = false;
};

// Hooks for intrusive smart pointers.
inline void intrusive_ptr_add_ref(const RefCountedObject* p) { p->AddRef(); }
inline void intrusive_ptr_release(const RefCountedObject* p) { p->Release(); }

// A minimal counted pointer over RefCountedObject.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : mPtr(p)
    {
        if (mPtr)
            mPtr->AddRef();
    }
    RefPtr(const RefPtr& o) : RefPtr(o.mPtr) {}
    RefPtr(RefPtr&& o) noexcept : mPtr(o.mPtr) { o.mPtr = nullptr; }
    ~RefPtr()
    {
        if (mPtr)
            mPtr->Release();
    }
    RefPtr& operator=(RefPtr o) noexcept
    {
        std::swap(mPtr, o.mPtr);
        return *this;
    }
    T* get() const { return mPtr; }
    T* operator->() const { return mPtr; }
    T& operator*() const { return *mPtr; }
    explicit operator bool() const { return mPtr != nullptr; }
    friend bool operator==(const RefPtr& a, const RefPtr& b) { return a.mPtr == b.mPtr; }

private:
    T* mPtr = nullptr;
};

} // namespace zereviz::utility

// Weak references: a handle that can be copied and dropped freely and turned
// into a counted reference only while the object still has one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "QDR/InterfaceRef.h"
#include "QDR/QDRUnknown.h"

namespace QDR {

// The shared record {object, count} of a weak-reference-capable object: the
// object's counted references live here, and weak references share the
// record (its lifetime is the weak count), so it outlives the object.
class WeakReferenceRecord {
public:
    explicit WeakReferenceRecord(QDRUnknown* object = nullptr, uint32_t count = 0) noexcept
        : mObject(object), mCount(count)
    {
    }

    static std::shared_ptr<WeakReferenceRecord> Create(QDRUnknown* object = nullptr, uint32_t count = 0)
    {
        return std::make_shared<WeakReferenceRecord>(object, count);
    }

    // Adds one only while the count is not 0; answers the new count, or 0
    // when the object is already dying.
    uint32_t AddRef() noexcept;
    // Answers the new count; the caller deletes the object at 0 (after
    // ClearObject, so weak references see it gone).
    uint32_t Release() noexcept;
    // Adds one unconditionally: for the creator's first reference.
    uint32_t AddFirstRef() noexcept { return mCount.fetch_add(1, std::memory_order_relaxed) + 1; }

    void SetObject(QDRUnknown* object) noexcept { mObject.store(object, std::memory_order_release); }
    void ClearObject() noexcept { mObject.store(nullptr, std::memory_order_release); }
    QDRUnknown* GetObject() const noexcept { return mObject.load(std::memory_order_acquire); }
    uint32_t GetCount() const noexcept { return mCount.load(std::memory_order_acquire); }

private:
    std::atomic<QDRUnknown*> mObject;
    std::atomic<uint32_t> mCount;
};

class WeakReference {
public:
    WeakReference() noexcept = default;
    explicit WeakReference(std::shared_ptr<WeakReferenceRecord> record) noexcept : mRecord(std::move(record)) {}

    // A counted reference, or empty once the last counted reference is gone.
    InterfaceRef<QDRUnknown> Upgrade() const;
    template <class T>
    InterfaceRef<T> Upgrade() const
    {
        return QueryInterfaceRef<T>(Upgrade().Get_NoThrow());
    }

    bool Expired() const noexcept { return !mRecord || mRecord->GetCount() == 0 || !mRecord->GetObject(); }
    bool IsEmpty() const noexcept { return !mRecord; }
    void Reset() noexcept { mRecord.reset(); }
    const std::shared_ptr<WeakReferenceRecord>& GetRecord() const noexcept { return mRecord; }

    // Two weak references are equal when they name the same object record.
    friend bool operator==(const WeakReference& a, const WeakReference& b) noexcept { return a.mRecord == b.mRecord; }

private:
    std::shared_ptr<WeakReferenceRecord> mRecord;
};

class IWeakReferenceCapable : public QDRUnknown {
public:
    static constexpr IID kIID{0xF30494F3, 0xAFD0, 0x4490, {0x94, 0xB8, 0x0E, 0xD6, 0x67, 0x05, 0x26, 0xFF}};
    virtual WeakReference GetWeakReference() = 0;
};
using IWeakReferenceCapableRef = InterfaceRef<IWeakReferenceCapable>;

// The weak reference of any object; throws NullInterfaceException when the
// object is empty or not weak-reference capable.
WeakReference MakeWeakReference(QDRUnknown* object);

} // namespace QDR

// The one process-wide instance of a module factory: built on the first
// request, destroyed when its last reference goes, built again by the next
// request. One counter tells both the count and whether the object exists
// (kNone while it does not); building and destroying happen under a lock
// made on first use (of two racing makers the first lock stays).
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

#include "QDR/CriticalSection.h"
#include "QDR/InterfaceRef.h"

namespace Zq {

template <class T>
class SharedInstance {
public:
    static constexpr int32_t kNone = -10000000;

    // A new counted reference to the object, building it when needed.
    static QDR::InterfaceRef<T> Get()
    {
        QDR::CriticalSectionLock lock(Lock());
        if (sCount.load(std::memory_order_acquire) == kNone) {
            new (static_cast<void*>(sStorage)) T();
            sCount.store(0, std::memory_order_release);
        }
        return QDR::InterfaceRef<T>(Object());
    }

    static uint32_t AddRef() { return uint32_t(sCount.fetch_add(1, std::memory_order_relaxed) + 1); }

    // T supplies `Leftovers TakeLeftovers()`: what it holds that may call
    // back into a new instance when released (plug-in modules set down).
    // It is released after the object is gone and the lock is free, so a
    // request made meanwhile builds a new object instead of one in the
    // storage of the dying one.
    static uint32_t Release()
    {
        int32_t left = sCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            typename T::Leftovers leftovers;
            {
                QDR::CriticalSectionLock lock(Lock());
                int32_t expected = 0;
                // A request between the decrement and the lock keeps the object.
                if (sCount.compare_exchange_strong(expected, kNone, std::memory_order_acq_rel)) {
                    leftovers = Object()->TakeLeftovers();
                    Object()->~T();
                }
            }
        }
        return uint32_t(left < 0 ? 0 : left);
    }

    static bool Exists() { return sCount.load(std::memory_order_acquire) != kNone; }
    static int32_t GetCount() { return sCount.load(std::memory_order_acquire); }

private:
    static T* Object() { return std::launder(reinterpret_cast<T*>(sStorage)); }

    static QDR::CriticalSection& Lock()
    {
        QDR::CriticalSection* lock = sLock.load(std::memory_order_acquire);
        if (!lock) {
            auto* made = new QDR::CriticalSection();
            if (sLock.compare_exchange_strong(lock, made, std::memory_order_acq_rel))
                lock = made;
            else
                delete made;
        }
        return *lock;
    }

    alignas(T) static inline unsigned char sStorage[sizeof(T)];
    static inline std::atomic<int32_t> sCount{kNone};
    static inline std::atomic<QDR::CriticalSection*> sLock{nullptr};
};

} // namespace Zq

// A process-wide object in static storage whose reference count is its
// creation counter: built on the first request, destroyed when its last
// reference goes, and built afresh on the next request.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "QDR/CriticalSection.h"
#include "QDR/InterfaceRef.h"

namespace Zq {

template <class T>
class StaticSingleton {
public:
    static constexpr int32_t kNotBuilt = -10000000;

    // A counted reference to the one object; an exception of its
    // constructor reaches the caller and leaves it unbuilt.
    template <class Face>
    static QDR::InterfaceRef<Face> Get()
    {
        const int32_t v = sCounter.fetch_add(1, std::memory_order_acq_rel) + 1;
        if (v < 0) {
            QDR::CriticalSectionLock lock(CreationLock());
            if (sCounter.load(std::memory_order_acquire) < 0) {
                try {
                    new (Storage()) T();
                } catch (...) {
                    sCounter.fetch_sub(1, std::memory_order_acq_rel);
                    throw;
                }
                sCounter.fetch_add(-kNotBuilt, std::memory_order_acq_rel);
            }
        }
        QDR::InterfaceRef<Face> ref(static_cast<Face*>(Object()));
        sCounter.fetch_sub(1, std::memory_order_acq_rel);
        return ref;
    }

    static uint32_t AddRef() { return uint32_t(sCounter.fetch_add(1, std::memory_order_acq_rel) + 1); }

    static uint32_t Release()
    {
        const int32_t v = sCounter.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (v == 0) {
            QDR::CriticalSectionLock lock(CreationLock());
            int32_t expected = 0;
            if (sCounter.compare_exchange_strong(expected, kNotBuilt, std::memory_order_acq_rel)) {
                Object()->~T();
                std::memset(Storage(), 0, sizeof(T));
            }
        }
        return uint32_t(v < 0 ? 0 : v);
    }

    static bool IsBuilt() { return sCounter.load(std::memory_order_acquire) >= 0; }
    static int32_t Count() { return sCounter.load(std::memory_order_acquire); }

private:
    static void* Storage() { return sStorage; }
    static T* Object() { return std::launder(reinterpret_cast<T*>(sStorage)); }

    static QDR::CriticalSection& CreationLock()
    {
        QDR::CriticalSection* lock = sLock.load(std::memory_order_acquire);
        if (!lock) {
            auto* mine = new QDR::CriticalSection;
            if (sLock.compare_exchange_strong(lock, mine, std::memory_order_acq_rel))
                lock = mine;
            else
                delete mine;
        }
        return *lock;
    }

    alignas(T) static inline unsigned char sStorage[sizeof(T)] = {};
    static inline std::atomic<int32_t> sCounter{kNotBuilt};
    static inline std::atomic<QDR::CriticalSection*> sLock{nullptr};
};

} // namespace Zq

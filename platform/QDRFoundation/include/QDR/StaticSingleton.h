// A process-wide object in static storage whose reference count is its
// creation counter: the counter starts at -10,000,000, the first request
// builds the object under a creation lock and adds 10,000,000, and the
// release that brings it back to 0 resets it and destroys the object, so
// the next request builds it afresh.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "QDR/CriticalSection.h"
#include "QDR/InterfaceRef.h"

namespace QDR {

namespace detail {
// A creation lock of its own per singleton class, made on first use; the
// copy that loses a race is destroyed.
template <class T>
CriticalSection& OwnSingletonLock()
{
    static std::atomic<CriticalSection*> sLock{nullptr};
    CriticalSection* lock = sLock.load(std::memory_order_acquire);
    if (!lock) {
        auto* mine = new CriticalSection;
        if (sLock.compare_exchange_strong(lock, mine, std::memory_order_acq_rel))
            lock = mine;
        else
            delete mine;
    }
    return *lock;
}
} // namespace detail

// T's AddRef and Release forward to AddRef() and Release() here. A library
// whose singletons share one lock passes its lock function as `Lock`.
template <class T, CriticalSection& (*Lock)() = &detail::OwnSingletonLock<T>>
class StaticSingleton {
public:
    static constexpr int32_t kNotBuilt = -10000000;

    // A counted reference to the one object; an exception of its
    // constructor reaches the caller and leaves it unbuilt.
    template <class Face>
    static InterfaceRef<Face> Get()
    {
        const int32_t v = sCounter.fetch_add(1, std::memory_order_acq_rel) + 1;
        if (v < 0) {
            CriticalSectionLock lock(Lock());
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
        InterfaceRef<Face> ref(static_cast<Face*>(Object()));
        sCounter.fetch_sub(1, std::memory_order_acq_rel);
        return ref;
    }

    static uint32_t AddRef() { return uint32_t(sCounter.fetch_add(1, std::memory_order_acq_rel) + 1); }

    static uint32_t Release()
    {
        const int32_t v = sCounter.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (v == 0) {
            CriticalSectionLock lock(Lock());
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

    alignas(T) static inline unsigned char sStorage[sizeof(T)] = {};
    static inline std::atomic<int32_t> sCounter{kNotBuilt};
};

} // namespace QDR

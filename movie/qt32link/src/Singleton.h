// The process-wide singleton scheme of the manager and the client: static
// storage, a count that rests at -10,000,000 while no object exists, and a
// module lock installed by compare-and-swap on first need.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "QDR/CriticalSection.h"

namespace QT32Link {

inline constexpr int32_t kSingletonRestingCount = -10000000;

template <class T>
class Singleton {
public:
    // The object with one reference added for the caller; constructed in
    // place when none exists.
    static T* Acquire()
    {
        if (sCount.fetch_add(1) + 1 < 0) {
            QDR::CriticalSectionLock lock(ModuleLock());
            if (sCount.load() < 0) {
                new (sStorage) T();
                sCount.fetch_add(-kSingletonRestingCount);
            }
        }
        T* object = Object();
        object->AddRef();
        sCount.fetch_sub(1);
        return object;
    }

    static uint32_t AddRef() { return uint32_t(sCount.fetch_add(1) + 1); }

    static uint32_t Release()
    {
        const int32_t left = sCount.fetch_sub(1) - 1;
        if (left == 0) {
            QDR::CriticalSectionLock lock(ModuleLock());
            int32_t zero = 0;
            if (sCount.compare_exchange_strong(zero, kSingletonRestingCount)) {
                Object()->~T();
                std::memset(sStorage, 0, sizeof sStorage);
            }
        }
        return uint32_t(left);
    }

    static int32_t Count() { return sCount.load(); }
    static QDR::CriticalSection& ModuleLock()
    {
        QDR::CriticalSection* lock = sModuleLock.load();
        if (!lock) {
            auto* made = new QDR::CriticalSection();
            QDR::CriticalSection* expected = nullptr;
            if (!sModuleLock.compare_exchange_strong(expected, made))
                delete made;
            lock = sModuleLock.load();
        }
        return *lock;
    }

private:
    static T* Object() { return std::launder(reinterpret_cast<T*>(sStorage)); }

    alignas(T) static inline unsigned char sStorage[sizeof(T)];
    static inline std::atomic<int32_t> sCount{kSingletonRestingCount};
    static inline std::atomic<QDR::CriticalSection*> sModuleLock{nullptr};
    // The installed lock goes with the library.
    struct LockOwner {
        ~LockOwner() { delete sModuleLock.exchange(nullptr); }
    };
    static inline LockOwner sLockOwner;
};

} // namespace QT32Link

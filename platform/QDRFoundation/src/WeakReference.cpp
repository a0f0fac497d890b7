#include "QDR/WeakReference.h"

#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QDR_SPIN_PAUSE() _mm_pause()
#else
#define QDR_SPIN_PAUSE() std::this_thread::yield()
#endif

namespace QDR {

uint32_t WeakReferenceRecord::AddRef() noexcept
{
    // Compare-and-swap with a growing back-off (1, 2, 4, 8, 16 pauses, then a
    // short sleep) so contending upgraders do not hammer the cache line.
    uint32_t backoff = 1;
    uint32_t current = mCount.load(std::memory_order_acquire);
    for (;;) {
        if (current == 0)
            return 0;
        if (mCount.compare_exchange_weak(current, current + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            return current + 1;
        if (backoff > 16) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            backoff = 1;
        } else {
            for (uint32_t i = 0; i < backoff; ++i)
                QDR_SPIN_PAUSE();
            backoff *= 2;
        }
    }
}

uint32_t WeakReferenceRecord::Release() noexcept
{
    uint32_t current = mCount.load(std::memory_order_acquire);
    for (;;) {
        // A release on a dead record is a caller's fault; never wrap round.
        if (current == 0)
            return 0;
        if (mCount.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel, std::memory_order_acquire))
            return current - 1;
    }
}

InterfaceRef<QDRUnknown> WeakReference::Upgrade() const
{
    InterfaceRef<QDRUnknown> ref;
    if (!mRecord || mRecord->AddRef() == 0)
        return ref;
    QDRUnknown* object = mRecord->GetObject();
    if (!object) {
        // Dying between the count and the pointer: give the count back.
        mRecord->Release();
        return ref;
    }
    ref.Attach(object);
    return ref;
}

WeakReference MakeWeakReference(QDRUnknown* object)
{
    if (!object)
        throw NullInterfaceException();
    InterfaceRef<IWeakReferenceCapable> capable = QueryInterfaceRef<IWeakReferenceCapable>(object);
    if (!capable)
        throw NullInterfaceException();
    return capable->GetWeakReference();
}

} // namespace QDR

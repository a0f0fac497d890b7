/*
 * Provides the process-wide media manager, which holds two independent values: a background work
 * delay and a count of removed callback IDs. Callers reach the one instance through
 * GetMediaManager and may use these values from several threads, since both are atomics. The delay
 * is only stored and handed back here, and the memory balancer comes from the process-wide one.
 */
#include <atomic>

#include "Kvx/Interfaces.h"
#include "QDR/ClassFactory.h"
#include "QDR/ObjectImpl.h"
#include "memorybalancer/MemoryBalancer.h"

namespace Kvx {
namespace {

class MediaManager : public QDR::ObjectImpl<MediaManager, IMediaManager> {
public:
    QDR::Result CallbackIDRemoved(int32_t, int32_t, int32_t) override
    {
        // This data model keeps no media by callback ID, so there is nothing
        // to drop; the count lets callers see they were heard.
        mRemoved.fetch_add(1, std::memory_order_relaxed);
        return QDR::kSuccess;
    }
    QDR::Result Reserved5() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved6() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved7() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved8() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved9() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved10() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved11() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved12() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved13() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved14() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved15() override { return QDR::kResultNotSupported; }
    QDR::Result SetBackgroundWorkDelay(double seconds) override
    {
        // Written as a negated comparison so that NaN is refused along with negative numbers; a
        // refused value leaves the previous delay in place.
        if (!(seconds >= 0.0))
            return QDR::kResultInvalidArgument;
        mDelay.store(seconds, std::memory_order_relaxed);
        return QDR::kSuccess;
    }
    double GetBackgroundWorkDelay() override { return mDelay.load(std::memory_order_relaxed); }
    uint64_t GetRemovedCallbackIDCount() override { return mRemoved.load(std::memory_order_relaxed); }
    std::shared_ptr<memorybalancer::MemoryBalancer> GetMemoryBalancer() override
    {
        return memorybalancer::GetProcessMemoryBalancer();
    }

private:
    // Relaxed ordering is enough for both fields because neither is used to publish other data;
    // code that starts to rely on one for that needs stronger ordering.
    std::atomic<double> mDelay{0.0};
    std::atomic<uint64_t> mRemoved{0};
};

} // namespace

QDR::InterfaceRef<IMediaManager> GetMediaManager()
{
    // Made on first use and kept for the life of the process.
    static MediaManager* const sManager = [] {
        auto* m = new MediaManager;
        // This reference is never released here, so callers dropping theirs cannot bring the count
        // to zero. The static's initialiser runs once even when first calls race.
        m->AddRef();
        return m;
    }();
    return QDR::InterfaceRef<IMediaManager>(sManager);
}

} // namespace Kvx

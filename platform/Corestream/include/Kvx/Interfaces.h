// Small interfaces of the media data model: abort polling, the cut list
// of a renderable, and the process-wide media manager.
#pragma once

#include <cstdint>
#include <memory>

#include "Kvx/Catalogue.h"
#include "QDR/InterfaceRef.h"

namespace memorybalancer {
class MemoryBalancer;
}

namespace Kvx {

// Asked by long renders whether to give up.
class IAbort : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAbort;
    virtual bool IsAborted() = 0;
};

// A renderable that can hand out its cut list; callers only pass it on.
class IRenderableCutlistProvider : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IRenderableCutlistProvider;
};

// The media manager's operations are numbered by their callers: slot 4
// hears of removed callback IDs, slot 16 takes the idle delay before
// background media work resumes. Slots 5 to 15 are kept free so that the
// numbering holds; they answer kResultNotSupported.
class IMediaManager : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IMediaManager;
    // A callback instance ID was removed; media holding it drop it.
    virtual QDR::Result CallbackIDRemoved(int32_t callbackID, int32_t reserved1, int32_t reserved2) = 0;
    virtual QDR::Result Reserved5() = 0;
    virtual QDR::Result Reserved6() = 0;
    virtual QDR::Result Reserved7() = 0;
    virtual QDR::Result Reserved8() = 0;
    virtual QDR::Result Reserved9() = 0;
    virtual QDR::Result Reserved10() = 0;
    virtual QDR::Result Reserved11() = 0;
    virtual QDR::Result Reserved12() = 0;
    virtual QDR::Result Reserved13() = 0;
    virtual QDR::Result Reserved14() = 0;
    virtual QDR::Result Reserved15() = 0;
    // Seconds that background media work waits after foreground work; an
    // export sets 5.0 while it runs and 0.0 after.
    virtual QDR::Result SetBackgroundWorkDelay(double seconds) = 0;

    // Not numbered by callers: what the manager was told, for its users.
    virtual double GetBackgroundWorkDelay() = 0;
    virtual uint64_t GetRemovedCallbackIDCount() = 0;
    // Not numbered by callers: the process's memory balancer.
    virtual std::shared_ptr<memorybalancer::MemoryBalancer> GetMemoryBalancer() = 0;
};

// The one media manager of the process.
QDR::InterfaceRef<IMediaManager> GetMediaManager();

} // namespace Kvx

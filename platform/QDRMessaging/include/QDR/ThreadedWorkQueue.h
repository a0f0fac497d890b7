// A work queue with one worker thread of its own: requests run once each,
// in the order they were queued.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "QDR/InterfaceRef.h"
#include "QDR/QDRUnknown.h"

namespace QDR {

// One piece of work for a ThreadedWorkQueue.
class IThreadedQueueRequest : public QDRUnknown {
public:
    static constexpr IID kIID{0x793307D6, 0xFE55, 0x4055, {0xB1, 0x34, 0x3A, 0xAF, 0xB1, 0x4D, 0x0A, 0x74}};
    // Called on the queue's thread.
    virtual void Run() = 0;
};

// QueueRequest after Stop, or a second Initialize.
inline constexpr Result kResultWorkQueueStopped = int32_t(0x8000FFFF);
inline constexpr Result kResultWorkQueueNullRequest = int32_t(0x80070057);

class ThreadedWorkQueue : public QDRUnknown {
public:
    static constexpr IID kIID{0x03AF7C95, 0x5E97, 0x4EC2, {0x95, 0xB4, 0xDC, 0x8C, 0x0E, 0xB2, 0xC2, 0x7F}};

    // A queue that is not started: requests queued now wait for Initialize.
    static InterfaceRef<ThreadedWorkQueue> Create();

    // Starts the worker thread. The priority and the second argument (a
    // stack size; 0 for the default) are accepted and not applied: worker
    // threads run at normal priority with the default stack. The short name
    // names the thread for debuggers. kResultWorkQueueStopped when the queue
    // was started or stopped before.
    virtual Result Initialize(int32_t priority, uint32_t stackSize, std::string_view name,
                              std::string_view shortName) = 0;
    // Holds a reference to the request until it has run. Refused after Stop.
    virtual Result QueueRequest(const InterfaceRef<IThreadedQueueRequest>& request) = 0;
    // Lets the running request finish, drops the ones still waiting and
    // ends the thread. A request that throws is reported on stderr; the
    // queue goes on with the next one.
    virtual void Stop() = 0;

    virtual bool IsRunning() = 0;
    virtual size_t GetPendingCount() = 0;
};

} // namespace QDR

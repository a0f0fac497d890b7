// The decode queue behind the card importer's asynchronous importer: frame
// requests in arrival order, each read and decoded on the host's worker
// threads into the host's frame cache.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "P2In.h"
#include "QDR/CriticalSection.h"
#include "QDR/QDRUnknown.h"

namespace P2In {

// One decode request.
struct P2FrameRequest {
    OpenSegment* segment = nullptr;
    int32_t frame = 0;
    const CwlVOviCacheSuite3* cache = nullptr;
    const CwlVOviCreator2Suite3* creator = nullptr;
    const CwlVOviSuite1* vovi = nullptr;
    int32_t fileKey = 0;
    int32_t streamIndex = 0;
    AVCIDecoder* decoder = nullptr;
    int32_t aspectNum = 1, aspectDen = 1;
    int32_t width = 0, height = 0;
    bool fullSize = true;
    uint32_t pixelFormat = 0;
    int32_t kind = 0;
    uint32_t frameBytes = 0;
    std::shared_ptr<QDR::CriticalSection> clipLock;
    bool fieldsDoubled = false; // the clip's, from its importer
    void* importer = nullptr;
};

class P2DecodeQueue : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID{0xC28E0C41, 0xE059, 0x4134, {0x8B, 0xAC, 0xEC, 0xD7, 0x9E, 0x0F, 0xFE, 0x7B}};

    uint32_t AddRef() override { return mCount.fetch_add(1) + 1; }
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;
    // A new reference to the queue itself.
    virtual P2DecodeQueue* Self();

    void Enqueue(const P2FrameRequest& request);
    void CancelRequest(const P2FrameRequest& request);
    void FlushClip(const DataSourceRef& videoSource);

    // Runs one request (tests and the worker).
    static void Execute(const P2FrameRequest& request);

private:
    friend P2DecodeQueue* CreateDecodeQueue(const CwlThreadedWorkSuite2* suite);
    P2DecodeQueue() = default;
    ~P2DecodeQueue() override;
    static void Work(void* instance);
    void Step();
    void MarkIdle();

    std::atomic<uint32_t> mCount{1};
    std::deque<std::unique_ptr<P2FrameRequest>> mPending;
    QDR::CriticalSection mQueueLock;
    std::atomic<uint8_t> mIdle{1};
    std::mutex mIdleMutex;
    std::condition_variable mIdleCondition;
    uint32_t mIdleGeneration = 0;
    uint32_t mIdleWaiters = 0;
    int32_t mRegistration = 0;
};

// A new queue (count 1, the caller's) with its work callback registered
// with the process-wide threaded-work suite (the first one given).
P2DecodeQueue* CreateDecodeQueue(const CwlThreadedWorkSuite2* suite);

} // namespace P2In

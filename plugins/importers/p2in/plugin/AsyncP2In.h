// The asynchronous importer of a clip: its own copies of the clip's
// segments and suites, and a decode queue that reads frames on the host's
// worker threads into the host's frame cache.
#pragma once

#include <memory>
#include <vector>

#include "DecodeQueue.h"

namespace Importer {

// What the host drives through the asynchronous entry.
class AsyncImporter {
public:
    virtual ~AsyncImporter() = default;
    virtual int32_t QueueRead(const ImportGetFrameRequest& request) = 0;
    virtual int32_t CancelRead(const ImportGetFrameRequest& request) = 0;
    virtual int32_t CancelAll() = 0;
    virtual int32_t LookUpCache(const ImportAsyncOperationRecord& record) = 0;
};

} // namespace Importer

namespace P2In {

class AsyncP2In : public Importer::AsyncImporter {
public:
    AsyncP2In();
    ~AsyncP2In() override;
    int32_t QueueRead(const ImportGetFrameRequest& request) override;
    int32_t CancelRead(const ImportGetFrameRequest& request) override;
    int32_t CancelAll() override;
    int32_t LookUpCache(const ImportAsyncOperationRecord& record) override;

    // Takes the segment copies; acquires the four suites and makes the queue.
    void Initialize(std::vector<std::unique_ptr<OpenSegment>> segments, HBBasicSuite* basic, const P2In& clip);
    bool Ready() const { return mFileKey != -1; }

    // The entry handed to the host with the importer.
    static int32_t Entry(int32_t operation, void* record);

private:
    P2FrameRequest MakeRequest(const ImportGetFrameRequest& request, bool doubled) const;

    std::vector<std::unique_ptr<OpenSegment>> mSegments;
    HBBasicSuite* mBasic = nullptr;
    const CwlVOviCacheSuite3* mCacheSuite = nullptr;
    const CwlVOviCreator2Suite3* mCreatorSuite = nullptr;
    const CwlVOviSuite1* mVOviSuite = nullptr;
    const CwlThreadedWorkSuite2* mWorkSuite = nullptr;
    int32_t mFileKey = -1;
    int32_t mStreamIndex = 0;
    AVCIDecoder* mDecoder = nullptr;
    int32_t mAspectNum = 1, mAspectDen = 1;
    int32_t mWidth = 0, mHeight = 0;
    uint32_t mPixelFormat = 0;
    int32_t mKind = 0;
    uint32_t mFrameBytes = 0;
    bool mFieldsDoubled = false;
    int64_t mTicksPerFrame = 0;
    P2DecodeQueue* mQueue = nullptr;
    std::shared_ptr<QDR::CriticalSection> mClipLock;
    const P2In* mClip = nullptr;
};

} // namespace P2In

// The media accelerator database: finds, records and copies the
// accelerator files of media documents, and cleans away those of media
// that changed or went, as a batch operation on a worker of its own.
#pragma once

#include <atomic>
#include <cstdint>

#include "QDR/BatchOperation.h"
#include "QDR/ObjectImpl.h"
#include "QDR/ThreadedWorkQueue.h"
#include "qelcore/Threads.h"
#include "zq/Catalogue.h"

namespace Zq {

// Adapts a copied accelerator file to its media's new place.
class IMediaAcceleratorCopy : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IMediaAcceleratorCopy;
    virtual QDR::Result UpdateCopiedAccelerator(const zereviz::UTF16String& newOriginalPath,
                                                const zereviz::UTF16String& copiedPath) = 0;
};

class IMediaAcceleratorDatabase : public QDR::QDRUnknown {
public:
    static constexpr int32_t kResultStreamFull = -2;
    static constexpr QDR::IID kIID = kIID_IMediaAcceleratorDatabase;
    using Guid = zereviz::utility::Guid;
    using String = zereviz::UTF16String;

    // 0 and the path when found; -1 otherwise.
    virtual int32_t Find(const Guid& documentID, const Guid& contentState, const String& streamID,
                         const String& itemKey, String& outPath) = 0;
    virtual int32_t Find(const Guid& documentID, const Guid& contentState, uint64_t streamNumber, const String& itemKey,
                         String& outPath) = 0;
    // 0 when nothing had to be written, else the write's result;
    // kResultStreamFull when the stream already holds its 256 items.
    virtual int32_t Add(const Guid& documentID, const Guid& contentState, const String& originalPath,
                        const String& streamID, const String& itemKey, const String& acceleratorPath,
                        bool canBeCopied) = 0;
    virtual int32_t Add(const Guid& documentID, const Guid& contentState, const String& originalPath,
                        uint64_t streamNumber, const String& itemKey, const String& acceleratorPath,
                        bool canBeCopied) = 0;
    virtual void Clean() = 0;
    virtual void Copy(const Guid& documentID, const Guid& contentState, const String& newOriginalPath,
                      const String& destinationFolder) = 0;
    virtual QDR::InterfaceRef<IMediaAcceleratorDatabase> GetSelfReference() = 0;
};

class MediaAcceleratorDatabase : public QDR::ObjectImpl<MediaAcceleratorDatabase, IMediaAcceleratorDatabase,
                                                        QDR::IBatchOperation, QDR::IThreadedQueueRequest> {
public:
    static constexpr QDR::IID kIID = kIID_MediaAcceleratorDatabase;
    inline static const char kDescription[] =
        "$$$/Framewell/Vidstrate/Media/CleanMediaAcceleratorDatabaseDescription=Cleaning Media Cache Database...";

    MediaAcceleratorDatabase();
    ~MediaAcceleratorDatabase() override;

    int32_t Find(const Guid& documentID, const Guid& contentState, const String& streamID, const String& itemKey,
                 String& outPath) override;
    int32_t Find(const Guid& documentID, const Guid& contentState, uint64_t streamNumber, const String& itemKey,
                 String& outPath) override;
    int32_t Add(const Guid& documentID, const Guid& contentState, const String& originalPath, const String& streamID,
                const String& itemKey, const String& acceleratorPath, bool canBeCopied) override;
    int32_t Add(const Guid& documentID, const Guid& contentState, const String& originalPath, uint64_t streamNumber,
                const String& itemKey, const String& acceleratorPath, bool canBeCopied) override;
    void Clean() override;
    void Copy(const Guid& documentID, const Guid& contentState, const String& newOriginalPath,
              const String& destinationFolder) override;
    QDR::InterfaceRef<IMediaAcceleratorDatabase> GetSelfReference() override
    {
        return QDR::InterfaceRef<IMediaAcceleratorDatabase>(this);
    }

    // QDR::IBatchOperation
    QDR::StationID GetStationID() override { return mStationID; }
    zereviz::UTF16String GetDescription() override;
    // A second Start on one object violates its contract.
    bool Start() override;
    // Returns once the run has finished (at once when it never started).
    void Abort() override;

    // QDR::IThreadedQueueRequest: the cleaning, on the worker.
    void Run() override;

    static void RegisterAcceleratorHandler(const String& itemKey, QDR::InterfaceRef<IMediaAcceleratorCopy> handler);
    static void Startup();
    static void Shutdown();

    void* QueryOtherInterface(const QDR::IID& iid)
    {
        return iid == kIID ? static_cast<IMediaAcceleratorDatabase*>(this) : nullptr;
    }

private:
    QDR::StationID mStationID;
    zereviz::threads::AsyncThreadedExecutorPtr mThreadedWorkQueue;
    std::atomic<int32_t> mDone{0};
    std::atomic<int32_t> mAbort{0};
    std::atomic<bool> mStarted{false};
    float mLastProgress = 0.0f;
};

} // namespace Zq

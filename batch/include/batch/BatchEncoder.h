// The batch encoder: runs the queue item by item through engine encoders,
// one process-wide object, and tells the queue view what it does through
// messages posted on a station of its own.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "HoneybellSupport/SDKErrors.h"
#include "QDR/CriticalSection.h"
#include "QDR/Listener.h"
#include "QDR/Station.h"
#include "batch/BatchModel.h"
#include "batch/BatchQueue.h"
#include "qelcore/Threads.h"
#include "transcodecore/Encoder.h"
#include "transcodecore/EncoderFactory.h"

namespace QVTBatch {

class BatchItem;

// ---- keeping the system awake ------------------------------------------------------------

using PowerHandle = void*;

// The system's power-request functions live in this library, found by
// name at run time (QDR::SystemLibrary); where they are missing nothing is
// requested.
inline constexpr char kPowerLibrary[] = "Kernel32.dll";

// The reason record handed to the request's creation: version 0, flags 1
// (a simple reason text).
struct PowerReasonContext {
    uint32_t version;
    uint32_t flags;
    const char16_t* simpleReasonString;
};
using PowerCreateRequestFunction = PowerHandle (*)(PowerReasonContext*);
using PowerRequestFunction = int32_t (*)(PowerHandle, int32_t); // set, clear
using CloseHandleFunction = int32_t (*)(PowerHandle);

inline constexpr char16_t kEncodePowerReason[] = u"QVT is doing an Encode Now.";
inline constexpr int32_t kPowerRequestSystemRequired = 1;

// Sets (on) or clears the request held in `handle`. Without the system's
// functions nothing is requested. False only when something raised inside.
QVTBATCH_EXPORT bool SetEncodePowerRequest(bool on, PowerHandle& handle);

// ---- progress dispatch tester -------------------------------------------------------------

class QVTBATCH_EXPORT ProgressDispatchTester {
public:
    ProgressDispatchTester() = default;
    void Reset();
    // False for a repeat, or a step back, of the last update let through
    // above 0.1 of the same operation, subject and object.
    bool CanDispatchProgress(const std::string& key, const zereviz::UTF16String& subject,
                             const zereviz::utility::Guid& id, double progress);

private:
    std::string mKey;
    zereviz::UTF16String mSubject;
    zereviz::utility::Guid mID;
    double mProgress = 0.0;
};

// ---- stopwatch ---------------------------------------------------------------------------

// Reads the counter and the 32-bit tick count of zereviz::clock; where they
// disagree by more than half a second the tick count's time is taken.
class QVTBATCH_EXPORT EncodeStopwatch {
public:
    EncodeStopwatch();
    void Start();
    void Stop();
    double ElapsedSeconds();
    bool IsStopped() const { return mStopped; }

private:
    int64_t mStartCount = 0;
    int64_t mEndCount = 0;
    bool mStopped = true;
    double mFrequency = 0.0;
    uint32_t mStartTicks = 0;
    uint32_t mEndTicks = 0;
    bool mCounterUsable = false;
};

// ---- messages ----------------------------------------------------------------------------

class QVTBATCH_EXPORT BatchEncoderStatusMessage : public QDR::MessageImpl<BatchEncoderStatusMessage> {
public:
    explicit BatchEncoderStatusMessage(int32_t state) : mState(state) {}
    int32_t GetState() const { return mState; }

private:
    int32_t mState;
};

template <class T>
class ItemMessage : public QDR::MessageImpl<T> {
public:
    explicit ItemMessage(IBatchItemRef item) : mItem(std::move(item)) {}
    const IBatchItemRef& GetItem() const { return mItem; }

private:
    IBatchItemRef mItem;
};

class QVTBATCH_EXPORT NewItemEncodingMessage : public ItemMessage<NewItemEncodingMessage> {
public:
    using ItemMessage::ItemMessage;
};
class QVTBATCH_EXPORT PausedItemStartedMessage : public ItemMessage<PausedItemStartedMessage> {
public:
    using ItemMessage::ItemMessage;
};
class QVTBATCH_EXPORT NewItemEncodeStartedMessage : public ItemMessage<NewItemEncodeStartedMessage> {
public:
    using ItemMessage::ItemMessage;
};
class QVTBATCH_EXPORT EncodingItemProgressMessage : public QDR::MessageImpl<EncodingItemProgressMessage> {
public:
    explicit EncodingItemProgressMessage(float progress) : mProgress(progress) {}
    float GetProgress() const { return mProgress; }

private:
    float mProgress;
};
class QVTBATCH_EXPORT EncodingItemDescriptionMessage : public QDR::MessageImpl<EncodingItemDescriptionMessage> {
public:
    explicit EncodingItemDescriptionMessage(zereviz::UTF16String text) : mText(std::move(text)) {}
    const zereviz::UTF16String& GetText() const { return mText; }

private:
    zereviz::UTF16String mText;
};
// The time left of the output being encoded, as text (the encoder sends
// none yet).
class QVTBATCH_EXPORT EncodingItemTimeLeftMessage : public QDR::MessageImpl<EncodingItemTimeLeftMessage> {
public:
    explicit EncodingItemTimeLeftMessage(zereviz::UTF16String text) : mText(std::move(text)) {}
    const zereviz::UTF16String& GetText() const { return mText; }

private:
    zereviz::UTF16String mText;
};
class QVTBATCH_EXPORT OperationProgressMessage : public QDR::MessageImpl<OperationProgressMessage> {
public:
    OperationProgressMessage(zereviz::UTF16String text, float progress, bool flag)
        : mText(std::move(text)), mProgress(progress), mFlag(flag)
    {
    }
    const zereviz::UTF16String& GetText() const { return mText; }
    float GetProgress() const { return mProgress; }
    bool GetFlag() const { return mFlag; }

private:
    zereviz::UTF16String mText;
    float mProgress;
    bool mFlag;
};
class QVTBATCH_EXPORT EncodeCompleteMessage : public QDR::MessageImpl<EncodeCompleteMessage> {};

// What the media-information job made for an item.
struct MediaInfoRecord {
    BE::Deprecated::IMediaInfoRef mediaInfo;
    Kvx::BinaryData mediaData;
    // Without media: why the source did not open, and its path (a file
    // media creator's; empty for other creators).
    QDR::Result openResult = 0;
    zereviz::UTF16String sourcePath;
};

class QVTBATCH_EXPORT MediaInfoCreatedMessage : public QDR::MessageImpl<MediaInfoCreatedMessage> {
public:
    MediaInfoCreatedMessage(MediaInfoRecord record, BE::ISequenceRef sequence, IBatchItemRef item)
        : mRecord(std::move(record)), mSequence(std::move(sequence)), mItem(std::move(item))
    {
    }
    const MediaInfoRecord& GetRecord() const { return mRecord; }
    const BE::ISequenceRef& GetSequence() const { return mSequence; }
    const IBatchItemRef& GetItem() const { return mItem; }

private:
    MediaInfoRecord mRecord;
    BE::ISequenceRef mSequence;
    IBatchItemRef mItem;
};

// ---- the encoder -------------------------------------------------------------------------

using Rect32 = std::array<int32_t, 4>;

class IBatchEncoder : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IBatchEncoder;
    virtual QDR::Result Start() = 0;
    virtual QDR::Result Pause() = 0;
    virtual QDR::Result Stop(bool keepEncoders) = 0;
    virtual QDR::Result StopCurrentItem() = 0;
    virtual int32_t GetState() = 0;
    virtual IBatchItemRef GetCurrentItem() = 0;
    virtual float GetProgress() = 0;
    virtual Zq::ExporterModuleList& GetExporterModules(Zq::ExporterModuleList& modules) = 0;
    virtual void Reserved() = 0;
    virtual void RenderPreviewFrame(const Rect32& rect, double pixelAspectRatio) = 0;
    virtual QDR::InterfaceRef<QDR::QDRUnknown> GetPreviewFrame() = 0;
    virtual Rect32 GetFirstPreviewBounds() = 0;
    virtual Rect32 GetSecondPreviewBounds() = 0;
    virtual void GetWorkArea(qelmediatypes::TickTime& in, qelmediatypes::TickTime& out) = 0;
    virtual QDR::Result GetOutputSummary(zereviz::UTF16String& a, zereviz::UTF16String& b, zereviz::UTF16String& c,
                                         zereviz::UTF16String& video, zereviz::UTF16String& audio,
                                         zereviz::UTF16String& bitrate) = 0;
    virtual bool GetExportAudio() = 0;
    virtual bool GetExportVideo() = 0;
    virtual Zq::SDKErrors::Event GetLastEvent() = 0;
    virtual void AddListener(QDR::Listener* listener) = 0;
    virtual void RemoveListener(QDR::Listener* listener) = 0;
    virtual std::function<void()> GetProgressCallback() = 0;
    virtual QDR::InterfaceRef<IBatchEncoder> GetSelf() = 0;
    virtual void SetBatch(IBatchRef batch) = 0;
    virtual void SetState(int32_t state) = 0;
};
using IBatchEncoderRef = QDR::InterfaceRef<IBatchEncoder>;

class QVTBATCH_EXPORT BatchEncoder : public IBatchEncoder, public QDR::Listener {
public:
    static constexpr int32_t kStopped = 0, kPaused = 1, kRunning = 2, kStopping = 3;

    // A counted reference to the one encoder, built when there is none.
    static IBatchEncoderRef GetInstance();

    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    QDR::Result Start() override;
    QDR::Result Pause() override;
    QDR::Result Stop(bool keepEncoders) override;
    QDR::Result StopCurrentItem() override;
    int32_t GetState() override;
    IBatchItemRef GetCurrentItem() override;
    float GetProgress() override;
    Zq::ExporterModuleList& GetExporterModules(Zq::ExporterModuleList& modules) override;
    void Reserved() override {}
    void RenderPreviewFrame(const Rect32& rect, double pixelAspectRatio) override;
    QDR::InterfaceRef<QDR::QDRUnknown> GetPreviewFrame() override;
    Rect32 GetFirstPreviewBounds() override;
    Rect32 GetSecondPreviewBounds() override;
    void GetWorkArea(qelmediatypes::TickTime& in, qelmediatypes::TickTime& out) override;
    QDR::Result GetOutputSummary(zereviz::UTF16String& a, zereviz::UTF16String& b, zereviz::UTF16String& c,
                                 zereviz::UTF16String& video, zereviz::UTF16String& audio,
                                 zereviz::UTF16String& bitrate) override;
    bool GetExportAudio() override;
    bool GetExportVideo() override;
    Zq::SDKErrors::Event GetLastEvent() override;
    void AddListener(QDR::Listener* listener) override;
    void RemoveListener(QDR::Listener* listener) override;
    std::function<void()> GetProgressCallback() override;
    IBatchEncoderRef GetSelf() override;
    void SetBatch(IBatchRef batch) override;
    void SetState(int32_t state) override;

    void HandleMessage(const QDR::Message& message) override;

    const QDR::StationID& GetStation() const { return mStation; }
    // The next-item callback's work.
    void ProgressCallback();
    // The next-item rule.
    IBatchItemRef FindNextItem();
    // True while a paused export is parked for its item.
    bool HasPausedEncoder();
    // True while an engine encoder is held for the current item.
    bool HasEncoder();

    BatchEncoder();
    ~BatchEncoder() override;

private:
    QDR::Result EncodeNextItem();
    void StartFromWaiting(const IBatchItemRef& item);
    void OnMediaInfoCreated(const MediaInfoRecord& record, const BE::ISequenceRef& sequence, const IBatchItemRef& item);
    QDR::Result EncodeItem(const MediaInfoRecord& record, const BE::ISequenceRef& sequence);
    void OnEncodeComplete();
    void OnUpdateOperationProgress(float progress);
    void OnUpdateOperationDescription(const zereviz::UTF16String& text);
    void OnOperationProgress(const zereviz::UTF16String& text, float progress, bool flag);
    void OnPreparationProgress(const char* key, const zereviz::UTF16String& file, float progress);
    void OnHotlinkRunProgress(const std::string& key, const std::vector<zereviz::UTF16String>& args,
                              const zereviz::UTF16String& path, const zereviz::utility::Guid& id, float progress);
    void PostOperationProgress(const zereviz::UTF16String& text, const std::vector<zereviz::UTF16String>& args,
                               float progress);
    void OnEventBufferChanged();
    void OnInsertBatchItemGr(uint64_t position);
    // Listens to a group not heard of yet and lets its priority item
    // interrupt; false when the group was heard of already.
    bool HearGroup(const IBatchItemGroupRef& group);
    // Takes an item of a heard group as arrived and lets it interrupt; false
    // when it was heard of already.
    bool HearItem(const IBatchItemGroupRef& group, const IBatchItemRef& item);
    void OnInsertBatchItem(uint64_t groupIndex, uint64_t itemIndex);
    void OnRemovingBatchItemGr(const zereviz::utility::Guid& id);
    void InterruptFor(const IBatchItemRef& item);
    void LogEncodeSummary(unsigned long flags);
    void LogItemResult(unsigned long flags, int32_t status);
    void SetItemEvent(const Zq::SDKErrors::Event& event);
    // A failed item during which an allocation failed says that memory ran
    // out, naming its output, whatever code the failure reached us as.
    void SayWhenMemoryRanOut();
    void DropEncoder(TranscodeCore::IEncoderRef& encoder);
    void GiveBackExecutor();
    void Post(const QDR::Message& message);
    void NeedBatch();

    QDR::CriticalSection mLock;
    IBatchRef mBatch;
    int32_t mState = kStopped;
    float mProgress = 0.0f;
    zereviz::UTF16String mDescription;
    QDR::StationID mStation;
    IBatchItemRef mCurrentItem;
    QDR::InterfaceRef<TranscodeCore::IEncoderFactory> mEncoderFactory;
    TranscodeCore::IEncoderRef mEncoder;
    TranscodeCore::IEncoderRef mPausedEncoder;
    bool mItemFinished = false;
    bool mBatchSet = false;
    EncodeStopwatch mStopwatch;
    Zq::SDKErrors::Event mLastEvent;
    // The process's failed allocations when the current item was picked.
    uint64_t mFailedAllocationsAtPick = 0;
    // The process's buffered events when the last export ended (or the
    // encoder was made): only later ones can be an export's own.
    uint64_t mEventsTaken = 0;
    QDR::InterfaceRef<QDR::QDRUnknown> mPreviewFrame;
    zereviz::threads::AsyncThreadedExecutorPtr mExecutor;
    PowerHandle mPowerRequest = nullptr;
    // The current item is a priority item picked while the queue was not
    // running: its media step goes on to the export all the same.
    bool mPriorityPickOutsideRun = false;
    // The item whose running export was stopped: what that export began to
    // write goes when its completion arrives.
    IBatchItemRef mStoppedExportItem;
    // The groups whose arrival was handled, which the encoder listens to,
    // until their removal is, with the IDs of their items heard of.
    struct HeardGroup {
        IBatchItemGroupRef group;
        std::unordered_set<zereviz::utility::Guid> items;
    };
    std::unordered_map<zereviz::utility::Guid, HeardGroup> mHeardGroups;
};

// Waits until every media-information job the encoders handed out has
// ended; the library's last Terminate calls it.
QVTBATCH_EXPORT void WaitForMediaJobs();

namespace testing {
// Borrowed executors not given back yet.
QVTBATCH_EXPORT int32_t ExecutorsOnLoan();
// Whether the encoder is built now.
QVTBATCH_EXPORT bool IsBatchEncoderBuilt();
} // namespace testing

} // namespace QVTBatch

// The batch encoder: states, the next-item rule, one item's road from its
// media information through an engine encoder to its status and log lines,
// the progress relays, the power request and the stopwatch.
#include "batch/BatchEncoder.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "BE/Sequence.h"
#include "HotlinkRunMedia/HotlinkRunMedia.h"
#include "IngestHost/MediaUtils.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/File.h"
#include "QDR/OperationMessages.h"
#include "QDR/PathUtils.h"
#include "QDR/StaticSingleton.h"
#include "QDR/StringUtils.h"
#include "QDR/SystemLibrary.h"
#include "appground/AppUtils.h"
#include "appground/LogFile.h"
#include "appground/UniqueName.h"
#include "batch/BatchItem.h"
#include "batch/BatchItemGroup.h"
#include "batch/FileMediaCreator.h"
#include "batch/PartialOutputs.h"
#include "qelcore/Clock.h"
#include "qelcore/Debug.h"
#include "qelcore/Error.h"
#include "qelcore/Localizer.h"
#include "qelcore/String.h"
#include "qelcore/Threads.h"
#include "transcodecore/MediaHelpers.h"
#include "transcodecore/XMPHelpers.h"

namespace QVTBatch {

namespace {

using zereviz::UTF16String;
using zereviz::utility::UTF16to8;
using Instance = QDR::StaticSingleton<BatchEncoder>;
using QVT::foundation::LogFile;

constexpr QDR::Result kResultNoSource = int32_t(0xA01A0067);
constexpr QDR::Result kResultOutputExists = int32_t(0xA014025A);
constexpr QDR::Result kResultDurationNil = int32_t(0xA0140258);
constexpr QDR::Result kResultAborted = int32_t(0xA00F0007);
constexpr QDR::Result kResultEventBuffered = int32_t(0xA0070213);

UTF16String L(std::string_view key) { return zereviz::config::Localize(key); }

// Why an item's source gave no media, naming the file: a source that is
// gone keeps the moved-or-deleted text; any other gets the importer's
// reason (damaged, unsupported, unreadable, ...).
UTF16String SourceFailureText(const MediaInfoRecord& record)
{
    UTF16String gone = L("$$$/QVT/batch/BatchEncoder/ImportFailed=Could not read from the source. Please "
                         "check if it has moved or been deleted.");
    if (record.sourcePath.empty())
        return gone;
    if (!QDR::PathUtils::ExistsOnDisk(record.sourcePath) || record.openResult >= 0)
        return gone + u" (" + record.sourcePath + u")";
    return TranscodeCore::GetImporterErrorStringForResult(record.openResult) + u" (" + record.sourcePath + u")";
}

Zq::SDKErrors::Event ErrorEvent(UTF16String text, UTF16String title = {})
{
    return Zq::SDKErrors::Event{3, std::move(title), std::move(text), false};
}

void WriteLog(const UTF16String& text, bool stamp, unsigned long flags)
{
    LogFile::GetInstance()->WriteToLog(text, stamp, flags);
}

std::atomic<int32_t> sExecutorsOnLoan{0};

// A source's metadata as the encode may use it: a packet that does not read
// (a damaged side-car) holds nothing, so its item is encoded without it
// instead of being left half-started by the first reader that throws.
Kvx::BinaryData UsableXMP(Kvx::BinaryData packet)
{
    if (packet.empty())
        return packet;
    try {
        qelmediatypes::TickTime unused;
        TranscodeCore::GetStartTimeCode(packet, unused); // reads the whole packet
        return packet;
    } catch (const std::exception& error) {
        BatchTrace(std::string("The source's metadata cannot be read and is left out: ") + error.what());
        return {};
    }
}

// The media-information jobs handed out that have not ended, process-wide:
// a job reads its item and the engine, so the library's last Terminate
// waits for them. Never freed, as a job may end while the process exits.
zereviz::threads::JobCount& RunningMediaJobs()
{
    static auto* jobs = new zereviz::threads::JobCount;
    return *jobs;
}

zereviz::threads::AsyncThreadedExecutorPtr Borrow()
{
    auto executor = zereviz::threads::BorrowTemporarySingleThreadedExecutor();
    if (executor)
        ++sExecutorsOnLoan;
    return executor;
}

// ---- the media-information job --------------------------------------------------------------

namespace MediaInfoWorker {
void Process(const QDR::StationID& station, const IBatchItemRef& item)
{
    IBatchItemGroupRef group = item->GetBatchItemGroup();
    // The group left the queue and went before the step began: nothing is
    // made, and the message still tells the encoder that the step ended.
    if (!group) {
        QDR::StationUtils::PostMessageToUIThread(station, MediaInfoCreatedMessage(MediaInfoRecord(), {}, item), false);
        return;
    }
    IMediaCreatorRef creator = group->GetMediaCreator();
    if (!creator)
        throw QDR::NullInterfaceException();
    MediaInfoRecord record;
    BE::ISequenceRef sequence;
    const auto waitWhilePending = [&record] {
        while (record.mediaInfo->IsPending())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    const QDR::Result first = creator->GetMedia(true, record.mediaInfo, record.mediaData, sequence);
    if (first >= 0 && record.mediaInfo)
        waitWhilePending();
    if (auto again = QDR::QueryInterfaceRef<IMediaCreator>(creator.Get_NoThrow())) {
        again->ReleaseMedia();
        record = MediaInfoRecord();
        sequence.Reset();
        const QDR::Result second = again->GetMedia(true, record.mediaInfo, record.mediaData, sequence);
        // Made again, the information may be pending once more: a sequence
        // built from it has a placeholder length, so wait and take the one
        // built from the ready information.
        if (second >= 0 && record.mediaInfo && record.mediaInfo->IsPending()) {
            waitWhilePending();
            record = MediaInfoRecord();
            sequence.Reset();
            again->GetMedia(true, record.mediaInfo, record.mediaData, sequence);
        }
        if (sequence)
            Zq::ConformUtils::NeedsConform(sequence, true, QDR::ImmutableString(), {}, {});
    }
    if (!sequence || !record.mediaInfo) {
        BatchTrace("MediaInfoWorker::Process -- media info creation failed. Error code: " +
                   UTF16to8(zereviz::utility::NumberToHexString(uint32_t(first))));
        void* impl = nullptr;
        if (creator->QueryInterface(kIID_FileMediaCreatorImpl, &impl) == QDR::kSuccess && impl) {
            auto* file = static_cast<FileMediaCreator*>(static_cast<IMediaCreator*>(impl));
            record.openResult = file->GetOpenResult();
            record.sourcePath = file->GetSourceFilePath();
            file->Release();
        }
    }
    QDR::StationUtils::PostMessageToUIThread(station, MediaInfoCreatedMessage(record, sequence, item), false);
}
} // namespace MediaInfoWorker

BatchItem* ItemImpl(const IBatchItemRef& item)
{
    void* impl = nullptr;
    if (!item || item->QueryInterface(kIID_BatchItemImpl, &impl) != QDR::kSuccess || !impl)
        zereviz::config::ContractViolation(true, "batchItem", "BatchEncoder", __LINE__);
    auto* object = static_cast<BatchItem*>(impl);
    object->Release();
    return object;
}

// Whether two references name one object (a removed group read back, or
// an output remade, is another object of the same ID).
template <class Ref>
bool SameObject(const Ref& a, const Ref& b)
{
    if (!a || !b)
        return false;
    auto ua = QDR::QueryInterfaceRef<QDR::QDRUnknown>(a.Get_NoThrow());
    auto ub = QDR::QueryInterfaceRef<QDR::QDRUnknown>(b.Get_NoThrow());
    return ua.Get_NoThrow() == ub.Get_NoThrow();
}

// Whether the item's own group stands in the queue and still holds it: a
// removed group read back (an undo) is another group of the same ID.
bool InQueue(const IBatchRef& queue, const IBatchItemRef& item)
{
    IBatchItemGroupRef group = item->GetBatchItemGroup();
    if (!group)
        return false;
    IBatchItemGroupRef listed = queue->GetBatchItemGr(group->GetBatchItemGrId());
    return SameObject(listed, group) && SameObject(listed->GetBatchItem(item->GetBatchItemId()), item);
}

// Removes what an aborted export of `item` had begun to write (none of it
// existed when the export started) and forgets the list.
void RemoveStoppedOutputs(const IBatchItemRef& item)
{
    for (const auto& file : item->GetOutputFiles())
        if (QDR::PathUtils::ExistsOnDisk(file))
            QDR::File::Delete(file);
    item->SetOutputFiles({});
}

// The item's partial folder, when its export writes into one.
UTF16String UsedPartialFolder(const IBatchItemRef& item)
{
    const UTF16String folder = PartialOutputs::FolderFor(item->GetOutputFileName(), item->GetBatchItemId());
    return QDR::PathUtils::ExistsOnDisk(folder) ? folder : UTF16String();
}

// Post-encode commands act on the outputs where they are to stay (they may
// copy, upload or move them), so an export that runs any is written in place.
bool RunsPostEncodeCommands(const TranscodeCore::IEncoderRef& encoder)
{
    const auto container = encoder->GetPostProcParams();
    if (!container)
        return false;
    const auto& params = container->GetParams();
    if (params.empty() || !params.front())
        return false;
    const auto children = params.front()->GetChildParams();
    if (!children)
        return false;
    for (const auto& param : children->GetParams())
        if (param && param->GetType() == Kvx::IExporterParam::Type_group && !param->IsDisabled())
            return true;
    return false;
}

// A text about the export names the output's place, not the partial folder.
UTF16String WithoutPartialFolder(UTF16String text, const UTF16String& folder)
{
    if (folder.empty())
        return text;
    const UTF16String parent = QDR::PathUtils::GetFullDirectoryPart(folder);
    for (size_t at = text.find(folder + u"/"); at != UTF16String::npos;
         at = text.find(folder + u"/", at + parent.size()))
        text.replace(at, folder.size() + 1, parent);
    return text;
}

} // namespace

// ---- power request ---------------------------------------------------------------------------

bool SetEncodePowerRequest(bool on, PowerHandle& handle)
{
    namespace SL = QDR::SystemLibrary;
    try {
        if (!SL::IsPresent(kPowerLibrary))
            return true;
        const auto clearRequest =
            reinterpret_cast<PowerRequestFunction>(SL::FindFunction(kPowerLibrary, "PowerClearRequest"));
        const auto closeHandle = reinterpret_cast<CloseHandleFunction>(SL::FindFunction(kPowerLibrary, "CloseHandle"));
        const auto clear = [&] {
            clearRequest(handle, kPowerRequestSystemRequired);
            if (closeHandle)
                closeHandle(handle);
            handle = nullptr;
        };
        if (on) {
            const auto createRequest =
                reinterpret_cast<PowerCreateRequestFunction>(SL::FindFunction(kPowerLibrary, "PowerCreateRequest"));
            const auto setRequest =
                reinterpret_cast<PowerRequestFunction>(SL::FindFunction(kPowerLibrary, "PowerSetRequest"));
            if (!createRequest || !setRequest)
                return true;
            // A request still held would keep the machine awake for ever.
            if (handle && clearRequest)
                clear();
            PowerReasonContext reason{0, 1, kEncodePowerReason};
            handle = createRequest(&reason);
            setRequest(handle, kPowerRequestSystemRequired);
        } else if (clearRequest && handle) {
            clear();
        }
        return true;
    } catch (...) {
        return false;
    }
}

void WaitForMediaJobs() { RunningMediaJobs().WaitForNone(); }

namespace testing {
int32_t ExecutorsOnLoan() { return sExecutorsOnLoan.load(); }
bool IsBatchEncoderBuilt() { return Instance::IsBuilt(); }
} // namespace testing

// ---- progress dispatch tester ---------------------------------------------------------------

void ProgressDispatchTester::Reset()
{
    mKey.clear();
    mSubject.clear();
    mID = zereviz::utility::Guid();
    mProgress = 0.0;
}

bool ProgressDispatchTester::CanDispatchProgress(const std::string& key, const UTF16String& subject,
                                                 const zereviz::utility::Guid& id, double progress)
{
    if (!(0.1 >= progress) && key == mKey && subject == mSubject && id == mID && mProgress >= progress)
        return false;
    mKey = key;
    mSubject = subject;
    mID = id;
    mProgress = progress;
    return true;
}

// ---- stopwatch -------------------------------------------------------------------------------

EncodeStopwatch::EncodeStopwatch()
{
    int64_t frequency = 0;
    mCounterUsable = zereviz::clock::QueryPerformanceFrequency(frequency);
}

void EncodeStopwatch::Start()
{
    zereviz::clock::QueryPerformanceCounter(mStartCount);
    mStartTicks = zereviz::clock::GetTickCount();
    mStopped = false;
}

void EncodeStopwatch::Stop()
{
    zereviz::clock::QueryPerformanceCounter(mEndCount);
    mEndTicks = zereviz::clock::GetTickCount();
    mStopped = true;
}

double EncodeStopwatch::ElapsedSeconds()
{
    int64_t endCount = mEndCount;
    uint32_t endTicks = mEndTicks;
    if (!mStopped) {
        zereviz::clock::QueryPerformanceCounter(endCount);
        endTicks = zereviz::clock::GetTickCount();
    }
    if (mFrequency == 0.0) {
        int64_t frequency = 0;
        mCounterUsable = zereviz::clock::QueryPerformanceFrequency(frequency);
        mFrequency = double(frequency);
    }
    const double frequency = mFrequency > 0.0 ? mFrequency : 1.0;
    const double counterSeconds = double(endCount - mStartCount) / frequency;
    // Unsigned difference: right across a wrap of the tick count.
    const double tickSeconds = double(uint32_t(endTicks - mStartTicks)) / 1000.0;
    double seconds = tickSeconds;
    if (mCounterUsable && std::fabs(counterSeconds - tickSeconds) <= 0.5)
        seconds = counterSeconds;
    return seconds < 0.0 ? 0.0 : seconds;
}

// ---- the singleton ---------------------------------------------------------------------------

IBatchEncoderRef BatchEncoder::GetInstance() { return Instance::Get<IBatchEncoder>(); }
uint32_t BatchEncoder::AddRef() { return Instance::AddRef(); }
uint32_t BatchEncoder::Release() { return Instance::Release(); }

QDR::Result BatchEncoder::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return kResultNotSupported;
    if (iid == kIID_IBatchEncoder || iid == QDR::QDRUnknown::kIID) {
        *out = static_cast<IBatchEncoder*>(this);
        AddRef();
        return QDR::kSuccess;
    }
    *out = nullptr;
    return kResultNotSupported;
}

BatchEncoder::BatchEncoder()
    : mStation(QDR::StationRegistry::RegisterUniqueStation()), mEventsTaken(Zq::SDKErrors::GetEventCount())
{
    BatchTrace("BatchEncoder created.");
    QDR::StationUtils::AddListener(QDR::StationID(Zq::kConformedAudioStation), this);
    QDR::StationUtils::AddListener(HotlinkRunMedia::GetProgressStation(), this);
}

BatchEncoder::~BatchEncoder()
{
    QDR::StationUtils::RemoveListener(QDR::StationID(Zq::kConformedAudioStation), this);
    QDR::StationUtils::RemoveListener(HotlinkRunMedia::GetProgressStation(), this);
    QDR::StationUtils::RemoveListener(Zq::SDKErrors::GetSDKEventStationID(), this);
    QDR::StationUtils::RemoveListener(mStation, this);
    if (mEncoder)
        mEncoder->RemoveListener(this);
    if (mBatch)
        mBatch->RemoveListener(this);
    for (const auto& [id, heard] : mHeardGroups)
        heard.group->RemoveListener(this);
    GiveBackExecutor();
    QDR::StationRegistry::DisposeStation(mStation);
    BatchTrace("BatchEncoder destroyed.");
}

// ---- helpers ---------------------------------------------------------------------------------

void BatchEncoder::Post(const QDR::Message& message)
{
    QDR::StationUtils::PostMessageToUIThread(mStation, message, false);
}

void BatchEncoder::NeedBatch()
{
    if (!mBatch)
        throw QDR::NullInterfaceException();
}

void BatchEncoder::DropEncoder(TranscodeCore::IEncoderRef& encoder)
{
    if (encoder)
        encoder->RemoveListener(this);
    encoder.Reset();
}

void BatchEncoder::GiveBackExecutor()
{
    if (mExecutor) {
        zereviz::threads::ReturnTemporarySingleThreadedExecutor(mExecutor);
        --sExecutorsOnLoan;
        mExecutor.reset();
    }
}

void BatchEncoder::SetItemEvent(const Zq::SDKErrors::Event& event)
{
    if (mCurrentItem)
        ItemImpl(mCurrentItem)->SetLastEvent(event);
}

void BatchEncoder::SayWhenMemoryRanOut()
{
    if (!mCurrentItem || zereviz::memory::FailedAllocations() == mFailedAllocationsAtPick)
        return;
    const uint64_t limit = zereviz::memory::AddressSpaceLimit();
    UTF16String text = QDR::ParseString(
        L("$$$/QVT/batch/BatchEncoder/OutOfMemory=Out of memory: %1 could not be encoded, the process could not get "
          "the memory it needed."),
        {mCurrentItem->GetOutputFileName()});
    if (limit != 0)
        text += u" " + QDR::ParseString(L("$$$/QVT/batch/BatchEncoder/AddressSpaceLimit=Its address-space limit "
                                          "(ulimit -v) is %1 kB."),
                                        {zereviz::utility::NumberToString(uint64_t(limit >> 10))});
    // What the failure was reported as follows, for the log.
    const Zq::SDKErrors::Event earlier = mCurrentItem->GetLastEvent();
    const UTF16String before = earlier.description.empty() ? earlier.title : earlier.description;
    if (!before.empty())
        text += u"\n" + before;
    mLastEvent = ErrorEvent(text, L("$$$/QVT/batch/OutOfMemory=Out of Memory"));
    SetItemEvent(mLastEvent);
}

// ---- interface -------------------------------------------------------------------------------

void BatchEncoder::SetBatch(IBatchRef batch)
{
    QDR::CriticalSectionLock lock(mLock);
    if (mBatchSet)
        return;
    mBatch = QDR::QueryInterfaceRef<IBatch>(batch.Get_NoThrow());
    if (!mBatch)
        throw QDR::NullInterfaceException();
    mBatchSet = true;
    mBatch->AddListener(this);
    mState = kStopped;
    QDR::StationUtils::AddListener(Zq::SDKErrors::GetSDKEventStationID(), this);
    QDR::StationUtils::AddListener(mStation, this);
}

void BatchEncoder::SetState(int32_t state)
{
    QDR::CriticalSectionLock lock(mLock);
    mState = state;
}

QDR::Result BatchEncoder::Start()
{
    QDR::CriticalSectionLock lock(mLock);
    NeedBatch();
    // A priority item that is being prepared or encoded is left alone; one
    // that was paused, stopped or has ended would otherwise keep the queue
    // from ever starting again.
    if (mCurrentItem && mCurrentItem->GetPriority() == 1) {
        const int32_t status = mCurrentItem->GetStatus();
        if (status == kStatusWaiting || status == kStatusEncoding)
            return 0;
    }
    QDR::Result result = 0;
    if (mState == kStopped || mState == kPaused) {
        mState = kRunning;
        Post(BatchEncoderStatusMessage(kRunning));
        // An ended item not yet taken by the next-item callback: the
        // callback makes the next pick, so one item is never started twice.
        if (!mItemFinished)
            result = EncodeNextItem();
    } else if (mState == kRunning) {
        return 0;
    }
    SetEncodePowerRequest(true, mPowerRequest);
    return result;
}

QDR::Result BatchEncoder::Pause()
{
    QDR::CriticalSectionLock lock(mLock);
    QDR::Result result = 0;
    if (mState == kRunning) {
        mState = kPaused;
        // An item that already ended keeps its status: nothing runs to pause.
        if (mCurrentItem && !mItemFinished) {
            if (!mEncoder) {
                mCurrentItem->SetStatus(kStatusWaiting);
            } else {
                result = mEncoder->TogglePause();
                // A parked export (interrupted by this priority item) keeps
                // its place: dropped unaborted, it would wait for ever. The
                // paused current export stays in mEncoder for its resumption.
                if (!mPausedEncoder)
                    mPausedEncoder = mEncoder;
                mCurrentItem->SetStatus(kStatusPaused);
            }
        }
        Post(BatchEncoderStatusMessage(kPaused));
    }
    SetEncodePowerRequest(false, mPowerRequest);
    return result;
}

QDR::Result BatchEncoder::Stop(bool keepEncoders)
{
    QDR::CriticalSectionLock lock(mLock);
    QDR::Result result = 0;
    if (mState != kStopped) {
        if (mItemFinished) {
            SetState(kStopped);
            Post(BatchEncoderStatusMessage(kStopped));
        } else {
            mState = kStopping;
            result = mCurrentItem ? StopCurrentItem() : 0;
        }
        if (result >= 0 && !keepEncoders) {
            mState = kStopped;
            // A parked export released without an abort would stay blocked
            // with its thread and half-written file: abort it first and let
            // its item remember what it was writing.
            if (mPausedEncoder && mPausedEncoder.Get_NoThrow() != mEncoder.Get_NoThrow()) {
                mPausedEncoder->RemoveListener(this);
                mPausedEncoder->Abort();
            }
            // The dropped engine encoder can no longer report the end of its
            // aborted export, so the item ends now; otherwise its executor
            // stays on loan, and a stopped priority item stays current and
            // keeps every later Start from picking.
            const bool endsHere = mEncoder && !mItemFinished;
            DropEncoder(mEncoder);
            mPausedEncoder.Reset();
            if (endsHere)
                OnEncodeComplete();
        }
    }
    SetEncodePowerRequest(false, mPowerRequest);
    return result;
}

QDR::Result BatchEncoder::StopCurrentItem()
{
    QDR::CriticalSectionLock lock(mLock);
    if (!mCurrentItem)
        throw QDR::NullInterfaceException();
    const int32_t status = mCurrentItem->GetStatus();
    if (status == kStatusDone || status == kStatusStopped)
        return 0;
    QDR::Result result = 0;
    const bool hadEncoder = bool(mEncoder);
    if (hadEncoder) {
        result = mEncoder->Abort();
        mStoppedExportItem = mCurrentItem;
    }
    if (mCurrentItem->GetPriority() == 0) {
        LogEncodeSummary(LogFile::kErrorLog);
        mStopwatch.Stop();
        LogItemResult(LogFile::kEncodingLog | LogFile::kErrorLog, kStatusStopped);
    }
    mCurrentItem->SetStatus(kStatusStopped);
    if (!hadEncoder)
        OnEncodeComplete();
    return result;
}

int32_t BatchEncoder::GetState()
{
    QDR::CriticalSectionLock lock(mLock);
    return mState;
}

IBatchItemRef BatchEncoder::GetCurrentItem()
{
    QDR::CriticalSectionLock lock(mLock);
    return mCurrentItem;
}

float BatchEncoder::GetProgress()
{
    QDR::CriticalSectionLock lock(mLock);
    return mProgress;
}

Zq::ExporterModuleList& BatchEncoder::GetExporterModules(Zq::ExporterModuleList& modules)
{
    QDR::CriticalSectionLock lock(mLock);
    auto factory = QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
    if (!factory)
        throw QDR::NullInterfaceException();
    modules = factory->GetExporterModules();
    return modules;
}

void BatchEncoder::RenderPreviewFrame(const Rect32& rect, double pixelAspectRatio)
{
    QDR::CriticalSectionLock lock(mLock);
    if (!mEncoder)
        return;
    if (auto preview = mEncoder->GetOutputPreview()) {
        BE::FrameRect r;
        r.left = rect[0];
        r.top = rect[1];
        r.right = rect[2];
        r.bottom = rect[3];
        const auto par = qelmediatypes::PixelAspectRatio(uint32_t(std::lround(pixelAspectRatio * 10000.0)), 10000);
        mPreviewFrame = QDR::InterfaceRef<QDR::QDRUnknown>(preview->GetPreviewFrame(r, par).Get_NoThrow());
    }
}

QDR::InterfaceRef<QDR::QDRUnknown> BatchEncoder::GetPreviewFrame()
{
    QDR::CriticalSectionLock lock(mLock);
    return mPreviewFrame;
}

Rect32 BatchEncoder::GetFirstPreviewBounds()
{
    QDR::CriticalSectionLock lock(mLock);
    Rect32 r{0, 0, 0, 0};
    if (mEncoder)
        if (auto preview = mEncoder->GetSourcePreview()) {
            const BE::FrameRect f = preview->GetFrameRect();
            r = {f.left, f.top, f.right, f.bottom};
        }
    return r;
}

Rect32 BatchEncoder::GetSecondPreviewBounds()
{
    QDR::CriticalSectionLock lock(mLock);
    Rect32 r{0, 0, 0, 0};
    if (mEncoder)
        if (auto preview = mEncoder->GetOutputPreview()) {
            const BE::FrameRect f = preview->GetFrameRect();
            r = {f.left, f.top, f.right, f.bottom};
        }
    return r;
}

void BatchEncoder::GetWorkArea(qelmediatypes::TickTime& in, qelmediatypes::TickTime& out)
{
    QDR::CriticalSectionLock lock(mLock);
    if (mEncoder)
        mEncoder->GetWorkArea(in, out);
}

QDR::Result BatchEncoder::GetOutputSummary(UTF16String& a, UTF16String& b, UTF16String& c, UTF16String& video,
                                           UTF16String& audio, UTF16String& bitrate)
{
    QDR::CriticalSectionLock lock(mLock);
    if (mEncoder)
        mEncoder->GetOutputSummary(a, b, c, video, audio, bitrate);
    return 0;
}

bool BatchEncoder::GetExportAudio()
{
    TranscodeCore::IEncoderRef encoder = mEncoder;
    return encoder ? encoder->GetExportAudio() : false;
}

bool BatchEncoder::GetExportVideo()
{
    TranscodeCore::IEncoderRef encoder = mEncoder;
    return encoder ? encoder->GetExportVideo() : false;
}

Zq::SDKErrors::Event BatchEncoder::GetLastEvent()
{
    QDR::CriticalSectionLock lock(mLock);
    return mLastEvent;
}

void BatchEncoder::AddListener(QDR::Listener* listener)
{
    QDR::CriticalSectionLock lock(mLock);
    QDR::StationUtils::AddListener(mStation, listener);
}

void BatchEncoder::RemoveListener(QDR::Listener* listener)
{
    QDR::CriticalSectionLock lock(mLock);
    QDR::StationUtils::RemoveListener(mStation, listener);
}

std::function<void()> BatchEncoder::GetProgressCallback()
{
    return [this] { ProgressCallback(); };
}

IBatchEncoderRef BatchEncoder::GetSelf() { return IBatchEncoderRef(static_cast<IBatchEncoder*>(this)); }

bool BatchEncoder::HasPausedEncoder()
{
    QDR::CriticalSectionLock lock(mLock);
    return bool(mPausedEncoder);
}

bool BatchEncoder::HasEncoder()
{
    QDR::CriticalSectionLock lock(mLock);
    return bool(mEncoder);
}

// ---- next item -------------------------------------------------------------------------------

IBatchItemRef BatchEncoder::FindNextItem()
{
    QDR::CriticalSectionLock lock(mLock);
    NeedBatch();
    IBatchItemRef candidate;
    const uint64_t groups = mBatch->GetBatchItemGrCount();
    for (uint64_t g = 0; g < groups; ++g) {
        IBatchItemGroupRef group = mBatch->GetBatchItemGr(g);
        if (!group)
            zereviz::config::ContractViolation(true, "batchGr", "BatchEncoder", __LINE__);
        const uint32_t items = group->GetBatchItemCount();
        for (uint32_t i = 0; i < items; ++i) {
            IBatchItemRef item = group->GetBatchItem(i);
            if (!item)
                zereviz::config::ContractViolation(true, "batchItem", "BatchEncoder", __LINE__);
            const int32_t status = item->GetStatus();
            if (status != kStatusWaiting && status != kStatusPaused)
                continue;
            const int32_t priority = item->GetPriority();
            if (priority == 1)
                return item;
            if (priority == 0 && (status == kStatusPaused || !candidate))
                candidate = item;
        }
    }
    return candidate;
}

QDR::Result BatchEncoder::EncodeNextItem()
{
    const IBatchItemRef previous = mCurrentItem;
    mCurrentItem = FindNextItem();
    if (!SameObject(previous, mCurrentItem))
        mFailedAllocationsAtPick = zereviz::memory::FailedAllocations();
    if (!mCurrentItem) {
        mState = kStopped;
        Post(BatchEncoderStatusMessage(kStopped));
        return 0;
    }
    if (mCurrentItem->GetPriority() != 1 && mState != kRunning)
        return 0;
    if (mCurrentItem->GetStatus() == kStatusPaused) {
        // The current item paused by Pause: its own export resumes.
        if (mEncoder && SameObject(previous, mCurrentItem) && mEncoder->IsPaused()) {
            if (mPausedEncoder.Get_NoThrow() == mEncoder.Get_NoThrow())
                mPausedEncoder.Reset();
            mEncoder->TogglePause();
            mCurrentItem->SetStatus(kStatusEncoding);
            Post(PausedItemStartedMessage(mCurrentItem));
            return 0;
        }
        if (mPausedEncoder) {
            mEncoder = mPausedEncoder;
            mPausedEncoder.Reset();
            mEncoder->TogglePause();
            mCurrentItem->SetStatus(kStatusEncoding);
            Post(PausedItemStartedMessage(mCurrentItem));
            return 0;
        }
        // Its export was aborted when the encoders were dropped: its partial
        // output goes and it starts again.
        RemoveStoppedOutputs(mCurrentItem);
        mCurrentItem->SetStatus(kStatusWaiting);
    }
    StartFromWaiting(mCurrentItem);
    return 0;
}

void BatchEncoder::StartFromWaiting(const IBatchItemRef& item)
{
    mPriorityPickOutsideRun = item->GetPriority() == 1 && mState != kRunning;
    item->SetPreparing(true);
    Post(NewItemEncodingMessage(item));
    // An executor of an earlier pick that never completed goes back first.
    GiveBackExecutor();
    mExecutor = Borrow();
    if (!mExecutor)
        throw QDR::NullInterfaceException();
    QDR::StationID station = mStation;
    // Counted for as long as the call that holds it lives, run or dropped unrun.
    auto hold = std::make_shared<zereviz::threads::JobCount::Hold>(RunningMediaJobs());
    mExecutor->CallAsync([station, item, hold] { MediaInfoWorker::Process(station, item); });
}

void BatchEncoder::ProgressCallback()
{
    QDR::CriticalSectionLock lock(mLock);
    if (mItemFinished) {
        if (mEncoder.Get_NoThrow() == mPausedEncoder.Get_NoThrow())
            mPausedEncoder.Reset();
        DropEncoder(mEncoder);
        Post(EncodeCompleteMessage());
        mItemFinished = false;
        EncodeNextItem();
    } else if (mState == kStopped && mEncoder) {
        DropEncoder(mEncoder);
    }
}

// ---- priority items --------------------------------------------------------------------------

void BatchEncoder::InterruptFor(const IBatchItemRef& item)
{
    if (!item || item->GetPriority() == 0)
        return;
    if (mCurrentItem && mCurrentItem->GetPriority() == 1)
        return;
    if (mEncoder && !mEncoder->IsPaused()) {
        mEncoder->TogglePause();
        if (mCurrentItem)
            mCurrentItem->SetStatus(kStatusPaused);
    }
    // The interrupted export moves out of mEncoder, so the priority item's
    // media step finds the way free.
    if (mEncoder) {
        mPausedEncoder = mEncoder;
        mEncoder.Reset();
    }
    EncodeNextItem();
}

bool BatchEncoder::HearGroup(const IBatchItemGroupRef& group)
{
    auto [heard, added] = mHeardGroups.try_emplace(group->GetBatchItemGrId(), HeardGroup{group, {}});
    if (!added)
        return false;
    group->AddListener(this);
    IBatchItemRef found;
    const uint32_t count = group->GetBatchItemCount();
    for (uint32_t i = 0; i < count; ++i)
        if (auto item = group->GetBatchItem(i)) {
            heard->second.items.insert(item->GetBatchItemId());
            if (!found && item->GetPriority() == 1)
                found = item;
        }
    if (!found && count > 0)
        found = group->GetBatchItem(count - 1);
    InterruptFor(found);
    return true;
}

void BatchEncoder::OnInsertBatchItemGr(uint64_t position)
{
    QDR::CriticalSectionLock lock(mLock);
    NeedBatch();
    // The message names the position the group had when it was posted. A
    // group inserted before it or removed since moves it: the group found
    // there is then one heard of already, or none, and every group of the
    // queue not heard of yet is taken as the one that arrived.
    const uint64_t count = mBatch->GetBatchItemGrCount();
    if (position < count)
        if (IBatchItemGroupRef group = mBatch->GetBatchItemGr(position); group && HearGroup(group))
            return;
    for (uint64_t p = 0; p < count; ++p)
        if (IBatchItemGroupRef group = mBatch->GetBatchItemGr(p))
            HearGroup(group);
}

bool BatchEncoder::HearItem(const IBatchItemGroupRef& group, const IBatchItemRef& item)
{
    if (!group || !item)
        return false;
    auto heard = mHeardGroups.find(group->GetBatchItemGrId());
    if (heard == mHeardGroups.end() || !heard->second.items.insert(item->GetBatchItemId()).second)
        return false;
    InterruptFor(item);
    return true;
}

void BatchEncoder::OnInsertBatchItem(uint64_t groupIndex, uint64_t itemIndex)
{
    QDR::CriticalSectionLock lock(mLock);
    NeedBatch();
    // As with a group, the positions are the ones of the post: a group or an
    // item inserted before it or removed since moves the new item. An item
    // found there that was heard of already, or none, means every item of a
    // heard group in the queue not heard of yet is taken as one that arrived.
    if (IBatchItemGroupRef group = mBatch->GetBatchItemGr(groupIndex))
        if (itemIndex < group->GetBatchItemCount() && HearItem(group, group->GetBatchItem(uint32_t(itemIndex))))
            return;
    const uint64_t count = mBatch->GetBatchItemGrCount();
    for (uint64_t p = 0; p < count; ++p) {
        IBatchItemGroupRef group = mBatch->GetBatchItemGr(p);
        if (!group || !mHeardGroups.contains(group->GetBatchItemGrId()))
            continue;
        const uint32_t items = group->GetBatchItemCount();
        for (uint32_t i = 0; i < items; ++i)
            HearItem(group, group->GetBatchItem(i));
    }
}

void BatchEncoder::OnRemovingBatchItemGr(const zereviz::utility::Guid& id)
{
    QDR::CriticalSectionLock lock(mLock);
    NeedBatch();
    // By its ID: the group has left the queue by now, and the one at its
    // old position is another, still heard.
    if (auto heard = mHeardGroups.find(id); heard != mHeardGroups.end()) {
        heard->second.group->RemoveListener(this);
        mHeardGroups.erase(heard);
    }
}

// ---- one item --------------------------------------------------------------------------------

void BatchEncoder::OnMediaInfoCreated(const MediaInfoRecord& record, const BE::ISequenceRef& sequence,
                                      const IBatchItemRef& item)
{
    QDR::CriticalSectionLock lock(mLock);
    if (!SameObject(item, mCurrentItem))
        return;
    // A priority item is picked even when the queue does not run; were its
    // media step ignored then, it would stay current and Start, which leaves
    // a current priority item alone, would never start anything again.
    const bool pickedToRunNow =
        mPriorityPickOutsideRun && mCurrentItem->GetPriority() == 1 && mCurrentItem->GetStatus() == kStatusWaiting;
    if ((mState != kRunning && !pickedToRunNow) || mEncoder)
        return;
    mPriorityPickOutsideRun = false;
    // Removed from the queue while its media was made: the removed output's
    // work ends here, quietly, and the next-item call goes on with the queue.
    if (mBatch && !InQueue(mBatch, mCurrentItem)) {
        mCurrentItem->SetPreparing(false);
        mItemFinished = true;
        GiveBackExecutor();
        return;
    }
    mCurrentItem->SetStatus(kStatusEncoding);
    mCurrentItem->SetPreparing(false);
    const QDR::Result result = EncodeItem(record, sequence);
    if (result < 0) {
        DropEncoder(mEncoder);
        PartialOutputs::Remove(UsedPartialFolder(mCurrentItem));
        SayWhenMemoryRanOut();
        mCurrentItem->SetStatus(kStatusFailed);
        LogEncodeSummary(LogFile::kErrorLog);
        LogItemResult(LogFile::kErrorLog, kStatusFailed);
        mItemFinished = true;
        GiveBackExecutor();
    }
}

QDR::Result BatchEncoder::EncodeItem(const MediaInfoRecord& record, const BE::ISequenceRef& sequence)
{
    const IBatchItemRef item = mCurrentItem;
    if (!sequence) {
        SetItemEvent(ErrorEvent(SourceFailureText(record)));
        return kResultNoSource;
    }
    mEncoderFactory =
        QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
    const Zq::IExporterModuleRef module = item->GetExporterModule();
    try {
        if (!mEncoderFactory)
            throw QDR::NullInterfaceException();
        uint32_t flags = 0;
        mEncoder = mEncoderFactory->CreateEncoder(sequence, {}, module, item->GetOutputFileName(), flags);
    } catch (const QDR::NullInterfaceException&) {
        // The engine raises where it made no encoder.
        mEncoder.Reset();
    }
    if (!mEncoder) {
        SetItemEvent(ErrorEvent(L("$$$/QVT/batch/BatchEncoder/ExportFailed=Could not load components for the "
                                  "selected format. Try reinstalling the application to fix the problem.")));
        return kResultNoSource;
    }
    IBatchItemGroupRef group = item->GetBatchItemGroup();
    if (!group)
        throw QDR::NullInterfaceException();
    // With Interpret Footage settings too: the filters scale the media's own
    // clip to the frame, the settings applied to it.
    mEncoder->SetSourceMedia(
        TranscodeCore::SourceMedia{record.mediaInfo, record.mediaData, group->GetFootageOverrideSettings()});
    mEncoder->AddListener(this);

    if (TranscodeCore::IPresetRef preset = item->GetPreset()) {
        QDR::Result applied = 0;
        if (auto* engine = dynamic_cast<TranscodeCore::Encoder*>(mEncoder.Get_NoThrow()))
            applied = engine->ApplyPresetChecked(preset);
        else
            mEncoder->ApplyPreset(preset);
        if (applied < 0) {
            SetItemEvent(ErrorEvent(L("$$$/QVT/batch/BatchEncoder/LoadPresetFailed=Could not load the selected "
                                      "preset. Please ensure that it is a valid preset for the selected format.")));
            return applied;
        }
    }

    BatchItemInfo info;
    item->GetBatchItemInfo(info);
    qelmediatypes::TickTime start = qelmediatypes::kTime_Invalid, end = qelmediatypes::kTime_Invalid;
    switch (info.mWorkAreaType) {
    case 0:
        start = qelmediatypes::kTime_Zero;
        end = sequence->GetEndTime();
        break;
    case 1:
        start = info.mInPoint;
        end = info.mOutPoint;
        break;
    case 2:
        start = info.mWorkAreaStart;
        end = info.mWorkAreaEnd;
        break;
    case 3:
        start = info.mCustomStart;
        end = info.mCustomEnd;
        break;
    default: break;
    }
    if (module && module->SingleFrame() && !mEncoder->IsStillSequence())
        start = info.mCurrentTimePosition;

    if (uint32_t(TranscodeCore::GetXMPFlags(module)) & 0x2)
        mEncoder->SetXMPExportOptions(uint32_t(TranscodeCore::GetDefaultXMPExportOptions()));
    else
        mEncoder->SetXMPExportOptions(uint32_t(item->GetXMPExportOptions()));

    // Output files.
    std::vector<UTF16String> outputs;
    mEncoder->GetOutputFiles(outputs);
    // An exporter that lists nothing still writes the output itself.
    if (outputs.empty())
        outputs.push_back(item->GetOutputFileName());
    std::vector<UTF16String> candidates =
        TranscodeCore::GetOutputFilesFromBaseNameAndExtensions(item->GetOutputFileName(), outputs);
    IMediaCreatorRef creator = group->GetMediaCreator();
    const UTF16String source = QDR::PathUtils::ToNormalizedPath(group->GetSourceName());
    std::vector<UTF16String> present;
    if (TranscodeCore::AnyFilePresentOnDisk(candidates, present)) {
        if (item->GetOverwriteExisting()) {
            for (const auto& file : candidates)
                if (QDR::PathUtils::ToNormalizedPath(file) != source) // never the source itself
                    QDR::File::Delete(file);
        } else if (ReadBoolPreference("IncrementOutputFilePath", false)) {
            std::vector<UTF16String> extensions;
            for (const auto& file : candidates)
                if (auto ext = QDR::PathUtils::GetExtensionPart(file); !ext.empty())
                    extensions.push_back(ext);
            UTF16String drive, folder, name, extension;
            QDR::PathUtils::SplitPath(item->GetOutputFileName(), drive, folder, name, extension);
            const UTF16String renamed =
                QVT::foundation::AppUtils::PathUtils::UniqueName::GenerateAutomaticFileNameFromBaseName(
                    item->GetOutputBaseName(), extension, extensions,
                    QDR::PathUtils::MakeFullPath(drive, folder, {}, {}));
            item->SetOutputFileName(renamed, false);
            candidates = TranscodeCore::GetOutputFilesFromBaseNameAndExtensions(item->GetOutputFileName(), outputs);
        }
    }

    // Metadata.
    Kvx::BinaryData xmp;
    item->GetXMP(xmp);
    xmp = UsableXMP(std::move(xmp));
    if (creator && creator->GetCreatorType() != 0) {
        if (xmp.empty()) {
            xmp = UsableXMP(creator->GetSourceXMP());
            item->SetXMP(xmp, false);
        }
        qelmediatypes::TickTime code;
        if (info.mStartTimeCode == qelmediatypes::kTime_Invalid && TranscodeCore::GetStartTimeCode(xmp, code)) {
            if (info.mWorkAreaType == 2)
                code = code - info.mWorkAreaStart;
            else if (info.mWorkAreaType == 3)
                code = code - info.mCustomStart;
            info.mStartTimeCode = code;
            item->SetBatchItemInfo(info);
        }
    } else if (creator) {
        group->SetXMPData(UsableXMP(creator->GetSourceXMP()));
        // The start timecode of the file's importer (a camera card's clip)
        // before the group's packet, which reads 0 when it has none.
        auto* file = dynamic_cast<FileMediaCreator*>(creator.Get_NoThrow());
        const qelmediatypes::TickTime own = file ? file->GetSourceStartTime() : qelmediatypes::kTime_Invalid;
        if (info.mStartTimeCode == qelmediatypes::kTime_Invalid && own != qelmediatypes::kTime_Invalid) {
            info.mStartTimeCode = own;
            item->SetBatchItemInfo(info);
        }
        if (info.mStartTimeCode == qelmediatypes::kTime_Invalid) {
            Kvx::BinaryData groupXMP;
            group->GetXMPData(groupXMP);
            qelmediatypes::TickTime code;
            if (TranscodeCore::GetStartTimeCode(groupXMP, code)) {
                info.mStartTimeCode = code;
                item->SetBatchItemInfo(info);
            }
        }
    }
    // Without the source's XMP the output's metadata starts empty, unless
    // the item's own XMP was edited away from the source's.
    if (!item->GetIncludeSourceXMP() && creator && xmp == UsableXMP(creator->GetSourceXMP()))
        xmp = Kvx::BinaryData();
    mEncoder->SetXMP(xmp);

    // Options, in their order.
    mEncoder->SetMarkersFlag(group->GetClientApp() != 2);
    // A source without a time code starts at 00:00:00:00.
    mEncoder->SetTimecodeBase(info.mStartTimeCode == qelmediatypes::kTime_Invalid ? qelmediatypes::kTime_Zero
                                                                                  : info.mStartTimeCode);
    mEncoder->SetTopLevelTemplateFilePath(item->GetTopLevelTemplateFilePath());
    mEncoder->SetPantryTemplateFilePath(item->GetPantryTemplateFilePath());
    mEncoder->SetRenderAsPreview(item->GetRenderAsPreview());
    mEncoder->SetUsePreviews(info.mUsePreviewFiles);
    mEncoder->SetMaxRenderQuality(info.mUseMaximumRenderQuality);
    mEncoder->SetFrameBlending(info.mFrameBlending);
    if (creator)
        creator->SetEncodeMedia(TranscodeCore::SourceMedia{record.mediaInfo, record.mediaData, {}},
                                info.mUsePreviewFiles);
    mEncoder->SetOutputName(item->GetExporterText());

    present.clear();
    if (TranscodeCore::AnyFilePresentOnDisk(candidates, present)) {
        UTF16String joined;
        for (const auto& file : present)
            joined += (joined.empty() ? u"" : u", ") + file;
        const UTF16String text = QDR::ParseString(
            present.size() == 1 && QDR::PathUtils::IsDirectory(present.front())
                ? L("$$$/QVT/batch/BatchEncoder/OutputIsFolder=Encode failed because the output %1 is a folder.")
            : present.size() == 1
                ? L("$$$/QVT/batch/BatchEncoder/FileAlreadyExists=Encode failed because the file %1 already exists.")
                : L("$$$/QVT/batch/BatchEncoder/FilesAlreadyExist=Encode failed because the files %1 already exist."),
            {joined});
        SetItemEvent(ErrorEvent(text));
        LogFile::GetInstance()->AddNewLineSeperator(LogFile::kErrorLog);
        WriteLog(text, false, LogFile::kErrorLog);
        return kResultOutputExists;
    }

    Post(NewItemEncodeStartedMessage(item));
    mEncoder->SetCompletionExecutor(mExecutor);
    // The export writes into the item's partial folder under the output's
    // own name; its files move into place when the item is Done. Where the
    // folder cannot be made, or post-encode commands are to run on the
    // outputs, the export writes in place.
    UTF16String target = item->GetOutputFileName();
    const UTF16String partial = PartialOutputs::FolderFor(target, item->GetBatchItemId());
    if (!RunsPostEncodeCommands(mEncoder) && PartialOutputs::Make(partial))
        target = partial + u"/" + QDR::PathUtils::GetFullFilePart(target);
    const QDR::Result result = mEncoder->Encode(target, start, end);
    if (result < 0)
        PartialOutputs::Remove(partial);
    if (result >= 0 && item->GetPriority() == 0) {
        mStopwatch.Start();
        LogEncodeSummary(LogFile::kEncodingLog);
        uint32_t width = 0, height = 0, bitrate = 0;
        qelmediatypes::FrameRate rate;
        qelmediatypes::PixelAspectRatio par;
        int32_t fieldType = 0, sampleType = 0, channelType = 0;
        double sampleRate = 0;
        mEncoder->QueryOutputSettings(width, height, rate, par, fieldType, sampleRate, sampleType, channelType,
                                      bitrate);
        const int32_t sourceField = int32_t(sequence->GetFieldType());
        // Only pictures are deinterlaced: a sound-only source or export says
        // nothing (the sequence of a sound alone keeps a default field type).
        bool sourceHasVideo = false;
        if (record.mediaInfo)
            for (uint32_t s = 0; s < record.mediaInfo->GetStreamCount(); ++s)
                sourceHasVideo = sourceHasVideo || record.mediaInfo->GetStreamMediaType(s) == BE::kMediaType_Video;
        if ((sourceField == 1 || sourceField == 2) && fieldType == 0 && mEncoder->GetExportVideo() && sourceHasVideo)
            WriteLog(L("$$$/QVT/batch/BatchEncoder/DeinterlacePerformedMsg= - The source was deinterlaced"), false,
                     LogFile::kEncodingLog);
        // What the importer said of the source goes into the log on one
        // line, naming the file: a file cut short and padded, as well as the
        // details some importers give of every file (a TIFF's compression),
        // so the line says "Note", not "Warning".
        if (auto* file = dynamic_cast<FileMediaCreator*>(creator.Get_NoThrow())) {
            UTF16String note;
            for (const char16_t c : file->GetSourceNote()) {
                if (c == u'\r' || c == u'\n') {
                    if (!note.empty() && !note.ends_with(u"; "))
                        note += u"; ";
                } else {
                    note += c;
                }
            }
            while (note.ends_with(u"; "))
                note.resize(note.size() - 2);
            if (!note.empty())
                WriteLog(QDR::ParseString(L("$$$/QVT/batch/BatchEncoder/SourceNote= - Note: %1: %2"),
                                          {group->GetSourceName(), note}),
                         false, LogFile::kEncodingLog);
        }
    }
    if (result == kResultDurationNil) {
        const UTF16String text =
            L("$$$/QVT/batch/BatchEncoder/EncodeDurationNil=Encode failed because the source duration is nil.");
        SetItemEvent(ErrorEvent(text));
        LogFile::GetInstance()->AddNewLineSeperator(LogFile::kErrorLog);
        WriteLog(text, false, LogFile::kErrorLog);
    }
    // The item remembers what this export writes, so an export aborted while
    // parked can have its files removed before a restart.
    if (result >= 0) {
        std::vector<UTF16String> files;
        mEncoder->GetOutputFiles(files);
        item->SetOutputFiles(files.empty() ? std::vector<UTF16String>{item->GetOutputFileName()} : files);
    }
    return result;
}

void BatchEncoder::OnEncodeComplete()
{
    QDR::CriticalSectionLock lock(mLock);
    QDR::Result result = mEncoder ? mEncoder->GetResult() : kResultAborted;
    if (mCurrentItem) {
        // Events buffered from here on belong to a later export.
        const uint64_t eventsTaken = std::exchange(mEventsTaken, Zq::SDKErrors::GetEventCount());
        if (mCurrentItem->GetStatus() == kStatusStopped) {
            result = kResultAborted;
            // A stopped export leaves a partial output that did not exist
            // when it started (an older one stops the start); it goes, so
            // that the output can be encoded again.
            if (SameObject(mStoppedExportItem, mCurrentItem))
                RemoveStoppedOutputs(mCurrentItem);
            PartialOutputs::Remove(UsedPartialFolder(mCurrentItem));
        }
        const UTF16String partial = UsedPartialFolder(mCurrentItem);
        if (IBatchItemGroupRef group = mCurrentItem->GetBatchItemGroup()) {
            const uint32_t app = group->GetClientApp();
            const UTF16String client = app == 1 ? u"CutwellPro" : app == 2 ? u"StagehandFX" : u"QVT";
            const UTF16String input = group->GetMediaCreatorType() != 0
                                          ? UTF16String(u"HL Item")
                                          : QDR::PathUtils::GetExtensionPart(group->GetSourceName());
            if (mEncoder)
                mEncoder->WriteJobReport(client, input);
        }
        if (result != kResultAborted) {
            if (result < 0) {
                bool stored = false;
                // Only an event buffered since the last export ended is this
                // export's: an older one was another item's failure.
                if (result == kResultEventBuffered && mEventsTaken != eventsTaken) {
                    const auto events = Zq::SDKErrors::GetEventBuffer();
                    if (!events.empty()) {
                        mLastEvent = events.back();
                        mLastEvent.title = WithoutPartialFolder(mLastEvent.title, partial);
                        mLastEvent.description = WithoutPartialFolder(mLastEvent.description, partial);
                        SetItemEvent(mLastEvent);
                        stored = true;
                    }
                }
                if (result != kResultEventBuffered) {
                    UTF16String text;
                    std::vector<UTF16String> outputs;
                    if (mEncoder)
                        mEncoder->GetOutputFiles(outputs);
                    // The failure is known by the path written; the text
                    // names the output's place.
                    outputs.push_back(mCurrentItem->GetOutputFileName());
                    if (!TranscodeCore::ExportFailureText(result, outputs, text))
                        TranscodeCore::ExportResultToErrorString(result, text);
                    text = WithoutPartialFolder(text, partial);
                    mLastEvent = ErrorEvent(text, L("$$$/QVT/batch/ExportError=Export Error"));
                    SetItemEvent(mLastEvent);
                    stored = true;
                }
                (void)stored;
                PartialOutputs::Remove(partial);
                SayWhenMemoryRanOut();
                mCurrentItem->SetStatus(kStatusFailed);
                if (mCurrentItem->GetPriority() == 0) {
                    mStopwatch.Stop();
                    LogEncodeSummary(LogFile::kErrorLog);
                    LogItemResult(LogFile::kEncodingLog | LogFile::kErrorLog, kStatusFailed);
                }
            } else {
                OnUpdateOperationProgress(1.0f);
                std::vector<UTF16String> files;
                if (mEncoder)
                    mEncoder->GetOutputFiles(files);
                for (auto& file : files)
                    file = PartialOutputs::FinalPath(partial, file);
                if (files.empty())
                    files.push_back(mCurrentItem->GetOutputFileName());
                mCurrentItem->SetOutputFiles(files);
                mCurrentItem->SetStatus(kStatusDone);
                std::string why;
                if (!partial.empty() && PartialOutputs::RunBeforeCommit(mCurrentItem)) {
                    if (!PartialOutputs::Commit(partial, why)) {
                        PartialOutputs::Remove(partial);
                        mLastEvent = ErrorEvent(
                            QDR::ParseString(L("$$$/QVT/batch/BatchEncoder/OutputNotPlaced=The finished output could "
                                               "not be put in place: %1"),
                                             {zereviz::utility::UTF8to16(why)}),
                            L("$$$/QVT/batch/ExportError=Export Error"));
                        SetItemEvent(mLastEvent);
                        mCurrentItem->SetOutputFiles({});
                        mCurrentItem->SetStatus(kStatusFailed);
                    }
                }
                if (mCurrentItem->GetPriority() == 0) {
                    mStopwatch.Stop();
                    if (mCurrentItem->GetStatus() == kStatusDone) {
                        LogItemResult(LogFile::kEncodingLog, kStatusDone);
                    } else {
                        LogEncodeSummary(LogFile::kErrorLog);
                        LogItemResult(LogFile::kEncodingLog | LogFile::kErrorLog, kStatusFailed);
                    }
                }
            }
        }
        mStoppedExportItem.Reset();
        mPreviewFrame.Reset();
        if (mState == kStopping) {
            mState = kStopped;
            Post(BatchEncoderStatusMessage(kStopped));
        }
    }
    mItemFinished = true;
    GiveBackExecutor();
}

// ---- progress and logs -----------------------------------------------------------------------

void BatchEncoder::OnUpdateOperationProgress(float progress)
{
    QDR::CriticalSectionLock lock(mLock);
    mProgress = progress;
    Post(EncodingItemProgressMessage(progress));
}

void BatchEncoder::OnUpdateOperationDescription(const UTF16String& text)
{
    QDR::CriticalSectionLock lock(mLock);
    mDescription = text;
    Post(EncodingItemDescriptionMessage(text));
}

void BatchEncoder::OnOperationProgress(const UTF16String& text, float progress, bool flag)
{
    Post(OperationProgressMessage(text, progress, flag));
}

void BatchEncoder::PostOperationProgress(const UTF16String& text, const std::vector<UTF16String>& args, float progress)
{
    UTF16String filled = text;
    for (size_t i = 0; i < args.size(); ++i) {
        const UTF16String placeholder = u"@" + zereviz::utility::UTF8to16(std::to_string(i));
        zereviz::utility::ReplaceInString(filled, placeholder, args[i]);
    }
    const bool flag = std::fabs(double(progress) + 1.0) > 2.220446e-16;
    QDR::StationUtils::PostMessageToUIThread(mStation, TranscodeCore::OperationProgressMessage(filled, progress, flag),
                                             false);
}

void BatchEncoder::OnPreparationProgress(const char* key, const UTF16String& file, float progress)
{
    QDR::CriticalSectionLock lock(mLock);
    if (mState != kRunning || !mCurrentItem || mCurrentItem->GetStatus() == kStatusEncoding)
        return;
    PostOperationProgress(L(key), {file}, progress);
}

void BatchEncoder::OnHotlinkRunProgress(const std::string& key, const std::vector<UTF16String>& args,
                                        const UTF16String& path, const zereviz::utility::Guid& id, float progress)
{
    static ProgressDispatchTester sTester;
    if (!sTester.CanDispatchProgress(key, path, id, double(progress)))
        return;
    QDR::CriticalSectionLock lock(mLock);
    if (mState != kRunning || !mCurrentItem)
        return;
    IBatchItemGroupRef group = mCurrentItem->GetBatchItemGroup();
    IMediaCreatorRef creator = group ? group->GetMediaCreator() : IMediaCreatorRef();
    if (creator && creator->GetSourceName() == path)
        PostOperationProgress(L(key), args, progress);
}

void BatchEncoder::OnEventBufferChanged()
{
    QDR::CriticalSectionLock lock(mLock);
    // The buffer is the process's: what was in it before the last export
    // ended was taken or was not this item's.
    const auto events = Zq::SDKErrors::GetEventBuffer();
    if (events.empty() || !mCurrentItem || Zq::SDKErrors::GetEventCount() == mEventsTaken)
        return;
    const Zq::SDKErrors::Event& last = events.back();
    ItemImpl(mCurrentItem)->SetLastEvent(last);
    mLastEvent = last;
    BatchTrace("BatchEncoder::OnEventBufferChanged -- Event Type: " + std::to_string(last.type) +
               ", Event Title: " + UTF16to8(last.title) + ", Event Description: " + UTF16to8(last.description));
}

void BatchEncoder::LogEncodeSummary(unsigned long flags)
{
    QDR::CriticalSectionLock lock(mLock);
    if (!mCurrentItem)
        throw QDR::NullInterfaceException();
    UTF16String a, b, c, video, audio, bitrate;
    GetOutputSummary(a, b, c, video, audio, bitrate);
    IBatchItemGroupRef group = mCurrentItem->GetBatchItemGroup();
    TranscodeCore::IPresetRef preset = mCurrentItem->GetPreset();
    // An item without a preset logs an empty name.
    const UTF16String presetName = preset ? preset->GetPresetName() : UTF16String();
    const UTF16String lines[] = {
        L("$$$/QVT/batch/BatchEncoder/SourceFile= - Source File: ") + (group ? group->GetSourceName() : u""),
        L("$$$/QVT/batch/BatchEncoder/OutputFile= - Output File: ") + mCurrentItem->GetOutputFileName(),
        L("$$$/QVT/batch/BatchEncoder/PresetUsed= - Preset Used: ") + presetName,
        L("$$$/QVT/batch/BatchEncoder/VideoSummary= - Video: ") + video,
        L("$$$/QVT/batch/BatchEncoder/AudioSummary= - Audio: ") + audio,
        L("$$$/QVT/batch/BatchEncoder/BitrateSummary= - Bitrate: ") + bitrate,
    };
    LogFile::GetInstance()->AddNewLineSeperator(flags);
    for (const auto& line : lines)
        WriteLog(line, false, flags);
}

void BatchEncoder::LogItemResult(unsigned long flags, int32_t status)
{
    QDR::CriticalSectionLock lock(mLock);
    double seconds = mStopwatch.ElapsedSeconds(), h = 0, m = 0, s = 0;
    WriteLog(L("$$$/QVT/batch/BatchEncoder/EncodingTime= - Encoding Time: ") +
                 QVT::foundation::AppUtils::SecondsToHHMMSSString(seconds, h, m, s),
             false, flags);
    auto framed = [flags](const UTF16String& message) {
        const UTF16String rule(message.size(), u'-');
        WriteLog(rule, false, flags);
        WriteLog(message, false, flags);
        WriteLog(rule, false, flags);
    };
    if (status == kStatusDone) {
        WriteLog(L("$$$/QVT/batch/BatchEncoder/EncodingSucceededMsg=File Successfully Encoded"), true, flags);
        BatchTrace("File Successfully Encoded.");
    } else if (status == kStatusFailed) {
        WriteLog(L("$$$/QVT/batch/BatchEncoder/EncodingFailedMsg=Encoding Failed"), true, flags);
        const Zq::SDKErrors::Event event = mCurrentItem ? mCurrentItem->GetLastEvent() : Zq::SDKErrors::Event{};
        const UTF16String message = event.description.empty() ? event.title : event.description;
        framed(message);
        BatchTrace("Encoding failed. " + UTF16to8(message));
    } else if (status == kStatusStopped) {
        WriteLog(L("$$$/QVT/batch/BatchEncoder/EncodingFailedMsg=Encoding Failed"), true, flags);
        framed(L("$$$/QVT/batch/BatchEncoder/OperationInterruptedMsg=The Operation was interrupted by user"));
        BatchTrace("The Operation was interrupted by user.");
    }
}

// ---- dispatch --------------------------------------------------------------------------------

void BatchEncoder::HandleMessage(const QDR::Message& message)
{
    if (TranscodeCore::OperationProgressMessage::Matches(message)) {
        const auto& m = static_cast<const TranscodeCore::OperationProgressMessage&>(message);
        OnOperationProgress(m.GetDescription(), m.GetProgress(), m.GetFlag());
    } else if (QDR::OperationCompleteMessage::Matches(message)) {
        OnEncodeComplete();
    } else if (QDR::UpdateOperationProgressMessage::Matches(message)) {
        OnUpdateOperationProgress(static_cast<const QDR::UpdateOperationProgressMessage&>(message).GetProgress());
    } else if (QDR::UpdateOperationDescriptionMessage::Matches(message)) {
        OnUpdateOperationDescription(
            static_cast<const QDR::UpdateOperationDescriptionMessage&>(message).GetDescription());
    } else if (InsertBatchItemGrMessage::Matches(message)) {
        OnInsertBatchItemGr(static_cast<const InsertBatchItemGrMessage&>(message).GetPosition());
    } else if (RemovingBatchItemGrMessage::Matches(message)) {
        OnRemovingBatchItemGr(static_cast<const RemovingBatchItemGrMessage&>(message).GetBatchItemGrId());
    } else if (InsertBatchItemMessage::Matches(message)) {
        const auto& m = static_cast<const InsertBatchItemMessage&>(message);
        OnInsertBatchItem(m.GetGroupIndex(), m.GetItemIndex());
    } else if (Zq::SDKErrors::SDKEventBufferChanged::Matches(message)) {
        OnEventBufferChanged();
    } else if (MediaInfoCreatedMessage::Matches(message)) {
        const auto& m = static_cast<const MediaInfoCreatedMessage&>(message);
        OnMediaInfoCreated(m.GetRecord(), m.GetSequence(), m.GetItem());
    } else if (Zq::IndexingProgress::Matches(message)) {
        const auto& m = static_cast<const Zq::IndexingProgress&>(message);
        OnPreparationProgress("$$$/QVT/Batch/IndexingProgress=Indexing @0", m.GetFile(), m.GetProgress());
    } else if (Zq::AudioConformationProgress::Matches(message)) {
        const auto& m = static_cast<const Zq::AudioConformationProgress&>(message);
        zereviz::debug::Trace(zereviz::debug::FormatTraceLine(
            "Batch", 10, "Conforming " + UTF16to8(m.GetFile()) + " progress " + std::to_string(m.GetProgress())));
        OnPreparationProgress("$$$/QVT/Batch/ConformationProgress=Conforming @0", m.GetFile(), m.GetProgress());
    } else if (Zq::AudioPeakGenerationProgress::Matches(message)) {
        const auto& m = static_cast<const Zq::AudioPeakGenerationProgress&>(message);
        OnPreparationProgress("$$$/QVT/Batch/PeakGenerationProgress=Generating peak file @0", m.GetFile(),
                              m.GetProgress());
    } else if (HotlinkRunMedia::HotlinkRunProgress::Matches(message)) {
        const auto& m = static_cast<const HotlinkRunMedia::HotlinkRunProgress&>(message);
        OnHotlinkRunProgress(m.GetKey(), m.GetArguments(), m.GetPath(), m.GetID(), m.GetValue());
    }
}

} // namespace QVTBatch

// The export session: life cycle, the export run on a borrowed executor,
// pausing, aborting, completion, progress and the render containers.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "BE/Backend.h"
#include "BE/Project.h"
#include "KLX/KLX.h"
#include "QDR/ClassFactory.h"
#include "QDR/OperationMessages.h"
#include "QDR/PathUtils.h"
#include "QDR/Station.h"
#include "QDR/WeakReference.h"
#include "plugloader/CallbackInstanceID.h"
#if WRITERHOST_HAVE_INGESTHOST
#include "IngestHost/MediaUtils.h"
#endif
#include "qelcore/Debug.h"
#include "qelcore/Error.h"
#include "qelcore/Localizer.h"
#include "qelcore/Threads.h"
#include "writerhost/ExporterParamContainer.h"

#include "ExporterImpl.h"

namespace Zq {

using QDR::InterfaceRef;

// ---- ManualResetEvent ----------------------------------------------------

void ManualResetEvent::Set()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Nobody can be blocked while the flag is set, so a second Set has no one to wake.
    if (mSet)
        return;
    mSet = true;
    mWake.notify_all();
}

void ManualResetEvent::Reset()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // A waiter woken by Set tests the flag again under the mutex, so a Reset that gets in first
    // sends it back to sleep.
    mSet = false;
}

// Zero only polls, a negative time waits without limit, and a positive one returns false if the
// event is still unset when the time is up.
bool ManualResetEvent::Wait(int32_t milliseconds)
{
    std::unique_lock<std::mutex> lock(mMutex);
    if (mSet || milliseconds == 0)
        return mSet;
    if (milliseconds < 0) {
        mWake.wait(lock, [this] { return mSet; });
        return true;
    }
    return mWake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return mSet; });
}

// ---- output claims ---------------------------------------------------------

namespace {

// The output paths of the runs under way in this process, by run. An export
// aborted while parked may see its abort only after its item has started
// again on the same output: the new run waits for it to end, so the two
// never write one file at once, and a run removes only outputs it still
// holds, never the file of the run that came after it.
class OutputClaims {
public:
    // Waits until no other run holds any of `paths` (at most `limit`; a run
    // that does not end by then loses them), then takes them.
    void Claim(const void* run, const std::vector<UTF16String>& paths, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // Entries held by the same run do not block it, so a list that names one path twice is
        // harmless. A path nobody holds passes at once.
        mChanged.wait_for(lock, limit, [&] {
            return std::none_of(paths.begin(), paths.end(), [&](const UTF16String& p) {
                auto it = mOwner.find(p);
                return it != mOwner.end() && it->second != run;
            });
        });
        // Assignment overwrites, which is how a run that outstayed the limit loses its paths. It
        // finds out through Holds.
        for (const auto& p : paths)
            mOwner[p] = run;
    }
    // Takes `path` without waiting (the names a run makes as it goes).
    void Take(const void* run, const UTF16String& path)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // emplace leaves an existing owner in place, so Take never steals a path; for a path held
        // elsewhere, Holds stays false for this run.
        mOwner.emplace(path, run);
    }
    bool Holds(const void* run, const UTF16String& path)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = mOwner.find(path);
        return it != mOwner.end() && it->second == run;
    }
    void Release(const void* run)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Matching on the owner leaves alone the paths that another run has since taken over.
            std::erase_if(mOwner, [run](const auto& entry) { return entry.second == run; });
        }
        // Waiters in Claim may be after different paths, so all of them are woken to test their
        // own.
        mChanged.notify_all();
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::map<UTF16String, const void*> mOwner;
};

OutputClaims& Claims()
{
    // Built on first use; the language makes that initialisation happen once even when several
    // threads arrive together.
    static OutputClaims claims;
    return claims;
}

// Long enough for any plug-in to reach its next progress call after an
// abort; a plug-in hung longer loses its outputs to the new run.
constexpr std::chrono::seconds kEarlierRunLimit{30};

// The runs handed to a borrowed executor that have not ended: a stop that
// drops its session leaves its run to unwind on its own thread, into the
// plug-in and the services below, so whoever stops those waits for it.
// Never destroyed: a run may end while the process exits.
zereviz::threads::JobCount& Runs()
{
    static auto* runs = new zereviz::threads::JobCount;
    return *runs;
}

} // namespace

namespace WriterHost {
size_t ExportRunsUnderWay() { return Runs().Running(); }

bool WaitForExportRuns(std::chrono::milliseconds bound) { return Runs().WaitForNone(bound); }
} // namespace WriterHost

// ---- ExporterFileObject -------------------------------------------------------

int32_t ExporterFileObject::Open()
{
    // Opening twice without a Close is refused, so a file already being written is not created
    // anew.
    if (mOpen)
        return -1;
    const int32_t r = mFile.Create(mPath, QDR::File::kAccessWrite, 0, QDR::File::kCreateAlways, 1, false);
    if (r >= 0)
        mOpen = true;
    return r;
}

int32_t ExporterFileObject::Write(const void* buffer, uint32_t count)
{
    if (!mOpen)
        return -1;
    uint32_t written = 0;
    const int32_t r = mFile.Write(buffer, count, &written);
    if (r < 0)
        return r;
    // A short write counts as a failure even if the call itself succeeded: 1000 bytes written of
    // 4096 asked gives -1.
    return written == count ? r : -1;
}

int32_t ExporterFileObject::Seek(int64_t offset, int32_t moveMethod, int64_t& position)
{
    if (!mOpen)
        return -1;
    const int32_t r = mFile.SetFilePointer(offset, moveMethod);
    // The position is read back even when the move failed, so the caller is told where the file
    // stands.
    mFile.GetFilePointer(position);
    return r;
}

int32_t ExporterFileObject::Close()
{
    if (!mOpen)
        return -1;
    mFile.Close();
    mOpen = false;
    return 0;
}

InterfaceRef<IExporterFileObject> ResolveFileObject(uint32_t handle)
{
    // The handle in the export record is a callback instance ID, so it resolves only while that ID
    // is registered.
    return QDR::QueryInterfaceRef<IExporterFileObject>(GetRefFromCallbackInstanceID(int32_t(handle)));
}

// ---- helpers -------------------------------------------------------------------

int32_t MapExportResult(int32_t r)
{
    // Plug-in codes and session codes are separate sets. Any code not listed, including one a
    // plug-in made up, becomes exSessionResultOther.
    switch (r) {
    case exResultNoError: return 0;
    case exResultAbort: return exSessionResultAbort;
    case exResultDiskFull: return exSessionResultDiskFull;
    case exResultOutOfMemory: return exSessionResultOutOfMemory;
    case exResultFileNotFound: return exSessionResultFileNotFound;
    case exResultPermissionDenied: return exSessionResultPermissionDenied;
    case exResultCreateFailed: return exSessionResultCreateFailed;
    case exResultInvalidDrive: return exSessionResultInvalidDrive;
    case exResultDuplicateFile: return exSessionResultDuplicateFile;
    case exResultIOError: return exSessionResultIOError;
    case exResultFileInUse: return exSessionResultFileInUse;
    case exResultCodecCompression: return exSessionResultCodecCompression;
    case exResultErrorMessage: return exSessionResultErrorMessage;
    case exResultWarningMessage: return exSessionResultWarningMessage;
    case exResultInfoMessage: return exSessionResultInfoMessage;
    case exResultTooLong: return exSessionResultTooLong;
    case exResultIncompatibleVideoCodec: return exSessionResultIncompatibleVideoCodec;
    case exResultIncompatibleAudioCodec: return exSessionResultIncompatibleAudioCodec;
    default: return exSessionResultOther;
    }
}

namespace {
std::mutex sClockMutex;
// Guarded by sClockMutex. While empty, the steady clock is used.
std::function<uint32_t()> sClock;
} // namespace

namespace detail {
void SetProgressClock(std::function<uint32_t()> clock)
{
    std::lock_guard<std::mutex> lock(sClockMutex);
    sClock = std::move(clock);
}
} // namespace detail

uint32_t ProgressClockNow()
{
    {
        // The replacement clock runs with the mutex held, so it must not call SetProgressClock or
        // ProgressClockNow itself.
        std::lock_guard<std::mutex> lock(sClockMutex);
        if (sClock)
            return sClock();
    }
    using namespace std::chrono;
    // Milliseconds cut to 32 bits wrap after about 49.7 days. Only differences taken in uint32_t
    // are meaningful, as in UpdateProgress.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

UTF16String GenerateNumberedFileName(const UTF16String& path, int64_t index, int64_t count)
{
#if WRITERHOST_HAVE_INGESTHOST
    // The importer host reads numbered stills back; its naming is the one.
    return NumberedStills::GenerateNumberedFileName(path, index, count);
#else
    UTF16String drive, directory, file, extension;
    QDR::PathUtils::SplitPath(path, drive, directory, file, extension);
    UTF16String number = zereviz::utility::NumberToString(index);
    // The width comes from the highest index, count - 1, so that all names in a set have equal
    // length and sort in order. With a count of 120 the highest index is 119, three digits, and
    // index 7 becomes 007. A count of 0 is treated as a highest index of 0.
    const size_t width = zereviz::utility::NumberToString(std::max<int64_t>(count - 1, 0)).size();
    if (number.size() < width)
        number.insert(0, width - number.size(), u'0');
    return QDR::PathUtils::MakePath(drive, directory, file + number, extension);
#endif
}

// ---- construction --------------------------------------------------------------

Exporter::Exporter()
    : mStartTime(qelmediatypes::kTime_Zero), mEndTime(qelmediatypes::kTime_Zero),
      mPreviewReferenceTime(qelmediatypes::kTime_Zero)
{
    mStation = QDR::StationRegistry::RegisterUniqueStation();
    auto factory = GetExporterParamContainerFactory();
    if (!factory)
        throw QDR::NullInterfaceException();
    factory->CreateContainer(mParams);
    // The event starts set, since a session that was never paused must not block in the stills
    // loop.
    mRunEvent.Set();
}

Exporter::~Exporter()
{
    {
        std::lock_guard<std::mutex> lock(mExecutorMutex);
        // Abort also returns the executor and clears the pointer under this mutex, so it is handed
        // back here only if that has not happened.
        if (mExecutor)
            zereviz::threads::ReturnTemporarySingleThreadedExecutor(mExecutor);
        mExecutor.reset();
    }
    // The plug-in hears of the end only if it left private data at exSelBeginInstance. The call
    // comes before the handles below are unregistered.
    if (mInstanceData && mModule) {
        exInstanceRec rec{uint32_t(mExporterID), mFileType, mInstanceData};
        try {
            mModule->CallEntry(exSelEndInstance, &rec, nullptr);
        } catch (...) {
            // A destructor reports nothing; the instance is gone either way.
        }
    }
    if (mOutputFileHandle)
        RemoveIDFromInstanceIDMap(mOutputFileHandle);
    if (mTimelineHandle)
        RemoveIDFromInstanceIDMap(mTimelineHandle);
    if (mExporterID)
        RemoveIDFromInstanceIDMap(mExporterID);
    QDR::StationRegistry::DisposeStation(mStation);
}

InterfaceRef<IExporterImpl> Exporter::Resolve(uint32_t exporterID)
{
    return QDR::QueryInterfaceRef<IExporterImpl>(GetRefFromCallbackInstanceID(int32_t(exporterID)));
}

bool Exporter::InitFromSources(const InterfaceRef<BE::IVideoSegmentProvider>& video,
                               const InterfaceRef<BE::IAudioGenerator>& audio,
                               const InterfaceRef<QDR::QDRUnknown>& markerOwner, uint32_t fileType, uint32_t classID,
                               const InterfaceRef<Kvx::IExporterParamContainer>& params, bool clipSource)
{
    zereviz::config::CheckInputContract(video || audio, "(inVideoSegments != NULL) || (inAudioGenerator != NULL)",
                                        "Exporter", 181);
    // The module is looked up before any source is stored, so a false return leaves the session's
    // earlier sources and parameters in place.
    mModule = FindExporterModule(fileType, classID, false);
    if (!mModule)
        return false;
    mFileType = fileType;
    mVideoSegments = video;
    mAudioGenerator = audio;
    mClipSource = clipSource;
    // Without parameters from the caller, the container made in the constructor stays in use.
    if (params)
        mParams = params;
    mTimeline = QDR::MakeObject<TimelineSuiteObject>();
    // A marker owner that is not a sequence is accepted. The timeline then has no sequence, and
    // CreateFrameRenderer falls back to the video segments.
    if (auto sequence = QDR::QueryInterfaceRef<BE::ISequence>(markerOwner))
        mTimeline->SetSequence(sequence);
    mTimelineHandle = CreateUniqueCallbackInstanceID(InterfaceRef<QDR::QDRUnknown>(mTimeline));
    // Video is preferred as the source of the data lock; audio serves only when there is no video.
    InterfaceRef<QDR::QDRUnknown> source =
        video ? InterfaceRef<QDR::QDRUnknown>(video) : InterfaceRef<QDR::QDRUnknown>(audio);
    // For application type 1 no data lock is fetched, and ExportRun then goes ahead without
    // locking.
    if (KLX::GetApplicationType() != 1) {
        auto executor = QDR::QueryInterfaceRef<BE::IActionExecutor>(source);
        if (!executor)
            throw QDR::NullInterfaceException();
        mDataLock = executor->GetDataLock();
    }
    mExportVideo = bool(video);
    mExportAudio = bool(audio);
    return true;
}

void Exporter::EnsureID()
{
    // Calling this again is harmless, so each path that needs the ID can ask for it.
    if (mExporterID == 0)
        mExporterID = CreateUniqueCallbackInstanceID(InterfaceRef<QDR::QDRUnknown>(PrimaryUnknown()));
}

int32_t Exporter::BeginInstance(const UTF16String& outputPath, TickTime start, TickTime end,
                                InterfaceRef<QDR::QDRUnknown> argument)
{
    // An empty path keeps the one set earlier.
    if (!outputPath.empty())
        mOutputPath = outputPath;
    mStartTime = start;
    mEndTime = end;
    mInstanceArgument = std::move(argument);
    // The record below carries the ID, so it has to exist first.
    EnsureID();
    // The caller's reference keeps this alive past EnsureID's temporary one.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyser cannot follow
    exInstanceRec rec{uint32_t(mExporterID), mFileType, nullptr};
    const int32_t r = Module()->CallEntry(exSelBeginInstance, &rec, nullptr);
    // Taken even when the call reports an error, so that private data left by a failed begin still
    // gets its exSelEndInstance from the destructor.
    mInstanceData = rec.privateData;
    return r;
}

UTF16String Exporter::GetDescription()
{
    return zereviz::config::Localize("$$$/Framewell/Vidstrate/Compiler/Compiling=Compiling...");
}

// ---- running -------------------------------------------------------------------

bool Exporter::Start()
{
    // Nothing to export: this returns before the completion event is reset, and no completion is
    // signalled.
    if (!mExportVideo && !mExportAudio)
        return false;
    mAborted = false;
    mCompleted = false;
    // Reset before the run is handed over. Done later, it could wipe out the completion of a quick
    // run; left out, a waiter would wake on the previous run's completion.
    mCompletionEvent.Reset();
    mStillsAtFrameRate = false;
    IExporterModuleRef module = Module();
    if (module->SingleFrame()) {
        qelmediatypes::FrameRate rate;
        const bool flag = QueryOutputFrameRate(rate);
        // A rate below one tick per frame is ignored. mStillsAtFrameRate then stays false and the
        // module exports one still.
        if (rate.GetTicksPerFrame() >= 1) {
            mStillFrameRate = rate;
            mStillsAtFrameRate = flag;
        }
    }
    // These exports run on the calling thread, so completion has been signalled by the time Start
    // returns. True means the run took place, not that it succeeded; the outcome is in mResult.
    if (module->WantsNoProgressBar() || (module->SingleFrame() && !mStillsAtFrameRate)) {
        ExportRun();
        return true;
    }
    auto executor = zereviz::threads::BorrowTemporarySingleThreadedExecutor();
    if (!executor)
        return false;
    {
        std::lock_guard<std::mutex> lock(mExecutorMutex);
        // Stored before the job is queued, so that an Abort arriving at once finds an executor to
        // return.
        mExecutor = executor;
    }
    InterfaceRef<IExporter> self(this);
    // Counted from its hand-over until the job, with its own reference to the
    // session, is gone.
    auto underWay = std::make_shared<zereviz::threads::JobCount::Hold>(Runs());
    // The run's last reference to the session goes before the run stops
    // counting: its destructor still calls into the plug-in.
    if (!executor->CallAsync(
            [self, underWay]() mutable {
                static_cast<Exporter*>(self.Get())->ExportRun();
                self = nullptr;
                underWay.reset();
            },
            0)) {
        // The job was not accepted, so no run will signal completion. The caller must go by the
        // false return and not wait on the event.
        std::lock_guard<std::mutex> lock(mExecutorMutex);
        zereviz::threads::ReturnTemporarySingleThreadedExecutor(mExecutor);
        mExecutor.reset();
        return false;
    }
    return true;
}

void Exporter::ExportRun()
{
    // Holds the session for the whole run, since the completion callback or another thread may
    // drop the last outside reference before this method returns.
    InterfaceRef<IExporter> keepAlive(this);
    auto backend = BE::GetBackend();
    InterfaceRef<BE::IFilePreparation> preparation = backend ? backend->GetFilePreparation() : nullptr;
    auto mediaManager = Kvx::GetMediaManager();
    // Background work is held back for the length of the run; the same call with 0.0 near the end
    // undoes it.
    if (mediaManager)
        mediaManager->SetBackgroundWorkDelay(5.0);
    int32_t result = 0;
    bool numberedStills = false;
    bool locked = false;
    try {
        bool proceed = true;
        if (mDataLock) {
            locked = mDataLock->Lock(InterfaceRef<BE::IDataLockClient>(this), &mDataLockToken);
            // Failing to get the lock skips the export but not the rest of the method, so cleanup
            // and completion still happen.
            if (!locked) {
                result = -1;
                proceed = false;
            }
        }
        if (proceed) {
            if (KLX::GetApplicationType() == 1) {
                // For application type 1 the list is built afresh for each run; otherwise it is
                // used as it stands.
                mOutputFileList.clear();
                QueryOutputFileList(mOutputFileList);
            }
            std::vector<UTF16String> outputs =
                mOutputFileList.empty() ? std::vector<UTF16String>{mOutputPath} : mOutputFileList;
            // Empty names are dropped so that unrelated sessions without a path do not wait for
            // each other on the empty string.
            std::erase(outputs, UTF16String());
            // Claimed before the files are prepared and noted, so an earlier run on the same paths
            // has ended, or used up its limit, before their state is recorded.
            Claims().Claim(this, outputs, kEarlierRunLimit);
            int32_t exportResult = 0;
            bool prepared = true;
            if (preparation) {
                if (mOutputFileList.empty()) {
                    if (!mOutputPath.empty() && preparation->PrepareToWrite(mOutputPath) < 0)
                        prepared = false;
                } else {
                    // The loop goes on after a refusal, so every listed path is offered for
                    // preparation; one refusal is enough to fail the export.
                    for (const auto& path : mOutputFileList)
                        if (!path.empty() && preparation->PrepareToWrite(path) < 0)
                            prepared = false;
                }
            }
            // The outputs are noted before the plug-in is called. RemoveFailedOutputs compares
            // against this state to tell what the run changed.
            mRunOutputs.clear();
            if (mOutputFileList.empty())
                NoteOutput(mOutputPath);
            for (const auto& path : mOutputFileList)
                NoteOutput(path);
            mRunaway = false;
            // Zero switches the size guard off. Numbered stills go without it because the estimate
            // for a single-frame module covers one frame, not the whole series.
            mOutputBound = mModule->SingleFrame() && mStillsAtFrameRate ? 0 : OutputBound();
            if (!prepared) {
                exportResult = exResultPermissionDenied;
            } else if (!mModule->SingleFrame()) {
                exportResult = ExportOneFile(true);
            } else if (mStillsAtFrameRate) {
                numberedStills = true;
                exportResult = ExportNumberedStills();
            } else {
                exportResult = ExportOneFile(false);
            }
            result = MapExportResult(exportResult);
            mOutputFileList.clear();
        }
    } catch (const std::exception&) {
        // A plug-in or outside failure during the run is a failed export,
        // never a success.
        result = exSessionResultOther;
    } catch (...) {
        result = exSessionResultOther;
    }
    // Last chance to ask the renderers the plug-in did not release, as the list is cleared just
    // below. One positive answer settles it.
    if (!mRendererQueryAnswer) {
        for (const auto& renderer : mVideoRenderers) {
            if (AskRendererQuery(renderer)) {
                mRendererQueryAnswer = true;
                break;
            }
        }
    }
    mVideoRenderers.clear();
    mVideoSegments = nullptr;
    if (result >= 0 && mResult < 0)
        result = mResult;
    // A plug-in that stops at the abort and answers 0 (it finishes its file
    // as it stands) has not exported the range.
    if (result >= 0 && mAborted)
        result = exSessionResultAbort;
    // Set last, so it overrides the plug-in's own answer. UpdateProgress stops a runaway by
    // reporting an abort, and without this the export would look cancelled by the user.
    if (mRunaway)
        result = exSessionResultIOError;
    mOutputBound = 0;
    // Removal needs both the noted outputs and the claims, so it precedes the clear and the
    // release below. Releasing first would let a waiting run create its file just in time for this
    // one to delete it.
    if (result < 0)
        RemoveFailedOutputs();
    mRunOutputs.clear();
    Claims().Release(this);
    if (locked && mDataLock)
        mDataLock->Unlock(mDataLockToken);
    // The result is stored before completion is signalled, so whoever wakes
    // on the completion reads the run's result.
    mResult = result;
    // By now ExportNumberedStills has replaced mOutputPath with the name of the first still, so
    // that is the file reported.
    if (numberedStills && result == 0 && !mOutputPath.empty() && preparation)
        preparation->FileWritten(mOutputPath);
    if (mediaManager)
        mediaManager->SetBackgroundWorkDelay(0.0);
    Complete();
}

// Estimates the most bytes the outputs could need, where 0 means no limit. Ten seconds of 1920 by
// 1080 video at 25 frames a second count as 251 frames of 16,588,800 bytes, about 4.16 GB; doubled
// and with 8 MiB added, the bound is about 8.34 GB.
uint64_t Exporter::OutputBound()
{
    uint32_t width = 0, height = 0, bitrate = 0;
    qelmediatypes::FrameRate rate;
    qelmediatypes::PixelAspectRatio par;
    int32_t field = 0, sampleType = 0, channelType = 0;
    double sampleRate = 0;
    if (QueryOutputSettings(mExportVideo, mExportAudio, 0, width, height, rate, par, field, sampleRate, sampleType,
                            channelType, bitrate) != 0)
        return 0;
    // An end before the start counts as an empty range rather than a negative size.
    const double seconds = double(std::max<int64_t>(mEndTime.GetTicks() - mStartTime.GetTicks(), 0)) /
                           double(qelmediatypes::kTicksPerSecond);
    double bytes = 0;
    if (mExportVideo) {
        const int64_t tpf = rate.GetTicksPerFrame();
        // Without a frame size or a usable rate no estimate is possible, and the rate is the
        // divisor below. A single-frame module needs no rate because it counts as one frame.
        if (width == 0 || height == 0 || (tpf <= 0 && !mModule->SingleFrame()))
            return 0;
        const double frames = mModule->SingleFrame()
                                  ? 1.0
                                  : std::ceil(seconds * double(qelmediatypes::kTicksPerSecond) / double(tpf)) + 1;
        bytes += frames * double(width) * double(height) * 8; // 16 bits a channel
    }
    if (mExportAudio) {
        // Written as a negation so that a NaN rate is turned away too.
        if (!(sampleRate > 0))
            return 0;
        // Ten seconds at 48000 samples a second give 480001 times 128, about 61 MB.
        bytes += (std::ceil(seconds * sampleRate) + 1) * 16 * 8; // 16 channels of 64-bit samples
    }
    // Containers, indexes and metadata on top of the essence.
    const double bound = 2 * bytes + 8.0 * 1024 * 1024;
    // Converting a double too large for uint64_t is undefined. 1.8e19 lies just under the type's
    // limit of about 1.845e19, so anything from there up counts as no limit.
    return bound >= 1.8e19 ? 0 : uint64_t(bound);
}

void Exporter::NoteOutput(const UTF16String& path)
{
    if (path.empty())
        return;
    // The first note of a path wins. Noting it again after the plug-in has written would record
    // the run's own output as the earlier state.
    for (const OutputBefore& o : mRunOutputs)
        if (o.path == path)
            return;
    Claims().Take(this, path);
    OutputBefore o;
    o.path = path;
    o.existed = QDR::PathUtils::ExistsOnDisk(path);
    // Size and modification time are what later shows whether the run touched a file that was
    // already there.
    if (o.existed) {
        QDR::File::SizeOnDisk(path, o.size);
        QDR::File::GetLastModificationTime(path, o.modified);
    }
    mRunOutputs.push_back(std::move(o));
}

// A failed, aborted or cancelled export (a full disk included) leaves no
// partial output that could pass for a finished one. A file the run did
// not touch stays.
void Exporter::RemoveFailedOutputs()
{
    // The file is closed before deletion, as an open handle can make the delete fail. The result
    // is ignored because the file may never have been opened.
    if (mOutputFile)
        mOutputFile->Close();
    for (const OutputBefore& o : mRunOutputs) {
        // A path lost to a later run is left alone, since the file there may now belong to that
        // run.
        if (!Claims().Holds(this, o.path) || !QDR::PathUtils::ExistsOnDisk(o.path))
            continue;
        // A file that was there before is spared only if both size and time still match. One that
        // was overwritten is deleted, as its old content is gone already.
        if (o.existed) {
            uint64_t size = 0;
            int64_t modified = 0;
            QDR::File::SizeOnDisk(o.path, size);
            QDR::File::GetLastModificationTime(o.path, modified);
            if (size == o.size && modified == o.modified)
                continue;
        }
        QDR::File::Delete(o.path);
    }
}

void Exporter::Complete()
{
    mCompleted = true;
    // The callback runs before waiters wake, so a waiter may drop what the
    // callback uses as soon as its wait returns.
    if (mCompletionCallback)
        mCompletionCallback();
    else if (!mStation.IsEmpty())
        QDR::StationUtils::PostMessageToUIThread(mStation, QDR::OperationCompleteMessage(), false);
    mCompletionEvent.Set();
}

int32_t Exporter::FillExportRecord(exExportRec& record, bool withFile)
{
    // The record carries the session's ID, so it must be registered before the fields are filled.
    EnsureID();
    if (withFile) {
        if (!mOutputFile) {
            mOutputFile = QDR::MakeObject<ExporterFileObject>();
            mOutputFile->SetPath(mOutputPath);
        }
        if (!mOutputFileHandle)
            mOutputFileHandle = CreateUniqueCallbackInstanceID(InterfaceRef<QDR::QDRUnknown>(mOutputFile));
    }
    record.exporterID = uint32_t(mExporterID);
    record.privateData = mInstanceData;
    record.fileType = mFileType;
    record.exportAudio = mExportAudio ? 1 : 0;
    record.exportVideo = mExportVideo ? 1 : 0;
    record.startTime = mStartTime.GetTicks();
    record.endTime = mEndTime.GetTicks();
    // Zero when the caller supplies the file itself: ExportNumberedStills puts a new handle here
    // for each still.
    record.fileObject = withFile ? uint32_t(mOutputFileHandle) : 0;
    record.timelineObject = uint32_t(mTimelineHandle);
    record.reserveMetaDataSpace = mReserveMetaDataSpace;
    record.maximumRenderQuality = mMaximumRenderQuality ? 1 : 0;
    return 0;
}

// withMessage is true for a module that writes a range, which needs a bounded end time, and false
// for a single still, which needs a destination path.
int32_t Exporter::ExportOneFile(bool withMessage)
{
    if (withMessage)
        zereviz::config::CheckInputContract(mEndTime != qelmediatypes::kTime_Max, "inEnd != qelmediatypes::kTime_Max",
                                            "Exporter", 382);
    else
        zereviz::config::CheckInputContract(!mOutputPath.empty(), "!inDestFile.empty()", "Exporter", 253);
    if (withMessage && !mModule->WantsNoProgressBar() && !mStation.IsEmpty())
        QDR::StationUtils::PostMessageToUIThread(mStation, QDR::SetOperationFilenameMessage(mOutputPath), false);
    exExportRec record{};
    if (const int32_t r = FillExportRecord(record, true))
        return r;
    return mModule->CallEntry(exSelExport, &record, nullptr);
}

int32_t Exporter::ExportNumberedStills()
{
    exExportRec record{};
    if (const int32_t r = FillExportRecord(record, false))
        return r;
    const int64_t perFrame = mStillFrameRate.GetTicksPerFrame();
    const int64_t span = mEndTime.GetTicks() - mStartTime.GetTicks();
    // Only whole frames count, with a minimum of one. At 10 ticks a frame, a span of 35 gives 3
    // stills and drops the last 5 ticks, while a span of 5 still gives 1.
    const int64_t count = std::max<int64_t>(perFrame > 0 ? span / perFrame : 1, 1);
    mStillCount = count;
    int32_t result = 0;
    UTF16String firstName;
    int64_t t = mStartTime.GetTicks();
    for (int64_t i = 0; i < count; ++i) {
        if (mAborted)
            return exResultAbort;
        if (mPaused)
            mRunEvent.Wait(-1);
        // Tested again because Abort also sets the run event, so waking from a pause may mean a
        // stop rather than a resume.
        if (mAborted)
            return exResultAbort;
        UpdateProgress(float(double(i) / double(count)));
        // Each still is exported as a range of one frame. The end of one becomes the start of the
        // next, so the times follow on without gaps.
        record.startTime = t;
        t += perFrame;
        record.endTime = t;
        const UTF16String name = GenerateNumberedFileName(mOutputPath, i, count);
        if (i == 0)
            firstName = name;
        // Noted before the call, so a failure at a later still also removes the stills already
        // written.
        NoteOutput(name);
        auto file = QDR::MakeObject<ExporterFileObject>();
        file->SetPath(name);
        const int32_t handle = CreateUniqueCallbackInstanceID(InterfaceRef<QDR::QDRUnknown>(file));
        record.fileObject = uint32_t(handle);
        result = mModule->CallEntry(exSelExport, &record, nullptr);
        file = nullptr;
        // The handle lives only for this one call, so the plug-in cannot use it to reach the file
        // later.
        RemoveIDFromInstanceIDMap(handle);
        if (result != 0)
            return result;
    }
    // Reached only when every still succeeded. ExportRun reports this name to the file
    // preparation.
    mOutputPath = firstName;
    return result;
}

void Exporter::Abort()
{
    // A copy taken under the lock: the renderers are called outside it.
    std::vector<SampleRendererRef> renderers;
    {
        // Also guards the list against renderers being added or released by the exporting thread
        // in the meantime.
        std::lock_guard<std::mutex> lock(mAudioRenderersMutex);
        renderers = mAudioRenderers;
    }
    for (const auto& renderer : renderers)
        if (renderer)
            renderer->Abort();
    mAborted = true;
    // A run parked in a pause has to wake to notice the abort.
    mRunEvent.Set();
    // The queued run is not cancelled: it still completes, so a waiter on
    // the completion is never left hanging.
    std::lock_guard<std::mutex> lock(mExecutorMutex);
    if (mExecutor) {
        zereviz::threads::ReturnTemporarySingleThreadedExecutor(mExecutor);
        mExecutor.reset();
    }
}

void Exporter::SetPaused(bool paused)
{
    // The flag and the event serve different readers: UpdateProgress passes the flag to the
    // plug-in, while the stills loop blocks on the event.
    mPaused = paused;
    if (paused)
        mRunEvent.Reset();
    else
        mRunEvent.Set();
}

// ---- progress ------------------------------------------------------------------

void Exporter::SetProgressText(const UTF16String& text)
{
    if (!mStation.IsEmpty())
        QDR::StationUtils::PostMessageToUIThread(mStation, QDR::UpdateOperationDescriptionMessage(text), false);
}

int32_t Exporter::UpdateProgress(float fraction)
{
    IExporterModuleRef module = Module();
    // Modules without a progress bar leave here, before the throttle and the size guard.
    if (module->WantsNoProgressBar())
        return mPaused ? exSuiteProgressPaused : 0;
    const uint32_t now = ProgressClockNow();
    // Reports go out at most about ten times a second. The subtraction is unsigned, so it stays
    // right when the clock wraps: a last time of 4294967280 and a time now of 40 give 56, too soon
    // to report.
    if (uint32_t(now - mLastProgressTime) > 100) {
        mLastProgressTime = ProgressClockNow();
        mLastProgress = fraction;
        if (mProgressCallback)
            mProgressCallback(mLastProgress);
        else if (!mStation.IsEmpty())
            QDR::StationUtils::PostMessageToUIThread(mStation, QDR::UpdateOperationProgressMessage(mLastProgress),
                                                     false);
    }
    // A last guard against a runaway writer (a damaged source whose values
    // passed every check): the outputs may not outgrow what the range can
    // need.
    if (const uint64_t bound = mOutputBound.load(); bound && !mRunaway) {
        uint64_t total = 0;
        for (const OutputBefore& o : mRunOutputs) {
            uint64_t size = 0;
            // An output whose size cannot be read, such as one not created yet, adds nothing to
            // the total.
            if (QDR::File::SizeOnDisk(o.path, size) >= 0)
                total += size;
        }
        if (total > bound) {
            zereviz::debug::Trace("export stopped: " + std::to_string(total) + " bytes written, at most " +
                                  std::to_string(bound) + " needed\n");
            // Stays set until the next run, so each later call answers with an abort even if a
            // file shrinks again.
            mRunaway = true;
        }
    }
    // A stop takes precedence over a pause; otherwise a paused plug-in would not learn that it
    // should end.
    if (mAborted || mRunaway)
        return exSuiteProgressAborted;
    return mPaused ? exSuiteProgressPaused : 0;
}

void Exporter::StorePreviewFrame(InterfaceRef<QDR::QDRUnknown> frame, TickTime time)
{
    QDR::CriticalSectionLock lock(mLock);
    // Keeps frames at or after the reference time, and those more than five seconds before it.
    // With a reference of 20 s, frames at 21 s and 14 s are stored, while those at 18 s and 15 s
    // are dropped.
    if (time >= mPreviewReferenceTime || time < mPreviewReferenceTime - TickTime::SecondsToTime(5.0))
        mPreviewFrame = std::move(frame);
}

void Exporter::GetPreviewFrame(InterfaceRef<QDR::QDRUnknown>& out)
{
    QDR::CriticalSectionLock lock(mLock);
    out = mPreviewFrame;
}

// ---- render containers ------------------------------------------------------------

void Exporter::CreateFrameRenderer(InterfaceRef<QDR::QDRUnknown>& out, const qelmediatypes::FrameRate& rate)
{
    // Cleared first, so the caller gets null when no renderer can be created.
    out = nullptr;
#if WRITERHOST_HAVE_VISIONRENDER
    auto renderer = QDR::CreateClassInstanceRef<IExportVideoRenderer>(kVideoRendererClassID);
    if (!renderer)
        return;
    // Rendered frames become the preview; the session is held weakly so a
    // renderer outliving it stores nothing.
    QDR::WeakReference weak = GetWeakReference();
    FrameCallback onFrame = [weak](const VideoFrameRef& frame, TickTime time) {
        auto session = weak.Upgrade<IExporterImpl>();
        if (session)
            From(session)->StorePreviewFrame(QDR::QueryInterfaceRef<QDR::QDRUnknown>(frame), time);
    };
    // A sequence on the timeline takes precedence; the plain video segments are used only without
    // one.
    if (BE::ISequenceRef sequence = mTimeline ? mTimeline->GetSequence() : nullptr)
        renderer->SetSequence(sequence, rate, onFrame);
    else
        renderer->SetVideoSegments(QDR::QueryInterfaceRef<QDR::QDRUnknown>(mVideoSegments), rate, onFrame);
    if (mRenderOptionSet)
        renderer->SetRenderOption(1, mRenderOptionFlag, mRenderOptionNumber);
    renderer->SetRenderFlag(mRenderFlag);
    if (mRendererQueryOn)
        renderer->BeginRendererQuery();
    out = QDR::QueryInterfaceRef<QDR::QDRUnknown>(renderer);
    // Listed so that ExportRun can still query a renderer the plug-in never releases, and drop it
    // at the end.
    mVideoRenderers.push_back(out);
#else
    (void)rate;
    out = QDR::CreateClassInstanceRef(kVideoRendererClassID);
    if (out)
        mVideoRenderers.push_back(out);
#endif
}

bool Exporter::AskRendererQuery(const InterfaceRef<QDR::QDRUnknown>& renderer)
{
#if WRITERHOST_HAVE_VISIONRENDER
    auto face = QDR::QueryInterfaceRef<IExportVideoRenderer>(renderer);
    // Both are needed: an answer must be available, and it must be non-zero.
    return face && face->HasRendererQueryAnswer() && face->GetRendererQueryAnswer() != 0;
#else
    (void)renderer;
    return false;
#endif
}

void Exporter::ReleaseFrameRenderer(InterfaceRef<QDR::QDRUnknown> renderer)
{
    // Asked before the renderer leaves the list, since its answer could not be collected
    // afterwards. After one positive answer no other renderer is asked.
    if (mRendererQueryOn && renderer && !mRendererQueryAnswer)
        mRendererQueryAnswer = AskRendererQuery(renderer);
    for (auto it = mVideoRenderers.begin(); it != mVideoRenderers.end(); ++it) {
        if (QDR::IsSameObject(it->Get_NoThrow(), renderer.Get_NoThrow())) {
            mVideoRenderers.erase(it);
            // The erase invalidates the iterator, so the loop must not go on.
            return;
        }
    }
}

int32_t Exporter::CreatePluginSoundRender(const TickTime& start, Kvx::AudioSampleType sampleType,
                                          Kvx::AudioChannelType channelType, const qelmediatypes::FrameRate& rate,
                                          SampleRendererRef& out)
{
    if (!mAudioGenerator)
        throw QDR::NullInterfaceException();
    InterfaceRef<BE::IAudioRenderable> renderable = mAudioGenerator->GetAudioRenderable();
    if (!renderable)
        throw QDR::NullInterfaceException();
    const int32_t sourceChannels = Kvx::GetNumberOfChannels(renderable->GetChannelType());
    // Types 0 to 2 ask for their own number of channels, and any other value counts as 16.
    const int32_t asked = channelType >= 0 && channelType <= 2 ? Kvx::GetNumberOfChannels(channelType) : 16;
    // Type 3 therefore needs a source with 16 channels, and a six-channel source is refused.
    // Values outside 0 to 3 skip the check.
    if (channelType >= 0 && channelType <= 3 && sourceChannels < asked)
        return exSessionResultChannelsUnavailable;
    auto renderer = QDR::CreateClassInstanceRef<std::remove_reference_t<decltype(*out)>>(kAudioRendererClassID);
    // Returns 0 without touching out, so a caller has to test the renderer as well as the result.
    if (!renderer)
        return 0;
    {
        std::lock_guard<std::mutex> lock(mAudioRenderersMutex);
        // Listed before Setup, so an Abort from another thread can reach the renderer while it is
        // being set up.
        mAudioRenderers.push_back(renderer);
    }
    renderer->Setup(renderable, start, sampleType, channelType, rate);
    // An abort that took its copy before this renderer was listed.
    if (mAborted)
        renderer->Abort();
    out = renderer;
    return 0;
}

void Exporter::ReleasePluginSoundRender(SampleRendererRef renderer)
{
    // Locals are destroyed in reverse order, so declaring this before the lock makes the
    // renderer's release happen after the mutex is free. Declared after it, a renderer's
    // destructor would run with the mutex held.
    SampleRendererRef removed; // released outside the lock
    std::lock_guard<std::mutex> lock(mAudioRenderersMutex);
    for (auto it = mAudioRenderers.begin(); it != mAudioRenderers.end(); ++it) {
        if (QDR::IsSameObject(it->Get_NoThrow(), renderer.Get_NoThrow())) {
            // Moving the reference out leaves an empty slot to erase, so the erase itself releases
            // nothing. A renderer that is not in the list is ignored.
            removed = std::move(*it);
            mAudioRenderers.erase(it);
            return;
        }
    }
}

} // namespace Zq

// The export session object and the output file object, shared by the
// session's source files and the suite bodies.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "BE/Action.h"
#include "Kvx/Interfaces.h"
#include "QDR/CriticalSection.h"
#include "QDR/File.h"
#include "QDR/ObjectImpl.h"
#include "plugloader/TimelineSuiteObject.h"
#include "qelcore/Threads.h"
#include "sdk/ExportSuites.h"
#include "writerhost/Exporter.h"

#if WRITERHOST_HAVE_SOUNDKIT_HEADERS
#include "soundkit/PluginSoundRender.h"
#endif

namespace Zq {

// A flag that waiters block on until it is set; it stays set until reset.
class ManualResetEvent {
public:
    // The initial state matters to the owner: Exporter starts its completion event unset, so
    // waiters block, and its run event set, so nothing blocks until a pause.
    explicit ManualResetEvent(bool set = false) : mSet(set) {}
    void Set();
    void Reset();
    // True at once when set; 0 polls; -1 waits for ever; otherwise at most
    // that many milliseconds. True when the event was (or became) set.
    bool Wait(int32_t milliseconds);

private:
    std::mutex mMutex;
    std::condition_variable mWake;
    // The real state of the event. A condition variable may wake without cause, so a waiter has to
    // test this under mMutex and not rely on the wake alone.
    bool mSet;
};

// The output file a plug-in writes through the File suite.
class IExporterFileObject : public QDR::QDRUnknown {
public:
    // The interface adds no methods; it gives file objects an ID of their own to be queried by.
    static constexpr QDR::IID kIID = kIID_ExporterFileObject;
};

class ExporterFileObject final
    : public QDR::ObjectImpl<ExporterFileObject, IExporterFileObject, QDR::IWeakReferenceCapable> {
public:
    // Only stores the path. Nothing is opened here, and a file that is already open is not
    // switched to the new path.
    void SetPath(const UTF16String& path) { mPath = path; }
    int32_t Open();
    // The count is 32 bits wide while Seek works with 64-bit offsets, so a file may grow past 4 GB
    // but one call cannot write that much.
    int32_t Write(const void* buffer, uint32_t count);
    int32_t Seek(int64_t offset, int32_t moveMethod, int64_t& position);
    int32_t Close();
    // Returns 0 even when no path was set; out is then an empty string.
    int32_t GetPath(UTF16String& out) const
    {
        out = mPath;
        return 0;
    }

private:
    QDR::File mFile;
    bool mOpen = false;
    UTF16String mPath;
};

#if WRITERHOST_HAVE_SOUNDKIT_HEADERS
using AudioRenderContainerFace = IAudioRenderContainer;
using SampleRendererRef = IPluginSoundRenderRef;
#else
// Without SoundKit's headers the audio face is declared here with the same
// ID and slots.
class IPluginSoundRender : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_AudioRenderer;
    // The order of these virtual methods is part of the binary contract, as the slot numbers show.
    // Inserting or reordering one would send callers built against SoundKit's own declaration to
    // the wrong method.
    virtual void Setup(QDR::InterfaceRef<BE::IAudioRenderable> renderable, const TickTime& start,
                       Kvx::AudioSampleType sampleType, Kvx::AudioChannelType channelType,
                       const qelmediatypes::FrameRate& sampleRate) = 0;                           // 4
    virtual int32_t GetAudio(uint32_t frames, float** channels, bool clip) = 0;                   // 5
    virtual void ResetToStart() = 0;                                                              // 6
    virtual int32_t GetMaxFramesPerFrame(const qelmediatypes::FrameRate& rate, int32_t& out) = 0; // 7
    virtual void Abort() = 0;                                                                     // 8
};
using SampleRendererRef = QDR::InterfaceRef<IPluginSoundRender>;
inline constexpr QDR::IID kIID_IAudioRenderContainer = MakeGuid("E1B182D6-1EED-42FD-9D7B-3BF4368AAF51");
// Bears the same name as the alias used when SoundKit's headers are present, so Exporter can
// inherit it and override its two methods with one declaration in both builds.
class AudioRenderContainerFace : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAudioRenderContainer;
    virtual int32_t CreatePluginSoundRender(const TickTime& start, Kvx::AudioSampleType sampleType,
                                            Kvx::AudioChannelType channelType, const qelmediatypes::FrameRate& rate,
                                            SampleRendererRef& out) = 0;   // 4
    // Takes the reference by value, which keeps the renderer alive during the call even when the
    // container drops its own reference.
    virtual void ReleasePluginSoundRender(SampleRendererRef renderer) = 0; // 5
};
#endif

class Exporter;
// Adds no methods either. It is the face Resolve returns for an exporter ID, and From turns it
// back into the session class.
class IExporterImpl : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_Exporter;
};

// One export session seen through several interfaces: IExporter for the code that controls it, the
// two render containers for frame and audio renderers, IAbort for code that only polls for an
// abort, and IExporterImpl for lookup by ID. The factory creates it and must get true from
// InitFromSources before handing it out. Results, completion, abort and pause are atomic because
// the export thread and the controlling threads share them; the plain setters only store values
// and take no lock.
class Exporter final
    : public QDR::ObjectImpl<Exporter, IExporter, BE::IDataLockClient, Kvx::IAbort, QDR::IWeakReferenceCapable,
                             IVideoRenderContainer, AudioRenderContainerFace, IExporterImpl> {
public:
    Exporter();
    ~Exporter() override;

    // The session behind an exporter ID, or null.
    static QDR::InterfaceRef<IExporterImpl> Resolve(uint32_t exporterID);
    // The downcast is valid only while each IExporterImpl really is an Exporter; a second
    // implementer would make it undefined. A null reference gives a null pointer. The result is
    // not counted, so the caller must keep the reference for as long as it uses the pointer.
    static Exporter* From(const QDR::InterfaceRef<IExporterImpl>& ref)
    {
        return static_cast<Exporter*>(ref.Get_NoThrow());
    }

    // Construction from sources; false when no module matches.
    bool InitFromSources(const QDR::InterfaceRef<BE::IVideoSegmentProvider>& video,
                         const QDR::InterfaceRef<BE::IAudioGenerator>& audio,
                         const QDR::InterfaceRef<QDR::QDRUnknown>& markerOwner, uint32_t fileType, uint32_t classID,
                         const QDR::InterfaceRef<Kvx::IExporterParamContainer>& params, bool clipSource);

    // ---- IExporter ----
    int32_t BeginInstance(const UTF16String& outputPath, TickTime start, TickTime end,
                          QDR::InterfaceRef<QDR::QDRUnknown> argument) override;
    // Kept apart from the start and end given to BeginInstance: this writes mSetStartTime and
    // leaves mStartTime alone.
    void SetStartTime(TickTime time, bool flag) override
    {
        mSetStartTime = time;
        mSetStartFlag = flag;
    }
    bool IsComplete() override { return mCompleted; }
    bool WaitForCompletion(int32_t milliseconds) override
    {
        // The outcome of the wait is dropped and the flag decides, so a timeout normally gives
        // false. Completion must set mCompleted before it sets the event, or a woken waiter could
        // still read false.
        mCompletionEvent.Wait(milliseconds);
        return mCompleted;
    }
    bool Start() override;
    void Abort() override;
    void SetPaused(bool paused) override;
    bool IsPaused() override { return mPaused; }
    void SetSourceHasVideo(bool v) override { mSourceHasVideo = v; }
    void SetSourceHasAudio(bool v) override { mSourceHasAudio = v; }
    void SetExportAudio(bool v) override { mExportAudio = v; }
    void SetExportVideo(bool v) override { mExportVideo = v; }
    void SetRenderOption(bool value, uint32_t number) override
    {
        // Notes that a choice was made, since a call with false and 4 would otherwise look just
        // like the untouched defaults.
        mRenderOptionSet = true;
        mRenderOptionFlag = value;
        mRenderOptionNumber = number;
    }
    void SetRenderFlag(bool value) override { mRenderFlag = value; }
    void SetReserveMetaDataSpace(uint32_t value) override { mReserveMetaDataSpace = value; }
    void SetMaximumRenderQuality(bool value) override { mMaximumRenderQuality = value; }
    void GenerateDefaultParams(QDR::InterfaceRef<Kvx::IExporterParamContainer>& out) override;
    void SetParamContainer(QDR::InterfaceRef<Kvx::IExporterParamContainer> container) override
    {
        // A null container is ignored and the current one stays, so this call cannot take away
        // parameters the session already has.
        if (container)
            mParams = std::move(container);
    }
    // Gives out a reference to the session's own container, not a copy, so changes made through it
    // are changes to the session.
    void GetParamContainer(QDR::InterfaceRef<Kvx::IExporterParamContainer>& out) override { out = mParams; }
    int32_t PostProcessParams(bool exportVideo, bool exportAudio) override;
    void ParamChanged(bool exportVideo, bool exportAudio, const UTF16String& multiGroup, const UTF16String& identifier,
                      bool& changed, bool& rebuild) override;
    int32_t ParamButton(bool exportVideo, bool exportAudio, const UTF16String& multiGroup,
                        const UTF16String& identifier, bool& changed) override;
    // Refers to the live member. ResetChangeRecord empties it, so a caller that needs the list
    // later must copy it.
    ChangedParamList& GetChangedParams() override { return mChangedParams; }
    int32_t GenerateSummary(bool exportVideo, bool exportAudio, UTF16String& video, UTF16String& audio,
                            UTF16String& bitrate) override;
    // Zero is also the starting value, so it says nothing about success until the session is
    // complete.
    int32_t GetResult() override { return mResult; }
    int32_t QueryOutputFileList(std::vector<UTF16String>& out) override;
    int32_t QueryOutputExtension(UTF16String& out) override;
    void SetExportInfoText(const UTF16String& text) override { mInfoText = text; }
    void MultiGroupChanged(uint32_t index, bool& changed, bool& rebuild) override;
    void GetSystemPresetParams(QDR::InterfaceRef<Kvx::IExporterParamContainer>& out) override;
    QDR::ImmutableString GetStationName() override { return mStation; }
    UTF16String GetDescription() override;
    void SetRendererQuery(bool on) override { mRendererQueryOn = on; }
    int32_t QueryOutputSettings(bool exportVideo, bool exportAudio, uint32_t multiGroup, uint32_t& width,
                                uint32_t& height, qelmediatypes::FrameRate& rate, qelmediatypes::PixelAspectRatio& par,
                                int32_t& fieldType, double& sampleRate, int32_t& sampleType, int32_t& channelType,
                                uint32_t& lastValue) override;
    int32_t LoadLegacyParamsFromFile(const UTF16String& path, bool& exportVideo, bool& exportAudio) override;
    int32_t CountNativeProfileExtensions(uint32_t& count) override;
    int32_t GetNativeProfileExtension(uint32_t index, UTF16String& out) override;
    bool ValidateOutputSettings() override;
    // True only between switching the query on and getting an answer: on with no answer gives
    // true, on with an answer or off gives false.
    bool IsRendererQueryPending() override { return mRendererQueryOn && !mRendererQueryAnswer; }
    void GetPreviewFrame(QDR::InterfaceRef<QDR::QDRUnknown>& out) override;
    // Stored without a lock, so it belongs before the export starts running; the same holds for
    // the completion callback.
    void SetProgressCallback(ProgressCallback callback) override { mProgressCallback = std::move(callback); }
    void SetCompletionCallback(CompletionCallback callback) override { mCompletionCallback = std::move(callback); }
    QDR::InterfaceRef<IExporter> GetSelfReference() override { return QDR::InterfaceRef<IExporter>(this); }
    // Throws through Module() when no module has been bound yet, instead of giving a default
    // answer.
    bool WantsNoProgressBar() override { return Module()->WantsNoProgressBar(); }

    // ---- other faces ----
    void DataLockRevoked() override {}
    // Reads an atomic, so it can be polled from the export thread while another thread aborts.
    bool IsAborted() override { return mAborted; }
    void CreateFrameRenderer(QDR::InterfaceRef<QDR::QDRUnknown>& out, const qelmediatypes::FrameRate& rate) override;
    void ReleaseFrameRenderer(QDR::InterfaceRef<QDR::QDRUnknown> renderer) override;
    // True when the renderer answers the renderer query with frames.
    static bool AskRendererQuery(const QDR::InterfaceRef<QDR::QDRUnknown>& renderer);
    int32_t CreatePluginSoundRender(const TickTime& start, Kvx::AudioSampleType sampleType,
                                    Kvx::AudioChannelType channelType, const qelmediatypes::FrameRate& rate,
                                    SampleRendererRef& out) override;
    void ReleasePluginSoundRender(SampleRendererRef renderer) override;

    // ---- suite-facing operations ----
    int32_t GetExportInfo(uint32_t key, exExportInfoValueRec* record);
    void SetProgressText(const UTF16String& text);
    int32_t UpdateProgress(float fraction);
    void StorePreviewFrame(QDR::InterfaceRef<QDR::QDRUnknown> frame, TickTime time);
    // Returns at once unless the session is paused, as mRunEvent starts out set. The wait has no
    // timeout, so aborting a paused session must set the event as well, or the export thread would
    // never wake to notice.
    void WaitWhilePaused() { mRunEvent.Wait(-1); }

    // Parameter operations of the Param suite.
    void SetParamsVersion(uint32_t version);
    uint32_t GetParamsVersion();
    int32_t AddMultiGroup(uint32_t& index);
    int32_t AddParam(uint32_t index, const char* parent, const exNewParamRec* record, bool version1);
    int32_t AddParamGroup(uint32_t index, const char* parent, const char* identifier, const exUnichar* name,
                          uint32_t paramPair);
    int32_t ChangeParam(uint32_t index, const char* identifier, const exParamValueRec* record);
    int32_t GetParamValue(uint32_t index, const char* identifier, exParamValueRec* record);
    int32_t GetParamType(uint32_t index, const char* identifier, uint32_t* type);
    int32_t PruneParamGroup(uint32_t index, const char* identifier);
    int32_t SetParamName(uint32_t index, const char* identifier, const exUnichar* name);
    int32_t AddConstrainedValuePair(uint32_t index, const char* identifier, const void* value, const exUnichar* name);
    int32_t ClearConstrainedValues(uint32_t index, const char* identifier);
    uint32_t GetConstrainedValueCount(uint32_t index, const char* identifier);
    // The untyped pointer carries no size, so the caller must supply storage that fits the type of
    // the parameter.
    int32_t GetConstrainedValue(uint32_t index, const char* identifier, uint32_t ordinal, void* value);
    int32_t GetArbData(uint32_t index, const char* identifier, uint32_t* size, void* buffer);
    int32_t SetArbData(uint32_t index, const char* identifier, int32_t size, const void* data);
    uint32_t GetMultiGroupCount();
    int32_t SetConstrainedListIsOptional(uint32_t index, const char* identifier, bool flag);
    int32_t GetConstrainedValueName(uint32_t index, const char* identifier, uint32_t ordinal, UTF16String& out);

    // Zero until the session has been given an ID.
    int32_t GetExporterID() const { return mExporterID; }

private:
    // Turns a missing module into an exception, so callers can use the result without testing it.
    // Returning a counted reference also keeps the module alive during the call made on it.
    IExporterModuleRef Module() const
    {
        if (!mModule)
            throw QDR::NullInterfaceException();
        return mModule;
    }
    void EnsureID();
    // The list and its counter describe the same changes and must be cleared together.
    void ResetChangeRecord()
    {
        mChangedParams.clear();
        mChangeCount = 0;
    }
    // A template because the plug-in records share these three field names but no common base.
    // Only the three are written; the caller has to fill or clear the rest of the record.
    template <class Head>
    void FillHead(Head& head)
    {
        head.exporterID = uint32_t(mExporterID);
        head.privateData = mInstanceData;
        head.fileType = mFileType;
    }
    void RecordChange(const UTF16String& group, const UTF16String& identifier, bool groupChange);
    QDR::InterfaceRef<Kvx::IExporterParam> FindMultiGroup(uint32_t index);
    QDR::InterfaceRef<Kvx::IExporterParam> FindParam(uint32_t index, const char* identifier);

    bool QueryOutputFrameRate(qelmediatypes::FrameRate& out);
    void ExportRun();
    int32_t ExportOneFile(bool withMessage);
    int32_t ExportNumberedStills();
    int32_t FillExportRecord(exExportRec& record, bool withFile);
    void Complete();

    std::atomic<int64_t> mStillCount{0};
    // Opaque pointer that FillHead copies into the privateData of each record it fills.
    void* mInstanceData = nullptr;
    std::atomic<int32_t> mResult{0};
    bool mSourceHasVideo = false;
    bool mSourceHasAudio = false;
    bool mRendererQueryOn = false;
    bool mRendererQueryAnswer = false;
    TickTime mStartTime;
    TickTime mEndTime;
    bool mStillsAtFrameRate = false;
    qelmediatypes::FrameRate mStillFrameRate;
    // Paired with mCompletionEvent: the flag answers IsComplete without blocking, the event wakes
    // threads in WaitForCompletion.
    std::atomic<bool> mCompleted{false};
    std::atomic<bool> mAborted{false};
    ManualResetEvent mCompletionEvent;
    std::atomic<bool> mPaused{false};
    // Must be the opposite of mPaused: set while running, reset while paused.
    ManualResetEvent mRunEvent{true};
    uint32_t mFileType = 0;
    QDR::InterfaceRef<QDR::QDRUnknown> mInstanceArgument;
    int32_t mExporterID = 0;
    // The invalid time means that none was given, as zero is itself a usable start.
    TickTime mSetStartTime = qelmediatypes::kTime_Invalid;
    bool mSetStartFlag = false;
    QDR::ImmutableString mStation;
    bool mExportVideo = false;
    bool mExportAudio = false;
    zereviz::threads::AsyncThreadedExecutorPtr mExecutor;
    std::mutex mExecutorMutex;
    IExporterModuleRef mModule;
    // This or mAudioGenerator may be null, because the factory passes null for a stream that is
    // not exported.
    QDR::InterfaceRef<BE::IVideoSegmentProvider> mVideoSegments;
    QDR::InterfaceRef<BE::IAudioGenerator> mAudioGenerator;
    bool mClipSource = false;
    BE::IDataLockRef mDataLock;
    intptr_t mDataLockToken = 0;
    std::vector<QDR::InterfaceRef<QDR::QDRUnknown>> mVideoRenderers;
    // The export thread adds and removes audio renderers while Abort walks
    // them from another thread.
    std::mutex mAudioRenderersMutex;
    // Touch this only with mAudioRenderersMutex held; adding an element may move the storage under
    // a thread that is walking it.
    std::vector<SampleRendererRef> mAudioRenderers;
    QDR::InterfaceRef<Kvx::IExporterParamContainer> mParams;
    UTF16String mOutputPath;
    QDR::InterfaceRef<ExporterFileObject> mOutputFile;
    int32_t mOutputFileHandle = 0;
    QDR::InterfaceRef<TimelineSuiteObject> mTimeline;
    int32_t mTimelineHandle = 0;
    bool mRenderOptionSet = false;
    bool mRenderOptionFlag = false;
    uint32_t mRenderOptionNumber = 4;
    bool mRenderFlag = false;
    uint32_t mReserveMetaDataSpace = 0;
    bool mMaximumRenderQuality = false;
    QDR::CriticalSection mLock;
    ProgressCallback mProgressCallback;
    CompletionCallback mCompletionCallback;
    std::vector<UTF16String> mOutputFileList;
    // The outputs of the running export as they were before it: a failed or
    // aborted run removes what it wrote.
    struct OutputBefore {
        UTF16String path;
        // Tells a missing file from an empty one, since both have size 0: missing is false with 0,
        // empty is true with 0.
        bool existed = false;
        uint64_t size = 0;
        // Needed beside the size, because a file rewritten with the same number of bytes differs
        // only here.
        int64_t modified = 0;
    };
    std::vector<OutputBefore> mRunOutputs;
    // Has to run before the path is first written. Noted later, the run's own file would look like
    // one that existed before and cleanup could not tell them apart.
    void NoteOutput(const UTF16String& path);
    void RemoveFailedOutputs();
    // The most a run's outputs can need: the uncompressed size of its frames
    // and samples plus a margin (0: not known). A run past it is stopped.
    uint64_t OutputBound();
    // Zero means no limit is known and must not be compared as a size, or the first byte would
    // exceed it. 64 bits are needed: a 1920 by 1080 frame at 4 bytes a pixel takes 8,294,400
    // bytes, so 518 frames already pass the 32-bit range.
    std::atomic<uint64_t> mOutputBound{0};
    // Separate from mAborted, so a run stopped for its size can be told from one that was aborted
    // on request.
    std::atomic<bool> mRunaway{false};
    UTF16String mInfoText;
    ChangedParamList mChangedParams;
    int mChangeCount = 0;
    // Progress throttle and preview frame.
    float mLastProgress = 0.0f;
    // Milliseconds in 32 bits wrap after about 49.7 days. An unsigned difference stays right
    // across the wrap: from 4294967290 to 4 is 10.
    uint32_t mLastProgressTime = 0;
    QDR::InterfaceRef<QDR::QDRUnknown> mPreviewFrame;
    TickTime mPreviewReferenceTime;
};

// The output file object behind a File-suite handle, or null.
QDR::InterfaceRef<IExporterFileObject> ResolveFileObject(uint32_t handle);

// The monotonic clock of the progress throttle, in milliseconds.
uint32_t ProgressClockNow();

// The name of still `index` of `count` made from the output path.
UTF16String GenerateNumberedFileName(const UTF16String& path, int64_t index, int64_t count);

// Registers the export suites; the result of the last registration.
int RegisterExportSuites();

} // namespace Zq

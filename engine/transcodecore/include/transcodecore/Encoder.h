// The encoder: one encode job from a source sequence to the files of one
// exporter module, its interface (IEncoder, slots in table order) and the
// engine's own progress message.
//
// The batch library calls these slots by other names:
//
// | Batch name                                      | Slot here                              |
// |-------------------------------------------------|----------------------------------------|
// | GetFirstPreview, GetSecondPreview               | 7 GetSourcePreview, 8 GetOutputPreview |
// | IEncoderPreview::GetBounds, RenderFrame         | GetFrameRect, GetPreviewFrame          |
// | GetOutputExtension (without the dot)            | 20 QueryOutputExtension                |
// | GetExportResult                                 | 28 GetResult                           |
// | SetExporterText                                 | 41 SetOutputName (info text only; the  |
// |                                                 |    path written is set by Encode)      |
// | SetXMPData                                      | 45 SetXMP                              |
// | SetRemoveXMPPantry                              | 49 SetMarkersFlag                      |
// | SetStartTimeCode                                | 50 SetTimecodeBase                     |
// | SetSkyloomProject                               | 51 (does nothing)                      |
// | GetOutputSettings (ninth value "bit rate")      | 54 QueryOutputSettings (its last)      |
// | SetUsePreviewFiles, SetUseMaximumRenderQuality, | 57 SetUsePreviews, 58                  |
// |   SetUseFrameBlending                           |   SetMaxRenderQuality, 59 SetFrameBlending |
// | SetMediaInfo                                    | 60 SetSourceMedia                      |
// | SetExecutor                                     | 62 SetCompletionExecutor               |
// | IEncoderFactory::CreateEncoder (out reference)  | CreateEncoder returns the encoder and  |
// |                                                 |   raises NullInterfaceException        |
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "QDR/Listener.h"
#include "QDR/Message.h"
#include "QDR/Station.h"
#include "QDR/WeakReference.h"
#include "qelcore/Threads.h"
#include "qelmediatypes/TickTime.h"
#include "BE/Project.h"
#include "transcodecore/EncoderPreview.h"
#include "transcodecore/EngineConstants.h"
#include "transcodecore/FiltersParams.h"
#include "transcodecore/Preset.h"
#include "transcodecore/SkyloomManager.h"
#include "transcodecore/StandardFilters.h"
#include "afterjobhost/PostEncoder.h"
#include "writerhost/Exporter.h"

namespace TranscodeCore {

using zereviz::UTF16String;
using ContainerRef = QDR::InterfaceRef<Kvx::IExporterParamContainer>;

// Result codes of an encode.
inline constexpr QDR::Result kResultEmptyRange = int32_t(0xA0140258);
// As with the other codes here, the top bit of the literal is set, so the cast yields a negative
// value and a test for a result below zero sees a failure.
inline constexpr QDR::Result kResultStartFailed = int32_t(0xA0140259);
inline constexpr QDR::Result kResultLegacyFileRefused = int32_t(0xA01401C3);
inline constexpr QDR::Result kResultPostEncodeFailed = int32_t(0xA00F0001);
// ApplyPresetChecked can return this code. The interface's ApplyPreset returns nothing, so a
// caller that must know about a refused preset needs the checked call.
inline constexpr QDR::Result kResultPresetOfOtherFormat = int32_t(0xA01401C4);

// What a post-encode step reports, relayed on the encoder's station.
class TRANSCODECORE_EXPORT OperationProgressMessage : public QDR::MessageImpl<OperationProgressMessage> {
public:
    // The text is taken by value and moved into the message, so a caller that passes a temporary
    // pays for no second copy.
    OperationProgressMessage(UTF16String description, float progress, bool flag)
        : mDescription(std::move(description)), mProgress(progress), mFlag(flag)
    {
    }
    // The reference points into the message, so a listener that needs the text after its handler
    // returns must copy it.
    const UTF16String& GetDescription() const { return mDescription; }
    float GetProgress() const { return mProgress; }
    bool GetFlag() const { return mFlag; }

private:
    UTF16String mDescription;
    float mProgress;
    bool mFlag;
};

// The record of LoadLegacyParamsFromFile.
struct LegacyParamsRecord {
    UTF16String writerFormatName;
    UTF16String name;
    UTF16String comments;
    // Both flags start false, so a record that no reader has filled asks for neither video nor
    // audio.
    bool exportVideo = false;
    bool exportAudio = false;
};

// The contract through which callers drive an encode job. The trailing numbers are positions in
// the method table, 4 to 65, and the Encoder class adds its own from 66. Removing, inserting or
// reordering a method here moves all later ones, and code built against the old order would then
// call the wrong slot. That is why the reserved entries stay declared.
class IEncoder : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IEncoder;
    virtual ContainerRef GetExportParams() = 0;                           // 4
    virtual ContainerRef GetPostProcParams() = 0;                         // 5
    virtual ContainerRef GetFilterParams() = 0;                           // 6
    virtual IEncoderPreviewRef GetSourcePreview() = 0;                    // 7
    virtual IEncoderPreviewRef GetOutputPreview() = 0;                    // 8
    virtual QDR::InterfaceRef<QDR::QDRUnknown> GetCuePointEditor() = 0;   // 9
    virtual QDR::InterfaceRef<IStandardFilters> GetStandardFilters() = 0; // 10
    // The second argument, rebuild, is separate from the switch itself. SetDoEmulation has no such
    // argument, and its implementation only stores the value.
    virtual QDR::Result SetExportAudio(bool on, bool rebuild) = 0;        // 11
    virtual QDR::Result SetExportVideo(bool on, bool rebuild) = 0;        // 12
    virtual bool DoesNotSupportAudioOnly() = 0;                           // 13
    virtual bool DoesAudio() = 0;                                         // 14
    virtual bool DoesVideo() = 0;                                         // 15
    virtual QDR::Result SetDoEmulation(bool on) = 0;                      // 16
    virtual bool GetExportAudio() = 0;                                    // 17
    virtual bool GetExportVideo() = 0;                                    // 18
    virtual bool GetDoEmulation() = 0;                                    // 19
    virtual QDR::Result QueryOutputExtension(UTF16String& out) = 0;       // 20
    virtual void GetOutputFiles(std::vector<UTF16String>& files) = 0;     // 21
    virtual QDR::Result SetExportParams(ContainerRef container) = 0;      // 22
    // Returns a reference of the same type as its argument, unlike the three container getters
    // above, which return by value. Pass a named variable that outlives the use of the result.
    virtual ContainerRef& GetSystemPresetParams(ContainerRef& out) = 0;   // 23
    // Both times are modifiable references, so a caller cannot pass temporaries and should expect
    // that its variables may differ after the call. Keep a copy if the requested range is needed
    // later.
    virtual QDR::Result Encode(UTF16String outputPath, qelmediatypes::TickTime& inTime,
                               qelmediatypes::TickTime& outTime) = 0;                                      // 24
    // One slot serves both directions and there is no separate resume, so a caller that wants a
    // particular state asks IsPaused first.
    virtual QDR::Result TogglePause() = 0;                                                                 // 25
    virtual bool IsPaused() = 0;                                                                           // 26
    virtual QDR::Result Abort() = 0;                                                                       // 27
    virtual QDR::Result GetResult() = 0;                                                                   // 28
    // The listener is a plain pointer, which carries no ownership. Whoever adds one keeps it alive
    // and calls RemoveListener before destroying it.
    virtual void AddListener(QDR::Listener* listener) = 0;                                                 // 29
    virtual void RemoveListener(QDR::Listener* listener) = 0;                                              // 30
    virtual QDR::Result LoadLegacyParamsFromFile(const UTF16String& path, LegacyParamsRecord& record) = 0; // 31
    virtual void ApplyPreset(QDR::InterfaceRef<IPreset> preset) = 0;                                       // 32
    virtual QDR::Result CreatePresetFromSettings(QDR::InterfaceRef<IPreset>& preset) = 0;                  // 33
    // The answer comes back through the two flags, since the method returns nothing. ParamButton,
    // by contrast, returns a result and has only the changed flag.
    virtual void ExportParamChanged(const UTF16String& multiGroup, const UTF16String& identifier, bool& changed,
                                    bool& rebuild) = 0; // 34
    virtual bool ValidateOutputSettings() = 0;          // 35
    virtual QDR::Result ParamButton(const UTF16String& multiGroup, const UTF16String& identifier,
                                    bool& changed) = 0;                                      // 36
    virtual Zq::ChangedParamList GetChangedParams(const UTF16String& multiGroup) = 0;        // 37
    // Holds position 38 in the table. The class implements it with an empty body, and slot 39 with
    // a constant false.
    virtual void Reserved38() = 0;                                                           // 38
    virtual bool Reserved39() = 0;                                                           // 39
    virtual void GetWorkArea(qelmediatypes::TickTime& in, qelmediatypes::TickTime& out) = 0; // 40
    virtual void SetOutputName(UTF16String name) = 0;                                        // 41
    virtual QDR::Result CountNativeProfileExtensions(uint32_t& count) = 0;                   // 42
    // Goes with CountNativeProfileExtensions, which gives the number of entries. Both numbers are
    // unsigned, so handle a count of 0 before computing a last index: 0 - 1 wraps to 4294967295.
    virtual QDR::Result GetNativeProfileExtension(uint32_t index, UTF16String& out) = 0;     // 43
    virtual QDR::Result GetXMP(Kvx::BinaryData& out) = 0;                                    // 44
    virtual QDR::Result SetXMP(Kvx::BinaryData xmp) = 0;                                     // 45
    virtual QDR::Result SetTopLevelTemplateFilePath(UTF16String path) = 0;                   // 46
    virtual QDR::Result SetPantryTemplateFilePath(UTF16String path) = 0;                     // 47
    virtual QDR::Result SetXMPExportOptions(uint32_t options) = 0;                           // 48
    virtual QDR::Result SetMarkersFlag(bool on) = 0;                                         // 49
    virtual QDR::Result SetTimecodeBase(qelmediatypes::TickTime base) = 0;                   // 50
    virtual void Reserved51(void* unused) = 0;                                               // 51
    virtual SkyloomProject* GetSkyloomProject() = 0;                                         // 52
    virtual QDR::Result GetOutputSummary(UTF16String& textA, UTF16String& textB, UTF16String& textC,
                                         UTF16String& summary1, UTF16String& summary2,
                                         UTF16String& summary3) = 0; // 53
    // Nine values come back through references and the return value is only the status. A caller
    // needs a variable for each, even for those it ignores, and should look at the status before
    // using them.
    virtual QDR::Result QueryOutputSettings(uint32_t& width, uint32_t& height, qelmediatypes::FrameRate& rate,
                                            qelmediatypes::PixelAspectRatio& par, int32_t& fieldType,
                                            double& sampleRate, int32_t& sampleType, int32_t& channelType,
                                            uint32_t& lastValue) = 0;                    // 54
    virtual QDR::Result SetTargetIndex(int32_t index) = 0;                               // 55
    virtual void SetRenderAsPreview(bool on) = 0;                                        // 56
    virtual void SetUsePreviews(bool on) = 0;                                            // 57
    virtual void SetMaxRenderQuality(bool on) = 0;                                       // 58
    virtual void SetFrameBlending(bool on) = 0;                                          // 59
    virtual void SetSourceMedia(const SourceMedia& media) = 0;                           // 60
    virtual bool IsStillSequence() = 0;                                                  // 61
    // The executor is handed over by value, so the encoder keeps its own pointer whatever the
    // caller later does with its variable.
    virtual void SetCompletionExecutor(zereviz::threads::AsyncExecutorPtr executor) = 0; // 62
    virtual void WriteJobReport(UTF16String clientName, UTF16String inputFileType) = 0;  // 63
    virtual void SetProgressCallback(std::function<void(float)> callback) = 0;           // 64
    virtual void SetSecondCallback(std::function<void(float)> callback) = 0;             // 65
};
using IEncoderRef = QDR::InterfaceRef<IEncoder>;

// One object plays four parts: the job interface, a target of weak references, the filter settings
// (a base class, not a member) and a listener for messages. Construction takes no arguments;
// Initialize supplies sequence, module and session, after which the setters fill in plain members
// for Encode to work with. State and result are atomics because the job finishes on another thread
// than the one that controls it. CreateEncoder yields an encoder that is already initialised.
class TRANSCODECORE_EXPORT Encoder : public IEncoder,
                                     public QDR::IWeakReferenceCapable,
                                     public StandardFilters,
                                     public QDR::Listener {
public:
    // Takes no sequence, module or session, so the object is not ready for Encode until Initialize
    // has been called.
    Encoder();

    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;
    QDR::WeakReference GetWeakReference() override;

    // IEncoder
    ContainerRef GetExportParams() override;
    ContainerRef GetPostProcParams() override;
    ContainerRef GetFilterParams() override;
    IEncoderPreviewRef GetSourcePreview() override { return mSourcePreview; }
    // Gives the preview current at the time of the call. RebuildOutputPreview builds a new one for
    // a changed target or crop, so fetch it again after such a change instead of keeping an older
    // reference.
    IEncoderPreviewRef GetOutputPreview() override { return mOutputPreview; }
    QDR::InterfaceRef<QDR::QDRUnknown> GetCuePointEditor() override { return mCuePointEditor; }
    QDR::InterfaceRef<IStandardFilters> GetStandardFilters() override;
    QDR::Result SetExportAudio(bool on, bool rebuild) override;
    QDR::Result SetExportVideo(bool on, bool rebuild) override;
    bool DoesNotSupportAudioOnly() override;
    bool DoesAudio() override;
    bool DoesVideo() override;
    // Only records the choice and always reports 0; no preview or parameter is touched here.
    QDR::Result SetDoEmulation(bool on) override
    {
        mDoEmulation = on;
        return 0;
    }
    // Reports the stored switch, which starts false. DoesAudio is a separate question with its own
    // implementation, so the two need not agree.
    bool GetExportAudio() override { return mExportAudio; }
    bool GetExportVideo() override { return mExportVideo; }
    bool GetDoEmulation() override { return mDoEmulation; }
    QDR::Result QueryOutputExtension(UTF16String& out) override;
    void GetOutputFiles(std::vector<UTF16String>& files) override;
    QDR::Result SetExportParams(ContainerRef container) override;
    ContainerRef& GetSystemPresetParams(ContainerRef& out) override;
    QDR::Result Encode(UTF16String outputPath, qelmediatypes::TickTime& inTime,
                       qelmediatypes::TickTime& outTime) override;
    QDR::Result TogglePause() override;
    bool IsPaused() override;
    QDR::Result Abort() override;
    // The value starts at 0, so 0 is also the answer before any encode has run. Look at GetState
    // as well to tell an unused encoder from a finished one.
    QDR::Result GetResult() override { return mResult.load(); }
    void AddListener(QDR::Listener* listener) override;
    void RemoveListener(QDR::Listener* listener) override;
    QDR::Result LoadLegacyParamsFromFile(const UTF16String& path, LegacyParamsRecord& record) override;
    void ApplyPreset(QDR::InterfaceRef<IPreset> preset) override;
    QDR::Result CreatePresetFromSettings(QDR::InterfaceRef<IPreset>& preset) override;
    void ExportParamChanged(const UTF16String& multiGroup, const UTF16String& identifier, bool& changed,
                            bool& rebuild) override;
    bool ValidateOutputSettings() override;
    QDR::Result ParamButton(const UTF16String& multiGroup, const UTF16String& identifier, bool& changed) override;
    Zq::ChangedParamList GetChangedParams(const UTF16String& multiGroup) override;
    void Reserved38() override {}
    bool Reserved39() override { return false; }
    void GetWorkArea(qelmediatypes::TickTime& in, qelmediatypes::TickTime& out) override;
    void SetOutputName(UTF16String name) override;
    QDR::Result CountNativeProfileExtensions(uint32_t& count) override;
    QDR::Result GetNativeProfileExtension(uint32_t index, UTF16String& out) override;
    // Hands back the source metadata last given to SetXMP, not what WriteOutputXMP produces.
    // Without an earlier SetXMP the data is default-constructed, and the result is still 0.
    QDR::Result GetXMP(Kvx::BinaryData& out) override
    {
        out = mSourceXMP;
        return 0;
    }
    // Replaces the earlier metadata as a whole and does not parse it, so a result of 0 says
    // nothing about whether the data is well formed.
    QDR::Result SetXMP(Kvx::BinaryData xmp) override
    {
        mSourceXMP = std::move(xmp);
        return 0;
    }
    // Stores the path without opening it. A path to a file that does not exist also returns 0
    // here, so a mistake can only show when the template is used.
    QDR::Result SetTopLevelTemplateFilePath(UTF16String path) override
    {
        mTopLevelTemplatePath = std::move(path);
        return 0;
    }
    QDR::Result SetPantryTemplateFilePath(UTF16String path) override
    {
        mPantryTemplatePath = std::move(path);
        return 0;
    }
    // The bits are kept as given, with no check for unknown ones; a second call replaces the first
    // and does not combine with it.
    QDR::Result SetXMPExportOptions(uint32_t options) override
    {
        mXMPExportOptions = options;
        return 0;
    }
    // The flag is true until this is called, so a caller has to pass false explicitly to turn it
    // off.
    QDR::Result SetMarkersFlag(bool on) override
    {
        mMarkersFlag = on;
        return 0;
    }
    QDR::Result SetTimecodeBase(qelmediatypes::TickTime base) override
    {
        mTimecodeBase = base;
        return 0;
    }
    void Reserved51(void*) override {}
    // Points at a member of the encoder, so it is never null, must not be deleted, and is valid
    // only while the caller keeps the encoder alive.
    SkyloomProject* GetSkyloomProject() override { return &mSkyloomProject; }
    QDR::Result GetOutputSummary(UTF16String& textA, UTF16String& textB, UTF16String& textC, UTF16String& summary1,
                                 UTF16String& summary2, UTF16String& summary3) override;
    QDR::Result QueryOutputSettings(uint32_t& width, uint32_t& height, qelmediatypes::FrameRate& rate,
                                    qelmediatypes::PixelAspectRatio& par, int32_t& fieldType, double& sampleRate,
                                    int32_t& sampleType, int32_t& channelType, uint32_t& lastValue) override;
    QDR::Result SetTargetIndex(int32_t index) override;
    void SetRenderAsPreview(bool on) override;
    void SetUsePreviews(bool on) override;
    void SetMaxRenderQuality(bool on) override;
    // The class qualifier is essential: an unqualified call would find this same method and
    // recurse without end. The value is kept by the filter base, so the encoder has no member of
    // its own for it.
    void SetFrameBlending(bool on) override { StandardFilters::SetFrameBlending(on); }
    // Keeps a copy of the record, so later changes to the caller's object do not reach the
    // encoder; call again to pass them on.
    void SetSourceMedia(const SourceMedia& media) override { mSourceMedia = media; }
    bool IsStillSequence() override;
    // A plain assignment without a lock, while completion work may run on another thread. Set the
    // executor before Encode, not during a job.
    void SetCompletionExecutor(zereviz::threads::AsyncExecutorPtr executor) override
    {
        mCompletionExecutor = std::move(executor);
    }
    void WriteJobReport(UTF16String clientName, UTF16String inputFileType) override;
    // Replaces the earlier callback; passing an empty function removes it. Calling an empty
    // std::function throws std::bad_function_call, so code that reports progress must test the
    // member first. As no lock is taken, install it before the job starts.
    void SetProgressCallback(std::function<void(float)> callback) override { mProgressCallback = std::move(callback); }
    void SetSecondCallback(std::function<void(float)> callback) override { mSecondCallback = std::move(callback); }

    // The class's own slots.
    virtual QDR::Result SetExportSession(Zq::IExporterRef session, Zq::IExporterModuleRef module,
                                         uint32_t& flags); // 66
    // Second step of construction. The flags come by value here, while SetExportSession takes them
    // as a modifiable reference and may change the caller's variable.
    virtual QDR::Result Initialize(const BE::ISequenceRef& sourceSequence, Zq::IExporterModuleRef module,
                                   Zq::IExporterRef session, UTF16String outputPath, uint32_t flags); // 67
    // Holds the host object through a counted reference for the encoder's lifetime, or until
    // another call replaces it. Passing an empty reference lets go of it earlier.
    virtual void SetHostReference(QDR::InterfaceRef<QDR::QDRUnknown> reference)                       // 68
    {
        mHostReference = std::move(reference);
    }
    // Saves the two clones into the debug project, as a file in the
    // preferences folder.
    virtual void DumpProject(BE::ISequenceRef sourceClone, BE::ISequenceRef outputClone); // 69

    // The filter sub-object's overrides.
    void SetCropState(bool on) override;
    // Answers from the encoder's own mirror and does not ask the filter base. Any code that
    // changes the crop state must therefore update mCropStateMirror too, or the two will disagree.
    bool GetCropState() override { return mCropStateMirror; }
    void SetCropType(int32_t type) override;
    void SetCropRect(const FilterRect& rect) override;
    QDR::InterfaceRef<StandardFilters> GetSelfRef() override;

    // Job state: 0 idle, 1 aborted, 2 paused, 3 running.
    int32_t GetState() const { return mState.load(); }
    // A reference to the encoder's own station, on which listeners receive its messages. The
    // exporter's station is kept apart in mExporterStation and is not handed out here.
    const QDR::StationID& GetStation() const { return mStation; }
    // Refers to the member itself, which Encode sets to the path it is given. Copy the text if it
    // must survive another Encode or the encoder.
    const UTF16String& GetOutputPath() const { return mOutputPath; }
    // The progress handler (also what a session's progress callback calls).
    void HandleProgress(float progress);

    // ApplyPreset with its result: 0, kResultPresetOfOtherFormat or the
    // session's post-processing result.
    QDR::Result ApplyPresetChecked(const QDR::InterfaceRef<IPreset>& preset);

    // The end-of-job record's pieces.
    void GetVideoSummary(uint32_t& width, uint32_t& height, UTF16String& frameRateText);
    // Not static, unlike GetErrorKind below, so it can use mFormatNames, a map of the same type as
    // the one FormatNameTable returns.
    std::string GetFormatName(const Zq::IExporterModuleRef& module);
    // Depends on the code alone and uses no encoder state, so it can be called without an encoder.
    static void GetErrorKind(QDR::Result code, UTF16String& kind);

    // Test seam: runs inside the after-encode step where the output XMP is
    // written (an exception thrown there must not lose the completion).
    static void SetXMPStepHookForTesting(std::function<void()> hook);
    // The project the debug switch "DumpProject" saves into (tests).
    BE::IProjectRef GetDebugProject() const { return mDebugProject; }
    // Returns a counted reference, so the parameters stay alive for the caller even if the encoder
    // goes away.
    IFiltersParamsRef GetFiltersParams() const { return mFiltersParams; }

protected:
    // Protected so that outside code can neither delete an encoder nor put one on the stack; its
    // life ends through the reference count.
    ~Encoder() override;
    // Entry point for messages the encoder receives as a Listener. It is protected because
    // messages arrive through the base class and not by a direct call.
    void HandleMessage(const QDR::Message& message) override;

private:
    // This accessor and Module return the reference holder itself, not a copy, so an assignment
    // through the result changes what the encoder holds.
    Zq::IExporterRef& Session();
    Zq::IExporterModuleRef& Module();
    void OnComplete();
    void Resync();
    void AfterEncode();
    // Forms a pair with StopListeningToSession. When the session is replaced, stop listening to
    // the old one first, or its messages would keep arriving during the next job.
    void ListenToSession();
    void StopListeningToSession();
    void WriteOutputXMP();
    // The output preview built again for the current target; with a crop
    // rectangle, at the size that crop gives (the crop overrides).
    void RebuildOutputPreview(const FilterRect* cropRect, bool reapplyCrop);
    void RefreshPreviews();
    void CopyMarkers(const BE::ISequenceRef& source, const BE::ISequenceRef& output);

    // Shared ownership lets the record outlive the encoder: a weak reference that still holds it
    // can find out that the object is gone without touching freed memory.
    std::shared_ptr<QDR::WeakReferenceRecord> mBlock;
    std::atomic<bool> mFirstRef{false};
    UTF16String mOutputPath;
    BE::ISequenceRef mSourceSequence;
    SourceMedia mSourceMedia;
    uint32_t mFactoryFlags = 0;
    // Members are destroyed in reverse order of declaration. Unless cleared earlier,
    // mExporterModule is thus released before this session, and mSourceSequence after it. Moving
    // these lines changes that order.
    Zq::IExporterRef mExportSession;
    ContainerRef mExportParams;
    QDR::InterfaceRef<IPreset> mPreset;
    ContainerRef mFilterParams;
    ContainerRef mPostProcParams;
    IEncoderPreviewRef mSourcePreview;
    IEncoderPreviewRef mOutputPreview;
    QDR::InterfaceRef<QDR::QDRUnknown> mCuePointEditor;
    // The encoder's own station, the one GetStation returns. The next member belongs to the
    // exporter's side; mixing them up would send messages to the wrong listeners.
    QDR::StationID mStation;
    QDR::StationID mExporterStation;
    QDR::InterfaceRef<QDR::QDRUnknown> mHostReference;
    Zq::IExporterModuleRef mExporterModule;
    QDR::InterfaceRef<AfterJobHost::IPostEncoder> mPostEncoder;
    IFiltersParamsRef mFiltersParams;
    // The copy of the crop state that GetCropState returns. It starts false and has to change
    // together with the state in the filter base.
    bool mCropStateMirror = false;
    bool mExportAudio = false;
    bool mExportVideo = false;
    bool mDoEmulation = false;
    // The only switch in this class that starts true.
    bool mMarkersFlag = true;
    UTF16String mOutputName;
    Kvx::BinaryData mSourceXMP;
    uint32_t mXMPExportOptions = 0;
    UTF16String mTopLevelTemplatePath;
    UTF16String mPantryTemplatePath;
    qelmediatypes::TickTime mInTime;
    qelmediatypes::TickTime mOutTime;
    qelmediatypes::TickTime mTimecodeBase;
    // Written by Abort and TogglePause on the UI thread, read by the
    // after-encode step on another.
    std::atomic<int32_t> mState{0};
    int32_t mTargetIndex = 0;
    bool mRenderAsPreview = false;
    bool mUsePreviews = false;
    bool mMaxRenderQuality = false;
    // Atomic because GetResult may be called from a different thread than the one that finishes
    // the job. It is separate from mState, so reading both does not give a single consistent
    // snapshot.
    std::atomic<QDR::Result> mResult{0};
    // Held by value, so it lives and dies with the encoder. GetSkyloomProject hands out its
    // address.
    SkyloomProject mSkyloomProject;
    std::map<UTF16String, std::string> mFormatNames;
    BE::IProjectRef mDebugProject;
    zereviz::threads::AsyncExecutorPtr mCompletionExecutor;
    std::function<void(float)> mProgressCallback;
    std::function<void(float)> mSecondCallback;
};

// The format names by "<file type>_<class ID>" in upper-case hexadecimal.
TRANSCODECORE_EXPORT const std::map<UTF16String, std::string>& FormatNameTable();

// The host's usage-logging service of the end-of-job record.
class IUsageDataLog : public QDR::QDRUnknown {
public:
    // The five reserved entries fill slots 4 to 8 so that OpenGroup lands on 9. Dropping one would
    // move OpenGroup to 8, and calls into the host's object would reach the wrong function.
    virtual void Reserved4() = 0;
    virtual void Reserved5() = 0;
    virtual void Reserved6() = 0;
    virtual void Reserved7() = 0;
    virtual void Reserved8() = 0;
    // Comes first in use: it writes the group's number through the pointer, and that number is
    // then passed to AddEntry for each entry. The caller provides the variable.
    virtual void OpenGroup(const std::string& category, const std::string& type, const std::string& name,
                           int32_t* group) = 0;                                                 // 9
    // Keys and values are both text, so numbers have to be formatted before they are logged.
    virtual void AddEntry(int32_t group, const std::string& key, const std::string& value) = 0; // 10
};
// Found by its interface ID. Its one method leads to the log object that takes the entries, so a
// caller goes from the service to the data log, then to a group and its entries.
class IUsageLogService : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_UsageLog;
    virtual QDR::InterfaceRef<IUsageDataLog> GetDataLog() = 0; // 4
};

// A new export session for the sequence and module, through the exporter
// factory's CreateExporter with a new parameter container.
TRANSCODECORE_EXPORT Zq::IExporterRef CreateExportSession(BE::ISequenceRef sequence, Zq::IExporterModuleRef module);

// A new, initialised encoder; raises QDR::NullInterfaceException for an
// empty module or a failed construction. The path is the encoder's copy.
TRANSCODECORE_EXPORT IEncoderRef CreateEncoder(const BE::ISequenceRef& sequence,
                                               QDR::InterfaceRef<QDR::QDRUnknown> hostReference,
                                               Zq::IExporterModuleRef module, UTF16String outputPath, uint32_t& flags);

} // namespace TranscodeCore

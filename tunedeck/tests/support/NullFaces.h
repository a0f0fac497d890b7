// Interface faces that answer every operation with nothing: the bases of
// the settings model's test doubles, which override what a test watches.
#pragma once

#include "transcodecore/EncoderFactory.h"
#include "writerhost/Exporter.h"

// The faces name every argument of the interface they stand for.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace tdtest {

// Works as a base of QDR::ObjectImpl in DoubleEncoder, which overrides only the operations a test
// scripts or records. Results are value-initialised, so a bool is false and a reference is empty,
// and output arguments keep what the caller put in them. Each override must match
// TranscodeCore::IEncoder exactly: a changed signature there stops the build here, and a new pure
// virtual operation needs an answer here before the doubles can be instantiated.
class NullEncoderFace : public TranscodeCore::IEncoder {
public:
    using ContainerRef = TranscodeCore::ContainerRef;
    using IEncoderPreviewRef = TranscodeCore::IEncoderPreviewRef;
    using IStandardFilters = TranscodeCore::IStandardFilters;
    using IPreset = TranscodeCore::IPreset;
    using LegacyParamsRecord = TranscodeCore::LegacyParamsRecord;
    using SkyloomProject = TranscodeCore::SkyloomProject;
    using SourceMedia = TranscodeCore::SourceMedia;
    using UTF16String = zereviz::UTF16String;

    // DoubleEncoder replaces this and the next two getters with its own containers. A double built
    // directly on this face hands out empty references, so code under test that dereferences a
    // container needs the override.
    ContainerRef GetExportParams() override { return ContainerRef{}; }
    ContainerRef GetPostProcParams() override { return ContainerRef{}; }
    ContainerRef GetFilterParams() override { return ContainerRef{}; }
    // DoubleEncoder leaves both preview getters as they are, so a model running over it gets an
    // empty reference for the source and the output preview alike.
    IEncoderPreviewRef GetSourcePreview() override { return IEncoderPreviewRef{}; }
    IEncoderPreviewRef GetOutputPreview() override { return IEncoderPreviewRef{}; }
    QDR::InterfaceRef<QDR::QDRUnknown> GetCuePointEditor() override { return QDR::InterfaceRef<QDR::QDRUnknown>{}; }
    QDR::InterfaceRef<IStandardFilters> GetStandardFilters() override { return QDR::InterfaceRef<IStandardFilters>{}; }
    // The switch is not stored: GetExportAudio below still answers false after
    // SetExportAudio(true, ...). A double that must read back what was set has to override the
    // setter and the getter together, as DoubleEncoder does for audio, video and emulation.
    QDR::Result SetExportAudio(bool on, bool rebuild) override { return QDR::Result{}; }
    QDR::Result SetExportVideo(bool on, bool rebuild) override { return QDR::Result{}; }
    bool DoesNotSupportAudioOnly() override { return bool{}; }
    // DoubleEncoder does not override DoesAudio or DoesVideo, so its encoder answers false to both
    // even when its TestModule, with video and audio true by default, answers true. A test that
    // depends on the encoder's own answer must add the override.
    bool DoesAudio() override { return bool{}; }
    bool DoesVideo() override { return bool{}; }
    QDR::Result SetDoEmulation(bool on) override { return QDR::Result{}; }
    bool GetExportAudio() override { return bool{}; }
    bool GetExportVideo() override { return bool{}; }
    bool GetDoEmulation() override { return bool{}; }
    // The string is left as it came in, so a caller that passes "mp4" still holds "mp4"
    // afterwards. The returned result is the only other answer.
    QDR::Result QueryOutputExtension(UTF16String& out) override { return QDR::Result{}; }
    void GetOutputFiles(std::vector<UTF16String>& files) override {}
    QDR::Result SetExportParams(ContainerRef container) override { return QDR::Result{}; }
    // The interface returns a reference, so the caller's own argument is handed back: a
    // default-made container would be a temporary that is gone on return. The returned reference
    // and `out` are therefore the same object, with its content unchanged.
    ContainerRef& GetSystemPresetParams(ContainerRef& out) override { return out; }
    // Returns at once without touching the path or the two times, and calls no progress or
    // completion function. A test that waits for the end of an encode has to produce that signal
    // itself.
    QDR::Result Encode(UTF16String outputPath, qelmediatypes::TickTime& inTime,
                       qelmediatypes::TickTime& outTime) override
    {
        return QDR::Result{};
    }
    QDR::Result TogglePause() override { return QDR::Result{}; }
    bool IsPaused() override { return bool{}; }
    QDR::Result Abort() override { return QDR::Result{}; }
    QDR::Result GetResult() override { return QDR::Result{}; }
    // The pointer is not kept, so no message reaches the listener through this face, and
    // RemoveListener has nothing to undo whatever the order or number of calls.
    void AddListener(QDR::Listener* listener) override {}
    void RemoveListener(QDR::Listener* listener) override {}
    QDR::Result LoadLegacyParamsFromFile(const UTF16String& path, LegacyParamsRecord& record) override
    {
        return QDR::Result{};
    }
    void ApplyPreset(QDR::InterfaceRef<IPreset> preset) override {}
    QDR::Result CreatePresetFromSettings(QDR::InterfaceRef<IPreset>& preset) override { return QDR::Result{}; }
    // Neither flag is written, so a caller that did not initialise them reads indeterminate
    // values. DoubleEncoder overrides this to log the call and set both to false.
    void ExportParamChanged(const UTF16String& multiGroup, const UTF16String& identifier, bool& changed,
                            bool& rebuild) override
    {
    }
    // The default is a refusal, because bool{} is false. DoubleEncoder answers from its `validate`
    // member instead, which starts as true.
    bool ValidateOutputSettings() override { return bool{}; }
    QDR::Result ParamButton(const UTF16String& multiGroup, const UTF16String& identifier, bool& changed) override
    {
        return QDR::Result{};
    }
    // Returned by value, so each call gives a fresh empty list, unlike GetChangedParams of the
    // exporter face below, which returns a reference to one lasting list.
    Zq::ChangedParamList GetChangedParams(const UTF16String& multiGroup) override { return Zq::ChangedParamList{}; }
    void Reserved38() override {}
    bool Reserved39() override { return bool{}; }
    void GetWorkArea(qelmediatypes::TickTime& in, qelmediatypes::TickTime& out) override {}
    void SetOutputName(UTF16String name) override {}
    // `count` is not set to zero here. A caller that starts it at 0 finds no extensions to ask
    // for, while one that starts it at 2 still sees 2 and goes on to the getter below, which
    // leaves its string unchanged.
    QDR::Result CountNativeProfileExtensions(uint32_t& count) override { return QDR::Result{}; }
    QDR::Result GetNativeProfileExtension(uint32_t index, UTF16String& out) override { return QDR::Result{}; }
    QDR::Result GetXMP(Kvx::BinaryData& out) override { return QDR::Result{}; }
    QDR::Result SetXMP(Kvx::BinaryData xmp) override { return QDR::Result{}; }
    QDR::Result SetTopLevelTemplateFilePath(UTF16String path) override { return QDR::Result{}; }
    QDR::Result SetPantryTemplateFilePath(UTF16String path) override { return QDR::Result{}; }
    QDR::Result SetXMPExportOptions(uint32_t options) override { return QDR::Result{}; }
    QDR::Result SetMarkersFlag(bool on) override { return QDR::Result{}; }
    QDR::Result SetTimecodeBase(qelmediatypes::TickTime base) override { return QDR::Result{}; }
    void Reserved51(void* unused) override {}
    SkyloomProject* GetSkyloomProject() override { return nullptr; }
    QDR::Result GetOutputSummary(UTF16String& textA, UTF16String& textB, UTF16String& textC, UTF16String& summary1,
                                 UTF16String& summary2, UTF16String& summary3) override
    {
        return QDR::Result{};
    }
    // None of the nine outputs is written, so width, height, rate and the rest stay at the
    // caller's initial values. A double whose caller uses them must fill them in.
    QDR::Result QueryOutputSettings(uint32_t& width, uint32_t& height, qelmediatypes::FrameRate& rate,
                                    qelmediatypes::PixelAspectRatio& par, int32_t& fieldType, double& sampleRate,
                                    int32_t& sampleType, int32_t& channelType, uint32_t& lastValue) override
    {
        return QDR::Result{};
    }
    QDR::Result SetTargetIndex(int32_t index) override { return QDR::Result{}; }
    void SetRenderAsPreview(bool on) override {}
    void SetUsePreviews(bool on) override {}
    void SetMaxRenderQuality(bool on) override {}
    void SetFrameBlending(bool on) override {}
    void SetSourceMedia(const SourceMedia& media) override {}
    bool IsStillSequence() override { return bool{}; }
    // The executor is taken by value and released on return. The two callback setters below drop
    // their functions in the same way, so nothing captured in them is kept alive by the encoder.
    void SetCompletionExecutor(zereviz::threads::AsyncExecutorPtr executor) override {}
    void WriteJobReport(UTF16String clientName, UTF16String inputFileType) override {}
    void SetProgressCallback(std::function<void(float)> callback) override {}
    void SetSecondCallback(std::function<void(float)> callback) override {}
};

// HostObjectDouble joins this face with the model's link interfaces, and its own overrides cover
// only those links. The exporter operations it shows to the model are therefore the ones answered
// here.
class NullExporterFace : public Zq::IExporter {
public:
    using UTF16String = zereviz::UTF16String;
    using TickTime = qelmediatypes::TickTime;
    using ChangedParamList = Zq::ChangedParamList;
    using ProgressCallback = Zq::ProgressCallback;
    using CompletionCallback = Zq::CompletionCallback;
    using IExporter = Zq::IExporter;

    int32_t BeginInstance(const UTF16String& outputPath, TickTime start, TickTime end,
                          QDR::InterfaceRef<QDR::QDRUnknown> argument) override
    {
        return int32_t{};
    }
    void SetStartTime(TickTime time, bool flag) override {}
    // Stays false even after Start, and WaitForCompletion returns false immediately whatever the
    // timeout. Code that polls until completion would not finish over this face without an
    // override.
    bool IsComplete() override { return bool{}; }
    bool WaitForCompletion(int32_t milliseconds) override { return bool{}; }
    bool Start() override { return bool{}; }
    void Abort() override {}
    void SetPaused(bool paused) override {}
    bool IsPaused() override { return bool{}; }
    void SetSourceHasVideo(bool) override {}
    void SetSourceHasAudio(bool) override {}
    void SetExportAudio(bool) override {}
    void SetExportVideo(bool) override {}
    void SetRenderOption(bool value, uint32_t number) override {}
    void SetRenderFlag(bool value) override {}
    void SetReserveMetaDataSpace(uint32_t value) override {}
    void SetMaximumRenderQuality(bool value) override {}
    void GenerateDefaultParams(QDR::InterfaceRef<Kvx::IExporterParamContainer>& out) override {}
    void SetParamContainer(QDR::InterfaceRef<Kvx::IExporterParamContainer> container) override {}
    void GetParamContainer(QDR::InterfaceRef<Kvx::IExporterParamContainer>& out) override {}
    int32_t PostProcessParams(bool exportVideo, bool exportAudio) override { return int32_t{}; }
    void ParamChanged(bool exportVideo, bool exportAudio, const UTF16String& multiGroup, const UTF16String& identifier,
                      bool& changed, bool& rebuild) override
    {
    }
    int32_t ParamButton(bool exportVideo, bool exportAudio, const UTF16String& multiGroup,
                        const UTF16String& identifier, bool& changed) override
    {
        return int32_t{};
    }
    // The reference must outlive the call, so the list is a function-local static, made on first
    // use and kept until the program ends. It is shared by every object built on this face: an
    // entry added through one exporter is seen through another, and in later tests of the same
    // process.
    ChangedParamList& GetChangedParams() override
    {
        static ChangedParamList s;
        return s;
    }
    int32_t GenerateSummary(bool exportVideo, bool exportAudio, UTF16String& video, UTF16String& audio,
                            UTF16String& bitrate) override
    {
        return int32_t{};
    }
    int32_t GetResult() override { return int32_t{}; }
    int32_t QueryOutputFileList(std::vector<UTF16String>& out) override { return int32_t{}; }
    int32_t QueryOutputExtension(UTF16String& out) override { return int32_t{}; }
    void SetExportInfoText(const UTF16String& text) override {}
    void MultiGroupChanged(uint32_t index, bool& changed, bool& rebuild) override {}
    void GetSystemPresetParams(QDR::InterfaceRef<Kvx::IExporterParamContainer>& out) override {}
    QDR::ImmutableString GetStationName() override { return QDR::ImmutableString{}; }
    UTF16String GetDescription() override { return UTF16String{}; }
    void SetRendererQuery(bool on) override {}
    int32_t QueryOutputSettings(bool exportVideo, bool exportAudio, uint32_t multiGroup, uint32_t& width,
                                uint32_t& height, qelmediatypes::FrameRate& rate, qelmediatypes::PixelAspectRatio& par,
                                int32_t& fieldType, double& sampleRate, int32_t& sampleType, int32_t& channelType,
                                uint32_t& lastValue) override
    {
        return int32_t{};
    }
    int32_t LoadLegacyParamsFromFile(const UTF16String& path, bool& exportVideo, bool& exportAudio) override
    {
        return int32_t{};
    }
    int32_t CountNativeProfileExtensions(uint32_t& count) override { return int32_t{}; }
    int32_t GetNativeProfileExtension(uint32_t index, UTF16String& out) override { return int32_t{}; }
    bool ValidateOutputSettings() override { return bool{}; }
    bool IsRendererQueryPending() override { return bool{}; }
    void GetPreviewFrame(QDR::InterfaceRef<QDR::QDRUnknown>& out) override {}
    void SetProgressCallback(ProgressCallback callback) override {}
    void SetCompletionCallback(CompletionCallback callback) override {}
    // Answers an empty reference rather than the object itself, so a caller cannot get back to the
    // double this way unless a derived class overrides it.
    QDR::InterfaceRef<IExporter> GetSelfReference() override { return QDR::InterfaceRef<IExporter>{}; }
    bool WantsNoProgressBar() override { return bool{}; }
};

// DoubleEncoderFactory overrides the module lookups, both ways of creating an encoder and
// GetSelfRef. PrepareExportForPreset and CreateSequenceFromFile keep the answers given here.
class NullEncoderFactoryFace : public TranscodeCore::IEncoderFactory {
public:
    using UTF16String = zereviz::UTF16String;
    using IEncoderRef = TranscodeCore::IEncoderRef;
    using IPreset = TranscodeCore::IPreset;
    using IEncoderFactory = TranscodeCore::IEncoderFactory;

    Zq::ExporterModuleList GetExporterModules() override { return Zq::ExporterModuleList{}; }
    Zq::IExporterModuleRef FindExporterModule(uint32_t fileType, uint32_t classID) override
    {
        return Zq::IExporterModuleRef{};
    }
    // An empty reference stands for no encoder made, and `flags` keeps the caller's value.
    IEncoderRef CreateEncoder(BE::ISequenceRef sourceSequence, QDR::InterfaceRef<QDR::QDRUnknown> hostReference,
                              Zq::IExporterModuleRef module, UTF16String outputPath, uint32_t& flags) override
    {
        return IEncoderRef{};
    }
    IEncoderRef CreateEncoderForSession(BE::ISequenceRef sourceSequence,
                                        QDR::InterfaceRef<QDR::QDRUnknown> hostReference, Zq::IExporterRef session,
                                        Zq::IExporterModuleRef module, uint32_t& flags) override
    {
        return IEncoderRef{};
    }
    QDR::InterfaceRef<QDR::QDRUnknown> PrepareExportForPreset(BE::ISequenceRef sourceSequence,
                                                              QDR::InterfaceRef<IPreset> preset) override
    {
        return QDR::InterfaceRef<QDR::QDRUnknown>{};
    }
    Zq::IExporterModuleRef FindExporterModuleForSettingsFile(const UTF16String& path) override
    {
        return Zq::IExporterModuleRef{};
    }
    // The caller's `sequence` is not reset: a reference that already held a source still holds it
    // afterwards, so the argument alone does not tell whether a file was opened.
    QDR::Result CreateSequenceFromFile(const UTF16String& path, BE::ISequenceRef& sequence) override
    {
        return QDR::Result{};
    }
    QDR::InterfaceRef<IEncoderFactory> GetSelfRef() override { return QDR::InterfaceRef<IEncoderFactory>{}; }
};

} // namespace tdtest

#pragma GCC diagnostic pop

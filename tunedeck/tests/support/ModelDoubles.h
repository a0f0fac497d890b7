// Test support of the settings model: a recording double of the engine's
// encoder factory and encoder (registered under kEncoderFactoryClassID,
// answering from a script, with WriterHost's real parameter containers and
// real engine presets), scripted save-preset callbacks, a host-object
// double, a source sequence of a settable length, a listener that records
// every message on the transcoder's station, and a fixture that runs the
// model over the real preset managers in a temporary tree.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../TuneDeckTest.h"
#include "NullFaces.h"
#include "QDR/ObjectImpl.h"
#include "transcodecore/PresetManager.h"
#include "tunedeck/Messages.h"
#include "tunedeck/Transcoder.h"

namespace tdtest {

using ContainerRef = QDR::InterfaceRef<Kvx::IExporterParamContainer>;
using ParamRef = QDR::InterfaceRef<Kvx::IExporterParam>;
using qelmediatypes::TickTime;
using zereviz::UTF16String;

inline TickTime Seconds(double s) { return TickTime::SecondsToTime(s); }
inline uint32_t FourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// The calls the doubles saw, in order ("CreateEncoder(MP4)", ...).
struct CallLog {
    std::mutex lock;
    std::vector<std::string> calls;
    void Add(std::string call);
    size_t Count(const std::string& prefix);
    std::vector<std::string> Take();
};
CallLog& Calls();

// A source whose length a test sets (and may change later).
class FakeSequence : public QDR::ObjectImpl<FakeSequence, BE::ISequence> {
public:
    explicit FakeSequence(TickTime duration) : duration(duration) {}
    UTF16String GetName() override { return u"Sequence"; }
    BE::IActionRef CreateSetNameAction(const UTF16String&) override { return {}; }
    QDR::GUID GetID() override { return {}; }
    BE::ITrackGroupRef GetTrackGroup(BE::MediaType) override { return {}; }
    BE::FrameRate GetVideoFrameRate() override { return {}; }
    BE::FrameRect GetFrameRect() override { return {}; }
    qelmediatypes::PixelAspectRatio GetPixelAspectRatio() override { return {}; }
    qelmediatypes::FieldType GetFieldType() override { return {}; }
    BE::FrameRate GetAudioFrameRate() override { return {}; }
    Kvx::AudioChannelType GetAudioChannelType() override { return {}; }
    int32_t GetTimeDisplay() override { return 0; }
    TickTime GetStartTime() override { return qelmediatypes::kTime_Zero; }
    TickTime GetEndTime() override { return duration; }
    QDR::Result Reserved17() override { return 0; }
    QDR::Result Reserved18() override { return 0; }
    QDR::Result Reserved19() override { return 0; }
    QDR::Result Reserved20() override { return 0; }
    QDR::Result Reserved21() override { return 0; }
    QDR::Result Reserved22() override { return 0; }
    QDR::Result Reserved23() override { return 0; }
    BE::ISequenceRef Clone() override { return {}; }

    TickTime duration;
};

// An exporter module of the given identity and abilities.
class TestModule : public QDR::ObjectImpl<TestModule, Zq::IExporterModule> {
public:
    TestModule(const char (&fileType)[5], const char (&classID)[5], UTF16String name, UTF16String extension = u"mp4")
        : classID(FourCC(classID)), fileType(FourCC(fileType)), name(std::move(name)), extension(std::move(extension))
    {
    }
    bool IsAvailable() override { return true; }
    uint32_t GetClassID() override { return classID; }
    uint32_t GetFileType() override { return fileType; }
    UTF16String GetName() override { return name; }
    bool DoesVideo() override { return video; }
    bool DoesAudio() override { return audio; }
    bool SingleFrame() override { return singleFrame; }
    bool WantsNoProgressBar() override { return false; }
    bool GetReservedFlag() override { return false; }
    bool HideInUI() override { return hidden; }
    bool DoesNotSupportAudioOnly() override { return false; }
    uint32_t MaxAudiences() override { return maxAudiences; }
    bool HasImporterForFileType() override { return false; }
    UTF16String GetDefaultExtension() override { return extension; }
    Zq::IExporterModuleRef GetSelfReference() override { return Zq::IExporterModuleRef(this); }
    void SetPlugin(QDR::InterfaceRef<QDR::QDRUnknown>) override {}
    ContainerRef GetSystemPresetParams(uint32_t, int32_t) override { return {}; }
    int32_t CallEntry(int32_t, void*, void*) override { return 0; }
    int32_t Startup(uint32_t, bool) override { return 0; }

    uint32_t classID, fileType;
    UTF16String name, extension;
    bool video = true, audio = true, hidden = false, singleFrame = false;
    uint32_t maxAudiences = 10;
};
using TestModuleRef = QDR::InterfaceRef<TestModule>;

// The encoder double: real containers, real presets, a scripted answer for
// every operation the model reads.
class DoubleEncoder : public QDR::ObjectImpl<DoubleEncoder, NullEncoderFace> {
public:
    explicit DoubleEncoder(Zq::IExporterModuleRef module);

    ContainerRef GetExportParams() override { return exportParams; }
    ContainerRef GetPostProcParams() override { return postProcParams; }
    ContainerRef GetFilterParams() override { return filterParams; }
    QDR::InterfaceRef<QDR::QDRUnknown> GetCuePointEditor() override { return {}; }
    QDR::Result SetExportAudio(bool on, bool notify) override;
    QDR::Result SetExportVideo(bool on, bool notify) override;
    QDR::Result SetDoEmulation(bool on) override;
    bool GetExportAudio() override { return exportAudio; }
    bool GetExportVideo() override { return exportVideo; }
    bool GetDoEmulation() override { return doEmulation; }
    QDR::Result QueryOutputExtension(UTF16String& out) override;
    QDR::Result SetExportParams(ContainerRef container) override;
    ContainerRef& GetSystemPresetParams(ContainerRef& out) override;
    QDR::Result LoadLegacyParamsFromFile(const UTF16String& path, TranscodeCore::LegacyParamsRecord& record) override;
    void ApplyPreset(QDR::InterfaceRef<TranscodeCore::IPreset> preset) override;
    QDR::Result CreatePresetFromSettings(QDR::InterfaceRef<TranscodeCore::IPreset>& preset) override;
    bool ValidateOutputSettings() override { return validate; }
    QDR::Result SetTargetIndex(int32_t index) override;
    void Reserved51(void* value) override;
    void ExportParamChanged(const UTF16String& multiGroup, const UTF16String& identifier, bool& changed,
                            bool& rebuild) override
    {
        Calls().Add("ExportParamChanged(" + Narrow(multiGroup) + "," + Narrow(identifier) + ")");
        changed = rebuild = false;
    }

    Zq::IExporterModuleRef module;
    ContainerRef exportParams, postProcParams, filterParams, predefinedTargets;
    bool exportAudio = true, exportVideo = true, doEmulation = false;
    bool validate = true;
    int32_t legacyAnswer = 0;
    TranscodeCore::LegacyParamsRecord legacyRecord;
    TranscodeCore::IPresetRef applied;
    // The value that presets made from the settings carry in "P".
    int32_t settingsValue = 0;
};
using DoubleEncoderRef = QDR::InterfaceRef<DoubleEncoder>;

// The encoder factory double.
class DoubleEncoderFactory : public QDR::ObjectImpl<DoubleEncoderFactory, NullEncoderFactoryFace> {
public:
    enum class Answer { Encoder, Empty, Throw };

    Zq::ExporterModuleList GetExporterModules() override;
    Zq::IExporterModuleRef FindExporterModule(uint32_t fileType, uint32_t classID) override;
    TranscodeCore::IEncoderRef CreateEncoder(BE::ISequenceRef sequence, QDR::InterfaceRef<QDR::QDRUnknown> item,
                                             Zq::IExporterModuleRef module, UTF16String path, uint32_t& flags) override;
    TranscodeCore::IEncoderRef CreateEncoderForSession(BE::ISequenceRef sequence,
                                                       QDR::InterfaceRef<QDR::QDRUnknown> hostReference,
                                                       Zq::IExporterRef session, Zq::IExporterModuleRef module,
                                                       uint32_t& flags) override;
    Zq::IExporterModuleRef FindExporterModuleForSettingsFile(const UTF16String& path) override;
    QDR::InterfaceRef<TranscodeCore::IEncoderFactory> GetSelfRef() override { return this; }

    Zq::ExporterModuleList modules;
    Answer answer = Answer::Encoder;
    Zq::IExporterModuleRef legacyModule;
    // Runs on every encoder made, before it is handed out.
    std::function<void(DoubleEncoder&)> setup;
    DoubleEncoderRef last;
};

// Registers the factory double under kEncoderFactoryClassID while alive.
class FactoryRegistration {
public:
    explicit FactoryRegistration(QDR::InterfaceRef<DoubleEncoderFactory> factory);
    ~FactoryRegistration();
};

// A multi-group target appended to the container, with one child group.
ParamRef AddTarget(const ContainerRef& container, const UTF16String& name, uint32_t targetID,
                   const UTF16String& identifier, uint32_t bitRate = 0);
// A group with one child parameter appended to the container.
ParamRef AddGroup(const ContainerRef& container, const UTF16String& identifier, bool childDisabled = false);
QDR::InterfaceRef<Kvx::IExporterParamEditor> Edit(const ParamRef& param);
// A real engine preset of the module's format whose export parameters hold
// one integer "P".
TranscodeCore::IPresetRef MakePreset(const UTF16String& name, Zq::IExporterModule& module, int32_t value = 0);
int32_t ValueOfP(const TranscodeCore::IPresetRef& preset);

// What the scripted callbacks answer and what they were asked.
struct SaveScript {
    // One answer per question: a name to give (empty keeps the proposal),
    // or nothing to cancel. No answer left cancels.
    std::deque<std::optional<UTF16String>> names;
    std::deque<bool> overwrites;
    std::vector<UTF16String> asked;
    std::vector<UTF16String> confirmAsked;
    int destroyed = 0;
};

class ScriptedSaveCallbacks : public QVT::Transcoder::SavePresetCallbacks {
public:
    explicit ScriptedSaveCallbacks(SaveScript& script) : mScript(script) {}
    ~ScriptedSaveCallbacks() override { ++mScript.destroyed; }
    bool AskPresetName(UTF16String& name, bool& saveFilters, bool& saveOther) override;
    bool ConfirmOverwrite(const UTF16String& name) override;

private:
    SaveScript& mScript;
};
inline std::unique_ptr<QVT::Transcoder::SavePresetCallbacks> Scripted(SaveScript& script)
{
    return std::make_unique<ScriptedSaveCallbacks>(script);
}

// The host object of the host-object path: an export session face that
// also answers the model's link.
class HostObjectDouble
    : public QDR::ObjectImpl<HostObjectDouble, NullExporterFace, QVT::IHostObjectLink, QVT::IHostIntermediary> {
public:
    QDR::InterfaceRef<QVT::IHostIntermediary> GetIntermediary() override { return withIntermediary ? this : nullptr; }
    void TakeHostReference(QDR::InterfaceRef<QDR::QDRUnknown> reference) override;
    void TakeExportSwitches(bool exportVideo, bool exportAudio) override;
    void FillHostReference(QDR::InterfaceRef<QDR::QDRUnknown>& reference, uint32_t& value) override;

    bool withIntermediary = true;
    QDR::InterfaceRef<QDR::QDRUnknown> handedOut;
    QDR::InterfaceRef<QDR::QDRUnknown> takenBack;
    std::vector<std::string> calls;
};

// The host's callbacks with answers a test chooses.
class TestCallbacks : public QVT::TuneDeckCallbacks {
public:
    bool OnListNextEncodingFormat(QDR::InterfaceRef<Zq::IExporterModule> module, bool& select) override;
    bool AllowListNextPreset(uint32_t index, bool system, UTF16String name) override;
    bool AllowImportPreset(QDR::InterfaceRef<TranscodeCore::IPreset> preset) override;
    int32_t OnDeletePreset(uint32_t index, UTF16String name) override;
    int32_t OnCreateNewWriter() override;
    UTF16String OnFetchErrorOrWarningMessage(const char* key) override;
    bool OnListNextProperty(UTF16String identifier, QDR::InterfaceRef<Kvx::IExporterParam> param) override;

    std::function<bool(Zq::IExporterModule&, bool&)> listFormat;
    // Parameters (by identifier) the host hides from the views.
    std::vector<UTF16String> refusedProperties;
    std::function<bool(uint32_t, bool, const UTF16String&)> listPreset;
    bool allowImport = true;
    UTF16String hostText;
    std::vector<std::string> deleted;
};

// The configuration over a user and a system preset folder of the test.
class TestHostConfig : public TranscodeCore::AbstractHostConfig {
public:
    TestHostConfig(UTF16String userFolder, UTF16String systemFolder)
        : mUser(std::move(userFolder)), mSystem(std::move(systemFolder))
    {
    }
    std::unique_ptr<TranscodeCore::PresetHandlerFactory> CreatePresetHandlerFactory() override;
    UTF16String GetSystemPresetFolder(Zq::IExporterModuleRef) override { return mSystem; }

private:
    UTF16String mUser, mSystem;
};

// Every message on a station, by class name, in order.
class MessageRecorder : public QDR::Listener {
public:
    void HandleMessage(const QDR::Message& message) override;
    std::vector<std::string> Take();
    std::vector<std::string> messages;
    std::vector<QVT::Preset> selected;
    std::vector<uint64_t> visible;
    std::vector<uint32_t> removedKinds;
    std::function<void(const std::string&)> onMessage;
};
std::string MessageName(const QDR::Message& message);

// The model over the doubles: the Backend and the engine started, the
// factory double registered, user and system preset folders in the test's
// home.
class ModelTest : public TuneDeckTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new model with the test's callbacks and configuration, its station
    // recorded.
    boost::shared_ptr<QVT::Transcoder> Make(uint32_t mode = 0);
    // Adds a source of the length (seconds) to the model.
    QDR::InterfaceRef<FakeSequence> AddSource(double seconds = 3.0);
    // A system preset written as a file into the system folder.
    TranscodeCore::IPresetRef WriteSystemPreset(const UTF16String& name, Zq::IExporterModule& module, int32_t value);
    std::vector<std::string> UserPresetFiles() const;

    std::filesystem::path mUserFolder, mSystemFolder;
    QDR::InterfaceRef<DoubleEncoderFactory> mFactory;
    std::unique_ptr<FactoryRegistration> mRegistration;
    TestCallbacks* mCallbacks = nullptr;
    boost::shared_ptr<QVT::Transcoder> mModel;
    MessageRecorder mRecorder;
    TestModuleRef mMP4, mMOV;
};

} // namespace tdtest

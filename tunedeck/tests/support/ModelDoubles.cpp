/*
 * Stands in for the encoder, its factory, the host callbacks and the host object, so that a model
 * can be run against scripted answers. The encoder and its factory write calls as text into one
 * shared log, while the callbacks and the host object mostly keep records of their own. The
 * fixture brings up the backend, registers the factory double under the real factory's class ID,
 * then builds a model on demand and listens to its messages. An encoder's settings are reduced to
 * one integer, carried by a preset parameter named P, so a preset can be followed through apply
 * and create by its number. Teardown undoes the setup in nearly reverse order, delivering posted
 * messages before the things they may need are gone.
 */
#include "ModelDoubles.h"

#include <algorithm>

#include "BE/Backend.h"
#include "KLX/KLX.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/UILoop.h"
#include "appground/Preferences.h"
#include "qelcore/FileSupport.h"
#include "transcodecore/EncoderFactory.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "transcodecore/TranscodeCore.h"
#include "writerhost/ExporterParamContainer.h"
#include "writerhost/ExporterParams.h"

namespace tdtest {

// The lock guards the list, so doubles may log from more than one thread.
void CallLog::Add(std::string call)
{
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(std::move(call));
}

// Matches at position 0 only, so the prefix decides how wide the count is: "CreateEncoder" also
// counts "CreateEncoderForSession(...)", while "CreateEncoder(" does not.
size_t CallLog::Count(const std::string& prefix)
{
    std::lock_guard<std::mutex> guard(lock);
    return std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

// Swapping under the lock hands over the calls so far and leaves the log empty in one step, so no
// call is lost or returned twice.
std::vector<std::string> CallLog::Take()
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> out;
    out.swap(calls);
    return out;
}

// One log for the whole process, built on first use. It outlives a test, which is why the fixture
// empties it in both SetUp and TearDown.
CallLog& Calls()
{
    static CallLog sLog;
    return sLog;
}

// ---- parameters and presets -----------------------------------------------------

QDR::InterfaceRef<Kvx::IExporterParamEditor> Edit(const ParamRef& param)
{
    return QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(param);
}

// Adds a multi-group target holding one video tab group. The returned reference is the same object
// the container holds, so later edits through it show up in the container.
ParamRef AddTarget(const ContainerRef& container, const UTF16String& name, uint32_t targetID,
                   const UTF16String& identifier, uint32_t bitRate)
{
    ParamRef target = Zq::CreateExporterParamOfType(Kvx::IExporterParam::Type_multiGroup);
    auto editor = Edit(target);
    editor->SetName(name);
    editor->SetIdentifier(identifier);
    editor->SetTargetID(targetID);
    editor->SetTargetBitrate(bitRate);
    // The child container must be set before AddGroup below, which adds into whatever
    // GetChildParams returns.
    editor->SetChildParams(Zq::CreateExporterParamContainer());
    container->AddParam(target);
    AddGroup(target->GetChildParams(), u"KSTVVideoTabGroup");
    return target;
}

// Adds a group with a single integer child whose identifier is the group's plus ".value", for
// example "KSTVVideoTabGroup.value". Only the child takes the disabled flag; the group itself is
// left as created.
ParamRef AddGroup(const ContainerRef& container, const UTF16String& identifier, bool childDisabled)
{
    ParamRef group = Zq::CreateExporterParamOfType(Kvx::IExporterParam::Type_group);
    Edit(group)->SetIdentifier(identifier);
    Edit(group)->SetName(identifier);
    Edit(group)->SetChildParams(Zq::CreateExporterParamContainer());
    container->AddParam(group);
    ParamRef child = Zq::CreateExporterParamOfType(Kvx::IExporterParam::Type_int);
    Edit(child)->SetIdentifier(identifier + u".value");
    Edit(child)->SetIsDisabled(childDisabled);
    group->GetChildParams()->AddParam(child);
    return group;
}

// Builds a preset that names the module's class ID, file type and name, and whose only parameter
// is the integer P. ValueOfP reads that number back, which lets a test tell presets apart.
TranscodeCore::IPresetRef MakePreset(const UTF16String& name, Zq::IExporterModule& module, int32_t value)
{
    TranscodeCore::IPresetRef preset = TranscodeCore::CreatePreset();
    auto writable = QDR::QueryInterfaceRef<TranscodeCore::IPresetClass>(preset);
    writable->SetExporterClassID(module.GetClassID());
    writable->SetExporterFileType(module.GetFileType());
    writable->SetExporterName(module.GetName());
    ContainerRef container = Zq::CreateExporterParamContainer();
    ParamRef p = Zq::CreateExporterParamOfType(Kvx::IExporterParam::Type_int);
    Edit(p)->SetIdentifier(u"P");
    Kvx::ParamValue<int32_t> holder(value);
    Edit(p)->SetValue(&holder);
    container->AddParam(p);
    writable->SetExportParamContainer(container);
    preset->SetPresetName(name);
    return preset;
}

// Returns -1 for a null preset, a preset without parameters and one without P, so a preset made
// with the value -1 can't be told from these.
int32_t ValueOfP(const TranscodeCore::IPresetRef& preset)
{
    if (!preset || !preset->GetExportParamContainer())
        return -1;
    ParamRef p;
    preset->GetExportParamContainer()->FindParam(p, u"P", true);
    if (!p)
        return -1;
    Kvx::ParamValue<int32_t> holder(0);
    p->GetValue(&holder);
    return holder.GetValue();
}

// ---- the encoder double ------------------------------------------------------------

DoubleEncoder::DoubleEncoder(Zq::IExporterModuleRef module)
    : module(std::move(module)), exportParams(Zq::CreateExporterParamContainer()),
      postProcParams(Zq::CreateExporterParamContainer()), filterParams(Zq::CreateExporterParamContainer())
{
    // A new encoder starts with one target, ID 0 and identifier "0", so code that walks the
    // targets finds something without any scripting.
    AddTarget(exportParams, u"Target", 0, u"0");
}

// The flags are logged as digits: switching audio on without notifying gives
// "SetExportAudio(1,0)". The new state is kept in exportAudio for a test to read.
QDR::Result DoubleEncoder::SetExportAudio(bool on, bool notify)
{
    Calls().Add("SetExportAudio(" + std::to_string(on) + "," + std::to_string(notify) + ")");
    exportAudio = on;
    return 0;
}

QDR::Result DoubleEncoder::SetExportVideo(bool on, bool notify)
{
    Calls().Add("SetExportVideo(" + std::to_string(on) + "," + std::to_string(notify) + ")");
    exportVideo = on;
    return 0;
}

QDR::Result DoubleEncoder::SetDoEmulation(bool on)
{
    Calls().Add("SetDoEmulation(" + std::to_string(on) + ")");
    doEmulation = on;
    return 0;
}

// Not logged. Without a module the answer is an empty extension, and the result is still 0.
QDR::Result DoubleEncoder::QueryOutputExtension(UTF16String& out)
{
    out = module ? module->GetDefaultExtension() : UTF16String();
    return 0;
}

QDR::Result DoubleEncoder::SetExportParams(ContainerRef container)
{
    Calls().Add("SetExportParams");
    exportParams = container;
    return 0;
}

ContainerRef& DoubleEncoder::GetSystemPresetParams(ContainerRef& out)
{
    out = predefinedTargets;
    return out;
}

// The scripted record is copied out whatever legacyAnswer says, so a test can pair a failing
// result with a filled record.
QDR::Result DoubleEncoder::LoadLegacyParamsFromFile(const UTF16String& path, TranscodeCore::LegacyParamsRecord& record)
{
    Calls().Add("LoadLegacyParamsFromFile(" + Narrow(path) + ")");
    record = legacyRecord;
    return legacyAnswer;
}

// A null preset is logged and clears applied, but leaves settingsValue at the last number applied.
void DoubleEncoder::ApplyPreset(QDR::InterfaceRef<TranscodeCore::IPreset> preset)
{
    Calls().Add("ApplyPreset(" + (preset ? Narrow(preset->GetPresetName()) : std::string("null")) + ")");
    applied = preset;
    if (preset)
        settingsValue = ValueOfP(preset);
}

// Gives back what ApplyPreset stored: after a preset with P = 7 is applied, the new unnamed preset
// also has P = 7. The encoder must have a module here, since it is dereferenced.
QDR::Result DoubleEncoder::CreatePresetFromSettings(QDR::InterfaceRef<TranscodeCore::IPreset>& preset)
{
    Calls().Add("CreatePresetFromSettings");
    preset = MakePreset(UTF16String(), *module, settingsValue);
    return 0;
}

QDR::Result DoubleEncoder::SetTargetIndex(int32_t index)
{
    Calls().Add("SetTargetIndex(" + std::to_string(index) + ")");
    return 0;
}

// Logs under the name SetExtraSettings, and only whether the pointer was null, because an actual
// address would differ from run to run.
void DoubleEncoder::Reserved51(void* value)
{
    Calls().Add(std::string("SetExtraSettings(") + (value ? "address" : "null") + ")");
}

// ---- the factory double --------------------------------------------------------------

Zq::ExporterModuleList DoubleEncoderFactory::GetExporterModules() { return modules; }

// Both the file type and the class ID must match. The first match in list order wins, and an empty
// reference means none was found.
Zq::IExporterModuleRef DoubleEncoderFactory::FindExporterModule(uint32_t fileType, uint32_t classID)
{
    for (const auto& module : modules)
        if (module->GetFileType() == fileType && module->GetClassID() == classID)
            return module;
    return {};
}

TranscodeCore::IEncoderRef DoubleEncoderFactory::CreateEncoder(BE::ISequenceRef, QDR::InterfaceRef<QDR::QDRUnknown>,
                                                               Zq::IExporterModuleRef module, UTF16String,
                                                               uint32_t& flags)
{
    // Logged before the answer is chosen, so attempts that throw or return nothing are counted
    // too. With no module and flags 0 the entry is "CreateEncoder(null,0)".
    Calls().Add("CreateEncoder(" + (module ? Narrow(module->GetName()) : std::string("null")) + "," +
                std::to_string(flags) + ")");
    if (answer == Answer::Throw)
        throw QDR::NullInterfaceException();
    // When no encoder is made, last still refers to the one from an earlier call, if there was
    // one.
    if (answer == Answer::Empty || !module)
        return {};
    last = QDR::MakeObject<DoubleEncoder>(module);
    // The hook runs before the caller sees the encoder, so a test can change its parameters or
    // answers in time for the first use. The caller and last then share the same object.
    if (setup)
        setup(*last);
    return TranscodeCore::IEncoderRef(last.Get());
}

// Logs which arguments were present rather than their contents. Unlike CreateEncoder it ignores
// answer and setup, so it makes an encoder even while the other is scripted to fail.
TranscodeCore::IEncoderRef
DoubleEncoderFactory::CreateEncoderForSession(BE::ISequenceRef sequence,
                                              QDR::InterfaceRef<QDR::QDRUnknown> hostReference,
                                              Zq::IExporterRef session, Zq::IExporterModuleRef module, uint32_t& flags)
{
    Calls().Add(std::string("CreateEncoderForSession(") + (sequence ? "seq" : "none") + "," +
                (hostReference ? "ref" : "none") + "," + (session ? "session" : "none") + "," + std::to_string(flags) +
                ")");
    last = QDR::MakeObject<DoubleEncoder>(module);
    return TranscodeCore::IEncoderRef(last.Get());
}

Zq::IExporterModuleRef DoubleEncoderFactory::FindExporterModuleForSettingsFile(const UTF16String&)
{
    return legacyModule;
}

namespace {
// The class factory is given a plain function with no context argument, so the double it should
// hand out has to sit in this static slot.
QDR::InterfaceRef<DoubleEncoderFactory>& Registered()
{
    static QDR::InterfaceRef<DoubleEncoderFactory> sFactory;
    return sFactory;
}
// Hands out the registered object itself instead of a new one, so the model and the test work on
// the same double and the test sees its last encoder.
void CreateDoubleFactory(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<TranscodeCore::IEncoderFactory*>(Registered().Get()));
}
void NoCategories(std::vector<QDR::GUID>&) {}
} // namespace

// Fills the slot before registering, so a creation request finds the double at once. The class ID
// is unregistered first so that the double takes the place of whatever held it.
FactoryRegistration::FactoryRegistration(QDR::InterfaceRef<DoubleEncoderFactory> factory)
{
    Registered() = std::move(factory);
    QDR::ClassFactory::UnregisterQDRClass(TranscodeCore::kEncoderFactoryClassID);
    QDR::ClassFactory::RegisterQDRClass(TranscodeCore::kEncoderFactoryClassID, "kEncoderFactoryClassID",
                                        "EncoderFactoryDouble", &CreateDoubleFactory, &NoCategories);
}

// Unregisters before emptying the slot, so the class ID never leads to an empty slot. The earlier
// factory is not put back.
FactoryRegistration::~FactoryRegistration()
{
    QDR::ClassFactory::UnregisterQDRClass(TranscodeCore::kEncoderFactoryClassID);
    Registered() = nullptr;
}

// ---- callbacks and host object ---------------------------------------------------------

bool ScriptedSaveCallbacks::AskPresetName(UTF16String& name, bool& saveFilters, bool&)
{
    // Records the name as proposed, before any answer replaces it.
    mScript.asked.push_back(name);
    (void)saveFilters;
    // A script that has run out cancels, and so does an entry without a value. An entry with an
    // empty string accepts the proposed name, and any other string replaces it.
    if (mScript.names.empty())
        return false;
    std::optional<UTF16String> answer = mScript.names.front();
    mScript.names.pop_front();
    if (!answer)
        return false;
    if (!answer->empty())
        name = *answer;
    return true;
}

bool ScriptedSaveCallbacks::ConfirmOverwrite(const UTF16String& name)
{
    mScript.confirmAsked.push_back(name);
    // With no answers left the overwrite is refused, so an unexpected question can't replace a
    // preset.
    if (mScript.overwrites.empty())
        return false;
    const bool yes = mScript.overwrites.front();
    mScript.overwrites.pop_front();
    return yes;
}

void HostObjectDouble::TakeHostReference(QDR::InterfaceRef<QDR::QDRUnknown> reference)
{
    calls.push_back("TakeHostReference");
    takenBack = reference;
}

// Video comes first: "TakeExportSwitches(1,0)" means video on and audio off.
void HostObjectDouble::TakeExportSwitches(bool exportVideo, bool exportAudio)
{
    calls.push_back("TakeExportSwitches(" + std::to_string(exportVideo) + "," + std::to_string(exportAudio) + ")");
}

// Logs the value as it came in and leaves it unchanged. The object is kept in handedOut, so a test
// can compare it with takenBack.
void HostObjectDouble::FillHostReference(QDR::InterfaceRef<QDR::QDRUnknown>& reference, uint32_t& value)
{
    calls.push_back("FillHostReference(" + std::to_string(value) + ")");
    // Any counted object of its own stands for the host's reference.
    handedOut = QDR::InterfaceRef<QDR::QDRUnknown>(QDR::MakeObject<FakeSequence>(TickTime()).Get());
    reference = handedOut;
}

// A test's function decides if one is set; otherwise the base class's own answer applies.
bool TestCallbacks::OnListNextEncodingFormat(QDR::InterfaceRef<Zq::IExporterModule> module, bool& select)
{
    if (listFormat)
        return listFormat(*module, select);
    return TuneDeckCallbacks::OnListNextEncodingFormat(module, select);
}

bool TestCallbacks::AllowListNextPreset(uint32_t index, bool system, UTF16String name)
{
    return listPreset ? listPreset(index, system, name) : true;
}

// Every property is listed unless its identifier is in refusedProperties.
bool TestCallbacks::OnListNextProperty(UTF16String identifier, QDR::InterfaceRef<Kvx::IExporterParam>)
{
    return std::find(refusedProperties.begin(), refusedProperties.end(), identifier) == refusedProperties.end();
}

bool TestCallbacks::AllowImportPreset(QDR::InterfaceRef<TranscodeCore::IPreset>) { return allowImport; }

// Records the index and name together, for example "2:Fast".
int32_t TestCallbacks::OnDeletePreset(uint32_t index, UTF16String name)
{
    deleted.push_back(std::to_string(index) + ":" + Narrow(name));
    return 1;
}

// Goes to the shared log rather than a list of its own, so its place among the encoder and factory
// calls can be checked.
int32_t TestCallbacks::OnCreateNewWriter()
{
    Calls().Add("OnCreateNewWriter");
    return 1;
}

UTF16String TestCallbacks::OnFetchErrorOrWarningMessage(const char*) { return hostText; }

std::unique_ptr<TranscodeCore::PresetHandlerFactory> TestHostConfig::CreatePresetHandlerFactory()
{
    return std::make_unique<TranscodeCore::FileBasedPresetHandlerFactory>(mUser);
}

// ---- messages ------------------------------------------------------------------------------

std::string MessageName(const QDR::Message& m)
{
// Returns the message class's own name as text on a match. It contains a return, so it only works
// inside a function that returns a string. A type not listed below comes out as "other".
#define QVT_NAME_OF(Name)      \
    if (QVT::Name::Matches(m)) \
        return #Name;
    QVT_NAME_OF(TargetSelectionChanged)
    QVT_NAME_OF(TargetSettingsChanged)
    QVT_NAME_OF(MediaAdded)
    QVT_NAME_OF(MediaRemoved)
    QVT_NAME_OF(ExportRangeOptionChanged)
    QVT_NAME_OF(DiskSpaceRequirementChanged)
    QVT_NAME_OF(ExportWorkAreaChanged)
    QVT_NAME_OF(OutputFileNameChanged)
    QVT_NAME_OF(DialogElementsVisibleStatusChanged)
    QVT_NAME_OF(RefreshPropertyVault)
    QVT_NAME_OF(PropertyVaultRefreshed)
    QVT_NAME_OF(SettingsChanged)
    QVT_NAME_OF(UpdateAllSettings)
    QVT_NAME_OF(NewEventGenerated)
    QVT_NAME_OF(PresetListChanged)
    QVT_NAME_OF(FormatChanged)
    QVT_NAME_OF(SelectNewPreset)
    QVT_NAME_OF(PreviewTimeChanged)
    QVT_NAME_OF(PreviewTimeDisplayChanged)
    QVT_NAME_OF(MatchSequenceStatusChanged)
    QVT_NAME_OF(SelectedNewFormat)
    QVT_NAME_OF(CodecChanged)
    QVT_NAME_OF(PreviewWorkAreaChanged)
#undef QVT_NAME_OF
    return "other";
}

// Records the name of each message, plus the payload of three kinds. Each cast is valid only
// because Matches has just confirmed the type.
void MessageRecorder::HandleMessage(const QDR::Message& message)
{
    const std::string name = MessageName(message);
    messages.push_back(name);
    if (QVT::SelectNewPreset::Matches(message))
        selected.push_back(static_cast<const QVT::SelectNewPreset&>(message).GetPreset());
    if (QVT::DialogElementsVisibleStatusChanged::Matches(message))
        visible.push_back(static_cast<const QVT::DialogElementsVisibleStatusChanged&>(message).GetVisibleElements());
    if (QVT::MediaRemoved::Matches(message))
        removedKinds.push_back(static_cast<const QVT::MediaRemoved&>(message).GetMediaKind());
    // Runs last, so the hook already finds this message in the records.
    if (onMessage)
        onMessage(name);
}

// Empties the names only; selected, visible and removedKinds keep growing.
std::vector<std::string> MessageRecorder::Take()
{
    std::vector<std::string> out;
    out.swap(messages);
    return out;
}

// ---- the fixture ------------------------------------------------------------------------------

void ModelTest::SetUp()
{
    TuneDeckTest::SetUp();
    const auto prefs = zereviz::filesupport::Dir::PrefDir();
    if (!prefs.Exists())
        prefs.Create();
    // A failure here ends SetUp early and skips the test body, but GoogleTest still calls
    // TearDown, which therefore has to cope with a model that was never made.
    ASSERT_GE(BE::Initialize(), 0);
    Zq::RegisterExporterParamClasses();
    TranscodeCore::Initialize();
    KLX::SetApplicationType(3);
    mUserFolder = mHome / "user-presets";
    mSystemFolder = mHome / "system-presets";
    std::filesystem::create_directories(mUserFolder);
    std::filesystem::create_directories(mSystemFolder);
    mMP4 = QDR::MakeObject<TestModule>("MP4 ", "QVT ", u"MP4", u"mp4");
    mMOV = QDR::MakeObject<TestModule>("MooV", "QVT ", u"MOV", u"mov");
    mFactory = QDR::MakeObject<DoubleEncoderFactory>();
    mFactory->modules = {Zq::IExporterModuleRef(mMP4.Get()), Zq::IExporterModuleRef(mMOV.Get())};
    // Comes after TranscodeCore::Initialize, so the double replaces any encoder factory registered
    // up to this point.
    mRegistration = std::make_unique<FactoryRegistration>(mFactory);
    // Drops calls logged during setup or left by an earlier test, so a test starts with an empty
    // log.
    Calls().Take();
}

void ModelTest::TearDown()
{
    // The recorder must be detached while the model still exists, since the station ID is read
    // from it.
    if (mModel)
        QDR::StationUtils::RemoveListener(mModel->GetStationID(), &mRecorder);
    mModel.reset();
    // Delivers what is still posted while the factory double and TranscodeCore are up. A second
    // round follows Terminate, before the backend shuts down.
    QDR::UILoop::DeliverPosted();
    mRegistration.reset();
    mFactory = nullptr;
    TranscodeCore::Terminate();
    QDR::UILoop::DeliverPosted();
    BE::Shutdown();
    Calls().Take();
    KLX::SetApplicationType(0);
    TuneDeckTest::TearDown();
}

// Builds a model on the test's two preset folders. Calling it again replaces the previous model,
// but the recorder keeps the messages it already has.
boost::shared_ptr<QVT::Transcoder> ModelTest::Make(uint32_t mode)
{
    std::unique_ptr<TranscodeCore::AbstractHostConfig> config = std::make_unique<TestHostConfig>(
        zereviz::utility::UTF8to16(mUserFolder.string()), zereviz::utility::UTF8to16(mSystemFolder.string()));
    auto callbacks = std::make_unique<TestCallbacks>();
    // The plain pointer is taken before ownership moves on the next line, since callbacks is null
    // afterwards. It is valid only as long as the callbacks' owner keeps them.
    mCallbacks = callbacks.get();
    std::unique_ptr<QVT::AbstractTuneDeckCallbacks> owned(std::move(callbacks));
    if (mModel)
        QDR::StationUtils::RemoveListener(mModel->GetStationID(), &mRecorder);
    mModel.reset();
    mModel = QVT::Transcoder::Create(mode, config, owned);
    // The station ID exists only once the model does, so messages sent during Create are not
    // recorded.
    QDR::StationUtils::AddListener(mModel->GetStationID(), &mRecorder);
    return mModel;
}

// Needs a model from Make. The returned sequence is the one passed to the model, so a test can go
// on working with it.
QDR::InterfaceRef<FakeSequence> ModelTest::AddSource(double seconds)
{
    auto sequence = QDR::MakeObject<FakeSequence>(Seconds(seconds));
    mModel->AddMedia({}, BE::ISequenceRef(sequence.Get()), 0);
    return sequence;
}

// The file is named after the preset, so "Fast" goes to "Fast.epr" in the system folder, and two
// presets with one name share a path. A failed write fails the test but still returns the preset.
TranscodeCore::IPresetRef ModelTest::WriteSystemPreset(const UTF16String& name, Zq::IExporterModule& module,
                                                       int32_t value)
{
    TranscodeCore::IPresetRef preset = MakePreset(name, module, value);
    const auto path = mSystemFolder / (Narrow(name) + ".epr");
    EXPECT_GE(
        TranscodeCore::FileBasedPresetHandler::WritePresetToFile(preset, zereviz::utility::UTF8to16(path.string())), 0);
    return preset;
}

std::vector<std::string> ModelTest::UserPresetFiles() const
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(mUserFolder))
        if (entry.path().extension() == ".epr")
            files.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted to make comparisons
    // repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace tdtest

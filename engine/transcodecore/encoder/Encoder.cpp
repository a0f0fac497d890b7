// The encoder: construction, Initialize, Encode, the listener, progress,
// the after-encode step and the simple slots of IEncoder.
#include "transcodecore/Encoder.h"

#include <algorithm>
#include <mutex>

#include "EngineTrace.h"
#include "BE/Action.h"
#include "BE/Marker.h"
#include "XMPInternal.h"
#include "BE/Project.h"
#include "IngestHost/IngestHost.h"
#include "KLX/KLX.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/OperationMessages.h"
#include "QDR/PathUtils.h"
#include "VisionRender/VisionRender.h"
#include "qelcore/Config.h"
#include "qelcore/Debug.h"
#include "qelcore/Error.h"
#include "qelcore/FileSupport.h"
#include "transcodecore/CuePoint.h"
#include "transcodecore/DevicePreview.h"
#include "transcodecore/MediaHelpers.h"
#include "transcodecore/XMPHelpers.h"

namespace TranscodeCore {

using detail::EngineTrace;
using qelmediatypes::TickTime;

namespace {

// The mutex is a function-local static, so it is built on first use and does not depend on the
// order in which globals are set up. It guards the function object that XMPHook returns.
std::mutex& HookLock()
{
    static std::mutex lock;
    return lock;
}
// Hands out a reference to one process-wide hook, so the caller must hold HookLock while it reads
// or replaces it. The hook starts empty, and RunXMPStepHook then does nothing.
std::function<void()>& XMPHook()
{
    static std::function<void()> hook;
    return hook;
}

bool DebugSwitch(std::string_view key) { return zereviz::debug::DebugDatabase::Instance().GetBool(key, false); }

// Returns the same reference it was given, so a check and a call fit in one expression, as in
// Need(mFiltersParams)->GetParams(...). It takes an lvalue, so a freshly returned reference has to
// be stored in a variable first.
template <class T>
T& Need(T& ref)
{
    if (!ref)
        throw QDR::NullInterfaceException();
    return ref;
}

constexpr char16_t kDebugProjectName[] = u"DummyProject";

// Takes the text by value because it is normalised in place: "MP4" becomes ".MP4", then ".mp4",
// and matches. An empty extension stays empty and gives false. Only the letters A to Z are
// lowered.
bool IsMobileExtension(UTF16String ext)
{
    if (!ext.empty() && ext[0] != u'.')
        ext.insert(ext.begin(), u'.');
    for (auto& c : ext)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return ext == u".mp4" || ext == u".3gp";
}

} // namespace

// The hook is shared by the encoders of the whole process, so a test that sets it should pass an
// empty function afterwards to take it out again.
void Encoder::SetXMPStepHookForTesting(std::function<void()> hook)
{
    std::lock_guard<std::mutex> guard(HookLock());
    XMPHook() = std::move(hook);
}

// The reference record starts at a count of 0 with this object in it; AddRef treats that pair as
// the sign that the creator has not taken its first reference yet.
Encoder::Encoder()
    : mBlock(QDR::WeakReferenceRecord::Create(static_cast<IEncoder*>(this), 0)),
      mStation(QDR::StationRegistry::RegisterUniqueStation()),
      mXMPExportOptions(uint32_t(GetDefaultXMPExportOptions())), mTimecodeBase(qelmediatypes::kTime_Zero)
{
    mSourcePreview = IEncoderPreviewRef(new EncoderPreview);
    mOutputPreview = IEncoderPreviewRef(new EncoderPreview);
    CuePointEditor::Create(mCuePointEditor);
    mFilterParams = QDR::CreateClassInstanceRef<Kvx::IExporterParamContainer>(kExporterParamContainerClassID);
    mPostProcParams = QDR::CreateClassInstanceRef<Kvx::IExporterParamContainer>(kExporterParamContainerClassID);
    // A missing factory and a factory that hands back nothing both leave mPostEncoder empty, so
    // the single check below covers the two cases.
    auto factory = QDR::CreateClassInstanceRef<AfterJobHost::IPostEncoderFactory>(kPostEncoderFactoryClassID);
    if (factory)
        factory->CreatePostEncoder(mPostEncoder);
    if (!mPostEncoder) {
        // The destructor does not run for a construction that fails.
        QDR::StationRegistry::DisposeStation(mStation);
        throw QDR::NullInterfaceException();
    }
    // The listener is registered as a raw pointer, not as a counted reference, so the destructor
    // has to take it off again. GetParamContainer then replaces the container created above with
    // the post-encoder's own.
    mPostEncoder->AddListener(static_cast<QDR::Listener*>(this));
    mPostEncoder->GetParamContainer(mPostProcParams);
    // The debug project is made here or not at all. DumpProject throws without it, so the switch
    // has to be on when the encoder is built, unless the application type is 8.
    if (KLX::GetApplicationType() == 8 || DebugSwitch("DumpProject")) {
        auto settings = QDR::CreateClassInstanceRef<BE::IProjectSettings>(BE::kProjectSettingsClassID);
        if (auto backend = BE::GetBackend())
            backend->CreateProject(mDebugProject, kDebugProjectName, settings);
    }
    mFormatNames = FormatNameTable();
    EngineTrace("Encoder created.");
}

// The raw listener pointers given to the post-encoder and to the session's station are withdrawn
// here, so that neither can send a message to an object that is gone.
Encoder::~Encoder()
{
    if (mPostEncoder)
        mPostEncoder->RemoveListener(static_cast<QDR::Listener*>(this));
    if (auto backend = BE::GetBackend())
        backend->CloseProject(kDebugProjectName);
    mDebugProject = nullptr;
    QDR::StationRegistry::DisposeStation(mStation);
    StopListeningToSession();
    mFormatNames.clear();
    EngineTrace("Encoder destroyed.");
}

// The exchange lets one caller alone take the AddFirstRef path, even if two arrive together at a
// count of 0. Once Release has cleared the object from the record, GetObject is null and that path
// is closed as well.
uint32_t Encoder::AddRef()
{
    // The creator's first reference starts the count; after that a count of
    // 0 means the object is going and no reference can be had.
    if (mBlock->GetCount() == 0 && mBlock->GetObject() && !mFirstRef.exchange(true))
        return mBlock->AddFirstRef();
    return mBlock->AddRef();
}

// The record is cleared before the delete, so a weak reference cannot reach an encoder whose
// destructor is already running. The count is kept in a local because no member may be read after
// the delete.
uint32_t Encoder::Release()
{
    const uint32_t left = mBlock->Release();
    if (left == 0) {
        mBlock->ClearObject();
        delete this;
    }
    return left;
}

// The casts matter: the interfaces are separate bases and can sit at different addresses within
// the object. QDRUnknown is answered with the IEncoder pointer, so the two requests yield the same
// address. On success the caller owns one reference; for an unknown interface the output is set to
// null.
QDR::Result Encoder::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return QDR::kResultNotSupported;
    if (iid == IEncoder::kIID || iid == QDR::QDRUnknown::kIID)
        *out = static_cast<IEncoder*>(this);
    else if (iid == QDR::IWeakReferenceCapable::kIID)
        *out = static_cast<QDR::IWeakReferenceCapable*>(this);
    else if (iid == IStandardFilters::kIID)
        *out = static_cast<IStandardFilters*>(this);
    else {
        *out = nullptr;
        return int32_t(0xA00A0001);
    }
    AddRef();
    return QDR::kSuccess;
}

// The weak reference shares the record and adds no strong count. Encode uses the same record to
// give the session a progress callback that does not keep the encoder alive.
QDR::WeakReference Encoder::GetWeakReference() { return QDR::WeakReference(mBlock); }

QDR::InterfaceRef<StandardFilters> Encoder::GetSelfRef() { return QDR::InterfaceRef<StandardFilters>(this); }

// Throws until Initialize or SetExportSession has put a session in place. Setters that must also
// work before then, such as SetRenderAsPreview, test mExportSession themselves instead.
Zq::IExporterRef& Encoder::Session() { return Need(mExportSession); }
Zq::IExporterModuleRef& Encoder::Module() { return Need(mExporterModule); }

// The station name is stored, not asked for again later, because the session may already have been
// replaced by the time the listener is removed. Initialize and SetExportSession both swap the
// session before they call StopListeningToSession.
void Encoder::ListenToSession()
{
    mExporterStation = Session()->GetStationName();
    QDR::StationUtils::AddListener(mExporterStation, static_cast<QDR::Listener*>(this));
}

// Resetting the stored name makes a second call do nothing, so this can run before a session was
// ever listened to and again from the destructor.
void Encoder::StopListeningToSession()
{
    if (!mExporterStation.IsEmpty())
        QDR::StationUtils::RemoveListener(mExporterStation, static_cast<QDR::Listener*>(this));
    mExporterStation = QDR::StationID();
}

// Returns the cue point editor's answer to SetSequence, or 0 if the editor lacks that interface.
// Trouble with the session or module shows up as an exception instead.
QDR::Result Encoder::Initialize(const BE::ISequenceRef& sourceSequence, Zq::IExporterModuleRef module,
                                Zq::IExporterRef session, UTF16String outputPath, uint32_t flags)
{
    mFactoryFlags = flags;
    // A new filter parameter object is tied to this encoder through its IStandardFilters side, and
    // its container replaces the one made in the constructor. GetFilterParams and
    // ApplyPresetChecked throw until this has run.
    mFiltersParams = IFiltersParamsRef(new FiltersParams);
    mFiltersParams->AttachStandardFilters(QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<IStandardFilters*>(this)));
    mFiltersParams->GetParams(mFilterParams);
    mExporterModule = std::move(module);
    mSourceSequence = sourceSequence;
    mExportSession = std::move(session);
    // The state is 0 when idle, 1 after Abort, 2 while paused and 3 while running. The module must
    // be stored before the next two lines, because DoesAudio and DoesVideo answer true when there
    // is none.
    mState = 0;
    mExportAudio = DoesAudio();
    mExportVideo = DoesVideo();
    QDR::Result result = 0;
    if (auto editor = QDR::QueryInterfaceRef<ICuePointEditor>(mCuePointEditor.Get_NoThrow()))
        result = editor->SetSequence(sourceSequence);
    // The literal supplies the dot, so a default extension of "mp4" gives a file named
    // "OutputFile.mp4" in the temporary directory.
    if (outputPath.empty())
        outputPath = QDR::PathUtils::GetTempDirectory() + u"OutputFile." + Module()->GetDefaultExtension();
    // This instance has an empty range and no project settings; it serves to get default
    // parameters out of the session. Encode begins the real one with the actual range on a new
    // session.
    Session()->BeginInstance(outputPath, qelmediatypes::kTime_Zero, qelmediatypes::kTime_Zero, {});
    ContainerRef generated;
    Session()->GenerateDefaultParams(generated);
    Session()->SetParamContainer(generated);
    // A name set earlier wins over the path. Encode applies the same rule to the session it
    // creates.
    if (mOutputName.empty())
        mOutputName = outputPath;
    Session()->SetExportInfoText(mOutputName);
    Session()->PostProcessParams(mExportVideo, mExportAudio);
    // Read back after post-processing, so mExportParams holds the container as the session left it
    // and not the one that was generated.
    Session()->GetParamContainer(mExportParams);
    StopListeningToSession();
    ListenToSession();
    mOutputPath = outputPath;
    // The previews come after the session and its parameters are in place, because the output
    // preview asks the session for the size and rates of the current target.
    Need(mSourcePreview)->Initialize(sourceSequence, Session());
    RebuildOutputPreview(nullptr, false);
    SetCropRect(FilterRect{});
    SetCropType(0);
    return result;
}

// Swaps the session and module but leaves the source sequence, filter parameters and previews as
// they are. The export parameters are then taken from the new session, and the listener moves from
// the old station to the new one.
QDR::Result Encoder::SetExportSession(Zq::IExporterRef session, Zq::IExporterModuleRef module, uint32_t& flags)
{
    mFactoryFlags = flags;
    mExporterModule = std::move(module);
    mState = 0;
    mExportAudio = DoesAudio();
    mExportVideo = DoesVideo();
    mExportSession = std::move(session);
    Session()->GetParamContainer(mExportParams);
    StopListeningToSession();
    ListenToSession();
    return 0;
}

// ---- simple slots --------------------------------------------------------------------------

ContainerRef Encoder::GetExportParams()
{
    // The cached reference is refreshed from its owner before it is handed out, so the caller does
    // not get a container that the session has since replaced. The two getters below do the same
    // with their own owners.
    Session()->GetParamContainer(mExportParams);
    return mExportParams;
}
ContainerRef Encoder::GetPostProcParams()
{
    Need(mPostEncoder)->GetParamContainer(mPostProcParams);
    return mPostProcParams;
}
ContainerRef Encoder::GetFilterParams()
{
    Need(mFiltersParams)->GetParams(mFilterParams);
    return mFilterParams;
}
QDR::InterfaceRef<IStandardFilters> Encoder::GetStandardFilters() { return QDR::InterfaceRef<IStandardFilters>(this); }

// The request is limited by what the module can do: asking for audio from a module without it
// leaves the switch off. Callers that post-process the session themselves, like
// ApplyPresetChecked, pass false for resync to avoid doing the work twice.
QDR::Result Encoder::SetExportAudio(bool on, bool resync)
{
    if (on == mExportAudio)
        return 0;
    mExportAudio = on && Module()->DoesAudio();
    EngineTrace(std::string("Audio export is set to ") + (mExportAudio ? "1" : "0"));
    if (resync)
        Resync();
    return 0;
}
QDR::Result Encoder::SetExportVideo(bool on, bool resync)
{
    if (on == mExportVideo)
        return 0;
    mExportVideo = on && Module()->DoesVideo();
    EngineTrace(std::string("Video export is set to ") + (mExportVideo ? "1" : "0"));
    if (resync)
        Resync();
    return 0;
}
// Reports a change on the current target with an empty parameter name, which makes the session
// update its parameters and the output preview be rebuilt. The target's identifier serves as the
// multi-group. With two targets the valid indexes are 0 and 1; anything else throws.
void Encoder::Resync()
{
    const auto& targets = Need(mExportParams)->GetParams();
    if (mTargetIndex < 0 || size_t(mTargetIndex) >= targets.size() || !targets[size_t(mTargetIndex)])
        throw QDR::NullInterfaceException();
    bool changed = false, rebuild = false;
    ExportParamChanged(targets[size_t(mTargetIndex)]->GetIdentifier(), {}, changed, rebuild);
}
bool Encoder::DoesNotSupportAudioOnly() { return Module()->DoesNotSupportAudioOnly(); }
// Without a module both answers are true, so nothing is ruled out before the module is known.
bool Encoder::DoesAudio() { return !mExporterModule || mExporterModule->DoesAudio(); }
bool Encoder::DoesVideo() { return !mExporterModule || mExporterModule->DoesVideo(); }
QDR::Result Encoder::QueryOutputExtension(UTF16String& out) { return Session()->QueryOutputExtension(out); }

QDR::Result Encoder::SetExportParams(ContainerRef container)
{
    Session()->SetParamContainer(container);
    Session()->PostProcessParams(mExportVideo, mExportAudio);
    return 0;
}
ContainerRef& Encoder::GetSystemPresetParams(ContainerRef& out)
{
    Session()->GetSystemPresetParams(out);
    return out;
}

// The session is asked again after the request, and the state follows its answer, so a request it
// did not carry out is not recorded as done. Resuming sets 3, the value AfterEncode needs to write
// the XMP.
QDR::Result Encoder::TogglePause()
{
    const bool paused = Session()->IsPaused();
    Session()->SetPaused(!paused);
    if (Session()->IsPaused()) {
        mState = 2;
        EngineTrace("FramewellMixed Exporter paused.");
    } else {
        mState = 3;
        EngineTrace("FramewellMixed Exporter resumed.");
    }
    return 0;
}
bool Encoder::IsPaused() { return Session()->IsPaused(); }
// State 1 is what AfterEncode later looks for: it then skips the XMP, the device preview and the
// post-encode commands, though it still hands over the file list and the listeners still hear that
// the job ended.
QDR::Result Encoder::Abort()
{
    Session()->Abort();
    mState = 1;
    EngineTrace("FramewellMixed Exporter Aborted.");
    return 0;
}

void Encoder::AddListener(QDR::Listener* listener) { QDR::StationUtils::AddListener(mStation, listener); }
void Encoder::RemoveListener(QDR::Listener* listener) { QDR::StationUtils::RemoveListener(mStation, listener); }

// The file is accepted if its extension contains a known one, so a known "abc" also admits
// ".abcd". The comparison depends on case. If the session cannot count its extensions,
// kExtraOutputExtension is still tried.
QDR::Result Encoder::LoadLegacyParamsFromFile(const UTF16String& path, LegacyParamsRecord& record)
{
    const UTF16String ext = QDR::PathUtils::GetExtensionPart(path);
    bool accepted = false;
    if (!ext.empty()) {
        uint32_t count = 0;
        if (CountNativeProfileExtensions(count) >= 0)
            for (uint32_t i = 0; i < count && !accepted; ++i) {
                // An empty known extension is skipped because find returns 0 for an empty string,
                // and it would therefore let every file through.
                UTF16String known;
                if (GetNativeProfileExtension(i, known) >= 0 && !known.empty() && ext.find(known) != UTF16String::npos)
                    accepted = true;
            }
    }
    if (ext.find(kExtraOutputExtension) != UTF16String::npos)
        accepted = true;
    if (!accepted)
        return kResultLegacyFileRefused;
    // A header that cannot be read does not stop the load. The comments, name and format name are
    // filled in when both the header and the parameters were read, and the return value is the
    // session's own.
    LegacyPresetHeader header;
    const bool headerRead = ReadLegacyPresetHeader(header, path);
    const QDR::Result r = Session()->LoadLegacyParamsFromFile(path, record.exportVideo, record.exportAudio);
    if (headerRead && r >= 0) {
        record.comments = header.mComments;
        record.name = header.mName;
        record.writerFormatName = header.mWriterFormatName;
    }
    return r;
}

// Both the file type and the class ID must match the module. The check comes before the first
// change, so a refused preset leaves the encoder as it was.
QDR::Result Encoder::ApplyPresetChecked(const QDR::InterfaceRef<IPreset>& preset)
{
    zereviz::config::CheckInputContract(bool(preset), "NULL != inPreset", "Encoder", 0);
    if (Module()->GetFileType() != preset->GetExporterFileType() ||
        Module()->GetClassID() != preset->GetExporterClassID())
        return kResultPresetOfOtherFormat;
    mPreset = preset;
    Session()->SetParamContainer(preset->GetExportParamContainer());
    // The index refers to a position in the list of the previous container, so it starts again at
    // 0 for the new one.
    mTargetIndex = 0;
    // Resync is off for both switches, since the single PostProcessParams call below takes their
    // final values together.
    SetExportAudio(preset->GetDoAudio() && DoesAudio(), false);
    SetExportVideo(preset->GetDoVideo() && DoesVideo(), false);
    SetDoEmulation(preset->GetDoEmulation());
    // Anything other than 0 ends the call, not just a negative value. By then the session's
    // container and the audio and video switches are the preset's, while filters, post-encoder and
    // crop still have their earlier settings.
    if (const int32_t r = Session()->PostProcessParams(mExportVideo, mExportAudio); r != 0)
        return r;
    Session()->GetParamContainer(mExportParams);
    auto setters = QDR::QueryInterfaceRef<IPresetClass>(preset.Get_NoThrow());
    if (!setters)
        throw QDR::NullInterfaceException();
    // The containers are written back into the preset as the session, filters and post-encoder
    // returned them, so the preset afterwards describes the settings really in use.
    setters->SetExportParamContainer(mExportParams);
    Need(mFiltersParams)->SetFromParams(preset->GetFilterParamContainer());
    mFiltersParams->GetParams(mFilterParams);
    setters->SetFilterParamContainer(mFilterParams);
    Need(mPostEncoder)->SetParamContainer(preset->GetPostProcParamContainer());
    mPostEncoder->GetParamContainer(mPostProcParams);
    setters->SetPostProcParamContainer(mPostProcParams);
    // The order matters: SetCropRect ignores its rectangle while the crop is off, so the state has
    // to be set first. The type precedes the rectangle because it decides whether the margins
    // change the output size.
    SetCropState(preset->GetCropState());
    SetCropType(preset->GetCropType());
    SetCropRect(preset->GetCropRect());
    // Comes last, so the final previews show the complete set of settings and not one of the steps
    // in between.
    RefreshPreviews();
    return 0;
}

// Drops the result. A caller that needs to know whether the preset was refused has to use
// ApplyPresetChecked.
void Encoder::ApplyPreset(QDR::InterfaceRef<IPreset> preset) { ApplyPresetChecked(preset); }

// Collects the current settings from the session, filters, post-encoder and crop, asking the
// owners again instead of relying on cached containers. The class ID and file type stored here are
// the pair that ApplyPresetChecked compares later.
QDR::Result Encoder::CreatePresetFromSettings(QDR::InterfaceRef<IPreset>& preset)
{
    preset = CreatePreset();
    auto setters = QDR::QueryInterfaceRef<IPresetClass>(preset.Get_NoThrow());
    if (!setters)
        throw QDR::NullInterfaceException();
    ContainerRef params;
    Session()->GetParamContainer(params);
    setters->SetExportParamContainer(params);
    Need(mFiltersParams)->GetParams(mFilterParams);
    setters->SetFilterParamContainer(mFilterParams);
    Need(mPostEncoder)->GetParamContainer(mPostProcParams);
    setters->SetPostProcParamContainer(mPostProcParams);
    setters->SetExporterClassID(Module()->GetClassID());
    setters->SetExporterFileType(Module()->GetFileType());
    setters->SetCropState(GetCropState());
    setters->SetCropRect(GetCropRect());
    setters->SetCropType(GetCropType());
    setters->SetDoAudio(GetExportAudio());
    setters->SetDoVideo(GetExportVideo());
    setters->SetDoEmulation(GetDoEmulation());
    return 0;
}

// The multi-group decides who owns the parameter: the post-encoder, the filters, or otherwise the
// session. The first two branches leave rebuild untouched and do not rebuild the preview.
void Encoder::ExportParamChanged(const UTF16String& multiGroup, const UTF16String& identifier, bool& changed,
                                 bool& rebuild)
{
    if (multiGroup == kAfterJobHostMultiGroup) {
        Need(mPostEncoder)->ParamChanged(identifier);
        auto* list = mPostEncoder->GetChangedParams();
        changed = list && !list->empty();
        return;
    }
    if (multiGroup == kFiltersParamsMultiGroup) {
        Need(mFiltersParams)->ParamChanged(identifier);
        changed = !mFiltersParams->GetGroupList().empty();
        return;
    }
    // This name concerns the preview alone, so the session is not told and both output flags keep
    // the caller's values.
    if (identifier != u"CropSettingsChanged")
        Session()->ParamChanged(mExportVideo, mExportAudio, multiGroup, identifier, changed, rebuild);
    if (mSourceSequence)
        RebuildOutputPreview(nullptr, true);
}
bool Encoder::ValidateOutputSettings() { return Session()->ValidateOutputSettings(); }
// A post-encoder button is answered by the post-encoder alone and leaves changed untouched. A
// session button may alter the settings, so the previews are made again afterwards.
QDR::Result Encoder::ParamButton(const UTF16String& multiGroup, const UTF16String& identifier, bool& changed)
{
    if (multiGroup == kAfterJobHostMultiGroup)
        return Need(mPostEncoder)->ButtonClicked(identifier);
    // The session answers 0xFFFFFFFF when the plug-in succeeded; it goes up as it is.
    const QDR::Result result = Session()->ParamButton(mExportVideo, mExportAudio, multiGroup, identifier, changed);
    RefreshPreviews();
    return result;
}
// The post-encoder may have no list at all, which is turned into an empty one. The session's list
// is returned without regard to which of its multi-groups was asked for.
Zq::ChangedParamList Encoder::GetChangedParams(const UTF16String& multiGroup)
{
    if (multiGroup == kAfterJobHostMultiGroup) {
        auto* list = Need(mPostEncoder)->GetChangedParams();
        return list ? *list : Zq::ChangedParamList();
    }
    if (multiGroup == kFiltersParamsMultiGroup)
        return Need(mFiltersParams)->GetGroupList();
    return Session()->GetChangedParams();
}

void Encoder::GetWorkArea(TickTime& in, TickTime& out)
{
    in = mInTime;
    out = mOutTime;
}
void Encoder::SetOutputName(UTF16String name)
{
    mOutputName = std::move(name);
    Session()->SetExportInfoText(mOutputName);
}
QDR::Result Encoder::CountNativeProfileExtensions(uint32_t& count)
{
    return Session()->CountNativeProfileExtensions(count);
}
QDR::Result Encoder::GetNativeProfileExtension(uint32_t index, UTF16String& out)
{
    return Session()->GetNativeProfileExtension(index, out);
}
QDR::Result Encoder::QueryOutputSettings(uint32_t& width, uint32_t& height, qelmediatypes::FrameRate& rate,
                                         qelmediatypes::PixelAspectRatio& par, int32_t& fieldType, double& sampleRate,
                                         int32_t& sampleType, int32_t& channelType, uint32_t& lastValue)
{
    return Session()->QueryOutputSettings(mExportVideo, mExportAudio, uint32_t(mTargetIndex), width, height, rate, par,
                                          fieldType, sampleRate, sampleType, channelType, lastValue);
}
// May be called before there is a session; the index is then just stored, and RebuildOutputPreview
// and QueryOutputSettings use it later.
QDR::Result Encoder::SetTargetIndex(int32_t index)
{
    mTargetIndex = index;
    if (mExportSession) {
        bool changed = false, rebuild = false;
        mExportSession->MultiGroupChanged(uint32_t(index), changed, rebuild);
    }
    RefreshPreviews();
    return 0;
}
// The value is kept in a member as well as passed on, because Encode replaces the session and has
// to apply it again. The same holds for the two setters below.
void Encoder::SetRenderAsPreview(bool on)
{
    mRenderAsPreview = on;
    if (mExportSession)
        mExportSession->SetRendererQuery(on);
}
void Encoder::SetUsePreviews(bool on)
{
    mUsePreviews = on;
    if (mExportSession)
        mExportSession->SetRenderFlag(on);
}
void Encoder::SetMaxRenderQuality(bool on)
{
    mMaxRenderQuality = on;
    if (mExportSession)
        mExportSession->SetMaximumRenderQuality(on);
}
// A missing container or parameter counts as false. For a single-frame module this answer decides
// whether Encode insists on a range longer than zero.
bool Encoder::IsStillSequence()
{
    ContainerRef params;
    Session()->GetParamContainer(params);
    if (!params)
        return false;
    QDR::InterfaceRef<Kvx::IExporterParam> param;
    params->FindParam(param, u"KSTVStillSequence", true);
    if (!param)
        return false;
    Kvx::ParamValue<bool> value(false);
    param->GetValue(&value);
    return value.GetValue();
}

// The base class stores the state before the preview is rebuilt, so the rebuild already works with
// the new value. The rectangle is passed along because RebuildOutputPreview considers a changed
// output size only when it is given one.
void Encoder::SetCropState(bool on)
{
    if (on == mCropStateMirror)
        return;
    mCropStateMirror = on;
    StandardFilters::SetCropState(on);
    const FilterRect rect = GetCropRect();
    if (mSourceSequence)
        RebuildOutputPreview(&rect, false);
}

void Encoder::SetCropType(int32_t type)
{
    if (type == GetCropType())
        return;
    StandardFilters::SetCropType(type);
    const FilterRect rect = GetCropRect();
    if (mSourceSequence)
        RebuildOutputPreview(&rect, false);
}

void Encoder::SetCropRect(const FilterRect& rect)
{
    // With the crop off the rectangle is not taken.
    if (rect == GetCropRect() || !GetCropState())
        return;
    // The rectangle is passed as an argument because GetCropRect still returns the old one here;
    // the base class stores the new one last. With the lowest factory flag set no preview is
    // built, but the rectangle is still stored.
    if (!(mFactoryFlags & 1) && mSourceSequence)
        RebuildOutputPreview(&rect, false);
    StandardFilters::SetCropRect(rect);
}

// ---- previews ------------------------------------------------------------------------------

void Encoder::RebuildOutputPreview(const FilterRect* cropRect, bool reapplyCrop)
{
    // The source's own values are the starting point, and the session's answer for the current
    // target replaces them. The width and height have no such fallback: if the query fails they
    // stay 0 and, unless the crop sets the size, the preview is dropped.
    BE::ISequenceRef& source = Need(mSourceSequence);
    qelmediatypes::PixelAspectRatio par = source->GetPixelAspectRatio();
    qelmediatypes::FrameRate videoRate = source->GetVideoFrameRate();
    qelmediatypes::FieldType fieldType = source->GetFieldType();
    qelmediatypes::FrameRate audioRate = source->GetAudioFrameRate();
    Kvx::AudioChannelType channelType = source->GetAudioChannelType();
    uint32_t targetWidth = 0, targetHeight = 0, last = 0;
    {
        qelmediatypes::FrameRate rate;
        qelmediatypes::PixelAspectRatio p;
        int32_t field = 0, sampleType = 0, channels = 0;
        double sampleRate = 0;
        if (Session()->QueryOutputSettings(mExportVideo, mExportAudio, uint32_t(mTargetIndex), targetWidth,
                                           targetHeight, rate, p, field, sampleRate, sampleType, channels, last) >= 0) {
            videoRate = rate;
            par = p;
            fieldType = field;
            channelType = Kvx::AudioChannelType(channels);
            audioRate = qelmediatypes::FrameRate(sampleRate);
        } else {
            targetWidth = targetHeight = 0;
        }
    }
    int64_t width = targetWidth, height = targetHeight;
    // With this crop type the margins determine the size: a 1920 by 1080 frame with 100 off the
    // left and right, 50 off the top and 30 off the bottom gives 1720 by 1000. The sums use 64
    // bits so that extreme margins cannot overflow before the range check.
    if (cropRect && GetCropType() == kCropType_ChangeOutputSize) {
        const BE::FrameRect frame = source->GetFrameRect();
        width = int64_t(frame.right) - cropRect->left - cropRect->right;
        height = int64_t(frame.bottom) - cropRect->top - cropRect->bottom;
    }
    // Margins that reach the source's size leave nothing to show.
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX || (mFactoryFlags & 1)) {
        mOutputPreview = nullptr;
        return;
    }
    BE::ISequenceRef built;
    BuildFilteredSequence(source, mSourceMedia, FilterRect{0, 0, int32_t(width), int32_t(height)}, videoRate, par,
                          fieldType, audioRate, channelType, mHostReference, built);
    // No filtered sequence means no preview, and the old one is dropped so that it does not go on
    // showing outdated settings.
    if (!built) {
        mOutputPreview = nullptr;
        return;
    }
    // The base class version is called directly because the override returns at once when the
    // rectangle is unchanged, as it is here.
    if (reapplyCrop)
        StandardFilters::SetCropRect(GetCropRect());
    // An earlier rebuild may have dropped the preview, for instance after margins that left
    // nothing to show, so it is created again when needed.
    if (!mOutputPreview)
        mOutputPreview = IEncoderPreviewRef(new EncoderPreview);
    mOutputPreview->Initialize(built, Session());
}

void Encoder::RefreshPreviews()
{
    if (!mSourceSequence) {
        mSourcePreview = nullptr;
        mOutputPreview = nullptr;
        return;
    }
    // New objects are made instead of reusing the old ones, so whoever still holds an earlier
    // preview keeps that one unchanged. RebuildOutputPreview may still set the output preview back
    // to null.
    mSourcePreview = IEncoderPreviewRef(new EncoderPreview);
    mOutputPreview = IEncoderPreviewRef(new EncoderPreview);
    mSourcePreview->Initialize(mSourceSequence, Session());
    RebuildOutputPreview(nullptr, false);
}

// ---- Encode --------------------------------------------------------------------------------

QDR::Result Encoder::Encode(UTF16String outputPath, TickTime& inTime, TickTime& outTime)
{
    mOutputPath = outputPath;
    Need(mSourceSequence);
    // A failure noted by an earlier render is not this export's.
    Zq::ClearLastRenderFailure();
    // The copy is taken before the crop and blur are touched below, so the dumped project shows
    // the source as it came in.
    const bool dumpProject = DebugSwitch("DumpProject");
    BE::ISequenceRef sourceClone;
    if (dumpProject)
        sourceClone = mSourceSequence->Clone();
    // Without video the picture filters have nothing to work on, so crop and blur are switched off
    // for good, not just for this export.
    if (!mExportVideo) {
        SetCropState(false);
        SetGaussianBlur(false, 0.0, 0);
    }
    auto& source = mSourceSequence;
    qelmediatypes::PixelAspectRatio par = source->GetPixelAspectRatio();
    qelmediatypes::FrameRate videoRate = source->GetVideoFrameRate();
    qelmediatypes::FieldType fieldType = source->GetFieldType();
    qelmediatypes::FrameRate audioRate = source->GetAudioFrameRate();
    Kvx::AudioChannelType channelType = source->GetAudioChannelType();

    uint32_t width = 0, height = 0;
    bool anySucceeded = false;
    // The list is copied, so the loops below do not depend on the container staying unchanged
    // while the session is queried.
    const Kvx::IExporterParamContainer::ParamList targets = Need(mExportParams)->GetParams();
    for (const auto& target : targets) {
        Need(const_cast<QDR::InterfaceRef<Kvx::IExporterParam>&>(target));
        const UTF16String name = target->GetIdentifier();
        int32_t index = -1;
        // Finds the first target with this identifier, so targets that share a name are all
        // queried with the index of the first.
        for (size_t i = 0; i < targets.size(); ++i) {
            if (!targets[i])
                throw QDR::NullInterfaceException();
            if (targets[i]->GetIdentifier() == name) {
                index = int32_t(i);
                break;
            }
        }
        uint32_t w = 0, h = 0, last = 0;
        qelmediatypes::FrameRate rate;
        qelmediatypes::PixelAspectRatio p;
        int32_t field = 0, sampleType = 0, channels = 0;
        double sampleRate = 0;
        if (Session()->QueryOutputSettings(mExportVideo, mExportAudio, uint32_t(index), w, h, rate, p, field,
                                           sampleRate, sampleType, channels, last) < 0)
            continue;
        // Rates, field type and channels come from the last target that answers, while size and
        // pixel aspect come from the widest. With 1280x720, 1920x1080 and 640x360 in that order,
        // the size is 1920x1080 and the frame rate is that of the third. Of equally wide targets,
        // the first one counts.
        videoRate = rate;
        fieldType = field;
        channelType = Kvx::AudioChannelType(channels);
        audioRate = qelmediatypes::FrameRate(sampleRate);
        if (!anySucceeded || w > width) {
            width = w;
            height = h;
            par = p;
        }
        anySucceeded = true;
    }
    // When no target answers, the source's own frame and rates are used. The pixel aspect needs no
    // reset, because it changes only when a target answers.
    if (!anySucceeded) {
        const BE::FrameRect rect = source->GetFrameRect();
        width = uint32_t(rect.right - rect.left);
        height = uint32_t(rect.bottom - rect.top);
        videoRate = source->GetVideoFrameRate();
        fieldType = source->GetFieldType();
        audioRate = source->GetAudioFrameRate();
        channelType = source->GetAudioChannelType();
    }

    // The source itself is exported when video is off, when the size or frame rate is zero, or
    // when no filtered sequence could be built. Later steps must therefore allow for output and
    // source being the same object.
    BE::ISequenceRef output = source;
    if (mExportVideo && width != 0 && height != 0 && videoRate != qelmediatypes::kFrameRate_Zero) {
        BE::ISequenceRef built;
        BuildFilteredSequence(source, mSourceMedia, FilterRect{0, 0, int32_t(width), int32_t(height)}, videoRate, par,
                              fieldType, audioRate, channelType, mHostReference, built);
        if (built)
            output = built;
    }
    if ((mXMPExportOptions & kXMPExportKeepMarkers) && (mXMPExportOptions & (kXMPExportEmbed | kXMPExportSidecar))) {
        // Works out the range the markers need without touching the caller's values, which are
        // normalised further down by the same rule. An end of zero means up to the end of the
        // sequence.
        const TickTime markersIn = inTime == qelmediatypes::kTime_Invalid ? qelmediatypes::kTime_Zero : inTime;
        const TickTime markersOut = outTime == qelmediatypes::kTime_Invalid || outTime == qelmediatypes::kTime_Zero
                                        ? output->GetEndTime()
                                        : outTime;
        // Must come before the XMP markers are set, because CopyMarkers first removes whatever
        // markers the output has.
        CopyMarkers(source, output);
        SetMarkersFromXMP(mSourceXMP, markersIn, markersOut, output, mMarkersFlag);
    }
    StandardFilters::SetCropRect(GetCropRect());
    if (dumpProject)
        DumpProject(sourceClone, output->Clone());

    // The new session.
    StopListeningToSession();
    ContainerRef kept;
    // The parameters are saved from the old session before it is replaced, since the new one
    // starts with an empty container. Name, quality and render settings are likewise unknown to it
    // and are set again from the members.
    Session()->GetParamContainer(kept);
    mExportSession = CreateExportSession(output, Module());
    if (mOutputName.empty())
        mOutputName = mOutputPath;
    Session()->SetExportInfoText(mOutputName);
    Session()->SetRendererQuery(mRenderAsPreview);
    Session()->SetRenderFlag(mUsePreviews);
    Session()->SetMaximumRenderQuality(mMaxRenderQuality);
    Session()->SetParamContainer(kept);
    Session()->GetParamContainer(mExportParams);
    ListenToSession();

    // The project settings the session begins with.
    auto project = QDR::CreateClassInstanceRef<BE::IProjectSettings>(BE::kProjectSettingsClassID);
    auto audio = QDR::CreateClassInstanceRef<BE::IAudioSettings>(BE::kAudioSettingsClassID);
    Need(project);
    Need(audio);
    // These values are fixed and do not depend on the size and rates worked out above, which reach
    // the session through the output sequence.
    audio->SetFrameRate(qelmediatypes::kFrameRate_Audio48000);
    audio->SetChannelType(Kvx::AudioChannelType(1));
    project->SetAudioSettings(audio);
    auto video = project->GetVideoSettings();
    Need(video);
    video->SetFrameRate(qelmediatypes::kFrameRate_VideoNTSC);
    video->SetFrameRect(BE::FrameRect(0, 0, 720, 480));
    project->SetVideoSettings(video);

    // Both times are the caller's own variables, so after the call they hold the range that was
    // really used.
    if (inTime == qelmediatypes::kTime_Invalid)
        inTime = qelmediatypes::kTime_Zero;
    if (outTime == qelmediatypes::kTime_Invalid || outTime == qelmediatypes::kTime_Zero)
        outTime = output->GetEndTime();
    // A still image needs no duration, so a single-frame module may have equal in and out times
    // unless it writes a sequence of stills. Otherwise an empty source, with in and out both 0, is
    // refused here.
    const bool stills = Module()->SingleFrame() && !IsStillSequence();
    if (!stills && !(outTime > inTime))
        return kResultEmptyRange;
    mInTime = inTime;
    mOutTime = outTime;
    // The preview still refers to the previous session and sequence, so it is tied to the new
    // pair.
    if (mOutputPreview)
        mOutputPreview->Initialize(output, Session());
    EngineTrace("FramewellMixed Exporter with output sequence is created.");

    Session()->BeginInstance(outputPath, inTime, outTime, QDR::InterfaceRef<QDR::QDRUnknown>(project.Get_NoThrow()));
    Session()->PostProcessParams(mExportVideo, mExportAudio);
    // Leaves 0x800, that is 2048, beyond the current packet: source XMP with a size of 3000
    // reserves 5048.
    Session()->SetReserveMetaDataSpace(uint32_t(mSourceXMP.size() + 0x800));
    if (mProgressCallback) {
        // A strong reference here would form a cycle, because the encoder holds the session and
        // the session holds the callback. If the encoder is already gone, the upgrade gives
        // nothing and the progress is dropped.
        QDR::WeakReference self(mBlock);
        Session()->SetProgressCallback([self](float p) {
            if (auto encoder = self.Upgrade<IEncoder>())
                static_cast<Encoder*>(encoder.Get_NoThrow())->HandleProgress(p);
        });
    }
    // Set before Start, so a completion that arrives before Start returns already finds 3;
    // AfterEncode writes no XMP for another state.
    mState = 3;
    const uint32_t classID = Module()->GetClassID();
    const uint32_t fileType = Module()->GetFileType();
    // For this class ID with either file type ValidateOutputSettings is not called at all, and
    // Start alone decides.
    const bool reviewNotes = classID == 0x51565420 && (fileType == 0x54525651 || fileType == 0x54525657);
    const bool started = (reviewNotes || Session()->ValidateOutputSettings()) && Session()->Start();
    if (!started) {
        EngineTrace("FramewellMixed Exporter start failed.");
        mState = 0;
        return kResultStartFailed;
    }
    EngineTrace("FramewellMixed Exporter has been started.");
    return 0;
}

// If both are the same object there is nothing to copy, and going on would delete the source's own
// markers in the removal step below.
void Encoder::CopyMarkers(const BE::ISequenceRef& source, const BE::ISequenceRef& output)
{
    if (source.Get_NoThrow() == output.Get_NoThrow())
        return;
    auto sourceOwner = QDR::QueryInterfaceRef<BE::IMarkerOwner>(source.Get_NoThrow());
    auto outputOwner = QDR::QueryInterfaceRef<BE::IMarkerOwner>(output.Get_NoThrow());
    auto executor = QDR::QueryInterfaceRef<BE::IActionExecutor>(output.Get_NoThrow());
    if (!sourceOwner || !outputOwner || !executor)
        throw QDR::NullInterfaceException();
    BE::IMarkersRef sourceMarkers = sourceOwner->GetMarkers();
    BE::IMarkersRef outputMarkers = outputOwner->GetMarkers();
    Need(sourceMarkers);
    Need(outputMarkers);
    executor->ExecuteAction(outputMarkers->CreateRemoveAllMarkersAction());
    auto compound = QDR::CreateClassInstanceRef<BE::ICompoundAction>(BE::kCompoundActionClassID);
    Need(compound);
    std::vector<BE::IMarkerRef> markers;
    sourceMarkers->GetMarkers(markers);
    // Clones are added, so the two sequences do not share marker objects. The additions are
    // gathered in one compound action and carried out together after the removal.
    for (const auto& marker : markers)
        if (marker)
            compound->AddAction(outputMarkers->CreateAddMarkerAction(marker->Clone()));
    executor->ExecuteAction(QDR::QueryInterfaceRef<BE::IAction>(compound.Get_NoThrow()));
}

// Works on copies made by Encode, so renaming them here leaves the sequences being exported alone.
// Throws if the constructor did not create the debug project.
void Encoder::DumpProject(BE::ISequenceRef sourceClone, BE::ISequenceRef outputClone)
{
    Need(mDebugProject);
    Need(sourceClone);
    Need(outputClone);
    auto executor = QDR::QueryInterfaceRef<BE::IActionExecutor>(mDebugProject.Get_NoThrow());
    auto rename = QDR::CreateClassInstanceRef<BE::ICompoundAction>(BE::kCompoundActionClassID);
    auto add = QDR::CreateClassInstanceRef<BE::ICompoundAction>(BE::kCompoundActionClassID);
    Need(executor);
    Need(rename);
    Need(add);
    rename->AddAction(sourceClone->CreateSetNameAction(u"Source Sequence"));
    rename->AddAction(outputClone->CreateSetNameAction(u"Output Sequence"));
    executor->ExecuteAction(QDR::QueryInterfaceRef<BE::IAction>(rename.Get_NoThrow()));
    // A sequence cannot be added directly: it is wrapped in a master clip, then in a project item,
    // then in a selection that supplies the action. Both additions are carried out together after
    // the loop.
    for (const BE::ISequenceRef& clone : {sourceClone, outputClone}) {
        BE::IMasterClipRef clip = BE::MasterClipFactory::CreateMasterClip(
            clone, QDR::CreateClassInstanceRef<BE::ISourceFactory>(kSourceFactoryClassID));
        BE::IProjectItemRef item = BE::ProjectItemFactory::CreateClipProjectItem(Need(clip));
        auto selection = QDR::CreateClassInstanceRef<BE::IProjectItemSelection>(BE::kProjectItemSelectionClassID);
        Need(selection)->AddItem(item);
        add->AddAction(selection->CreateAddToProjectAction(mDebugProject));
    }
    executor->ExecuteAction(QDR::QueryInterfaceRef<BE::IAction>(add.Get_NoThrow()));
    // Build number 123 gives a file based on "QVT_Build_123.cwlproj" in the preferences directory;
    // the name is made unique so that repeated exports do not write over one another.
    const UTF16String path =
        QDR::PathUtils::MakeUniqueFilename(zereviz::filesupport::Dir::PrefDir().FullPath() + u"QVT_Build_" +
                                           zereviz::config::GetClientBuildNumber() + u".cwlproj");
    mDebugProject->SaveDebugText(path);
}

// ---- messages, progress, completion ----------------------------------------------------------

void Encoder::HandleMessage(const QDR::Message& message)
{
    // Messages from the session and the post-encoder are sent on under this encoder's own station,
    // so its listeners need not know either sender. Completion is not passed on directly:
    // OnComplete announces it after the closing steps. Messages of other kinds are dropped.
    if (QDR::OperationCompleteMessage::Matches(message)) {
        OnComplete();
    } else if (QDR::UpdateOperationProgressMessage::Matches(message)) {
        HandleProgress(static_cast<const QDR::UpdateOperationProgressMessage&>(message).GetProgress());
    } else if (QDR::UpdateOperationDescriptionMessage::Matches(message)) {
        QDR::StationUtils::BroadcastMessage(
            mStation, QDR::UpdateOperationDescriptionMessage(
                          static_cast<const QDR::UpdateOperationDescriptionMessage&>(message).GetDescription()));
    } else if (AfterJobHost::OperationProgressMessage::Matches(message)) {
        const auto& m = static_cast<const AfterJobHost::OperationProgressMessage&>(message);
        QDR::StationUtils::BroadcastMessage(mStation,
                                            OperationProgressMessage(m.GetText(), m.GetProgress(), m.GetFlag()));
    }
}

// A progress callback takes precedence, and the station's listeners get messages when there is
// none. The callback receives a value between 0 and 1, so 1.2 arrives as 1.0 after being logged.
void Encoder::HandleProgress(float p)
{
    if (p < 0.0f || p > 1.0f)
        EngineTrace("The exporter plugin is incorrectly sending progress.");
    if (mProgressCallback)
        mProgressCallback(std::clamp(p, 0.0f, 1.0f));
    else if (!mStation.IsEmpty())
        QDR::StationUtils::BroadcastMessage(mStation, QDR::UpdateOperationProgressMessage(p));
}

void Encoder::OnComplete()
{
    // The strong reference is captured by the callback, so the encoder outlives a caller that lets
    // go while the metadata writes are still being flushed.
    QDR::InterfaceRef<IEncoder> self(static_cast<IEncoder*>(this));
    IngestHost::FlushPendingMetadataWrites([self]() {
        auto* encoder = static_cast<Encoder*>(self.Get_NoThrow());
        // With no executor the closing steps run on whatever thread the flush calls back on. In
        // both cases the completion message is posted after AfterEncode, so listeners find the
        // final result in place.
        if (!encoder->mCompletionExecutor) {
            encoder->AfterEncode();
            QDR::StationUtils::PostMessageToUIThread(encoder->mStation, QDR::OperationCompleteMessage(), false);
            return;
        }
        QDR::InterfaceRef<IEncoder> again(self);
        encoder->mCompletionExecutor->CallAsync(
            [again]() mutable {
                auto* done = static_cast<Encoder*>(again.Get_NoThrow());
                done->AfterEncode();
                // The job lets go of the encoder before its listeners learn
                // that it ended, so their last release frees it on their own
                // thread; a worker that drops its finished job later would
                // free it after the services it releases may be gone.
                const auto station = done->mStation;
                // This may be the last reference, so the encoder must not be touched from here on;
                // that is why the station was copied out first. The lambda is mutable to permit
                // the reset.
                again.Reset();
                QDR::StationUtils::PostMessageToUIThread(station, QDR::OperationCompleteMessage(), false);
            },
            0);
    });
}

namespace {
// The hook is copied under the lock and run outside it, so a hook that itself calls
// SetXMPStepHookForTesting does not deadlock.
void RunXMPStepHook()
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(HookLock());
        hook = XMPHook();
    }
    if (hook)
        hook();
}
} // namespace

void Encoder::AfterEncode()
{
    // Each step is guarded, so the listeners always learn that the job ended.
    auto guarded = [](const char* what, auto&& step) {
        // The return value tells whether the step ran to its end, which the XMP, hand-over and
        // command steps use to choose their follow-up.
        try {
            step();
            return true;
        } catch (const std::exception& e) {
            EngineTrace(std::string("After-encode step failed (") + what + "): " + e.what());
        } catch (...) {
            EngineTrace(std::string("After-encode step failed (") + what + ").");
        }
        return false;
    };
    std::vector<UTF16String> files;
    guarded("output files", [&] { GetOutputFiles(files); });
    // Starts as a failure, so if the session cannot be asked for its result, neither the XMP nor
    // the commands run.
    QDR::Result r = -1;
    guarded("result", [&] { r = Session()->GetResult(); });
    mResult = r;
    // Read once, so the XMP step and the later check for an abort decide on the same value even if
    // another thread changes the state in between.
    const int32_t state = mState.load();
    // An error that escapes the writer is logged as the writer logs a failed
    // file step, so a job without its XMP does not pass for a clean one.
    if (!DebugSwitch("QVT.TranscodeCore.NoXMP") && state == 3 && r >= 0 && !guarded("XMP", [&] {
            // The hook runs inside the guard, so a test that throws from it goes down the same
            // path as a failed XMP write.
            RunXMPStepHook();
            WriteOutputXMP();
        }))
        LogXMPWriteFailure();
    // The files are handed over whatever the result, and before Execute, which is called further
    // down on the same post-encoder.
    const bool filesHandedOn =
        guarded("output files to the post-encoder", [&] { Need(mPostEncoder)->SetOutputFiles(files); });
    if (!filesHandedOn)
        mResult = kResultPostEncodeFailed;
    // An aborted job gets neither the device preview nor the commands.
    const bool proceed = !mRenderAsPreview && r >= 0 && state != 1;
    if (mDoEmulation && proceed) {
        guarded("device preview", [&] {
            // The first file with a mobile extension is shown and the loop then ends. Its
            // backslashes are doubled for the call, so C:\out\a.mp4 is passed as C:\\out\\a.mp4.
            for (const auto& file : files)
                if (IsMobileExtension(QDR::PathUtils::GetExtensionPart(file))) {
                    UTF16String path;
                    for (char16_t c : file) {
                        path += c;
                        if (c == u'\\')
                            path += c;
                    }
                    const int32_t answer =
                        ShowOnDevicePreview(GetDevicePreviewHolder(), zereviz::utility::UTF16to8(path));
                    EngineTrace(answer == 0 ? "Device emulator launched." : "Device emulator launched failed.");
                    break;
                }
        });
    }
    // The encoder counts as idle from here on, even while the commands below are running. Their
    // answer then replaces the session's result in mResult.
    mState = 0;
    if (proceed && !guarded("post-encode commands", [&] { mResult = int32_t(Need(mPostEncoder)->Execute()); }))
        mResult = kResultPostEncodeFailed;
    // The commands' answer does not hide a failed hand-over of the files.
    if (!filesHandedOn)
        mResult = kResultPostEncodeFailed;
}

void Encoder::GetOutputFiles(std::vector<UTF16String>& files)
{
    // If the session cannot list its files, the path given to Encode stands in for them, provided
    // that path is not empty.
    const QDR::Result r = Session()->QueryOutputFileList(files);
    if (r < 0 && files.empty() && !mOutputPath.empty())
        files.push_back(mOutputPath);
    const XMPFlags flags = GetXMPFlags(mExporterModule);
    if (!((mXMPExportOptions & kXMPExportSidecar) || (flags & kXMPFlagSidecarOnly)) || files.empty())
        return;
    // The sidecar is named after the first or the last output file, as the module's flags say. The
    // reference points into the list, so it is used before anything is appended.
    const UTF16String& reference = (flags & kXMPFlagUseLastOutputFile) ? files.back() : files.front();
    UTF16String drive, folder, name, ext;
    QDR::PathUtils::SplitPath(reference, drive, folder, name, ext);
    if (flags & kXMPFlagNotSupported)
        return;
    // For C:\out\clip.mp4 this gives C:\out\clip.xmp. If the module limits sidecars to MP4,
    // clip.mov gets none, while .3gp files count as MP4 here. The sidecar goes at the end of the
    // list.
    const UTF16String sidecar = QDR::PathUtils::MakePath(drive, folder, name, u".xmp");
    if (!(flags & kXMPFlagSidecarForMP4Only) || IsMobileExtension(ext))
        files.push_back(sidecar);
}

// ---- the factory's two calls -------------------------------------------------------------------

Zq::IExporterRef CreateExportSession(BE::ISequenceRef sequence, Zq::IExporterModuleRef module)
{
    Need(sequence);
    Need(module);
    auto factory = QDR::CreateClassInstanceRef<Zq::IExporterFactory>(kExporterFactoryClassID);
    auto containers =
        QDR::CreateClassInstanceRef<Kvx::IExporterParamContainerFactory>(kExporterParamContainerFactoryClassID);
    Need(factory);
    Need(containers);
    ContainerRef container;
    containers->CreateContainer(container);
    // The sequence is offered to the session in parts: its video track group supplies the picture
    // and its audio track group the sound.
    auto videoGroup = sequence->GetTrackGroup(Kvx::kMediaType_Video);
    auto audioGroup = sequence->GetTrackGroup(Kvx::kMediaType_Audio);
    Zq::IExporterRef session;
    factory->CreateExporter(session, QDR::QueryInterfaceRef<BE::IVideoSegmentProvider>(videoGroup),
                            QDR::QueryInterfaceRef<BE::IAudioGenerator>(audioGroup),
                            QDR::QueryInterfaceRef<QDR::QDRUnknown>(sequence), module->GetFileType(),
                            module->GetClassID(), container, true, false);
    // A factory that returns nothing is turned into an exception here, so callers can use the
    // session without a check of their own.
    return Need(session);
}

IEncoderRef CreateEncoder(const BE::ISequenceRef& sequence, QDR::InterfaceRef<QDR::QDRUnknown> hostReference,
                          Zq::IExporterModuleRef module, UTF16String outputPath, uint32_t& flags)
{
    Need(module);
    // The reference is taken straight away, so an exception from Initialize releases the encoder
    // instead of leaking it.
    QDR::InterfaceRef<IEncoder> ref(static_cast<IEncoder*>(new Encoder));
    auto* encoder = static_cast<Encoder*>(ref.Get_NoThrow());
    // Must come before Initialize, which builds the output preview and passes the host reference
    // along while doing so.
    encoder->SetHostReference(std::move(hostReference));
    // The module is copied and not moved, because the same call also uses it to create the session
    // and the order in which arguments are evaluated is not fixed.
    encoder->Initialize(sequence, module, CreateExportSession(sequence, module), std::move(outputPath), flags);
    return ref;
}

} // namespace TranscodeCore

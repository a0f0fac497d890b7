// The transcoder's life, its messages and its small settings.
#include "tunedeck/Transcoder.h"

#include <boost/make_shared.hpp>

#include "HoneybellSupport/SDKErrors.h"
#include "KLX/KLX.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "afterjobhost/Module.h"
#include "afterjobhost/PostEncoder.h"
#include "appground/Preferences.h"
#include "qelcore/Localizer.h"
#include "qelcore/Threads.h"
#include "transcodecore/MediaHelpers.h"
#include "transcodecore/XMPHelpers.h"
#include "TranscoderInternal.h"
#include "tunedeck/Messages.h"

namespace QVT {

using namespace model;

// The caller's two pointers are emptied by the constructor, which takes over the callbacks and the
// host configuration. They are empty even when a missing encoder factory makes it throw.
boost::shared_ptr<Transcoder> Transcoder::Create(uint32_t dialogMode,
                                                 std::unique_ptr<TranscodeCore::AbstractHostConfig>& hostConfig,
                                                 std::unique_ptr<AbstractTuneDeckCallbacks>& callbacks)
{
    return boost::shared_ptr<Transcoder>(new Transcoder(dialogMode, hostConfig, callbacks));
}

// The constructing thread is recorded as the UI thread, so this must run there; IsUIThread later
// decides by it whether an event is broadcast at once or posted.
Transcoder::Transcoder(uint32_t dialogMode, std::unique_ptr<TranscodeCore::AbstractHostConfig>& hostConfig,
                       std::unique_ptr<AbstractTuneDeckCallbacks>& callbacks)
    : mUIThread(zereviz::threads::GetCurrentThreadID())
{
    try {
        mEncoderFactory =
            QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
    } catch (...) {
        mEncoderFactory = nullptr;
    }
    mStationID = QDR::StationRegistry::RegisterUniqueStation();
    mDialogMode = dialogMode;
    mXMPExportOptions = static_cast<uint32_t>(TranscodeCore::GetDefaultXMPExportOptions().Get());
    mCallbacks.reset(callbacks.release());
    mHostConfig = std::move(hostConfig);
    if (!mEncoderFactory) {
        // A throwing constructor gets no destructor call, so the station registered above must be
        // disposed of by hand, here and in the catch block below.
        QDR::StationRegistry::DisposeStation(mStationID);
        throw QDR::NullInterfaceException();
    }
    try {
        mExporterModules = mEncoderFactory->GetExporterModules();
        bool link = true;
        Prefs().GetBoolValue(TranscodeCore::kPrefWidthHeightConstraint, link);
        mWidthHeightConstraint = link;
    } catch (...) {
        QDR::StationRegistry::DisposeStation(mStationID);
        throw;
    }
    // Three sources feed HandleMessage: this model's own station, the SDK event buffer and the
    // post-encoder. The destructor removes the same three.
    QDR::StationUtils::AddListener(mStationID, this);
    QDR::StationUtils::AddListener(Zq::SDKErrors::GetSDKEventStationID(), this);
    QDR::StationUtils::AddListener(QDR::StationID(AfterJobHost::kEventStationName), this);
    mListening = true;
    // There is no encoder yet, so the targets start unbound; SelectExporter binds them once it has
    // created one.
    mTargets = boost::make_shared<Targets>(mEncoder, mStationID);
    mUndoer = new zeph::undo::MultiUndoer(1000);
}

// Stores the format and preset choice that InitializeFormats and SelectExporter read back, then
// stops listening before the station goes. The preference writes are guarded because an exception
// leaving a destructor ends the program.
Transcoder::~Transcoder()
{
    mXMPData.reset();
    mXMPDataSize = 0;
    try {
        auto& prefs = Prefs();
        if (mExporterModule) {
            prefs.SetULongValue(TranscodeCore::kPrefEncoderFileType, mExporterModule->GetFileType());
            prefs.SetULongValue(TranscodeCore::kPrefEncoderClassID, mExporterModule->GetClassID());
        }
        prefs.SetULongValue(TranscodeCore::kPrefLastSelectedPresetType, mCurrentPreset.mKind);
        if (mCurrentPreset.mPreset)
            prefs.SetStringValue(TranscodeCore::kPrefLastSelectedPresetName, mCurrentPreset.mPreset->GetPresetName());
    } catch (...) {
        // A destructor reports nothing; the next dialog starts from defaults.
    }
    if (mListening) {
        QDR::StationUtils::RemoveListener(mStationID, this);
        QDR::StationUtils::RemoveListener(Zq::SDKErrors::GetSDKEventStationID(), this);
        QDR::StationUtils::RemoveListener(QDR::StationID(AfterJobHost::kEventStationName), this);
    }
    // Event announcements still posted for this model go with its station.
    QDR::StationRegistry::DisposeStation(mStationID);
    // These two entries are statics that outlive the transcoder, so a preset reference left in
    // them would keep that preset alive after the dialog.
    Preset::CustomConstant().mPreset = nullptr;
    Preset::NoneEntry().mPreset = nullptr;
}

// Turns station messages into updates of the model. A target change comes through twice:
// RefreshAfterTargetChange ends by broadcasting SettingsChanged, which returns here and switches
// to the custom preset.
void Transcoder::HandleMessage(const QDR::Message& message)
{
    if (SettingsChanged::Matches(message))
        SwitchToCustomPreset();
    else if (TargetSettingsChanged::Matches(message))
        RefreshAfterTargetChange();
    else if (UpdateAllSettings::Matches(message))
        RefreshPropertyViews();
    else if (Zq::SDKErrors::SDKEventBufferChanged::Matches(message))
        OnSDKEventBufferChanged();
    else if (AfterJobHost::PostEncoderEventMessage::Matches(message)) {
        const auto& event = static_cast<const AfterJobHost::PostEncoderEventMessage&>(message).GetEvent();
        OnPostEncoderEvent(static_cast<uint32_t>(event.kind), event.title, event.text, event.flag);
    }
}

int32_t Transcoder::SetUserValue(uint32_t value)
{
    mUserValue = value;
    return 0;
}

int32_t Transcoder::GetUserValue(uint32_t* out)
{
    if (out)
        *out = mUserValue;
    return 0;
}

int32_t Transcoder::SetSourceXMP(std::vector<uint8_t>& bytes)
{
    mSourceXMP.clear();
    mSourceXMP.swap(bytes);
    // The first swap left the caller's vector with the old buffer, cleared but with its capacity
    // kept; exchanging it with a temporary releases that memory.
    std::vector<uint8_t>().swap(bytes);
    return 0;
}

std::vector<uint8_t> Transcoder::GetSourceXMP() { return mSourceXMP; }

bool Transcoder::GetMatchSequenceSettings() { return mMatchSequence; }

void Transcoder::Broadcast(const QDR::Message& message) { QDR::StationUtils::BroadcastMessage(mStationID, message); }

bool Transcoder::IsUIThread() const { return zereviz::threads::GetCurrentThreadID() == mUIThread; }

// Throws until SelectExporter or InitializeWithHostObjects has set an encoder, so callers can use
// the reference unchecked.
TranscodeCore::IEncoder& Transcoder::Encoder()
{
    if (!mEncoder)
        throw QDR::NullInterfaceException();
    return *mEncoder;
}

TranscodeCore::IPresetManager& Transcoder::PresetManager()
{
    if (!mPresetManager)
        throw QDR::NullInterfaceException();
    return *mPresetManager;
}

TranscodeCore::IEncoderFactory& Transcoder::EncoderFactory()
{
    if (!mEncoderFactory)
        throw QDR::NullInterfaceException();
    return *mEncoderFactory;
}

QDR::InterfaceRef<Kvx::IExporterParamContainer> Transcoder::GetExportParams() { return Encoder().GetExportParams(); }

// Bits outside the mask keep their state: switching 0x2 off in 0x7 leaves 0x5. Unlike
// SetDialogElementsVisible, this sends no message.
void Transcoder::SetDialogElementsEnabled(uint64_t mask, bool on)
{
    if (on)
        mEnabledElements |= mask;
    else
        mEnabledElements &= ~mask;
}

// ---- messages --------------------------------------------------------------

Transcoder::LastEvent Transcoder::GetLastEvent()
{
    // The copy is made under the lock, since another thread may be replacing mLastEvent at the
    // same moment.
    QDR::CriticalSectionLock lock(mEventLock);
    return mLastEvent;
}

void Transcoder::SetRecordExporterEvents(bool on) { mRecordExporterEvents = on; }

// Keeps the newest entry of the SDK buffer as the last event; an empty buffer changes nothing and
// announces nothing.
void Transcoder::OnSDKEventBufferChanged()
{
    if (!mRecordExporterEvents)
        return;
    bool stored = false;
    {
        QDR::CriticalSectionLock lock(mEventLock);
        const Zq::SDKErrors::EventBuffer buffer = Zq::SDKErrors::GetEventBuffer();
        if (!buffer.empty()) {
            const auto& newest = buffer.back();
            mLastEvent = {static_cast<uint32_t>(newest.type), newest.title, newest.description, newest.viewed};
            stored = true;
        }
    }
    // A listener that calls GetLastEvent takes the same lock, so the announcement waits until the
    // block above has ended.
    if (!stored)
        return;
    // Plug-ins report on the thread they run on; the listeners (a message
    // box among them) belong to the UI thread, so from elsewhere the
    // announcement waits for the UI loop. The lock is never held here.
    if (IsUIThread())
        Broadcast(NewEventGenerated());
    else
        QDR::StationUtils::PostMessageToUIThread(mStationID, NewEventGenerated());
}

// Unlike the SDK events, these are stored whatever mRecordExporterEvents says; the choice between
// broadcasting and posting is the same.
void Transcoder::OnPostEncoderEvent(uint32_t kind, const zereviz::UTF16String& title,
                                    const zereviz::UTF16String& description, bool flag)
{
    {
        QDR::CriticalSectionLock lock(mEventLock);
        mLastEvent = {kind, title, description, flag};
    }
    if (IsUIThread())
        Broadcast(NewEventGenerated());
    else
        QDR::StationUtils::PostMessageToUIThread(mStationID, NewEventGenerated());
}

void Transcoder::RefreshAfterTargetChange()
{
    TranscodeCore::IEncoder& encoder = Encoder();
    encoder.SetExportParams(encoder.GetExportParams());
    mSelectedTarget = mTargets->GetSelectedIndex();
    Broadcast(RefreshPropertyVault());
    Broadcast(SettingsChanged());
}

void Transcoder::RefreshPropertyViews()
{
    Broadcast(RefreshPropertyVault());
    Broadcast(PropertyVaultRefreshed());
}

// ---- output name, switches and XMP ------------------------------------------

void Transcoder::SetOutputFileName(const zereviz::UTF16String& path, bool makeUnique)
{
    namespace PU = QDR::PathUtils;
    zereviz::UTF16String name = path;
    if (PU::IsNormalizedPath(name))
        name = PU::Win::StripUNC(name);
    zereviz::UTF16String extension;
    // The encoder gives its extension without the separator while GetExtensionPart includes it,
    // hence the one added for the comparison.
    Encoder().QueryOutputExtension(extension);
    // An empty name stays empty: it would otherwise become the bare extension.
    if (!name.empty() && PU::GetExtensionPart(name) != zereviz::UTF16String(1, PU::kExtension) + extension)
        name = PU::MakeFullPath(PU::GetDrivePart(name), PU::GetDirectoryPart(name), PU::GetFilePart(name), extension);
    mOutputFileName = name;
    // For an existing file named clip, the search for a free name starts from clip_ in the same
    // directory. If it throws, the plain name is kept, so the result can still name an existing
    // file.
    if (makeUnique && !name.empty() && PU::ExistsOnDisk(name)) {
        try {
            mOutputFileName =
                zereviz::utility::FileUtils::UniqueFileName(PU::GetFilePart(name) + u"_", PU::GetExtensionPart(name),
                                                            PU::RemoveTrailingSlash(PU::GetFullDirectoryPart(name)));
        } catch (...) {
            mOutputFileName = name;
        }
    }
    Broadcast(OutputFileNameChanged());
}

namespace {
constexpr uint32_t kMediaAudio = 0;
constexpr uint32_t kMediaVideo = 1;
} // namespace

// When the format has no video, this returns kResultMediumNotWritten before the encoder or
// mExportVideo is written; the removal is still broadcast. Without a format it throws.
uint32_t Transcoder::SetExportVideo(bool on)
{
    if (!mExporterModule)
        throw QDR::NullInterfaceException();
    if (!mExporterModule->DoesVideo()) {
        Broadcast(MediaRemoved(kMediaVideo));
        return kResultMediumNotWritten;
    }
    Encoder().SetExportVideo(on, true);
    mExportVideo = on;
    if (on)
        Broadcast(MediaAdded(kMediaVideo));
    else
        Broadcast(MediaRemoved(kMediaVideo));
    return 0;
}

uint32_t Transcoder::SetExportAudio(bool on)
{
    if (!mExporterModule)
        throw QDR::NullInterfaceException();
    if (!mExporterModule->DoesAudio()) {
        Broadcast(MediaRemoved(kMediaAudio));
        return kResultMediumNotWritten;
    }
    // The encoder is set first, so if it throws, mExportAudio keeps its old value and no message
    // goes out.
    Encoder().SetExportAudio(on, true);
    mExportAudio = on;
    if (on)
        Broadcast(MediaAdded(kMediaAudio));
    else
        Broadcast(MediaRemoved(kMediaAudio));
    return 0;
}

int32_t Transcoder::SetDoEmulation(bool on)
{
    Encoder().SetDoEmulation(on);
    mDoEmulation = on;
    return 0;
}

// Brings the switches in line with a newly created encoder. Passing its own values through the
// setters updates the members and sends the MediaAdded or MediaRemoved messages; mExporterModule
// must already be the new format, because the setters ask it which media it writes.
void Transcoder::TakeEncoderStates()
{
    TranscodeCore::IEncoder& encoder = Encoder();
    SetExportAudio(encoder.GetExportAudio());
    SetExportVideo(encoder.GetExportVideo());
    const bool preview = encoder.GetDoEmulation();
    encoder.SetDoEmulation(preview);
    mDoEmulation = preview;
}

void Transcoder::SetWidthHeightConstraint(bool on)
{
    Prefs().SetBoolValue(TranscodeCore::kPrefWidthHeightConstraint, on);
    mWidthHeightConstraint = on;
}

void Transcoder::SetPresetSaveOptions(bool saveFilters, bool saveOther)
{
    mSaveFilters = saveFilters;
    mSaveOther = saveOther;
}

// Keeps its own copy of the data. The old buffer is freed before the copy, so the argument must
// not point into it; a null pointer or zero size just clears what was held.
int32_t Transcoder::SetXMPData(const uint8_t* bytes, uint32_t size)
{
    mXMPData.reset();
    mXMPDataSize = 0;
    if (bytes && size != 0) {
        mXMPData = std::make_unique<uint8_t[]>(size);
        std::copy(bytes, bytes + size, mXMPData.get());
        mXMPDataSize = size;
    }
    return 0;
}

void Transcoder::SetDialogElementsVisible(uint64_t mask, bool on)
{
    if (on)
        mVisibleElements |= mask;
    else
        mVisibleElements &= ~mask;
    Broadcast(DialogElementsVisibleStatusChanged(mVisibleElements));
}

zereviz::UTF16String Transcoder::ResultToErrorString(uint32_t result)
{
    // The cast keeps the bits and changes the sign reading: 0x80004005 becomes -2147467259.
    const int32_t code = static_cast<int32_t>(result);
    zereviz::UTF16String text;
    TranscodeCore::ExportResultToErrorString(code, text);
    return text;
}

zereviz::UTF16String Transcoder::GetMessageText(const char* key)
{
    if (!key)
        return {};
    // The host's text wins; an empty answer falls back to localizing the key.
    zereviz::UTF16String text = Callbacks(mCallbacks).OnFetchErrorOrWarningMessage(key);
    if (!text.empty())
        return text;
    return zereviz::config::Localize(key);
}

// Two identifiers follow the export switches; any other group counts as active.
bool Transcoder::IsTabGroupActive(const zereviz::UTF16String& identifier) const
{
    if (identifier == u"KSTVAudioTabGroup")
        return mExportAudio;
    if (identifier == u"KSTVVideoTabGroup")
        return mExportVideo;
    return true;
}

} // namespace QVT

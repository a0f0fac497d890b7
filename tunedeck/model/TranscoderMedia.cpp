// The transcoder's formats and encoder, its media entries and export
// ranges, and the host-object path.
#include "KLX/KLX.h"
#include "TranscoderInternal.h"
#include "transcodecore/CuePoint.h"
#include "tunedeck/Messages.h"

namespace QVT {

using namespace model;
using qelmediatypes::TickTime;
using zereviz::UTF16String;

namespace {

constexpr uint32_t kFileTypeAVIV = 0x41564956; // 'AVIV'
constexpr uint32_t kClassIDAny = 0x3F3F3F3F;   // '????'

Zq::IExporterModuleRef DefaultModule(const Zq::ExporterModuleList& modules)
{
    for (const auto& module : modules)
        if (module && module->GetFileType() == kFileTypeAVIV && module->GetClassID() == kClassIDAny)
            return module;
    return modules.empty() ? Zq::IExporterModuleRef() : modules.front();
}

} // namespace

// ---- formats -----------------------------------------------------------------

void Transcoder::InitializeFormats(Zq::IExporterModuleRef module)
{
    mExporterModule = std::move(module);
    AbstractTuneDeckCallbacks& callbacks = Callbacks(mCallbacks);
    for (size_t i = 0; i < mExporterModules.size();) {
        bool select = false;
        if (!callbacks.OnListNextEncodingFormat(mExporterModules[i], select)) {
            mExporterModules.erase(mExporterModules.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (select)
            mExporterModule = mExporterModules[i];
        ++i;
    }
    if (mExporterModule)
        return;
    uint32_t fileType = 0, classID = 0;
    if (Prefs().GetULongValue(TranscodeCore::kPrefEncoderFileType, fileType) &&
        Prefs().GetULongValue(TranscodeCore::kPrefEncoderClassID, classID)) {
        for (const auto& candidate : mExporterModules)
            if (candidate && candidate->GetFileType() == fileType && candidate->GetClassID() == classID) {
                mExporterModule = candidate;
                return;
            }
    }
    mExporterModule = DefaultModule(mExporterModules);
}

const MediaEntry& Transcoder::CurrentMedia() const
{
    static const MediaEntry sNone;
    if (mCurrentMediaIndex < 0 || static_cast<size_t>(mCurrentMediaIndex) >= mMediaEntries.size())
        return sNone;
    return mMediaEntries[static_cast<size_t>(mCurrentMediaIndex)];
}

MediaEntry Transcoder::GetCurrentMedia() const { return CurrentMedia(); }

int32_t Transcoder::SelectExporter(Zq::IExporterModuleRef& module)
{
    if (!mExporterModule)
        mExporterModule = DefaultModule(mExporterModules);
    TranscodeCore::IEncoderFactory& factory = EncoderFactory();
    TranscodeCore::IEncoderRef encoder;
    try {
        if (!module)
            module = mExporterModule;
        bool known = false;
        for (const auto& candidate : factory.GetExporterModules())
            if (candidate && module && SameFormat(*candidate, *module))
                known = true;
        if (!known)
            module = mExporterModule;
        const MediaEntry& media = CurrentMedia();
        uint32_t value = 0;
        encoder = factory.CreateEncoder(media.mSource, media.mItem, module, UTF16String(), value);
    } catch (...) {
        return static_cast<int32_t>(kResultNoEncoder);
    }
    if (!encoder)
        return static_cast<int32_t>(kResultNoEncoder);

    mEncoder = encoder;
    mEncoder->Reserved51(&mExtraSettings);
    mCurrentPreset = Preset::NoneEntry();
    mCustomPreset = Preset(-1, Preset::kKindCustom, {}, UTF16String());
    mExporterModule = module;
    mTargets->BindEncoder(mEncoder);
    // A new encoder starts at its first target; an index kept from the old
    // format may lie past the new one's targets.
    mSelectedTarget = 0;
    if (auto editor = QDR::QueryInterfaceRef<TranscodeCore::ICuePointEditor>(mEncoder->GetCuePointEditor())) {
        if (const BE::ISequenceRef& sequence = CurrentMedia().mSource)
            editor->SetSequence(sequence);
    }
    TakeEncoderStates();
    mPresetManager = TranscodeCore::InstantiatePresetManager(module, mHostConfig.get());
    Need(mPresetManager);
    mCustomPreset = Preset(-1, Preset::kKindCustom, {}, UTF16String());
    mCurrentPreset = Preset::NoneEntry();
    RefreshPresetLists(false);
    if (mRestoreLastPreset) {
        uint32_t kind = Preset::kKindNone;
        UTF16String name;
        Prefs().GetULongValue(TranscodeCore::kPrefLastSelectedPresetType, kind);
        Prefs().GetStringValue(TranscodeCore::kPrefLastSelectedPresetName, name);
        Preset found = FindPreset(kind, name);
        if (found != Preset::NoneEntry() && found.mPreset && IsFormatOf(*module, *found.mPreset))
            mCurrentPreset = found;
        mRestoreLastPreset = false;
    }
    ApplyPreset(mCurrentPreset, false, true);
    Broadcast(FormatChanged());
    return 0;
}

void Transcoder::SetCurrentMedia(uint32_t index)
{
    if (index >= mMediaEntries.size() || static_cast<int64_t>(index) == mCurrentMediaIndex)
        return;
    mCurrentMediaIndex = static_cast<int32_t>(index);
    const Preset kept = mCurrentPreset;
    Zq::IExporterModuleRef module = mExporterModule;
    SelectExporter(module);
    ApplyPreset(kept, false, true);
}

int32_t Transcoder::AddMedia(QDR::InterfaceRef<QDR::QDRUnknown> item, BE::ISequenceRef sequence,
                             qelmediatypes::TimeDisplay timeDisplay)
{
    const TickTime duration = Need(sequence).GetEndTime();
    MediaEntry entry;
    entry.mItem = std::move(item);
    entry.mSource = std::move(sequence);
    entry.mTimeDisplay = timeDisplay;
    entry.mCustomOut = entry.mWorkAreaOut = entry.mStoredOut = duration;
    entry.mRangeOption = kExportRangeCustom;
    mMediaEntries.push_back(std::move(entry));
    if (mCurrentMediaIndex == -1) {
        mCurrentMediaIndex = 0;
        Zq::IExporterModuleRef module = mExporterModule;
        SelectExporter(module);
    }
    return 0;
}

int32_t Transcoder::SetMatchSequenceSettings(bool on)
{
    mMatchSequence = on;
    if (on) {
        if (!mInitialPreset.mPreset) {
            mMatchSequence = false;
            return static_cast<int32_t>(kResultPresetRefused);
        }
        for (auto module : EncoderFactory().GetExporterModules()) {
            if (module && IsFormatOf(*module, *mInitialPreset.mPreset)) {
                mBasePreset = mCurrentPreset;
                SelectExporter(module);
                return SelectPreset(Preset::kKindNone, mInitialPreset.mPreset);
            }
        }
        return 0;
    }
    if (mBasePreset == Preset::NoneEntry()) {
        InitializeFormats({});
        Zq::IExporterModuleRef module = mExporterModule;
        SelectExporter(module);
        return 0;
    }
    const Preset base = mBasePreset;
    for (auto module : Zq::ExporterModuleList(mExporterModules)) {
        if (module && IsFormatOf(*module, *base.mPreset)) {
            SelectExporter(module);
            const Preset kept = mCurrentPreset;
            int32_t result = SelectPreset(base.mKind, base.mPreset);
            if (result < 0)
                result = SelectPreset(kept.mKind, kept.mPreset);
            return result;
        }
    }
    return 0;
}

void Transcoder::RefreshOutputFileExtension()
{
    if (mOutputFileName.empty())
        return;
    namespace PU = QDR::PathUtils;
    UTF16String extension;
    Encoder().QueryOutputExtension(extension);
    SetOutputFileName(PU::MakeFullPath(PU::GetDrivePart(mOutputFileName), PU::GetDirectoryPart(mOutputFileName),
                                       PU::GetFilePart(mOutputFileName), extension),
                      false);
}

// ---- media entries and ranges --------------------------------------------------

uint32_t Transcoder::GetExportRangeOption(uint32_t index, uint32_t& option)
{
    if (index >= mMediaEntries.size())
        return kResultIndexOutOfRange;
    option = mMediaEntries[index].mRangeOption;
    return 0;
}

uint32_t Transcoder::SetExportRangeOption(uint32_t index, uint32_t option)
{
    if (index >= mMediaEntries.size())
        return kResultIndexOutOfRange;
    if (option != kExportRangeUnchanged)
        mMediaEntries[index].mRangeOption = option;
    Broadcast(ExportRangeOptionChanged());
    Broadcast(DiskSpaceRequirementChanged());
    return 0;
}

uint32_t Transcoder::GetExportRange(uint32_t index, uint32_t& option, TickTime& in, TickTime& out)
{
    if (mMediaEntries.empty()) {
        in = mInPoint;
        out = mOutPoint;
        return 0;
    }
    if (index >= mMediaEntries.size())
        return kResultIndexOutOfRange;
    const MediaEntry& entry = mMediaEntries[index];
    option = entry.mRangeOption;
    switch (option) {
    case kExportRangeEntire:
        in = qelmediatypes::kTime_Zero;
        out = Need(entry.mSource).GetEndTime();
        break;
    case kExportRangeStored:
        in = entry.mStoredIn;
        out = entry.mStoredOut;
        break;
    case kExportRangeWorkArea:
        in = entry.mWorkAreaIn;
        out = entry.mWorkAreaOut;
        break;
    case kExportRangeCustom:
        in = entry.mCustomIn;
        out = entry.mCustomOut;
        break;
    default: break;
    }
    return 0;
}

uint32_t Transcoder::SetExportRange(uint32_t index, uint32_t option, TickTime in, TickTime out)
{
    if (mMediaEntries.empty()) {
        mInPoint = in;
        mOutPoint = out;
        return 0;
    }
    if (index >= mMediaEntries.size())
        return kResultIndexOutOfRange;
    MediaEntry& entry = mMediaEntries[index];
    const TickTime duration = Need(entry.mSource).GetEndTime();
    // The order is checked before clamping, and not again after it.
    if (out > in) {
        if (in < qelmediatypes::kTime_Zero)
            in = qelmediatypes::kTime_Zero;
        if (out > duration)
            out = duration;
        switch (option) {
        case kExportRangeStored:
            entry.mStoredIn = in;
            entry.mStoredOut = out;
            break;
        case kExportRangeWorkArea:
            entry.mWorkAreaIn = in;
            entry.mWorkAreaOut = out;
            break;
        case kExportRangeCustom:
            entry.mCustomIn = in;
            entry.mCustomOut = out;
            break;
        default: break;
        }
        entry.mRangeOption = option;
        Broadcast(ExportWorkAreaChanged());
    }
    return 0;
}

uint32_t Transcoder::GetCustomRange(uint32_t index, TickTime& in, TickTime& out)
{
    if (index >= mMediaEntries.size())
        return kResultIndexOutOfRange;
    in = mMediaEntries[index].mCustomIn;
    out = mMediaEntries[index].mCustomOut;
    return 0;
}

uint32_t Transcoder::SetMediaCurrentTime(uint32_t index, TickTime time)
{
    if (index >= mMediaEntries.size())
        return kResultIndexOutOfRange;
    mMediaEntries[index].mCurrentTime = time;
    return 0;
}

uint32_t Transcoder::GetMediaCurrentTime(uint32_t index, TickTime& time)
{
    if (index >= mMediaEntries.size())
        return kResultIndexOutOfRange;
    time = mMediaEntries[index].mCurrentTime;
    return 0;
}

// ---- host objects ----------------------------------------------------------------

void Transcoder::InitializeWithHostObjects(const QDR::InterfaceRef<Zq::IExporter>& hostObject,
                                           const Zq::IExporterModuleRef& module, bool exportVideo, bool exportAudio)
{
    mHostObject = hostObject;
    mExporterModule = module;
    TranscodeCore::IEncoderFactory& factory = EncoderFactory();
    uint32_t value = 0;
    mEncoder = factory.CreateEncoderForSession({}, {}, hostObject, module, value);
    mExportAudio = exportAudio;
    mExportVideo = exportVideo;
    Encoder().SetExportAudio(exportAudio, false);
    Encoder().SetExportVideo(exportVideo, false);
    Need(mHostObject);
    auto link = QDR::QueryInterfaceRef<IHostObjectLink>(mHostObject);
    auto intermediary = Need(link).GetIntermediary();
    uint32_t hostValue = 0;
    Need(intermediary).FillHostReference(mHostReference, hostValue);
}

void Transcoder::PushSettingsToHost()
{
    mExitState = 1;
    if (KLX::GetApplicationType() == 1) {
        Need(mHostObject);
        auto link = QDR::QueryInterfaceRef<IHostObjectLink>(mHostObject);
        Need(link).TakeHostReference(mHostReference);
        link->TakeExportSwitches(mExportVideo, mExportAudio);
    }
}

int32_t Transcoder::PushExtraSettingsToEncoder()
{
    if (!mEncoder)
        return 0;
    mEncoder->Reserved51(&mExtraSettings);
    return 0;
}

} // namespace QVT

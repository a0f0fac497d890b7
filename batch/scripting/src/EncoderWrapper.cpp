// The encoder script object: its options, its presets, the scripted encode
// and the following of the item it queued.
#include "batch/EncoderWrapper.h"

#include <cmath>
#include <cstdlib>

#include "BE/Catalogue.h"
#include "BE/XMLFile.h"
#include "IngestHost/IngestHost.h"
#include "Kvx/ExporterParam.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/PathUtils.h"
#include "appground/LogFile.h"
#include "batch/BatchFactory.h"
#include "batch/HostConfig.h"
#include "qelcore/FileSupport.h"
#include "qelcore/Localizer.h"
#include "transcodecore/CuePoint.h"
#include "transcodecore/EncoderFactory.h"
#include "transcodecore/EngineConstants.h"
#include "transcodecore/MediaHelpers.h"
#include "transcodecore/PresetManager.h"
#include "transcodecore/SkyloomManager.h"
#include "transcodecore/StandardFilters.h"
#include "transcodecore/XMPHelpers.h"
#include "writerhost/ExporterParams.h"

namespace QVTBatch {

using zereviz::UTF16String;
namespace fs = zereviz::filesupport;

namespace {

// 'QVT ' and 'FLVN': the one exporter whose cropped size becomes its output size.
constexpr uint32_t kCropExporterClass = 0x51565420;
constexpr uint32_t kCropExporterFileType = 0x464C564E;

using ParamRef = QDR::InterfaceRef<Kvx::IExporterParam>;
using ContainerRef = QDR::InterfaceRef<Kvx::IExporterParamContainer>;

// Gives a null reference both for a null container and for a lookup that finds nothing, so the
// callers need only one test.
ParamRef FindParam(const ContainerRef& container, const UTF16String& identifier)
{
    ParamRef param;
    if (container)
        container->FindParam(param, identifier, true);
    return param;
}

// Sets a parameter the exporter has and tells the encoder; one it lacks is
// passed over.
template <class T>
void SetParam(const TranscodeCore::IEncoderRef& encoder, const ContainerRef& container, const UTF16String& identifier,
              const T& value)
{
    ParamRef param = FindParam(container, identifier);
    if (!param)
        return;
    // The value can only be written through the editor interface. A parameter that does not offer
    // it is left as it is, and the encoder is not told.
    auto editor = QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(param);
    if (!editor)
        return;
    // The holder takes its type from T, which is why the calls in Encode spell it out: the literal
    // 5 goes as int32_t, a frame duration as int64_t.
    Kvx::ParamValue<T> holder(value);
    editor->SetValue(&holder);
    bool changed = false, rebuild = false;
    // Comes after SetValue, so the encoder is told of a value already in place. Encode depends on
    // this order when it reads the frame rate back to see whether it stood.
    encoder->ExportParamChanged(u"0", identifier, changed, rebuild);
}

// `out` is written only when the parameter exists; on false it keeps what the caller put there.
// Callers can therefore reuse one variable for several reads as long as they test the result.
template <class T>
bool ReadParam(const ContainerRef& container, const UTF16String& identifier, T& out)
{
    ParamRef param = FindParam(container, identifier);
    if (!param)
        return false;
    Kvx::ParamValue<T> holder(out);
    param->GetValue(&holder);
    out = holder.GetValue();
    return true;
}

// A decimal number as the frame-rate text gives it; text that does not
// read as a number gives 0.
double ReadRate(const UTF16String& text)
{
    const std::string utf8 = zereviz::utility::UTF16to8(text);
    char* end = nullptr;
    const double value = std::strtod(utf8.c_str(), &end);
    // An unmoved `end` means that no number was read. Text after a number is ignored, so "25 fps"
    // gives 25, while "fps" gives 0. The finite test also turns "inf", "nan" and an overflowing
    // "1e999" into 0.
    if (end == utf8.c_str() || !std::isfinite(value))
        return 0.0;
    return value;
}

} // namespace

// Binds the script names to the methods, publishes the result properties and collects the
// exporter's presets. No batch encoder or item exists yet; both arrive with Encode.
EncoderWrapper::EncoderWrapper(Zq::IExporterModuleRef exporterModule)
    : ScriptTier::ScriptObject(true), mExporterModule(std::move(exporterModule))
{
    RegisterScriptMethod(this, "loadPreset", &EncoderWrapper::LoadPreset);
    RegisterScriptMethod(this, "getPresetList", &EncoderWrapper::GetPresetList);
    // Goes to EncodeScript because Encode also takes a media creator, which is not among the
    // argument types RegisterScriptMethod accepts.
    RegisterScriptMethod(this, "encode", &EncoderWrapper::EncodeScript);
    RegisterScriptMethod(this, "encodeHL", &EncoderWrapper::EncodeHL);
    RegisterScriptMethod(this, "getEncodeTime", &EncoderWrapper::GetEncodeTime);
    RegisterScriptMethod(this, "setFrameRate", &EncoderWrapper::SetFrameRate);
    RegisterScriptMethod(this, "setWorkArea", &EncoderWrapper::SetWorkArea);
    RegisterScriptMethod(this, "setUsePreviewFiles", &EncoderWrapper::SetUsePreviewFiles);
    RegisterScriptMethod(this, "setUseMaximumRenderQuality", &EncoderWrapper::SetUseMaximumRenderQuality);
    RegisterScriptMethod(this, "setUseFrameBlending", &EncoderWrapper::SetUseFrameBlending);
    RegisterScriptMethod(this, "setIncludeSourceXMP", &EncoderWrapper::SetIncludeSourceXMP);
    RegisterScriptMethod(this, "setIncludeSourceCuePoints", &EncoderWrapper::SetIncludeSourceCuePoints);
    RegisterScriptMethod(this, "setCropState", &EncoderWrapper::SetCropState);
    RegisterScriptMethod(this, "setCropType", &EncoderWrapper::SetCropType);
    RegisterScriptMethod(this, "setCropOffsets", &EncoderWrapper::SetCropOffsets);
    RegisterScriptMethod(this, "setOutputFrameSize", &EncoderWrapper::SetOutputFrameSize);
    RegisterScriptMethod(this, "setXMPData", &EncoderWrapper::SetXMPData);
    RegisterScriptMethod(this, "setCuePointData", &EncoderWrapper::SetCuePointData);
    RegisterScriptMethod(this, "setSkyloomProject", &EncoderWrapper::SetSkyloomProject);
    // Made here with empty values so that a script can read them before an encode has succeeded.
    // HandleMessage puts the real ones when an item is done.
    AddScriptProperty(this, "outputFiles", ScriptStringList());
    AddScriptProperty(this, "outputWidth", 0.0);
    AddScriptProperty(this, "outputHeight", 0.0);
    // System presets come first, and LoadPreset stops at the first match, so a system preset wins
    // over a user preset with the same ID string. The list is built once, so presets added later
    // do not appear in this object.
    mPresets = GetSystemPresets(mExporterModule);
    for (auto& preset : GetUserPresets(mExporterModule))
        mPresets.push_back(preset);
}

EncoderWrapper::~EncoderWrapper()
{
    // No message may reach an object that is going.
    if (mBatchItem)
        mBatchItem->RemoveListener(this);
    // The flag is true only between the item's start and its end, or until Encode moves to another
    // encoder. Without it there is no registration to undo.
    if (mBatchEncoder && mOnEncoderStation)
        mBatchEncoder->RemoveListener(this);
}

// ---- presets ----------------------------------------------------------------------------------

ScriptStringList EncoderWrapper::GetPresetList()
{
    BatchTrace("EncoderWrapper::GetPresetList called");
    ScriptStringList list;
    for (const auto& preset : mPresets) {
        if (!preset)
            throw QDR::NullInterfaceException();
        // Each entry is the preset's ID, a '#', and its ID string. LoadPreset compares only with
        // the ID string, so a script must pass the part after the '#', not the whole entry.
        list.push_back(preset->GetPresetID().AsString() + u"#" + preset->GetPresetIDString());
    }
    return list;
}

bool EncoderWrapper::LoadPreset(const UTF16String& text)
{
    BatchTrace("EncoderWrapper::LoadPreset called");
    // The text is tried as a path first: when a file of that name exists, it is read as a preset
    // file and the preset list is not searched.
    if (!fs::File(text).Exists()) {
        for (const auto& preset : mPresets) {
            if (!preset)
                throw QDR::NullInterfaceException();
            if (preset->GetPresetIDString() == text) {
                mPreset = preset;
                break;
            }
        }
        return bool(mPreset);
    }
    auto preset = QDR::CreateClassInstanceRef<TranscodeCore::IPreset>(TranscodeCore::kQVTPresetClassID);
    if (!preset)
        throw QDR::NullInterfaceException();
    auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    if (!reader)
        throw QDR::NullInterfaceException();
    // The preset fills itself from the file through this interface, so it is asked for before the
    // file is opened.
    auto serial = QDR::QueryInterfaceRef<BE::ISerializeable>(preset);
    if (!serial)
        throw QDR::NullInterfaceException();
    // A preset file nests parameter containers and parameters only.
    reader->SetAllowedClasses(Zq::GetExporterParamClassIDs());
    // The new preset is chosen only once it has read itself: a file the
    // reader refuses keeps the earlier choice.
    if (reader->ReadFromFile(text) < 0)
        return false;
    // The reader parses the file, then hands its content over as a data reader, from which the
    // preset reads with the version it reports itself. A negative result at either stage counts as
    // failure.
    auto data = reader->GetDataReader();
    if (!data || serial->Read(serial->GetVersion(), *data) < 0)
        return false;
    mPreset = preset;
    return true;
}

// ---- setters ----------------------------------------------------------------------------------

double EncoderWrapper::GetEncodeTime()
{
    BatchTrace("EncoderWrapper::GetEncodeTime called");
    // Gives 0 while an encode is running. HandleMessage starts a new stopwatch for each item and
    // stops it on success and on failure alike, so the time is that of the last item to end.
    return mEncodeTimer.IsStopped() ? mEncodeTimer.ElapsedSeconds() : 0.0;
}

bool EncoderWrapper::SetFrameRate(const UTF16String& rate)
{
    BatchTrace("EncoderWrapper::SetFrameRate called");
    // Kept as text and converted only in Encode, so true here does not say that the text reads as
    // a number. An empty text means that no rate is asked for.
    mFrameRate = rate;
    return true;
}

bool EncoderWrapper::SetWorkArea(uint32_t type, double start, double end)
{
    BatchTrace("EncoderWrapper::SetWorkArea called");
    // The three values are set together, and Encode uses them only together. The times count only
    // for the custom and work-area types; with another type just the type is passed on.
    mWorkAreaType = type;
    mWorkAreaStart = qelmediatypes::TickTime::SecondsToTime(start);
    mWorkAreaEnd = qelmediatypes::TickTime::SecondsToTime(end);
    return true;
}

bool EncoderWrapper::SetUsePreviewFiles(bool on)
{
    BatchTrace("EncoderWrapper::SetUsePreviewFiles called");
    // A script can move a switch from not set to on or off, but not back. Until it does, Encode
    // keeps the value the new item was created with.
    mUsePreviewFiles = on ? kSwitchOn : kSwitchOff;
    return true;
}
bool EncoderWrapper::SetUseMaximumRenderQuality(bool on)
{
    BatchTrace("EncoderWrapper::SetUseMaximumRenderQuality called");
    // The assignment binds tighter than the comma: the switch is stored first, then true is
    // returned.
    return mUseMaximumRenderQuality = on ? kSwitchOn : kSwitchOff, true;
}
bool EncoderWrapper::SetUseFrameBlending(bool on)
{
    BatchTrace("EncoderWrapper::SetUseFrameBlending called");
    mUseFrameBlending = on ? kSwitchOn : kSwitchOff;
    return true;
}
bool EncoderWrapper::SetIncludeSourceXMP(bool on)
{
    BatchTrace("EncoderWrapper::SetIncludeSourceXMP called");
    // Unlike the other source and render flags, this one is not part of the item's record; Encode
    // hands it over in a call of its own, and only when it was set.
    mIncludeSourceXMP = on ? kSwitchOn : kSwitchOff;
    return true;
}
bool EncoderWrapper::SetIncludeSourceCuePoints(bool on)
{
    BatchTrace("EncoderWrapper::SetIncludeSourceCuePoints called");
    return mIncludeSourceCuePoints = on ? kSwitchOn : kSwitchOff, true;
}
bool EncoderWrapper::SetCropState(bool on)
{
    BatchTrace("EncoderWrapper::SetCropState called");
    // The one switch that can return to not set: ResetCrop does so when Encode finds that the crop
    // cannot be used.
    mCropState = on ? kSwitchOn : kSwitchOff;
    return true;
}

bool EncoderWrapper::SetCropType(uint32_t type)
{
    BatchTrace("EncoderWrapper::SetCropType called");
    // Accepted without a check. Once a type is set, Encode opens the source media to measure the
    // frame, and it may drop the crop again.
    mCropType = type;
    return true;
}

bool EncoderWrapper::SetCropOffsets(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    BatchTrace("EncoderWrapper::SetCropOffsets called");
    // Amounts to take off each edge, in the order left, top, right, bottom. Encode relies on this
    // order both in its size check and in the crop rectangle.
    mCropOffsets = std::array<int32_t, 4>{left, top, right, bottom};
    return true;
}

bool EncoderWrapper::SetOutputFrameSize(uint32_t width, uint32_t height)
{
    BatchTrace("EncoderWrapper::SetOutputFrameSize called");
    // Encode may replace both values with the cropped size when crop type 2 is used with the one
    // exporter named at the top.
    mOutputWidth = width;
    mOutputHeight = height;
    return true;
}

bool EncoderWrapper::SetXMPData(const UTF16String& path)
{
    BatchTrace("EncoderWrapper::SetXMPData called");
    const fs::File file(path);
    // A missing file is not an error for the script: the call succeeds and data loaded earlier
    // stays.
    if (!file.Exists())
        return true;
    fs::IPlatformByteStream in(file);
    std::vector<uint8_t> bytes(size_t(in.Length()));
    // The buffer is cut to the bytes that really arrived: if the length says 4096 and 4000 are
    // read, 4000 are kept. An empty file skips the read.
    bytes.resize(bytes.empty() ? 0 : in.ReadBlock(bytes.data(), bytes.size()));
    mXMPData = Kvx::BinaryData(std::move(bytes));
    return true;
}

bool EncoderWrapper::SetCuePointData(const UTF16String& path)
{
    BatchTrace("EncoderWrapper::SetCuePointData called");
    // Only the path is kept. Encode loads the file each time, so it must still be there then, and
    // later changes to it are picked up.
    mCuePointFile = path;
    return true;
}

bool EncoderWrapper::SetSkyloomProject(const UTF16String&, const UTF16String&, const UTF16String&)
{
    BatchTrace("EncoderWrapper::SetSkyloomProject called");
    // Makes Encode announce the manager's current project to the item instead of the disabled one.
    // Nothing in this class clears the flag, so it holds for later encodes too.
    mSkyloomProjectSet = true;
    return true;
}

// ---- encode -----------------------------------------------------------------------------------

int32_t EncoderWrapper::EncodeScript(const UTF16String& source, const UTF16String& output)
{
    // The empty creator makes Encode build the group from the source path.
    return Encode(source, output, {});
}

int32_t EncoderWrapper::EncodeHL(const UTF16String& source, const UTF16String& linkID, const UTF16String& output)
{
    BatchTrace("EncoderWrapper::EncodeHL called");
    // A link ID that does not parse becomes the default Guid rather than an error here; whether
    // media comes of it is left to the creator call below.
    const zereviz::utility::Guid id = zereviz::utility::Guid::Parse(linkID).value_or(zereviz::utility::Guid());
    IMediaCreatorRef creator;
    try {
        creator = GetHotlinkRunMediaCreator(fs::File(source), id, id.AsString());
    } catch (const std::bad_function_call&) {
        // No media-link service installed.
    }
    // Covers both a call that gave no creator and the missing service caught above. The script
    // gets the code, and nothing is queued.
    if (!creator)
        return kBatchNoMedia;
    return Encode(source, output, creator);
}

namespace {

// A source the queue refused gives the script only a result code; its
// reason, naming the file, goes to the error log.
void LogRefusedSource(const UTF16String& source, QDR::Result result, const UTF16String& reason = {})
{
    // The first reason that applies is used: the caller's own, then a missing file, then the
    // importer's text. The result code matters only for the last.
    UTF16String why = reason;
    if (!why.empty()) {
        // The caller's own reason.
    } else if (source.empty() || !QDR::PathUtils::ExistsOnDisk(source)) {
        why = zereviz::config::Localize("$$$/QVT/batch/BatchEncoder/ImportFailed=Could not read from the source. "
                                        "Please check if it has moved or been deleted.");
    } else {
        why = TranscodeCore::ImportFailureText(result, source);
    }
    QVT::foundation::LogFile::GetInstance()->WriteToLog(u"Encoding Failed: " + why + u" (" + source + u")", true,
                                                        QVT::foundation::LogFile::kErrorLog);
}

} // namespace

// Puts type, state and offsets back as if the script had never set them. A requested output size
// stays, so it is still applied without the crop.
void EncoderWrapper::ResetCrop()
{
    BatchTrace("Resetting crop state.");
    mCropType.reset();
    mCropState = kSwitchNotSet;
    mCropOffsets.reset();
}

// Works in stages: make the group and its item, queue them, copy the options to the item, then
// build a changed preset if crop, size or frame rate ask for one. It does not wait for the encode;
// HandleMessage follows the item from here. The returned code is that of the group's creation, or
// of the preset's when one is built, while refused sources give kBatchNoMedia.
int32_t EncoderWrapper::Encode(const UTF16String& source, const UTF16String& output, const IMediaCreatorRef& creator)
{
    BatchTrace("EncoderWrapper::Encode called");
    auto factory = QDR::CreateClassInstanceRef<IBatchFactory>(kBatchFactoryClassID);
    if (!factory)
        throw QDR::NullInterfaceException();
    // An empty path stays empty instead of being normalized, so LogRefusedSource can still
    // recognise an empty source.
    const UTF16String fullSource = source.empty() ? source : QDR::PathUtils::ToNormalizedPath(source);
    const UTF16String fullOutput = output.empty() ? output : QDR::PathUtils::ToNormalizedPath(output);

    IBatchItemGroupRef group;
    int32_t result = creator ? factory->CreateBatchItemGroupForCreator(creator, group)
                             : factory->CreateBatchItemGroup(fullSource, group);
    if (!group) {
        LogRefusedSource(fullSource, result);
        return kBatchNoMedia;
    }
    if (IngestHost::IsVideoEditingProjectFile(source))
        group->SetClientApp(1);
    else if (IngestHost::IsCompositingProjectFile(source))
        group->SetClientApp(2);

    IBatchItemRef item = factory->CreateBatchItem(group, mExporterModule, fullOutput, mPreset,
                                                  TranscodeCore::SkyloomProject(), 0, zereviz::utility::Guid(), u"");
    // The earlier item must be left before its reference is replaced. Afterwards nothing here
    // could remove the listener, and its messages would still arrive.
    if (mBatchItem)
        mBatchItem->RemoveListener(this);
    mBatchItem = item;
    if (!item) {
        // Nothing is queued for a format that cannot serve the source.
        const UTF16String unfit = UnfitFormatReason(group, mExporterModule);
        // An empty reason means that the format is not to blame. The group is then still queued,
        // without an item, and the creation result is returned below.
        if (!unfit.empty()) {
            LogRefusedSource(fullSource, result, unfit);
            return kBatchNoMedia;
        }
    }
    if (item) {
        // Listening starts before the group enters the queue, so a status change that follows at
        // once is not missed.
        item->AddListener(this);
        group->Add(item);
    }
    IBatchRef queue = factory->GetBatch();
    if (!queue)
        throw QDR::NullInterfaceException();
    queue->Add(group);
    IBatchEncoderRef encoder = factory->GetBatchEncoder(queue);
    // Only a registration on a different encoder is given up; one on the same encoder stays valid.
    if (mBatchEncoder && mOnEncoderStation && mBatchEncoder != encoder) {
        mBatchEncoder->RemoveListener(this);
        mOnEncoderStation = false;
    }
    mBatchEncoder = encoder;
    if (result < 0 || !item)
        return result;

    // The item's record: the range and the four render flags.
    BatchItemInfo current;
    // The record as the item was created, which supplies the value for each switch the script left
    // alone.
    item->GetBatchItemInfo(current);
    BatchItemInfo info;
    // The type decides which pair of times is filled. A custom area from 2 to 5 seconds sets
    // mCustomStart and mCustomEnd and leaves the work-area pair at its defaults.
    if (mWorkAreaType && mWorkAreaStart && mWorkAreaEnd) {
        info.mWorkAreaType = int32_t(*mWorkAreaType);
        if (*mWorkAreaType == uint32_t(kWorkAreaCustom)) {
            info.mCustomStart = *mWorkAreaStart;
            info.mCustomEnd = *mWorkAreaEnd;
        } else if (*mWorkAreaType == uint32_t(kWorkAreaWorkArea)) {
            info.mWorkAreaStart = *mWorkAreaStart;
            info.mWorkAreaEnd = *mWorkAreaEnd;
        }
    }
    // Not set gives the item's own value, otherwise the script's choice counts: kSwitchOff gives
    // false even where the item had true.
    auto flag = [](int32_t value, bool kept) { return value == kSwitchNotSet ? kept : value == kSwitchOn; };
    info.mUsePreviewFiles = flag(mUsePreviewFiles, current.mUsePreviewFiles);
    info.mUseMaximumRenderQuality = flag(mUseMaximumRenderQuality, current.mUseMaximumRenderQuality);
    info.mFrameBlending = flag(mUseFrameBlending, current.mFrameBlending);
    info.mIncludeSourceCuePoints = flag(mIncludeSourceCuePoints, current.mIncludeSourceCuePoints);
    item->SetBatchItemInfo(info);
    if (mIncludeSourceXMP != kSwitchNotSet)
        item->SetIncludeSourceXMP(mIncludeSourceXMP == kSwitchOn);

    // Must come before SetXMP, because the cue points are written into the XMP data. They make
    // that data even when the script supplied none.
    if (!mCuePointFile.empty()) {
        auto editor =
            QDR::CreateClassInstanceRef<TranscodeCore::ICuePointEditor>(TranscodeCore::kCuePointEditorClassID);
        if (!editor)
            throw QDR::NullInterfaceException();
        TranscodeCore::CuePointList cuePoints;
        editor->LoadCuePointsFromFile(mCuePointFile, cuePoints, false);
        TranscodeCore::SetCuePoints(cuePoints, mXMPData);
    }
    if (!mXMPData.empty())
        item->SetXMP(mXMPData, false);
    // The XMP data serves one encode only. The cue-point path is kept, so a next encode loads the
    // cue points again into fresh data.
    mXMPData = Kvx::BinaryData();

    auto skyloom = TranscodeCore::GetSkyloomManager();
    if (!skyloom)
        throw QDR::NullInterfaceException();
    TranscodeCore::SkyloomProject project;
    item->BroadcastSkyloomProject(mSkyloomProjectSet ? skyloom->GetCurrentProject(project)
                                                     : skyloom->GetDisabledProject(project));

    // A crop type can only be judged against the real frame, so the source's sequence is needed
    // here; without one the encode cannot go on.
    if (mCropType) {
        IMediaCreatorRef media = group->GetMediaCreator();
        BE::Deprecated::IMediaInfoRef mediaInfo;
        Kvx::BinaryData xmp;
        BE::ISequenceRef sequence;
        if (media)
            media->GetMedia(true, mediaInfo, xmp, sequence);
        if (!sequence)
            throw QDR::NullInterfaceException();
        const BE::FrameRect rect = sequence->GetFrameRect();
        const double par = sequence->GetPixelAspectRatio().ToDouble();
        const std::array<int32_t, 4> offsets = mCropOffsets.value_or(std::array<int32_t, 4>{0, 0, 0, 0});
        // The offsets come from the script, so they are subtracted in 64 bits, where large values
        // cannot wrap. A 1920 by 1080 frame with offsets 10, 20, 10, 20 leaves 1900 by 1040.
        const int64_t width = int64_t(rect.right - rect.left) - offsets[0] - offsets[2];
        const int64_t height = int64_t(rect.bottom - rect.top) - offsets[1] - offsets[3];
        // A crop that leaves no pixel is dropped, and the item is still encoded, uncropped by the
        // script's settings.
        if (width < 1 || height < 1) {
            ResetCrop();
        } else if (*mCropType == 2) {
            if (mExporterModule->GetClassID() == kCropExporterClass &&
                mExporterModule->GetFileType() == kCropExporterFileType) {
                // The width is converted to square pixels and rounded; the height stays. A cropped
                // width of 700 with a pixel aspect ratio of 1.5 gives 1050.
                mOutputWidth = uint32_t(std::lround(double(width) * par));
                mOutputHeight = uint32_t(height);
            } else {
                ResetCrop();
            }
        }
    }

    // Has to follow the crop block, which may have cleared the crop or filled in a size. With
    // nothing left to change, the item keeps the preset it has.
    if (mCropState == kSwitchNotSet && !mCropType && !mCropOffsets && !mOutputWidth && !mOutputHeight &&
        mFrameRate.empty())
        return result;
    TranscodeCore::IPresetRef preset = item->GetPreset();
    if (!preset)
        return result;

    // The changes go through a throwaway encoder over an empty sequence,
    // which makes the preset the item is given.
    auto sourceFactory = QDR::CreateClassInstanceRef<BE::ISourceFactory>(BE::kSourceFactoryClassID);
    BE::ISequenceRef dummy = BE::SequenceFactory::CreateSequence(
        u"Dummy Sequence", qelmediatypes::kFrameRate_Video10, BE::FrameRect{0, 0, 0, 0},
        qelmediatypes::PixelAspectRatio(), 0, qelmediatypes::kFrameRate_Audio44100, 0, sourceFactory, {}, false);
    auto encoders = QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
    if (!encoders)
        throw QDR::NullInterfaceException();
    uint32_t flags = 0;
    TranscodeCore::IEncoderRef encoderForPreset = encoders->CreateEncoder(dummy, {}, mExporterModule, u"", flags);
    if (!encoderForPreset)
        throw QDR::NullInterfaceException();
    auto filters = encoderForPreset->GetStandardFilters();
    // The item's preset is applied first and the script's settings go on top; in the other order
    // the preset would overwrite them.
    encoderForPreset->ApplyPreset(preset);

    // Each of the three parts is applied only if it was set, so the others keep what the preset
    // says. The filters are required only in this case.
    if (mCropState != kSwitchNotSet || mCropType || mCropOffsets) {
        if (!filters)
            throw QDR::NullInterfaceException();
        if (mCropState != kSwitchNotSet)
            filters->SetCropState(mCropState == kSwitchOn);
        if (mCropType)
            filters->SetCropType(int32_t(*mCropType));
        if (mCropOffsets) {
            const auto& o = *mCropOffsets;
            filters->SetCropRect(TranscodeCore::FilterRect{o[0], o[1], o[2], o[3]});
        }
    }
    ContainerRef params = encoderForPreset->GetExportParams();
    if (!params)
        throw QDR::NullInterfaceException();
    // Set once ahead of the dimensions, also when only one of them is given.
    if (mOutputWidth || mOutputHeight)
        SetParam<bool>(encoderForPreset, params, u"91", true);
    if (mOutputWidth)
        SetParam<int32_t>(encoderForPreset, params, u"KSTVVideoWidth", int32_t(*mOutputWidth));
    if (mOutputHeight)
        SetParam<int32_t>(encoderForPreset, params, u"KSTVVideoHeight", int32_t(*mOutputHeight));
    if (!mFrameRate.empty()) {
        // The parameter holds the length of a frame in ticks, not the rate, so a higher rate gives
        // a smaller number.
        const int64_t ticks = qelmediatypes::FrameRate(ReadRate(mFrameRate)).GetTicksPerFrame();
        SetParam<int64_t>(encoderForPreset, params, u"KSTVVideoFPS", ticks);
        int64_t kept = ticks;
        // The exporter may have changed the value when it was told of it. If it reads back
        // different, two other parameters are set and the rate is written once more; a parameter
        // that cannot be read gets no second try.
        if (ReadParam<int64_t>(params, u"KSTVVideoFPS", kept) && kept != ticks) {
            SetParam<int32_t>(encoderForPreset, params, u"316", 41);
            SetParam<int32_t>(encoderForPreset, params, u"315", 5);
            SetParam<int64_t>(encoderForPreset, params, u"KSTVVideoFPS", ticks);
        }
    }
    TranscodeCore::IPresetRef made;
    result = encoderForPreset->CreatePresetFromSettings(made);
    // Without a preset the item keeps its old one, and the code from CreatePresetFromSettings
    // tells the script.
    if (made) {
        std::unique_ptr<TranscodeCore::AbstractHostConfig> config = CreateHostConfig();
        {
            auto handlers = config->CreatePresetHandlerFactory();
            auto handler = handlers->GetPresetHandler();
            handler->SavePlaceHolderPreset(made);
        }
        // The item gets the preset as stored and read back, not the one just made. The scopes
        // close the saving handler and its factory before new ones read, so the two steps share no
        // handler.
        TranscodeCore::IPresetRef readBack;
        {
            auto handlers = config->CreatePresetHandlerFactory();
            auto handler = handlers->GetPresetHandler();
            readBack = handler->GetPlaceHolderPreset();
        }
        item->SetPreset(readBack, false);
    }
    return result;
}

// ---- following the item -----------------------------------------------------------------------

bool EncoderWrapper::IsCurrentItem()
{
    // Compares IDs, not references. An encoder with no current item gives false, while a call
    // before Encode has set both members raises.
    if (!mBatchItem || !mBatchEncoder)
        throw QDR::NullInterfaceException();
    IBatchItemRef current = mBatchEncoder->GetCurrentItem();
    return current && current->GetBatchItemId() == mBatchItem->GetBatchItemId();
}

// Receives messages from the item and, while that item encodes, from the batch encoder. The item's
// encoding status joins the encoder, progress is then relayed, and done or failed leaves both and
// tells the script.
void EncoderWrapper::HandleMessage(const QDR::Message& message)
{
    if (EncodingItemProgressMessage::Matches(message)) {
        RaiseScriptEvent(this, "onEncodeProgress",
                         double(static_cast<const EncodingItemProgressMessage&>(message).GetProgress()));
        return;
    }
    if (!BatchItemStatusMessage::Matches(message))
        return;
    const auto status = int32_t(static_cast<const BatchItemStatusMessage&>(message).GetValue());
    if (status == kStatusEncoding) {
        if (!IsCurrentItem())
            return;
        // Joined only once this item is the current one, so that progress sent for items ahead of
        // it in the queue is not relayed to the script.
        mBatchEncoder->AddListener(this);
        mOnEncoderStation = true;
        // A new stopwatch for each item keeps the time of an earlier encode out of the sum.
        mEncodeTimer = EncodeStopwatch();
        mEncodeTimer.Start();
        return;
    }
    // Other states need no action; the object goes on listening until the item is done or has
    // failed.
    if (status != kStatusDone && status != kStatusFailed)
        return;
    if (!IsCurrentItem())
        return;
    const bool success = status == kStatusDone;
    // The properties are filled before the event below, so the script's handler can read them.
    // After a failure they keep their earlier values.
    if (success) {
        PutScriptProperty(this, "outputFiles", ScriptStringList(mBatchItem->GetOutputFiles()));
        // The size is read from the item's own preset, which may be the one Encode built, and not
        // from the preset the script chose.
        TranscodeCore::IPresetRef preset = mBatchItem->GetPreset();
        if (!preset)
            throw QDR::NullInterfaceException();
        ContainerRef params = preset->GetExportParamContainer();
        int32_t value = 0;
        if (ReadParam<int32_t>(params, u"KSTVVideoWidth", value))
            PutScriptProperty(this, "outputWidth", value);
        if (ReadParam<int32_t>(params, u"KSTVVideoHeight", value))
            PutScriptProperty(this, "outputHeight", value);
    }
    // Stopped before the event is raised; otherwise getEncodeTime called from the script's handler
    // would still give 0.
    mEncodeTimer.Stop();
    // Both registrations end before the script hears of it. Its handler may call encode again,
    // which replaces mBatchItem; removing the listener afterwards would cut off the new item.
    mBatchItem->RemoveListener(this);
    mBatchEncoder->RemoveListener(this);
    mOnEncoderStation = false;
    RaiseScriptEvent(this, "onEncodeFinished", success);
}

} // namespace QVTBatch

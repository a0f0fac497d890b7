// The session's selector operations and export information. Every record a
// plug-in fills is read within its stated or allocated size.
#include <cstring>
#include <memory>

#include "HoneybellSupport/SDKString.h"
#include "Memory/Memory.h"
#include "QDR/PathUtils.h"
#include "QDR/StringUtils.h"
#include "plugloader/SDKConversions.h"
#include "qelcore/Debug.h"
#include "qelcore/Error.h"

#include "ExporterImpl.h"

namespace Zq {

using QDR::InterfaceRef;

namespace {

// A UTF-16 text of at most `capacity` units, up to its terminator.
UTF16String BoundedText(const exUnichar* text, size_t capacity)
{
    // A null pointer counts as empty text.
    if (!text)
        return {};
    size_t n = 0;
    // The capacity is tested before the unit is read, so a full buffer without a terminator is not
    // overrun. A 256-unit field with no zero in it gives a text of 256 units.
    while (n < capacity && text[n] != 0)
        ++n;
    // Relies on exUnichar and char16_t having the same width.
    return UTF16String(reinterpret_cast<const char16_t*>(text), n);
}

// Copies a narrow identifier into a record field, cut to fit with its
// terminator.
void CopyIdentifier(char (&field)[256], const UTF16String& identifier)
{
    const std::string narrow = QDR::StringUtils::ToMultiByte(identifier);
    // The limit applies to the converted bytes, not to the UTF-16 units. A 300-byte identifier is
    // cut to its first 255 bytes, with the terminator at index 255.
    const size_t n = std::min<size_t>(narrow.size(), sizeof(field) - 1);
    std::memcpy(field, narrow.data(), n);
    field[n] = 0;
}

// Multi-group indexes arrive as text. Text that ParseInteger rejects gives index 0, and the limits
// passed to it ensure that the narrowing cast loses nothing.
int32_t ParseIndex(const UTF16String& text)
{
    int64_t v = 0;
    if (!Kvx::detail::ParseInteger(text, INT32_MIN, INT32_MAX, v))
        return 0;
    return int32_t(v);
}

} // namespace

// The record brings no parameters back; the result is the session's own mParams. On success the
// caller shares that live container and does not get a copy. On failure it gets null.
void Exporter::GenerateDefaultParams(InterfaceRef<Kvx::IExporterParamContainer>& out)
{
    IExporterModuleRef module = Module();
    EnsureID();
    // Emptied before the call, so defaults generated a second time do not pile up on the earlier
    // ones.
    mParams->Clear();
    exGenerateDefaultParamRec rec{};
    FillHead(rec.head);
    ResetChangeRecord();
    const int32_t r = module->CallEntry(exSelGenerateDefaultParams, &rec, nullptr);
    out = r == 0 ? mParams : nullptr;
}

int32_t Exporter::PostProcessParams(bool exportVideo, bool exportAudio)
{
    IExporterModuleRef module = Module();
    // Kept in the session because MultiGroupChanged has no such arguments and reuses the last
    // stored pair.
    mExportVideo = exportVideo;
    mExportAudio = exportAudio;
    EnsureID();
    exPostProcessParamsRec rec{};
    FillHead(rec.head);
    rec.exportAudio = exportAudio ? 1 : 0;
    rec.exportVideo = exportVideo ? 1 : 0;
    ResetChangeRecord();
    return MapExportResult(module->CallEntry(exSelPostProcessParams, &rec, nullptr));
}

// The two answers come from different places: changed from the session's change count after the
// call, rebuild from the record the plug-in filled. The multi-group is passed as text and parsed
// into an index.
void Exporter::ParamChanged(bool exportVideo, bool exportAudio, const UTF16String& multiGroup,
                            const UTF16String& identifier, bool& changed, bool& rebuild)
{
    IExporterModuleRef module = Module();
    mExportVideo = exportVideo;
    mExportAudio = exportAudio;
    EnsureID();
    exParamChangedRec rec{};
    FillHead(rec.head);
    rec.exportAudio = exportAudio ? 1 : 0;
    rec.exportVideo = exportVideo ? 1 : 0;
    rec.multiGroupIndex = ParseIndex(multiGroup);
    // With an empty identifier the field stays all zero, so the plug-in sees empty text.
    // MultiGroupChanged uses this to report a change of the group itself.
    if (!identifier.empty())
        CopyIdentifier(rec.changedParamIdentifier, identifier);
    // Has to come before the call, since the change count is read afterwards and must not include
    // earlier changes.
    ResetChangeRecord();
    // Set before the call, so a plug-in that fails reports neither a change nor a rebuild.
    changed = false;
    rebuild = false;
    if (module->CallEntry(exSelParamChanged, &rec, nullptr) == 0) {
        changed = mChangeCount != 0;
        rebuild = rec.rebuildParamsRequest != 0;
    }
}

int32_t Exporter::ParamButton(bool exportVideo, bool exportAudio, const UTF16String& multiGroup,
                              const UTF16String& identifier, bool& changed)
{
    IExporterModuleRef module = Module();
    // Stored as in ParamChanged, so a later MultiGroupChanged works with the most recent pair of
    // flags.
    mExportVideo = exportVideo;
    mExportAudio = exportAudio;
    EnsureID();
    exParamButtonRec rec{};
    FillHead(rec.head);
    rec.exportAudio = exportAudio ? 1 : 0;
    rec.exportVideo = exportVideo ? 1 : 0;
    rec.multiGroupIndex = ParseIndex(multiGroup);
    if (!identifier.empty())
        CopyIdentifier(rec.buttonParamIdentifier, identifier);
    ResetChangeRecord();
    changed = false;
    return module->CallEntry(exSelParamButton, &rec, nullptr) == 0 ? int32_t(0xFFFFFFFF) : 0;
}

// The export flags go into the record only and leave the session's stored pair alone. The three
// texts are written on success; a failure returns 1 and leaves them untouched.
int32_t Exporter::GenerateSummary(bool exportVideo, bool exportAudio, UTF16String& video, UTF16String& audio,
                                  UTF16String& bitrate)
{
    IExporterModuleRef module = Module();
    exParamSummaryRec rec{};
    rec.exporterID = uint32_t(mExporterID);
    rec.privateData = mInstanceData;
    rec.exportAudio = exportAudio ? 1 : 0;
    rec.exportVideo = exportVideo ? 1 : 0;
    if (module->CallEntry(exSelGetParamSummary, &rec, nullptr) != 0)
        return 1;
    // 256 is passed as the field's capacity in units, so a field filled to the end without a
    // terminator is still read correctly.
    video = BoundedText(rec.videoSummary, 256);
    audio = BoundedText(rec.audioSummary, 256);
    bitrate = BoundedText(rec.bitrateSummary, 256);
    return 0;
}

// Talks to the plug-in in three calls: one for the number of files, one for the length of each
// path, and one for the texts. Paths are appended to the list, so entries already in it remain.
int32_t Exporter::QueryOutputFileList(std::vector<UTF16String>& out)
{
    IExporterModuleRef module = Module();
    exQueryOutputFileListRec rec{};
    FillHead(rec.head);
    // Starts at zero, so a plug-in that succeeds without setting a count is treated as having no
    // files.
    rec.numOutputFiles = 0;
    rec.path = SDKString::Allocate(mOutputPath);
    rec.outputFileRecs = nullptr;
    // The token sits unaligned in the packed record: it is released
    // through a copy, never through a reference to the field.
    struct PathRelease {
        exQueryOutputFileListRec& rec;
        ~PathRelease()
        {
            CwlSDKString path = rec.path;
            SDKString::Deallocate(path);
        }
    } release{rec};
    // No entry array is attached yet; only the count is taken from this call.
    int32_t last = module->CallEntry(exSelQueryOutputFileList, &rec, nullptr);
    const int32_t count = rec.numOutputFiles;
    // The bound is tested before the result code, so it also applies when the call failed. A count
    // of 100 is still accepted.
    if (count > 100)
        return int32_t(0xFFFFFFFF);
    // A plug-in without this selector gets one path derived from the session's output path. The
    // return value is still 0xFFFFFFFF, so it does not reveal that a path was added.
    if (last == exResultUnsupportedSelector) {
        UTF16String path = mOutputPath;
        UTF16String extension;
        // A negative result means the extension is merely the module's default; the output path
        // then keeps the extension it has.
        if (QueryOutputExtension(extension) >= 0) {
            UTF16String drive, directory, file, own;
            QDR::PathUtils::SplitPath(path, drive, directory, file, own);
            // SplitPath returns the extension with its dot, so the dot is added before comparing.
            // With an output of clip.mov and the extension "mp4", ".mp4" differs from ".mov" and
            // the path becomes clip.mp4. The empty test comes first because an empty text has no
            // first unit to look at.
            UTF16String dotted = extension.empty() || extension[0] == u'.' ? extension : u"." + extension;
            if (dotted != own)
                path = QDR::PathUtils::MakePath(drive, directory, file, dotted);
        }
        out.push_back(path);
        return int32_t(0xFFFFFFFF);
    }
    // A successful call with a count of zero or less is a valid answer: nothing is added and 0 is
    // returned.
    if (last != 0 || count < 1)
        return last == 0 ? 0 : int32_t(0xFFFFFFFF);
    // The count of the first call sizes every later one: a plug-in that
    // changes it cannot make the host read past what it allocated.
    std::vector<exOutputFileRec> entries(size_t(count), exOutputFileRec{0, nullptr});
    // Written again before each later call, because the plug-in may have altered the record during
    // the one before.
    rec.numOutputFiles = count;
    rec.outputFileRecs = entries.data();
    // The paths in the entries are still null, so what this call contributes is each entry's
    // length.
    last = module->CallEntry(exSelQueryOutputFileList, &rec, nullptr);
    if (last != 0)
        return int32_t(0xFFFFFFFF);
    // Owns the text memory for the third call; the entries merely point into it. Growing the
    // vector moves the owners and not the arrays, so those pointers stay valid.
    std::vector<std::unique_ptr<exUnichar[]>> buffers;
    std::vector<size_t> capacities;
    for (auto& entry : entries) {
        // Checked before the length is used as a size: a negative value would turn into a huge one
        // in the cast.
        if (entry.pathLength < 0 || entry.pathLength > 32767)
            return int32_t(0xFFFFFFFF);
        // One more unit for the terminator, so a length of 20 gives 21 units. The array starts
        // zeroed, so a shorter text is terminated as well.
        const size_t capacity = size_t(entry.pathLength) + 1;
        buffers.emplace_back(new (std::nothrow) exUnichar[capacity]());
        if (!buffers.back())
            return int32_t(0xFFFFFFFF);
        // Kept apart from the entry, whose length the plug-in can rewrite during the third call.
        // The texts are read back by this value.
        capacities.push_back(capacity);
        entry.path = buffers.back().get();
    }
    rec.numOutputFiles = count;
    rec.outputFileRecs = entries.data();
    last = module->CallEntry(exSelQueryOutputFileList, &rec, nullptr);
    // Texts are taken over only when the last call succeeded, so a failure adds no partial list.
    if (last == 0)
        for (size_t i = 0; i < buffers.size(); ++i)
            out.push_back(BoundedText(buffers[i].get(), capacities[i]));
    return last == 0 ? 0 : int32_t(0xFFFFFFFF);
}

// The output is set in both cases; the return value tells where it came from. Zero means the
// plug-in answered, a negative value means the module's default extension was used.
int32_t Exporter::QueryOutputExtension(UTF16String& out)
{
    IExporterModuleRef module = Module();
    exQueryOutputFileExtensionRec rec{};
    FillHead(rec.head);
    const int32_t r = module->CallEntry(exSelQueryOutputFileExtension, &rec, nullptr);
    out = r == 0 ? BoundedText(rec.outFileExtension, 256) : module->GetDefaultExtension();
    zereviz::config::CheckInputContract(out.length() != 0, "outFileExtension.length() != 0", "Exporter_Accessors", 213);
    return r == 0 ? 0 : int32_t(0xFFFFFFFF);
}

// Passes the group's identifier on as the multi-group text, which ParamChanged parses as a number;
// an identifier that is not a number therefore selects index 0. If no such group exists, the two
// flags keep the values the caller gave them.
void Exporter::MultiGroupChanged(uint32_t index, bool& changed, bool& rebuild)
{
    InterfaceRef<Kvx::IExporterParam> group;
    mParams->GetMultiGroup(group, int32_t(index));
    if (group)
        ParamChanged(mExportVideo, mExportAudio, group->GetIdentifier(), UTF16String(), changed, rebuild);
}

void Exporter::GetSystemPresetParams(InterfaceRef<Kvx::IExporterParamContainer>& out)
{
    out = Module()->GetSystemPresetParams(uint32_t(mExporterID), int32_t(mFileType));
}

// The return value says whether the export is a still sequence, not whether a rate was delivered.
// A plug-in that reports a valid rate but no still sequence sets the output and still gives false.
bool Exporter::QueryOutputFrameRate(qelmediatypes::FrameRate& out)
{
    IExporterModuleRef module = Module();
    exQueryStillSequenceRec rec{};
    FillHead(rec.head);
    // A rate below 1 is turned away before a FrameRate is built from it.
    if (module->CallEntry(exSelQueryStillSequence, &rec, nullptr) != 0 || rec.exportFrameRate < 1)
        return false;
    out = qelmediatypes::FrameRate::Create(rec.exportFrameRate);
    return rec.exportAsStillSequence != 0;
}

// Outputs of a stream that was not asked for keep the caller's values. On failure nothing is
// written and the plug-in's own code is returned, without going through MapExportResult.
int32_t Exporter::QueryOutputSettings(bool exportVideo, bool exportAudio, uint32_t multiGroup, uint32_t& width,
                                      uint32_t& height, qelmediatypes::FrameRate& rate,
                                      qelmediatypes::PixelAspectRatio& par, int32_t& fieldType, double& sampleRate,
                                      int32_t& sampleType, int32_t& channelType, uint32_t& lastValue)
{
    IExporterModuleRef module = Module();
    EnsureID();
    exQueryExportOutputSettingsRec rec{};
    FillHead(rec.head);
    rec.multiGroupIndex = multiGroup;
    rec.exportVideo = exportVideo ? 1 : 0;
    rec.exportAudio = exportAudio ? 1 : 0;
    const int32_t r = module->CallEntry(exSelQueryExportOutputSettings, &rec, nullptr);
    if (r != 0)
        return r;
    if (exportVideo) {
        width = rec.outVideoWidth;
        height = rec.outVideoHeight;
        rate = qelmediatypes::FrameRate::Create(rec.outVideoFrameRate);
        par = qelmediatypes::PixelAspectRatio(rec.outVideoAspectNum, rec.outVideoAspectDen);
        // Values 1 and 2 pass through and everything else becomes 0, so a reported 5 gives 0.
        fieldType = rec.outVideoFieldType == 1 ? 1 : rec.outVideoFieldType == 2 ? 2 : 0;
    }
    if (exportAudio) {
        sampleRate = rec.outAudioSampleRate;
        sampleType = SDKToBEAudioSampleType(CwlAudioSampleType(rec.outAudioSampleType));
        channelType = SDKToBEAudioChannelType(CwlAudioChannelType(rec.outAudioChannelType));
    }
    // Written for each successful call, whichever streams were requested.
    lastValue = rec.outBitratePerSecond;
    return 0;
}

bool Exporter::ValidateOutputSettings()
{
    exValidateOutputSettingsRec rec{};
    FillHead(rec.head);
    const int32_t r = Module()->CallEntry(exSelValidateOutputSettings, &rec, nullptr);
    // A plug-in that does not implement the check is taken to accept its settings.
    return r == 0 || r == exResultUnsupportedSelector;
}

// The parameters are emptied before the plug-in runs, so a failed load does not bring the old ones
// back. The export flags, in the session and at the caller, change only on success.
int32_t Exporter::LoadLegacyParamsFromFile(const UTF16String& path, bool& exportVideo, bool& exportAudio)
{
    IExporterModuleRef module = Module();
    EnsureID();
    mParams->Clear();
    exPrivateLoadLegacyParamsFromFileRec rec{};
    FillHead(rec);
    // Points into the caller's string without copying it, so the record must not be used after
    // this method returns.
    rec.path = reinterpret_cast<const exUnichar*>(path.c_str());
    ResetChangeRecord();
    const int32_t r = module->CallEntry(exSelPrivateLoadLegacyParamsFromFile, &rec, nullptr);
    if (r != 0)
        return MapExportResult(r);
    mExportVideo = exportVideo = rec.exportVideo != 0;
    mExportAudio = exportAudio = rec.exportAudio != 0;
    return 0;
}

int32_t Exporter::CountNativeProfileExtensions(uint32_t& count)
{
    IExporterModuleRef module = Module();
    EnsureID();
    exPrivateCountNativeProfileExtensionsRec rec{};
    FillHead(rec);
    if (module->CallEntry(exSelPrivateCountNativeProfileExtensions, &rec, nullptr) != 0)
        return int32_t(0xFFFFFFFF);
    count = rec.count;
    return 0;
}

// Uses two calls: the first, without a buffer, asks for the length, and the second fills a buffer
// of that size.
int32_t Exporter::GetNativeProfileExtension(uint32_t index, UTF16String& out)
{
    IExporterModuleRef module = Module();
    EnsureID();
    exPrivateGetNativeProfileExtensionRec rec{};
    FillHead(rec);
    rec.index = index;
    rec.buffer = nullptr;
    if (module->CallEntry(exSelPrivateGetNativeProfileExtension, &rec, nullptr) != 0)
        return int32_t(0xFFFFFFFF);
    // An empty extension counts as success and leaves the output as the caller passed it.
    if (rec.length == 0)
        return 0;
    if (rec.length > 32767)
        return int32_t(0xFFFFFFFF);
    // The length does not include the terminator: 4 units need a buffer of 5.
    const size_t capacity = size_t(rec.length) + 1;
    std::unique_ptr<exUnichar[]> buffer(new (std::nothrow) exUnichar[capacity]());
    if (!buffer)
        return int32_t(0xFFFFFFFF);
    rec.buffer = buffer.get();
    if (module->CallEntry(exSelPrivateGetNativeProfileExtension, &rec, nullptr) != 0)
        return int32_t(0xFFFFFFFF);
    // Bounded by the local capacity and not by the record's length, which the plug-in can change
    // during the second call.
    out = BoundedText(buffer.get(), capacity);
    return 0;
}

// ---- export information ---------------------------------------------------------

int32_t Exporter::GetExportInfo(uint32_t key, exExportInfoValueRec* record)
{
    // Two kinds of failure are kept apart: an unsupported request, and a known key whose source
    // object the session does not have at the moment.
    constexpr int32_t kUnsupported = int32_t(0x80000001);
    constexpr int32_t kMissing = int32_t(0x80000000);
    // A new key above exInfo_SourceTime needs this bound raised as well as a case of its own, or
    // it is turned away here.
    if (!record || key > exInfo_SourceTime)
        return kUnsupported;
    // Gives null without a timeline, so the cases below need a single test for both a missing
    // timeline and a missing sequence.
    auto sequence = [&]() -> InterfaceRef<BE::ISequence> { return mTimeline ? mTimeline->GetSequence() : nullptr; };
    // These helpers set the type tag together with the matching value member; the two have to
    // agree for the record to be read correctly.
    auto putInt = [&](int32_t v) {
        record->type = exInfoType_Int32;
        record->value.intValue = v;
    };
    auto putInt64 = [&](int64_t v) {
        record->type = exInfoType_Int64;
        record->value.int64Value = v;
    };
    auto putBool = [&](bool v) {
        record->type = exInfoType_Bool;
        record->value.boolValue = v ? 1 : 0;
    };
    switch (key) {
    case exInfo_VideoWidth:
    case exInfo_VideoHeight: {
        if (!mVideoSegments)
            return kMissing;
        const auto rect = mVideoSegments->GetFrameRect();
        // Sizes are differences of the edges, so a frame rectangle that does not start at zero
        // still gives its true width and height.
        putInt(key == exInfo_VideoWidth ? rect.right - rect.left : rect.bottom - rect.top);
        return 0;
    }
    case exInfo_VideoFrameRate: {
        auto s = sequence();
        if (!s)
            return kMissing;
        // The rate is reported as the ticks one frame lasts, so a higher frame rate gives a
        // smaller number.
        putInt64(s->GetVideoFrameRate().GetTicksPerFrame());
        return 0;
    }
    case exInfo_VideoFieldType: {
        auto s = sequence();
        if (!s)
            return kMissing;
        putInt(BEToSDKFieldType(s->GetFieldType()));
        return 0;
    }
    case exInfo_VideoDuration:
    case exInfo_AudioDuration: {
        auto s = sequence();
        if (!s)
            return kMissing;
        // The video and audio keys differ only in the track group asked for. A sequence without
        // that group is reported as missing, not as a duration of zero.
        auto group = s->GetTrackGroup(key == exInfo_VideoDuration ? Kvx::kMediaType_Video : Kvx::kMediaType_Audio);
        if (!group)
            return kMissing;
        putInt64(group->GetDuration().GetTicks());
        return 0;
    }
    case exInfo_PixelAspectNumerator:
    case exInfo_PixelAspectDenominator: {
        if (!mVideoSegments)
            return kMissing;
        const auto par = mVideoSegments->GetPixelAspectRatio();
        putInt(int32_t(key == exInfo_PixelAspectNumerator ? par.GetNumerator() : par.GetDenominator()));
        return 0;
    }
    case exInfo_AudioChannelsType: {
        if (!mAudioGenerator)
            return kMissing;
        auto renderable = mAudioGenerator->GetAudioRenderable();
        // No renderable is mapped to -1, which sends it into the same branch as an unknown channel
        // type.
        const int32_t channels = renderable ? renderable->GetChannelType() : -1;
        if (channels < 0 || channels > 3) {
            // Static, so what is stored in it lasts from one call to the next.
            static bool ignore = false;
            zereviz::debug::BreakAfterAssertDialog("false", "Exporter::GetExportInfo unhandled case",
                                                   "Exporter_Callbacks", 320, "Zq::Exporter::GetExportSourceInfo",
                                                   &ignore);
            // The record still gets a defined integer zero, although the result says unsupported.
            putInt(0);
            return kUnsupported;
        }
        // The internal values 0 to 3 are reported as 1 to 4, so 0 becomes 1 and 3 becomes 4.
        putInt(channels + 1);
        return 0;
    }
    case exInfo_AudioSampleRate: {
        auto s = sequence();
        if (!s)
            return kMissing;
        record->type = exInfoType_Double;
        record->value.doubleValue = s->GetAudioFrameRate().GetValue();
        return 0;
    }
    case exInfo_SourceHasAudio: putBool(mSourceHasAudio); return 0;
    case exInfo_SourceHasVideo: putBool(mSourceHasVideo); return 0;
    case exInfo_RendererQuery: putBool(mRendererQueryOn); return 0;
    case exInfo_SequenceGUID: {
        auto s = sequence();
        if (!s)
            return kMissing;
        const std::string text = QDR::MakeStdString(s->GetID().AsString());
        record->type = exInfoType_GUIDText;
        // Zeroed first, so a text shorter than the field is followed by zeros and not by old
        // content.
        std::memset(record->value.guidText, 0, sizeof(record->value.guidText));
        std::memcpy(record->value.guidText, text.data(), std::min(text.size(), sizeof(record->value.guidText)));
        return 0;
    }
    case exInfo_InfoText: {
        if (mInfoText.empty())
            return kUnsupported;
        record->type = exInfoType_UTF16Pointer;
        // Counts bytes and includes the terminator: a text of 10 units takes 22 bytes.
        const size_t bytes = (mInfoText.size() + 1) * sizeof(char16_t);
        // The size is cut to 32 bits for CwlNewPtr, so a larger one must skip the allocation;
        // otherwise a block too small for the copy would result. The record is the only place the
        // pointer is kept, so releasing the block falls to the receiver.
        auto* block = reinterpret_cast<exUnichar*>(bytes <= UINT32_MAX ? CwlNewPtr(uint32_t(bytes)) : nullptr);
        // Stored before the test, so after a failed allocation the record holds null and not an
        // old pointer.
        record->value.text = block;
        if (!block)
            return kMissing;
        std::memcpy(block, mInfoText.c_str(), bytes);
        return 0;
    }
    case exInfo_SourceTime:
        // Sets the type and a zero before the test, so the record is well defined even when the
        // video segments are missing.
        putInt64(0);
        if (!mVideoSegments)
            return kMissing;
        record->value.int64Value = mVideoSegments->GetDuration().GetTicks();
        return 0;
    default: return kUnsupported;
    }
}

} // namespace Zq

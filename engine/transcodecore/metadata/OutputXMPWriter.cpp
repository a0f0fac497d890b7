// The output XMP writer: after an export, the encoder's packet becomes the
// output's metadata, written into the output through the XMP files toolkit,
// into a ".xmp" side-car, or both.
#include "transcodecore/Encoder.h"

#include <string>

#include "EngineTrace.h"
#include "IngestHost/IngestHost.h"
#include "QDR/PathUtils.h"
#include "TollanXMPFiles/TollanXMPFiles.h"
#include "XMPInternal.h"
#include "appground/AppUtils.h"
#include "appground/LogFile.h"
#include "qelcore/FileSupport.h"
#include "qelcore/Localizer.h"
#include "qelcore/SafeSave.h"
#include "qeltemporalxmp/TemporalXMP.h"
#include "transcodecore/XMPHelpers.h"

namespace TranscodeCore {

using detail::EngineTrace;

namespace {

constexpr char kXMPWriteFailed[] = "$$$/QVT/TranscodeCore/XMPWriteFailed=Could not write XMP data in output file.";
constexpr uint32_t kCodeUnknown = 0x3F3F3F3F; // '????'
constexpr uint32_t kCodeMooV = 0x4D6F6F56;    // 'MooV'
constexpr XMP_OptionBits kOpenForUpdateSmart = 0x22;
constexpr XMP_OptionBits kOpenForUpdateOptimised = 0x222;
constexpr XMP_OptionBits kTemplateActions = 0x1A;
constexpr XMP_OptionBits kPantryTemplateActions = 0x11;
// Template files are outside input; anything larger is not a packet.
constexpr uint64_t kMaxTemplateSize = 64ull << 20;

// A template packet: the whole file with one NUL byte counted in, parsed
// only when the file holds something.
XMPMeta ReadTemplatePacket(const zereviz::UTF16String& path)
{
    zereviz::filesupport::IPlatformByteStream in{zereviz::filesupport::File(path)};
    const uint64_t length = in.Length();
    if (length > kMaxTemplateSize)
        throw XMP_Error(kXMPErr_BadParam, "template file too large");
    std::string bytes(size_t(length), '\0');
    bytes.resize(in.ReadBlock(bytes.data(), bytes.size()));
    XMPMeta templ;
    if (!bytes.empty()) {
        bytes.push_back('\0');
        templ.ParseFromBuffer(bytes.data(), XMP_StringLen(bytes.size()), 0);
    }
    return templ;
}

bool NamesFile(const zereviz::UTF16String& path) { return !path.empty() && zereviz::filesupport::File(path).Exists(); }

void Overwrite(XMP_DateTime& time, const QVT::foundation::AppUtils::FileUtils::DateTime& from)
{
    time.year = from.year;
    time.month = from.month;
    time.day = from.day;
    time.hour = from.hour;
    time.minute = from.minute;
    time.second = from.second;
    time.nanoSecond = from.milliseconds * 1000000;
}

void CopyTimecodeFields(const XMPMeta& from, XMPMeta& to, const char* structName)
{
    for (const char* field : {"timeValue", "timeFormat"}) {
        std::string value;
        if (from.GetStructField(kXMP_NS_DM, structName, kXMP_NS_DM, field, &value, nullptr))
            to.SetStructField(kXMP_NS_DM, structName, kXMP_NS_DM, field, value);
    }
}

Kvx::BinaryData ToBlob(const std::string& packet)
{
    return packet.empty() ? Kvx::BinaryData() : Kvx::BinaryData(packet.data(), packet.size());
}

} // namespace

void LogXMPWriteFailure()
{
    try {
        QVT::foundation::LogFile* log = QVT::foundation::LogFile::GetInstance();
        const unsigned long flags = QVT::foundation::LogFile::kEncodingLog | QVT::foundation::LogFile::kErrorLog;
        log->AddNewLineSeperator(flags);
        log->WriteToLog(zereviz::config::Localize(kXMPWriteFailed), false, flags);
    } catch (...) {
        // Logging a failure must not become one.
    }
}

void SaveXMPSidecar(const std::u16string& output, const XMPMeta& packet)
{
    zereviz::UTF16String drive, folder, name, extension;
    QDR::PathUtils::SplitPath(output, drive, folder, name, extension);
    const zereviz::UTF16String sidecar = QDR::PathUtils::MakePath(drive, folder, name, u".xmp");
    zereviz::filesupport::SafeSaveBytes(sidecar, SerializePacket(packet) + "\n");
}

void Encoder::WriteOutputXMP()
{
    // 1. Preconditions.
    if (!mExportSession)
        return;
    std::vector<UTF16String> files;
    GetOutputFiles(files);
    if (files.empty())
        return;
    const UTF16String output = files.front();

    // 2. Capability flags.
    const XMPFlags capabilities = GetXMPFlags(mExporterModule);
    if (capabilities & kXMPFlagSidecarOnly)
        mXMPExportOptions = (mXMPExportOptions & ~uint32_t(kXMPExportSidecar)) | uint32_t(kXMPExportEmbed);
    if (capabilities & kXMPFlagNotSupported)
        return;

    // 3. Trim (guards itself).
    TrimXMPInPlace(mSourceXMP, mInTime, mOutTime);

    // 4. Working object.
    XMPMeta working;
    if (!mSourceXMP.empty())
        working.ParseFromBuffer(reinterpret_cast<const char*>(mSourceXMP.data()), XMP_StringLen(mSourceXMP.size()), 0);
    working.DeleteProperty(kXMP_NS_XMP_MM, "DocumentID");
    working.DeleteProperty(kXMP_NS_XMP_MM, "InstanceID");

    // 5 to 8: a broken template skips the rest of the stretch.
    try {
        if (mXMPExportOptions & kXMPExportDropHistory) {
            working.DeleteProperty(kXMP_NS_XMP_MM, "Ingredients");
            working.DeleteProperty(kXMP_NS_XMP_MM, "Pantry");
        }
        if (NamesFile(mTopLevelTemplatePath))
            XMPUtils::ApplyTemplate(&working, ReadTemplatePacket(mTopLevelTemplatePath), kTemplateActions);
        if (!(mXMPExportOptions & kXMPExportKeepMarkers))
            working.DeleteProperty(kXMP_NS_DM, "Tracks");
        if (working.DoesPropertyExist(kXMP_NS_XMP_MM, "Pantry") && NamesFile(mPantryTemplatePath)) {
            XMPMeta rule = ReadTemplatePacket(mPantryTemplatePath);
            rule.SetProperty(kXMP_NS_XMP_MM, "DocumentID", "");
            rule.SetProperty(kXMP_NS_XMP_MM, "InstanceID", "");
            qeltemporalxmp::XMPDocOpsTemporal ops;
            ops.OpenXMP(&working, "", 0);
            ops.ApplyTemplateToPantry(rule, kPantryTemplateActions);
            ops.PrepareForSave("", nullptr, nullptr, 0);
        }
    } catch (...) {
    }

    // 9. Technical properties.
    InternalXMPProperties record;
    uint32_t width = 0, height = 0;
    qelmediatypes::FrameRate rate = record.mFrameRate;
    qelmediatypes::PixelAspectRatio aspect = record.mPixelAspectRatio;
    int32_t fieldType = int32_t(record.mFieldOrder);
    double sampleRate = 0.0;
    int32_t sampleType = int32_t(record.mAudioSampleType);
    int32_t channelType = int32_t(record.mAudioChannelType);
    uint32_t lastValue = 0;
    const bool valid =
        mExportSession->QueryOutputSettings(mExportVideo, mExportAudio, 0, width, height, rate, aspect, fieldType,
                                            sampleRate, sampleType, channelType, lastValue) >= 0;
    Kvx::BinaryData packet = ToBlob(SerializePacket(working));
    record.mWidth = int32_t(width);
    record.mHeight = int32_t(height);
    record.mFrameRate = rate;
    record.mPixelAspectRatio = aspect;
    record.mFieldOrder = uint32_t(fieldType);
    record.mAudioSampleRate = sampleRate;
    record.mAudioSampleType = Kvx::AudioSampleType(sampleType);
    record.mAudioChannelType = Kvx::AudioChannelType(channelType);
    record.mOutputValue = lastValue;
    record.mHasVideo = mExportVideo;
    record.mHasAudio = mExportAudio;
    record.mStartTime = mTimecodeBase + mInTime;
    record.mFormat = mExporterModule->GetName();
    PropagateInternalPropertiesToXMP(packet, valid, record);
    working = ParsePacket(packet);

    // 10. File dates, from the file as the export left it.
    if (zereviz::filesupport::File(output).Exists()) {
        namespace fu = QVT::foundation::AppUtils::FileUtils;
        fu::DateTime created, modified;
        fu::GetCreationTime(output, &created);
        fu::GetModificationTime(output, &modified);
        XMP_DateTime time{};
        XMPUtils::CurrentDateTime(&time);
        XMPUtils::ConvertToUTCTime(&time);
        Overwrite(time, created);
        XMPUtils::ConvertToLocalTime(&time);
        working.SetProperty_Date(kXMP_NS_XMP, "CreateDate", time, 0);
        XMPUtils::ConvertToUTCTime(&time);
        Overwrite(time, modified);
        XMPUtils::ConvertToLocalTime(&time);
        working.SetProperty_Date(kXMP_NS_XMP, "ModifyDate", time, 0);
    }

    // 11. The written file's own metadata keeps its values.
    try {
        Kvx::BinaryData filePacket;
        bool found = false, writable = false;
        (void)IngestHost::ReadMetadataFromPath(output, false, filePacket, found, writable);
        XMPMeta fileObject = ParsePacket(filePacket);
        XMPUtils::AppendProperties(working, &fileObject, kXMPUtil_DoAllProperties);
        working = fileObject;
        working.DeleteStructField(kXMP_NS_DM, "altTimecode", kXMP_NS_DM, "timeFormat");
        working.DeleteStructField(kXMP_NS_DM, "altTimecode", kXMP_NS_DM, "timeValue");
    } catch (...) {
    }

    // 12. Identifiers.
    {
        TXMPDocOps<std::string> ops;
        ops.OpenXMP(&working, "");
        ops.EnsureIDsExist(0);
        ops.PrepareForSave("", nullptr, nullptr, 0);
    }

    // 13. Render from previews.
    if (mRenderAsPreview)
        working.SetProperty_Bool(kXMP_NS_DM, "previewRenderOriginalHadNoAlpha",
                                 mExportSession->IsRendererQueryPending(), 0);

    // 14. Alternative timecode.
    if (working.DoesStructFieldExist(kXMP_NS_DM, "startTimecode", kXMP_NS_DM, "timeFormat") &&
        working.DoesStructFieldExist(kXMP_NS_DM, "startTimecode", kXMP_NS_DM, "timeValue")) {
        std::string value, format;
        working.GetStructField(kXMP_NS_DM, "startTimecode", kXMP_NS_DM, "timeValue", &value, nullptr);
        working.SetStructField(kXMP_NS_DM, "altTimecode", kXMP_NS_DM, "timeValue", value);
        working.GetStructField(kXMP_NS_DM, "startTimecode", kXMP_NS_DM, "timeFormat", &format, nullptr);
        working.SetStructField(kXMP_NS_DM, "altTimecode", kXMP_NS_DM, "timeFormat", format);
    }

    // 15. Local dates.
    try {
        for (const char* name : {"CreateDate", "ModifyDate"}) {
            XMP_DateTime time{};
            if (!working.GetProperty_Date(kXMP_NS_XMP, name, &time, nullptr))
                continue;
            XMPUtils::ConvertToLocalTime(&time);
            working.SetProperty_Date(kXMP_NS_XMP, name, time, 0);
        }
    } catch (...) {
    }

    // 16.
    EngineTrace("XMP to be written:\n" + SerializePacket(working));

    // 17 to 20: the file step.
    try {
        const std::string path = zereviz::utility::UTF16to8(output);
        TXMPFiles<std::string> xmpFile;
        XMPMeta readBack;
        const bool quickTime =
            mExporterModule->GetClassID() == kCodeUnknown && mExporterModule->GetFileType() == kCodeMooV;
        if (!xmpFile.OpenFile(path, kXMP_UnknownFile, quickTime ? kOpenForUpdateSmart : kOpenForUpdateOptimised)) {
            EngineTrace("Opening file for writing XMP failed.");
            return;
        }
        const bool embed = (mXMPExportOptions & kXMPExportEmbed) != 0;
        if (embed) {
            if (xmpFile.CanPutXMP(working))
                xmpFile.PutXMP(working);
            else
                EngineTrace("XMP writing not supported for this format.");
        } else {
            XMPMeta reduced;
            for (const char* name : {"DocumentID", "InstanceID"}) {
                std::string id;
                working.GetProperty(kXMP_NS_XMP_MM, name, &id, nullptr);
                if (!id.empty())
                    reduced.SetProperty(kXMP_NS_XMP_MM, name, id);
            }
            CopyTimecodeFields(working, reduced, "startTimecode");
            CopyTimecodeFields(working, reduced, "altTimecode");
            Kvx::BinaryData reducedPacket = ToBlob(SerializePacket(reduced));
            PropagateInternalPropertiesToXMP(reducedPacket, valid, record);
            reduced = ParsePacket(reducedPacket);
            if (xmpFile.CanPutXMP(reduced))
                xmpFile.PutXMP(reduced);
            else
                EngineTrace("XMP writing not supported for this format.");
        }
        if (mXMPExportOptions & kXMPExportSidecar) {
            XMPUtils::RemoveProperties(&readBack, nullptr, nullptr, kXMPUtil_DoAllProperties);
            if (xmpFile.GetXMP(&readBack, nullptr, nullptr)) {
                if (!embed)
                    XMPUtils::AppendProperties(working, &readBack, kXMPUtil_DoAllProperties);
                SaveXMPSidecar(output, readBack);
            }
        }
        xmpFile.CloseFile(0);
    } catch (...) {
        LogXMPWriteFailure();
        EngineTrace("Error while opening file for XMP info update.");
    }
}

} // namespace TranscodeCore

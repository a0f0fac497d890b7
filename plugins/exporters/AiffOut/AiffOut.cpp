// The AIFF exporter: integer samples as AIFF, 32-bit float as AIFC "fl32".
// The header goes out first with no sample data and is written again with
// the real sizes at the end. The file is written through the foundation
// library's file object; the File suite only names the path.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "QDR/File.h"
#include "QDR/PathUtils.h"
#include "exporters/CwlExporterModule.h"
#include "exporters/LocalSuite.h"
#include "qelcore/Localizer.h"

namespace {

using zereviz::UTF16String;

constexpr int32_t kSuiteMissing = int32_t(0x80000000);
constexpr int32_t kNullSuite = 99;
constexpr uint32_t kBlockFrames = 32768;
constexpr uint64_t kDataLimit = 0xFFFF0000ull;
constexpr int64_t kDefaultTicksPerSecond = 254016000000LL;

constexpr char kRate[] = "KSTVAudioRatePerSecond";
constexpr char kChannels[] = "KSTVAudioNumChannels";
constexpr char kSampleType[] = "KSTVAudioSampleType";

int32_t ChannelTypeOf(int32_t channels)
{
    switch (channels) {
    case 1: return 1;
    case 2: return 2;
    case 6: return 3;
    case 16: return 4;
    default: return 0;
    }
}

// The handler's sample type for the parameter (8-bit is written signed).
int32_t SampleTypeOf(int32_t parameter)
{
    switch (parameter) {
    case 0: return 2;
    case 2: return 4;
    case 3: return 5;
    case 4: return 6;
    default: return 3;
    }
}

int32_t BigEndianForm(int32_t type)
{
    switch (type) {
    case 3: return 8;
    case 4: return 9;
    case 5: return 10;
    case 6: return 11;
    default: return type;
    }
}

void PutBE(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

// The integer rate as an 80-bit extended number.
void PutExtended(std::vector<uint8_t>& out, uint32_t rate)
{
    if (rate == 0) {
        out.insert(out.end(), 10, 0);
        return;
    }
    int k = 31;
    while (!(rate >> k))
        --k;
    PutBE(out, 16383u + uint32_t(k), 2);
    PutBE(out, uint64_t(rate) << (63 - k), 8);
}

int64_t TicksToFrames(int64_t ticks, int64_t rate, int64_t ticksPerSecond)
{
    return int64_t((__int128)ticks * rate / ticksPerSecond);
}

std::vector<uint8_t> MakeHeader(bool aifc, uint32_t channels, uint32_t bits, uint32_t rate, uint32_t dataBytes)
{
    const uint32_t frameBytes = channels * (bits / 8);
    std::vector<uint8_t> h;
    h.reserve(80);
    PutTag(h, "FORM");
    PutBE(h, (aifc ? 72u : 46u) + dataBytes, 4);
    if (aifc)
        PutTag(h, "AIFC");
    else
        PutTag(h, "AIFF");
    PutTag(h, "COMM");
    PutBE(h, aifc ? 44 : 18, 4);
    PutBE(h, channels, 2);
    PutBE(h, frameBytes ? dataBytes / frameBytes : 0, 4);
    PutBE(h, aifc ? 32 : bits, 2);
    PutExtended(h, rate);
    if (aifc) {
        static const char kName[] = "32-bit Floating Point";
        PutTag(h, "fl32");
        h.push_back(uint8_t(sizeof(kName) - 1));
        h.insert(h.end(), kName, kName + sizeof(kName) - 1);
    }
    PutTag(h, "SSND");
    PutBE(h, dataBytes + 8u, 4);
    PutBE(h, 0, 4);
    PutBE(h, 0, 4);
    return h;
}

// Gives the audio renderer back whatever path the export leaves by.
struct RendererGuard {
    const SequenceAudioSuite* audio = nullptr;
    int32_t pluginID = 0;
    int32_t* renderer = nullptr;
    ~RendererGuard()
    {
        if (audio && renderer && *renderer)
            audio->ReleaseAudioRenderer(pluginID, *renderer);
        if (renderer)
            *renderer = 0;
    }
};

class AiffOut : public cwl::CwlExporterModule<AiffOut> {
public:
    static int32_t Startup(exportStdParms* stdParms, ExporterInfoRecord* info)
    {
        if (!stdParms || stdParms->interfaceVer < 3 || !info)
            return 0;
        info->fileType = 0x41494646; // 'AIFF'
        const UTF16String name =
            zereviz::config::Localize("$$$/Framewell/Exporters/AiffOut/Name=Audio Interchange File Format");
        cwl::CopyText(info->fileTypeName, name.data(), name.size(), false);
        cwl::CopyText(info->fileTypeDefaultExtension, "aif");
        info->classID = 0x3F3F3F3F;
        info->canExportVideo = 0;
        info->canExportAudio = 1;
        info->interfaceVersion = 3;
        info->isCacheable = 1;
        return 0;
    }

    int32_t GenerateDefaultParams(exGenerateDefaultParamRec* rec)
    {
        cwl::LocalStandardParamSuite local = cwl::AcquireStandardParamSuite(mStdParms);
        if (!local.HasBasic() || local.Result() != 0)
            return kSuiteMissing;
        if (!local.Get())
            return kNullSuite;
        const uint32_t id = rec->head.exporterID;
        local.Get()->AddStandardParams(id, 1);
        Refresh(local.Get(), id);
        return 0;
    }

    int32_t PostProcessParams(exPostProcessParamsRec* rec)
    {
        if (mStandardParamSuite)
            Refresh(mStandardParamSuite, rec->head.exporterID);
        return 0;
    }

    int32_t ParamChanged(exParamChangedRec*) { return 0; }

    int32_t GetParamSummary(exParamSummaryRec* rec)
    {
        cwl::LocalStandardParamSuite local = cwl::AcquireStandardParamSuite(mStdParms);
        if (local.Get())
            local.Get()->GetStandardSummary(rec->exporterID, 0, int32_t(rec->exportAudio), rec->videoSummary,
                                            rec->audioSummary);
        return 0;
    }

    int32_t QueryOutputSettings(exQueryExportOutputSettingsRec* rec) { return AnswerStandardOutputSettings(rec); }

    int32_t WriteOutputExtension(exportStdParms*, void* record) override
    {
        cwl::CopyText(static_cast<exQueryOutputFileExtensionRec*>(record)->outFileExtension, "aif");
        return 0;
    }

    int32_t RunExport() override;

private:
    void Refresh(const exPrivateStandardParamSuite1* suite, uint32_t id)
    {
        exExportInfoValueRec info;
        std::memset(&info, 0, sizeof(info));
        if (mExportInfoSuite)
            mExportInfoSuite->GetExportInfo(id, exInfo_AudioChannelsType, &info);
        suite->LocalizeStandardParams(id, uint32_t(info.value.intValue));
    }

    int64_t TicksPerSecond() const
    {
        int64_t ticks = 0;
        if (mTimeSuite && mTimeSuite->GetTicksPerSecond && mTimeSuite->GetTicksPerSecond(&ticks) == 0 && ticks > 0)
            return ticks;
        return kDefaultTicksPerSecond;
    }

public:
    int32_t mAudioRenderer = 0;
};

int32_t AiffOut::RunExport()
{
    exExportRec* rec = mExportRecord;
    const uint32_t id = rec->exporterID;
    if (!mExportParamSuite || !mExportFileSuite || !mSequenceAudioSuite)
        return exResultFailed;

    // A channel setting the handler has no channels for, or no rate, is
    // refused before a file exists.
    const int32_t channelType = ChannelTypeOf(ReadInt(id, kChannels));
    const int32_t rate = ReadInt(id, kRate);
    if (channelType < 1 || channelType > 3 || rate <= 0)
        return exResultInvalidSettings;

    uint32_t length = 0;
    if (mExportFileSuite->GetFilePath(rec->fileObject, &length, nullptr) != 0 || length == 0 || length > 32768)
        return exResultCreateFailed;
    std::vector<exUnichar> pathBuffer(length + 1, 0);
    uint32_t capacity = length;
    if (mExportFileSuite->GetFilePath(rec->fileObject, &capacity, pathBuffer.data()) != 0)
        return exResultCreateFailed;
    const char16_t* pathText = reinterpret_cast<const char16_t*>(pathBuffer.data());
    const UTF16String path =
        QDR::PathUtils::ToNormalizedPath(UTF16String(pathText, std::char_traits<char16_t>::length(pathText)));
    QDR::File file;
    if (file.Create(path, 2, 0, 2, 1) != QDR::kSuccess)
        return exResultCreateFailed;

    mAudioHandler = cwl::AudioExportHandlerRef(
        new AudioExportHandler(channelType, SampleTypeOf(ReadInt(id, kSampleType)), double(rate)));
    AudioExportHandler& handler = *mAudioHandler.Get();
    handler.SetSampleType(BigEndianForm(handler.GetSampleType()));
    const uint32_t channels = uint32_t(handler.GetChannelCount());
    const uint32_t sampleSize = uint32_t(handler.GetSampleSize());
    const uint32_t frameBytes = channels * sampleSize;
    if (frameBytes == 0) // the settings checked above give none
        return exResultInvalidSettings;
    const bool aifc = handler.GetSampleType() == 11;

    const int64_t ticksPerSecond = TicksPerSecond();
    const int64_t spanFrames = TicksToFrames(mEndTime - mStartTime, rate, ticksPerSecond);
    if (uint64_t(spanFrames > 0 ? spanFrames : 0) > kDataLimit / frameBytes)
        return exResultTooLong;

    const std::vector<uint8_t> empty = MakeHeader(aifc, channels, 8 * sampleSize, uint32_t(rate), 0);
    if (file.Write(empty.data(), uint32_t(empty.size())) != QDR::kSuccess)
        return exResultIOError;
    int64_t dataStart = 0;
    if (file.GetFilePointer(dataStart) != QDR::kSuccess)
        return exResultCreateFailed;

    // Frame numbers stay 64-bit: spans past 2^31 frames keep their place.
    const int64_t startFrame = TicksToFrames(mStartTime, rate, ticksPerSecond);
    const int64_t endFrame = TicksToFrames(mEndTime, rate, ticksPerSecond);
    handler.AllocateBuffers(kBlockFrames);

    RendererGuard guard{mSequenceAudioSuite, int32_t(id), &mAudioRenderer};
    const int32_t made = mSequenceAudioSuite->MakeAudioRenderer(int32_t(id), mStartTime, handler.GetChannelType(),
                                                                handler.GetSampleType(), float(rate), &mAudioRenderer);
    if (made != 0 || mAudioRenderer == 0)
        return made == kSequenceAudioChannelTypeRefused ? exResultChannelsRefused : exResultFailed;
    const char clip = aifc ? 0 : 1;

    int32_t result = 0;
    bool aborted = false;
    for (int64_t current = startFrame; current < endFrame && !aborted;) {
        if (mExportProgressSuite) {
            const float fraction = float(double(current - startFrame) / double(endFrame - startFrame));
            const int32_t answer = mExportProgressSuite->UpdateProgress(id, fraction);
            if (answer == exSuiteProgressPaused)
                mExportProgressSuite->WaitWhilePaused(id);
            else if (answer == exSuiteProgressAborted)
                aborted = true;
        }
        const uint32_t n = uint32_t(std::min<int64_t>(kBlockFrames, endFrame - current));
        result = mSequenceAudioSuite->GetAudio(mAudioRenderer, n, handler.GetChannelBuffers(), clip);
        if (result != 0)
            break;
        handler.ConvertToInterleaved(n);
        current += n;
        if (file.Write(handler.GetInterleavedBuffer(), n * frameBytes) != QDR::kSuccess) {
            result = exResultIOError;
            break;
        }
    }

    if (result == 0) {
        int64_t end = 0;
        if (file.GetFilePointer(end) != QDR::kSuccess)
            return exResultIOError;
        const std::vector<uint8_t> header =
            MakeHeader(aifc, channels, 8 * sampleSize, uint32_t(rate), uint32_t(end - dataStart));
        if (file.SetFilePointer(0) != QDR::kSuccess ||
            file.Write(header.data(), uint32_t(header.size())) != QDR::kSuccess)
            return exResultIOError;
        if (file.Close() != QDR::kSuccess)
            return exResultIOError;
    }
    return result;
}

} // namespace

CWL_EXPORTER_ENTRY(AiffOut)

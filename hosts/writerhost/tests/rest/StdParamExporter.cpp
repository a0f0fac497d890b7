// A test exporter that builds its settings through the private standard-
// parameter suite: 'MP3 ' (audio set plus "BitRate" and "CodecQuality"),
// 'WAVE' and 'AIFF' (audio set) and 'NULL' (video and audio sets, three codec
// choices, no progress bar, no file). MP3, WAVE and AIFF exports write one
// text line naming the settings they read back, so a test sees what arrived.
// An export with audio pulls the whole range through the sequence audio
// suite at the set rate and channel count; the file exports add a second
// line with the frames pulled and each channel's RMS, and a NULL export
// that gets only silence fails.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/ExportSuites.h"
#include "sdk/HostMediaSuites.h"
#include "sdk/SequenceAudioSuite.h"

namespace {

uint32_t FourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

void CopyName(exUnichar* field, const char* text)
{
    size_t i = 0;
    for (; text[i] && i < 255; ++i)
        field[i] = exUnichar(static_cast<unsigned char>(text[i]));
    field[i] = 0;
}

template <class Suite>
const Suite* Acquire(exportStdParms* std, const char* name, int32_t version)
{
    const void* suite = nullptr;
    HBBasicSuite* basic = std && std->getBasicSuite ? std->getBasicSuite() : nullptr;
    if (!basic || basic->AcquireSuite(name, version, &suite) != 0)
        return nullptr;
    return static_cast<const Suite*>(suite);
}

struct Suites {
    exportStdParms* std;
    const exParamSuite3* params = Acquire<exParamSuite3>(std, kExportParamSuite, kExportParamSuiteVersion3);
    const exPrivateStandardParamSuite1* standard = Acquire<exPrivateStandardParamSuite1>(
        std, kExportPrivateStandardParamSuite, kExportPrivateStandardParamSuiteVersion);
    const exFileSuite1* file = Acquire<exFileSuite1>(std, kExportFileSuite, kExportFileSuiteVersion);
    ~Suites()
    {
        if (HBBasicSuite* basic = std->getBasicSuite()) {
            if (params)
                basic->ReleaseSuite(kExportParamSuite, kExportParamSuiteVersion3);
            if (standard)
                basic->ReleaseSuite(kExportPrivateStandardParamSuite, kExportPrivateStandardParamSuiteVersion);
            if (file)
                basic->ReleaseSuite(kExportFileSuite, kExportFileSuiteVersion);
        }
    }
    bool Ok() const { return params && standard && file; }
};

int32_t Startup(ExporterInfoRecord* info)
{
    struct Kind {
        char type[5];
        const char* name;
        const char* ext;
        uint32_t classID, video, noProgress;
    };
    static const Kind kinds[] = {
        {"MP3 ", "Standard MP3", "mp3", 0, 0, 0},
        {"WAVE", "Standard WAVE", "wav", 0, 0, 0},
        {"NULL", "Standard NULL", "null", FourCC("NULL"), 1, 1},
        {"AIFF", "Standard AIFF", "aif", 0, 0, 0},
    };
    const uint32_t index = info->exporterIndex;
    if (index >= 4)
        return exResultStartupNoMore;
    const Kind& k = kinds[index];
    info->fileType = FourCC(k.type);
    CopyName(info->fileTypeName, k.name);
    CopyName(info->fileTypeDefaultExtension, k.ext);
    info->classID = k.classID;
    info->canExportAudio = 1;
    info->canExportVideo = k.video;
    info->wantsNoProgressBar = k.noProgress;
    info->interfaceVersion = 5;
    return index < 3 ? exResultStartupContinue : exResultNoError;
}

void AddInt(const Suites& s, uint32_t id, const char* group, const char* identifier, int32_t value, int32_t lo,
            int32_t hi)
{
    exNewParamRec rec{};
    rec.structVersion = 2;
    std::strncpy(rec.identifier, identifier, sizeof(rec.identifier) - 1);
    CopyName(rec.name, identifier);
    rec.paramType = exParamType_int;
    rec.paramValues.value.intValue = value;
    rec.paramValues.rangeMin.intValue = lo;
    rec.paramValues.rangeMax.intValue = hi;
    s.params->base.AddParam(id, 0, group, &rec);
}

int32_t GenerateDefaults(exportStdParms* std, exGenerateDefaultParamRec* rec)
{
    Suites s{std};
    if (!s.Ok())
        return exResultFailed;
    const uint32_t id = rec->head.exporterID;
    if (rec->head.fileType == FourCC("NULL")) {
        s.standard->AddStandardParams(id, 0);
        s.standard->AddStandardParams(id, 1);
    } else {
        s.standard->AddStandardParams(id, 1);
    }
    s.standard->LocalizeStandardParams(id, 3);
    if (rec->head.fileType == FourCC("MP3 ")) {
        AddInt(s, id, "KSTVAudioCodecGroup", "BitRate", 128, 32, 320);
        AddInt(s, id, "KSTVAudioCodecGroup", "CodecQuality", 0, 0, 1);
    }
    if (rec->head.fileType == FourCC("NULL")) {
        const uint32_t codecs[] = {FourCC("RAW "), FourCC("YUV2"), FourCC("V210")};
        exUnichar name[] = {'c', 0};
        for (uint32_t c : codecs)
            s.params->base.AddConstrainedValuePair(id, 0, "KSTVVideoCodec", &c, name);
    }
    return 0;
}

int32_t Value(const Suites& s, uint32_t id, const char* identifier)
{
    exParamValueRec v{};
    return s.params->base.GetParamValue(id, 0, identifier, &v) == 0 ? v.value.intValue : -1;
}

// A change of the rate writes it back (a change); one of the codec only
// renames it (no change).
int32_t ParamChanged(exportStdParms* std, exParamChangedRec* rec)
{
    Suites s{std};
    if (!s.Ok())
        return exResultFailed;
    const uint32_t id = rec->head.exporterID;
    if (std::strcmp(rec->changedParamIdentifier, "KSTVAudioRatePerSecond") == 0) {
        exParamValueRec v{};
        s.params->base.GetParamValue(id, 0, "KSTVAudioRatePerSecond", &v);
        s.params->base.ChangeParam(id, 0, "KSTVAudioRatePerSecond", &v);
    } else if (std::strcmp(rec->changedParamIdentifier, "KSTVAudioCodec") == 0) {
        exUnichar name[] = {'R', 'e', 'n', 'a', 'm', 'e', 'd', 0};
        s.params->base.SetParamName(id, 0, "KSTVAudioCodec", name);
    }
    return 0;
}

int32_t Summary(exportStdParms* std, exParamSummaryRec* rec)
{
    Suites s{std};
    if (!s.Ok())
        return exResultFailed;
    s.standard->GetStandardSummary(rec->exporterID, int32_t(rec->exportVideo), int32_t(rec->exportAudio),
                                   rec->videoSummary, rec->audioSummary);
    const int32_t bitRate = Value(s, rec->exporterID, "BitRate");
    if (bitRate >= 0) {
        char text[64];
        std::snprintf(text, sizeof text, "%d kbps", int(bitRate));
        CopyName(rec->bitrateSummary, text);
    }
    return 0;
}

int32_t OutputSettings(exportStdParms* std, exQueryExportOutputSettingsRec* rec)
{
    Suites s{std};
    if (!s.Ok())
        return exResultFailed;
    s.standard->GetStandardOutputSettings(rec->head.exporterID, rec);
    return 0;
}

struct Pulled {
    int64_t frames = 0;
    std::vector<double> rms;
};

// The export's whole range through the sequence audio suite; false when
// no renderer could be made or the audio failed.
bool PullAudio(exportStdParms* std, const exExportRec* rec, int32_t channels, int32_t rate, Pulled& out)
{
    HBBasicSuite* basic = std->getBasicSuite();
    auto* audio = Acquire<SequenceAudioSuite>(std, kSequenceAudioSuiteName, kSequenceAudioSuiteVersion);
    auto* time = Acquire<CwlTimeSuite1>(std, kCwlTimeSuite, kCwlTimeSuiteVersion);
    int64_t ticksPerSecond = 0;
    bool ok = audio && time && time->GetTicksPerSecond(&ticksPerSecond) == 0 && ticksPerSecond > 0 && channels >= 1 &&
              channels <= 2 && rate > 0;
    int32_t renderer = 0;
    if (ok)
        ok = audio->MakeAudioRenderer(int32_t(rec->exporterID), rec->startTime,
                                      channels == 1 ? kCwlAudioChannelType_Mono : kCwlAudioChannelType_Stereo, 6,
                                      float(rate), &renderer) == 0 &&
             renderer != 0;
    if (ok) {
        const int64_t total = (rec->endTime - rec->startTime) * rate / ticksPerSecond;
        const uint32_t chunk = 4096;
        std::vector<std::vector<float>> buffers(static_cast<size_t>(channels), std::vector<float>(chunk));
        std::vector<float*> arrays;
        arrays.reserve(buffers.size());
        for (auto& b : buffers)
            arrays.push_back(b.data());
        std::vector<double> squares(static_cast<size_t>(channels), 0.0);
        for (int64_t done = 0; ok && done < total;) {
            const uint32_t n = uint32_t(total - done < chunk ? total - done : chunk);
            ok = audio->GetAudio(renderer, n, arrays.data(), 0) == 0;
            for (size_t c = 0; ok && c < buffers.size(); ++c)
                for (uint32_t i = 0; i < n; ++i)
                    squares[c] += double(buffers[c][i]) * buffers[c][i];
            done += n;
        }
        out.frames = total;
        for (double sum : squares)
            out.rms.push_back(total > 0 ? std::sqrt(sum / double(total)) : 0.0);
    }
    if (renderer != 0)
        audio->ReleaseAudioRenderer(int32_t(rec->exporterID), renderer);
    if (audio)
        basic->ReleaseSuite(kSequenceAudioSuiteName, kSequenceAudioSuiteVersion);
    if (time)
        basic->ReleaseSuite(kCwlTimeSuite, kCwlTimeSuiteVersion);
    return ok;
}

int32_t Export(exportStdParms* std, exExportRec* rec)
{
    Suites s{std};
    if (!s.Ok())
        return exResultFailed;
    const uint32_t id = rec->exporterID;
    Pulled pulled;
    if (rec->exportAudio) {
        const int32_t channels = Value(s, id, "KSTVAudioNumChannels");
        const int32_t rate = Value(s, id, "KSTVAudioRatePerSecond");
        if (!PullAudio(std, rec, channels, rate, pulled))
            return exResultFailed;
    }
    if (rec->fileType == FourCC("NULL")) {
        bool sound = false;
        for (double r : pulled.rms)
            sound |= r > 0.0;
        return !rec->exportAudio || sound ? 0 : exResultFailed;
    }
    if (rec->fileObject == 0)
        return 0;
    char line[160];
    const int n = std::snprintf(line, sizeof line, "channels=%d rate=%d type=%d quality=%d bitrate=%d\n",
                                int(Value(s, id, "KSTVAudioNumChannels")), int(Value(s, id, "KSTVAudioRatePerSecond")),
                                int(Value(s, id, "KSTVAudioSampleType")), int(Value(s, id, "CodecQuality")),
                                int(Value(s, id, "BitRate")));
    std::string text(line, size_t(n));
    if (rec->exportAudio) {
        std::snprintf(line, sizeof line, "audio frames=%lld rms=", static_cast<long long>(pulled.frames));
        text += line;
        for (size_t c = 0; c < pulled.rms.size(); ++c) {
            std::snprintf(line, sizeof line, c == 0 ? "%.4f" : ",%.4f", pulled.rms[c]);
            text += line;
        }
        text += "\n";
    }
    if (s.file->OpenFile(rec->fileObject) != 0)
        return exResultCreateFailed;
    const int32_t w = s.file->WriteFile(rec->fileObject, text.data(), uint32_t(text.size()));
    s.file->CloseFile(rec->fileObject);
    return w == 0 ? 0 : exResultIOError;
}

} // namespace

extern "C" __attribute__((visibility("default"))) exResult xSDKExport(int32_t selector, exportStdParms* std,
                                                                      void* param1, void*)
{
    switch (selector) {
    case exSelStartup: return Startup(static_cast<ExporterInfoRecord*>(param1));
    case exSelShutdown:
    case exSelBeginInstance:
    case exSelEndInstance:
    case exSelPostProcessParams: return 0;
    case exSelParamChanged: return ParamChanged(std, static_cast<exParamChangedRec*>(param1));
    case exSelGenerateDefaultParams: return GenerateDefaults(std, static_cast<exGenerateDefaultParamRec*>(param1));
    case exSelGetParamSummary: return Summary(std, static_cast<exParamSummaryRec*>(param1));
    case exSelQueryExportOutputSettings:
        return OutputSettings(std, static_cast<exQueryExportOutputSettingsRec*>(param1));
    case exSelExport: return Export(std, static_cast<exExportRec*>(param1));
    default: return exResultUnsupportedSelector;
    }
}

// The encoder's words for a job: the output summary, the format names, the
// error kinds and the end-of-job record.
#include <cinttypes>

#include "EngineTrace.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/PathUtils.h"
#include "qelcore/Localizer.h"
#include "qelcore/String.h"
#include "transcodecore/Encoder.h"

namespace TranscodeCore {

using zereviz::utility::NumberToHexString;
using zereviz::utility::UTF16to8;

const std::map<UTF16String, std::string>& FormatNameTable()
{
    static const std::map<UTF16String, std::string> table{
        {u"41494646_3F3F3F3F", "AIFF"},
        {u"41564956_3F3F3F3F", "MS AVI"},
        {u"44494242_3F3F3F3F", "Windows Bitmap"},
        {u"47494666_47494666", "Animated GIF"},
        {u"47494666_47494653", "GIF"},
        {u"4D503320_3F3F3F3F", "MP3"},
        {u"4D504547_4D504749", "MPEGPreview"},
        {u"4D584620_50324D58", "Filmato P2"},
        {u"4D6F6F56_3F3F3F3F", "QuickTime"},
        {u"54504943_3F3F3F3F", "Targa"},
        {u"54494646_3F3F3F3F", "TIFF"},
        {u"41564956_55636D70", "Uncompressed MS AVI"},
        {u"57415645_3F3F3F3F", "Windows Waveform"},
        {u"61756420_51565420", "Audio Only"},
        {u"464C564E_51565420", "FLV F4V"},
        {u"68323634_51565420", "H264"},
        {u"68626420_51565420", "H264 BD"},
        {u"6D706734_51565420", "MPEG4"},
        {u"6D706732_51565420", "MPEG2"},
        {u"64766420_51565420", "MPEG2 DVD"},
        {u"6D626420_51565420", "MPEG2 BD"},
        {u"776D7620_51565420", "WMV"},
        {u"54525657_51565420", "RV WMV"},
        {u"54525651_51565420", "RV QT"},
        {u"6D706731_51565420", "MPEG1"},
        {u"46345652_51565420", "F4V Review"},
        {u"4349545F_4454454B", "CIT"},
        {u"44505820_3F3F3F3F", "DPX"},
        {u"4A504547_3F3F3F3F", "JPEG"},
        {u"504E4720_3F3F3F3F", "PNG"},
    };
    return table;
}

void Encoder::GetErrorKind(QDR::Result code, UTF16String& kind)
{
    static const std::map<uint32_t, const char16_t*> kinds{
        {0xA0070209, u"DiskFull"},
        {0xA007020A, u"MemFull"},
        {0xA007020B, u"FNF"},
        {0xA007020C, u"Perm"},
        {0xA007020D, u"FileOpen"},
        {0xA007020E, u"DupeFile"},
        {0xA007020F, u"IOErr"},
        {0xA0070210, u"FileInUse"},
        {0xA0070211, u"InvalidDrive"},
        {0xA0070212, u"CodecFormatErr"},
        {0xA0070213, u"SDKErr"},
        {0xA0070217, u"ExceedsMaxFormatDuration"},
        {0xA0070218, u"IncompatibleVidCodec"},
        {0x20070214, u"SDKWarning"},
        {0x20070215, u"SDKInfo"},
    };
    const auto it = kinds.find(uint32_t(code));
    kind = it == kinds.end() ? u"Unknown" : it->second;
}

std::string Encoder::GetFormatName(const Zq::IExporterModuleRef& module)
{
    if (!module)
        throw QDR::NullInterfaceException();
    const UTF16String key = NumberToHexString(module->GetFileType()) + u"_" + NumberToHexString(module->GetClassID());
    const auto it = mFormatNames.find(key);
    return it == mFormatNames.end() ? UTF16to8(key) : it->second;
}

namespace {

template <class T>
bool ReadParam(const ContainerRef& container, const char16_t* identifier, T& value,
               QDR::InterfaceRef<Kvx::IExporterParam>* found = nullptr)
{
    QDR::InterfaceRef<Kvx::IExporterParam> param;
    container->FindParam(param, identifier, true);
    if (!param)
        return false;
    Kvx::ParamValue<T> holder{T()};
    param->GetValue(&holder);
    value = holder.GetValue();
    if (found)
        *found = param;
    return true;
}

} // namespace

void Encoder::GetVideoSummary(uint32_t& width, uint32_t& height, UTF16String& frameRateText)
{
    width = 0;
    height = 0;
    frameRateText = u"NA";
    if (!mExportParams)
        return;
    int32_t w = 0, h = 0;
    if (ReadParam(mExportParams, u"KSTVVideoWidth", w))
        width = uint32_t(w);
    if (ReadParam(mExportParams, u"KSTVVideoHeight", h))
        height = uint32_t(h);
    int64_t ticks = 0;
    QDR::InterfaceRef<Kvx::IExporterParam> rate;
    if (ReadParam(mExportParams, u"KSTVVideoFPS", ticks, &rate)) {
        const uint64_t count = rate->GetConstrainedValueCount();
        for (uint64_t i = 0; i < count; ++i) {
            Kvx::ParamValue<int64_t> entry{0};
            rate->GetConstrainedValue(uint32_t(i), &entry);
            if (entry.GetValue() == ticks) {
                frameRateText = rate->GetConstrainedValueName(uint32_t(i));
                return;
            }
        }
    }
    const auto fps = qelmediatypes::FrameRate::Create(ticks);
    if (fps.GetTicksPerFrame() != 0)
        frameRateText = zereviz::utility::NumberToString(fps.GetValue(), 2);
}

QDR::Result Encoder::GetOutputSummary(UTF16String&, UTF16String&, UTF16String&, UTF16String& summary1,
                                      UTF16String& summary2, UTF16String& summary3)
{
    if (mExportSession)
        mExportSession->GenerateSummary(mExportVideo, mExportAudio, summary1, summary2, summary3);
    if (summary1.empty() || !GetExportVideo())
        return 0;
    if (Module()->GetClassID() != 0x51565420)
        return 0;
    uint32_t width = 0, height = 0, last = 0;
    qelmediatypes::FrameRate rate;
    qelmediatypes::PixelAspectRatio par;
    int32_t outputField = 0, sampleType = 0, channelType = 0;
    double sampleRate = 0;
    const int32_t savedTarget = mTargetIndex;
    mTargetIndex = 0;
    QueryOutputSettings(width, height, rate, par, outputField, sampleRate, sampleType, channelType, last);
    mTargetIndex = savedTarget;
    const int32_t sourceField = mSourceSequence ? int32_t(mSourceSequence->GetFieldType()) : 0;
    UTF16String field;
    if ((sourceField == 1 || sourceField == 2) && outputField == 0)
        field = zereviz::config::Localize("$$$/QVT/TuneDeck/Deinterlace=De-interlaced");
    else if (outputField == 1)
        field = zereviz::config::Localize("$$$/QVT/TuneDeck/Upper=Upper");
    else if (outputField == 2)
        field = zereviz::config::Localize("$$$/QVT/TuneDeck/Lower=Lower");
    else if (outputField == 0)
        field = zereviz::config::Localize("$$$/QVT/TuneDeck/Progressive=Progressive");
    if (!field.empty())
        summary1 += u", " + field;
    return 0;
}

void Encoder::WriteJobReport(UTF16String clientName, UTF16String inputFileType)
{
    auto service = QDR::CreateClassInstanceRef<IUsageLogService>(kUsageLogClassID);
    if (!service || !service->GetDataLog())
        return;
    auto log = [&] {
        auto l = service->GetDataLog();
        if (!l)
            throw QDR::NullInterfaceException();
        return l;
    };
    int32_t group = 0;
    log()->OpenGroup("Data", "Encode", "EncodeJob", &group);
    auto add = [&](const char* key, const std::string& value) { log()->AddEntry(group, key, value); };
    add("ClientName", UTF16to8(clientName));
    add("ExportModule", GetFormatName(mExporterModule));
    // A job without a preset is a custom one, as one with an unnamed preset.
    const UTF16String presetName = mPreset ? mPreset->GetPresetName() : UTF16String();
    add("PresetName", presetName.empty() ? "Custom" : UTF16to8(presetName));
    uint32_t width = 0, height = 0;
    UTF16String rateText;
    GetVideoSummary(width, height, rateText);
    add("FrameSize", width == 0 || height == 0 ? UTF16to8(kFrameSizeAudioExport)
                                               : std::to_string(width) + "x" + std::to_string(height));
    add("FrameRate", UTF16to8(rateText));
    add("ID", QDR::GUID::CreateUnique().AsStdString());
    add("OutputExtension", UTF16to8(QDR::PathUtils::GetExtensionPart(mOutputPath)));
    add("InputFileType", UTF16to8(inputFileType));
    const QDR::Result result = mResult.load();
    if (result >= 0) {
        add("Encoding", "Success");
    } else if (uint32_t(result) == 0xA00F0007u) {
        add("Encoding", "Cancelled");
    } else {
        add("Encoding", "Failure");
        UTF16String kind;
        GetErrorKind(result, kind);
        add("FailureType", UTF16to8(kind));
    }
}

} // namespace TranscodeCore

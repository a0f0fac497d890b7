// The JPEG exporter: one rendered frame per export call as a baseline JPEG
// file, or a numbered still sequence driven by the host.
#include <cstring>
#include <memory>
#include <vector>

#include "JpegEncoder.h"
#include "QDR/CriticalSection.h"
#include "QDR/File.h"
#include "QDR/PathUtils.h"
#include "exporters/CwlExporterModule.h"
#include "qelcore/Localizer.h"

namespace {

using zereviz::UTF16String;

// The most negative int32. GenerateDefaultParams answers it when the basic suite is missing, and
// PostProcessParams also when the stored parameters carry a version other than 1.
constexpr int32_t kSuiteMissing = int32_t(0x80000000);

// The encoder's recovery state is process-wide: one encode at a time.
QDR::CriticalSection& EncoderLock()
{
    // A function-local static is built once, on first use, even when several threads arrive
    // together, so every exporter instance shares this one lock.
    static QDR::CriticalSection lock;
    return lock;
}

// RunExport does the real work: it renders a single frame and passes its pixels to WriteStill,
// which encodes them. The other methods describe the exporter to the host and keep its parameters
// in order.
class JpegOut : public cwl::CwlExporterModule<JpegOut> {
public:
    static int32_t Startup(exportStdParms* stdParms, ExporterInfoRecord* info)
    {
        if (!stdParms || stdParms->interfaceVer < 3 || !info)
            return exResultFailed;
        info->fileType = 0x4A504547; // 'JPEG'
        info->classID = 0x3F3F3F3F;
        const UTF16String name = zereviz::config::Localize("$$$/Framewell/Exporters/JpegOut/Name=JPEG");
        cwl::CopyText(info->fileTypeName, name.data(), name.size());
        cwl::CopyText(info->fileTypeDefaultExtension, "jpg");
        info->canExportVideo = 1;
        info->canExportAudio = 0;
        // RunExport renders only the frame at mStartTime, so one export call can never yield more
        // than one picture.
        info->singleFrameOnly = 1;
        info->interfaceVersion = 3;
        info->isCacheable = 1;
        return 0;
    }

    int32_t BeginInstance(exInstanceRec*) { return 0; }
    int32_t EndInstance(exInstanceRec*) { return 0; }

    int32_t GenerateDefaultParams(exGenerateDefaultParamRec* rec)
    {
        if (!mStdParms || !mStdParms->getBasicSuite || !mStdParms->getBasicSuite())
            return kSuiteMissing;
        if (!mStandardParamSuite || !mExportParamSuite)
            return 0;
        const uint32_t id = rec->head.exporterID;
        // The standard parameters must be added first: the quality and field type changed below
        // are read back from this set.
        mStandardParamSuite->AddStandardParams(id, 2);
        // The whole record is read, altered and written back, so the fields not touched here keep
        // their standard values.
        exParamValueRec quality = ReadParam(id, cwl::kVideoQuality);
        quality.rangeMin.intValue = 1;
        quality.rangeMax.intValue = 100;
        // RunExport falls back to the same 90 when the stored quality is out of range; keep the
        // two equal.
        quality.value.intValue = 90;
        quality.hidden = 0;
        mExportParamSuite->base.ChangeParam(id, uint32_t(mGroupIndex), cwl::kVideoQuality, &quality);
        exParamValueRec field = ReadParam(id, cwl::kVideoFieldType);
        if (!field.hidden) {
            field.hidden = 1;
            mExportParamSuite->base.ChangeParam(id, uint32_t(mGroupIndex), cwl::kVideoFieldType, &field);
        }
        ApplyFrameRateVisibility(id);
        // PostProcessParams accepts only version 1, so a new version number has to be changed in
        // both places.
        mExportParamSuite->base.SetParamsVersion(id, 1);
        return 0;
    }

    int32_t PostProcessParams(exPostProcessParamsRec* rec)
    {
        if (!mStdParms || !mStdParms->getBasicSuite || !mStdParms->getBasicSuite())
            return 0;
        const uint32_t id = rec->head.exporterID;
        if (!mStandardParamSuite || !mExportParamSuite || mExportParamSuite->base.GetParamsVersion(id) != 1)
            return kSuiteMissing;
        exExportInfoValueRec info;
        // Zeroed first, so that without the export info suite a channel type of 0 is passed on
        // instead of stack garbage.
        std::memset(&info, 0, sizeof(info));
        if (mExportInfoSuite)
            mExportInfoSuite->GetExportInfo(id, exInfo_AudioChannelsType, &info);
        mStandardParamSuite->LocalizeStandardParams(id, uint32_t(info.value.intValue));
        ApplyFrameRateVisibility(id);
        return 0;
    }

    int32_t ParamChanged(exParamChangedRec* rec)
    {
        // The comparison covers sizeof(kStillSequence), so that constant has to stay an array; as
        // a pointer, only the first few bytes would be compared.
        if (std::memcmp(rec->changedParamIdentifier, cwl::kStillSequence, sizeof(cwl::kStillSequence)) == 0)
            ApplyFrameRateVisibility(rec->head.exporterID);
        return 0;
    }

    int32_t GetParamSummary(exParamSummaryRec* rec)
    {
        if (mStandardParamSuite)
            mStandardParamSuite->GetStandardSummary(rec->exporterID, 1, 0, rec->videoSummary, rec->audioSummary);
        return 0;
    }

    int32_t QueryStillSequence(exQueryStillSequenceRec* rec) { return AnswerStillSequence(rec); }

    int32_t QueryOutputSettings(exQueryExportOutputSettingsRec* rec) { return AnswerStandardOutputSettings(rec); }

    int32_t WriteOutputExtension(exportStdParms*, void* record) override
    {
        // Must stay equal to the default extension that Startup registers.
        cwl::CopyText(static_cast<exQueryOutputFileExtensionRec*>(record)->outFileExtension, "jpg");
        return 0;
    }

    int32_t RunExport() override
    {
        exExportRec* rec = mExportRecord;
        const uint32_t id = rec->exporterID;
        if (!mSequenceRenderSuite || !mExportFileSuite || !mVOviSuite)
            return exResultFailed;
        mFrameDuration = GetFrameDuration(id);
        int32_t renderer = 0;
        mSequenceRenderSuite->MakeVideoRenderer(int32_t(id), &renderer, mFrameDuration);
        // Success is judged by the handle, not by the return value of MakeVideoRenderer. From here
        // on the outcome travels in `answer`, with no early return, so the renderer release at the
        // end is reached.
        if (renderer == 0)
            return exResultFailed;

        SequenceRender_ParamsRec params = StillRenderParams(rec);

        SequenceRender_GetFrameReturnRec result{};
        int32_t answer = mSequenceRenderSuite->RenderVideoFrame(renderer, mStartTime, &params, 6, &result);
        if (answer == 0) {
            int32_t quality = ReadInt(id, cwl::kVideoQuality);
            // An out-of-range value is replaced, not clamped: 150 becomes 90, not 100.
            if (quality < 1 || quality > 100)
                quality = 90;
            UTF16String path;
            uint32_t length = 0;
            // The path is fetched in two calls: one with a null buffer for the length, one for the
            // text. If either fails, or the length is 0 or above 32768, the path stays empty and
            // WriteStill answers exResultCreateFailed.
            if (mExportFileSuite->GetFilePath(rec->fileObject, &length, nullptr) == 0 && length > 0 &&
                length <= 32768) {
                // The extra zeroed element guarantees a terminator for the length scan below, even
                // if the host writes exactly `length` units.
                std::vector<exUnichar> buffer(length + 1, 0);
                uint32_t capacity = length;
                if (mExportFileSuite->GetFilePath(rec->fileObject, &capacity, buffer.data()) == 0)
                    path = QDR::PathUtils::ToNormalizedPath(UTF16String(
                        reinterpret_cast<const char16_t*>(buffer.data()),
                        std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(buffer.data()))));
            }
            // The pixel pointer used inside belongs to the frame, so the frame is disposed of only
            // after the encode has returned.
            answer = WriteStill(result.outFrame, quality, params.pixelAspectNum, params.pixelAspectDen, path);
            if (result.outFrame)
                mVOviSuite->DisposeFrame(result.outFrame);
        }
        mSequenceRenderSuite->ReleaseVideoRenderer(int32_t(id), renderer);
        return answer;
    }

private:
    // Checks the frame, creates the file, then encodes line by line under the process-wide lock.
    // Failures inside the encoder arrive as exceptions and leave as host result codes.
    int32_t WriteStill(CwlVOviHandle frame, int32_t quality, int32_t aspectNum, int32_t aspectDen,
                       const UTF16String& path)
    {
        int32_t stride = 0;
        // Stays null for a null frame, which the check below then refuses.
        char* pixels = nullptr;
        CwlVOviRect bounds{};
        if (frame) {
            mVOviSuite->GetRowBytes(frame, &stride);
            mVOviSuite->GetPixels(frame, kCwlVOviAccess_Read, &pixels);
            mVOviSuite->GetBounds(frame, &bounds);
        }
        // 65535 is the largest size the 16-bit fields of a JPEG frame header can hold. The stride
        // check assumes 4 bytes per pixel, so a width of 1920 needs at least 7680; it also refuses
        // a negative stride.
        const int32_t width = bounds.right, height = bounds.bottom;
        // A frame whose rows cannot be read whole is refused before the file.
        if (!pixels || width <= 0 || height <= 0 || width > 65535 || height > 65535 ||
            int64_t(stride) < 4 * int64_t(width))
            return exResultFailed;

        QDR::File file;
        const QDR::Result created =
            path.empty() ? QDR::kResultFileInvalidArgument : file.Create(path, 2, 0, 2, 1, false);
        jpeg::JpegSink sink(&file);
        // Held until the function returns. The encoder is declared later and so is destroyed
        // before the lock is let go.
        QDR::CriticalSectionLock lock(EncoderLock());
        if (created != QDR::kSuccess)
            return created == QDR::kResultFileAccessDenied ? exResultPermissionDenied
                   : created == QDR::kResultFileNotFound   ? exResultFileNotFound
                                                           : exResultCreateFailed;
        std::unique_ptr<jpeg::JpegEncoder> encoder;
        // This has its own try because there is no encoder to release yet if creation fails.
        try {
            encoder = jpeg::JpegEncoder::Create();
        } catch (const std::bad_alloc&) {
            return exResultOutOfMemory;
        }
        int32_t result = 0;
        bool started = false;
        try {
            // Only the sink, the size, the quality choice and the segment list are set; the rest
            // keeps its defaults, such as three components and optimised Huffman tables.
            jpeg::Settings& s = encoder->settings;
            const jpeg::QualityChoice choice = jpeg::ChooseQuality(quality);
            s.sink = &sink;
            s.width = width;
            s.height = height;
            s.scale = choice.scale;
            s.cap = choice.cap;
            s.alternate = choice.alternate;
            for (int c = 0; c < 3; ++c)
                s.sampling[c] = choice.sampling[c];
            // A JFIF 1.02 APP0 segment. Its length 0x0010 counts itself but not the two marker
            // bytes, so 16 + 2 gives the 18 bytes listed. Density unit 0 makes the next two fields
            // a pixel aspect ratio, high byte first, and the last two zeros mean no thumbnail.
            auto* app0 = new jpeg::JpegAppSegment();
            app0->bytes = {0xFF,
                           0xE0,
                           0x00,
                           0x10,
                           'J',
                           'F',
                           'I',
                           'F',
                           0x00,
                           0x01,
                           0x02,
                           0x00,
                           uint8_t(aspectNum >> 8),
                           uint8_t(aspectNum),
                           uint8_t(aspectDen >> 8),
                           uint8_t(aspectDen),
                           0x00,
                           0x00};
            s.appList = app0;
            encoder->Start();
            // Set only once Start has returned. If Start throws, the non-null appList still leads
            // to Release below.
            started = true;
            // Host frames are bottom-up: the picture's top line is the last
            // memory row.
            for (int32_t y = height - 1; y >= 0; --y) {
                // Widened to 64 bits because the offset can pass 2^31: row 40000 at a stride of
                // 80000 is already 3.2 billion bytes in.
                const uint8_t* row = reinterpret_cast<const uint8_t*>(pixels) + int64_t(y) * stride;
                uint8_t* line = encoder->InputLine();
                for (int32_t x = 0; x < width; ++x) {
                    // The frame stores blue, green, red and a fourth byte; the encoder wants red,
                    // green, blue, so bytes 0 and 2 swap and the fourth is dropped.
                    line[3 * x + 0] = row[4 * x + 2];
                    line[3 * x + 1] = row[4 * x + 1];
                    line[3 * x + 2] = row[4 * x + 0];
                }
                encoder->WriteRow();
                // Flushing after each line lets a failed write stop the loop at that line instead
                // of after the whole picture.
                sink.Flush();
                if (sink.Error() != 0)
                    throw jpeg::EncoderError("the output could not be written");
            }
        } catch (const jpeg::EncoderError&) {
            // Both the throw above and the encoder's own failures land here; the sink's error mark
            // tells an output failure from an encoding one.
            result = sink.Error() != 0 ? exResultIOError : exResultFailed;
        } catch (const std::bad_alloc&) {
            result = exResultOutOfMemory;
        }
        // Runs after success and failure alike, and before the file is closed, while the sink can
        // still write to it.
        if (started || encoder->settings.appList)
            encoder->Release();
        file.Close();
        return result;
    }

public:
    // Set at the start of each RunExport, before the renderer is made with it.
    int64_t mFrameDuration = 0;
};

} // namespace

CWL_EXPORTER_ENTRY(JpegOut)

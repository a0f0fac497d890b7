// The Targa exporter: one uncompressed 32-bit true-colour image per export
// call, from the frame rendered at the export's start time. Rows go to the
// file in memory order under a bottom-left origin (host frames are
// bottom-up), so the picture is upright.
#include <cstring>

#include "exporters/CwlExporterModule.h"
#include "exporters/LocalSuite.h"
#include "qelcore/Localizer.h"

namespace {

// The literal 0x80000000 does not fit a signed 32-bit integer, so it is cast; the value handed to
// the host is -2147483648.
constexpr int32_t kSuiteMissing = int32_t(0x80000000);

// Parameter setup and rendering for one still image. GenerateDefaultParams stamps the parameters
// with version 1 and PostProcessParams accepts no other version, so the two must change together.
// Only WriteOutputExtension and RunExport are marked override; the other handlers are plain
// members, so the compiler will not report a signature there that has drifted from what the base
// expects.
class TgaOut : public cwl::CwlExporterModule<TgaOut> {
public:
    static int32_t Startup(exportStdParms* stdParms, ExporterInfoRecord* info)
    {
        // A host at interface version 2 is turned away here, before the record is touched; 3 is
        // the lowest accepted.
        if (!stdParms || stdParms->interfaceVer < 3 || !info)
            return exResultFailed;
        info->fileType = 0x54504943; // 'TPIC'
        const zereviz::UTF16String name = zereviz::config::Localize("$$$/Framewell/Exporters/TgaOut/Name=Targa");
        cwl::CopyText(info->fileTypeName, name.data(), name.size(), false);
        cwl::CopyText(info->fileTypeDefaultExtension, "tga");
        info->classID = 0x3F3F3F3F;
        info->canExportVideo = 1;
        info->canExportAudio = 0;
        info->singleFrameOnly = 1;
        info->interfaceVersion = 3;
        info->isCacheable = 1;
        return 0;
    }

    int32_t BeginInstance(exInstanceRec*) { return 0; }
    int32_t EndInstance(exInstanceRec*) { return 0; }

    int32_t GenerateDefaultParams(exGenerateDefaultParamRec* rec)
    {
        cwl::LocalStandardParamSuite local = cwl::AcquireStandardParamSuite(mStdParms);
        // No basic suite counts as a failure here, whereas PostProcessParams answers 0 in the same
        // situation.
        if (!local.HasBasic() || local.Result() != 0)
            return kSuiteMissing;
        if (!local.Get())
            return 0;
        const uint32_t id = rec->head.exporterID;
        local.Get()->AddStandardParams(id, 2);
        // Done after the standard set is added. The whole record is read, only its hidden flag is
        // altered, and it is written back only if the flag was not already 1, so the other fields
        // keep their values.
        if (mExportParamSuite) {
            exParamValueRec quality = ReadParam(id, cwl::kVideoQuality);
            if (quality.hidden != 1) {
                quality.hidden = 1;
                mExportParamSuite->base.ChangeParam(id, uint32_t(mGroupIndex), cwl::kVideoQuality, &quality);
            }
        }
        Refresh(id);
        if (mExportParamSuite)
            mExportParamSuite->base.SetParamsVersion(id, 1);
        return 0;
    }

    int32_t PostProcessParams(exPostProcessParamsRec* rec)
    {
        cwl::LocalStandardParamSuite local = cwl::AcquireStandardParamSuite(mStdParms);
        if (!local.HasBasic())
            return 0;
        if (local.Result() != 0)
            return kSuiteMissing;
        const uint32_t id = rec->head.exporterID;
        if (!mExportParamSuite || mExportParamSuite->base.GetParamsVersion(id) != 1)
            return kSuiteMissing;
        Refresh(id);
        return 0;
    }

    int32_t ParamChanged(exParamChangedRec* rec)
    {
        if (std::memcmp(rec->changedParamIdentifier, cwl::kStillSequence, sizeof(cwl::kStillSequence)) == 0)
            ApplyFrameRateVisibility(rec->head.exporterID);
        return 0;
    }

    int32_t GetParamSummary(exParamSummaryRec* rec)
    {
        // Without the suite the summary buffers stay as they were received, and the answer is
        // still 0.
        if (mStandardParamSuite)
            mStandardParamSuite->GetStandardSummary(rec->exporterID, 1, 0, rec->videoSummary, rec->audioSummary);
        return 0;
    }

    int32_t QueryStillSequence(exQueryStillSequenceRec* rec) { return AnswerStillSequence(rec); }

    int32_t QueryOutputSettings(exQueryExportOutputSettingsRec* rec) { return AnswerStandardOutputSettings(rec); }

    int32_t WriteOutputExtension(exportStdParms*, void* record) override
    {
        cwl::CopyText(static_cast<exQueryOutputFileExtensionRec*>(record)->outFileExtension, "tga");
        return 0;
    }

    int32_t RunExport() override
    {
        exExportRec* rec = mExportRecord;
        const uint32_t id = rec->exporterID;
        // Nothing has been acquired at this point, so this exit has nothing to close. Every later
        // exit closes the file.
        if (!mExportFileSuite || mExportFileSuite->OpenFile(rec->fileObject) != 0)
            return exResultCreateFailed;
        mFrameDuration = GetFrameDuration(id);
        int32_t renderer = 0;
        if (mSequenceRenderSuite)
            mSequenceRenderSuite->MakeVideoRenderer(int32_t(id), &renderer, mFrameDuration);
        // The variable stays 0 both when the suite is missing and when no renderer was made, so
        // this one test covers both and lets the code below use the suite without checking it
        // again.
        if (renderer == 0) {
            mExportFileSuite->CloseFile(rec->fileObject);
            return exResultFailed;
        }

        SequenceRender_ParamsRec params = StillRenderParams(rec);

        SequenceRender_GetFrameReturnRec result{};
        int32_t answer = mSequenceRenderSuite->RenderVideoFrame(renderer, mStartTime, &params, 6, &result);
        if (answer == 0) {
            // The write result becomes the export's answer, but the frame is disposed of and the
            // renderer released whether or not writing succeeded.
            answer = WriteFrame(result.outFrame);
            if (result.outFrame && mVOviSuite)
                mVOviSuite->DisposeFrame(result.outFrame);
        }
        mExportFileSuite->CloseFile(rec->fileObject);
        mSequenceRenderSuite->ReleaseVideoRenderer(int32_t(id), renderer);
        return answer;
    }

private:
    void Refresh(uint32_t id)
    {
        exExportInfoValueRec info;
        // Zeroed so that a missing info suite leaves a defined channel type of 0 for the
        // localizing call.
        std::memset(&info, 0, sizeof(info));
        if (mExportInfoSuite)
            mExportInfoSuite->GetExportInfo(id, exInfo_AudioChannelsType, &info);
        if (mStandardParamSuite)
            mStandardParamSuite->LocalizeStandardParams(id, uint32_t(info.value.intValue));
        ApplyFrameRateVisibility(id);
    }

    // A frame whose rows cannot hold W pixels, or too large for the 16-bit
    // size fields, is refused before any byte is written.
    int32_t WriteFrame(CwlVOviHandle frame)
    {
        if (!frame || !mVOviSuite)
            return exResultFailed;
        int32_t stride = 0;
        char* pixels = nullptr;
        CwlVOviRect bounds{};
        mVOviSuite->GetRowBytes(frame, &stride);
        mVOviSuite->GetPixels(frame, kCwlVOviAccess_Read, &pixels);
        mVOviSuite->GetBounds(frame, &bounds);
        // Widened to 64 bits before subtracting, so extreme bounds cannot overflow.
        const int64_t w = int64_t(bounds.right) - bounds.left;
        const int64_t h = int64_t(bounds.bottom) - bounds.top;
        // A row of 3 pixels needs 12 bytes, so a stride of 8 is refused; zero and negative strides
        // fail the same comparison because w is already known to be positive.
        if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF || !pixels || stride < 4 * w)
            return exResultFailed;

        const uint32_t file = mExportRecord->fileObject;
        uint8_t header[18] = {};
        header[2] = 2;
        // Sizes are stored low byte first: a width of 640 (0x280) gives 0x80, then 0x02.
        header[12] = uint8_t(w), header[13] = uint8_t(w >> 8);
        header[14] = uint8_t(h), header[15] = uint8_t(h >> 8);
        header[16] = 32;
        if (mExportFileSuite->WriteFile(file, header, sizeof(header)) != 0)
            return exResultIOError;
        const char* row = pixels;
        // The pointer advances by the stride but only 4 * w bytes are written, which drops the row
        // padding. With w at most 65535 the count fits 32 bits easily.
        for (int64_t y = 0; y < h; ++y, row += stride)
            if (mExportFileSuite->WriteFile(file, row, uint32_t(4 * w)) != 0)
                return exResultIOError;
        return 0;
    }

public:
    int64_t mFrameDuration = 0;
};

} // namespace

CWL_EXPORTER_ENTRY(TgaOut)

// The Windows bitmap exporter: one uncompressed 24-bit bitmap per export
// call, from the frame rendered at the export's start time. Rows go to the
// file in memory order under a positive height (host frames are bottom-up).
#include <cstring>
#include <vector>

#include "AvUtils/AvUtils.h"
#include "exporters/CwlExporterModule.h"
#include "qelcore/Localizer.h"

namespace {

// Answered when a needed host suite is absent, and also by PostProcessParams when the stored
// parameter version is not 1.
constexpr int32_t kSuiteMissing = int32_t(0x80000000);

// Writes the lowest byte first, as bitmap headers require: 54 in 4 bytes becomes 36 00 00 00 in
// hex. The caller must have room for all the bytes.
void PutLE(uint8_t* p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Parameter calls go through Refresh to keep names and visibility current, and an export goes
// through RunExport, which renders the frame and hands it to WriteFrame. The suite pointers can be
// null and are tested before use, here or by the caller.
class BmpOut : public cwl::CwlExporterModule<BmpOut> {
public:
    static int32_t Startup(exportStdParms* stdParms, ExporterInfoRecord* info)
    {
        // A host older than interface version 3 gets a failure and an untouched record.
        if (!stdParms || stdParms->interfaceVer < 3 || !info)
            return exResultFailed;
        info->fileType = 0x44494242; // 'DIBB'
        const zereviz::UTF16String name =
            zereviz::config::Localize("$$$/Framewell/Exporters/BmpOut/Name=Windows Bitmap");
        cwl::CopyText(info->fileTypeName, name.data(), name.size(), false);
        cwl::CopyText(info->fileTypeDefaultExtension, "bmp");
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
        if (!mStandardParamSuite || !mExportParamSuite)
            return kSuiteMissing;
        const uint32_t id = rec->head.exporterID;
        // The standard parameters must exist before Refresh can localize them and before the
        // quality parameter can be read and hidden. The version set here is the one
        // PostProcessParams insists on.
        mStandardParamSuite->AddStandardParams(id, 2);
        Refresh(id);
        mExportParamSuite->base.SetParamsVersion(id, 1);
        exParamValueRec quality = ReadParam(id, cwl::kVideoQuality);
        // Quality has no effect on uncompressed pixels, so it is hidden; the host is told only
        // when the flag really changes.
        if (quality.hidden != 1) {
            quality.hidden = 1;
            mExportParamSuite->base.ChangeParam(id, uint32_t(mGroupIndex), cwl::kVideoQuality, &quality);
        }
        return 0;
    }

    int32_t PostProcessParams(exPostProcessParamsRec* rec)
    {
        const uint32_t id = rec->head.exporterID;
        // The suite tests come first because the version is read through one of those pointers.
        if (!mStandardParamSuite || !mExportParamSuite || mExportParamSuite->base.GetParamsVersion(id) != 1)
            return kSuiteMissing;
        Refresh(id);
        return 0;
    }

    int32_t ParamChanged(exParamChangedRec* rec)
    {
        // Only the still sequence setting changes whether the frame rate is shown, so other
        // parameters need no work.
        if (std::memcmp(rec->changedParamIdentifier, cwl::kStillSequence, sizeof(cwl::kStillSequence)) == 0)
            ApplyFrameRateVisibility(rec->head.exporterID);
        return 0;
    }

    int32_t GetParamSummary(exParamSummaryRec* rec)
    {
        // Without the suite the summary strings stay as the host passed them, and the call still
        // succeeds.
        if (mStandardParamSuite)
            mStandardParamSuite->GetStandardSummary(rec->exporterID, int32_t(rec->exportVideo),
                                                    int32_t(rec->exportAudio), rec->videoSummary, rec->audioSummary);
        return 0;
    }

    int32_t QueryStillSequence(exQueryStillSequenceRec* rec) { return AnswerStillSequence(rec); }

    int32_t QueryOutputSettings(exQueryExportOutputSettingsRec* rec) { return AnswerStandardOutputSettings(rec); }

    int32_t WriteOutputExtension(exportStdParms*, void* record) override
    {
        cwl::CopyText(static_cast<exQueryOutputFileExtensionRec*>(record)->outFileExtension, "bmp");
        return 0;
    }

    // Opens the file, makes a renderer, renders the frame at mStartTime and writes it. Once the
    // file is open every way out closes it, and a renderer that was made is released at the end.
    // The answer is the render's own error or, if that was 0, WriteFrame's.
    int32_t RunExport() override
    {
        exExportRec* rec = mExportRecord;
        const uint32_t id = rec->exporterID;
        if (!mExportFileSuite || mExportFileSuite->OpenFile(rec->fileObject) != 0)
            return exResultCreateFailed;
        mFrameDuration = GetFrameDuration(id);
        int32_t renderer = 0;
        if (mSequenceRenderSuite)
            mSequenceRenderSuite->MakeVideoRenderer(int32_t(id), &renderer, mFrameDuration);
        // A renderer id still at zero covers both a missing suite and a failed creation. Past this
        // point the render suite is known to be present.
        if (renderer == 0) {
            mExportFileSuite->CloseFile(rec->fileObject);
            return exResultFailed;
        }

        SequenceRender_ParamsRec params = StillRenderParams(rec);
        params.fieldType = GetFieldType(id);
        params.reserved44 = 1;

        SequenceRender_GetFrameReturnRec result{};
        int32_t answer = mSequenceRenderSuite->RenderVideoFrame(renderer, mStartTime, &params, 6, &result);
        if (answer == 0) {
            answer = WriteFrame(result.outFrame);
            // The frame is given back only after WriteFrame, which reads straight from its pixels.
            if (result.outFrame && mVOviSuite)
                mVOviSuite->DisposeFrame(result.outFrame);
        }
        mExportFileSuite->CloseFile(rec->fileObject);
        mSequenceRenderSuite->ReleaseVideoRenderer(int32_t(id), renderer);
        return answer;
    }

private:
    // Callers must have checked mStandardParamSuite, which is used here without a test. The zeroed
    // record makes the channel type 0 when the info suite is missing.
    void Refresh(uint32_t id)
    {
        exExportInfoValueRec info;
        std::memset(&info, 0, sizeof(info));
        if (mExportInfoSuite)
            mExportInfoSuite->GetExportInfo(id, exInfo_AudioChannelsType, &info);
        mStandardParamSuite->LocalizeStandardParams(id, uint32_t(info.value.intValue));
        ApplyFrameRateVisibility(id);
    }

    // A frame whose rows cannot hold W pixels is refused before any byte is
    // written, like a frame that cannot be had.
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
        // Widening before the subtraction keeps extreme bounds from overflowing 32 bits.
        const int64_t w = int64_t(bounds.right) - bounds.left;
        const int64_t h = int64_t(bounds.bottom) - bounds.top;
        // A negative stride also fails the last test, so the loop below can step forward through
        // memory.
        if (w <= 0 || h <= 0 || w > INT32_MAX / 4 || !pixels || stride < 4 * w)
            return exResultFailed;
        // Bitmap rows are padded to a multiple of four bytes: at width 5 the pixels take 15 bytes
        // and the row 16.
        const int64_t rowBytes = CalcRowBytes(int32_t(w), 24);
        const int64_t imageBytes = rowBytes * h;
        // The file size field is 32 bits wide and counts the 54 header bytes too.
        if (imageBytes + 54 > int64_t(UINT32_MAX))
            return exResultFailed;

        const uint32_t file = mExportRecord->fileObject;
        uint8_t header[14] = {'B', 'M'};
        PutLE(header + 2, uint32_t(54 + imageBytes), 4);
        // Pixels begin right after the 14-byte file header and the 40-byte info header. Fields not
        // set in either stay zero, which for compression means none.
        PutLE(header + 10, 54, 4);
        uint8_t info[40] = {};
        PutLE(info + 0, 40, 4);
        PutLE(info + 4, uint32_t(int32_t(w)), 4);
        PutLE(info + 8, uint32_t(int32_t(h)), 4);
        PutLE(info + 12, 1, 2);
        PutLE(info + 14, 24, 2);
        PutLE(info + 20, uint32_t(imageBytes), 4);
        if (mExportFileSuite->WriteFile(file, header, sizeof(header)) != 0 ||
            mExportFileSuite->WriteFile(file, info, sizeof(info)) != 0)
            return exResultIOError;

        // Sized by the stride because the conversion covers all stride / 4 pixels at 3 bytes each.
        // It also holds rowBytes, since the stride is at least 4 * w. With width 5 and stride 32,
        // 8 pixels fill 24 bytes, byte 15 is then cleared and 16 bytes are written.
        std::vector<uint8_t> row(size_t(stride), 0);
        const char* source = pixels;
        for (int64_t y = 0; y < h; ++y) {
            DepthCon32To24(source, row.data(), stride / 4, 1, 0, 0);
            // A stride wider than the row converts pixels past the width;
            // the row's padding must still be zero.
            std::memset(row.data() + 3 * w, 0, size_t(rowBytes - 3 * w));
            if (mExportFileSuite->WriteFile(file, row.data(), uint32_t(rowBytes)) != 0)
                return exResultIOError;
            // The source advances by the host's stride, which can be larger than the row written
            // to the file.
            source += stride;
        }
        return 0;
    }

public:
    int64_t mFrameDuration = 0;
};

} // namespace

CWL_EXPORTER_ENTRY(BmpOut)

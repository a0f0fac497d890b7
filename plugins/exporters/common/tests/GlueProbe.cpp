// A probe exporter on the glue. Selector 3 acts on the record's file type:
// 'THRS' throws std::bad_alloc, 'THRU' throws an int, anything else writes
// what the module was given into the report the private data points at.
// The export writes the copied times there. It has no shut-down, begin or
// end instance handler.
#include <new>

#include "GlueProbe.h"
#include "exporters/CwlExporterModule.h"

namespace {

class GlueProbe : public cwl::CwlExporterModule<GlueProbe> {
public:
    static int32_t Startup(exportStdParms*, ExporterInfoRecord* info)
    {
        info->fileType = 0x50524F42; // 'PROB'
        return 0;
    }

    int32_t GenerateDefaultParams(exGenerateDefaultParamRec* rec)
    {
        if (rec->head.fileType == kProbeThrowStandard)
            throw std::bad_alloc();
        if (rec->head.fileType == kProbeThrowUnknown)
            throw 42;
        auto* report = static_cast<GlueProbeReport*>(rec->head.privateData);
        const void* suites[12] = {mSequenceRenderSuite, mExportParamSuite,    mExportInfoSuite,    mExportFileSuite,
                                  mMemoryManagerSuite,  mTimeSuite,           mVOviCreatorSuite,   mVOviSuite,
                                  mSequenceAudioSuite,  mExportProgressSuite, mStandardParamSuite, mStringSuite};
        for (int i = 0; i < 12; ++i)
            report->suites[i] = suites[i];
        report->stdParms = mStdParms;
        report->startTime = mStartTime;
        report->endTime = mEndTime;
        report->groupIndex = mGroupIndex;
        report->hasHandler = bool(mAudioHandler);
        report->registered = cwl::ModuleRegistered();
        return 1234;
    }

    int32_t WriteOutputExtension(exportStdParms*, void* record) override
    {
        cwl::CopyText(static_cast<exQueryOutputFileExtensionRec*>(record)->outFileExtension, "prb");
        return 0;
    }

    int32_t RunExport() override
    {
        auto* report = static_cast<GlueProbeReport*>(mExportRecord->privateData);
        report->startTime = mStartTime;
        report->endTime = mEndTime;
        mAudioHandler = cwl::AudioExportHandlerRef(new AudioExportHandler(2, 3, 48000.0));
        mAudioHandler->AllocateBuffers(16);
        cwl::AudioExportHandlerRef second = mAudioHandler;
        report->hasHandler = second.Get() == mAudioHandler.Get();
        return 0;
    }
};

} // namespace

CWL_EXPORTER_ENTRY(GlueProbe)

// The MPEG importer: MPEG-1 and MPEG-2 program, transport and elementary
// streams, MPEG-4 and H.264 files and XDCAM HD 422 MXF files, opened,
// described and decoded through the MPEG import kit, bound to the importer
// host with the import module glue.
#pragma once

#include <cstdint>

#include "MpegImportKit/MpegImportKit.h"
#include "importers/CwlImportModule.h"
#include "importers/SampleConverter.h"
#include "qelcore/String.h"
#include "sdk/HostMediaSuites.h"

namespace MpegIn {

class MpegIn : public importers::CwlImportModule<MpegIn> {
public:
    MpegIn();
    ~MpegIn() override;

    static int32_t Initialize(void* info);
    static int32_t Shutdown();
    static int32_t DescribeFormat(QDR::Module* module, importStdParms* stdParms, void* index, void* record);
    static int32_t GetSubtypeList(importStdParms* stdParms, void* fileType, void* record);
    int32_t CloseFile(void* fileRef);
    int32_t DisposeFile(void* fileRef);
    int32_t DescribePixelFormat(void* index, uint32_t* code);
    int32_t GetFileInfo(void* access, void* info);
    int32_t OpenFile(void* fileRef, void* access);
    int32_t GetPreferredSize(void* record);
    int32_t ReadFrame(void* fileRef, void* request);
    int32_t ReadAudio(void* fileRef, void* request);
    int32_t CopyMediaFile(void* record);
    int32_t GetDestinationPath(void* record);
    static int32_t GetContentId(importStdParms* stdParms, void* record);
    // The info text: the note on a file cut short.
    static bool OwnSelector(int32_t selector, importStdParms* stdParms, void* p1, void* p2, int32_t& result,
                            const void*& instance);

private:
    int32_t Decode(void** slot, int64_t n, bool full);
    // Open steps 9 and 10 on the kit's record of an opened source.
    int32_t DescribeOpenedKit(bool movie, uint32_t movieRate1000);
    // The reader the audio state refills through.
    static int32_t ReadFrames(void* context, importers::SampleConverter& converter, int64_t position,
                              uint32_t framesWanted, uint8_t* destination, uint32_t* framesDelivered);
    void SeekKitAudio(int64_t position);

    bool mClosing = false;
    int32_t mOpenState = 0;
    MkInstance* mKit = nullptr;
    int32_t mImporterID = 0;
    int32_t mStreamIndex = 0;
    int32_t mPixelAspectNum = 1, mPixelAspectDen = 1;
    importers::SampleConverter mAudio{6};
    int64_t mFrameDuration = 0;
    const CwlTimeSuite1* mTimeSuite = nullptr;
    const CwlVOviCacheSuite3* mCacheSuite = nullptr;
    const CwlVOviCreator2Suite3* mCreatorSuite = nullptr;
    const CwlVOviSuite1* mVOviSuite = nullptr;
    const CwlMediaAcceleratorSuite3* mAcceleratorSuite = nullptr;
    const CwlMemoryManagerSuite3* mMemorySuite = nullptr;
    const ImporterFileManagerSuite2* mFileManagerSuite = nullptr;
    uint32_t mPixelFormat = 0x79767975; // 'uyvy'
    bool mPlanarOutput = false;
    bool mHighDefinitionAvc = false;
    bool mMemoryEstimate = false;
    uint32_t mSubtype = 0;
    int32_t mDisplayHeight = -1;
    // Where the kit's audio stands (-1: unknown), so a refill reads from
    // the position it asks for.
    int64_t mKitAudioPosition = -1;
    // The file the last open succeeded on, as the kit instance is kept at
    // the dispose (the path, its size and time of change).
    bool mKeepable = false;
    zereviz::UTF16String mKeptPath;
    uint64_t mKeptSize = 0;
    int64_t mKeptChanged = 0;
};

} // namespace MpegIn

// The card-media importer: P2 clips (a video MXF file, one MXF file per
// audio channel and the clip XML of a card folder) opened, described and
// delivered through the import module glue.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "IntraFrameDecoder/IntraFrameDecoder.h"
#include "P2In/CardLayout.h"
#include "P2In/MxfLookups.h"
#include "importers/CwlImportModule.h"
#include "sdk/HostMediaSuites.h"

namespace P2In {

using DataSourceRef = SharedPtr<Mxf::DataIO::DataSource>;

// A segment with its open files: the video (or, for a clip without picture,
// audio) file and the current audio channel file.
struct OpenSegment {
    P2ClipSegment clip;
    SharedPtr<Mxf::DataIO::DataSource> videoSource;
    SharedPtr<Mxf::MXFIO::Reader> videoReader;
    SharedPtr<Mxf::DataIO::DataSource> audioSource;
    SharedPtr<Mxf::MXFIO::Reader> audioReader;
    MetadataRef videoMetadata, audioMetadata;
    // The segment's own file holds sound and no picture.
    bool soundOnly = false;
};

// What reading and decoding one frame of a clip needs.
struct FrameFacts {
    const CwlVOviCreator2Suite3* creator = nullptr;
    const CwlVOviSuite1* vovi = nullptr;
    uint32_t frameBytes = 120000;
    int kind = 1;
    uint32_t pixelFormat = 0x326E7664;
    bool fieldsDoubled = false;
    int32_t aspectNum = 0, aspectDen = 0;
    AVCIDecoder* decoder = nullptr; // AVC-Intra clips only
};

// One coded frame of the segment's video file into a new memory frame
// (aligned to 512 bytes), the frame clamped to the file's last; 0 or 29.
int32_t ReadNativeFrame(const FrameFacts& clip, OpenSegment& segment, int64_t frame, CwlVOviHandle* raw);
// A DV frame in a DV format (copied) or 'bgra' / 'vuya' (converted to the
// size asked for); 3 for another format.
int32_t DeliverDvFrame(const FrameFacts& clip, OpenSegment& segment, int64_t frame, void** out, int32_t width,
                       int32_t height, uint32_t pixelFormat);
// An AVC-Intra frame decoded at the decoder's size or half of it.
int32_t DecodeIntraFrame(const FrameFacts& clip, OpenSegment& segment, int64_t frame, void** out, bool fullSize);
// The size DV frames of a kind are decoded at.
void DvSize(int kind, int32_t& width, int32_t& height);

class P2In : public importers::CwlImportModule<P2In, importers::CwlModuleRelease::AfterShutdown> {
public:
    P2In();
    ~P2In() override;

    static bool OwnSelector(int32_t selector, importStdParms* stdParms, void* p1, void* p2, int32_t& result,
                            const void*& instance);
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

    int32_t GetInfoText(void* record);
    int32_t GetCreationTime(void* record);
    int32_t GetTimecode(void* record);
    int32_t SetTimecode(void* record);
    int32_t ResetAudio();
    int32_t ReadNextAudio(void* request);

    // Whether a read of the object runs (a close then does nothing).
    bool Busy() const { return mBusy.load(); }
    bool FieldsDoubled() const { return mFieldsDoubled; }
    // Selector 46: a new asynchronous importer for the clip.
    int32_t CreateAsyncImporter(void* record);

    // The copy and housekeeping selectors: 51 copies the clip's files, 44
    // writes a trimmed copy, 43 checks a trim range, 56 gives the
    // destination of a copy; 41 and 57 work on a path alone.
    int32_t CopyMediaFile(void* record);
    int32_t TrimClip(void* record);
    int32_t CheckTrim(void* record);
    int32_t GetDestinationPath(void* record);
    static int32_t DeleteClipFiles(void* record);
    static int32_t GetContentId(importStdParms* stdParms, void* record);
    // The files of every clip of the shot that `path` belongs to, appended in
    // the listing order.
    static void ListAssociatedFiles(const Path& path, std::vector<Path>& files);

private:
    int32_t VideoInfo(ImportFileInfoRecord* info);
    int32_t AudioInfo(ImportFileInfoRecord* info);
    void Close();
    bool OpenVideoFile(OpenSegment& segment);
    bool OpenAudioStream(OpenSegment& segment, int stream);
    size_t SegmentOfFrame(int64_t editUnit) const;
    FrameFacts Facts() const;
    void ProbeDv();
    void ProbeAspect();
    void PixelAspect(int32_t& num, int32_t& den) const;
    int32_t LoadBlock(int64_t position);
    // The frames (edit units) of a segment: its length in the shot, or its
    // file's own duration for a clip that is not spanned.
    int64_t SegmentFrames(const OpenSegment& segment) const;
    int64_t SegmentAudioFrames(const OpenSegment& segment) const;
    struct TrimFiles;
    struct TrimPlan;
    void PrepareVideoAtom(OpenSegment& segment, const Path& destination, const TrimPlan& plan, TrimFiles& files);
    int32_t PrepareAudioAtom(OpenSegment& segment, int64_t sampleStart, const Path& destination, const TrimPlan& plan,
                             TrimFiles& files, int channel, bool positionsInSamples);
    bool ReportCopyProgress(float fraction, const void* request);
    int32_t ReadAudioAt(int64_t position, uint32_t count, float** buffers);

    friend class AsyncP2In;
    std::vector<Path> mCardRoots;
    std::vector<OpenSegment> mSegments;
    std::atomic<bool> mBusy{false};
    int32_t mStreamIndex = 0;
    int32_t mFileKey = 0;
    AVCIDecoder* mDecoder = nullptr;
    bool mAvcIntra = false, mClass100 = false;
    uint32_t mPixelFormat = 0x326E7664; // "dvn2"
    int mKind = 1;
    uint32_t mFrameBytes = 120000;
    int32_t mWidth = 0, mHeight = 0;
    int32_t mAspectNum = 0, mAspectDen = 0;
    uint32_t mSubtype = 0x64737664;
    bool mFieldsDoubled = false, mWide = false, mDvProbed = false, mAudioOnly = false;
    bool mPackFound = false, mPackWide = false;
    uint8_t mCodeByte = 0;
    int64_t mTotalLength = 0;
    // The running copy's progress: frames of the segments done and of the current one.
    int32_t mFramesDone = 0, mCurrentFrames = 0;
    int64_t mTicksPerSecond = 254016000000, mTicksPerFrame = 0, mTicksPerEditUnit = 0;
    float mSampleRate = 0;
    Mxf::Types::Rational mEditRate{1, 1};
    // The audio reader state.
    int64_t mAudioTotal = 0;
    uint32_t mBytesPerSample = 2;
    int mSampleCode = 3;
    std::vector<uint8_t> mBlock;
    std::vector<float> mFloats;
    int64_t mBufferStart = -1;
    uint32_t mBuffered = 0;
    int64_t mAudioPosition = 0;
    int64_t mSequentialPosition = 0;
    int32_t mAudioStream = -1; // the stream the channel files are open for

    const CwlVOviCreator2Suite3* mCreatorSuite = nullptr;
    const CwlVOviSuite1* mVOviSuite = nullptr;
    const CwlVOviCacheSuite3* mCacheSuite = nullptr;
    const CwlTimeSuite1* mTimeSuite = nullptr;
    const CwlLegacySuite1* mLegacySuite = nullptr;
    const ImporterFileManagerSuite2* mFileManagerSuite = nullptr;
};

} // namespace P2In

// The FLV importer: VP6 and VP6-with-alpha video, MP3 audio. Tags are
// scanned lazily into an index of video and audio entries; frames decode
// from their governing key frame; audio decodes front to back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Mp3Decoder/Mp3Decoder.h"
#include "QDR/File.h"
#include "importers/CwlImportModule.h"
#include "importers/SampleConverter.h"
#include "sdk/HostMediaSuites.h"
#include "vp6/Vp6.h"

namespace FlvIn {

// The onMetaData numbers the importer reads (0 when absent). Width and
// height only ever shrink.
struct MetaData {
    double frameRate = 0.0;
    double duration = 0.0;
    int32_t width = 0;
    int32_t height = 0;
};
// Parses an onMetaData script payload; every read stops at its end.
void ParseMetaData(const uint8_t* data, size_t size, MetaData& meta);

class FlvIn : public importers::CwlImportModule<FlvIn, importers::CwlModuleRelease::AfterShutdown> {
public:
    FlvIn();
    ~FlvIn() override;

    static int32_t Initialize(void* info);
    static int32_t Shutdown();
    static int32_t DescribeFormat(QDR::Module* module, importStdParms* stdParms, void* index, void* record);
    int32_t CloseFile(void* fileRef);
    int32_t DisposeFile(void* fileRef);
    int32_t DescribePixelFormat(void* index, uint32_t* code);
    int32_t GetFileInfo(void* access, void* info);
    int32_t OpenFile(void* fileRef, void* access);
    int32_t GetPreferredSize(void* record);
    int32_t ReadFrame(void* fileRef, void* request);
    int32_t ReadAudio(void* fileRef, void* request);

private:
    struct VideoEntry {
        uint32_t timestamp;
        uint32_t size;
        int64_t offset;
        uint32_t keyFrame;
    };
    struct AudioEntry {
        uint32_t timestamp;
        uint32_t size;
        int64_t offset;
    };

    int32_t ParseHeader();
    double HeldSoundSeconds();
    int32_t Scan(uint32_t videoLimit);
    void OpenMp3Stream();
    void ForgetIndex();
    void ReleaseSuites();
    void ResetAudioStream();
    bool ReadAt(int64_t offset, void* buffer, uint32_t count);
    int32_t DecodeEntry(size_t index, const Vp6OutputTarget* target);
    int64_t RelativeTime(size_t index) const;
    static int32_t ReadFrames(void* context, importers::SampleConverter& converter, int64_t position,
                              uint32_t framesWanted, uint8_t* destination, uint32_t* framesDelivered);

    std::unique_ptr<QDR::File> mFile;
    zereviz::UTF16String mPath;
    uint64_t mFileSize = 0;
    bool mClosing = false;
    int64_t mModificationTime = 0;
    int32_t mOpenValue = 0;
    int32_t mPixelAspectNum = 1, mPixelAspectDen = 1;
    int64_t mFrameDuration = 0;
    int64_t mTicksPerSecond = 0;
    const CwlTimeSuite1* mTimeSuite = nullptr;
    const CwlVOviCacheSuite3* mCacheSuite = nullptr;
    const CwlVOviCreator2Suite3* mCreatorSuite = nullptr;
    const CwlVOviSuite1* mVOviSuite = nullptr;
    MetaData mMeta;
    double mFrameRate = 0.0;
    double mDuration = 0.0;
    int32_t mChannels = 0;
    double mSampleRate = 0.0;
    bool mHeaderParsed = false;
    bool mScanComplete = false;
    int32_t mWidth = 0, mHeight = 0;
    int64_t mScanPosition = 0;
    std::vector<VideoEntry> mVideo;
    int32_t mCodec = 15;
    Vp6Decoder* mMain = nullptr;
    Vp6Decoder* mAlpha = nullptr;
    int64_t mLastDecoded = -1;
    uint32_t mLastVideoTimestamp = 0;
    bool mLastVideoTimestampKnown = false;
    // The file's last MP3 tag, found from its end.
    AudioEntry mLastAudio{};
    bool mLastAudioKnown = false;
    std::vector<AudioEntry> mAudioIndex;
    size_t mNextAudio = 0;
    uint8_t* mInput = nullptr;
    uint32_t mInputCapacity = 0;
    uint32_t mPending = 0;
    int32_t mAudioFormat = 15;
    mp3::Decoder* mMp3 = nullptr;
    importers::SampleConverter mAudio{6};
};

} // namespace FlvIn
